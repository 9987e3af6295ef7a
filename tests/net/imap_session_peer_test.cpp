// The IMAP session against Dovecot (tests/peers): every login it offers over
// plain IMAP, STARTTLS and implicit TLS, and the mailbox operations, with
// the server's state read back through doveadm. Each test owns a mailbox of
// its own (any user name with MAIL_ANY_PASSWORD gets one).

#include "net/kx_imap_session.h"
#include "net/kx_pop3_session.h"
#include "net/kx_tls.h"

#include "net/kx_imap_names.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String str(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

// Runs a shell command; its standard output.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string doveadm(const std::string& args)
{
    return run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' " + args + " 2>&1");
}

// A user whose mailbox starts empty (a test run again on the same peers).
std::string fresh_user(const std::string& user)
{
    run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
    return user;
}

// Saves a message into the user's folder.
void save(const std::string& user, const std::string& folder, const std::string& message)
{
    const std::string file = peers().value("MAIL_DIR") + "/" + user + ".eml";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(message.data(), 1, message.size(), f);
    std::fclose(f);
    doveadm("save -u " + user + " -m '" + folder + "' < '" + file + "'");
}

// "messages=3 unseen=1" and the like for one folder.
std::string status(const std::string& user, const std::string& folder, const std::string& items)
{
    std::string out = doveadm("-f flow mailbox status -u " + user + " '" + items + "' '" + folder + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // The folder's name comes first.
    const size_t at = out.find("messages=");
    return at == std::string::npos ? out : out.substr(at);
}

struct Login {
    const char* what;
    const char* port_key;
    uint32_t tls_mode;
    bool drop_digest; // leave CRAM-MD5 as the best challenge-response login
    uint32_t method;
    bool wrong_too;   // also a wrong password (each failure costs the server's delay)
};

std::string message_text(int i)
{
    std::string m = "From: Sender <sender@example.test>\r\nTo: rcpt@example.test\r\nSubject: message " +
                    std::to_string(i) + "\r\nMessage-ID: <m" + std::to_string(i) + "@example.test>\r\n\r\n";
    // Body lines shaped like the tagged answers of the conversation.
    m += "A004 OK this line belongs to the message\r\n)\r\n";
    for (int k = 0; k < 50 * i; k++)
        m += "line " + std::to_string(k) + " of the body of message " + std::to_string(i) + "\r\n";
    return m;
}

} // namespace

TEST(ImapPeer, EveryLoginDovecotOffers)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const Login logins[] = {
        {"plain link: DIGEST-MD5 before LOGIN", "IMAP_PORT", TLS_MODE_DISABLED, false, AUTH_METHOD_DIGEST_MD5, true},
        {"plain link: CRAM-MD5", "IMAP_PORT", TLS_MODE_DISABLED, true, AUTH_METHOD_CRAM_MD5, true},
        {"STARTTLS, Required: LOGIN", "IMAP_PORT", TLS_MODE_REQUIRED, false, AUTH_METHOD_PLAIN_TEXT, true},
        {"STARTTLS, Optional: LOGIN", "IMAP_PORT", TLS_MODE_OPTIONAL, false, AUTH_METHOD_PLAIN_TEXT, false},
        {"implicit TLS, Certified: LOGIN", "IMAPS_PORT", TLS_MODE_CERTIFIED, false, AUTH_METHOD_PLAIN_TEXT, false},
    };
    const std::string password = env.value("MAIL_PASSWORD2"); // holds a space
    for (const Login& login : logins) {
        for (bool right : {true, false}) {
            if (!right && !login.wrong_too)
                continue;
            IMAP_SSL_Session session;
            session.socket.remote_port = env.port(login.port_key);
            session.socket.timeout_ms = 5000;
            session.tls_mode = login.tls_mode;
            session.implicit_tls_port = env.port("IMAPS_PORT");
            String transcript;
            ASSERT_EQ(session.connect(IP_Address(127, 0, 0, 1), String(), String(), &transcript, "localhost"),
                      MAIL_OK)
                << login.what << "\n"
                << text_of(transcript);
            EXPECT_EQ(session.capabilities_get(), MAIL_OK);
            EXPECT_TRUE(session.mechanism_supported("CRAM-MD5")) << login.what;
            if (login.drop_digest)
                session.mechanisms.remove_bucket(session.mechanisms.find(String::from_cstr("DIGEST-MD5")));
            const std::string pw = right ? password : "wrong " + password;
            const uint32_t r =
                session.login(str(env.value("MAIL_USER2")), str(pw), &transcript);
            EXPECT_EQ(r, right ? MAIL_OK : MAIL_LOGIN_REJECTED) << login.what << "\n" << text_of(transcript);
            if (right) {
                EXPECT_EQ(session.auth_method, login.method) << login.what;
                int32_t count = -1;
                EXPECT_EQ(session.inbox_open(count, &transcript), MAIL_OK) << text_of(transcript);
                EXPECT_GE(count, 0);
            }
            EXPECT_EQ(text_of(transcript).find("b0b"), std::string::npos) << login.what << "\n" << text_of(transcript);
            if (login.tls_mode != TLS_MODE_DISABLED) {
                EXPECT_NE(text_of(transcript).find(">SSL negotiated, TLSv1."), std::string::npos) << login.what;
            }
            session.logout(&transcript);
        }
    }
}

