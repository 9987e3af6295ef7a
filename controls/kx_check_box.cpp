// The check box: its state and who is told of a change, the dependents'
// panel, sizes, layout and painting.

#include "controls/kx_check_box.h"
#include "controls/kx_control_measure.h"

#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win_cursor.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace kx {

namespace {

constexpr uint32_t k_key_space = 32;
constexpr uint32_t k_cursor_arrow = 32512;
constexpr uint32_t k_cursor_hand = 32649;
constexpr int k_ansi_code_page = 1252;
// Marks an indent nobody has set. indent_px() compares with it exactly, which works because the
// value is stored and copied but never computed with.
constexpr double k_indent_unset = -DBL_MAX;

// Counts UTF-16 code units, not characters, up to the terminating zero; a null pointer counts as
// 0.
int units_of(const char16_t* t)
{
    int n = 0;
    while (t && t[n])
        ++n;
    return n;
}

} // namespace

CheckboxControl::CheckboxControl() : indent(k_indent_unset)
{
    type = CONTROL_TYPE_CHECKBOX;
    default_value_set(Var(false));
    // The hand cursor is stored only if the system can load it; otherwise the box uses the arrow.
    cursor_set(pf_load_cursor(k_cursor_hand) ? k_cursor_hand : k_cursor_arrow);
    flags_set(CONTROL_LAYOUT_CENTRED | CONTROL_HIT_OUTER | CONTROL_NO_STEP_TO_SUBCONTROLS);
    skin_pair_set(0, SKIN_CHECKBOX_BACKGROUND, SKIN_CHECKBOX_TEXT);
    text_layout.margins = Margins{0.175, 0.09, 0.175, 0.09};
    text_layout.escape_char = '\\';
    control_positions_new(dependents);
}

CheckboxControl::CheckboxControl(const CheckboxControl& other) : Control(other), indent(other.indent)
{
    // The list must be set up before members_copy(), which resets it and fills it from the other
    // box.
    control_positions_new(dependents);
    members_copy(other);
}

CheckboxControl& CheckboxControl::operator=(const CheckboxControl& other)
{
    if (this != &other) {
        Control::operator=(other);
        members_copy(other);
    }
    return *this;
}

// The base part is copied, not moved. The text, marker text and text layout are taken out first,
// so that members_copy() doesn't duplicate them, and are put in place after it. The dependents
// stay listed in the source as well.
CheckboxControl::CheckboxControl(CheckboxControl&& other) noexcept : Control(other), indent(other.indent)
{
    control_positions_new(dependents);
    String keep_text, keep_marker;
    keep_text.take(other.text);
    keep_marker.take(other.marker_text);
    TextLayout keep_layout(std::move(other.text_layout));
    members_copy(other);
    text.take(keep_text);
    marker_text.take(keep_marker);
    text_layout = std::move(keep_layout);
}

CheckboxControl::~CheckboxControl() = default;

void CheckboxControl::members_copy(const CheckboxControl& o)
{
    text = o.text;
    text_layout = o.text_layout;
    check_flags = o.check_flags;
    box_position = o.box_position;
    marker_text = o.marker_text;
    hotkey_id = o.hotkey_id;
    change_command = o.change_command;
    orientation = o.orientation;
    // The dependents are shared, not copied.
    control_positions_reset(dependents);
    // Only the list entries are carried over here: no dependent gets a new parent or is made a
    // subcontrol of the copy. subcontrols_register() does the latter. Entries without a control
    // are skipped.
    for (int i = 0; i < o.dependents.count; ++i) {
        const ControlPosition* p = o.dependents.get(i);
        if (p->control)
            control_position_add(dependents, p->control, p->flags);
    }
    text_rect = o.text_rect;
    text_extent_rect = o.text_extent_rect;
    box_rect = o.box_rect;
    style = o.style;
    indent = o.indent;
    gap = o.gap;
    background_painted = o.background_painted;
    header_hit = o.header_hit;
    panel_offset = o.panel_offset;
    text_offset_mode = o.text_offset_mode;
    activation_target = o.activation_target;
    shortcut_char = o.shortcut_char;
}

// --- Style and colours ---

int CheckboxControl::style_get()
{
    // A count above 1 is this class's test for having dependents. It overrides both the box's own
    // style and the user's setting, so a box with a panel is flat.
    if (dependents.count > 1)
        return CHECKBOX_STYLE_FLAT;
    if (style == CHECKBOX_STYLE_SETTING)
        return setting_get_int(SETTING_ID_BORDERLESS_CHECKBOXES);
    return style;
}

