// A program with one framework window ("Korvex balloon help") holding a
// button with a tip, balloon help installed. It writes "place send x y"
// (the button's screen middle) and "ready" once the button has painted (a
// balloon is never offered for a control not yet on the screen), then
// "balloon up l t r b" (the balloon window's screen rectangle) when a
// balloon comes up and "balloon down" when it goes, "hover on" or "hover
// off" at first and as the button takes and loses the pointer, and "active
// 1" or "active 0" at first and as the window becomes the active one or
// stops being it (a balloon is offered only over an active window), as
// lines of the file
// the first argument names. With a second argument "look" it also opens a
// text window with long, CJK and Arabic lines ("Korvex text window") and
// brings a balloon with a title up over the button at once, for the
// screenshots: tests/look/balloon_look.sh. With "caption" instead, the
// window draws its own frame with balloon help on its caption buttons
// (BalloonHelpCaptions): it writes "place close x y" (the close button's
// screen middle) and "ready" once the frame is laid out, "caption hover N"
// as the frame part under the pointer changes, and "balloon text T" with
// each balloon that comes up.

#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_text_window.h"
#include "core/values/kx_var.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/time/kx_timer.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

// Watches the balloon every 100 ms and writes down each change.
class BalloonWatch : public TimerObject {
public:
    bool up = false;
    // Whether the button has the pointer: -1 before the first look.
    int over = -1;
    // The look's balloon, asked for once the windows have settled.
    BalloonTip look_tip;
    int ticks = 0;
    const Control* button = nullptr;
    // In the caption mode: the window whose frame the pointer visits.
    WindowBase* frame = nullptr;
    WindowBase* window = nullptr;
    int active = -1;
    bool ready = false;
    void on_timer(uint32_t) override
    {
        const int now_active = window->is_active() ? 1 : 0;
        if (now_active != active) {
            active = now_active;
            log_line(active ? "active 1" : "active 0");
        }
        if (frame) {
            caption_watch();
        } else {
            if (!ready && button->painted_get()) {
                ready = true;
                log_line("ready");
            }
            // A balloon is offered only as the pointer arrives on the
            // button, so the test waits for the button to see the pointer
            // go before it comes back.
            const int hovered = button->flag_test(CONTROL_MOUSE_OVER) ? 1 : 0;
            if (hovered != over) {
                over = hovered;
                log_line(over ? "hover on" : "hover off");
            }
        }
        if (look_tip.window && ++ticks == 5) {
            balloon_help_show(look_tip);
            balloon_help_tick();
        }
        const bool now = balloon_help_up();
        if (now == up)
            return;
        up = now;
        if (!now) {
            log_line("balloon down");
            return;
        }
        const Rect r = balloon_help_window_get()->rect_get();
        log_line("balloon up " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
                 " " + std::to_string(r.bottom));
        if (frame) {
            String text;
            balloon_help_window_get()->text_part().text_get(text);
            log_line("balloon text " + std::string(text.data, size_t(text.length)));
        }
    }

    // The frame laid out by its first paint: where the close button is on
    // the screen; then the part under the pointer as it changes.
    void caption_watch()
    {
        const Rect& close = frame->caption_button_rects[0];
        if (!ready && !close.is_empty()) {
            ready = true;
            const Rect outer = frame->rect_get();
            log_line("place close " + std::to_string(outer.left + (close.left + close.right) / 2) + " " +
                     std::to_string(outer.top + (close.top + close.bottom) / 2));
            log_line("ready");
        }
        if (frame->hover_code != over) {
            over = frame->hover_code;
            log_line("caption hover " + std::to_string(over));
        }
    }
};

// UTF-16, so the CJK and Arabic lines show as themselves.
const char16_t k_report[] =
    u"Server test transcript\r\n"
    u"S: 220 mail.example.com ESMTP ready; this line is long enough to wrap inside the window that shows it, "
    u"so the viewer's wrapping shows in the picture\r\n"
    u"C: EHLO ostrel.example\r\n"
    u"S: 250-mail.example.com greets you\r\n"
    u"\u65E5\u672C\u8A9E\u306E\u4EF6\u540D: \u4F1A\u8B70\u306E\u4E88\u5B9A\r\n"
    u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629: \u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\r\n"
    u"C: QUIT\r\n"
    u"S: 221 bye\r\n";

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "balloon_help: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    const bool look = argc >= 3 && std::string(argv[2]) == "look";
    const bool caption = argc >= 3 && std::string(argv[2]) == "caption";
    controls_register();
    balloon_help_install();
    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex balloon help");
    if (caption) {
        setting_write(SETTING_ID_BALLOON_HELP_CAPTIONS, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(true));
        window.custom_frame_force();
    }
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(80, 80, 479, 299));
    window.shown_set(true);
    window.activate();

    ButtonControl send;
    send.setup("Send", nullptr, 11000, "Sends the message now.");
    send.tips_set("Send", "Sends the message now.", "Ctrl+Enter", 0);
    send.parent_set(&window);
    send.rect_set(Rect(40, 40, 159, 40 + send.min_height_get(120) - 1));
    send.shown_set(true);
    Rect r;
    send.client_rect_get(r);
    log_line("place send " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));

    BalloonWatch watch;
    watch.button = &send;
    watch.window = &window;
    if (caption)
        watch.frame = &window;
    watch.start();
    TextWindow* viewer = nullptr;
    if (look) {
        viewer = text_window_show(&window, "Korvex text window", reinterpret_cast<const char*>(k_report), nullptr,
                                  TEXT_WINDOW_MODELESS | TEXT_WINDOW_UTF16 | TEXT_WINDOW_COPY | TEXT_WINDOW_EXIT);
        BalloonTip& tip = watch.look_tip;
        tip.window = &window;
        text_store(tip.text, "Sends the message now, or at the time set under Options if a later sending is chosen.");
        text_store(tip.title, "Send");
        text_store(tip.shortcut, "Ctrl+Enter");
        // The button's rectangle on the screen.
        tip.anchor = r;
        tip.control_rect = r;
        tip.glyph = 77;
        tip.flags = BALLOON_NO_WAIT | BALLOON_ANYWHERE | BALLOON_INACTIVE_TOO;
    }
    const int code = x11_program::run(window);
    watch.stop();
    delete viewer;
    send.window_detach();
    balloon_help_uninstall();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
