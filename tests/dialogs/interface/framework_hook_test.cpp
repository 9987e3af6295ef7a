// The framework command hook headless: every command of its table reaching
// the window or action behind it (the tool windows answered as they show),
// the commands it does not know, a failed skin import, the setting toggles
// and the interface zoom; the skin browser over a shared folder of the
// shipped skins, with Cancel putting back what was there when it opened;
// the first-run choice for a new user only.

#include "dialogs/interface/kx_framework_hook.h"
#include "dialogs/interface/kx_interface_editor.h"
#include "dialogs/interface/kx_skin_browser.h"
#include "dialogs/interface/kx_system_tools.h"
#include "dialogs/kx_calculator_window.h"
#include "dialogs/kx_calendar_window.h"
#include "dialogs/kx_charmap_window.h"
#include "dialogs/kx_clipboard_inspector.h"
#include "dialogs/kx_color_picker.h"
#include "dialogs/kx_diagnostics_report.h"
#include "dialogs/kx_regex_tester.h"
#include "dialogs/kx_system_service_windows.h"
#include "dialogs/kx_unicode_charmap_window.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_text_control.h"
#include "core/runtime/kx_product.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/report/kx_update_check.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using namespace prompt_world;

// Base names without the extension: shipped_skin_path and skins_install append ".skin", while the
// list and menu checks compare with the bare names. A name added here also lands in the shared
// folder, so the literal lists and the ids counted from 13000 in the tests below would have to
// change with it.
const char* const k_shipped_skins[] = {"Air", "Experience", "Old School", "Revurodeved"};

// Goes up from the tests source directory, so "Air" gives a path ending in
// "/../data/korvex/Air.skin". The space in "Old School" is kept as it is, which is why shell
// commands below put such paths in quotes.
std::string shipped_skin_path(const char* name)
{
    std::string path(OSTREL_TESTS_SOURCE_DIR);
    path += "/../data/korvex/";
    path += name;
    path += ".skin";
    return path;
}

// What kind of window showed.
std::string kind_of(WindowBase& w)
{
    // The casts are tried from top to bottom and the first match wins. A class derived from
    // another one in this chain would have to be tested before its base, or it would be reported
    // under the base's name.
    if (dynamic_cast<CalculatorWindow*>(&w))
        return "calculator";
    if (dynamic_cast<CalendarWindow*>(&w))
        return "calendar";
    if (dynamic_cast<CharMapWindow*>(&w))
        return "charmap";
    if (dynamic_cast<UnicodeCharMapWindow*>(&w))
        return "unicode charmap";
    if (dynamic_cast<ColorPickerWindow*>(&w))
        return "colour picker";
    if (dynamic_cast<ClipboardInspectorWindow*>(&w))
        return "clipboard inspector";
    if (dynamic_cast<RegexTesterWindow*>(&w))
        return "regex tester";
    if (dynamic_cast<SystemToolsWindow*>(&w))
        return "system tools";
    if (dynamic_cast<SkinBrowserWindow*>(&w))
        return "skin browser";
    if (dynamic_cast<InterfaceEditorWindow*>(&w))
        return "interface editor";
    if (dynamic_cast<FeedbackDialog*>(&w))
        return "contact us";
    // A window that matches no cast still leaves an entry, so an unexpected window makes a
    // comparison fail instead of going unnoticed.
    return "other";
}

std::vector<std::string> g_update_calls;
void update_wait_cursor(bool on) { g_update_calls.push_back(on ? "wait on" : "wait off"); }
// Makes no window and so has no handle to hand out; the trace entry alone tells that a busy window
// was asked for.
void* update_busy_open(WindowBase*, const char*, const char*)
{
    g_update_calls.push_back("busy");
    return nullptr;
}
// Leaves no trace entry, so the expected call lists below say nothing about the busy window being
// closed.
void update_busy_close(void*) {}
void update_box(WindowBase*, const char*, const char*, int) { g_update_calls.push_back("box"); }
// Answers as if Close had been pressed, so a check that found a newer version would not wait for a
// user.
int update_new_version_box(WindowBase*, const char*, const char*) { return UPDATE_BUTTON_CLOSE; }
void update_text_window(WindowBase*, const char*, const String&) {}
// The entries are matched by position, so they must stay in the order of the fields of
// UpdateCheckCalls.
const UpdateCheckCalls k_update_calls = {update_wait_cursor, update_busy_open, update_busy_close,
                                         update_box,         update_new_version_box, update_text_window};

