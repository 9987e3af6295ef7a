// The colour field: value forms, the undo list, clipboard text, the picker
// slot and its guard, the focus frame and the saved state.

#include "tests/controls/combo/combo_world.h"

#include "controls/pickers/kx_color_edit.h"
#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "tests/support/pixel_golden.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using combo_world::MemorySerializer;

// The picker slot is filled with a free function, so the tests script it and read it back through
// these globals. SetUp() resets them before each test.
int g_picker_calls = 0;
uint32_t g_picker_answer = 0;
bool g_picker_confirms = true;
// When set, the fake picker tries to open this control's picker again from inside the running
// call, and g_reentered keeps the answer.
ColorEditControl* g_reentry = nullptr;
bool g_reentered = false;

// Stands for the user's choice. The colour is written even when the answer is a cancel, so a
// control that ignored the return value would be caught with the wrong colour.
bool picker_fake(ColorPickerRequest& r)
{
    ++g_picker_calls;
    // A second open from the same control while the first runs is refused.
    if (g_reentry)
        g_reentered = g_reentry->picker_open();
    r.colour = g_picker_answer;
    return g_picker_confirms;
}

// Builds a fresh menu on each call, because its entries depend on the control's state at that
// moment, such as whether there is anything to undo.
std::vector<std::string> menu_of(ColorEditControl& c)
{
    Menu m;
    c.context_menu_build(m, 0, Point());
    std::vector<std::string> out;
    combo_world::ComboboxTest::menu_texts(m, out);
    return out;
}

// The whole text must match, including the tab and the shortcut behind it.
bool has(const std::vector<std::string>& v, const std::string& s)
{
    for (const std::string& x : v)
        if (x == s)
            return true;
    return false;
}

// An assertion here leaves only this helper, not the test that called it. An empty text is put on
// the clipboard with length 0.
void clipboard_text(const char* text)
{
    String s;
    s.set(text, int(std::char_traits<char>::length(text)));
    ASSERT_TRUE(clipboard_set_text(s));
}

// Starts each test with empty dialog slots, so that no picker exists until install_picker() is
// called, and puts the former slots back afterwards.
class ColorEditTest : public combo_world::ComboboxTest {
public:
    void SetUp() override
    {
        ComboboxTest::SetUp();
        g_picker_calls = 0;
        g_picker_answer = 0;
        g_picker_confirms = true;
        g_reentry = nullptr;
        g_reentered = false;
        previous = dialog_slots_set(DialogSlots{});
    }
    void TearDown() override
    {
        // The slots are restored before the base class takes its world down, the reverse of the
        // order in SetUp().
        dialog_slots_set(previous);
        ComboboxTest::TearDown();
    }
    void install_picker()
    {
        DialogSlots s;
        s.color_picker = picker_fake;
        dialog_slots_set(s);
    }
    // The key goes to the window, which passes it on, so the control under test needs the focus
    // first.
    void press(uint32_t k, uint32_t mods = 0) { w.controls_key_down(k, mods); }
    DialogSlots previous;
};

// A colour number has red in its lowest byte while the text has red first: "FF8000" is red FF,
// green 80, blue 00 and becomes 0x000080FF. Anything with bits above the low 24, such as
// 0x01FFFFFF, turns black.
TEST_F(ColorEditTest, HighBitsGiveBlackAndValueFormsReadAndWrite)
{
    ColorEditControl c;
    c.color_set(0x01FFFFFF, 0);
    EXPECT_EQ(c.color, 0u);
    c.color_set(0x00336699, 0);
    // out is the text read back, which shows the normal form: no hash sign, no blanks, capital
    // letters. Text that can't be read becomes black, and so does a decimal part over 255 or a
    // missing part.
    struct Case {
        int32_t form;
        const char* in;
        uint32_t colour;
        const char* out;
    } cases[] = {
        {COLOR_VALUE_HEX, "996633", 0x00336699, "996633"},
        {COLOR_VALUE_HEX, "#FF8000", 0x000080FF, "FF8000"},
        {COLOR_VALUE_HEX, "  ff8000 ", 0x000080FF, "FF8000"},
        {COLOR_VALUE_HEX, "nonsense", 0, "000000"},
        {COLOR_VALUE_HEX, "", 0, "000000"},
        {COLOR_VALUE_DECIMAL, "255,128,0", 0x000080FF, "255,128,0"},
        {COLOR_VALUE_DECIMAL, "256,0,0", 0, "0,0,0"},
        {COLOR_VALUE_DECIMAL, "1,2", 0, "0,0,0"},
    };
    for (const Case& k : cases) {
        c.value_form = k.form;
        // Emptied for each case, so that a count of 0 afterwards speaks for this value_set()
        // alone.
        c.undo.clear();
        c.value_set(Var(k.in));
        EXPECT_EQ(c.color, k.colour) << k.in;
        EXPECT_EQ(c.undo.count, 0) << "value set records no undo step";
        Var v;
        c.value_get(v);
        // The data pointer is checked for null before a std::string is built from it.
        const String t = v.as_string();
        EXPECT_EQ(std::string(t.data ? t.data : "", size_t(t.length)), k.out) << k.in;
    }
    // The number form carries the colour number as it is, without swapping red and blue as the
    // text forms do.
    c.value_form = COLOR_VALUE_NUMBER;
    c.value_set(Var(0x00ABCDEF));
    Var v;
    c.value_get(v);
    EXPECT_EQ(v.as_int(), 0x00ABCDEF);
    c.default_value_set(Var(0x00ABCDEF));
    EXPECT_TRUE(c.is_default());
    c.color_set(1, 0);
    EXPECT_FALSE(c.is_default());
}

