// A control's context menu, the route of the commands it sends, and its
// font: built from the interface settings, its own overrides and the
// font-size step that the user picks from the menu and that a linked group
// of controls shares.

#include "controls/base/kx_control.h"

#include "draw/kx_device_context.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/text/kx_codepage_names.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "window/kx_window_menu.h"

#include <algorithm>

namespace kx {

namespace {

// Shared by all controls. Each hook is tested before use; without a dialog hook the menu offers no
// capture entry.
ControlCaptureHooks g_capture_hooks;

// The font-size steps in menu order.
struct FontStep {
    // The command numbers run in parallel with the steps: 12902 plus the step. Step -2 gives
    // 12900, Tiny. font_size_option_check and menu_command count on this, so a new step has to
    // keep the distance.
    const char* text;
    int command;
    int32_t step;
    double factor;
};
constexpr FontStep k_font_steps[] = {
    {"Huge", 12905, 3, 1.7},  {"Large", 12904, 2, 1.4},  {"Big", 12903, 1, 1.2},
    {"Normal", 12902, 0, 1.0}, {"Small", 12901, -1, 0.85}, {"Tiny", 12900, -2, 0.65},
};

// The point of the control's space (the window's device pixels) on the
// screen: the same move client_rect_get makes.
Point device_to_screen(const WindowBase& w, Point p)
{
    // Takes the logical origin off and adds the client origin: x 30 with a client origin of 100
    // and a logical one of 10 gives 120.
    const Point client = w.client_origin_get();
    const Point logical = w.logical_origin_get();
    return Point(p.x + client.x - logical.x, p.y + client.y - logical.y);
}

bool is_alnum_ascii_unit(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper_ascii(uint32_t c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); }

} // namespace

void control_capture_hooks_set(const ControlCaptureHooks& hooks) { g_capture_hooks = hooks; }

const ControlCaptureHooks& control_capture_hooks() { return g_capture_hooks; }

// --- The own menu ---

Menu& Control::own_menu_get()
{
    // Created on first use, so controls that are never asked for a menu carry none. Entries put
    // here by the adding methods stay for later openings, unlike those that context_menu_build
    // adds.
    if (!own_menu)
        own_menu = new Menu();
    return *own_menu;
}

MenuOption* Control::menu_option_add(const void* text, int command, Icon* icon, uint32_t flags)
{
    // An id that the command check refuses adds nothing and gives null, so callers must be ready
    // for a null entry.
    if (!command_id_valid(command))
        return nullptr;
    return own_menu_get().option_add(text, command, icon, flags);
}

MenuOption* Control::menu_option_add_w(const char16_t* text, int command, Icon* icon, uint32_t flags)
{
    return menu_option_add(text, command, icon, flags | MENU_WIDE);
}

MenuOption* Control::menu_minimize_splitter_add(int command)
{
    return menu_option_add("Minimize splitter\tDbl Clk", command, nullptr, MENU_ENTRY_SPLITTER);
}

// Adds a copy of the entry and puts the two values into the copy; the entry passed in stays as it
// was.
MenuOption* Control::menu_option_pair_add(const MenuOption& entry, int32_t a, int32_t b)
{
    MenuOption* o = own_menu_get().option_copy_add(entry);
    o->value = a;
    o->extra_value = b;
    return o;
}

void Control::menu_separator_add() { own_menu_get().separator_add(); }

Menu* Control::menu_submenu_add(const char* text, Icon* icon, uint32_t flags)
{
    Menu& own = own_menu_get();
    Menu* sub = own.submenu_add(text, icon, 0);
    // The submenu's entry is reached as the last one of the menu, so this has to follow directly
    // on submenu_add.
    if (MenuOption* o = own.at(own.count() - 1))
        o->flags |= flags;
    return sub;
}

void Control::help_menu_option_add(Menu& menu, bool) { menu.option_add("Help\tF1", CONTROL_COMMAND_HELP, nullptr, 0); }

void Control::font_size_menu_add(Menu& menu, bool)
{
    Menu* sub = menu.submenu_add("Font size", nullptr, CONTROL_COMMAND_FONT_SIZE);
    for (const FontStep& s : k_font_steps)
        sub->option_add(s.text, s.command, nullptr, MENU_ENTRY_FONT_STEP);
    font_size_option_check(*sub);
}

// Marks the entry of the present step. A step that has no entry in the menu leaves everything
// unmarked.
void Control::font_size_option_check(Menu& menu)
{
    if (MenuOption* o = menu.option_get(CONTROL_COMMAND_FONT_NORMAL + font_step))
        o->flags |= MENU_CHECKABLE | MENU_CHECKED;
}

bool Control::context_menu_build(Menu&, uint32_t, Point) { return false; }

// --- Building and showing ---

bool Control::context_menu_fill(Menu& menu, uint32_t source, uint32_t info)
{
    // Gathers the entries of this control and then of its owners outwards, and appends the common
    // ones at the end. False means that there is nothing to show, or that a hook or builder made
    // going on pointless, by taking over or by deleting a control.
    if (!parent || !WindowBase::is_valid(parent))
        return false;
    menu_source = source;
    // Only the fill that context_menu_show starts has its point; a later
    // one made directly has none.
    const bool point_given = menu_at_given;
    // Cleared at once, so that the point serves a single fill.
    menu_at_given = false;
    WindowBase* w = parent;
    const ControlRef self(this);
    if (w->control_menu_hook(this, menu, source, info))
        return false;
    if (!self.alive())
        return false;
    bool help_wanted = info != 0;
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        const ControlRef walker(c);
        if (*c->help_topic_get())
            help_wanted = true;
        Menu& own = c->own_menu_get();
        // The build adds its entries to the control's lasting menu. This count marks where they
        // begin, so that they can be cut off again once they are copied.
        const int kept = own.count();
        // Tells the builder which control the menu is for, whether a point was given and how many
        // entries stand before its own.
        c->menu_fill = MenuFillState{this, point_given, menu.count()};
        const bool last = c->context_menu_build(own, source, menu_at);
        // Both are checked, since a builder may delete the control that was clicked or the owner
        // being visited, and the loop goes on to use either.
        if (!self.alive() || !walker.alive())
            return false;
        // Entries are judged by the state of the control that supplies them, not by that of the
        // control clicked.
        const bool disabled = c->flag_test(CONTROL_DISABLED);
        for (int i = 0; i < own.count(); ++i) {
            const MenuOption* o = own.at(i);
            if (disabled && (o->flags & MENU_ENTRY_NEEDS_ENABLED))
                continue;
            if ((o->flags & MENU_ENTRY_NEEDS_TEXT) && c->text_is_empty())
                continue;
            if (o->is_separator()) {
                // A separator is dropped while nothing stands before it, so the menu does not open
                // with one.
                if (menu.count() > 0)
                    menu.separator_add();
                continue;
            }
            menu.option_copy_add(*o);
        }
        // What the build added lives for this opening only.
        own.options_truncate(kept);
        // Either the builder or the flag can end the walk, which keeps the entries of owners
        // further out away from the menu.
        if (last || c->flag_test(CONTROL_MENU_CHAIN_END))
            break;
    }
    if (!WindowBase::is_valid(w))
        return false;
    w->control_menu_extend(this, menu);
    if (!self.alive())
        return false;
    // No separator leads an empty menu.
    if (menu.count() > 0)
        menu.separator_add();
    const bool icons = menu.is_empty() || menu.has_decorations();
    if (flag_test(CONTROL_FONT_SIZE_MENU) && !flag_test(CONTROL_NO_FONT_SIZE_MENU))
        font_size_menu_add(menu, icons);
    if (!flag_test(CONTROL_DISABLED) && flag_test(CONTROL_HAS_DEFAULT))
        menu.option_add("Load default value", CONTROL_COMMAND_LOAD_DEFAULT, nullptr, 0);
    if (!no_capture_entry && g_capture_hooks.dialog)
        menu.option_add("Capture control image", CONTROL_COMMAND_CAPTURE, nullptr, 0);
    if (help_wanted)
        help_menu_option_add(menu, icons);
    return !menu.is_empty();
}

