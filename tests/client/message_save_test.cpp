// Save to file and the search within a folder, over real folder files:
// the "SaveDir" numbering, the saved file's time by stat, the search's
// directions and wrap, the no-match count, and encrypted and S/MIME
// messages matched on their content (S/MIME made by the openssl tool).

#include "client/message_save.h"

#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/message_resend.h"
#include "client/store/message_store.h"
#include "controls/edit/kx_search_options.h"
#include "files/ops/kx_file_ops.h"
#include "platform/security/pf_crypt.h"
#include "message/kx_smime.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

// Goes by the stored length and not by a terminator, so a zero byte inside the text survives into
// the comparison. An empty String or one without data gives "".
std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// Runs the command in a subshell inside dir and appends both output streams to dir/log.txt, which
// a failed assertion can then print. The result is that of std::system, so 0 means that the cd and
// the command both succeeded. dir goes between single quotes and must not contain one itself.
int sh(const std::string& dir, const std::string& command)
{
    return std::system(("cd '" + dir + "' && ( " + command + " ) >>log.txt 2>&1").c_str());
}

// --- Save ---

std::vector<std::string> g_proposed;
// Filled by SetUp. The save callbacks are plain functions without a context argument, so what they
// need and what they record has to live in globals.
std::string g_answer_dir;
std::vector<std::string> g_boxes;
int g_hands = 0;

// Plays a user who accepts the proposed path. The proposal is recorded before it may be replaced,
// so g_proposed shows what message_save offered and not what was answered. Only a path ending in
// '/' gets a file name; any other, such as ".../minutes2.eml", goes back unchanged.
bool fake_save(String& path)
{
    g_proposed.push_back(str(path));
    // The first time (the documents folder) the user names the file.
    if (!str(path).empty() && str(path).back() == '/')
        path = make(g_answer_dir + "/minutes.eml");
    return true;
}
void fake_box(const char* title, const char* text) { g_boxes.push_back(std::string(title) + ": " + text); }
void fake_hand() { ++g_hands; }

// Plays the search dialog and the progress window for folder_search. A test sets pattern,
// direction and mode beforehand, options_ask hands them over, and the other members record what
// the search reported.
class SearchRecorder : public SearchUi {
public:
    std::string pattern;
    uint32_t direction = SEARCH_FORWARD;
    int mode = SEARCH_MODE_FAST;
    int asked = 0;
    // Counts the progress reports. The tests read it as the number of messages looked at and set
    // it back to 0 before a search they want to measure.
    int visited = 0;
    std::vector<int> found_at;
    std::vector<std::string> none;
    std::vector<std::u16string> history;
    void history_add(const SearchOptions& options) override { history.push_back(options.pattern_get_w(65001)); }
    // Always answers as if the user had confirmed. The asked count tells a new search, which comes
    // through here, from a Next or Previous that goes on with the earlier options.
    bool options_ask(SearchOptions& options, int& m) override
    {
        ++asked;
        options.is_wide = 0;
        options.pattern_set(pattern.c_str());
        options.direction = direction;
        // The options are the client's: what an earlier search chose stays.
        options.case_sensitive = 0;
        options.whole_word = 0;
        options.advanced_mode = kx::SEARCH_MODE_PLAIN;
        m = mode;
        return true;
    }
    void progress_open(const char*, const char*) override {}
    void progress_text(const String&, const String&, double) override { ++visited; }
    bool aborted() override { return false; }
    void progress_close() override {}
    // Moves the preview to the hit, so later searches in the same test start with a changed
    // preview_index. A test that needs a certain starting point must set it itself.
    void found(MailboxControl& folder, int index) override
    {
        found_at.push_back(index);
        folder.preview_index = index;
    }
    bool none_found(const String& text) override
    {
        none.push_back(str(text));
        return false;
    }
};

// Gives each test one idle mailbox with the stock folders, kept in the global client below a
// temporary root, and replaces the save dialogs with the fakes above.
class SaveSearchTest : public ::testing::Test {
protected:
    ClientWorld world;
    // Points at the mailbox held in the client's list. TearDown takes it out of that list, so the
    // pointer must not be used after that or deleted here.
    Mailbox* box = nullptr;
    SaveUi old_ui;
    SearchRecorder search;

