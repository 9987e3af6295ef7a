// The framework-drawn frame and caption: the client area inside it, its
// layout and painting, the frame-part codes and the hit test, the titles
// and the caption icon.
//
// The native window of a framework-drawn frame is undecorated on the
// display: the window manager draws nothing around it, and everything
// between the window rectangle and the client area is painted here.

#include "draw/kx_font.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_dwm.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_window_handle.h"
#include "window/kx_framework.h"
#include "window/kx_icon.h"
#include "window/kx_window_base.h"
#include "window/kx_window_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

// An absent caption button's rectangle: no point lies in it.
constexpr Rect k_rect_none(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN);

// DWMWA_NCRENDERING_POLICY and its values.

// The caption-button painter's flags.
constexpr uint32_t k_button_black_edge = 0x2;
// Two bits, so a test must compare against the whole mask, as caption_button_draw does.
constexpr uint32_t k_button_pressed = 0x101;
constexpr uint32_t k_button_transparent = 0x2000;

uint32_t native_style_of(HWND hwnd) { return hwnd ? uint32_t(pf_get_window_long(hwnd, PF_GWL_STYLE)) : 0; }

// The window rectangle's size (exclusive), 0 x 0 without a native window.
Size window_size_of(HWND hwnd)
{
    PfRect r{};
    if (!hwnd || !pf_get_window_rect(hwnd, &r))
        return Size(0, 0);
    return Size(r.right - r.left, r.bottom - r.top);
}

// Works on inclusive edges, hence the + 1, and truncates: 0 to 19 with a fraction of 0.275 loses 5
// on both sides and becomes 5 to 14.
Rect inset_by_fraction(Rect r, double fraction)
{
    const int dx = int((r.right - r.left + 1) * fraction);
    const int dy = int((r.bottom - r.top + 1) * fraction);
    r.left += dx;
    r.right -= dx;
    r.top += dy;
    r.bottom -= dy;
    return r;
}

// Edges are inclusive, so equal edges still hold one pixel; (0, 0, -1, -1) is the empty rectangle
// used for parts that are absent.
bool rect_empty(const Rect& r) { return r.right < r.left || r.bottom < r.top; }

uint32_t lightness_scaled(uint32_t colour, double factor) { return Color(colour).lightness_scaled(factor).value; }

// A glyph that would vanish into its button (a light glyph on a hovered,
// brightened light button) is drawn in a dark shade of the button instead.
uint32_t glyph_contrasted(uint32_t glyph, uint32_t button)
{
    // A glyph at lightness 200 on a button at 170 differs by 30 and is replaced; on a button at
    // 100 it stays. A difference of exactly 48 is still too little.
    const int difference = Color(glyph).lightness() - Color(button).lightness();
    return difference > 48 || difference < -48 ? glyph : Color(button).lightness_scaled(0.35).value;
}

// The built-in close cross: two strokes corner to corner, as thick as a
// sixth of the side.
void close_cross_draw(DeviceContext& dc, const Rect& r, uint32_t colour)
{
    // The cross is a centred square, whatever the button's shape: for 0 to 20 by 0 to 12 the side
    // is 12, starting at x 4 and y 0, with strokes 2 thick.
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    if (side < 2)
        return;
    const int x = r.left + (r.right - r.left - side) / 2;
    const int y = r.top + (r.bottom - r.top - side) / 2;
    const int thickness = std::max(1, side / 6);
    for (int t = 0; t < thickness; ++t) {
        // Spreads the parallel lines around the diagonal: a thickness of 3 gives offsets -1, 0 and
        // 1.
        const int o = t - thickness / 2;
        dc.line_draw_color(x + o, y, x + side + o, y + side, colour);
        dc.line_draw_color(x + side + o, y, x + o, y + side, colour);
    }
}

// The caption-button painter: the surface with its border, then the glyph
// inset by the fraction, its colour's lightness scaled by the factor.
void caption_button_draw(DeviceContext& dc, const Rect& r, const Surface& surface, uint32_t surface_colour, int border,
                         uint32_t flags, double factor, int glyph, uint32_t glyph_colour, double inset)
{
    const bool pressed = (flags & k_button_pressed) == k_button_pressed;
    dc.surface_rect_paint(surface, border, pressed ? FRAME_SUNKEN : 0, r, factor);
    if ((flags & k_button_black_edge) && border > 0)
        dc.frame_3d_draw(r, 0, FRAME_BLACK_EDGE, 1);
    // The glyph is kept clear of the border before its own inset is taken. Glyph 0 paints the
    // surface alone, which frame_paint uses when it draws the close cross itself.
    Rect g = r;
    g.deflate(border);
    if (glyph > 0)
        glyph_draw(dc, glyph, inset_by_fraction(g, inset),
                   glyph_contrasted(lightness_scaled(glyph_colour, factor), lightness_scaled(surface_colour, factor)));
}

} // namespace

// --- Metrics ---

int32_t frame_caption_button_width(int32_t framework_caption_height)
{
    // A caption height of 20 and a setting of 0.5 give 20 * 1.75 = 35.
    return int32_t(std::trunc(framework_caption_height *
                              (3.0 * setting_get_double(SETTING_ID_CAPTION_BUTTON_WIDTH) + 0.25)));
}

int32_t frame_buttons_shrink(int32_t button_width, int32_t count, int32_t space)
{
    if (count <= 0 || count * button_width <= space)
        return button_width;
    // The cut per button is rounded up so that the row is sure to fit: 5 buttons of 30 in 139 have
    // an excess of 11, lose 3 each and take 135.
    const int32_t excess = count * button_width - space;
    return button_width - (excess + count - 1) / count;
}

