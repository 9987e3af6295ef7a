// The client's compose window headless: Add Groups (addresses compared,
// not texts; an empty address book's error), the Send Immediately and
// Encrypt Message boxes through the compose command to the Outbox and the
// pending sends, trusted senders added on send only with "TrustedAutoAdd",
// the contacts in the recipient drop-downs, the window's state in record 4
// of client.dat, and the values every compose window shares at the head of
// record 3.

#include "client/compose/client_compose_window.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_recipients.h"
#include "client/compose/compose_request.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "client/spam_lists.h"
#include "controls/list/kx_listbox.h"
#include "system/process/kx_pump.h"
#include "tests/client/support/client_world.h"
#include "tests/client/support/record_dump.h"
#include "tests/controls/controls_world.h"
#include "tests/core/support/string_test_support.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using client_test::ClientWorld;
using kx::string_test::make;
using kx::string_test::make_w;

namespace {

// Built from data and length, so a zero byte inside the text does not cut it short. An empty or
// null string gives "".
std::string str(const kx::String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

std::vector<std::string> g_boxes;
// Keeps each box as "title|text", with null parts read as empty, so tests compare the whole
// message or just count the boxes.
int box_recorder(const kx::MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}

// The group check list: records what it offered, keeps the groups named.
struct GroupsAsked {
    std::string prompt;
    std::vector<std::u16string> offered;
};
// One record per run of the chooser; its size therefore also shows whether the chooser was opened
// at all.
std::vector<GroupsAsked> g_asked;
std::vector<std::u16string> g_check; // empty: Cancel
// length counts bytes and a UTF-16 unit takes two, so "Team" has length 8 and gives 4 units. Null
// data is read as an empty string.
std::u16string units(const kx::String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)); }
// The vector is both input and answer: it arrives with all the groups offered and must leave with
// just the checked ones. The offer is recorded before anything is removed.
bool groups_fake(kx::WindowBase*, const char* prompt, kx::Vector<kx::String>& groups)
{
    GroupsAsked a;
    a.prompt = prompt ? prompt : "";
    for (int i = 0; i < groups.count; ++i)
        a.offered.push_back(units(*groups.get(i)));
    g_asked.push_back(a);
    if (g_check.empty())
        return false;
    // Runs from the end because removing an item moves the later ones down; going forward would
    // skip the neighbour of each removed group.
    for (int i = groups.count - 1; i >= 0; --i) {
        bool keep = false;
        for (const std::u16string& c : g_check)
            keep = keep || c == units(*groups.get(i));
        if (!keep)
            groups.remove_range(i, i);
    }
    return true;
}

// Accepts the message without passing it on, so send() succeeds with no mailbox set up. The
// compose command's test puts the previous function back, since it needs the message to reach the
// Outbox.
bool hand_over_accept(ComposeWindow&, kx::String&, kx::String&) { return true; }

// The hook takes a plain function, which cannot capture. The function below forwards to this one,
// so a test can use its own locals to act on the open window.
std::function<void(ClientComposeWindow&)> g_on_open;
void opened(ClientComposeWindow& w)
{
    // Calling an empty std::function throws, and it is empty whenever a test has set no action.
    if (g_on_open)
        g_on_open(w);
}

std::vector<std::string> messages_in(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            // The size test comes first so that the subtraction cannot wrap; a name that is only
            // ".eml" does not count. A directory that cannot be opened gives an empty list, and
            // the order is whatever readdir returns.
            if (n.size() > 4 && n.substr(n.size() - 4) == ".eml")
                out.push_back(dir + "/" + n);
        }
        ::closedir(d);
    }
    return out;
}

// Each test runs with its own settings and address book, to which the global client points, and
// with the message box, group chooser and hand-over replaced. SetUp keeps the functions it
// replaces and TearDown puts them back, then drops the global pointers before the members are
// destroyed.
class ClientComposeWindowTest : public kx::controls_world::ControlsTest {
public:
    ClientWorld world;
    ClientSettings settings;
    AddressBook book;

