// Moves, deletes, the Trash Day, the undo of a deletion, the folder limits
// and a sender's messages taken to the Inbox stopped at every step through the store's crash seam, as if the
// process had been killed there; then the start-up's recovery runs and the
// folders are loaded from their files as the next start loads them. After
// every stop each message is in exactly one folder once (or, deleted, in
// none), every file under a message's name holds a whole message, no row of
// a summaries file names a file that is gone, and nothing of the operation
// is left beside the files.

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_clipboard.h"
#include "client/message_delete.h"
#include "client/message_move.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"
#include "client/store/store_note.h"
#include "client/trash_day.h"
#include "client/main_timer.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }

// The seam: stops at the nth time the step is reached.
StoreStep g_step = StoreStep::noted;
int g_nth = 0;
int g_seen = 0;
bool g_fired = false;

bool stop_at(StoreStep step)
{
    if (step != g_step || g_fired)
        return false;
    if (++g_seen < g_nth)
        return false;
    g_fired = true;
    return true;
}

class QuietClientUi : public ClientUi {
public:
    uint32_t now() override { return 1000; }
    void pump(uint32_t) override {}
    bool settings_save() override { return true; }
    void message_show(const char*, const char*) override {}
    void folder_changed(MailboxControl*) override {}
};

class YesTrashDayUi : public TrashDayUi {
public:
    bool ask(TrashDayChoice& choice) override
    {
        choice.trash = choice.spam = true;
        return true;
    }
    bool confirm(const char*) override { return true; }
    void message_show(const char*, const char*) override {}
};

void quiet_box(const char*, const char*, const char*) {}
void quiet_changed(MailboxControl&) {}
void quiet_pump() {}

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                out.push_back(n);
        }
        ::closedir(d);
    }
    return out;
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

enum class Op { move, drag_move, move_to_sub, delete_to_trash, delete_for_good, shred, trash_day, undo, limits, sender_to_inbox };

struct CrashCase {
    const char* name;
    Op op;
    bool encrypted;
    // Where the messages may end: a message taken out for good may be in
    // its folder or nowhere; otherwise in exactly one folder.
    bool may_vanish;
};

const CrashCase k_cases[] = {
    {"move", Op::move, false, false},
    {"move, encrypted", Op::move, true, false},
    {"a drag's move", Op::drag_move, false, false},
    {"move into a sub-folder", Op::move_to_sub, false, false},
    {"delete to the Trash", Op::delete_to_trash, false, false},
    {"delete to the Trash, encrypted", Op::delete_to_trash, true, false},
    {"delete for good", Op::delete_for_good, false, true},
    {"shred", Op::shred, false, true},
    {"Trash Day", Op::trash_day, false, true},
    {"undo of a deletion", Op::undo, false, false},
    {"folder limits", Op::limits, false, true},
    {"a sender's messages to the Inbox", Op::sender_to_inbox, false, false},
};

const StoreStep k_steps[] = {StoreStep::noted,        StoreStep::copied,        StoreStep::copies_synced,
                             StoreStep::copies_noted, StoreStep::target_listed, StoreStep::source_listed,
                             StoreStep::removed};

constexpr int k_messages = 6;

class StoreCrashTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    QuietClientUi client_host;
    YesTrashDayUi trash_ui;
    DeleteUi old_ui;
    int serial = 0;
    Mailbox* box = nullptr;
    std::map<std::string, std::string> texts; // token -> the whole text

    void SetUp() override
    {
        clear();
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        email_client().running = 1;
        (void)client_ui_set(&client_host);
        (void)trash_day_ui_set(&trash_ui);
        DeleteUi ui;
        ui.box = quiet_box;
        ui.folder_changed = quiet_changed;
        ui.pump = quiet_pump;
        old_ui = delete_ui_set(ui);
        deletion_history_clear();
    }
    void TearDown() override
    {
        (void)store_crash_set(nullptr);
        (void)delete_ui_set(old_ui);
        deletion_history_clear();
        clear();
        (void)client_ui_set(nullptr);
        (void)trash_day_ui_set(nullptr);
    }
    static void clear()
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.running = 0;
    }

    // A fresh mailbox with its stock folders and a sub-folder "Kept" of
    // the Inbox, its folders' stores open.
    void mailbox_new(bool encrypted)
    {
        clear();
        email_client().settings = &settings;
        email_client().running = 1;
        deletion_history_clear();
        const std::string name = "box" + std::to_string(++serial);
        box = email_client().mailbox_add_by_name(make(name));
        box->folder_set(make(world.client + "/" + name));
        box->stock_folders_add();
        box->use_encryption = encrypted ? 1 : 0;
        String kept = make("Kept");
        MailboxControl* sub = box->folders.at(FOLDER_KIND_INBOX)->subfolder_add(kept, true);
        ASSERT_NE(sub, nullptr);
        for_each_folder([](MailboxControl* f) {
            ASSERT_EQ(std::system(("mkdir -p '" + str(f->folder_absolute()) + "'").c_str()), 0);
        });
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        folder_stores_open();
        texts.clear();
    }
    void for_each_folder(const std::function<void(MailboxControl*)>& fn)
    {
        std::function<void(MailboxControl*)> walk = [&](MailboxControl* f) {
            fn(f);
            for (int i = 0; i < f->subfolders.count; ++i)
                walk(f->subfolders.at(i));
        };
        for (int i = 0; i < box->folders.count; ++i)
            walk(box->folders.at(i));
    }
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
    MailboxControl& sub() { return *folder(FOLDER_KIND_INBOX).subfolders.at(0); }

    // Messages longer than one write (the 32,768 bytes a cut write left).
    void seed(MailboxControl& f, const std::string& tag)
    {
        for (int i = 0; i < k_messages; ++i) {
            const std::string token = tag + "-" + std::to_string(i);
            std::string t = "From: a@example.net\r\nSubject: " + token + "\r\nMessage-ID: <" + token +
                            "@example.net>\r\nDate: Mon, 1 Jan 2001 10:00:00 +0000\r\n\r\n";
            while (t.size() < 70000)
                t += "line of " + token + " body text to make the message long\r\n";
            texts[token] = t;
            String text = make(t);
            ASSERT_EQ(f.store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        }
    }

    void run(const CrashCase& c)
    {
        std::vector<int> some = {0, 2, 3, 5};
        switch (c.op) {
        case Op::move: {
            IndexSelection sel(k_messages, some, 2);
            (void)messages_move(folder(FOLDER_KIND_INBOX), sel, &folder(FOLDER_KIND_SENT));
            break;
        }
        case Op::drag_move: {
            // The drop of messages dragged from the Inbox onto Sent, and
            // then the drag's end in the Inbox, as the drag runs them.
            MailboxControl& from = folder(FOLDER_KIND_INBOX);
            Vector<String> files;
            std::vector<std::string> names;
            for (int i : some) {
                files.add(from.message_path(i));
                names.push_back(str(from.store->summaries.at(i)->file_name_text()));
            }
            drag_source_set(&from);
            (void)files_drop(folder(FOLDER_KIND_SENT), files, DropInfo{DROP_EFFECT_MOVE, false});
            if (!g_fired) {
                const bool moved = drag_dropped_take();
                for (size_t k = names.size(); k-- > 0;) {
                    const int index = from.summary_index_by_file(make(names[k]));
                    if (index >= 0)
                        (void)drag_finished(from, index, moved ? DROP_EFFECT_MOVE : DROP_EFFECT_NONE);
                }
            }
            drag_source_set(nullptr);
            break;
        }
        case Op::move_to_sub: {
            IndexSelection sel(k_messages, some, 2);
            (void)messages_move(folder(FOLDER_KIND_SPAM), sel, &sub());
            break;
        }
        case Op::delete_to_trash: {
            IndexSelection sel(k_messages, some, 2);
            (void)selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_TO_TRASH);
            break;
        }
        case Op::delete_for_good: {
            IndexSelection sel(k_messages, some, 2);
            (void)selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_FOR_GOOD);
            break;
        }
        case Op::shred: {
            IndexSelection sel(k_messages, some, 2);
            (void)selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_SHRED);
            break;
        }
        case Op::trash_day:
            trash_day();
            break;
        case Op::undo:
            (void)deletion_undo_last();
            break;
        case Op::sender_to_inbox:
            (void)sender_to_inbox(folder(FOLDER_KIND_SPAM), make("a@example.net"));
            break;
        case Op::limits: {
            MailboxControl& sent = folder(FOLDER_KIND_SENT);
            sent.max_count_used = 1;
            sent.max_count = 2;
            (void)limits_enforce(sent, false);
            break;
        }
        }
    }

    void prepare(const CrashCase& c)
    {
        mailbox_new(c.encrypted);
        switch (c.op) {
        case Op::move:
        case Op::drag_move:
        case Op::delete_to_trash:
        case Op::delete_for_good:
        case Op::shred:
            seed(folder(FOLDER_KIND_INBOX), "in");
            seed(folder(FOLDER_KIND_SENT), "sent");
            break;
        case Op::move_to_sub:
            seed(folder(FOLDER_KIND_SPAM), "spam");
            seed(sub(), "kept");
            break;
        case Op::trash_day:
            seed(folder(FOLDER_KIND_TRASH), "trash");
            seed(folder(FOLDER_KIND_SPAM), "spam");
            seed(folder(FOLDER_KIND_INBOX), "in");
            break;
        case Op::undo: {
            seed(folder(FOLDER_KIND_INBOX), "in");
            IndexSelection sel(k_messages, {1, 2, 4}, 1);
            ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_TO_TRASH));
            ASSERT_EQ(deletion_history_count(), 1);
            break;
        }
        case Op::limits:
            seed(folder(FOLDER_KIND_SENT), "sent");
            seed(folder(FOLDER_KIND_INBOX), "in");
            break;
        case Op::sender_to_inbox:
            seed(folder(FOLDER_KIND_SPAM), "spam");
            seed(folder(FOLDER_KIND_INBOX), "in");
            break;
        }
    }

    // The next start: the recoveries, then every folder loaded from its
    // files. Checks the folders; returns each token's count.
    std::map<std::string, int> restart_and_check(const std::string& where)
    {
        (void)store_notes_recover();
        (void)received_mail_recover(box);
        std::map<std::string, int> found;
        for_each_folder([&](MailboxControl* f) {
            MessageStore s;
            f->store_bind(s);
            (void)s.folder_refresh(false);
            const std::string dir = str(s.folder);
            std::set<std::string> listed;
            for (int i = 0; i < s.summaries.count; ++i) {
                const EmailSummary& row = *s.summaries.at(i);
                const std::string file = str(row.file_name_text());
                EXPECT_TRUE(listed.insert(file).second) << where << ": two rows name " << dir << "/" << file;
                String text;
                const String path = summary_file_path(s.folder, row);
                const int code = box->message_file_read(path.data, text);
                EXPECT_EQ(code, 0) << where << ": a row names a missing file " << dir << "/" << file;
                if (code != 0)
                    continue;
                const std::string t = str(text);
                std::string token;
                for (const auto& [k, v] : texts)
                    if (v == t)
                        token = k;
                EXPECT_FALSE(token.empty()) << where << ": " << dir << "/" << file << " is not a whole message ("
                                            << t.size() << " bytes)";
                if (!token.empty())
                    ++found[token];
            }
            for (const std::string& n : names_in(dir)) {
                if (ends_with(n, ".eml")) {
                    EXPECT_TRUE(listed.count(n)) << where << ": " << dir << "/" << n << " has no row";
                }
                EXPECT_FALSE(ends_with(n, ".store-note")) << where << ": a note is left: " << n;
                EXPECT_EQ(n.find(".kxnew-"), std::string::npos) << where << ": a half file is left: " << n;
            }
        });
        return found;
    }

    void expect_each_once(const CrashCase& c, const std::map<std::string, int>& found, const std::string& where,
                          const std::set<std::string>& taken)
    {
        for (const auto& [token, text] : texts) {
            const auto it = found.find(token);
            const int n = it == found.end() ? 0 : it->second;
            if (c.may_vanish && taken.count(token))
                EXPECT_LE(n, 1) << where << ": " << token;
            else
                EXPECT_EQ(n, 1) << where << ": " << token;
        }
    }

    // The tokens an operation may take away for good.
    static std::set<std::string> taken_for(const CrashCase& c)
    {
        std::set<std::string> out;
        switch (c.op) {
        case Op::delete_for_good:
        case Op::shred:
            for (int i : {0, 2, 3, 5})
                out.insert("in-" + std::to_string(i));
            break;
        case Op::trash_day:
            for (int i = 0; i < k_messages; ++i) {
                out.insert("trash-" + std::to_string(i));
                out.insert("spam-" + std::to_string(i));
            }
            break;
        case Op::limits:
            for (int i = 0; i < k_messages - 2; ++i)
                out.insert("sent-" + std::to_string(i));
            break;
        default:
            break;
        }
        return out;
    }
};

} // namespace

