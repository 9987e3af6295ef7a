// What a control says about itself: its tip texts and the balloon request
// it hands to the balloon window, its help topic and document, messages at
// the control, and the caption band some controls show across their top.

#include "controls/base/kx_control.h"

#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "draw/kx_units.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdarg>

namespace kx {

namespace {

// Gathers a control's texts, value and rectangles into a balloon request, offers it to the
// control, its owners and the window, and hands it to the installed hooks to be shown. Help
// requests climb the same owner chain to settle a topic before the window shows it. Both walks
// call code that may destroy the control, so they hold references and test them after each call.
// The hooks are shared by all controls, and each is tested before use. The caption band measures
// and paints itself apart from this.
ControlBalloonHooks g_balloon_hooks;

// Only these bits of the caller's flags travel with a balloon request.
constexpr uint32_t k_balloon_flag_mask = 0x488;
// Shown even while the pointer rests on the balloon window.
constexpr uint32_t k_balloon_over_itself = 0x1000;
// The balloon forgets where the pointer was, so the next move keeps it.
constexpr uint32_t k_balloon_reset_position = 0x8;

// A text stored as UTF-16 begins with the mark's bytes FF FE.
bool is_wide_text(const String& s)
{
    return s.length >= 2 && uint8_t(s.data[0]) == 0xFF && uint8_t(s.data[1]) == 0xFE;
}

void wide_store(String& out, const char16_t* text)
{
    out.clear();
    // The mark has to come first: it is how is_wide_text tells this text from byte text, and
    // tip_text_build would otherwise append the UTF-16 bytes as ordinary characters.
    out.append_cstr_w(u"\uFEFF");
    out.append_cstr_w(text);
}

} // namespace

void control_balloon_hooks_set(const ControlBalloonHooks& hooks) { g_balloon_hooks = hooks; }

const ControlBalloonHooks& control_balloon_hooks() { return g_balloon_hooks; }

// --- Texts ---

void Control::tips_set(const char* title_text, const char* tip_text_in, const char* shortcut, uint32_t value)
{
    // A null title, a null shortcut or a zero value leaves the earlier setting in place; the tip
    // text is handed on even when null.
    if (title_text)
        title_set(title_text);
    tip_text_set(tip_text_in);
    if (shortcut)
        shortcut_text_set(shortcut);
    if (value != 0)
        tip_value = value;
}

void Control::tips_set_wide(const char16_t* title_text, const char16_t* tip_text_in)
{
    if (title_text)
        wide_store(title, title_text);
    if (tip_text_in)
        wide_store(tip, tip_text_in);
    else
        tip.clear();
}

// Title and tip share one entry, the title on its own line. Wide texts are skipped, and when
// nothing remains no entry is added.
void Control::tip_text_build(Vector<TipEntry>& list)
{
    TipEntry e;
    if (title.length > 0 && !is_wide_text(title))
        e.text.append_line(title);
    if (tip.length > 0 && !is_wide_text(tip))
        e.text.append(tip);
    if (e.text.length == 0)
        return;
    // The nearest settings key up the owner chain names the entry, so a subcontrol without a key
    // is listed under its owner's.
    for (const Control* c = this; c; c = c->subcontrol_owner_get()) {
        if (c->settings_key.length > 0) {
            e.key = c->settings_key;
            break;
        }
    }
    list.add(e);
}

bool Control::text_set_format(const char* format, ...)
{
    String t;
    va_list args;
    va_start(args, format);
    t.vformat(format ? format : "", args);
    va_end(args);
    return text_set(control_cstr(t));
}

// --- Balloon help ---

bool Control::balloon_tip_show(uint32_t flags)
{
    if (!parent || !WindowBase::is_valid(parent) || parent->balloon_disabled)
        return false;
    if (!(flags & k_balloon_over_itself) && g_balloon_hooks.mouse_over && g_balloon_hooks.mouse_over())
        return false;
    // paint_dispatch sets painted after a paint, so a control that has not been on the screen yet
    // gets no balloon.
    if (!painted || no_balloon)
        return false;
    WindowBase* w = parent;
    BalloonTip request;
    request.window = w;
    request.control = this;
    tip_anchor_rect_get(request.anchor);
    Rect paint;
    paint_rect_get(paint);
    w->rect_scale(paint);
    const Point client = w->client_origin_get();
    const Point logical = w->logical_origin_get();
    // Moves the scaled paint rectangle by the client origin less the logical origin before it
    // clips the anchor: a left edge of 10 with origins 200 and 0 becomes 210. The balloon then
    // points at a part of the control that can be seen.
    paint.offset_xy(client.x - logical.x, client.y - logical.y);
    request.anchor.intersect(paint);
    tip_rect_get(request.control_rect);
    Control* owner = subcontrol_owner_get();
    if (flag_test(CONTROL_TIP_FROM_OWNER) && owner) {
        Rect o;
        request.control_rect.unite(owner->tip_rect_get(o));
    }
    tip_text_get(request.text);
    request.title = title;
    request.shortcut = shortcut_text;
    // Flags 0x1008 keep only 0x8 under the mask; with CONTROL_TIP_FLAG set the request carries
    // 0x9.
    request.flags = (flags & k_balloon_flag_mask) | (flag_test(CONTROL_TIP_FLAG) ? 1u : 0u);
    request.value = tip_value;

    const ControlRef self(this);
    // A hook may change the request, or return true to stop it. The walker reference matters as
    // much as self, because the loop step reads the owner from c.
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        const ControlRef walker(c);
        if (c->balloon_tip_hook(request))
            return false;
        if (!self.alive() || !walker.alive())
            return false;
    }
    if (!WindowBase::is_valid(w) || w->control_balloon_hook(this, request))
        return false;
    // The text is tested only now because the hooks before it may have filled it in or emptied it.
    if (!self.alive() || request.text.length == 0)
        return false;
    if (!g_balloon_hooks.show || !g_balloon_hooks.show(request))
        return false;
    if (!self.alive())
        return false;
    // This also clears the flag for a control without CONTROL_BALLOON_ON_ENTER, which makes
    // balloon_hover refuse it; the owner's flag is set in either case.
    flag_put(CONTROL_BALLOON_UP, flag_test(CONTROL_BALLOON_ON_ENTER));
    if (Control* o = subcontrol_owner_get())
        o->flags_set(CONTROL_BALLOON_UP);
    if ((flags & k_balloon_reset_position) && g_balloon_hooks.mouse_position_reset)
        g_balloon_hooks.mouse_position_reset();
    return true;
}

