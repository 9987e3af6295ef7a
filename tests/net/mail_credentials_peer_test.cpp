// Credentials against the real servers of the test peers: dovecot (POP3 and
// IMAP, which serves the test CA's certificate on 127.0.0.1 and 127.0.0.5,
// an expired one on 127.0.0.2, a self-signed one on 127.0.0.3 and one for
// another name on 127.0.0.4) and the recording SMTP server.
//
// - No credential goes to a server whose certificate fails the check, in
//   any TLS mode: dovecot's own log shows that the user name never
//   reached it, and the transcript says why the certificate was refused.
// - A user who trusts a self-signed server puts its certificate into their
//   own trusted-roots folder.
// - A user name, password or folder name with CR, LF or a zero byte is
//   refused before anything is sent: the mailbox keeps its messages.
// - A password goes exactly as given, blanks at its ends included.

#include "net/kx_imap_session.h"
#include "net/kx_pop3_session.h"
#include "net/kx_smtp_ssl.h"
#include "net/kx_tls.h"

#include "message/kx_email.h"
#include "platform/security/pf_crypt.h"

#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using test_support::recorded_messages;
using test_support::unique_address;
using test_world::s8;
using test_world::str;

namespace {

const test_peers::PeersEnv& peers_with_trust()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    if (peers.ok())
        tls_trust_store_set(peers.value("PEERS_CA").c_str());
    return peers;
}

enum Protocol { POP3, IMAP };

// One incoming account: where it connects and how it asks for TLS.
struct Account {
    Protocol protocol;
    bool implicit; // the port that speaks TLS from the first byte
    const char* address;
    TlsMode mode;
    const char* name; // the server name (may be null)
};

IP_Address address_of(const char* text)
{
    IP_Address a;
    EXPECT_TRUE(a.parse(text, true)) << text;
    return a;
}

std::unique_ptr<MailSession> session_for(const test_peers::PeersEnv& peers, const Account& a)
{
    if (a.protocol == IMAP) {
        auto s = std::make_unique<IMAP_SSL_Session>();
        s->implicit_tls_port = peers.port("IMAPS_PORT");
        s->socket.remote_port = peers.port(a.implicit ? "IMAPS_PORT" : "IMAP_PORT");
        s->tls_mode = a.mode;
        s->socket.timeout_ms = 10000;
        return s;
    }
    auto s = std::make_unique<POP3_SSL_Session>();
    s->implicit_tls_port = peers.port("POP3S_PORT");
    s->socket.remote_port = peers.port(a.implicit ? "POP3S_PORT" : "POP3_PORT");
    s->tls_mode = a.mode;
    s->socket.timeout_ms = 10000;
    return s;
}

// A user name of this process's own, so that dovecot's log tells its
// logins apart from every other test's.
std::string own_user(const std::string& tag) { return tag + "-" + std::to_string(::getpid()); }

// Whether dovecot's log names the user in a login line (an attempt that
// reached the server).
bool dovecot_saw_user(const test_peers::PeersEnv& peers, const std::string& user)
{
    const std::string log = std::filesystem::path(peers.value("DOVECOT_CONF")).parent_path() / "dovecot.log";
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.find("user=<" + user) != std::string::npos)
            return true;
    return false;
}

// A mailbox of its own for user with n small messages in new/.
void mailbox_fill(const test_peers::PeersEnv& peers, const std::string& user, int n)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::path(peers.value("MAIL_DIR")) / user;
    fs::remove_all(home);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(home / "Maildir" / sub);
    for (int i = 0; i < n; ++i)
        std::ofstream(home / "Maildir" / "new" / ("17000001" + std::to_string(i) + ".M" + std::to_string(i) + ".cred"),
                      std::ios::binary)
            << "From: a@example.test\r\nSubject: kept " << i << "\r\n\r\nbody\r\n";
    const uid_t uid = static_cast<uid_t>(std::stoi(peers.value("MAIL_UID")));
    const gid_t gid = static_cast<gid_t>(std::stoi(peers.value("MAIL_GID")));
    for (const auto& entry : fs::recursive_directory_iterator(home))
        (void)::chown(entry.path().c_str(), uid, gid);
    (void)::chown(home.c_str(), uid, gid);
}