Color& CheckboxControl::mark_background_color_get(Color& out)
{
    out = skin_color_get((check_flags & CHECK_RADIO_LOOK) ? SKIN_RADIO_INTERIOR : SKIN_CHECKMARK_BG);
    return out;
}

Color& CheckboxControl::mark_color_get(Color& out)
{
    out = skin_color_get((check_flags & CHECK_RADIO_LOOK) ? SKIN_RADIO_CHECKMARK : SKIN_CHECKMARK_FG);
    return out;
}

// --- State ---

bool CheckboxControl::checked_set(bool checked, uint32_t flags)
{
    // Returns the state the box ends up with. A call that changes nothing stops here, so nobody is
    // told and nothing is repainted; so does a refused change to a disabled box.
    if (checked == is_checked() || ((flags & CHECKED_SET_IF_ENABLED) && flag_test(CONTROL_DISABLED)))
        return is_checked();
    if (checked)
        check_flags |= CHECK_CHECKED;
    else
        check_flags &= ~CHECK_CHECKED;
    // The state is already changed when the listeners run, so they read the new value. Any of them
    // may destroy this box, an owner or the window, hence the references tested after the calls.
    // Once one is dead, the function returns without touching a member.
    const ControlRef self(this);
    if (WindowBase* w = parent_get()) {
        const WindowRef window(w);
        // The panel opens or closes with the state here, which changes the height the box needs,
        // so a repaint alone would not do.
        if ((check_flags & CHECK_DEPENDENTS_WHILE_CHECKED) && dependents.count > 1)
            layout_invalidate();
        if (!(flags & CHECKED_SET_QUIET)) {
            subcontrol_checked(this, checked);
            if (!self.alive())
                return checked;
            // The owners are told from the nearest outwards. The next step reads the owner of o,
            // so o must have survived its own handler too.
            for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
                const ControlRef up(o);
                o->subcontrol_checked(this, checked);
                if (!self.alive() || !up.alive())
                    return checked;
            }
            if (!window.alive())
                return checked;
            w->checkbox_changed(this, checked);
            if (!self.alive() || !window.alive())
                return checked;
            // Zero and negative commands mean that nothing is posted. A quiet change posts none
            // either.
            if (change_command > 0)
                command_post(change_command, 0);
        }
        // The marker is part of the displayed text and turns to blanks when unchecked, so the text
        // is rebuilt even on a quiet change.
        if (check_flags & CHECK_MARKER)
            display_text_rebuild();
        if (!(flags & CHECKED_SET_NO_REPAINT))
            invalidate();
        // Moving the activation comes last and only for a user's change, so setting the state from
        // code doesn't shift the focus.
        if (flags & CHECKED_SET_USER) {
            activation_run(checked);
            if (!self.alive())
                return checked;
        }
    }
    // Without a box to draw the mark in, the highlight shows the state. This also runs when the
    // box has no window.
    if (check_flags & CHECK_NO_BOX)
        highlight_set(checked, 0);
    return checked;
}

// Picks the control to activate after the user's change. Checking goes to activation_target if
// set, else to the next control without CONTROL_UNFOCUSABLE if the flag asks for it, else nowhere.
// Unchecking activates the box itself unless CHECK_NO_SELF_ACTIVATION is set.
void CheckboxControl::activation_run(bool checked)
{
    WindowBase* w = parent_get();
    if (!w)
        return;
    Control* target = nullptr;
    if (checked) {
        if (check_flags & CHECK_ACTIVATES_NEXT) {
            for (Control* c = w->control_next(this); c; c = w->control_next(c)) {
                if (!c->flag_test(CONTROL_UNFOCUSABLE)) {
                    target = c;
                    break;
                }
            }
        }
        // An explicit target wins over the one found by the search.
        if (activation_target)
            target = activation_target;
    } else if (!(check_flags & CHECK_NO_SELF_ACTIVATION)) {
        target = this;
    }
    // The window takes only a control that can hold its focus.
    if (target && Control::is_valid(target) && target->can_take_focus())
        target->activate();
}

// The common path of the space key, click, hot key and mnemonic. A locked box can be checked by
// them but not unchecked; checked_set() itself ignores the lock.
void CheckboxControl::toggle(uint32_t)
{
    if (is_checked() && (check_flags & CHECK_LOCKED))
        return;
    checked_set(!is_checked(), CHECKED_SET_USER);
}

