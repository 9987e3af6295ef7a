// The POP3 session against scripted servers on loopback: answer parsing,
// the login order and its transcripts, STLS refusals, the message
// download, and hostile servers (over-long lines, lies, stalls and
// disconnects), each of which must end the operation with an error and
// never a hang.

#include "net/kx_pop3_session.h"

#include "core/text/kx_transfer.h"
#include "files/crypto/kx_ntlm.h"

#include "tests/core/support/string_test_support.h"
#include "tests/net/loopback_peer.h"
#include "tests/net/scripted_session.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kx;
using string_test::make;
using string_test::text;
using test_net::LoopbackPeer;
using test_net::ScriptedSession;

namespace {

// A scripted POP3 server: the greeting, then for each client line the
// handler's answer. In an answer "<pause>" sends what came before it, then
// waits 60 ms; "<close>" closes the connection; "<stall>" waits until the
// client goes away. The lines the server got are kept.
class Script {
public:
    // Appended to by the serving thread while the test runs, so read it through got(), which takes
    // mutex_.
    std::vector<std::string> lines;

    Script(std::string greeting, std::function<std::string(const std::string&)> answer)
        : greeting_(std::move(greeting)), answer_(std::move(answer)),
          peer_([this](int fd) { serve(fd); })
    {
    }

    int port() const { return peer_.port(); }

