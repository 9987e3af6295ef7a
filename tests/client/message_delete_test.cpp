// Deleting messages over real folder files: to the Trash, for good and
// shredded by folder and "ShredOld"; the delete loop's progress dialog and
// its cancel; the selection afterwards; the Shred question; the ids kept
// for the server; the deletion history undone; a failed copy into the
// Trash; the folder limits at close.

#include "client/message_delete.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

// Copies by length, so zero bytes inside the text survive. The test on length and data keeps a
// null pointer out of the std::string constructor and gives "" instead.
std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// Opened as binary so that CRLF pairs compare byte for byte. A file that cannot be opened reads as
// "", the same as an empty one, so callers compare with text that is not empty.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The records the folder's summaries file holds; -1 without one.
int records_on_disk(const MessageStore& store)
{
    struct stat st;
    if (::stat(str(store.summaries_path()).c_str(), &st) != 0)
        return -1;
    // Two bytes of the file lie outside the records, and the division drops an incomplete record:
    // a file of 2 + 2 * SUMMARY_BYTES bytes gives 2.
    return static_cast<int>((st.st_size - 2) / SUMMARY_BYTES);
}

// What the test's windows saw.
struct Seen {
    // The fake clock moves only when fake_tick is called. With tick_step at 0 it stands still, so
    // a delete of any length seems to take no time.
    uint32_t now = 0;
    uint32_t tick_step = 0;
    int opened_at = -1; // done count when the progress dialog opened
    int steps = 0;
    // Steps are counted from 1, so -1 matches none of them and the delete runs to its end.
    int cancel_at_step = -1;
    int closed = 0;
    std::vector<std::string> boxes;
    std::u16string question;
    bool answer_yes = true;
    bool uncheck_always = false;
    int changed = 0;
    // When set, the next fake_step starts a second delete on this folder from inside the running
    // one.
    MailboxControl* reenter = nullptr;
    // Starts as true so that only a nested call that really ran and was refused can turn it false.
    bool reentry_result = true;
};
// The hooks in DeleteUi are plain functions without a context argument, so they reach the test's
// state through this global. SetUp resets it.
Seen seen;
// Lies outside Seen, so SetUp has to reset it on its own.
int last_done = 0;

// The step is added before the value is returned: with a step of 3 the calls give 3, 6, 9 and so
// on.
uint32_t fake_tick() { return seen.now += seen.tick_step; }
void fake_open(const char* title, const char* text)
{
    seen.boxes.push_back(std::string("progress: ") + title + " / " + text);
    seen.opened_at = last_done;
}
// Stands for the progress dialog while it is open; returning true asks the loop to stop. What was
// removed up to then stays removed.
bool fake_step(int done, int total)
{
    (void)total;
    last_done = done;
    ++seen.steps;
    if (seen.reenter) {
        // One message at row 0 is a valid request, so a refusal can come only from a delete being
        // under way already. The pointer is cleared afterwards, so this is tried once per test.
        IndexSelection other(1, {0}, 0);
        seen.reentry_result = selected_delete(*seen.reenter, other, REMOVE_TO_TRASH);
        seen.reenter = nullptr;
    }
    return seen.steps == seen.cancel_at_step;
}
void fake_close() { ++seen.closed; }
// Title and icon may be null and are then written as empty text. A box is kept as "title: text
// [icon]", the form the expectations spell out.
void fake_box(const char* title, const char* text, const char* icon)
{
    seen.boxes.push_back(std::string(title ? title : "") + ": " + text + " [" + (icon ? icon : "") + "]");
}
// The check box goes back through always_ask whatever the answer is, so a test can combine No with
// an unchecked box.
bool fake_ask(const std::u16string& title, const std::u16string& text, bool& always_ask)
{
    seen.question = title + u"|" + text;
    if (seen.uncheck_always)
        always_ask = false;
    return seen.answer_yes;
}
void fake_sound(const char* name) { seen.boxes.push_back(std::string("sound: ") + name); }
void fake_pump() {}
void fake_changed(MailboxControl&) { ++seen.changed; }

