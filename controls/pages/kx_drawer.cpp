// DrawerControl: folders, the selection with its vetoes and notices, keys,
// clicks, hover, balloon help, the tab rows and the trapezoid painting.

#include "controls/pages/kx_drawer.h"

#include "controls/kx_control_measure.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>

namespace kx {

namespace {

constexpr uint32_t k_cursor_arrow = 32512;
constexpr uint32_t k_cursor_hand = 32649;
constexpr uint64_t k_new_row = 0x400000; // the layout's new-row flag

// Counts UTF-16 units, not characters; a null pointer counts as empty.
int u16_len(const char16_t* t)
{
    int n = 0;
    if (t)
        while (t[n])
            ++n;
    return n;
}

} // namespace

// --- DrawerFolder ---

DrawerFolder::DrawerFolder()
{
    page.frame_remove();
}

// Keeps two forms of the caption in step. Measuring and painting read the wide one, so characters
// that Windows-1252 lacks are lost in caption_a alone.
void DrawerFolder::caption_set(const char16_t* text_w)
{
    caption.set_w(text_w ? text_w : u"", u16_len(text_w));
    wide_to_multibyte(caption.data_w(), caption.length / 2, caption_a, CP_WINDOWS_1252, nullptr, 0);
}

void DrawerFolder::caption_set_a(const char* text)
{
    text_store(caption_a, text);
    multibyte_to_wide(text ? text : "", KX_ALL, caption, CP_WINDOWS_1252);
}

// --- The row layout ---

TabRows drawer_rows_place(std::vector<TabPlacement>& tabs, int left, int top, int right, int border,
                          int row_height, uint32_t layout_flags, int current)
{
    // Works in three passes: widths are limited to one row, tabs are dealt into rows of about
    // equal fill, and the rows are then stacked with the current one lowest, next to the page.
    // left must not exceed right, since W is a divisor below.
    TabRows out;
    const int n = int(tabs.size());
    if (n == 0)
        return out;
    const int W = right - left + 1;
    int total = 0;
    for (TabPlacement& t : tabs) {
        // No tab may be wider than a row, or it could not be placed at all.
        t.width = std::clamp(t.width, 1, std::max(W, 1));
        total += t.width;
    }
    // Rounds up: tabs of 250 in all with W 100 need 3 rows. The slack S is then 50 and the target
    // T is 100 - 16 = 84, so a row closes once it holds more than 84, and the last row is not left
    // nearly empty.
    const int R = (layout_flags & DRAWER_SINGLE_ROW) ? 1 : std::max(1, (total + W - 1) / W);
    int S = W * R - total;
    int T = W - S / R;
    // Tabs shrink only where everything must fit one row; a slack that
    // turns negative after a row break must not grow or shrink the rest.
    const bool shrinking = S < 0;
    DivisionStepper stepper(S, n);
    int r = 0, k = 0, used = 0, rest = total, rows_left = R;
    std::vector<int> row_width(1, 0);
    std::vector<std::vector<int>> row_tabs(1);
    for (int i = 0; i < n; ++i) {
        TabPlacement& t = tabs[size_t(i)];
        int w = t.width;
        // In a single row that is too short, the negative slack is shared out over the tabs. With
        // DRAWER_NO_SHRINK they keep their width and run past the right end.
        if (shrinking) {
            if (!(layout_flags & DRAWER_NO_SHRINK)) {
                w += stepper.next();
                t.width = w;
            }
        } else if (used > T || (k > 0 && used + w > W)) {
            // Starts a new row once this one has passed the target or the tab would not fit. The k
            // > 0 test gives a row at least one tab.
            ++r;
            k = 0;
            used = 0;
            --rows_left;
            row_width.push_back(0);
            row_tabs.emplace_back();
            // Tabs that pack badly can need more rows than planned. The target is then switched
            // off and rows break just where a tab no longer fits. Otherwise the target is taken
            // anew from the tabs still to be placed, rest including the present one.
            if (rows_left <= 0) {
                T = INT_MAX;
            } else {
                S = W * rows_left - rest;
                T = W - S / rows_left;
            }
        }
        t.row = r;
        t.column = k++;
        if (i == current)
            out.current_row = r;
        rest -= w;
        row_width[size_t(r)] += w;
        row_tabs[size_t(r)].push_back(i);
        used += w;
    }
    out.row_count = r + 1;
    // The row before the current one goes to the top, wrapping to the last row when the current
    // one is 0.
    out.top_row = out.current_row > 0 ? out.current_row - 1 : out.row_count - 1;
    for (int row = 0; row < out.row_count; ++row) {
        // Turns the rows cyclically. With 3 rows and current row 1, row 0 gets place 0, row 2
        // place 1 and row 1 place 2, the lowest.
        const int p = (out.current_row - 1 + out.row_count - row) % out.row_count;
        const int y = top + p * row_height;
        int x = left;
        int avail = W;
        // Rows below the top one are drawn in by the border at both ends.
        if (p != 0) {
            x = left + border + 1;
            avail = W - 2 * border - 1;
        }
        const std::vector<int>& members = row_tabs[size_t(row)];
        const bool spread = out.row_count > 1 && !members.empty();
        // With several rows each is justified to its full width. The amount is negative, and
        // narrows the tabs, when a row packed against W lands in a narrower place. A single row
        // keeps its natural widths.
        DivisionStepper free_steps(spread ? avail - row_width[size_t(row)] : 0, std::max(1, int(members.size())));
        for (int i : members) {
            TabPlacement& t = tabs[size_t(i)];
            if (spread)
                t.width += free_steps.next();
            // The rectangle is inclusive and stops one pixel short of the row: with row_height 20
            // it covers y..y + 18, leaving y + 19 for the line under a closed tab.
            t.tab_rect = Rect(x, y, x + t.width - 1, y + row_height - 2);
            x += t.width;
        }
    }
    return out;
}

// --- DrawerControl ---

DrawerControl::DrawerControl()
{
    type = CONTROL_TYPE_DRAWER;
    flags_set(CONTROL_LAYOUT_FILL);
    no_click_focus_set(false);
    folder_margins = Margins{1.0, 1.0, 1.0, 1.0};
    skin_pair_set(0, SKIN_DRAWER_BACKGROUND, SKIN_DRAWER_TEXT);
    hot_tracking_set(0);
}

DrawerControl::~DrawerControl()
{
    for (int i = 0; i < folders.count; ++i)
        delete *folders.get(i);
    folders.clear();
}

// Returns null for any index out of range. Callers rely on that for the -1 of hover and context
// folders and for current in an empty drawer.
DrawerFolder* DrawerControl::folder_at(int index) const
{
    if (index < 0 || index >= folders.count)
        return nullptr;
    return *folders.get(index);
}

DrawerFolder* DrawerControl::current_folder_get() const { return folder_at(current); }

// The page is part of the folder object and becomes a subcontrol of the drawer. Without a window
// yet, window_attached gives it its parent later.
int DrawerControl::folder_add(const char* caption, Control* focus_control)
{
    DrawerFolder* f = new DrawerFolder;
    f->caption_set_a(caption);
    f->tab_rect = Rect();
    // The qualified call takes the drawer's own topic; the virtual one could return that of the
    // folder last chosen for a context menu.
    text_store(f->help_topic, Control::help_topic_get());
    f->focus_control = focus_control;
    if (parent_get())
        f->page.parent_set(parent_get());
    subcontrol_add(&f->page);
    f->page.margins = folder_margins;
    folders.add(f);
    return folders.count - 1;
}

// Starts with an empty caption and sets the wide text afterwards, so it does not pass through the
// 8-bit code page on its way in.
int DrawerControl::folder_add_captioned(const char16_t* caption_w)
{
    const int i = folder_add("", nullptr);
    folder_at(i)->caption_set(caption_w);
    return i;
}

bool DrawerControl::folder_control_add(int index, Control* control, uint32_t flags)
{
    DrawerFolder* f = folder_at(index);
    if (!control || !f)
        return false;
    // The first control on a page has no row before it to break from.
    if (f->page.items.count == 0)
        flags &= ~uint32_t(k_new_row);
    f->page.item_add(control, flags);
    control->flags_set(CONTROL_DEPENDENT | CONTROL_OWN_FOCUS_CHAIN);
    if (parent_get())
        control->parent_set(parent_get());
    // The control starts hidden, even when its folder is the open one.
    control->hidden_set(true);
    return true;
}

// A null control ends the list early and still counts as success. After a refused entry the ones
// added before it stay.
bool DrawerControl::folder_controls_add_va(int index, std::initializer_list<ControlPosition> entries)
{
    for (const ControlPosition& e : entries) {
        if (!e.control)
            break;
        if (!folder_control_add(index, e.control, e.flags))
            return false;
    }
    return true;
}

// Asks first, then switches, then tells. The window, this drawer and its owners may each veto, and
// until they have all agreed no member changes. Choosing the folder already open succeeds at once,
// without any notices.
bool DrawerControl::folder_select(int index, uint32_t flags)
{
    if (index == current)
        return true;
    WindowBase* w = parent_get();
    if (index < 0 || index >= folders.count || !w)
        return false;
    const int old = current;
    // Handlers called below can destroy the drawer. After such calls self is checked before a
    // member is touched again.
    const ControlRef self(this);
    if (w->folder_changing(this, old, index, flags))
        return false;
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        if (c->folder_changing(this, old, index, flags))
            return false;
        if (!self.alive())
            return false;
    }
    if (!self.alive())
        return false;
    balloon_help_hide();
    if (DrawerFolder* left = folder_at(old)) {
        Control* focus = w->focused_control_get();
        // Remembers the focused control when it lies inside the drawer, so returning to this
        // folder can give it the focus again; focus elsewhere clears the memory.
        left->focus_control = (focus && has_subcontrol(focus)) ? focus : nullptr;
        left->page.hidden_set(true);
    }
    current = index;
    DrawerFolder* now = folder_at(index);
    if (is_visible())
        now->page.hidden_set(false);
    // While the tabs themselves have the focus it stays there, so the arrow keys can go on
    // stepping through folders. A remembered control must still be found under this drawer.
    if (!(flags & FOLDER_SELECT_KEEP_FOCUS) && !flag_test(CONTROL_FOCUSED) && now->focus_control &&
        has_subcontrol(now->focus_control))
        focus_give(now->focus_control);
    if (!self.alive())
        return false;
    // With several rows the current one has to be lowest, so a new selection may move the rows. A
    // single row stays as it is.
    if (row_count > 1)
        layout_valid = false;
    layout_ensure();
    folder_opened(index);
    // The region was cut around the old page's controls.
    paint_region.destroy();
    invalidate();
    w->folder_changed(this, old, index, flags);
    if (!self.alive())
        return true;
    // The switch is done, so a drawer destroyed by a notice still reports true; going on would
    // walk owners through a dead object.
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        c->folder_changed(this, old, index, flags);
        if (!self.alive())
            return true;
    }
    return true;
}