    // Returns a copy, so a test can look at it while the server is still running. A line is stored
    // before its answer is played, so a client that has read an answer will find the command here.
    std::vector<std::string> got()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines;
    }

private:
    // Sends an answer; false when it closes the connection.
    bool play(int fd, const std::string& answer)
    {
        // Walks the answer from marker to marker; at is the first character not yet handled.
        size_t at = 0;
        for (;;) {
            const size_t pause = answer.find("<pause>", at);
            const size_t close = answer.find("<close>", at);
            const size_t stall = answer.find("<stall>", at);
            // npos is the largest size_t, so the minimum picks the earliest marker and is npos
            // only when none of the three is left.
            const size_t next = std::min({pause, close, stall});
            // The text before a marker goes out whatever the marker is: "+OK hi<stall>" sends "+OK
            // hi" and only then stalls. Each call sends one piece, which is how a script splits an
            // answer between packets.
            LoopbackPeer::send_all(fd, answer.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos)
                return true;
            // Anything written after "<close>" or "<stall>" in a script is not sent, because both
            // end the conversation here.
            if (next == close)
                return false;
            if (next == stall) {
                LoopbackPeer::read_all(fd);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            // The three markers are each 7 characters long; a new marker of another length would
            // need its own step here.
            at = next + 7;
        }
    }

    // Runs on the peer's thread for one connection: the greeting first, then one answer per CR LF
    // line, until a script closes, the client goes away or QUIT has been answered.
    void serve(int fd)
    {
        if (!play(fd, greeting_))
            return;
        std::string buffer;
        char chunk[4096];
        for (;;) {
            const size_t end = buffer.find("\r\n");
            // No whole line yet, so read more. A partial line stays in the buffer, and several
            // lines that arrive together are answered one by one without another read.
            if (end == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                // Ten seconds of silence, or an error, end the thread, so a client that never
                // speaks again cannot keep the server waiting for good.
                if (::poll(&p, 1, 10000) != 1)
                    return;
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return;
                buffer.append(chunk, static_cast<size_t>(n));
                continue;
            }
            const std::string line = buffer.substr(0, end);
            // Drops the line with its CR LF and keeps what follows for the next round.
            buffer.erase(0, end + 2);
            {
                // The lock covers the append alone. Playing an answer can sleep or stall, and
                // holding the mutex through that would block got() in the test.
                std::lock_guard<std::mutex> lock(mutex_);
                lines.push_back(line);
            }
            // The answer is played before the QUIT test, so QUIT too gets its reply before the
            // connection ends.
            if (!play(fd, answer_(line)) || line == "QUIT")
                return;
        }
    }

    std::string greeting_;
    std::function<std::string(const std::string&)> answer_;
    std::mutex mutex_;
    // Being last also makes it the first member destroyed, ahead of the mutex and the handler that
    // its thread uses.
    LoopbackPeer peer_; // last: its thread starts once the rest is ready
};

// The timestamp of RFC 1939's APOP example; the digest expected in the APOP test holds for exactly
// this text, angle brackets included.
const char* const k_timestamp = "<1896.697170952@dbc.mtview.ca.us>";

std::string greeting() { return std::string("+OK POP3 server ready ") + k_timestamp + "\r\n"; }

// A session set up for a script; time-outs short enough for the stalls.
void prepare(POP3_SSL_Session& s, const Script& script, uint32_t timeout_ms = 3000)
{
    // The scripted server stands for one on the plain port: "Required"
    // sends STLS there at once (elsewhere it would first try TLS).
    s.plain_port = script.port();
    s.socket.remote_port = script.port();
    // The default leaves ample room for the 60 ms pauses; the tests that wait for a stall pass
    // 1000 or 500 instead.
    s.socket.timeout_ms = timeout_ms;
}

// Collects the transcript in t, which may be null. An empty user and password give a connected
// session without a login, which the download tests use.
uint32_t connect_to(POP3_SSL_Session& s, const std::string& user, const std::string& password, String* t)
{
    return s.connect(IP_Address(127, 0, 0, 1), make(user), make(password), t, "localhost");
}

bool has_line(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Matches by prefix, so "USER" finds "USER bob"; a line shorter than the prefix does not
    // match.
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// Answers a transaction-state POP3 client from a fixed mailbox.
std::string mailbox(const std::string& line, const std::vector<std::string>& messages)
{
    if (line == "CAPA")
        return "+OK\r\nUIDL\r\n.\r\n";
    // These must be answered before the number is parsed below: std::stoul would throw on the
    // "bob" of "USER bob".
    if (line.rfind("USER ", 0) == 0 || line.rfind("PASS ", 0) == 0 || line == "QUIT" || line == "NOOP")
        return "+OK\r\n";
    if (line == "STAT")
        return "+OK " + std::to_string(messages.size()) + " 999\r\n";
    // "LIST " and "RETR " are both five characters, so "RETR 7" gives 7. A command without an
    // argument gives 0, which the range check refuses, since messages count from 1.
    const size_t n = line.size() > 5 ? std::stoul(line.substr(5)) : 0;
    if (n < 1 || n > messages.size())
        return "-ERR no such message\r\n";
    // The size is that of the scripted text, terminator and "<pause>" markers included, so it is
    // not the exact length of the message.
    if (line.rfind("LIST ", 0) == 0)
        return "+OK " + std::to_string(n) + " " + std::to_string(messages[n - 1].size()) + "\r\n";
    // The message is passed on as it stands: each entry has to bring its own terminator and may
    // hold markers for play().
    if (line.rfind("RETR ", 0) == 0)
        return "+OK message follows\r\n" + messages[n - 1];
    return "-ERR unknown\r\n";
}

} // namespace

TEST(Pop3Session, ReadsCapabilitiesAndPrefersTheOfferedChallengeOverPlainText)
{
    // RFC 2195's exchange; the terminator of CAPA comes in a packet of its own.
    Script script(greeting(), [](const std::string& line) -> std::string {
        // The mechanism comes in lower case and with two blanks after it, to show that neither the
        // case nor the empty gap upsets the parsing.
        if (line == "CAPA")
            return "+OK Capability list follows\r\nTOP\r\nUIDL\r\nSASL cram-md5  PLAIN\r\nIMPLEMENTATION x\r\n<pause>.\r\n";
        if (line == "AUTH CRAM-MD5")
            return "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n";
        // A CRAM-MD5 response is a keyed MD5 over the decoded challenge, so this line matches only
        // when the session decoded the challenge and used the given user and password.
        if (line == "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw")
            return "+OK CRAM authentication successful\r\n";
        return "-ERR unexpected\r\n";
    });
    POP3_SSL_Session s;
    prepare(s, script);
    String t;
    ASSERT_EQ(connect_to(s, "tim", "tanstaaftanstaaf", &t), MAIL_OK) << text(t);
    EXPECT_EQ(s.auth_method, AUTH_METHOD_CRAM_MD5);
    // The timestamp is kept even though this server's CAPA does not list APOP, and CRAM-MD5 is
    // still the method chosen.
    EXPECT_EQ(text(s.apop_timestamp), k_timestamp);
    EXPECT_TRUE(s.mechanism_supported("CRAM-MD5"));
    EXPECT_TRUE(s.mechanism_supported("PLAIN"));
    // Capability names compare without regard to case: the server sent "TOP".
    EXPECT_TRUE(s.capability_supported("top"));
    // A capability line is stored under its first word, with the remaining words as its values.
    const List<String>* sasl = s.capabilities.find_value(make("SASL"));
    ASSERT_NE(sasl, nullptr);
    // Two values, not three: the double blank between the mechanisms makes no empty entry.
    EXPECT_EQ(sasl->count, 2);
    const List<String>* impl = s.capabilities.find_value(make("IMPLEMENTATION"));
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(text(*impl->first()), "x");
    s.logout(&t);
    // Fetched after the logout, so that QUIT is among the lines.
    const std::vector<std::string> lines = script.got();
    EXPECT_FALSE(has_line(lines, "USER")) << "the password must not cross in the clear";
    EXPECT_EQ(lines.back(), "QUIT");
    EXPECT_NE(text(t).find(">AUTH CRAM-MD5\r\n"), std::string::npos);
    // This is how the client's response to the challenge begins. The transcript shows the AUTH
    // command but must not carry the response.
    EXPECT_EQ(text(t).find("dGlt"), std::string::npos) << text(t);
}

TEST(Pop3Session, ApopWithTheRfcExample)
{
    Script script(greeting(), [](const std::string& line) -> std::string {
        if (line == "CAPA")
            return "+OK\r\nAPOP\r\n.\r\n";
        // APOP sends the MD5 of the timestamp followed by the password, as lower-case hex. Every
        // command except CAPA and this exact line is refused, so a successful login can only have
        // come this way.
        if (line == "APOP mrose c4c9334bac560ecc979e58001b3e22fb")
            return "+OK maildrop has 1 message (369 octets)\r\n";
        return "-ERR\r\n";
    });
    POP3_SSL_Session s;
    prepare(s, script);
    String t;
    ASSERT_EQ(connect_to(s, "mrose", "tanstaaf", &t), MAIL_OK) << text(t);
    EXPECT_EQ(s.auth_method, AUTH_METHOD_APOP);
    EXPECT_STREQ(auth_method_name(s.auth_method), "APOP (secure)");
}

TEST(Pop3Session, PlainLoginRecordsPassMaskedAndRefusalsGiveTheirResults)
{
    // Each case varies the CAPA answer and secure_only; expected is the result of connect, and
    // user_sent tells whether the plain login may have been tried.
    struct Case {
        const char* what;
        std::string capa;
        bool secure_only;
        uint32_t expected;
        bool user_sent;
    } cases[] = {
        {"no CAPA, password refused", "-ERR no CAPA\r\n", false, MAIL_LOGIN_REJECTED, true},
        {"no CAPA, secure only", "-ERR no CAPA\r\n", true, MAIL_NO_SECURE_AUTH, false},
        {"nothing secure offered, secure only", "+OK\r\nSASL PLAIN LOGIN\r\n.\r\n", true, MAIL_NO_SECURE_AUTH, false},
        // A listed mechanism the server then refuses: 17, and without
        // secure_only the plain login after it.
        {"CRAM refused, secure only", "+OK\r\nSASL CRAM-MD5\r\n.\r\n", true, MAIL_AUTH_NOT_SUPPORTED, false},
        {"CRAM refused", "+OK\r\nSASL CRAM-MD5\r\n.\r\n", false, MAIL_LOGIN_REJECTED, true},
    };
    for (const Case& c : cases) {
        // This greeting carries no timestamp, so APOP has nothing to work with and the choice
        // rests on the CAPA answer.
        Script script("+OK hi\r\n", [&c](const std::string& line) -> std::string {
            if (line == "CAPA")
                return c.capa;
            if (line == "USER bob")
                return "+OK\r\n";
            // Refuses both AUTH and PASS. In the last case AUTH CRAM-MD5 fails, USER bob is
            // accepted and PASS fails, giving MAIL_LOGIN_REJECTED; with secure_only the attempt
            // stops after AUTH.
            return "-ERR no\r\n";
        });
        POP3_SSL_Session s;
        prepare(s, script);
        s.secure_only = c.secure_only ? 1 : 0;
        String t;
        // The user is given with blanks around it, but the script accepts only "USER bob", so the
        // session has to trim the name.
        EXPECT_EQ(connect_to(s, " bob ", "s3cret pw", &t), c.expected) << c.what << "\n" << text(t);
        s.logout(nullptr);
        EXPECT_EQ(has_line(script.got(), "USER"), c.user_sent) << c.what;
        // The password must stay out of the transcript in every case, including those where PASS
        // was sent.
        EXPECT_EQ(text(t).find("s3cret"), std::string::npos) << c.what;
        if (c.user_sent) {
            // The exchange is recorded in full, with the password replaced by "*".
            EXPECT_NE(text(t).find(">USER bob\r\n+OK\r\n>PASS *\r\n-ERR no\r\n"), std::string::npos) << text(t);
        }
    }
}

TEST(Pop3Session, RefusedStlsGoesOnInPlainTextOnlyWhenTlsIsOptional)
{
    for (TlsMode mode : {TLS_MODE_OPTIONAL, TLS_MODE_REQUIRED}) {
        Script script("+OK hi\r\n", [](const std::string& line) -> std::string {
            if (line == "STLS")
                return "-ERR not here\r\n";
            // An empty capability list; with no timestamp in the greeting either, plain text is
            // the one login left in Optional mode.
            if (line == "CAPA")
                return "+OK\r\n.\r\n";
            return "+OK\r\n";
        });
        POP3_SSL_Session s;
        prepare(s, script);
        s.tls_mode = mode;
        String t;
        const uint32_t r = connect_to(s, "bob", "pw", &t);
        // Read before the logout, so that the value checked is the one the login left.
        const uint32_t method = s.auth_method;
        s.logout(nullptr);
        const std::vector<std::string> lines = script.got();
        ASSERT_FALSE(lines.empty());
        // STLS comes ahead of CAPA and of any credential, as the session is on what it takes for
        // the plain port.
        EXPECT_EQ(lines[0], "STLS");
        EXPECT_NE(text(t).find(">STLS\r\n-ERR not here\r\n"), std::string::npos) << text(t);
        if (mode == TLS_MODE_OPTIONAL) {
            EXPECT_EQ(r, MAIL_OK);
            EXPECT_EQ(method, AUTH_METHOD_PLAIN_TEXT);
        } else {
            EXPECT_EQ(r, MAIL_TLS_FAILED);
            // Apart from a closing QUIT, STLS must be the only line: {STLS, QUIT} gives 2 - 1 and
            // {STLS} gives 1 - 0, both 1.
            EXPECT_EQ(lines.size() - (lines.back() == "QUIT" ? 1 : 0), 1u) << "no credential after a refused STLS";
        }
    }
}

TEST(Pop3Session, TheImplicitTlsPortNeverSendsStlsAndAFailedHandshakeStops)
{
    // A plain-text server on the implicit-TLS port: the handshake fails,
    // in Optional mode too, and nothing else is sent.
    Script script("+OK plain\r\n<stall>", [](const std::string&) -> std::string { return "+OK\r\n"; });
    POP3_SSL_Session s;
    prepare(s, script, 1000);
    // prepare() has already named this port as the plain one; the implicit-TLS setting has to win
    // over that.
    s.implicit_tls_port = script.port();
    s.tls_mode = TLS_MODE_OPTIONAL;
    String t;
    // Optional allows plain text after a refused STLS, as the test above shows, but not after a
    // failed handshake on this port.
    EXPECT_EQ(connect_to(s, "bob", "pw", &t), MAIL_TLS_FAILED);
    s.logout(nullptr);
    EXPECT_FALSE(has_line(script.got(), "STLS"));
    EXPECT_FALSE(has_line(script.got(), "USER"));
}

TEST(Pop3Session, TransactionAnswers)
{
    Script script("+OK hi\r\n", [](const std::string& line) -> std::string {
        if (line == "STAT")
            return "+OK 2 320\r\n";
        if (line == "UIDL 2")
            return "+OK 2 QhdPYR:00WBw1Ph7x7\r\n";
        // The reply is positive but names message 4, so message_size(3) must compare the number
        // and return -1 instead of 200.
        if (line == "LIST 3")
            return "+OK 4 200\r\n"; // another message's size
        // The lower-case status must count as success: message_size(1) is 1200.
        if (line == "LIST 1")
            return "+ok 1 1200\r\n";
        if (line == "DELE 1")
            return "+OK deleted\r\n";
        if (line == "DELE 9")
            return "-ERR no such message\r\n";
        if (line == "UIDL")
            return "+OK\r\n1 a\r<pause>\n.<pause>\r\n"; // the terminator split across packets
        // Covers NOOP and QUIT as well, which the checks further down count on.
        return "-ERR\r\n";
    });
    POP3_SSL_Session s;
    prepare(s, script);
    String t;
    ASSERT_EQ(connect_to(s, "", "", &t), MAIL_OK);
    // Starts at a value the server never gives, so a count left unset would show.
    int32_t count = -1;
    EXPECT_EQ(s.inbox_open(count, &t), MAIL_OK);
    EXPECT_EQ(count, 2);
    String uid;
    EXPECT_TRUE(s.message_uid(2, uid, nullptr));
    EXPECT_EQ(text(uid), "QhdPYR:00WBw1Ph7x7");
    EXPECT_EQ(s.message_size(3, nullptr), -1);
    EXPECT_EQ(s.message_size(1, nullptr), 1200);
    EXPECT_TRUE(s.message_delete(1, &t));
    EXPECT_FALSE(s.message_delete(9, &t));
    String list;
    bool ok = false;
    EXPECT_EQ(s.command("UIDL", ok, &list, POP3_MULTI_LINE), MAIL_OK);
    EXPECT_TRUE(ok);
    // The CR LF before the dot belongs to the terminator, so the output ends at "1 a" without a
    // line end.
    EXPECT_EQ(text(list), "+OK\r\n1 a");
    EXPECT_EQ(s.noop(), MAIL_IMPROPER_RESPONSE);
    // The script answers QUIT with -ERR, and the logout still reports success.
    EXPECT_TRUE(s.logout(&t));
    EXPECT_NE(text(t).find(">DELE 1\r\n+OK deleted\r\n>DELE 9\r\n-ERR"), std::string::npos) << text(t);
    EXPECT_NE(text(t).find(">QUIT\r\n"), std::string::npos);

    Script refusing("+OK hi\r\n", [](const std::string&) -> std::string { return "-ERR mailbox locked\r\n"; });
    POP3_SSL_Session r;
    prepare(r, refusing);
    // Even a server that refuses every command is a successful connect when no user is given; the
    // refusal first shows at STAT.
    ASSERT_EQ(connect_to(r, "", "", nullptr), MAIL_OK);
    EXPECT_EQ(r.inbox_open(count, nullptr), MAIL_COUNT_UNKNOWN);
    // The text is made from the result that the session keeps from its last operation.
    EXPECT_EQ(mail_session_error_text(r.result), make("Unable to determine number of emails"));
}

TEST(Pop3Session, RetrieveReadsTheWholeMessageAsTransmitted)
{
    std::string with_nul = "Subject: t\r\n\r\n..stuffed line\r\nzero";
    // Appended on its own because a NUL inside the literal would end the string there.
    with_nul += '\0';
    with_nul += "byte\r\nend\r\n";
    const std::vector<std::string> messages = {
        // In pieces; the terminator alone in the last packet.
        with_nul.substr(0, 7) + "<pause>" + with_nul.substr(7) + "<pause>.\r\n",
        ".\r\n", // an empty message
        "a\nb\n.\nc\r\n.\r\n", // bare line feeds: a "." between them is text
        "x\r\n.\r<pause>\n", // the last CR LF split between packets
    };
    Script script("+OK hi\r\n", [&messages](const std::string& line) { return mailbox(line, messages); });
    POP3_SSL_Session s;
    prepare(s, script);
    ASSERT_EQ(connect_to(s, "", "", nullptr), MAIL_OK);
    String message;
    String response;
    EXPECT_EQ(s.message_retrieve(1, message, &response), MAIL_OK);
    EXPECT_EQ(s.message_complete, 1);
    EXPECT_EQ(text(response), "+OK message follows\r\n");
    // The last CR LF is part of the CR LF "." CR LF terminator, so it is not in the message. The
    // doubled dot of the stuffed line stays, since the session hands over the text as sent.
    std::string expected = with_nul.substr(0, with_nul.size() - 2);
    // The NUL after "zero" arrives as a blank, so the length is unchanged and the text does not
    // end early.
    expected[expected.find("zero") + 4] = ' ';
    EXPECT_EQ(text(message), expected);
    // The same String is passed again and again; a refilled one must hold nothing of the message
    // before.
    EXPECT_EQ(s.message_retrieve(2, message, nullptr), MAIL_OK);
    EXPECT_EQ(s.message_complete, 1);
    // The dot follows the status line directly, so the CR LF of that line has to serve as the
    // start of the terminator.
    EXPECT_EQ(text(message), "");
    EXPECT_EQ(s.message_retrieve(3, message, nullptr), MAIL_OK);
    EXPECT_EQ(text(message), "a\nb\n.\nc");
    EXPECT_EQ(s.message_retrieve(4, message, nullptr), MAIL_OK);
    EXPECT_EQ(text(message), "x");
    int32_t count = 0;
    EXPECT_EQ(s.inbox_open(count, nullptr), MAIL_OK); // nothing of message 4 left over
    EXPECT_EQ(count, 4);
    // Only four messages exist. The refusal becomes an error result, and response still receives
    // the server's own line.
    EXPECT_EQ(s.message_retrieve(7, message, &response), MAIL_IMPROPER_RESPONSE);
    EXPECT_EQ(text(response), "-ERR no such message\r\n");
}

TEST(Pop3Session, AMessageBufferReusedAcrossMessagesKeepsItsRoomAndOnlyTheNewText)
{
    // Large, small, large into the same String: each message comes exactly
    // (the status line that shared the first read gone), and the buffer is
    // never given back between messages only to be taken again.
    const std::vector<std::string> bodies = {std::string(300000, 'a') + "\r\n", "small\r\n",
                                             std::string(200000, 'c') + "\r\n"};
    std::vector<std::string> messages;
    for (const std::string& b : bodies)
        messages.push_back(b + ".\r\n");
    Script script("+OK hi\r\n", [&messages](const std::string& line) { return mailbox(line, messages); });
    POP3_SSL_Session s;
    prepare(s, script);
    ASSERT_EQ(connect_to(s, "", "", nullptr), MAIL_OK);
    String message;
    int capacity = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(s.message_retrieve(static_cast<int>(i + 1), message, nullptr), MAIL_OK);
        EXPECT_EQ(s.message_complete, 1);
        // Compared inside EXPECT_TRUE so that a failure does not print strings of up to 300000
        // characters.
        EXPECT_TRUE(text(message) == bodies[i].substr(0, bodies[i].size() - 2));
        // The room may grow from one message to the next but not shrink, even when the small one
        // comes between two large ones.
        EXPECT_GE(message.capacity, capacity);
        capacity = message.capacity;
    }
    // After the 200000 byte message there is still room for the first body, which is 300002 bytes
    // with its CR LF.
    EXPECT_GE(capacity, static_cast<int>(bodies[0].size()));
    EXPECT_EQ(s.noop(), MAIL_OK); // the conversation goes on in step
}

