// The interface editor headless: its pages built from every layout text,
// each control kind writing its setting, the snapshot with the close
// question and the full revert, the element list and the element tools,
// the preview selection rule on the test clock, and the one-editor rule.

#include "dialogs/interface/kx_interface_editor.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_image_control.h"
#include "window/kx_stock_images.h"
#include "controls/windows/kx_balloon.h"
#include "dialogs/kx_about_window.h"
#include "controls/kx_check_box.h"
#include "core/values/kx_var.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_config.h"
#include "system/shell/kx_shell_folders.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "files/paths/kx_narrow_path.h"
#include "system/config/kx_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"
#include "system/shell/kx_file_dialog.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_cursor.h"
#include "window/kx_framework.h"

#include <sys/stat.h>
#include <unistd.h>
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// The button the boxes answer: 0 the first (Yes, OK), 1 the second (No,
// Cancel), -1 Escape.
int g_editor_answer = -1;
constexpr int k_yes = 0;
constexpr int k_no = 1;
// Writes down "title|text", with null parts as empty, so a box without a title reads "|Import
// failed.". The same answer goes to each box until a test sets another one.
int editor_box_answer(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return g_editor_answer;
}

// Reads in binary mode, so line ends are compared as they are stored. A file that cannot be opened
// gives an empty string, not a failure, so two absent files would compare as equal.
std::string file_bytes(const String& path)
{
    std::ifstream in(narrow(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The element as text, the form in which the tests compare looks with each other and with the
// stored colours.
std::string element_text_of(int n)
{
    String s;
    skin_element_get(n)->text_write(s);
    return narrow(s);
}

std::string stored(const char* key)
{
    String out;
    if (!ini_read_raw(&out, SETTINGS_SECTION, key, settings_ini_path().data))
        return "<none>";
    return narrow(out);
}

// Runs the editor without its message loop: open_editor makes it over the test window and the
// tests call its commands and control handlers directly. The questions it asks are answered by
// editor_box_answer, and its setting changes are read from the message queue by
// changed_broadcasts.
class InterfaceEditorTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        message_box_hook_set(editor_box_answer);
        // Escape is the starting answer, so a test that needs Yes or No has to set it itself.
        g_editor_answer = -1;
        // Each case starts from no stored settings: a value an earlier case
        // stored would make a write of the same value silent.
        (void)std::remove(narrow(settings_ini_path()).c_str());
        ASSERT_TRUE(framework_user_folder_make());
        skin_elements_to_defaults();
        skin_name_set(String());
        skin_version_set(0);
    }
    void TearDown() override
    {
        // The editor goes first, because its parent is the test window that belongs to the base
        // fixture.
        editor.reset();
        interface_editor_close();
        skin_elements_to_defaults();
        PromptTest::TearDown();
    }
    // The editor made over the test window, its pages built and loaded.
    InterfaceEditorWindow& open_editor()
    {
        // Replaces an editor left from an earlier call in the same test, which is destroyed with
        // the assignment.
        editor = std::make_unique<InterfaceEditorWindow>();
        editor->parent_set(&w);
        EXPECT_TRUE(editor->style_set(63));
        EXPECT_NE(editor->hwnd, HWND(0));
        // Nothing remembered from an earlier case's editor.
        editor->export_path = String();
        editor->export_skin_path = String();
        return *editor;
    }
    // The setting-changed broadcasts the test window (a second framework
    // window) received since the last call, by id.
    std::vector<int> changed_broadcasts()
    {
        // Empties the whole queue without dispatching, so messages of other kinds are lost as
        // well. Tests also call it just to throw away what the steps before have sent, so that the
        // next result holds only their own changes.
        std::vector<int> ids;
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            // Looks at the copy sent to w alone, so a broadcast that several windows receive is
            // counted once.
            if (m.hwnd == w.hwnd && m.message == framework_broadcast_message() && m.wparam == BROADCAST_SETTING_CHANGED)
                ids.push_back(int(m.lparam));
            // A paint message comes back for as long as the window has an invalid area. Without
            // validating it this loop would not end.
            if (m.message == PF_WM_PAINT)
                pf_validate_rect(m.hwnd, nullptr);
        }
        return ids;
    }
    // Returns the first element in list order of the wanted kind, or -1 if the list has none; the
    // callers check for that before using it.
    int listed_colour_element(bool colour_only) const
    {
        for (int i = 0; i < editor->element_list.count(); ++i) {
            const int n = editor->element_list.entry_value_get(i);
            if (skin_element_is_colour_only(n) == colour_only)
                return n;
        }
        return -1;
    }
    // Owned by the fixture and freed in TearDown, so the references that open_editor returns hold
    // for the length of a test.
    std::unique_ptr<InterfaceEditorWindow> editor;
};

TEST_F(InterfaceEditorTest, EveryLayoutParsesAndEverySettingWithAPageHasAControl)
{
    // Failures are gathered and reported together, so one run names all the broken layouts.
    std::vector<std::string> bad;
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        // An empty section marks a setting that has no page in the editor; its layout is not used.
        if (!s->section[0])
            continue;
        DialogForm form;
        String error;
        // A layout that parses but yields no control counts as broken too, since the setting could
        // not be changed with it.
        if (!form.parse(s->layout, nullptr, &error) || form.count() == 0)
            bad.push_back(std::string(s->key) + ": " + narrow(error));
    }
    EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);

    InterfaceEditorWindow& ed = open_editor();
    std::vector<std::string> missing;
    // Checks both directions: a setting with a section must have a control, and one without must
    // not.
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        Control* c = ed.control_for_setting(id);
        if (s->section[0] && !c)
            missing.push_back(s->key);
        if (!s->section[0]) {
            EXPECT_EQ(c, nullptr) << s->key;
        }
        if (c) {
            EXPECT_EQ(narrow(c->title_get()), s->display_name);
            EXPECT_TRUE(c->flag_test(INTERFACE_SETTING_CONTROL));
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    // One below and one above the valid ids 0 to SETTING_COUNT - 1: the lookup must answer null
    // instead of reading past its table.
    EXPECT_EQ(ed.control_for_setting(-1), nullptr);
    EXPECT_EQ(ed.control_for_setting(SETTING_COUNT), nullptr);
    // The pages are the sections, the priority list's sections first.
    ASSERT_FALSE(ed.pages.empty());
    EXPECT_EQ(ed.pages[0].first, "Windows");
}

