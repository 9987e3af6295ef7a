// The editbox's editing operations as command tables: each row sets up a
// field (storage, options, text, caret, selection), runs one command and
// checks the text, the caret and the selection that follow. Then the
// clipboard (copy, cut, the password refusal, pastes of outside text that
// must keep the field's rules) and the change bracket around a failed
// insert.

#include "tests/controls/edit/edit_world.h"

#include "controls/kx_result_banner.h"

#include <functional>

namespace kx::edit_test {
namespace {

// One table line: a start state, one command, and the state expected after it. Rows are brace
// lists, so the values must follow the member order. An editbox that refuses a command still has
// its text, caret and anchor checked, so a refusal with side effects shows up.
struct Row {
    const char* note;
    bool multi;
    bool utf16;
    uint32_t options;  // added to the low word
    uint32_t options2; // added to the high word
    // In rows without utf16 each unit must fit in a byte, because run_rows narrows the text by a
    // plain cast.
    std::u16string text;
    // Counted in storage units, not characters: in "x\U0001F600y" the pair fills units 1 and 2, so
    // a caret just after it is 3.
    int32_t caret;
    // May lie on either side of the caret; 3 with caret 1 is a selection made backwards over units
    // 1 and 2.
    int32_t anchor; // -1: no selection
    std::function<bool(Editbox&)> command;
    bool result;
    std::u16string text_after;
    int32_t caret_after;
    int32_t anchor_after; // selection_anchor_get afterwards
};

// Runs each row on an editbox of its own, so no row sees another's leftovers. The fixture is
// passed in because this free function needs its make(); the boxes pile up there until TearDown.
// The checks are EXPECTs, so a failing row is reported under its note and the later rows still
// run.
void run_rows(EditTest& t, const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = t.make(r.multi, r.utf16);
        // The bits are added to what the factory set, so a row can switch an option on but not
        // off. They go in before the text, so that the text is stored under them; the CR LF rows
        // count on EDIT2_KEEP_LINE_BREAKS being in force by then.
        e.options |= r.options;
        e.options2 |= r.options2;
        if (r.utf16) {
            e.text_set_w(r.text.c_str());
        } else {
            // Only the low byte of a unit survives the cast, and c_str() ends at the first zero,
            // so a row's text can hold neither wider units nor a zero.
            std::string narrow;
            for (char16_t u : r.text)
                narrow.push_back(char(u));
            e.text_set(narrow.c_str());
        }
        // selection_set takes the anchor first and the caret second, the reverse of the row's
        // column order.
        if (r.anchor >= 0)
            e.selection_set(r.anchor, r.caret);
        else
            e.caret_move(r.caret, true);
        EXPECT_EQ(r.command(e), r.result);
        // units() widens stored bytes one to a unit, so the same UTF-16 literal checks both kinds
        // of storage.
        EXPECT_EQ(units(e), r.text_after);
        EXPECT_EQ(e.caret, r.caret_after);
        EXPECT_EQ(e.selection_anchor_get(), r.anchor_after);
    }
}

// A refused character must return false and leave text and caret as they were; an accepted one
// moves the caret by one unit and may be stored in changed form, as with the lowering and raising
// bits.
TEST_F(EditTest, Typing)
{
    // Takes a character code rather than a char, so the rows can try 0x3B1, which 8-bit storage
    // has no room for.
    const auto type = [](int32_t c) { return [c](Editbox& e) { return e.char_type(c); }; };
    run_rows(*this, {
        {"plain", false, false, 0, 0, u"ac", 1, -1, type('b'), true, u"abc", 2, -1},
        {"bit 0x40 lowers", false, false, EDIT_LOWER, 0, u"", 0, -1, type('A'), true, u"a", 1, -1},
        {"bit 0x40 lowers non-ASCII in UTF-16", false, true, EDIT_LOWER, 0, u"", 0, -1, type(0xC9), true,
         u"\u00e9", 1, -1},
        {"bit 0x80 raises", false, true, EDIT_UPPER, 0, u"", 0, -1, type(0x3B1), true, u"\u0391", 1, -1},
        {"a selection is replaced", false, false, 0, 0, u"abcd", 3, 1, type('x'), true, u"axd", 2, -1},
        {"a tab needs bit 0x4", false, false, 0, 0, u"a", 1, -1, type('\t'), false, u"a", 1, -1},
        {"a tab with bit 0x4", false, false, EDIT_TABS, 0, u"a", 1, -1, type('\t'), true, u"a\t", 2, -1},
        {"LF only in a multi-line field", false, false, 0, 0, u"a", 1, -1, type('\n'), false, u"a", 1, -1},
        {"LF in a multi-line field", true, false, 0, 0, u"ab", 1, -1, type('\n'), true, u"a\nb", 2, -1},
        {"8-bit storage refuses above 255", false, false, 0, 0, u"", 0, -1, type(0x3B1), false, u"", 0, -1},
        {"control characters refused", false, false, 0, 0, u"", 0, -1, type(7), false, u"", 0, -1},
        {"read-only", false, false, EDIT_READ_ONLY, 0, u"a", 1, -1, type('b'), false, u"a", 1, -1},
    });
    // The character classes.
    struct ClassRow {
        int32_t cls;
        int32_t c;
        bool ok;
        // Read only when ok is true; rows for refused characters put 0 here.
        char16_t stored;
    };
    // The hex class does not simply filter: a typed 'o' or 'O' is accepted and stored as '0',
    // which is why the stored unit has a column apart from the typed one.
    const ClassRow classes[] = {
        {EDIT_CLASS_DIGITS, '5', true, u'5'},   {EDIT_CLASS_DIGITS, 'a', false, 0},
        {EDIT_CLASS_LETTERS, 'a', true, u'a'},  {EDIT_CLASS_LETTERS, '1', false, 0},
        {EDIT_CLASS_HEX, 'o', true, u'0'},      {EDIT_CLASS_HEX, 'O', true, u'0'},
        {EDIT_CLASS_HEX, 'g', false, 0},        {EDIT_CLASS_DIGITS_POINT, '.', true, u'.'},
        {EDIT_CLASS_DIGITS_MINUS, '-', true, u'-'}, {EDIT_CLASS_NUMBER, '.', true, u'.'},
        {EDIT_CLASS_NUMBER, '+', false, 0},
    };
    for (const ClassRow& r : classes) {
        SCOPED_TRACE("class " + std::to_string(r.cls) + " char " + std::to_string(r.c));
        // A new box for each pair, so the text afterwards is either the one stored unit or empty.
        Editbox& e = make();
        e.number_mode_set(r.cls);
        EXPECT_EQ(e.char_type(r.c), r.ok);
        EXPECT_EQ(units(e), r.ok ? std::u16string(1, r.stored) : u"");
    }
}

// False from char_type does not mean that nothing changed. The field is full at 5 of 5; typing
// over units 1 and 2 removes "bc", and the character is still refused although only 3 units
// remain. A second try then succeeds.
TEST_F(EditTest, TheLimitDeletesTheSelectionFirstThenRefuses)
{
    Editbox& e = make();
    e.text_set("abcde");
    e.limit = 5;
    e.selection_set(1, 3);
    EXPECT_FALSE(e.char_type('x'));
    EXPECT_EQ(units(e), u"ade");
    EXPECT_FALSE(e.has_selection());
    // Below the limit typing goes on.
    EXPECT_TRUE(e.char_type('x'));
    // The caret was left where the selection began, at 1, so the character lands between 'a' and
    // 'd'.
    EXPECT_EQ(units(e), u"axde");
}

TEST_F(EditTest, Deleting)
{
    // The flag is the direction: true deletes before the caret like Backspace, false after it like
    // Delete.
    const auto del = [](bool back) { return [back](Editbox& e) { return e.char_delete(back); }; };
    // CR LF and surrogate pairs count as one step, so a single call can shorten the text by two
    // units. range_delete includes its end: 1 to 3 takes "bcd". For line_delete the caret at 5 is
    // column 1 of "two"; once "two\n" is gone, "three" starts at 4, so column 1 is 5 again.
    run_rows(*this, {
        {"Backspace", false, false, 0, 0, u"abc", 2, -1, del(true), true, u"ac", 1, -1},
        {"Backspace at 0", false, false, 0, 0, u"abc", 0, -1, del(true), false, u"abc", 0, -1},
        {"Delete at the end", false, false, 0, 0, u"abc", 3, -1, del(false), false, u"abc", 3, -1},
        {"Backspace after CR LF takes both", true, false, 0, EDIT2_KEEP_LINE_BREAKS, u"a\r\nb", 3, -1, del(true),
         true, u"ab", 1, -1},
        {"Delete before CR LF takes both", true, true, 0, EDIT2_KEEP_LINE_BREAKS, u"a\r\nb", 1, -1, del(false),
         true, u"ab", 1, -1},
        {"Delete before a surrogate pair takes both", false, true, 0, 0, u"x\U0001F600y", 1, -1, del(false), true,
         u"xy", 1, -1},
        {"Backspace after a surrogate pair takes both", false, true, 0, 0, u"x\U0001F600y", 3, -1, del(true), true,
         u"xy", 1, -1},
        {"a selection goes whole", false, false, 0, 0, u"abcd", 1, 3, del(false), true, u"ad", 1, -1},
        {"the first editable position stops Backspace", false, false, 0, 0, u"abc", 1, -1,
         [](Editbox& e) {
             // Set inside the command because Row has no column for it. With the caret also at 1,
             // Backspace would have to take unit 0, which lies before the first editable position.
             e.first_editable = 1;
             return e.char_delete(true);
         },
         false, u"abc", 1, -1},
        {"a range, inclusive", false, false, 0, 0, u"abcdef", 0, -1,
         [](Editbox& e) { return e.range_delete(1, 3); }, true, u"aef", 1, -1},
        {"a range turned round", false, false, 0, 0, u"abcdef", 0, -1,
         [](Editbox& e) { return e.range_delete(3, 1); }, false, u"abcdef", 0, -1},
        {"the caret line with its break; the caret keeps its column", true, false, 0, 0, u"one\ntwo\nthree", 5, -1,
         [](Editbox& e) { return e.line_delete(); }, true, u"one\nthree", 5, -1},
        {"a word to the left", false, false, 0, 0, u"one two", 7, -1,
         [](Editbox& e) { return e.word_delete_left(); }, true, u"one ", 4, -1},
    });
}

TEST_F(EditTest, CaretMovement)
{
    // Taking a member pointer lets one helper serve all the movement rows, provided the method has
    // the shape bool(uint32_t).
    const auto move = [](bool (Editbox::*op)(uint32_t), uint32_t flags) {
        return [op, flags](Editbox& e) { return (e.*op)(flags); };
    };
    // The result tells whether anything changed, not only the caret: Right at the end returns true
    // when it clears a selection, and false with Shift, when both stay. Lines are found from the
    // breaks: in "ab\nab" the second line starts at 3, so Down from column 1 gives 4, and Shift+Up
    // from 4 gives 1 with the anchor left at 4.
    run_rows(*this, {
        {"Right", false, false, 0, 0, u"abc", 1, -1, move(&Editbox::caret_right, 0), true, u"abc", 2, -1},
        {"Shift+Right extends", false, false, 0, 0, u"abc", 1, -1, move(&Editbox::caret_right, MOVE_SHIFT), true,
         u"abc", 2, 1},
        {"Shift+Right at the end keeps the selection", false, false, 0, 0, u"abc", 3, 1,
         move(&Editbox::caret_right, MOVE_SHIFT), false, u"abc", 3, 1},
        {"Right at the end clears the selection", false, false, 0, 0, u"abc", 3, 1,
         move(&Editbox::caret_right, 0), true, u"abc", 3, -1},
        {"Right with a selection goes to its larger end", false, false, 0, 0, u"abcd", 1, 3,
         move(&Editbox::caret_right, 0), true, u"abcd", 3, -1},
        {"Left with a selection goes to its smaller end", false, false, 0, 0, u"abcd", 3, 1,
         move(&Editbox::caret_left, 0), true, u"abcd", 1, -1},
        {"Left over a surrogate pair", false, true, 0, 0, u"a\U0001F600", 3, -1, move(&Editbox::caret_left, 0),
         true, u"a\U0001F600", 1, -1},
        {"Right over CR LF", true, false, 0, EDIT2_KEEP_LINE_BREAKS, u"a\r\nb", 1, -1,
         move(&Editbox::caret_right, 0), true, u"a\r\nb", 3, -1},
        {"Alt refuses", false, false, 0, 0, u"abc", 1, -1, move(&Editbox::caret_right, MOVE_ALT), false, u"abc",
         1, -1},
        {"Home", false, false, 0, 0, u"abc", 2, -1, move(&Editbox::caret_home, 0), true, u"abc", 0, -1},
        {"Shift+End", false, false, 0, 0, u"abc", 1, -1, move(&Editbox::caret_end, MOVE_SHIFT), true, u"abc", 3, 1},
        {"End of a line", true, false, 0, 0, u"one\ntwo", 5, -1, move(&Editbox::caret_end, 0), true, u"one\ntwo",
         7, -1},
        {"Home of a line", true, false, 0, 0, u"one\ntwo", 6, -1, move(&Editbox::caret_home, 0), true,
         u"one\ntwo", 4, -1},
        {"Ctrl+Home", true, false, 0, 0, u"one\ntwo", 6, -1, move(&Editbox::caret_home, MOVE_CTRL), true,
         u"one\ntwo", 0, -1},
        {"Down keeps the column", true, false, 0, 0, u"ab\nab", 1, -1, move(&Editbox::caret_down, 0), true,
         u"ab\nab", 4, -1},
        {"Shift+Up selects", true, false, 0, 0, u"ab\nab", 4, -1, move(&Editbox::caret_up, MOVE_SHIFT), true,
         u"ab\nab", 1, 4},
        {"Up on the first line", true, false, 0, 0, u"ab\nab", 1, -1, move(&Editbox::caret_up, 0), false,
         u"ab\nab", 1, -1},
        {"a word right, the blanks after it skipped", false, false, 0, 0, u"one two", 0, -1,
         move(&Editbox::word_right, 0), true, u"one two", 4, -1},
        {"a word left", false, false, 0, 0, u"one two", 7, -1, move(&Editbox::word_left, 0), true, u"one two", 4,
         -1},
    });
}

TEST_F(EditTest, AnAnchorOnTheCaretNeverOutlivesAnEdit)
{
    // The anchor on the caret selects nothing; Backspace then shortens the
    // text below it, and the empty selection goes.
    Editbox& e = make();
    e.text_set("a");
    e.selection_set(1, 1);
    // An empty selection still counts as ordinary mode, so the mode alone does not prove that any
    // text is selected.
    EXPECT_EQ(e.select_mode, EDIT_SELECT_ORDINARY);
    EXPECT_TRUE(e.char_delete(true));
    EXPECT_EQ(e.select_mode, EDIT_SELECT_NONE);
    // Kept at 1, the anchor would point past the end of the now empty text.
    EXPECT_EQ(e.anchor, -1);
    // A shorter text set below the anchor drops the selection.
    e.text_set("abcdef");
    // Anchor at the very end and caret at 2: the two-unit text set next still has room for the
    // caret but not for an anchor at 6.
    e.selection_set(6, 2);
    e.text_set("ab");
    EXPECT_EQ(e.anchor, -1);
}

TEST_F(EditTest, TheWindowsVetoLeavesCaretAndSelection)
{
    Editbox& e = make();
    e.text_set("abc");
    e.selection_set(0, 2);
    // Switched on only after the selection is made, so the veto cannot touch the setup. NoteWindow
    // then answers the caret query with false.
    w.veto_moves = true;
    EXPECT_FALSE(e.caret_move(3, true));
    EXPECT_EQ(e.caret, 2);
    EXPECT_EQ(e.anchor, 0);
}

TEST_F(EditTest, CopyWithoutSelectionCopiesAll)
{
    Editbox& e = make(true);
    e.text_set("a\nb");
    // With no flags the selection is copied if there is one, otherwise the whole text. The stored
    // LF goes out as CR LF, so the clipboard text can be longer than the field's.
    EXPECT_TRUE(e.clipboard_copy(0));
    EXPECT_EQ(clipboard_text_w(), u"a\r\nb");
    e.selection_set(0, 1);
    EXPECT_TRUE(e.clipboard_copy(0));
    EXPECT_EQ(clipboard_text_w(), u"a");
    // Only a selection, and nothing selected.
    e.selection_clear();
    EXPECT_FALSE(e.clipboard_copy(COPY_ONLY_SELECTION));
    // The copy text stands for the whole.
    e.copy_text.set("other", 5);
    // The field still holds "a\nb"; a copy text that is set takes its place on the clipboard.
    EXPECT_TRUE(e.clipboard_copy(COPY_ALL));
    EXPECT_EQ(clipboard_text_w(), u"other");
}

// With nothing selected, a multi-line field cuts the whole line the caret is on, together with its
// break.
TEST_F(EditTest, CutTakesTheCaretLineInAMultiLineField)
{
    Editbox& e = make(true, true);
    e.text_set_w(u"one\ntwo\nthree");
    e.caret_move(5, true);
    EXPECT_TRUE(e.cut());
    EXPECT_EQ(clipboard_text_w(), u"two\r\n");
    EXPECT_EQ(units(e), u"one\nthree");
    // The caret goes to the start of the line that moved up, 4, whereas line_delete from the same
    // position keeps the column and ends at 5.
    EXPECT_EQ(e.caret, 4);
    // A single-line field cuts the selection.
    Editbox& s = make();
    s.text_set("abcd");
    s.selection_set(1, 3);
    EXPECT_TRUE(s.cut());
    EXPECT_EQ(clipboard_text_w(), u"bc");
    EXPECT_EQ(units(s), u"ad");
}

TEST_F(EditTest, APasswordNeverReachesTheClipboard)
{
    Editbox& e = make();
    e.password_set();
    EXPECT_TRUE(e.options & EDIT_NO_FIXED_PITCH_OPTION);
    // password_set brings its own limit, so a caller wanting another one has to set it afterwards.
    EXPECT_EQ(e.limit, 1024);
    e.text_set("secret");
    // With everything selected, no refusal below can be put down to there being nothing to copy.
    e.select_all(true);
    // A known text on the clipboard shows that a refused copy neither writes to it nor empties it.
    clipboard_put_w(u"before");
    for (uint32_t flags : {0u, COPY_ALL, COPY_CUT, COPY_LINE | COPY_CUT, COPY_EVEN_EMPTY}) {
        SCOPED_TRACE(flags);
        EXPECT_FALSE(e.clipboard_copy(flags));
    }
    // A refused cut must also leave the text alone; deleting it without a copy would lose it.
    EXPECT_FALSE(e.cut());
    EXPECT_EQ(clipboard_text_w(), u"before");
    EXPECT_EQ(units(e), u"secret");
}

// Bit 0x40000000 only keeps the "Fixed pitch" option out: a result banner
// sets it too, yet masks nothing, copies its text and keeps its value plain.
TEST_F(EditTest, TheNoFixedPitchOptionBitMakesNoPasswordField)
{
    // Lives on the stack rather than in boxes, so it is gone before TearDown, while its parent
    // window belongs to the fixture and outlasts it.
    ResultBannerControl banner;
    banner.parent_set(&w);
    banner.rect_set(Rect(10, 220, 309, 259));
    banner.shown_set(true);
    Editbox& secret = make();
    secret.password_set();
    // Hides the file's Row inside this test only; run_rows is not used here.
    struct Row {
        const char* note;
        Editbox* box;
        bool masked;
        std::u16string clipboard;
    };
    const Row rows[] = {
        {"password field", &secret, true, u"before"},
        {"result banner", &banner, false, u"Clean"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = *row.box;
        EXPECT_TRUE(e.options & EDIT_NO_FIXED_PITCH_OPTION);
        e.text_set("Clean");
        // Put back for each row, so that "before" at the end means this row's copy was refused.
        clipboard_put_w(u"before");
        // Masking, the encrypted value and the copy refusal must all follow password(). Testing
        // the option bit instead would wrongly hide the banner, since both boxes carry it.
        EXPECT_EQ(e.password(), row.masked);
        EXPECT_EQ(e.layout_text.password != 0, row.masked) << "drawn as stars";
        EXPECT_EQ(e.value_encrypted_get(), row.masked) << "kept with the settings through the cipher";
        EXPECT_EQ(e.clipboard_copy(COPY_ALL), !row.masked);
        EXPECT_EQ(clipboard_text_w(), row.clipboard);
    }
}

TEST_F(EditTest, PastedOutsideTextKeepsTheFieldsRules)
{
    struct PasteRow {
        const char* note;
        bool multi;
        bool utf16;
        // 0x7FFFFFFF is the largest int32_t, so those rows are in effect without a limit.
        int32_t limit;
        std::u16string clip;
        std::u16string stored;
    };
    // In a single-line field a break becomes one blank, CR LF counting as one break, and the break
    // at the very end leaves nothing. A character the code page lacks becomes '?'. With limit 3,
    // "ab" plus a pair needs 4 units; the third would be half the pair, so the text stops at 2.
    const PasteRow rows[] = {
        {"CR-only breaks in a multi-line field", true, false, 0x7FFFFFFF, u"a\rb\rc", u"a\nb\nc"},
        {"breaks in a single-line field", false, true, 0x7FFFFFFF, u"a\r\nb\rc\n", u"a b c"},
        {"outside the code page", false, false, 0x7FFFFFFF, u"a\u4e2db\u00e9", u"a?b\u00e9"},
        {"a lone surrogate kept, no pair split", false, true, 0x7FFFFFFF, u"a\xD800", u"a\xD800"},
        {"the limit never halves a pair", false, true, 3, u"ab\U0001F600", u"ab"},
        {"the limit in 8-bit", false, false, 2, u"abc", u"ab"},
    };
    for (const PasteRow& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(r.multi, r.utf16);
        e.limit = r.limit;
        clipboard_put_w(r.clip);
        EXPECT_TRUE(e.paste_available());
        EXPECT_TRUE(e.paste());
        EXPECT_EQ(units(e), r.stored);
        EXPECT_LE(e.caret, e.length());
    }
    // Bytes that are no UTF-8 reach an 8-bit field as the code page reads
    // them; a zero byte ends the clipboard's text.
    Editbox& n = make();
    // Clears the last row's UTF-16 text, so that the paste below can find only the bytes.
    ASSERT_TRUE(pf_open_clipboard(0));
    pf_empty_clipboard();
    pf_close_clipboard();
    String bytes;
    // The length is given because the literal holds a zero: six bytes go in and four are expected
    // back. 0xC3 followed by '(' is not a valid UTF-8 sequence.
    bytes.set("\xFF\xC3(x\0y", 6);
    ASSERT_TRUE(clipboard_set_text(bytes));
    EXPECT_TRUE(n.paste());
    EXPECT_EQ(units(n), u"\u00ff\u00c3(x");
}

TEST_F(EditTest, AnInsertBeyondTheLimitLosesItsOwnEndNotTheTextAfterIt)
{
    Editbox& e = make();
    e.text_set("abcd");
    e.limit = 6;
    e.caret_move(2, true);
    // Four of six units are taken, so only "XY" of the three fits and "cd" after the caret stays.
    // The call still returns true, so success does not mean that all of the text went in.
    EXPECT_TRUE(e.text_insert("XYZ", 3, 0, 0));
    EXPECT_EQ(units(e), u"abXYcd");
    EXPECT_EQ(e.caret, 4);
}

// Under the sanitizers (an unoptimised build) an eighth of it keeps the
// run short; the code path is the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t big_paste_units = 49999990 / 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through the macro tested first. The call
// needs its own nested #if, since a preprocessor that lacks it could not parse it on the #elif
// line.
constexpr size_t big_paste_units = 49999990 / 8;
#else
// Two bytes to a unit makes 99,999,980 bytes, 19 below the clipboard's read limit.
constexpr size_t big_paste_units = 49999990;
#endif
#else
constexpr size_t big_paste_units = 49999990;
#endif

TEST_F(EditTest, AHundredMegabytePasteKeepsTheRules)
{
    // 100 MB of UTF-16 (just under the clipboard's read limit of
    // 99,999,999 bytes): letters, CR-only breaks, lone surrogates and
    // pairs, into a single-line field with a limit.
    std::u16string big(big_paste_units, u'a');
    // Starts at 0, so the pasted text also begins with a break. The three strides are different
    // primes, so the patterns keep shifting against each other and meet in varied ways; where they
    // overlap, the later loop wins.
    for (size_t i = 0; i < big.size(); i += 97)
        big[i] = u'\r';
    for (size_t i = 5; i < big.size(); i += 1013)
        big[i] = char16_t(0xD800);
    // Writes two units at a time, hence the bound on i + 1.
    for (size_t i = 9; i + 1 < big.size(); i += 499) {
        big[i] = char16_t(0xD83D);
        big[i + 1] = char16_t(0xDE00);
    }
    clipboard_put_w(big);
    big.clear();
    // clear() keeps the capacity; this asks for the roughly 100 MB to be given back before the
    // paste needs memory of its own.
    big.shrink_to_fit();
    Editbox& e = make(false, true);
    e.limit = 100000;
    EXPECT_TRUE(e.paste());
    EXPECT_LE(e.length(), 100000);
    // Shows that the paste filled the field instead of giving up early. The exact length is left
    // open, because a pair that would cross the limit is dropped whole.
    EXPECT_GT(e.length(), 99000);
    const std::u16string got = units(e);
    EXPECT_EQ(got.find_first_of(u"\r\n"), std::u16string::npos);
    EXPECT_EQ(e.caret, e.length());
    // back() on an empty string is undefined, so the test must stop here rather than go on.
    ASSERT_FALSE(got.empty());
    // A pair cut at the limit would leave its high half as the last unit.
    EXPECT_FALSE(edit_units_is_high(got.back()));
    clipboard_empty();
}

TEST_F(EditTest, AFailedInsertLeavesTheBracketBalanced)
{
    // One log: the owner's notes and the window's in the order they came.
    NoteOwner owner(&w.notes);
    Editbox& e = make();
    // From here the owner hears of the editbox's changes too. Its notes go into the window's list,
    // which is what makes the order between the two checkable.
    owner.subcontrol_add(&e);
    // A UTF-16 text shorter than the caret leaves the caret beyond it, so
    // the replacement at the caret fails.
    e.text_set("abcdefghij");
    e.caret_move(10, true);
    e.text_set_w(u"ab");
    w.notes.clear();
    EXPECT_FALSE(e.text_insert("x", 1, 0, 0));
    // The "after" notices come even though the insert failed; a listener that counts them would
    // otherwise stay inside a change for good. They are not mirrored: the owner precedes the
    // window in both halves.
    EXPECT_EQ(w.notes, (std::vector<std::string>{"owner.before", "window.before", "owner.after", "window.after"}));
    EXPECT_EQ(units(e), u"ab");
    // A good insert: owners first, then the window, both ways.
    e.caret_move(2, true);
    // Cleared after the caret move, so the list holds only what the insert itself sends.
    w.notes.clear();
    EXPECT_TRUE(e.text_insert("x", 1, 0, 0));
    EXPECT_EQ(w.notes, (std::vector<std::string>{"owner.before", "window.before", "owner.after", "window.after"}));
    // The caller's own bracket: none here.
    w.notes.clear();
    EXPECT_TRUE(e.text_insert("y", 1, INSERT_NO_BRACKET, 0));
    EXPECT_TRUE(w.notes.empty());
    // The editbox stays in boxes until TearDown, but the owner dies at the end of this body, so
    // the link between them has to be undone first.
    e.subcontrol_detach();
}

TEST_F(EditTest, InsertSelectsWhenAsked)
{
    Editbox& e = make();
    e.text_set("ad");
    e.caret_move(1, true);
    // With 2 as the last argument the new text ends up selected: the anchor stays at the insert
    // position 1 and the caret goes behind "bc", at 3.
    EXPECT_TRUE(e.text_insert("bc", 2, 0, 2));
    EXPECT_EQ(units(e), u"abcd");
    EXPECT_EQ(e.anchor, 1);
    EXPECT_EQ(e.caret, 3);
    // A not-selectable field never selects.
    e.options |= EDIT_NOT_SELECTABLE;
    // Drops the selection left by the first insert; otherwise the anchor check below could be
    // seeing the old one.
    e.selection_clear();
    EXPECT_TRUE(e.text_insert("x", 1, 0, 2));
    EXPECT_EQ(e.selection_anchor_get(), -1);
    // Appending on a new line.
    Editbox& m = make(true);
    m.text_set("one");
    // The flag supplies the break itself, stored as a single LF between the old text and the new.
    EXPECT_TRUE(m.text_append("two", APPEND_NEW_LINE));
    EXPECT_EQ(units(m), u"one\ntwo");
}

} // namespace
} // namespace kx::edit_test
