// Shell services: the verbs' rules above the opener (file URLs, marked
// paths, no elevation), the fall-back orders of the special folders, the
// start-up shortcut as an autostart entry, the recycle bin and the absent
// network.

#include "system/shell/kx_network.h"
#include "system/shell/kx_shell.h"
#include "system/shell/kx_shell_folders.h"
#include "system/shell/kx_shortcut.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_text_codec.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_places.h"
#include "platform/fs/pf_trash.h"
#include "platform/registry/pf_registry.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_process.h"
#include "platform/shell/pf_shell.h"
#include "platform/win/pf_win.h"
#include "system/registry/kx_registry_key.h"

#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

using test_world::read_all;
using test_world::write_file;

namespace {

// lstat does not follow links, so a link whose target is missing still counts as present.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

using test_world::EnvSet;

// The lead byte tells how many bytes follow, and each of those adds six bits. For C3 A9, extra is
// 1, C3 & 0x1F gives 3, and (3 << 6) | 0x29 gives U+00E9. The input must be well formed, as the
// following bytes are not checked.
String wide(const std::string& s)
{
    // UTF-8 to UTF-16 for the tests' texts.
    std::u16string u;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask shrinks with the length of the sequence: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        if (extra)
            cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += 1 + extra;
        // One unit is added per character, so the texts given to this helper must stay below
        // U+10000.
        u += static_cast<char16_t>(cp);
    }
    String t;
    t.set_w(u.data(), static_cast<int>(u.size()));
    return t;
}

// The bytes go in undecoded, so the text may be UTF-8, percent-encoded or marked. It ends at the
// first zero, as from_cstr takes a C string.
String narrow8(const std::string& s) { return String::from_cstr(s.c_str()); }

