// The tree's construction, layout, scrolling and hit testing.

#include "controls/tree/kx_tree.h"
#include "controls/tree/kx_tree_rename.h"

#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_icon.h"
#include "window/kx_window_base.h"
#include "core/text/kx_char.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Rounds to nearest with halves going away from zero: 2.5 gives 3 and -2.5 gives -3, so equal
// distances up and down round alike.
int round_away(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// The font of one branch's label: the tree's with the branch's style bits
// and size factor (2 to 200 points).
FontDescriptor branch_font(const FontDescriptor& tree_font, const TreeControlBranch& b)
{
    FontDescriptor f = tree_font;
    // Style bits are only added, so a branch can't switch off a style that the tree's font already
    // has.
    f.style |= b.font_style;
    f.size = std::clamp(f.size * b.size_factor, 2.0, 200.0);
    return f;
}

bool branch_has_own_font(const TreeControlBranch& b) { return b.font_style != 0 || b.size_factor != 1.0; }

} // namespace

// Derives the tree's pixel sizes from the text height alone. Without furlers a level is indented
// by the full text height, with them by about two thirds of it. Gap and line width never fall
// below one pixel, however small the font.
TreeMetrics tree_metrics_compute(int text_height, bool collapsable, double icon_gap_factor)
{
    TreeMetrics m;
    m.text_height = text_height;
    m.icon_gap = std::max(1, round_away(text_height * icon_gap_factor));
    m.level_width = collapsable ? round_away(text_height * 0.67) : text_height;
    m.line_width = std::max(1, int(text_height * 0.09));
    m.furler_size = collapsable ? text_height : 0;
    m.furler_margin = int(m.furler_size * 0.16);
    // Furler and line width must differ by an even number for the line to run through the furler's
    // exact middle. At text height 16 the line is 1 and the furler 16; the difference of 15 is
    // odd, so the furler becomes 15, with 7 pixels on either side of the line.
    if (m.furler_size > 0 && ((m.furler_size - m.line_width) & 1) != 0)
        m.furler_size -= 1;
    return m;
}

TreeControl::TreeControl()
{
    type = CONTROL_TYPE_TREE;
    flags_set(0x4040 | (uint64_t(0x4008000) << 32));
    skin_pair_set(0, 36, 37);
    skin_pair_set(1, 69, 70);
    hbar.vertical_set(false);
    vbar.vertical_set(true);
    // The bars are members of the tree and stay registered as subcontrols throughout. They start
    // hidden, and bar_place shows them once a layout finds that they are needed.
    subcontrol_add(&hbar);
    subcontrol_add(&vbar);
    hbar.hidden_set(true);
    vbar.hidden_set(true);
    fade_state = setting_get_bool(SETTING_ID_TREE_HIDE_LINKAGE) ? TREE_FADE_HIDDEN : TREE_FADE_SHOWN;
}

TreeControl::~TreeControl()
{
    // The field is detached from the control tree before it is destroyed. Likewise selected and
    // hot are cleared before main lets go of the branches they point to.
    if (rename_editor)
        rename_editor->subcontrol_detach();
    rename_editor.reset();
    rename_retired.reset();
    selected = hot = nullptr;
    mouse_tracking_clear();
    main.clear();
}

bool TreeControl::text_color_get(Color& out)
{
    out = skin_color_get(39);
    return true;
}

int TreeControl::background_element_get() { return 38; }

int TreeControl::min_height_get(int)
{
    // Six points in the window's pixels.
    const WindowBase* w = parent_get();
    const int dpi = w ? w->dpi_y() : 96;
    // At 96 dpi this is 6 * 96 / 72 = 8 pixels, at 120 dpi 10. With no window or a dpi of zero, 96
    // is assumed.
    return std::max(1, round_away(6.0 * (dpi > 0 ? dpi : 96) / 72.0));
}

