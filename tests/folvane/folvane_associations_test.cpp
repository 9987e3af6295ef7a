// The editor's associations in a desktop of the test's own (XDG folders and
// the registry store in a fresh folder): what Associate hands the
// framework, Disassociate's search, check list and undo (checked with
// xdg-mime and desktop-file-validate), "Open with Folvane" from a folder
// whose name holds a blank (the stored command is run), the View Source
// registration, refusals, and registry values holding any bytes.

#include "folvane/folvane_associations.h"

#include "controls/list/kx_listbox.h"
#include "core/runtime/kx_product.h"
#include "dialogs/kx_choice_windows.h"
#include "files/paths/kx_places.h"
#include "platform/registry/pf_registry.h"
#include "platform/shell/pf_assoc.h"
#include "system/assoc/kx_assoc.h"
#include "system/errors/kx_errors.h"
#include "system/registry/kx_registry_key.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/desktop_world.h"
#include "tests/support/string_text.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using prompt_world::PromptTest;
using test_world::DesktopWorld;
using test_world::ustr;

constexpr const char k_child_variable[] = "FOLVANE_ASSOC_CHILD";

std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

std::string utf8(const std::u16string& u)
{
    std::string out;
    for (const char16_t c : u) {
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

// Every box, "title|text"; answered from the queue (0, the first button,
// when it is empty).
std::vector<std::string> g_boxes;
std::deque<int> g_answers;
int box_hook(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    if (g_answers.empty())
        return 0;
    const int a = g_answers.front();
    g_answers.pop_front();
    return a;
}

// The framework's association windows, played: the dialog types the next
// scripted extension (none left: cancelled).
std::deque<std::string> g_typed;
std::vector<AssociationDialogPage> g_pages;
int assoc_message(HWND, const String& t, const char* caption, uint32_t)
{
    g_boxes.push_back(std::string(caption) + "|" + narrow(t));
    return ASSOC_ANSWER_OK;
}
bool assoc_success(HWND, const String& t, const char* caption, const char*, const char*, uint32_t)
{
    g_boxes.push_back(std::string(caption) + "|" + narrow(t));
    return false;
}
bool assoc_dialog(HWND, AssociationDialogPage& page)
{
    g_pages.push_back(page);
    if (g_typed.empty())
        return false;
    page.extension = String::from_format("%s", g_typed.front().c_str());
    g_typed.pop_front();
    return true;
}

// The check list, played: what it was shown, and the entries it leaves
// checked (-1: all of them; an empty list: cancelled).
struct CheckListSeen {
    std::string title, prompt;
    std::vector<std::string> texts;
};
std::vector<CheckListSeen> g_lists;
std::vector<int> g_check;
bool g_list_cancels = false;
bool check_list_fake(WindowBase*, const char* title, const char* prompt, const Vector<String>& texts,
                     Vector<int>& checked)
{
    CheckListSeen seen{title, prompt, {}};
    for (int i = 0; i < texts.count; ++i)
        seen.texts.push_back(narrow(*texts.get(i)));
    g_lists.push_back(seen);
    if (g_list_cancels)
        return false;
    for (const int i : g_check) {
        if (i < 0) {
            for (int k = 0; k < texts.count; ++k)
                checked.add(k);
        } else {
            checked.add(i);
        }
    }
    return true;
}

class FolvaneAssociations : public PromptTest {
protected:
    DesktopWorld world;
    AssociationWindows saved_windows{};
    MessageBoxHook saved_box = nullptr;
    FolvaneCheckListHook saved_list = nullptr;
    const char* saved_name = nullptr;

    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_TRUE(world.ready());
        saved_box = message_box_hook_set(box_hook);
        saved_windows = association_windows_set({assoc_message, assoc_success, assoc_dialog});
        saved_list = folvane_check_list_hook_set(check_list_fake);
        saved_name = product_info.product_name;
        product_info.product_name = "Ostrel";
        product_info.portable = 0;
        g_boxes.clear();
        g_answers.clear();
        g_typed.clear();
        g_pages.clear();
        g_lists.clear();
        g_check = {-1};
        g_list_cancels = false;
        folvane_associate_extensions().clear();
    }
    void TearDown() override
    {
        product_info.product_name = saved_name;
        product_info.portable = 0;
        folvane_check_list_hook_set(saved_list);
        association_windows_set(saved_windows);
        message_box_hook_set(saved_box);
        PromptTest::TearDown();
    }

    // The boxes so far, taken off the list.
    static std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        out.swap(g_boxes);
        return out;
    }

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
            while (!out.empty() && out.back() == u'\0')
                out.pop_back();
        }
        (void)pf_reg_close_key(k);
        return out;
    }
    static bool key_exists(HKEY root, const char16_t* path)
    {
        HKEY k = 0;
        if (pf_reg_open_key_w(root, path, PF_KEY_READ, &k) != 0)
            return false;
        (void)pf_reg_close_key(k);
        return true;
    }
    // A value of any type and bytes.
    static void set_raw(HKEY root, const char16_t* path, const char16_t* name, uint32_t type, const std::string& bytes)
    {
        HKEY k = 0;
        ASSERT_EQ(pf_reg_create_key_w(root, path, PF_KEY_ALL_ACCESS, &k, nullptr), 0u);
        ASSERT_EQ(pf_reg_set_value_w(k, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
        (void)pf_reg_close_key(k);
    }
    static void set(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text)
    {
        set_raw(root, path, name, PF_REG_SZ,
                std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size()));
    }

    static std::u16string program() { return ustr(app_file_path_w()); }
    // What `xdg-mime query default` says of the type of *.ext.
    static std::string default_for(const char* ext) { return DesktopWorld::default_of(pf_assoc_mime_type(ext)); }
};

