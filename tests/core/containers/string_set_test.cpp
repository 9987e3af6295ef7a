/*
 * Checks the ways a String gets its contents: copies, prefixes, joined pieces, concatenations,
 * width and byte-order conversions, as well as splitting and the list helpers that build or search
 * texts. Many cases are table rows whose function pointer or input runs against a String that
 * already holds text, so replacing old contents is tested too. Results are read back as bytes or
 * UTF-16 units and often passed to a soundness check. Three themes recur: how large the buffer may
 * be, what null or empty input leaves behind, and sources that lie inside the target's own buffer.
 * One fixture makes allocation fail through a process-wide hook and removes it afterwards.
 */
#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/containers/kx_string_set.h"
#include "platform/runtime/pf_alloc.h"
#include "tests/core/support/string_width_support.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdarg>
#include <string>
#include <vector>

using namespace kx;

namespace {

using string_width::expect_sound;
using string_width::make;
using string_width::text;
using string_width::units;

// Reads the buffer byte by byte whatever it holds, so it also shows the raw bytes of a UTF-16
// text.
std::string bytes(const String& s) { return text(s, false); }

// Exact capacity: the text and its two zero bytes, nothing more.
void expect_exact(const String& s)
{
    expect_sound(s);
    // A String without a buffer has no capacity to compare, so only its soundness is checked.
    if (s.data) {
        EXPECT_EQ(s.capacity, s.length + 2);
    }
}

TEST(StringSet, ExactCapacity)
{
    // Starting from 300 bytes shows that the compact setters give up a larger buffer instead of
    // reusing it.
    String s = make(std::string(300, 'x'), false);
    s.set_compact("abc", KX_ALL);
    EXPECT_EQ(bytes(s), "abc");
    expect_exact(s);
    s.set_compact("abcdef", 2);
    EXPECT_EQ(bytes(s), "ab");
    expect_exact(s);
    // A null source frees the buffer, whatever count comes with it.
    s.set_compact(nullptr, 5);
    EXPECT_EQ(s.data, nullptr);

    String t;
    t.assign_compact(make("hello", false));
    EXPECT_EQ(bytes(t), "hello");
    expect_exact(t);
    t.set_compact_cstr("xy");
    EXPECT_EQ(bytes(t), "xy");
    expect_exact(t);
    // The count is in UTF-16 units, not bytes: 3 units of "wide" give "wid", six bytes long.
    t.set_compact_w(u"wide", 3);
    EXPECT_EQ(units(t), u"wid");
    expect_exact(t);
    t.set_compact_cstr_w(u"w");
    EXPECT_EQ(units(t), u"w");
    expect_exact(t);
    t.set_exact_cstr("exact");
    EXPECT_EQ(bytes(t), "exact");
    expect_exact(t);
    t.set_exact_cstr_w(u"ex");
    EXPECT_EQ(units(t), u"ex");
    expect_exact(t);
    t.set_exact_cstr(nullptr);
    EXPECT_EQ(t.data, nullptr);

    // A piece of the String's own text.
    String own = make("0123456789", false);
    // The source lies in the buffer that is about to be replaced, so its text must be taken over
    // before that buffer is released. Three bytes from offset 2 give "234".
    own.set_compact(own.data + 2, 3);
    EXPECT_EQ(bytes(own), "234");
    expect_exact(own);
    own = make("0123456789", false);
    EXPECT_TRUE(own.set_exact_or_null(own.data + 5, KX_ALL));
    EXPECT_EQ(bytes(own), "56789");
    expect_exact(own);
}

// Answers every allocation request with null, as if memory had run out.
void* always_fail(void*, size_t) { return nullptr; }

class StringSetOutOfMemory : public testing::Test {
protected:
    // Removes the hook even if a test ends early; otherwise later tests would fail to allocate.
    void TearDown() override { pf_realloc_hook_set(nullptr); }
};

TEST_F(StringSetOutOfMemory, ExactOrNullReportsFailureWithAnEmptyString)
{
    String s = make("old text", false);
    EXPECT_TRUE(s.set_exact_or_null("abc", 3));
    EXPECT_EQ(bytes(s), "abc");
    expect_exact(s);
    // An empty source counts as success although no buffer results, so the return value, not a
    // null data pointer, tells failure from emptiness.
    EXPECT_TRUE(s.assign_exact_or_null(String()));
    EXPECT_EQ(s.data, nullptr);

    s = make("old text", false);
    // This text needs memory of its own, so it is made before the hook is set.
    const String other = make("x", false);
    pf_realloc_hook_set(always_fail);
    // The old text is not kept on failure: after a false result the String is empty and has no
    // buffer.
    EXPECT_FALSE(s.set_exact_or_null("a much longer text than before", KX_ALL));
    EXPECT_FALSE(s.assign_exact_or_null(other));
    pf_realloc_hook_set(nullptr);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.length, 0);
}

