// Copying, pasting and dropping messages over real folder files: the
// clipboard's file list (an encrypted message as a decrypted copy), the
// MIME check on pasted and dropped files with its three texts, drops from
// another folder keeping their marks, a move-drop from outside deleting
// only what was added, the drag's end, a message text in the client's own
// format, one sender's messages to the Inbox and emptying a folder.

#include "client/message_clipboard.h"

#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "platform/ole/pf_com.h"
#include "platform/ole/pf_data_object.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_global.h"
#include "system/clipboard/kx_clipboard.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

// Runs copying, pasting, dropping, the drag's end and the bulk moves against message stores that
// keep real files in a temporary folder. The fixture builds one mailbox, binds a store to each of
// its folders and replaces the boxes, sounds, folder changes and the drop menu; what they are told
// lands in g_seen and g_went, and the menu answers with g_choice. A test fills a folder through
// add, or writes outside files through put, calls the function and then compares the summaries in
// memory with the files on disk. A drop's outcome depends on the drag source set beforehand, which
// SetUp and TearDown clear.
std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file; exists() tells
// the two apart.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opening truncates, so a name used again by a later case holds just the new content.
void write(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// The names in a folder but "." and "..", sorted.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir gives names in no set order, so they are sorted to make lists comparable.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> g_seen; // boxes, sounds and folder moves in order
// The folder the client was last told to show, or null when it was told of none since SetUp.
MailboxControl* g_went = nullptr;
// The answer the right-button drop menu gives; DROP_EFFECT_NONE stands for a cancelled menu.
uint32_t g_choice = DROP_EFFECT_NONE;

// Entries read "title: text", for example "Error: Please select an email first."; the third
// argument is dropped.
void record_box(const char* title, const char* text, const char*)
{
    g_seen.push_back(std::string(title ? title : "") + ": " + text);
}
void record_sound(const char* name) { g_seen.push_back(std::string("sound: ") + name); }
void record_go(MailboxControl& folder) { g_went = &folder; }
uint32_t answer_choice() { return g_choice; }

// A small complete message: header lines, the blank line, a body. Tests compare stored files with
// it byte for byte.
const char k_message[] = "From: Ann <ann@example.test>\r\nSubject: Hello\r\n\r\nBody text\r\n";

// The fixture owns the stores through its vector, while the folders hold plain pointers to them.
// Those pointers must therefore be cleared before the fixture's members are destroyed.
class ClipboardTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    std::vector<std::unique_ptr<MessageStore>> stores;
    DeleteUi old_ui;
    DropChoiceFn old_choice = nullptr;
    std::string outside; // files from outside the client
    std::string tmpdir_saved;
    // Tells an unset TMPDIR from one set to an empty string, so that TearDown can put back the
    // right one of the two.
    bool tmpdir_had = false;

    void SetUp() override
    {
        // The clipboard copies go to a temporary folder of the test's own.
        const char* tmp = std::getenv("TMPDIR");
        tmpdir_had = tmp != nullptr;
        tmpdir_saved = tmp ? tmp : "";
        ::mkdir((world.root + "/tmp").c_str(), 0700);
        setenv("TMPDIR", (world.root + "/tmp").c_str(), 1);
        EmailClient& c = email_client();
        // The client is shared by the whole process; mailboxes left in it by another test are
        // removed first. Taking index 0 until the count is zero empties the list however long it
        // is.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(String::from_cstr((world.root + "/box").c_str()));
        box->stock_folders_add();
        box->ek = 0x5A17C0DE;
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            // Held by a unique_ptr so that the store keeps its address when the vector grows; the
            // folder's plain pointer stays valid after the move below.
            auto store = std::make_unique<MessageStore>();
            // Binding gives the store its folder path, so it has to come before the directory of
            // that path is made.
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        outside = world.root + "/outside";
        ::mkdir(outside.c_str(), 0700);
        g_seen.clear();
        g_went = nullptr;
        g_choice = DROP_EFFECT_NONE;
        DeleteUi ui;
        ui.box = record_box;
        ui.sound = record_sound;
        ui.folder_go = record_go;
        old_ui = delete_ui_set(ui);
        old_choice = drop_choice_set(answer_choice);
        // The drag source, the dropped mark and the clipboard outlive a test, so leftovers are
        // cleared here and a later check sees what its own calls did.
        drag_source_set(nullptr);
        (void)drag_dropped_take();
        (void)clipboard_clear();
    }
    void TearDown() override
    {
        if (tmpdir_had)
            setenv("TMPDIR", tmpdir_saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
        drag_source_set(nullptr);
        (void)drop_choice_set(old_choice);
        (void)delete_ui_set(old_ui);
        (void)clipboard_clear();
        // Unhooked before the mailboxes are removed, so that taking a folder down cannot reach a
        // store that belongs to the fixture.
        for (int i = 0; i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    // Relies on the stock folders standing in the mailbox's list at the index equal to their
    // FOLDER_KIND value.
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
    MessageStore& store(int kind) { return *folder(kind).store; }
    std::string dir(int kind) { return str(store(kind).folder); }
    // An ASSERT in a void helper ends the helper, not the test, so a failed add is reported and
    // the test goes on to its next check.
    void add(int kind, const std::string& text, uint32_t flags = 0, uint8_t colour = 0)
    {
        String t = String::from_cstr(text.c_str());
        ASSERT_EQ(store(kind).message_add(t, flags, nullptr, nullptr, colour), STORE_OK);
    }
    // Writes into the outside folder, which no store is bound to, and returns the full path ready
    // for a file list.
    std::string put(const std::string& name, const std::string& content)
    {
        const std::string path = outside + "/" + name;
        write(path, content);
        return path;
    }
    static Vector<String> list(const std::vector<std::string>& paths)
    {
        Vector<String> out;
        for (const std::string& p : paths)
            out.add(String::from_cstr(p.c_str()));
        return out;
    }
    // The message files of a folder (its summaries file left out).
    std::vector<std::string> message_files(int kind)
    {
        std::vector<std::string> out;
        for (const std::string& n : names_in(dir(kind)))
            if (n != SUMMARIES_FILE_NAME)
                out.push_back(n);
        return out;
    }
};

// A clipboard without a file list and one with an empty list both give an empty vector.
std::vector<std::string> clipboard_files()
{
    Vector<String> files;
    std::vector<std::string> out;
    if (clipboard_get_files(files, 0))
        for (int i = 0; i < files.count; ++i)
            out.push_back(str(*files.at(i)));
    return out;
}

} // namespace

TEST_F(ClipboardTest, CopyListsPlainFilesAndDecryptedCopiesOfEncryptedOnes)
{
    add(FOLDER_KIND_INBOX, "Subject: plain\r\n\r\nplain body\r\n");
    // Encryption is on for the second add alone, so row 0 is a plain file and row 1 an encrypted
    // one in the same folder.
    box->use_encryption = 1;
    add(FOLDER_KIND_INBOX, "Subject: secret\r\n\r\nsecret body\r\n");
    box->use_encryption = 0;
    const std::string encrypted = str(folder(FOLDER_KIND_INBOX).message_path(1));
    ASSERT_EQ(slurp(encrypted).find("secret body"), std::string::npos) << "the fixture's file is encrypted";

    // Two rows, both selected; the returned count is the number of files put on the clipboard.
    IndexSelection sel(2, {0, 1}, 1);
    ASSERT_EQ(copy_to_clipboard(folder(FOLDER_KIND_INBOX), sel), 2);
    const std::vector<std::string> files = clipboard_files();
    ASSERT_EQ(files.size(), 2u);
    // The plain message is listed by its own path in the folder: no copy is made of it.
    EXPECT_EQ(files[0], str(folder(FOLDER_KIND_INBOX).message_path(0)));
    EXPECT_NE(files[1], encrypted);
    // Two prefix checks: the copy is in the clipboard folder, and that folder is under the TMPDIR
    // that SetUp chose.
    EXPECT_EQ(files[1].rfind(str(message_clipboard_folder()), 0), 0u) << files[1];
    EXPECT_EQ(files[1].rfind(world.root + "/tmp/", 0), 0u) << files[1];
    EXPECT_EQ(slurp(files[1]), "Subject: secret\r\n\r\nsecret body\r\n");
    struct stat st;
    ASSERT_EQ(::stat(files[1].c_str(), &st), 0);
    // The copy holds the decrypted text, so it must be readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second copy never writes over the first.
    IndexSelection again(2, {1}, 1);
    ASSERT_EQ(copy_to_clipboard(folder(FOLDER_KIND_INBOX), again), 1);
    const std::vector<std::string> second = clipboard_files();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], files[1]);
    EXPECT_TRUE(exists(files[1]));

    // The next start sweeps the copies.
    message_clipboard_sweep();
    EXPECT_FALSE(exists(files[1]));
    EXPECT_FALSE(exists(second[0]));
    // The sweep takes the two decrypted copies; the encrypted original is in the mailbox's folder
    // and stays.
    EXPECT_TRUE(exists(encrypted));
}

