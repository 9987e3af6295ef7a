// The settings wizard headless: the buttons each page enables, every
// validation message at its field in order, pages that depend on earlier
// answers skipped both ways, the "no more" error, a conditional first page
// keeping the user where they are, Alt+Right and Alt+Left, the values
// copied from other controls, and what Finish and Cancel answer.

#include "dialogs/kx_wizard.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_radio_button.h"

#include "tests/dialogs/prompt_world.h"
#include "window/kx_control_message.h"

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using prompt_world::narrow;
using prompt_world::PromptTest;

// Runs settings wizards page by page. g_on_shown is called when a page comes up and makes the next
// press from a prepared list, while the tests note page indexes, titles, button states or field
// values and compare the sequences after Wizard::run, which returns true when cancelled and false
// when finished. Validation messages travel through the control message hook to balloon_recorder
// and collect in g_balloons, a global that the fixture clears before a test. Pages built by hand
// get their fields first and controls_build last.
std::vector<std::string> g_balloons;
void balloon_recorder(const ControlMessageRequest& r)
{
    std::string s;
    // Reads up to the terminating zero and narrows each unit, which suits the ASCII messages
    // compared here.
    for (const char16_t* p = r.text; *p; ++p)
        s.push_back(char(*p));
    g_balloons.push_back(s);
}

class WizardTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        g_balloons.clear();
        // The hook is global, so the one it replaces is kept and put back in TearDown.
        previous_balloon = control_message_hook_set(balloon_recorder);
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the hook first, then the base fixture.
        control_message_hook_set(previous_balloon);
        PromptTest::TearDown();
    }
    ControlMessageHook previous_balloon = nullptr;
};

// Presses the page's button by its place after Previous (0 Previous, 1
// Next, 2 Finish, 3 Cancel).
void press(WindowBase& win, int place)
{
    // The cast is unchecked, so win must be a wizard page.
    auto& page = static_cast<WizardWindow&>(win);
    // previous_button is an index and the other buttons follow it, so place 2 addresses
    // previous_button + 2, Finish.
    page.button_pressed(page.previous_button + place);
}

// True means enabled, the reverse of the CONTROL_DISABLED flag it is read from. Cancel is left
// out, as no row expects it to change.
struct ButtonStates {
    bool previous, next, finish;
    // Lets whole vectors of states be compared in one expectation.
    bool operator==(const ButtonStates&) const = default;
};

ButtonStates states_of(WizardWindow& p)
{
    return {!p.previous_button_get()->flag_test(CONTROL_DISABLED), !p.next_button()->flag_test(CONTROL_DISABLED),
            !p.button_at(p.previous_button + 2)->flag_test(CONTROL_DISABLED)};
}

