// The spam lists' tools headless: domain trust, the trusted-address list
// operations and their answers, the curse prompt with folding, Load
// Default and Troubleshoot Curses, the clause editor's checks and the
// table's Find with wrap, the two Add Trusted dialogs with clipboard text,
// ban candidates, and a trusted sender's messages leaving Spam and
// Quarantine for the Inbox over real folder files. The windows are
// recorders installed through the tools' seams.

#include "client/spam_lists.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/spam_clauses.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"
#include "message/kx_spam.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

// --- The recorders ---
struct Asked {
    std::string title, label, initial;
    int32_t limit = 0;
    std::vector<std::string> suggestions;
};
std::vector<Asked> g_asked;
std::deque<std::string> g_answers; // each input's text; "\x1b" cancels; none left cancels
std::vector<std::string> g_boxes;  // "title: text"
std::vector<std::string> g_told;   // the "Add Curse" results
std::deque<bool> g_another;
std::vector<std::string> g_reports;
int g_beeps = 0;
bool g_yes = true;
std::string g_clipboard;
bool g_has_clipboard = false;
bool g_main_window = true;
std::string g_shown_raw, g_shown_own;

bool rec_input(const SpamInput& in, std::string& value)
{
    g_asked.push_back({in.title ? in.title : "", in.label ? in.label : "", in.initial, in.limit, in.suggestions});
    if (g_answers.empty())
        return false;
    value = g_answers.front();
    g_answers.pop_front();
    return value != "\x1b";
}
void rec_box(const char* title, const char* text, bool) { g_boxes.push_back(std::string(title) + ": " + text); }
bool rec_yes_no(const char* title, const char* text)
{
    g_boxes.push_back(std::string(title) + "? " + text);
    return g_yes;
}
bool rec_told(const char* text)
{
    g_told.push_back(text);
    if (g_another.empty())
        return false;
    const bool again = g_another.front();
    g_another.pop_front();
    return again;
}
void rec_report(const char* title, const char* text) { g_reports.push_back(std::string(title) + ": " + text); }
void rec_beep() { ++g_beeps; }
bool rec_clipboard(std::string& out)
{
    out = g_clipboard;
    return g_has_clipboard;
}
bool rec_main_window() { return g_main_window; }
bool rec_shown(std::string& raw, std::string& own)
{
    raw = g_shown_raw;
    own = g_shown_own;
    return !raw.empty();
}

class SpamListsTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    SpamListsUi old_ui;

    void SetUp() override
    {
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        g_asked.clear();
        g_answers.clear();
        g_boxes.clear();
        g_told.clear();
        g_another.clear();
        g_reports.clear();
        g_beeps = 0;
        g_yes = true;
        g_clipboard.clear();
        g_has_clipboard = false;
        g_main_window = true;
        g_shown_raw.clear();
        g_shown_own.clear();
        SpamListsUi ui;
        ui.input = rec_input;
        ui.box = rec_box;
        ui.yes_no = rec_yes_no;
        ui.curse_told = rec_told;
        ui.report = rec_report;
        ui.beep = rec_beep;
        ui.clipboard_text = rec_clipboard;
        ui.main_window = rec_main_window;
        ui.shown_message = rec_shown;
        old_ui = spam_lists_ui_set(ui);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    void TearDown() override
    {
        (void)spam_lists_ui_set(old_ui);
        email_client().settings = nullptr;
        spam_clause_table() = SpamClauseTable();
    }
    void set(const char* key, const std::string& text) { settings.find(key)->text_set(s8(text)); }
    std::string get(const char* key) { return str(settings.text(key)); }
};

// --- Domain trust ---

