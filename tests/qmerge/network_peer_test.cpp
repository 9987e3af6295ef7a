// The sending and network built-ins against the real peers (tests/peers):
// http_fetch and http_post against httpd.py (the form read back by python3
// `email` beside the same fields sent by `curl --form-string`),
// mailbox_count against dovecot's POP3 (doveadm as the reference) and
// email_send through the mailing's SMTP settings to the recorder.

#include "qmerge_sending_host.h"
#include "qmerge_test_host.h"

#include "net/kx_tls.h"
#include "tests/support/command_output.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qmerge_test;

namespace {

const test_peers::PeersEnv& network_peers()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    if (peers.ok())
        kx::tls_trust_store_set(peers.value("PEERS_CA").c_str());
    return peers;
}

std::string http_base(const test_peers::PeersEnv& peers)
{
    return "http://127.0.0.1:" + peers.value("HTTP_PORT");
}

TEST(QMergeNetworkPeer, HttpFetch)
{
    const test_peers::PeersEnv& peers = network_peers();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string http = http_base(peers);
    const std::string https = "https://localhost:" + peers.value("HTTPS_PORT");
    TestHost host;
    host.bind({{"http", txt(http.c_str())}, {"https", txt(https.c_str())}});

    EXPECT_EQ(merge(host, "[[http_fetch(http + \"/sized/10\")]]").text, "0123456789");
    EXPECT_EQ(merge(host, "[[http_fetch(\" \" + https + \"/chunked/12\")]]").text, "012345678901");
    // Redirects are followed, never from https down to http.
    EXPECT_EQ(merge(host, "[[http_fetch(http + \"/chain/3\")]]").text, "chain end");
    host.bind({{"down", txt((https + "/redirect/302?to=" + http + "/sized/4").c_str())}});
    EXPECT_EQ(merge(host, "[[http_fetch(down)]]|").text, "|");

    // The caller's header lines go after the client's own; a User-Agent of
    // the caller's replaces the client's; an empty line passes nothing.
    std::string echo = merge(host, "[[http_fetch(http + \"/echo\", \"X-Probe: one\nX-Other: two\r\n\r\nX-Late: 3\")]]").text;
    EXPECT_NE(echo.find("\r\nX-Probe: one\r\nX-Other: two\r\nX-Late: 3\r\n\r\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\r\nUser-Agent: Korvex "), std::string::npos) << echo;
    echo = merge(host, "[[http_fetch(http + \"/echo\", \"User-Agent: mine\")]]").text;
    EXPECT_EQ(echo.find("Korvex"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\r\nUser-Agent: mine\r\n"), std::string::npos) << echo;

    // A body beyond the size of a template text ends the run with the
    // interpreter's size-limit error.
    host.limits.text_bytes = 1000;
    EXPECT_EQ(merge(host, "[[http_fetch(http + \"/sized/1000\")]]").text.size(), 1000u);
    const Merged big = merge(host, "[[http_fetch(http + \"/sized/5000\")]]");
    EXPECT_EQ(big.status, QM_ERROR);
    EXPECT_EQ(big.message, "Size limit reached: a text grew beyond 1000 bytes.");
}

// The fields as python3 `email` reads a multipart/form-data request (the
// whole request as /echo returns it): one "name=value" JSON pair a line.
std::string form_fields(const std::string& request)
{
    const std::string path = "/tmp/qmerge-form-" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary) << request;
    const std::string script = R"PY(
import email, email.policy, json, sys
raw = open(sys.argv[1], 'rb').read()
head, _, body = raw.partition(b'\r\n\r\n')
ctype = [l.split(b':', 1)[1].strip() for l in head.split(b'\r\n') if l.lower().startswith(b'content-type:')][0]
msg = email.message_from_bytes(b'Content-Type: ' + ctype + b'\r\n\r\n' + body, policy=email.policy.HTTP)
for part in msg.iter_parts():
    print(json.dumps([part.get_param('name', header='content-disposition'), part.get_payload(decode=True).decode('utf-8')]))
)PY";
    const std::string out =
        test_support::command_output("/usr/bin/python3 -c \"$(cat <<'EOF'\n" + script + "\nEOF\n)\" " + path);
    std::filesystem::remove(path);
    return out;
}

TEST(QMergeNetworkPeer, HttpPostIsReadLikeCurlsForm)
{
    const test_peers::PeersEnv& peers = network_peers();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string url = http_base(peers) + "/echo";
    // A value that holds the usual boundary, lines, UTF-8 and an empty one.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"plain", "value"},
        {"clash", "--AaB03x\r\n--AaB03x--"},
        {"lines", "one\r\ntwo\nthree"},
        {"utf8", "Gr\xC3\xBC\xC3\x9F""e"},
        {"empty", ""},
    };
    TestHost host;
    host.bind({{"url", txt(url.c_str())}});
    std::string call = "[[http_post(url";
    std::string curl = "curl -s -o /tmp/qmerge-curl-" + std::to_string(::getpid()) + " ";
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string n = "n" + std::to_string(i), v = "v" + std::to_string(i);
        host.variable_define(n.c_str(), txt(fields[i].first.c_str()));
        host.variable_define(v.c_str(), txt(fields[i].second.c_str()));
        call += ", " + n + ", " + v;
        curl += "--form-string \"$(printf '%s' '" + fields[i].first + "')=$(printf '%s' '" + fields[i].second + "')\" ";
    }
    call += ")]]";
    const Merged m = merge(host, call);
    ASSERT_EQ(m.status, QM_OK) << m.message;
    ASSERT_EQ(m.text.rfind("POST /echo ", 0), 0u) << m.text;

    // curl's request for the same fields, through the same server.
    const std::string curl_file = "/tmp/qmerge-curl-" + std::to_string(::getpid());
    test_support::command_output(curl + "'" + url + "'");
    const std::string curl_request = test_support::read_whole_file(curl_file);
    std::filesystem::remove(curl_file);
    ASSERT_FALSE(curl_request.empty());

    const std::string ours = form_fields(m.text);
    EXPECT_EQ(ours, form_fields(curl_request));
    EXPECT_EQ(test_support::text_lines(ours).size(), fields.size()) << ours;
    EXPECT_NE(ours.find("[\"clash\", \"--AaB03x\\r\\n--AaB03x--\"]"), std::string::npos) << ours;
}

