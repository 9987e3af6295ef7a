/*
 * Checks the String methods that read, write, cut, split, trim, compare and escape parts of a
 * text. Tables of small lambdas run an operation in the widths a row allows and compare its
 * result, the text left behind and, where there is one, the piece or the moved index. Byte and
 * wide methods share the same expectations, with indexes and counts in units for the wide ones.
 * Much of the rest concerns limits: indexes outside the text, lengths that would overflow, null
 * sources, and arguments that point into the text being changed. The escaping test ends with
 * random bytes that must survive a round trip, drawn from a fixed seed.
 */
#include "core/numbers/kx_numeric.h"
#include "core/string/kx_string.h"
#include "core/string/kx_string_parts.h"
#include "platform/runtime/pf_fatal.h"
#include "tests/core/support/string_width_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kx;

namespace {

using namespace string_width;

// One operation on a text: what it returns (as an int; a piece it hands
// back goes to piece), the text left behind and the piece.
struct PartCase {
    const char* name;
    // A mask of k_narrow and k_wide; a row for a method that exists in one width must leave the
    // other bit out.
    int widths;
    // A C string, so a table row cannot hold an embedded zero; tests that need one build a
    // std::string with an explicit length.
    const char* in;
    // A plain function pointer, so the lambdas cannot capture. The return type must be exactly
    // int, which is why lambdas that return a bool spell out "-> int".
    int (*op)(String& s, bool wide, String& piece);
    int result;
    const char* out;
    // Stays "" for operations that hand back nothing, which also checks that they left the piece
    // alone.
    const char* piece;
};

// Taking the array by reference lets the compiler supply its size, so a row can be added without a
// count to keep in step.
template <size_t N> void run(const PartCase (&cases)[N])
{
    for (const PartCase& c : cases) {
        for (bool wide : {false, true}) {
            if (!(c.widths & (wide ? k_wide : k_narrow)))
                continue;
            SCOPED_TRACE(std::string(c.name) + " on \"" + c.in + "\", " + string_width::width_name(wide));
            String s = make(c.in, wide);
            // A new empty piece for each run, so nothing from the row before can satisfy the
            // comparison.
            String piece;
            EXPECT_EQ(c.op(s, wide, piece), c.result);
            EXPECT_EQ(text(s, wide), c.out);
            EXPECT_EQ(text(piece, wide), c.piece);
            expect_sound(s);
            expect_sound(piece);
        }
    }
}

TEST(StringParts, ValuesAtAnIndex)
{
    String s = make(std::string("\x01\x02\x03\x04\x05", 5), false);
    // The low byte comes first: bytes 02 03 04 05 read as 0x05040302, while u32_be_at reads them
    // the other way round.
    EXPECT_EQ(s.u32_at(1), 0x05040302u); // length - 4: the last four bytes
    // From index 2 just three bytes are left, so the read fails and returns all ones. Four stored
    // FF bytes would give the same value, so callers who must tell them apart have to check the
    // range.
    EXPECT_EQ(s.u32_at(2), 0xFFFFFFFFu);
    EXPECT_EQ(s.u32_at(-1), 0xFFFFFFFFu);
    EXPECT_EQ(s.u32_be_at(0), 0x01020304u);
    EXPECT_EQ(s.u32_be_at(2), 0xFFFFFFFFu);
    // The index counts bytes, not units, and may be odd: bytes 04 05 at index 3 make 0x0504.
    EXPECT_EQ(s.unit_at_byte(3), 0x0504);
    EXPECT_EQ(s.unit_at_byte(4), 0xFFFF);
    EXPECT_EQ(s.u16_be_at(3), 0x0405);
    EXPECT_EQ(s.u16_be_at(-2), 0xFFFF);
    EXPECT_TRUE(s.set_u32_at(1, 0xA1B2C3D4u));
    // A1B2C3D4 is stored from its low byte up, D4 C3 B2 A1, so u32_at reads back what set_u32_at
    // wrote.
    EXPECT_EQ(text(s, false), std::string("\x01\xD4\xC3\xB2\xA1", 5));
    EXPECT_FALSE(s.set_u32_at(2, 0));

    EXPECT_EQ(s.char_at(0), '\x01');
    // Outside the text the result is 0, the same as for a stored zero byte. Index 5 is already
    // outside, since it equals the length.
    EXPECT_EQ(s.char_at(5), 0);
    EXPECT_EQ(s.char_at(-1), 0);
    EXPECT_TRUE(s.set_char_at(4, 'z'));
    EXPECT_FALSE(s.set_char_at(5, 'z'));
    EXPECT_EQ(s.ptr_at(4), s.data + 4);
    EXPECT_EQ(s.ptr_at(5), nullptr);
    // The arguments are a start and a count: 3 + 3 passes the length 5, 3 + 2 just reaches it.
    EXPECT_TRUE(s.is_range_outside(3, 3));
    EXPECT_FALSE(s.is_range_outside(3, 2));
    EXPECT_TRUE(s.is_range_outside(-1, 1));
    // 1 + INT_MAX does not fit in an int; a check that simply added the two would overflow.
    EXPECT_TRUE(s.is_range_outside(1, INT_MAX));

    String w = make("ab", true);
    EXPECT_EQ(w.char_at_w(1), u'b');
    EXPECT_EQ(w.char_at_w(2), 0);
    EXPECT_EQ(w.ptr_at_w(1), w.data_w() + 1);
    EXPECT_EQ(w.ptr_at_w(2), nullptr);
    EXPECT_TRUE(w.set_char_at_w(0, u'\u0141'));
    EXPECT_FALSE(w.set_char_at_w(2, u'x'));
    EXPECT_TRUE(w.set_first_unit_w(u'Z'));
    EXPECT_EQ(units(w), u"Zb");
    String one = make("x", false);
    // The text holds a single byte, too little for one unit, so nothing may be written.
    EXPECT_FALSE(one.set_first_unit_w(u'Z'));
    String empty;
    empty.terminate_w();
    // Terminating a String without a buffer must not create one.
    EXPECT_EQ(empty.data, nullptr);
}

// Writes to stderr because that is the stream a gtest death test matches against.
void print_report(const char* message)
{
    std::fprintf(stderr, "[report]%s[/report]", message);
}

TEST(StringPartsDeathTest, PointerOutsideTheTextIsABrokenInvariant)
{
    String s = make("abc", false);
    EXPECT_EQ(s.ptr_at_checked(2), s.data + 2);
    // The statement runs in a child process, so the handler set there does not reach the other
    // tests. Index 3 equals the length and counts as outside. The expected module and line are
    // part of the message text, so changing either in ptr_at_checked breaks this match.
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            s.ptr_at_checked(3);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Module: kx_core\r\nLine: 20418"));
}

TEST(StringParts, GrowingAndInserting)
{
    String s = make("ab", false);
    char* p = s.grow_by_or_null(3);
    // The pointer leads to the first new byte, behind the old text; the caller has to fill the
    // three bytes before the text is read.
    ASSERT_EQ(p, s.data + 2);
    std::memcpy(p, "cde", 3);
    EXPECT_EQ(text(s, false), "abcde");
    EXPECT_EQ(s.grow_by_or_null(-1), nullptr);
    // The length 5 plus INT_MAX does not fit in an int. Like the negative count, it is refused
    // with null and the text stays as it was.
    EXPECT_EQ(s.grow_by_or_null(INT_MAX), nullptr);
    EXPECT_EQ(text(s, false), "abcde");

    // The room opens at the front, so the pointer equals data, and the caller writes the two bytes
    // itself.
    EXPECT_EQ(s.insert_room(2), s.data);
    std::memcpy(s.data, "<<", 2);
    // The count comes first and the index second: two zeros go in at index 3, behind "<<a".
    EXPECT_TRUE(s.insert_zeros(2, 3));
    EXPECT_EQ(text(s, false), std::string("<<a\0\0bcde", 9));
    EXPECT_EQ(s.insert_room(0), nullptr);

    String path = make("\\dir", false);
    path.prepend_drive_of(make("C:\\x", false));
    EXPECT_EQ(text(path, false), "C:\\dir");
    // The strings go in front in the order given, and the null pointer ends the list; without it
    // the call would read past its arguments.
    path.prepend_strs("\\\\", "srv", nullptr);
    EXPECT_EQ(text(path, false), "\\\\srvC:\\dir");
    // A source inside the text is read before the text moves.
    path.prepend_strs(path.data + 2, "|", nullptr);
    // data + 2 pointed at "srvC:\\dir" inside the old text, which ran to its end; after it come
    // the "|" and the whole old text.
    EXPECT_EQ(text(path, false), "srvC:\\dir|\\\\srvC:\\dir");

    String r = make("hello world", false);
    // Returns the length of the new text, 3 for "bye", not the number of bytes replaced.
    EXPECT_EQ(r.replace_cstr(0, 5, "bye"), 3);
    EXPECT_TRUE(r.replace_string(4, KX_ALL, make("all", false)));
    EXPECT_EQ(text(r, false), "bye all");
    // One byte at index 3, the blank, gives way to three dashes: index, removed count, character,
    // inserted count.
    EXPECT_TRUE(r.replace_fill(3, 1, '-', 3));
    EXPECT_TRUE(r.splice_fill(0, 0, '>', 1));
    EXPECT_EQ(text(r, false), ">bye---all");
    EXPECT_FALSE(r.replace_fill(-1, 1, 'x', 1));
    // The result is the length of "x" although index 99 changes nothing, so a nonzero value does
    // not prove that the text was edited.
    EXPECT_EQ(r.replace_cstr(99, 0, "x"), 1);
    EXPECT_EQ(text(r, false), ">bye---all");
    expect_sound(r);
}

TEST(StringParts, GrowingAndInsertingUnits)
{
    String s = make("ad", true);
    // The count is in units, and the pointer leads behind the two old ones; filling them turns
    // "ad" into "adef".
    char16_t* p = s.grow_by_w(2);
    ASSERT_EQ(p, s.data_w() + 2);
    p[0] = u'e';
    p[1] = u'f';
    EXPECT_TRUE(s.insert_fill_w(1, u'-', 2));
    EXPECT_EQ(units(s), u"a--def");
    // KX_ALL as the last argument takes the source up to its zero, so "bc" replaces the two
    // dashes.
    EXPECT_TRUE(s.replace_w(1, 2, u"bc", KX_ALL));
    EXPECT_TRUE(s.replace_with_char_w(5, KX_ALL, u'!'));
    EXPECT_EQ(units(s), u"abcde!");
    EXPECT_TRUE(s.replace_string_w(0, 1, make("AA", true)));
    EXPECT_EQ(s.replace_cstr_w(0, 2, u"\u00C4"), 1);
    // A negative index is taken as the front here, while make_room_w below refuses one.
    EXPECT_TRUE(s.insert_char_w(u'[', -4));
    // Index 7 equals the length and appends; further down, index 11 lies beyond a length of 10 and
    // is refused.
    EXPECT_TRUE(s.insert_cstr_w(u"]", 7));
    EXPECT_EQ(units(s), u"[\u00C4bcde!]");
    // The first number is the index, the second the most units to take, so "xyz" gives just "xy".
    EXPECT_TRUE(s.insert_cstr_max_w(u"xyz", 1, 2));
    EXPECT_EQ(units(s), u"[xy\u00C4bcde!]");
    EXPECT_FALSE(s.insert_cstr_w(u"x", 11));
    // Removes the three units "[xy" and leaves room for one, which the next line fills before the
    // text is read.
    EXPECT_TRUE(s.make_room_w(0, 3, 1));
    s.data_w()[0] = u'<';
    EXPECT_EQ(units(s), u"<\u00C4bcde!]");
    EXPECT_FALSE(s.make_room_w(-1, 0, 1));
    // A null source inserts nothing whatever its count says, but the units from index 1 to the end
    // are still removed.
    EXPECT_TRUE(s.replace_w(1, KX_ALL, nullptr, 5));
    EXPECT_EQ(units(s), u"<");
    expect_sound(s);
}

TEST(StringParts, CuttingAndTakingPieces)
{
    // Methods differ in what they do when the character is absent: take_after_char then takes
    // nothing, take_until_char the whole text. The separator stays with take_until_char, while
    // take_field_semicolon drops it. ellipsize counts its three dots, so 8 keeps five digits; a
    // limit of 2 still gives "...", longer than asked. Inside quotes a doubled quote stands for
    // one, and a missing closing quote lets the piece run to the end.
    static const PartCase cases[] = {
        {"mid", k_both, "abcdef", [](String& s, bool w, String& p) { return p = w ? s.mid_w(2, 3) : s.mid(2, 3), 0; },
            0, "abcdef", "cde"},
        {"mid to the end", k_both, "abcdef",
            [](String& s, bool w, String& p) { return p = w ? s.mid_w(-2, KX_ALL) : s.mid(-2, KX_ALL), 0; }, 0,
            "abcdef", "abcdef"},
        {"mid outside", k_both, "abc",
            [](String& s, bool w, String& p) { return p = w ? s.mid_w(3, 1) : s.mid(3, 1), 0; }, 0, "abc", ""},
        {"cut", k_both, "abcdef", [](String& s, bool w, String& p) { return p = w ? s.cut_w(1, 2) : s.cut(1, 2), 0; },
            0, "adef", "bc"},
        {"cut", k_both, "abcdef", [](String& s, bool w, String& p) { return p = w ? s.cut_w(4, 99) : s.cut(4, 99), 0; },
            0, "abcd", "ef"},
        {"ellipsize", k_narrow, "0123456789", [](String& s, bool, String&) -> int { return s.ellipsize(8); }, 1,
            "01234...", ""},
        {"ellipsize", k_narrow, "0123456789", [](String& s, bool, String&) -> int { return s.ellipsize(10); }, 0,
            "0123456789", ""},
        {"ellipsize small", k_narrow, "0123", [](String& s, bool, String&) -> int { return s.ellipsize(2); }, 1, "...",
            ""},
        {"truncate_w", k_wide, "abcd", [](String& s, bool, String&) -> int { return s.truncate_w(2); }, 1, "ab", ""},
        {"truncate_w", k_wide, "abcd", [](String& s, bool, String&) -> int { return s.truncate_w(4); }, 0, "abcd", ""},
        {"take_after_char", k_narrow, "k:v:w", [](String& s, bool, String& p) { return p = s.take_after_char(':'), 0; },
            0, "k:", "v:w"},
        {"take_after_char", k_narrow, "kv", [](String& s, bool, String& p) { return p = s.take_after_char(':'), 0; }, 0,
            "kv", ""},
        {"take_from_hash", k_narrow, "page#top", [](String& s, bool, String& p) { return p = s.take_from_hash(), 0; },
            0, "page", "#top"},
        {"take_until_char", k_narrow, "k:v", [](String& s, bool, String& p) { return p = s.take_until_char(':'), 0; },
            0, ":v", "k"},
        {"take_until_char", k_narrow, "kv", [](String& s, bool, String& p) { return p = s.take_until_char(':'), 0; }, 0,
            "", "kv"},
        {"take_until_semicolon_w", k_wide, "a;b",
            [](String& s, bool, String& p) { return p = s.take_until_semicolon_w(), 0; }, 0, ";b", "a"},
        {"take_field_semicolon", k_both, "a;b;c",
            [](String& s, bool w, String& p) {
                // The comma keeps the assignment to p and yields 0 for the result column, since
                // the method returns the piece itself.
                return p = w ? s.take_field_semicolon_w() : s.take_field_semicolon(), 0;
            },
            0, "b;c", "a"},
        {"take_field_semicolon", k_both, "abc",
            [](String& s, bool w, String& p) {
                return p = w ? s.take_field_semicolon_w() : s.take_field_semicolon(), 0;
            },
            0, "", "abc"},
        {"take_enclosed_tail", k_both, "f(a)(b)",
            [](String& s, bool w, String& p) -> int {
                // The method returns whether it found an enclosed tail, and the piece comes back
                // through p; the last pair is taken, so "f(a)" keeps its own brackets.
                return w ? s.take_enclosed_tail_w(u'(', u')', p) : s.take_enclosed_tail('(', ')', p);
            },
            1, "f(a)", "b"},
        {"take_enclosed_tail", k_both, "f(a)x",
            [](String& s, bool w, String& p) -> int {
                // The text must end with the closing character; the "x" behind it makes the call
                // fail with text and piece untouched.
                return w ? s.take_enclosed_tail_w(u'(', u')', p) : s.take_enclosed_tail('(', ')', p);
            },
            0, "f(a)x", ""},
        {"take_enclosed_tail", k_both, "\"a\"",
            [](String& s, bool w, String& p) -> int {
                // Opening and closing character are the same, so the search for the opening one
                // must not stop at the closing quote it started from.
                return w ? s.take_enclosed_tail_w(u'"', u'"', p) : s.take_enclosed_tail('"', '"', p);
            },
            1, "", "a"},
        {"take_enclosed_tail", k_both, ")",
            [](String& s, bool w, String& p) -> int {
                // A closing character with no opening one before it is not a tail, and the text
                // stays whole.
                return w ? s.take_enclosed_tail_w(u'(', u')', p) : s.take_enclosed_tail('(', ')', p);
            },
            0, ")", ""},
        {"take_quoted_at", k_narrow, "x \"a\"\"b\" y",
            [](String& s, bool, String& p) { return p = s.take_quoted_at(2), 0; }, 0, "x  y", "a\"b"},
        {"take_quoted_at unterminated", k_narrow, "\"ab",
            [](String& s, bool, String& p) { return p = s.take_quoted_at(0), 0; }, 0, "", "ab"},
        {"take_quoted_at no quote", k_narrow, "ab",
            [](String& s, bool, String& p) { return p = s.take_quoted_at(0), 0; }, 0, "ab", ""},
        {"take_quoted_at empty", k_narrow, "\"\"x",
            [](String& s, bool, String& p) { return p = s.take_quoted_at(0), 0; }, 0, "x", ""},
        {"take_leading_quoted_w", k_wide, "\"\"\"\"\"\", rest",
            [](String& s, bool, String& p) { return p = s.take_leading_quoted_w(), 0; }, 0, ", rest", "\"\""},
        {"last_units_w", k_wide, "abcd", [](String& s, bool, String& p) { return p = s.last_units_w(3), 0; }, 0, "a",
            "bcd"},
        {"last_units_w", k_wide, "ab", [](String& s, bool, String& p) { return p = s.last_units_w(3), 0; }, 0, "",
            "ab"},
        {"trailing_blanks_w", k_wide, "a \t\r\n",
            [](String& s, bool, String& p) { return p = s.trailing_blanks_w(), 0; }, 0, "a", " \t\r\n"},
        {"trailing_blanks_w_entry", k_wide, "a ",
            [](String& s, bool, String& p) { return p = String::trailing_blanks_w_entry(s), 0; }, 0, "a", " "},
        {"before_first_blank", k_narrow, "word rest",
            [](String& s, bool, String& p) { return p = s.before_first_blank(), 0; }, 0, "word rest", "word"},
        {"before_first_blank_entry", k_narrow, "word",
            [](String& s, bool, String& p) { return p = String::before_first_blank_entry(s), 0; }, 0, "word", "word"},
        {"pop_first_char", k_both, "ab",
            [](String& s, bool w, String&) -> int { return w ? s.pop_first_char_w() : s.pop_first_char(); }, 'a', "b",
            ""},
        {"pop_last_char", k_both, "ab",
            [](String& s, bool w, String&) -> int { return w ? s.pop_last_char_w() : s.pop_last_char(); }, 'b', "a",
            ""},
        {"pop_last_char", k_both, "",
            [](String& s, bool w, String&) -> int { return w ? s.pop_last_char_w() : s.pop_last_char(); }, 0, "", ""},
    };
    run(cases);
    String one = make("x", false);
    // One byte is less than a unit, so both wide pops return 0 and leave the byte in place.
    EXPECT_EQ(one.pop_last_char_w(), 0);
    EXPECT_EQ(one.pop_first_char_w(), 0);
    EXPECT_EQ(text(one, false), "x");
}

TEST(StringParts, TakeBracketInt)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(string_width::width_name(wide));
        String s = make("item[12]", wide);
        // A value the text does not contain, so the check after the failed call can show that v
        // was not written.
        int v = -1;
        EXPECT_TRUE(wide ? s.take_bracket_int_w(v) : s.take_bracket_int(v));
        EXPECT_EQ(v, 12);
        EXPECT_EQ(text(s, wide), "item");
        // The bracket has to be the very end of the text; the "x" behind it makes the call fail,
        // and then neither the number nor the text may change.
        s = make("item[12]x", wide);
        v = -1;
        EXPECT_FALSE(wide ? s.take_bracket_int_w(v) : s.take_bracket_int(v));
        EXPECT_EQ(v, -1);
        EXPECT_EQ(text(s, wide), "item[12]x");
    }
}

