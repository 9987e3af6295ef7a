// The shell stand-in: the user's folders against xdg-user-dir, verbs through
// a recording xdg-open, shortcuts as desktop entries checked by
// desktop-file-validate, and the change notification against
// update-desktop-database.

#include "platform/shell/pf_shell.h"

#include "platform/ole/pf_com.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_process.h"
#include "platform/shell/pf_shell_link.h"
#include "platform/shell/pf_shell_net.h"

#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

using test_world::read_all;
using test_world::write_file;

namespace {

bool tool_exists(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Runs a program and gives its standard output; exit status in *status.
std::string output_of(std::vector<std::string> args, int* status = nullptr)
{
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    char buf[8192];
    size_t n = 0;
    int code = -1;
    if (!pf_process_output(argv.data(), nullptr, buf, sizeof buf - 1, &n, &code))
        return "<not started>";
    if (status)
        *status = code;
    return std::string(buf, std::min(n, sizeof buf - 1));
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '/'))
        s.pop_back();
    return s;
}

using test_world::EnvSet;

std::string folder_of(int32_t csidl)
{
    char buf[4096];
    const size_t n = pf_sh_get_special_folder_path(csidl, false, buf, sizeof buf);
    return std::string(buf, n);
}

std::string user_dir(const char* name)
{
    char buf[4096];
    const size_t n = pf_xdg_user_dir(name, buf, sizeof buf);
    return std::string(buf, n);
}

TEST(ShellFolders, UserFoldersAnswerAsXdgUserDir)
{
    if (!tool_exists("xdg-user-dir"))
        GTEST_SKIP() << "xdg-user-dir is not installed";
    const std::string home = test_world::temp_folder("home");
    const std::string config = home + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    EnvSet h("HOME", home);
    EnvSet c("XDG_CONFIG_HOME", config);
    const char* names[] = {"DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES", "PUBLICSHARE", "TEMPLATES", "VIDEOS"};

    // Without the file every folder falls back as the tool's does.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(user_dir(name), trimmed(output_of({"xdg-user-dir", name})));
    }

    write_file(config + "/user-dirs.dirs",
               "# written by a test\n"
               "XDG_DESKTOP_DIR=\"$HOME/My Desk\"\n"
               "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n"
               "XDG_MUSIC_DIR=\"\"\n"                       // empty: the fall-back
               "XDG_PICTURES_DIR=\"$HOME/Pics\"\n"
               "  XDG_PICTURES_DIR=\"$HOME/Pictures 2\"\n" // the last one wins
               "XDG_VIDEOS_DIR=\"$HOME/Vid\\\"eo \\$x\"\n"   // escaped quote and dollar
               "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
               "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(user_dir(name), trimmed(output_of({"xdg-user-dir", name})));
    }
    EXPECT_EQ(user_dir("VIDEOS"), home + "/Vid\"eo $x");

    // The shell's folders take the user's folders and the XDG places.
    EXPECT_EQ(folder_of(PF_CSIDL_DESKTOPDIRECTORY), home + "/My Desk");
    EXPECT_EQ(folder_of(PF_CSIDL_PERSONAL), "/srv/shared docs");
    EXPECT_EQ(folder_of(PF_CSIDL_MYPICTURES), home + "/Pictures 2");
    EXPECT_EQ(folder_of(PF_CSIDL_MYMUSIC), home);
    EXPECT_EQ(folder_of(PF_CSIDL_APPDATA), config);
    EXPECT_EQ(folder_of(PF_CSIDL_STARTUP), config + "/autostart");
    EXPECT_EQ(folder_of(PF_CSIDL_PROFILE), home);
    EXPECT_EQ(folder_of(PF_CSIDL_DRIVES), "");
    EXPECT_EQ(folder_of(PF_CSIDL_SYSTEMX86), "/usr/bin");

    // Asked to, a missing folder is made; without, it is only named.
    EXPECT_FALSE(test_world::temp_root().empty());
    struct stat st;
    EXPECT_NE(stat((config + "/autostart").c_str(), &st), 0);
    char buf[4096];
    ASSERT_GT(pf_sh_get_special_folder_path(PF_CSIDL_STARTUP | PF_CSIDL_FLAG_CREATE, false, buf, sizeof buf), 0u);
    EXPECT_EQ(stat((config + "/autostart").c_str(), &st), 0);
    // A buffer too small: nothing, and the reason.
    EXPECT_EQ(pf_sh_get_special_folder_path(PF_CSIDL_PROFILE, false, buf, 4), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INSUFFICIENT_BUFFER);
}