// Implicit TLS on a port of the server's own (Dovecot's imaps and pop3s
// listeners are not on 993 and 995, and the sessions are not told where
// they are): "Required" and "Certified" try TLS at once there and log in;
// on the plain ports the same modes go on with STARTTLS or STLS, with the
// greeting first in the transcript as before, and without a second try
// when a server does greet in plain text.
TEST(ImapPeer, ImplicitTlsOnAPortOfItsOwn)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    struct Row {
        bool imap;
        const char* port_key;
        TlsMode tls_mode;
        bool implicit;
    };
    const Row rows[] = {
        {true, "IMAPS_PORT", TLS_MODE_REQUIRED, true},   {true, "IMAPS_PORT", TLS_MODE_CERTIFIED, true},
        {true, "IMAP_PORT", TLS_MODE_REQUIRED, false},   {true, "IMAP_PORT", TLS_MODE_CERTIFIED, false},
        {false, "POP3S_PORT", TLS_MODE_REQUIRED, true},  {false, "POP3S_PORT", TLS_MODE_CERTIFIED, true},
        {false, "POP3_PORT", TLS_MODE_REQUIRED, false},
    };
    const String user = str(env.value("MAIL_USER2"));
    const String password = str(env.value("MAIL_PASSWORD2"));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.imap ? "IMAP " : "POP3 ") + row.port_key + " " + tls_mode_name(row.tls_mode));
        IMAP_SSL_Session imap;
        POP3_SSL_Session pop3;
        MailSession& session = row.imap ? static_cast<MailSession&>(imap) : static_cast<MailSession&>(pop3);
        session.socket.remote_port = env.port(row.port_key);
        session.socket.timeout_ms = 5000;
        if (row.imap)
            imap.tls_mode = row.tls_mode;
        else
            pop3.tls_mode = row.tls_mode;
        String transcript;
        ASSERT_EQ(session.connect(IP_Address(127, 0, 0, 1), user, password, &transcript, "localhost"), MAIL_OK)
            << text_of(transcript);
        const std::string t = text_of(transcript);
        EXPECT_EQ(t.rfind(">SSL negotiated, TLSv1.", 0) == 0, row.implicit) << t;
        EXPECT_NE(t.find(">SSL negotiated, TLSv1."), std::string::npos) << t;
        EXPECT_EQ(t.find("SSL negotiation failed"), std::string::npos) << t;
        int32_t count = -1;
        EXPECT_EQ(session.inbox_open(count, &transcript), MAIL_OK) << text_of(transcript);
        session.logout(&transcript);
    }
}

