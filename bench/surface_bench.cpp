// Painting skin surfaces: 100 repaints of a 1280 x 1024 area made of 80
// cells of 128 x 128, each a gradient surface of one of the fourteen colour
// types with a 32 x 32 icon drawn over it (a cached rendition, brightened),
// through our device context on the headless backend; against plain Cairo
// filling the same gradients (linear gradients and mesh patterns) and
// painting the same icon already scaled. Timed in alternating rounds
// (bench/paired_rounds.h); the time of one repaint is noted against the
// 16 ms of a frame. A second pair does the same without GradientFill, as
// the gradients draw on a system that lacks it.

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/paint_frame.h"
#include "bench/paired_rounds.h"
#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "window/kx_icon.h"

namespace kx {
namespace {

using namespace paint_frame;

// Both painters place the icon 48 pixels in from a cell's top-left corner, which centres it: 48 +
// 32 + 48 = 128. A new size here needs new offsets there.
constexpr int icon_side = 32;

// Numbers the cells row by row and wraps at 14, so both painters give a cell the same type. With
// ten cells to a row, cell (3, 2) is number 23 and gets type 9. Over 80 cells, types 0 to 9 come
// up six times and 10 to 13 five times.
int cell_type(int cx, int cy) { return (cx + cy * (width / cell)) % 14; }

// A 16 x 16 picture with a transparent corner, drawn at 32 x 32.
DIB icon_picture()
{
    DIB d;
    d.create(16, 16, 32);
    // Alpha is zero where x + y < 6, which leaves 21 transparent pixels at the top left. The
    // largest channel value is 15 * 16 = 240, so none overflows its byte.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            d.pixel_set(x, y, (x + y < 6 ? 0x00000000u : 0xFF000000u) | color_pack_rgb(x * 16, y * 16, 128));
    return d;
}

struct Ours {
    DeviceContext dc;
    DDBitmap surface;
    Icon icon;
    Surface surfaces[14];
    Ours()
    {
        surface.create(Size(width, height), 32);
        // dc takes the handle of the bitmap's own dc, so the bitmap is created before this line.
        dc.hdc_set(surface.dc.hdc_get());
        icon.dib_assign(icon_picture());
        surfaces_make(surfaces);
    }
    // Members are destroyed in reverse order, surface before dc, so dc lets go of the bitmap's
    // handle here; otherwise it would still hold it once the bitmap was gone.
    ~Ours() { dc.hdc_set(0); }
    void repaint()
    {
        for (int cy = 0; cy < height / cell; ++cy)
            for (int cx = 0; cx < width / cell; ++cx) {
                const int x = cx * cell, y = cy * cell;
                // Right and bottom are the last pixels inside, hence the - 1: the first cell spans
                // 0 to 127 and the next starts at 128. The icon follows the surface, which would
                // otherwise cover it.
                dc.surface_paint(Rect(x, y, x + cell - 1, y + cell - 1), surfaces[cell_type(cx, cy)], 0, 1.0);
                dc.icon_draw(icon, Rect(x + 48, y + 48, x + 48 + icon_side - 1, y + 48 + icon_side - 1),
                             DRAW_TRANSPARENT, 0, 1.2);
            }
    }
};

void corner(cairo_pattern_t* mesh, int n, Color c)
{
    cairo_mesh_pattern_set_corner_color_rgb(mesh, unsigned(n), c.red() / 255.0, c.green() / 255.0,
                                            c.blue() / 255.0);
}

// One quad patch with its four corner colours (top-left, top-right,
// bottom-right, bottom-left).
void quad(cairo_pattern_t* mesh, double x0, double y0, double x1, double y1, Color tl, Color tr, Color br, Color bl)
{
    // The points run clockwise from the top left, so corners 0 to 3 match them in the order given.
    // Three lines are enough, as ending the patch closes the fourth side.
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, x0, y0);
    cairo_mesh_pattern_line_to(mesh, x1, y0);
    cairo_mesh_pattern_line_to(mesh, x1, y1);
    cairo_mesh_pattern_line_to(mesh, x0, y1);
    corner(mesh, 0, tl);
    corner(mesh, 1, tr);
    corner(mesh, 2, br);
    corner(mesh, 3, bl);
    cairo_mesh_pattern_end_patch(mesh);
}

// A patch with three points: cairo closes it back to the first point and gives the unset fourth
// corner the colour of corner 0. The colour thus runs from centre at (cx, cy) to edge along the
// whole opposite side.
void triangle(cairo_pattern_t* mesh, double cx, double cy, double ax, double ay, double bx, double by, Color centre,
              Color edge)
{
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, cx, cy);
    cairo_mesh_pattern_line_to(mesh, ax, ay);
    cairo_mesh_pattern_line_to(mesh, bx, by);
    corner(mesh, 0, centre);
    corner(mesh, 1, edge);
    corner(mesh, 2, edge);
    cairo_mesh_pattern_end_patch(mesh);
}