// Gives each case a shared folder of its own, with no skins in it until skins_install is called,
// and starts it from the built-in look with no skin name. The window w, which the commands run on,
// comes from the base fixture.
class FrameworkHookTest : public PromptTest {
public:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the hook and the dialog windows exist
        // only inside the world it sets up.
        PromptTest::SetUp();
        dialog_windows_install();
        framework_command_hook_install();
        // Must be read before the temporary folder is set below, or TearDown would put back a path
        // that no longer exists.
        saved_shared = framework_common_folder();
        shared = test_world::temp_folder("korvex-shared");
        framework_common_folder_set(String::from_cstr(shared.c_str()));
        // A failure here skips the test body, but TearDown still runs and undoes the steps above.
        ASSERT_TRUE(framework_user_folder_make());
        // The skin name and the elements live outside the fixture, so a skin loaded by an earlier
        // case would otherwise be in effect here.
        skin_name_set(String());
        skin_elements_to_defaults();
    }
    void TearDown() override
    {
        // The hook goes before the dialog windows, the reverse of SetUp.
        framework_command_hook_uninstall();
        dialog_windows_uninstall();
        framework_common_folder_set(saved_shared);
        skin_name_set(String());
        skin_elements_to_defaults();
        // With an error code remove_all reports a problem instead of throwing, so a folder that
        // cannot be removed does not fail the test. The earlier folder is back in place by then,
        // so the framework does not point at a deleted one.
        std::error_code ignored;
        fs::remove_all(shared, ignored);
        PromptTest::TearDown();
    }
    // Kept out of SetUp because NoSkinsNoBrowser needs an empty folder. copy_file throws when the
    // source is absent or the target exists, so a second call in the same test would fail it.
    void skins_install()
    {
        for (const char* name : k_shipped_skins)
            fs::copy_file(shipped_skin_path(name), shared + "/" + name + ".skin");
    }
    // Runs the command with f on the window it shows; the kinds shown.
    std::vector<std::string> run(int command, uint32_t argument, bool* handled,
                                 std::function<void(WindowBase&)> f = nullptr)
    {
        // Collects a kind per window, so a caller that compares it with a one-element list also
        // checks that no second window showed.
        std::vector<std::string> shown;
        // The kind is noted before f runs, because f may close the window.
        g_on_shown = [&](WindowBase& win) {
            shown.push_back(kind_of(win));
            if (f)
                f(win);
        };
        *handled = framework_command_hook(&w, command, argument);
        // The callback refers to locals of this call, so it has to be gone before they are.
        g_on_shown = nullptr;
        return shown;
    }

    // The framework's common folder as it was before the case; TearDown puts it back.
    String saved_shared;
    // The temporary skins folder in the narrow form that the file system calls and crudini take.
    std::string shared;
};

