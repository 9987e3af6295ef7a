#pragma once
// EditboxFormat: the mask of a masked editbox, one element per character
// position, which turns it into a fixed-layout field such as a date or a
// signed decimal number with grouping separators. Characters land only in
// placeholder positions, literals stay where they are, digits left of a
// decimal point enter from the right like a calculator's, and the caret
// rests only where a character can go.
//
// Masks are built in code by the controls that own such an editbox; an
// element whose placeholder character is none of '#', '0' and 'a' is a
// programming error and ends the program through the fatal report.
//
// Texts here are 8-bit: a masked editbox holds one byte per element.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// Element kinds.
constexpr uint32_t FILTER_LITERAL = 0;
constexpr uint32_t FILTER_REQUIRED = 1;         // '#' or '0' a digit, 'a' a letter
constexpr uint32_t FILTER_OPTIONAL_LITERAL = 2; // a grouping separator, blank until a digit stands left of it
constexpr uint32_t FILTER_OPTIONAL = 3;         // as FILTER_REQUIRED, blank form a space
constexpr uint32_t FILTER_SIGN = 4;

// The keypad's plus and minus keys as the sign toggle sees them.
constexpr int FORMAT_KEY_PAD_PLUS = 0x1000006B;
constexpr int FORMAT_KEY_PAD_MINUS = 0x1000006D;

struct EditboxFilter {
    uint32_t kind = FILTER_LITERAL;
    uint8_t character = 0;

    // The character an empty position shows.
    uint8_t blank_char() const;
    bool is_blank(int c) const;
    bool accepts(int c) const;
    bool is_literal() const { return kind == FILTER_LITERAL || kind == FILTER_OPTIONAL_LITERAL || kind == FILTER_SIGN; }
    bool is_placeholder() const { return kind == FILTER_REQUIRED || kind == FILTER_OPTIONAL; }
};

class EditboxFormat {
public:
    int32_t decimal_index = -1;
    int32_t sign_index = -1;
    uint8_t sign_char = 0;
    Vector<EditboxFilter> elements;

    EditboxFormat() = default;
    EditboxFormat(const EditboxFormat& other) { *this = other; }
    EditboxFormat& operator=(const EditboxFormat& other);

    bool empty() const { return elements.count == 0; }
    int32_t count() const { return elements.count; }

    // --- Building ---
    void clear();
    void add(uint32_t kind, uint8_t character);
    void add_placeholder(uint8_t character) { add(FILTER_OPTIONAL, character); }
    void add_literal(uint8_t character, bool optional) { add(optional ? FILTER_OPTIONAL_LITERAL : FILTER_LITERAL, character); }
    void add_sign() { add(FILTER_SIGN, '-'); }

    // --- Texts ---
    String blank_text() const;
    bool is_blank_text(const String& text) const;
    // Rewrites an arbitrary text into mask form; false, text unchanged,
    // when a character does not fit.
    bool reformat(String& text) const;
    bool type_char(String& text, int32_t& pos, int c) const;
    bool overwrite_char(String& text, int32_t& pos, int c) const;
    bool delete_at(String& text, int32_t& pos) const;
    // Deletes from .. to inclusive; the new caret.
    int32_t delete_range(String& text, int32_t from, int32_t to) const;
    // Toggles the sign when c is a sign key; whether it acted.
    bool sign_key(String& text, int c) const;
    void sign_set(String& text, bool negative) const;
    bool skip_to_literal(const String& text, int32_t& pos, int c) const;

    // --- Caret stops ---
    bool is_stop(int32_t pos, const String& text) const;
    int32_t first_stop(const String& text) const;
    int32_t last_stop(const String& text) const;
    void seek_stop(const String& text, int32_t& pos, bool forward) const;
    // -1 left of the decimal point, +1 at or right of it (and everywhere
    // without one).
    int direction(int32_t pos) const { return (decimal_index >= 0 && pos < decimal_index) ? -1 : 1; }

private:
    bool inside(int32_t pos) const { return pos >= 0 && pos < elements.count; }
    const EditboxFilter& at(int32_t pos) const { return *elements.at(pos); }
    bool placeholder_filled(const String& text, int32_t pos) const;
    bool put(String& text, int32_t& pos, int c, int depth) const;
};

} // namespace kx
