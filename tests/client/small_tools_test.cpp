// The main window's small tools without a server: the charset census over
// texts and over real folder files (with an abort part-way), "Undo last
// deletion" over real folders, the address book's password gate and
// editor, the IMAP report's lines without a network, and the commands'
// registrations.

#include "client/small_tools.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/contacts/address_book.h"
#include "client/email_client.h"
#include "client/mail_provider.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

// A null or zero-length String becomes an empty std::string, so its data pointer is never read in
// that case.
std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// What the test's windows saw.
struct Seen {
    std::vector<std::string> events;
    int pumps = 0;
    // The counters start at 0 and are raised before they are compared, so -1 never matches and the
    // default is no abort.
    int abort_at_pump = -1; // the pump that answers "aborted" (1-based)
    int busy_abort_at = -1; // the busy step that answers "aborted" (1-based)
    int busy_steps = 0;
    std::vector<std::string> typed; // the answers of the password questions, in order ("<cancel>")
    std::string text;               // the last text window's text
    uint32_t slept = 0;
};
// The fakes below are free functions without a context argument, so they share this one record.
// SetUp replaces it before each test, and some tests replace it again midway to look at the later
// events alone.
Seen seen;

void fake_busy_open(const char* title, const char* text) { seen.events.push_back(std::string("busy: ") + title + " / " + text); }
// The server is logged before the answer is given, so the one at which the abort happens still
// shows up in the events.
bool fake_busy_step(const char* server)
{
    seen.events.push_back(std::string("server: ") + server);
    return ++seen.busy_steps == seen.busy_abort_at;
}
void fake_busy_close() { seen.events.push_back("busy closed"); }
void fake_progress_open(const char* title, const char* text)
{
    seen.events.push_back(std::string("progress: ") + title + " / " + text);
}
void fake_progress_set(int done, int total)
{
    seen.events.push_back("step " + std::to_string(done) + "/" + std::to_string(total));
}
// Pumps are counted but not logged, which keeps them out of the exact event lists the tests
// compare.
bool fake_pump() { return ++seen.pumps == seen.abort_at_pump; }
void fake_progress_close() { seen.events.push_back("progress closed"); }
void fake_text(const char* title, const std::string& text)
{
    seen.events.push_back(std::string("text: ") + title);
    seen.text = text;
}
// Serves both the password question and the password editor. Each call takes one entry off the
// front of typed. "<cancel>" or an exhausted queue answers false and leaves out untouched, while
// an empty string is a real answer and returns true.
bool answer(const char* title, const char* prompt, int32_t limit, String& out)
{
    seen.events.push_back(std::string("ask: ") + title + " / " + prompt + " / " + std::to_string(limit));
    if (seen.typed.empty() || seen.typed.front() == "<cancel>") {
        if (!seen.typed.empty())
            seen.typed.erase(seen.typed.begin());
        return false;
    }
    out = String::from_cstr(seen.typed.front().c_str());
    seen.typed.erase(seen.typed.begin());
    return true;
}
void fake_box(const char* title, const char* text) { seen.events.push_back(std::string("box: ") + title + ": " + text); }
void fake_sound() { seen.events.push_back("sound"); }
// Adds up the requested time instead of waiting, so a test can check the delay without suffering
// it.
void fake_sleep(uint32_t ms) { seen.slept += ms; }

// Puts the fakes in place of the windows for each test and hands the previous hooks back
// afterwards. Derived fixtures must call this SetUp first and this TearDown last.
class SmallToolsTest : public ::testing::Test {
protected:
    ClientWorld world;
    SmallToolsUi old_ui;

    void SetUp() override
    {
        seen = Seen();
        SmallToolsUi ui;
        ui.busy_open = fake_busy_open;
        ui.busy_step = fake_busy_step;
        ui.busy_close = fake_busy_close;
        ui.progress_open = fake_progress_open;
        ui.progress_set = fake_progress_set;
        ui.pump = fake_pump;
        ui.progress_close = fake_progress_close;
        ui.text_show = fake_text;
        ui.password_ask = answer;
        ui.password_edit = answer;
        ui.box = fake_box;
        ui.error_sound = fake_sound;
        ui.sleep = fake_sleep;
        old_ui = small_tools_ui_set(ui);
    }
    void TearDown() override { (void)small_tools_ui_set(old_ui); }
};