TEST_F(InterfaceEditorTest, EachControlKindWritesItsSettingAndBroadcastsIt)
{
    InterfaceEditorWindow& ed = open_editor();
    (void)changed_broadcasts();

    // The action either puts a value on the control and reports the change, or calls the setter
    // for that kind of control. Both ways must end in the same write and broadcast.
    struct Case {
        int id;
        std::function<void(InterfaceEditorWindow&, Control*)> act;
        std::string text; // as settings.ini holds it
    };
    // Each value must differ from the one in effect, since writing the same value again is silent
    // and the case would then see neither a broadcast nor, perhaps, a stored key.
    const std::vector<Case> cases = {
        // A slider shows percent of a fraction.
        {SETTING_ID_GAP_FACTOR, [](InterfaceEditorWindow& e, Control* c) { c->scroll_value_set(50, false); e.on_control_changed(c); }, "0.5"},
        // A slider of a setting kept as it is.
        {SETTING_ID_CAPTION_HEIGHT, [](InterfaceEditorWindow& e, Control* c) { c->scroll_value_set(60, false); e.on_control_changed(c); }, "60"},
        // Seconds shown, milliseconds kept.
        {SETTING_ID_DNS_TIMEOUT, [](InterfaceEditorWindow& e, Control* c) { (void)c->value_set(Var(2)); e.on_control_changed(c); }, "2000"},
        {SETTING_ID_MENU_SLIDE, [](InterfaceEditorWindow& e, Control*) { e.checkbox_setting_set(SETTING_ID_MENU_SLIDE, false); }, "0"},
        {SETTING_ID_BA_SCROLLBAR_X1, [](InterfaceEditorWindow& e, Control*) { e.glyph_setting_set(SETTING_ID_BA_SCROLLBAR_X1, 41); }, "41"},
        {SETTING_ID_CONTROL_ICON_QUALITY, [](InterfaceEditorWindow& e, Control*) { e.combobox_setting_set(SETTING_ID_CONTROL_ICON_QUALITY, 0); }, "0"},
        {SETTING_ID_SMTP_SERVER, [](InterfaceEditorWindow& e, Control*) { e.text_setting_set(SETTING_ID_SMTP_SERVER, String::from_cstr("smtp.example.org")); }, "smtp.example.org"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(setting_get(k.id)->key);
        Control* c = ed.control_for_setting(k.id);
        ASSERT_NE(c, nullptr);
        k.act(ed, c);
        EXPECT_EQ(stored(setting_get(k.id)->key), k.text);
        const std::vector<int> ids = changed_broadcasts();
        // Exactly one broadcast: a second would mean that the editor wrote the setting twice, for
        // instance when its own control was refreshed.
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(ids[0], k.id);
    }
    // While a control is being loaded nothing is written.
    Control* c = ed.control_for_setting(SETTING_ID_GAP_FACTOR);
    // Stands for the moment in which the editor itself fills a control. Without this guard,
    // showing a value would count as a change by the user and be written back.
    ed.loading = true;
    c->scroll_value_set(20, false);
    ed.on_control_changed(c);
    ed.loading = false;
    EXPECT_EQ(stored("GapFactor"), "0.5");
    EXPECT_TRUE(changed_broadcasts().empty());
    // Loading shows the stored value again: 0.5 as 50 on the slider.
    ed.control_load(SETTING_ID_GAP_FACTOR);
    // The slider was left at 20 above, so 50 can only come from loading the stored 0.5 again.
    EXPECT_EQ(c->scroll_value_get(), 50);
    ed.control_load(SETTING_ID_DNS_TIMEOUT);
    Var v;
    ed.control_for_setting(SETTING_ID_DNS_TIMEOUT)->value_get(v);
    // The stored 2000 milliseconds come back as 2 seconds.
    EXPECT_EQ(v.as_int(), 2);
}

TEST_F(InterfaceEditorTest, UntouchedClosingAsksNothing)
{
    InterfaceEditorWindow& ed = open_editor();
    EXPECT_FALSE(ed.is_modified());
    // With nothing changed the window may close at once. The starting answer is Escape, so a
    // question would have made this false.
    EXPECT_TRUE(ed.may_close(8));
    EXPECT_TRUE(boxes().empty());
    ed.command(IE_UNDO_ALL);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Undo All|No changes have been made."});
}

TEST_F(InterfaceEditorTest, AnsweringNoRestoresSettingsElementsAndSkinNameByteForByte)
{
    // Fills settings.ini with settings and elements before the editor opens, because the editor
    // goes back to the state it found at its opening. The bytes and element texts to compare with
    // are taken before that too.
    ASSERT_TRUE(framework_settings_write_all(settings_ini_path()));
    ASSERT_TRUE(skin_save_to_settings());
    skin_name_set(String::from_cstr("Blue Sky.skin"));
    skin_version_set(3);
    const std::string settings_before = file_bytes(settings_ini_path());
    std::vector<std::string> elements_before;
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        elements_before.push_back(element_text_of(n));

    InterfaceEditorWindow& ed = open_editor();
    // The title shows the skin's name without the ".skin" extension.
    EXPECT_EQ(ed.title_get(), "Korvex Configuration - Blue Sky");
    Control* gap = ed.control_for_setting(SETTING_ID_GAP_FACTOR);
    // The changes take different ways on purpose: a slider, a check box, an element's colour, the
    // elements written to the file, and the skin's name and version. The revert has to undo each
    // of them.
    gap->scroll_value_set(70, false);
    ed.on_control_changed(gap);
    ed.checkbox_setting_set(SETTING_ID_SEPARATE_HOT, true);
    ASSERT_TRUE(ed.element_list.select_by_value(SKIN_WINDOW_BACKGROUND));
    ed.element_color_set(0x123456);
    // Puts the changed colour into settings.ini as well, so restoring the elements in memory alone
    // would not be enough.
    ASSERT_TRUE(skin_save_to_settings());
    skin_name_set(String::from_cstr("Other.skin"));
    skin_version_set(9);
    // Without a real change in the file, the equality checked after the revert would prove
    // nothing.
    ASSERT_NE(file_bytes(settings_ini_path()), settings_before);
    ASSERT_TRUE(ed.is_modified());

    // Cancel keeps the window and the changes.
    g_editor_answer = -1;
    // Escape counts as Cancel: may_close answers false, and the new colour is still in effect
    // afterwards.
    EXPECT_FALSE(ed.may_close(8));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Save changes?|Do you want to save changes to the interface settings?"});
    EXPECT_EQ(skin_color_get(SKIN_WINDOW_BACKGROUND).value, 0x123456u);
    // No reverts everything.
    g_editor_answer = k_no;
    EXPECT_TRUE(ed.may_close(8));
    EXPECT_EQ(file_bytes(settings_ini_path()), settings_before);
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        EXPECT_EQ(element_text_of(n), elements_before[size_t(n)]) << n;
    EXPECT_EQ(narrow(skin_name_get()), "Blue Sky.skin");
    EXPECT_EQ(skin_version_get(), 3);
    // After the revert the editor counts as unchanged, so closing it again would not ask.
    EXPECT_FALSE(ed.is_modified());
}

TEST_F(InterfaceEditorTest, YesKeepsTheChangesAndStoresTheElements)
{
    InterfaceEditorWindow& ed = open_editor();
    ASSERT_TRUE(ed.element_list.select_by_value(SKIN_WINDOW_BACKGROUND));
    ed.element_color_set(0x00FF00);
    g_editor_answer = k_yes;
    // Yes has to store the elements itself: this test never calls skin_save_to_settings, yet the
    // colour is expected in the file's Colors section.
    EXPECT_TRUE(ed.may_close(8));
    EXPECT_EQ(skin_color_get(SKIN_WINDOW_BACKGROUND).value, 0x00FF00u);
    String out;
    ASSERT_TRUE(ini_read_raw(&out, "Colors", "WindowBackground", settings_ini_path().data));
    EXPECT_EQ(narrow(out), element_text_of(SKIN_WINDOW_BACKGROUND));
}

TEST_F(InterfaceEditorTest, ElementListHidesHiddenAndGatedElements)
{
    // Written before the editor opens, so the list is built with the hot elements turned off from
    // the start.
    setting_write(SETTING_ID_SEPARATE_HOT, 0, Var(false));
    InterfaceEditorWindow& ed = open_editor();
    // Asks the live list each time, so the same helper serves before and after the setting
    // changes.
    auto listed = [&](int n) { return ed.element_list.find_by_value(n) >= 0; };
    EXPECT_FALSE(listed(SKIN_HIDDEN_BLACK));
    EXPECT_FALSE(listed(SKIN_HIDDEN_WHITE));
    EXPECT_FALSE(listed(SKIN_CONTROL_BACKGROUND_HOT));
    EXPECT_FALSE(listed(SKIN_CONTROL_TEXT_HOT));
    EXPECT_TRUE(listed(SKIN_WINDOW_BACKGROUND));
    // Sorted, first letters capitalised, one entry selected.
    const std::vector<std::string> texts = ed.element_list.entry_texts_get();
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    // Rejects an empty text and a small letter at the start; a digit or another sign would pass.
    for (const std::string& t : texts)
        EXPECT_FALSE(t.empty() || (t[0] >= 'a' && t[0] <= 'z')) << t;
    EXPECT_GE(ed.selected_element(), 0);

    // Changed through the open editor, whose list must take in the two hot elements at once. The
    // hidden ones stay out whatever the setting says.
    ed.checkbox_setting_set(SETTING_ID_SEPARATE_HOT, true);
    EXPECT_TRUE(setting_get_bool(SETTING_ID_SEPARATE_HOT));
    EXPECT_TRUE(listed(SKIN_CONTROL_BACKGROUND_HOT));
    EXPECT_TRUE(listed(SKIN_CONTROL_TEXT_HOT));
    EXPECT_FALSE(listed(SKIN_HIDDEN_BLACK));
}

TEST_F(InterfaceEditorTest, CopyPasteColourTextJunkReloadAndUndo)
{
    InterfaceEditorWindow& ed = open_editor();
    // Two kinds are needed because pasting differs: one element takes a whole surface, the other
    // just a single colour.
    const int surface_el = listed_colour_element(false);
    const int colour_el = listed_colour_element(true);
    ASSERT_GE(surface_el, 0);
    ASSERT_GE(colour_el, 0);
    // Kept for the last check, which expects the reload to return to this text.
    const std::string colour_at_open = element_text_of(colour_el);

    // Copy one element, paste it over another: the same surface text.
    Surface gradient;
    // Four different colours, so a paste that dropped or mixed up a corner would show in the
    // element's text.
    gradient.gradient4_set(Color(0x102030), Color(0x405060), Color(0x708090), Color(0xA0B0C0));
    gradient.colour_type = 3;
    ed.element_surface_set(surface_el, gradient);
    // Must not be the element that is copied, or the paste would go onto itself and always look
    // right.
    const int other = SKIN_BUTTON_BACKGROUND != surface_el ? SKIN_BUTTON_BACKGROUND : SKIN_TABLE_BACKGROUND;
    ASSERT_FALSE(skin_element_is_colour_only(other));
    ASSERT_TRUE(ed.element_list.select_by_value(surface_el));
    ed.element_copy();
    String clip;
    ASSERT_TRUE(clipboard_get_text(clip));
    // The clipboard holds a heading line, a CR LF and then the element's text; the surface paste
    // further down builds the same form by hand.
    EXPECT_EQ(narrow(clip), std::string("Korvex Surface\r\n") + element_text_of(surface_el));
    ASSERT_TRUE(ed.element_list.select_by_value(other));
    ed.element_paste();
    EXPECT_EQ(element_text_of(other), element_text_of(surface_el));

    // "255,0,0" on a colour element: pure red.
    ASSERT_TRUE(ed.element_list.select_by_value(colour_el));
    ASSERT_TRUE(clipboard_set_text(String::from_cstr("255,0,0")));
    ed.element_paste();
    // The text lists red, green, blue, while the colour value keeps red in its lowest byte, so
    // "255,0,0" becomes 0x0000FF.
    EXPECT_EQ(skin_color_get(colour_el).value, 0x0000FFu);
    // A surface pasted on a colour element keeps only its first colour.
    ASSERT_TRUE(clipboard_set_text(String::from_cstr(std::string("Korvex Surface\r\n" + element_text_of(other)).c_str())));
    ed.element_paste();
    // 0x102030 is the first of the four gradient colours; the other three are dropped.
    EXPECT_EQ(skin_color_get(colour_el).value, 0x102030u);
    EXPECT_TRUE(skin_element_get(colour_el)->is_plain_colour(Color(0x102030)));

    // Junk: the hand sound and nothing changes.
    const std::string before_junk = element_text_of(colour_el);
    // Three ways to fail: no number at all, empty text, and a part above 255.
    for (const char* junk : {"not a colour", "", "300,0,0"}) {
        SCOPED_TRACE(junk);
        // Putting empty text on the clipboard may be refused. The text from the round before then
        // stays there, which is junk as well, so the check still holds.
        ASSERT_TRUE(clipboard_set_text(String::from_cstr(junk)) || junk[0] == 0);
        ed.element_paste();
        EXPECT_EQ(element_text_of(colour_el), before_junk);
    }
    // One sound per junk paste, and none from the copy and the good pastes before them.
    EXPECT_EQ(sounds(), "SystemHand SystemHand SystemHand");

    // Undo once restores red, twice swaps back.
    ed.element_undo();
    // Undo goes back to the red from before the surface paste, so the refused pastes in between
    // did not touch the kept state. There is one step only: a second undo swaps the two states
    // again.
    EXPECT_EQ(skin_color_get(colour_el).value, 0x0000FFu);
    ed.element_undo();
    EXPECT_EQ(skin_color_get(colour_el).value, 0x102030u);

    // Reload: the state of the opening, not the last saved one.
    ASSERT_TRUE(skin_save_to_settings());
    // The present colour was stored just above, so a reload that read settings.ini would return
    // 0x102030 instead of the colour from the opening.
    ed.element_reload();
    EXPECT_EQ(element_text_of(colour_el), colour_at_open);
}

TEST_F(InterfaceEditorTest, NothingSelectedCopyPasteAndUndoOnlySound)
{
    InterfaceEditorWindow& ed = open_editor();
    // Clears the selection that the editor makes when it opens; the assertion below confirms that
    // none is left.
    ed.element_list.selection_clear(0);
    ASSERT_LT(ed.selected_element(), 0);
    const std::string before = element_text_of(SKIN_WINDOW_BACKGROUND);
    ed.element_copy();
    ed.element_paste();
    ed.element_undo();
    EXPECT_EQ(element_text_of(SKIN_WINDOW_BACKGROUND), before);
    // One sound for each of the three actions, none of which may fall back to some other element.
    EXPECT_EQ(sounds(), "SystemHand SystemHand SystemHand");
}

TEST_F(InterfaceEditorTest, PreviewSelectionAlternatesAndCyclesWithTheHalfSecondRule)
{
    InterfaceEditorWindow& ed = open_editor();
    // An element outside the pair used below, so the first accepted call has to choose the first
    // of the two.
    ASSERT_TRUE(ed.element_list.select_by_value(SKIN_DIVIDER));
    // Within 500 ms of the opening: taken, nothing selected.
    EXPECT_TRUE(ed.element_select_either(SKIN_WINDOW_BACKGROUND, SKIN_WINDOW_TEXT));
    EXPECT_EQ(ed.selected_element(), SKIN_DIVIDER);
    const std::vector<int> expected = {SKIN_WINDOW_BACKGROUND, SKIN_WINDOW_TEXT, SKIN_WINDOW_BACKGROUND};
    for (int want : expected) {
        // One millisecond more than the half second, the least that lets a new selection through.
        controls_world::g_clock += 501;
        EXPECT_TRUE(ed.element_select_either(SKIN_WINDOW_BACKGROUND, SKIN_WINDOW_TEXT));
        EXPECT_EQ(ed.selected_element(), want);
    }
    // Only 100 ms after the last selection: the call still reports the click as taken, but the
    // selection does not move on to the text element.
    controls_world::g_clock += 100;
    EXPECT_TRUE(ed.element_select_either(SKIN_WINDOW_BACKGROUND, SKIN_WINDOW_TEXT));
    EXPECT_EQ(ed.selected_element(), SKIN_WINDOW_BACKGROUND);
    // From an element outside the three the first is chosen, then the second and the third, and
    // the fourth call wraps to the first.
    const std::vector<int> cycle = {SKIN_SCROLLBAR_INTERIOR, SKIN_SCROLL_ARROW_X, SKIN_SCROLL_BUTTON_X,
                                    SKIN_SCROLLBAR_INTERIOR};
    for (int want : cycle) {
        controls_world::g_clock += 600;
        EXPECT_TRUE(ed.element_select_cycle(SKIN_SCROLLBAR_INTERIOR, SKIN_SCROLL_ARROW_X, SKIN_SCROLL_BUTTON_X));
        EXPECT_EQ(ed.selected_element(), want);
    }
    // An element not listed is not taken.
    controls_world::g_clock += 600;
    // The hidden element is not in the list, so the call fails even though enough time has passed.
    EXPECT_FALSE(ed.element_select(SKIN_HIDDEN_BLACK));
}

TEST_F(InterfaceEditorTest, PresetsWriteTheirSettingsInOrder)
{
    InterfaceEditorWindow& ed = open_editor();
    (void)changed_broadcasts();
    ed.command(IE_SCROLL_CARETS);
    EXPECT_EQ(setting_get_int(SETTING_ID_BA_SCROLLBAR_X1), 73);
    EXPECT_EQ(setting_get_int(SETTING_ID_BA_SCROLLBAR_Y1), 67);
    EXPECT_EQ(setting_get_int(SETTING_ID_BA_SCROLLBAR_X2), 69);
    EXPECT_EQ(setting_get_int(SETTING_ID_BA_SCROLLBAR_Y2), 71);
    // The order of writing, not of the ids: 72 comes before 71. Windows that listen hear the
    // changes in this order.
    EXPECT_EQ(changed_broadcasts(), (std::vector<int>{70, 72, 71, 73}));
    ed.command(IE_CAPTION_WINDOWS31);
    EXPECT_EQ(setting_get_int(SETTING_ID_BA_CLOSE), 3);
    EXPECT_EQ(setting_get_int(SETTING_ID_BA_ENLARGE), 8);
    EXPECT_EQ(setting_get_int(SETTING_ID_BA_SHRINK), 10);
    (void)changed_broadcasts();
    ed.command(IE_QUALITY_LOW);
    EXPECT_FALSE(setting_get_bool(SETTING_ID_ENHANCED_BORDERS));
    EXPECT_TRUE(setting_get_bool(SETTING_ID_DISABLE_MENU_ICONS));
    EXPECT_EQ(setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY), 0);
    EXPECT_EQ(setting_get_int(SETTING_ID_ANTIALIAS3), 4);
    (void)changed_broadcasts();
    ed.all_fonts_apply(String::from_cstr("DejaVu Sans"));
    // One broadcast for each font setting, in the order of the writes; the loop below checks the
    // same four ids.
    EXPECT_EQ(changed_broadcasts(), (std::vector<int>{0, 8, 56, 13}));
    for (int id : {0, 8, 56, 13})
        EXPECT_EQ(narrow(setting_get_string(id)), "DejaVu Sans");
    // F11 steps the control font size by one point.
    const double size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    ed.command(IE_FONT_LARGER);
    EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_CONTROL_FONT_SIZE), size + 1.0);
}

