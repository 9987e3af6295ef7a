// 1 GiB through a loopback TCP connection with Socket, against socat moving
// the same bytes, both ways (our receive is the program's hot path: the
// waiting count, then the read); and 1 GiB through TLS 1.3 with
// TLS_AES_256_GCM_SHA384 with SSL_Session, against socat's TLS client. Every
// round starts its own peer on 127.0.0.1: a socat source or sink, or a
// socat TLS sink with a self-signed certificate made at start. The
// references run as processes, so their times hold their start too (a few
// milliseconds against hundreds). (openssl s_client is no reference here: it
// ends at the end of its input before it has sent what it read.)

#include "net/kx_socket.h"
#include "net/kx_tls.h"
#include "ratio_reporter.h"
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

void BM_SocketSend(benchmark::State& state)
{
    if (!tool_present("socat"))
        return state.SkipWithError("socat is not installed");
    for (auto _ : state) {
        state.PauseTiming();
        const int port = test_net::refused_port();
        PeerProcess sink(std::string("socat -u -b ") + k_socat_buffer + " TCP-LISTEN:" + std::to_string(port) +
                             ",bind=127.0.0.1,reuseaddr OPEN:/dev/null",
                         port);
        if (!sink.ready())
            return state.SkipWithError("socat did not start");
        state.ResumeTiming();
        Socket s;
        if (!connect_ours(s, port))
            return state.SkipWithError("connect failed");
        for (int64_t sent = 0; sent < k_total; sent += k_chunk)
            if (!s.send(payload().data(), k_chunk))
                return state.SkipWithError("send failed");
        s.close();
    }
    state.SetBytesProcessed(state.iterations() * k_total);
}
BENCHMARK(BM_SocketSend)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocketReceive(benchmark::State& state)
{
    if (!tool_present("socat"))
        return state.SkipWithError("socat is not installed");
    std::vector<char> buf(k_chunk);
    for (auto _ : state) {
        state.PauseTiming();
        const int port = test_net::refused_port();
        PeerProcess source(std::string("socat -u -b ") + k_socat_buffer + " GOPEN:/dev/zero,readbytes=" +
                               std::to_string(k_total) + " TCP-LISTEN:" + std::to_string(port) +
                               ",bind=127.0.0.1,reuseaddr",
                           port);
        if (!source.ready())
            return state.SkipWithError("socat did not start");
        state.ResumeTiming();
        Socket s;
        if (!connect_ours(s, port))
            return state.SkipWithError("connect failed");
        int64_t got = 0;
        for (;;) {
            const int n = s.receive(buf.data(), k_chunk, 0);
            got += n;
            if (n == 0)
                break;
        }
        if (got != k_total)
            return state.SkipWithError("short receive");
    }
    state.SetBytesProcessed(state.iterations() * k_total);
}
BENCHMARK(BM_SocketReceive)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// socat as the client of the same servers.
void BM_SocatSend(benchmark::State& state)
{
    if (!tool_present("socat"))
        return state.SkipWithError("socat is not installed");
    for (auto _ : state) {
        state.PauseTiming();
        const int port = test_net::refused_port();
        PeerProcess sink(std::string("socat -u -b ") + k_socat_buffer + " TCP-LISTEN:" + std::to_string(port) +
                             ",bind=127.0.0.1,reuseaddr OPEN:/dev/null",
                         port);
        if (!sink.ready())
            return state.SkipWithError("socat did not start");
        const std::string client = std::string("socat -u -b ") + k_socat_buffer + " GOPEN:/dev/zero,readbytes=" +
                                   std::to_string(k_total) + " TCP:127.0.0.1:" + std::to_string(port);
        state.ResumeTiming();
        if (std::system(client.c_str()) != 0)
            return state.SkipWithError("socat failed");
    }
    state.SetBytesProcessed(state.iterations() * k_total);
}
BENCHMARK(BM_SocatSend)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocatReceive(benchmark::State& state)
{
    if (!tool_present("socat"))
        return state.SkipWithError("socat is not installed");
    for (auto _ : state) {
        state.PauseTiming();
        const int port = test_net::refused_port();
        PeerProcess source(std::string("socat -u -b ") + k_socat_buffer + " GOPEN:/dev/zero,readbytes=" +
                               std::to_string(k_total) + " TCP-LISTEN:" + std::to_string(port) +
                               ",bind=127.0.0.1,reuseaddr",
                           port);
        if (!source.ready())
            return state.SkipWithError("socat did not start");
        const std::string client =
            std::string("socat -u -b ") + k_socat_buffer + " TCP:127.0.0.1:" + std::to_string(port) + " OPEN:/dev/null";
        state.ResumeTiming();
        if (std::system(client.c_str()) != 0)
            return state.SkipWithError("socat failed");
    }
    state.SetBytesProcessed(state.iterations() * k_total);
}
BENCHMARK(BM_SocatReceive)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TlsSend(benchmark::State& state)
{
    if (!tool_present("openssl") || certificate_folder().empty())
        return state.SkipWithError("openssl is not installed");
    tls_trust_store_set((certificate_folder() + "/cert.pem").c_str());
    for (auto _ : state) {
        state.PauseTiming();
        const int port = test_net::refused_port();
        PeerProcess sink(tls_server_command(port), port);
        if (!sink.ready())
            return state.SkipWithError("the TLS sink did not start");
        state.ResumeTiming();
        Socket s;
        if (!connect_ours(s, port))
            return state.SkipWithError("connect failed");
        SSL_Session tls;
        String transcript;
        if (!tls.create(s.handle, &transcript, "localhost"))
            return state.SkipWithError(transcript.data ? transcript.data : "handshake failed");
        // The transfer in TLS records of 16 KiB, as the protocols write.
        String block;
        block.set(payload().data(), 16384);
        for (int64_t sent = 0; sent < k_total; sent += block.length)
            if (tls.write(block) != block.length)
                return state.SkipWithError("TLS write failed");
        tls.shutdown();
        tls.free();
        s.close();
    }
    state.SetBytesProcessed(state.iterations() * k_total);
}

