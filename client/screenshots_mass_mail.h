#pragma once
// The screenshot tool's way to the mass-mail windows. Their code lies in a
// library above the client's, so the tool calls them through a hook that
// the mass-mail part installs (mass_mail_screenshots_install); without it
// the tool takes none of their pictures. The pictures' helpers below are the
// tool's own, shared with the hook so that every picture is taken alike.
//
// GUI thread only.

namespace kx {
class WindowBase;
} // namespace kx

namespace ostrel {

class Mailbox;

inline constexpr int SCREENSHOTS_CLIENT_CATALOGUE = 37129;

// The mass-mail windows, each photographed under its help picture's name.
enum class MassMailShot {
    compose,    // "massmail_compose.bmp": the compose window on the demo mailing
    server,     // "massmail1.bmp": the server dialog
    recipients, // "massmail2.bmp": the recipients dialog
    progress,   // "massmail_progress.bmp": the progress of a run under way
    summary,    // "massmail_summary.bmp": "Operation Complete"
};

// Opens the window over the demo mailbox, saves its picture and closes it
// again; false when the window could not be opened (a missing demo file).
using ScreenshotsMassMailFn = bool (*)(MassMailShot shot, kx::WindowBase& owner, Mailbox& mailbox);
// Installs the hook (null: none); answers the one before.
ScreenshotsMassMailFn screenshots_mass_mail_hook_set(ScreenshotsMassMailFn fn);
bool screenshots_mass_mail_installed();
// The hook's answer; false without a hook.
bool screenshots_mass_mail(MassMailShot shot, kx::WindowBase& owner, Mailbox& mailbox);

// Laid out, painted and saved as the client's help picture of that name;
// a failed save shows the capture's box. True when saved.
bool screenshots_help_save(kx::WindowBase& window, const char* name);

} // namespace ostrel
