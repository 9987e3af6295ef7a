// The read-only text control: made by the factory under code 8 and copied,
// its set-up, its minimum height and width, its keys (Space and clicks
// going to the window, Ctrl+S and Ctrl+Shift+P to the command dispatch),
// that it cannot be disabled, and right-to-left lines in fribidi's order.

#include "tests/controls/edit/edit_world.h"

#include "controls/kx_text_control.h"
#include "draw/kx_memory_dc.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/support/fribidi_order.h"
#include "window/kx_window_input.h"

namespace kx::edit_test {
namespace {

class TextControlTest : public EditTest {
public:
    std::vector<std::unique_ptr<Control>> owned;
    TextControl& text(const char* t, int width = 200)
    {
        Control* c = control_create_by_type(CONTROL_TYPE_TEXT);
        EXPECT_NE(c, nullptr);
        owned.emplace_back(c);
        TextControl& tc = *static_cast<TextControl*>(c);
        tc.parent_set(&w);
        tc.rect_set(Rect(10, 10, 10 + width - 1, 209));
        tc.shown_set(true);
        tc.text_set(t);
        return tc;
    }
    void TearDown() override
    {
        owned.clear();
        EditTest::TearDown();
    }
};

TEST_F(TextControlTest, FactoryAndSetUp)
{
    TextControl& t = text("Hello");
    EXPECT_EQ(t.type_get(), CONTROL_TYPE_TEXT);
    EXPECT_TRUE(t.options & EDIT_READ_ONLY);
    EXPECT_TRUE(t.multiline());
    EXPECT_TRUE(t.flag_test(CONTROL_UNFOCUSABLE));
    EXPECT_EQ(t.border_width_get(), 0);
    EXPECT_TRUE(t.options2 & EDIT2_NO_SEARCH);
    EXPECT_EQ(t.minimum_lines, 1);
    EXPECT_EQ(t.text_flags, 0u);
    EXPECT_TRUE(t.is_default());
    std::unique_ptr<Control> copy(control_clone(&t));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type_get(), CONTROL_TYPE_TEXT);
    EXPECT_EQ(units(*static_cast<TextControl*>(copy.get())), u"Hello");
}

TEST_F(TextControlTest, MinimumHeight)
{
    {
        SCOPED_TRACE("empty, flags 0: height 0; one-line flag: one line");
        TextControl& t = text("");
        EXPECT_EQ(t.min_height_get(200), 0);
        t.text_flags = TEXT_ONE_LINE_HEIGHT;
        EXPECT_EQ(t.min_height_get(200), t.layout_text.line_height());
        EXPECT_GT(t.min_height_get(200), 0);
    }
    {
        SCOPED_TRACE("a long text wraps and grows in a narrow width");
        TextControl& t = text("one two three four five six seven eight nine ten eleven twelve");
        const int wide = t.min_height_get(2000);
        const int narrow = t.min_height_get(60);
        EXPECT_EQ(wide, t.layout_text.line_height());
        EXPECT_GE(narrow, 4 * t.layout_text.line_height());
        EXPECT_EQ(t.min_height_get(0), 0);
        t.text_flags = TEXT_ONE_LINE_HEIGHT;
        EXPECT_EQ(t.min_height_get(60), wide);
        EXPECT_GT(t.natural_width_get(), 100);
    }
}

TEST_F(TextControlTest, KeysCopyAndNothingTyped)
{
    TextControl& t = text("copy me");
    t.selection_set(0, 4);
    EXPECT_TRUE(t.key_down('C', KEY_MOD_CTRL));
    EXPECT_EQ(clipboard_text_w(), u"copy");
    EXPECT_FALSE(t.key_down('x', 0));
    EXPECT_FALSE(t.key_down(KEY_BACKSPACE, 0));
    EXPECT_EQ(units(t), u"copy me");
    // Searching is off: Ctrl+F and F3 pass on.
    EXPECT_FALSE(t.key_down('F', KEY_MOD_CTRL));
    EXPECT_FALSE(t.key_down(KEY_F1 + 2, 0));
    // Alt keys pass on; a scroll that cannot move beeps but is handled.
    EXPECT_FALSE(t.key_down('C', KEY_MOD_CTRL | KEY_MOD_ALT));
    const uint64_t beeps = edit_beep_count();
    EXPECT_TRUE(t.key_down(KEY_UP, 0));
    EXPECT_EQ(edit_beep_count(), beeps + 1);
}

TEST_F(TextControlTest, NeverDisabledAndTitleLooks)
{
    TextControl& t = text("Title");
    t.enabled_set(false);
    EXPECT_FALSE(t.flag_test(CONTROL_DISABLED));
    t.title_style_set();
    EXPECT_EQ(t.layout_text.format_code, TEXT_FORMAT_CENTRED);
    EXPECT_DOUBLE_EQ(t.text_zoom_get(), 1.12);
    EXPECT_TRUE(t.right_text_set("right"));
    EXPECT_EQ(t.layout_text.format_code, TEXT_FORMAT_RIGHT);
    EXPECT_EQ(units(t), u"right");
}

// A window that writes down the text controls' events.
class EventWindow : public AttachedWindow {
public:
    std::vector<std::string> events;
    bool text_control_event(Control*, int32_t x, int32_t y, uint32_t modifiers) override
    {
        events.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(modifiers));
        return true;
    }
};

