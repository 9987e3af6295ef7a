#pragma once
// A scripted SMTP server on loopback for the SMTP client's tests: it sends
// the greeting, then answers each line the client sends (ended by CR LF)
// with the handler's text. In an answer "<pause>" sends what came before
// it and waits 60 ms (so a reply arrives in pieces); "<close>" closes the
// connection; "<stall>" stops answering until the client goes away. After
// a "DATA" line whose answer starts with "354", the lines up to "." are
// collected as the message and the handler gets "." for its end.
// The lines the server got are kept (got()).

#include "tests/net/loopback_peer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_net {

class SmtpScript {
public:
    SmtpScript(std::string greeting, std::function<std::string(const std::string&)> answer)
        : greeting_(std::move(greeting)), answer_(std::move(answer)), peer_([this](int fd) { serve(fd); })
    {
    }

    int port() const { return peer_.port(); }

    // The lines so far; call after the client has closed the connection
    // (QUIT) to get them all: it waits, up to 10 s, for the server to see
    // the close.
    std::vector<std::string> got()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_changed_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; });
        return lines_;
    }
    // The messages received after DATA, dot-stuffing as sent.
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    // True when some line the server got begins with prefix.
    bool got_line(const std::string& prefix)
    {
        for (const std::string& l : got())
            if (l.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

private:
    bool play(int fd, const std::string& answer)
    {
        size_t at = 0;
        for (;;) {
            const size_t pause = answer.find("<pause>", at);
            const size_t close = answer.find("<close>", at);
            const size_t stall = answer.find("<stall>", at);
            const size_t next = std::min({pause, close, stall});
            LoopbackPeer::send_all(fd, answer.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos)
                return true;
            if (next == close)
                return false;
            if (next == stall) {
                LoopbackPeer::read_all(fd);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            at = next + 7;
        }
    }

    void serve(int fd)
    {
        serve_lines(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        done_changed_.notify_all();
    }

    void serve_lines(int fd)
    {
        if (!play(fd, greeting_))
            return;
        std::string buffer;
        char chunk[4096];
        bool in_data = false;
        std::string message;
        for (;;) {
            const size_t end = buffer.find("\r\n");
            if (end == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10000) != 1)
                    return;
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return;
                buffer.append(chunk, static_cast<size_t>(n));
                continue;
            }
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            if (in_data) {
                if (line != ".") {
                    message += line + "\r\n";
                    continue;
                }
                in_data = false;
                std::lock_guard<std::mutex> lock(mutex_);
                messages_.push_back(message);
                message.clear();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            const std::string answer = answer_(line);
            if (line == "DATA" && answer.compare(0, 3, "354") == 0)
                in_data = true;
            if (!play(fd, answer))
                return;
        }
    }

    std::string greeting_;
    std::function<std::string(const std::string&)> answer_;
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false; // the client's connection has ended
    std::vector<std::string> lines_;
    std::vector<std::string> messages_;
    LoopbackPeer peer_; // last: its thread starts once the rest is ready
};

} // namespace test_net
