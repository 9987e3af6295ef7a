#pragma once
// Finding merge code ("[[" ... "]]" blocks) in a template's text: the
// preview's plain-text walk, the caret tests of the editors and the wrap of
// a merged body. A run of three or more '[' (or ']') opens (or closes)
// nothing, and a double-quoted stretch inside a block never closes it.
// Positions are indexes into the text; characters outside it count as 0.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>

namespace ostrel {

// Whether the text holds two '[' in a row; false for a null or empty text.
bool qmerge_text_has_code(const char* text);
bool qmerge_text_has_code_w(const char16_t* text);

// The next opener at or after from (the first "[[" followed by a character
// other than '['), or -1.
int qmerge_code_open_find(const kx::String& text, int from);
// The next "]]" at or after from, double-quoted stretches skipped, or -1.
int qmerge_code_close_find(const kx::String& text, int from);
// Narrows [start, end) to the plain text that follows start: past any blocks
// that open at start, up to the next opener. Nothing plain left gives
// start == end.
void qmerge_plain_span(const kx::String& text, int& start, int& end);

// Whether position pos lies inside a code block. The walk takes a bracket
// pair whole, so the second '[' of an opener already counts as inside and
// the second ']' of a closer as outside.
template <class C> bool qmerge_inside_code_units(const C* text, int64_t length, int64_t pos)
{
    bool inside = false;
    const int64_t end = pos < length ? pos : length;
    int64_t i = 0;
    while (i < end) {
        const C c = text[i];
        if (inside && c == C('"')) {
            // A doubled quote inside the stretch is a literal one.
            int64_t k = i + 1;
            for (; k < length; ++k) {
                if (text[k] != C('"'))
                    continue;
                if (k + 1 < length && text[k + 1] == C('"')) {
                    ++k;
                    continue;
                }
                break;
            }
            i = k + 1;
            continue;
        }
        const C awaited = inside ? C(']') : C('[');
        ++i;
        if (c != awaited)
            continue;
        if (i >= length)
            break;
        const C second = text[i++];
        if (second != awaited)
            continue;
        if (i >= length || text[i] != awaited) {
            inside = !inside;
        } else {
            while (i < length && text[i] == awaited)
                ++i;
        }
    }
    return inside;
}

bool qmerge_inside_code(const kx::String& text, int pos);
inline bool qmerge_inside_code(const std::u16string& text, int64_t pos)
{
    return pos > 0 && qmerge_inside_code_units(text.data(), int64_t(text.size()), pos);
}

// The name of the function whose call stands at the caret (on its name or
// just after its '('), or an empty text.
kx::String qmerge_function_at(const kx::String& text, int pos);

// A name holding a blank, '-' or '/' is enclosed in '{' and '}' so that code
// can name it.
void qmerge_name_brace(kx::String& name);

// The comparison of a written operator: "=" 1, "!=" 2, "<=" and "=<" 3,
// ">=" and "=>" 4, "<" 5, ">" 6 (the Var comparison's codes), byte for
// byte; -1 for any other text and for null.
int relational_operator_code(const char* text);
// The keyword of a block kind in error messages: 1 "IF", 2 "WHILE", 3 "DO",
// 4 "ELSEIF"; "" for any other kind.
const char* qmerge_block_keyword(int kind);

} // namespace ostrel
