// Painting the rendition control on the headless backend: one screen
// (900 x 800 pixels) in the middle of a document of 50,000 text runs, one
// run a line, DejaVu Sans 12 pt, against plain HarfBuzz shaping and Cairo
// drawing the same visible lines into an image (bench/cairo_text.h). Only
// the lines in view may cost anything: the goal is within 2x of the
// reference.
//
// Timed in alternating rounds (bench/paired_rounds.h).

#include "bench/cairo_text.h"
#include "bench/memory_surface.h"
#include "bench/paired_rounds.h"
#include "dialogs/kx_rendition_control.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_rendition.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr int k_width = 900;
constexpr int k_height = 800;
constexpr int k_runs = 50000;
constexpr int32_t k_line = 300;    // twips: 20 pixels at 96 dpi
constexpr int32_t k_advance = 105; // twips: 7 pixels a character

class BenchWindow : public WindowBase {};

std::string line_text(int i)
{
    char text[96];
    std::snprintf(text, sizeof text, "Line %d of the document, with some words to draw %d", i, i % 97);
    return text;
}

struct View {
    BenchWindow window;
    Rendition doc;
    RenditionControl control;
    std::unique_ptr<MemorySurface> surface;
    int first_visible = 0;
    int visible = 0;
    bool ready = false;

    View()
    {
        if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_SHOW))
            return;
        window.rect_set(Rect(0, 0, k_width + 40, k_height + 40));
        doc.font_set(FontDescriptor("DejaVu Sans", 0, 12));
        std::vector<int32_t> adv(128, k_advance);
        for (int i = 0; i < k_runs; ++i) {
            const std::string t = line_text(i);
            const int32_t y = i * k_line;
            doc.text_add(Rect(0, y, int32_t(t.size()) * k_advance - 1, y + k_line - 1), t.c_str(), int32_t(t.size()),
                         adv.data(), 0);
        }
        control.rendition = &doc;
        control.pixel_height = k_runs * 20;
        control.parent_set(&window);
        control.relayout(0);
        control.rect_set(Rect(0, 0, k_width - 1, k_height - 1));
        control.shown_set(true);
        control.layout();
        control.scroll_y_set(k_runs * 10);
        surface = std::make_unique<MemorySurface>(k_width, k_height);
        const int32_t top = control.document_y(0);
        first_visible = top / k_line;
        visible = (control.inner_rect().bottom - control.inner_rect().top + 1) / 20 + 1;
        ready = control.scroll_y_get() == k_runs * 10 && first_visible > 0;
    }
    void frame() { control.paint(surface->dc); }
};

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    bench_controls_start();
    static View view;
    static CairoText cairo(k_width, k_height);
    if (!view.ready || !cairo.ready) {
        std::fprintf(stderr, "rendition_paint_bench: the view could not be set up\n");
        return 1;
    }
    static std::vector<std::u16string> lines;
    for (int i = 0; i < view.visible; ++i) {
        const std::string t = line_text(view.first_visible + i);
        lines.emplace_back(t.begin(), t.end());
    }
    static std::vector<double> frames;
    register_pair("one screen of a 50,000-run rendition / Cairo + HarfBuzz drawing its visible lines",
                  [] {
                      const double s = time_of([] { view.frame(); });
                      frames.push_back(s);
                      return s;
                  },
                  timed([] {
                      cairo_set_source_rgb(cairo.cr, 1, 1, 1);
                      cairo_paint(cairo.cr);
                      for (size_t i = 0; i < lines.size(); ++i) {
                          cairo.shape(lines[i]);
                          cairo.draw_shaped(2, 16 + 20.0 * double(i));
                      }
                      cairo_surface_flush(cairo.surface);
                  }),
                  41);
    pair_note_median_ms("one frame of the rendition control", frames, " (goal: within 2x of the reference)");
    return run_pairs(argc, argv, "Rendition painting: ours / Cairo + HarfBuzz time ratio");
}
