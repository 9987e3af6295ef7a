/*
 * Turns the provider table into two server tests, one for the POP3 and IMAP4 hosts and one for the
 * SMTP hosts, and runs them. The fill walks the rows once and keeps a set of seen names per
 * protocol, so a host shared by several providers is tried once for each protocol it serves. The
 * command handler finds the owner window and starts both runs. Filling is separate from running,
 * so tests can be built from any rows without a run being started.
 */
#include "client/common_servers.h"

#include "client/client_commands.h"
#include "client/mail_provider.h"
#include "client/mailbox_commands.h"
#include "net/kx_server_tests.h"
#include "net/kx_server_tests_smtp.h"
#include "net/kx_tls.h"

#include <string>
#include <unordered_set>

using namespace kx;

namespace ostrel {

namespace {

// Each name once; the sets are as large as the table's protocols need.
using NameSet = std::unordered_set<std::string>;
// Only a starting size that saves rehashing; the sets grow past it when needed.
constexpr size_t k_set_buckets = 126;

// An empty name is turned away before it enters the set. Names are compared byte for byte, so two
// spellings that differ in case count as two servers.
bool first_time(NameSet& seen, const std::string& name) { return !name.empty() && seen.insert(name).second; }

std::string trimmed(const char* text)
{
    std::string s = text ? text : "";
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t lead = 0;
    while (lead < s.size() && blank(s[lead]))
        ++lead;
    return s.substr(lead);
}

void incoming_add(IncomingServerTest& test, const char* host, int32_t port, uint32_t protocol)
{
    ServerSpec spec;
    spec.host = String::from_cstr(host);
    // Only 1 to 65535 is passed on: 993 stays 993, while -1 or 70000 becomes 0.
    spec.port = port > 0 && port < 65536 ? uint32_t(port) : 0;
    spec.protocol = protocol;
    (void)test.servers.add(spec);
}

} // namespace

void common_servers_tests_fill(const MailProvider* rows, IncomingServerTest& incoming, SmtpServerTest& smtp)
{
    NameSet pop3, imap, smtp_names;
    pop3.reserve(k_set_buckets);
    imap.reserve(k_set_buckets);
    smtp_names.reserve(k_set_buckets);
    incoming.timeout = COMMON_SERVER_TIMEOUT;
    incoming.tls_mode = TLS_MODE_REQUIRED;
    smtp.connection.tls_mode = TLS_MODE_REQUIRED;
    smtp.connection.socket.timeout_ms = COMMON_SERVER_TIMEOUT;
    // A row without a domain ends the table, and a null table adds nothing. When a host comes
    // again with another port, the first row's port stands.
    for (const MailProvider* row = rows; row && row->domain; ++row) {
        if (row->pop3_host && first_time(pop3, row->pop3_host))
            incoming_add(incoming, row->pop3_host, row->pop3_port, SERVER_PROTOCOL_POP3);
        if (row->imap_host && first_time(imap, row->imap_host))
            incoming_add(incoming, row->imap_host, row->imap_port, SERVER_PROTOCOL_IMAP4);
        // Trimming comes before the set is asked, so a name with stray blanks matches its plain
        // form. A null host becomes empty here and first_time drops it.
        const std::string host = trimmed(row->smtp_host);
        if (first_time(smtp_names, host)) {
            const uint32_t port = row->smtp_port > 0 && row->smtp_port < 65536 ? uint32_t(row->smtp_port) : 0;
            smtp.connection.server_add(String::from_cstr(host.c_str()), port, 0, String(), String());
        }
    }
}

void common_servers_test(WindowBase* parent)
{
    // Both tests live on the heap because their runs own them; neither pointer may be used after
    // its run has been started.
    auto* incoming = new IncomingServerTest();
    auto* smtp = new SmtpServerTest();
    common_servers_tests_fill(provider_table_current(), *incoming, *smtp);
    incoming->status_append_cstr("Test Incoming Server\r\n");
    smtp->status_append_cstr(SMTP_TEST_HEADING);
    smtp->status_append_cstr("\r\n");
    // Each run releases its test.
    (void)server_test_run(parent, incoming, "Test Common Incoming", nullptr, nullptr, nullptr);
    (void)server_test_run(parent, smtp, "Test Common SMTP", nullptr, nullptr, nullptr);
}

namespace {

void command(int32_t, int32_t) { common_servers_test(mailbox_ui().owner()); }

} // namespace

void common_servers_install() { (void)command_handler_set(16527, command); }

} // namespace ostrel
