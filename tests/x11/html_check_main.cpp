// A framework window ("Korvex HTML check test") holding an editbox of
// hand-written HTML and the two commands that check it, as the HTML
// editor's source view will: the buttons "Validate" and "Verify Links".
// The page has three faults and twelve links on the test web server (eight
// good, two missing, two that never answer). Arguments: the log file and
// the web server's port.
//
// Lines of the log: "ready" once the window is up, with the places
// "validate" and "verify"; "caret <position> line <1-based line>" after
// each caret move in the editbox; once the problems window is open,
// "problem <row> <position>" per finding, then "problems <count>" with the
// places "jump" and "row<N>" (each row's middle); while the links are
// checked, once all twelve are handed out and ten are done, "held" with
// "running <row> <link>" and the place "abort<row>" for each row still at
// work; "shown <title>" once a dialog's loop reads the keys, and for the
// bad-links list "bad <index> <line>" and the place "bad<index>" per
// entry, then "listed <count>"; "chosen <link>" when the user chose one,
// "verified" when the run ended.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/list/kx_listbox.h"
#include "controls/table/kx_table.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_html_validate_window.h"
#include "dialogs/kx_multi_progress.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_verify_links.h"
#include "system/process/kx_main_window.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

constexpr int32_t k_command_validate = 20001;
constexpr int32_t k_command_verify = 20002;
constexpr int32_t k_watch_timer = 20003;

Editbox* g_box = nullptr;
std::string g_port;