// The reverse of wide, for comparing results as plain strings. U+00E9 becomes 0xC0 | 3 and 0x80 |
// 0x29, that is C3 A9. Each unit is encoded on its own, so surrogate pairs are outside its range.
std::string utf8(const String& w)
{
    std::string out;
    for (int i = 0; i < w.length / 2; ++i) {
        char32_t c = w.char_at_w(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string text8(const String& s) { return s.length > 0 ? std::string(s.data, s.length) : std::string(); }

// The verbs over a fake xdg-open first on PATH that records its arguments.
class ShellVerbTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The opener is a member and so is built before SetUp runs, which is why its folder is
        // ready to be taken here.
        dir_ = opener_.folder;
        ASSERT_FALSE(dir_.empty());
    }

    // The tests compare the whole list after each step, so a read must hand over just what was
    // recorded since the read before.
    std::vector<std::string> recorded() { return opener_.recorded(); }

    test_world::FakeOpener opener_{"verbs"};
    std::string dir_;
};

TEST_F(ShellVerbTest, FileAddressesOpenTheFileTheyName)
{
    const std::string plain = dir_ + "/report.txt";
    const std::string spaced = dir_ + "/my report.txt";
    // "%41" is the escape for "A", so decoding would give "100A.txt", a file that does not exist.
    // The case fails if decoding comes before the look for the name as it stands.
    const std::string percent = dir_ + "/100%41.txt";
    write_file(plain, "x");
    write_file(spaced, "x");
    write_file(percent, "x");
    struct Case {
        std::string address;
        std::string opened;
        const char* note;
    };
    const Case cases[] = {
        {"file://" + plain, plain, "the rest exists unchanged"},
        {"file://" + dir_ + "/my%20report.txt", spaced, "%20 decoded first"},
        {"file://" + percent, percent, "an existing name is not decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_TRUE(shell_execute(narrow8(c.address), String(), String(), nullptr));
        EXPECT_EQ(pf_last_error(), 0u);
        EXPECT_EQ(recorded(), std::vector<std::string>{c.opened});
    }
    // A decoded name that does not exist as an 8-bit path is read as UTF-8.
    const std::string accented = dir_ + "/caf\xC3\xA9.txt";
    write_file(accented, "x");
    // The two escapes decode to the bytes C3 A9, which form one character when read as UTF-8. The
    // opener must receive the same bytes that name the file on disk.
    EXPECT_TRUE(shell_execute(narrow8("file://" + dir_ + "/caf%C3%A9.txt"), String(), String(), "open"));
    EXPECT_EQ(recorded(), std::vector<std::string>{accented});
    // A marked path goes on as UTF-16.
    EXPECT_TRUE(shell_execute(narrow8("|" + accented), String(), String(), ""));
    EXPECT_EQ(recorded(), std::vector<std::string>{accented});
    // A path that is dangerous to a shell is one argument.
    const std::string odd = dir_ + "/$(touch pwned); x \"y\".txt";
    write_file(odd, "x");
    // The same file is reached in three ways: by its full path, by a name relative to a folder,
    // and through the edit verb. Each must hand the opener the joined path as one argument, hence
    // three equal entries below.
    EXPECT_TRUE(shell_open_w(wide(odd)));
    EXPECT_TRUE(shell_open_in_w(wide("$(touch pwned); x \"y\".txt"), wide(dir_), 1));
    EXPECT_TRUE(shell_edit(narrow8(odd), String()));
    EXPECT_EQ(recorded(), (std::vector<std::string>{odd, odd, odd}));
    // A shell that expanded the name in this folder would have run the touch and left this file.
    EXPECT_FALSE(exists(dir_ + "/pwned"));

    // Cleared first, so that the code read below must come from the call and not from an earlier
    // step.
    pf_last_error_set(0);
    EXPECT_FALSE(shell_execute(String(), String(), String(), nullptr));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_NAME);
    EXPECT_FALSE(shell_execute_w(String(), String(), String(), nullptr, 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_NAME);
}

TEST_F(ShellVerbTest, NothingRunsElevated)
{
    const std::string file = dir_ + "/doc.txt";
    write_file(file, "x");
    // The file exists and is readable, so the refusal can come only from the verb. The narrow and
    // the wide form must give the same error.
    EXPECT_FALSE(shell_execute(narrow8(file), String(), String(), "runas"));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ELEVATION_REQUIRED);
    EXPECT_FALSE(shell_execute_w(wide(file), String(), String(), u"runas", 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ELEVATION_REQUIRED);
    // "print" is not retried as anything else.
    EXPECT_FALSE(shell_execute(narrow8(file), String(), String(), "print"));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_ASSOCIATION);
    // One check for the three refusals above: none of them may have reached the opener.
    EXPECT_TRUE(recorded().empty());
    // A system tool with administrator rights is refused; without, it runs.
    EXPECT_FALSE(run_system_command(narrow8("true --flag"), SYSTEM_COMMAND_ELEVATED));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ELEVATION_REQUIRED);
    EXPECT_TRUE(run_system_command(narrow8("true --flag"), SYSTEM_COMMAND_NATIVE));
    // A missing tool must be reported to the caller as not found, not as started.
    EXPECT_FALSE(run_system_command(narrow8("no-such-system-tool x"), 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellVerbTest, AccessDeniedIsReportedNotElevated)
{
    // Permission bits do not stop the superuser, so the denial that this test waits for would not
    // occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const std::string file = dir_ + "/secret.txt";
    // Mode 0 takes the read permission away even from the owner.
    write_file(file, "x", 0);
    // Windows would try "runas" once more here and raise the prompt.
    EXPECT_FALSE(shell_execute(narrow8(file), String(), String(), nullptr));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_FALSE(shell_execute(narrow8(file), String(), String(), "print"));
    EXPECT_TRUE(recorded().empty());
}

TEST_F(ShellVerbTest, ExploreTakesExistingFolders)
{
    // The "<" makes the name invalid, which is reported with another code than a valid name that
    // is missing. Both folders are absent, so only the code tells the two cases apart.
    EXPECT_FALSE(explore_folder_w(wide(dir_ + "/a<b")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_DIRECTORY);
    EXPECT_FALSE(explore_folder_w(wide(dir_ + "/missing")));
    EXPECT_EQ(pf_last_error(), PF_ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(explore_folder_w(wide(dir_)));
    EXPECT_TRUE(explore_folder_w(wide(dir_ + "/")));
    // The folder reaches the opener with exactly one trailing separator, whether or not the caller
    // gave one.
    EXPECT_EQ(recorded(), (std::vector<std::string>{dir_ + "/", dir_ + "/"}));
}

// The fall-back orders, with the shell's calls missing as on a system
// whose shell32 lacks them.
class ShellFolderFallbackTest : public testing::Test {
protected:
    void SetUp() override
    {
        config_ = std::make_unique<test_world::ConfigFolder>("folders");
        ASSERT_FALSE(config_->path.empty());
        // Static, because a pointer to the table is handed over and is still in use after SetUp
        // has returned. A local table would be gone when the test body runs.
        static constexpr ShellEntryPoints k_missing{nullptr, nullptr, nullptr};
        old_ = shell_entry_points_set(&k_missing);
    }
    // Puts the former table back, so that later tests find the shell's calls again.
    void TearDown() override { shell_entry_points_set(old_); }

    // Returns void because the ASSERT macros need that. A failed ASSERT leaves this helper but not
    // the test that called it.
    static void set_value(HKEY root, const char* key_path, const char16_t* name, const char16_t* value)
    {
        RegistryKey key;
        ASSERT_NE(key.open(root, key_path, 0, REGKEY_ACCESS_WRITE), 0);
        String v;
        int n = 0;
        // set_w needs the number of units, so they are counted up to the closing zero.
        while (value[n])
            ++n;
        v.set_w(value, n);
        ASSERT_TRUE(key.set_string_w(name, v));
    }

    std::unique_ptr<test_world::ConfigFolder> config_;
    const ShellEntryPoints* old_ = nullptr;
};

constexpr const char* k_shell_folders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* k_current_version = "Software\\Microsoft\\Windows\\CurrentVersion";

TEST_F(ShellFolderFallbackTest, FixedTextsEndTheLists)
{
    // Passed null so that these variables cannot supply a folder; otherwise the result would
    // depend on the machine's environment.
    EnvSet x64("ProgramW6432", nullptr);
    EnvSet common64("CommonProgramW6432", nullptr);
    EXPECT_EQ(utf8(documents_folder_w()), "c:\\My Documents");
    EXPECT_EQ(text8(documents_folder()), "c:\\My Documents");
    EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_DEFAULT)), "c:\\Program Files");
    EXPECT_EQ(utf8(common_files_folder_w(FOLDER_KIND_DEFAULT)), "c:\\Program Files\\Common Files");
    EXPECT_EQ(utf8(media_folder_w()), "/usr/Media");
    EXPECT_EQ(utf8(startup_folder_w()), "/usr/Start Menu/Programs/StartUp");
    EXPECT_EQ(utf8(system_folder_w()), "/usr/bin");
    EXPECT_EQ(utf8(system_folder_x86()), "/usr/bin");
    // A direct request for one folder has no list to fall back on and gives an empty text, unlike
    // the functions above.
    EXPECT_EQ(utf8(shell_folder_w(PF_CSIDL_PERSONAL)), "");
    EXPECT_EQ(utf8(known_folder_w(PF_FOLDERID_PROGRAM_FILES)), "");
    // The notification goes through the same table, so with its entry null the call reports
    // failure.
    EXPECT_FALSE(shell_notify_assoc_changed());
}

TEST_F(ShellFolderFallbackTest, RegistryValuesComeBeforeTheFixedTexts)
{
    EnvSet x64("ProgramW6432", nullptr);
    EnvSet common64("CommonProgramW6432", nullptr);
    // The value ends in a separator, and the result below must come without it: "d:\\Docs\\" is
    // read as "d:\\Docs".
    set_value(PF_HKEY_CURRENT_USER, k_shell_folders, u"Personal", u"d:\\Docs\\");
    // There is no value for the start-up folder itself; it is built from this one by adding
    // "/StartUp".
    set_value(PF_HKEY_CURRENT_USER, k_shell_folders, u"Programs", u"/menu/programs");
    // This one value answers for each folder kind tested below, and the common files folder is
    // derived from it too.
    set_value(PF_HKEY_LOCAL_MACHINE, k_current_version, u"ProgramFilesDir", u"c:\\Program Files (x86)");
    set_value(PF_HKEY_LOCAL_MACHINE, k_current_version, u"MediaPath", u"/media/sounds");
    EXPECT_EQ(utf8(shell_folders_value_w(u"Personal")), "d:\\Docs");
    EXPECT_EQ(utf8(documents_folder_w()), "d:\\Docs");
    EXPECT_EQ(utf8(startup_folder_w()), "/menu/programs/StartUp");
    EXPECT_EQ(utf8(media_folder_w()), "/media/sounds");
    // A 32-bit view's folder; the 64-bit one is it without " (x86)".
    EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_DEFAULT)), "c:\\Program Files (x86)");
    EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_64BIT)), "c:\\Program Files");
    EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_NATIVE)), "c:\\Program Files");
    EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_OWN)), "c:\\Program Files (x86)");
    // Two steps from the registry value: " (x86)" is dropped for the 64-bit kind, then "\\Common
    // Files" is added.
    EXPECT_EQ(utf8(common_files_folder_w(FOLDER_KIND_64BIT)), "c:\\Program Files\\Common Files");
    {
        // With the registry value still in place, the variable must win for the 64-bit kind. The
        // block limits it to this one check.
        EnvSet env("ProgramW6432", "/programs64");
        EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_64BIT)), "/programs64");
    }
    {
        // The common files variable gives the whole folder, with nothing added to it. The narrow
        // form is used here, so that both widths are covered.
        EnvSet env("CommonProgramW6432", "/common64");
        EXPECT_EQ(text8(common_files_folder(FOLDER_KIND_NATIVE)), "/common64");
    }
}

