// The listbox on a headless window: rows and the scrollbar, the keys, the
// letters and the search, clicks in both selection modes, the wheel, the
// selection operations with their reports and the busy guard, deleting
// with and without vetoes, and the painted rows.

#include "tests/controls/list/list_world.h"
#include "tests/support/pixel_golden.h"

#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace list_world;

// Appends n entries whose texts are the stem and a number, so index and text agree in a fresh
// list: fill(l, 3) gives Entry 0 to Entry 2. A second call adds after the existing entries, and
// another stem tells the two batches apart.
void fill(Listbox& l, int n, const char* stem = "Entry ")
{
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i)
        texts.push_back(stem + std::to_string(i));
    l.entries_add_list(texts, 0);
}

TEST_F(ListboxTest, RowsAndTheScrollbar)
{
    Listbox l;
    fill(l, 10);
    put_rows(l, 4);
    EXPECT_EQ(l.rows_full, 4);
    EXPECT_EQ(l.rows_partial, 5);
    EXPECT_TRUE(l.scrollbar.is_visible());
    EXPECT_GT(l.scrollbar_width, 0);
    // The scrollbar takes its width out of the room for the rows, so the inner right edge lies one
    // border and one scrollbar width inside the outer edge.
    EXPECT_EQ(l.inner_rect().right, l.outer_rect().right - l.border_width_get() - l.scrollbar_width);
    EXPECT_TRUE(l.key_down(KEY_END, 0));
    EXPECT_EQ(l.selected, 9);
    // End selects the last of ten entries, and with four whole rows the view must start at 10 - 4
    // = 6 to show entries 6 to 9.
    EXPECT_EQ(l.first_visible, 6);
    // The scrollbar counts in entries: the range ends at the last index, 9, the button stands for
    // a page of 4, and the largest value is thus 9 - 4 + 1 = 6. Paging moves by 3, which keeps one
    // row of the old page in view.
    EXPECT_EQ(l.scrollbar.range_max, 9);
    EXPECT_EQ(l.scrollbar.button_size, 4);
    EXPECT_EQ(l.scrollbar.value, 6);
    EXPECT_EQ(l.scrollbar.page_distance, 3);
    EXPECT_TRUE(l.key_down(KEY_HOME, 0));
    EXPECT_EQ(l.first_visible, 0);

    // Everything fits: no scrollbar, the top row stays whatever is selected.
    Listbox small;
    fill(small, 3);
    put_rows(small, 4);
    EXPECT_FALSE(small.scrollbar.is_visible());
    EXPECT_EQ(small.scrollbar_width, 0);
    // The last entry comes first, since it is the likeliest to pull the view down; going back up
    // then shows that the top row holds in both directions.
    for (int i : {2, 0, 1}) {
        small.select(i, LIST_EVENT_PROGRAM);
        EXPECT_EQ(small.first_visible, 0);
    }
    EXPECT_FALSE(small.mouse_wheel_own(0, 0, 1.0)) << "nothing to scroll";

    // Growing past the room brings the scrollbar; clearing takes it away.
    fill(small, 5, "more ");
    EXPECT_TRUE(small.scrollbar.is_visible());
    small.clear();
    EXPECT_FALSE(small.scrollbar.is_visible());
    EXPECT_EQ(small.first_visible, 0);
}

// A tab in an entry moves on to the next stop, every eight digit widths
// (it is not drawn as a character of its own): "0<TAB>0" is as wide as
// nine digits, 8-bit or UTF-16.
TEST_F(ListboxTest, ATabInAnEntryMovesToTheNextStop)
{
    // Each call measures a new list holding one entry, so the natural width comes from that text
    // alone. Comparing two such widths avoids pixel numbers, which would depend on the font.
    auto width_of = [&](const char16_t* text) {
        Listbox l;
        l.entry_add_wide(text, 0, nullptr, 0);
        put_rows(l, 2);
        return l.natural_width_get();
    };
    EXPECT_EQ(width_of(u"0\t0"), width_of(u"000000000"));
    // Nine digits are already past the stop at 8, so the tab moves on to the stop at 16 and the
    // last digit ends at 17 digit widths.
    EXPECT_EQ(width_of(u"000000000\t0"), width_of(u"00000000000000000"));
    Listbox narrow;
    narrow.entry_add("0\t0", 0, nullptr, 0);
    put_rows(narrow, 2);
    EXPECT_EQ(narrow.natural_width_get(), width_of(u"000000000"));
}