std::string narrow(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

void place_at(const std::string& tag, int x, int y)
{
    log_line("place " + tag + " " + std::to_string(x) + " " + std::to_string(y));
}

void place(const std::string& tag, Control& c)
{
    Rect r;
    c.inner_rect_screen_get(r);
    place_at(tag, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A rectangle in the control's window coordinates, on the screen.
Point screen_middle(Control& c, const Rect& inside)
{
    Rect screen;
    c.inner_rect_screen_get(screen);
    const Rect& inner = c.inner_rect();
    return Point(screen.left - inner.left + (inside.left + inside.right) / 2,
                 screen.top - inner.top + (inside.top + inside.bottom) / 2);
}

std::string link(const std::string& path, const std::string& tag)
{
    return "http://127.0.0.1:" + g_port + path + "?tag=walk-" + tag;
}

std::string page()
{
    std::string html = "<!DOCTYPE html>\n<html><head><title>Walk</title></head><body>\n"
                       "<div><b>bold text</div>\n"
                       "<p>Caf&foo; au lait</p>\n"
                       "</span>\n";
    for (int i = 0; i < 12; ++i) {
        const std::string target = i == 3 || i == 8   ? link("/status/404", "missing" + std::to_string(i))
                                   : i == 5 || i == 10 ? link("/silent", "silent" + std::to_string(i))
                                                       : link("/sized/1", "good" + std::to_string(i));
        html += "<p><a href=\"" + target + "\">link " + std::to_string(i + 1) + "</a></p>\n";
    }
    return html + "</body></html>\n";
}

class CheckWindow : public WindowBase {
public:
    bool problems_logged = false;
    void editbox_caret_moved(Control* c) override
    {
        if (c == g_box)
            log_line("caret " + std::to_string(g_box->caret) + " line " + std::to_string(g_box->caret_line_get() + 1));
    }
    void command(int32_t id) override
    {
        if (id == k_command_validate) {
            problems_logged = false;
            html_validate_show(*g_box);
            return;
        }
        if (id == k_command_verify) {
            String chosen;
            if (html_links_verify(this, g_box->text_raw_get(), &chosen))
                log_line("chosen " + narrow(chosen));
            log_line("verified");
            return;
        }
        WindowBase::command(id);
    }
    // The problems window runs a loop of its own, in which this timer
    // still runs: it reports the window once it is up.
    void on_timer(int32_t id) override
    {
        if (id != k_watch_timer) {
            WindowBase::on_timer(id);
            return;
        }
        ValidationProblemsWindow* w = validation_problems_window();
        if (!w || !w->hwnd || problems_logged || !w->table.row_count())
            return;
        problems_logged = true;
        for (int i = 0; i < w->problems.count; ++i)
            log_line("problem " + std::to_string(i) + " " + std::to_string(w->problems.at(i)->position));
        log_line("problems " + std::to_string(w->problems.count));
        for (const auto& b : w->buttons)
            if (b->command == VALIDATE_COMMAND_JUMP)
                place("jump", *b);
        TableControl& t = w->table;
        const Rect rows = t.rows_area_get();
        const int h = t.row_height + t.divider_height;
        for (int pos = 0; pos < t.row_count(); ++pos) {
            const Rect r(rows.left, rows.top + (pos - t.top_row) * h, rows.left + 40, rows.top + (pos - t.top_row) * h + h - 1);
            const Point p = screen_middle(t, r);
            place_at("row" + std::to_string(pos), p.x, p.y);
        }
    }
};

void pass(MultiProgressAbortWindow& w, int handed, int done)
{
    static bool held = false;
    if (held || handed != 12 || done != 10)
        return;
    held = true;
    // The rows as the window shows them once its queued actions are in.
    w.actions_apply();
    for (int row = 0; row < int(w.threads.size()); ++row) {
        MultiProgressThread& t = *w.threads[size_t(row)];
        if (!t.abort_button.flag_test(CONTROL_DISABLED)) {
            log_line("running " + std::to_string(row) + " " + narrow(t.state.text_raw_get()));
            place("abort" + std::to_string(row), t.abort_button);
        }
    }
    place("abort_all", w.abort_all_button);
    log_line("held");
}

void shown(WindowBase& w)
{
    log_line("shown " + narrow(w.title));
    if (auto* lc = dynamic_cast<ListChoiceWindow*>(&w)) {
        for (int i = 0; i < lc->list.count(); ++i) {
            log_line("bad " + std::to_string(i) + " " + lc->list.entry_text_get(i));
            const Point p = screen_middle(lc->list, lc->list.entry_rect_get(i));
            place_at("bad" + std::to_string(i), p.x, p.y);
        }
        log_line("listed " + std::to_string(lc->list.count()));
    }
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "html_check: no X display, or no log file and web server port"))
        return 2;
    x11_program::log_path() = argv[1];
    g_port = argv[2];
    controls_register();
    dialog_windows_install();
    (void)prompt_shown_hook_set(shown);
    (void)verify_links_pass_hook_set(pass);
    CheckWindow window;
    window.title_w.append_cstr_w(u"Korvex HTML check test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    const int line = window.default_text_row_height();
    window.rect_set(Rect(60, 60, 60 + 60 * line, 60 + 30 * line));
    window.shown_set(true);
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.activate();
    Editbox box;
    box.multiline_set(true);
    box.word_wrap_set(false);
    g_box = &box;
    box.parent_set(&window);
    const Rect client = window.client_rect_get();
    box.rect_set(Rect(line, line, client.right - line, client.bottom - 4 * line));
    box.shown_set(true);
    box.text_set(page().c_str());
    ButtonControl validate, verify;
    int x = line;
    for (auto [b, text, id] : {std::tuple<ButtonControl*, const char*, int32_t>{&validate, "Validate", k_command_validate},
                               std::tuple<ButtonControl*, const char*, int32_t>{&verify, "Verify Links", k_command_verify}}) {
        b->text_set(text);
        b->command = id;
        b->parent_set(&window);
        b->rect_set(Rect(x, client.bottom - 3 * line, x + 8 * line, client.bottom - line));
        b->shown_set(true);
        x += 9 * line;
    }
    box.focus_set(true);
    (void)window.timer_set(100, k_watch_timer);
    place("validate", validate);
    place("verify", verify);
    log_line("ready");
    const int code = x11_program::run(window);
    bad_links_windows_close_all();
    validate.window_detach();
    verify.window_detach();
    box.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