// Gives each stock folder of one mailbox a real MessageStore on disk and replaces the delete
// code's dialogs, clock and sounds with the fakes above. Tests that run a table call TearDown and
// SetUp themselves between rows, so the two must work as a pair any number of times within one
// test.
class DeleteTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    std::string dir;
    // Owns the stores; the folders hold bare pointers to them. It is not emptied between the rows
    // of a table, so stores of earlier rows live until the fixture itself is destroyed.
    std::vector<std::unique_ptr<MessageStore>> stores;
    // What delete_ui_set returned in SetUp. TearDown must put it back before the next SetUp, or
    // the fakes would be saved here as the UI to restore.
    DeleteUi old_ui;

    void SetUp() override
    {
        EmailClient& c = email_client();
        // The client object is shared by the tests, so mailboxes left in it go first. Removing
        // index 0 until none is left avoids skipping entries as the list shrinks.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        dir = world.root + "/box";
        // A case of a table starts over with empty folders.
        (void)std::system(("rm -rf '" + dir + "'").c_str());
        box->folder_set(make(dir));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            // Binding comes first because it gives the store its folder path, which the mkdir and
            // the refresh below depend on.
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            (void)store->folder_refresh(false);
            // The bare pointer is taken before the move. Moving a unique_ptr leaves the object at
            // its address, so the pointer stays good while the vector grows.
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        seen = Seen();
        last_done = 0;
        DeleteUi ui;
        ui.tick = fake_tick;
        ui.progress_open = fake_open;
        ui.progress_step = fake_step;
        ui.progress_close = fake_close;
        ui.box = fake_box;
        ui.shred_ask = fake_ask;
        ui.sound = fake_sound;
        ui.pump = fake_pump;
        ui.folder_changed = fake_changed;
        old_ui = delete_ui_set(ui);
        // Settings and history outlive a test, so both are put back to their defaults here; a
        // group left over from an earlier row would spoil the counts.
        delete_settings_put(DeleteSettings());
        deletion_history_clear();
    }
    void TearDown() override
    {
        (void)delete_ui_set(old_ui);
        delete_settings_put(DeleteSettings());
        deletion_history_clear();
        // The stores belong to the fixture, so the folders let go of them before the mailboxes are
        // removed. box is null if SetUp stopped before adding one.
        for (int i = 0; box && i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }

    // Uses the kind as an index, which holds as long as stock_folders_add creates the folders in
    // the order of the FOLDER_KIND constants.
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
    // Valid only between SetUp and TearDown, which sets the pointer to null.
    MessageStore& store(int kind) { return *folder(kind).store; }

    // Adds n messages "Subject: <tag> i"; their texts.
    std::vector<std::string> fill(int kind, int n, const std::string& tag = "m", const std::string& extra = "")
    {
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) {
            // extra joins the headers, so each of its lines must bring its own CRLF; the one added
            // after it makes the blank line before the body. In a store that was empty, message i
            // has the subject "m i", which lets tests tell later which rows survived.
            std::string t = "From: a@example.net\r\nSubject: " + tag + " " + std::to_string(i) + "\r\n" + extra +
                            "\r\nBody " + std::to_string(i) + "\r\n";
            String text = String::from_cstr(t.c_str());
            // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
            // returns a value.
            EXPECT_EQ(store(kind).message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
            texts.push_back(t);
        }
        return texts;
    }
    // Take the path before deleting: afterwards the same row may belong to another message or to
    // none.
    std::string path_of(int kind, int i) { return str(folder(kind).message_path(i)); }
    std::string subject_of(int kind, int i)
    {
        const String w = store(kind).summaries.at(i)->subject_text();
        std::string out;
        // The length counts bytes and each UTF-16 unit takes two. Only the low byte of a unit is
        // kept, which is enough for the ASCII subjects used here.
        for (int k = 0; k < w.length / 2; ++k)
            out.push_back(static_cast<char>(w.data_w()[k]));
        return out;
    }
};

// --- Where a deleted message goes ---

struct WhereCase {
    const char* name;
    int kind;
    int mode;
    int32_t shred_old;
    bool in_trash; // a copy lands in the Trash
};

