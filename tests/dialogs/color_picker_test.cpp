// The colour swatch's pixels and click, and the colour picker headless on
// the test clock: the map's picture and clicks, the 400 ms press delay, a
// drag making one undo entry, the fields, the HTML code, the clipboard,
// F6, tool mode, the owner's hooks and the map let go when a picker closes.

#include "dialogs/kx_color_picker.h"

#include "core/values/kx_color.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_device_context.h"
#include "tests/support/pixel_golden.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;
using controls_world::g_clock;

class ClickWindow : public AttachedWindow {
public:
    std::vector<int32_t> clicks;
    bool control_clicked(Control*, int32_t command, uint32_t) override
    {
        clicks.push_back(command);
        return true;
    }
};

class ColorPickerTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        dialog_windows_install();
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }

    // The control painted alone on a white surface: its pixels in r as
    // Color values (0x00BBGGRR).
    static std::vector<uint32_t> pixels(Control& c, const Rect& r)
    {
        test_pixels::Surface surface(r.right + 2, r.bottom + 2);
        DeviceContext dc;
        dc.hdc_set(surface.dc());
        c.paint(dc);
        dc.hdc_set(0);
        std::vector<uint32_t> out;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                const uint32_t rgb = surface.pixel(x, y);
                out.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
            }
        return out;
    }
    static uint32_t pixel(Control& c, int x, int y) { return pixels(c, Rect(x, y, x, y))[0]; }

    // A picker over the test window at colour, driven by drive while its
    // loop runs; true when it ended chosen.
    bool run(uint32_t flags, uint32_t colour, const std::function<void(ColorPickerWindow&)>& drive,
             uint32_t* out = nullptr)
    {
        ColorPickerWindow p;
        p.no_state = true;
        p.open(&w, flags);
        p.color_set(colour, 0);
        g_on_shown = [&](WindowBase& win) { drive(static_cast<ColorPickerWindow&>(win)); };
        const bool chosen = p.run_picker();
        if (out)
            *out = p.color;
        return chosen;
    }
    static void press(ColorMapControl& m, int x, int y, uint32_t modifiers = 0) { m.mouse_button_deliver(x, y, modifiers); }
    static void release(ColorMapControl& m, int x, int y)
    {
        m.mouse_button_deliver(x, y, MOUSE_RELEASE | MOUSE_CLICK);
    }
    // A field's new text and the change notice its typing sends.
    static void enter(ColorPickerWindow& p, Editbox& box, const char* text)
    {
        box.text_set(text);
        p.control_change_after(&box);
    }
    static std::string clip_text()
    {
        String s;
        if (!clipboard_get_text(s) || s.length <= 0)
            return "";
        return std::string(s.data, size_t(s.length));
    }
    static void clip_put(const char* text)
    {
        String s;
        s.set(text, int(std::strlen(text)));
        clipboard_set_text(s);
    }
};

TEST_F(ColorPickerTest, SwatchFrameCaptionAndClick)
{
    ClickWindow cw;
    ASSERT_NE(native_attach(cw), HWND(0));
    ColorPreviewControl sw;
    sw.parent_set(&cw);
    sw.rect_set(Rect(10, 10, 89, 49));
    sw.shown_set(true);
    struct Row {
        uint32_t colour;
        uint32_t frame;
    } rows[] = {{0x000000, 0x808080}, {0xFFFFFF, 0x7F7F7F}, {0x0080FF, 0x80007F}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.colour);
        sw.color = row.colour;
        EXPECT_EQ(pixel(sw, 10, 10), row.frame);
        EXPECT_EQ(pixel(sw, 89, 30), row.frame);
        EXPECT_EQ(pixel(sw, 50, 49), row.frame);
        EXPECT_EQ(pixel(sw, 12, 12), row.colour);
    }
    // A caption draws in the frame's colour; an empty one hides it again.
    sw.color = 0;
    const Rect inner(12, 12, 87, 47);
    const std::vector<uint32_t> plain = pixels(sw, inner);
    EXPECT_TRUE(sw.caption_set("Caption"));
    EXPECT_EQ(sw.flags & COLOR_PREVIEW_CAPTION, COLOR_PREVIEW_CAPTION);
    const std::vector<uint32_t> captioned = pixels(sw, inner);
    EXPECT_NE(captioned, plain);
    bool grey = false;
    for (uint32_t p : captioned)
        grey = grey || (p != 0 && (p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == ((p >> 16) & 0xFF));
    EXPECT_TRUE(grey) << "the caption is drawn in the grey contrast colour";
    String got;
    sw.text_get(got);
    EXPECT_EQ(std::string(got.data, size_t(got.length)), "Caption");
    sw.caption_set("");
    EXPECT_EQ(sw.flags & COLOR_PREVIEW_CAPTION, 0u);
    EXPECT_EQ(pixels(sw, inner), plain);

    sw.mouse_button_deliver(40, 30, 0);
    sw.mouse_button_deliver(40, 30, MOUSE_RELEASE | MOUSE_CLICK);
    EXPECT_EQ(cw.clicks, std::vector<int32_t>{COLOR_PREVIEW_COMMAND_CLICKED});
    sw.parent_set(nullptr);
}