// Only marks the layout stale; the next layout_ensure or layout_update rebuilds it. The repaint is
// asked for only when the layout was valid until now, so a run of changes costs one.
void TreeControl::layout_invalidate()
{
    const bool was_valid = (options & TREE_LAYOUT_VALID) != 0;
    options &= ~TREE_LAYOUT_VALID;
    if (was_valid && is_visible())
        invalidate();
}

void TreeControl::shown_changing(bool showing)
{
    // A tree going out of sight keeps what was typed into its rename field.
    if (!showing)
        rename_end(false);
    Control::shown_changing(showing);
    if (showing)
        layout_invalidate();
}

void TreeControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    if (shown) {
        // Runs after the base has shown the tree, and puts back out of sight the bars that the
        // last layout did not need.
        if (!h_needed)
            hbar.hidden_set(true);
        if (!v_needed)
            vbar.hidden_set(true);
    } else {
        // With both flags off the scroll limits are 0 until the next layout decides again.
        h_needed = v_needed = false;
    }
}

void TreeControl::relayout(uint32_t flags)
{
    Control::relayout(flags);
    for (auto& f : feature_buttons)
        f->button.font_copy_from(this);
    layout_invalidate();
}

void TreeControl::window_attached()
{
    Control::window_attached();
    for (auto& f : feature_buttons)
        if (f->button.parent_get() != parent_get())
            f->button.parent_set(parent_get());
    layout_invalidate();
}

// The way in for code without a device context of its own. When it returns false there is no
// window or the tree is hidden, and row rectangles must not be used.
bool TreeControl::layout_ensure()
{
    if (layout_valid())
        return true;
    WindowBase* w = window_nearest();
    if (!w)
        return false;
    return layout_update(&measure_dc_get(w), 0);
}

bool TreeControl::layout_update(DeviceContext* dc, uint32_t flags)
{
    if (layout_valid())
        return true;
    if (!dc || !is_visible())
        return false;
    FontData* fd = dc->font_push(tree_font(), true);
    if (!fd)
        return false;
    // Set only after the checks that can fail, so a failed attempt is tried again, and before the
    // scrolling at the end: scroll_to_branch calls layout_ensure, which would start a second
    // layout if the bit were still clear.
    options |= TREE_LAYOUT_VALID;
    ++layouts_run;

    m_content_margins = Rect(content_margins.left_px(dc), content_margins.top_px(dc), content_margins.right_px(dc),
                             content_margins.bottom_px(dc));
    m_label_padding = Rect(label_padding.left_px(dc), label_padding.top_px(dc), label_padding.right_px(dc),
                           label_padding.bottom_px(dc));
    m_row_gap = points_to_pixels(dc, row_gap);
    const TreeMetrics m = tree_metrics_compute(std::max(1, fd->height), collapsable, icon_gap_factor);
    m_text_height = m.text_height;
    m_row_height = m_text_height + m_label_padding.top + m_label_padding.bottom;
    m_icon_gap = m.icon_gap;
    m_main_gap = points_to_pixels(dc, main_branch_gap);
    m_level_width = m.level_width;
    m_line_width = m.line_width;
    m_furler_size = m.furler_size;
    m_furler_margin = m.furler_margin;
    // layout_branch adds to these counts and appends to these lists, so each pass must start them
    // empty.
    visible_count = branch_count = content_width = greatest_depth = 0;
    first = last = first_visible = last_visible = nullptr;
    // During the pass content_height is also the running y position: each row's top is taken from
    // it. Row rectangles are therefore in content coordinates, independent of scrolling.
    content_height = m_content_margins.top;

    layout_siblings(*dc, &main, nullptr, 0, true);
    content_height += m_content_margins.bottom;
    dc->font_pop();

    // A layout for the printer leaves the screen's scrollbars and view
    // as they are.
    if (printing)
        return true;
    scrollbars_place();
    if (!(flags & TREE_LAYOUT_NO_SCROLL))
        scroll_to_selection(0, 0);
    return true;
}