// Two outcomes that must not be mixed up: no selection gives -1 and a box, while a selection with
// an empty file gives the count of the files that were copied, here 1 of 2, and no further box.
TEST_F(ClipboardTest, CopySkipsEmptyFilesAndNeedsASelection)
{
    add(FOLDER_KIND_INBOX, k_message);
    add(FOLDER_KIND_INBOX, k_message);
    // Truncates the second message's file while its summary stays, so the row can still be
    // selected.
    write(str(folder(FOLDER_KIND_INBOX).message_path(1)), "");
    IndexSelection none(2, {}, -1);
    EXPECT_EQ(copy_to_clipboard(folder(FOLDER_KIND_INBOX), none), -1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], "Error: Please select an email first.");
    IndexSelection both(2, {0, 1}, 0);
    EXPECT_EQ(copy_to_clipboard(folder(FOLDER_KIND_INBOX), both), 1);
    EXPECT_EQ(clipboard_files(), std::vector<std::string>{str(folder(FOLDER_KIND_INBOX).message_path(0))});
}

// The cases share the Spam folder and their messages pile up: 0, 0, 0, 2 and 1 added make the 3
// the closing checks expect. The FIFO made first has no writer, so opening it for plain reading
// would block; the paste has to pass over it without doing so.
TEST_F(ClipboardTest, PasteChecksEveryFileAndKeepsWhatWasAdded)
{
    ::mkfifo((outside + "/fifo").c_str(), 0600);
    ::mkdir((outside + "/folder").c_str(), 0700);
    struct Case {
        const char* what;
        // The loop leaves an entry unwritten when its content is "-": the FIFO and the folder
        // exist already and missing.eml must not exist. An empty content does write an empty file.
        std::vector<std::pair<std::string, std::string>> files; // name, content ("" with no write: a special file)
        int added;
        // Null when no box is expected.
        const char* box;
    };
    // The text depends on how many files were offered: one refused file gives "The file is not",
    // several with none accepted give "None of the files". As soon as one message is added, as in
    // "good, bad, good", the refused ones pass without a box. The second case's b.bin has a colon
    // but no usable header name before it.
    const std::vector<Case> cases = {
        {"one file without a header line", {{"a.txt", "just some text\r\n"}}, 0,
         "Paste Messages: The file is not valid MIME format."},
        {"two files without one", {{"a.txt", "just text\r\n"}, {"b.bin", "\x01\x02:"}}, 0,
         "Paste Messages: None of the files are in valid MIME format."},
        {"an empty file", {{"empty.eml", ""}}, 0, "Paste Messages: The file is not valid MIME format."},
        {"good, bad, good", {{"1.eml", k_message}, {"2.txt", "no header"}, {"3.eml", k_message}}, 2, nullptr},
        {"a FIFO, a folder and a missing file beside a message",
         {{"fifo", "-"}, {"folder", "-"}, {"missing.eml", "-"}, {"ok.eml", k_message}}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        std::vector<std::string> paths;
        for (const auto& [name, content] : c.files) {
            paths.push_back(outside + "/" + name);
            if (content != "-")
                write(paths.back(), content);
        }
        ASSERT_TRUE(clipboard_set_files(list(paths)));
        MessageStore& s = store(FOLDER_KIND_SPAM);
        // Rows from earlier cases are still in the folder, so counts and marks are judged from
        // here on.
        const int before = s.summaries.count;
        EXPECT_EQ(paste_from_clipboard(folder(FOLDER_KIND_SPAM)), c.added);
        EXPECT_EQ(s.summaries.count, before + c.added);
        if (c.box) {
            ASSERT_EQ(g_seen.size(), 1u);
            EXPECT_EQ(g_seen[0], c.box);
        } else {
            EXPECT_TRUE(g_seen.empty());
        }
        for (int i = 0; i < s.summaries.count; ++i) {
            const uint32_t flags = s.summaries.at(i)->flags;
            // A paste moves the selection to what it added. In the last case before is 2, so rows
            // 0 and 1 have lost their mark and row 2 has it.
            const bool pasted_now = i >= before;
            EXPECT_EQ((flags & SUMMARY_SELECTED) != 0, pasted_now) << i;
            if (pasted_now) {
                EXPECT_NE(flags & SUMMARY_READ, 0u);
                EXPECT_EQ(slurp(str(folder(FOLDER_KIND_SPAM).message_path(i))), k_message);
            }
        }
        // The sources stay where they were.
        for (const auto& [name, content] : c.files) {
            if (content != "-") {
                EXPECT_TRUE(exists(outside + "/" + name));
            }
        }
    }
    // Only store-made names are in the folder, and its summaries file has
    // every pasted message.
    for (const std::string& n : message_files(FOLDER_KIND_SPAM)) {
        // A stored message gets a name of the store's making, not the name of the file it came
        // from.
        EXPECT_EQ(n.rfind("EM", 0), 0u) << n;
    }
    EXPECT_EQ(message_files(FOLDER_KIND_SPAM).size(), 3u);
    // A second store on the same folder reads what is on disk, so the count of 3 does not rest on
    // the first store's memory.
    MessageStore reread;
    folder(FOLDER_KIND_SPAM).store_bind(reread);
    (void)reread.folder_refresh(false);
    EXPECT_EQ(reread.summaries.count, 3);
}

TEST_F(ClipboardTest, PasteWithNoFilesOnTheClipboard)
{
    (void)clipboard_set_text(String::from_cstr("Subject: text, not files"));
    // -1 says there was no file list at all; 0, as in the test above, says there were files but
    // none was accepted.
    EXPECT_EQ(paste_from_clipboard(folder(FOLDER_KIND_INBOX)), -1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], "Paste Messages: There are no files copied to the clipboard.");
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 0);
}