bool DrawerControl::folder_step(int n)
{
    if (folders.count == 0)
        return true;
    // Wraps both ways. From folder 0 of 4 a step of -1 gives -1 % 4 = -1, and adding 4 makes it 3.
    // The count test above keeps the divisor from being 0.
    int i = (current + n) % folders.count;
    if (i < 0)
        i += folders.count;
    return folder_select(i, 0);
}

bool DrawerControl::folder_first_select() { return folder_select(0, 0); }

bool DrawerControl::folder_last_select() { return folder_select(folders.count - 1, 0); }

// Takes a folder out and settles on a valid current one. The controls leave the page and the page
// leaves the drawer before the folder is deleted, because the page dies with it.
bool DrawerControl::folder_remove(int index)
{
    DrawerFolder* f = folder_at(index);
    if (!f)
        return false;
    if (index == current)
        for (int i = 0; i < folders.count; ++i)
            folder_at(i)->page.hidden_set(true);
    f->page.items_remove_all();
    f->page.subcontrol_detach();
    folders.remove(index);
    delete f;
    layout_valid = false;
    layout();
    // When the last of 3 folders was open, current is 2 with 2 folders left, so 1 is selected.
    const int want = std::clamp(current, 0, std::max(folders.count - 1, 0));
    if (folders.count > 0)
        folder_select(want, 0);
    // Refused, or no folder left: the index still names one (or 0).
    if (current >= folders.count)
        current = want;
    // folder_select returns early when the index stays the same, although another folder may now
    // stand at it; this shows the page that belongs there.
    pages_show();
    invalidate();
    return true;
}

