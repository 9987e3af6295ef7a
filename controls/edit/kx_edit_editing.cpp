// The editbox's editing operations: typing, inserting and appending text,
// deleting characters, ranges, lines, words and the selection, and copying,
// cutting and pasting through the clipboard.

#include "controls/edit/kx_edit_units.h"
#include "controls/edit/kx_editbox.h"

#include "core/text/kx_codepage.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Holds an editbox's change bracket: whatever way the edit leaves, the
// change_end that pairs the change_begin runs.
class ChangeBracket {
public:
    // With active false neither call runs, so text_insert can turn the bracket off through
    // INSERT_NO_BRACKET without a second code path.
    ChangeBracket(Editbox& e, bool record_undo, bool active = true) : box(e), open(active)
    {
        if (open)
            box.change_begin(record_undo);
    }
    ~ChangeBracket()
    {
        if (open)
            box.change_end();
    }
    // A copy would run change_end a second time for a single change_begin.
    ChangeBracket(const ChangeBracket&) = delete;
    ChangeBracket& operator=(const ChangeBracket&) = delete;

private:
    Editbox& box;
    bool open;
};

} // namespace

// Tab and line break are settled before the range test, which would refuse both as control
// characters. A wide editbox then takes 32 to 0xFFFF, any other 32 to 0xFF, and the character
// class has the last word.
bool Editbox::char_accepted(int32_t& c) const
{
    if (c == '\t')
        return (options & EDIT_TABS) != 0;
    if (c == '\n')
        return multiline();
    if (c < 32 || c >= (wide() ? 0x10000 : 0x100))
        return false;
    return edit_units::class_accepts(char_class, c);
}

// The format works on t, and the layout receives it only once the key is taken. False means the
// key was not a sign for this mask, and char_type goes on to treat it as an ordinary character.
bool Editbox::sign_key(int32_t c)
{
    if (!masked())
        return false;
    String t = layout_text.text;
    if (!format.sign_key(t, c))
        return false;
    ChangeBracket bracket(*this, true);
    layout_text.text_take(t);
    selection_clear();
    refresh();
    return true;
}

// An anchor left on the caret selects nothing; an edit there forgets it,
// so that it never points past the text the edit leaves.
void Editbox::empty_selection_drop()
{
    if (!has_selection() && (select_mode != EDIT_SELECT_NONE || anchor != -1))
        selection_clear();
}

// Typing passes through the filters first, then replaces the selection, then goes through the mask
// or into the plain text. False does not only mean refusal: it is also the answer when the
// character merely moves the caret along a mask's literal.
bool Editbox::char_type(int32_t c)
{
    if (options & EDIT_READ_ONLY)
        return false;
    // Typing over a selection is one step back, not a deletion and then
    // a character.
    struct Compound {
        Editbox& box;
        bool on;
        ~Compound()
        {
            if (on)
                box.undo_resume();
        }
    } compound{*this, has_selection() && undo_nesting == 0};
    if (compound.on) {
        // The step is recorded while the selected text is still there, so a single undo brings it
        // back. The compound object is declared before the brackets and therefore destroyed after
        // them, which resumes undo only once their change_end has run.
        undo_record();
        undo_suspend();
    }
    empty_selection_drop();
    // Tested before anything is deleted, so a refused character leaves the selected text standing.
    if (!char_accepted(c))
        return false;
    if (masked()) {
        if (sign_key(c))
            return true;
        int32_t p = caret;
        if (format.skip_to_literal(layout_text.text, p, c)) {
            selection_delete();
            caret_move(p, true);
            return false;
        }
    }
    // Case is changed only after the class test and the mask's sign and literal tests, which all
    // see the character as it was typed.
    c = edit_units::case_apply(c, (options & EDIT_UPPER) != 0, (options & EDIT_LOWER) != 0, wide());
    const bool at_limit = length() >= limit;
    if (has_selection())
        selection_delete();
    if (at_limit || length() >= limit)
        return false;
    if (masked()) {
        String t = layout_text.text;
        int32_t p = caret;
        // A refusal by the mask drops t and leaves the layout's text as it was.
        if (!format.type_char(t, p, c))
            return false;
        ChangeBracket bracket(*this, true);
        layout_text.text_take(t);
        caret_line_cache = -1;
        refresh();
        caret_move(p, true);
        return true;
    }
    ChangeBracket bracket(*this, true);
    const int32_t at = caret;
    if (!units_replace(at, 0, std::u16string(1, char16_t(c))))
        return false;
    int32_t p = at + 1;
    // A stored line break may take more than one unit: if it takes two, a break typed at 7 puts
    // the caret at 9, not between its halves. Other characters accepted here are a single unit.
    if (c == '\n')
        p = at + std::max(1, char_units_forward(at));
    refresh();
    caret_move(p, true);
    return true;
}

