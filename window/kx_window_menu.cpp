// The window menu, popup menus, the menu bar's interaction and the
// standard window commands.

#include "window/kx_window_menu.h"

#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_clipboard.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "system/registry/kx_registry_key.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_product_links.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <vector>

namespace kx {

namespace {

// Null until popup_menu_open_set supplies it. With no function here, popup_menu_open still goes
// through its opening and closing steps, but the chosen option is null.
PopupMenuOpenFn g_popup_open = nullptr;
// Reached through run_command_hook, which must itself be in g_handlers. Setting the hook without a
// call to command_handler_register has no effect on commands.
FrameworkCommandHook g_command_hook = nullptr;
std::vector<FrameworkCommandHook> g_handlers;
struct GlobalShortcut {
    int key;
    uint32_t modifiers;
    int command_id;
};
// Searched front to back, so when the same key and modifiers are added twice, the earlier entry
// wins.
std::vector<GlobalShortcut> g_shortcuts;
bool g_developer_mode = false;
// The window and menu of the open popup. popup_menu_open sets both together and clears both
// together. The window is held by reference object, so it reads as null once the window is gone.
WindowRef g_popup_window;
Menu* g_popup_menu = nullptr;

// Reads g_command_hook at call time, so a hook set later replaces the earlier one without
// registering again.
bool run_command_hook(WindowBase* window, int id, uint32_t argument)
{
    return g_command_hook && g_command_hook(window, id, argument);
}

// The second value is what the choice stores in the window's transparency member. The null text
// ends the list.
const ChoiceItem k_transparency_items[] = {
    {"none", 0}, {"10%", 10}, {"20%", 20}, {"30%", 30}, {"40%", 40}, {"50%", 50},
    {"60%", 60}, {"70%", 70}, {"80%", 80}, {"90%", 90}, {nullptr, 0},
};

// Window-menu option texts with their shortcut appended when it applies.
String with_shortcut(const char* text, const char* shortcut, bool shown)
{
    String s = String::from_cstr(text);
    if (shown)
        s.append_cstr(shortcut);
    return s;
}

// Such windows get no half-screen or unmaximize options in window_menu_fill.
bool tablet_top_level(const WindowBase& w) { return !w.parent && is_tablet_mode(); }

} // namespace

// Both ends are included: 1 and 18025 pass, 0 and 18026 do not. Zero serves elsewhere as "no
// command".
bool command_id_valid(int id) { return id >= 1 && id <= 18025; }

void popup_menu_open_set(PopupMenuOpenFn open) { g_popup_open = open; }

// Both halves must hold. If the window dies while its menu is up, this turns false even before
// popup_menu_open has cleared g_popup_menu.
bool popup_menu_is_open() { return g_popup_window.get() != nullptr && g_popup_menu != nullptr; }

WindowBase* popup_menu_parent_get() { return g_popup_menu ? g_popup_window.get() : nullptr; }

Menu* popup_menu_current() { return popup_menu_is_open() ? g_popup_menu : nullptr; }

bool popup_menu_owned_by(const WindowBase* window) { return window && popup_menu_parent_get() == window; }

void framework_command_hook_set(FrameworkCommandHook hook) { g_command_hook = hook; }

// Needed once after startup and again after command_handlers_clear. Each call appends another
// entry, so a second call has a declining hook asked twice for each command.
void command_handler_register() { command_handler_add(run_command_hook); }

void command_handler_add(FrameworkCommandHook handler)
{
    if (handler)
        g_handlers.push_back(handler);
}

// Handlers are asked in the order they were added, and the first to return true ends the walk.
// False means that none of them took the command.
bool command_handlers_run(WindowBase* window, int id, uint32_t argument)
{
    // A handler may register another: walk by index over a copy.
    const std::vector<FrameworkCommandHook> handlers = g_handlers;
    for (FrameworkCommandHook h : handlers)
        if (h(window, id, argument))
            return true;
    return false;
}

// Drops the global shortcuts too. g_command_hook keeps its value, but is out of reach until
// command_handler_register runs again.
void command_handlers_clear()
{
    g_handlers.clear();
    g_shortcuts.clear();
}

void shortcut_global_add(int key, uint32_t modifiers, int command_id)
{
    g_shortcuts.push_back({key, modifiers, command_id});
}

// Modifiers must match exactly: an entry for a key with modifiers 2 is not found with modifiers 3.
// The result 0 means no match, so an entry added with command 0 counts in shortcut_global_count
// but does not run.
int shortcut_global_find(int key, uint32_t modifiers)
{
    for (const GlobalShortcut& s : g_shortcuts)
        if (s.key == key && s.modifiers == modifiers)
            return s.command_id;
    return 0;
}

// The command goes through command_post instead of being run here. A null window or an unknown key
// gives false, which leaves the key to the caller.
bool shortcut_global_run(WindowBase* window, int key, uint32_t modifiers)
{
    const int id = shortcut_global_find(key, modifiers);
    return window && id != 0 && window->command_post(uint32_t(id), 0);
}

int shortcut_global_count() { return int(g_shortcuts.size()); }

bool developer_mode() { return g_developer_mode; }

void developer_mode_set(bool on) { g_developer_mode = on; }

// --- Popup menus ---

MenuOption* WindowBase::popup_menu_open(const Point* at, const Rect* anchor, Menu* menu, uint32_t flags, Control* owner)
{
    // Exactly one of the two positions is given by the wrappers below: popup_menu_show passes a
    // point, popup_menu_beside a rectangle. The result is the chosen option, or null when nothing
    // was chosen, the call was refused, the window or menu died, or popup_closed kept the choice
    // to itself.
    if (!menu || !Menu::is_valid(menu))
        return nullptr;
    // A popup opened for a control leaves the one already showing in place; without an owner the
    // old one is closed first.
    if (popup_menu_is_open() && !owner)
        popup_menu_close();
    // The flag falls only after the opening function has returned. A call made from inside this
    // window's own menu loop therefore ends here, even if the line above has just closed that
    // menu.
    if (popup_open)
        return nullptr;
    if (is_minimized())
        flags |= POPUP_KEEP_CARET;
    const WindowRef self(this);
    popup_open = true;
    // Set before popup_opened and the loop, so that popup_menu_current and the menu bar's queries
    // already see this menu as open.
    g_popup_window = self;
    g_popup_menu = menu;
    popup_opened(menu);
    // Control stays here while the menu is up. Messages handled meanwhile can delete the window or
    // the menu, so both are tested again before they are used.
    MenuOption* chosen = g_popup_open ? g_popup_open(this, at, anchor, menu, flags, owner) : nullptr;
    // The globals are cleared ahead of the test for a dead window. Otherwise g_popup_menu would go
    // on pointing at a menu after that early return.
    g_popup_menu = nullptr;
    g_popup_window = WindowRef();
    // From here on members are touched, popup_open first, which a deleted window no longer has.
    if (!self.get())
        return nullptr;
    popup_open = false;
    // The menu's own loop took the clicks made while it was open: the next
    // click on the window begins anew and never completes a double click
    // with the one that opened the menu.
    for (ButtonRecord& b : buttons)
        b.click_tick = 0;
    // The menu may have gone with a nested loop; a chosen option of a dead
    // menu is never run.
    if (!Menu::is_valid(menu))
        return nullptr;
    // An override that returns true hides the choice from the caller. The default returns false,
    // so with POPUP_RUN_CHOICE the option is both run here and returned, and the caller must not
    // run it a second time.
    if (popup_closed(menu, chosen, flags))
        return nullptr;
    return chosen;
}

MenuOption* WindowBase::popup_menu_show(Point* at, Menu* menu, uint32_t flags, Control* owner)
{
    return popup_menu_open(at, nullptr, menu, flags, owner);
}

MenuOption* WindowBase::popup_menu_beside(const Rect* anchor, Menu* menu, uint32_t flags)
{
    return popup_menu_open(nullptr, anchor, menu, flags, nullptr);
}

void WindowBase::popup_opened(Menu* menu)
{
    // The configured skin is marked in the skins list.
    if (menu && int(menu->command_id) == COMMAND_SKINS_MENU)
        skin_menu_mark_current(menu);
}

bool WindowBase::popup_closed(Menu*, MenuOption* chosen, uint32_t flags)
{
    if (chosen && (flags & POPUP_RUN_CHOICE))
        option_action_run(chosen);
    return false;
}

// For a keystroke option, command_id holds the key code, not a command, and goes straight to
// key_down. A command option goes through command_post. An option with id 0 does nothing in either
// case.
void WindowBase::option_action_run(MenuOption* option)
{
    if (!option || option->command_id == 0)
        return;
    if (option->action == MENU_ACTION_COMMAND)
        command_post(uint32_t(option->command_id), LPARAM(option->command_param));
    else if (option->action == MENU_ACTION_KEYSTROKE)
        key_down(option->command_id, option->key_modifiers);
}

// --- The window menu ---

MenuOption* WindowBase::window_menu_option_add(const char* text, int id, Icon* icon, uint32_t flags)
{
    // These options go into window_menu itself before it is filled, so window_menu_popup counts
    // them as kept and they survive each showing. The menu bar's window menu does not include
    // them.
    if (!text || !*text || !command_id_valid(id))
        return nullptr;
    return window_menu.option_add(text, id, icon, flags);
}

// Returning true replaces the standard menu: window_menu_popup then neither fills nor shows it.
bool WindowBase::window_menu_override(Menu*, Point) { return false; }

// Called before the last section is sorted, so options added here are sorted in with the standard
// ones unless a separator is added first.
void WindowBase::window_menu_extend(Menu*) {}

// Returning true stops the standard menu from being shown. The options filled in for it are still
// removed afterwards.
bool WindowBase::window_menu_before_show(Menu*, Point) { return false; }

// Appends to whatever the menu already holds, so callers must clear it beforehand or cut it back
// later. The ids used here are answered in command(), and the two must be kept in step. The menu
// bar passes exit as false and gets no Exit option.
void WindowBase::window_menu_fill(Menu* menu, bool exit)
{
    if (!menu)
        return;
    const bool minimized = is_minimized();
    const bool maximized = flag_test(WINDOW_MAXIMIZED);
    const bool fixed = flag_test(WINDOW_FIXED_SIZE);
    const bool native = hwnd != 0;
    const bool child = flag_test(WINDOW_CHILD);
    menu->separator_add();
    if (native && !minimized && !maximized && !fixed)
        menu->option_add("&Center window", 11518, nullptr, 0);
    if (!minimized)
        menu->option_add("Ca&pture window image\tPrtSc", 11371, nullptr, 0);
    // When the window already sits at its default place the option stays visible but disabled.
    if (placement.mode != 0 && !fixed && !child && !minimized) {
        if (at_default_position())
            menu->option_add("Default position (already there)", 11523, nullptr, MENU_DISABLED);
        else
            menu->option_add("Default position", 11523, nullptr, 0);
    }
    if (enlarge_allowed())
        menu->option_add("&Enlarge window\tShift+F6", 11199, nullptr, 0)->glyph = enlarge_glyph();
    const bool sizing = (style & WINDOW_STYLE_SIZING_BORDER) != 0;
    // Bit 0x02 marks the left half and 0x04 the right. Commands 11401 and 11402 pass the same bits
    // to maximized_set, as 0x22 and 0x24.
    const bool snapped_left = maximized && (maximize_mode & 0x02) != 0;
    const bool snapped_right = maximized && (maximize_mode & 0x04) != 0;
    if (native && sizing && !flag_test(WINDOW_NO_MAXIMIZE_BOX) && !minimized && !fixed &&
        !(flags2 & WINDOW2_NO_MAXIMIZE_OPTION)) {
        // A window filling half the screen can still be maximized fully, so the option stays, with
        // the restore glyph and without Ctrl+F7. That shortcut is then shown on the unmaximize
        // option further down.
        const bool fully = maximized && !snapped_left && !snapped_right;
        if (!fully)
            menu->option_add(with_shortcut("M&aximize window", "\tCtrl+F7", !snapped_left && !snapped_right).data,
                             11133, nullptr, 0)
                ->glyph = maximized ? restore_glyph() : maximize_glyph();
        if (!tablet_top_level(*this)) {
            if (!snapped_left)
                menu->option_add("Maximize/left\tCtrl+Alt+F6", 11401, nullptr, 0);
            if (!snapped_right)
                menu->option_add("Maximize/right\tCtrl+Alt+F7", 11402, nullptr, 0);
        }
    }
    if (native && !minimized && !fixed && !flag_test(WINDOW_NO_MINIMIZE_BOX) &&
        !(flags2 & WINDOW2_NO_MINIMIZE_OPTION))
        menu->option_add("M&inimize window\tCtrl+F6", 11134, nullptr, 0)->glyph = minimize_glyph();
    if (native) {
        // A negative index means no monitor was found for the rectangle, and the option is left
        // out.
        const int on = monitor_for_rect(rect_get());
        if (on >= 0 && on != monitor_primary_index())
            menu->option_add("Move window to primary monitor", 11076, nullptr, 0);
    }
    if (!minimized)
        menu->option_add("Re&fresh window\tAlt+F5", 11137, nullptr, 0);
    if (shrink_allowed())
        menu->option_add("&Shrink window\tShift+F7", 11201, nullptr, 0)->glyph = shrink_glyph();
    // Minimized is tested first, so a window that is both minimized and maximized is offered only
    // the way back from minimized.
    if (minimized)
        menu->option_add("&Unminimize window", 11188, nullptr, 0)->glyph = restore_glyph();
    else if (maximized && !tablet_top_level(*this))
        menu->option_add("&Unmaximize window\tCtrl+F7", 11136, nullptr, 0)->glyph = restore_glyph();
    if (developer_mode()) {
        menu->separator_add();
        menu->option_add("DEBUG: statistics", 11229, nullptr, 0);
        menu->option_add("DEBUG: simulate shutdown", 11501, nullptr, 0);
        if (!minimized) {
            menu->option_add("DEBUG: move inside desktop", 11549, nullptr, 0);
            menu->option_add("DEBUG: render speed test", 11054, nullptr, 0);
        }
    }
    menu->separator_add();
    // Index of the first option after the separator; sorting starts here and leaves the options
    // above in their written order.
    const int section = menu->count();
    if (!minimized) {
        // The check options are bound to the window's own members. The matching cases in command()
        // read or save those members, as 11177 does with above_all.
        if (!(flags2 & WINDOW2_NO_ABOVE_ALL_OPTION))
            menu->check_option_add("Above all", 11177, &above_all, 0);
        if (!(flags2 & WINDOW2_NO_BALLOON_OPTION))
            menu->check_option_add("Balloon help disabled", 11079, &balloon_disabled, 0);
        if (edge_gap_offered)
            menu->check_option_add("Edge gap disabled", 11531, &edge_gap_disabled, 0);
    }
    if (!parent && tray_icon_present())
        menu->check_option_add("Minimize to tray", 11225, &tray_on_minimize, 0);
    if (!minimized && transparency_offered)
        menu->choice_submenu_add("Transparency", &transparency, 11085, nullptr, k_transparency_items);
    window_menu_extend(menu);
    if (!(flags2 & WINDOW2_WINDOW_MENU_UNSORTED)) {
        // The sort stops before the first separator in the section. With section 12, 18 entries
        // and a separator at 16, end becomes 15: entries 12 to 15 are sorted and 17 stays put.
        // With no separator the sort runs to the last entry.
        int end = menu->count() - 1;
        for (int i = section; i < menu->count(); ++i)
            if (menu->is_separator_at(i)) {
                end = i - 1;
                break;
            }
        menu->sort_range(section, end);
    }
    if (exit && !flag_test(WINDOW_NO_EXIT | WINDOW_NO_CLOSE)) {
        menu->separator_add();
        // WINDOW2_EXIT_NO_SHORTCUT wins over WINDOW2_EXIT_ESC, since with_shortcut then appends
        // neither text.
        const char* shortcut = (flags2 & WINDOW2_EXIT_ESC) ? "\tEsc" : "\tCtrl+F4";
        MenuOption* o = menu->option_add(with_shortcut("E&xit", shortcut, !(flags2 & WINDOW2_EXIT_NO_SHORTCUT)).data,
                                         COMMAND_EXIT, nullptr, 0);
        // The default close glyph (1) leaves the option to the exit picture.
        const int32_t g = close_glyph();
        if (g != 1)
            o->glyph = g;
    }
}

void WindowBase::window_menu_popup(bool from_keyboard, int32_t x, int32_t y)
{
    // A window with a modal child shows no menu, so that its commands cannot be reached around the
    // child.
    if (!hwnd || modal_child)
        return;
    const bool minimized = is_minimized();
    Point at(x, y);
    // A point inside the client area is refused unless the window allows its menu anywhere. The
    // minimized window skips this test.
    if (!minimized && !(flags2 & WINDOW2_WINDOW_MENU_ANYWHERE) && client_rect_screen_get().contains(at))
        return;
    // The order gives a toggle: a second request while the window menu is up closes it here, then
    // returns at the building test without opening it again.
    popup_menu_close();
    if (window_menu_building)
        return;
    window_menu_building = true;
    transient_state_cancel();
    if (!minimized) {
        // The icon's rectangle is in window coordinates. With the window at (100, 50), a click at
        // (110, 60) is tested as (10, 10). On a hit the menu drops from the icon's lower left
        // corner instead of the click, converted back to the screen.
        Point w = at;
        Rect r = rect_get();
        w.x -= r.left;
        w.y -= r.top;
        if (caption_icon_rect.contains(w)) {
            at = Point(caption_icon_rect.left, caption_icon_rect.bottom);
            point_window_to_screen(at);
        }
    }
    const WindowRef self(this);
    // Number of permanent options. With 2 kept and 15 filled in, the menu is cut back to 2
    // afterwards, so repeated openings do not pile up entries.
    const int kept = window_menu.count();
    if (!window_menu_override(&window_menu, at)) {
        window_menu_fill(&window_menu, !flag_test(WINDOW_NO_EXIT));
        if (!window_menu_before_show(&window_menu, at))
            popup_menu_show(&at, &window_menu, (minimized ? 5u : 1u) | (from_keyboard ? POPUP_KEYBOARD : 0u),
                            nullptr);
    }
    // window_menu is a member, so it went with the window and must not be truncated.
    if (!self.get())
        return;
    window_menu.options_truncate(kept);
    window_menu_building = false;
}

void WindowBase::window_menu_open(Point screen, bool keyboard)
{
    // The given point is ignored for the keyboard; the menu is placed at the caption icon.
    if (keyboard) {
        screen = caption_icon_point_screen();
        // The keyboard's menu opens wherever the window is.
        const uint32_t keep = flags2;
        flags2 |= WINDOW2_WINDOW_MENU_ANYWHERE;
        window_menu_popup(true, screen.x, screen.y);
        // Only the one borrowed bit is put back. Restoring the whole saved word would undo other
        // changes made to flags2 while the menu was open.
        if (is_valid())
            flags2 = (flags2 & ~WINDOW2_WINDOW_MENU_ANYWHERE) | (keep & WINDOW2_WINDOW_MENU_ANYWHERE);
        return;
    }
    window_menu_popup(false, screen.x, screen.y);
}

bool WindowBase::on_right_click_default(Point client, uint32_t state)
{
    // Shift, Ctrl or Alt with the click: the window's own business.
    if ((state & (0x4 | 0x8)) || pf_get_key_state(PF_VK_MENU) < 0)
        return false;
    // The click that dismisses an open popup is used up and does not open the window menu as well.
    if (popup_menu_is_open()) {
        popup_menu_close();
        return true;
    }
    if (!(flags2 & WINDOW2_WINDOW_MENU_ANYWHERE))
        return false;
    Point at = client;
    point_client_to_screen(at);
    window_menu_popup(false, at.x, at.y);
    return true;
}

bool WindowBase::point_in_caption_icon(Point screen) const
{
    const Rect r = rect_get();
    // Without a native window or a known rectangle the subtraction below would give a meaningless
    // point.
    if (!hwnd || r.left == WINDOW_RECT_UNSET)
        return false;
    return caption_icon_rect.contains(Point(screen.x - r.left, screen.y - r.top));
}

Point WindowBase::caption_icon_point_screen() const
{
    Point p = caption_icon_point();
    point_window_to_screen(p);
    return p;
}

// Opens as if by mouse, so the client area test in window_menu_popup still applies.
void WindowBase::window_menu_show_at_icon()
{
    const Point p = caption_icon_point_screen();
    window_menu_popup(false, p.x, p.y);
}

// --- The menu bar ---

void WindowBase::menu_bar_set(MenuBar* bar)
{
    if (bar == menu_bar)
        return;
    // Swapping one bar for another needs a repaint; adding or removing a bar goes through
    // frame_changed instead. The former bar is not deleted here.
    const bool both = bar && menu_bar;
    menu_bar = bar;
    // The index belonged to the former bar.
    menu_bar_hot = -1;
    if (!hwnd)
        return;
    if (both)
        frame_redraw_post();
    else
        frame_changed();
}

// Callers pass unchecked indexes, such as -1 for no hot menu, and rely on a null result for them.
Menu* WindowBase::menu_bar_menu_get(int32_t index) const { return menu_bar ? menu_bar->at(index) : nullptr; }

bool WindowBase::menu_bar_item_rect(int32_t index, Rect* out) const
{
    const Menu* m = menu_bar_menu_get(index);
    if (!m)
        return false;
    if (out)
        *out = m->bar_rect;
    return true;
}

String WindowBase::menu_bar_item_title(int32_t index) const
{
    const Menu* m = menu_bar_menu_get(index);
    return m ? m->title : String();
}

// The point is in window coordinates, like bar_rect, which menu_bar_open converts to the screen
// before use.
int32_t WindowBase::menu_bar_item_at(Point p) const
{
    if (!menu_bar)
        return -1;
    for (int i = 0; i < menu_bar->count(); ++i)
        if (menu_bar->at(i)->bar_rect.contains(p))
            return i;
    return -1;
}

bool WindowBase::menu_bar_popup_open() const
{
    const Menu* open = popup_menu_current();
    if (!open || popup_menu_parent_get() != this || !menu_bar)
        return false;
    for (int i = 0; i < menu_bar->count(); ++i)
        if (menu_bar->at(i) == open)
            return true;
    return false;
}

bool WindowBase::menu_bar_menu_is_open(int32_t index) const
{
    const Menu* m = menu_bar_menu_get(index);
    return m && popup_menu_current() == m && popup_menu_parent_get() == this;
}

// True means that the menu exists and was handled, not that an option was chosen. The call returns
// after the menu has closed, and by then the window may be gone.
bool WindowBase::menu_bar_open(int32_t index)
{
    Menu* m = menu_bar_menu_get(index);
    if (!m)
        return false;
    if (menu_bar_menu_is_open(index))
        return true;
    popup_menu_close();
    transient_state_cancel();
    menu_bar_hot_set(index);
    frame_redraw_post();
    // Contents are refreshed at each opening, before the popup is shown, so checks and generated
    // lists match the current state.
    menu_bar_menu_prepare(m);
    Rect anchor = m->bar_rect;
    rect_window_to_screen(anchor);
    const WindowRef self(this);
    popup_menu_beside(&anchor, m, POPUP_RUN_CHOICE | POPUP_MENU_BAR);
    if (self.get())
        menu_bar_hot_set(-1);
    return true;
}

bool WindowBase::menu_bar_open_by_key(char key)
{
    if (!menu_bar)
        return false;
    const int i = menu_bar->menu_index_by_key(key);
    if (i < 0)
        return false;
    // The access key of a menu that is already open closes it.
    if (menu_bar_menu_is_open(i)) {
        popup_menu_close();
        return true;
    }
    return menu_bar_open(i);
}

bool WindowBase::menu_bar_open_next(int32_t delta)
{
    const int n = menu_bar ? menu_bar->count() : 0;
    if (n < 1)
        return false;
    // Wraps at both ends. With three menus, 2 + 1 gives 3 and becomes 0, while 0 - 1 becomes 2.
    // With no hot menu, -1 + 1 starts at the first.
    int i = menu_bar_hot + delta;
    if (i < 0)
        i = n - 1;
    else if (i >= n)
        i = 0;
    return menu_bar_open(i);
}

void WindowBase::menu_bar_hot_set(int32_t index)
{
    // An index without a menu counts as no hot menu, which is how menu_bar_open clears it with -1.
    if (!menu_bar_menu_get(index))
        index = -1;
    if (index == menu_bar_hot)
        return;
    menu_bar_hot = index;
    if (index < 0 || !(flags2 & WINDOW2_MENU_BAR_SCROLLABLE))
        return;
    // Brings the item into view by the least distance: with the bar ending at 200 and the item at
    // 230, the bar scrolls by 30. For an item overhanging both sides the left edge is favoured.
    const Rect item = menu_bar_menu_get(index)->bar_rect;
    if (item.left < menu_bar_rect.left)
        menu_bar_scroll_by(item.left - menu_bar_rect.left);
    else if (item.right > menu_bar_rect.right)
        menu_bar_scroll_by(item.right - menu_bar_rect.right);
}

void WindowBase::menu_bar_scroll_by(int32_t d)
{
    if (!(flags2 & WINDOW2_MENU_BAR_SCROLLABLE))
        return;
    int next = menu_bar_scroll + d;
    // The upper limit is applied before the lower, so the result is not below 0 even if the
    // maximum is negative. At 20, a step of -30 gives 0. A step that changes nothing leaves the
    // tick alone and posts no redraw.
    if (next > menu_bar_scroll_max)
        next = menu_bar_scroll_max;
    if (next < 0)
        next = 0;
    if (next == menu_bar_scroll)
        return;
    menu_bar_scroll = next;
    menu_bar_scroll_tick = tick_count();
    frame_redraw_post();
}

bool WindowBase::menu_bar_key(int32_t key, uint32_t)
{
    // An Alt combination with a letter or digit opens the bar's menu of
    // that access key.
    if (!menu_bar || key <= 0 || key > 0x7E)
        return false;
    return menu_bar_open_by_key(char(key));
}

bool WindowBase::menu_bar_option_enabled_set(int id, bool enabled)
{
    return menu_bar && menu_bar->option_enabled_set(id, enabled);
}

MenuOption* WindowBase::menu_bar_option_find(int id) const { return menu_bar ? menu_bar->option_find(id) : nullptr; }

bool WindowBase::point_in_menu_bar(Point p) const { return menu_bar && menu_bar_rect.contains(p); }

// Generated menus are emptied before they are refilled, or entries would double at each opening.
// The ids on the menus select the treatment, and submenus with the interface or skins id are
// prepared by recursion.
void WindowBase::menu_bar_menu_prepare(Menu* menu)
{
    if (!menu)
        return;
    if (int(menu->command_id) == COMMAND_INTERFACE_MENU) {
        preferences_menu_checks_update(menu);
    } else if (int(menu->command_id) == COMMAND_SKINS_MENU) {
        menu->options_clear();
        skin_menu_fill(menu);
    } else if (int(menu->command_id) == COMMAND_WINDOW_MENU) {
        menu->options_clear();
        window_menu_fill(menu, false);
    }
    // The file history ends the first menu of the bar.
    if (!file_history_not_in_menu && menu == menu_bar_menu_get(0))
        file_history_menu_build(*menu);
    // The preferences and skins of the interface menu are submenus.
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        if (o->submenu && (int(o->submenu->command_id) == COMMAND_INTERFACE_MENU ||
                           int(o->submenu->command_id) == COMMAND_SKINS_MENU))
            menu_bar_menu_prepare(o->submenu);
    }
}