// A mailbox of its own for user, with count messages in new/.
void qmerge_mailbox_fill(const test_peers::PeersEnv& peers, const std::string& user, int count)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::path(peers.value("MAIL_DIR")) / user;
    fs::remove_all(home);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(home / "Maildir" / sub);
    for (int i = 0; i < count; ++i)
        std::ofstream(home / "Maildir" / "new" / ("17000000" + std::to_string(10 + i) + ".Q" + std::to_string(i) +
                                                 "P" + std::to_string(::getpid()) + ".peers"),
                      std::ios::binary)
            << "From: a@example.test\r\nSubject: " << i << "\r\n\r\nbody\r\n";
    const uid_t uid = static_cast<uid_t>(std::stoi(peers.value("MAIL_UID")));
    const gid_t gid = static_cast<gid_t>(std::stoi(peers.value("MAIL_GID")));
    for (const auto& entry : fs::recursive_directory_iterator(home))
        (void)::chown(entry.path().c_str(), uid, gid);
    (void)::chown(home.c_str(), uid, gid);
}

TEST(QMergeNetworkPeer, MailboxCountOverPop3)
{
    const test_peers::PeersEnv& peers = network_peers();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string user = "qmerge-count-" + std::to_string(::getpid());
    qmerge_mailbox_fill(peers, user, 3);
    const std::string doveadm = test_support::command_output("doveadm -c '" + peers.value("DOVECOT_CONF") +
                                                             "' mailbox status -u '" + user + "' messages INBOX");
    ASSERT_EQ(doveadm, "INBOX messages=3\n");

    TestHost host;
    host.bind({{"server", txt(("localhost:" + peers.value("POP3_PORT")).c_str())},
               {"user", txt(user.c_str())},
               {"password", txt(peers.value("MAIL_ANY_PASSWORD").c_str())}});
    EXPECT_EQ(merge(host, "[[mailbox_count(server, user, password)]]|[[mailbox_count(server, user, \"wrong\")]]").text,
              "3|-2");

    // The server offers STLS, so the login goes over TLS, whose check
    // fails when the test CA is not trusted: no login, -2.
    kx::tls_trust_store_set("/etc/ssl/certs/ca-certificates.crt");
    const std::string untrusted = merge(host, "[[mailbox_count(server, user, password)]]").text;
    kx::tls_trust_store_set(peers.value("PEERS_CA").c_str());
    EXPECT_EQ(untrusted, "-2");
}

TEST(QMergeNetworkPeer, EmailSendThroughTheMailing)
{
    const test_peers::PeersEnv& peers = network_peers();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string to = test_support::unique_address("qmerge-send");
    TestHost host;
    SendingHost mailing;
    mailing.smtp_host = "localhost";
    mailing.smtp_port = peers.port("SMTP_PORT");
    mailing.tls_mode = kx::TLS_MODE_CERTIFIED;
    host.host = &mailing;
    host.bind({{"to", txt(("Ann <" + to + ">").c_str())}});
    const Merged m = merge(host, "[[email_send(\"sender@example.test\", to, \"Hello there\r\n\", "
                                 "\"Subject: Hello\r\nX-Run: qmerge\r\n\", \"notes.txt\r\nline one\r\nline two\")]]");
    ASSERT_EQ(m.status, QM_OK) << m.message;
    EXPECT_EQ(m.text, "1") << text(host.log.collected);

    const auto got = test_support::recorded_messages(peers.value("SMTP_DIR"), to);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].envelope.find("\"tls\": true"), std::string::npos) << got[0].envelope;
    const std::string path = "/tmp/qmerge-sent-" + std::to_string(::getpid()) + ".eml";
    std::ofstream(path, std::ios::binary) << got[0].data;
    const std::string read = test_support::command_output(
        "/usr/bin/python3 -c \"import email,email.policy,sys; m=email.message_from_binary_file(open(sys.argv[1],'rb'),"
        "policy=email.policy.default); print(m['Subject']); print(m['X-Run']); "
        "print(m.get_body(('plain',)).get_content().strip()); a=list(m.iter_attachments()); "
        "print(a[0].get_filename()); print(a[0].get_content().replace(chr(13),''))\" " +
        path);
    std::filesystem::remove(path);
    EXPECT_EQ(read, "Hello\nqmerge\nHello there\nnotes.txt\nline one\nline two\n");

    // A refused delivery is false, with the connection's reason in the log.
    host.log.collected.free();
    const std::string refused = test_support::unique_address("rcpt-550");
    host.bind({{"to", txt(refused.c_str())}});
    EXPECT_EQ(merge(host, "[[email_send(\"sender@example.test\", to, \"x\")]]").text, "0");
    EXPECT_EQ(text(host.log.collected).rfind(">email_send() failed:\r\n", 0), 0u) << text(host.log.collected);
}

} // namespace