TEST_F(InterfaceEditorTest, ASettingChangedElsewhereReloadsItsControl)
{
    InterfaceEditorWindow& ed = open_editor();
    // Written without a broadcast, so the editor has no way to hear of it and the explicit refresh
    // below is what updates the control: 0.8 becomes 80 on the slider.
    setting_write(SETTING_ID_GAP_FACTOR, SETTING_WRITE_NO_BROADCAST, Var(0.8));
    ed.setting_refresh(SETTING_ID_GAP_FACTOR);
    EXPECT_EQ(ed.control_for_setting(SETTING_ID_GAP_FACTOR)->scroll_value_get(), 80);
    setting_write(SETTING_ID_SEPARATE_HOT, SETTING_WRITE_NO_BROADCAST, Var(true));
    ed.setting_refresh(SETTING_ID_SEPARATE_HOT);
    // Refreshing this setting must also rebuild the element list, not just the check box.
    EXPECT_GE(ed.element_list.find_by_value(SKIN_CONTROL_BACKGROUND_HOT), 0);
    // Nothing of that was written back by the editor.
    EXPECT_EQ(stored("GapFactor"), "0.8");
}

// A click at the middle of every mapped sample of both panes selects the
// element of the map's table; the background and the frame parts too.
TEST_F(InterfaceEditorTest, PreviewClickMapSelectsEachSamplesElement)
{
    InterfaceEditorWindow& ed = open_editor();
    // The samples have usable positions only after the window has its size, is shown, is laid out
    // and has handled its messages; the clicks below are computed from those positions.
    ed.client_size_set(1200, 800);
    ed.shown_set(true);
    ed.layout();
    messages_pump_no_input();
    // The splitter between the tree and the previews: 0.6, kept in 0.25..0.8.
    EXPECT_DOUBLE_EQ(ed.horz_splitter.position, 0.6);
    // Positions outside the range are held to its ends: 0.95 becomes 0.8 and 0.1 becomes 0.25. The
    // splitter then goes back to 0.6 so that the panes have room for the clicks.
    ed.horz_splitter.position_set(0.95);
    EXPECT_DOUBLE_EQ(ed.horz_splitter.position, 0.8);
    ed.horz_splitter.position_set(0.1);
    EXPECT_DOUBLE_EQ(ed.horz_splitter.position, 0.25);
    ed.horz_splitter.position_set(0.6);
    ed.layout();
    struct Expect {
        InterfacePreviewControl* pane;
        Control* sample;
        int element;
    };
    InterfacePreviewActive& a = ed.preview_active;
    InterfacePreviewInactive& i = ed.preview_inactive;
    // A sample on a folder of the first pane shows once its folder (and
    // its tab) is open.
    auto reveal = [&](InterfacePreviewControl* pane, Control* sample) {
        // Samples of the second pane are not on folders, so there is nothing to open.
        if (pane != &a)
            return;
        // A sample on a tab needs two steps: first the folder that holds the tabbed drawer, then
        // the tab inside it. For other samples one step is enough.
        if (a.tabs.folder_index_of_control(sample) >= 0) {
            ASSERT_TRUE(a.folders.subcontrol_reveal(&a.tabs));
            ASSERT_TRUE(a.tabs.subcontrol_reveal(sample));
        } else if (sample != &a.folders) {
            ASSERT_TRUE(a.folders.subcontrol_reveal(sample));
        }
        // Opening a folder moves controls, so the layout and the messages must be done before a
        // caller reads a rectangle.
        a.embedded_get().layout();
        messages_pump_no_input();
        ASSERT_TRUE(sample->is_visible());
    };
    // A press at a point of a pane's window after the half second, from
    // a selection no sample gives.
    auto press = [&](InterfacePreviewControl* pane, int32_t x, int32_t y) {
        // Starting from an element that the mapped samples do not give means a click that did
        // nothing cannot pass on the strength of the selection before it.
        EXPECT_TRUE(ed.element_list.select_by_value(SKIN_BALLOON_HELP_BORDER));
        controls_world::g_clock += 600;
        // Gives the point straight to the pane's window and returns whether it took the press.
        return pane->embedded_get().on_mouse_button(x, y, 0);
    };
    // A sample can stand for several elements. The selection starts outside them, so the first one
    // is what a single click must give, and that is the one listed here.
    const std::vector<Expect> table = {
        {&a, &a.dynamic_combo, SKIN_EDITBOX_BACKGROUND},
        {&a, &a.static_combo, SKIN_EDITBOX_BACKGROUND},
        {&a, &a.highlight_simple, SKIN_HIGHLIGHT_BACKGROUND},
        {&a, &a.highlight_complex, SKIN_HIGHLIGHT2_BACKGROUND},
        {&a, &a.scrollbar, SKIN_SCROLLBAR_INTERIOR},
        {&a, &a.hint, SKIN_WINDOW_TEXT},
        {&a, &a.checked_box, SKIN_CHECKBOX_BACKGROUND},
        {&a, &a.unchecked_radio, SKIN_RADIO_BACKGROUND},
        {&a, &a.meter, SKIN_METER_BG},
        {&a, &a.list, SKIN_LISTBOX_BACKGROUND},
        {&a, &a.tree, SKIN_TREE_BACKGROUND},
        {&a, &a.drawer_text, SKIN_WINDOW_TEXT},
        {&a, &a.disabled_button, SKIN_CONTROL_BACKGROUND_DISABLED},
        {&a, &a.disabled_editbox, SKIN_CONTROL_BACKGROUND_DISABLED},
        {&a, &a.tab_text, SKIN_WINDOW_TEXT},
        {&a, &a.breadcrumb, SKIN_BREADCRUMB_BG},
        {&i, &i.window_text, SKIN_WINDOW_TEXT},
        {&i, &i.window_text_highlight, SKIN_WINDOW_FG_HL},
        {&i, &i.fixed_editbox, SKIN_EDITBOX_BACKGROUND},
        {&i, &i.checkbox, SKIN_CHECKBOX_BACKGROUND},
        {&i, &i.radio, SKIN_RADIO_BACKGROUND},
        {&i, &i.disabled_radio, SKIN_CONTROL_BACKGROUND_DISABLED},
        {&i, &i.divider, SKIN_DIVIDER},
        {&i, &i.regular_button, SKIN_BUTTON_BACKGROUND},
        {&i, &i.default_button, SKIN_BUTTON_BACKGROUND},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.element);
        ASSERT_NE(e.pane->embedded_get().hwnd, HWND(0));
        reveal(e.pane, e.sample);
        Rect r;
        e.sample->rect_get(r);
        ASSERT_LT(r.left, r.right);
        // The middle, or else the first point that the balloon sample
        // does not cover.
        int32_t y = (r.top + r.bottom) / 2;
        int32_t x = (r.left + r.right) / 2;
        // Scans rows and columns two pixels apart for a point free of the balloon. The inner break
        // leaves just the row; the outer condition then tests the new point and ends the search.
        // If the middle is free already, the loop does not run.
        for (int32_t yy = r.top + 1; yy < r.bottom &&
                                     e.pane->selection_at(e.pane->embedded_get(), x, y).a == SKIN_BALLOON_HELP_BACKGROUND;
             yy += 2)
            for (int32_t xx = r.left + 1; xx < r.right; xx += 2)
                if (e.pane->selection_at(e.pane->embedded_get(), xx, yy).a != SKIN_BALLOON_HELP_BACKGROUND) {
                    x = xx;
                    y = yy;
                    break;
                }
        EXPECT_TRUE(press(e.pane, x, y));
        EXPECT_EQ(ed.selected_element(), e.element);
    }
    // "Meter:" is no mapped sample: nothing is selected.
    {
        reveal(&a, &a.meter_label);
        Rect r;
        a.meter_label.rect_get(r);
        (void)press(&a, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // The selection is still the one that press() set before the click.
        EXPECT_EQ(ed.selected_element(), SKIN_BALLOON_HELP_BORDER);
    }
    // The table: a cell, the current cell (row 3, column 3), a divider of
    // the current column and one of another.
    {
        reveal(&a, &a.table);
        TableControl& t = a.table;
        EXPECT_EQ(t.current_row, 2);
        EXPECT_EQ(t.current_column, 2);
        // The middle of the third row: two whole rows and half of one below the top of the rows.
        // With rows 20 high that is 50 below rows_top().
        const int row_y = t.rows_top() + t.row_height * 2 + t.row_height / 2;
        const auto mid = [&](int column) { return t.column_x(column) + t.columns[size_t(column)].width / 2; };
        // The last pixel of a column, which is where its divider is drawn.
        const auto right_edge = [&](int column) { return t.column_x(column) + t.columns[size_t(column)].width - 1; };
        struct Spot {
            int x, y, element;
        };
        // Column 2 is the current one. Its own right edge and that of column 1 both border it and
        // give the focus divider; the edge of column 0 does not touch it and gives the ordinary
        // one.
        for (const Spot& spot : std::vector<Spot>{{mid(0), row_y, SKIN_TABLE_BACKGROUND},
                                                  {mid(2), row_y, SKIN_CONTROL_BACKGROUND_WITH_FOCUS},
                                                  {right_edge(2), row_y, SKIN_TABLE_DIVIDER_FOCUS_Y},
                                                  {right_edge(1), row_y, SKIN_TABLE_DIVIDER_FOCUS_Y},
                                                  {right_edge(0), row_y, SKIN_TABLE_DIVIDER_Y}}) {
            SCOPED_TRACE(spot.x);
            EXPECT_TRUE(press(&a, spot.x, spot.y));
            EXPECT_EQ(ed.selected_element(), spot.element);
        }
    }
    // The folder drawer: a folder's button selects the bar's elements and
    // opens the folder; its ground under the samples selects the drawer's.
    {
        reveal(&a, &a.table);
        // The table is on folder 3, so the search below looks for a button of some other folder.
        ASSERT_EQ(a.folders.folder_get(), 3);
        // A point of the strip on another folder's button (the strip
        // may be scrolled).
        const Rect strip = a.folders.strip_rect;
        const int32_t y = (strip.top + strip.bottom) / 2;
        // Moves right until a point lies on a folder's button other than 3; folder_at_point is
        // negative between buttons. If the strip ends first, the assertion on target stops the
        // test.
        int32_t x = strip.left;
        while (x < strip.right && (a.folders.folder_at_point(Point(x, y)) < 0 || a.folders.folder_at_point(Point(x, y)) == 3))
            ++x;
        const int target = a.folders.folder_at_point(Point(x, y));
        ASSERT_GE(target, 0);
        (void)press(&a, x, y);
        EXPECT_EQ(ed.selected_element(), SKIN_DRAWER_BAR_BG);
        // The press goes on to the drawer: it opens that folder.
        (void)a.embedded_get().on_mouse_button(x, y, MOUSE_RELEASE | MOUSE_CLICK);
        messages_pump_no_input();
        // A click in the preview does two things: it selects the element, and the drawer still
        // works as a real one.
        EXPECT_EQ(a.folders.folder_get(), target);
        reveal(&a, &a.hint);
        Rect hint;
        a.hint.rect_get(hint);
        (void)press(&a, hint.left + 1, hint.bottom + 3);
        // The point lies three pixels under the hint's lower edge, on the folder's ground and
        // outside the label.
        EXPECT_EQ(ed.selected_element(), SKIN_DRAWER_BACKGROUND);
    }
    // The tabbed drawer on its tabs.
    {
        reveal(&a, &a.tab_text);
        // The tab that holds no special role here is enough: its middle is on the tab itself, not
        // on the page beneath.
        const Rect tab = a.tabs.folder_at(1)->tab_rect;
        EXPECT_TRUE(press(&a, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
        EXPECT_EQ(ed.selected_element(), SKIN_DRAWER_BACKGROUND);
    }
    // The caption bands of the list, the tree and the editbox.
    struct Band {
        Control* sample;
        int element;
    };
    for (const Band& b : std::vector<Band>{{&a.list, SKIN_LISTBOX_CAPTION_BACKGROUND},
                                           {&a.tree, SKIN_TREE_CAPTION_BACKGROUND}}) {
        SCOPED_TRACE(b.element);
        reveal(&a, b.sample);
        Rect band;
        b.sample->rect_get(band);
        // Three pixels below the upper edge is inside the caption band; the middle of the same
        // samples gave their plain background in the table above.
        EXPECT_TRUE(press(&a, (band.left + band.right) / 2, band.top + 3));
        EXPECT_EQ(ed.selected_element(), b.element);
    }
    // The editbox: its caption band, then its field below it.
    {
        reveal(&a, &a.editbox);
        Rect er;
        a.editbox.rect_get(er);
        (void)press(&a, (er.left + er.right) / 2, er.top + 3);
        EXPECT_EQ(ed.selected_element(), SKIN_EDITBOX_CAPTION_BG);
        const Rect field = a.editbox.inner_rect();
        // Confirms that the second point is outside the caption, or the two clicks would test the
        // same area.
        ASSERT_FALSE(a.editbox.caption_contains(Point((field.left + field.right) / 2, (field.top + field.bottom) / 2)));
        (void)press(&a, (field.left + field.right) / 2, (field.top + field.bottom) / 2);
        EXPECT_EQ(ed.selected_element(), SKIN_EDITBOX_BACKGROUND);
    }
    // The drawer must go back to this folder, since the sample's rectangle is needed for the
    // clicks that follow.
    reveal(&a, &a.dynamic_combo);
    // SeparateFocus switches the dynamic combobox's elements.
    ed.checkbox_setting_set(SETTING_ID_SEPARATE_FOCUS, true);
    ASSERT_TRUE(ed.element_list.select_by_value(SKIN_BALLOON_HELP_BORDER));
    controls_world::g_clock += 600;
    Rect r;
    a.dynamic_combo.rect_get(r);
    (void)a.embedded_get().on_mouse_button((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
    // The same spot gave SKIN_EDITBOX_BACKGROUND in the table above, before the setting was turned
    // on.
    EXPECT_EQ(ed.selected_element(), SKIN_CONTROL_BACKGROUND_WITH_FOCUS);
    // A release or a right button selects nothing.
    controls_world::g_clock += 600;
    (void)a.embedded_get().on_mouse_button((r.left + r.right) / 2, (r.top + r.bottom) / 2, MOUSE_RELEASE);
    (void)a.embedded_get().on_mouse_button((r.left + r.right) / 2, (r.top + r.bottom) / 2, MOUSE_RIGHT);
    // The clock was moved on first, so the half-second rule cannot be the reason that the
    // selection stays.
    EXPECT_EQ(ed.selected_element(), SKIN_CONTROL_BACKGROUND_WITH_FOCUS);

    // The frame parts.
    struct Part {
        InterfacePreviewControl* pane;
        int32_t part;
        int element;
    };
    // The same part gives different elements in the two panes where the look depends on being
    // active: compare the caption and the border rows.
    const std::vector<Part> parts = {
        {&a, FRAME_PART_CAPTION, SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE},
        {&i, FRAME_PART_CAPTION, SKIN_WINDOW_CAPTION_BACKGROUND_INACTIVE},
        {&a, FRAME_PART_CLOSE, SKIN_EXIT_BACKGROUND},
        {&a, FRAME_PART_MAXIMIZE, SKIN_CAPTION_BUTTON_BACKGROUND},
        {&a, FRAME_PART_MENU_BAR, SKIN_MENU_BAR_BACKGROUND},
        {&a, FRAME_PART_SCROLL_RIGHT, SKIN_BUTTON_BACKGROUND},
        {&a, FRAME_PART_BOTTOM_LEFT, SKIN_WINDOW_BORDER_ACTIVE},
        {&i, FRAME_PART_LEFT, SKIN_WINDOW_BORDER_INACTIVE},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.part);
        ASSERT_TRUE(ed.element_list.select_by_value(SKIN_BALLOON_HELP_BORDER));
        controls_world::g_clock += 600;
        // Works in two steps: the pane turns the frame part into a selection, and select() then
        // applies it to the editor's list.
        EXPECT_TRUE(p.pane->select(p.pane->selection_of_frame(p.part)));
        EXPECT_EQ(ed.selected_element(), p.element);
    }
    // Kind 0 is the answer for a part that has no element, so a press there selects nothing.
    EXPECT_EQ(a.selection_of_frame(FRAME_PART_ICON).kind, 0);
    EXPECT_EQ(a.selection_of_frame(FRAME_PART_ENLARGE).kind, 0);
    // A real press on the first pane's caption, found by its hit test.
    WindowBase& win = a.embedded_get();
    int32_t cx = -1, cy = -1;
    // Searches downwards for the first caption point, so the test does not depend on the size of
    // the border. cy stays negative until one is found, and that ends both loops.
    for (int32_t y = 0; y < 60 && cy < 0; ++y)
        for (int32_t x = 0; x < 200 && cy < 0; x += 4)
            if (win.hit_test(x, y) == FRAME_PART_CAPTION) {
                cx = x;
                cy = y;
            }
    ASSERT_GE(cy, 0);
    ASSERT_TRUE(ed.element_list.select_by_value(SKIN_BALLOON_HELP_BORDER));
    controls_world::g_clock += 600;
    // This takes the path of a real press on the frame, unlike the rows above, which call the
    // selection directly.
    EXPECT_TRUE(win.on_nc_left_down(cx, cy));
    EXPECT_EQ(ed.selected_element(), SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE);
    // The editor's own "Preview" group: its frame selects the group box
    // element.
    {
        Rect g;
        ed.preview_group.rect_get(g);
        ASSERT_TRUE(ed.element_list.select_by_value(SKIN_BALLOON_HELP_BORDER));
        controls_world::g_clock += 600;
        // Two pixels inside the group's left edge at half its height, sent to the editor's own
        // window because the group belongs to it and not to a pane.
        EXPECT_TRUE(ed.on_mouse_button(g.left + 2, (g.top + g.bottom) / 2, 0));
        EXPECT_EQ(ed.selected_element(), SKIN_CONTROL_BOX);
    }
    // The background between the samples of the second pane.
    {
        Rect g;
        i.group.rect_get(g);
        // Asks what a click would select without selecting it. The point is just below the group,
        // where no sample lies.
        const PreviewSelection bg = i.selection_at(i.embedded_get(), 1, g.bottom + 2);
        EXPECT_EQ(bg.kind, 1);
        EXPECT_EQ(bg.a, SKIN_WINDOW_BACKGROUND);
    }
    // The toolbar window: either of the toolbar's elements.
    ASSERT_NE(i.toolbar_window.hwnd, HWND(0));
    EXPECT_TRUE(i.toolbar_window.opened_get());
    // The first click goes from the group box element to the toolbar's background, the second one
    // on to its text.
    for (int want : {SKIN_TOOLBAR_BACKGROUND, SKIN_TOOLBAR_TEXT}) {
        controls_world::g_clock += 600;
        EXPECT_TRUE(i.toolbar_window.on_left_down(4, 4, 0));
        EXPECT_EQ(ed.selected_element(), want);
    }
    // The balloon sample: three clicks step background, text, hotkey.
    ASSERT_NE(i.balloon, nullptr);
    ASSERT_NE(i.balloon->hwnd, HWND(0));
    // The balloon is a window of its own with a position on the screen. Its middle is turned into
    // the pane's coordinates because the clicks go to the pane.
    PfRect br{};
    ASSERT_TRUE(pf_get_window_rect(i.balloon->hwnd, &br));
    PfPoint inside{(br.left + br.right) / 2, (br.top + br.bottom) / 2};
    ASSERT_TRUE(pf_screen_to_client(i.embedded_get().hwnd, &inside));
    ASSERT_TRUE(ed.element_list.select_by_value(SKIN_BALLOON_HELP_BORDER));
    // Three elements, four clicks: the last one shows that the cycle begins again.
    for (int want : {SKIN_BALLOON_HELP_BACKGROUND, SKIN_BALLOON_HELP_TEXT, SKIN_BALLOON_HOTKEY,
                     SKIN_BALLOON_HELP_BACKGROUND}) {
        controls_world::g_clock += 600;
        EXPECT_TRUE(i.embedded_get().on_mouse_button(inside.x, inside.y, 0));
        EXPECT_EQ(ed.selected_element(), want);
    }
    // The pointer goes through the balloon to the pane beneath.
    EXPECT_EQ(i.balloon->frame_part_at(Point(inside.x, inside.y)), FRAME_PART_TRANSPARENT);
    // Over the editbox, which shows an I-beam elsewhere, and over the
    // toolbar the pointer is the arrow.
    {
        Rect er;
        a.editbox.rect_get(er);
        // Three pixels above the lower edge, so within the editbox's field and not its caption.
        // The point is turned into screen coordinates for cursor_for_point.
        PfPoint at{(er.left + er.right) / 2, er.bottom - 3};
        ASSERT_TRUE(pf_client_to_screen(a.embedded_get().hwnd, &at));
        // The I-beam is set before each call, so an arrow seen afterwards must come from that
        // call.
        pf_set_cursor(framework_cursor(CURSOR_IBEAM));
        EXPECT_EQ(a.embedded_get().cursor_for_point(at.x, at.y), 0);
        EXPECT_EQ(pf_get_cursor(), framework_cursor(CURSOR_ARROW));
        pf_set_cursor(framework_cursor(CURSOR_IBEAM));
        EXPECT_EQ(i.toolbar_window.cursor_for_point(at.x, at.y), 0);
        EXPECT_EQ(pf_get_cursor(), framework_cursor(CURSOR_ARROW));
    }
    // The first pane is drawn active though the editor has the focus.
    EXPECT_TRUE(a.embedded_get().frame_active_look());
    EXPECT_FALSE(i.embedded_get().frame_active_look());
    // The embedded windows' classes.
    EXPECT_STREQ(a.embedded_get().class_name.data, "Korvex Interface Preview Window 1");
    EXPECT_STREQ(i.embedded_get().class_name.data, "Korvex Interface Preview Window 2");
}

TEST_F(InterfaceEditorTest, TheBalloonSamplePointsAtRadioAndFollowsItsMoves)
{
    InterfaceEditorWindow& ed = open_editor();
    // The size, the layout and the pumped messages are all needed: the balloon is placed through a
    // posted request, not while the window is built.
    ed.client_size_set(1200, 800);
    ed.shown_set(true);
    ed.layout();
    messages_pump_no_input();
    InterfacePreviewInactive& pane = ed.preview_inactive;
    ASSERT_NE(pane.balloon, nullptr);
    ASSERT_NE(pane.balloon->hwnd, HWND(0));
    EXPECT_FALSE(pane.placement_pending);
    Rect radio;
    // Taken in screen coordinates, the ones in which the balloon keeps its anchor.
    pane.radio.inner_rect_screen_get(radio);
    EXPECT_EQ(pane.balloon->anchor.left, radio.left);
    EXPECT_EQ(pane.balloon->anchor.top, radio.top);
    // A request while one is pending posts nothing more.
    pane.balloon_place_request(false);
    // Asks twice before any message is handled. The request stays pending until the pump below,
    // which carries it out.
    pane.balloon_place_request(true);
    EXPECT_TRUE(pane.placement_pending);
    // Resizing the editor moves the panes: the balloon follows "Radio".
    ed.horz_splitter.position_set(0.3);
    ed.client_size_set(1000, 760);
    ed.layout();
    messages_pump_no_input();
    EXPECT_FALSE(pane.placement_pending);
    const Rect before = radio;
    pane.radio.inner_rect_screen_get(radio);
    // Makes sure that "Radio" really moved, or the two checks after it would also hold for a
    // balloon that stayed where it was.
    EXPECT_NE(radio.left, before.left);
    EXPECT_EQ(pane.balloon->anchor.left, radio.left);
    EXPECT_EQ(pane.balloon->anchor.top, radio.top);
}

TEST_F(InterfaceEditorTest, CaptionFollowsTheConfiguredSkin)
{
    InterfaceEditorWindow& ed = open_editor();
    EXPECT_EQ(ed.title_get(), "Korvex Configuration");
    // Changed while the editor is open and without telling it; the title has to follow the
    // configured name all the same.
    skin_name_set(String::from_cstr("Air.skin"));
    EXPECT_EQ(ed.title_get(), "Korvex Configuration - Air");
}

TEST_F(InterfaceEditorTest, OneEditorAtATimeAndNoneWithoutAnOwner)
{
    // Without an owner no editor is made, and the call returns without showing anything.
    interface_editor_open(nullptr);
    EXPECT_EQ(interface_editor_get(), nullptr);
    int shown = 0;
    InterfaceEditorWindow* seen = nullptr;
    // Runs while the outer interface_editor_open below has not returned yet, so an editor is open
    // at this moment.
    g_on_shown = [&](WindowBase& win) {
        auto* e = dynamic_cast<InterfaceEditorWindow*>(&win);
        if (!e)
            return;
        ++shown;
        // Only compared with null after the editor has closed, since it then no longer points to a
        // live window.
        seen = e;
        EXPECT_EQ(interface_editor_get(), e);
        // A second request while one is open must keep the same editor; the count of one window
        // checked below confirms it.
        interface_editor_open(&w);
        EXPECT_EQ(interface_editor_get(), e);
        // Posted so that the editor closes after this callback, once its loop handles the command.
        e->command_post(IE_EXIT);
    };
    interface_editor_open(&w);
    EXPECT_EQ(shown, 1);
    EXPECT_NE(seen, nullptr);
    // Closing clears the remembered editor, so that a later request can open a new one.
    EXPECT_EQ(interface_editor_get(), nullptr);
    EXPECT_TRUE(boxes().empty());
}

// An About box that writes down its texts and closes before its loop.
class AboutRecorder : public AboutWindow {
public:
    // Holds the texts of the controls in form order; the picture is left out, so index 0 is the
    // title line.
    std::vector<std::string> texts;
    Icon* picture = nullptr;
    int picture_width = 0;
    // Called before the box would wait for the user. It copies what the test needs, as the
    // controls may not outlive the box.
    void before_run() override
    {
        for (int i = 0; i < form.count(); ++i)
            if (Control* c = form.control_get(i)) {
                if (auto* image = dynamic_cast<ImageControl*>(c)) {
                    picture = image->icon;
                    picture_width = image->display_width;
                    continue;
                }
                String t;
                c->text_get(t);
                texts.push_back(narrow(t));
            }
        // Destroying the window here lets about_show return by itself.
        if (is_valid(this) && hwnd)
            destroy(CLOSE_FINAL);
    }
};

TEST_F(InterfaceEditorTest, AboutShowsTheEditorsTitleLine)
{
    InterfaceEditorWindow& ed = open_editor();
    AboutRecorder about;
    ed.about_show(about);
    ASSERT_FALSE(about.texts.empty());
    EXPECT_EQ(about.texts[0], "Korvex Interface Editor v15.0");
    EXPECT_NE(std::find(about.texts.begin(), about.texts.end(), "Website"), about.texts.end());
    // The picture, a sixth of the screen wide.
    ASSERT_NE(about.picture, nullptr);
    EXPECT_EQ(about.picture, stock_image(2025));
    // Whole-number division: a screen 1920 wide gives 320.
    EXPECT_EQ(about.picture_width, pf_get_system_metrics(PF_SM_CXSCREEN) / 6);
}

TEST_F(InterfaceEditorTest, HelpTopicsTestListsTheControlsTopicsInOrder)
{
    InterfaceEditorWindow& ed = open_editor();
    std::string expected;
    // Builds the expected text in the order of the setting ids. A setting without a control is
    // passed over, but the first control without a topic ends the list, and the editor's own
    // output has to stop there too.
    for (int id = 0; id < SETTING_COUNT; ++id) {
        Control* c = ed.control_for_setting(id);
        if (!c)
            continue;
        const char* t = c->help_topic_get();
        if (!t || !t[0])
            break;
        expected += std::string(t) + "\r\n";
    }
    const String path = ed.help_topics_test();
    // An empty path would mean that no file was written, and reading it would give empty text.
    ASSERT_GT(path.length, 0);
    EXPECT_EQ(file_bytes(path), expected);
}

// --- Settings files and skin files ---

constexpr const char* k_files_test_key =
    "E3CC0CDFE7EC13B6BC277CC9A7E007526B55EE49BC9DA68260CACBFBEC08CE60DC0DD098782DE6669E3922F1D6C59E9EE5C2BD168DC25034";

// The editor's files are named in UTF-16 while the tests build narrow paths; this turns one into
// the other and fails the test if it cannot.
String wide(const std::string& path)
{
    String out;
    String n = String::from_cstr(path.c_str());
    EXPECT_TRUE(path_to_wide(n, out, 0));
    return out;
}

// Without a key crudini prints the names of the section's keys. Its error output is dropped, so an
// absent file, section or key gives empty text. The names stand in single quotes for the shell, so
// spaces hold but a single quote in a name would not.
std::string crudini_get(const std::string& file, const std::string& section, const std::string& key = "")
{
    std::string cmd = "crudini --get '" + file + "' '" + section + "'";
    if (!key.empty())
        cmd += " '" + key + "'";
    return test_support::command_output(cmd + " 2>/dev/null");
}

std::vector<std::string> crudini_keys(const std::string& file, const std::string& section)
{
    return test_support::text_lines(crudini_get(file, section));
}

// A fixture installation (its shared folder is the skins folder) whose
// seed settings carry a configuration key, so that secrets can be stored.
class InterfaceFilesTest : public InterfaceEditorTest {
public:
    // The folders must be in place before the base's SetUp, which already removes the user's
    // settings.ini and makes the user folder.
    void SetUp() override
    {
        root = test_world::temp_folder("iface-");
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(mkdir((root + "/bin").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share").c_str(), 0700), 0);
        shared = root + "/share/korvex";
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        // Has to be written before the framework looks at its folders below; a test that stores a
        // password checks that a cipher came of it.
        test_world::write_file(shared + "/settings.ini", std::string("[Korvex]\nConfigurationKey=") + k_files_test_key + "\n");
        framework_program_folder_set((root + "/bin").c_str());
        framework_folders_init();
        InterfaceEditorTest::SetUp();
        // Confirms that the framework took the fixture's folder, so the skins saved below do not
        // end up in a real one.
        ASSERT_EQ(narrow(skin_folder()), shared);
    }
    void TearDown() override
    {
        InterfaceEditorTest::TearDown();
        // Reset here too, in case a test stopped before it turned the mode off itself.
        developer_mode_set(false);
        framework_program_folder_set(nullptr);
    }
    // The editor's file dialog answers this path (UTF-16) and records the
    // path it was started with; an empty answer cancels.
    void answer_files(const std::string& path)
    {
        // The callback stays on the editor after this function returns, so it holds its own copy
        // of the path. p carries the proposed path in and the answer out, so the proposal is noted
        // before it is overwritten.
        editor->file_choose = [this, path](uint32_t flags, String& p, const char*, const char*, const char* title) {
            proposals.push_back(narrow_path(p));
            titles.push_back(std::string(title) + (flags & FILE_DIALOG_SAVE ? " save" : " open"));
            // Cancelled, but the proposal has been noted by then, so an empty answer is a way to
            // read it without writing a file.
            if (path.empty())
                return false;
            p = wide(path);
            return true;
        };
    }
    static std::string narrow_path(const String& w)
    {
        String out;
        path_to_narrow(w, out, PATH_NARROW_ASCII_OR_UTF8);
        return narrow(out);
    }
    // The target comes from answer_files, which must have been called before. The callback copies
    // its values because it stays on the editor after the call.
    void export_groups(const std::vector<std::string>& groups, bool overwrite, bool secrets = false)
    {
        editor->export_choose = [=](const std::vector<std::string>&, SettingsExportChoice& c) {
            c.groups = groups;
            c.overwrite = overwrite;
            c.secrets = secrets;
            return true;
        };
        editor->command(IE_EXPORT_SETTINGS);
    }
    std::string root, shared;
    std::vector<std::string> proposals, titles;
};

TEST_F(InterfaceFilesTest, ExportGroupsAreTheSectionsSortedWithSkin)
{
    const std::vector<std::string> g = settings_export_groups();
    ASSERT_GE(g.size(), 2u);
    EXPECT_EQ(g.front(), "Balloon Help");
    EXPECT_NE(std::find(g.begin(), g.end(), "Skin"), g.end());
    EXPECT_NE(std::find(g.begin(), g.end(), "Windows\\Caption\\Buttons"), g.end());
    // A new section in the settings table changes this number.
    EXPECT_EQ(g.size(), 22u);
    // The backslash between the parts of a section shows as a space.
    EXPECT_EQ(settings_group_display("Controls\\Font"), "Controls Font");
}

TEST_F(InterfaceFilesTest, ExportWritesOnlyTheChosenGroupsWithAndWithoutOverwrite)
{
    open_editor();
    const std::string file = root + "/out.kxs";
    answer_files(file);
    export_groups({"Skin"}, false);
    // Counts the stored elements; SKIN_ELEMENT_COUNT is the number the other tests use for those
    // in memory.
    EXPECT_EQ(crudini_keys(file, "Colors").size(), size_t(SKIN_ELEMENT_STORED_COUNT));
    EXPECT_EQ(crudini_get(file, "Colors", "WindowBackground"), element_text_of(SKIN_WINDOW_BACKGROUND) + "\n");
    // A skin export must not bring ordinary settings along.
    EXPECT_TRUE(crudini_keys(file, "Korvex").empty());
    EXPECT_EQ(titles, std::vector<std::string>{"Export Korvex Settings save"});

    const std::string sound = root + "/sound.kxs";
    answer_files(sound);
    export_groups({"Sound"}, false);
    EXPECT_EQ(crudini_keys(sound, "Korvex"), (std::vector<std::string>{"SoundEnabled", "SoundDisableMW"}));
    EXPECT_TRUE(crudini_keys(sound, "Colors").empty());
    // Remembered: the next dialog starts at the last file.
    export_groups({"Windows\\Caption\\Buttons"}, false);
    // The third export starts at sound.kxs, the file chosen by the second, and not at the first
    // file.
    EXPECT_EQ(proposals.back(), sound);
    std::vector<std::string> keys = crudini_keys(sound, "Korvex");
    // Two keys from the earlier Sound export and nine for the buttons: without overwrite the new
    // group is added to what the file holds.
    EXPECT_EQ(keys.size(), 2u + 9u);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "BA_Close"), keys.end());
    // The caption's font is a neighbour of the buttons but belongs to another group, so it must
    // stay out.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "CaptionFontFace"), keys.end());
    // Overwrite: only the second export remains.
    export_groups({"Sound"}, true);
    EXPECT_EQ(crudini_keys(sound, "Korvex"), (std::vector<std::string>{"SoundEnabled", "SoundDisableMW"}));
}

TEST_F(InterfaceFilesTest, RoundTripOfEveryGroupReturnsEverySetting)
{
    // Without a cipher the password below could not be stored or exported; this fails early if the
    // fixture's key was not taken.
    ASSERT_NE(config_cipher(), nullptr);
    // Line breaks only where settings.ini can hold them: in the escaped
    // and the encrypted settings.
    setting_write(SETTING_ID_SMTP_SERVER, 0, Var("a=b \"quoted\" 'single' ;x #y"));
    // Quotes, equals signs and line breaks are the characters most likely to be lost or misread in
    // an ini file.
    setting_write(SETTING_ID_SMTP_PASSWORD, 0, Var("pa=ss\r\nword\""));
    setting_write(SETTING_ID_DNS_ADDRESS, 0, Var("10.0.0.1=\"x\"\r\n10.0.0.2"));
    setting_write(SETTING_ID_CONTROL_FONT_FACE, 0, Var("Face \"One\"=2"));
    setting_write(SETTING_ID_GAP_FACTOR, 0, Var(0.4));
    std::vector<Var> before;
    for (int id = 0; id < SETTING_COUNT; ++id)
        before.push_back(setting_value(id));
    std::vector<std::string> elements_before;
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        elements_before.push_back(element_text_of(n));

    open_editor();
    const std::string file = root + "/all.kxs";
    answer_files(file);
    // The last argument lets secrets into the file, which the round trip needs to bring the
    // password back.
    export_groups(settings_export_groups(), false, true);
    // The password only encrypted.
    String raw_password;
    // Read raw, so the text is what the file holds and not a decrypted value.
    ASSERT_TRUE(ini_read_raw(&raw_password, "Korvex", "SMTP_Password", file.c_str()));
    const std::string stored_password = narrow(raw_password);
    EXPECT_EQ(stored_password.find("word"), std::string::npos);
    // The literal is in two parts because "\xFF0" would be read as one longer hex number. The
    // stored text starts with the byte FF and then the character 0.
    EXPECT_EQ(stored_password.rfind("\xFF" "0", 0), 0u);

    // Settings and elements are moved away from the saved state, and one element from its default
    // as well, so the equalities below can only come from the import.
    settings_reset_all();
    skin_elements_to_defaults();
    skin_element_colour_set(SKIN_WINDOW_BACKGROUND, Color(0x010203));
    g_editor_answer = k_yes; // the networking groups too
    editor->command(IE_IMPORT_SETTINGS);
    // One question for the whole import, although the file holds more than one networking group.
    EXPECT_EQ(boxes().size(), 1u);
    for (int id = 0; id < SETTING_COUNT; ++id) {
        // Settings without a section are in no export group, so the reset above stands for them.
        if (!setting_get(id)->section[0])
            continue;
        // Compared as the text settings.ini holds: a value read back takes
        // the setting's own type.
        EXPECT_EQ(narrow(setting_value(id).as_string()), narrow(before[size_t(id)].as_string())) << setting_get(id)->key;
    }
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        EXPECT_EQ(element_text_of(n), elements_before[size_t(n)]) << n;
}

TEST_F(InterfaceFilesTest, SecretsStayOutUnlessAskedAndNetworkingAsksFirst)
{
    setting_write(SETTING_ID_SMTP_PASSWORD, 0, Var("secret"));
    setting_write(SETTING_ID_DNS_ADDRESS, 0, Var("192.0.2.1"));
    open_editor();
    const std::string file = root + "/net.kxs";
    answer_files(file);
    // The secrets flag is left off: the SMTP group is chosen, yet its password must not be in the
    // file.
    export_groups({"Networking\\SMTP", "Networking\\DNS", "Sound"}, false);
    std::vector<std::string> keys = crudini_keys(file, "Korvex");
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "SMTP_Password"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "DNS_Address"), keys.end());

    // Changes the file behind the editor's back: a networking value, an ordinary one, an unknown
    // key and a value out of range. Each meets a different rule in the import.
    ASSERT_TRUE(ini_write_string("Korvex", "DNS_Address", "203.0.113.9", file.c_str()));
    ASSERT_TRUE(ini_write_string("Korvex", "SoundEnabled", "0", file.c_str()));
    ASSERT_TRUE(ini_write_string("Korvex", "NoSuchSetting", "1", file.c_str()));
    ASSERT_TRUE(ini_write_string("Korvex", "ToolbarHeight", "7", file.c_str()));
    g_editor_answer = k_no;
    (void)boxes();
    editor->command(IE_IMPORT_SETTINGS);
    const std::vector<std::string> asked = boxes();
    // The networking question comes once, not once for each key.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Import Networking Settings|", 0), 0u);
    // No holds back the networking settings alone; the sound setting from the same file is taken
    // over, and the unknown key stops nothing.
    EXPECT_EQ(narrow(setting_get_string(SETTING_ID_DNS_ADDRESS)), "192.0.2.1");
    EXPECT_FALSE(setting_get_bool(SETTING_ID_SOUND_ENABLED));
    // Out of range: the setting's own limit.
    EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_TOOLBAR_HEIGHT), 1.0);
    g_editor_answer = k_yes;
    // The same file again, now with Yes, so the answer is the only difference.
    editor->command(IE_IMPORT_SETTINGS);
    EXPECT_EQ(narrow(setting_get_string(SETTING_ID_DNS_ADDRESS)), "203.0.113.9");
}

