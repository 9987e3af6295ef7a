// A settings-like window ("Korvex tree page test"): a tree page with three
// branches, "Colors" (a colour field), "Dates" (a date field) and "Files"
// (a file list with "Preview List" and a log picker), for the xdotool
// test and for screenshots. Arguments: the log file, and the log picker's
// text (default "/var/log/*.log").
//
// Lines of the log: "branch <path>" after each page change (after its
// places) with "slide
// <close|open> <direction>" for each slide, "place <name> X Y" (the middle
// of a control on the screen; "preview" and "view" the file list's and the
// log picker's buttons) and "log field <text area width> <text width>"
// for the page shown, then "ready" once; "shown
// <title>" once a window of the dialog kit reads the keys;
// "color <RRGGBB>", "date <value>" and "files <text, '|' for line breaks>"
// after each change; "report <report, '|' for line breaks>" when a
// preview is ready.

#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_date_edit.h"
#include "controls/pickers/kx_file_list_edit.h"
#include "controls/pickers/kx_log_file_edit.h"
#include "controls/tree/kx_tree_page.h"
#include "controls/windows/kx_menu_window.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string utf8_of(const std::u16string& u)
{
    String out;
    (void)wide_to_multibyte(u.data(), int(u.size()), out, 65001, nullptr, 0);
    std::string s(out.data ? out.data : "", size_t(out.length));
    std::string flat;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r')
            continue;
        flat += s[i] == '\n' ? '|' : s[i];
    }
    return flat;
}

class ReportingList : public FileListEditControl {
public:
    void report_ready(const std::u16string& report) override { log_line("report " + utf8_of(report)); }
};

class LoggingPages : public TreePageControl {
public:
    void page_animate(int direction, bool opening) override
    {
        log_line(std::string("slide ") + (opening ? "open " : "close ") + std::to_string(direction));
        TreePageControl::page_animate(direction, opening);
    }
};

constexpr int32_t k_page_shown = 4303;

ColorEditControl* g_color = nullptr;
DateEditControl* g_date = nullptr;
ReportingList* g_files = nullptr;
LogFileEditControl* g_log = nullptr;
LoggingPages* g_pages = nullptr;

void place(const char* name, Control* c)
{
    if (!c || !c->is_visible())
        return;
    Rect r;
    c->client_rect_get(r);
    log_line(std::string("place ") + name + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

// The middle of the feature button of a field that sends the command.
void button_place(const char* name, Editbox* e, int32_t command)
{
    for (int32_t i = 0; e; ++i) {
        ButtonControl* b = e->feature_button_get(i);
        if (!b)
            break;
        if (b->command == command)
            place(name, b);
    }
}

void places_log()
{
    place("tree", &g_pages->tree);
    place("color", g_color);
    place("date", g_date);
    place("files", g_files);
    place("log", g_log);
    button_place("preview", g_files, FILE_LIST_COMMAND_PREVIEW);
    button_place("view", g_log, 11275);
    // The log picker's text area beside the width of the path it holds.
    if (g_log->is_visible())
        log_line("log field " + std::to_string(g_log->text_rect.right - g_log->text_rect.left + 1) + " " +
                 std::to_string(g_log->layout_text.text_width_max()));
    // The rows of the three branches, in the tree.
    TreeControl& t = g_pages->tree;
    for (TreeControlBranch* b = t.first; b; b = b->next_visible) {
        // The row's middle in the tree's coordinates, moved by where the
        // tree's own area lies on the screen.
        const Rect r = t.branch_rect_get(b);
        Rect client;
        t.client_rect_get(client);
        const int x = (r.left + r.right) / 2 - t.outer_rect().left + client.left;
        const int y = (r.top + r.bottom) / 2 - t.outer_rect().top + client.top;
        log_line("row " + b->path_build() + " " + std::to_string(x) + " " + std::to_string(y));
    }
}

class TreePageDialog : public DialogWindow, public TreePageWindowHooks, public ColorEditWindowHooks {
public:
    void before_run() override
    {
        places_log();
        log_line("ready");
    }
    // The window hears of the change before the new page shows: its
    // places are logged once the posted command comes back.
    void tree_page_changed(TreePageControl*, Control*, int) override { (void)command_post(k_page_shown); }
    void command(int32_t id) override
    {
        if (id != k_page_shown) {
            DialogWindow::command(id);
            return;
        }
        places_log();
        log_line("branch " + g_pages->tree.selection_path_get(0));
    }
    void color_control_changed(ColorEditControl* c) override
    {
        log_line("color " + std::string(color_value_text(c->color, COLOR_VALUE_HEX).data, 6));
    }
    void control_change_after(Control* c) override
    {
        DialogWindow::control_change_after(c);
        if (c == g_date) {
            Var v;
            g_date->value_get(v);
            const String s = v.as_string();
            log_line("date " + (v.tag == VAR_NULL ? std::string("(null)") : std::string(s.data ? s.data : "", size_t(s.length))));
        } else if (c == g_files) {
            log_line("files " + utf8_of(g_files->units_get()));
        }
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "tree_page_fields: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    dialog_windows_install();
    menu_window_install();

    TreePageDialog d;
    auto* pages = d.form.control_new<LoggingPages>(FORM_NEW_ROW);
    g_pages = pages;
    pages->animation = 2;
    auto color = std::make_unique<ColorEditControl>();
    auto date = std::make_unique<DateEditControl>();
    auto files = std::make_unique<ReportingList>();
    auto log = std::make_unique<LogFileEditControl>();
    g_color = color.get();
    g_date = date.get();
    g_files = files.get();
    g_log = log.get();
    files->preview_button_add();
    files->browse_button_setup();
    files->minimum_lines = 5;
    if (argc >= 3) {
        String text;
        text.set(argv[2], int(std::strlen(argv[2])));
        const std::u16string wide = utf16_of_utf8(text);
        log->text_set_w(wide.c_str());
    } else {
        log->text_set_w(u"/var/log/*.log");
    }
    (void)prompt_shown_hook_set([](WindowBase& shown) {
        log_line("shown " + std::string(shown.title.data ? shown.title.data : "",
                                        shown.title.data ? size_t(shown.title.length) : 0) +
                 utf8_of(shown.title_w.data_w() ? std::u16string(shown.title_w.data_w(), size_t(shown.title_w.length / 2))
                                                : std::u16string()));
    });
    TreeControlBranch* colors = pages->branch_add(nullptr, "Colors", nullptr, g_color);
    TreeControlBranch* dates = pages->branch_add(nullptr, "Dates", nullptr, g_date);
    TreeControlBranch* lists = pages->branch_add(nullptr, "Files", nullptr, g_files);
    pages->control_row_append(colors, g_color, LAYOUT_NEW_ROW);
    pages->control_row_append(dates, g_date, LAYOUT_NEW_ROW);
    pages->control_row_append(lists, {{g_files, LAYOUT_NEW_ROW}, {g_log, LAYOUT_NEW_ROW}});
    pages->tree.branch_select(colors, 0, TREE_EVENT_PROGRAM);
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.size_request_set(80, 24);
    const int32_t result = d.run(nullptr, "Korvex tree page test");
    log_line("result " + std::to_string(result));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