// Associate: the editor's class, backup value, description, options and
// help reach the framework; the type is ours on the desktop too.
TEST_F(FolvaneAssociations, AssociateStoresTheEditorsClassAndBackup)
{
    set(PF_HKEY_CLASSES_ROOT, u".foo", nullptr, u"foofile");
    g_typed = {".foo"};
    EXPECT_TRUE(folvane_associate(&w));
    ASSERT_EQ(g_pages.size(), 1u); // success closed without "Another" ends the dialog
    const AssociationDialogPage& page = g_pages[0];
    EXPECT_EQ(narrow(page.help_file), "help37126.qdfc");
    EXPECT_EQ(narrow(page.help_topic), "associations");
    EXPECT_TRUE(page.show_new_menu); // options 0
    EXPECT_EQ(page.extensions.count, 0);

    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".foo"), u"Quorvanta Folvane");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".foo", u"Folvane Backup"), u"foofile");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane"), u"Text Document");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane\\shell\\open\\command"),
              u"\"" + program() + u"\" \"%1\"");
    EXPECT_EQ(default_for("foo"), "quorvanta-folvane.desktop");
    EXPECT_EQ(DesktopWorld::validate(world.data + "/applications/quorvanta-folvane.desktop"), "");

    // The extension typed is offered the next time.
    g_pages.clear();
    EXPECT_TRUE(folvane_associate(&w));
    ASSERT_EQ(g_pages.size(), 1u);
    ASSERT_EQ(g_pages[0].extensions.count, 1);
    EXPECT_EQ(narrow(*g_pages[0].extensions.get(0)), ".foo");

    // From a removable drive the dialog refuses at once.
    product_info.portable = 1;
    g_pages.clear();
    (void)shown();
    EXPECT_FALSE(folvane_associate(&w));
    EXPECT_TRUE(g_pages.empty());
    EXPECT_EQ(shown(), std::vector<std::string>{
                           "Associate|Association is not possible when the application is running on a portable drive."});
}

