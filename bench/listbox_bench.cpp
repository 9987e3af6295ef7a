// The listbox at size, on the headless backend.
//
// Bulk add and sort: 100,000 texts (a fifth of them repeated in another
// case) read from a file, added to a sorted list that refuses texts already
// present ignoring case, and written out in order; against `sort -f -u` on
// the same file. Both sides run as whole processes (bench/process_runs.h),
// ours being this program started again with --tool.
//
// Painting: one screenful of a list of 100,000 entries (Latin, CJK and
// Arabic texts), scrolled to its middle with a selected row, painted into
// a 32-bit memory surface; against the same rows drawn with Cairo and
// HarfBuzz alone: the background filled, the selected row's band, each
// row's text shaped by HarfBuzz and shown by Cairo.
//
// Timed in alternating rounds (bench/paired_rounds.h); ratio ours / theirs.

#include "bench/cairo_text.h"
#include "bench/paired_rounds.h"
#include "bench/memory_surface.h"
#include "bench/process_runs.h"
#include "controls/kx_controls.h"
#include "controls/list/kx_listbox.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "system/config/kx_setting.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

constexpr int k_entries = 100000;
constexpr int k_width = 600;
constexpr int k_height = 900;

const char16_t* const k_words[] = {u"Inbox", u"收件箱", u"البريد الوارد", u"Archive", u"草稿",
                                   u"Sent items", u"Projects", u"邮件列表", u"Family", u"Receipts"};

std::u16string row_text(int i)
{
    std::u16string s = k_words[i % 10];
    s += u" ";
    for (int n = i, k = 0; k < 5; ++k, n /= 10)
        s += char16_t(u'0' + n % 10);
    return s;
}

// 100,000 lines: words and numbers, every fifth a repeat of an earlier
// line in upper case.
const std::string& texts_file()
{
    static const std::string path = [] {
        const std::string p = "/tmp/listbox_bench_" + std::to_string(getpid()) + ".txt";
        std::ofstream f(p, std::ios::binary);
        uint32_t x = 12345;
        std::vector<std::string> lines;
        for (int i = 0; i < k_entries; ++i) {
            x = x * 1103515245u + 12345u;
            if (i % 5 == 4 && !lines.empty()) {
                std::string up = lines[x % lines.size()];
                for (char& c : up)
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 32);
                lines.push_back(up);
            } else {
                static const char* const stems[] = {"alpha", "Beta", "gamma", "Delta", "mail", "Note", "zeta", "x"};
                lines.push_back(std::string(stems[x % 8]) + " " + std::to_string((x >> 8) % 1000000));
            }
        }
        for (const std::string& l : lines)
            f << l << '\n';
        return p;
    }();
    return path;
}

// --tool sort-unique PATH: the lines added to a sorted list that refuses
// texts present ignoring case, written out in order.
int tool_sort_unique(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    Listbox l;
    l.list_flags |= LIST_SORTED;
    l.entries_add_list(lines, LIST_ADD_NEW_TEXT);
    std::string out;
    out.reserve(lines.size() * 16);
    for (const ListboxEntry& e : l.entries) {
        out += e.text;
        out += '\n';
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

class BenchWindow : public WindowBase {};

struct Ours {
    BenchWindow window;
    Listbox list;
    std::unique_ptr<MemorySurface> surface;
    bool ready = false;
    Ours()
    {
        bench_controls_start();
        if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_SHOW))
            return;
        window.rect_set(Rect(0, 0, k_width + 40, k_height + 60));
        std::vector<std::u16string> texts;
        for (int i = 0; i < k_entries; ++i)
            texts.push_back(row_text(i));
        list.entries_add_list_wide(texts, 0);
        list.parent_set(&window);
        list.relayout(0);
        list.rect_set(Rect(0, 0, k_width - 1, k_height - 1));
        list.shown_set(true);
        list.layout();
        list.select(k_entries / 2, LIST_EVENT_PROGRAM);
        list.entry_show(k_entries / 2, 1);
        surface = std::make_unique<MemorySurface>(k_width, k_height);
        ready = list.count() == k_entries && list.rows_full > 10;
    }
    void frame() { list.paint(surface->dc); }
};

struct Theirs {
    CairoText text{k_width, k_height};
    std::vector<std::u16string> texts;
    int row = 20;
    bool ready = false;
    explicit Theirs(int row_height) : row(row_height)
    {
        ready = text.ready;
        for (int i = 0; i < k_entries; ++i)
            texts.push_back(row_text(i));
    }
    void frame()
    {
        cairo_t* cr = text.cr;
        const int first = k_entries / 2 - (k_height / row) / 2;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int r = 0; r * row < k_height; ++r) {
            const int i = first + r;
            const double y = r * row;
            if (i == k_entries / 2) {
                cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
                cairo_rectangle(cr, 0, y, k_width, row);
                cairo_fill(cr);
            }
            text.shape(texts[size_t(i)]);
            cairo_save(cr);
            cairo_rectangle(cr, 0, y, k_width, row);
            cairo_clip(cr);
            text.draw_shaped(4, y + row - 5);
            cairo_restore(cr);
        }
        cairo_surface_flush(text.surface);
    }
};

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    if (tool_mode(argc, argv)) {
        if (argc != 2 || std::strcmp(argv[0], "sort-unique") != 0)
            return 2;
        return tool_sort_unique(argv[1]);
    }
    pair_rounds_parse(argc, argv);
    static Ours ours;
    static Theirs theirs(ours.list.entry_height());
    if (!ours.ready || !theirs.ready) {
        std::fprintf(stderr, "listbox_bench: the list or the reference could not be set up\n");
        return 1;
    }
    const std::string& file = texts_file();
    register_pair("100,000 texts added unique and sorted / sort -f -u (processes)",
                  [&] { return process_seconds(tool_args({"sort-unique", file})); },
                  [&] { return process_seconds({"sort", "-f", "-u", file}); }, 11);
    register_pair("a screenful of 100,000 entries painted / Cairo+HarfBuzz", timed([] { ours.frame(); }),
                  timed([] { theirs.frame(); }), 31);
    const int rc = run_pairs(argc, argv, "Listbox: ours / reference time ratio");
    std::filesystem::remove(file);
    return rc;
}
