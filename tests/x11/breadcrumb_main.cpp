// A program with one framework window ("Korvex breadcrumb test") that
// holds a breadcrumb bar over a tree: the path "This > Is > A > Breadcrumb",
// the first arrow offering three names and the second 10,000. With the
// argument "narrow" the bar is narrower than its row.
// Its log: "place TAG X Y" (the screen point over each arrow, "arrow0",
// "arrow1", and over the bar's left edge, "edge"), "bar L T R B" (the bar
// on the screen), "ready"; then "open L T R B ROWS ENTRY_HEIGHT" once an
// arrow's list shows (its place on the screen, its whole rows and a row's
// height), "row I X Y" (the screen point over its first rows), "closed"
// as it goes and "selected PATH" after every tree selection.

#include "controls/kx_breadcrumb.h"
#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/tree/kx_tree.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr int32_t k_list_shown = 9001;
constexpr uint32_t k_watch_timer = 9002;

std::string rect_text(const Rect& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

class LoggedBar : public BreadcrumbControl {
public:
    bool path_select(const std::u16string& path) override
    {
        const bool ok = BreadcrumbControl::path_select(path);
        log_line("selected " + list_text_utf8(path));
        return ok;
    }
};

class BarWindow : public WindowBase {
public:
    LoggedBar bar;
    TreeControl tree;
    bool was_open = false;

    void list_log()
    {
        if (!bar.list_is_open())
            return;
        Rect screen;
        bar.list.client_rect_get(screen);
        const int eh = bar.list.entry_height();
        const Rect area = bar.list.list_area_get();
        log_line("open " + rect_text(screen) + " " + std::to_string((area.bottom - area.top + 1) / std::max(1, eh)) +
                 " " + std::to_string(eh));
        for (int i = 0; i < std::min(3, bar.list.count()); ++i) {
            const Rect r = bar.list.entry_rect_get(i);
            const int x = (r.left + r.right) / 2 - bar.list.outer_rect().left + screen.left;
            const int y = (r.top + r.bottom) / 2 - bar.list.outer_rect().top + screen.top;
            log_line("row " + std::to_string(i) + " " + std::to_string(x) + " " + std::to_string(y));
        }
    }
    void command(int32_t id) override
    {
        if (id == k_list_shown) {
            list_log();
            return;
        }
        WindowBase::command(id);
    }
    // The list shows within the press's handling: a timer writes its
    // place once that is over, and its going.
    void on_timer(int32_t id) override
    {
        if (id != k_watch_timer)
            return;
        const bool open = bar.list_is_open();
        if (open && !was_open)
            command_post(k_list_shown, 0);
        else if (!open && was_open)
            log_line("closed");
        was_open = open;
    }
};

void place_log(const char* tag, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    log_line(std::string("place ") + tag + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "breadcrumb: usage: breadcrumb LOG [narrow]"))
        return 2;
    x11_program::log_path() = argv[1];
    const bool narrow = argc >= 3 && std::strcmp(argv[2], "narrow") == 0;
    controls_register();
    BarWindow window;
    window.title_w.append_cstr_w(u"Korvex breadcrumb test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(200, 200, 739, 499));

    TreeControl& tree = window.tree;
    for (const char* path : {"This\\Is\\A\\Breadcrumb", "This\\Is\\The\\End", "This\\Was", "That"})
        tree.branch_add(path, nullptr, TREE_ADD_PATH);
    std::vector<std::u16string> many;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "Entry " + std::to_string(i);
        many.emplace_back(name.begin(), name.end());
    }
    LoggedBar& b = window.bar;
    b.layers = {BreadcrumbLayer{{u"This", u"That", u"Those"}}, BreadcrumbLayer{many}};
    for (const char16_t* n : {u"This", u"Is", u"A", u"Breadcrumb"}) {
        b.arrow_add();
        b.name_add(n);
    }
    b.tree = &tree;
    for (Control* c : {static_cast<Control*>(&b), static_cast<Control*>(&tree)}) {
        c->parent_set(&window);
        c->shown_set(true);
    }
    window.shown_set(true);
    window.activate();
    b.relayout(0);
    const int h = std::max(24, b.min_height_get(400));
    // Narrow, the row loses its first buttons on the left: the bar starts
    // well inside the window so that anything drawn left of it shows.
    const int left = narrow ? 120 : 10;
    const int width = narrow ? std::max(40, b.natural_width_get() * 2 / 3) : 480;
    b.rect_set(Rect(left, 10, left + width - 1, 10 + h - 1));
    b.layout();
    tree.rect_set(Rect(10, 20 + h, 489, 20 + h + 160));
    tree.layout();

    place_log("arrow0", *b.buttons[0]);
    place_log("arrow1", *b.buttons[2]);
    Rect bar_screen;
    b.client_rect_get(bar_screen);
    log_line("place edge " + std::to_string(bar_screen.left) + " " + std::to_string(bar_screen.top + h / 2));
    log_line("bar " + rect_text(bar_screen));
    window.timer_set(20, k_watch_timer);
    log_line("ready");
    const int code = x11_program::run(window);
    window.bar.window_detach();
    window.tree.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