// The messages doveadm counts in the user's INBOX; -1 on failure.
int doveadm_messages(const test_peers::PeersEnv& peers, const std::string& user)
{
    const std::string command = "doveadm -c '" + peers.value("DOVECOT_CONF") + "' mailbox status -u '" + user +
                                "' messages INBOX 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    int n = -1;
    return got && std::sscanf(line, "INBOX messages=%d", &n) == 1 ? n : -1;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Any client line that carries a credential or announces a login.
bool login_line_in(const std::string& t)
{
    for (const char* word : {">USER", ">PASS", ">APOP", ">AUTH", "AUTHENTICATE", " LOGIN "})
        if (contains(t, word))
            return true;
    return false;
}

} // namespace

TEST(MailCredentialsPeer, NoCredentialGoesToAServerWhoseCertificateFails)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    struct Row {
        Account account;
        uint32_t result;
        const char* verdict; // the transcript's reason when refused
        const char* note;
    };
    const char* expired = ">SSL certificate verification error 10: certificate has expired\r\n";
    const char* self_signed = ">SSL certificate verification error 18: self-signed certificate\r\n";
    const char* other_name = ">SSL certificate verification error 62: hostname mismatch\r\n";
    const char* other_address = ">SSL certificate verification error 64: IP address mismatch\r\n";
    const Row rows[] = {
        {{POP3, false, "127.0.0.2", TLS_MODE_OPTIONAL, "localhost"}, MAIL_TLS_FAILED, expired,
         "POP3 STLS, Optional: an expired certificate"},
        {{POP3, true, "127.0.0.3", TLS_MODE_OPTIONAL, "localhost"}, MAIL_TLS_FAILED, self_signed,
         "POP3 on the implicit-TLS port, Optional: a self-signed certificate"},
        {{POP3, false, "127.0.0.4", TLS_MODE_OPTIONAL, "localhost"}, MAIL_TLS_FAILED, other_name,
         "POP3 STLS, Optional: a certificate for another name"},
        {{POP3, true, "127.0.0.4", TLS_MODE_CERTIFIED, "localhost"}, MAIL_TLS_FAILED, other_name,
         "POP3, Certified: a certificate for another name"},
        {{POP3, false, "127.0.0.1", TLS_MODE_OPTIONAL, "localhost"}, MAIL_OK, nullptr,
         "POP3 STLS, Optional: the good certificate"},
        {{POP3, false, "127.0.0.1", TLS_MODE_REQUIRED, ""}, MAIL_OK, nullptr,
         "POP3, no server name: the certificate names 127.0.0.1"},
        {{POP3, true, "127.0.0.5", TLS_MODE_REQUIRED, nullptr}, MAIL_TLS_FAILED, other_address,
         "POP3, no server name: the good certificate does not name 127.0.0.5"},
        {{IMAP, false, "127.0.0.2", TLS_MODE_OPTIONAL, "localhost"}, MAIL_TLS_FAILED, expired,
         "IMAP STARTTLS, Optional: an expired certificate"},
        {{IMAP, true, "127.0.0.3", TLS_MODE_OPTIONAL, "localhost"}, MAIL_TLS_FAILED, self_signed,
         "IMAP on the implicit-TLS port, Optional: a self-signed certificate"},
        {{IMAP, false, "127.0.0.4", TLS_MODE_OPTIONAL, "localhost"}, MAIL_TLS_FAILED, other_name,
         "IMAP STARTTLS, Optional: a certificate for another name"},
        {{IMAP, true, "127.0.0.1", TLS_MODE_OPTIONAL, "localhost"}, MAIL_OK, nullptr,
         "IMAP on the implicit-TLS port, Optional: the good certificate"},
        {{IMAP, false, "127.0.0.1", TLS_MODE_CERTIFIED, nullptr}, MAIL_OK, nullptr,
         "IMAP, Certified, no server name: the certificate names 127.0.0.1"},
        {{IMAP, false, "127.0.0.5", TLS_MODE_REQUIRED, ""}, MAIL_TLS_FAILED, other_address,
         "IMAP, no server name: the good certificate does not name 127.0.0.5"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string user = own_user("cert-row-" + std::to_string(++n));
        std::unique_ptr<MailSession> s = session_for(peers, row.account);
        String t;
        EXPECT_EQ(s->connect(address_of(row.account.address), s8(user), s8(peers.value("MAIL_ANY_PASSWORD")), &t,
                             row.account.name),
                  row.result)
            << str(t);
        const std::string transcript = str(t);
        if (row.result == MAIL_OK) {
            EXPECT_NE(s->auth_method, 0u) << transcript;
            s->logout(nullptr);
            continue;
        }
        EXPECT_TRUE(contains(transcript, row.verdict)) << transcript;
        EXPECT_FALSE(login_line_in(transcript)) << transcript;
        EXPECT_EQ(s->socket.handle, -1) << "the conversation ends at the refused certificate";
        s->logout(nullptr);
        EXPECT_FALSE(dovecot_saw_user(peers, user)) << "the user name reached the server";
    }
}

