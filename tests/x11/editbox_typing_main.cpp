// A program with one framework window ("Korvex editbox typing test") for
// the editbox's typing, mouse and clipboard test on a real display. The
// argument is a log file. Three editboxes: "m" multi-line UTF-16, "s" a
// single-line field holding a line longer than it shows, "p" a password
// field. Each line of the log: "place <tag> <x> <y>" (the screen point of
// an editbox's text start, its line height and a character's width), and
// after every change, selection and caret move "<tag> caret=<c> anchor=<a> mode=<m> h=<scroll>
// units=<hex,...>" (a password field's units are never written, only their
// count); "released N" once the window has handled the release of mouse
// button N (0 the left).

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

const char* tag_of(Control* c);

void log_state(Control* c)
{
    auto* e = static_cast<Editbox*>(c);
    char head[96];
    std::snprintf(head, sizeof head, "%s caret=%d anchor=%d mode=%d h=%d", tag_of(c), e->caret,
                  e->selection_anchor_get(), e->select_mode, e->layout_text.h_scroll);
    std::string line = head;
    if (e->password()) {
        line.append(" length=");
        line.append(std::to_string(e->length()));
    } else {
        line += " units=";
        bool first = true;
        for (char16_t u : e->units_get()) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%x", unsigned(u));
            if (!first)
                line.push_back(',');
            line.append(hex);
            first = false;
        }
    }
    log_line(line);
}

Editbox* g_boxes[3] = {};
const char* g_tags[3] = {"m", "s", "p"};

const char* tag_of(Control* c)
{
    for (int i = 0; i < 3; ++i)
        if (g_boxes[i] == c)
            return g_tags[i];
    return "?";
}

class TypingWindow : public WindowBase {
public:
    void control_change_after(Control* c) override { log_state(c); }
    void editbox_selection_changed(Control* c) override { log_state(c); }
    void editbox_caret_moved(Control* c) override { log_state(c); }
    void mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam) override
    {
        WindowBase::mouse_button(button, down, wparam, lparam);
        if (!down)
            log_line("released " + std::to_string(button));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "editbox_typing: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    TypingWindow window;
    window.title_w.append_cstr_w(u"Korvex editbox typing test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 579, 419));
    window.shown_set(true);
    window.activate();
    Editbox m, s, p;
    m.wide_set();
    m.multiline_set(true);
    p.password_set();
    g_boxes[0] = &m;
    g_boxes[1] = &s;
    g_boxes[2] = &p;
    const Rect places[] = {Rect(10, 10, 449, 159), Rect(10, 170, 249, 199), Rect(10, 210, 249, 239)};
    for (int i = 0; i < 3; ++i) {
        g_boxes[i]->parent_set(&window);
        g_boxes[i]->rect_set(places[i]);
        g_boxes[i]->shown_set(true);
    }
    std::string longline;
    for (int i = 0; i < 40; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "word%d ", i);
        longline.append(word);
    }
    s.text_set(longline.c_str());
    for (int i = 0; i < 3; ++i) {
        Rect r;
        g_boxes[i]->client_rect_get(r);
        const Rect& o = g_boxes[i]->outer_rect();
        const Rect& t = g_boxes[i]->text_rect;
        // The screen point of the text's first character's top-left.
        char place[96];
        std::snprintf(place, sizeof place, "place %s %d %d %d", g_tags[i], r.left + (t.left - o.left),
                      r.top + (t.top - o.top), g_boxes[i]->layout_text.line_height());
        log_line(place);
    }
    m.focus_set(true);
    log_line("ready");
    const int code = x11_program::run(window);
    for (Editbox* e : g_boxes)
        e->window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
