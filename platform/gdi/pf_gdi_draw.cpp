// Lines and shapes: each call works its figures out in device pixels, then
// draws them (pf_gdi_raster.cpp) or, while a path is open, adds them to
// the path.

#include "platform/gdi/pf_gdi_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "platform/gdi/pf_gdi_draw_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {

namespace {

using gdi::DPoint;
using gdi::Dc;
using gdi::Figure;
using gdi::Figures;

constexpr double two_pi = 2 * std::numbers::pi;

// A DC that can be drawn on: a target, or an open path to collect into.
Dc* drawable(HDC handle) {
    Dc* dc = gdi::dc_get(handle);
    if (!dc) return nullptr;
    if (!dc->target && !dc->path_open) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return dc;
}

bool refuse() {
    pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
    return false;
}

DPoint device(const Dc& dc, int32_t x, int32_t y) {
    const PfPoint p = gdi::lp_to_dp(dc, PfPoint{x, y});
    return DPoint{double(p.x), double(p.y)};
}

DPoint current(const Dc& dc) { return device(dc, dc.state.position.x, dc.state.position.y); }

// Draws a shape, or adds its outline to the open path.
void shape(Dc& dc, const Figures& fill, bool filled, cairo_fill_rule_t rule, const Figures& outline) {
    if (gdi::path_add(dc, outline)) return;
    gdi::shape_draw(dc, fill, filled, rule, outline);
}

// --- Ellipses ---

// An ellipse through pixel centres: centre (cx, cy), radii a and b; the
// angles t are parametric, counterclockwise as seen on the device.
struct Ellipse {
    double cx = 0, cy = 0, a = 0, b = 0;
    DPoint at(double t) const { return DPoint{cx + a * std::cos(t), cy - b * std::sin(t)}; }
    // Points per full turn: about two per pixel of the outline, a
    // multiple of four so that the four extremes are points.
    int steps() const {
        const double around = two_pi * std::sqrt((a * a + b * b) / 2);
        const double n = std::clamp(std::ceil(around * 2 / 4) * 4, 16.0, 65536.0);
        return int(n);
    }
    // The parametric angle where the line from the centre towards (x, y)
    // meets the ellipse.
    double angle_towards(const DPoint& p) const {
        const double theta = std::atan2(-(p.y - cy), p.x - cx);
        if (a <= 0 || b <= 0) return theta;
        return std::atan2(a * std::sin(theta), b * std::cos(theta));
    }
};

// The ellipse inscribed in the device box [left, right) x [top, bottom):
// its outline touches the pixels left, right - 1, top and bottom - 1.
Ellipse ellipse_in(const PfRect& r) {
    Ellipse e;
    const double l = r.left, t = r.top, rr = r.right, b = r.bottom;
    e.cx = (l + rr - 1) / 2;
    e.cy = (t + b - 1) / 2;
    e.a = std::max(0.0, (rr - l - 1) / 2);
    e.b = std::max(0.0, (b - t - 1) / 2);
    return e;
}

Figure ellipse_figure(const Ellipse& e) {
    Figure f;
    const int n = e.steps();
    for (int i = 0; i < n; ++i) f.points.push_back(e.at(two_pi * i / n));
    f.closed = true;
    return f;
}

// Points of the arc from angle t0 to t1 in the DC's direction; the same
// angles make the whole ellipse.
void arc_points(const Dc& dc, const Ellipse& e, double t0, double t1, std::vector<DPoint>& out) {
    const bool clockwise = dc.state.arc_direction == PF_AD_CLOCKWISE;
    double sweep = clockwise ? t0 - t1 : t1 - t0;
    sweep = std::fmod(sweep, two_pi);
    if (sweep <= 1e-9) sweep += two_pi;
    const int n = std::max(2, int(std::ceil(e.steps() * sweep / two_pi)));
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + (clockwise ? -sweep : sweep) * i / n;
        out.push_back(e.at(t));
    }
}

