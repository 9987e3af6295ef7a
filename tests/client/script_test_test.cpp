// The Incoming Script tester: the script run on the test e-mail with the
// variables of a received message and nothing acted on, the messages its
// commands give at the fields concerned, and an error putting the caret
// where the error is in the script.

#include "client/script_test.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/settings_panes.h"
#include "controls/kx_controls.h"
#include "core/values/kx_var.h"
#include "system/process/kx_pump.h"
#include "window/kx_control_message.h"
#include "window/kx_message_box.h"

#include "client/viewer/view_email_window.h"
#include "client/compose/template_compose_window.h"
#include "files/ops/kx_file_ops.h"
#include "platform/text/pf_text_string.h"

#include "client/data_folder.h"

#include "tests/client/support/client_world.h"
#include "tests/support/string_text.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::text;

namespace {

// Checks the script tester at two levels. The plain tests call the run and its helper functions
// directly and read the rows, actions and error of the result. The fixture tests store a script
// and a test e-mail in the client settings, dispatch the main window's commands and read what the
// hook functions recorded in the globals below. Those globals outlive a test, so each is cleared
// before use, and the hooks go in before the first dispatch and are swapped back at the end.
// Message boxes are answered with 0 by the function here.
int quiet_box(const MessageBoxRequest&) { return 0; }

// Searches depth first: a child is compared before its own children, and its whole subtree is
// searched before the next sibling. The branch passed in is not compared itself, and a null one
// gives null because the loop condition tests it.
TreeControlBranch* branch_named(TreeControlBranch* under, const std::u16string& name)
{
    for (int i = 0; under && i < under->children_get().count(); ++i) {
        TreeControlBranch* b = under->children_get().at(i);
        if (b->name == name)
            return b;
        if (TreeControlBranch* found = branch_named(b, name))
            return found;
    }
    return nullptr;
}

// Goes over the top level completely before descending, so a top-level branch wins over a nested
// one of the same name, even one under an earlier branch.
TreeControlBranch* fixed_branch(MainWindow& w, const std::u16string& name)
{
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* b = w.tree.main.at(i); b->name == name)
            return b;
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* found = branch_named(w.tree.main.at(i), name))
            return found;
    return nullptr;
}


// Gives each window test an empty client: the client state is process-wide, so it is reset on both
// sides of a test rather than held in members.
class ScriptTestTest : public ::testing::Test {
protected:
    // Declared before the framework world, so it is built first and destroyed last.
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        // Setting a hook returns the one it replaces, which is kept for TearDown to put back.
        saved_box = message_box_hook_set(quiet_box);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        // Removes from the front until the count is 0, so no index has to be adjusted as the list
        // shrinks.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
    }

    static void select(MainWindow& w, const char16_t* name)
    {
        TreeControlBranch* b = fixed_branch(w, name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(w.tree.branch_select(b, 0, TREE_EVENT_PROGRAM));
    }
};



String str(const char* s) { return String::from_cstr(s); }

// Makes the rows searchable by name. Their order is lost here, so the order is checked on the
// result itself, and a name given twice would keep its last value.
std::map<std::string, std::string> rows_of(const ScriptTestResult& r)
{
    std::map<std::string, std::string> m;
    for (const auto& [name, value] : r.rows)
        m[name] = value;
    return m;
}

// The quoted display name supplies FirstName "Ann" and LastName "Lee", and the address supplies
// User "ann" and Domain "example.com".
const char* const k_message = "From: \"Ann Lee\" <ann@example.com>\r\nTo: me@example.org\r\nSubject: hi\r\n\r\nbody\r\n";

