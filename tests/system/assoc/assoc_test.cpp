/*
 * Runs the file association code against a registry and a desktop of the test's own, then reads
 * both back to see what changed. The three windows that code can open are replaced by fakes: what
 * they are asked to show lands in g_shown, and their answers come from g_answer, g_another and
 * g_dialog_script. A test therefore sets the answers first, calls the code, checks g_shown, and
 * clears it before the next step. Registry results are read through the platform calls, not
 * through the RegistryKey class that the restore tests hand to the code.
 */
#include "system/assoc/kx_assoc.h"

#include "core/runtime/kx_product.h"
#include "files/paths/kx_places.h"
#include "platform/registry/pf_registry.h"
#include "platform/shell/pf_assoc.h"
#include "system/errors/kx_errors.h"
#include "system/registry/kx_registry_key.h"
#include "tests/support/desktop_world.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using test_world::DesktopWorld;

namespace {

// Copies by length, so a zero byte inside the text would be kept and would show up in a
// comparison; a string without data gives the empty text.
std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }
using test_world::ustr;
// The text goes in as an argument to "%s", so a percent sign in it is taken literally and not as a
// format.
String text(const char* s) { return String::from_format("%s", s); }
// The 16-bit counterpart of text. A String does not convert between the two: ustr reads the length
// as bytes and halves it, so text made here must be read back with ustr, not narrow.
String wtext(const char16_t* s)
{
    String out;
    out.set_w(s, KX_ALL);
    return out;
}

// What the association windows were asked to show, and how they answer.
struct Shown {
    std::string text;
    std::string caption;
    uint32_t flags;
};
// One entry for each message or success window, in the order they were asked for. The dialog
// leaves no entry here; its traces are g_dialog_runs and the two g_last values.
std::vector<Shown> g_shown;
// Used for question boxes alone. A refusal gets ASSOC_ANSWER_OK whatever is set here, so a test
// can leave CANCEL in place and still pass through other boxes.
int g_answer = ASSOC_ANSWER_OK;
bool g_another = false;
std::vector<std::pair<std::string, bool>> g_dialog_script; // extension typed, New-menu box checked
std::string g_last_title;
bool g_last_show_new_menu = false;
// Serves both as the index of the next script entry and as the count of answered runs. The run
// that finds the script used up returns false and is not counted, so a script of two entries ends
// at 2 although the dialog was opened a third time.
int g_dialog_runs = 0;

int fake_message(HWND, const String& t, const char* caption, uint32_t flags)
{
    g_shown.push_back({narrow(t), caption, flags});
    return flags == ASSOC_BOX_QUESTION ? g_answer : ASSOC_ANSWER_OK;
}
bool fake_success(HWND, const String& t, const char* caption, const char* another, const char* tip, uint32_t flags)
{
    // The offer's label and tip are folded into the text, so one comparison covers all three: "...
    // [Another: Make another association.]".
    g_shown.push_back({narrow(t) + " [" + another + ": " + tip + "]", caption, flags});
    return g_another;
}
bool fake_dialog(HWND, AssociationDialogPage& page)
{
    // Title and New-menu state are noted before the script is looked at, so a cancelled run
    // updates them too.
    g_last_title = narrow(page.title);
    g_last_show_new_menu = page.show_new_menu;
    if (g_dialog_runs >= static_cast<int>(g_dialog_script.size()))
        return false;
    const auto& [ext, new_menu] = g_dialog_script[static_cast<size_t>(g_dialog_runs++)];
    page.extension = text(ext.c_str());
    page.new_menu = new_menu;
    return true;
}

const char k_ostrel_rerun[] = "/a\"%1\"";
// This one name shows up in three places: as the default value of the extension's key, as the
// class key under HKEY_CLASSES_ROOT, and, in lower case with a hyphen, as the desktop entry
// quorvanta-ostrel.desktop.
const char k_ostrel_class[] = "Quorvanta Ostrel";
// The name of the value on the extension's key that keeps the class found there before, so that an
// undo can put it back. Each of the two classes has its own backup name.
const char k_ostrel_backup[] = "Ostrel Backup";
const char k_ostrel_description[] = "Email Message";
const char k_folvane_class[] = "Quorvanta Folvane";
const char k_folvane_backup[] = "Folvane Backup";
const char k_folvane_description[] = "Text Document";