// One long scenario whose steps build on each other: the Inbox goes from 0 to 1 to 2 messages and
// Sent from 0 to 1 to 2, so a step moved or taken out changes the later counts.
TEST_F(ClipboardTest, DropsFromOutsideAndFromAnotherFolder)
{
    // Back onto its own folder: the sound, nothing added.
    add(FOLDER_KIND_SPAM, k_message, SUMMARY_STARRED | SUMMARY_REPLIED, 5);
    // Tells the drop which folder the files are being dragged from; without it the path would be
    // treated as an outside file.
    drag_source_set(&folder(FOLDER_KIND_SPAM));
    const std::string own = str(folder(FOLDER_KIND_SPAM).message_path(0));
    // True means the drop was dealt with, not that something was added: the folder still has one
    // message.
    EXPECT_TRUE(files_drop(folder(FOLDER_KIND_SPAM), list({own}), DropInfo{}));
    EXPECT_EQ(g_seen, std::vector<std::string>{"sound: SystemHand"});
    EXPECT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 1);

    // Moved from another folder: its marks and colour kept, read, the
    // source folder shown again. It is moved as the Move command moves (the
    // copy durable, then the source taken out, under one note), so it has
    // left the source by the drop and the drag's end finds nothing to take.
    uint32_t taken = DROP_EFFECT_NONE;
    // The first DropInfo value is the effect asked for, the second whether the right button was
    // used and the menu must ask. The last argument receives the effect that was carried out.
    EXPECT_TRUE(files_drop(folder(FOLDER_KIND_INBOX), list({own}), DropInfo{DROP_EFFECT_MOVE, false}, &taken));
    EXPECT_EQ(taken, uint32_t(DROP_EFFECT_MOVE));
    ASSERT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 1);
    const EmailSummary& got = *store(FOLDER_KIND_INBOX).summaries.at(0);
    // STARRED, REPLIED and colour 5 come from the source's summary; the drop adds READ and
    // SELECTED to them.
    EXPECT_EQ(got.flags & (SUMMARY_STARRED | SUMMARY_REPLIED | SUMMARY_READ | SUMMARY_SELECTED),
              SUMMARY_STARRED | SUMMARY_REPLIED | SUMMARY_READ | SUMMARY_SELECTED);
    EXPECT_EQ(got.colour, 5);
    EXPECT_EQ(g_went, &folder(FOLDER_KIND_SPAM));
    // A move between the client's own folders leaves this mark behind; the copy further down
    // leaves none.
    EXPECT_TRUE(drag_dropped_take());
    EXPECT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 0);
    EXPECT_FALSE(exists(own));
    EXPECT_TRUE(exists(str(folder(FOLDER_KIND_INBOX).message_path(0))));
    // The source folder is empty by now, so index 0 is outside its list and there is nothing to
    // remove.
    EXPECT_FALSE(drag_finished(folder(FOLDER_KIND_SPAM), 0, DROP_EFFECT_MOVE));
    drag_source_set(nullptr);

    // A copy (Ctrl held) from another folder leaves the source as it was.
    add(FOLDER_KIND_SPAM, k_message, 0, 0);
    drag_source_set(&folder(FOLDER_KIND_SPAM));
    const std::string kept = str(folder(FOLDER_KIND_SPAM).message_path(0));
    EXPECT_TRUE(files_drop(folder(FOLDER_KIND_INBOX), list({kept}), DropInfo{DROP_EFFECT_COPY, false}));
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);
    EXPECT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 1);
    EXPECT_TRUE(exists(kept));
    EXPECT_FALSE(drag_dropped_take());
    drag_source_set(nullptr);

    // A right-button drop cancelled from the choice menu adds nothing.
    const std::string a = put("a.eml", k_message);
    const std::string junk = put("junk.txt", "not a message");
    g_choice = DROP_EFFECT_NONE;
    // The true flag makes the menu's answer replace the DROP_EFFECT_COPY given here, and the
    // answer is to cancel.
    EXPECT_TRUE(files_drop(folder(FOLDER_KIND_SENT), list({a, junk}), DropInfo{DROP_EFFECT_COPY, true}));
    EXPECT_EQ(store(FOLDER_KIND_SENT).summaries.count, 0);

    // "Move here": the added file is the store's now; the refused one stays.
    g_choice = DROP_EFFECT_MOVE;
    // The menu's "move" again replaces the copy. The refused file stands first in the list, which
    // shows that a refusal does not stop the files after it.
    EXPECT_TRUE(files_drop(folder(FOLDER_KIND_SENT), list({junk, a}), DropInfo{DROP_EFFECT_COPY, true}));
    EXPECT_EQ(store(FOLDER_KIND_SENT).summaries.count, 1);
    EXPECT_FALSE(exists(a));
    // Deleting follows adding file by file, so a file that was not stored keeps its only copy.
    EXPECT_TRUE(exists(junk));
    EXPECT_FALSE(drag_dropped_take());

    // A link drop is a copy: the file stays.
    const std::string b = put("b.eml", k_message);
    EXPECT_TRUE(files_drop(folder(FOLDER_KIND_SENT), list({b}), DropInfo{DROP_EFFECT_LINK, false}));
    EXPECT_EQ(store(FOLDER_KIND_SENT).summaries.count, 2);
    EXPECT_TRUE(exists(b));
    for (const std::string& n : message_files(FOLDER_KIND_SENT)) {
        EXPECT_EQ(n.rfind("EM", 0), 0u) << n;
    }
}