// Works out the place, fills a menu, runs it and carries out the choice. False means that no menu
// was shown; true does not mean that something was chosen.
bool Control::context_menu_show(int32_t x, int32_t y, int32_t x2, int32_t y2, uint32_t popup_flags_given)
{
    if (!flag_test(CONTROL_ON_WINDOW) || !parent || !WindowBase::is_valid(parent))
        return false;
    if (parent->busy_command_get() != BUSY_NONE)
        return false;
    const bool at_default = x == CONTROL_MENU_AT_DEFAULT;
    Point at(x, y);
    // With the default marker the anchor point of the control's scaled rectangle stands in for the
    // pointer.
    if (at_default) {
        Rect r;
        at = rect_get(r).anchor_point(int(menu_anchor));
    }
    // Without a second corner the anchor shrinks to the point itself, and has_anchor below becomes
    // false.
    if (x2 == CONTROL_MENU_AT_DEFAULT && y2 == CONTROL_MENU_AT_DEFAULT) {
        x2 = at.x;
        y2 = at.y;
    }
    // The point and its flag are left in members because context_menu_fill has no parameter for
    // them; they must be set before it is called.
    menu_at = at;
    menu_at_given = !at_default;
    Menu menu;
    if (!context_menu_fill(menu, 1, 0))
        return false;
    WindowBase* w = parent;
    // A given point is in the window's logical coordinates; the default
    // one, like the corner of the control, in its device pixels.
    Point corner(x2, y2);
    if (at_default) {
        at = device_to_screen(*w, at);
        corner = device_to_screen(*w, corner);
    } else {
        w->point_logical_to_screen(at);
        w->point_logical_to_screen(corner);
    }
    // The corners may come in either order, so the edges are sorted: x 50 and 20 give left 20 and
    // right 50.
    const Rect anchor(std::min(at.x, corner.x), std::min(at.y, corner.y), std::max(at.x, corner.x),
                      std::max(at.y, corner.y));
    const bool has_anchor = corner.x != at.x || corner.y != at.y;
    const ControlRef self(this);
    // A press in progress is ended while the menu is open and taken up again afterwards.
    const bool was_pressing = flag_test(CONTROL_PRESSING);
    if (was_pressing)
        press_end();
    flags_set(CONTROL_MENU_OPEN);
    MenuOption* chosen =
        w->popup_menu_open(&at, has_anchor ? &anchor : nullptr, &menu, popup_flags_given | popup_flags, this);
    // The menu is this call's own: the chosen entry lives while it does.
    if (!self.alive())
        return true;
    flags_clear(CONTROL_MENU_OPEN);
    if (was_pressing)
        press_begin();
    if (chosen) {
        const MenuOption result = *chosen;
        menu_result_run(result);
    }
    return true;
}