    void SetUp() override
    {
        ControlsTest::SetUp();
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        client_dat_reset();
        // Points at the fixture's own book. Tests that check client.dat set it to null so that the
        // address book's file takes no part in them.
        client_dat().address_book = &book;
        g_boxes.clear();
        g_asked.clear();
        g_check.clear();
        g_on_open = nullptr;
        previous_box = kx::message_box_hook_set(box_recorder);
        previous_choose = client_compose_groups_choose_set(groups_fake);
        previous_hand_over = compose_hand_over_set(hand_over_accept);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    void TearDown() override
    {
        // The action captures locals of the test by reference; those are gone by now, so it must
        // not be called again.
        g_on_open = nullptr;
        (void)client_compose_opened_set(nullptr);
        (void)compose_open_set(nullptr);
        (void)compose_hand_over_set(previous_hand_over);
        (void)client_compose_groups_choose_set(previous_choose);
        (void)kx::message_box_hook_set(previous_box);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
        c.settings = nullptr;
        client_dat_reset();
        // The base class goes last, in reverse of SetUp, so the controls' world outlives
        // everything that was built on it.
        ControlsTest::TearDown();
    }

    // The groups are one text separated by commas: "Team, Golf" puts the contact into two groups.
    void contact(const char16_t* name, const char16_t* email, const char16_t* groups)
    {
        KXAB_Contact* c = book.add_new();
        c->field_set(CONTACT_DISPLAY_NAME, make_w(name));
        c->field_set(CONTACT_EMAIL, make_w(email));
        c->field_set(CONTACT_GROUPS, make_w(groups));
    }
    void three_contacts()
    {
        contact(u"Bob", u"Bob <bob@x.com>", u"Team");
        contact(u"Jim", u"Jim Bob <jimbob@x.com>", u"Team, Golf");
        contact(u"Ann", u"Ann <Ann@Example.com>", u"Golf");
    }
    // Tests set flags and load contacts before calling this, since the setup is what reads them. A
    // failed ASSERT leaves this helper but not the calling test. The pump lets messages posted
    // during the setup be handled before the test looks at the window.
    static void open(ClientComposeWindow& w)
    {
        ASSERT_TRUE(w.window_setup(nullptr, "New Message"));
        kx::messages_pump_no_input();
    }

    kx::MessageBoxHook previous_box = nullptr;
    ClientComposeGroupsChoose previous_choose = nullptr;
    ComposeHandOver previous_hand_over = nullptr;
};

// The chooser's run answered for the user: the entries offered kept, the
// ones at g_pick checked.
std::vector<std::u16string> g_offered;
// Zero-based positions in the list as offered: {0, 2} checks the first and the third entry.
std::vector<int> g_pick;
// The entries are copied to g_offered before the list is replaced, so a test can check both what
// was offered and what the field made of the choice.
bool recipients_pick(kx::WindowBase*, kx::HistoryComboboxControl&, const char*, kx::Vector<kx::String>& entries)
{
    g_offered.clear();
    kx::Vector<kx::String> kept;
    for (int i = 0; i < entries.count; ++i) {
        const kx::String& w = *entries.get(i);
        g_offered.emplace_back(w.data_w(), size_t(w.length / 2));
        for (int p : g_pick)
            if (p == i)
                kept.add(w);
    }
    // The vector is replaced as a whole by the checked entries, in the order in which they were
    // offered.
    entries = kept;
    return true;
}

// Contacts read from the CSV file another program exported (quoted
// fields, a header row, with and without a byte-order mark) are listed in
// each recipient field by name and address, CJK and Cyrillic as the file spells them,
// and Add Recipient puts the checked ones into the field.
TEST_F(ClientComposeWindowTest, CsvContactsAreOfferedByNameAndAddressAndAdded)
{
    // The second name shows where the listed name comes from: the file's Display Name is "山田 太郎",
    // but the list must show first name, then last name. The entries follow the order of the
    // file's rows.
    const std::vector<std::u16string> listed = {u"\"Frank Green\" <frank@example.test>",
                                                u"\"太郎 山田\" <yamada@example.test>",
                                                u"\"Иван Петров\" <ivan@example.test>"};
    for (bool bom : {true, false}) {
        SCOPED_TRACE(bom ? "with a byte-order mark" : "without one");
        const std::string path = world.root + "/contacts.csv";
        {
            // Binary mode keeps the CR LF line ends as written, and trunc lets the second pass
            // replace the first pass's file.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            if (bom)
                out << "\xEF\xBB\xBF";
            out << "\"First Name\",\"Last Name\",\"Display Name\",\"Primary Email\"\r\n"
                   "\"Frank\",\"Green\",\"Frank Green\",\"frank@example.test\"\r\n"
                   "\"太郎\",\"山田\",\"山田 太郎\",\"yamada@example.test\"\r\n"
                   "\"Иван\",\"Петров\",\"Иван Петров\",\"ivan@example.test\"\r\n";
        }
        // Emptied so that the count of 3 below comes from this pass's file alone.
        book.clear();
        ASSERT_TRUE(book.load(path.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
        ASSERT_EQ(book.count, 3);
        ClientComposeWindow w;
        open(w);
        for (kx::HistoryComboboxControl* f : {&w.to_field, &w.cc_field, &w.bcc_field})
            EXPECT_EQ(f->list.entry_texts_get_wide(), listed);
        g_pick = {0, 2};
        // In place just for this one command and put back right after it, so nothing else in the
        // test meets the replaced chooser.
        const RecipientChoose previous = recipient_choose_set(recipients_pick);
        w.command(COMPOSE_COMMAND_ADD_TO);
        (void)recipient_choose_set(previous);
        EXPECT_EQ(g_offered, listed);
        // The first and third entries, joined by a comma and a space; the unchecked second one
        // must not appear.
        EXPECT_EQ(w.to_field.units_get(), listed[0] + u", " + listed[2]);
    }
}

TEST_F(ClientComposeWindowTest, AddGroupsComparesAddressesNotText)
{
    three_contacts();
    struct Case {
        const char* note;
        const char16_t* field;
        std::vector<std::u16string> check;
        // Null where only the set of addresses matters; the test then looks for each address once,
        // in any order.
        const char16_t* want;
    };
    const Case cases[] = {
        {"an address containing another as text hides nothing", u"jimbob@x.com, ", {u"Team"},
         u"jimbob@x.com, Bob <bob@x.com>"},
        {"a member present in another case stays once; '; ' tidied", u"ann@example.COM;  ", {u"Golf"},
         u"ann@example.COM, Jim Bob <jimbob@x.com>"},
        {"a member present with its name stays once", u"Robert <BOB@X.COM>", {u"Team"},
         u"Robert <BOB@X.COM>, Jim Bob <jimbob@x.com>"},
        {"an empty field takes the addresses alone", u"", {u"Team"}, u"Bob <bob@x.com>, Jim Bob <jimbob@x.com>"},
        {"a contact in two checked groups is added once", u"", {u"Team", u"Golf"}, nullptr},
        {"every member present: nothing changes", u"bob@x.com,jimbob@x.com", {u"Team"}, u"bob@x.com,jimbob@x.com"},
        {"cancelled: nothing changes", u"carol@y.org", {}, u"carol@y.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A new window for each case, so the text one case leaves in the field does not count as
        // present in the next.
        ClientComposeWindow w;
        open(w);
        w.to_field.text_set_w(c.field);
        g_check = c.check;
        g_asked.clear();
        w.command(COMPOSE_COMMAND_ADD_GROUP_TO);
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].prompt, "Choose the Address Book groups to add to the To: header.");
        // Team and Golf are offered once each, although each has two members and Jim lists both in
        // one text.
        EXPECT_EQ(g_asked[0].offered.size(), 2u);
        const std::u16string got = w.to_field.units_get();
        if (c.want) {
            EXPECT_EQ(got, c.want);
        } else {
            for (const std::u16string a : {u"<bob@x.com>", u"<jimbob@x.com>", u"<Ann@Example.com>"}) {
                const size_t at = got.find(a);
                EXPECT_NE(at, std::u16string::npos);
                // A second search starting one unit after the first hit must fail, or Jim, who is
                // in both groups, was added twice.
                EXPECT_EQ(got.find(a, at + 1), std::u16string::npos) << "once";
            }
        }
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST_F(ClientComposeWindowTest, AddGroupsNamesItsFieldAndAddsToIt)
{
    three_contacts();
    const struct {
        int32_t command;
        const char* header;
    } fields[] = {{COMPOSE_COMMAND_ADD_GROUP_CC, "CC"}, {COMPOSE_COMMAND_ADD_GROUP_BCC, "BCC"}};
    for (const auto& f : fields) {
        ClientComposeWindow w;
        open(w);
        g_check = {u"Golf"};
        g_asked.clear();
        w.command(f.command);
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].prompt, std::string("Choose the Address Book groups to add to the ") + f.header +
                                         ": header.");
        kx::HistoryComboboxControl& field = f.command == COMPOSE_COMMAND_ADD_GROUP_CC ? w.cc_field : w.bcc_field;
        // Golf's members in the order of the address book, Jim before Ann.
        EXPECT_EQ(field.units_get(), u"Jim Bob <jimbob@x.com>, Ann <Ann@Example.com>");
        // The To field is checked as well, so a command that also wrote to the wrong field would
        // be noticed.
        EXPECT_EQ(w.to_field.units_get(), u"");
    }
}

TEST_F(ClientComposeWindowTest, AddGroupsWithoutAnyGroupShowsTheErrorAndChangesNothing)
{
    // Two ways to have no group: no contacts at all, and a contact whose group text is only
    // blanks.
    for (bool contacts : {false, true}) {
        SCOPED_TRACE(contacts ? "contacts without groups" : "an empty address book");
        book.clear();
        if (contacts)
            contact(u"Bob", u"bob@x.com", u"  ");
        ClientComposeWindow w;
        open(w);
        w.to_field.text_set_w(u"carol@y.org, ");
        g_boxes.clear();
        g_asked.clear();
        g_check = {u"Team"};
        // Called directly instead of through command() because its return value is under test as
        // well.
        EXPECT_FALSE(w.add_groups(COMPOSE_COMMAND_ADD_GROUP_TO));
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Error|No contacts have yet been added to a group.  Please refer "
                                                    "to Contacts > Other tab > Groups."});
        EXPECT_TRUE(g_asked.empty());
        // The trailing comma and space are still there: a failed call must not tidy the field, as
        // a successful one does.
        EXPECT_EQ(w.to_field.units_get(), u"carol@y.org, ");
    }
    // No address book at all.
    client_dat().address_book = nullptr;
    ClientComposeWindow w;
    open(w);
    g_boxes.clear();
    // A null address book must be told to the user like an empty one, with one box and no access
    // through the pointer.
    EXPECT_FALSE(w.add_groups(COMPOSE_COMMAND_ADD_GROUP_BCC));
    EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ClientComposeWindowTest, ContactsFillTheRecipientDropDownsButNotTheirHistory)
{
    three_contacts();
    // A contact whose e-mail text is no address is left out, so four contacts give three entries
    // in each list.
    contact(u"NoAddress", u"not an address", u"");
    ClientComposeWindow w;
    open(w);
    for (kx::HistoryComboboxControl* f : {&w.to_field, &w.cc_field, &w.bcc_field})
        EXPECT_EQ(f->list.count(), 3);
    EXPECT_EQ(w.from_field.list.count(), 0);
}

