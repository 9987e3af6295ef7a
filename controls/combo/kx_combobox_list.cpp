// ComboboxControl: how the drop-down list behaves for the user: opening,
// placing, closing and cancelling, a choice reaching the field (replacing
// or appending), keys, presses, the wheel, the focus and auto-complete.

#include "controls/combo/kx_combobox.h"

#include "controls/kx_button.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace kx {

namespace {

// The focused pair's background an editbox starts with.
constexpr uint32_t k_default_focus_background = 13;

// The converted length is counted in bytes, so it is halved to get UTF-16 units: 6 bytes give 3
// units. A conversion that yields no data gives an empty string.
std::u16string widened(const String& s, int code_page)
{
    String w;
    multibyte_to_wide(control_cstr(s), s.length, w, code_page);
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(std::max(0, w.length / 2)));
}

// Cuts every trailing character found in cut, then appends separator once.
template <class S>
void separator_put(S& text, const S& separator)
{
    // The separator serves as a set of characters here, not as a whole string. With ", " the text
    // "a, ," loses three characters and ends as "a, " once the separator is added. An empty
    // separator matches nothing, so the text stays as it is.
    while (!text.empty() && separator.find(text.back()) != S::npos)
        text.pop_back();
    text += separator;
}

// Between two quotes when no triggers are set or the text holds one.
template <class S>
S quoted(const S& text, const S& quote, const S& triggers)
{
    // With a space as the trigger and an apostrophe as the quote, "dark blue" becomes "'dark
    // blue'" and "red" stays bare. An empty quote leaves the text unchanged on either path.
    if (triggers.empty() || text.find_first_of(triggers) != S::npos)
        return quote + text + quote;
    return text;
}

} // namespace

// ===== The embedded list =====

ComboboxControl* ComboboxList::combobox() const { return dynamic_cast<ComboboxControl*>(subcontrol_owner_get()); }

int ComboboxList::height_for_rows(int rows)
{
    // Only the first feature button's minimum height is added to the rows, however many buttons
    // there are. list_place relies on this total when it chooses a side of the field.
    int h = DropDownList::height_for_rows(rows);
    if (!feature_buttons.empty())
        h += feature_buttons.front()->button.min_height_get(0);
    return h;
}

// The combobox keeps the window's focus while its list is used.
bool ComboboxList::focus_set(bool on)
{
    // Answering true without calling the base tells the caller that the request is settled, while
    // the focus stays where it was. A list without an owning combobox takes the focus in the
    // ordinary way.
    if (combobox())
        return true;
    return Listbox::focus_set(on);
}

bool ComboboxList::dropped_open() const
{
    // The owner is looked up through a dynamic cast and can be null, in which case the list counts
    // as not open.
    const ComboboxControl* owner = combobox();
    return owner && owner->list_is_open();
}

void ComboboxList::pressed_outside(int, int)
{
    // A press outside goes through the cancel path, so the selection the list opened with comes
    // back instead of being committed.
    if (ComboboxControl* owner = combobox())
        owner->list_cancel();
}

// ===== Opening and closing =====

void ComboboxControl::list_open()
{
    if (list_is_open())
        return;
    // choice_commit reads this mode later, so each plain opening resets it. Otherwise the mode of
    // an earlier append opening would still apply to this choice.
    append_mode = 0;
    list_show();
}

void ComboboxControl::list_open_append()
{
    if (list_is_open())
        return;
    // In this mode the next choice is joined to the field's text, provided the field has any. If
    // the list is already open the method has returned above, so an opening in progress keeps its
    // mode.
    append_mode = 1;
    list_show();
}

void ComboboxControl::list_toggle()
{
    // Toggling an open list cancels it, which also undoes a selection that was moved but not
    // committed.
    if (list_is_open())
        list_cancel();
    else
        list_open();
}