// The removal depends on the effect, on whether the message's file still exists and on the index
// being in the list; the calls below vary these one after the other.
TEST_F(ClipboardTest, TheDragsEndRemovesOnlyWhatWentAway)
{
    add(FOLDER_KIND_SPAM, k_message);
    add(FOLDER_KIND_SPAM, k_message);
    const std::string second = str(folder(FOLDER_KIND_SPAM).message_path(1));
    // Copied: it stays.
    EXPECT_FALSE(drag_finished(folder(FOLDER_KIND_SPAM), 0, DROP_EFFECT_COPY));
    EXPECT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 2);
    // Its file gone (the drop target took it): the message goes.
    ASSERT_EQ(std::remove(second.c_str()), 0);
    // The effect says copy, yet the file is gone from disk, so the summary without a file is
    // removed.
    EXPECT_TRUE(drag_finished(folder(FOLDER_KIND_SPAM), 1, DROP_EFFECT_COPY));
    EXPECT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 1);
    // Even with a move effect an index past the end, 5 in a list of one, removes nothing.
    EXPECT_FALSE(drag_finished(folder(FOLDER_KIND_SPAM), 5, DROP_EFFECT_MOVE));
}

namespace {

// A data object offering one format's bytes.
class FakeData final : public PfObject<PfDataObject> {
public:
    uint16_t format = 0;
    std::string bytes;
    // Answers for one format, and then only if the caller accepts global memory; other requests
    // fail as they would on an object that does not have the data.
    uint32_t get_data(const PfFormatEtc& f, PfStgMedium* out) override
    {
        if (f.format != format || !(f.tymed & PF_TYMED_HGLOBAL))
            return PF_E_FAIL;
        // One byte more than the text, so the terminating zero from c_str is copied too. The block
        // is handed over in the medium and no pointer to it is kept here.
        pf_global* block = pf_global_alloc(bytes.size() + 1);
        std::memcpy(pf_global_lock(block), bytes.c_str(), bytes.size() + 1);
        (void)pf_global_unlock(block);
        out->tymed = PF_TYMED_HGLOBAL;
        out->hglobal = block;
        return PF_S_OK;
    }
    // Offers no list of formats, so code under test has to ask for the format it wants directly.
    uint32_t enum_format_etc(uint32_t, PfEnumFormatEtc** out) override
    {
        *out = nullptr;
        return PF_E_FAIL;
    }
    FakeData() = default;
};

} // namespace