bool WindowBase::custom_frame_get() { return framework_frame; }

void WindowBase::custom_frame_set(bool on)
{
    if (framework_frame == on)
        return;
    // Without a native window just the choice is stored; the steps below need a handle.
    framework_frame = on;
    if (!hwnd)
        return;
    // Kinds 2 and 4 are left as they are. Otherwise a border width below 1 gives 2, and with a
    // border the kind is 3 for the framework's frame and 1 for the system's.
    if (frame_kind != 2 && frame_kind != 4)
        frame_kind = own_border_width < 1 ? 2 : on ? 3 : 1;
    // Going back to the system's frame takes the window's shape off, except for kind 4.
    if (!on && frame_kind != 4)
        pf_set_window_rgn(hwnd, 0, true);
    // The display shows a window whose non-client rendering is off
    // undecorated: the frame drawn here is all there is.
    window_nc_rendering_set(hwnd, !on);
    border_width_update();
    frame_changed();
}

void WindowBase::custom_frame_force()
{
    frame_mode = 1;
    custom_frame_set(true);
}

bool WindowBase::has_caption() const
{
    // PF_WS_CAPTION is made of two style bits, one of which is the plain border; testing for
    // non-zero would take a merely bordered window for a captioned one. Without a native window
    // the style is 0 and the answer false.
    return (native_style_of(hwnd) & PF_WS_CAPTION) == PF_WS_CAPTION;
}

void WindowBase::content_rect_set(Rect& proposed)
{
    // The rectangle comes in as the window's and goes out as the client area's, with exclusive
    // right and bottom edges. The stored copy is relative to the window and inclusive: a window of
    // 100, 100, 500, 400 with borders of 4 and a top of 30 gives 104, 130, 496, 396 out and 4, 30,
    // 395, 295 stored.
    const Rect original = proposed;
    proposed.left += border_width();
    proposed.top += frame_top_height();
    proposed.right -= border_width();
    proposed.bottom -= border_height();
    client_rect_in_window =
        Rect(proposed.left - original.left, proposed.top - original.top, proposed.right - 1 - original.left,
             proposed.bottom - 1 - original.top);
    relayout_mark();
}

// --- Painting ---

bool WindowBase::frame_paint() { return frame_nc_paint(); }

bool WindowBase::frame_nc_paint()
{
    // While painting is suspended the frame counts as handled although nothing is drawn.
    if (frame_paint_suspended)
        return true;
    if (!framework_frame && !menu_bar)
        return false;
    const HDC window_dc = pf_get_window_dc(hwnd);
    if (!window_dc)
        return false;
    // Straight onto the window's device context: the display shows a
    // frame only once painting has finished, so nothing half-drawn
    // reaches the screen.
    DeviceContext dc;
    dc.hdc_set(window_dc);
    dc.kind_set(kind());
    frame_paint(dc);
    frame_border_paint(dc, 0);
    // Takes the handle out of the wrapper before it is released, so the wrapper does not keep a
    // dead device context.
    dc.hdc_set(0);
    pf_release_dc(hwnd, window_dc);
    // With the system's frame and a menu bar, the bar has been painted here but the result is
    // still false.
    return framework_frame;
}

FontData* WindowBase::caption_font_push(DeviceContext& dc)
{
    FontDescriptor d;
    d.face = setting_get_string(SETTING_ID_CAPTION_FONT_FACE);
    // Sized from the caption's height as the menu bar's font is from its
    // own: (CaptionFontSize + 0.5) of it, in points over the context's
    // factor.
    const double size = (setting_get_double(SETTING_ID_CAPTION_FONT_SIZE) + 0.5) * caption_height_get() * 0.6;
    // A caption height of 24 with a setting of 0.5 gives 1.0 * 24 * 0.6 = 14.4 before the
    // context's factor is taken out; the clamp keeps extreme settings usable. A font that is
    // returned has been pushed, and the caller must pop it.
    d.size = std::clamp(dc.factor_unscale(size), 2.0, 200.0);
    d.style = (setting_get_bool(SETTING_ID_CAPTION_FONT_BOLD) ? FONT_BOLD : 0u) |
              (setting_get_bool(SETTING_ID_CAPTION_FONT_ITALICS) ? FONT_ITALIC : 0u);
    return dc.font_push(d, true);
}