TEST_F(InterfaceFilesTest, UnreadableImportsFailAndChangeNothing)
{
    open_editor();
    setting_write(SETTING_ID_GAP_FACTOR, 0, Var(0.3));
    // The first path does not exist; the second is a folder, which exists but cannot be read as a
    // settings file.
    for (const std::string& path : {root + "/missing.kxs", root}) {
        SCOPED_TRACE(path);
        answer_files(path);
        editor->command(IE_IMPORT_SETTINGS);
        // This box has no title, hence the leading bar.
        EXPECT_EQ(boxes(), std::vector<std::string>{"|Import failed."});
        EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_GAP_FACTOR), 0.3);
    }
}

TEST_F(InterfaceFilesTest, AllDefaultsKeepTheKeptSettings)
{
    // Three values that differ from their defaults: two that must survive the command and one that
    // must not.
    setting_write(SETTING_ID_SMTP_SERVER, 0, Var("mail.example.org"));
    setting_write(SETTING_ID_SOUND_ENABLED, 0, Var(false));
    setting_write(SETTING_ID_GAP_FACTOR, 0, Var(0.6));
    open_editor();
    // No leaves even the setting that would be reset at 0.6.
    g_editor_answer = k_no;
    editor->command(IE_ALL_DEFAULTS);
    EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_GAP_FACTOR), 0.6);
    g_editor_answer = k_yes;
    editor->command(IE_ALL_DEFAULTS);
    EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_GAP_FACTOR), 0.25);
    // A server address and the sound setting are among those that the command leaves alone, while
    // the gap went from 0.6 to its default 0.25.
    EXPECT_EQ(narrow(setting_get_string(SETTING_ID_SMTP_SERVER)), "mail.example.org");
    EXPECT_FALSE(setting_get_bool(SETTING_ID_SOUND_ENABLED));
    // The controls show the new values.
    EXPECT_EQ(editor->control_for_setting(SETTING_ID_GAP_FACTOR)->scroll_value_get(), 25);
}

