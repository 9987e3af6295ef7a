// The editbox's key bindings: the rules that turn a keystroke into an
// editing action, tried in a fixed order with their option gates, the
// Enter key with automatic indentation, page up and down, overwrite typing
// and the program-wide insert mode.

#include "controls/edit/kx_edit_units.h"
#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_keystroke.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace kx {

namespace {

// Goes up with each edit_beep call, whether or not the sound could be played.
uint64_t beeps = 0;

constexpr uint32_t SHIFT = KEY_MOD_SHIFT;
constexpr uint32_t CTRL = KEY_MOD_CTRL;
constexpr uint32_t ALT = KEY_MOD_ALT;

// Command sent by Ctrl+S: the text's statistics.
constexpr int32_t COMMAND_STATISTICS = 11380;

// A true result, or a beep; the key counts as handled either way.
bool or_beep(bool ok)
{
    if (!ok)
        edit_beep();
    return true;
}

} // namespace

// The count rises before the sound is asked for and the sound's result is dropped, so
// edit_beep_count tells how often a beep was called for, not how often one was heard.
void edit_beep()
{
    ++beeps;
    (void)system_sound_play_hand();
}

uint64_t edit_beep_count() { return beeps; }

// Walks up the whole chain of owners, so an editbox nested in another subcontrol of a table counts
// as well. key_down asks this to hand an arrow key back when the caret can go no further inside
// the cell.
bool Editbox::in_table_cell() const
{
    for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get())
        if (o->type_get() == CONTROL_TYPE_TABLE)
            return true;
    return false;
}

// The mode belongs to the whole program, so this also changes how other editboxes take typing; the
// caret refreshed here is this box's own.
void Editbox::insert_mode_toggle()
{
    edit_insert_mode_set(edit_insert_mode_get() ? 0 : 1);
    caret_update(false);
}

// The status bar message is written before the state flips, because macro_recording_active still
// tells which way the toggle will go. A slot of 0 or less stands for the slot being recorded; the
// play shortcut is added to the message if that slot has one.
void Editbox::macro_record_toggle(int32_t slot)
{
    WindowBase* w = parent_get();
    Control* bar = w ? w->status_bar : nullptr;
    if (bar && macro_recording_active()) {
        const int32_t target = slot > 0 ? slot : macro_recording_slot();
        String msg;
        msg.set("Macro recorded.", 15);
        const String shortcut = macro_play_shortcut_text(target);
        if (shortcut.length > 0) {
            msg.append_cstr("  Press ");
            msg.append_cstr(shortcut.data);
            msg.append_cstr(" to play the macro.");
        }
        bar->text_set(msg.data);
    } else if (bar) {
        bar->text_set("Macro recording started.  Press Ctrl+Shift+R to stop recording.");
    }
    // The kx:: is needed: without it the member function would call itself without end.
    kx::macro_record_toggle(slot);
}

