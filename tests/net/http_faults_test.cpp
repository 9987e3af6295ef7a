// The HTTP client against scripted servers on loopback that answer in ways
// no well-behaved server does: a chunked body whose size line holds no
// size, a server that trickles its answer a byte at a time, quickly enough
// never to be silent for the inactivity time-out, chunk lines past their
// bound, and a body up to the close whose close never comes. Each must end
// the request with a failure, never with a complete-looking body or a
// request that runs for ever; a request as a whole, redirects included,
// ends at its own time-out.

#include "net/kx_http.h"

#include "tests/net/loopback_peer.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace kx;
using test_net::LoopbackPeer;
using test_world::s8;
using test_world::str;

namespace {

// Reads the request up to its empty line.
void request_read(int fd)
{
    std::string got;
    char c;
    while (got.size() < 65536 && got.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1 || ::recv(fd, &c, 1, 0) != 1)
            return;
        got.push_back(c);
    }
}

// The trickle's pace, and the time-out it keeps inside of.
constexpr int k_inactivity_ms = 200;
constexpr int k_step_ms = 40;

std::string url_of(const LoopbackPeer& peer) { return "http://127.0.0.1:" + std::to_string(peer.port()) + "/x"; }

} // namespace

TEST(HttpFaults, AChunkSizeLineWithoutASizeIsABrokenResponse)
{
    struct Row {
        const char* chunks;
        int status;
        const char* body;
        const char* note;
    };
    const Row rows[] = {
        {"5\r\nhello\r\n0\r\n\r\n", 200, "hello", "a whole chunked body"},
        {"5;name=value\r\nhello\r\n0\r\n\r\n", 200, "hello", "an extension after the size"},
        {"5\r\nhello\r\nzz\r\n", HTTP_ERROR_UNEXPECTED_RESPONSE, nullptr, "a size line of letters"},
        {"5\r\nhello\r\n\r\n", HTTP_ERROR_UNEXPECTED_RESPONSE, nullptr, "an empty size line"},
        {"5\r\nhello\r\n 0\r\n\r\n", HTTP_ERROR_UNEXPECTED_RESPONSE, nullptr, "a blank before the size"},
        {"x\r\n", HTTP_ERROR_UNEXPECTED_RESPONSE, nullptr, "no size in the first line"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        LoopbackPeer peer([&row](int fd) {
            request_read(fd);
            LoopbackPeer::send_all(fd, std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") +
                                           row.chunks);
        });
        HttpsConnection c;
        c.inactivity_timeout = 5000;
        String body;
        EXPECT_EQ(c.request(s8(url_of(peer)), &body, 0, nullptr, nullptr), row.status);
        if (row.body) {
            EXPECT_EQ(str(body), row.body);
        }
    }
}

TEST(HttpFaults, ATricklingServerRunsIntoTheResponsesDeadline)
{
    // A byte every 40 ms keeps well inside an inactivity time-out of 200
    // ms; the response's deadline (HTTP_RESPONSE_DEADLINE_FACTOR times the
    // time-out) ends it.
    struct Row {
        const char* head; // sent at once, then the trickle
        const char* note;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", "a body that trickles"},
        {"HTTP/1.1 200 OK\r\nX-Slow: ", "a header that trickles"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::atomic<int> trickled{0};
        LoopbackPeer peer([&row, &trickled](int fd) {
            request_read(fd);
            LoopbackPeer::send_all(fd, row.head);
            // Until the client goes away (or a bound far past the deadline).
            for (int i = 0; i < 2000; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(k_step_ms));
                if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1)
                    return;
                trickled++;
            }
        });
        HttpsConnection c;
        c.inactivity_timeout = k_inactivity_ms;
        String body;
        EXPECT_EQ(c.request(s8(url_of(peer)), &body, 0, nullptr, nullptr), HTTP_ERROR_TIMEOUT);
        c.disconnect();
        // The server kept sending well past one inactivity time-out: the
        // deadline, not silence, ended the request.
        EXPECT_GT(trickled.load(), 2 * k_inactivity_ms / k_step_ms);
    }
}

TEST(HttpFaults, ARequestEndsAtItsOwnTimeoutHoweverSteadilyBytesCome)
{
    // A byte every 40 ms keeps far inside the inactivity time-out and the
    // response's deadline (a minute and ten minutes); the request's own
    // bound of 300 ms ends the call. The server gives up after 4 s, so a
    // client without the bound fails here soon all the same.
    struct Row {
        const char* head; // sent at once, then the trickle
        const char* note;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", "a body that trickles"},
        {"HTTP/1.1 200 OK\r\nX-Slow: ", "a header that trickles"},
        {"HTTP/1.1 ", "a status line that trickles"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        LoopbackPeer peer([&row](int fd) {
            request_read(fd);
            LoopbackPeer::send_all(fd, row.head);
            for (int i = 0; i < 100; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(k_step_ms));
                if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1)
                    return;
            }
        });
        HttpsConnection c;
        EXPECT_EQ(c.inactivity_timeout, 60000);
        EXPECT_EQ(c.request_timeout, HTTP_DEFAULT_REQUEST_TIMEOUT);
        c.request_timeout = 300;
        String body;
        EXPECT_EQ(c.request(s8(url_of(peer)), &body, 0, nullptr, nullptr), HTTP_ERROR_TIMEOUT);
        c.disconnect();
    }
}

