// A program with one framework window ("Korvex table CSV test") that holds
// a table of three rows ("Name", "Email", "File"; the first two read-only,
// several rows selectable, rows dragged out as text lines, dropped files
// going into "File"). The Save and Open dialogs answer with the file the
// second argument names (a scripted picker stands in for the user's
// choice). Arguments: the log file and that path.
//
// Lines of the log: "place row-N X Y" (the middle of row N's "Name" cell
// on the screen), then "ready"; "menu looping" with "place option-ID X Y"
// for each option once a popup menu's window runs its loop, "menu hot ID"
// when an option becomes hot; "shown <title>" once a window of the dialog
// kit reads the keys, "message <title>" once a message window does; "picker <title>" for each file dialog; "selected
// A,B" after a selection change; "imported records N rows M" after an
// import; "drag began" and "drag ended rows=N" around a row drag;
// "dropped rows=N files=A,B" (the "File" cells) after dropped files.

#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_config.h"
#include "tests/x11/program_start.h"
#include "window/kx_menu.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_looping = 4302;

std::string utf8_of(const std::u16string& u)
{
    String out;
    (void)wide_to_multibyte(u.data(), int(u.size()), out, 65001, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length > 0 ? out.length : 0));
}

void place(const std::string& tag, Point p)
{
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// The screen point of a window point of a control.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

// The user's choice in the Save and Open dialogs, made in advance.
class AnsweringPicker : public PfShellPicker {
public:
    std::u16string answer;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        log_line("picker " + utf8_of(request.title));
        choice.paths = {answer};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

// Rows drag out as "Name<TAB>Email" lines.
class AddressTable : public TableControl {
public:
    bool drag_text_get(int row, int column, String& text) override
    {
        if (column >= 0)
            return TableControl::drag_text_get(row, column, text);
        std::string name, email;
        cell_text_get(name, row, 0);
        cell_text_get(email, row, 1);
        const std::string line = name + "\t" + email;
        text.set(line.data(), int(line.size()));
        return true;
    }
    bool drag_begin(int x, int y, intptr_t button) override
    {
        log_line("drag began");
        const bool ran = TableControl::drag_begin(x, y, button);
        log_line("drag ended rows=" + std::to_string(row_count()));
        return ran;
    }
    bool files_dropped_w(const DropDescription& drop, const Vector<String>& names) override
    {
        const bool taken = TableControl::files_dropped_w(drop, names);
        files_log();
        return taken;
    }
    bool files_dropped(const DropDescription& drop, const Vector<String>& names) override
    {
        const bool taken = TableControl::files_dropped(drop, names);
        files_log();
        return taken;
    }
    void files_log()
    {
        std::string files;
        for (int r = 0; r < row_count(); ++r) {
            std::string f;
            cell_text_get(f, r, 2);
            if (f.empty())
                continue;
            if (!files.empty())
                files += ',';
            files += f.substr(f.find_last_of('/') + 1);
        }
        log_line("dropped rows=" + std::to_string(row_count()) + " files=" + files);
    }
};

class CsvTableWindow : public WindowBase, public TableOwner {
public:
    AddressTable table;

    void layout() override
    {
        WindowBase::layout();
        if (hwnd)
            table.rect_set(Rect(4, 4, client_width() - 5, client_height() - 5));
    }
    bool table_selection_changed(TableControl* t, int, int, int) override
    {
        std::string rows;
        for (int r = 0; r < t->row_count(); ++r)
            if (t->row_is_selected(r, -1)) {
                if (!rows.empty())
                    rows.push_back(',');
                rows.append(std::to_string(r));
            }
        log_line("selected " + rows);
        return false;
    }
    void table_csv_rows_imported(TableControl* t, uint32_t, int records) override
    {
        log_line("imported records " + std::to_string(records) + " rows " + std::to_string(t->row_count()));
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
        // Handled inside the menu's loop: the menu takes the pointer then.
        (void)command_post(k_looping);
    }
    void command(int32_t id) override
    {
        if (id != int32_t(k_looping)) {
            WindowBase::command(id);
            return;
        }
        MenuWindow* mw = menu_window_open_get();
        if (!mw)
            return;
        for (int i = 0; i < mw->menu->count(); ++i) {
            Rect r;
            if (mw->menu->at(i)->is_separator() || !mw->option_rect(i, r))
                continue;
            Point c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            mw->point_client_to_screen(c);
            place("option-" + std::to_string(mw->menu->at(i)->command_id), c);
        }
        log_line("menu looping");
    }
};

const char* const k_rows[][2] = {
    {"Ana", "ana@example.org"}, {"Bo", "bo@example.net"}, {"Chen", "chen@example.com"}};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "table_csv: no X display, or no log file and path"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    dialog_windows_install();
    menu_window_install();
    AnsweringPicker picker;
    String path;
    path.set(argv[2], int(std::strlen(argv[2])));
    picker.answer = utf16_of_utf8(path);
    (void)pf_shell_picker_set(&picker);
    (void)prompt_shown_hook_set([](WindowBase& shown) {
        log_line("shown " + std::string(shown.title.data ? shown.title.data : "",
                                        shown.title.data ? size_t(shown.title.length) : 0));
    });

    (void)MessageWindow::shown_hook_set([](MessageWindow& shown) {
        std::string title;
        for (int i = 0; shown.title_w.data_w() && i < shown.title_w.length / 2; ++i)
            title += char(shown.title_w.data_w()[i]);
        if (title.empty() && shown.title.data)
            title.assign(shown.title.data, size_t(shown.title.length));
        log_line("message " + title);
    });

    CsvTableWindow window;
    window.title_w.append_cstr_w(u"Korvex table CSV test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(60, 80, 539, 419));

    AddressTable& t = window.table;
    t.column_add("Name", TABLE_COLUMN_READ_ONLY, 0);
    t.column_add("Email", TABLE_COLUMN_READ_ONLY, 0);
    t.column_add("File", 0, 0);
    t.rows_append(3, 0, 0);
    for (int r = 0; r < 3; ++r) {
        t.cell_text_set(r, 0, k_rows[r][0]);
        t.cell_text_set(r, 1, k_rows[r][1]);
    }
    t.multi_select_enable();
    t.table_flags |= TABLE_IMPORT_ALLOWED | TABLE_DELETE_ALLOWED;
    t.drag_format = 1;
    t.drag_effect = int32_t(PF_DROPEFFECT_COPY);
    t.file_drop_column = 2;
    t.flags_set(CONTROL_TAKES_FILE_DROPS);
    t.parent_set(&window);
    t.shown_set(true);
    t.column_widths_default(0);

    window.shown_set(true);
    window.activate();
    window.layout();
    t.relayout(0);
    window.layout();

    const Rect area = t.rows_area_get();
    for (int r = 0; r < 3; ++r)
        place("row-" + std::to_string(r),
              screen_of(t, Point(t.column_x(0) + 12, area.top + r * t.row_height + t.row_height / 2)));
    log_line("ready");
    const int code = x11_program::run(window);
    t.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
