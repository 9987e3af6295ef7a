// The Insert Variable and Insert Q-Merge Function choosers headless: the
// lists each template kind gets and their order, the chooser as the user
// sees it (title, prompt, size, help), the insertion at the caret (a
// variable as a field, a function as plain text, a selection replaced,
// Cancel leaving the text alone), and the client's compose window sending
// its buttons' commands to them.

#include "client/compose/template_insert.h"

#include "client/client_dat.h"
#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/compose/client_compose_window.h"
#include "client/htmledit/rove_vavaor_pane.h"
#include "client/contacts/contact.h"
#include "client/email_client.h"
#include "client/script/incoming_script.h"
#include "controls/edit/kx_editbox.h"
#include "dialogs/kx_choice_windows.h"
#include "system/process/kx_pump.h"
#include "window/kx_menu.h"
#include "tests/client/support/client_world.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// The search is linear and case-sensitive. The lists are ordered without regard to case, so a
// plain binary search by operator< could miss a name that is there.
bool has(const std::vector<std::string>& v, const std::string& name)
{
    return std::find(v.begin(), v.end(), name) != v.end();
}

// rfind with position 0 can match only at the start of the name, so "Original" counts
// "OriginalFrom" but not a name that merely contains the word further on.
int count_prefix(const std::vector<std::string>& v, const std::string& prefix)
{
    return int(std::count_if(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// Folds A to Z only and leaves other bytes alone. The string is taken by value, so the caller's
// name keeps its case for the exact comparison and the failure message.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Each name after the one before it: ignoring case, then exactly, never
// the same twice.
void expect_sorted(const std::vector<std::string>& v)
{
    // Starting at 1 lets an empty or one-name list pass without reading before the first entry.
    for (size_t i = 1; i < v.size(); ++i) {
        const std::string a = lower(v[i - 1]), b = lower(v[i]);
        // Both comparisons are strict, so two equal neighbours fail: that is how a repeated name
        // is caught. "A" before "a" passes through the second half, since the two fold alike and
        // 'A' (65) is less than 'a' (97).
        EXPECT_TRUE(a < b || (a == b && v[i - 1] < v[i])) << v[i - 1] << " before " << v[i];
    }
}

TEST(TemplateVariableNames, EachTemplateKindListsItsVariables)
{
    // One row per list: the index goes straight to template_variable_names, and the names need
    // only be a sample, because the count and the order are checked over the whole list.
    struct Case {
        int index;
        std::vector<std::string> present, absent;
        int originals; // names beginning "Original"
    };
    // The key is read from the contact field table, so renaming the first field does not break the
    // rows that use it.
    const std::string contact_key = contact_field_def(0)->key;
    // The row with 17 "Original" names is also the one that must lack OriginalMIME; the rows with
    // 18 have it. The index -1 is a valid request with its own list, not an error.
    const Case cases[] = {
        {5,
         {"Subject", "Clipboard", "FriendlyName", "FromEmail", "CR", "NULL", "TRUE", "FALSE"},
         {"To", "FullName1"},
         0},
        {2, {"To", "ToEmail", "ToUser", "Subject", "OriginalFrom", "OriginalReply", "OriginalMIME"}, {"FullName1"}, 18},
        {6, {"FullName1", "FullName4", "From", contact_key}, {"Subject", "Clipboard", "To", "OriginalFrom"}, 0},
        {4, {"Subject", "FullName2", contact_key}, {"To"}, 0},
        {3, {"OriginalBody"}, {"OriginalMIME", "To"}, 17},
        {1, {"OriginalMIME"}, {"To"}, 18},
        {7, {"OriginalMIME"}, {"To"}, 18},
        {0, {"Subject", "LocalDir"}, {"To"}, 0},
        {-1, {"Message", "IncomingDelete", "SpamScore", "Address", "CR"}, {"FriendlyName", "Subject", "FromEmail"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const std::vector<std::string> names = template_variable_names(c.index);
        for (const std::string& n : c.present)
            EXPECT_TRUE(has(names, n)) << n;
        for (const std::string& n : c.absent)
            EXPECT_FALSE(has(names, n)) << n;
        // The count is exact, so an "Original" name added to or lost from a list fails here even
        // when no row mentions it.
        EXPECT_EQ(count_prefix(names, "Original"), c.originals);
        expect_sorted(names);
    }
    // The mass mailing lists every contact field and the four full names.
    const std::vector<std::string> mass = template_variable_names(6);
    for (int f = 0; f < CONTACT_FIELD_COUNT; ++f)
        EXPECT_TRUE(has(mass, contact_field_def(f)->key)) << contact_field_def(f)->key;
    // The exact total catches a name that is extra or missing but not looked for above. It follows
    // CONTACT_FIELD_COUNT, so a new contact field needs no change here, while another new variable
    // does.
    EXPECT_EQ(mass.size(), size_t(4 + 12 + CONTACT_FIELD_COUNT + 4));
}

TEST(TemplateVariableNames, SortIgnoresCaseThenOrdersExactlyAndKeepsANameOnce)
{
    // Eight names go in and seven come out: the second "a" is dropped, while "A" and "a" both stay
    // because they differ exactly.
    std::vector<std::string> v = {"b", "CR", "A", "Clipboard", "a", "B", "a", "Color"};
    template_names_sort(v);
    // "CR" comes last because the folded letters l, o, r decide among the C names. A plain byte
    // order would put it before "Clipboard", as 'R' (82) is less than 'l' (108).
    EXPECT_EQ(v, (std::vector<std::string>{"A", "a", "B", "b", "Clipboard", "Color", "CR"}));
    const std::vector<std::string> reply = template_variable_names(2);
    ASSERT_GE(reply.size(), 3u);
    // "Clipboard" and "Company"-like names come before "CR", as a reader
    // looks them up.
    const auto at = [&](const char* n) { return std::find(reply.begin(), reply.end(), n) - reply.begin(); };
    // This pair tells the two orders apart in a real list: compared byte by byte, "CR" would come
    // first.
    EXPECT_LT(at("Clipboard"), at("CR"));
    EXPECT_LT(at("FALSE"), at("FriendlyName"));
}

TEST(TemplateFunctionNames, EachSelectorListsItsInterpretersFunctions)
{
    const std::vector<std::string> incoming = template_function_names(TEMPLATE_FUNCTIONS_INCOMING_SCRIPT);
    const std::vector<std::string> compose = template_function_names(TEMPLATE_FUNCTIONS_COMPOSE);
    // The selector 0 asks for neither interpreter, which leaves the functions that belong to no
    // special context, such as str_trim.
    const std::vector<std::string> plain = template_function_names(0);
    struct Case {
        // The rows point at the three vectors above instead of copying them, so those must stay
        // alive and unchanged while the table is in use.
        const std::vector<std::string>* list;
        const char* note;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {&incoming,
         "incoming",
         {"imap_move", "trust_address", "incoming_get_ip", "str_trim"},
         {"signature", "setcp", "db_get"}},
        {&compose,
         "compose",
         {"signature", "setcp", "salutation", "custom_field", "str_trim", "date_format"},
         {"imap_move", "db_get"}},
        {&plain, "neither", {"str_trim"}, {"imap_move", "signature", "db_get"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        for (const std::string& n : c.present)
            EXPECT_TRUE(has(*c.list, n)) << n;
        for (const std::string& n : c.absent)
            EXPECT_FALSE(has(*c.list, n)) << n;
        // The removed built-ins never appear, the tables' own ones aside
        // (the incoming script and compose give their own sounds).
        for (const char* removed : CLIENT_REMOVED_BUILTINS)
            if (std::string(removed).rfind("sound_", 0) != 0) {
                EXPECT_FALSE(has(*c.list, removed)) << removed;
            }
        expect_sorted(*c.list);
    }
    // The loop above skips the names beginning "sound_", so they are checked here: compose has
    // sound_play from its own table, and the plain list does not have it.
    EXPECT_TRUE(has(compose, "sound_play"));
    EXPECT_FALSE(has(plain, "sound_play"));
}

TEST(TemplateFieldInsert, CodeBlocksAreFoundAsTheTemplateLanguageReadsThem)
{
    struct Case {
        const char16_t* text;
        // An offset in UTF-16 units that lies between characters: 0 is before the first one, and
        // the text's length is after the last.
        int32_t position;
        bool inside;
    };
    // In "Hello [[x" the brackets are units 6 and 7 and x is unit 8, so 9 is the end of the text,
    // still inside a block that was never closed. In "Hello [[x]] there" the block ends after unit
    // 10, so 8 is inside and 15 is outside.
    const Case cases[] = {
        {u"Hello [[x", 9, true},  {u"Hello [[x]] there", 15, false}, {u"Hello [[x]] there", 8, true},
        {u"[[ \"]]\" ", 8, true}, // a "]]" inside a string ends nothing
        {u"[[[ x", 5, false},     // three brackets open nothing
        {u"a[b [[c", 7, true},    // a single bracket is passed over
        {u"[[x", 0, false},
    };
    for (const Case& c : cases) {
        // The text is narrowed unit by unit for the trace, which is right only while the cases
        // stay plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " @ " +
                     std::to_string(c.position));
        EXPECT_EQ(qmerge_position_in_code(c.text, c.position), c.inside);
    }
}

// The chooser run over a window: what it showed, and the entry the test
// picks by its text ("" cancels).
struct Shown {
    std::string title, prompt, help_file, help_topic;
    double fx = 0, fy = 0;
    std::vector<std::string> entries;
    // Kept only to compare addresses with client_template_icon; the test does not own the icon.
    kx::Icon* icon = nullptr;
};

class InsertChooserTest : public kx::prompt_world::PromptTest {
public:
    // Holds the latest chooser alone, while times_shown keeps adding up over a whole test.
    Shown shown;
    int times_shown = 0;
    // Sets the answer in advance, so it must be called before the chooser opens. The hook stays in
    // place until it is replaced, and a later chooser without a new call gets the same answer.
    void answer_with(const std::string& pick)
    {
        // pick is captured by value because the hook runs after this method has returned, when the
        // caller's temporary string is gone.
        kx::prompt_world::g_on_shown = [this, pick](kx::WindowBase& win) {
            // The cast is unchecked, so while this hook is set the test may open nothing but list
            // choosers.
            auto& choice = static_cast<kx::ListChoiceWindow&>(win);
            ++times_shown;
            // Without the reset the entries would be appended to those of the chooser before.
            shown = Shown();
            shown.title = kx::prompt_world::narrow(choice.title);
            kx::String prompt;
            choice.prompt.text_get(prompt);
            shown.prompt = kx::prompt_world::narrow(prompt);
            shown.help_file = kx::prompt_world::narrow(choice.help_document);
            shown.help_topic = kx::prompt_world::narrow(choice.help_topic);
            shown.icon = choice.icon;
            shown.fx = choice.placement.fx;
            shown.fy = choice.placement.fy;
            int found = -1;
            for (int i = 0; i < choice.list.count(); ++i) {
                const std::u16string u = choice.list.entry_text_get_wide(i);
                shown.entries.push_back(std::string(u.begin(), u.end()));
                if (shown.entries.back() == pick)
                    found = i;
            }
            // A name that is not in the list cancels as well, so a misspelt pick shows up as an
            // unchanged text and does not leave the chooser open.
            if (pick.empty() || found < 0) {
                choice.cancel_button.click();
                return;
            }
            (void)choice.list.select(found, kx::LIST_EVENT_PROGRAM);
            choice.ok_button.click();
        };
    }
};

TEST_F(InsertChooserTest, TheVariableChooserShowsTheListAndInsertsAFieldAtTheCaret)
{
    kx::Editbox e;
    e.multiline_set(true);
    put(e, kx::Rect(10, 10, 300, 200));
    // The caret at 5 stands between the space and the comma, with text on both sides, so an
    // insertion at the start or the end would be noticed.
    e.text_set_w(u"Dear , thanks");
    (void)e.caret_move(5, true);
    answer_with("FromName");
    EXPECT_TRUE(template_variable_choose(&e, 5));
    EXPECT_EQ(shown.title, "Insert Variable");
    EXPECT_EQ(shown.prompt, "Choose the variable to insert.");
    EXPECT_EQ(shown.help_file, "help37129.qdfc");
    EXPECT_EQ(shown.help_topic, "template variables");
    EXPECT_DOUBLE_EQ(shown.fx, 68);
    EXPECT_DOUBLE_EQ(shown.fy, 26.4);
    // The entries are compared whole and in order, so the chooser may neither re-sort nor filter
    // the list.
    EXPECT_EQ(shown.entries, template_variable_names(5));
    EXPECT_EQ(e.units_get(), u"Dear [[FromName]], thanks");
    // The caret ends after the inserted field: 5 plus the 12 units of "[[FromName]]" is 17.
    EXPECT_EQ(e.caret, 17);
}

TEST_F(InsertChooserTest, InsertionReplacesTheSelectionAndCancelChangesNothing)
{
    struct Case {
        const char* note;
        bool function;
        const char16_t* text;
        int32_t from, to; // selection (from == to: the caret)
        const char* pick; // "" cancels
        const char16_t* want;
    };
    // In "[[uppercase()]]" the offset 12 lies between the parentheses, already inside code, so
    // Subject gets no brackets of its own. A function gets its parentheses but never brackets
    // here, even outside code: "x" becomes "xstr_trim()".
    const Case cases[] = {
        {"a variable replaces the selection", false, u"Hi NAME!", 3, 7, "FromFirstName", u"Hi [[FromFirstName]]!"},
        {"inside code a variable goes in bare", false, u"[[uppercase()]]", 12, 12, "Subject",
         u"[[uppercase(Subject)]]"},
        {"a function goes in as plain text", true, u"x", 1, 1, "str_trim", u"xstr_trim()"},
        {"a function replaces the selection", true, u"[[abc]]", 2, 5, "signature", u"[[signature()]]"},
        {"Cancel: nothing", false, u"Hi NAME!", 3, 7, "", u"Hi NAME!"},
        {"Cancel: nothing (functions)", true, u"keep", 4, 4, "", u"keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A new edit box for each row keeps the text, caret and selection of one case out of the
        // next.
        kx::Editbox e;
        e.multiline_set(true);
        put(e, kx::Rect(10, 10, 300, 200));
        e.text_set_w(c.text);
        if (c.from == c.to)
            (void)e.caret_move(c.from, true);
        else
            e.selection_set(c.from, c.to);
        answer_with(c.pick);
        const bool done =
            c.function ? template_function_choose(&e, TEMPLATE_FUNCTIONS_COMPOSE) : template_variable_choose(&e, 2);
        // The chooser returns true exactly when something was inserted; an empty pick makes the
        // right side false.
        EXPECT_EQ(done, *c.pick != 0);
        EXPECT_EQ(e.units_get(), c.want);
        // These hold for the cancelled row too, since the hook records the window before it clicks
        // Cancel.
        if (c.function) {
            EXPECT_EQ(shown.title, "Insert Q-Merge Function");
            EXPECT_EQ(shown.prompt, "Choose the function to insert.");
            EXPECT_EQ(shown.help_topic, "functions");
            EXPECT_EQ(shown.entries, template_function_names(TEMPLATE_FUNCTIONS_COMPOSE));
        }
    }
}

TEST_F(InsertChooserTest, TheButtonsCarryTheirCommandsAndTips)
{
    for (bool with_default : {false, true}) {
        kx::Editbox e;
        template_editbox_buttons_add(&e, with_default);
        // This has to stop the test on failure: the loop below indexes want, which has three rows,
        // by the box's own button count.
        ASSERT_EQ(e.feature_buttons.count, with_default ? 3 : 2);
        const struct {
            const char* text;
            int32_t command;
            const char* tip;
        } want[] = {{"Insert Variable", 11009, "Insert a predefined variable."},
                    {"Insert Function", 16451, "Insert a Q-Merge function."},
                    {"Load Default", 11154, "Replace the current template with the default template."}};
        for (int i = 0; i < e.feature_buttons.count; ++i) {
            kx::ButtonControl* b = e.feature_button_get(i);
            kx::String text, tip;
            b->text_get(text);
            b->tip_text_get(tip);
            EXPECT_EQ(kx::prompt_world::narrow(text), want[i].text);
            EXPECT_EQ(b->command, want[i].command);
            // The tip need only contain the sentence, so other text around it is allowed.
            EXPECT_NE(kx::prompt_world::narrow(tip).find(want[i].tip), std::string::npos) << want[i].tip;
        }
    }
}

// The client's compose window: its body's button and the commands 11009
// and 16451 reach the choosers with the mass mailing's variables and the
// compose functions.
class ComposeInsertTest : public InsertChooserTest {
public:
    client_test::ClientWorld client;
    // The global email client is given a plain pointer to this member, so it must be taken back
    // before the fixture is destroyed.
    ClientSettings settings;
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the client's part always runs
        // inside a working prompt world.
        InsertChooserTest::SetUp();
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        client_dat_reset();
    }
    void TearDown() override
    {
        // Cleared while settings is still alive; otherwise the global client would keep a pointer
        // to a destroyed object for the tests that follow.
        email_client().settings = nullptr;
        client_dat_reset();
        InsertChooserTest::TearDown();
    }
};

TEST_F(ComposeInsertTest, TheBodysButtonAndTheCommandsOpenTheChoosers)
{
    ClientComposeWindow w;
    ASSERT_TRUE(w.window_setup(nullptr, "Compose Mass Mail"));
    kx::messages_pump_no_input();
    w.template_mode_set(true);
    w.template_mode_set(true); // the buttons come once
    // Insert Variable, Insert Function and the mass mailing's Load Default.
    ASSERT_EQ(w.text_body.feature_buttons.count, 3);
    w.text_body.text_set_w(u"Hello ");
    (void)w.text_body.caret_move(6, true);

    answer_with("FirstName");
    // After a button click the messages are pumped before the checks. The direct call to command
    // further down is checked at once.
    w.text_body.feature_button_get(0)->click();
    kx::messages_pump_no_input();
    EXPECT_EQ(times_shown, 1);
    EXPECT_EQ(shown.title, "Insert Variable");
    EXPECT_EQ(shown.entries, template_variable_names(6));
    EXPECT_EQ(shown.icon, client_template_icon(CLIENT_VARIABLE_PICTURE)) << "the variable icon";
    EXPECT_EQ(w.text_body.units_get(), u"Hello [[FirstName]]");

    answer_with("setcp");
    w.text_body.feature_button_get(1)->click();
    kx::messages_pump_no_input();
    EXPECT_EQ(times_shown, 2);
    EXPECT_EQ(shown.title, "Insert Q-Merge Function");
    EXPECT_EQ(shown.icon, client_template_icon(CLIENT_FUNCTION_PICTURE)) << "the function icon";
    // Without this the icon comparison would also pass when both sides are null.
    EXPECT_NE(shown.icon, nullptr);
    // The first insertion left the caret after the field, so the function lands there, as plain
    // text and without brackets.
    EXPECT_EQ(w.text_body.units_get(), u"Hello [[FirstName]]setcp()");

    // The commands act on the focused control.
    (void)w.subject_field.focus_set(true);
    // If the focus were elsewhere the command would insert into another field, and the checks
    // after it would mean nothing.
    ASSERT_EQ(w.focused_control_get(), &w.subject_field);
    answer_with("signature");
    w.command(TEMPLATE_COMMAND_INSERT_FUNCTION);
    EXPECT_EQ(times_shown, 3);
    EXPECT_EQ(w.subject_field.units_get(), u"signature()");
    // Cancel leaves the body as it was.
    answer_with("");
    w.text_body.feature_button_get(0)->click();
    kx::messages_pump_no_input();
    EXPECT_EQ(w.text_body.units_get(), u"Hello [[FirstName]]setcp()");
}

TEST_F(ComposeInsertTest, TemplateModeOpensTheMenusWithTheInsertEntries)
{
    ClientComposeWindow w;
    ASSERT_TRUE(w.window_setup(nullptr, "Compose Mass Mail"));
    kx::messages_pump_no_input();
    // Fills a new menu on each call, so it shows the state of the moment and can be used before
    // and after a mode change. A menu with fewer than three entries gives a shorter list, which
    // then differs from inserts.
    const auto first = [](kx::Control& c) {
        kx::Menu menu;
        (void)c.context_menu_fill(menu, 0, 0);
        std::vector<std::string> out;
        for (int i = 0; i < menu.count() && i < 3; ++i)
            out.push_back(menu.at(i)->is_separator() ? "-" : kx::prompt_world::narrow(menu.at(i)->text_get()));
        return out;
    };
    // The menu puts the function first, the reverse of the buttons, and the separator sets the
    // pair apart from the control's usual entries.
    const std::vector<std::string> inserts = {"Insert function", "Insert variable", "-"};
    EXPECT_NE(first(w.text_body), inserts) << "not outside template mode";
    EXPECT_EQ(w.text_body.feature_buttons.count, 0);
    w.template_mode_set(true);
    EXPECT_EQ(first(w.text_body), inserts);
    EXPECT_EQ(first(w.subject_field), inserts);
    {
        // Each with its icon.
        kx::Menu menu;
        (void)w.text_body.context_menu_fill(menu, 0, 0);
        // Entries 0 and 1 are read next, so a shorter menu must end the test here.
        ASSERT_GE(menu.count(), 2);
        EXPECT_EQ(menu.at(0)->icon, client_template_icon(CLIENT_FUNCTION_PICTURE));
        EXPECT_EQ(menu.at(1)->icon, client_template_icon(CLIENT_VARIABLE_PICTURE));
        EXPECT_NE(menu.at(0)->icon, nullptr);
    }
    // Template mode alone is not enough: the From field does not get the entries.
    EXPECT_NE(first(w.from_field), inserts);
    w.subject_field.enabled_set(false);
    EXPECT_NE(first(w.subject_field), inserts) << "a disabled field";
    w.template_mode_set(false);
    EXPECT_NE(first(w.text_body), inserts);
    // The entry's command reaches the chooser for the field it was opened on.
    w.template_mode_set(true);
    // Emptying the body lets the check below compare the whole text.
    w.text_body.text_set_w(u"");
    answer_with("FromEmail");
    EXPECT_TRUE(w.text_body.command_send(TEMPLATE_COMMAND_INSERT_VARIABLE, 0));
    // A count of one also shows that filling the menus earlier opened no chooser.
    EXPECT_EQ(times_shown, 1);
    EXPECT_EQ(w.text_body.units_get(), u"[[FromEmail]]");

    // The HTML body's editor offers them too, and takes the chosen tag at
    // its caret: wrapped outside code, bare inside it.
    RoveVavaor& editor = w.html_body.editor_get();
    EXPECT_EQ(first(editor), inserts);
    ASSERT_EQ(editor.html_set("<html><body><p>Dear </p></body></html>"), BH_S_OK);
    // Selecting everything and collapsing to the end puts the caret after "Dear ", where the tag
    // is expected.
    editor.host().select_all();
    (void)editor.host().selection_collapse(false);
    answer_with("FirstName");
    EXPECT_TRUE(editor.command_send(TEMPLATE_COMMAND_INSERT_VARIABLE, 0));
    EXPECT_EQ(times_shown, 2);
    EXPECT_EQ(shown.icon, client_template_icon(CLIENT_VARIABLE_PICTURE));
    std::string html;
    ASSERT_TRUE(editor.html_get(html));
    // Searched for and not compared whole, because the editor may write the markup around the text
    // in its own way.
    EXPECT_NE(html.find("Dear [[FirstName]]"), std::string::npos) << html;
    answer_with("setcp");
    EXPECT_TRUE(editor.command_send(TEMPLATE_COMMAND_INSERT_FUNCTION, 0));
    ASSERT_TRUE(editor.html_get(html));
    // Unlike the plain edit boxes, the HTML editor wraps a function chosen outside code: the same
    // pick gave "setcp()" in the text body and gives "[[setcp()]]" here.
    EXPECT_NE(html.find("Dear [[FirstName]][[setcp()]]"), std::string::npos) << html;
}

} // namespace
