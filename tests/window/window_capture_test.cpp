// Window image capture on the headless display: the picture is the window's
// own painting at its size, enlarged only when the window fits at least
// twice into its monitor's work area (and resampled back to its width),
// cropped to the client area, scaled, without ClearType when asked, with
// ControlFontSize as it was afterwards; to the clipboard and to a file.

#include "framework_world.h"

#include "window/kx_menu.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_memory_dc.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_monitor.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "tests/support/test_world.h"
#include "window/kx_window_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                             WINDOW_STYLE_SHOW;
constexpr uint32_t k_green = 0x00C000; // 0x00BBGGRR

// A window that notes the interface size and the drawing kind each time it
// paints its client area.
class CaptureWindow : public WindowBase {
public:
    double font_size_seen = 0;
    int32_t kind_seen = -1;
    int32_t kind_answer = DC_KIND_CLEARTYPE;
    int paints = 0;

    int32_t kind() override { return kind_answer; }
    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        ++paints;
        font_size_seen = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
        kind_seen = dc.kind();
        WindowBase::client_paint(dc, r);
    }
};

// A window with a menu bar that notes the font factor of the surface its
// menu bar is painted on.
class MenuBarWindow : public CaptureWindow {
public:
    MenuBar bar; // only its presence is read
    std::vector<double> factors;
    void menubar_paint(DeviceContext& dc) override
    {
        factors.push_back(dc.factor_get());
        CaptureWindow::menubar_paint(dc);
    }
};

int32_t width_of(const Rect& r) { return r.right - r.left + 1; }
int32_t height_of(const Rect& r) { return r.bottom - r.top + 1; }

class CaptureTest : public ::testing::Test {
protected:
    FrameworkWorld world;
    WindowBase keeper;

    void SetUp() override
    {
        // 1920 x 1080 with a 40-pixel bar.
        const PfMonitorDesc one[] = {{PfRect{0, 0, 1920, 1080}, PfRect{0, 0, 1920, 1040}, 96, 0, true}};
        ASSERT_TRUE(pf_monitors_set(one, 1));
        monitors_read();
        ASSERT_TRUE(keeper.style_set(k_plain));
        keeper.rect_set(Rect(0, 0, 49, 49));
    }
    void TearDown() override
    {
        pf_monitors_set(nullptr, 0);
        monitors_read();
    }

    void show(CaptureWindow& w, const Rect& r)
    {
        ASSERT_TRUE(w.style_set(k_plain));
        w.rect_set(r);
        w.background.colour_type = SURFACE_SOLID;
        w.background.image_type = SURFACE_IMAGE_NONE;
        w.background.colour1 = Color(k_green);
        FrameworkWorld::drain();
        ASSERT_EQ(w.rect_get(), r);
    }
};

TEST_F(CaptureTest, EnlargedOnlyWhenTheWindowFitsTwiceIntoTheWorkArea)
{
    struct Row {
        const char* note;
        Rect rect;
        bool enlarged;
    };
    const Row rows[] = {
        {"fits once across (1920 / 1000)", Rect(100, 100, 1099, 399), false},
        {"fits once down (1040 / 600)", Rect(100, 100, 599, 699), false},
        {"fits twice both ways", Rect(100, 100, 899, 599), true},
        {"fits many times", Rect(300, 200, 499, 349), true},
    };
    const double size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    ASSERT_GT(size, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CaptureWindow w;
        show(w, row.rect);
        DIB out;
        ASSERT_TRUE(w.image_capture(out, CAPTURE_ENLARGE, 1.0));
        EXPECT_GT(w.paints, 0);
        EXPECT_DOUBLE_EQ(w.font_size_seen, row.enlarged ? size * 1.5 : size);
        // Resampled back to the window's width; the height keeps the
        // enlarged picture's proportions.
        EXPECT_EQ(out.width(), width_of(row.rect));
        if (!row.enlarged)
            EXPECT_EQ(out.rows(), height_of(row.rect));
        else
            EXPECT_NEAR(out.rows(), height_of(row.rect), height_of(row.rect) / 10 + 2);
        // Everything is as it was.
        EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_CONTROL_FONT_SIZE), size);
        EXPECT_EQ(w.rect_get(), row.rect);
    }
}

// The picture's frame (its caption and menu bar) is painted with the
// window's own font factor, as the window paints it, and not with the one
// of the bitmap's dots per inch: the fonts made there for the picture's
// drawing kind stay in the window's cache, and the client area drew its
// text with them (without ClearType at 144 dpi, the text came out 1.5 times
// too large for its fields).
TEST_F(CaptureTest, TheFrameIsPaintedWithTheWindowsFontFactor)
{
    MenuBarWindow w;
    w.menu_bar_set(&w.bar);
    show(w, Rect(200, 150, 599, 449));
    const double own = w.factor_get() * 1.5;
    w.factor_set(own);
    for (const uint32_t flags : {0u, uint32_t(CAPTURE_NO_CLEARTYPE)}) {
        SCOPED_TRACE(flags);
        w.factors.clear();
        DIB out;
        ASSERT_TRUE(w.image_capture(out, flags, 1.0));
        ASSERT_FALSE(w.factors.empty());
        for (const double f : w.factors)
            EXPECT_DOUBLE_EQ(f, own);
    }
    w.menu_bar_set(nullptr);
}

