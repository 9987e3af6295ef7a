#include "client/mailbox.h"
#include "client/mailbox_commands.h"

#include "client/secret_values.h"
#include "client/user_key.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/client/support/record_dump.h"
#include "tests/files/support/write_fault_support.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

using Entries = std::vector<std::pair<std::string, Var>>;

Var str(const std::string& s)
{
    Var v;
    v.set_string(make(s));
    return v;
}

Var boolean(bool b)
{
    Var v;
    v.set_bool(b ? 1 : 0);
    return v;
}

// A store whose record 0 holds the entries as given (and record 3 the
// groups of group_entries, when any).
void store_put(const std::string& path, const Entries& entries, const std::vector<std::string>& groups = {})
{
    GlobFile g;
    ASSERT_TRUE(g.open_record(path.c_str(), false, 0));
    for (const auto& e : entries) {
        Var v = e.second;
        ASSERT_TRUE(g.value(e.first.c_str(), v)) << e.first;
    }
    ASSERT_TRUE(g.commit());
    if (!groups.empty()) {
        ASSERT_TRUE(g.record_select(3));
        for (const std::string& name : groups) {
            ASSERT_TRUE(g.begin_group(name.c_str()));
            Var v = str("inside " + name);
            ASSERT_TRUE(g.value("FolderViewerType2", v));
            ASSERT_TRUE(g.begin_group("Sub000"));
            Var n(5);
            ASSERT_TRUE(g.value("NextMessage", n));
            ASSERT_TRUE(g.end_group());
            ASSERT_TRUE(g.end_group());
        }
        ASSERT_TRUE(g.commit());
    }
    ASSERT_TRUE(g.close());
}

std::string golden_path(const char* name) { return std::string(OSTREL_CLIENT_TEST_DATA) + "/" + name; }

// Compares with the golden file; OSTREL_UPDATE_GOLDEN=1 writes it instead.
void expect_golden(const std::string& actual, const char* name)
{
    const std::string path = golden_path(name);
    if (std::getenv("OSTREL_UPDATE_GOLDEN")) {
        bytes_put(path, actual);
        return;
    }
    EXPECT_EQ(actual, bytes_of(path)) << "golden file " << path;
}

std::vector<std::string> boxes;
void box_capture(const char* title, const char* text) { boxes.push_back(std::string(title) + ": " + text); }

class MailboxDatTest : public ::testing::Test {
protected:
    ClientWorld world;
    std::string root;
    MailboxBoxFn old_box = nullptr;

    void SetUp() override
    {
        root = world.client + "/Box";
        ASSERT_EQ(std::system(("mkdir -p '" + root + "'").c_str()), 0);
        boxes.clear();
        old_box = mailbox_error_box_set(box_capture);
    }
    void TearDown() override { mailbox_error_box_set(old_box); }

    std::string file() const { return root + "/mailbox.dat"; }

    // A mailbox over the test's folder with its stock folders, as the
    // client's list makes it before loading.
    void prepare(Mailbox& m)
    {
        m.name = make("Box");
        m.folder_set(make(root));
        m.stock_folders_add();
    }
    // Loads the file into a fresh mailbox.
    void load(Mailbox& m)
    {
        prepare(m);
        ASSERT_FALSE(m.mailbox_settings_exchange(true, 0));
    }
};