TEST(ShellFolders, KnownFoldersInTaskMemory)
{
    char16_t* text = nullptr;
    ASSERT_EQ(pf_sh_get_known_folder_path(PF_FOLDERID_PROGRAM_FILES_X64, 0, &text), PF_S_OK);
    EXPECT_EQ(std::u16string(text), u"/usr/lib");
    pf_co_task_mem_free(text);
    ASSERT_EQ(pf_sh_get_known_folder_path(PF_FOLDERID_PROGRAM_FILES_COMMON, 0, &text), PF_S_OK);
    EXPECT_EQ(std::u16string(text), u"/usr/share");
    pf_co_task_mem_free(text);
    EXPECT_EQ(pf_sh_get_known_folder_path(PF_GUID_NULL, 0, &text), PF_E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(pf_sh_get_known_folder_path(PF_FOLDERID_PROGRAM_FILES, 0, nullptr), PF_E_POINTER);
}

// Over a fake xdg-open, whose status FAKE_OPEN_STATUS sets.
class ShellExecuteTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = opener_.folder;
        record_ = opener_.record;
        ASSERT_FALSE(dir_.empty());
    }

    // The arguments the fake got, or {"<none>"} when it did not run.
    std::vector<std::string> recorded()
    {
        if (!opener_.ran())
            return {"<none>"};
        return opener_.recorded();
    }

    test_world::FakeOpener opener_{"shell"};
    std::string dir_;
    std::string record_;
};

std::u16string w(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(ShellExecuteTest, PathsReachTheOpenerAsOneAbsoluteArgument)
{
    const char* names[] = {"plain.txt", "a b.txt", "quote\"d 'x'.txt", "$(touch pwned).txt", "semi;colon & `x`.txt",
                           "--version"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir_ + "/" + name;
        write_file(path, "x");
        // Relative to the working folder.
        EXPECT_EQ(pf_shell_execute_w(u"open", w(name).c_str(), u"", w(dir_).c_str(), 1),
                  PF_SE_SUCCESS);
        EXPECT_EQ(pf_last_error(), 0u);
        EXPECT_EQ(recorded(), std::vector<std::string>{path});
        // Absolute, no verb.
        EXPECT_EQ(pf_shell_execute_w(nullptr, w(path).c_str(), u"--ignored", nullptr, 1), PF_SE_SUCCESS);
        EXPECT_EQ(recorded(), std::vector<std::string>{path});
    }
    struct stat st;
    EXPECT_NE(stat((dir_ + "/pwned").c_str(), &st), 0);
    EXPECT_NE(stat("pwned", &st), 0);

    // An address goes as it is.
    const std::string url = "https://example.org/a b?q=$(id);x&y='z'";
    EXPECT_EQ(pf_shell_execute_w(u"OPEN", w(url).c_str(), nullptr, nullptr, 1), PF_SE_SUCCESS);
    EXPECT_EQ(recorded(), std::vector<std::string>{url});
    // "edit" opens with the default program too; "explore" takes a folder.
    EXPECT_EQ(pf_shell_execute_w(u"edit", w(dir_ + "/plain.txt").c_str(), nullptr, nullptr, 1), PF_SE_SUCCESS);
    EXPECT_EQ(recorded(), std::vector<std::string>{dir_ + "/plain.txt"});
    EXPECT_EQ(pf_shell_execute_w(u"explore", w(dir_ + "/").c_str(), nullptr, nullptr, 1), PF_SE_SUCCESS);
    EXPECT_EQ(recorded(), std::vector<std::string>{dir_ + "/"});
}

TEST_F(ShellExecuteTest, FailuresAnswerAsShellExecute)
{
    const std::string file = dir_ + "/doc.txt";
    write_file(file, "x");
    struct Case {
        const char16_t* verb;
        std::string file;
        intptr_t result;
        uint32_t error;
        const char* note;
    };
    const Case cases[] = {
        {u"runas", file, PF_SE_ERR_ACCESSDENIED, PF_ERROR_ELEVATION_REQUIRED, "runas is never run"},
        {u"RunAs", "/usr/bin/true", PF_SE_ERR_ACCESSDENIED, PF_ERROR_ELEVATION_REQUIRED, "whatever the case"},
        {u"print", file, PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION, "the opener cannot print"},
        {u"properties", file, PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION, "an unknown verb"},
        {u"explore", file, PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION, "explore takes folders only"},
        {u"open", dir_ + "/missing.txt", PF_SE_ERR_FNF, PF_ERROR_FILE_NOT_FOUND, "missing file"},
        {u"open", dir_ + "/no/such/x.txt", PF_SE_ERR_PNF, PF_ERROR_PATH_NOT_FOUND, "missing folder"},
        {u"open", "", PF_SE_ERR_FNF, PF_ERROR_FILE_NOT_FOUND, "no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        pf_last_error_set(0);
        EXPECT_EQ(pf_shell_execute_w(c.verb, w(c.file).c_str(), nullptr, nullptr, 1), c.result);
        EXPECT_EQ(pf_last_error(), c.error);
        EXPECT_EQ(recorded(), std::vector<std::string>{"<none>"});
    }

    // The opener's own failures: 2 the file is gone, others no program.
    const struct {
        const char* status;
        intptr_t result;
        uint32_t error;
    } statuses[] = {{"2", PF_SE_ERR_FNF, PF_ERROR_FILE_NOT_FOUND},
                    {"3", PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION},
                    {"4", PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION}};
    for (const auto& s : statuses) {
        SCOPED_TRACE(s.status);
        EnvSet status("FAKE_OPEN_STATUS", s.status);
        EXPECT_EQ(pf_shell_execute_w(nullptr, w(file).c_str(), nullptr, nullptr, 1), s.result);
        EXPECT_EQ(pf_last_error(), s.error);
        EXPECT_EQ(recorded(), std::vector<std::string>{file});
    }

    // No opener at all.
    EnvSet no_path("PATH", dir_ + "/nothing");
    EXPECT_EQ(pf_shell_execute_w(nullptr, w(file).c_str(), nullptr, nullptr, 1), PF_SE_ERR_NOASSOC);
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_ASSOCIATION);
}

TEST_F(ShellExecuteTest, UnreadableFileIsAccessDenied)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const std::string file = dir_ + "/secret.txt";
    write_file(file, "x", 0);
    EXPECT_EQ(pf_shell_execute_w(nullptr, w(file).c_str(), nullptr, nullptr, 1), PF_SE_ERR_ACCESSDENIED);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(recorded(), std::vector<std::string>{"<none>"});
}