// Gives the bottom right corner as the second point, so the menu gets an area to keep to and not
// just a point.
void Control::context_menu_show_at_control()
{
    Rect r;
    rect_get(r);
    context_menu_show(CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT, r.right, r.bottom, CONTROL_MENU_UNDER_FLAGS);
}

// A command goes through command_send, with flag 1 so that it is posted if nobody handles it at
// once. A keystroke entry is played as a key press: first to the window's hook, then to this
// control and its owners outwards, and last to the window's fallback.
void Control::menu_result_run(const MenuOption& chosen)
{
    if (chosen.action == MENU_ACTION_COMMAND) {
        command_send(chosen.command_id, 1, intptr_t(chosen.command_param));
        return;
    }
    if (chosen.action != MENU_ACTION_KEYSTROKE || chosen.command_id < 1)
        return;
    const uint32_t key = uint32_t(chosen.command_id);
    const uint32_t modifiers = chosen.key_modifiers;
    const ControlRef self(this);
    WindowBase* w = parent;
    if (w && WindowBase::is_valid(w) && w->key_hook(int32_t(key), modifiers))
        return;
    if (!self.alive())
        return;
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        const ControlRef walker(c);
        if (c->key_route(key, modifiers))
            return;
        if (!self.alive() || !walker.alive())
            return;
    }
    if (w && WindowBase::is_valid(w))
        w->control_key_fallback(this, key, modifiers);
}

