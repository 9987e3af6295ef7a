// The crash report sent as the "Inform Us" button sends it, against the
// harness's HTTP server (tests/peers/httpd.py): the public-address line from
// its echo page, and the form that python3's e-mail parser reads back.

#include "system/report/kx_crash.h"

#include "core/runtime/kx_product.h"
#include "net/kx_http_request.h"
#include "system/report/kx_crash_mail.h"
#include "system/report/kx_feedback.h"

#include "net/kx_dns.h"
#include "net/kx_smtp.h"

#include "tests/net/dns_script_peer.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/test_world.h"
#include "tests/system/report/python_fields.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace kx;
using report_test::Field;
using report_test::python_form;

namespace {

// Empty input returns a default String without calling set.
String s8(const std::string& s)
{
    String out;
    if (!s.empty())
        out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// The length is tested first, so an empty String's data pointer is never used.
std::string text(const String& s) { return s.length > 0 ? std::string(s.data, s.length) : std::string(); }

// A mail server on port 25 of a loopback address that hands one
// connection on to the harness's SMTP recorder: direct delivery always
// speaks to port 25, the recorder listens elsewhere.
class Port25Relay {
public:
    // Listens before the thread starts, so a client that connects early waits in the queue instead
    // of being refused. A failure is only recorded in m_ok, and then no thread runs.
    Port25Relay(const char* address, int recorder_port) : m_recorder_port(recorder_port)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(25);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        m_ok = ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listener, 1) == 0;
        if (m_ok)
            m_thread = std::thread([this] { relay(); });
    }
    // The order matters: on Linux the shutdown wakes a relay still waiting for a client, the join
    // waits for it to finish, and only then is the descriptor closed, so the thread never uses a
    // number that has been given to something else.
    ~Port25Relay()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    bool ok() const { return m_ok; }

private:
    void relay()
    {
        // Waits at most 30 seconds, so a mail that never arrives cannot hang the join in the
        // destructor.
        pollfd wait{m_listener, POLLIN, 0};
        if (::poll(&wait, 1, 30000) != 1)
            return;
        // Fails when the wake-up came from the destructor's shutdown and not from a client.
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_recorder_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            // The two ends sit at 0 and 1, so 1 - i is the opposite side of whichever one has
            // data.
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[16384];
            for (bool open = true; open && ::poll(fds, 2, 30000) > 0;)
                for (int i = 0; i < 2 && open; ++i)
                    if (fds[i].revents) {
                        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                        // End of stream, a read error or an incomplete write on either side ends
                        // the relay for both; so does 30 seconds of silence in the poll above.
                        open = n > 0 && ::write(fds[1 - i].fd, buffer, static_cast<size_t>(n)) == n;
                    }
        }
        ::close(server);
        ::close(client);
    }

    int m_recorder_port;
    int m_listener = -1;
    bool m_ok = false;
    std::thread m_thread;
};

} // namespace

// Follows one mail along the whole route: the scripted DNS peer names the relay as mail exchanger,
// the relay passes the bytes to the recorder, and the recorded message is compared.
TEST(CrashPeer, TheMailGoesStraightToTheSupportDomainsMailServer)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    Port25Relay relay("127.38.0.1", std::stoi(peers.value("SMTP_PORT")));
    if (!relay.ok())
        GTEST_SKIP() << "port 25 on 127.38.0.1 cannot be bound here";
    // The process id keeps runs that share a recorder from finding each other's messages.
    const std::string domain = "support-" + std::to_string(::getpid()) + ".test";
    const std::string support = test_support::unique_address("crash", domain);
    test_net::DnsScriptPeer dns([domain](const std::string& query, int) {
        // The MX question for the support domain names the relay; every
        // other question has no answer.
        std::string records;
        int count = 0;
        // A question ends with two bytes of type and two of class, so the type starts four bytes
        // from the end, high byte first: 00 0F gives 15, MX. The casts stop a byte above 7F from
        // turning negative.
        const int type = (static_cast<uint8_t>(query[query.size() - 4]) << 8) |
                         static_cast<uint8_t>(query[query.size() - 3]);
        // The DNS header is 12 bytes long, so a match at exactly 12 means the question is for this
        // domain and not for a name below it.
        if (type == DNS_TYPE_MX && query.find(test_net::dns_wire_name(domain)) == 12) {
            // The record data is a two-byte preference, 00 0A for 10, then the exchanger's name.
            // The length is given because the first byte is zero. The name is the address as text,
            // and since other questions get no answer, delivery has to manage without an address
            // record.
            records = test_net::dns_record(DNS_TYPE_MX, std::string("\0\x0A", 2) + test_net::dns_wire_name("127.38.0.1"));
            count = 1;
        }
        return std::vector<test_net::DnsScriptPeer::Reply>{{test_net::dns_answer(query, 0, count, records), false}};
    });

    product_info.crash_report_header = "X-Quorvanta-Internal: 2";
    crash_report_support_address_set(s8(support));
    crash_email_text = s8("user@example.test");
    // With no comments the body ends its details at the Email line, which the last check relies
    // on.
    crash_comments_text.clear();
    CrashMail mail;
    ASSERT_TRUE(crash_mail_build(s8("Exception: Illegal memory access.\r\n"), mail));

    SMTP_Connection connection;
    crash_mail_connection_prepare(connection);
    EXPECT_EQ(connection.socket.timeout_ms, 10000);
    EXPECT_EQ(connection.resolver.timeout_ms, 8000);
    // Set after the prepare call, so that its setup cannot replace the test's own server and port.
    connection.resolver.set_server(IP_Address(127, 0, 0, 1));
    connection.resolver.set_port(dns.port());
    connection.resolver.mode = 0;
    connection.helo_domain = s8("client.test");
    ASSERT_TRUE(crash_mail_deliver(mail, connection));

    const auto got = test_support::recorded_messages(peers.value("SMTP_DIR"), support);
    // Exactly one copy: a mail delivered twice would fail here too.
    ASSERT_EQ(got.size(), 1u);
    const std::string& data = got[0].data;
    EXPECT_NE(data.find("Subject: Exception - " + text(product_summary_line()) + "\r\n"), std::string::npos) << data;
    EXPECT_NE(data.find("\r\nTo: " + support + "\r\n"), std::string::npos) << data;
    // One search covers all three headers, so their order is checked as well: the product's own
    // line first, then the two built from the user's address.
    EXPECT_NE(data.find("\r\nX-Quorvanta-Internal: 2\r\nX-Exception-Email: user@example.test\r\n"
                        "Reply-To: user@example.test\r\n"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("Exception: Illegal memory access.\r\n\r\nEmail: user@example.test\r\n"), std::string::npos)
        << data;
    // The crash texts are globals shared with the other test, so they are emptied after use.
    crash_email_text.clear();
}