// Unlike folder_remove, this asks no one, sends no folder notices and does not repaint.
void DrawerControl::folders_clear()
{
    for (int i = 0; i < folders.count; ++i) {
        DrawerFolder* f = folder_at(i);
        f->page.items_remove_all();
        f->page.subcontrol_detach();
        delete f;
    }
    folders.clear();
    current = 0;
    layout_valid = false;
    paint_region.destroy();
}

bool DrawerControl::first_folder_clear()
{
    DrawerFolder* f = folder_at(0);
    if (!f)
        return false;
    f->page.items_remove_all();
    // The remembered control may be one of those just removed.
    f->focus_control = nullptr;
    flags_set(CONTROL_LAYOUT_PENDING);
    layout_valid = false;
    return true;
}

// Lays out the one page without touching the tabs. Pages not visible are skipped, and the region
// goes because the items may have moved.
void DrawerControl::folder_relayout(int index)
{
    DrawerFolder* f = folder_at(index);
    if (!f || !f->page.is_visible())
        return;
    f->page.layout();
    paint_region.destroy();
    if (index == current)
        invalidate();
}

void DrawerControl::folder_focus_control_set(int index, Control* control)
{
    if (DrawerFolder* f = folder_at(index))
        f->focus_control = control;
}

bool DrawerControl::folder_tip_set(int index, const char16_t* text_w)
{
    DrawerFolder* f = folder_at(index);
    if (!f)
        return false;
    f->tip.set_w(text_w ? text_w : u"", u16_len(text_w));
    // Set for empty text too; balloon_tip_hook then finds no tip for that folder and leaves the
    // balloon unchanged.
    flags_set(CONTROL_BALLOON_ON_ENTER);
    return true;
}

