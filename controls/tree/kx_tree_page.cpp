// TreePageControl: topics on the left, the selected topic's page on the
// right.

#include "controls/tree/kx_tree_page.h"

#include "draw/kx_device_context.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kx {

namespace {

// The automatic layout's outer margins left out.
constexpr uint32_t k_no_outer_margins = LAYOUT_NO_HGAP | LAYOUT_NO_VGAP;
// Used for the tree when nothing stands below it, for a second tree with no extra controls after
// it, and for the first extra control.
constexpr uint32_t k_tree_fills = LAYOUT_NEW_ROW | LAYOUT_NO_VGAP;
// The header stands between the two trees and asks for a vertical gap on its row.
constexpr uint32_t k_header_row = LAYOUT_NEW_ROW | LAYOUT_VGAP;
// The page panel lays out at least one pixel high, whatever it holds.
constexpr int32_t k_page_panel_height = 1;
// The minimum height when none is set: six points.
constexpr double k_min_height_points = 6.0;

void line(String& out, const std::string& text) { out.append_bytes(text.data(), int(text.size())); }

// Page rows keep plain pointers to controls that the window owns. They are tested here before use,
// because the window may have deleted one in the meantime.
bool live(const Control* c) { return Control::is_valid(c); }

} // namespace

// ===== The embedded parts =====

void TreePageTree::diagnostic_text_append(String& out)
{
    // The page's lines come first, then the tree's own.
    if (page_control)
        page_control->page_diagnostic_append(out);
    TreeControl::diagnostic_text_append(out);
}

bool TreePageSplitter::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // The entry stands before those of the base class. Its command is answered in menu_command
    // below, and by TreePageControl::menu_command when it is posted to the window.
    menu.option_add("Minimize splitter\tDbl Clk", TREE_PAGE_COMMAND_MINIMIZE_SPLITTER, nullptr, 0);
    return SplitterControl::context_menu_build(menu, source, at);
}

bool TreePageSplitter::menu_command(int id)
{
    // A splitter without a page control passes the command on like any other.
    if (id == TREE_PAGE_COMMAND_MINIMIZE_SPLITTER && page_control) {
        page_control->splitter_minimize();
        return true;
    }
    return SplitterControl::menu_command(id);
}

// ===== Construction =====

TreePageControl::TreePageControl()
{
    type = CONTROL_TYPE_TREE_PAGE;
    transparent_set(true);
    focusable_set(false);
    flags_set(CONTROL_LAYOUT_FILL);
    // The back pointers of the tree and the splitter let these parts reach the page control for
    // diagnostics and for minimizing.
    tree.page_control = this;
    tree.focusable_set(true);
    tree.auto_switch = 1;
    // Topics cannot be collapsed until tree_collapsable_set is called.
    tree.collapsable = false;
    tree.options |= TREE_CLICK_KEEPS_FOCUS;
    tree_panel.frame_remove();
    // The panels only hold the parts: a click goes to the control under
    // the pointer (a page control's own buttons among them), never to the
    // panel behind it.
    tree_panel.flags_set(CONTROL_MOUSE_PASSIVE);
    page_panel.flags_set(CONTROL_MOUSE_PASSIVE);
    splitter.page_control = this;
    splitter.vertical_set(true);
    page_panel.fixed_height = k_page_panel_height;
    // Remembers where the splitter starts. layout() compares against this value to notice that
    // someone else has moved it.
    splitter_auto_position_ = splitter.position;
    subcontrols_register();
}

TreePageControl::~TreePageControl()
{
    // The page controls belong to the window that made them: they are let
    // go, never deleted.
    page_panel.items_forget();
    // This panel's list also holds the header, the second tree and the extra controls, which this
    // class merely points to.
    tree_panel.items_forget();
}