TEST(MailCredentialsPeer, ASelfSignedServerIsTrustedThroughTheUsersOwnRoots)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string folder = test_world::temp_folder("roots");
    ASSERT_FALSE(folder.empty());
    pf_cert_user_roots_location_set(folder.c_str());
    struct Restore {
        ~Restore()
        {
            pf_cert_user_roots_location_set(nullptr);
            tls_trust_store_set(test_peers::env().value("PEERS_CA").c_str());
        }
    } restore;
    const Account accounts[] = {
        {POP3, false, "127.0.0.3", TLS_MODE_OPTIONAL, "localhost"},
        {IMAP, true, "127.0.0.3", TLS_MODE_REQUIRED, "localhost"},
    };
    for (const bool trusted : {false, true}) {
        if (trusted)
            std::filesystem::copy_file(std::filesystem::path(peers.value("PEERS_DIR")) / "self-signed.pem",
                                       std::filesystem::path(folder) / "mail-server.pem");
        ASSERT_TRUE(tls_trust_store_set(nullptr)); // the ROOT store: the system's and the user's
        for (const Account& a : accounts) {
            SCOPED_TRACE(std::string(a.protocol == IMAP ? "IMAP" : "POP3") + (trusted ? ", trusted" : ", unknown"));
            std::unique_ptr<MailSession> s = session_for(peers, a);
            String t;
            EXPECT_EQ(s->connect(address_of(a.address), s8(own_user("roots")), s8(peers.value("MAIL_ANY_PASSWORD")),
                                 &t, a.name),
                      trusted ? MAIL_OK : MAIL_TLS_FAILED)
                << str(t);
            s->logout(nullptr);
        }
    }
}

TEST(MailCredentialsPeer, LineBreaksAndZeroBytesInArgumentsAreRefusedBeforeAnythingIsSent)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string password = peers.value("MAIL_ANY_PASSWORD");
    struct Row {
        Protocol protocol;
        std::string user_tail; // after the row's own user name
        std::string password;
        const char* what;
        const char* note;
    };
    // Over TLS the plain login comes first: PASS carries the password as
    // written, so a line break in it would run a command of its own
    // (DELE 1 before QUIT deletes a message).
    const Row rows[] = {
        {POP3, "", password + "\r\nDELE 1", "password", "POP3: a command after the password"},
        {POP3, "\r\nDELE 1", password, "user name", "POP3: a command after the user name"},
        {POP3, "", password + std::string("\0x", 2), "password", "POP3: a zero byte in the password"},
        {POP3, "\nDELE 1", password, "user name", "POP3: a bare LF in the user name"},
        {IMAP, "", password + "\r\nA9 DELETE INBOX", "password", "IMAP: a command after the password"},
        {IMAP, std::string("\0x", 2), password, "user name", "IMAP: a zero byte in the user name"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string user = own_user("argument-row-" + std::to_string(++n));
        mailbox_fill(peers, user, 2);
        const Account account{row.protocol, false, "127.0.0.1", TLS_MODE_REQUIRED, "localhost"};
        std::unique_ptr<MailSession> s = session_for(peers, account);
        String t;
        EXPECT_EQ(s->connect(address_of(account.address), s8(user + row.user_tail), s8(row.password), &t,
                             account.name),
                  MAIL_INVALID_PARAMETER);
        EXPECT_EQ(str(t), std::string(">Refused: the ") + row.what + " holds a line break or a zero byte.\r\n");
        s->logout(nullptr);
        // Connected first and logging in afterwards: the same refusal, and
        // the conversation still in step (nothing stray was sent).
        s = session_for(peers, account);
        t.clear();
        ASSERT_EQ(s->connect(address_of(account.address), String(), String(), &t, account.name), MAIL_OK) << str(t);
        t.clear();
        EXPECT_EQ(s->login(s8(user + row.user_tail), s8(row.password), &t), MAIL_INVALID_PARAMETER);
        EXPECT_EQ(str(t), std::string(">Refused: the ") + row.what + " holds a line break or a zero byte.\r\n");
        EXPECT_EQ(s->login(s8(user), s8(password), nullptr), MAIL_OK);
        int32_t count = -1;
        EXPECT_EQ(s->inbox_open(count, nullptr), MAIL_OK);
        EXPECT_EQ(count, 2);
        s->logout(nullptr);
        EXPECT_EQ(doveadm_messages(peers, user), 2) << "the mailbox keeps its messages";
    }

    // Folder names on an IMAP session that is logged in.
    const std::string user = own_user("argument-folders");
    mailbox_fill(peers, user, 2);
    IMAP_SSL_Session imap;
    imap.socket.remote_port = peers.port("IMAPS_PORT");
    imap.implicit_tls_port = imap.socket.remote_port;
    imap.tls_mode = TLS_MODE_REQUIRED;
    ASSERT_EQ(imap.connect(address_of("127.0.0.1"), s8(user), s8(password), nullptr, "localhost"), MAIL_OK);
    int32_t count = -1;
    EXPECT_EQ(imap.folder_select(s8("INBOX\r\nA9 DELETE INBOX"), nullptr, count), MAIL_INVALID_PARAMETER);
    ASSERT_EQ(imap.inbox_open(count, nullptr), MAIL_OK);
    EXPECT_EQ(imap.message_move(1, s8("Trash\r\nA9 EXPUNGE"), nullptr), MAIL_INVALID_PARAMETER);
    EXPECT_EQ(imap.message_move(1, s8(std::string("Trash\0", 6)), nullptr), MAIL_INVALID_PARAMETER);
    EXPECT_EQ(imap.noop(), MAIL_OK);
    EXPECT_EQ(imap.deleted_pending, 0);
    imap.logout(nullptr);
    EXPECT_EQ(doveadm_messages(peers, user), 2);
}