bool checkbox_checked_get(const Control* c)
{
    if (!c || (c->type_get() != CONTROL_TYPE_CHECKBOX && c->type_get() != CONTROL_TYPE_RADIO))
        return false;
    return c->checked_get();
}

// The type test must come before the cast, as both accepted types are treated as CheckboxControl.
// Listeners are told and the box repainted, but no control is activated. The result is the new
// state, so false can mean either unchecked or not a check box.
bool checkbox_checked_set(Control* c, bool value)
{
    if (!c || (c->type_get() != CONTROL_TYPE_CHECKBOX && c->type_get() != CONTROL_TYPE_RADIO))
        return false;
    return static_cast<CheckboxControl*>(c)->checked_set(value, 0);
}

// --- Dependents ---

void CheckboxControl::dependent_add(Control* c, uint32_t layout_flags)
{
    // A null control is ignored. A box without a window yet still lists the control;
    // window_attached() then gives it the window.
    if (!c)
        return;
    control_position_add(dependents, c, layout_flags);
    if (WindowBase* w = parent_get())
        c->parent_set(w);
    subcontrol_add(c);
    c->flags_set(CONTROL_OWN_FOCUS_CHAIN | CONTROL_DEPENDENT);
    // On the screen with the box; the layout hides it while the panel is
    // closed.
    if (flag_test(CONTROL_ON_WINDOW) && !c->flag_test(CONTROL_ON_WINDOW))
        c->shown_set(true);
}

// The list ends at the first entry without a control; entries after it are not read. The border is
// updated once at the end, because the number of dependents decides the style.
void CheckboxControl::dependents_add(std::initializer_list<ControlPosition> entries)
{
    for (const ControlPosition& e : entries) {
        if (!e.control)
            break;
        dependent_add(e.control, e.flags);
    }
    border_update();
}

bool CheckboxControl::dependents_visible() const
{
    return dependents.count > 1 && (!(check_flags & CHECK_DEPENDENTS_WHILE_CHECKED) || is_checked());
}

// --- Text ---

void CheckboxControl::display_text_rebuild()
{
    // Builds what text_layout draws from the stored text, the marker and the state. It has to run
    // again after a change to any of these; the stored text itself stays as set.
    String marked;
    const bool wide = (check_flags & CHECK_TEXT_WIDE) != 0;
    if (wide)
        shortcut_text_mark_w(marked, text.length > 0 ? text.data_w() : u"");
    else
        shortcut_text_mark(marked, text.length > 0 ? text.data : "");
    if (check_flags & CHECK_MARKER) {
        String shown;
        if (wide) {
            // The marker text is 8-bit: widened into the UTF-16 text.
            multibyte_to_wide(marker_text.data, marker_text.length, shown, k_ansi_code_page);
        } else {
            shown = marker_text;
        }
        // An unchecked marker becomes spaces rather than vanishing, so the displayed text keeps
        // its character count. Lengths are in bytes: wide text is stepped by 2, with the second
        // byte of each unit cleared.
        if (!is_checked()) {
            for (int i = 0; i < shown.length; i += wide ? 2 : 1) {
                shown.data[i] = ' ';
                if (wide)
                    shown.data[i + 1] = 0;
            }
        }
        // The marker goes on the side where the box would be. With marker "x" and text "Name" the
        // result is "x Name" when checked and two spaces before "Name" when not; for a right-hand
        // box it is "Name x".
        if (check_flags & CHECK_MARKER_JOINS_TEXT) {
            String blank;
            if (wide)
                blank.set_w(u" ", 1);
            else
                blank.set(" ", 1);
            String joined;
            if (box_position == CHECKBOX_BOX_RIGHT) {
                joined = marked;
                joined.append(blank);
                joined.append(shown);
            } else {
                joined = shown;
                joined.append(blank);
                joined.append(marked);
            }
            shown = joined;
        }
        // If the marker doesn't join the text, it replaces the text on screen altogether.
        marked = shown;
        text_layout.format_code = FORMAT_LEFT;
    }
    // The layout must know the unit size of the bytes it is handed, and the lines it broke from
    // the former text have to go.
    text_layout.char_size = wide ? 2 : 1;
    text_layout.text_take(marked);
    text_layout.layout_drop();
}