std::vector<TreeControlBranch*> TreeControl::children_in_order(TreeBranchTable* table, TreeControlBranch* parent) const
{
    // Sorting works on a copy of the pointers. The table keeps its own order, which comes back
    // once alphabetizing is switched off.
    std::vector<TreeControlBranch*> kids;
    if (!table || table->empty())
        return kids;
    const bool sorted = parent ? (parent->flags & TREE_BRANCH_ALPHABETIZE) != 0 : alphabetize;
    const int n = table->count();
    kids.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        kids[size_t(i)] = table->at(i);
    // Names are compared without case, and a name that begins another comes first: "app" before
    // "Apple". The sort is stable, so "Apple" and "apple", which compare equal, keep their order
    // in the table.
    if (sorted)
        std::stable_sort(kids.begin(), kids.end(), [](const TreeControlBranch* a, const TreeControlBranch* b) {
            const size_t len = std::min(a->name.size(), b->name.size());
            for (size_t i = 0; i < len; ++i) {
                const char16_t x = wchar_lower(a->name[i]), y = wchar_lower(b->name[i]);
                if (x != y)
                    return x < y;
            }
            return a->name.size() < b->name.size();
        });
    return kids;
}

void TreeControl::layout_siblings(DeviceContext& dc, TreeBranchTable* table, TreeControlBranch* parent, int depth,
                                  bool shown)
{
    // Depth first in display order, with a stack of levels in place of
    // recursion: a chain of branches thousands of levels deep lays out
    // without growing the call stack.
    struct Level {
        std::vector<TreeControlBranch*> kids;
        TreeControlBranch* parent = nullptr;
        int depth = 0;
        bool shown = false;
        size_t next = 0;                          // the child to lay out next
        TreeControlBranch* previous_child = nullptr;
        bool child_open = false;                  // previous_child's offspring are being laid out
        int before = 0;                           // content height before previous_child
    };
    std::vector<Level> levels;
    auto enter = [&](TreeBranchTable* t, TreeControlBranch* p, int d, bool s) {
        std::vector<TreeControlBranch*> kids = children_in_order(t, p);
        // A leaf pushes no level. The loop then finds its parent's level on top again with
        // child_open set, and closes the leaf at once.
        if (kids.empty())
            return;
        Level level;
        level.kids = std::move(kids);
        level.parent = p;
        level.depth = d;
        level.shown = s;
        levels.push_back(std::move(level));
    };
    enter(table, parent, depth, shown);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.child_open) {
            // Back from the child's offspring: the child is done.
            level.child_open = false;
            // Covers the branch's own row as well as its shown offspring. With rows of 20 and a
            // gap of 2, a branch with two shown leaves and no extra space gets 3 * 22 = 66.
            level.previous_child->offspring_height = content_height - level.before;
            // The gap goes between main branches only, not after the last, and is added after the
            // measurement so that it belongs to no branch's height.
            if (!level.parent && level.next < level.kids.size())
                content_height += m_main_gap;
        }
        if (level.next >= level.kids.size()) {
            levels.pop_back();
            continue;
        }
        TreeControlBranch* b = level.kids[level.next++];
        b->parent = level.parent;
        b->depth = level.depth;
        // Sibling links are rewritten on each layout in display order, so in a sorted tree they
        // follow the sorted names and not the table.
        b->previous_sibling = level.previous_child;
        if (level.previous_child)
            level.previous_child->next_sibling = b;
        b->next_sibling = nullptr;
        level.before = content_height;
        level.previous_child = b;
        level.child_open = true;
        layout_branch(dc, b, level.shown);
        // The row decided whether it shows (a printer leaves some out);
        // its offspring show when it does and is unfurled. The stack may
        // move here: level is not used after.
        enter(b->children.get(), b, b->depth + 1, b->is_shown() && b->is_unfurled());
    }
}

