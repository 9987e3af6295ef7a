// A control's context menu (what it holds and in which order, the entries a
// class adds for one opening, the window's hooks), the route of the
// commands it sends, right clicks and menu results, its font from the
// settings with the six font-size steps, linked groups, the code-page cache
// and the marked shortcut character.

#include "tests/controls/base/control_menu_world.h"

#include "system/text/kx_codepage_names.h"

#include <cmath>
#include <cstring>

namespace kx::menu_world {
namespace {

// A control that notes what reaches it and adds a class entry while its
// context menu is built.
class MenuProbe : public Control {
public:
    // The tag starts each note the probe writes, so a joined log such as "c.build owner.build"
    // shows which control was reached and in which order.
    explicit MenuProbe(std::string t = "c") : tag(std::move(t)) {}
    std::string tag;
    std::string text;
    const char* build_entry = nullptr; // added by context_menu_build, command 4100
    // Handed back by context_menu_build. True ends the walk at this control, so its owner is not
    // asked to build.
    bool build_ends_walk = false;
    // At 0 the probe takes nothing itself, because the test in menu_command needs a value other
    // than 0 before it compares ids.
    int takes_command = 0;             // menu_command answers true for it
    bool takes_right_click = false;
    bool takes_sub_right_click = false;
    bool takes_key = false;
    // Holds the last character given to shortcut_char_set. Tests preset it to '?', so that a
    // reported 0 differs from no report at all.
    char shortcut = 0;
    int restores = 0;
    int step_changes = 0;