// Finds the page whose item is the control or contains it at some depth. The page itself is not
// one of its items and gives -1.
int DrawerControl::folder_index_of_control(const Control* control) const
{
    if (!control)
        return -1;
    for (int i = 0; i < folders.count; ++i) {
        GroupboxControl& page = folder_at(i)->page;
        for (int k = 0; k < page.items.count; ++k) {
            const Control* c = page.items.get(k)->control;
            if (c == control || (c && c->has_subcontrol(control)))
                return i;
        }
    }
    return -1;
}

int DrawerControl::current_page_height()
{
    DrawerFolder* f = current_folder_get();
    if (!f)
        return 0;
    const Rect& r = f->page.outer_rect();
    // The height is asked for the page's present width, so the result follows the last layout.
    return f->page.min_height_get(r.right - r.left + 1);
}

void DrawerControl::current_page_scroll_home()
{
    if (DrawerFolder* f = current_folder_get())
        f->page.scroll_to(0);
}

void DrawerControl::tab_area_invalidate()
{
    const Rect& o = outer_rect();
    rect_invalidate(o.left, o.top, o.right, o.top + tab_strip_height() - 1);
}

void DrawerControl::layout_invalidate()
{
    Control::layout_invalidate();
    layout_valid = false;
}

// Rebuilds the layout on demand. calcs is virtual, so a derived drawer's steps are included. On
// false the tab rectangles are not to be relied on.
bool DrawerControl::layout_ensure() { return layout_valid || calcs(); }

// --- Metrics and layout ---

void DrawerControl::metrics_update()
{
    WindowBase* w = parent_get();
    if (!w)
        return;
    // gap is the horizontal run of a tab's slanted side: a quarter of the scaled font size plus
    // the border. Font size 12, factor 1 and border 2 give 5.
    gap = int(std::lround(setting_get_double(SETTING_ID_CONTROL_FONT_SIZE) * w->factor_get() * 0.25)) +
          border_width_get();
    row_height = int((line_height_get() + 2 * border_width_get() + 1) * 1.12) + points_to_pixels(w, tab_padding_y);
}

// The top is left alone so that the page stays flush with the tab row above it.
void DrawerControl::page_rect_deflate(Rect& r)
{
    const int b = border_width_get();
    r.left += b;
    r.right -= b;
    r.bottom -= b;
}

// tab_rect is stored unscrolled. Hit tests, hover, balloons and the painting here go through this
// one shift and so agree.
Rect DrawerControl::tab_rect_shown(const DrawerFolder& f) const
{
    Rect r = f.tab_rect;
    r.offset_xy(-scroll_offset, 0);
    return r;
}

int DrawerControl::folder_at_point(Point p)
{
    if (!layout_ensure())
        return -1;
    for (int i = 0; i < folders.count; ++i)
        if (tab_rect_shown(*folder_at(i)).contains(p))
            return i;
    return -1;
}