TEST_F(DeleteTest, TheFolderTheModeAndShredOldDecideWhereTheMessageGoes)
{
    // The Trash and Spam delete for good even when asked to move to the Trash. SHRED_OLD_ALL alone
    // does not prevent the copy: the Inbox row still finds its message in the Trash.
    const WhereCase cases[] = {
        {"inbox to trash", FOLDER_KIND_INBOX, REMOVE_TO_TRASH, SHRED_OLD_TOOL_ONLY, true},
        {"user folder to trash", FOLDER_KIND_SENT, REMOVE_TO_TRASH, SHRED_OLD_TOOL_ONLY, true},
        {"in the trash for good", FOLDER_KIND_TRASH, REMOVE_TO_TRASH, SHRED_OLD_TOOL_ONLY, false},
        {"in spam for good", FOLDER_KIND_SPAM, REMOVE_TO_TRASH, SHRED_OLD_TOOL_ONLY, false},
        {"shred old all: copied, then shredded", FOLDER_KIND_INBOX, REMOVE_TO_TRASH, SHRED_OLD_ALL, true},
        {"shred old all in the trash", FOLDER_KIND_TRASH, REMOVE_TO_TRASH, SHRED_OLD_ALL, false},
        {"for good", FOLDER_KIND_INBOX, REMOVE_FOR_GOOD, SHRED_OLD_TOOL_ONLY, false},
        {"shred", FOLDER_KIND_INBOX, REMOVE_SHRED, SHRED_OLD_TOOL_ONLY, false},
    };
    for (const WhereCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        DeleteSettings settings;
        settings.shred_old = c.shred_old;
        delete_settings_put(settings);
        const std::vector<std::string> texts = fill(c.kind, 3);
        const std::string source = path_of(c.kind, 1);
        const int trash_before = store(FOLDER_KIND_TRASH).summaries.count;
        // Three rows, with row 1 both selected and current: the middle message, so that the order
        // of the two around it can be checked.
        IndexSelection sel(3, {1}, 1);
        ASSERT_TRUE(selected_delete(folder(c.kind), sel, c.mode));

        EXPECT_FALSE(exists(source));
        ASSERT_EQ(store(c.kind).summaries.count, 2);
        EXPECT_EQ(subject_of(c.kind, 0), "m 0");
        EXPECT_EQ(subject_of(c.kind, 1), "m 2");
        // The file must agree with the list in memory, so the removal has been written out by the
        // time the call returns.
        EXPECT_EQ(records_on_disk(store(c.kind)), 2);
        MessageStore& trash = store(FOLDER_KIND_TRASH);
        // Here the source is the Trash, so the two left are its own messages and the checks for a
        // copy do not apply.
        if (c.kind == FOLDER_KIND_TRASH) {
            EXPECT_EQ(trash.summaries.count, 2);
            continue;
        }
        ASSERT_EQ(trash.summaries.count, trash_before + (c.in_trash ? 1 : 0));
        EXPECT_EQ(deletion_history_count(), c.in_trash ? 1 : 0);
        if (c.in_trash) {
            // The Trash was empty before, so the copy is at row 0. Its bytes must equal the
            // original, although its summary is now marked as read.
            EXPECT_EQ(read_file(path_of(FOLDER_KIND_TRASH, 0)), texts[1]);
            EXPECT_NE(trash.summaries.at(0)->flags & SUMMARY_READ, 0u);
            EXPECT_EQ(records_on_disk(trash), 1);
        }
        // The clock stands still in these rows, so no progress dialog opens; an error box or a
        // sound would show up here too.
        EXPECT_TRUE(seen.boxes.empty());
    }
}

TEST_F(DeleteTest, TheLoopWritesTheSummariesOnceAndCannotBeReentered)
{
    fill(FOLDER_KIND_INBOX, 6);
    // Rows 0, 2, 3 and 5 of six go, leaving two. The gaps make sure that earlier removals do not
    // shift the later ones onto wrong rows.
    IndexSelection sel(6, {0, 2, 3, 5}, 2);
    seen.changed = 0;
    ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_TO_TRASH));
    // One label update for the folder and one for the Trash, at the end.
    EXPECT_EQ(seen.changed, 2);
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 4);
    EXPECT_EQ(deletion_history_count(), 1) << "one group for the whole loop";

    IndexSelection none(2, {}, -1);
    EXPECT_FALSE(selected_delete(folder(FOLDER_KIND_INBOX), none, REMOVE_TO_TRASH));
    // Exactly one box also proves that the delete before it showed none.
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0], "Delete: Please select an email first. [Delete]");
}

