// The toolbar: painting, the mouse, the wheel, keys, the hover timer and
// the context menu.

#include "controls/bars/kx_status_bar.h"
#include "controls/bars/kx_toolbar.h"

#include "controls/base/kx_control.h"
#include "core/numbers/kx_numeric.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_icon.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "window/kx_window_menu.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The top bit of the key state means held down and makes the value negative. The toggle bit is the
// lowest one, so a lit Caps Lock alone does not count as held.
bool key_down_now(int32_t vk) { return pf_get_key_state(vk) < 0; }

// Each line of the text centred in the rectangle, the block centred down.
void label_draw(DeviceContext& dc, const std::string& text, const Rect& r, int line_height)
{
    const std::vector<std::pair<size_t, size_t>> lines = toolbar_label_lines(text);
    const int block = int(lines.size()) * line_height;
    // Rectangles include their bottom edge, hence the + 1. With top 10, bottom 49 and two lines of
    // 15, the block is 30 high and y starts at 10 + ((40 - 30) >> 1) = 15. A block taller than the
    // rectangle spills over at both ends.
    int y = r.top + ((r.bottom - r.top + 1 - block) >> 1);
    for (const auto& line : lines) {
        const int w = dc.text_width_a(text.data() + line.first, int(line.second));
        dc.text_out_a(r.left + ((r.right - r.left + 1 - w) >> 1), y, text.data() + line.first, int(line.second));
        y += line_height;
    }
}

} // namespace

// --- Painting ---

void ToolbarControl::paint(DeviceContext& dc)
{
    if (!dc.hdc_get())
        return;
    // Painting straight onto the host window needs a native window that is not minimised; any
    // other context with a handle is painted regardless.
    if (&dc == host_window && (!host_window->hwnd_get() || host_window->is_minimized()))
        return;
    // Must come before the walk below, which paints from each item's stored rectangle.
    layout_if_needed();
    if (!no_background) {
        if (const Surface* surface = skin_element_get(SKIN_TOOLBAR_BACKGROUND))
            dc.surface_rect_paint(*surface, border_get(), setting_get_bool(SETTING_ID_BLACK_TOOLBAR_EDGE) ? 2u : 0u,
                                  bounds, 1.0);
    }
    // In state 0 the paint stops after the background and asks for another one, which draws the
    // items. The state moves to 2 before the request, so a repaint that runs at once does not end
    // up here again.
    if (paint_state == 0) {
        paint_state = 2;
        repaint_request();
        return;
    }
    const bool previous_mode = dc.background_mode_get();
    dc.background_mode_set(true);
    dc.text_color_set(skin_color_get(SKIN_TOOLBAR_TEXT).value & 0xFFFFFF);
    const bool font = has_texts && dc.font_push_default();
    int32_t quality = setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY);
    // State 1 gives one pass with icon quality 0, then a second pass at the configured quality.
    if (paint_state == 1) {
        quality = 0;
        paint_state = 2;
        repaint_request();
    }
    // Starting at true keeps hidden groups at the front from drawing a groove: item_paint clears
    // it at the first item that is not hidden and sets it again once a groove is drawn.
    separator_drawn = true;
    walk([&](ToolItem& item, int32_t index) { item_paint(dc, item, index, quality); });
    if (font)
        dc.font_pop();
    dc.background_mode_set(previous_mode);
}

// The marching pen needs regular redraws, which idle_tick provides by invalidating the hot item.
// If the pen cannot be created, the item goes without a frame.
void ToolbarControl::hot_frame_draw(DeviceContext& dc, const Rect& r, uint32_t colour) const
{
    Pen pen;
    if (animated_focus)
        pen.create_marching(colour, DeviceContext::hairline_width(&dc));
    else
        pen.create_dotted(colour, &dc);
    if (pen.handle)
        dc.frame_draw(r, pen);
}

