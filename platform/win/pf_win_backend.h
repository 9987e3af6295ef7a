#pragma once
// The display the window layer shows its windows on.
//
// Headless, windows live only in the layer: they draw into their surfaces,
// take input from pf_input_* and nobody sees them. With the X11 backend
// each visible top-level window has an X window that shows its surface,
// and the server's events (input, exposure, moves by the window manager,
// focus, the clipboard and the rest) come back as the layer's messages.
//
// Which one runs: the environment variable KORVEX_DISPLAY says "headless"
// or "x11"; without it, X11 when DISPLAY is set and headless otherwise.
// Every call is safe from any thread.

namespace kx {

enum class PfDisplayBackend { headless, x11 };

// Starts the backend the environment asks for (once; later calls answer
// what runs). Without the switch, a display that cannot be opened leaves
// the program headless; with KORVEX_DISPLAY=x11 that is a failure: false,
// and *running (may be null) says headless. Any other value of the switch
// is refused as well (false).
bool pf_display_start(PfDisplayBackend* running);
// Starts X11 on a display name (null: DISPLAY), whatever the environment
// says; false when it cannot be opened or a backend already runs.
bool pf_display_start_x11(const char* display_name);
// Closes the X11 connection (its windows go) and leaves the layer
// headless; nothing when headless.
void pf_display_stop();
// The screen DCs' first question of the process: starts the backend the
// environment asks for (as pf_display_start), so that the display's IC and
// the screen DC, made before any window, describe the display's screen
// (its size and its DPI: Xft.dpi) rather than the headless defaults. Only
// the first call does anything, and none once a backend was started (or
// stopped) another way.
void pf_display_consult();
PfDisplayBackend pf_display_backend();

}  // namespace kx