// With no width remembered, the window still holds all it lays out: the
// buttons' row and the group stand inside it, not below one line of height.
TEST_F(ColorPickerTest, AFirstShowingHoldsItsWholeContent)
{
    Size client;
    Rect buttons, group;
    (void)run(COLOR_PICKER_TOOL, 0, [&](ColorPickerWindow& p) {
        client = p.client_size_get();
        p.help.rect_get(buttons);
        p.group.rect_get(group);
    });
    EXPECT_GT(buttons.bottom, buttons.top);
    EXPECT_LE(buttons.bottom, client.height);
    EXPECT_LE(group.right, client.width);
}

// The group box is only a frame: a press on a field inside it, as the
// window hands presses out, reaches the field and gives it the keys.
TEST_F(ColorPickerTest, APressOnAFieldInTheGroupReachesTheField)
{
    std::vector<std::string> missed;
    (void)run(0, 0, [&](ColorPickerWindow& p) {
        g_clock += COLOR_PICKER_PRESS_DELAY_MS + 1;
        Editbox* boxes[7] = {&p.fields[0], &p.fields[1], &p.fields[2], &p.fields[3],
                             &p.fields[4], &p.fields[5], &p.html};
        for (int i = 0; i < 7; ++i) {
            const Rect r = boxes[i]->inner_rect();
            const int x = r.left + 3, y = (r.top + r.bottom) / 2;
            (void)p.controls_mouse_button(x, y, 0);
            (void)p.controls_mouse_button(x, y, MOUSE_RELEASE | MOUSE_CLICK);
            if (p.focused_control_get() != boxes[i])
                missed.push_back(std::to_string(i));
        }
    });
    EXPECT_TRUE(missed.empty()) << "fields not reached: " << missed.size();
}

// A field shows three digits beside its spin buttons.
TEST_F(ColorPickerTest, AFieldHasRoomForThreeDigitsBesideItsSpinButtons)
{
    int text_room = 0, digits = 0;
    (void)run(COLOR_PICKER_TOOL, 0, [&](ColorPickerWindow& p) {
        Editbox& f = p.fields[0];
        Rect spin;
        f.spin_up->rect_get(spin);
        text_room = spin.left - f.inner_rect().left;
        digits = 3 * p.default_font_height() * 2 / 3;
    });
    EXPECT_GE(text_room, digits);
}

// The luminosity bar's sun is one character, not its UTF-8 bytes read as
// the 8-bit code page ("\u00e2\u02dc\u20ac").
TEST_F(ColorPickerTest, TheLuminositySunIsOneCharacter)
{
    std::u16string icon;
    (void)run(COLOR_PICKER_TOOL, 0, [&](ColorPickerWindow& p) { icon = p.luminosity_icon.units_get(); });
    EXPECT_EQ(icon, u"\u2600");
}

TEST_F(ColorPickerTest, MapPictureAndClicks)
{
    uint32_t top_left = 0, bottom_left = 0, bottom_right = 0;
    std::vector<uint32_t> bottom_row;
    Rect map_rect;
    run(0, 0x123456, [&](ColorPickerWindow& p) {
        ColorMapControl* m = color_map_control();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->built);
        EXPECT_EQ(m->picture.colour_at(0, 0), 0x0000FFu);
        const uint32_t grey = m->picture.colour_at(0, COLOR_MAP_SIDE - 1);
        EXPECT_TRUE((grey & 0xFF) == ((grey >> 8) & 0xFF) && (grey & 0xFF) == (grey >> 16));
        for (int x = 0; x < COLOR_MAP_SIDE; ++x)
            EXPECT_EQ(m->picture.colour_at(x, COLOR_MAP_SIDE - 1), grey) << x;
        map_rect = m->outer_rect();
        // Painted: the corner is pure red; the bottom row one grey.
        const Rect r = map_rect;
        bottom_row = pixels(*m, Rect(r.left + 2, r.bottom, r.right - 2, r.bottom));
        top_left = pixel(*m, r.left, r.top);
        g_clock += 500;
        p.map_click(r.left, r.top, 0);
        EXPECT_EQ(p.color, 0x0000FFu);
        p.map_click(r.left, r.bottom, 0);
        bottom_left = p.color;
        p.map_click(r.right, r.bottom, 0);
        bottom_right = p.color;
        const uint32_t before = p.color;
        EXPECT_FALSE(p.map_click(r.right + 1, r.top, 0));
        EXPECT_FALSE(p.map_click(r.left, r.top - 1, 0));
        EXPECT_EQ(p.color, before);
    });
    EXPECT_GT(map_rect.right - map_rect.left, 20);
    EXPECT_EQ(top_left, 0x0000FFu);
    ASSERT_FALSE(bottom_row.empty());
    for (uint32_t px : bottom_row)
        EXPECT_EQ(px, bottom_row[0]);
    EXPECT_EQ(bottom_left, bottom_right);
    EXPECT_EQ(bottom_left & 0xFF, (bottom_left >> 8) & 0xFF);
    // The picker closed: the map is nobody's and in no window.
    ASSERT_NE(color_map_control(), nullptr);
    EXPECT_EQ(color_map_control()->picker, nullptr);
    EXPECT_EQ(color_map_control()->parent_get(), nullptr);
}

