// A program with one framework window ("Korvex list edit test") that holds
// a list the user may rename in place (F2 or Enter), paste into (Ctrl+V)
// and copy from (Ctrl+C copies the selected entry through the context
// menu's "Copy entry text"). Once shown it writes "place row x y" (the
// screen point over the second row) and "ready", then "texts A|B|..." (the
// entries as UTF-8) after every key the list takes and every rename that
// ends, and "edit TEXT" (the rename box's text) before every key the box
// gets and after F2. With
// LIST_EDIT_LOOK set in its environment it opens the rename box over the
// second row at once (the look script's picture).

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "controls/list/kx_listbox.h"
#include "tests/x11/program_start.h"
#include "window/kx_window_input.h"

#include <cstdlib>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string texts_of(const Listbox& l)
{
    std::string s;
    for (int i = 0; i < l.count(); ++i) {
        if (i > 0)
            s += '|';
        s += list_text_utf8(l.entry_text_get_wide(i));
    }
    return s;
}

class EditList : public Listbox {
public:
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        // Ctrl+C: the menu's "Copy entry text".
        if ((key == 'C' || key == 'c') && modifiers == KEY_MOD_CTRL) {
            menu_command(LIST_COMMAND_COPY_ENTRY);
            log_line("copied");
            return true;
        }
        const bool taken = Listbox::key_down(key, modifiers);
        log_line("texts " + texts_of(*this));
        edit_log();
        return taken;
    }
    // Every key the rename box gets passes here first: what the box holds
    // then is what the keys before it typed.
    bool subcontrol_key(Control* from, uint32_t key, uint32_t modifiers) override
    {
        edit_log();
        return Listbox::subcontrol_key(from, key, modifiers);
    }
    void edit_log()
    {
        if (Editbox* box = rename_editbox_get())
            log_line("edit " + list_text_utf8(box->units_get()));
    }
};

class EditWindow : public WindowBase, public ListboxWindowHooks {
public:
    EditList list;

    void list_rename_ended(Listbox*, int32_t, bool cancelled) override
    {
        log_line(std::string(cancelled ? "cancelled " : "renamed ") + texts_of(list));
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        list.rect_set(Rect(8, 8, client_width() - 9, client_height() - 9));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "list_edit: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    EditWindow window;
    window.title_w.append_cstr_w(u"Korvex list edit test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 519, 459));
    Listbox& l = window.list;
    l.list_flags |= LIST_RENAMING | LIST_PASTE | LIST_INSERT_ENTRY | LIST_DELETING | LIST_MOVING;
    // Names in any script: the rename box edits UTF-16.
    l.list_flags2 |= LIST2_RENAME_WIDE;
    l.caption.text_set("Folders");
    for (const char16_t* t : {u"Inbox", u"Archive", u"\u8349\u7a3f", u"\u0627\u0644\u0628\u0631\u064a\u062f"})
        l.entry_add_wide(t, 0, nullptr, 0);
    l.parent_set(&window);
    l.shown_set(true);
    l.select(1, LIST_EVENT_PROGRAM);

    window.shown_set(true);
    window.activate();
    window.layout();
    l.focus_set(true);
    if (std::getenv("LIST_EDIT_LOOK"))
        l.rename_begin(1, 0, 0);

    const Rect r = l.entry_rect_get(1);
    Rect client;
    l.client_rect_get(client);
    const int x = (r.left + r.right) / 2 - l.outer_rect().left + client.left;
    const int y = (r.top + r.bottom) / 2 - l.outer_rect().top + client.top;
    log_line("place row " + std::to_string(x) + " " + std::to_string(y));
    log_line("ready");
    const int code = x11_program::run(window);
    window.list.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