    // The note is written before the entry is added and whether or not there is one, so the log
    // shows the call even for a probe with no build_entry.
    bool context_menu_build(Menu& menu, uint32_t, Point) override
    {
        note(tag + ".build");
        if (build_entry)
            menu.option_add(build_entry, 4100, nullptr, 0);
        return build_ends_walk;
    }
    // Ids the probe does not take go on to Control, which carries out the framework's own
    // commands. Without that call, loading the default and the font-size steps would do nothing in
    // these tests.
    bool menu_command(int id) override
    {
        note(tag + ".command " + std::to_string(id));
        if (takes_command && id == takes_command)
            return true;
        return Control::menu_command(id);
    }
    bool right_click_own(int, int, uint32_t) override
    {
        note(tag + ".rclick");
        return takes_right_click;
    }
    bool subcontrol_right_click(Control*, int, int) override
    {
        note(tag + ".sub_rclick");
        return takes_sub_right_click;
    }
    bool key_down(uint32_t key, uint32_t) override
    {
        note(tag + ".key " + std::to_string(key));
        return takes_key;
    }
    // Serves the plain std::string as the control's text. The menu's entries that need text depend
    // on whether this is empty.
    String& text_get(String& out) override
    {
        out = String::from_cstr(text.c_str());
        return out;
    }
    bool text_set(const char* t) override
    {
        // A null pointer becomes the empty text, since a std::string must not be assigned from
        // null.
        text = t ? t : "";
        return true;
    }
    // Counts the call and still lets the base do the work. ShowingRunsTheChosenEntry checks both:
    // one restore, and the default arriving in text.
    void default_restore() override
    {
        ++restores;
        Control::default_restore();
    }
    void shortcut_char_set(char c) override { shortcut = c; }
    void font_step_changed() override { ++step_changes; }
};

bool capture_dialog_called = false;
void capture_dialog(Control&) { capture_dialog_called = true; }

// --- The menu's contents ---

TEST_F(MenuWorldTest, TheMenuEndsWithTheFrameworkEntries)
{
    // One setting of the control and the entry texts it must lead to, with "-" for a separator. An
    // empty list also means that the fill must report false.
    struct Row {
        const char* note;
        bool enabled;
        bool has_default;
        const char* topic;
        bool capture;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"enabled, a default, a topic, the capture installed", true, true, "sending mail", true,
         {"Own entry", "-", "Load default value", "Capture control image", "Help\tF1"}},
        {"disabled: no default entry, and the entry that needs an enabled control goes", false, true,
         "sending mail", true, {"Capture control image", "Help\tF1"}},
        {"no topic: no help", true, true, "", true, {"Own entry", "-", "Load default value", "Capture control image"}},
        {"the capture not installed: no capture entry", true, true, "sending mail", false,
         {"Own entry", "-", "Load default value", "Help\tF1"}},
        {"nothing at all: no menu", false, false, "", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The hooks are set outside the control, so each row sets them again. A null dialog takes
        // away the entry that an earlier row had.
        control_capture_hooks_set(ControlCaptureHooks{row.capture ? capture_dialog : nullptr, nullptr});
        MenuProbe c;
        put(c);
        // The entry is added while the control is still enabled. What it needs is judged when the
        // menu is filled, so the disabled row loses it and its separator too.
        c.menu_option_add("Own entry", 4001, nullptr, MENU_ENTRY_NEEDS_ENABLED);
        c.flag_put(CONTROL_HAS_DEFAULT, row.has_default);
        c.enabled_set(row.enabled);
        c.help_topic_set(row.topic);
        Menu menu;
        const bool filled = c.context_menu_fill(menu, 1, 0);
        std::vector<std::string> texts;
        for (int i = 0; i < menu.count(); ++i) {
            // The text is read by its length, and a null data pointer counts as empty, because a
            // std::string must not be built from null.
            const String t = menu.at(i)->text_get();
            texts.push_back(menu.at(i)->is_separator() ? "-" : std::string(t.data ? t.data : "", size_t(t.length)));
        }
        EXPECT_EQ(texts, row.expected);
        EXPECT_EQ(filled, !row.expected.empty());
    }
}

TEST_F(MenuWorldTest, EntriesNeedingTextAndTheHelpOfAnOwner)
{
    MenuProbe owner("owner"), c("c");
    put(owner);
    put(c);
    // This makes owner the next control on the walk from c, for its menu entries as well as for
    // its help topic.
    owner.subcontrol_add(&c);
    owner.help_topic_set("owner topic");
    c.menu_option_add("Copy", 4002, nullptr, MENU_ENTRY_NEEDS_TEXT);
    owner.menu_option_add("Owner entry", 4003, nullptr, 0);
    Menu empty_text;
    ASSERT_TRUE(c.context_menu_fill(empty_text, 1, 0));
    EXPECT_EQ(empty_text.option_get(4002), nullptr) << "no text: the entry that needs it is left out";
    EXPECT_NE(empty_text.option_get(4003), nullptr) << "the owner's entries follow";
    EXPECT_NE(empty_text.option_get(CONTROL_COMMAND_HELP), nullptr) << "the owner's topic wants help";

    c.text = "some text";
    // The flag sits on c, so the walk stops after c's own entries. The owner's entry and its help
    // topic are both out of reach, and so the Help entry goes too.
    c.flags_set(CONTROL_MENU_CHAIN_END);
    Menu with_text;
    ASSERT_TRUE(c.context_menu_fill(with_text, 1, 0));
    EXPECT_NE(with_text.option_get(4002), nullptr);
    EXPECT_EQ(with_text.option_get(4003), nullptr) << "menu_chain_end stops the walk";
    EXPECT_EQ(with_text.option_get(CONTROL_COMMAND_HELP), nullptr);

    // The last argument is now 1. The chain still ends at c and c has no topic of its own, yet
    // Help is there because the caller asked for it.
    Menu asked;
    EXPECT_TRUE(c.context_menu_fill(asked, 1, 1));
    EXPECT_NE(asked.option_get(CONTROL_COMMAND_HELP), nullptr) << "the caller may want help";
}

TEST_F(MenuWorldTest, BuiltEntriesAppearOncePerOpening)
{
    MenuProbe owner("owner"), c("c");
    put(owner);
    put(c);
    owner.subcontrol_add(&c);
    c.build_entry = "Class entry";
    owner.build_entry = "Owner class entry";
    c.menu_option_add("Permanent", 4004, nullptr, 0);
    // One opening would not show entries left behind. If both class entries stayed in the own
    // menus, the second opening would count four of them instead of two.
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        log.clear();
        Menu menu;
        ASSERT_TRUE(c.context_menu_fill(menu, 1, 0));
        // Both probes add their class entry under command 4100, so one count covers the control
        // and its owner.
        int class_entries = 0;
        for (int i = 0; i < menu.count(); ++i)
            class_entries += menu.at(i)->command_id == 4100;
        EXPECT_EQ(class_entries, 2) << "one of the control's, one of the owner's";
        EXPECT_EQ(c.own_menu_get().count(), 1) << "only the permanent entry stays";
        EXPECT_EQ(owner.own_menu_get().count(), 0);
        // The window comes first and last: its hook may take the menu before anything is built,
        // and it may extend the menu after the control and its owner have built theirs.
        EXPECT_EQ(joined(), "window.menu_hook c.build owner.build window.menu_extend");
    }

