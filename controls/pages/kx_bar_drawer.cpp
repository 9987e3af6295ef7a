// BarDrawer: the strip layout, icons, scroll buttons with their repeat,
// the hover's marching ants, the page slide and the strip's painting.

#include "controls/pages/kx_bar_drawer.h"

#include "draw/kx_animation.h"
#include "draw/kx_device_context.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keys.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The scroll step's length in units per step.
constexpr double k_scroll_step_units = 1.7;
// The first repeat comes this much after the ordinary step interval.
constexpr uint32_t k_first_repeat_extra = BAR_SCROLL_FIRST_REPEAT_MS - BAR_SCROLL_REPEAT_MS;

// The unsigned difference is read as signed, so the test survives the counter's wrap: now 5 and
// due 0xFFFFFFF0 give 21, which counts as reached. It holds while the two are less than 2^31
// apart.
bool tick_reached(uint32_t now, uint32_t due) { return int32_t(now - due) >= 0; }

// The share comes off each side, not off the whole, and is cut down to whole pixels. A rectangle
// 100 wide with share 0.18 loses 18 left and right and keeps 64; one 5 wide loses nothing. Right
// and bottom are inclusive, hence the + 1.
Rect deflated_by_share(Rect r, double share)
{
    const int dx = int((r.right - r.left + 1) * share);
    const int dy = int((r.bottom - r.top + 1) * share);
    r.left += dx;
    r.right -= dx;
    r.top += dy;
    r.bottom -= dy;
    return r;
}

} // namespace

// Works on unscrolled positions, so the result does not depend on the current offset. With a strip
// 0..199, last_right 259 and r_height 20, scroll_max starts at 61 and the buttons are 17 wide.
// They take 0..16 and 183..199, the strip becomes 17..182 and scroll_max ends at 95.
BarOverflow bar_overflow_place(int last_right, const Rect& strip, int r_height)
{
    BarOverflow out;
    out.strip = strip;
    out.scroll_max = last_right - strip.right + 1;
    out.overflow = out.scroll_max > 0;
    out.button_width = int(r_height * 0.85);
    if (!out.overflow) {
        out.scroll_max = 0;
        return out;
    }
    out.left_button = strip;
    out.left_button.right = strip.left + out.button_width - 1;
    out.right_button = strip;
    out.right_button.left = strip.right - out.button_width + 1;
    out.strip.left += out.button_width;
    out.strip.right -= out.button_width;
    // The travel grows by both widths: one for the room the right button takes, one because calcs
    // then moves the tabs right by a button's width to clear the left button.
    out.scroll_max += 2 * out.button_width;
    return out;
}

// Hiding acts at once, but showing merely clears the flag: the icon has no place in the strip
// until calcs gives it a rectangle and unhides it. Code that switches the visibility without
// changing this wish calls Control::hidden_set by its qualified name.
void BarDrawerIcon::hidden_set(bool on)
{
    hidden = on;
    if (on)
        Control::hidden_set(true);
}

BarDrawer::BarDrawer()
{
    // One row without shrinking keeps the captions at their natural width, so they may run past
    // the strip's right end. That excess is what calcs turns into the scroll range.
    layout_flags |= DRAWER_SINGLE_ROW | DRAWER_HOVER | DRAWER_NO_SHRINK;
    tab_padding_x = 0.8;
    tab_padding_y = 0.4;
    flags_set(CONTROL_NO_FOCUS_COLORS);
    // Windows also asked for Windows 2000 or later, which always holds.
    animation_mode = animation_allowed() ? 1 : 0;
}

BarDrawer::~BarDrawer()
{
    for (int i = 0; i < icons.count; ++i)
        delete *icons.get(i);
    icons.clear();
}