// These setters cut the text to fit the buffer instead of growing it, so pointers to the buffer
// stay valid.
TEST(StringSet, WithinCapacityNeverReallocates)
{
    String s;
    s.reserve(10);
    const char* buffer = s.data;
    const std::string source(100, 'q');
    s.set_within_capacity(source.data(), 100);
    // Of the 10 bytes reserved, two are kept for the closing zeros, which leaves 8 of the 100
    // offered.
    EXPECT_EQ(s.length, 8);
    EXPECT_EQ(s.data, buffer);
    expect_sound(s);
    s.set_within_capacity("abc", KX_ALL);
    EXPECT_EQ(bytes(s), "abc");
    s.set_within_capacity_from(make("defg", false));
    EXPECT_EQ(bytes(s), "defg");
    // Source and target overlap here: "ef" moves one byte towards the start of the same buffer.
    s.set_within_capacity(s.data + 1, 2);
    EXPECT_EQ(bytes(s), "ef");
    // Null empties the text but keeps the buffer, whereas set_compact frees it.
    s.set_within_capacity(nullptr, 5);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.data, buffer);
    expect_sound(s);

    // Without a buffer nothing happens.
    String none;
    none.set_within_capacity("abc", 3);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.length, 0);
}

TEST(StringSet, PrefixesOfCStrings)
{
    // One call and its expected result. both marks rows that are run a second time with UTF-16
    // text; the others have only an 8-bit form here.
    struct Row {
        const char* name;
        void (*op)(String& s, bool wide, const std::string& in);
        std::string in;
        std::string out;
        bool both;
    };
    // The setters differ when no stop character is found: set_to_line_end and
    // set_cstr_until_any_of take the whole text, while set_up_to_delimiter gives an empty one.
    static const Row rows[] = {
        {"set_cstr_max", [](String& s, bool w, const std::string& in) {
             // The temporary made from the input lives until the end of the full expression, so
             // its data_w() pointer stays valid during the call.
             if (w)
                 s.set_cstr_max_w(make(in, true).data_w(), 3);
             else
                 s.set_cstr_max(in.c_str(), 3);
         }, "abcdef", "abc", true},
        {"set_cstr_max", [](String& s, bool, const std::string& in) { s.set_cstr_max(in.c_str(), 10); }, "ab", "ab",
            false},
        {"set_to_line_end", [](String& s, bool w, const std::string& in) {
             if (w)
                 s.set_to_line_end_w(make(in, true).data_w());
             else
                 s.set_to_line_end(in.c_str());
         }, "first\r\nsecond", "first", true},
        {"set_to_line_end", [](String& s, bool, const std::string& in) { s.set_to_line_end(in.c_str()); }, "no break",
            "no break", false},
        {"set_up_to_delimiter", [](String& s, bool, const std::string& in) { s.set_up_to_delimiter(in.c_str()); },
            "key=value", "key", false},
        {"set_up_to_delimiter", [](String& s, bool, const std::string& in) { s.set_up_to_delimiter(in.c_str()); },
            "charset\"x\"", "charset", false},
        {"set_up_to_delimiter", [](String& s, bool, const std::string& in) { s.set_up_to_delimiter(in.c_str()); },
            "abc", "", false},
        {"set_cstr_until_any_of", [](String& s, bool w, const std::string& in) {
             // The text stops at '>', while '@' and '.' pass as ordinary characters.
             if (w)
                 s.set_cstr_until_any_of_w(make(in, true).data_w());
             else
                 s.set_cstr_until_any_of(in.c_str());
         }, "me@example.org>, you", "me@example.org", true},
        {"set_cstr_until_any_of", [](String& s, bool w, const std::string& in) {
             // The byte 0xA0, a no-break space in ISO-8859-1, ends the text as well.
             if (w)
                 s.set_cstr_until_any_of_w(make(in, true).data_w());
             else
                 s.set_cstr_until_any_of(in.c_str());
         }, "name\xA0rest", "name", true},
        {"set_cstr_until_any_of", [](String& s, bool w, const std::string& in) {
             // A stop character in first place gives an empty text.
             if (w)
                 s.set_cstr_until_any_of_w(make(in, true).data_w());
             else
                 s.set_cstr_until_any_of(in.c_str());
         }, "<x", "", true},
        {"set_cstr_until_any_of", [](String& s, bool, const std::string& in) { s.set_cstr_until_any_of(in.c_str()); },
            "whole", "whole", false},
    };
    for (const Row& r : rows)
        for (bool wide : {false, true}) {
            if (wide && !r.both)
                continue;
            SCOPED_TRACE(std::string(r.name) + " of \"" + r.in + "\", " + string_width::width_name(wide));
            String s = make("old", wide);
            r.op(s, wide, r.in);
            EXPECT_EQ(text(s, wide), r.out);
            expect_sound(s);
        }

    // Called without a delimiter, set_until_char stops at a colon. If there is none, it returns
    // false and leaves the old text alone.
    String s = make("old", false);
    EXPECT_FALSE(s.set_until_char("no colon"));
    EXPECT_EQ(bytes(s), "old");
    EXPECT_TRUE(s.set_until_char("Subject: hi"));
    EXPECT_EQ(bytes(s), "Subject");
    s.set_to_line_end(nullptr);
    EXPECT_EQ(s.data, nullptr);
    s.set("x", 1);
    // A missing delimiter is handled differently here: set_up_to_delimiter also returns false, but
    // it drops the old text and the buffer.
    EXPECT_TRUE(s.set_up_to_delimiter("a;b"));
    EXPECT_FALSE(s.set_up_to_delimiter("ab"));
    EXPECT_EQ(s.data, nullptr);
}

