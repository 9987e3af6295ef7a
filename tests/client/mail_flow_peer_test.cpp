// Receiving and sending as the main window drives them, against the real
// peers (tests/peers): Dovecot over IMAP and POP3, seeded with
// `doveadm save`, and the recording SMTP server. The receive, send and
// spam-filter workers run on their threads; the test is the GUI thread and
// calls the main timer's step until the state it waits for is reached.
//
// What is checked: "Receive all" files every message through the
// spam-filter pass into the Inbox, Spam or Quarantine with the subjects
// Dovecot held, and a sender-written "X-Spam-Start" line is gone; "Send
// all" delivers an Outbox message and moves it into Sent; a refused
// password gives one "Receive Error" window and nothing more is queued.
// A message deleted or moved out of the Inbox with "DeleteFromServer" and
// "DFSOWDFM" on goes from the server at the next receive, the others stay;
// with the settings off the server keeps everything; when the server
// rebuilt its INBOX meanwhile (new UIDVALIDITY, UIDs reused), nothing is
// deleted there and every new message comes down. A message whose
// "Message-ID" is the next message's UID neither hides that message nor,
// deleted in the client, takes its server copy with it.

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/message_move.h"
#include "client/mailbox.h"
#include "client/main_timer.h"
#include "client/receive/receive_engine.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "client/workers/mail_workers.h"
#include "net/kx_tls.h"

#include "tests/client/support/client_world.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

void save(const std::string& user, const std::string& message)
{
    const std::string file = peers().value("MAIL_DIR") + "/" + user + ".eml";
    std::ofstream(file, std::ios::binary) << message;
    doveadm("save -u " + user + " -m INBOX < '" + file + "'");
}

// The real clock; the pumps sleep a little; message windows are recorded
// and closed at once, as a user would.
class PeerUi : public ClientUi {
public:
    std::vector<std::string> boxes;
    void pump(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 20))); }
    void message_show(const char* title, const char* text) override { boxes.push_back(std::string(title) + "|" + text); }
};

class MailFlowPeerTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    PeerUi ui;
    std::vector<std::thread> workers;

    void SetUp() override
    {
        ASSERT_TRUE(peers().ok()) << peers().error;
        settings.controls_build(nullptr);
        settings.find("Blacklists")->text_set(String());
        settings.find("ReportReceiveFailures")->checked_set(true);
        EmailClient& c = email_client();
        c.settings = &settings;
        c.running = 1;
        (void)client_ui_set(&ui);
        receive_engine_install();
        spam_pass_install();
        for (JobQueue* q : {&ui_queue, &receive_queue, &send_queue, &spam_filter_queue})
            drain(*q);
        workers.emplace_back(receive_worker_proc, nullptr);
        workers.emplace_back(send_worker_proc, nullptr);
        workers.emplace_back(spam_worker_proc, nullptr);
    }
    void TearDown() override
    {
        for (JobQueue* q : {&receive_queue, &send_queue, &spam_filter_queue})
            q->put_front(GenericCommand(JOB_QUIT));
        for (std::thread& t : workers)
            t.join();
        EmailClient& c = email_client();
        c.running = 0;
        c.receive_stop = c.send_stop = c.spam_stop = 0;
        c.timer_step_active = 0;
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        (void)client_ui_set(nullptr);
        (void)receive_engine_set(nullptr);
        (void)spam_filter_job_set(nullptr);
        for (JobQueue* q : {&ui_queue, &receive_queue, &send_queue, &spam_filter_queue})
            drain(*q);
    }
    static void drain(JobQueue& q)
    {
        GenericCommand job;
        while (q.get(job)) {
        }
    }

    Mailbox* mailbox(const std::string& name, bool imap, const std::string& user)
    {
        Mailbox* m = email_client().mailbox_add_by_name(s8(name));
        const std::string root = world.client + "/" + name;
        m->email = s8(user + "@example.test");
        m->folder_set(s8(root));
        m->stock_folders_add();
        run("mkdir -p '" + root + "'");
        const char* dirs[] = {"", "/Outbox", "/Trash", "/Sent", "/Spam", "/Quarantine"};
        for (int i = 0; i < 6; ++i) {
            ::mkdir((root + dirs[i]).c_str(), 0700);
            m->folders.at(i)->folder_set(s8(root + dirs[i]));
        }
        m->auto_detect_in = 0;
        m->server = s8("127.0.0.1");
        m->protocol_in = imap ? 1 : 0;
        m->port = peers().port(imap ? "IMAP_PORT" : "POP3_PORT");
        m->incoming_tls = TLS_REQUIRED;
        m->user = s8(user);
        m->password = s8(peers().value("MAIL_ANY_PASSWORD"));
        m->auto_detect_out = 0;
        m->smtp_name = s8("localhost");
        m->smtp_port = peers().port("SMTP_PORT");
        m->outgoing_tls = TLS_REQUIRED;
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }

    // Runs the main timer's step every 20 ms until done holds (true) or a
    // minute passed (false).
    static bool step_until(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            client_idle_tick();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    static bool all_idle()
    {
        const EmailClient& c = email_client();
        for (int i = 0; i < c.mailboxes.count; ++i) {
            const Mailbox* m = c.mailboxes.at(i);
            if (m->mailbox_state() != MAILBOX_IDLE || m->last_receive_tick == TICK_DUE_NOW || m->pending_sends.count > 0)
                return false;
        }
        return true;
    }
    // The messages of one folder (list reloaded from the files).
    static std::vector<std::string> folder_texts(Mailbox* m, int32_t kind)
    {
        MessageStore store;
        MailboxControl* f = mailbox_folder_of_kind(m, kind);
        store.folder = folder_directory(f);
        store.kind = kind;
        store.mailbox = m;
        (void)store.folder_refresh(true);
        std::vector<std::string> out;
        for (int i = 0; i < store.summaries.count; ++i) {
            String text;
            const String path = path_join_for(store.folder, store.summaries.at(i)->file_name_text());
            if (m->message_file_read(path.data, text) == 0)
                out.push_back(str(text));
        }
        return out;
    }
    static String path_join_for(const String& folder, const String& name)
    {
        String p = folder;
        p.append_cstr("/");
        p.append(name);
        return p;
    }
};

