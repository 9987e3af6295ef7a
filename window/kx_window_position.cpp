// Where a window is and was: the position text of its current state,
// applied from and saved to a settings store.

#include "core/numbers/kx_numeric.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "draw/kx_font.h"
#include "draw/kx_units.h"
#include "system/gdi/kx_screen.h"
#include "system/registry/kx_registry_key.h"
#include "window/kx_position_text.h"
#include "window/kx_window_base.h"

#include <cstring>

namespace kx {

namespace {

// A null name and an empty one both mean the default name, so a position saved without a name is
// found again when it is loaded without one.
const char* key_or_default(const char* key) { return key && *key ? key : "WindowPosition"; }

} // namespace

// The work area that placement requests are computed in. A window with a live parent is placed on
// the parent's monitor. The comparison with this keeps a window that is its own parent from asking
// itself as if it were another.
Rect WindowBase::placement_bounds() const
{
    if (is_valid(parent) && parent != this)
        return parent->monitor_work_area_get();
    return monitor_work_area_get();
}

// Follows the same parent rule as placement_bounds. Without a parent the monitor comes from the
// anchor, because the window itself may still be on another one.
Rect WindowBase::anchor_bounds(const Rect& anchor) const
{
    if (is_valid(parent) && parent != this)
        return parent->monitor_work_area_get();
    return monitor_work_area_for_rect(anchor);
}

// For a maximized window the text carries restore_rect, not the enlarged rectangle, plus a state
// derived from the mode, so position_text_apply can rebuild both. On false the output is
// untouched.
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

// With a valid output, position_text fails only when there is no native window; the stored text
// then stands in for the live one.
void WindowBase::position_text_get(String* out) const
{
    if (!out)
        return;
    if (!position_text(out))
        *out = position_text_stored;
}

// Works in a fixed order: leave the maximized state, parse, fit to a monitor, set the normal
// rectangle, and maximize again if the text says so. A null or empty text, or a fixed-size window,
// is refused before anything changes.
bool WindowBase::position_text_apply(const char* text)
{
    if (!text || !*text || flag_test(WINDOW_FIXED_SIZE))
        return false;
    if (flag_test(WINDOW_MAXIMIZED))
        maximized_set(false, MAXIMIZE_QUIET);
    Rect r;
    int state = POSITION_NORMAL;
    if (!position_text_parse(text, int(std::strlen(text)), &r, &state))
        return false;
    // A modal window stays on its owner's monitor.
    const Rect bounds = is_modal_child() ? parent->monitor_work_area_get() : monitor_work_area_for_rect(r);
    // A work area that is itself inside out holds no window.
    if (bounds.left > bounds.right || bounds.top > bounds.bottom)
        return false;
    r.fit_within(bounds);
    rect_set(r, 0);
    if (state != POSITION_NORMAL) {
        maximized_set(true, position_state_mode(state));
        // The text's rectangle is the normal one, even where the system
        // gave the window another size.
        restore_rect = r;
    }
    return true;
}

// True means that a text was found and also applied. position_loaded records the same result.
bool WindowBase::position_load(Serializer* store, const char* key)
{
    if (!store || !hwnd)
        return false;
    // Loading and saving go through the same value() call, and this flag picks the direction. It
    // stays as set here after the return.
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

// With a native window the current position is written, without one the last stored text.
bool WindowBase::position_save(Serializer* store, const char* key)
{
    if (!store)
        return false;
    store->saving = 1;
    Var v;
    if (hwnd) {
        // A window where its placement request puts it keeps no position:
        // the empty value clears what was stored.
        String text;
        if (!at_default_position())
            position_text(&text);
        v.set_string(text);
    } else {
        // An empty stored text must not reach the store, where it would replace a saved position
        // with an empty value.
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

// Needs a native window and, unlike position_save, writes the text even when the window sits at
// its default position.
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

// The store's own flag picks the direction, and the function called sets the flag the same way
// again.
bool WindowBase::position_exchange(Serializer* store, const char* key)
{
    if (!store)
        return false;
    return store->saving ? position_save(store, key) : position_load(store, key);
}

// False is not an error here: no registry text could be applied, and the placement request was
// used instead.
bool WindowBase::position_restore()
{
    if (position_load_registry(position_registry_path.data, position_registry_value.data))
        return true;
    placement_apply(&placement, this);
    return false;
}

void WindowBase::position_default_apply() { position_restore(); }

// Does nothing here. placement_apply calls it after setting the computed rectangle and then reads
// the rectangle again, so a size changed at this point is taken into account.
void WindowBase::content_fit() {}

// A width of 1.0 or less leaves the earlier request in place.
void WindowBase::size_request_set(double fx, double fy)
{
    if (fx > 1.0)
        placement.text_units_set(fx, fy);
}

// Computes the request afresh and compares it with the normal rectangle. Without a request there
// is no default to be at, so position_save then stores the real position.
bool WindowBase::at_default_position()
{
    if (placement.mode == PLACEMENT_NONE)
        return false;
    if ((placement.maximize_after != 0) != flag_test(WINDOW_MAXIMIZED))
        return false;
    // An unset rectangle can never match a window's.
    Rect computed(WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET);
    // compute leaves its output alone when a request's text does not parse, so the unset values
    // can last until the comparison.
    placement.compute(&computed, this);
    return computed.nearly_equals(normal_rect_get());
}

// --- The placement request ---

void PlacementRequest::init()
{
    mode = PLACEMENT_NONE;
    // The largest 32-bit value means no limit of its own; compute then caps the size by the work
    // area.
    max_width = 0x7FFFFFFF;
    max_height = 0x7FFFFFFF;
    maximize_after = 0;
    prefer_above = 0;
    // Half the screen is the starting size for modes whose setter gives none, such as
    // PLACEMENT_ANCHOR.
    width = screen_width() / 2;
    height = screen_height() / 2;
}

void PlacementRequest::size_set(Size size)
{
    mode = PLACEMENT_SIZE;
    width = size.width;
    height = size.height;
}

// Adds the frame to turn a client size into a window size. With a null window the size is taken as
// it is.
void PlacementRequest::client_size_set(WindowBase* window, Size size)
{
    if (window) {
        const Size frame = window->frame_size_get();
        size.width += frame.width;
        size.height += frame.height;
    }
    size_set(size);
}

// fx and fy are shared with text_units_set; the mode tells compute whether they are shares of the
// work area or text units.
void PlacementRequest::fractions_set(double fx_in, double fy_in)
{
    mode = PLACEMENT_FRACTION;
    fx = fx_in;
    fy = fy_in;
}

void PlacementRequest::rect_set(const Rect& anchor)
{
    mode = PLACEMENT_ANCHOR;
    rect = anchor;
}

void PlacementRequest::text_units_set(double fx_in, double fy_in)
{
    mode = PLACEMENT_TEXT_UNITS;
    fx = fx_in;
    fy = fy_in;
}

bool PlacementRequest::text_set(const char* position_text)
{
    if (!position_text || !*position_text)
        return false;
    mode = PLACEMENT_TEXT;
    text = String::from_cstr(position_text);
    return true;
}

// Names the modes in which compute uses the width and height fields.
bool PlacementRequest::has_explicit_size() const
{
    return mode == PLACEMENT_SIZE || mode == PLACEMENT_AT || mode == PLACEMENT_ANCHOR;
}

namespace {

int32_t clamp_size(double v)
{
    // Written as a negated test so that NaN also gives 0. The upper limit matters because
    // converting a double beyond the int32 range is undefined: 3e9 becomes 0x7FFFFFFF, and 10.9
    // becomes 10.
    if (!(v > 0))
        return 0;
    return v >= 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(v);
}

// The average character width of the control font on the window's DC (the
// measuring surface's without one); when the font gives none, 0.38 of the
// control font size.
double average_char_width(WindowBase* window)
{
    DeviceContext& dc = measure_dc_get(window);
    double width = 0;
    if (FontData* font = dc.font_push_default()) {
        width = font->average_char_width;
        dc.font_pop();
    }
    if (width <= 1.0)
        width = 0.38 * points_to_pixels_f(nullptr, 1.0);
    return width;
}

Rect centred_in(const Rect& bounds, int32_t w, int32_t h)
{
    // Centring alone is not enough, since a size from fractions or text units can exceed the
    // bounds.
    Rect r = bounds.with_size_centered(Size(w, h));
    r.fit_within(bounds);
    return r;
}

} // namespace

// The output is left untouched for PLACEMENT_NONE, an unknown mode or a text that does not parse,
// so callers fill it beforehand.
void PlacementRequest::compute(Rect* out, WindowBase* window) const
{
    if (!out || !window || mode == PLACEMENT_NONE)
        return;
    const Rect bounds = mode == PLACEMENT_ANCHOR ? window->anchor_bounds(rect) : window->placement_bounds();
    // Edges are inclusive, hence the 1: left 0 and right 1919 make 1920. The 64-bit sums cannot
    // overflow.
    const int64_t bounds_w = int64_t(bounds.right) - bounds.left + 1;
    const int64_t bounds_h = int64_t(bounds.bottom) - bounds.top + 1;
    // The limits run minimum, maximum, work area, and the later one wins: a minimum of 300 with a
    // maximum of 200 gives 200.
    int64_t w = width < window->min_width ? window->min_width : width;
    int64_t h = height < window->min_height ? window->min_height : height;
    w = w > max_width ? max_width : w;
    h = h > max_height ? max_height : h;
    w = w > bounds_w ? bounds_w : w;
    h = h > bounds_h ? bounds_h : h;
    switch (mode) {
    case PLACEMENT_SIZE:
        *out = centred_in(bounds, int32_t(w), int32_t(h));
        break;
    // With fx 0.5 a work area 1920 wide gives 960, while one 800 wide gives 640, counted from
    // 1280.
    case PLACEMENT_FRACTION: {
        // Of at least 1280 x 1024, so that a small screen still gives a
        // usable window (fitted afterwards).
        const double base_w = double(bounds_w > 1280 ? bounds_w : 1280);
        const double base_h = double(bounds_h > 1024 ? bounds_h : 1024);
        *out = centred_in(bounds, clamp_size(round_double(base_w * fx)), clamp_size(round_double(base_h * fy)));
        break;
    }
    case PLACEMENT_AT: {
        // The right and bottom edges are inclusive: left 100 with width 400 ends at 499.
        Rect r(rect.left, rect.top, int32_t(int64_t(rect.left) + w - 1), int32_t(int64_t(rect.top) + h - 1));
        r.fit_within(bounds);
        *out = r;
        break;
    }
    case PLACEMENT_ANCHOR:
        popup_rect_place(*out, bounds, rect, Size(int32_t(w), int32_t(h)), prefer_above ? 1 : 0);
        break;
    case PLACEMENT_TEXT: {
        Rect r;
        int state = 0;
        if (position_text_parse(text.data, int(text.length), &r, &state)) {
            r.fit_within(bounds);
            *out = r;
        }
        break;
    }
    // The width counts average characters, the height is in points.
    case PLACEMENT_TEXT_UNITS:
        *out = centred_in(bounds, clamp_size(fx * average_char_width(window)),
                          clamp_size(double(points_to_pixels(nullptr, fy))));
        break;
    default:
        break;
    }
}

// Moving, fitting and restoring can run code that closes the window, so alive is tested again
// before the window is used further.
void WindowBase::placement_apply(PlacementRequest* request, WindowBase* window)
{
    if (!request || !window)
        return;
    const WindowRef alive(window);
    if (request->mode == PLACEMENT_TEXT) {
        // Success ends the work here. maximize_after is not consulted, because the text brings its
        // own state.
        if (window->position_text_apply(request->text.data))
            return;
        // A text that cannot be applied is replaced for good by a size in
        // text units.
        request->text_units_set(104, 24);
        if (!alive.alive())
            return;
    }
    if (request->mode != PLACEMENT_NONE) {
        // Starting from the current rectangle means the window stays put when compute gives no
        // result.
        Rect r = window->rect_get();
        request->compute(&r, window);
        if (window->flag_test(WINDOW_MAXIMIZED))
            window->maximized_set(false, MAXIMIZE_QUIET);
        if (!alive.alive())
            return;
        window->rect_set(r, 0);
        const uint32_t mode = request->mode;
        if (mode == PLACEMENT_SIZE || mode == PLACEMENT_FRACTION || mode == PLACEMENT_TEXT_UNITS) {
            window->content_fit();
            if (!alive.alive())
                return;
            const Rect now = window->rect_get();
            window->size_set(now.right - now.left + 1, now.bottom - now.top + 1);
        } else if (mode == PLACEMENT_ANCHOR) {
            window->content_fit();
            if (!alive.alive())
                return;
            const Rect now = window->rect_get();
            // content_fit may have changed the size, so the window is placed at its anchor a
            // second time with the size it has now.
            const Rect bounds = window->placement_bounds();
            Rect placed;
            popup_rect_place(placed, bounds, request->rect,
                             Size(now.right - now.left + 1, now.bottom - now.top + 1),
                             request->prefer_above ? 1 : 0);
            window->rect_set(placed, 0);
        }
    }
    // Maximizing comes last, so that the rectangle set above is in place before it.
    if (request->maximize_after && alive.alive())
        window->maximized_set(true, MAXIMIZE_QUIET);
}

void WindowBase::position_load_once()
{
    if (position_loaded)
        return;
    // Set before the restore, so a call that arrives while the stored text is being applied
    // returns at once.
    position_loaded = true;
    position_restore();
}

} // namespace kx