// --- The progress dialog and its cancel ---

TEST_F(DeleteTest, CancellingALongDeleteAfterTheDialogOpenedKeepsTheRest)
{
    fill(FOLDER_KIND_INBOX, 1000);
    std::vector<int> all;
    for (int i = 0; i < 1000; ++i)
        all.push_back(i);
    // Every row is selected, so whatever remains at the end is there only because of the cancel.
    IndexSelection sel(1000, all, 999);
    seen.tick_step = 3; // every removal "takes" 3 ms
    seen.cancel_at_step = 100;
    seen.reenter = &folder(FOLDER_KIND_INBOX);
    // A cancelled delete still returns true, since part of the selection was removed.
    ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_TO_TRASH));

    // The clock reads 3 ms later at every look: 1,501 ms have passed at the
    // 501st removal, and the dialog opens only then.
    ASSERT_FALSE(seen.boxes.empty());
    EXPECT_EQ(seen.boxes[0], "progress: Deleting / Deleting messages...");
    EXPECT_EQ(seen.closed, 1);
    EXPECT_FALSE(seen.reentry_result) << "a delete pumped inside the loop does nothing";
    // The dialog opens at the 501st removal and the first step reports 502, so the hundredth step,
    // which cancels, reports 601. The loop works from the highest row down: rows 999 to 399 are
    // gone and rows 0 to 398, 399 messages, remain.
    const int removed = 501 + 100;
    EXPECT_EQ(last_done, removed);
    MessageStore& inbox = store(FOLDER_KIND_INBOX);
    ASSERT_EQ(inbox.summaries.count, 1000 - removed);
    EXPECT_EQ(records_on_disk(inbox), 1000 - removed);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, removed);
    EXPECT_EQ(records_on_disk(store(FOLDER_KIND_TRASH)), removed);
    // The lowest messages stayed, each with its file.
    for (int i = 0; i < inbox.summaries.count; ++i) {
        EXPECT_EQ(subject_of(FOLDER_KIND_INBOX, i), "m " + std::to_string(i));
        EXPECT_TRUE(exists(path_of(FOLDER_KIND_INBOX, i)));
    }
}

// --- The selection afterwards ---

struct SelectCase {
    const char* name;
    int count;
    std::vector<int> selected;
    int current;
    int expect_current; // -1: nothing, the preview cleared
};

TEST_F(DeleteTest, TheSelectionAfterwardsIsTheMessageAtTheFirstRemovedRow)
{
    // Taking rows 1 and 3 out of five leaves the old rows 0, 2 and 4, and the old row 2 now stands
    // at row 1. Taking the last of three leaves no row 2, so the selection falls back to row 1.
    const SelectCase cases[] = {
        {"the last one: the new last", 3, {2}, 2, 1},
        {"in the middle: the next one", 4, {1}, 1, 1},
        {"several: at the lowest row", 5, {1, 3}, 3, 1},
        {"every message: nothing", 2, {0, 1}, 0, -1},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fill(FOLDER_KIND_INBOX, c.count);
        IndexSelection sel(c.count, c.selected, c.current);
        ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_FOR_GOOD));
        EXPECT_EQ(sel.current, c.expect_current);
        // With no message left there is no row to select, so the preview has to be cleared
        // instead.
        if (c.expect_current < 0)
            EXPECT_GE(sel.preview_cleared, 1);
        else
            EXPECT_EQ(sel.selected, std::vector<int>{c.expect_current});
    }
}

// --- Shred ---

struct QuestionCase {
    const char* name;
    const char* headers;
    int selected;
    const char16_t* expect;
};