TEST_F(FrameworkHookTest, EachToolCommandOpensItsWindow)
{
    // Needed for the skin browser row: with an empty folder that command shows no window, and the
    // row would give an empty list.
    skins_install();
    struct Row {
        int command;
        const char* kind;
    };
    // The ids are written as numbers, so a command whose number changed makes its row fail instead
    // of silently following the change.
    const Row rows[] = {
        {11155, "calculator"},       {11156, "calendar"},         {11162, "charmap"},
        {11163, "unicode charmap"},  {11302, "colour picker"},    {11537, "clipboard inspector"},
        {11551, "regex tester"},     {11460, "system tools"},     {11390, "skin browser"},
        {11126, "interface editor"}, {11342, "contact us"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        bool handled = false;
        EXPECT_EQ(run(r.command, 0, &handled), std::vector<std::string>{r.kind});
        EXPECT_TRUE(handled);
        // Makes sure no editor outlives its row, since one already open would keep a new one from
        // being made.
        interface_editor_close();
    }
}

TEST_F(FrameworkHookTest, InstallingGivesTheDiagnosticsReportItsGreeting)
{
    // diagnostics_greeting_set returns the greeting it replaces, and each check here reads the
    // greeting by setting one. This first call clears what SetUp's install left, so the install
    // below is seen to set it anew.
    const DiagnosticsGreeting before = diagnostics_greeting_set(nullptr);
    framework_command_hook_install();
    // Reading this way also puts the same function back, so the uninstall that follows has
    // something to clear.
    EXPECT_EQ(diagnostics_greeting_set(first_run_skin_choice), &first_run_skin_choice);
    framework_command_hook_uninstall();
    // Restores the greeting from the start of the test. TearDown uninstalls the hook once more
    // afterwards, so uninstalling has to bear being called twice.
    EXPECT_EQ(diagnostics_greeting_set(before), nullptr);
}

TEST_F(FrameworkHookTest, UnknownCommandsAndNoWindowAreNotHandled)
{
    // With skins in the folder, an empty result for the skin commands cannot come from there being
    // nothing to show.
    skins_install();
    bool handled = true;
    for (int command : {12999, 14125, 11000, 11123, 10999}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(run(command, 0, &handled).empty());
        EXPECT_FALSE(handled);
    }
    // No window: nothing opens, nothing changes, nothing is handled.
    const double size = setting_control_font_size();
    // Both values are taken before the loop, so a command that acted in spite of the null window
    // would show as a difference afterwards.
    const bool sound = setting_get_bool(SETTING_ID_SOUND_ENABLED);
    std::vector<std::string> shown;
    // run() cannot be used here, because it passes the test window to the hook and this loop needs
    // none.
    g_on_shown = [&](WindowBase& win) { shown.push_back(kind_of(win)); };
    for (int command : {11155, 11390, 11460, 11121, 11098, 13000, 14000 + SETTING_ID_SOUND_ENABLED, 11126}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(framework_command_hook(nullptr, command, 0));
    }
    g_on_shown = nullptr;
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(setting_control_font_size(), size);
    EXPECT_EQ(setting_get_bool(SETTING_ID_SOUND_ENABLED), sound);
    // SetUp cleared the name, so a skin command that took effect would have left one here.
    EXPECT_EQ(skin_name_get().length, 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FrameworkHookTest, TheWindowPassesWhatItDoesNotKnowToTheHook)
{
    // Through the window's own command path.
    std::vector<std::string> shown;
    // The call goes through the window's command_run instead of the hook function, so it shows
    // that the install in SetUp connected the two. The single entry expected below also shows that
    // the command did not run twice.
    g_on_shown = [&](WindowBase& win) { shown.push_back(kind_of(win)); };
    (void)w.command_run(11155, 0);
    g_on_shown = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>{"calculator"});
}

TEST_F(FrameworkHookTest, UpdateCheckTakesTheArgumentAsItsOptions)
{
    const UpdateCheckCalls* previous = update_check_calls_set(&k_update_calls);
    const char* saved_key = product_info.current_version_key;
    product_info.current_version_key = "Versions";
    // Nothing listens there: the fetch fails at once.
    update_product_file_url_set(String::from_cstr("https://127.0.0.1:1/product.ini"));
    struct Row {
        uint32_t argument;
        std::vector<std::string> calls;
    };
    // With argument 0 the trace has four steps, and "wait off" before "box" means the wait cursor
    // is gone when the message shows. With both options set, the busy window and the box drop out
    // and only the cursor pair remains.
    const Row rows[] = {
        // The failure is told only when the options allow it.
        {0, {"wait on", "busy", "wait off", "box"}},
        {UPDATE_NO_BUSY_WINDOW | UPDATE_NO_FAILURE_MESSAGES, {"wait on", "wait off"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.argument);
        // Without this the second row would also see the calls of the first.
        g_update_calls.clear();
        EXPECT_TRUE(framework_command_hook(&w, COMMAND_UPDATE_CHECK_HOOK, r.argument));
        EXPECT_EQ(g_update_calls, r.calls);
    }
    update_product_file_url_set(String());
    product_info.current_version_key = saved_key;
    update_check_calls_set(previous);
}

TEST_F(FrameworkHookTest, SkinCommandsApplyTheMenusSkinOrSayItFailed)
{
    skins_install();
    MenuBar bar;
    Menu* m = interface_menu_add(&bar);
    ASSERT_NE(m, nullptr);
    w.menu_bar = &bar;
    // The Skins submenu lists the four sorted: Air, Experience, Old School,
    // Revurodeved.
    ASSERT_NE(bar.option_find(13002), nullptr);
    // Ids count from 13000 in list order: 13000 is Air, 13001 Experience, 13002 Old School.
    EXPECT_EQ(narrow(bar.option_find(13002)->text), "Old School");
    EXPECT_TRUE(framework_command_hook(&w, 13002, 0));
    // The configured name carries the extension, though the menu shows the name without it.
    EXPECT_EQ(narrow(skin_name_get()), "Old School.skin");
    EXPECT_TRUE(boxes().empty());

    // The file went away after the menu was made: one box, false.
    fs::remove(shared + "/Air.skin");
    // The menu was not made again, so 13000 still means Air although its file is gone. The failed
    // load must leave the current skin as it was.
    EXPECT_FALSE(framework_command_hook(&w, 13000, 0));
    EXPECT_EQ(narrow(skin_name_get()), "Old School.skin");
    // Reading boxes() also empties the record, which is why the next check sees only its own
    // message.
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|Failed to import skin \"Air\"."});
    // An id the menu does not carry names no skin.
    EXPECT_FALSE(framework_command_hook(&w, 13999, 0));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|Failed to import skin \"\"."});

    // Next and previous skin step through the folder's list, wrapping.
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_NEXT_SKIN, 0));
    EXPECT_EQ(narrow(skin_name_get()), "Revurodeved.skin");
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_NEXT_SKIN, 0));
    // Air is no longer in the folder, so the list is Experience, Old School, Revurodeved. Going on
    // from the last wraps to Experience, and the step back from there wraps to Revurodeved.
    EXPECT_EQ(narrow(skin_name_get()), "Experience.skin");
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_PREVIOUS_SKIN, 0));
    EXPECT_EQ(narrow(skin_name_get()), "Revurodeved.skin");
    // The menu bar is a local of this test, so the window must let go of it before the test
    // returns.
    w.menu_bar = nullptr;
}

