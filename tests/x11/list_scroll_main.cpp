// A program with one framework window ("Korvex list test") that holds three
// lists side by side: 10,000 entries with Latin, Chinese and Arabic texts
// under a caption, an empty list under a caption, and a check list with
// its Check All and Uncheck All buttons. Once shown it writes the screen
// points a user would point at ("place rows x y" over the long list's
// rows, "place check x y" over the check list's second row, "place empty
// x y"), then every change as lines of the file the first argument names:
// "first N" when the long list's top row changes, "selected N" when its
// selection changed, "checked S" (one 0 or 1 an entry) when the check
// list's checks changed; "ready" when it is up.

#include "controls/kx_controls.h"
#include "controls/list/kx_listbox.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class LongList : public Listbox {
public:
    void scrolled() override { log_line("first " + std::to_string(first_visible)); }
};

class ListWindow : public WindowBase, public ListboxWindowHooks {
public:
    LongList rows;
    Listbox empty;
    CheckListControl checks;

    bool list_changed(Listbox* l, int32_t) override
    {
        if (l == &rows) {
            log_line("selected " + std::to_string(rows.selected));
        } else if (l == &checks) {
            std::string s;
            for (const ListboxEntry& e : checks.entries)
                s += e.selected() ? '1' : '0';
            log_line("checked " + s);
        }
        return false;
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        const int w = client_width(), h = client_height();
        const int third = (w - 16) / 3;
        rows.rect_set(Rect(4, 4, 4 + third - 1, h - 5));
        empty.rect_set(Rect(8 + third, 4, 8 + 2 * third - 1, h / 2));
        checks.rect_set(Rect(12 + 2 * third, 4, w - 5, h - 5));
    }
};

const char16_t* const k_texts[] = {u"Inbox",   u"收件箱",         u"البريد الوارد", u"Archive 2026",
                                   u"草稿",    u"الرسائل المرسلة", u"Projects",      u"邮件列表",
                                   u"Family \U0001F46A \u2708\uFE0F", u"A rather long entry text that runs past the list's right edge"};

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

Point row_middle(Listbox& l, int index)
{
    const Rect r = l.entry_rect_get(index);
    return screen_of(l, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "list_scroll: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    ListWindow window;
    window.title_w.append_cstr_w(u"Korvex list test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 999, 619));

    std::vector<std::u16string> texts;
    for (int i = 0; i < 10000; ++i)
        texts.push_back(std::u16string(k_texts[i % 10]) + u" " + char16_t(u'0' + i / 1000) +
                        char16_t(u'0' + i / 100 % 10) + char16_t(u'0' + i / 10 % 10) + char16_t(u'0' + i % 10));
    window.rows.entries_add_list_wide(texts, 0);
    window.rows.caption.text_set("Mailboxes (10,000)");
    window.empty.caption.text_set("Nothing here");
    const char16_t* const check_texts[] = {u"Check mail at start", u"自动检查邮件", u"التحقق من البريد",
                                           u"Play a sound",        u"Show the tray icon"};
    for (const char16_t* t : check_texts)
        window.checks.entry_add_wide(t, 0, nullptr, 0);
    window.checks.entry_check_set(0, true);
    window.checks.entry_check_set(2, true);
    for (Listbox* l : {static_cast<Listbox*>(&window.rows), &window.empty, static_cast<Listbox*>(&window.checks)}) {
        l->parent_set(&window);
        l->shown_set(true);
    }
    window.rows.select(3, LIST_EVENT_PROGRAM);

    window.shown_set(true);
    window.activate();
    window.layout();

    place("rows", row_middle(window.rows, 5));
    place("check", row_middle(window.checks, 1));
    const Rect e = window.empty.outer_rect();
    place("empty", screen_of(window.empty, Point((e.left + e.right) / 2, (e.top + e.bottom) / 2)));
    log_line("ready");
    const int code = x11_program::run(window);
    window.rows.window_detach();
    window.empty.window_detach();
    window.checks.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
