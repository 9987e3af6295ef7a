#pragma once
// Where the screenshot tool writes its pictures, and how one picture is
// taken. Both tools (the client's main window and the text editor's) save
// into one folder of the user's choosing: the framework setting
// "Screenshots"/"Folder" in globals.ini, by default a "Screenshots" folder
// under the user's documents. The website images go into it as
// "ss<catalogue>-<nn>.jpg" (JPEG, quality 95), the help images into its
// sub-folder named after the catalogue number as "<name>.bmp".
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <functional>

namespace kx {

class Control;
class WindowBase;

inline constexpr const char* SCREENSHOTS_SECTION = "Screenshots";
inline constexpr const char* SCREENSHOTS_FOLDER_KEY = "Folder";
inline constexpr int SCREENSHOTS_QUALITY = 95;
// The capture option words: website images reduced to 0.75 and without
// ClearType; help images at full size without ClearType.
inline constexpr uint32_t SCREENSHOTS_WEBSITE_FLAGS = 0x8C;
inline constexpr uint32_t SCREENSHOTS_HELP_FLAGS = 0x0C;

// The output folder (8-bit path) and the setting behind it (an empty text
// puts the default back).
String screenshots_output_folder();
bool screenshots_output_folder_set(const char* folder);
// "ss<catalogue>-<nn>.jpg" in the output folder.
String screenshots_website_path(int catalogue, int number);
// "<name>" in the output folder's sub-folder "<catalogue>".
String screenshots_help_path(int catalogue, const char* name);

// The folder of the tool's prepared demo files (messages, the compose
// draft, the editor's documents): "screenshots" in the framework's
// installed data folder.
String screenshots_demo_folder();
// Puts another folder in its place (null or empty: the installed one
// again). Tests point it at a fixture's copy.
void screenshots_demo_folder_set(const char* folder);

// Saves the window's picture: a website image when name is null, else a
// help image. A picture that cannot be saved shows "Failed to save window
// image to "%s"." (the capture's own box) and the tool goes on. True when
// saved.
bool screenshot_window_save(WindowBase& window, int catalogue, int number, const char* name);
// The same for one control (a help image); its failure box is the
// control capture's.
bool screenshot_control_save(Control& control, int catalogue, const char* name);

// Told of every picture the tool tried, saved or not (tests and the log).
using ScreenshotSavedFn = void (*)(const char* path, bool saved);
ScreenshotSavedFn screenshot_saved_hook_set(ScreenshotSavedFn fn);

// A size of the tool's table (twice the nominal size, as the tool's sizes
// are given) in pixels of this display: the nominal size at the display's
// scale.
int screenshots_scaled(int doubled);
// The window at such a size (both sides doubled) on this display, laid out
// again.
void screenshots_size_to(WindowBase& w, int doubled_width, int doubled_height);

// Runs a modal window opened by open with what's to be done once it shows:
// shown gets the window as it stands on the screen, and the window is then
// closed (its loop does not run). For the dialog kit's windows that run
// through the prompt loop.
void screenshots_modal_run(const std::function<void()>& open, const std::function<void(WindowBase&)>& shown);

} // namespace kx
