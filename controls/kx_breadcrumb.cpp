// BreadcrumbControl: the row of path buttons, its layout, and the drop-down
// list of an arrow's layer in a popup of its own.

#include "controls/kx_breadcrumb.h"

#include "controls/kx_button.h"
#include "controls/tree/kx_tree.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "system/process/kx_process.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace kx {

namespace {

std::u16string wide_text_of(ButtonControl& b)
{
    String w;
    b.text_get_wide(w);
    if (!w.data_w() || w.length <= 0)
        return std::u16string();
    // String::length counts bytes here, so 10 bytes make 5 UTF-16 units.
    return std::u16string(w.data_w(), size_t(w.length / 2));
}

// The separator goes before each name, so a path built from A and B is \A\B, with a leading
// backslash.
void path_append(std::u16string& path, const std::u16string& name)
{
    path.push_back(u'\\');
    path.append(name);
}

// The row alternates arrow, name, arrow, name from position 0. Path building, layer lookup and the
// copy constructor all rest on this parity, so arrow_add and name_add must be called in turn, an
// arrow first.
bool is_name_position(int position) { return (position & 1) != 0; }

} // namespace

// ===== The drop-down list =====

BreadcrumbControl* BreadcrumbList::bar() const { return dynamic_cast<BreadcrumbControl*>(subcontrol_owner_get()); }

bool BreadcrumbList::dropped_open() const
{
    const BreadcrumbControl* owner = bar();
    return owner && owner->list_is_open();
}

void BreadcrumbList::pressed_outside(int x, int y)
{
    BreadcrumbControl* owner = bar();
    if (!owner)
        return;
    // Both positions are read before list_hide, which sets open_arrow back to -1. A press on the
    // open arrow thus only closes its list, while a press on another button closes the list and
    // acts at once.
    const int open = owner->open_arrow;
    const int position = owner->button_at(x, y);
    const ControlRef keep(owner);
    owner->list_hide();
    if (keep.alive() && position >= 0 && position != open)
        owner->button_pressed(position);
}

// ===== Construction =====

BreadcrumbControl::BreadcrumbControl()
{
    type = CONTROL_TYPE_BREADCRUMB;
    skin_pair_set(0, SKIN_BREADCRUMB_BG, SKIN_BREADCRUMB_FG);
    skin_pair_set(1, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    focusable_set(false);
    // The list stays out of sight until an arrow opens it; Escape in it is
    // reported so that it closes.
    list.flags_set(CONTROL_NEVER_SHOW | CONTROL_NO_CLICK_FOCUS | CONTROL_MANUAL_SHOW);
    list.flags_clear(CONTROL_DOUBLE_CLICKS);
    list.list_flags |= LIST_ESC_REPORTED;
    subcontrol_add(&list);
}

BreadcrumbControl::BreadcrumbControl(const BreadcrumbControl& other)
    : Control(other), ListboxOwnerHooks(other), tree(other.tree), layers(other.layers), list(other.list)
{
    // A copy starts with its list closed and buttons of its own.
    list.flags_clear(CONTROL_ON_WINDOW | CONTROL_FOCUSED);
    list.flags_set(CONTROL_NEVER_SHOW);
    subcontrol_add(&list);
    // The buttons are owned through unique pointers and cannot be shared, so each is made anew: a
    // name from its text, an arrow with the closed glyph.
    for (size_t i = 0; i < other.buttons.size(); ++i) {
        if (is_name_position(int(i)))
            name_add(wide_text_of(*other.buttons[i]).c_str());
        else
            arrow_add();
    }
}

BreadcrumbControl::~BreadcrumbControl()
{
    // The capture and the popup are given up while the list still exists; otherwise the window
    // would keep capturing for a destroyed control. The capture is popped only if the list is the
    // one holding it.
    if (list_is_open()) {
        if (WindowBase* w = parent_get())
            if (w->capture_control_get() == &list)
                w->capture_pop();
        list.unclipped_host_update(false);
    }
}

// ===== Building the row =====

ButtonControl* BreadcrumbControl::button_add()
{
    auto b = std::make_unique<ButtonControl>();
    b->transparent_set(true);
    b->borderless_set(true);
    // Windows sets this flag only from NT 5 on; every system we run on is
    // past that.
    b->flag_8000_set();
    ButtonControl* out = b.get();
    buttons.push_back(std::move(b));
    subcontrol_add(out);
    // The bar may already be on a window, so a late button is given the parent, hidden and shown
    // states that the others have. The returned pointer is borrowed: the buttons vector owns the
    // button, and clear() ends it.
    if (parent_get())
        out->parent_set(parent_get());
    out->hidden_set(flag_test(CONTROL_HIDDEN));
    if (flag_test(CONTROL_ON_WINDOW))
        out->shown_set(true);
    layout_invalidate();
    return out;
}

ButtonControl* BreadcrumbControl::arrow_add()
{
    ButtonControl* b = button_add();
    b->glyph_set(BREADCRUMB_GLYPH_ARROW);
    return b;
}

ButtonControl* BreadcrumbControl::name_add(const char16_t* text)
{
    ButtonControl* b = button_add();
    b->text_set_w(text ? text : u"");
    return b;
}

void BreadcrumbControl::clear()
{
    if (layers.empty() && buttons.empty())
        return;
    // Comes before the buttons go, because list_hide sets the open arrow's glyph back through
    // buttons[open_arrow].
    list_hide();
    layers.clear();
    buttons.clear();
    invalidate();
}

int BreadcrumbControl::button_at(int x, int y) const
{
    const Point p{x, y};
    // Buttons of an overlong row can start left of the bar; a point outside the bar must not reach
    // them.
    if (!outer_rect().contains(p))
        return -1;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->outer_rect().contains(p))
            return int(i);
    return -1;
}