// --- The census over texts ---

struct CensusCase {
    const char* name;
    const char* text;
    const char* report;
};

// A report line is the count, a blank, the name, a blank, then a blank for a known name or '*' for
// an unknown one, then CR LF. So one utf-8 gives "1 utf-8  \r\n" and one x-made-up gives "1
// x-made-up *\r\n".
TEST_F(SmallToolsTest, TheCensusReadsEachCharsetValueAsTheTableSays)
{
    // Two cases also fix the order and the merging. Three names counted once each come out as
    // koi8-r, us-ascii, utf-8, by name and not by position in the text. "utf-8" and "UTF-8" are
    // counted together as 2, ahead of big5 with 1. A value that runs into the end of the text is
    // still counted, but under an empty, unknown name.
    const CensusCase cases[] = {
        {"quoted-printable 3D before utf-8, then a line break", "Content-Type: text/plain; charset=3Dutf-8\r\n",
         "1 utf-8  \r\n"},
        {"the keyword in capitals is not counted", "Content-Type: text/plain; CHARSET=utf-8\r\n", ""},
        {"quoted, upper case value, lower-cased", "Content-Type: text/html; charset=\"ISO-8859-1\"\r\n",
         "1 iso-8859-1  \r\n"},
        {"3D in lower case, then a semicolon", "charset=3dwindows-1252; x\r\n", "1 windows-1252  \r\n"},
        {"ended by '<', '=' and a blank", "charset=us-ascii<x charset=koi8-r=y charset=utf-8 z\r\n",
         "1 koi8-r  \r\n1 us-ascii  \r\n1 utf-8  \r\n"},
        {"an unknown name is marked", "charset=x-made-up\r\n", "1 x-made-up *\r\n"},
        {"nothing after the value: empty", "charset=utf-8", "1  *\r\n"},
        {"counted by count, largest first", "charset=utf-8\n charset=big5\n charset=UTF-8\n",
         "2 utf-8  \r\n1 big5  \r\n"},
    };
    for (const CensusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh census for each case, since text_add accumulates and counts would otherwise
        // carry over.
        CharsetCensus census;
        census.text_add(c.text, std::strlen(c.text));
        EXPECT_EQ(census.report(), c.report);
    }
}

// In the first text the opening quote is skipped and the closing one stops the value, giving
// utf-8. In the second, 3D is skipped and the quote right after it already stops the value, giving
// an empty name.
TEST_F(SmallToolsTest, AValueIsCutAtItsFirstStopCharacter)
{
    const std::string text = "\"utf-8\"; format=flowed";
    EXPECT_EQ(charset_value(text.data(), text.data() + text.size()), "utf-8");
    const std::string only_3d = "3D\"x\"";
    EXPECT_EQ(charset_value(only_3d.data(), only_3d.data() + only_3d.size()), "");
}

// --- Real folders: the census walk and Undo last deletion ---

class FolderToolsTest : public SmallToolsTest {
protected:
    Mailbox* box = nullptr;
    // Owns the stores, while the folders hold only raw pointers to them. TearDown therefore clears
    // those pointers before the mailbox goes.
    std::vector<std::unique_ptr<MessageStore>> stores;
    DeleteUi old_delete_ui;
    // Static because the hook that fills it is a plain function without a fixture. SetUp empties
    // it so that visits from an earlier test do not count.
    static std::vector<std::string> gone_to;

    static void fake_go(MailboxControl& f) { gone_to.push_back(str(f.name)); }
    static void quiet(const char*, const char*) {}
    static bool never(int, int) { return false; }
    static void nothing() {}
    static void no_box(const char*, const char*, const char*) {}

