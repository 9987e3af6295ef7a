// The long-operation windows installed behind the lower libraries' hooks.

#include "dialogs/kx_long_operation_windows.h"

#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_progress_dialog.h"
#include "net/kx_http_request.h"
#include "net/kx_net_windows.h"
#include "system/process/kx_busy_latch.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_update_check.h"

namespace kx {

namespace {

// Fills the lower libraries' tables of window calls with functions that open progress dialogs,
// busy windows and message boxes. The tables pass a window as void*: an open function returns the
// handle, the others cast it back, and the close function ends it. Functions that pump messages
// may see their window destroyed meanwhile, so they hold a WindowRef and ask it before touching
// the object. Installing remembers the tables found, and uninstalling puts them back.
bool g_installed = false;
const HttpProgressDialogCalls* g_previous_http = nullptr;
const NetWindowCalls* g_previous_net = nullptr;
const UpdateCheckCalls* g_previous_update = nullptr;
// True when there was an update-check table to copy; uninstalling restores that table only then.
bool g_update_replaced = false;
UpdateCheckCalls g_update_calls{};

// A cast from void* adjusts nothing between base and derived class, so the handle must have gone
// in as a ProgressDialog*, as http_create does.
ProgressDialog* dialog_of(void* p) { return static_cast<ProgressDialog*>(p); }
BusyWindow* busy_of(void* p) { return static_cast<BusyWindow*>(p); }

// --- HTTP requests behind a dialog ---

void* http_create(WindowBase* parent, const char* title, const char* text, const Icon* icon, uint32_t dialog_flags)
{
    auto* d = new ProgressDialog();
    if (icon)
        d->icon_set(const_cast<Icon*>(icon));
    // Taken before open, during which the dialog may be destroyed. It is deleted here only if
    // still alive, which avoids a second delete; the caller then gets null.
    const WindowRef self(d);
    if (!d->open(parent, title, text, dialog_flags) || !self.alive() || !d->hwnd) {
        if (self.alive())
            delete d;
        return nullptr;
    }
    return d;
}

void http_text_set(void* dialog, const char* text)
{
    if (dialog)
        dialog_of(dialog)->text_set(text);
}

bool http_progress_update(void* dialog, double fraction)
{
    // Without a dialog the answer is false, as in http_tick.
    return dialog && dialog_of(dialog)->progress_update(fraction);
}

bool http_tick(void* dialog) { return dialog && dialog_of(dialog)->tick(); }

void http_destroy(void* dialog) { delete dialog_of(dialog); }

const HttpProgressDialogCalls k_http_calls = {http_create, http_text_set, http_progress_update, http_tick,
                                              http_destroy};

// --- The network windows ---

void* net_progress_open(WindowBase* parent, const char* title, const char* text, const Icon* icon)
{
    return http_create(parent, title, text, icon, 0);
}

void net_progress_set(void* dialog, double fraction)
{
    // The answer is dropped here; this table's callers learn of a cancel through
    // net_progress_cancelled.
    if (dialog)
        dialog_of(dialog)->progress_update(fraction);
}

bool net_progress_cancelled(void* dialog)
{
    if (!dialog)
        return false;
    ProgressDialog* d = dialog_of(dialog);
    const WindowRef self(d);
    // Pumping lets a click on the dialog take effect before the question is answered.
    messages_pump();
    // A dialog that vanished during the pump counts as cancelled. The order matters: aborted() is
    // reached only while the object exists.
    return !self.alive() || d->aborted();
}

void net_progress_close(void* dialog) { delete dialog_of(dialog); }

uint32_t box_flags(int kind)
{
    switch (kind) {
    case NET_BOX_ABORTED: return MESSAGE_ICON_ABORT;
    case NET_BOX_SUCCESS: return MESSAGE_ICON_SUCCESS;
    case NET_BOX_INFORMATION: return MESSAGE_ICON_INFORMATION;
    // NET_BOX_ERROR and unlisted kinds alike get the error icon.
    default: return MESSAGE_ICON_ERROR;
    }
}

void net_box_show(WindowBase* parent, int kind, const char* title, const char* text, const char* detail)
{
    // Only a non-empty detail needs the window with a separate text; null titles and texts become
    // "".
    if (detail && *detail) {
        TextMessageWindow w;
        w.run(parent, title ? title : "", text ? text : "", detail, box_flags(kind));
        return;
    }
    MessageWindow w;
    w.run(parent, title ? title : "", text ? text : "", box_flags(kind));
}

void* net_busy_open(WindowBase* owner, const char* title, const char* text, const Icon* icon)
{
    auto* b = new BusyWindow();
    if (icon)
        b->icon_set(const_cast<Icon*>(icon));
    b->open(owner, title, text, BUSY_ABORT_BUTTON | BUSY_ESCAPE_ABORTS);
    return b;
}

void net_busy_text_set(void* busy, const char* text)
{
    if (busy)
        busy_of(busy)->text_set(text);
}

// Works as net_progress_cancelled does: pump, then count a destroyed window as aborted.
bool net_busy_aborted(void* busy)
{
    if (!busy)
        return false;
    BusyWindow* b = busy_of(busy);
    const WindowRef self(b);
    messages_pump();
    return !self.alive() || b->aborted();
}

void net_busy_close(void* busy)
{
    BusyWindow* b = busy_of(busy);
    // A null handle skips the close, and deleting null does nothing.
    if (b)
        b->close();
    delete b;
}

// Gives the topmost modal window over the parent, so that a new window is owned by the one in
// front. A null or no longer valid parent comes back unchanged, without being dereferenced.
WindowBase* net_modal_owner(WindowBase* parent)
{
    if (!parent || !WindowBase::is_valid(parent))
        return parent;
    WindowBase* top = parent->modal_topmost_get();
    return top ? top : parent;
}

// hwnd is read last, once the pointer is known to be a valid window.
bool net_window_alive(WindowBase* window) { return window && WindowBase::is_valid(window) && window->hwnd; }

// The result window of the server tests and the Locate Mail Server tool's
// windows are not part of the dialog kit yet: they keep their defaults
// (never repeated, closed), and the tool's input window its default
// (cancelled) until the input windows come.
const NetWindowCalls k_net_calls = {
    net_progress_open, net_progress_set,  net_progress_cancelled, net_progress_close, net_box_show,
    net_busy_open,     net_busy_text_set, net_busy_aborted,       net_busy_close,     busy_latch_take,
    busy_latch_release, net_modal_owner,  net_window_alive,       nullptr,            nullptr,
    nullptr,
};

// The installed table is this writable copy, since three of its entries are taken over from the
// table before it. It is static because the network library is given its address.
NetWindowCalls g_net_calls{};

// --- The update check's busy window: the global one ---

void* update_busy_open(WindowBase* owner, const char* title, const char* text)
{
    return busy_window_open(owner, title, text, 0, nullptr);
}

void update_busy_close(void* busy)
{
    // Closes the global busy window only if it is still the one this handle stands for; another
    // may have taken its place.
    if (busy && busy == busy_window_current)
        busy_window_close();
}

} // namespace

void long_operation_windows_install()
{
    // A second install would remember these very tables as the previous ones, and uninstalling
    // could no longer bring back the real ones.
    if (g_installed)
        return;
    g_installed = true;
    g_previous_http = http_progress_dialog_set(&k_http_calls);
    // The result and tool windows installed before these stay.
    g_net_calls = k_net_calls;
    // With no earlier table the three entries stay null, as in k_net_calls.
    if (const NetWindowCalls* before = net_window_calls()) {
        g_net_calls.result_show = before->result_show;
        g_net_calls.input_ask = before->input_ask;
        g_net_calls.locate_window_show = before->locate_window_show;
    }
    g_previous_net = net_window_calls_set(&g_net_calls);
    // The update check's other windows stay; only its busy window changes.
    g_previous_update = update_check_calls_set(nullptr);
    g_update_replaced = g_previous_update != nullptr;
    if (g_update_replaced) {
        // The whole table is copied first, so that only the two busy entries differ from the
        // earlier one.
        g_update_calls = *g_previous_update;
        g_update_calls.busy_open = update_busy_open;
        g_update_calls.busy_close = update_busy_close;
        update_check_calls_set(&g_update_calls);
    } else {
        update_check_calls_set(nullptr);
    }
}

// Does nothing unless installed. Clearing the flag allows a later install, which reads the current
// tables afresh.
void long_operation_windows_uninstall()
{
    if (!g_installed)
        return;
    g_installed = false;
    http_progress_dialog_set(g_previous_http);
    net_window_calls_set(g_previous_net);
    if (g_update_replaced)
        update_check_calls_set(g_previous_update);
    g_update_replaced = false;
    // The hooks are already back by now, so a global busy window still open is closed here
    // directly.
    busy_window_close();
}

} // namespace kx
