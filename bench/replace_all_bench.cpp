// Replace All without prompts in an editbox holding 10 MB of text in which
// one word occurs 100,000 times, plain and as a regular expression, against
// GNU sed -E 's/.../.../g' on the same text in a file (its time includes
// starting the process and reading and writing the file). The editbox run
// is timed whole: the search, the new text taken in one edit with its undo
// step, and the closing message (answered at once). Once with 8-bit
// storage and once with UTF-16 storage; the goal is at most 5x.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_search_options.h"
#include "controls/kx_controls.h"
#include "platform/win/pf_win.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kx {
namespace {

constexpr size_t k_text_size = 10u << 20;
constexpr int k_occurrences = 100000;

class BenchWindow : public WindowBase {};
BenchWindow* g_window = nullptr;
int64_t g_sink = 0;

int quiet_box(const MessageBoxRequest&) { return 0; }

// Lines of filler words with "needle" spread evenly: 100,000 of them in
// 10 MB.
std::string document()
{
    static const char* const words[] = {"mail ", "message ", "header ", "reply ", "folder ", "korvex ", "text "};
    std::string t;
    t.reserve(k_text_size + 64);
    const size_t every = k_text_size / k_occurrences;
    size_t next = every / 2;
    int placed = 0, w = 0;
    while (t.size() < k_text_size) {
        if (t.size() >= next && placed < k_occurrences) {
            t += "needle ";
            ++placed;
            next += every;
        } else {
            t += words[w++ % 7];
        }
        if (w % 13 == 0)
            t += '\n';
    }
    return t;
}

double ours(const std::string& text, bool wide, bool regex)
{
    Editbox e;
    if (wide)
        e.wide_set();
    e.multiline_set(true);
    e.parent_set(g_window);
    e.rect_set(Rect(0, 0, 599, 399));
    e.shown_set(true);
    if (wide)
        e.text_set_converted(text.c_str());
    else
        e.text_set(text.c_str());
    SearchOptions o;
    o.clear();
    o.pattern_set(regex ? "ne+dle" : "needle");
    o.replacement.set("pin", 3);
    o.is_replace = 1;
    o.replace_all = 1;
    o.prompt_on_replace = 0;
    o.case_sensitive = 1;
    o.direction = SEARCH_FROM_BEGINNING;
    if (regex)
        o.advanced_mode = SEARCH_MODE_REGEX;
    const double seconds = time_of([&] { o.run_in_editbox(&e, false, nullptr); });
    if (o.replaced_count != k_occurrences)
        std::abort();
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

    static const std::string text = document();
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/replace_all_bench.txt";
    {
        std::ofstream f(path, std::ios::binary);
        f << text;
    }
    static const std::string out = path + ".out";
    auto sed = [](const char* script) {
        const ProcessRun r = process_run({"sed", "-E", script, path}, out.c_str());
        if (!r.ok())
            std::abort();
        return r.seconds;
    };
    register_pair("Replace All, 100,000 in 10 MB, plain, 8-bit vs sed", [] { return ours(text, false, false); },
                  [sed] { return sed("s/needle/pin/g"); }, 5, double(text.size()));
    register_pair("Replace All, 100,000 in 10 MB, plain, UTF-16 vs sed", [] { return ours(text, true, false); },
                  [sed] { return sed("s/needle/pin/g"); }, 5, double(text.size()));
    register_pair("Replace All, 100,000 in 10 MB, regex, 8-bit vs sed", [] { return ours(text, false, true); },
                  [sed] { return sed("s/ne+dle/pin/g"); }, 5, double(text.size()));
    register_pair("Replace All, 100,000 in 10 MB, regex, UTF-16 vs sed", [] { return ours(text, true, true); },
                  [sed] { return sed("s/ne+dle/pin/g"); }, 5, double(text.size()));
    const int code = run_pairs(argc, argv, "Editbox Replace All");
    std::remove(path.c_str());
    std::remove(out.c_str());
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    pf_destroy_window(h);
    delete g_window;
    framework_shutdown();
    return code + int(g_sink & 0);
}