std::string seeded(const std::string& id, const std::string& to, const std::string& top = "")
{
    return top + "Return-Path: <alice@example.test>\r\nFrom: Alice <alice@example.test>\r\nTo: " + to +
           "\r\nSubject: Flow " + id + "\r\nMessage-ID: <" + id + "@example.test>\r\n\r\nBody of " + id + "\r\n";
}

TEST_F(MailFlowPeerTest, ReceiveAllFilesEveryMessageThroughTheSpamPass)
{
    struct Wire {
        const char* name;
        bool imap;
        const char* user;
    } wires[] = {{"Imap Box", true, "flow-imap"}, {"Pop Box", false, "flow-pop"}};
    std::vector<Mailbox*> boxes;
    for (const Wire& w : wires) {
        run("rm -rf '" + peers().value("MAIL_DIR") + "/" + w.user + "'");
        const std::string to = std::string(w.user) + "@example.test";
        save(w.user, seeded(std::string(w.user) + "-plain", to));
        // The sender writes the line the client keeps its start score in,
        // hoping to be waved through.
        save(w.user, seeded(std::string(w.user) + "-forged", to, "X-Spam-Start: -1000\r\n"));
        boxes.push_back(mailbox(w.name, w.imap, w.user));
    }
    receive_all();
    ASSERT_TRUE(step_until([&] {
        if (!all_idle())
            return false;
        for (Mailbox* m : boxes) {
            size_t n = 0;
            for (int32_t kind : {FOLDER_KIND_INBOX, FOLDER_KIND_SPAM, FOLDER_KIND_QUARANTINE})
                n += folder_texts(m, kind).size();
            if (n < 2)
                return false;
        }
        return true;
    })) << (ui.boxes.empty() ? "" : ui.boxes[0]);
    EXPECT_TRUE(ui.boxes.empty());
    for (size_t b = 0; b < boxes.size(); ++b) {
        SCOPED_TRACE(wires[b].name);
        std::vector<std::string> subjects;
        for (int32_t kind : {FOLDER_KIND_INBOX, FOLDER_KIND_SPAM, FOLDER_KIND_QUARANTINE}) {
            for (const std::string& text : folder_texts(boxes[b], kind)) {
                EXPECT_EQ(text.find("X-Spam-Start"), std::string::npos) << text;
                // Every filed message carries the pass's verdict lines or
                // went to the Inbox clean.
                const size_t at = text.find("Subject: ");
                ASSERT_NE(at, std::string::npos);
                subjects.push_back(text.substr(at + 9, text.find("\r\n", at) - at - 9));
            }
        }
        std::sort(subjects.begin(), subjects.end());
        const std::string user = wires[b].user;
        EXPECT_EQ(subjects, (std::vector<std::string>{"Flow " + user + "-forged", "Flow " + user + "-plain"}));
        // No unchecked file is left behind.
        EXPECT_EQ(run("ls '" + world.client + "/" + wires[b].name + "' | grep -c 'EML.UNC$'"), "0\n");
    }
}

