// A program that runs the Folvane editor window on the files it is given
// (LOG [FILE...], each FILE as UTF-8), tabbed, with the recent documents
// panel. A timer watches the window and logs what changed:
//   "state count=N current=I modified=M welcome=W recent=R focus=F" (M:
//   the current document differs from its file; W: the panel shows; R:
//   its list's entries; F: this window holds the foreground),
//   "title TEXT" (the caption),
//   "doc enc=NAME wide=W length=N text=TEXT" (the current document: its
//   encoding, storage, length and first 200 units, line ends as \r \n),
//   "status TEXT" (the status bar's first field),
//   "recent I TEXT" (the panel's entries),
//   "place TAG X Y" (screen points: tabI, close, edit, rowI, menu),
//   "command N" (each command the window takes, before it runs),
//   "bars toolbar=T status=S" (which bars are up),
//   "parts P1|P2|P3|P4" (the status bar's parts 1 to 4),
//   "tools ID,ID,..." (the toolbar's shown buttons, left to right),
//   "place toolID X Y" (a shown toolbar button), "place part4 X Y",
//   "menu opened", "place cID X Y" and "place mI X Y" (the open menu's
//   options by command and by index), "hot ID" (the option under the
//   pointer; "hotm I" its index), "customize open" with "place visibleR X Y" (row R's Visible
//   cell) and "place ok X Y", then "customize closed",
//   "shown TITLE" as a dialog kit window's loop starts, with "place path
//   X Y" for a file picker's path field, and "place encoding X Y", "place
//   ok X Y" and "encoding N" (the chosen code page, again at each change)
//   for Open Nonstandard Document, "place print_all X Y" for the print
//   preview's "Print All",
//   "ready" once the window is shown with its files open.
// A file LOG.command holding a command id is taken (and removed) by the
// watcher, which posts the command to the window: for the ones no menu or
// button sends.
// The settings (globals.ini) and the Trash go where the environment's
// XDG folders say: the test points them into a folder of its own.

#include "controls/bars/kx_toolbar_customize.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_file_picker.h"
#include "dialogs/kx_print_preview.h"
#include "folvane/document_text.h"
#include "folvane/folvane_preferences.h"
#include "folvane/folvane_window.h"
#include "folvane/screenshots_output.h"
#include "folvane/welcome_panel.h"
#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win_focus.h"
#include "system/time/kx_timer.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_watch_timer = 9147;