// Measures the captions, places the rows and gives the pages their rectangle. Refuses while
// invisible, without a folder or window, or with an empty rectangle; the last also guarantees
// drawer_rows_place a width of at least 1.
bool DrawerControl::calcs()
{
    WindowBase* w = parent_get();
    const Rect o = outer_rect();
    if (!is_visible() || folders.count == 0 || !w || o.left > o.right || o.top > o.bottom)
        return false;
    // Comes before metrics_update, which derives the row height from the line height.
    control_line_height_ensure(*this);
    metrics_update();
    DeviceContext& measure = measure_dc_get(w);
    if (!font_select(measure))
        return false;
    std::vector<TabPlacement> tabs(size_t(folders.count));
    const int pad = points_to_pixels(w, tab_padding_x);
    for (int i = 0; i < folders.count; ++i) {
        const DrawerFolder* f = folder_at(i);
        // Two of the four gaps are taken by the slanted sides, the other two are air around the
        // text. Text of 50 with gap 5 and pad 6 makes a tab 76 wide.
        tabs[size_t(i)].width = measure.text_width_w(f->caption.data_w(), f->caption.length / 2) + 4 * gap + pad;
    }
    measure.font_pop();
    const TabRows rows =
        drawer_rows_place(tabs, o.left, o.top, o.right, border_width_get(), row_height, layout_flags, current);
    for (int i = 0; i < folders.count; ++i) {
        DrawerFolder* f = folder_at(i);
        f->row = tabs[size_t(i)].row;
        f->column = tabs[size_t(i)].column;
        f->width = tabs[size_t(i)].width;
        f->tab_rect = tabs[size_t(i)].tab_rect;
    }
    row_count = rows.row_count;
    current_row = rows.current_row;
    top_row = rows.top_row;
    page_rect = Rect(o.left, o.top + row_count * row_height, o.right, o.bottom);
    Rect pages = page_rect;
    page_rect_deflate(pages);
    // Every page gets the same rectangle, hidden ones too, so a selection in a single row needs no
    // new layout.
    for (int i = 0; i < folders.count; ++i)
        folder_at(i)->page.rect_set(pages);
    pages_show();
    // The tab rows alone form the inner rectangle; a derived drawer can read its strip from it.
    inner_rect_set(Rect(o.left, o.top, o.right, o.top + row_count * row_height - 1));
    paint_region.destroy();
    layout_valid = true;
    return true;
}

// Brings the pages in line with current: that one is visible if the drawer is, the others are
// hidden. Safe to repeat, as it sets states and does not toggle them.
void DrawerControl::pages_show()
{
    if (!parent_get())
        return;
    const bool visible = is_visible();
    for (int i = 0; i < folders.count; ++i) {
        GroupboxControl& page = folder_at(i)->page;
        // Reaches pages of folders added after the drawer itself came onto the window.
        if (!page.flag_test(CONTROL_ON_WINDOW) && flag_test(CONTROL_ON_WINDOW))
            page.shown_set(true);
        page.hidden_set(!(visible && i == current));
    }
}

// --- Control slots ---

void DrawerControl::border_update()
{
    // The base computes the width first, then it is rounded up: 3 becomes 4, 2 stays 2.
    Control::border_update();
    // The slanted sides are drawn from the border's middle: an even width.
    border_width_set((border_width_get() + 1) & ~1);
}

int DrawerControl::min_height_get(int) { return 6 * line_height_get(); }

void DrawerControl::relayout(uint32_t flags)
{
    Control::relayout(flags);
    metrics_update();
    layout_valid = false;
    paint_region.destroy();
}

void DrawerControl::layout()
{
    metrics_update();
    calcs();
}

void DrawerControl::diagnostic_text_append(String& out)
{
    char line[96];
    int n = std::snprintf(line, sizeof line, "Drawer gap: %d\r\n", gap);
    out.append_bytes(line, n);
    n = std::snprintf(line, sizeof line, "Tab row height: %d\r\n", row_height);
    out.append_bytes(line, n);
    n = std::snprintf(line, sizeof line, "Tab padding: %.2f,%.2f\r\n", tab_padding_x, tab_padding_y);
    out.append_bytes(line, n);
}

