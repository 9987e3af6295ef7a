// Paths: BeginPath collects what the line, shape and text calls would
// draw, in device pixels, on a Cairo context of its own; EndPath keeps the
// collected path flattened to straight lines; the stroke and fill calls
// draw it with the DC's pen and brush by the same rules as the shapes.

#include <cmath>

#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_draw_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {

namespace gdi {

namespace {

void path_drop(Dc& dc) {
    if (dc.path) cairo_path_destroy(dc.path);
    dc.path = nullptr;
    dc.path_open = false;
    dc.path_closed = false;
    if (dc.path_recorder) cairo_new_path(dc.path_recorder);
}

// The closed path as figures in GDI's device space.
Figures path_figures(const cairo_path_t* path) {
    Figures figures;
    Figure current;
    auto flush = [&] {
        if (current.points.size() > 1 || current.closed) figures.push_back(std::move(current));
        current = Figure{};
    };
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        switch (d.header.type) {
            case CAIRO_PATH_MOVE_TO:
                flush();
                current.points.push_back(DPoint{path->data[i + 1].point.x - 0.5, path->data[i + 1].point.y - 0.5});
                break;
            case CAIRO_PATH_LINE_TO:
                current.points.push_back(DPoint{path->data[i + 1].point.x - 0.5, path->data[i + 1].point.y - 0.5});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                current.closed = true;
                flush();
                break;
            case CAIRO_PATH_CURVE_TO:  // not in a flattened path
                break;
        }
    }
    flush();
    return figures;
}

}  // namespace

void path_move_to(Dc& dc, PfPoint device) {
    if (dc.path_open && dc.path_recorder) cairo_move_to(dc.path_recorder, device.x + 0.5, device.y + 0.5);
}

bool path_add(Dc& dc, const Figures& figures) {
    if (!dc.path_open) return false;
    cairo_t* cr = dc.path_recorder;
    for (const Figure& f : figures) {
        if (f.points.empty()) continue;
        const double x = f.points[0].x + 0.5, y = f.points[0].y + 0.5;
        // A line that starts where the last one ended goes on with its
        // figure, as LineTo after LineTo does.
        bool go_on = false;
        if (!f.closed && cairo_has_current_point(cr)) {
            double cx, cy;
            cairo_get_current_point(cr, &cx, &cy);
            go_on = cx == x && cy == y;
        }
        if (!go_on) cairo_move_to(cr, x, y);
        for (size_t i = 1; i < f.points.size(); ++i)
            cairo_line_to(cr, f.points[i].x + 0.5, f.points[i].y + 0.5);
        if (f.closed) cairo_close_path(cr);
    }
    return true;
}

}  // namespace gdi

namespace {

using gdi::Dc;

bool cannot_complete() {
    pf_last_error_set(PF_ERROR_CAN_NOT_COMPLETE);
    return false;
}

// The DC with a closed path to draw.
Dc* with_closed_path(HDC handle) {
    Dc* dc = gdi::dc_get(handle);
    if (!dc) return nullptr;
    if (!dc->path_closed || !dc->path) {
        cannot_complete();
        return nullptr;
    }
    return dc;
}

bool path_draw(HDC handle, bool stroke, bool fill) {
    Dc* dc = with_closed_path(handle);
    if (!dc) return false;
    gdi::Figures figures = gdi::path_figures(dc->path);
    gdi::Figures filled = figures;
    for (gdi::Figure& f : filled) f.closed = true;  // filling closes every figure
    if (dc->target) {
        // StrokeAndFillPath closes the figures for its pen as well; a fill
        // alone has no pen, a stroke alone no inside.
        const gdi::Figures outline = !stroke ? gdi::Figures{} : fill ? filled : figures;
        gdi::shape_draw(*dc, fill ? filled : gdi::Figures{}, fill, gdi::fill_rule_of(*dc), outline);
    }
    if (dc->path) cairo_path_destroy(dc->path);
    dc->path = nullptr;
    dc->path_closed = false;
    return true;
}

}  // namespace

bool pf_begin_path(HDC handle) {
    Dc* dc = gdi::dc_get(handle);
    if (!dc) return false;
    if (!dc->path_recorder) {
        // Paths live in device pixels, apart from the target: a context on
        // a surface of its own collects them. That surface must have no
        // bounds: Cairo leaves out of a text path every glyph that lies
        // beyond the surface's extents, so a small one would drop all
        // text but what stands near its origin.
        cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
        cairo_t* cr = cairo_create(s);
        cairo_surface_destroy(s);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        dc->path_recorder = cr;
    }
    gdi::path_drop(*dc);
    dc->path_open = true;
    return true;
}

bool pf_end_path(HDC handle) {
    Dc* dc = gdi::dc_get(handle);
    if (!dc) return false;
    if (!dc->path_open) return cannot_complete();
    dc->path = cairo_copy_path_flat(dc->path_recorder);
    cairo_new_path(dc->path_recorder);
    dc->path_open = false;
    dc->path_closed = true;
    return true;
}

bool pf_abort_path(HDC handle) {
    Dc* dc = gdi::dc_get(handle);
    if (!dc) return false;
    gdi::path_drop(*dc);
    return true;
}

bool pf_close_figure(HDC handle) {
    Dc* dc = gdi::dc_get(handle);
    if (!dc) return false;
    if (!dc->path_open || !cairo_has_current_point(dc->path_recorder)) return cannot_complete();
    cairo_close_path(dc->path_recorder);
    return true;
}

bool pf_stroke_path(HDC dc) { return path_draw(dc, true, false); }
bool pf_fill_path(HDC dc) { return path_draw(dc, false, true); }
bool pf_stroke_and_fill_path(HDC dc) { return path_draw(dc, true, true); }

}  // namespace kx
