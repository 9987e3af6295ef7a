// The result banner: its schemes on its own surface, painted in place of
// the skin's editbox surface, its text that cannot be edited or focused,
// and the click command.

#include "tests/controls/display_world.h"

#include "controls/kx_result_banner.h"
#include "controls/kx_text_control.h"
#include "draw/kx_font.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_paint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kx {
namespace {

// These tests look at real painted pixels, so a test places the banner, sets its scheme and text,
// calls paint_now and then counts pixels in the shared back buffer. Reading before painting would
// see whatever the buffer held earlier.
class ResultBannerTest : public ControlsTest {
public:
    void paint_now()
    {
        // Invalidating marks the window as needing paint and the update then paints it at once, so
        // the pixels can be read without running a message loop.
        w.invalidate();
        pf_update_window(w.hwnd);
    }
    // The mask drops the top byte, leaving red in the lowest byte, then green, then blue, the same
    // order that rgb() builds.
    uint32_t pixel(int x, int y) { return pf_get_pixel(back_buffer_get().hdc_get(), x, y) & 0xFFFFFF; }
    // Pixels of r within 40 of the colour in every channel.
    int pixels_near(const Rect& r, uint32_t colour)
    {
        // A Rect includes its right and bottom edges, hence the <= in both loops: Rect(10, 10,
        // 249, 69) covers 240 by 60 pixels.
        int n = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                const uint32_t p = pixel(x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 40;
                // The bool adds 1 for a pixel whose three channels all lie within the tolerance,
                // else 0.
                n += near;
            }
        return n;
    }
};

// Red goes in the lowest byte, so rgb(200, 40, 40) is 0x2828C8. The arguments must be 0 to 255, as
// a larger one would spill into the next channel.
uint32_t rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

TEST_F(ResultBannerTest, SchemesSetTheFourSurfaceColoursAndTheText)
{
    ResultBannerControl banner;
    struct Row {
        const char* name;
        void (ResultBannerControl::*set)();
        uint32_t c1, c2, c3, c4, text;
    };
    // In all three schemes the first and third colours are equal, the second is lighter and the
    // fourth darker.
    const Row rows[] = {
        {"yellow", &ResultBannerControl::yellow_set, rgb(214, 211, 0), rgb(254, 246, 32), rgb(214, 211, 0),
         rgb(154, 152, 0), rgb(0, 0, 0)},
        {"green", &ResultBannerControl::green_set, rgb(34, 134, 34), rgb(43, 169, 43), rgb(34, 134, 34),
         rgb(17, 67, 17), rgb(255, 255, 255)},
        {"red", &ResultBannerControl::red_set, rgb(200, 40, 40), rgb(218, 82, 82), rgb(200, 40, 40),
         rgb(150, 30, 30), rgb(255, 255, 0)},
    };
    // A new banner already shows the yellow scheme.
    EXPECT_EQ(banner.surface.colour1.value & 0xFFFFFF, rows[0].c1);
    EXPECT_EQ(banner.text_color.value & 0xFFFFFF, rows[0].text);
    // The schemes run one after another on the same banner, so a setter that left one colour of
    // the scheme before it in place would fail here.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (banner.*row.set)();
        EXPECT_EQ(banner.surface.colour_type, SURFACE_TRIPLE_VERTICAL);
        EXPECT_EQ(banner.surface.colour1.value & 0xFFFFFF, row.c1);
        EXPECT_EQ(banner.surface.colour2.value & 0xFFFFFF, row.c2);
        EXPECT_EQ(banner.surface.colour3.value & 0xFFFFFF, row.c3);
        EXPECT_EQ(banner.surface.colour4.value & 0xFFFFFF, row.c4);
        // No mask is applied here, so the shaded text colour has to come back with its top byte
        // clear.
        EXPECT_EQ(banner.text_colour_shaded(), row.text);
        Color c;
        banner.text_color_current_get(c);
        EXPECT_EQ(c.value & 0xFFFFFF, row.text);
        // The addresses are compared: the current skin element has to be the banner's own surface
        // object, not an equal one from elsewhere.
        EXPECT_EQ(banner.skin_element_current(), &banner.surface);
    }
}