// Returns true when the key is used up, which includes keys refused with a beep, and false to
// leave it to the caller. The order of the rules matters, since an earlier rule hides a later one
// for the same key. The tests use the masked mods, while the macro recorder and character_typed
// get the modifiers as they came.
bool Editbox::key_down(uint32_t key, uint32_t modifiers)
{
    const uint32_t mods = modifiers & (SHIFT | CTRL | ALT);

    // 1. Macros: never in a password field, so a password never lands in
    // a stored macro.
    if (!password()) {
        // The macro keys are tested before the recording step below and return at once, so the
        // keystroke that stops or plays a macro is not itself recorded by that step.
        if (key == 'R' && mods == (CTRL | SHIFT)) {
            macro_record_toggle(0);
            return true;
        }
        if (key == 'P' && mods == (CTRL | SHIFT))
            return macro_play(0);
        if (key >= '0' && key <= '9' && (mods == ALT || mods == (ALT | SHIFT))) {
            // Digits 1 to 9 name their own slot and 0 names slot 10: Alt+3 plays slot 3,
            // Alt+Shift+0 toggles recording of slot 10.
            const int32_t n = key == '0' ? 10 : int32_t(key - '0');
            if (mods == ALT)
                return macro_play(n);
            macro_record_toggle(n);
            return true;
        }
        if (macro_recording_active()) {
            macro_record_keystroke(int32_t(key), modifiers);
            // The keystroke goes on to do its work as well.
        }
    }

    // 2. Alt.
    if (mods & ALT) {
        // Each path through this block returns, so a key held with Alt does not reach the rules
        // from Enter onward.
        if (mods == (ALT | SHIFT)) {
            // Speech sends the text out of the field: never a password's.
            if (key == 'S' && !(options2 & EDIT2_NO_SPEAK) && !password())
                return speak_text();
            return false;
        }
        if (mods == (ALT | CTRL)) {
            if (options2 & EDIT2_NO_INTEGER_STEP)
                return false;
            if (key == KEY_PAD_ADD)
                return integer_step(1);
            if (key == KEY_PAD_SUBTRACT)
                return integer_step(-1);
            return false;
        }
        if (mods == ALT) {
            if (key == KEY_BACKSPACE)
                return or_beep(undo());
            // KEY_F1 + 2 is F3, here and in the navigation rule.
            if (key == KEY_F1 + 2 && !(options2 & EDIT2_NO_SEARCH))
                return search_window_open(true);
        }
        return false;
    }

    // 3. Enter with a default command.
    if (key == KEY_ENTER && default_command > 0) {
        // Only Alt has been ruled out by now, so Enter with Shift or Ctrl sends the command too,
        // and in a multi-line box no line break is typed while a default command is set.
        command_send(default_command, 0);
        return true;
    }

    // 4. Lines of a multi-line editbox with a caret.
    if (multiline() && !(options & EDIT_NO_CARET)) {
        if (key == KEY_PAGE_UP)
            return or_beep(page_up(mods));
        if (key == KEY_PAGE_DOWN)
            return or_beep(page_down(mods));
        if (key == KEY_UP) {
            // On the first line of a cell the key goes back unhandled and without a beep; outside
            // a table the same key at the top line goes to caret_up, and a failure there beeps.
            if (in_table_cell() && caret_line_get() == 0)
                return false;
            return or_beep(caret_up(mods));
        }
        if (key == KEY_DOWN) {
            if (in_table_cell() && caret_line_get() >= layout_text.line_count() - 1)
                return false;
            return or_beep(caret_down(mods));
        }
    }

    // 5. Insert.
    if (key == KEY_INSERT) {
        if (mods == 0) {
            // A box that is fixed to overwriting would type no differently after a toggle, so the
            // key is refused with a beep and the shared mode is left alone.
            if (options & EDIT_ALWAYS_OVERWRITE)
                edit_beep();
            else
                insert_mode_toggle();
            return true;
        }
        if (mods == CTRL) {
            clipboard_copy(0);
            return true;
        }
        if (mods == SHIFT && !(options & EDIT_READ_ONLY)) {
            paste();
            return true;
        }
        return false;
    }

    // 6. Letters with Ctrl; a refused or unhandled one goes on to rule 8.
    if ((mods & CTRL) && key >= 'A' && key <= 'Z') {
        const bool shift = (mods & SHIFT) != 0;
        // Stays false for letters without a case, such as V and X, and for those an option or a
        // tool turns down. They drop out of the switch and meet the later rules, where a Ctrl key
        // that nothing takes ends as unhandled.
        bool done = false;
        switch (key) {
        case 'A':
            if (!shift) {
                select_all(false);
                done = true;
            }
            break;
        case 'B':
            // Going back fails when no bookmark was set; the key is then passed on without a beep.
            done = shift ? bookmark_set() : bookmark_return();
            break;
        case 'C':
            if (!shift) {
                clipboard_copy(0);
                done = true;
            }
            break;
        case 'D':
            if (shift) {
                date_time_insert_ask();
                done = true;
            } else {
                done = calendar_insert_date();
            }
            break;
        case 'E':
            if (!shift && !(options2 & EDIT2_NO_SPELL_CHECK)) {
                (void)spell_check_command(11257);
                done = true;
            }
            break;
        case 'F':
            if (!shift && !(options2 & EDIT2_NO_SEARCH))
                done = search_window_open(false);
            break;
        case 'H':
            // A password is never opened as a link.
            if (!shift && !password())
                done = hyperlink_visit();
            break;
        case 'J':
            // or_beep returns true in both cases, so Ctrl+J goes no further. A cancelled prompt
            // counts as success in both jump methods and therefore does not beep.
            done = or_beep(shift ? jump_to_offset() : jump_to_line());
            break;
        case 'L':
            if (shift) {
                if (!(options & EDIT_NO_CASE_MENU))
                    done = lower_case();
            } else if (!(options2 & EDIT2_NO_CALCULATOR)) {
                done = calculator_open();
            }
            break;
        case 'M':
            if (shift) {
                if (!(options2 & EDIT2_NO_MACROS)) {
                    (void)macro_record_stop(0);
                    done = macro_manager_open();
                }
            } else if (!(options & EDIT_NO_CHARACTER_MAP)) {
                done = character_map_open();
            }
            break;
        case 'Q':
            if (!shift && multiline()) {
                line_delete();
                done = true;
            }
            break;
        case 'R':
            if (!shift && !(options2 & EDIT2_NO_SEARCH))
                done = search_window_open(true);
            break;
        case 'S':
            if (!shift && !(options2 & EDIT2_NO_CTRL_S)) {
                command_send(COMMAND_STATISTICS, 0);
                done = true;
            }
            break;
        case 'U':
            if (shift && !(options & EDIT_NO_CASE_MENU))
                done = upper_case();
            break;
        case 'Y':
            if (!shift)
                return or_beep(redo());
            break;
        case 'Z':
            if (!shift)
                return or_beep(undo());
            break;
        default:
            break;
        }
        if (done)
            return true;
    }

    // 7. Navigation.
    if (key == KEY_HOME || key == KEY_END || key == KEY_LEFT || key == KEY_RIGHT ||
        (key == KEY_F1 + 2 && !(options2 & EDIT2_NO_SEARCH))) {
        // This rule stands before the read-only test, so a read-only box with a caret can still be
        // moved through, selected in and searched.
        if (options & EDIT_NO_CARET)
            return false;
        if (key == KEY_HOME)
            return or_beep(mods & CTRL ? caret_to_start(mods & SHIFT) : caret_home(mods));
        if (key == KEY_END)
            return or_beep(mods & CTRL ? caret_to_text_end(mods & SHIFT) : caret_end(mods));
        if (key == KEY_LEFT || key == KEY_RIGHT) {
            const bool left = key == KEY_LEFT;
            // Left or Right without Shift first drops the selection. For an ordinary one from 5 to
            // 9, Left puts the caret at 5 and Right at 9, with no further step. For another kind
            // the selection is cleared and the key then moves the caret as usual.
            if (!(mods & SHIFT) && has_selection()) {
                const bool ordinary = has_ordinary_selection();
                // Both the kind and the target are read before selection_clear, which takes away
                // the selection they come from.
                const int32_t target = left ? selection_start() : selection_end();
                selection_clear();
                if (ordinary) {
                    caret_move(target, true);
                    return true;
                }
            }
            // At the very start or end of a cell's text the key is given back, with or without
            // Ctrl or Shift.
            if (in_table_cell() && (left ? caret <= 0 : caret >= length()))
                return false;
            if (mods & CTRL)
                return or_beep(left ? word_left(mods & SHIFT) : word_right(mods & SHIFT));
            return or_beep(left ? caret_left(mods) : caret_right(mods));
        }
        // F3
        if (mods == 0)
            return search_again(false);
        if (mods == SHIFT)
            return search_again(true);
        if (mods == CTRL)
            return search_window_open(false);
    }

    // 8. Editing keys.
    if (options & EDIT_READ_ONLY)
        return false;
    // From here on the box is known not to be read-only, so the paste, cut, delete and typing
    // branches below need no test of their own.
    if (mods == CTRL && key == 'V') {
        paste();
        return true;
    }
    if (mods == CTRL && key == 'X') {
        // COPY_LINE is added here in a multi-line box; Shift+Delete further down cuts without it.
        clipboard_copy(multiline() ? COPY_CUT | COPY_LINE : COPY_CUT);
        return true;
    }
    if (key == KEY_BACKSPACE) {
        if (mods == 0)
            return or_beep(char_delete(true));
        if (mods == CTRL) {
            word_delete_left();
            return true;
        }
        return false;
    }
    if (key == KEY_DELETE) {
        if (mods == 0)
            return or_beep(char_delete(false));
        if (mods == SHIFT) {
            clipboard_copy(COPY_CUT);
            return true;
        }
        if (mods == CTRL) {
            // The word goes; the window still sees the key.
            word_delete_right();
            return false;
        }
        return false;
    }
    if (key == KEY_TAB) {
        // Boxes without EDIT_TABS hand Tab back to the caller. With it, Tab is taken by the text,
        // so Ctrl+Tab is the way to move the focus on.
        if (!(options & EDIT_TABS))
            return false;
        if (mods == CTRL) {
            if (WindowBase* w = parent_get())
                w->focus_next(true);
            return true;
        }
        // With a selection, Tab and Shift+Tab change the indentation of lines. Without one, a
        // plain Tab passes this block and is typed as a character below.
        if (has_selection()) {
            if (mods == 0)
                return or_beep(lines_indent_tab());
            if (mods == SHIFT)
                return or_beep(lines_unindent());
            return false;
        }
        if (mods != 0)
            return false;
    }
    // auto_indent_newline returns false both for a single-line box and for a line break it could
    // not insert. The test of multiline() tells them apart: the second case has already beeped and
    // must count as handled.
    if (key == KEY_ENTER) {
        // A single-line field leaves Enter to the window (its default
        // button).
        if (mods == 0 || mods == SHIFT)
            return auto_indent_newline() || multiline();
        return false;
    }
    if (value_kind != EDIT_VALUE_NONE && (key == '+' || key == '-') && !(mods & CTRL)) {
        // A minus at the very start may be the sign of a number, so it steps the value only if no
        // sign can be meant: the class takes digits alone or with a point, or the minimum is not
        // negative. With a minimum of -10, a general class and the caret at 0, it is typed. A step
        // that fails also lets the character be typed.
        const bool steps = key == '+' || caret != 0 || char_class == EDIT_CLASS_DIGITS ||
                           char_class == EDIT_CLASS_DIGITS_POINT || minimum >= 0;
        if (steps && value_step(key == '+'))
            return true;
    }

    // 9. Typing.
    if (mods & CTRL)
        return false;
    int32_t c = int32_t(key);
    if (key >= 0x10000 || key == KEY_ESCAPE)
        return false;
    // An 8-bit box stores one byte per character here, so the character must convert to exactly
    // one byte of its code page. A result of "?" means there was no match; a real question mark is
    // 0x3F and does not enter this branch. In code page 1252 the euro sign, 0x20AC, becomes 0x80.
    if (!wide() && c >= 0x80) {
        const char16_t u = char16_t(c);
        String narrow;
        if (!wide_to_multibyte(&u, 1, narrow, code_page(), "?", 0) || narrow.length != 1 || narrow.data[0] == '?')
            return false;
        // Through uint8_t the byte stays between 0x80 and 0xFF; a signed char would turn it
        // negative.
        c = uint8_t(narrow.data[0]);
    }
    if (c >= (wide() ? 0x10000 : 0x100))
        return false;
    const bool overwrite = !edit_insert_mode_get() || (options & EDIT_ALWAYS_OVERWRITE);
    const int32_t here = unit_at(caret);
    bool ok;
    // At the end of a line or of the text there is nothing to overwrite, so the character is
    // inserted; overtyping there would swallow the line break and join two lines.
    if (overwrite && caret < length() && here != '\r' && here != '\n')
        ok = char_overtype(c);
    else
        ok = char_type(c);
    if (!ok) {
        edit_beep();
        return true;
    }
    // Reached only after the text has taken the character.
    character_typed(c, modifiers);
    return true;
}