bool CheckboxControl::text_set(const char* t)
{
    text_store(text, t);
    // The flag must match the stored bytes before the rebuild, which reads the text as 8-bit or
    // UTF-16 by it.
    check_flags &= ~CHECK_TEXT_WIDE;
    display_text_rebuild();
    invalidate();
    return true;
}

bool CheckboxControl::text_set_w(const char16_t* t)
{
    text.set_w(t, units_of(t));
    check_flags |= CHECK_TEXT_WIDE;
    display_text_rebuild();
    invalidate();
    return true;
}

String& CheckboxControl::text_get(String& out)
{
    // The length of wide text is in bytes, so half of it is the number of UTF-16 units.
    if (check_flags & CHECK_TEXT_WIDE)
        wide_to_multibyte(text.data_w(), text.length / 2, out, k_ansi_code_page, nullptr, 0);
    else
        out = text;
    return out;
}

void CheckboxControl::text_right_set() { text_layout.format_code_set(FORMAT_RIGHT); }

void CheckboxControl::shortcut_char_set(char c)
{
    // Only ASCII letters are raised to upper case. Going through uint8_t prevents sign extension:
    // byte 0xE4 becomes 0x00E4, not 0xFFE4.
    shortcut_char = (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : char16_t(uint8_t(c));
}

bool CheckboxControl::mnemonic_accepts(char16_t c)
{
    // The comparison is exact, so letters must arrive in upper case. Zero means no shortcut and
    // must not match a zero character.
    if (shortcut_char == 0 || c != shortcut_char || !is_visible_enabled())
        return false;
    const ControlRef self(this);
    // Taking the focus can run handlers that destroy the box, so it is toggled only if still
    // alive. The key counts as used either way.
    focus_set(true);
    if (self.alive())
        toggle(0);
    return true;
}

void CheckboxControl::diagnostic_text_append(String& out)
{
    WindowBase* w = parent_get();
    const Rect m = text_layout.margins.rect_px(w);
    char line[160];
    auto add = [&](int n) {
        // snprintf returns the length it wanted, which can exceed the buffer, or a negative value
        // on failure. The append is capped at the 159 characters that fit.
        if (n > 0)
            out.append_bytes(line, std::min(n, int(sizeof line) - 1));
    };
    add(std::snprintf(line, sizeof line, "Text rect1: %d,%d,%d,%d\r\n", text_rect.left, text_rect.top, text_rect.right,
                      text_rect.bottom));
    add(std::snprintf(line, sizeof line, "Text rect2: %d,%d,%d,%d\r\n", text_extent_rect.left, text_extent_rect.top,
                      text_extent_rect.right, text_extent_rect.bottom));
    add(std::snprintf(line, sizeof line, "Text padding: %d,%d,%d,%d\r\n", m.left, m.top, m.right, m.bottom));
    add(std::snprintf(line, sizeof line, "Checkbox padding: %d,%d\r\n", indent_px(), gap_px()));
}

// --- Sizes ---

int CheckboxControl::box_size_get()
{
    // The box is about four fifths of the line height. The part cut off is made even, so box and
    // line differ by an even number and the box centres exactly in one line: for 18 px, 3.6
    // becomes 3, then 2, giving 16.
    if (check_flags & CHECK_NO_BOX)
        return 0;
    const int h = line_height_get();
    int cut = int(double(h) * 0.2);
    cut -= cut & 1;
    return h - cut;
}

int CheckboxControl::indent_px()
{
    // An unset indent is half a line unit, or nothing in the flat style. A set indent applies in
    // all styles, including an explicit 0.
    if (indent == k_indent_unset)
        return style_get() == CHECKBOX_STYLE_FLAT ? 0 : line_units_to_pixels(parent_get(), 0.5);
    return line_units_to_pixels(parent_get(), indent);
}

int CheckboxControl::gap_px() { return line_units_to_pixels(parent_get(), gap); }

int CheckboxControl::frame_thickness_get()
{
    // A box with dependents is flat as well but has a frame round its panel, hence the test of the
    // count. The result is rounded down and can be 0: a 2 px point with a thickness of 2 gives
    // 2.48, so 2.
    if (style_get() == CHECKBOX_STYLE_FLAT && dependents.count <= 1)
        return 0;
    const double size = points_to_pixels_f(parent_get(), 1.0);
    return int(std::floor(size * setting_get_double(SETTING_ID_CONTROL_BOX_THICKNESS) * 0.62));
}

int CheckboxControl::header_height_get()
{
    if (dependents.count > 1)
        return line_height_get();
    // Rectangles include their right and bottom edges, so a size is the difference plus 1.
    return outer_rect().bottom - outer_rect().top + 1;
}

// The part of the box that holds mark and text and takes the clicks. Without dependents it is the
// whole box. With them it is as high as the wrapped text plus margins: top 10, text 20 and margins
// 4 give bottom 33. In offset mode 2 it stays the whole box.
Rect CheckboxControl::header_rect_get()
{
    Rect h = outer_rect();
    if (text_offset_mode != 2 && dependents.count > 1)
        h.bottom = h.top + text_height_for(h.right - h.left + 1) + text_layout.margins.height_px(parent_get()) - 1;
    return h;
}

// Never less than one line, which is also the answer without a window, without text or for
// vertical text.
int CheckboxControl::text_height_for(int width)
{
    const int line = line_height_get();
    WindowBase* w = parent_get();
    if (!w || text.length == 0 || orientation != 1)
        return line;
    // A caption too long for the width wraps onto further lines rather
    // than being cut off.
    const int room = width - 2 * border_width_get() - box_size_get() - indent_px() - gap_px() -
                     text_layout.margins.width_px(w);
    // This leaves text_layout set to the width used here, so code that draws or measures
    // afterwards must set its own width, as paint() does. For a width of 200, borders of 1, box
    // 16, indent 8, gap 4 and margins 6, the room is 164.
    text_layout.dc_set(&measure_dc_get(w));
    text_layout.width_set(std::max(1, room));
    return std::max(line, text_layout.content_height());
}

// --- Value ---

void CheckboxControl::value_get(Var& out) { out = Var(is_checked()); }

bool CheckboxControl::value_set(const Var& v)
{
    // A value loaded from outside tells no listener and asks for no repaint, unlike
    // default_restore(), which does both.
    checked_set(v.as_bool(), CHECKED_SET_QUIET | CHECKED_SET_NO_REPAINT);
    return true;
}

bool CheckboxControl::is_default() { return default_value_get().as_bool() == is_checked(); }

void CheckboxControl::default_restore() { checked_set(default_value_get().as_bool(), 0); }

// --- Input ---

bool CheckboxControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Space with any of the three low modifier bits set is left for others to handle.
    if (key != k_key_space || (modifiers & 7))
        return false;
    toggle(0);
    return true;
}