// Each change records the colour it replaces. Setting 1 to 11 records 0 to 10, which is eleven
// entries for ten places, so the oldest, 0, is dropped and the list runs from 10 down to 1.
TEST_F(ColorEditTest, UndoKeepsTheTenBeforeTheLastChangeNewestFirst)
{
    ColorEditControl c;
    EXPECT_FALSE(has(menu_of(c), "Undo\tCtrl+Z")) << "no undo entry before the first change";
    for (uint32_t i = 1; i <= 11; ++i)
        c.color_set(i, 0);
    ASSERT_EQ(c.undo.count, COLOR_UNDO_MAX);
    EXPECT_EQ(*c.undo.at(0), 10u);
    EXPECT_EQ(*c.undo.at(9), 1u) << "0, the first colour, fell off";
    EXPECT_TRUE(has(menu_of(c), "Undo\tCtrl+Z"));
    // A colour already listed moves to the front instead of coming twice.
    c.color_set(3, 0);  // records 11
    // Setting 3 recorded 11 and pushed out 1. Replacing 3 now finds it in the list and moves it to
    // the front, giving 3, 11, 10 and so on, with the count still at ten.
    c.color_set(99, 0); // records 3, listed
    EXPECT_EQ(*c.undo.at(0), 3u);
    EXPECT_EQ(*c.undo.at(1), 11u);
    EXPECT_EQ(c.undo.count, COLOR_UNDO_MAX);
    // Counts the entries equal to 3, since a copy left at the old place would not show at the
    // front.
    int threes = 0;
    for (int i = 0; i < c.undo.count; ++i)
        threes += *c.undo.at(i) == 3u;
    EXPECT_EQ(threes, 1);
    // Ctrl+Z steps back, newest first, without recording.
    put(c);
    c.focus_set(true);
    press('Z', KEY_MOD_CTRL);
    EXPECT_EQ(c.color, 3u);
    // The second step reaches 11 only because the first recorded nothing; had it recorded 99, this
    // one would lead back there.
    press('Z', KEY_MOD_CTRL);
    EXPECT_EQ(c.color, 11u);
}

TEST_F(ColorEditTest, CopyAndPasteTravelAsText)
{
    ColorEditControl c;
    put(c);
    c.focus_set(true);
    c.color_set(0x000080FF, 0);
    press('C', KEY_MOD_CTRL);
    String t;
    ASSERT_TRUE(clipboard_get_text(t));
    // 0x000080FF is written red first, so the text is FF8000, without a hash sign.
    EXPECT_EQ(std::string(t.data, size_t(t.length)), "FF8000");
    clipboard_text("#123456");
    c.menu_command(COLOR_COMMAND_PASTE);
    // Read red first: 12 is red and goes to the lowest byte, 56 is blue and goes to the highest,
    // giving 0x00563412.
    EXPECT_EQ(c.color, 0x00563412u);
    for (const char* junk : {"not a colour at all", "\xff\xfe garbage", ""}) {
        // Set to white before each paste, so that black can only come from the paste and not from
        // the round before.
        c.color_set(0x00FFFFFF, 0);
        clipboard_text(junk);
        press('V', KEY_MOD_CTRL);
        EXPECT_EQ(c.color, 0u) << "unreadable text gives black: " << junk;
    }
}

// Runs first without a picker, in a scope of its own, and then with a new control made after the
// picker is installed.
TEST_F(ColorEditTest, PickerSlotIsDisabledUntilInstalledAndGuardsItself)
{
    {
        ColorEditControl c;
        put(c);
        EXPECT_FALSE(c.button.is_visible_enabled() && !c.button.flag_test(CONTROL_DISABLED))
            << "no picker yet: the button shows disabled";
        EXPECT_FALSE(c.picker_open());
        Menu m;
        c.context_menu_build(m, 0, Point());
        const MenuOption* choose = m.at(1);
        ASSERT_NE(choose, nullptr);
        EXPECT_TRUE(choose->flags & MENU_DISABLED);
    }
    install_picker();
    ColorEditControl c;
    put(c);
    c.focus_set(true);
    EXPECT_FALSE(c.button.flag_test(CONTROL_DISABLED));
    g_picker_answer = 0x00102030;
    // The nested call comes from inside the fake. Had it been let through, the fake would have run
    // again and counted a second call.
    g_reentry = &c;
    press(KEY_SPACE);
    EXPECT_EQ(g_picker_calls, 1) << "the nested open was refused";
    EXPECT_FALSE(g_reentered);
    EXPECT_EQ(c.color, 0x00102030u);
    g_reentry = nullptr;
    // The fake still writes white, so an unchanged colour shows that the control heeds the cancel.
    g_picker_confirms = false;
    g_picker_answer = 0x00FFFFFF;
    press(KEY_DOWN, KEY_MOD_SHIFT);
    EXPECT_EQ(g_picker_calls, 2);
    EXPECT_EQ(c.color, 0x00102030u) << "cancelled: unchanged";
    // A disabled control refuses to open although a picker is installed.
    c.enabled_set(false);
    EXPECT_FALSE(c.picker_open());
}

