// The tree control at size, on the headless backend.
//
// Layout and paint: a tree of 50,000 branches, every one unfurled (so the
// layout measures every label), laid out afresh and one screenful of rows
// painted into the window's surface. Against the same work done with Cairo
// and HarfBuzz alone: each of the 50,000 labels shaped by HarfBuzz to get
// its width, then the visible rows drawn (indent lines as rectangles, the
// shaped glyphs shown by Cairo) into an image surface.
//
// Adding by path: 100,000 branches added by their paths (three levels,
// each level's branch reused), against a std::unordered_map inserting the
// same 100,000 paths as keys.
//
// Timed in alternating rounds (bench/paired_rounds.h); ratio ours / theirs.

#include "bench/memory_surface.h"
#include "bench/cairo_text.h"
#include "bench/paired_rounds.h"
#include "controls/kx_controls.h"
#include "controls/tree/kx_tree.h"
#include "system/config/kx_setting.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {
namespace {

constexpr int k_branches = 50000;
constexpr int k_paths = 100000;
constexpr int k_width = 800;
constexpr int k_height = 900;

const char16_t* const k_names[] = {u"Inbox", u"收件箱", u"البريد الوارد", u"Archive", u"草稿",
                                   u"Sent items", u"Projects", u"邮件列表", u"Family", u"Receipts"};

std::u16string label_of(int i)
{
    return std::u16string(k_names[i % 10]) + u" " + char16_t(u'0' + (i / 10) % 10) + char16_t(u'0' + (i / 100) % 10);
}

// The labels and depths of a tree of 50 x 9 x 10 x 10 below its main
// branches: 50,000 in all.
struct Shape {
    std::vector<std::u16string> labels;
    std::vector<int> depths;
};

Shape shape_make()
{
    Shape s;
    int i = 0;
    for (int a = 0; a < 50; ++a) {
        s.labels.push_back(label_of(i++));
        s.depths.push_back(0);
        for (int b = 0; b < 9; ++b) {
            s.labels.push_back(label_of(i++));
            s.depths.push_back(1);
            for (int c = 0; c < 10; ++c) {
                s.labels.push_back(label_of(i++));
                s.depths.push_back(2);
                for (int d = 0; d < 10; ++d) {
                    s.labels.push_back(label_of(i++));
                    s.depths.push_back(3);
                }
            }
        }
    }
    return s;
}

class BenchWindow : public WindowBase {};

struct Ours {
    BenchWindow window;
    TreeControl tree;
    std::unique_ptr<MemorySurface> surface;
    bool ready = false;
    Ours(const Shape& s)
    {
        bench_controls_start();
        if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_SHOW))
            return;
        window.rect_set(Rect(0, 0, k_width + 40, k_height + 60));
        TreeControlBranch* at[4] = {};
        for (size_t i = 0; i < s.labels.size(); ++i) {
            const int d = s.depths[i];
            at[d] = tree.branch_add_w(s.labels[i].c_str(), d ? at[d - 1] : nullptr, TREE_ADD_NUMBER);
        }
        tree.linkage_mode = 2;
        tree.parent_set(&window);
        tree.rect_set(Rect(0, 0, k_width - 1, k_height - 1));
        tree.inner_rect_set(Rect(0, 0, k_width - 1, k_height - 1));
        tree.shown_set(true);
        surface = std::make_unique<MemorySurface>(k_width, k_height);
        ready = tree.layout_update(&surface->dc, 0) && tree.branch_count == k_branches;
    }
    void frame()
    {
        tree.layout_invalidate();
        tree.layout_update(&surface->dc, TREE_LAYOUT_NO_SCROLL);
        tree.scroll_v_set(tree.scroll_v_max() / 2);
        tree.paint(surface->dc);
    }
};

struct Theirs {
    CairoText text{k_width, k_height};
    const Shape& shape;
    std::vector<int> widths;
    bool ready = false;
    explicit Theirs(const Shape& s) : shape(s)
    {
        ready = text.ready;
        widths.resize(s.labels.size());
    }
    void frame()
    {
        cairo_t* cr = text.cr;
        // Layout: every label measured, rows stacked.
        const int row = 20;
        for (size_t i = 0; i < shape.labels.size(); ++i)
            widths[i] = text.shape(shape.labels[i]);
        // Paint the middle screenful.
        const size_t first = shape.labels.size() / 2;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int r = 0; r * row < k_height && first + size_t(r) < shape.labels.size(); ++r) {
            const size_t i = first + size_t(r);
            const double x = shape.depths[i] * 20 + 4, y = r * row;
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_rectangle(cr, x - 10, y + row / 2, 8, 1);
            cairo_rectangle(cr, x - 10, y, 1, row);
            cairo_fill(cr);
            text.shape(shape.labels[i]);
            text.draw_shaped(x, y + 15);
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
    static const Shape shape = shape_make();
    static Ours ours(shape);
    static Theirs theirs(shape);
    if (!ours.ready || !theirs.ready) {
        std::fprintf(stderr, "tree_bench: the tree or the reference could not be set up\n");
        return 1;
    }
    register_pair("layout of 50,000 branches and one screenful painted", timed([] { ours.frame(); }),
                  timed([] { theirs.frame(); }), 9);

    static std::vector<std::u16string> paths;
    for (int i = 0; i < k_paths; ++i)
        paths.push_back(u"\\\\" + label_of(i / 1000) + u"\\" + label_of(i / 10) + u"\\" + label_of(i) + u" " +
                        std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'0' + i % 7));
    register_pair("100,000 branches added by path",
                  [] {
                      TreeControl t;
                      return time_of([&] {
                          for (const std::u16string& p : paths)
                              t.branch_add_w(p.c_str(), nullptr, TREE_ADD_PATH);
                      });
                  },
                  [] {
                      std::unordered_map<std::u16string, int> m;
                      return time_of([&] {
                          int n = 0;
                          for (const std::u16string& p : paths)
                              m.emplace(p, n++);
                      });
                  },
                  7);
    return run_pairs(argc, argv, "Tree: ours / Cairo+HarfBuzz and ours / std::unordered_map time ratio");
}