TEST(ScriptTestRun, TheVariablesOfAReceivedMessageAndWhatTheScriptMadeOfThem)
{
    struct Case {
        const char* note;
        const char* script;
        const char* message;
        // Holds just the rows a case cares about; rows not listed are not compared.
        std::map<std::string, std::string> expected;
    };
    // Values are compared as text, so a script's FALSE is expected as "0". The second case also
    // shows that a variable the script leaves alone, IncomingSave, keeps its initial "1".
    const std::vector<Case> cases = {
        {"a script that does nothing shows the initial values", "[[var x = 1]]", k_message,
         {{"IncomingDelete", "1"}, {"IncomingSave", "1"}, {"Read", "0"}, {"SpamCheck", "1"}, {"Color", "0"},
          {"SpamScore", "0"}, {"Mailbox", "Work"}, {"Address", "ann@example.com"}, {"Domain", "example.com"},
          {"User", "ann"}, {"FirstName", "Ann"}, {"LastName", "Lee"}, {"FullName", "Ann Lee"}}},
        {"a script that keeps nothing", "[[let IncomingDelete = FALSE]][[let Color = 4]][[let Mailbox = \"Spam\"]]", k_message,
         {{"IncomingDelete", "0"}, {"IncomingSave", "1"}, {"Color", "4"}, {"Mailbox", "Spam"}}},
        {"no From: header leaves the address variables empty", "[[var x = 1]]", "Subject: none\r\n\r\nbody",
         {{"From", ""}, {"Address", ""}, {"Domain", ""}, {"User", ""}, {"FirstName", ""}, {"LastName", ""},
          {"FullName", ""}, {"Company", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The last argument is the mailbox name, which appears as the initial Mailbox row: "Work"
        // in the first case, replaced by the script's own "Spam" in the second.
        const ScriptTestResult r = incoming_script_test_run(str(c.script), str(c.message), str("Work"));
        ASSERT_TRUE(r.ok()) << r.error;
        // The count is the same for scripts that declare x and for the one that does not, so a
        // script's own variables add no row. It also guards front() and back() below.
        ASSERT_EQ(r.rows.size(), 15u);
        EXPECT_EQ(r.rows.front().first, "IncomingDelete");
        EXPECT_EQ(r.rows.back().first, "Company");
        const auto got = rows_of(r);
        // at() throws for a name the result lacks, so a missing row fails the test instead of
        // passing as an empty value.
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(got.at(name), value) << name;
    }
}

// autorespond and trust_address say what they would do and do nothing: no
// answer is queued, the trusted list is not touched.
TEST(ScriptTestRun, TheTestActsOnNothing)
{
    const ScriptTestResult r = incoming_script_test_run(
        str("[[autorespond(\"me@example.org\", \"Away\", \"Back soon\")]][[trust_address(\"bob@example.net\")]]"),
        str(k_message), str(""));
    ASSERT_TRUE(r.ok()) << r.error;
    // One action line is expected for each call, in script order. The size is asserted first
    // because both entries are indexed next.
    ASSERT_EQ(r.actions.size(), 2u);
    EXPECT_NE(r.actions[0].find("Away"), std::string::npos) << r.actions[0];
    EXPECT_NE(r.actions[1].find("bob@example.net"), std::string::npos) << r.actions[1];
}

TEST(ScriptTestRun, AnErrorGivesItsTextAndPosition)
{
    const ScriptTestResult r = incoming_script_test_run(str("ab[[nosuch(1)]]"), str(k_message), str(""));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "Unknown function: nosuch");
    // The two plain characters "ab" come before the script block, so a position counted from the
    // start of the whole text cannot be below 2.
    EXPECT_GE(r.error_position, 2);
}

TEST(ScriptTestRun, WhatCountsAsAMessage)
{
    struct Case {
        const char* text;
        bool mime;
    };
    // A header block is enough without a blank line or body, and a folded line may follow a field.
    // A text that opens with a blank or folded line, or has a space in its first field name, is
    // refused.
    for (const Case& c : std::vector<Case>{{"Subject: a\r\n\r\nbody", true},
                                           {"From: a@b\r\nX-A: 1\r\n folded\r\n", true},
                                           {"just some words", false},
                                           {"no colon here\r\n\r\nbody", false},
                                           {"\r\nbody only", false},
                                           {" folded: first\r\n\r\n", false},
                                           {"Bad Name: x\r\n\r\n", false},
                                           {"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(test_email_is_mime(str(c.text)), c.mime);
    }
    // Positions in UTF-8 bytes become the field's UTF-16 units: 2-byte and
    // 3-byte characters count one, a 4-byte one two, CR LF one.
    EXPECT_EQ(utf16_position_of(str("a\xC3\xA9\xE5\xA0\xB1\xF0\x9F\x93\xA7z"), 10), 5);
    // Byte 7 is the "e": "ab" gives 2 units, CR LF 1, "cd" 2 and the lone CR 1, which makes 6.
    EXPECT_EQ(utf16_position_of(str("ab\r\ncd\re"), 7), 6);
}

std::vector<std::string> g_messages;
// Keeps the ASCII text and puts "?" for each other UTF-16 unit, so a character outside the 16-bit
// range gives two. The text is read without a null test, so a request must carry one.
void record_message(const ControlMessageRequest& r)
{
    std::string s;
    for (const char16_t* p = r.text; *p; ++p)
        s += *p < 0x80 ? char(*p) : '?';
    g_messages.push_back(s);
}
std::vector<ScriptTestResult> g_shown;
// Stores a copy, so the tests can still read the result after the command has returned.
void record_shown(const ScriptTestResult& r) { g_shown.push_back(r); }

TEST_F(ScriptTestTest, TheCommandsSayWhatIsMissingAndPutTheCaretAtAnError)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    script_test_install();
    const ControlMessageHook before_message = control_message_hook_set(record_message);
    const ScriptTestShowFn before_show = script_test_show_set(record_shown);
    g_messages.clear();
    g_shown.clear();
    ClientSettings& s = *email_client().settings;

    // No script: said at the script's field.
    s.find("IncomingScript")->text_set(str(" \r\n "));
    // A script of nothing but white space counts as none. The dispatch still returns true, because
    // the command was handled even though it refused to run.
    EXPECT_TRUE(main_command_dispatch(COMMAND_TEST_INCOMING_SCRIPT, 0));
    EXPECT_EQ(g_messages, (std::vector<std::string>{"There is no Incoming Script."}));
    EXPECT_EQ(w.settings_pane_shown, w.script_pane.get());
    // No test e-mail, then one that is not a message: said at its field.
    g_messages.clear();
    s.find("IncomingScript")->text_set(str("[[var x = 1]]"));
    s.find("ScriptTest")->text_set(str(""));
    EXPECT_TRUE(main_command_dispatch(COMMAND_TEST_INCOMING_SCRIPT, 0));
    s.find("ScriptTest")->text_set(str("hello there"));
    EXPECT_TRUE(main_command_dispatch(COMMAND_PREVIEW_TEST_EMAIL, 0));
    EXPECT_TRUE(main_command_dispatch(COMMAND_SPAM_CHECK_TEST_EMAIL, 0));
    // The whole list is compared, so each of the three commands must have given exactly one
    // message, in the order of dispatch.
    EXPECT_EQ(g_messages, (std::vector<std::string>{"You must first specify a test email.",
                                                    "The test email is not in valid MIME format.",
                                                    "The test email is not in valid MIME format."}));
    EXPECT_EQ(w.settings_pane_shown, w.script_test_pane.get());
    // Refused commands stop before the run, so no result reaches the show hook.
    EXPECT_TRUE(g_shown.empty());

    // A good run shows its table.
    s.find("ScriptTest")->text_set(str(k_message));
    EXPECT_TRUE(main_command_dispatch(COMMAND_TEST_INCOMING_SCRIPT, 0));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_TRUE(g_shown[0].ok());

    // An error after a non-Latin line: the script's field has the focus
    // and the caret at the error (in the field's UTF-16 units).
    const char* script = "\xE5\xA0\xB1\xE5\x91\x8A\r\n[[nosuch(1)]]";
    s.find("IncomingScript")->text_set(str(script));
    EXPECT_TRUE(main_command_dispatch(COMMAND_TEST_INCOMING_SCRIPT, 0));
    // A failed run is handed to the show hook as well, as the second result after the good one.
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_FALSE(g_shown[1].ok());
    ASSERT_EQ(w.settings_pane_shown, w.script_pane.get());
    SettingEdit* field = w.script_pane->edit_of("IncomingScript");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(w.focused_control_get(), field);
    // The position is used as an index into the script below, so a negative one has to end the
    // test here.
    ASSERT_GE(g_shown[1].error_position, 0);
    // Bytes and units differ here: the two 3-byte characters and CR LF take 8 bytes but 3 units,
    // so "nosuch" begins at byte 10 and at unit 5.
    const int expected = utf16_position_of(str(script), g_shown[1].error_position);
    EXPECT_EQ(field->caret, expected);
    // Compares the character itself, independently of the conversion. This works because
    // everything from the script block on is ASCII, where one byte equals one unit.
    EXPECT_EQ(field->unit_at(field->caret), char16_t(script[g_shown[1].error_position]));

    script_test_show_set(before_show);
    control_message_hook_set(before_message);
}


// Preview Email shows the test e-mail in the "Preview Test Email" window,
// owned by the main window, its temporary files in the client's
// "Temporary Files" folder; nothing shows for a text that is no message.
struct PreviewSeen {
    // Counts the calls, which tells no window from one window and from one shown twice.
    int shown = 0;
    std::u16string title, subject, from;
    std::string temp;
    kx::WindowBase* owner = nullptr;
};
PreviewSeen g_preview;
// Takes the place of showing the window and copies out its texts, so the checks do not depend on
// the window still existing. The owner is kept as a pointer for comparison alone.
bool record_preview(ViewEmailWindow& w)
{
    ++g_preview.shown;
    g_preview.title = test_world::ustr(w.title_w);
    // The header values are read by index: 4 is the subject and 0 the sender, as the checks in the
    // test expect.
    g_preview.subject = test_world::ustr(w.view.values[4].text_get_wide());
    g_preview.from = test_world::ustr(w.view.values[0].text_get_wide());
    g_preview.temp = w.view.temp_folder;
    g_preview.owner = w.parent;
    return true;
}

TEST_F(ScriptTestTest, PreviewShowsTheTestEmailInItsWindow)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    script_test_install();
    const TestEmailPreviewFn before = test_email_preview_hook_set(record_preview);
    const ControlMessageHook before_message = control_message_hook_set(record_message);
    g_messages.clear();
    g_preview = PreviewSeen{};
    ClientSettings& s = *email_client().settings;
    s.find("ScriptTest")->text_set(str("not a message at all"));
    EXPECT_TRUE(main_command_dispatch(COMMAND_PREVIEW_TEST_EMAIL, 0));
    // The refusal must come before the hook is reached, so the count stays 0 while the message is
    // given.
    EXPECT_EQ(g_preview.shown, 0);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"The test email is not in valid MIME format."}));
    s.find("ScriptTest")->text_set(str("From: \xE5\xA0\xB1\xE5\x91\x8A <ann@example.com>\r\nTo: me@example.org\r\n"
                                       "Subject: Preview \xF0\x9F\x93\xA7\r\n\r\nbody\r\n"));
    EXPECT_TRUE(main_command_dispatch(COMMAND_PREVIEW_TEST_EMAIL, 0));
    ASSERT_EQ(g_preview.shown, 1);
    EXPECT_EQ(g_preview.title, u"Preview Test Email");
    // The 4-byte UTF-8 character of the raw header must arrive as one surrogate pair, not as
    // separate bytes.
    EXPECT_EQ(g_preview.subject, u"Preview \U0001F4E7");
    EXPECT_NE(g_preview.from.find(u"ann@example.com"), std::u16string::npos);
    EXPECT_EQ(g_preview.temp, text(client_temp_folder()));
    EXPECT_EQ(g_preview.owner, &w);
    // The test e-mail is left as it was.
    EXPECT_NE(text(s.text("ScriptTest")).find("Subject: Preview"), std::string::npos);
    control_message_hook_set(before_message);
    test_email_preview_hook_set(before);
}

