// The message windows behind the lower libraries' hooks, and the
// ready-made boxes that exist only as message windows.

#include "controls/windows/kx_message_window.h"

#include "controls/windows/kx_control_message_window.h"
#include "core/runtime/kx_product.h"
#include "files/ops/kx_batch.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/threads/pf_thread.h"
#include "system/assoc/kx_assoc.h"
#include "system/errors/kx_fatal_box.h"
#include "system/report/kx_crash.h"
#include "system/shell/kx_shell.h"
#include "window/kx_framework.h"
#include "window/kx_window_proc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

namespace {

// The thread that installed the windows: the GUI thread.
uint32_t g_gui_thread = 0;
// Windows may show only while this is set. A second install returns at it, so the saved hooks
// below stay those of the earlier owners and not the functions of this file.
bool g_installed = false;
MessageBoxHook g_previous_box = nullptr;
ShellBoxFn g_previous_shell = nullptr;
BatchMessageFn g_previous_batch = nullptr;
AssociationWindows g_previous_assoc;
ControlMessageHook g_previous_control_message = nullptr;

// A window may show now: on the GUI thread, outside a fault handler, with
// the framework running.
bool windows_usable()
{
    // All four must hold. Where a caller here tests this and gets false, it hands its text to the
    // matching default box instead of dropping it.
    return g_installed && pf_current_thread_id() == g_gui_thread && !crash_in_progress() && framework_initialised();
}

// The buttons a request asks for.
void request_buttons_add(MessageWindow& w, MessageBoxButtons buttons)
{
    // A button's place in the adding order is its answer, so the order here is part of the result:
    // with YES_NO_CANCEL, Yes answers 0, No 1 and Cancel 2; with RETRY_ABORT, Retry answers 0 and
    // Abort 1.
    switch (buttons) {
    case MessageBoxButtons::OK: w.ok_button_add(); break;
    case MessageBoxButtons::OK_CANCEL: w.ok_cancel_buttons_add(); break;
    case MessageBoxButtons::YES_NO: w.yes_no_buttons_add(); break;
    case MessageBoxButtons::YES_NO_CANCEL:
        w.yes_no_buttons_add();
        w.cancel_button_add();
        break;
    case MessageBoxButtons::RETRY_ABORT:
        w.retry_button_add();
        w.abort_button_add();
        break;
    case MessageBoxButtons::RETRY_CANCEL:
        w.retry_button_add();
        w.cancel_button_add();
        break;
    }
}

// The icon follows from the title: exactly "Error", case included, gets the error icon; any other
// title, or null, gets the information icon.
void shell_box(const char* title, const char* text)
{
    const bool error = title && std::strcmp(title, "Error") == 0;
    message_window_box(title, text, error ? MESSAGE_ICON_ERROR : MESSAGE_ICON_INFORMATION, nullptr, nullptr);
}

void batch_box(const char* text, const char* caption)
{
    message_window_box(caption ? caption : "Error", text, MESSAGE_ICON_ERROR, nullptr, nullptr);
}

// Maps button numbers to association answers. A plain message reports OK however it was ended. A
// question reports OK for button 0 alone, so Cancel (1), a closed box (-1) and the end of the
// session (-2) all count as cancelled.
int association_box(HWND owner, const String& text, const char* caption, uint32_t flags)
{
    MessageWindow w;
    // An exact comparison, not a bit test: a question flag combined with other bits would be shown
    // as a plain message with one button.
    const bool question = flags == ASSOC_BOX_QUESTION;
    if (question)
        w.ok_cancel_buttons_add();
    else
        w.ok_button_add();
    const int r = w.run(window_from_handle(owner), caption, text.data ? text.data : "",
                        question ? flags | MESSAGE_FIRST_DEFAULT : flags);
    if (!question)
        return ASSOC_ANSWER_OK;
    return r == 0 ? ASSOC_ANSWER_OK : ASSOC_ANSWER_CANCEL;
}

void control_message_box(const ControlMessageRequest& request)
{
    if (!windows_usable()) {
        control_message_default(request);
        return;
    }
    control_message_window_run(request);
}

void fatal_window(const char* message)
{
    if (!windows_usable()) {
        fatal_box_show(message);
        return;
    }
    std::string title = "FATAL ERROR - ";
    title += product_info.product_name ? product_info.product_name : "";
    MessageWindow w;
    w.ok_button_add();
    // 0x1014 is MESSAGE_CLOSE_ENABLED (0x1000), MESSAGE_CANCELLABLE (0x10) and
    // MESSAGE_FIRST_DEFAULT (0x4). The result is not used, since OK is the one button.
    w.run(nullptr, title.c_str(), message ? message : "", MESSAGE_ICON_DEATH | 0x1014);
}

void fatal_window_w(const char16_t* message)
{
    if (!windows_usable()) {
        fatal_box_show_w(message);
        return;
    }
    MessageWindow w;
    w.ok_button_add();
    w.run_w(nullptr, u"FATAL ERROR", message ? message : u"", MESSAGE_ICON_DEATH | 0x1014);
}

} // namespace

