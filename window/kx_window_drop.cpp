// The window's drag and drop: its drop-target part (what the transport
// calls while something is dragged over the window), the routing of drops
// to the controls under the pointer, the drop choice menu and the start of
// a drag from a control.
//
// Every window or control operation called here may destroy the window:
// the calls ask a WindowRef before touching it again.

#include "controls/base/kx_control.h"
#include "core/text/kx_codepage.h"
#include "system/clipboard/kx_data_object.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

// Takes what is dragged over the window from the transport and finds a control for it. The drop
// target keeps one description of the current drag (data with a counted reference, screen point,
// button, effect pointer) from entering to leaving or dropping. While the drag moves, the visible
// controls under the point are asked in chain order whether they accept; on a drop the same walk
// delivers raw data, then wide file paths, then narrow ones, then text, until something takes it.
// A drag begun here runs through ole_drag_start, which publishes its source for the drag's
// duration.
constexpr int k_command_copy_here = 11230;
constexpr int k_command_move_here = 11231;
constexpr int k_command_cancel = 11022;

// Holds the source given to ole_drag_start while ole_drag_do runs, and null otherwise; a non-null
// value also blocks a second drag.
void* g_drag_source = nullptr;

// The drag button of a key state: right, else middle, else left.
int32_t button_of(uint32_t key_state)
{
    // The right button wins when several are held: left and right together give 1. No button at
    // all gives 0, the same as left.
    if (key_state & PF_MK_RBUTTON)
        return 1;
    if (key_state & PF_MK_MBUTTON)
        return 2;
    return 0;
}

// A text format of the data, up to its first zero (a zero unit for UTF-16);
// false when it is not offered or is larger than a drop takes.
bool drop_text_get(PfDataObject* data, uint32_t format, String& out)
{
    out.clear();
    if (!data_object_get(data, format, out))
        return false;
    // The limit applies to the whole block, before the cut at the zero, so a short text in an
    // oversized block is refused too.
    if (out.length > DROP_TEXT_MOST) {
        out.free();
        return false;
    }
    if (format == DROP_CF_UNICODETEXT) {
        // The length is in bytes, so an odd last byte is dropped: 7 bytes give 3 units and a final
        // length of 6 at most.
        int units = out.length / 2;
        for (int i = 0; i < units; ++i) {
            if (out.data_w()[i] == 0) {
                units = i;
                break;
            }
        }
        out.set_length(units * 2);
    } else {
        for (int i = 0; i < out.length; ++i) {
            if (out.data[i] == 0) {
                out.set_length(i);
                break;
            }
        }
    }
    return true;
}

// The point of a drop (screen) in a control's units, as its hit test takes
// them.
Point point_for_control(const WindowBase& w, const Control& c, Point screen)
{
    // The point is a by-value parameter converted in place, so the caller's screen point stays
    // intact for the next control.
    if (c.flag_test(CONTROL_OUTSIDE_CLIENT)) {
        w.point_screen_to_logical(screen);
        w.point_offset_sub(screen);
    } else {
        w.point_screen_to_drawing(screen);
    }
    return screen;
}

} // namespace

// --- The drop-target part ---

void WindowDropTarget::forget()
{
    // The description is emptied before the release, so nothing the release sets off can find the
    // old pointer in it. This release pairs with the add_ref in drag_enter and drop.
    PfDataObject* data = description_.data;
    description_ = DropDescription();
    if (data)
        data->release();
}

uint32_t WindowDropTarget::drag_enter(PfDataObject* data, uint32_t key_state, PfPoint point, uint32_t* effect)
{
    if (!effect)
        return PF_E_INVALIDARG;
    const WindowRef self(&window_);
    const HWND h = window_.drop_window_handle();
    if (h && drop_target_helper() && drag_image_hooks()->target_enter)
        drag_image_hooks()->target_enter(h, data, point, *effect);
    // An enter that follows another without a leave in between gives back the earlier data's
    // reference here, before the description is overwritten.
    forget();
    if (data)
        data->add_ref();
    description_.data = data;
    description_.point = Point(point.x, point.y);
    description_.button = button_of(key_state);
    description_.effect = effect;
    window_.on_drag_enter(description_);
    // The effect belongs to the caller and is good for this call alone, so the pointer is dropped
    // afterwards. The description lies inside the window's target, hence the check that the window
    // still exists.
    if (self.alive())
        description_.effect = nullptr;
    return PF_S_OK;
}

