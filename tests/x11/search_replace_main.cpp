// A program with one framework window ("Korvex search and replace test")
// holding a multi-line editbox, with the dialog kit's real windows: Ctrl+R
// opens the Search and Replace window, whose question before each
// replacement is a real message window. The shared options start with the
// replacement "dog", Replace all and Prompt on replace checked. It logs
// "window <title>" when a dialog's loop starts (with "place begin X Y",
// the Begin button's screen middle), "question <title>|<text>" when a
// message window shows, and after each key the editbox's
// "state anchor=<n> caret=<n> text=<text>" (line breaks as '|'); "ready"
// once it has the focus. Arguments: the log file, then "table" for a
// window of 10,000 rows in a table window instead.

#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_search_options.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_search_replace_window.h"
#include "dialogs/kx_table_window.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

std::string narrow_of(const std::u16string& u)
{
    std::string s;
    for (char16_t c : u)
        s.push_back(c == u'\n' ? '|' : c == u'\r' ? '~' : char(c < 0x80 ? c : '?'));
    return s;
}

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

void window_shown(WindowBase& w)
{
    log_line("window " + text_of(w.title));
    if (auto* s = dynamic_cast<SearchReplaceWindow*>(&w)) {
        Rect r;
        s->begin_button->inner_rect_screen_get(r);
        log_line("place begin " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
        s->replace_field->inner_rect_screen_get(r);
        log_line("place replace " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2));
    }
}

MessageWindow::ShownHook g_previous_shown = nullptr;
void question_shown(MessageWindow& m)
{
    String t;
    m.message.text_get(t);
    log_line("question " + text_of(m.title) + "|" + text_of(t));
    if (g_previous_shown)
        g_previous_shown(m);
}

class LoggingEditbox : public Editbox {
public:
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        const bool done = Editbox::key_down(key, modifiers);
        if (WindowBase::is_valid(parent_get()))
            log_line("state anchor=" + std::to_string(selection_anchor_get()) + " caret=" + std::to_string(caret) +
                     " text=" + narrow_of(units_get()));
        return done;
    }
};

int table_main()
{
    TableWindow t;
    t.table.column_add("Row", 0x100, 0);
    t.table.column_add("Subject", 0x100, 0);
    t.table.column_add("From", 0x100, 0);
    const int rows = 10000;
    t.table.row_count_set(rows, 0, 0, 0);
    const char16_t* subjects[] = {u"Quarterly report", u"\x4F1A\x8B70\x306E\x304A\x77E5\x3089\x305B",
                                  u"\x0627\x062C\x062A\x0645\x0627\x0639 \x0627\x0644\x063A\x062F",
                                  u"Lunch \xD83C\xDF55?"};
    for (int r = 0; r < rows; ++r) {
        t.table.cell_text_set(r, 0, std::to_string(r + 1).c_str());
        t.table.cell_text_set_w(r, 1, subjects[r % 4]);
        t.table.cell_text_set(r, 2, ("sender" + std::to_string(r % 97) + "@example.org").c_str());
    }
    t.caption_set("Korvex table window test");
    t.ok_button_add();
    t.cancel_button_add();
    if (!t.show(nullptr, "Korvex table window test"))
        return 3;
    log_line("ready");
    // Every column an equal part of the width, as the statistics open.
    t.run(4);
    return 0;
}

int app_main(int argc, char** argv)
{
    // A home of its own: the window's stored options and histories start
    // empty, whatever another run left.
    char home[] = "/tmp/kx-search-replace-XXXXXX";
    if (argc >= 2 && ::mkdtemp(home))
        ::setenv("HOME", home, 1);
    if (!x11_program::start(argc >= 2, "search_replace: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    dialog_windows_install();
    prompt_shown_hook_set(window_shown);
    g_previous_shown = MessageWindow::shown_hook_set(question_shown);
    if (argc >= 3 && std::string(argv[2]) == "table")
        return table_main();

    SearchOptions& o = search_global();
    o.clear();
    o.replacement.set("dog", 3);
    o.replace_all = 1;
    o.prompt_on_replace = 1;
    o.direction = SEARCH_FROM_BEGINNING;

    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex search and replace test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 100 + window.y_scale(420) - 1, 100 + window.y_scale(220) - 1));
    window.shown_set(true);
    window.activate();
    LoggingEditbox box;
    box.multiline_set(true);
    box.parent_set(&window);
    box.rect_set_device(10, 10, 399, 189);
    box.shown_set(true);
    box.text_set("one cat\ntwo cat\nred cat");
    box.focus_set(true);
    log_line("ready");
    const int code = x11_program::run(window);
    box.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
