// The editbox, timed in alternating rounds against a plain reference
// (bench/paired_rounds.h): 1,000 lines inserted one by one at the caret in
// the middle of a multi-line field holding 1 MB of text (one million
// characters), shown on a headless window so that every insert also keeps
// the caret in view, against the same inserts into a std::u16string. Once
// with 8-bit storage and once with UTF-16 storage; the goal is at most 4x.

#include "bench/paired_rounds.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "platform/win/pf_win.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace kx {
namespace {

constexpr size_t text_chars = 1 << 20;
constexpr int inserts = 1000;

class BenchWindow : public WindowBase {};

std::string document()
{
    std::string t;
    t.reserve(text_chars);
    const char* words[] = {"mail ", "editbox ", "line ", "text ", "caret ", "window ", "korvex ", "field "};
    size_t w = 0;
    while (t.size() < text_chars) {
        t += words[w % 8];
        if (++w % 11 == 0)
            t += '\n';
    }
    t.resize(text_chars);
    return t;
}

std::string line_text(int i) { return "inserted line number " + std::to_string(i) + "\n"; }

BenchWindow* g_window = nullptr;
int64_t g_sink = 0;

double ours(const std::string& text, bool wide)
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
    e.caret_move(int32_t(text.size() / 2), true);
    std::vector<std::string> lines;
    for (int i = 0; i < inserts; ++i)
        lines.push_back(line_text(i));
    const double seconds = time_of([&] {
        for (const std::string& l : lines)
            e.text_insert(l.data(), int32_t(l.size()), 0, 0);
    });
    g_sink += e.length();
    e.parent_set(nullptr);
    return seconds;
}

double reference(const std::string& text)
{
    std::u16string s(text.begin(), text.end());
    size_t pos = s.size() / 2;
    std::vector<std::u16string> lines;
    for (int i = 0; i < inserts; ++i) {
        const std::string l = line_text(i);
        lines.emplace_back(l.begin(), l.end());
    }
    const double seconds = time_of([&] {
        for (const std::u16string& l : lines) {
            s.insert(pos, l);
            pos += l.size();
        }
    });
    g_sink += int64_t(s.size());
    return seconds;
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    controls_register();
    g_window = new BenchWindow();
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Bench", PF_WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0,
                                         0, framework_instance(), nullptr);
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(g_window));
    g_window->hwnd = h;
    g_window->ready = true;

    static const std::string text = document();
    register_pair("1,000 lines inserted into 1 MB, 8-bit vs std::u16string", [] { return ours(text, false); },
                  [] { return reference(text); }, 9);
    register_pair("1,000 lines inserted into 1 MB, UTF-16 vs std::u16string", [] { return ours(text, true); },
                  [] { return reference(text); }, 9);
    const int code = run_pairs(argc, argv, "Editbox inserts");
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    pf_destroy_window(h);
    delete g_window;
    framework_shutdown();
    return code;
}