bool CheckboxControl::click(int, int, uint32_t flags)
{
    // A click on a disabled box, or one with a modifier held, only sounds the system's beep and is
    // reported as not handled.
    if (!flag_test(CONTROL_DISABLED) && !(flags & 7)) {
        toggle(flags & 7);
        return true;
    }
    system_sound_play_hand();
    return false;
}

bool CheckboxControl::hotkey_command(int id)
{
    // An id of 0 is refused first, since it would otherwise match a box that has no hot key.
    if (id == 0 || uint32_t(id) != hotkey_id || !is_visible_enabled())
        return false;
    toggle(0);
    return true;
}

bool CheckboxControl::click_point_hits(Point p)
{
    // paint() sets header_hit. Until then the base class decides; afterwards only the header takes
    // clicks, so one in the dependents' panel doesn't toggle the box.
    if (!header_hit)
        return Control::click_point_hits(p);
    return header_rect_get().contains(p);
}

bool CheckboxControl::hit_test(int x, int y)
{
    // The header is cut to the painted area, so a part that is clipped away is not hit.
    Rect h = header_rect_get();
    Rect paint;
    h.intersect(paint_rect_get(paint));
    return h.contains(Point(x, y));
}

bool CheckboxControl::cursor_apply(Point p)
{
    // Over the panel the box doesn't claim the cursor, so its hand appears only over the header.
    if (dependents.count > 1 && !hit_test(p.x, p.y))
        return false;
    return Control::cursor_apply(p);
}

// --- Others ---

void CheckboxControl::border_update()
{
    const int s = style_get();
    const bool flat = s == CHECKBOX_STYLE_FLAT;
    // Derives the control flags from the style, so it must run again when the style or the number
    // of dependents changes. A flat box paints no background of its own; paint() then draws one
    // only while the box is highlighted.
    flag_put(CONTROL_BORDERLESS, s != CHECKBOX_STYLE_BORDERED);
    flag_put(CONTROL_TRANSPARENT, flat || dependents.count > 1);
    flag_put(CONTROL_NO_FOCUS_COLORS | CONTROL_NO_FOCUS_SHADE, flat);
    background_painted = flat ? 0 : 1;
    Control::border_update();
}