void TreePageControl::subcontrols_register()
{
    // Parts that are already registered are skipped, so a repeated call adds nothing twice.
    for (Control* c : {static_cast<Control*>(&tree_panel), static_cast<Control*>(&splitter),
                       static_cast<Control*>(&page_panel)})
        if (c->subcontrol_owner_get() != this)
            subcontrol_add(c);
    // The tree is added only if it has no owner at all; an owner it already has is kept.
    if (!tree.subcontrol_owner_get())
        subcontrol_add(&tree);
}

void TreePageControl::window_attaching()
{
    // The embedded parts must live on the same window as this control. Page controls get theirs in
    // control_row_append.
    WindowBase* w = parent_get();
    tree_panel.parent_set(w);
    tree.parent_set(w);
    splitter.parent_set(w);
    page_panel.parent_set(w);
}

// ===== Pages =====

TreePageControl::Page* TreePageControl::page_of(const TreeControlBranch* b)
{
    // An unknown branch gives null and no entry is created, unlike pages_[b].
    auto it = pages_.find(b);
    return it == pages_.end() ? nullptr : &it->second;
}

const TreePageControl::Page* TreePageControl::page_of(const TreeControlBranch* b) const
{
    auto it = pages_.find(b);
    return it == pages_.end() ? nullptr : &it->second;
}

TreeControlBranch* TreePageControl::branch_add(TreeControlBranch* parent, const char* name, const char* help_topic,
                                               Control* focus_control)
{
    TreeControlBranch* b = tree.branch_add_missing(parent, name ? name : "");
    if (!b)
        return nullptr;
    // The page starts empty. If the tree returned a branch that already had one, its rows and its
    // focus control are dropped.
    Page& p = pages_[b];
    p = Page();
    p.focus = focus_control;
    if (help_topic)
        b->help_topic = help_topic;
    // A default_page_margin of -1.0e308 or less counts as not set and leaves the branch's margins
    // alone. Otherwise all four sides get the same value.
    if (branch_margins && default_page_margin > -1.0e308)
        b->owner_margins = Margins{default_page_margin, default_page_margin, default_page_margin, default_page_margin};
    return b;
}

TreeControlBranch* TreePageControl::skin_branch_add() { return branch_add(nullptr, "Skin", "skin settings", nullptr); }

