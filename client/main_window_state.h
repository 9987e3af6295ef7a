#pragma once
// The main window's own state file, "tovranag.dat" in the client's data
// folder: one record (0) holding, in this order, "MainWindowPosition" (the
// window position text), "ToolbarShown", the toolbar's settings under the
// prefix "Toolbar", the window's options, and the values of the window's
// controls under their settings keys.
//
// Loading takes what it finds: a missing or damaged file leaves every
// value as it was. Saving builds the new file whole beside the old one and
// puts it in place in one replacement, so a failed save leaves the old
// file as it was.

#include "core/string/kx_string.h"

#include <cstdint>
#include <vector>

namespace kx {
class Control;
class Serializer;
class ToolbarControl;
class WindowBase;
} // namespace kx

namespace ostrel {

inline constexpr const char* MAIN_WINDOW_STATE_FILE = "tovranag.dat";

// What the state holds; a null pointer leaves its part out.
struct MainWindowState {
    kx::String position;               // the window position text; empty: none
    bool toolbar_shown = true;
    kx::ToolbarControl* toolbar = nullptr;
    kx::WindowBase* window = nullptr;  // its options
    // The controls whose values the file keeps, each under its settings
    // key (the tree's splitter under "TreeSplitter").
    std::vector<kx::Control*> controls;
};

// Exchanges the entries in their order in the serializer's direction; false
// when a save could not write everything.
bool main_window_state_exchange(kx::Serializer& s, MainWindowState& state);
// Loads record 0 of the file at path; false (nothing changed) when the file
// is missing or cannot be read.
bool main_window_state_load(const char* path, MainWindowState& state);
// Saves the file at path through a whole new copy; false, the old file
// left in place, when that cannot be made.
bool main_window_state_save(const char* path, MainWindowState& state);

} // namespace ostrel