// Called for the items in walk order, which matters because separator_drawn carries over from one
// item to the next. The branches draw the item itself; the groove at the end is decided
// separately, so it can follow an item that was hidden or clipped away.
void ToolbarControl::item_paint(DeviceContext& dc, ToolItem& item, int32_t index, int32_t quality)
{
    const int32_t h = item_height;
    const bool hidden = (item.flags & TOOL_HIDDEN) != 0;
    if (!hidden)
        separator_drawn = false;
    Rect clip;
    // When the clip box cannot be read, the item counts as visible and is drawn in full.
    const bool visible = !hidden && (!dc.clip_box_get(clip) || clip.intersects(item.rect));
    if (hidden) {
        // A hidden group end still draws its group's groove.
    } else if (item.kind == TOOL_KIND_BUTTON && visible && item.text_button) {
        const uint32_t text_colour = skin_color_get(SKIN_TOOLBAR_TEXT).value & 0xFFFFFF;
        if ((item.flags & TOOL_CHECKED) || &item == pressed_item)
            dc.rect_fill(item.rect, skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value & 0xFFFFFF);
        const uint32_t previous = dc.text_color_get();
        // Disabled text lies halfway between the skin's text colour and light grey, so black text
        // comes out near 0x606060.
        dc.text_color_set((item.flags & TOOL_DISABLED) ? Color::mix(Color(text_colour), Color(0xC0C0C0), 0.5).value & 0xFFFFFF
                                                        : text_colour);
        dc.text_draw_in_rect_a(item.rect, item.label.data(), TEXT_HCENTRE | TEXT_VCENTRE, int(item.label.size()), nullptr);
        dc.text_color_set(previous);
        if (index == hot_index && !(item.flags & TOOL_DISABLED))
            hot_frame_draw(dc, item.rect, text_colour);
    } else if (item.kind == TOOL_KIND_BUTTON && visible && (item.icon || item.glyph)) {
        const bool labels = appearance == 1 && !(item.flags & TOOL_SMALL);
        const uint32_t highlight = skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value & 0xFFFFFF;
        // The checked or pressed fill covers the whole item and so takes precedence over a
        // progress fill.
        if ((item.flags & TOOL_CHECKED) || &item == pressed_item) {
            dc.rect_fill(item.rect, highlight);
        } else if (item.progress > 0.0) {
            Rect fill = item.rect;
            // Progress grows from the bottom up. For top 0, bottom 39 and progress 0.25, 10 rows
            // are filled: top becomes 39 - 10 + 1 = 30, and at 1.0 it becomes 0, the whole item.
            fill.top = fill.bottom - round_double((fill.bottom - fill.top + 1) * item.progress) + 1;
            dc.rect_fill(fill, highlight);
        }
        Rect box = item.rect;
        if (labels) {
            // With labels the picture gets a centred square in the upper half, leaving the lower
            // half for the text: an item height of 48 gives a 24 by 24 box.
            const int32_t half = h >> 1;
            box.set_width_centered(half);
            box.bottom = box.top + half - 1;
        }
        // With labels the picture moves left by half the arrow's width, so picture and arrow stay
        // roughly centred together. Without them the picture keeps a square of the item's height
        // at the left, and the arrow uses the width beyond it.
        if (item.flags & TOOL_ARROW) {
            if (labels)
                box.offset_xy(-((arrow_width + 1) / 2), 0);
            else
                box.right = box.left + h - 1;
        }
        const uint32_t text_colour = skin_color_get(SKIN_TOOLBAR_TEXT).value & 0xFFFFFF;
        if (item.glyph) {
            Rect g = box;
            g.deflate_by_fraction(0.125);
            glyph_draw(dc, item.glyph, g, text_colour);
        } else if (item.icon) {
            // Transparent pixels stay out whatever the picture's depth.
            const uint32_t flags = 1u | ((item.flags & TOOL_DISABLED) ? 4u : 0u);
            dc.icon_draw(*item.icon, box, flags, quality, 1.0);
        }
        if (item.flags & TOOL_ARROW) {
            // One pixel stays free between picture and arrow. With box.right 31 and an arrow width
            // of 7, the arrow spans 33 to 39.
            Rect a(box.right + 2, box.top, box.right + 1 + arrow_width, box.bottom);
            a.set_height_centered(arrow_width);
            glyph_draw(dc, TOOLBAR_ARROW_GLYPH, a, dc.text_color_get());
        }
        if (index == hot_index && !(item.flags & TOOL_DISABLED))
            hot_frame_draw(dc, item.rect, text_colour);
        if (labels) {
            FontDescriptor d;
            label_font_fill(d, dc);
            // The label font is pushed for this item alone and popped again before the next one;
            // if the push fails the label is left out.
            if (FontData* f = dc.font_push(d, true)) {
                Rect lr = item.rect;
                lr.top = item.rect.top + (h >> 1);
                label_draw(dc, item.display_label(), lr, f->height);
                dc.font_pop();
            }
        }
    } else if (item.kind == TOOL_KIND_CONTROL) {
        // A hosted control is made visible here rather than drawn, and without regard to the clip
        // box.
        if (item.control)
            item.control->shown_set(true);
    } else if (item.kind == TOOL_KIND_TEXT && visible) {
        dc.text_out_a(item.rect.left, item.rect.top, item.text.data(), int(item.text.size()));
    }
    // Groups show a groove with labels; icons alone keep the gap only.
    if (appearance == 1 && (item.flags & TOOL_LAST_IN_GROUP) && item.separator_x >= 1 && !separator_drawn) {
        separator_drawn = true;
        Rect row;
        if (!row_rect(item.row, row))
            return;
        // The groove takes 80 percent of the item height, centred in the row: height 40 in a row
        // from 0 to 39 gives 32 pixels starting at 19 - 16 = 3.
        const int32_t height = int32_t(h * 0.8);
        const int32_t top = (row.top + row.bottom) / 2 - height / 2;
        // A darker and a lighter strip of equal width lie side by side. With an odd separator
        // width the spare pixel stays unpainted: a width of 5 gives two strips of 2.
        const int32_t half = separator_width / 2;
        const Color base = skin_color_get(SKIN_TOOLBAR_BACKGROUND);
        dc.rect_fill(Rect(item.separator_x, top, item.separator_x + half - 1, top + height - 1),
                     base.lightened(-0.15).value & 0xFFFFFF);
        dc.rect_fill(Rect(item.separator_x + half, top, item.separator_x + 2 * half - 1, top + height - 1),
                     base.lightened(0.15).value & 0xFFFFFF);
    }
}

