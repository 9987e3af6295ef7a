// The combobox: its drop button, entries, selection and values, the change
// notices with their reasons, settings, context menu and the list's
// behaviour (opening, placing, choosing, appending, cancelling, keys,
// presses, wheel and auto-complete).

#include "tests/controls/combo/combo_world.h"

#include "controls/kx_button.h"
#include "core/text/kx_codepage.h"

namespace kx {
namespace {

using namespace combo_world;

// An editable combobox shows its drop button just while it has entries. A fixed list shows it from
// the start, even with no entries to offer.
TEST_F(ComboboxTest, TheDropButtonShowsWithTheFirstEntryOrInAFixedList)
{
    ComboboxControl editable;
    put_combo(editable);
    ASSERT_NE(editable.drop_button(), nullptr);
    EXPECT_FALSE(editable.drop_button()->is_visible());
    const Rect before = editable.inner_rect();
    editable.entry_add("one", 1, nullptr, 0);
    EXPECT_TRUE(editable.drop_button()->is_visible());
    // The button takes its room out of the field.
    EXPECT_LT(editable.inner_rect().right, before.right);
    // Emptying the list hides the button again, so its visibility follows the number of entries in
    // both directions.
    editable.entries_clear();
    EXPECT_FALSE(editable.drop_button()->is_visible());

    ComboboxControl fixed;
    // construct_list switches the control to fixed-list mode and, as checked below, to storing its
    // value by entry ID. Later tests rely on that storage without setting it.
    fixed.construct_list();
    put_combo(fixed, Rect(10, 40, 159, 61));
    EXPECT_TRUE(fixed.drop_button()->is_visible());
    EXPECT_EQ(fixed.storage, COMBO_STORE_ID);
    EXPECT_TRUE(fixed.list_mode());
}

TEST_F(ComboboxTest, ClearSelectionIsOfferedOnlyWithTextAndReportsReasonFour)
{
    ComboboxControl c;
    c.construct_list();
    c.combo_flags |= COMBO_CLEARABLE;
    add_texts(c, {"red", "green"});
    put_combo(c);
    EXPECT_FALSE(menu_has(c, "Clear selection\tDel"));
    ASSERT_TRUE(c.select(1));
    EXPECT_EQ(text_of(c), "green");
    EXPECT_TRUE(menu_has(c, "Clear selection\tDel"));
    // joined returns the notices recorded so far and empties the record. Calling it without using
    // the result drops what the setup left, so the next check sees just the notices of the step
    // under test.
    joined();
    EXPECT_TRUE(c.menu_command(COMBO_COMMAND_CLEAR_SELECTION));
    EXPECT_EQ(joined(), "changing 4 changed 4");
    EXPECT_EQ(text_of(c), "");
    EXPECT_EQ(c.selected_index(), -1);
    // Delete does the same; with nothing left it reports nothing.
    c.select(0);
    joined();
    // The key counts as handled both times, but notices come only while there is a choice or text
    // to remove.
    EXPECT_TRUE(c.key_down(KEY_DELETE, 0));
    EXPECT_EQ(joined(), "changing 4 changed 4");
    EXPECT_TRUE(c.key_down(KEY_DELETE, 0));
    EXPECT_EQ(joined(), "");
}

TEST_F(ComboboxTest, SelectNotifyReportsOnlyARealChange)
{
    ComboboxControl c;
    add_texts(c, {"a", "b", "c"});
    ComboOwner owner;
    owner.parent_set(&cw);
    owner.subcontrol_add(&c);
    put_combo(c);
    joined();
    EXPECT_TRUE(c.select_notify(1, COMBO_REASON_PROGRAM));
    // The owner hears each notice before the control's own handler, and both get "changing" before
    // either gets "changed". The number after each notice is the reason, here 1 for a change made
    // by program.
    EXPECT_EQ(joined(), "owner.changing 1 changing 1 owner.changed 1 changed 1");
    // Choosing the entry that is already chosen succeeds silently. The return value therefore
    // tells whether the index is valid, not whether anything changed.
    EXPECT_TRUE(c.select_notify(1, COMBO_REASON_PROGRAM));
    EXPECT_EQ(joined(), "");
    // Index 7 is past the three entries and -1 names none. Both calls fail without a notice, so
    // select(-1) is no way to clear the selection.
    EXPECT_FALSE(c.select_notify(7, COMBO_REASON_PROGRAM));
    EXPECT_FALSE(c.select(-1));
    EXPECT_EQ(joined(), "");
    // select itself is silent.
    EXPECT_TRUE(c.select(2));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(text_of(c), "c");
    // owner is declared after c and is therefore destroyed first. Detaching here ends the link
    // while both objects are still alive.
    c.subcontrol_detach();
}

// The storage mode decides what value_set looks for and what value_get returns: the position, the
// ID, the alias or the text of an entry. A value that matches no entry is refused and also drops
// the current selection.
TEST_F(ComboboxTest, ValuesByStorageMode)
{
    struct Case {
        int32_t storage;
        const char* set; // a text value
        bool set_result;
        int selected;
        const char* get; // the value's text afterwards
    };
    // With IDs 10, 20 and 30, "2" stored by index and "30" stored by ID both reach the third
    // entry. Index "9" and ID "31" match nothing, so the selection becomes -1 and the value then
    // reads "-1". Mode 4 is none of the four named modes: setting fails and the value reads as
    // empty text.
    const Case cases[] = {
        {COMBO_STORE_INDEX, "2", true, 2, "2"},
        {COMBO_STORE_INDEX, "9", false, -1, "-1"},
        {COMBO_STORE_ID, "30", true, 2, "30"},
        {COMBO_STORE_ID, "31", false, -1, "-1"},
        {COMBO_STORE_ALIAS, "second", true, 1, "second"},
        {COMBO_STORE_ALIAS, "", false, -1, ""},
        {COMBO_STORE_TEXT, "first", true, 0, "first"},
        {4, "first", false, -1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.storage) + " " + k.set);
        ComboboxControl c;
        c.construct_list();
        c.storage_set(k.storage);
        c.entry_add("first", 10, "first", 0);
        c.entry_add("second", 20, "second", 0);
        c.entry_add("third", 30, "third", 0);
        put_combo(c);
        // Each case starts with entry 1 chosen, so a refused value shows up as -1 and not as a
        // selection that was never made.
        c.select(1);
        EXPECT_EQ(c.value_set(Var(k.set)), k.set_result);
        EXPECT_EQ(c.selected_index(), k.selected);
        Var v;
        c.value_get(v);
        String t;
        v.to_text(t);
        EXPECT_EQ(std::string(control_cstr(t), size_t(t.length)), k.get);
    }
}

// In a multiple-selection list each entry carries its own selected flag, and the control's value
// is the IDs of the flagged entries joined by commas.
TEST_F(ComboboxTest, AMultipleSelectionListJoinsAndTakesItsIds)
{
    ComboboxControl c;
    c.construct_list();
    c.list.list_flags |= LIST_MULTIPLE;
    c.entry_add("one", 1, nullptr, 0);
    c.entry_add("three", 3, nullptr, 0);
    c.entry_add("five", 5, nullptr, 0);
    c.entry_add("seven", 7, nullptr, 0);
    put_combo(c);
    // Entries 1 and 3 have the IDs 3 and 7, so the value reads "3,7": IDs in list order, with no
    // blank after the comma.
    c.list.entries[1].entry_flags |= LIST_ENTRY_SELECTED;
    c.list.entries[3].entry_flags |= LIST_ENTRY_SELECTED;
    Var v;
    c.value_get(v);
    String t;
    v.to_text(t);
    EXPECT_EQ(std::string(control_cstr(t), size_t(t.length)), "3,7");

    // The flags are cleared first, so the ones found set below can only come from value_set.
    c.list.entries[1].entry_flags &= ~LIST_ENTRY_SELECTED;
    c.list.entries[3].entry_flags &= ~LIST_ENTRY_SELECTED;
    // The IDs may come in any order and with a blank after the comma. The call returns false here
    // although it flags both entries, so its result can't be read as "nothing was applied". The
    // field then shows the texts in list order, "three, seven", not in the order given.
    EXPECT_FALSE(c.value_set(Var("7, 3")));
    EXPECT_TRUE(c.list.entries[1].selected());
    EXPECT_TRUE(c.list.entries[3].selected());
    EXPECT_FALSE(c.list.entries[0].selected());
    EXPECT_EQ(text_of(c), "three, seven");
}

TEST_F(ComboboxTest, EncodingsFollowTheirFlags)
{
    ComboboxControl c;
    c.construct_list();
    // The flags choose which entries are added: a default entry, the UTF-16 pair, and a list
    // without UTF-7. None of them asks for a selection, which is why the selected index is still
    // -1 further down.
    c.encodings_add(ENCODINGS_SYSTEM_DEFAULT | ENCODINGS_UTF16 | ENCODINGS_NO_UTF7);
    ASSERT_GT(c.count(), 10);
    // The first entries have a fixed order, and an entry's value is its code page number, with 0
    // standing for the system default.
    const std::vector<std::pair<std::string, int32_t>> head = {
        {"System Default", 0},
        {"UTF-16 (16-bit Unicode, little endian)", 1200},
        {"UTF-16 (16-bit Unicode, big endian)", 1201},
        {"UTF-8 (8-bit Unicode)", 65001},
    };
    for (size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(c.list.entries[i].text, head[i].first);
        EXPECT_EQ(c.list.entries[i].value, head[i].second);
    }
    bool western = false;
    for (const ListboxEntry& e : c.list.entries) {
        // 65000 is the code page number of UTF-7, which the flags leave out. The loop looks
        // through the whole list because the order after the first four entries is not checked.
        EXPECT_NE(e.value, 65000) << e.text;
        western = western || e.value == 1252;
    }
    EXPECT_TRUE(western);
    EXPECT_EQ(c.selected_index(), -1);

    ComboboxControl chosen;
    chosen.construct_list();
    chosen.encodings_add(ENCODINGS_SYSTEM_DEFAULT | ENCODINGS_SELECT_DEFAULT | ENCODINGS_UTF32);
    // ENCODINGS_SELECT_DEFAULT also chooses the default entry. The 0 compared here is that entry's
    // code page value, not its position.
    EXPECT_EQ(chosen.list.selected_value_get(), 0);
    // The UTF-32 entries start at index 1, where the UTF-16 pair stood above, so UTF-8 is again at
    // index 3. UTF-7 follows it, since this time no flag leaves it out.
    EXPECT_EQ(chosen.list.entries[1].value, 12000);
    EXPECT_EQ(chosen.list.entries[3].value, 65001);
    EXPECT_EQ(chosen.list.entries[4].value, 65000);
}

// Every code page a list offers converts text both ways: the platform
// opens each one (iconv for all but the framework's own).
TEST_F(ComboboxTest, EveryOfferedCodePageConverts)
{
    ComboboxControl c;
    c.encodings_add(ENCODINGS_UTF16 | ENCODINGS_UTF32);
    ASSERT_GT(c.count(), 20);
    // Letters every offered code page holds (the Katakana EBCDIC page has
    // no lower case).
    const std::u16string sample = u"A1";
    for (const ListboxEntry& e : c.list.entries) {
        SCOPED_TRACE(e.text);
        String wide;
        // set_w takes its size in 16-bit units, while a String's length counts bytes. The two
        // letters come back with a length of 4, which is halved below to get 2 units again.
        wide.set_w(sample.data(), int(sample.size()));
        String bytes;
        ASSERT_TRUE(wide_string_to_multibyte(wide, bytes, e.value, "?", 0));
        EXPECT_GT(bytes.length, 0);
        String back;
        // Decoding with the same code page has to give back the original letters, so one pass
        // covers both directions of the conversion.
        ASSERT_TRUE(multibyte_to_wide(bytes.data, bytes.length, back, e.value));
        EXPECT_EQ(std::u16string(back.data_w(), size_t(back.length / 2)), sample);
    }
}

TEST_F(ComboboxTest, ResetInListModeReportsReasonFiveOnlyOnAChange)
{
    ComboboxControl c;
    c.construct_list();
    c.entry_add("low", 1, nullptr, 0);
    c.entry_add("high", 2, nullptr, 0);
    // A fixed list stores by ID, so the default 2 means the entry "high" with ID 2, which is at
    // index 1.
    c.default_value_set(Var(2));
    put_combo(c);
    c.select(0);
    joined();
    EXPECT_TRUE(c.reset_to_default());
    // A reset sends "changed" with reason 5 and no "changing" before it, unlike a selection made
    // through select_notify. A second reset finds the default already chosen, returns false and
    // stays silent.
    EXPECT_EQ(joined(), "changed 5");
    EXPECT_EQ(text_of(c), "high");
    EXPECT_FALSE(c.reset_to_default());
    EXPECT_EQ(joined(), "");
}

TEST_F(ComboboxTest, TheMenuIsEmptyWhileTheListIsOpen)
{
    ComboboxControl c;
    add_texts(c, {"a", "b"});
    put_combo(c);
    c.text_set("a");
    EXPECT_TRUE(menu_has(c, "Copy all\tCtrl+C"));
    c.list_open();
    ASSERT_TRUE(c.list_is_open());
    Menu m;
    // Building the menu while the list is open adds no items at all, not even the copy command
    // that the same text offered a moment earlier.
    c.context_menu_build(m, 0, Point());
    EXPECT_TRUE(m.is_empty());
    c.list_cancel();
    EXPECT_FALSE(c.list_is_open());
}

// When typing at the end of the field matches the start of an entry, the rest of that entry is
// added and selected, so the next key replaces it.
TEST_F(ComboboxTest, AutoCompleteSelectsTheCompletedPart)
{
    ComboboxControl c;
    c.auto_complete = 1;
    add_texts(c, {"alpha", "alphabet"});
    put_combo(c);
    c.focus_set(true);
    type_text("alp");
    EXPECT_EQ(text_of(c), "alpha");
    // After "alp" the field holds "alpha" with the selection running from 5 back to 3, which
    // covers the added "ha". Typing "b" replaces that part and gives "alpb". Neither entry starts
    // with this, so nothing more is added.
    EXPECT_EQ(selection(c), "5-3");
    type_text("b");
    EXPECT_EQ(text_of(c), "alpb");

    // Off, or typed away from the end: nothing is added.
    ComboboxControl off;
    add_texts(off, {"alpha"});
    put_combo(off, Rect(10, 40, 159, 61));
    off.focus_set(true);
    type_text("al");
    EXPECT_EQ(text_of(off), "al");
}

// A list opened with list_open_append adds the chosen entry to the text already in the field and
// does not replace it.
TEST_F(ComboboxTest, AChoiceAppendsWithTheSeparatorAndQuotes)
{
    struct Case {
        const char* field;
        const char* quote;
        const char* triggers;
        const char* entry;
        const char* result;
    };
    // A separator left hanging at the end of the field is dropped before the new one is added, so
    // "Ann, ," becomes "Ann, Bob". With a comma as trigger, "Smith, John" is put in quotes because
    // it contains one, while "Bob" under the same settings is not.
    const Case cases[] = {
        {"Ann, ,", "", "", "Bob", "Ann, Bob"},
        {"", "", "", "Bob", "Bob"},
        {"Ann", "\"", ",", "Smith, John", "Ann, \"Smith, John\""},
        {"Ann", "\"", ",", "Bob", "Ann, Bob"},
        {"Ann", "'", "", "Bob", "Ann, 'Bob'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.result);
        ComboboxControl c;
        add_texts(c, {"Bob", "Smith, John"});
        c.quote = String::from_cstr(k.quote);
        c.quote_triggers = String::from_cstr(k.triggers);
        put_combo(c);
        c.text_set(k.field);
        c.list_open_append();
        ASSERT_TRUE(c.list_is_open());
        // Selecting in the inner list only moves the highlight. The field gets its new text when
        // choice_commit runs.
        c.list.select(c.list.find_by_text(k.entry), 0);
        joined();
        c.choice_commit(COMBO_REASON_CHOICE);
        EXPECT_EQ(text_of(c), k.result);
        EXPECT_FALSE(c.list_is_open());
        // Appending sends no "changing", and "changed" with reason 2 comes after the list has
        // closed.
        EXPECT_EQ(joined(), "window.closed changed 2");
    }
}

TEST_F(ComboboxTest, ChoosingByClickCommitsReportsAndCloses)
{
    ComboboxControl c;
    c.construct_list();
    c.command = 4321;
    add_texts(c, {"red", "green", "blue"});
    put_combo(c);
    posted_commands();
    joined();
    // A press on the fixed list's field opens it.
    click_at(c);
    ASSERT_TRUE(c.list_is_open());
    EXPECT_EQ(joined(), "window.open");
    // While the list is open it holds the mouse capture itself, so presses beside it reach it too.
    // The capture has to be free again once the list closes, as checked below.
    EXPECT_EQ(cw.capture_control_get(), &c.list);
    const uint32_t before = call_notes::g_clock;
    window_click(row_point(c, 2));
    EXPECT_FALSE(c.list_is_open());
    EXPECT_EQ(text_of(c), "blue");
    EXPECT_EQ(c.selected_index(), 2);
    // "changing" arrives while the list is still open and "changed" after it has closed, so a
    // handler for "changed" already finds the closed state.
    EXPECT_EQ(joined(), "changing 2 window.closed changed 2");
    // The highlighted entry was shown for a moment (the test clock moved).
    EXPECT_GE(call_notes::g_clock - before, COMBO_CHOICE_PAUSE_MS);
    EXPECT_EQ(cw.capture_control_get(), nullptr);
    const std::vector<uint32_t> posted = cw.posted_commands();
    // Closing is also posted to the window as a command, in addition to the direct notice.
    EXPECT_NE(std::find(posted.begin(), posted.end(), uint32_t(COMBO_COMMAND_LIST_CLOSED)), posted.end());
}

TEST_F(ComboboxTest, APressOutsideTheOpenListCancelsIt)
{
    ComboboxControl c;
    c.construct_list();
    add_texts(c, {"red", "green", "blue"});
    put_combo(c);
    c.select(1);
    c.list_open();
    ASSERT_TRUE(c.list_is_open());
    // The highlight moves to entry 2 but nothing is committed, which gives the cancel something to
    // undo.
    c.list.select(2, 0);
    joined();
    window_click(Point(300, 5));
    EXPECT_FALSE(c.list_is_open());
    EXPECT_EQ(c.selected_index(), 1);
    EXPECT_EQ(text_of(c), "green");
    // Cancelling goes back to the selection held at opening and reports only the closing. There is
    // no "changing" or "changed", because the chosen value stayed the same throughout.
    EXPECT_EQ(joined(), "window.closed");
}

TEST_F(ComboboxTest, EscapeRestoresTheOpeningSelectionAndKeepsTheText)
{
    ComboboxControl c;
    add_texts(c, {"one", "two", "three"});
    put_combo(c);
    c.focus_set(true);
    c.text_set("two");
    // The first Down opens the list at the entry that matches the field's text, index 1. The
    // second moves the highlight to 2, while the field keeps "two" until something is committed.
    key(KEY_DOWN);
    ASSERT_TRUE(c.list_is_open());
    EXPECT_EQ(c.selected_index(), 1);
    key(KEY_DOWN);
    EXPECT_EQ(c.selected_index(), 2);
    EXPECT_EQ(text_of(c), "two");
    key(KEY_ESCAPE);
    EXPECT_FALSE(c.list_is_open());
    EXPECT_EQ(c.selected_index(), 1);
    EXPECT_EQ(text_of(c), "two");
    // Enter in the open list chooses.
    key(KEY_DOWN, KEY_MOD_ALT);
    ASSERT_TRUE(c.list_is_open());
    // The list reopens at index 1, so Up moves to index 0 and Enter commits "one", with the same
    // order of notices as a click.
    key(KEY_UP);
    joined();
    key(KEY_ENTER);
    EXPECT_FALSE(c.list_is_open());
    EXPECT_EQ(text_of(c), "one");
    EXPECT_EQ(joined(), "changing 2 window.closed changed 2");
}

TEST_F(ComboboxTest, TheOpenListShowsAtMostMaxRows)
{
    // Each pair is the number of entries and the rows expected. Nothing here sets max_rows, so the
    // limit of 10 is the one a new combobox starts with: 25 entries show 10 rows, 3 entries show
    // 3.
    const std::pair<int, int> cases[] = {{25, 10}, {3, 3}, {10, 10}, {1, 1}};
    for (const auto& [entries, rows] : cases) {
        SCOPED_TRACE(entries);
        ComboboxControl c;
        for (int i = 0; i < entries; ++i)
            c.entry_add(("entry " + std::to_string(i)).c_str(), i, nullptr, 0);
        put_combo(c);
        c.list_open();
        ASSERT_TRUE(c.list_is_open());
        EXPECT_EQ(c.list.rows_full, rows);
        // Below the field, as wide as it.
        EXPECT_EQ(c.list.outer_rect().top, c.outer_rect().bottom);
        EXPECT_EQ(c.list.outer_rect().left, c.outer_rect().left);
        EXPECT_EQ(c.list.outer_rect().right, c.outer_rect().right);
        c.list_cancel();
    }
}

TEST_F(ComboboxTest, NearTheBottomTheListOpensAbove)
{
    ComboboxControl c;
    for (int i = 0; i < 8; ++i)
        c.entry_add(("entry " + std::to_string(i)).c_str(), i, nullptr, 0);
    const Rect content = cw.content_rect_logical_get();
    // The field ends 9 above the bottom of the content area, too little for eight rows, so the
    // list has to open upwards.
    put_combo(c, Rect(10, content.bottom - 30, 159, content.bottom - 9));
    c.list_open();
    ASSERT_TRUE(c.list_is_open());
    // Above the field the list's bottom is one less than the field's top. Below the field the
    // list's top equals the field's bottom.
    EXPECT_EQ(c.list.outer_rect().bottom, c.outer_rect().top - 1);
    EXPECT_GE(c.list.outer_rect().top, content.top);
    c.list_cancel();
    // Near the top it stays below.
    c.rect_set(Rect(10, 10, 159, 31));
    c.list_open();
    EXPECT_EQ(c.list.outer_rect().top, c.outer_rect().bottom);
    c.list_cancel();
}

// With the list closed, a positive wheel step moves to the next entry and a negative one to the
// previous, reported with reason 3.
TEST_F(ComboboxTest, TheWheelOverAClosedListStepsTheSelection)
{
    ComboboxControl c;
    add_texts(c, {"a", "b", "c"});
    put_combo(c);
    joined();
    // Nothing selected, no matching text: entry 0.
    EXPECT_TRUE(c.mouse_wheel_own(20, 20, 1.0));
    EXPECT_EQ(c.selected_index(), 0);
    EXPECT_EQ(joined(), "changing 3 changed 3");
    EXPECT_TRUE(c.mouse_wheel_own(20, 20, 1.0));
    EXPECT_EQ(c.selected_index(), 1);
    EXPECT_TRUE(c.mouse_wheel_own(20, 20, -1.0));
    EXPECT_EQ(c.selected_index(), 0);
    // Past the first entry nothing changes.
    joined();
    // A step that can go no further still counts as handled, though it changes and reports
    // nothing.
    EXPECT_TRUE(c.mouse_wheel_own(20, 20, -1.0));
    EXPECT_EQ(c.selected_index(), 0);
    EXPECT_EQ(joined(), "");
    // The setting that makes comboboxes ignore the wheel.
    setting_get(SETTING_ID_CB_IGNORE_WHEEL)->current_value = Var(true);
    // With the setting on, the wheel is refused outright, so the false result lets the caller use
    // it for something else.
    EXPECT_FALSE(c.mouse_wheel_own(20, 20, 1.0));
    EXPECT_EQ(c.selected_index(), 0);
}

TEST_F(ComboboxTest, InsideATableDownIsLeftToTheTableAndEnterOpens)
{
    ComboOwner table(true);
    table.parent_set(&cw);
    ComboboxControl c;
    table.subcontrol_add(&c);
    add_texts(c, {"a", "b"});
    put_combo(c);
    // Only the opening of the list is ruled out here. The key may be reported as handled or not.
    EXPECT_FALSE(c.key_down(KEY_DOWN, 0) && c.list_is_open());
    EXPECT_FALSE(c.list_is_open());
    EXPECT_TRUE(c.key_down(KEY_ENTER, 0));
    EXPECT_TRUE(c.list_is_open());
    c.list_cancel();
    c.subcontrol_detach();
}

TEST_F(ComboboxTest, ALetterInAFixedListOpensItAtThatLetter)
{
    ComboboxControl c;
    c.construct_list();
    add_texts(c, {"apple", "banana", "cherry"});
    put_combo(c);
    // The letter both opens the list and highlights the first match, "cherry" at index 2.
    // Cancelling then returns to the state before the key, in which nothing was selected.
    EXPECT_TRUE(c.key_down('c', 0));
    ASSERT_TRUE(c.list_is_open());
    EXPECT_EQ(c.list.selected, 2);
    c.list_cancel();
    EXPECT_EQ(c.list.selected, -1);
}

TEST_F(ComboboxTest, OpeningAndClosingAreAnnouncedToTheWindowThenTheOwners)
{
    ComboOwner owner;
    owner.parent_set(&cw);
    ComboboxControl c;
    owner.subcontrol_add(&c);
    put_combo(c);
    joined();
    // No entries: announced, but nothing opens.
    c.list_open();
    EXPECT_FALSE(c.list_is_open());
    // The opening notice goes out before the entries are counted as enough to show, so a listener
    // can get "open" with no "closed" after it.
    EXPECT_EQ(joined(), "window.open owner.open");
    add_texts(c, {"a"});
    c.list_toggle();
    EXPECT_TRUE(c.list_is_open());
    EXPECT_EQ(joined(), "window.open owner.open");
    c.list_toggle();
    EXPECT_FALSE(c.list_is_open());
    EXPECT_EQ(joined(), "window.closed owner.closed");
    c.subcontrol_detach();
}

// Three ways of taking the control out of use, hiding, disabling and closing popups, must each
// close the list and release the mouse capture.
TEST_F(ComboboxTest, HidingOrDisablingCancelsTheOpenList)
{
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        ComboboxControl c;
        add_texts(c, {"a", "b"});
        put_combo(c);
        c.list_open();
        ASSERT_TRUE(c.list_is_open());
        if (how == 0)
            c.hidden_set(true);
        else if (how == 1)
            c.enabled_set(false);
        else
            c.popups_close();
        EXPECT_FALSE(c.list_is_open());
        EXPECT_EQ(cw.capture_control_get(), nullptr);
    }
}

TEST_F(ComboboxTest, ClearListAsksFirst)
{
    ComboboxControl c;
    c.combo_flags |= COMBO_CLEAR_LIST_MENU;
    put_combo(c);
    EXPECT_FALSE(menu_has(c, "Clear list"));
    add_texts(c, {"a", "b"});
    EXPECT_TRUE(menu_has(c, "Clear list"));
    // The answer is the position of the button the message box is to return: 1 cancels and leaves
    // both entries, 0 confirms and empties the list. The box is recorded as its title and text
    // joined by a bar.
    g_box_answer = 1; // Cancel
    c.menu_command(COMBO_COMMAND_CLEAR_LIST);
    EXPECT_EQ(c.count(), 2);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Clear List|This will delete all entries in the drop-down list.");
    g_box_answer = 0; // OK
    c.menu_command(COMBO_COMMAND_CLEAR_LIST);
    EXPECT_EQ(c.count(), 0);
    EXPECT_FALSE(c.drop_button()->is_visible());
}

TEST_F(ComboboxTest, AutoCompleteIsAnOptionAndASetting)
{
    ComboboxControl c;
    // This flag only makes the menu offer the option. Whether completion is on is held in
    // auto_complete.
    c.combo_flags |= COMBO_AUTO_COMPLETE_OFFERED;
    put_combo(c);
    EXPECT_TRUE(menu_has(c, "Auto-complete"));
    c.auto_complete = 1;
    // The settings key is a prefix: "Find" and "AutoComplete" together give the name
    // "FindAutoComplete" under which the value is stored.
    c.settings_key_set("Find");
    MemorySerializer s;
    s.saving = 1;
    c.value_exchange(s);
    ASSERT_EQ(s.values.count("FindAutoComplete"), 1u);
    EXPECT_TRUE(s.values["FindAutoComplete"].as_bool());
    // The option is switched off before loading, so the 1 found afterwards must come from the
    // stored value. The same value_exchange call writes or reads depending on saving.
    c.auto_complete = 0;
    s.saving = 0;
    c.value_exchange(s);
    EXPECT_EQ(c.auto_complete, 1);
}

// The diagnostic text gives the selection as index, ID and alias, each on a line of its own ending
// in a carriage return and line feed. The checks search for these lines, so other text may stand
// around them.
TEST_F(ComboboxTest, TheDiagnosticLinesTellTheSelection)
{
    ComboboxControl c;
    c.entry_add("one", 11, "first", 0);
    c.select(0);
    String out;
    c.diagnostic_text_append(out);
    const std::string text(control_cstr(out), size_t(out.length));
    EXPECT_NE(text.find("List selection index: 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("List selection ID: 11\r\n"), std::string::npos);
    EXPECT_NE(text.find("List selection alias: first\r\n"), std::string::npos);
    EXPECT_NE(text.find("List sorted: 0\r\n"), std::string::npos);
}

TEST_F(ComboboxTest, AWideFieldTakesUtf16EntriesAndPutsQuestionMarksInAnEightBitOne)
{
    ComboboxControl wide_box;
    wide_box.wide_set(true);
    wide_box.entry_add_wide(u"\u041c\u0438\u0440", 1, nullptr, 0);
    ASSERT_TRUE(wide_box.select(0));
    EXPECT_EQ(wide_box.units_get(), u"\u041c\u0438\u0440");

    ComboboxControl narrow_box;
    // An 8-bit field accepts the UTF-16 entry but does not turn wide because of it. Each of the
    // three Cyrillic letters becomes one question mark when the entry is shown.
    narrow_box.entry_add_wide(u"\u041c\u0438\u0440", 1, nullptr, 0);
    ASSERT_TRUE(narrow_box.select(0));
    EXPECT_FALSE(narrow_box.wide());
    EXPECT_EQ(text_of(narrow_box), "???");
}

TEST_F(ComboboxTest, TheFactoryMakesAndClonesBothCodes)
{
    for (uint32_t code : {CONTROL_TYPE_COMBOBOX, CONTROL_TYPE_GLYPH_COMBOBOX}) {
        SCOPED_TRACE(code);
        Control* made = control_create_by_type(code);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->type_get(), code);
        // The clone is a separate object that has to be deleted on its own. It keeps the type code
        // of its source, so the glyph variant does not turn into the plain one.
        Control* copy = control_clone(made);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->type_get(), code);
        control_delete(copy);
        control_delete(made);
    }
    ComboboxControl c;
    c.construct_list();
    c.max_rows = 4;
    c.separator = String::from_cstr("; ");
    add_texts(c, {"x", "y"});
    c.select(1);
    // A clone takes over the entries, the row limit, the separator and the list mode, and it
    // starts with its own list closed.
    Control* copy = control_clone(&c);
    ASSERT_NE(copy, nullptr);
    auto* combo = dynamic_cast<ComboboxControl*>(copy);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->max_rows, 4);
    EXPECT_TRUE(combo->list_mode());
    EXPECT_EQ(std::string(control_cstr(combo->separator)), "; ");
    EXPECT_FALSE(combo->list_is_open());
    control_delete(copy);
}