bool ComboboxControl::list_show()
{
    if (!is_visible_enabled())
        return false;
    WindowBase* w = parent_get();
    if (!w)
        return false;
    // The notification below can run code that destroys the combobox or its window. Both are
    // watched so that no member is touched afterwards unless they still exist.
    const ControlRef self(this);
    const WindowRef window(w);
    // The announcement comes first, even when nothing opens.
    list_shown_notify(true);
    if (!self.alive() || !window.alive())
        return false;
    // The entries are tested only after the announcement, so entries added in response to it count
    // for this opening.
    if (list.entries.empty() || !list_place())
        return false;
    // While this flag is set list_close returns at once and layout does not place the list again.
    // That keeps nested calls from closing or moving a list that is only half set up.
    combo_flags |= COMBO_BUSY;
    list.focusable_set(false);
    list.charset_override_set(charset_override_get());
    if (!list_mode()) {
        // Two cases: in rename mode the selected entry takes over the field's text. Otherwise the
        // list's selection is rebuilt from the field's text, so that the list opens on the entry
        // the field shows.
        const int current = list.selected;
        if ((combo_flags & COMBO_RENAME) && list.valid_index(current)) {
            // The field's text renames the selected entry.
            if (wide()) {
                const std::u16string t = field_wide();
                list.entry_text_set_w(current, t.c_str());
            } else {
                list.entry_text_set(current, field_narrow().c_str());
            }
        } else {
            // The clear comes before the lookup, so a field text that matches no entry does not
            // leave an earlier selection standing.
            list_clear_quiet();
            const int match = entry_find_current();
            if (match >= 0)
                list_select_quiet(match);
        }
    }
    balloon_hide_if_mine();
    // list_close sets this flag each time it hides the list, so it has to come off again before
    // the list is shown.
    list.flags_clear(CONTROL_NEVER_SHOW);
    list.shown_set(true);
    list.unclipped_host_update(true);
    list.scrollbar_configure();
    // This is what list_cancel goes back to. It is taken only now, after the rename or the lookup
    // has settled the selection.
    opened_selection = list.selected;
    list.focusable_set(true);
    list.focus_state_set(true, false);
    // The capture sends presses to the list while it is open. list_close takes it off again, so
    // the two calls must stay paired.
    w->capture_push(&list);
    list.layout();
    list.invalidate();
    if (list.valid_index(list.selected))
        list.entry_show(list.selected, 1);
    // The field's caret is hidden while the list is in use; list_close brings it back if the field
    // still has the focus.
    if (flag_test(CONTROL_CARET_SHOWN))
        caret_hide();
    combo_flags &= ~COMBO_BUSY;
    // layout sets this flag whenever it runs on an open list, so a fresh opening has to remove it.
    list.list_flags &= ~LIST_NO_HOT;
    return true;
}

bool ComboboxControl::list_place()
{
    WindowBase* w = parent_get();
    if (!w)
        return false;
    // The height for the rows depends on the line height, so a list that has not been measured yet
    // is laid out first.
    if (list.line_height_get() <= 1)
        list.relayout(0);
    const Rect field = outer_rect();
    // The limit is at least one row: 20 entries with max_rows 8 show 8, 3 entries show 3, and 5
    // entries with max_rows 0 show 1. An empty list gives 0 and is refused.
    const int rows = std::min(list.count(), std::max(1, max_rows));
    if (rows <= 0)
        return false;
    const int h = list.height_for_rows(rows);
    Rect r(field.left, field.bottom, field.right, field.bottom + h - 1);
    const Rect content = w->content_rect_logical_get();
    const int above = field.top - content.top;
    const int below = content.bottom - field.bottom;
    // The list goes above only if it does not fit below and there is more room above. With a field
    // from 300 to 320, content from 0 to 400 and a height of 150, the bottom would be 469, so the
    // list runs from 149 to 299. A height of 350 would start at -51 and is cut to 0.
    if (above > below && r.bottom > content.bottom) {
        r.bottom = field.top - 1;
        r.top = std::max(r.bottom - h, content.top);
    } else if (r.top >= field.bottom) {
        // A list that would run off the bottom of the screen, where the
        // pointer cannot reach its last rows, opens above the field when
        // the screen has more room there.
        Rect on_screen;
        client_rect_get(on_screen);
        const Rect work = w->monitor_work_area_get();
        // The screen coordinates only decide the side; the rectangle itself stays in the window's
        // coordinates. With a field at 900 to 920, a work area from 0 to 1040 and a height of 200,
        // the list would reach 1120, and 900 above exceeds 120 below, so it opens above.
        if (!work.is_empty() && on_screen.bottom + h > work.bottom &&
            on_screen.top - work.top > work.bottom - on_screen.bottom) {
            r.bottom = field.top - 1;
            r.top = r.bottom - h;
        }
    }
    if (r.left > r.right || r.top > r.bottom)
        return false;
    // list_show calls with the flag already set and layout calls with it clear. Saving and
    // restoring the bit, instead of just clearing it, keeps the caller's guard in force.
    const uint32_t busy = combo_flags & COMBO_BUSY;
    combo_flags |= COMBO_BUSY;
    list.rect_set(r);
    list.layout();
    combo_flags = (combo_flags & ~COMBO_BUSY) | busy;
    return true;
}

