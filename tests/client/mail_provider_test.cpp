#include "client/mail_provider.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make;

namespace {

// Rows pointed at loopback: a test never reaches a real provider.
const MailProvider k_loopback[] = {
    {"example.test", "127.0.0.1", 1995, "127.0.0.1", 1993, "127.0.0.1", 1587},
    {"pop-only.test", "127.0.0.1", 1110, "", 143, "localhost", 1025},
    {"Example.TEST", "shadowed", 1, "shadowed", 1, "shadowed", 1},
    {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override { provider_table_set(k_loopback); }
    void TearDown() override { provider_table_set(nullptr); }
};

TEST_F(ProviderTest, LookUps)
{
    struct Row {
        const char* domain;
        const MailProvider* row;
    };
    const Row rows[] = {
        {"example.test", &k_loopback[0]},
        {"EXAMPLE.test", &k_loopback[0]},     // case does not count, the first row wins
        {"mail.example.test", nullptr},       // no sub-domain matching
        {"example.test.", nullptr},
        {"example", nullptr},
        {"", nullptr},
        {"pop-only.test", &k_loopback[1]},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.domain);
        EXPECT_EQ(provider_find(make(row.domain)), row.row);
    }
    // A text holding a zero byte is not the domain before it.
    EXPECT_EQ(provider_find(make(std::string("example.test\0x", 14))), nullptr);
    // A row without an IMAP4 server gives an empty name: the receive engine
    // then falls back to the domain's MX host.
    const MailProvider* p = provider_find(make("pop-only.test"));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->imap_host, "");
    EXPECT_STREQ(p->pop3_host, "127.0.0.1");
}

// The built-in rows: unique lower-case domains, an outgoing server always,
// and ports of the kinds the servers speak.
TEST(Provider, BuiltInTable)
{
    provider_table_set(nullptr);
    std::set<std::string> domains;
    int rows = 0;
    for (const MailProvider* p = provider_table(); p->domain; ++p, ++rows) {
        SCOPED_TRACE(p->domain);
        const std::string d = p->domain;
        EXPECT_TRUE(domains.insert(d).second);
        for (char c : d)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
        ASSERT_NE(p->pop3_host, nullptr);
        ASSERT_NE(p->imap_host, nullptr);
        ASSERT_NE(p->smtp_host, nullptr);
        EXPECT_NE(p->smtp_host[0], 0);
        EXPECT_TRUE(p->pop3_port == 110 || p->pop3_port == 995);
        EXPECT_TRUE(p->imap_port == 143 || p->imap_port == 993);
        EXPECT_TRUE(p->smtp_port == 25 || p->smtp_port == 465 || p->smtp_port == 587);
        EXPECT_EQ(provider_find(make(d)), p);
    }
    EXPECT_GT(rows, 50);
    EXPECT_EQ(provider_find(make("GMAIL.COM")), provider_find(make("gmail.com")));
    EXPECT_EQ(provider_find(make("sub.gmail.com")), nullptr);
}

} // namespace
