// The status bar: areas, their layout and painting, command descriptions,
// clicks and tips.

#include "controls/bars/kx_status_bar.h"

#include "controls/base/kx_control.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_skin.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_framework.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The default of both commands of an area; press_command turns it into 0, so such an area posts
// nothing.
constexpr int32_t k_no_command = 11000;

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
int round_away(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

bool class_registered = false;

std::u16string wide_of(const char* text)
{
    if (!text || !*text)
        return {};
    String w;
    multibyte_to_wide(text, KX_ALL, w, ANSI_CODEPAGE);
    // The length counts bytes, and a UTF-16 unit takes two, hence the half.
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

} // namespace

// Works inward from both ends, so area 1 is the rightmost unless it is flagged from the left.
// Width 200, unit 8, area 1 of width 10 and area 2 of weight 0.5: area 1 takes 80 and spans 119 to
// 199; 120 pixels are free and the weights sum to 1.0, so area 2 takes 60 and spans 58 to 118;
// area 0 gets 0 to 57.
void status_areas_layout(std::vector<StatusArea>& areas, int width, double unit)
{
    int fixed = 0;
    double weights = 0.5;
    for (size_t i = 1; i < areas.size(); ++i) {
        const double w = areas[i].width;
        if (w >= 1.0)
            fixed += round_away(w);
        else if (w > 0.0)
            weights += w;
    }
    const double fixed_px = fixed * unit;
    // Fixed areas needing 250 pixels on a bar of 200 are scaled by 0.8.
    const double scale = (width <= fixed_px && fixed_px > 0) ? width / fixed_px : 1.0;
    int right = width - 1, left = 0;
    for (size_t i = 1; i < areas.size(); ++i) {
        StatusArea& a = areas[i];
        int p = 0;
        if (a.width >= 1.0f)
            p = round_away(a.width * unit * scale);
        else if (a.width > 0.0f)
            p = std::max(0, round_away((width - fixed_px) * a.width / weights));
        if (a.flags & STATUS_AREA_FROM_LEFT) {
            a.left = left;
            a.right = left + p;
            left += p;
        } else {
            a.left = right - p;
            a.right = right;
            right = right - p - 1;
        }
    }
    // Placed last because it takes what lies between the two ends. That may be nothing, and
    // client_paint skips so narrow an area.
    if (!areas.empty()) {
        areas[0].left = left;
        areas[0].right = right;
    }
}

StatusBarControl::StatusBarControl()
{
    text_store(class_name, STATUS_BAR_CLASS);
    areas.resize(1);
}

StatusBarControl::~StatusBarControl() = default;

bool StatusBarControl::create(WindowBase* owner)
{
    if (!owner)
        return false;
    // The flag is shared by all status bars, so the window class is registered once.
    if (!class_registered) {
        window_class_register(STATUS_BAR_CLASS, 0, PF_CS_DBLCLKS);
        class_registered = true;
    }
    parent_set(owner);
    style = WINDOW_STYLE_CHILD; // the framework's child style, 256
    layout_needed = true;
    cached_height = INT32_MIN;
    return native_apply();
}

void StatusBarControl::destroy_bar() { destroy(CLOSE_NO_ASK); }

// Redefining an area clears its tip and flags but keeps its text. The reference points into the
// areas vector, so it must not be kept across a call that adds areas.
StatusArea& StatusBarControl::part_define(int index, int32_t command, float width)
{
    index = std::max(index, 0);
    if (int(areas.size()) < index + 1)
        areas.resize(size_t(index) + 1);
    StatusArea& a = areas[size_t(index)];
    a.left_command = a.right_command = command;
    a.width = width;
    a.tip.clear();
    a.flags = 0;
    layout_needed = true;
    return a;
}

void StatusBarControl::command_text_add(int32_t command, const char* text)
{
    if (command_texts.empty())
        command_texts.reserve(88);
    command_texts[command] = wide_of(text);
}

const std::u16string* StatusBarControl::command_text_show(int32_t command)
{
    auto it = command_texts.find(command);
    if (it == command_texts.end()) {
        part_text_set_w(u"", 0);
        return nullptr;
    }
    part_text_set_w(it->second.c_str(), 0);
    return &it->second;
}

void StatusBarControl::text_set(const char* text, int index)
{
    const std::u16string w = wide_of(text);
    part_text_set_w(w.c_str(), index);
}

bool StatusBarControl::part_text_set_w(const char16_t* text, int index)
{
    if (index < 0 || index >= int(areas.size()))
        return false;
    StatusArea& a = areas[size_t(index)];
    const std::u16string t = text ? text : u"";
    // Equal text returns early and so costs no repaint. An area with the fixed flag refuses new
    // text, so its text has to be set before the flag.
    if ((a.flags & STATUS_AREA_FIXED_TEXT) || a.text == t)
        return false;
    a.text = t;
    ++area_repaints;
    if (hwnd)
        rect_invalidate_device(area_rect(index));
    return true;
}

void StatusBarControl::part_width_set(int index, float width)
{
    if (index < 0 || index >= int(areas.size()))
        return;
    areas[size_t(index)].width = width;
    layout_needed = true;
}

int StatusBarControl::height_get()
{
    // INT32_MIN marks a height not yet measured; place and on_system_change set it again to force
    // a new measurement.
    if (cached_height == INT32_MIN) {
        WindowBase* owner = parent ? parent : this;
        cached_height = owner->default_font_height() + 2 * owner->small_gap_get();
    }
    return cached_height;
}

bool StatusBarControl::layout_run()
{
    if (!layout_needed)
        return true;
    double unit = unit_override;
    if (unit <= 0.0) {
        // Without a window or a usable unit the layout cannot be reckoned; layout_needed stays
        // set, so a later call tries again.
        if (!hwnd)
            return false;
        WindowBase* owner = parent ? parent : this;
        unit = owner->text_width_unit();
        if (unit <= 0.0)
            return false;
    }
    status_areas_layout(areas, bar_width, unit);
    layout_needed = false;
    return true;
}

int StatusBarControl::place(int width, int client_height)
{
    bar_width = width;
    layout_needed = true;
    // The height is dropped before height_get so that the docking below uses a fresh one.
    cached_height = INT32_MIN;
    const int h = height_get();
    layout_run();
    if (hwnd) {
        pf_move_window(hwnd, 0, client_height - h, width, h, true);
        pf_show_window(hwnd, PF_SW_SHOWNA);
        // Rect edges are inclusive: a bar 20 high in a client area of 600 reserves rows 580 to
        // 599. The bar's own address serves as the key.
        if (parent)
            parent->content_rect_reserve(Rect(0, client_height - h, width - 1, client_height - 1), intptr_t(this));
    }
    return h;
}

Rect StatusBarControl::area_rect(int area) const
{
    if (area < 0 || area >= int(areas.size()))
        return Rect(0, 0, -1, -1);
    // An unmeasured height counts as 0, which puts the bottom at -1 and leaves the rectangle
    // empty.
    const int h = cached_height == INT32_MIN ? 0 : cached_height;
    return Rect(areas[size_t(area)].left, 0, areas[size_t(area)].right, h - 1);
}

bool StatusBarControl::area4_rect(Rect& out) const
{
    if (areas.size() < 5)
        return false;
    out = area_rect(4);
    return true;
}

int StatusBarControl::area_at_point(Point p) const
{
    const int h = cached_height == INT32_MIN ? 0 : cached_height;
    if (p.y < 0 || p.y > h - 1)
        return -1;
    // Both edges belong to an area; where two areas share an edge pixel, the lower index wins.
    for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].left <= p.x && p.x <= areas[i].right)
            return int(i);
    return -1;
}