void ComboboxControl::list_close()
{
    // The busy test also stops recursion: closing sets the flag itself, so a nested close during
    // the steps below does nothing.
    if (!list_is_open() || (combo_flags & COMBO_BUSY))
        return;
    combo_flags |= COMBO_BUSY;
    // The rectangle is kept from before the hiding, because the area the list covered has to be
    // repainted at the end.
    const Rect former = list.outer_rect();
    WindowBase* w = parent_get();
    const ControlRef self(this);
    // The capture is popped only if the list holds it now; otherwise the pop would take it from
    // another control.
    if (w && w->capture_control_get() == &list)
        w->capture_pop();
    list.focus_state_set(false, false);
    list.shown_set(false);
    list.flags_set(CONTROL_NEVER_SHOW);
    if (ButtonControl* b = drop_button())
        b->pressed_clear();
    list_shown_notify(false);
    // The handler may have destroyed the combobox, so not even the busy flag may be cleared before
    // this test.
    if (!self.alive())
        return;
    combo_flags &= ~COMBO_BUSY;
    if (flag_test(CONTROL_FOCUSED) && !list_mode())
        caret_update(false);
    // The parent is read again instead of reusing w, as the notification may have taken the
    // combobox out of its window.
    if (parent_get()) {
        command_post(COMBO_COMMAND_LIST_CLOSED, 0);
        area_invalidate(parent_get(), former);
    }
}

bool ComboboxControl::list_cancel()
{
    if (!list_is_open())
        return false;
    // The selection is restored after the close. An opened_selection below zero means nothing was
    // selected at the opening, so a single-choice list is cleared, while a multiple one keeps its
    // marks.
    list_close();
    if (opened_selection >= 0)
        list_select_quiet(opened_selection);
    else if (!list.multiple())
        list_clear_quiet();
    return true;
}

void ComboboxControl::choice_commit(int32_t reason)
{
    const ControlRef self(this);
    const int index = list.selected;
    const ListboxEntry* e = list.valid_index(index) ? &list.entries[size_t(index)] : nullptr;
    // An empty field has nothing to append to, so the choice then simply replaces the text and no
    // separator is written.
    const bool append = append_mode == 1 && length() > 0;
    // With a fixed text the field is left alone, but the closing, the notification and the command
    // below still happen.
    if (!(combo_flags & COMBO_FIXED_TEXT)) {
        // The field is rebuilt from all selected entries in list order, for example "Red, Blue".
        // Append mode plays no part here, since each commit writes the whole set again.
        if (list.multiple()) {
            std::u16string joined;
            for (const ListboxEntry& x : list.entries) {
                if (!x.selected())
                    continue;
                if (!joined.empty())
                    joined += u", ";
                joined += x.is_wide() ? x.text_wide : list_text_wide(x.text);
            }
            field_text_wide(joined);
        } else {
            undo_record();
            std::string narrow;
            std::u16string wide_text;
            if (e) {
                // The field receives only the first number in the entry: "Size -12 pt" stops at
                // the 1, sees the minus before it and gives -12. An entry without digits gives 0.
                if (number_text == 1) {
                    int32_t n = 0;
                    for (size_t i = 0; i < e->text.size(); ++i) {
                        if (e->text[i] >= '0' && e->text[i] <= '9') {
                            n = int32_t(std::strtol(e->text.c_str() + (i > 0 && e->text[i - 1] == '-' ? i - 1 : i),
                                                    nullptr, 10));
                            break;
                        }
                    }
                    narrow = std::to_string(n);
                    wide_text = list_text_wide(narrow);
                } else if (wide()) {
                    wide_text = entry_text_for_field(*e);
                } else {
                    narrow = e->text;
                }
            }
            // With no valid selection e is null and both texts are still empty, so a replacing
            // choice empties the field.
            field_picture_set(e);
            if (wide()) {
                // Appending "dark blue" to "red;" with separator ";", a double quote and a space
                // as trigger first cuts the old semicolon, adds one, and ends as red;"dark blue".
                // The three settings are widened with the field's code page so that they match its
                // text.
                if (append) {
                    std::u16string a = field_wide();
                    separator_put(a, widened(separator, code_page()));
                    wide_text = a + quoted(wide_text, widened(quote, code_page()),
                                           widened(quote_triggers, code_page()));
                }
                field_text_wide(wide_text);
            } else {
                // The same joining on the narrow text, where the settings can be used byte for
                // byte without conversion.
                if (append) {
                    std::string a = field_narrow();
                    separator_put(a, std::string(control_cstr(separator), size_t(separator.length)));
                    narrow = a + quoted(narrow, std::string(control_cstr(quote), size_t(quote.length)),
                                        std::string(control_cstr(quote_triggers), size_t(quote_triggers.length)));
                }
                field_text_narrow(narrow);
            }
            if (append)
                position_keep_visible(length());
        }
    }
    // The choice is the selection now: closing the list may cancel it on
    // the way (its popup losing the focus), and a cancel puts back the
    // selection the list opened with.
    opened_selection = list.selected;
    // A multiple-choice list stays open so that more entries can be marked.
    if (!list.multiple())
        list_close();
    if (!self.alive())
        return;
    feature_buttons_update();
    // The notification comes after the text is written and the list closed, so handlers see the
    // final state. They may destroy the combobox, hence the test before the command is sent.
    change_notify_after(reason);
    if (!self.alive())
        return;
    if (command != COMMAND_NONE && reason != 0)
        command_send(command, 1);
}

