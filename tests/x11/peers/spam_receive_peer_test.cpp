// The spam filter as a new user meets it: the ordinary mail of the spam
// corpus (tests/message/spam_corpus/ham: mail in Greek, Russian, Hebrew,
// Arabic, Chinese and Japanese, a newsletter, a list digest, a reply,
// photos, notifications, machine-made HTML, a note to oneself, mail to an
// alias, a NAS's report), addressed to the case's Dovecot user and dated
// now, is received over IMAP and over POP3 by the real program with the
// default spam settings
// (its DNS the peers' unbound, as a user's machine has one). Each message
// lands where those defaults put it: the mail in every script and the
// other everyday kinds in the Inbox, with no symbol line; the kinds the
// defaults file away on purpose (the README and the penalties' balloons
// say which) in Spam or Quarantine, with the line that says why.

#include "tests/x11/peers/peer_client.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

class SpamReceivePeerTest : public PeerClientTest {
protected:
    // Seeds the corpus, receives it over the protocol (0 POP3, 1 IMAP) and
    // checks where each message went.
    void receive_and_check(int32_t protocol);

    void SetUp() override
    {
        PeerClientTest::SetUp();
        if (HasFatalFailure())
            return;
        // The user's DNS settings name the peers' unbound: the built-in
        // skin's settings with the DNS keys after them.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        std::ifstream skin(std::string(OSTREL_X11_TEST_SOURCE_DIR) + "/../../data/skins/builtin.skin");
        ASSERT_TRUE(skin.good());
        std::ofstream ini(std::string(config) + "/Korvex/settings.ini");
        ini << skin.rdbuf();
        ini << "\nDNS_Address=127.0.0.1\nDNS_Port=" << peers().port("DNS_PORT") << "\nAutoDetectDNS=0\nUse_OS_DNS=0\n";
        ASSERT_TRUE(ini.good());
    }
};

// Every occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The value of the message's Message-ID header.
std::string message_id(const std::string& text)
{
    const size_t at = text.find("\r\nMessage-ID: ");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + 14;
    return text.substr(start, text.find("\r\n", start) - start);
}

void SpamReceivePeerTest::receive_and_check(int32_t protocol)
{
    // Where each message of the ordinary corpus goes, and the line that
    // says why (empty: none needed).
    const struct {
        const char* name;
        const char* folder;
        const char* why;
    } rows[] = {
        {"arabic", "Inbox", ""},
        {"chinese", "Inbox", ""},
        {"greek", "Inbox", ""},
        {"hebrew", "Inbox", ""},
        {"japanese", "Inbox", ""},
        {"russian", "Inbox", ""},
        {"notification", "Inbox", ""},
        {"one_line_html", "Inbox", ""},
        {"photo", "Inbox", ""},
        {"reply", "Inbox", ""},
        {"note_to_self", "Spam", "X-Spam-Clause: 100; From=To\r\n"},
        {"alias", "Quarantine", "X-Spam-Clause: 25; To: header contains address other than <"},
        {"digest", "Quarantine", "X-Spam-Clause: 25; To: header contains address other than <"},
        {"newsletter", "Quarantine", "X-Spam-Clause: 20; HTML body contains leading image\r\n"},
        {"sign_in_code", "Quarantine", "X-Spam-Clause: 75; HTML body is just one line of text\r\n"},
        {"photo_html", "Spam", "X-Spam-Clause: 95; body is only 13 characters and image is attached\r\n"},
        {"router_picture", "Spam", "X-Spam-Clause: 90; contains hyperlink to IP address\r\n"},
    };
    const std::string address = user + "@example.test";
    char now[64];
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::strftime(now, sizeof now, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    const std::string conf = peers().value("DOVECOT_CONF");
    (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
    std::map<std::string, std::string> ids; // Message-ID -> name
    for (const auto& row : rows) {
        std::string text =
            file_bytes(std::string(OSTREL_X11_TEST_SOURCE_DIR) + "/../message/spam_corpus/ham/" + row.name + ".eml");
        ASSERT_FALSE(text.empty()) << row.name;
        text = replaced(replaced(text, "robin@example.test", address), "Thu, 24 Dec 2026 09:14:00 +0000", now);
        ids[message_id(text)] = row.name;
        const std::string file = peers().value("MAIL_DIR") + "/" + user + "-" + row.name + ".eml";
        std::ofstream(file, std::ios::binary) << text;
        EXPECT_EQ(run("doveadm -c '" + conf + "' save -u " + user + " -m INBOX < '" + file + "' 2>&1"), "");
    }
    const std::string inbox = mailbox_write("Dovecot", user, protocol);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
    run_tool({"xdotool", "key", "alt+c"});
    run_tool({"xdotool", "key", "r"});

    // Scored and filed: every message in one of the three folders.
    const std::map<std::string, std::string> folders = {
        {"Inbox", inbox}, {"Spam", inbox + "/Spam"}, {"Quarantine", inbox + "/Quarantine"}};
    std::map<std::string, std::pair<std::string, std::string>> found; // name -> folder, text
    EXPECT_TRUE(x11_test::wait_until([&] {
        found.clear();
        for (const auto& [folder, path] : folders)
            for (const std::string& f : message_files(path)) {
                const std::string text = file_bytes(f);
                const auto it = ids.find(message_id(text));
                if (it != ids.end() && text.find("\r\nX-Spam-") != std::string::npos)
                    found[it->second] = {folder, text};
            }
        return found.size() == ids.size();
    }, nullptr, std::chrono::seconds(120)))
        << found.size() << " of " << ids.size() << " messages filed";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto it = found.find(row.name);
        if (it == found.end()) {
            ADD_FAILURE() << "not filed";
            continue;
        }
        const std::string& text = it->second.second;
        const std::string head = text.substr(0, text.find("\r\n\r\n"));
        EXPECT_EQ(it->second.first, row.folder) << head;
        EXPECT_EQ(head.find("symbol percentage"), std::string::npos) << head;
        if (*row.why) {
            EXPECT_NE(head.find(row.why), std::string::npos) << head;
        }
    }
    EXPECT_EQ(client.close(observer), 0);
}

TEST_F(SpamReceivePeerTest, OrdinaryMailOverImapLandsWhereTheDefaultSettingsPutIt) { receive_and_check(1); }

TEST_F(SpamReceivePeerTest, OrdinaryMailOverPop3LandsWhereTheDefaultSettingsPutIt) { receive_and_check(0); }

} // namespace
