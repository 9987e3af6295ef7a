#pragma once
// A mail session whose server is a script inside the test: every receive
// hands over the next piece of the server's bytes exactly as the test cut
// them, so the test decides where each read ends; what the session sends
// is kept. When the pieces run out, the next receive fails as a closed
// connection (10054) or, with stall_at_end, as a time-out (10060). No
// socket is opened.
//
// Splits: splits_of enumerates every way to cut a text into pieces of 1 to
// 3 bytes (the reads a server's packets may give, at their finest).

#include "net/kx_mail_session.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace test_net {

constexpr int k_wsa_connection_reset = 10054;
constexpr int k_wsa_timed_out = 10060;

template <class Session>
class ScriptedSession : public Session {
public:
    std::vector<std::string> pieces;
    size_t next = 0;
    bool stall_at_end = false;
    std::string sent;

    ScriptedSession() { this->socket.state = kx::SOCKET_STATE_RECEIVE | kx::SOCKET_STATE_SEND; }

    bool receive(kx::String& out) override
    {
        if (next < pieces.size()) {
            const std::string& piece = pieces[next++];
            out.append_bytes(piece.data(), static_cast<int>(piece.size()));
            return true;
        }
        this->winsock_error = stall_at_end ? k_wsa_timed_out : k_wsa_connection_reset;
        this->socket.last_error = this->winsock_error;
        this->result = kx::MAIL_DATA_FETCH_FAILURE;
        return false;
    }

    bool send(const kx::String& text) override
    {
        sent.append(text.data ? text.data : "", static_cast<size_t>(text.length));
        return true;
    }
};

// Calls visit with every cut of text into pieces of 1 to 3 bytes, in
// order; stops early when visit returns false. There are about 1.84^n of
// them: keep text short (20 bytes give about 120,000).
inline void splits_of(const std::string& text, const std::function<bool(const std::vector<std::string>&)>& visit)
{
    std::vector<std::string> pieces;
    bool stop = false;
    std::function<void(size_t)> walk = [&](size_t at) {
        if (stop)
            return;
        if (at == text.size()) {
            stop = !visit(pieces);
            return;
        }
        for (size_t n = 1; n <= 3 && at + n <= text.size() && !stop; n++) {
            pieces.push_back(text.substr(at, n));
            walk(at + n);
            pieces.pop_back();
        }
    };
    walk(0);
}

// text in pieces of n bytes (the last one shorter).
inline std::vector<std::string> pieces_of(const std::string& text, size_t n)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size(); at += n)
        out.push_back(text.substr(at, n));
    return out;
}

} // namespace test_net