TEST_F(ClientComposeWindowTest, TrustedAutoAddOnlyWhenTheSettingIsOn)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        // The list is emptied for each pass, so what it holds afterwards was added by this send
        // alone.
        settings.find("Friends")->text_set(kx::String());
        settings.find("TrustedAutoAdd")->checked_set(on);
        ClientComposeWindow w;
        open(w);
        w.from_field.text_set_w(u"Ann <ann@example.test>");
        w.to_field.text_set_w(u"\"Bob Lee\" <Bob@Example.net>, carol@example.org");
        w.text_body_set(u"Hello");
        ASSERT_TRUE(w.send());
        const std::string friends = str(settings.text("Friends"));
        if (on) {
            EXPECT_NE(friends.find("bob@example.net"), std::string::npos) << friends;
            EXPECT_NE(friends.find("carol@example.org"), std::string::npos) << friends;
        } else {
            EXPECT_EQ(friends, "");
        }
    }
}

TEST_F(ClientComposeWindowTest, SendImmediatelyBoxIsLaidOutOnlyWhenOffered)
{
    for (bool offered : {false, true}) {
        ClientComposeWindow w;
        // Has to be set before open(), because the window decides during its setup whether to lay
        // the box out.
        w.offers_send_immediately = offered ? 1 : 0;
        open(w);
        EXPECT_EQ(w.send_immediately.flag_test(kx::CONTROL_ON_WINDOW), offered);
        EXPECT_TRUE(w.encrypt_message.flag_test(kx::CONTROL_ON_WINDOW));
        // The label is there in both passes: when the box is not offered it is only left off the
        // window, not left unbuilt.
        EXPECT_EQ(str(w.send_immediately.text), "Send immediately");
        EXPECT_EQ(str(w.encrypt_message.text), "Encrypt message");
        // The setup must have cleared this mark by the time it returns.
        EXPECT_EQ(w.constructing, 0);
    }
}

