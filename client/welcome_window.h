#pragma once
// The welcome window a new user sees once (and command 16470 shows again):
// the picture "greeting.bmp" of the program's folder with four buttons
// that lead to importing contacts, creating a mailbox and the help file;
// after it, the question whether DNS block lists are to be checked. And
// the start-up shortcut: the desktop entry in the session's autostart
// folder that starts the program with the session ("Launch at startup").

#include "core/string/kx_string.h"
#include "window/kx_window_base.h"

#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_spacer.h"
#include "draw/image/kx_dib.h"

#include <cstdint>

namespace ostrel {

inline constexpr int32_t COMMAND_WELCOME = 16470;
inline constexpr int32_t COMMAND_STARTUP_SHORTCUT = 16515;
inline constexpr const char* WELCOME_PICTURE_FILE = "greeting.bmp";

// A size of h ems (h x the interface font's size in points, at the
// screen's vertical resolution) for a picture: the height that many ems,
// the width keeping the picture's proportions.
kx::Size welcome_size_for_ems(double ems, int32_t picture_width, int32_t picture_height, double font_points,
                              int32_t dpi);
// The size fitted within a bound: unchanged when it fits, else both sides
// scaled by the smaller ratio, rounded, and each clamped to the bound.
kx::Size welcome_size_fit(kx::Size size, kx::Size bound);

class WelcomeWindow : public kx::WindowBase {
public:
    kx::DIB picture;
    kx::FillSpacerControl spacer;
    kx::GroupboxControl group;
    kx::ButtonControl import_button;
    kx::ButtonControl create_button;
    kx::ButtonControl help_button;
    kx::ButtonControl close_button;
    // The first layout grows the window until the buttons stand in a row.
    bool grown = false;
    int32_t ems = 32;

    WelcomeWindow();
    ~WelcomeWindow() override;
    WelcomeWindow(const WelcomeWindow&) = delete;
    WelcomeWindow& operator=(const WelcomeWindow&) = delete;

    // Builds the native window over the owner, sized for 32 ems within
    // 0.7 of the monitor's work area; false when it could not be made.
    bool build(kx::WindowBase* owner);
    // Whether "Import Contacts" and "Close" stand in one row.
    bool buttons_in_one_row() const;

    void layout() override;
    void own_background_paint(kx::DeviceContext& dc) override;
    bool button_clicked(kx::Control* c) override;

private:
    void buttons_enabled_set(bool on);
    void controls_place();
};

// Runs the welcome window modally over the main window (none: nothing),
// then asks the block-list question. Without the picture the window is
// not shown; the question still is.
void welcome_window_show();

// The DNS block-list question; sets "RoutingBlacklisting" and
// "LinkBlacklisting" to the answer.
void dnsbl_question();

// Writes the shortcut (replacing it) when on, removes it otherwise; a
// shortcut that stays after a failed removal is reported.
void startup_shortcut_set(bool on);
// The shortcut's file: "<autostart folder>/Ostrel.desktop".
kx::String startup_shortcut_path_w();
// Command 16515: the shortcut as "Launch at startup" says.
void startup_shortcut_command();

// The start-up's questions once the main window shows: with the switch
// "register" only the registration; on the first run the registration as
// a mail client (not as the default) and the welcome window; then the
// default-client question.
void client_start_steps();

// The windows the welcome steps show; tests put their own in place.
struct WelcomeUi {
    // Runs the built window (default: modally); tests answer it.
    void (*run)(WelcomeWindow& window, kx::WindowBase* owner) = nullptr;
    // The block-list question: true for Yes.
    bool (*yes_no)(const char* title, const char* text, uint32_t flags) = nullptr;
    void (*error)(const char* text) = nullptr;
};
WelcomeUi welcome_ui_set(const WelcomeUi& ui);

// The folder "greeting.bmp" is read from (tests; empty: the program's).
void welcome_picture_folder_set(const kx::String& folder);

// The commands 16470 and 16515, and "Launch at startup" acting.
void welcome_install();

} // namespace ostrel