TEST(ShellFolders, TheDesktopsFoldersAnswerFirst)
{
    // The fall-back fixture is not used here, so the shell's entry points are in place and no
    // fixed text should show.
    EXPECT_EQ(utf8(startup_folder_w()), utf8(appdata_folder_w()) + "/autostart");
    EXPECT_EQ(text8(startup_folder()), utf8(appdata_folder_w()) + "/autostart");
    char buf[4096];
    // The documents folder differs between users and desktops, so the expected value is asked for
    // rather than written down.
    const size_t n = pf_xdg_user_dir("DOCUMENTS", buf, sizeof buf);
    EXPECT_EQ(utf8(documents_folder_w()), std::string(buf, n));
    EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_OWN)), "/usr/lib");
    EXPECT_EQ(utf8(program_files_folder_w(FOLDER_KIND_NATIVE)), "/usr/lib");
    EXPECT_EQ(utf8(common_files_folder_w(FOLDER_KIND_DEFAULT)), "/usr/share");
    EXPECT_EQ(utf8(programs_folder_w()), utf8(start_menu_folder_w()));
    EXPECT_EQ(utf8(start_menu_folder_w()), utf8(user_data_folder_w()) + "/applications");
}

TEST(ShellFolders, ProgramAndFrameworkFolders)
{
    // product_info is shared by the whole program. The copy is put back below, and the checks in
    // between are EXPECTs, so a failure does not skip that.
    const ProductInfo saved = product_info;
    // With no data folder name set, the result is empty rather than the bare application data
    // folder.
    EXPECT_EQ(app_user_folder_w().length, 0);
    product_info.data_folder_name_w = u"Ostrel";
    product_info.data_subfolder_name_w = u"Cache";
    const std::string expected = utf8(appdata_folder_w()) + "/Ostrel/Cache";
    EXPECT_EQ(utf8(app_user_subfolder_w()), expected);
    // Asking for the folder also creates it, both levels included.
    EXPECT_TRUE(exists(expected));
    product_info = saved;

    EXPECT_EQ(framework_common_folder().length, 0);
    EXPECT_EQ(framework_user_folder().length, 0);
    // Set in the marked narrow form and read back wide, so the marker must be gone and the two
    // UTF-8 bytes must have become one character.
    framework_common_folder_set(narrow8("|/usr/share/Korvex \xC3\xA9"));
    framework_user_folder_set(narrow8("/home/u/.config/Korvex"));
    EXPECT_EQ(utf8(framework_common_folder_w()), "/usr/share/Korvex \xC3\xA9");
    EXPECT_EQ(text8(framework_user_folder()), "/home/u/.config/Korvex");
    // These settings outlive the test, so they are emptied again, as the first two checks expected
    // to find them.
    framework_common_folder_set(String());
    framework_user_folder_set(String());
}