TEST_F(MailFlowPeerTest, SendAllDeliversTheOutboxAndMovesItIntoSent)
{
    Mailbox* m = mailbox("Send Box", true, "flow-send");
    const std::string to = test_support::unique_address("flow");
    MessageStore out;
    out.folder = folder_directory(mailbox_folder_of_kind(m, FOLDER_KIND_OUTBOX));
    out.kind = FOLDER_KIND_OUTBOX;
    out.mailbox = m;
    String text = s8("From: <flow-send@example.test>\r\nTo: <" + to +
                     ">\r\nSubject: Out it goes\r\nMessage-ID: <out1@example.test>\r\n\r\nHello\r\n");
    ASSERT_EQ(out.message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    send_all();
    ASSERT_TRUE(step_until([&] { return all_idle() && folder_texts(m, FOLDER_KIND_SENT).size() == 1; }))
        << (ui.boxes.empty() ? "" : ui.boxes[0]);
    const auto got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].data.find("Subject: Out it goes"), std::string::npos);
    EXPECT_TRUE(folder_texts(m, FOLDER_KIND_OUTBOX).empty());
    EXPECT_NE(folder_texts(m, FOLDER_KIND_SENT)[0].find("Subject: Out it goes"), std::string::npos);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MailFlowPeerTest, RefusedPasswordGivesOneReceiveErrorAndStopsScheduling)
{
    Mailbox* m = mailbox("Bad Box", true, "flow-bad");
    m->password = s8("certainly-not-the-password");
    m->use_periodic = 1;
    m->period_in = 1;
    receive_all();
    ASSERT_TRUE(step_until([&] { return !ui.boxes.empty() && all_idle(); }));
    // More steps: nothing further is queued or shown.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < settle) {
        client_idle_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].rfind("Receive Error|", 0), 0u) << ui.boxes[0];
    EXPECT_EQ(ui.boxes[0].find("certainly-not-the-password"), std::string::npos);
    EXPECT_NE(m->last_receive_tick, TICK_DUE_NOW);
    EXPECT_NE(m->last_receive_tick, 0u);
}

// The Message-IDs Dovecot holds in the user's INBOX, sorted.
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

