// One character typed through the key handler in the middle of a 1 MB and
// a 10 MB text (8-bit, multi-line, on a headless window, undo recording
// on), timed in alternating rounds against one memcpy of the whole text
// (bench/paired_rounds.h). The goal: at most 3x one memcpy per keystroke,
// and under 16 ms at 10 MB. The notes give the keystroke's median time and
// the memory the undo list holds after the typing, with the process's peak.

#include "bench/paired_rounds.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "platform/win/pf_win.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr int keystrokes = 20;

class BenchWindow : public WindowBase {};

std::string document(size_t chars)
{
    std::string t;
    t.reserve(chars);
    const char* words[] = {"mail ", "editbox ", "line ", "text ", "caret ", "window ", "korvex ", "field "};
    size_t w = 0;
    while (t.size() < chars) {
        t += words[w % 8];
        if (++w % 11 == 0)
            t += '\n';
    }
    t.resize(chars);
    return t;
}

BenchWindow* g_window = nullptr;
int64_t g_sink = 0;

struct Field {
    std::unique_ptr<Editbox> e;
    int64_t undo_bytes = 0;
    std::vector<double> per_key;
};

Field& field_for(size_t chars)
{
    static Field one, ten;
    Field& f = chars > (4u << 20) ? ten : one;
    if (!f.e) {
        f.e.reset(new Editbox());
        f.e->multiline_set(true);
        f.e->parent_set(g_window);
        f.e->rect_set(Rect(0, 0, 599, 399));
        f.e->shown_set(true);
        const std::string text = document(chars);
        f.e->text_set(text.c_str());
        f.e->caret_move(int32_t(chars / 2), true);
    }
    return f;
}

// A round: keystrokes characters typed at the caret, then as many
// Backspaces untimed, so that every round starts from the same text.
double ours(size_t chars)
{
    Field& f = field_for(chars);
    Editbox& e = *f.e;
    double total = 0;
    for (int i = 0; i < keystrokes; ++i) {
        const double s = time_of([&] { e.key_down('a' + uint32_t(i % 26), 0); });
        f.per_key.push_back(s);
        total += s;
    }
    f.undo_bytes = std::max(f.undo_bytes, e.undo_bytes());
    for (int i = 0; i < keystrokes; ++i)
        e.char_delete(true);
    g_sink += e.length();
    return total;
}

double reference(size_t chars)
{
    static std::vector<char> from, to;
    if (from.size() != chars) {
        from.assign(chars, 'x');
        to.assign(chars, 0);
    }
    const double s = time_of([&] {
        for (int i = 0; i < keystrokes; ++i) {
            from[size_t(i)] = char('a' + i);
            std::memcpy(to.data(), from.data(), chars);
        }
    });
    g_sink += to[size_t(chars / 2)];
    return s;
}

std::string median_ms(std::vector<double> v)
{
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    return std::to_string(v[v.size() / 2] * 1000.0).substr(0, 6) + " ms";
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

    constexpr size_t mb1 = 1u << 20;
    constexpr size_t mb10 = 10u << 20;
    register_pair("20 keystrokes mid-text, 1 MB vs 20 memcpy of 1 MB", [] { return ours(mb1); },
                  [] { return reference(mb1); }, 7);
    register_pair("20 keystrokes mid-text, 10 MB vs 20 memcpy of 10 MB", [] { return ours(mb10); },
                  [] { return reference(mb10); }, 5);
    pair_note([] {
        return "one keystroke, median: 1 MB " + median_ms(field_for(mb1).per_key) + ", 10 MB " +
               median_ms(field_for(mb10).per_key);
    });
    pair_note([] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return "undo list after typing: 1 MB text " + std::to_string(field_for(mb1).undo_bytes >> 20) +
               " MiB, 10 MB text " + std::to_string(field_for(mb10).undo_bytes >> 20) + " MiB; peak RSS " +
               std::to_string(u.ru_maxrss / 1024) + " MiB";
    });
    const int code = run_pairs(argc, argv, "Editbox typing");
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    pf_destroy_window(h);
    delete g_window;
    framework_shutdown();
    return code;
}