uint32_t WindowDropTarget::drag_over(uint32_t, PfPoint point, uint32_t* effect)
{
    if (!effect)
        return PF_E_INVALIDARG;
    // There is no data after a leave or a drop, or when the enter brought none; such a move is
    // refused.
    if (!description_.data)
        return PF_E_NOINTERFACE;
    if (drop_target_helper() && drag_image_hooks()->target_over)
        drag_image_hooks()->target_over(point, *effect);
    const WindowRef self(&window_);
    description_.point = Point(point.x, point.y);
    description_.effect = effect;
    // A refusal overwrites the effect; an acceptance leaves it as the caller or a handler set it.
    // The write goes to the caller's variable, so it is valid even if the window is gone.
    if (!window_.drag_accept(description_))
        *effect = PF_DROPEFFECT_NONE;
    if (self.alive())
        description_.effect = nullptr;
    return PF_S_OK;
}

uint32_t WindowDropTarget::drag_leave()
{
    if (drop_target_helper() && drag_image_hooks()->target_leave)
        drag_image_hooks()->target_leave();
    const WindowRef self(&window_);
    window_.on_drag_leave();
    if (self.alive())
        forget();
    return PF_S_OK;
}

uint32_t WindowDropTarget::drop(PfDataObject* data, uint32_t, PfPoint point, uint32_t* effect)
{
    if (drop_target_helper() && drag_image_hooks()->target_drop)
        drag_image_hooks()->target_drop(data, point, effect ? *effect : 0);
    uint32_t spare = PF_DROPEFFECT_NONE;
    // Lets everything below, handlers included, write through the pointer without asking; what
    // lands in the spare is discarded.
    if (!effect)
        effect = &spare;
    // A drag of ours cancelled with Escape: whatever still arrives is
    // ignored.
    if (ole_drag_in_progress() && ole_drop_source().cancelled) {
        *effect = PF_DROPEFFECT_NONE;
        forget();
        return PF_S_OK;
    }
    const WindowRef self(&window_);
    // The description keeps the drag button DragEnter saw.
    const int32_t button = description_.button;
    // This resets the button too, which is why it was read first.
    forget();
    if (data)
        data->add_ref();
    description_.data = data;
    description_.point = Point(point.x, point.y);
    description_.button = button;
    description_.effect = effect;
    // A copy for the deliveries: a window that goes meanwhile takes its part
    // with it.
    const DropDescription drop = description_;
    // The common exit for the delivery attempts. An untaken drop reports no effect and sounds the
    // hand. The data's reference goes back through forget while the window lives, otherwise
    // directly through the pointer.
    auto done = [&](bool taken) {
        if (!taken)
            *effect = PF_DROPEFFECT_NONE;
        if (self.alive())
            forget();
        else if (data)
            data->release();
        if (!taken)
            system_sound_play_hand();
        return PF_S_OK;
    };
    if (window_.on_drop(drop))
        return done(true);
    if (!self.alive())
        return done(false);
    // Files.
    String block;
    // A block no longer than its header holds no path, so it is passed over and the text formats
    // are tried.
    if (data && data_object_get(data, DROP_CF_HDROP, block) && block.length > DROPFILES_HEADER_SIZE) {
        Vector<String> paths;
        if (drop_files_read(block, paths, ANSI_CODEPAGE)) {
            // The wide delivery must come first: the loop after it converts the same strings in
            // place, and characters the code page lacks become "?".
            if (window_.on_drop_files_w(drop, paths))
                return done(true);
            if (!self.alive())
                return done(false);
            for (int i = 0; i < paths.count; ++i)
                (void)wide_string_to_multibyte_in_place(*paths.get(i), ANSI_CODEPAGE, "?", 0);
            if (window_.on_drop_files(drop, paths))
                return done(true);
            if (!self.alive())
                return done(false);
        }
    }
    // Text.
    String text;
    String text_w;
    const bool has_text = data && drop_text_get(data, DROP_CF_TEXT, text);
    const bool has_wide = data && drop_text_get(data, DROP_CF_UNICODETEXT, text_w);
    if (!has_text && !has_wide)
        return done(false);
    const int code_page = int(framework_code_page());
    // Fills in whichever encoding came out empty, so a handler can read either one. Data offering
    // just UTF-16 arrives with a narrow copy in the framework's code page; when both hold text,
    // neither is touched.
    if (text.length == 0 && text_w.length > 0)
        (void)wide_string_to_multibyte(text_w, text, code_page, "?", 0);
    else if (text_w.length == 0 && text.length > 0)
        (void)string_to_wide(text, text_w, code_page);
    if (window_.on_drop_text(drop, text, text_w))
        return done(true);
    return done(false);
}