TEST(HttpFaults, TheRequestTimeoutSpansRedirects)
{
    // Each answer is a redirect back to the same page after 100 ms: every
    // response is quick, but the chain of ten would take a second; the
    // request's bound of 300 ms covers the whole chain.
    std::atomic<int> answered{0};
    LoopbackPeer peer([&answered](int fd) {
        for (int i = 0; i < HTTP_MAX_REDIRECT_REQUESTS; ++i) {
            request_read(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n";
            if (::send(fd, redirect.data(), redirect.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(redirect.size()))
                return;
            answered++;
        }
    });
    HttpsConnection c;
    c.keep_alive = true;
    c.request_timeout = 300;
    String body;
    EXPECT_EQ(c.request(s8(url_of(peer)), &body, 0, nullptr, nullptr), HTTP_ERROR_TIMEOUT);
    c.disconnect();
    EXPECT_LT(answered.load(), HTTP_MAX_REDIRECT_REQUESTS);
}

TEST(HttpFaults, ChunkLinesPastTheirBoundAreRefusedHoweverTheyArrive)
{
    // A size line (with its extensions) or a trailer line may take 4,096
    // bytes with its CR LF. The bound held only while the line came in
    // reads of its own; a response that arrived whole let a longer line
    // through. The server sends each response in one piece.
    const std::string ext_ok(4096 - 2 - 2, 'e');  // "5;" + ext + CR LF: 4,096 bytes
    const std::string ext_long(4096 - 2 - 1, 'e'); // one byte more
    struct Row {
        std::string chunks;
        int status;
        const char* note;
    };
    const Row rows[] = {
        {"5;" + ext_ok + "\r\nhello\r\n0\r\n\r\n", 200, "a size line of 4,096 bytes"},
        {"5;" + ext_long + "\r\nhello\r\n0\r\n\r\n", HTTP_ERROR_UNEXPECTED_RESPONSE, "a size line of 4,097 bytes"},
        {"5\r\nhello\r\n0\r\nX-T:" + std::string(4096 - 4 - 2, 't') + "\r\n\r\n", 200, "a trailer line of 4,096 bytes"},
        {"5\r\nhello\r\n0\r\nX-T:" + std::string(4096 - 4 - 1, 't') + "\r\n\r\n", HTTP_ERROR_UNEXPECTED_RESPONSE,
         "a trailer line of 4,097 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        LoopbackPeer peer([&row](int fd) {
            request_read(fd);
            LoopbackPeer::send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + row.chunks);
        });
        HttpsConnection c;
        c.inactivity_timeout = 5000;
        String body;
        EXPECT_EQ(c.request(s8(url_of(peer)), &body, 0, nullptr, nullptr), row.status);
        if (row.status == 200) {
            EXPECT_EQ(str(body), "hello");
        }
    }
}

TEST(HttpFaults, ABodyUpToTheCloseThatFailsBeforeItIsNoSuccess)
{
    // No length, no chunks: the body ends at the server's close. A server
    // that goes silent instead leaves the body's end unknown, so the
    // request fails, whatever success its status claimed; a status that
    // is a failure already stays.
    struct Row {
        const char* status_line;
        int result;
        const char* note;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK", HTTP_ERROR_TIMEOUT, "200"},
        {"HTTP/1.1 203 Non-Authoritative Information", HTTP_ERROR_TIMEOUT, "another success"},
        {"HTTP/1.1 206 Partial Content", HTTP_ERROR_TIMEOUT, "a part is still a success"},
        {"HTTP/1.1 404 Not Found", 404, "a failure stays what it was"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::atomic<bool> done{false};
        LoopbackPeer peer([&row, &done](int fd) {
            request_read(fd);
            LoopbackPeer::send_all(fd, std::string(row.status_line) + "\r\n\r\npart of a body");
            // Silent until the client has given up.
            while (!done.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        HttpsConnection c;
        c.inactivity_timeout = k_inactivity_ms;
        String body;
        EXPECT_EQ(c.request(s8(url_of(peer)), &body, 0, nullptr, nullptr), row.result);
        done.store(true);
    }
}
