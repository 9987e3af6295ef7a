/*
 * Tries out a connection's outgoing servers one after another and writes a readable report on each
 * into the thread's status text. The run loop hands each server with a host to a single-server
 * test, which connects, may probe for relaying, builds its report block, masks the password in it
 * and closes the conversation. All servers share one connection object, so each must be closed
 * before the next is tried. The entry point at the end wraps a bare address in a one-server list
 * and hands the test to the common runner.
 */
#include "net/kx_server_tests_smtp.h"

#include "message/kx_email.h"
#include "net/kx_locate_mail_server.h"
#include "net/kx_tls.h"
#include "net/kx_unresolvable_hosts.h"

namespace kx {

namespace {

// A String may hold a null data pointer, which "%s" must not be given.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

// The server's offered mechanisms, sorted ignoring case (equal names keep
// their order), each name once, joined by ", ".
String mechanisms_text(const Vector<String>& list)
{
    Vector<String> sorted;
    for (int i = 0; i < list.count; i++) {
        const String& name = *list.at(i);
        // Insertion sort: stepping back only past strictly greater names keeps equal ones in
        // order. PLAIN, LOGIN, PLAIN becomes LOGIN, PLAIN, PLAIN and is returned as "LOGIN,
        // PLAIN".
        int at = sorted.count;
        while (at > 0 && sorted.at(at - 1)->compare_i(name) > 0)
            at--;
        sorted.insert(at, name);
    }
    String out;
    for (int i = 0; i < sorted.count; i++) {
        const String& name = *sorted.at(i);
        bool seen = false;
        for (int j = 0; j < i && !seen; j++)
            seen = sorted.at(j)->equals(name);
        if (seen)
            continue;
        if (out.length > 0)
            out.append_cstr(", ");
        out.append(name);
    }
    return out;
}

// The password never reaches the transcript, whatever a server echoes.
void password_mask(String& text, const String& password)
{
    if (password.length >= 4)
        text.mask_occurrences(password);
}

} // namespace

void SmtpServerTest::run()
{
    // Success is assumed first; a failed server, an abort or an empty list lowers it, and nothing
    // later in the run raises it again.
    success_set(true);
    status_clear();
    // A root the user has just added to their own trusted roots counts
    // from this test on, without a restart.
    (void)tls_trust_store_reload();
    bool any = false;
    for (int i = 0; i < connection.servers.count; i++) {
        connection.server_index = i;
        if (connection.servers.at(i)->host.is_blank())
            continue;
        any = true;
        test_one(i);
        // An abort makes the whole run unsuccessful even if the server just tested passed.
        if (aborted()) {
            success_set(false);
            return;
        }
    }
    // Without this check a list of blank hosts would end as a success.
    if (!any) {
        status_append_cstr("No SMTP server is specified.");
        success_set(false);
    }
}

void SmtpServerTest::test_one(int index)
{
    SMTP_Server& server = *connection.servers.at(index);
    // Trimming works on a copy, so the record in the list stays as it was.
    String host = server.host;
    host.trim_left();
    host.trim_right();
    stage_post(cstr(host));
    status_append_strs("Server: ", cstr(host), "\r\n", static_cast<const char*>(nullptr));
    if (server.authenticate == 1)
        status_append_strs("User: ", cstr(server.user), "\r\n", static_cast<const char*>(nullptr));

    unresolvable_host_remove(host);
    // Stopping here adds the server to neither tally.
    if (aborted()) {
        success_set(false);
        return;
    }

    String text;
    // No message is sent; the Email only collects the dialogue, while text collects connect's
    // error lines.
    Email email;
    email.transcript_on = true;
    int32_t code = connection.connect(&server, &text, nullptr, &email);

    if (code == 0 && server.authenticate == 0 && !no_relay_probe) {
        String command = String::from_format("MAIL FROM:<postmaster@%s>\r\n", cstr(host));
        String reply;
        int32_t status = connection.command(&email.transcript, &reply, "%s", cstr(command));
        // Any other answer ends the probe with code still 0, so the server passes.
        if (status == 250) {
            command.format("RCPT TO:<test@%s>\r\n", relay_probe_domain(host));
            // command appends to reply, so the MAIL FROM answer must go or it would be quoted with
            // the refusal.
            reply.clear();
            status = connection.command(&email.transcript, &reply, "%s", cstr(command));
            // A 550 fails the server with 3014; a 250, or a time-out (-1), leaves code at 0.
            if (status >= 400 && status <= 599) {
                code = SMTP_RELAY_REFUSED;
                reply.replace_all(RELAY_PROBE_DOMAIN, RELAY_PROBE_NEUTRAL_DOMAIN);
                text.append(reply);
            }
        }
    }

    String out;
    if (code == 0) {
        count_succeeded();
        // For a host given as a dotted address this line would only repeat it.
        if (!is_ipv4_text(host.data, true)) {
            String a;
            connection.server_address.to_text(a);
            out.append_format("IP (port): %s (%d)\r\n", cstr(a), static_cast<int>(server.port));
        }
        connection.tls_report_append(&out, "SSL ");
        if (connection.auth_mechanisms.count > 0)
            out.append_format("Authentication methods supported: %s\r\n",
                              cstr(mechanisms_text(connection.auth_mechanisms)));
        if (connection.auth_used != 0)
            out.append_format("Authentication method used: %s\r\n", smtp_auth_name(connection.auth_used));
        out.append_cstr("Result: OK\r\n\r\n");
    } else {
        count_failed();
        out.append_format("Result: FAILED, code %d: %s\r\n", static_cast<int>(code), smtp_result_text(code));
        if (text.length > 0) {
            out.append(text);
            if (!text.ends_with_cstr("\n") && !text.ends_with_cstr("\r"))
                out.append_cstr("\r\n");
        }
        // On port 465 TLS comes before the greeting, so its report can matter to a failure too.
        if (server.port == 465)
            connection.tls_report_append(&out, nullptr);
        if (email.transcript.length > 0) {
            if (!email.transcript.starts_with_cstr(">Socket error code"))
                out.append_cstr("\r\nTranscript:\r\n\r\n");
            out.append(email.transcript);
        }
        out.append_cstr("\r\n");
    }
    // Masking waits until the block is complete, so that it covers the quoted replies and the
    // transcript alike.
    password_mask(out, server.password);
    status_append(out);
    // Must come after the report, since quit empties the mechanism list and ends TLS. It runs
    // after failures too.
    connection.quit();
}

// The Locate Mail Server tool's SMTP "Test" button.
bool locate_test_smtp(WindowBase* parent, const String& address_text_in, const IP_Address& local_address,
                      const char* help_document, const char* help_topic)
{
    IP_Address address;
    // Returns before the test is allocated, so there is nothing to release.
    if (!address.parse(address_text_in, true) || address.is_null())
        return false;
    SmtpServerTest* test = new SmtpServerTest();
    String host;
    address.to_text(host);
    test->connection.server_add(host, 25, 0, String(), String());
    test->connection.adapter_address = local_address;
    // With authenticate 0 the probe would otherwise run.
    test->no_relay_probe = true;
    test->status_append_cstr(SMTP_TEST_HEADING);
    test->status_append_cstr("\r\n");
    // The runner releases the test, so it must not be used after this call.
    return server_test_run(parent, test, "Test SMTP Server", nullptr, help_document, help_topic);
}

} // namespace kx