TEST_F(ShellExecuteTest, ProgramsStartWithTheirParameters)
{
    // A program is started itself, in the working folder, its parameters
    // split as its command line would be.
    const std::string program = dir_ + "/tool";
    write_file(program, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"$FAKE_OPEN_RECORD\"\n", 0700);
    const std::string work = test_world::temp_folder("work");
    EXPECT_EQ(pf_shell_execute_w(nullptr, u"tool", u"one \"two three\" \"say \"\"hi\"\"\" $(id);x", w(dir_).c_str(), 1),
              PF_SE_SUCCESS);
    EXPECT_EQ(read_all(record_), dir_ + "\none\ntwo three\nsay \"hi\"\n$(id);x\n");
    EXPECT_EQ(pf_shell_execute_w(u"open", w(program).c_str(), nullptr, w(work).c_str(), 1), PF_SE_SUCCESS);
    EXPECT_EQ(read_all(record_), work + "\n\n"); // no parameters: printf's one empty line
}

TEST_F(ShellExecuteTest, ExecutableDocumentsOpenWithTheirProgram)
{
    // Drives of other systems (NTFS, SMB) mark every file executable: a
    // document there is neither started nor handed to a shell, it opens.
    const std::string doc = dir_ + "/notes.txt";
    write_file(doc, "touch \"" + dir_ + "/ran\"\n", 0700);
    EXPECT_EQ(pf_shell_execute_w(u"open", w(doc).c_str(), nullptr, nullptr, 1), PF_SE_SUCCESS);
    EXPECT_EQ(pf_last_error(), 0u);
    EXPECT_EQ(recorded(), std::vector<std::string>{doc});
    struct stat st;
    EXPECT_NE(stat((dir_ + "/ran").c_str(), &st), 0);
    // A real program is still started itself.
    EXPECT_EQ(pf_shell_execute_w(nullptr, u"/bin/true", nullptr, nullptr, 1), PF_SE_SUCCESS);
    EXPECT_EQ(recorded(), std::vector<std::string>{"<none>"});
}