// Looks at the bar's own menus and at their submenu options, and returns the first match.
Menu* WindowBase::interface_menu_find() const
{
    if (!menu_bar)
        return nullptr;
    for (int i = 0; i < menu_bar->count(); ++i) {
        Menu* m = menu_bar->at(i);
        if (int(m->command_id) == COMMAND_INTERFACE_MENU)
            return m;
        if (MenuOption* o = m->submenu_option_find(COMMAND_INTERFACE_MENU))
            return o->submenu;
    }
    return nullptr;
}

Menu* WindowBase::window_menu_add(MenuBar* bar)
{
    if (!bar)
        return nullptr;
    Menu* m = bar->menu_append("&Window", nullptr);
    // This id is what makes menu_bar_menu_prepare fill the menu, so it can be left empty here.
    m->command_id = COMMAND_WINDOW_MENU;
    return m;
}

// --- Commands ---

uint32_t WindowBase::command_run(uint32_t id, uint32_t param)
{
    // Ids in the dynamic range are answered ahead of the controls and the switch. With three
    // entries, offsets 0 to 2 from COMMAND_HISTORY_FIRST are taken and offset 3 goes on to
    // command().
    const int n = int(id) - COMMAND_HISTORY_FIRST;
    if (n >= 0 && n < dynamic_commands.count) {
        dynamic_command_run(n);
        return 0;
    }
    // The parameter and result travel in members because command() takes only the id. A nested
    // command_run overwrites them, so a case should read command_param before it calls anything
    // that may run another command.
    command_param = param;
    command_result = 0;
    const WindowRef self(this);
    command(int32_t(id));
    // The command may have deleted the window; its result member is then not read, and 0 is
    // returned.
    return self.get() ? command_result : 0;
}