int BreadcrumbControl::button_index(const Control* c) const
{
    if (!c)
        return -1;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].get() == c)
            return int(i);
    return -1;
}

// ===== Actions =====

std::u16string BreadcrumbControl::path_to(int position) const
{
    std::u16string path;
    // Names stand at odd positions: position 3 joins buttons 1 and 3. Position 0 gives an empty
    // path.
    for (int i = 1; i <= position && i < int(buttons.size()); i += 2)
        path_append(path, wide_text_of(*buttons[size_t(i)]));
    return path;
}

void BreadcrumbControl::button_pressed(int position)
{
    if (position < 0 || position >= int(buttons.size()))
        return;
    if (is_name_position(position))
        path_select(path_to(position));
    else
        arrow_open(position);
}

bool BreadcrumbControl::path_select(const std::u16string& path)
{
    if (!tree)
        return false;
    tree->selection_clear();
    return tree->path_select_w(path.c_str(), BREADCRUMB_TREE_SELECT_FLAGS);
}

void BreadcrumbControl::arrow_open(int position)
{
    // Any earlier list is closed first, since list_hide resets open_arrow and open_layer, which
    // are set just below.
    list_hide();
    open_arrow = position;
    // Arrow 0 opens layer 0, arrow 2 layer 1, arrow 4 layer 2. If there is no such layer, nothing
    // is shown and the next list_hide clears both indices.
    open_layer = position / 2;
    if (open_layer < 0 || open_layer >= int(layers.size()))
        return;
    const std::vector<std::u16string>& names = layers[size_t(open_layer)].names;
    list.entries_add_list_wide(names, LIST_ADD_WIDE | LIST_ADD_CLEAR);
    // The name that stands after the arrow now is the one marked, quietly:
    // nothing was chosen yet.
    int mark = -1;
    // For arrow 2 this is button 3. The last arrow may have no name after it; mark then stays -1
    // and no entry is selected.
    if (position + 1 < int(buttons.size())) {
        const std::u16string current = wide_text_of(*buttons[size_t(position) + 1]);
        const auto it = std::find(names.begin(), names.end(), current);
        if (it != names.end())
            mark = int(it - names.begin());
    }
    for (ListboxEntry& e : list.entries)
        e.entry_flags &= ~LIST_ENTRY_SELECTED;
    if (list.valid_index(mark))
        list.entries[size_t(mark)].entry_flags |= LIST_ENTRY_SELECTED;
    list.selected = mark;
    list_show();
}