TEST(ImapPeer, MailboxOperationsAsDoveadmSeesThem)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const std::string user = fresh_user("imap-ops");
    for (int i = 1; i <= 3; i++)
        save(user, "INBOX", message_text(i));
    doveadm("mailbox create -u " + user + " Archive 'Say \"hi\"'");
    ASSERT_EQ(status(user, "INBOX", "messages unseen"), "messages=3 unseen=3");

    IMAP_SSL_Session session;
    session.socket.remote_port = env.port("IMAP_PORT");
    session.socket.timeout_ms = 5000;
    session.tls_mode = TLS_MODE_REQUIRED;
    String transcript;
    ASSERT_EQ(session.connect(IP_Address(127, 0, 0, 1), str(user), str(env.value("MAIL_ANY_PASSWORD")), &transcript,
                              "localhost"),
              MAIL_OK)
        << text_of(transcript);
    int32_t count = -1;
    ASSERT_EQ(session.inbox_open(count, &transcript), MAIL_OK);
    EXPECT_EQ(count, 3);

    const std::string uids = doveadm("-f flow fetch -u " + user + " uid mailbox INBOX");
    String uid, response;
    ASSERT_TRUE(session.message_uid(2, uid, &response));
    EXPECT_NE(uids.find("uid=" + text_of(uid)), std::string::npos) << uids;
    EXPECT_EQ(session.message_size(2, nullptr), static_cast<int32_t>(message_text(2).size()));

    String message;
    ASSERT_EQ(session.message_retrieve(2, message, &response), MAIL_OK) << text_of(response);
    EXPECT_TRUE(text_of(message) == message_text(2)) << text_of(message).size();
    EXPECT_EQ(session.message_complete, 1);
    int32_t unseen = -1;
    EXPECT_EQ(session.unseen_status(unseen), MAIL_OK);
    EXPECT_EQ(unseen, 2);

    int32_t none = 0;
    // Dovecot refuses the SELECT without the [NONEXISTENT] code, the COPY
    // with [TRYCREATE].
    EXPECT_EQ(session.folder_select(str("Nowhere"), &transcript, none), MAIL_IMPROPER_RESPONSE);
    ASSERT_EQ(session.inbox_open(count, &transcript), MAIL_OK);
    EXPECT_EQ(session.message_move(3, str("Nowhere"), &transcript), MAIL_NO_SUCH_FOLDER);
    EXPECT_EQ(session.message_move(3, str("Say \"hi\""), &transcript), MAIL_OK) << text_of(transcript);
    EXPECT_EQ(session.message_move(1, str("Archive"), &transcript), MAIL_OK);
    EXPECT_TRUE(session.message_delete(2, &transcript));
    EXPECT_TRUE(session.logout(&transcript)) << text_of(transcript);
    EXPECT_NE(text_of(transcript).find(">A0"), std::string::npos);
    EXPECT_NE(text_of(transcript).find(" CLOSE\r\n"), std::string::npos);

    // CLOSE expunged the three flagged messages; the copies are in place.
    EXPECT_EQ(status(user, "INBOX", "messages"), "messages=0");
    EXPECT_EQ(status(user, "Archive", "messages"), "messages=1");
    EXPECT_EQ(status(user, "Say \"hi\"", "messages"), "messages=1");
    const std::string archived = doveadm("fetch -u " + user + " text mailbox Archive");
    EXPECT_NE(archived.find("Subject: message 1"), std::string::npos) << archived;
}