TEST_F(ColorEditTest, ChangeCommandIsPostedAndLoadingClearsUndo)
{
    ColorEditControl c;
    put(c);
    c.change_command = COLOR_COMMAND_CHANGED;
    (void)posted_commands();
    c.color_set(7, 0);
    // The quiet flag holds back the command, not the change: one command is posted for the two
    // calls, and the colour saved below is 8.
    c.color_set(8, COLOR_SET_QUIET);
    const std::vector<uint32_t> posted = posted_commands();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], uint32_t(COLOR_COMMAND_CHANGED));

    c.settings_key_set("Colour");
    MemorySerializer s;
    s.saving = true;
    c.state_exchange(s);
    EXPECT_EQ(s.values["Colour"].as_int(), 8);
    s.values["Colour"] = Var(0x00445566);
    s.saving = false;
    // There must be something in the list first, or the count of 0 after loading would prove
    // nothing.
    ASSERT_GT(c.undo.count, 0);
    c.state_exchange(s);
    EXPECT_EQ(c.color, 0x00445566u);
    EXPECT_EQ(c.undo.count, 0);
}

TEST_F(ColorEditTest, FocusFrameIsTheHalfInverseInsideTheSwatch)
{
    ColorEditControl c;
    put(c, Rect(0, 0, 99, 29));
    c.color_set(0x00000000, 0);
    test_pixels::Surface surface(120, 40);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    c.paint(dc);
    const int b = c.border_width_get();
    // With a border of 1 the frame would lie at 3.
    const int inset = 2 * b + 1; // the border, then the frame's own inset
    EXPECT_EQ(surface.pixel(inset, 15), 0u) << "unfocused: the colour only";
    c.focus_state_set(true, false);
    c.paint(dc);
    // The frame is dotted, so one pixel may fall between two dots; six rows down its left side are
    // searched for at least one.
    bool frame = false;
    for (int y = inset; y < inset + 6; ++y)
        frame = frame || surface.pixel(inset, y) == 0x808080u;
    EXPECT_TRUE(frame) << "dots of 0x808080 on black";
    EXPECT_EQ(surface.pixel(inset + 3, 15), 0u) << "inside the frame the colour";
    // A disabled swatch is darkened.
    c.color_set(0x00FFFFFF, 0);
    // The focus is taken away first, so that the pixel read below is affected by the disabling
    // alone.
    c.focus_state_set(false, false);
    c.enabled_set(false);
    c.paint(dc);
    EXPECT_LT(surface.pixel(inset + 3, 15), 0xFFFFFFu);
    EXPECT_GT(surface.pixel(inset + 3, 15), 0u);
    // The context lets go of the surface's handle before either of them is destroyed.
    dc.hdc_set(0);
}

TEST_F(ColorEditTest, TheSwatchLiesOnTheEditFieldSurface)
{
    ColorEditControl c;
    put(c, Rect(0, 0, 99, 29));
    c.layout();
    c.color_set(0x000000FF, 0);
    EXPECT_EQ(c.skin_indexes()[0], uint32_t(SKIN_EDITBOX_BACKGROUND));
    // The surface is filled with a marker colour that paint() should cover completely, so any
    // marker left inside the control is a spot it missed.
    test_pixels::Surface surface(120, 40, 0x123456);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    c.paint(dc);
    const uint32_t field = skin_color_get(SKIN_EDITBOX_BACKGROUND).value & 0xFFFFFFu;
    // If the skin's field colour happened to equal the marker, the checks below could not tell
    // painted from unpainted.
    ASSERT_NE(field, 0x123456u);
    // The column between the swatch and the button, and the swatch's
    // border, show the field's surface; nothing is left unpainted.
    const int gap = c.button.outer_rect().left - 1;
    EXPECT_EQ(surface.pixel(gap, 15), field) << "the gap before the button";
    const int b = c.border_width_get();
    // With no border, column 0 is not a border column and this check would not apply.
    if (b > 0) {
        EXPECT_EQ(surface.pixel(0, 15), field) << "the border";
    }
    // The pixel reads red first, so the colour number 0x000000FF shows up here as 0xFF0000.
    EXPECT_EQ(surface.pixel(gap - 2, 15), 0xFF0000u) << "the swatch, in red";
    // The surface has 4800 pixels and the control covers 100 by 30, or 3000, so exactly 1800
    // markers must remain.
    EXPECT_EQ(surface.count(0x123456), 120 * 40 - 100 * 30) << "only outside the control";
    dc.hdc_set(0);
}

} // namespace
} // namespace kx
