#include "core/text/kx_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

TEST(Charset, CodePagesByName)
{
    static const struct {
        const char* name; // null: a null name
        int codepage;
    } rows[] = {
        {"utf-8", 65001},
        {"UTF-8", 65001},
        {"uTf-8", 65001},
        {"Utf-8", 65001},
        {"utf8", 65001},
        {"CP65001", 65001},
        {"latin1", 28591},
        {"ISO_8859-1", 28591},
        {"iso-8859-1", 28591},
        {"us-ascii", 20127},
        {"ks_c_5601-1987", 949},
        {"GBK", 936},
        {"gbk", 936},
        {"SHIFFT_JIS", 932},
        {"shift_jis", 932},
        {"windows-1252", 1252},
        {"KOI8-R", 20866},
        {"koi8-u", 21866},
        {"UTF-16", 1200},
        {"unicodeFFFE", 1201},
        {"UTF-7", 65000},
        {"Big5-HKSCS", 950},
        {"GB18030", 54936},
        {"iso-2022-jp", 50220},
        {"_iso-2022-jp$SIO", 50222},
        {"ebcdic-Latin9--euro", 20924},
        {"437", 437},
        {"IBM037", 37},
        // Kept as the table has it, though IANA gives ISO-8859-9.
        {"csISOLatin5", 28595},
        // Not in the table: names are not trimmed, and nothing is guessed.
        {"utf-9", -1},
        {" utf-8", -1},
        {"utf-8 ", -1},
        {"utf_8", -1},
        {"", -1},
        {nullptr, -1},
        {"\xFF", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name ? row.name : "(null)");
        EXPECT_EQ(charset_codepage(row.name), row.codepage);
        EXPECT_EQ(charset_info_find(row.name) != nullptr, row.codepage != -1);
    }
}

TEST(Charset, RowsKeepTheirSpelling)
{
    static const struct {
        const char* asked;
        const char* spelled;
    } rows[] = {
        {"cp65001", "CP65001"},
        {"UTF-8", "UTF-8"},
        {"SHIFT_JIS", "shift_jis"},
        {"WINDOWS-31J", "Windows-31J"},
        {"x-mac-ce", "x-mac-ce"},
    };
    for (const auto& row : rows) {
        const CharEncodingInfo* info = charset_info_find(row.asked);
        ASSERT_NE(info, nullptr) << row.asked;
        EXPECT_STREQ(info->name, row.spelled);
    }
}

// The first look-up builds the index; threads that ask at the same time all
// get the answer.
TEST(Charset, FirstLookUpsFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> results(16, 0);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = charset_codepage(i % 2 ? "ISO-8859-15" : "big5"); });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], i % 2 ? 28605 : 950);
}

} // namespace