TEST(Pop3Session, AProgressCallbackThatAnswersStopAbortsTheDownload)
{
    // The pause falls inside the message, so the first part can be reported before the end has
    // come.
    const std::vector<std::string> messages = {"Subject: x\r\n<pause>\r\nbody\r\n.\r\n"};
    Script script("+OK hi\r\n", [&messages](const std::string& line) { return mailbox(line, messages); });
    POP3_SSL_Session s;
    prepare(s, script);
    int calls = 0;
    s.progress_data = &calls;
    s.progress_callback = [](int64_t done, int64_t expected, int, void* data) {
        ++*static_cast<int*>(data);
        // True means stop. It is given once bytes have arrived and the expected size is known; the
        // single call counted below shows that the first call already meets both and that none
        // follows it.
        return done > 0 && expected > 0;
    };
    ASSERT_EQ(connect_to(s, "", "", nullptr), MAIL_OK);
    String message;
    EXPECT_EQ(s.message_retrieve(1, message, nullptr), MAIL_ABORTED);
    EXPECT_EQ(s.message_complete, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mail_session_error_text(s.result), make("Aborted by the user"));
}

TEST(Pop3Session, HostileServersEndWithAnErrorNeverAHang)
{
    // Longer than both limits set below, 65536 for a reply and 200000 for a message.
    const std::string long_line(300000, 'x');
    struct Case {
        const char* what;
        std::string greeting;
        std::string retr; // the answer to RETR 1 ("" when the greeting decides)
        // Where this is not MAIL_OK no message is requested, and retr_result is not looked at.
        uint32_t connect_result;
        uint32_t retr_result;
    } cases[] = {
        {"negative greeting", "-ERR go away\r\n", "", MAIL_IMPROPER_GREETING, 0},
        {"no greeting at all", "HELO\r\n", "", MAIL_IMPROPER_RESPONSE, 0},
        {"over-long greeting", "+OK " + long_line, "", MAIL_IMPROPER_RESPONSE, 0},
        {"greeting never ends", "+OK hi<stall>", "", MAIL_TIMEOUT, 0},
        {"closed before the greeting", "<close>", "", MAIL_DATA_FETCH_FAILURE, 0},
        {"over-long status line", "+OK\r\n", "+OK " + long_line, MAIL_OK, MAIL_IMPROPER_RESPONSE},
        {"message larger than the bound", "+OK\r\n", "+OK\r\n" + long_line + "\r\n" + long_line, MAIL_OK,
         MAIL_IMPROPER_RESPONSE},
        {"stalls in the middle", "+OK\r\n", "+OK\r\nSubject: x\r\n<stall>", MAIL_OK, MAIL_TIMEOUT},
        // The message is cut short: the owner tells by message_complete.
        {"disconnects in the middle", "+OK\r\n", "+OK\r\nSubject: x\r\n<close>", MAIL_OK, MAIL_OK},
        {"disconnects before the status", "+OK\r\n", "<close>", MAIL_OK, MAIL_DATA_FETCH_FAILURE},
        // RFC 1939 ends a message at CR LF "." CR LF only: a server that
        // ends it with bare line feeds has not ended it.
        {"ends with LF \".\" LF and waits", "+OK\r\n", "+OK\r\nSubject: x\n\nbody\n.\n<stall>", MAIL_OK, MAIL_TIMEOUT},
    };
    for (const Case& c : cases) {
        // RETR 1 is the one command answered with the hostile text; the others get a plain
        // positive line.
        Script script(c.greeting, [&c](const std::string& line) -> std::string {
            return line == "RETR 1" ? c.retr : "+OK\r\n";
        });
        POP3_SSL_Session s;
        // Half a second per wait lets the stalling cases end well within the three seconds allowed
        // at the bottom.
        prepare(s, script, 500);
        s.reply_limit = 65536;
        s.message_limit = 200000;
        const auto start = std::chrono::steady_clock::now();
        String t;
        EXPECT_EQ(connect_to(s, "", "", &t), c.connect_result) << c.what << "\n" << text(t);
        if (c.connect_result == MAIL_OK) {
            String message;
            String response;
            EXPECT_EQ(s.message_retrieve(1, message, &response), c.retr_result) << c.what;
            // Must be 0 in each case, also for the disconnect in the middle, where the result
            // itself is MAIL_OK.
            EXPECT_EQ(s.message_complete, 0) << c.what;
            // The session may overrun the bound by up to 65536 bytes, so 265536 at most, although
            // the oversized script offers over 600000.
            EXPECT_LE(message.length, s.message_limit + 65536) << c.what;
        }
        s.logout(nullptr);
        s.socket.close(); // the stalling scripts wait for the client to go
        // The time covers connect, download, logout and close, so a hang in any of these would
        // show, not just a slow read.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what;
    }
}