// The new line gets as many tabs as the current line starts with, less the tabs directly after the
// caret, which move down with the rest of the line. With two leading tabs and the caret at the
// line's end, two are added; with the caret between them, 2 - 1 = 1 is added and the other
// follows. At 0 or less a plain line break is typed. Failures beep here, so callers need not.
bool Editbox::auto_indent_newline()
{
    if (!multiline())
        return false;
    if (setting_get_int(SETTING_ID_AUTO_INDENT) == 1) {
        const int32_t line = caret_line_get();
        const int32_t start = line_start_get(line);
        int32_t n = 0;
        for (int32_t p = start; p < length() && unit_at(p) == '\t'; ++p)
            ++n;
        for (int32_t p = caret; p < length() && unit_at(p) == '\t'; ++p)
            --n;
        if (n > 0) {
            std::u16string ins(1, u'\n');
            ins.append(size_t(n), u'\t');
            // The break and its tabs go in with one call, so they are accepted or refused
            // together.
            if (!text_insert(ins.data(), int32_t(ins.size()), INSERT_WIDE, 0)) {
                edit_beep();
                return false;
            }
            return true;
        }
    }
    if (!char_type('\n')) {
        edit_beep();
        return false;
    }
    return true;
}

bool Editbox::page_down(uint32_t modifiers)
{
    if (!multiline() || !is_visible() || (modifiers & ALT))
        return false;
    const int32_t line = caret_line_get();
    const int32_t last = layout_text.line_count() - 1;
    if (line < last) {
        const int32_t visible = std::max(1, layout_text.visible_line_count());
        const int32_t to = (modifiers & CTRL) ? last : std::min(line + visible - 1, last);
        caret_to_line(std::max(to, line + 1), (modifiers & SHIFT) | MOVE_ROUND_FORWARD);
        return true;
    }
    if (!(modifiers & SHIFT))
        selection_clear();
    return false;
}

