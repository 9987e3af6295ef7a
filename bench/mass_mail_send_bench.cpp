// A mailing of 10,000 merged messages run whole, as a front end starts it
// (validation, then start(): the main loop reads a recipient file of
// 10,000 rows with typed columns, screens each recipient, merges a subject
// and a text body with its name and number, one recipient each, a
// connection per message) sent by 1, 8 and 32 workers into postfix's
// smtp-sink,
// against postfix's smtp-source sending 10,000 messages of about the same
// size over as many parallel sessions (-s N -m 10000), in alternating
// rounds (bench/paired_rounds.h). The sink is started by the bench on a
// free loopback port. CPU time (user and system) of each side and the peak
// resident memory are noted beside the times.

#include "massmail/massmail_send_operation.h"

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 10000;

class BenchMailing : public SendOperation {};

// The bench's folder: its recipient files and the run's log.
const std::string& bench_folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/mass_mail_send_bench_XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return folder;
}

// A recipient file: a header line and n rows, each to its own domain of
// 97 or all to one.
std::string recipient_file(int n, bool one_domain)
{
    const std::string p = bench_folder() + (one_domain ? "/one_domain.csv" : "/members.csv");
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        std::abort();
    std::fputs("Email,Name,Number{n}\r\n", f);
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "member.%d@list%d.example.com,Member %d,%d\r\n", i, one_domain ? 0 : i % 97, i, i);
    std::fclose(f);
    return p;
}

int free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        std::abort();
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

bool port_open(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// smtp-sink on a free port, discarding what it takes; 0 when it could not
// start.
pid_t sink_pid = -1;
int sink_start()
{
    const int port = free_port();
    const std::string where = "127.0.0.1:" + std::to_string(port);
    sink_pid = fork();
    if (sink_pid == 0) {
        if (getuid() == 0)
            execl("/usr/sbin/smtp-sink", "smtp-sink", "-u", "nobody", where.c_str(), "1024", nullptr);
        else
            execl("/usr/sbin/smtp-sink", "smtp-sink", where.c_str(), "1024", nullptr);
        _exit(127);
    }
    for (int i = 0; i < 500 && sink_pid > 0; ++i) {
        if (port_open(port))
            return port;
        usleep(10000);
    }
    return 0;
}

void sink_stop()
{
    if (sink_pid > 0) {
        kill(sink_pid, SIGTERM);
        waitpid(sink_pid, nullptr, 0);
    }
}

double cpu_seconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The 10,000 members, written once.
const std::string& members_file()
{
    static const std::string path = recipient_file(k_messages, false);
    return path;
}

// The mailing of the file, merged and sent; the messages that arrived.
// throttle above 0: at most that many messages a second to each domain.
int send_ours(int port, int workers, const std::string& file = members_file(), int throttle = 0)
{
    BenchMailing op;
    SMTP_Server server;
    server.set(String::from_cstr("127.0.0.1"), uint32_t(port), 0, String(), String());
    op.smtp_servers.add(server);
    op.threads = workers;
    op.smtp_timeout_ms = 30000;
    op.ehlo_domain = String::from_cstr("bench.example.com");
    op.from = String::from_cstr("Newsletter <news@example.com>");
    op.subject = String::from_cstr("News for [[Name]]");
    op.text_body = String::from_cstr("Dear [[Name]],\r\n\r\nthis is message [[Index]] of the mailing; your member number "
                                     "is [[Number]].\r\n\r\nRegards,\r\nthe newsletter\r\n");
    op.text_body_charset = String::from_cstr("us-ascii");
    op.text_body_encoding = 2;
    op.recipient_files = String::from_cstr(file.c_str());
    op.simple_merge = String::from_cstr("Email");
    op.log.path = String::from_cstr((bench_folder() + "/run.log").c_str());
    if (throttle > 0) {
        op.udt_count = throttle;
        op.udt_seconds = 1;
        op.udt_detect_broad = false;
    }
    if (!op.validate()) {
        std::fprintf(stderr, "validation: %s\n", op.log.error_text.data ? op.log.error_text.data : "");
        std::abort();
    }
    const int result = op.start();
    if (result != 0) {
        std::fprintf(stderr, "run: %d %s\n", result, op.log.error_text.data ? op.log.error_text.data : "");
        std::abort();
    }
    return op.message_successes;
}

std::vector<std::string> source_args(int port, int sessions)
{
    // About the size of one of our messages (headers and body).
    return {"smtp-source", "-s", std::to_string(sessions), "-m", std::to_string(k_messages), "-l", "420",
            "-f", "news@example.com", "-t", "member@list1.example.com", "127.0.0.1:" + std::to_string(port)};
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    const int port = sink_start();
    if (port == 0) {
        std::fprintf(stderr, "smtp-sink did not start\n");
        return 1;
    }
    const int arrived = send_ours(port, 8);
    if (arrived != k_messages) {
        std::fprintf(stderr, "%d of %d messages arrived\n", arrived, k_messages);
        sink_stop();
        return 1;
    }
    static std::vector<double> ours_cpu[3], theirs_cpu[3];
    const int counts[3] = {1, 8, 32};
    static std::string labels[3];
    for (int k = 0; k < 3; ++k) {
        const int n = counts[k];
        labels[k] = "10k merged messages, " + std::to_string(n) + " workers / smtp-source -s " + std::to_string(n);
        register_pair(
            labels[k].c_str(),
            [port, n, k] {
                const double cpu0 = cpu_seconds(RUSAGE_SELF);
                const double s = time_of([&] {
                    if (send_ours(port, n) != k_messages)
                        std::abort();
                });
                ours_cpu[k].push_back(cpu_seconds(RUSAGE_SELF) - cpu0);
                return s;
            },
            [port, n, k] {
                const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
                const double s = process_seconds(source_args(port, n));
                theirs_cpu[k].push_back(cpu_seconds(RUSAGE_CHILDREN) - cpu0);
                return s;
            },
            3);
        pair_note([k, n] {
            char line[160];
            std::snprintf(line, sizeof line, "%d workers: CPU seconds, median: ours %.2f, smtp-source %.2f", n,
                          median_of(ours_cpu[k]), median_of(theirs_cpu[k]));
            return std::string(line);
        });
    }
    // Throttle accuracy: 1,000 messages to one domain at most 200 a second
    // by 64 workers take at least four seconds (five windows, the first
    // opening with the first message); how much longer they take.
    pair_note([port] {
        const std::string file = recipient_file(1000, true);
        const double s = time_of([&] {
            if (send_ours(port, 64, file, 200) != 1000)
                std::abort();
        });
        char line[200];
        std::snprintf(line, sizeof line,
                      "throttle at 64 workers: 1,000 messages at 200/s to one domain in %.2f s (at least 4.00 s; %.1f%% over)",
                      s, (s / 4.0 - 1.0) * 100.0);
        return std::string(line);
    });
    pair_note([port] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const long theirs = process_peak_kib(source_args(port, 32));
        char line[160];
        std::snprintf(line, sizeof line, "peak resident memory: ours %ld KiB (the whole bench), smtp-source -s 32 %ld KiB",
                      u.ru_maxrss, theirs);
        return std::string(line);
    });
    const int rc = run_pairs(argc, argv, "Mass mailing into smtp-sink");
    sink_stop();
    return rc;
}