TEST_F(FrameworkHookTest, TogglesFlipAndTheZoomMovesByHalfAPoint)
{
    const int id = SETTING_ID_SOUND_ENABLED;
    // The checks are relative to this value, so the test does not depend on the setting's default.
    const bool before = setting_get_bool(id);
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_PREFERENCE_FIRST + id, 0));
    EXPECT_EQ(setting_get_bool(id), !before);
    // Stored in settings.ini, so it stays after a restart.
    EXPECT_EQ(test_world::str(ini_read_string(SETTINGS_SECTION, setting_get(id)->key, "", settings_ini_path().data)),
              before ? "0" : "1");
    // Toggling again tests the other direction and leaves the setting as it was found.
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_PREFERENCE_FIRST + id, 0));
    EXPECT_EQ(setting_get_bool(id), before);

    // A known start makes the steps exact: 9.0 plus twice 0.5 is 10.0, and one step back gives
    // 9.5.
    setting_control_font_size_set(9.0);
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_ENLARGE_INTERFACE, 0));
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_ENLARGE_INTERFACE, 0));
    EXPECT_DOUBLE_EQ(setting_control_font_size(), 10.0);
    EXPECT_TRUE(framework_command_hook(&w, COMMAND_SHRINK_INTERFACE, 0));
    EXPECT_DOUBLE_EQ(setting_control_font_size(), 9.5);
    setting_control_font_size_set(9.0);
}

// ===== The shipped skins =====

