// Sending 1,000 messages of 20 KB, and 1,000 of 2 KB (where the round trips
// of each message count most), over SMTP on loopback, on one connection
// (RSET between messages), each pair in alternating rounds
// (bench/paired_rounds.h), ours running as a whole process as the
// references do (this program started again as a tool):
//   plain     SMTP_SSL_Connection against postfix's smtp-source -d on the
//             test peers' smtp-sink, which takes and forgets each message;
//   STARTTLS  SMTP_SSL_Connection (tls_mode Required) against curl
//             smtp:// --ssl-reqd (one process, one URL per message, the
//             connection kept), both on a discarding aiosmtpd server that
//             the bench starts with the peers' certificate (smtp-sink
//             speaks no TLS, and the recorder would store every message).
//
// The peers come from KX_PEERS_ENV when it is set (a running
// tests/peers/start-peers); otherwise the bench starts its own into a
// temporary folder and stops them at the end.

#include "message/kx_email.h"
#include "net/kx_smtp_ssl.h"
#include "net/kx_tls.h"
#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "bench/bench_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kx;

namespace {

constexpr int k_messages = 1000;
constexpr size_t k_large_bytes = 20 * 1024;
constexpr size_t k_small_bytes = 2 * 1024;

BenchPeers g_peers;
int g_tls_sink_port = 0;
pid_t g_tls_sink = -1;

int free_port()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(s);
    return ntohs(sa.sin_port);
}

std::string message_text(size_t bytes)
{
    std::string m = "From: Bench <bench@example.test>\r\nTo: sink@example.test\r\nSubject: bench\r\n"
                    "Message-ID: <bench.1@example.test>\r\n\r\n";
    for (int i = 0; m.size() < bytes; ++i)
        m += (i % 40 == 0 ? "." : "") + std::string(74, static_cast<char>('a' + i % 26)) + "\r\n";
    return m;
}

