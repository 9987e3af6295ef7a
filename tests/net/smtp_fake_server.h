#pragma once
// A scripted SMTP server on loopback for the client's edge cases. It takes
// connections one after another on a thread of its own, greets each, and
// hands every command line to the case's script, which answers with any
// reply text (several lines, a wrong code, nothing) or closes the
// connection. The message data after DATA is collected up to the lone "."
// line and handed to the script as one "<data>" event, still dot-stuffed as
// it came over the wire. A script may send part of a reply at once and
// hold the rest. Everything received is kept per connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_net {

class FakeSmtp {
public:
    // What the script is told: the connection's number (from 0), the
    // command line without its CR LF (or "<data>" with the data in
    // `data`). It returns the reply bytes; k_close closes the connection
    // without a reply, k_silent answers nothing.
    // A script that answers in pieces sends the first ones through `send`
    // and returns the rest; `client_waits` waits up to ms for the client to
    // send or close, true when it did.
    struct Event {
        int connection = 0;
        std::string line;
        std::string data;
        std::function<void(const std::string&)> send;
        std::function<bool(int ms)> client_waits;
    };
    using Script = std::function<std::string(const Event&)>;
    static constexpr const char* k_close = "\x01close";
    static constexpr const char* k_silent = "\x01silent";

    // The ordinary answers: EHLO with DSN and SIZE, 250 to MAIL/RCPT/RSET
    // and the data, 354 to DATA, 221 to QUIT.
    static std::string ordinary(const Event& e, const char* ehlo_extensions = "250-DSN\r\n250 SIZE 10240000\r\n")
    {
        const std::string verb = upper(e.line.substr(0, 4));
        if (e.line == "<data>")
            return "250 2.0.0 queued\r\n";
        if (verb == "EHLO")
            return std::string("250-fake.test greets you\r\n") + ehlo_extensions;
        if (verb == "HELO")
            return "250 fake.test\r\n";
        if (verb == "DATA")
            return "354 go ahead\r\n";
        if (verb == "QUIT")
            return "221 bye\r\n";
        return "250 ok\r\n";
    }

    static std::string upper(std::string s)
    {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        return s;
    }

    // Listens on address:port (0: a free port) of the loopback net.
    explicit FakeSmtp(Script script, const char* address = "127.0.0.1", int port = 0,
                      std::string greeting = "220 fake.test ESMTP\r\n")
        : script_(std::move(script)), greeting_(std::move(greeting))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 8) != 0) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        socklen_t len = sizeof sa;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeSmtp()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    FakeSmtp(const FakeSmtp&) = delete;
    FakeSmtp& operator=(const FakeSmtp&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }

    // Every byte each connection sent, in order of the connections.
    std::vector<std::string> received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // The command lines of every connection, joined with "|" (data as
    // "<data>").
    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // The message data of every DATA, dot-stuffed as sent, without the
    // final ".\r\n".
    std::vector<std::string> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    int connections() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(received_.size());
    }

private:
    void run()
    {
        int number = 0;
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                continue;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.emplace_back();
                commands_.emplace_back();
            }
            serve(fd, number++);
            ::close(fd);
        }
    }

    static void send_all(int fd, const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t r = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (r <= 0)
                return;
            done += static_cast<size_t>(r);
        }
    }

    // Answers one event; false when the connection is to close. reply
    // receives what the script answered.
    bool answer(int fd, const Event& e, std::string& reply)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::string& c = commands_.back();
            if (!c.empty())
                c += '|';
            c += e.line;
            if (e.line == "<data>")
                messages_.push_back(e.data);
        }
        Event told = e;
        told.send = [fd](const std::string& bytes) { send_all(fd, bytes); };
        told.client_waits = [fd](int ms) {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, ms) == 1;
        };
        reply = script_(told);
        if (reply == k_close)
            return false;
        if (reply != k_silent)
            send_all(fd, reply);
        return upper(e.line) != "QUIT";
    }

    void serve(int fd, int number)
    {
        send_all(fd, greeting_);
        std::string buffer, reply;
        bool in_data = false;
        char chunk[65536];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            const ssize_t r = ::recv(fd, chunk, sizeof chunk, 0);
            if (r <= 0)
                return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.back().append(chunk, static_cast<size_t>(r));
            }
            buffer.append(chunk, static_cast<size_t>(r));
            for (;;) {
                Event e;
                e.connection = number;
                if (in_data) {
                    // The data ends with a line holding one dot.
                    size_t cut;
                    if (buffer.compare(0, 3, ".\r\n") == 0) {
                        cut = 3;
                    } else {
                        const size_t end = buffer.find("\r\n.\r\n");
                        if (end == std::string::npos)
                            break;
                        e.data = buffer.substr(0, end + 2);
                        cut = end + 5;
                    }
                    buffer.erase(0, cut);
                    e.line = "<data>";
                    in_data = false;
                    if (!answer(fd, e, reply))
                        return;
                    continue;
                }
                const size_t lf = buffer.find("\r\n");
                if (lf == std::string::npos)
                    break;
                e.line = buffer.substr(0, lf);
                buffer.erase(0, lf + 2);
                if (!answer(fd, e, reply))
                    return;
                in_data = upper(e.line) == "DATA" && reply.compare(0, 3, "354") == 0;
            }
        }
    }

    Script script_;
    std::string greeting_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::vector<std::string> commands_;
    std::vector<std::string> messages_;
};

} // namespace test_net
