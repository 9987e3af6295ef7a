// Search expressions: parsing into KeywordPhrase trees and evaluation in
// three-valued logic.

#include "core/search/kx_search_expr.h"

#include "core/text/kx_char.h"
#include "core/streams/kx_stream.h"
#include "core/search/kx_text_find.h"

namespace kx {

namespace {

// A word: bytes up to a blank or ',' (taken, not kept), a ')' (left for the
// group to end on) or the end of the data.
void read_word(MemoryStream& in, String& word)
{
    const int64_t start = in.position;
    int64_t end = start;
    while (in.more()) {
        const uint8_t c = in.peek_u8();
        if (c == ')')
            break;
        ++in.position;
        if (is_blank_char(c) || c == ',')
            break;
        // Moves only past bytes that belong to the word, so "ab,c" gives "ab" while the position
        // already stands on the c.
        end = in.position;
    }
    if (end > start)
        word.set(in.data.data + start, static_cast<int>(end - start));
}

void drop_last(KeywordPhrase& group) { group.remove_range(group.count - 1, group.count - 1); }

// Reads terms until a ')' or the end of the data, so an unclosed group is accepted, and at the top
// level a stray ')' ends the parse with the rest unread.
bool parse_group(KeywordPhrase& group, MemoryStream& in, int depth, bool& too_deep)
{
    group.clear();
    in.skip_blanks();
    while (in.more() && !in.match_char(')')) {
        KeywordPhrase* child = group.add_new();
        if (in.match_char('+'))
            child->mode = 2;
        // Tested after '+', so "+-x" ends with mode 0; in "-+x" the '+' becomes part of the word.
        if (in.match_char('-'))
            child->mode = 0;
        bool kept = true;
        if (in.match_char('(')) {
            if (depth + 1 > k_search_expr_max_depth) {
                too_deep = true;
                return false;
            }
            parse_group(*child, in, depth + 1, too_deep);
            if (too_deep)
                return false;
            // Nested groups without terms are removed, since evaluation takes a node with count 0
            // for a text term.
            if (child->count == 0) {
                drop_last(group);
                kept = false;
            }
        } else {
            String words;
            // An unclosed quote fails just after the opening byte, so read_word goes on from there
            // without the quote.
            if (!in.read_quoted('"', words))
                read_word(in, words);
            if (words.length == 0) {
                drop_last(group);
                in.skip_blanks();
                // The loop still advances: read_word took at least one byte or stopped at a ')',
                // which the loop condition takes.
                continue;
            }
            child->text.take(words);
        }
        in.skip_blanks();
        if (in.match_text("or ")) {
            // Skipped for a dropped group, because child no longer points to a member of the list.
            if (kept)
                child->or_next = 1;
        } else {
            in.match_text("and ");
        }
        in.skip_blanks();
    }
    return group.count > 0;
}

} // namespace

int tristate_and(int a, int b)
{
    if (a == 0 || b == 0)
        return TRISTATE_FALSE;
    return a == 2 && b == 2 ? TRISTATE_TRUE : TRISTATE_UNKNOWN;
}

int tristate_or(int a, int b)
{
    if (a == 2 || b == 2)
        return TRISTATE_TRUE;
    return a != 0 || b != 0 ? TRISTATE_UNKNOWN : TRISTATE_FALSE;
}

int tristate_not(int a)
{
    if (a == 2)
        return TRISTATE_FALSE;
    return a <= 0 ? TRISTATE_TRUE : TRISTATE_UNKNOWN;
}

int tristate_normalize(int a) { return a == 0 || a == 2 ? a : TRISTATE_UNKNOWN; }

bool search_terms_parse(KeywordPhrase& group, MemoryStream& in)
{
    bool too_deep = false;
    if (parse_group(group, in, 0, too_deep))
        return true;
    // The recursion stopped midway, so the partial tree is discarded.
    if (too_deep)
        group.clear();
    return false;
}

int search_term_evaluate(const KeywordPhrase& node, const char* text, int len)
{
    int value;
    if (node.count == 0)
        value = text_find(text, len == KX_ALL ? -1 : len, node.text.data, node.text.length, 0, FIND_IGNORE_CASE,
                          nullptr) >= 0
                    ? TRISTATE_TRUE
                    : TRISTATE_FALSE;
    else
        value = search_group_evaluate(node, text, len);
    return node.mode == 0 ? tristate_not(value) : value;
}

// Joins strictly left to right, with no precedence of "and" over "or": "a or b c" is (a or b) and
// c, so with a true and c false the result is false. The or_next of the last term is never read,
// which makes a trailing "or " harmless.
int search_group_evaluate(const KeywordPhrase& group, const char* text, int len)
{
    if (group.count == 0)
        return TRISTATE_UNKNOWN;
    int result = search_term_evaluate(*group.at(0), text, len);
    for (int k = 1; k < group.count; ++k) {
        const int value = search_term_evaluate(*group.at(k), text, len);
        result = group.at(k - 1)->or_next ? tristate_or(result, value) : tristate_and(result, value);
    }
    return result;
}

} // namespace kx