// --- The window's side ---

bool WindowBase::drop_target_register()
{
    if (!hwnd)
        return false;
    // An existing registration counts as success, so a repeated call does no harm.
    const uint32_t r = pf_register_drag_drop(hwnd, static_cast<PfDropTarget*>(&drop_target_));
    return r == PF_S_OK || r == PF_DRAGDROP_E_ALREADYREGISTERED;
}

bool WindowBase::drag_accept(const DropDescription& drop) { return drop_allowed_at(drop); }

bool WindowBase::drag_position_get(Point& p) const
{
    const DropDescription& drag = drop_target_.description();
    if (!hwnd || !drag.data)
        return false;
    // From here on p is overwritten, even when the result is false because the point lies outside
    // the client area.
    p = drag.point;
    const Rect client = client_rect_screen_get();
    if (!client.contains(p))
        return false;
    const Point origin = window_origin_get();
    // Shifts from the client's screen corner to the window's origin: with the client's left at
    // 100, an origin of 8 and the pointer at 150, x becomes 58.
    p.x += origin.x - client.left;
    p.y += origin.y - client.top;
    return true;
}

bool WindowBase::drop_hook_accepts(Control*, const DropDescription&) { return false; }

bool WindowBase::drop_before(Control*, const DropDelivery&) { return false; }

bool WindowBase::drop_after(Control*, const DropDelivery&) { return false; }

bool WindowBase::drop_allowed_at(const DropDescription& drop)
{
    if (!hwnd || closing())
        return false;
    const WindowRef self(this);
    for (Control* c = control_first(); c && self.alive();) {
        // Read before the hooks run, since they may destroy the control.
        Control* next = c->next_get();
        if (c->is_visible()) {
            const ControlRef alive(c);
            DropDescription here = drop;
            here.point = point_for_control(*this, *c, drop.point);
            if (c->hit_test(here.point.x, here.point.y)) {
                if (drop_hook_accepts(c, here))
                    return true;
                // With the window or the control gone, the saved next pointer may be stale, so the
                // walk ends with a refusal.
                if (!self.alive() || !alive.alive())
                    return false;
                if (c->drop_accepts(drop.data))
                    return true;
                if (!self.alive() || !alive.alive())
                    return false;
            }
        }
        c = next;
    }
    return false;
}