TEST_F(DeleteTest, TheShredQuestionNamesOnlyWhatTheMessageHas)
{
    // A header the message lacks drops its whole line from the question. With several messages the
    // question gives just their number.
    const QuestionCase cases[] = {
        {"no subject", "From: a@example.net\r\n", 1, u"Shred Message|Shred this message?\r\nFrom: a@example.net"},
        {"no from", "Subject: Hi\r\n", 1, u"Shred Message|Shred this message?\r\nSubject: Hi"},
        {"several", "Subject: Hi\r\n", 2, u"Shred Messages|Shred these 2 messages?"},
    };
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (int i = 0; i < 2; ++i) {
            String text = String::from_cstr((std::string(c.headers) + "\r\nBody\r\n").c_str());
            ASSERT_EQ(store(FOLDER_KIND_INBOX).message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        }
        std::vector<int> picked = c.selected == 1 ? std::vector<int>{0} : std::vector<int>{0, 1};
        IndexSelection sel(2, picked, 0);
        // No together with an unchecked box: the messages must stay, yet the setting must still
        // change.
        seen.answer_yes = false;
        seen.uncheck_always = true;
        EXPECT_FALSE(shred_command(folder(FOLDER_KIND_INBOX), sel));
        // The received date is the time of storing: only its line's head is fixed.
        const size_t date_at = seen.question.find(u"\r\nDate: ");
        // Without a date line date_at is npos, and substr then returns the whole question, so the
        // row with several messages is compared in full.
        EXPECT_EQ(seen.question.substr(0, date_at), std::u16string(c.expect));
        EXPECT_EQ(date_at != std::u16string::npos, c.selected == 1);
        EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2) << "No keeps the messages";
        EXPECT_FALSE(delete_settings_get().confirm_shred) << "the check box is written back";
    }
}

TEST_F(DeleteTest, ShredWithoutTheQuestionRemovesTheFilesForGood)
{
    fill(FOLDER_KIND_INBOX, 2);
    DeleteSettings settings;
    settings.confirm_shred = false;
    delete_settings_put(settings);
    const std::string first = path_of(FOLDER_KIND_INBOX, 0);
    IndexSelection sel(2, {0}, 0);
    ASSERT_TRUE(shred_command(folder(FOLDER_KIND_INBOX), sel));
    // An empty question means fake_ask was not called, for it always writes at least the
    // separator.
    EXPECT_TRUE(seen.question.empty());
    EXPECT_FALSE(exists(first));
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 1);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 0);
}

// --- A failed copy into the Trash ---

TEST_F(DeleteTest, AMessageWhoseTrashCopyFailedStaysInItsFolder)
{
    const std::vector<std::string> texts = fill(FOLDER_KIND_INBOX, 2);
    // The Trash's directory lies below a file: nothing can be written there.
    const std::string blocker = world.root + "/blocker";
    // The temporary stream closes at the end of the statement, so the file exists before the
    // delete starts.
    std::ofstream(blocker) << "x";
    store(FOLDER_KIND_TRASH).folder = make(blocker + "/Trash");
    IndexSelection sel(2, {0, 1}, 1);
    // The call returns true although neither message could be moved; the failures show in the
    // boxes and in the messages that stay.
    ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_TO_TRASH));

    ASSERT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(read_file(path_of(FOLDER_KIND_INBOX, i)), texts[size_t(i)]);
    // One box for each message: the loop goes on to the next after a failed copy.
    ASSERT_EQ(seen.boxes.size(), 2u);
    EXPECT_NE(seen.boxes[0].find("Failed to save email to file"), std::string::npos) << seen.boxes[0];
    EXPECT_EQ(deletion_history_count(), 0);
}

// --- Ids for the server ---

struct IdsCase {
    const char* name;
    int kind;
    bool delete_from_server;
    bool dfsowdfm;
    bool recorded;
};

