// Merged messages through the workers to real peers (tests/peers): one
// message per recipient with its own values, read back by python3's email
// package and DKIM-verified by python3-dkim against the test zone; the
// recorder's scripted RCPT and DATA faults as results; a server whose
// certificate names another host refused before any login.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "message/kx_email.h"
#include "net/kx_tls.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace massmail_test;
using test_support::recorded_messages;
using test_support::unique_address;

namespace {

const test_peers::PeersEnv& trusted_peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    // The peers' own certificate authority has to be trusted before the first TLS connection. That
    // way the wrong-host test turns on the name in the certificate and not on an unknown issuer.
    // Without running peers nothing is set, and each test stops at its own check of ok().
    if (env.ok())
        kx::tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

// A mailing whose messages are merged here and sent by two workers; the
// messages are held after their results so the test can look at them.
class PeerMailing : public CountingOperation {
public:
    // Takes the place of the settings and the main loop: the constructor fills in the mailing,
    // recipient() merges one message at a time for the workers, and workers_finish() has to be
    // called before results are read. The server has no user name or password here; the wrong-host
    // test puts them in.
    PeerMailing(const std::string& host, int port)
    {
        log.collect();
        kx::SMTP_Server server;
        server.set(mm_string(host), uint32_t(port), 0, kx::String(), kx::String());
        smtp_servers.add(server);
        smtp_timeout_ms = 20000;
        ehlo_domain = mm_string("client.example.test");
        // Three recipients for two workers, so at least one worker has to carry more than one
        // message.
        threads = 2;
        hold_messages = true;
        from = mm_string("Mailing <news@example.test>");
        subject = mm_string("Hello [[Name]]");
        // The parts are assigned directly, so the flags that tell the merge which of them hold
        // code are set by hand too.
        part_needs_merge[NEEDS_SUBJECT] = true;
        text_body = mm_string("Dear [[Name]],\r\nyour number is [[Number]].\r\n");
        part_needs_merge[NEEDS_TEXT_BODY] = true;
    }
    int recipient(const std::string& address, const std::string& name, const std::string& number)
    {
        // The columns are made on the first call and only get new values later, so the second
        // recipient replaces "Ann" and "1" instead of adding columns of the same name.
        for (const auto& [column, value] : {std::pair{"Name", name}, std::pair{"Number", number}}) {
            SimpleMergeColumn* c = simple_merge_column_find(mm_string(column));
            if (!c) {
                c = simple_merge_columns.add(SimpleMergeColumn());
                c->name = mm_string(column);
            }
            c->value = Var(mm_string(value));
        }
        // The merge works from the current address and the column values, so all of them must be
        // in place before message_merge. The result is the merge's step code; what the server says
        // is known only after workers_finish().
        current_address = mm_string(address);
        ++job_counter;
        return message_merge(email_new());
    }
    Email* message_to(const std::string& address)
    {
        // Looks for the address as the whole text of a message's first recipient. The pointer
        // still belongs to the list of messages, and null means that no held message is for that
        // address.
        for (const auto& m : messages)
            if (m->recipients.count > 0 && mm_text(*m->recipients.at(0)) == address)
                return m.get();
        return nullptr;
    }
};

// python3 (Debian's, with python3-dkim) on a recorded message: the DKIM
// verdict with the key asked of the test zone, the subject and the body.
std::string python_reading(const std::string& message, const std::string& dns_port)
{
    const std::string folder = test_world::temp_folder("merge_peer_py_");
    const std::string path = folder + "/message.eml";
    // Written in binary, because a DKIM signature covers the exact bytes and a changed line break
    // would spoil it. The stream is a temporary, so the file is closed at the end of this
    // statement, before python3 opens it.
    std::ofstream(path, std::ios::binary) << message;
    const std::string script = folder + "/read.py";
    // The key is fetched with dig from the test zone's port. A TXT record may come as several
    // quoted strings when the key is long, so the script joins them before handing the key to the
    // check; an empty answer becomes None.
    std::ofstream(script) << "import sys, re, subprocess, dkim, email, email.policy\n"
                             "raw = open(sys.argv[1], 'rb').read()\n"
                             "def dns(name, timeout=5):\n"
                             "    out = subprocess.run(['dig', '+short', '@127.0.0.1', '-p', sys.argv[2], 'TXT',\n"
                             "                          name.decode().rstrip('.')], capture_output=True,\n"
                             "                         text=True).stdout\n"
                             "    parts = re.findall(r'\"((?:[^\"\\\\]|\\\\.)*)\"', out)\n"
                             "    return ''.join(parts).encode() or None\n"
                             "print('dkim', dkim.verify(raw, dnsfunc=dns))\n"
                             "m = email.message_from_bytes(raw, policy=email.policy.default)\n"
                             "print('subject', m['subject'])\n"
                             "print('body', repr(m.get_body(('plain',)).get_content()))\n";
    return test_support::command_output("/usr/bin/python3 " + script + " " + path + " " + dns_port);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

// Each message is signed after its own values are in it, so every signature must hold for a
// different subject and body. The numbers 1 to 3 follow the order of the list, which ties each
// recorded message to its recipient.
TEST(MergePeer, OneSignedMessagePerRecipientWithItsOwnValues)
{
    const test_peers::PeersEnv& peers = trusted_peers();
    ASSERT_TRUE(peers.ok()) << peers.error;
    PeerMailing op("127.0.0.1", peers.port("SMTP_PORT"));
    op.dkim_sign = true;
    op.dkim.domain = mm_string("example.test");
    op.dkim.selector = mm_string("sel1");
    op.dkim.private_key = mm_string(test_world::read_all(peers.value("DKIM_KEY")));
    const std::vector<std::pair<std::string, std::string>> people = {
        {unique_address("merge-ann"), "Ann"}, {unique_address("merge-bo"), "Bo"}, {unique_address("merge-cy"), "Cy"}};
    for (size_t i = 0; i < people.size(); ++i)
        ASSERT_EQ(op.recipient(people[i].first, people[i].second, std::to_string(i + 1)), STEP_BUILT);
    op.workers_finish();
    EXPECT_EQ(op.message_successes, 3) << mm_text(op.log.collected);
    for (size_t i = 0; i < people.size(); ++i) {
        // The recorder's folder is searched by address. As the addresses are unique, mail recorded
        // for other tests is not counted, and exactly one message must be found.
        const auto got = recorded_messages(peers.value("SMTP_DIR"), people[i].first);
        ASSERT_EQ(got.size(), 1u) << people[i].first;
        // The envelope is checked with its closing bracket, so a second recipient in the same
        // transaction would fail here.
        EXPECT_TRUE(contains(got[0].envelope, "\"rcpt_tos\": [\"" + people[i].first + "\"]")) << got[0].envelope;
        const std::string reading = python_reading(got[0].data, peers.value("DNS_PORT"));
        EXPECT_TRUE(contains(reading, "dkim True\n")) << reading << got[0].data;
        EXPECT_TRUE(contains(reading, "subject Hello " + people[i].second + "\n")) << reading;
        // The script prints the body with repr(), which shows each line break as the characters
        // \r\n. The backslashes are therefore doubled here: for Ann the text is 'Dear Ann,\r\nyour
        // number is 1.\r\n'.
        EXPECT_TRUE(contains(reading, "body 'Dear " + people[i].second + ",\\r\\nyour number is " +
                                          std::to_string(i + 1) + ".\\r\\n'"))
            << reading;
    }
}

// The start of the address selects the fault: rcpt-550 is refused at RCPT with 550, data-451 at
// DATA with 451. All three messages merge well, so the two failures arise only in the workers, and
// the third message must still get through.
TEST(MergePeer, ScriptedRcptAndDataFaultsGiveTheirResults)
{
    const test_peers::PeersEnv& peers = trusted_peers();
    ASSERT_TRUE(peers.ok()) << peers.error;
    PeerMailing op("127.0.0.1", peers.port("SMTP_PORT"));
    const std::string refused = unique_address("rcpt-550");
    const std::string deferred = unique_address("data-451");
    const std::string fine = unique_address("merge-fine");
    ASSERT_EQ(op.recipient(refused, "R", "1"), STEP_BUILT);
    ASSERT_EQ(op.recipient(deferred, "D", "2"), STEP_BUILT);
    ASSERT_EQ(op.recipient(fine, "F", "3"), STEP_BUILT);
    op.workers_finish();
    EXPECT_EQ(op.message_successes, 1);
    // The 451 is a temporary refusal by SMTP's rules, yet it counts as a failure here just as the
    // permanent 550 does.
    EXPECT_EQ(op.message_failures, 2);
    ASSERT_NE(op.message_to(refused), nullptr);
    ASSERT_NE(op.message_to(deferred), nullptr);
    EXPECT_EQ(op.message_to(refused)->last_reply_code, 550u) << mm_text(op.message_to(refused)->error_transcript);
    EXPECT_EQ(op.message_to(deferred)->last_reply_code, 451u) << mm_text(op.message_to(deferred)->error_transcript);
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), refused).empty());
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), deferred).empty());
    EXPECT_EQ(recorded_messages(peers.value("SMTP_DIR"), fine).size(), 1u);
}