// Disassociate: the check list of what is ours, the previous class (or
// "txtfile") and the desktop's previous opener back.
TEST_F(FolvaneAssociations, DisassociateGivesBackWhatWasThere)
{
    world.add_application("fake-editor.desktop", "Fake Editor", "/bin/true", "text/plain;", true);
    ASSERT_EQ(DesktopWorld::default_of("text/plain"), "fake-editor.desktop");
    set(PF_HKEY_CLASSES_ROOT, u".foo", nullptr, u"foofile");
    set(PF_HKEY_CLASSES_ROOT, u".bar", nullptr, u"Other.Class"); // not ours: never listed
    g_typed = {"txt", "foo"};
    ASSERT_TRUE(folvane_associate(&w));
    ASSERT_TRUE(folvane_associate(&w));
    ASSERT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt"), u"Quorvanta Folvane");
    ASSERT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt", u"Folvane Backup"), u"<none>"); // nothing to keep
    ASSERT_EQ(DesktopWorld::default_of("text/plain"), "quorvanta-folvane.desktop");
    (void)shown();

    // Cancelled: nothing changes.
    g_list_cancels = true;
    EXPECT_FALSE(folvane_disassociate(&w));
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt"), u"Quorvanta Folvane");

    // Only the checked one.
    g_list_cancels = false;
    g_lists.clear();
    g_check = {1}; // ".txt"
    EXPECT_TRUE(folvane_disassociate(&w));
    ASSERT_EQ(g_lists.size(), 1u);
    EXPECT_EQ(g_lists[0].title, "Disassociate");
    EXPECT_EQ(g_lists[0].prompt, "Place a checkmark next to each file type that should be disassociated from Folvane.");
    EXPECT_EQ(g_lists[0].texts, (std::vector<std::string>{".foo", ".txt"}));
    EXPECT_EQ(shown(), std::vector<std::string>{"Disassociate|Disassociation successful!"});
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt"), u"txtfile");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".txt", u"Folvane Backup"), u"<none>");
    EXPECT_EQ(DesktopWorld::default_of("text/plain"), "fake-editor.desktop");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".foo"), u"Quorvanta Folvane");
    EXPECT_EQ(default_for("foo"), "quorvanta-folvane.desktop");

    g_check = {-1};
    EXPECT_TRUE(folvane_disassociate(&w));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".foo"), u"foofile");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".foo", u"Folvane Backup"), u"<none>");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".bar"), u"Other.Class");
    EXPECT_EQ(default_for("foo"), "");
    EXPECT_EQ(access((world.data + "/applications/quorvanta-folvane.desktop").c_str(), F_OK), -1);
    (void)shown();

    // Nothing of ours is left.
    g_lists.clear();
    EXPECT_FALSE(folvane_disassociate(&w));
    EXPECT_TRUE(g_lists.empty());
    EXPECT_EQ(shown(), std::vector<std::string>{"Disassociate|No file types are associated with Folvane."});
}

// A store with nothing in HKEY_CLASSES_ROOT (a new user) has nothing
// associated, rather than a failed enumeration.
TEST_F(FolvaneAssociations, NothingAssociatedInAnEmptyStore)
{
    EXPECT_FALSE(folvane_disassociate(&w));
    EXPECT_EQ(shown(), std::vector<std::string>{"Disassociate|No file types are associated with Folvane."});
    RegistryKey key;
    Vector<String> found;
    EXPECT_TRUE(folvane_associations_find(key, found, &w));
    EXPECT_EQ(found.count, 0);
    EXPECT_EQ(key.key, HKEY(0)); // every key closed again
}

// The real check list: its texts, its buttons, and what stays checked.
TEST_F(FolvaneAssociations, CheckListWindowAnswersTheCheckedEntries)
{
    folvane_check_list_hook_set(nullptr);
    g_typed = {"foo"};
    ASSERT_TRUE(folvane_associate(&w));
    (void)shown();
    bool seen = false;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto* list = dynamic_cast<ListChoiceWindow*>(&win);
        if (!list)
            return;
        seen = true;
        EXPECT_EQ(narrow(list->title), "Disassociate");
        EXPECT_EQ(list->list.count(), 1);
        EXPECT_TRUE(list->ok_button.flag_test(CONTROL_DISABLED)); // nothing checked yet
        list->list.all_select(0x1);
        list->enable_states_update();
        EXPECT_FALSE(list->ok_button.flag_test(CONTROL_DISABLED));
        list->command_post(COMMAND_OK);
    };
    EXPECT_TRUE(folvane_disassociate(&w));
    EXPECT_TRUE(seen);
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".foo"), u"txtfile");
    EXPECT_EQ(shown(), std::vector<std::string>{"Disassociate|Disassociation successful!"});
}