void TreeControl::layout_branch(DeviceContext& dc, TreeControlBranch* b, bool shown)
{
    ++branch_count;
    greatest_depth = std::max(greatest_depth, b->depth);
    if (shown && (b->flags & TREE_BRANCH_FILTERABLE) && dc.kind() != 0 && dc.is_printer())
        shown = false; // printers leave filterable branches out; screens never do
    b->flags = shown ? (b->flags | TREE_BRANCH_SHOWN) : (b->flags & ~TREE_BRANCH_SHOWN);

    // Two lists are threaded through the branches: this one holds them all in display order, the
    // one below only those that show.
    b->previous = last;
    b->next = nullptr;
    if (last)
        last->next = b;
    else
        first = b;
    last = b;

    if (shown) {
        b->previous_visible = last_visible;
        b->next_visible = nullptr;
        if (last_visible)
            last_visible->next_visible = b;
        else
            first_visible = b;
        last_visible = b;
        ++visible_count;

        int text_h = round_away(m_text_height * b->size_factor);
        const std::u16string label = b->label_get();
        int label_w;
        // The tree's font stays pushed for the whole pass, so only a branch with its own style or
        // size pays for a font change.
        if (branch_has_own_font(*b)) {
            dc.font_push(branch_font(tree_font(), *b), false);
            label_w = dc.text_width_w(label.data(), int(label.size()));
            dc.font_pop();
        } else {
            label_w = dc.text_width_w(label.data(), int(label.size()));
        }
        int width = label_w + (collapsable ? m_furler_size : 0);
        if (show_icons && b->icon) {
            const int icon_size = round_away(text_h * double(b->icon_scale));
            width += icon_size + m_icon_gap;
            text_h = std::max(text_h, icon_size);
        }
        b->text_height = text_h;
        b->space_above_px = points_to_pixels(&dc, b->space_above);
        // The space above is added before the row's top is taken, so it lies outside row_rect and
        // a click on it hits no branch.
        content_height += b->space_above_px;
        Rect& r = b->row_rect;
        r.left = m_level_width * b->depth + m_content_margins.left;
        r.top = content_height;
        // Right and bottom edges are inclusive: a row 100 wide starting at 10 ends at 109. Hence
        // the - 1 here and the + 1 wherever a width or height is taken from a rectangle.
        r.right = r.left + width - 1 + m_label_padding.left + m_label_padding.right;
        r.bottom = r.top + text_h - 1 + m_label_padding.top + m_label_padding.bottom;
        content_width = std::max(content_width, r.right + m_content_margins.right);
        b->row_height = r.bottom - r.top + 1;
        content_height += b->row_height + m_row_gap;
    } else {
        // row_rect is not touched for a branch that does not show and may hold values from an
        // earlier layout, so test is_shown() before using it.
        b->previous_visible = b->next_visible = nullptr;
    }
}

void TreeControl::scrollbars_place()
{
    Rect a = inner_rect();
    const int border = border_width_get();
    a.top += ControlCaption::height_get(*this);
    a.left += border;
    a.top += border;
    a.right -= border;
    a.bottom -= border;
    available = a;
    const int bar_h = spacing_get();
    const int bar_w = spacing_get();
    const bool always = (options & TREE_SCROLLBARS_ALWAYS) != 0;
    h_needed = always || content_width > a.right - a.left + 1;
    v_needed = always || content_height > a.bottom - a.top + 1;
    if (h_needed)
        a.bottom -= bar_h;
    if (v_needed)
        a.right -= bar_w;
    // One bar takes room from the other direction. With an area of 100 by 100, bars of 10 and
    // content 95 by 150, only the vertical bar is needed at first; it leaves a width of 90, and 95
    // no longer fits, so the horizontal bar is added too.
    if (!h_needed && content_width > a.right - a.left + 1) {
        h_needed = true;
        a.bottom -= bar_h;
    }
    if (!v_needed && content_height > a.bottom - a.top + 1) {
        v_needed = true;
        a.right -= bar_w;
    }
    view = a;
    const int view_w = a.right - a.left + 1, view_h = a.bottom - a.top + 1;
    // Content may have shrunk since the last layout; clamping keeps the view from standing past
    // its end.
    offset_h = h_needed ? std::clamp(offset_h, 0, std::max(0, content_width - view_w)) : 0;
    offset_v = v_needed ? std::clamp(offset_v, 0, std::max(0, content_height - view_h)) : 0;
    // With option bit 31 the horizontal bar stops short of the corner.
    const int h_right = always ? a.right : std::max(a.right, available.right - (v_needed ? bar_w : 0));
    bar_place(hbar, h_needed, Rect(a.left, a.bottom + 1, h_right, a.bottom + bar_h), content_width, view_w, offset_h);
    bar_place(vbar, v_needed, Rect(a.right + 1, a.top, a.right + bar_w, a.bottom), content_height, view_h, offset_v);
}