TEST_F(ClipboardTest, AMessageTextInTheClientsOwnFormat)
{
    // The number of a registered format is given out at run time, so it has to be asked for by
    // name.
    const uint16_t own = uint16_t(clipboard_format_register(MESSAGE_CLIPBOARD_FORMAT_NAME));
    struct Case {
        uint16_t format;
        std::string text;
        bool added;
    } const cases[] = {
        {own, k_message, true},
        {own, "", false},
        {uint16_t(PF_CF_TEXT), k_message, false},
    };
    int count = 0;
    for (const Case& c : cases) {
        // The object is reference counted, so it is made with new and given up through release
        // rather than delete.
        auto* data = new FakeData();
        data->format = c.format;
        data->bytes = c.text;
        EXPECT_EQ(message_text_drop(folder(FOLDER_KIND_INBOX), *data), c.added);
        (void)data->release();
        // The second and third cases add nothing: an empty text is refused in the right format,
        // and a good message is refused in plain text format. The count therefore stays at 1.
        count += c.added ? 1 : 0;
        ASSERT_EQ(store(FOLDER_KIND_INBOX).summaries.count, count);
    }
    EXPECT_NE(store(FOLDER_KIND_INBOX).summaries.at(0)->flags & SUMMARY_READ, 0u);
    EXPECT_EQ(slurp(str(folder(FOLDER_KIND_INBOX).message_path(0))), k_message);
}

