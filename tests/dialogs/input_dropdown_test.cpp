// The input window with a drop-down or a history drop-down in its
// editbox's place: which control it makes, what its flags give the
// drop-down, a choice made with the keys, and the remembered texts that
// come in and go out as lists.

#include "dialogs/kx_input_window.h"

#include "tests/dialogs/prompt_world.h"

#include <string>
#include <vector>

namespace kx {
namespace {

using prompt_world::narrow;
using prompt_world::PromptTest;

// Checks InputWindow when its value control is an editbox, a drop-down or a history drop-down.
// Tests ask the window for the control first, because the first ask decides its kind, then hand
// over entries and set the window up or go straight to history_save. Keys drive the choice test,
// while the others read the control or the saved list directly. Helpers turn texts into the
// framework's lists and back, so a test compares a whole list, order included, in one expectation.
Vector<String> list_of(const std::vector<std::string>& texts)
{
    Vector<String> out;
    for (const std::string& t : texts) {
        String s;
        s.set(t.data(), int(t.size()));
        out.add(s);
    }
    return out;
}

std::vector<std::string> texts_of(const Vector<String>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(narrow(*list.at(i)));
    return out;
}

// Reads the entries from the drop-down's own list, in list order, so they can be checked even
// before the window is set up.
std::vector<std::string> entries_of(const ComboboxControl& c)
{
    std::vector<std::string> out;
    for (const ListboxEntry& e : c.list.entries)
        out.push_back(e.text);
    return out;
}

// Goes through editbox_get, which hands back the control made first, so one helper reads a
// drop-down's field as well as an editbox's.
std::string field_of(InputWindow& w) { return narrow(w.editbox_get()->text_raw_get()); }

class InputDropdownTest : public PromptTest {
public:
    void open_with(InputWindow& in, uint32_t flags, const std::string& initial)
    {
        String s;
        s.set(initial.data(), int(initial.size()));
        // ASSERT_TRUE leaves only this helper when setup fails; the calling test is marked failed
        // but runs on.
        ASSERT_TRUE(in.setup(&w, "Question", "Please enter it:", 0, flags, &s));
        in.activate();
        messages_pump_no_input();
    }
};

TEST_F(InputDropdownTest, TheValueControlIsMadeAsFirstAskedAndOtherKindsAreRefused)
{
    enum Kind { EDITBOX, DROPDOWN, HISTORY };
    struct Case {
        Kind first;
        bool dropdown, history; // what the later asks give
    };
    const Case cases[] = {
        {EDITBOX, false, false},
        {DROPDOWN, true, false},
        {HISTORY, true, true}, // a history drop-down is a drop-down too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.first));
        InputWindow in;
        // The first ask makes the control. Later asks return that same object or null: after
        // DROPDOWN, dropdown_get gives it and history_combobox_get gives null.
        Editbox* made = c.first == EDITBOX    ? in.editbox_get()
                        : c.first == DROPDOWN ? static_cast<Editbox*>(in.dropdown_get())
                                              : static_cast<Editbox*>(in.history_combobox_get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(in.dropdown_get() != nullptr, c.dropdown);
        EXPECT_EQ(in.history_combobox_get() != nullptr, c.history);
        EXPECT_EQ(in.editbox_get(), made) << "the value control stays the one made first";
        // Entries for a value control without any are dropped quietly.
        in.dropdown_entries_add(list_of({"x"}));
        in.history_entries_set(list_of({"y"}), 0);
        open_with(in, 0, "v");
        EXPECT_EQ(field_of(in), "v");
    }
}

TEST_F(InputDropdownTest, SetupFlagsShapeTheDropDown)
{
    struct Case {
        uint32_t flags;
        bool deleting, clear_list, auto_complete, wide;
    };
    // One flag can have two effects: INPUT_DROPDOWN_CLEARABLE sets both LIST_DELETING and
    // COMBO_CLEAR_LIST_MENU. The last row expects all four effects together.
    const Case cases[] = {
        {0, false, false, false, false},
        {INPUT_DROPDOWN_CLEARABLE, true, true, false, false},
        {INPUT_AUTO_COMPLETE, false, false, true, false},
        {INPUT_UTF16, false, false, false, true},
        {0xF0060C0, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        InputWindow in;
        // Asked for before setup, so that the flags find a drop-down to act on.
        ComboboxControl* d = in.dropdown_get();
        open_with(in, c.flags, "");
        EXPECT_EQ((d->list.list_flags & LIST_DELETING) != 0, c.deleting);
        EXPECT_EQ((d->combo_flags & COMBO_CLEAR_LIST_MENU) != 0, c.clear_list);
        EXPECT_EQ(d->auto_complete != 0, c.auto_complete);
        EXPECT_EQ(d->wide(), c.wide);
    }
    // The history drop-down completes by itself.
    InputWindow history;
    history.history_combobox_get();
    open_with(history, 0, "");
    // The flags are 0 here, so completion does not come from INPUT_AUTO_COMPLETE; the plain
    // drop-down set up with 0 above stays without it.
    EXPECT_NE(history.history_combobox_get()->auto_complete, 0);
}

TEST_F(InputDropdownTest, AChoiceFromTheListEnablesOkAndIsTheValue)
{
    InputWindow in;
    in.dropdown_get();
    in.dropdown_entries_add(list_of({"alpha", "beta", "gamma"}));
    open_with(in, 0, "");
    ComboboxControl* d = in.dropdown_get();
    EXPECT_TRUE(in.ok_button.flag_test(CONTROL_DISABLED)) << "empty: OK waits";
    // The first Down opens the closed list; the next two move within it.
    key(in, KEY_DOWN);
    ASSERT_TRUE(d->list_is_open());
    key(in, KEY_DOWN);
    key(in, KEY_DOWN);
    key(in, KEY_ENTER);
    EXPECT_FALSE(d->list_is_open());
    // Compared with whichever entry is selected, not with a fixed text, so the check does not
    // depend on where opening the list placed the selection.
    EXPECT_EQ(field_of(in), entries_of(*d)[size_t(d->selected_index())]);
    EXPECT_FALSE(field_of(in).empty());
    EXPECT_FALSE(in.ok_button.flag_test(CONTROL_DISABLED)) << "the choice enabled OK";
    ASSERT_TRUE(open(in)) << "Enter in the open list chooses; it does not end the window";
    key(in, KEY_ENTER);
    EXPECT_FALSE(open(in));
    EXPECT_EQ(in.result, 1);
}

TEST_F(InputDropdownTest, HistoryEntriesKeepTheGivenOrder)
{
    InputWindow in;
    HistoryComboboxControl* h = in.history_combobox_get();
    // Given out of alphabetical order, so a sorted list would show up as apple, mango, zebra.
    in.history_entries_set(list_of({"zebra", "apple", "mango"}), 0);
    EXPECT_EQ(entries_of(*h), (std::vector<std::string>{"zebra", "apple", "mango"}));
    EXPECT_EQ(h->history_sorted, 0);
    EXPECT_EQ(h->sort_fixed, 1) << "sorting is not offered";
    EXPECT_FALSE(h->list.list_flags & LIST_SORTED);
    // Typing over it and saving puts the new text first.
    open_with(in, 0, "kiwi");
    // The old entry must vanish: history_save replaces the contents of the list it is given rather
    // than adding to them.
    Vector<String> saved = list_of({"stale"});
    in.history_save(saved, 1252);
    EXPECT_EQ(texts_of(saved), (std::vector<std::string>{"kiwi", "zebra", "apple", "mango"}));
}

TEST_F(InputDropdownTest, HistorySaveGivesTheRememberedTexts)
{
    enum Kind { NONE, EDITBOX, DROPDOWN, HISTORY, HISTORY_OFF };
    struct Case {
        const char* name;
        Kind kind;
        std::vector<std::string> entries;
        std::string typed;
        std::vector<std::string> saved;
    };
    // many holds 45 texts, t100 to t144. first40 is "new" followed by the first 39 of them, t100
    // to t138, so the typed text counts towards the limit of forty and the last entries drop out.
    std::vector<std::string> many, first40;
    for (int i = 0; i < 45; ++i)
        many.push_back("t" + std::to_string(100 + i));
    first40.push_back("new");
    first40.insert(first40.end(), many.begin(), many.begin() + 39);
    const std::vector<Case> cases = {
        {"no value control", NONE, {}, "", {}},
        {"an editbox has no entries", EDITBOX, {}, "typed", {}},
        {"a drop-down gives its entries only", DROPDOWN, {"a", "b"}, "typed", {"a", "b"}},
        {"the typed text first", HISTORY, {"a", "b"}, "new", {"new", "a", "b"}},
        {"a blank text is not remembered", HISTORY, {"a", "b"}, "   ", {"a", "b"}},
        {"a known text moves to the front, once", HISTORY, {"a", "b"}, "b", {"b", "a"}},
        {"not remembering", HISTORY_OFF, {"a", "b"}, "new", {}},
        {"at most forty", HISTORY, many, "new", first40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow in;
        switch (c.kind) {
        case NONE:
            break;
        case EDITBOX:
            in.editbox_get();
            break;
        case DROPDOWN:
            in.dropdown_get();
            in.dropdown_entries_add(list_of(c.entries));
            break;
        case HISTORY:
        case HISTORY_OFF:
            in.history_combobox_get();
            in.history_entries_set(list_of(c.entries), 0);
            // With remember_off set, history_save gives neither the typed text nor the entries.
            in.history_combobox_get()->remember_off = c.kind == HISTORY_OFF;
            break;
        }
        // NONE is left out because asking for the editbox would make one, and the case would no
        // longer lack a value control.
        if (c.kind != NONE)
            in.editbox_get()->text_set(c.typed.c_str());
        Vector<String> saved = list_of({"stale"});
        in.history_save(saved, 1252);
        EXPECT_EQ(texts_of(saved), c.saved);
    }
}

TEST_F(InputDropdownTest, HistorySaveWritesTheTextsInTheCodePage)
{
    struct Case {
        int32_t code_page;
        std::string saved;
    };
    // The same letter é is the single byte E9 in code page 1252 and the two bytes C3 A9 in UTF-8,
    // code page 65001.
    const Case cases[] = {
        {1252, "caf\xe9"},
        {65001, "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_page);
        InputWindow in;
        in.history_combobox_get();
        String wide;
        const std::u16string text = u"caf\u00e9";
        wide.set_w(text.data(), int(text.size()));
        // A UTF-16 window types UTF-16 text.
        ASSERT_TRUE(in.setup(&w, "Name", "Name:", 0, INPUT_UTF16, &wide));
        Vector<String> saved;
        in.history_save(saved, c.code_page);
        EXPECT_EQ(texts_of(saved), std::vector<std::string>{c.saved});
    }
}

} // namespace
} // namespace kx