TEST(StringParts, SplittingInTwo)
{
    // An absent separator, or an index equal to the length, gives false and leaves both outputs as
    // they were, which "old" makes visible. The split is at the first separator, so "a::b::c"
    // leaves "b::c" whole. split_at_equals divides "key value=x" at the blank, which comes before
    // the equals sign.
    static const struct {
        const char* name;
        int widths;
        const char* in;
        bool (*op)(const String& s, bool wide, String& before, String& after);
        bool found;
        const char* before;
        const char* after;
    } cases[] = {
        {"split_at", k_both, "a::b::c",
            [](const String& s, bool w, String& b, String& a) {
                return w ? s.split_at_cstr_w(u"::", b, a) : s.split_at("::", b, a);
            },
            true, "a", "b::c"},
        {"split_at absent", k_both, "abc",
            [](const String& s, bool w, String& b, String& a) {
                return w ? s.split_at_cstr_w(u"::", b, a) : s.split_at("::", b, a);
            },
            false, "old", "old"},
        {"split_at_char", k_narrow, "k=v",
            [](const String& s, bool, String& b, String& a) { return s.split_at_char('=', b, a); }, true, "k", "v"},
        {"split_at_tab_w", k_wide, "a\tb\tc",
            [](const String& s, bool, String& b, String& a) { return s.split_at_tab_w(b, a); }, true, "a", "b\tc"},
        {"split_at_equals", k_narrow, "key value=x",
            [](const String& s, bool, String& b, String& a) { return s.split_at_equals(b, a); }, true, "key",
            "value=x"},
        {"split_at_index", k_both, "abc",
            [](const String& s, bool w, String& b, String& a) {
                // The character at the index belongs to neither part: splitting "abc" at 2 drops
                // the "c" and leaves the second part empty.
                return w ? s.split_at_index_w(2, b, a) : s.split_at_index(2, b, a);
            },
            true, "ab", ""},
        {"split_at_index outside", k_both, "abc",
            [](const String& s, bool w, String& b, String& a) {
                return w ? s.split_at_index_w(3, b, a) : s.split_at_index(3, b, a);
            },
            false, "old", "old"},
    };
    for (const auto& c : cases) {
        for (bool wide : {false, true}) {
            if (!(c.widths & (wide ? k_wide : k_narrow)))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + string_width::width_name(wide));
            const String s = make(c.in, wide);
            // Both outputs start with text of their own, so a successful split also has to replace
            // what was there.
            String before = make("old", wide), after = make("old", wide);
            EXPECT_EQ(c.op(s, wide, before, after), c.found);
            EXPECT_EQ(text(before, wide), c.before);
            EXPECT_EQ(text(after, wide), c.after);
            EXPECT_EQ(text(s, wide), c.in);
        }
    }
    // The parts may be the text itself.
    String s = make("k=v", false);
    // Both outputs are the source as well. The second part has to be written last, after both were
    // read, for "v" to remain.
    EXPECT_TRUE(s.split_at_char('=', s, s));
    EXPECT_EQ(text(s, false), "v");
}