// The world is a member, so each test starts with a new one; the g_ variables, the installed
// windows and product_info outlive the test and are reset or put back by hand.
class Association : public ::testing::Test {
protected:
    DesktopWorld world;
    AssociationWindows saved{};
    const char* saved_name = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(world.ready());
        // The call installs the fakes and returns the windows in use until then, which TearDown
        // hands back the same way.
        saved = association_windows_set({fake_message, fake_success, fake_dialog});
        saved_name = product_info.product_name;
        // The code puts this name into its messages and into the editor's verb, which is why the
        // Folvane class also gets "Edit with Ostrel". The expected texts below depend on it.
        product_info.product_name = "Ostrel";
        product_info.portable = 0;
        g_shown.clear();
        g_answer = ASSOC_ANSWER_OK;
        g_another = false;
        g_dialog_script.clear();
        g_dialog_runs = 0;
    }
    void TearDown() override
    {
        association_windows_set(saved);
        product_info.product_name = saved_name;
    }

    // The result says whether the user should be asked for an extension again, not whether the
    // association worked: true after a refused extension, a cancelled question or a wish for
    // another one; false when it is done, and also when the registry could not be opened.
    static bool ostrel(const char* ext, uint32_t options)
    {
        return associate_extension(0, k_ostrel_rerun, k_ostrel_class, k_ostrel_backup, k_ostrel_description,
                                   options, text(ext));
    }
    static bool folvane(const char* ext, uint32_t options)
    {
        return associate_extension(0, "/a\"%1\"", k_folvane_class, k_folvane_backup, k_folvane_description,
                                   options, text(ext));
    }

    // A string value of HKEY_CLASSES_ROOT or another root, read through the
    // platform; "<none>" when the key or value is missing.
    static std::u16string value(HKEY root, const char16_t* path, const char16_t* name = nullptr)
    {
        HKEY k = 0;
        if (pf_reg_open_key_w(root, path, PF_KEY_READ, &k) != 0)
            return u"<none>";
        uint32_t size = 0, type = 0;
        std::u16string out = u"<none>";
        if (pf_reg_query_value_w(k, name, &type, nullptr, &size) == 0) {
            out.assign(size / 2, u'\0');
            if (pf_reg_query_value_w(k, name, &type, out.data(), &size) != 0)
                out = u"<failed>";
        }
        (void)pf_reg_close_key(k);
        return out;
    }
    // A null name sets the key's default value. The size is in bytes without a terminator, so
    // "txtfile" is stored as 14 bytes and value reads back 7 units. The function returns void
    // because the ASSERT macros need that, and a failing one leaves only this function, not the
    // test that called it.
    static void set(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& data)
    {
        HKEY k = 0;
        ASSERT_EQ(pf_reg_create_key_w(root, path, PF_KEY_ALL_ACCESS, &k, nullptr), 0u);
        ASSERT_EQ(pf_reg_set_value_w(k, name, PF_REG_SZ, data.data(), static_cast<uint32_t>(2 * data.size())), 0u);
        (void)pf_reg_close_key(k);
    }

    static std::u16string program() { return ustr(app_file_path_w()); }
    static std::u16string own_command() { return u"\"" + program() + u"\" \"%1\""; }
};