bool Control::balloon_hover(int x, int y)
{
    if (!flag_test(CONTROL_BALLOON_UP) || !contains_window_point(x, y))
        return false;
    return balloon_tip_show(0);
}

void Control::balloon_hide_if_mine()
{
    if (g_balloon_hooks.owner_control && g_balloon_hooks.owner_control() == this)
        balloon_help_hide();
}

bool Control::balloon_message_show(const char* text, intptr_t data)
{
    if (!parent || !WindowBase::is_valid(parent))
        return false;
    return parent->control_balloon_show(this, text, data);
}

bool Control::message_show(int kind, const char* text)
{
    if (!parent || !WindowBase::is_valid(parent))
        return false;
    return parent->control_message_show(this, kind, text);
}

bool Control::message_show_format(int kind, const char* format, ...)
{
    String t;
    va_list args;
    va_start(args, format);
    t.vformat(format ? format : "", args);
    va_end(args);
    return message_show(kind, control_cstr(t));
}

// --- Help ---

void Control::help_topic_set_deep(const char* topic)
{
    help_topic_set(topic);
    int pos = 0;
    for (Control* c = subcontrol_first(pos); c; c = subcontrol_next(pos))
        c->help_topic_set_deep(topic);
}

String& Control::help_document_get(String& out) const
{
    if (help_document.length > 0)
        out = help_document;
    else if (parent && WindowBase::is_valid(parent))
        out = parent->help_document;
    else
        out.clear();
    return out;
}

