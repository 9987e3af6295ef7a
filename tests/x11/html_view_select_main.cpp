// A program with one framework window ("Korvex HTML view test") holding
// the read-only HTML view control, for the selection, copy and link
// balloon test on a real display. Argument: the log file.
// It logs "drag <x1> <y1> <x2> <y2>" (screen points from the start of the
// first word to the end of "selected" on the second line), "link <x> <y>"
// (a screen point inside the link), then "ready"; while it runs, each
// balloon the control asks for is logged as "balloon <text>" and each
// Ctrl+C as "copied <selected text>" (line feeds as "|").
// With a second argument "looks" it shows a right-to-left page with a list,
// a rule and a rounded box instead, and logs "view <x> <y> <width>
// <height>" (the view's screen box) and "ready".

#include "client/browser/html_view_control.h"
#include "controls/base/kx_control.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

bool balloon_show(const BalloonTip& tip)
{
    log_line("balloon " + std::string(tip.text.length > 0 ? tip.text.data : "", tip.text.length > 0 ? tip.text.length : 0));
    return true;
}

std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c == u'\n' ? '|' : c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class LoggedView : public ostrel::RoveVavaControl {
public:
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        const bool r = RoveVavaControl::key_down(key, modifiers);
        if ((modifiers & 2) && (key == 'C' || key == 'c'))
            log_line("copied " + narrow(selected_text()));
        return r;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "html_view_select: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    ControlBalloonHooks hooks;
    hooks.show = balloon_show;
    control_balloon_hooks_set(hooks);
    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex HTML view test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 599, 399));
    window.shown_set(true);
    window.activate();
    LoggedView view;
    view.parent_set(&window);
    view.rect_set(Rect(10, 10, 460, 250));
    view.shown_set(true);
    if (!view.attach(&window))
        return 4;
    if (argc >= 3 && std::string(argv[2]) == "looks") {
        // The looks a right-to-left message asks for: its list's number
        // beside its (red) item on the right, a left-to-right (green)
        // paragraph from the left, one rule, a rounded blue box.
        view.html_set("<body style=\"margin:4px;font-size:16px\"><div dir=rtl><ol style=\"margin:0\"><li>"
                      "<span style=\"color:#ff0000\">first</span></li></ol>"
                      "<p dir=ltr style=\"margin:0\"><span style=\"color:#00aa00\">Hello world.</span></p></div>"
                      "<hr style=\"margin:8px 0\"><div style=\"width:100px;height:40px;background:#0000ff;"
                      "border-radius:12px\"></div></body>");
        Rect screen;
        view.inner_rect_screen_get(screen);
        log_line("view " + std::to_string(screen.left) + " " + std::to_string(screen.top) + " " +
                 std::to_string(screen.right - screen.left) + " " + std::to_string(screen.bottom - screen.top));
        log_line("ready");
        const int code = x11_program::run(window);
        view.window_detach();
        return code;
    }
    view.html_set("<body style=\"margin:4px;font-size:16px\"><p style=\"margin:0\">Plain words here</p>"
                  "<p style=\"margin:0\">then selected text</p>"
                  "<p style=\"margin:20px 0\"><a href=\"https://x.test/page\">a link to follow</a></p></body>");
    view.focus_set(true);
    Rect screen;
    view.inner_rect_screen_get(screen);
    const HtmlLayoutMap& map = view.host().view().layout_map();
    auto screen_point = [&](int32_t index, int dy, int& x, int& y) {
        int32_t dx = 0;
        int32_t dyy = 0;
        int32_t h = 0;
        map.point_of(index, dx, dyy, &h);
        int vx = 0;
        int vy = 0;
        view.host().view().document_to_view(dx, dyy + h / 2 + dy, vx, vy);
        x = screen.left + vx;
        y = screen.top + vy;
    };
    const size_t end = map.text.find(u"selected") + 8;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    screen_point(0, 0, x1, y1);
    screen_point(static_cast<int32_t>(end), 0, x2, y2);
    log_line("drag " + std::to_string(x1 + 1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
             std::to_string(y2));
    int lx = 0;
    int ly = 0;
    screen_point(static_cast<int32_t>(map.text.find(u"link") + 2), 0, lx, ly);
    log_line("link " + std::to_string(lx) + " " + std::to_string(ly));
    log_line("ready");
    const int code = x11_program::run(window);
    view.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
