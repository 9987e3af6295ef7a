// The file picker window over a folder, for looking at it. Arguments: the
// log file and the folder. Logs "listed <rows> <status>" once the status
// line is filled, with "place row0 X Y" (the screen middle of the first
// row's name) when there is a row; "menu <entries>" when a popup menu
// opens (the entries' texts joined by '|', a disabled one after "!");
// then "accepted <path>" or
// "cancelled" when the window ends, and ends with 0.

#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_file_picker.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "tests/x11/program_start.h"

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

class LoggingPicker : public FilePickerWindow {
public:
    void status_refresh()
    {
        FilePickerWindow::status_refresh();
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
        std::string entries;
        for (int i = 0; m && i < m->count(); ++i) {
            const String t = m->at(i)->text_get();
            entries += (i ? "|" : "") + std::string((m->at(i)->flags & MENU_DISABLED) ? "!" : "") +
                       std::string(t.data ? t.data : "", size_t(t.length > 0 ? t.length : 0));
        }
        log_line("menu " + entries);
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

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "file_picker: no X display, or no log file and folder"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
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
    picker.setup_w(&host, &out, nullptr, FILE_PICK_SEVERAL, nullptr);
    const bool ok = picker.run_picker();
    log_line(ok ? "accepted " + utf8(out) : std::string("cancelled"));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
