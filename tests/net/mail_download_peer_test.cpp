// One Dovecot mailbox (tests/peers) downloaded whole by the POP3 and by the
// IMAP session, plain and over TLS: every message must come out byte for
// byte as Dovecot serves it, and the two protocols must agree. The
// messages are the shapes that break readers: 0 bytes, 8-bit bytes, lines
// of 5,000 bytes, lone CRs and LFs, zero bytes, a body holding "\r.\r"
// (hundreds of times, so that reads end right after one), no final line
// break, 5 MB.
//
// What Dovecot does to a message file, and the sessions to what they get:
//   - a lone LF goes out as CR LF in both protocols; a lone CR as it is;
//   - POP3 ends the text with CR LF (adding one when the file has none),
//     then "." CR LF; the session removes that CR LF with the terminator,
//     so a POP3 text lacks the IMAP text's final line break;
//   - POP3 doubles a "." that begins a line; the session keeps the text as
//     transmitted (its owner removes the stuffing);
//   - a zero byte goes out as it is by POP3 and as 0x80 by IMAP (RFC 3501
//     allows no zero byte in a literal); the session turns a zero byte into
//     a blank.
// Each test owns its mailbox (a user name only it uses).

#include "net/kx_imap_session.h"
#include "net/kx_pop3_session.h"

#include "tests/core/support/string_test_support.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// A mailbox of its own for user, emptied, with these message files in new/
// (Dovecot numbers them in the order of their names).
void mailbox_fill(const test_peers::PeersEnv& peers, const std::string& user, const std::vector<std::string>& files)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::path(peers.value("MAIL_DIR")) / user;
    fs::remove_all(home);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(home / "Maildir" / sub);
    for (size_t i = 0; i < files.size(); ++i) {
        const fs::path file = home / "Maildir" / "new" /
                              ("17000000" + std::to_string(10 + i) + ".M" + std::to_string(i) + "P1.download");
        std::ofstream(file, std::ios::binary) << files[i];
    }
    const uid_t uid = static_cast<uid_t>(std::stoi(peers.value("MAIL_UID")));
    const gid_t gid = static_cast<gid_t>(std::stoi(peers.value("MAIL_GID")));
    for (const auto& entry : fs::recursive_directory_iterator(home))
        (void)::chown(entry.path().c_str(), uid, gid);
    (void)::chown(home.c_str(), uid, gid);
}

struct Sample {
    const char* note;
    std::string file;
};

std::vector<Sample> samples()
{
    std::vector<Sample> out;
    const std::string head = "From: a@example.test\r\nTo: b@example.test\r\nSubject: sample\r\n\r\n";
    out.push_back({"0 bytes", ""});
    out.push_back({"one empty line", "\r\n"});
    out.push_back({"no final line break", head + "the last line has no break"});
    out.push_back({"ends with a lone CR", head + "abc\r"});
    std::string eight = head;
    for (int line = 0; line < 20; line++) {
        for (int b = 0x80; b <= 0xFF; b++)
            eight += static_cast<char>(b);
        eight += "\r\n";
    }
    out.push_back({"8-bit bytes", eight});
    std::string long_lines = head;
    for (int line = 0; line < 40; line++)
        long_lines += std::string(5000, static_cast<char>('a' + line % 26)) + "\r\n";
    out.push_back({"lines of 5,000 bytes", long_lines});
    out.push_back({"lone CRs and LFs", head + "a\rb\nc\r\r\nd\n\ne\n\r\nf\rg\r\n\r\rh\n"});
    out.push_back({"zero bytes", head + std::string("z\0y\0\0x\r\n\0\r\n", 11)});
    std::string dots = head;
    while (dots.size() < 400000)
        dots += "abc\r.\rdef\r\n.\r\r\nx\n.\nyz\r.\r";
    out.push_back({"a body holding \"\\r.\\r\" (400 KB)", dots});
    out.push_back({"lines that begin with a dot", head + ".\r\n..\r\n.x\r\nend\r\n"});
    std::string big = head;
    while (big.size() < 5 * 1024 * 1024)
        big += "The quick brown fox jumps over the lazy dog, line after line of it.  0123456789\r\n";
    out.push_back({"5 MB", big});
    return out;
}

// The text Dovecot serves for a message file: a lone LF becomes CR LF.
std::string served(const std::string& file)
{
    std::string out;
    out.reserve(file.size() + file.size() / 16);
    for (size_t i = 0; i < file.size(); i++) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r'))
            out += '\r';
        out += file[i];
    }
    return out;
}

std::string with_zero_bytes_as(std::string s, char c)
{
    for (char& b : s)
        if (b == '\0')
            b = c;
    return s;
}

