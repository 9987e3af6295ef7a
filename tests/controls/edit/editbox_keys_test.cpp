// The editbox's key bindings as tables: each row sets up a field (storage,
// options, text, caret, selection, insert mode), presses one key and checks
// the answer, the text, the caret, the selection and whether it beeped.
// Then the tool entry points that answer "not handled" until their tools
// exist, the macro keys, and the password field that no key sends out.

#include "tests/controls/edit/edit_world.h"

#include "controls/edit/kx_keystroke.h"
#include "window/kx_window_input.h"

namespace kx::edit_test {
namespace {

// An editbox that writes down which tool entry points were called.
class ToolBox : public Editbox {
public:
    std::vector<std::string> calls;
    // Answers handled without playing anything, so a test can check both the key's answer and the
    // macro number with no macro stored.
    bool macro_play(int32_t n) override
    {
        calls.push_back("play " + std::to_string(n));
        return true;
    }
    bool speak_text() override
    {
        calls.push_back("speak");
        return true;
    }
    // Only notes the direction and leaves the value alone. That is why the rows of
    // CodePageAndNumericFields that step expect the text to be "5" still.
    bool value_step(bool up) override
    {
        calls.push_back(up ? "step up" : "step down");
        return true;
    }
};

// The insert mode is shared by every editbox, so a test that sets it would change the typing of
// later ones. The guard has to be created before the first edit_insert_mode_set, because it saves
// the mode at that moment; its destructor puts it back even when an ASSERT leaves the test early.
struct InsertModeGuard {
    uint8_t saved = edit_insert_mode_get();
    ~InsertModeGuard() { edit_insert_mode_set(saved); }
};

// Rows are filled in by position, so a field added in the middle shifts the values in every row
// after it. The fields up to anchor set the editbox up, key and mods are pressed, and the rest is
// the expected outcome. The selection lies between anchor and caret in either order: after Ctrl+A
// in "abc" the caret is 0 and the anchor 3.
struct KeyRow {
    const char* note;
    bool multi;
    bool utf16;
    uint32_t options;
    bool insert_mode;
    std::u16string text;
    int32_t caret;
    int32_t anchor; // -1: none
    uint32_t key;
    uint32_t mods;
    bool handled;
    std::u16string text_after;
    int32_t caret_after;
    int32_t anchor_after;
    bool beeps;
};

class EditKeys : public EditTest {
public:
    void set_text(Editbox& e, const std::u16string& text, bool utf16)
    {
        if (utf16) {
            e.text_set_w(text.c_str());
        } else {
            // Each unit is cut down to one byte, which is right only up to 0xFF: 0x3B1 would
            // become 0xB1. A row whose text holds larger units must therefore set utf16.
            std::string narrow;
            for (char16_t u : text)
                narrow.push_back(char(u));
            e.text_set(narrow.c_str());
        }
    }

    void run(const std::vector<KeyRow>& rows)
    {
        InsertModeGuard guard;
        for (const KeyRow& r : rows) {
            SCOPED_TRACE(r.note);
            // A new editbox for every row keeps undo steps, options and selection from leaking
            // into the next one. The rows that expect nothing to undo depend on it, and also show
            // that setting the text leaves no undo step.
            Editbox& e = make(r.multi, r.utf16);
            e.options |= r.options;
            set_text(e, r.text, r.utf16);
            // Caret and selection are set after the text, since their positions refer to it. With
            // an anchor the row starts with a selection; without one the caret is just moved
            // there.
            if (r.anchor >= 0)
                e.selection_set(r.anchor, r.caret);
            else
                e.caret_move(r.caret, true);
            // Set in every row, not only for overtyping, because the shared mode would otherwise
            // carry over from the row before.
            edit_insert_mode_set(r.insert_mode ? 1 : 0);
            // The counter keeps running across rows and tests, so only the difference counts. The
            // comparison tells whether the key beeped, not how often.
            const uint64_t beeps = edit_beep_count();
            EXPECT_EQ(e.key_down(r.key, r.mods), r.handled);
            EXPECT_EQ(units(e), r.text_after);
            EXPECT_EQ(e.caret, r.caret_after);
            EXPECT_EQ(e.selection_anchor_get(), r.anchor_after);
            EXPECT_EQ(edit_beep_count() != beeps, r.beeps);
        }
    }