// Accepts null, so callers can hand over the result of item_at for index -1 untested. The
// rectangle is recorded in invalidated even while the host has no native window.
void ToolbarControl::item_invalidate(const ToolItem* item)
{
    if (!item || !host_window)
        return;
    invalidated.push_back(item->rect);
    if (host_window->hwnd_get() && !item->rect.is_empty())
        host_window->rect_invalidate_device(item->rect);
}

// --- The mouse ---

void ToolbarControl::item_press_clear()
{
    if (pressed_item) {
        ToolItem* was = pressed_item;
        // Cleared before the invalidation, so a repaint that follows at once already draws the
        // item as released.
        pressed_item = nullptr;
        item_invalidate(was);
    }
}

// Returns false just over an item that hosts a control; empty space, text and disabled items
// return true without arming anything.
bool ToolbarControl::mouse_down(int32_t x, int32_t y)
{
    item_press_clear();
    const int32_t index = item_at_point(x, y);
    ToolItem* item = item_at(index);
    if (!item || (item->flags & TOOL_DISABLED) || item->kind == TOOL_KIND_TEXT)
        return true;
    if (item->control)
        return false;
    // mouse_up activates an item only if it is still the armed one, and mouse_move disarms it as
    // soon as the pointer reaches another item or a gap.
    armed_item = item;
    item_invalidate(item);
    // A plain button with a menu opens it on the press and is not drawn as pressed. When the hook
    // returns true, the popup here is skipped.
    if (item->group == 0 && item->menu) {
        WindowBase* window = command_window();
        if (window && !menu_button_hook(*item, *item->menu)) {
            Rect anchor = item->rect;
            if (host_window)
                host_window->rect_client_to_screen(anchor);
            // The window can be destroyed while its menu is open, so the reference is checked
            // before the chosen option is read or a command issued.
            const WindowRef alive(window);
            MenuOption* chosen = window->popup_menu_beside(&anchor, item->menu, 0);
            if (alive.get() && chosen && chosen->command_id > 0)
                command_issue(chosen->command_id);
        }
    } else if (item->group == 0) {
        // Items in a group are not drawn as pressed, since their checked state already uses the
        // same highlight.
        pressed_item = item;
    }
    if (item->repeat_interval > 0) {
        // Set back by one interval so that the first repeat comes exactly one delay after the
        // press. At tick 1000 with delay 400 and interval 50 this stores 1350, and idle_tick fires
        // once 50 more have passed, at 1400.
        repeat_time = pf_tick_count() + item->repeat_delay - item->repeat_interval;
        // Zero means that no repeat is pending, so a sum that happens to be 0 is moved to 1.
        if (repeat_time == 0)
            repeat_time = 1;
        repeated = false;
        hover_timer_start_once();
    }
    return true;
}