// A text wider than its room is cut at its end with an ellipsis, never
// past the room, a surrogate pair kept whole; one that fits, or one laid
// out by tab stops, shows whole.
TEST_F(ListboxTest, ATooLongEntryEndsInAnEllipsisWithinItsRoom)
{
    const DeviceContext& dc = measure_dc_get(&w);
    const std::u16string address = u"carol.jones.with.a.rather.long.address@example.org";
    const std::u16string arabic = u"\u0645\u062d\u0645\u062f \u0639\u0644\u064a <mohamed@example.eg>";
    const std::u16string emoji = u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600";
    // Expected widths come from the same device context that is handed to the fitting function, so
    // the rooms in the table hold whatever font is in use.
    auto width = [&](const std::u16string& t) { return dc.text_width_w(t.data(), int(t.size())); };
    struct Row {
        const char* note;
        std::u16string text;
        int room;
        bool cut;
    };
    // The rooms are derived from each text's own width. One pixel less than that width must cut
    // and the exact width must not, which pins down the boundary. The tab row has a room of 10,
    // far too narrow, and still expects the whole text.
    const Row rows[] = {
        {"a long address", address, width(address) / 2, true},
        {"just too wide", address, width(address) - 1, true},
        {"exactly as wide", address, width(address), false},
        {"Arabic with its address", arabic, width(arabic) * 2 / 3, true},
        {"emoji: pairs stay whole", emoji, width(emoji) / 2 + 1, true},
        {"a tab: its stops lay it out", u"12:00\t" + address, 10, false},
        {"no room at all", address, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::u16string shown = list_text_fit_w(dc, r.text.data(), int(r.text.size()), r.room);
        if (!r.cut) {
            EXPECT_EQ(shown, r.text);
            continue;
        }
        // The check has to stop here when nothing came back, because back() on an empty string is
        // undefined. Even with no room the result is at least the ellipsis.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), u'\u2026');
        const std::u16string kept = shown.substr(0, shown.size() - 1);
        EXPECT_EQ(r.text.compare(0, kept.size(), kept), 0) << "the text's own start";
        // When not one character was kept, the ellipsis stands alone and may itself be wider than
        // the room, as with a room of 0. The width is therefore checked only when some text was
        // kept.
        if (!kept.empty()) {
            EXPECT_LE(width(shown), r.room) << "within the room";
            // The mask picks out the first half of a surrogate pair. U+1F600 is stored as D83D
            // DE00, and D83D masked with FC00 gives D800, so a text ending there would have lost
            // its second half.
            EXPECT_NE(uint16_t(kept.back()) & 0xFC00u, 0xD800u) << "no half pair";
        }
        // One more character would not have fitted.
        if (kept.size() < r.text.size() && r.room > 0 && (uint16_t(r.text[kept.size()]) & 0xF800u) != 0xD800u) {
            // This shows that the cut is no shorter than needed. It is tried only when the next
            // unit is not part of a surrogate pair, since adding half a pair would not be a valid
            // longer text.
            std::u16string more = r.text.substr(0, kept.size() + 1) + u"\u2026";
            EXPECT_GT(width(more), r.room);
        }
    }
    // The 8-bit form ends in the code page's ellipsis, 0x85.
    const std::string narrow = "carol.jones.with.a.rather.long.address@example.org";
    const int full = dc.text_width_a(narrow.data(), int(narrow.size()));
    const std::string cut = list_text_fit_a(dc, narrow.data(), int(narrow.size()), full / 2);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), '\x85');
    EXPECT_LE(dc.text_width_a(cut.data(), int(cut.size())), full / 2);
    // Given exactly its full width, the 8-bit text comes back unchanged, the same boundary as in
    // the UTF-16 table.
    EXPECT_EQ(list_text_fit_a(dc, narrow.data(), int(narrow.size()), full), narrow);
}

