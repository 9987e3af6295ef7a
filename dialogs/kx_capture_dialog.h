#pragma once
// The capture dialog: what to do with the image of a window (or, with the
// same form, of a control): copy it to the clipboard, print it or save it
// to a file, with or without ClearType, the client area only, resized by a
// factor. The target supplies the three actions; the dialog asks, checks
// the choice and runs the chosen action, and opens again on a choice it
// refuses or an action that failed. "Print" stays disabled while the
// target has no print action; "Filepath" is a plain path field.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <functional>

namespace kx {

class WindowBase;

// What is captured and how each destination is served.
struct CaptureTarget {
    WindowBase* owner = nullptr; // the dialog's owner and the boxes' parent
    const char* title = "Capture Window Image";
    const char* question = "What should be done with the window's image?";
    std::function<bool(uint32_t flags, double factor)> to_clipboard;
    std::function<bool(uint32_t flags)> print; // empty: "Print" disabled
    // The path to save to (as typed), flags with CAPTURE_SAVED_MESSAGE.
    std::function<bool(const String& path, uint32_t flags, double factor)> save;
};

enum class CaptureDestination { clipboard = 0, print = 1, file = 2 };

// The dialog's answers.
struct CaptureChoice {
    CaptureDestination destination = CaptureDestination::clipboard;
    String path;
    bool no_cleartype = true;
    bool client_only = false;
    bool resize = false;
    double factor = 1.0; // the "Resize factor" field
};

enum class CaptureOutcome {
    done,      // the action ran and succeeded
    failed,    // the action failed: the dialog opens again
    run_again, // the choice was refused (error holds the box's text)
};

// The resize factor the choice asks for: the field when "Resize by
// factor:" is checked, else 1.0.
double capture_choice_factor(const CaptureChoice& choice);
// CAPTURE_NO_CLEARTYPE when "Disable ClearType anti-aliasing" is checked
// or the factor is not 1.0; CAPTURE_CLIENT_ONLY with "Client area only".
uint32_t capture_choice_flags(const CaptureChoice& choice);
// What OK does with the choice (after the dialog left the screen): a
// factor not above 0 is "The scale is invalid.", a file destination
// without a path "The image filepath must be specified."; otherwise the
// target's action. A successful save writes the path back to globals.ini
// ("Capture", "Filepath"); a successful copy plays the capture sound.
CaptureOutcome capture_choice_apply(const CaptureChoice& choice, const CaptureTarget& target, String& error);

// Runs the dialog until it is cancelled or an action succeeded.
void capture_dialog_run(const CaptureTarget& target);

// The window's capture dialog (the slot WindowBase::capture_dialog calls):
// its clipboard copy and its save with the format flags 100.
void window_capture_dialog(WindowBase* window);

} // namespace kx
