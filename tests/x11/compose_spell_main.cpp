// A program showing the client's compose window ("New Message") for the
// spell check case, with the speller's settings in a folder of its own
// (the installed English dictionary; the spell-check window placed beside
// its word at its stored size). Arguments: the log file and that folder.
// Once the window is up it logs "place body <x> <y>" and "ready"; each
// spell-check window logs "spell <word> <suggestions joined by |>" and the
// places "suggestion<i>", "ignore", "word" (the misspelling's rectangle
// centre) and "window <left> <top> <right> <bottom>" of itself and of the
// word; each message box logs "box <title>|<text>" (line breaks as " / ");
// the body's text after a run is logged as "body <text>".

#include "client/compose/client_compose_window.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_spell_check_window.h"
#include "core/runtime/kx_product.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_text_string.h"
#include "system/config/kx_speller.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

ostrel::ClientComposeWindow* g_window = nullptr;

std::string utf8_of(const std::u16string& u) { return kx::pf_utf8_string(u); }

std::string rect_text(const Rect& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

void place(const char* tag, const Rect& r)
{
    log_line(std::string("place ") + tag + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

void spell_shown(SpellCheckWindow& w)
{
    w.layout();
    const String word = w.word_field.text_get_wide();
    std::string list;
    for (int i = 0; i < w.suggestions.count(); ++i) {
        list += (i ? "|" : "") + w.suggestions.entry_text_get(i);
        Rect e = w.suggestions.entry_rect_get(i);
        w.rect_to_screen_scaled(e);
        if (i < 3)
            place(("suggestion" + std::to_string(i)).c_str(), e);
    }
    Rect b;
    w.ignore_button.inner_rect_screen_get(b);
    place("ignore", b);
    Rect sel;
    if (g_window && g_window->text_body.selection_rect_window_get(sel)) {
        g_window->rect_to_screen_scaled(sel);
        log_line("word " + rect_text(sel));
    }
    log_line("window " + rect_text(w.rect_get()));
    log_line("spell " + utf8_of(std::u16string(word.data_w(), size_t(word.length / 2))) + " " + list);
}

void box_shown(MessageWindow& m)
{
    auto text = [](Editbox& e) {
        std::string s = e.wide() ? utf8_of(e.units_get()) : std::string(e.text_raw_get().data ? e.text_raw_get().data : "",
                                                                          size_t(e.text_raw_get().length));
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\r')
                continue;
            out += s[i] == '\n' ? std::string(" / ") : std::string(1, s[i]);
        }
        return out;
    };
    const std::string title =
        m.title_w.length > 0 ? utf8_of(std::u16string(m.title_w.data_w(), size_t(m.title_w.length / 2)))
                             : std::string(m.title.data ? m.title.data : "", size_t(m.title.length));
    log_line("box " + title + "|" + text(m.message));
}

class SpellComposeWindow : public ostrel::ClientComposeWindow {
public:
    void control_change_after(Control* c) override
    {
        ostrel::ClientComposeWindow::control_change_after(c);
        if (c == &text_body)
            log_line("body " + utf8_of(text_body.units_get()));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "compose_spell: no X display, or no log file and speller folder"))
        return 2;
    x11_program::log_path() = argv[1];
    const std::string folder = argv[2];
    framework_common_folder_set(String::from_cstr(folder.c_str()));
    framework_user_folder_set(String::from_cstr((folder + "/user").c_str()));
    product_info.speller_download_page = "https://www.quorvanta.example/spellers/";
    controls_register();
    message_windows_install();
    (void)MessageWindow::shown_hook_set(box_shown);
    (void)SpellCheckWindow::shown_hook_set(spell_shown);
    SpellComposeWindow window;
    g_window = &window;
    if (!window.window_setup(nullptr, "New Message"))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.from_set("Ann Example <ann@example.test>");
    window.shown_set(true);
    // The text body's case: the window opens on it.
    window.initial_view = 1;
    window.show_initial();
    window.layout();
    messages_pump_no_input();
    Rect r;
    window.text_body.inner_rect_screen_get(r);
    place("body", r);
    log_line("ready");
    const int code = window.run();
    g_window = nullptr;
    speller_unload();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