TEST_F(CaptureTest, SizesCroppingScalingAndTheDrawingKind)
{
    CaptureWindow w;
    const Rect r(200, 150, 599, 449);
    show(w, r);
    const Point origin = w.client_origin_get();
    const Rect client = w.client_rect_get();
    struct Row {
        const char* note;
        uint32_t flags;
        double scale;
        int width;
        int height;
        int32_t kind;
    };
    const Row rows[] = {
        {"the whole window", 0, 1.0, 400, 300, DC_KIND_CLEARTYPE},
        {"client area only", CAPTURE_CLIENT_ONLY, 1.0, width_of(client), height_of(client), DC_KIND_CLEARTYPE},
        {"half the size, without ClearType", CAPTURE_NO_CLEARTYPE, 0.5, 200, 150, DC_KIND_ANTIALIASED},
        {"reduced to 0.75 whatever the scale", CAPTURE_REDUCE, 3.0, 300, 225, DC_KIND_CLEARTYPE},
        {"the client area scaled", CAPTURE_CLIENT_ONLY, 0.5, int(std::lround(width_of(client) * 0.5)),
         int(std::lround(height_of(client) * 0.5)), DC_KIND_CLEARTYPE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB out;
        ASSERT_TRUE(w.image_capture(out, row.flags, row.scale));
        EXPECT_EQ(out.width(), row.width);
        EXPECT_EQ(out.rows(), row.height);
        EXPECT_EQ(w.kind_seen, row.kind);
    }
    // The client area holds the window's background where the window
    // painted it, the frame around it.
    DIB whole;
    ASSERT_TRUE(w.image_capture(whole, 0, 1.0));
    const int cx = origin.x - r.left + 10, cy = origin.y - r.top + 10;
    EXPECT_EQ(whole.colour_at(cx, cy), k_green);
    DIB inner;
    ASSERT_TRUE(w.image_capture(inner, CAPTURE_CLIENT_ONLY, 1.0));
    EXPECT_EQ(inner.colour_at(0, 0), k_green);
    EXPECT_EQ(inner.colour_at(inner.width() - 1, inner.rows() - 1), k_green);

    // A window without a native window has nothing to capture.
    WindowBase none;
    DIB nothing;
    EXPECT_FALSE(none.image_capture(nothing, 0, 1.0));
    EXPECT_FALSE(none.capture_to_clipboard(0, 1.0));
}

// A child window (a docked toolbar, a status bar) is in the picture at its
// place: the parent's own painting leaves its area to it, so without it
// the picture showed whatever the shared back buffer held there.
TEST_F(CaptureTest, ChildWindowsArePaintedAtTheirPlaces)
{
    constexpr uint32_t k_red = 0x0000D0;
    CaptureWindow w;
    show(w, Rect(200, 150, 599, 449));
    CaptureWindow child;
    child.parent_set(&w);
    child.style = WINDOW_STYLE_CHILD | WINDOW_STYLE_SHOW;
    ASSERT_TRUE(child.native_apply());
    child.background.colour_type = SURFACE_SOLID;
    child.background.image_type = SURFACE_IMAGE_NONE;
    child.background.colour1 = Color(k_red);
    ASSERT_TRUE(pf_move_window(child.hwnd, 40, 30, 80, 50, true));
    FrameworkWorld::drain();
    DIB inner;
    ASSERT_TRUE(w.image_capture(inner, CAPTURE_CLIENT_ONLY, 1.0));
    EXPECT_EQ(inner.colour_at(10, 10), k_green);
    EXPECT_EQ(inner.colour_at(45, 35), k_red);
    EXPECT_EQ(inner.colour_at(40 + 79, 30 + 49), k_red);
    EXPECT_EQ(inner.colour_at(40 + 81, 30 + 51), k_green);
    // A hidden child is not in it.
    (void)pf_show_window(child.hwnd, PF_SW_HIDE);
    DIB hidden;
    ASSERT_TRUE(w.image_capture(hidden, CAPTURE_CLIENT_ONLY, 1.0));
    EXPECT_EQ(hidden.colour_at(45, 35), k_green);
}

TEST_F(CaptureTest, ToTheClipboardAndToAFile)
{
    CaptureWindow w;
    show(w, Rect(100, 100, 419, 339));
    ASSERT_TRUE(w.capture_to_clipboard(CAPTURE_CLIENT_ONLY, 1.0));
    DIB pasted;
    ASSERT_TRUE(pasted.clipboard_paste());
    EXPECT_EQ(pasted.width(), width_of(w.client_rect_get()));
    EXPECT_EQ(pasted.colour_at(5, 5), k_green);

    const std::string dir = test_world::temp_folder("capture-");
    ASSERT_FALSE(dir.empty());
    const std::string png = dir + "/window.png";
    ASSERT_TRUE(w.capture_save(png.c_str(), 0, 100, 0.5));
    DIB loaded;
    ASSERT_TRUE(image_load_file(String::from_cstr(png.c_str()), loaded));
    EXPECT_EQ(loaded.width(), 160);
    EXPECT_EQ(loaded.rows(), 120);
    // Quietly refused: a folder that is not there, a type with no encoder.
    EXPECT_FALSE(w.capture_save((dir + "/missing/window.png").c_str(), CAPTURE_QUIET_FAILURE, 100, 1.0));
    EXPECT_FALSE(w.capture_save((dir + "/window.unknown").c_str(), CAPTURE_QUIET_FAILURE, 100, 1.0));
    EXPECT_FALSE(w.capture_save("", CAPTURE_QUIET_FAILURE, 100, 1.0));
}

} // namespace
} // namespace kx