// The device box of a logical rectangle, narrowed for an inside-frame
// pen so that the pen stays within it.
PfRect shape_box(const Dc& dc, int32_t left, int32_t top, int32_t right, int32_t bottom, bool pen_inside) {
    PfRect r = gdi::rect_to_device(dc, PfRect{left, top, right, bottom});
    if (pen_inside) {
        const gdi::PenDraw pen = gdi::pen_draw_of(dc);
        if (!pen.null && pen.inside_frame) {
            const int64_t w = int64_t(pen.width);
            auto move = [](int32_t v, int64_t by) {
                return int32_t(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX));
            };
            r.left = move(r.left, w / 2);
            r.top = move(r.top, w / 2);
            r.right = move(r.right, -((w - 1) / 2));
            r.bottom = move(r.bottom, -((w - 1) / 2));
        }
    }
    return r;
}

// Arc, Chord and Pie share their figure: `kind` 0 the open arc, 1 closed
// by its chord, 2 closed through the centre.
bool arc_shape(HDC handle, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, int kind) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    // A path keeps the shape as given; drawing keeps an inside-frame pen
    // inside the box of a chord or a pie.
    const PfRect r = shape_box(*dc, left, top, right, bottom, kind != 0 && !dc->path_open);
    if (gdi::rect_empty(r)) return true;
    const Ellipse e = ellipse_in(r);
    const double t0 = e.angle_towards(device(*dc, x1, y1)), t1 = e.angle_towards(device(*dc, x2, y2));
    Figure f;
    if (t0 == t1 && kind != 2) {
        f = ellipse_figure(e);  // the whole ellipse, as Ellipse draws its outline
    } else {
        arc_points(*dc, e, t0, t1, f.points);
        if (kind == 2) f.points.push_back(DPoint{e.cx, e.cy});
        f.closed = kind != 0;
    }
    const Figures figures{f};
    shape(*dc, figures, kind != 0, CAIRO_FILL_RULE_WINDING, figures);
    return true;
}

}  // namespace

// --- Lines ---

bool pf_line_to(HDC handle, int32_t x, int32_t y) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    const Figures figures{Figure{{current(*dc), device(*dc, x, y)}, false}};
    shape(*dc, {}, false, CAIRO_FILL_RULE_WINDING, figures);
    dc->state.position = PfPoint{x, y};
    return true;
}

bool pf_polyline(HDC handle, const PfPoint* points, int32_t count) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    if (!points || count < 2) return refuse();
    Figure f;
    for (int32_t i = 0; i < count; ++i) f.points.push_back(device(*dc, points[i].x, points[i].y));
    shape(*dc, {}, false, CAIRO_FILL_RULE_WINDING, Figures{f});
    return true;
}

bool pf_polyline_to(HDC handle, const PfPoint* points, int32_t count) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    if (!points || count < 1) return refuse();
    Figure f;
    f.points.push_back(current(*dc));
    for (int32_t i = 0; i < count; ++i) f.points.push_back(device(*dc, points[i].x, points[i].y));
    shape(*dc, {}, false, CAIRO_FILL_RULE_WINDING, Figures{f});
    dc->state.position = points[count - 1];
    return true;
}

bool pf_poly_polyline(HDC handle, const PfPoint* points, const uint32_t* counts, uint32_t polylines) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    if (!points || !counts || polylines == 0) return refuse();
    Figures figures;
    size_t at = 0;
    for (uint32_t i = 0; i < polylines; ++i) {
        if (counts[i] < 2) return refuse();
        Figure f;
        for (uint32_t k = 0; k < counts[i]; ++k, ++at) f.points.push_back(device(*dc, points[at].x, points[at].y));
        figures.push_back(std::move(f));
    }
    shape(*dc, {}, false, CAIRO_FILL_RULE_WINDING, figures);
    return true;
}

// --- Shapes ---

bool pf_polygon(HDC handle, const PfPoint* points, int32_t count) {
    if (count < 0) return refuse();
    const int32_t counts[1] = {count};
    return pf_poly_polygon(handle, points, counts, 1);
}