void DrawerControl::hover_set(int folder)
{
    // Leaves without repainting when nothing changes, so mouse moves within one tab cost nothing.
    if (folder == hover_folder)
        return;
    auto repaint = [this](int i) {
        if (DrawerFolder* f = folder_at(i)) {
            Rect r = tab_rect_shown(*f);
            // Takes in the pixel row under the tab, which tab_rect leaves out.
            r.bottom = std::max(r.bottom, r.top + row_height - 1);
            rect_invalidate(r.left, r.top, r.right, r.bottom);
        }
    };
    repaint(hover_folder);
    repaint(folder);
    hover_folder = folder;
    // The repeat request keeps timer_tick watching the pointer for as long as a tab is hovered.
    if (folder >= 0)
        window_requests_add(CONTROL_REQUEST_REPEAT);
    else
        window_requests_remove(CONTROL_REQUEST_REPEAT);
}

// Drops the hover when the pointer has gone from the tab strip, even if no mouse_leave arrived.
// Moves from tab to tab are left to mouse_move.
void DrawerControl::timer_tick()
{
    if (hover_folder < 0 || !(window_requests_get() & CONTROL_REQUEST_REPEAT))
        return;
    WindowBase* w = parent_get();
    PfPoint at{};
    if (!w || !pf_get_cursor_pos(&at)) {
        hover_set(-1);
        return;
    }
    Point p{at.x, at.y};
    w->point_screen_to_drawing(p);
    const Rect& o = outer_rect();
    if (!Rect(o.left, o.top, o.right, o.top + tab_strip_height() - 1).contains(p))
        hover_set(-1);
}

// Opens the folder under a dragged item so that its page can be reached. Returns false in every
// case, leaving the drop itself to others.
bool DrawerControl::drag_over_point(Point p)
{
    if (!is_visible_enabled())
        return false;
    const int i = folder_at_point(p);
    if (i >= 0)
        folder_select(i, 0);
    return false;
}

const char* DrawerControl::help_topic_get()
{
    // context_folder comes from the last context_menu_build; with -1 the drawer's own topic is
    // used.
    if (DrawerFolder* f = folder_at(context_folder); f && f->help_topic.length > 0)
        return control_cstr(f->help_topic);
    return Control::help_topic_get();
}

void DrawerControl::help_topic_write(String& out)
{
    Control::help_topic_write(out);
    for (int i = 0; i < folders.count; ++i) {
        const String& t = folder_at(i)->help_topic;
        if (t.length > 0) {
            out.append(t);
            out.append_bytes("\r\n", 2);
        }
    }
}

// Adds nothing to the menu. It notes the folder under the pointer for help_topic_get, or -1 if
// that folder has no topic.
bool DrawerControl::context_menu_build(Menu&, uint32_t, Point at)
{
    const int i = folder_at_point(at);
    DrawerFolder* f = folder_at(i);
    context_folder = (f && f->help_topic.length > 0) ? i : -1;
    return false;
}

void DrawerControl::subcontrols_hidden_set(bool hide)
{
    // Does nothing on unhiding: hidden_changed calls pages_show, which shows the current page
    // alone.
    if (hide)
        for (int i = 0; i < folders.count; ++i)
            folder_at(i)->page.hidden_set(true);
}

void DrawerControl::hidden_changed(bool hidden)
{
    if (!hidden)
        pages_show();
}

void DrawerControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    if (shown)
        pages_show();
}

void DrawerControl::window_attached()
{
    for (int i = 0; i < folders.count; ++i)
        folder_at(i)->page.parent_set(parent_get());
}

bool DrawerControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Ctrl with 1 to 9 selects folders 0 to 8. Other keys pass on if Shift, Ctrl or Alt is held.
    // The navigation keys count as handled even if the selection was vetoed.
    const uint32_t mods = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    if (mods == KEY_MOD_CTRL && key >= '1' && key <= '9') {
        // Handled whether or not that folder exists.
        folder_select(int(key - '1'), 0);
        return true;
    }
    if (mods != 0)
        return false;
    switch (key) {
    case KEY_HOME:
        folder_first_select();
        return true;
    case KEY_END:
        folder_last_select();
        return true;
    case KEY_UP:
    case KEY_LEFT:
        folder_step(-1);
        return true;
    case KEY_DOWN:
    case KEY_RIGHT:
        folder_step(1);
        return true;
    default:
        return false;
    }
}

