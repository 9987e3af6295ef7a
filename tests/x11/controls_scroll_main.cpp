// A program with one framework window ("Korvex scroll test") that holds a
// vertical scrollbar, a horizontal slider with notches, a divider and two
// panes beside a splitter, laid out by the window's automatic layout. Once
// shown it writes the screen places a user would point at ("place thumb x
// y", "place arrow x y", "place slider x y", "place splitter x y"), then
// every change as lines of the file the first argument names: "v N" and
// "h N" for the two scrollbars' values, "layout L R" for the panes' widths
// after each layout, and "released N" once the window has handled the
// release of mouse button N (0 the left).

#include "controls/kx_controls.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_splitter.h"
#include "controls/kx_static.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

// A pane: a plain control with the editbox's background.
class Pane : public Control {
public:
    void paint(DeviceContext& dc) override { paint_background(dc); }
};

class ScrollWindow : public WindowBase {
public:
    ScrollbarControl bar, slider;
    DividerControl rule;
    Pane left, right;
    SplitterControl split;

    void mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam) override
    {
        WindowBase::mouse_button(button, down, wparam, lparam);
        if (!down)
            log_line("released " + std::to_string(button));
    }
    void scrollbar_event(Control* c) override
    {
        if (c == &bar)
            log_line("v " + std::to_string(bar.value));
        else if (c == &slider)
            log_line("h " + std::to_string(slider.value));
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        controls_arrange_va(0, {{&slider, 0},
                                {&rule, LAYOUT_NEW_ROW},
                                {&bar, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH},
                                {&left, LAYOUT_STRETCH},
                                {&split, LAYOUT_STRETCH},
                                {&right, LAYOUT_STRETCH}});
        auto width = [](const Control& c) { return c.outer_rect().right - c.outer_rect().left + 1; };
        log_line("layout " + std::to_string(width(left)) + " " + std::to_string(width(right)));
    }
};

// The screen point of a window point of a control.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

void place(const char* tag, Point p)
{
    log_line(std::string("place ") + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "controls_scroll: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    ScrollWindow window;
    window.title_w.append_cstr_w(u"Korvex scroll test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 599, 459));
    window.slider.vertical_set(false);
    window.slider.notches_set(4);
    window.slider.track_fraction = 0.4f;
    window.bar.configure(0, 99, 20, 0);
    window.split.auto_thickness = false;
    window.split.thickness = 6;
    window.shown_set(true);
    window.activate();
    window.layout();

    auto middle = [](const Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    place("thumb", screen_of(window.bar, middle(window.bar.thumb_rect_get())));
    place("arrow", screen_of(window.bar, middle(window.bar.arrow_forward_rect)));
    place("slider", screen_of(window.slider, middle(window.slider.track_rect)));
    place("splitter", screen_of(window.split, middle(window.split.outer_rect())));
    log_line("ready");
    const int code = x11_program::run(window);
    Control* controls[] = {&window.bar, &window.slider, &window.rule, &window.left, &window.right, &window.split};
    for (Control* c : controls)
        c->window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
