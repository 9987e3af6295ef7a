#include "core/string/kx_string.h"
#include "tests/core/support/string_width_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <string>

using namespace kx;

namespace {

using namespace string_width;

std::string bytes(const String& s) { return text(s, false); }

TEST(StringAppend, LinesAndTheirResult)
{
    static const Case cases[] = {
        {"append_line_cstr", k_narrow, "ab", [](String& s, bool) { return s.append_line_cstr("cd", 2); }, "abcd\r\n",
            2},
        // A negative length appends only the line break.
        {"append_line_cstr", k_narrow, "ab", [](String& s, bool) { return s.append_line_cstr("cd", -5); }, "ab\r\n",
            2},
        {"append_line_cstr", k_narrow, "", [](String& s, bool) { return s.append_line_cstr("xyz"); }, "xyz\r\n", 0},
        {"append_line_cstr", k_narrow, "a", [](String& s, bool) { return s.append_line_cstr(nullptr, 3); }, "a\r\n",
            1},
        {"append_line_cstr", k_narrow, "a", [](String& s, bool) { return s.append_line_cstr("bcd", 2); }, "abc\r\n",
            1},
        {"append_line", k_narrow, "a", [](String& s, bool) { return s.append_line(make("bc", false)); }, "abc\r\n",
            1},
        // The wide forms give the unit index of the CR LF.
        {"append_line_cstr_w", k_wide, "ab", [](String& s, bool) { return s.append_line_cstr_w(u"cd"); },
            "abcd\r\n", 4},
        {"append_line_cstr_w", k_wide, "ab", [](String& s, bool) { return s.append_line_cstr_w(u"cd", -1); },
            "ab\r\n", 2},
        {"append_line_w", k_wide, "", [](String& s, bool) { return s.append_line_w(make("xy", true)); }, "xy\r\n", 2},
    };
    run(cases);
}

TEST(StringAppend, SourcesInsideTheStringItself)
{
    String s = make("abc", false);
    s.append_line(s);
    EXPECT_EQ(bytes(s), "abcabc\r\n");
    s.append_line_cstr(s.data + 3, 3);
    EXPECT_EQ(bytes(s), "abcabc\r\nabc\r\n");
    s.append2_cc(s.data, s.data + 8);
    EXPECT_EQ(bytes(s), "abcabc\r\nabc\r\nabcabc\r\nabc\r\nabc\r\n");
    s.set("xy", 2);
    s.append_strs(s.data, "-", s.data + 1, nullptr);
    EXPECT_EQ(bytes(s), "xyxy-y");
    s.add_line_cstr(s.data + 4);
    EXPECT_EQ(bytes(s), "xyxy-y\r\n-y");
    expect_sound(s);

    String w = make("ab", true);
    w.append_line_w(w);
    EXPECT_EQ(units(w), u"abab\r\n");
    w.append2_cs_w(w.data_w() + 1, w);
    EXPECT_EQ(units(w), u"abab\r\nbab\r\nabab\r\n");
}

TEST(StringAppend, WideFormsAppendAfterTheWholeUnits)
{
    // An odd last byte is not half a unit to keep: the line overwrites it.
    String s = make("ab", true);
    s.append_bytes("!", 1);
    EXPECT_EQ(s.append_line_cstr_w(u"c"), 3);
    EXPECT_EQ(units(s), u"abc\r\n");
    EXPECT_EQ(s.length, 10);
}

TEST(StringAppend, NumbersCharactersAndLists)
{
    String s;
    s.append_int(INT_MIN);
    s.append_char_w(u'|');
    EXPECT_EQ(bytes(s), std::string("-2147483648|\0", 13));
    s.clear();
    s.append_int64(INT64_MIN);
    s.append_double(2.50);
    s.append_double(-0.125);
    s.append_double(3.0);
    EXPECT_EQ(bytes(s), "-92233720368547758082.5-0.1253");

    String w;
    w.append_int_w(-42);
    w.append_cstr_w(u"xyz", 2);
    w.append_cstr_w(nullptr, 5);
    w.append_cstr_w(u"!");
    EXPECT_EQ(units(w), u"-42xy!");

    String list;
    list.append_strs("a", "", "bc", nullptr);
    list.append_strs(nullptr, nullptr);
    EXPECT_EQ(bytes(list), "abc");
    String wlist;
    wlist.append_strs_w(u"a", u"bc", nullptr);
    EXPECT_EQ(units(wlist), u"abc");
}

// The target comes by pointer: va_start on a reference parameter is undefined.
void append_va(String* s, ...)
{
    va_list args;
    va_start(args, s);
    s->append_strs_va(args);
    va_end(args);
}

void append_va_w(String* s, ...)
{
    va_list args;
    va_start(args, s);
    s->append_strs_va_w(args);
    va_end(args);
}

TEST(StringAppend, ListsFromAVaListKeep1024BytesOfSlack)
{
    String s;
    append_va(&s, "ab", "cd", static_cast<const char*>(nullptr));
    EXPECT_EQ(bytes(s), "abcd");
    EXPECT_EQ(s.capacity, 4 + 1024);
    String w;
    append_va_w(&w, u"ab", static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(units(w), u"ab");
    EXPECT_EQ(w.capacity, 4 + 1024);
}

TEST(StringAppend, TwoPieces)
{
    static const Case cases[] = {
        {"append2_cc", k_narrow, "x", [](String& s, bool) { return s.append2_cc("ab", "cd"), 0; }, "xabcd", 0},
        {"append2_cc", k_narrow, "x", [](String& s, bool) { return s.append2_cc(nullptr, "cd"), 0; }, "xcd", 0},
        {"append2_cc", k_narrow, "x", [](String& s, bool) { return s.append2_cc("ab", ""), 0; }, "xab", 0},
        {"append2_cc", k_narrow, "x", [](String& s, bool) { return s.append2_cc("", nullptr), 0; }, "x", 0},
        {"append2_sc", k_narrow, "", [](String& s, bool) { return s.append2_sc(make("ab", false), "c"), 0; }, "abc",
            0},
        {"append2_cs", k_narrow, "", [](String& s, bool) { return s.append2_cs("a", make("bc", false)), 0; }, "abc",
            0},
        {"append2_ss", k_narrow, "",
            [](String& s, bool) { return s.append2_ss(make("a", false), make("bc", false)), 0; }, "abc", 0},
        {"append2_cc_w", k_wide, "x", [](String& s, bool) { return s.append2_cc_w(u"ab", u"c"), 0; }, "xabc", 0},
        {"append2_sc_w", k_wide, "x", [](String& s, bool) { return s.append2_sc_w(make("ab", true), nullptr), 0; },
            "xab", 0},
        {"append2_cs_w", k_wide, "x", [](String& s, bool) { return s.append2_cs_w(u"a", make("bc", true)), 0; },
            "xabc", 0},
        {"add_line_cstr", k_narrow, "", [](String& s, bool) { return s.add_line_cstr("x"), 0; }, "x", 0},
        {"add_line_cstr", k_narrow, "a", [](String& s, bool) { return s.add_line_cstr("x"), 0; }, "a\r\nx", 0},
        {"add_line_cstr", k_narrow, "a\n", [](String& s, bool) { return s.add_line_cstr("x"), 0; }, "a\nx", 0},
        {"add_line_cstr", k_narrow, "a", [](String& s, bool) { return s.add_line_cstr(""), 0; }, "a", 0},
        {"add_line_cstr_w", k_wide, "a", [](String& s, bool) { return s.add_line_cstr_w(u"x"), 0; }, "a\r\nx", 0},
        {"add_line_cstr_w", k_wide, "a", [](String& s, bool) { return s.add_line_cstr_w(nullptr), 0; }, "a", 0},
    };
    run(cases);
}

// The one-shot appends size small texts by set_length's rule (n + 2 below
// 64 bytes, n + 40 below 16 KB); an empty first piece goes through the
// core edit, which doubles.
TEST(StringAppend, OneShotGrowthBelow16KBFollowsTheLengthRule)
{
    String s;
    s.append2_cc("ab", "cd");
    EXPECT_EQ(s.capacity, 4 + 2);
    String t;
    t.append2_cc("", "cd");
    EXPECT_EQ(t.capacity, 2 + string_slack_for_edit(2));

    String u = make(std::string(100, 'x'), false);
    u.compact();
    u.append2_cc("ab", "cd");
    EXPECT_EQ(u.capacity, 104 + 40);
    u.append_line_cstr("12", 2);
    EXPECT_EQ(u.capacity, 104 + 40);
    u.compact();
    u.append_line_cstr("12", 2);
    EXPECT_EQ(u.capacity, 112 + 40);

    // Room that is already there is kept, not given back.
    String big;
    big.reserve(100000);
    big.append_line_cstr("a", 1);
    EXPECT_EQ(big.capacity, 100000);
}

// Above 16 KB a transcript of short lines must not reallocate for every
// kilobyte (4,000 times for 4 MB): the buffer grows by doubling.
TEST(StringAppend, LongTranscriptsGrowGeometrically)
{
    String s;
    int changes = 0;
    while (s.length < 4000000) {
        const int before = s.capacity;
        s.append_line_cstr("S: 250 OK", 9);
        changes += s.length > 16384 && s.capacity != before;
    }
    EXPECT_LT(changes, 20);
    expect_sound(s);
    EXPECT_EQ(bytes(s).substr(0, 22), "S: 250 OK\r\nS: 250 OK\r\n");
}

TEST(StringAppend, LineEndings)
{
    static const Case cases[] = {
        {"end_line", k_both, "", [](String& s, bool w) -> int { return w ? s.end_line_w() : s.end_line(); }, "", 0},
        {"end_line", k_both, "a", [](String& s, bool w) -> int { return w ? s.end_line_w() : s.end_line(); },
            "a\r\n", 1},
        {"end_line", k_both, "a\r", [](String& s, bool w) -> int { return w ? s.end_line_w() : s.end_line(); }, "a\r",
            0},
        {"end_line", k_both, "a\n", [](String& s, bool w) -> int { return w ? s.end_line_w() : s.end_line(); }, "a\n",
            0},
        {"end_line", k_both, std::string("a\0", 2),
            [](String& s, bool w) -> int { return w ? s.end_line_w() : s.end_line(); }, std::string("a\0", 2), 0},
        {"end_line_always", k_both, "",
            [](String& s, bool w) -> int { return w ? s.end_line_always_w() : s.end_line_always(); }, "\r\n", 1},
        {"end_line_always", k_both, std::string("a\0", 2),
            [](String& s, bool w) -> int { return w ? s.end_line_always_w() : s.end_line_always(); },
            std::string("a\0\r\n", 4), 1},
        {"end_line_always", k_both, "a\n",
            [](String& s, bool w) -> int { return w ? s.end_line_always_w() : s.end_line_always(); }, "a\n", 0},
        {"begin_line", k_narrow, "", [](String& s, bool) -> int { return s.begin_line(); }, "\r\n", 1},
        {"begin_line", k_narrow, "a", [](String& s, bool) -> int { return s.begin_line(); }, "\r\na", 1},
        {"begin_line", k_narrow, "\na", [](String& s, bool) -> int { return s.begin_line(); }, "\na", 0},
        {"end_with_blank_line", k_both, "a",
            [](String& s, bool w) -> int { return w ? s.end_with_blank_line_w() : s.end_with_blank_line(); },
            "a\r\n\r\n", 1},
        {"end_with_blank_line", k_both, "a\r\n",
            [](String& s, bool w) -> int { return w ? s.end_with_blank_line_w() : s.end_with_blank_line(); },
            "a\r\n\r\n", 1},
        // LF CR is one line break.
        {"end_with_blank_line", k_both, "a\n\r",
            [](String& s, bool w) -> int { return w ? s.end_with_blank_line_w() : s.end_with_blank_line(); },
            "a\n\r\r\n", 1},
        {"end_with_blank_line", k_both, "a\r\n\r\n",
            [](String& s, bool w) -> int { return w ? s.end_with_blank_line_w() : s.end_with_blank_line(); },
            "a\r\n\r\n", 0},
        {"end_with_blank_line", k_both, "a\n\n",
            [](String& s, bool w) -> int { return w ? s.end_with_blank_line_w() : s.end_with_blank_line(); }, "a\n\n",
            0},
        {"end_with_blank_line", k_both, "",
            [](String& s, bool w) -> int { return w ? s.end_with_blank_line_w() : s.end_with_blank_line(); }, "", 0},
        {"end_with_two_line_breaks", k_narrow, "", [](String& s, bool) -> int { return s.end_with_two_line_breaks(); },
            "\r\n\r\n", 1},
        {"end_with_two_line_breaks", k_narrow, "a\n",
            [](String& s, bool) -> int { return s.end_with_two_line_breaks(); }, "a\n\r\n", 1},
        {"end_with_two_line_breaks", k_narrow, "a\r\r",
            [](String& s, bool) -> int { return s.end_with_two_line_breaks(); }, "a\r\r", 0},
    };
    run(cases);
}

TEST(StringAppend, PiecesThatStandOnce)
{
    static const Case cases[] = {
        {"prepend_char_once", k_both, "a",
            [](String& s, bool w) -> int { return w ? s.prepend_char_once_w(u'/') : s.prepend_char_once('/'); }, "/a",
            1},
        {"prepend_char_once", k_both, "/a",
            [](String& s, bool w) -> int { return w ? s.prepend_char_once_w(u'/') : s.prepend_char_once('/'); }, "/a",
            0},
        {"prepend_char_once", k_both, "",
            [](String& s, bool w) -> int { return w ? s.prepend_char_once_w(u'/') : s.prepend_char_once('/'); }, "/",
            1},
        {"prepend_cstr_once", k_narrow, "Re: x", [](String& s, bool) -> int { return s.prepend_cstr_once("Re: "); },
            "Re: x", 0},
        // The 8-bit form compares exactly, the UTF-16 form ignoring case.
        {"prepend_cstr_once", k_narrow, "RE: x", [](String& s, bool) -> int { return s.prepend_cstr_once("Re: "); },
            "Re: RE: x", 1},
        {"prepend_cstr_once_w", k_wide, "RE: x", [](String& s, bool) -> int { return s.prepend_cstr_once_w(u"Re: "); },
            "RE: x", 0},
        {"prepend_cstr_once_w", k_wide, "Fw: x",
            [](String& s, bool) -> int { return s.prepend_cstr_once_w(u"Re: "); }, "Re: Fw: x", 1},
        {"prepend_cstr_once_w", k_wide, "x",
            [](String& s, bool) -> int { return s.prepend_cstr_once_w(u"Re: ", 2); }, "Rex", 1},
        {"prepend_cstr_once", k_narrow, "x", [](String& s, bool) -> int { return s.prepend_cstr_once(""); }, "x", 0},
        {"append_char_once", k_both, "dir",
            [](String& s, bool w) -> int { return w ? s.append_char_once_w(u'\\') : s.append_char_once('\\'); },
            "dir\\", 1},
        {"append_char_once", k_both, "dir\\",
            [](String& s, bool w) -> int { return w ? s.append_char_once_w(u'\\') : s.append_char_once('\\'); },
            "dir\\", 0},
        {"append_cstr_once", k_both, "a.txt",
            [](String& s, bool w) -> int { return w ? s.append_cstr_once_w(u".txt") : s.append_cstr_once(".txt"); },
            "a.txt", 0},
        {"append_cstr_once", k_both, "a.TXT",
            [](String& s, bool w) -> int { return w ? s.append_cstr_once_w(u".txt") : s.append_cstr_once(".txt"); },
            "a.TXT.txt", 1},
        {"append_cstr_once", k_both, "",
            [](String& s, bool w) -> int { return w ? s.append_cstr_once_w(u".txt") : s.append_cstr_once(".txt"); },
            ".txt", 1},
        {"append_cstr_once", k_both, "a",
            [](String& s, bool w) -> int { return w ? s.append_cstr_once_w(nullptr) : s.append_cstr_once(""); }, "a",
            0},
    };
    run(cases);
}

TEST(StringAppend, TextBoxes)
{
    struct Row {
        std::string in;
        int style;
        std::string out;
        bool result;
    };
    static const Row rows[] = {
        {"Hi", 0, "******\r\n* Hi *\r\n******", true},
        // The longest line has 5 bytes: every row is 9 bytes wide, and the
        // empty line becomes a side, seven spaces and a side.
        {"abcde\r\n\r\nab", 1,
            "+++++++++\r\n+ abcde +\r\n+       +\r\n+ ab    +\r\n+++++++++", true},
        {"a\nb", 6, "/---\\\r\n| a |\r\n| b |\r\n\\---/", true},
        {"a", 9, "-----\r\n[ a ]\r\n-----", true},
        {"ab", 11, " ---- \r\n< ab >\r\n ---- ", true},
        {"a", 12, "\xC9\xCD\xCD\xCD\xBB\r\n\xBA a \xBA\r\n\xC8\xCD\xCD\xCD\xBC", true},
        {"Hi", 13, "Hi", false},
        {"Hi", -1, "Hi", false},
        {"", 0, "", false},
        {"\r\n\r\n", 0, "\r\n\r\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("\"" + r.in + "\" in style " + std::to_string(r.style));
        String s = make(r.in, false);
        EXPECT_EQ(s.frame_with_box(r.style), r.result);
        EXPECT_EQ(bytes(s), r.out);
        expect_sound(s);
    }

    String s = make("ab\r\nc", false);
    EXPECT_TRUE(s.frame_with_chars('L', 'R', 'T', 'B', '1', '2', '3', '4'));
    EXPECT_EQ(bytes(s), "1TTTT3\r\nL ab R\r\nL c  R\r\n2BBBB4");
}

} // namespace