TEST_F(InterfaceFilesTest, SkinExportVersionsAndSaveAsMakesCurrent)
{
    open_editor();
    // An existing file at version 7 becomes 8.
    const std::string other = root + "/elsewhere";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    test_world::write_file(other + "/Seven.skin", "[Meta]\nVersion=7\n");
    answer_files(other + "/Seven.skin");
    editor->command(IE_EXPORT_SKIN);
    // Exporting over a file raises the version found in it by one.
    EXPECT_EQ(crudini_get(other + "/Seven.skin", "Meta", "Version"), "8\n");
    EXPECT_EQ(crudini_keys(other + "/Seven.skin", "Colors").size(), size_t(SKIN_ELEMENT_STORED_COUNT));
    // Nothing configured and nothing remembered before: the user's
    // documents (the home folder here), never the shipped skins' folder.
    EXPECT_EQ(proposals.back(), narrow(documents_folder()));
    EXPECT_NE(proposals.back(), shared);
    // A new file keeps 0, or 1 in developer mode.
    answer_files(other + "/New.skin");
    editor->command(IE_EXPORT_SKIN);
    EXPECT_EQ(skin_file_version_get(String::from_cstr((other + "/New.skin").c_str())), 0);
    // The remembered file's own folder is proposed next.
    EXPECT_EQ(proposals.back(), other);
    developer_mode_set(true);
    answer_files(other + "/Dev.skin");
    editor->command(IE_EXPORT_SKIN);
    // The new file got 0 without developer mode and 1 with it.
    EXPECT_EQ(skin_file_version_get(String::from_cstr((other + "/Dev.skin").c_str())), 1);
    developer_mode_set(false);

    // Save as elsewhere: written, the configured skin kept.
    answer_files(other + "/Away.skin");
    editor->command(IE_SAVE_SKIN_AS);
    // The file lies outside the skins folder, so it could not be loaded by name later and must not
    // become the configured skin.
    EXPECT_TRUE(skin_name_get().length == 0);
    EXPECT_EQ(editor->title_get(), "Korvex Configuration");
    // Save as into the skins folder (named through a link to it): current.
    ASSERT_EQ(symlink(shared.c_str(), (root + "/link").c_str()), 0);
    // The text of this path differs from the skins folder's path. To see that they are the same
    // folder the link has to be followed.
    answer_files(root + "/link/Mine.skin");
    editor->command(IE_SAVE_SKIN_AS);
    EXPECT_EQ(narrow(skin_name_get()), "Mine.skin");
    EXPECT_EQ(editor->title_get(), "Korvex Configuration - Mine");
    // The proposal then names the configured skin.
    answer_files("");
    editor->command(IE_SAVE_SKIN_AS);
    // The folder is still "elsewhere" though the last file went into the skins folder: saving
    // there changed the configured name but not the remembered folder.
    EXPECT_EQ(proposals.back(), other + "/Mine.skin");
}