bool Editbox::page_up(uint32_t modifiers)
{
    if (!multiline() || !is_visible() || (modifiers & ALT))
        return false;
    const int32_t line = caret_line_get();
    if (line > 0) {
        const int32_t visible = std::max(1, layout_text.visible_line_count());
        const int32_t to = (modifiers & CTRL) ? 0 : std::max(0, line - visible + 1);
        caret_to_line(std::min(to, line - 1), modifiers & SHIFT);
        return true;
    }
    if (!(modifiers & SHIFT))
        selection_clear();
    return false;
}

// Replaces the character at the caret. With a selection, a mask, or the caret at the end of the
// text, the work goes to char_type instead.
bool Editbox::char_overtype(int32_t c)
{
    if (has_selection() || masked())
        return char_type(c);
    if (options & EDIT_READ_ONLY)
        return false;
    if ((c < 32 && c != '\t' && c != '\n') || c >= 256)
        return false;
    c = edit_units::case_apply(c, (options & EDIT_UPPER) != 0, (options & EDIT_LOWER) != 0, wide());
    if (caret >= length())
        return char_type(c);
    const int32_t at = caret;
    // The character under the caret may take more than one unit. All of them are replaced by the
    // single new unit, so no half of a pair is left behind, and the caret then moves by 1.
    const int32_t n = char_units_forward(at);
    // change_begin and change_end must stay paired, also when the replacement fails, so nothing
    // between them may return early.
    change_begin(true);
    const bool ok = units_replace(at, n, std::u16string(1, char16_t(c)));
    if (ok) {
        refresh();
        caret_move(at + 1, true);
    }
    change_end();
    return ok;
}

// Fills text only if the dialog slot is set and a pattern was chosen; otherwise it returns false
// and leaves text as it was.
bool Editbox::datetime_format_choose(String& text)
{
    const auto chooser = dialog_slots().datetime_format_choose;
    if (!chooser)
        return false;
    // The time is taken before the dialog opens, so the chooser and the inserted text use the same
    // moment however long the dialog stays up.
    const DateTime when(DateTime::now);
    String pattern;
    if (!chooser(window_nearest(), pattern, when) || pattern.length <= 0)
        return false;
    when.format(text, pattern.data);
    return true;
}

void Editbox::date_time_insert_ask()
{
    // Needed here because key_down handles Ctrl+Shift+D before its own read-only test.
    if (options & EDIT_READ_ONLY)
        return;
    String text;
    if (!datetime_format_choose(text) || text.length == 0)
        return;
    text_insert(text.data, text.length, 0, 0);
}

} // namespace kx