Rect BreadcrumbControl::list_rect_for(int position)
{
    WindowBase* w = parent_get();
    if (list.line_height_get() <= 1)
        list.relayout(0);
    const int entries = list.count();
    const int rows = std::min(entries, BREADCRUMB_LIST_ROWS);
    int width = list.natural_width_get();
    // The scrollbar takes room only when there are more entries than the rows shown, so the names
    // keep their full width beside it.
    if (entries > BREADCRUMB_LIST_ROWS)
        width += list.scrollbar.thickness_get();
    const int height = list.height_for_rows(rows);
    const Control* under = position >= 0 && position < int(buttons.size()) ? buttons[size_t(position)].get()
                                                                            : static_cast<const Control*>(this);
    const Rect anchor = under->outer_rect();
    // Edges are inclusive: with the bar's bottom at 29 and a height of 60, the list covers 30 to
    // 89, right below the bar.
    Rect r(anchor.left, outer_rect().bottom + 1, anchor.left + width - 1, outer_rect().bottom + height);
    if (!w)
        return r;
    // Into the work area: the control's coordinates stand to the screen's
    // by the window's client corner alone.
    Rect screen;
    client_rect_get(screen);
    const int dx = screen.left - outer_rect().left;
    const int dy = screen.top - outer_rect().top;
    Rect s = r;
    s.offset_xy(dx, dy);
    const Rect work = w->monitor_work_area_get();
    if (!work.is_empty()) {
        // Right before left and bottom before top: a list larger than the work area ends up
        // aligned to its left and top edges, so its beginning stays in view. Example: right edge
        // 1950 in an area ending at 1919 moves the list by -31.
        if (s.right > work.right)
            s.offset_xy(work.right - s.right, 0);
        if (s.left < work.left)
            s.offset_xy(work.left - s.left, 0);
        if (s.bottom > work.bottom)
            s.offset_xy(0, work.bottom - s.bottom);
        if (s.top < work.top)
            s.offset_xy(0, work.top - s.top);
    }
    s.offset_xy(-dx, -dy);
    return s;
}

bool BreadcrumbControl::list_show()
{
    WindowBase* w = parent_get();
    if (!w || !is_visible_enabled() || list_is_open() || list.entries.empty())
        return false;
    // While busy is set, list_hide returns without doing anything, so a call coming back from the
    // steps below cannot close a half-opened list.
    busy = 1;
    const ControlRef self(this);
    list.rect_set(list_rect_for(open_arrow));
    balloon_help_hide();
    popup_menu_close();
    // Closing other popups can destroy this bar; after that no member may be touched, not even
    // busy.
    if (!self.alive())
        return false;
    // Undoes the flag that keeps the list out of sight; list_hide sets it again.
    list.flags_clear(CONTROL_NEVER_SHOW);
    list.shown_set(true);
    list.unclipped_host_update(true);
    list.scrollbar_configure();
    list.layout();
    // Paired with the capture_pop in list_hide and in the destructor.
    w->capture_push(&list);
    if (list.valid_index(list.selected))
        list.entry_show(list.selected, 1);
    list.focus_set(true);
    list.invalidate();
    if (open_arrow >= 0 && open_arrow < int(buttons.size()))
        buttons[size_t(open_arrow)]->glyph_set(BREADCRUMB_GLYPH_ARROW_OPEN);
    busy = 0;
    return true;
}

void BreadcrumbControl::list_hide()
{
    // With no list open, only the indices left by arrow_open are cleared. While busy, nothing is
    // changed, as an opening or closing is under way.
    if (!list_is_open() || busy) {
        if (!busy) {
            open_arrow = -1;
            open_layer = -1;
        }
        return;
    }
    busy = 1;
    // Kept so that the window area the list covered can be repainted at the end.
    const Rect former = list.outer_rect();
    WindowBase* w = parent_get();
    if (w && w->capture_control_get() == &list)
        w->capture_pop();
    // The focus the list took goes with it.
    list.focus_drop();
    list.shown_set(false);
    list.flags_set(CONTROL_NEVER_SHOW);
    // Needs open_arrow, so the indices are reset only after this. The range check covers a row
    // that has changed meanwhile.
    if (open_arrow >= 0 && open_arrow < int(buttons.size()))
        buttons[size_t(open_arrow)]->glyph_set(BREADCRUMB_GLYPH_ARROW);
    open_arrow = -1;
    open_layer = -1;
    busy = 0;
    if (w)
        area_invalidate(w, former);
}

void BreadcrumbControl::list_choose()
{
    const int index = list.selected;
    // Enter can arrive with nothing selected; the list then just closes.
    if (!list.valid_index(index) || open_layer < 0) {
        list_hide();
        return;
    }
    const ListboxEntry& e = list.entries[size_t(index)];
    std::u16string path;
    // Takes the names left of the open arrow, then the chosen entry: for layer 2 these are buttons
    // 1 and 3, giving \A\B\chosen. Names further right are dropped.
    for (int k = 0; k < open_layer && 2 * k + 1 < int(buttons.size()); ++k)
        path_append(path, wide_text_of(*buttons[size_t(2 * k + 1)]));
    path_append(path, e.is_wide() ? e.text_wide : list_text_wide(e.text));
    // Selecting in the tree may rebuild or destroy this bar. The path is a finished copy by then,
    // and neither e nor any member is used afterwards without the check.
    const ControlRef self(this);
    path_select(path);
    if (self.alive())
        list_hide();
}