TEST_F(SpamListsTest, DomainTrust)
{
    set("TrustedDomains", "  example.com \r\nFriends.ORG\r\n\r\n");
    struct Case {
        const char* domain;
        bool trusted;
    } cases[] = {
        {"", true},                  // nothing to ban
        {"@x.com", true},            // not a domain character first
        {"localhost", true},         // no dot
        {"co.uk", true},             // a short two-label name: first under 4, last under 3
        {"abc.de", true},
        {"abcd.de", false},          // first label of 4
        {"abc.com", false},          // a three-letter last label
        {"example.com", true},       // listed (blanks trimmed)
        {"EXAMPLE.Com", true},       // other letter case
        {"mail.example.com", true},  // "." + the listed name
        {"a.b.friends.org", true},
        {"badexample.com", false},   // the letters of D without a dot
        {"example.com.evil.net", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings.domain_is_trusted(c.domain), c.trusted) << c.domain;
    EXPECT_TRUE(settings.domain_is_trusted(nullptr));
}

TEST_F(SpamListsTest, TrustedDomainAddAndRemove)
{
    set("TrustedDomains", "example.com");
    EXPECT_FALSE(settings.trusted_domain_add("news.example.com")) << "covered by its parent";
    EXPECT_FALSE(settings.trusted_domain_add("ab.cd")) << "a short two-label name counts as trusted";
    EXPECT_TRUE(settings.trusted_domain_add("spam-free.net"));
    EXPECT_EQ(get("TrustedDomains"), "example.com\r\nspam-free.net\r\n");
    std::vector<std::string> candidates = {"example.com", "evil.biz", "x.spam-free.net", "co.uk", "other.info"};
    EXPECT_FALSE(settings.trusted_domains_remove(candidates));
    EXPECT_EQ(candidates, (std::vector<std::string>{"evil.biz", "other.info"}));
}

// --- The trusted-address list ---

TEST_F(SpamListsTest, ListAddTakesTheBareAddressLowerCasedAndKeepsTheMark)
{
    set("Friends", "a@b.com");
    for (const bool mark : {false, true}) {
        settings.trusted_changed = mark;
        settings.trusted_address_add(s8(mark ? "\"Big Boss\" <Boss@Example.COM>" : "no address here"));
        EXPECT_EQ(settings.trusted_changed, mark);
    }
    EXPECT_EQ(get("Friends"), "a@b.com\r\nboss@example.com\r\n") << "a line break first; the text without one adds nothing";
}

TEST_F(SpamListsTest, TrustedSetRefreshOnlyWhenMarked)
{
    SpamFilter scorer;
    set("Friends", "x@y.org\r\n");
    settings.trusted_changed = false;
    settings.trusted_set_refresh(scorer);
    EXPECT_EQ(scorer.trusted_count(), 0);
    settings.trusted_changed = true;
    settings.trusted_set_refresh(scorer);
    EXPECT_FALSE(settings.trusted_changed);
    EXPECT_TRUE(scorer.is_trusted("x@y.org"));
}

TEST_F(SpamListsTest, TrustedAddressAddAnswers)
{
    set("Friends", "*@trusted.org\r\nknown@example.com\r\n");
    struct Case {
        const char* text;
        int answer;
    } cases[] = {
        {"not an address", TRUSTED_NOT_LEGAL},
        {"", TRUSTED_NOT_LEGAL},
        {"anyone@trusted.org", TRUSTED_DOMAIN_ALREADY},
        {"Anyone <ANYONE@Trusted.ORG>", TRUSTED_DOMAIN_ALREADY},
        {"Known@Example.com", TRUSTED_ALREADY},
        {"New Friend <New.Friend@Example.com>", TRUSTED_ADDED},
        {"new.friend@example.com", TRUSTED_ALREADY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trusted_address_add(s8(c.text)), c.answer) << c.text;
    EXPECT_EQ(get("Friends"), "*@trusted.org\r\nknown@example.com\r\nnew.friend@example.com\r\n")
        << "answers 1-3 change nothing";
    EXPECT_TRUE(spam_scorer().is_trusted("new.friend@example.com")) << "the scorer's set follows";
}

TEST_F(SpamListsTest, TrustedAddressIs)
{
    set("Friends", "*@trusted.org\r\n  Known@Example.com \r\n");
    EXPECT_FALSE(trusted_address_is(s8("")));
    EXPECT_FALSE(trusted_address_is(s8("   ")));
    EXPECT_TRUE(trusted_address_is(s8("known@example.com")));
    EXPECT_TRUE(trusted_address_is(s8("Someone <x@TRUSTED.org>")));
    EXPECT_FALSE(trusted_address_is(s8("x@sub.trusted.org"))) << "an \"*@\" entry trusts its own domain";
    EXPECT_FALSE(trusted_address_is(s8("other@example.com")));
}

TEST_F(SpamListsTest, TrustedDomainAddAppendsBothEntries)
{
    set("Friends", "");
    set("TrustedDomains", "parent.com\r\n");
    trusted_domain_add(s8("Shop.Example.NET"));
    trusted_domain_add(s8("mail.parent.com"));
    EXPECT_EQ(get("Friends"), "*@shop.example.net\r\n*@mail.parent.com\r\n");
    EXPECT_EQ(get("TrustedDomains"), "parent.com\r\nshop.example.net\r\n") << "a covered domain is not listed again";
    EXPECT_EQ(trusted_address_add(s8("x@shop.example.net")), TRUSTED_DOMAIN_ALREADY);
}

// --- Curses ---

TEST_F(SpamListsTest, CursePromptFoldsAndTellsWhatWasTyped)
{
    set("Curses", "cheap pills\r\n");
    settings.curses_changed = false;
    g_answers = {"  CHEAP   Pills ", "Buy V1AGRA Now", "buy viagra now"};
    g_another = {true, true, false};
    EXPECT_EQ(curse_add_prompt(&settings, s8("  selected text  ")), 1);
    ASSERT_EQ(g_asked.size(), 3u);
    EXPECT_EQ(g_asked[0].title, "Add Curse");
    EXPECT_EQ(g_asked[0].label, "Curse:");
    EXPECT_EQ(g_asked[0].limit, 500);
    EXPECT_EQ(g_asked[0].initial, "selected text");
    EXPECT_EQ(g_asked[1].initial, "") << "Another starts empty";
    ASSERT_EQ(g_told.size(), 3u);
    EXPECT_EQ(g_told[0], "\"CHEAP   Pills\" is already cursed.") << "its folded form is a line";
    EXPECT_EQ(g_told[1], "\"Buy V1AGRA Now\" is now cursed.  Any future incoming email that contains this text will "
                         "receive a spam penalty.");
    EXPECT_EQ(g_told[2], "\"buy viagra now\" is already cursed.");
    const std::string list = get("Curses");
    EXPECT_EQ(list.find("V1AGRA"), std::string::npos) << "the folded form is stored: " << list;
    EXPECT_EQ(list.rfind("cheap pills\r\n", 0), 0u);
    EXPECT_TRUE(settings.curses_changed);
}

TEST_F(SpamListsTest, CursePromptCancelAddsNothing)
{
    set("Curses", "");
    EXPECT_EQ(curse_add_prompt(&settings, s8("x")), 0);
    EXPECT_TRUE(g_told.empty());
    EXPECT_EQ(get("Curses"), "");
}

TEST_F(SpamListsTest, TroubleshootReports)
{
    struct Case {
        const char* curses;
        const char* report;
    } cases[] = {
        {"", ""},
        {"casino\r\nbonus", ""},
        // one the beginning of the other: the shorter named as within the longer
        {"free money\r\nfree", "\"free\" is a substring of \"freemoney\"\r\n"},
        {"free\r\nfree money", "\"free\" is a substring of \"freemoney\"\r\n"},
        // two equal curses, here after folding: one line
        {"Casino\r\n\r\nCASINO", "\"casino\" is a substring of \"casino\"\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curses_troubleshoot_report(c.curses), c.report) << c.curses;
}

TEST_F(SpamListsTest, TroubleshootCommandShowsReportOrNoProblems)
{
    set("Curses", "winner\r\nlottery");
    curses_troubleshoot();
    set("Curses", "winner\r\nwinner");
    curses_troubleshoot();
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Troubleshoot Curses: No problems detected."}));
    EXPECT_EQ(g_reports, (std::vector<std::string>{"Troubleshoot Curses: \"winner\" is a substring of \"winner\"\r\n"}));
}

TEST_F(SpamListsTest, LoadDefaultCurses)
{
    const std::string program = world.root + "/program";
    ASSERT_EQ(::mkdir(program.c_str(), 0700), 0);
    client_program_folder_set(program.c_str());
    set("Curses", "mine\r\n");
    settings.curses_changed = false;

    g_yes = false;
    curses_load_default_command();
    EXPECT_EQ(get("Curses"), "mine\r\n") << "No keeps the list";

    g_yes = true;
    curses_load_default_command(); // no file yet
    EXPECT_EQ(get("Curses"), "mine\r\n") << "a missing file keeps the list";
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0], "Load Default Curses? Do you want to discard the current list of curses and load the "
                          "factory defaults?");
    EXPECT_NE(g_boxes[2].find("could not be read"), std::string::npos) << g_boxes[2];
    EXPECT_FALSE(settings.curses_changed);

    const std::string dir_in_place = program + "/curses.txt";
    ASSERT_EQ(::mkdir(dir_in_place.c_str(), 0700), 0);
    EXPECT_FALSE(curses_load_default(0)) << "unreadable: a folder in its place";
    EXPECT_EQ(get("Curses"), "mine\r\n");
    ASSERT_EQ(::rmdir(dir_in_place.c_str()), 0);

    std::ofstream(dir_in_place, std::ios::binary) << "casino\r\nfree money\r\n";
    EXPECT_TRUE(curses_load_default(0));
    EXPECT_EQ(get("Curses"), "casino\r\nfree money\r\n");
    EXPECT_TRUE(settings.curses_changed);
}

// --- Clauses ---

TEST_F(SpamListsTest, ClauseChecks)
{
    set("TrustedDomains", "friends.org\r\n");
    struct Case {
        const char* what;
        int how;
        int score;
        int answer;
        const char* error;
    } cases[] = {
        {"friends.org", CLAUSE_HOW_DOMAIN, -50, CLAUSE_OK, ""},
        {"friends.org", CLAUSE_HOW_DOMAIN, 0, CLAUSE_OK, ""},
        {"mail.friends.org", CLAUSE_HOW_DOMAIN, 100, CLAUSE_TRUSTED_DOMAIN, "A trusted domain cannot be banned."},
        {"spammer.biz", CLAUSE_HOW_DOMAIN, 100, CLAUSE_OK, ""},
        {"not a domain", CLAUSE_HOW_DOMAIN, 100, CLAUSE_BAD_DOMAIN,
         "The domain \"not a domain\" is not valid syntax."},
        {"friends.org", CLAUSE_HOW_TEXT, 100, CLAUSE_OK, ""},
    };
    for (const Case& c : cases) {
        SpamClause clause;
        clause.text = s8(c.what);
        clause.how = c.how;
        clause.score = c.score;
        std::string error;
        EXPECT_EQ(spam_clause_check(clause, &settings, &error), c.answer) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The editor as a test drives it: the form is answered with a change, and
// check is asked as the window's OK asks it.
std::vector<SpamClauseForm> g_forms_shown;
std::deque<SpamClauseForm> g_forms_answered;
std::vector<std::string> g_editor_errors;
bool rec_edit(SpamClauseForm& form, int (*check)(const SpamClauseForm& form, std::string* error))
{
    g_forms_shown.push_back(form);
    while (!g_forms_answered.empty()) {
        form = g_forms_answered.front();
        g_forms_answered.pop_front();
        std::string error;
        if (check(form, &error) == CLAUSE_OK)
            return true;
        g_editor_errors.push_back(error); // the window stays open
    }
    return false;
}

TEST_F(SpamListsTest, ClauseEditorRefusesATrustedDomainAndAddsSorted)
{
    set("TrustedDomains", "friends.org\r\n");
    ClauseEditFn old = clause_edit_set(rec_edit);
    g_forms_shown.clear();
    g_editor_errors.clear();
    SpamClauseForm banned{"friends.org", CLAUSE_HOW_DOMAIN, CLAUSE_WHERE_FROM, 100, false};
    SpamClauseForm welcome{"friends.org", CLAUSE_HOW_DOMAIN, CLAUSE_WHERE_FROM, -100, false};
    g_forms_answered = {banned, welcome};
    EXPECT_TRUE(spam_clause_add_dialog(s8(" Friends.org\r\nsecond line"), CLAUSE_HOW_DOMAIN, CLAUSE_WHERE_FROM));
    ASSERT_EQ(g_forms_shown.size(), 1u);
    EXPECT_EQ(g_forms_shown[0].what, "Friends.org") << "one line, trimmed";
    EXPECT_EQ(g_forms_shown[0].score, 100);
    EXPECT_FALSE(g_forms_shown[0].case_sensitive);
    EXPECT_EQ(g_editor_errors, (std::vector<std::string>{"A trusted domain cannot be banned."}));

    SpamClauseTable& table = spam_clause_table();
    SpamClause c;
    c.text = s8("Zebra offer");
    c.score = 40;
    EXPECT_EQ(table.add(c, &settings), CLAUSE_OK);
    c.text = s8("  apple deal\r\nmore");
    EXPECT_EQ(table.add(c, &settings), CLAUSE_OK);
    c.text = s8("Zebra offer");
    c.score = 70;
    EXPECT_EQ(table.add(c, &settings), CLAUSE_OK) << "the same text updates its row";
    c.text = s8("mail.friends.org");
    c.how = CLAUSE_HOW_DOMAIN;
    EXPECT_EQ(table.add(c, &settings), CLAUSE_TRUSTED_DOMAIN) << "the add repeats the checks";
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(str(table.rows[0].clause.text), "apple deal");
    EXPECT_EQ(str(table.rows[1].clause.text), "friends.org");
    EXPECT_EQ(table.rows[1].clause.score, -100);
    EXPECT_EQ(str(table.rows[2].clause.text), "Zebra offer");
    EXPECT_EQ(table.rows[2].clause.score, 70);
    (void)clause_edit_set(old);
}

TEST_F(SpamListsTest, FindClauseWrapsFromTheLastRowAndBeepsWhenNothingMatches)
{
    SpamClauseTable& table = spam_clause_table();
    for (const char* t : {"alpha Offer", "beta", "gamma offer", "omega OFFER"}) {
        SpamClause c;
        c.text = s8(t);
        ASSERT_EQ(table.add(c, &settings), CLAUSE_OK);
    }
    table.rows[2].hidden = true; // filtered out of the view
    table.selected = 3;          // the last row
    g_answers = {"OFFER"};
    spam_clause_find();
    EXPECT_EQ(table.selected, 0) << "continues at the first row";
    EXPECT_EQ(str(client_dat().values.clause_search_text), "OFFER");
    spam_clause_find_next();
    EXPECT_EQ(table.selected, 3) << "the hidden row is skipped";
    EXPECT_EQ(g_beeps, 0);
    g_answers = {"nowhere"};
    spam_clause_find();
    EXPECT_EQ(table.selected, 3) << "the selection kept";
    EXPECT_EQ(g_beeps, 1);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[1].initial, "OFFER") << "preset with the last search";
    EXPECT_EQ(g_asked[1].limit, 1024);
}

// --- The two dialogs ---

TEST_F(SpamListsTest, StartTextsFromTheClipboard)
{
    struct Case {
        std::string clipboard, address, domain;
    } cases[] = {
        {"Pat <Pat@Example.com>", "pat@example.com", "example.com"},
        {"  shop.example.net ", "", "shop.example.net"},
        {"hello world", "", ""},
        {"", "", ""},
        // beyond the limits the rest is not read
        {std::string(600, 'a') + "@example.com", "", ""},
        {std::string(250, ' ') + "x@example.com", "x@example.com", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trusted_address_start_text(c.clipboard), c.address) << c.clipboard;
        EXPECT_EQ(trusted_domain_start_text(c.clipboard), c.domain) << c.clipboard;
    }
}

TEST_F(SpamListsTest, AddTrustedAddressDialogAsksAgainUntilAdded)
{
    set("Friends", "*@trusted.org\r\nknown@example.com\r\n");
    g_has_clipboard = true;
    g_clipboard = "Known <KNOWN@example.com>";
    // The text body is quoted-printable: its address is found decoded.
    g_shown_raw = "From: Sender <Sender@Shop.com>\r\nTo: me@home.net, Other <other@x.org>\r\nReply-To: "
                  "help@shop.com\r\nSubject: hi\r\nContent-Type: text/plain\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n\r\nWrite to sales=40shop.com or me@home.net.\r\n";
    g_shown_own = "Me <me@home.net>";
    g_answers = {"nonsense", "known@example.com", "z@trusted.org", " New <new@example.com> "};
    trusted_address_add_dialog();
    ASSERT_EQ(g_asked.size(), 4u);
    EXPECT_EQ(g_asked[0].title, "Add Trusted Address");
    EXPECT_EQ(g_asked[0].label, "Email address:");
    EXPECT_EQ(g_asked[0].limit, 512);
    EXPECT_EQ(g_asked[0].initial, "known@example.com");
    EXPECT_EQ(g_asked[0].suggestions, (std::vector<std::string>{"help@shop.com", "known@example.com",
                                                                "other@x.org", "sales@shop.com", "sender@shop.com"}));
    EXPECT_EQ(g_asked[1].initial, "nonsense") << "opened again with the text entered";
    EXPECT_EQ(g_boxes, (std::vector<std::string>{
                           "Add Trusted Address: The email address \"nonsense\" is not legal.",
                           "Add Trusted Address: The email address \"known@example.com\" is already trusted.",
                           "Add Trusted Address: The entire \"trusted.org\" domain is already trusted.",
                       }));
    EXPECT_EQ(get("Friends"), "*@trusted.org\r\nknown@example.com\r\nnew@example.com\r\n");
}

TEST_F(SpamListsTest, AddTrustedDomainDialog)
{
    set("Friends", "");
    set("TrustedDomains", "");
    g_has_clipboard = true;
    g_clipboard = "someone@Shop.example";
    g_answers = {"not a domain", "shop.example"};
    trusted_domain_add_dialog();
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0].initial, "shop.example") << "the address's domain";
    EXPECT_EQ(g_asked[0].label, "Domain:");
    EXPECT_EQ(g_asked[0].limit, 255);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Add Trusted Domain: That is not a legal domain name."}));
    EXPECT_EQ(get("Friends"), "*@shop.example\r\n");
    EXPECT_EQ(get("TrustedDomains"), "shop.example\r\n");

    g_main_window = false;
    g_asked.clear();
    trusted_domain_add_dialog();
    trusted_address_add_dialog();
    EXPECT_TRUE(g_asked.empty()) << "only with the main window";
}

TEST_F(SpamListsTest, BanCandidatesFilter)
{
    set("TrustedDomains", "friends.org\r\n");
    Mailbox* box = email_client().mailbox_add_by_name(s8("mine"));
    box->email = s8("Me <me@Home.NET>");
    std::vector<std::string> list = {"spam.biz",       "x@mail.friends.org", "home.net", "sub.home.net",
                                     "joe@home.net",   "nothome.net",        "ab.cd",    "bad@spam.biz"};
    ban_candidates_filter(list);
    EXPECT_EQ(list, (std::vector<std::string>{"spam.biz", "nothome.net", "bad@spam.biz"}));
}

TEST_F(SpamListsTest, CommandsAreRegistered)
{
    client_commands_reset();
    spam_lists_install();
    for (const int32_t id : {16439, 16449, 16458, 16500, 16504, 16521, 16534, 16552})
        EXPECT_TRUE(command_available(id)) << id;
    client_commands_reset();
}

// --- A trusted sender's messages leave Spam and Quarantine ---

void record_box(const char*, const char*, const char*) {}

class SenderToInboxTest : public SpamListsTest {
protected:
    Mailbox* box = nullptr;
    std::vector<std::unique_ptr<MessageStore>> stores;
    DeleteUi old_delete_ui;

    void SetUp() override
    {
        SpamListsTest::SetUp();
        EmailClient& c = email_client();
        box = c.mailbox_add_by_name(s8("box"));
        box->folder_set(s8(world.root + "/box"));
        box->stock_folders_add();
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        DeleteUi ui;
        ui.box = record_box;
        old_delete_ui = delete_ui_set(ui);
    }
    void TearDown() override
    {
        (void)delete_ui_set(old_delete_ui);
        for (int i = 0; i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        SpamListsTest::TearDown();
    }
    MessageStore& store(int kind) { return *box->folders.at(kind)->store; }
    void put(int kind, const std::string& from, const std::string& subject)
    {
        String text = s8("From: " + from + "\r\nSubject: " + subject + "\r\n\r\nBody\r\n");
        ASSERT_EQ(store(kind).message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    std::vector<std::string> subjects(int kind)
    {
        std::vector<std::string> out;
        MailboxControl* f = box->folders.at(kind);
        for (int i = 0; i < f->message_count(); ++i) {
            std::ifstream in(str(f->message_path(i)), std::ios::binary);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("Subject: ", 0) == 0)
                    out.push_back(line.substr(9, line.find('\r') - 9));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SenderToInboxTest, AfterAddTrustedAddressTheSendersMessagesAreInTheInbox)
{
    set("Friends", "");
    put(FOLDER_KIND_SPAM, "\"A Friend\" <Friend@Example.com>", "spam 1");
    put(FOLDER_KIND_SPAM, "stranger@example.com", "spam 2");
    put(FOLDER_KIND_QUARANTINE, "friend@example.com", "quarantine 1");
    put(FOLDER_KIND_QUARANTINE, "friend@example.com.evil.net", "quarantine 2");
    put(FOLDER_KIND_TRASH, "friend@example.com", "trash 1");
    g_answers = {"friend@example.com"};
    trusted_address_add_dialog();
    EXPECT_EQ(subjects(FOLDER_KIND_INBOX), (std::vector<std::string>{"quarantine 1", "spam 1"}));
    EXPECT_EQ(subjects(FOLDER_KIND_SPAM), (std::vector<std::string>{"spam 2"}));
    EXPECT_EQ(subjects(FOLDER_KIND_QUARANTINE), (std::vector<std::string>{"quarantine 2"}));
    EXPECT_EQ(subjects(FOLDER_KIND_TRASH), (std::vector<std::string>{"trash 1"})) << "only Spam and Quarantine";
}

TEST_F(SenderToInboxTest, ATrustedDomainTakesEveryAddressOfIt)
{
    set("Friends", "");
    set("TrustedDomains", "");
    put(FOLDER_KIND_SPAM, "a@shop.example", "a");
    put(FOLDER_KIND_QUARANTINE, "B <b@SHOP.example>", "b");
    put(FOLDER_KIND_SPAM, "c@other.example", "c");
    trusted_domain_add(s8("shop.example"));
    EXPECT_EQ(subjects(FOLDER_KIND_INBOX), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(subjects(FOLDER_KIND_SPAM), (std::vector<std::string>{"c"}));
}

} // namespace