// The target comes by pointer: va_start on a reference parameter is undefined.
void set_va(String* s, ...)
{
    va_list args;
    va_start(args, s);
    // The callee reads pieces until it meets a null pointer, so each caller must end its list with
    // one.
    s->set_strs_va(args);
    va_end(args);
}

void set_va_w(String* s, ...)
{
    va_list args;
    va_start(args, s);
    s->set_strs_va_w(args);
    va_end(args);
}

// The int parameter is only there because va_start needs a named parameter before the variable
// ones; its value is not used.
String from_va_w(int first, ...)
{
    va_list args;
    va_start(args, first);
    String out = String::from_strs_va_w(args);
    va_end(args);
    return out;
}

TEST(StringSet, SeveralPieces)
{
    String s = make("old", false);
    // Only null ends the list: the empty piece adds nothing, and "d" after it still arrives.
    s.set_strs("a", "bc", "", "d", nullptr);
    EXPECT_EQ(bytes(s), "abcd");
    // Two pieces point into the target itself, so the result must be put together before the old
    // buffer is changed or freed: "bcd", "-" and "abcd".
    s.set_strs(s.data + 1, "-", s.data, nullptr);
    EXPECT_EQ(bytes(s), "bcd-abcd");
    // The cast gives the terminator the same pointer type as the pieces, since a variadic call
    // does no conversion to a parameter type.
    set_va(&s, "x", "y", static_cast<const char*>(nullptr));
    EXPECT_EQ(bytes(s), "xy");
    // A list holding nothing but the terminator frees the String.
    set_va(&s, static_cast<const char*>(nullptr));
    EXPECT_EQ(s.data, nullptr);

    String w;
    w.set_strs_w(u"a", u"b", nullptr);
    EXPECT_EQ(units(w), u"ab");
    set_va_w(&w, u"c", u"d", static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(units(w), u"cd");
    EXPECT_EQ(units(from_va_w(0, u"e", u"f", static_cast<const char16_t*>(nullptr))), u"ef");
    EXPECT_EQ(bytes(String::from_strs("1", "2", "3", nullptr)), "123");
    EXPECT_EQ(units(String::from_strs_w(u"1", u"2", nullptr)), u"12");
    EXPECT_EQ(bytes(String::from_cstr("copy")), "copy");
    EXPECT_EQ(String::from_cstr(nullptr).data, nullptr);

    // With its default arguments this gives a single asterisk and a space.
    s.set_repeated();
    EXPECT_EQ(bytes(s), "* ");
    s.set_char_w(u'\x20AC');
    EXPECT_EQ(units(s), u"\x20AC");
}

TEST(StringSet, ConcatenationsAreExactWhenBothPartsHoldText)
{
    // wide selects how the result is read back. exact set to false means that the capacity is not
    // checked, not that it must differ.
    struct Row {
        const char* name;
        void (*op)(String& s);
        std::u16string out; // the result as units (8-bit results one unit per byte)
        bool wide;
        bool exact;
    };
    // Rows with an empty or null part expect just the other part and make no claim about the
    // capacity.
    static const Row rows[] = {
        {"set_concat_cc", [](String& s) { s.set_concat_cc("ab", "cd"); }, u"abcd", false, true},
        {"set_concat_cc", [](String& s) { s.set_concat_cc("", "cd"); }, u"cd", false, false},
        {"set_concat_cc", [](String& s) { s.set_concat_cc("ab", nullptr); }, u"ab", false, false},
        {"set_concat_sc", [](String& s) { s.set_concat_sc(make("ab", false), "c"); }, u"abc", false, true},
        {"set_concat_cs", [](String& s) { s.set_concat_cs("a", make("bc", false)); }, u"abc", false, true},
        {"set_concat_ss", [](String& s) { s.set_concat_ss(make("a", false), make("bc", false)); }, u"abc", false,
            true},
        {"set_concat_bytes", [](String& s) { s.set_concat_bytes("abc", 2, "xyz", 1); }, u"abx", false, true},
        {"set_concat_bytes", [](String& s) { s.set_concat_bytes("abc", 0, "xyz", KX_ALL); }, u"xyz", false, false},
        {"set_concat_cc_w", [](String& s) { s.set_concat_cc_w(u"ab", u"c"); }, u"abc", true, true},
        {"set_concat_cs_w", [](String& s) { s.set_concat_cs_w(u"a", make("bc", true)); }, u"abc", true, true},
        {"set_concat_sc_w", [](String& s) { s.set_concat_sc_w(make("ab", true), u"c"); }, u"abc", true, true},
        {"set_concat_sc_w", [](String& s) { s.set_concat_sc_w(make("ab", true), nullptr); }, u"ab", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The 200-byte text leaves a large buffer behind, so an exact capacity can't be a leftover
        // from before.
        String s = make(std::string(200, 'o'), false);
        r.op(s);
        if (r.wide) {
            EXPECT_EQ(units(s), r.out);
        } else {
            // The expected text is stored as units; each one is cut to a byte to compare with an
            // 8-bit result.
            std::string expected;
            for (char16_t u : r.out)
                expected += static_cast<char>(u);
            EXPECT_EQ(bytes(s), expected);
        }
        expect_sound(s);
        if (r.exact) {
            EXPECT_EQ(s.capacity, s.length + 2);
        }
    }

    // Parts taken from the String's own text.
    String s = make("abc", false);
    // The first part starts inside the target and the second is the target, so both must be read
    // before it changes: "bc" and "abc".
    s.set_concat_cs(s.data + 1, s);
    EXPECT_EQ(bytes(s), "bcabc");
    // Here the target is both parts at once, and its five bytes double to ten.
    s.set_concat_ss(s, s);
    EXPECT_EQ(bytes(s), "bcabcbcabc");
}

TEST(StringSet, SwapExchangesBuffers)
{
    String a = make("first", false), b = make("second", false);
    // Comparing addresses shows that the buffers changed owners and that no text was copied.
    const char* da = a.data;
    const char* db = b.data;
    a.swap(b);
    EXPECT_EQ(a.data, db);
    EXPECT_EQ(b.data, da);
    EXPECT_EQ(bytes(a), "second");
    EXPECT_EQ(bytes(b), "first");
}

// ISO-8859-1 to UTF-16LE (and UTF-16BE to UTF-16LE) through iconv.
std::string iconv_convert(const char* to, const char* from, const std::string& in)
{
    // iconv_open takes the target encoding first. It reports failure with -1 cast to iconv_t, not
    // with null.
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Four bytes for each input byte are more than enough: ISO-8859-1 doubles in UTF-16, and a
    // change of byte order keeps the size.
    std::string out(in.size() * 4, '\0');
    // The iconv interface takes a pointer to non-const input, hence the cast.
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    EXPECT_NE(iconv(cd, &src, &src_left, &dst, &dst_left), static_cast<size_t>(-1));
    iconv_close(cd);
    // iconv counts dst_left down as it writes, so what remains is the unused tail of the buffer.
    out.resize(out.size() - dst_left);
    return out;
}

TEST(StringSet, WideningAndNarrowing)
{
    std::string all;
    // Starts at 1 because a zero byte would end the C string passed to set_widened.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    String s;
    s.set_widened(all.c_str());
    EXPECT_EQ(bytes(s), iconv_convert("UTF-16LE", "ISO-8859-1", all));
    String narrow;
    // Taking the low bytes undoes the widening, since each byte became a unit of the same value.
    narrow.set_low_bytes(s);
    EXPECT_EQ(bytes(narrow), all);

    s.set_widened("\xE9");
    EXPECT_EQ(units(s), u"\xE9");
    // With an explicit count the zero in the middle is ordinary text and does not end the source.
    s.set_widened_n("a\0b", 3);
    EXPECT_EQ(units(s), std::u16string(u"a\0b", 3));
    s.set_widened_string(make("xy", false));
    EXPECT_EQ(units(s), u"xy");
    s.set_widened_n(nullptr, 3);
    EXPECT_EQ(s.data, nullptr);

    // Each unit keeps its low byte.
    s.set_low_bytes_w(u"\x20AC\x0141z", KX_ALL);
    // 0x20AC leaves 0xAC, and 0x0141 leaves 0x41, the letter A.
    EXPECT_EQ(bytes(s), "\xAC\x41z");

    // Sources inside the String: widened through a copy, narrowed in place.
    String own = make("abcd", false);
    // The widened text needs twice the space of its source, so writing it over the source directly
    // would destroy bytes not yet read.
    own.set_widened_n(own.data + 1, 2);
    EXPECT_EQ(units(own), u"bc");
    own = make("abcd", true);
    // Narrowing can work in place from front to back: byte i comes from the unit at byte 2i, so
    // writing never overtakes reading.
    own.set_low_bytes_w(own.data_w(), 3);
    EXPECT_EQ(bytes(own), "abc");
    expect_sound(own);
    own = make("abcd", true);
    own.set_low_bytes_w(own.data_w() + 2, KX_ALL);
    EXPECT_EQ(bytes(own), "cd");
}

TEST(StringSet, TheOtherByteOrder)
{
    const std::u16string text = u"Gr\x00FC\x00DF \x20AC";
    // The big-endian bytes are built with shifts, so they don't depend on the byte order of the
    // machine.
    std::string big_endian;
    for (char16_t u : text) {
        big_endian += static_cast<char>(u >> 8);
        big_endian += static_cast<char>(u & 0xFF);
    }
    String s;
    // The count is the number of units, half the number of bytes in big_endian.
    s.set_swapped_w(reinterpret_cast<const char16_t*>(big_endian.data()), static_cast<int>(text.size()));
    EXPECT_EQ(units(s), text);
    EXPECT_EQ(bytes(s), iconv_convert("UTF-16LE", "UTF-16BE", big_endian));

    // The String's own text is swapped in place, and cut to n units.
    const char* buffer = s.data;
    // Swapping the correct text again turns it back to big-endian, so the result equals the first
    // six bytes of the input.
    s.set_swapped_w(s.data_w(), 3);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(bytes(s), big_endian.substr(0, 6));
    // The buffer now holds three big-endian units. Starting at the second, the swap makes the last
    // two readable again.
    s.set_swapped_w(s.data_w() + 1, KX_ALL);
    EXPECT_EQ(units(s), u"r\x00FC");
}

TEST(StringSet, ByteOrderMarks)
{
    struct Row {
        std::string in;
        int kind;
        std::string stripped;
    };
    // The kind is 1 for no mark, 2 for FF FE, 3 for FE FF and 4 for EF BB BF. An incomplete mark
    // counts as none, and its bytes stay in the text.
    static const Row rows[] = {
        {"\xEF\xBB\xBF" "abc", 4, "abc"},
        {"abc", 1, "abc"},
        {"\xFF\xFE" "a", 2, "a"},
        {"\xFE\xFF", 3, ""},
        {"\xEF\xBB", 1, "\xEF\xBB"},
        {"\xFF", 1, "\xFF"},
        {"", 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("\"" + r.in + "\"");
        String s = make(r.in, false);
        // bom_kind only looks; strip_bom returns the same kind and also removes the mark.
        EXPECT_EQ(s.bom_kind(), r.kind);
        EXPECT_EQ(s.strip_bom(), r.kind);
        EXPECT_EQ(bytes(s), r.stripped);
    }

    const String marks = make("\xFF\xFE\xFF\xFE", false);
    // From index 1 the bytes read FE FF, a mark of kind 3, and the index moves past it to 3. One
    // byte is left there, too few for a mark, so the index stays put.
    int i = 1;
    EXPECT_EQ(marks.read_bom_at(i), 3);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(marks.read_bom_at(i), 1);
    EXPECT_EQ(i, 3);
    // A negative index gives kind 1 and is left unchanged.
    i = -1;
    EXPECT_EQ(marks.read_bom_at(i), 1);
    EXPECT_EQ(i, -1);
    // The three-byte mark moves the index from 1 to 4, onto the "y".
    const String utf8 = make("x\xEF\xBB\xBFy", false);
    i = 1;
    EXPECT_EQ(utf8.read_bom_at(i), 4);
    EXPECT_EQ(i, 4);
}

TEST(StringSet, SplitAtZeros)
{
    struct Row {
        std::string in;
        std::vector<std::string> parts;
    };
    // The first empty part ends the split, so "b" after two zeros is not returned and a leading
    // zero gives no parts. A last part without a closing zero still counts.
    static const Row rows[] = {
        {std::string("a\0b\0", 4), {"a", "b"}},
        {std::string("one\0two", 7), {"one", "two"}},
        {std::string("a\0\0b\0", 5), {"a"}},
        {std::string("\0a", 2), {}},
        {"", {}},
    };
    for (const Row& r : rows)
        for (bool wide : {false, true}) {
            SCOPED_TRACE("\"" + r.in + "\", " + string_width::width_name(wide));
            const String s = make(r.in, wide);
            Vector<String> parts;
            EXPECT_EQ(wide ? s.split_at_zeros_w(parts) : s.split_at_zeros(parts), static_cast<int>(r.parts.size()));
            ASSERT_EQ(parts.count, static_cast<int>(r.parts.size()));
            for (int k = 0; k < parts.count; ++k)
                EXPECT_EQ(text(*parts.get(k), wide), r.parts[k]);
        }
}

// The tests of this suite run once for each container in ListTypes, so the helpers must treat
// Vector and List alike.
template <class ListType>
class StringListHelpers : public testing::Test {};

using ListTypes = testing::Types<Vector<String>, List<String>>;
TYPED_TEST_SUITE(StringListHelpers, ListTypes);

TYPED_TEST(StringListHelpers, JoinFillAndFind)
{
    TypeParam list;
    // The null entry ends the array; the empty text is an entry of its own and is counted.
    static const char* const texts[] = {"ab", "", "Cd", nullptr};
    EXPECT_EQ(string_list_add_cstrs(list, texts), 3);
    EXPECT_EQ(string_list_add_cstrs(list, nullptr), 0);
    EXPECT_EQ(string_list_add_cstrs_va(list, "EF", "g", nullptr), 2);
    EXPECT_EQ(list.count, 5);
    // The lengths are 2, 0, 2, 2 and 1, so the empty entry adds nothing.
    EXPECT_EQ(string_list_total_length(list), 7);

    String out = make("old", false);
    string_list_join(out, list);
    EXPECT_EQ(bytes(out), "abCdEFg");
    // The order of the entries is reversed, not the letters within them.
    string_list_join_reverse(out, list);
    EXPECT_EQ(bytes(out), "gEFCdab");

    String s = make(">", false);
    // Here the list comes first and the target second, the reverse of string_list_join, and the
    // target's old text stays in front.
    string_list_append_all(list, s);
    EXPECT_EQ(bytes(s), ">abCdEFg");

    // The result is an index from 0 that also counts empty entries: "Cd" is at 2 and the empty
    // text at 1.
    EXPECT_EQ(string_list_find_i(list, "cD"), 2);
    EXPECT_EQ(string_list_find_i(list, ""), 1);
    EXPECT_EQ(string_list_find_i(list, "x"), -1);
    EXPECT_TRUE(string_list_remove_i(list, "ef"));
    EXPECT_FALSE(string_list_remove_i(list, "ef"));
    EXPECT_EQ(list.count, 4);
    string_list_join(out, list);
    EXPECT_EQ(bytes(out), "abCdg");

    TypeParam empty;
    // Joining an empty list frees the target, while appending one leaves the target unchanged.
    string_list_join(out, empty);
    EXPECT_EQ(out.data, nullptr);
    s = make("keep", false);
    string_list_append_all(empty, s);
    EXPECT_EQ(bytes(s), "keep");
}

TYPED_TEST(StringListHelpers, WideEntries)
{
    TypeParam list;
    list.add(make("Gr\xDC\xDF", true));
    list.add(make("x", true));
    // The UTF-16 comparison folds letters beyond ASCII.
    EXPECT_EQ(string_list_find_i_w(list, u"gr\x00FC\x00DF"), 0);
    EXPECT_EQ(string_list_find_i_w(list, u"X"), 1);
    EXPECT_EQ(string_list_find_i_w(list, u"y"), -1);
    String s = make("a", true);
    // A line break follows each entry, the last one included, and none separates the target's old
    // text from the first entry.
    string_list_join_crlf_w(list, s);
    EXPECT_EQ(units(s), u"aGr\x00DC\x00DF\r\nx\r\n");
}

TEST(StringSet, ListHelpersTakeTheTargetItselfAsAnEntry)
{
    Vector<String> list;
    list.add(make("a", false));
    list.add(make("b", false));
    // The target is also entry 0, so the helpers change an entry of the list they are reading.
    String* own = list.get(0);
    // The old "a" is followed by both entries as they were before the call, "a" and "b".
    string_list_append_all(list, *own);
    EXPECT_EQ(bytes(*list.get(0)), "aab");
    // Joining replaces the target's text, so entry 0 must be read before it is overwritten: "aab"
    // and "b" give "aabb".
    string_list_join(*own, list);
    EXPECT_EQ(bytes(*list.get(0)), "aabb");
    Vector<String> wide;
    wide.add(make("a", true));
    string_list_join_crlf_w(wide, *wide.get(0));
    EXPECT_EQ(units(*wide.get(0)), u"aa\r\n");
}

} // namespace