    void SetUp() override
    {
        SmallToolsTest::SetUp();
        EmailClient& c = email_client();
        // The client is shared by the whole process, so mailboxes left in it would add their
        // messages to the census.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        const std::string dir = world.root + "/box";
        box->folder_set(make(dir));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // Gives each stock folder a real store on disk. The order matters: store_bind supplies the
        // path in store->folder, mkdir creates that directory, and only then is the store
        // refreshed and attached.
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            (void)store->folder_refresh(false);
            // The raw pointer stays valid after the move into the vector and when the vector
            // grows, because only the unique_ptr moves, not the store.
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        gone_to.clear();
        DeleteUi ui;
        ui.progress_open = quiet;
        ui.progress_step = never;
        ui.progress_close = nothing;
        ui.box = no_box;
        ui.pump = nothing;
        ui.folder_go = fake_go;
        old_delete_ui = delete_ui_set(ui);
        // The history outlives a single test. Without this, an undo could reach a deletion made in
        // another test's folders, and the test that expects an empty history would fail.
        deletion_history_clear();
    }
    void TearDown() override
    {
        (void)delete_ui_set(old_delete_ui);
        deletion_history_clear();
        // box is still null if SetUp stopped before creating the mailbox, hence the check in the
        // condition.
        for (int i = 0; box && i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        SmallToolsTest::TearDown();
    }

    // Uses the folder kind as an index, which holds only while stock_folders_add creates the
    // folders in the order of the kinds.
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
    MessageStore& store(int kind) { return *folder(kind).store; }

    // The charset goes into the header as it stands, so a caller can pass a value with its own
    // quotes. The CR LF after it matters, since the census reads a value as empty when nothing
    // follows it.
    void add(int kind, const std::string& charset, const std::string& subject = "m")
    {
        const std::string t = "From: a@example.net\r\nSubject: " + subject +
                              "\r\nContent-Type: text/plain; charset=" + charset + "\r\n\r\nBody\r\n";
        String text = String::from_cstr(t.c_str());
        ASSERT_EQ(store(kind).message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
};
std::vector<std::string> FolderToolsTest::gone_to;

// The quoted "UTF-8" and the plain utf-8 merge into one line with 2, and the Trash is counted as
// well as the inbox. The three messages in two folders produce a single progress step, and the
// progress window closes before the text window opens.
TEST_F(FolderToolsTest, TheCensusCountsEveryStoredMessageAndReportsInATextWindow)
{
    add(FOLDER_KIND_INBOX, "utf-8");
    add(FOLDER_KIND_INBOX, "\"UTF-8\"");
    add(FOLDER_KIND_TRASH, "iso-8859-1");
    charsets_analyze();
    EXPECT_EQ(seen.text, "2 utf-8  \r\n1 iso-8859-1  \r\n");
    EXPECT_EQ(seen.events, (std::vector<std::string>{"progress: Analyze Character Sets / Analyzing...", "step 1/1",
                                                     "progress closed", "text: Analyze Character Sets"}));
}

// The inbox gives two of its three messages, then the abort stops it. The Trash still gives big5,
// its first message, but not koi8-r. The fake answers "aborted" at pump 2 only, so the stop in the
// Trash shows that the run remembers the abort.
TEST_F(FolderToolsTest, AnAbortStopsTheFolderAndLaterFoldersGiveTheirFirstMessageOnly)
{
    // The expected counts depend on the inbox being walked before the Trash.
    ASSERT_LT(FOLDER_KIND_INBOX, FOLDER_KIND_TRASH);
    for (int i = 0; i < 3; ++i)
        add(FOLDER_KIND_INBOX, "utf-8");
    add(FOLDER_KIND_TRASH, "big5");
    add(FOLDER_KIND_TRASH, "koi8-r");
    seen.abort_at_pump = 2; // after the inbox's second message
    CharsetCensus census;
    charsets_census_run(census);
    EXPECT_EQ(census.report(), "2 utf-8  \r\n1 big5  \r\n");
}

TEST_F(FolderToolsTest, UndoTwiceRestoresTheLastTwoDeletionsNewestFirstThenOnlySounds)
{
    add(FOLDER_KIND_INBOX, "utf-8", "first");
    add(FOLDER_KIND_INBOX, "utf-8", "second");
    add(FOLDER_KIND_INBOX, "utf-8", "third");
    // The first argument is the number of messages in the folder, followed by the selected rows.
    // It must match the folder at that moment: 3 here, 2 for the next selection because one
    // message has gone by then.
    IndexSelection one(3, {0}, 0);
    ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), one, REMOVE_TO_TRASH));
    IndexSelection two(2, {0, 1}, 0);
    ASSERT_TRUE(selected_delete(folder(FOLDER_KIND_INBOX), two, REMOVE_TO_TRASH));
    ASSERT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 0);
    ASSERT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 3);

    // One undo takes back a whole deletion, not one message. The newest moved two messages, so the
    // inbox goes from 0 to 2 and the Trash from 3 to 1. The next undo brings back the remaining
    // one, giving 3 and 0.
    deletion_undo();
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 1);
    deletion_undo();
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 3);
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 0);
    // Each successful undo goes to a folder once.
    EXPECT_EQ(gone_to.size(), 2u);
    EXPECT_TRUE(seen.events.empty());

    // With the history used up, the undo only sounds and leaves the folders as they are.
    deletion_undo();
    EXPECT_EQ(seen.events, std::vector<std::string>{"sound"});
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 3);
}