TEST(StringParts, MovingAnIndex)
{
    // For the skips that return a count, result is the number of characters passed, which need not
    // be the distance the index moved: from -3 the skip over " a" starts at 0, passes one blank
    // and ends at 1. For the others it is 1 or 0. skip_quoted takes a doubled quote as part of the
    // text and accepts a missing closing quote, ending at the length.
    static const struct {
        const char* name;
        int widths;
        const char* in;
        int start;
        int (*op)(const String& s, bool wide, int& i);
        int result;
        int end;
    } cases[] = {
        {"skip_run_at", k_narrow, "--x", 0, [](const String& s, bool, int& i) { return s.skip_run_at(i, '-'); }, 2, 2},
        {"skip_spaces_at_w", k_wide, "a  \tb", 1, [](const String& s, bool, int& i) { return s.skip_spaces_at_w(i); },
            2, 3},
        {"skip_blanks_at", k_both, "a  \t\r\nb", 1,
            [](const String& s, bool w, int& i) { return w ? s.skip_blanks_at_w(i) : s.skip_blanks_at(i); }, 5, 6},
        {"skip_blanks_at from below 0", k_both, " a", -3,
            [](const String& s, bool w, int& i) { return w ? s.skip_blanks_at_w(i) : s.skip_blanks_at(i); }, 1, 1},
        {"skip_blanks_at at the end", k_both, "a", 1,
            [](const String& s, bool w, int& i) { return w ? s.skip_blanks_at_w(i) : s.skip_blanks_at(i); }, 0, 1},
        {"skip_any_of_at", k_narrow, "0x1F", 0, [](const String& s, bool, int& i) { return s.skip_any_of_at(i, "0x"); },
            2, 2},
        {"skip_quoted", k_narrow, "\"a\"\"b\" c", 0,
            [](const String& s, bool, int& i) -> int { return s.skip_quoted(i); }, 1, 6},
        {"skip_quoted unterminated", k_narrow, "\"ab", 0,
            [](const String& s, bool, int& i) -> int { return s.skip_quoted(i); }, 1, 3},
        {"skip_quoted no quote", k_narrow, "ab", 0,
            [](const String& s, bool, int& i) -> int { return s.skip_quoted(i); }, 0, 0},
        {"match_any_cstr_i_at", k_narrow, "x: FROM:a", 3,
            [](const String& s, bool, int& i) -> int { return s.match_any_cstr_i_at(i, "to:", "from:", nullptr); }, 1,
            8},
        {"match_any_cstr_i_at none", k_narrow, "x: FROM:a", 3,
            [](const String& s, bool, int& i) -> int { return s.match_any_cstr_i_at(i, "to:", "from:a:", nullptr); }, 0,
            3},
        {"match_any_cstr_i_at outside", k_narrow, "ab", 2,
            [](const String& s, bool, int& i) -> int { return s.match_any_cstr_i_at(i, "", nullptr); }, 0, 2},
    };
    for (const auto& c : cases) {
        for (bool wide : {false, true}) {
            if (!(c.widths & (wide ? k_wide : k_narrow)))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + string_width::width_name(wide));
            const String s = make(c.in, wide);
            // A copy, because the operation moves the index and the table is constant.
            int i = c.start;
            EXPECT_EQ(c.op(s, wide, i), c.result);
            EXPECT_EQ(i, c.end);
        }
    }

    const String s = make("name=value;x", false);
    int i = 0;
    String passed;
    EXPECT_TRUE(s.scan_to_any_of(i, "=;", &passed));
    // The scan stops on the character it found, not behind it, so the caller has to step over it;
    // the test does that by setting 5 and later 11.
    EXPECT_EQ(i, 4);
    EXPECT_EQ(text(passed, false), "name");
    i = 5;
    // A null output is allowed when the passed text is not wanted.
    EXPECT_TRUE(s.scan_to_any_of(i, "=;", nullptr));
    EXPECT_EQ(i, 10);
    i = 11;
    // No delimiter is left, so the result is false, yet the index goes to the end and the passed
    // text is still handed over. A loop over fields must therefore use the text of the failing
    // call too, or it loses the last field.
    EXPECT_FALSE(s.scan_to_any_of(i, "=;", &passed));
    EXPECT_EQ(i, 12);
    EXPECT_EQ(text(passed, false), "x");
}

