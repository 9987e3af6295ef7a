// The update check's windows, over the message windows.

#include "controls/windows/kx_update_windows.h"

#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_text_window.h"
#include "system/input/kx_input.h"
#include "system/report/kx_update_check.h"
#include "window/kx_message_box.h"

namespace kx {

namespace {

// The calls that were in force before update_windows_install, kept so that uninstall can hand them
// back. It means something only while g_installed is true.
const UpdateCheckCalls* g_previous = nullptr;
// Keeps a second install from recording k_calls as its own predecessor, after which uninstall
// could no longer restore the earlier calls.
bool g_installed = false;

// The revision history in a text window with Copy, Save, Print and Exit.
void history_in_text_window(WindowBase* owner, const char* title, const String& text)
{
    const String body = text;
    text_window_show(owner, title, body.length > 0 ? body.data : "", nullptr,
                     TEXT_WINDOW_COPY | TEXT_WINDOW_SAVE | TEXT_WINDOW_PRINT | TEXT_WINDOW_EXIT);
}

// Never null: it starts at the default and update_text_window_set turns null into the default, so
// text_window calls it unchecked.
UpdateTextWindowFn g_text_window = history_in_text_window;

void wait_cursor(bool on)
{
    if (on)
        wait_cursor_push();
    else
        wait_cursor_pop();
}

// The busy window comes later: the check runs without one.
void* busy_open(WindowBase*, const char*, const char*) { return nullptr; }
void busy_close(void*) {}

void box(WindowBase* owner, const char* title, const char* text, int kind)
{
    message_box(title, text, kind == UPDATE_BOX_ERROR ? MESSAGE_ICON_ERROR : MESSAGE_ICON_INFORMATION, owner,
                nullptr);
}

// Looks g_text_window up at each call, so a replacement takes effect even after k_calls has been
// installed.
void text_window(WindowBase* owner, const char* title, const String& text) { g_text_window(owner, title, text); }

const UpdateCheckCalls k_calls = {wait_cursor, busy_open, busy_close, box, update_new_version_box, text_window};

} // namespace

int update_new_version_box(WindowBase* owner, const char* title, const char* text)
{
    MessageWindow w;
    w.button_add("Download~!~Download and install the new version.", nullptr, nullptr, nullptr);
    w.button_add("History~!~View the product's revision history.", nullptr, nullptr, nullptr);
    w.button_add("Home Page~!~Open the product's home page in a browser.", nullptr, nullptr, nullptr);
    w.cancel_button_add();
    // The switch reads r as the button's place in the order of the button_add calls: History was
    // added second, so 1 gives UPDATE_BUTTON_HISTORY. Reordering the buttons means reordering the
    // cases. Every other result counts as closed.
    const int r = w.run(owner, title, text, MESSAGE_ICON_INFORMATION | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    switch (r) {
    case 0: return UPDATE_BUTTON_DOWNLOAD;
    case 1: return UPDATE_BUTTON_HISTORY;
    case 2: return UPDATE_BUTTON_HOME_PAGE;
    default: return UPDATE_BUTTON_CLOSE;
    }
}

UpdateTextWindowFn update_text_window_set(UpdateTextWindowFn fn)
{
    UpdateTextWindowFn previous = g_text_window;
    g_text_window = fn ? fn : history_in_text_window;
    return previous;
}

void update_windows_install()
{
    if (g_installed)
        return;
    g_installed = true;
    g_previous = update_check_calls_set(&k_calls);
}

void update_windows_uninstall()
{
    // Without a matching install g_previous may be null or stale, so nothing is put back.
    if (!g_installed)
        return;
    g_installed = false;
    update_check_calls_set(g_previous);
}

} // namespace kx
