// The receive engine against Dovecot (tests/peers), over POP3 and IMAP,
// plain, with STARTTLS and with TLS from the first byte. Messages are put
// on the server with `doveadm save` and its state is read back with
// `doveadm search`; each test owns its Dovecot user and its client folders.
//
// What is checked: stored messages are Dovecot's bytes with only our lines
// added, the delete rules (at once, after DeleteDays by a fake UTC clock,
// only once deleted in the client), MaxDownloads' new logins, a ";" server
// list whose first host fails, expired mail going to Trash, the unseen
// scan, a refused password (18), a stop (1), routing by the script's
// "Mailbox" value, the sender's own state lines removed, and server ids of
// an unknown or changed UIDVALIDITY forgotten (also between two logins).

#include "client/receive/receive_engine.h"
#include "client/script/incoming_script.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "net/kx_imap_session.h"
#include "net/kx_pop3_session.h"
#include "net/kx_tls.h"

#include "tests/client/support/client_world.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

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

std::string fresh_user(const std::string& user)
{
    run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
    return user;
}

void save(const std::string& user, const std::string& message)
{
    const std::string file = peers().value("MAIL_DIR") + "/" + user + ".eml";
    std::ofstream(file, std::ios::binary) << message;
    doveadm("save -u " + user + " -m INBOX < '" + file + "'");
}

