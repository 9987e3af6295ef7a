// A framework window ("Korvex editbox drop test") with two multi-line
// editboxes that take files: "a" (UTF-16, "start here") above "b"
// ("target"). The dialog kit's windows are installed, so files pasted or
// dropped bring the What/Where question. Argument: the log file.
//
// Lines of the log: "place a-word X Y" (the middle of "start"), "place
// a-after X Y" and "place b-after X Y" (right of each box's text, on its
// first line), then "ready" once a has the focus; after every change "a
// text=<text>" or "b text=<text>" (LF as '|', blanks as '_', other
// characters above ASCII as '?'); "drag started" when a selection's drag
// begins, "over a" or "over b" while a drag is over a box; "prompt <title>" once a dialog is up,
// after a "place radio-<text> X Y" line for each of its radio buttons
// (blanks in the text as '-') and "place button-OK X Y".

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

Editbox* g_a = nullptr;
Editbox* g_b = nullptr;

void place(const std::string& tag, Point p)
{
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// The screen point of a window point of a control.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

// A window point at a text position of an editbox, dx to its right.
Point text_point(Editbox& e, int32_t pos, int dx)
{
    const Point p = e.position_pixel_get(pos);
    const int32_t lh = e.layout_text.line_height();
    return Point(e.text_rect.left + p.x - e.layout_text.h_scroll + dx, e.text_rect.top + p.y + lh / 2);
}

void log_state(Control* c)
{
    if (c != g_a && c != g_b)
        return;
    Editbox* e = static_cast<Editbox*>(c);
    std::string text;
    for (char16_t u : e->units_get())
        text.push_back(u == '\n' ? '|' : u == ' ' ? '_' : u < 0x80 ? char(u) : '?');
    log_line(std::string(c == g_a ? "a" : "b") + " text=" + text);
}

// An editbox that says when its drag began and when a drag is over it.
class LoggingEditbox : public Editbox {
public:
    std::string tag;
    void drag_image_build(OleDataObject& data) override
    {
        Editbox::drag_image_build(data);
        log_line("drag started");
    }
    bool drop_accepts(PfDataObject* data) override
    {
        const bool taken = Editbox::drop_accepts(data);
        log_line("over " + tag + (taken ? "" : " refused"));
        return taken;
    }
};

class DropWindow : public WindowBase {
public:
    void control_change_after(Control* c) override { log_state(c); }
};

void prompt_shown(WindowBase& w)
{
    for (Control* c = w.control_first(); c; c = c->next_get()) {
        const Rect r = c->outer_rect();
        const Point middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        String t;
        c->text_get(t);
        std::string text(t.data ? t.data : "", size_t(t.length > 0 ? t.length : 0));
        for (char& ch : text)
            if (ch == ' ')
                ch = '-';
        if (dynamic_cast<RadioControl*>(c))
            place("radio-" + text, screen_of(*c, Point(r.left + 8, middle.y)));
        else if (dynamic_cast<ButtonControl*>(c) && text == "OK")
            place("button-OK", screen_of(*c, middle));
    }
    std::string title(w.title.data ? w.title.data : "", size_t(w.title.length));
    if (title.empty() && w.title_w.data) {
        for (int i = 0; i < w.title_w.length / 2; ++i)
            title.push_back(char(w.title_w.data_w()[i]));
    }
    log_line("prompt " + title);
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "editbox_drop: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    dialog_windows_install();
    prompt_shown_hook_set(prompt_shown);
    // The question's choice lives in the per-user globals file.
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    DropWindow window;
    window.title_w.append_cstr_w(u"Korvex editbox drop test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 599, 379));
    window.shown_set(true);
    window.activate();
    if (!window.drop_target_register())
        return 5;
    LoggingEditbox a;
    LoggingEditbox b;
    a.tag = "a";
    b.tag = "b";
    a.wide_set();
    for (LoggingEditbox* e : {&a, &b}) {
        e->multiline_set(true);
        e->options |= EDIT_FILES_OFFERED;
        e->parent_set(&window);
        e->shown_set(true);
    }
    a.rect_set(Rect(10, 10, 469, 109));
    b.rect_set(Rect(10, 130, 469, 229));
    a.layout();
    b.layout();
    a.text_set_w(u"start here");
    b.text_set("target");
    g_a = &a;
    g_b = &b;
    a.focus_set(true);
    place("a-word", screen_of(a, text_point(a, 2, 0)));
    place("a-after", screen_of(a, text_point(a, a.length(), 200)));
    place("b-after", screen_of(b, text_point(b, b.length(), 200)));
    log_line("ready");
    const int code = x11_program::run(window);
    a.window_detach();
    b.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