TEST(Shortcut, ExtensionsAndFiles)
{
    struct Case {
        const char* path;
        const char* ensured;
        const char* file;
    };
    // An existing .lnk is recognised in any case and keeps its spelling, while a missing one is
    // added as ".LNK". In "x.lnk.old" the last extension is another one, so the name is left alone
    // and its file gets ".desktop" added at the end.
    const Case cases[] = {
        {"a/Ostrel.lnk", "a/Ostrel.lnk", "a/Ostrel.desktop"},
        {"a/Ostrel", "a/Ostrel.LNK", "a/Ostrel.desktop"},
        {"a/Ostrel.LnK", "a/Ostrel.LnK", "a/Ostrel.desktop"},
        {"a/x.lnk.old", "a/x.lnk.old", "a/x.lnk.old.desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // shortcut_extension_ensure changes its argument in place, so the file path below is
        // worked out from a fresh copy of the text.
        String p = wide(c.path);
        shortcut_extension_ensure(p);
        EXPECT_EQ(utf8(p), c.ensured);
        EXPECT_EQ(utf8(shortcut_file_path_w(wide(c.path))), c.file);
    }
}

TEST(Shortcut, StartupShortcutIsAnAutostartEntry)
{
    // Must come before the start-up folder is asked for, since that folder lies inside the
    // configuration folder.
    test_world::ConfigFolder config("autostart");
    const String link = wide(utf8(startup_folder_w()) + "/Ostrel Mail.lnk");
    const std::string file = utf8(startup_folder_w()) + "/Ostrel Mail.desktop";
    // An ASSERT, so that the test stops before writing anything if the entry would land outside
    // the temporary folder, such as in the user's own autostart.
    ASSERT_EQ(file, config.path + "/autostart/Ostrel Mail.desktop");
    // The folder is missing at first, so shortcut_create has to make it as well as the entry.
    EXPECT_FALSE(exists(config.path + "/autostart"));
    EXPECT_TRUE(shortcut_create(link, wide("/usr/lib/ostrel/ostrel bin")));
    EXPECT_EQ(utf8(shortcut_file_path_w(link)), file);
    // The program's path contains a space and is therefore quoted in Exec. The path without one
    // further down is written bare.
    EXPECT_EQ(read_all(file),
              "[Desktop Entry]\nType=Application\nName=Ostrel Mail\nExec=\"/usr/lib/ostrel/ostrel bin\"\n");
    const char* argv[] = {"desktop-file-validate", file.c_str(), nullptr};
    char out[4096];
    size_t n = 0;
    int status = -1;
    // The validator may not be installed. If it cannot be run, the check is passed over and the
    // exact comparison above still stands.
    if (pf_process_output(argv, nullptr, out, sizeof out, &n, &status)) {
        // n is limited to the buffer's size, so that the message cannot read past the end of out.
        EXPECT_EQ(status, 0) << std::string(out, std::min(n, sizeof out));
    }
    // Replaced when made again; removed with the file.
    EXPECT_TRUE(shortcut_create(link, wide("/usr/bin/ostrel")));
    EXPECT_NE(read_all(file).find("\nExec=/usr/bin/ostrel\n"), std::string::npos);
    EXPECT_TRUE(file_remove_w(shortcut_file_path_w(link).data_w(), 0));
    EXPECT_FALSE(exists(file));
    // A target the format cannot carry saves nothing.
    EXPECT_FALSE(shortcut_create(link, wide("/usr/bin/a\nb")));
    EXPECT_FALSE(exists(file));
}

TEST(RecycleBin, RoundTripThroughTheTrash)
{
    const std::string data = test_world::temp_folder("trashdata");
    // Points the trash at a temporary folder, so the test neither fills the user's own nor depends
    // on what is in it. It must be set before the file is removed.
    EnvSet d("XDG_DATA_HOME", data.c_str());
    const std::string dir = test_world::temp_folder("trashed");
    // The space and the percent sign must both be escaped in the info file, so a path that is
    // written raw or decoded wrongly shows up.
    const std::string file = dir + "/old report 100%.txt";
    write_file(file, "contents");
    ASSERT_TRUE(file_remove_w(wide(file).data_w(), 0x80));
    EXPECT_FALSE(exists(file));
    // As a file manager restores it: the info file names where it was.
    const std::string info = read_all(data + "/Trash/info/old report 100%.txt.trashinfo");
    ASSERT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    const size_t at = info.find("\nPath=");
    ASSERT_NE(at, std::string::npos);
    // Six is the length of "\nPath=", and the value runs to the next line break. In "[Trash
    // Info]\nPath=/x\n" at is 12, the value starts at 18, the break is at 20, and 20 - 12 - 6
    // leaves two characters.
    String encoded = narrow8(info.substr(at + 6, info.find('\n', at + 6) - at - 6));
    EXPECT_EQ(text8(encoded).find(' '), std::string::npos) << "the path is percent-encoded";
    (void)url_decode(encoded, 0);
    EXPECT_EQ(text8(encoded), file);
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);
    // Moved back to the decoded path rather than to file, so the restore relies on what the info
    // file says.
    ASSERT_EQ(rename((data + "/Trash/files/old report 100%.txt").c_str(), text8(encoded).c_str()), 0);
    EXPECT_EQ(read_all(file), "contents");
}