// Lays the frame out and paints it in one pass. The rectangles stored on the way (buttons, icon,
// title, menu bar) are what frame_hit_test and the menu bar read later, so a change of layout
// reaches them with the next painting.
void WindowBase::frame_paint(DeviceContext& dc)
{
    const Size size = window_size_of(hwnd);
    const Rect client = client_rect_in_window;
    const int line = dc.line_size_x();
    const int32_t border = border_width();
    const int32_t caption_h = caption_height();
    const int32_t framework_caption = caption_height_get();
    const int32_t menu_h = menu_bar_height();
    int32_t bw = frame_caption_button_width(framework_caption);
    // Limits the border to a sixth of the button's shorter side, so a small button keeps room for
    // its glyph: 35 by 20 allows 3 at most.
    caption_button_border = std::min(control_edge_width(), std::min(framework_caption, bw) / 6);
    const bool active = frame_active_look();
    // Records which look was painted last: 1 for active, 2 for inactive.
    frame_paint_state = active ? 1 : 2;
    pf_set_bk_mode(dc.hdc_get(), PF_TRANSPARENT);
    dc.text_justification_clear();
    // Cleared first, so a button that is no longer shown cannot be hit at its earlier place.
    for (Rect& r : caption_button_rects)
        r = k_rect_none;
    // Just past the right edge, which means no buttons; it is moved left once they are placed.
    button_group_left = client.right + 1;

    const bool captioned = has_caption();
    const bool large_icon = framework_frame && menu_bar && setting_get_bool(SETTING_ID_LARGE_CAPTION_ICON) &&
                            captioned && icon_mode != 0;
    if (!captioned) {
        caption_rect.clear();
        caption_icon_rect = Rect(0, 0, -1, -1);
    } else {
        // Inclusive edges below the top border: a border of 4 and a caption of 26 run from 4 to
        // 29.
        caption_rect = Rect(client.left, border, client.right, border + caption_h - 1);
        caption_icon_rect = caption_rect;
        if (large_icon) {
            // The large icon is a square over the caption and the menu bar together: heights of 26
            // and 20 make it 46 by 46. menubar_paint starts the bar to the right of it under the
            // same conditions.
            caption_icon_rect.right = caption_icon_rect.left + caption_h + menu_h - 1;
            caption_icon_rect.bottom += menu_h;
        } else if (framework_frame) {
            caption_icon_rect.right = caption_icon_rect.left + framework_caption - 1;
        } else {
            caption_icon_rect.right = caption_icon_rect.left + pf_get_system_metrics(PF_SM_CXSMICON) - 1;
        }
        // Zero width rather than a cleared rectangle, because the title and the buttons' space are
        // measured from its right edge.
        if (icon_mode == 0)
            caption_icon_rect.right = caption_icon_rect.left - 1;
    }

    if (captioned && framework_frame) {
        const bool transparent = setting_get_bool(SETTING_ID_CAPTION_BUTTON_TRANS);
        const Surface* caption_surface =
            skin_element_get(active ? SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE : SKIN_WINDOW_CAPTION_BACKGROUND_INACTIVE);
        // Transparent buttons show the caption through, so its surface has to be down before they
        // are drawn. With opaque buttons it is painted after them, over what they leave free.
        if (transparent && caption_surface)
            dc.surface_paint(caption_rect, *caption_surface, 0, 1.0);
        const double inset = transparent ? 0.275 : 0.16;

        struct Button {
            int32_t code;
            bool shown;
            int32_t glyph;
        };
        // Placed from the caption's right edge leftwards in this order.
        Button buttons[5] = {
            {FRAME_PART_CLOSE, !flag_test(WINDOW_NO_CLOSE), close_glyph()},
            // No tablet mode here: the maximize button follows the offer.
            {FRAME_PART_MAXIMIZE, maximize_offered(), maximize_glyph()},
            {FRAME_PART_ENLARGE,
             setting_get_bool(SETTING_ID_SHOW_SIZE_BUTTONS) && !flag_test(WINDOW_NO_ENLARGE) && enlarge_allowed(),
             enlarge_glyph()},
            {FRAME_PART_SHRINK,
             setting_get_bool(SETTING_ID_SHOW_SIZE_BUTTONS) && !flag_test(WINDOW_NO_SHRINK) && shrink_allowed(),
             shrink_glyph()},
            {FRAME_PART_MINIMIZE, minimize_offered(), minimize_glyph()},
        };
        int32_t count = 0;
        for (const Button& b : buttons)
            count += b.shown ? 1 : 0;
        // The space runs from the icon to the caption's right edge, so in a narrow window the
        // buttons shrink instead of covering the icon.
        bw = frame_buttons_shrink(bw, count, caption_rect.right - caption_icon_rect.right);
        uint32_t base_flags = (setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? k_button_black_edge : 0) |
                              (transparent ? k_button_transparent : 0);
        double base_factor = 1.0;
        // Being disabled outweighs being inactive; the factors are not combined.
        if (hwnd && !pf_is_window_enabled(hwnd))
            base_factor = 0.65;
        else if (!active)
            base_factor = 0.85;

        // Kept as an exclusive right edge, so neighbours touch without overlapping: with the
        // caption ending at 399 and a width of 35, the first button covers 365 to 399 and the next
        // 330 to 364.
        int32_t x = caption_rect.right + 1;
        for (const Button& b : buttons) {
            if (!b.shown)
                continue;
            const Rect r(x - bw, caption_rect.top, x - 1, caption_rect.bottom);
            x -= bw;
            // The part code less FRAME_PART_CLOSE is the array index, here and in frame_hit_test,
            // so the five button codes must stay together with close as the lowest.
            caption_button_rects[b.code - FRAME_PART_CLOSE] = r;
            uint32_t flags_now = base_flags;
            double factor = base_factor;
            const bool pressed = pressed_code == b.code;
            const bool hovered = !pressed && hover_code == b.code;
            if (pressed) {
                flags_now |= k_button_pressed;
                // State factors multiply the base one: a hovered button in an inactive window gets
                // 0.85 * 1.14, about 0.97.
                factor *= 0.96;
            } else if (hovered) {
                factor *= 1.14;
            }
            // A transparent button at rest shows its glyph alone; pressed or hovered it gets its
            // surface like an opaque one.
            const bool highlighted = !transparent || pressed || hovered;
            const bool is_close = b.code == FRAME_PART_CLOSE;
            uint32_t glyph_colour;
            if (highlighted)
                glyph_colour = skin_color_get(is_close ? SKIN_EXIT_FOREGROUND : SKIN_CAPTION_BUTTON_TEXT).value;
            else
                glyph_colour =
                    skin_color_get(active ? SKIN_CAPTION_BUTTON_TRANS_FG : SKIN_WINDOW_CAPTION_TEXT_INACTIVE).value;
            const int surface_element = is_close ? SKIN_EXIT_BACKGROUND : SKIN_CAPTION_BUTTON_BACKGROUND;
            const Surface* surface = skin_element_get(surface_element);
            const uint32_t surface_colour = skin_color_get(surface_element).value;
            // Glyph 1 on the close button stands for the built-in cross, so the painter is given
            // glyph 0 and lays just the surface.
            if (is_close && b.glyph == 1) {
                Rect cross = r;
                if (highlighted && surface) {
                    caption_button_draw(dc, r, *surface, surface_colour, caption_button_border, flags_now, factor, 0, 0, 0);
                    cross.deflate(caption_button_border);
                }
                cross = inset_by_fraction(cross, transparent ? 0.275 : 0.12);
                // Moves the cross one pixel down and right while the button is held.
                if (pressed)
                    cross.offset_xy(1, 1);
                const uint32_t cross_colour = lightness_scaled(glyph_colour, factor);
                // The contrast correction is for a cross lying on the button's surface; at rest on
                // the caption the scaled colour is used as it is.
                close_cross_draw(dc, cross,
                                 highlighted ? glyph_contrasted(cross_colour, lightness_scaled(surface_colour, factor))
                                             : cross_colour);
            } else if (highlighted && surface) {
                caption_button_draw(dc, r, *surface, surface_colour, caption_button_border, flags_now, factor, b.glyph,
                                    glyph_colour, inset);
            } else {
                glyph_draw(dc, b.glyph, inset_by_fraction(r, 0.275), lightness_scaled(glyph_colour, factor));
            }
        }
        button_group_left = x;

        FontData* font = caption_font_push(dc);
        const int lift = font ? font->leading_third() : 0;
        // Leaves one line's width free on both sides, and is raised by a third of the font's
        // leading.
        title_rect = Rect(caption_icon_rect.right + line, caption_rect.top - lift, button_group_left - line,
                          caption_rect.bottom - lift);
        // Ends the caption at the buttons, so the surface painted next does not cover them.
        caption_rect.right = button_group_left - 1;
        if (!transparent && caption_surface)
            dc.surface_paint(caption_rect, *caption_surface, 0, 1.0);
        // Moved past the icon after the surface is painted, so the icon also gets the caption's
        // background. What remains is the title's strip, which frame_hit_test widens again.
        caption_rect.left = caption_icon_rect.right + 1;
        if (!rect_empty(title_rect) && (title.length > 0 || title_w.length > 0)) {
            const uint32_t colour =
                skin_color_get(active ? SKIN_WINDOW_CAPTION_TEXT_ACTIVE : SKIN_WINDOW_CAPTION_TEXT_INACTIVE).value;
            const int justify = setting_get_int(SETTING_ID_CAPTION_JUSTIFY);
            // The wide title is preferred when present. Its length is stored in bytes, hence the
            // halving in the draw call.
            const bool wide = title_w.length > 0;
            auto draw_title = [&](const Rect& r) {
                if (wide)
                    dc.text_draw_format_w(r, title_w.data_w(), justify, title_w.length / 2);
                else
                    dc.text_draw_format_a(r, title.data, justify, title.length);
            };
            if (setting_get_bool(SETTING_ID_CAPTION_SHADOW)) {
                // Drawn first and one pixel off, so that the title itself lies on top of it.
                dc.text_color_set(Color::mix(Color(colour), Color(0), 0.75).value);
                draw_title(title_rect.offset_copy(Point(1, 1)));
            }
            dc.text_color_set(colour);
            draw_title(title_rect);
        }
        if (font)
            dc.font_pop();
    }

    if (menu_bar) {
        menu_bar_rect = Rect(client.left, border + caption_h, client.right, client.top - 1);
        // Has to follow the title's layout: a centred menu bar may be aligned to title_rect.
        menubar_paint(dc);
    } else {
        menu_bar_rect = Rect(0, 0, -1, -1);
        menu_bar_scrollable = false;
    }

    if (framework_frame && captioned && !rect_empty(caption_icon_rect)) {
        const Rect r = inset_by_fraction(caption_icon_rect, large_icon ? 0.075 : 0.05);
        const int side_w = r.right - r.left + 1;
        const int side_h = r.bottom - r.top + 1;
        if (icon_mode == 1 || icon_mode == 2) {
            // Mode 1 draws the native class's icon and mode 2 the stored handle; a null handle
            // leaves the place empty.
            const HICON h = icon_mode == 1 ? class_icon_get() : icon_handle;
            if (h)
                pf_draw_icon_ex(dc.hdc_get(), r.left, r.top, h, side_w, side_h, 0, 0, PF_DI_NORMAL);
        } else if (icon_mode == 3 && icon) {
            // A picture with alpha or a see-through colour keeps the
            // caption's colours around it.
            const DIB& p = icon->picture;
            const bool see_through = p.bits_per_pixel() == 32 || p.transparent != DIB_NONE ||
                                     p.transparent_colour != DIB_NONE || p.mask.length > 0;
            dc.icon_draw(*icon, r, see_through ? uint32_t(DRAW_TRANSPARENT) : 0u, 1, 1.0);
        }
    }

    if (menu_bar && setting_get_bool(SETTING_ID_MENUBAR_DIVIDER)) {
        // With an icon shown in the framework's frame, the line starts at the icon's left edge and
        // so runs under a large icon too.
        const int from = framework_frame && !rect_empty(caption_icon_rect) ? caption_icon_rect.left : menu_bar_rect.left;
        dc.line_draw_color(from, menu_bar_rect.bottom, menu_bar_rect.right + 1, menu_bar_rect.bottom,
                           skin_color_get(SKIN_MENU_BAR_TEXT).value);
    }
    (void)size;
}

