// The public-address cache without a network: its file's lines, the age
// rule, loading, saving and the echo host setting. Every test points the
// echo host at a loopback port where nothing listens (port 1), so a query
// that should not happen fails at once and shows in the failed-query latch.

#include "net/kx_public_address.h"

#include "system/shell/kx_shell_folders.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

String str(const std::string& s)
{
    String out;
    if (!s.empty())
        out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// "yyyy/mm/dd HH:ii:ss" of UTC now moved by seconds.
std::string utc_text(int seconds)
{
    DateTime t(DateTime::now_utc);
    t.add_seconds(seconds);
    String out;
    t.format(out, "yy/mm/dd HH:ii:ss");
    return text_of(out);
}

class PublicAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test_world::temp_folder("public-address-");
        ASSERT_FALSE(folder.empty());
        path = folder + "/external_ips.dat";
        external_ips_reset(str(path));
        external_ip_echo_host_set(str("127.0.0.1:1"));
    }
    void TearDown() override
    {
        external_ips_reset(String());
        external_ip_echo_host_set(String());
    }

    std::string folder;
    std::string path;
};

TEST(ExternalIPLine, ParsesExactlyFourFields)
{
    static const struct {
        const char* line;
        bool ok;
        const char* adapter; // as text; "" for 0.0.0.0
        const char* address;
        const char* host;
        const char* note;
    } rows[] = {
        {"127.0.0.2,203.0.113.5,mx.example.test,2026/12/14 10:20:30", true, "127.0.0.2", "203.0.113.5",
         "mx.example.test", "all four"},
        {",203.0.113.5,,2026/01/02 03:04:05", true, "", "203.0.113.5", "", "no adapter, no host name"},
        {",,,2026/01/02 03:04:05", true, "", "", "", "empty values are kept as they are"},
        {"127.0.0.2,203.0.113.5,mx.example.test,2026/12/14 10:20:30,x", false, "", "", "", "five fields"},
        {"127.0.0.2,203.0.113.5,2026/12/14 10:20:30", false, "", "", "", "three fields"},
        {"", false, "", "", "", "empty line"},
        {"300.1.1.1,203.0.113.5,,2026/12/14 10:20:30", false, "", "", "", "adapter out of range"},
        {"1.2.3,203.0.113.5,,2026/12/14 10:20:30", false, "", "", "", "adapter of three numbers"},
        {"1.2.3.4x,203.0.113.5,,2026/12/14 10:20:30", false, "", "", "", "text after the adapter"},
        {",203.0.113.5,,yesterday", false, "", "", "", "no date"},
        {",203.0.113.5,,2026/13/14 10:20:30", false, "", "", "", "month 13"},
        {",203.0.113.5,,2026/02/30 10:20:30", false, "", "", "", "30 February"},
        {",203.0.113.5,,2026/12/14", false, "", "", "", "no time"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        ExternalIP e;
        ASSERT_EQ(e.parse(row.line), row.ok);
        if (!row.ok)
            continue;
        String adapter;
        e.adapter.to_text(adapter);
        EXPECT_EQ(text_of(adapter), row.adapter);
        EXPECT_EQ(text_of(e.address_text), row.address);
        EXPECT_EQ(text_of(e.host_name), row.host);
    }
    ExternalIP e;
    ASSERT_TRUE(e.parse("127.0.0.2,203.0.113.5,mx.example.test,2026/12/14 10:20:30"));
    EXPECT_EQ(e.queried_at.date.year, 2026);
    EXPECT_EQ(e.queried_at.date.month, 12);
    EXPECT_EQ(e.queried_at.date.day, 14);
    EXPECT_EQ(e.queried_at.time.hour, 10);
    EXPECT_EQ(e.queried_at.time.minute, 20);
    EXPECT_EQ(e.queried_at.time.second, 30);
    EXPECT_FALSE(e.parse(nullptr));
}

TEST(ExternalIPLine, FormatIsReadBackUnchanged)
{
    for (const char* line : {"127.0.0.2,203.0.113.5,mx.example.test,2026/12/14 10:20:30",
                             ",198.51.100.7,,1999/01/02 03:04:05", "10.1.2.3,,only-name.example.test,2030/06/30 23:59:59"}) {
        SCOPED_TRACE(line);
        ExternalIP e;
        ASSERT_TRUE(e.parse(line));
        EXPECT_EQ(text_of(e.format()), line);
    }
}

TEST(ExternalIPLine, StaleAfterOneDayOnTheUtcClock)
{
    static const struct {
        int offset;
        bool stale;
        const char* note;
    } rows[] = {
        {-10, false, "just asked"},
        {-86390, false, "ten seconds short of a day"},
        {-86410, true, "ten seconds past a day"},
        {-400 * 86400, true, "a year ago"},
        {3600, false, "an hour in the future (a clock set back) is not stale"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        ExternalIP e;
        ASSERT_TRUE(e.parse(("," "192.0.2.1,," + utc_text(row.offset)).c_str()));
        EXPECT_EQ(e.is_stale(), row.stale);
    }
}

TEST_F(PublicAddress, FreshEntriesFromTheFileAnswerWithoutAQuery)
{
    const std::string fresh = utc_text(-3600);
    test_world::write_file(path, "127.0.0.2,203.0.113.5,mx.example.test," + fresh + "\r\n" +
                                     ",198.51.100.7,," + fresh + "\r\n" +
                                     "127.0.0.3,192.0.2.3,five.example.test," + fresh + ",extra\r\n" +
                                     "127.0.0.4,192.0.2.4,bad-date.example.test,someday\r\n" +
                                     "garbage\n");
    String out;
    ASSERT_TRUE(external_name_get(IP_Address(127, 0, 0, 2), out));
    EXPECT_EQ(text_of(out), "mx.example.test");
    ASSERT_TRUE(external_name_get(IP_Address(), out));
    EXPECT_EQ(text_of(out), "198.51.100.7") << "no host name: the address text";
    EXPECT_FALSE(external_ip_query_failed()) << "a fresh entry asks nobody";

    // The damaged lines were skipped: their adapters have no entry, so they
    // are asked for, and the refused query sets the latch.
    EXPECT_FALSE(external_name_get(IP_Address(127, 0, 0, 3), out));
    EXPECT_TRUE(external_ip_query_failed());
    EXPECT_FALSE(external_name_get_locked(IP_Address(127, 0, 0, 4), out));
}

TEST_F(PublicAddress, AFailedQueryKeepsTheStaleEntryAndStopsLaterQueries)
{
    const std::string old_line = "127.0.0.2,203.0.113.5,old.example.test,2020/01/01 00:00:00";
    test_world::write_file(path, old_line + "\r\n");
    ExternalIP* e = external_ip_lookup(IP_Address(127, 0, 0, 2));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(text_of(e->host_name), "old.example.test");
    EXPECT_TRUE(e->is_stale());
    EXPECT_TRUE(external_ip_query_failed());

    // Nothing succeeded, so nothing is written, and the file keeps even its
    // stale line as it was.
    external_ips_save();
    EXPECT_EQ(test_world::read_all(path), old_line + "\r\n");

    // A new echo host lifts the latch; the stale entry is asked for again
    // (and fails again here).
    external_ip_echo_host_set(str("127.0.0.1:1"));
    EXPECT_FALSE(external_ip_query_failed());
    EXPECT_NE(external_ip_lookup(IP_Address(127, 0, 0, 2)), nullptr);
    EXPECT_TRUE(external_ip_query_failed());
}

TEST_F(PublicAddress, AMissingFileIsAnEmptyCacheAndNothingIsWritten)
{
    String out;
    EXPECT_FALSE(external_name_get(IP_Address(), out));
    external_ips_save();
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << "no successful query, no file";
}

TEST_F(PublicAddress, WithoutAFileNameTheSharedFolderHoldsTheCache)
{
    const String saved = framework_common_folder();
    framework_common_folder_set(str(folder));
    external_ips_reset(String());
    test_world::write_file(path, "127.0.0.2,203.0.113.5,shared.example.test," + utc_text(-60) + "\r\n");
    String out;
    EXPECT_TRUE(external_name_get(IP_Address(127, 0, 0, 2), out));
    EXPECT_EQ(text_of(out), "shared.example.test");

    // An unknown shared folder: no file at all, not one in the working folder.
    framework_common_folder_set(String());
    external_ips_reset(String());
    EXPECT_FALSE(external_name_get(IP_Address(127, 0, 0, 2), out));
    framework_common_folder_set(saved);
}

TEST_F(PublicAddress, AnEchoHostInTheExampleDomainIsNeverAsked)
{
    // A query would fail (nothing serves these names) and set the latch.
    for (const char* host : {"", "www.quorvanta.example", "ECHO.Example.:8080", "example"}) {
        SCOPED_TRACE(host);
        external_ip_echo_host_set(str(host));
        String out;
        EXPECT_FALSE(external_name_get(IP_Address(127, 0, 0, 2), out));
        EXPECT_FALSE(external_ip_query_failed());
    }
}

TEST(PublicAddressSetting, TheDefaultEchoHostReachesNoOne)
{
    external_ip_echo_host_set(String());
    const std::string host = text_of(external_ip_echo_host());
    ASSERT_GT(host.size(), 8u);
    EXPECT_EQ(host.substr(host.size() - 8), ".example") << "the reserved domain of RFC 2606";
    external_ip_echo_host_set(str("echo.example.test:8080"));
    EXPECT_EQ(text_of(external_ip_echo_host()), "echo.example.test:8080");
    external_ip_echo_host_set(String());
    EXPECT_EQ(text_of(external_ip_echo_host()), host);
}

} // namespace