void TreeControl::bar_place(ScrollbarControl& bar, bool needed, const Rect& r, int content, int view_size, int offset)
{
    if (!needed) {
        bar.configure(0, 0, 1, 0);
        bar.hidden_set(true);
        return;
    }
    // The bar must belong to the tree's current window before it is placed and shown.
    if (bar.parent_get() != parent_get())
        bar.parent_set(parent_get());
    bar.rect_set(r);
    bar.configure(0, std::max(0, content - 1), std::max(1, view_size), offset);
    // Its steps follow the view, as a list's do: a page is the view less a
    // pixel, an arrow a tenth of that (not the scrollbar's own 1 and 10
    // pixels, which leave an arrow all but still).
    bar.steps_default();
    bar.hidden_set(!is_visible());
    if (is_visible())
        bar.shown_set(true);
}

// Where the content's own zero point falls in the window. With the view's top at 100 and a scroll
// of 30, a row at content height 50 is drawn at 120.
Point TreeControl::origin_get() const { return Point(view.left - offset_h, view.top - offset_v); }

int TreeControl::scroll_h_max() const { return h_needed ? std::max(0, content_width - (view.right - view.left + 1)) : 0; }

int TreeControl::scroll_v_max() const
{
    return v_needed ? std::max(0, content_height - (view.bottom - view.top + 1)) : 0;
}

bool TreeControl::scroll_h_set(int x)
{
    // Returns true only if the view moved. A position beyond either end is clamped, and a call
    // that changes nothing causes no repaint.
    const int v = std::clamp(x, 0, scroll_h_max());
    if (v == offset_h)
        return false;
    offset_h = v;
    hbar.scroll_value_set(v, false);
    invalidate();
    return true;
}

bool TreeControl::scroll_v_set(int y)
{
    const int v = std::clamp(y, 0, scroll_v_max());
    if (v == offset_v)
        return false;
    offset_v = v;
    vbar.scroll_value_set(v, false);
    invalidate();
    return true;
}

void TreeControl::scroll_reset()
{
    const bool changed = offset_h != 0 || offset_v != 0;
    offset_h = offset_v = 0;
    hbar.scroll_value_set(0, false);
    vbar.scroll_value_set(0, false);
    if (changed)
        invalidate();
}

void TreeControl::scroll_v_to_end() { scroll_v_set(scroll_v_max()); }

// Works out both offsets on copies and applies them together. False means that nothing moved,
// which covers a null or hidden branch but also a row already in view, so it is not a sign of
// failure.
bool TreeControl::scroll_to_branch(TreeControlBranch* b, int vertical_mode, uint32_t flags)
{
    if (!b || !layout_ensure() || !b->is_shown())
        return false;
    int h = offset_h, v = offset_v;
    const Rect& r = b->row_rect;
    if (!(flags & TREE_SCROLL_KEEP_H) && h_needed) {
        const int w = view.right - view.left + 1;
        // The right edge is served first and the left edge second, so a row wider than the view
        // shows its beginning.
        if (r.right - h >= w)
            h = r.right - w + 1;
        if (r.left < h)
            h = r.left;
        h = std::max(0, h);
    }
    if (!(flags & TREE_SCROLL_KEEP_V) && v_needed) {
        const int w = view.bottom - view.top + 1;
        if (vertical_mode == 0) {
            // Moves as little as possible. For a row from 300 to 319 in a view of 100, lo is 220
            // and hi 300: offset 0 becomes 220, 400 becomes 300, and 250 stays. hi is applied
            // last, so the top wins when the row is taller than the view.
            const int lo = r.bottom - w + 1;
            const int hi = std::min(scroll_v_max(), r.top);
            if (v < lo)
                v = lo;
            if (v > hi)
                v = hi;
        } else if (vertical_mode == 1) {
            // Brings the row close to the middle. For the same row and view, lo is 269 and hi 289,
            // so the row's bottom ends up between 30 and 50 pixels below the view's top.
            const int lo = r.bottom - w / 2;
            const int hi = lo + b->row_height;
            v = std::clamp(v, lo, hi);
        }
        v = std::max(0, v);
    }
    h = std::clamp(h, 0, scroll_h_max());
    v = std::clamp(v, 0, scroll_v_max());
    if (h == offset_h && v == offset_v)
        return false;
    offset_h = h;
    offset_v = v;
    hbar.scroll_value_set(h, false);
    vbar.scroll_value_set(v, false);
    if (!(flags & TREE_SCROLL_NO_REPAINT))
        invalidate();
    return true;
}

