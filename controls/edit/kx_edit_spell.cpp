// The editbox's spell check: the text walked through the speller one
// misspelling at a time, each shown in the spell-check window with the
// speller's suggestions, the user's answer applied, and a report at the
// end. Opening the speller (library and language) is shared with the
// program's other spell-checking windows.

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_spell_check_window.h"

#include "core/numbers/kx_number_parse.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/config/kx_speller.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell.h"
#include "system/time/kx_ticks.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace kx {

namespace {

// Null data becomes an empty string, so the result can go wherever a C string is expected.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

// The String's length counts bytes and a UTF-16 unit takes two, so a length of 10 gives 5 units. A
// null or empty string gives an empty result.
std::u16string units_of(const String& w)
{
    return w.length > 0 && w.data ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

// The download page, only as an https address without control characters:
// the page is the program's own, but it is handed to the desktop's opener,
// which would run anything else it is given.
bool download_page_open(const char* page)
{
    if (!page || std::strncmp(page, "https://", 8) != 0 || !page[8])
        return false;
    // The cast keeps bytes above 0x7F from comparing as negative, and so as control characters,
    // where char is signed.
    for (const char* p = page; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F || *p == ' ')
            return false;
    return shell_open(String::from_cstr(page));
}

bool download_page_set() { return product_info.speller_download_page != nullptr; }

} // namespace

// True only when the speller is there already. Agreeing to open the download page still returns
// false, so the caller gives up this attempt.
bool spell_checker_present_ask(WindowBase* owner)
{
    if (speller_available())
        return true;
    if (message_box_yes_no("Spell Checker",
                           "The spell checker module is not installed.  Would you like to open the website where "
                           "it can be downloaded?",
                           0x2201010, owner, spell_check_icon()))
        (void)download_page_open(product_info.speller_download_page);
    return false;
}

// Makes the speller ready in the configured language. Failures to load are reported here, so a
// caller only has to stop on false.
bool Editbox::spell_check_open(WindowBase* owner)
{
    if (!download_page_set())
        return false;
    const int language = setting_get_int(SETTING_ID_SC_LANGUAGE);
    // Both conditions must hold: after the language setting changes, a speller that is already
    // bound goes through the loading below again.
    if (speller_entry_points_bound() > 0 && speller_get_language() == language)
        return true;
    if (!spell_checker_present_ask(owner))
        return false;
    const DialogSlots& slots = dialog_slots();
    if (slots.busy_open)
        slots.busy_open(owner, "Spell Check", "Opening the spell checker...");
    const bool loaded = speller_load();
    (void)messages_pump();
    // A language is loaded only into a loaded library. The substitute code is never shown, because
    // the !loaded branch returns before the code is looked at.
    const int code = loaded ? speller_load_language(language) : SPELLER_NOT_LINKED;
    // The busy window closes before either error box below can open.
    if (slots.busy_close)
        slots.busy_close();
    if (!loaded) {
        message_box("Error", "Failed to open the spell checker DLL.", MESSAGE_BOX_ERROR, owner, spell_check_icon());
        return false;
    }
    if (code == 0)
        return true;
    String text = String::from_cstr("Failed to load the spell checker language.\r\n");
    text.append(speller_error_text(code));
    if (code == SPELLER_INI_MISSING) {
        text.append_cstr("\r\n");
        text.append(speller_ini_path());
    }
    message_box("Error", text_of(text), MESSAGE_BOX_ERROR, owner, spell_check_icon());
    return false;
}

// Wraps spell_check_run so that the selection stays shown while the spell-check window is in use.
// Password and read-only fields are refused before anything is opened.
int32_t Editbox::spell_check_command(int32_t)
{
    if (!download_page_set() || password() || (options & EDIT_READ_ONLY))
        return SPELL_RUN_NOT_RUN;
    // Only this one bit is saved and put back, so changes made to other options during the run
    // survive.
    const uint32_t kept = options & EDIT_SELECTION_ALWAYS_SHOWN;
    options |= EDIT_SELECTION_ALWAYS_SHOWN;
    const ControlRef self(this);
    const int32_t r = spell_check_run();
    // The run shows windows and pumps messages, so the editbox may be gone by now; its members are
    // touched only if it is alive.
    if (self.alive())
        options = (options & ~EDIT_SELECTION_ALWAYS_SHOWN) | kept;
    return r;
}

void Editbox::selection_blink_set(bool on)
{
    if (on) {
        options2 |= EDIT2_SELECTION_BLINKS;
        blink_tick = tick_count();
        selection_changed_notify();
    } else {
        // The phase bit goes with the blinking bit, so the selection is not left in the middle of
        // a blink.
        options2 &= ~(EDIT2_SELECTION_BLINKS | EDIT2_BLINK_PHASE);
        window_requests_remove(CONTROL_REQUEST_ANIMATION);
    }
    invalidate();
}

// Gives the selection's rectangle with inclusive right and bottom edges. A selection over several
// lines takes the full text width, since its lines begin and end at different places.
bool Editbox::selection_rect_window_get(Rect& out)
{
    if (!has_ordinary_selection() || !parent_get() || text_rect.right < text_rect.left)
        return false;
    const int32_t from = std::min(anchor, caret);
    const int32_t to = std::max(anchor, caret);
    const int32_t first = line_of(from);
    const int32_t last = line_of(to);
    const int32_t lh = std::max(1, layout_text.line_height());
    const int32_t top = text_rect.top + (multiline() ? layout_text.line_y(first) : 0);
    const int32_t bottom = text_rect.top + (multiline() ? layout_text.line_y(last) : 0) + lh - 1;
    int32_t left = text_rect.left;
    int32_t right = text_rect.right;
    if (first == last) {
        // With the text's left edge at 5, a scroll of 10 and the word from x 40 to 90, the result
        // is 35 to 84.
        left = text_rect.left + position_x(from) - layout_text.h_scroll;
        right = text_rect.left + position_x(to) - layout_text.h_scroll - 1;
        right = std::max(right, left);
    }
    out = Rect(left, top, right, bottom);
    return true;
}

// Searches from the start to the end of the text, then from 0 up to the start. Each misspelling is
// selected and shown, and the answer decides where the search goes on. The editbox can be
// destroyed while a window is open, so alive() is tested before members are used again.
int32_t Editbox::spell_check_run()
{
    WindowBase* owner = parent_get();
    if (!spell_check_open(owner))
        return SPELL_RUN_NOT_RUN;
    const ControlRef self(this);

    // The start: the caret, or the first character of the word it stands
    // in (a word character on both sides of it), by the speller's word
    // characters, so that a word with an apostrophe or a hyphen is not
    // entered half-way.
    int32_t start = std::clamp(caret, 0, length());
    auto word_char = [this](int32_t pos) {
        const int32_t c = unit_at(pos);
        // Only units from 1 to 255 are put to the speller; anything else ends the word.
        return c > 0 && c <= 255 && speller_char_continues_word(c);
    };
    if (start > 0 && start < length() && word_char(start) && word_char(start - 1)) {
        int32_t p = layout_text.word_start_prev(start, 1);
        if (p < 0 || p > start)
            p = 0;
        // The layout's word start may still lie inside a word by the speller's rules, so the walk
        // goes on back to the first character that does not continue it.
        while (p > 0 && word_char(p - 1))
            --p;
        start = p;
    }
    int32_t position = start;
    // A check that starts at 0 covers the whole text in one pass and needs no second.
    bool started_at_beginning = start == 0;
    bool second_pass = false;
    bool found_any = false;
    bool length_stale = true;
    bool completed = false;
    int32_t end = 0;
    String converted; // UTF-16 text in the code page, for an old speller
    const bool wide_search = cstr_compare_version(text_of(speller_version()), "4.0") >= 0;
    speller_counters_reset();

    for (;;) {
        if (!self.alive())
            return SPELL_RUN_STOPPED;
        // The end, and the converted copy for an old speller, are worked out again only after a
        // replacement has changed the text.
        if (length_stale) {
            length_stale = false;
            if (wide() && !wide_search) {
                const String w = text_get_wide();
                converted.clear();
                (void)wide_to_multibyte(w.data_w(), w.length / 2, converted, code_page(), "?", 0);
                end = converted.length;
            } else {
                end = length();
            }
        }
        // With the start at 40 in a text of 100, the first pass covers 40 to 100 and the second 0
        // to 40.
        const int32_t pass_limit = second_pass ? start : end;
        int32_t limit = pass_limit;
        if (spell_check_range_adjust(position, limit)) {
            completed = true;
            break;
        }
        // Capped again, so an adjusted limit cannot reach beyond this pass.
        limit = std::min(limit, pass_limit);
        // Nothing left of this pass's range: the search would find nothing.
        const bool range_done = position >= pass_limit;
        int32_t p = position;
        int32_t n = 0;
        if (!range_done && position < limit) {
            if (!wide())
                n = speller_find_misspelling(text_of(layout_text.text), limit, &p);
            else if (wide_search)
                n = speller_find_misspelling_w(text_wide_ptr(), limit, &p);
            else
                n = speller_find_misspelling(text_of(converted), limit, &p);
        }
        if (n <= 0) {
            // The search moves the position forward (or leaves it); one
            // further when it did not, so that the loop always ends.
            position = p > position ? p : position + 1;
            // The first pass ends here by going back to 0, unless it began there; the second ends
            // the check.
            if (range_done || position >= pass_limit) {
                if (second_pass || started_at_beginning) {
                    completed = true;
                    break;
                }
                started_at_beginning = true;
                second_pass = true;
                position = 0;
            }
            continue;
        }

        // A misspelled word of n units at p.
        WaitCursor wait;
        found_any = true;
        if (!layout_text.wrap)
            (void)caret_move(p, false);
        selection_set(p, p + n);
        selection_blink_set(true);
        // Held as UTF-16 whatever the text's storage, so the window and the speller calls below
        // take one form.
        String misspelled;
        if (wide() && wide_search) {
            misspelled.set_w(text_wide_ptr() + p, n);
        } else {
            const String& bytes = wide() ? converted : layout_text.text;
            (void)multibyte_to_wide(text_of(bytes) + p, n, misspelled, code_page());
        }
        String field; // the word field's text as the window ended
        int32_t answer;
        std::unique_ptr<SpellCheckWindow> window;
        // An installed runner answers in place of the window; the field starts as the misspelled
        // word in case the runner leaves it alone.
        if (SpellCheckWindow::Runner runner = SpellCheckWindow::runner_get()) {
            wait.end();
            field = misspelled;
            answer = runner(misspelled, field);
        } else {
            window = std::make_unique<SpellCheckWindow>();
            Rect r;
            if (selection_rect_window_get(r) && owner) {
                const int32_t grow = owner->shadow_size_get();
                r = Rect(r.left - grow, r.top - grow, r.right + grow, r.bottom + grow);
                owner->rect_to_screen_scaled(r);
                window->rect_request_set(r);
            }
            window->word_set_w(misspelled);
            char* list = speller_find_similar_w(misspelled);
            window->suggestions_set(list);
            // The suggestion list is the caller's to release, through the speller's own function.
            if (list)
                speller_free(list);
            (void)messages_pump_no_input();
            wait.end();
            answer = window->run(owner);
            field = window->word_field.text_get_wide();
        }
        if (!self.alive())
            return SPELL_RUN_STOPPED;
        selection_blink_set(false);

        // This stands outside the switch so that break leaves the loop; completed stays false, but
        // the report still appears.
        if (answer == SPELL_RESULT_STOP)
            break;
        switch (answer) {
        case SPELL_RESULT_ADD: {
            const String& text = field;
            // The user may have edited the word, so the field's text is tested and added, not the
            // word found.
            if (!speller_is_misspelled_w(text)) {
                const std::u16string message = u"The word \"" + units_of(text) + u"\" is already in the dictionary.";
                message_box_w(u"Error", message.c_str(), MESSAGE_BOX_ERROR, owner, spell_check_icon());
                position = p; // the same misspelling again
            } else {
                speller_add_word_w(text);
                position = p + n;
            }
            break;
        }
        case SPELL_RESULT_IGNORE_ALL:
            // Takes the word as found in the text, not the field's text.
            speller_add_ignore_w(misspelled);
            position = p + n;
            break;
        case SPELL_RESULT_IGNORE:
            position = p + n;
            break;
        case SPELL_RESULT_CHANGE: {
            const std::u16string replacement = units_of(field);
            const int32_t units = static_cast<int32_t>(replacement.size());
            (void)undo_record();
            (void)range_replace_w(replacement.c_str(), units, p, n, true);
            if (!self.alive())
                return SPELL_RUN_STOPPED;
            selection_set(p, p + units);
            length_stale = true;
            speller_words_fixed_increment();
            // The search resumes after the new text: "teh" at 10 replaced by "their" goes on at
            // 15, not 13. An empty field removes the word and goes on at p.
            position = p + units;
            break;
        }
        default:
            // Any other answer searches again from the same word.
            position = p;
            break;
        }
    }

    // The report, after a stop too.
    String report = String::from_cstr("Spell check completed on ");
    report.append(String::from_int64_grouped(speller_words_checked()));
    report.append_cstr(" words.");
    if (!found_any) {
        report.append_cstr("\r\nNo misspelled words found.");
    } else if (speller_words_fixed() != 0) {
        // When words were found but none fixed, neither extra line is added and the report gives
        // only the count checked.
        report.append_cstr("\r\n");
        report.append_int(speller_words_fixed());
        report.append_cstr(" misspelled words were fixed.");
    }
    message_box("Spell Check", text_of(report), MESSAGE_BOX_INFORMATION, owner, spell_check_icon());
    return completed ? SPELL_RUN_COMPLETED : SPELL_RUN_STOPPED;
}

} // namespace kx