bool WindowBase::dynamic_command_run(int32_t n)
{
    if (n < 0 || n >= dynamic_commands.count)
        return false;
    // Held by value, so the text does not depend on the list entry while the file is being opened.
    const String entry = *dynamic_commands.get(n);
    file_history_open(entry);
    return true;
}

bool WindowBase::history_option_remove(Menu* menu, int32_t index)
{
    const MenuOption* o = menu ? menu->at(index) : nullptr;
    if (!o)
        return true;
    file_history_remove(o->command_id - COMMAND_HISTORY_FIRST);
    return false;
}

void WindowBase::system_menu_disable_close() { flags2 |= WINDOW2_CLOSE_DISABLED; }

void WindowBase::command(int32_t id)
{
    // The controls get the first chance at a command; one they take does not reach the window's
    // own cases or the registered handlers.
    if (controls_command(id))
        return;
    // History entries never reach here: command_run answers them.
    switch (id) {
    case 11000: break;
    case 11508: {
        // "Minimize splitter", posted by a page control after a setting
        // changed the layout: each control of the window that carries the
        // command takes it (their own parts answer through them).
        const WindowRef self(this);
        for (Control* c = first_control; c && self.alive();) {
            // Fetched before the call, since the control may be deleted by its own command. In
            // that case the walk stops, because the saved neighbour may have gone too.
            Control* next = c->next_control;
            const ControlRef alive(c);
            if (!c->subcontrol_owner_get())
                (void)c->menu_command(id);
            if (!alive.alive())
                break;
            c = next;
        }
        break;
    }
    case 11011: frame_paint_if_pending(); break;
    case 11021:
        // Set before the close: modal_run returns this value, and closing the main window passes
        // it to post_quit. If the close is refused, the window stays open with the value already
        // set.
        result = 1;
        destroy(CLOSE_ASK);
        break;
    case 11022:
        result = 0;
        destroy(CLOSE_ASK);
        break;
    case 11054: render_speed_show(); break;
    case 11076: move_to_monitor(monitor_primary_index()); break;
    case 11079: state_save_and_sync(); break;
    case 11085: transparency_apply(); break;
    case 11088: relayout_post(); break;
    case 11112: relayout_now(); break;
    case 11113: invalidate(); break;
    case 11133: maximized_set(true, 0x20); break;
    case 11134: minimized_set(true, 0x20); break;
    case 11135: tray_minimize_guarded(); break;
    case 11136: maximized_set(false, 0x20); break;
    case 11137: refresh(); break;
    case 11139: print_window(); break;
    // A close with CLOSE_DEFERRED posts this command and so arrives here later as CLOSE_ASK,
    // without its original reason bits. The result member is left as it was.
    case COMMAND_EXIT: destroy(CLOSE_ASK); break;
    case 11177:
        topmost_set(above_all != 0);
        state_save_and_sync();
        break;
    case 11188: minimized_set(false, 0x20); break;
    case 11199: resize_by_fraction(0.05); break;
    case 11201: resize_by_fraction(-0.05); break;
    case 11223: {
        // The key is in the low 29 bits and the modifiers in the top 3. For example, 0x40000043
        // gives key 0x43 and modifiers 2, which counts as a copy below and brings the pause. Both
        // are read before key_down can run another command.
        const uint32_t key = command_param & 0x1FFFFFFF;
        const uint32_t modifiers = command_param >> 29;
        key_down(int32_t(key), modifiers);
        // A copy or cut lands on the clipboard before the next command
        // reads it.
        if (modifiers == 2 && (key == 0x43 || key == 0x58))
            sleep_ms(100);
        break;
    }
    case 11225:
        // A window that is already minimized is minimized again, so that the changed tray choice
        // applies to it at once.
        if (is_minimized())
            minimized_set(true, 0);
        state_save_and_sync();
        break;
    case COMMAND_REVISION_HISTORY: (void)revision_history_open(); break;
    case 11316: transient_state_cancel(); break;
    case COMMAND_WEBSITE: (void)home_page_open(product_info); break;
    case 11371: capture_dialog(); break;
    case COMMAND_HELP: help_invoke(); break;
    case 11401: maximized_set(true, 0x22); break;
    case 11402: maximized_set(true, 0x24); break;
    case 11413: minimized_set(false, 1); break;
    case 11419: menu_bar_open(int32_t(command_param)); break;
    case 11451: settings_fonts_to_defaults(); break;
    case 11457: focus_take(); break;
    case 11458: restore_to_front(); break;
    case 11501:
        // The end is carried out only if the query agrees, as in a real session end.
        if (query_end_session())
            on_end_session();
        break;
    case 11512: {
        PfPoint p{};
        if (pf_get_cursor_pos(&p))
            cursor_for_point(p.x, p.y);
        break;
    }
    case 11517:
    case 11540: size_notify(); break;
    case 11518: {
        const Rect r = rect_get();
        if (r.left != WINDOW_RECT_UNSET)
            size_set(r.right - r.left + 1, r.bottom - r.top + 1);
        break;
    }
    case 11523: layout_reset(); break;
    case 11529:
        size_notify();
        state_save_and_sync();
        break;
    case 11530:
        // If the clipboard cannot be opened it is left untouched. Opening and closing must stay
        // paired, or other programs could not use it.
        if (pf_open_clipboard(0)) {
            pf_empty_clipboard();
            pf_close_clipboard();
        }
        break;
    case 11531:
        state_save_and_sync();
        relayout_post();
        break;
    case 11532:
        content_fit();
        // The pending mark is dropped after content_fit has returned.
        flags2 &= ~WINDOW2_FIT_PENDING;
        break;
    case 11534: activate(); break;
    case 11536: capture_to_clipboard(0, 1.0); break;
    case 11541: frame_changed(); break;
    case 11542: {
        PfPoint p{};
        if (pf_get_cursor_pos(&p)) {
            // Replays a mouse move at the pointer's present place, turned from screen to window
            // coordinates.
            Point w(p.x, p.y);
            const Rect r = rect_get();
            on_nc_mouse_move(w.x - r.left, w.y - r.top);
        }
        break;
    }
    case 11549: keep_on_screen(); break;
    case 11552: shape_update(); break;
    // Registered handlers see just the ids without a case above, so a program cannot use them to
    // replace a standard command.
    default: command_handlers_run(this, id, command_param); break;
    }
}

