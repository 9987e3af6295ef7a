// The editbox's paragraph tools, timed in alternating rounds
// (bench/paired_rounds.h) against the programs a user would reach for:
// alphabetizing against GNU sort folding case in the C locale
// (LC_ALL=C sort -f) and discarding duplicates against awk '!seen[$0]++',
// both run as processes on the same text in a file (their time includes
// reading and writing it). Two kinds of pairs: the tools' line operations
// on 1,000,000 lines (the String the tool works on, 8-bit and UTF-16), and
// the whole tool on a multi-line editbox, the undoable edit and the
// editbox's new layout included, on PARAGRAPHS_BENCH_EDIT_LINES lines
// (1,000,000 unless set; the text is put back untimed before each round).
// The goal is at most 2x.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "core/string/kx_string_lines.h"
#include "platform/win/pf_win.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace kx {
namespace {


class BenchWindow : public WindowBase {};

BenchWindow* g_window = nullptr;
int64_t g_sink = 0;

// Lines of two to five words, a third of them repeated from a pool, so
// that both tools have work: about 25 MB.
std::string document(int line_count)
{
    std::mt19937 rng(2026);
    const char* words[] = {"Mail", "editbox", "line", "Text", "caret", "window", "korvex", "field",
                           "paragraph", "Sort", "apple", "zebra", "Quota", "inbox", "draft", "reply"};
    std::vector<std::string> pool;
    auto make_line = [&] {
        std::string l;
        const int n = 2 + int(rng() % 4);
        for (int k = 0; k < n; ++k) {
            if (k)
                l += ' ';
            l += words[rng() % 16];
            if (rng() % 3 == 0)
                l += std::to_string(rng() % 1000);
        }
        return l;
    };
    for (int i = 0; i < 20000; ++i)
        pool.push_back(make_line());
    std::string t;
    t.reserve(size_t(line_count) * 28);
    for (int i = 0; i < line_count; ++i) {
        t += rng() % 3 == 0 ? pool[rng() % pool.size()] : make_line();
        t += '\n';
    }
    return t;
}

int quiet_box(const MessageBoxRequest&) { return 0; }

// The line operation alone on a String holding the text.
double engine(const std::string& text, bool wide, bool sort)
{
    String s;
    if (wide) {
        std::u16string u(text.begin(), text.end());
        s.set_w(u.data(), int(u.size()));
    } else {
        s.set(text.data(), int(text.size()));
    }
    const double seconds = time_of([&] {
        if (sort)
            g_sink += wide ? transform_sort_lines_w(s) : transform_sort_lines(s);
        else
            g_sink += wide ? transform_remove_duplicate_lines_w(s) : transform_remove_duplicate_lines(s);
    });
    g_sink += s.length;
    return seconds;
}

double ours(const std::string& text, bool wide, bool sort)
{
    Editbox e;
    if (wide)
        e.wide_set();
    e.multiline_set(true);
    e.options2 |= EDIT2_KEEP_LINE_BREAKS;
    e.parent_set(g_window);
    e.rect_set(Rect(0, 0, 599, 399));
    e.shown_set(true);
    if (wide)
        e.text_set_converted(text.c_str());
    else
        e.text_set(text.c_str());
    const double seconds = time_of([&] {
        if (sort)
            e.paragraphs_alphabetize();
        else
            e.paragraphs_discard_duplicates();
    });
    g_sink += e.length();
    e.parent_set(nullptr);
    return seconds;
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    // The reference sort folds case in byte order, as the tool does.
    ::setenv("LC_ALL", "C", 1);
    framework_init();
    controls_register();
    message_box_hook_set(quiet_box);
    g_window = new BenchWindow();
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Bench", PF_WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0,
                                         0, framework_instance(), nullptr);
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(g_window));
    g_window->hwnd = h;
    g_window->ready = true;

    const char* edit_env = std::getenv("PARAGRAPHS_BENCH_EDIT_LINES");
    const int edit_lines = edit_env && std::atoi(edit_env) > 0 ? std::atoi(edit_env) : 1000000;
    static const std::string text = document(1000000);
    static const std::string edit_text = document(edit_lines);
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/paragraphs_bench_lines.txt";
    static const std::string edit_path = path + ".edit";
    for (const auto& [p, t] : {std::pair{&path, &text}, std::pair{&edit_path, &edit_text}}) {
        std::ofstream f(*p, std::ios::binary);
        f << *t;
    }
    static const std::string out = path + ".out";
    auto run = [](std::vector<std::string> args) {
        const ProcessRun r = process_run(args, out.c_str());
        if (!r.ok())
            std::abort();
        return r.seconds;
    };
    const std::string sort_path = path;
    const std::string sort_edit = edit_path;
    static std::vector<std::string> labels;
    auto label = [](std::string l) { return labels.emplace_back(std::move(l)).c_str(); };
    labels.reserve(16);
    for (bool wide : {false, true}) {
        const std::string form = wide ? "UTF-16" : "8-bit";
        register_pair(label("sorting 1,000,000 lines, " + form + " vs LC_ALL=C sort -f"),
                      [wide] { return engine(text, wide, true); }, [run, sort_path] { return run({"sort", "-f", sort_path}); },
                      5, double(text.size()));
        register_pair(label("deduplicating 1,000,000 lines, " + form + " vs awk '!seen[$0]++'"),
                      [wide] { return engine(text, wide, false); },
                      [run, sort_path] { return run({"awk", "!seen[$0]++", sort_path}); }, 5, double(text.size()));
        register_pair(label("Alphabetize in an editbox, " + std::to_string(edit_lines) + " lines, " + form +
                            " vs LC_ALL=C sort -f"),
                      [wide] { return ours(edit_text, wide, true); },
                      [run, sort_edit] { return run({"sort", "-f", sort_edit}); }, 3, double(edit_text.size()));
        register_pair(label("Discard duplicates in an editbox, " + std::to_string(edit_lines) + " lines, " + form +
                            " vs awk '!seen[$0]++'"),
                      [wide] { return ours(edit_text, wide, false); },
                      [run, sort_edit] { return run({"awk", "!seen[$0]++", sort_edit}); }, 3, double(edit_text.size()));
    }
    const int code = run_pairs(argc, argv, "Editbox paragraph tools");
    std::remove(path.c_str());
    std::remove(edit_path.c_str());
    std::remove(out.c_str());
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    pf_destroy_window(h);
    delete g_window;
    framework_shutdown();
    return code + int(g_sink & 0);
}