// Each shipped skin, as crudini reads it, holds every element the built-in
// skin holds, with the values our reader sees, and loads as a whole look.
TEST_F(FrameworkHookTest, ShippedSkinsReadBackByCrudiniAndLoad)
{
    std::string builtin(OSTREL_TESTS_SOURCE_DIR);
    builtin += "/../data/skins/builtin.skin";
    const std::vector<std::string> builtin_keys =
        test_support::text_lines(test_support::command_output("crudini --get '" + builtin + "' Colors"));
    // Without crudini there would be no keys, and the comparisons below would mean little; the
    // test stops here instead.
    ASSERT_GT(builtin_keys.size(), 80u) << "crudini is needed";
    skins_install();
    for (const char* name : k_shipped_skins) {
        SCOPED_TRACE(name);
        const std::string path = shared + "/" + name + ".skin";
        const std::vector<std::string> lines =
            test_support::text_lines(test_support::command_output("crudini --get --format=lines '" + path + "' Colors"));
        INI_File ini;
        ASSERT_TRUE(ini.load(path.c_str(), 0));
        std::vector<std::string> keys;
        for (const std::string& line : lines) {
            // A line looks like "[ Colors ] WindowText = 0,0,0". Here "] " is found at 9, so the
            // key starts at 11 and runs up to " = ". The first " = " ends the key, so a value that
            // contains one itself stays whole.
            const size_t open = line.find("] ");
            const size_t eq = line.find(" = ");
            ASSERT_TRUE(open != std::string::npos && eq != std::string::npos) << line;
            const std::string key = line.substr(open + 2, eq - open - 2);
            keys.push_back(key);
            String ours;
            ASSERT_TRUE(ini.get("Colors", key.c_str(), &ours)) << key;
            EXPECT_EQ(narrow(ours), line.substr(eq + 3)) << key;
        }
        // Compares whole lists, so a key that is absent, added or in another place fails.
        EXPECT_EQ(keys, builtin_keys);
        EXPECT_EQ(test_support::command_output("crudini --get '" + path + "' Meta Version"), "1\n");

        ASSERT_TRUE(skin_load(String::from_cstr(name)));
        EXPECT_LT(skin_elements_black_count(), 66);
        String background, stored;
        // Writes the loaded element back as text and compares it with the file, which shows that
        // reading and writing agree for it.
        skin_element_get(SKIN_WINDOW_BACKGROUND)->text_write(background);
        ASSERT_TRUE(ini.get("Colors", "WindowBackground", &stored));
        EXPECT_EQ(narrow(background), narrow(stored));
    }
}

// ===== The skin browser =====

std::vector<std::string> listed(SkinBrowserWindow& s) { return s.list->entry_texts_get(); }

// Looks at the arranged entries, not at the controls the form owns: a control can exist and still
// take no room, as the browser's introduction does outside the first run.
bool in_layout(const DialogForm& form, const Control* c)
{
    for (int i = 0; i < form.layout.count; ++i)
        if (form.layout.get(i)->control == c)
            return true;
    return false;
}

TEST_F(FrameworkHookTest, BrowserCancelPutsBackSkinFontsAndSize)
{
    skins_install();
    ASSERT_TRUE(skin_load(String::from_cstr("Experience")));
    // A face that exists nowhere cannot be mistaken for a default when the fonts are checked after
    // Cancel.
    setting_ui_font_faces_set(String::from_cstr("No Such Face 7"));
    setting_control_font_size_set(9.0);

    // Filled while the browser is open and checked after run() returns, when the window can no
    // longer be asked.
    std::vector<std::string> names, tried;
    std::string face_shown, face_chosen;
    // Starts as true so that the check below fails if the callback never got as far as setting it.
    bool intro_in_layout = true;
    double zoomed = 0;
    bool handled = false;
    EXPECT_EQ(run(COMMAND_SKIN_BROWSER, 0, &handled,
                  [&](WindowBase& win) {
                      auto& s = dynamic_cast<SkinBrowserWindow&>(win);
                      names = listed(s);
                      intro_in_layout = in_layout(s.form, s.prompt);
                      EXPECT_EQ(narrow(s.title), "Skin Browser");
                      EXPECT_EQ(s.list->selected_text_get(), "Experience");
                      // A face that is no TrueType family shows as the text.
                      String text;
                      s.font->text_get(text);
                      face_shown = narrow(text);
                      // A click applies the skin at once, so the configured name is read after
                      // each pick, before OK or Cancel.
                      for (const char* pick : {"Air", "Old School", "Revurodeved"}) {
                          ASSERT_TRUE(s.list->select(s.list->find_by_text(pick), LIST_EVENT_CLICK));
                          tried.push_back(narrow(skin_name_get()));
                      }
                      ASSERT_GT(s.font->count(), 0);
                      ASSERT_TRUE(s.font->select_notify(0, 1));
                      face_chosen = narrow(setting_caption_font_face());
                      EXPECT_TRUE(s.control_command(s.enlarge));
                      (void)messages_pump_no_input();
                      zoomed = setting_control_font_size();
                      // Posted, not carried out here, so the window stays alive while this
                      // callback still uses it.
                      s.command_post(FORM_COMMAND_CANCEL);
                  }),
              std::vector<std::string>{"skin browser"});
    EXPECT_TRUE(handled);
    EXPECT_EQ(names, (std::vector<std::string>{"Air", "Experience", "Old School", "Revurodeved"}));
    EXPECT_FALSE(intro_in_layout) << "no introduction, no room";
    EXPECT_EQ(face_shown, "No Such Face 7");
    EXPECT_EQ(tried, (std::vector<std::string>{"Air.skin", "Old School.skin", "Revurodeved.skin"}));
    EXPECT_NE(face_chosen, "No Such Face 7") << "the drop-down's face went to the menu fonts too";
    EXPECT_DOUBLE_EQ(zoomed, 9.5);
    // Cancel: everything as it was when the window opened.
    EXPECT_EQ(narrow(skin_name_get()), "Experience.skin");
    EXPECT_EQ(narrow(setting_control_font_face()), "No Such Face 7");
    EXPECT_EQ(narrow(setting_caption_font_face()), "No Such Face 7");
    EXPECT_EQ(narrow(setting_menu_font_face()), "No Such Face 7");
    EXPECT_EQ(narrow(setting_menubar_font_face()), "No Such Face 7");
    EXPECT_DOUBLE_EQ(setting_control_font_size(), 9.0);
    // Takes the made-up face out again, so later tests do not inherit it.
    settings_fonts_to_defaults();
}

