/*
 * Checks the String operations that change a text in place: cutting, stripping, case, line breaks,
 * hex, numbers and duplicate lines. Most cases are table rows holding the text before, a lambda
 * that calls the operation, the text after and the returned number; run takes the whole table, and
 * the width flag lets one lambda serve bytes and UTF-16 units. Checks that need more than that
 * build a text with make, read it back with text or units, and use expect_sound on the String
 * itself. The returned number differs by operation, being a flag, a count or a negative code. The
 * realloc hook is the one piece of shared state and must be reset by the test that sets it.
 */
#include "core/text/kx_char.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "platform/runtime/pf_alloc.h"
#include "tests/core/support/string_width_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

using namespace kx;

namespace {

using namespace string_width;
// One edit: the text before, the operation, the text after and its result.
using EditCase = Case;

// These operations shorten the text at a place they search for and return 1 if they found it, 0 if
// the text stayed as it was. Finding the place at index 0 still counts: ":x" becomes empty with
// result 1.
TEST(StringEdit, CuttingAtAFoundPlace)
{
    // The cut_at forms drop the place found along with the rest, while the cut_after forms keep
    // it: "key: value" leaves "key: ". The second argument of cut_at_cstr ignores case when it is
    // 1, so "-- s" finds "-- S" only then. An empty search text or set finds nothing.
    // keep_first_line keeps the break too and takes LF CR as one break. capitalize_first changes
    // ASCII letters only, so byte 0xE9 stays.
    static const EditCase cases[] = {
        {"cut_at_char", k_narrow, "a:b:c", [](String& s, bool) -> int { return s.cut_at_char(':'); }, "a", 1},
        {"cut_at_char", k_narrow, "abc", [](String& s, bool) -> int { return s.cut_at_char(':'); }, "abc", 0},
        {"cut_at_char", k_narrow, ":x", [](String& s, bool) -> int { return s.cut_at_char(':'); }, "", 1},
        {"cut_at_last_char", k_narrow, "a:b:c", [](String& s, bool) -> int { return s.cut_at_last_char(':'); }, "a:b",
            1},
        {"cut_at_cstr", k_narrow, "Text-- Sig", [](String& s, bool) -> int { return s.cut_at_cstr("-- s", 1); }, "Text",
            1},
        {"cut_at_cstr", k_narrow, "Text-- Sig", [](String& s, bool) -> int { return s.cut_at_cstr("-- s", 0); },
            "Text-- Sig", 0},
        {"cut_after_cstr", k_narrow, "key: value", [](String& s, bool) -> int { return s.cut_after_cstr(": "); },
            "key: ", 1},
        {"cut_after_cstr", k_narrow, "key", [](String& s, bool) -> int { return s.cut_after_cstr(""); }, "key", 0},
        {"cut_after_gt", k_narrow, "<a@b> rest>", [](String& s, bool) -> int { return s.cut_after_gt(); }, "<a@b>", 1},
        {"cut_after_last_slash", k_narrow, "a/b/c", [](String& s, bool) -> int { return s.cut_after_last_slash(); },
            "a/b/", 1},
        {"keep_first_line", k_narrow, "one\r\ntwo\n", [](String& s, bool) -> int { return s.keep_first_line(); },
            "one\r\n", 1},
        {"keep_first_line", k_narrow, "one\n\rtwo", [](String& s, bool) -> int { return s.keep_first_line(); },
            "one\n\r", 1},
        {"keep_first_line", k_narrow, "one", [](String& s, bool) -> int { return s.keep_first_line(); }, "one", 0},
        {"cut_at_any_of", k_both, "name <a@b>, x",
            [](String& s, bool w) -> int { return w ? s.cut_at_any_of_w(u"<,") : s.cut_at_any_of("<,"); }, "name ", 1},
        {"cut_at_any_of", k_both, "name",
            [](String& s, bool w) -> int { return w ? s.cut_at_any_of_w(u"") : s.cut_at_any_of(""); }, "name", 0},
        {"cut_at_blank", k_narrow, "word\tnext word", [](String& s, bool) -> int { return s.cut_at_blank(); }, "word",
            1},
        {"cut_at_last_blank", k_narrow, "a b\tc", [](String& s, bool) -> int { return s.cut_at_last_blank(); }, "a b",
            1},
        {"cut_at_last_blank_entry", k_narrow, "a b",
            [](String& s, bool) -> int { return String::cut_at_last_blank_entry(s); }, "a", 1},
        {"cut_at_paren_w", k_wide, "Name (1)", [](String& s, bool) -> int { return s.cut_at_paren_w(); }, "Name ", 1},
        {"cut_at_percent1_w", k_wide, "Sent %1 of %2", [](String& s, bool) -> int { return s.cut_at_percent1_w(); },
            "Sent ", 1},
        {"cut_at_percent1_w", k_wide, "100% 1", [](String& s, bool) -> int { return s.cut_at_percent1_w(); }, "100% 1",
            0},
        {"cut_at_last_comma_w", k_wide, "a,b,c", [](String& s, bool) -> int { return s.cut_at_last_comma_w(); }, "a,b",
            1},
        {"capitalize_first", k_narrow, "mail", [](String& s, bool) -> int { return s.capitalize_first(); }, "Mail", 1},
        {"capitalize_first", k_narrow, "\xE9t\xE9", [](String& s, bool) -> int { return s.capitalize_first(); },
            "\xE9t\xE9", 0},
    };
    run(cases);
}

// The result is mostly the number of characters removed, in units for wide text, so one expected
// number fits both widths: three "--" give 6, not 3. erase_w, remove_last_line and
// remove_first_backquote return only 1 or 0. The remove_before and remove_through forms return -1
// when the place is missing, which keeps that apart from a place at the very start; strip_dir_part
// returns 0 instead.
TEST(StringEdit, Removing)
{
    // Limits are clipped: remove_last(9) on "ab" removes 2, and a negative count removes nothing.
    // The number given to remove_chars_of_w is where the search starts, so 2 spares the dash at
    // index 1, and -5 means the beginning. remove_before_backslashes_w passes the single backslash
    // at index 2 and stops at the run at index 4. On a text without a break, remove_last_line
    // empties it, while remove_first_line leaves it alone.
    static const EditCase cases[] = {
        // Each search resumes where the last removal happened: the "ab"
        // that the removal joins is not searched again.
        {"remove_all_cstr", k_narrow, "aabb", [](String& s, bool) { return s.remove_all_cstr("ab"); }, "ab", 2},
        {"remove_all_cstr", k_narrow, "x--y--z--", [](String& s, bool) { return s.remove_all_cstr("--"); }, "xyz", 6},
        {"remove_all_cstr", k_narrow, "abc", [](String& s, bool) { return s.remove_all_cstr(""); }, "abc", 0},
        {"strip_x86_suffix_w", k_wide, "Program Files (x86)\\App (x86)",
            [](String& s, bool) { return s.strip_x86_suffix_w(); }, "Program Files\\App (x86)", 1},
        {"remove_char", k_both, "a-b--c-",
            [](String& s, bool w) { return w ? s.remove_char_w(u'-') : s.remove_char('-'); }, "abc", 4},
        {"remove_chars_of", k_narrow, "(01) 23-4", [](String& s, bool) { return s.remove_chars_of("() -"); }, "01234",
            4},
        {"remove_chars_of", k_narrow, "abc", [](String& s, bool) { return s.remove_chars_of(nullptr); }, "abc", 0},
        {"remove_chars_of_w", k_wide, "a-b-c", [](String& s, bool) { return s.remove_chars_of_w(u"-", 2); }, "a-bc", 1},
        {"remove_chars_of_w", k_wide, "a-b-c", [](String& s, bool) { return s.remove_chars_of_w(u"-", -5); }, "abc", 2},
        {"remove_if_not", k_both, "t: 12-34",
            [](String& s, bool w) { return w ? s.remove_if_not_w(is_digit) : s.remove_if_not(is_digit); }, "1234", 4},
        {"remove_if_not", k_narrow, "abc", [](String& s, bool) { return s.remove_if_not(nullptr); }, "abc", 0},
        {"remove_last", k_both, "abcdef", [](String& s, bool w) { return w ? s.remove_last_w(2) : s.remove_last(2); },
            "abcd", 2},
        {"remove_last", k_both, "ab", [](String& s, bool w) { return w ? s.remove_last_w(9) : s.remove_last(9); }, "",
            2},
        {"remove_last", k_both, "ab", [](String& s, bool w) { return w ? s.remove_last_w(-1) : s.remove_last(-1); },
            "ab", 0},
        {"erase_w", k_wide, "abcdef", [](String& s, bool) -> int { return s.erase_w(1, 2); }, "adef", 1},
        {"erase_w", k_wide, "abcdef", [](String& s, bool) -> int { return s.erase_w(2, KX_ALL); }, "ab", 1},
        {"erase_w", k_wide, "abc", [](String& s, bool) -> int { return s.erase_w(4, 1); }, "abc", 0},
        {"remove_first_line", k_narrow, "l1\r\nl2\r\n", [](String& s, bool) { return s.remove_first_line(); }, "l2\r\n",
            4},
        {"remove_first_line", k_narrow, "only", [](String& s, bool) { return s.remove_first_line(); }, "only", 0},
        {"remove_last_line", k_narrow, "l1\r\nl2", [](String& s, bool) -> int { return s.remove_last_line(); },
            "l1\r\n", 1},
        {"remove_last_line", k_narrow, "only", [](String& s, bool) -> int { return s.remove_last_line(); }, "", 1},
        {"remove_first_backquote", k_both, "a`b`",
            [](String& s, bool w) -> int { return w ? s.remove_first_backquote_w() : s.remove_first_backquote(); },
            "ab`", 1},
        {"remove_first_backquote", k_both, "ab",
            [](String& s, bool w) -> int { return w ? s.remove_first_backquote_w() : s.remove_first_backquote(); },
            "ab", 0},
        {"strip_leading_zeros", k_narrow, "-0042", [](String& s, bool) { return s.strip_leading_zeros(); }, "-42", 2},
        {"strip_leading_zeros", k_narrow, "", [](String& s, bool) { return s.strip_leading_zeros(); }, "", 0},
        {"remove_before_cstr", k_narrow, "junk Subject: x",
            [](String& s, bool) { return s.remove_before_cstr("subject:", false); }, "Subject: x", 5},
        {"remove_before_cstr", k_narrow, "junk Subject: x",
            [](String& s, bool) { return s.remove_before_cstr("subject:", true); }, "junk Subject: x", -1},
        {"remove_before_backslashes_w", k_wide, "C:\\a\\\\\\b",
            [](String& s, bool) { return s.remove_before_backslashes_w(); }, "\\\\\\b", 4},
        {"remove_before_char", k_narrow, "x <a@b>", [](String& s, bool) { return s.remove_before_char('<'); }, "<a@b>",
            2},
        {"remove_through_char", k_both, "k=v",
            [](String& s, bool w) { return w ? s.remove_through_char_w(u'=') : s.remove_through_char('='); }, "v", 2},
        {"remove_through_char", k_both, "kv",
            [](String& s, bool w) { return w ? s.remove_through_char_w(u'=') : s.remove_through_char('='); }, "kv", -1},
        {"remove_before_last_of", k_narrow, "a,b;c", [](String& s, bool) { return s.remove_before_last_of(",;"); },
            ";c", 3},
        {"remove_before_last_of", k_narrow, "abc", [](String& s, bool) { return s.remove_before_last_of(",;"); }, "abc",
            -1},
        {"remove_through_last_of_w", k_wide, "To: Name <a@b>",
            [](String& s, bool) { return s.remove_through_last_of_w(); }, "<a@b>", 9},
        {"strip_dir_part", k_both, "C:\\dir/sub\\file.txt",
            [](String& s, bool w) { return w ? s.strip_dir_part_w() : s.strip_dir_part(); }, "file.txt", 11},
        {"strip_dir_part", k_both, "file.txt",
            [](String& s, bool w) { return w ? s.strip_dir_part_w() : s.strip_dir_part(); }, "file.txt", 0},
        {"remove_before_last_dot_w", k_wide, "a.tar.gz", [](String& s, bool) { return s.remove_before_last_dot_w(); },
            ".gz", 5},
        {"remove_through_last_char", k_narrow, "a/b/c", [](String& s, bool) { return s.remove_through_last_char('/'); },
            "c", 4},
    };
    run(cases);
}

// An affix is removed only if it matches in full, and the result is 1 or 0. Removing one must also
// work when nothing is left, as with "Re" from "Re".
TEST(StringEdit, StrippingAffixes)
{
    // An explicit count decides the prefix length, so "Rex" with 2 strips "Re". With "Re\0x" and 3
    // the text "Re" must stay: its length is 2, and the zero in the prefix may not be matched with
    // the terminator behind it. A single quote satisfies strip_enclosing as both ends, but
    // strip_enclosing2 needs both characters. "<!-->" has five characters and its two markers need
    // seven, so they may not share the dashes. Line break stripping takes one break: CR LF or LF
    // CR together, but only one of two LF.
    static const EditCase cases[] = {
        {"strip_first_char", k_both, "\"q",
            [](String& s, bool w) -> int { return w ? s.strip_first_char_w(u'"') : s.strip_first_char('"'); }, "q", 1},
        {"strip_last_char", k_both, "q\"",
            [](String& s, bool w) -> int { return w ? s.strip_last_char_w(u'"') : s.strip_last_char('"'); }, "q", 1},
        {"strip_last_char", k_both, "",
            [](String& s, bool w) -> int { return w ? s.strip_last_char_w(u'"') : s.strip_last_char('"'); }, "", 0},
        {"strip_switch_prefix", k_both, "-s",
            [](String& s, bool w) -> int { return w ? s.strip_switch_prefix_w() : s.strip_switch_prefix(); }, "s", 1},
        {"strip_switch_prefix", k_both, "\\s",
            [](String& s, bool w) -> int { return w ? s.strip_switch_prefix_w() : s.strip_switch_prefix(); }, "\\s", 0},
        {"strip_prefix", k_both, "Re: hi",
            [](String& s, bool w) -> int {
                // KX_ALL takes the prefix up to its terminator instead of a counted length.
                return w ? s.strip_prefix_w(u"Re: ", KX_ALL) : s.strip_prefix("Re: ", KX_ALL);
            },
            "hi", 1},
        {"strip_prefix", k_both, "Re: hi",
            [](String& s, bool w) -> int {
                // The plain form compares exactly, so "RE: " does not match "Re: ".
                return w ? s.strip_prefix_w(u"RE: ", KX_ALL) : s.strip_prefix("RE: ", KX_ALL);
            },
            "Re: hi", 0},
        {"strip_prefix longer than the text", k_both, "Re",
            [](String& s, bool w) -> int {
                // The text ends inside the prefix; the operation must notice this and leave the
                // two characters alone.
                return w ? s.strip_prefix_w(u"Re: ", KX_ALL) : s.strip_prefix("Re: ", KX_ALL);
            },
            "Re", 0},
        {"strip_prefix n", k_both, "Re: hi",
            [](String& s, bool w) -> int { return w ? s.strip_prefix_w(u"Rex", 2) : s.strip_prefix("Rex", 2); }, ": hi",
            1},
        {"strip_prefix n above length", k_both, "Re",
            [](String& s, bool w) -> int { return w ? s.strip_prefix_w(u"Re\0x", 3) : s.strip_prefix("Re\0x", 3); },
            "Re", 0},
        {"strip_prefix the whole text", k_both, "Re",
            [](String& s, bool w) -> int { return w ? s.strip_prefix_w(u"Re", 2) : s.strip_prefix("Re", 2); }, "", 1},
        {"strip_prefix_i", k_both, "rE: hi",
            [](String& s, bool w) -> int {
                // Only the comparison ignores case; what remains of the text keeps its own
                // spelling.
                return w ? s.strip_prefix_i_w(u"Re: ", KX_ALL) : s.strip_prefix_i("Re: ", KX_ALL);
            },
            "hi", 1},
        {"strip_prefix_i", k_both, "rE: hi",
            [](String& s, bool w) -> int {
                // A null prefix is accepted and strips nothing, even with KX_ALL, where a length
                // would have to be read from it.
                return w ? s.strip_prefix_i_w(nullptr, KX_ALL) : s.strip_prefix_i(nullptr, KX_ALL);
            },
            "rE: hi", 0},
        {"strip_prefix_string", k_both, "abc",
            [](String& s, bool w) -> int {
                // The prefix String must have the same width as the text, so it is made with the
                // matching flag.
                return w ? s.strip_prefix_string_w(make("ab", true)) : s.strip_prefix_string(make("ab", false));
            },
            "c", 1},
        {"strip_prefix_string_i", k_both, "ABc",
            [](String& s, bool w) -> int {
                return w ? s.strip_prefix_string_i_w(make("ab", true)) : s.strip_prefix_string_i(make("ab", false));
            },
            "c", 1},
        {"strip_suffix", k_narrow, "file.txt", [](String& s, bool) -> int { return s.strip_suffix(".txt", KX_ALL); },
            "file", 1},
        {"strip_suffix", k_narrow, "file.TXT", [](String& s, bool) -> int { return s.strip_suffix(".txt", KX_ALL); },
            "file.TXT", 0},
        {"strip_suffix_string", k_narrow, "file.txt",
            [](String& s, bool) -> int { return s.strip_suffix_string(make(".txt", false)); }, "file", 1},
        {"strip_suffix_i", k_both, "file.TXT",
            [](String& s, bool w) -> int {
                // The same suffix with its case changed stays in place in the plain strip_suffix
                // row above, and goes here.
                return w ? s.strip_suffix_i_w(u".txt", KX_ALL) : s.strip_suffix_i(".txt", KX_ALL);
            },
            "file", 1},
        {"strip_suffix_string_i", k_narrow, "file.TXT",
            [](String& s, bool) -> int { return s.strip_suffix_string_i(make(".txt", false)); }, "file", 1},
        {"strip_switch_s_w", k_wide, "dir /s", [](String& s, bool) -> int { return s.strip_switch_s_w(); }, "dir", 1},
        {"strip_switch_s_w", k_wide, "dir /S", [](String& s, bool) -> int { return s.strip_switch_s_w(); }, "dir /S",
            0},
        {"strip_enclosing", k_both, "\"",
            [](String& s, bool w) -> int { return w ? s.strip_enclosing_w(u'"') : s.strip_enclosing('"'); }, "", 1},
        {"strip_enclosing", k_both, "\"a b\"",
            [](String& s, bool w) -> int { return w ? s.strip_enclosing_w(u'"') : s.strip_enclosing('"'); }, "a b", 1},
        {"strip_enclosing", k_both, "\"a b",
            [](String& s, bool w) -> int { return w ? s.strip_enclosing_w(u'"') : s.strip_enclosing('"'); }, "\"a b",
            0},
        {"strip_enclosing2", k_both, "<a@b>",
            [](String& s, bool w) -> int {
                return w ? s.strip_enclosing2_w(u'<', u'>') : s.strip_enclosing2('<', '>');
            },
            "a@b", 1},
        {"strip_enclosing2", k_both, ">",
            [](String& s, bool w) -> int {
                // A lone closing character is not enough: without the opening one the text stays.
                return w ? s.strip_enclosing2_w(u'<', u'>') : s.strip_enclosing2('<', '>');
            },
            ">", 0},
        {"strip_enclosing_cstr_w", k_wide, "<!--x-->",
            [](String& s, bool) -> int { return s.strip_enclosing_cstr_w(u"<!--", u"-->"); }, "x", 1},
        {"strip_enclosing_cstr_w overlapping", k_wide, "<!-->",
            [](String& s, bool) -> int { return s.strip_enclosing_cstr_w(u"<!--", u"-->"); }, "<!-->", 0},
        {"strip_line_break", k_both, "a\r\n",
            [](String& s, bool w) -> int { return w ? s.strip_line_break_w() : s.strip_line_break(); }, "a", 1},
        {"strip_line_break", k_both, "a\n\r",
            [](String& s, bool w) -> int { return w ? s.strip_line_break_w() : s.strip_line_break(); }, "a", 1},
        {"strip_line_break", k_both, "a\n\n",
            [](String& s, bool w) -> int { return w ? s.strip_line_break_w() : s.strip_line_break(); }, "a\n", 1},
        {"strip_leading_line_break", k_narrow, "\n\ra",
            [](String& s, bool) -> int { return s.strip_leading_line_break(); }, "a", 1},
        {"strip_leading_line_break", k_narrow, "\r\ra",
            [](String& s, bool) -> int { return s.strip_leading_line_break(); }, "\ra", 1},
        {"strip_leading_line_break", k_narrow, "a\r",
            [](String& s, bool) -> int { return s.strip_leading_line_break(); }, "a\r", 0},
    };
    run(cases);
}

// The result counts the characters that changed, not the letters seen. "don't STOP" gives 4: d, T,
// O and P, since the S is already a capital.
TEST(StringEdit, CaseOfTheWholeText)
{
    // The ascii forms leave high bytes alone. The latin1 forms also pair 0xC4 with 0xE4, and 0x9F
    // with 0xFF; that last capital has its place in Windows-1252, as strict Latin-1 has none. A
    // sentence starts again after the full stop, which makes the w of "wORLD" a capital. An
    // apostrophe does not start a new word, so "don't" becomes "Don't" and not "Don'T".
    static const EditCase cases[] = {
        {"to_lower_ascii", k_narrow, "ABC \xC4", [](String& s, bool) { return s.to_lower_ascii(); }, "abc \xC4", 3},
        {"to_upper_ascii", k_narrow, "abc \xE4", [](String& s, bool) { return s.to_upper_ascii(); }, "ABC \xE4", 3},
        {"to_lower_latin1", k_narrow, "A\xC4\x9F", [](String& s, bool) { return s.to_lower_latin1(); }, "a\xE4\xFF", 3},
        {"to_upper_latin1", k_narrow, "a\xE4\xFF", [](String& s, bool) { return s.to_upper_latin1(); }, "A\xC4\x9F", 3},
        {"to_lower", k_wide, "AB\xC4", [](String& s, bool) { return s.to_lower_w(); }, "ab\xE4", 3},
        {"to_upper", k_wide, "ab\xE4", [](String& s, bool) { return s.to_upper_w(); }, "AB\xC4", 3},
        {"sentence_case", k_both, "hELLO. wORLD",
            [](String& s, bool w) { return w ? s.sentence_case_w() : s.sentence_case(); }, "Hello. World", 10},
        {"sentence_case_latin1", k_narrow, "\xE9T\xC9", [](String& s, bool) { return s.sentence_case_latin1(); },
            "\xC9t\xE9", 3},
        {"title_case", k_both, "don't STOP", [](String& s, bool w) { return w ? s.title_case_w() : s.title_case(); },
            "Don't Stop", 4},
        {"title_case_latin1", k_narrow, "\xE9t\xC9", [](String& s, bool) { return s.title_case_latin1(); }, "\xC9t\xE9",
            2},
    };
    run(cases);
}

// A break may be CR LF, LF CR, or either character alone, and the pairs are formed from left to
// right. So "\n\r\n\r" is two LF CR breaks, not an LF, a CR LF and a CR.
TEST(StringEdit, LineBreaksAndBlanks)
{
    // The counts differ in meaning. crlf_normalize counts the breaks it rewrote, so an existing CR
    // LF adds nothing. line_breaks_to_lf counts the characters saved: "\r\n\r" becomes "\n\n" with
    // result 1, as the lone CR is only replaced. join_lines counts breaks turned into blanks, not
    // those dropped at the ends. unwrap_lines adds no blank where one or a tab already stands.
    // Rows ending in ", 0" call operations whose result is not checked; the comma supplies a fixed
    // number.
    static const EditCase cases[] = {
        {"crlf_normalize", k_both, "a\nb\rc\r\nd\n\re",
            [](String& s, bool w) { return w ? s.crlf_normalize_w() : s.crlf_normalize(); }, "a\r\nb\r\nc\r\nd\r\ne",
            3},
        {"crlf_normalize", k_both, "\n\n",
            [](String& s, bool w) { return w ? s.crlf_normalize_w() : s.crlf_normalize(); }, "\r\n\r\n", 2},
        {"crlf_normalize", k_both, "a\r\nb",
            [](String& s, bool w) { return w ? s.crlf_normalize_w() : s.crlf_normalize(); }, "a\r\nb", 0},
        {"crlf_normalize", k_both, "\n\r\n\r",
            [](String& s, bool w) { return w ? s.crlf_normalize_w() : s.crlf_normalize(); }, "\r\n\r\n", 2},
        {"line_breaks_to_lf", k_both, "\r\n\r",
            [](String& s, bool w) { return w ? s.line_breaks_to_lf_w() : s.line_breaks_to_lf(); }, "\n\n", 1},
        {"line_breaks_to_lf", k_both, "a\n\rb\nc\r",
            [](String& s, bool w) { return w ? s.line_breaks_to_lf_w() : s.line_breaks_to_lf(); }, "a\nb\nc\n", 1},
        {"join_lines", k_both, "\r\na\r\nb\n\rc\rd\ne\n",
            [](String& s, bool w) { return w ? s.join_lines_w() : s.join_lines(); }, "a b c d e", 4},
        {"unwrap_lines", k_narrow, "\r\nline one\r\nline two \r\n\r\nthree\n",
            [](String& s, bool) { return s.unwrap_lines(), 0; }, "line one line two three", 0},
        {"unwrap_lines", k_narrow, "a\r\n\tb", [](String& s, bool) { return s.unwrap_lines(), 0; }, "a\tb", 0},
        {"collapse_spaces", k_both, "a  b   c  ",
            [](String& s, bool w) { return w ? s.collapse_spaces_w() : s.collapse_spaces(); }, "a b c ", 4},
        {"normalize_blanks", k_narrow, " \ta\r\n\r\nb  c\t", [](String& s, bool) { return s.normalize_blanks(), 0; },
            "a b c", 0},
    };
    run(cases);
}

// Negative results tell the failures apart: -1 for an odd number of digits, -2 for a character
// that is not a hex digit. Zero is a success with nothing to decode.
TEST(StringEdit, HexDecodeChecksItsInput)
{
    // The characters of the given set are removed before the check, and that removal stays after a
    // failure: "4 g" ends as "4g" with -2. The digits themselves are left undecoded in that case.
    static const EditCase cases[] = {
        {"hex_decode", k_narrow, "4a 6B", [](String& s, bool) { return s.hex_decode(" "); }, "\x4A\x6B", 2},
        {"hex_decode odd", k_narrow, "4a6", [](String& s, bool) { return s.hex_decode(" "); }, "4a6", -1},
        {"hex_decode not hex", k_narrow, "4g", [](String& s, bool) { return s.hex_decode(" "); }, "4g", -2},
        {"hex_decode set gone", k_narrow, "4 g", [](String& s, bool) { return s.hex_decode(" "); }, "4g", -2},
        {"hex_decode empty", k_narrow, "", [](String& s, bool) { return s.hex_decode(" "); }, "", 0},
    };
    run(cases);
    // Digits of both cases may be mixed, and the first decoded byte is zero, so the result cannot
    // be checked as a C string.
    String s = make("00fF\r\n", false);
    EXPECT_EQ(s.hex_decode("\r\n"), 2);
    // The explicit length of 2 is needed, since a std::string built from the literal alone would
    // end at the zero byte and be empty.
    EXPECT_EQ(text(s, false), std::string("\0\xFF", 2));
}

// Covers each byte value once, including zero and those above 127, where a signed char or a
// terminator could spoil the conversion.
TEST(StringEdit, HexEncodeAndDecodeRoundTripEveryByte)
{
    std::string all;
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    String s = make(all, false);
    s.hex_encode();
    // Two digits for each of 256 bytes. This must be an ASSERT, since substr(504) below throws if
    // the text is shorter than that.
    ASSERT_EQ(s.length, 512);
    EXPECT_EQ(text(s, false).substr(0, 8), "00010203");
    // The last four bytes, in the final eight digits from 504 to 511; they also fix the digits as
    // upper case.
    EXPECT_EQ(text(s, false).substr(504), "FCFDFEFF");
    expect_sound(s);
    // With a null set no characters are skipped, and the result is the decoded length in bytes.
    EXPECT_EQ(s.hex_decode(nullptr), 256);
    EXPECT_EQ(text(s, false), all);
}

// The in-place decoders of outside text need no memory: when the allocator
// will not give back the room a shorter text frees, the text keeps its
// larger buffer, and the decoding still succeeds.
void* always_fail(void*, size_t) { return nullptr; }

TEST(StringEdit, InPlaceDecodersNeedNoMemory)
{
    std::string hex, escaped, plain;
    // Each round adds one J, 0x4A, in three spellings: two characters of hex, three with the
    // backslash, one plain. The decoded texts need only 3000 bytes where the inputs hold 6000 and
    // 9000, so there is much room to give back.
    for (int i = 0; i < 3000; ++i) {
        hex += "4a";
        escaped += "\\4A";
        plain += 'J';
    }
    // Both texts are built before the hook is set, because making them needs the allocator to
    // work.
    String h = make(hex, false);
    String e = make(escaped, false);
    // From here until the reset every reallocation that goes through the hook fails. Nothing
    // between the two calls may leave the test early, or the tests that follow would inherit the
    // failing allocator.
    pf_realloc_hook_set(always_fail);
    // The result is kept and checked after the reset, so that the checks themselves run with
    // normal memory.
    const int decoded = h.hex_decode(nullptr);
    e.unescape_hex();
    pf_realloc_hook_set(nullptr);
    EXPECT_EQ(decoded, 3000);
    EXPECT_EQ(text(h, false), plain);
    EXPECT_EQ(text(e, false), plain);
    // A buffer larger than its text is still a valid state, and the String must remain consistent
    // in it.
    expect_sound(h);
    expect_sound(e);
}

// Follows one text through the changes of width. The steps build on each other, so their order
// matters.
TEST(StringEdit, WideningAndNarrowing)
{
    String s = make("a\xE9", false);
    // Each byte becomes the unit of the same value: 0xE9 turns into 0x00E9, with no sign extension
    // and no code page.
    s.widen_in_place();
    EXPECT_EQ(units(s), u"a\u00E9");
    expect_sound(s);

    s.byte_swap_w();
    // 0x0061 becomes 0x6100 and 0x00E9 becomes 0xE900.
    EXPECT_EQ(units(s), u"\u6100\uE900");
    // A second swap undoes the first; without it the low bytes taken below would both be zero.
    s.byte_swap_w();

    // Returns the narrowed text as a new String; the check on s two lines down shows that the
    // source keeps its units.
    String low = s.to_low_bytes();
    EXPECT_EQ(text(low, false), "a\xE9");
    EXPECT_EQ(units(s), u"a\u00E9");

    String w;
    // 0x0141 does not fit in a byte. Narrowing keeps its low half, 0x41, which is why an A appears
    // in the result.
    w.set_w(u"x\u0141y", 3);
    w.append_bytes("z", 1); // an odd last byte stays
    w.narrow_low_bytes();
    EXPECT_EQ(text(w, false), "xAyz");
    // The buffer is reduced to the text plus two bytes: length 4, capacity 6.
    EXPECT_EQ(w.capacity, w.length + 2);

    String f = make("secret", false);
    // Every character is overwritten and the length stays at six.
    f.fill('*');
    EXPECT_EQ(text(f, false), "******");
}

TEST(StringEdit, EscapeApostrophes)
{
    String s = make("it's 'x'", false);
    // Returns how many apostrophes were doubled, which is also how much the text grew: from 8
    // characters to 11.
    EXPECT_EQ(s.escape_apostrophes(), 3);
    EXPECT_EQ(text(s, false), "it''s ''x''");
}

// The result is the new number itself. INT_MIN as the default means "change nothing" and is then
// returned, but a sum that wraps can return the same value, so the result alone does not tell the
// two apart.
TEST(StringEdit, NumbersInsideAText)
{
    // The arguments are the amount to add, the default and whether a minus is plain text: "item-7"
    // plus 1 is "item-6", or "item-8" when the minus is ignored. Leading zeros keep the width, so
    // 007 becomes 008 and 005 less 10 becomes -005. Without a number the default is appended as it
    // is, not added to. The wide twin has no default and appends the amount. increment_number_w
    // takes the first number at or after the given index: 0 finds the 1 of "v1.9", and 3 finds the
    // 9.
    static const EditCase cases[] = {
        {"signed", k_narrow, "item-7", [](String& s, bool) { return s.add_to_trailing_number(1, 0, false); }, "item-6",
            -6},
        {"no sign", k_narrow, "item-7", [](String& s, bool) { return s.add_to_trailing_number(1, 0, true); }, "item-8",
            8},
        {"keeps zeros", k_narrow, "file007", [](String& s, bool) { return s.add_to_trailing_number(1, 0, false); },
            "file008", 8},
        {"grows", k_narrow, "x99", [](String& s, bool) { return s.add_to_trailing_number(1, 0, false); }, "x100", 100},
        {"zeros after the sign", k_narrow, "v005",
            [](String& s, bool) { return s.add_to_trailing_number(-10, 0, false); }, "v-005", -5},
        {"wraps", k_narrow, "n2147483647", [](String& s, bool) { return s.add_to_trailing_number(1, 0, false); },
            "n-2147483648", INT_MIN},
        {"default", k_narrow, "name", [](String& s, bool) { return s.add_to_trailing_number(1, 2, false); }, "name2",
            2},
        {"no default", k_narrow, "name", [](String& s, bool) { return s.add_to_trailing_number(1, INT_MIN, false); },
            "name", INT_MIN},
        {"twin", k_wide, "Copy (9", [](String& s, bool) { return s.add_to_trailing_number_w(1, false); }, "Copy (10",
            10},
        {"twin default", k_wide, "", [](String& s, bool) { return s.add_to_trailing_number_w(-3, false); }, "-3", -3},
        {"increment", k_wide, "v1.9", [](String& s, bool) { return s.increment_number_w(0); }, "v2.9", 2},
        {"increment", k_wide, "v1.9", [](String& s, bool) { return s.increment_number_w(3); }, "v1.10", 10},
        {"increment", k_wide, "v", [](String& s, bool) { return s.increment_number_w(0); }, "v1", 1},
    };
    run(cases);
}

// The flag says whether a number of four digits is grouped too; with false, as in the wide form,
// grouping starts at five.
TEST(StringEdit, GroupThousands)
{
    // Old commas inside the number are removed first, so "1,2345,6" is grouped afresh as
    // "123,456". Grouping applies to the digits before the decimal point, and leading zeros count
    // as digits. A text without a digit is left alone, commas included. The comma operator binds
    // more loosely than the conditional, so the trailing 0 is the result for both widths.
    static const EditCase cases[] = {
        {"four stays", k_both, "1234",
            [](String& s, bool w) { return w ? s.group_thousands_w() : s.group_thousands(false), 0; }, "1234", 0},
        {"five", k_both, "12345",
            [](String& s, bool w) { return w ? s.group_thousands_w() : s.group_thousands(false), 0; }, "12,345", 0},
        {"signed", k_both, " -12345.7",
            [](String& s, bool w) { return w ? s.group_thousands_w() : s.group_thousands(false), 0; }, " -12,345.7", 0},
        {"regroups", k_both, "1,2345,6",
            [](String& s, bool w) { return w ? s.group_thousands_w() : s.group_thousands(false), 0; }, "123,456", 0},
        {"in a text", k_both, "Total 1234567 items.",
            [](String& s, bool w) { return w ? s.group_thousands_w() : s.group_thousands(false), 0; },
            "Total 1,234,567 items.", 0},
        {"no digit keeps commas", k_both, "a,b",
            [](String& s, bool w) { return w ? s.group_thousands_w() : s.group_thousands(false), 0; }, "a,b", 0},
        {"group four", k_narrow, "1234", [](String& s, bool) { return s.group_thousands(true), 0; }, "1,234", 0},
        {"group four", k_narrow, "1234567.891", [](String& s, bool) { return s.group_thousands(true), 0; },
            "1,234,567.891", 0},
        {"zero fill", k_narrow, "00001234.50", [](String& s, bool) { return s.group_thousands(true), 0; },
            "00,001,234.50", 0},
        {"six", k_narrow, "123456", [](String& s, bool) { return s.group_thousands(true), 0; }, "123,456", 0},
    };
    run(cases);
}

// Covers the shortest form, a fixed number of decimals and the grouped form, including values that
// could leave a stray minus or an exponent.
TEST(StringEdit, DoubleText)
{
    // Negative zero loses its sign, and 0.0000001 becomes "0" instead of an exponent. The
    // fractions .5 and .125 are exact in binary, so the expected digits do not hang on rounding.
    static const struct {
        double v;
        const char* text;
    } rows[] = {{2.5, "2.5"}, {3.0, "3"}, {-0.0, "0"}, {0.0000001, "0"}, {-1234.125, "-1234.125"}, {100, "100"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Starts from a text with content, so that a setter which appended instead of replacing
        // would show.
        String s = make("old", false);
        s.set_double(row.v);
        EXPECT_EQ(text(s, false), row.text);
        // A precision of -1 asks for the same free form as set_double. The String held bytes until
        // now and is read as units from here on, so its old content must not survive.
        s.set_double_precision_w(-1, row.v);
        EXPECT_EQ(text(s, true), row.text);
    }
    String s;
    s.set_double_precision_w(2, 3.14159);
    EXPECT_EQ(units(s), u"3.14");
    // The sign of negative zero is dropped with fixed decimals as well.
    s.set_double_precision_w(2, -0.0);
    EXPECT_EQ(units(s), u"0.00");
    s.set_double_grouped_w(2, 1234567.891);
    EXPECT_EQ(units(s), u"1,234,567.89");
    // Four digits stay ungrouped, as with group_thousands(false).
    s.set_double_grouped_w(0, 1234);
    EXPECT_EQ(units(s), u"1234");
}

// The first of several equal lines stays with its own break, and the result is the number of lines
// removed.
TEST(StringEdit, RemoveDuplicateLines)
{
    // Lines are compared without their breaks, so the four x lines of "x\r\nx\nx\n\rx\ry" are
    // equal although each ends differently; three go and the first keeps its CR LF. For the same
    // reason a last line without a break matches an earlier one that has it. Empty lines are
    // exempt, and upper and lower case count as different.
    static const EditCase cases[] = {
        {"empty lines stay", k_both, "a\r\nb\r\na\r\n\r\n\r\n",
            [](String& s, bool w) { return w ? s.remove_duplicate_lines_w() : s.remove_duplicate_lines(); },
            "a\r\nb\r\n\r\n\r\n", 1},
        {"last line without a break", k_both, "a\nb\na",
            [](String& s, bool w) { return w ? s.remove_duplicate_lines_w() : s.remove_duplicate_lines(); }, "a\nb\n",
            1},
        {"breaks of any kind", k_both, "x\r\nx\nx\n\rx\ry",
            [](String& s, bool w) { return w ? s.remove_duplicate_lines_w() : s.remove_duplicate_lines(); }, "x\r\ny",
            3},
        {"case counts", k_both, "A\na\nA",
            [](String& s, bool w) { return w ? s.remove_duplicate_lines_w() : s.remove_duplicate_lines(); }, "A\na\n",
            1},
        {"all unique", k_both, "",
            [](String& s, bool w) { return w ? s.remove_duplicate_lines_w() : s.remove_duplicate_lines(); }, "", 0},
    };
    run(cases);
}

TEST(StringEdit, RemoveDuplicateLinesOfALongText)
{
    // Far more lines than the table's first size: the first of each
    // number stays, in order.
    std::string in, expected;
    // A separate model of the right answer: the set decides whether a number is new, and expected
    // collects the first occurrences in order.
    std::set<int> seen;
    int removed = 0;
    // The fixed seed and unsigned arithmetic, which wraps by definition, give the same lines on
    // every run.
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out.
        // With 5000 possible values, at least 15000 of the 20000 lines must be repeats.
        const int v = static_cast<int>((x >> 8) % 5000);
        const std::string line = std::to_string(v) + "\r\n";
        in += line;
        // insert reports true in second only when the number was not yet in the set.
        if (seen.insert(v).second)
            expected += line;
        else
            ++removed;
    }
    for (bool wide : {false, true}) {
        SCOPED_TRACE(string_width::width_name(wide));
        // Each width starts from a fresh copy, because the operation changes the text in place.
        String s = make(in, wide);
        EXPECT_EQ(wide ? s.remove_duplicate_lines_w() : s.remove_duplicate_lines(), removed);
        EXPECT_EQ(text(s, wide), expected);
        expect_sound(s);
    }
}

// Positions refer to the text as it was before the call, not as it shrinks: 0, 2 and 5 take a, c
// and f out of "abcdefg" and leave "bdeg".
TEST(StringEdit, RemoveAtPositions)
{
    Vector<int> positions;
    for (int p : {0, 2, 2, 1, 5, 99, -1})
        positions.add(p);
    // 2 again, then 1 and -1 (not above the last one) and 99 (outside) are
    // passed over.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(string_width::width_name(wide));
        String s = make("abcdefg", wide);
        // In wide text the positions count units, so one list serves both widths. The wide form
        // returns a char pointer as well.
        char* p = wide ? s.remove_at_positions_w(positions) : s.remove_at_positions(positions);
        // The returned pointer is the text's own buffer, not a copy, so the caller must not free
        // it.
        EXPECT_EQ(p, s.data);
        EXPECT_EQ(text(s, wide), "bdeg");
        expect_sound(s);
    }
}

// A text emptied by a removal gives up its buffer and has a null data pointer, whereas clear()
// keeps the buffer. Code that reads data after an edit must allow for null.
TEST(StringEdit, RemovalsLeaveNoBufferWhenNothingIsLeft)
{
    String s = make("aaaa", false);
    EXPECT_EQ(s.remove_char('a'), 4);
    EXPECT_EQ(s.data, nullptr);
    // The same rule reached through a strip operation, which returns a flag instead of a count.
    String t = make("\r\n", false);
    EXPECT_TRUE(t.strip_line_break());
    EXPECT_EQ(t.data, nullptr);
}

} // namespace