TEST(ShellLink, SavesADesktopEntryThatValidates)
{
    pf_shell_link_class_register();
    ASSERT_EQ(pf_ole_initialize() & 0x80000000u, 0u);
    const std::string dir = test_world::temp_folder("link");
    struct Case {
        std::string target;
        std::string exec;
    };
    const Case cases[] = {
        {"/usr/bin/ostrel", "Exec=/usr/bin/ostrel"},
        {"/opt/My Apps/ostrel", "Exec=\"/opt/My Apps/ostrel\""},
        // Every '\\' of a path is a separator here, so none reaches the entry.
        {"/opt/a$b`c\"d e/100%", "Exec=\"/opt/a\\\\$b\\\\`c\\\\\"d e/100%%\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        void* object = nullptr;
        ASSERT_EQ(pf_co_create_instance(PF_CLSID_SHELL_LINK, nullptr, PF_CLSCTX_INPROC_SERVER, PF_IID_ISHELLLINKW,
                                        &object),
                  PF_S_OK);
        auto* link = static_cast<PfShellLinkW*>(object);
        EXPECT_EQ(link->set_path(w(c.target).c_str()), PF_S_OK);
        EXPECT_EQ(link->set_icon_location(w(c.target).c_str(), 0), PF_S_OK);
        void* persist = nullptr;
        ASSERT_EQ(link->query(PF_IID_IPERSISTFILE, &persist), PF_S_OK);
        auto* file = static_cast<PfPersistFile*>(persist);
        const std::string path = dir + "/Ostrel Mail.desktop";
        EXPECT_EQ(file->save(w(path).c_str(), false), PF_S_OK);
        file->release();
        link->release();

        const std::string entry = read_all(path);
        EXPECT_EQ(entry, "[Desktop Entry]\nType=Application\nName=Ostrel Mail\n" + c.exec + "\n");
        if (tool_exists("desktop-file-validate")) {
            int status = -1;
            const std::string out = output_of({"desktop-file-validate", path}, &status);
            EXPECT_EQ(status, 0) << out;
        }
    }

    // An icon file is carried; a control character in the target is not.
    void* object = nullptr;
    ASSERT_EQ(pf_co_create_instance(PF_CLSID_SHELL_LINK, nullptr, PF_CLSCTX_INPROC_SERVER, PF_IID_ISHELLLINKW,
                                    &object),
              PF_S_OK);
    auto* link = static_cast<PfShellLinkW*>(object);
    void* persist = nullptr;
    ASSERT_EQ(link->query(PF_IID_IPERSISTFILE, &persist), PF_S_OK);
    auto* file = static_cast<PfPersistFile*>(persist);
    const std::string path = dir + "/x.desktop";
    EXPECT_EQ(file->save(w(path).c_str(), false), PF_E_INVALIDARG) << "no target yet";
    link->set_path(u"/usr/bin/ostrel");
    link->set_icon_location(u"/usr/share/icons/ostrel.png", 0);
    EXPECT_EQ(file->save(w(path).c_str(), false), PF_S_OK);
    EXPECT_NE(read_all(path).find("\nIcon=/usr/share/icons/ostrel.png\n"), std::string::npos);
    link->set_path(u"/usr/bin/a\nb");
    EXPECT_EQ(file->save(w(path).c_str(), false), PF_E_INVALIDARG);
    file->release();
    link->release();
    pf_ole_uninitialize();
}

TEST(ShellNotify, AssociationChangeRebuildsTheDesktopCache)
{
    if (!tool_exists("update-desktop-database"))
        GTEST_SKIP() << "desktop-file-utils is not installed";
    const std::string data = test_world::temp_folder("data");
    EnvSet d("XDG_DATA_HOME", data);
    const std::string apps = data + "/applications";
    ASSERT_EQ(mkdir(apps.c_str(), 0700), 0);
    write_file(apps + "/test-viewer.desktop",
               "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=message/rfc822;\n");
    pf_sh_change_notify(PF_SHCNE_ASSOCCHANGED, PF_SHCNF_IDLIST, nullptr, nullptr);
    EXPECT_NE(read_all(apps + "/mimeinfo.cache").find("message/rfc822=test-viewer.desktop;"), std::string::npos);
}

TEST(ShellNet, NoNetworkToEnumerate)
{
    PfNetEnum handle = reinterpret_cast<PfNetEnum>(1);
    EXPECT_EQ(pf_wnet_open_enum_a(PF_RESOURCE_GLOBALNET, PF_RESOURCETYPE_ANY, 0, nullptr, &handle),
              PF_ERROR_NO_NETWORK);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(pf_wnet_open_enum_a(PF_RESOURCE_GLOBALNET, PF_RESOURCETYPE_ANY, 0, nullptr, nullptr),
              PF_ERROR_INVALID_PARAMETER);
    char text[64];
    EXPECT_GT(pf_error_text(PF_ERROR_NO_NETWORK, text, sizeof text), 0u);
    EXPECT_STREQ(text, "The network is not present or not started.");
}

} // namespace
