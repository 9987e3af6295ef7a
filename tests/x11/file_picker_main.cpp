// The file picker window over a folder, for looking at it. Arguments: the
// log file and the folder; "types" after them adds the Open dialog's
// "Files of type:" row. Logs "listed <rows> <status>" once the status
// line is filled, with "place row0 X Y" (the screen middle of the first
// row's name) when there is a row; "menu <entries>" when a popup menu
// opens (the entries' texts joined by '|', a disabled one after "!");
// "status <height> <needed>" (the status line's height as laid out and
// the height its text needs), "status rect L T R B" (on the screen) and, when there are rows, "date column
// <width> <needed>" before each "listed"; "tree selection in view" or
// "out of view" whenever that changes;
// then "accepted <path>" or
// "cancelled" when the window ends, and ends with 0.
//
// With "image" after the folder: a window "Korvex image save" holding a
// picture (an image control) instead, the Open and Save dialogs the dialog
// kit's; it logs "place picture X Y" and "ready", "menu <entries>" for its
// menus, and ends with 0 when closed.

#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "controls/kx_image_control.h"
#include "dialogs/kx_file_picker.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/image/kx_dib.h"
#include "system/process/kx_pump.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string utf8(const String& s)
{
    std::string out;
    const char16_t* p = s.data_w();
    for (int i = 0; p && i < s.length / 2; ++i)
        out.push_back(p[i] < 0x80 ? char(p[i]) : '?');
    return out;
}

class PictureControl : public ImageControl {
public:
    DIB dib;
    DIB* picture_dib_get() override { return &dib; }
};

std::string menu_entries(Menu* m)
{
    std::string entries;
    for (int i = 0; m && i < m->count(); ++i) {
        const String t = m->at(i)->text_get();
        entries += (i ? "|" : "") + std::string((m->at(i)->flags & MENU_DISABLED) ? "!" : "") +
                   std::string(t.data ? t.data : "", size_t(t.length > 0 ? t.length : 0));
    }
    return entries;
}

// Watches the picker's tree on its window's ticks and logs "tree
// selection in view" or "tree selection out of view" whenever that
// changes: the selected folder's row against the rows the tree shows.
class TreeWatch : public Control {
public:
    TreeControl* tree = nullptr;
    const TreeControlBranch* told = nullptr;
    int told_state = -1;
    void timer_tick() override
    {
        if (!tree || !tree->selected || !tree->is_visible())
            return;
        // The tree's own rectangle now, less its horizontal scrollbar: not
        // the view it keeps, which may be stale.
        const Rect row = tree->branch_rect_get(tree->selected);
        Rect view = tree->inner_rect();
        if (tree->h_needed)
            view.bottom = std::min(view.bottom, tree->hbar.outer_rect().top - 1);
        const int state = row.top >= view.top && row.bottom <= view.bottom ? 1 : 0;
        // Each folder selected is told once it has settled.
        if (tree->selected == told && state == told_state)
            return;
        told = tree->selected;
        told_state = state;
        log_line(state ? "tree selection in view" : "tree selection out of view");
    }
};

class LoggingPicker : public FilePickerWindow {
public:
    TreeWatch watch;
    void status_refresh()
    {
        FilePickerWindow::status_refresh();
        if (!watch.tree) {
            watch.tree = &tree;
            (void)tick_register(&watch);
        }
        // The status line as laid out: its rectangle's height beside the
        // height its text needs at its width.
        const Rect s = status.outer_rect();
        log_line("status " + std::to_string(s.bottom - s.top + 1) + " " +
                 std::to_string(status.min_height_get(s.right - s.left + 1)));
        Rect screen;
        status.client_rect_get(screen);
        log_line("status rect " + std::to_string(screen.left) + " " + std::to_string(screen.top) + " " +
                 std::to_string(screen.right) + " " + std::to_string(screen.bottom));
        // The Date column beside its widest date with the cells' indents.
        if (table.row_count() > 0)
            log_line("date column " + std::to_string(table.columns[3].width) + " " +
                     std::to_string(table.column_widest_text(3) + 2 * table.text_indent_px()));
        log_line("listed " + std::to_string(table.row_count()) + " " + utf8(status.text_get_wide()));
        if (table.row_count() > 0) {
            Rect client;
            table.client_rect_get(client);
            const Rect outer = table.outer_rect();
            const int x = table.inner_rect().left + 40, y = table.rows_top() + table.row_height / 2;
            log_line("place row0 " + std::to_string(x - outer.left + client.left) + " " +
                     std::to_string(y - outer.top + client.top));
        }
    }
    void popup_opened(Menu* m) override
    {
        FilePickerWindow::popup_opened(m);
        log_line("menu " + menu_entries(m));
    }
    void command(int32_t id) override
    {
        if (id == FILE_PICK_COMMAND_STATUS) {
            status_refresh();
            return;
        }
        FilePickerWindow::command(id);
    }
};

class ImageWindow : public WindowBase {
public:
    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        log_line("menu " + menu_entries(m));
    }
};

// A picture of bands and a disc, 120 x 80, for the Save to write.
int image_run()
{
    dialog_windows_install();
    ImageWindow window;
    window.title_w.append_cstr_w(u"Korvex image save");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(60, 60, 459, 359));
    window.shown_set(true);
    window.activate();
    PictureControl picture;
    picture.dib.create(120, 80, 24);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const int dx = x - 80, dy = y - 30;
            picture.dib.pixel_set(x, y, dx * dx + dy * dy < 225 ? color_pack_rgb(255, 210, 40)
                                                                 : color_pack_rgb(20, 60 + y, 140 + x / 2));
        }
    picture.parent_set(&window);
    picture.rect_set(Rect(20, 20, 259, 179));
    picture.shown_set(true);
    messages_pump_no_input();
    Rect r;
    picture.client_rect_get(r);
    log_line("place picture " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    log_line("ready");
    return x11_program::run(window) == 0 ? 0 : 4;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "file_picker: no X display, or no log file and folder"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    // A box says when it reads the keys: keys typed before that are not its.
    MessageWindow::shown_hook_set([](MessageWindow&) { log_line("box shown"); });
    if (argc >= 4 && std::string(argv[3]) == "image")
        return image_run();
    std::u16string start;
    for (const char* p = argv[2]; *p; ++p)
        start.push_back(char16_t(static_cast<unsigned char>(*p)));
    start += u"/";
    String out;
    out.set_w(start.data(), int(start.size()));
    // The program's main window, hidden, as a program that opens the
    // picker has one: the picker and its menus are never the main window.
    WindowBase host;
    if (!host.style_set(31))
        return 3;
    LoggingPicker picker;
    if (argc >= 4 && std::string(argv[3]) == "types") {
        FilePickExtras extras;
        extras.filters = {{u"Email Files (*.eml;*.msg)", u"*.eml;*.msg"}, {u"All Files (*.*)", u"*.*"}};
        picker.extras_set(extras);
    }
    picker.setup_w(&host, &out, nullptr, FILE_PICK_SEVERAL, nullptr);
    const bool ok = picker.run_picker();
    log_line(ok ? "accepted " + utf8(out) : std::string("cancelled"));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