bool DrawerControl::click(int x, int y, uint32_t flags)
{
    const bool modified = (flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT)) != 0;
    if (!flag_test(CONTROL_DISABLED) && !modified) {
        const int i = folder_at_point(Point{x, y});
        if (i >= 0 && i != current) {
            folder_select(i, 0);
            // The tab under the resting pointer is now the open one, whose cursor is the arrow
            // instead of the hand.
            if (WindowBase* w = parent_get())
                w->cursor_update_post();
            return true;
        }
    }
    if ((layout_flags & DRAWER_CLICK_SOUND) || flag_test(CONTROL_DISABLED) || modified)
        system_sound_play_hand();
    return false;
}

bool DrawerControl::mouse_move(int x, int y, uint32_t)
{
    if (flag_test(CONTROL_DISABLED))
        return false;
    const int i = folder_at_point(Point{x, y});
    if (i < 0) {
        hover_set(-1);
        return false;
    }
    // The hand marks tabs a click would open, with the arrow in its place if the hand cannot be
    // loaded.
    cursor_set(i == current ? k_cursor_arrow : (pf_load_cursor(k_cursor_hand) ? k_cursor_hand : k_cursor_arrow));
    if (layout_flags & DRAWER_HOVER)
        hover_set(i);
    return true;
}

// The drawer takes the mouse on its tab strip alone; points on the page are left to the controls
// there.
bool DrawerControl::hit_test(int x, int y)
{
    const Rect& o = outer_rect();
    const Point p{x, y};
    Rect paint;
    return Rect(o.left, o.top, o.right, o.top + tab_strip_height() - 1).contains(p) &&
           paint_rect_get(paint).contains(p);
}

void DrawerControl::mouse_leave() { hover_set(-1); }

void DrawerControl::clip_exclude(HRGN region)
{
    if (!is_visible() || flag_test(CONTROL_TRANSPARENT))
        return;
    // The body is the drawer's (and its pages') to paint; around the tabs
    // the window's background shows.
    if (layout_valid)
        region_exclude(region, page_rect);
}

// Supplies the text and places the balloon at the tab under the pointer instead of the whole
// drawer. It returns false even after filling the tip.
bool DrawerControl::balloon_tip_hook(BalloonTip& tip)
{
    WindowBase* w = parent_get();
    if (tip.control != this || !w)
        return false;
    PfPoint at{};
    if (!pf_get_cursor_pos(&at))
        return false;
    Point p{at.x, at.y};
    w->point_screen_to_drawing(p);
    DrawerFolder* f = folder_at(folder_at_point(p));
    if (!f || f->tip.length == 0)
        return false;
    // UTF-16 behind its byte-order mark, as the balloon reads wide text.
    tip.text.set("\xFF\xFE", 2);
    tip.text.append(f->tip);
    Rect r = tab_rect_shown(*f);
    w->rect_to_screen_scaled(r);
    tip.anchor = r;
    tip.control_rect = r;
    return false;
}

void DrawerControl::subcontrols_register()
{
    for (int i = 0; i < folders.count; ++i) {
        GroupboxControl& page = folder_at(i)->page;
        if (page.subcontrol_owner_get() != this)
            subcontrol_add(&page);
    }
}

// Opens the folder that holds the control. True also when that folder was open already, false when
// the control is on no page or the change was vetoed.
bool DrawerControl::subcontrol_reveal(Control* c)
{
    if (!is_visible_enabled())
        return false;
    const int i = folder_index_of_control(c);
    if (i < 0)
        return false;
    return folder_select(i, 0);
}

// --- Painting ---