TEST(CrashPeer, TheReportPostIsAFormWithTheAddressLine)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string http = "http://127.0.0.1:" + peers.value("HTTP_PORT");
    // Names the slot on the HTTP server: the form goes to /post/ with this key and is fetched back
    // from /posted/ with the same key.
    const std::string key = "crash-" + std::to_string(::getpid());
    product_info.product_name = "Ostrel";
    product_info.version_text = "21.0";
    product_info.edition_name = "Professional";
    product_info.crash_report_header = "X-Quorvanta-Internal: 2";
    crash_report_support_address_set(s8("techsupport@quorvanta.example"));
    crash_report_form_address_set(s8(http + "/post/" + key));
    crash_report_echo_url_set(s8(http + "/whoami.php"));
    crash_email_text = s8("user@example.test");
    crash_comments_text = s8("It closed.");

    const String report = s8("Exception: Illegal memory access.\r\n");
    CrashMail mail;
    ASSERT_TRUE(crash_mail_build(report, mail));
    // Has to run before the post, because the body field is compared with mail.body including this
    // line.
    crash_public_address_append(mail.body);
    EXPECT_EQ(text(mail.body), text(report) + "\r\nEmail: user@example.test\r\n\r\nComments:\r\nIt closed.\r\n\r\n"
                                              "Your IP address: 127.0.0.1");
    ASSERT_TRUE(crash_form_post(mail));

    String posted;
    ASSERT_EQ(http_request(&posted, 0, s8(http + "/posted/" + key), nullptr, nullptr), 200);
    // The boundary is fixed here and must equal the one the posting code writes between the parts,
    // or the parser finds no fields.
    const std::vector<Field> fields = python_form("multipart/form-data; boundary=AaB03x", text(posted));
    // Fatal, because the checks below index four fields.
    ASSERT_EQ(fields.size(), 4u) << (fields.empty() ? "" : fields[0].value);
    EXPECT_EQ(fields[0].name, "from");
    // The sender is the support address; the user's own address travels in the headers field as
    // Reply-To.
    EXPECT_EQ(fields[0].value, "techsupport@quorvanta.example");
    EXPECT_EQ(fields[1].name, "body");
    EXPECT_EQ(fields[1].value, text(mail.body));
    EXPECT_EQ(fields[2].name, "subject");
    EXPECT_EQ(fields[2].value, "Exception - " + text(product_summary_line()));
    EXPECT_EQ(fields[3].name, "headers");
    EXPECT_EQ(fields[3].value, "X-Quorvanta-Internal: 2\r\nX-Exception-Email: user@example.test\r\n"
                               "Reply-To: user@example.test\r\n");

    // A form address that does not answer 200 does not count as sent.
    crash_report_form_address_set(s8(http + "/status/500"));
    // The same mail was accepted a moment ago, so only the server's status can make this fail.
    EXPECT_FALSE(crash_form_post(mail));
    // An echo page that names no address adds nothing.
    crash_report_echo_url_set(s8(http + "/text?text=nothing"));
    String body = s8("report");
    crash_public_address_append(body);
    // The body stays exactly as it was, without even an empty label for the address.
    EXPECT_EQ(text(body), "report");
    crash_email_text.clear();
    crash_comments_text.clear();
}