namespace {

// One delivery through the controls under the point; true when one took it.
bool drop_route(WindowBase& w, DropDelivery delivery)
{
    const WindowRef self(&w);
    // Bound to the original description, because delivery.drop is redirected below. Each control's
    // point is thus converted from the screen point, not from an earlier control's units.
    const DropDescription& incoming = *delivery.drop;
    for (Control* c = w.control_first(); c && self.alive();) {
        Control* next = c->next_get();
        if (!c->is_visible()) {
            c = next;
            continue;
        }
        const ControlRef alive(c);
        DropDescription here = incoming;
        here.point = point_for_control(w, *c, incoming.point);
        if (!c->hit_test(here.point.x, here.point.y)) {
            c = next;
            continue;
        }
        delivery.drop = &here;
        // The window's hook goes first, then the control's own handler, then the window's second
        // hook; the first true ends the delivery. An untaken one passes to the next control under
        // the point.
        bool taken = w.drop_before(c, delivery);
        if (!taken && self.alive() && alive.alive()) {
            switch (delivery.kind) {
            case DropKind::data:
                taken = c->drop(here);
                break;
            case DropKind::files:
                taken = c->files_dropped(here, *delivery.paths);
                break;
            case DropKind::files_w:
                taken = c->files_dropped_w(here, *delivery.paths);
                break;
            case DropKind::text:
                taken = c->text_dropped(here, *delivery.text, *delivery.text_w);
                break;
            }
        }
        if (!taken && self.alive() && alive.alive())
            taken = w.drop_after(c, delivery);
        if (taken) {
            if (self.alive())
                w.enable_states_update();
            return true;
        }
        if (!self.alive() || !alive.alive())
            return false; // the chain changed under the walk
        c = next;
    }
    return false;
}

} // namespace

// Offers the data unread, ahead of files and text, so a control can pick a format of its own.
bool WindowBase::on_drop(const DropDescription& drop)
{
    DropDelivery d;
    d.kind = DropKind::data;
    d.drop = &drop;
    return drop_route(*this, d);
}

bool WindowBase::on_drop_files(const DropDescription& drop, const Vector<String>& paths)
{
    DropDelivery d;
    d.kind = DropKind::files;
    d.drop = &drop;
    d.paths = &paths;
    return drop_route(*this, d);
}

bool WindowBase::on_drop_files_w(const DropDescription& drop, const Vector<String>& paths)
{
    DropDelivery d;
    d.kind = DropKind::files_w;
    d.drop = &drop;
    d.paths = &paths;
    return drop_route(*this, d);
}

// Both encodings travel together, and drop_route dereferences both pointers for this kind.
bool WindowBase::on_drop_text(const DropDescription& drop, const String& text, const String& text_w)
{
    DropDelivery d;
    d.kind = DropKind::text;
    d.drop = &drop;
    d.text = &text;
    d.text_w = &text_w;
    return drop_route(*this, d);
}

// True means there is nothing left to do, because the menu was cancelled or dismissed; false means
// a choice was made and stored in the effect. The position is in drawing units.
bool WindowBase::drop_choice_menu(uint32_t* effect, int32_t x, int32_t y)
{
    Menu menu;
    (void)menu.option_add("&Copy here", k_command_copy_here, nullptr, 0);
    (void)menu.option_add("&Move here", k_command_move_here, nullptr, 0);
    menu.separator_add();
    (void)menu.option_add("Cancel\tEsc", k_command_cancel, nullptr, 0);
    Point at(x, y);
    point_drawing_to_screen(at);
    const MenuOption* chosen = popup_menu_show(&at, &menu, 0, nullptr);
    const int command = chosen ? chosen->command_id : 0;
    if (command != k_command_copy_here && command != k_command_move_here)
        return true;
    // Replaces the copy, move and link bits and keeps the higher ones: an effect of 7 with Move
    // chosen becomes 2.
    if (effect)
        *effect = (*effect & ~uint32_t(7)) |
                  (command == k_command_copy_here ? PF_DROPEFFECT_COPY : PF_DROPEFFECT_MOVE);
    return false;
}

int32_t WindowBase::ole_drag_start(void* source, OleDataObject* data)
{
    // One drag at a time. The result 0 stands for a refused start as well as for a drag that ended
    // without a drop.
    if (g_drag_source || ole_drag_in_progress() || !data)
        return 0;
    g_drag_source = source;
    const bool dropped = ole_drag_do(data);
    g_drag_source = nullptr;
    return dropped ? int32_t(data->allowed_effects) : 0;
}

// Lets a drop handler recognise a drag that came from this program; null when no drag runs or it
// was started without a source.
void* WindowBase::ole_drag_source() { return g_drag_source; }

} // namespace kx
