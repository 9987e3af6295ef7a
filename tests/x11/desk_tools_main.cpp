// A dialog form ("Korvex desk tools test") whose fields open the desk
// tools through the editbox's keys, for the xdotool test and for
// screenshots: "amount" (Ctrl+L, the calculator), "date" (Ctrl+D, the
// calendar), "text" (Ctrl+M, the character map of its code page) and
// "wide", a UTF-16 field (Ctrl+M, the Unicode map). Argument: the log
// file.
//
// Lines of the log: "place NAME X Y" (the screen middles of the fields),
// then "ready"; after each change of a field "text NAME <text>" (UTF-8).
// When a tool's window is up: "tool calculator" or "tool calendar" with
// "place store X Y" (its Store button), "tool charmap" with "place cell<byte> X Y" for each
// cell and "place copy X Y", or "tool unicode".

#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_calculator_window.h"
#include "dialogs/kx_calendar_window.h"
#include "dialogs/kx_charmap_window.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_unicode_charmap_window.h"
#include "system/config/kx_config.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string utf8_of(const String& w)
{
    String out;
    (void)wide_to_multibyte(w.data_w() ? w.data_w() : u"", w.length / 2, out, 65001, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

void place(const std::string& name, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    log_line("place " + name + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

Editbox* g_fields[4] = {};
const char* const k_names[4] = {"amount", "date", "text", "wide"};

class ToolsDialog : public DialogWindow {
public:
    void before_run() override
    {
        for (int i = 0; i < 4; ++i)
            place(k_names[i], *g_fields[i]);
        log_line("ready");
    }
    void control_change_after(Control* c) override
    {
        DialogWindow::control_change_after(c);
        for (int i = 0; i < 4; ++i)
            if (c == g_fields[i])
                log_line(std::string("text ") + k_names[i] + " " +
                         (g_fields[i]->wide() ? utf8_of(g_fields[i]->text_get_wide())
                                              : [&] {
                                                    const String t = g_fields[i]->text_get_narrow();
                                                    return std::string(t.data ? t.data : "", size_t(t.length));
                                                }()));
    }
};

void tool_shown(WindowBase& w)
{
    if (auto* k = dynamic_cast<CalculatorWindow*>(&w)) {
        place("store", k->buttons[0]);
        log_line("tool calculator");
    } else if (auto* c = dynamic_cast<CalendarWindow*>(&w)) {
        place("store", c->nav[2]);
        log_line("tool calendar");
    } else if (auto* m = dynamic_cast<CharMapWindow*>(&w)) {
        for (int i = 0; i < 224; ++i)
            place("cell" + std::to_string(32 + i), m->cells[i]);
        place("copy", m->copy_button);
        log_line("tool charmap");
    } else if (dynamic_cast<UnicodeCharMapWindow*>(&w)) {
        log_line("tool unicode");
    }
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "desk_tools: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    dialog_windows_install();
    menu_window_install();
    message_windows_install();
    (void)prompt_shown_hook_set(tool_shown);

    ToolsDialog d;
    String error;
    if (!d.description_parse("text { text='Amount:' }; edit { name='amount'; focus };"
                             "text { text='Date:' }; edit { name='date' };"
                             "text { text='Text:' }; edit { name='text' };"
                             "text { text='Wide text:' }; edit { name='wide' }",
                             nullptr, &error)) {
        log_line("error " + std::string(error.data ? error.data : ""));
        return 3;
    }
    for (int i = 0; i < 4; ++i) {
        g_fields[i] = dynamic_cast<Editbox*>(d.form.control_find(k_names[i]));
        if (!g_fields[i])
            return 5;
    }
    g_fields[3]->wide_set();
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.size_request_set(50, 14);
    const int32_t result = d.run(nullptr, "Korvex desk tools test");
    log_line("result " + std::to_string(result));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