    // A build that ends the walk keeps the owner out.
    c.build_ends_walk = true;
    log.clear();
    Menu menu;
    c.context_menu_fill(menu, 1, 0);
    EXPECT_EQ(joined(), "window.menu_hook c.build window.menu_extend");
}

TEST_F(MenuWorldTest, TheWindowHooksTakeOrExtendTheMenu)
{
    MenuProbe c;
    put(c);
    c.flags_set(CONTROL_HAS_DEFAULT);
    w.extra_entry = "Window entry";
    Menu menu;
    ASSERT_TRUE(c.context_menu_fill(menu, 1, 0));
    // The window's entry, the separator and the default entry make three. The assertion stops the
    // test before the first two are read from a shorter menu.
    ASSERT_GE(menu.count(), 3);
    EXPECT_EQ(menu.at(0)->command_id, 4000);
    EXPECT_TRUE(menu.at(1)->is_separator()) << "a separator after the window's entries";
    // The first argument of context_menu_fill is kept as the menu's source, here 1.
    EXPECT_EQ(c.menu_source_get(), 1u);

    // When the window takes the menu, the fill returns false and leaves the menu empty. The log
    // ends at the hook: neither c's build nor the window's extension is called.
    w.takes_menu = true;
    log.clear();
    Menu taken;
    EXPECT_FALSE(c.context_menu_fill(taken, 2, 0));
    EXPECT_EQ(taken.count(), 0);
    EXPECT_EQ(joined(), "window.menu_hook");

    // This probe is never put into the window, so the fill has no window to ask and returns false.
    MenuProbe alone;
    Menu none;
    EXPECT_FALSE(alone.context_menu_fill(none, 1, 0)) << "no window, no menu";
}

TEST_F(MenuWorldTest, OnlyValidCommandsMakeEntries)
{
    struct Row {
        int command;
        bool added;
    };
    // Valid commands run from 1 to 18025. The rows test both edges, the first value beyond each of
    // them and a negative one.
    const Row rows[] = {{0, false}, {18026, false}, {-5, false}, {1, true}, {18025, true}};
    MenuProbe c;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // The rows share one control, whose menu grows with each entry accepted, so the count is
        // compared with the one just before the call and not with a fixed number.
        const int before = c.own_menu_get().count();
        EXPECT_EQ(c.menu_option_add("Entry", row.command, nullptr, 0) != nullptr, row.added);
        EXPECT_EQ(c.own_menu_get().count(), before + (row.added ? 1 : 0));
    }
    EXPECT_EQ(c.menu_minimize_splitter_add(0), nullptr);
    // The tab in the text parts the caption from the shortcut shown beside it, as in "Help\tF1".
    MenuOption* s = c.menu_minimize_splitter_add(4005);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->text_get().data), "Minimize splitter\tDbl Clk");
    EXPECT_TRUE(s->flags & MENU_ENTRY_SPLITTER);
    c.menu_separator_add();
    // The count is taken after the first separator, so the second call must leave it as it is.
    const int n = c.own_menu_get().count();
    c.menu_separator_add();
    EXPECT_EQ(c.own_menu_get().count(), n) << "no second separator in a row";
    MenuOption* pair = c.menu_option_pair_add(*s, 7, 9);
    EXPECT_EQ(pair->value, 7);
    EXPECT_EQ(pair->extra_value, 9);
}

// --- Showing and carrying out ---