TEST(MailCredentialsPeer, SmtpRefusesLineBreaksInTheLoginAndTheSender)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    struct Row {
        std::string user;
        std::string password;
        std::string sender; // empty: the message's From
        uint32_t error;
        const char* refusal; // in the error's detail
        const char* note;
    };
    const std::string pw = peers.value("SMTP_PASSWORD");
    const std::string alice = peers.value("SMTP_USER");
    const Row rows[] = {
        {alice + "\r\nMAIL FROM:<evil@example.test>", pw, "", 3010, ">Refused: the user name holds",
         "a command after the user name"},
        {alice, pw + std::string("\0", 1) + "other", "", 3010, ">Refused: the password holds",
         "a zero byte would make another PLAIN field"},
        {alice, pw, "<sender@example.test> SIZE=10\r\nRCPT TO:<evil@example.test>", 4565, "not legal",
         "a command after the sender's parameters"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string to = unique_address("argument");
        SMTP_SSL_Connection c;
        c.server_add(s8("localhost"), static_cast<uint32_t>(peers.port("SMTP_PORT")), 1, s8(row.user),
                     s8(row.password));
        c.helo_domain = s8("client.example.test");
        c.tls_mode = TLS_MODE_REQUIRED;
        c.socket.timeout_ms = 20000;
        Email email;
        email.from = s8("Sender <sender@example.test>");
        email.to = s8(to);
        email.recipients.add(s8(to));
        email.subject = s8("refused");
        email.text = s8("body\r\n");
        email.transcript_on = true;
        if (!row.sender.empty())
            email.envelope_sender = s8(row.sender);
        EXPECT_FALSE(c.email_deliver(email, 0));
        EXPECT_EQ(email.error_code, row.error);
        EXPECT_TRUE(contains(str(email.error_transcript), row.refusal)) << str(email.error_transcript);
        c.quit();
        EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), to).empty());
        EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), "evil@example.test").empty());
    }
}