TEST_F(MailFlowPeerTest, DeletedOrMovedOutOfTheInboxGoesFromTheServerAtTheNextReceive)
{
    struct Case {
        const char* user;
        bool imap;
        bool move; // else deleted to the Trash
        uint8_t delete_from_server;
        uint8_t dfsowdfm;
        bool gone_on_server;
    } cases[] = {
        {"dfs-imap-delete", true, false, 1, 1, true},
        {"dfs-pop-move", false, true, 1, 1, true},
        {"dfs-imap-move-off", true, true, 0, 1, false},
        {"dfs-pop-delete-off", false, false, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.user);
        run("rm -rf '" + peers().value("MAIL_DIR") + "/" + k.user + "'");
        const std::string to = std::string(k.user) + "@example.test";
        const std::string ids[] = {std::string(k.user) + "-keep1", std::string(k.user) + "-gone",
                                   std::string(k.user) + "-keep2"};
        for (const std::string& id : ids)
            save(k.user, seeded(id, to));
        Mailbox* m = mailbox(k.user, k.imap, k.user);
        m->exclude_from_spam = 1; // every message files into the Inbox
        m->delete_from_server = k.delete_from_server;
        m->dfsowdfm = k.dfsowdfm;
        receive_all();
        ASSERT_TRUE(step_until([&] { return all_idle() && folder_texts(m, FOLDER_KIND_INBOX).size() == 3; }))
            << (ui.boxes.empty() ? "" : ui.boxes[0]);
        ASSERT_EQ(server_ids(k.user).size(), 3u) << "nothing deleted at the first receive";

        // The folders' lists, as the pane holds them.
        std::vector<std::unique_ptr<MessageStore>> stores;
        String kept_name = s8("Kept");
        MailboxControl* kept = m->folder_add(kept_name);
        ASSERT_NE(kept, nullptr);
        for (int i = 0; i < m->folders.count; ++i) {
            MailboxControl* f = m->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            f->store_bind(*store);
            run("mkdir -p '" + str(store->folder) + "'");
            (void)store->folder_refresh(true);
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        MailboxControl& inbox = *m->folders.at(FOLDER_KIND_INBOX);
        int gone = -1;
        std::string listed;
        for (int i = 0; i < inbox.store->summaries.count; ++i) {
            std::string subject; // ASCII here
            const char16_t* units = inbox.store->summaries.at(i)->subject;
            for (int u = 0; u < SUMMARY_SUBJECT_UNITS && units[u]; ++u)
                subject.push_back(static_cast<char>(units[u]));
            listed += subject + ";";
            if (subject == "Flow " + ids[1])
                gone = i;
        }
        ASSERT_GE(gone, 0) << listed;
        IndexSelection selection(inbox.store->summaries.count, {gone}, gone);
        if (k.move)
            EXPECT_EQ(messages_move(inbox, selection, kept), 1);
        else
            EXPECT_TRUE(selected_delete(inbox, selection, REMOVE_TO_TRASH));
        EXPECT_EQ(inbox.store->summaries.count, 2);
        EXPECT_EQ(m->deleted_uids.count, k.gone_on_server ? 1 : 0) << "its server id";
        EXPECT_EQ(m->deleted_message_ids.count, k.gone_on_server ? 1 : 0) << "its Message-ID";

        receive_all();
        ASSERT_TRUE(step_until([&] { return all_idle(); })) << (ui.boxes.empty() ? "" : ui.boxes[0]);
        EXPECT_TRUE(ui.boxes.empty()) << (ui.boxes.empty() ? "" : ui.boxes[0]);
        std::vector<std::string> want = {"<" + ids[0] + "@example.test>", "<" + ids[2] + "@example.test>"};
        if (!k.gone_on_server)
            want.insert(want.begin() + 1, "<" + ids[1] + "@example.test>");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(server_ids(k.user), want);
        // Nothing came down again: the Inbox holds the two it kept.
        EXPECT_EQ(folder_texts(m, FOLDER_KIND_INBOX).size(), 2u);
        // The server id leaves the table with the server's copy; the
        // Message-ID, not read again, waits for the table's trim.
        EXPECT_EQ(m->deleted_uids.count, 0);
        EXPECT_EQ(m->deleted_message_ids.count, k.gone_on_server ? 1 : 0);
        for (int i = 0; i < m->folders.count; ++i)
            m->folders.at(i)->store = nullptr;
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

// A message deleted in the client is to be deleted on the server by its
// UID. When the server rebuilt its INBOX in between, that UID and the
// downloaded ones name the new messages: the receive deletes none of them
// on the server and downloads them all. Without the rebuild the deleted one
// goes and the new ones come down.
TEST_F(MailFlowPeerTest, ARebuiltServerInboxLosesNothingAndGivesEveryNewMessage)
{
    for (const bool rebuilt : {true, false}) {
        SCOPED_TRACE(rebuilt ? "rebuilt" : "the same INBOX");
        const std::string user = rebuilt ? "uidv-rebuilt" : "uidv-same";
        run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
        const std::string to = user + "@example.test";
        const std::string keep = user + "-keep", gone = user + "-gone", new1 = user + "-new1",
                          new2 = user + "-new2";
        save(user, seeded(keep, to));
        save(user, seeded(gone, to));
        Mailbox* m = mailbox(user, true, user);
        m->exclude_from_spam = 1;
        m->delete_from_server = 1;
        m->dfsowdfm = 1;
        receive_all();
        ASSERT_TRUE(step_until([&] { return all_idle() && folder_texts(m, FOLDER_KIND_INBOX).size() == 2; }))
            << (ui.boxes.empty() ? "" : ui.boxes[0]);
        const uint32_t first_validity = inbox_uid_validity(user);
        EXPECT_EQ(m->uid_table_validity, first_validity);
        for (const std::string& t : folder_texts(m, FOLDER_KIND_INBOX))
            EXPECT_NE(t.find("\r\nX-Unique-ID-Validity: " + std::to_string(first_validity) + "\r\n"),
                      std::string::npos)
                << t.substr(0, 200);

        // The folders' lists, as the pane holds them.
        std::vector<std::unique_ptr<MessageStore>> stores;
        for (int i = 0; i < m->folders.count; ++i) {
            auto folder_store = std::make_unique<MessageStore>();
            m->folders.at(i)->store_bind(*folder_store);
            (void)folder_store->folder_refresh(true);
            m->folders.at(i)->store = folder_store.get();
            stores.push_back(std::move(folder_store));
        }
        MailboxControl& inbox = *m->folders.at(FOLDER_KIND_INBOX);
        MessageStore& store = *inbox.store;
        int index = -1;
        for (int i = 0; i < store.summaries.count; ++i) {
            String text;
            const String path = path_join_for(store.folder, store.summaries.at(i)->file_name_text());
            if (m->message_file_read(path.data, text) == 0 && str(text).find("<" + gone + "@") != std::string::npos)
                index = i;
        }
        ASSERT_GE(index, 0);
        IndexSelection selection(store.summaries.count, {index}, index);
        EXPECT_TRUE(selected_delete(inbox, selection, REMOVE_TO_TRASH));
        for (int i = 0; i < m->folders.count; ++i)
            m->folders.at(i)->store = nullptr;
        ASSERT_EQ(m->deleted_uids.count, 1) << "its UID";
        ASSERT_EQ(m->deleted_message_ids.count, 1) << "its Message-ID";

        const std::vector<std::string> fresh = {seeded(new1, to), seeded(new2, to)};
        if (rebuilt) {
            inbox_rebuild(user, fresh);
            ASSERT_NE(inbox_uid_validity(user), first_validity);
            // The new messages took the UIDs of the old ones.
            EXPECT_NE(doveadm("-f flow fetch -u " + user + " uid mailbox INBOX all").find("uid=2"), std::string::npos);
        } else {
            for (const std::string& f : fresh)
                save(user, f);
        }
        receive_all();
        // On failure the server's side is still checked below.
        EXPECT_TRUE(step_until([&] { return all_idle() && folder_texts(m, FOLDER_KIND_INBOX).size() == 3; }))
            << (ui.boxes.empty() ? "" : ui.boxes[0]) << folder_texts(m, FOLDER_KIND_INBOX).size();
        EXPECT_TRUE(ui.boxes.empty()) << (ui.boxes.empty() ? "" : ui.boxes[0]);
        std::string subjects;
        for (const std::string& t : folder_texts(m, FOLDER_KIND_INBOX))
            subjects += t.substr(t.find("Subject: "), t.find("\r\n", t.find("Subject: ")) - t.find("Subject: ")) + ";";
        for (const std::string& id : {keep, new1, new2})
            EXPECT_NE(subjects.find("Subject: Flow " + id + ";"), std::string::npos) << subjects;
        std::vector<std::string> want = {"<" + new1 + "@example.test>", "<" + new2 + "@example.test>"};
        if (!rebuilt)
            want.push_back("<" + keep + "@example.test>");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(server_ids(user), want);
        EXPECT_EQ(m->uid_table_validity, inbox_uid_validity(user));
        EXPECT_EQ(m->deleted_uids_validity, inbox_uid_validity(user));
    }
}

// The UIDs of the user's INBOX, in order.
std::vector<std::string> server_uids(const std::string& user)
{
    std::istringstream in(doveadm("-f flow fetch -u " + user + " uid mailbox INBOX all"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("uid=");
        if (at != std::string::npos)
            out.push_back(line.substr(at + 4, line.find_first_of(" \r", at + 4) - at - 4));
    }
    return out;
}

// The Subject values of a folder's messages, sorted.
std::vector<std::string> subjects_of(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    for (const std::string& t : texts) {
        const size_t at = t.find("Subject: ");
        out.push_back(at == std::string::npos ? "" : t.substr(at + 9, t.find("\r\n", at) - at - 9));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The first message carries "Message-ID: 2", the UID the next message gets
// on the server. Kept on the server, both messages come into the Inbox.
// With "DeleteFromServer" and "DFSOWDFM", deleting the first in the client
// takes only its own copy off the server: the second comes down and stays
// there until it is deleted in the client itself.
TEST_F(MailFlowPeerTest, AMessageIdLikeTheNextUidHidesAndDeletesNothing)
{
    for (const bool deleted_mode : {false, true}) {
        SCOPED_TRACE(deleted_mode ? "delete from server when deleted" : "keep on server");
        const std::string user = deleted_mode ? "lookalike-delete" : "lookalike-keep";
        run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
        const std::string to = user + "@example.test";
        std::string first = seeded(user + "-first", to);
        const size_t id_at = first.find("Message-ID: ");
        first.replace(id_at, first.find("\r\n", id_at) - id_at, "Message-ID: 2");
        save(user, first);
        ASSERT_EQ(server_uids(user), std::vector<std::string>{"1"});
        Mailbox* m = mailbox(user, true, user);
        m->exclude_from_spam = 1;
        m->delete_from_server = deleted_mode ? 1 : 0;
        m->dfsowdfm = deleted_mode ? 1 : 0;
        receive_all();
        ASSERT_TRUE(step_until([&] { return all_idle() && folder_texts(m, FOLDER_KIND_INBOX).size() == 1; }))
            << (ui.boxes.empty() ? "" : ui.boxes[0]);

        // Deleted in the client, as the user does it.
        auto delete_in_inbox = [&](const std::string& subject) {
            std::vector<std::unique_ptr<MessageStore>> stores;
            for (int i = 0; i < m->folders.count; ++i) {
                auto folder_store = std::make_unique<MessageStore>();
                m->folders.at(i)->store_bind(*folder_store);
                (void)folder_store->folder_refresh(true);
                m->folders.at(i)->store = folder_store.get();
                stores.push_back(std::move(folder_store));
            }
            MailboxControl& inbox = *m->folders.at(FOLDER_KIND_INBOX);
            MessageStore& store = *inbox.store;
            int index = -1;
            for (int i = 0; i < store.summaries.count; ++i) {
                String text;
                const String path = path_join_for(store.folder, store.summaries.at(i)->file_name_text());
                if (m->message_file_read(path.data, text) == 0 &&
                    str(text).find("Subject: " + subject + "\r\n") != std::string::npos)
                    index = i;
            }
            EXPECT_GE(index, 0) << subject;
            if (index >= 0) {
                IndexSelection selection(store.summaries.count, {index}, index);
                EXPECT_TRUE(selected_delete(inbox, selection, REMOVE_TO_TRASH));
            }
            for (int i = 0; i < m->folders.count; ++i)
                m->folders.at(i)->store = nullptr;
        };
        if (deleted_mode) {
            delete_in_inbox("Flow " + user + "-first");
            EXPECT_EQ(m->deleted_uids.count, 1);
            EXPECT_NE(m->deleted_uids.find(s8("1")), nullptr) << "its own UID";
            EXPECT_EQ(m->deleted_message_ids.count, 0) << "\"2\" is no Message-ID";
        }

        save(user, seeded(user + "-second", to));
        ASSERT_EQ(server_uids(user), (std::vector<std::string>{"1", "2"}));
        receive_all();
        const size_t want = deleted_mode ? 1 : 2;
        EXPECT_TRUE(step_until([&] { return all_idle() && folder_texts(m, FOLDER_KIND_INBOX).size() == want; }))
            << (ui.boxes.empty() ? "" : ui.boxes[0]) << folder_texts(m, FOLDER_KIND_INBOX).size();
        EXPECT_TRUE(ui.boxes.empty()) << (ui.boxes.empty() ? "" : ui.boxes[0]);
        std::vector<std::string> subjects = {"Flow " + user + "-second"};
        if (!deleted_mode)
            subjects.insert(subjects.begin(), "Flow " + user + "-first");
        EXPECT_EQ(subjects_of(folder_texts(m, FOLDER_KIND_INBOX)), subjects);
        const std::vector<std::string> left = deleted_mode ? std::vector<std::string>{"2"}
                                                           : std::vector<std::string>{"1", "2"};
        EXPECT_EQ(server_uids(user), left) << "the second message stays on the server";
        if (!deleted_mode)
            continue;

        // The control: the second deleted in the client goes from the
        // server at the next receive, and nothing comes down.
        delete_in_inbox("Flow " + user + "-second");
        EXPECT_NE(m->deleted_uids.find(s8("2")), nullptr);
        receive_all();
        EXPECT_TRUE(step_until([&] { return all_idle() && server_uids(user).empty(); }))
            << (ui.boxes.empty() ? "" : ui.boxes[0]);
        EXPECT_TRUE(folder_texts(m, FOLDER_KIND_INBOX).empty());
        EXPECT_EQ(m->deleted_uids.count, 0);
    }
}

} // namespace
