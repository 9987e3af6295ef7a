// Painting the table on the headless backend: a 50-row view of a table of
// 1,000 rows and of one of 100,000 rows (four text columns, a number
// column and a check column, alternating rows and dividers on, the view in
// the middle with a selected row), each painted into a 32-bit memory
// surface. Only the visible rows are visited, so the two frames should
// cost the same: the ratio 100,000 / 1,000 should be about 1, and a frame
// should take well under 16 ms.
//
// Timed in alternating rounds (bench/paired_rounds.h).

#include "bench/memory_surface.h"
#include "bench/paired_rounds.h"
#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "system/config/kx_setting.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace kx {
namespace {

constexpr int k_width = 900;
constexpr int k_view_rows = 50;

const char16_t* const k_words[] = {u"Inbox", u"收件箱", u"البريد الوارد", u"Archive", u"草稿",
                                   u"Sent items", u"Projects", u"邮件列表", u"Family", u"Receipts"};

class BenchWindow : public WindowBase {};

struct View {
    BenchWindow window;
    TableControl table;
    std::unique_ptr<MemorySurface> surface;
    bool ready = false;

    explicit View(int rows)
    {
        if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_SHOW))
            return;
        window.rect_set(Rect(0, 0, k_width + 40, 1400));
        table.column_add("Subject", 0, 0);
        table.column_add("From", 0, 0);
        table.column_add("Folder", 0, 0);
        table.column_add("Note", 0, 0);
        table.line_column_add();
        table.check_column_add("Read", 0, 0);
        table.alt_rows = 2;
        table.row_dividers = 2;
        table.rows_append(rows, 0, 0);
        char text[64];
        for (int r = 0; r < rows; ++r) {
            std::snprintf(text, sizeof text, "Message number %d about the plans", r);
            table.cell_text_set(r, 0, text);
            std::snprintf(text, sizeof text, "sender%d@example.org", r % 977);
            table.cell_text_set(r, 1, text);
            table.cell_text_set_w(r, 2, k_words[r % 10]);
            table.cell_text_set(r, 3, r % 3 ? "kept" : "");
            table.cell_int_set(r, 4, r);
            table.cell_checked_set(r, 5, r % 2 == 0);
        }
        table.parent_set(&window);
        table.relayout(0);
        table.rect_set(Rect(0, 0, k_width - 1, 100));
        table.shown_set(true);
        table.layout();
        // 50 rows of view, the header and the scrollbar.
        const int height = table.header_height + k_view_rows * table.row_height + table.scrollbar_size_get() +
                           2 * table.border_width_get();
        table.rect_set(Rect(0, 0, k_width - 1, height - 1));
        table.layout();
        table.selection_mode = 1;
        table.row_focus(rows / 2);
        table.row_show(rows / 2, TABLE_SHOW_CENTRED);
        surface = std::make_unique<MemorySurface>(k_width, height);
        ready = table.row_count() == rows && table.full_rows_visible == k_view_rows && table.top_row > 0;
    }
    void frame() { table.paint(surface->dc); }
};

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    bench_controls_start();
    static View big(100000);
    static View small(1000);
    if (!big.ready || !small.ready) {
        std::fprintf(stderr, "table_paint_bench: the tables could not be set up\n");
        return 1;
    }
    static std::vector<double> frames;
    register_pair("a 50-row view of 100,000 rows / of 1,000 rows",
                  [] {
                      const double s = time_of([] { big.frame(); });
                      frames.push_back(s);
                      return s;
                  },
                  timed([] { small.frame(); }), 41);
    pair_note_median_ms("one frame of the 100,000-row table", frames, " (goal: under 16 ms)");
    return run_pairs(argc, argv, "Table painting: 100,000 rows / 1,000 rows time ratio");
}
