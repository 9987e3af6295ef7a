// A program to look at: framework windows that draw their own frame on a
// real display (look/window_frame_look.sh runs it under Xvfb at 96 and 144
// dpi and takes screenshots): a long title that the caption buttons cut, a
// title in Chinese, and a window whose menu bar is too narrow for its menus,
// with one caption button hovered and one pressed.

#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kx;

// Three LookWindows are opened with fixed hover and pressed states, so that button states can be
// seen without a pointer over them. app_main first prepares the framework, settings and screen
// metrics, then scales each rectangle by the display's factor and calls open() on each window.
// Only the first window's run() is called, and its result is the program's; a missing display
// gives 2 and a failed open() gives 3.
class LookWindow : public WindowBase {
public:
    std::vector<std::string> menus;
    MenuBar bar;

    // bar is destroyed before the WindowBase part, so the base's pointer to it is cleared while
    // both still exist.
    ~LookWindow() override { menu_bar = nullptr; }
    void paint() override
    {
        PfPaintStruct ps;
        if (!pf_begin_paint(hwnd, &ps))
            return;
        DeviceContext dc;
        dc.hdc_set(ps.hdc);
        dc.rect_fill(client_rect_get(), 0xF0F0F0);
        // dc outlives the paint handle, so the handle is taken out of it before pf_end_paint ends
        // it.
        dc.hdc_set(0);
        pf_end_paint(hwnd, &ps);
    }
    // Fill menus before calling this, and call it once: every call appends the menus to bar again.
    bool open(const Rect& r, const char16_t* title, int32_t hover, int32_t pressed)
    {
        if (!style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                       WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
            return false;
        // Inside this loop title is the menu's name and hides the parameter, which is the window's
        // title again further down.
        for (const std::string& title : menus)
            bar.menu_append(title.c_str(), nullptr);
        if (!menus.empty())
            menu_bar = &bar;
        // The product is cut to a whole number: factor 1 gives 5, factor 1.5 gives 7. The floor of
        // 3 matters for factors below 0.6.
        own_border_width = std::max(3, int(5 * measure_dc_get().factor_get()));
        custom_frame_set(true);
        caption_text_set_w(u"Frame look");
        title_set_w(title);
        hover_code = hover;
        pressed_code = pressed;
        always_active_look = true;
        rect_set(r);
        // Position, size and order stay as they are; the call is there for PF_SWP_FRAMECHANGED,
        // which has the frame worked out anew after the changes above.
        pf_set_window_pos(hwnd, 0, 0, 0, 0, 0,
                          PF_SWP_FRAMECHANGED | PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
        pf_show_window(hwnd, PF_SW_SHOWNOACTIVATE);
        return true;
    }
};

int app_main(int, char**)
{
    framework_init();
    if (pf_display_backend() != PfDisplayBackend::x11) {
        std::fprintf(stderr, "window_frame_look: no X display\n");
        return 2;
    }
    settings_reset_all();
    // Has to follow settings_reset_all, which would put the setting back to its default.
    setting_write(SETTING_ID_SHOW_SIZE_BUTTONS, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(true));
    screen_metrics_refresh();
    const double f = measure_dc_get().factor_get();
    auto px = [f](int n) { return int(n * f); };
    LookWindow long_title, chinese, menus;
    if (!long_title.open(Rect(px(20), px(20), px(380), px(140)),
                         u"Re: The quarterly report of the northern sales region, with the corrected figures and "
                         u"the attachments",
                         FRAME_PART_MAXIMIZE, 0))
        return 3;
    if (!chinese.open(Rect(px(400), px(20), px(760), px(140)), u"\u6536\u4EF6\u7BB1 - \u6B22\u8FCE\u4F7F\u7528 Ostrel",
                      0, FRAME_PART_CLOSE))
        return 3;
    menus.menus = {"&File", "&Edit", "&View", "&Message", "&Tools", "&Window", "&Help"};
    if (!menus.open(Rect(px(20), px(160), px(260), px(300)), u"Inbox", FRAME_PART_MINIMIZE, 0))
        return 3;
    return long_title.run();
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