// Replaces the selection, or inserts at the caret, in one of three ways: line by line into a block
// selection, as if typed into a mask, or as one piece into plain text. Only the plain way looks at
// select_mode_after: 2 selects the inserted text, 1 lets the setting decide, 0 selects nothing.
bool Editbox::text_insert(const void* text, int32_t n, uint32_t flags, int32_t select_mode_after)
{
    const bool given_wide = (flags & INSERT_WIDE) || ((flags & INSERT_WIDE_IF_STORED) && wide());
    ChangeBracket bracket(*this, !(flags & INSERT_NO_UNDO), !(flags & INSERT_NO_BRACKET));
    std::u16string u = units_from(text, n, given_wide);
    units_normalize(u);

    if (select_mode == EDIT_SELECT_BLOCK) {
        // One line of text: its trailing line break goes.
        std::vector<std::u16string> lines;
        size_t begin = 0;
        // The loop runs one step past the end to collect the piece after the last break: "a\nb"
        // gives "a" and "b", "a\n" gives "a" and an empty line, and empty text gives one empty
        // line.
        for (size_t i = 0; i <= u.size(); ++i) {
            if (i == u.size() || u[i] == '\n') {
                lines.push_back(u.substr(begin, i - begin));
                begin = i + 1;
            }
        }
        if (lines.size() == 2 && lines[1].empty())
            lines.pop_back();
        const std::vector<BlockSpan> spans = block_spans();
        if (spans.empty())
            return false;
        // The edits in text order: each span's replacement, then the lines
        // left over at the start of the lines after the rectangle, each to
        // its own (past the text's end they become new lines).
        struct Edit {
            int32_t pos, count;
            std::u16string text;
        };
        std::vector<Edit> edits;
        for (size_t i = 0; i < spans.size(); ++i) {
            // A single line is repeated in every span. Otherwise each span gets its own line, and
            // spans without one are emptied: two lines pasted over four spans clear the last two.
            const std::u16string piece = lines.size() == 1 ? lines[0] : (i < lines.size() ? lines[i] : u"");
            edits.push_back(Edit{spans[i].from, spans[i].to - spans[i].from, piece});
        }
        std::u16string tail;
        for (size_t k = spans.size(); k < lines.size(); ++k) {
            const int32_t line = spans.back().line + 1 + int32_t(k - spans.size());
            const int32_t start = layout_text.line_exists(line) ? layout_text.line_start(line) : -1;
            // Only a start beyond the last span keeps the edits in ascending order, which the
            // splice below depends on; a missing line, marked -1, goes to the tail instead.
            if (start > spans.back().to)
                edits.push_back(Edit{start, 0, lines[k]});
            else
                tail += u"\n" + lines[k];
        }
        const std::u16string original = units_get();
        std::u16string copy;
        copy.reserve(original.size() + u.size());
        size_t at = 0;
        int32_t caret_after = 0;
        // Positions refer to the original text, so no edit has to be shifted for those before it.
        // For "abcdef" with two units at 1 becoming "X" and one at 4 becoming "Y", the result is
        // "aXdYf" and caret_after is 4.
        for (const Edit& e : edits) {
            copy.append(original, at, size_t(e.pos) - at);
            copy += e.text;
            caret_after = int32_t(copy.size());
            at = size_t(e.pos + e.count);
        }
        copy.append(original, at, std::u16string::npos);
        if (!tail.empty()) {
            copy += tail;
            caret_after = int32_t(copy.size());
        }
        // Leaves before the selection is dropped or an undo step recorded here, as nothing would
        // change.
        if (copy == original)
            return false;
        if (int32_t(copy.size()) > limit)
            copy.resize(size_t(limit));
        select_mode = EDIT_SELECT_NONE;
        anchor = -1;
        selection_changed_notify();
        undo_record();
        units_store(copy);
        refresh();
        caret_move(caret_after, true);
        return true;
    }

    if (masked()) {
        // A mask holds one character per element: the text goes in as if
        // typed, character by character; what the mask refuses is left out.
        String t = layout_text.text;
        int32_t p = caret;
        if (has_ordinary_selection()) {
            // selection_end is one past the selection while delete_range takes the last position
            // itself: a selection from 2 to 5 deletes 2, 3 and 4.
            p = format.delete_range(t, selection_start(), selection_end() - 1);
        }
        bool typed = false;
        for (char16_t ch : u) {
            const int32_t c = ch;
            // A sign changes t but not p, so the next character still goes where this one would
            // have gone.
            if (format.sign_key(t, c)) {
                typed = true;
                continue;
            }
            // The skip is tried on a copy, so p moves only when a literal was really matched.
            int32_t q = p;
            if (format.skip_to_literal(t, q, c)) {
                p = q;
                continue;
            }
            if (format.type_char(t, p, c))
                typed = true;
        }
        select_mode = EDIT_SELECT_NONE;
        anchor = -1;
        // The comparison catches a selection that was deleted while no character was accepted; the
        // text is then stored although the method returns false.
        if (typed || t.length != layout_text.text.length ||
            std::memcmp(t.data, layout_text.text.data, size_t(t.length)) != 0)
            layout_text.text_take(t);
        caret_line_cache = -1;
        refresh();
        caret_move(p, true);
        selection_changed_notify();
        return typed;
    }

    int32_t start = caret;
    int32_t count = 0;
    if (has_ordinary_selection()) {
        start = selection_start();
        count = selection_end() - start;
    }
    if (start < 0 || start > length())
        return false;
    // What does not fit the limit is cut from the inserted text, never
    // from the text after it, and never half a surrogate pair.
    const int64_t room = std::max<int64_t>(0, int64_t(limit) - (length() - count));
    if (int64_t(u.size()) > room) {
        u.resize(size_t(room));
        if (wide() && !u.empty() && edit_units::is_high(u.back()))
            u.pop_back();
    }
    if (!units_replace(start, count, u))
        return false;
    int32_t mode = select_mode_after;
    if (mode == 1)
        mode = setting_get_bool(SETTING_ID_SELECT_ON_PASTE) ? 2 : 0;
    if (!selectable())
        mode = 0;
    const int32_t c = std::min(length(), start + int32_t(u.size()));
    refresh();
    // An anchor at start with the caret behind the new text selects what was inserted; an anchor
    // of -1 selects nothing.
    selection_set(mode == 2 ? start : -1, c);
    if (caret != c)
        caret_move(c, true);
    return true;
}

