// Scaling between device pixels and logical units, window origins and
// mapping modes of a DeviceContext.
//
// While the HDC is in MM_ANISOTROPIC, x_scale and y_scale are logical units
// per device pixel (window extent / viewport extent) and the device context
// converts lengths, points and rectangles itself; the window origin is kept
// apart from the scales. Every rounding is half away from zero.

#include "draw/kx_device_context.h"

#include "core/numbers/kx_numeric.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"

#include <algorithm>

namespace kx {

// --- Device pixels to logical units ---

void DeviceContext::point_scale(Point& p) const
{
    if (!scaling_)
        return;
    p.x = round_double(p.x * x_scale_);
    p.y = round_double(p.y * y_scale_);
}

void DeviceContext::rect_scale_edges(Rect& r) const
{
    if (!scaling_)
        return;
    r.left = round_double(r.left * x_scale_);
    r.right = round_double(r.right * x_scale_);
    r.top = round_double(r.top * y_scale_);
    r.bottom = round_double(r.bottom * y_scale_);
}

int DeviceContext::x_scale_round(const DeviceContext* dc, double length)
{
    if (dc && dc->scaling_)
        return round_double(length * dc->x_scale_);
    return round_double(length);
}

int DeviceContext::y_scale(int length) const { return scaling_ ? round_double(length * y_scale_) : length; }

// --- Logical units to device pixels ---

void DeviceContext::point_unscale(Point& p) const
{
    if (!scaling_ || x_scale_ == 0 || y_scale_ == 0)
        return;
    p.x = round_double(p.x / x_scale_);
    p.y = round_double(p.y / y_scale_);
}

void DeviceContext::rect_scale(Rect& r) const
{
    if (!scaling_ || x_scale_ == 0 || y_scale_ == 0)
        return;
    r.left = round_double(r.left / x_scale_);
    r.right = round_double(r.right / x_scale_);
    r.top = round_double(r.top / y_scale_);
    r.bottom = round_double(r.bottom / y_scale_);
}

void DeviceContext::rect_unscale_outer(Rect& r) const
{
    if (!scaling_ || x_scale_ == 0 || y_scale_ == 0)
        return;
    const double fx = 1.0 / x_scale_;
    const double fy = 1.0 / y_scale_;
    r.left = floor_double(r.left * fx);
    r.top = floor_double(r.top * fy);
    r.right = ceil_double(r.right * fx);
    r.bottom = ceil_double(r.bottom * fy);
}

int DeviceContext::x_unscale(int length) const
{
    return scaling_ && x_scale_ != 0 ? round_double(length / x_scale_) : length;
}

int DeviceContext::y_unscale(int length) const
{
    return scaling_ && y_scale_ != 0 ? round_double(length / y_scale_) : length;
}

void DeviceContext::rect_to_device(Rect& r) const
{
    rect_scale(r);
    rect_origin_sub(r);
}

void DeviceContext::point_to_device(Point& p) const
{
    point_unscale(p);
    point_offset_sub(p);
}

void DeviceContext::factor_set(double value) { factor_ = std::max(value, FACTOR_MIN); }

void DeviceContext::scales_get(double* x, double* y) const
{
    if (x)
        *x = x_scale_;
    if (y)
        *y = y_scale_;
}

// --- Window origins ---

Point DeviceContext::window_origin_get() const
{
    PfPoint p;
    if (hdc_)
        pf_get_window_org_ex(hdc_, &p);
    return Point(p.x, p.y);
}

Point DeviceContext::window_origin_set(Point origin)
{
    PfPoint previous;
    if (hdc_)
        pf_set_window_org_ex(hdc_, origin.x, origin.y, &previous);
    return Point(previous.x, previous.y);
}

Point DeviceContext::window_origin_push(Point origin)
{
    const Point previous = window_origin_set(origin);
    origins_.add(previous);
    return previous;
}

void DeviceContext::window_origin_save() { origins_.add(window_origin_get()); }

Point DeviceContext::window_origin_pop()
{
    if (origins_.count < 1)
        return window_origin_get();
    const Point p = value_stack_pop(origins_);
    window_origin_set(p);
    return p;
}

Point DeviceContext::origin_push(int x, int y)
{
    Point p(x, y);
    point_scale(p);
    Point previous = window_origin_push(p);
    point_unscale(previous);
    return previous;
}

Point DeviceContext::logical_origin_get() const
{
    Point p = window_origin_get();
    point_unscale(p);
    return p;
}

void DeviceContext::point_offset_add(Point& p) const
{
    const Point o = logical_origin_get();
    p.x += o.x;
    p.y += o.y;
}

void DeviceContext::point_offset_sub(Point& p) const
{
    const Point o = logical_origin_get();
    p.x -= o.x;
    p.y -= o.y;
}

void DeviceContext::rect_origin_add(Rect& r) const { r.offset(logical_origin_get()); }

void DeviceContext::rect_origin_sub(Rect& r) const { r.offset_back(logical_origin_get()); }

// --- Mapping modes ---

void DeviceContext::mapping_mode_anisotropic()
{
    if (!hdc_)
        return;
    pf_set_map_mode(hdc_, PF_MM_ANISOTROPIC);
    scaling_ = true;
}

void DeviceContext::mapping_mode_text()
{
    if (!hdc_)
        return;
    pf_set_map_mode(hdc_, PF_MM_TEXT);
    scaling_ = false;
    factor_ = measure_dc_get().factor_get();
    x_scale_ = 1.0;
    y_scale_ = 1.0;
    x_unit_ = 1;
    y_unit_ = 1;
}

void DeviceContext::mapping_extents_set(Size viewport, Size window)
{
    if (!hdc_ || !scaling_)
        return;
    pf_set_window_ext_ex(hdc_, window.width, window.height, nullptr);
    pf_set_viewport_ext_ex(hdc_, viewport.width, viewport.height, nullptr);
    scale_set(viewport, window);
}

Size DeviceContext::viewport_extent_get() const
{
    PfSize s;
    if (hdc_ && scaling_)
        pf_get_viewport_ext_ex(hdc_, &s);
    return Size(s.cx, s.cy);
}

Size DeviceContext::window_extent_get() const
{
    PfSize s;
    if (hdc_ && scaling_)
        pf_get_window_ext_ex(hdc_, &s);
    return Size(s.cx, s.cy);
}

void DeviceContext::scales_refresh()
{
    if (!hdc_)
        return;
    if (!scaling_) {
        x_scale_ = 1.0;
        y_scale_ = 1.0;
        x_unit_ = 1;
        y_unit_ = 1;
        return;
    }
    scale_set(viewport_extent_get(), window_extent_get());
}

void DeviceContext::twips_mapping_set()
{
    if (!hdc_)
        return;
    mapping_mode_anisotropic();
    mapping_extents_set(logical_dpi(), Size(1440, 1440));
    factor_ = 20.0;
}

void DeviceContext::points_mapping_set(Size units_per_inch)
{
    if (!hdc_)
        return;
    mapping_mode_anisotropic();
    mapping_extents_set(logical_dpi(), units_per_inch);
    factor_set(units_per_inch.height * POINT_FACTOR);
}

void DeviceContext::mapping_copy(const DeviceContext& other)
{
    if (!hdc_)
        return;
    if (other.scaling_) {
        mapping_mode_anisotropic();
        mapping_extents_set(other.viewport_extent_get(), other.window_extent_get());
        factor_ = other.factor_;
    } else if (scaling_) {
        mapping_mode_text();
    }
}

void DeviceContext::mapping_mode_push()
{
    MappingMode m;
    m.mode = hdc_ ? pf_get_map_mode(hdc_) : PF_MM_TEXT;
    m.factor = factor_;
    if (m.mode == PF_MM_ANISOTROPIC) {
        m.window_extent = window_extent_get();
        m.viewport_extent = viewport_extent_get();
    }
    mappings_.add(m);
    // Fonts made under one mapping are never used under another.
    font_cache_push_new();
}

void DeviceContext::mapping_mode_push_text()
{
    mapping_mode_push();
    mapping_mode_text();
}

void DeviceContext::mapping_mode_pop()
{
    if (mappings_.count < 1)
        return;
    const MappingMode m = *mappings_.last();
    if (m.mode == PF_MM_ANISOTROPIC) {
        mapping_mode_anisotropic();
        mapping_extents_set(m.viewport_extent, m.window_extent);
    } else {
        mapping_mode_text();
    }
    factor_set(m.factor);
    font_cache_pop();
    mappings_.remove_last();
}

int DeviceContext::small_gap_get() const { return points_to_pixels(this, 0.16); }

} // namespace kx