Point middle(const Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

void place_logical(const std::string& tag, WindowBase& window, Point p)
{
    window.point_logical_to_screen(p);
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// The Customize Toolbar window's places once its table and buttons have
// painted: a click that comes before the window is on the screen is lost.
class CustomizeWatch : public TimerObject {
public:
    WindowRef window{nullptr};
    void on_timer(uint32_t) override
    {
        auto* w = static_cast<ToolbarCustomizeWindow*>(window.get());
        if (!w) {
            stop();
            return;
        }
        if (!w->table.painted_get() || !w->ok_button.painted_get())
            return;
        stop();
        TableControl& t = w->table;
        const int x = t.column_x(TOOLBAR_COLUMN_VISIBLE) + t.column_width_get(TOOLBAR_COLUMN_VISIBLE) / 2;
        for (int r = 0; r < t.row_count() && r < 12; ++r)
            place_logical("visible" + std::to_string(r), *w, Point(x, t.rows_top() + t.row_height * r + t.row_height / 2));
        place_logical("ok", *w, middle(w->ok_button.outer_rect()));
        log_line("customize open");
    }
};
CustomizeWatch g_customize_watch;

void customize_built(ToolbarCustomizeWindow& w)
{
    g_customize_watch.window = WindowRef(&w);
    g_customize_watch.start();
}

std::string utf8_of(const String& wide) { return pf_utf8_string(u16_of_wide(wide)); }

std::string title_of(const WindowBase& w)
{
    if (w.title_w.length > 0 && w.title_w.data_w())
        return utf8_of(w.title_w);
    return std::string(w.title.data ? w.title.data : "", w.title.data ? size_t(w.title.length) : 0);
}

// The Open Nonstandard Document dialog while it runs, and the code page it
// shows.
WindowRef g_nonstandard{nullptr};
int32_t g_encoding_logged = -2;

void encoding_log()
{
    auto* d = static_cast<FolvaneNonstandardDialog*>(g_nonstandard.get());
    if (!d || !d->encoding)
        return;
    const int32_t chosen = d->encoding->code_page_selected();
    if (chosen != g_encoding_logged)
        log_line("encoding " + std::to_string(g_encoding_logged = chosen));
}

void dialog_shown(WindowBase& shown)
{
    log_line("shown " + title_of(shown));
    if (auto* picker = dynamic_cast<FilePickerWindow*>(&shown)) {
        Rect r;
        picker->path_field.inner_rect_screen_get(r);
        log_line("place path " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    }
    if (auto* preview = dynamic_cast<PrintPreviewWindow*>(&shown)) {
        ToolbarControl& bar = preview->toolbar_window.toolbar;
        bar.layout_if_needed();
        for (const auto& item : bar.items) {
            if (item->command != PREVIEW_PRINT_ALL || item->rect.is_empty())
                continue;
            Point at((item->rect.left + item->rect.right) / 2, (item->rect.top + item->rect.bottom) / 2);
            preview->toolbar_window.point_client_to_screen(at);
            log_line("place print_all " + std::to_string(at.x) + " " + std::to_string(at.y));
        }
    }
    if (auto* d = dynamic_cast<FolvaneNonstandardDialog*>(&shown)) {
        g_nonstandard = WindowRef(d);
        Rect r;
        d->encoding->inner_rect_screen_get(r);
        log_line("place encoding " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2));
        d->ok->inner_rect_screen_get(r);
        log_line("place ok " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
        g_encoding_logged = -2;
        encoding_log();
    }
}

// A point of a control's own coordinates on screen.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

class WalkWindow : public FolvaneWindow {
public:
    bool ready = false;
    std::string state_logged, title_logged, recent_logged, doc_logged, status_logged, bars_logged, parts_logged,
        tools_logged;
    std::map<std::string, std::string> places_logged;

    void place(const std::string& tag, const Control& c, const Rect& r)
    {
        const Point p = screen_of(c, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        const std::string line = std::to_string(p.x) + " " + std::to_string(p.y);
        std::string& was = places_logged[tag];
        if (was != line) {
            was = line;
            log_line("place " + tag + " " + line);
        }
    }

    void command(int32_t id) override
    {
        log_line("command " + std::to_string(id));
        const WindowRef self(this);
        FolvaneWindow::command(id);
        if (self.alive() && id == TOOLBAR_CMD_CUSTOMIZE)
            log_line("customize closed");
    }

    void popup_opened(Menu* m) override
    {
        FolvaneWindow::popup_opened(m);
        // The new menu's options are placed afresh, even where an earlier
        // menu's were.
        for (auto it = places_logged.begin(); it != places_logged.end();)
            it = it->first.size() > 1 && (it->first[0] == 'c' || it->first[0] == 'm') && std::isdigit(it->first[1])
                     ? places_logged.erase(it)
                     : std::next(it);
        log_line("menu opened");
    }

    bool popup_closed(Menu* m, MenuOption* chosen, uint32_t flags) override
    {
        log_line(chosen ? "menu closed " + std::to_string(chosen->command_id) : std::string("menu closed"));
        return FolvaneWindow::popup_closed(m, chosen, flags);
    }

    void menu_option_hover(WindowBase* w, MenuOption* option) override
    {
        FolvaneWindow::menu_option_hover(w, option);
        if (!option)
            return;
        // A pop-up's own loop runs no timer: its places come with the hover.
        menu_places_log(w && WindowBase::is_valid(w) ? static_cast<MenuWindow*>(w) : nullptr);
        log_line("hot " + std::to_string(option->command_id));
        if (w && WindowBase::is_valid(w))
            log_line("hotm " + std::to_string(static_cast<MenuWindow*>(w)->hot));
    }

    // The open menu's options: where they are on the screen.
    void menu_places_log()
    {
        MenuWindow* root = menu_window_open_get();
        menu_places_log(root && WindowBase::is_valid(root) ? root->innermost() : nullptr);
    }
    void menu_places_log(MenuWindow* mw)
    {
        for (int i = 0; mw && mw->hwnd && mw->menu && Menu::is_valid(mw->menu) && i < mw->menu->count(); ++i) {
            Rect r;
            if (mw->menu->at(i)->is_separator() || !mw->option_rect(i, r))
                continue;
            Point c = middle(r);
            mw->point_client_to_screen(c);
            std::string at = std::to_string(c.x);
            at += ' ';
            at += std::to_string(c.y);
            std::string by_command = "c";
            by_command += std::to_string(mw->menu->at(i)->command_id);
            std::string by_index = "m";
            by_index += std::to_string(i);
            for (const std::string& tag : {by_command, by_index}) {
                if (places_logged[tag] == at)
                    continue;
                places_logged[tag] = at;
                std::string line = "place ";
                line += tag;
                line += ' ';
                line += at;
                log_line(line);
            }
        }
    }

    void bars_log()
    {
        menu_places_log();
        const std::string bars = "toolbar=" + std::to_string(toolbar.opened_get() ? 1 : 0) +
                                 " status=" + std::to_string(status_bar ? 1 : 0);
        if (bars != bars_logged)
            log_line("bars " + (bars_logged = bars));
        if (status_bar) {
            std::string parts;
            for (int i = 1; i <= 4; ++i) {
                if (i > 1)
                    parts += '|';
                parts += pf_utf8_string(status_bar->areas[size_t(i)].text);
            }
            if (parts != parts_logged)
                log_line("parts " + (parts_logged = parts));
            Rect r = status_bar->area_rect(4);
            Point c = middle(r);
            status_bar->point_client_to_screen(c);
            const std::string line = std::to_string(c.x) + " " + std::to_string(c.y);
            if (places_logged["part4"] != line)
                log_line("place part4 " + (places_logged["part4"] = line));
        }
        if (toolbar.opened_get() && toolbar.hwnd) {
            ToolbarControl& tb = toolbar.toolbar;
            tb.layout_if_needed();
            std::vector<std::pair<int, int32_t>> xs;
            for (const auto& item : tb.items)
                if (!(item->flags & TOOL_HIDDEN) && item->rect.left <= item->rect.right)
                    xs.emplace_back(item->rect.left, item->command);
            std::sort(xs.begin(), xs.end());
            std::string tools;
            for (const auto& x : xs) {
                if (!tools.empty())
                    tools += ',';
                tools += std::to_string(x.second);
            }
            if (tools != tools_logged)
                log_line("tools " + (tools_logged = tools));
            for (const auto& item : tb.items) {
                if ((item->flags & TOOL_HIDDEN) || item->rect.left > item->rect.right)
                    continue;
                Point c = middle(item->rect);
                toolbar.point_client_to_screen(c);
                const std::string tag = "tool" + std::to_string(item->command);
                const std::string line = std::to_string(c.x) + " " + std::to_string(c.y);
                if (places_logged[tag] != line)
                    log_line("place " + tag + " " + (places_logged[tag] = line));
            }
        }
    }

    void on_timer(int32_t id) override
    {
        if (id != k_watch_timer) {
            FolvaneWindow::on_timer(id);
            return;
        }
        if (!ready)
            return;
        encoding_log();
        // A command asked for through LOG.command.
        const std::string asked = x11_program::log_path() + ".command";
        if (std::ifstream in(asked); in) {
            int32_t id = 0;
            in >> id;
            in.close();
            std::remove(asked.c_str());
            if (id > 0)
                (void)command_post(id);
        }
        bars_log();
        const WelcomePanel* panel = welcome_panel.get();
        const bool welcome = welcome_panel_shown();
        const int recent = panel ? panel->list.count() : 0;
        if (welcome) {
            std::string texts;
            for (int i = 0; i < recent; ++i)
                texts += "recent " + std::to_string(i) + " " + pf_utf8_string(panel->list.entry_text_get_wide(i)) + "\n";
            if (texts != recent_logged) {
                recent_logged = texts;
                for (size_t at = 0; at < texts.size();) {
                    const size_t end = texts.find('\n', at);
                    log_line(texts.substr(at, end - at));
                    at = end + 1;
                }
            }
            for (int i = 0; i < recent; ++i)
                place("row" + std::to_string(i), panel->list, panel->list.entry_rect_get(i));
            place("menu", panel->menu_button, panel->menu_button.outer_rect());
        }
        if (tab_bar && !welcome) {
            for (int i = 0; i < tab_bar->folders.count; ++i)
                place("tab" + std::to_string(i), *tab_bar, (*tab_bar->folders.get(i))->tab_rect);
            if (tab_bar->close_button)
                place("close", *tab_bar->close_button, tab_bar->close_button->outer_rect());
        }
        if (FolvaneEditbox* box = current_editbox_get(); box && !welcome)
            place("edit", *box, box->outer_rect());
        if (FolvaneEditbox* box = current_editbox_get(); box && !welcome) {
            // The current document's encoding and text (line ends shown as
            // \r and \n), at most 200 units of it: read unit by unit, since
            // a copy of the whole text at every tick would slow the window
            // down on a large document (this timer runs in its pumps too).
            const int32_t length = box->length();
            const bool cut = length > 200;
            std::u16string units;
            for (int32_t i = 0; i < std::min<int32_t>(length, 200); ++i)
                units += char16_t(box->unit_at(i));
            std::string text;
            for (const char c : pf_utf8_string(units))
                text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
            const std::string doc = std::string("enc=") + encoding_name_get() + " wide=" + (box->wide() ? "1" : "0") +
                                    " length=" + std::to_string(box->length()) + (cut ? " cut" : "") + " text=" + text;
            if (doc != doc_logged)
                log_line("doc " + (doc_logged = doc));
        }
        if (status_text.length > 0 && std::string(status_text.data, size_t(status_text.length)) != status_logged)
            log_line("status " + (status_logged = std::string(status_text.data, size_t(status_text.length))));
        const std::string title = utf8_of(title_w);
        if (title != title_logged)
            log_line("title " + (title_logged = title));
        const std::string state = "count=" + std::to_string(documents.count) +
                                  " current=" + std::to_string(current_index_get()) +
                                  " modified=" + std::to_string(current_is_modified() ? 1 : 0) +
                                  " welcome=" + std::to_string(welcome ? 1 : 0) + " recent=" + std::to_string(recent) +
                                  " focus=" + std::to_string(pf_get_foreground_window() == hwnd ? 1 : 0);
        if (state != state_logged)
            log_line("state " + (state_logged = state));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "folvane_walk: usage: folvane_walk LOG [FILE...]"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
#ifdef FOLVANE_DEMO_FOLDER
    screenshots_demo_folder_set(FOLVANE_DEMO_FOLDER);
#endif
    // The boxes, menus, tips and dialogs of the program, as it installs them.
    menu_window_install();
    balloon_help_install();
    message_windows_install();
    dialog_windows_install();
    ToolbarCustomizeWindow::built_hook_set(customize_built);
    (void)prompt_shown_hook_set(dialog_shown);
    WalkWindow window;
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                          WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
        return 3;
    window.rect_set(Rect(120, 80, 919, 679));
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.shown_set(true);
    window.activate();
    for (int i = 2; i < argc; ++i) {
        const std::u16string path = pf_utf16_string(argv[i]);
        const int result = window.open_path_w(path.c_str(), DOCUMENT_OPEN_ORDINARY);
        log_line("opened " + std::to_string(result) + " " + argv[i]);
    }
    window.welcome_panel_update();
    window.layout();
    window.ready = true;
    (void)window.timer_set(20, k_watch_timer);
    log_line("ready");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