// A text control that writes down the commands its keys dispatch.
class DispatchText : public TextControl {
public:
    std::vector<int32_t> commands;
    bool command_dispatch(int32_t id) override
    {
        commands.push_back(id);
        return false;
    }
};

TEST_F(TextControlTest, SpaceClicksAndDispatchedKeys)
{
    EventWindow ew;
    ASSERT_NE(native_attach(ew), HWND(0));
    DispatchText t;
    t.parent_set(&ew);
    t.rect_set(Rect(10, 10, 209, 109));
    t.shown_set(true);
    t.text_set("Some text to look at");
    struct Row {
        const char* note;
        uint32_t key, modifiers;
        bool handled;
        int32_t command; // 0: none dispatched
        const char* event; // "": none sent to the window
    };
    const Row rows[] = {
        {"Space goes to the window without a point", KEY_SPACE, 0, true, 0, "-1,-1,0"},
        {"Shift+Space is not the text control's", KEY_SPACE, KEY_MOD_SHIFT, false, 0, ""},
        {"Ctrl+S asks for the statistics report", 'S', KEY_MOD_CTRL, true, 11380, ""},
        {"Ctrl+Shift+S is not a key of it", 'S', KEY_MOD_CTRL | KEY_MOD_SHIFT, false, 0, ""},
        {"Ctrl+Shift+P prints", 'P', KEY_MOD_CTRL | KEY_MOD_SHIFT, true, 11012, ""},
        {"Ctrl+P alone is left to the window", 'P', KEY_MOD_CTRL, false, 0, ""},
        {"Alt keys pass on", 'S', KEY_MOD_CTRL | KEY_MOD_ALT, false, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        t.commands.clear();
        ew.events.clear();
        EXPECT_EQ(t.key_down(row.key, row.modifiers), row.handled);
        if (row.command)
            EXPECT_EQ(t.commands, std::vector<int32_t>{row.command});
        else
            EXPECT_TRUE(t.commands.empty());
        EXPECT_EQ(notes_joined(ew.events), row.event);
        EXPECT_EQ(units(t), u"Some text to look at");
    }
    // A click goes to the window with its point and the modifier bits
    // marked by 8, and counts as handled.
    ew.events.clear();
    EXPECT_TRUE(t.click(40, 20, MOUSE_CTRL));
    EXPECT_EQ(notes_joined(ew.events), "40,20,10");
    // Without a window the click still counts as handled.
    DispatchText lone;
    EXPECT_TRUE(lone.click(1, 1, 0));
    EXPECT_TRUE(lone.key_down(KEY_SPACE, 0));
    t.parent_set(nullptr);
}

// A header line in Hebrew with Latin inside (as the viewer shows a
// subject) reads in fribidi's order: it paints what the same characters
// already in that order, held left to right by an override, paint.
TEST_F(TextControlTest, RightToLeftLinesReadInFribidisOrder)
{
    auto picture = [&](const std::u16string& line, std::vector<uint32_t>& pixels) {
        TextControl& t = text("", 380);
        t.text_set_w(line.c_str());
        MemoryDC dc;
        ASSERT_NE(dc.dib_create(Size(420, 220), 32), HBITMAP(0));
        dc.rect_fill(Rect(0, 0, 419, 219), 0xFFFFFF);
        t.paint(dc);
        pixels.clear();
        for (int y = 0; y < 220; ++y)
            for (int x = 0; x < 420; ++x)
                pixels.push_back(pf_get_pixel(dc.hdc_get(), x, y) & 0xFFFFFF);
        dc.memory_release();
    };
    const std::u16string lines[] = {
        u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1",
        u"\u05E9\u05DC\u05D5\u05DD Hello World \u05E2\u05D5\u05DC\u05DD.",
        u"Re: \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD again",
    };
    for (const std::u16string& line : lines) {
        SCOPED_TRACE(test_support::utf8_of(line));
        const std::vector<int> order = test_support::fribidi_visual_to_logical(line);
        ASSERT_EQ(order.size(), line.size()) << "the fribidi command (package libfribidi-bin) answers";
        std::u16string shown = u"\u202D";
        for (int i : order)
            shown += line[size_t(i)];
        std::vector<uint32_t> drawn, expected;
        picture(line, drawn);
        picture(shown, expected);
        EXPECT_TRUE(drawn == expected);
        EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0xFFFFFF; }), 20);
    }
}

} // namespace
} // namespace kx::edit_test
