// The static control and the divider.

#include "controls/kx_static.h"

#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "system/config/kx_setting.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Interface setting 29: black control edges.
constexpr int k_setting_black_control_edge = 29;
// The thinnest automatic rule, and its size in points.
constexpr int k_rule_min = 3;
// At 96 dpi this is about a third of a pixel, so k_rule_min decides the thickness on ordinary
// screens.
constexpr double k_rule_points = 0.25;

// Edges are inclusive: left 10 and right 12 make a width of 3, and right = left - 1 makes 0.
int rect_width(const Rect& r) { return r.right - r.left + 1; }
int rect_height(const Rect& r) { return r.bottom - r.top + 1; }

// A black frame one pixel wide round the rectangle.
void frame_black(DeviceContext& dc, const Rect& r)
{
    dc.rect_fill(Rect(r.left, r.top, r.right, r.top), 0);
    dc.rect_fill(Rect(r.left, r.bottom, r.right, r.bottom), 0);
    dc.rect_fill(Rect(r.left, r.top, r.left, r.bottom), 0);
    dc.rect_fill(Rect(r.right, r.top, r.right, r.bottom), 0);
}

} // namespace

// --- Static ---

StaticControl::StaticControl()
{
    type = CONTROL_TYPE_STATIC;
    focusable_set(false);
}

StaticControl::~StaticControl() = default;

bool StaticControl::click(int, int, uint32_t)
{
    // Without a command the click is reported as not handled.
    if (command == STATIC_COMMAND_NONE)
        return false;
    command_send(command, 1);
    return true;
}

// --- Divider ---

DividerControl::DividerControl()
{
    type = CONTROL_TYPE_DIVIDER;
    const uint32_t* skin = skin_indexes();
    skin_pair_set(0, SKIN_DIVIDER, skin[1]);
    flags_set(CONTROL_FONT_FIXED);
}

DividerControl::~DividerControl() = default;

void DividerControl::vertical_set(bool v)
{
    vertical = v;
    flag_put(CONTROL_LAYOUT_FILL, v);
    // Replaces any padding set earlier, so custom padding has to be assigned after the
    // orientation.
    padding = v ? Margins{0, 0, 0, 0} : Margins{0, 0.4, 0, 0.4};
}

void DividerControl::thickness_set(int pixels) { thickness = std::max(pixels, 0); }

int DividerControl::padding_left_px() const { return padding.left_lines_px(parent_get()); }
int DividerControl::padding_top_px() const { return padding.top_lines_px(parent_get()); }
int DividerControl::padding_right_px() const { return padding.right_lines_px(parent_get()); }
int DividerControl::padding_bottom_px() const { return padding.bottom_lines_px(parent_get()); }

void DividerControl::border_update()
{
    Control::border_update();
    // Points need the window for their conversion; without one, thickness and rule_border keep
    // their earlier values.
    if (!parent_get())
        return;
    // Overwrites a value given to thickness_set unless auto_thickness has been cleared.
    if (auto_thickness)
        thickness = std::max(k_rule_min, points_to_pixels(parent_get(), k_rule_points));
    // Integer division: thicknesses 3 to 5 give 1, and anything below 3 gives 0.
    rule_border = thickness / 3;
}

int DividerControl::min_height_get(int)
{
    // A vertical rule asks for a token pixel, as its fill flag leaves the real height to the
    // layout.
    if (vertical)
        return 1;
    return padding_top_px() + padding_bottom_px() + thickness;
}

int DividerControl::max_width_get()
{
    if (!vertical)
        return 0x7FFFFFFF;
    // Equal to the natural width, so a vertical rule has no reason to grow wider than its padding
    // and thickness.
    return padding_left_px() + padding_right_px() + thickness;
}

int DividerControl::natural_width_get()
{
    // A horizontal rule claims no width of its own but accepts whatever it is given.
    if (!vertical)
        return 0;
    return padding_left_px() + padding_right_px() + thickness;
}

// The padding is not taken off here; rule_rect_get applies it when the rule is painted or clipped.
void DividerControl::layout() { inner_rect_set(outer_rect()); }

