// A program showing a message file in the View Email window ("Preview Test
// Email") for reading it as a person does. Arguments: the log file and the
// message file. Once shown it logs "place view X Y" (the screen middle of
// the HTML view), "place tabN X Y" (of each tab), "place trust X Y" (of
// the trust button) and "ready"; then, whenever they change, "scroll Y
// MAX last=0|1" (the HTML view's scroll position, the most it can be, and
// whether the document's last line lies wholly inside the view), "tab N"
// (the open tab), "focus 0|1" (the HTML view has the keys) and "trusted
// 0|1" (the view runs permissive).

#include "client/viewer/view_email_window.h"
#include "controls/kx_controls.h"
#include "core/string/kx_string.h"
#include "system/process/kx_main_window.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_state_timer = 77;

Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

std::string place_text(const std::string& name, const Control& c, const Rect& r)
{
    const Point p = screen_of(c, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    std::string out = "place ";
    out += name;
    out += ' ';
    out += std::to_string(p.x);
    out += ' ';
    out += std::to_string(p.y);
    return out;
}

class ReadingWindow : public ostrel::ViewEmailWindow {
public:
    std::string logged_scroll, logged_tab, logged_focus, logged_trust;
    std::vector<std::string> logged_places;

    void on_timer(int32_t id) override
    {
        if (id != int32_t(k_state_timer)) {
            ostrel::ViewEmailWindow::on_timer(id);
            return;
        }
        places();
        state_log();
    }

    // The last line is inside the view when its bottom lies above the
    // view's bottom edge (view pixels).
    bool last_line_visible()
    {
        ostrel::RoveVavaControl& v = view.html_view;
        HtmlView& html = v.host().view();
        const HtmlLayoutMap& map = html.layout_map();
        if (map.lines.empty())
            return true;
        int x = 0, y = 0;
        html.document_to_view(0, map.lines.back().bottom, x, y);
        const PfRect rc = v.host().rect();
        return y <= rc.bottom - rc.top;
    }

    void state_log()
    {
        ostrel::RoveVavaControl& v = view.html_view;
        const std::string scroll = std::to_string(v.scroll_y()) + " " + std::to_string(v.scroll_y_max()) +
                                   " last=" + (last_line_visible() ? "1" : "0");
        if (scroll != logged_scroll) {
            logged_scroll = scroll;
            log_line("scroll " + scroll);
        }
        const std::string tab = std::to_string(view.open_tab());
        if (tab != logged_tab) {
            logged_tab = tab;
            log_line("tab " + tab);
        }
        const std::string focus = v.flag_test(CONTROL_FOCUSED) ? "1" : "0";
        if (focus != logged_focus) {
            logged_focus = focus;
            log_line("focus " + focus);
        }
        const std::string trust = view.html_view_restricted() ? "0" : "1";
        if (trust != logged_trust) {
            logged_trust = trust;
            log_line("trusted " + trust);
        }
    }

    // Logged again when the window was placed anew.
    void places()
    {
        std::vector<std::string> lines;
        lines.push_back(place_text("view", view.html_view, view.html_view.inner_rect()));
        for (int i = 0; i < view.drawer.folder_count_get(); i++) {
            std::string tag = "tab";
            tag += std::to_string(i);
            lines.push_back(place_text(tag, view.drawer, view.drawer.folder_at(i)->tab_rect));
        }
        lines.push_back(place_text("trust", view.trust_button, view.trust_button.outer_rect()));
        if (lines == logged_places)
            return;
        logged_places = lines;
        for (const std::string& line : lines)
            log_line(line);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "message_reading: no X display, or no log file and message file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string raw = ss.str();
    ReadingWindow window;
    if (!window.prepare(nullptr))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    String text;
    text.set(raw.data(), static_cast<int>(raw.size()));
    window.view.message_set(text);
    window.places();
    window.state_log();
    (void)window.timer_set(50, k_state_timer);
    log_line("ready");
    const int code = x11_program::run(window);
    window.view.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