TEST_F(Association, ExtensionsAreCleanedOrRefused)
{
    // Blanks around the text and a leading dot are dropped and letters lowered: "EML " and " .Eml"
    // both end as ".eml". A dot left inside, a slash or a colon is refused, and so is nothing at
    // all, which is what "  .  " comes down to. The protected list is checked after the cleaning,
    // as "EXE" is reported as ".exe".
    const struct {
        const char* typed;
        uint32_t options;
        bool again;
        const char* message; // "" when the extension is associated
        const char16_t* key;
    } rows[] = {
        {"EML ", 0x3, false, "", u".eml"},
        {" .Eml", 0x3, false, "", u".eml"},
        {"e.ml", 0x3, true, "The extension \"e.ml\" is not legal.", nullptr},
        {"", 0x3, true, "The extension \"\" is not legal.", nullptr},
        {"  .  ", 0x3, true, "The extension \"\" is not legal.", nullptr},
        {"a/b", 0x3, true, "The extension \"a/b\" is not legal.", nullptr},
        {"a:b", 0x3, true, "The extension \"a:b\" is not legal.", nullptr},
        {"EXE", 0x3, true, "You are not allowed to change the association for \".exe\" files.", nullptr},
        {"msi", 0x3, true, "You are not allowed to change the association for \".msi\" files.", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        g_shown.clear();
        EXPECT_EQ(ostrel(row.typed, row.options), row.again);
        if (row.message[0]) {
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0].text, row.message);
            EXPECT_EQ(g_shown[0].caption, "Associate");
            EXPECT_EQ(g_shown[0].flags, ASSOC_BOX_REFUSAL);
        } else {
            EXPECT_TRUE(g_shown.empty());
            EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, row.key), u"Quorvanta Ostrel");
        }
    }
    // Only the opener is kept from the protected extensions.
    g_shown.clear();
    EXPECT_FALSE(ostrel("bat", ASSOC_NO_SUCCESS));
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".bat"), u"Quorvanta Ostrel");
}

TEST_F(Association, ClassKeysOfAnOpenerAndOfAnEditor)
{
    ASSERT_FALSE(ostrel("eml", 0x3));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Ostrel"), u"Email Message");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Ostrel\\shell"), u"open");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Ostrel\\shell\\open"), u"Open");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Ostrel\\shell\\open\\command"), own_command());
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Ostrel\\DefaultIcon"), program() + u",0");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".eml\\ShellNew"), u"<none>");

    // An editor adds its verb without claiming the double click: the shell key gets no default
    // value, where the opener above wrote "open".
    ASSERT_FALSE(folvane("txt", ASSOC_NO_SUCCESS | ASSOC_NO_CONFIRM));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane\\shell"), u"<none>"); // no default verb
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane\\shell\\edit"), u"Edit with Ostrel");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane\\shell\\edit\\command"), own_command());
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane"), u"Text Document");
}

TEST_F(Association, NewMenuEntry)
{
    ASSERT_FALSE(ostrel("eml", 0x3 | ASSOC_NEW_MENU));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".eml\\ShellNew"), u"NullFile");
    // The default value and the named value are two separate things here: the first holds the word
    // NullFile, the second is called NullFile and must exist with empty data.
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".eml\\ShellNew", u"NullFile"), u"");
}

TEST_F(Association, PreviousClassKeptOnceAndRestored)
{
    set(PF_HKEY_CLASSES_ROOT, u".txt", nullptr, u"txtfile");
    // The first call moves "txtfile" into the backup value. The second finds its own class on the
    // key and must leave the backup alone, or an undo would hand the type back to Folvane itself.
    ASSERT_FALSE(folvane("txt", 0x3));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt"), u"Quorvanta Folvane");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt", u"Folvane Backup"), u"txtfile");
    // Associating again does not put our own class in the backup.
    ASSERT_FALSE(folvane("txt", 0x3));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt", u"Folvane Backup"), u"txtfile");

    set(PF_HKEY_CLASSES_ROOT, u".txt", u"Folvane Backup", u"wordpad.txt");
    RegistryKey root;
    // RegistryKey's open returns nonzero on success, the opposite of the pf_ registry calls, where
    // 0 is success.
    ASSERT_NE(root.open(PF_HKEY_CLASSES_ROOT, "", REGKEY_EXISTING, REGKEY_ACCESS_WRITE), 0);
    const int depth = root.key_stack.count;
    // The backup was changed to "wordpad.txt" just before because the fallback class is "txtfile",
    // the same as the original. With the old value the two ways of restoring could not be told
    // apart.
    EXPECT_TRUE(restore_previous_association(root, text(".txt")));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt"), u"wordpad.txt");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt", u"Folvane Backup"), u"<none>");
    // No backup left: the fallback class.
    EXPECT_TRUE(restore_previous_association(root, text("txt")));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt"), u"txtfile");
    EXPECT_FALSE(restore_previous_association(root, text(".none")));
    EXPECT_EQ(root.key_stack.count, depth); // every key it opened is closed again
}