TreeControlBranch* TreePageControl::branch_path_add(const char* path)
{
    // A null path is treated as an empty one: no piece is found and the result is null.
    const std::string all = path ? path : "";
    TreeControlBranch* parent = nullptr;
    size_t at = 0;
    // For "A\B" the first pass takes A and moves at to 2. The second finds no separator, takes B
    // up to the end at 3 and moves at to 4, which ends the loop. Empty pieces, as from doubled or
    // outer separators, are skipped.
    while (at <= all.size()) {
        size_t end = all.find('\\', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string name = all.substr(at, end - at);
        at = end + 1;
        if (name.empty())
            continue;
        // An existing branch is reused without branch_add, which would empty its page.
        TreeControlBranch* found = tree.child_find(name.c_str(), parent);
        parent = found ? found : branch_add(parent, name.c_str(), nullptr, nullptr);
        if (!parent)
            return nullptr;
    }
    return parent;
}

bool TreePageControl::path_select(const char* path, uint32_t flags) { return tree.path_select(path, flags | 0x4000); }

void TreePageControl::control_row_append(TreeControlBranch* branch, Control* control, uint32_t layout_flags)
{
    if (!branch || !control)
        return;
    // Creates the page if the branch has none yet, for instance when it was added to the tree
    // directly.
    pages_[branch].rows.push_back(ControlPosition{control, layout_flags});
    if (WindowBase* w = parent_get())
        control->parent_set(w);
    // The control stays hidden, even on the branch now shown, until page_show lays the page out
    // again.
    control->hidden_set(true);
}

void TreePageControl::control_row_append(TreeControlBranch* branch, std::initializer_list<ControlPosition> entries)
{
    // Each entry goes through the single form, so entries without a control are skipped.
    for (const ControlPosition& e : entries)
        control_row_append(branch, e.control, e.flags);
}

// The rows are returned as a copy; changing them does not change the page. An unknown branch gives
// an empty list.
std::vector<ControlPosition> TreePageControl::page_get(const TreeControlBranch* branch) const
{
    const Page* p = page_of(branch);
    return p ? p->rows : std::vector<ControlPosition>();
}

// This is the control given to branch_add, or the one that last had the focus when the page was
// left.
Control* TreePageControl::page_focus_get(const TreeControlBranch* branch) const
{
    const Page* p = page_of(branch);
    return p ? p->focus : nullptr;
}

void TreePageControl::page_clear(TreeControlBranch* branch)
{
    // The page itself stays in the map, and the controls are neither hidden nor deleted here.
    if (Page* p = page_of(branch)) {
        p->rows.clear();
        p->focus = nullptr;
    }
    // The panel holds the controls of the page on screen, so it needs emptying only when that page
    // is the one cleared.
    if (branch && branch == shown_branch()) {
        page_panel.items_forget();
        page_panel.invalidate();
    }
}

void TreePageControl::tree_collapsable_set() { tree.collapsable = true; }

// The second tree's selection goes before the first's. tree_selection_changing clears the one when
// the other gets a selection.
TreeControlBranch* TreePageControl::shown_branch() const
{
    if (second_tree && second_tree->selected_get())
        return second_tree->selected_get();
    return tree.selected_get();
}

// ===== Showing =====

void TreePageControl::tree_panel_fill()
{
    WindowBase* w = parent_get();
    // Without a window panel_filled_ stays false, and layout() tries again later.
    if (!w)
        return;
    tree_panel.parent_set(w);
    // The panel is filled again each time the control is shown; emptying it first keeps the parts
    // from being listed twice.
    tree_panel.items_forget();
    const bool extras = !extra_controls.empty();
    // The tree gives up its vertical gap only when it is alone in the panel. With a header, a
    // second tree or extra controls below it, it just starts a new row.
    const uint32_t tree_flags = (header || second_tree) ? LAYOUT_NEW_ROW : (extras ? LAYOUT_NEW_ROW : k_tree_fills);
    tree_panel.item_add(&tree, tree_flags);
    if (header)
        tree_panel.item_add(header, k_header_row);
    if (second_tree)
        tree_panel.item_add(second_tree, extras ? LAYOUT_NEW_ROW : k_tree_fills);
    // The first extra control opens a new row; the others lack LAYOUT_NEW_ROW and so continue it.
    bool first = true;
    for (Control* c : extra_controls) {
        tree_panel.item_add(c, first ? k_tree_fills : LAYOUT_NO_VGAP);
        first = false;
    }
    tree_panel.relayout_items();
    panel_filled_ = true;
}

void TreePageControl::branch_shown_set(TreeControlBranch* b, bool show)
{
    // Nothing happens for a branch without a page, or while this control is off the window or
    // hidden. page_show runs again when that changes.
    Page* p = page_of(b);
    if (!p || !flag_test(CONTROL_ON_WINDOW) || flag_test(CONTROL_HIDDEN))
        return;
    WindowBase* w = parent_get();
    if (show) {
        if (branch_margins)
            page_panel.margins = b->owner_margins;
        const bool borderless = page_panel.border_width_get() == 0;
        for (size_t i = 0; i < p->rows.size(); ++i) {
            Control* c = p->rows[i].control;
            if (!live(c))
                break;
            // A copy, so that the extra flag for this showing does not get into the stored rows.
            uint32_t flags = p->rows[i].flags;
            // Without a border the last row leaves out its vertical gap: of three controls, the
            // one with i = 2 gets the flag.
            if (borderless && i + 1 == p->rows.size())
                flags |= LAYOUT_NO_VGAP;
            page_panel.item_add(c, flags);
            c->shown_set(true);
            c->hidden_set(false);
        }
    } else {
        Control* focus = w ? w->focused_control_get() : nullptr;
        for (const ControlPosition& r : p->rows) {
            if (!live(r.control))
                break;
            // The focus is noted before the control is hidden, as a hidden control may lose it. A
            // focused control nested inside a row counts too.
            if (focus && r.control->contains_control(focus))
                p->focus = focus;
            r.control->hidden_set(true);
        }
    }
}

void TreePageControl::page_show()
{
    // While it is invisible nothing is prepared; shown_changed and hidden_changed call this again.
    if (!is_visible())
        return;
    page_panel.items_forget();
    TreeControl* owner = (second_tree && second_tree->selected_get()) ? second_tree : &tree;
    TreeControlBranch* selected = shown_branch();
    // A hook that returns true has shown the page itself, so the usual hiding and showing is left
    // out. The layout below is still done.
    if (!page_show_hook(owner, true)) {
        // All other pages are hidden before the selected one is shown. A control that is listed on
        // two pages therefore ends up visible.
        for (auto& [b, page] : pages_)
            if (b != selected)
                branch_shown_set(const_cast<TreeControlBranch*>(b), false);
        if (selected)
            branch_shown_set(selected, true);
    }
    // The gap mode comes from the branch's reserved value, or is 1 when nothing is selected.
    page_panel.scrollbar_gap_mode = selected ? int32_t(selected->reserved) : 1;
    page_panel.relayout_items();
    page_panel.invalidate();
}

void TreePageControl::page_remove_from_screen()
{
    // The page is found through the present selection, so tree_selection_changing has to call this
    // before the tree moves on to the new branch.
    Page* p = page_of(shown_branch());
    if (!p)
        return;
    // The control that has the focus is the page's to give back: the tree
    // takes the focus before the new page shows.
    WindowBase* w = parent_get();
    Control* focus = w ? w->focused_control_get() : nullptr;
    for (const ControlPosition& r : p->rows) {
        if (!live(r.control))
            break;
        if (focus && r.control->contains_control(focus))
            p->focus = focus;
        r.control->shown_set(false);
    }
}

bool TreePageControl::reveal(Control* c)
{
    // The first page with a row that contains c decides. If its branch is already selected the
    // result is true at once, without selecting again; a control on no page gives false.
    for (auto& [b, page] : pages_) {
        for (const ControlPosition& r : page.rows) {
            if (live(r.control) && r.control->contains_control(c)) {
                TreeControlBranch* branch = const_cast<TreeControlBranch*>(b);
                return branch == tree.selected_get() || tree.branch_select(branch, 0, TREE_EVENT_PROGRAM);
            }
        }
    }
    return false;
}

// ===== Page change =====

bool TreePageControl::slide_allowed() const
{
    // 2 slides regardless of the user's setting, 1 follows the setting, and any other value does
    // not slide.
    if (animation == 2)
        return true;
    return animation == 1 && setting_get_bool(SETTING_ID_SLIDE_ANIMATION);
}

void TreePageControl::page_animate(int direction, bool opening) { page_panel.expand_animate(direction, opening, this); }

bool TreePageControl::tree_selection_changing(TreeControl* t, int code, TreeControlBranch* next, uint32_t flags)
{
    // Trees that do not belong to this control may change freely; the window is not asked about
    // them here.
    if (t != &tree && t != second_tree)
        return true;
    const ControlRef self(this);
    // The window may refuse the change, or destroy this control while it answers. Both give false,
    // and the old page stays as it is.
    if (auto* h = dynamic_cast<TreePageWindowHooks*>(parent_get())) {
        if (!h->tree_page_changing(this, t, code) || !self.alive())
            return false;
    }
    // A selection in one tree clears the other's.
    TreeControl* other = t == &tree ? second_tree : &tree;
    // The field is written directly and not through branch_select, so clearing the other tree does
    // not start a selection change of its own.
    if (other && next && other->selected_get()) {
        other->selected = nullptr;
        other->invalidate();
    }
    TreeControlBranch* old = t->selected_get();
    // The closing half runs while the old page is still on screen, so it has to come before
    // page_remove_from_screen. A negative order gives direction 1, as it does in the opening half.
    if (!(flags & TREE_PAGE_NO_ANIMATION) && is_visible() && old && next && slide_allowed())
        page_animate(t->visible_order(old, next) < 0 ? 1 : 3, false);
    if (!self.alive())
        return false;
    page_remove_from_screen();
    balloon_help_hide();
    return true;
}

void TreePageControl::tree_selection_changed(TreeControl* t, int code, TreeControlBranch* old, uint32_t flags)
{
    const ControlRef self(this);
    // The window hears of the change first, for a foreign tree as well; the work on the page below
    // is only for the two trees of this control.
    if (auto* h = dynamic_cast<TreePageWindowHooks*>(parent_get())) {
        h->tree_page_changed(this, t, code);
        if (!self.alive())
            return;
    }
    if ((t != &tree && t != second_tree) || !is_visible())
        return;
    // The new page must be laid out before its opening half can be animated.
    page_show();
    TreeControlBranch* now = t->selected_get();
    if (!(flags & TREE_PAGE_NO_ANIMATION) && now && old && slide_allowed()) {
        const int order = t->visible_order(old, now);
        page_animate(order > 0 || now == old ? 3 : 1, true);
        if (!self.alive())
            return;
    }
    // Only a choice made with the mouse moves the focus into the page. With any other code the
    // user can go on through the topics.
    if (code == TREE_EVENT_MOUSE && now) {
        Control* focus = page_focus_get(now);
        const Page* p = page_of(now);
        // The remembered control gets the focus only if it still exists and still lies within a
        // row of this page, as the rows may have changed since.
        bool on_page = false;
        if (p && live(focus))
            for (const ControlPosition& r : p->rows)
                on_page = on_page || (live(r.control) && r.control->contains_control(focus));
        if (on_page)
            focus->focus_set(true);
    }
}

// ===== Splitter =====

double TreePageControl::splitter_fit_get()
{
    // A result of -1.0 means that no fit can be worked out now; callers test for a value of 0 or
    // more.
    WindowBase* w = parent_get();
    if (!w || w->is_minimized())
        return -1.0;
    const Rect& r = outer_rect();
    const Rect& s = splitter.outer_rect();
    // Before its first layout the splitter has no width of its own yet.
    const int bar = s.right >= s.left ? s.right - s.left + 1 : std::max(0, splitter.natural_width_get());
    // The edges are inclusive, hence the + 1: a control from 0 to 604 with a bar of 5 pixels
    // leaves 605 - 5 = 600.
    const int room = (r.right - r.left + 1) - bar;
    if (room <= 0)
        return -1.0;
    // The tree's natural width comes from its rows as laid out.
    if (!tree.layout_ensure())
        return -1.0;
    int natural = tree.preferred_width();
    if (!tree.h_needed)
        natural -= spacing_get();
    // One hundredth is added as slack, and the tree gets at most half. A natural width of 150 in a
    // room of 600 gives 0.25 + 0.01 = 0.26; a width of 400 would give about 0.68 and is cut to
    // 0.5.
    return std::min(double(natural) / double(room) + 0.01, 0.5);
}

void TreePageControl::splitter_minimize()
{
    // Unless this lands exactly on the recorded automatic position, the next layout() takes the
    // splitter as placed and stops fitting it.
    const double fit = splitter_fit_get();
    if (fit >= 0.0)
        splitter.position_set(fit);
}

bool TreePageControl::splitter_double_click(Control* c, int, int, uint32_t)
{
    if (c != &splitter)
        return false;
    splitter_minimize();
    return true;
}

bool TreePageControl::menu_command(int id)
{
    if (id == TREE_PAGE_COMMAND_MINIMIZE_SPLITTER) {
        // Cleared before the work, so that the next change of a setting can post the command
        // again.
        minimize_posted_ = false;
        splitter_minimize();
        return true;
    }
    return Control::menu_command(id);
}

void TreePageControl::framework_setting_changed(uint32_t code, int value)
{
    Control::framework_setting_changed(code, value);
    // Only settings that rebuild fonts or need a new layout can change the tree's natural width.
    if (code != BROADCAST_SETTING_CHANGED || !(setting_flags(value) & (SETTING_REBUILD_FONTS | SETTING_RELAYOUT)))
        return;
    // The window hears of one change twice (before and after it reloads
    // the setting): one posted command does.
    WindowBase* w = parent_get();
    // The mark is set only if posting succeeded; after a failure the second notice gets another
    // try.
    if (w && !minimize_posted_ && w->command_post(uint32_t(TREE_PAGE_COMMAND_MINIMIZE_SPLITTER)))
        minimize_posted_ = true;
}

// ===== Control slots =====

void TreePageControl::settings_key_set(const char* key)
{
    Control::settings_key_set(key);
    tree.settings_key_set(key);
}

int TreePageControl::min_height_get(int)
{
    // A set height wins. Otherwise the six points are converted for the screen: at 96 dots per
    // inch they make 8 pixels.
    if (min_height > 0)
        return min_height;
    return int(std::lround(measure_points_to_pixels(k_min_height_points)));
}

// The page control is not focusable itself, so the focus goes to its tree.
bool TreePageControl::focus_set(bool on) { return tree.focus_set(on); }

void TreePageControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    // The panel is filled even while the control is hidden, but the page waits for hidden_changed.
    if (shown) {
        tree_panel_fill();
        if (!flag_test(CONTROL_HIDDEN))
            page_show();
    } else {
        page_remove_from_screen();
    }
}