// A discarding STARTTLS server on aiosmtpd with the peers' certificate.
bool tls_sink_start()
{
    if (g_tls_sink > 0)
        return true;
    const std::string script = g_peers.folder() + "/tls_sink.py";
    std::ofstream(script) << "import asyncio,ssl,sys,logging\n"
                             "logging.getLogger('mail.log').setLevel(logging.ERROR)\n"
                             "from aiosmtpd.smtp import SMTP\n"
                             "class H:\n"
                             "    async def handle_DATA(self,server,session,envelope):\n"
                             "        return '250 2.0.0 Ok'\n"
                             "async def main():\n"
                             "    c=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                             "    c.load_cert_chain(sys.argv[2],sys.argv[3])\n"
                             "    loop=asyncio.get_running_loop()\n"
                             "    await loop.create_server(lambda: SMTP(H(),tls_context=c,hostname='localhost',"
                             "data_size_limit=0,decode_data=False),'127.0.0.1',int(sys.argv[1]))\n"
                             "    print('ready',flush=True)\n"
                             "    await asyncio.Event().wait()\n"
                             "asyncio.run(main())\n";
    g_tls_sink_port = free_port();
    const std::string dir = g_peers.value("SMTP_DIR");
    const std::string ready = g_peers.folder() + "/tls_sink.out";
    std::filesystem::remove(ready);
    g_tls_sink = ::fork();
    if (g_tls_sink == 0) {
        std::freopen(ready.c_str(), "w", stdout);
        ::execl("/usr/bin/python3", "python3", script.c_str(), std::to_string(g_tls_sink_port).c_str(),
                (dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(ready);
        std::string line;
        if (std::getline(in, line) && line == "ready")
            return true;
        ::usleep(50000);
    }
    return false;
}

std::string message_path(size_t bytes) { return g_peers.folder() + "/message-" + std::to_string(bytes) + ".eml"; }

bool peers_ready()
{
    if (!g_peers.ready("smtp-send-bench"))
        return false;
    for (const size_t bytes : {k_large_bytes, k_small_bytes})
        std::ofstream(message_path(bytes), std::ios::binary) << message_text(bytes);
    return true;
}

// The tool of ours: smtp-send PORT TLS BYTES CA, one connection sending
// every message; 1 on any failure.
int smtp_send_tool(int argc, char** argv)
{
    if (argc != 5 || std::string(argv[0]) != "smtp-send")
        return 2;
    const int port = std::atoi(argv[1]);
    const bool tls = std::string(argv[2]) == "1";
    if (!tls_trust_store_set(argv[4]))
        return 1;
    const std::string m = message_text(static_cast<size_t>(std::atol(argv[3])));
    String text;
    text.set(m.data(), static_cast<int>(m.size()));
    SMTP_SSL_Connection c;
    c.server_add(String::from_cstr(tls ? "localhost" : "127.0.0.1"), static_cast<uint32_t>(port), 0, String(),
                 String());
    c.helo_domain = String::from_cstr("bench.example.test");
    c.tls_mode = tls ? TLS_MODE_REQUIRED : TLS_MODE_DISABLED;
    bool ok = true;
    for (int i = 0; i < k_messages && ok; ++i) {
        Email email;
        email.from = String::from_cstr("bench@example.test");
        email.recipients.add(String::from_cstr("sink@example.test"));
        email.mime = text;
        ok = c.email_deliver(email, 0);
    }
    c.quit();
    return ok ? 0 : 1;
}

std::string curl_config(int port, size_t bytes)
{
    const std::string path = g_peers.folder() + "/curl-tls-" + std::to_string(bytes) + ".cfg";
    std::ofstream cfg(path);
    cfg << "silent\nfail\nssl-reqd\ncacert = \"" << g_peers.value("PEERS_CA") << "\"\n";
    for (int n = 1; n <= k_messages; ++n)
        cfg << "url = \"smtp://localhost:" << port << "/bench.example.test\"\nmail-from = \"bench@example.test\"\n"
            << "mail-rcpt = \"sink@example.test\"\nupload-file = \"" << message_path(bytes) << "\"\n";
    return path;
}

double timed_run(const std::vector<std::string>& args, const char* what)
{
    const ProcessRun r = process_run(args);
    if (!r.ok())
        throw PairSkipped(std::string(what) + ": a delivery failed");
    return r.seconds;
}

void register_smtp(bool tls, size_t bytes)
{
    const int port = tls ? g_tls_sink_port : g_peers.port("SMTP_SINK_PORT");
    const std::vector<std::string> ours =
        tool_args({"smtp-send", std::to_string(port), tls ? "1" : "0", std::to_string(bytes), g_peers.value("PEERS_CA")});
    std::vector<std::string> reference;
    if (tls)
        reference = {"curl", "-K", curl_config(port, bytes)};
    else
        reference = {"smtp-source", "-d", "-m", std::to_string(k_messages), "-l", std::to_string(bytes),
                     "-f", "bench@example.test", "-t", "sink@example.test", "-M", "bench.example.test",
                     "127.0.0.1:" + std::to_string(port)};
    static std::vector<std::string> labels;
    labels.push_back("1,000 x " + std::to_string(bytes / 1024) + " KB over SMTP" +
                     (tls ? " with STARTTLS / curl" : " / smtp-source") + " (processes)");
    register_pair(
        labels.back().c_str(), [ours] { return timed_run(ours, "ours"); },
        [reference, tls] { return timed_run(reference, tls ? "curl" : "smtp-source"); }, tls ? 3 : 5,
        static_cast<double>(k_messages) * static_cast<double>(bytes));
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return smtp_send_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    int rc = 1;
    if (!peers_ready()) {
        std::fprintf(stderr, "smtp_send_bench: the SMTP peers could not be started (scripts/setup.sh --test)\n");
    } else if (!tls_sink_start()) {
        std::fprintf(stderr, "smtp_send_bench: the TLS sink (python3-aiosmtpd) could not be started\n");
    } else {
        for (const size_t bytes : {k_large_bytes, k_small_bytes})
            for (const bool tls : {false, true})
                register_smtp(tls, bytes);
        rc = run_pairs(argc, argv, "Medians of alternating runs, ours / reference (below 1: ours faster)");
    }
    if (g_tls_sink > 0) {
        ::kill(g_tls_sink, SIGTERM);
        ::waitpid(g_tls_sink, nullptr, 0);
    }
    g_peers.stop();
    return rc;
}
