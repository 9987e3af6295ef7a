// A program with one framework window ("Korvex HTML editor menu test")
// holding the edited HTML control, for its context menu and keys on a real
// display. Arguments: the log file, then "walk" for an empty document to
// type into, or "view" for a read-only message. It logs "place link X Y" (a screen point on the link; with
// "walk", "place text X Y" on the empty paragraph) and "ready"; then each
// popup menu that opens as "opened <its first entry>" (a tab as "\t"),
// each closing as "closed", and each command of the control's table as
// "command <id>"; with "walk", once the command is done, the body as
// "html <markup>" and, with a selection, "place selection X Y" (its
// middle on screen), and whenever they change, the document's text as
// "text <utf-8>", its paragraphs as "blocks N", the whole document as
// "markup <html>", the selection's text as "selected <utf-8>", the
// caret's blink as "caret 1" (drawn) or "caret 0", and each window of the
// dialog kit as "shown <title>" once it reads the keys.

#include "client/browser/html_design.h"
#include "client/browser/html_pie_chart.h"
#include "client/browser/html_tool_windows.h"
#include "client/browser/html_view_control.h"
#include "platform/text/pf_text_string.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_menu.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t STATE_TIMER = 7001;

class MenuLogWindow : public WindowBase {
public:
    ostrel::RoveVavaControl* watched = nullptr;

    void on_timer(int32_t id) override
    {
        if (id != STATE_TIMER || !watched) {
            WindowBase::on_timer(id);
            return;
        }
        const std::string text = pf_utf8_string(watched->host().view().layout_map().text);
        if (text != text_)
            log_line("text " + (text_ = text));
        std::string html;
        int blocks = 0;
        if (watched->html_get(html))
            for (size_t at = html.find("<p"); at != std::string::npos; at = html.find("<p", at + 2))
                if (at + 2 < html.size() && (html[at + 2] == '>' || html[at + 2] == ' '))
                    ++blocks;
        if (blocks != blocks_)
            log_line("blocks " + std::to_string(blocks_ = blocks));
        if (html != html_) {
            html_ = html;
            html.erase(std::remove_if(html.begin(), html.end(), [](char c) { return c == '\r' || c == '\n'; }),
                       html.end());
            log_line("markup " + html);
        }
        std::u16string chosen;
        if (!watched->host().selection_text_get_w(chosen))
            chosen.clear();
        if (chosen != selected_)
            log_line("selected " + pf_utf8_string(selected_ = chosen));
        const ostrel::HtmlDesigner* design = watched->host().designer();
        const int caret = design && design->caret_drawn() ? 1 : 0;
        if (caret != caret_)
            log_line("caret " + std::to_string(caret_ = caret));
    }

    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        std::string first;
        if (m && m->count() > 0) {
            const String t = m->at(0)->text_get();
            for (int i = 0; i < t.length; ++i)
                first += t.data[i] == '\t' ? std::string("\\t") : std::string(1, t.data[i]);
        }
        log_line("opened " + first);
    }
    bool popup_closed(Menu* m, MenuOption* chosen, uint32_t flags) override
    {
        const bool r = WindowBase::popup_closed(m, chosen, flags);
        log_line("closed");
        return r;
    }

private:
    std::string text_;
    std::string html_;
    std::u16string selected_;
    int blocks_ = -1;
    int caret_ = -1;
};

// A document point's place on screen.
Point screen_point(ostrel::RoveVavaControl& control, int32_t x, int32_t y)
{
    Rect screen;
    control.inner_rect_screen_get(screen);
    int vx = 0;
    int vy = 0;
    control.host().view().document_to_view(x, y, vx, vy);
    return Point(screen.left + vx, screen.top + vy);
}

class LoggedControl : public ostrel::RoveVavaControl {
public:
    bool walk = false;