// The Message-IDs left in the user's inbox, sorted.
std::vector<std::string> server_ids(const std::string& user)
{
    std::istringstream in(doveadm("-f flow fetch -u " + user + " hdr.message-id mailbox INBOX all"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find('<');
        const size_t end = line.find('>', at);
        if (at != std::string::npos && end != std::string::npos)
            out.push_back(line.substr(at, end - at + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string message(const std::string& id, const std::string& extra = "")
{
    return "From: Alice Sender <alice@example.test>\r\nTo: bob@example.test\r\n" + extra + "Subject: Message " + id +
           "\r\nMessage-ID: <" + id + "@example.test>\r\n\r\nBody of " + id + "\r\n..a line with a dot\r\nend\r\n";
}

std::string file_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The files of a directory whose names end with suffix, sorted.
std::vector<std::string> files_in(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(dir + "/" + name);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A stored text with our lines taken off its top: X-Date-Downloaded and
// whatever the given prefixes name.
std::string without_our_lines(std::string text)
{
    for (;;) {
        bool cut = false;
        for (const char* name : {"X-Date-Downloaded: ", "X-Unique-ID: ", "X-Unique-ID-Validity: ",
                                 "X-Message-Read: ", "X-Color: ", "X-Spam-Start: "}) {
            if (text.compare(0, std::strlen(name), name) == 0) {
                text.erase(0, text.find("\r\n") + 2);
                cut = true;
            }
        }
        if (!cut)
            return text;
    }
}

// The UIDVALIDITY Dovecot gives the user's INBOX.
uint32_t inbox_uid_validity(const std::string& user)
{
    const std::string out = doveadm("mailbox status -u " + user + " uidvalidity INBOX");
    const size_t at = out.find("uidvalidity=");
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(out.c_str() + at + 12, nullptr, 10));
}

// The server loses the user's INBOX and builds it anew: Dovecot will not
// delete an INBOX, so its storage goes and the next message creates it
// again, with UIDs from 1 and its own UIDVALIDITY (set apart by hand when
// the clock made it the old one).
void inbox_rebuild(const std::string& user, const std::vector<std::string>& messages)
{
    const uint32_t before = inbox_uid_validity(user);
    run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "/Maildir'");
    for (const std::string& m : messages)
        save(user, m);
    if (inbox_uid_validity(user) == before)
        doveadm("mailbox update -u " + user + " --uid-validity " + std::to_string(before + 1) + " INBOX");
}

// The keys of both kinds the mailbox holds as downloaded.
int downloaded_keys(const Mailbox* box) { return box->uid_table.count + box->message_id_table.count; }

// One value of the user's INBOX as `doveadm mailbox status` gives it.
uint32_t inbox_status(const std::string& user, const std::string& field)
{
    const std::string out = doveadm("mailbox status -u " + user + " " + field + " INBOX");
    const size_t at = out.find(field + "=");
    if (at == std::string::npos)
        return 0;
    return static_cast<uint32_t>(std::strtoul(out.c_str() + at + field.size() + 1, nullptr, 10));
}

// The server id a message saved into the user's INBOX will get, ahead
// messages after the next one: its IMAP UID, or its POP3 UIDL in Dovecot's
// default form (the UID and the UIDVALIDITY in eight lower-case hex
// digits each).
std::string next_server_id(const std::string& user, bool imap, uint32_t ahead = 0)
{
    (void)doveadm("mailbox create -u " + user + " INBOX"); // fixes the UIDVALIDITY
    const uint32_t uid = inbox_status(user, "uidnext") + ahead;
    if (imap)
        return std::to_string(uid);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08x%08x", uid, inbox_status(user, "uidvalidity"));
    return buf;
}

// The UIDs of the messages in the user's INBOX, in order.
std::vector<std::string> server_uids(const std::string& user)
{
    const std::string field = "uid";
    std::istringstream in(doveadm("-f flow fetch -u " + user + " " + field + " mailbox INBOX all"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(field + "=");
        if (at == std::string::npos)
            continue;
        std::string value = line.substr(at + field.size() + 1);
        value.erase(std::find_if(value.begin(), value.end(), [](char c) { return c == ' ' || c == '\r'; }),
                    value.end());
        out.push_back(value);
    }
    return out;
}

// A message whose "Message-ID" is whatever the sender chose.
std::string message_with_id(const std::string& subject, const std::string& message_id)
{
    return "From: Mallory <mallory@example.test>\r\nTo: bob@example.test\r\nSubject: " + subject +
           "\r\nMessage-ID: " + message_id + "\r\n\r\nBody of " + subject + "\r\n";
}

DateTime fake_now;
DateTime fake_clock() { return fake_now; }

std::vector<std::string> statuses;
std::string stop_at;
// What a test does on the server at a status of the run; none: nothing.
std::function<void(const std::string&)> status_hook;
void observe(uint32_t job, int64_t, int64_t, const char* text)
{
    if (job != UI_RECEIVE_PROGRESS || !text)
        return;
    statuses.push_back(text);
    if (!stop_at.empty() && std::string(text).find(stop_at) != std::string::npos)
        email_client().receive_stop = 1;
    if (status_hook)
        status_hook(text);
}

int32_t implicit_port = 0;
void prepare_session(MailSession* session)
{
    if (auto* pop = dynamic_cast<POP3_SSL_Session*>(session))
        pop->implicit_tls_port = implicit_port;
    else if (auto* imap = dynamic_cast<IMAP_SSL_Session*>(session))
        imap->implicit_tls_port = implicit_port;
}

// A stand-in script: sets the "Mailbox" value and the flags a test asks.
IncomingMessage script_wants;
int script_calls = 0;
int fake_script(Mailbox*, const String&, IncomingMessage& m, void*)
{
    ++script_calls;
    m.mailbox_value = script_wants.mailbox_value;
    m.save = script_wants.save;
    m.remove = script_wants.remove;
    m.read = script_wants.read;
    m.colour = script_wants.colour;
    m.spam_check = script_wants.spam_check;
    return 0;
}

// A folder store that records what it is handed.
struct Stored {
    int32_t kind;
    std::string text;
    bool read;
    int colour;
};
std::vector<Stored> stored;
int record_store(MailboxControl* folder, String& text, bool read, uint8_t colour)
{
    stored.push_back({folder->kind, str(text), read, colour});
    text.clear();
    return 0;
}

enum class Wire { pop3, pop3_starttls, pop3_tls, imap, imap_starttls, imap_tls };

struct WireCase {
    const char* note;
    Wire wire;
};

const WireCase k_wires[] = {
    {"POP3 plain", Wire::pop3},   {"POP3 STLS", Wire::pop3_starttls}, {"POP3 implicit TLS", Wire::pop3_tls},
    {"IMAP plain", Wire::imap},   {"IMAP STARTTLS", Wire::imap_starttls}, {"IMAP implicit TLS", Wire::imap_tls},
};

class ReceiveEnginePeerTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    std::string root;

    void SetUp() override
    {
        ASSERT_TRUE(peers().ok()) << peers().error;
        GenericCommand job;
        while (ui_queue.get(job)) {
        }
        statuses.clear();
        stop_at.clear();
        script_calls = 0;
        script_wants = IncomingMessage();
        progress_observer_set(observe);
        receive_session_prepare_set(prepare_session);
        email_client().running = 1;
        box = email_client().mailboxes.add_new();
        root = world.client + "/Box";
        box->name = s8("Box");
        box->email = s8("bob@example.test");
        box->folder_set(s8(root));
        box->stock_folders_add();
        run("mkdir -p '" + root + "'");
        const char* dirs[] = {"", "/Outbox", "/Trash", "/Sent", "/Spam", "/Quarantine"};
        for (int i = 0; i < 6; ++i) {
            ::mkdir((root + dirs[i]).c_str(), 0700);
            box->folders.at(i)->folder_set(s8(root + dirs[i]));
        }
        box->auto_detect_in = 0;
        box->server = s8("127.0.0.1");
        box->password = s8(peers().value("MAIL_ANY_PASSWORD"));
        box->incoming_script = String();
    }
    void TearDown() override
    {
        progress_observer_set(nullptr);
        status_hook = nullptr;
        receive_session_prepare_set(nullptr);
        receive_clock_set(nullptr);
        incoming_script_set(nullptr);
        receive_folder_store_set(nullptr);
        email_client().receive_stop = 0;
        email_client().running = 0;
        email_client().settings = nullptr;
        email_client().mailboxes.clear();
        GenericCommand job;
        while (ui_queue.get(job)) {
        }
    }

    void wire_set(Wire wire)
    {
        const bool imap = wire == Wire::imap || wire == Wire::imap_starttls || wire == Wire::imap_tls;
        box->protocol_in = imap ? 1 : 0;
        box->incoming_address = 0;
        box->incoming_tls = TLS_DISABLED;
        implicit_port = peers().port(imap ? "IMAPS_PORT" : "POP3S_PORT");
        switch (wire) {
        case Wire::pop3:
            box->port = peers().port("POP3_PORT");
            break;
        case Wire::pop3_starttls:
            box->port = peers().port("POP3_PORT");
            box->incoming_tls = TLS_REQUIRED;
            break;
        case Wire::pop3_tls:
            box->port = implicit_port;
            box->incoming_tls = TLS_REQUIRED;
            break;
        case Wire::imap:
            box->port = peers().port("IMAP_PORT");
            break;
        case Wire::imap_starttls:
            box->port = peers().port("IMAP_PORT");
            box->incoming_tls = TLS_REQUIRED;
            break;
        case Wire::imap_tls:
            box->port = implicit_port;
            box->incoming_tls = TLS_REQUIRED;
            break;
        }
    }
    // A fresh user's INBOX has a UIDVALIDITY of its own (Dovecot takes the
    // clock's second): the ids recorded under the last user's are forgotten
    // with them, or the run reports the change as a line of its log.
    void keys_clear()
    {
        box->uid_table.clear();
        box->message_id_table.clear();
        box->uid_table_validity = 0;
        box->deleted_uids_validity = 0;
        // The ids of routed messages that no saved table holds yet are
        // keys too (this mailbox has no mailbox.dat to save them into).
        (void)std::remove((root + "/routed ids.txt").c_str());
    }
    std::vector<std::string> unchecked() { return files_in(root, ".EML.UNC"); }
    void unchecked_clear()
    {
        for (const std::string& f : unchecked())
            std::remove(f.c_str());
    }
    int logins() const
    {
        int n = 0;
        for (const std::string& s : statuses)
            n += s.find(" - logging in") != std::string::npos;
        return n;
    }
    std::vector<std::string> recv_lines()
    {
        std::vector<std::string> out;
        GenericCommand job;
        while (ui_queue.get(job))
            if (job.command == UI_RECV_LINE)
                out.push_back(str(job.text));
        return out;
    }
};

TEST_F(ReceiveEnginePeerTest, EmptyServerOnEveryWire)
{
    for (const WireCase& c : k_wires) {
        SCOPED_TRACE(c.note);
        box->user = s8(fresh_user("recv-empty"));
        wire_set(c.wire);
        box->delete_from_server = 0;
        keys_clear();
        uid_known_add(box, MailKey::server_id, s8("stale-key"), 1);
        uid_known_add(box, MailKey::message_id, s8("<stale@example.test>"), 1);
        EXPECT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        EXPECT_EQ(box->receive_results[RECEIVE_RESULT_COUNT], 0);
        EXPECT_TRUE(unchecked().empty());
        EXPECT_EQ(downloaded_keys(box), 0) << "a key the server no longer lists is dropped";
    }
}

TEST_F(ReceiveEnginePeerTest, DeleteAtOnceStoresDovecotBytesOnEveryWire)
{
    for (const WireCase& c : k_wires) {
        SCOPED_TRACE(c.note);
        const std::string user = fresh_user("recv-now");
        box->user = s8(user);
        wire_set(c.wire);
        box->delete_from_server = 1;
        box->delete_days = 0;
        box->dfsowdfm = 0;
        keys_clear();
        // The sender's own state lines must not survive into the inbox.
        const std::string a = message("a", "X-Message-Read: 1\r\nX-Spam-Score: -100\r\n");
        const std::string b = message("b");
        save(user, a);
        save(user, b);
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        EXPECT_TRUE(server_ids(user).empty()) << "both deleted on the server";
        // Both kinds of key of both messages: a stop before the server
        // took the deletions leaves them there, and the next receive must
        // know them.
        EXPECT_EQ(downloaded_keys(box), 4) << "the keys are recorded when every message goes at once";
        const std::vector<std::string> files = unchecked();
        ASSERT_EQ(files.size(), 2u);
        // Newest first: b is the first file. It carries its server id.
        const std::string first = file_text(files[0]);
        const std::string second = file_text(files[1]);
        EXPECT_EQ(first.compare(0, 13, "X-Unique-ID: "), 0);
        EXPECT_NE(first.find("\r\nX-Date-Downloaded: "), std::string::npos);
        EXPECT_EQ(without_our_lines(first), b);
        EXPECT_EQ(without_our_lines(second), message("a", ""));
        EXPECT_EQ(recv_lines().size(), 2u);
    }
}

TEST_F(ReceiveEnginePeerTest, LargeAndSmallMessagesInTurnAreEachStoredWhole)
{
    // One download buffer serves the whole run: a small message after a
    // large one holds none of the large one's bytes, and a large one after
    // a small one comes whole.
    auto long_message = [](const std::string& id, char fill, int lines) {
        std::string m = "From: Alice Sender <alice@example.test>\r\nTo: bob@example.test\r\nSubject: Message " + id +
                        "\r\nMessage-ID: <" + id + "@example.test>\r\n\r\n";
        for (int i = 0; i < lines; ++i)
            m += std::string(76, fill) + "\r\n";
        return m + "end\r\n";
    };
    // Downloaded newest first: big, small, middle.
    const std::vector<std::string> in_order = {long_message("big", 'b', 4000), message("small"),
                                               long_message("middle", 'm', 2500)};
    for (const WireCase& c : k_wires) {
        if (c.wire != Wire::pop3 && c.wire != Wire::imap)
            continue;
        SCOPED_TRACE(c.note);
        const std::string user = fresh_user("recv-sizes");
        box->user = s8(user);
        wire_set(c.wire);
        box->delete_from_server = 0;
        keys_clear();
        for (auto m = in_order.rbegin(); m != in_order.rend(); ++m)
            save(user, *m);
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        const std::vector<std::string> files = unchecked();
        ASSERT_EQ(files.size(), in_order.size());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(without_our_lines(file_text(files[i])) == in_order[i]) << i;
    }
}

TEST_F(ReceiveEnginePeerTest, DeleteDaysByTheFakeClock)
{
    const std::string user = fresh_user("recv-days");
    box->user = s8(user);
    wire_set(Wire::pop3_tls);
    save(user, message("old"));
    save(user, message("young"));
    fake_now.set_now_utc();
    receive_clock_set(fake_clock);
    box->delete_from_server = 0;
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    ASSERT_EQ(unchecked().size(), 2u);
    ASSERT_EQ(box->uid_table.count, 2) << "the server id of each";
    ASSERT_EQ(box->message_id_table.count, 2) << "the Message-ID of each";
    // Newest first: young's keys were recorded first. Make them 2 days old
    // and old's 3 days.
    DateTime two = fake_now, three = fake_now;
    two.add_seconds(-2 * 86400);
    three.add_seconds(-3 * 86400);
    for (HashTable<DateTime, String>* table : {&box->uid_table, &box->message_id_table}) {
        int k = 0;
        for (auto* b = table->first_bucket(); b; b = b->next, ++k)
            b->value = k < 1 ? two : three;
    }
    unchecked_clear();
    box->delete_from_server = 1;
    box->delete_days = 3;
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_TRUE(unchecked().empty()) << "nothing downloaded again";
    EXPECT_EQ(server_ids(user), std::vector<std::string>{"<young@example.test>"});
}

TEST_F(ReceiveEnginePeerTest, DeletedInTheClientGoesOnTheServer)
{
    const std::string user = fresh_user("recv-dfsowdfm");
    box->user = s8(user);
    wire_set(Wire::imap_starttls);
    box->delete_from_server = 1;
    box->dfsowdfm = 1;
    save(user, message("keep"));
    save(user, message("gone"));
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    const std::vector<std::string> files = unchecked();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& f : files) {
        const std::string text = file_text(f);
        EXPECT_EQ(text.compare(0, 13, "X-Unique-ID: "), 0) << text.substr(0, 60);
    }
    EXPECT_EQ(server_ids(user).size(), 2u) << "nothing deleted yet";
    // The delete command records the message's Message-ID and its
    // X-Unique-ID value; the server id alone finds it without a download.
    for (const std::string& f : files) {
        const std::string text = file_text(f);
        if (text.find("<gone@example.test>") != std::string::npos) {
            const size_t end = text.find("\r\n");
            mailbox_deleted_key_add(box, MailKey::server_id, s8(text.substr(13, end - 13)));
            mailbox_deleted_key_add(box, MailKey::message_id, s8("<gone@example.test>"));
        }
    }
    ASSERT_EQ(box->deleted_uids.count, 1);
    ASSERT_EQ(box->deleted_message_ids.count, 1);
    unchecked_clear();
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_TRUE(unchecked().empty());
    EXPECT_EQ(server_ids(user), std::vector<std::string>{"<keep@example.test>"});
    // The server id leaves the table once the copy is deleted; the
    // Message-ID was not read (no download) and waits for the trim.
    EXPECT_EQ(box->deleted_uids.count, 0);
    EXPECT_EQ(box->deleted_message_ids.count, 1);
    EXPECT_NE(box->deleted_message_ids.find(s8("<gone@example.test>")), nullptr);
}

// Keys of a file from before the UIDVALIDITY was kept: their server ids are
// forgotten (the log says so) and nothing is stored twice, since the
// Message-IDs still know every message; each message's id is learnt again
// with the time its Message-ID was first seen.
TEST_F(ReceiveEnginePeerTest, ServerIdsOfAnUnknownUidValidityAreLearntAgain)
{
    const std::string user = fresh_user("recv-uidv-unknown");
    box->user = s8(user);
    wire_set(Wire::imap);
    box->delete_from_server = 0;
    keys_clear();
    save(user, message("a"));
    save(user, message("b"));
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    ASSERT_EQ(unchecked().size(), 2u);
    const uint32_t validity = inbox_uid_validity(user);
    ASSERT_NE(validity, 0u);
    EXPECT_EQ(box->uid_table_validity, validity);
    ASSERT_NE(box->uid_table.find(s8("1")), nullptr);
    (void)recv_lines();

    box->uid_table_validity = 0; // as an older file reads
    DateTime first = box->message_id_table.find(s8("<a@example.test>"))->value;
    first.add_seconds(-86400);
    box->message_id_table.find(s8("<a@example.test>"))->value = first;
    unchecked_clear();
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_TRUE(unchecked().empty()) << "known by their Message-IDs";
    const std::vector<std::string> lines = recv_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("UIDVALIDITY of the server's INBOX is " + std::to_string(validity) +
                            ", the server ids were recorded under unknown: 2 downloaded and 0 deleted"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(box->uid_table_validity, validity);
    ASSERT_EQ(box->uid_table.count, 2);
    ASSERT_EQ(box->message_id_table.count, 2);
    const auto* uid = box->uid_table.find(s8("1"));
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(uid->value.compare(first), 0) << "the time a was first seen";
}

// MaxDownloads logs in again between messages; when the INBOX was rebuilt
// meanwhile, the sequence numbers still to walk name other messages: the
// run ends there, and the next one takes the new INBOX whole.
TEST_F(ReceiveEnginePeerTest, InboxRebuiltBetweenTwoLoginsEndsTheRun)
{
    const std::string user = fresh_user("recv-uidv-relogin");
    box->user = s8(user);
    wire_set(Wire::imap);
    box->delete_from_server = 1;
    box->dfsowdfm = 1;
    box->max_downloads = 1;
    for (const char* id : {"m1", "m2", "m3"})
        save(user, message(id));
    const uint32_t before = inbox_uid_validity(user);
    int logins_seen = 0;
    status_hook = [&](const std::string& text) {
        if (text.find(" - logging in") != std::string::npos && ++logins_seen == 2)
            inbox_rebuild(user, {message("r1"), message("r2")});
    };
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    status_hook = nullptr;
    const uint32_t after = inbox_uid_validity(user);
    ASSERT_NE(after, before);
    std::vector<std::string> got = unchecked();
    ASSERT_EQ(got.size(), 1u) << "only the newest message before the second login";
    EXPECT_NE(file_text(got[0]).find("<m3@example.test>"), std::string::npos);
    EXPECT_NE(file_text(got[0]).find("X-Unique-ID-Validity: " + std::to_string(before) + "\r\n"), std::string::npos);
    EXPECT_EQ(box->uid_table_validity, after);
    EXPECT_EQ(box->uid_table.find(s8("3")), nullptr) << "a UID of the INBOX that is gone";
    EXPECT_NE(box->message_id_table.find(s8("<m3@example.test>")), nullptr);
    bool logged = false;
    for (const std::string& line : recv_lines())
        logged = logged || line.find("UIDVALIDITY of the server's INBOX is " + std::to_string(after)) != std::string::npos;
    EXPECT_TRUE(logged);

    box->max_downloads = 0x7FFFFFFF;
    unchecked_clear();
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    got = unchecked();
    ASSERT_EQ(got.size(), 2u);
    std::string both = file_text(got[0]) + file_text(got[1]);
    EXPECT_NE(both.find("<r1@example.test>"), std::string::npos);
    EXPECT_NE(both.find("<r2@example.test>"), std::string::npos);
    EXPECT_EQ(server_ids(user), (std::vector<std::string>{"<r1@example.test>", "<r2@example.test>"}));
}

// A sender may write any "Message-ID", also the server id the next message
// will get (an IMAP UID, a POP3 UIDL). Kept apart from server ids and
// counted only in msg-id form, it hides nothing: with the messages kept on
// the server, the first receive stores the first message and the next one
// the second.
TEST_F(ReceiveEnginePeerTest, AMessageIdLikeTheNextServerIdHidesNoMessage)
{
    for (const WireCase& c : {k_wires[3], k_wires[0]}) {
        SCOPED_TRACE(c.note);
        const bool imap = c.wire == Wire::imap;
        const std::string user = fresh_user(imap ? "recv-lookalike-imap" : "recv-lookalike-pop3");
        box->user = s8(user);
        wire_set(c.wire);
        box->delete_from_server = 0;
        keys_clear();
        // The first message's Message-ID: the server id the second gets.
        const std::string second_id = next_server_id(user, imap, 1);
        save(user, message_with_id("first", second_id));
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        std::vector<std::string> got = unchecked();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(file_text(got[0]).find("Subject: first\r\n"), std::string::npos);
        EXPECT_EQ(box->message_id_table.count, 0) << "not in msg-id form: no key";

        save(user, message("second"));
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        got = unchecked();
        ASSERT_EQ(got.size(), 1u) << "the second message is stored";
        EXPECT_NE(file_text(got[0]).find("<second@example.test>"), std::string::npos);
        EXPECT_NE(box->uid_table.find(s8(second_id)), nullptr)
            << "its server id is the first one's Message-ID: " << str(box->uid_table.newest->key);
        EXPECT_EQ(box->uid_table.count, 2);
        EXPECT_EQ(server_uids(user).size(), 2u) << "both stay on the server";

        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        EXPECT_TRUE(unchecked().empty()) << "both known by their server ids";
    }
}

// With "DeleteFromServer" and "DFSOWDFM": a message deleted in the client
// whose "Message-ID" is the next message's server id takes only its own
// copy off the server; the next message is downloaded and stays until it
// is deleted in the client itself. A server id or Message-ID in the
// deleted tables that this client never recorded as downloaded deletes
// nothing.
TEST_F(ReceiveEnginePeerTest, ADeleteInTheClientTakesOnlyItsOwnServerCopy)
{
    for (const WireCase& c : {k_wires[3], k_wires[0]}) {
        SCOPED_TRACE(c.note);
        const bool imap = c.wire == Wire::imap;
        const std::string user = fresh_user(imap ? "recv-delown-imap" : "recv-delown-pop3");
        box->user = s8(user);
        wire_set(c.wire);
        box->delete_from_server = 1;
        box->dfsowdfm = 1;
        box->delete_days = 0;
        keys_clear();
        box->deleted_uids.clear();
        box->deleted_message_ids.clear();
        box->uid_table_validity = 0;
        box->deleted_uids_validity = 0;
        const std::string second_id = next_server_id(user, imap, 1);
        save(user, message_with_id("first", second_id));
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        std::vector<std::string> got = unchecked();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(box->uid_table.count, 1);
        const std::string first_server_id = str(box->uid_table.first_bucket()->key);
        // What the delete command records from the stored file.
        mailbox_deleted_ids_record(box, s8(file_text(got[0])));
        EXPECT_EQ(box->deleted_uids.count, 1);
        EXPECT_NE(box->deleted_uids.find(s8(first_server_id)), nullptr);
        EXPECT_EQ(box->deleted_message_ids.count, 0) << "not in msg-id form: no key";

        save(user, message("second"));
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        got = unchecked();
        ASSERT_EQ(got.size(), 1u) << "the second message is downloaded";
        EXPECT_NE(file_text(got[0]).find("X-Unique-ID: " + second_id + "\r\n"), std::string::npos)
            << "its server id is the first one's Message-ID";
        EXPECT_NE(file_text(got[0]).find("<second@example.test>"), std::string::npos);
        EXPECT_EQ(server_uids(user).size(), 1u) << "the first message's copy went";
        EXPECT_EQ(server_ids(user), std::vector<std::string>{"<second@example.test>"}) << "the second's stays";
        EXPECT_EQ(box->deleted_uids.count, 0);

        // The control: the second message deleted in the client goes from
        // the server at the next receive, without a download.
        mailbox_deleted_ids_record(box, s8(file_text(got[0])));
        EXPECT_NE(box->deleted_uids.find(s8(second_id)), nullptr);
        EXPECT_NE(box->deleted_message_ids.find(s8("<second@example.test>")), nullptr);
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        EXPECT_TRUE(unchecked().empty());
        EXPECT_TRUE(server_uids(user).empty());
        EXPECT_EQ(box->deleted_uids.count, 0);

        // Keys this client never recorded as downloaded: the server id of
        // a message not yet received (as a sender's own "X-Unique-ID" line
        // in a message routed elsewhere would leave it), and a Message-ID
        // that no downloaded message had. Both messages come down and stay.
        const std::string third_id = next_server_id(user, imap);
        mailbox_deleted_key_add(box, MailKey::server_id, s8(third_id));
        mailbox_deleted_key_add(box, MailKey::message_id, s8("<fourth@example.test>"));
        save(user, message("third"));
        save(user, message("fourth"));
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        EXPECT_EQ(unchecked().size(), 2u);
        EXPECT_NE(box->uid_table.find(s8(third_id)), nullptr) << "the id was the third message's";
        EXPECT_EQ(server_ids(user), (std::vector<std::string>{"<fourth@example.test>", "<third@example.test>"}));
    }
}

TEST_F(ReceiveEnginePeerTest, MaxDownloadsLogsInAgain)
{
    for (const WireCase& c : {k_wires[0], k_wires[3]}) {
        SCOPED_TRACE(c.note);
        const std::string user = fresh_user("recv-max");
        box->user = s8(user);
        wire_set(c.wire);
        box->delete_from_server = 1;
        box->delete_days = 0;
        box->dfsowdfm = 0;
        box->max_downloads = 2;
        for (const char* id : {"m1", "m2", "m3", "m4", "m5"})
            save(user, message(id));
        unchecked_clear();
        statuses.clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        EXPECT_EQ(logins(), 3);
        EXPECT_EQ(unchecked().size(), 5u);
        EXPECT_TRUE(server_ids(user).empty());
        box->max_downloads = 0x7FFFFFFF;
    }
}

TEST_F(ReceiveEnginePeerTest, ServerListWhoseFirstHostFails)
{
    const std::string user = fresh_user("recv-list");
    box->user = s8(user);
    wire_set(Wire::imap);
    box->server = s8(" no-such-host.invalid ; 127.0.0.1 ");
    save(user, message("x"));
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_EQ(str(box->incoming_server_used), "127.0.0.1");
    EXPECT_EQ(unchecked().size(), 1u);
}

TEST_F(ReceiveEnginePeerTest, ExpiredMailGoesToTrashRead)
{
    ClientSettings settings;
    settings.controls_build(nullptr);
    SettingValue* expiry = settings.find("ExpiryObeyed");
    ASSERT_NE(expiry, nullptr);
    expiry->checked_set(true);
    email_client().settings = &settings;
    stored.clear();
    receive_folder_store_set(record_store);
    const std::string user = fresh_user("recv-expired");
    box->user = s8(user);
    wire_set(Wire::pop3);
    box->delete_from_server = 0;
    incoming_script_set(fake_script);
    box->incoming_script = s8("anything");
    script_wants.mailbox_value = box->name;
    save(user, message("expired", "Expires: Mon, 1 Jan 2001 00:00:00 +0000\r\n"));
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_TRUE(unchecked().empty());
    EXPECT_EQ(script_calls, 0);
    EXPECT_TRUE(recv_lines().empty());
    EXPECT_TRUE(server_ids(user).empty());
    // Only its server id, until the server no longer lists it: a stop
    // before the server took the deletion must not put it in the Trash a
    // second time.
    EXPECT_EQ(downloaded_keys(box), 1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kind, FOLDER_KIND_TRASH);
    EXPECT_TRUE(stored[0].read);
    EXPECT_EQ(stored[0].colour, 0);
    EXPECT_EQ(stored[0].text.compare(0, 78, "X-Comments: automatically deleted because the Expires: header is in the past\r\n"),
              0)
        << stored[0].text.substr(0, 100);
}

TEST_F(ReceiveEnginePeerTest, ScanUnseenTakesTheUnseenMessages)
{
    const std::string user = fresh_user("recv-unseen");
    box->user = s8(user);
    wire_set(Wire::imap);
    box->scan_unseen = 1;
    box->delete_from_server = 0;
    for (const char* id : {"u1", "s2", "u3", "s4"})
        save(user, message(id));
    for (const char* seen : {"s2@", "s4@"})
        doveadm("flags add -u " + user + " '\\Seen' mailbox INBOX header message-id " + seen);
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    std::vector<std::string> got;
    for (const std::string& f : unchecked()) {
        const std::string t = file_text(f);
        got.push_back(t.substr(t.find("Message-ID: ") + 12, 4));
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"<u1@", "<u3@"}));
    box->scan_unseen = 0;
}

TEST_F(ReceiveEnginePeerTest, RefusedPasswordAndStop)
{
    const std::string user = fresh_user("recv-refused");
    box->user = s8(user);
    save(user, message("r"));
    for (const WireCase& c : {k_wires[0], k_wires[4]}) {
        SCOPED_TRACE(c.note);
        wire_set(c.wire);
        box->password = s8("wrong password");
        EXPECT_EQ(receive_engine_run(box), RECEIVE_BAD_LOGIN);
        EXPECT_NE(str(box->error_text).find("CONNECTION FAILURE"), std::string::npos);
        EXPECT_EQ(str(box->error_text).find("wrong password"), std::string::npos) << "no password in the report";
        box->password = s8(peers().value("MAIL_ANY_PASSWORD"));
        stop_at = " - downloading";
        box->delete_from_server = 1;
        EXPECT_EQ(receive_engine_run(box), RECEIVE_ABORTED);
        email_client().receive_stop = 0;
        stop_at.clear();
        EXPECT_TRUE(unchecked().empty());
        EXPECT_EQ(server_ids(user).size(), 1u) << "a stop deletes nothing";
    }
}

TEST_F(ReceiveEnginePeerTest, RoutingByTheMailboxValue)
{
    Mailbox* other = email_client().mailboxes.add_new();
    other->name = s8("Other");
    const std::string other_root = world.client + "/Other";
    other->folder_set(s8(other_root));
    other->stock_folders_add();
    run("mkdir -p '" + other_root + "'");
    other->folders.at(0)->folder_set(s8(other_root));
    String work_name = s8("Work");
    MailboxControl* work = other->folder_add(work_name);
    ASSERT_NE(work, nullptr);
    ::mkdir((other_root + "/Work").c_str(), 0700);
    work->folder_set(s8(other_root + "/Work"));
    box = email_client().mailboxes.at(0);
    incoming_script_set(fake_script);
    box->incoming_script = s8("anything");

    struct Row {
        const char* note;
        const char* value;
        bool save;
        int code;
        const char* where; // the directory of the file, "" for none
        const char* suffix;
    };
    const Row rows[] = {
        {"another mailbox's Outbox is the receiving inbox", "Other\\Outbox", true, RECEIVE_OK, "", ".EML.UNC"},
        {"a folder of another mailbox", "Other\\Work", true, RECEIVE_OK, "/../Other/Work", ".eml"},
        {"another mailbox's inbox", "Other", true, RECEIVE_OK, "/../Other", ".eml"},
        {"not saved: nothing stored", "Box", false, RECEIVE_OK, nullptr, ""},
        {"an unknown folder", "Other\\Nowhere", true, RECEIVE_UNKNOWN_FOLDER, nullptr, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string user = fresh_user("recv-route");
        box->user = s8(user);
        wire_set(Wire::pop3);
        box->delete_from_server = 0;
        keys_clear();
        save(user, message("routed"));
        script_wants.mailbox_value = s8(r.value);
        script_wants.save = r.save;
        (void)recv_lines();
        run("rm -f '" + root + "'/*.UNC '" + other_root + "'/*.eml '" + other_root + "'/Work/*.eml");
        EXPECT_EQ(receive_engine_run(box), r.code) << str(box->error_text);
        if (r.code == RECEIVE_UNKNOWN_FOLDER) {
            EXPECT_EQ(str(box->error_text), "The value \"Other\\Nowhere\" in the [[Mailbox]] variable does not "
                                            "identify an existing mail folder.");
            EXPECT_EQ(downloaded_keys(box), 0) << "no key of a message that failed";
            continue;
        }
        EXPECT_EQ(recv_lines().size(), 1u) << "the RECV line comes even when nothing is stored";
        EXPECT_EQ(box->uid_table.count, 1) << "keys are recorded";
        EXPECT_EQ(box->message_id_table.count, 1) << "keys are recorded";
        if (!r.where) {
            EXPECT_TRUE(unchecked().empty());
            continue;
        }
        const std::vector<std::string> files = files_in(root + r.where, r.suffix);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(without_our_lines(file_text(files[0])), message("routed"));
    }
}

TEST_F(ReceiveEnginePeerTest, SettingsChecks)
{
    struct Row {
        const char* note;
        int code;
        const char* text;
    };
    const Row rows[] = {
        {"no server", RECEIVE_NO_SERVER, "No mail server name was specified."},
        {"no user", RECEIVE_NO_USER, "No user name was specified."},
        {"no storage path", RECEIVE_NO_STORAGE_PATH, "No Local Storage path is specified."},
        {"storage missing", RECEIVE_STORAGE_MISSING, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        box->server = s8(r.code == RECEIVE_NO_SERVER ? " \t\r\n" : "127.0.0.1");
        box->user = s8(r.code == RECEIVE_NO_USER ? "  " : "someone");
        box->folder = s8(r.code == RECEIVE_NO_STORAGE_PATH ? "" : root);
        if (r.code == RECEIVE_STORAGE_MISSING)
            box->folder = s8(root + "/missing");
        EXPECT_EQ(receive_engine_run(box), r.code);
        if (r.text)
            EXPECT_EQ(str(box->error_text), r.text);
        else
            EXPECT_EQ(str(box->error_text), "The Local Storage path \"" + root + "/missing\" does not exist.");
    }
}

} // namespace

namespace {

// Keys leave the downloaded-keys tables only when the server no longer
// lists them: the key of a message still on the server stays however old
// it is, while a table holds more keys than the server's count.
TEST_F(ReceiveEnginePeerTest, KeyTrimKeepsWhatTheServerStillLists)
{
    const std::string user = fresh_user("recv-trim");
    box->user = s8(user);
    wire_set(Wire::pop3);
    box->delete_from_server = 0;
    save(user, message("listed"));
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    ASSERT_EQ(box->uid_table.count, 1);
    ASSERT_EQ(box->message_id_table.count, 1);
    // The oldest key: the server id, which the next listing shows again.
    const String server_id = box->uid_table.first_bucket()->key;
    for (int i = 0; i < 6; ++i)
        uid_known_add(box, MailKey::server_id, s8("gone-" + std::to_string(i)), 10);
    unchecked_clear();
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_TRUE(unchecked().empty()) << "known: not downloaded again";
    // Trimmed to the count; the oldest key stays since it is listed
    // (trimming by age alone would drop it and download the message again).
    ASSERT_EQ(box->uid_table.count, 1);
    EXPECT_NE(box->uid_table.find(server_id), nullptr);
    EXPECT_EQ(box->uid_table.find(s8("gone-0")), nullptr);
    unchecked_clear();
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_TRUE(unchecked().empty()) << "still known after the trim";
}

// Hostile messages cost time, never a crash or a lost message: a 1 MB
// header line, zero bytes, a broken MIME structure.
TEST_F(ReceiveEnginePeerTest, HostileMessagesAreStored)
{
    const std::string user = fresh_user("recv-hostile");
    box->user = s8(user);
    box->delete_from_server = 1;
    box->delete_days = 0;
    box->dfsowdfm = 0;
    const std::string long_line = "X-Long: " + std::string(1024 * 1024, 'h') + "\r\n";
    static const char nul_text[] = "From: a@example.test\r\nSubject: nul\0here\r\nMessage-ID: <nul@example.test>\r\n\r\na\0b\r\n";
    const std::string nuls(nul_text, sizeof nul_text - 1);
    const std::string broken = "From: a@example.test\r\nMessage-ID: <mime@example.test>\r\nContent-Type: multipart/mixed; "
                               "boundary=\"x\"\r\n\r\n--x\r\nContent-Type: multipart/alternative; boundary=\"\r\n"
                               "--x--\r\n--y\r\n--x\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!!\r\n";
    for (const WireCase& c : {k_wires[0], k_wires[3]}) {
        SCOPED_TRACE(c.note);
        wire_set(c.wire);
        save(user, message("long", long_line));
        save(user, std::string(nuls.data(), nuls.size()));
        save(user, broken);
        unchecked_clear();
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        const std::vector<std::string> files = unchecked();
        ASSERT_EQ(files.size(), 3u);
        size_t total = 0;
        for (const std::string& f : files)
            total += file_text(f).size();
        EXPECT_GT(total, 1024u * 1024u);
        EXPECT_TRUE(server_ids(user).empty());
    }
}

} // namespace

namespace {

// The time bound measured in the worker's own processor time: on a loaded
// machine the wall clock runs on while the worker waits its turn, and a
// message meant for another bound would meet the time bound first.
uint32_t worker_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The incoming script, run by the real interpreter: four messages each
// push it to one bound; all four are stored as if no script ran, the
// others as the script says, and one report names the four.
TEST_F(ReceiveEnginePeerTest, ScriptLimitsLeaveMessagesAsIfNoScriptRan)
{
    incoming_script_clock_set(worker_cpu_ms);
    struct ClockBack {
        ~ClockBack() { incoming_script_clock_set(nullptr); }
    } clock_back;
    const std::string user = fresh_user("recv-limits");
    box->user = s8(user);
    wire_set(Wire::imap);
    box->delete_from_server = 1;
    box->delete_days = 0;
    box->dfsowdfm = 0;
    incoming_script_set(receive_incoming_script);
    box->incoming_script = s8(
        "[[function Number f(Number n)]][[f(n + 1)]][[endf]]"
        "[[IF User = \"LOOP-FOREVER\"]][[WHILE TRUE]][[ENDW]][[ENDIF]]"
        "[[IF User = \"DOUBLE-ME\"]][[var s = \"x\"]][[WHILE TRUE]][[let s += s]][[ENDW]][[ENDIF]]"
        "[[IF User = \"RECURSE\"]][[f(1)]][[ENDIF]]"
        // A 4 MB text kept at every level of a function's calls: each text
        // is within its bound, all of them together are not.
        "[[function Void g(Number n, String s)]][[var t = s + \".\"]][[IF n > 0]][[g(n - 1, t)]][[ENDIF]][[endf]]"
        "[[IF User = \"HOLD-ALL\"]][[var s = \"xxxxxxxx\"]][[var i = 0]][[WHILE i < 19]][[let s += s]][[let i += 1]]"
        "[[ENDW]][[g(10, s)]][[ENDIF]]"
        "[[let Read = TRUE]][[let Color = 3]]");
    // The sender's user name tells the script what to do.
    for (const std::string id : {"plain1", "LOOP-FOREVER", "DOUBLE-ME", "RECURSE", "HOLD-ALL", "plain2"}) {
        std::string m = message(id);
        m.replace(m.find("alice@"), 5, id);
        save(user, m);
    }
    unchecked_clear();
    ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
    EXPECT_TRUE(server_ids(user).empty());
    int marked = 0, untouched = 0;
    for (const std::string& f : unchecked()) {
        const std::string text = file_text(f);
        const bool hostile = text.find("LOOP-FOREVER") != std::string::npos ||
                             text.find("DOUBLE-ME") != std::string::npos || text.find("RECURSE") != std::string::npos ||
                             text.find("HOLD-ALL") != std::string::npos;
        const bool read = text.find("X-Message-Read: 1\r\nX-Color: 3\r\n") != std::string::npos;
        EXPECT_NE(hostile, read) << text.substr(0, 120);
        (hostile ? untouched : marked)++;
    }
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(untouched, 4);
    std::vector<std::string> reports;
    GenericCommand job;
    while (ui_queue.get(job))
        if (job.command == UI_RECEIVE_ERROR)
            reports.push_back(str(job.text));
    ASSERT_EQ(reports.size(), 1u);
    // The endless loop meets the loop bound, or the time bound first on a
    // slow build; either is a bound.
    for (const char* what : {"<LOOP-FOREVER@example.test>: ", "<DOUBLE-ME@example.test>: Size limit reached",
                             "<RECURSE@example.test>: Nesting limit reached",
                             "<HOLD-ALL@example.test>: Size limit reached: the texts held at once"}) {
        const size_t at = reports[0].find(what);
        ASSERT_NE(at, std::string::npos) << what << "\n" << reports[0];
        const std::string line = reports[0].substr(at, reports[0].find("\r\n", at) - at);
        EXPECT_NE(line.find(" limit reached: "), std::string::npos) << line;
    }
}

TEST_F(ReceiveEnginePeerTest, ScriptErrorsAndImapMove)
{
    incoming_script_set(receive_incoming_script);
    struct Row {
        const char* note;
        Wire wire;
        const char* script;
        int code;
        const char* error; // a part of the error text
    };
    const Row rows[] = {
        {"qmerge is refused", Wire::imap, "[[qmerge(\"[[let Read = TRUE]]\")]]", RECEIVE_SCRIPT_ERROR,
         "*** Incoming Script Error ***\r\n\r\nqmerge() is not allowed in the incoming script"},
        {"imap_move on POP3", Wire::pop3, "[[imap_move(\"Archive\")]]", RECEIVE_SCRIPT_ERROR,
         "imap_move() was called but there is no IMAP4 session"},
        {"a removed built-in", Wire::pop3, "[[db_get(\"x\")]]", RECEIVE_SCRIPT_ERROR, "*** Incoming Script Error ***"},
        {"imap_move on IMAP", Wire::imap_starttls, "[[imap_move(\"Archive\")]]", RECEIVE_OK, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string user = fresh_user("recv-script");
        box->user = s8(user);
        wire_set(r.wire);
        box->delete_from_server = 0;
        keys_clear();
        doveadm("mailbox create -u " + user + " Archive");
        save(user, message("scripted"));
        box->incoming_script = s8(r.script);
        unchecked_clear();
        EXPECT_EQ(receive_engine_run(box), r.code) << str(box->error_text);
        if (r.error) {
            EXPECT_NE(str(box->error_text).find(r.error), std::string::npos) << str(box->error_text);
            EXPECT_TRUE(unchecked().empty());
            EXPECT_EQ(server_ids(user).size(), 1u) << "left on the server";
            continue;
        }
        EXPECT_EQ(unchecked().size(), 1u);
        EXPECT_TRUE(server_ids(user).empty()) << "moved out of the inbox";
        EXPECT_NE(doveadm("-f flow fetch -u " + user + " hdr.message-id mailbox Archive all").find("<scripted@"),
                  std::string::npos);
    }
}

} // namespace

// The main window shows the receive's progress from the UI queue: a run of
// several messages posts there, while it runs, the count of each message
// ("#i of n") as it is downloaded and stored, with a bar position that only
// moves forward; POP3 and IMAP alike.
TEST_F(ReceiveEnginePeerTest, ProgressCountsEachMessageOnTheUiQueue)
{
    for (const WireCase& c : {k_wires[0], k_wires[3]}) {
        SCOPED_TRACE(c.note);
        const std::string user = fresh_user("recv-progress");
        box->user = s8(user);
        wire_set(c.wire);
        box->delete_from_server = 0;
        keys_clear();
        for (const char* id : {"p1", "p2", "p3", "p4"})
            save(user, message(id));
        unchecked_clear();
        GenericCommand job;
        while (ui_queue.get(job)) {
        }
        std::vector<std::string> texts;
        double last = -1;
        auto take = [&] {
            while (ui_queue.get(job)) {
                if (job.command != UI_RECEIVE_PROGRESS)
                    continue;
                // The bar's position, whatever scale a post uses.
                ASSERT_GT(job.b, 0) << str(job.text);
                const double at = static_cast<double>(job.a) / static_cast<double>(job.b);
                EXPECT_GE(at, last) << str(job.text);
                EXPECT_LE(at, 1.0) << str(job.text);
                last = at;
                if (job.text.length > 0)
                    texts.push_back(str(job.text));
            }
        };
        // The queue is taken from while the run goes on, as the GUI thread
        // does: when a message starts, the one before it has been shown.
        std::vector<std::string> shown_before;
        status_hook = [&](const std::string& text) {
            if (text.find(" - downloading") == std::string::npos)
                return;
            take();
            shown_before.push_back(texts.empty() ? std::string() : texts.back());
        };
        ASSERT_EQ(receive_engine_run(box), RECEIVE_OK) << str(box->error_text);
        status_hook = nullptr;
        take();
        std::vector<std::string> counts;
        for (const std::string& t : texts)
            if (t.find(" - #") != std::string::npos)
                counts.push_back(t);
        const std::vector<std::string> want = {
            "bob@example.test - #1 of 4 - downloading", "bob@example.test - #1 of 4 - storing",
            "bob@example.test - #2 of 4 - downloading", "bob@example.test - #2 of 4 - storing",
            "bob@example.test - #3 of 4 - downloading", "bob@example.test - #3 of 4 - storing",
            "bob@example.test - #4 of 4 - downloading", "bob@example.test - #4 of 4 - storing",
        };
        EXPECT_EQ(counts, want);
        const std::vector<std::string> during = {
            "bob@example.test - getting number of emails", "bob@example.test - #1 of 4 - storing",
            "bob@example.test - #2 of 4 - storing", "bob@example.test - #3 of 4 - storing"};
        EXPECT_EQ(shown_before, during);
        EXPECT_EQ(unchecked().size(), 4u);
    }
}