TEST(StringParts, TestsOfTheStartAndTheEnd)
{
    const String s = make("Subject: Hi", false);
    const String w = make("Subject: Hi", true);
    // A count above the C string's length compares the whole C string.
    EXPECT_TRUE(s.starts_with_cstr("Subject:", 99));
    // With a count of 3 just "Sub" is compared, so the rest of the argument may differ.
    EXPECT_TRUE(s.starts_with_cstr("Subxxx", 3));
    // An empty or null prefix never matches here, nor does a count of 0; the same holds for the
    // empty suffix given to ends_with_cstr.
    EXPECT_FALSE(s.starts_with_cstr(""));
    EXPECT_FALSE(s.starts_with_cstr(nullptr));
    EXPECT_FALSE(s.starts_with_cstr("Subject: Hi!"));
    EXPECT_FALSE(s.starts_with_cstr("Subject", 0));
    EXPECT_TRUE(w.starts_with_cstr_w(u"Subject:", 99));
    EXPECT_FALSE(w.starts_with_cstr_w(u""));
    EXPECT_TRUE(s.starts_with_cstr_i("SUBJECT:"));
    EXPECT_TRUE(w.starts_with_cstr_i_w(u"SUBJECT:"));
    EXPECT_FALSE(w.starts_with_cstr_w(u"SUBJECT:"));
    EXPECT_TRUE(s.starts_with_string(make("Sub", false)));
    EXPECT_FALSE(s.starts_with_string(String()));
    EXPECT_TRUE(s.starts_with_string_i(make("sUB", false)));
    EXPECT_TRUE(w.starts_with_string_i_w(make("sUB", true)));
    // The second argument says whether case matters: true compares exactly, false ignores case.
    EXPECT_FALSE(s.starts_with_string_case(make("sub", false), true));
    EXPECT_TRUE(s.starts_with_string_case(make("sub", false), false));
    // The null pointer ends the list of candidates and must be there in every call of this kind.
    EXPECT_TRUE(s.starts_with_any_cstr("From:", "Subject:", nullptr));
    EXPECT_FALSE(s.starts_with_any_cstr("From:", "subject:", nullptr));
    EXPECT_TRUE(w.starts_with_any_cstr_w(u"From:", u"Subject:", nullptr));
    EXPECT_TRUE(s.starts_with_any_cstr_i("From:", "subject:", nullptr));
    EXPECT_TRUE(s.first_char_is_i('s'));
    EXPECT_FALSE(String().first_char_is_i('s'));
    EXPECT_TRUE(s.starts_with_any_of("QRS"));
    EXPECT_TRUE(w.first_char_in_set(u"QRS"));
    EXPECT_FALSE(w.first_char_in_set(u""));

    // ends_with_cstr compares the last min(n, its length) bytes of s.
    EXPECT_TRUE(s.ends_with_cstr(": Hi"));
    // The count keeps the end of the argument, " Hi", and not its beginning, which makes this the
    // mirror image of the prefix test.
    EXPECT_TRUE(s.ends_with_cstr("xx Hi", 3));
    EXPECT_FALSE(s.ends_with_cstr(""));
    EXPECT_TRUE(w.ends_with_cstr_w(u"Hi"));
    EXPECT_TRUE(s.ends_with_cstr_i(": HI"));
    EXPECT_TRUE(w.ends_with_cstr_i_w(u": HI"));
    EXPECT_FALSE(w.ends_with_cstr_w(u": HI"));
    EXPECT_TRUE(s.ends_with_string(make("Hi", false)));
    // A suffix longer than the text has to be refused before comparing, or the comparison would
    // start before the first byte.
    EXPECT_FALSE(s.ends_with_string(make("xSubject: Hi", false)));
    EXPECT_TRUE(s.ends_with_string_case(make("hI", false), false));
    EXPECT_FALSE(s.ends_with_string_case(make("hI", false), true));
    EXPECT_TRUE(s.ends_with_any_of("ij"));
    EXPECT_TRUE(w.ends_with_any_of_w(u"ij"));
    EXPECT_FALSE(String().ends_with_any_of("ij"));

    const String yes = make("Yes", false);
    EXPECT_TRUE(yes.equals_any_cstr("No", "Yes", nullptr));
    EXPECT_FALSE(yes.equals_any_cstr("No", "yes", nullptr));
    // The whole text must be equal: "Ye" is too short and "Yess" too long, though both share its
    // beginning.
    EXPECT_FALSE(yes.equals_any_cstr("Ye", "Yess", nullptr));
    EXPECT_TRUE(yes.equals_any_cstr_i("no", "yes", nullptr));
    EXPECT_TRUE(make("Yes", true).equals_any_cstr_i_w(u"no", u"YES", nullptr));
    EXPECT_FALSE(make("Yes", true).equals_any_cstr_i_w(u"no", u"YE", nullptr));
    // Unlike the prefix and suffix tests, equality accepts an empty candidate for an empty text.
    EXPECT_TRUE(String().equals_any_cstr("x", "", nullptr));
}