Rect DividerControl::rule_rect_get() const
{
    Rect r = outer_rect();
    // The share of the free room in front of the rule.
    auto share = [](double before, double after) { return before + after == 0 ? 0.5 : before / (before + after); };
    if (!vertical) {
        // Across the rule, padding acts as a ratio rather than a distance. With height 20,
        // thickness 4 and padding 0.4 on both sides, 16 pixels are free, the top moves down 8 and
        // the rule covers 4 rows. With no free room it fills the whole height.
        const int free = rect_height(r) - thickness;
        if (free > 0) {
            r.top += int(std::lround(free * share(padding.top, padding.bottom)));
            r.bottom = r.top + thickness - 1;
        }
        // Along the rule, padding is a real distance cut from both ends; this can leave the
        // rectangle empty, which paint and clip_exclude test for.
        r.left += padding_left_px();
        r.right -= padding_right_px();
    } else {
        // The same split sideways: left 1 and right 3 put a quarter of the free width before the
        // rule.
        const int free = rect_width(r) - thickness;
        if (free > 0) {
            r.left += int(std::lround(free * share(padding.left, padding.right)));
            r.right = r.left + thickness - 1;
        }
        r.top += padding_top_px();
        r.bottom -= padding_bottom_px();
    }
    return r;
}

void DividerControl::diagnostic_text_append(String& out)
{
    out.append_format("Divider padding: %.1f %.1f %.1f %.1f\r\n", padding.left, padding.top, padding.right,
                      padding.bottom);
}

void DividerControl::paint(DeviceContext& dc)
{
    const Rect r = rule_rect_get();
    if (r.is_empty())
        return;
    const uint32_t element = skin_background_index();
    const Color c = skin_color_get(int(element));
    // The unsigned cast keeps the shift from carrying the sign: the default -1 gives 0xFF and
    // selects the skin. Only the solid and boxed styles look at this.
    const bool plain = (uint32_t(colour) >> 24) == 0;
    switch (style) {
    case DIVIDER_ETCHED: {
        // The odd pixel goes to the light half: 3 pixels split into 1 dark and 2 light. At 1 pixel
        // the dark half is empty and the light one covers the rule.
        const int n = vertical ? rect_width(r) : rect_height(r);
        Rect dark = r, light = r;
        if (vertical) {
            dark.right = r.left + n / 2 - 1;
            light.left = r.left + n / 2;
        } else {
            dark.bottom = r.top + n / 2 - 1;
            light.top = r.top + n / 2;
        }
        if (!dark.is_empty())
            dc.rect_fill(dark, c.lightened(-0.1).value);
        dc.rect_fill(light, c.lightened(0.15).value);
        break;
    }
    case DIVIDER_SHADED: {
        // Both outer sides get the darker edge colour and the gradients meet at c in the middle,
        // which makes the rule look rounded.
        const Color edge = c.lightened(-0.24);
        Rect first = r, second = r;
        const uint32_t across = vertical ? 1 : 0; // left to right for a vertical rule
        if (vertical) {
            first.right = r.left + rect_width(r) / 2 - 1;
            second.left = first.right + 1;
        } else {
            first.bottom = r.top + rect_height(r) / 2 - 1;
            second.top = first.bottom + 1;
        }
        if (!first.is_empty())
            dc.gradient_fill(edge, c, across, first);
        if (!second.is_empty())
            dc.gradient_fill(c, edge, across, second);
        // Drawn last, since the gradients cover the full rectangle and would paint over the frame.
        if (setting_get_bool(k_setting_black_control_edge))
            frame_black(dc, r);
        break;
    }
    case DIVIDER_SOLID:
        if (plain)
            dc.rect_fill(r, uint32_t(colour));
        else if (const Surface* s = skin_element_get(int(element)))
            dc.surface_paint(r, *s, 0, 1.0);
        break;
    case DIVIDER_BOXED: {
        // Both sides must exceed 3 pixels, so a rule at the automatic minimum thickness keeps
        // frame value 1 even with the setting on.
        const bool big = rect_width(r) > 3 && rect_height(r) > 3 && setting_get_bool(k_setting_black_control_edge);
        const uint32_t frame = big ? 3 : 1;
        if (plain) {
            dc.rect_fill_3d_framed(uint32_t(colour), rule_border, frame, r);
        } else if (const Surface* s = skin_element_get(int(element))) {
            dc.surface_rect_paint(*s, rule_border, frame, r, 1.0);
        }
        break;
    }
    default: break;
    }
}

void DividerControl::clip_exclude(HRGN region)
{
    if (!is_visible())
        return;
    // The same rectangle paint fills, so only the rule is excluded and the padding around it stays
    // in the region for others to paint.
    const Rect r = rule_rect_get();
    if (!r.is_empty())
        region_exclude(region, r);
}

} // namespace kx
