// 1 GiB through a loopback TCP connection with Socket, against socat moving
// the same bytes, both ways (our receive is the program's hot path: the
// waiting count, then the read); and 1 GiB through TLS 1.3 with
// TLS_AES_256_GCM_SHA384 with SSL_Session, against socat's TLS client. Every
// round starts its own peer on 127.0.0.1: a socat source or sink, or a
// socat TLS sink with a self-signed certificate made at start, outside the
// timing. The references run as processes, and so does ours (this program
// started again as a tool), so both times hold a start; the pairs run in
// alternating rounds (bench/paired_rounds.h). (openssl s_client is no
// reference here: it ends at the end of its input before it has sent what
// it read.)

#include "net/kx_socket.h"
#include "net/kx_tls.h"
#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "tests/net/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int64_t k_total = int64_t(1) << 30;
constexpr int k_chunk = 1 << 20;
const char* const k_socat_buffer = "131072";

bool port_open(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    const bool open = ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(s);
    return open;
}

// A peer process serving one connection; waited for (or ended) at the end.
class PeerProcess {
public:
    // The command must listen on the port. A probe connection would use up
    // the one connection the server takes, so the wait looks for the
    // listening socket in /proc instead.
    PeerProcess(const std::string& command, int port)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !ready_; i++) {
            ready_ = listening(port);
            if (!ready_)
                ::usleep(10000);
        }
    }
    ~PeerProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

private:
    // Looks for the listener without connecting to it.
    static bool listening(int port)
    {
        char hex[16];
        std::snprintf(hex, sizeof hex, ":%04X ", port);
        FILE* f = std::fopen("/proc/net/tcp", "r");
        if (!f)
            return port_open(port);
        char line[512];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) {
            // local_address is the second field; state 0A is LISTEN.
            const std::string l = line;
            found = l.find(std::string("0100007F") + hex) != std::string::npos && l.find(" 0A ") != std::string::npos;
        }
        std::fclose(f);
        return found;
    }
    pid_t pid_ = -1;
    bool ready_ = false;
};

bool tool_present(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

const std::vector<char>& payload()
{
    static const std::vector<char> bytes(k_chunk, 'z');
    return bytes;
}

// A self-signed certificate for localhost, made once.
const std::string& certificate_folder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp ? tmp : "/tmp") + "/socket_bench_cert";
        const std::string command = "mkdir -p '" + d + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 " +
                                    "-nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost " +
                                    "-keyout '" + d + "/key.pem' -out '" + d + "/cert.pem' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            d.clear();
        return d;
    }();
    return folder;
}

// A TLS sink: socat with the certificate, throwing the bytes away. TLS 1.3
// negotiates TLS_AES_256_GCM_SHA384 between OpenSSL 3 peers on hardware
// with AES instructions.
std::string tls_server_command(int port)
{
    const std::string& d = certificate_folder();
    return std::string("socat -u -b ") + k_socat_buffer + " OPENSSL-LISTEN:" + std::to_string(port) +
           ",bind=127.0.0.1,reuseaddr,verify=0,cert='" + d + "/cert.pem',key='" + d + "/key.pem' OPEN:/dev/null";
}

bool connect_ours(Socket& s, int port)
{
    if (!s.create())
        return false;
    s.remote_port = port;
    return s.connect_to(IP_Address(127, 0, 0, 1));
}