TEST_F(InterfaceFilesTest, SaveAsksOnlyOverAnExistingFile)
{
    open_editor();
    // Save takes its target from the configured name: this one stands for Mine.skin in the skins
    // folder, which does not exist yet.
    skin_name_set(String::from_cstr("Mine.skin"));
    const std::string path = shared + "/Mine.skin";
    // Missing: written without a question.
    editor->command(IE_SAVE_SKIN);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(crudini_keys(path, "Colors").size(), size_t(SKIN_ELEMENT_STORED_COUNT));
    // Present: asked; Cancel writes nothing.
    skin_element_colour_set(SKIN_WINDOW_BACKGROUND, Color(0x0000FF));
    // The second button is Cancel in this box. The colour was changed first, so a write in spite
    // of it would show in the file.
    g_editor_answer = k_no;
    editor->command(IE_SAVE_SKIN);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Save Skin|Overwrite the \"Mine\" skin with the current settings?"});
    // crudini ends its output with a line break, so one is added to the element's text on each
    // comparison. The file still holds the colour from the first save.
    EXPECT_NE(crudini_get(path, "Colors", "WindowBackground"), element_text_of(SKIN_WINDOW_BACKGROUND) + "\n");
    g_editor_answer = k_yes;
    editor->command(IE_SAVE_SKIN);
    // After Yes the same question leads to a write, and the file has the new colour.
    EXPECT_EQ(crudini_get(path, "Colors", "WindowBackground"), element_text_of(SKIN_WINDOW_BACKGROUND) + "\n");
}