TEST_F(MenuWorldTest, ShowingRunsTheChosenEntry)
{
    MenuProbe c;
    put(c);
    c.flags_set(CONTROL_HAS_DEFAULT);
    c.default_value_set(Var("default text"));
    c.text = "typed";
    // This is the command the popup comes back with, in place of a user's choice. 0 stands for a
    // menu closed without one.
    g_popup.choose = CONTROL_COMMAND_LOAD_DEFAULT;
    EXPECT_TRUE(c.context_menu_show(CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT,
                                    CONTROL_MENU_AT_DEFAULT, 0));
    EXPECT_EQ(g_popup.shown, 1);
    EXPECT_EQ(g_popup.owner, &c);
    EXPECT_FALSE(g_popup.had_anchor) << "both corners default to the point";
    EXPECT_EQ(c.restores, 1);
    EXPECT_EQ(c.text, "default text");
    EXPECT_FALSE(c.flag_test(CONTROL_MENU_OPEN)) << "cleared after the menu";
    EXPECT_TRUE(posted().empty()) << "the control took the command";

    // Under the control: the popup flags 384 and an anchor rectangle.
    g_popup.choose = 0;
    // The control's own popup flags are joined to the fixed ones for a menu under the control: 384
    // | 2 gives 386.
    c.popup_flags_set(0x2);
    c.context_menu_show_at_control();
    EXPECT_EQ(g_popup.shown, 2);
    EXPECT_EQ(g_popup.flags, CONTROL_MENU_UNDER_FLAGS | 0x2u);
    EXPECT_TRUE(g_popup.had_anchor);

    // An entry nobody takes is posted to the window with its value.
    c.menu_option_add("Posted", 4006, nullptr, 0)->command_param = 77;
    g_popup.choose = 4006;
    c.context_menu_show(20, 15, CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT, 0);
    EXPECT_EQ(posted(), (std::vector<std::pair<uint32_t, intptr_t>>{{4006, 77}}));
    EXPECT_EQ(w.command_value, 77);

    // Nothing shows off the window, nor while the window is busy.
    MenuProbe off;
    off.flags_set(CONTROL_HAS_DEFAULT);
    // The probe has the window as its parent but was not put into it, and that alone is not enough
    // to show a menu.
    off.parent_set(&w);
    EXPECT_FALSE(off.context_menu_show(0, 0, 0, 0, 0));
    // The same number, 4242, begins and ends the busy state. It is asserted, because the refusal
    // checked next would mean nothing if the window were not busy.
    ASSERT_TRUE(w.busy_begin(4242, 0));
    EXPECT_FALSE(c.context_menu_show(0, 0, 0, 0, 0));
    w.busy_end(4242);
    // Three menus were shown before these two refusals, so the count must still be 3.
    EXPECT_EQ(g_popup.shown, 3);
}

TEST_F(MenuWorldTest, AChosenKeyTravelsTheKeyRoute)
{
    MenuProbe owner("owner"), c("c");
    put(owner);
    put(c);
    owner.subcontrol_add(&c);
    const int keys[2] = {'K', 2};
    c.own_menu_get().keystroke_option_add("Key entry", keys, nullptr);
    // A copy of the entry serves as the menu's result, so the key route runs without a popup. The
    // log shows the key as 75, the code of 'K'.
    MenuOption key_result = *c.own_menu_get().at(0);
    ASSERT_EQ(key_result.action, MENU_ACTION_KEYSTROKE);

    log.clear();
    c.menu_result_run(key_result);
    // With no taker the key goes from the window's hook to the control, then to its owner, and at
    // last to the window's fallback, which receives the same key.
    EXPECT_EQ(joined(), "window.key 75 c.key 75 owner.key 75 window.fallback");
    ASSERT_EQ(w.fallback_keys.size(), 1u);
    EXPECT_EQ(w.fallback_keys[0].first, uint32_t('K'));

    c.takes_key = true;
    log.clear();
    c.menu_result_run(key_result);
    EXPECT_EQ(joined(), "window.key 75 c.key 75") << "the first that takes it ends the route";
    w.takes_key = true;
    log.clear();
    c.menu_result_run(key_result);
    EXPECT_EQ(joined(), "window.key 75");
}