TEST_F(ClipboardTest, SenderToInboxByAddressAndByDomain)
{
    add(FOLDER_KIND_SPAM, "From: Ann <ann@example.test>\r\nSubject: 1\r\n\r\n.\r\n");
    add(FOLDER_KIND_SPAM, "From: bob@example.test\r\nSubject: 2\r\n\r\n.\r\n");
    add(FOLDER_KIND_SPAM, "From: Cy <cy@other.test>\r\nSubject: 3\r\n\r\n.\r\n");
    add(FOLDER_KIND_SPAM, "Subject: no sender\r\n\r\n.\r\n");
    EXPECT_EQ(sender_to_inbox(folder(FOLDER_KIND_SPAM), String::from_cstr("ANN@Example.test")), 1);
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 1);
    EXPECT_EQ(sender_to_inbox(folder(FOLDER_KIND_SPAM), String::from_cstr("*@example.test")), 1);
    EXPECT_EQ(sender_to_inbox(folder(FOLDER_KIND_SPAM), String::from_cstr("*@test")), 0);
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);
    ASSERT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 2);
    EXPECT_EQ(message_files(FOLDER_KIND_SPAM).size(), 2u);
    // The Inbox itself moves nothing.
    EXPECT_EQ(sender_to_inbox(folder(FOLDER_KIND_INBOX), String::from_cstr("*@example.test")), 0);
}

