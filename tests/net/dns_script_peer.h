#pragma once
// A scripted DNS server on loopback for the resolver's tests: a UDP socket
// (and, when asked, a TCP listener on the same port) on a thread of its own.
// Each question that comes in is handed to the case's script, which answers
// with any datagrams it likes: the right answer, a wrong ID, another
// question, broken lengths, a compression loop, or nothing at all. Answers
// may also go out from a second socket (another source port), the way a
// forger would send them, or go to the sender of an earlier question (an
// answer held back until the case lets it go). The peer keeps every
// question it got.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_net {

// The answer a server gives to query: its ID and question, the flags word
// QR | RD | RA | rcode | extra, ancount records taken as they are.
inline std::string dns_answer(const std::string& query, int rcode, int ancount, const std::string& records,
                              int extra_flags = 0)
{
    std::string out = query.substr(0, 2);
    const int flags = 0x8180 | rcode | extra_flags;
    out += static_cast<char>(flags >> 8);
    out += static_cast<char>(flags & 0xFF);
    out += std::string("\0\1", 2);
    out += static_cast<char>(ancount >> 8);
    out += static_cast<char>(ancount & 0xFF);
    out += std::string(4, '\0');
    out += query.substr(12); // the question
    out += records;
    return out;
}

// One answer record whose owner is a pointer to the question's name.
inline std::string dns_record(int type, const std::string& rdata, uint32_t ttl = 300)
{
    std::string r("\xC0\x0C", 2);
    r += static_cast<char>(type >> 8);
    r += static_cast<char>(type & 0xFF);
    r += std::string("\0\1", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        r += static_cast<char>((ttl >> shift) & 0xFF);
    r += static_cast<char>(rdata.size() >> 8);
    r += static_cast<char>(rdata.size() & 0xFF);
    return r + rdata;
}

// A name in wire form: "mail.example.test" -> 4mail7example4test0.
inline std::string dns_wire_name(const std::string& name)
{
    std::string out;
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        out += static_cast<char>(dot - start);
        out += name.substr(start, dot - start);
        start = dot + 1;
    }
    return out + std::string(1, '\0');
}

class DnsScriptPeer {
public:
    struct Reply {
        std::string bytes;
        bool from_other_port = false; // sent from a second socket
        int to_question = -1;         // sent to question n's sender (-1: this one's)
    };
    // Question number n (from 0) as it came; the replies to send.
    using Script = std::function<std::vector<Reply>(const std::string& query, int n)>;
    // A question over TCP: the answer to frame and send; empty to close.
    using TcpScript = std::function<std::string(const std::string& query)>;

    // Listens on address:port (port 0: a free one) over UDP, and over TCP
    // too when tcp_script is given.
    DnsScriptPeer(Script script, TcpScript tcp_script = nullptr, const char* address = "127.0.0.1", int port = 0)
        : script_(std::move(script)), tcp_script_(std::move(tcp_script))
    {
        // The kernel picks the UDP port; the TCP listener needs the same
        // number, which another test's connection may hold at that moment:
        // then both are given up and another port is tried.
        for (int attempt = 0; attempt < 50; attempt++) {
            sockaddr_in sa = make(address, port);
            udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
            ::bind(udp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            socklen_t len = sizeof sa;
            ::getsockname(udp_, reinterpret_cast<sockaddr*>(&sa), &len);
            port_ = ntohs(sa.sin_port);
            if (!tcp_script_)
                break;
            tcp_ = ::socket(AF_INET, SOCK_STREAM, 0);
            const int on = 1;
            ::setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (::bind(tcp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(tcp_, 4) == 0)
                break;
            ::close(tcp_);
            tcp_ = -1;
            if (port != 0 || attempt == 49)
                break; // a fixed port, or out of tries: UDP alone
            ::close(udp_);
            udp_ = -1;
        }
        other_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any = make(address, 0);
        ::bind(other_, reinterpret_cast<sockaddr*>(&any), sizeof any);
        thread_ = std::thread([this] { run(); });
    }
    ~DnsScriptPeer()
    {
        stop_ = true;
        thread_.join();
        ::close(udp_);
        ::close(other_);
        if (tcp_ >= 0)
            ::close(tcp_);
    }

    int port() const { return port_; }
    std::vector<std::string> queries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queries_;
    }
    // Milliseconds from the peer's start to each question's arrival.
    std::vector<long> arrivals() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }
    // The source port of each question.
    std::vector<int> source_ports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ports_;
    }
    int tcp_queries() const { return tcp_count_; }

private:
    static sockaddr_in make(const char* address, int port)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        return sa;
    }

    void run()
    {
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            pollfd p[2] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
            if (::poll(p, tcp_ >= 0 ? 2 : 1, 20) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                char buf[65536];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0)
                    continue;
                std::string query(buf, static_cast<size_t>(n));
                int index;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    index = static_cast<int>(queries_.size());
                    queries_.push_back(query);
                    ports_.push_back(ntohs(from.sin_port));
                    senders_.push_back(from);
                    arrivals_.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              std::chrono::steady_clock::now() - start)
                                                              .count()));
                }
                for (const Reply& r : script_(query, index)) {
                    sockaddr_in to = from;
                    if (r.to_question >= 0 && r.to_question < index) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        to = senders_[static_cast<size_t>(r.to_question)];
                    }
                    ::sendto(r.from_other_port ? other_ : udp_, r.bytes.data(), r.bytes.size(), 0,
                             reinterpret_cast<sockaddr*>(&to), sizeof to);
                }
            }
            if (tcp_ >= 0 && (p[1].revents & POLLIN))
                serve_tcp();
        }
    }

    void serve_tcp()
    {
        const int fd = ::accept(tcp_, nullptr, nullptr);
        if (fd < 0)
            return;
        tcp_count_++;
        std::string got;
        char buf[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 2000) == 1) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
            if (got.size() >= 2 && got.size() >= 2 + static_cast<size_t>((static_cast<uint8_t>(got[0]) << 8) | static_cast<uint8_t>(got[1])))
                break;
        }
        const std::string answer = got.size() > 2 ? tcp_script_(got.substr(2)) : std::string();
        if (!answer.empty()) {
            std::string framed;
            framed += static_cast<char>(answer.size() >> 8);
            framed += static_cast<char>(answer.size() & 0xFF);
            framed += answer;
            ::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    Script script_;
    TcpScript tcp_script_;
    int udp_ = -1, other_ = -1, tcp_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> tcp_count_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> queries_;
    std::vector<long> arrivals_;
    std::vector<int> ports_;
    std::vector<sockaddr_in> senders_;
    std::thread thread_;
};

} // namespace test_net
