// Where a window is and was: the position text of its current state,
// applied from and saved to a settings store.

#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "system/gdi/kx_screen.h"
#include "system/registry/kx_registry_key.h"
#include "window/kx_position_text.h"
#include "window/kx_window_base.h"

#include <cstring>

namespace kx {

namespace {

const char* key_or_default(const char* key) { return key && *key ? key : "WindowPosition"; }

// Every monitor's area and work area, for fitting a position into them.
struct MonitorAreas {
    Vector<Rect> areas;
    Vector<Rect> works;
    MonitorAreas()
    {
        for (int i = 0; i < monitor_count(); ++i) {
            if (const DisplayMonitor* m = monitor_entry(i)) {
                areas.add(m->monitor);
                works.add(m->work);
            }
        }
        if (areas.count == 0) {
            areas.add(work_area());
            works.add(work_area());
        }
    }
};

} // namespace

Rect WindowBase::placement_bounds() const
{
    if (is_valid(parent) && parent != this)
        return parent->monitor_work_area_get();
    return monitor_work_area_get();
}

Rect WindowBase::anchor_bounds(const Rect& anchor) const
{
    if (is_valid(parent) && parent != this)
        return parent->monitor_work_area_get();
    const MonitorAreas monitors;
    return *monitors.works.get(position_monitor_for(monitors.areas.get(0), monitors.areas.count, anchor));
}

bool WindowBase::position_text(String* out) const
{
    if (!out || !hwnd)
        return false;
    if (flag_test(WINDOW_MAXIMIZED)) {
        *out = position_text_format(restore_rect, position_mode_state(maximize_mode));
        return true;
    }
    *out = position_text_format(normal_rect_get(), POSITION_NORMAL);
    return true;
}

void WindowBase::position_text_get(String* out) const
{
    if (!out)
        return;
    if (!position_text(out))
        *out = position_text_stored;
}

bool WindowBase::position_text_apply(const char* text)
{
    if (!text || !*text || flag_test(WINDOW_FIXED_SIZE))
        return false;
    if (flag_test(WINDOW_MAXIMIZED))
        maximized_set(false, MAXIMIZE_QUIET);
    const MonitorAreas monitors;
    // A modal window stays on its owner's monitor.
    Rect owner_work;
    const bool modal_child = flag_test(WINDOW_SHOWN_MODAL) && is_valid(parent);
    if (modal_child)
        owner_work = parent->monitor_work_area_get();
    Rect r;
    int state = POSITION_NORMAL;
    if (!position_text_fit(text, int(std::strlen(text)), monitors.areas.get(0), monitors.works.get(0),
                           monitors.areas.count, modal_child ? &owner_work : nullptr, &r, &state))
        return false;
    rect_set(r, 0);
    if (state != POSITION_NORMAL) {
        maximized_set(true, position_state_mode(state));
        // The text's rectangle is the normal one, even where the system
        // gave the window another size.
        restore_rect = r;
    }
    return true;
}

bool WindowBase::position_load(Serializer* store, const char* key)
{
    if (!store || !hwnd)
        return false;
    store->saving = 0;
    Var v;
    if (store->value(key_or_default(key), v)) {
        const String text = v.as_string();
        if (text.data && position_text_apply(text.data)) {
            position_loaded = true;
            return true;
        }
    }
    position_loaded = false;
    return false;
}

bool WindowBase::position_save(Serializer* store, const char* key)
{
    if (!store)
        return false;
    store->saving = 1;
    Var v;
    if (hwnd) {
        String text;
        position_text(&text);
        v.set_string(text);
    } else {
        if (position_text_stored.length == 0)
            return false;
        v.set_string(position_text_stored);
    }
    return store->value(key_or_default(key), v);
}

bool WindowBase::position_load_registry(const char* path, const char* value)
{
    if (!path || !*path)
        return false;
    RegistryKey key;
    if (key.open_path(path, REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return false;
    return position_load(&key, value);
}

bool WindowBase::position_save_registry(const char* path, const char* value)
{
    if (!path || !*path || !hwnd)
        return false;
    RegistryKey key;
    if (key.open_path(path, 0, REGKEY_ACCESS_WRITE) == 0)
        return false;
    String text;
    if (!position_text(&text))
        return false;
    return key.set_string(key_or_default(value), text.data ? text.data : "");
}

bool WindowBase::position_restore()
{
    return position_load_registry(position_registry_path.data, position_registry_value.data);
}

void WindowBase::position_load_once()
{
    if (position_loaded)
        return;
    position_loaded = true;
    position_restore();
}

} // namespace kx