TEST_F(WizardTest, TheButtonsEachPageEnablesAndWhatFinishAndCancelAnswer)
{
    // presses, states and captions run in step, with one entry for a page each time it is shown.
    // Coming back to a page therefore adds another entry.
    struct Row {
        const char* note;
        int pages;
        bool finish_on_last_only;
        std::vector<int> presses; // one per page shown
        std::vector<ButtonStates> states;
        std::vector<std::string> captions;
        bool cancelled;
    };
    // Previous is off on the first page and Next on the last. Finish is on throughout unless the
    // flag limits it to the last page. In the final row the presses 1, 0, 3 show pages 1, 2 and 1
    // again, which gives the three captions.
    const std::vector<Row> rows = {
        {"one page, Finish", 1, false, {2}, {{false, false, true}}, {"Setup #1 of 1"}, false},
        {"one page, Cancel", 1, false, {3}, {{false, false, true}}, {"Setup #1 of 1"}, true},
        {"three pages walked, Finish on the last only",
         3,
         true,
         {1, 1, 2},
         {{false, true, false}, {true, true, false}, {true, false, true}},
         {"Setup #1 of 3", "Setup #2 of 3", "Setup #3 of 3"},
         false},
        {"Next then Previous then Cancel", 2, false, {1, 0, 3}, {{false, true, true}, {true, false, true}, {false, true, true}},
         {"Setup #1 of 2", "Setup #2 of 2", "Setup #1 of 2"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Wizard wz;
        wz.init(&w, "Setup");
        // Set before run, so that the first page already comes up with Finish disabled.
        if (r.finish_on_last_only)
            wz.flags |= WIZARD_FINISH_ON_LAST_ONLY;
        for (int i = 0; i < r.pages; ++i)
            wz.page_add_fields({{"'A page';", 0, 0}});
        size_t shown = 0;
        std::vector<ButtonStates> states;
        std::vector<std::string> captions;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            auto& page = static_cast<WizardWindow&>(win);
            // State and title are taken before the press, which may close the page.
            states.push_back(states_of(page));
            captions.push_back(narrow(win.title));
            // If a page shows up more often than planned, this fails the test instead of reading
            // past the end of presses.
            ASSERT_LT(shown, r.presses.size());
            press(win, r.presses[shown++]);
        };
        EXPECT_EQ(wz.run(), r.cancelled);
        EXPECT_EQ(states, r.states);
        EXPECT_EQ(captions, r.captions);
    }
    // Without a parent nothing runs and the run counts as cancelled.
    Wizard orphan;
    orphan.init(nullptr, "Setup");
    orphan.page_add_fields({{"'A page';", 0, 0}});
    EXPECT_TRUE(orphan.run());
}

TEST_F(WizardTest, EachValidationMessageAtItsField)
{
    // One field per row: flags chooses the checks, typed is its content, and message is the single
    // balloon expected.
    struct Row {
        uint32_t flags;
        const char* typed;
        const char* message; // null: passes
    };
    // An empty field fails the email check but passes the domain check, so the former implies an
    // entry and the latter does not. Spaces and tabs alone count as blank. For a positive integer,
    // "1a" is reported for its letter and "0" for its value. With two flags on an empty field, the
    // blank message wins and the number check adds no second balloon.
    const Row rows[] = {
        {WIZARD_REQUIRED, "", "This field cannot be left blank."},
        {WIZARD_REQUIRED, " \t", "This field cannot be left blank."},
        {WIZARD_REQUIRED, "x", nullptr},
        {WIZARD_NO_SPACES, "a b", "This field cannot contain spaces."},
        {WIZARD_EMAIL, "", "This field must contain a valid email address."},
        {WIZARD_EMAIL, "no address", "This field must contain a valid email address."},
        {WIZARD_EMAIL, "user@example.com", nullptr},
        {WIZARD_DOMAIN, "", nullptr},
        {WIZARD_DOMAIN, "not a domain", "This field must contain a valid domain name."},
        {WIZARD_DOMAIN, "mail.example.com", nullptr},
        {WIZARD_DOMAIN_LIST, "example.com, bad domain", "This field must contain a valid domain name."},
        {WIZARD_DOMAIN_OR_IP, "192.168.1.1", nullptr},
        {WIZARD_DOMAIN_OR_IP, "bad host!", "This field must contain a valid domain name or IP address."},
        {WIZARD_FILE_PATH, "a|b", "This filepath is not legal syntax."},
        {WIZARD_FILE_NAME, "a/b", "This filename is not legal syntax."},
        {WIZARD_PATH, "a<b", "This path is not legal syntax."},
        {WIZARD_FILE_EXISTS, "/no/such/file.txt", "This file does not exist."},
        {WIZARD_FOLDER_EXISTS, "/no/such/folder", "This folder does not exist."},
        {WIZARD_FOLDER_EXISTS, "/tmp", nullptr},
        {WIZARD_POSITIVE, "0", "This field must contain a positive integer."},
        {WIZARD_POSITIVE, "1a", "This field can only contain digits."},
        {WIZARD_POSITIVE, "12", nullptr},
        {WIZARD_REQUIRED | WIZARD_POSITIVE, "", "This field cannot be left blank."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.flags) + " \"" + r.typed + "\"");
        Wizard wz;
        wz.init(&w, "Setup");
        WizardWindow* p = wz.page_add();
        p->text_add("Name:", FORM_NEW_ROW);
        // Stands ahead of the tested field, so that the focus check below can tell the failing
        // field from the first one on the page.
        Editbox* first = p->editbox_add(0); // passes whatever it holds
        Editbox* e = p->editbox_add(r.flags);
        p->controls_build();
        // Rows share the global list, so it is emptied within the loop and not just in SetUp.
        g_balloons.clear();
        bool stayed = false;
        Control* focus = nullptr;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            first->text_set("anything");
            e->text_set(r.typed);
            press(win, 2); // Finish validates as Next does
            // After a refused Finish the page is still open; after an accepted one it has closed.
            stayed = open(win);
            focus = win.focused_control_get();
            // A page that stayed open must be ended here, as the lambda has no further press to
            // make.
            if (stayed)
                win.command_post(11022);
        };
        const bool cancelled = wz.run();
        if (r.message) {
            // Comparing the whole vector also proves that just one balloon appeared.
            EXPECT_EQ(g_balloons, std::vector<std::string>{r.message});
            EXPECT_TRUE(stayed);
            // The refused field takes the focus, so the user can correct it directly.
            EXPECT_EQ(focus, e);
        } else {
            EXPECT_TRUE(g_balloons.empty());
            EXPECT_FALSE(cancelled);
        }
    }
}

