// The receive engine's key tables and the UIDVALIDITY they were recorded
// under, without a server: what a changed or unknown UIDVALIDITY forgets,
// and which ids a message deleted in the client leaves for the server.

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
        box.uid_table.set(make("<a@example.test>"), day(2));
        box.uid_table.set(make("18"), day(3));
        box.deleted_uids.init(8);
        box.deleted_uids.set(make("17"), 1);
        box.deleted_uids.set(make("<b@example.test>"), 1);
    }
};

TEST(ReceiveKeys, ServerIdsAreDecimalDigitsOnly)
{
    const struct {
        const char* key;
        bool uid;
    } rows[] = {
        {"1", true},        {"4294967295", true},        {"0001", true}, {"", false},
        {"12a", false},     {"<12@example.test>", false}, {" 12", false},
        {"12345678901", false}, // longer than any UID
    };
    for (const auto& row : rows)
        EXPECT_EQ(receive_key_is_server_uid(make(row.key)), row.uid) << row.key;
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
        if (row.forgotten) {
            EXPECT_EQ(keys_of(box.uid_table), std::vector<std::string>{"<a@example.test>"});
            EXPECT_EQ(box.uid_table.first_bucket()->value.compare(day(2)), 0) << "its time is kept";
            EXPECT_EQ(keys_of(box.deleted_uids), std::vector<std::string>{"<b@example.test>"});
            EXPECT_EQ(box.uid_table_validity, row.server);
            EXPECT_EQ(box.deleted_uids_validity, row.server);
        } else {
            EXPECT_EQ(box.uid_table.count, 3);
            EXPECT_EQ(box.deleted_uids.count, 2);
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
    EXPECT_EQ(box.uid_table.count, 3);
    EXPECT_EQ(keys_of(box.deleted_uids), std::vector<std::string>{"<b@example.test>"});
    EXPECT_EQ(box.deleted_uids_validity, 500u);
    EXPECT_EQ(log_lines().size(), 1u);

    Mailbox fresh;
    uid_validity_apply(&fresh, 9);
    EXPECT_EQ(fresh.uid_table_validity, 9u);
    EXPECT_TRUE(log_lines().empty());
    uid_validity_apply(&fresh, 10);
    EXPECT_EQ(log_lines().size(), 1u);
}

// A message deleted in the client: its Message-ID is always recorded; its
// server id only under the UIDVALIDITY the table's ids belong to.
TEST_F(ReceiveKeysTest, DeletedMessageLeavesItsServerIdOnlyUnderTheTablesUidValidity)
{
    const struct {
        const char* note;
        uint32_t recorded;
        const char* validity_line; // null: none
        std::vector<std::string> keys;
        uint32_t recorded_after;
    } rows[] = {
        {"POP3 or never received over IMAP", 0, nullptr, {"17", "<b@example.test>", "<m@example.test>", "42"}, 0},
        {"the same UIDVALIDITY", 700, "700", {"17", "<b@example.test>", "<m@example.test>", "42"}, 700},
        {"stored under an earlier UIDVALIDITY", 700, "699", {"17", "<b@example.test>", "<m@example.test>"}, 700},
        {"stored before the value was written", 700, nullptr, {"17", "<b@example.test>", "<m@example.test>"}, 700},
        {"a value that is no number counts as none", 700, "7x", {"17", "<b@example.test>", "<m@example.test>"}, 700},
        {"the first known value takes an unknown table over", 0, "700",
         {"<b@example.test>", "<m@example.test>", "42"}, 700},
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