TEST(Pop3Session, NtlmRunsOverThePop3Exchange)
{
    if (!ntlm_available())
        GTEST_SKIP() << "OpenSSL's legacy provider (MD4) is not installed";
    // MS-NLMP's example challenge; the server checks the user and domain
    // of the authenticate message (the proof itself is the login tests').
    const std::string challenge_hex =
        "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef"
        "00000000000000002400240044000000060070170000000f5300650072007600"
        "6500720002000c0044006f006d00610069006e0001000c005300650072007600"
        "6500720000000000";
    std::string challenge;
    // Two hex digits make one byte; the cast keeps the bit pattern for values above 127.
    for (size_t i = 0; i < challenge_hex.size(); i += 2)
        challenge += static_cast<char>(std::stoi(challenge_hex.substr(i, 2), nullptr, 16));
    String encoded = make(challenge);
    base64_encode(encoded, false);
    const std::string challenge_b64 = text(encoded);
    Script script("+OK hi\r\n", [&challenge_b64](const std::string& line) -> std::string {
        if (line == "CAPA")
            return "+OK\r\nSASL NTLM\r\n.\r\n";
        // A continuation with no text after the "+", which the client must take as its cue to send
        // the first NTLM message.
        if (line == "AUTH NTLM")
            return "+\r\n";
        String decoded = make(line);
        base64_decode(decoded);
        const std::string m = text(decoded);
        // The length is given because the signature ends in a NUL, which would otherwise cut the
        // literal short. Byte 8 is the low byte of the little-endian message type, and 1 is the
        // negotiate message.
        if (m.size() > 12 && m.compare(0, 8, std::string("NTLMSSP\0", 8)) == 0 && m[8] == 1)
            return "+ " + challenge_b64 + "\r\n";
        // NTLM carries the names in UTF-16LE, two bytes a character: 8 bytes for "User" and 12 for
        // "Domain". The lengths are explicit because of the NULs.
        const std::string user_utf16("U\0s\0e\0r\0", 8);
        const std::string domain_utf16("D\0o\0m\0a\0i\0n\0", 12);
        // Type 3 is the authenticate message. Finding the two names separately shows that
        // "Domain\User" was split at the backslash.
        if (m.size() > 12 && m[8] == 3 && m.find(user_utf16) != std::string::npos &&
            m.find(domain_utf16) != std::string::npos)
            return "+OK NTLM welcome\r\n";
        return "-ERR\r\n";
    });
    POP3_SSL_Session s;
    prepare(s, script);
    String t;
    ASSERT_EQ(connect_to(s, "Domain\\User", "Password", &t), MAIL_OK) << text(t);
    EXPECT_EQ(s.auth_method, AUTH_METHOD_NTLM);
    s.logout(nullptr);
    const std::vector<std::string> lines = script.got();
    // At least CAPA, AUTH NTLM, the negotiate message and the authenticate message, so index 1
    // below exists.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "AUTH NTLM");
    EXPECT_FALSE(has_line(lines, "USER"));
}