TEST(MergePeer, AServerWithAnotherHostsCertificateGetsNoLogin)
{
    const test_peers::PeersEnv& peers = trusted_peers();
    ASSERT_TRUE(peers.ok()) << peers.error;
    // Dovecot's submission service answers on the wrong-host address with a
    // certificate for wrong.example.test only.
    PeerMailing op(peers.value("MAIL_WRONG_HOST_ADDRESS"), peers.port("SUBMISSION_PORT"));
    // The entry is changed in place before the first recipient, because once a message is merged a
    // worker may take it and connect.
    kx::SMTP_Server& server = *op.smtp_servers.at(0);
    server.set(mm_string(peers.value("MAIL_WRONG_HOST_ADDRESS")), uint32_t(peers.port("SUBMISSION_PORT")), 1,
               mm_string(peers.value("MAIL_USER")), mm_string(peers.value("MAIL_PASSWORD")));
    op.smtp_encryption = 2; // "Required"
    const std::string to = unique_address("merge-wrong-host");
    ASSERT_EQ(op.recipient(to, "W", "1"), STEP_BUILT);
    op.workers_finish();
    EXPECT_EQ(op.message_failures, 1);
    Email* m = op.message_to(to);
    ASSERT_NE(m, nullptr);
    // The two transcripts are searched as one text, so it does not matter which of them holds the
    // certificate error.
    const std::string transcript = mm_text(m->transcript) + mm_text(m->error_transcript);
    EXPECT_TRUE(contains(transcript, ">SSL certificate verification error")) << transcript;
    // With encryption required, the failed certificate check has to end the session. Neither a
    // login nor a sender may follow it, so the password stays on this side.
    EXPECT_FALSE(contains(transcript, ">AUTH")) << transcript;
    EXPECT_FALSE(contains(transcript, "MAIL FROM")) << transcript;
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), to).empty());
}