// The control's own handler comes first, unless it is disabled. After that the click moves the
// focus, is offered to the direct owner and then to the subcontrol under the pointer, and at last
// opens that subcontrol's menu. Deletion on the way counts as handled, so that the caller does not
// go on with the control.
bool Control::right_click(int x, int y, uint32_t flags)
{
    const ControlRef self(this);
    if (!flag_test(CONTROL_DISABLED)) {
        if (right_click_own(x, y, flags))
            return true;
        if (!self.alive())
            return true;
    }
    // With a modifier held the click is left to the caller; neither the focus nor a menu follows.
    if (flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT))
        return false;
    Control* found = hit_subcontrol_deep(Point(x, y));
    if (!found)
        found = this;
    const ControlRef target(found);
    if (!found->flag_test(CONTROL_DISABLED) && !found->flag_test(CONTROL_NO_CLICK_FOCUS)) {
        // A control that cannot hold the focus passes it to its owner.
        if (found->flag_test(CONTROL_UNFOCUSABLE)) {
            if (Control* owner = found->subcontrol_owner_get())
                owner->focus_set(true);
        } else {
            found->focus_set(true);
        }
        if (!self.alive() || !target.alive())
            return true;
    }
    if (Control* owner = subcontrol_owner_get()) {
        if (owner->subcontrol_right_click(this, x, y))
            return true;
        if (!self.alive() || !target.alive())
            return true;
    }
    if (found != this) {
        if (found->right_click_own(x, y, flags))
            return true;
        if (!target.alive())
            return true;
    }
    return found->context_menu_show(x, y, CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT, 0);
}

// Asks the owners from the inside out before the control's own handler. If an owner is deleted,
// its link outwards is gone and the walk ends, but the control still gets the click.
bool Control::middle_click_route(int x, int y, uint32_t flags)
{
    const ControlRef self(this);
    for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
        const ControlRef owner(o);
        if (o->subcontrol_middle_click(this, x, y, flags))
            return true;
        if (!self.alive())
            return true;
        if (!owner.alive())
            break;
    }
    return middle_click(x, y, flags);
}

// --- Commands ---

bool Control::menu_command(int id)
{
    // These commands count as handled even when a hook is not set or no menu could be shown, so
    // they do not travel on to the owners.
    switch (id) {
    case CONTROL_COMMAND_MENU_AT_DEFAULT:
        context_menu_show(CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT,
                          CONTROL_MENU_AT_DEFAULT, 0);
        return true;
    case CONTROL_COMMAND_LOAD_DEFAULT:
        default_restore();
        return true;
    case CONTROL_COMMAND_MENU_UNDER:
        context_menu_show_at_control();
        return true;
    case CONTROL_COMMAND_IMAGE_TO_CLIPBOARD:
        if (g_capture_hooks.to_clipboard)
            g_capture_hooks.to_clipboard(*this, 0, 1.0);
        return true;
    case CONTROL_COMMAND_CAPTURE:
        if (g_capture_hooks.dialog)
            g_capture_hooks.dialog(*this);
        return true;
    default:
        break;
    }
    if (id < CONTROL_COMMAND_FONT_TINY || id > CONTROL_COMMAND_FONT_HUGE)
        return false;
    // The command is consumed without effect when the control has no font-size menu.
    if (!flag_test(CONTROL_FONT_SIZE_MENU))
        return true;
    linked_group_font_size_set(id - CONTROL_COMMAND_FONT_NORMAL, true);
    if (parent && WindowBase::is_valid(parent)) {
        // A new size changes heights, so the window's whole layout is renewed along with its
        // picture.
        parent->controls_layout_invalidate();
        parent->relayout_mark();
        parent->invalidate();
    }
    return true;
}