void WindowBase::frame_border_paint(DeviceContext& dc, uint32_t paint_flags)
{
    if (!framework_frame || own_border_width <= 0)
        return;
    const bool maximized = is_maximized_full();
    // A maximized window gets no border unless the flag asks for one, and then with the system's
    // sizing-frame width instead of its own.
    if (maximized && !(paint_flags & FRAME_BORDER_MAXIMIZED))
        return;
    const int32_t width = maximized ? pf_get_system_metrics(PF_SM_CXSIZEFRAME) : own_border_width;
    const Size size = window_size_of(hwnd);
    const Rect r(0, 0, size.width - 1, size.height - 1);
    const bool sizable = (native_style_of(hwnd) & PF_WS_THICKFRAME) != 0;
    const int type = setting_get_int(sizable ? SETTING_ID_BORDER_TYPE_SIZABLE : SETTING_ID_BORDER_TYPE_STATIC);
    const uint32_t colour = skin_color_get(frame_active_look() ? SKIN_WINDOW_BORDER_ACTIVE : SKIN_WINDOW_BORDER_INACTIVE).value;
    dc.border_type_draw(type, colour, width, 0, r);
    if (maximized || !setting_get_bool(SETTING_ID_BLACK_WINDOW_EDGE))
        return;
    // A shaped window is outlined along its shape, unless the shape was
    // replaced by a plain rectangle for sizing.
    Region shape;
    // pf_get_window_rgn copies into an existing region, so an empty one is made first. It returns
    // 0 for a window without a shape, and the plain rectangle below is used.
    shape.handle = pf_create_rect_rgn(0, 0, 0, 0);
    if (hwnd && !region_replaced && shape.handle && pf_get_window_rgn(hwnd, shape.handle) != 0) {
        Brush black;
        black.create_solid(0);
        dc.region_frame(shape, black, Size(1, 1));
        return;
    }
    dc.patblt_fill(r, 0, 1);
}

