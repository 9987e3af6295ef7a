// Where the resolver's name servers come from: the DNS_Address setting's
// text, and the machine's resolver configuration (a resolv.conf of the
// test's own) with its hour-long memo.

#include "net/kx_dns_servers.h"

#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// "a;b" of the list's dotted addresses.
std::string joined(const Vector<IP_Address>& list)
{
    std::string out;
    for (int i = 0; i < list.count; i++) {
        String dotted;
        list.at(i)->to_text(dotted);
        out += (i ? ";" : "") + text_of(dotted);
    }
    return out;
}

// A resolv.conf of the test's own, read in place of the system's.
class ResolverConfig {
public:
    std::string path = test_world::temp_folder("resolv") + "/resolv.conf";

    explicit ResolverConfig(const std::string& text)
    {
        write(text);
        dns_resolver_config_path_set(path.c_str());
    }
    ~ResolverConfig() { dns_resolver_config_path_set(nullptr); }
    void write(const std::string& text) const { test_world::write_file(path, text); }
};

} // namespace

TEST(DnsServers, AddressTextLinesCommentsAndPieces)
{
    struct Case {
        const char* text;
        bool found;
        const char* servers;
        const char* note;
    } cases[] = {
        {"; office\r\n10.0.0.1, 10.0.0.2", true, "10.0.0.1;10.0.0.2", "a comment line, then two addresses"},
        {"  ; 10.9.9.9\n  192.168.1.1 ,172.16.0.1\n", true, "192.168.1.1;172.16.0.1", "blanks before a comment"},
        {"dns.example.test, 10.0.0.3", true, "10.0.0.3", "a piece that is no address is dropped"},
        {"10.0.0.4 primary, 10.0.0.5x", true, "10.0.0.4;10.0.0.5", "text after the address is ignored"},
        {"0.0.0.0, 10.0.0.6", true, "10.0.0.6", "0.0.0.0 names no server"},
        {"10.0.0.7\r\n\r\n10.0.0.8\n10.0.0.7", true, "10.0.0.7;10.0.0.8;10.0.0.7", "lines in order, repeats kept"},
        {"10.0.0.9,,", true, "10.0.0.9", "empty pieces"},
        {"256.1.1.1, 1.2.3", false, "", "out of range and too short"},
        {"", false, "", "empty"},
        {" \r\n\t\n", false, "", "blanks only"},
        {"; 10.0.0.1", false, "", "a comment only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Vector<IP_Address> list;
        EXPECT_EQ(dns_servers_parse(String::from_cstr(c.text), list), c.found);
        EXPECT_EQ(joined(list), c.servers);
    }
    // The addresses are appended to what the list holds.
    Vector<IP_Address> list;
    list.add(IP_Address(1, 1, 1, 1));
    EXPECT_TRUE(dns_servers_parse(String::from_cstr("2.2.2.2"), list));
    EXPECT_EQ(joined(list), "1.1.1.1;2.2.2.2");
}

TEST(DnsServers, ConfigurationNameserverLines)
{
    struct Case {
        const char* text;
        bool found;
        const char* servers;
        const char* note;
    } cases[] = {
        {"nameserver 10.0.0.1\nnameserver 10.0.0.2\n", true, "10.0.0.1;10.0.0.2", "in order"},
        {"# generated\nsearch example.test\nnameserver\t10.0.0.1  \noptions ndots:1\n", true, "10.0.0.1",
         "comments, other keywords, tabs and trailing blanks"},
        {"nameserver 10.0.0.1\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n", true, "10.0.0.1;10.0.0.2",
         "a repeat is dropped, the first stays"},
        {"nameserver ::1\nnameserver fe80::1%eth0\nnameserver 10.0.0.3\n", true, "10.0.0.3", "IPv6 servers"},
        {"nameserver 0.0.0.0\nnameserver 127.0.0.53\n", true, "127.0.0.53", "0.0.0.0 dropped"},
        {"; nameserver 10.0.0.8\n#nameserver 10.0.0.9\nnameservers 10.0.0.7\n", false, "",
         "commented out and other words"},
        {"nameserver 10.0.0.4\r\nnameserver 10.0.0.5\r\n", true, "10.0.0.4;10.0.0.5", "CR LF lines"},
        {"", false, "", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ResolverConfig config(c.text);
        Vector<IP_Address> list;
        list.add(IP_Address(9, 9, 9, 9)); // emptied first
        EXPECT_EQ(dns_servers_from_registry(list), c.found);
        EXPECT_EQ(joined(list), c.servers);
    }
    // A missing configuration names no server.
    ResolverConfig config("");
    dns_resolver_config_path_set((config.path + ".missing").c_str());
    Vector<IP_Address> list;
    EXPECT_FALSE(dns_servers_from_registry(list));
    EXPECT_EQ(list.count, 0);
}

TEST(DnsServers, ConfigurationIsReadOnceAnHour)
{
    ResolverConfig config("nameserver 10.0.0.1\n");
    Vector<IP_Address> first;
    EXPECT_TRUE(dns_servers_from_registry(first));
    // A later resolver within the hour shares that reading.
    config.write("nameserver 10.0.0.2\n");
    Vector<IP_Address> second;
    EXPECT_TRUE(dns_servers_from_registry(second));
    EXPECT_EQ(joined(second), "10.0.0.1");
    // So does a finding of no server.
    ResolverConfig empty("");
    Vector<IP_Address> none;
    EXPECT_FALSE(dns_servers_from_registry(none));
    empty.write("nameserver 10.0.0.3\n");
    EXPECT_FALSE(dns_servers_from_registry(none));
    EXPECT_EQ(none.count, 0);
}

TEST(DnsServers, FindFollowsAutoDetect)
{
    setting_table_clear();
    setting_define_all();
    ResolverConfig config("nameserver 10.0.0.1\n");
    const uint32_t mode = SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST;
    setting_write(SETTING_ID_DNS_ADDRESS, mode, Var("; mine\r\n10.1.1.1, 10.1.1.2"));

    setting_write(SETTING_ID_AUTO_DETECT_DNS, mode, Var(true));
    Vector<IP_Address> list;
    EXPECT_TRUE(dns_servers_find(list));
    EXPECT_EQ(joined(list), "10.0.0.1");

    setting_write(SETTING_ID_AUTO_DETECT_DNS, mode, Var(false));
    list.clear();
    EXPECT_TRUE(dns_servers_find(list));
    EXPECT_EQ(joined(list), "10.1.1.1;10.1.1.2");

    setting_write(SETTING_ID_DNS_ADDRESS, mode, Var(""));
    list.clear();
    EXPECT_FALSE(dns_servers_find(list));
    setting_table_clear();
}

TEST(DnsServers, HostListSplit)
{
    struct Case {
        const char* text;
        std::vector<std::string> hosts;
    } cases[] = {
        {"a.example.test;b.example.test;c", {"a.example.test", "b.example.test", "c"}},
        {"mail.example.test", {"mail.example.test"}},
        {"", {}},
        {";a;;b;", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Vector<String> list;
        list.add(String::from_cstr("left over"));
        dns_host_list_split(String::from_cstr(c.text), list);
        std::vector<std::string> got;
        for (int i = 0; i < list.count; i++)
            got.push_back(text_of(*list.at(i)));
        EXPECT_EQ(got, c.hosts);
    }
}