TEST(ImapPeer, MailboxCount)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const std::string user = fresh_user("imap-count");
    save(user, "INBOX", message_text(1));
    save(user, "INBOX", message_text(2));
    const std::string server = "127.0.0.1:" + env.value("IMAP_PORT");
    EXPECT_EQ(imap_mailbox_count(str(server), str(user), str(env.value("MAIL_ANY_PASSWORD"))), 2);
    EXPECT_EQ(imap_mailbox_count(str(server), str(user), str("wrong")), -2);
    EXPECT_EQ(imap_mailbox_count(str("no-such-host.invalid"), str("a"), str("b")), -1);
}

namespace {

// The names of the LIST answer's lines, as the server sent them (the
// quotes of a quoted name removed).
std::vector<std::string> listed_names(const std::string& answer)
{
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = answer.find("* LIST (", at)) != std::string::npos) {
        const size_t end = answer.find("\r\n", at);
        // "* LIST (flags) "/" name": the name follows the delimiter.
        const size_t delimiter = answer.find(") \"", at);
        if (end == std::string::npos || delimiter == std::string::npos || delimiter > end)
            break;
        size_t name = answer.find(' ', answer.find('"', delimiter + 3) + 1) + 1;
        std::string n;
        if (answer[name] == '"') {
            for (++name; name < end && answer[name] != '"'; ++name) {
                if (answer[name] == '\\')
                    ++name;
                n += answer[name];
            }
        } else {
            n = answer.substr(name, end - name);
        }
        names.push_back(n);
        at = end;
    }
    return names;
}

} // namespace

TEST(ImapPeer, FolderNamesOutsideAsciiGoInModifiedUtf7)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const std::string user = fresh_user("imap-names");
    for (int i = 1; i <= 4; i++)
        save(user, "INBOX", message_text(i));
    struct Case {
        const char* note;
        std::string name; // UTF-8
    } cases[] = {
        {"German", "Entw\xc3\xbcrfe"},
        {"Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"an ampersand, a blank and an umlaut", "R&D \xc3\x9c" "bersicht"},
        {"a character outside the BMP", "Smile \xf0\x9f\x98\x80"},
    };

    // The codec agrees with Dovecot's own, both ways.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        String wire;
        ASSERT_TRUE(imap_utf7_encode(str(c.name), wire));
        std::string dovecot = doveadm("mailbox mutf7 '" + c.name + "'");
        while (!dovecot.empty() && dovecot.back() == '\n')
            dovecot.pop_back();
        EXPECT_EQ(text_of(wire), dovecot);
        std::string back = doveadm("mailbox mutf7 -7 '" + text_of(wire) + "'");
        while (!back.empty() && back.back() == '\n')
            back.pop_back();
        EXPECT_EQ(back, c.name);
    }

    IMAP_SSL_Session session;
    session.socket.remote_port = env.port("IMAP_PORT");
    session.socket.timeout_ms = 5000;
    String transcript;
    ASSERT_EQ(session.connect(IP_Address(127, 0, 0, 1), str(user), str(env.value("MAIL_ANY_PASSWORD")), &transcript,
                              "localhost"),
              MAIL_OK)
        << text_of(transcript);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        String create = String::from_cstr("CREATE ");
        ASSERT_TRUE(imap_mailbox_append(create, str(c.name), false));
        bool ok = false;
        EXPECT_EQ(session.command(create, ok, &transcript, IMAP_RECORD), MAIL_OK);
        EXPECT_TRUE(ok) << text_of(transcript);
        int32_t count = -1;
        EXPECT_EQ(session.folder_select(str(c.name), &transcript, count), MAIL_OK) << text_of(transcript);
        EXPECT_EQ(count, 0);
        int32_t unseen = -1;
        EXPECT_EQ(session.unseen_status(unseen), MAIL_OK);
        EXPECT_EQ(unseen, 0);
        ASSERT_EQ(session.inbox_open(count, &transcript), MAIL_OK);
        EXPECT_EQ(session.message_move(++n, str(c.name), &transcript), MAIL_OK) << text_of(transcript);
    }
    // The names come back as they went, once decoded.
    bool ok = false;
    String list;
    EXPECT_EQ(session.command(String::from_cstr("LIST \"\" \"*\""), ok, &list, 0), MAIL_OK);
    std::set<std::string> decoded;
    for (const std::string& name : listed_names(text_of(list)))
        decoded.insert(text_of(imap_mailbox_name_decode(str(name), false)));
    for (const Case& c : cases)
        EXPECT_EQ(decoded.count(c.name), 1u) << c.note << "\n" << text_of(list);
    EXPECT_TRUE(session.logout(&transcript)) << text_of(transcript);
    EXPECT_EQ(text_of(transcript).find('{'), std::string::npos) << "no 8-bit literal:\n" << text_of(transcript);

    // Each folder holds the message moved into it, under its real name.
    for (const Case& c : cases)
        EXPECT_EQ(status(user, c.name, "messages"), "messages=1") << c.note;
    EXPECT_EQ(status(user, "INBOX", "messages"), "messages=0");
}