struct Theirs {
    // Members are initialised in the order declared, so target must stay above cr, which is
    // created on it.
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon_side, icon_side);
    cairo_t* cr = cairo_create(target);
    Theirs()
    {
        // The icon already at its drawn size, premultiplied, as a cached
        // rendition is.
        const DIB picture = icon_picture();
        // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards,
        // so that it doesn't go on using stale contents.
        cairo_surface_flush(icon);
        auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(icon));
        // The stride is in bytes; divided by 4 it counts 32-bit pixels, which is how the loop
        // indexes.
        const int stride = cairo_image_surface_get_stride(icon) / 4;
        for (int y = 0; y < icon_side; ++y)
            for (int x = 0; x < icon_side; ++x) {
                // Halving the coordinates doubles each source pixel: x = 30 and x = 31 both read
                // column 15.
                const uint32_t v = picture.pixel_get(x / 2, y / 2);
                const uint32_t a = v >> 24;
                // The picture keeps red in its low byte, while ARGB32 keeps blue there, so the
                // channels swap places as they are multiplied by alpha. An opaque 0xFF8020A0
                // becomes 0xFFA02080, and a pixel with zero alpha becomes 0.
                const uint32_t r = (v & 0xFF) * a / 255, g = ((v >> 8) & 0xFF) * a / 255,
                               b = ((v >> 16) & 0xFF) * a / 255;
                pixels[y * stride + x] = a << 24 | r << 16 | g << 8 | b;
            }
        cairo_surface_mark_dirty(icon);
    }
    ~Theirs()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(icon);
        cairo_surface_destroy(target);
    }
    void linear(double x0, double y0, double x1, double y1, const Color* stops, int n, double rx, double ry, double rw,
                double rh)
    {
        // The axis (x0, y0)-(x1, y1) is separate from the filled rectangle. Colour varies only
        // along the axis, so callers pass 0 for both ends of the coordinate that doesn't matter.
        cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
        // Spreads the stops evenly from 0 to 1: three land at 0, 0.5 and 1. A single stop goes to
        // 0, which avoids dividing by zero.
        for (int i = 0; i < n; ++i)
            stop_add(p, n == 1 ? 0 : double(i) / (n - 1), stops[i]);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, rx, ry, rw, rh);
        cairo_fill(cr);
        // The context holds its own reference to its source, so ours can be dropped at once.
        cairo_pattern_destroy(p);
    }
    void cell_paint(int type, double x, double y)
    {
        const double s = cell, h = cell / 2.0;
        const Color c1 = colours[0], c2 = colours[1], c3 = colours[2], c4 = colours[3];
        const Color three[3] = {c1, c2, c3};
        const Color four[4] = {c1, c2, c3, c4};
        const Color first[2] = {c1, c2}, second[2] = {c3, c4};
        // Stays null for the types painted inside the switch; the mesh types only build their
        // pattern there and share the fill below it.
        cairo_pattern_t* mesh = nullptr;
        switch (type) {
        case 1: linear(x, 0, x + s, 0, first, 2, x, y, s, s); break;
        case 2: linear(0, y, 0, y + s, first, 2, x, y, s, s); break;
        case 4: linear(x, 0, x + s, 0, three, 3, x, y, s, s); break;
        case 5: linear(0, y, 0, y + s, three, 3, x, y, s, s); break;
        case 6: linear(x, 0, x + s, 0, four, 4, x, y, s, s); break;
        case 7: linear(0, y, 0, y + s, four, 4, x, y, s, s); break;
        case 8:
            // Two separate gradients meet at the middle, so the colour jumps from c2 to c3 there
            // instead of blending.
            linear(x, 0, x + h, 0, first, 2, x, y, h, s);
            linear(x + h, 0, x + s, 0, second, 2, x + h, y, h, s);
            break;
        case 9:
            linear(0, y, 0, y + h, first, 2, x, y, s, h);
            linear(0, y + h, 0, y + s, second, 2, x, y + h, s, h);
            break;
        case 3:
        case 12:
        case 13:
            mesh = cairo_pattern_create_mesh();
            // quad takes its colours clockwise, so c4 comes before c3 to put c3 at the bottom left
            // and c4 at the bottom right.
            quad(mesh, x, y, x + s, y + s, c1, c2, c4, c3);
            break;
        case 10:
            mesh = cairo_pattern_create_mesh();
            // In each quarter the corner that touches the middle of the cell gets c2 and the other
            // three get c1, so the colour runs from c2 in the middle to c1 on the border.
            quad(mesh, x, y, x + h, y + h, c1, c1, c2, c1);
            quad(mesh, x + h, y, x + s, y + h, c1, c1, c1, c2);
            quad(mesh, x, y + h, x + h, y + s, c1, c2, c1, c1);
            quad(mesh, x + h, y + h, x + s, y + s, c2, c1, c1, c1);
            break;
        case 11: {
            mesh = cairo_pattern_create_mesh();
            const Color centre = color_average4(c1, c2, c3, c4);
            // The four triangles share the middle point and its colour, and take c1 on the left
            // side, c2 on top, c3 on the right and c4 at the bottom.
            triangle(mesh, x + h, y + h, x, y, x, y + s, centre, c1);
            triangle(mesh, x + h, y + h, x, y, x + s, y, centre, c2);
            triangle(mesh, x + h, y + h, x + s, y, x + s, y + s, centre, c3);
            triangle(mesh, x + h, y + h, x, y + s, x + s, y + s, centre, c4);
            break;
        }
        // Type 0 comes here and is filled with the first colour alone.
        default:
            cairo_set_source_rgb(cr, c1.red() / 255.0, c1.green() / 255.0, c1.blue() / 255.0);
            cairo_rectangle(cr, x, y, s, s);
            cairo_fill(cr);
            break;
        }
        if (mesh) {
            cairo_set_source(cr, mesh);
            cairo_rectangle(cr, x, y, s, s);
            cairo_fill(cr);
            cairo_pattern_destroy(mesh);
        }
    }
    void repaint()
    {
        for (int cy = 0; cy < height / cell; ++cy)
            for (int cx = 0; cx < width / cell; ++cx) {
                const double x = cx * cell, y = cy * cell;
                cell_paint(cell_type(cx, cy), x, y);
                // The offset moves the icon's origin to its place in the cell; without it the
                // rectangle would show the wrong part of the surface.
                cairo_set_source_surface(cr, icon, x + 48, y + 48);
                cairo_rectangle(cr, x + 48, y + 48, icon_side, icon_side);
                cairo_fill(cr);
            }
        // Any drawing still pending is finished inside the timed work.
        cairo_surface_flush(target);
    }
};

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    measure_dc_attach_screen();
    // Static, so that the lambdas below can use them without a capture, and built before any round
    // is timed.
    static Ours ours;
    static Theirs theirs;
    static std::vector<double> frames;
    register_pair("100 repaints of 1280x1024: gradient surfaces and icons",
                  [] {
                      const double t = time_of_repeated(repaints, [] { ours.repaint(); });
                      // t covers all the repaints of a round, so it is divided to give the time of
                      // one frame.
                      frames.push_back(t / repaints);
                      return t;
                  },
                  timed_repeated(repaints, [] { theirs.repaint(); }),
                  7);
    // The same without GradientFill: bands and blocks drawn by hand.
    static std::vector<double> fallback_frames;
    register_pair("the same with the banded and block fallbacks",
                  [] {
                      // The switch outlives the call, so it is set back before returning;
                      // otherwise later rounds of the first pair would run on the fallbacks too.
                      // Both changes stay outside the timed part.
                      pf_gradient_fill_withhold(true);
                      const double t = time_of_repeated(repaints, [] { ours.repaint(); });
                      pf_gradient_fill_withhold(false);
                      fallback_frames.push_back(t / repaints);
                      return t;
                  },
                  timed_repeated(repaints, [] { theirs.repaint(); }),
                  7);
    pair_note_median_ms("one repaint with the fallbacks", fallback_frames);
    pair_note_median_ms("one repaint of ours", frames, " (budget 16 ms a frame)");
    return run_pairs(argc, argv, "Ours / Cairo time ratio");
}