// --- The settings-change broadcast ---

void WindowBase::redraw_all()
{
    frame_redraw_post();
    invalidate();
    relayout_post();
}

void WindowBase::setting_refresh(int32_t id)
{
    // One setting can carry several flags and so trigger several steps. SETTING_CAPTION_METRICS
    // brings a frame change and a frame redraw; SETTING_RELAYOUT brings a relayout and a repaint;
    // SETTING_REPAINT alone just repaints.
    const uint32_t f = setting_flags(id);
    if (f & (SETTING_CAPTION_METRICS | SETTING_BORDER_THICKNESS | SETTING_FRAME_SWITCH))
        frame_changed();
    if (f & (SETTING_FRAME_REDRAW | SETTING_CAPTION_METRICS))
        frame_redraw_post();
    if (f & (SETTING_RELAYOUT | SETTING_REBUILD_FONTS | SETTING_SIZE_HANDLING | SETTING_CONTROL_BORDERS))
        relayout_post();
    if (f & (SETTING_REPAINT | SETTING_REBUILD_FONTS | SETTING_RECREATE_DC_FONTS | SETTING_RELAYOUT |
             SETTING_CONTROL_BORDERS | SETTING_SKIN_VALUE))
        invalidate();
}

void WindowBase::broadcast_handle(WPARAM code, LPARAM value)
{
    switch (uint32_t(code)) {
    case BROADCAST_SKIN_RELOAD: {
        // The colours only: the other settings have their own broadcasts.
        INI_File ini;
        // A file that cannot be loaded leaves the colour elements as they are, but the skin is
        // still applied again below.
        if (ini.load(settings_ini_path().data ? settings_ini_path().data : "", 0))
            skin_elements_from_ini(ini, 0);
        skin_reapply();
        break;
    }
    case BROADCAST_REDRAW: redraw_all(); break;
    // Both codes share one path, and the code is passed along so that controls_setting_changed can
    // tell them apart.
    case BROADCAST_SETTING_CHANGED:
    case BROADCAST_SETTING_REFRESH: controls_setting_changed(uint32_t(code), int32_t(value)); break;
    default: break;
    }
}

} // namespace kx
