/*
 * Changes or removes notification icons that already exist, and shows progress on the main
 * window's taskbar button. The progress calls share one holder, which taskbar_list_init must fill
 * first; until then, and after taskbar_list_release, they answer false. Exceptions thrown by the
 * taskbar object's calls are caught here and turn into false.
 */
#include "system/gdi/kx_tray.h"

#include "platform/win/pf_win_taskbar.h"
#include "platform/win/pf_win_tray.h"
#include "system/ole/kx_com_object.h"
#include "system/process/kx_main_window.h"

namespace kx {

namespace {

constexpr int k_tip_units = 127;

struct TaskbarHolder {
    ComObject object;
    PfTaskbarList3* list = nullptr; // a reference of its own
};

// Lives as long as the program: the object is released by
// taskbar_list_release, never by a static destructor after OLE is gone.
TaskbarHolder& holder()
{
    static auto* h = new TaskbarHolder;
    return *h;
}

void list_drop(TaskbarHolder& h)
{
    // The holder's pointer is cleared before the call, so a release that throws leaves no stale
    // pointer behind; the interface goes before the object it came from.
    PfTaskbarList3* list = h.list;
    h.list = nullptr;
    try {
        if (list)
            list->release();
    } catch (...) {
    }
    h.object.release();
}

} // namespace

// --- Notification area ---

bool tray_icon_delete(HWND hwnd, uint32_t id)
{
    if (!hwnd)
        return false;
    PfNotifyIconDataA data;
    data.hwnd = hwnd;
    data.id = id;
    return pf_shell_notify_icon_a(PF_NIM_DELETE, &data);
}

bool tray_icon_set_icon(HWND hwnd, uint32_t id, HICON icon)
{
    if (!hwnd)
        return false;
    PfNotifyIconDataA data;
    data.hwnd = hwnd;
    data.id = id;
    // The flag names the one field to change, so the tip stays as it is.
    data.flags = PF_NIF_ICON;
    data.icon = icon;
    return pf_shell_notify_icon_a(PF_NIM_MODIFY, &data);
}

bool tray_icon_set_tip_w(HWND hwnd, uint32_t id, const char16_t* text)
{
    if (!hwnd)
        return false;
    PfNotifyIconDataW data;
    data.hwnd = hwnd;
    data.id = id;
    data.flags = PF_NIF_TIP;
    // Stops at 127 units, which leaves the last of the tip's 128 for the zero; longer text is cut.
    for (int i = 0; text && i < k_tip_units && text[i]; ++i)
        data.tip[i] = text[i];
    return pf_shell_notify_icon_w(PF_NIM_MODIFY, &data);
}

// --- Taskbar progress ---

bool taskbar_list_init()
{
    TaskbarHolder& h = holder();
    // A second init lets go of the old references first, so they do not leak.
    list_drop(h);
    // The shell's class is one of ours here: it goes into the class table
    // before the first creation.
    pf_taskbar_list_class_register();
    try {
        void* list = nullptr;
        if (h.object.create_clsid(PF_CLSID_TASKBARLIST) && h.object.query(PF_IID_ITASKBARLIST3, &list)) {
            h.list = static_cast<PfTaskbarList3*>(list);
            // If hr_init fails, control falls to the list_drop below, so no half-ready list is
            // kept.
            if (!pf_hr_failed(h.list->hr_init()))
                return true;
        }
    } catch (...) {
    }
    list_drop(h);
    return false;
}

bool taskbar_progress_state(uint32_t state)
{
    TaskbarHolder& h = holder();
    if (!h.list)
        return false;
    try {
        return !pf_hr_failed(h.list->set_progress_state(main_window_handle(), state));
    } catch (...) {
        return false;
    }
}

bool taskbar_progress_clear() { return taskbar_progress_state(PF_TBPF_NOPROGRESS); }

bool taskbar_progress_busy() { return taskbar_progress_state(PF_TBPF_INDETERMINATE); }

bool taskbar_progress_value(int permille)
{
    TaskbarHolder& h = holder();
    if (!h.list)
        return false;
    try {
        return !pf_hr_failed(
            h.list->set_progress_value(main_window_handle(), static_cast<uint64_t>(permille), 1000));
    } catch (...) {
        return false;
    }
}

bool taskbar_progress_fraction(double f)
{
    double v = f * 1000.0;
    // Written as a negated test so that NaN becomes 0 too, since casting NaN to int is undefined.
    // 0.4567 gives 456, as the cast truncates, and 1.7 is held at 1000.
    if (!(v > 0.0))
        v = 0.0;
    if (v > 1000.0)
        v = 1000.0;
    return taskbar_progress_value(static_cast<int>(v));
}

void taskbar_list_release() { list_drop(holder()); }

} // namespace kx
