/*
 * Checks how dates and times are turned into text and how strings move between 8-bit code pages
 * and UTF-16. Tables of inputs and expected texts cover the plain cases, while straight runs of
 * calls cover behaviour that depends on what a target String held before. A String can hold either
 * width, so a result is read with text() when it is 8-bit and with ustr() when it is UTF-16. The
 * last test makes allocation fail through a global hook, which has to be reset before anything
 * else needs memory.
 */
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "core/time/kx_locale.h"
#include "core/string/kx_string.h"
#include "platform/runtime/pf_alloc.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

// Goes by length instead of a terminator, so zero bytes inside the result would show up in a
// comparison. An empty String gives "" without its data pointer being read.
std::string text(const String& s) { return s.length ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

using test_world::ustr;

// --- Dates ---

TEST(LocaleText, Dates)
{
    // An empty expected text means the date is refused: 1900 divides by 100 but not by 400, so it
    // has no February 29, while 2000 has one. Runs of five letters act like four, as ddddd and
    // dddd both give Tuesday. A doubled quote yields one quote inside or outside quoted text. With
    // May, only the first "MMM." loses its point, hence "May 5, May.".
    static const struct {
        int y, m, d;
        // Can be built from null, 8-bit text, UTF-16 text or a negative form number. Null, "" and
        // -1 all select the short date.
        LocalePicture picture;
        int flags;
        const char* expected;
    } rows[] = {
        {2019, 10, 19, nullptr, 0, "10/19/2019"},
        {2019, 10, 19, "", 0, "10/19/2019"},
        {2019, 10, 19, -1, 0, "10/19/2019"},
        {2019, 10, 19, -2, 0, "Saturday, October 19, 2019"},
        {2019, 10, 19, -3, 0, "October 2019"},
        {2019, 10, 19, nullptr, LOCALE_SHORT_DATE_FLAG, "10/19/2019"},
        {2019, 10, 19, nullptr, LOCALE_LONG_DATE_FLAG, "Saturday, October 19, 2019"},
        {2019, 10, 19, nullptr, LOCALE_YEAR_MONTH_FLAG, "October 2019"},
        {2019, 10, 19, "d", LOCALE_LONG_DATE_FLAG, "Saturday, October 19, 2019"}, // the form wins
        {2019, 10, 19, nullptr, LOCALE_LONG_DATE_WITH_WEEKDAY_FLAG, "Saturday, October 19, 2019"},
        {2019, 10, 19, nullptr, LOCALE_LONG_DATE_WITHOUT_WEEKDAY_FLAG, "October 19, 2019"},
        {2019, 10, 19, nullptr, LOCALE_SYSTEM_DEFAULT_FLAG, "10/19/2019"},
        {2019, 10, 19, "dd MMM yyyy", 0, "19 Oct 2019"},
        {2019, 3, 5, "d/dd ddd dddd ddddd", 0, "5/05 Tue Tuesday Tuesday"},
        {2019, 3, 5, "M/MM MMM MMMM MMMMM", 0, "3/03 Mar March March"},
        {2005, 3, 5, "y yy yyy yyyy gg", 0, "5 05 2005 2005 A.D."},
        {2019, 3, 5, "'Day' d 'of' MMMM", 0, "Day 5 of March"},
        {2019, 3, 5, "d''MMM 'it''s'", 0, "5'Mar it's"},
        {2019, 3, 5, "h:mm:ss tt", 0, "h:mm:ss tt"}, // time letters are copied
        // "May" has no abbreviation to end with a point.
        {2019, 5, 5, "d MMM. yyyy", 0, "5 May 2019"},
        {2019, 5, 5, "MMM. d, MMM.", 0, "May 5, May."},
        {2019, 10, 5, "d MMM. yyyy", 0, "5 Oct. 2019"},
        {2019, 5, 5, "d MMMM. yyyy", 0, "5 May 2019"}, // MMMM. holds MMM.
        // Gregorian rules, any year the system takes.
        {2000, 2, 29, "yyyy-MM-dd dddd", 0, "2000-02-29 Tuesday"},
        {1601, 1, 1, "dddd", 0, "Monday"},
        {1900, 2, 29, nullptr, 0, ""},
        {2019, 13, 1, nullptr, 0, ""},
        {2019, 4, 31, nullptr, 0, ""},
        {0, 1, 1, nullptr, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.picture.text ? r.picture.text : "(form)");
        String out;
        // Old content makes a refused date visible: the call must empty the target, or "old" would
        // remain and differ from "".
        out.set("old", 3);
        locale_date_text(out, r.y, r.m, r.d, r.picture, r.flags);
        EXPECT_EQ(text(out), r.expected);
    }
}

// The width of the picture and the width of the result are independent. LOCALE_UTF16_FLAG decides
// only the result, and the picture is read according to its own type.
TEST(LocaleText, DateWidths)
{
    String out;
    locale_date_text(out, 2019, 10, 19, u"MMMM d", LOCALE_UTF16_FLAG);
    EXPECT_EQ(ustr(out), u"October 19");
    locale_date_text(out, 2019, 10, 19, u"MMMM d", 0);
    EXPECT_EQ(text(out), "October 19");
    // Windows-1252 text of a picture stays itself in both widths.
    locale_date_text(out, 2019, 10, 19, "d\xE9 MMM \x80", 0);
    EXPECT_EQ(text(out), "19\xE9 Oct \x80");
    locale_date_text(out, 2019, 10, 19, "d\xE9 MMM \x80", LOCALE_UTF16_FLAG);
    // Widening goes through the code page and does not just extend the byte: 0x80 becomes U+20AC,
    // not U+0080.
    EXPECT_EQ(ustr(out), u"19\u00E9 Oct \u20AC");
    // A character the 8-bit form cannot hold becomes '?'.
    locale_date_text(out, 2019, 10, 19, u"d \u4E00", 0);
    EXPECT_EQ(text(out), "19 ?");

    // Results longer than the system's buffer are refused.
    std::string long_picture(600, 'x');
    // The letter x is copied as it is, so the result is as long as the picture. 600 characters are
    // refused in UTF-16, where they take 1200 bytes, yet accepted in 8-bit form, where 1100 are
    // too many.
    locale_date_text(out, 2019, 10, 19, long_picture.c_str(), LOCALE_UTF16_FLAG);
    EXPECT_EQ(out.length, 0);
    locale_date_text(out, 2019, 10, 19, long_picture.c_str(), 0);
    EXPECT_EQ(out.length, 600);
    std::string longer(1100, 'x');
    locale_date_text(out, 2019, 10, 19, longer.c_str(), 0);
    EXPECT_EQ(out.length, 0);
}

// --- Times ---

TEST(LocaleText, Times)
{
    // Hour 0 and hour 12 both print as 12, told apart by AM and PM, and 24:00:00 is refused, not
    // taken as midnight. The 24-hour flag alone keeps the marker, giving "15:05:09 PM". Leaving
    // out seconds also removes the separator before them, so "h.mm.ss" gives "7.05".
    static const struct {
        int h, m, s;
        LocalePicture picture;
        int flags;
        const char* expected;
    } rows[] = {
        {15, 5, 9, nullptr, 0, "3:05:09 PM"},
        {0, 0, 0, nullptr, 0, "12:00:00 AM"},
        {12, 0, 0, nullptr, 0, "12:00:00 PM"},
        {15, 5, 9, nullptr, LOCALE_NO_SECONDS_FLAG, "3:05 PM"},
        {15, 5, 9, nullptr, LOCALE_NO_MINUTES_OR_SECONDS_FLAG, "3 PM"},
        {15, 5, 9, nullptr, LOCALE_NO_TIME_MARKER_FLAG, "3:05:09"},
        {15, 5, 9, nullptr, LOCALE_24_HOUR_FLAG, "15:05:09 PM"},
        {15, 5, 9, nullptr, LOCALE_24_HOUR_FLAG | LOCALE_NO_TIME_MARKER_FLAG, "15:05:09"},
        {15, 5, 9, nullptr, LOCALE_24_HOUR_FLAG | LOCALE_NO_TIME_MARKER_FLAG | LOCALE_NO_SECONDS_FLAG, "15:05"},
        {15, 5, 9, "HH:mm:ss", 0, "15:05:09"},
        {7, 5, 9, "H:m:s", 0, "7:5:9"},
        {7, 5, 9, "hh 'h' mm t", 0, "07 h 05 A"},
        {19, 5, 9, "tt h:mm", LOCALE_NO_TIME_MARKER_FLAG, "7:05"}, // marker first: the text after it goes
        {19, 5, 9, "h.mm.ss", LOCALE_NO_SECONDS_FLAG, "7.05"},
        {19, 5, 9, u"h:mm tt", 0, "7:05 PM"},
        {24, 0, 0, nullptr, 0, ""},
        {23, 60, 0, nullptr, 0, ""},
        {-1, -1, -1, nullptr, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        String out;
        locale_time_text(out, r.h, r.m, r.s, r.picture, r.flags);
        EXPECT_EQ(text(out), r.expected);
    }
    String out;
    locale_time_text(out, 9, 41, 0, nullptr, LOCALE_UTF16_FLAG);
    EXPECT_EQ(ustr(out), u"9:41:00 AM");
}

// The blank between date and time appears only when both parts have text. An invalid or suppressed
// part drops out without spoiling the other. All calls share one target, so each must replace the
// previous result.
TEST(LocaleText, DatesAndTimesTogether)
{
    String out;
    locale_datetime_text(out, 2019, 10, 19, 15, 5, 9, nullptr, nullptr, 0);
    EXPECT_EQ(text(out), "10/19/2019 3:05:09 PM");
    locale_datetime_text(out, 2019, 10, 19, 15, 5, 9, -2, "HH:mm", 0);
    EXPECT_EQ(text(out), "Saturday, October 19, 2019 15:05");
    locale_datetime_text(out, 2019, 10, 19, 15, 5, 9, nullptr, nullptr, LOCALE_NO_DATE_FLAG);
    EXPECT_EQ(text(out), "3:05:09 PM");
    locale_datetime_text(out, 2019, 10, 19, 15, 5, 9, nullptr, nullptr, LOCALE_NO_TIME_FLAG);
    EXPECT_EQ(text(out), "10/19/2019");
    locale_datetime_text(out, 2019, 10, 19, 15, 5, 9, nullptr, nullptr, LOCALE_UTF16_FLAG);
    EXPECT_EQ(ustr(out), u"10/19/2019 3:05:09 PM");
    locale_datetime_text(out, 2019, 13, 19, 15, 5, 9, nullptr, nullptr, 0); // no blank before the time
    EXPECT_EQ(text(out), "3:05:09 PM");

    // The value types: an invalid part is left out.
    DateTime t;
    t.date.set_ymd(2019, 10, 19);
    t.time = Time{15, 5, 9};
    t.locale_text(out, nullptr, nullptr, 0);
    EXPECT_EQ(text(out), "10/19/2019 3:05:09 PM");
    t.locale_text(out, "d MMMM", "H:mm", LOCALE_UTF16_FLAG);
    EXPECT_EQ(ustr(out), u"19 October 15:05");
    // A default Time is invalid, not midnight; midnight would have added "12:00:00 AM".
    t.time = Time();
    t.locale_text(out, nullptr, nullptr, 0);
    EXPECT_EQ(text(out), "10/19/2019");
    t.time = Time{15, 5, 9};
    t.date = Date();
    t.locale_text(out, nullptr, nullptr, 0);
    EXPECT_EQ(text(out), "3:05:09 PM");
    t.time = Time();
    t.locale_text(out, nullptr, nullptr, 0);
    EXPECT_EQ(text(out), "");
    Date d;
    // 2019 is not a leap year, so the date stays invalid and its text is empty.
    d.set_ymd(2019, 2, 29);
    d.locale_text(out, nullptr, 0);
    EXPECT_EQ(text(out), "");
    Time{7, 0, 0}.locale_text(out, "h tt", 0);
    EXPECT_EQ(text(out), "7 AM");
}

// --- Code pages ---

TEST(CodePages, ToWide)
{
    // Pages 0 and -1 give the same results as 1252, and 0x81, which has no character there, passes
    // through as U+0081. Page 1201 reads the high byte first and 1200 the low byte first, so AC 20
    // becomes U+20AC. A cut-off UTF-8 sequence yields U+FFFD and still counts as success.
    static const struct {
        const char* bytes;
        // The byte count is explicit because some rows contain zero bytes. KX_ALL takes the text
        // up to its terminator, while another negative count such as -5 gives an empty result.
        int n;
        int codepage;
        std::u16string expected;
    } rows[] = {
        {"A\x80\xE9\x81", 4, 0, u"A\u20AC\u00E9\u0081"},
        {"A\x80\xE9\x81", 4, -1, u"A\u20AC\u00E9\u0081"},
        {"A\x80\xE9", 3, 1252, u"A\u20AC\u00E9"},
        {"\xE9", 1, 20127, u"\u00E9"},
        {"\x00\x41", 2, 1201, u"A"},
        {"\x41\x00\xAC\x20", 4, 1200, u"A\u20AC"},
        {"\x41\x00\xAC", 3, 1200, u"A"}, // an odd byte is left
        {"\xC3\xA9\xF0\x9F\x98\x80", 6, 65001, u"\u00E9\U0001F600"},
        {"a\xC3", 2, 65001, u"a\uFFFD"},
        {"abc", KX_ALL, 0, u"abc"},
        {"abc", 0, 0, u""},
        {"abc", -5, 0, u""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codepage);
        String out;
        out.set("old", 3);
        EXPECT_TRUE(multibyte_to_wide(r.bytes, r.n, out, r.codepage));
        EXPECT_EQ(ustr(out), r.expected);
    }
    String out;
    out.set("old", 3);
    // An unknown code page returns false and also empties the target.
    EXPECT_FALSE(multibyte_to_wide("abc", 3, out, 4711));
    EXPECT_EQ(out.length, 0);
    EXPECT_TRUE(multibyte_to_wide(nullptr, KX_ALL, out, 0));
    EXPECT_EQ(out.length, 0);
}

TEST(CodePages, StringToWide)
{
    String s, w;
    s.set("caf\xE9", 4);
    EXPECT_TRUE(string_to_wide(s, w, 0));
    EXPECT_EQ(ustr(w), u"caf\u00E9");
    EXPECT_EQ(text(s), "caf\xE9");
    EXPECT_TRUE(string_to_wide(s, s, 0)); // the target may be the source
    EXPECT_EQ(ustr(s), u"caf\u00E9");
    s.set("\xE2\x82\xAC", 3);
    EXPECT_TRUE(string_to_wide_in_place(s, 65001));
    EXPECT_EQ(ustr(s), u"\u20AC");
    // Text inside the target itself.
    s.set("xyz", 3);
    // The source bytes lie in the buffer that the result replaces, so the converter must not
    // release or overwrite them before they are read.
    EXPECT_TRUE(multibyte_to_wide(s.data + 1, 2, s, 0));
    EXPECT_EQ(ustr(s), u"yz");
    String empty;
    // An empty source is a success, and w still holds the earlier text, so this shows that it gets
    // cleared.
    EXPECT_TRUE(string_to_wide(empty, w, 0));
    EXPECT_EQ(w.length, 0);
}

// The converters serve text from outside: when the memory for a result
// cannot be had they fail like a refused code page, never ending the
// program.
void* always_fail(void*, size_t) { return nullptr; }

TEST(CodePages, ConversionsWithoutMemoryFail)
{
    for (const int codepage : {1200, 1201, 0, 1252, 65001, 1250}) {
        SCOPED_TRACE(codepage);
        String narrow, wide, back;
        // The strings are filled before the hook is set because filling them needs memory too.
        narrow.set("text from outside", KX_ALL);
        wide.set_w(u"text from outside", KX_ALL);
        back.set("old", 3);
        pf_realloc_hook_set(always_fail);
        // The order of these three calls matters. Each failed call empties its target, and narrow
        // and wide are sources before they become targets. Were narrow emptied first, the
        // conversion to wide would have nothing to convert and could succeed without memory.
        const bool to_wide = string_to_wide(narrow, back, codepage);
        const bool from_wide = wide_string_to_multibyte(wide, narrow, codepage, nullptr, 0);
        const bool from_units = wide_to_multibyte(u"units", KX_ALL, wide, codepage, nullptr, 0);
        // Results are kept in locals so that normal allocation is back before the checks run and
        // before the next round fills its strings.
        pf_realloc_hook_set(nullptr);
        EXPECT_FALSE(to_wide);
        EXPECT_EQ(back.length, 0);
        EXPECT_FALSE(from_wide);
        EXPECT_EQ(narrow.length, 0);
        EXPECT_FALSE(from_units);
        EXPECT_EQ(wide.length, 0);
    }
}

} // namespace
