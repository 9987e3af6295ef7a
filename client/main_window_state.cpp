// The main window's state file.

#include "client/main_window_state.h"

#include "controls/bars/kx_toolbar.h"
#include "controls/base/kx_control.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"
#include "window/kx_window_base.h"

namespace ostrel {

using namespace kx;

// Loading and saving both run through here, so the names and their order are the same in either
// direction.
bool main_window_state_exchange(Serializer& s, MainWindowState& state)
{
    bool ok = true;
    // Loading, a missing entry simply leaves its value.
    if (!s.exchange_string("MainWindowPosition", state.position) && s.saving)
        ok = false;
    if (!s.exchange_bool("ToolbarShown", state.toolbar_shown) && s.saving)
        ok = false;
    if (state.toolbar)
        state.toolbar->settings_exchange(s, "Toolbar");
    if (state.window) {
        if (!state.window->options_exchange(s) && s.saving)
            ok = false;
    }
    // A failing control only clears ok; the ones after it still get their turn.
    for (Control* c : state.controls)
        if (c && !c->value_exchange(s) && s.saving)
            ok = false;
    return ok;
}

bool main_window_state_load(const char* path, MainWindowState& state)
{
    GlobFile g;
    if (!g.open_record(path, true, 0)) {
        (void)g.close();
        return false;
    }
    (void)main_window_state_exchange(g, state);
    (void)g.close();
    // True once the record opened, even when entries were missing from it.
    return true;
}

bool main_window_state_save(const char* path, MainWindowState& state)
{
    GlobFile g;
    // The exchange counts a missed entry as a failure only in this direction, so it is set first.
    g.saving = 1;
    if (!g.create(path) || !g.record_begin(0)) {
        (void)g.close();
        return false;
    }
    bool ok = main_window_state_exchange(g, state);
    // commit and close stand left of &&, so both run even after an earlier failure.
    ok = g.commit() && ok;
    return g.close() && ok;
}

} // namespace ostrel