void CheckboxControl::relayout(uint32_t flags)
{
    Control::relayout(flags);
    // Line height, font and measuring context come before layout(), which derives the box size and
    // the text wrapping from them.
    control_line_height_ensure(*this);
    text_layout.font_set(font_get());
    text_layout.dc_set(&measure_dc_get(parent_get()));
    layout();
}

void CheckboxControl::focus_changed(bool)
{
    if (flag_test(CONTROL_COLLAPSE_WHEN_IDLE)) {
        display_text_rebuild();
        layout();
    }
}

void CheckboxControl::collapsed_changed()
{
    display_text_rebuild();
    layout();
}

void CheckboxControl::window_attached()
{
    WindowBase* w = parent_get();
    text_layout.dc_set(&measure_dc_get(w));
    if (w)
        panel_offset = w->small_gap_get();
    // Dependents added before the box had a window get it now.
    for (int i = 0; i < dependents.count; ++i) {
        Control* c = dependents.get(i)->control;
        if (c && w)
            c->parent_set(w);
    }
}

void CheckboxControl::subcontrols_register()
{
    for (int i = 0; i < dependents.count; ++i) {
        Control* c = dependents.get(i)->control;
        // The test keeps a dependent that dependent_add() has already registered from being added
        // twice.
        if (c && !has_subcontrol(c))
            subcontrol_add(c);
    }
}

// Arranges the dependents inside the panel and clips them to it. The clip is set even without a
// window; the arranging needs one.
void CheckboxControl::dependents_place(const Rect& panel)
{
    WindowBase* w = parent_get();
    for (int i = 0; i < dependents.count; ++i) {
        if (Control* c = dependents.get(i)->control)
            c->owner_clip_set(panel, this);
    }
    if (!w)
        return;
    // The extra flags go into a temporary list, so those stored with the dependents stay as the
    // caller gave them. A hidden box still arranges its dependents but keeps them hidden.
    ControlPositions entries;
    control_positions_new(entries);
    const uint32_t extra = flag_test(CONTROL_HIDDEN) ? LAYOUT_HIDE : 0;
    for (int i = 0; i < dependents.count; ++i) {
        const ControlPosition* p = dependents.get(i);
        if (p->control)
            control_position_add(entries, p->control, p->flags | LAYOUT_NO_ATTACH | extra);
    }
    w->controls_arrange_in(LAYOUT_NO_ATTACH | extra, entries, panel);
    // Undoes the hiding done by layout() while the panel was closed, but only for a box that is
    // itself on the screen.
    if (!flag_test(CONTROL_HIDDEN) && flag_test(CONTROL_ON_WINDOW)) {
        for (int i = 0; i < dependents.count; ++i) {
            if (Control* c = dependents.get(i)->control)
                c->hidden_set(false);
        }
    }
}

void CheckboxControl::layout()
{
    Control::layout();
    WindowBase* w = parent_get();
    const Rect in = inner_rect();
    // The space of the box and its distances comes off the text's side: left or right for
    // horizontal text, the top for vertical. A centred box takes nothing off.
    const int side = box_size_get() + indent_px() + gap_px();
    text_rect = in;
    if (orientation == 1) {
        if (box_position == CHECKBOX_BOX_RIGHT)
            text_rect.right -= side;
        else if (box_position == CHECKBOX_BOX_LEFT)
            text_rect.left += side;
        // A very small control can give zero or a negative size here; the layout is given at least
        // 1.
        text_layout.width_set(std::max(1, text_rect.right - text_rect.left + 1));
        text_layout.height_limit = std::max(1, text_rect.bottom - text_rect.top + 1);
    } else {
        text_rect.top += side;
        text_layout.width_set(std::max(1, text_rect.right - text_rect.left + 1));
        text_layout.height_limit = std::max(1, text_rect.bottom - text_rect.top + 1);
    }
    if (!w)
        return;
    if (dependents_visible()) {
        panel_offset = w->small_gap_get();
        const int frame = frame_thickness_get();
        const int line = DeviceContext::hairline_width(w);
        const Rect header = header_rect_get();
        // The panel starts right under the header and is then shrunk to lie inside the frame. With
        // the header's bottom at 33, a frame of 2 and a hairline of 1, its top moves from 34 to
        // 37.
        Rect panel(outer_rect().left, header.bottom + 1, outer_rect().right, outer_rect().bottom);
        panel.deflate(frame + line);
        panel.left += indent_px();
        dependents_place(panel);
    } else {
        // A closed panel has no space in the box, so its dependents are hidden rather than left
        // where they were.
        for (int i = 0; i < dependents.count; ++i) {
            if (Control* c = dependents.get(i)->control)
                c->hidden_set(true);
        }
    }
}