// The POP3 text with the stuffing of lines that begin with "." removed.
std::string unstuffed(const std::string& pop3)
{
    std::string out = pop3;
    if (out.compare(0, 2, "..") == 0)
        out.erase(0, 1);
    for (size_t at = 0; (at = out.find("\r\n..", at)) != std::string::npos; at += 3)
        out.erase(at + 2, 1);
    return out;
}

std::string without_final_break(std::string s)
{
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0)
        s.resize(s.size() - 2);
    return s;
}

std::vector<std::string> pop3_download(const test_peers::PeersEnv& peers, const std::string& user, bool tls)
{
    POP3_SSL_Session s;
    s.socket.remote_port = peers.port(tls ? "POP3S_PORT" : "POP3_PORT");
    s.implicit_tls_port = peers.port("POP3S_PORT");
    s.socket.timeout_ms = 20000;
    s.tls_mode = tls ? TLS_MODE_REQUIRED : TLS_MODE_DISABLED;
    std::vector<std::string> out;
    String t;
    const uint32_t r =
        s.connect(IP_Address(127, 0, 0, 1), make(user), make(peers.value("MAIL_ANY_PASSWORD")), &t, "localhost");
    EXPECT_EQ(r, MAIL_OK) << text(t);
    int32_t count = -1;
    EXPECT_EQ(s.inbox_open(count, &t), MAIL_OK) << text(t);
    for (int n = 1; n <= count; n++) {
        String message;
        String response;
        EXPECT_EQ(s.message_retrieve(n, message, &response), MAIL_OK) << n << ": " << text(response);
        EXPECT_EQ(s.message_complete, 1) << n;
        out.push_back(text(message));
    }
    EXPECT_TRUE(s.logout(nullptr));
    return out;
}

std::vector<std::string> imap_download(const test_peers::PeersEnv& peers, const std::string& user, bool tls)
{
    IMAP_SSL_Session s;
    s.socket.remote_port = peers.port(tls ? "IMAPS_PORT" : "IMAP_PORT");
    s.implicit_tls_port = peers.port("IMAPS_PORT");
    s.socket.timeout_ms = 20000;
    s.tls_mode = tls ? TLS_MODE_REQUIRED : TLS_MODE_DISABLED;
    std::vector<std::string> out;
    String t;
    const uint32_t r =
        s.connect(IP_Address(127, 0, 0, 1), make(user), make(peers.value("MAIL_ANY_PASSWORD")), &t, "localhost");
    EXPECT_EQ(r, MAIL_OK) << text(t);
    int32_t count = -1;
    EXPECT_EQ(s.inbox_open(count, &t), MAIL_OK) << text(t);
    for (int n = 1; n <= count; n++) {
        String message;
        String response;
        EXPECT_EQ(s.message_retrieve(n, message, &response), MAIL_OK) << n << ": " << text(response);
        EXPECT_EQ(s.message_complete, 1) << n;
        out.push_back(text(message));
    }
    EXPECT_TRUE(s.logout(nullptr));
    return out;
}

// Where two texts first differ, for a failure message.
std::string first_difference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

} // namespace

TEST(MailDownloadPeer, Pop3AndImapGetTheSameBytesOfEveryMessage)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string user = "download-same";
    const std::vector<Sample> cases = samples();
    std::vector<std::string> files;
    for (const Sample& c : cases)
        files.push_back(c.file);
    mailbox_fill(peers, user, files);

    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "plain");
        const std::vector<std::string> pop3 = pop3_download(peers, user, tls);
        const std::vector<std::string> imap = imap_download(peers, user, tls);
        ASSERT_EQ(pop3.size(), cases.size());
        ASSERT_EQ(imap.size(), cases.size());
        for (size_t i = 0; i < cases.size(); i++) {
            SCOPED_TRACE(cases[i].note);
            const std::string expected = served(cases[i].file);
            const std::string want_imap = with_zero_bytes_as(expected, '\x80');
            const std::string want_pop3 = without_final_break(with_zero_bytes_as(expected, ' '));
            const std::string pop3_text = unstuffed(pop3[i]);
            EXPECT_TRUE(imap[i] == want_imap) << "IMAP: " << first_difference(imap[i], want_imap);
            EXPECT_TRUE(pop3_text == want_pop3) << "POP3: " << first_difference(pop3_text, want_pop3);
            // The two agree but for the final line break (and the zero
            // bytes, which the servers' two protocols send differently).
            if (expected.find('\0') == std::string::npos) {
                EXPECT_TRUE(pop3_text == without_final_break(imap[i]))
                    << "POP3 and IMAP: " << first_difference(pop3_text, without_final_break(imap[i]));
            }
        }
    }
}