// A wide editbox converts the text through its code page and hands over to text_append_w, which
// makes the mask test itself.
bool Editbox::text_append(const char* text, uint32_t flags)
{
    if (!text || !*text)
        return false;
    String w;
    if (wide()) {
        multibyte_to_wide(text, KX_ALL, w, code_page());
        return text_append_w(w.data_w(), flags);
    }
    if (masked())
        return false;
    std::u16string u = units_from(text, -1, false);
    units_normalize(u);
    // The break is added only between two pieces of text: "cd" after "ab" gives a new line, after
    // "ab\n" it adds no second break. The length test must stay ahead of unit_at, which would
    // otherwise be asked for unit -1.
    if ((flags & APPEND_NEW_LINE) && multiline() && length() > 0 && !edit_units::is_break(unit_at(length() - 1)))
        u.insert(u.begin(), u'\n');
    ChangeBracket bracket(*this, true);
    if (!units_replace(length(), 0, u))
        return false;
    if (flags & APPEND_RESET) {
        selection_clear();
        undo_list.clear();
        undo_index = 0;
    }
    refresh();
    return true;
}

// Here the input is wide whatever the editbox stores. The steps mirror the narrow half of
// text_append, so a change to the line break or reset rules belongs in both.
bool Editbox::text_append_w(const char16_t* text, uint32_t flags)
{
    if (!text || !*text || masked())
        return false;
    std::u16string u = units_from(text, -1, true);
    units_normalize(u);
    if ((flags & APPEND_NEW_LINE) && multiline() && length() > 0 && !edit_units::is_break(unit_at(length() - 1)))
        u.insert(u.begin(), u'\n');
    ChangeBracket bracket(*this, true);
    if (!units_replace(length(), 0, u))
        return false;
    if (flags & APPEND_RESET) {
        selection_clear();
        undo_list.clear();
        undo_index = 0;
    }
    refresh();
    return true;
}