TEST_F(InterfaceFilesTest, SkinImportAppliesOnlySkinSettings)
{
    open_editor();
    setting_write(SETTING_ID_SMTP_SERVER, 0, Var("mine.example.org"));
    const std::string path = root + "/Shared.skin";
    // Mixes a colour, a mail server and a setting that belongs to the look; a skin file may change
    // the first and the last, but not the server.
    test_world::write_file(path, "[Colors]\nWindowBackground=C=0,0,255\n[Korvex]\nSMTP_Server=evil.example.org\n"
                                 "BlackWindowEdge=0\n");
    answer_files(path);
    editor->command(IE_IMPORT_SKIN);
    EXPECT_EQ(narrow(setting_get_string(SETTING_ID_SMTP_SERVER)), "mine.example.org");
    // Shows that the settings section was read and not skipped as a whole.
    EXPECT_FALSE(setting_get_bool(SETTING_ID_BLACK_WINDOW_EDGE));
    EXPECT_EQ(titles.back(), "Import Skin open");
    // An unreadable file: "Import failed." and nothing changes.
    (void)boxes();
    // Taken after the good import, so the failed one is checked against the look that import left.
    const std::string look = element_text_of(SKIN_WINDOW_BACKGROUND);
    answer_files(root + "/none.skin");
    editor->command(IE_IMPORT_SKIN);
    EXPECT_EQ(boxes(), std::vector<std::string>{"|Import failed."});
    EXPECT_EQ(element_text_of(SKIN_WINDOW_BACKGROUND), look);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// A settings.ini that holds only what the user changed: an import writes
// every key of its file, F11 one more; "No" takes them away again (the
// file as it was, byte for byte), and the windows hear the font go back.
// The import of a font that differs from the one in effect is heard
// whatever came before it.
TEST_F(InterfaceFilesTest, NoAfterAnImportAndF11LeavesSettingsIniAsItWas)
{
    // Puts a single key into a settings.ini that the fixture has removed, so the file holds one
    // user change and nothing else.
    setting_write(SETTING_ID_GAP_FACTOR, 0, Var(0.4));
    const std::string before = file_bytes(settings_ini_path());
    ASSERT_NE(before.find("GapFactor"), std::string::npos);
    // The font size must not be stored yet; the point is that reverting removes keys which were
    // not there before, and not just resets their values.
    ASSERT_EQ(before.find("ControlFontSize"), std::string::npos);
    InterfaceEditorWindow& ed = open_editor();
    // Also the base for the larger size below, which goes through a whole number, so the size at
    // the opening has to be whole.
    const double at_open = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    // F11 and Undo all first, then the export and the import.
    ed.font_size_step(1.0);
    // A first change and revert before the import: the second revert must still know the state of
    // the opening.
    ed.revert_all();
    EXPECT_EQ(file_bytes(settings_ini_path()), before) << "Undo all left F11's key";
    const std::string file = root + "/all.kxs";
    answer_files(file);
    export_groups(settings_export_groups(), false);
    const std::string larger = std::to_string(int(at_open) + 4);
    // Edits the exported file from outside so that it holds a size different from the one in
    // effect: with 9 at the opening it becomes 13. No spaces are put around the equals sign.
    ASSERT_EQ(std::system(("crudini --ini-options=nospace --set '" + file + "' Korvex ControlFontSize " + larger).c_str()), 0);
    (void)changed_broadcasts();
    ASSERT_TRUE(settings_import_read(String::from_cstr(file.c_str()), [] { return false; }));
    const std::vector<int> heard = changed_broadcasts();
    // The windows have to hear of the imported font although the revert before has just sent its
    // own changes.
    EXPECT_NE(std::find(heard.begin(), heard.end(), SETTING_ID_CONTROL_FONT_SIZE), heard.end());
    EXPECT_EQ(setting_get_double(SETTING_ID_CONTROL_FONT_SIZE), at_open + 4);
    // On top of the import, so the size is now the opening's plus 5 and the revert has two layers
    // to undo.
    ed.font_size_step(1.0);
    ASSERT_TRUE(ed.is_modified());

    g_editor_answer = k_no;
    // No takes back both the import and the step, and the window may close.
    EXPECT_TRUE(ed.may_close(8));
    EXPECT_EQ(setting_get_double(SETTING_ID_CONTROL_FONT_SIZE), at_open);
    const std::vector<int> back = changed_broadcasts();
    // Bringing back the file is not enough: windows that already use the larger font need the
    // broadcast to go back.
    EXPECT_NE(std::find(back.begin(), back.end(), SETTING_ID_CONTROL_FONT_SIZE), back.end());
    // Compared as bytes, so keys that the import added would show even with their default values.
    EXPECT_EQ(file_bytes(settings_ini_path()), before);
    EXPECT_FALSE(ed.is_modified());
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The sample of a combobox with the focus looks focused though the editor
// keeps the keys: in the focus colours with separate focus elements, else
// in the editbox colours at the focus brightness; disabled, neither.
TEST_F(InterfaceEditorTest, TheFocusedComboboxSampleLooksFocused)
{
    InterfaceEditorWindow& ed = open_editor();
    ComboboxControl& combo = ed.preview_active.dynamic_combo;
    // The sample does not hold the real focus, so the focused look tested below must come from the
    // sample itself.
    ASSERT_FALSE(combo.flag_test(CONTROL_FOCUSED));
    // The settings in this test are written without storing, so settings.ini plays no part in it.
    setting_write(SETTING_ID_SEPARATE_FOCUS, SETTING_WRITE_NO_STORE, Var(true));
    EXPECT_EQ(combo.skin_background_index(), uint32_t(SKIN_CONTROL_BACKGROUND_WITH_FOCUS));
    EXPECT_EQ(combo.skin_text_index(), uint32_t(SKIN_CONTROL_TEXT_WITH_FOCUS));
    // With colours of its own for the focus, the background is not shaded as well; 1.0 leaves it
    // unchanged.
    EXPECT_EQ(combo.focus_shade_get(), 1.0);
    setting_write(SETTING_ID_SEPARATE_FOCUS, SETTING_WRITE_NO_STORE, Var(false));
    setting_write(SETTING_ID_FOCUS_BRIGHTNESS, SETTING_WRITE_NO_STORE, Var(0.6));
    EXPECT_EQ(combo.skin_background_index(), uint32_t(SKIN_EDITBOX_BACKGROUND));
    // Without separate focus colours the setting's value is the shade: 0.6 here.
    EXPECT_DOUBLE_EQ(combo.focus_shade_get(), 0.6);
    setting_write(SETTING_ID_FOCUS_BRIGHTNESS, SETTING_WRITE_NO_STORE, Var(5.0));
    EXPECT_DOUBLE_EQ(combo.focus_shade_get(), 2.0) << "held to 0.2..2.0";
    // The static combobox beside it keeps the plain look.
    EXPECT_EQ(ed.preview_active.static_combo.focus_shade_get(), 1.0);
    // The brightness is still 5.0 at this point, so 1.0 shows that a disabled sample ignores it.
    combo.enabled_set(false);
    EXPECT_EQ(combo.focus_shade_get(), 1.0);
}

} // namespace
} // namespace kx