TEST_F(ResultBannerTest, PaintsItsOwnSurfaceAndTextColour)
{
    ResultBannerControl banner;
    put(banner, Rect(10, 10, 249, 69));
    banner.red_set();
    banner.text_set("Spam");
    paint_now();
    const Rect r = banner.outer_rect();
    // The background's top edge in the first colour of the red scheme,
    // not the skin's editbox surface.
    const Rect top_strip(r.left + 4, r.top + 3, r.left + 12, r.top + 5);
    // The strip is 9 by 3 pixels, set in from the corner. One matching pixel is enough, so
    // blending along the gradient does not upset the test.
    EXPECT_GT(pixels_near(top_strip, rgb(200, 40, 40)), 0);
    // The text in yellow.
    EXPECT_GT(pixels_near(r, rgb(255, 255, 0)), 3);

    // The banner keeps its place, so r and top_strip stay valid for the second paint.
    banner.green_set();
    banner.text_set("Clean");
    paint_now();
    EXPECT_GT(pixels_near(top_strip, rgb(34, 134, 34)), 0);
    EXPECT_GT(pixels_near(r, rgb(255, 255, 255)), 3);
    // The tolerance cannot confuse the two text colours: white has 255 in blue where yellow has 0,
    // far more than 40 apart.
    EXPECT_EQ(pixels_near(r, rgb(255, 255, 0)), 0) << "no red-scheme text left";
}

TEST_F(ResultBannerTest, NeverTakesTheFocusAndItsTextCannotBeEdited)
{
    ResultBannerControl banner;
    put(banner, Rect(0, 0, 199, 49));
    banner.text_set("Clean");
    EXPECT_FALSE(banner.can_take_focus());
    EXPECT_FALSE(banner.flag_test(CONTROL_FOCUSED));
    EXPECT_TRUE(banner.options & EDIT_READ_ONLY);
    // Typing, a key press and deletion in both directions are all tried, and the text read back
    // afterwards must still be whole.
    banner.char_type('x');
    banner.key_down('x', 0);
    banner.char_delete(true);
    banner.char_delete(false);
    String t;
    banner.text_get(t);
    // The string is built from data and length, so the comparison does not depend on a terminator.
    EXPECT_EQ(std::string(t.data, size_t(t.length)), "Clean");
    EXPECT_EQ(banner.edit_kind_get(), EDIT_KIND_RESULT_BANNER);
}

TEST_F(ResultBannerTest, TextIsLaidOutLargeBoldAndCentred)
{
    ResultBannerControl banner;
    Control plain;
    put(banner, Rect(0, 0, 299, 59));
    put(plain, Rect(0, 70, 299, 89));
    EXPECT_TRUE(banner.layout_text.font.style & FONT_BOLD);
    // The expected size is taken from a plain control in the same window, so the test holds for
    // whatever base font is in use: a base of 10 would give 14.
    EXPECT_DOUBLE_EQ(banner.layout_text.font.size, plain.font_get().size * 1.4);
    EXPECT_EQ(banner.layout_text.format_code, TEXT_FORMAT_CENTRED);
    EXPECT_EQ(banner.layout_text.width_limit, banner.text_rect.right - banner.text_rect.left + 1)
        << "a single line is centred across the text area";
}

TEST_F(ResultBannerTest, ClickSendsItsCommandUnlessNone)
{
    ResultBannerControl banner;
    put(banner, Rect(0, 0, 199, 49));
    // The result is dropped on purpose. The call empties the list, so the rows below see nothing
    // but their own clicks.
    w.posted_commands();
    struct Row {
        int32_t command;
        std::vector<uint32_t> posted;
    };
    for (const Row& row : {Row{CONTROL_COMMAND_NONE, {}}, Row{4321, {4321}}}) {
        SCOPED_TRACE(row.command);
        banner.click_command = row.command;
        EXPECT_TRUE(banner.click(5, 5, 0)) << "the click is handled either way";
        EXPECT_EQ(w.posted_commands(), row.posted);
    }
}

TEST_F(ResultBannerTest, MultilineBannerCentresItsLines)
{
    ResultBannerControl banner;
    // The mode is set before the banner is placed, so the first layout already works with several
    // lines.
    banner.multiline_set();
    EXPECT_TRUE(banner.multiline());
    EXPECT_EQ(banner.minimum_lines, 2);
    EXPECT_FALSE(banner.flag_test(CONTROL_LAYOUT_FILL));
    EXPECT_EQ(banner.layout_text.scroll_by_lines, 0);
    EXPECT_EQ(banner.layout_text.centre_vertically, 1);
    put(banner, Rect(0, 0, 299, 99));
    banner.text_set("Result: Spam\r\nScore: 80");
    paint_now();
    // Reaching this line is the check: laying out and painting two lines must run through, and no
    // pixels are compared.
    SUCCEED();
}

} // namespace
} // namespace kx