// Offers the command to the window's hook, then to this control and its owners outwards, then to
// the help. Flag 2 skips the hook, and flag 1 posts a command that nobody took. True also covers
// the case that the control was deleted.
bool Control::command_send(int32_t id, uint32_t flags, intptr_t value)
{
    if (id < 1 || id == CONTROL_COMMAND_NONE)
        return false;
    const ControlRef self(this);
    WindowBase* w = parent && WindowBase::is_valid(parent) ? parent : nullptr;
    // Stored before the first handler runs, because menu_command receives the id alone.
    if (w)
        w->command_value = value;
    if (!(flags & 2) && w && w->control_command_hook(this, id))
        return true;
    if (!self.alive())
        return true;
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        const ControlRef walker(c);
        if (c->menu_command(id))
            return true;
        if (!self.alive())
            return true;
        // A deleted owner can no longer lead to the next one. The control itself still lives, so
        // help and posting remain possible.
        if (!walker.alive())
            break;
    }
    if (id == CONTROL_COMMAND_HELP) {
        if (help_show_own())
            return true;
        if (!self.alive())
            return true;
    }
    if (flags & 1)
        return command_post(id, value);
    return false;
}

// --- Fonts ---

void Control::font_build(FontDescriptor& out) const
{
    // The settings give the base, and the control's own overrides go on top: face, size factor,
    // style bits and character set.
    if (flag_test(CONTROL_FIXED_PITCH)) {
        out.face = setting_get_string(SETTING_ID_FIXED_CONTROL_FONT_FACE);
        out.style = uint32_t(setting_fixed_font_style());
        out.size = std::clamp(setting_control_font_size(), FONT_SIZE_MIN, FONT_SIZE_MAX);
        out.charset = uint32_t(setting_control_font_charset());
    } else {
        FontDescriptor::control_default_fill(out);
    }
    if (font_face.length > 0)
        out.face = font_face;
    out.size *= font_size_factor();
    // The mask names the bits that the control decides; the others keep the value from the
    // settings.
    if (style_mask != 0)
        out.style = (out.style & ~style_mask) | (style_added & style_mask);
    if (charset_override != -1)
        out.charset = uint32_t(charset_override);
}

// Multiplies the control's own zoom by the factor of the step: a zoom of 1.4 at step 2 gives 1.4 *
// 1.4 = 1.96. An unknown step leaves the zoom alone.
double Control::font_size_factor() const
{
    for (const FontStep& s : k_font_steps) {
        if (s.step == font_step)
            return text_zoom * s.factor;
    }
    return text_zoom;
}

void Control::font_update()
{
    if (flag_test(CONTROL_FONT_FIXED))
        return;
    FontDescriptor f;
    font_build(f);
    font_set(f);
}

// An equal font ends the call here, which spares the measuring and repainting in relayout.
void Control::font_set(const FontDescriptor& f)
{
    if (flag_test(CONTROL_FONT_FIXED) || font == f)
        return;
    font = f;
    relayout(0);
}

void Control::font_copy_from(const Control* other)
{
    if (other)
        font_set(other->font);
}

// Records the bits for the next font_build; the present font changes when font_update runs.
void Control::font_style_add(uint32_t bits)
{
    style_added |= bits;
    style_mask |= bits;
}

void Control::headline_font_set()
{
    font_face_set("Arial Black");
    font_style_add(FONT_HEAVY);
    text_zoom = 1.4;
}

void Control::font_fixed_set(bool on)
{
    flag_put(CONTROL_FONT_FIXED, on);
    if (!on && parent && flag_test(CONTROL_ON_WINDOW)) {
        window_register();
        relayout(0);
    }
}

FontData* Control::font_select(DeviceContext& dc) { return dc.font_push(font, true); }

int32_t Control::charset_effective() const
{
    return font.charset == 1 ? int32_t(ansi_charset()) : int32_t(font.charset);
}

int Control::language_get() const { return charset_to_language(int(font.charset)); }

// Worked out on first use and kept; -1 means not yet known. charset_override_set puts it back to
// -1, since the page depends on the character set.
int Control::code_page_get()
{
    if (code_page == -1)
        code_page = charset_override == -1 ? control_font_codepage() : charset_to_codepage(charset_override);
    return code_page;
}

