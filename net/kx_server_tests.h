#pragma once
// Server tests: before relying on a mailbox's servers or on the name
// servers, the user can try them. The incoming test logs in to each POP3 or
// IMAP4 server, counts the messages and logs out; the SMTP test connects,
// logs in and (for a server without login) checks that it takes mail for
// outside recipients without one; the DNS test asks each name server for one MX record.
//
// Each test is a worker Thread: its status text is the transcript, its
// first job queue carries the stage texts ("Testing <host>") for the busy
// window, succeeded (Thread) is the overall result and the tally counts the
// servers that passed and failed. server_test_run runs a test from the GUI
// thread behind a busy window that opens after two seconds and shows the
// transcript with the tally (the windows through net_window_calls).
//
// The relay probe names a recipient in a reserved ".example" domain (RFC
// 2606), which no real server serves, and goes only to the server under
// test; it ends before DATA, so nothing is ever sent.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "net/kx_ip_address.h"

#include <atomic>
#include <cstdint>

namespace kx {

class WindowBase;
class Icon;

// The relay probe's recipient domain, the one used instead when the
// server's own name holds the first, and the domain that stands for the
// first in a refusal quoted into the transcript.
extern const char* const RELAY_PROBE_DOMAIN;
extern const char* const RELAY_PROBE_DOMAIN_2;
extern const char* const RELAY_PROBE_NEUTRAL_DOMAIN;

// The busy text of server_test_run (eleven blanks each side).
extern const char* const SERVER_TEST_BUSY_TEXT;
// The headings callers write into a test's text before running it.
extern const char* const DNS_TEST_HEADING;  // "Test DNS Servers Operation\r\n"
extern const char* const SMTP_TEST_HEADING; // "SMTP Server Test\r\n"

// The stage-text job a test posts ("Testing %s").
constexpr uint32_t SERVER_TEST_JOB_STAGE = 1;

// Values of ServerSpec::protocol.
constexpr uint32_t SERVER_PROTOCOL_POP3 = 0;
constexpr uint32_t SERVER_PROTOCOL_IMAP4 = 1;

// One incoming server to test, with the test's results written back.
struct ServerSpec {
    String host;
    uint32_t port = 110;
    uint32_t protocol = SERVER_PROTOCOL_POP3;
    String user;
    String password;
    String folder; // IMAP4 only: a folder to select
    int32_t dns_error = 0;
    int32_t result = 0; // a mail-session result (MAIL_*)
    int32_t winsock_error = 0;
};

// What the three tests share beside the Thread.
class ServerTest : public Thread {
public:
    // The tally; never reset by a run.
    std::atomic<int32_t> succeeded_count{0};
    std::atomic<int32_t> failed_count{0};
    // Never show the busy window.
    bool quiet = false;

    bool success() const { return succeeded.load(); }
    void success_set(bool value) { succeeded.store(value); }
    // Whether the run has been asked to stop (the busy window's Abort).
    bool aborted() { return stop_is_requested(); }

protected:
    ~ServerTest() override = default;
    void count_succeeded() { succeeded_count.fetch_add(1); }
    void count_failed()
    {
        failed_count.fetch_add(1);
        succeeded.store(false);
    }
    void stage_post(const char* host) { job_post_format(SERVER_TEST_JOB_STAGE, "Testing %s", host); }
};

class IncomingServerTest : public ServerTest {
public:
    Vector<ServerSpec> servers;
    int32_t timeout = 30000; // ms, each session's
    IP_Address local_address; // 0.0.0.0: any adapter
    // 0 or more replaces each session's TLS mode.
    int32_t tls_mode = 0;
    // No plain-text login is ever tried.
    bool secure_auth_only = false;

protected:
    ~IncomingServerTest() override = default;
    void run() override;

private:
    void test_one(ServerSpec& spec);
};

class DnsServerTest : public ServerTest {
public:
    // Empty: the resolver's own server list.
    Vector<IP_Address> servers;
    int32_t port = 53;
    int32_t timeout = 30000; // ms
    IP_Address local_address;
    // The domain whose MX records each server is asked for.
    String probe_domain;

    DnsServerTest();

protected:
    ~DnsServerTest() override = default;
    void run() override;
};

// The tally label: "Success" (NET_TALLY_SUCCESS) when servers succeeded and
// none failed, "Failed" (NET_TALLY_FAILURE) when none succeeded and some
// failed, else "%d Succeeded, %d Failed" (NET_TALLY_NEUTRAL).
int server_test_tally(int succeeded, int failed, String& text);

// The relay probe's recipient domain for a server: RELAY_PROBE_DOMAIN, or
// RELAY_PROBE_DOMAIN_2 when the host's name holds the first (case ignored).
const char* relay_probe_domain(const String& host);

// Runs the test from the GUI thread behind a busy window (after 2,000 ms,
// unless quiet) and shows its transcript and tally in the result window,
// again as long as that window is closed by its repeat command. The test's
// success: false when aborted, when the thread could not start, and at once
// when another operation holds the framework's busy latch. Releases the
// caller's reference to the test in every case.
bool server_test_run(WindowBase* parent, ServerTest* test, const char* title, const Icon* icon,
                     const char* help_document, const char* help_topic);

} // namespace kx