bool ToolbarControl::mouse_up(int32_t x, int32_t y)
{
    const int32_t index = item_at_point(x, y);
    ToolItem* item = item_at(index);
    if (item && item->control)
        return false;
    // If the item has already fired from the timer during this press, the release must not issue
    // its command once more.
    if (repeat_time && repeated) {
        item_press_clear();
        return true;
    }
    if (item && item == armed_item)
        item_activate(*item);
    item_press_clear();
    return true;
}

// The group picks the behaviour: -1 is an independent toggle, a positive number a set with one
// command checked at a time, and 0 a plain command. Both a mouse release and the repeat in
// idle_tick come through here.
void ToolbarControl::item_activate(ToolItem& item)
{
    if (item.group == -1) {
        // Flipped before the command goes out, so a handler that looks at the item sees its new
        // state.
        item.flags ^= TOOL_CHECKED;
        if (item.command > 0)
            command_issue(item.command);
        item_invalidate(&item);
    } else if (item.group > 0) {
        Rect changed_area(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        bool any = false;
        for (auto& other : items) {
            if (other->group != item.group)
                continue;
            // Matching is by command, not by item, so two items of the group with the same command
            // are checked together.
            const bool on = other->command == item.command;
            // Items already in the right state are skipped. Clicking the checked item again
            // therefore repaints nothing, though its command is still issued below.
            if (((other->flags & TOOL_CHECKED) != 0) == on)
                continue;
            other->flags = on ? (other->flags | TOOL_CHECKED) : (other->flags & ~TOOL_CHECKED);
            if (!other->rect.is_empty()) {
                // The first changed rectangle replaces the inverted starting value; later ones
                // widen it, which gives one repaint for the whole change.
                if (!any)
                    changed_area = other->rect;
                else
                    changed_area.unite(other->rect);
                any = true;
            }
        }
        if (any && host_window) {
            invalidated.push_back(changed_area);
            if (host_window->hwnd_get())
                host_window->rect_invalidate_device(changed_area);
        }
        if (item.command > 0)
            command_issue(item.command);
    } else if (item.command > 0) {
        command_issue(item.command);
    }
    // Tells mouse_up that the armed item has fired since the press.
    repeated = true;
}

void ToolbarControl::status_text_clear()
{
    if (status_bar)
        status_bar->part_text_set_w(u"", 0);
}

// The balloon's text comes from the item's own tip or, when that is empty, from the status bar's
// description of the command. Disabling tips suppresses the balloon but not the status bar text.
void ToolbarControl::balloon_show(ToolItem& item, int32_t index)
{
    const bool tips_allowed = !(no_tips_value && *no_tips_value);
    BalloonTip tip;
    tip.window = host_window;
    Rect anchor = item.rect;
    if (host_window)
        host_window->rect_client_to_screen(anchor);
    tip.anchor = anchor;
    tip.control_rect = anchor;
    text_store(tip.shortcut, item.shortcut.c_str());
    tip.icon = item.icon;
    tip.glyph = item.glyph;
    bool show = false;
    if (!item.tip.empty() && tips_allowed) {
        text_store(tip.text, item.tip.c_str());
        text_store(tip.title, item.name.c_str());
        show = true;
    }
    if (status_bar && item.command > 0) {
        const std::u16string* description = status_bar->command_text_show(item.command);
        if (description && !description->empty() && item.tip.empty() && tips_allowed) {
            wide_to_multibyte(description->c_str(), int(description->size()), tip.text, ANSI_CODEPAGE, nullptr, 0);
            show = true;
        }
    }
    // Recorded even when there is nothing to show, so mouse_move does not try again on each move
    // over the same item.
    balloon_index = index;
    if (show && control_balloon_hooks().show)
        control_balloon_hooks().show(tip);
}

void ToolbarControl::mouse_move(int32_t x, int32_t y)
{
    const int32_t index = item_at_point(x, y);
    const bool changed_hot = index != hot_index;
    if (changed_hot) {
        // Both the newly hot and the previously hot item need a repaint, one to gain the frame and
        // one to lose it. Either index may be -1.
        item_invalidate(item_at(index));
        item_invalidate(item_at(hot_index));
        hot_index = index;
        // Leaving the item cancels its repeat and its pending click; coming back with the button
        // still down does not arm it again.
        repeat_time = 0;
        armed_item = nullptr;
        status_text_clear();
        balloon_index = -1;
    }
    if (ToolItem* item = item_at(index)) {
        if (changed_hot || balloon_index != index)
            balloon_show(*item, index);
    }
    if (hot_index >= 0)
        hover_timer_start_once();
}

void ToolbarControl::hover_end()
{
    item_press_clear();
    if (hot_index >= 0) {
        item_invalidate(item_at(hot_index));
        // Must be reset before the timer call below, which keeps the timer running while an item
        // is hot.
        hot_index = -1;
        balloon_index = -1;
        hover_timer_stop_if_unneeded();
        status_text_clear();
    }
}

void ToolbarControl::hover_timer_start_once()
{
    if (timer_running)
        return;
    // The flag pairs each start with one stop: repeated moves over items do not restart the
    // running timer.
    timer_running = true;
    hover_timer_start();
}

void ToolbarControl::hover_timer_stop_if_unneeded()
{
    // A pending repeat is dropped even if the timer itself stays on for a hot item.
    repeat_time = 0;
    if (hot_index == -1 && timer_running) {
        timer_running = false;
        hover_timer_stop();
    }
}

bool ToolbarControl::idle_tick()
{
    if (repeat_time && armed_item && armed_item->repeat_interval > 0) {
        const uint32_t now = pf_tick_count();
        // The signed difference keeps working when the tick counter wraps. From 0xFFFFFFF0 to 0x20
        // it is 48, so an interval of 40 is due.
        if (int32_t(now - repeat_time) >= int32_t(armed_item->repeat_interval)) {
            // Stored before the activation, so time spent in the command counts towards the next
            // interval; 0 is again avoided because it means no repeat.
            repeat_time = now ? now : 1;
            item_activate(*armed_item);
        }
    }
    if (animated_focus) {
        // An open popup menu ends the hover; otherwise the hot item is redrawn when the marching
        // pattern is due for its next step.
        if (popup_menu_is_open())
            hover_end();
        else if (ToolItem* hot = item_at(hot_index); hot && Pen::marching_due())
            item_invalidate(hot);
    }
    return false;
}

// --- Cursor, wheel, keys, context menu ---

bool ToolbarControl::cursor_for_point(int32_t x, int32_t y)
{
    ToolItem* item = item_at(item_at_point(x, y));
    if (!item)
        return false;
    if (item->control)
        return item->control->cursor_apply(Point(x, y));
    if (item->flags & TOOL_DISABLED) {
        pf_set_cursor(pf_load_cursor(PF_IDC_NO));
        return true;
    }
    if (item->kind == TOOL_KIND_BUTTON) {
        pf_set_cursor(pf_load_cursor(PF_IDC_HAND));
        return true;
    }
    return false;
}

bool ToolbarControl::wheel(int32_t, int32_t, double delta)
{
    // Ctrl must be held without Shift or Alt; other wheel turns are left to the caller. A delta of
    // 0 counts as a step of +1.
    if (!key_down_now(PF_VK_CONTROL) || key_down_now(PF_VK_SHIFT) || key_down_now(PF_VK_MENU))
        return false;
    size_step(delta >= 0 ? 1 : -1);
    return true;
}

void ToolbarControl::context_menu_fill(Menu& menu)
{
    if (!not_customisable)
        menu.option_add("Customize toolbar", TOOLBAR_CMD_CUSTOMIZE, nullptr, 0);
    if (Menu* sizes = menu.submenu_add("Toolbar size", nullptr, 0)) {
        for (int32_t i = 0; i < TOOLBAR_SIZES; ++i) {
            // The size index is carried in the command itself, and menu_command subtracts the same
            // base to get it back.
            MenuOption* o = sizes->option_add_ex(toolbar_size_name(i), TOOLBAR_CMD_SIZE_FIRST + i, 1,
                                                 MENU_VALUE_IS_COMMAND | (i == size ? MENU_CHECKED : 0u));
            (void)o;
        }
        sizes->separator_add();
        sizes->option_add("or use Ctrl+Wheel", TOOLBAR_NO_COMMAND, nullptr, 0x2201);
    }
    // The two check options appear only when the toolbar was given a value for them to work on.
    if (display_value)
        menu.check_option_add("Display toolbar", TOOLBAR_CMD_DISPLAY, display_value, 0);
    if (no_tips_value)
        menu.check_option_add("Balloon help disabled", TOOLBAR_CMD_NO_TIPS, no_tips_value, 0);
    // Sets these entries off from whatever is added next, without doubling a separator or starting
    // an empty menu with one.
    if (menu.count() > 0 && !menu.is_separator_at(menu.count() - 1))
        menu.separator_add();
}

// True means the command was dealt with here. The display option has no branch of its own.
bool ToolbarControl::menu_command(int32_t command)
{
    // Nothing needs updating: balloon_show reads the value through its pointer each time.
    if (command == TOOLBAR_CMD_NO_TIPS)
        return true;
    if (command == TOOLBAR_CMD_CUSTOMIZE) {
        if (!self_customising)
            return false; // the host passes it on
        customize();
        return true;
    }
    if (command >= TOOLBAR_CMD_SIZE_FIRST && command < TOOLBAR_CMD_SIZE_FIRST + TOOLBAR_SIZES) {
        size_set(command - TOOLBAR_CMD_SIZE_FIRST, true);
        return true;
    }
    for (const auto& item : items)
        if (item->kind == TOOL_KIND_CONTROL && item->control && item->command == command && command > 0) {
            // Posted rather than issued through command_issue, and reported as handled even when
            // there is no window to receive it.
            if (WindowBase* window = command_window())
                window->command_post(uint32_t(command));
            return true;
        }
    return false;
}

bool ToolbarControl::key_down(Control* control, uint32_t key, uint32_t modifiers)
{
    // Enter counts only with the three lowest modifier bits clear, and only from a combobox.
    if (key != 13 || (modifiers & 7) != 0 || !control || control->type_get() != CONTROL_TYPE_COMBOBOX)
        return false;
    for (const auto& item : items)
        if (item->control == control && item->kind == TOOL_KIND_CONTROL && (item->flags & TOOL_COMMAND_ON_ENTER)) {
            if (item->command > 0)
                if (WindowBase* window = command_window())
                    window->command_post(uint32_t(item->command));
            return true;
        }
    return false;
}

// The counterpart of key_down: items flagged TOOL_COMMAND_ON_ENTER wait for Enter, while the
// others post their command as soon as the choice changes.
void ToolbarControl::drop_down_changed(Control* control)
{
    if (!control)
        return;
    for (const auto& item : items)
        if (item->control == control && item->kind == TOOL_KIND_CONTROL) {
            if (!(item->flags & TOOL_COMMAND_ON_ENTER) && item->command > 0)
                if (WindowBase* window = command_window())
                    window->command_post(uint32_t(item->command));
            return;
        }
}

bool ToolbarControl::context_menu_at(int32_t x, int32_t y, uint32_t)
{
    WindowBase* window = command_window();
    if (!window)
        return false;
    Point screen(x, y);
    if (host_window)
        host_window->point_client_to_screen(screen);
    window->context_menu_open(screen, false);
    return true;
}

void ToolbarControl::broadcast(uint32_t code, intptr_t value)
{
    // A refreshed setting matters here only if its flags contain 0x8000; other broadcasts leave
    // the toolbar alone.
    if (code == BROADCAST_SETTING_REFRESH && (setting_flags(int(value)) & 0x8000))
        changed();
}

} // namespace kx