TEST_F(ListboxTest, KeysMoveTheSelection)
{
    // The field taken is what key_down must return, and to is the selection afterwards. The two
    // are independent: Up at the top is taken although nothing moves, while a refused key must
    // leave the selection where it was.
    struct Row {
        const char* note;
        int from;
        uint32_t key;
        uint32_t modifiers;
        bool taken;
        int to;
    };
    // Ten entries, four whole rows.
    const Row rows[] = {
        {"Down", 3, KEY_DOWN, 0, true, 4},
        {"Up", 3, KEY_UP, 0, true, 2},
        {"Up at the top stays", 0, KEY_UP, 0, true, 0},
        {"Down at the end stays", 9, KEY_DOWN, 0, true, 9},
        {"PgDn: a page less one", 2, KEY_PAGE_DOWN, 0, true, 5},
        {"PgUp: a page less one", 7, KEY_PAGE_UP, 0, true, 4},
        {"PgUp clamps", 1, KEY_PAGE_UP, 0, true, 0},
        {"Ctrl+Down: the last", 3, KEY_DOWN, KEY_MOD_CTRL, true, 9},
        {"Shift+PgUp: the first", 6, KEY_PAGE_UP, KEY_MOD_SHIFT, true, 0},
        {"Alt+Down without the moving flag", 3, KEY_DOWN, KEY_MOD_ALT, false, 3},
        {"Space in single selection", 3, KEY_SPACE, 0, false, 3},
        {"Ctrl+A in single selection", 3, 'A', KEY_MOD_CTRL, false, 3},
        {"Ctrl+V without the paste flag: taken, refused with a sound", 3, 'V', KEY_MOD_CTRL, true, 3},
        {"Ins without the add or insert flag", 3, KEY_INSERT, 0, false, 3},
        {"Del without the delete flag", 3, KEY_DELETE, 0, false, 3},
        {"Esc without its flag", 3, KEY_ESCAPE, 0, false, 3},
        {"a letter with no entry", 3, 'Q', 0, false, 3},
        {"a digit", 3, '7', 0, false, 3},
    };
    // Each row gets a new list, so no scroll position or selection carries over. With four whole
    // rows a page step is 3: PgDn goes from 2 to 5, PgUp from 7 to 4, and PgUp from 1 would reach
    // -2 and stops at 0.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        fill(l, 10);
        put_rows(l, 4);
        l.select(r.from, LIST_EVENT_PROGRAM);
        // Calling joined() returns the reports noted so far and empties the log. Dropping the
        // result here keeps the reports of the setup out of the comparison below.
        joined();
        EXPECT_EQ(l.key_down(r.key, r.modifiers), r.taken);
        EXPECT_EQ(l.selected, r.to);
        // Whatever the key did, the selected entry must lie within the whole rows, not in one that
        // is cut off at the bottom.
        EXPECT_GE(l.selected, l.first_visible);
        EXPECT_LT(l.selected, l.first_visible + l.rows_full);
        // Moves made with the keyboard report code 2. Rows where the selection stays put are not
        // checked for reports.
        if (r.to != r.from) {
            EXPECT_EQ(joined(), "changing 2 changed 2");
        }
    }
}

