// Pens and brushes: their creation and GetObject, checked as Windows
// checks them.

#include <cstdlib>
#include <memory>

#include "platform/gdi/pf_gdi_draw_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {

namespace {

using gdi::Brush;
using gdi::Pen;

HGDIOBJ refuse(uint32_t error) {
    pf_last_error_set(error);
    return 0;
}

HPEN pen_add(std::unique_ptr<Pen> pen, uint32_t kind) {
    pen->kind = kind;
    return gdi::handle_add(std::move(pen));
}

HBRUSH brush_add(std::unique_ptr<Brush> brush) {
    brush->kind = PF_OBJ_BRUSH;
    return gdi::handle_add(std::move(brush));
}

}  // namespace

HPEN pf_create_pen(uint32_t style, int32_t width, COLORREF color) {
    PfLogPen pen;
    pen.style = style;
    pen.width.x = width;
    pen.color = color;
    return pf_create_pen_indirect(pen);
}

HPEN pf_create_pen_indirect(const PfLogPen& logpen) {
    auto pen = std::make_unique<Pen>();
    // CreatePen knows the plain styles only; any other draws solid.
    uint32_t style = logpen.style & PF_PS_STYLE_MASK;
    if (style > PF_PS_INSIDEFRAME) style = PF_PS_SOLID;
    pen->style = style;
    pen->width = std::abs(logpen.width.x);
    pen->color = logpen.color;
    return pen_add(std::move(pen), PF_OBJ_PEN);
}

HPEN pf_ext_create_pen(uint32_t style, uint32_t width, const PfLogBrush& brush, uint32_t count,
                       const uint32_t* dashes) {
    const uint32_t kind = style & PF_PS_STYLE_MASK;
    const bool geometric = (style & PF_PS_TYPE_MASK) == PF_PS_GEOMETRIC;
    const uint32_t known = PF_PS_STYLE_MASK | PF_PS_ENDCAP_MASK | PF_PS_JOIN_MASK | PF_PS_TYPE_MASK;
    if ((style & ~known) != 0 || kind > PF_PS_ALTERNATE || (style & PF_PS_TYPE_MASK) > PF_PS_GEOMETRIC ||
        (style & PF_PS_ENDCAP_MASK) > PF_PS_ENDCAP_FLAT || (style & PF_PS_JOIN_MASK) > PF_PS_JOIN_MITER)
        return refuse(PF_ERROR_INVALID_PARAMETER);
    if (kind == PF_PS_USERSTYLE) {
        if (count == 0 || count > 16 || !dashes) return refuse(PF_ERROR_INVALID_PARAMETER);
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            if (dashes[i] > 0x7FFFFFFF) return refuse(PF_ERROR_INVALID_PARAMETER);
            any = any || dashes[i] != 0;
        }
        if (!any) return refuse(PF_ERROR_INVALID_PARAMETER);
    } else if (count != 0 || dashes) {
        return refuse(PF_ERROR_INVALID_PARAMETER);
    }
    if (geometric) {
        if (kind == PF_PS_ALTERNATE || width > 0x7FFFFFFF) return refuse(PF_ERROR_INVALID_PARAMETER);
        if (brush.style != PF_BS_SOLID && brush.style != PF_BS_HATCHED && brush.style != PF_BS_NULL)
            return refuse(PF_ERROR_INVALID_PARAMETER);
        if (brush.style == PF_BS_HATCHED && brush.hatch > PF_HS_DIAGCROSS) return refuse(PF_ERROR_INVALID_PARAMETER);
    } else {
        // A cosmetic pen is one pixel of one colour.
        if (width != 1 || brush.style != PF_BS_SOLID || kind == PF_PS_INSIDEFRAME)
            return refuse(PF_ERROR_INVALID_PARAMETER);
    }
    auto pen = std::make_unique<Pen>();
    pen->style = style;
    pen->width = int32_t(width);
    pen->color = brush.color;
    pen->extended = true;
    pen->brush_style = uint32_t(brush.style);
    pen->hatch = uint32_t(brush.hatch);
    if (kind == PF_PS_USERSTYLE) pen->user_style.assign(dashes, dashes + count);
    return pen_add(std::move(pen), PF_OBJ_EXTPEN);
}

