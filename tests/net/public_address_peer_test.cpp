// The public-address look-up against the harness's address-echo page
// (tests/peers/httpd.py, /whoami.php), which answers by the address the
// request comes from: each case binds to an address of 127.0.0.0/8 of its
// own, so the adapter decides the answer (a name, no name, a bad name, no
// labels, status 500), as the local adapter does for the real page.

#include "net/kx_public_address.h"

#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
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

class PublicAddressPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const test_peers::PeersEnv& peers = test_peers::env();
        ASSERT_TRUE(peers.ok()) << peers.error;
        ASSERT_NE(peers.port("HTTP_PORT"), 0);
        echo_host = "127.0.0.1:" + std::to_string(peers.port("HTTP_PORT"));
        folder = test_world::temp_folder("public-address-peer-");
        ASSERT_FALSE(folder.empty());
        path = folder + "/external_ips.dat";
        external_ips_reset(str(path));
        external_ip_echo_host_set(str(echo_host));
    }
    void TearDown() override
    {
        external_ips_reset(String());
        external_ip_echo_host_set(String());
    }

    std::string echo_host;
    std::string folder;
    std::string path;
};

TEST_F(PublicAddressPeer, TheEchoPageNamesTheAdapter)
{
    static const struct {
        IP_Address adapter;
        bool answered;
        const char* name;    // what external_name_get gives
        const char* address; // the entry's address text
        const char* host;    // the entry's host name
        const char* note;
    } rows[] = {
        {IP_Address(127, 0, 0, 1), true, "mail.example.test", "127.0.0.1", "mail.example.test", "a host name"},
        {IP_Address(127, 0, 0, 2), true, "127.0.0.2", "127.0.0.2", "", "no host name: the address text"},
        {IP_Address(127, 0, 0, 5), true, "127.0.0.5", "127.0.0.5", "",
         "a host name with ',' and a blank is no name (it would break the file and the greeting)"},
        {IP_Address(127, 0, 0, 4), false, "", "", "", "a page without the two lines answers nothing"},
        {IP_Address(127, 0, 0, 11), true, "host-127-0-0-11.example.test", "127.0.0.11",
         "host-127-0-0-11.example.test", "the request left from the adapter"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        String out;
        ASSERT_EQ(external_name_get_locked(row.adapter, out), row.answered);
        EXPECT_FALSE(external_ip_query_failed()) << "status 200 every time";
        if (!row.answered)
            continue;
        EXPECT_EQ(text_of(out), row.name);
        const ExternalIP* e = external_ip_lookup(row.adapter);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(text_of(e->address_text), row.address);
        EXPECT_EQ(text_of(e->host_name), row.host);
        EXPECT_TRUE(e->adapter.equals(row.adapter));
        EXPECT_FALSE(e->is_stale());
        EXPECT_LT(e->queried_at.age_seconds_utc(), 600) << "queried_at is UTC now";
        EXPECT_GE(e->queried_at.age_seconds_utc(), 0);
    }
}

TEST_F(PublicAddressPeer, AnswersAreSavedAndLoadedBackWithoutAQuery)
{
    // A stale line first: its refresh keeps its place in the file.
    test_world::write_file(path, "127.0.0.12,192.0.2.77,old.example.test,2020/01/01 00:00:00\r\n"
                                 "127.0.0.99,192.0.2.99,other.example.test,2020/01/01 00:00:00\r\n");
    String out;
    ASSERT_TRUE(external_name_get(IP_Address(127, 0, 0, 12), out));
    EXPECT_EQ(text_of(out), "host-127-0-0-12.example.test") << "a stale entry is asked again";
    ASSERT_TRUE(external_name_get(IP_Address(127, 0, 0, 1), out));
    external_ips_save();

    const std::string file = test_world::read_all(path);
    const ExternalIP* refreshed = external_ip_lookup(IP_Address(127, 0, 0, 12));
    const ExternalIP* added = external_ip_lookup(IP_Address(127, 0, 0, 1));
    ASSERT_NE(refreshed, nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(file, text_of(refreshed->format()) + "\r\n" +
                        "127.0.0.99,192.0.2.99,other.example.test,2020/01/01 00:00:00\r\n" +
                        text_of(added->format()) + "\r\n");
    EXPECT_EQ(file.rfind("127.0.0.12,127.0.0.12,host-127-0-0-12.example.test,", 0), 0u) << file;

    // Another run: the file's fresh entries answer while the echo page is
    // out of reach (port 1: a query would fail and set the latch).
    external_ips_reset(str(path));
    external_ip_echo_host_set(str("127.0.0.1:1"));
    ASSERT_TRUE(external_name_get(IP_Address(127, 0, 0, 1), out));
    EXPECT_EQ(text_of(out), "mail.example.test");
    ASSERT_TRUE(external_name_get(IP_Address(127, 0, 0, 12), out));
    EXPECT_EQ(text_of(out), "host-127-0-0-12.example.test");
    EXPECT_FALSE(external_ip_query_failed());
}

TEST_F(PublicAddressPeer, Status500StopsQueriesUntilTheEchoHostChanges)
{
    test_world::write_file(path, "127.0.0.3,192.0.2.3,stale.example.test,2020/01/01 00:00:00\r\n");
    String out;
    ASSERT_TRUE(external_name_get(IP_Address(127, 0, 0, 3), out));
    EXPECT_EQ(text_of(out), "stale.example.test") << "the failed query leaves the stale answer";
    EXPECT_TRUE(external_ip_query_failed());

    // The page would answer this adapter, but no query is made any more.
    EXPECT_FALSE(external_name_get(IP_Address(127, 0, 0, 13), out));
    external_ips_save();
    EXPECT_EQ(test_world::read_all(path), "127.0.0.3,192.0.2.3,stale.example.test,2020/01/01 00:00:00\r\n")
        << "no query succeeded: the file is not rewritten";

    external_ip_echo_host_set(str(echo_host));
    ASSERT_TRUE(external_name_get(IP_Address(127, 0, 0, 13), out));
    EXPECT_EQ(text_of(out), "host-127-0-0-13.example.test");
}

} // namespace
