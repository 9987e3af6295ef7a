// The POP3 session against dovecot (tests/peers): every login it serves
// (USER/PASS, APOP, CRAM-MD5, DIGEST-MD5), STLS and implicit TLS, the
// transaction commands, and the server's state afterwards through doveadm.
// Each test owns a mailbox of its own (a user name only it uses).

#include "net/kx_pop3_session.h"

#include "tests/core/support/string_test_support.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using string_test::make;
using string_test::text;

namespace {

const test_peers::PeersEnv& peers_with_trust()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    if (peers.ok())
        tls_trust_store_set(peers.value("PEERS_CA").c_str());
    return peers;
}

// A mailbox of its own for user, emptied, with these messages in new/.
void mailbox_fill(const test_peers::PeersEnv& peers, const std::string& user, const std::vector<std::string>& messages)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::path(peers.value("MAIL_DIR")) / user;
    fs::remove_all(home);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(home / "Maildir" / sub);
    for (size_t i = 0; i < messages.size(); ++i) {
        const fs::path file = home / "Maildir" / "new" / ("17000000" + std::to_string(10 + i) + ".M" +
                                                          std::to_string(i) + "P" + std::to_string(getpid()) + ".peers");
        std::ofstream(file, std::ios::binary) << messages[i];
    }
    const uid_t uid = static_cast<uid_t>(std::stoi(peers.value("MAIL_UID")));
    const gid_t gid = static_cast<gid_t>(std::stoi(peers.value("MAIL_GID")));
    for (const auto& entry : fs::recursive_directory_iterator(home))
        (void)::chown(entry.path().c_str(), uid, gid);
    (void)::chown(home.c_str(), uid, gid);
}

// The number of messages doveadm sees in the user's INBOX, -1 on failure.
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

std::string message(int i, size_t body_bytes)
{
    std::string m = "From: Sender <sender@example.test>\r\nTo: user@example.test\r\nSubject: peer " +
                    std::to_string(i) + "\r\nMessage-ID: <pop3-" + std::to_string(i) + "@example.test>\r\n\r\n";
    // Lines of 70 characters, one that starts with a dot (stuffed on the wire).
    m += ".leading dot\r\n";
    while (m.size() < body_bytes)
        m += std::string(68, static_cast<char>('a' + i % 26)) + "\r\n";
    return m;
}

void prepare(POP3_SSL_Session& s, int port, TlsMode mode)
{
    s.socket.remote_port = port;
    s.socket.timeout_ms = 10000;
    s.tls_mode = mode;
}

std::string unstuffed(const String& m)
{
    std::string out = text(m);
    for (size_t at = 0; (at = out.find("\r\n..", at)) != std::string::npos; at += 3)
        out.erase(at + 2, 1);
    if (out.compare(0, 2, "..") == 0)
        out.erase(0, 1);
    return out;
}

} // namespace

