// A three-page settings wizard ("Account Setup #N of 3") over a framework
// window ("Korvex wizard test"): a required name, an e-mail address and a
// check box, walked as a user would: wizard LOG.
// Its log: "ready" once the main window shows; "page N" whenever page N
// is on show, after the places of its Finish button ("place finish X Y")
// and on the last page of its check box ("place check X Y"); "message TEXT" for each message pointed at a bad field
// (before it shows); at the end "finished NAME|ADDRESS|CHECKED" or
// "cancelled".

#include "controls/kx_check_box.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_wizard.h"
#include "tests/x11/program_start.h"
#include "window/kx_control_message.h"

#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

constexpr int32_t k_start = 9301;
constexpr uint32_t k_watch_timer = 9302;

ControlMessageHook g_shown_by = nullptr;

void message_logged(const ControlMessageRequest& r)
{
    std::string s;
    for (const char16_t* p = r.text; *p; ++p)
        s.push_back(*p < 128 ? char(*p) : '?');
    log_line("message " + s);
    if (g_shown_by)
        g_shown_by(r);
}

std::string text_of(Editbox& e)
{
    String t;
    e.text_get(t);
    return t.length > 0 && t.data ? std::string(t.data, size_t(t.length)) : "";
}

void place(const char* tag, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    log_line(std::string("place ") + tag + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

class WizardHost : public WindowBase {
public:
    Wizard wizard;
    Editbox* name = nullptr;
    Editbox* address = nullptr;
    CheckboxControl* test = nullptr;
    int32_t logged = -1;

    void wizard_build()
    {
        wizard.init(this, "Account Setup");
        WizardWindow* p = wizard.page_add();
        p->title_add("Who you are");
        p->text_add("Your name:", FORM_NEW_ROW);
        name = p->editbox_add(WIZARD_REQUIRED);
        p->controls_build();
        // Each page opens with the keys in its field, as a description's
        // "focus" gives them.
        p->form.focus_control = name;
        p = wizard.page_add();
        p->title_add("Your address");
        p->text_add("E-mail address:", FORM_NEW_ROW);
        address = p->editbox_add(WIZARD_EMAIL);
        p->controls_build();
        p->form.focus_control = address;
        p = wizard.page_add();
        p->title_add("Ready");
        test = p->checkbox_add("Send a test message when done");
        p->controls_build();
    }
    void command(int32_t id) override
    {
        if (id != k_start)
            return WindowBase::command(id);
        const bool cancelled = wizard.run();
        if (cancelled)
            log_line("cancelled");
        else
            log_line("finished " + text_of(*name) + "|" + text_of(*address) + "|" + (test->is_checked() ? "1" : "0"));
    }
    void on_timer(int32_t id) override
    {
        if (id != k_watch_timer)
            return WindowBase::on_timer(id);
        const int32_t c = wizard.current;
        const bool shown = c >= 0 && c < int32_t(wizard.pages.size()) && wizard.pages[size_t(c)]->hwnd &&
                           pf_is_window_visible(wizard.pages[size_t(c)]->hwnd);
        const int32_t now = shown ? c : -1;
        if (now != logged && now >= 0) {
            WizardWindow& page = *wizard.pages[size_t(now)];
            if (ButtonControl* finish = page.button_at(page.previous_button + 2))
                place("finish", *finish);
            if (now == 2)
                place("check", *test);
            log_line("page " + std::to_string(now));
        }
        logged = now;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "wizard: usage: wizard LOG"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    dialog_windows_install();
    g_shown_by = control_message_hook_set(message_logged);
    WizardHost window;
    window.title_w.append_cstr_w(u"Korvex wizard test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 499, 399));
    window.wizard_build();
    window.shown_set(true);
    window.activate();
    window.timer_set(20, k_watch_timer);
    log_line("ready");
    window.command_post(k_start, 0);
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