TEST(MailCredentialsPeer, SmtpSendsNoLoginToAServerWhoseCertificateFails)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    struct Restore {
        ~Restore() { tls_trust_store_set(test_peers::env().value("PEERS_CA").c_str()); }
    } restore;
    // Without the test CA the recorder's certificate has an unknown issuer.
    struct Row {
        uint32_t mode;
        bool trusted;
        bool delivered;
        const char* note;
    };
    const Row rows[] = {
        {TLS_MODE_OPTIONAL, true, true, "Optional, the certificate checks out: the login and the message"},
        {TLS_MODE_OPTIONAL, false, false, "Optional, an unknown issuer: no AUTH, no message"},
        {TLS_MODE_REQUIRED, false, false, "Required, an unknown issuer: the same"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ASSERT_TRUE(tls_trust_store_set(row.trusted ? peers.value("PEERS_CA").c_str() : nullptr));
        const std::string to = unique_address("smtp-cert");
        SMTP_SSL_Connection c;
        c.server_add(s8("localhost"), static_cast<uint32_t>(peers.port("SMTP_PORT")), 1, s8(peers.value("SMTP_USER")),
                     s8(peers.value("SMTP_PASSWORD")));
        c.helo_domain = s8("client.example.test");
        c.tls_mode = row.mode;
        c.socket.timeout_ms = 20000;
        Email email;
        email.from = s8("Sender <sender@example.test>");
        email.to = s8(to);
        email.recipients.add(s8(to));
        email.subject = s8("certificate");
        email.text = s8("body\r\n");
        email.transcript_on = true;
        EXPECT_EQ(c.email_deliver(email, 0), row.delivered) << str(email.error_transcript);
        c.quit();
        const std::string t = str(email.transcript);
        EXPECT_EQ(recorded_messages(peers.value("SMTP_DIR"), to).size(), row.delivered ? 1u : 0u);
        if (!row.delivered) {
            EXPECT_EQ(email.error_code, static_cast<uint32_t>(SMTP_STARTTLS_FAILED));
            EXPECT_TRUE(contains(t, ">SSL certificate verification error 20: unable to get local issuer certificate\r\n"))
                << t;
            EXPECT_FALSE(contains(t, ">AUTH")) << t;
            EXPECT_FALSE(contains(t, "MAIL FROM")) << t;
        }
    }
}

TEST(MailCredentialsPeer, APasswordGoesAsGivenWithItsBlanks)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string user = peers.value("MAIL_EDGE_USER");
    const std::string password = peers.value("MAIL_EDGE_PASSWORD");
    ASSERT_EQ(password, " edge pw ");
    struct Row {
        Account account;
        std::string password;
        uint32_t result;
        uint32_t method;
        const char* note;
    };
    const Row rows[] = {
        {{POP3, false, "127.0.0.1", TLS_MODE_REQUIRED, "localhost"}, password, MAIL_OK, AUTH_METHOD_PLAIN_TEXT,
         "POP3 USER/PASS over STLS"},
        {{POP3, false, "127.0.0.1", TLS_MODE_DISABLED, "localhost"}, password, MAIL_OK, AUTH_METHOD_DIGEST_MD5,
         "POP3 DIGEST-MD5 over plain text"},
        {{IMAP, true, "127.0.0.1", TLS_MODE_REQUIRED, "localhost"}, password, MAIL_OK, AUTH_METHOD_PLAIN_TEXT,
         "IMAP LOGIN over TLS"},
        {{IMAP, false, "127.0.0.1", TLS_MODE_DISABLED, "localhost"}, password, MAIL_OK, AUTH_METHOD_DIGEST_MD5,
         "IMAP DIGEST-MD5 over plain text"},
        {{POP3, false, "127.0.0.1", TLS_MODE_REQUIRED, "localhost"}, "edge pw", MAIL_LOGIN_REJECTED, 0,
         "the blanks are part of the password"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::unique_ptr<MailSession> s = session_for(peers, row.account);
        String t;
        EXPECT_EQ(s->connect(address_of(row.account.address), s8(user), s8(row.password), &t, row.account.name),
                  row.result)
            << str(t);
        EXPECT_EQ(s->auth_method, row.method);
        EXPECT_FALSE(contains(str(t), "edge pw")) << str(t);
        s->logout(nullptr);
    }

    // The SMTP login over STARTTLS, with the recorder's users.
    const std::string to = unique_address("edge-blanks");
    SMTP_SSL_Connection c;
    c.server_add(s8("localhost"), static_cast<uint32_t>(peers.port("SMTP_PORT")), 1, s8(user), s8(password));
    c.helo_domain = s8("client.example.test");
    c.tls_mode = TLS_MODE_REQUIRED;
    c.socket.timeout_ms = 20000;
    Email email;
    email.from = s8("Sender <sender@example.test>");
    email.to = s8(to);
    email.recipients.add(s8(to));
    email.subject = s8("edge");
    email.text = s8("body\r\n");
    email.transcript_on = true;
    EXPECT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript) << str(email.transcript);
    c.quit();
    const auto got = recorded_messages(peers.value("SMTP_DIR"), to);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(contains(got[0].envelope, "\"auth\": \"edge\"")) << got[0].envelope;
}