namespace {

// Sets up a box for the request and runs it.
int request_run(MessageWindow& w, const MessageBoxRequest& request)
{
    w.icon_set(request.icon);
    request_buttons_add(w, request.buttons);
    // The plain box offers Exit in its window menu.
    w.exit_offered = request.buttons == MessageBoxButtons::OK;
    // A system-modal box gets no parent, even if the request names one, and is kept topmost
    // instead.
    WindowBase* parent = request.system_modal ? nullptr : request.parent;
    if (request.system_modal)
        w.topmost = true;
    if (request.wide)
        return w.MessageWindow::run_w(parent, request.title_w, request.text_w ? request.text_w : u"", request.flags);
    return w.MessageWindow::run(parent, request.title, request.text ? request.text : "", request.flags);
}

} // namespace

int message_window_show(const MessageBoxRequest& request)
{
    // Off the GUI thread or before the framework runs no window can show:
    // the box goes where a headless run's messages go.
    if (!windows_usable())
        return message_box_default(request);
    // Only the text matching the request's width counts, and an empty detail is treated like none,
    // so no empty editbox appears.
    const bool has_detail = request.wide ? (request.detail_w && *request.detail_w) : (request.detail && *request.detail);
    if (!has_detail) {
        MessageWindow w;
        return request_run(w, request);
    }
    // The detail text in its read-only box, the window as wide as it likes.
    TextMessageWindow w;
    // Zero or less leaves the editbox's own minimum height in place.
    if (request.detail_lines > 0)
        w.detail.minimum_lines = request.detail_lines;
    if (request.wide)
        w.detail_set_w(request.detail_w);
    else
        w.detail_set(request.detail);
    // The request is const, so the extra flag goes into a copy; the caller's flags stay as they
    // were.
    MessageBoxRequest r = request;
    r.flags |= MESSAGE_FREE_WIDTH;
    return request_run(w, r);
}

void message_window_box(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* caption_icon)
{
    MessageBoxRequest r;
    r.parent = parent;
    r.title = title;
    r.text = text;
    r.flags = flags | 0x1014;
    r.icon = caption_icon;
    // Goes through the framework's box and not straight to a window, so whatever hook is set
    // decides how the text is shown. With the windows installed that is message_window_show, which
    // also checks the thread.
    message_box_show(r);
}

bool branch_delete_confirm_w(const char16_t* text, WindowBase* parent)
{
    MessageWindow w;
    w.icon_set(message_stock_icon("Delete"));
    w.yes_no_buttons_add();
    // Yes was added first and answers 0. No and the negative results of a box that ended without a
    // button all give false, so the branch is deleted only on an explicit Yes.
    return w.run_w(parent, u"Delete Branch?", text, MESSAGE_ICON_QUESTION | MESSAGE_FIRST_DEFAULT) == 0;
}

int save_scope_ask(const Vector<String>& button_texts, WindowBase* parent)
{
    MessageWindow w;
    w.icon_set(message_stock_icon("Save As"));
    w.buttons_add(button_texts);
    // The number indexes button_texts, but it is negative when the box ended without a button;
    // callers must test for that before using it as an index.
    return w.run(parent, "Save To File",
                 "Do you wish to save the current selection or the entire editbox contents?", MESSAGE_ICON_QUESTION);
}

void message_windows_install()
{
    // Recorded before the test below, so a repeated call updates the thread without hooking again.
    g_gui_thread = pf_current_thread_id();
    if (g_installed)
        return;
    g_installed = true;
    g_previous_box = message_box_hook_set(message_window_show);
    g_previous_shell = shell_box_hook_set(shell_box);
    g_previous_batch = batch_message_hook_set(batch_box);
    // Setting an empty table is how the current one is read. Only its message entry is then
    // replaced, so the other entries stay in force, and the untouched copy is kept for
    // uninstalling.
    AssociationWindows windows = association_windows_set(AssociationWindows{});
    g_previous_assoc = windows;
    windows.message = association_box;
    association_windows_set(windows);
    g_previous_control_message = control_message_hook_set(control_message_box);
    pf_fatal_handler_set(fatal_window);
    pf_fatal_handler_w_set(fatal_window_w);
}

void message_windows_uninstall()
{
    if (!g_installed)
        return;
    // Cleared first, so windows_usable already refuses while the hooks are being put back.
    g_installed = false;
    message_box_hook_set(g_previous_box);
    shell_box_hook_set(g_previous_shell);
    batch_message_hook_set(g_previous_batch);
    association_windows_set(g_previous_assoc);
    control_message_hook_set(g_previous_control_message);
    // The fatal handlers were not saved at installation; they return to the plain fatal boxes,
    // whatever was set before.
    fatal_box_install();
    fatal_box_install_w();
}

} // namespace kx