    // A tool-recording editbox set up as make() sets up the factory's.
    ToolBox& make_tool(bool multi = false)
    {
        auto* e = new ToolBox();
        boxes.emplace_back(e);
        e->multiline_set(multi);
        e->parent_set(&w);
        e->rect_set(Rect(10, 10, 409, 209));
        e->shown_set(true);
        return *e;
    }
};

constexpr uint32_t S = KEY_MOD_SHIFT;
constexpr uint32_t C = KEY_MOD_CTRL;
constexpr uint32_t A = KEY_MOD_ALT;

// Positions count the line break as one character: in "one\ntwo" the break is 3 and the second
// line covers 4 to 6. PgDn from position 1 therefore lands on 5, the same column one line down,
// and Ctrl+Q at 5 removes "two" and leaves the caret at 4, behind the break that stays.
TEST_F(EditKeys, Bindings)
{
    // A beep does not mean the key was passed on: every row that beeps is also answered as
    // handled. The Ctrl+Delete row is the reverse, as the text changes and the answer is still
    // false. Answer, text and beep therefore have to be given separately in each row.
    run({
        {"overtype replaces the character at the caret", false, false, 0, false, u"abc", 1, -1, 'x', 0, true,
         u"axc", 2, -1, false},
        {"overtype before a line break inserts", true, false, 0, false, u"a\nb", 1, -1, 'x', 0, true, u"ax\nb", 2,
         -1, false},
        {"overtype at the end inserts", false, false, 0, false, u"ab", 2, -1, 'c', 0, true, u"abc", 3, -1, false},
        {"bit 0x2000 overtypes in insert mode", false, false, EDIT_ALWAYS_OVERWRITE, true, u"abc", 0, -1, 'x', 0,
         true, u"xbc", 1, -1, false},
        {"overtype of 256 or more in UTF-16 beeps", false, true, 0, false, u"abc", 1, -1, 0x3B1, 0, true, u"abc", 1,
         -1, true},
        {"insert mode types 256 or more in UTF-16", false, true, 0, true, u"abc", 1, -1, 0x3B1, 0, true,
         u"a\u03b1bc", 2, -1, false},
        {"Ctrl+Delete deletes a word yet passes the key on", false, false, 0, true, u"one two", 0, -1, KEY_DELETE, C,
         false, u"two", 0, -1, false},
        {"Left collapses a selection to its start", false, false, 0, true, u"abcd", 3, 1, KEY_LEFT, 0, true, u"abcd",
         1, -1, false},
        {"Right collapses a selection to its end", false, false, 0, true, u"abcd", 1, 3, KEY_RIGHT, 0, true, u"abcd",
         3, -1, false},
        {"Shift+Left extends", false, false, 0, true, u"abcd", 2, -1, KEY_LEFT, S, true, u"abcd", 1, 2, false},
        {"Left at position 0 beeps", false, false, 0, true, u"ab", 0, -1, KEY_LEFT, 0, true, u"ab", 0, -1, true},
        {"PgDn on the last line drops the selection and beeps", true, false, 0, true, u"one\ntwo", 6, 4,
         KEY_PAGE_DOWN, 0, true, u"one\ntwo", 6, -1, true},
        {"PgDn moves down", true, false, 0, true, u"one\ntwo", 1, -1, KEY_PAGE_DOWN, 0, true, u"one\ntwo", 5, -1,
         false},
        {"PgUp on line 0 beeps", true, false, 0, true, u"one\ntwo", 1, -1, KEY_PAGE_UP, 0, true, u"one\ntwo", 1, -1,
         true},
        {"Backspace", false, false, 0, true, u"ab", 2, -1, KEY_BACKSPACE, 0, true, u"a", 1, -1, false},
        {"Backspace at 0 beeps", false, false, 0, true, u"ab", 0, -1, KEY_BACKSPACE, 0, true, u"ab", 0, -1, true},
        {"Alt+Backspace with nothing to undo beeps", false, false, 0, true, u"ab", 0, -1, KEY_BACKSPACE, A, true,
         u"ab", 0, -1, true},
        {"Ctrl+Z with nothing to undo beeps", false, false, 0, true, u"ab", 0, -1, 'Z', C, true, u"ab", 0, -1,
         true},
        {"Ctrl+A selects all, caret at the start", false, false, 0, true, u"abc", 1, -1, 'A', C, true, u"abc", 0, 3,
         false},
        {"a read-only field stops before the editing keys", false, false, EDIT_READ_ONLY, true, u"ab", 2, -1,
         KEY_BACKSPACE, 0, false, u"ab", 2, -1, false},
        {"Esc is not handled", false, false, 0, true, u"ab", 2, -1, KEY_ESCAPE, 0, false, u"ab", 2, -1, false},
        {"Tab without bit 0x4 is not handled", false, false, 0, true, u"ab", 2, -1, KEY_TAB, 0, false, u"ab", 2, -1,
         false},
        {"Tab with bit 0x4 is typed", false, false, EDIT_TABS, true, u"ab", 2, -1, KEY_TAB, 0, true, u"ab\t", 3, -1,
         false},
        {"Enter in a single-line field goes to the window", false, false, 0, true, u"ab", 2, -1, KEY_ENTER, 0, false,
         u"ab", 2, -1, false},
        {"Enter breaks a multi-line field's line", true, false, 0, true, u"ab", 1, -1, KEY_ENTER, 0, true, u"a\nb", 2,
         -1, false},
        {"Ctrl with an unbound letter is not handled", false, false, 0, true, u"ab", 2, -1, 'G', C, false, u"ab", 2,
         -1, false},
        {"Ctrl+Q deletes the caret's line", true, false, 0, true, u"one\ntwo", 5, -1, 'Q', C, true, u"one\n", 4, -1,
         false},
        {"Ctrl+J in a one-line text cannot jump: it beeps", true, false, 0, true, u"ab", 1, -1, 'J', C, true, u"ab",
         1, -1, true},
        {"Ctrl+F is taken (the search window, none installed here)", false, false, 0, true, u"ab", 1, -1, 'F', C,
         true, u"ab", 1, -1, false},
        {"Alt+F3 is taken (search and replace)", false, false, 0, true, u"ab", 1, -1, KEY_F1 + 2, A, true, u"ab", 1,
         -1, false},
        {"Ctrl+Alt+keypad plus adds one to the integer at the caret", false, false, 0, true, u"a1", 1, -1,
         KEY_PAD_ADD, C | A, true, u"a2", 1, -1, false},
    });
}

TEST_F(EditKeys, CodePageAndNumericFields)
{
    InsertModeGuard guard;
    {
        // Windows-1252, the fields' code page here, has no byte for it.
        SCOPED_TRACE("a UTF-16 key code the 8-bit field's code page lacks");
        Editbox& e = make();
        e.text_set("ab");
        // The key is turned down and the text stays as it was, so no substitute character slips
        // into the field.
        EXPECT_FALSE(e.key_down(0x0416, 0));
        EXPECT_EQ(units(e), u"ab");
    }
    {
        SCOPED_TRACE("0x20AC in a Windows-1252 field is its byte 0x80");
        Editbox& e = make();
        e.text_set("ab");
        e.caret_move(2, true);
        EXPECT_TRUE(e.key_down(0x20AC, 0));
        // An 8-bit field's text is seen here as its stored bytes, so the expected unit is 0x80 and
        // not the 0x20AC that was typed.
        EXPECT_EQ(units(e), std::u16string(u"ab\u0080"));
    }
    {
        SCOPED_TRACE("above 0xFFFF is not handled");
        // A UTF-16 field is used so that a code page cannot be the reason for the refusal: the
        // code does not fit into a single 16-bit unit.
        Editbox& e = make(false, true);
        EXPECT_FALSE(e.key_down(0x1F600, 0));
    }
    struct Row {
        const char* note;
        int32_t cls;
        double minimum;
        int32_t caret;
        uint32_t key;
        const char* call; // "" : typed
        std::u16string text_after;
    };
    // A minus sign is typed only when all three conditions hold: the caret is at 0, the class is
    // not digits-only and the minimum is below 0. Each of the next three rows breaks exactly one
    // of them, and the key then steps down instead. The plus key steps up even with the caret at
    // 0.
    const Row rows[] = {
        {"'-' at 0 with a negative minimum types a minus", EDIT_CLASS_NUMBER, -10, 0, '-', "", u"-5"},
        {"'-' after 0 steps down", EDIT_CLASS_NUMBER, -10, 1, '-', "step down", u"5"},
        {"'-' at 0 in a digits-only field steps", EDIT_CLASS_DIGITS, -10, 0, '-', "step down", u"5"},
        {"'-' at 0 with a minimum of 0 steps", EDIT_CLASS_NUMBER, 0, 0, '-', "step down", u"5"},
        {"'+' steps up", EDIT_CLASS_NUMBER, -10, 0, '+', "step up", u"5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ToolBox& e = make_tool();
        e.text_set("5");
        e.value_kind = EDIT_VALUE_INTEGER;
        e.char_class = r.cls;
        e.minimum = r.minimum;
        e.caret_move(r.caret, true);
        EXPECT_TRUE(e.key_down(r.key, 0));
        EXPECT_EQ(units(e), r.text_after);
        // No recorded call means the key was typed, which the empty string in the first row stands
        // for. Each row has its own editbox, so no call is left over from the row before.
        EXPECT_EQ(e.calls.empty() ? std::string() : e.calls.back(), std::string(r.call));
    }
}

TEST_F(EditKeys, InsertKeyTogglesTheSharedMode)
{
    InsertModeGuard guard;
    edit_insert_mode_set(1);
    Editbox& a = make();
    Editbox& b = make();
    EXPECT_TRUE(a.key_down(KEY_INSERT, 0));
    EXPECT_FALSE(b.insert_mode_get()) << "one mode for every editbox";
    b.options |= EDIT_ALWAYS_OVERWRITE;
    const uint64_t beeps = edit_beep_count();
    // An editbox that always overwrites refuses to toggle: it beeps once and still takes the key.
    // The mode went from insert to overwrite with the first press, and the last check shows it is
    // still there; a second toggle would have brought insert mode back.
    EXPECT_TRUE(b.key_down(KEY_INSERT, 0));
    EXPECT_EQ(edit_beep_count(), beeps + 1);
    EXPECT_FALSE(a.insert_mode_get());
}

TEST_F(EditKeys, MacroKeys)
{
    ToolBox& e = make_tool();
    struct Row {
        uint32_t key, mods;
        const char* call;
    };
    // Alt with a digit plays the macro of that number, except that '0' means 10. Number 0 is
    // reached by Ctrl+Shift+P instead.
    const Row rows[] = {{'0', A, "play 10"}, {'1', A, "play 1"}, {'9', A, "play 9"}, {'P', C | S, "play 0"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        EXPECT_TRUE(e.key_down(r.key, r.mods));
        // Stops the test before back() is called on an empty list. The list grows over the rows,
        // and since neighbouring rows expect different calls, a key that records nothing is
        // noticed by the comparison.
        ASSERT_FALSE(e.calls.empty());
        EXPECT_EQ(e.calls.back(), r.call);
    }
    // The factory's editbox plays them: with no macro stored the key is
    // taken and the text stays.
    Editbox& plain = make();
    plain.text_set("ab");
    EXPECT_TRUE(plain.key_down('P', C | S));
    EXPECT_TRUE(plain.key_down('3', A));
    EXPECT_EQ(units(plain), u"ab");
}

// The password field: no key sends its text anywhere, into a macro, to
// speech or out as a link.
TEST_F(EditKeys, PasswordFieldSendsNothingOut)
{
    ToolBox& e = make_tool();
    e.password_set();
    e.text_set("secret");
    // An ASSERT, because every refusal below depends on it: in an ordinary field the first key
    // would be free to start a recording.
    ASSERT_TRUE(e.password());
    EXPECT_FALSE(e.key_down('R', C | S)) << "recording is refused";
    // The answer alone would not show that nothing was started, so the recording state is checked
    // as well.
    EXPECT_FALSE(macro_recording_active());
    EXPECT_FALSE(e.key_down('S', A | S)) << "speech is refused";
    EXPECT_FALSE(e.key_down('0', A)) << "no macro plays into it";
    // Checked after both the speech key and the macro key, so it shows that neither tool entry
    // point was reached, not just that the keys were answered with false.
    EXPECT_TRUE(e.calls.empty());
    EXPECT_FALSE(e.key_down('H', C));

    // The same keys in a plain field reach their tools.
    ToolBox& plain = make_tool();
    plain.text_set("words");
    EXPECT_TRUE(plain.key_down('S', A | S));
    ASSERT_EQ(plain.calls.size(), 1u);
    EXPECT_EQ(plain.calls[0], "speak");
    // The option refuses speech in an ordinary field just as the password does, with the key
    // answered as not handled.
    plain.options2 |= EDIT2_NO_SPEAK;
    EXPECT_FALSE(plain.key_down('S', A | S));
}

TEST_F(EditKeys, TableCellEditorPassesEdgeKeys)
{
    // Carries nothing but the table type, which is enough for the editbox to treat its parent as a
    // table.
    struct TableStub : Control {
        TableStub() { type = CONTROL_TYPE_TABLE; }
    } table;
    table.parent_set(&w);
    Editbox& e = make(true);
    table.subcontrol_add(&e);
    e.text_set("ab\ncd");
    // In "ab\ncd" position 0 has nothing to its left or above it, and 5, the end of the text,
    // nothing to its right or below. Outside a table, Left at position 0 is taken with a beep; in
    // a cell the key is answered as not handled, so that the table can use it.
    e.caret_move(0, true);
    EXPECT_FALSE(e.key_down(KEY_LEFT, 0)) << "position 0 in a cell";
    EXPECT_FALSE(e.key_down(KEY_UP, 0)) << "first line in a cell";
    e.caret_move(5, true);
    EXPECT_FALSE(e.key_down(KEY_RIGHT, 0));
    EXPECT_FALSE(e.key_down(KEY_DOWN, 0));
    // The table is a local and is destroyed when the test returns, while the editbox came from
    // make(). Detaching it first keeps the table from still holding it as a subcontrol at that
    // point.
    e.subcontrol_detach();
}

} // namespace
} // namespace kx::edit_test