// --- The address book's password ---

class GateTest : public SmallToolsTest {
protected:
    // Each test gets its own book without a password. It takes the place of the client's address
    // book for the length of the test.
    AddressBook book;
    AddressBook* old_book = nullptr;

    void SetUp() override
    {
        SmallToolsTest::SetUp();
        // Set before a test stores a password, with a single iteration to keep the repeated
        // password work short.
        AddressBook::password_iterations_set(1);
        old_book = client_dat().address_book;
        client_dat().address_book = &book;
    }
    void TearDown() override
    {
        // The client must get its old pointer back here, because book is destroyed together with
        // the fixture.
        client_dat().address_book = old_book;
        SmallToolsTest::TearDown();
    }
};

// The event that answer() logs for the gate's question. The trailing 43 is the length limit handed
// to the hook.
const char* const ASK = "ask: Address Book / Please enter the password for the Address Book. / 43";

TEST_F(GateTest, WithoutAPasswordTheAddressBookOpensWithoutAQuestion)
{
    EXPECT_TRUE(address_book_unlock());
    EXPECT_TRUE(seen.events.empty());
}

struct GateCase {
    const char* name;
    std::vector<std::string> typed;
    bool opens;
    std::vector<std::string> events;
    uint32_t slept;
};

// Only a wrong answer costs the 500 ms delay and the error box. A cancel also keeps the book
// closed, but without either, and an empty answer counts as wrong, not as a cancel.
TEST_F(GateTest, ThePasswordGateAnswersByTheTypedText)
{
    const std::vector<GateCase> cases = {
        {"the password", {"Secret"}, true, {ASK}, 0},
        {"another case is wrong", {"secret"}, false, {ASK, "box: Error: Password incorrect."}, 500},
        {"empty is wrong", {""}, false, {ASK, "box: Error: Password incorrect."}, 500},
        {"cancel", {"<cancel>"}, false, {ASK}, 0},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        seen = Seen();
        // The password is set and the book locked again for each case, because the first case
        // leaves it open and the gate would then ask nothing.
        ASSERT_TRUE(book.password_set(String::from_cstr("Secret")));
        book.unlocked = false;
        seen.typed = c.typed;
        EXPECT_EQ(address_book_unlock(), c.opens);
        EXPECT_EQ(book.unlocked, c.opens);
        EXPECT_EQ(seen.events, c.events);
        EXPECT_EQ(seen.slept, c.slept);
    }
}

TEST_F(GateTest, OnceOpenedNoMoreQuestionsUntilThePasswordChanges)
{
    seen.typed = {"new one"};
    address_book_password_edit(); // no password yet: the editor at once
    EXPECT_EQ(seen.events, (std::vector<std::string>{
                               "ask: Address Book Password / This password will be required to view the "
                               "Address Book. / 43"}));
    ASSERT_TRUE(book.has_password());
    // Setting a password through the editor locks the book, so even the person who just typed it
    // is asked at the next unlock.
    EXPECT_FALSE(book.unlocked);

    seen = Seen();
    seen.typed = {"new one"};
    EXPECT_TRUE(address_book_unlock());
    EXPECT_TRUE(address_book_unlock());
    // Two unlocks but one event: the first opened the book, the second returned true without
    // asking.
    EXPECT_EQ(seen.events.size(), 1u);

    // Changing it again asks nothing more (the book is open), then locks.
    seen = Seen();
    seen.typed = {"third"};
    address_book_password_edit();
    EXPECT_EQ(seen.events.size(), 1u);
    EXPECT_FALSE(book.unlocked);
    // The previous password is refused now and the new one opens the book, so the second edit
    // really replaced it.
    seen.typed = {"new one"};
    EXPECT_FALSE(address_book_unlock());
    seen.typed = {"third"};
    EXPECT_TRUE(address_book_unlock());
}