// The text's wrapped height at this width plus borders and margins. An open panel adds the height
// its dependents need, one line and the frame; a closed one adds nothing.
int CheckboxControl::min_height_get(int width)
{
    WindowBase* w = parent_get();
    if (orientation != 1)
        return text_layout.content_height_with_margins() + Control::min_height_get(width);
    int h = text_height_for(width) + 2 * border_width_get() + text_layout.margins.height_px(w);
    if (dependents_visible() && w) {
        const int frame = frame_thickness_get();
        const int line = DeviceContext::hairline_width(w);
        const int panel_width = width - 2 * frame + line - 1 - indent_px();
        ControlPositions entries;
        control_positions_new(entries);
        for (int i = 0; i < dependents.count; ++i) {
            const ControlPosition* p = dependents.get(i);
            if (p->control)
                control_position_add(entries, p->control, p->flags | LAYOUT_NO_ATTACH | LAYOUT_HIDE);
        }
        // The dependents are arranged in a trial rectangle of practically unlimited height, with
        // the hide flag, just to learn the height they use. For width 200, frame 2, hairline 1 and
        // indent 8, panel_width is 188, so the right edge is 187.
        const Rect probe(0, 0, std::max(1, panel_width) - 1, 0x3FFFFFFF);
        const int used = w->controls_arrange_in(LAYOUT_NO_ATTACH | LAYOUT_HIDE, entries, probe);
        if (used > 0)
            h += used;
        h += line_height_get() + frame;
    }
    return h;
}

int CheckboxControl::natural_width_get()
{
    WindowBase* w = parent_get();
    int width = box_size_get() + indent_px() + gap_px();
    if (orientation == 1) {
        if (text.length > 0 && w) {
            text_layout.dc_set(&measure_dc_get(w));
            // The text is measured unwrapped, then the former limit is put back so that asking for
            // the width doesn't change the current layout.
            const int32_t keep = text_layout.width_limit;
            text_layout.width_set(TEXT_NO_LIMIT);
            width += text_layout.text_width_max() + text_layout.margins.width_px(w);
            text_layout.width_set(keep);
        }
        width += 2 * border_width_get();
    } else {
        width = std::max(width, line_height_get());
    }
    return width;
}

// The state as drawn. A disabled box can be made to look checked or unchecked whatever its real
// state, which stays as it is; if both flags are set, checked wins.
bool CheckboxControl::shown_checked_get() const
{
    if (flag_test(CONTROL_DISABLED)) {
        if (check_flags & CHECK_DISABLED_CHECKED)
            return true;
        if (check_flags & CHECK_DISABLED_UNCHECKED)
            return false;
    }
    return is_checked();
}