TEST_F(StoreCrashTest, AStopAtAnyStepLeavesEachMessageInOneFolderOnceAndWhole)
{
    int stops = 0;
    for (const CrashCase& c : k_cases) {
        const std::set<std::string> taken = taken_for(c);
        // Uninterrupted first: the operation does what it should.
        prepare(c);
        run(c);
        {
            const std::map<std::string, int> found = restart_and_check(std::string(c.name) + ", no stop");
            for (const auto& [token, text] : texts) {
                const auto it = found.find(token);
                EXPECT_EQ(it == found.end() ? 0 : it->second, taken.count(token) ? 0 : 1)
                    << c.name << ", no stop: " << token;
            }
        }
        for (const StoreStep step : k_steps) {
            for (int nth = 1;; ++nth) {
                prepare(c);
                g_step = step;
                g_nth = nth;
                g_seen = 0;
                g_fired = false;
                (void)store_crash_set(stop_at);
                run(c);
                (void)store_crash_set(nullptr);
                if (!g_fired)
                    break; // the step is not reached that often
                ++stops;
                const std::string where =
                    std::string(c.name) + ", stopped at step " + std::to_string(int(step)) + " #" + std::to_string(nth);
                expect_each_once(c, restart_and_check(where), where, taken);
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_GT(stops, 100) << "the seam was reached at the steps of every operation";
}

TEST_F(StoreCrashTest, AStoppedMoveIsUndoneBeforeItsCopiesAreNotedAndFinishedAfter)
{
    const CrashCase& c = k_cases[0];
    // Stopped after every copy was written and synced, not yet noted as
    // copied: the messages are back in the Inbox alone.
    prepare(c);
    g_step = StoreStep::copies_synced;
    g_nth = 1;
    g_seen = 0;
    g_fired = false;
    (void)store_crash_set(stop_at);
    run(c);
    (void)store_crash_set(nullptr);
    ASSERT_TRUE(g_fired);
    (void)restart_and_check("undone");
    {
        MessageStore in, sent;
        folder(FOLDER_KIND_INBOX).store_bind(in);
        folder(FOLDER_KIND_SENT).store_bind(sent);
        (void)in.folder_refresh(false);
        (void)sent.folder_refresh(false);
        EXPECT_EQ(in.summaries.count, k_messages);
        EXPECT_EQ(sent.summaries.count, k_messages);
    }
    // Stopped once the note says copied: the move is finished.
    prepare(c);
    g_step = StoreStep::copies_noted;
    g_nth = 1;
    g_seen = 0;
    g_fired = false;
    (void)store_crash_set(stop_at);
    run(c);
    (void)store_crash_set(nullptr);
    ASSERT_TRUE(g_fired);
    (void)restart_and_check("finished");
    MessageStore in, sent;
    folder(FOLDER_KIND_INBOX).store_bind(in);
    folder(FOLDER_KIND_SENT).store_bind(sent);
    (void)in.folder_refresh(false);
    (void)sent.folder_refresh(false);
    EXPECT_EQ(in.summaries.count, k_messages - 4);
    EXPECT_EQ(sent.summaries.count, k_messages + 4);
}

TEST_F(StoreCrashTest, ACopyUnderANameTheNoteReservedIsKeptWhenItIsAnotherMessage)
{
    // Another writer put its own message under the name the move's note
    // had reserved before the move wrote its copy there: undoing the move
    // must not take that message.
    prepare(k_cases[0]);
    g_step = StoreStep::noted;
    g_nth = 1;
    g_seen = 0;
    g_fired = false;
    (void)store_crash_set(stop_at);
    run(k_cases[0]);
    (void)store_crash_set(nullptr);
    ASSERT_TRUE(g_fired);
    MessageStore sent;
    folder(FOLDER_KIND_SENT).store_bind(sent);
    String other = make("Subject: other\r\n\r\nanother writer's message\r\n");
    texts["other"] = str(other);
    const String path = sent.message_file_path(sent.number_after_files(), false);
    ASSERT_EQ(std::system(("printf 'Subject: other\\r\\n\\r\\nanother writer'\"'\"'s message\\r\\n' > '" +
                           str(path) + "'").c_str()),
              0);
    MessageStore listed;
    folder(FOLDER_KIND_SENT).store_bind(listed);
    (void)listed.unlisted_files_list();
    const std::map<std::string, int> found = restart_and_check("another writer");
    EXPECT_EQ(found.count("other") ? found.at("other") : 0, 1);
    expect_each_once(k_cases[0], found, "another writer", {});
}

TEST_F(StoreCrashTest, APlainStoreNeverLeavesAHalfMessageUnderAMessageName)
{
    // A message write cut short (a file that cannot be finished) leaves no
    // file under the message's name; the one in the source stays.
    prepare(k_cases[0]);
    MessageStore& sent = *folder(FOLDER_KIND_SENT).store;
    ASSERT_FALSE(sent.durable);
    ASSERT_FALSE(sent.durable_grouped);
    sent.before_write = [](const String& path) {
        // The file is written beside its place: its own name is free until
        // the whole text is there.
        EXPECT_EQ(::access(path.data, F_OK), -1);
        return true;
    };
    String text = make(texts.at("in-0"));
    String out;
    ASSERT_EQ(sent.message_file_write(text, false, &out), STORE_OK);
    sent.before_write = nullptr;
    String back;
    ASSERT_EQ(box->message_file_read(out.data, back), 0);
    EXPECT_EQ(str(back), texts.at("in-0"));
    (void)::unlink(out.data);
}
