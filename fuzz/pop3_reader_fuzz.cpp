// Feeds arbitrary bytes as a POP3 server's answers to the session's
// readers: a RETR answer (the message download), a multi-line CAPA answer
// and the single-line answers of UIDL and LIST. The server is a script in
// this process whose reads end where the fuzzer's cut says.
//
// Checked beyond memory safety: a multi-line answer's end never depends on
// where the reads end. The same bytes handed over whole and handed over in
// small pieces give the same message, result and completeness, whenever
// the piecewise reader took every byte (a server that sends more after its
// terminator has broken the protocol, and the two readers then rightly
// stop in different places). A message or answer counts as complete only
// when the bytes the reader took end with the terminator; a complete
// message holds no zero byte and is never longer than what came.

#include "net/kx_pop3_session.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace kx;

namespace {

class ScriptedPop3 : public POP3_Session {
public:
    std::vector<std::string> pieces;
    size_t next = 0;

    ScriptedPop3() { socket.state = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND; }

    bool receive(String& out) override
    {
        if (next < pieces.size()) {
            const std::string& piece = pieces[next++];
            out.append_bytes(piece.data(), static_cast<int>(piece.size()));
            return true;
        }
        winsock_error = 10054; // the server closed the connection
        socket.last_error = winsock_error;
        result = MAIL_DATA_FETCH_FAILURE;
        return false;
    }
    bool send(const String&) override { return true; }
};

// The bytes in pieces of 1 to `widest` bytes, the sizes drawn from seed.
std::vector<std::string> cut(const std::string& bytes, uint32_t seed, uint32_t widest)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < bytes.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = 1 + (seed >> 16) % widest;
        pieces.push_back(bytes.substr(at, n));
        at += n;
    }
    return pieces;
}

struct Outcome {
    uint32_t result;
    int complete;
    std::string text;
    bool took_all;
    std::string taken; // the bytes the reader took
};

// The pieces the session read.
std::string taken_of(const std::vector<std::string>& pieces, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < pieces.size(); i++)
        out += pieces[i];
    return out;
}

// True when what a reader took ends with the terminator of a multi-line
// answer: CR LF "." CR LF, or "." CR LF right after the status line (whose
// LF may stand alone). A stray LF before the status line is not part of it.
bool ends_with_terminator(std::string taken)
{
    if (!taken.empty() && taken[0] == '\n')
        taken.erase(0, 1);
    const size_t n = taken.size();
    if (n >= 5 && taken.compare(n - 5, 5, "\r\n.\r\n") == 0)
        return true;
    return n >= 4 && taken.compare(n - 3, 3, ".\r\n") == 0 && taken.find('\n') == n - 4;
}

Outcome retrieve(const std::vector<std::string>& pieces)
{
    ScriptedPop3 s;
    s.pieces = pieces;
    String message;
    String response;
    const uint32_t r = s.message_retrieve(1, message, &response);
    return {r, s.message_complete, std::string(message.data ? message.data : "", static_cast<size_t>(message.length)),
            s.next == pieces.size(), taken_of(pieces, s.next)};
}

Outcome capa(const std::vector<std::string>& pieces)
{
    ScriptedPop3 s;
    s.pieces = pieces;
    String output;
    bool ok = false;
    const uint32_t r = s.command("CAPA", ok, &output, POP3_MULTI_LINE);
    return {r, ok ? 1 : 0, std::string(output.data ? output.data : "", static_cast<size_t>(output.length)),
            s.next == pieces.size(), taken_of(pieces, s.next)};
}

bool same(const Outcome& a, const Outcome& b)
{
    return a.result == b.result && a.complete == b.complete && a.text == b.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const uint32_t seed = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> whole = bytes.empty() ? std::vector<std::string>() : std::vector<std::string>{bytes};
    const std::vector<std::string> small = cut(bytes, seed, 3);
    const std::vector<std::string> medium = cut(bytes, seed ^ 0x5A5A, 97);

    const Outcome a = retrieve(whole);
    for (const std::vector<std::string>* pieces : {&small, &medium}) {
        const Outcome b = retrieve(*pieces);
        if (b.took_all && !same(a, b))
            __builtin_trap();
        if (b.complete && (b.result != MAIL_OK || b.text.size() > bytes.size() ||
                           b.text.find('\0') != std::string::npos || !ends_with_terminator(b.taken)))
            __builtin_trap();
    }
    const Outcome c = capa(whole);
    for (const std::vector<std::string>* pieces : {&small, &medium}) {
        const Outcome d = capa(*pieces);
        if (d.took_all && !same(c, d))
            __builtin_trap();
        if (d.result == MAIL_OK && d.complete && !ends_with_terminator(d.taken))
            __builtin_trap();
    }

    // The capability list and the single-line answers, for what they parse.
    {
        ScriptedPop3 s;
        s.pieces = medium;
        s.capabilities_get();
        String uid;
        s.message_uid(2, uid, nullptr);
        s.message_size(3, nullptr);
        int32_t count = 0;
        s.inbox_open(count, nullptr);
    }
    return 0;
}