// The outside check: the desktop follows, and an undo gives the
// type back to the opener it had.
TEST_F(Association, DesktopDefaultFollowsAndIsGivenBack)
{
    world.add_application("fake-editor.desktop", "Fake Editor", "/bin/true", "text/plain;", true);
    world.add_application("fake-mail.desktop", "Fake Mail", "/bin/true", "message/rfc822;", true);
    ASSERT_EQ(DesktopWorld::default_of("text/plain"), "fake-editor.desktop");

    // The fake mail program already opens this type, so a question comes up here; SetUp's
    // ASSOC_ANSWER_OK lets it through.
    ASSERT_FALSE(ostrel("EML", 0x3));
    EXPECT_EQ(DesktopWorld::default_of("message/rfc822"), "quorvanta-ostrel.desktop");
    EXPECT_EQ(DesktopWorld::validate(world.data + "/applications/quorvanta-ostrel.desktop"), "");
    // "MSG" may have no standard type: then it has ours, which we open too.
    ASSERT_FALSE(ostrel("MSG", 0x3));
    const std::string msg_type = pf_assoc_mime_type("msg");
    ASSERT_FALSE(msg_type.empty());
    EXPECT_EQ(DesktopWorld::default_of(msg_type), "quorvanta-ostrel.desktop");

    ASSERT_FALSE(folvane("txt", 0x3));
    EXPECT_EQ(DesktopWorld::default_of("text/plain"), "quorvanta-folvane.desktop");
    RegistryKey root;
    ASSERT_NE(root.open(PF_HKEY_CLASSES_ROOT, "", REGKEY_EXISTING, REGKEY_ACCESS_WRITE), 0);
    // The undo has to restore the former default and delete Folvane's desktop entry, while
    // Ostrel's hold on mail messages stays untouched.
    EXPECT_TRUE(restore_previous_association(root, text(".txt")));
    EXPECT_EQ(DesktopWorld::default_of("text/plain"), "fake-editor.desktop");
    EXPECT_EQ(access((world.data + "/applications/quorvanta-folvane.desktop").c_str(), F_OK), -1);
    EXPECT_EQ(DesktopWorld::default_of("message/rfc822"), "quorvanta-ostrel.desktop");
}

TEST_F(Association, AnotherProgramsAssociationNeedsConsent)
{
    // The desktop's opener counts when the registry names none.
    world.add_application("fake-mail.desktop", "Fake Mail", "/bin/true", "message/rfc822;", true);
    g_answer = ASSOC_ANSWER_CANCEL;
    EXPECT_TRUE(ostrel("eml", 0x3));
    ASSERT_EQ(g_shown.size(), 1u);
    // The question names only the program, without the quotes and the "%1" of the open command.
    EXPECT_EQ(g_shown[0].text, ".eml files are currently associated with:\r\n\r\n/bin/true\r\n\r\n"
                               "Should the association be changed?");
    EXPECT_EQ(DesktopWorld::default_of("message/rfc822"), "fake-mail.desktop");
    g_shown.clear();

    set(PF_HKEY_CLASSES_ROOT, u".eml", nullptr, u"Other.Mail");
    set(PF_HKEY_CLASSES_ROOT, u"Other.Mail\\shell\\open\\command", nullptr, u"\"/usr/bin/othermail\" \"%1\"");

    g_answer = ASSOC_ANSWER_CANCEL;
    // The desktop's default is still the fake mail program, but the registry now names a class
    // with an open command, and that one is shown.
    EXPECT_TRUE(ostrel("eml", 0x3));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, ".eml files are currently associated with:\r\n\r\n/usr/bin/othermail\r\n\r\n"
                               "Should the association be changed?");
    EXPECT_EQ(g_shown[0].flags, ASSOC_BOX_QUESTION);
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".eml"), u"Other.Mail");

    g_shown.clear();
    g_answer = ASSOC_ANSWER_OK;
    EXPECT_FALSE(ostrel("eml", 0x3));
    EXPECT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".eml"), u"Quorvanta Ostrel");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".eml", u"Ostrel Backup"), u"Other.Mail");

    // Our own program now: no question, whatever the answer would be.
    g_shown.clear();
    g_answer = ASSOC_ANSWER_CANCEL;
    // With CANCEL as the answer, a question would have made this call return true; false together
    // with an empty g_shown proves none was asked.
    EXPECT_FALSE(ostrel("eml", 0x3));
    EXPECT_TRUE(g_shown.empty());

    // And none with ASSOC_NO_CONFIRM.
    set(PF_HKEY_CLASSES_ROOT, u".eml", nullptr, u"Other.Mail");
    EXPECT_FALSE(ostrel("eml", 0x3 | ASSOC_NO_CONFIRM));
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(Association, SuccessWindowOffersAnother)
{
    EXPECT_FALSE(ostrel("eml", ASSOC_OPENER));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text,
              "The .eml file type is now associated with Ostrel. [Another: Make another association.]");
    EXPECT_EQ(g_shown[0].flags, ASSOC_BOX_SUCCESS);
    g_another = true;
    // The association is made all the same; true here only carries the user's wish to go round
    // once more.
    EXPECT_TRUE(ostrel("eml", ASSOC_OPENER));
}