TEST_F(WizardTest, DependentPagesAreSkippedBothWays)
{
    // Page 0 holds a checkbox at form index 0; page 1 applies only when it
    // is checked; page 2 always.
    Wizard wz;
    wz.init(&w, "Setup");
    WizardWindow* p0 = wz.page_add();
    CheckboxControl* box = p0->checkbox_add("Use a server");
    p0->controls_build();
    WizardWindow* p1 = wz.page_add_fields({{"'Server';", 0, 0}});
    // The condition names a control by page index and by its position among that page's fields.
    // The checkbox is the sole field of page 0, hence 0 and 0.
    p1->if_checked_page = 0;
    p1->if_checked_control = 0;
    wz.page_add_fields({{"'Last';", 0, 0}});

    std::vector<int> seen;
    // With the box clear, Next goes from 0 past 1 to 2, and Previous goes from 2 past 1 back to 0.
    std::vector<int> presses = {1, 0, 3}; // Next, Previous, Cancel
    size_t at = 0;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        seen.push_back(static_cast<WizardWindow&>(win).index);
        press(win, presses[at++]);
    };
    EXPECT_TRUE(wz.run());
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 0}));

    // The same wizard is run a second time with the box checked. page_skipped then gives a new
    // answer for page 1, so the condition is evaluated when asked and not fixed when the page was
    // added.
    box->checked_set(true, CHECKED_SET_QUIET);
    EXPECT_FALSE(wz.page_skipped(1));
    seen.clear();
    // The lambda holds at and presses by reference, so resetting them is enough to reuse it for
    // the second run.
    at = 0;
    presses = {1, 1, 0, 0, 3};
    EXPECT_TRUE(wz.run());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 1, 0}));
}

