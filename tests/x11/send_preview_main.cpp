// A program showing the send preview window over a scripted mailing of
// three messages (a long subject, Japanese and Arabic names, an HTML body),
// for looking at it and for the look script. Argument: the log file. Once
// the window is up it logs "ready"; it ends with the window, logging
// "result <n>".

#include "client/htmledit/rove_vavaor_pane.h"
#include "client/send_preview_window.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "core/string/kx_string.h"
#include "message/kx_email.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kx;
using x11_program::log_line;

class Mailing : public ostrel::PreviewMessages {
public:
    std::vector<std::unique_ptr<Email>> list;
    std::vector<std::string> tests;
    void add(const char* to, const char* subject, const char* text, const char* html)
    {
        list.push_back(std::make_unique<Email>());
        Email& e = *list.back();
        e.recipient_add(String::from_cstr(to));
        e.to = String::from_cstr(to);
        e.from = String::from_cstr("Ann Example <ann@example.test>");
        e.subject = String::from_cstr(subject);
        e.text = String::from_cstr(text);
        e.text_charset = String::from_cstr("utf-8");
        if (html)
            e.html = String::from_cstr(html);
    }
    int count() const override { return int(list.size()); }
    Email* at(int i) override { return i >= 0 && i < count() ? list[size_t(i)].get() : nullptr; }
    void remove(int i) override { list.erase(list.begin() + i); }
    int send_one(int) override { return 1; }
    void test_send_all(const std::vector<std::string>&) override {}
    bool test_mode() const override { return false; }
    void test_mode_set(bool) override {}
    std::vector<std::string>& test_addresses() override { return tests; }
    void sent_alone_mark(int) override {}
    void log_write(const char*) override {}
    std::string log_path() const override { return ""; }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "send_preview: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    Mailing mailing;
    mailing.add("=?UTF-8?B?5bGx55Sw5aSq6YOO?= <yamada@example.jp>",
                "=?UTF-8?B?5LuK5pel44Gv44CB5bGx55Sw44GV44KTIQ==?= Our spring offers for every customer of the "
                "shop, with a subject long enough to run past the field's end",
                "Dear Yamada,\r\n\r\nThank you for your order.", nullptr);
    mailing.add("=?UTF-8?B?2YXYrdmF2K8g2LnZhNmK?= <mohamed@example.eg>", "Hello Mohamed",
                "Dear Mohamed,\r\n\r\nSee you soon.", nullptr);
    mailing.add("carol.jones.with.a.rather.long.address@example.org", "Hello Carol", "Dear Carol,",
                "<p>Dear <b>Carol</b>,</p><p>See you soon.</p>");
    ostrel::SendPreviewWindow window;
    window.settings_path.clear();
    window.messages = &mailing;
    if (!x11_program::main_window_make(window, u"Preview", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.on_create();
    window.rect_set(Rect(40, 40, 839, 599));
    window.shown_set(true);
    window.layout();
    messages_pump_no_input();
    log_line("ready");
    const int code = x11_program::run(window);
    log_line("result " + std::to_string(window.result));
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