bool pf_get_object_pen(HPEN handle, PfLogPen* out) {
    // An extended pen answers only as an EXTLOGPEN on Windows.
    const Pen* pen = gdi::handle_as<Pen>(handle, PF_OBJ_PEN);
    if (!pen) return false;
    if (!out) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    out->style = pen->style;
    out->width = PfPoint{pen->width, 0};
    out->color = pen->color;
    return true;
}

HBRUSH pf_create_solid_brush(COLORREF color) {
    auto brush = std::make_unique<Brush>();
    brush->style = PF_BS_SOLID;
    brush->color = color;
    return brush_add(std::move(brush));
}

HBRUSH pf_create_hatch_brush(uint32_t hatch, COLORREF color) {
    if (hatch > PF_HS_DIAGCROSS) return refuse(PF_ERROR_INVALID_PARAMETER);
    auto brush = std::make_unique<Brush>();
    brush->style = PF_BS_HATCHED;
    brush->color = color;
    brush->hatch = hatch;
    return brush_add(std::move(brush));
}

HBRUSH pf_create_brush_indirect(const PfLogBrush& logbrush) {
    switch (logbrush.style) {
        case PF_BS_SOLID:
            return pf_create_solid_brush(logbrush.color);
        case PF_BS_NULL: {
            auto brush = std::make_unique<Brush>();
            brush->style = PF_BS_NULL;
            return brush_add(std::move(brush));
        }
        case PF_BS_HATCHED:
            return pf_create_hatch_brush(uint32_t(logbrush.hatch), logbrush.color);
        case PF_BS_PATTERN:
            if (logbrush.hatch > 0xFFFFFFFFu) return refuse(PF_ERROR_INVALID_HANDLE);
            return pf_create_pattern_brush(HBITMAP(logbrush.hatch));
        default:
            // DIB patterns come packed in memory: CreateDIBPatternBrushPt.
            return refuse(PF_ERROR_INVALID_PARAMETER);
    }
}

HBRUSH pf_create_pattern_brush(HBITMAP handle) {
    gdi::Bitmap* bitmap = gdi::handle_as<gdi::Bitmap>(handle, PF_OBJ_BITMAP);
    if (!bitmap) return 0;
    const gdi::Pixels& px = bitmap->pixels;
    if (px.empty()) return refuse(PF_ERROR_INVALID_PARAMETER);
    // The brush keeps a copy: the bitmap may change or go later.
    auto brush = std::make_unique<Brush>();
    brush->style = PF_BS_PATTERN;
    brush->pattern_width = px.width;
    brush->pattern_height = px.height;
    brush->pattern_mono = bitmap->bits_pixel == 1;
    if (bitmap->surface) cairo_surface_flush(bitmap->surface);
    brush->pattern.resize(size_t(px.width) * size_t(px.height));
    for (int32_t y = 0; y < px.height; ++y) {
        const uint32_t* row = px.row(y);
        for (int32_t x = 0; x < px.width; ++x) {
            uint32_t p = row[x] & 0xFFFFFF;
            if (brush->pattern_mono) p = p ? 0xFFFFFF : 0;
            brush->pattern[size_t(y) * size_t(px.width) + size_t(x)] = p;
        }
    }
    return brush_add(std::move(brush));
}

bool pf_get_object_brush(HBRUSH handle, PfLogBrush* out) {
    const Brush* brush = gdi::handle_as<Brush>(handle, PF_OBJ_BRUSH);
    if (!brush) return false;
    if (!out) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    out->style = brush->style;
    out->color = brush->style == PF_BS_NULL ? 0 : brush->color;
    out->hatch = brush->style == PF_BS_HATCHED ? brush->hatch : 0;
    return true;
}

}  // namespace kx