TEST(Pop3Peer, DownloadsOverStlsChecksSizesAndIdsAndDeletes)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string user = "pop3-stls";
    const std::vector<std::string> messages = {message(1, 300), message(2, 40000), message(3, 5000)};
    mailbox_fill(peers, user, messages);

    POP3_SSL_Session s;
    prepare(s, peers.port("POP3_PORT"), TLS_MODE_REQUIRED);
    const std::string password = peers.value("MAIL_ANY_PASSWORD");
    String t;
    ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), make(user), make(password), &t, "localhost"), MAIL_OK) << text(t);
    EXPECT_TRUE(s.tls.active());
    EXPECT_EQ(s.auth_method, AUTH_METHOD_PLAIN_TEXT); // USER/PASS inside TLS
    EXPECT_NE(text(t).find(">STLS\r\n+OK"), std::string::npos) << text(t);
    EXPECT_NE(text(t).find(">SSL negotiated, "), std::string::npos) << text(t);
    EXPECT_NE(text(t).find(">PASS *\r\n+OK"), std::string::npos) << text(t);
    EXPECT_EQ(text(t).find(password), std::string::npos);

    int32_t count = 0;
    ASSERT_EQ(s.inbox_open(count, &t), MAIL_OK);
    ASSERT_EQ(count, 3);
    std::vector<std::string> uids;
    for (int n = 1; n <= 3; ++n) {
        const std::string& expected = messages[static_cast<size_t>(n - 1)];
        EXPECT_EQ(s.message_size(n, nullptr), static_cast<int32_t>(expected.size())) << n;
        String uid;
        ASSERT_TRUE(s.message_uid(n, uid, nullptr)) << n;
        EXPECT_FALSE(uid.length == 0);
        uids.push_back(text(uid));
        String m;
        String response;
        ASSERT_EQ(s.message_retrieve(n, m, &response), MAIL_OK) << n;
        EXPECT_EQ(s.message_complete, 1);
        EXPECT_EQ(text(response).rfind("+OK", 0), 0u);
        // As transmitted: the leading dot doubled; the text itself unchanged.
        EXPECT_NE(text(m).find("\r\n..leading dot\r\n"), std::string::npos);
        EXPECT_EQ(unstuffed(m), expected.substr(0, expected.size() - 2)) << n;
    }
    EXPECT_NE(uids[0], uids[1]);
    EXPECT_NE(uids[1], uids[2]);

    // TOP through the command: the header and no body line.
    String top;
    bool ok = false;
    EXPECT_EQ(s.command("TOP 1 0", ok, &top, POP3_MULTI_LINE), MAIL_OK);
    EXPECT_TRUE(ok);
    EXPECT_NE(text(top).find("Subject: peer 1\r\n"), std::string::npos);
    EXPECT_EQ(text(top).find("leading dot"), std::string::npos);

    EXPECT_TRUE(s.message_delete(2, &t));
    EXPECT_EQ(s.noop(), MAIL_OK);
    EXPECT_TRUE(s.logout(&t));
    EXPECT_EQ(doveadm_messages(peers, user), 2);

    // The ids stay the same in the next session.
    POP3_SSL_Session again;
    prepare(again, peers.port("POP3_PORT"), TLS_MODE_CERTIFIED);
    ASSERT_EQ(again.connect(IP_Address(127, 0, 0, 1), make(user), make(password), nullptr, "localhost"), MAIL_OK);
    String uid;
    ASSERT_TRUE(again.message_uid(2, uid, nullptr));
    EXPECT_EQ(text(uid), uids[2]);
}

