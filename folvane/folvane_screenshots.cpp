// The text editor's documentation pictures: the window at its fixed size
// with two demo documents open (website image 01). The documents are the
// tool's own prepared files, closed again afterwards; the window's size
// comes back with the report's own restore.

#include "folvane/folvane_window.h"
#include "folvane/screenshots_output.h"

#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "window/kx_message_box.h"

namespace kx {

namespace {

inline constexpr int EDITOR_CATALOGUE = 37126;

} // namespace

void FolvaneWindow::screenshots_take()
{
    if (!hwnd)
        return;
    const WindowRef self(this);
    const int before = documents.count;
    const String demo = path_join(screenshots_demo_folder(), "editor");
    int opened = 0;
    for (const char* name : {"notes.txt", "letter.txt"}) {
        const String path = path_join(demo, name);
        if (!path_exists(path.data) || open(path.data, DOCUMENT_OPEN_ORDINARY) != 0) {
            String text;
            text.format("Unable to load \"%s\".", path.data);
            kx::message_box("Error", text.data, MESSAGE_BOX_ERROR, this, nullptr);
            if (!self.alive())
                return;
            continue;
        }
        ++opened;
    }
    if (!self.alive())
        return;
    client_size_set(screenshots_scaled(1200), screenshots_scaled(860));
    layout();
    (void)screenshot_window_save(*this, EDITOR_CATALOGUE, 1, nullptr);
    // The documents the tool opened, and only those, are closed again.
    while (self.alive() && opened-- > 0 && documents.count > before)
        document_close_current();
}

} // namespace kx
