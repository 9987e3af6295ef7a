// The common server tests' lists from a provider table: each server once
// per protocol, in table order, SMTP names trimmed, nothing from empty
// servers.

#include "client/common_servers.h"

#include "client/mail_provider.h"
#include "net/kx_server_tests.h"
#include "net/kx_server_tests_smtp.h"
#include "net/kx_tls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

// Fills the incoming and SMTP test objects from small provider tables and compares the server
// lists that result, without starting either test. A table carries no count, so a row of null
// pointers ends it. Both cases create the two objects with new and give them up through release()
// once the lists have been read.
std::string str(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

TEST(CommonServers, EachServerOncePerProtocolInTableOrder)
{
    // Host and protocol decide what is a duplicate, the port does not: row four's IMAP entry for
    // mail.shared.test on 143 is dropped because row one already listed that host on 993. Row
    // two's SMTP name equals row one's only after its blank and tab are trimmed, so 465 stays and
    // 587 goes.
    const MailProvider rows[] = {
        {"one.test", "mail.shared.test", 995, "mail.shared.test", 993, "mail.shared.test", 465},
        {"two.test", "mail.shared.test", 995, "imap.two.test", 993, " mail.shared.test\t", 587},
        {"three.test", "", 0, "", 0, "smtp.three.test", 587}, // SMTP only: nothing incoming
        {"four.test", "pop.four.test", 110, "mail.shared.test", 143, "", 0},
        {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    auto* incoming = new IncomingServerTest();
    auto* smtp = new SmtpServerTest();
    common_servers_tests_fill(rows, *incoming, *smtp);
    std::vector<std::string> in;
    for (int i = 0; i < incoming->servers.count; ++i) {
        const ServerSpec& s = *incoming->servers.at(i);
        in.push_back(std::string(s.protocol == SERVER_PROTOCOL_IMAP4 ? "imap " : "pop3 ") + str(s.host) + ":" +
                     std::to_string(s.port));
    }
    EXPECT_EQ(in, (std::vector<std::string>{"pop3 mail.shared.test:995", "imap mail.shared.test:993",
                                            "imap imap.two.test:993", "pop3 pop.four.test:110"}));
    std::vector<std::string> out;
    for (int i = 0; i < smtp->connection.servers.count; ++i) {
        const SMTP_Server& s = *smtp->connection.servers.at(i);
        // The suffix makes an unexpected login visible: the expected entries have none, so
        // authenticate must be false for both servers.
        out.push_back(str(s.host) + ":" + std::to_string(s.port) + (s.authenticate ? " login" : ""));
    }
    EXPECT_EQ(out, (std::vector<std::string>{"mail.shared.test:465", "smtp.three.test:587"}));
    EXPECT_EQ(incoming->timeout, COMMON_SERVER_TIMEOUT);
    EXPECT_EQ(incoming->tls_mode, int32_t(TLS_MODE_REQUIRED));
    EXPECT_EQ(smtp->connection.tls_mode, uint32_t(TLS_MODE_REQUIRED));
    incoming->release();
    smtp->release();
}

TEST(CommonServers, AnEmptyTableTestsNothing)
{
    // The terminator alone is the smallest valid table.
    const MailProvider rows[] = {{nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
    auto* incoming = new IncomingServerTest();
    auto* smtp = new SmtpServerTest();
    common_servers_tests_fill(rows, *incoming, *smtp);
    EXPECT_EQ(incoming->servers.count, 0);
    EXPECT_EQ(smtp->connection.servers.count, 0);
    incoming->release();
    smtp->release();
}

} // namespace