// Emptying the Inbox moves its three messages to the Trash; emptying the Trash for good takes
// their files off the disk as well. A folder with nothing in it gives false.
TEST_F(ClipboardTest, AllDeleteEmptiesAFolderToTheTrashOrForGood)
{
    for (int i = 0; i < 3; ++i)
        add(FOLDER_KIND_INBOX, k_message);
    EXPECT_TRUE(all_delete(folder(FOLDER_KIND_INBOX), REMOVE_TO_TRASH));
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 0);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 3);
    EXPECT_TRUE(all_delete(folder(FOLDER_KIND_TRASH), REMOVE_FOR_GOOD));
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 0);
    EXPECT_TRUE(message_files(FOLDER_KIND_TRASH).empty());
    EXPECT_FALSE(all_delete(folder(FOLDER_KIND_TRASH), REMOVE_FOR_GOOD));
}

TEST_F(ClipboardTest, SummaryByPathFindsTheDragSourcesMessage)
{
    add(FOLDER_KIND_SPAM, k_message, SUMMARY_STARRED);
    const String path = folder(FOLDER_KIND_SPAM).message_path(0);
    EXPECT_EQ(summary_by_path(path), nullptr) << "no drag source";
    drag_source_set(&folder(FOLDER_KIND_SPAM));
    EXPECT_EQ(summary_by_path(path), store(FOLDER_KIND_SPAM).summaries.at(0));
    std::string upper = str(path);
    // Changes the file name alone, from after the last slash; the folder part keeps its case. The
    // name must still be found.
    for (size_t i = upper.rfind('/') + 1; i < upper.size(); ++i)
        upper[i] = char(std::toupper(static_cast<unsigned char>(upper[i])));
    EXPECT_EQ(summary_by_path(String::from_cstr(upper.c_str())), store(FOLDER_KIND_SPAM).summaries.at(0));
    // The same file name under another folder is not a match, so the lookup cannot be going by the
    // name alone.
    EXPECT_EQ(summary_by_path(String::from_cstr((outside + "/" + str(path).substr(str(path).rfind('/') + 1)).c_str())),
              nullptr);
}