void WindowBase::menubar_paint(DeviceContext& dc)
{
    Rect bar = menu_bar_rect;
    // The same conditions as for the large icon in frame_paint; the two must agree, or bar and
    // icon would overlap or leave a gap.
    if (framework_frame && has_caption() && icon_mode != 0 && setting_get_bool(SETTING_ID_LARGE_CAPTION_ICON))
        bar.left += caption_height() + menu_bar_height();
    if (const Surface* s = skin_element_get(SKIN_MENU_BAR_BACKGROUND))
        dc.surface_paint(bar, *s, 0, 1.0);
    const uint32_t text_colour = skin_color_get(SKIN_MENU_BAR_TEXT).value;
    dc.text_color_set(text_colour);
    FontData* font = dc.font_push_menubar();
    const int padding = std::max(3, line_size_default());

    std::vector<int> widths;
    int total = 0;
    // The menus end at the first null. Widths are measured ahead of drawing because their total
    // decides between aligning and scrolling: titles of 30 and 40 with a padding of 4 make 86.
    for (int i = 0; menu_bar_menu_get(i); ++i) {
        const int w = dc.text_mnemonic_width(menu_bar_item_title(i));
        widths.push_back(w);
        total += w + 2 * padding;
    }
    menu_bar_total_width = total;
    menu_bar_item_area = bar;
    const int area_w = bar.right - bar.left + 1;
    const int area_h = bar.bottom - bar.top + 1;
    int start = bar.left;
    if (total <= area_w) {
        // The bar fits, so scroll position and arrows of an earlier, narrower layout are dropped.
        menu_bar_scrollable = false;
        menu_bar_scroll = 0;
        menu_bar_arrow_left = Rect(0, 0, -1, -1);
        menu_bar_arrow_right = Rect(0, 0, -1, -1);
        const int justify = setting_get_int(SETTING_ID_MENUBAR_JUSTIFY);
        // 97 centres the items, on the title when that is centred as well, and 98 puts them at the
        // right end; other values leave them at the left. Centring 86 on 100 to 299 starts at 200
        // - 43 = 157, but not left of the bar.
        if (justify == 97) {
            const bool by_title = framework_frame && setting_get_int(SETTING_ID_CAPTION_JUSTIFY) == 97;
            const Rect& c = by_title ? title_rect : bar;
            start = std::max(bar.left, (c.left + c.right + 1) / 2 - total / 2);
        } else if (justify == 98) {
            start = bar.right + 1 - total;
        }
    } else {
        menu_bar_scrollable = true;
        // Square arrows, unless the bar is so narrow that two of them would not fit; then they
        // take half of it each.
        const int arrow = std::min(area_h, area_w / 2);
        menu_bar_arrow_left = Rect(bar.left, bar.top, bar.left + arrow - 1, bar.bottom);
        menu_bar_arrow_right = Rect(bar.right - arrow + 1, bar.top, bar.right, bar.bottom);
        menu_bar_item_area.left += arrow;
        menu_bar_item_area.right -= arrow;
        menu_bar_scroll_max =
            std::max(0, total - (menu_bar_item_area.right - menu_bar_item_area.left + 1) - 1);
        // Pulls an old position back into range when the window has grown or a menu has gone.
        menu_bar_scroll = std::clamp(menu_bar_scroll, 0, menu_bar_scroll_max);
        start = menu_bar_item_area.left;
        const uint32_t hot_bg = skin_color_get(SKIN_HIGHLIGHT2_BACKGROUND).value;
        const uint32_t hot_fg = skin_color_get(SKIN_HIGHLIGHT2_TEXT).value;
        const struct {
            const Rect& r;
            int32_t code;
            int glyph;
        } arrows[2] = {{menu_bar_arrow_left, FRAME_PART_SCROLL_LEFT, 73}, {menu_bar_arrow_right, FRAME_PART_SCROLL_RIGHT, 69}};
        for (const auto& a : arrows) {
            const bool hovered = hover_code == a.code;
            if (hovered)
                dc.rect_fill(a.r, hot_bg);
            glyph_draw(dc, a.glyph, inset_by_fraction(a.r, 0.25), hovered ? hot_fg : text_colour);
        }
    }

    const Rect area = menu_bar_item_area;
    // Keeps items that are partly scrolled out from painting over the arrows.
    dc.clip_push_rect(area);
    int x = start - menu_bar_scroll;
    const int font_h = font ? font->height : 0;
    const int lift = font ? font->leading_third() : 0;
    // Centres the text and raises it by the lift, without leaving the bar at the top: a height of
    // 20, a font of 14 and a lift of 1 give an offset of 2.
    const int y = area.top + std::max(0, (area.bottom - area.top + 1 - font_h) / 2 - lift);
    for (int i = 0; i < int(widths.size()); ++i) {
        const int w = widths[size_t(i)];
        const bool hot = i == menu_bar_hot;
        if (hot) {
            // Leaves the bar's top and bottom rows free, while the rectangle kept for clicks
            // covers the full height.
            const Rect r(x, area.top + 1, x + w + 2 * padding - 1, area.bottom - 1);
            const Surface* s = skin_element_get(SKIN_HIGHLIGHT2_BACKGROUND);
            if (s && !skin_element_is_colour_only(SKIN_HIGHLIGHT2_BACKGROUND))
                dc.surface_paint(r, *s, 0, 1.0);
            else
                dc.rect_fill(r, skin_color_get(SKIN_HIGHLIGHT2_BACKGROUND).value);
            dc.text_color_set(skin_color_get(SKIN_HIGHLIGHT2_TEXT).value);
        }
        dc.text_mnemonic_draw(x + padding, y, menu_bar_item_title(i));
        // The colour stays set on the context, so it is put back before the next item is drawn.
        if (hot)
            dc.text_color_set(text_colour);
        // Where the item lies, for the clicks on the bar and for placing
        // its menu under it; nothing for an item scrolled out of view.
        Rect item(x, area.top, x + w + 2 * padding - 1, area.bottom);
        item.intersect(area);
        menu_bar_menu_get(i)->bar_rect = item;
        x += w + 2 * padding;
    }
    dc.clip_pop();
    if (font)
        dc.font_pop();
}

