// The editbox's model on a headless window: a new field's defaults and its
// copy, the storage rules for text entering it in both forms, the
// selection model (an anchor on the caret, a rectangle's column slices),
// value exchange in UTF-8 and UTF-16, and the caret line of a hidden field.

#include "tests/controls/edit/edit_world.h"

#include "core/values/kx_var.h"

namespace kx::edit_test {
namespace {

// Pins the values a field has straight from the factory, then changes two of them and clones it.
TEST_F(EditTest, ANewFieldHasItsDefaultsAndCopiesWhole)
{
    Control* c = control_create_by_type(CONTROL_TYPE_EDITBOX);
    ASSERT_NE(c, nullptr);
    // Takes ownership after the null check, so the rest of the test can leave early without
    // leaking the field.
    std::unique_ptr<Editbox> e(static_cast<Editbox*>(c));
    EXPECT_EQ(e->type_get(), 4u);
    EXPECT_FALSE(e->multiline());
    EXPECT_FALSE(e->wide());
    EXPECT_EQ(e->length(), 0);
    EXPECT_EQ(e->caret, 0);
    EXPECT_EQ(e->select_mode, 0);
    EXPECT_EQ(e->anchor, -1);
    // The largest int32_t, and with the two bounds below near the ends of the double range, a new
    // field in effect limits neither its length nor its number.
    EXPECT_EQ(e->limit, 0x7FFFFFFF);
    EXPECT_EQ(e->minimum, -1.7e308);
    EXPECT_EQ(e->maximum, 1.7e308);
    EXPECT_EQ(e->step, 1.0);
    EXPECT_EQ(e->value_kind, 0);
    // Bit 0x1 is EDIT_SELECT_ON_TAB, so selecting on tab entry is on unless it is cleared.
    EXPECT_EQ(e->options, 1u);
    EXPECT_EQ(e->options2, 0u);
    EXPECT_EQ(e->drop_mode, 9);
    EXPECT_EQ(e->minimum_lines, 4);
    EXPECT_TRUE(e->flag_test(CONTROL_DOUBLE_CLICKS));
    EXPECT_EQ(e->feature_buttons.count, 0);
    // Both scrollbars come from the factory.
    ASSERT_NE(e->vscroll, nullptr);
    ASSERT_NE(e->hscroll, nullptr);
    EXPECT_EQ(e->vscroll->type_get(), uint32_t(CONTROL_TYPE_SCROLLBAR));
    EXPECT_FALSE(e->vscroll->scrollbar_horizontal());
    EXPECT_TRUE(e->hscroll->scrollbar_horizontal());

    e->text_set("copied");
    // Differs from the default checked above, so 99 in the clone can only have been copied.
    e->limit = 99;
    std::unique_ptr<Control> copy(control_clone(e.get()));
    ASSERT_NE(copy, nullptr);
    Editbox& k = static_cast<Editbox&>(*copy);
    EXPECT_EQ(k.type_get(), 4u);
    EXPECT_EQ(units(k), u"copied");
    EXPECT_EQ(k.limit, 99);
}

// Runs each input through two entrances, setting the text and inserting it at the caret, and
// expects the same stored text from both.
TEST_F(EditTest, TextEnteringTheFieldFollowsTheStorageRules)
{
    struct Row {
        const char* note;
        bool multi;
        bool keep_breaks;
        bool utf16;
        std::u16string in;
        std::u16string stored;
    };
    // The input "a\r\nb\rc" holds two breaks, CR LF and a lone CR. A multi-line field stores each
    // as one LF, a single-line field as one space, and with the keep bit they stay as they are.
    // Breaks at the ends of single-line text are dropped instead of becoming spaces.
    const Row rows[] = {
        {"multi-line: every break a lone LF", true, false, false, u"a\r\nb\rc", u"a\nb\nc"},
        {"multi-line, LF CR is one break", true, false, false, u"a\n\rb", u"a\nb"},
        {"single-line: breaks become spaces", false, false, false, u"a\r\nb\rc", u"a b c"},
        {"single-line: breaks at both ends trimmed", false, false, false, u"\r\n\r\nab\n\r", u"ab"},
        {"keep line breaks", true, true, false, u"a\r\nb\rc", u"a\r\nb\rc"},
        {"UTF-16 multi-line", true, false, true, u"a\r\nb\rc\u00e9", u"a\nb\nc\u00e9"},
        {"UTF-16 single-line", false, false, true, u"a\r\nb\rc", u"a b c"},
        {"UTF-16 keep line breaks", true, true, true, u"a\r\nb\rc", u"a\r\nb\rc"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(r.multi, r.utf16);
        if (r.keep_breaks)
            e.options2 |= EDIT2_KEEP_LINE_BREAKS;
        if (r.utf16) {
            e.text_set_w(r.in.c_str());
        } else {
            std::string narrow;
            // The cast loses nothing, since the rows for 8-bit fields hold only ASCII; the one
            // with U+00E9 is a UTF-16 row.
            for (char16_t u : r.in)
                narrow.push_back(char(u));
            e.text_set(narrow.c_str());
        }
        EXPECT_EQ(units(e), r.stored);
        EXPECT_EQ(e.wide(), r.utf16);
        // The same through an insert at the caret.
        e.text_set("");
        // INSERT_WIDE describes the text passed in, not the field, so the 8-bit fields take UTF-16
        // here as well. The length counts units.
        e.text_insert(r.in.c_str(), int32_t(r.in.size()), INSERT_WIDE, 0);
        EXPECT_EQ(units(e), r.stored);
        // The caret stands behind the stored text, not the given length: six units of "a\r\nb\rc"
        // are stored as five in a multi-line field.
        EXPECT_EQ(e.caret, int32_t(r.stored.size()));
    }
}

// select_mode says that an anchor is set, while has_selection also needs it to differ from the
// caret. Code that asks whether something is selected has to use the latter.
TEST_F(EditTest, AnAnchorOnTheCaretIsNoSelection)
{
    Editbox& e = make();
    e.text_set("hello");
    e.selection_set(2, 2);
    EXPECT_EQ(e.select_mode, EDIT_SELECT_ORDINARY);
    EXPECT_FALSE(e.has_selection());
    EXPECT_EQ(e.selection_length(), 5); // the whole text without a selection
    EXPECT_EQ(e.selection_anchor_get(), 2);
    e.selection_set(1, 4);
    EXPECT_TRUE(e.has_selection());
    EXPECT_EQ(test_world_str(e.selection_text_get()), "ell");
    e.selection_clear();
    EXPECT_EQ(e.select_mode, 0);
    EXPECT_EQ(e.anchor, -1);
    EXPECT_EQ(e.selection_anchor_get(), -1);
    // Select all, either way round.
    EXPECT_TRUE(e.select_all(true));
    EXPECT_EQ(e.anchor, 0);
    EXPECT_EQ(e.caret, 5);
    EXPECT_TRUE(e.select_all(false));
    EXPECT_EQ(e.anchor, 5);
    EXPECT_EQ(e.caret, 0);
    // The old selection is cleared next, so the refusal of select_all is tested from a field
    // without one.
    e.options |= EDIT_NOT_SELECTABLE;
    e.selection_clear();
    EXPECT_FALSE(e.select_all(true));
}

// Covers selecting, pasting over and deleting a rectangle in both storage forms, with the same
// expected units.
TEST_F(EditTest, ARectangleHasLengthZeroAndGivesColumnSlices)
{
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        Editbox& e = make(true, utf16);
        if (utf16)
            e.text_set_w(u"abcd\nabcd\nabcd");
        else
            e.text_set("abcd\nabcd\nabcd");
        TextLayout& t = e.layout_text;
        const int32_t lh = t.line_height();
        ASSERT_GT(lh, 0);
        // Columns 1 to 3 of lines 0 and 1, points inside the lines.
        const Point a{t.x_in_line(1, 0), lh / 2};
        const Point b{t.x_in_line(3, 0), lh + lh / 2};
        e.block_select(a, b);
        EXPECT_EQ(e.select_mode, EDIT_SELECT_BLOCK);
        EXPECT_TRUE(e.has_selection());
        // Zero although has_selection is true, so a length of 0 must not be read as no selection.
        EXPECT_EQ(e.selection_length(), 0);
        const String sel = e.selection_text_get();
        // Each slice ends with CR LF, the last one too, even though the field stores lone LFs.
        EXPECT_EQ(edit_units_of(sel, utf16), u"bc\r\nbc\r\n");

        // A three-line paste into the two-line rectangle: the spans take
        // the first two lines, the third goes to the start of the line
        // after the rectangle.
        e.text_insert(u"X\r\nY\r\nZ", 7, INSERT_WIDE, 0);
        EXPECT_EQ(units(e), u"aXd\naYd\nZabcd");
        EXPECT_EQ(e.select_mode, 0);
        // "aXd\n" and "aYd\n" take four units each and the Z one more, so the caret stands right
        // behind the last pasted character.
        EXPECT_EQ(e.caret, 9);

        // Deleting a rectangle takes the slices out.
        e.text_set_w(u"abcd\nabcd\nabcd");
        // For the 8-bit round this second call decides the form and the text; the wide one above
        // applies to the UTF-16 round.
        if (!utf16)
            e.text_set("abcd\nabcd\nabcd");
        e.block_select(a, b);
        EXPECT_TRUE(e.selection_delete());
        EXPECT_EQ(units(e), u"ad\nad\nabcd");
        EXPECT_EQ(e.caret, 1);
    }
}

// value_get and value_set exchange UTF-8 for a wide field by default; EDIT2_VALUE_UTF16 switches
// to UTF-16.
TEST_F(EditTest, ValuesTravelAsUtf8UnlessTheUtf16BitIsSet)
{
    Editbox& e = make(false, true);
    e.text_set_w(u"\u00e9");
    Var v;
    e.value_get(v);
    EXPECT_EQ(test_world_str(v.as_string()), "\xC3\xA9");
    e.options2 |= EDIT2_VALUE_UTF16;
    e.value_get(v);
    // The length of a wide String counts bytes: the single unit U+00E9 gives 2.
    EXPECT_EQ(v.to_string_w().length, 2);
    EXPECT_EQ(v.to_string_w().data_w()[0], u'\u00e9');

    // And back: UTF-8 into a wide field.
    e.options2 &= ~EDIT2_VALUE_UTF16;
    // The bit is cleared above so that the value counts as UTF-8. Its 6 bytes become 4 units, as
    // the last two characters take two bytes each.
    Var in;
    in.set_string_n("gr\xC3\xBC\xC3\x9F", 6);
    EXPECT_TRUE(e.value_set(in));
    EXPECT_EQ(units(e), u"gr\u00fc\u00df");

    // An 8-bit field keeps its bytes.
    Editbox& n = make();
    // 0xE9 alone is not valid UTF-8, so its passing through unchanged shows that no conversion
    // takes place.
    n.text_set("caf\xE9");
    n.value_get(v);
    EXPECT_EQ(test_world_str(v.as_string()), "caf\xE9");
}

TEST_F(EditTest, AHiddenFieldsCaretLineIsZero)
{
    Editbox& e = make(true);
    e.text_set("one\ntwo\nthree");
    e.caret_move(9, true);
    EXPECT_EQ(e.caret_line_get(), 2);
    // Drops the remembered line, so the next call has to work it out. Otherwise the 2 from before
    // could be returned for the hidden field.
    e.caret_line_cache = -1;
    e.shown_set(false);
    EXPECT_EQ(e.caret_line_get(), 0);
    e.shown_set(true);
    EXPECT_EQ(e.caret_line_get(), 2);
}

// After text_set_w the caret may lie behind the end of the text, here at 10 with two units stored.
// Whoever uses the caret as an offset then needs caret_revalidate first; text_set brings it back
// by itself.
TEST_F(EditTest, SetUtf16TextLeavesTheCaretAnEightBitSetClampsIt)
{
    Editbox& e = make();
    e.text_set("abcdefghij");
    e.caret_move(10, true);
    e.text_set_w(u"ab");
    EXPECT_EQ(e.caret, 10);
    EXPECT_TRUE(e.caret_revalidate());
    EXPECT_EQ(e.caret, 2);
    e.text_set("abcdefghij");
    e.caret_move(10, true);
    e.text_set("ab");
    EXPECT_EQ(e.caret, 2);
}

// The converting setters change the form of the field along with its text: text_set_converted
// makes it wide, text_set_narrow_converted 8-bit again.
TEST_F(EditTest, TextsConvertBetweenTheCodePageAndUtf16)
{
    Editbox& e = make();
    EXPECT_TRUE(e.text_set_converted("caf\xE9"));
    EXPECT_TRUE(e.wide());
    EXPECT_EQ(units(e), u"caf\u00e9");
    EXPECT_EQ(test_world_str(e.text_get_narrow()), "caf\xE9");
    EXPECT_TRUE(e.text_append("\xE0", 0));
    EXPECT_EQ(units(e), u"caf\u00e9\u00e0");
    // Characters the code page lacks become "?".
    EXPECT_TRUE(e.text_set_narrow_converted(u"a\u4e2d\u00e9"));
    EXPECT_FALSE(e.wide());
    EXPECT_EQ(test_world_str(e.text_raw_get()), "a?\xE9");
    e.wide_set();
    e.text_set_w(u"x\u4e2d");
    EXPECT_EQ(test_world_str(e.text_get_narrow()), "x?");
}

TEST_F(EditTest, TheLimitCutsAtOnceAndNeverHalvesAPair)
{
    Editbox& e = make(false, true);
    e.text_set_w(u"abcdefghij");
    e.limit_set(5);
    EXPECT_EQ(units(e), u"abcde");
    // Raised first, so the six units of the next text are not already cut by the limit of 5.
    e.limit_set(100);
    e.text_set_w(u"ab\U0001F600cd");
    // U+1F600 takes units 2 and 3 of the text, so a cut at 3 would split the surrogate pair. The
    // cut moves back to 2.
    e.limit_set(3);
    EXPECT_EQ(units(e), u"ab");
}

TEST_F(EditTest, TheFurtherAccessors)
{
    Editbox& e = make(true);
    e.text_set("one 42\ntwo -7\n");
    EXPECT_EQ(e.int_get(), 42);
    EXPECT_FALSE(e.text_is_blank());
    EXPECT_TRUE(e.text_equals("one 42\ntwo -7\n"));
    EXPECT_EQ(test_world_str(e.line_text_get(1)), "two -7");
    e.selection_set(4, 5);
    EXPECT_EQ(e.selected_char_get(), '4');
    EXPECT_EQ(e.selection_line_count(), 1);
    // A selection that ends at a line's start does not count that line.
    e.selection_set(0, 7);
    EXPECT_EQ(e.selection_line_count(), 1);
    EXPECT_EQ(e.anchor_line_get(), 0);
    e.selection_set(0, 9);
    EXPECT_EQ(e.selection_line_count(), 2);
    EXPECT_FALSE(e.all_selected());
    e.select_all(true);
    EXPECT_TRUE(e.all_selected());
    e.selection_set(0, e.length() - 2);
    EXPECT_TRUE(e.nearly_all_selected());
    int32_t from = 0, to = 0;
    e.selection_range_get(from, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, e.length() - 2);
    // Another editbox's text, selection and caret.
    Editbox& k = make(true, true);
    // The target starts wide and the source is 8-bit, so text, anchor and caret are taken over
    // across the two forms.
    k.copy_from(e);
    EXPECT_EQ(units(k), u"one 42\ntwo -7\n");
    EXPECT_EQ(k.caret, e.caret);
    EXPECT_EQ(k.anchor, 0);
    // Appending a String on a new line.
    Editbox& a = make(true);
    a.text_set("x");
    String more;
    more.set("y", 1);
    EXPECT_TRUE(a.text_append_string(more));
    EXPECT_EQ(units(a), u"x\ny");
    Editbox& b = make();
    b.text_set(" \t ");
    EXPECT_TRUE(b.text_is_blank());
}

TEST_F(EditTest, TheFocusShowsTheCaretUnlessTheFieldHasNone)
{
    Editbox& e = make();
    e.text_set("abc");
    ASSERT_TRUE(w.control_focus(&e, true));
    EXPECT_TRUE(e.flag_test(CONTROL_CARET_SHOWN));
    w.focus_clear(true);
    EXPECT_FALSE(e.flag_test(CONTROL_CARET_SHOWN));
    Editbox& d = make();
    d.options |= EDIT_NO_CARET;
    ASSERT_TRUE(w.control_focus(&d, true));
    EXPECT_FALSE(d.flag_test(CONTROL_CARET_SHOWN));
}

// Arriving by tab selects with the anchor at the end and the caret at 0, the arrangement of
// select_all(false).
TEST_F(EditTest, TabEntrySelectsTheEditableRange)
{
    Editbox& e = make();
    e.text_set("hello");
    e.caret_move(3, true);
    e.tab_focus_arrived();
    EXPECT_EQ(e.anchor, 5);
    EXPECT_EQ(e.caret, 0);
    // Not with a selection already there, nor without bit 0x1.
    e.selection_set(1, 2);
    e.tab_focus_arrived();
    EXPECT_EQ(e.anchor, 1);
    // Cleared first, so that the missing selection below is due to the option bit and not to the
    // one already there.
    e.selection_clear();
    e.options &= ~EDIT_SELECT_ON_TAB;
    e.tab_focus_arrived();
    EXPECT_FALSE(e.has_selection());
}

// A scrollbar class of the test's own under code 7: it writes down what
// its owner configures.
class NoteScrollbar : public Control {
public:
    NoteScrollbar() { type = CONTROL_TYPE_SCROLLBAR; }
    bool vertical = true;
    // Starting values that the checks do not expect, so a match proves that the editbox made the
    // call.
    int32_t maximum = -1, page = -1, value = -1, wheel = 2;
    // The third argument is noted as the page. The first is ignored.
    void configure(int32_t, int32_t max, int32_t button_size, int32_t v) override
    {
        maximum = max;
        page = button_size;
        value = v;
    }
    void vertical_set(bool on) override { vertical = on; }
    void wheel_mode_set(int32_t mode) override { wheel = mode; }
    bool scrollbar_horizontal() const override { return !vertical; }
};

TEST_F(EditTest, KeepingTheCaretInViewScrollsByLinesAndSetsTheScrollbars)
{
    // Has to come before make(), because the editbox gets its scrollbars from this factory while
    // it is created. The casts to NoteScrollbar below depend on it.
    control_type_register(
        CONTROL_TYPE_SCROLLBAR, [] { return static_cast<Control*>(new NoteScrollbar()); },
        [](const Control& c) { return static_cast<Control*>(new NoteScrollbar(static_cast<const NoteScrollbar&>(c))); });
    Editbox& e = make(true);
    ASSERT_NE(e.vscroll, nullptr);
    ASSERT_NE(e.hscroll, nullptr);
    NoteScrollbar& v = static_cast<NoteScrollbar&>(*e.vscroll);
    EXPECT_TRUE(v.vertical);
    EXPECT_EQ(v.wheel, 1);
    EXPECT_FALSE(static_cast<NoteScrollbar&>(*e.hscroll).vertical);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    e.text_set(text.c_str());
    const int32_t lh = e.layout_text.line_height();
    ASSERT_GT(lh, 0);
    const int32_t capacity = e.layout_text.line_capacity();
    ASSERT_GT(capacity, 1);
    EXPECT_TRUE(e.caret_to_text_end(0));
    // Each of the 100 lines ends with LF, so an empty line with index 100 follows them, and the
    // end of the text lies there.
    EXPECT_EQ(e.caret_line_get(), 100);
    // The view scrolls just far enough to make the caret line the last one that fits. With a
    // capacity of 10 the first line would be 91, showing 91 to 100.
    EXPECT_EQ(e.layout_text.top_line, 100 - capacity + 1);
    EXPECT_EQ(v.maximum, 100);
    EXPECT_EQ(v.page, e.layout_text.visible_line_count());
    EXPECT_EQ(v.value, e.layout_text.top_line);
    // Back to the start: the first line shows again.
    EXPECT_TRUE(e.caret_to_start(0));
    EXPECT_EQ(e.layout_text.top_line, 0);
    EXPECT_EQ(v.value, 0);
    // The vertical scrollbar moved by the user sets the first line.
    e.scrollbar_changed(e.vscroll, 10);
    EXPECT_EQ(e.layout_text.top_line, 10);
}

} // namespace
} // namespace kx::edit_test
