// A dialog built from a description on a real display, for the xdotool
// test and for screenshots: a settings page with a bar drawer of two
// folders, a group box, label/field/unit rows in width groups, spin
// fields, a combo and a checkbox with its dependent row. Arguments: the
// log file ("-" for none) and the kind: "settings", or "escape" (the same
// page, closed by Escape).
//
// The dialog ("Korvex dialog form <kind>" its title) writes the middle of
// its named controls on the screen once shown ("place NAME x y"), then
// "ready"; when it ends, "result R" and one "value NAME TEXT" line per
// named control. The program's exit code is the result + 10.

#include "controls/kx_controls.h"
#include "dialogs/kx_dialog_window.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr const char* k_names[] = {"fullname", "minutes", "timeout", "sound", "delete", "days", "prefix", "at_once"};

constexpr const char* k_page =
    "bar-start;"
    "folder-start { text='Receiving' };"
    "text { text='Your name:'; widthgroup=1 }; edit { samerow; name='fullname'; focus; widthgroup=2 };"
    "group-start { text='Checking for mail' };"
    "text { text='Check every:'; widthgroup=1 }; edit { samerow; incdec='1,999'; text='10'; name='minutes'; "
    "widthgroup=2; tips='How often new mail is fetched.' }; text { text='minutes'; samerow };"
    "text { text='Time-out:'; widthgroup=1 }; edit { samerow; incdec='5,600'; text='120'; name='timeout'; "
    "widthgroup=2 }; text { text='seconds'; samerow };"
    "text { text='Sound:'; widthgroup=1 }; combo { samerow; entries='None,Chime,Bell,Drum'; editable='0'; "
    "text='Chime'; name='sound'; widthgroup=2 };"
    "group-stop;"
    "checkbox { text='Delete messages on the server'; name='delete' }; cb-start;"
    "text { text='After:' }; edit { samerow; incdec='0,365'; text='14'; name='days' }; text { text='days'; samerow };"
    "cb-stop;"
    "folder-start { text='Sending' };"
    "text { text='Reply prefix:'; widthgroup=1 }; edit { samerow; text='Re:'; name='prefix'; widthgroup=2 };"
    "checkbox { text='Send at once'; checked; name='at_once' };"
    "text { text='Messages wait in the outbox otherwise.'; depend_cb=2; small };"
    "bar-stop";

class PageDialog : public DialogWindow {
public:
    void before_run() override
    {
        for (const char* name : k_names) {
            Control* c = form.control_find(name);
            if (!c || !c->is_visible())
                continue;
            Rect r;
            c->client_rect_get(r);
            log_line(std::string("place ") + name + " " + std::to_string((r.left + r.right) / 2) + " " +
                     std::to_string((r.top + r.bottom) / 2));
        }
        log_line("ready");
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "dialog_form: no X display, or no log file and kind"))
        return 2;
    if (std::strcmp(argv[1], "-") != 0)
        x11_program::log_path() = argv[1];
    controls_register();
    const std::string kind = argv[2];
    const std::string title = "Korvex dialog form " + kind;
    PageDialog d;
    String error;
    if (!d.description_parse(k_page, nullptr, &error)) {
        log_line("error " + std::string(error.data ? error.data : ""));
        return 3;
    }
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_HELP);
    if (kind == "escape")
        d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.size_request_set(60, 20);
    const int32_t result = d.run(nullptr, title.c_str());
    log_line("result " + std::to_string(result));
    for (const char* name : k_names) {
        const int n = d.form.control_index_of(d.form.control_find(name));
        const String v = d.form.result_get(n);
        log_line(std::string("value ") + name + " " + std::string(v.data ? v.data : "", size_t(v.length)));
    }
    return result + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
