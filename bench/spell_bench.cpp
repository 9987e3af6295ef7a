// The editbox's spell check, timed in alternating rounds against Debian's
// hunspell tool (bench/paired_rounds.h), in a UTF-16 editbox on a headless
// window:
// - the misspellings of a 20,000-word text (800 of them), each answered
//   Ignore by the test runner in place of the window, against
//   `hunspell -l -d en_US` listing the misspelled words of the same text;
//   the goal is at most 2x;
// - a 2,000-word text with every spell-check window built with its
//   suggestions, shown and answered Ignore by its shown hook, against
//   `hunspell -a` giving the same suggestions (Hunspell's suggestion search
//   is most of both).
// The tool runs as a process, its dictionary load included; ours keeps the
// speller loaded, as the program does between runs.

#include "bench/paired_rounds.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_spell_check_window.h"
#include "core/runtime/kx_product.h"
#include "core/string/kx_string.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_speller.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kx {
namespace {


class BenchWindow : public WindowBase {};

// Common words, every 25th one misspelled (two letters swapped).
std::string document(int count)
{
    const char* words[] = {"the",     "message", "arrived",  "yesterday", "with",    "several", "attachments",
                           "and",     "a",       "short",    "note",      "about",   "quarterly", "figures",
                           "please",  "review",  "before",   "meeting",   "on",      "Friday",  "morning",
                           "because", "our",     "manager",  "wants",     "answers", "quickly", "thank",
                           "you",     "for",     "helping",  "everyone",  "in",      "office",  "today"};
    const int n = int(sizeof words / sizeof *words);
    std::string t;
    for (int i = 0; i < count; ++i) {
        std::string w = words[(i * 7) % n];
        if (i % 25 == 12 && w.size() > 3)
            std::swap(w[1], w[2]);
        t += w;
        t += (i % 12 == 11) ? ".\n" : " ";
    }
    return t;
}

BenchWindow* g_window = nullptr;
int g_windows = 0;
int64_t g_sink = 0;
std::string g_file;
std::string g_small_file;

void ignore_each(SpellCheckWindow& w)
{
    ++g_windows;
    w.command(SPELL_RESULT_IGNORE);
}

int32_t ignore_in_place(const String&, String&)
{
    ++g_windows;
    return SPELL_RESULT_IGNORE;
}

int no_box(const MessageBoxRequest&) { return -1; }

double ours(const std::string& text, bool windows)
{
    (void)SpellCheckWindow::runner_set(windows ? nullptr : ignore_in_place);
    Editbox e;
    e.wide_set();
    e.multiline_set(true);
    e.parent_set(g_window);
    e.rect_set(Rect(0, 0, 599, 399));
    e.shown_set(true);
    e.text_set_converted(text.c_str());
    e.caret_move(0, true);
    g_windows = 0;
    const double seconds = time_of([&] { g_sink += e.spell_check_command(11257); });
    g_sink += g_windows;
    e.parent_set(nullptr);
    return seconds;
}

double reference(const char* option, const std::string& file)
{
    return time_of([&] {
        const std::string command =
            std::string("/usr/bin/hunspell ") + option + " -d /usr/share/hunspell/en_US < '" + file + "'";
        FILE* p = popen(command.c_str(), "r");
        if (!p)
            return;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            g_sink += int64_t(n);
        pclose(p);
    });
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
    // The speller's settings in a folder of the bench's own.
    char folder[] = "/tmp/spell_benchXXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string root = folder;
    std::system(("mkdir -p '" + root + "/Speller' '" + root + "/user'").c_str());
    std::ofstream(root + "/Speller/speller.ini") << "[Languages]\nNumLanguages=1\nLanguage0=English (United "
                                                    "States):/usr/share/hunspell/en_US.aff;/usr/share/hunspell/"
                                                    "en_US.dic\n";
    framework_common_folder_set(String::from_cstr(root.c_str()));
    framework_user_folder_set(String::from_cstr((root + "/user").c_str()));
    product_info.speller_download_page = "https://www.quorvanta.example/spellers/";
    (void)message_box_hook_set(no_box);
    (void)SpellCheckWindow::shown_hook_set(ignore_each);

    g_window = new BenchWindow();
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Bench", PF_WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0,
                                         0, framework_instance(), nullptr);
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(g_window));
    g_window->hwnd = h;
    g_window->ready = true;

    static const std::string text = document(20000);
    static const std::string small = document(2000);
    g_file = root + "/text.txt";
    std::ofstream(g_file) << text;
    g_small_file = root + "/small.txt";
    std::ofstream(g_small_file) << small;
    register_pair("misspellings of 20,000 words (800 answered Ignore in place) vs hunspell -l",
                  [] { return ours(text, false); }, [] { return reference("-l", g_file); }, 9);
    register_pair("2,000 words, 80 windows with suggestions answered Ignore vs hunspell -a",
                  [] { return ours(small, true); }, [] { return reference("-a", g_small_file); }, 3);
    const int code = run_pairs(argc, argv, "Spell check");
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    pf_destroy_window(h);
    delete g_window;
    speller_unload();
    framework_shutdown();
    std::system(("rm -rf '" + root + "'").c_str());
    return code;
}