TEST_F(ClientComposeWindowTest, EachRecipientFieldHasItsAddGroupButton)
{
    ClientComposeWindow w;
    open(w);
    const std::pair<kx::HistoryComboboxControl*, int32_t> fields[] = {{&w.to_field, COMPOSE_COMMAND_ADD_GROUP_TO},
                                                                      {&w.cc_field, COMPOSE_COMMAND_ADD_GROUP_CC},
                                                                      {&w.bcc_field, COMPOSE_COMMAND_ADD_GROUP_BCC}};
    for (const auto& f : fields) {
        int found = 0;
        for (int i = 0; i < f.first->feature_buttons.count; ++i) {
            // The button may be null, so it is tested before its text is read. The whole row is
            // walked and counted, so a second Add Group button would fail the test too.
            kx::ButtonControl* b = f.first->feature_button_get(i);
            if (b && str(b->text) == "Add Group") {
                ++found;
                EXPECT_EQ(b->command, f.second);
                EXPECT_EQ(str(b->tip_text()), "Add all contacts that belong to one or more groups.");
            }
        }
        EXPECT_EQ(found, 1);
    }
    // From names no recipients; having as many buttons as Subject shows that it got no additional
    // one.
    EXPECT_EQ(w.from_field.feature_buttons.count, w.subject_field.feature_buttons.count);
}

