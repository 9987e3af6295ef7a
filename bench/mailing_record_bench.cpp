// What the durable record of a mailing costs: 1,000 merged messages sent
// whole by one worker (as the client's mass mailing sends) into the SMTP
// recorder of the test peers (tests/peers/smtpd.py, which files every
// message it takes), with the record (the Success File and the Sending
// File: each recipient appended and synced as it is sent) against the same
// mailing without it, in alternating rounds (bench/paired_rounds.h). The
// ratio is the record's cost; the note gives it per message.

#include "massmail/massmail_send_operation.h"

#include "bench/bench_peers.h"
#include "bench/paired_rounds.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 1000;

BenchPeers g_peers;
int g_round = 0;

// A recipient file of n members, new addresses each round (the recorder
// files each one under its address).
std::string recipient_file(int n)
{
    const std::string p = g_peers.folder() + "/members.csv";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        std::abort();
    std::fputs("Email,Name\r\n", f);
    ++g_round;
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "record-bench-%d-%d-%d@example.test,Member %d\r\n", int(::getpid()), g_round, i, i);
    std::fclose(f);
    return p;
}

double send(bool recorded)
{
    const std::string file = recipient_file(k_messages);
    SendOperation op;
    SMTP_Server server;
    server.set(String::from_cstr("127.0.0.1"), uint32_t(g_peers.port("SMTP_PORT")), 0, String(), String());
    op.smtp_servers.add(server);
    op.threads = 1;
    op.smtp_timeout_ms = 30000;
    op.ehlo_domain = String::from_cstr("bench.example.test");
    op.from = String::from_cstr("Newsletter <news@example.test>");
    op.subject = String::from_cstr("News for [[Name]]");
    op.text_body = String::from_cstr("Dear [[Name]],\r\n\r\nthe news of the week.\r\n");
    op.recipient_files = String::from_cstr(file.c_str());
    op.simple_merge = String::from_cstr("Email");
    op.log.path = String::from_cstr((g_peers.folder() + "/run.log").c_str());
    const std::string sent = g_peers.folder() + "/sent.log", sending = g_peers.folder() + "/sending.log";
    std::remove(sent.c_str());
    std::remove(sending.c_str());
    if (recorded) {
        op.success_file = String::from_cstr(sent.c_str());
        op.sending_file = String::from_cstr(sending.c_str());
    }
    if (!op.validate())
        std::abort();
    const double s = time_of([&] {
        if (op.start() != 0 || op.message_successes != k_messages)
            std::abort();
    });
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    if (!g_peers.ready("mailing-record-bench")) {
        std::fprintf(stderr, "the test peers are not there\n");
        return 1;
    }
    static std::vector<double> with, without;
    register_pair(
        "1,000 messages, one worker: with the record / without",
        [] {
            const double s = send(true);
            with.push_back(s);
            return s;
        },
        [] {
            const double s = send(false);
            without.push_back(s);
            return s;
        },
        5);
    pair_note([] {
        char line[200];
        const double a = median_of(with), b = median_of(without);
        std::snprintf(line, sizeof line, "median: %.3f s with the record, %.3f s without: %.3f ms a message", a, b,
                      (a - b) * 1000.0 / k_messages);
        return std::string(line);
    });
    return run_pairs(argc, argv, "The durable record of a mailing");
}