struct ComposeSeen {
    int shown = 0;
    std::u16string title, subject, send_text;
    // Starts as true so that the later check for false can pass only if the hook really wrote it.
    bool dsn_offered = true;
    // Chosen by the test before the dispatch: 1 makes the hook edit and save, and another value is
    // returned at once as if the window were closed.
    int answer = 0;
};
ComposeSeen g_compose;
// Plays the user in the compose window. It records what the window shows before touching it, so
// the recorded subject is the one loaded from the test e-mail.
int save_emptied(TemplateComposeWindow& w)
{
    ++g_compose.shown;
    g_compose.title = kx::pf_utf16_string(text(w.title));
    g_compose.subject = w.subject_field.units_get();
    g_compose.send_text = u"";
    { kx::String t; g_compose.send_text = test_world::ustr(w.send_button.text_get_wide(t)); }
    g_compose.dsn_offered = w.dsn_option_shown != 0;
    if (g_compose.answer != 1)
        return g_compose.answer;
    // Saved as the user leaves it: From and To emptied, nothing checked.
    (void)w.from_field.text_set_w(u"");
    (void)w.to_field.text_set_w(u"");
    (void)w.subject_field.text_set_w(u"Composed \u00e9t\u00e9");
    // Checked although the option is not offered, so the later search for X-DSN proves that the
    // header is left out even then.
    w.dsn_check.checked_set(true);
    // An empty text body beside a filled HTML one is the case in which a text part could be made
    // from the HTML; the test expects none.
    w.text_body_set(u"");
    w.html_body_set("<html><body><p>Made <b>here</b></p></body></html>");
    // Answers 1 only if the send succeeded, so a failed one counts as closed without saving.
    return w.send() ? 1 : 0;
}

