// The receive engine's key tables and the UIDVALIDITY they were recorded
// under, without a server: which keys count as server ids and which as
// Message-IDs, that the two kinds never meet, what a changed or unknown
// UIDVALIDITY forgets, and which ids a message deleted in the client leaves
// for the server.

#include "client/receive/receive_engine.h"

#include "client/mailbox.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using string_test::make;
using string_test::text;

namespace {

std::vector<std::string> keys_of(const HashTable<DateTime, String>& table)
{
    std::vector<std::string> out;
    for (auto* b = table.first_bucket(); b; b = b->next)
        out.push_back(text(b->key));
    return out;
}

std::vector<std::string> keys_of(const HashTable<int, String>& table)
{
    std::vector<std::string> out;
    for (auto* b = table.first_bucket(); b; b = b->next)
        out.push_back(text(b->key));
    return out;
}

// The receive-log lines posted since the last call.
std::vector<std::string> log_lines()
{
    std::vector<std::string> out;
    GenericCommand job;
    while (ui_queue.get(job))
        if (job.command == UI_RECV_LINE)
            out.push_back(text(job.text));
    return out;
}

DateTime day(int d)
{
    DateTime t;
    t.date.set(2024, 1, d);
    return t;
}

class ReceiveKeysTest : public ::testing::Test {
protected:
    Mailbox box;