bool pf_poly_polygon(HDC handle, const PfPoint* points, const int32_t* counts, int32_t polygons) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    if (!points || !counts || polygons <= 0) return refuse();
    Figures figures;
    size_t at = 0;
    for (int32_t i = 0; i < polygons; ++i) {
        if (counts[i] < 2) return refuse();
        Figure f;
        for (int32_t k = 0; k < counts[i]; ++k, ++at) f.points.push_back(device(*dc, points[at].x, points[at].y));
        f.closed = true;
        figures.push_back(std::move(f));
    }
    shape(*dc, figures, true, gdi::fill_rule_of(*dc), figures);
    return true;
}

bool pf_rectangle(HDC handle, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    const PfRect r = shape_box(*dc, left, top, right, bottom, !dc->path_open);
    if (gdi::rect_empty(r)) return true;
    const double l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    const Figures figures{Figure{{{l, t}, {rr, t}, {rr, b}, {l, b}}, true}};
    shape(*dc, figures, true, CAIRO_FILL_RULE_WINDING, figures);
    return true;
}

bool pf_round_rect(HDC handle, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                   int32_t height) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    const PfRect r = shape_box(*dc, left, top, right, bottom, !dc->path_open);
    if (gdi::rect_empty(r)) return true;
    // The corners are quarters of an ellipse `width` by `height`, drawn as
    // Ellipse would draw one in a box of that size.
    const double cw = std::min<double>(gdi::length_to_device_x(*dc, width), double(r.right) - r.left);
    const double ch = std::min<double>(gdi::length_to_device_y(*dc, height), double(r.bottom) - r.top);
    const double rx = std::max(0.0, (cw - 1) / 2.0), ry = std::max(0.0, (ch - 1) / 2.0);
    const double l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    Figure f;
    f.closed = true;
    if (rx <= 0 || ry <= 0) {
        f.points = {{l, t}, {rr, t}, {rr, b}, {l, b}};
    } else {
        const double pi = std::numbers::pi;
        Ellipse e{0, 0, rx, ry};
        const int n = std::max(2, e.steps() / 4);
        auto corner = [&](double cx, double cy, double from) {
            for (int i = 0; i <= n; ++i) {
                const double t_ = from + (pi / 2) * i / n;
                f.points.push_back(DPoint{cx + rx * std::cos(t_), cy - ry * std::sin(t_)});
            }
        };
        corner(rr - rx, t + ry, 0);           // top right, from its right end
        corner(l + rx, t + ry, pi / 2);       // top left
        corner(l + rx, b - ry, pi);           // bottom left
        corner(rr - rx, b - ry, 3 * pi / 2);  // bottom right
    }
    const Figures figures{f};
    shape(*dc, figures, true, CAIRO_FILL_RULE_WINDING, figures);
    return true;
}

bool pf_ellipse(HDC handle, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    const PfRect r = shape_box(*dc, left, top, right, bottom, !dc->path_open);
    if (gdi::rect_empty(r)) return true;
    const Figures figures{ellipse_figure(ellipse_in(r))};
    shape(*dc, figures, true, CAIRO_FILL_RULE_WINDING, figures);
    return true;
}

bool pf_arc(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2) {
    return arc_shape(dc, left, top, right, bottom, x1, y1, x2, y2, 0);
}

bool pf_chord(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2) {
    return arc_shape(dc, left, top, right, bottom, x1, y1, x2, y2, 1);
}

bool pf_pie(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2) {
    return arc_shape(dc, left, top, right, bottom, x1, y1, x2, y2, 2);
}

bool pf_arc_to(HDC handle, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2) {
    Dc* dc = drawable(handle);
    if (!dc) return false;
    const PfRect r = gdi::rect_to_device(*dc, PfRect{left, top, right, bottom});
    if (gdi::rect_empty(r)) return true;
    const Ellipse e = ellipse_in(r);
    Figure f;
    f.points.push_back(current(*dc));
    arc_points(*dc, e, e.angle_towards(device(*dc, x1, y1)), e.angle_towards(device(*dc, x2, y2)), f.points);
    shape(*dc, {}, false, CAIRO_FILL_RULE_WINDING, Figures{f});
    const DPoint end = f.points.back();
    dc->state.position =
        gdi::dp_to_lp(*dc, PfPoint{int32_t(std::floor(end.x + 0.5)), int32_t(std::floor(end.y + 0.5))});
    return true;
}

}  // namespace kx