bool Control::charset_override_set(int32_t charset)
{
    if (charset == charset_override)
        return false;
    charset_override = charset;
    code_page = -1;
    return true;
}

String& Control::shortcut_text_mark(String& out, const char* text)
{
    const String in = String::from_cstr(text);
    out.clear();
    char mark = 0;
    for (int i = 0; i < in.length; ++i) {
        const char c = in.data[i];
        if (!mark && c == '`' && i + 1 < in.length && is_alnum_ascii_unit(uint8_t(in.data[i + 1]))) {
            mark = upper_ascii(uint8_t(in.data[i + 1]));
            out.append_cstr("\\U");
            out.append_bytes(&in.data[i + 1], 1);
            out.append_cstr("\\u");
            ++i;
            continue;
        }
        out.append_bytes(&c, 1);
    }
    shortcut_char_set(mark);
    return out;
}

String& Control::shortcut_text_mark_w(String& out, const char16_t* text)
{
    out.clear();
    char mark = 0;
    for (const char16_t* p = text; p && *p; ++p) {
        // Looking one unit ahead stays inside the string, because the present unit is not the
        // terminating zero.
        if (!mark && *p == u'`' && is_alnum_ascii_unit(p[1])) {
            mark = upper_ascii(p[1]);
            out.append_cstr_w(u"\\U");
            out.append_cstr_w(p + 1, 1);
            out.append_cstr_w(u"\\u");
            ++p;
            continue;
        }
        out.append_cstr_w(p, 1);
    }
    shortcut_char_set(mark);
    return out;
}

// --- The font-size step ---

void Control::linked_group_font_size_set(int32_t step, bool rebuild)
{
    // The change starts at the group's owner, so that it reaches the whole group whichever member
    // was used.
    Control* owner = link_owner && Control::is_valid(link_owner) ? link_owner : this;
    owner->font_size_step_apply(step, rebuild);
}

// The step is stored before the walk, and an equal step returns at once. This ends the recursion
// when links or subcontrols lead back to a control already done.
void Control::font_size_step_apply(int32_t step, bool rebuild)
{
    if (step == font_step)
        return;
    font_step = step;
    for (int i = 0; i < linked.count; ++i) {
        Control* member = *linked.get(i);
        if (member != this && Control::is_valid(member))
            member->font_size_step_apply(step, rebuild);
    }
    if (!flag_test(CONTROL_NO_STEP_TO_SUBCONTROLS)) {
        int pos = 0;
        for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
            s->linked_group_font_size_set(step, rebuild);
    }
    if (rebuild)
        font_update();
    font_step_changed();
}

void Control::linked_controls_set(std::initializer_list<Control*> members)
{
    flags_set(CONTROL_FONT_SIZE_MENU);
    links_release_members();
    for (Control* m : members) {
        if (!m || m == this)
            continue;
        // A control belongs to one group at a time, so it is taken off its former owner's list
        // before it joins this one.
        if (m->link_owner && m->link_owner != this && Control::is_valid(m->link_owner))
            m->link_owner->linked_remove(m);
        m->flags_set(CONTROL_FONT_SIZE_MENU);
        m->link_owner = this;
        linked.add(m);
    }
}

void Control::linked_remove(Control* member)
{
    for (int i = 0; i < linked.count; ++i) {
        if (*linked.get(i) == member) {
            linked.remove(i);
            return;
        }
    }
}

void Control::links_release_members()
{
    for (int i = 0; i < linked.count; ++i) {
        Control* m = *linked.get(i);
        // Members that have meanwhile joined another owner keep that link.
        if (Control::is_valid(m) && m->link_owner == this)
            m->link_owner = nullptr;
    }
    linked.clear();
}

// Undoes the links in both directions, so that neither the owner's list nor a member's link still
// points to this control.
void Control::links_forget()
{
    if (link_owner && Control::is_valid(link_owner))
        link_owner->linked_remove(this);
    link_owner = nullptr;
    links_release_members();
}

} // namespace kx
