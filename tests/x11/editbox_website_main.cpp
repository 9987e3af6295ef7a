// A framework window ("Korvex editbox website test") with two single-line
// editboxes: "web" with the "Open" feature button that opens its text as a
// web address, and "calc" whose calculator is a stand-in that accepts
// twice the value it starts from. Argument: the log file.
//
// Lines of the log: "place <tag> <x> <y>" (the screen centre of a field's
// text), "button web <x> <y>" (the screen centre of the "Open" button),
// "ready" once shown; after every change "<tag> text=<text>"; and
// "calculator start=<value>" each time the calculator is asked.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"
#include "window/kx_dialog_slots.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

Editbox* g_web = nullptr;
Editbox* g_calc = nullptr;

void log_state(Control* c)
{
    const char* tag = c == g_web ? "web" : c == g_calc ? "calc" : nullptr;
    if (!tag)
        return;
    std::string text;
    for (char16_t u : static_cast<Editbox*>(c)->units_get())
        text.push_back(u < 0x80 ? char(u) : '?');
    log_line(std::string(tag) + " text=" + text);
}

// The calculator a user would answer: the value doubled, accepted.
bool calculator_doubles(const CalculatorRequest& r, double& result)
{
    char line[64];
    std::snprintf(line, sizeof line, "calculator start=%g", r.value);
    log_line(line);
    result = r.value * 2;
    return r.can_return;
}

class WebsiteWindow : public WindowBase {
public:
    void control_change_after(Control* c) override { log_state(c); }
};

std::string centre_of(WindowBase& w, Rect r)
{
    w.rect_client_to_screen(r);
    return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "editbox_website: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    DialogSlots slots = dialog_slots();
    slots.calculator = calculator_doubles;
    dialog_slots_set(slots);

    WebsiteWindow window;
    window.title_w.append_cstr_w(u"Korvex editbox website test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 619, 299));
    window.shown_set(true);
    window.activate();

    Editbox web, calc;
    g_web = &web;
    g_calc = &calc;
    web.open_website_button_add();
    web.label.set("Website:", 8);
    web.label_style = 96;
    calc.text_set("21");
    calc.label.set("Amount:", 7);
    for (Editbox* e : {&web, &calc}) {
        e->parent_set(&window);
        e->shown_set(true);
    }
    // Each field as tall as its font wants (taller at a higher dpi), and
    // the window as tall as the two.
    web.place(10, 12, 489);
    calc.place(10, web.outer_rect().bottom + 16, 489);
    Rect client = window.rect_get();
    window.rect_set(Rect(client.left, client.top, client.right,
                         client.top + calc.outer_rect().bottom + 16 + (client.bottom - client.top) -
                             (window.client_rect_get().bottom - window.client_rect_get().top)));

    log_line("place web " + centre_of(window, web.text_rect));
    log_line("place calc " + centre_of(window, calc.text_rect));
    log_line("button web " + centre_of(window, web.feature_button_get(0)->outer_rect()));
    log_state(&web);
    log_state(&calc);
    log_line("ready");
    const int code = x11_program::run(window);
    web.window_detach();
    calc.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
