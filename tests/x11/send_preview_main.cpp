// A program showing the send preview window over a scripted mailing of
// three messages (a long subject, Japanese and Arabic names, a UTF-8 HTML
// body with Japanese, Arabic and an emoji and an embedded picture), for
// looking at it and for the look script. Arguments: the log file, then
// optionally "function" or "variable" to show the template help's function
// or variable choice over an editbox holding Japanese text instead. Once the window is up it logs
// "ready"; it ends with the window, logging "result <n>".

#include "client/client_images.h"
#include "client/compose/template_help.h"
#include "client/htmledit/rove_vavaor_pane.h"
#include "client/send_preview_window.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "core/string/kx_string.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_paint.h"
#include "files/ops/kx_file_ops.h"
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

// Pixels at 96 dpi in proportion to the screen's.
int at_dpi(int pixels)
{
    const HDC screen = pf_get_dc(0);
    const int dpi = pf_get_device_caps(screen, PF_LOGPIXELSY);
    pf_release_dc(0, screen);
    return dpi > 0 ? pixels * dpi / 96 : pixels;
}

// The template help's choice over an editbox of a small window.
int choice_show(const std::string& kind)
{
    WindowBase window;
    if (!x11_program::main_window_make(window, u"Template", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.rect_set(Rect(40, 40, 40 + at_dpi(400) - 1, 40 + at_dpi(200) - 1));
    Editbox edit;
    edit.parent_set(&window);
    edit.rect_set(Rect(10, 10, 380, 40));
    edit.shown_set(true);
    (void)edit.text_set_w(u"\u5c71\u7530\u69d8 ");
    (void)edit.caret_move(4, false);
    window.shown_set(true);
    messages_pump_no_input();
    log_line("ready");
    const bool inserted =
        kind == "function"
            ? ostrel::qmerge_function_insert(&window, &edit, {"ShopName"}, nullptr, nullptr, nullptr)
            : ostrel::predefined_variable_insert(&window, &edit, {"FirstName", "Company", "CustomerNumber"}, nullptr,
                                                 nullptr);
    log_line(std::string("result ") + (inserted ? "1" : "0"));
    return 0;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "send_preview: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    ostrel::client_icon_resources_assign();
    const std::string kind = argc >= 3 ? argv[2] : "";
    if (kind == "function" || kind == "variable")
        return choice_show(kind);
    Mailing mailing;
    mailing.add("=?UTF-8?B?5bGx55Sw5aSq6YOO?= <yamada@example.jp>",
                "=?UTF-8?B?5LuK5pel44Gv44CB5bGx55Sw44GV44KTIQ==?= Our spring offers for every customer of the "
                "shop, with a subject long enough to run past the field's end",
                "Dear Yamada,\r\n\r\nThank you for your order.", nullptr);
    mailing.add("=?UTF-8?B?2YXYrdmF2K8g2LnZhNmK?= <mohamed@example.eg>", "Hello Mohamed",
                "Dear Mohamed,\r\n\r\nSee you soon.", nullptr);
    mailing.add("carol.jones.with.a.rather.long.address@example.org", "Hello Carol", "Dear Carol,",
                "<p>Dear <b>Carol</b>,</p><p>See you soon.</p>");
    // The first message's HTML: UTF-8 text of three scripts and a picture
    // the message carries.
    {
        Email& e = *mailing.list[0];
        e.html = String::from_cstr("<html><head></head><body><p>\u5c71\u7530\u592a\u90ce\u69d8\u3001\u3054\u6ce8\u6587"
                                   "\u3042\u308a\u304c\u3068\u3046\u3054\u3056\u3044\u307e\u3059\u3002</p>"
                                   "<p dir=\"rtl\">\u0634\u0643\u0631\u0627 \u0644\u0643 \U0001F600</p>"
                                   "<p><img src=\"cid:ana.png\" width=\"96\" height=\"96\"></p>"
                                   "<p>Spring offers for every customer of the shop.</p></body></html>");
        e.html_charset = String::from_cstr("UTF-8");
        String picture;
        if (file_read_string(SEND_PREVIEW_PICTURE, picture, 0) == 0) {
            EmbeddedImage& image = e.embedded_image_add(String::from_cstr("ana.png"));
            image.data = new String(picture);
        }
    }
    ostrel::SendPreviewWindow window;
    window.settings_path.clear();
    window.messages = &mailing;
    if (!x11_program::main_window_make(window, u"Preview", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.on_create();
    // 800 x 560 pixels at 96 dpi, in proportion elsewhere.
    window.rect_set(Rect(40, 40, 40 + at_dpi(800) - 1, 40 + at_dpi(560) - 1));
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