TEST_F(DeleteTest, IdsAreRecordedForTheServerOnlyWithBothSettingsOutsideOutboxAndSent)
{
    const IdsCase cases[] = {
        {"inbox, both on", FOLDER_KIND_INBOX, true, true, true},
        {"user folder, both on", FOLDER_KIND_SPAM, true, true, true},
        {"inbox, only one on", FOLDER_KIND_INBOX, true, false, false},
        {"sent", FOLDER_KIND_SENT, true, true, false},
        {"outbox", FOLDER_KIND_OUTBOX, true, true, false},
    };
    for (const IdsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Set after SetUp, which has just made a new mailbox; flags set earlier would be lost with
        // the old one.
        box->delete_from_server = c.delete_from_server;
        box->dfsowdfm = c.dfsowdfm;
        // The Message-ID is looked up with its angle brackets, and the X-Unique-ID value goes to
        // the other table.
        fill(c.kind, 1, "m", "Message-ID: <abc@example.net>\r\nX-Unique-ID: UID77\r\n");
        IndexSelection sel(1, {0}, 0);
        ASSERT_TRUE(selected_delete(folder(c.kind), sel, REMOVE_TO_TRASH));
        // Each in the table of its kind.
        EXPECT_EQ(box->deleted_message_ids.find(String::from_cstr("<abc@example.net>")) != nullptr, c.recorded);
        EXPECT_EQ(box->deleted_uids.find(String::from_cstr("UID77")) != nullptr, c.recorded);
    }
}

// --- The deletion history ---

TEST_F(DeleteTest, UndoingTwiceRestoresTheTwoDeletionsNewestFirst)
{
    fill(FOLDER_KIND_INBOX, 4);
    IndexSelection first(4, {0}, 0);
    ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), first, REMOVE_TO_TRASH)); // "m 0"
    // Rows are counted in what the first delete left, "m 1", "m 2", "m 3", so rows 1 and 2 are "m
    // 2" and "m 3".
    IndexSelection second(3, {1, 2}, 1);
    ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), second, REMOVE_TO_TRASH)); // "m 2", "m 3"
    ASSERT_EQ(deletion_history_count(), 2);
    ASSERT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 1);

    // Returns how many messages came back. The newest group held two, so "m 0" from the older
    // group is still in the Trash.
    EXPECT_EQ(deletion_undo_last(), 2);
    ASSERT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 3);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 1);
    EXPECT_EQ(subject_of(FOLDER_KIND_TRASH, 0), "m 0");
    EXPECT_EQ(records_on_disk(store(FOLDER_KIND_TRASH)), 1);

    EXPECT_EQ(deletion_undo_last(), 1);
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 4);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 0);
    std::vector<std::string> subjects;
    for (int i = 0; i < 4; ++i) {
        subjects.push_back(subject_of(FOLDER_KIND_INBOX, i));
        EXPECT_TRUE(exists(path_of(FOLDER_KIND_INBOX, i)));
    }
    // Restored messages go to the end, not to their old rows. "m 3" precedes "m 2" because the
    // delete ran from the highest row down and the undo keeps that order.
    EXPECT_EQ(subjects, (std::vector<std::string>{"m 1", "m 3", "m 2", "m 0"}));
    // -1 tells an empty history from a group that was undone.
    EXPECT_EQ(deletion_undo_last(), -1);
}

TEST_F(DeleteTest, TheHistoryKeepsTheNewestHundredGroups)
{
    fill(FOLDER_KIND_INBOX, DELETION_HISTORY_MAX + 1);
    for (int i = 0; i <= DELETION_HISTORY_MAX; ++i) {
        // The count is read anew each time because the folder shrinks by one per round. Every call
        // forms a group of its own, one more in all than the history holds.
        IndexSelection sel(store(FOLDER_KIND_INBOX).summaries.count, {0}, 0);
        ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), sel, REMOVE_TO_TRASH));
    }
    EXPECT_EQ(deletion_history_count(), DELETION_HISTORY_MAX);
}

// --- The limits at close ---

void date_days_ago(PackedDateTime& d, int days)
{
    // Sets the date part only and leaves the time of day as it was. Counting from today keeps the
    // age cases valid on whatever day the tests run.
    Date when;
    when.set_today();
    when.add_days(-days);
    d.date.from_date(when);
}