// Only the gate's question and its error box appear. A failed gate ends the command before the
// editor's own question, and the stored password stays as it was.
TEST_F(GateTest, TheEditorOfALockedBookAsksForTheOldPasswordFirst)
{
    ASSERT_TRUE(book.password_set(String::from_cstr("old")));
    book.unlocked = false;
    seen.typed = {"wrong"};
    address_book_password_edit();
    EXPECT_EQ(seen.events, (std::vector<std::string>{ASK, "box: Error: Password incorrect."}));
    EXPECT_TRUE(book.password_matches(String::from_cstr("old")));
}

// --- The IMAP report without a network ---

TEST_F(SmallToolsTest, TheImapReportSkipsRowsWithoutAServerAndRepeatedServers)
{
    // Nothing listens on port 1 of the loopback: each connect fails at once.
    const MailProvider rows[] = {
        {"a.example", "pop.a.example", 995, "127.0.0.1", 1, "smtp.a.example", 465},
        {"b.example", "pop.b.example", 995, "", 993, "smtp.b.example", 465},
        {"c.example", "pop.c.example", 995, nullptr, 993, "smtp.c.example", 465},
        {"d.example", "pop.d.example", 995, "127.0.0.1", 1, "smtp.d.example", 465},
        {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    // Rows one and four share a server, and rows two and three have an empty and a null one. Both
    // of the latter are skipped even though they carry a port.
    const std::string text = imap_capabilities_text(rows, 5000);
    EXPECT_EQ(text.rfind("127.0.0.1: connect failed: ", 0), 0u) << text;
    // The first CR LF is also the end of the text, so there is exactly one line.
    EXPECT_EQ(text.find("\r\n"), text.size() - 2) << text;
    // The busy step is called once for each server that is tried, not once for each row.
    EXPECT_EQ(seen.events, std::vector<std::string>{"server: 127.0.0.1"});
}

TEST_F(SmallToolsTest, TheImapReportStopsAfterTheServerAtWhichAbortWasPressed)
{
    const MailProvider rows[] = {
        {"a.example", nullptr, 0, "127.0.0.1", 1, nullptr, 0},
        {"b.example", nullptr, 0, "127.0.0.2", 1, nullptr, 0},
        {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    seen.busy_abort_at = 1;
    const std::string text = imap_capabilities_text(rows, 5000);
    EXPECT_EQ(text.find("127.0.0.2"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("127.0.0.1: ", 0), 0u) << text;
}

TEST_F(SmallToolsTest, TheImapReportCommandShowsTheBuiltInTablesReportInATextWindow)
{
    const MailProvider rows[] = {
        {"a.example", nullptr, 0, "127.0.0.1", 1, nullptr, 0},
        {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    provider_table_set(rows);
    imap_capabilities_report();
    provider_table_set(nullptr);
    // The busy window has to close before the text window opens.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"busy: Report IMAP4 Authentications / Working...",
                                                     "server: 127.0.0.1", "busy closed",
                                                     "text: Report IMAP4 Authentications"}));
    EXPECT_EQ(seen.text.rfind("127.0.0.1: connect failed: ", 0), 0u) << seen.text;
}

// --- The commands ---

TEST_F(SmallToolsTest, TheInstallEnablesTheToolsAndTheContactsExchange)
{
    // Cleared first so that the commands can only be available through small_tools_install, and
    // cleared again at the end so that later tests do not find them registered.
    client_commands_reset();
    small_tools_install();
    for (int32_t id : {16520, 16543, 16557, 16564, 16571, 16447, 16448})
        EXPECT_TRUE(command_available(id)) << id;
    client_commands_reset();
}

} // namespace