// ===== Keys, presses, wheel, focus =====

bool ComboboxControl::key_down(uint32_t key, uint32_t modifiers)
{
    const uint32_t mods = modifiers & 7;
    if (key == KEY_DELETE && list_mode() && (combo_flags & COMBO_CLEARABLE)) {
        clear(COMBO_REASON_CLEARED);
        return true;
    }
    // Alt+Down opens the list too, as it does in every drop-down control
    // of the desktop.
    if (key == KEY_DOWN && (mods == 0 || mods == KEY_MOD_ALT) && !(combo_flags & COMBO_NO_DOWN_KEY) &&
        !is_inside_table()) {
        list_open();
        return true;
    }
    if (mods == 0) {
        if (key == KEY_ENTER && is_inside_table() && !multiline()) {
            list_open();
            return true;
        }
        // Lower-case letters are folded to capitals, so 'a' (97) becomes 'A' (65). In list mode a
        // letter opens the list and starts the search there, but only if the opening succeeded.
        const uint32_t letter = (key >= 'a' && key <= 'z') ? key - 32 : key;
        if (list_mode() && letter >= 'A' && letter <= 'Z') {
            list_open();
            if (list_is_open())
                list.type_ahead(char(letter));
            return true;
        }
    }
    // An open list's remaining keys are not passed to the editbox, which would otherwise edit the
    // field behind the list.
    if (list_is_open())
        return false;
    return Editbox::key_down(key, modifiers);
}

bool ComboboxControl::mouse_down(int x, int y, uint32_t flags)
{
    if (!list_mode())
        return Editbox::mouse_down(x, y, flags);
    press_closed_list = false;
    if (flag_test(CONTROL_DISABLED)) {
        system_sound_play_hand();
        return true;
    }
    const ControlRef self(this);
    // Taking the focus can run handlers that destroy the control, so the list is opened only if it
    // survived.
    focus_set(true);
    if (self.alive())
        list_open();
    return true;
}

void ComboboxControl::subcontrol_pressed(Control* c)
{
    // The mark is reset at the start of each press on the button, so that subcontrol_clicked does
    // not act on one left by an earlier press.
    if (c == drop_button())
        press_closed_list = false;
    Editbox::subcontrol_pressed(c);
}

bool ComboboxControl::subcontrol_clicked(Control* c)
{
    if (c != drop_button() || !c)
        return Editbox::subcontrol_clicked(c);
    // Without this test the toggle below would find the list closed and open it again at once.
    if (press_closed_list) {
        // The press that completed this click already closed the list.
        press_closed_list = false;
        return true;
    }
    const ControlRef self(this);
    focus_set(true);
    if (!self.alive())
        return true;
    list.list_flags &= ~LIST_NO_HOT;
    list_toggle();
    return true;
}