// va_start needs a last parameter that is neither a reference nor promoted.
bool equals_any_va(const String* s, int ignore_case, ...)
{
    va_list args;
    va_start(args, ignore_case);
    // Keeps the result in a variable so that va_end runs before the function returns, as each
    // va_start requires.
    const bool r = ignore_case ? s->equals_any_cstr_i_va(args) : s->equals_any_cstr_va(args);
    va_end(args);
    return r;
}

// The pointer s is itself the last named parameter, so this helper needs no flag in front of the
// list.
bool equals_any_w_va(const String* s, ...)
{
    va_list args;
    va_start(args, s);
    const bool r = s->equals_any_cstr_i_w_va(args);
    va_end(args);
    return r;
}

TEST(StringParts, ListFormsTakeArgumentLists)
{
    const String s = make("Yes", false);
    EXPECT_TRUE(equals_any_va(&s, 0, "No", "Yes", nullptr));
    EXPECT_FALSE(equals_any_va(&s, 0, "No", "YES", nullptr));
    EXPECT_TRUE(equals_any_va(&s, 1, "No", "YES", nullptr));
    // The list ends at once, so there is no candidate to match and the result is false.
    EXPECT_FALSE(equals_any_va(&s, 1, nullptr));
    const String wide = make("Yes", true);
    EXPECT_TRUE(equals_any_w_va(&wide, u"no", u"yES", nullptr));
}