TEST_F(ScriptTestTest, ComposeTestEmailKeepsTheSavedMessageAsTheTestEmail)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    script_test_install();
    const TestEmailComposeFn before = test_email_compose_hook_set(save_emptied);
    ClientSettings& s = *email_client().settings;
    const char* const original = "From: ann@example.com\r\nTo: me@example.org\r\nSubject: Before\r\n\r\nbody\r\n";
    s.find("ScriptTest")->text_set(str(original));
    // Closed without saving: the test e-mail stays.
    g_compose = ComposeSeen{};
    EXPECT_TRUE(main_command_dispatch(COMMAND_COMPOSE_TEST_EMAIL, 0));
    ASSERT_EQ(g_compose.shown, 1);
    EXPECT_EQ(g_compose.title, u"Compose Test Email");
    EXPECT_EQ(g_compose.subject, u"Before");
    EXPECT_EQ(g_compose.send_text, u"Save");
    EXPECT_FALSE(g_compose.dsn_offered);
    // Compared in full, so even a rebuilt message with the same meaning would fail.
    EXPECT_EQ(text(s.text("ScriptTest")), original);
    // Saved: the built message is the test e-mail, without X-DSN and
    // without a text part made from the HTML; the window's settings went
    // to its file.
    g_compose = ComposeSeen{};
    // Set after the reset above, which puts the answer back to 0.
    g_compose.answer = 1;
    EXPECT_TRUE(main_command_dispatch(COMMAND_COMPOSE_TEST_EMAIL, 0));
    ASSERT_EQ(g_compose.shown, 1);
    const std::string kept = text(s.text("ScriptTest"));
    // The accented subject is not ASCII, so it must be stored as an encoded word, which begins
    // with "=?".
    EXPECT_NE(kept.find("Subject: =?"), std::string::npos) << kept;
    EXPECT_NE(kept.find("<b>here</b>"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("X-DSN"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("text/plain"), std::string::npos) << kept;
    // The saved text has to pass the same check as a typed one, or the other test commands would
    // refuse it although From and To were emptied.
    EXPECT_TRUE(test_email_is_mime(s.text("ScriptTest")));
    EXPECT_TRUE(path_exists(compose_test_path().data)) << text(compose_test_path());
    test_email_compose_hook_set(before);
}

} // namespace
