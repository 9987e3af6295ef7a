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
class Control;

// What is captured and how each destination is served.
struct CaptureTarget {
    WindowBase* owner = nullptr; // the dialog's owner and the boxes' parent
    const char* title = "Capture Window Image";
    const char* question = "What should be done with the window's image?";
    std::function<bool(uint32_t flags, double factor)> to_clipboard;
    std::function<bool(uint32_t flags)> print; // empty: "Print" disabled
    // The path to save to (as typed), flags with CAPTURE_SAVED_MESSAGE.
    std::function<bool(const String& path, uint32_t flags, double factor)> save;
    // What tells a window's dialog from a control's: the tips that name
    // the subject, the "Client area only" choice, the factor's least
    // value, the OK button's label (null: "OK"), Enter in the path field
    // as OK, and the question's side margins (in lines; 0 none).
    const char* clipboard_tip = "If checked, the window's image is copied to the clipboard, where it can be pasted "
                                "into another application.  The hotkey for this is Ctrl+Alt+F5.";
    const char* print_tip = "If checked, the window's image will be printed.";
    const char* file_tip = "If checked, the window's image is saved to a file.";
    const char* path_tip = "The filepath of the file where the window's image will be saved.  The extension "
                           "determines the image's type.  The following types are supported: "
                           "BMP, GIF, JPG, PNG, TGA, TIF, PBM, PGM, PPM, TARGA, WEBP, XPM, JNG, HTM";
    bool client_area_choice = true;
    double factor_least = 0.0;
    const char* ok_label = nullptr;
    bool path_enter_is_ok = false;
    double question_side_margin = 0.0;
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

// The target of a control's capture dialog: its texts and the control's
// clipboard copy, print (only while an image print window is installed)
// and save.
CaptureTarget control_capture_target(Control& control);
// The control's capture dialog (the control's capture hook, command
// 11372), owned by its window.
void control_capture_dialog(Control& control);
// The capture hooks of every control: the dialog and the clipboard copy
// (command 11312); installed with the dialog kit's windows.
void control_capture_hooks_install();
void control_capture_hooks_uninstall();

} // namespace kx