// Returns true once the event is dealt with. Events from another list, or codes other than click,
// Enter and Escape, are left alone.
bool BreadcrumbControl::child_changed(Listbox* from, int32_t code)
{
    if (from != &list || !list_is_open())
        return false;
    if (code != LIST_EVENT_CLICK && code != LIST_EVENT_ENTER && code != LIST_EVENT_ESC)
        return false;
    // The highlighted entry is seen before the choice acts.
    const ControlRef self(this);
    // Painted at once, because the pause below blocks the thread and no paint message would be
    // handled during it.
    if (WindowBase* host = list.unclipped_host_get())
        host->update();
    // Reported as handled even though the bar is gone; going on would touch freed members.
    if (!self.alive())
        return true;
    sleep_ms(BREADCRUMB_CHOICE_PAUSE_MS);
    if (code == LIST_EVENT_ESC)
        list_hide();
    else
        list_choose();
    return true;
}

// ===== Layout and painting =====

void BreadcrumbControl::buttons_place()
{
    int total = 0;
    std::vector<int> widths(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        // At least 1 wide, so that the inclusive rectangle below never has its right edge before
        // its left.
        widths[i] = std::max(1, buttons[i]->natural_width_get());
        total += widths[i];
    }
    const Rect inner = inner_rect();
    // A row wider than the bar loses its beginning and keeps its end.
    const int free = (inner.right - inner.left + 1) - total;
    // Example: 100 pixels inside and 130 of buttons give free -30, so the row starts 30 to the
    // left and its last button ends at the bar's right edge. With 80 of buttons, free is 20 and
    // the row starts at the left edge.
    int x = inner.left + std::min(0, free);
    const bool hidden = flag_test(CONTROL_HIDDEN);
    for (size_t i = 0; i < buttons.size(); ++i) {
        ButtonControl& b = *buttons[i];
        b.hidden_set(hidden);
        b.rect_set(Rect(x, inner.top, x + widths[i] - 1, inner.bottom));
        // A button cut off by the bar's edge is drawn and hit only within
        // the bar.
        b.owner_clip_set(inner, this);
        x += widths[i];
    }
}

bool BreadcrumbControl::hit_test(int x, int y)
{
    // The buttons answer for their own points: the window offers a press
    // to the bar first, as it was attached before them.
    return Control::hit_test(x, y) && button_at(x, y) < 0;
}

void BreadcrumbControl::layout()
{
    Control::layout();
    buttons_place();
}

int BreadcrumbControl::natural_width_get()
{
    int total = 2 * border_width_get();
    for (auto& b : buttons)
        total += b->natural_width_get();
    return std::max(total, Control::natural_width_get());
}

int BreadcrumbControl::min_height_get(int width)
{
    int h = 0;
    for (auto& b : buttons)
        h = std::max(h, b->min_height_get(width));
    // Without buttons, or when none asks for a height, the base class decides; otherwise the
    // tallest button plus both borders.
    if (h <= 0)
        return Control::min_height_get(width);
    return std::max(h, 1) + 2 * border_width_get();
}

void BreadcrumbControl::paint(DeviceContext& dc)
{
    const uint32_t own_text = skin_text_index();
    // Chosen anew on each paint, so the text colour follows the mouse: button text under it, the
    // bar's own colour elsewhere. Only the background is painted here.
    for (auto& b : buttons) {
        const uint32_t text = b->flag_test(CONTROL_MOUSE_OVER) ? uint32_t(SKIN_BUTTON_TEXT) : own_text;
        b->skin_pair_set(0, SKIN_BREADCRUMB_BG, text);
    }
    paint_background(dc);
}

// ===== State =====

void BreadcrumbControl::shown_changing(bool showing)
{
    // An open list must not outlive the bar's showing, so it is closed before the base class goes
    // on; enabled_changed does the same on disabling.
    if (!showing)
        list_hide();
    Control::shown_changing(showing);
}

bool BreadcrumbControl::subcontrol_clicked(Control* c)
{
    const int position = button_index(c);
    // Subcontrols that are not in the row, such as the list, give -1 and are left unhandled.
    if (position < 0)
        return false;
    button_pressed(position);
    return true;
}

void BreadcrumbControl::enabled_changed(bool enabled)
{
    if (!enabled)
        list_hide();
    Control::enabled_changed(enabled);
}

void BreadcrumbControl::window_attaching()
{
    // Buttons added before the bar had a window got no parent in button_add, and the list has none
    // either until it is handed on here.
    list.parent_set(parent_get());
    for (auto& b : buttons)
        b->parent_set(parent_get());
    Control::window_attaching();
}

} // namespace kx
