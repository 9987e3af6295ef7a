// The input format of a masked editbox: its elements, the caret stops,
// typing in insert and overwrite mode, deletion, the sign and reformatting.

#include "controls/edit/kx_input_format.h"

#include "core/runtime/kx_fatal.h"

#include <string>

namespace kx {

namespace {

// Checks and edits the text of a masked editbox, matching the byte at index i against mask element
// i. EditboxFilter answers for one element: what it shows while empty and which characters it
// takes. EditboxFormat builds on those answers: type_char goes through the recursive put, which
// pushes characters aside, while delete_at pulls them back together. The caret comes from is_stop
// and the functions that search with it, or from put itself. decimal_index splits the mask, and to
// its left all shifting runs leftwards, so it has to be set before a text is laid out or edited.
bool placeholder_char_valid(uint8_t c) { return c == '#' || c == '0' || c == 'a'; }

[[noreturn]] void bad_filter(uint8_t c) { fatal_error("Bad editbox filter character '%c' (%d)", c, int(c)); }

int char_of(const String& text, int32_t pos)
{
    // The cast keeps characters above 127 positive, so that they compare equal to the unsigned
    // element characters.
    return (pos >= 0 && pos < text.length) ? uint8_t(text.data[pos]) : 0;
}

void char_put(String& text, int32_t pos, int c)
{
    // A write outside the text is dropped, so the text never grows here.
    if (pos >= 0 && pos < text.length)
        text.data[pos] = char(c);
}

} // namespace

// '#' and '0' stand for themselves while empty and 'a' shows '?'. With a required '0', an entered
// zero therefore looks like an empty position, and is_blank reports both as blank.
uint8_t EditboxFilter::blank_char() const
{
    switch (kind) {
    case FILTER_REQUIRED:
        if (!placeholder_char_valid(character))
            bad_filter(character);
        return character == 'a' ? '?' : character;
    case FILTER_OPTIONAL:
        if (!placeholder_char_valid(character))
            bad_filter(character);
        return ' ';
    case FILTER_OPTIONAL_LITERAL:
        return ' ';
    default:
        return character;
    }
}

bool EditboxFilter::is_blank(int c) const
{
    // blank_char returns the element's own character for these kinds, so without this test a
    // literal showing itself would count as blank.
    if (kind == FILTER_LITERAL || kind == FILTER_SIGN)
        return false;
    return c == blank_char();
}

bool EditboxFilter::accepts(int c) const
{
    if (kind == FILTER_REQUIRED || kind == FILTER_OPTIONAL) {
        if (character == '#' || character == '0')
            return c >= '0' && c <= '9';
        if (character == 'a')
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // bad_filter does not return, so a placeholder never reaches the literal comparison below.
        bad_filter(character);
    }
    return c == character;
}

EditboxFormat& EditboxFormat::operator=(const EditboxFormat& other)
{
    // Clearing the elements below would empty the source too if both were the same object.
    if (this == &other)
        return *this;
    decimal_index = other.decimal_index;
    sign_index = other.sign_index;
    sign_char = other.sign_char;
    elements.clear();
    for (int i = 0; i < other.elements.count; ++i)
        elements.add(*other.elements.at(i));
    return *this;
}

void EditboxFormat::clear()
{
    decimal_index = -1;
    sign_index = -1;
    sign_char = 0;
    elements.clear();
}

void EditboxFormat::add(uint32_t kind, uint8_t character)
{
    EditboxFilter f;
    f.kind = kind;
    f.character = character;
    if (kind == FILTER_SIGN) {
        // The count before the add is the index the new element gets. decimal_index has no such
        // step here; it stays as it was.
        sign_index = elements.count;
        sign_char = character;
    }
    elements.add(f);
}

String EditboxFormat::blank_text() const
{
    String out;
    out.set_length(elements.count);
    for (int32_t i = 0; i < elements.count; ++i) {
        const EditboxFilter& e = at(i);
        // Grouping separators and the sign keep this space, so a blank text shows neither until
        // put or a sign function writes them.
        char c = ' ';
        if (e.kind == FILTER_LITERAL)
            c = char(e.character);
        else if (e.is_placeholder())
            c = char(e.blank_char());
        out.data[i] = c;
    }
    return out;
}

bool EditboxFormat::is_blank_text(const String& text) const
{
    // A text longer than the mask is not blank, while a shorter one is judged by the positions it
    // has. Literals are not compared.
    if (text.length > elements.count)
        return false;
    for (int32_t i = 0; i < text.length; ++i)
        if (at(i).is_placeholder() && !at(i).is_blank(char_of(text, i)))
            return false;
    return true;
}

bool EditboxFormat::placeholder_filled(const String& text, int32_t pos) const
{
    return inside(pos) && at(pos).is_placeholder() && !at(pos).is_blank(char_of(text, pos));
}

// A stop is a position where the caret may rest. The decimal point and the position just after it
// count even when no digit is entered; elsewhere an optional element counts only while it is
// filled.
bool EditboxFormat::is_stop(int32_t pos, const String& text) const
{
    if (decimal_index >= 0 && pos == decimal_index)
        return true;
    if (inside(pos)) {
        if (decimal_index >= 0 && pos - 1 == decimal_index)
            return true;
        const EditboxFilter& e = at(pos);
        if (e.kind == FILTER_REQUIRED || (e.kind == FILTER_OPTIONAL && !e.is_blank(char_of(text, pos))))
            return true;
    }
    // Left of the point the neighbour on the left does not make a stop, since digits there grow
    // leftwards from the point.
    if (decimal_index >= 0 && pos < decimal_index)
        return false;
    // Right of the point, or without one, the caret may also stand behind a character, which makes
    // the end of a filled field reachable.
    if (inside(pos - 1)) {
        const EditboxFilter& e = at(pos - 1);
        if (e.kind == FILTER_REQUIRED || (e.kind == FILTER_OPTIONAL && !e.is_blank(char_of(text, pos - 1))))
            return true;
    }
    return false;
}

int32_t EditboxFormat::first_stop(const String& text) const
{
    for (int32_t p = 0; p <= elements.count; ++p)
        if (is_stop(p, text))
            return p;
    // Reached when nothing is a stop, for instance in a mask of empty optional elements without a
    // decimal point, where the caret goes to 0.
    return decimal_index < 0 ? 0 : (decimal_index > elements.count ? elements.count : decimal_index);
}

int32_t EditboxFormat::last_stop(const String& text) const
{
    for (int32_t p = elements.count; p >= 0; --p)
        if (is_stop(p, text))
            return p;
    return decimal_index < 0 ? 0 : (decimal_index > elements.count ? elements.count : decimal_index);
}

void EditboxFormat::seek_stop(const String& text, int32_t& pos, bool forward) const
{
    // The walk keeps one direction and so ends at a stop or past an end. There first_stop or
    // last_stop gives the answer, and their fallback ends the search even when there is no stop at
    // all.
    for (;;) {
        if (pos > elements.count) {
            pos = last_stop(text);
            return;
        }
        if (pos < 0) {
            pos = first_stop(text);
            return;
        }
        if (is_stop(pos, text))
            return;
        pos += forward ? 1 : -1;
    }
}

// Stores c at the first non-literal position from pos, after moving a character already there one
// place further by calling itself. The deepest call writes first, and a refusal comes back before
// anything is written, so a full run of digits leaves the text as it was. pos may have moved on a
// refusal.
bool EditboxFormat::put(String& text, int32_t& pos, int c, int depth) const
{
    const int dir = direction(pos);
    while (inside(pos) && at(pos).is_literal())
        pos += dir;
    if (!inside(pos) || !at(pos).accepts(c))
        return false;
    const int old = char_of(text, pos);
    if (!at(pos).is_blank(old)) {
        int32_t next = pos + dir;
        if (!put(text, next, old, depth + 1))
            return false;
    }
    char_put(text, pos, c);
    // With the mask "###,###." of optional digits and an optional comma, typing 4 at the point of
    // "    123." moves 3, 2 and 1 left. The 1 skips the comma's place and lands at index 2, which
    // makes the comma at 3 show: "  1,234.".
    const int32_t stored = pos;
    // Grouping separators beside the stored character show from now on.
    for (int32_t w = stored - dir; inside(w) && at(w).kind == FILTER_OPTIONAL_LITERAL; w -= dir) {
        char_put(text, w, at(w).character);
        if (dir < 0)
            ++pos;
    }
    // The caret rests on the next place a character can go.
    const int32_t after = pos + 1;
    // Fixed literals are passed over: in "00/00", filling index 1 puts the caret at 3. A separator
    // still hidden, or the end of the mask, leaves it directly behind the stored character.
    for (int32_t p = after;; ++p) {
        if (decimal_index >= 0 && p == decimal_index) {
            pos = p;
            break;
        }
        if (!inside(p)) {
            pos = after;
            break;
        }
        const EditboxFilter& e = at(p);
        if (e.is_placeholder()) {
            pos = p;
            break;
        }
        if (e.kind == FILTER_OPTIONAL_LITERAL && e.is_blank(char_of(text, p))) {
            pos = after;
            break;
        }
    }
    return true;
}

bool EditboxFormat::type_char(String& text, int32_t& pos, int c) const
{
    if (c < 32 || c > 255)
        return false;
    // Left of the point a new digit belongs before the caret, so entry starts one place to the
    // left unless the caret is on an empty placeholder. At the point itself this picks the units
    // digit, from where put shifts the others left.
    if (decimal_index >= 1 && pos >= 1 && pos <= decimal_index) {
        if (pos >= elements.count || at(pos).is_literal() || !at(pos).is_blank(char_of(text, pos)))
            --pos;
    }
    // Both the text and the caret are worked on as copies, so a refused character changes neither.
    String work(text);
    int32_t p = pos;
    if (!put(work, p, c, 0))
        return false;
    text.take(work);
    pos = p;
    return true;
}

bool EditboxFormat::overwrite_char(String& text, int32_t& pos, int c) const
{
    if (c < 32 || c > 255)
        return false;
    // At the decimal point the units digit is the one replaced, and the caret comes back to the
    // point afterwards. Nothing is shifted, unlike in type_char.
    int32_t p = pos;
    if (decimal_index >= 0 && p == decimal_index)
        --p;
    const int dir = direction(p);
    while (inside(p) && at(p).is_literal())
        p += dir;
    if (!inside(p) || !at(p).accepts(c))
        return false;
    char_put(text, p, c);
    ++p;
    seek_stop(text, p, true);
    pos = p;
    return true;
}

// Removes the character at pos and closes the gap from the side away from the decimal point, so
// digits left of the point move right and the others move left. On the point itself it acts on the
// position after it.
bool EditboxFormat::delete_at(String& text, int32_t& pos) const
{
    if (!inside(pos))
        return false;
    if (decimal_index >= 0 && pos == decimal_index) {
        ++pos;
        if (!inside(pos))
            return false;
    }
    if (pos == sign_index) {
        char_put(text, pos, ' ');
        return true;
    }
    if (at(pos).is_literal())
        return false;
    const int dir = direction(pos);
    const uint8_t kind_char = at(pos).character;
    int32_t last = pos;
    for (int32_t q = pos + dir; inside(q); q += dir) {
        const EditboxFilter& e = at(q);
        if (e.kind == FILTER_OPTIONAL_LITERAL)
            continue;
        if (e.kind == FILTER_LITERAL || e.kind == FILTER_SIGN)
            break;
        // Only a run of filled elements with the same placeholder character closes up; a digit is
        // not pulled into a letter's place.
        if (e.character != kind_char || e.is_blank(char_of(text, q)))
            break;
        char_put(text, last, char_of(text, q));
        last = q;
    }
    char_put(text, last, at(last).blank_char());
    if (at(last).kind == FILTER_OPTIONAL || at(last).kind == FILTER_OPTIONAL_LITERAL) {
        // The gap was closed from the left, so the caret steps right to stay before the same
        // following digit. Deleting index 6 of "  1,234." gives "    123." with the caret at 7.
        if (decimal_index >= 0 && pos < decimal_index)
            ++pos;
        // A separator with no digit left of it disappears.
        for (int32_t w = last - dir; inside(w) && at(w).kind == FILTER_OPTIONAL_LITERAL; w -= dir) {
            if (char_of(text, w) == ' ')
                break;
            char_put(text, w, ' ');
            // When the hidden separator lies on the caret's path, the caret steps over it.
            // Deleting the 1 of "  1,234." takes it to 3 and then past the vanished comma to 4.
            const bool far_side = dir < 0 ? w >= pos : w < pos;
            if (far_side)
                pos -= dir;
        }
    }
    return true;
}

int32_t EditboxFormat::delete_range(String& text, int32_t from, int32_t to) const
{
    // Left of the point each deletion pulls in characters from the left, so going upwards leaves
    // those still to be deleted in place. Going downwards would skip some.
    if (decimal_index >= 0) {
        const int32_t stop = (to + 1 < decimal_index) ? to + 1 : decimal_index;
        for (int32_t p = from; p < stop; ++p) {
            int32_t q = p;
            delete_at(text, q);
        }
    }
    // Right of the point the pull comes from the right, so this part runs downwards for the same
    // reason.
    const int32_t low = (from - 1 > decimal_index) ? from - 1 : decimal_index;
    for (int32_t p = to; p > low; --p) {
        int32_t q = p;
        delete_at(text, q);
    }
    // Left of the point the remaining digits have moved right, so the caret goes behind the
    // deleted range, but not past the point.
    if (decimal_index < 0)
        return from;
    if (from <= decimal_index)
        return to < decimal_index ? to + 1 : decimal_index;
    return from > decimal_index + 1 ? from : decimal_index + 1;
}

bool EditboxFormat::sign_key(String& text, int c) const
{
    if (sign_index < 0)
        return false;
    // With '-' as the sign, plus toggles just as minus does; it does not force a positive value.
    const bool counts = c == sign_char ||
                        (sign_char == '-' && (c == '+' || c == FORMAT_KEY_PAD_PLUS || c == FORMAT_KEY_PAD_MINUS));
    if (!counts)
        return false;
    char_put(text, sign_index, char_of(text, sign_index) == sign_char ? ' ' : sign_char);
    return true;
}

void EditboxFormat::sign_set(String& text, bool negative) const
{
    if (sign_index >= 0)
        char_put(text, sign_index, negative ? sign_char : ' ');
}

bool EditboxFormat::skip_to_literal(const String& text, int32_t& pos, int c) const
{
    int32_t last_filled = -1;
    for (int32_t q = pos < 0 ? 0 : pos; inside(q); ++q) {
        const EditboxFilter& e = at(q);
        if (placeholder_filled(text, q))
            last_filled = q;
        // A hidden separator is no target, since the user cannot see it. In "00/00", '/' typed at
        // index 1 takes the caret to 3.
        if (e.is_literal() && e.character == c && (e.kind != FILTER_OPTIONAL_LITERAL || char_of(text, q) != ' ')) {
            if (inside(q + 1) && at(q + 1).is_placeholder())
                pos = q + 1;
            else if (last_filled >= 0)
                pos = last_filled + 1;
            return true;
        }
    }
    return false;
}

bool EditboxFormat::reformat(String& text) const
{
    std::string in;
    bool had_sign = false;
    for (int32_t i = 0; i < text.length; ++i) {
        const int c = uint8_t(text.data[i]);
        // The sign is taken out wherever it stands, so it never has to match an element, and is
        // put back at sign_index at the end.
        if (sign_char && c == sign_char)
            had_sign = true;
        else
            in.push_back(char(c));
    }
    const int32_t n = elements.count;
    std::string out(size_t(n), ' ');
    // One element: its character from the next input character, or false.
    auto take = [&](int32_t k, int32_t& i, int32_t step, bool used_up, bool hide_separator) -> bool {
        const EditboxFilter& e = at(k);
        if (e.kind == FILTER_SIGN) {
            out[size_t(k)] = ' ';
            return true;
        }
        if (e.kind == FILTER_LITERAL || e.kind == FILTER_OPTIONAL_LITERAL) {
            out[size_t(k)] = (e.kind == FILTER_OPTIONAL_LITERAL && (used_up || hide_separator)) ? ' ' : char(e.character);
            // A hidden separator of a text in mask form stands as a space.
            if (!used_up && (uint8_t(in[size_t(i)]) == e.character || (hide_separator && in[size_t(i)] == ' ')))
                i += step;
            return true;
        }
        if (used_up) {
            out[size_t(k)] = char(e.blank_char());
            return true;
        }
        const int c = uint8_t(in[size_t(i)]);
        // The mask character and the blank form pass too, so a partly filled text can be
        // reformatted again.
        if (!e.accepts(c) && c != e.character && c != e.blank_char())
            return false;
        out[size_t(k)] = char(c);
        i += step;
        return true;
    };
    const int32_t len = int32_t(in.size());
    if (decimal_index < 0) {
        int32_t i = 0;
        for (int32_t k = 0; k < n; ++k)
            if (!take(k, i, 1, i >= len, false))
                return false;
    } else {
        // With a decimal point the input is matched from its end, which lines the digits up at the
        // right. For "###,###.##", "1234.56" becomes "  1,234.56", the comma being added when the
        // 1 is still to come.
        int32_t i = len - 1;
        for (int32_t k = n - 1; k >= 0; --k) {
            bool hide = false;
            // A separator is hidden when the next input character would leave the placeholder to
            // its left blank.
            if (i >= 0 && at(k).kind == FILTER_OPTIONAL_LITERAL && inside(k - 1) && at(k - 1).is_placeholder())
                hide = at(k - 1).is_blank(uint8_t(in[size_t(i)]));
            if (!take(k, i, -1, i < 0, hide))
                return false;
        }
    }
    // This has to follow the loops, because take writes a space at the sign element.
    if (had_sign && sign_index >= 0)
        out[size_t(sign_index)] = char(sign_char);
    text.set(out.data(), n);
    return true;
}

} // namespace kx
