#pragma once
// The windows that the one-message sender, the domain locator, the server
// tests and the Locate Mail Server tool open: a progress dialog with Cancel,
// message boxes, a busy window with Abort, the result text window with its
// tally label, the input window and the tool window itself.
//
// They belong to the dialog kit, which installs its calls at start-up with
// net_window_calls_set. Until then (and in tests that install none) every
// operation runs as if the user never looked: no dialog or box opens,
// nothing is cancelled, the framework's busy latch is always free and a
// result window is never repeated. Every call runs on the GUI thread.

#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"

#include <cstdint>

namespace kx {

class WindowBase;
class Icon;

// The kinds of message box: the icon and sound each shows.
enum NetBoxKind : int {
    NET_BOX_ERROR = 0,
    NET_BOX_ABORTED = 1,
    NET_BOX_SUCCESS = 2,
    NET_BOX_INFORMATION = 3,
};

// The colouring of the tally label beside a server test's transcript:
// green with white text, red with yellow text, yellow with black text.
enum NetTallyKind : int {
    NET_TALLY_SUCCESS = 0,
    NET_TALLY_FAILURE = 1,
    NET_TALLY_NEUTRAL = 2,
};

// How the Locate Mail Server window was closed.
enum LocateWindowResult : int {
    LOCATE_WINDOW_CLOSED = 0,
    LOCATE_WINDOW_COPY_REPORT = 1,
    LOCATE_WINDOW_REFRESH = 2,
};

class LocateThread;

struct NetWindowCalls {
    // --- The progress dialog (title, text, icon, a bar and Cancel) ---
    void* (*progress_open)(WindowBase* parent, const char* title, const char* text, const Icon* icon);
    // The bar at fraction (0..1).
    void (*progress_set)(void* dialog, double fraction);
    // Whether Cancel was pressed (lets pending messages through first).
    bool (*progress_cancelled)(void* dialog);
    void (*progress_close)(void* dialog);

    // --- Message boxes; detail (may be null) fills the box's detail area ---
    void (*box_show)(WindowBase* parent, int kind, const char* title, const char* text, const char* detail);

    // --- The busy window (title, text, icon and Abort) ---
    void* (*busy_open)(WindowBase* owner, const char* title, const char* text, const Icon* icon);
    void (*busy_text_set)(void* busy, const char* text);
    // Whether Abort was pressed.
    bool (*busy_aborted)(void* busy);
    void (*busy_close)(void* busy);

    // --- The framework's busy latch: false when another operation holds it ---
    bool (*busy_latch_take)();
    void (*busy_latch_release)();

    // --- Windows ---
    // The topmost window shown modally over parent (parent itself when none).
    WindowBase* (*modal_owner)(WindowBase* parent);
    // Whether the window is still open.
    bool (*window_alive)(WindowBase* window);

    // The result window of a server test: the transcript with the tally
    // label; true when it was closed by its repeat command.
    bool (*result_show)(WindowBase* owner, const char* title, const Icon* icon, const char* help_document,
                        const char* help_topic, const char* transcript, const char* tally, int tally_kind);

    // --- The Locate Mail Server tool ---
    // The input window: false on Cancel; answer holds the text on entry.
    bool (*input_ask)(WindowBase* parent, const char* title, const char* label, const char* prompt,
                      const Icon* icon, String& answer);
    // The tool window over the thread's records (modal); a LocateWindowResult.
    // On LOCATE_WINDOW_REFRESH domain receives the "Domain Name" field.
    int (*locate_window_show)(WindowBase* parent, LocateThread& records, String& domain);
};

// Installs the dialog kit's calls (null: none again); the previous ones.
const NetWindowCalls* net_window_calls_set(const NetWindowCalls* calls);
// The installed calls, or null.
const NetWindowCalls* net_window_calls();

} // namespace kx