TEST_F(ComboboxTest, TextSetInAFixedListSelectsOrShowsFreeText)
{
    struct Case {
        uint32_t flags;
        const char* text;
        bool result;
        int selected;
        const char* shown;
    };
    // "green" finds the entry "Green", and the field shows the entry's spelling. "Purple" is
    // refused and leaves "Red" chosen, unless COMBO_FREE_TEXT is set: then it is shown as it is,
    // with no entry selected.
    const Case cases[] = {
        {0, "Green", true, 1, "Green"},
        {0, "green", true, 1, "Green"}, // the list compares without case
        {0, "Purple", false, 0, "Red"},
        {COMBO_FREE_TEXT, "Purple", true, -1, "Purple"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ComboboxControl c;
        c.construct_list();
        c.combo_flags |= k.flags;
        add_texts(c, {"Red", "Green"});
        c.select(0);
        EXPECT_EQ(c.text_set(k.text), k.result);
        EXPECT_EQ(c.selected_index(), k.selected);
        EXPECT_EQ(text_of(c), k.shown);
    }
    // An editable combobox shows any text and drops the choice.
    ComboboxControl editable;
    add_texts(editable, {"Red"});
    editable.select(0);
    EXPECT_TRUE(editable.text_set("Rust"));
    EXPECT_EQ(editable.selected_index(), -1);
    EXPECT_EQ(text_of(editable), "Rust");
}

// With number_text on, choosing "Port 143 (IMAP)" writes just "143" to the field. The search works
// the other way round: "993" leads back to entry 2, while "25" is no entry's number and gives -1.
TEST_F(ComboboxTest, NumberTextShowsTheEntrysNumberAndFindsItAgain)
{
    ComboboxControl c;
    c.number_text = 1;
    add_texts(c, {"Port 110 (POP3)", "Port 143 (IMAP)", "Port 993 (IMAPS)"});
    put_combo(c);
    c.list_open();
    c.list.select(1, 0);
    c.choice_commit(COMBO_REASON_CHOICE);
    EXPECT_EQ(text_of(c), "143");
    c.text_set("993");
    EXPECT_EQ(c.entry_find_current(), 2);
    c.text_set("25");
    EXPECT_EQ(c.entry_find_current(), -1);
}

TEST_F(ComboboxTest, SelectNextStepsFromTheMatchingTextAndWraps)
{
    ComboboxControl c;
    add_texts(c, {"a", "b", "c"});
    put_combo(c);
    // The starting point comes from the text: "b" matches index 1, so the first step goes to index
    // 2 and the next wraps round to 0. Each step counts as a change by program, reason 1.
    c.text_set("b");
    joined();
    EXPECT_TRUE(c.select_next());
    EXPECT_EQ(text_of(c), "c");
    EXPECT_EQ(joined(), "changing 1 changed 1");
    EXPECT_TRUE(c.select_next());
    EXPECT_EQ(text_of(c), "a");
}

TEST_F(ComboboxTest, FixedTextKeepsTheFieldOnAChoice)
{
    ComboboxControl c;
    add_texts(c, {"one", "two"});
    put_combo(c);
    EXPECT_TRUE(c.fixed_text_set("Pick a number"));
    c.list_open();
    c.list.select(1, 0);
    c.choice_commit(COMBO_REASON_CHOICE);
    EXPECT_EQ(text_of(c), "Pick a number");
    // The choice itself is recorded as usual. Only the text in the field is held, so the selected
    // index is the way to learn what was picked.
    EXPECT_EQ(c.selected_index(), 1);
    // With 0x800 a choice by program keeps it too.
    c.combo_flags |= COMBO_FIXED_TEXT_ALWAYS;
    c.select(0);
    EXPECT_EQ(text_of(c), "Pick a number");
}

TEST_F(ComboboxTest, TheDeleteAllTextCommandDropsTheChoiceAndKeepsTheList)
{
    // Command 11075 from the menu or from the editbox's clear feature
    // button, on an editable combobox and on a fixed list: the field is
    // emptied and the choice dropped (the one remembered at the last
    // opening too), while every entry stays.
    struct Row {
        const char* note;
        bool list_mode;
        bool by_button;
    };
    const Row rows[] = {
        {"editable, menu", false, false},
        {"editable, feature button", false, true},
        {"list, menu", true, false},
        {"list, feature button", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ComboboxControl c;
        if (r.list_mode)
            c.construct_list();
        add_texts(c, {"one", "two", "three"});
        put_combo(c);
        ASSERT_TRUE(c.select(1));
        // Opening and closing the list puts 1 into opened_selection, so the -1 found at the end
        // must come from the command.
        c.list_open();
        ASSERT_EQ(c.opened_selection, 1);
        c.list_close();
        ASSERT_EQ(text_of(c), "two");
        if (r.by_button)
            EXPECT_TRUE(c.feature_command(Editbox::EDIT_COMMAND_CLEAR));
        else
            EXPECT_TRUE(c.menu_command(Editbox::EDIT_COMMAND_CLEAR));
        EXPECT_EQ(text_of(c), "");
        EXPECT_EQ(c.selected_index(), -1);
        EXPECT_EQ(c.opened_selection, -1);
        EXPECT_EQ(c.count(), 3);
        EXPECT_EQ(c.list.entries[2].text, "three");
    }
}

// clear removes the text and the choice but leaves the entries. clear_all removes the entries as
// well, and with them the drop button.
TEST_F(ComboboxTest, DeletingAllTextKeepsTheEntriesAndDropsTheChoice)
{
    ComboboxControl c;
    add_texts(c, {"one", "two"});
    put_combo(c);
    c.select(1);
    c.clear();
    EXPECT_EQ(text_of(c), "");
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(c.selected_index(), -1);
    c.clear_all();
    EXPECT_EQ(c.count(), 0);
    EXPECT_FALSE(c.drop_button()->is_visible());
}

} // namespace
} // namespace kx