namespace {

// A one-connection IMAP server over TLS (python3's ssl module with the
// peers' certificate for localhost): it greets, takes one command, answers
// with the start of a FETCH literal of 100,000 bytes and 5,000 of them, and
// ends the connection: with TLS's close notification ("notify") or by
// closing the TCP connection under it ("drop"). Its port comes first on
// its output.
const char* const k_cut_server = R"PY(
import socket, ssl, sys
cert, key, how = sys.argv[1], sys.argv[2], sys.argv[3]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(30)
print(listener.getsockname()[1], flush=True)
raw, _ = listener.accept()
raw.settimeout(30)
tls = ctx.wrap_socket(raw, server_side=True)
tls.sendall(b"* OK ready\r\n")
line = b""
while not line.endswith(b"\n"):
    line += tls.recv(1)
tls.sendall(b"* 1 FETCH (RFC822 {100000}\r\n" + b"x" * 5000)
if how == "notify":
    raw.settimeout(2)
    try:
        tls.unwrap()
    except Exception:
        pass
raw.close()
)PY";

} // namespace

TEST(ImapPeer, AConnectionClosedInTheMiddleOfALiteralOverTlsFailsAtOnce)
{
    // The client's time-out is two minutes: waiting it out would give 6
    // ("Timeout waiting for response"), not the failed read.
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const std::string script = env.value("MAIL_DIR") + "/../imap-cut-server.py";
    {
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(k_cut_server, f);
        std::fclose(f);
    }
    for (const char* how : {"notify", "drop"}) {
        SCOPED_TRACE(how);
        const std::string command = "/usr/bin/python3 '" + script + "' '" + env.value("PEERS_CERT") + "' '" +
                                    env.value("PEERS_KEY") + "' " + how;
        FILE* server = ::popen(command.c_str(), "r");
        ASSERT_TRUE(server);
        char port_line[32] = {};
        ASSERT_TRUE(std::fgets(port_line, sizeof port_line, server));
        IMAP_SSL_Session session;
        session.socket.remote_port = std::atoi(port_line);
        session.implicit_tls_port = session.socket.remote_port;
        session.socket.timeout_ms = 120000;
        session.tls_mode = TLS_MODE_REQUIRED;
        String transcript;
        ASSERT_EQ(session.connect(IP_Address(127, 0, 0, 1), String(), String(), &transcript, "localhost"), MAIL_OK)
            << text_of(transcript);
        String message, response;
        EXPECT_EQ(session.message_retrieve(1, message, &response), MAIL_DATA_FETCH_FAILURE) << text_of(response);
        EXPECT_EQ(session.receive_failed, 1);
        EXPECT_EQ(session.message_complete, 0);
        EXPECT_EQ(message.length, 5000);
        String report;
        session.error_text(report);
        EXPECT_EQ(text_of(report).rfind("Data fetch failure", 0), 0u) << text_of(report);
        ::pclose(server);
    }
}