TEST_F(Association, RegistryRefusalIsReportedNeverElevated)
{
    // A registry folder others may enter is refused (access denied).
    const std::string folder = world.config + "/korvex/registry";
    ASSERT_EQ(DesktopWorld::run({"mkdir", "-p", folder}).size(), 0u);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    // For either error the call must decline and leave the last error as it was, so that the
    // caller can still report the reason.
    for (const uint32_t refusal : {5u, 2u}) {
        last_error_set(refusal);
        EXPECT_FALSE(elevated_relaunch_on_access_denied(wtext(u"/a\".eml\" /rs")));
        EXPECT_EQ(last_error_get(), refusal);
    }
    // A failure of the registry ends the matter with false: typing another extension would not
    // help.
    EXPECT_FALSE(ostrel("eml", 0x3));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "Failed to open/create registry key.\r\n\r\nAccess is denied.");
    EXPECT_EQ(g_shown[0].flags, ASSOC_BOX_REFUSAL);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
}

TEST_F(Association, CurrentOpenCommand)
{
    EXPECT_EQ(ustr(current_open_command(text("abc"))), u"");
    set(PF_HKEY_CLASSES_ROOT, u".abc", nullptr, u"Abc.Class");
    EXPECT_EQ(ustr(current_open_command(text(".abc"))), u""); // no class key
    set(PF_HKEY_CLASSES_ROOT, u"Abc.Class\\shell\\open\\command", nullptr, u"abc-open %1");
    set(PF_HKEY_CLASSES_ROOT, u"Abc.Class\\shell\\view\\command", nullptr, u"abc-view %1");
    EXPECT_EQ(ustr(current_open_command(text("abc"))), u"abc-open %1");
    set(PF_HKEY_CLASSES_ROOT, u"Abc.Class\\shell", nullptr, u"view");
    // The default value of the shell key picks the verb; while it was missing, "open" was used.
    EXPECT_EQ(ustr(current_open_command(text("abc"))), u"abc-view %1");
    // The user's choice wins over the class the extension names.
    set(PF_HKEY_CLASSES_ROOT, u"Chosen\\shell\\open\\command", nullptr, u"chosen %1");
    set(PF_HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.abc\\UserChoice",
        u"Progid", u"Chosen");
    EXPECT_EQ(ustr(current_open_command(text(".abc"))), u"chosen %1");

    // Nothing in the registry: the desktop's opener.
    world.add_application("fake-mail.desktop", "Fake Mail", "/bin/true", "message/rfc822;", true);
    EXPECT_EQ(ustr(current_open_command(text("eml"))), u"\"/bin/true\" \"%1\"");
}

TEST_F(Association, TypeNames)
{
    EXPECT_EQ(ustr(type_name(String())), u"");
    EXPECT_EQ(ustr(type_name(wtext(u"xyz"))), u"XYZ File");
    // Answered from the table afterwards, whatever the registry says now.
    set(PF_HKEY_CLASSES_ROOT, u".xyz", nullptr, u"Xyz.Class");
    set(PF_HKEY_CLASSES_ROOT, u"Xyz.Class", nullptr, u"Xyz Document");
    // The dot and the case are dropped before the lookup, so ".XYZ" finds the answer given for
    // "xyz".
    EXPECT_EQ(ustr(type_name(wtext(u".XYZ"))), u"XYZ File");

    String description;
    // Unlike type_name, this reads the registry each time and sees the class that was just added.
    EXPECT_TRUE(type_description(wtext(u".xyz"), description));
    EXPECT_EQ(ustr(description), u"Xyz Document");
    EXPECT_FALSE(type_description(wtext(u".qqq"), description));
    set(PF_HKEY_CLASSES_ROOT, u".qqq", nullptr, u"Qqq.Class");
    set(PF_HKEY_CLASSES_ROOT, u"Qqq.Class", nullptr, u"Quite Queer");
    // The failed type_description call above put nothing into the table of names, so this first
    // type_name call for the extension finds the new class.
    EXPECT_EQ(ustr(type_name(wtext(u"qqq"))), u"Quite Queer");
}

