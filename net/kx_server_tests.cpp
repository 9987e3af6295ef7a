/*
 * Runs tests of incoming mail servers and DNS servers and shows their result to the user. The run
 * methods work through their server lists, count each outcome as succeeded or failed and append
 * readable lines to the status text held in the shared ServerTest base. server_test_run starts a
 * test or joins a running one, pumps window messages while it works, and reads the status text and
 * counters after its wait for the end. Stopping is cooperative: the driver requests it, and the
 * run methods look at aborted() between steps.
 */
#include "net/kx_server_tests.h"

#include "net/kx_dns.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_imap_session.h"
#include "net/kx_mail_session.h"
#include "net/kx_net_windows.h"
#include "net/kx_pop3_session.h"
#include "net/kx_socket.h"
#include "net/kx_tls.h"
#include "net/kx_unresolvable_hosts.h"
#include "system/input/kx_input.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_duration.h"
#include "system/time/kx_ticks.h"

#include <memory>

namespace kx {

const char* const RELAY_PROBE_DOMAIN = "relay-probe.example";
const char* const RELAY_PROBE_DOMAIN_2 = "relay-check.example";
const char* const RELAY_PROBE_NEUTRAL_DOMAIN = "domain.example";

const char* const SERVER_TEST_BUSY_TEXT = "           Testing Servers...           ";
const char* const DNS_TEST_HEADING = "Test DNS Servers Operation\r\n";
const char* const SMTP_TEST_HEADING = "SMTP Server Test\r\n";

// The plain words are used only for a one-sided outcome: 3 and 0 give "Success", 0 and 2 give
// "Failed". A mix such as 2 and 1 gives "2 Succeeded, 1 Failed", and a run that counted nothing
// falls through to "0 Succeeded, 0 Failed", both neutral.
int server_test_tally(int succeeded, int failed, String& text)
{
    if (succeeded > 0 && failed == 0) {
        text = String::from_cstr("Success");
        return NET_TALLY_SUCCESS;
    }
    if (succeeded == 0 && failed > 0) {
        text = String::from_cstr("Failed");
        return NET_TALLY_FAILURE;
    }
    text.format("%d Succeeded, %d Failed", succeeded, failed);
    return NET_TALLY_NEUTRAL;
}

// Keeps the probe's domain apart from the tested server's own: for the host
// "mail.relay-probe.example" the second domain is returned, for a host without that text the
// first.
const char* relay_probe_domain(const String& host)
{
    return host.contains_cstr(RELAY_PROBE_DOMAIN, false) ? RELAY_PROBE_DOMAIN_2 : RELAY_PROBE_DOMAIN;
}

// --- The incoming-server test ------------------------------------------------

namespace {

// The parts of the two TLS-capable sessions that the test sets and reads
// beyond MailSession.
template <class S>
void session_prepare(S& session, int tls_mode)
{
    // A negative mode means no choice was made, and the session keeps the mode it was constructed
    // with.
    if (tls_mode >= 0)
        session.tls_mode = static_cast<decltype(session.tls_mode)>(tls_mode);
}

// The sessions mask what they send; this also covers a server that quotes
// the password back in a reply.
void password_mask(String& text, const String& password)
{
    // Shorter passwords are not searched for, because a string of one to three characters would
    // also match ordinary words of the report.
    if (password.length >= 4)
        text.mask_occurrences(password);
}

template <class S>
void session_tls_report(S& session, String& out)
{
    if (session.tls.active())
        session.tls.negotiated_report(&out, "SSL ");
}

} // namespace

// Success is assumed first and withdrawn on an abort or when no host is named. A server that fails
// is counted by test_one and does not keep the servers after it from being tested.
void IncomingServerTest::run()
{
    success_set(true);
    // A root the user has just added to their own trusted roots counts
    // from this test on, without a restart.
    (void)tls_trust_store_reload();
    bool any = false;
    for (int i = 0; i < servers.count; i++) {
        ServerSpec& spec = *servers.at(i);
        // Blank rows are passed over silently; the message after the loop appears only when no row
        // names a host.
        if (spec.host.is_blank())
            continue;
        any = true;
        test_one(spec);
        if (aborted()) {
            success_set(false);
            return;
        }
    }
    if (!any) {
        status_append_cstr("The name of the mail server is not specified.");
        success_set(false);
    }
}

// Two texts are built side by side: out is the report for the user, text the transcript of the
// conversation. The transcript joins the report only on failure, and the report reaches the status
// text in one piece at the end, after masking.
void IncomingServerTest::test_one(ServerSpec& spec)
{
    // Cleared first, so that an early return does not leave the codes of a previous run in the
    // spec.
    spec.dns_error = 0;
    spec.result = 0;
    spec.winsock_error = 0;
    String host = spec.host;
    host.trim_left();
    host.trim_right();
    stage_post(host.data);
    status_append_strs("Server: ", host.data, "\r\nUser: ", spec.user.length ? spec.user.data : "", "\r\n",
                       static_cast<const char*>(nullptr));

    // Must come before the look-up, so that a failure remembered from earlier does not decide this
    // test.
    unresolvable_host_remove(host);
    IP_Address address;
    const int dns = dns_resolve_host(host, address, 0, local_address);
    if (dns != DNS_SUCCESS) {
        spec.dns_error = dns;
        status_format("Failed to resolve to IP address\r\n%s\r\n\r\n", dns_error_text(dns));
        count_failed();
        return;
    }
    // A host typed as an address would only be repeated here, so the line is written for names
    // alone.
    if (!is_ipv4_text(host.data, true)) {
        String a;
        address.to_text(a);
        status_format("IP (port): %s (%u)\r\n", a.data ? a.data : "", spec.port);
    }
    if (aborted()) {
        success_set(false);
        return;
    }

    const bool imap = spec.protocol == SERVER_PROTOCOL_IMAP4;
    status_append_cstr(imap ? "Protocol: IMAP4\r\n" : "Protocol: POP3\r\n");
    std::unique_ptr<POP3_SSL_Session> pop3;
    std::unique_ptr<IMAP_SSL_Session> imap4;
    // Points into whichever of the two owners is filled. The typed owners stay in use for what the
    // base does not offer, such as the TLS report, and free the session on every return.
    MailSession* session;
    if (imap) {
        imap4.reset(new IMAP_SSL_Session());
        session_prepare(*imap4, tls_mode);
        session = imap4.get();
    } else {
        pop3.reset(new POP3_SSL_Session());
        session_prepare(*pop3, tls_mode);
        session = pop3.get();
    }
    // The timeout, port, local address and login policy must be in place before connect, which
    // opens the connection and logs in with them.
    session->socket.timeout_ms = timeout;
    session->socket.remote_port = static_cast<int>(spec.port);
    session->bind_address = local_address;
    session->secure_only = secure_auth_only ? 1 : 0;

    // Only a hint: the test goes on with the port as given. IMAP4 on port 995, for example, gets
    // the advice to try 143 or 993.
    if (imap && (spec.port == 110 || spec.port == 995))
        status_format("WARNING: port %d is for POP3, not IMAP4.  Try port %d or %d.\r\n", static_cast<int>(spec.port),
                      143, 993);
    else if (!imap && (spec.port == 143 || spec.port == 993))
        status_format("WARNING: port %d is for IMAP4, not POP3.  Try port %d or %d.\r\n", static_cast<int>(spec.port),
                      110, 995);

    String text;
    uint32_t result = session->connect(address, spec.user, spec.password, &text, host.data);
    spec.winsock_error = session->winsock_error;

    String out;
    if (result == MAIL_OK) {
        if (imap)
            session_tls_report(*imap4, out);
        else
            session_tls_report(*pop3, out);
    }
    // Not tied to the result, so a refused login still shows which mechanisms the server offered.
    if (session->mechanisms.count > 0) {
        out.append_cstr("Authentication methods supported: ");
        for (auto* b = session->mechanisms.oldest; b; b = b->next) {
            out.append(b->key);
            out.append_cstr(" ");
        }
        out.append_cstr("\r\n");
    }
    if (session->auth_method != AUTH_METHOD_NONE)
        out.append_format("Authentication method used: %s\r\n", auth_method_name(session->auth_method));
    if (imap && result == MAIL_OK && !spec.folder.is_blank()) {
        int32_t count = 0;
        result = imap4->folder_select(spec.folder, &text, count);
    }
    if (result == MAIL_OK && !spec.user.is_blank()) {
        int32_t count = 0;
        // A failure to open the inbox only leaves out the count; it does not change the result.
        if (session->inbox_open(count, &text) == MAIL_OK)
            out.append_format("There are %d emails present.\r\n", count);
    }
    String logout_text;
    // Logout stands left of the && so that it runs after a failure too. Its own failure counts
    // only when everything before it went well, which keeps the first error as the one reported.
    if (!session->logout(&logout_text) && result == MAIL_OK) {
        result = MAIL_LOGOFF_FAILED;
        text.append(logout_text);
    }
    spec.result = static_cast<int32_t>(result);

    if (result == MAIL_OK) {
        count_succeeded();
        out.append_cstr("Result:  OK\r\n\r\n");
    } else {
        count_failed();
        const String reason = mail_session_error_text(result);
        out.append_format("ERROR code %d:  %s\r\n", static_cast<int>(result), reason.data ? reason.data : "");
        if (spec.winsock_error != 0) {
            if (result == MAIL_CANNOT_CONNECT && !local_address.is_null()) {
                String a;
                local_address.to_text(a);
                out.append_format("From local adapter %s\r\n", a.data);
            }
            // The socket error is explained only for results that come from the connection itself;
            // after a refused login, for instance, it would mislead.
            if (result == MAIL_CANNOT_CONNECT || result == MAIL_SOCKET_CREATE_FAILED ||
                result == MAIL_DATA_FETCH_FAILURE || result == MAIL_SEND_FAILURE)
                out.append_format("Winsock Error %d: %s\r\n", spec.winsock_error,
                                  winsock_error_text(spec.winsock_error).data);
        }
        if (!text.is_blank()) {
            text.trim_right();
            out.append(text);
            out.append_cstr("\r\n\r\n");
        } else {
            out.append_cstr("\r\n");
        }
    }
    // Has to follow the last append to out, since the transcript added above may hold a reply that
    // quotes the password.
    password_mask(out, spec.password);
    status_append(out);
}

// --- The DNS-server test -----------------------------------------------------

namespace {

// Lets the test's abort flag end a DNS query that waits.
bool dns_abort_for_test(int64_t, int64_t, int32_t, void* data)
{
    // Reads back the pointer that DnsServerTest::run stores in abort_data. A void pointer must be
    // cast back to the same type it came from, which is why run converts to ServerTest* before
    // storing it.
    return static_cast<ServerTest*>(data)->aborted();
}

} // namespace

DnsServerTest::DnsServerTest() : probe_domain(String::from_cstr(DNS_TEST_DOMAIN)) {}

void DnsServerTest::run()
{
    DNS_Resolver resolver;
    resolver.set_port(port);
    resolver.timeout_ms = timeout;
    if (!local_address.is_null())
        resolver.local_address = local_address;
    resolver.abort_callback = dns_abort_for_test;
    resolver.abort_data = static_cast<ServerTest*>(this);

    // A copy, so the placeholder added for an empty list does not change the test's own servers.
    // The null address stands for the system's DNS and is reported under the name "DNS".
    Vector<IP_Address> list = servers;
    if (list.count == 0)
        list.add(IP_Address());
    for (int i = 0; i < list.count; i++) {
        const IP_Address server = *list.at(i);
        String a;
        server.to_text(a);
        stage_post(server.is_null() ? "DNS" : a.data);
        if (server.is_null()) {
            status_append_cstr("Testing DNS : ");
        } else {
            Vector<IP_Address> one;
            one.add(server);
            // One server at a time, so that the answer and the measured time belong to the server
            // named on the line.
            resolver.set_servers(one);
            // A named server is asked itself, never through the system resolver.
            resolver.mode = 0;
            status_format("%s : ", a.data);
            dns_mx_cache_remove_test_domain();
        }
        const uint32_t start = tick_count();
        String hosts;
        // Without reading the cache the query really goes out, and without writing it the probe
        // leaves no entry behind for ordinary look-ups.
        const int code = resolver.lookup_mx(probe_domain, hosts,
                                            DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_NO_CACHE_WRITE |
                                                DNS_LOOKUP_ALL_HOSTS | DNS_LOOKUP_NO_DOMAIN_FALLBACK);
        if (code == DNS_SUCCESS) {
            count_succeeded();
            String d;
            duration_text(d, ticks_since(start));
            status_format("OK (%s)\r\n", d.data);
        } else if (code == DNS_ERROR_ABORTED) {
            // An aborted query counts as neither succeeded nor failed, so the tally covers
            // finished queries only.
            status_append_cstr("ABORTED\r\n");
            request_stop();
            return;
        } else {
            count_failed();
            status_format("Failed, code %d: %s\r\n", code, dns_error_text(code));
        }
        if (aborted())
            return;
    }
}

// --- The driver --------------------------------------------------------------

bool server_test_run(WindowBase* parent, ServerTest* test, const char* title, const Icon* icon,
                     const char* help_document, const char* help_topic)
{
    if (!test)
        return false;
    // The window functions are optional, as a table and one by one. Without result_show the loop
    // below makes a single pass and only the return value tells the outcome.
    const NetWindowCalls* calls = net_window_calls();
    WindowBase* owner = calls && calls->modal_owner ? calls->modal_owner(parent) : parent;
    bool result = false;
    // Each pass is one run with its report; a further pass follows only when the result window
    // asks for a repeat.
    for (;;) {
        WaitCursor cursor;
        String busy_text = String::from_cstr(SERVER_TEST_BUSY_TEXT);
        // When the latch is refused nothing is run and the answer is false, even if an earlier
        // pass succeeded.
        if (calls && calls->busy_latch_take && !calls->busy_latch_take()) {
            result = false;
            break;
        }
        bool latch_held = true;
        bool started = true;
        // A test that is already running is joined as it is; only one never started or already
        // finished is started here.
        if (!test->handle_get() || test->finished.load()) {
            // A repeat goes on below the last run's report, whose elapsed
            // time ends without a line break.
            String before;
            test->status_get(before);
            if (before.length > 0 && !before.ends_with_any_of("\r\n"))
                test->status_append_cstr("\r\n\r\n");
            started = test->start(2);
        }
        void* busy = nullptr;
        while (started && !test->finished.load() && !test->aborted()) {
            // Until the busy window is open the user's input is kept out of the pump; afterwards
            // it must flow, or the window could not take an abort.
            if (busy)
                messages_pump_for(100);
            else
                messages_pump_no_input_for(100);
            GenericCommand job;
            if (test->job_get(job) && job.text.length > 0) {
                // A stage announced before the window exists is kept, so that the window opens
                // with the latest one.
                if (busy)
                    calls->busy_text_set(busy, job.text.data);
                else
                    busy_text = job.text;
            }
            if (busy && calls->busy_aborted(busy))
                test->request_stop();
            // Tests that end within two seconds show no busy window, nor do quiet ones.
            if (!busy && !test->quiet && calls && calls->busy_open && test->elapsed_ms() > 2000) {
                busy = calls->busy_open(owner, title ? title : "", busy_text.data, icon);
                if (busy) {
                    cursor.end();
                    messages_pump();
                    if (latch_held && calls->busy_latch_release)
                        calls->busy_latch_release();
                    // Records that the latch is given back, so that the cleanup after the run does
                    // not release it a second time.
                    latch_held = false;
                }
            }
        }
        // An aborted run may still be on its way out: give it a moment, so
        // that its last lines are in the text before the text is read.
        for (int i = 0; started && i < 400 && !test->finished.load(); i++)
            sleep_ms(10);
        result = started && test->success();
        // An abort overrides whatever success the run reported. The line is added before the text
        // is read, so that it appears in the shown transcript.
        if (test->aborted()) {
            test->status_append_cstr("\r\n\r\nAborted by the user.");
            result = false;
        }
        test->log_completed();
        String transcript;
        test->status_get(transcript);
        transcript.trim_right();
        if (busy) {
            calls->busy_close(busy);
        } else {
            cursor.end();
            if (latch_held && calls && calls->busy_latch_release)
                calls->busy_latch_release();
        }
        if (!calls || !calls->result_show)
            break;
        String tally;
        const int kind = server_test_tally(test->succeeded_count.load(), test->failed_count.load(), tally);
        const bool repeat = calls->result_show(owner, title ? title : "", icon, help_document, help_topic,
                                               transcript.data ? transcript.data : "", tally.data, kind);
        if (!repeat || quit_requested() || (calls->window_alive && !calls->window_alive(owner)))
            break;
    }
    // The loop is left only by break, so this is reached once for each non-null test, also when
    // the latch was refused.
    test->release();
    return result;
}

} // namespace kx
