// A program with one framework window ("Korvex tree edit test") that holds
// a tree the user may copy from and paste into (Ctrl+C, Ctrl+V) and rename
// in place by a slow click (a click held still for 1.5 s) or Ctrl+R. Once
// shown it writes "place NAME x y" (a screen point over each branch's
// label) and "ready"; then "selected PATH" whenever the selection changes,
// "tree TEXT" (the branches as nested braces, UTF-8) after every key the
// tree takes, "edit TEXT" when the rename field opens and before every key
// it gets, and "renamed OLD NEW" when a rename is taken; "menu" when the
// tree has built its context menu and "command N" for each command the
// tree is given. With
// TREE_EDIT_LOOK set in its environment it opens the rename field over
// "Home" at once (the look script's picture).

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/tree/kx_tree.h"
#include "tests/x11/program_start.h"
#include "window/kx_window_input.h"

#include <cstdlib>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string text_of(const TreeBranchTable& t)
{
    std::string s;
    for (int i = 0; i < t.count(); ++i) {
        if (i > 0)
            s += ',';
        s += utf8(t.at(i)->name);
        if (t.at(i)->has_children()) {
            s += '{';
            s += text_of(*t.at(i)->children_peek());
            s += '}';
        }
    }
    return s;
}

class EditTree : public TreeControl {
public:
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        edit_log();
        const bool taken = TreeControl::key_down(key, modifiers);
        log_line("tree " + text_of(main));
        return taken;
    }
    bool subcontrol_key(Control* from, uint32_t key, uint32_t modifiers) override
    {
        edit_log();
        return TreeControl::subcontrol_key(from, key, modifiers);
    }
    bool menu_command(int id) override
    {
        log_line("command " + std::to_string(id));
        return TreeControl::menu_command(id);
    }
    void edit_log()
    {
        if (Editbox* box = rename_editor_get())
            log_line("edit " + utf8(box->units_get()));
    }
};

class EditWindow : public WindowBase, public TreeWindowHooks {
public:
    EditTree tree;

    bool tree_event_after(TreeControl* t, int, TreeControlBranch* b, TreeControlBranch*, uint32_t) override
    {
        if (b)
            log_line("selected " + utf8(t->path_get(b, 0)));
        return false;
    }
    void tree_rename_opened(TreeControl*, Editbox* box) override { log_line("edit " + utf8(box->units_get())); }
    bool tree_menu_after(TreeControl*, Menu&) override
    {
        log_line("menu");
        return false;
    }
    void tree_renamed(TreeControl*, TreeControlBranch* b, const std::u16string& old) override
    {
        log_line("renamed " + utf8(old) + " " + utf8(b->name));
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        tree.rect_set(Rect(8, 8, client_width() - 9, client_height() - 9));
        tree.inner_rect_set(Rect(8, 8, client_width() - 9, client_height() - 9));
        tree.layout_invalidate();
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "tree_edit: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    menu_window_install();
    EditWindow window;
    window.title_w.append_cstr_w(u"Korvex tree edit test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 459, 439));
    EditTree& t = window.tree;
    t.collapsable = true;
    t.options |= TREE_CLIPBOARD | TREE_SLOW_CLICK_RENAME | TREE_RENAME_MAIN | TREE_RENAME_OTHER | TREE_INSERT_CHILD |
                 TREE_INSERT_MAIN;
    for (const char16_t* p : {u"Inbox\\Work\\Plans", u"Inbox\\Home", u"Archive", u"\u8349\u7a3f"})
        t.branch_add_w(p, nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN | TREE_ADD_UNFURLED);
    t.branch_find_w(u"Inbox\\Work")->data = "plans data";
    t.all_furl_set(false);
    t.parent_set(&window);
    t.shown_set(true);

    window.shown_set(true);
    window.activate();
    window.layout();
    t.focus_set(true);
    t.layout_ensure();
    if (std::getenv("TREE_EDIT_LOOK"))
        t.rename_begin(t.branch_find_w(u"Inbox\\Home"), 0);

    for (const char16_t* p : {u"Inbox", u"Inbox\\Work", u"Inbox\\Home", u"Archive"}) {
        TreeControlBranch* b = t.branch_find_w(p);
        const Rect r = t.branch_rect_get(b);
        Point s((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        window.point_client_to_screen(s);
        log_line("place " + utf8(b->name) + " " + std::to_string(s.x) + " " + std::to_string(s.y));
    }
    log_line("ready");
    const int code = x11_program::run(window);
    window.tree.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
