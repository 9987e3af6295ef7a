// A program with two framework windows: "Korvex drag source" holds a list
// ("alpha", "beta", "gamma", "beta" selected) whose selection drags out as
// text, copy or move; "Korvex drag target" holds a tree ("Inbox",
// "Outbox", "Archive") that takes text dropped on it, and, after a drag
// with the secondary button, asks with the drop choice menu.
// It writes to the log file its first argument names: "place entry x y"
// (the selected entry), "place branch x y" ("Outbox") and "ready" once
// shown; "drag started" when the list's drag begins; "over tree" when a
// drag first comes over the tree; "tree hot NAME" when the branch the tree
// shows as the drag's target changes ("tree hot -" for none); "menu
// opened" when the drop choice menu is asked for, and "place option-ID x
// y" for each of its options, then "menu looping", once its window runs its
// loop (it takes keys and clicks then); "menu hot ID" when an option
// becomes hot; "tree got TEXT effect N" for a drop
// (CR and LF written as \r and \n); "tree got nothing" when the menu was
// cancelled; "drag ended entries=A,B,…" after each drag of the list.

#include "controls/kx_controls.h"
#include "controls/list/kx_listbox.h"
#include "controls/tree/kx_tree.h"
#include "controls/windows/kx_menu_window.h"
#include "system/clipboard/kx_data_object.h"
#include "tests/x11/program_start.h"
#include "window/kx_ole_drag.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_looping = 4302;

void place(const char* tag, Point p)
{
    std::string line("place ");
    line += tag;
    line += ' ';
    line += std::to_string(p.x);
    line += ' ';
    line += std::to_string(p.y);
    log_line(line);
}

// The screen point of a window point of a control.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

class SourceList : public Listbox {
public:
    void drag_started() override { log_line("drag started"); }
    bool drag_begin(int x, int y, intptr_t button) override
    {
        const bool ran = Listbox::drag_begin(x, y, button);
        std::string entries;
        for (int i = 0; i < count(); ++i) {
            if (i)
                entries += ',';
            entries += entry_text_get(i);
        }
        log_line("drag ended entries=" + entries);
        return ran;
    }
};

class SourceWindow : public WindowBase {
public:
    SourceList list;
    void layout() override
    {
        WindowBase::layout();
        if (hwnd)
            list.rect_set(Rect(4, 4, client_width() - 5, client_height() - 5));
    }
};

bool is_text(PfDataObject* data)
{
    return data && (data_object_has_format(data, DROP_CF_TEXT) || data_object_has_format(data, DROP_CF_UNICODETEXT));
}

// A tree that takes text as well as its own data, and says which branch it
// shows as the drag's target.
class TargetTree : public TreeControl {
public:
    bool drop_accepts(PfDataObject* data) override
    {
        const bool taken = TreeControl::drop_accepts(data);
        TreeControlBranch* now = hot_get();
        if (now != logged_hot) {
            logged_hot = now;
            std::string name;
            for (char16_t c : now ? now->name : std::u16string(u"-"))
                name += c < 0x80 ? char(c) : '?';
            log_line("tree hot " + name);
        }
        return taken || is_text(data);
    }
    TreeControlBranch* logged_hot = nullptr;
};

class TargetWindow : public WindowBase, public TreeWindowHooks {
public:
    TargetTree tree;
    bool over = false;

    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        const Rect r(4, 4, client_width() - 5, client_height() - 5);
        tree.rect_set(r);
        tree.inner_rect_set(r);
        tree.layout_invalidate();
    }
    void on_drag_leave() override
    {
        over = false;
        WindowBase::on_drag_leave();
    }
    // Notes the drag's coming; the tree itself decides.
    bool drop_hook_accepts(Control* c, const DropDescription& drop) override
    {
        if (c == &tree && is_text(drop.data) && !over) {
            over = true;
            log_line("over tree");
        }
        return false;
    }
    bool drop_before(Control* c, const DropDelivery& delivery) override
    {
        if (c != &tree || delivery.kind != DropKind::text)
            return false;
        over = false;
        const DropDescription& drop = *delivery.drop;
        uint32_t spare = PF_DROPEFFECT_COPY;
        uint32_t* effect = drop.effect ? drop.effect : &spare;
        if (drop.button == 1) {
            // Handled inside the menu's loop: the menu takes keys then.
            (void)command_post(k_looping);
            if (drop_choice_menu(effect, drop.point.x, drop.point.y)) {
                *effect &= ~uint32_t(7);
                log_line("tree got nothing");
                return true;
            }
        }
        std::string text;
        for (int i = 0; i < delivery.text->length; ++i) {
            const char ch = delivery.text->data[i];
            text += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
        }
        log_line("tree got " + text + " effect " + std::to_string(*effect & 7));
        return true;
    }
    void menu_option_hover(WindowBase* w, MenuOption* option) override
    {
        WindowBase::menu_option_hover(w, option);
        if (option)
            log_line("menu hot " + std::to_string(option->command_id));
    }
    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        log_line("menu opened");
    }
    void command(int32_t id) override
    {
        if (id == int32_t(k_looping)) {
            MenuWindow* mw = menu_window_open_get();
            if (!mw)
                return;
            for (int i = 0; i < mw->menu->count(); ++i) {
                Rect r;
                if (mw->menu->at(i)->is_separator() || !mw->option_rect(i, r))
                    continue;
                Point c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                mw->point_client_to_screen(c);
                place(("option-" + std::to_string(mw->menu->at(i)->command_id)).c_str(), c);
            }
            // After the places: a case that sees this line finds them all.
            log_line("menu looping");
            return;
        }
        WindowBase::command(id);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "list_drag: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    menu_window_install();

    SourceWindow source;
    source.title_w.append_cstr_w(u"Korvex drag source");
    if (!source.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    source.rect_set(Rect(60, 80, 359, 379));
    TargetWindow target;
    target.title_w.append_cstr_w(u"Korvex drag target");
    if (!target.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    target.rect_set(Rect(520, 80, 819, 379));

    SourceList& list = source.list;
    for (const char* t : {"alpha", "beta", "gamma"})
        list.entry_add(t, 0, nullptr, 0);
    list.drag_format = 1;
    list.drag_effects = int32_t(PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE);
    list.parent_set(&source);
    list.shown_set(true);
    list.select(1, LIST_EVENT_PROGRAM);

    TargetTree& tree = target.tree;
    tree.options |= TREE_DRAG_DROP;
    for (const char* p : {"Inbox", "Outbox", "Archive"})
        tree.branch_add(p, nullptr, 0);
    tree.parent_set(&target);
    tree.shown_set(true);

    target.shown_set(true);
    target.layout();
    source.shown_set(true);
    source.activate();
    source.layout();
    (void)tree.layout_ensure();

    const Rect e = list.entry_rect_get(1);
    place("entry", screen_of(list, Point((e.left + e.right) / 2, (e.top + e.bottom) / 2)));
    const Rect b = tree.branch_rect_get(tree.branch_find("Outbox"));
    place("branch", screen_of(tree, Point(b.left + 20, (b.top + b.bottom) / 2)));
    log_line("ready");
    const int code = x11_program::run(source);
    list.window_detach();
    tree.window_detach();
    target.destroy(CLOSE_FINAL);
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
