// The file picker window over a folder, for looking at it. Arguments: the
// log file and the folder. Logs "listed <rows> <status>" once the status
// line is filled, then "accepted <path>" or "cancelled" when the window
// ends, and ends with 0.

#include "controls/kx_controls.h"
#include "dialogs/kx_file_picker.h"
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
    std::u16string start;
    for (const char* p = argv[2]; *p; ++p)
        start.push_back(char16_t(static_cast<unsigned char>(*p)));
    start += u"/";
    String out;
    out.set_w(start.data(), int(start.size()));
    LoggingPicker picker;
    picker.setup_w(nullptr, &out, nullptr, FILE_PICK_SEVERAL, nullptr);
    const bool ok = picker.run_picker();
    log_line(ok ? "accepted " + utf8(out) : std::string("cancelled"));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
