// The input window headless: set up over a window, driven by the keys a
// user types, its OK validated; the runs answered from the moment their
// loop starts.

#include "dialogs/kx_input_window.h"

#include "draw/kx_skin.h"

#include "tests/dialogs/prompt_world.h"

#include "window/kx_dialog_slots.h"

#include <string>
#include <vector>

namespace kx {
namespace {

using prompt_world::narrow;
using prompt_world::PromptTest;

// Exercises InputWindow and its number and tab conversion relatives in two ways. Some tests set a
// window up themselves, activate it if needed, send keys and then read its result and controls.
// Others call a function that returns only once its window has ended, such as input_ask, so the
// keys must be placed in prompt_world::g_on_shown before the call. Error boxes come back from
// boxes() as title and text joined by a bar, and an empty list means that OK raised no objection.
String text8(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

// set_w takes the size in UTF-16 units, whereas a String's length counts bytes, so reading such a
// value back halves the length.
String text16(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), int(s.size()));
    return out;
}

// Reads the value whichever way the editbox stores it. In a wide one each unit from 0x80 up
// becomes '?', so this suits ASCII texts only; tests with accented letters compare units_get()
// itself.
std::string value_of(InputWindow& w)
{
    Editbox* e = w.editbox_get();
    if (!e->wide())
        return narrow(e->text_raw_get());
    std::string out;
    for (char16_t c : e->units_get())
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

class InputWindowTest : public PromptTest {
public:
    // Set up over the test's window with the initial text, the value
    // control focused.
    void open_with(InputWindow& in, uint32_t flags, const std::string& initial)
    {
        const String s = text8(initial);
        ASSERT_TRUE(in.setup(&w, "Question", "Please enter it:", 0, flags, &s));
        in.activate();
        messages_pump_no_input();
    }
};

TEST_F(InputWindowTest, OkFollowsTheEmptinessOfTheValueUnlessEmptyIsAllowed)
{
    struct Case {
        uint32_t flags;
        const char* initial;
        bool ok_at_start;
        bool ok_after_typing;
    };
    // INPUT_POSITIVE does not affect the button while typing: it is disabled for an empty value
    // just as with no flags, and the number itself is looked at only when OK is chosen.
    const Case cases[] = {
        {0, "", false, true},
        {0, "x", true, true},
        {INPUT_EMPTY_ALLOWED, "", true, true},
        {INPUT_POSITIVE, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("flags ") + std::to_string(c.flags) + " initial '" + c.initial + "'");
        InputWindow in;
        open_with(in, c.flags, c.initial);
        EXPECT_EQ(!in.ok_button.flag_test(CONTROL_DISABLED), c.ok_at_start);
        type(in, "5");
        EXPECT_EQ(!in.ok_button.flag_test(CONTROL_DISABLED), c.ok_after_typing);
        // Emptied again with Backspace.
        while (in.editbox_get()->length() > 0)
            key(in, KEY_BACKSPACE);
        // Once emptied, the button depends on INPUT_EMPTY_ALLOWED alone, whatever the initial text
        // was.
        EXPECT_EQ(!in.ok_button.flag_test(CONTROL_DISABLED), (c.flags & INPUT_EMPTY_ALLOWED) != 0);
    }
}

TEST_F(InputWindowTest, OkValidatesInOrderAndARejectionKeepsTheWindowAndItsText)
{
    struct Case {
        uint32_t flags;
        std::string typed;
        std::string box; // "" the window closes with OK
    };
    const std::string positive = "Error|Please enter a positive value.";
    const std::string email = "Error|Please enter a valid email address.";
    const std::vector<Case> cases = {
        {INPUT_POSITIVE, "0", positive},
        {INPUT_POSITIVE, "-3", positive},
        {INPUT_POSITIVE, "7 apples", ""},
        {INPUT_POSITIVE | INPUT_EMPTY_ALLOWED, "", positive},
        {INPUT_POSITIVE | INPUT_BARE_ADDRESS, "0", positive}, // the number is asked first
        {INPUT_BARE_ADDRESS, "joe@example.com", ""},
        {INPUT_BARE_ADDRESS, "Joe Smith <joe@example.com>", email},
        {INPUT_BARE_ADDRESS, "joe", email},
        {INPUT_ADDRESS, "Joe Smith <joe@example.com>", ""},
        {INPUT_ADDRESS, "joe@example.com", ""},
        {INPUT_ADDRESS, "no address here", email},
        {INPUT_BARE_ADDRESS | INPUT_ADDRESS, "Joe Smith <joe@example.com>", email},
        {INPUT_BARE_ADDRESS | INPUT_ADDRESS, "joe@example.com", ""},
        {INPUT_UTF16 | INPUT_BARE_ADDRESS, "joe@example.com", ""},
        {INPUT_UTF16 | INPUT_BARE_ADDRESS, "Joe <joe@example.com>", email},
        {INPUT_UTF16 | INPUT_ADDRESS, "Joe <joe@example.com>", ""},
        {0, "anything", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " '" + c.typed + "'");
        InputWindow in;
        open_with(in, c.flags, "");
        type(in, c.typed);
        key(in, KEY_ENTER);
        if (c.box.empty()) {
            EXPECT_EQ(boxes(), std::vector<std::string>{});
            EXPECT_FALSE(open(in)) << "OK closes the window";
            EXPECT_EQ(in.result, 1);
        } else {
            // Exactly this case's box is expected, although earlier rounds of the loop raised
            // boxes of their own.
            EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
            ASSERT_TRUE(open(in)) << "a rejection keeps the window open";
            EXPECT_EQ(value_of(in), c.typed) << "with its text";
            EXPECT_EQ(in.result, 0);
        }
    }
}

TEST_F(InputWindowTest, ASingleLineValueKeepsItsFirstLineAMultiLineOneAll)
{
    struct Case {
        uint32_t flags;
        std::string initial;
        std::string shown;
    };
    // CR LF, a lone LF and a lone CR each end the first line. A text that begins with a line break
    // therefore shows an empty value, not its second line.
    const Case cases[] = {
        {0, "first\r\nsecond", "first"},
        {0, "first\nsecond", "first"},
        {0, "first\rsecond", "first"},
        {0, "\r\nsecond", ""},
        {INPUT_MULTILINE, "first\nsecond", "first\nsecond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        InputWindow in;
        open_with(in, c.flags, c.initial);
        EXPECT_EQ(value_of(in), c.shown);
    }
    // The UTF-16 twin.
    InputWindow in;
    const String s = text16(u"\u00e9t\u00e9\r\nhiver");
    ASSERT_TRUE(in.setup(&w, "Question", "Season:", 0, INPUT_UTF16, &s));
    EXPECT_TRUE(in.editbox_get()->wide());
    EXPECT_EQ(in.editbox_get()->units_get(), u"\u00e9t\u00e9");
}

TEST_F(InputWindowTest, TypingReplacesTheValueOnlyWhenItIsSelected)
{
    // The single-line value is selected when the controls are made; a
    // multi-line one is not.
    InputWindow single;
    open_with(single, 0, "old");
    // The selected "old" is replaced; without the selection the two texts would be joined.
    type(single, "new");
    EXPECT_EQ(value_of(single), "new");
    InputWindow multi;
    open_with(multi, INPUT_MULTILINE, "old");
    EXPECT_FALSE(multi.editbox_get()->has_selection());
}

// The field stands out from the window behind it (the skin gives the
// editbox the colour of a plain window: on one, it vanished).
TEST_F(InputWindowTest, TheFieldStandsOutFromTheWindowBehindIt)
{
    InputWindow in;
    open_with(in, 0, "Weekly");
    // Both sides are masked to their low 24 bits, so a difference in the top byte alone cannot
    // make two equal colours pass as different.
    const uint32_t field = skin_color_get(int(in.editbox_get()->skin_background_index())).value & 0xFFFFFF;
    EXPECT_NE(in.background.colour1.value & 0xFFFFFF, field);
}

TEST_F(InputWindowTest, TheLimitAndThePasswordReachTheEditbox)
{
    InputWindow limited;
    const String s = text8("");
    // The limit of 5 cuts the seven typed characters of "secret!" to "secre". The password window
    // below passes 0, which sets no such limit, and all seven arrive.
    ASSERT_TRUE(limited.setup(&w, "Name", "Name:", 5, 0, &s));
    limited.activate();
    type(limited, "secret!");
    EXPECT_EQ(value_of(limited), "secre");
    InputWindow hidden;
    ASSERT_TRUE(hidden.setup(&w, "Password", "Password:", 0, INPUT_PASSWORD, &s));
    hidden.activate();
    type(hidden, "secret!");
    EXPECT_TRUE(hidden.editbox_get()->password());
    // Hiding the characters is a matter of display; the value stays the plain typed text.
    EXPECT_EQ(value_of(hidden), "secret!");
}

TEST_F(InputWindowTest, CancelAndEscapeEndWithoutTheValue)
{
    for (uint32_t how : {0u, 1u}) {
        SCOPED_TRACE(how == 0 ? "Escape" : "Cancel");
        String value = text8("kept");
        // Something is typed before the window is ended, so that a value written back in spite of
        // the cancel would replace "kept" and be noticed.
        prompt_world::g_on_shown = [&](WindowBase& win) {
            type(win, "typed");
            if (how == 0)
                win.key_press(KEY_ESCAPE, 0);
            else
                static_cast<InputWindow&>(win).cancel_button.click();
        };
        EXPECT_FALSE(input_ask(&w, "Title", "Prompt:", value, 0, 0, nullptr));
        EXPECT_EQ(narrow(value), "kept");
    }
}

TEST_F(InputWindowTest, InputAskGivesTheTypedValueInItsStoredForm)
{
    prompt_world::g_on_shown = [](WindowBase& win) {
        PromptTest::type(win, "Box");
        win.key_press(KEY_ENTER, 0);
    };
    String value = text8("Old");
    EXPECT_TRUE(input_ask(&w, "Create Folder", "Please enter the name of the new folder:", value, 0, INPUT_SELECT_ALL,
                          nullptr));
    EXPECT_EQ(narrow(value), "Box");
    // UTF-16: the value comes and goes as units.
    String wide = text16(u"\u00e9");
    prompt_world::g_on_shown = [](WindowBase& win) {
        // End takes the caret behind the selected é and drops the selection, so the x is added
        // after it instead of replacing it.
        win.key_press(KEY_END, 0);
        PromptTest::type(win, "x");
        win.key_press(KEY_ENTER, 0);
    };
    EXPECT_TRUE(input_ask(&w, "Name", "Name:", wide, 0, INPUT_UTF16, nullptr));
    // Two units take four bytes, hence the division by 2.
    EXPECT_EQ(std::u16string(wide.data_w(), size_t(wide.length / 2)), u"\u00e9x");
}

TEST_F(InputWindowTest, NumberWindowNamesItsRoundedBoundsAndGivesTheInteger)
{
    struct Case {
        double lo, hi;
        const char* typed;
        std::string box;
    };
    // The rounded bounds decide, not just the wording of the box. 0.5 to 99.5 becomes 1 to 100, so
    // "100" passes although it is above 99.5, and -2.5 becomes -3, so "-3" passes and "-4" does
    // not. The last row checks that bounds far outside the integer range still let an ordinary
    // number through.
    const Case cases[] = {
        {1, 100, "0", "Error|The value must be at least 1."},
        {1, 100, "101", "Error|The value must be no greater than 100."},
        {1, 100, "1", ""},
        {1, 100, "100", ""},
        {1, 100, "42 items", ""},
        {0.5, 99.5, "0", "Error|The value must be at least 1."},
        {0.5, 99.5, "100", ""},
        {0.5, 99.5, "101", "Error|The value must be no greater than 100."},
        {-2.5, 10, "-3", ""},
        {-2.5, 10, "-4", "Error|The value must be at least -3."},
        {-1.7e308, 1.7e308, "-99999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + " '" + c.typed + "'");
        NumberInputWindow in;
        in.editbox_get()->range_set(c.lo, c.hi);
        const String s = text8("");
        ASSERT_TRUE(in.setup(&w, "Jump To Line", "Line:", 0, 0, &s));
        in.activate();
        in.editbox_get()->text_set(c.typed);
        // Setup saw an empty value. The text is then set from code, not typed, so the test has the
        // enable states worked out again before Enter asks for OK.
        in.enable_states_update();
        key(in, KEY_ENTER);
        if (c.box.empty()) {
            EXPECT_EQ(boxes(), std::vector<std::string>{});
            EXPECT_FALSE(open(in));
        } else {
            EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
            EXPECT_TRUE(open(in));
        }
    }
    // A run: the initial text is the value, OK gives the integer back.
    prompt_world::g_on_shown = [](WindowBase& win) {
        PromptTest::type(win, "37");
        win.key_press(KEY_ENTER, 0);
    };
    NumberInputWindow run;
    // The 12 is shown selected, so typing 37 replaces it and does not give 1237.
    int32_t value = 12;
    EXPECT_TRUE(run.run(&w, "Jump To Row", "Row:", value, 0, 0));
    EXPECT_EQ(value, 37);
    EXPECT_TRUE(run.editbox_get()->spin_up != nullptr) << "the spin buttons";
}

TEST_F(InputWindowTest, BoundsRoundHalfAwayFromZero)
{
    // The halves tell this rule from others: rounding half to even would turn 0.5 into 0 and -2.5
    // into -2. The results are whole numbers that a double holds exactly, so they can be compared
    // with EXPECT_EQ.
    const struct {
        double in, out;
    } cases[] = {{0.5, 1}, {-0.5, -1}, {1.5, 2}, {-2.5, -3}, {2.4, 2}, {-2.4, -2}, {100, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(input_bound_round(c.in), c.out) << c.in;
}

TEST_F(InputWindowTest, TabConversionEnablesTheNumberWithItsCheckbox)
{
    struct Case {
        bool checked;
        const char* number;
        bool field_enabled;
        bool ok_enabled;
    };
    // The number matters only while the box is checked. Unchecked, an empty number leaves OK
    // enabled even under INPUT_POSITIVE; checked, the same empty number disables it.
    const Case cases[] = {
        {false, "", false, true},
        {false, "4", false, true},
        {true, "", true, false},
        {true, "4", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.checked ? "checked" : "unchecked") + " '" + c.number + "'");
        TabConversionWindow in;
        // Checked before setup, so setup itself has to bring the field and OK into the matching
        // state.
        in.checkbox.checked_set(c.checked, CHECKED_SET_QUIET);
        const String s = text8(c.number);
        ASSERT_TRUE(in.setup(&w, "Convert tabs to spaces?", "Tabs", 12, INPUT_POSITIVE, &s));
        EXPECT_EQ(!in.editbox_get()->flag_test(CONTROL_DISABLED), c.field_enabled);
        EXPECT_EQ(!in.ok_button.flag_test(CONTROL_DISABLED), c.ok_enabled);
        // Unchecked, OK goes through whatever the number says.
        if (!c.checked) {
            key(in, KEY_ENTER);
            EXPECT_EQ(boxes(), std::vector<std::string>{});
            EXPECT_FALSE(open(in));
        }
    }
}

TEST_F(InputWindowTest, TabConversionAskGivesTheCheckboxAndTheSpaces)
{
    std::string title, prompt_text;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& t = static_cast<TabConversionWindow&>(win);
        // The texts are copied out while the window is up, because tab_conversion_ask does not
        // hand the window back.
        title = narrow(t.title);
        prompt_text = narrow(t.prompt.text_raw_get());
        // Checking the box enables the number, which is then typed.
        t.checkbox.toggle(0);
        ASSERT_TRUE(win.control_focus(t.editbox_get(), true)) << "the number is enabled";
        // Selects the proposed 4, so that the typed 8 replaces it and is not added to it.
        t.editbox_get()->select_all(false);
        PromptTest::type(win, "8");
        win.key_press(KEY_ENTER, 0);
    };
    bool convert = false;
    int32_t spaces = 4;
    EXPECT_TRUE(tab_conversion_ask(&w, convert, spaces));
    EXPECT_TRUE(convert);
    EXPECT_EQ(spaces, 8);
    EXPECT_EQ(title, "Convert tabs to spaces?");
    // rfind with position 0 can only match at the start, so this compares the opening words and
    // leaves the rest of the prompt free.
    EXPECT_EQ(prompt_text.rfind("The text you are about to paste contains tabs", 0), 0u);
}

TEST_F(InputWindowTest, TheArrangementHasTheLabelBesideAndTheNoteBelowTheValue)
{
    InputWindow in;
    // The optional parts are filled in before setup, so that the arrangement has to make room for
    // them.
    in.label.text_set("Name:");
    in.note_text_set(u"A note");
    in.checkbox.text_set("Remember");
    in.help_button_create();
    open_with(in, 0, "v");
    const Rect label = in.label.outer_rect(), value = in.editbox_get()->outer_rect();
    const Rect note = in.note_control_get()->outer_rect(), box = in.checkbox.outer_rect();
    const Rect ok = in.ok_button.outer_rect(), cancel = in.cancel_button.outer_rect();
    const Rect help = in.help_button->outer_rect(), prompt = in.prompt.outer_rect();
    EXPECT_LT(prompt.bottom, value.top) << "the prompt above";
    EXPECT_LT(label.right, value.left) << "the label beside the value";
    EXPECT_LE(label.top, value.bottom);
    EXPECT_LT(value.bottom, note.top) << "the note below";
    EXPECT_LT(note.bottom, box.top) << "then the checkbox";
    EXPECT_LT(box.bottom, ok.top) << "then the buttons";
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_LT(cancel.right, help.left);
    EXPECT_EQ(in.help_button->command, DIALOG_COMMAND_HELP);
    EXPECT_EQ(narrow(in.help_button->tip_text()), "Open the help file.");
}

TEST_F(InputWindowTest, TheTextPromptSlotAsksThroughAnInputWindow)
{
    std::string title;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        title = narrow(win.title);
        PromptTest::type(win, "needle");
        win.key_press(KEY_ENTER, 0);
    };
    TextPromptRequest r;
    r.parent = &w;
    r.title = "Search List";
    r.prompt = "Enter the text to search for:";
    r.max_length = 1024;
    String text = text8("old");
    // Without an installed slot the call returns false and shows no window, so the hook set above
    // is still there for the second run.
    EXPECT_FALSE(text_prompt_run(r, text)) << "nothing installed: cancelled";
    dialog_windows_install();
    EXPECT_TRUE(text_prompt_run(r, text));
    EXPECT_EQ(narrow(text), "needle") << "the proposal was selected and typed over";
    EXPECT_EQ(title, "Search List");
    // Takes the slot away again, so that tests running later in this process start without it.
    dialog_windows_uninstall();
    EXPECT_EQ(dialog_slots().text_prompt, nullptr);
}

} // namespace
} // namespace kx