void DrawerControl::paint(DeviceContext& dc)
{
    if (!layout_ensure())
        return;
    DrawerFolder* open = current_folder_get();
    if (!open)
        return;
    const Rect o = outer_rect();
    const int B = std::max(border_width_get(), 1);
    // The outline runs along the slanted tops of the top row and then around the body. Lower rows
    // lie inside it and need no points. Folders of a row are placed left to right in index order,
    // so the points come in sequence.
    if (!paint_region.handle) {
        Vector<Point> pts;
        pts.add(Point{o.left, o.top + row_height - 1});
        for (int i = 0; i < folders.count; ++i) {
            const DrawerFolder* f = folder_at(i);
            if (f->row != top_row)
                continue;
            const Rect t = tab_rect_shown(*f);
            pts.add(Point{t.left + gap, t.top});
            pts.add(Point{t.right - gap, t.top});
            pts.add(Point{t.right, t.bottom});
        }
        pts.add(Point{o.right, o.top + row_height - 1});
        pts.add(Point{o.right, o.bottom});
        pts.add(Point{o.left, o.bottom});
        paint_region.polygon_create(pts);
        int pos = 0;
        for (Control* c = open->page.item_first(pos); c; c = open->page.item_next(pos))
            if (c->is_visible())
                c->clip_exclude(paint_region.handle);
    }
    // One base colour gives the light, dark and middle shades, so the tabs follow the skin's
    // background.
    Color C;
    if (const Surface* s = skin_element_current(); s)
        C = skin_color_get(int(skin_background_index()));
    else
        C = skin_color_get(SKIN_DRAWER_BACKGROUND);
    const Color light = C.lightened(0.15), dark = C.lightened(-0.15), mid = C.lightened(-0.07);
    if (!flag_test(CONTROL_TRANSPARENT)) {
        dc.clip_push_region(paint_region.handle);
        if (const Surface* s = skin_element_current())
            dc.surface_paint(o, *s, 0, 1.0);
        else
            dc.rect_fill(o, C.value);
        dc.clip_pop();
    }
    Color text;
    text_color_current_get(text);
    if (!font_select(dc))
        return;
    dc.background_mode_set(true);
    const uint32_t black = 0;
    for (int i = 0; i < folders.count; ++i) {
        const DrawerFolder* f = folder_at(i);
        const Rect t = tab_rect_shown(*f);
        const int L = t.left, T = t.top, R = t.right, Bt = t.bottom;
        const bool is_open = i == current;
        // The tab's face, then its lit left side, top band and shaded right
        // side, then the black outline.
        Vector<Point> face;
        face.add(Point{L, Bt});
        face.add(Point{L + gap, T});
        face.add(Point{R - gap, T});
        face.add(Point{R, Bt});
        Region tab;
        tab.polygon_create(face);
        dc.region_fill(tab, (i == hover_folder && !is_open) ? light.value : (is_open ? C.value : mid.value));
        dc.rect_fill(Rect(L + gap, T, R - gap, T + B - 1), light.value);
        // Builds each slanted edge from B lines, moved inwards one pixel at a time.
        for (int k = 0; k < B; ++k) {
            dc.line_draw_color(L + 1 + k, Bt - B, L + gap + 1 + k, T, light.value);
            dc.line_draw_color(R - 1 - k, Bt - B, R - gap - 1 - k, T, dark.value);
        }
        // A closed tab is shut off by a line along its bottom. The open one gets just its two
        // edges there, so its face runs on into the page.
        if (!is_open) {
            dc.rect_fill(Rect(L, Bt - B + 1, R, Bt), light.value);
            dc.rect_fill(Rect(L, Bt - B + 1, R, Bt - B + 1), black);
            dc.rect_fill(Rect(L, Bt + 1, R, Bt + 1), mid.value);
        } else {
            dc.rect_fill(Rect(L, Bt - B + 1, L + B - 1, Bt), light.value);
            dc.rect_fill(Rect(R - B + 1, Bt - B + 1, R, Bt), dark.value);
        }
        // The black outline comes after the shading, which would otherwise cover it.
        dc.line_draw_color(L, Bt - B, L + gap, T, black);
        dc.line_draw_color(R, Bt - B, R - gap, T, black);
        dc.rect_fill(Rect(L + gap, T, R - gap, T), black);
        // The caption is centred between the slanted sides.
        Rect cap(L + gap, T, R - gap, Bt);
        dc.text_color_set(text.value);
        dc.text_draw_w(cap, f->caption.data_w(), TEXT_VCENTRE | TEXT_HCENTRE | TEXT_ADVANCES, f->caption.length / 2);
        if (is_open && flag_test(CONTROL_FOCUSED)) {
            Rect focus = cap;
            focus.deflate(B + 1);
            Pen dotted;
            if (dotted.create_dotted(text.value, &dc))
                dc.rect_outline(focus, dotted);
        }
    }
    dc.font_pop();
    // Short strokes at both outer ends join the tab row to the body.
    dc.rect_fill(Rect(o.left, page_rect.top - B - 1, o.left, page_rect.top), black);
    dc.rect_fill(Rect(o.right, page_rect.top - B - 1, o.right, page_rect.top), black);
}

} // namespace kx