// The compose command opens the client's window; its boxes decide whether
// the message goes to the send worker at once and whether it asks to be
// encrypted.
TEST_F(ClientComposeWindowTest, SendImmediatelyAndEncryptThroughTheComposeCommand)
{
    EmailClient& c = email_client();
    c.running = 1;
    Mailbox* box = c.mailbox_add_by_name(kx::String::from_cstr("box"));
    box->folder_set(make(world.root + "/box"));
    box->email = kx::String::from_cstr("\"Ann Smith\" <ann@example.test>");
    box->stock_folders_add();
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
        box->templates.add(stock_template_default(i));
    (void)box->mailbox_state_set(MAILBOX_IDLE);
    for (int k = 0; k < box->folders.count; ++k)
        ASSERT_EQ(std::system(("mkdir -p '" + str(folder_directory(box->folders.at(k))) + "'").c_str()), 0);
    // The folder is looked up by its kind and not by a fixed index, and messages_in reads the
    // files from its directory.
    const std::string outbox = str(folder_directory(mailbox_folder_of_kind(box, FOLDER_KIND_OUTBOX)));
    (void)compose_hand_over_set(previous_hand_over);
    (void)compose_open_set(compose_window_run);
    (void)client_compose_opened_set(opened);

    struct Case {
        const char* note;
        int delay_mode;  // the mailbox's SendDelayMode: 1 starts the box checked
        int immediately; // -1 left as it starts, else the box set
        bool smime;      // the Encrypt Message box offered
        bool encrypt;    // and checked
        bool want_pending;
        bool want_encrypt;
    };
    // Each case differs in how the boxes start and what the user then does. In the second, delay
    // mode 1 starts Send Immediately checked and 0 unchecks it, so the message is written to the
    // Outbox but no pending send is added.
    const Case cases[] = {
        {"starts checked and sends at once", 1, -1, false, false, true, false},
        {"unchecked: waits in the Outbox", 1, 0, false, false, false, false},
        {"starts unchecked and waits", 0, -1, false, false, false, false},
        {"checked by the user: sends at once", 0, 1, false, false, true, false},
        {"encrypt checked where offered", 0, -1, true, true, false, true},
        {"encrypt offered, not checked", 0, -1, true, false, false, false},
        {"encrypt not offered: never asked", 0, -1, false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        // Messages of the case before are deleted, since the check below expects exactly one file.
        for (const std::string& f : messages_in(outbox))
            ::unlink(f.c_str());
        box->pending_sends.clear();
        box->send_delay_mode = k.delay_mode;
        box->smime_used = k.smime ? 1 : 0;
        // The checks inside the callback would pass unnoticed if the window never opened; this
        // flag proves that they ran.
        bool seen = false;
        // The compose command returns only after its window has finished, so what the user would
        // do has to happen in this callback. It captures the current case by reference and is
        // replaced on each pass.
        g_on_open = [&](ClientComposeWindow& w) {
            seen = true;
            EXPECT_TRUE(w.offers_send_immediately);
            EXPECT_EQ(w.send_immediately.is_checked(), k.delay_mode == 1);
            EXPECT_EQ(!w.encrypt_message.flag_test(kx::CONTROL_DISABLED), k.smime);
            if (k.immediately >= 0)
                w.send_immediately.checked_set(k.immediately == 1);
            // Set even where the box is disabled: the last case shows that a checked but disabled
            // box does not ask for encryption.
            w.encrypt_message.checked_set(k.encrypt);
            w.text_body_set(u"Hello Bob");
            // Posted and not run here, so the window handles Send in its own message loop once the
            // callback has returned.
            ASSERT_TRUE(w.command_post(COMPOSE_COMMAND_SEND));
        };
        EXPECT_TRUE(compose_to_address_text(kx::String::from_cstr("bob@example.net")));
        EXPECT_TRUE(seen);
        const std::vector<std::string> queued = messages_in(outbox);
        ASSERT_EQ(queued.size(), 1u);
        // The message lies in the Outbox in every case; only the pending entry shows whether it is
        // also to be sent at once.
        EXPECT_EQ(box->pending_sends.count, k.want_pending ? 1 : 0);
        const std::string text = client_test::bytes_of(queued[0]);
        EXPECT_EQ(text.find("X-Ostrel-Encrypt: 1") != std::string::npos, k.want_encrypt);
        EXPECT_NE(text.find("Hello Bob"), std::string::npos);
    }
}

// A mass mailing's window has no To of its own (the mailing's recipients
// come from the address book): Send is not refused for the empty field.
TEST_F(ClientComposeWindowTest, AMassMailingsWindowSendsWithoutATo)
{
    ComposeRequest request;
    request.mode = COMPOSE_MODE_MASS_MAIL;
    ComposeWindowSetup setup;
    setup.request = &request;
    setup.title = "Compose Mass Mail";
    // This disables the To field, and nothing is ever put into it, so Send meets an empty
    // recipient field.
    setup.fields.to_enabled = false;
    setup.fields.from = make("ann@example.test");
    setup.fields.subject = make("Hello [[FirstName]]");
    setup.fields.text_body = make("Dear [[FirstName]],\r\n");
    (void)client_compose_opened_set(opened);
    bool seen = false;
    g_on_open = [&](ClientComposeWindow& w) {
        seen = true;
        EXPECT_TRUE(w.to_field.flag_test(kx::CONTROL_DISABLED));
        ASSERT_TRUE(w.command_post(COMPOSE_COMMAND_SEND));
        // A refused Send leaves the window open: Cancel ends it then.
        (void)w.command_post(COMPOSE_COMMAND_CANCEL);
    };
    // Cancel was posted as well, so the result tells which of the two closed the window: SEND
    // means that the first command was accepted.
    EXPECT_EQ(compose_window_run(setup), COMPOSE_OPEN_SEND);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ClientComposeWindowTest, StateLivesInRecordFourOfClientDat)
{
    // The address book's own file is no part of this.
    client_dat().address_book = nullptr;
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    // For this function true loads and false saves. Loading first and then saving creates the
    // client.dat that the window later writes its record into.
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    const std::string path = str(client_settings_path());
    ASSERT_TRUE(client_test::exists(path));
    {
        ClientComposeWindow w;
        open(w);
        w.line_length.text_set("72");
        w.send_on_ctrl_enter = 0;
        // The direction is the reverse of client_settings_exchange: for the window, true saves.
        w.settings_exchange(true);
    }
    EXPECT_GT(client_dat().record4.length, 4) << "the held copy follows the file";
    // The client's own save writes the record as the window left it.
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    // Memory is emptied before the load, so the values seen in the next window can only come from
    // the file.
    client_dat_reset();
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    ClientComposeWindow w;
    open(w);
    EXPECT_EQ(str(w.line_length.text_raw_get()), "72");
    EXPECT_EQ(w.send_on_ctrl_enter, 0);
    // Record 3 (the global settings) does not hold them.
    kx::GlobFile g;
    ASSERT_TRUE(g.open(path.c_str(), true));
    // Selecting a record decides where the following lookups go; the same key is absent in this
    // record and present in the compose window's.
    ASSERT_TRUE(g.record_select(3));
    kx::Var v;
    EXPECT_FALSE(g.value("SendCtrlEnter", v));
    ASSERT_TRUE(g.record_select(CLIENT_COMPOSE_RECORD));
    EXPECT_TRUE(g.value("SendCtrlEnter", v));
    EXPECT_TRUE(g.value("WordWrap", v));
    // The line length is stored under the key WordWrap, and as text "72" in the field it must read
    // back as the number 72.
    EXPECT_EQ(v.as_int(), 72);
    (void)g.close();
}

// A compose starts from its own source: what one message held in its text
// body, its BCC field and its ZIP password is not what the next compose
// opens with, neither from the record the window saved nor from a record
// of the kind that did hold them. The keys stay in the record, empty; the
// BCC field still remembers its address as history.
TEST_F(ClientComposeWindowTest, TheNextComposeOpensWithoutTheLastMessagesBodyAndHiddenRecipients)
{
    client_dat().address_book = nullptr;
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    const std::string path = str(client_settings_path());
    {
        ClientComposeWindow w;
        open(w);
        ASSERT_TRUE(w.text_body.text_set_w(u"> the reply's quoted text\nThanks, Anna"));
        ASSERT_TRUE(w.bcc_field.text_set_w(u"boss@example.test"));
        ASSERT_TRUE(w.zip_password.text_set_w(u"s3cret"));
        // Saving must empty these three values in the record only. The window itself still needs
        // them, since the message is built from its fields after the save.
        w.settings_exchange(true);
        // The window closed keeps what the message is built from.
        EXPECT_EQ(w.text_body.units_get(), u"> the reply's quoted text\nThanks, Anna");
        EXPECT_EQ(w.bcc_field.units_get(), u"boss@example.test");
        EXPECT_EQ(w.zip_password.units_get(), u"s3cret");
    }
    // The client's save writes the record again from its held copy, so that copy must not bring
    // the message's text back.
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    const std::string dump = client_test::record_dump(path, CLIENT_COMPOSE_RECORD);
    // The BCC address is not among these words, because it may stay in the record as the field's
    // history.
    for (const char* held : {"quoted", "Anna", "s3cret"})
        EXPECT_EQ(dump.find(held), std::string::npos) << held << " is kept in the record:\n" << dump;
    // A line break before the key and a blank after it make the search match a whole key name at
    // the start of a line.
    for (const char* key : {"TextBody ", "BCC2 ", "ZipPassword "})
        EXPECT_NE(dump.find(std::string("\n") + key), std::string::npos) << key << "is gone from the record:\n" << dump;
    {
        ClientComposeWindow w;
        open(w);
        EXPECT_EQ(w.text_body.units_get(), u"");
        EXPECT_EQ(w.bcc_field.units_get(), u"");
        EXPECT_EQ(w.zip_password.units_get(), u"");
        // The field opens empty, but its list still offers the address that was saved.
        EXPECT_GE(w.bcc_field.list.count(), 1) << "the BCC address is no longer remembered";
    }
    // A record written when the keys held the message.
    {
        // Writes a body and a BCC address straight into the record, as a window that did save them
        // would have left it. The next window must ignore both on loading, not just avoid writing
        // them.
        kx::GlobFile g;
        ASSERT_TRUE(g.open_record(path.c_str(), false, CLIENT_COMPOSE_RECORD));
        kx::Var body;
        body.set_wide_cstring(u"carried body");
        ASSERT_TRUE(g.value_utf16("TextBody", body));
        kx::Var bcc;
        bcc.set_wide_cstring(u"carried@example.test");
        ASSERT_TRUE(g.value_utf16("BCC2", bcc));
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }
    // Drops the held copy, so the load below takes the record just changed on disk.
    client_dat_reset();
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    ClientComposeWindow w;
    open(w);
    EXPECT_EQ(w.text_body.units_get(), u"");
    EXPECT_EQ(w.bcc_field.units_get(), u"");
}

// The three process-wide values go with the client's global settings, at
// the head of record 3 and in their order, and come back from there.
TEST_F(ClientComposeWindowTest, SharedValuesTravelAtTheHeadOfRecordThree)
{
    // The values are shared by the whole process. A destructor restores them, so the defaults also
    // come back when a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore()
        {
            for (int i = 0; i < COMPOSE_SETTING_COUNT; ++i)
                compose_setting(i).default_restore();
        }
    } restore;
    client_dat().address_book = nullptr;
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION).text_set(kx::String::from_cstr("12,34,560,420"));
    compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_FIXED).checked_set(false);
    compose_setting(COMPOSE_SETTING_PASTE_IMAGE_FORMAT).number_set(2);
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    const std::string path = str(client_settings_path());
    const std::string dump = client_test::record_dump(path, 3);
    // rfind with position 0 can match only at the start, so a result of 0 means the dump begins
    // with this text. Ending it with the next key, Version, proves that nothing stands between the
    // three values and it.
    EXPECT_EQ(dump.rfind("EditAttachmentWindowPos text \"12,34,560,420\"\nEditAttachmentFixed i8 0\n"
                         "PasteImageFormat i32 2\nVersion text",
                         0),
              0u)
        << dump;

    // Set back to the defaults before loading, so the values checked below must have come from the
    // file.
    for (int i = 0; i < COMPOSE_SETTING_COUNT; ++i)
        compose_setting(i).default_restore();
    client_dat_reset();
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    EXPECT_EQ(str(compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION).text()), "12,34,560,420");
    EXPECT_FALSE(compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_FIXED).checked());
    EXPECT_EQ(compose_setting(COMPOSE_SETTING_PASTE_IMAGE_FORMAT).number(), 2);
    // Out of range, the nearest.
    EXPECT_EQ(&compose_setting(-1), &compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION));
    // The index is held to the valid range: -1 gives the first setting, and COUNT, one past the
    // end, gives the last.
    EXPECT_EQ(&compose_setting(COMPOSE_SETTING_COUNT), &compose_setting(COMPOSE_SETTING_PASTE_IMAGE_FORMAT));

    // A value stored as another kind is passed over: the value is kept.
    {
        kx::GlobFile g;
        ASSERT_TRUE(g.open(path.c_str(), false));
        ASSERT_TRUE(g.record_select(3));
        // The key held the number 2; this stores a text under the same name, so the kind no longer
        // fits.
        kx::String wrong = kx::String::from_cstr("PNG");
        ASSERT_TRUE(g.exchange_string("PasteImageFormat", wrong));
        ASSERT_TRUE(g.commit());
        (void)g.close();
    }
    // 3 differs from the 2 that was saved earlier, so finding 3 after the exchange shows that the
    // mismatched entry changed nothing.
    compose_setting(COMPOSE_SETTING_PASTE_IMAGE_FORMAT).number_set(3);
    kx::GlobFile g;
    ASSERT_TRUE(g.open(path.c_str(), true));
    ASSERT_TRUE(g.record_select(3));
    (void)compose_settings_exchange(g);
    (void)g.close();
    EXPECT_EQ(compose_setting(COMPOSE_SETTING_PASTE_IMAGE_FORMAT).number(), 3);
    EXPECT_EQ(str(compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION).text()), "12,34,560,420");
}

} // namespace

