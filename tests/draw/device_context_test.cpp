// The device context's life, binding and release per mode, the device
// queries and the simple state operations, on the platform's headless
// memory, screen and window DCs.

#include "draw/kx_device_context.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_paint.h"
#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace kx {
namespace {

// A DC handle is alive while the drawing layer still knows it.
bool dc_alive(HDC dc) { return pf_get_object_type(dc) != 0; }

// A font source that realises every font at one height, counting pushes and
// pops, so that the device context's font calls can be watched.
class FixedFonts : public FontSource {
public:
    FontData* push(DeviceContext&, const FontDescriptor& font, bool) override
    {
        ++pushes;
        data.descriptor = font;
        return &data;
    }
    void pop(DeviceContext&) override { ++pops; }

    FontData data;
    int pushes = 0;
    int pops = 0;
};

class DeviceContextTest : public testing::Test {
protected:
    DrawWorld world;
};

TEST_F(DeviceContextTest, AFreshDeviceContextHoldsTheDefaults)
{
    DeviceContext dc;
    EXPECT_TRUE(dc.is_valid());
    EXPECT_EQ(dc.hdc_get(), 0u);
    EXPECT_EQ(dc.x_scale_get(), 1.0);
    EXPECT_EQ(dc.y_scale_get(), 1.0);
    EXPECT_EQ(dc.units_get(), Size(1, 1));
    EXPECT_EQ(dc.factor_get(), 1.0);
    EXPECT_EQ(dc.kind(), DC_KIND_NONANTIALIASED);
    EXPECT_EQ(dc.release_mode_get(), DC_RELEASE_BORROWED);
    EXPECT_FALSE(dc.scaling_get());
    EXPECT_FALSE(dc.whole_window_get());
    EXPECT_FALSE(dc.is_printer());
    EXPECT_EQ(dc.page_size_get(), Size(0, 0));
    EXPECT_EQ(dc.printable_rect_get(), Rect(0, 0, 0, 0));
    // One empty font-cache level, so the current font has a level to be
    // looked up in.
    EXPECT_EQ(dc.font_cache_level_count(), 1);
    EXPECT_EQ(dc.font_data_get(), nullptr);
    EXPECT_EQ(dc.origin_depth(), 0);
    EXPECT_EQ(dc.clip_depth(), 0);
    EXPECT_EQ(dc.mapping_depth(), 0);
    // Releasing an unbound context does nothing.
    dc.release();
    EXPECT_EQ(dc.hdc_get(), 0u);
    EXPECT_TRUE(dc.is_valid());
}

TEST_F(DeviceContextTest, ValidityEndsWithTheObjectAndIsNeverReadFromItsMemory)
{
    auto dc = std::make_unique<DeviceContext>();
    const DeviceContext* kept = dc.get();
    EXPECT_TRUE(DeviceContext::is_valid(kept));
    dc.reset();
    EXPECT_FALSE(DeviceContext::is_valid(kept));
    EXPECT_FALSE(DeviceContext::is_valid(nullptr));
    // An address that never held a device context.
    int not_a_dc = 0;
    EXPECT_FALSE(DeviceContext::is_valid(reinterpret_cast<const DeviceContext*>(&not_a_dc)));
}

TEST_F(DeviceContextTest, WithoutAnHdcEveryQueryAnswersItsDefault)
{
    DeviceContext dc;
    EXPECT_EQ(dc.dpi_x(), 1);
    EXPECT_EQ(dc.dpi_y(), 1);
    EXPECT_EQ(dc.bits_per_pixel(), 1);
    EXPECT_EQ(dc.logical_dpi(), Size(1, 1));
    EXPECT_FALSE(dc.background_mode_get());
    EXPECT_TRUE(dc.background_mode_set(false));
    EXPECT_FALSE(dc.path_begin());
    Rect box;
    EXPECT_FALSE(dc.clip_box_get(box));
    EXPECT_EQ(box, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_TRUE(dc.rect_invisible(Rect(0, 0, 10, 10)));
    EXPECT_EQ(dc.window_origin_get(), Point(0, 0));
    EXPECT_EQ(dc.window_origin_set(Point(5, 5)), Point(0, 0));
    EXPECT_EQ(dc.viewport_extent_get(), Size(0, 0));
    EXPECT_EQ(dc.text_width_a("abc", KX_ALL), 0);
}

TEST_F(DeviceContextTest, BindingReadsTheDeviceAndEmptiesTheTopFontLevel)
{
    MemoryDc memory;
    DeviceContext dc;
    dc.hdc_set(memory.dc);
    EXPECT_EQ(dc.hdc_get(), memory.dc);
    EXPECT_EQ(dc.release_mode_get(), DC_RELEASE_BORROWED);
    EXPECT_FALSE(dc.scaling_get());
    EXPECT_EQ(dc.dpi_y(), 96);
    // The screen's memory DC has no physical page: the page is its size.
    EXPECT_EQ(dc.page_size_get(), Size(pf_get_device_caps(memory.dc, PF_HORZRES), pf_get_device_caps(memory.dc, PF_VERTRES)));
    EXPECT_EQ(dc.printable_rect_get(), Rect(0, 0, dc.page_width() - 1, dc.page_height() - 1));
    // 96 x 1.0 x 0.01388888888889: a hair above 4/3.
    EXPECT_DOUBLE_EQ(dc.factor_get(), 96 * 0.01388888888889);
    EXPECT_GT(dc.factor_get(), 4.0 / 3.0);
    dc.hdc_set(0);
    EXPECT_EQ(dc.hdc_get(), 0u);
    EXPECT_EQ(dc.printable_rect_get(), Rect(0, 0, 0, 0));
    EXPECT_TRUE(dc_alive(memory.dc)) << "a borrowed HDC is left alone";
}

TEST_F(DeviceContextTest, BindingTheBoundHdcAgainCallsNothing)
{
    class CountingDc : public DeviceContext {
    public:
        void on_hdc_set() override { ++calls; }
        int calls = 0;
    };
    MemoryDc memory;
    CountingDc dc;
    dc.hdc_set(memory.dc);
    EXPECT_EQ(dc.calls, 1);
    dc.factor_set(3.0);
    dc.hdc_set(memory.dc);
    EXPECT_EQ(dc.calls, 1) << "no notification";
    EXPECT_EQ(dc.factor_get(), 3.0) << "nothing read again";
    dc.hdc_set(0);
    EXPECT_EQ(dc.calls, 2);
}

// How each release mode gives its HDC back.
TEST_F(DeviceContextTest, ReleaseGivesTheHdcBackByItsMode)
{
    struct Row {
        const char* note;
        int mode;
        bool alive_after_release;
    };
    const Row rows[] = {
        {"borrowed: left alone", DC_RELEASE_BORROWED, true},
        {"owned: DeleteDC", DC_RELEASE_DELETE, false},
        {"the screen's: ReleaseDC with no window", DC_RELEASE_SCREEN, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        HDC h = row.mode == DC_RELEASE_SCREEN ? pf_get_dc(0) : pf_create_compatible_dc(0);
        ASSERT_NE(h, 0u);
        {
            DeviceContext dc;
            if (row.mode == DC_RELEASE_DELETE)
                dc.hdc_adopt(h);
            else if (row.mode == DC_RELEASE_SCREEN)
                dc.screen_dc_adopt(h);
            else
                dc.hdc_set(h);
            EXPECT_EQ(dc.release_mode_get(), row.mode);
            dc.release();
            EXPECT_EQ(dc.hdc_get(), 0u);
            EXPECT_EQ(dc.release_mode_get(), DC_RELEASE_BORROWED);
            EXPECT_EQ(dc_alive(h), row.alive_after_release);
        }
        if (dc_alive(h))
            pf_delete_dc(h);
    }
}

TEST_F(DeviceContextTest, DestructionReleasesAnOwnedHdc)
{
    const HDC h = pf_create_compatible_dc(0);
    {
        DeviceContext dc;
        dc.hdc_adopt(h);
    }
    EXPECT_FALSE(dc_alive(h));
}

TEST_F(DeviceContextTest, BindingAnotherHdcReleasesTheOldOneFirst)
{
    const HDC first = pf_create_compatible_dc(0);
    MemoryDc second;
    DeviceContext dc;
    dc.hdc_adopt(first);
    dc.hdc_set(second.dc);
    EXPECT_FALSE(dc_alive(first));
    EXPECT_EQ(dc.release_mode_get(), DC_RELEASE_BORROWED) << "the new HDC is not owned";
}

class WindowDcTest : public DeviceContextTest {
protected:
    void SetUp() override
    {
        PfWndClassW wc;
        wc.proc = pf_def_window_proc_w;
        wc.class_name = u"Device Context Test";
        pf_register_class_w(wc);
        hwnd = pf_create_window_ex_w(0, u"Device Context Test", u"", PF_WS_POPUP, 0, 0, 40, 30, 0, 0, 0, nullptr);
        ASSERT_NE(hwnd, 0u);
    }
    void TearDown() override { pf_destroy_window(hwnd); }
    HWND hwnd = 0;
};

TEST_F(WindowDcTest, AWindowsDcIsForgottenOnReleaseAndGivenBackThroughTheWindow)
{
    DeviceContext dc;
    ASSERT_TRUE(dc.window_dc_get(hwnd));
    const HDC h = dc.hdc_get();
    EXPECT_EQ(dc.release_mode_get(), DC_RELEASE_WINDOW);
    EXPECT_FALSE(dc.whole_window_get());
    // release forgets it without ReleaseDC: the window still lends it.
    dc.release();
    EXPECT_EQ(dc.hdc_get(), 0u);
    EXPECT_TRUE(dc_alive(h));
    EXPECT_EQ(pf_release_dc(hwnd, h), 1);

    ASSERT_TRUE(dc.window_full_dc_get(hwnd));
    EXPECT_TRUE(dc.whole_window_get());
    const HDC whole = dc.hdc_get();
    dc.window_dc_release(hwnd);
    EXPECT_EQ(dc.hdc_get(), 0u);
    EXPECT_EQ(dc.release_mode_get(), DC_RELEASE_BORROWED);
    EXPECT_FALSE(dc_alive(whole)) << "ReleaseDC gave the cache DC back";
}

TEST_F(WindowDcTest, NoWindowNoDcAndTheObjectStaysAsItWas)
{
    MemoryDc memory;
    DeviceContext dc;
    dc.hdc_set(memory.dc);
    EXPECT_FALSE(dc.window_dc_get(0));
    EXPECT_FALSE(dc.window_full_dc_get(0));
    EXPECT_EQ(dc.hdc_get(), memory.dc);
    // A null window: nothing happens to the bound HDC.
    dc.window_dc_release(0);
    EXPECT_EQ(dc.hdc_get(), memory.dc);
}

TEST_F(DeviceContextTest, FontsGoThroughTheInstalledSource)
{
    DeviceContext dc;
    FontDescriptor arial;
    arial.face = String::from_cstr("Arial");
    // No stand-in and no HDC: nothing can be selected.
    ASSERT_EQ(font_source_get(), nullptr);
    EXPECT_EQ(dc.font_push(arial, true), nullptr);

    FixedFonts fonts;
    fonts.data.height = 13;
    font_source_set(&fonts);
    FontData* f = dc.font_push(arial, true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->height, 13);
    EXPECT_TRUE(f->descriptor == arial);
    dc.font_pop();
    EXPECT_EQ(fonts.pushes, 1);
    EXPECT_EQ(fonts.pops, 1);
    font_source_set(nullptr);
}

TEST_F(DeviceContextTest, BindingAndReleaseEmptyTheFontLevels)
{
    MemoryDc a, b;
    DeviceContext dc;
    dc.hdc_set(a.dc);
    dc.font_cache_top().init(7);
    dc.font_cache_top().find_or_insert(String::from_cstr("Arial~10.00~0D1"))->value.height = 12;
    ASSERT_NE(dc.font_data_get(), nullptr);
    EXPECT_EQ(dc.font_data_get()->height, 12);
    // Another HDC: no font made for the first is used with it.
    dc.hdc_set(b.dc);
    EXPECT_EQ(dc.font_data_get(), nullptr);
    EXPECT_EQ(dc.font_cache_level_count(), 1);

    // Release empties every level, the levels stay.
    dc.mapping_mode_push();
    dc.font_cache_top().init(7);
    dc.font_cache_top().find_or_insert(String::from_cstr("x"));
    dc.release();
    EXPECT_EQ(dc.font_cache_level_count(), 2);
    EXPECT_EQ(dc.font_data_get(), nullptr);
    dc.mapping_mode_pop();
    EXPECT_EQ(dc.font_cache_level_count(), 1);
}

TEST_F(DeviceContextTest, BackgroundAndStretchState)
{
    MemoryDc memory;
    DeviceContext dc;
    dc.hdc_set(memory.dc);
    struct Row {
        const char* note;
        uint32_t colour;
        bool transparent;
        uint32_t bk_colour; // checked when opaque
    };
    const Row rows[] = {
        {"a top byte makes it transparent", 0x01000000, true, 0},
        {"no colour at all", 0xFFFFFFFF, true, 0},
        {"white is opaque white", 0x00FFFFFF, false, 0x00FFFFFF},
        {"black is opaque black", 0x00000000, false, 0x00000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        dc.background_set(row.colour);
        EXPECT_EQ(dc.background_mode_get(), row.transparent);
        if (!row.transparent) {
            EXPECT_EQ(pf_get_bk_color(memory.dc), row.bk_colour);
        }
    }
    dc.background_mode_set(true);
    EXPECT_TRUE(dc.background_mode_set(false)) << "the previous mode was transparent";
    EXPECT_FALSE(dc.background_mode_set(false)) << "the previous mode was opaque";

    dc.stretch_quality_set(true);
    EXPECT_EQ(pf_get_stretch_blt_mode(memory.dc), PF_COLORONCOLOR);
    dc.stretch_quality_set(false);
    EXPECT_EQ(pf_get_stretch_blt_mode(memory.dc), PF_HALFTONE);
    dc.move_to(Point(7, 9));
    PfPoint at;
    pf_get_current_position_ex(memory.dc, &at);
    EXPECT_EQ(at, (PfPoint{7, 9}));
}

TEST_F(DeviceContextTest, TheMeasuringSurfaceIsTheScreen)
{
    DeviceContext& m = measure_dc_get();
    ASSERT_NE(m.hdc_get(), 0u);
    EXPECT_EQ(m.release_mode_get(), DC_RELEASE_SCREEN);
    EXPECT_EQ(m.dpi_y(), 96);
    const HDC h = m.hdc_get();
    measure_dc_detach();
    EXPECT_EQ(m.hdc_get(), 0u);
    EXPECT_FALSE(dc_alive(h)) << "the screen's DC was given back";
    EXPECT_TRUE(measure_dc_attach_screen());
}

} // namespace
} // namespace kx
