// The Unicode character map's grid on the headless backend: rebuilding its
// visible list (57,054 characters through the 148-block filter) and
// painting one page (hexadecimal and decimal codes and the glyph in each
// cell, with frames), against the same page of cells drawn with raw Cairo
// and HarfBuzz (bench/cairo_text.h: fills, frames, the two code lines and
// the glyph shaped and drawn). Goal: at most 2x.
//
// Timed in alternating rounds (bench/paired_rounds.h).

#include "bench/cairo_text.h"
#include "bench/memory_surface.h"
#include "bench/paired_rounds.h"
#include "dialogs/kx_unicode_charmap_window.h"

#include <cstdio>
#include <string>

namespace kx {
namespace {

constexpr int k_width = 900;
constexpr int k_height = 700;

class BenchWindow : public WindowBase {};

struct GridView {
    BenchWindow window;
    UnicodeCharGridControl grid;
    std::vector<bool> checked = std::vector<bool>(UNICODE_BLOCKS, true);
    MemorySurface surface{k_width, k_height};
    bool ready = false;

    GridView()
    {
        if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_SHOW))
            return;
        window.rect_set(Rect(0, 0, k_width + 40, k_height + 80));
        grid.parent_set(&window);
        grid.rect_set(Rect(0, 0, k_width - 1, k_height - 1));
        grid.shown_set(true);
        grid.filter = &checked;
        grid.rebuild();
        grid.char_select(0x4E00); // a page of CJK
        ready = grid.visible.size() == 57054;
    }
    void frame()
    {
        grid.visible_rebuild();
        grid.char_select(0x4E00);
        grid.paint(surface.dc);
    }
};

// The same page drawn directly: the cells' fills and frames, then the two
// code lines and the glyph of each.
struct CairoPage {
    CairoText text{k_width, k_height};
    int columns = 1, rows = 1, cell_w = 1, cell_h = 1;
    uint16_t first = 0x4E00;

    void frame()
    {
        cairo_t* cr = text.cr;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < columns; ++col) {
                const uint16_t c = uint16_t(first + row * columns + col);
                const double x = col * cell_w, y = row * cell_h;
                cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
                cairo_rectangle(cr, x + 0.5, y + 0.5, cell_w - 1, cell_h - 1);
                cairo_stroke(cr);
                char code[16];
                std::snprintf(code, sizeof code, "%04X", unsigned(c));
                const std::string hex = code;
                std::snprintf(code, sizeof code, "%d", int(c));
                const std::string dec = code;
                text.shape(std::u16string(hex.begin(), hex.end()));
                text.draw_shaped(x + 3, y + cell_h / 5);
                text.shape(std::u16string(dec.begin(), dec.end()));
                text.draw_shaped(x + 3, y + 2 * cell_h / 5);
                text.shape(std::u16string(1, char16_t(c)));
                text.draw_shaped(x + cell_w / 4, y + 4 * cell_h / 5);
            }
        cairo_surface_flush(text.surface);
    }
};

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    bench_controls_start();
    static GridView view;
    static CairoPage page;
    if (!view.ready || !page.text.ready) {
        std::fprintf(stderr, "unicode_grid_bench: the grid could not be set up\n");
        return 1;
    }
    view.frame();
    page.columns = view.grid.columns;
    page.rows = view.grid.rows_per_page;
    page.cell_w = k_width / std::max(1, page.columns);
    page.cell_h = view.grid.cell_height;
    std::fprintf(stderr, "page: %d columns x %d rows\n", page.columns, page.rows);
    static std::vector<double> frames;
    register_pair("visible list rebuilt and one page painted / the page drawn with Cairo and HarfBuzz",
                  [] {
                      const double s = time_of([] { view.frame(); });
                      frames.push_back(s);
                      return s;
                  },
                  timed([] { page.frame(); }), 41);
    pair_note_median_ms("one rebuild and page", frames, " (goal: at most 2x the reference)");
    return run_pairs(argc, argv, "Unicode grid: ours / Cairo and HarfBuzz time ratio");
}