// "Open with Folvane": the quoted command and the desktop entry, on and off;
// off with nothing there is success.
TEST_F(FolvaneAssociations, OpenWithFolvaneOnAndOff)
{
    const std::string entry = world.data + "/applications/open-with-folvane.desktop";
    EXPECT_TRUE(folvane_open_with_set(false, &w)); // nothing at all yet
    EXPECT_TRUE(folvane_open_with_set(true, &w));
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"*\\shell\\Open with Folvane\\command"),
              u"\"" + program() + u"\" \"%1\"");
    EXPECT_EQ(DesktopWorld::validate(entry), "");
    const std::string text = DesktopWorld::read(entry);
    EXPECT_NE(text.find("Exec=" + utf8(program()) + " %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=application/octet-stream;text/plain;\n"), std::string::npos) << text;
    EXPECT_TRUE(folvane_open_with_set(true, &w)); // again: the same
    EXPECT_TRUE(folvane_open_with_set(false, &w));
    EXPECT_FALSE(key_exists(PF_HKEY_CLASSES_ROOT, u"*\\shell\\Open with Folvane"));
    EXPECT_TRUE(key_exists(PF_HKEY_CLASSES_ROOT, u"*\\shell"));
    EXPECT_EQ(access(entry.c_str(), F_OK), -1);
    EXPECT_TRUE(folvane_open_with_set(false, &w)); // already gone
    EXPECT_TRUE(shown().empty());

    // The desktop refusing the entry: the key does not stay on its own.
    fs::remove_all(world.data + "/applications");
    std::ofstream(world.data + "/applications") << "not a folder";
    ASSERT_TRUE(fs::is_regular_file(world.data + "/applications"));
    EXPECT_FALSE(folvane_open_with_set(true, &w));
    EXPECT_EQ(shown(), std::vector<std::string>{"Open with Folvane|Failed to modify the registry."});
    EXPECT_FALSE(key_exists(PF_HKEY_CLASSES_ROOT, u"*\\shell\\Open with Folvane"));
}

// The child half of the next case: registers from wherever this program
// was copied, or reports how it was started.
TEST(FolvaneAssociationsChild, Run)
{
    const char* mode = std::getenv(k_child_variable);
    if (!mode)
        GTEST_SKIP() << "run by OpenWithFromAFolderWithABlank";
    if (std::string(mode) == "register") {
        // As the command table's hook calls it, without an owner.
        bool (*open_with_set)(bool) = folvane_open_with_set;
        EXPECT_TRUE(open_with_set(true));
        return;
    }
    const std::vector<std::string> argv = testing::internal::GetArgvs();
    for (size_t i = 0; i < argv.size(); ++i)
        std::printf("argument %zu: %s\n", i, argv[i].c_str());
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    std::printf("program: %s\n", self);
}

// Windows' rule for a command line: blank-separated, double quotes keep
// blanks and are removed.
std::vector<std::string> command_words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

TEST_F(FolvaneAssociations, OpenWithFromAFolderWithABlank)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // A folder "Folvane Tools" beside a program "Folvane": unquoted, the
    // command would start that one.
    const fs::path base = fs::path(world.data) / "programs";
    const fs::path folder = base / "Folvane Tools";
    fs::create_directories(folder);
    const fs::path copy = folder / "folvane tests";
    fs::copy_file(self, copy);
    fs::permissions(copy, fs::perms::owner_all);
    {
        std::ofstream decoy(base / "Folvane");
        decoy << "#!/bin/sh\necho decoy started\n";
    }
    fs::permissions(base / "Folvane", fs::perms::owner_all);

    const std::string filter = "--gtest_filter=FolvaneAssociationsChild.Run";
    const char* register_env[] = {"FOLVANE_ASSOC_CHILD=register", nullptr};
    {
        const char* argv[] = {copy.c_str(), filter.c_str(), nullptr};
        std::string out(65536, '\0');
        size_t length = 0;
        int status = -1;
        ASSERT_TRUE(pf_process_output(argv, register_env, out.data(), out.size(), &length, &status));
        out.resize(length);
        ASSERT_EQ(status, 0) << out;
    }
    const std::u16string stored = value(PF_HKEY_CLASSES_ROOT, u"*\\shell\\Open with Folvane\\command");
    ASSERT_EQ(utf8(stored), "\"" + copy.string() + "\" \"%1\"");

    // The stored command run as the shell would, for a file with a blank.
    const std::string file = (fs::path(world.data) / "a note.txt").string();
    std::vector<std::string> words = command_words(utf8(stored));
    ASSERT_EQ(words.size(), 2u);
    for (std::string& word : words)
        if (word == "%1")
            word = file;
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(filter.c_str());
    argv.push_back(nullptr);
    const char* opened_env[] = {"FOLVANE_ASSOC_CHILD=opened", nullptr};
    std::string out(65536, '\0');
    size_t length = 0;
    int status = -1;
    ASSERT_TRUE(pf_process_output(argv.data(), opened_env, out.data(), out.size(), &length, &status));
    out.resize(length);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("program: " + copy.string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("argument 1: " + file + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("decoy"), std::string::npos) << out;

    // The desktop entry names the same program, quoted for its Exec rules.
    const std::string entry = DesktopWorld::read(world.data + "/applications/open-with-folvane.desktop");
    EXPECT_NE(entry.find("Exec=\"" + copy.string() + "\" %f\n"), std::string::npos) << entry;
    EXPECT_EQ(DesktopWorld::validate(world.data + "/applications/open-with-folvane.desktop"), "");
}