TEST_F(DeleteTest, MaxCountZeroEmptiesSentAndMaxAgeZeroTurnsTheAgeLimitOff)
{
    fill(FOLDER_KIND_SENT, 3);
    folder(FOLDER_KIND_SENT).max_count_used = 1;
    // A count limit of zero is a real limit and empties the folder, unlike an age limit of zero.
    folder(FOLDER_KIND_SENT).max_count = 0;
    fill(FOLDER_KIND_TRASH, 2);
    date_days_ago(store(FOLDER_KIND_TRASH).summaries.at(0)->received, 400);
    folder(FOLDER_KIND_TRASH).max_age_used = 1;
    folder(FOLDER_KIND_TRASH).max_age = 0;
    fill(FOLDER_KIND_INBOX, 2);
    folder(FOLDER_KIND_INBOX).max_count_used = 1;
    folder(FOLDER_KIND_INBOX).max_count = 0;

    // All three come from Sent; the Trash and the Inbox add nothing to the total.
    EXPECT_EQ(mailbox_folder_limits_enforce(box, false), 3);
    EXPECT_EQ(store(FOLDER_KIND_SENT).summaries.count, 0);
    EXPECT_EQ(records_on_disk(store(FOLDER_KIND_SENT)), 0);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 2);
    // Enforcing an age of zero clears the flag itself, which is why the message received 400 days
    // ago stays.
    EXPECT_EQ(folder(FOLDER_KIND_TRASH).max_age_used, 0);
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2) << "the Inbox keeps its messages";
}

struct AgeCase {
    const char* name;
    int kind;
    int received_days; // -1: no received date
    int sent_days;
    bool removed;
};

TEST_F(DeleteTest, TheAgeLimitReadsTheSentDateInSentElseTheReceivedDate)
{
    // With a limit of 30 days, 40 is removed and exactly 30 is kept. A message with neither date
    // has no age to judge and stays.
    const AgeCase cases[] = {
        {"old received", FOLDER_KIND_SPAM, 40, 1, true},
        {"young received, old sent", FOLDER_KIND_SPAM, 1, 40, false},
        {"no received: the sent date", FOLDER_KIND_SPAM, -1, 40, true},
        {"sent folder: the sent date", FOLDER_KIND_SENT, 1, 40, true},
        {"exactly the limit", FOLDER_KIND_SPAM, 30, 30, false},
        {"no dates at all", FOLDER_KIND_SPAM, -1, -1, false},
    };
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fill(c.kind, 1);
        EmailSummary& s = *store(c.kind).summaries.at(0);
        // Both dates are cleared first, since storing the message fills in the received one. A row
        // with -1 then really has no date.
        s.received.clear();
        s.sent.clear();
        if (c.received_days >= 0)
            date_days_ago(s.received, c.received_days);
        if (c.sent_days >= 0)
            date_days_ago(s.sent, c.sent_days);
        folder(c.kind).max_age_used = 1;
        folder(c.kind).max_age = 30;
        EXPECT_EQ(limits_enforce(folder(c.kind), false), c.removed ? 1 : 0);
        EXPECT_EQ(store(c.kind).summaries.count, c.removed ? 0 : 1);
    }
}

TEST_F(DeleteTest, TheCountLimitKeepsTheNewestAndVisitsSubFolders)
{
    String name = String::from_cstr("Sub");
    MailboxControl* sub = folder(FOLDER_KIND_INBOX).subfolder_add(name, true);
    ASSERT_NE(sub, nullptr);
    auto sub_store = std::make_unique<MessageStore>();
    sub->store_bind(*sub_store);
    ASSERT_EQ(std::system(("mkdir -p '" + str(sub_store->folder) + "'").c_str()), 0);
    // The sub folder is not among the stock folders that SetUp provided with stores, so it gets
    // one here, owned by this test.
    sub->store = sub_store.get();
    for (int i = 0; i < 5; ++i) {
        String text = String::from_cstr(("Subject: s " + std::to_string(i) + "\r\n\r\nx\r\n").c_str());
        ASSERT_EQ(sub_store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    sub->max_count_used = 1;
    sub->max_count = 2;
    // Called on the Inbox, which holds no messages itself; the three removed are the five in the
    // sub folder less its limit of two.
    EXPECT_EQ(limits_enforce(folder(FOLDER_KIND_INBOX), false), 3);
    ASSERT_EQ(sub_store->summaries.count, 2);
    EXPECT_EQ(records_on_disk(*sub_store), 2);
    // sub_store is destroyed when this function returns, before TearDown removes the mailbox, so
    // the folder must not keep the pointer.
    sub->store = nullptr;
}

} // namespace