void TreeControl::scroll_v_show_span(int top, int height)
{
    if (!v_needed)
        return;
    const int inner_h = view.bottom - view.top + 1;
    if (offset_v > top)
        scroll_v_set(top);
    else {
        // Scrolls down just far enough to show the span's end, but never past its top. With top
        // 300 and a view of 100, a height of 60 wants 260, and a height of 500 wants 300.
        const int wanted = top - inner_h + std::min(inner_h, height);
        if (wanted > offset_v)
            scroll_v_set(wanted);
    }
}

void TreeControl::branch_scroll_into_view(TreeControlBranch* b)
{
    // A false result with a branch given may only mean that its row is in view already, so the
    // offspring are still dealt with below.
    if (!scroll_to_branch(b, 0, 0) && !b)
        return;
    // offspring_height includes the space above the row while row_rect.top lies below it, so that
    // space is taken off to get the height from the row's top down.
    if (b && layout_valid())
        scroll_v_show_span(b->row_rect.top, b->offspring_height - b->space_above_px);
}

void TreeControl::selection_scroll_by_flags(uint32_t select_flags)
{
    // Two bits choose the scrolling: none set gives the least movement, 0x100000 brings the row
    // near the middle and then the selection's offspring into view, both set do the middle only,
    // and 0x200000 alone leaves the view as it is.
    switch (select_flags & 0x300000) {
    case 0:
        scroll_to_selection(0, 0);
        break;
    case 0x100000:
        scroll_to_selection(1, 0);
        selection_scroll_into_view();
        break;
    case 0x300000:
        scroll_to_selection(1, 0);
        break;
    default:
        break;
    }
    // Done last, because the scrolling above may have moved the view sideways.
    if (select_flags & 0x1000)
        scroll_h_set(0);
}

void TreeControl::scrollbar_changed(Control* bar, int value)
{
    // Takes the bar's new value over into the offset that drawing and hit testing use. A bar that
    // is not needed counts as 0.
    if (bar == &hbar)
        offset_h = h_needed ? value : 0;
    else if (bar == &vbar)
        offset_v = v_needed ? value : 0;
    else
        return;
    balloon_hide_if_mine();
    invalidate();
}

bool TreeControl::mouse_wheel_own(int, int, double notches)
{
    if (!layout_ensure() || !v_needed)
        return false;
    const int lines = 3; // the system's wheel scroll lines
    // Positive notches scroll up: with rows of 20, one notch takes off 60 pixels. The offset is
    // then read back from the bar so that the two agree.
    vbar.scroll_value_set(offset_v - round_away(m_row_height * notches * lines), true);
    offset_v = vbar.scroll_value_get();
    invalidate();
    return true;
}