// The order of the tests decides. A live modal child makes its owner look inactive even when the
// owner is the active window, and always_active_look alone overrides that. An open menu-bar popup,
// the window's own or a direct child's, keeps the active look although the activation may lie
// elsewhere.
bool WindowBase::frame_active_look()
{
    if (always_active_look)
        return true;
    if (modal_child && WindowBase::is_valid(modal_child))
        return false;
    if (menu_bar_popup_open() && !inactive_when_owning_menu)
        return true;
    if (hwnd && pf_get_active_window() == hwnd)
        return true;
    for (int i = 0; i < children.count; ++i) {
        WindowBase* child = *children.at(i);
        // The pointer is checked before it is used, since the list may hold a child that no longer
        // exists.
        if (WindowBase::is_valid(child) && child->menu_bar_popup_open())
            return true;
    }
    return false;
}

// --- Hit testing ---

int32_t WindowBase::frame_hit_test(int32_t x, int32_t y)
{
    // Coordinates are relative to the window's corner. A result of 0 means no part of the caption
    // or menu bar, and hit_test then goes on to the borders.
    const Point p(x, y);
    // Tested ahead of the caption check, because a window without a caption may still have a menu
    // bar.
    if (menu_bar && menu_bar_rect.contains(p)) {
        if (!menu_bar_scrollable)
            return FRAME_PART_MENU_BAR;
        if (menu_bar_arrow_left.contains(p))
            return FRAME_PART_SCROLL_LEFT;
        if (menu_bar_arrow_right.contains(p))
            return FRAME_PART_SCROLL_RIGHT;
        return FRAME_PART_MENU_BAR;
    }
    if (!has_caption())
        return 0;
    if (!framework_frame) {
        // The system's own frame: its answer, in frame-part codes.
        PfPoint screen{x, y};
        PfRect wr{};
        if (!pf_get_window_rect(hwnd, &wr))
            return 0;
        // The native message takes screen coordinates, so the window's corner is added back.
        screen.x += wr.left;
        screen.y += wr.top;
        switch (default_process(PF_WM_NCHITTEST, 0, pf_make_lparam(screen.x, screen.y))) {
        case PF_HTCAPTION:
            return FRAME_PART_CAPTION;
        case PF_HTSYSMENU:
            return FRAME_PART_ICON;
        case PF_HTMINBUTTON:
            return FRAME_PART_MINIMIZE;
        case PF_HTMAXBUTTON:
            return FRAME_PART_MAXIMIZE;
        case PF_HTCLOSE:
            return FRAME_PART_CLOSE;
        // Other answers, such as the sizing borders, are left to hit_test.
        default:
            return 0;
        }
    }
    static constexpr int32_t order[5] = {FRAME_PART_MINIMIZE, FRAME_PART_MAXIMIZE, FRAME_PART_CLOSE,
                                         FRAME_PART_ENLARGE, FRAME_PART_SHRINK};
    // Buttons that are not shown hold k_rect_none, which contains no point, so no separate check
    // is needed.
    for (int32_t code : order)
        if (caption_button_rects[code - FRAME_PART_CLOSE].contains(p))
            return code;
    if (caption_icon_rect.contains(p))
        return FRAME_PART_ICON;
    // frame_paint has narrowed this rectangle to the title's strip; the full client width is
    // restored, so that gaps beside the icon and buttons still count as caption.
    Rect caption = caption_rect;
    caption.left = client_rect_in_window.left;
    caption.right = client_rect_in_window.right;
    if (caption.contains(p))
        return FRAME_PART_CAPTION;
    return 0;
}