TEST(NetworkResources, NoNeighbourhoodHere)
{
    Vector<NetResource, false> list;
    pf_last_error_set(0);
    EXPECT_FALSE(network_children_enum(list, nullptr));
    // Having no network is a failure with its own code, so a caller can tell it from a network
    // that is there but empty.
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_NETWORK);
    EXPECT_EQ(list.count, 0);

    // Writable arrays, because the record's fields point to non-const text.
    char remote[] = "\\\\server\\share";
    char provider[] = "Microsoft Windows Network";
    PfNetResourceA record;
    record.usage = PF_RESOURCEUSAGE_CONTAINER;
    record.remote_name = remote;
    record.provider = provider;
    NetResource r;
    r.set(record);
    EXPECT_TRUE(r.is_container());
    EXPECT_STREQ(r.record.remote_name, remote);
    // Equal text at a different address shows that set copied it, so the resource does not depend
    // on the caller's buffers.
    EXPECT_NE(r.record.remote_name, remote) << "the copy points into its own text";
    EXPECT_EQ(r.record.local_name, nullptr);
    NetResource copy = r;
    // The copied record must point into the copy's own string. Were the pointer merely copied, it
    // would still lead to r's text and dangle once r was gone.
    EXPECT_EQ(copy.record.remote_name, copy.remote_name.data);
    // The first attempt fails for want of a network but still marks the resource as expanded. The
    // second call returns true on the strength of that mark, so a failed expansion is not tried
    // again.
    EXPECT_FALSE(copy.expand(list));
    EXPECT_TRUE(copy.expanded);
    EXPECT_TRUE(copy.expand(list)) << "expanded once";
}

