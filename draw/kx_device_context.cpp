#include "draw/kx_device_context.h"

#include "core/numbers/kx_numeric.h"
#include "core/runtime/kx_fatal.h"
#include "core/runtime/kx_never_destroyed.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_region.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_gdi.h"
#include "window/kx_live_objects.h"

#include <algorithm>

namespace kx {

namespace {

// GetDeviceCaps, 0 for no HDC.
int caps(HDC hdc, int32_t index) { return hdc ? pf_get_device_caps(hdc, index) : 0; }

} // namespace

DeviceContext::DeviceContext()
{
    live_object_add(this, LIVE_DEVICE_CONTEXT);
    init();
}

DeviceContext::~DeviceContext()
{
    release();
    stamp_ = 0;
    live_object_remove(this, LIVE_DEVICE_CONTEXT);
    // A painter that did not pop its clips leaves them here; they are ours.
    while (clips_.count > 0)
        if (HRGN r = value_stack_pop(clips_))
            pf_delete_object(r);
}

void DeviceContext::init()
{
    stamp_ = LIVE_DEVICE_CONTEXT;
    hdc_ = 0;
    release_mode_ = DC_RELEASE_BORROWED;
    kind_ = DC_KIND_NONANTIALIASED;
    scaling_ = false;
    whole_window_ = false;
    x_scale_ = 1.0;
    y_scale_ = 1.0;
    factor_ = 1.0;
    x_unit_ = 1;
    y_unit_ = 1;
    page_width_ = 0;
    page_height_ = 0;
    printable_.clear();
    font_names_forget(nullptr);
    font_caches_.clear();
    font_caches_.add_new();
}

bool DeviceContext::is_valid(const DeviceContext* dc) { return live_object_is(dc, LIVE_DEVICE_CONTEXT); }

void DeviceContext::scale_set(Size viewport, Size window)
{
    if (viewport.width <= 0 || viewport.height <= 0)
        return;
    x_scale_ = static_cast<double>(window.width) / viewport.width;
    y_scale_ = static_cast<double>(window.height) / viewport.height;
    x_unit_ = std::max(1, ceil_double(x_scale_));
    y_unit_ = std::max(1, ceil_double(y_scale_));
}

int32_t DeviceContext::kind() { return kind_; }

bool DeviceContext::is_printer() const { return false; }

void DeviceContext::on_hdc_set() {}

// --- Binding and release ---

void DeviceContext::hdc_set(HDC hdc)
{
    if (hdc == hdc_)
        return;
    release();
    hdc_ = hdc;
    whole_window_ = false;
    if (!hdc) {
        scaling_ = false;
        printable_.clear();
    } else {
        scaling_ = pf_get_map_mode(hdc) == PF_MM_ANISOTROPIC;
        const int horz = caps(hdc, PF_HORZRES);
        const int vert = caps(hdc, PF_VERTRES);
        const int physical_w = caps(hdc, PF_PHYSICALWIDTH);
        const int physical_h = caps(hdc, PF_PHYSICALHEIGHT);
        page_width_ = physical_w > 0 ? physical_w : horz;
        page_height_ = physical_h > 0 ? physical_h : vert;
        printable_.left = caps(hdc, PF_PHYSICALOFFSETX);
        printable_.top = caps(hdc, PF_PHYSICALOFFSETY);
        printable_.right = printable_.left + horz - 1;
        printable_.bottom = printable_.top + vert - 1;
        // The scales are derived only from an anisotropic HDC; any other
        // keeps what it held.
        if (scaling_) {
            PfSize viewport, window;
            pf_get_viewport_ext_ex(hdc, &viewport);
            pf_get_window_ext_ex(hdc, &window);
            scale_set(Size(viewport.cx, viewport.cy), Size(window.cx, window.cy));
        }
        factor_from_dpi();
    }
    // No font made for the previous HDC may be used with this one.
    font_cache_clear();
    on_hdc_set();
}

void DeviceContext::release()
{
    if (!hdc_)
        return;
    font_caches_clear();
    if (release_mode_ == DC_RELEASE_DELETE)
        pf_delete_dc(hdc_);
    else if (release_mode_ == DC_RELEASE_SCREEN)
        screen_dc_release(hdc_);
    hdc_ = 0;
    release_mode_ = DC_RELEASE_BORROWED;
}

bool DeviceContext::window_dc_get(HWND window)
{
    if (!window)
        return false;
    const HDC dc = ::kx::window_dc_get(window);
    if (!dc)
        return false;
    hdc_set(dc);
    release_mode_ = DC_RELEASE_WINDOW;
    whole_window_ = false;
    return true;
}

bool DeviceContext::window_full_dc_get(HWND window)
{
    if (!window)
        return false;
    const HDC dc = window_whole_dc_get(window);
    if (!dc)
        return false;
    hdc_set(dc);
    release_mode_ = DC_RELEASE_WINDOW;
    whole_window_ = true;
    return true;
}

void DeviceContext::window_dc_release(HWND window)
{
    if (!window)
        return;
    font_caches_clear();
    ::kx::window_dc_release(window, hdc_);
    hdc_ = 0;
    release_mode_ = DC_RELEASE_BORROWED;
}

HDC DeviceContext::hdc_detach()
{
    const HDC hdc = hdc_;
    hdc_ = 0;
    release_mode_ = DC_RELEASE_BORROWED;
    scaling_ = false;
    whole_window_ = false;
    return hdc;
}

void DeviceContext::factor_from_dpi()
{
    if (hdc_)
        factor_ = std::max(FACTOR_MIN, caps(hdc_, PF_LOGPIXELSY) * y_scale_ * POINT_FACTOR);
}

void DeviceContext::hdc_adopt(HDC hdc)
{
    hdc_set(hdc);
    release_mode_ = DC_RELEASE_DELETE;
}

void DeviceContext::screen_dc_adopt(HDC hdc)
{
    hdc_set(hdc);
    release_mode_ = DC_RELEASE_SCREEN;
}

// --- Device queries ---

int DeviceContext::bits_per_pixel() const { return hdc_ ? caps(hdc_, PF_BITSPIXEL) : 1; }

int DeviceContext::dpi_x() const { return hdc_ ? caps(hdc_, PF_LOGPIXELSX) : 1; }

int DeviceContext::dpi_y() const { return hdc_ ? caps(hdc_, PF_LOGPIXELSY) : 1; }

Size DeviceContext::logical_dpi() const { return Size(dpi_x(), dpi_y()); }

double DeviceContext::dpi_x_scaled() const { return dpi_x() * x_scale_; }

double DeviceContext::dpi_y_scaled() const { return dpi_y() * y_scale_; }

// --- Simple state ---

bool DeviceContext::path_begin() { return hdc_ && pf_begin_path(hdc_); }

bool DeviceContext::path_end() { return hdc_ && pf_end_path(hdc_); }

bool DeviceContext::path_stroke_fill() { return hdc_ && pf_stroke_and_fill_path(hdc_); }

bool DeviceContext::background_mode_get() const { return hdc_ && pf_get_bk_mode(hdc_) != PF_OPAQUE; }

bool DeviceContext::background_mode_set(bool transparent)
{
    if (!hdc_)
        return true;
    return pf_set_bk_mode(hdc_, transparent ? PF_TRANSPARENT : PF_OPAQUE) != PF_OPAQUE;
}

void DeviceContext::background_color_set(uint32_t colour)
{
    if (hdc_)
        pf_set_bk_color(hdc_, colour);
}

void DeviceContext::background_set(uint32_t colour)
{
    if (colour >= 0x01000000) {
        background_mode_set(true);
        return;
    }
    background_mode_set(false);
    background_color_set(colour);
}

void DeviceContext::stretch_quality_set(bool coarse)
{
    if (!hdc_)
        return;
    if (coarse) {
        pf_set_stretch_blt_mode(hdc_, PF_COLORONCOLOR);
    } else {
        pf_set_stretch_blt_mode(hdc_, PF_HALFTONE);
        pf_set_brush_org_ex(hdc_, 0, 0, nullptr);
    }
}

void DeviceContext::move_to(Point p)
{
    if (hdc_)
        pf_move_to_ex(hdc_, p.x, p.y, nullptr);
}

// --- The interface gap ---

namespace {

int gap_of(double factor)
{
    const double size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    const double gap = setting_get_double(SETTING_ID_GAP_FACTOR);
    return std::max(1, ceil_double((factor * size) * (gap * 1.2)));
}

} // namespace

int DeviceContext::line_size_x() const { return gap_of(factor_); }

int DeviceContext::line_size_y() const { return gap_of(factor_); }

// --- The measuring surface ---

DeviceContext& measure_dc_get()
{
    // Used at exit by whatever still measures, so it is never destroyed;
    // framework shutdown unbinds it.
    static NeverDestroyed<DeviceContext> dc;
    return dc.get();
}

bool measure_dc_attach_screen()
{
    DeviceContext& dc = measure_dc_get();
    const HDC screen = screen_dc_get();
    if (!screen)
        return false;
    dc.screen_dc_adopt(screen);
    return true;
}

void measure_dc_detach() { measure_dc_get().hdc_set(0); }

int line_size_default()
{
    const double dpi = measure_dc_get().dpi_y();
    const double size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    const double gap = setting_get_double(SETTING_ID_GAP_FACTOR);
    return std::max(1, ceil_double(dpi * POINT_FACTOR * size * (gap * 1.2)));
}

} // namespace kx