void fill(Mailbox& m)
{
    m.email = make("Ann Example <ann@example.test>");
    m.sig_name = make("Ann");
    m.sig_font = make("Satisfy, cursive");
    m.use_reply = 1;
    m.reply = make("replies@example.test");
    m.auto_detect_in = 0;
    m.server = make("imap.example.test");
    m.port = 993;
    m.user = make("ann");
    m.password = make("pa\xC3\xBF\"ss");
    m.protocol_in = 1;
    m.incoming_tls = TLS_CERTIFIED;
    m.auth_secure = 1;
    m.scan_unseen = 1;
    m.auto_detect_out = 0;
    m.smtp_name = make("smtp.example.test;backup.example.test");
    m.smtp_port = 465;
    m.smtp_auth_type = 1;
    m.smtp_auth_user = make("ann@example.test");
    m.smtp_auth_pass = make("smtp secret");
    m.outgoing_tls = TLS_REQUIRED;
    m.delete_from_server = 1;
    m.dfsowdfm = 1;
    m.delete_days = 2.5;
    m.max_downloads = 250;
    m.use_periodic = 1;
    m.send_delay_mode = 2;
    m.period_out = 3;
    m.period_in = 15;
    m.check_at_startup = 1;
    m.ignore_receive_all = 1;
    m.read_confirm_mode = 2;
    m.exclude_from_spam = 1;
    m.always_read = 1;
    m.hide_from_branch = 1;
    m.mailbox_password = make("lock me");
    m.ek = 0x12345678;
    m.quarantine_time.date.set(2024, 3, 9);
    m.quarantine_time.time.hour = 17;
    m.quarantine_time.time.minute = 4;
    m.quarantine_time.time.second = 59;
    m.stock_folder_order = make(std::string("\x00\x01\x03\x02\x05\x04", 6));
    m.templates.at(TEMPLATE_NEW)->text = make("Hi [[FirstName]],\r\n");
    m.templates.at(TEMPLATE_REPORT_PHISHING)->flags = 0x11;
    MailboxTemplate custom;
    custom.flags = TEMPLATE_FLAG_HTML;
    custom.text = make("custom text");
    custom.html = make("<p>custom</p>");
    custom.name = make("Thanks");
    m.templates.add(custom);
    m.attachments = make("C:\\Files\\a.pdf\r\n/home/ann/b.txt");
    m.attachments_mass_mailed = 1;
    m.attachments_reply = 0;
    m.unfurled = 1;
    m.uid_table.init(4);
    DateTime when;
    when.date.set(2023, 12, 31);
    when.time.hour = 23;
    when.time.minute = 59;
    when.time.second = 58;
    m.uid_table.set(make("UID-B"), when);
    m.uid_table.set(make("uid-a"), when);
    m.message_id_table.init(4);
    m.message_id_table.set(make("<m1@example.test>"), when);
    m.deleted_uids.init(4);
    m.deleted_uids.set(make("gone-1"), 0);
    m.deleted_message_ids.init(4);
    m.deleted_message_ids.set(make("<gone@example.test>"), 0);
    m.use_encryption = 1;
    m.lock_at_startup = 1;
    m.smime_used = 1;
    m.smime_location = 1;
    m.smime_subject = make("CN=Ann");
    m.smime_fp = make("/home/ann/ann.p12");
    m.smime_pwd = make("p12 pass");
    m.dk_used = 1;
    m.dk_domain = make("example.test");
    m.dk_selector = make("dk");
    m.dk_key = make("-----BEGIN RSA PRIVATE KEY-----\nDK\n");
    m.dkim_used = 1;
    m.dkim_domain = make("example.test");
    m.dkim_selector = make("sel1");
    m.dkim_key = make("-----BEGIN PRIVATE KEY-----\nDKIM\n");
    m.sort_folders = 1;
}