TEST_F(ListboxTest, LettersWalkTheList)
{
    struct Row {
        const char* note;
        bool sorted;
        std::vector<const char*> entries;
        uint32_t key;
        int selected;
    };
    // In the first row Cherry begins with a letter after B, so the walk ends there and never
    // reaches banana, giving -1. In the last row the sign [ has a code above Z, yet it must not
    // end the walk before b at index 2.
    const Row rows[] = {
        {"sorted: the walk stops at Cherry", true, {"Apple", "Cherry", "banana"}, 'B', -1},
        {"unsorted: the first with b or B", false, {"Apple", "Cherry", "bravo", "Beta"}, 'b', 2},
        {"upper case key finds lower case text", false, {"x", "yes"}, 'Y', 1},
        {"sorted, the signs after Z do not stop it", true, {"[x", "apple", "b"}, 'B', 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        for (const char* t : r.entries)
            l.entry_add(t, 0, nullptr, LIST_ADD_BATCH);
        put_rows(l, 4);
        // The flags are set after the entries are in, so the list keeps the table's order whatever
        // adding to a sorted list would do with it.
        if (r.sorted)
            l.list_flags |= LIST_SORTED | LIST_IN_ORDER;
        // The key counts as taken exactly when an entry was found; otherwise it is passed on and
        // the selection stays at -1.
        EXPECT_EQ(l.key_down(r.key, 0), r.selected >= 0);
        EXPECT_EQ(l.selected, r.selected);
    }
}

TEST_F(ListboxTest, SearchPromptsWrapsAndRemembers)
{
    Listbox l;
    add_texts(l, {"apple", "Pear", "grape", "peach"});
    put_rows(l, 4);
    l.select(3, LIST_EVENT_PROGRAM);

    // No dialog kit yet: the prompt answers cancelled, the search ends.
    EXPECT_TRUE(l.key_down('F', KEY_MOD_CTRL));
    // Cancelling the prompt is not a failed search: the selection stays on peach and no message
    // box comes up.
    EXPECT_EQ(l.selected, 3);
    EXPECT_TRUE(g_boxes.empty());

    DialogSlots slots;
    slots.text_prompt = prompt_recorder;
    dialog_slots_set(slots);
    // These two globals set what the recorder answers: whether the prompt is confirmed, and with
    // which text. The recorder also writes to the report log, which is why the prompt shows up in
    // joined() below.
    g_prompt_answers = true;
    g_prompt_answer = "PE";
    joined();
    EXPECT_TRUE(l.key_down('f', KEY_MOD_CTRL));
    EXPECT_EQ(joined(), "prompt Search List|Enter the text to search for: changing 13 changed 13");
    EXPECT_EQ(l.selected, 1) << "from the entry after peach, round to Pear";
    EXPECT_EQ(std::string(control_cstr(search_text_remembered())), "PE");

    // Search again: no prompt while a text is remembered.
    g_prompt_answers = false;
    EXPECT_TRUE(l.key_down(CONTROL_KEY_F1 + 2, 0));
    // The remembered PE is looked for anywhere in a text and without regard to case, so grape
    // matches in its middle, and the search goes on from Pear at 1 to 2 and then to 3.
    EXPECT_EQ(l.selected, 2) << "grape";
    EXPECT_TRUE(l.menu_command(LIST_COMMAND_SEARCH_AGAIN));
    EXPECT_EQ(l.selected, 3) << "peach";
    // Only the Ctrl+F made after the recorder was installed counts. Both ways of searching again,
    // the key and the menu command, used the remembered text without asking.
    EXPECT_EQ(g_prompts, 1);

    // One match, which is the selected entry: found once in a round,
    // never selected again.
    search_text_remembered().set("grap", 4);
    l.select(2, LIST_EVENT_PROGRAM);
    joined();
    EXPECT_TRUE(l.search(true));
    EXPECT_EQ(l.selected, 2);
    EXPECT_EQ(joined(), "");

    search_text_remembered().set("kiwi", 4);
    EXPECT_FALSE(l.search(true));
    // A search that finds nothing returns false and shows one message box. The size is asserted
    // first because the next line reads element 0.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("No occurrences of \"kiwi\" found."), std::string::npos) << g_boxes[0];
}

TEST_F(ListboxTest, ClicksInSingleSelection)
{
    Listbox l;
    fill(l, 10);
    put_rows(l, 4);
    joined();
    click_row(l, 2);
    EXPECT_EQ(l.selected, 2);
    EXPECT_EQ(joined(), "changing 3 changed 3");
    EXPECT_TRUE(l.entries[2].selected());
    click_row(l, 1);
    // Selecting another entry must also clear the bit of the old one, as the list keeps the
    // selection both as an index and as a bit in each entry.
    EXPECT_FALSE(l.entries[2].selected());
    EXPECT_EQ(l.selected_count(), 1);
    // Double click on the selected entry: event 4, then the command.
    l.double_click_command = 4242;
    joined();
    const Point p = row_point(l, 1);
    l.mouse_button_deliver(p.x, p.y, 0);
    l.mouse_button_deliver(p.x, p.y, MOUSE_RELEASE | MOUSE_DOUBLE);
    // Row 1 is already selected, so the press adds no click report with code 3, and the log holds
    // the double click alone.
    EXPECT_EQ(joined(), "changing 4 changed 4");
    // A secondary click selects too.
    const Point q = row_point(l, 3);
    // The return value does not tell whether something was selected: it is false here although the
    // selection moves to row 3 and is reported with code 9.
    EXPECT_FALSE(l.right_click_own(q.x, q.y, 0));
    EXPECT_EQ(l.selected, 3);
    EXPECT_EQ(joined(), "changing 9 changed 9");
    // Below the last row of a short list nothing is hit.
    Listbox s;
    fill(s, 2);
    put_rows(s, 4);
    // This is where a fourth row would be. The list has room for it but only two entries, so both
    // the hit test and the click must answer -1.
    const Point below = row_point(s, 3);
    EXPECT_EQ(s.entry_at(below.x, below.y), -1);
    EXPECT_EQ(s.click_handle(0, LIST_EVENT_CLICK, below.x, below.y), -1);
}

TEST_F(ListboxTest, ClicksInACheckList)
{
    struct Row {
        const char* note;
        // In before and after each character stands for one entry, 1 for checked. With entry 1
        // current, Shift+click on 4 turns 010000 into 011110, which includes both ends.
        std::string before;
        int current;
        int clicked;
        uint32_t modifiers;
        std::string after;
    };
    const Row rows[] = {
        {"a click toggles one entry", "100000", 0, 3, 0, "100100"},
        {"a click on a checked entry unchecks it", "100100", 3, 3, 0, "100000"},
        {"Ctrl+click toggles without clearing", "110000", 0, 4, MOUSE_CTRL, "110010"},
        {"Shift+click below a checked entry", "010000", 1, 4, MOUSE_SHIFT, "011110"},
        {"Shift+click above a checked entry", "000010", 4, 1, MOUSE_SHIFT, "011110"},
        {"Shift+click with nothing checked toggles", "000000", -1, 2, MOUSE_SHIFT, "001000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        CheckListControl c;
        fill(c, 6);
        put_rows(c, 6);
        for (size_t i = 0; i < r.before.size(); ++i)
            c.entry_check_set(int(i), r.before[i] == '1');
        // The current entry is set directly, without select(), so that no check changes and
        // nothing is reported before the click under test.
        c.selected = r.current;
        joined();
        click_row(c, r.clicked, r.modifiers);
        EXPECT_EQ(checked(c), r.after);
        EXPECT_EQ(joined(), "changing 3 changed 3") << "one report pair per click";
    }
    // A plain multiple-selection list without toggling clears first.
    Listbox m;
    m.list_flags |= LIST_MULTIPLE;
    fill(m, 4);
    put_rows(m, 4);
    m.entry_check_set(0, true);
    m.entry_check_set(1, true);
    click_row(m, 3);
    // The click drops the checks on entries 0 and 1, so 1100 becomes 0001. In the check list
    // above, a plain click leaves the other checks alone.
    EXPECT_EQ(checked(m), "0001");
    EXPECT_EQ(m.selected, 3);
}

TEST_F(ListboxTest, SpaceCtrlAAndTheButtonsOfACheckList)
{
    CheckListControl c;
    fill(c, 5);
    put_rows(c, 4);
    c.select(1, LIST_EVENT_PROGRAM);
    EXPECT_EQ(checked(c), "00000") << "the current entry of a check list is not checked by moving";
    EXPECT_TRUE(c.key_down(KEY_SPACE, 0));
    EXPECT_EQ(checked(c), "01000");
    EXPECT_TRUE(c.key_down('A', KEY_MOD_CTRL));
    // The list has five entries but only four whole rows, so Ctrl+A reaches entries beyond those
    // fully in view.
    EXPECT_EQ(checked(c), "11111");
    joined();
    c.all_select(0);
    EXPECT_EQ(joined(), "") << "nothing changed, nothing reported";
    ASSERT_TRUE(c.menu_command(LIST_COMMAND_UNCHECK_ALL));
    EXPECT_EQ(checked(c), "00000");
    EXPECT_EQ(joined(), "changing 11 changed 11");
    c.feature_buttons[0]->button.command_send(LIST_COMMAND_CHECK_ALL, 0);
    EXPECT_EQ(checked(c), "11111") << "the Check All button reaches the list";
    c.list_flags |= LIST_NO_CTRL_A;
    EXPECT_FALSE(c.key_down('A', KEY_MOD_CTRL));

    // The single check moving with the keyboard.
    CheckListControl s;
    s.list_flags |= LIST_SINGLE_CHECK_MOVES;
    fill(s, 4);
    put_rows(s, 4);
    s.entry_check_set(1, true);
    s.selected = 1;
    s.key_down(KEY_DOWN, 0);
    // Moving down from entry 1 to 2 takes the check along, so 0100 becomes 0010 and there is still
    // one checked entry.
    EXPECT_EQ(checked(s), "0010");
}

TEST_F(ListboxTest, EnterEscAndTheWindowsAnswer)
{
    Listbox l;
    fill(l, 3);
    put_rows(l, 4);
    joined();
    // Enter is reported with code 7 even with nothing selected. Whether the key counts as taken is
    // then up to the window's answer to the changed report.
    EXPECT_FALSE(l.key_down(KEY_ENTER, 0)) << "the window did not take it";
    EXPECT_EQ(joined(), "changing 7 changed 7");
    w.answers_changed = true;
    EXPECT_TRUE(l.key_down(KEY_ENTER, 0));
    joined();
    l.list_flags |= LIST_ESC_REPORTED;
    EXPECT_TRUE(l.key_down(KEY_ESCAPE, 0));
    EXPECT_EQ(joined(), "changing 8 changed 8");
    l.list_flags |= LIST_RENAMING;
    // The window would still answer yes here, so the false result comes from the list itself: in
    // renaming mode Enter sends no report, and without a selected entry there is nothing to
    // rename.
    EXPECT_FALSE(l.key_down(KEY_ENTER, 0)) << "Enter renames, and nothing is selected";
    EXPECT_EQ(joined(), "");
}

TEST_F(ListboxTest, TheBusyGuardStopsNestedChanges)
{
    Listbox l;
    fill(l, 5);
    put_rows(l, 4);
    // Starting at true makes the check below prove two things: the callback ran, and the select()
    // inside it was refused.
    bool nested = true;
    w.on_changing = [&] { nested = l.select(4, LIST_EVENT_PROGRAM); };
    EXPECT_TRUE(l.select(1, LIST_EVENT_PROGRAM));
    EXPECT_FALSE(nested);
    EXPECT_EQ(l.selected, 1);
    EXPECT_FALSE(l.busy);
    // The callback is removed before the next select(), which would otherwise try its nested
    // change again.
    w.on_changing = nullptr;
    // Code 0 is silent.
    joined();
    EXPECT_TRUE(l.select(2, 0));
    EXPECT_EQ(joined(), "");
}

TEST_F(ListboxTest, OwnersHearBeforeTheWindow)
{
    struct Owner : Control, ListboxOwnerHooks {
        bool handles = false;
        void child_changing(Listbox*, int32_t code) override { note("owner changing " + std::to_string(code)); }
        // The return value decides whether the window hears of it too: false passes the changed
        // report on, true ends it at the owner. The changing report has no such answer and reaches
        // the window in both cases.
        bool child_changed(Listbox*, int32_t code) override
        {
            note("owner changed " + std::to_string(code));
            return handles;
        }
        void child_delete_query(Listbox*, int32_t i) override { note("owner query " + std::to_string(i)); }
        void child_deleted(Listbox*, int32_t i) override { note("owner deleted " + std::to_string(i)); }
    };
    Owner owner;
    Listbox l;
    owner.subcontrol_add(&l);
    fill(l, 3);
    put_rows(l, 4);
    joined();
    l.select(1, LIST_EVENT_PROGRAM);
    EXPECT_EQ(joined(), "owner changing 1 changing 1 owner changed 1 changed 1");
    owner.handles = true;
    l.select(2, LIST_EVENT_PROGRAM);
    EXPECT_EQ(joined(), "owner changing 1 changing 1 owner changed 1");
    l.entry_delete(0, 0);
    EXPECT_EQ(joined(), "owner query 0 query 0 owner deleted 0 deleted 0");
    // Both objects are locals of this test, so the link between parent and child is undone before
    // either is destroyed.
    l.subcontrol_detach();
}

TEST_F(ListboxTest, DeletingEntries)
{
    struct Row {
        const char* note;
        int selected;
        int index;
        uint32_t flags;
        std::string texts;
        int after;
    };
    // The field after is an index, not an identity. When entry 0 goes while 2 is selected, the
    // result 1 is still Entry 2, shifted up. When the selected entry 1 of three goes, the result 1
    // is a different entry, the one that moved into its place.
    const Row rows[] = {
        {"the selected last of three: the new last", 2, 2, 0, "Entry 0,Entry 1", 1},
        {"the same with no reselection", 2, 2, LIST_DELETE_NO_RESELECT, "Entry 0,Entry 1", -1},
        {"the selected middle: the next moves in", 1, 1, 0, "Entry 0,Entry 2", 1},
        {"another entry: the selection stays on its entry", 2, 0, 0, "Entry 1,Entry 2", 1},
        {"a bad index", 1, 3, 0, "Entry 0,Entry 1,Entry 2", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        fill(l, 3);
        put_rows(l, 4);
        l.select(r.selected, LIST_EVENT_PROGRAM);
        l.entry_delete(r.index, r.flags);
        EXPECT_EQ(texts(l), r.texts);
        EXPECT_EQ(l.selected, r.after);
        EXPECT_EQ(l.selected_count(), r.after >= 0 ? 1 : 0) << "the bit mirrors the selection";
    }

    // A window that vetoes every deletion keeps every entry.
    Listbox v;
    fill(v, 4);
    put_rows(v, 4);
    v.select(1, LIST_EVENT_PROGRAM);
    w.veto_deletions = true;
    joined();
    v.delete_all();
    EXPECT_EQ(v.count(), 4);
    // Deletion asks from the last entry to the first, so removing one does not shift those still
    // to come. Since entries remain after the vetoes, the old selection is restored, and that is
    // reported as a change.
    EXPECT_EQ(joined(), "query 3 query 2 query 1 query 0 changing 1 changed 1");
    EXPECT_EQ(v.selected, 1) << "selected again";
    EXPECT_FALSE(v.entry_delete(0, 0));
    EXPECT_EQ(v.selected, 1);
    EXPECT_EQ(v.delete_selection(), 0);
    EXPECT_TRUE(v.entry_delete(0, LIST_DELETE_NO_VETO)) << "no veto asked";
    w.veto_deletions = false;
    joined();
    v.delete_all();
    EXPECT_EQ(v.count(), 0);
    EXPECT_EQ(v.selected, -1);
    // Three entries are left after the forced deletion. Once the list is empty there is nothing to
    // select, so no changing and changed pair follows.
    EXPECT_EQ(joined(), "query 2 deleted 2 query 1 deleted 1 query 0 deleted 0");
}

TEST_F(ListboxTest, DeletingTheSelectionWithDel)
{
    CheckListControl c;
    c.list_flags |= LIST_DELETING;
    fill(c, 5);
    put_rows(c, 4);
    c.entry_check_set(1, true);
    c.entry_check_set(3, true);
    c.selected = 3;
    joined();
    EXPECT_TRUE(c.key_down(KEY_DELETE, 0));
    EXPECT_EQ(texts(c), "Entry 0,Entry 2,Entry 4");
    // Both checked entries go, the higher index first so that 1 stays valid, and a single report
    // pair follows at the end. Three entries are left, and the current one is the last of them,
    // Entry 4 at index 2.
    EXPECT_EQ(joined(), "query 3 deleted 3 query 1 deleted 1 changing 1 changed 1");
    EXPECT_EQ(c.selected, 2);

    Listbox single;
    single.list_flags |= LIST_DELETING;
    fill(single, 3);
    put_rows(single, 4);
    single.select(1, LIST_EVENT_PROGRAM);
    EXPECT_EQ(single.delete_selection(), 1);
    EXPECT_EQ(texts(single), "Entry 0,Entry 2");
    EXPECT_EQ(single.selected, 1);
}

TEST_F(ListboxTest, SelectionOperations)
{
    Listbox m;
    m.list_flags |= LIST_MULTIPLE;
    fill(m, 6);
    // The ends may be given in either order: 4 and 1 select entries 1 to 4.
    EXPECT_TRUE(m.range_select(4, 1));
    EXPECT_EQ(checked(m), "011110");
    EXPECT_FALSE(m.range_select(2, 3)) << "nothing changed";
    // The searches start beyond the index given and do not include it: after 4 there is nothing
    // more, although 4 itself is selected. Indexes outside the list are accepted, so -5 finds the
    // first selected entry and 99 the last.
    EXPECT_EQ(m.next_selected(-5), 1);
    EXPECT_EQ(m.next_selected(4), -1);
    EXPECT_EQ(m.prev_selected(99), 4);
    EXPECT_EQ(m.has_selection(), 4);
    EXPECT_TRUE(m.has_current());
    m.list_flags2 |= LIST2_MARKS_CHANGED;
    EXPECT_TRUE(m.selection_clear(0));
    // With the flag set above, a change to the selection also marks the control itself as changed.
    EXPECT_TRUE(m.flag_test(CONTROL_CHANGED));
    EXPECT_FALSE(m.selection_clear(0)) << "nothing to clear";
    EXPECT_TRUE(m.select_best_prefix("entry 4x"));
    // The entry sharing the longest start with the text wins, ignoring case. Entry 4 shares seven
    // characters with "entry 4x", the others only the six of "entry ".
    EXPECT_EQ(m.selected, 4);
    EXPECT_FALSE(m.select_best_prefix("zzz")) << "a prefix of length 0 never wins";

    Listbox s;
    fill(s, 3);
    s.select(1, LIST_EVENT_PROGRAM);
    EXPECT_EQ(s.has_selection(), 1);
    // In single selection, toggling an unselected entry moves the selection to it, and the count
    // stays at 1.
    EXPECT_TRUE(s.entry_toggle(2, LIST_EVENT_PROGRAM));
    EXPECT_EQ(s.selected, 2);
    EXPECT_EQ(s.selected_count(), 1);
    s.selection_drop(0);
    EXPECT_EQ(s.selected, -1);
    EXPECT_EQ(s.selected_count(), 0);
    EXPECT_TRUE(s.select_by_text("ENTRY 0"));
    EXPECT_EQ(s.selected, 0);
    EXPECT_TRUE(s.select_by_value(2));
    EXPECT_EQ(s.selected, 2);
    EXPECT_FALSE(s.select(5, LIST_EVENT_PROGRAM)) << "clamped to the last, already selected";
    Listbox empty;
    // An index too high is clamped to the last entry, but an empty list has no entry to clamp to,
    // so the call fails.
    EXPECT_FALSE(empty.select(0, LIST_EVENT_PROGRAM));
    EXPECT_EQ(empty.has_selection(), 0);
}

TEST_F(ListboxTest, TheWheelAndTheScrollbarMoveTheRows)
{
    Listbox l;
    fill(l, 50);
    put_rows(l, 5);
    const Point p = row_point(l, 1);
    EXPECT_TRUE(l.mouse_wheel(p, 1.0));
    const int after_one = l.first_visible;
    // How many rows one notch moves is left open. What matters is that the view moves and that the
    // scrollbar's value follows it.
    EXPECT_NE(after_one, 0);
    EXPECT_EQ(l.scrollbar.value, after_one);
    EXPECT_TRUE(l.mouse_wheel(p, -1.0));
    EXPECT_EQ(l.first_visible, 0);
    l.scrollbar.value_set(45, true);
    EXPECT_EQ(l.first_visible, 45);
    l.scrollbar.value_set(1000, true);
    // With 50 entries and five whole rows the last page starts at 50 - 5 = 45, so a value of 1000
    // is held there.
    EXPECT_EQ(l.first_visible, 45) << "the last page";
    // The test point for entry 47 takes the scrolling into account, so this checks that the hit
    // test adds the first visible row as well.
    EXPECT_EQ(l.entry_at(row_point(l, 47).x, row_point(l, 47).y), 47);
    // Without a scrollbar the wheel scrolls the rows itself.
    Listbox bare;
    bare.list_flags |= LIST_NO_SCROLLBAR;
    fill(bare, 50);
    put_rows(bare, 5);
    EXPECT_FALSE(bare.scrollbar.is_visible());
    EXPECT_EQ(bare.scrollbar_width, 0);
    EXPECT_TRUE(bare.mouse_wheel(row_point(bare, 0), 1.0));
    EXPECT_NE(bare.first_visible, 0);
}

TEST_F(ListboxTest, HoverMarksTheRowUnderThePointer)
{
    Listbox l;
    fill(l, 6);
    put_rows(l, 4);
    const Point p = row_point(l, 2);
    l.mouse_move(p.x, p.y, 0);
    EXPECT_EQ(l.hot_index, 2);
    l.mouse_leave();
    EXPECT_EQ(l.hot_index, -1);
    // Dragging with the button held selects in single selection.
    joined();
    l.mouse_move(p.x, p.y, 8);
    EXPECT_EQ(l.selected, 2);
    EXPECT_EQ(l.press_pending, 1);
    EXPECT_EQ(joined(), "changing 6 changed 6");
    l.list_flags |= LIST_NO_HOT;
    l.mouse_move(row_point(l, 3).x, row_point(l, 3).y, 0);
    EXPECT_EQ(l.hot_index, -1);
}

TEST_F(ListboxTest, PaintedRows)
{
    Listbox l;
    add_texts(l, {"one", "two", "three"});
    put_rows(l, 4, 120);
    l.select(1, LIST_EVENT_PROGRAM);
    const Rect o = l.outer_rect();
    test_pixels::Surface surface(o.right + 20, o.bottom + 20);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    l.paint(dc);
    // The context lets go of the surface's handle after painting, and is given the second
    // surface's handle further down.
    dc.hdc_set(0);
    const Rect row1 = l.entry_rect_get(1);
    const Rect row0 = l.entry_rect_get(0);
    // The pixels lie near the right edge, away from the short texts, so they compare the
    // backgrounds of the two rows and not their letters.
    EXPECT_NE(surface.pixel(row1.right - 2, row1.top + 1), surface.pixel(row0.right - 2, row0.top + 1))
        << "the selected row is highlighted";
    int text_pixels = 0;
    for (int y = row0.top; y <= row0.bottom; ++y) {
        // The background is sampled anew on each line, at the right end of the row. A pixel among
        // the first 40 columns that differs from it is counted as text.
        const uint32_t plain = surface.pixel(row0.right - 2, y);
        for (int x = row0.left; x < row0.left + 40; ++x)
            text_pixels += surface.pixel(x, y) != plain ? 1 : 0;
    }
    EXPECT_GT(text_pixels, 5) << "the text was drawn";

    // A check list draws boxes, the checked one with a mark.
    CheckListControl c;
    add_texts(c, {"a", "b"});
    put_rows(c, 4, 120);
    c.entry_check_set(1, true);
    test_pixels::Surface s2(c.outer_rect().right + 20, c.outer_rect().bottom + 20);
    dc.hdc_set(s2.dc());
    c.paint(dc);
    dc.hdc_set(0);
    // The two boxes differ by the mark.
    const Rect b0 = c.entry_rect_get(0), b1 = c.entry_rect_get(1);
    // The loops compare a square as high as a row at the left of both entries, each measured from
    // its own row's corner, so the different positions do not count as differences.
    int differ = 0;
    for (int dx = 0; dx <= b0.bottom - b0.top; ++dx)
        for (int dy = 0; dy <= b0.bottom - b0.top; ++dy)
            differ += s2.pixel(b0.left + dx, b0.top + dy) != s2.pixel(b1.left + dx, b1.top + dy) ? 1 : 0;
    EXPECT_GT(differ, 3);
}

} // namespace
} // namespace kx