// The tool of ours: tcp-send PORT, tcp-receive PORT or tls-send PORT CERT,
// 1 GiB each.
int socket_tool(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string what = argv[0];
    const int port = std::atoi(argv[1]);
    Socket s;
    if (!connect_ours(s, port))
        return 1;
    if (what == "tcp-send") {
        for (int64_t sent = 0; sent < k_total; sent += k_chunk)
            if (!s.send(payload().data(), k_chunk))
                return 1;
        s.close();
        return 0;
    }
    if (what == "tcp-receive") {
        std::vector<char> buf(k_chunk);
        int64_t got = 0;
        for (;;) {
            const int n = s.receive(buf.data(), k_chunk, 0);
            got += n;
            if (n == 0)
                break;
        }
        return got == k_total ? 0 : 1;
    }
    if (what == "tls-send" && argc == 3) {
        tls_trust_store_set(argv[2]);
        SSL_Session tls;
        String transcript;
        if (!tls.create(s.handle, &transcript, "localhost"))
            return 1;
        // The transfer in TLS records of 16 KiB, as the protocols write.
        String block;
        block.set(payload().data(), 16384);
        for (int64_t sent = 0; sent < k_total; sent += block.length)
            if (tls.write(block) != block.length)
                return 1;
        tls.shutdown();
        tls.free();
        s.close();
        return 0;
    }
    return 2;
}

std::string socat_sink(int port)
{
    return std::string("socat -u -b ") + k_socat_buffer + " TCP-LISTEN:" + std::to_string(port) +
           ",bind=127.0.0.1,reuseaddr OPEN:/dev/null";
}

std::string socat_source(int port)
{
    return std::string("socat -u -b ") + k_socat_buffer + " GOPEN:/dev/zero,readbytes=" + std::to_string(k_total) +
           " TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
}

// One round: the peer started on a new port (not timed), then the client
// process, timed.
double round_with_peer(std::string (*peer)(int), std::vector<std::string> (*client)(int))
{
    const int port = test_net::refused_port();
    PeerProcess p(peer(port), port);
    if (!p.ready())
        throw PairSkipped("the peer did not start");
    const ProcessRun r = process_run(client(port));
    if (!r.ok())
        throw PairSkipped("the transfer failed");
    return r.seconds;
}

std::vector<std::string> ours_send(int port) { return tool_args({"tcp-send", std::to_string(port)}); }
std::vector<std::string> ours_receive(int port) { return tool_args({"tcp-receive", std::to_string(port)}); }
std::vector<std::string> ours_tls_send(int port)
{
    return tool_args({"tls-send", std::to_string(port), certificate_folder() + "/cert.pem"});
}
std::vector<std::string> socat_send(int port)
{
    return {"socat", "-u", "-b", k_socat_buffer, "GOPEN:/dev/zero,readbytes=" + std::to_string(k_total),
            "TCP:127.0.0.1:" + std::to_string(port)};
}
std::vector<std::string> socat_receive(int port)
{
    return {"socat", "-u", "-b", k_socat_buffer, "TCP:127.0.0.1:" + std::to_string(port), "OPEN:/dev/null"};
}
std::vector<std::string> socat_tls_send(int port)
{
    return {"socat", "-u", "-b", k_socat_buffer, "GOPEN:/dev/zero,readbytes=" + std::to_string(k_total),
            "OPENSSL:127.0.0.1:" + std::to_string(port) + ",cafile=" + certificate_folder() +
                "/cert.pem,commonname=localhost"};
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return socket_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    if (!tool_present("socat") || !tool_present("openssl") || certificate_folder().empty()) {
        std::fprintf(stderr, "socket_bench: needs socat and openssl\n");
        return 1;
    }
    const double bytes = static_cast<double>(k_total);
    register_pair(
        "1 GiB sent over loopback TCP (processes)", [] { return round_with_peer(socat_sink, ours_send); },
        [] { return round_with_peer(socat_sink, socat_send); }, 5, bytes);
    register_pair(
        "1 GiB received over loopback TCP (processes)",
        [] { return round_with_peer(socat_source, ours_receive); },
        [] { return round_with_peer(socat_source, socat_receive); }, 5, bytes);
    register_pair(
        "1 GiB sent through TLS 1.3 AES-256-GCM (processes)",
        [] { return round_with_peer(tls_server_command, ours_tls_send); },
        [] { return round_with_peer(tls_server_command, socat_tls_send); }, 3, bytes);
    return run_pairs(argc, argv, "Socket and SSL_Session / socat (below 1: ours is faster)");
}
