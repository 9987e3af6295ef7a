// The locale's values, the framework's patterns built from them, and the
// texts of "now".

#include "system/text/kx_locale_info.h"

#include "core/time/kx_date.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

using namespace kx;

namespace {

std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }
using test_world::ustr;

TEST(LocaleInfo, EnglishUnitedStatesValues)
{
    static const struct {
        unsigned type;
        const char* value;
    } rows[] = {
        {0x02, "English (United States)"}, {0x0E, "."}, {0x0F, ","}, {0x10, "3;0"}, {0x11, "2"},
        {0x14, "$"}, {0x15, "USD"}, {0x19, "2"}, {0x1B, "0"}, {0x1C, "0"}, {0x1D, "/"}, {0x1F, "M/d/yyyy"},
        {0x21, "0"}, {0x28, "AM"}, {0x2A, "Monday"}, {0x30, "Sunday"}, {0x38, "January"}, {0x4F, "Dec"},
        {0x51, "-"}, {0x1003, "h:mm:ss tt"}, {0x1004, "1252"}, {0x1010, "1"}, {0x1011, "10000"},
        {0x80001003, "h:mm:ss tt"}, // LOCALE_NOUSEROVERRIDE changes nothing here
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        const int type = static_cast<int>(r.type);
        EXPECT_EQ(narrow(locale_info(LOCALE_ID_EN_US, type)), r.value);
        EXPECT_EQ(narrow(locale_info_user(type)), r.value);
        EXPECT_EQ(narrow(locale_info(LOCALE_ID_SYSTEM_DEFAULT, type)), r.value);
    }
    EXPECT_EQ(locale_info(LOCALE_ID_EN_US, 0x7777).length, 0);
    EXPECT_EQ(locale_info(LOCALE_ID_EN_US, 0x20001004).length, 0); // LOCALE_RETURN_NUMBER
    EXPECT_EQ(locale_info(0x0407, 0x02).length, 0);                 // a locale not carried
    EXPECT_EQ(narrow(locale_language_name()), "English (United States)");
    EXPECT_EQ(narrow(locale_language_name_of(0x0409)), "English (United States)");
    EXPECT_EQ(locale_ansi_codepage(0x0409), 1252);
    EXPECT_EQ(locale_ansi_codepage(0x0419), 0);
    EXPECT_EQ(locale_date_order(), 0);
    EXPECT_FALSE(locale_day_first());
}

// The environment's locale never changes what the program writes.
TEST(LocaleInfo, TheEnvironmentChangesNothing)
{
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(narrow(locale_info_user(0x0E)), ".");
    EXPECT_EQ(narrow(locale_date_pattern()), "m/d/yy");
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(LocaleInfo, FrameworkPatterns)
{
    EXPECT_EQ(narrow(locale_date_pattern()), "m/d/yy");
    EXPECT_EQ(narrow(locale_time_pattern()), "h:ii:ss AP");
    EXPECT_EQ(narrow(locale_datetime_pattern()), "m/d/yy h:ii:ss AP");
}

TEST(LocaleInfo, LongDateText)
{
    EXPECT_EQ(ustr(locale_date_long_text(2024, 5, 7)), u"Tuesday, May 7");
    EXPECT_EQ(ustr(locale_date_long_text(2000, 2, 29)), u"Tuesday, February 29");
    EXPECT_EQ(locale_date_long_text(2023, 2, 29).length, 0);
}

TEST(LocaleInfo, NowTextFollowsThePattern)
{
    // The framework's letters: m/d/yy (year in full) and h:ii:ss with a.m./p.m.
    const std::regex form(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} [ap]\.m\.)");
    const std::string text = narrow(now_text());
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    const String w = now_text_w();
    std::string from_wide;
    for (char16_t u : ustr(w))
        from_wide += static_cast<char>(u);
    EXPECT_TRUE(std::regex_match(from_wide, form)) << from_wide;
}

} // namespace
