#pragma once
// The framework's message boxes as the lower levels see them: one hook,
// through which every box of the window system and of drawing is shown,
// and the ready-made boxes built on it.
//
// The message window itself belongs to the controls above this library,
// which install their box at start-up (message_box_hook_set). Until then
// the default shows nothing: it writes the box's title and text to standard
// error and answers as a box closed without a button would (-1), so a
// question is answered Cancel and nothing is chosen by accident.
//
// A box's result is the number of the button pressed, counted from 0 in
// the order the buttons were added; -1 when it was closed otherwise (Esc,
// the close box), -2 when the session ended while it was open.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Icon;
class WindowBase;

// The buttons of a ready-made box, in the order they are added.
enum class MessageBoxButtons : int32_t {
    OK = 0,
    OK_CANCEL = 1,
    YES_NO = 2,
    YES_NO_CANCEL = 3,
    RETRY_ABORT = 4,
    RETRY_CANCEL = 5,
};

// A message box's flag bits used here (the message window reads the rest).
constexpr uint32_t MESSAGE_BOX_DEFAULT_FIRST = 0x4;   // the first button is the default one
constexpr uint32_t MESSAGE_BOX_CANCELLABLE = 0x10;    // Esc and Alt+F4 answer -1
constexpr uint32_t MESSAGE_BOX_ERROR = 0x800000;      // the error picture
constexpr uint32_t MESSAGE_BOX_INFORMATION = 0x1000000;
constexpr uint32_t MESSAGE_BOX_WARNING = 0x1800000;

// What one box shows. Exactly one of the text pairs is used: the UTF-16
// ones when wide is set.
struct MessageBoxRequest {
    WindowBase* parent = nullptr; // null: no owner
    const char* title = nullptr;
    const char* text = nullptr;
    const char16_t* title_w = nullptr;
    const char16_t* text_w = nullptr;
    bool wide = false;
    uint32_t flags = 0;
    MessageBoxButtons buttons = MessageBoxButtons::OK;
    Icon* icon = nullptr; // the caption icon; null none
    // A detail text shown in a read-only box under the text, lines high
    // (the long-text error box); null: none.
    const char* detail = nullptr;
    const char16_t* detail_w = nullptr;
    int32_t detail_lines = 0;
    // A box of the system rather than of the framework: no owner, above
    // every window, shown even while the framework's own cannot be.
    bool system_modal = false;
};

// Shows the box and answers its result.
using MessageBoxHook = int (*)(const MessageBoxRequest& request);
// Installs the hook (null: the default) and answers the one it replaces.
MessageBoxHook message_box_hook_set(MessageBoxHook hook);
// The default: title and text on standard error, answer -1.
int message_box_default(const MessageBoxRequest& request);
// Shows a box through the installed hook.
int message_box_show(const MessageBoxRequest& request);

// The ready-made boxes. The plain box has one OK button (flags | 0x1014);
// the two-button ones make their first button the default (flags | 0x4)
// and answer true only when it was pressed.
void message_box(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* icon);
void message_box_w(const char16_t* title, const char16_t* text, uint32_t flags, WindowBase* parent, Icon* icon);
bool message_box_ok_cancel(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* icon);
bool message_box_ok_cancel_w(const char16_t* title, const char16_t* text, uint32_t flags, WindowBase* parent,
                             Icon* icon);
bool message_box_yes_no(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* icon);
// 1 Yes, 0 No, -2 when the session ended, -1 otherwise.
int message_box_yes_no_cancel_w(const char16_t* title, const char16_t* text, uint32_t flags, WindowBase* parent,
                                Icon* icon);
// Retry and Abort with the warning picture, not cancellable; true for
// Retry.
bool message_box_retry_abort(const char* title, const char* text, WindowBase* parent, Icon* icon);

// The warning that the system's drawing resources ran out: shown once per
// run, with no owner ("Potential Problem"); later calls do nothing. The
// drawing code calls it whenever a pen or a brush cannot be made.
void low_resources_warning();
// Whether it has been shown in this run.
bool low_resources_warning_shown();
// The run starts again as far as the warning is concerned (tests).
void low_resources_warning_rearm();

} // namespace kx
