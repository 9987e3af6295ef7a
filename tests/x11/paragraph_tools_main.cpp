// A multi-line editbox on the display for the paragraph tools' case and
// its screenshots. Arguments: the log file. The window is titled "Korvex
// paragraph tools test". It logs "place edit X Y" (a screen point inside
// the editbox), "ready" once shown, "opened <first entry>" for each
// context menu, "text <the editbox's text>" after every change (CR as
// "\r", LF as "\n"), and for each message window "box <its text>" with
// "place button<i> X Y" for its buttons.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

std::string escaped(const String& s)
{
    std::string r;
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        r += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return r;
}

// A menu row's tag: its text up to a tab, blanks as '_', '&' left out.
std::string row_tag(const MenuOption* o)
{
    std::string tag;
    const String t = o->text_get();
    for (int i = 0; i < t.length && t.data[i] != '\t'; ++i)
        if (t.data[i] != '&')
            tag.push_back(t.data[i] == ' ' ? '_' : t.data[i]);
    return tag;
}

class ToolsWindow : public WindowBase {
public:
    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        log_line("opened " + (m && m->count() > 0 ? escaped(m->at(0)->text_get()) : std::string()));
    }
    // Each time an option becomes hot: "hot <tag>" and the screen centre of
    // every row of the open menu windows as "place <tag> X Y".
    void menu_option_hover(WindowBase* w, MenuOption* option) override
    {
        WindowBase::menu_option_hover(w, option);
        if (option)
            log_line("hot " + row_tag(option));
        hovered = w;
        if (!places_log(w))
            (void)timer_set(50, k_places_timer);
    }
    void on_timer(int32_t id) override
    {
        if (id != k_places_timer) {
            WindowBase::on_timer(id);
            return;
        }
        if (!hovered || !WindowBase::is_valid(hovered) || places_log(hovered))
            (void)timer_kill(k_places_timer);
    }
    bool places_log(WindowBase* w)
    {
        MenuWindow* top = w && WindowBase::is_valid(w) ? static_cast<MenuWindow*>(w)->root() : nullptr;
        bool all = top && top->hwnd;
        for (MenuWindow* mw = top; mw && mw->hwnd; mw = mw->child) {
            // A menu still sliding open has its rows where they pass by,
            // not where they stay: its places come once it has stopped.
            if (mw->sliding) {
                all = false;
                continue;
            }
            for (int i = 0; i < mw->menu->count(); ++i) {
                Rect r;
                if (mw->menu->at(i)->is_separator())
                    continue;
                if (!mw->option_rect(i, r)) {
                    all = false;
                    continue;
                }
                Point c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                mw->point_client_to_screen(c);
                log_line("place " + row_tag(mw->menu->at(i)) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
            }
        }
        return all;
    }
    static constexpr uint32_t k_places_timer = 7001;
    WindowBase* hovered = nullptr;
    void control_change_after(Control* c) override
    {
        WindowBase::control_change_after(c);
        if (c && c->type_get() == CONTROL_TYPE_EDITBOX)
            log_line("text " + escaped(static_cast<Editbox*>(c)->text_get_narrow()));
    }
};

void box_shown(MessageWindow& m)
{
    String t;
    m.message.text_get(t);
    log_line("box " + escaped(t));
    for (size_t i = 0; i < m.buttons.size(); ++i) {
        Rect r;
        m.buttons[i]->client_rect_get(r);
        log_line("place button" + std::to_string(i) + " " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2));
    }
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "paragraph_tools: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    dialog_windows_install();
    MessageWindow::shown_hook_set(box_shown);
    ToolsWindow window;
    if (!x11_program::main_window_make(window, u"Korvex paragraph tools test", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    Editbox e;
    e.multiline_set(true);
    e.parent_set(&window);
    e.rect_set(Rect(10, 10, 369, 229));
    e.shown_set(true);
    e.text_set("apple pie\r\nbanana split\r\ncherry and apple\r\ndate\r\nPineapple");
    window.shown_set(true);
    PfMsg msg;
    while (pf_peek_message(&msg, 0, 0, 0, PF_PM_REMOVE))
        pf_dispatch_message(&msg);
    Rect r;
    e.client_rect_get(r);
    log_line("place edit " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    e.focus_set(true);
    log_line("ready");
    const int code = x11_program::run(window);
    e.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