    void SetUp() override
    {
        (void)log_lines();
        box.email = make("bob@example.test");
        box.name = make("Box");
        box.uid_table.init(8);
        box.uid_table.set(make("17"), day(1));
        box.uid_table.set(make("18"), day(3));
        box.message_id_table.init(8);
        box.message_id_table.set(make("<a@example.test>"), day(2));
        box.deleted_uids.init(8);
        box.deleted_uids.set(make("17"), 1);
        box.deleted_message_ids.init(8);
        box.deleted_message_ids.set(make("<b@example.test>"), 1);
    }
};

// The forms that decide a key's kind: what could be an IMAP UID or a POP3
// UIDL, and what counts as a Message-ID.
TEST(ReceiveKeys, KeyForms)
{
    const struct {
        const char* key;
        bool imap_uid;
        bool pop3_uidl;
        bool message_id;
    } rows[] = {
        {"1", true, true, false},
        {"2", true, true, false},  // a "Message-ID: 2" is no Message-ID
        {"4294967295", true, true, false},
        {"4294967296", false, true, false}, // above any UID
        {"0", false, true, false},
        {"0001", true, true, false},
        {"", false, false, false},
        {"12a", false, true, false},
        {"00000001665f3c2a", false, true, false}, // Dovecot's UIDL
        {" 12", false, false, false},
        {"<12@example.test>", false, true, true},
        {"<a@b>", false, true, true},
        {"<@example.test>", false, true, false},
        {"<a@>", false, true, false},
        {"<no-at-sign>", false, true, false},
        {"<a b@example.test>", false, false, false},
        {"<a@example.test> ", false, false, false},
        {"<<a@example.test>", false, true, false},
        {"a@example.test", false, true, false},
        {"<a@example.test>x", false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(server_id_form(make(row.key), 1), row.imap_uid);
        EXPECT_EQ(server_id_form(make(row.key), 0), row.pop3_uidl);
        EXPECT_EQ(message_id_form(make(row.key)), row.message_id);
    }
    EXPECT_TRUE(server_id_form(make(std::string(70, 'x')), 0));
    EXPECT_FALSE(server_id_form(make(std::string(71, 'x')), 0)) << "longer than any UIDL";
}

// A server id and a Message-ID of the same text are two keys; a Message-ID
// that is not in msg-id form is neither known nor recorded.
TEST(ReceiveKeys, TheKindsNeverMeet)
{
    Mailbox fresh;
    uid_known_add(&fresh, MailKey::message_id, make("2"), 10);
    uid_known_add(&fresh, MailKey::message_id, make("<2@example.test>"), 10);
    EXPECT_EQ(fresh.message_id_table.count, 1);
    EXPECT_EQ(fresh.uid_table.count, 0);
    EXPECT_FALSE(uid_known_check(&fresh, MailKey::server_id, make("2"), nullptr));
    EXPECT_FALSE(uid_known_check(&fresh, MailKey::message_id, make("2"), nullptr));
    EXPECT_FALSE(uid_known_check(&fresh, MailKey::server_id, make("<2@example.test>"), nullptr));
    EXPECT_TRUE(uid_known_check(&fresh, MailKey::message_id, make("<2@example.test>"), nullptr));
    uid_known_add(&fresh, MailKey::server_id, make("2"), 10);
    EXPECT_TRUE(uid_known_check(&fresh, MailKey::server_id, make("2"), nullptr));
    EXPECT_FALSE(uid_known_check(&fresh, MailKey::message_id, make("2"), nullptr));

    // A deleted message whose Message-ID is "2": only its server id can
    // name a server copy, and it is not "2".
    mailbox_deleted_ids_record(&fresh, make("X-Unique-ID: 1\r\nMessage-ID: 2\r\n\r\nbody\r\n"));
    EXPECT_EQ(keys_of(fresh.deleted_uids), std::vector<std::string>{"1"});
    EXPECT_EQ(fresh.deleted_message_ids.count, 0);
    mailbox_deleted_key_add(&fresh, MailKey::message_id, make("3"));
    mailbox_deleted_key_add(&fresh, MailKey::message_id, make("<3@example.test>"));
    EXPECT_EQ(keys_of(fresh.deleted_message_ids), std::vector<std::string>{"<3@example.test>"});
    EXPECT_EQ(keys_of(fresh.deleted_uids), std::vector<std::string>{"1"});
}

// mailbox.dat keeps each table as one, server ids first, with their count:
// joined and split again, each key keeps its kind, its order and its value.
// A table of an older file without the count is sorted by the keys' forms
// for the mailbox's protocol: a Message-ID counts only in msg-id form, a
// server id only where it could be one.
TEST(ReceiveKeys, StoredTablesSplitByKind)
{
    HashTable<DateTime, String> servers, ids;
    servers.init(4);
    ids.init(4);
    servers.set(make("7"), day(1));
    servers.set(make("2"), day(2));
    ids.set(make("<2@example.test>"), day(3));
    ids.set(make("<7@example.test>"), day(4));
    int count = -1;
    const HashTable<DateTime, String> both = mail_keys_join(servers, ids, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(keys_of(both), (std::vector<std::string>{"7", "2", "<2@example.test>", "<7@example.test>"}));
    for (const int protocol : {0, 1}) {
        HashTable<DateTime, String> s2, i2;
        mail_keys_split(both, count, protocol, s2, i2);
        EXPECT_EQ(keys_of(s2), keys_of(servers));
        EXPECT_EQ(keys_of(i2), keys_of(ids));
        EXPECT_EQ(i2.find(make("<7@example.test>"))->value.compare(day(4)), 0);
    }

    // One table as an older file held it: each downloaded message's server
    // id, then its Message-ID, whatever the sender wrote there.
    HashTable<DateTime, String> old;
    old.init(8);
    for (const char* key : {"1", "2", "<a@example.test>", "3", "x y", "00000004665f3c2a", "<b@example.test>",
                            "not-a-message-id", "99999999999"})
        old.set(make(key), day(5));
    const struct {
        int32_t protocol;
        std::vector<std::string> servers;
    } rows[] = {
        {1, {"1", "2", "3"}},
        {0, {"1", "2", "3", "00000004665f3c2a", "not-a-message-id", "99999999999"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.protocol);
        HashTable<DateTime, String> s2, i2;
        mail_keys_split(old, -1, row.protocol, s2, i2);
        EXPECT_EQ(keys_of(s2), row.servers);
        EXPECT_EQ(keys_of(i2), (std::vector<std::string>{"<a@example.test>", "<b@example.test>"}));
        EXPECT_EQ(s2.find(make("2"))->value.compare(day(5)), 0) << "its time is kept";
    }
}

// A UIDVALIDITY other than the recorded one, or none recorded (a file from
// before it was kept): the server ids go, the Message-IDs stay with their
// times, the table takes the server's value and the log says so.
TEST_F(ReceiveKeysTest, AnotherOrUnknownUidValidityForgetsTheServerIds)
{
    const struct {
        const char* note;
        uint32_t recorded;
        uint32_t server;
        bool forgotten;
        const char* log; // a piece of the log line; null: no line
    } rows[] = {
        {"unknown: a file from before", 0, 500, true, "recorded under unknown: 2 downloaded and 1 deleted"},
        {"the INBOX was rebuilt", 499, 500, true, "INBOX is 500, the server ids were recorded under 499"},
        {"the same INBOX", 500, 500, false, nullptr},
        {"a server that names none", 499, 0, false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        SetUp();
        box.uid_table_validity = row.recorded;
        box.deleted_uids_validity = row.recorded;
        uid_validity_apply(&box, row.server);
        // The Message-IDs stay in any case, with their times.
        EXPECT_EQ(keys_of(box.message_id_table), std::vector<std::string>{"<a@example.test>"});
        EXPECT_EQ(box.message_id_table.first_bucket()->value.compare(day(2)), 0) << "its time is kept";
        EXPECT_EQ(keys_of(box.deleted_message_ids), std::vector<std::string>{"<b@example.test>"});
        if (row.forgotten) {
            EXPECT_EQ(box.uid_table.count, 0);
            EXPECT_EQ(box.deleted_uids.count, 0);
            EXPECT_EQ(box.uid_table_validity, row.server);
            EXPECT_EQ(box.deleted_uids_validity, row.server);
        } else {
            EXPECT_EQ(keys_of(box.uid_table), (std::vector<std::string>{"17", "18"}));
            EXPECT_EQ(keys_of(box.deleted_uids), std::vector<std::string>{"17"});
            EXPECT_EQ(box.uid_table_validity, row.recorded);
        }
        const std::vector<std::string> lines = log_lines();
        if (!row.log) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("RECV:", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("\tbob@example.test\tBox\tUIDVALIDITY"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(row.log), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("none deleted on the server\r\n"), std::string::npos) << lines[0];
    }
}

// The two tables may stand at different values (one was not kept in the
// file); each is compared on its own. A changed value with no server id
// to forget is still logged; learning the first value of a fresh mailbox
// is not.
TEST_F(ReceiveKeysTest, EachTableIsComparedOnItsOwn)
{
    box.uid_table_validity = 500;
    box.deleted_uids_validity = 0;
    uid_validity_apply(&box, 500);
    EXPECT_EQ(box.uid_table.count, 2);
    EXPECT_EQ(box.deleted_uids.count, 0);
    EXPECT_EQ(keys_of(box.deleted_message_ids), std::vector<std::string>{"<b@example.test>"});
    EXPECT_EQ(box.deleted_uids_validity, 500u);
    EXPECT_EQ(log_lines().size(), 1u);

    Mailbox fresh;
    uid_validity_apply(&fresh, 9);
    EXPECT_EQ(fresh.uid_table_validity, 9u);
    EXPECT_TRUE(log_lines().empty());
    uid_validity_apply(&fresh, 10);
    EXPECT_EQ(log_lines().size(), 1u);
}

// A mailbox that received over IMAP4 and now receives over POP3: the UIDs
// say nothing about the UIDLs and are forgotten; the Message-IDs stay.
// Tables of POP3 ids (no UIDVALIDITY) are left alone.
TEST_F(ReceiveKeysTest, ServerIdsOfImapAreForgottenOverPop3)
{
    box.uid_table_validity = 500;
    box.deleted_uids_validity = 500;
    pop3_server_ids_apply(&box);
    EXPECT_EQ(box.uid_table.count, 0);
    EXPECT_EQ(box.deleted_uids.count, 0);
    EXPECT_EQ(box.uid_table_validity, 0u);
    EXPECT_EQ(box.deleted_uids_validity, 0u);
    EXPECT_EQ(keys_of(box.message_id_table), std::vector<std::string>{"<a@example.test>"});
    EXPECT_EQ(keys_of(box.deleted_message_ids), std::vector<std::string>{"<b@example.test>"});
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("recorded over IMAP4 (UIDVALIDITY 500) and this receive is over POP3: 2 downloaded and "
                            "1 deleted server ids forgotten, none deleted on the server\r\n"),
              std::string::npos)
        << lines[0];

    SetUp();
    pop3_server_ids_apply(&box);
    EXPECT_EQ(box.uid_table.count, 2);
    EXPECT_EQ(box.deleted_uids.count, 1);
    EXPECT_TRUE(log_lines().empty());
}

// A message deleted in the client: its Message-ID is always recorded (in
// msg-id form); its server id only under the UIDVALIDITY the table's ids
// belong to.
TEST_F(ReceiveKeysTest, DeletedMessageLeavesItsServerIdOnlyUnderTheTablesUidValidity)
{
    const struct {
        const char* note;
        uint32_t recorded;
        const char* validity_line; // null: none
        std::vector<std::string> keys;
        uint32_t recorded_after;
    } rows[] = {
        {"POP3 or never received over IMAP", 0, nullptr, {"17", "42"}, 0},
        {"the same UIDVALIDITY", 700, "700", {"17", "42"}, 700},
        {"stored under an earlier UIDVALIDITY", 700, "699", {"17"}, 700},
        {"stored before the value was written", 700, nullptr, {"17"}, 700},
        {"a value that is no number counts as none", 700, "7x", {"17"}, 700},
        {"the first known value takes an unknown table over", 0, "700", {"42"}, 700},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        SetUp();
        box.deleted_uids_validity = row.recorded;
        // The validity line first: neither name is taken for the other.
        std::string message;
        if (row.validity_line)
            message += std::string("X-Unique-ID-Validity: ") + row.validity_line + "\r\n";
        message += "X-Unique-ID: 42\r\nFrom: a@example.test\r\nMessage-ID: <m@example.test>\r\n\r\nbody\r\n";
        mailbox_deleted_ids_record(&box, make(message));
        EXPECT_EQ(keys_of(box.deleted_uids), row.keys);
        EXPECT_EQ(keys_of(box.deleted_message_ids), (std::vector<std::string>{"<b@example.test>", "<m@example.test>"}));
        EXPECT_EQ(box.deleted_uids_validity, row.recorded_after);
    }
}

TEST(ReceiveKeys, ASendersUidValidityLineIsRemoved)
{
    String message = make("X-Unique-ID-Validity: 1\r\nx-unique-id: 5\r\nSubject: s\r\n\r\nX-Unique-ID-Validity: body\r\n");
    received_state_lines_remove(message);
    EXPECT_EQ(text(message), "Subject: s\r\n\r\nX-Unique-ID-Validity: body\r\n");
}

} // namespace
