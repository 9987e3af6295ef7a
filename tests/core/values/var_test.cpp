/*
 * Exercises the `Var` value type with GoogleTest, from construction through conversion, arithmetic
 * and comparison to storage in containers. A `Var` pairs a tag (its kind) with a storage class and
 * separate integer, rational, text and date/time members, and many checks look at how a change to
 * one of these affects the others. Table-driven tests keep function pointers in their rows, so
 * each check builds a fresh value and no row sees what an earlier one did. The row is then put
 * through the method under test and compared with the expected tag, member or text form. Text
 * forms serve as the common yardstick, since they can be read from a value of any kind used here.
 */
#include "core/values/kx_var.h"

#include "core/values/kx_var_containers.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace kx;

namespace {

// Copies by length, so zero bytes inside the text survive. A null data pointer also gives an empty
// string, which is why tests that care about null look at `data` directly.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

using test_world::ustr;

using Make = Var (*)();

// Stops at the first zero byte. Text with zeros inside has to go through `set_string_n` with a
// length, as the last test does.
Var str(const char* s)
{
    Var v;
    v.set_cstring(s);
    return v;
}

Var int_of(int32_t i)
{
    Var v;
    v.set_int(i);
    return v;
}

Var int64_of(int64_t i)
{
    Var v;
    v.set_int64(i);
    return v;
}

Var dbl(double d)
{
    Var v;
    v.set_double(d);
    return v;
}

// Out-of-range fields are allowed and useful: 30 February 2019 still gives kind `VAR_DATE`, but
// with an invalid date whose text form is empty.
Var date_of(int y, int m, int d)
{
    Var v;
    v.set_date_ymd(y, m, d);
    return v;
}

// An hour of -1 stands for "no time", so `datetime_of(2019, 10, 19, -1, -1, -1)` is a date/time
// with only its date part present.
Var datetime_of(int y, int m, int d, int hh, int mi, int ss)
{
    Var v;
    v.set_datetime_fields(y, m, d, hh, mi, ss);
    return v;
}

// Hour 24 is already invalid, and -1 in the three fields means no time. Midnight, 0:00:00, is a
// real time and not an empty one.
Var time_of(int hh, int mi, int ss)
{
    Var v;
    v.set_time_hms(hh, mi, ss);
    return v;
}

// The parameter is a `uint8_t` because a `bool` would turn 7 into 1 before the setter saw it, and
// several rows need the raw 7 or 9 to arrive.
Var boolean(uint8_t b)
{
    Var v;
    v.set_bool(b);
    return v;
}

// Wraps the default constructor, because the address of a constructor cannot be taken and the
// tables need a plain function pointer.
Var null_var() { return Var(); }

// NaN is unequal even to itself, so rows using it expect results such as "not equal" or "tie"
// instead of comparing the value.
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();

// 19 October 2019.
constexpr int k_day_2019_10_19 = 2458775;

// --- Kinds and construction ---

TEST(Var, TagNamesAndTagTests)
{
    struct Row {
        int tag;
        const char* name;
        bool boolean, integer, rational, number, date, string;
    };
    // The groups don't simply follow the names. Tag 9, the unsigned large integer, belongs to none
    // of them, while tag 16, the IP address, counts as an integer and a number. Tags 19 and -1 lie
    // just outside the range on either side and must give the error name and false throughout.
    static const Row rows[] = {
        {0, "null", false, false, false, false, false, false},
        {1, "boolean", true, false, false, false, false, false},
        {2, "character", false, true, false, true, false, false},
        {3, "byte", false, true, false, true, false, false},
        {4, "small integer", false, true, false, true, false, false},
        {5, "unsigned small integer", false, true, false, true, false, false},
        {6, "integer", false, true, false, true, false, false},
        {7, "unsigned integer", false, true, false, true, false, false},
        {8, "large integer", false, true, false, true, false, false},
        {9, "unsigned large integer", false, false, false, false, false, false},
        {10, "small rational", false, false, true, true, false, false},
        {11, "rational", false, false, true, true, false, false},
        {12, "string", false, false, false, false, false, true},
        {13, "date", false, false, false, false, true, false},
        {14, "date/time", false, false, false, false, true, false},
        {15, "time", false, false, false, false, true, false},
        {16, "IP address", false, true, false, true, false, false},
        {17, "ternary", false, false, false, false, false, false},
        {18, "wide string", false, false, false, false, false, true},
        {19, "!ERROR!", false, false, false, false, false, false},
        {-1, "!ERROR!", false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        // Adds the tag to any failure message from this pass of the loop; without it a failure
        // would not tell which row broke.
        SCOPED_TRACE(r.tag);
        // Compares the characters and not the pointers, so it does not matter where the name is
        // stored.
        EXPECT_STREQ(var_tag_name(r.tag), r.name);
        EXPECT_EQ(var_tag_is_boolean(r.tag), r.boolean);
        EXPECT_EQ(var_tag_is_integer(r.tag), r.integer);
        EXPECT_EQ(var_tag_is_rational(r.tag), r.rational);
        EXPECT_EQ(var_tag_is_number(r.tag), r.number);
        EXPECT_EQ(var_tag_is_date(r.tag), r.date);
        EXPECT_EQ(var_tag_is_string(r.tag), r.string);
    }
}

TEST(Var, NewVarIsNullAndConstructorsSetTheirKind)
{
    // These are the empty markers that later tests rely on: day number 0 for no date, hour -1 for
    // no time and a null data pointer for no text.
    const Var n;
    EXPECT_EQ(n.tag, VAR_NULL);
    EXPECT_EQ(n.storage, VAR_STORE_NONE);
    EXPECT_EQ(n.text.data, nullptr);
    EXPECT_TRUE(n.datetime.date.is_invalid());
    EXPECT_EQ(n.datetime.date.day_number, 0);
    EXPECT_EQ(n.datetime.time.hour, -1);
    EXPECT_TRUE(n.is_empty());

    // A `bool` argument must select the boolean constructor; if it were promoted to `int`, the tag
    // would be `VAR_INT` with the same integer 1.
    const Var t(true);
    EXPECT_EQ(t.tag, VAR_BOOLEAN);
    EXPECT_EQ(t.storage, VAR_STORE_INTEGER);
    EXPECT_EQ(t.integer, 1);
    EXPECT_EQ(Var(false).integer, 0);
    EXPECT_EQ(Var(-7).tag, VAR_INT);
    EXPECT_EQ(Var(-7).integer, -7);
    EXPECT_EQ(Var(2.5).tag, VAR_RATIONAL);
    // A float makes the small rational, its value widened exactly (0.1f is
    // not 0.1) and the date still null.
    const Var f(0.1f);
    EXPECT_EQ(f.tag, VAR_SMALL_RATIONAL);
    EXPECT_EQ(f.storage, VAR_STORE_RATIONAL);
    EXPECT_EQ(f.rational, static_cast<double>(0.1f));
    EXPECT_NE(f.rational, 0.1);
    EXPECT_EQ(f.text.data, nullptr);
    EXPECT_TRUE(f.datetime.date.is_invalid());
    // -2.5 is a sum of powers of two, so float and double hold the same value and the plain double
    // literal can be used here.
    EXPECT_EQ(Var(-2.5f).rational, -2.5);
    EXPECT_EQ(Var("ab").tag, VAR_STRING);
    EXPECT_EQ(text(Var("ab").text), "ab");
    String s;
    s.set("xyz", 3);
    EXPECT_EQ(text(Var(s).text), "xyz");
    EXPECT_STREQ(type_name<Var>(), "Var");
}

TEST(Var, SettersStoreTheirWidthAndKeepTheTextMember)
{
    struct Row {
        const char* what;
        Make make;
        int tag;
        // The 64-bit member after the setter has widened its argument. Signed kinds extend the
        // sign and unsigned ones fill with zeros, so a character -2 is stored as -2 and a byte 200
        // as 200.
        int64_t integer;
    };
    static const Row rows[] = {
        {"bool 7 stored as given", [] { return boolean(7); }, VAR_BOOLEAN, 7},
        {"character -2 sign-extended",
         [] {
             Var v;
             v.set_character(-2);
             return v;
         },
         VAR_CHARACTER, -2},
        {"byte 200 zero-extended",
         [] {
             Var v;
             // 200 has its top bit set. Widened as a signed 8-bit number it would become 200 - 256
             // = -56.
             v.set_byte(200);
             return v;
         },
         VAR_BYTE, 200},
        {"small -30000",
         [] {
             Var v;
             v.set_small_int(-30000);
             return v;
         },
         VAR_SMALL_INT, -30000},
        {"unsigned small 65535",
         [] {
             Var v;
             v.set_unsigned_small(65535);
             return v;
         },
         VAR_UNSIGNED_SMALL, 65535},
        {"int INT_MIN", [] { return int_of(INT32_MIN); }, VAR_INT, INT32_MIN},
        {"unsigned 0xFFFFFFFF",
         [] {
             Var v;
             // Widened with zeros this is 4294967295. A sign extension would store -1 and make the
             // value look like the integer -1.
             v.set_unsigned(0xFFFFFFFFu);
             return v;
         },
         VAR_UNSIGNED, 0xFFFFFFFFll},
        {"uint64 max same bits",
         [] {
             Var v;
             // The 64 one bits don't fit a positive `int64_t`, so the member reads -1. Only the
             // tag tells this value from a signed -1, and the getters and text forms have to
             // consult it.
             v.set_uint64(UINT64_MAX);
             return v;
         },
         VAR_UINT64, -1},
        {"ip zero-extended",
         [] {
             Var v;
             v.set_ip(0xC0A80001u);
             return v;
         },
         VAR_IP, 0xC0A80001ll},
        {"ternary stored unchanged",
         [] {
             Var v;
             v.set_ternary(-5);
             return v;
         },
         VAR_TERNARY, -5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Var v = r.make();
        EXPECT_EQ(v.tag, r.tag);
        EXPECT_EQ(v.storage, VAR_STORE_INTEGER);
        EXPECT_EQ(v.integer, r.integer);
    }

    // A non-text value leaves the text member alone; string_ref then uses it
    // as scratch for the text form without changing the kind.
    Var v = str("old text");
    // The integer setter must not release the text, because the old text is still checked on the
    // next line.
    v.set_int(42);
    EXPECT_EQ(text(v.text), "old text");
    EXPECT_EQ(text(v.string_ref()), "42");
    EXPECT_EQ(v.tag, VAR_INT);
    // `string_ref` has just replaced "old text" by "42", so the length is 2 and not 8.
    EXPECT_EQ(v.text_length(), 2);
    // Clearing drops the text as well, unlike setting a number. `string_data` still returns an
    // empty C string, so its caller needs no null check even though the member's pointer is null.
    v.clear();
    EXPECT_EQ(v.text.data, nullptr);
    EXPECT_STREQ(v.string_data(), "");

    Var f;
    f.set_small_rational(0.1f);
    EXPECT_EQ(f.tag, VAR_SMALL_RATIONAL);
    EXPECT_EQ(f.rational, static_cast<double>(0.1f));
}

TEST(Var, TextSettersCopyExactlyAndMayAlias)
{
    Var v;
    v.set_string_n("abcdef", 3);
    EXPECT_EQ(text(v.text), "abc");
    // The capacity is the length in bytes plus two: 3 + 2 = 5 here, and 4 + 2 = 6 for the two
    // UTF-16 units further down.
    EXPECT_EQ(v.text.capacity, 3 + 2);
    // `KX_ALL` takes the whole C string instead of a counted part.
    v.set_string_n("zz", KX_ALL);
    EXPECT_EQ(text(v.text), "zz");
    // A null source wins over the length 5, so nothing is read from it. The result is an empty
    // string, not a null `Var`.
    v.set_string_n(nullptr, 5);
    EXPECT_EQ(v.text.length, 0);
    EXPECT_EQ(v.tag, VAR_STRING);

    // From its own text.
    v.set_cstring("hello");
    // The source lies inside the buffer being replaced: offset 1 and length 3 of "hello" give
    // "ell". A setter that released or overwrote the buffer before copying would read damaged
    // text.
    v.set_string_n(v.text.data + 1, 3);
    EXPECT_EQ(text(v.text), "ell");
    v.set_string(v.text);
    EXPECT_EQ(text(v.text), "ell");

    // UTF-16 text is kept as its bytes, tag 12.
    v.set_wide_cstring(u"h\u00e9");
    EXPECT_EQ(v.tag, VAR_STRING);
    EXPECT_EQ(ustr(v.text), u"h\u00e9");
    EXPECT_EQ(v.text.capacity, 4 + 2);
    // The count is in UTF-16 units, not bytes: 2 takes "wx", which fills 4 bytes. Counted as bytes
    // it would take only "w".
    v.set_wide_string_n(u"wxyz", 2);
    EXPECT_EQ(ustr(v.text), u"wx");

    String s;
    s.set("taken", 5);
    // Makes the `Var` an integer first, so that `take_string` has to change the kind as well as
    // the text.
    v.set_int(1);
    v.take_string(s);
    EXPECT_EQ(v.tag, VAR_STRING);
    EXPECT_EQ(text(v.text), "taken");
    // The buffer has moved to the `Var`, and the source is left without data, so the two never own
    // the same memory.
    EXPECT_EQ(s.data, nullptr);

    v.set_double(2.5);
    // The argument is the `Var` itself. Its number 2.5 has to be turned into text before the kind
    // changes to string.
    v.set_text_of(v);
    EXPECT_EQ(v.tag, VAR_STRING);
    EXPECT_EQ(text(v.text), "2.5");
    EXPECT_EQ(text(v.set_string_empty()), "");

    String out;
    v.set_cstring("moved");
    // A string gives its text away and stays a string with length 0, not a null.
    v.move_text_to(out);
    EXPECT_EQ(text(out), "moved");
    EXPECT_EQ(v.tag, VAR_STRING);
    EXPECT_EQ(v.text.length, 0);
    v.set_int(-3);
    // A number has no text of its own to give, so the target receives the text form, and the
    // earlier "moved" is replaced.
    v.move_text_to(out);
    EXPECT_EQ(text(out), "-3");
}

// --- Getters ---

TEST(Var, IntegerGettersByStorage)
{
    struct Row {
        const char* what;
        Make make;
        // Text is true unless it is empty or reads as a negative: "0" is false, and so is " No ",
        // so spaces and case are ignored there. Any other text in the rows, such as "apples", is
        // true. A date/time without a time is false even with a good date. NaN is true and -0.0 is
        // false.
        bool as_bool;
        // Each narrow getter keeps the low bits. For 0x180000180 the low 8 bits are 0x80, so -128
        // as a character and 128 as a byte; the low 16 bits give 384. For text, `as_character` is
        // the first byte and not a parsed number. `as_int` skips leading text and commas, so "x
        // 1,234,567 y" gives 1234567, while `as_int_or_min` answers `INT32_MIN` unless a number
        // comes first.
        int as_character, as_byte, as_small, as_int, as_int_or_min;
        // Text must begin with digits to count, so "-5" and "x 1,234,567 y" both give 0 here. A
        // rational is cut to 32 bits: 1e19 is 0x8AC7230489E80000, which leaves 0x89E80000.
        uint32_t as_unsigned;
        // A rational that does not fit gives `INT64_MIN`, as 1e19, 1e300 and NaN do. Text keeps
        // its full width: "4294967297", which is 2^32 + 1, stays whole here but is 1 in the 32-bit
        // getters.
        int64_t as_int64;
        // Reaches further up than the signed getter, so 1e19 is exact. Negative numbers wrap:
        // -3.99 is first cut to -3 and then becomes 2^64 - 3, written `UINT64_MAX - 2`.
        uint64_t as_uint64;
    };
    // Rationals are cut toward zero and not rounded, so 3.99 gives 3 and -3.99 gives -3. The byte
    // of -3 is 256 - 3 = 253, and that of 300.7 is 300 - 256 = 44. A date reads as its day number
    // in the getters of 32 bits and more, but as 0 in the narrower ones; a time reads as 0 in all
    // the integer getters.
    static const Row rows[] = {
        {"null", null_var, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"bool 2", [] { return boolean(2); }, true, 2, 2, 2, 2, 2, 2, 2, 2},
        {"int64 0x1_8000_0180", [] { return int64_of(0x180000180ll); }, true, -128, 128, 384, INT32_MIN + 384,
         INT32_MIN + 384, 0x80000180u, 0x180000180ll, 0x180000180ull},
        {"int -1", [] { return int_of(-1); }, true, -1, 255, -1, -1, -1, 0xFFFFFFFFu, -1, UINT64_MAX},
        {"rational 3.99", [] { return dbl(3.99); }, true, 3, 3, 3, 3, 3, 3, 3, 3},
        {"rational -3.99", [] { return dbl(-3.99); }, true, -3, 253, -3, -3, -3, 0xFFFFFFFDu, -3, UINT64_MAX - 2},
        {"rational 300.7", [] { return dbl(300.7); }, true, 44, 44, 300, 300, 300, 300, 300, 300},
        {"rational 3e9", [] { return dbl(3e9); }, true, 0, 0, 0, INT32_MIN, INT32_MIN, 3000000000u, 3000000000ll,
         3000000000ull},
        {"rational 1e19 (above 2^63)", [] { return dbl(1e19); }, true, 0, 0, 0, INT32_MIN, INT32_MIN, 0x89E80000u,
         INT64_MIN, 10000000000000000000ull},
        {"rational 1e300", [] { return dbl(1e300); }, true, 0, 0, 0, INT32_MIN, INT32_MIN, 0, INT64_MIN,
         0x8000000000000000ull},
        {"rational NaN", [] { return dbl(k_nan); }, true, 0, 0, 0, INT32_MIN, INT32_MIN, 0, INT64_MIN,
         0x8000000000000000ull},
        {"rational -0.0", [] { return dbl(-0.0); }, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"text 12 apples", [] { return str("12 apples"); }, true, '1', 12, 12, 12, 12, 12, 12, 12},
        {"text apples", [] { return str("apples"); }, true, 'a', 0, 0, 0, INT32_MIN, 0, 0, 0},
        {"text x 1,234,567 y", [] { return str("x 1,234,567 y"); }, true, 'x', 0x87, 0xD687 - 0x10000, 1234567,
         INT32_MIN, 0, 1234567, 1234567},
        {"text -5", [] { return str("-5"); }, true, '-', 251, -5, -5, -5, 0, -5, UINT64_MAX - 4},
        {"text 4294967297", [] { return str("4294967297"); }, true, '4', 1, 1, 1, 1, 1, 4294967297ll,
         4294967297ull},
        {"text no", [] { return str(" No "); }, false, ' ', 0, 0, 0, INT32_MIN, 0, 0, 0},
        {"text 0", [] { return str("0"); }, false, '0', 0, 0, 0, 0, 0, 0, 0},
        {"empty text", [] { return str(""); }, false, 0, 0, 0, 0, INT32_MIN, 0, 0, 0},
        {"date", [] { return date_of(2019, 10, 19); }, true, 0, 0, 0, k_day_2019_10_19, k_day_2019_10_19,
         k_day_2019_10_19, k_day_2019_10_19, k_day_2019_10_19},
        {"date/time without time", [] { return datetime_of(2019, 10, 19, -1, -1, -1); }, false, 0, 0, 0,
         k_day_2019_10_19, k_day_2019_10_19, k_day_2019_10_19, k_day_2019_10_19, k_day_2019_10_19},
        {"time", [] { return time_of(10, 30, 0); }, true, 0, 0, 0, 0, 0, 0, 0, 0},
        {"invalid time", [] { return time_of(24, 0, 0); }, false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The value is const, so a getter that needed to change the `Var`, for example to cache a
        // parsed number, would not compile here.
        const Var v = r.make();
        EXPECT_EQ(v.as_bool(), r.as_bool);
        EXPECT_EQ(v.as_character(), static_cast<int8_t>(r.as_character));
        EXPECT_EQ(v.as_byte(), r.as_byte);
        EXPECT_EQ(v.as_small(), r.as_small);
        EXPECT_EQ(v.as_int(), r.as_int);
        EXPECT_EQ(v.as_int_or_min(), r.as_int_or_min);
        EXPECT_EQ(v.as_unsigned(), r.as_unsigned);
        // Uses the same column as `as_unsigned`: both getters must agree on each row, whatever the
        // storage.
        EXPECT_EQ(v.as_ip(), r.as_unsigned);
        EXPECT_EQ(v.as_int64(), r.as_int64);
        EXPECT_EQ(v.as_uint64(), r.as_uint64);
    }
}

TEST(Var, RationalGettersByStorage)
{
    struct Row {
        const char* what;
        Make make;
        // The strict getter accepts a number only at the start of the text. For "price: 1,234.5"
        // it gives 0 where `as_double` finds 1234.5, and it also refuses "- 2.25", where a space
        // follows the sign. Trailing text such as " kg" bothers neither.
        double as_double, as_double_strict;
    };
    // A date gives 0 here, although the integer getters return its day number. Converting a date
    // to a rational through an integer and directly are therefore not the same.
    static const Row rows[] = {
        {"null", null_var, 0, 0},
        {"int -7", [] { return int_of(-7); }, -7, -7},
        {"uint64 max reads as its unsigned value",
         [] {
             Var v;
             // The integer member holds -1, so the getter has to look at the tag to return about
             // 1.8e19. The expected literal rounds to 2^64, the nearest double.
             v.set_uint64(UINT64_MAX);
             return v;
         },
         18446744073709551615.0, 18446744073709551615.0},
        {"text 3.5 kg", [] { return str("3.5 kg"); }, 3.5, 3.5},
        {"text price: 1,234.5", [] { return str("price: 1,234.5"); }, 1234.5, 0},
        {"text - 2.25", [] { return str("- 2.25"); }, -2.25, 0},
        {"date", [] { return date_of(2019, 10, 19); }, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Var v = r.make();
        EXPECT_EQ(v.as_double(), r.as_double);
        EXPECT_EQ(v.as_double_strict(), r.as_double_strict);
        EXPECT_EQ(v.as_float(), static_cast<float>(r.as_double));
    }
}

TEST(Var, DateGettersByStorage)
{
    // Integers of tags 6 to 8 are serial day numbers; narrower ones are not.
    EXPECT_EQ(int_of(k_day_2019_10_19).as_date().day, 19);
    // Only the low 32 bits count as the day number: the added 0x100000000 is 2^32 and drops out,
    // leaving 2458775.
    EXPECT_EQ(int64_of(0x100000000ll + k_day_2019_10_19).as_date().day_number, k_day_2019_10_19);
    Var b;
    b.set_byte(200);
    // A byte keeps the integer storage of the wider kinds, so the getter has to decide by tag. Day
    // number 0 marks the empty result.
    EXPECT_TRUE(b.as_date().is_invalid());
    EXPECT_EQ(b.as_date().day_number, 0);
    // `as_datetime` and `as_time` find nothing in the integer 5: the date is invalid and the hour
    // is -1.
    EXPECT_TRUE(int_of(5).as_datetime().date.is_invalid());
    EXPECT_EQ(int_of(5).as_time().hour, -1);

    const Date d = str("10/19/2019").as_date();
    EXPECT_EQ(d.day_number, k_day_2019_10_19);
    const DateTime dt = str("10/19/2019 7:05 pm").as_datetime();
    EXPECT_EQ(dt.date.day_number, k_day_2019_10_19);
    // The text is on a 12-hour clock, so 7 pm becomes 7 + 12 = 19.
    EXPECT_EQ(dt.time.hour, 19);
    EXPECT_EQ(dt.time.minute, 5);
    EXPECT_EQ(str("10/19/2019 7:05 pm").as_time().hour, 19);
    EXPECT_TRUE(str("no date").as_date().is_invalid());
    EXPECT_EQ(str("no date").as_time().hour, -1);

    const Var t = time_of(8, 9, 10);
    // A pure time has no date to offer, and none such as today's date is filled in.
    EXPECT_TRUE(t.as_date().is_invalid());
    EXPECT_EQ(t.as_time().second, 10);
    EXPECT_EQ(datetime_of(2019, 10, 19, 1, 2, 3).as_date().day_number, k_day_2019_10_19);
}

// --- Text forms ---

TEST(Var, TextForms)
{
    struct Row {
        const char* what;
        Make make;
        const char* form;
    };
    // Numbers with a fraction show six significant digits, so 1/3 becomes "0.333333", and -0.0
    // loses its sign. Month and day are not padded but the time parts are, as in "10/9/2019" and
    // "00:00:00". A date/time prints just the parts that are present, so with neither part the
    // form is empty.
    static const Row rows[] = {
        {"null", null_var, ""},
        {"bool stored 7", [] { return boolean(7); }, "7"},
        {"int", [] { return int_of(INT32_MIN); }, "-2147483648"},
        {"int64 min", [] { return int64_of(INT64_MIN); }, "-9223372036854775808"},
        {"uint64 max",
         [] {
             Var v;
             v.set_uint64(UINT64_MAX);
             return v;
         },
         "18446744073709551615"},
        {"ip as its number",
         [] {
             Var v;
             // 0x7F000001 is 2130706433. The text form is that plain number and not the dotted
             // notation.
             v.set_ip(0x7F000001);
             return v;
         },
         "2130706433"},
        {"rational 2.5", [] { return dbl(2.5); }, "2.5"},
        {"rational 3.0", [] { return dbl(3.0); }, "3"},
        {"rational -0.0", [] { return dbl(-0.0); }, "0"},
        {"rational 1/3", [] { return dbl(1.0 / 3); }, "0.333333"},
        {"text", [] { return str("as is"); }, "as is"},
        {"date", [] { return date_of(2019, 10, 9); }, "10/9/2019"},
        {"invalid date", [] { return date_of(2019, 2, 30); }, ""},
        {"date/time", [] { return datetime_of(2019, 10, 19, 7, 5, 9); }, "10/19/2019 07:05:09"},
        {"date/time, no time", [] { return datetime_of(2019, 10, 19, -1, -1, -1); }, "10/19/2019"},
        {"date/time, no date",
         [] {
             Var v;
             // `set_datetime_empty` returns a reference to the member, so the time can be filled
             // in while the date stays empty. The tag remains `VAR_DATETIME`.
             v.set_datetime_empty().time = Time{23, 0, 1};
             return v;
         },
         "23:00:01"},
        {"date/time, neither", [] { return datetime_of(2019, 13, 1, 99, 0, 0); }, ""},
        {"time", [] { return time_of(0, 0, 0); }, "00:00:00"},
        {"no time", [] { return time_of(-1, -1, -1); }, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Var v = r.make();
        String out;
        // Filled beforehand to prove that `to_text` replaces its target. An implementation that
        // appended, or that returned early for a null, would leave "junk" behind.
        out.set("junk", 4);
        v.to_text(out);
        EXPECT_EQ(text(out), r.form);
        EXPECT_EQ(text(v.as_string()), r.form);
        // The UTF-16 form says the same (a text member is copied as it is).
        const std::string form = r.form;
        // Text storage is left out because its bytes may already be UTF-16 and are not widened, so
        // a byte string would not match the widened form below.
        if (v.storage != VAR_STORE_TEXT) {
            // Widening character by character works because the expected forms hold nothing but
            // ASCII.
            EXPECT_EQ(ustr(v.to_string_w()), std::u16string(form.begin(), form.end()));
        }
    }

    // A text member is copied as it is into the UTF-16 form.
    Var w;
    // The euro sign needs a full 16-bit unit. If the four stored bytes were widened again, the
    // result would have four units instead of two.
    w.set_wide_cstring(u"\u20ac1");
    EXPECT_EQ(ustr(w.to_string_w()), u"\u20ac1");

    String out;
    // In the pattern `mm` is the month and `ii` the minute, so the two can stand side by side: 10
    // and 05 here.
    datetime_of(2019, 10, 19, 7, 5, 9).format_date(out, "yy-mm-dd HH:ii");
    EXPECT_EQ(text(out), "2019-10-19 07:05");
    // An integer has no date to format, so the previous "2019-10-19 07:05" has to be emptied, not
    // kept.
    int_of(5).format_date(out, "yy");
    EXPECT_EQ(out.length, 0);
}

// --- Dates in place ---

TEST(Var, DateRefsConvertIntoTheMemberWithoutChangingTheKind)
{
    Var t = str("10/19/2019 10:30:15");
    // The reference points into the `Var` itself, as the next check proves. The parsed date is
    // therefore written to the member, while the tag still says string.
    DateTime& dt = t.date_ref();
    EXPECT_EQ(&dt, &t.datetime);
    EXPECT_EQ(dt.date.day_number, k_day_2019_10_19);
    EXPECT_EQ(dt.time.second, 15);
    EXPECT_EQ(t.tag, VAR_STRING);

    // Integers of tags 6 to 8 set the date and leave the time.
    Var i = time_of(1, 2, 3);
    // `set_int` leaves the date/time member alone, so the time 1:02:03 is still there when the day
    // number is converted. That is what makes the hour 1 below a real check.
    i.set_int(k_day_2019_10_19);
    EXPECT_EQ(i.as_datetime_ref().date.day, 19);
    EXPECT_EQ(i.datetime.time.hour, 1);

    Var b = time_of(1, 2, 3);
    b.set_byte(4);
    // A byte is no day number, so both parts are cleared: the leftover hour 1 becomes -1. Compare
    // the integer above, which keeps its old time.
    EXPECT_TRUE(b.date_ref().date.is_invalid());
    EXPECT_EQ(b.datetime.time.hour, -1);

    Var s = str("7:05 pm");
    EXPECT_EQ(s.time_ref().hour, 19);
    Var bad = str("later");
    // Text that can't be parsed gives the empty time and reports no error, so a caller has to
    // check for hour -1.
    EXPECT_EQ(bad.time_ref().hour, -1);
    Var n = int_of(3);
    // Plants a stale time in an integer. `time_ref` must clear it, since otherwise the integer
    // would appear to hold 4:05:06.
    n.datetime.time = Time{4, 5, 6};
    EXPECT_EQ(n.time_ref().hour, -1);
}

TEST(Var, NormalizeDatetime)
{
    Var a = datetime_of(2019, 10, 19, -1, -1, -1);
    // With the time missing, the kind shrinks to a pure date and the day number is kept.
    a.normalize_datetime();
    EXPECT_EQ(a.tag, VAR_DATE);
    EXPECT_EQ(a.datetime.date.day_number, k_day_2019_10_19);

    Var b;
    b.set_datetime_empty().time = Time{5, 6, 7};
    // The opposite case: only the time is present, so the kind becomes a pure time.
    b.normalize_datetime();
    EXPECT_EQ(b.tag, VAR_TIME);
    EXPECT_EQ(b.datetime.time.minute, 6);

    Var c = datetime_of(2019, 10, 19, 5, 6, 7);
    // Both parts are present, so there is nothing to reduce and the kind stays.
    c.normalize_datetime();
    EXPECT_EQ(c.tag, VAR_DATETIME);

    Var d = date_of(2019, 10, 19);
    // A pure date should carry no time. One left in the member is cleared here, although the text
    // form would not have shown it.
    d.datetime.time = Time{1, 1, 1};
    d.normalize_datetime();
    EXPECT_EQ(d.datetime.time.hour, -1);

    Var e = int_of(4);
    // Kinds other than dates pass through unchanged, so the method can be called without checking
    // the tag first.
    e.normalize_datetime();
    EXPECT_EQ(e.tag, VAR_INT);
}

// --- Kind changes ---

TEST(Var, ConvertTable)
{
    struct Row {
        const char* what;
        Make make;
        // The requested tag. The last two rows ask for kinds that `convert` does not offer, the
        // wide string and 99, and the value has to stay as it was.
        int target;
        int tag;        // afterwards
        const char* form; // the text form afterwards
    };
    // Narrow targets keep the low bits: 300 becomes 300 - 256 = 44 as a character, 70000 becomes
    // 70000 - 65536 = 4464 as a small integer, and -1 becomes 65535 as an unsigned small one. A
    // ternary keeps 0 and 2, and the other inputs, -1 and 7 among them, become 1. Text that holds
    // no number converts to 0 and not to null.
    static const Row rows[] = {
        {"same tag changes nothing", [] { return str("12 apples"); }, VAR_STRING, VAR_STRING, "12 apples"},
        {"text 12 apples to int", [] { return str("12 apples"); }, VAR_INT, VAR_INT, "12"},
        {"text without digits to int", [] { return str("apples"); }, VAR_INT, VAR_INT, "0"},
        {"3.99 to int", [] { return dbl(3.99); }, VAR_INT, VAR_INT, "3"},
        {"-3.99 to int", [] { return dbl(-3.99); }, VAR_INT, VAR_INT, "-3"},
        {"date to int", [] { return date_of(2019, 10, 19); }, VAR_INT, VAR_INT, "2458775"},
        {"int to date", [] { return int_of(k_day_2019_10_19); }, VAR_DATE, VAR_DATE, "10/19/2019"},
        {"byte to date is empty",
         [] {
             Var v;
             // 6 is a number, but bytes are not day numbers. The conversion still happens and
             // leaves a date kind with an empty date.
             v.set_byte(6);
             return v;
         },
         VAR_DATE, VAR_DATE, ""},
        {"0 to ternary", [] { return int_of(0); }, VAR_TERNARY, VAR_TERNARY, "0"},
        {"2 to ternary", [] { return int_of(2); }, VAR_TERNARY, VAR_TERNARY, "2"},
        {"1 to ternary", [] { return int_of(1); }, VAR_TERNARY, VAR_TERNARY, "1"},
        {"-1 to ternary", [] { return int_of(-1); }, VAR_TERNARY, VAR_TERNARY, "1"},
        {"7 to ternary", [] { return int_of(7); }, VAR_TERNARY, VAR_TERNARY, "1"},
        {"text to boolean", [] { return str("false"); }, VAR_BOOLEAN, VAR_BOOLEAN, "0"},
        {"300 to character", [] { return int_of(300); }, VAR_CHARACTER, VAR_CHARACTER, "44"},
        {"-1 to byte", [] { return int_of(-1); }, VAR_BYTE, VAR_BYTE, "255"},
        {"70000 to small", [] { return int_of(70000); }, VAR_SMALL_INT, VAR_SMALL_INT, "4464"},
        {"-1 to unsigned small", [] { return int_of(-1); }, VAR_UNSIGNED_SMALL, VAR_UNSIGNED_SMALL, "65535"},
        {"-1 to unsigned", [] { return int_of(-1); }, VAR_UNSIGNED, VAR_UNSIGNED, "4294967295"},
        {"text to int64", [] { return str("-9,000,000,000"); }, VAR_INT64, VAR_INT64, "-9000000000"},
        {"int -1 to uint64", [] { return int_of(-1); }, VAR_UINT64, VAR_UINT64, "18446744073709551615"},
        {"text to small rational", [] { return str("0.5"); }, VAR_SMALL_RATIONAL, VAR_SMALL_RATIONAL, "0.5"},
        {"int to rational", [] { return int_of(-4); }, VAR_RATIONAL, VAR_RATIONAL, "-4"},
        {"rational to text", [] { return dbl(2.5); }, VAR_STRING, VAR_STRING, "2.5"},
        {"text to date", [] { return str("2019-10-19"); }, VAR_DATE, VAR_DATE, "10/19/2019"},
        {"text to date/time", [] { return str("10/19/2019 3:04:05 pm"); }, VAR_DATETIME, VAR_DATETIME,
         "10/19/2019 15:04:05"},
        {"text to time", [] { return str("10/19/2019 3:04:05 pm"); }, VAR_TIME, VAR_TIME, "15:04:05"},
        {"date/time to date keeps the time member", [] { return datetime_of(2019, 10, 19, 1, 2, 3); }, VAR_DATE,
         VAR_DATE, "10/19/2019"},
        {"text to ip", [] { return str("3232235521"); }, VAR_IP, VAR_IP, "3232235521"},
        {"anything to null", [] { return str("x"); }, VAR_NULL, VAR_NULL, ""},
        {"to wide string is not offered", [] { return str("x"); }, VAR_WIDE_STRING, VAR_STRING, "x"},
        {"out of range", [] { return int_of(3); }, 99, VAR_INT, "3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // `convert` works in place, so the row's value is built anew and can be changed freely.
        Var v = r.make();
        v.convert(r.target);
        EXPECT_EQ(v.tag, r.tag);
        EXPECT_EQ(text(v.as_string()), r.form);
    }

    // A wide string becomes tag 12, its bytes untouched.
    Var w;
    w.set_wide_cstring(u"ab");
    // The setter stores wide text under tag 12, so tag 18 has to be put in by hand to reach this
    // case.
    w.tag = VAR_WIDE_STRING;
    EXPECT_EQ(ustr(w.to_string_in_place()), u"ab");
    EXPECT_EQ(w.tag, VAR_STRING);

    Var s;
    // Stores the text and converts it to the given tag in one call, so "-12" ends up as a small
    // integer with value -12.
    s.set_string_as(String::from_int(-12), VAR_SMALL_INT);
    EXPECT_EQ(s.tag, VAR_SMALL_INT);
    EXPECT_EQ(s.integer, -12);
    // The text belongs to a temporary `Var`, which lives until the end of the full statement.
    // `text` copies it in time; keeping the returned reference would leave it dangling.
    EXPECT_EQ(text(int_of(9).to_string_in_place()), "9");
}

TEST(Var, ExtendIntegerRederivesFromTheTagsWidth)
{
    struct Row {
        int tag;
        // `raw` is wider than the tag allows. 0x1FF has the low byte 0xFF, which is -1 for a
        // character and 255 for a byte; 0x18000 has the low half 0x8000, which is -32768.
        int64_t raw, extended;
    };
    // The 64-bit integer has nothing to cut. The IP address is left alone as well, so -1 stays -1,
    // although `set_ip` would have stored the unsigned 32-bit value.
    static const Row rows[] = {
        {VAR_CHARACTER, 0x1FF, -1},           {VAR_BYTE, 0x1FF, 255},
        {VAR_SMALL_INT, 0x18000, -32768},     {VAR_UNSIGNED_SMALL, -1, 65535},
        {VAR_INT, 0x1FFFFFFFFll, -1},         {VAR_UNSIGNED, -1, 0xFFFFFFFFll},
        {VAR_INT64, 0x1FFFFFFFFll, 0x1FFFFFFFFll}, {VAR_IP, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tag);
        Var v;
        v.set_int64(r.raw);
        // Overwriting the tag leaves the raw 64 bits in place. The setter of the narrow kind would
        // have cut them already and hidden what `extend_integer` does.
        v.tag = r.tag;
        v.extend_integer();
        EXPECT_EQ(v.integer, r.extended);
    }
}

// --- Predicates ---

TEST(Var, EqualsAndIsEmpty)
{
    struct Row {
        const char* what;
        Make a, b;
        bool equal;
    };
    // Equality asks for the same tag first, so integer 1 and 64-bit 1 differ. 0x100000001 and 1
    // share their low 32 bits, which catches a comparison that looks at those alone. Booleans
    // match by truth, so a stored 1 equals a stored 9.
    static const Row rows[] = {
        {"null and null", null_var, null_var, true},
        {"booleans by truth", [] { return boolean(1); }, [] { return boolean(9); }, true},
        {"true and false", [] { return boolean(1); }, [] { return boolean(0); }, false},
        {"same number, other tag", [] { return int_of(1); }, [] { return int64_of(1); }, false},
        {"all 64 bits", [] { return int64_of(0x100000001ll); }, [] { return int64_of(1); }, false},
        {"NaN is unequal to itself", [] { return dbl(k_nan); }, [] { return dbl(k_nan); }, false},
        {"0.0 and -0.0", [] { return dbl(0.0); }, [] { return dbl(-0.0); }, true},
        {"texts by bytes", [] { return str("a"); }, [] { return str("A"); }, false},
        {"dates", [] { return date_of(2019, 10, 19); }, [] { return date_of(2019, 10, 19); }, true},
        {"date/times differing in seconds", [] { return datetime_of(2019, 10, 19, 1, 1, 1); },
         [] { return datetime_of(2019, 10, 19, 1, 1, 2); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.a().equals(r.b()), r.equal);
    }

    struct EmptyRow {
        const char* what;
        Make make;
        bool empty;
    };
    // Zero is empty for numbers, but the text "0" is not. A date/time needs both parts: without a
    // time it counts as empty even though its date is valid, while midnight counts as a time.
    static const EmptyRow empties[] = {
        {"null", null_var, true},
        {"integer 0", [] { return int_of(0); }, true},
        {"integer 1", [] { return int_of(1); }, false},
        {"rational 0.0", [] { return dbl(0.0); }, true},
        {"rational NaN", [] { return dbl(k_nan); }, false},
        {"empty text", [] { return str(""); }, true},
        {"text 0", [] { return str("0"); }, false},
        {"valid date", [] { return date_of(2019, 10, 19); }, false},
        {"invalid date", [] { return date_of(2019, 2, 30); }, true},
        {"date/time without time", [] { return datetime_of(2019, 10, 19, -1, -1, -1); }, true},
        {"date/time", [] { return datetime_of(2019, 10, 19, 0, 0, 0); }, false},
        {"time", [] { return time_of(0, 0, 0); }, false},
        {"no time", [] { return time_of(-1, -1, -1); }, true},
    };
    for (const EmptyRow& r : empties) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.make().is_empty(), r.empty);
    }

    EXPECT_TRUE(str("X").is_x_mark());
    // Only a single capital X counts: neither the small letter nor an added space is accepted.
    EXPECT_FALSE(str("x").is_x_mark());
    EXPECT_FALSE(str("X ").is_x_mark());
    Var w;
    w.set_cstring("X");
    // The bytes are still "X", so it is the tag alone that makes the check fail.
    w.tag = VAR_WIDE_STRING;
    EXPECT_FALSE(w.is_x_mark());
}

// --- Arithmetic and logic ---

enum Op { ADD, SUB, MUL, DIV, AND, OR, XOR };

// Maps the table's `Op` to the method of `Var`. The result says whether the kind supports the
// operation, and `v` is changed in place.
bool apply(Var& v, Op op, const Var& other)
{
    switch (op) {
    case ADD:
        return v.add(other);
    case SUB:
        return v.subtract(other);
    case MUL:
        return v.multiply(other);
    case DIV:
        return v.divide(other);
    case AND:
        return v.logical_and(other);
    case OR:
        return v.logical_or(other);
    case XOR:
        return v.logical_xor(other);
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return false;
}

TEST(Var, ArithmeticAndLogicTable)
{
    struct Row {
        const char* what;
        Make a;
        Op op;
        Make b;
        // Tells whether the kind takes part in the operation, not whether the value changed: 7 / 0
        // returns true and leaves 7. Where it is false, the value must be untouched.
        bool done;
        int tag;          // afterwards (never changes, except a null that adds)
        const char* form; // afterwards
    };
    // The left side decides how the right side is read. An integer reads it as an integer, so 0.5
    // becomes the divisor 0 and 7 stays 7. Text appends the other text form when adding, but
    // multiplies and divides as numbers and writes the result back as text: "1" / 8 gives "0.125".
    // Dates move by whole days, so 1.9 counts as 1, and 19 October plus 13 is day 32, which is 1
    // November.
    static const Row rows[] = {
        // Null.
        {"null + x copies x", null_var, ADD, [] { return str("x"); }, true, VAR_STRING, "x"},
        {"null - 1", null_var, SUB, [] { return int_of(1); }, false, VAR_NULL, ""},
        {"null * 1", null_var, MUL, [] { return int_of(1); }, false, VAR_NULL, ""},
        {"null / 1", null_var, DIV, [] { return int_of(1); }, false, VAR_NULL, ""},
        // Booleans.
        {"bool + 1", [] { return boolean(1); }, ADD, [] { return int_of(1); }, false, VAR_BOOLEAN, "1"},
        {"bool - 1", [] { return boolean(1); }, SUB, [] { return int_of(1); }, false, VAR_BOOLEAN, "1"},
        {"bool * 5", [] { return boolean(1); }, MUL, [] { return int_of(5); }, true, VAR_BOOLEAN, "5"},
        {"bool / 1", [] { return boolean(1); }, DIV, [] { return int_of(1); }, false, VAR_BOOLEAN, "1"},
        // Integers: the whole 64-bit member, wrapping.
        {"byte 250 + 10", [] {
             Var v;
             // The sum 250 + 10 = 260 is more than a byte holds. The full 64-bit member is kept
             // and not cut, so the value only fits its tag again after `extend_integer`.
             v.set_byte(250);
             return v;
         },
         ADD, [] { return int_of(10); }, true, VAR_BYTE, "260"},
        {"int + text 2,000", [] { return int_of(1); }, ADD, [] { return str("2,000"); }, true, VAR_INT, "2001"},
        {"int64 max + 1 wraps", [] { return int64_of(INT64_MAX); }, ADD, [] { return int_of(1); }, true, VAR_INT64,
         "-9223372036854775808"},
        {"int64 min - 1 wraps", [] { return int64_of(INT64_MIN); }, SUB, [] { return int_of(1); }, true, VAR_INT64,
         "9223372036854775807"},
        {"int64 max * 2 wraps", [] { return int64_of(INT64_MAX); }, MUL, [] { return int_of(2); }, true, VAR_INT64,
         "-2"},
        {"7 / 2", [] { return int_of(7); }, DIV, [] { return int_of(2); }, true, VAR_INT, "3"},
        {"-7 / 2", [] { return int_of(-7); }, DIV, [] { return int_of(2); }, true, VAR_INT, "-3"},
        {"7 / 0 leaves it", [] { return int_of(7); }, DIV, [] { return int_of(0); }, true, VAR_INT, "7"},
        {"7 / text without digits", [] { return int_of(7); }, DIV, [] { return str("none"); }, true, VAR_INT, "7"},
        {"7 / 0.5 reads the divisor as 0", [] { return int_of(7); }, DIV, [] { return dbl(0.5); }, true, VAR_INT,
         "7"},
        {"int64 min / -1 wraps", [] { return int64_of(INT64_MIN); }, DIV, [] { return int_of(-1); }, true,
         VAR_INT64, "-9223372036854775808"},
        {"int64 min / 1", [] { return int64_of(INT64_MIN); }, DIV, [] { return int_of(1); }, true, VAR_INT64,
         "-9223372036854775808"},
        // Rationals.
        {"2.5 + 1", [] { return dbl(2.5); }, ADD, [] { return int_of(1); }, true, VAR_RATIONAL, "3.5"},
        {"2.5 - text 0.5", [] { return dbl(2.5); }, SUB, [] { return str("0.5"); }, true, VAR_RATIONAL, "2"},
        {"2.5 * 2", [] { return dbl(2.5); }, MUL, [] { return int_of(2); }, true, VAR_RATIONAL, "5"},
        {"1 / 4.0", [] { return dbl(1); }, DIV, [] { return dbl(4); }, true, VAR_RATIONAL, "0.25"},
        {"2.5 / 0.0 leaves it", [] { return dbl(2.5); }, DIV, [] { return dbl(0); }, true, VAR_RATIONAL, "2.5"},
        // Texts.
        {"a + b", [] { return str("a"); }, ADD, [] { return str("b"); }, true, VAR_STRING, "ab"},
        {"a + 2.5", [] { return str("a"); }, ADD, [] { return dbl(2.5); }, true, VAR_STRING, "a2.5"},
        {"text - anything", [] { return str("a"); }, SUB, [] { return str("b"); }, false, VAR_STRING, "a"},
        {"text 3 * 4", [] { return str("3"); }, MUL, [] { return int_of(4); }, true, VAR_STRING, "12"},
        {"text 1 / 8", [] { return str("1"); }, DIV, [] { return int_of(8); }, true, VAR_STRING, "0.125"},
        {"text 5 / 0 leaves it", [] { return str("5 apples"); }, DIV, [] { return int_of(0); }, true, VAR_STRING,
         "5 apples"},
        // Dates.
        {"date + 1.9", [] { return date_of(2019, 10, 19); }, ADD, [] { return dbl(1.9); }, true, VAR_DATE,
         "10/20/2019"},
        {"date + 13", [] { return date_of(2019, 10, 19); }, ADD, [] { return int_of(13); }, true, VAR_DATE,
         "11/1/2019"},
        {"date + boolean", [] { return date_of(2019, 10, 19); }, ADD, [] { return boolean(1); }, false, VAR_DATE,
         "10/19/2019"},
        {"date + text", [] { return date_of(2019, 10, 19); }, ADD, [] { return str("1"); }, false, VAR_DATE,
         "10/19/2019"},
        {"date - 19", [] { return date_of(2019, 10, 19); }, SUB, [] { return int_of(19); }, true, VAR_DATE,
         "9/30/2019"},
        {"date/time - 1 keeps the time", [] { return datetime_of(2019, 1, 1, 1, 2, 3); }, SUB,
         [] { return int_of(1); }, true, VAR_DATETIME, "12/31/2018 01:02:03"},
        {"date * 2", [] { return date_of(2019, 10, 19); }, MUL, [] { return int_of(2); }, false, VAR_DATE,
         "10/19/2019"},
        {"date / 2", [] { return date_of(2019, 10, 19); }, DIV, [] { return int_of(2); }, false, VAR_DATE,
         "10/19/2019"},
        // Logic, stored in the Var's own member.
        {"int 5 and text yes", [] { return int_of(5); }, AND, [] { return str("yes"); }, true, VAR_INT, "1"},
        {"int 5 and text no", [] { return int_of(5); }, AND, [] { return str("no"); }, true, VAR_INT, "0"},
        {"rational 0 or 1", [] { return dbl(0); }, OR, [] { return int_of(1); }, true, VAR_RATIONAL, "1"},
        {"rational 0 or 0", [] { return dbl(0); }, OR, [] { return int_of(0); }, true, VAR_RATIONAL, "0"},
        {"text y xor true", [] { return str("y"); }, XOR, [] { return boolean(1); }, true, VAR_STRING, "0"},
        {"text n xor true", [] { return str("n"); }, XOR, [] { return boolean(1); }, true, VAR_STRING, "1"},
        {"null and", null_var, AND, [] { return boolean(1); }, false, VAR_NULL, ""},
        {"date or", [] { return date_of(2019, 10, 19); }, OR, [] { return boolean(1); }, false, VAR_DATE,
         "10/19/2019"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Var v = r.a();
        // The right side is a temporary that lives through the call. `Var` must not keep a
        // reference to it afterwards.
        EXPECT_EQ(apply(v, r.op, r.b()), r.done);
        EXPECT_EQ(v.tag, r.tag);
        EXPECT_EQ(text(v.as_string()), r.form);
    }

    // A Var may be its own argument.
    Var a = str("ab");
    // The text to append is the buffer being extended. If that buffer grows and moves, the source
    // pointer must not be used in its old place.
    a.add(a);
    EXPECT_EQ(text(a.text), "abab");
    Var n = int64_of(INT64_MIN);
    // The divisor is the same object as the dividend, so it has to be read before the result is
    // written. The value also goes through the range where dividing by -1 would overflow.
    EXPECT_TRUE(n.divide(n));
    EXPECT_EQ(n.integer, 1);
}

TEST(Var, NegateAndNot)
{
    struct Row {
        const char* what;
        Make make;
        // The two methods differ for booleans alone: `negate` refuses them, while `negate_or_not`
        // inverts them, so 7 becomes 0 and 0 becomes 1.
        bool negated, inverted; // results of negate and negate_or_not
        const char* after_negate;
        const char* after_not;
    };
    // Negating the smallest 64-bit integer wraps back to itself, because its positive counterpart,
    // 2^63, does not fit. IP addresses, ternaries and text are refused by both methods, even
    // though "5" could be read as a number.
    static const Row rows[] = {
        {"int", [] { return int_of(5); }, true, true, "-5", "-5"},
        {"int64 min wraps", [] { return int64_of(INT64_MIN); }, true, true, "-9223372036854775808",
         "-9223372036854775808"},
        {"byte", [] {
             Var v;
             // -3 is outside a byte's range, yet the member holds it, as arithmetic works on the
             // whole 64 bits.
             v.set_byte(3);
             return v;
         },
         true, true, "-3", "-3"},
        {"rational", [] { return dbl(2.5); }, true, true, "-2.5", "-2.5"},
        {"boolean 7", [] { return boolean(7); }, false, true, "7", "0"},
        {"boolean 0", [] { return boolean(0); }, false, true, "0", "1"},
        {"ip", [] {
             Var v;
             v.set_ip(1);
             return v;
         },
         false, false, "1", "1"},
        {"ternary", [] {
             Var v;
             v.set_ternary(2);
             return v;
         },
         false, false, "2", "2"},
        {"text", [] { return str("5"); }, false, false, "5", "5"},
        {"date", [] { return date_of(2019, 10, 19); }, false, false, "10/19/2019", "10/19/2019"},
        {"null", null_var, false, false, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Var a = r.make();
        EXPECT_EQ(a.negate(), r.negated);
        EXPECT_EQ(text(a.as_string()), r.after_negate);
        // A second fresh value is needed, because `negate` has already changed the first one.
        Var b = r.make();
        EXPECT_EQ(b.negate_or_not(), r.inverted);
        EXPECT_EQ(text(b.as_string()), r.after_not);
    }
}

// --- Comparison ---

TEST(Var, CompareByOperator)
{
    struct Row {
        const char* what;
        Make a;
        // A plain `int`, so that unknown operators such as 0, 7 and 9 can be passed. They give
        // false even for equal values.
        int op;
        Make b;
        bool result;
    };
    // A null beside a value makes both < and > true and = false, so these results can't serve as a
    // sort order. Otherwise the left side sets the rule: text "10" is below text "9" because '1'
    // comes before '9', but integer 10 against "9" compares numbers. Integer 3 >= 3.9 holds since
    // 3.9 is read as 3, and 3.9 > 3 holds as well.
    static const Row rows[] = {
        {"null = null", null_var, VAR_OP_EQ, null_var, true},
        {"null > 5", null_var, VAR_OP_GT, [] { return int_of(5); }, true},
        {"null < 5", null_var, VAR_OP_LT, [] { return int_of(5); }, true},
        {"null = 5", null_var, VAR_OP_EQ, [] { return int_of(5); }, false},
        {"null <= null", null_var, VAR_OP_LE, null_var, true},
        {"null != null", null_var, VAR_OP_NE, null_var, false},
        {"null >= empty text", null_var, VAR_OP_GE, [] { return str(""); }, false},
        {"text 10 < text 9 (bytes)", [] { return str("10"); }, VAR_OP_LT, [] { return str("9"); }, true},
        {"int 10 < text 9 (number)", [] { return int_of(10); }, VAR_OP_LT, [] { return str("9"); }, false},
        {"int -1 < int64 1", [] { return int_of(-1); }, VAR_OP_LT, [] { return int64_of(1); }, true},
        {"int64 min < max", [] { return int64_of(INT64_MIN); }, VAR_OP_LT, [] { return int64_of(INT64_MAX); }, true},
        {"int 3 >= rational 3.9", [] { return int_of(3); }, VAR_OP_GE, [] { return dbl(3.9); }, true},
        {"rational 3.9 > int 3", [] { return dbl(3.9); }, VAR_OP_GT, [] { return int_of(3); }, true},
        {"NaN = NaN", [] { return dbl(k_nan); }, VAR_OP_EQ, [] { return dbl(k_nan); }, false},
        {"NaN != 1", [] { return dbl(k_nan); }, VAR_OP_NE, [] { return dbl(1); }, true},
        {"NaN < 1", [] { return dbl(k_nan); }, VAR_OP_LT, [] { return dbl(1); }, false},
        {"text abc = text abc", [] { return str("abc"); }, VAR_OP_EQ, [] { return str("abc"); }, true},
        {"text a != A", [] { return str("a"); }, VAR_OP_NE, [] { return str("A"); }, true},
        {"text B < a (bytes)", [] { return str("B"); }, VAR_OP_LT, [] { return str("a"); }, true},
        {"text 2.5 = rational 2.5", [] { return str("2.5"); }, VAR_OP_EQ, [] { return dbl(2.5); }, true},
        {"date < later date/time", [] { return date_of(2019, 10, 19); }, VAR_OP_LT,
         [] { return datetime_of(2019, 10, 20, 0, 0, 0); }, true},
        {"date = text of the same date", [] { return date_of(2019, 10, 19); }, VAR_OP_EQ,
         [] { return str("10/19/2019"); }, true},
        {"operator 0", [] { return int_of(1); }, 0, [] { return int_of(1); }, false},
        {"operator 7", [] { return str("a"); }, 7, [] { return str("a"); }, false},
        {"null operator 9", null_var, 9, null_var, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.a().compare(r.op, r.b()), r.result);
    }

    EXPECT_TRUE(int64_compare_op(VAR_OP_LT, -1, 0));
    // The numbers differ above bit 31. Cut to unsigned 32 bits, the left one would be 0 and the
    // check would fail.
    EXPECT_TRUE(int64_compare_op(VAR_OP_GT, 0x100000000ll, 0xFFFFFFFFll));
    EXPECT_TRUE(int64_compare_op(VAR_OP_LE, 5, 5));
    // Equal numbers with an unknown operator still give false, so nothing falls through to an
    // equality test.
    EXPECT_FALSE(int64_compare_op(0, 5, 5));
}

TEST(Var, CompareThreeWay)
{
    struct Row {
        const char* what;
        Make a, b;
        // When false, letters match regardless of case, so "abc" and "ABC" tie. When true, the
        // bytes decide: 'a' is 97 and 'A' is 65, which gives 1.
        bool exact;
        int result;
    };
    // Here null has a fixed place below other values, unlike with the operators above. NaN ties
    // with 1, so a result of 0 does not prove that two values are equal. Text on the left compares
    // text forms: "10" against integer 9 gives -1.
    static const Row rows[] = {
        {"null, null", null_var, null_var, true, 0},
        {"null, 0", null_var, [] { return int_of(0); }, true, -1},
        {"5, null", [] { return int_of(5); }, null_var, true, 1},
        {"int64 order", [] { return int64_of(-2); }, [] { return int64_of(0x100000000ll); }, true, -1},
        {"NaN ties", [] { return dbl(k_nan); }, [] { return dbl(1); }, true, 0},
        {"2.5, text 2.4", [] { return dbl(2.5); }, [] { return str("2.4"); }, true, 1},
        {"abc, ABC exact", [] { return str("abc"); }, [] { return str("ABC"); }, true, 1},
        {"abc, ABC ignoring case", [] { return str("abc"); }, [] { return str("ABC"); }, false, 0},
        {"text, int form", [] { return str("10"); }, [] { return int_of(9); }, true, -1},
        {"dates", [] { return date_of(2019, 10, 19); }, [] { return date_of(2019, 10, 18); }, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.a().compare3(r.b(), r.exact), r.result);
    }
}

// --- Containers ---

TEST(Var, ContainersCopyWholeValues)
{
    Vector<Var> list;
    list.add(str("text"));
    list.add(int_of(7));
    list.add(datetime_of(2019, 10, 19, 1, 2, 3));
    Vector<Var> copy;
    copy.copy_from(list);
    // Stops the test on a wrong count, because the lines below read elements 0 and 2.
    ASSERT_EQ(copy.count, 3);
    // Changes the source after copying. If the copy shared its text buffer with the list, it would
    // show "changed" too.
    list.get(0)->set_cstring("changed");
    EXPECT_EQ(text(copy.get(0)->text), "text");
    EXPECT_TRUE(copy.get(2)->equals(*list.get(2)));

    HashTable<Var, String> table;
    // Sets up the table before its first entry is stored.
    table.init(8);
    String name;
    name.set("n", 1);
    table.set(name, dbl(2.5));
    const Var* found = table.find_value(name);
    // An assertion and not an expectation, since the next line reads through the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->rational, 2.5);
}

TEST(Var, TextComparisonsCompareTheTextForms)
{
    Var number;
    number.set_int(42);
    Var digits;
    digits.set_cstring("42");
    // The same number as 42 but another text. A comparison by value would wrongly call the two
    // equal.
    Var padded;
    padded.set_cstring("042");
    Var upper;
    upper.set_cstring("ABC");
    Var lower;
    lower.set_cstring("abc");
    // A null and an empty string have different tags but the same empty text form, so
    // `text_equals` treats them alike where `equals` would not.
    Var none;
    Var empty;
    empty.set_string_empty();
    EXPECT_TRUE(Var::text_equals(number, digits));
    EXPECT_FALSE(Var::text_differs(number, digits));
    EXPECT_TRUE(Var::text_differs(number, padded));
    EXPECT_TRUE(Var::text_differs(upper, lower)); // byte for byte, case counts
    EXPECT_TRUE(Var::text_equals(none, empty));
    Var bytes;
    // The length has to be passed, as a C string would end after "a". The two texts differ only in
    // their third byte, so a comparison that stopped at the zero would find them equal.
    bytes.set_string_n("a\0b", 3);
    Var cut;
    cut.set_string_n("a\0c", 3);
    EXPECT_TRUE(Var::text_differs(bytes, cut)); // past a zero byte too
}

} // namespace