namespace {

// Turns edges into position and size, so a failure shows at once which of them moved: edges 40,
// 30, 680, 510 give "40,30 640x480".
std::string rect_text(const kx::Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// A compose window opens where and as large as the last one closed, again
// and again: its saved size does not creep by its frame or menu bar.
TEST_F(ClientComposeWindowTest, EachNewWindowOpensAtTheSizeTheLastOneClosedWith)
{
    client_dat().address_book = nullptr;
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    std::string first;
    // Each round opens with what the round before saved, so an error of even one pixel per close
    // would add up and show by the last round.
    for (int round = 0; round < 4; ++round) {
        ClientComposeWindow w;
        open(w);
        w.shown_set(true);
        kx::messages_pump_no_input();
        if (round == 0) {
            // Only the first round sets a size; the later ones must find it by themselves.
            w.rect_set(kx::Rect(40, 30, 40 + 640, 30 + 480));
            // The new size takes effect through messages, so they are handled before the rectangle
            // is read.
            kx::messages_pump_no_input();
            first = rect_text(w.normal_rect_get());
            EXPECT_EQ(first, "40,30 640x480") << "laid out at the size it was given";
        } else {
            EXPECT_EQ(rect_text(w.normal_rect_get()), first) << "round " << round;
        }
        (void)w.destroy(kx::CLOSE_ASK);
    }
    // Maximized and restored, in one window and across a close while
    // maximized: back at the earlier size.
    for (int round = 0; round < 2; ++round) {
        ClientComposeWindow w;
        open(w);
        w.shown_set(true);
        kx::messages_pump_no_input();
        if (round == 0) {
            // The normal size is still the one from the rounds above, before any maximizing in
            // this window.
            EXPECT_EQ(rect_text(w.normal_rect_get()), first);
            w.maximized_set(true, 0);
            kx::messages_pump_no_input();
            ASSERT_TRUE(w.is_maximized());
            w.maximized_set(false, 0);
            kx::messages_pump_no_input();
            EXPECT_EQ(rect_text(w.normal_rect_get()), first) << "restored in the same window";
            w.maximized_set(true, 0);
            kx::messages_pump_no_input();
        } else {
            // The maximized state itself has to survive the close, along with the size to go back
            // to.
            EXPECT_TRUE(w.is_maximized());
            w.maximized_set(false, 0);
            kx::messages_pump_no_input();
            // If the close had saved the maximized rectangle as the normal one, restoring would
            // give that size here and not 640x480.
            EXPECT_EQ(rect_text(w.normal_rect_get()), first) << "restored after reopening maximized";
        }
        (void)w.destroy(kx::CLOSE_ASK);
    }
}

} // namespace
