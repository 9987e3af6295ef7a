// Painting a whole framework window: the render-speed command's 100
// repaints (invalidate the client area, paint it now) of a window with a
// 1280 x 1024 client on the headless backend. The window's background is a
// gradient surface; its client painter draws 80 cells of 128 x 128, each a
// linear gradient surface with a glyph and a line of text. Each repaint
// goes through WM_PAINT: the background and the painter into the shared
// back buffer, then one copy to the window's surface.
//
// Against plain Cairo drawing the same frame: the gradients as linear
// patterns, the glyph as a filled path, the text with Cairo's own text
// call on the same face, into an image surface copied whole to a second
// one, as a program drawing double-buffered with Cairo would. Timed in
// alternating rounds (bench/paired_rounds.h); the time of one repaint is
// noted against the 16 ms of a frame.

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/paint_frame.h"
#include "bench/paired_rounds.h"
#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_surface.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_setting.h"
#include "platform/win/pf_win_paint.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

namespace kx {
namespace {

using namespace paint_frame;

constexpr int glyph_side = 24;
constexpr char text[] = "Inbox: 1,024 messages";
// The linear gradient kinds: two, three and four colours, across and down.
constexpr int kinds[6] = {1, 2, 4, 5, 6, 7};

int cell_kind(int cx, int cy) { return kinds[(cx + cy * (width / cell)) % 6]; }

class BenchWindow : public WindowBase {
public:
    Surface surfaces[14];
    int paints = 0;
    BenchWindow()
    {
        surfaces_make(surfaces);
        background = surfaces[2];
    }
    void client_paint(DeviceContext& dc, const Rect&) override
    {
        ++paints;
        dc.font_push_default();
        dc.text_color_set(0);
        dc.background_mode_set(true);
        for (int cy = 0; cy < height / cell; ++cy)
            for (int cx = 0; cx < width / cell; ++cx) {
                const int x = cx * cell + 8, y = cy * cell + 8;
                const int s = cell - 16;
                dc.surface_paint(Rect(x, y, x + s - 1, y + s - 1), surfaces[cell_kind(cx, cy)], 0, 1.0);
                glyph_draw(dc, 1 + (cx + cy) % GLYPH_LAST, Rect(x + 8, y + 8, x + 8 + glyph_side - 1, y + 8 + glyph_side - 1),
                           0x202020);
                dc.text_out_a(x + 4, y + 60, text, int(std::strlen(text)));
            }
        dc.font_pop();
    }
};

struct Ours {
    BenchWindow window;
    bool ready = false;
    Ours()
    {
        ::setenv("KORVEX_DISPLAY", "headless", 1);
        framework_init();
        // No settings file is read here: every setting at its default.
        settings_reset_all();
        if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_SHOW))
            return;
        // The outer size that gives a client of exactly width x height.
        window.rect_set(Rect(0, 0, width - 1, height - 1));
        const Rect client = window.client_rect_get();
        window.rect_set(Rect(0, 0, 2 * width - client.right - 2, 2 * height - client.bottom - 2));
        const Rect now = window.client_rect_get();
        ready = now.right + 1 == width && now.bottom + 1 == height;
        pf_update_window(window.hwnd);
    }
    // False when a repaint did not reach the painter.
    bool repaint_all()
    {
        const int before = window.paints;
        for (int i = 0; i < repaints; ++i) {
            pf_invalidate_rect(window.hwnd, nullptr, false);
            pf_update_window(window.hwnd);
        }
        return window.paints - before == repaints;
    }
};

struct Theirs {
    cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(buffer);
    cairo_t* out = cairo_create(screen);
    Theirs()
    {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
    }
    ~Theirs()
    {
        cairo_destroy(out);
        cairo_destroy(cr);
        cairo_surface_destroy(screen);
        cairo_surface_destroy(buffer);
    }
    void linear(int kind, double x, double y, double s)
    {
        const bool down = kind % 2 == 1;
        const int n = kind <= 2 ? 2 : kind <= 5 ? 3 : 4;
        cairo_pattern_t* p = down ? cairo_pattern_create_linear(0, y, 0, y + s) : cairo_pattern_create_linear(x, 0, x + s, 0);
        for (int i = 0; i < n; ++i)
            stop_add(p, double(i) / (n - 1), colours[i]);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, x, y, s, s);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    void repaint()
    {
        // The background: two colours down the whole client.
        cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, height);
        stop_add(bg, 0, colours[0]);
        stop_add(bg, 1, colours[1]);
        cairo_set_source(cr, bg);
        cairo_paint(cr);
        cairo_pattern_destroy(bg);
        for (int cy = 0; cy < height / cell; ++cy)
            for (int cx = 0; cx < width / cell; ++cx) {
                const double x = cx * cell + 8, y = cy * cell + 8, s = cell - 16;
                linear(cell_kind(cx, cy), x, y, s);
                cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
                cairo_move_to(cr, x + 8, y + 8 + glyph_side);
                cairo_line_to(cr, x + 8 + glyph_side / 2.0, y + 8);
                cairo_line_to(cr, x + 8 + glyph_side, y + 8 + glyph_side);
                cairo_close_path(cr);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_move_to(cr, x + 4, y + 72);
                cairo_show_text(cr, text);
            }
        cairo_surface_flush(buffer);
        cairo_set_source_surface(out, buffer, 0, 0);
        cairo_paint(out);
        cairo_surface_flush(screen);
    }
};

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    static Ours ours;
    if (!ours.ready) {
        std::fprintf(stderr, "window_paint_bench: the window could not be made at %dx%d\n", width, height);
        return 1;
    }
    static Theirs theirs;
    static std::vector<double> frames;
    register_pair("100 repaints of a 1280x1024 window: gradient surfaces, glyphs and text",
                  [] {
                      bool all = false;
                      const double t = time_of([&all] { all = ours.repaint_all(); });
                      if (!all)
                          throw PairSkipped("the window did not paint every time");
                      frames.push_back(t / repaints);
                      return t;
                  },
                  timed_repeated(repaints, [] { theirs.repaint(); }),
                  7);
    pair_note_median_ms("one repaint of ours", frames, " (budget 16 ms a frame)");
    return run_pairs(argc, argv, "Ours / Cairo time ratio");
}
