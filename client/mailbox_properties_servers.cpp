// The dialog's two server tests: the test objects filled from the
// dialog's copies, the MX look-up when auto-detection is on, and the
// target that lacked secure authentication.

#include "client/mailbox_properties.h"

#include "message/kx_email_address.h"
#include "net/kx_dns.h"
#include "net/kx_server_tests.h"
#include "net/kx_server_tests_smtp.h"

namespace ostrel {

using kx::String;

namespace {

String trimmed(String s)
{
    (void)s.trim_left_of(" \r\n\t");
    (void)s.trim_right_of(" \r\n\t");
    return s;
}

// The first MX answer for the address's domain, cut at its first ';'.
bool mx_find(const String& address, String& host, String& error)
{
    const String domain = mailbox_address_domain(address);
    kx::DNS_Resolver resolver;
    String answer;
    const int code = resolver.lookup_mx(domain, answer, 0);
    if (code != 0) {
        (void)error.format("Failed to determine the mail server for \"%s\", code %d: %s",
                           domain.data ? domain.data : "", code, kx::dns_error_text(code));
        return false;
    }
    const int semicolon = answer.find(";");
    host = trimmed(semicolon >= 0 ? answer.mid(0, semicolon) : answer);
    return true;
}

} // namespace

String mailbox_address_domain(const String& address)
{
    // "Ann <ann@example.test>" names the domain of its bare address.
    String bare = address;
    (void)kx::email_address_reduce(bare);
    String local, domain;
    if (kx::email_address_split(bare, local, domain))
        return domain;
    const int at = bare.find("@");
    return at >= 0 ? trimmed(bare.mid(at + 1, bare.length - at - 1)) : String();
}

kx::IncomingServerTest* mailbox_incoming_test_make(const MailboxProperties& p, String& error)
{
    String host;
    int64_t port = 0;
    if (!p.auto_detect_in) {
        host = trimmed(p.server);
        port = mailbox_first_number(p.port);
    } else {
        if (!mx_find(p.email, host, error))
            return nullptr;
        port = p.protocol_in == 1 ? 143 : 110;
    }
    auto* test = new kx::IncomingServerTest();
    test->status_append_cstr("Test Incoming Server\r\n");
    test->secure_auth_only = p.auth_secure;
    test->tls_mode = p.incoming_tls;
    kx::ServerSpec spec;
    spec.host = host;
    spec.port = port > 0 && port < 65536 ? uint32_t(port) : 0;
    spec.protocol = p.protocol_in == 1 ? kx::SERVER_PROTOCOL_IMAP4 : kx::SERVER_PROTOCOL_POP3;
    spec.user = p.user;
    spec.password = p.password;
    (void)test->servers.add(spec);
    return test;
}

kx::SmtpServerTest* mailbox_outgoing_test_make(MailboxProperties& p, String& error)
{
    String host;
    int64_t port = 0;
    if (!p.auto_detect_out) {
        host = trimmed(p.smtp_name);
        port = mailbox_first_number(p.smtp_port);
    } else {
        if (!mx_find(p.email, host, error))
            return nullptr;
        // The found server goes into an empty field; a typed one stays.
        if (trimmed(p.smtp_name).length == 0)
            p.smtp_name = host;
        port = 25;
    }
    // The SMTP test writes its own transcript from the start.
    auto* test = new kx::SmtpServerTest();
    test->connection.tls_mode = uint32_t(p.outgoing_tls);
    const uint32_t port_number = port > 0 && port < 65536 ? uint32_t(port) : 0;
    if (p.login_required)
        test->connection.server_add(host, port_number, 1, p.smtp_user, p.smtp_password);
    else
        test->connection.server_add(host, port_number, 0, String(), String());
    return test;
}

int mailbox_secure_auth_missing(const kx::IncomingServerTest& test, bool secure_asked)
{
    if (!secure_asked || test.failed_count.load() <= 0)
        return -1;
    for (int i = 0; i < test.servers.count; ++i)
        if (test.servers.at(i)->result == MAILBOX_NO_SECURE_AUTH)
            return i;
    return -1;
}

} // namespace ostrel