TEST_F(WizardTest, NoMorePagesAndAConditionalFirstPageKeepTheUserWhereTheyAre)
{
    // Page 1 depends on a checkbox of page 0 that stays clear: Next on
    // page 0 finds no page and says so; the user stays on page 0.
    {
        Wizard wz;
        wz.init(&w, "Setup");
        WizardWindow* p0 = wz.page_add();
        p0->checkbox_add("More");
        p0->controls_build();
        WizardWindow* p1 = wz.page_add_fields({{"'More';", 0, 0}});
        p1->if_checked_page = 0;
        p1->if_checked_control = 0;
        std::vector<int> seen;
        // The second press is needed because page 0 is shown again after the error; Finish then
        // ends the run normally.
        std::vector<int> presses = {1, 2};
        size_t at = 0;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            seen.push_back(static_cast<WizardWindow&>(win).index);
            press(win, presses[at++]);
        };
        EXPECT_FALSE(wz.run());
        EXPECT_EQ(seen, (std::vector<int>{0, 0}));
        // A recorded box is its title and text joined by "|". Exactly one is expected.
        EXPECT_EQ(boxes(), std::vector<std::string>{std::string("Error|") + WIZARD_NO_MORE_PAGES});
    }
    // A first page that does not apply, reached from the second: Previous
    // keeps the user on the second page instead of ending the run.
    {
        Wizard wz;
        wz.init(&w, "Setup");
        WizardWindow* p0 = wz.page_add();
        CheckboxControl* box = p0->checkbox_add("Self");
        p0->controls_build();
        wz.page_add_fields({{"'Second';", 0, 0}});
        std::vector<int> seen;
        std::vector<int> presses = {1, 0, 3};
        size_t at = 0;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            seen.push_back(static_cast<WizardWindow&>(win).index);
            // Looked up before the press, because the condition has to change after page 1 is
            // shown and before Previous is handled.
            const int place = presses[at++];
            if (place == 0) {
                // Page 0 stops applying while the user is on page 1.
                box->checked_set(false, CHECKED_SET_QUIET);
                // Makes page 0 depend on its own checkbox, cleared just above, so that it no
                // longer applies.
                wz.pages[0]->if_checked_page = 0;
                wz.pages[0]->if_checked_control = 0;
            }
            press(win, place);
        };
        EXPECT_TRUE(wz.run());
        // The second 1 is page 1 shown again after Previous found nothing to go to; the third
        // press then cancels there.
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 1}));
    }
}

TEST_F(WizardTest, AltKeysPressTheButtonsAndValuesAreCopiedBeforeTheRun)
{
    Wizard wz;
    wz.init(&w, "Setup");
    wz.page_add_fields({{"'One';", 0, 0}});
    WizardWindow* p1 = wz.page_add();
    CheckboxControl* copy = p1->checkbox_add("Copied");
    Editbox* name = p1->editbox_add(0);
    p1->controls_build();
    wz.page_add_fields({{"'Three';", 0, 0}});

    // The sources are standalone controls that belong to no page; the wizard just reads their
    // values.
    CheckboxControl source_box;
    source_box.checked_set(true, CHECKED_SET_QUIET);
    Editbox source_edit;
    source_edit.text_set("copied text");
    // Indexes follow the order in which the fields were added: 0 is the checkbox, 1 the edit box.
    p1->controls[0].source = &source_box;
    // Inverts the copied state: the source is checked, so the page's box must come up clear.
    p1->controls[0].flags |= WIZARD_SOURCE_INVERT;
    p1->controls[1].source = &source_edit;

    std::vector<int> seen;
    // Alt+Right goes from 0 to 1, Alt+Enter from 1 to 2, Alt+Left from 2 back to 1, and Escape
    // cancels there. Alt+Enter thus acts as Next on a middle page.
    std::vector<std::pair<uint32_t, uint32_t>> keys = {
        {KEY_RIGHT, KEY_MOD_ALT}, {KEY_ENTER, KEY_MOD_ALT}, {KEY_LEFT, KEY_MOD_ALT}, {KEY_ESCAPE, 0}};
    size_t at = 0;
    // Starts as the opposite of the expected value, so the test fails if page 1 is never reached.
    bool copied_checked = true;
    std::string copied_text;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        const int index = static_cast<WizardWindow&>(win).index;
        seen.push_back(index);
        // Page 1 is shown twice and the later reading overwrites the first, so the comparison
        // covers the values after returning from page 2.
        if (index == 1) {
            copied_checked = copy->is_checked();
            String t;
            name->text_get(t);
            copied_text = narrow(t);
        }
        const auto [k, m] = keys[at++];
        // True means the page consumed the key.
        EXPECT_TRUE(win.key_hook(int32_t(k), m));
    };
    EXPECT_TRUE(wz.run()); // Escape cancels
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_FALSE(copied_checked);
    EXPECT_EQ(copied_text, "copied text");
}