TEST(Pop3Session, ConnectFailuresAndTheMailboxCount)
{
    POP3_SSL_Session s;
    s.socket.remote_port = test_net::refused_port();
    EXPECT_EQ(s.connect(IP_Address(127, 0, 0, 1), make("u"), make("p"), nullptr, "localhost"), MAIL_CANNOT_CONNECT);
    String report;
    s.error_text(report);
    EXPECT_EQ(text(report).rfind("Cannot connect to server: ", 0), 0u) << text(report);
    // 10061 is Winsock's number for a refused connection; the report uses that numbering although
    // this test runs on POSIX sockets.
    EXPECT_NE(text(report).find("(Winsock Error 10061)"), std::string::npos) << text(report);

    // No host before the colon gives -1, while the server that cannot be reached in the next check
    // gives -2; both differ from any real count.
    EXPECT_EQ(pop3_mailbox_count(make(":110"), make("u"), make("p")), -1);
    EXPECT_EQ(pop3_mailbox_count(make("127.0.0.1:" + std::to_string(test_net::refused_port())), make("u"),
                                 make("p")),
              -2);
    const std::vector<std::string> messages = {"a\r\n.\r\n", "b\r\n.\r\n"};
    Script script("+OK hi\r\n", [&messages](const std::string& line) { return mailbox(line, messages); });
    // The count comes from the STAT answer, "+OK 2 999", after a login that the mailbox script
    // accepts.
    EXPECT_EQ(pop3_mailbox_count(make("127.0.0.1:" + std::to_string(script.port())), make("u"), make("p")), 2);
}

