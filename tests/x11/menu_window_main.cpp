// A program with one framework window ("Korvex menu window test") whose
// right click opens a context menu in the framework's menu window: "&Open",
// "Save &As\tCtrl+S", a separator, "&More" with a submenu of two options,
// and "&Disabled". It writes to the log file its first argument names:
// "ready" and "place client x y" once shown; "opened" when the menu opens;
// "place cN x y" (the screen centre of the row of command N) for every row
// of every open menu window each time an option becomes hot, with "hot N";
// "looping" once the menu's loop runs (it takes the keys from then on);
// and "chosen N" or "chosen none" when the menu closes.
//
// A second argument "look" with a kind (plain, long, chinese, arabic)
// opens the menu at once, with its submenu, and fills it with such texts
// for screenshots (tests/look/menu_window_look.sh).

#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

// A word and a number (appended, not added: GCC 12 at -O3 warns falsely
// about a literal plus a temporary string).
std::string tagged(const char* word, int n)
{
    std::string s(word);
    s += std::to_string(n);
    return s;
}

void place(const std::string& tag, Point p)
{
    std::string line("place ");
    line += tag;
    line += ' ';
    line += std::to_string(p.x);
    line += ' ';
    line += std::to_string(p.y);
    log_line(line);
}

class MenuTestWindow : public WindowBase {
public:
    Menu menu;
    bool look = false;

    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        log_line("opened");
    }
    void menu_option_hover(WindowBase* w, MenuOption* option) override
    {
        WindowBase::menu_option_hover(w, option);
        if (option)
            log_line(tagged("hot ", option->command_id));
        hovered = w;
        // A menu whose rows have no places yet (the first option made hot
        // before the window is laid out) logs them a moment later.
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
    // The rows' places of the menu windows from w's root down its open
    // submenus; false while a row has none.
    bool places_log(WindowBase* w)
    {
        MenuWindow* top = w && WindowBase::is_valid(w) ? static_cast<MenuWindow*>(w)->root() : nullptr;
        bool all = top && top->hwnd;
        for (MenuWindow* mw = top; mw && mw->hwnd; mw = mw->child) {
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
                place(tagged("c", mw->menu->at(i)->command_id), c);
            }
        }
        return all;
    }
    static constexpr uint32_t k_places_timer = 7001;
    WindowBase* hovered = nullptr;
    bool on_right_click(int32_t x, int32_t y, uint32_t) override
    {
        Point at(x, y);
        point_logical_to_screen(at);
        open_menu(at);
        return true;
    }
    // A second right click soon after the first at the same place is a
    // double click: it opens the menu too.
    bool on_right_double(int32_t x, int32_t y, uint32_t state) override { return on_right_click(x, y, state); }
    void open_menu(Point at)
    {
        // Handled inside the menu's loop: the menu takes keys from then on.
        command_post(4202);
        MenuOption* chosen = popup_menu_show(&at, &menu, 0, nullptr);
        log_line(chosen ? tagged("chosen ", chosen->command_id) : std::string("chosen none"));
    }
    void command(int32_t id) override
    {
        // The look: the menu opened, its submenu shown.
        if (id == 4200) {
            Rect r = client_rect_screen_get();
            open_menu(Point(r.left + 40, r.top + 30));
            return;
        }
        if (id == 4202) {
            if (menu_window_open_get())
                log_line("looping");
            return;
        }
        if (id == 4201) {
            if (MenuWindow* mw = menu_window_open_get()) {
                mw->slide_end();
                mw->hot_set(3);
            }
            return;
        }
        WindowBase::command(id);
    }
};

void menu_fill(Menu& m, const std::string& kind)
{
    if (kind == "long") {
        m.option_add("&Open the message in a window of its own, with every header shown", 5001, nullptr, 0);
        m.option_add("Save &As a file in the folder of the last export\tCtrl+Shift+S", 5002, nullptr, 0);
    } else if (kind == "chinese") {
        m.option_add_w(u"\u6253\u5f00\u90ae\u4ef6 (&O)", 5001, nullptr, 0);
        m.option_add_w(u"\u53e6\u5b58\u4e3a (&A)\tCtrl+S", 5002, nullptr, 0);
    } else if (kind == "arabic") {
        m.option_add_w(u"\u0641\u062a\u062d \u0627\u0644\u0631\u0633\u0627\u0644\u0629", 5001, nullptr, 0);
        m.option_add_w(u"\u062d\u0641\u0638 \u0628\u0627\u0633\u0645\tCtrl+S", 5002, nullptr, 0);
    } else {
        m.option_add("&Open", 5001, nullptr, 0);
        m.option_add("Save &As\tCtrl+S", 5002, nullptr, 0);
    }
    m.separator_add();
    Menu* more = m.submenu_add("&More", nullptr, 5003);
    if (kind == "chinese") {
        more->option_add_w(u"\u56de\u590d\u6240\u6709\u4eba", 6001, nullptr, 0);
        more->option_add_w(u"\u8f6c\u53d1", 6002, nullptr, 0);
    } else if (kind == "arabic") {
        more->option_add_w(u"\u0627\u0644\u0631\u062f \u0639\u0644\u0649 \u0627\u0644\u0643\u0644", 6001, nullptr, 0);
        more->option_add_w(u"\u0625\u0639\u0627\u062f\u0629 \u062a\u0648\u062c\u064a\u0647", 6002, nullptr, 0);
    } else {
        more->option_add("Reply to &all", 6001, nullptr, 0);
        more->option_add("&Forward", 6002, nullptr, 0);
    }
    m.option_add("&Disabled", 5004, nullptr, MENU_DISABLED);
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "menu_window: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    MenuTestWindow window;
    const std::string kind = argc >= 4 && std::string(argv[2]) == "look" ? argv[3] : "plain";
    window.look = argc >= 4;
    menu_fill(window.menu, kind);
    if (!x11_program::main_window_make(window, u"Korvex menu window test", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.rect_set(Rect(100, 100, 499, 399));
    window.shown_set(true);
    window.activate();
    const Rect client = window.client_rect_screen_get();
    place("client", Point((client.left + client.right) / 2, (client.top + client.bottom) / 2));
    log_line("ready");
    if (window.look) {
        window.command_post(4200);
        window.command_post(4201);
    }
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