TEST(ShellWindows, AttachmentViewersAndMinimiseAll)
{
    PfWndClassW wc;
    wc.proc = pf_def_window_proc_w;
    wc.class_name = u"Shell Test";
    ASSERT_NE(pf_register_class_w(wc), 0);
    const HWND viewer = pf_create_window_ex_w(0, u"Shell Test", u"Korvex Attachment Viewer",
                                              PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    // Its title begins with the viewer's full title, so it would be counted too if the search
    // compared only the beginning.
    const HWND other = pf_create_window_ex_w(0, u"Shell Test", u"Korvex Attachment Viewer 2",
                                             PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    ASSERT_NE(viewer, 0u);
    std::vector<HWND> seen;
    attachment_viewers_enum(
        [](HWND w, void* context) {
            // The callback captures nothing and reaches the vector through the context pointer. It
            // returns true so that the search goes on past the first match.
            static_cast<std::vector<HWND>*>(context)->push_back(w);
            return true;
        },
        &seen);
    EXPECT_EQ(seen, std::vector<HWND>{viewer});

    EXPECT_FALSE(pf_is_iconic(viewer));
    // Works on ordinary windows too: the second one, which the viewer search passed over, must be
    // minimised as well.
    minimise_all_windows();
    EXPECT_TRUE(pf_is_iconic(viewer));
    EXPECT_TRUE(pf_is_iconic(other));
    pf_destroy_window(viewer);
    pf_destroy_window(other);
    // The class is removed after its windows, since a class that still has windows cannot be
    // unregistered.
    pf_unregister_class_w(u"Shell Test", 0);
}

TEST(ShellNotify, AssociationChangeIsPassedOn)
{
    // Static, because the lambda below must turn into a plain function pointer and so cannot
    // capture a local variable.
    static int calls = 0;
    // The folder entries stay null, as this test needs just the notification. It counts a single
    // kind of event, so a call with another code would leave calls at 0.
    static constexpr ShellEntryPoints k_counting{
        nullptr, nullptr, [](uint32_t event, uint32_t, const void*, const void*) {
            if (event == PF_SHCNE_ASSOCCHANGED)
                ++calls;
        }};
    const ShellEntryPoints* old = shell_entry_points_set(&k_counting);
    EXPECT_TRUE(shell_notify_assoc_changed());
    EXPECT_EQ(calls, 1);
    shell_entry_points_set(old);
    // Called once more through the former table, to show that it works there too and that the swap
    // left nothing behind.
    EXPECT_TRUE(shell_notify_assoc_changed());
}

} // namespace