TEST(StringParts, SingleCaseAndLatin1)
{
    // Text without any letter, such as "123" or an empty one, has no case and gives false; digits
    // and signs beside letters do not matter, as "ABC-1" shows.
    static const struct {
        const char* in;
        bool single;
    } rows[] = {{"123", false}, {"ABC-1", true}, {"abc def", true}, {"Abc", false}, {"", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(make(row.in, false).is_single_case(), row.single);
        EXPECT_EQ(make(row.in, true).is_single_case_w(), row.single);
    }
    String w;
    // Written as units because make starts from bytes, which cannot express U+0141 or U+0179. All
    // four letters are capitals, three of them outside ASCII.
    w.set_w(u"\u0141\u00D3D\u0179", 4);
    EXPECT_TRUE(w.is_single_case_w());
    EXPECT_TRUE(w.has_non_latin1_w());
    // make turns each byte into one unit, so FF is the largest value it can give and still counts
    // as Latin-1.
    EXPECT_FALSE(make("\xFF\xE9", true).has_non_latin1_w());
}

TEST(StringParts, OperatorsAndConcatenation)
{
    const String a = make("ab", false);
    EXPECT_TRUE(a == make("ab", false));
    EXPECT_FALSE(a == make("abc", false));
    EXPECT_TRUE(a != make("aB", false));
    String empty_with_buffer = make("x", false);
    // Clearing gives a text of length 0 that once had contents; it must equal a String that never
    // held any.
    empty_with_buffer.clear();
    EXPECT_TRUE(String() == empty_with_buffer);
    // The two texts differ just behind the zero, so the comparison has to go by length and not
    // stop there.
    EXPECT_TRUE(make(std::string("a\0b", 3), false) != make(std::string("a\0c", 3), false));

    EXPECT_EQ(text(a.concat_space(), false), "ab ");
    EXPECT_EQ(text(a.concat_cstr("cd"), false), "abcd");
    EXPECT_EQ(text(a.concat_cstr(nullptr), false), "ab");
    EXPECT_EQ(text(a.concat(a), false), "abab");
    // Joining two empty texts must not create a buffer.
    EXPECT_EQ(String().concat(String()).data, nullptr);
    EXPECT_EQ(text(string_concat_cstr("x-", a), false), "x-ab");
    EXPECT_EQ(text(string_space_concat(a), false), " ab");
}

TEST(StringParts, Trimming)
{
    // The result is the number of characters removed. trim_unquote also trims inside the quotes:
    // in "  \" a b \"\t" two blanks, the quote and a blank go on the left, a blank, the quote and
    // a tab on the right, 7 in all. With a single quote it trims the outside and leaves the quote.
    // remove_blanks_at acts just when a blank stands at the index itself.
    static const PartCase cases[] = {
        {"trim_left", k_both, " \t\r\nab ",
            [](String& s, bool w, String&) { return w ? s.trim_left_w() : s.trim_left(); }, 4, "ab ", ""},
        {"trim_right", k_both, " ab \t\r\n",
            [](String& s, bool w, String&) { return w ? s.trim_right_w() : s.trim_right(); }, 4, " ab", ""},
        {"trim_right all", k_both, "  ",
            [](String& s, bool w, String&) { return w ? s.trim_right_w() : s.trim_right(); }, 2, "", ""},
        {"trim_left_char", k_both, "00120",
            [](String& s, bool w, String&) { return w ? s.trim_left_char_w(u'0') : s.trim_left_char('0'); }, 2, "120",
            ""},
        {"trim_right_char", k_both, "00120",
            [](String& s, bool w, String&) { return w ? s.trim_right_char_w(u'0') : s.trim_right_char('0'); }, 1,
            "0012", ""},
        {"trim_left_of", k_both, "<<[a]>",
            [](String& s, bool w, String&) { return w ? s.trim_left_of_w(u"<[") : s.trim_left_of("<["); }, 3, "a]>",
            ""},
        {"trim_right_of", k_both, "<<[a]>",
            [](String& s, bool w, String&) { return w ? s.trim_right_of_w(u">]") : s.trim_right_of(">]"); }, 2, "<<[a",
            ""},
        {"trim_left_of null set", k_narrow, "ab", [](String& s, bool, String&) { return s.trim_left_of(nullptr); }, 0,
            "ab", ""},
        {"remove_blanks_at", k_both, "a \t b",
            [](String& s, bool w, String&) { return w ? s.remove_blanks_at_w(1) : s.remove_blanks_at(1); }, 3, "ab",
            ""},
        {"remove_blanks_at none", k_both, "a b",
            [](String& s, bool w, String&) { return w ? s.remove_blanks_at_w(0) : s.remove_blanks_at(0); }, 0, "a b",
            ""},
        {"remove_blanks_at outside", k_both, "a ",
            [](String& s, bool w, String&) { return w ? s.remove_blanks_at_w(-1) : s.remove_blanks_at(-1); }, 0, "a ",
            ""},
        {"strip_leading_slashes", k_narrow, "//host/x",
            [](String& s, bool, String&) { return s.strip_leading_slashes(); }, 2, "host/x", ""},
        {"trim_unquote", k_both, "  \" a b \"\t",
            [](String& s, bool w, String&) { return w ? s.trim_unquote_w() : s.trim_unquote(); }, 7, "a b", ""},
        {"trim_unquote one quote", k_both, " \"x ",
            [](String& s, bool w, String&) { return w ? s.trim_unquote_w() : s.trim_unquote(); }, 2, "\"x", ""},
    };
    run(cases);
}

TEST(StringParts, EnclosingSwappingAndCase)
{
    // swap_case counts the letters it changed, so the dash in "aB\xE9-" is left out and the result
    // is 3. FF and 9F are swapped for each other, although other Latin-1 pairs such as E9 and C9
    // differ by 0x20. Swapping the leading pairs exchanges "12" and "31" around the slash; "12/3"
    // is too short for a second pair and stays.
    static const PartCase cases[] = {
        {"enclose_char", k_both, "a b",
            [](String& s, bool w, String&) { return w ? s.enclose_char_w(u'"') : s.enclose_char('"'), 0; }, 0,
            "\"a b\"", ""},
        {"enclose_char empty", k_both, "",
            [](String& s, bool w, String&) { return w ? s.enclose_char_w(u'"') : s.enclose_char('"'), 0; }, 0, "\"\"",
            ""},
        {"enclose_chars", k_both, "a@b",
            [](String& s, bool w, String&) { return w ? s.enclose_chars_w(u'<', u'>') : s.enclose_chars('<', '>'), 0; },
            0, "<a@b>", ""},
        {"enclose_cstr", k_both, "b",
            [](String& s, bool w, String&) { return w ? s.enclose_cstr_w(u"**") : s.enclose_cstr("**"), 0; }, 0,
            "**b**", ""},
        {"enclose_cstr2", k_narrow, "x", [](String& s, bool, String&) { return s.enclose_cstr2("<!--", "-->"), 0; }, 0,
            "<!--x-->", ""},
        {"swap_leading_pairs", k_narrow, "12/31/2019",
            [](String& s, bool, String&) -> int { return s.swap_leading_pairs(); }, 1, "31/12/2019", ""},
        {"swap_leading_pairs short", k_narrow, "12/3",
            [](String& s, bool, String&) -> int { return s.swap_leading_pairs(); }, 0, "12/3", ""},
        {"swap_bytes_at", k_narrow, "abc", [](String& s, bool, String&) -> int { return s.swap_bytes_at(0, 2); }, 1,
            "cba", ""},
        {"swap_bytes_at outside", k_narrow, "abc",
            [](String& s, bool, String&) -> int { return s.swap_bytes_at(0, 3); }, 0, "abc", ""},
        {"swap_case", k_both, "aB\xE9-",
            [](String& s, bool w, String&) { return w ? s.swap_case_w() : s.swap_case_latin1(); }, 3, "Ab\xC9-", ""},
        {"swap_case_latin1", k_narrow, "\xFF\x9F", [](String& s, bool, String&) { return s.swap_case_latin1(); }, 2,
            "\x9F\xFF", ""},
        {"xor_bytes", k_narrow, "AB", [](String& s, bool, String&) { return s.xor_bytes(0x20), 0; }, 0, "ab", ""},
    };
    run(cases);
}

TEST(StringParts, EnclosingWithItsOwnText)
{
    String s = make("ab", false);
    // Both arguments point into the text itself: "ab" goes in front and "b" behind, giving "ab" +
    // "ab" + "b". They have to be read before the buffer moves or its contents shift.
    s.enclose_cstr2(s.data, s.data + 1);
    EXPECT_EQ(text(s, false), "ababb");
    expect_sound(s);
    // A null argument adds nothing on its side, so the two calls together add one pair of
    // brackets.
    s.enclose_cstr2(nullptr, ")");
    s.enclose_cstr2("(", nullptr);
    EXPECT_EQ(text(s, false), "(ababb)");
}

TEST(StringParts, LeadingSpacesToNoBreakSpaces)
{
    String s = make("  a b", true);
    // Stops at the first other character, so the blank between "a" and "b" stays an ordinary one;
    // the result is the number replaced.
    EXPECT_EQ(s.leading_spaces_to_nbsp_w(), 2);
    EXPECT_EQ(units(s), u"\u00A0\u00A0a b");
}

TEST(StringParts, EscapeControlsAndBack)
{
    String s = make(std::string("a\\b\x01\x1F\n\x7F", 7), false);
    s.escape_controls();
    // The backslash is doubled, bytes below 32 become a backslash with two capital hex digits, and
    // 7F stays as it is.
    EXPECT_EQ(text(s, false), "a\\\\b\\01\\1F\\0A\x7F");
    s.unescape_hex();
    EXPECT_EQ(text(s, false), std::string("a\\b\x01\x1F\n\x7F", 7));

    // Backslashes that start nothing stay, and a backslash near the end
    // reads no further than the text.
    String t = make("\\x \\4 \\4g \\", false);
    t.unescape_hex();
    EXPECT_EQ(text(t, false), "\\x \\4 \\4g \\");
    String u = make("\\41\\\\41", false);
    // The text is \41\\41. The first group becomes "A", the doubled backslash becomes one, and
    // that one must not be joined with the "41" behind it; reading the result again would give
    // "AA".
    u.unescape_hex();
    EXPECT_EQ(text(u, false), "A\\41");

    // Any bytes come back as they were.
    random_seed_set(20240601);
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        // Lengths run from 0 to 39, so the empty text takes part as well.
        const int n = random_int(40);
        for (int i = 0; i < n; ++i) {
            // Mostly the bytes that matter: backslashes, controls, digits.
            static const char k_pool[] = "\\\\\\\x00\x01\x1F\n\r0aF9g ";
            // Subtracting 1 leaves out the zero that ends the literal, while the zero written
            // inside the pool can still be drawn. The hex digits in the pool matter because they
            // may follow an escape, which must read exactly two.
            bytes += random_bool() ? k_pool[random_int(static_cast<int>(sizeof k_pool) - 1)]
                                   : static_cast<char>(random_int(256));
        }
        String r = make(bytes, false);
        r.escape_controls();
        // After escaping, no byte below 32 may remain. The cast is needed because a plain char can
        // be signed, and bytes from 128 up would then compare as negative.
        for (int i = 0; i < r.length; ++i)
            ASSERT_GE(static_cast<unsigned char>(r.data[i]), 32u);
        r.unescape_hex();
        ASSERT_EQ(text(r, false), bytes) << "round " << round;
        expect_sound(r);
    }
}

} // namespace