TEST(Pop3Peer, EveryLoginDovecotServes)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string user = "pop3-logins";
    mailbox_fill(peers, user, {message(1, 200)});
    const std::string password = peers.value("MAIL_ANY_PASSWORD");
    const int port = peers.port("POP3_PORT");

    // Over plain text the strongest mechanism on offer: DIGEST-MD5, with
    // the server's proof checked.
    {
        POP3_SSL_Session s;
        prepare(s, port, TLS_MODE_DISABLED);
        String t;
        ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), make(user), make(password), &t, "localhost"), MAIL_OK)
            << text(t);
        EXPECT_EQ(s.auth_method, AUTH_METHOD_DIGEST_MD5);
        EXPECT_TRUE(s.mechanism_supported("CRAM-MD5"));
        EXPECT_EQ(text(t).find("USER"), std::string::npos);
    }
    // Each mechanism on its own, right and wrong password.
    using Login = uint32_t (*)(POP3_SSL_Session&, const std::string&, const std::string&);
    struct Mechanism {
        const char* name;
        Login login;
        uint32_t method;
    } mechanisms[] = {
        {"CRAM-MD5",
         [](POP3_SSL_Session& s, const std::string& u, const std::string& p) {
             return cram_login(s, s, AUTH_METHOD_CRAM_MD5, make(u), make(p), nullptr);
         },
         AUTH_METHOD_CRAM_MD5},
        {"DIGEST-MD5",
         [](POP3_SSL_Session& s, const std::string& u, const std::string& p) {
             return digest_md5_login(s, s, "pop", make(u), make(p), nullptr);
         },
         AUTH_METHOD_DIGEST_MD5},
        {"APOP",
         [](POP3_SSL_Session& s, const std::string& u, const std::string& p) {
             return apop_login(s, s, s.apop_timestamp, make(u), make(p), nullptr);
         },
         AUTH_METHOD_APOP},
    };
    for (const Mechanism& m : mechanisms) {
        for (bool right : {true, false}) {
            POP3_SSL_Session s;
            prepare(s, port, TLS_MODE_DISABLED);
            ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), String(), String(), nullptr, "localhost"), MAIL_OK);
            EXPECT_FALSE(s.apop_timestamp.length == 0); // dovecot's greeting carries one
            EXPECT_EQ(m.login(s, user, right ? password : "wrong"), right ? MAIL_OK : MAIL_LOGIN_REJECTED) << m.name;
            EXPECT_EQ(s.auth_method, right ? m.method : AUTH_METHOD_NONE) << m.name;
        }
    }
    // A password with a blank, USER/PASS inside TLS.
    {
        POP3_SSL_Session s;
        prepare(s, port, TLS_MODE_REQUIRED);
        s.secure_only = 0;
        ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), make(peers.value("MAIL_USER2")),
                            make(peers.value("MAIL_PASSWORD2")), nullptr, "localhost"),
                  MAIL_OK);
        EXPECT_EQ(s.auth_method, AUTH_METHOD_PLAIN_TEXT);
    }
    // A wrong password over TLS: USER/PASS refused, then DIGEST-MD5 refused.
    {
        POP3_SSL_Session s;
        prepare(s, port, TLS_MODE_REQUIRED);
        String t;
        EXPECT_EQ(s.connect(IP_Address(127, 0, 0, 1), make(user), make("wrong"), &t, "localhost"),
                  MAIL_LOGIN_REJECTED);
        EXPECT_NE(text(t).find(">PASS *\r\n-ERR"), std::string::npos) << text(t);
        EXPECT_NE(text(t).find(">AUTH DIGEST-MD5\r\n"), std::string::npos) << text(t);
    }
}

TEST(Pop3Peer, ImplicitTlsAndTheMailboxCount)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string user = "pop3-implicit";
    mailbox_fill(peers, user, {message(1, 100), message(2, 100)});
    const std::string password = peers.value("MAIL_ANY_PASSWORD");

    POP3_SSL_Session s;
    prepare(s, peers.port("POP3S_PORT"), TLS_MODE_CERTIFIED);
    s.implicit_tls_port = peers.port("POP3S_PORT");
    String t;
    ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), make(user), make(password), &t, "localhost"), MAIL_OK) << text(t);
    EXPECT_TRUE(s.tls.active());
    EXPECT_EQ(text(t).find("STLS"), std::string::npos);
    int32_t count = 0;
    EXPECT_EQ(s.inbox_open(count, nullptr), MAIL_OK);
    EXPECT_EQ(count, 2);
    s.logout(nullptr);

    EXPECT_EQ(pop3_mailbox_count(make("localhost:" + peers.value("POP3_PORT")), make(user), make(password)), 2);
    EXPECT_EQ(pop3_mailbox_count(make("127.0.0.1:" + peers.value("POP3_PORT")), make(user), make("wrong")), -2);
}

TEST(Pop3Peer, RequiredTlsThatFailsSendsNoCredential)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    // dovecot's certificate names localhost: under another name the check fails.
    for (TlsMode mode : {TLS_MODE_REQUIRED, TLS_MODE_CERTIFIED}) {
        POP3_SSL_Session s;
        prepare(s, peers.port("POP3_PORT"), mode);
        String t;
        EXPECT_EQ(s.connect(IP_Address(127, 0, 0, 1), make("pop3-refused"), make("secret"), &t, "wrong.example.test"),
                  MAIL_TLS_FAILED)
            << text(t);
        EXPECT_EQ(text(t).find("USER"), std::string::npos) << text(t);
        EXPECT_EQ(text(t).find("AUTH"), std::string::npos) << text(t);
        EXPECT_EQ(s.login(make("pop3-refused"), make("secret"), &t), MAIL_TLS_FAILED);
    }
}