namespace {

// The pieces of a split, readable in a failure message.
std::string shown(const std::vector<std::string>& pieces)
{
    std::string out;
    for (const std::string& piece : pieces) {
        // The first piece opens the bracket and later ones are set off by a bar, so the pieces "a"
        // CR and LF "b" read as [a\r|\nb].
        out += out.empty() ? "[" : "|";
        for (char c : piece)
            out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out + "]";
}

} // namespace

TEST(Pop3Session, AMessageEndsOnlyAtCrLfDotCrLfHoweverTheReadsSplitIt)
{
    // Each RETR answer is fed in every cut into reads of 1 to 3 bytes; the
    // STAT answer after it shows that nothing of the message was left over
    // (or taken from the next answer).
    struct Case {
        const char* note;
        std::string body; // after the status line "+OK\r\n"
        std::string message;
    } cases[] = {
        {"a bare CR, a dot and a bare CR are text", "abc\r.\rdef\r\n.\r\n", "abc\r.\rdef"},
        {"bare LFs around a dot are text", "abc\n.\ndef\r\n.\r\n", "abc\n.\ndef"},
        {"CR LF, a dot and a bare CR are text", "x\r\n.\ry\r\n.\r\n", "x\r\n.\ry"},
        {"a bare LF, a dot and CR LF are text", "x\n.\r\ny\r\n.\r\n", "x\n.\r\ny"},
        {"a message that ends with a lone CR (Dovecot adds CR LF)", "a\r\r\n.\r\n", "a\r"},
        {"an empty message", ".\r\n", ""},
        {"an empty message as Dovecot sends it", "\r\n.\r\n", ""},
        {"a stuffed line stays as sent", "..x\r\n.\r\n", "..x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        int splits = 0;
        test_net::splits_of("+OK\r\n" + c.body, [&](const std::vector<std::string>& pieces) {
            // A fresh session for each cut, so no buffered byte can pass from one to the next. Its
            // reads are served from pieces.
            ScriptedSession<POP3_Session> s;
            s.pieces = pieces;
            // The STAT answer is itself cut before its CR LF. If the download took too little or
            // too much, the bytes left would not read as a count of 7.
            s.pieces.push_back("+OK 7 99");
            s.pieces.push_back("\r\n");
            String message;
            String response;
            const uint32_t r = s.message_retrieve(1, message, &response);
            int32_t count = -1;
            const uint32_t stat = s.inbox_open(count, nullptr);
            ++splits;
            if (r == MAIL_OK && s.message_complete == 1 && text(message) == c.message &&
                text(response) == "+OK\r\n" && stat == MAIL_OK && count == 7)
                return true;
            ADD_FAILURE() << "split " << shown(pieces) << ": result " << r << ", complete "
                          << int(s.message_complete) << ", message " << shown({text(message)}) << ", STAT " << stat
                          << " count " << count;
            return false;
        });
        // Without this, a helper that produced no cuts would let the case pass unchecked.
        EXPECT_GT(splits, 0);
    }
}

TEST(Pop3Session, AMultiLineAnswerEndsOnlyAtItsTerminatorHoweverTheReadsSplitIt)
{
    struct Case {
        const char* note;
        std::string answer;
        uint32_t result;
        bool ok;
        std::string output; // what the command returns: the terminator removed
    } cases[] = {
        {"lines, then the terminator", "+OK\r\n1 a\r\n2 b\r\n.\r\n", MAIL_OK, true, "+OK\r\n1 a\r\n2 b"},
        {"no lines", "+OK\r\n.\r\n", MAIL_OK, true, "+OK"},
        // A status line ended by a bare LF: the "." CR LF after it is the
        // terminator, the lone LF stays.
        {"a status line ended by a bare LF", "+OK\n.\r\n", MAIL_OK, true, "+OK\n"},
        {"a line ending in a bare CR before \". CR LF\"", "+OK\r\nx\r.\r\ny\r\n.\r\n", MAIL_OK, true,
         "+OK\r\nx\r.\r\ny"},
        {"a refusal is one line", "-ERR no\r\n", MAIL_IMPROPER_RESPONSE, false, "-ERR no\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        test_net::splits_of(c.answer, [&](const std::vector<std::string>& pieces) {
            ScriptedSession<POP3_Session> s;
            s.pieces = pieces;
            // Answers the NOOP below. Had the session waited for a terminator after the one-line
            // refusal, it would have swallowed this line and NOOP would fail.
            s.pieces.push_back("+OK\r\n");
            String output;
            // Starts as the opposite of what is expected, so a command that leaves it unset fails
            // the case.
            bool ok = !c.ok;
            const uint32_t r = s.command("UIDL", ok, &output, POP3_MULTI_LINE);
            const uint32_t after = s.noop();
            if (r == c.result && ok == c.ok && text(output) == c.output && after == MAIL_OK)
                return true;
            ADD_FAILURE() << "split " << shown(pieces) << ": result " << r << ", ok " << ok << ", output "
                          << shown({text(output)}) << ", NOOP " << after;
            return false;
        });
    }
}

TEST(Pop3Session, SplitsOverARealSocketGiveTheSameMessage)
{
    // The session reads from one end of a socket pair; the server writes
    // each piece only once the session has taken every byte before it, so
    // each read ends where the piece does.
    const std::string retr = "+OK 25 octets\r\nSubject: a\r\n\r\nabc\r.\rdef\r\n.\r\n";
    for (size_t n = 1; n <= 3; n++) {
        SCOPED_TRACE("pieces of " + std::to_string(n) + " bytes");
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The descriptors and n are copied into the thread; retr is held by reference, which is
        // fine because the thread is joined before this round of the loop ends.
        std::thread server([&retr, n, server_fd = fds[1], client_fd = fds[0]] {
            std::string pending;
            char chunk[256];
            for (;;) {
                const size_t end = pending.find("\r\n");
                if (end == std::string::npos) {
                    const ssize_t got = ::recv(server_fd, chunk, sizeof chunk, 0);
                    if (got <= 0)
                        return;
                    pending.append(chunk, static_cast<size_t>(got));
                    continue;
                }
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (line != "RETR 1") {
                    // Sent without waiting for the client to drain its end: only the RETR answer
                    // needs its reads cut at set places.
                    LoopbackPeer::send_all(server_fd, line == "STAT" ? "+OK 2 320\r\n" : "+OK\r\n");
                    if (line == "QUIT")
                        return;
                    continue;
                }
                for (const std::string& piece : test_net::pieces_of(retr, n)) {
                    // FIONREAD on the client's descriptor gives the bytes it has not read yet.
                    // Starting at 1 makes the loop ask at least once, and 0 means the previous
                    // piece is gone, so two pieces cannot merge into one read.
                    for (int waiting = 1; waiting > 0;) {
                        if (::ioctl(client_fd, FIONREAD, &waiting) != 0)
                            return;
                        if (waiting > 0)
                            std::this_thread::yield();
                    }
                    LoopbackPeer::send_all(server_fd, piece);
                }
            }
        });
        {
            POP3_Session s;
            // The session gets an already connected descriptor, so connect() and the login are
            // skipped, and its state bits have to be set by hand. This end then belongs to the
            // session; the test closes only the other.
            s.socket.handle = fds[0];
            s.socket.state = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
            String message;
            EXPECT_EQ(s.message_retrieve(1, message, nullptr), MAIL_OK);
            EXPECT_EQ(s.message_complete, 1);
            EXPECT_EQ(text(message), "Subject: a\r\n\r\nabc\r.\rdef");
            // As in the scripted version, the STAT after the download would go wrong if any byte
            // of the message were left over.
            int32_t count = -1;
            EXPECT_EQ(s.inbox_open(count, nullptr), MAIL_OK);
            EXPECT_EQ(count, 2);
            EXPECT_TRUE(s.logout(nullptr)); // QUIT; closes the session's end
        }
        // The join comes before the close, since the thread uses this descriptor until it has
        // answered QUIT or seen the other end go.
        server.join();
        ::close(fds[1]);
    }
}
