// Feeds arbitrary bytes as an IMAP server's answers to the session's
// readers: the answer to FETCH RFC822 (untagged lines, literals, the
// message's literal and the tagged status), and the answers that
// response_read takes apart (FETCH RFC822.SIZE and UID, SELECT with its
// UIDVALIDITY, STATUS, CAPABILITY). The server is a script in this process whose reads end where
// the fuzzer's cut says; when it runs out it falls silent (a time-out).
// The same bytes go through the folder-name codec.
//
// Checked beyond memory safety: the downloaded message, its result and its
// completeness never depend on where the reads end (but after a "* BYE",
// which ends a command as soon as a read brings it alone); a message is never
// longer than its literal's count and a complete one holds no zero byte; a
// name the codec reads writes back to exactly the same bytes, and every
// name it writes it reads.

#include "net/kx_imap_names.h"
#include "net/kx_imap_session.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace kx;

namespace {

class ScriptedImap : public IMAP_Session {
public:
    std::vector<std::string> pieces;
    size_t next = 0;

    ScriptedImap()
    {
        socket.state = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
        reply_limit = 1 << 20;
    }

    bool receive(String& out) override
    {
        if (next < pieces.size()) {
            const std::string& piece = pieces[next++];
            out.append_bytes(piece.data(), static_cast<int>(piece.size()));
            return true;
        }
        winsock_error = 10060; // the server said nothing more
        socket.last_error = winsock_error;
        result = MAIL_DATA_FETCH_FAILURE;
        return false;
    }
    bool send(const String&) override { return true; }
};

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
};

Outcome fetch(const std::vector<std::string>& pieces)
{
    ScriptedImap s;
    s.pieces = pieces;
    String message;
    String response;
    const uint32_t r = s.message_retrieve(1, message, &response);
    return {r, s.message_complete, std::string(message.data ? message.data : "", static_cast<size_t>(message.length))};
}

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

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

    // A "* BYE" line ends a command with 16 unless the tagged answer came in
    // the same reads, so an answer that holds one may rightly end otherwise
    // when it comes in other pieces.
    const bool farewell = bytes.compare(0, 6, "* BYE ") == 0 || bytes.find("\n* BYE ") != std::string::npos;
    const Outcome a = fetch(whole);
    for (const std::vector<std::string>* pieces : {&small, &medium}) {
        const Outcome b = fetch(*pieces);
        if (!farewell && (a.result != b.result || a.complete != b.complete || a.text != b.text))
            __builtin_trap();
    }
    if (a.text.size() > bytes.size() || (a.complete && (a.result != MAIL_OK || a.text.find('\0') != std::string::npos)))
        __builtin_trap();

    // The answers response_read takes apart, each on a session of its own.
    for (int op = 0; op < 5; op++) {
        ScriptedImap s;
        s.pieces = medium;
        String out;
        int32_t count = 0;
        switch (op) {
        case 0:
            s.message_size(1, &out);
            break;
        case 1:
            s.message_uid(1, out, nullptr);
            break;
        case 2:
            s.folder_select(String::from_cstr("INBOX"), &out, count);
            break;
        case 3:
            s.selected_folder = String::from_cstr("Entw\xc3\xbc" "rfe");
            s.unseen_status(count);
            break;
        default:
            s.capabilities_get();
            break;
        }
    }

    // The folder-name codec: what it reads it writes back unchanged; what it
    // writes it reads.
    String name;
    name.set(bytes.data(), static_cast<int>(bytes.size()));
    // A UIDVALIDITY read from an answer is never 0 (0 means none).
    uint32_t validity = 0;
    if (imap_uid_validity_find(name, validity) && validity == 0)
        __builtin_trap();
    String decoded;
    if (imap_utf7_decode(name, decoded)) {
        String again;
        imap_utf7_encode(decoded, again);
        if (text_of(again) != bytes)
            __builtin_trap();
    }
    String wire;
    imap_utf7_encode(name, wire);
    String back;
    if (!imap_utf7_decode(wire, back))
        __builtin_trap();
    for (int i = 0; i < wire.length; i++)
        if (wire.data[i] < 0x20 || wire.data[i] > 0x7E)
            __builtin_trap();
    return 0;
}