TEST_F(FrameworkHookTest, BrowserOkKeepsTheChoiceAndAnUnreadableSkinLeavesTheCurrentOne)
{
    skins_install();
    // Listed like any other, but nothing can be read from it.
    fs::create_symlink(shared + "/nowhere", shared + "/Gone.skin");
    // A name in other scripts is listed as it reads.
    fs::copy_file(shared + "/Air.skin", shared + "/\u65e5\u672c\u8a9e \u0627\u0644\u0639\u0631\u0628\u064a\u0629.skin");
    std::vector<std::u16string> wide_names;
    ASSERT_TRUE(skin_load(String::from_cstr("Air")));
    std::vector<std::string> names;
    std::string after_gone;
    bool handled = false;
    (void)run(COMMAND_SKIN_BROWSER, 0, &handled, [&](WindowBase& win) {
        auto& s = dynamic_cast<SkinBrowserWindow&>(win);
        names = listed(s);
        wide_names = s.list->entry_texts_get_wide();
        ASSERT_TRUE(s.list->select(s.list->find_by_text("Gone"), LIST_EVENT_CLICK));
        // The click on the broken link must leave Air in effect, so the name is read before the
        // next pick changes it.
        after_gone = narrow(skin_name_get());
        // A selection made by keyboard has to apply the skin just as a click does.
        ASSERT_TRUE(s.list->select(s.list->find_by_text("Old School"), LIST_EVENT_KEYBOARD));
        // Enter in the list is OK's.
        key(s, KEY_ENTER);
    });
    // Four shipped skins, the broken link and the copy with the name in other scripts.
    ASSERT_EQ(names.size(), 6u);
    // The narrow texts show "?" for characters they cannot hold. That entry is taken out before
    // the exact comparison and looked for in the wide texts below.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.find('?') != std::string::npos; }),
                names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Air", "Experience", "Gone", "Old School", "Revurodeved"}));
    std::vector<std::string> utf8_names;
    for (const std::u16string& n : wide_names)
        utf8_names.push_back(list_text_utf8(n));
    EXPECT_NE(std::find(utf8_names.begin(), utf8_names.end(), "\u65e5\u672c\u8a9e \u0627\u0644\u0639\u0631\u0628\u064a\u0629"),
              utf8_names.end())
        << ::testing::PrintToString(utf8_names);
    EXPECT_EQ(after_gone, "Air.skin");
    EXPECT_EQ(narrow(skin_name_get()), "Old School.skin");
}