    bool command_run(int32_t id, int32_t& result) override
    {
        log_line("command " + std::to_string(id));
        const bool ran = RoveVavaControl::command_run(id, result);
        if (walk)
            state_log();
        return ran;
    }

private:
    void state_log()
    {
        std::string html;
        if (html_get(html)) {
            const size_t open = html.find("<body");
            const size_t start = open == std::string::npos ? 0 : html.find('>', open) + 1;
            const size_t end = html.rfind("</body>");
            std::string body = html.substr(start, end == std::string::npos || end < start ? std::string::npos
                                                                                          : end - start);
            body.erase(std::remove_if(body.begin(), body.end(), [](char c) { return c == '\r' || c == '\n'; }),
                       body.end());
            log_line("html " + body);
        }
        HtmlLayoutMap::Box box{};
        if (host().selection_rect_get(box) == ostrel::BH_S_OK && box.width > 0) {
            const Point p = screen_point(*this, box.x + box.width / 2, box.y + box.height / 2);
            log_line("place selection " + std::to_string(p.x) + " " + std::to_string(p.y));
        }
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "html_control_menu: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    MenuLogWindow window;
    if (!x11_program::main_window_make(window, u"Korvex HTML editor menu test", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.rect_set(Rect(100, 100, 599, 399));
    window.shown_set(true);
    window.activate();
    LoggedControl control;
    control.parent_set(&window);
    control.rect_set(Rect(10, 10, 460, 250));
    control.shown_set(true);
    // "view": a read-only viewer of a short message, whose menu offers
    // View source.
    const bool view = argc >= 3 && std::string(argv[2]) == "view";
    if (!view)
        control.host().editable_set();
    if (!control.attach(&window))
        return 4;
    if (view) {
        control.html_set("<html><body style=\"margin:4px;font-size:16px\"><p>Seen <b>source</b> here</p></body></html>");
        control.focus_set(true);
        const Point p = screen_point(control, 8, 8);
        log_line("place text " + std::to_string(p.x) + " " + std::to_string(p.y));
        log_line("ready");
        const int code = x11_program::run(window);
        control.window_detach();
        return code;
    }
    control.walk = argc >= 3 && std::string(argv[2]) == "walk";
    if (control.walk) {
        // The editor's smileys, as the client gives them from its folder.
        ostrel::smiley_folder_set(SMILIES_FOLDER);
        control.auto_smiley_available_set(true);
        control.html_set("<html><body style=\"margin:4px;font-size:16px\"><p style=\"margin:0\"></p></body></html>");
        control.focus_set(true);
        const Point p = screen_point(control, 8, 8);
        log_line("place text " + std::to_string(p.x) + " " + std::to_string(p.y));
        // A window of the dialog kit says when its loop reads the keys:
        // keys typed before then are not the window's.
        (void)prompt_shown_hook_set([](WindowBase& shown) {
            // Insert Pie Chart's Add button, where a click presses it, and
            // where the first row's value cell will be.
            if (auto* pie = dynamic_cast<ostrel::PieChartWindow*>(&shown)) {
                TableControl& t = pie->table;
                Rect screen;
                t.inner_rect_screen_get(screen);
                const Rect inner = t.inner_rect();
                const int x = t.column_x(1) + t.column_width_get(1) / 2 + screen.left - inner.left;
                const int y = t.rows_top() + t.row_height / 2 + screen.top - inner.top;
                log_line("place value " + std::to_string(x) + " " + std::to_string(y));
                if (pie->ok_button) {
                    Rect r;
                    pie->ok_button->inner_rect_screen_get(r);
                    log_line("place ok " + std::to_string((r.left + r.right) / 2) + " " +
                             std::to_string((r.top + r.bottom) / 2));
                }
            }
            if (auto* pie = dynamic_cast<ostrel::PieChartWindow*>(&shown))
                for (auto& f : pie->table.feature_buttons)
                    if (f->button.command == TABLE_COMMAND_ADD) {
                        Rect r;
                        f->button.inner_rect_screen_get(r);
                        log_line("place add " + std::to_string((r.left + r.right) / 2) + " " +
                                 std::to_string((r.top + r.bottom) / 2));
                    }
            log_line("shown " + std::string(shown.title.data ? shown.title.data : "",
                                            shown.title.data ? static_cast<size_t>(shown.title.length) : 0));
        });
        window.watched = &control;
        (void)window.timer_set(40, STATE_TIMER);
        log_line("ready");
        const int code = x11_program::run(window);
        control.window_detach();
        return code;
    }
    control.html_set("<html><body style=\"margin:4px;font-size:16px\"><p style=\"margin:0\">"
                     "<a href=\"https://x.test/\">a link here</a> and some text</p>"
                     "<table border=\"1\"><tr><td>cell</td><td>next</td></tr></table></body></html>");
    control.focus_set(true);
    // The middle of the word "link" of the link.
    const HtmlLayoutMap& map = control.host().view().layout_map();
    const size_t word = map.text.find(u"link");
    if (word == std::u16string::npos)
        return 5;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t h = 0;
    map.point_of(static_cast<int32_t>(word + 2), dx, dy, &h);
    Rect screen;
    control.inner_rect_screen_get(screen);
    int vx = 0;
    int vy = 0;
    control.host().view().document_to_view(dx, dy + h / 2, vx, vy);
    log_line("place link " + std::to_string(screen.left + vx) + " " + std::to_string(screen.top + vy));
    log_line("ready");
    const int code = x11_program::run(window);
    control.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
