// The system services' windows behind their engines' hooks.

#include "dialogs/kx_system_service_windows.h"

#include "controls/windows/kx_message_window.h"
#include "system/report/kx_feedback.h"
#include "window/kx_message_box.h"

namespace kx {

namespace {

// Puts the association page, its success window and two message boxes for the feedback engine
// behind the engines' hooks, and takes them out again. Install keeps the hooks it found in the
// variables below and uninstall reads them back, so one flag guards the pair and a repeated call
// of either does nothing.
bool g_installed = false;
AssociationWindows g_previous_assoc;
const FeedbackCalls* g_previous_feedback = nullptr;

void feedback_error_box(WindowBase* owner, const char* title, const char* text)
{
    message_box(title, text, MESSAGE_ICON_ERROR, owner, nullptr);
}

void feedback_message_window(WindowBase* owner, const char* title, const char* text)
{
    message_box(title, text, MESSAGE_ICON_INFORMATION, owner, nullptr);
}

const FeedbackCalls k_feedback_calls = {feedback_error_box, feedback_message_window};

} // namespace

void system_service_windows_install()
{
    if (g_installed)
        return;
    g_installed = true;
    // The message box stays whatever the message windows installed.
    AssociationWindows windows = association_windows_set(AssociationWindows{});
    // Kept before two members are overwritten, so uninstall gets back the hooks that were in
    // force.
    g_previous_assoc = windows;
    windows.dialog = association_page_run;
    windows.success = association_success_run;
    association_windows_set(windows);
    g_previous_feedback = feedback_calls_set(&k_feedback_calls);
}

void system_service_windows_uninstall()
{
    if (!g_installed)
        return;
    g_installed = false;
    // Fetched again rather than taken from the saved copy, so other members changed since the
    // install stay.
    AssociationWindows windows = association_windows_set(AssociationWindows{});
    windows.dialog = g_previous_assoc.dialog;
    windows.success = g_previous_assoc.success;
    association_windows_set(windows);
    feedback_calls_set(g_previous_feedback);
}

} // namespace kx