TEST_F(FrameworkHookTest, NoSkinsNoBrowser)
{
    bool handled = false;
    EXPECT_TRUE(run(COMMAND_SKIN_BROWSER, 0, &handled).empty());
    // The command counts as handled although no window opened, unlike an unknown command, which
    // gives false.
    EXPECT_TRUE(handled);
    EXPECT_TRUE(run(COMMAND_SKIN_BROWSER, 0, &handled).empty());
    std::vector<std::string> shown;
    // Set by hand because first_run_skin_choice is called directly here, not as a command through
    // run().
    g_on_shown = [&](WindowBase& win) { shown.push_back(kind_of(win)); };
    first_run_skin_choice(&w);
    g_on_shown = nullptr;
    EXPECT_TRUE(shown.empty());
}

// ===== The first run =====

class FirstRunTest : public FrameworkHookTest {
public:
    // A start of the program: the settings files looked at again.
    void start()
    {
        // A test may have hidden the window before; the owner of the first-run browser depends on
        // it being visible.
        w.shown_set(true);
        settings_files_reset();
        settings_files_init();
    }
    // What the start-up's call showed: the title, whether it stood over
    // the window, whether the introduction takes room.
    struct Shown {
        std::string title;
        bool owned = false;
        bool intro = false;
    };
    std::vector<Shown> first_run()
    {
        std::vector<Shown> shown;
        g_on_shown = [&](WindowBase& win) {
            // Windows of other types are passed over, so the list holds skin browsers only.
            if (auto* s = dynamic_cast<SkinBrowserWindow*>(&win))
                shown.push_back({narrow(s->title), s->parent == &w, in_layout(s->form, s->prompt)});
        };
        const bool offered = interface_first_run(&w);
        g_on_shown = nullptr;
        // The return value and what really showed must agree, for a start that asks and for one
        // that does not.
        EXPECT_EQ(offered, !shown.empty());
        return shown;
    }
    // Has to come before start(), which looks at the files again. The results are ignored because
    // either file may not exist yet.
    static void user_files_remove()
    {
        (void)std::remove(narrow(settings_ini_path()).c_str());
        (void)std::remove(narrow(globals_ini_path()).c_str());
    }
};

TEST_F(FirstRunTest, ANewUserIsAskedOnceOverTheVisibleWindow)
{
    skins_install();
    user_files_remove();
    start();
    const std::vector<Shown> shown = first_run();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "First-Run");
    EXPECT_TRUE(shown[0].owned);
    EXPECT_TRUE(shown[0].intro);
    // The next start has a stored version: nothing.
    start();
    EXPECT_TRUE(first_run().empty());
}

TEST_F(FirstRunTest, StoredVersionTwoOrLaterAndUnreadableFilesAskNothing)
{
    skins_install();
    // 2.0 is the lowest version that already counts as known, so it marks the edge of the rule.
    for (const char* version : {"2.0", "14.9", "15.0"}) {
        SCOPED_TRACE(version);
        user_files_remove();
        // Without a version of its own here, the one written to globals.ini below decides the
        // outcome.
        test_world::write_file(narrow(settings_ini_path()), "[Korvex]\n");
        test_world::write_file(narrow(globals_ini_path()), std::string("[Korvex]\nVersion=") + version + "\n");
        start();
        EXPECT_TRUE(first_run().empty());
    }
    // New settings, but globals.ini cannot be opened any more.
    user_files_remove();
    // The file is removed only after this start, so the start itself still sees a new user and the
    // later call alone meets the absent file.
    start();
    (void)std::remove(narrow(globals_ini_path()).c_str());
    EXPECT_TRUE(first_run().empty());
}

TEST_F(FirstRunTest, AMinimizedOrHiddenWindowGivesAnOwnerlessBrowser)
{
    skins_install();
    for (int hidden = 0; hidden < 2; ++hidden) {
        SCOPED_TRACE(hidden);
        user_files_remove();
        start();
        // Must follow start(), which shows the window again. The first pass minimizes the window,
        // the second hides it.
        if (hidden)
            w.shown_set(false);
        else
            w.minimized_set(true, 0);
        const std::vector<Shown> shown = first_run();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_FALSE(shown[0].owned);
        EXPECT_EQ(shown[0].title, "First-Run");
        // Both states are put back whichever was changed, so the next pass begins with a normal
        // window.
        w.minimized_set(false, 0);
        w.shown_set(true);
    }
}

} // namespace
} // namespace kx
