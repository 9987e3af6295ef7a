// The list and option choices headless: set up over a window and driven by
// the keys a user presses, or run and answered from the moment their loop
// starts.

#include "dialogs/kx_choice_windows.h"

#include "dialogs/kx_input_window.h"
#include "tests/dialogs/prompt_world.h"

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using prompt_world::narrow;
using prompt_world::PromptTest;

Vector<String> strings(std::initializer_list<const char*> texts)
{
    Vector<String> out;
    for (const char* t : texts) {
        String s;
        s.set(t, int(std::strlen(t)));
        out.add(s);
    }
    return out;
}

std::string texts_joined(const Vector<String>& v)
{
    std::string out;
    for (int i = 0; i < v.count; ++i)
        out += (i ? "," : "") + narrow(*v.get(i));
    return out;
}

bool enabled(const Control& c) { return !c.flag_test(CONTROL_DISABLED); }

using ChoiceTest = PromptTest;

TEST_F(ChoiceTest, AnEmptyListLeavesOkAndDeleteDisabled)
{
    ListChoiceWindow lc;
    lc.delete_button_add();
    lc.setup(&w, "Choose", "Pick one:", -1, 0);
    ASSERT_TRUE(open(lc));
    EXPECT_FALSE(enabled(lc.ok_button));
    EXPECT_FALSE(enabled(lc.delete_button));
    // Enter in the list answers as OK would: not while OK is disabled.
    key(lc, KEY_ENTER);
    EXPECT_TRUE(open(lc));
}

TEST_F(ChoiceTest, OkFollowsTheSelectionTheRequiredCountAndFlag0x20)
{
    // Each row: flags, required count, the entries checked (of A, B, C),
    // whether OK is enabled.
    struct Case {
        uint32_t flags;
        int32_t required;
        std::vector<int> checked;
        bool ok;
    };
    const std::vector<Case> cases = {
        {0, 2, {}, false},
        {0, 2, {0}, false},
        {0, 2, {0, 2}, true},
        {0, 2, {0, 1, 2}, false},
        {CHOICE_ANY_SELECTED, 2, {1}, true},
        {CHOICE_ANY_SELECTED, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " required " + std::to_string(c.required) + " checked " +
                     std::to_string(c.checked.size()));
        ListChoiceWindow lc;
        lc.construct_checklist();
        for (const char* t : {"A", "B", "C"})
            lc.entry_add(t);
        lc.required_count = c.required;
        lc.setup(&w, "Choose", "Pick:", -1, c.flags);
        ASSERT_TRUE(open(lc));
        // The focus entry moves with Down; Space checks it.
        int at = -1;
        for (int i : c.checked) {
            if (at < 0) {
                key(lc, KEY_HOME);
                at = 0;
            }
            while (at < i) {
                key(lc, KEY_DOWN);
                ++at;
            }
            key(lc, KEY_SPACE);
        }
        EXPECT_EQ(lc.list.selected_count(), int(c.checked.size()));
        EXPECT_EQ(enabled(lc.ok_button), c.ok);
        // Enter in the list ends the window exactly when OK could.
        key(lc, KEY_ENTER);
        EXPECT_EQ(open(lc), !c.ok);
    }
}

TEST_F(ChoiceTest, ASingleChoiceGivesTheChosenPositionAndCancelLeavesIt)
{
    // Home, Down twice and Enter in the list: the third String.
    prompt_world::g_on_shown = [](WindowBase& win) {
        win.key_press(KEY_HOME, 0);
        win.key_press(KEY_DOWN, 0);
        win.key_press(KEY_DOWN, 0);
        win.key_press(KEY_ENTER, 0);
    };
    int32_t chosen = -7;
    {
        ListChoiceWindow lc;
        EXPECT_TRUE(lc.run(&w, "Mailbox", "Choose a mailbox:", strings({"Inbox", "Sent", "Work"}), chosen, 0));
    }
    EXPECT_EQ(chosen, 2);
    // Sorted entries still answer the caller's position.
    {
        ListChoiceWindow lc;
        prompt_world::g_on_shown = [](WindowBase& win) {
            win.key_press(KEY_HOME, 0);
            win.key_press(KEY_ENTER, 0);
        };
        EXPECT_TRUE(lc.run(&w, "Mailbox", "Choose:", strings({"Zeta", "Alpha", "Mid"}), chosen, CHOICE_SORTED));
        EXPECT_EQ(chosen, 1) << "Alpha, first on the screen, second in the caller's list";
    }
    // Escape: false, the result untouched.
    prompt_world::g_on_shown = [](WindowBase& win) { win.key_press(KEY_ESCAPE, 0); };
    {
        ListChoiceWindow lc;
        chosen = 1;
        EXPECT_FALSE(lc.run(&w, "Mailbox", "Choose:", strings({"Inbox", "Sent"}), chosen, 0));
        EXPECT_EQ(chosen, 1);
    }
    // OK reached while no entry is current answers -1.
    {
        ListChoiceWindow lc;
        for (const char* t : {"A", "B"})
            lc.entry_add(t);
        prompt_world::g_on_shown = [](WindowBase& win) { win.command_post(COMMAND_OK); };
        int32_t index = 5;
        EXPECT_TRUE(lc.choose(&w, "Pick", "Pick:", index, 0));
        EXPECT_EQ(index, -1);
    }
}

