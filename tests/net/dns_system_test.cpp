// The system resolver path without a server of its own: the mapping of
// Windows DNS statuses to the resolver's codes, and the statuses of
// questions that cannot be asked or are refused.

#include "net/kx_dns_system.h"

#include "net/kx_dns_lookup.h"
#include "platform/net/pf_dns.h"

#include "loopback_peer.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(DnsSystem, WindowsStatusesMapToResultCodes)
{
    struct Case {
        int status;
        int code;
    } cases[] = {
        {0, 0},       {123, 8},     {1460, 21},   {9001, 14},   {9002, 15},  {9003, 16},
        {9004, 17},   {9005, 18},   {9006, 25},   {9007, 26},   {9008, 27},  {9009, 28},
        {9010, 29},   {9501, 4},    {9556, 8},    {9560, 8},    {9852, 33},  {10054, 32},
        {9011, 31},   {13, 31},     {120, 31},    {-1, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dns_system_error_to_code(c.status), c.code) << c.status;
}

TEST(DnsSystem, QuestionsThatCannotBeAskedOrAreRefused)
{
    // A name with a label over 63 bytes cannot be put in a question.
    Vector<DNS_Response> records;
    const std::string long_label(64, 'a');
    EXPECT_EQ(dns_system_query(String::from_cstr((long_label + ".example.test").c_str()), DNS_TYPE_MX, records, 0),
              PF_DNS_ERROR_INVALID_NAME);
    EXPECT_EQ(records.count, 0);

    // A server whose port is closed refuses at once (ICMP), which Windows
    // reports as a reset connection.
    const uint32_t loopback = 0x7F000001;
    pf_dns_query_servers_set(&loopback, 1, test_net::refused_port());
    String out;
    EXPECT_EQ(dns_system_lookup(String::from_cstr("example.test"), DNS_TYPE_TXT, out, 0),
              PF_DNS_ERROR_CONNECTION_RESET);
    EXPECT_EQ(out.length, 0);
    // Without DNS_LOOKUP_NO_DOMAIN_FALLBACK an MX question answers the domain
    // itself whatever went wrong.
    EXPECT_EQ(dns_system_lookup(String::from_cstr("example.test"), DNS_TYPE_MX, out, 0), 0);
    EXPECT_EQ(std::string(out.data, static_cast<size_t>(out.length)), "example.test");
    EXPECT_EQ(dns_system_lookup(String::from_cstr("example.test"), DNS_TYPE_MX, out, DNS_LOOKUP_NO_DOMAIN_FALLBACK),
              PF_DNS_ERROR_CONNECTION_RESET);
    pf_dns_query_servers_set(nullptr, 0, 0);
}