BENCHMARK(BM_TlsSend)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocatTlsSend(benchmark::State& state)
{
    if (!tool_present("socat") || certificate_folder().empty())
        return state.SkipWithError("socat or openssl is not installed");
    for (auto _ : state) {
        state.PauseTiming();
        const int port = test_net::refused_port();
        PeerProcess sink(tls_server_command(port), port);
        if (!sink.ready())
            return state.SkipWithError("socat did not start");
        const std::string client = std::string("socat -u -b ") + k_socat_buffer + " GOPEN:/dev/zero,readbytes=" +
                                   std::to_string(k_total) + " OPENSSL:127.0.0.1:" + std::to_string(port) +
                                   ",cafile='" + certificate_folder() + "/cert.pem',commonname=localhost";
        state.ResumeTiming();
        if (std::system(client.c_str()) != 0)
            return state.SkipWithError("socat failed");
    }
    state.SetBytesProcessed(state.iterations() * k_total);
}
BENCHMARK(BM_SocatTlsSend)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_with_ratios(argc, argv, "Socket and SSL_Session / socat (below 1: ours is faster)",
                                      {{"1 GiB sent over loopback TCP", "BM_SocketSend/iterations:3/real_time",
                                        "BM_SocatSend/iterations:3/real_time"},
                                       {"1 GiB received over loopback TCP", "BM_SocketReceive/iterations:3/real_time",
                                        "BM_SocatReceive/iterations:3/real_time"},
                                       {"1 GiB sent through TLS 1.3 AES-256-GCM", "BM_TlsSend/iterations:2/real_time",
                                        "BM_SocatTlsSend/iterations:2/real_time"}});
}