int32_t StatusBarControl::press_command(Point p, int button) const
{
    const int i = area_at_point(p);
    if (i < 0)
        return 0;
    const int32_t c = button == 1 ? areas[size_t(i)].right_command : areas[size_t(i)].left_command;
    // 0 means no command to the caller, so the default command and negative ones are folded into
    // it.
    return (c == k_no_command || c < 0) ? 0 : c;
}

void StatusBarControl::client_paint(DeviceContext& dc, const Rect&)
{
    if (!layout_run())
        return;
    if (!dc.font_push_default())
        return;
    const bool previous_mode = dc.background_mode_get();
    dc.background_mode_set(true);
    dc.text_color_set(skin_color_get(SKIN_WINDOW_TEXT).value & 0xFFFFFF);
    const int h = height_get();
    const int unit = small_gap_get();
    const Surface* surface = skin_element_get(SKIN_WINDOW_BACKGROUND);
    for (const StatusArea& a : areas) {
        // Areas whose edges are 2 pixels apart or less get neither background nor text.
        if (!(a.left < a.right - 2))
            continue;
        const Rect r(a.left, 0, a.right, h - 1);
        if (surface)
            dc.surface_paint(r, *surface, 3, 1.0);
        if (!a.text.empty()) {
            // Clipping cuts a long text at the edge of its area instead of letting it run into the
            // next one.
            dc.clip_push_rect(r);
            dc.text_out_at(a.left + unit + dc.line_size_x() / 2, unit, a.text.data(), int(a.text.size()));
            dc.clip_pop();
        }
    }
    // Mode and font are put back for whoever paints with this device context next.
    dc.background_mode_set(previous_mode);
    dc.font_pop();
}

void StatusBarControl::mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam)
{
    if (down && (button == 0 || button == 1)) {
        const PfPoint raw = pf_point_from_lparam(lparam);
        // A press that yields a command ends here, even without a parent to post to; other presses
        // go to the base class.
        if (const int32_t c = press_command(Point(raw.x, raw.y), button)) {
            if (parent)
                parent->command_post(uint32_t(c));
            return;
        }
    }
    WindowBase::mouse_button(button, down, wparam, lparam);
}

void StatusBarControl::mouse_move(uint32_t state, Point point)
{
    const int i = area_at_point(point);
    if (i >= 0) {
        const StatusArea& a = areas[size_t(i)];
        if (!a.tip.empty() && setting_get_bool(SETTING_ID_BALLOON_HELP_ENABLED) && !(parent && parent->balloon_disabled) &&
            control_balloon_hooks().show) {
            BalloonTip tip;
            tip.window = this;
            text_store(tip.text, a.tip.c_str());
            Rect r = area_rect(i);
            rect_client_to_screen(r);
            tip.anchor = r;
            tip.control_rect = r;
            control_balloon_hooks().show(tip);
        }
        // An area with its own cursor returns right after this, without the base handler; the
        // other cases pass the move on.
        pf_set_cursor(pf_load_cursor(a.cursor ? a.cursor : PF_IDC_ARROW));
        if (a.cursor)
            return;
    } else {
        pf_set_cursor(pf_load_cursor(PF_IDC_ARROW));
    }
    WindowBase::mouse_move(state, point);
}

void StatusBarControl::on_system_change()
{
    cached_height = INT32_MIN;
    layout_needed = true;
    WindowBase::on_system_change();
}

} // namespace kx