void CheckboxControl::paint(DeviceContext& dc)
{
    const Rect outer = outer_rect();
    if (outer.is_empty())
        return;
    WindowBase* w = parent_get();
    Rect header = header_rect_get();
    Color mark_bg, mark_fg;
    mark_background_color_get(mark_bg);
    mark_color_get(mark_fg);
    // The frame is drawn first and starts half a line down in the header, so that background, box
    // and text are painted over its top edge.
    if (dependents_visible()) {
        const int frame = std::max(1, frame_thickness_get());
        const int half_line = line_height_get() / 2;
        Rect panel(outer.left + (text_offset_mode == 2 ? 0 : indent_px() / 2), header.top + half_line, outer.right,
                   outer.bottom);
        dc.rounded_frame_draw(panel, mark_bg.value, frame, nullptr, 0);
    }
    Color text_colour = skin_color_get(int(skin_text_index()));
    const bool marker_only = (check_flags & CHECK_MARKER) != 0;
    bool background = false;
    // With dependents only the header gets the background, which leaves the panel to them.
    if (!marker_only && (background_painted || flag_test(CONTROL_HIGHLIGHTED))) {
        uint32_t flags = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 2 : 0;
        background = background_draw(dc, flags, dependents.count > 1 ? header : outer, focus_shade_get());
    }
    header_hit = 1;
    // The disabled text colour is used only where no background was drawn.
    if (!background && flag_test(CONTROL_DISABLED))
        text_colour = skin_color_get(SKIN_DISABLED_CHECKBOX_FG);

    const int box = box_size_get();
    const int hh = header.bottom - header.top + 1;
    int text_left = header.left + border_width_get();
    int text_right = header.right - border_width_get();
    if (!marker_only && !(check_flags & CHECK_NO_BOX) && box > 0) {
        int left;
        if (orientation != 1)
            left = header.left + (header.right - header.left + 1 - box) / 2;
        else if (box_position == CHECKBOX_BOX_RIGHT)
            left = header.right - border_width_get() - text_layout.margins.right_px(w) - box + 1;
        else if (box_position == CHECKBOX_BOX_CENTRED)
            left = header.left + (header.right - header.left + 1 - box) / 2;
        else
            left = header.left + border_width_get() + indent_px();
        // Centred in the header: a height of 24 and a box of 16 leave 4 px above. The edges are
        // inclusive, so the box ends 15 px after its start.
        const int top = header.top + (hh - box) / 2;
        box_rect = Rect(left, top, left + box - 1, top + box - 1);
        const bool shown_checked = shown_checked_get();
        if (flag_test(CONTROL_DISABLED)) {
            mark_bg = mark_bg.lightened(0.4);
            mark_fg = mark_fg.lightened(0.4);
        }
        uint32_t flags = 1 | (shown_checked ? 0x80 : 0);
        if (check_flags & CHECK_RADIO_LOOK) {
            if (setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY) != 2)
                flags |= 0x400;
            dc.radio_button_draw(mark_bg.value, mark_fg.value, flags, box_rect);
        } else {
            dc.check_box_draw(mark_bg.value, mark_fg.value, flags, box_rect);
        }
        // The text begins or ends beside the box as drawn: a left-hand box ending at 27 with a gap
        // of 4 puts it at 32. A centred box leaves the text the full width.
        if (box_position == CHECKBOX_BOX_RIGHT)
            text_right = box_rect.left - gap_px() - 1;
        else if (box_position == CHECKBOX_BOX_LEFT)
            text_left = box_rect.right + 1 + gap_px();
    }

    // The text, centred down in the header, inside its margins.
    const Rect m = text_layout.margins.rect_px(w);
    text_layout.dc_set(&measure_dc_get(w));
    text_layout.text_colour = text_colour.value;
    const int room = std::max(1, text_right - text_left + 1 - m.left - m.right);
    // The width has to be set before the height is read, because wrapping decides the number of
    // lines. Text higher than the header starts at its top instead of above it.
    text_layout.width_set(room);
    const int block = text_layout.content_height();
    const int y = header.top + std::max(0, (hh - block) / 2);
    const int x = text_left + m.left;
    text_layout.draw(&dc, x, y);
    // Finds the area the text really covers, which depends on its alignment. With x at 32, a room
    // of 100 and 60 px of text, it starts at 32 for left, 52 for centred and 72 for right
    // alignment.
    const int used = std::min(text_layout.text_width_max(), room);
    int extent_left = x;
    if (text_layout.format_code == FORMAT_RIGHT)
        extent_left = x + room - used;
    else if (text_layout.format_code == FORMAT_CENTRE)
        extent_left = x + (room - used) / 2;
    text_extent_rect = Rect(extent_left, y, extent_left + used - 1, y + block - 1);
    text_rect = Rect(text_left, header.top, text_right, header.bottom);

    // The outline is the focus's only sign on a box drawn without its
    // background (the transparent look, the default): it shows there too,
    // black control edge or not, so the keys' choice is always visible.
    if (flag_test(CONTROL_FOCUSED)) {
        Pen pen;
        pen.create_dotted(text_colour.value, &dc);
        // The outline hugs the text with its margins and is cut to the text's area, so that it
        // doesn't run over a box at the side.
        Rect outline(text_extent_rect.left - m.left, text_extent_rect.top - m.top, text_extent_rect.right + m.right,
                     text_extent_rect.bottom + m.bottom);
        outline.intersect(Rect(text_left, header.top, text_right, header.bottom));
        dc.rect_outline(outline, pen);
    }
}

} // namespace kx