TEST_F(MenuWorldTest, RightClicks)
{
    struct Row {
        const char* note;
        bool disabled;
        uint32_t flags;
        bool own_takes;
        bool owner_takes;
        const char* route;
        int menus;
        bool result;
    };
    // The control's own handler comes first, then the owner, then the menu. With Ctrl the own
    // handler is still asked, but neither the owner nor the menu follows and the click counts as
    // not taken.
    const Row rows[] = {
        {"nobody takes it: the menu opens", false, 0, false, false,
         "c.rclick owner.sub_rclick window.menu_hook c.build owner.build window.menu_extend", 1, true},
        {"the control's own handler takes it", false, 0, true, false, "c.rclick", 0, true},
        {"the owner takes it", false, 0, false, true, "c.rclick owner.sub_rclick", 0, true},
        {"with Ctrl held: no menu", false, MOUSE_CTRL, false, false, "c.rclick", 0, false},
        {"a disabled control is not asked itself", true, 0, true, false,
         "owner.sub_rclick window.menu_hook c.build owner.build window.menu_extend", 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        MenuProbe owner("owner"), c("c");
        put(owner, Rect(0, 0, 199, 99));
        put(c);
        owner.subcontrol_add(&c);
        c.flags_set(CONTROL_HAS_DEFAULT);
        // A disabled control gets no default entry. Without a topic its menu would be empty and
        // would not open, and the row could not show that the owner is still asked.
        if (row.disabled)
            c.help_topic_set("topic"); // a menu without a default entry
        c.enabled_set(!row.disabled);
        c.takes_right_click = row.own_takes;
        owner.takes_sub_right_click = row.owner_takes;
        // The popup's record outlives the controls of a row, so its count starts again from 0 for
        // each of them.
        g_popup.shown = 0;
        log.clear();
        EXPECT_EQ(c.right_click(20, 15, row.flags | MOUSE_RIGHT), row.result);
        EXPECT_EQ(joined(), row.route);
        EXPECT_EQ(g_popup.shown, row.menus);
        if (!row.disabled && row.menus) {
            EXPECT_TRUE(c.flag_test(CONTROL_FOCUSED)) << "the click focuses the control";
        }
    }
}

TEST_F(MenuWorldTest, MiddleClicksGoToTheOwnersFirst)
{
    // Adds the two middle-click handlers to the probe. Its own handler takes each click that
    // reaches it, so the result is true in both cases and only the log tells them apart.
    struct MiddleProbe : MenuProbe {
        using MenuProbe::MenuProbe;
        bool takes = false;
        bool subcontrol_middle_click(Control*, int, int, uint32_t) override
        {
            note(tag + ".sub_mclick");
            return takes;
        }
        bool middle_click(int, int, uint32_t) override
        {
            note(tag + ".mclick");
            return true;
        }
    };
    // No window is needed here: the route follows the chain of owners alone, from the nearest
    // outward, and reaches c itself when none of them takes the click.
    MiddleProbe top("top"), owner("owner"), c("c");
    top.subcontrol_add(&owner);
    owner.subcontrol_add(&c);
    EXPECT_TRUE(c.middle_click_route(1, 1, 0));
    EXPECT_EQ(joined(), "owner.sub_mclick top.sub_mclick c.mclick");
    top.takes = true;
    log.clear();
    EXPECT_TRUE(c.middle_click_route(1, 1, 0));
    EXPECT_EQ(joined(), "owner.sub_mclick top.sub_mclick");
}

// --- Commands ---

TEST_F(MenuWorldTest, TheCommandRoute)
{
    // window_takes is a plain yes or no, while owner_takes is the id the owner accepts, with 0 for
    // none.
    struct Row {
        const char* note;
        int id;
        uint32_t flags;
        bool window_takes;
        int owner_takes;
        bool result;
        const char* route;
        std::vector<std::pair<uint32_t, intptr_t>> posted;
    };
    const Row rows[] = {
        {"0 is no command", 0, 1, false, 0, false, "", {}},
        {"11000 stands for none and is not sent", 11000, 1, false, 0, false, "", {}},
        {"nobody takes it: posted with its value", 4242, 1, false, 0, true,
         "window.command 4242 c.command 4242 owner.command 4242", {{4242, 9}}},
        {"without flag 1 nothing is posted", 4242, 0, false, 0, false,
         "window.command 4242 c.command 4242 owner.command 4242", {}},
        {"flag 2 skips the window's hook", 4242, 3, false, 0, true, "c.command 4242 owner.command 4242",
         {{4242, 9}}},
        {"the window's hook takes it", 4242, 1, true, 0, true, "window.command 4242", {}},
        {"an owner takes it", 4242, 1, false, 4242, true, "window.command 4242 c.command 4242 owner.command 4242",
         {}},
        {"18026 is no menu command, but a command all the same", 18026, 1, false, 0, true,
         "window.command 18026 c.command 18026 owner.command 18026", {{18026, 9}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        MenuProbe owner("owner"), c("c");
        put(owner);
        put(c);
        owner.subcontrol_add(&c);
        owner.takes_command = row.owner_takes;
        w.takes_command = row.window_takes;
        // A value no row sends, so that a command_value left untouched can be told from one set to
        // 9.
        w.command_value = -1;
        // Called to empty the queue, so that the comparison below sees this row's messages alone.
        posted();
        log.clear();
        EXPECT_EQ(c.command_send(row.id, row.flags, 9), row.result);
        EXPECT_EQ(joined(), row.route);
        EXPECT_EQ(posted(), row.posted);
        // The route is empty just for the two refused ids. In the other rows the value must be 9,
        // even where flag 2 passes over the window's hook.
        EXPECT_EQ(w.command_value, *row.route ? 9 : -1) << "a refused id changes nothing";
    }
    w.takes_command = false;
}

TEST_F(MenuWorldTest, HelpGoesToTheWindowsHelp)
{
    MenuProbe owner("owner"), c("c");
    put(owner);
    put(c);
    owner.subcontrol_add(&c);
    w.help_document = String::from_cstr("ostrel.qdfc");
    w.help_topic = String::from_cstr("window default");

    struct Row {
        const char* note;
        const char* own_topic;
        const char* owner_topic;
        const char* own_document;
        // The document and the topic joined by '#', as the window's help receives them.
        std::string shown;
    };
    const Row rows[] = {
        {"no topic on the chain: the window's default", "", "", "", "ostrel.qdfc#window default"},
        {"the owner's topic", "", "owner topic", "", "ostrel.qdfc#owner topic"},
        {"the control's own topic wins", "own topic", "owner topic", "", "ostrel.qdfc#own topic"},
        {"the control's own document", "own topic", "", "own.qdfc", "own.qdfc#own topic"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Both controls serve all rows, so the empty strings matter: they clear the topic or
        // document an earlier row set.
        c.help_topic_set(row.own_topic);
        owner.help_topic_set(row.owner_topic);
        c.help_document_set(row.own_document);
        w.help_calls.clear();
        posted();
        // F1 in the control sends Help without flag 1.
        EXPECT_TRUE(c.key_deliver(CONTROL_KEY_F1, 0));
        EXPECT_EQ(w.help_calls, std::vector<std::string>{row.shown});
        EXPECT_TRUE(posted().empty()) << "no viewer, and nothing posted";
    }
    w.help_answer = true;
    EXPECT_TRUE(c.command_send(CONTROL_COMMAND_HELP, 0));
    MenuProbe alone;
    EXPECT_FALSE(alone.help_show("topic")) << "no window: no help";
}

// --- Fonts ---

TEST_F(MenuWorldTest, TheSixFontSizeSteps)
{
    struct Row {
        int command;
        int32_t step;
        double points;
    };
    // From an interface font of 10 points at zoom 1.0.
    const Row rows[] = {{12905, 3, 17.0}, {12904, 2, 14.0}, {12903, 1, 12.0},
                        {12902, 0, 10.0}, {12901, -1, 8.5}, {12900, -2, 6.5}};
    MenuProbe c;
    put(c);
    // The default entry has a purpose further down: once the font-size entry is gone, the menu
    // still has something to show and opens a second time.
    c.flags_set(CONTROL_FONT_SIZE_MENU | CONTROL_HAS_DEFAULT);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_TRUE(c.menu_command(row.command));
        EXPECT_EQ(c.font_step_get(), row.step);
        // font_build works out a descriptor on request, while font_get gives the font the control
        // holds. Checking both shows that the command renewed the held font too.
        FontDescriptor f;
        c.font_build(f);
        EXPECT_NEAR(f.size, row.points, 1e-9);
        EXPECT_NEAR(c.font_get().size, row.points, 1e-9) << "the font was rebuilt";
    }

    // The menu shows the steps in order, the current one checked.
    g_popup.choose = 0;
    c.context_menu_show_at_control();
    EXPECT_EQ(g_popup.submenu, (std::vector<std::string>{"Huge", "Large", "Big", "Normal", "Small", "Tiny"}));
    // The loop above ended with 12900, so "Tiny" is the current step.
    EXPECT_EQ(g_popup.checked, std::vector<int>{12900});
    // Without the flag the command is taken and changes nothing; the menu
    // has no "Font size" entry.
    c.flags_clear(CONTROL_FONT_SIZE_MENU);
    EXPECT_TRUE(c.menu_command(12905));
    EXPECT_EQ(c.font_step_get(), -2);
    // With both flags set the one that forbids the entry wins, so the submenu stays empty.
    c.flags_set(CONTROL_FONT_SIZE_MENU | CONTROL_NO_FONT_SIZE_MENU);
    c.context_menu_show_at_control();
    EXPECT_EQ(g_popup.shown, 2);
    EXPECT_TRUE(g_popup.submenu.empty());

    // A zoom multiplies; a step outside the table leaves the zoom alone.
    c.text_zoom_set(2.0);
    EXPECT_NEAR(c.font_size_factor(), 1.3, 1e-12);
    c.font_size_step_apply(7, false);
    EXPECT_NEAR(c.font_size_factor(), 2.0, 1e-12);
}

TEST_F(MenuWorldTest, FontOverrides)
{
    MenuProbe c;
    put(c);
    FontDescriptor base;
    c.font_build(base);
    // Style and charset are laid over the font when it is built, so the face must stay that of the
    // descriptor built before.
    c.font_style_add(FONT_ITALIC);
    c.charset_override_set(128);
    FontDescriptor f;
    c.font_build(f);
    EXPECT_TRUE(f.style & FONT_ITALIC);
    EXPECT_EQ(f.charset, 128u);
    EXPECT_EQ(f.face, base.face);

    c.headline_font_set();
    c.font_build(f);
    EXPECT_EQ(std::string(f.face.data), "Arial Black");
    EXPECT_TRUE(f.style & FONT_HEAVY);
    EXPECT_NEAR(f.size, 14.0, 1e-9);

    // A fixed font keeps what it has.
    c.font_update();
    // This has to be a copy, taken after font_update, since it is compared with the control's font
    // after font_set was tried.
    const FontDescriptor before = c.font_get();
    c.font_fixed_set(true);
    FontDescriptor other("Courier New", 0, 30.0);
    c.font_set(other);
    EXPECT_TRUE(c.font_get() == before);
    c.font_fixed_set(false);
    c.font_set(other);
    EXPECT_TRUE(c.font_get() == other);
    MenuProbe copy;
    copy.font_copy_from(&c);
    EXPECT_TRUE(copy.font_get() == other);
    // A null source is allowed and leaves the font as it was.
    copy.font_copy_from(nullptr);
    EXPECT_TRUE(copy.font_get() == other);
}

TEST_F(MenuWorldTest, CodePageCache)
{
    MenuProbe c;
    EXPECT_EQ(c.code_page_get(), control_font_codepage()) << "no override: the interface font's";
    // -1 means no override, which is the state of a new control, so the setter reports that
    // nothing changed.
    EXPECT_FALSE(c.charset_override_set(-1)) << "unchanged";
    EXPECT_TRUE(c.charset_override_set(128));
    EXPECT_EQ(c.code_page_get(), 932);
    EXPECT_EQ(c.code_page_get(), charset_to_codepage(128)) << "cached";
    EXPECT_TRUE(c.charset_override_set(161));
    EXPECT_EQ(c.code_page_get(), 1253) << "a changed override empties the cache";

    FontDescriptor f;
    // Charset 1 names no fixed charset and resolves to the system's ANSI one. The override of 161
    // was not taken back, yet the font just set decides the result.
    f.charset = 1;
    c.font_set(f);
    EXPECT_EQ(c.charset_effective(), ansi_charset());
    EXPECT_TRUE(c.is_ansi());
    f.charset = 128;
    c.font_set(f);
    EXPECT_EQ(c.charset_effective(), 128);
    EXPECT_FALSE(c.is_ansi());
    EXPECT_EQ(c.language_get(), charset_to_language(128));
}

TEST_F(MenuWorldTest, LinkedGroupsShareOneStep)
{
    MenuProbe owner("owner"), a("a"), b("b");
    put(owner);
    put(a);
    put(b);
    // The null at the end is not counted as a member. A list without one works as well, as the
    // later calls show.
    owner.linked_controls_set({&a, &b, nullptr});
    EXPECT_TRUE(owner.flag_test(CONTROL_FONT_SIZE_MENU));
    EXPECT_TRUE(a.flag_test(CONTROL_FONT_SIZE_MENU));
    EXPECT_EQ(a.link_owner_get(), &owner);
    EXPECT_EQ(owner.linked_count(), 2);

    // "Large" chosen from the menu of one member.
    g_popup.choose = 12904;
    b.context_menu_show_at_control();
    // The owner, the member whose menu was used and the other member must all have the step, a
    // rebuilt font and exactly one notice.
    for (const MenuProbe* c : {&owner, &a, &b}) {
        SCOPED_TRACE(c->tag);
        EXPECT_EQ(c->font_step_get(), 2);
        EXPECT_NEAR(c->font_get().size, 14.0, 1e-9);
        EXPECT_EQ(c->step_changes, 1);
    }
    // The same step again changes nothing.
    a.linked_group_font_size_set(2, true);
    EXPECT_EQ(owner.step_changes, 1);

    // A member that goes leaves the group; the owner that goes frees the
    // members.
    {
        // The inner block destroys this member while its owner still lives. The count must fall
        // from 2 to 1, or the owner would keep a pointer to a control that is gone.
        MenuProbe gone("gone");
        owner.linked_controls_set({&a, &gone});
        EXPECT_EQ(owner.linked_count(), 2);
    }
    EXPECT_EQ(owner.linked_count(), 1);
    EXPECT_EQ(b.link_owner_get(), nullptr) << "a new list frees the old members";
    {
        // Here the owner is the one destroyed first, so b must not be left pointing at it.
        MenuProbe temporary("temporary");
        temporary.linked_controls_set({&b});
        EXPECT_EQ(b.link_owner_get(), &temporary);
    }
    EXPECT_EQ(b.link_owner_get(), nullptr);
    // Without a group the call works on the control alone.
    b.linked_group_font_size_set(-1, false);
    EXPECT_EQ(b.font_step_get(), -1);
}

TEST_F(MenuWorldTest, StepsReachSubcontrolsUnlessAsked)
{
    MenuProbe owner("owner"), sub("sub");
    owner.subcontrol_add(&sub);
    owner.font_size_step_apply(1, false);
    EXPECT_EQ(sub.font_step_get(), 1);
    // The flag is set on the owner and holds back later steps only. The subcontrol keeps the 1 it
    // already has and does not go back to 0.
    owner.flags_set(CONTROL_NO_STEP_TO_SUBCONTROLS);
    owner.font_size_step_apply(3, false);
    EXPECT_EQ(sub.font_step_get(), 1);
}

TEST_F(MenuWorldTest, TheGraveAccentMarksTheShortcut)
{
    struct Row {
        const char* text;
        const char* marked;
        char shortcut;
    };
    const Row rows[] = {
        {"Save `As", "Save \\UA\\us", 'A'},
        {"`save", "\\Us\\uave", 'S'},
        {"Page `2", "Page \\U2\\u", '2'},
        {"a ` b", "a ` b", 0},
        {"end`", "end`", 0},
        {"one `x and `y", "one \\Ux\\u and `y", 'X'},
        {"", "", 0},
    };
    MenuProbe c;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        c.shortcut = '?';
        String out;
        c.shortcut_text_mark(out, row.text);
        EXPECT_EQ(std::string(out.data ? out.data : "", size_t(out.length)), row.marked);
        EXPECT_EQ(c.shortcut, row.shortcut);

        // The UTF-16 form marks the same.
        std::u16string wide(row.text, row.text + std::strlen(row.text));
        // Set back once more, or the character reported by the first form would hide a second form
        // that reports nothing.
        c.shortcut = '?';
        String out_w;
        c.shortcut_text_mark_w(out_w, wide.c_str());
        const std::string marked(row.marked);
        // The String counts bytes even when it holds UTF-16, so its length is halved: the four
        // characters of "end`" have a length of 8.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out_w.data ? out_w.data : ""), size_t(out_w.length / 2)),
                  std::u16string(marked.begin(), marked.end()));
        EXPECT_EQ(c.shortcut, row.shortcut);
    }
}

} // namespace
} // namespace kx::menu_world