int32_t WindowBase::hit_test(int32_t x, int32_t y)
{
    // Answered before everything else: such a window lets the pointer through over its client area
    // too.
    if (hit_transparent)
        return FRAME_PART_TRANSPARENT;
    const Point p(x, y);
    if (client_rect_in_window.contains(p))
        return FRAME_PART_CLIENT;
    if (const int32_t code = frame_hit_test(x, y))
        return code;
    const Size size = window_size_of(hwnd);
    const int32_t w = size.width, h = size.height;
    const int32_t b = border_width();
    // Sizing parts exist just for a window with a sizing border that is not maximized; otherwise
    // the band falls to the answer at the end.
    if (b > 0 && (native_style_of(hwnd) & PF_WS_THICKFRAME) && !is_maximized_full()) {
        const int32_t c = sizing_corner_get();
        if (x < 0 || x >= w || y < 0 || y >= h)
            return FRAME_PART_NONE;
        // The corners reach further along the edge than the band is thick: with a width of 400 and
        // a corner of 16, x below 16 is top left, 16 to 384 is top and 385 onwards is top right.
        if (y < b)
            return x < c ? FRAME_PART_TOP_LEFT : x <= w - c ? FRAME_PART_TOP : FRAME_PART_TOP_RIGHT;
        if (y >= h - b)
            return x < c ? FRAME_PART_BOTTOM_LEFT : x <= w - c ? FRAME_PART_BOTTOM : FRAME_PART_BOTTOM_RIGHT;
        // The side bands use the same corner length downwards, so a corner can be caught from
        // either of its edges.
        if (x < b)
            return y < c ? FRAME_PART_TOP_LEFT : y <= h - c ? FRAME_PART_LEFT : FRAME_PART_BOTTOM_LEFT;
        if (x >= w - b)
            return y < c ? FRAME_PART_TOP_RIGHT : y <= h - c ? FRAME_PART_RIGHT : FRAME_PART_BOTTOM_RIGHT;
    }
    // The window rectangle, edges included.
    return x >= 0 && y >= 0 && x <= w && y <= h ? FRAME_PART_CLIENT : FRAME_PART_NONE;
}

int32_t WindowBase::hit_test_screen(int32_t x, int32_t y)
{
    PfRect r{};
    // Without a native window there is no corner to subtract, and the point is taken as relative
    // already.
    if (hwnd && pf_get_window_rect(hwnd, &r)) {
        x -= r.left;
        y -= r.top;
    }
    return hit_test(x, y);
}

int32_t WindowBase::frame_part_at(Point screen)
{
    // With the system's frame the system answers for its own parts.
    if (!framework_frame && !menu_bar)
        return -1;
    // Reached also with the system's frame when there is a menu bar, because that bar is drawn and
    // hit-tested here.
    return hit_test_screen(screen.x, screen.y);
}

bool WindowBase::point_in_border_band(Point p) const
{
    // Four strips that do not overlap: the top one takes both its corners, the sides begin below
    // it, and the bottom one starts right of the left side. For 100 by 50 and a border of 4, the
    // top is rows 0 to 3 and the bottom rows 46 to 49. With a border of 0 no point matches.
    const Size size = window_size_of(hwnd);
    const int32_t w = size.width - 1, h = size.height - 1;
    const int32_t b = border_width();
    if (p.y >= 0 && p.y <= b - 1 && p.x >= 0 && p.x <= w)
        return true;
    if (p.x >= 0 && p.x <= b - 1 && p.y >= b && p.y <= h)
        return true;
    if (p.x >= w + 1 - b && p.x <= w && p.y >= b && p.y <= h)
        return true;
    return p.y >= h + 1 - b && p.y <= h && p.x >= b && p.x <= w;
}

// --- The caption buttons' glyphs and offers ---

int32_t WindowBase::close_glyph() { return setting_get_int(SETTING_ID_BA_CLOSE); }
int32_t WindowBase::enlarge_glyph() { return setting_get_int(SETTING_ID_BA_ENLARGE); }
int32_t WindowBase::maximize_glyph()
{
    // The same button restores a maximized window, so its glyph follows the window's state.
    return setting_get_int(flag_test(WINDOW_MAXIMIZED) ? SETTING_ID_BA_UNMAXIMIZE : SETTING_ID_BA_MAXIMIZE);
}
int32_t WindowBase::minimize_glyph() { return setting_get_int(SETTING_ID_BA_MINIMIZE); }
int32_t WindowBase::shrink_glyph() { return setting_get_int(SETTING_ID_BA_SHRINK); }
int32_t WindowBase::restore_glyph() { return setting_get_int(SETTING_ID_BA_UNMAXIMIZE); }