TEST_F(Association, OpenWithList)
{
    const std::string dir = test_world::temp_folder("openwith");
    ASSERT_FALSE(dir.empty());
    for (const char* name : {"/alpha", "/beta", "/viewer.so", "/gamma", "/delta"})
        std::ofstream(dir + name) << "x";
    std::u16string d(dir.begin(), dir.end()); // the temporary path is ASCII
    // ProgB's command names its folder as %ASSOC_TEST_DIR%, so beta is listed only if environment
    // variables are expanded.
    setenv("ASSOC_TEST_DIR", dir.c_str(), 1);

    set(PF_HKEY_CLASSES_ROOT, u".abc\\OpenWithProgids", u"ProgA", u"");
    set(PF_HKEY_CLASSES_ROOT, u".abc\\OpenWithProgids", u"ProgSame", u"");
    set(PF_HKEY_CLASSES_ROOT, u".abc\\OpenWithProgids", u"ProgGone", u"");
    set(PF_HKEY_CLASSES_ROOT, u".abc\\OpenWithProgids", u"ProgPercent", u"");
    set(PF_HKEY_CLASSES_ROOT, u"ProgA\\shell\\open\\command", nullptr, u"\"" + d + u"/alpha\" \"%1\"");
    set(PF_HKEY_CLASSES_ROOT, u"ProgSame\\shell\\open\\command", nullptr, d + u"/alpha %1");
    set(PF_HKEY_CLASSES_ROOT, u"ProgGone\\shell\\open\\command", nullptr, d + u"/missing %1");
    set(PF_HKEY_CLASSES_ROOT, u"ProgPercent\\shell\\open\\command", nullptr, u"%1");
    set(PF_HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.abc\\OpenWithProgids",
        u"ProgB", u"");
    set(PF_HKEY_CLASSES_ROOT, u"ProgB\\shell\\open\\command", nullptr, u"%ASSOC_TEST_DIR%/beta \"%1\"");
    set(PF_HKEY_CLASSES_ROOT, u".abc\\OpenWithList\\viewer", nullptr, u"");
    set(PF_HKEY_CLASSES_ROOT, u"Applications\\viewer\\shell\\open\\command", nullptr,
        u"rundll32.exe \"" + d + u"/viewer.so\",ShowIt %1");
    set(PF_HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.abc\\OpenWithList",
        u"MRUList", u"ba");
    set(PF_HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.abc\\OpenWithList",
        u"a", u"gamma-app");
    set(PF_HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.abc\\OpenWithList",
        u"b", u"delta-app");
    set(PF_HKEY_CLASSES_ROOT, u"Applications\\gamma-app\\shell\\open\\command", nullptr, d + u"/gamma %1");
    set(PF_HKEY_CLASSES_ROOT, u"Applications\\delta-app\\shell\\open\\command", nullptr, d + u"/delta %1");
    set(PF_HKEY_CLASSES_ROOT, u".abc", u"PerceivedType", u"text");
    set(PF_HKEY_CLASSES_ROOT, u"SystemFileAssociations\\text\\OpenWithList\\alpha-again", nullptr, u"");
    set(PF_HKEY_CLASSES_ROOT, u"Applications\\alpha-again\\shell\\open\\command", nullptr, d + u"/alpha");

    Vector<OpenWithEntry> list;
    list.add(OpenWithEntry{}); // cleared first
    open_with_list(text("abc"), list);
    std::vector<std::u16string> programs;
    for (int i = 0; i < list.count; ++i)
        programs.push_back(ustr(list.at(i)->program));
    // The order follows the sources: the extension's ProgIDs, the user's ProgIDs, the extension's
    // OpenWithList, then the user's list in MRUList order, where "ba" puts delta before gamma.
    // Three commands lead to alpha but it is listed once; ProgGone's file does not exist and
    // ProgPercent names no program, so both drop out. For the rundll32 command the library counts
    // as the program.
    const std::vector<std::u16string> expected = {d + u"/alpha", d + u"/beta", d + u"/viewer.so", d + u"/delta",
                                                  d + u"/gamma"};
    EXPECT_EQ(programs, expected);
    ASSERT_GE(list.count, 1);
    // Among entries for the same program the first one found stays, here ProgA's quoted command
    // and not ProgSame's bare one.
    EXPECT_EQ(ustr(list.at(0)->command), u"\"" + d + u"/alpha\" \"%1\"");
    unsetenv("ASSOC_TEST_DIR");
}