// ===== Deletion =====

bool Editbox::char_delete(bool backspace)
{
    if (options & EDIT_READ_ONLY)
        return false;
    empty_selection_drop();
    if (has_selection())
        return selection_delete();
    if (backspace && caret <= 0)
        return false;
    // The step is recorded here, which is why the brackets below are opened with false.
    undo_record();
    int32_t pos = caret;
    if (backspace) {
        if (masked()) {
            pos = caret - 1;
            // Literals cannot be deleted, so backspace walks left to the nearest placeholder: with
            // a literal at 2 and the caret at 3, the character at 1 goes.
            while (pos >= 0 && !(pos < format.count() && format.elements.at(pos)->is_placeholder()))
                --pos;
            if (pos < 0)
                return false;
        } else {
            pos = caret - char_units_back(caret);
            // Backspace stops at first_editable, so the text before it stays.
            if (pos < first_editable || pos == caret)
                return false;
        }
    }
    if (pos < 0 || pos >= length())
        return false;
    if (masked()) {
        String t = layout_text.text;
        int32_t p = pos;
        if (!format.delete_at(t, p))
            return false;
        int32_t target = p;
        // In a mask with a decimal point, backspace at or left of the point leaves the caret in
        // place, and a deletion reaching across it stops the caret at the point. With the point at
        // 5, caret 4 stays at 4, caret 6 with p at 4 goes to 5, and caret 8 with p at 7 goes to 7.
        if (backspace && format.decimal_index >= 0) {
            if (caret <= format.decimal_index)
                target = caret;
            else if (p <= format.decimal_index)
                target = format.decimal_index;
        }
        ChangeBracket bracket(*this, false);
        layout_text.text_take(t);
        caret_line_cache = -1;
        refresh();
        caret_move(target, true);
        return true;
    }
    const int32_t n = char_units_forward(pos);
    ChangeBracket bracket(*this, false);
    if (!layout_text.erase(pos, n))
        return false;
    caret_line_cache = -1;
    refresh();
    caret_move(pos, true);
    return true;
}

// Both ends are inclusive, unlike selection_end and the line ends used elsewhere, so callers pass
// the end less one. Ends outside the text are clamped: -2 to 100 in ten units becomes 0 to 9.
bool Editbox::range_delete(int32_t from, int32_t to)
{
    if (from > to)
        return false;
    from = std::max(from, 0);
    to = std::min(to, length() - 1);
    // Tested again because clamping can empty the range, as it does for an empty text, where to
    // becomes -1.
    if (from > to)
        return false;
    ChangeBracket bracket(*this, true);
    int32_t target = from;
    if (masked()) {
        String t = layout_text.text;
        target = format.delete_range(t, from, to);
        layout_text.text_take(t);
    } else {
        layout_text.erase(from, to - from + 1);
    }
    caret_line_cache = -1;
    // The selection goes even when it lay outside the range, since its positions were those of the
    // longer text.
    select_mode = EDIT_SELECT_NONE;
    anchor = -1;
    selection_changed_notify();
    refresh();
    caret_move(target, true);
    return true;
}

bool Editbox::selection_delete()
{
    if (select_mode == EDIT_SELECT_BLOCK) {
        const std::vector<BlockSpan> spans = block_spans();
        std::u16string copy = units_get();
        const std::u16string original = copy;
        // Erasing from the last span to the first keeps the positions of the spans still to come
        // valid.
        for (size_t i = spans.size(); i-- > 0;)
            copy.erase(size_t(spans[i].from), size_t(spans[i].to - spans[i].from));
        // This also covers an empty list of spans, so spans.front() below has an element.
        if (copy == original)
            return false;
        ChangeBracket bracket(*this, true);
        select_mode = EDIT_SELECT_NONE;
        anchor = -1;
        selection_changed_notify();
        units_store(copy);
        refresh();
        caret_move(spans.front().from, true);
        return true;
    }
    if (!has_ordinary_selection())
        return false;
    return range_delete(selection_start(), selection_end() - 1);
}