TEST_F(ColorPickerTest, PressDelayModifiersAndDrag)
{
    run(0, 0x123456, [&](ColorPickerWindow& p) {
        ColorMapControl& m = *color_map_control();
        const Rect r = m.outer_rect();
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        g_clock += 399;
        press(m, cx, cy);
        release(m, cx, cy);
        EXPECT_EQ(p.color, 0x123456u) << "399 ms after opening";
        g_clock += 2;
        press(m, cx, cy, MOUSE_CTRL);
        release(m, cx, cy);
        EXPECT_EQ(p.color, 0x123456u) << "a modifier held";
        const size_t entries = p.undo.size();
        press(m, r.left, r.top);
        EXPECT_EQ(p.color, 0x0000FFu) << "401 ms: picks";
        m.mouse_move(cx, r.top, 0x8);
        m.mouse_move(cx, cy, 0x8);
        const uint32_t dragged = p.color;
        EXPECT_NE(dragged, 0x0000FFu);
        EXPECT_EQ(p.undo.size(), entries) << "nothing while dragging";
        release(m, cx, cy);
        EXPECT_EQ(p.undo.size(), entries + 1) << "one entry on release";
        EXPECT_EQ(p.undo.back(), dragged);
    });
}

TEST_F(ColorPickerTest, FieldsCodeUndoAndOwnerNotices)
{
    ColorPickerWindow p;
    p.no_state = true;
    std::vector<uint32_t> notices;
    p.color_changed_hook = [&](uint32_t c) { notices.push_back(c); };
    p.open(&w, 0);
    p.color_set(0x010203, 0);
    g_on_shown = [&](WindowBase&) {
        // RGB fields: the same colour typed again adds nothing.
        enter(p, p.fields[0], "3");
        enter(p, p.fields[1], "2");
        enter(p, p.fields[2], "1");
        EXPECT_EQ(p.color, 0x010203u);
        const size_t n = p.undo.size();
        enter(p, p.fields[0], "200");
        EXPECT_EQ(p.color, 0x0102C8u);
        EXPECT_EQ(p.undo.size(), n + 1);
        String hex;
        p.html.text_get(hex);
        EXPECT_EQ(std::string(hex.data, size_t(hex.length)), "C80201");
        enter(p, p.fields[0], "200");
        EXPECT_EQ(p.undo.size(), n + 1);
        enter(p, p.fields[0], "999"); // no colour: ignored
        EXPECT_EQ(p.color, 0x0102C8u);

        // The HTML field.
        struct Code {
            const char* text;
            uint32_t colour;
        } codes[] = {{"#ff8000", 0x0080FF}, {"FF8000", 0x0080FF}, {"#GG0000", 0x0080FF}, {"00FF00", 0x00FF00}};
        for (const Code& c : codes) {
            SCOPED_TRACE(c.text);
            enter(p, p.html, c.text);
            EXPECT_EQ(p.color, c.colour);
        }
        // Typed key by key: only the whole code is a colour.
        const size_t before_typing = p.undo.size();
        p.html.text_set("");
        ASSERT_TRUE(p.html.focus_set(true));
        type(p, "#102030");
        EXPECT_EQ(p.color, 0x302010u);
        EXPECT_EQ(p.undo.size(), before_typing + 1);
        enter(p, p.html, "00FF00");
        String red;
        p.fields[1].text_get(red);
        EXPECT_EQ(std::string(red.data, size_t(red.length)), "255");

        // Undo walks back through the colours passed.
        for (uint32_t back : {0x302010u, 0x00FF00u, 0x0080FFu, 0x0102C8u}) {
            p.command(COLOR_PICKER_COMMAND_UNDO);
            EXPECT_EQ(p.color, back);
        }
        EXPECT_TRUE(!p.undo_button.flag_test(CONTROL_DISABLED));

        // 101 changes keep the last 100.
        char text[8];
        for (int i = 0; i < 101; ++i) {
            std::snprintf(text, sizeof text, "%d", i);
            enter(p, p.fields[2], text);
        }
        EXPECT_EQ(p.undo.size(), size_t(COLOR_PICKER_UNDO_MAX));
        EXPECT_EQ(p.undo.back(), uint32_t(100 << 16 | 0x02C8));

        // The luminosity bar: the luminosity field and the colour follow.
        enter(p, p.fields[3], "0");
        enter(p, p.fields[4], "255");
        enter(p, p.fields[5], "128");
        p.luminosity.value_set(255, true);
        String lum;
        p.fields[5].text_get(lum);
        EXPECT_EQ(std::string(lum.data, size_t(lum.length)), "0");
        EXPECT_EQ(p.color, 0u);
        p.command(COLOR_PICKER_COMMAND_ACCEPT);
    };
    EXPECT_TRUE(p.run_picker());
    EXPECT_EQ(p.color, 0u);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), 0u);
    EXPECT_NE(std::find(notices.begin(), notices.end(), 0x0080FFu), notices.end());
}