bool Control::help_show(const char* topic)
{
    if (!parent || !WindowBase::is_valid(parent))
        return false;
    WindowBase* w = parent;
    String t = String::from_cstr(topic);
    String document;
    help_document_get(document);
    const ControlRef self(this);
    // Each control may fill in the topic, or return true to end the request here. The default
    // help_topic_fill writes only into an empty topic, so the caller's topic wins, then the
    // nearest control's, and the window's own comes last.
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        const ControlRef walker(c);
        if (c->help_topic_fill(t, document))
            return false;
        if (!self.alive() || !walker.alive())
            return false;
    }
    if (!WindowBase::is_valid(w))
        return false;
    if (t.length == 0)
        t = w->help_topic;
    return w->help_show(control_cstr(document), control_cstr(t));
}

bool Control::help_show_own() { return help_show(help_topic_get()); }

bool Control::help_topic_fill(String& topic, String&)
{
    if (topic.length == 0)
        topic = String::from_cstr(help_topic_get());
    return false;
}

void Control::help_topic_write(String& out)
{
    const char* topic = help_topic_get();
    if (*topic)
        out.append_line_cstr(topic);
}

// --- Rectangles for the balloon ---

Rect& Control::tip_rect_get(Rect& out) { return client_rect_get(out); }

Rect& Control::tip_rect_with_shadow_get(Rect& out)
{
    tip_rect_get(out);
    // Deflating by a negative size grows the rectangle by the shadow on each side.
    if (parent && WindowBase::is_valid(parent))
        out.deflate(-parent->shadow_size_get());
    return out;
}

Rect& Control::tip_anchor_rect_get(Rect& out) { return tip_rect_get(out); }

// --- The caption band ---

int ControlCaption::margins_px(const WindowBase* window) const
{
    return points_to_pixels(window, top_margin) + points_to_pixels(window, bottom_margin);
}

// Without text or a window the band takes no height. Otherwise a font height of 16, margins of 2
// and 2 pixels and a border of 1 give 16 + 4 + 2 = 22.
int ControlCaption::height_get(const Control& owner) const
{
    WindowBase* w = owner.parent_get();
    if (text.length == 0 || !w)
        return 0;
    // Measured where the window measures (the window only holds a device
    // context while it paints).
    const int font_h = std::max(measure_dc_get(w).font_height(owner.font_get()), 1);
    return font_h + margins_px(w) + 2 * owner.border_width_get();
}

void ControlCaption::paint(DeviceContext& dc, Rect r, int border, double factor)
{
    const int element = background_element_get();
    if (element >= 0) {
        if (const Surface* s = skin_element_get(element)) {
            const uint32_t flags = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 2u : 0u;
            dc.surface_rect_paint(*s, border, flags, r, factor);
        }
    }
    r.deflate(border);
    r.top += points_to_pixels(&dc, top_margin);
    r.bottom -= points_to_pixels(&dc, bottom_margin);
    if (text.length == 0)
        return;
    const Size extent = dc.text_extent_a(text.data, text.length);
    const int width = r.right - r.left + 1;
    int x;
    if (icon) {
        // Half a hairline, rounded up: a width of 1 gives 1, and 3 gives 2.
        const int gap = (DeviceContext::hairline_width(&dc) + 1) / 2;
        const int side = r.bottom - r.top + 1;
        // Icon, gap and text are centred as one block: in a width of 100, a side of 16, a gap of 1
        // and a text of 43 leave 40, so the icon starts 20 in. A block wider than the band starts
        // at the left edge instead.
        const int left = std::max(r.left, r.left + (width - (side + gap + extent.width)) / 2);
        dc.icon_draw(*icon, Rect(left, r.top, left + side - 1, r.bottom), 0,
                     setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY), 1.0);
        x = left + side + gap;
    } else {
        x = std::max(r.left, r.left + (width - extent.width) / 2);
    }
    Color colour;
    if (text_color_get(colour))
        dc.text_color_set(colour.lightness_scaled(factor).value);
    // Centres the text, then lifts it by the font's internal leading. With top 0, bottom 19 and a
    // text height of 16, y is 1; a leading of 3 makes it -2, and the limit below brings it back to
    // 0 so that the text does not start above the band.
    int y = (r.bottom - extent.height + r.top) / 2;
    if (const FontData* f = dc.font_data_get())
        y -= f->internal_leading;
    y = std::max(y, r.top);
    dc.text_draw_a(x, y, text.data, r, TEXT_ADVANCES, text.length, nullptr);
}

} // namespace kx