TEST_F(Association, FriendlyNameOfAProgram)
{
    world.add_application("frob.desktop", "Frobnicator", "/usr/local/bin/frobnicate", "text/plain;", false);
    String name;
    EXPECT_TRUE(program_friendly_name(text("frobnicate"), name));
    EXPECT_EQ(ustr(name), u"Frobnicator");
    EXPECT_FALSE(program_friendly_name(text("unknown-program"), name));
    // A failed lookup empties the name, so the earlier "Frobnicator" cannot be mistaken for its
    // result.
    EXPECT_EQ(ustr(name), u"");
    association_object_release();
    association_object_release(); // twice is harmless
    // The lookup works again after a release, and a full path finds the same entry as the bare
    // name did.
    EXPECT_TRUE(program_friendly_name(text("/usr/local/bin/frobnicate"), name));
    association_object_release();
}

TEST_F(Association, DialogLoopsWhileAskedAgain)
{
    Vector<String> offered;
    offered.add(text("EML"));
    offered.add(text("MSG"));

    // Refused, then associated with "Another", then cancelled.
    g_dialog_script = {{"e.ml", false}, {"EML", true}};
    g_another = true;
    association_dialog(0, k_ostrel_rerun, k_ostrel_class, k_ostrel_backup, k_ostrel_description,
                       ASSOC_HIDE_NEW_MENU, offered, nullptr, nullptr);
    // "e.ml" is refused and "EML" succeeds with another one wanted, so both lead to a further run;
    // the third finds the script empty and ends the loop.
    EXPECT_EQ(g_dialog_runs, 2);
    EXPECT_EQ(g_last_title, "What file extension would you like to associate with Ostrel?");
    EXPECT_FALSE(g_last_show_new_menu);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "The extension \"e.ml\" is not legal.");
    EXPECT_EQ(g_shown[1].flags, ASSOC_BOX_SUCCESS);
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".eml\\ShellNew"), u"<none>"); // box hidden: never checked

    // The caller's "no success message" stays; the shown box adds ShellNew.
    g_shown.clear();
    g_dialog_runs = 0;
    g_dialog_script = {{"qzxw", true}};
    association_dialog(0, "/a\"%1\"", k_folvane_class, k_folvane_backup, k_folvane_description, ASSOC_NO_SUCCESS,
                       offered, "folvane.qdf", "associate");
    // g_another is still true, but with ASSOC_NO_SUCCESS the window that would ask is not shown,
    // so the loop ends after one run. The extension typed need not be among those offered.
    EXPECT_EQ(g_dialog_runs, 1);
    EXPECT_TRUE(g_last_show_new_menu);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".qzxw\\ShellNew"), u"NullFile");
    // Called directly without the opener option, Folvane's class got no default verb; through the
    // dialog it gets "open", so the dialog adds that option itself.
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane\\shell"), u"open");

    // Not from a portable drive.
    g_shown.clear();
    g_dialog_runs = 0;
    product_info.portable = 1;
    association_dialog(0, k_ostrel_rerun, k_ostrel_class, k_ostrel_backup, k_ostrel_description, 0, offered,
                       nullptr, nullptr);
    product_info.portable = 0;
    // The script from the step before is still loaded, so had the dialog been opened, this count
    // would be 1.
    EXPECT_EQ(g_dialog_runs, 0);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "Association is not possible when the application is running on a portable drive.");
}

} // namespace