// The returned button stays owned by the drawer, which deletes it in its destructor. Its position
// is not set here but at the next calcs.
ButtonControl* BarDrawer::icon_add(Icon* icon, int32_t command)
{
    BarDrawerIcon* b = new BarDrawerIcon;
    b->small_style_apply();
    // An icon may be added before the drawer has a window; window_attached then hands the parent
    // on.
    if (parent_get())
        b->parent_set(parent_get());
    subcontrol_add(b);
    b->icon_borrow(icon);
    b->command = command;
    // The picture alone, filling the strip's height.
    b->icon_position = BUTTON_ICON_LEFT;
    b->icon_height_factor = 1.0f;
    b->icon_width_factor = 1.0f;
    b->text_layout.margins = Margins{};
    b->hot_tracking_set(2);
    b->skin_pair_set(0, b->skin_indexes()[0], SKIN_DRAWER_BAR_FG);
    b->skin_pair_set(3, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    b->skin_pair_set(4, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    icons.add(b);
    return b;
}

// The setting is read at each call, so a change takes effect with the next folder change. Mode 2
// skips the setting, and mode 0 falls through to false.
bool BarDrawer::slide_allowed() const
{
    if (animation_mode == 2)
        return true;
    return animation_mode == 1 && setting_get_bool(SETTING_ID_SLIDE_ANIMATION);
}

// --- Metrics and layout ---

void BarDrawer::border_update() { Control::border_update(); }

// Replaces the base's metrics without calling them: the row is built on strip_inset instead of the
// border width. With a line height of 16 and an inset of 1, 19 * 1.12 gives 21 pixels before the
// padding. strip_inset must therefore be current when this runs.
void BarDrawer::metrics_update()
{
    WindowBase* w = parent_get();
    if (!w)
        return;
    gap = points_to_pixels(w, gap_ems);
    row_height = int((line_height_get() + 2 * strip_inset + 1) * 1.12) + points_to_pixels(w, tab_padding_y);
}

// Insets the top as well, unlike the base, because no tab joins the page here. A transparent
// drawer leaves its pages the full area.
void BarDrawer::page_rect_deflate(Rect& r)
{
    if (flag_test(CONTROL_TRANSPARENT))
        return;
    r.deflate(border_width_get());
}

// Scrolled captions keep rectangles that reach under the scroll buttons, so a point there must be
// turned away before the base searches the tabs. While a button is hot or pressed no caption is
// found at all, wherever the point lies.
int BarDrawer::folder_at_point(Point p)
{
    if (overflow && button_state != BAR_BUTTON_NONE)
        return -1;
    if (overflow && (left_button_rect.contains(p) || right_button_rect.contains(p)))
        return -1;
    return DrawerControl::folder_at_point(p);
}

// Does not call metrics_update first, as the base's layout does: calcs has to set strip_inset
// before the metrics are taken.
void BarDrawer::layout()
{
    if (outer_rect() == Rect() || !parent_get())
        return;
    calcs();
}

// Runs the base's layout and then reshapes its single row into the strip. When the base refuses
// (no folders, not visible, empty rectangle), the strip, the buttons and the scroll range keep
// their former values.
bool BarDrawer::calcs()
{
    WindowBase* w = parent_get();
    if (!w)
        return false;
    // Must come before the base's calcs, which calls metrics_update and so reads the inset for the
    // row height.
    strip_inset = (layout_flags & DRAWER_BAR_FRAMELESS) ? 0 : w->control_border;
    if (!DrawerControl::calcs())
        return false;
    // The base has just set the inner rectangle to the tab row, which serves here as the strip.
    Rect r = inner_rect();
    r.deflate(strip_inset);
    strip_rect = r;
    if (icons.count > 0) {
        const int dy = int((r.bottom - r.top + 1) * 0.08);
        r.top += dy;
        r.bottom -= dy;
        const int e = points_to_pixels(w, 0.15);
        int x = r.right - e;
        // Going backwards puts the last added icon at the right end. x is the rightmost free
        // pixel: with x 300, width 20 and e 3 the icon takes 281..300 and x becomes 277. What is
        // left after the loop is the strip's new right end.
        for (int i = icons.count - 1; i >= 0; --i) {
            BarDrawerIcon* b = *icons.get(i);
            if (b->hidden) {
                b->Control::hidden_set(true);
                continue;
            }
            const int width = b->natural_width_get();
            b->rect_set(Rect(x - width + 1, r.top, x, r.bottom));
            if (is_visible()) {
                if (!b->flag_test(CONTROL_ON_WINDOW))
                    b->shown_set(true);
                b->Control::hidden_set(false);
            } else {
                b->Control::hidden_set(true);
            }
            x = x - width - e;
        }
        strip_rect.right = x;
    }
    const DrawerFolder* last = folders.count > 0 ? folder_at(folders.count - 1) : nullptr;
    const BarOverflow place = bar_overflow_place(last ? last->tab_rect.right : strip_rect.right, strip_rect,
                                                 r.bottom - r.top + 1);
    overflow = place.overflow;
    scroll_max = place.scroll_max;
    scroll_button_width = place.button_width;
    // Tabs are drawn and hit at their rectangle less scroll_offset, so a leftover offset would
    // keep them displaced with no buttons to bring them back. overflow is already false here, as
    // button_state_set reads it.
    if (!overflow) {
        scroll_offset = 0;
        button_state_set(BAR_BUTTON_NONE);
        return true;
    }
    // Makes the first caption start right of the left button at offset 0. The shift does not add
    // up over repeated layouts, since the base computes the tab rectangles afresh each time.
    for (int i = 0; i < folders.count; ++i)
        folder_at(i)->tab_rect.offset_xy(scroll_button_width, 0);
    left_button_rect = place.left_button;
    right_button_rect = place.right_button;
    strip_rect = place.strip;
    // A widened window or a removed folder can leave the old offset beyond the new range.
    scroll_offset = std::clamp(scroll_offset, 0, scroll_max);
    return true;
}

// --- Scrolling ---

bool BarDrawer::scroll_offset_set(int offset)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    offset = std::clamp(offset, 0, std::max(scroll_max, 0));
    // Set even when the offset does not change, so a button held at the end of the range waits a
    // full interval between tries. mouse_down relies on this fresh value to lengthen the first
    // wait.
    repeat_tick = pf_tick_count() + BAR_SCROLL_REPEAT_MS;
    if (offset == scroll_offset)
        return false;
    scroll_offset = offset;
    // This rectangle is where paint last framed the hovered caption. The captions have moved, so
    // it is void until the next paint records it again.
    hover_rect = Rect();
    rect_invalidate(strip_rect.left, strip_rect.top, strip_rect.right, strip_rect.bottom);
    return true;
}

// n must not be 0: when the distance rounds to no pixels, anything not positive becomes one pixel
// to the left. That minimum keeps a step from doing nothing at small scales.
bool BarDrawer::scroll_step(int n)
{
    int d = points_to_pixels(parent_get(), n * k_scroll_step_units);
    if (d == 0)
        d = n > 0 ? 1 : -1;
    return scroll_offset_set(scroll_offset + d);
}

// Lighting a button requests the animation ticks, which let timer_tick notice that the pointer
// left or the mouse button came up; going back to none gives them up. Without overflow any state
// asked for is turned into none.
void BarDrawer::button_state_set(int32_t state)
{
    if (!overflow)
        state = BAR_BUTTON_NONE;
    if (state == button_state)
        return;
    button_state = state;
    if (state != BAR_BUTTON_NONE) {
        window_requests_add(CONTROL_REQUEST_ANIMATION);
        const Rect& b = (state == BAR_BUTTON_LEFT_PRESSED || state == BAR_BUTTON_LEFT_HOT) ? left_button_rect
                                                                                          : right_button_rect;
        rect_invalidate(b.left, b.top, b.right, b.bottom);
    } else {
        window_requests_remove(CONTROL_REQUEST_ANIMATION);
        // The old state is already overwritten, so both buttons are repainted.
        rect_invalidate(left_button_rect.left, left_button_rect.top, left_button_rect.right, left_button_rect.bottom);
        rect_invalidate(right_button_rect.left, right_button_rect.top, right_button_rect.right,
                        right_button_rect.bottom);
    }
}

// Scrolls as little as needed to show the opened caption; folder_select calls it after the layout
// is ensured. With the strip starting at 17, a tab at 20..60 and offset 90, high is 3, so the
// offset drops to 3 and the tab starts at the strip's left end. For a caption too wide for both
// limits, low wins.
bool BarDrawer::folder_opened(int index)
{
    const DrawerFolder* f = folder_at(index);
    if (!overflow || !f)
        return false;
    const int low = f->tab_rect.right - strip_rect.right - 1;
    const int high = f->tab_rect.left - strip_rect.left;
    scroll_offset_set(std::max(low, std::min(scroll_offset, high)));
    return false;
}

// p is written only on success, so callers must test the result before using it.
bool BarDrawer::cursor_point(Point& p) const
{
    WindowBase* w = parent_get();
    PfPoint at{};
    if (!w || !pf_get_cursor_pos(&at))
        return false;
    p = Point{at.x, at.y};
    w->point_screen_to_drawing(p);
    return true;
}

void BarDrawer::timer_tick()
{
    // The base goes first because it may drop the hover once the pointer has left the strip; the
    // ants are then not redrawn for it.
    DrawerControl::timer_tick();
    if (hover_folder >= 0 && hover_folder != current && (window_requests_get() & CONTROL_REQUEST_REPEAT) &&
        Pen::marching_due())
        rect_invalidate(hover_rect.left, hover_rect.top, hover_rect.right, hover_rect.bottom);
    if (!(window_requests_get() & CONTROL_REQUEST_ANIMATION))
        return;
    if (!overflow) {
        button_state_set(BAR_BUTTON_NONE);
        return;
    }
    Point p;
    const bool have = cursor_point(p);
    // A pressed button ends when the pointer leaves it, turns hot when the mouse button is up, and
    // otherwise scrolls once repeat_tick is reached. The release is polled, as this class has no
    // mouse-up handler. A pointer that returns with the button still held gets the hot state from
    // mouse_move, so the repeat does not resume.
    switch (button_state) {
    case BAR_BUTTON_LEFT_PRESSED:
    case BAR_BUTTON_RIGHT_PRESSED: {
        const bool left = button_state == BAR_BUTTON_LEFT_PRESSED;
        const Rect& b = left ? left_button_rect : right_button_rect;
        if (!have || !b.contains(p))
            button_state_set(BAR_BUTTON_NONE);
        else if (!key_down_async(PF_VK_LBUTTON))
            button_state_set(left ? BAR_BUTTON_LEFT_HOT : BAR_BUTTON_RIGHT_HOT);
        else if (tick_reached(pf_tick_count(), repeat_tick))
            scroll_step(left ? -1 : 1);
        break;
    }
    case BAR_BUTTON_LEFT_HOT:
    case BAR_BUTTON_RIGHT_HOT: {
        const Rect& b = button_state == BAR_BUTTON_LEFT_HOT ? left_button_rect : right_button_rect;
        if (!have || !b.contains(p))
            button_state_set(BAR_BUTTON_NONE);
        break;
    }
    default:
        button_state_set(BAR_BUTTON_NONE);
        break;
    }
}

bool BarDrawer::hit_test(int x, int y)
{
    const Point p{x, y};
    for (int i = 0; i < icons.count; ++i) {
        BarDrawerIcon* b = *icons.get(i);
        if (b->is_visible() && b->outer_rect().contains(p))
            return false;
    }
    return DrawerControl::hit_test(x, y);
}

bool BarDrawer::subcontrol_clicked(Control* c)
{
    for (int i = 0; i < icons.count; ++i) {
        BarDrawerIcon* b = *icons.get(i);
        // Icons with no positive command are left unhandled.
        if (b == c && b->command != COMMAND_NONE && b->command > 0)
            return command_post(b->command, 0);
    }
    return false;
}

bool BarDrawer::mouse_down(int x, int y, uint32_t flags)
{
    if (!overflow)
        return DrawerControl::mouse_down(x, y, flags);
    const Point p{x, y};
    int state = BAR_BUTTON_NONE;
    if (left_button_rect.contains(p))
        state = BAR_BUTTON_LEFT_PRESSED;
    else if (right_button_rect.contains(p))
        state = BAR_BUTTON_RIGHT_PRESSED;
    else
        return DrawerControl::mouse_down(x, y, flags);
    button_state_set(state);
    scroll_step(state == BAR_BUTTON_LEFT_PRESSED ? -1 : 1);
    // scroll_step has just set repeat_tick to 70 ms from now; the extra 190 make the first repeat
    // come after 260. Added before the step, the extra would be overwritten.
    repeat_tick += k_first_repeat_extra;
    return true;
}

bool BarDrawer::mouse_move(int x, int y, uint32_t flags)
{
    if (overflow) {
        const Point p{x, y};
        const bool on_left = left_button_rect.contains(p);
        const bool on_right = right_button_rect.contains(p);
        if (on_left || on_right) {
            // A pressed state is kept while the pointer moves on its button; turning it hot here
            // would stop the repeat at the first movement.
            if (on_left && button_state != BAR_BUTTON_LEFT_PRESSED)
                button_state_set(BAR_BUTTON_LEFT_HOT);
            else if (on_right && button_state != BAR_BUTTON_RIGHT_PRESSED)
                button_state_set(BAR_BUTTON_RIGHT_HOT);
            hover_set(-1);
            return true;
        }
    }
    return DrawerControl::mouse_move(x, y, flags);
}

bool BarDrawer::mouse_wheel_own(int x, int y, double notches)
{
    // The whole strip takes the wheel, scroll buttons and icons included. Without overflow the
    // notch is refused.
    const Rect& o = outer_rect();
    const Point p{x, y};
    if (!overflow || !Rect(o.left, o.top, o.right, o.top + tab_strip_height() - 1).contains(p))
        return false;
    // A notch down (negative) moves the captions left.
    const int steps = int(std::lround(-notches));
    // Fractions below half a notch round to 0 and are not saved up, yet the event still counts as
    // handled.
    if (steps != 0)
        scroll_step(steps);
    // The captions moved under a resting pointer, so the hover is worked out again. The base's
    // version is called directly, which leaves the scroll buttons' state alone.
    DrawerControl::mouse_move(x, y, 0);
    return true;
}

// --- The slide ---

bool BarDrawer::folder_changing(Control* drawer, int old_index, int new_index, uint32_t flags)
{
    // folder_select sends this notice up through the owners, so it can also come from a drawer
    // nested in one of the pages; the first test drops those. The old page slides out here because
    // it is still shown at this moment.
    if (drawer != this || (flags & FOLDER_SELECT_NO_SLIDE) || !slide_allowed() || !is_visible())
        return false;
    balloon_help_hide();
    if (DrawerFolder* f = folder_at(old_index))
        f->page.expand_animate(new_index > old_index ? 4 : 2, false, this);
    return false;
}

// Repeats the tests and the direction choice of folder_changing, so both halves of the slide
// agree. By now folder_select has shown the new page.
void BarDrawer::folder_changed(Control* drawer, int old_index, int new_index, uint32_t flags)
{
    if (drawer != this || (flags & FOLDER_SELECT_NO_SLIDE) || !slide_allowed() || !is_visible())
        return;
    if (DrawerFolder* f = folder_at(new_index))
        f->page.expand_animate(new_index > old_index ? 4 : 2, true, this);
}

// The region has the open page's visible items cut out of it. While they move the cut is stale, so
// the next paint must rebuild it.
void BarDrawer::group_slide_step(Control*) { paint_region.destroy(); }

// --- Visibility and registration ---

void BarDrawer::subcontrols_hidden_set(bool hide)
{
    for (int i = 0; i < icons.count; ++i) {
        BarDrawerIcon* b = *icons.get(i);
        // Unhiding the drawer must not bring back an icon that was hidden for itself.
        b->Control::hidden_set(hide || b->hidden);
    }
    DrawerControl::subcontrols_hidden_set(hide);
}

void BarDrawer::clip_exclude(HRGN region)
{
    if (!is_visible())
        return;
    // A transparent drawer paints no page background, so just the strip is taken out of the region
    // and the window still paints the rest.
    if (flag_test(CONTROL_TRANSPARENT)) {
        const Rect& o = outer_rect();
        region_exclude(region, Rect(o.left, o.top, o.right, o.top + tab_strip_height() - 1));
        return;
    }
    Control::clip_exclude(region);
}

void BarDrawer::subcontrols_register()
{
    for (int i = 0; i < icons.count; ++i) {
        BarDrawerIcon* b = *icons.get(i);
        // Icons already owned by this drawer are skipped, so a repeated call does not add them
        // twice.
        if (b->subcontrol_owner_get() != this)
            subcontrol_add(b);
    }
    DrawerControl::subcontrols_register();
}

void BarDrawer::window_attached()
{
    for (int i = 0; i < icons.count; ++i)
        (*icons.get(i))->parent_set(parent_get());
    DrawerControl::window_attached();
}

// --- Painting ---

void BarDrawer::paint(DeviceContext& dc)
{
    if (!layout_ensure())
        return;
    DrawerFolder* open = current_folder_get();
    if (!open)
        return;
    const Rect o = outer_rect();
    const bool transparent = flag_test(CONTROL_TRANSPARENT);
    const Rect strip(o.left, o.top, o.right, o.top + tab_strip_height() - 1);
    const Rect pages(o.left, strip.bottom + 1, o.right, o.bottom);
    // Kept between paints and rebuilt only after a layout, a selection or a slide step destroyed
    // it. Cutting out the visible items keeps the page's background from being painted over them.
    if (!paint_region.handle && !transparent) {
        paint_region.rect_create(pages);
        int pos = 0;
        for (Control* c = open->page.item_first(pos); c; c = open->page.item_next(pos))
            if (c->is_visible())
                c->clip_exclude(paint_region.handle);
    }
    const double shade = focus_shade_get();
    if (const Surface* bar = skin_element_get(SKIN_DRAWER_BAR_BG)) {
        const uint32_t edge = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 2u : 0u;
        dc.surface_rect_paint(*bar, strip_inset, edge, strip, shade);
    }
    if (!transparent && pages.top <= pages.bottom) {
        dc.clip_push_region(paint_region.handle);
        if (const Surface* s = skin_element_current())
            dc.surface_paint(pages, *s, 0, 1.0);
        else
            dc.rect_fill(pages, skin_color_get(int(skin_background_index())).value);
        dc.clip_pop();
    }
    Color strip_text = skin_color_get(SKIN_DRAWER_BAR_FG);
    if (shade != 1.0)
        strip_text.scale_lightness(shade);
    if (overflow) {
        const Color hi_bg = skin_color_get(SKIN_HIGHLIGHT_BACKGROUND);
        const Color hi_text = skin_color_get(SKIN_HIGHLIGHT_TEXT);
        auto button = [&](const Rect& r, bool lit, int glyph) {
            if (lit)
                dc.rect_fill(r, hi_bg.value);
            // Fits a centred square into the button so the arrow is not stretched. A button of 17
            // by 20 shrinks to 3..13 by 3..16, and the square gets side 10 at 3..13 by 4..14.
            Rect g = deflated_by_share(r, 0.18);
            const int side = std::min(g.right - g.left, g.bottom - g.top);
            const int cx = (g.left + g.right) / 2, cy = (g.top + g.bottom) / 2;
            g = Rect(cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side);
            glyph_draw(dc, glyph, g, lit ? hi_text.value : strip_text.value);
        };
        button(left_button_rect, button_state == BAR_BUTTON_LEFT_PRESSED || button_state == BAR_BUTTON_LEFT_HOT,
               BAR_GLYPH_LEFT);
        button(right_button_rect, button_state == BAR_BUTTON_RIGHT_PRESSED || button_state == BAR_BUTTON_RIGHT_HOT,
               BAR_GLYPH_RIGHT);
    }
    // Leaves before the strip clip is pushed, so the pops at the end stay balanced.
    if (!font_select(dc))
        return;
    dc.background_mode_set(true);
    // Scrolled captions must not run over the buttons or the icons.
    dc.clip_push_rect(strip_rect);
    const Color open_text = skin_color_get(SKIN_HIGHLIGHT2_TEXT);
    for (int i = 0; i < folders.count; ++i) {
        const DrawerFolder* f = folder_at(i);
        Rect r = f->tab_rect;
        // tab_rect ends one pixel short of its row; the strip has no line between rows and uses
        // the full height.
        r.bottom = r.top + row_height - 1;
        r.deflate(strip_inset);
        r.offset_xy(-scroll_offset, 0);
        uint32_t colour = strip_text.value;
        if (i == current) {
            const Rect face = deflated_by_share(r, 0.04);
            if (const Surface* s = skin_element_get(SKIN_HIGHLIGHT2_BACKGROUND))
                dc.surface_paint(face, *s, 0, 1.0);
            else
                dc.rect_fill(face, skin_color_get(SKIN_HIGHLIGHT2_BACKGROUND).value);
            colour = open_text.value;
            if (flag_test(CONTROL_FOCUSED)) {
                Rect focus = r;
                focus.deflate(std::max(1, row_height / 16));
                Pen dotted;
                if (dotted.create_dotted(colour, &dc))
                    dc.rect_outline(focus, dotted);
            }
        }
        dc.text_color_set(colour);
        // The length is stored in bytes, and half of it is the count of UTF-16 units.
        dc.text_draw_w(r, f->caption.data_w(), TEXT_VCENTRE | TEXT_HCENTRE | TEXT_ADVANCES, f->caption.length / 2);
        if (i == hover_folder && i != current) {
            Pen pen;
            const bool made = marching_hover ? pen.create_marching(strip_text.value, DeviceContext::hairline_width(&dc)) != 0
                                             : pen.create_dotted(strip_text.value, &dc) != 0;
            if (made)
                dc.rect_outline(r, pen);
            // timer_tick invalidates this rectangle to keep the ants moving, so it holds the
            // scrolled position just drawn.
            hover_rect = r;
        }
    }
    dc.clip_pop();
    dc.font_pop();
}

} // namespace kx
