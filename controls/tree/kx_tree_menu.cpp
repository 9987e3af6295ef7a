// The tree's context menu (slot 67) and its commands (slot 68): the
// entries for the selected branch, the tree's own, the "Tree options" bound
// to the option bytes, the tree tools, the owners' and the window's
// additions, and the sorting rules.
//
// The entries carry no pictures of their own: the framework's stock
// pictures for them are placeholders still (as in the editbox's menu), so
// only the rename entry shows one, the tree's rename icon when it is set.

#include "controls/tree/kx_tree.h"

#include "core/string/kx_string.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <vector>

namespace kx {

namespace {

// The numbers are the values menu_command accepts for drag_mode, 0 to 2. choice_submenu_add is
// given no count, so the entry with the null text ends the list.
const ChoiceItem k_drag_modes[] = {{"Disabled", 0}, {"Move", 1}, {"Copy", 2}, {nullptr, 0}};

// Removes the option that holds sub when sub holds nothing; true when it
// was removed.
bool submenu_drop_if_empty(Menu& menu, Menu* sub)
{
    // A null or filled submenu gives false, which callers read as "still in the menu".
    if (!sub || !sub->is_empty())
        return false;
    // The option is found by its submenu pointer and not by its text. After a true result callers
    // leave sub alone.
    for (int i = menu.count() - 1; i >= 0; --i)
        if (menu.at(i)->submenu == sub)
            return menu.option_remove_at(i);
    return false;
}

// Every branch below the table, depth first without recursion.
template <class F>
void each_below(const TreeBranchTable& top, F f)
{
    // The stack holds tables, so all branches of one table are visited before any table below
    // them, and the last table pushed comes next. With A holding A1 and B holding B1 the order is
    // A, B, B1, A1. The callback must not add or remove branches, since the walk keeps pointers
    // into the tables.
    std::vector<const TreeBranchTable*> tables{&top};
    while (!tables.empty()) {
        const TreeBranchTable* t = tables.back();
        tables.pop_back();
        for (int i = 0; i < t->count(); ++i) {
            TreeControlBranch* b = t->at(i);
            f(b);
            if (const TreeBranchTable* kids = b->children_peek(); kids && !kids->empty())
                tables.push_back(kids);
        }
    }
}

} // namespace

// Entries are added in a fixed order with hooks called in between. A hook may destroy the tree or
// change the selection, so after each one self is tested before a member is read, and
// window_hooks() is fetched again for the next. A tree that died in a hook gives true.
bool TreeControl::context_menu_build(Menu& menu, uint32_t, Point)
{
    WindowBase* w = window_nearest();
    // Nothing is added for a disabled tree, during a rename or without a window.
    if (flag_test(CONTROL_DISABLED) || renaming() || !w)
        return false;
    const ControlRef self(this);
    TreeWindowHooks* hooks = window_hooks();
    // A hook that takes over owns the whole menu: no entry below is added. The return comes before
    // the test of self because no member is touched any more.
    if (hooks && hooks->tree_menu_take_over(this, menu))
        return true;
    if (!self.alive())
        return true;
    // Furled and hidden branches are known only to a valid layout.
    layout_ensure();

    // 1. The selected branch.
    if (TreeControlBranch* s = selected) {
        // The entry depends on the branch's own topic. branch_help_show also falls back on the
        // tree's topic, so the command can still work where this entry is missing.
        if (!s->help_topic.empty())
            menu.option_add("Branch help\tF1", TREE_COMMAND_BRANCH_HELP, nullptr, 0);
        // menu_command tests the same bit again, so a copy or cut that does not come from this
        // menu is refused as well.
        if (options & TREE_CLIPBOARD) {
            menu.option_add("Copy branch to clipboard\tCtrl+C", TREE_COMMAND_COPY, nullptr, 0);
            menu.option_add("Cut branch to clipboard\tCtrl+X", TREE_COMMAND_CUT, nullptr, 0);
        }
        // Delete, move and rename are each offered by a branch_may_ test, so the menu shows just
        // what the branch allows at this moment.
        if (branch_may_delete(s))
            menu.option_add("Delete branch\tAlt+Del", TREE_COMMAND_DELETE, nullptr, 0);
        if (options & TREE_INSERT_CHILD) {
            menu.option_add("Insert child branch\tIns", TREE_COMMAND_INSERT_CHILD, nullptr, 0);
            menu.option_add("Insert sibling branch\tShift+Ins", TREE_COMMAND_INSERT_SIBLING, nullptr, 0);
        }
        if (branch_may_move_up(s))
            menu.option_add("Move branch up\tAlt+Up", TREE_COMMAND_MOVE_UP, nullptr, 0);
        if (branch_may_move_down(s))
            menu.option_add("Move branch down\tAlt+Down", TREE_COMMAND_MOVE_DOWN, nullptr, 0);
        if (branch_may_rename(s))
            menu.option_add("Rename branch\tCtrl+R", TREE_COMMAND_RENAME, rename_icon, 0);

        // The tree itself, each owner up the chain, then the window.
        branch_menu_entries_add(menu, s);
        if (!self.alive())
            return true;
        // The selection is compared before every owner, since the previous one may have changed it
        // and s may then be a deleted branch. Owners without TreeOwnerHooks are stepped over and
        // the walk goes on above them.
        for (Control* o = subcontrol_owner_get(); o && selected == s; o = o->subcontrol_owner_get()) {
            if (auto* h = dynamic_cast<TreeOwnerHooks*>(o)) {
                h->tree_menu_entries_add(this, menu, s);
                if (!self.alive())
                    return true;
            }
        }
        // The window gets s under the same condition: it must still be the selected branch.
        if ((hooks = window_hooks()) && selected == s) {
            hooks->tree_menu_entries_add(this, menu, s);
            if (!self.alive())
                return true;
        }
        // An addition may have removed the branch: it is looked at no more.
        s = selected;

        // s may be null or another branch by now, so both submenus below test it anew and describe
        // the present selection.
        if (s && !(options & TREE_NO_BRANCH_OPTIONS)) {
            Menu* branch_options = menu.submenu_add("Branch options", nullptr, 0);
            // Sorting needs at least two children. The shortcut is shown only while the tree has
            // the focus and TREE_NO_CTRL_A is not set.
            if (s->child_count() > 1) {
                const bool hint = !(options & TREE_NO_CTRL_A) && flag_test(CONTROL_FOCUSED);
                MenuOption* o = branch_options->option_add(hint ? "Alphabetize\tCtrl+A" : "Alphabetize",
                                                           TREE_COMMAND_ALPHABETIZE, nullptr, MENU_CHECKABLE);
                // This check mark is a copy of the branch's flag and not bound to it; the command
                // changes the flag through alphabetize_toggle.
                o->checked_set((s->flags & TREE_BRANCH_ALPHABETIZE) != 0);
            }
            // The submenu is made before anyone knows whether it will be filled, so that the
            // window can extend it. It is dropped afterwards if neither side added anything.
            if ((hooks = window_hooks())) {
                hooks->tree_branch_options_extend(this, *branch_options);
                if (!self.alive())
                    return true;
            }
            submenu_drop_if_empty(menu, branch_options);
        }
        if (s) {
            Menu* tools = menu.submenu_add("Branch tools", nullptr, 0);
            tools->option_add("Copy branch name", TREE_COMMAND_COPY_NAME, nullptr, 0);
            if (s->has_children()) {
                tools->option_add("Collapse all children", TREE_COMMAND_COLLAPSE_CHILDREN, nullptr, 0);
                tools->option_add("Expand all children", TREE_COMMAND_EXPAND_CHILDREN, nullptr, 0);
            }
            if (s->parent)
                tools->option_add("Go to parent branch", TREE_COMMAND_PARENT, nullptr, 0);
            if ((hooks = window_hooks())) {
                hooks->tree_branch_tools_extend(this, *tools);
                if (!self.alive())
                    return true;
            }
            // False means the submenu is still there, and only then may tools be used again.
            if (!submenu_drop_if_empty(menu, tools))
                tools->sort_by_text_i();
        }
        menu.separator_add();
    }

    // 2. The whole tree.
    const int remembered = menu.count();
    // The entry has two possible places: here near the top with TREE2_STATISTICS_TOP, or among the
    // tree tools without it. In the second case a tree with no main branches shows no statistics
    // entry.
    const auto statistics_add = [&](Menu& into) {
        into.option_add((options2 & TREE2_NO_CTRL_S) ? "Statistics" : "Statistics\tCtrl+S", TREE_COMMAND_STATISTICS,
                        nullptr, 0);
    };
    if (options & TREE_INSERT_MAIN)
        menu.option_add("Insert main branch\tAlt+Ins", TREE_COMMAND_INSERT_MAIN, nullptr, 0);
    if (options2 & TREE2_STATISTICS_TOP)
        statistics_add(menu);
    // Both paste entries need data in the tree's own clipboard format; other text on the clipboard
    // does not bring them up.
    if ((options & TREE_CLIPBOARD) && clipboard_has_format(clipboard_format_get())) {
        menu.option_add("Paste clipboard onto branch\tCtrl+V", TREE_COMMAND_PASTE, nullptr, 0);
        menu.option_add("Paste empty branch structure\tCtrl+Shift+V", TREE_COMMAND_PASTE_EMPTY, nullptr, 0);
    }

    // 3. "Tree options", bound to the option bytes: the menu sets them,
    // the commands lay the tree out again.
    Menu* tree_options = menu.submenu_add("Tree options", nullptr, TREE_COMMAND_TREE_OPTIONS);
    // The menu gets the address of the option's byte and writes it itself. When the command
    // arrives the new value is already in place.
    tree_options->check_option_add("Alphabetize main branches", TREE_COMMAND_ALPHABETIZE_MAIN,
                                   reinterpret_cast<uint8_t*>(&alphabetize), 0);
    // Automatic collapsing and expanding mean nothing in a tree whose branches cannot be
    // collapsed.
    if (collapsable) {
        tree_options->check_option_add("Auto-Collapse", TREE_COMMAND_AUTO_COLLAPSE,
                                       reinterpret_cast<uint8_t*>(&auto_furl), 0);
        tree_options->check_option_add("Auto-Expand", TREE_COMMAND_AUTO_EXPAND,
                                       reinterpret_cast<uint8_t*>(&auto_unfurl), 0);
    }
    if (!auto_switch_fixed) {
        // The menu works on a copy, which menu_command writes back to auto_switch. The copy has to
        // be a member: the menu uses its address after this function has returned.
        menu_auto_switch = auto_switch ? 1 : 0;
        tree_options->check_option_add("Auto-Switch while dragging", TREE_COMMAND_AUTO_SWITCH, &menu_auto_switch, 0);
    }
    if (options & TREE_DRAG_DROP) {
        // drag_mode is edited through a copy in the same way, and checked for its range before it
        // is written back.
        menu_drag_mode = int(drag_mode);
        tree_options->choice_submenu_add("Drag and drop", &menu_drag_mode, TREE_COMMAND_DRAG_MODE, nullptr,
                                         k_drag_modes);
    }
    if (options & TREE_COLLAPSABLE_CHOICE)
        tree_options->check_option_add("Collapsable", TREE_COMMAND_COLLAPSABLE, reinterpret_cast<uint8_t*>(&collapsable),
                                       0);
    if ((hooks = window_hooks())) {
        hooks->tree_options_extend(this, *tree_options);
        if (!self.alive())
            return true;
    }
    submenu_drop_if_empty(menu, tree_options);

    // 4. The tree tools.
    bool sort_range = true;
    // An empty tree has no tools. sort_range then stays true, so the entries added since
    // remembered are still sorted.
    if (!main.empty()) {
        const bool flat = (options & TREE_TOOLS_FLAT) != 0;
        // In a flat menu the tools stand directly among the tree's entries and are sorted together
        // with them. Otherwise they get a submenu with a sorting of its own.
        Menu* tools = flat ? &menu : menu.submenu_add("Tree tools", nullptr, 0);
        if (collapsable) {
            // The search stops at the first main branch that has children. Without one there is
            // nothing to collapse, and the full walk is saved.
            bool deep = false;
            for (int i = 0; i < main.count() && !deep; ++i)
                deep = main.at(i)->has_children();
            if (deep) {
                // Only branches with children count. With two open and one closed both entries
                // appear; with three open and none closed just "Collapse all branches" does.
                int open = 0, closed = 0;
                each_below(main, [&](TreeControlBranch* b) {
                    if (!b->has_children())
                        return;
                    if (b->is_unfurled())
                        ++open;
                    else
                        ++closed;
                });
                if (open > 0)
                    tools->option_add("Collapse all branches", TREE_COMMAND_COLLAPSE_ALL, nullptr, 0);
                if (closed > 0)
                    tools->option_add("Expand all branches", TREE_COMMAND_EXPAND_ALL, nullptr, 0);
            }
        }
        if (options & TREE_PRINT)
            tools->option_add("Print tree", TREE_COMMAND_PRINT, nullptr, 0);
        if (!(options2 & TREE2_STATISTICS_TOP))
            statistics_add(*tools);
        if ((hooks = window_hooks())) {
            hooks->tree_tools_extend(this, *tools);
            if (!self.alive())
                return true;
        }
        if (!flat) {
            // 5. The tools of their own submenu are sorted there, and only
            // they; an empty one goes and nothing is sorted.
            sort_range = false;
            if (!submenu_drop_if_empty(menu, tools))
                tools->sort_by_text_i();
        }
    }
    // Both ends are inclusive: with remembered 7 and 12 entries in the menu, entries 7 to 11 are
    // sorted. The selected branch's entries and their separator lie before that range and keep
    // their order.
    if (sort_range)
        menu.sort_range(remembered, menu.count() - 1);

    // 6. The window's last word.
    if ((hooks = window_hooks())) {
        // With keep the function returns here and the hot branch stays as it is; otherwise the hot
        // mark is cleared below.
        const bool keep = hooks->tree_menu_after(this, menu);
        if (!self.alive())
            return true;
        if (keep)
            return true;
    }
    hot_set_branch(nullptr);
    return false;
}

// The branch's own topic comes first, then the tree's. False means that no help was shown, for
// want of a selection, a window or a topic.
bool TreeControl::branch_help_show()
{
    if (!selected || !window_nearest())
        return false;
    const std::string topic = !selected->help_topic.empty() ? selected->help_topic : std::string(help_topic_get());
    if (topic.empty())
        return false;
    help_show(topic.c_str());
    return true;
}

// Copies just the name, as wide text with its explicit length. TREE_COMMAND_COPY goes through
// clipboard_copy_selection instead.
bool TreeControl::branch_name_copy()
{
    if (!selected)
        return false;
    String text;
    text.set_w(selected->name.data(), int(selected->name.size()));
    return clipboard_set_text_w(text);
}

// A command of the tree's own returns true even if there was nothing to do. The cases that break
// are refusals: they go on to Control::menu_command like an unknown id.
bool TreeControl::menu_command(int id)
{
    const ControlRef self(this);
    // A failure becomes a sound and the command still counts as handled, so it does not reach the
    // base class.
    const auto sound_unless = [](bool ok) {
        if (!ok)
            system_sound_play_hand();
        return true;
    };
    switch (id) {
    // The rename may already be over when this command arrives; it is then ignored.
    case TREE_COMMAND_RENAME_END:
        if (renaming())
            rename_end(false);
        return true;
    case TREE_COMMAND_PARENT:
        nav_select(TREE_NAV_PARENT, 0, TREE_EVENT_PARENT);
        return true;
    case TREE_COMMAND_DELETE:
        selection_delete_ask();
        return true;
    case TREE_COMMAND_INSERT_CHILD:
        child_insert();
        return true;
    case TREE_COMMAND_INSERT_MAIN:
        main_insert();
        return true;
    case TREE_COMMAND_INSERT_SIBLING:
        sibling_insert();
        return true;
    case TREE_COMMAND_COLLAPSE_ALL:
        return sound_unless(all_furl_set(true));
    case TREE_COMMAND_EXPAND_ALL:
        return sound_unless(all_furl_set(false));
    case TREE_COMMAND_MOVE_UP:
        branch_move_up(selected);
        return true;
    case TREE_COMMAND_MOVE_DOWN:
        branch_move_down(selected);
        return true;
    // The permission is asked again here, as the branch may have changed since the menu was built.
    case TREE_COMMAND_RENAME:
        if (!branch_may_rename(selected))
            break;
        rename_begin(selected, 0);
        return true;
    case TREE_COMMAND_COPY:
    case TREE_COMMAND_CUT:
        if (!(options & TREE_CLIPBOARD))
            break;
        clipboard_copy_selection(id == TREE_COMMAND_CUT);
        return true;
    case TREE_COMMAND_PASTE:
    case TREE_COMMAND_PASTE_EMPTY:
        if (!(options & TREE_CLIPBOARD))
            break;
        clipboard_paste(id == TREE_COMMAND_PASTE_EMPTY ? TREE_PASTE_NO_DATA : 0);
        return true;
    case TREE_COMMAND_ALPHABETIZE:
        alphabetize_toggle(selected);
        return true;
    // The menu has already written the option byte, so the layout only has to be made again.
    case TREE_COMMAND_ALPHABETIZE_MAIN:
    case TREE_COMMAND_AUTO_COLLAPSE:
    case TREE_COMMAND_AUTO_EXPAND:
        layout_invalidate();
        return true;
    case TREE_COMMAND_AUTO_SWITCH:
        auto_switch = menu_auto_switch ? 1 : 0;
        return true;
    // A value outside the three modes of k_drag_modes leaves drag_mode unchanged.
    case TREE_COMMAND_DRAG_MODE:
        if (menu_drag_mode >= 0 && menu_drag_mode <= 2)
            drag_mode = uint32_t(menu_drag_mode);
        return true;
    case TREE_COMMAND_COLLAPSABLE:
        // The menu has already flipped the option, so false here means it was just turned off.
        // collapsable goes back to true for the one call, so that all_furl_set works on a tree
        // whose branches can still be opened.
        if (!collapsable) {
            // Nothing may stay hidden under a branch that can no longer
            // be opened.
            collapsable = true;
            all_furl_set(false);
            collapsable = false;
        }
        layout_invalidate();
        invalidate();
        return true;
    case TREE_COMMAND_BRANCH_HELP:
        branch_help_show();
        return true;
    case TREE_COMMAND_STATISTICS:
        statistics_show();
        return true;
    case TREE_COMMAND_PRINT:
        print();
        return true;
    case TREE_COMMAND_COLLAPSE_CHILDREN:
        branch_offspring_furl_set(true, selected);
        return true;
    case TREE_COMMAND_EXPAND_CHILDREN:
        branch_offspring_furl_set(false, selected);
        return true;
    case TREE_COMMAND_COPY_NAME:
        branch_name_copy();
        return true;
    case TREE_COMMAND_TOGGLE:
        // Without a selection nothing is toggled, yet the command counts as handled.
        if (selected)
            branch_furl_toggle(selected);
        return true;
    default:
        break;
    }
    // The base class works on this object, so it is called only while the tree still exists.
    if (!self.alive())
        return true;
    return Control::menu_command(id);
}

} // namespace kx