// Choosing the radio button a field depends on ("Delete after" and its
// days) enables the field at once, and choosing the other one disables it
// again, without leaving the page.
TEST_F(WizardTest, ARadioButtonEnablesItsFieldAtOnce)
{
    Wizard wz;
    wz.init(&w, "Setup");
    // The first radio button starts checked and the edit field hangs on the second one, so the
    // field begins disabled.
    WizardWindow* p1 = wz.page_add_fields({{"radio { text='Delete immediately'; checked }", 0, 0},
                                           {"radio { text='Delete after'; widthgroup }", 0, 0},
                                           {"edit { text='5'; limit=4; depend_rb; samerow }", 0, 0}});
    std::vector<bool> enabled;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        // controls follows the order of the field strings above, and the unchecked casts rely on
        // it: two radio buttons, then the edit field.
        auto* now = static_cast<RadioControl*>(p1->controls[0].control);
        auto* later = static_cast<RadioControl*>(p1->controls[1].control);
        Control* days = p1->controls[2].control;
        // Sampled three times while the same page stays up: at the start, after choosing the
        // second button and after returning to the first.
        enabled.push_back(!days->flag_test(CONTROL_DISABLED));
        (void)later->checked_set(true, CHECKED_SET_USER);
        enabled.push_back(!days->flag_test(CONTROL_DISABLED));
        (void)now->checked_set(true, CHECKED_SET_USER);
        enabled.push_back(!days->flag_test(CONTROL_DISABLED));
        press(win, 3);
    };
    EXPECT_TRUE(wz.run());
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
}

// Escape with a page's drop-down list open closes the list alone: the page
// stays with what was typed, and only the next Escape cancels the wizard.
TEST_F(WizardTest, EscapeClosesAnOpenListBeforeThePage)
{
    Wizard wz;
    wz.init(&w, "Setup");
    WizardWindow* p1 = wz.page_add();
    ComboboxControl* port = p1->combobox_add();
    for (const char* e : {"110", "143", "993", "995"})
        (void)port->entry_add(e, 0, nullptr, 0);
    p1->controls_build();
    // The last two flags start opposite to what is expected, so a lambda that never ran could not
    // pass.
    bool open_before = false, open_after = true, page_after = false;
    int shown = 0;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        ++shown;
        // The drop-down needs the focus, so that Escape is offered to it before the page acts on
        // it.
        win.control_focus(port, true);
        port->list_open();
        open_before = port->list_is_open();
        // Tells whether the window object still exists after a key that might destroy it. alive is
        // tested first in the conditions below, so win.hwnd is not read from a destroyed page.
        const WindowRef page(&win);
        EXPECT_TRUE(win.controls_key_down(KEY_ESCAPE, 0));
        page_after = page.alive() && win.hwnd;
        open_after = port->list_is_open();
        // The second Escape goes out only if the page survived the first; with the list closed, it
        // now cancels the wizard.
        if (page.alive() && win.hwnd) {
            EXPECT_TRUE(win.controls_key_down(KEY_ESCAPE, 0));
        }
    };
    EXPECT_TRUE(wz.run()); // the second Escape cancels
    // A single showing proves that the page stayed up through the first Escape and was not closed
    // and shown again.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(open_before);
    EXPECT_TRUE(page_after) << "Escape on the open list closed the page";
    EXPECT_FALSE(open_after);
}

} // namespace
} // namespace kx