bool WindowBase::maximize_offered()
{
    // Needs a sizing border, unlike minimize_offered, which also serves windows that cannot be
    // sized by dragging.
    return !flag_test(WINDOW_NO_MAXIMIZE_BOX) && !is_minimized() && !flag_test(WINDOW_FIXED_SIZE) &&
           (native_style_of(hwnd) & PF_WS_THICKFRAME);
}

bool WindowBase::minimize_offered()
{
    return !flag_test(WINDOW_NO_MINIMIZE_BOX) && !minimized_get() && !flag_test(WINDOW_FIXED_SIZE);
}

bool WindowBase::enlarge_allowed()
{
    // The state's side of the question for both size buttons; frame_paint tests the flags that
    // switch them off separately.
    return hwnd && !flag_test(WINDOW_FIXED_SIZE) && !flag_test(WINDOW_MAXIMIZED) && !minimized_get() &&
           (native_style_of(hwnd) & PF_WS_THICKFRAME);
}

bool WindowBase::shrink_allowed() { return enlarge_allowed(); }

// --- Titles and the icon ---

void WindowBase::title_set(const char* text)
{
    // The old title is freed before the copy, so the text must not point into it. One encoding is
    // kept at a time: setting the narrow title drops the wide one, and title_set_w does the
    // reverse.
    title.free();
    if (text && *text)
        title.set(text, int(std::strlen(text)));
    title_w.free();
    if (!hwnd)
        return;
    // With the framework's frame the title is drawn from the stored string, so a redraw is enough
    // and the native window text stays as it was; caption_text_set changes that one.
    if (framework_frame)
        frame_redraw_post();
    else
        pf_set_window_text_a(hwnd, text ? text : "");
}

void WindowBase::title_set_w(const char16_t* text)
{
    title_w.free();
    if (text && *text)
        title_w.set_w(text, int(std::char_traits<char16_t>::length(text)));
    title.free();
    if (!hwnd)
        return;
    if (framework_frame)
        frame_redraw_post();
    else
        pf_set_window_text_w(hwnd, text ? text : u"");
}

void WindowBase::title_set_parts_w(const char16_t* a, const char16_t* b)
{
    // "Doc" and "App" give "Doc - App"; if either part is null or empty, the other stands alone
    // without the dash.
    std::u16string t = a ? a : u"";
    if (b && *b) {
        if (!t.empty())
            t += u" - ";
        t += b;
    }
    title_set_w(t.c_str());
}

void WindowBase::caption_text_set(const char* text)
{
    // Changes the native text and leaves the drawn title alone. With the system's frame, or before
    // the window exists, there is no such difference and the title itself is set.
    if (framework_frame && hwnd)
        pf_set_window_text_a(hwnd, text ? text : "");
    else
        title_set(text);
}

void WindowBase::caption_text_set_w(const char16_t* text)
{
    if (framework_frame && hwnd)
        pf_set_window_text_w(hwnd, text ? text : u"");
    else
        title_set_w(text);
}

String WindowBase::window_text_get() const
{
    // Reads the native window's text, which can differ from the title drawn in the framework's
    // frame. Without a window or a text the result is empty.
    String out;
    if (!hwnd)
        return out;
    const int32_t n = pf_get_window_text_length_a(hwnd);
    if (n <= 0)
        return out;
    // One more than the length for the terminating zero. The count actually copied is used
    // afterwards, as the reported length may exceed the real one.
    std::string buf(size_t(n) + 1, '\0');
    const int32_t got = pf_get_window_text_a(hwnd, buf.data(), n + 1);
    if (got > 0)
        out.set(buf.data(), got);
    return out;
}

const char* WindowBase::class_name_get() const
{
    // The pointer may lead into class_name's own storage, so it must not be kept across a change
    // of that string.
    return class_name.length > 0 ? class_name.data : window_default_class_get();
}

void WindowBase::icon_set(Icon* new_icon)
{
    // An icon without a picture counts as none.
    if (new_icon && new_icon->is_empty())
        new_icon = nullptr;
    if (new_icon) {
        // The pointer is kept, not a copy, so the icon has to live as long as the window uses it.
        icon = new_icon;
        icon_mode = 3;
        icon->load_if_needed();
    } else if (icon_mode == 3) {
        // Taking the icon away affects mode 3 alone; a window showing a native icon keeps it.
        icon = nullptr;
        icon_mode = 0;
    }
}

void WindowBase::icon_apply()
{
    if (icon_mode != 3 || !icon || !hwnd)
        return;
    // A modal child with the framework's frame keeps the native icon it
    // has: its caption draws the Icon itself, and the task entry and the
    // window lists go on showing its owner's.
    if (framework_frame && is_modal_child())
        return;
    const Size small(pf_get_system_metrics(PF_SM_CXSMICON), pf_get_system_metrics(PF_SM_CYSMICON));
    // A null handle sends nothing, so the window keeps the icon it had.
    if (const HICON h = icon->window_icon_get(*this, small))
        pf_send_message(hwnd, PF_WM_SETICON, PF_ICON_SMALL, LPARAM(h));
}

HICON WindowBase::class_icon_get() const { return hwnd ? HICON(pf_get_class_long_ptr(hwnd, PF_GCL_HICON)) : 0; }

} // namespace kx