bool Editbox::line_delete()
{
    if (!multiline() || (options & EDIT_READ_ONLY))
        return false;
    empty_selection_drop();
    const int32_t line = caret_line_get();
    const int32_t from = layout_text.line_start(line);
    // Here to is one past the end. It takes in the line's own break by reaching to the next line's
    // start; the last line has no next one, and only its own length is erased.
    int32_t to = layout_text.line_exists(line + 1) ? layout_text.line_start(line + 1)
                                                   : from + layout_text.line_length(line);
    if (from < 0 || to <= from)
        return false;
    undo_record();
    ChangeBracket bracket(*this, false);
    selection_clear();
    layout_text.erase(from, to - from);
    caret_line_cache = -1;
    refresh();
    const int32_t last = std::max(0, layout_text.line_count() - 1);
    // The caret keeps its line number, which now holds the line that followed, or goes to the last
    // line if there are fewer.
    if (!caret_to_line(std::min(line, last), 0))
        caret_move(std::min(from, length()), true);
    invalidate();
    return true;
}

bool Editbox::word_delete_left()
{
    // If no word start lies before the caret, everything back to the start of the text goes; at
    // position 0 there is nothing to delete.
    int32_t from = layout_text.word_start_prev(caret, 1);
    if (from >= caret)
        from = 0;
    if (from >= caret)
        return false;
    return range_delete(from, caret - 1);
}

bool Editbox::word_delete_right()
{
    // The mirror of word_delete_left: without a word end after the caret, the rest of the text
    // goes.
    int32_t to = layout_text.word_end_next(caret, 3);
    if (to <= caret)
        to = length();
    if (to <= caret)
        return false;
    return range_delete(caret, to - 1);
}

// ===== Clipboard =====

bool Editbox::clipboard_copy(uint32_t flags)
{
    // A password never leaves its field.
    if (password())
        return false;
    std::u16string out;
    bool whole = (flags & COPY_ALL) != 0;
    // COPY_ALL passes over this whole block, the cutting included, so COPY_CUT has no effect
    // beside it.
    if (!whole) {
        if ((flags & COPY_ONLY_SELECTION) && !has_selection())
            return false;
        const bool line_mode = (flags & COPY_LINE) && !has_selection() && multiline();
        if (line_mode) {
            const int32_t line = caret_line_get();
            const String t = layout_text.line_text(line);
            out = edit_units::of(t, wide());
            // The added break means a copied line is never empty, so an empty line does not fall
            // back to copying the whole text.
            out += u"\r\n";
        } else {
            out = edit_units::of(selection_text_get(), wide());
        }
        // With nothing selected the whole text is copied, but the cut below still removes nothing,
        // as it needs a selection or line mode.
        if (out.empty() && !(flags & COPY_NO_FALLBACK))
            whole = true;
        if ((flags & COPY_CUT) && !(options & EDIT_READ_ONLY)) {
            if (line_mode) {
                const int32_t line = caret_line_get();
                const int32_t from = layout_text.line_start(line);
                const int32_t next = layout_text.line_exists(line + 1) ? layout_text.line_start(line + 1)
                                                                       : from + layout_text.line_length(line);
                if (next > from) {
                    range_delete(from, next - 1);
                    caret_move(from, true);
                }
            } else if (has_selection()) {
                selection_delete();
            }
        }
    }
    // A non-empty copy_text stands in for the text, but only when the whole is copied, not for a
    // selection or a line.
    if (whole)
        out = edit_units::of(copy_text.length ? copy_text : layout_text.text, wide());
    if (!(flags & COPY_EVEN_EMPTY) && out.empty())
        return false;
    out = edit_units::crlf(out);
    const String s = edit_units::to_string(out, wide());
    if (wide())
        return clipboard_set_text_w(s);
    if (!clipboard_set_text(s))
        return false;
    // Other programs read the characters of this code page as they are.
    if (code_page() != CP_WINDOWS_1252) {
        String w;
        // The narrow text is already on the clipboard, so a failed conversion still counts as a
        // successful copy.
        if (string_to_wide(s, w, code_page()))
            clipboard_set(w, PF_CF_UNICODETEXT, CLIPBOARD_KEEP);
    }
    return true;
}

bool Editbox::cut()
{
    // Without a selection a multiline editbox cuts the caret's line, while a single-line one
    // copies its whole text and keeps it. In a read-only editbox this is a plain copy.
    return clipboard_copy(multiline() ? (COPY_CUT | COPY_LINE) : COPY_CUT);
}

bool Editbox::paste_available() { return clipboard_has_text() || clipboard_has_unicode_text(); }

} // namespace kx