    void SetUp() override
    {
        EmailClient& c = email_client();
        // The client is shared by all tests in the program, so mailboxes left by an earlier one go
        // first. Index 0 is removed each time because the list shrinks.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        box->ek = 0x13579B;
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        folder_stores_open();
        SaveUi ui;
        ui.save_ask = fake_save;
        ui.box = fake_box;
        ui.hand_sound = fake_hand;
        old_ui = save_ui_set(ui);
        // These globals outlive a test; without clearing them the counts and the indexes into
        // g_proposed would include earlier saves.
        g_proposed.clear();
        g_boxes.clear();
        g_hands = 0;
        g_answer_dir = world.root + "/saved";
        ASSERT_EQ(std::system(("mkdir -p '" + g_answer_dir + "'").c_str()), 0);
        // The search options belong to the client and not to the fixture. Without this reset a
        // first Next could go on with an earlier test's pattern instead of asking.
        messages_search_reset();
    }
    void TearDown() override
    {
        (void)save_ui_set(old_ui);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
    }
    MailboxControl& inbox() { return *box->folders.at(FOLDER_KIND_INBOX); }
    // The default body holds none of the words the tests search for, so a hit must come from the
    // subject. A failing ASSERT here leaves only this helper; the test itself runs on.
    void add(const std::string& subject, const std::string& body = "Nothing here")
    {
        String t = make("From: a@example.net\r\nSubject: " + subject + "\r\n\r\n" + body + "\r\n");
        ASSERT_EQ(inbox().store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
    }
};

TEST_F(SaveSearchTest, SavingTwiceProposesTheNextNumbersAndTheFileKeepsTheReceivedTime)
{
    add("Minutes", "The minutes.");
    // The message was stored in plain form, since encryption is turned on only afterwards. The
    // file is therefore encrypted in place, and the saved copies must come out readable.
    const std::string path = str(inbox().message_path(0));
    box->use_encryption = true;
    ASSERT_TRUE(box->message_file_encrypt(path.c_str()));
    // A received time well in the past, as the summary has it.
    EmailSummary& s = *inbox().store->summaries.at(0);
    // The message has no Date header, so the time is put into the summary by hand. A saved file
    // that merely kept its time of writing would then fail the check below.
    s.received.date.year = 2024;
    s.received.date.month = 3;
    s.received.date.day = 5;
    s.received.time.hour = 14;
    s.received.time.minute = 30;
    s.received.time.second = 15;
    // The first proposal is the documents folder, which fake_save answers with minutes.eml. Each
    // later one is built from the path saved last: minutes.eml gives minutes2.eml, and that gives
    // minutes3.eml.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(message_save(inbox(), 0));
    ASSERT_EQ(g_proposed.size(), 3u);
    EXPECT_EQ(g_proposed[1], g_answer_dir + "/minutes2.eml");
    EXPECT_EQ(g_proposed[2], g_answer_dir + "/minutes3.eml");
    // save_dir keeps the whole path of the last saved file, not just its folder; the next number
    // is derived from it.
    EXPECT_EQ(str(inbox().save_dir), g_answer_dir + "/minutes3.eml");
    for (const char* name : {"/minutes.eml", "/minutes2.eml", "/minutes3.eml"}) {
        const std::string saved = g_answer_dir + name;
        // Decrypted, whole.
        EXPECT_EQ(test_world::read_all(saved), "From: a@example.net\r\nSubject: Minutes\r\n\r\nThe minutes.\r\n");
        struct stat st {};
        ASSERT_EQ(stat(saved.c_str(), &st), 0);
        std::tm tm{};
        // struct tm counts years from 1900 and months from 0, so March is 2.
        tm.tm_year = 2024 - 1900;
        tm.tm_mon = 2;
        tm.tm_mday = 5;
        tm.tm_hour = 14;
        tm.tm_min = 30;
        tm.tm_sec = 15;
        // Lets mktime find out whether summer time applied, so the expected value holds in
        // whatever zone the test runs.
        tm.tm_isdst = -1;
        EXPECT_EQ(st.st_mtime, mktime(&tm)) << name;
    }
    // An index outside the list: the hand sound, no dialog.
    EXPECT_FALSE(message_save(inbox(), 5));
    EXPECT_EQ(g_hands, 1);
    EXPECT_EQ(g_proposed.size(), 3u);
}

TEST_F(SaveSearchTest, ProposedNames)
{
    const std::string d = g_answer_dir;
    ASSERT_EQ(file_write((d + "/report10.eml").c_str(), "x", 1), 0);
    struct Case {
        std::string save_dir, proposed;
    };
    // A name without a number gets 2, and one with a number counts on until a free name is found:
    // 9 leads to 10, which exists, and so to 11. The dot in the folder "v1.2" must not be taken
    // for the start of an extension.
    const Case cases[] = {
        {d + "/note.eml", d + "/note2.eml"},
        {d + "/note2.eml", d + "/note3.eml"},
        {d + "/report9.eml", d + "/report11.eml"}, // report10.eml is taken
        {d + "/plain", d + "/plain2"},
        {d + "/v1.2/mail", d + "/v1.2/mail2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(save_name_propose(make(c.save_dir))), c.proposed) << c.save_dir;
    // Blank: the documents folder with a separator.
    const std::string blank = str(save_name_propose(make("  ")));
    ASSERT_FALSE(blank.empty());
    EXPECT_EQ(blank.back(), '/');
}

TEST_F(SaveSearchTest, SearchNextWrapsOnceAndPreviousGoesBack)
{
    // The hits lie at indexes 1 and 3, with a miss before, between and after them, so both
    // directions have something to skip and to wrap over.
    for (const char* s : {"one", "zebra two", "three", "zebra four", "five"})
        add(s);
    search.pattern = "zebra";
    EXPECT_EQ(folder_search(inbox(), true, false, search), 1); // no position yet: a new search
    EXPECT_EQ(search.asked, 1);
    EXPECT_EQ(folder_search(inbox(), true, false, search), 3);
    EXPECT_EQ(folder_search(inbox(), true, false, search), 1); // wrapped to the top
    EXPECT_EQ(folder_search(inbox(), true, true, search), 3);  // backwards, wrapping at the top
    EXPECT_EQ(search.asked, 1);
    // The only hit is where the search stands: it goes round once to it.
    search.pattern = "three";
    EXPECT_EQ(folder_search(inbox(), false, false, search), 2);
    search.visited = 0;
    EXPECT_EQ(folder_search(inbox(), true, false, search), -1);
    // From index 2 the search looks at 3, 4, 0 and 1 and stops before the message it stands on, so
    // the result is -1 although that message matches. The text still gives the folder's 5
    // messages, not the 4 visited.
    EXPECT_EQ(search.visited, 4);
    EXPECT_EQ(search.none, std::vector<std::string>{"No matches found in 5 emails."});
    // Each new search's text joins the search history; Next and Previous
    // add nothing.
    EXPECT_EQ(search.history, (std::vector<std::u16string>{u"zebra", u"three"}));
    search_marks_reset(inbox());
    EXPECT_EQ(inbox().search_position, FOLDER_SEARCH_NONE);
}

TEST_F(SaveSearchTest, DirectionTwoVisitsEveryMessageOnceFromTheTop)
{
    for (const char* s : {"zebra one", "two", "three", "four", "five"})
        add(s);
    // A preview in the middle shows that this direction ignores it: the hit at index 0 is found on
    // the first visit.
    inbox().preview_index = 3;
    search.pattern = "zebra";
    search.direction = SEARCH_FROM_BEGINNING;
    EXPECT_EQ(folder_search(inbox(), false, false, search), 0);
    EXPECT_EQ(search.visited, 1);
    search.pattern = "nowhere";
    search.visited = 0;
    EXPECT_EQ(folder_search(inbox(), false, false, search), -1);
    EXPECT_EQ(search.visited, 5);
    // Direction 3: from the last message backwards, every one once.
    search.direction = SEARCH_FROM_END;
    search.pattern = "two";
    search.visited = 0;
    EXPECT_EQ(folder_search(inbox(), false, false, search), 1);
    // Backwards from the end it looks at 4, 3, 2 and then 1, the hit.
    EXPECT_EQ(search.visited, 4);
}

TEST_F(SaveSearchTest, TheNoMatchTextGroupsThousands)
{
    // Enough messages for a count of four digits, the shortest that needs a separator.
    for (int i = 0; i < 1234; ++i)
        add("m " + std::to_string(i));
    search.pattern = "zebra";
    EXPECT_EQ(folder_search(inbox(), false, false, search), -1);
    EXPECT_EQ(search.visited, 1234);
    EXPECT_EQ(search.none, std::vector<std::string>{"No matches found in 1,234 emails."});
}

TEST_F(SaveSearchTest, EncryptedAndSmimeMessagesMatchOnTheirContent)
{
    // A root and one person, made by openssl.
    const std::string dir = test_world::temp_folder("save-search-pki-");
    // The paths are relative, so "openssl ca" has to run inside the folder that holds index.txt
    // and serial. The smime section allows both signing and key encipherment, as the one
    // certificate is used for both, and copies the subject's mail address into subjectAltName.
    test_world::write_file(dir + "/ca.cnf",
                           "[ca]\ndefault_ca = test_ca\n"
                           "[test_ca]\ndir = .\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                           "default_md = sha256\npolicy = any\nunique_subject = no\n"
                           "[any]\ncommonName = supplied\nemailAddress = optional\n"
                           "[smime]\nbasicConstraints = CA:FALSE\n"
                           "keyUsage = critical,digitalSignature,keyEncipherment\n"
                           "extendedKeyUsage = emailProtection\nsubjectAltName = email:copy\n");
    // The order matters: the root signs Alice's request, and index.txt and serial must exist
    // before "openssl ca" starts. -nodes and -batch keep openssl from waiting for a passphrase or
    // a confirmation.
    ASSERT_EQ(sh(dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 "
                      "-subj '/CN=Search Test Root' -addext basicConstraints=critical,CA:TRUE "
                      "-addext keyUsage=critical,keyCertSign,cRLSign && mkdir -p cadb && "
                      "touch cadb/index.txt && echo 1000 > cadb/serial && "
                      "openssl req -newkey rsa:2048 -nodes -keyout alice.key -out alice.csr "
                      "-subj '/CN=Alice Example/emailAddress=alice@example.com' && cd cadb && "
                      "openssl ca -batch -notext -config ../ca.cnf -extensions smime -cert ../ca.pem "
                      "-keyfile ../ca.key -days 365 -in ../alice.csr -out ../alice.pem"),
              0)
        << test_world::read_all(dir + "/log.txt");
    // ROOT is pointed at a single file and MY at a folder whose file holds certificate and key
    // together. Both settings reach beyond this test, so they are put back at its end.
    ASSERT_TRUE(pf_cert_store_location_set("ROOT", (dir + "/ca.pem").c_str()));
    ASSERT_EQ(sh(dir, "mkdir -p my && chmod 700 my && cat alice.pem alice.key > my/alice.pem && chmod 600 my/alice.pem"), 0);
    ASSERT_TRUE(pf_cert_store_location_set("MY", (dir + "/my").c_str()));
    // The text is a MIME entity with its own Content-Type, since this is what the decrypted or
    // signed content has to be.
    test_world::write_file(dir + "/entity.txt", "Content-Type: text/plain\r\n\r\nThe secret giraffe.\r\n");
    ASSERT_EQ(sh(dir, "openssl smime -encrypt -aes256 -in entity.txt -out enc.eml -from alice@example.com "
                      "-to alice@example.com -subject Figures alice.pem"),
              0);
    // The indexes used below follow the order of adding: 0 plain, 1 S/MIME encrypted, 2 encrypted
    // by the mailbox, 3 signed.
    add("plain one");
    {
        String t = make(test_world::read_all(dir + "/enc.eml"));
        ASSERT_EQ(inbox().store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
    }
    // The word "okapi" is only in the body, so once the file is encrypted a hit proves that the
    // search read the decrypted text.
    add("hidden", "The encrypted okapi.");
    ASSERT_TRUE(box->message_file_encrypt(str(inbox().message_path(2)).c_str()));
    {
        // Decrypts the same message directly first, so a fault in the certificate setup shows up
        // here and not as a puzzling missed search.
        String raw = make(test_world::read_all(dir + "/enc.eml"));
        String decoded;
        String signer;
        const uint32_t code = smime_process_text(raw, decoded, nullptr, &signer);
        // Encrypted, not signed: decrypted all the same.
        ASSERT_EQ(code, SMIME_NOT_SIGNED) << smime_status_text(code);
        ASSERT_NE(str(decoded).find("giraffe"), std::string::npos);
    }
    search.mode = SEARCH_MODE_FAST;
    search.pattern = "giraffe";
    EXPECT_EQ(folder_search(inbox(), false, false, search), 1);
    search.pattern = "okapi";
    EXPECT_EQ(folder_search(inbox(), false, false, search), 2);

    // Redirecting a message whose detached signature verifies: the
    // signature goes, the signed content stays.
    ASSERT_EQ(sh(dir, "openssl smime -sign -signer alice.pem -inkey alice.key -in entity.txt -out signed.eml "
                      "-from alice@example.com -to me@example.test -subject Signed"),
              0);
    {
        String t = make(test_world::read_all(dir + "/signed.eml"));
        ASSERT_EQ(inbox().store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
    }
    Vector<String, false> files;
    // Index 3 is the signed message just added. The redirected copy is read from the outbox file
    // itself, where the signature part's name must be gone and the text still present.
    ASSERT_TRUE(redirect_message(inbox(), 3, {make("bob@one.test")}, make("bob@one.test"), false, files));
    MailboxControl& outbox = *box->folders.at(FOLDER_KIND_OUTBOX);
    ASSERT_EQ(outbox.message_count(), 1);
    const std::string redirected = test_world::read_all(str(outbox.message_path(0)));
    EXPECT_EQ(redirected.find("smime.p7s"), std::string::npos) << redirected;
    EXPECT_NE(redirected.find("The secret giraffe."), std::string::npos) << redirected;
    (void)pf_cert_store_location_set("MY", nullptr);
    (void)pf_cert_store_location_set("ROOT", nullptr);
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