// Everything a mailbox keeps, saved in the file's key order (the golden
// dump), and loaded back the same.
TEST_F(MailboxDatTest, GoldenRecordsInKeyOrder)
{
    Mailbox m;
    prepare(m);
    fill(m);
    String work = make("Work"), archive = make("Archive");
    ASSERT_NE(m.folder_add(work), nullptr);
    ASSERT_NE(m.folder_add(archive), nullptr);
    EXPECT_FALSE(m.mailbox_settings_exchange(false, 0));
    EXPECT_TRUE(boxes.empty());
    expect_golden("record 0\n" + record_dump(file(), 0) + "record 3\n" + record_dump(file(), 3), "mailbox.dat.golden");

    Mailbox b;
    load(b);
    const Mailbox& a = m;
    EXPECT_EQ(text(b.email), text(a.email));
    EXPECT_EQ(text(b.password), text(a.password));
    EXPECT_EQ(text(b.smtp_auth_pass), text(a.smtp_auth_pass));
    EXPECT_EQ(text(b.mailbox_password), text(a.mailbox_password));
    EXPECT_EQ(text(b.smime_pwd), text(a.smime_pwd));
    EXPECT_EQ(text(b.dk_key), text(a.dk_key));
    EXPECT_EQ(text(b.dkim_key), text(a.dkim_key));
    EXPECT_EQ(b.ek, a.ek);
    EXPECT_EQ(b.port, 993);
    EXPECT_EQ(b.smtp_port, 465);
    EXPECT_EQ(b.delete_days, 2.5);
    EXPECT_EQ(b.max_downloads, 250);
    EXPECT_EQ(b.incoming_tls, TLS_CERTIFIED);
    EXPECT_EQ(b.quarantine_time.compare(a.quarantine_time), 0);
    EXPECT_EQ(text(b.stock_folder_order), std::string("\x00\x01\x03\x02\x05\x04", 6));
    EXPECT_EQ(text(b.attachments), text(a.attachments));
    ASSERT_EQ(b.templates.count, 9);
    EXPECT_EQ(text(b.templates.at(0)->text), "Hi [[FirstName]],\r\n");
    EXPECT_EQ(b.templates.at(TEMPLATE_REPORT_PHISHING)->flags, 0x11u);
    EXPECT_EQ(text(b.templates.at(8)->name), "Thanks");
    EXPECT_EQ(text(b.templates.at(8)->html), "<p>custom</p>");
    ASSERT_EQ(b.uid_table.count, 2);
    EXPECT_EQ(text(b.uid_table.first_bucket()->key), "UID-B");
    EXPECT_EQ(b.uid_table.first_bucket()->value.compare(a.uid_table.first_bucket()->value), 0);
    ASSERT_EQ(b.message_id_table.count, 1);
    EXPECT_NE(b.message_id_table.find(make("<m1@example.test>")), nullptr);
    ASSERT_EQ(b.deleted_uids.count, 1);
    ASSERT_EQ(b.deleted_message_ids.count, 1);
    EXPECT_NE(b.deleted_message_ids.find(make("<gone@example.test>")), nullptr);
    ASSERT_EQ(b.folders.count, 8);
    EXPECT_EQ(text(b.folders.at(6)->name), "Work");
    EXPECT_EQ(b.folders.at(7)->kind, 7);
    EXPECT_EQ(text(b.folders.at(7)->folder), "Box/Folder8");
    EXPECT_EQ(text(b.folders.at(0)->folder), "Box");
    EXPECT_EQ(b.sort_folders, 1);
    EXPECT_EQ(b.use_encryption, 1);
    EXPECT_EQ(b.hide_from_branch, 1);
    // The secrets are nowhere in the file in the clear.
    const std::string bytes = bytes_of(file());
    for (const char* secret : {"smtp secret", "lock me", "p12 pass", "DKIM\n", "DK\n"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

// A file of fewer keys, of an older version, or of values of another kind.
TEST_F(MailboxDatTest, LoadingEdgeCases)
{
    struct Row {
        const char* note;
        Entries entries;
        void (*check)(const Mailbox&);
    };
    const Row rows[] = {
        {"no Port, SMTPPort or DeleteFromServer: 110, 25 and delete",
         {{"Version", str("21.0")}, {"Server", str("pop.example.test")}},
         [](const Mailbox& m) {
             EXPECT_EQ(m.port, 110);
             EXPECT_EQ(m.smtp_port, 25);
             EXPECT_EQ(m.delete_from_server, 1);
             EXPECT_EQ(text(m.server), "pop.example.test");
         }},
        {"TemplateStockCount 5: positions 5-7 take their default formats",
         {{"TemplateStockCount", Var(5)}, {"TemplateStock5Flags", Var(0)}, {"TemplateStock7Flags", Var(1)},
          {"TemplateStock7Text", str("never read")}, {"TemplateStock4Flags", Var(0)}},
         [](const Mailbox& m) {
             ASSERT_EQ(m.templates.count, 8);
             EXPECT_EQ(m.templates.at(4)->flags, 0u);
             EXPECT_EQ(m.templates.at(5)->flags, TEMPLATE_FLAG_HTML);
             EXPECT_EQ(m.templates.at(6)->flags, TEMPLATE_FLAG_HTML);
             EXPECT_EQ(m.templates.at(7)->flags, 0u);
             EXPECT_EQ(m.templates.at(7)->text.length, 0);
         }},
        {"TemplateCustomCount 5000 loads 1,000 custom templates",
         {{"TemplateCustomCount", Var(5000)}, {"TemplateCustom999Name", str("last")}},
         [](const Mailbox& m) {
             ASSERT_EQ(m.templates.count, 1008);
             EXPECT_EQ(text(m.templates.at(1007)->name), "last");
         }},
        {"stock count above 8 and a negative custom count",
         {{"TemplateStockCount", Var(12)}, {"TemplateCustomCount", Var(-3)}},
         [](const Mailbox& m) { EXPECT_EQ(m.templates.count, 8); }},
        {"version 10.3: template texts from the interface's code page to UTF-8",
         {{"Version", str("10.3")}, {"TemplateStock0Text", str("caf\xE9")}, {"TemplateStock1HTML", str("\xE9")}},
         [](const Mailbox& m) {
             EXPECT_EQ(text(m.templates.at(0)->text), "caf\xC3\xA9");
             EXPECT_EQ(text(m.templates.at(1)->html), "\xE9");
         }},
        {"version 10.3 with its own charset",
         {{"Version", str("10.3")}, {"UseCharset", boolean(true)}, {"Charset", str("iso-8859-5")},
          {"TemplateStock0Text", str("\xB0")}},
         [](const Mailbox& m) { EXPECT_EQ(text(m.templates.at(0)->text), "\xD0\x90"); }},
        {"version 11.2: UTF-8 as stored",
         {{"Version", str("11.2")}, {"TemplateStock0Text", str("caf\xE9")}},
         [](const Mailbox& m) { EXPECT_EQ(text(m.templates.at(0)->text), "caf\xE9"); }},
        {"values of the wrong kind are passed over",
         {{"Port", str("995")}, {"Name", Var(7)}, {"DeleteDays", str("3")}, {"UseReply", str("1")},
          {"EK", str("77")}, {"TemplateCustomCount", str("3")}},
         [](const Mailbox& m) {
             EXPECT_EQ(m.port, 110);
             EXPECT_EQ(text(m.name), "Box");
             EXPECT_EQ(m.delete_days, 0.0);
             EXPECT_EQ(m.use_reply, 0);
             EXPECT_NE(m.ek, 77u);
             EXPECT_EQ(m.templates.count, 8);
         }},
        {"a stored key number 0 is no key number", {{"EK", Var(0)}},
         [](const Mailbox& m) { EXPECT_NE(m.ek, 0u); }},
        {"escaped attachments", {{"Attachments", str("a\\0D\\0Ab\\\\c")}},
         [](const Mailbox& m) { EXPECT_EQ(text(m.attachments), "a\r\nb\\c"); }},
        {"the Deleted table only when deleting after the client does",
         {{"DeleteFromServer", boolean(true)}, {"DFSOWDFM", boolean(false)}, {"DeletedCount", Var(1)},
          {"Deleted_key0", str("x")}, {"UndeletedCount", Var(1)}, {"Undeleted_key0", str("u")}},
         [](const Mailbox& m) {
             EXPECT_EQ(m.deleted_uids.count, 0);
             EXPECT_EQ(m.uid_table.count, 1);
         }},
        {"user folders after the stock folders, names made valid and unique",
         {{"FolderNamesCount", Var(4)}, {"FolderNames0", str("a:b")}, {"FolderNames1", str("Inbox")},
          {"FolderNames3", str("???")}},
         [](const Mailbox& m) {
             ASSERT_EQ(m.folders.count, 10);
             EXPECT_EQ(text(m.folders.at(6)->name), "ab");
             EXPECT_EQ(text(m.folders.at(7)->name), "Inbox1");
             EXPECT_EQ(text(m.folders.at(8)->name), "Unnamed");
             EXPECT_EQ(text(m.folders.at(9)->name), "Unnamed1");
             EXPECT_EQ(m.folders.at(6)->kind, 6);
             EXPECT_EQ(text(m.folders.at(6)->folder), "Box/Folder7");
         }},
        {"a folder count past what the file holds",
         {{"FolderNamesCount", Var(0x7FFFFFFF)}, {"FolderNames0", str("Only")}},
         [](const Mailbox& m) { EXPECT_LE(m.folders.count, 6 + 2); }},
        {"a huge UID count", {{"UndeletedCount", Var(0x7FFFFFFF)}},
         [](const Mailbox& m) { EXPECT_LE(m.uid_table.count, 1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        store_put(file(), row.entries);
        Mailbox m;
        load(m);
        row.check(m);
    }
}

// The downloaded-keys table is written in every mode: deleting at once, it
// names the messages a stop left on the server after storing them. The
// deleted-keys table only when messages are deleted on the server as they
// are deleted in the client.
TEST_F(MailboxDatTest, WhichKeyTablesAreWrittenByMode)
{
    struct Row {
        uint8_t dfs, dfsowdfm;
        double days;
        bool undeleted, deleted;
    };
    const Row rows[] = {
        {1, 0, 0, true, false}, {1, 0, -1, true, false}, {1, 0, 0.5, true, false},
        {1, 1, 0, true, true},   {0, 0, 0, true, false},   {0, 1, 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.dfs) << int(row.dfsowdfm) << row.days);
        Mailbox m;
        prepare(m);
        m.delete_from_server = row.dfs;
        m.dfsowdfm = row.dfsowdfm;
        m.delete_days = row.days;
        m.uid_table.init(4);
        m.uid_table.set(make("u1"), DateTime());
        m.deleted_uids.init(4);
        m.deleted_uids.set(make("d1"), 0);
        m.mailbox_settings_exchange(false, 0);
        const std::string dump = record_dump(file(), 0);
        EXPECT_EQ(dump.find("UndeletedCount") != std::string::npos, row.undeleted);
        EXPECT_EQ(dump.find("DeletedCount") != std::string::npos && dump.find("\nDeletedCount") != std::string::npos,
                  row.deleted);
        EXPECT_EQ(dump.find("Deleted_data"), std::string::npos);
        Mailbox b;
        load(b);
        EXPECT_EQ(b.uid_table.count, row.undeleted ? 1 : 0);
    }
}

// The receive worker's save of the downloaded-keys table: only the
// "Undeleted" entries change, in their place; every other entry of record 0
// (even one changed in memory since: the worker must not read settings)
// and the folders' record stay as the last full save wrote them; no work
// file is left beside. A file written while the table was not kept gets
// the entries before "UseEncryption".
TEST_F(MailboxDatTest, KeysSaveChangesOnlyTheKeyTable)
{
    const auto without_keys = [](const std::string& dump) {
        std::istringstream in(dump);
        std::string out, line;
        while (std::getline(in, line))
            if (line.compare(0, 9, "Undeleted") != 0)
                out += line + "\n";
        return out;
    };
    for (const bool had_table : {true, false}) {
        SCOPED_TRACE(had_table ? "the file holds a table" : "the file holds none");
        Mailbox m;
        prepare(m);
        fill(m);
        m.delete_from_server = 0;
        m.dfsowdfm = 0;
        m.uid_table.init(4);
        m.uid_table.set(make("41"), DateTime());
        if (had_table) {
            m.mailbox_settings_exchange(false, 0);
        } else {
            // As an older version wrote it when every message was deleted
            // at once: no table at all.
            store_put(file(), {{"Version", str("21.0")}, {"Name", str("Box")}, {"Unfurled", boolean(false)},
                               {"UseEncryption", boolean(false)}, {"LockAtStartup", boolean(false)}},
                      {"Inbox"});
        }
        const std::string before0 = record_dump(file(), 0);
        const std::string before3 = record_dump(file(), 3);
        m.name = make("Renamed in memory");
        m.uid_table.set(make("42"), DateTime());
        m.message_id_table.init(4);
        m.message_id_table.set(make("<42@example.test>"), DateTime());
        ASSERT_TRUE(m.mailbox_keys_save());
        const std::string after0 = record_dump(file(), 0);
        EXPECT_EQ(without_keys(after0), without_keys(before0)) << "nothing but the key table changed";
        EXPECT_EQ(record_dump(file(), 3), before3);
        EXPECT_NE(after0.find("UndeletedCount i32 3\n"), std::string::npos) << after0;
        EXPECT_NE(after0.find("UndeletedServerIDCount i32 2\n"), std::string::npos) << after0;
        EXPECT_LT(after0.find("Unfurled"), after0.find("UndeletedCount"));
        EXPECT_LT(after0.find("UndeletedCount"), after0.find("UseEncryption"));
        EXPECT_NE(::access((file() + ".keys").c_str(), F_OK), 0);
        Mailbox b;
        load(b);
        EXPECT_EQ(text(b.name), "Box");
        EXPECT_EQ(b.uid_table.count, 2);
        EXPECT_NE(b.uid_table.find(make("42")), nullptr);
        EXPECT_NE(b.message_id_table.find(make("<42@example.test>")), nullptr);
    }
    // No mailbox.dat: nothing to keep, nothing written.
    ASSERT_EQ(std::remove(file().c_str()), 0);
    Mailbox m;
    prepare(m);
    EXPECT_TRUE(m.mailbox_keys_save());
    EXPECT_NE(::access(file().c_str(), F_OK), 0);
}

// The UIDVALIDITY each key table was recorded under lies beside the table,
// only when known; the keys keep their form, and a file without the value
// (every file from before it was kept) reads as unknown.
TEST_F(MailboxDatTest, KeyTablesKeepTheirUidValidity)
{
    // A file of today's form: keys only.
    store_put(file(), {{"DeleteFromServer", boolean(true)},
                       {"DFSOWDFM", boolean(true)},
                       {"UndeletedCount", Var(2)},
                       {"Undeleted_key0", str("41")},
                       {"Undeleted_data0", str("2024-01-02 03:04:05")},
                       {"Undeleted_key1", str("<a@example.test>")},
                       {"DeletedCount", Var(1)},
                       {"Deleted_key0", str("41")}});
    {
        Mailbox old;
        load(old);
        EXPECT_EQ(old.uid_table_validity, 0u) << "unknown";
        EXPECT_EQ(old.deleted_uids_validity, 0u) << "unknown";
        ASSERT_EQ(old.uid_table.count, 1);
        EXPECT_EQ(text(old.uid_table.first_bucket()->key), "41");
        EXPECT_EQ(old.message_id_table.count, 1);
        ASSERT_EQ(old.deleted_uids.count, 1);
        EXPECT_NE(old.deleted_uids.find(make("41")), nullptr);
    }

    struct Row {
        const char* note;
        uint8_t dfsowdfm;
        double days;
        uint32_t downloaded, deleted;
        bool downloaded_written, deleted_written;
    };
    const Row rows[] = {
        {"both known", 1, 0, 1797424355u, 4294967295u, true, true},
        {"unknown is not written", 1, 0, 0, 0, false, false},
        {"a table not kept takes its value with it", 0, 0.5, 77, 78, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Mailbox m;
        prepare(m);
        m.delete_from_server = 1;
        m.dfsowdfm = row.dfsowdfm;
        m.delete_days = row.days;
        m.uid_table.init(4);
        m.uid_table.set(make("41"), DateTime());
        m.deleted_uids.init(4);
        m.deleted_uids.set(make("41"), 0);
        m.uid_table_validity = row.downloaded;
        m.deleted_uids_validity = row.deleted;
        m.mailbox_settings_exchange(false, 0);
        const std::string dump = record_dump(file(), 0);
        EXPECT_EQ(dump.find("\nUndeletedUIDValidity ") != std::string::npos, row.downloaded_written) << dump;
        EXPECT_EQ(dump.find("\nDeletedUIDValidity ") != std::string::npos, row.deleted_written) << dump;
        // The value follows its table's keys; the keys are as before.
        if (row.downloaded_written) {
            EXPECT_LT(dump.find("Undeleted_data0"), dump.find("UndeletedUIDValidity"));
        }
        if (row.deleted_written) {
            EXPECT_LT(dump.find("Deleted_key0"), dump.find("DeletedUIDValidity"));
        }
        EXPECT_EQ(dump.find("Deleted_data"), std::string::npos);
        Mailbox b;
        load(b);
        EXPECT_EQ(b.uid_table_validity, row.downloaded_written ? row.downloaded : 0u);
        EXPECT_EQ(b.deleted_uids_validity, row.deleted_written ? row.deleted : 0u);
        EXPECT_EQ(b.uid_table.count, 1);
        EXPECT_EQ(b.deleted_uids.count, row.dfsowdfm ? 1 : 0);
    }
}

// Server ids and Message-IDs keep their kinds in the file: each table is
// written as one, server ids first, and the count of server ids follows
// it. A file without the counts (written before the kinds were kept
// apart) is read once by the keys' forms: a Message-ID only in msg-id
// form, a server id only where it could be one of the mailbox's protocol,
// any other key dropped; the next save writes the counts.
TEST_F(MailboxDatTest, KeyTablesKeepServerIdsAndMessageIdsApart)
{
    DateTime when;
    when.date.set(2024, 1, 2);
    when.time.hour = 3;
    when.time.minute = 4;
    when.time.second = 5;
    {
        Mailbox m;
        prepare(m);
        m.protocol_in = 0;
        m.delete_from_server = 1;
        m.dfsowdfm = 1;
        m.uid_table.init(4);
        m.uid_table.set(make("2"), when);
        m.uid_table.set(make("<uidl@pop.example.test>"), when); // a UIDL may look like anything
        m.message_id_table.init(4);
        m.message_id_table.set(make("<2@example.test>"), when);
        m.deleted_uids.init(4);
        m.deleted_uids.set(make("7"), 0);
        m.deleted_message_ids.init(4);
        m.deleted_message_ids.set(make("<7@example.test>"), 0);
        m.mailbox_settings_exchange(false, 0);
        const std::string dump = record_dump(file(), 0);
        EXPECT_NE(dump.find("\nUndeletedServerIDCount i32 2\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("\nDeletedServerIDCount i32 1\n"), std::string::npos) << dump;
        EXPECT_LT(dump.find("Undeleted_key2"), dump.find("UndeletedServerIDCount"));
        Mailbox b;
        load(b);
        ASSERT_EQ(b.uid_table.count, 2);
        EXPECT_EQ(text(b.uid_table.first_bucket()->key), "2");
        EXPECT_EQ(b.uid_table.find(make("2"))->value.compare(when), 0);
        EXPECT_NE(b.uid_table.find(make("<uidl@pop.example.test>")), nullptr);
        ASSERT_EQ(b.message_id_table.count, 1);
        EXPECT_NE(b.message_id_table.find(make("<2@example.test>")), nullptr);
        ASSERT_EQ(b.deleted_uids.count, 1);
        EXPECT_NE(b.deleted_uids.find(make("7")), nullptr);
        ASSERT_EQ(b.deleted_message_ids.count, 1);
        EXPECT_NE(b.deleted_message_ids.find(make("<7@example.test>")), nullptr);
    }

    // Older files: one table each, the kinds mixed.
    const struct {
        const char* note;
        int32_t protocol;
        std::vector<std::string> servers, deleted_servers;
    } rows[] = {
        {"IMAP", 1, {"1"}, {"1"}},
        {"POP3", 0, {"1", "0000000266aa11bb", "bare-id"}, {"1", "0000000266aa11bb"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        store_put(file(), {{"ProtocolIn", Var(row.protocol)},
                           {"DeleteFromServer", boolean(true)},
                           {"DFSOWDFM", boolean(true)},
                           {"UndeletedCount", Var(5)},
                           {"Undeleted_key0", str("1")},
                           {"Undeleted_data0", str("2024-01-02 03:04:05")},
                           {"Undeleted_key1", str("<a@example.test>")},
                           {"Undeleted_data1", str("2024-01-02 03:04:06")},
                           {"Undeleted_key2", str("0000000266aa11bb")},
                           {"Undeleted_key3", str("bare-id")},
                           {"Undeleted_key4", str("two words")},
                           {"DeletedCount", Var(4)},
                           {"Deleted_key0", str("1")},
                           {"Deleted_key1", str("<a@example.test>")},
                           {"Deleted_key2", str("0000000266aa11bb")},
                           {"Deleted_key3", str("")}});
        Mailbox old;
        load(old);
        std::vector<std::string> keys;
        for (auto* b = old.uid_table.first_bucket(); b; b = b->next)
            keys.push_back(text(b->key));
        EXPECT_EQ(keys, row.servers);
        ASSERT_EQ(old.message_id_table.count, 1);
        const auto* id = old.message_id_table.find(make("<a@example.test>"));
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->value.time.second, 6) << "its time is kept";
        keys.clear();
        for (auto* b = old.deleted_uids.first_bucket(); b; b = b->next)
            keys.push_back(text(b->key));
        EXPECT_EQ(keys, row.deleted_servers);
        ASSERT_EQ(old.deleted_message_ids.count, 1);
        EXPECT_NE(old.deleted_message_ids.find(make("<a@example.test>")), nullptr);

        // Saved again, the file says which keys are which.
        old.mailbox_settings_exchange(false, 0);
        const std::string dump = record_dump(file(), 0);
        EXPECT_NE(dump.find("\nUndeletedServerIDCount i32 " + std::to_string(row.servers.size()) + "\n"),
                  std::string::npos)
            << dump;
        Mailbox again;
        load(again);
        EXPECT_EQ(again.uid_table.count, static_cast<int>(row.servers.size()));
        EXPECT_EQ(again.message_id_table.count, 1);
        EXPECT_EQ(again.deleted_uids.count, static_cast<int>(row.deleted_servers.size()));
        EXPECT_EQ(again.deleted_message_ids.count, 1);
    }
}

// CR LF between two paths is stored as \0D\0A; a backslash is doubled.
TEST_F(MailboxDatTest, AttachmentsAreEscaped)
{
    Mailbox m;
    prepare(m);
    m.attachments = make("C:\\a.pdf\r\n/b.txt\tx");
    m.mailbox_settings_exchange(false, 0);
    GlobFile g;
    ASSERT_TRUE(g.open_record(file().c_str(), true, 0));
    Var v;
    ASSERT_TRUE(g.value("Attachments", v));
    EXPECT_EQ(text(v.text), "C:\\\\a.pdf\\0D\\0A/b.txt\\09x");
    EXPECT_TRUE(g.close());
}

// Secrets: empty stays empty, the rest sealed under the user's key and
// bound to their names; older forms still read.
TEST_F(MailboxDatTest, Secrets)
{
    Mailbox m;
    prepare(m);
    m.password = make("hunter2");
    m.smime_pwd = make("");
    m.mailbox_settings_exchange(false, 0);
    GlobFile g;
    ASSERT_TRUE(g.open_record(file().c_str(), true, 0));
    Var pw, smtp, smime;
    ASSERT_TRUE(g.value("Password", pw));
    ASSERT_TRUE(g.value("SMTPAuthPass", smtp));
    ASSERT_TRUE(g.value("SMIME_Pwd", smime));
    EXPECT_TRUE(secret_value_is_sealed(pw.text));
    EXPECT_EQ(smtp.text.length, 0);
    EXPECT_EQ(smime.text.length, 0);
    EXPECT_TRUE(g.close());
    Mailbox b;
    b.smtp_auth_pass = make("default");
    load(b);
    EXPECT_EQ(text(b.password), "hunter2");
    EXPECT_EQ(text(b.smtp_auth_pass), "");

    // A sealed value moved under another name does not open.
    store_put(file(), {{"MailboxPassword", pw}, {"Password", pw}});
    Mailbox moved;
    load(moved);
    EXPECT_EQ(text(moved.password), "hunter2");
    EXPECT_EQ(text(moved.mailbox_password), "");

    // Another user's key (or none) opens nothing: the secrets read empty.
    ClientWorld::forget();
    bytes_put(world.config + "/Quorvanta/Email Client/client.key", std::string(32, 'k'));
    store_put(file(), {{"Password", pw}});
    Mailbox stranger;
    load(stranger);
    EXPECT_EQ(text(stranger.password), "");
}

// A file of the earlier forms: the five secrets in Blowfish's stored-string
// form under the legacy key (the bytes from python3-cryptography, as in
// the message-file test) and the certificate password in the clear.
TEST_F(MailboxDatTest, LegacySecretsRead)
{
    store_put(file(), {{"Version", str("20.1")},
                       {"Password", str(unhex("2aec064cb01de9f60653e544c681e97f"))},
                       {"SMTPAuthPass", str(unhex("d8234ec7eb902a7ff3c7846b662f911f"))},
                       {"MailboxPassword", str(unhex("2877625f6ff5ad36"))},
                       {"DK_Key", str(unhex("b5127a9c0985e6e0e37f8c2079c84e1bdaa13723fd12467a921d6e4d250343b2"))},
                       {"DKIM_Key", str(unhex("f66dd06dd91b84d69177434e1449e6a1"))},
                       {"SMIME_Pwd", str("clear p12 pass")}});
    Mailbox m;
    load(m);
    EXPECT_EQ(text(m.password), "hunter2");
    EXPECT_EQ(text(m.smtp_auth_pass), "smtp pass");
    EXPECT_EQ(text(m.mailbox_password), "lock");
    EXPECT_EQ(text(m.dk_key), "-----BEGIN KEY-----\nMII\n");
    EXPECT_EQ(text(m.dkim_key), "dkim key");
    EXPECT_EQ(text(m.smime_pwd), "clear p12 pass");
    // Saved again, every one of them is sealed.
    m.mailbox_settings_exchange(false, 0);
    const std::string dump = record_dump(file(), 0);
    for (const char* key : {"Password", "SMTPAuthPass", "MailboxPassword", "DK_Key", "DKIM_Key", "SMIME_Pwd"})
        EXPECT_NE(dump.find(std::string("\n") + key + " text <sealed"), std::string::npos) << key;
    // A damaged value reads empty.
    store_put(file(), {{"Password", str("not eight")}, {"SMTPAuthPass", str(std::string(16, 'x'))}});
    Mailbox bad;
    load(bad);
    EXPECT_EQ(text(bad.password), "");
    EXPECT_EQ(text(bad.smtp_auth_pass), "");
}

// The folders' own settings groups in record 3 are read into the folders
// and written back whole.
TEST_F(MailboxDatTest, FolderGroupsReadAndWrittenWhole)
{
    store_put(file(), {{"FolderNamesCount", Var(1)}, {"FolderNames0", str("Work")}}, {"Inbox", "Work", "Gone"});
    Mailbox m;
    load(m);
    ASSERT_EQ(m.folders.count, 7);
    EXPECT_EQ(m.folders.at(0)->stored_settings.type, GLOB_TYPE_GROUP);
    EXPECT_EQ(m.folders.at(6)->stored_settings.type, GLOB_TYPE_GROUP);
    EXPECT_EQ(m.folders.at(1)->stored_settings.type, 0);
    m.mailbox_settings_exchange(false, 0);
    // A group of no folder goes; every folder gets its whole group: a value
    // of the wrong kind is passed over (the default is written), and a
    // "Sub000" group that "SubNames" does not name is no sub-folder.
    const std::string dump = record_dump(file(), 3);
    EXPECT_EQ(dump.find("Gone"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("inside"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Sub000"), std::string::npos) << dump;
    EXPECT_EQ(dump.rfind("SortFolders i8 0\nInbox group 1\n  NextMessage i32 0\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("Work group 1\n  Local text \"Box/Folder7\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Outbox group 1\n  Local text \"Box/Outbox\"\n"), std::string::npos) << dump;
}

// "Discard the mailbox" in the load error box, or a quiet load: the caller
// drops the mailbox and no file is made or removed.
TEST_F(MailboxDatTest, LoadThatCannotOpenDropsTheMailbox)
{
    struct DiscardUi : MailboxUi {
        std::vector<std::string> asked;
        WindowBase* owner() override { return nullptr; }
        bool load_error_ask(const String& path) override
        {
            asked.push_back(text(path));
            return false;
        }
    } ui;
    MailboxUi* old_ui = mailbox_ui_set(&ui);
    for (int flags : {0, MAILBOX_LOAD_QUIET}) {
        SCOPED_TRACE(flags);
        Mailbox m;
        prepare(m);
        EXPECT_TRUE(m.mailbox_settings_exchange(true, flags));
        EXPECT_FALSE(exists(file()));
    }
    EXPECT_EQ(ui.asked, std::vector<std::string>{file()}) << "a quiet load asked, or a load did not";
    // A damaged file cannot be opened either; it stays as it was.
    const std::string damaged = std::string("\xF1\xBC", 2) + std::string(40, '\x01');
    bytes_put(file(), damaged);
    Mailbox m;
    prepare(m);
    EXPECT_TRUE(m.mailbox_settings_exchange(true, 0));
    EXPECT_EQ(ui.asked.size(), 2u);
    EXPECT_EQ(bytes_of(file()), damaged);
    (void)mailbox_ui_set(old_ui);
}

// A save that fails says so and leaves the old file as it was.
TEST_F(MailboxDatTest, FailedSaves)
{
    Mailbox m;
    prepare(m);
    m.password = make("hunter2");
    m.mailbox_settings_exchange(false, 0);
    const std::string before = bytes_of(file());
    // No key to seal the password with: nothing is stored in the clear.
    ClientWorld::forget();
    bytes_put(world.config + "/Quorvanta/Email Client/client.key", "short");
    m.port = 1234;
    EXPECT_FALSE(m.mailbox_settings_exchange(false, 0));
    EXPECT_EQ(bytes_of(file()), before);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Error: Failed to save the Mailbox \"Box\" configuration file \"" + file() + "\".");
    // The same without the box.
    EXPECT_FALSE(m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(text(m.error_text), "Failed to save the Mailbox \"Box\" configuration file \"" + file() + "\".");
    // A folder that cannot be made.
    Mailbox lost;
    lost.name = make("Lost");
    bytes_put(world.root + "/plain file", "x");
    lost.folder_set(make(world.root + "/plain file/Lost"));
    EXPECT_FALSE(lost.mailbox_settings_exchange(false, 0));
    EXPECT_EQ(boxes.size(), 2u);
}

// Whatever write of a save fails (the process dies there, one write fails,
// the disk is full from there on), mailbox.dat is either the file it was
// or the file the save makes, never a mix of the two, and it loads.
TEST_F(MailboxDatTest, ASaveCutAnywhereLeavesTheOldFileOrTheNew)
{
    Mailbox m;
    prepare(m);
    m.port = 110;
    m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    const std::string before = bytes_of(file());
    m.port = 1234;
    m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    const std::string after = bytes_of(file());
    ASSERT_NE(before, after);
    write_fault::Disarm disarm;
    write_fault::each_failure([&] { bytes_put(file(), before); },
                              [&] { (void)m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX); },
                              [&](const std::string& where) {
                                  const std::string now = bytes_of(file());
                                  EXPECT_TRUE(now == before || now == after) << where;
                                  Mailbox again;
                                  load(again);
                                  EXPECT_TRUE(again.port == 110 || again.port == 1234) << where;
                              });
    EXPECT_TRUE(boxes.empty());
}

} // namespace
