// System metrics at 96 and 144 dots per inch, the session flag, the
// non-client metrics and the other parameters, system colours and their
// brushes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_caret.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_monitor.h"

namespace kx {
namespace {

// The headless screen (1920 by 1080) at the DPI a test asks for, put back
// afterwards.
struct Metrics : ::testing::Test {
    // Holds whatever screen was in force before the test, since the screen is shared state that
    // outlives the fixture and TearDown has to put it back.
    PfScreen saved;
    void SetUp() override {
        saved = pf_gdi_screen();
        pf_gdi_screen_set(PfScreen{});
        // With no list given, the single default monitor is derived from the screen, so a list
        // left behind by another test cannot override the sizes expected here.
        pf_monitors_set(nullptr, 0);
    }
    void TearDown() override {
        pf_gdi_screen_set(saved);
        pf_monitors_set(nullptr, 0);
    }
    static void dpi_set(int32_t dpi) {
        // Starts from a default PfScreen, so each call also brings back the 1920 by 1080 size and
        // only the DPI differs from the fixture's screen.
        PfScreen s;
        s.dpi = dpi;
        pf_gdi_screen_set(s);
    }
};

// One row per metric, with the value expected at each DPI. Scaling is by dpi / 96, so 17 becomes
// 25.5 and rounds to 26. The caption goes from 23 to 34, not 35: its 22-pixel buttons scale to 33
// and the one extra pixel is added after scaling.
struct MetricCase {
    int32_t index;
    int32_t at96;
    int32_t at144;
};

// Windows 10's sizes at 96 dots per inch; at 144 the scaled ones grow by
// half (rounded half up), the 1-pixel borders and the mouse tolerances do
// not, and the screen keeps its pixels.
const MetricCase metric_cases[] = {
    {PF_SM_CXSCREEN, 1920, 1920},
    {PF_SM_CYSCREEN, 1080, 1080},
    {PF_SM_CXVSCROLL, 17, 26},
    {PF_SM_CYHSCROLL, 17, 26},
    {PF_SM_CYCAPTION, 23, 34},
    {PF_SM_CXBORDER, 1, 1},
    {PF_SM_CYBORDER, 1, 1},
    {PF_SM_CXFIXEDFRAME, 3, 5},
    {PF_SM_CYFIXEDFRAME, 3, 5},
    {PF_SM_CXSIZEFRAME, 4, 6},
    {PF_SM_CYSIZEFRAME, 4, 6},
    {PF_SM_CXPADDEDBORDER, 4, 6},
    {PF_SM_CXICON, 32, 48},
    {PF_SM_CXSMICON, 16, 24},
    {PF_SM_CYSMICON, 16, 24},
    {PF_SM_CXSIZE, 36, 54},
    {PF_SM_CYSIZE, 22, 33},
    {PF_SM_CYMENU, 20, 30},
    {PF_SM_CYSMCAPTION, 23, 34},
    {PF_SM_CXEDGE, 2, 3},
    {PF_SM_CXDOUBLECLK, 4, 4},
    {PF_SM_CXDRAG, 4, 4},
    // The work area less the caption; the work area with the sizing frame
    // and its padding on each side.
    {PF_SM_CXFULLSCREEN, 1920, 1920},
    {PF_SM_CYFULLSCREEN, 1040 - 23, 1020 - 34},
    {PF_SM_CXMAXIMIZED, 1920 + 16, 1920 + 24},
    {PF_SM_CYMAXIMIZED, 1040 + 16, 1020 + 24},
    {PF_SM_CYMIN, 23 + 16, 34 + 24},
    {PF_SM_CMONITORS, 1, 1},
    {PF_SM_CXVIRTUALSCREEN, 1920, 1920},
    {PF_SM_CYVIRTUALSCREEN, 1080, 1080},
    {PF_SM_XVIRTUALSCREEN, 0, 0},
    {PF_SM_MOUSEPRESENT, 1, 1},
    {PF_SM_SWAPBUTTON, 0, 0},
    {PF_SM_REMOTESESSION, 0, 0},
    {PF_SM_SHUTTINGDOWN, 0, 0},
    {PF_SM_MEDIACENTER, 0, 0},
    {9999, 0, 0},
    {-1, 0, 0},
};

TEST_F(Metrics, WindowsTenSizesAt96And144Dpi) {
    for (const MetricCase& c : metric_cases) {
        SCOPED_TRACE(c.index);
        dpi_set(96);
        EXPECT_EQ(pf_get_system_metrics(c.index), c.at96);
        dpi_set(144);
        EXPECT_EQ(pf_get_system_metrics(c.index), c.at144);
    }
}

// 16 pixels at 96 give 16 * 120 / 96 = 20 and 16 * 192 / 96 = 32, while the plain call afterwards
// still answers for the screen's own 96. Screen sizes are in pixels already and stay at 1920
// whatever DPI is passed.
TEST_F(Metrics, ForDpiScalesWithoutTouchingTheSystemDpi) {
    EXPECT_EQ(pf_get_system_metrics_for_dpi(PF_SM_CXSMICON, 120), 20);
    EXPECT_EQ(pf_get_system_metrics_for_dpi(PF_SM_CXSMICON, 192), 32);
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CXSMICON), 16);
    EXPECT_EQ(pf_get_system_metrics_for_dpi(PF_SM_CXSCREEN, 192), 1920);
    // Cleared first because 0 is also an ordinary metric value: only the error code shows that a
    // DPI of 0 was refused.
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_system_metrics_for_dpi(PF_SM_CXSMICON, 0), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST_F(Metrics, ShuttingDownFollowsTheSessionFlag) {
    pf_session_ending_set(true);
    EXPECT_EQ(pf_get_system_metrics(PF_SM_SHUTTINGDOWN), 1);
    // Set back within the test because the fixture does not reset this flag; left true, it would
    // make the table row that expects 0 fail.
    pf_session_ending_set(false);
    EXPECT_EQ(pf_get_system_metrics(PF_SM_SHUTTINGDOWN), 0);
}

std::string face_a(const PfLogFontA& f) { return std::string(f.face_name); }
std::u16string face_w(const PfLogFontW& f) { return std::u16string(f.face_name); }

TEST_F(Metrics, NonClientMetricsAnsi) {
    PfNonClientMetricsA m;
    // A fresh record already carries its cb_size. The 344 bytes are five 60-byte fonts and eleven
    // 4-byte integers, and the call gets the size twice, in the record and as an argument.
    ASSERT_EQ(m.cb_size, 344u);
    ASSERT_TRUE(pf_system_parameters_info_a(PF_SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_EQ(m.cb_size, 344u);
    EXPECT_EQ(face_a(m.caption_font), "Segoe UI");
    // A negative LOGFONT height asks for the character height rather than the cell height, so the
    // sign has to survive scaling: -12 here, -18 at 144.
    EXPECT_EQ(m.caption_font.height, -12);
    EXPECT_EQ(m.caption_font.weight, 400);
    EXPECT_EQ(m.caption_font.italic, 0);
    for (const PfLogFontA* f : {&m.sm_caption_font, &m.menu_font, &m.status_font, &m.message_font}) {
        EXPECT_EQ(face_a(*f), "Segoe UI");
        EXPECT_EQ(f->height, -12);
    }
    // The caption bar is one pixel taller than its buttons.
    EXPECT_EQ(m.caption_height + 1, pf_get_system_metrics(PF_SM_CYCAPTION));
    EXPECT_EQ(m.caption_width, pf_get_system_metrics(PF_SM_CXSIZE));
    EXPECT_EQ(m.scroll_width, pf_get_system_metrics(PF_SM_CXVSCROLL));
    EXPECT_EQ(m.menu_height + 1, pf_get_system_metrics(PF_SM_CYMENU));
    EXPECT_EQ(m.padded_border_width, 4);
    EXPECT_EQ(m.border_width, 1);

    dpi_set(144);
    ASSERT_TRUE(pf_system_parameters_info_a(PF_SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_EQ(m.caption_font.height, -18);
    EXPECT_EQ(m.caption_height + 1, pf_get_system_metrics(PF_SM_CYCAPTION));
}

TEST_F(Metrics, NonClientMetricsSizes) {
    // The record without the padded border (340 bytes) is filled up to
    // its end and no further.
    PfNonClientMetricsA m;
    // A marker byte in every position makes untouched bytes visible. It overwrites cb_size as
    // well, so the size has to be set after the fill.
    std::memset(static_cast<void*>(&m), 0xAB, sizeof m);
    m.cb_size = 340;
    ASSERT_TRUE(pf_system_parameters_info_a(PF_SPI_GETNONCLIENTMETRICS, 340, &m, 0));
    EXPECT_EQ(face_a(m.message_font), "Segoe UI");
    EXPECT_EQ(uint32_t(m.padded_border_width), 0xABABABABu);

    // One byte either side of the full size, and 504, the size of the wide record, which the ANSI
    // call does not take. Field and argument agree each time, so a mismatch between them is not
    // what gets refused.
    for (uint32_t size : {0u, 100u, 343u, 345u, 504u}) {
        SCOPED_TRACE(size);
        m.cb_size = size;
        pf_last_error_set(0);
        EXPECT_FALSE(pf_system_parameters_info_a(PF_SPI_GETNONCLIENTMETRICS, size, &m, 0));
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    }

    PfNonClientMetricsW w;
    ASSERT_EQ(w.cb_size, 504u);
    ASSERT_TRUE(pf_system_parameters_info_w(PF_SPI_GETNONCLIENTMETRICS, sizeof w, &w, 0));
    EXPECT_EQ(face_w(w.caption_font), u"Segoe UI");
    EXPECT_EQ(w.caption_font.height, -12);
    w.cb_size = 344;
    EXPECT_FALSE(pf_system_parameters_info_w(PF_SPI_GETNONCLIENTMETRICS, 344, &w, 0));
    // 500 is 504 less the 4-byte padded border, the wide counterpart of the 340-byte form.
    w.cb_size = 500;
    EXPECT_TRUE(pf_system_parameters_info_w(PF_SPI_GETNONCLIENTMETRICS, 500, &w, 0));
}

TEST_F(Metrics, OtherParameters) {
    PfRect work;
    ASSERT_TRUE(pf_system_parameters_info_a(PF_SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work, (PfRect{0, 0, 1920, 1040}));

    struct UintCase {
        uint32_t action;
        uint32_t value;
    } cases[] = {
        {PF_SPI_GETWHEELSCROLLLINES, 3},
        {PF_SPI_GETWHEELSCROLLCHARS, 3},
        {PF_SPI_GETDROPSHADOW, 1},
        {PF_SPI_GETFONTSMOOTHING, 1},
        {PF_SPI_GETFONTSMOOTHINGTYPE, pf_font_smoothing_type()}, // fontconfig's sub-pixel order
        {PF_SPI_GETKEYBOARDDELAY, 1},
        {PF_SPI_GETKEYBOARDSPEED, 31},
        {PF_SPI_GETKEYBOARDCUES, 0},
        {PF_SPI_GETMOUSEHOVERTIME, 400},
    };
    for (const UintCase& c : cases) {
        SCOPED_TRACE(c.action);
        // An unlikely start value, so a call that reports success without storing anything fails
        // here, and so does one that stores fewer than four bytes.
        uint32_t v = 0xDEADBEEF;
        ASSERT_TRUE(pf_system_parameters_info_w(c.action, 0, &v, 0));
        EXPECT_EQ(v, c.value);
    }

    PfLogFontW icon_font;
    ASSERT_TRUE(pf_system_parameters_info_w(PF_SPI_GETICONTITLELOGFONT, sizeof icon_font, &icon_font, 0));
    EXPECT_EQ(face_w(icon_font), u"Segoe UI");

    pf_last_error_set(0);
    EXPECT_FALSE(pf_system_parameters_info_a(PF_SPI_GETWHEELSCROLLLINES, 0, nullptr, 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    uint32_t v = 0;
    // An unknown action has its own error code, apart from the invalid-parameter one given for a
    // null destination.
    EXPECT_FALSE(pf_system_parameters_info_a(0xFFFF, 0, &v, 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_SPI_VALUE);
    EXPECT_FALSE(pf_system_parameters_info_a(0x0069 /* SPI_SETWHEELSCROLLLINES */, 5, &v, 0));

    EXPECT_EQ(pf_get_double_click_time(), 500u);
    EXPECT_EQ(pf_get_caret_blink_time(), 530u);
}

// COLORREF keeps red in the low byte, so the constants read backwards from the usual RGB order:
// 0xD77800 is red 0, green 0x78 and blue 0xD7. Indexes -1 and 31 give 0, the same value as black
// window text, so the colour alone cannot tell a refusal.
TEST_F(Metrics, SystemColoursOfWindowsTen) {
    struct ColorCase {
        int32_t index;
        COLORREF color;
    } cases[] = {
        {PF_COLOR_WINDOW, 0xFFFFFF},
        {PF_COLOR_WINDOWTEXT, 0x000000},
        {PF_COLOR_BTNFACE, 0xF0F0F0},
        {PF_COLOR_BTNSHADOW, 0xA0A0A0},
        {PF_COLOR_HIGHLIGHT, 0xD77800},
        {PF_COLOR_HIGHLIGHTTEXT, 0xFFFFFF},
        {PF_COLOR_GRAYTEXT, 0x6D6D6D},
        {PF_COLOR_ACTIVECAPTION, 0xD1B499},
        {PF_COLOR_INACTIVECAPTION, 0xDBCDBF},
        {PF_COLOR_INFOBK, 0xE1FFFF},
        {PF_COLOR_HOTLIGHT, 0xCC6600},
        {PF_COLOR_MENUBAR, 0xF0F0F0},
        {-1, 0},
        {31, 0},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(pf_get_sys_color(c.index), c.color);
    }
}

TEST_F(Metrics, SystemColourBrushesSurviveDeleteObject) {
    HBRUSH face = pf_get_sys_color_brush(PF_COLOR_BTNFACE);
    ASSERT_NE(face, 0u);
    EXPECT_EQ(pf_get_sys_color_brush(PF_COLOR_BTNFACE), face);
    EXPECT_NE(pf_get_sys_color_brush(PF_COLOR_WINDOW), face);
    // Counted after both brushes have been asked for, so creating one on first use cannot disturb
    // the comparison. The delete reports success yet must leave the shared brush usable and the
    // count unchanged.
    uint32_t objects = pf_gdi_object_count();
    EXPECT_TRUE(pf_delete_object(face));
    EXPECT_EQ(pf_get_object_type(face), PF_OBJ_BRUSH);
    EXPECT_EQ(pf_gdi_object_count(), objects);
    EXPECT_EQ(pf_get_sys_color_brush(-1), 0u);
    EXPECT_EQ(pf_get_sys_color_brush(31), 0u);
}

}  // namespace
}  // namespace kx