TEST_F(ColorPickerTest, ClipboardPasteAndBuildText)
{
    uint32_t aqua_light = COLOR_NONE;
    {
        Color c;
        String name;
        int index = 0;
        for (uint32_t v = c.named_first(index, &name).value; v != COLOR_NONE; v = c.named_next(index, &name).value)
            if (std::string(name.data, size_t(name.length)) == "Aqua, Light")
                aqua_light = v;
    }
    ASSERT_NE(aqua_light, COLOR_NONE);
    run(0, 0x000001, [&](ColorPickerWindow& p) {
        struct Row {
            const char* text;
            uint32_t colour;
        } rows[] = {{"12,34,56", 0x38220C}, {"  aqua, light ", aqua_light}, {"junk!", aqua_light},
                    {"", aqua_light}, {"#0000FF", 0xFF0000}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.text);
            clip_put(row.text);
            p.command(COLOR_PICKER_COMMAND_PASTE);
            EXPECT_EQ(p.color, row.colour);
        }
        // F6.
        p.color_apply(Color(153, 102, 51).value, 0);
        key(p, KEY_F6);
        EXPECT_EQ(clip_text(), "RGB32_BUILD(153,102,51)");
    });
}

TEST_F(ColorPickerTest, ToolModeAndTheSlot)
{
    // Tool mode: Accept is disabled and does not close; the colour comes
    // back only through the owner's hook.
    uint32_t colour = 0x112233;
    g_on_shown = [&](WindowBase& win) {
        auto& p = static_cast<ColorPickerWindow&>(win);
        EXPECT_TRUE(p.accept.flag_test(CONTROL_DISABLED));
        p.command(COLOR_PICKER_COMMAND_ACCEPT);
        EXPECT_TRUE(open(win));
        enter(p, p.html, "445566");
    };
    EXPECT_FALSE(color_picker_run(&w, colour));
    EXPECT_EQ(colour, 0x112233u);

    // The colour edit controls' slot: Accept hands the colour back.
    ASSERT_NE(dialog_slots().color_picker, nullptr);
    g_on_shown = [&](WindowBase& win) {
        auto& p = static_cast<ColorPickerWindow&>(win);
        EXPECT_FALSE(p.accept.flag_test(CONTROL_DISABLED));
        EXPECT_EQ(p.color, 0x00AA00u);
        enter(p, p.html, "#0000AA");
        p.command(COLOR_PICKER_COMMAND_ACCEPT);
    };
    ColorPickerRequest rq;
    rq.owner = &w;
    rq.colour = 0x00AA00;
    EXPECT_TRUE(dialog_slots().color_picker(rq));
    EXPECT_EQ(rq.colour, 0xAA0000u);
    // Cancel leaves the request alone.
    g_on_shown = [&](WindowBase& win) {
        auto& p = static_cast<ColorPickerWindow&>(win);
        enter(p, p.html, "FFFFFF");
    };
    rq.colour = 0x00AA00;
    EXPECT_FALSE(dialog_slots().color_picker(rq));
    EXPECT_EQ(rq.colour, 0x00AA00u);
    EXPECT_EQ(color_map_control()->picker, nullptr);
}

} // namespace
} // namespace kx
