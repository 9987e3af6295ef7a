// The Create Mailbox wizard headless: the pages' proposals from a provider
// row, the rule domain and the MX answer (never over what the user typed),
// the finish rules (illegal and duplicate names return to the wizard with
// the values kept, the review's Cancel leaves no mailbox), the mailbox
// built from the answers, the reuse of an existing mailbox.dat and the
// offer to delete a damaged one; the interface set-up's repairs.

#include "client/create_mailbox_wizard.h"
#include "controls/edit/kx_editbox.h"

#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mail_provider.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/navigation_tree.h"
#include "client/main_timer.h"
#include "controls/tree/kx_tree.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_path.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

// The length decides the end, not a NUL, so a stock folder order such as "\0\1\2\3\4\5" comes back
// with its six bytes. Null data or a negative length gives an empty string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

// The first row has no POP server, so IMAP4 must be proposed. The second has both servers but no
// SMTP server, which leaves that field to the MX answer. The row of nulls marks the end, as
// provider_table_set is given no count.
const MailProvider k_rows[] = {
    {"imaponly.test", "", 0, "imap.imaponly.test", 993, "smtp.imaponly.test", 465},
    {"both.test", "pop.both.test", 995, "imap.both.test", 993, "", 0},
    {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

// False for a missing path as well as for a plain file, so a test can use it to show that a folder
// was not left behind.
bool is_dir(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The wizard walked as a user would: each run types through fill, shows
// every page in order (its callback first), then finishes or cancels.
class FakeHost : public MailboxWizardHost {
public:
    std::vector<std::function<bool(CreateMailboxWizard&)>> runs; // true: cancel
    // Index of the next script in runs. A test that replaces runs must set this back to 0; one
    // that appends to runs leaves it alone.
    int run_count = 0;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer_yes = false;
    bool delete_answer = false;
    bool review_ok = true;
    int reviews = 0;
    // Host names separated by semicolons, as in "mx1.both.test;mx2.both.test"; empty stands for no
    // answer.
    std::string mx_answer;
    std::vector<std::string> mx_asked;

    WindowBase* owner() override { return nullptr; }
    bool wizard_run(Wizard& w) override
    {
        auto& wz = static_cast<CreateMailboxWizard&>(w);
        // With no script left the wizard counts as cancelled. Otherwise a refused name, which
        // shows the wizard again, would have nothing to end it.
        if (run_count >= int(runs.size()))
            return true;
        // The index moves on before the script is called, so the next showing of the wizard gets
        // the next script.
        return runs[size_t(run_count++)](wz);
    }
    bool yes_no(const char* title, const char* text) override
    {
        questions.push_back(std::string(title) + ": " + text);
        return answer_yes;
    }
    void message(const char* title, const char* text) override { messages.push_back(std::string(title) + ": " + text); }
    bool import_failed_delete() override
    {
        // Logged among the messages, so a test can check in one list that the failure was reported
        // and that nothing else was.
        messages.push_back("Error: Import failed.");
        return delete_answer;
    }
    String mx_lookup(const String& domain) override
    {
        mx_asked.push_back(str(domain));
        return String::from_cstr(mx_answer.c_str());
    }
    bool review(Mailbox&) override
    {
        ++reviews;
        return review_ok;
    }
};

// Shows the pages from..to in order, as Next does (the callback first).
int walk(CreateMailboxWizard& w, int from, int to)
{
    // Both ends are included. A page that answers 1 has ended the wizard, as the reuse of an
    // existing mailbox does on page 1, and the pages after it are not shown.
    for (int p = from; p <= to; ++p)
        if (w.mailbox_wizard_page_changed(p) == 1)
            return 1;
    return 0;
}

// The tests work on the one global email client, which points at this fixture's settings and tree
// while a test runs. Each test therefore starts and ends with no mailboxes and with those pointers
// cleared.
class CreateMailboxWizardTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    TreeControl tree;
    FakeHost host;

    void SetUp() override
    {
        settings.controls_build(nullptr);
        client_icon_resources_assign();
        // Must come before the pointers are set below, since it also nulls the client's settings
        // and tree.
        clear();
        EmailClient& c = email_client();
        c.settings = &settings;
        c.navigation_tree = &tree;
        (void)tree.branch_add("Mailboxes", nullptr, TREE_ADD_FROM_MAIN | TREE_ADD_UNFURLED);
        (void)mailbox_wizard_host_set(&host);
        provider_table_set(k_rows);
    }
    void TearDown() override
    {
        provider_table_set(nullptr);
        (void)mailbox_wizard_host_set(nullptr);
        // Runs while the tree and the settings still exist. The client would otherwise keep
        // mailboxes and pointers that outlive the fixture's members.
        clear();
    }
    static void clear()
    {
        EmailClient& c = email_client();
        // The mailboxes go before the two pointers are nulled, so their removal still finds the
        // settings and the tree in place. The count is read afresh each time because every removal
        // shortens the list.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.navigation_tree = nullptr;
    }
    std::vector<std::string> branch_names()
    {
        std::vector<std::string> out;
        // Without a "Mailboxes" branch the result is an empty list, not a failure.
        TreeControlBranch* m = mailboxes_branch();
        for (int i = 0; m && i < m->children_get().count(); ++i) {
            const std::u16string& n = m->children_get().at(i)->name;
            // Each UTF-16 unit is cut down to one char, so this works for ASCII names, which is
            // what the tests use.
            out.push_back(std::string(n.begin(), n.end()));
        }
        return out;
    }
};

// Fills the fields directly without showing a page, so no proposal is made until the test calls
// walk or the wizard finishes.
void type_basics(CreateMailboxWizard& w, const char* name, const char* address)
{
    w.field_text_set(WIZARD_PAGE_NAME, 1, name);
    w.field_text_set(WIZARD_PAGE_ADDRESS, 0, address);
    w.field_text_set(WIZARD_PAGE_PASSWORD, 1, "s3cret");
}

// Each row gets a fresh wizard: the address is typed, the pages up to the outgoing one are shown,
// and the proposed fields are compared. The row's note names the failing case.
TEST_F(CreateMailboxWizardTest, ProposalsFollowTheProviderRowTheRuleDomainAndTheMxAnswer)
{
    struct Row {
        const char* note;
        const char* address;
        const char* typed_server; // typed on page 6 before it shows
        const char* mx;
        bool imap;
        const char* server;
        const char* port;
        const char* smtp;
        const char* smtp_port;
        // True where neither the provider row nor the rule domain supplied the SMTP server. That
        // includes a server taken from the MX answer, as in the second row.
        bool smtp_auto;
    };
    // The first address has its domain in capitals, so the row lookup must ignore case. The typed
    // "mine.example" keeps port 110, not the provider row's 995, as the proposal is dropped as a
    // whole. For " ;mx.nowhere.test" the first entry is blank and the second is not tried, so the
    // SMTP field stays empty; "bad host" is refused for its blank.
    const std::vector<Row> rows = {
        {"IMAP4-only row", "ann@IMAPONLY.test", "", "", true, "imap.imaponly.test", "993", "smtp.imaponly.test", "465",
         false},
        {"row with both, no SMTP: MX fills it", "bo@both.test", "", "mx1.both.test;mx2.both.test", false,
         "pop.both.test", "995", "mx1.both.test", "25", true},
        {"a typed server is never overwritten", "cy@both.test", "mine.example", "", false, "mine.example", "110", "",
         "25", true},
        {"the rule domain and its subdomains", "di@eu.hosted.example.net", "", "", false, "pop3.eu.hosted.example.net",
         "110", "smtp.eu.hosted.example.net", "25", false},
        {"unknown domain, odd MX answer", "ed@nowhere.test", "", " ;mx.nowhere.test", false, "", "110", "", "25", true},
        {"MX answer with a blank inside", "fa@nowhere.test", "", "bad host;x", false, "", "110", "", "25", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        CreateMailboxWizard w(nullptr, false);
        host.mx_answer = r.mx;
        type_basics(w, "Acct", r.address);
        // Most rows type an empty text here, which must still count as untouched: the first row
        // goes on to show "imap.imaponly.test".
        w.field_text_set(WIZARD_PAGE_INCOMING, 1, r.typed_server);
        // Zero means that no page ended the wizard early; there is no saved mailbox named "Acct"
        // to reuse.
        EXPECT_EQ(walk(w, 1, WIZARD_PAGE_OUTGOING), 0);
        EXPECT_EQ(w.field_checked(WIZARD_PAGE_PROTOCOL, 0), r.imap);
        EXPECT_EQ(w.field_checked(WIZARD_PAGE_PROTOCOL, 1), !r.imap);
        EXPECT_EQ(str(w.field_text(WIZARD_PAGE_INCOMING, 1)), r.server);
        EXPECT_EQ(str(w.field_text(WIZARD_PAGE_INCOMING, 2)), r.port);
        EXPECT_EQ(str(w.field_text(WIZARD_PAGE_OUTGOING, 2)), r.smtp);
        EXPECT_EQ(str(w.field_text(WIZARD_PAGE_OUTGOING, 3)), r.smtp_port);
        EXPECT_EQ(w.field_checked(WIZARD_PAGE_OUTGOING, 1), r.smtp_auto);
        // A proposed SMTP server stands selected whole: what the user types
        // replaces it (never "mx1.both.test127.0.0.1").
        if (*r.smtp) {
            // The cast gives null if the field is not an edit box, and the assertion below stops
            // the test before it is used.
            auto* smtp = dynamic_cast<Editbox*>(w.field(WIZARD_PAGE_OUTGOING, 2));
            ASSERT_NE(smtp, nullptr);
            EXPECT_EQ(smtp->selection_start(), 0);
            // At least the text's length, because a selection that reaches past the end also
            // covers the whole text.
            EXPECT_GE(smtp->selection_length(), int32_t(std::strlen(r.smtp)));
        }
        // The SMTP login takes the address and the password.
        EXPECT_EQ(str(w.field_text(WIZARD_PAGE_OUTGOING, 5)), r.address);
        EXPECT_EQ(str(w.field_text(WIZARD_PAGE_OUTGOING, 6)), "s3cret");
        // Going back and forth proposes again only what the user left alone.
        w.field_text_set(WIZARD_PAGE_INCOMING, 1, "typed.later");
        // Shows the incoming page a second time, which is when a proposal could replace the typed
        // server.
        EXPECT_EQ(walk(w, WIZARD_PAGE_INCOMING, WIZARD_PAGE_INCOMING), 0);
        EXPECT_EQ(str(w.field_text(WIZARD_PAGE_INCOMING, 1)), "typed.later");
    }
}

// Two mailboxes are made through complete wizard runs. The first takes its servers from a provider
// row, the second has an unknown domain and so falls back to defaults and automatic detection.
TEST_F(CreateMailboxWizardTest, FinishBuildsTheMailboxFromTheAnswers)
{
    // The tree counts what the folders' stores hold, as in the program.
    const FolderCountsFn old_counts = folder_counts_set(folder_store_counts);
    host.runs.push_back([](CreateMailboxWizard& w) {
        type_basics(w, "Work", "Work User <work@both.test>");
        (void)walk(w, 1, w.page_unseen);
        // The choices are made after the walk, so the pages' own proposals cannot replace them.
        // These page numbers are read from the wizard itself, not from constants.
        w.field_check(w.page_periodic, 1);   // "No"
        w.field_check(w.page_delete, 2);     // "Delete after"
        w.field_text_set(w.page_delete, 3, "5");
        w.field_check(w.page_unseen, 1);     // only unseen
        return false;
    });
    Mailbox* m = mailbox_create_wizard(nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(host.reviews, 1);
    EXPECT_EQ(str(m->name), "Work");
    // 0 is POP3 and 1 is IMAP4. The provider row offers both, and POP3 is the one proposed.
    EXPECT_EQ(m->protocol_in, 0);
    EXPECT_EQ(str(m->email), "Work User <work@both.test>");
    // The login name is the bare address, while the email field above keeps the display name and
    // the angle brackets.
    EXPECT_EQ(str(m->user), "work@both.test");
    EXPECT_EQ(str(m->password), "s3cret");
    EXPECT_EQ(str(m->server), "pop.both.test");
    // Off, because the provider row gave the server and the port. The second mailbox, whose domain
    // has no row, has it on.
    EXPECT_EQ(m->auto_detect_in, 0);
    EXPECT_EQ(m->port, 995);
    EXPECT_EQ(m->use_periodic, 0);
    EXPECT_EQ(m->delete_from_server, 1);
    EXPECT_EQ(m->delete_days, 5.0);
    EXPECT_EQ(m->scan_unseen, 1);
    EXPECT_EQ(m->smtp_auth_type, 1);
    EXPECT_EQ(m->incoming_tls, TLS_REQUIRED);
    EXPECT_EQ(m->outgoing_tls, TLS_REQUIRED);
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    // Its folders exist on disk, its branch stands under "Mailboxes".
    const std::string dir = str(m->folder_absolute());
    EXPECT_EQ(dir, str(path_join(client_data_folder(), "Work")));
    for (const char* sub : {"Outbox", "Trash", "Sent", "Spam", "Quarantine"})
        EXPECT_TRUE(is_dir(dir + "/" + sub)) << sub;
    EXPECT_EQ(branch_names(), std::vector<std::string>{"Work"});
    // Five branches for six stock folders: the Inbox has none of its own, as the mailbox's branch
    // stands for it.
    EXPECT_EQ(static_cast<TreeControlBranch*>(m->branch)->children_get().count(), 5);
    // The welcome message is the Inbox's first, and its branch counts it
    // at once.
    ASSERT_NE(m->folders.at(0)->store, nullptr);
    EXPECT_EQ(m->folders.at(0)->message_count(), 1);
    EXPECT_EQ(static_cast<TreeControlBranch*>(m->branch)->label_suffix, " [1/1]");

    // A second mailbox: "Yes, every" 15 minutes, IMAP4 chosen by hand, and
    // the copy page now offered.
    host.runs.push_back([](CreateMailboxWizard& w) {
        EXPECT_GE(w.page_copy, 0);
        type_basics(w, "Home", "home@nowhere.test");
        // Chosen before the walk, so the protocol page must keep it although the unknown domain
        // would otherwise propose POP3. The port then follows the choice: 143 instead of 110.
        w.field_check(WIZARD_PAGE_PROTOCOL, 0);
        (void)walk(w, 1, w.page_unseen);
        // Only the number is typed. That use_periodic is 1 below shows that "Yes, every" is
        // checked from the start.
        w.field_text_set(w.page_periodic, 3, "15");
        return false;
    });
    // The first script is still in the list and run_count stands at 1, so this call takes the
    // second.
    Mailbox* h = mailbox_create_wizard(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->protocol_in, 1);
    EXPECT_EQ(h->port, 143);
    EXPECT_EQ(h->auto_detect_in, 1);
    EXPECT_EQ(h->auto_detect_out, 1);
    EXPECT_EQ(h->use_periodic, 1);
    EXPECT_EQ(h->period_in, 15);
    // The delete page was left alone, so no number of days is stored.
    EXPECT_EQ(h->delete_days, 0.0);
    EXPECT_EQ(branch_names(), (std::vector<std::string>{"Work", "Home"}));
    (void)folder_counts_set(old_counts);
}

// Each refused name needs two runs: the first finishes with the bad name, the second notes what
// the wizard then shows and cancels. The address seen in the second run proves that the answers
// were kept.
TEST_F(CreateMailboxWizardTest, BadNamesReturnToTheWizardAndTheReviewsCancelLeavesNothing)
{
    std::vector<std::string> seen_addresses;
    auto again = [&](CreateMailboxWizard& w) {
        seen_addresses.push_back(str(w.field_text(WIZARD_PAGE_ADDRESS, 0)));
        return true; // cancel
    };
    for (const char* bad : {"a~b", "a/b", "   "}) {
        SCOPED_TRACE(bad);
        host.runs.clear();
        host.run_count = 0;
        host.messages.clear();
        seen_addresses.clear();
        // The name is captured by value, as the script is stored in the host and called later.
        host.runs.push_back([bad](CreateMailboxWizard& w) {
            type_basics(w, bad, "x@nowhere.test");
            return false;
        });
        host.runs.push_back(again);
        // Null comes from the second run's cancel; the refused name alone would only have shown
        // the wizard again.
        EXPECT_EQ(mailbox_create_wizard(nullptr), nullptr);
        EXPECT_EQ(host.messages, std::vector<std::string>{"Create Mailbox: Sorry, that is not a legal Mailbox name."});
        EXPECT_EQ(seen_addresses, std::vector<std::string>{"x@nowhere.test"});
        EXPECT_EQ(email_client().mailboxes.count, 0);
    }
    // A duplicate name.
    Mailbox* first = email_client().mailbox_add_by_name(String::from_cstr("Taken"));
    ASSERT_NE(first, nullptr);
    host.runs = {[](CreateMailboxWizard& w) {
                     type_basics(w, "Taken", "y@nowhere.test");
                     return false;
                 },
                 again};
    host.run_count = 0;
    host.messages.clear();
    seen_addresses.clear();
    EXPECT_EQ(mailbox_create_wizard(nullptr), nullptr);
    const std::string duplicate =
        "Create Mailbox: A Mailbox by that name already exists.  Please choose another name.";
    EXPECT_EQ(host.messages, std::vector<std::string>{duplicate});
    EXPECT_EQ(seen_addresses, std::vector<std::string>{"y@nowhere.test"});
    EXPECT_EQ(email_client().mailboxes.count, 1);
    // The review's Cancel removes the new mailbox again.
    host.runs = {[](CreateMailboxWizard& w) {
        type_basics(w, "Fresh", "z@nowhere.test");
        return false;
    }};
    host.run_count = 0;
    host.review_ok = false;
    EXPECT_EQ(mailbox_create_wizard(nullptr), nullptr);
    // The one left is "Taken"; the new mailbox is gone from the list, and below neither its folder
    // nor a branch remains.
    EXPECT_EQ(email_client().mailboxes.count, 1);
    EXPECT_FALSE(is_dir(str(path_join(client_data_folder(), "Fresh"))));
    // Empty although "Taken" still exists, since that mailbox never got a branch.
    EXPECT_TRUE(branch_names().empty());
}

TEST_F(CreateMailboxWizardTest, AnExistingMailboxDatIsReusedAndADamagedOneOfferedForDeletion)
{
    // A mailbox saved by an earlier installation.
    {
        Mailbox* old = email_client().mailbox_add_by_name(String::from_cstr("Kept"));
        old->folder_set(path_join(client_data_folder(), "Kept"));
        old->stock_folders_add();
        old->email = String::from_cstr("kept@nowhere.test");
        // The folder has to exist before the settings are saved into it.
        ASSERT_TRUE(create_folders(old->folder_absolute().data));
        (void)old->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
        // Takes the mailbox out of the client's list but leaves its saved file on disk, which is
        // the state the wizard has to discover. The pointer above must not be used after this.
        email_client().mailbox_remove_at(0);
    }
    host.answer_yes = true;
    host.runs = {[](CreateMailboxWizard& w) {
        w.field_text_set(WIZARD_PAGE_NAME, 1, "Kept");
        // The script answers true, as a cancel does, yet the imported mailbox is still returned:
        // page 1 had already ended the wizard with a result.
        return walk(w, 1, 1) == 1; // ended by the reuse
    }};
    Mailbox* m = mailbox_create_wizard(nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0],
              "Reuse Existing?: It appears the Mailbox \"Kept\" is already on your hard drive.  Would you like to "
              "import it?");
    EXPECT_EQ(str(m->email), "kept@nowhere.test");
    // An imported mailbox brings its own settings, so the review is skipped.
    EXPECT_EQ(host.reviews, 0);
    EXPECT_EQ(branch_names(), std::vector<std::string>{"Kept"});

    // A damaged one: the import fails and Delete removes the file.
    const std::string dir = str(path_join(client_data_folder(), "Broken"));
    ASSERT_TRUE(create_folders(dir.c_str()));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // wizard looks for the file.
    std::ofstream(dir + "/mailbox.dat") << "not a settings file";
    // The yes answer from above still holds, so the import of the damaged file is attempted and
    // fails.
    host.run_count = 0;
    host.delete_answer = true;
    host.runs = {[](CreateMailboxWizard& w) {
        w.field_text_set(WIZARD_PAGE_NAME, 1, "Broken");
        return walk(w, 1, 1) == 1;
    }};
    host.messages.clear();
    // Null this time, although the script answers as before: the import produced no mailbox.
    EXPECT_EQ(mailbox_create_wizard(nullptr), nullptr);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error: Import failed."});
    EXPECT_FALSE(std::ifstream(dir + "/mailbox.dat").good());
    EXPECT_EQ(email_client().mailboxes.count, 1);
}

// First the repair of the order on its own, then the interface set-up, which must apply it and
// also name the mailboxes that have no name.
TEST_F(CreateMailboxWizardTest, TheSetUpRepairsTheStockOrderAndNamesTheNameless)
{
    struct Row {
        std::string order;
        bool repaired;
    };
    // A valid order holds each of the bytes 0 to 5 once, in any sequence, so the reversed one is
    // left alone. "012345" fails because its characters have the codes 48 to 53; the others are
    // too short, hold 1 twice and lack 2, or are empty. The sizes are given because the texts
    // contain NUL bytes.
    const std::vector<Row> rows = {
        {std::string("\0\1\2\3\4\5", 6), false}, {std::string("\5\4\3\2\1\0", 6), false},
        {"012345", true},                        {std::string("\0\1\2\3\4", 5), true},
        {std::string("\0\1\1\3\4\5", 6), true},  {"", true},
    };
    for (const Row& r : rows) {
        String order;
        order.set(r.order.data(), int(r.order.size()));
        EXPECT_EQ(stock_folder_order_repair(order), r.repaired);
        // A bad order is replaced as a whole by the default, not patched: \0\1\1\3\4\5 becomes
        // \0\1\2\3\4\5.
        EXPECT_EQ(str(order), r.repaired ? std::string("\0\1\2\3\4\5", 6) : r.order);
    }
    EmailClient& c = email_client();
    for (int i = 0; i < 2; ++i) {
        // Added without a name and with an order that needs repair, so the build below has both to
        // put right.
        Mailbox* m = c.mailboxes.add(static_cast<const Mailbox*>(nullptr));
        m->folder_set(path_join(client_data_folder(), std::to_string(i).c_str()));
        m->stock_folders_add();
        m->stock_folder_order = String::from_cstr("012345");
    }
    mailboxes_ui_build(1);
    EXPECT_EQ(branch_names(), (std::vector<std::string>{"Recovered1", "Recovered2"}));
    EXPECT_EQ(c.mailbox_at(0)->mailbox_state(), MAILBOX_IDLE);
    // The branches lead back to their folders.
    TreeControlBranch* own = static_cast<TreeControlBranch*>(c.mailbox_at(1)->branch);
    ASSERT_EQ(own->children_get().count(), 5);
    EXPECT_EQ(folder_by_branch(own), c.mailbox_at(1)->folders.at(0));
    // With the default order child i belongs to folder i + 1, as the Inbox has no child branch;
    // child 2 is thus folder 3. This holds only if "012345" was repaired.
    EXPECT_EQ(folder_by_branch(own->children_get().at(2)), c.mailbox_at(1)->folders.at(3));
}

TEST_F(CreateMailboxWizardTest, TheBranchesFollowTheStockOrderWithTheirPicturesAndTheStartUpLock)
{
    EmailClient& c = email_client();
    Mailbox* m = c.mailbox_add_by_name(String::from_cstr("Home"));
    m->folder_set(path_join(client_data_folder(), "Home"));
    m->stock_folders_add();
    // Trash before Outbox.
    m->stock_folder_order.set("\0\2\1\3\4\5", 6);
    String lunch = String::from_cstr("Lunch"), menus = String::from_cstr("Menus"),
           notes = String::from_cstr("Notes");
    MailboxControl* user = m->folder_add(lunch);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->subfolder_add(menus, false), nullptr);
    ASSERT_NE(m->folders.at(0)->subfolder_add(notes, false), nullptr);
    Mailbox* locked = c.mailbox_add_by_name(String::from_cstr("Private"));
    locked->folder_set(path_join(client_data_folder(), "Private"));
    locked->stock_folders_add();
    locked->lock_at_startup = 1;
    // Both mailboxes start out busy, so the idle and locked states checked later must come from
    // the build.
    for (int i = 0; i < c.mailboxes.count; ++i)
        (void)c.mailbox_at(i)->mailbox_state_set(MAILBOX_BUSY);

    mailboxes_ui_build(UI_BUILD_NO_POPULATE | UI_BUILD_STARTUP);
    auto* own = static_cast<TreeControlBranch*>(m->branch);
    ASSERT_NE(own, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < own->children_get().count(); ++i) {
        const std::u16string& n = own->children_get().at(i)->name;
        names.push_back(std::string(n.begin(), n.end()));
    }
    // The Inbox's subfolder stands on the mailbox's branch, built with the
    // Inbox; then the stock order; then the user folders.
    EXPECT_EQ(names, (std::vector<std::string>{"Notes", "Trash", "Outbox", "Sent", "Spam", "Quarantine", "Lunch"}));
    EXPECT_EQ(own->icon, client_icon(MAILBOX_BRANCH_PICTURE));
    EXPECT_DOUBLE_EQ(own->size_factor, 1.06);
    EXPECT_DOUBLE_EQ(own->space_above, 0.15);
    // Child position and expected picture. The picture follows the folder and not its place:
    // Trash, now first of the stock folders, keeps FIRST + 1 and Outbox keeps FIRST. The user
    // folder and the Inbox's subfolder share FIRST + 5.
    const std::vector<std::pair<int, int32_t>> pictures = {
        {1, CLIENT_TREE_PICTURE_FIRST + 1}, {2, CLIENT_TREE_PICTURE_FIRST}, {3, CLIENT_TREE_PICTURE_FIRST + 2},
        {4, CLIENT_TREE_PICTURE_FIRST + 3}, {5, CLIENT_TREE_PICTURE_FIRST + 4}, {6, CLIENT_TREE_PICTURE_FIRST + 5},
        {0, CLIENT_TREE_PICTURE_FIRST + 5}};
    for (const auto& [child, picture] : pictures) {
        SCOPED_TRACE(names[size_t(child)]);
        EXPECT_EQ(own->children_get().at(child)->icon, client_tree_icon(picture));
        // Two missing icons would compare equal above, so this makes sure that there is one.
        EXPECT_NE(own->children_get().at(child)->icon, nullptr);
    }
    // The user folder's subfolder sits below it and leads back to it.
    TreeControlBranch* lunch_branch = own->children_get().at(6);
    ASSERT_EQ(lunch_branch->children_get().count(), 1);
    EXPECT_EQ(folder_by_branch(lunch_branch->children_get().at(0)), user->subfolders.at(0));
    EXPECT_EQ(folder_by_branch(own->children_get().at(0)), m->folders.at(0)->subfolders.at(0));
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    // Locked at start-up, folded away.
    EXPECT_EQ(locked->mailbox_state(), MAILBOX_LOCKED);
    EXPECT_FALSE(static_cast<TreeControlBranch*>(locked->branch)->flags & TREE_BRANCH_UNFURLED);

    // Built again (an import, another mailbox): the lock holds.
    mailboxes_ui_build(UI_BUILD_NO_POPULATE);
    EXPECT_EQ(locked->mailbox_state(), MAILBOX_LOCKED);
    EXPECT_EQ(branch_names(), (std::vector<std::string>{"Home", "Private"}));
}

} // namespace