// The window the user was typing into when the list came up over it.
std::vector<uint32_t> g_beneath_keys;

LRESULT beneath_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp)
{
    if (m == PF_WM_KEYDOWN || m == PF_WM_CHAR)
        g_beneath_keys.push_back(m);
    return pf_def_window_proc_w(h, m, wp, lp);
}

// A list that the user answers the moment it is activated on the screen,
// while its thread is still opening it (a loaded machine's is): Down and
// Enter, after a repeat of the Enter held since before the list came.
class TypedAtOnceList : public ListChoiceWindow {
public:
    bool typed = false;
    void activate() override
    {
        ListChoiceWindow::activate();
        if (typed || !hwnd)
            return;
        typed = true;
        controls_world::g_clock += 5;
        pf_post_message(hwnd, PF_WM_KEYDOWN, PF_VK_RETURN, LPARAM(1u << 30));
        pf_post_message(hwnd, PF_WM_KEYDOWN, PF_VK_DOWN, 0);
        pf_post_message(hwnd, PF_WM_KEYDOWN, PF_VK_RETURN, 0);
    }
};

// Keys typed once the list shows choose from it; the key pressed in the
// window beneath before it showed reaches no window, and its repeats do
// not answer the list. (The world cancels a list still open once its loop
// is about to run.)
TEST_F(ChoiceTest, KeysTypedAsTheListShowsChooseFromIt)
{
    PfWndClassW wc;
    wc.proc = beneath_proc;
    wc.class_name = u"Choice Test Beneath";
    ASSERT_NE(pf_register_class_w(wc), 0);
    const HWND beneath = pf_create_window_ex_w(0, wc.class_name, u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(beneath, 0u);
    pf_post_message(beneath, PF_WM_KEYDOWN, PF_VK_RETURN, 0);
    controls_world::g_clock += 10;
    TypedAtOnceList lc;
    for (const char* t : {"Inbox", "Sent", "Work"})
        lc.entry_add(t);
    int32_t index = 0;
    EXPECT_TRUE(lc.choose(&w, "Mailbox", "Choose a mailbox:", index, 0)) << "the keys were thrown away";
    EXPECT_EQ(index, 1) << "Down from the first entry, then Enter";
    EXPECT_TRUE(g_beneath_keys.empty()) << "a key made before the list reached the window beneath";
    pf_destroy_window(beneath);
    pf_unregister_class_w(wc.class_name, 0);
}

TEST_F(ChoiceTest, RunCheckedKeepsOnlyTheCheckedStrings)
{
    struct Case {
        uint32_t flags;
        std::vector<int> checked;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {CHOICE_KEEP_CHECKED, {1}, "B"},
        {CHOICE_KEEP_CHECKED, {0, 2}, "A,C"},
        {CHOICE_KEEP_CHECKED | CHOICE_ANY_SELECTED, {2}, "C"},
        {0, {1}, "A,B,C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags));
        prompt_world::g_on_shown = [&](WindowBase& win) {
            win.key_press(KEY_HOME, 0);
            int at = 0;
            for (int i : c.checked) {
                for (; at < i; ++at)
                    win.key_press(KEY_DOWN, 0);
                win.key_press(KEY_SPACE, 0);
            }
            win.key_press(KEY_ENTER, 0);
        };
        ListChoiceWindow lc;
        lc.construct_checklist();
        Vector<String> texts = strings({"A", "B", "C"});
        EXPECT_TRUE(lc.run_checked(&w, "Export", "Entries to export:", texts, c.flags));
        EXPECT_EQ(texts_joined(texts), c.kept);
    }
}

TEST_F(ChoiceTest, AllSelectedAtSetupAndTheHeightField)
{
    ListChoiceWindow lc;
    lc.construct_checklist();
    for (const char* t : {"A", "B", "C"})
        lc.entry_add(t);
    lc.setup(&w, "All", "All:", -1, CHOICE_ALL_SELECTED | (3u << 21));
    EXPECT_EQ(lc.list.selected_count(), 3);
    EXPECT_EQ(lc.list.min_rows, 3);
    EXPECT_TRUE(lc.entry_checked_by_text("B"));
    EXPECT_FALSE(lc.entry_checked_by_text("D"));
}

class VetoingChoice : public ListChoiceWindow {
public:
    bool delete_allowed(int32_t index) override { return list.entry_text_get(index) != "Keep"; }
};

TEST_F(ChoiceTest, DeleteRemovesTheSelectionTheWindowAllows)
{
    // Several entries: every selected one the window allows, last first.
    VetoingChoice lc;
    lc.delete_button_add();
    for (const char* t : {"A", "Keep", "C", "D"})
        lc.entry_add(t);
    lc.setup(&w, "Delete", "Entries:", -1, CHOICE_MULTIPLE);
    lc.list.entry_check_set(1, true);
    lc.list.entry_check_set(2, true);
    lc.list.entry_check_set(3, true);
    lc.list.select(3, LIST_EVENT_PROGRAM);
    EXPECT_TRUE(enabled(lc.delete_button));
    EXPECT_EQ(narrow(lc.delete_button.tip_text()), "Delete the current selection.");
    lc.command(DIALOG_COMMAND_DELETE);
    EXPECT_EQ(lc.list.entry_texts_get(), (std::vector<std::string>{"A", "Keep"}));
    // One entry: the selected one, through the Del key's binding.
    ListChoiceWindow single;
    single.delete_button_add();
    for (const char* t : {"A", "B"})
        single.entry_add(t);
    single.setup(&w, "Delete", "Entries:", 0, 0);
    single.command_post(DIALOG_COMMAND_DELETE);
    messages_pump_no_input();
    EXPECT_EQ(single.list.entry_texts_get(), (std::vector<std::string>{"B"}));
}

TEST_F(ChoiceTest, OptionTextsCarryTheirTipAndDisabledMarkers)
{
    OptionChoiceWindow oc;
    oc.setup(&w, "Import", "How?", strings({"Rows~!~Each line becomes a row.", "Columns~~D", "Both~!~Tip~~D", "Plain"}));
    ASSERT_EQ(oc.options.size(), 4u);
    const struct {
        const char* text;
        const char* tip;
        bool enabled;
    } expected[] = {
        {"Rows", "Each line becomes a row.", true},
        {"Columns", "", false},
        {"Both", "Tip", false},
        {"Plain", "", true},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(narrow(oc.options[i]->text), expected[i].text);
        EXPECT_EQ(narrow(oc.options[i]->tip_text()), expected[i].tip);
        EXPECT_EQ(enabled(*oc.options[i]), expected[i].enabled);
    }
    EXPECT_EQ(oc.flags, 0xF000000u);
}

TEST_F(ChoiceTest, OptionRunAnswersTheCheckedOptionOrMinusOne)
{
    struct Case {
        int32_t initial;
        int32_t clicked; // -1 none
        int32_t answer;
    };
    const Case cases[] = {{5, -1, -1}, {-1, -1, -1}, {1, -1, 1}, {5, 2, 2}, {0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.initial) + " clicked " + std::to_string(c.clicked));
        OptionChoiceWindow oc;
        oc.setup(&w, "Import", "How?", strings({"Rows", "Columns", "Cells"}));
        prompt_world::g_on_shown = [&](WindowBase& win) {
            auto& o = static_cast<OptionChoiceWindow&>(win);
            if (c.clicked >= 0)
                o.options[size_t(c.clicked)]->toggle(0);
            win.key_press(KEY_ENTER, 0);
        };
        int32_t choice = c.initial;
        EXPECT_TRUE(oc.run(choice));
        EXPECT_EQ(choice, c.answer);
    }
    // Escape: false, the choice left alone.
    OptionChoiceWindow oc;
    oc.setup(&w, "Import", "How?", strings({"Rows", "Columns"}));
    prompt_world::g_on_shown = [](WindowBase& win) { win.key_press(KEY_ESCAPE, 0); };
    int32_t choice = 1;
    EXPECT_FALSE(oc.run(choice));
    EXPECT_EQ(choice, 1);
}

TEST_F(ChoiceTest, CsvImportAsksWithItsTitleAndPrompt)
{
    std::string title, prompt_text;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& o = static_cast<OptionChoiceWindow&>(win);
        title = narrow(o.title);
        prompt_text = narrow(o.prompt.text_raw_get());
        win.key_press(KEY_ENTER, 0);
    };
    int32_t choice = 1;
    EXPECT_TRUE(csv_import_mode_ask(&w, strings({"New rows", "New columns"}), choice));
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(title, "Import From CSV File");
    EXPECT_EQ(prompt_text, "Would you like to import the CSV file as new rows, or as new columns?");
}

} // namespace
} // namespace kx