TreeControlBranch* TreeControl::branch_at(Point p, bool exact, bool* on_furler)
{
    if (on_furler)
        *on_furler = false;
    const Rect& o = outer_rect();
    if (p.x < o.left || p.x > o.right || p.y < o.top || p.y > o.bottom)
        return nullptr;
    if (!layout_ensure())
        return nullptr;
    const Point origin = origin_get();
    const int x = p.x - origin.x, y = p.y - origin.y;
    // Rows are in order down the screen: walk the visible list, skipping
    // whole furled offspring by their height.
    for (TreeControlBranch* b = first_visible; b; b = b->next_visible) {
        const Rect& r = b->row_rect;
        // Rows come in rising order, so the first one that ends at or below y settles it. If y is
        // above that row's top, the point lies in a gap between rows and no later row can hold it.
        if (y < r.top)
            return nullptr;
        if (y > r.bottom)
            continue;
        // With exact, the point must also be within the row's width. Without it the whole line
        // counts, which is what ancestor_at and drag scrolling rely on.
        if (exact && (x < r.left || x > r.right))
            return nullptr;
        if (on_furler)
            *on_furler = x <= r.left + m_furler_size;
        return b;
    }
    return nullptr;
}

TreeControlBranch* TreeControl::ancestor_at(Point p)
{
    if (!layout_ensure() || m_level_width < 1)
        return nullptr;
    TreeControlBranch* b = branch_at(p, false);
    if (!b)
        return nullptr;
    const int x = p.x - origin_get().x;
    if (x >= b->row_rect.left)
        return nullptr;
    // Counts the levels between the point and the row's start. With the row at 40 and levels of
    // 10, x = 35 gives k = 0 and the parent, x = 25 gives k = 1 and the grandparent. The loop
    // takes k + 1 steps and yields null when it climbs past a main branch.
    const int k = (b->row_rect.left - x) / m_level_width;
    TreeControlBranch* a = b;
    for (int i = 0; i <= k && a; ++i)
        a = a->parent;
    return a;
}

Rect TreeControl::branch_rect_get(TreeControlBranch* b)
{
    // Lays out first if needed. The all-zero rectangle stands for a branch that has no place on
    // the screen.
    if (!b || !layout_ensure() || !b->is_shown())
        return Rect(0, 0, 0, 0);
    const Point o = origin_get();
    Rect r = b->row_rect;
    r.left += o.x;
    r.right += o.x;
    r.top += o.y;
    r.bottom += o.y;
    return r;
}

Rect TreeControl::label_rect_get(TreeControlBranch* b)
{
    if (!b || !layout_ensure() || !b->is_shown())
        return Rect(0, 0, 0, 0);
    return b->label_rect;
}

// Leaves room for a vertical bar whether or not one is needed. It uses the width found by the last
// layout and does not start a new one.
int TreeControl::preferred_width() { return content_width + 2 * border_width_get() + spacing_get(); }

TreeControlBranch* TreeControl::first_visible_row() const
{
    for (TreeControlBranch* b = first_visible; b; b = b->next_visible)
        if (b->row_rect.bottom >= offset_v)
            return b;
    return nullptr;
}

TreeControlBranch* TreeControl::last_visible_row() const
{
    const int inner_h = view.bottom - view.top + 1;
    TreeControlBranch* found = nullptr;
    for (TreeControlBranch* b = first_visible_row(); b; b = b->next_visible) {
        // A row cut off by the bottom does not count: in a view of 100 at offset 0, a bottom edge
        // of 99 fits and 100 does not. If not even the first row fits, the result is null.
        if (b->row_rect.bottom - offset_v >= inner_h)
            break;
        found = b;
    }
    return found;
}

bool TreeControl::branch_fully_visible(const TreeControlBranch* b) const
{
    // Unlike the rectangle getters this does not lay out; while the layout is stale the answer is
    // false.
    if (!b || !b->is_shown() || !layout_valid())
        return false;
    const int inner_h = view.bottom - view.top + 1, inner_w = view.right - view.left + 1;
    return b->row_rect.top >= offset_v && b->row_rect.bottom - offset_v < inner_h && b->row_rect.left >= offset_h &&
           b->row_rect.right - offset_h < inner_w;
}

} // namespace kx