// View Source: asked once, the previous editor kept; the second time it is
// already registered and the first backup stays.
TEST_F(FolvaneAssociations, ViewSourceTwiceKeepsTheFirstBackup)
{
    const char16_t* key = u"Software\\Microsoft\\Internet Explorer\\View Source Editor\\Editor Name";
    set(PF_HKEY_LOCAL_MACHINE, key, nullptr, u"C:\\Windows\\notepad.exe");

    g_answers = {1}; // No
    EXPECT_FALSE(folvane_view_source_register(&w));
    EXPECT_EQ(shown(), std::vector<std::string>{"Register As View Source Editor|Would you like to register Folvane "
                                                "as Internet Explorer's default 'View Source' editor?"});
    EXPECT_EQ(value(PF_HKEY_LOCAL_MACHINE, key), u"C:\\Windows\\notepad.exe");
    EXPECT_EQ(value(PF_HKEY_LOCAL_MACHINE, key, u"Folvane Backup"), u"<none>");

    EXPECT_TRUE(folvane_view_source_register(&w));
    const std::vector<std::string> first = shown();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], "Register As View Source Editor|Success!");
    EXPECT_EQ(value(PF_HKEY_LOCAL_MACHINE, key), program());
    EXPECT_EQ(value(PF_HKEY_LOCAL_MACHINE, key, u"Folvane Backup"), u"C:\\Windows\\notepad.exe");

    EXPECT_TRUE(folvane_view_source_register(&w));
    EXPECT_EQ(shown(), std::vector<std::string>{
                           "Register As View Source Editor|Folvane is already registered as the View Source editor."});
    EXPECT_EQ(value(PF_HKEY_LOCAL_MACHINE, key, u"Folvane Backup"), u"C:\\Windows\\notepad.exe");
}

// A registered editor of another type (bytes, say) is kept exactly as it
// was: its type and its bytes.
TEST_F(FolvaneAssociations, ViewSourceKeepsAnyPreviousValueExactly)
{
    const char16_t* key = u"Software\\Microsoft\\Internet Explorer\\View Source Editor\\Editor Name";
    const std::string bytes("\x00\xff\x01q\x00\x00z", 7);
    set_raw(PF_HKEY_LOCAL_MACHINE, key, nullptr, PF_REG_BINARY, bytes);
    EXPECT_TRUE(folvane_view_source_register(&w));
    EXPECT_EQ(value(PF_HKEY_LOCAL_MACHINE, key), program());
    HKEY k = 0;
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_LOCAL_MACHINE, key, PF_KEY_READ, &k), 0u);
    uint32_t type = 0, size = 64;
    std::string kept(64, '\0');
    ASSERT_EQ(pf_reg_query_value_w(k, u"Folvane Backup", &type, kept.data(), &size), 0u);
    (void)pf_reg_close_key(k);
    kept.resize(size);
    EXPECT_EQ(type, PF_REG_BINARY);
    EXPECT_EQ(kept, bytes);
}