bool ComboboxControl::mouse_wheel_own(int x, int y, double notches)
{
    if (!is_visible_enabled())
        return false;
    if (multiline())
        return Editbox::mouse_wheel_own(x, y, notches);
    if (list.entries.empty())
        return false;
    // An open list scrolls under the wheel; a closed one changes the selection directly in the
    // steps below.
    if (list_is_open())
        return list.mouse_wheel_own(x, y, notches);
    if (setting_get_int(SETTING_ID_CB_IGNORE_WHEEL) != 0 || !outer_rect().contains(Point{x, y}))
        return false;
    int index = list.selected;
    // Without a selection the step starts from the entry that matches the field's text, so the
    // wheel continues from what the user sees.
    if (index >= 0) {
        opened_selection = index;
    } else {
        opened_selection = -1;
        index = entry_find_current();
    }
    // From index 3 a positive turn gives 4 and any other turn gives 2; with no valid index it
    // starts at 0. The result is not clamped here: from 0 it can be -1.
    const int next = list.valid_index(index) ? (notches > 0 ? index + 1 : index - 1) : 0;
    select_notify(next, COMBO_REASON_WHEEL);
    balloon_hide_if_mine();
    return true;
}

void ComboboxControl::focus_changed(bool gained)
{
    if (list_mode() && skin_indexes()[4] == k_default_focus_background &&
        setting_get_int(SETTING_ID_SEPARATE_FOCUS) == 0)
        highlight_set(gained, 0);
    Editbox::focus_changed(gained);
}

void ComboboxControl::layout()
{
    Editbox::layout();
    if (!list_is_open())
        return;
    if (ButtonControl* b = drop_button())
        b->pressed_clear();
    list.hot_index_set(-1);
    list.list_flags |= LIST_NO_HOT;
    // An open list follows its field when that is laid out anew, and closes if it no longer has a
    // place. The busy test keeps list_place from being entered again while it lays out the list.
    if (!(combo_flags & COMBO_BUSY) && !list_place())
        list_close();
}

// ===== Auto-complete =====

void ComboboxControl::character_typed(int32_t c, uint32_t modifiers)
{
    // The base inserts the character first, because the completion searches for the text including
    // it.
    Editbox::character_typed(c, modifiers);
    auto_complete_run();
}

void ComboboxControl::auto_complete_run()
{
    // Completion needs the caret at the very end and no selection; anywhere else the rest of the
    // entry would land inside the text.
    if (!auto_complete || has_selection() || caret != length())
        return;
    const int32_t n = length();
    if (n == 0)
        return;
    std::u16string rest;
    if (wide()) {
        const std::u16string typed = field_wide();
        const int i = list.find_by_prefix_wide(typed.c_str());
        if (i < 0)
            return;
        const ListboxEntry& e = list.entries[size_t(i)];
        const std::u16string t = e.is_wide() ? e.text_wide : list_text_wide(e.text);
        if (t.size() <= size_t(n))
            return;
        rest = t.substr(size_t(n));
        const int32_t at = caret;
        text_insert(rest.data(), int32_t(rest.size()), INSERT_WIDE, EDIT_SELECT_NONE);
        // With "ap" typed and "apple" found, "ple" is inserted and the selection runs from anchor
        // 5 back to caret 2. The next typed character therefore replaces the proposed tail.
        selection_set(at + int32_t(rest.size()), n);
        return;
    }
    const std::string typed = field_narrow();
    const int i = list.find_by_prefix(typed.c_str());
    if (i < 0)
        return;
    const ListboxEntry& e = list.entries[size_t(i)];
    if (e.is_wide()) {
        if (e.text_wide.size() <= size_t(n))
            return;
        rest = e.text_wide.substr(size_t(n));
        const int32_t at = caret;
        text_insert(rest.data(), int32_t(rest.size()), INSERT_WIDE, EDIT_SELECT_NONE);
        // The end is read from length() and not computed from rest, since wide text can take a
        // different number of units once it is in a narrow field.
        selection_set(length(), at);
        return;
    }
    if (e.text.size() <= size_t(n))
        return;
    const std::string tail = e.text.substr(size_t(n));
    const int32_t at = caret;
    text_insert(tail.data(), int32_t(tail.size()), 0, EDIT_SELECT_NONE);
    selection_set(length(), at);
}

} // namespace kx
