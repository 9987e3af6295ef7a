/*
 * Builds the file paths for pictures, captures a window or a control into them and drives modal
 * windows so that they can be captured too. Both save functions work out the path, create its
 * folder, capture, and then report the result through the one hook in g_saved. Modal runs pass
 * their action through g_shown, which the prompt hook picks up when a window appears. This state
 * is plain file-level data without locks, so all calls belong on one thread.
 */
#include "folvane/screenshots_output.h"

#include "controls/base/kx_control.h"
#include "dialogs/kx_prompt_windows.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/gdi/kx_screen.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_window_base.h"

#include <cmath>

namespace kx {

namespace {

ScreenshotSavedFn g_saved = nullptr;
String g_demo_folder; // empty: the installed one

void told(const String& path, bool saved)
{
    if (g_saved)
        g_saved(path.data ? path.data : "", saved);
}

std::function<void(WindowBase&)>* g_shown = nullptr;

// Takes the pending action out of g_shown before running it, so a prompt opened by that action
// finds null here and stays open. The action may destroy the window itself, so the reference is
// checked before the final close.
void modal_shown(WindowBase& window)
{
    std::function<void(WindowBase&)>* shown = g_shown;
    g_shown = nullptr; // only the tool's own window, not one it opens
    if (!shown)
        return;
    const WindowRef self(&window);
    (*shown)(window);
    if (self.alive() && window.hwnd)
        window.destroy(CLOSE_FINAL);
}

} // namespace

String screenshots_output_folder()
{
    String folder;
    if (globals_ini_read_string(SCREENSHOTS_SECTION, SCREENSHOTS_FOLDER_KEY, folder) && folder.length > 0)
        return folder;
    return path_join(documents_folder(), "Screenshots");
}

bool screenshots_output_folder_set(const char* folder)
{
    return globals_ini_write_string(SCREENSHOTS_SECTION, SCREENSHOTS_FOLDER_KEY, folder ? folder : "");
}

String screenshots_demo_folder()
{
    if (g_demo_folder.length > 0)
        return g_demo_folder;
    return path_join(framework_install_folder_of(app_folder()), "screenshots");
}

void screenshots_demo_folder_set(const char* folder) { g_demo_folder = String::from_cstr(folder ? folder : ""); }

String screenshots_website_path(int catalogue, int number)
{
    String name;
    // The two digits are a minimum: catalogue 3 with number 7 gives "ss3-07.jpg", number 120 gives
    // "ss3-120.jpg".
    name.format("ss%d-%02d.jpg", catalogue, number);
    return path_join(screenshots_output_folder(), name.data);
}

String screenshots_help_path(int catalogue, const char* name)
{
    String sub;
    sub.format("%d", catalogue);
    return path_join(path_join(screenshots_output_folder(), sub.data), name);
}

bool screenshot_window_save(WindowBase& window, int catalogue, int number, const char* name)
{
    // The name picks both the path and the capture flags; with a name, number is not used.
    const String path = name ? screenshots_help_path(catalogue, name) : screenshots_website_path(catalogue, number);
    const String folder = path_parent(path);
    // A folder that cannot be made fails the save, which says so.
    (void)create_folders(folder.data);
    const bool ok = window.hwnd &&
                    window.capture_save(path.data, name ? SCREENSHOTS_HELP_FLAGS : SCREENSHOTS_WEBSITE_FLAGS,
                                        SCREENSHOTS_QUALITY, 1.0);
    told(path, ok);
    return ok;
}

bool screenshot_control_save(Control& control, int catalogue, const char* name)
{
    const String path = screenshots_help_path(catalogue, name);
    (void)create_folders(path_parent(path).data);
    const bool ok = control.image_save(path.data, 4, 1.0);
    told(path, ok);
    return ok;
}

ScreenshotSavedFn screenshot_saved_hook_set(ScreenshotSavedFn fn)
{
    const ScreenshotSavedFn old = g_saved;
    g_saved = fn;
    return old;
}

int screenshots_scaled(int doubled)
{
    // At 144 dpi a doubled 800 becomes 400 * 1.5 = 600 pixels. An unusable dpi counts as 96, and
    // halves round away from zero, so 801 at 96 dpi gives 401.
    const int dpi = screen_dpi_y() > 0 ? screen_dpi_y() : 96;
    return int(std::lround(double(doubled) / 2.0 * double(dpi) / 96.0));
}

void screenshots_size_to(WindowBase& w, int doubled_width, int doubled_height)
{
    Rect r = w.rect_get();
    // Right and bottom are inclusive: left 100 and a width of 400 end at 499.
    r.right = r.left + screenshots_scaled(doubled_width) - 1;
    r.bottom = r.top + screenshots_scaled(doubled_height) - 1;
    w.rect_set(r);
    w.layout();
}

// g_shown points at the local copy, so it is valid only while open runs. Both the hook and the
// earlier pointer are put back afterwards, which lets runs nest and leaves nothing behind when
// open shows no window.
void screenshots_modal_run(const std::function<void()>& open, const std::function<void(WindowBase&)>& shown)
{
    std::function<void(WindowBase&)> action = shown;
    std::function<void(WindowBase&)>* before = g_shown;
    g_shown = &action;
    const PromptShownHook old = prompt_shown_hook_set(modal_shown);
    open();
    (void)prompt_shown_hook_set(old);
    g_shown = before;
}

} // namespace kx