void TreePageControl::layout()
{
    Control::layout();
    WindowBase* w = parent_get();
    if (!is_visible() || !w)
        return;
    if (!panel_filled_)
        tree_panel_fill();
    // Until the owner, its stored state or the user places the splitter,
    // the tree has the width it needs, as "Minimize splitter" gives it: a
    // split down the middle left the page half the control.
    if (splitter_auto_ && splitter.position != splitter_auto_position_)
        splitter_auto_ = false;
    if (splitter_auto_) {
        const double fit = splitter_fit_get();
        // Without a usable fit the position stays and the automatic mode stays on, so the next
        // layout tries again.
        if (fit >= 0.0) {
            splitter.position = std::clamp(fit, splitter.position_min, splitter.position_max);
            // The clamped value is recorded, not the fit. With a fit of 0.05 and a minimum of 0.1
            // both fields hold 0.1; recording 0.05 would look like a move by the user next time.
            splitter_auto_position_ = splitter.position;
        }
    }
    ControlPositions parts;
    parts.add(ControlPosition{&tree_panel, tree_panel_layout});
    parts.add(ControlPosition{&splitter, splitter_layout});
    parts.add(ControlPosition{&page_panel, page_layout});
    // An entry without a control closes the list.
    parts.add(ControlPosition{});
    (void)w->controls_layout(no_outer_margins ? k_no_outer_margins : 0, parts, outer_rect());
}

void TreePageControl::page_diagnostic_append(String& out)
{
    line(out, "Current path: " + tree.selection_path_get(0) + "\r\n");
    // Counts what the page panel holds now, which can differ from the rows stored for the branch.
    line(out, "Controls on this branch: " + std::to_string(page_panel.items.count) + "\r\n");
}

void TreePageControl::diagnostic_text_append(String& out) { page_diagnostic_append(out); }

void TreePageControl::subcontrols_hidden_set(bool hide)
{
    // Only hiding is passed on. Showing every subcontrol is not wanted here, as page_show decides
    // what becomes visible.
    if (hide)
        Control::subcontrols_hidden_set(hide);
}

void TreePageControl::hidden_changed(bool hidden)
{
    // Leaving the screen also notes the focused control, so the page can give the focus back
    // later.
    if (hidden)
        page_remove_from_screen();
    else
        page_show();
}

// The control is never hit itself; the pointer belongs to the parts and the page controls lying on
// it.
bool TreePageControl::hit_test(int, int) { return false; }

} // namespace kx