TEST_F(FolvaneAssociations, ViewSourceRefusedFromARemovableDrive)
{
    product_info.portable = 1;
    EXPECT_FALSE(folvane_view_source_register(&w));
    EXPECT_EQ(shown(), std::vector<std::string>{"Register As View Source Editor|This is not possible when the "
                                                "application is running on a portable drive."});
    EXPECT_FALSE(key_exists(PF_HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer"));
}

// The store refusing access: each command explains it, with nothing
// started again with other rights.
TEST_F(FolvaneAssociations, RefusalsAreExplainedNeverElevated)
{
    set(PF_HKEY_CLASSES_ROOT, u".foo", nullptr, u"Quorvanta Folvane");
    const std::string folder = world.config + "/korvex/registry";
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string offer =
        "Windows security is not allowing Folvane to access the registry.  Run Folvane with admin rights.";
    EXPECT_FALSE(folvane_open_with_set(true, &w));
    EXPECT_FALSE(folvane_view_source_register(&w));
    EXPECT_FALSE(folvane_disassociate(&w));
    const std::vector<std::string> boxes = shown();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "Open with Folvane|" + offer);
    EXPECT_EQ(boxes[1], "Register As View Source Editor|" + offer);
    EXPECT_EQ(boxes[2], "Disassociate|" + offer);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(access((world.data + "/applications/open-with-folvane.desktop").c_str(), F_OK), -1);
}

// Class and backup values of any type and bytes: only a class that is
// exactly ours is found, and the undo writes a text class or "txtfile".
TEST_F(FolvaneAssociations, ValuesOfAnyBytesChangeNothingUnexpected)
{
    const std::u16string ours = u"Quorvanta Folvane";
    const std::string ours_bytes(reinterpret_cast<const char*>(ours.data()), 2 * ours.size());
    const std::string nul(2, '\0');
    set_raw(PF_HKEY_CLASSES_ROOT, u".a", nullptr, PF_REG_BINARY, std::string("\xff\xfe\x00\x01garbage", 11));
    set_raw(PF_HKEY_CLASSES_ROOT, u".b", nullptr, PF_REG_SZ, ours_bytes + nul); // with its terminator: ours
    set_raw(PF_HKEY_CLASSES_ROOT, u".c", nullptr, PF_REG_SZ, ours_bytes + nul + std::string("x\0y\0", 4));
    set_raw(PF_HKEY_CLASSES_ROOT, u".d", nullptr, PF_REG_SZ, ours_bytes.substr(0, ours_bytes.size() - 1)); // odd
    set_raw(PF_HKEY_CLASSES_ROOT, u".e", nullptr, PF_REG_BINARY, ours_bytes);
    set(PF_HKEY_CLASSES_ROOT, u".f", nullptr, ours);
    set_raw(PF_HKEY_CLASSES_ROOT, u".f", u"Folvane Backup", PF_REG_BINARY, std::string("\x01\x02\x03", 3));
    set(PF_HKEY_CLASSES_ROOT, u".g", nullptr, ours);
    set_raw(PF_HKEY_CLASSES_ROOT, u".g", u"Folvane Backup", PF_REG_DWORD, std::string("\x07\0\0\0", 4));
    set(PF_HKEY_CLASSES_ROOT, u".h", nullptr, ours);
    set_raw(PF_HKEY_CLASSES_ROOT, u".h", u"Folvane Backup", PF_REG_SZ, std::string("p\0r\0\0\0q\0", 8));
    set(PF_HKEY_CLASSES_ROOT, u".\u65e5\u672c", nullptr, ours); // no ANSI name: never listed
    set(PF_HKEY_CLASSES_ROOT, u".", nullptr, ours);
    // A name of the longest length a key may have, before ours in order.
    const std::u16string long_name = u".a" + std::u16string(253, u'x');
    set(PF_HKEY_CLASSES_ROOT, long_name.c_str(), nullptr, u"Other.Class");
    set(PF_HKEY_CLASSES_ROOT, u"Quorvanta Folvane", nullptr, u"Text Document");

    RegistryKey key;
    Vector<String> found;
    ASSERT_TRUE(folvane_associations_find(key, found, &w));
    std::vector<std::string> names;
    for (int i = 0; i < found.count; ++i)
        names.push_back(narrow(*found.get(i)));
    EXPECT_EQ(names, (std::vector<std::string>{".b", ".f", ".g", ".h"}));

    g_check = {-1};
    (void)folvane_disassociate(&w);
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".b"), u"txtfile");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".f"), u"txtfile");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".g"), u"txtfile");
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".h"), u"pr");
    for (const char16_t* k : {u".a", u".c", u".d", u".e"})
        EXPECT_NE(value(PF_HKEY_CLASSES_ROOT, k), u"txtfile") << utf8(k);
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u".\u65e5\u672c"), ours);
    EXPECT_EQ(value(PF_HKEY_CLASSES_ROOT, u"."), ours);
}

} // namespace
} // namespace kx
