// The listbox's data: construction and the factory, the value exchange in
// every mode (the check-list marks and the quoted list of UTF-16 texts
// among them), adding with the duplicate rules, the bulk addition, finding,
// sorting against python3 and removing duplicates against awk.

#include "tests/controls/list/list_world.h"

#include "core/values/kx_var.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

using namespace list_world;

// The text is copied with its explicit length, so zero bytes inside a value do not cut the copy
// short.
std::string var_text(const Var& v)
{
    String t;
    v.to_text(t);
    return std::string(control_cstr(t), size_t(t.length));
}

// Size and data go in separately, so a value with inner zero bytes would arrive whole too.
Var text_var(const std::string& s)
{
    Var v;
    v.set_string_n(s.data(), int(s.size()));
    return v;
}

// In mode 4 the value is the entries' texts, one per line, so an empty list reads back as "" and
// counts as being at its default.
TEST_F(ListboxTest, ANewListboxAndTheFactory)
{
    Listbox l;
    EXPECT_EQ(l.type_get(), CONTROL_TYPE_LISTBOX);
    EXPECT_EQ(l.value_mode, 4);
    EXPECT_EQ(l.selected, -1);
    EXPECT_EQ(l.min_rows, 4);
    EXPECT_EQ(l.double_click_command, 11000);
    EXPECT_TRUE(l.flag_test(CONTROL_LAYOUT_FILL | CONTROL_DOUBLE_CLICKS));
    Var v;
    l.value_get(v);
    EXPECT_EQ(var_text(v), "");
    EXPECT_TRUE(l.is_default());
    // Each line becomes one entry, and the values number themselves from 0 because the text
    // carries none. The default stays empty, so two entries are enough to make is_default false.
    EXPECT_TRUE(l.value_set(text_var("first\nsecond")));
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.entries[0].value, 0);
    EXPECT_EQ(l.entries[1].value, 1);
    EXPECT_FALSE(l.is_default());

    // The factory returns a base pointer that the caller owns and gives back through
    // control_delete. The dynamic_cast is what proves that the concrete class was made.
    Control* made = control_create_by_type(CONTROL_TYPE_LISTBOX);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<Listbox*>(made), nullptr);
    control_delete(made);

    // Cloning goes through a Control pointer, so the derived type, its mode 6, its entries and
    // their marks must come through without the caller naming the class. Exactly two buttons in
    // the clone shows that construction and copying do not both add a pair.
    CheckListControl c;
    c.entry_add("x", 0, nullptr, LIST_ADD_SELECTED);
    Control* clone = control_clone(&c);
    auto* check_clone = dynamic_cast<CheckListControl*>(clone);
    ASSERT_NE(check_clone, nullptr) << "a check list clones as one";
    EXPECT_EQ(check_clone->value_mode, 6);
    EXPECT_EQ(check_clone->feature_buttons.size(), 2u);
    EXPECT_EQ(texts(*check_clone), "x");
    EXPECT_TRUE(check_clone->entries[0].selected());
    control_delete(clone);
}

TEST_F(ListboxTest, TheCheckListForm)
{
    CheckListControl c;
    // The masked flags are compared with the whole mask, so each of its four bits has to be set. A
    // plain nonzero test would pass with just one of them.
    EXPECT_EQ(c.list_flags & 0x380002u, 0x380002u);
    EXPECT_FALSE(c.flag_test(CONTROL_DOUBLE_CLICKS));
    EXPECT_DOUBLE_EQ(c.entry_margins.left, 0.1);
    ASSERT_EQ(c.feature_buttons.size(), 2u);
    String t;
    EXPECT_EQ(std::string(control_cstr(c.feature_buttons[0]->button.text_get(t))), "Check All");
    EXPECT_EQ(c.feature_buttons[0]->button.command, LIST_COMMAND_CHECK_ALL);
    EXPECT_EQ(std::string(control_cstr(c.feature_buttons[1]->button.text_get(t))), "Uncheck All");
    EXPECT_EQ(c.feature_buttons[1]->button.command, LIST_COMMAND_UNCHECK_ALL);
}

// The number of the mode picks what the value names: 0 the index, 1 the entry's value, 2 its text,
// 3 its alias. The three entries have values 20, 30 and 40, so a value can't be mistaken for an
// index.
TEST_F(ListboxTest, ValueModesZeroToThree)
{
    struct Row {
        const char* note;
        int mode;
        std::string set;
        bool ok;
        int selected;
        std::string get;
    };
    const Row rows[] = {
        {"index", 0, "2", true, 2, "2"},
        {"index out of range", 0, "7", false, -1, "-1"},
        {"value", 1, "30", true, 1, "30"},
        {"a value no entry carries", 1, "99", false, -1, "-1"},
        {"text, ignoring case", 2, "GAMMA", true, 2, "Gamma"},
        {"missing text", 2, "delta", false, -1, ""},
        {"alias", 3, "b", true, 1, "b"},
        {"empty alias finds nothing", 3, "", false, -1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        l.entry_add("Alpha", 20, "a", 0);
        l.entry_add("Beta", 30, "b", 0);
        l.entry_add("Gamma", 40, "c", 0);
        l.value_mode = r.mode;
        // Starting with entry 0 selected makes the failing rows meaningful: a value that matches
        // nothing has to clear the selection to -1, not leave the old one in place.
        l.select(0, LIST_EVENT_PROGRAM);
        EXPECT_EQ(l.value_set(text_var(r.set)), r.ok);
        EXPECT_EQ(l.selected, r.selected);
        EXPECT_EQ(l.is_default(), r.selected < 0);
        // With nothing selected, modes 0 and 1 read back as "-1" while modes 2 and 3 read back as
        // an empty text. In mode 2 "GAMMA" reads back as "Gamma", since the entry's own spelling
        // is returned, not the one that was set.
        Var v;
        l.value_get(v);
        EXPECT_EQ(var_text(v), r.get);
        if (r.selected >= 0) {
            EXPECT_TRUE(l.entries[size_t(r.selected)].selected()) << "the bit mirrors the selection";
        }
    }
}

TEST_F(ListboxTest, ValueModeFourLeavesOutFlaggedEntriesAndCanKeep)
{
    Listbox l;
    l.entry_add("one", 0, nullptr, 0);
    l.entry_add("hidden", 0, nullptr, LIST_ADD_NOT_IN_VALUE);
    l.entry_add("three", 0, nullptr, 0);
    Var v;
    l.value_get(v);
    EXPECT_EQ(var_text(v), "one\nthree");
    // Setting replaces the list, the entry left out of the value included. The text splits at CR
    // LF, LF and LF again, which makes four entries, the third one empty.
    l.value_set(text_var("x\r\ny\n\nz"));
    EXPECT_EQ(texts(l), "x,y,,z") << "CR LF and LF end lines; empty lines stay";
    // With this flag value_set appends to the present entries instead of replacing them.
    l.list_flags |= LIST_VALUE_KEEPS;
    l.value_set(text_var("w"));
    EXPECT_EQ(texts(l), "x,y,,z,w");
    // Restoring the empty default must clear the list even while the keeping flag is still on.
    l.default_restore();
    EXPECT_EQ(l.count(), 0);
}

TEST_F(ListboxTest, ValueModeFiveQuotesPerCharacter)
{
    // 8-bit: quotes doubled, empty texts left out, the whole in braces.
    Listbox l;
    // Mode 5 writes a braced list of quoted texts separated by commas. The comma in "a,b" lies
    // inside quotes, so it must not split the text when the value is read back.
    l.value_mode = 5;
    l.entry_add("say \"hi\"", 0, nullptr, 0);
    l.entry_add("", 0, nullptr, 0);
    l.entry_add("a,b", 0, nullptr, 0);
    Var v;
    l.value_get(v);
    EXPECT_EQ(var_text(v), "{\"say \"\"hi\"\"\",\"a,b\"}");
    Listbox back;
    back.value_mode = 5;
    back.value_set(v);
    EXPECT_EQ(texts(back), "say \"hi\",a,b");

    // UTF-16: characters whose units hold the byte 0x22 (U+2222, U+2200)
    // must come through unchanged; only the quote character is doubled.
    Listbox w16;
    w16.value_mode = 5;
    w16.value_encoding = 2;
    // In little-endian order U+2222 is the bytes 22 22 and U+2200 is 00 22. Doubling quotes byte
    // by byte would insert half units and shift what follows; working by units doubles only the
    // real quote in the second text.
    const std::u16string texts16[] = {u"\u2222angle", u"q\"\u2200", u"\u4e2d\u6587"};
    for (const std::u16string& t : texts16)
        w16.entry_add_wide(t.c_str(), 0, nullptr, 0);
    w16.value_get(v);
    // The length of the value's text counts bytes, so it is halved to get UTF-16 units.
    const std::u16string got(v.text.data_w(), size_t(v.text.length / 2));
    EXPECT_TRUE(got == u"{\"\u2222angle\",\"q\"\"\u2200\",\"\u4e2d\u6587\"}");
    Listbox w16back;
    w16back.value_mode = 5;
    w16back.value_encoding = 2;
    w16back.value_set(v);
    ASSERT_EQ(w16back.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(w16back.entries[size_t(i)].text_wide == texts16[i]) << i;
}

TEST_F(ListboxTest, ValueEncodingUtf8)
{
    Listbox l;
    // Encoding 1 makes the value UTF-8 whatever form an entry was added in: the 8-bit E9 goes out
    // as C3 A9, and the wide text is encoded beside it in the same value.
    l.value_encoding = 1;
    l.entry_add("caf\xE9", 0, nullptr, 0); // Windows-1252 e acute
    l.entry_add_wide(u"\u65e5\u672c", 0, nullptr, 0);
    Var v;
    l.value_get(v);
    EXPECT_EQ(var_text(v), "caf\xC3\xA9\n\xE6\x97\xA5\xE6\x9C\xAC");
    Listbox back;
    back.value_encoding = 1;
    back.value_set(v);
    ASSERT_EQ(back.count(), 2);
    // Reading UTF-8 back fills the wide text of the entry that began as 8-bit as well.
    EXPECT_TRUE(back.entries[0].text_wide == u"caf\u00e9");
    EXPECT_TRUE(back.entries[1].text_wide == u"\u65e5\u672c");
}

TEST_F(ListboxTest, CheckListValues)
{
    CheckListControl c;
    Var v;
    c.value_get(v);
    EXPECT_EQ(var_text(v), "") << "empty list";
    // Without entries, "none checked" and "all checked" are the same state, and the value is ""
    // rather than "*". With four unchecked entries it is "" again.
    add_texts(c, {"a", "b", "c", "d"});
    c.value_get(v);
    EXPECT_EQ(var_text(v), "");
    c.all_select(0);
    c.value_get(v);
    EXPECT_EQ(var_text(v), "*");
    // Once more than half are checked, the value turns round and lists the unchecked ones after
    // "!". Here 3 of 4 are checked, so only d is named; at 2 of 4 the checked names are listed,
    // separated by semicolons.
    c.entry_check_set(3, false);
    c.value_get(v);
    EXPECT_EQ(var_text(v), "!d") << "three of four checked";
    c.selection_clear(0);
    c.entry_check_set(1, true);
    c.entry_check_set(2, true);
    c.value_get(v);
    EXPECT_EQ(var_text(v), "b;c") << "two of four is not more than half";

    c.value_set(text_var("*"));
    EXPECT_EQ(checked(c), "1111");
    // The inverted form checks what it does not name: a and c go off, b and d go on, giving 0101.
    // Each value_set replaces the earlier marks instead of adding to them.
    c.value_set(text_var("!a;c"));
    EXPECT_EQ(checked(c), "0101");
    c.value_set(text_var(""));
    EXPECT_EQ(checked(c), "0000");
    c.value_set(text_var("d"));
    EXPECT_EQ(checked(c), "0001");

    // Setting the default leaves the marks alone: d is still checked, so is_default is false until
    // default_restore applies "a".
    c.default_value_set(text_var("a"));
    EXPECT_FALSE(c.is_default());
    c.default_restore();
    EXPECT_EQ(checked(c), "1000");
    EXPECT_TRUE(c.is_default());
}

TEST_F(ListboxTest, CheckListNamesThatLookLikeMarksRoundTrip)
{
    // Every checked subset of these names reloads as itself.
    const std::vector<std::string> names = {"*", "!", "a;b", "100%", "a+b", "!x", " sp", "\xE9t\xE9"};
    // The fixed seed draws the same subsets in each run, 60 samples out of the 256 that eight
    // names allow.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        CheckListControl c;
        for (const std::string& n : names)
            c.entry_add(n.c_str(), 0, nullptr, 0);
        std::string want;
        for (size_t i = 0; i < names.size(); ++i) {
            const bool on = (rng() & 1) != 0;
            c.entry_check_set(int(i), on);
            // One digit per entry, in list order, is the form in which checked() reports the
            // marks.
            want += on ? '1' : '0';
        }
        SCOPED_TRACE(want);
        Var v;
        c.value_get(v);
        CheckListControl back;
        for (const std::string& n : names)
            back.entry_add(n.c_str(), 0, nullptr, 0);
        back.value_set(v);
        EXPECT_EQ(checked(back), want) << var_text(v);
    }
    // The single entry "*" alone checked among others is not "all".
    CheckListControl star;
    add_texts(star, {"*", "x", "y"});
    // One of three is not more than half, so the name itself is written. Its "*" is escaped as a
    // percent sign and the hex code of the byte, 2A, which keeps it apart from the mark for "all".
    star.entry_check_set(0, true);
    Var v;
    star.value_get(v);
    EXPECT_EQ(var_text(v), "%2A");
    CheckListControl back;
    add_texts(back, {"*", "x", "y"});
    back.value_set(v);
    EXPECT_EQ(checked(back), "100");
}

TEST_F(ListboxTest, AddingWithTheDuplicateRules)
{
    Listbox l;
    EXPECT_NE(l.entry_add("Alpha", 1, nullptr, LIST_ADD_NEW_TEXT), nullptr);
    l.entry_add("Beta", 2, "b", 0);
    // A refused text returns null and leaves the list unchanged; the comparison ignores case here.
    EXPECT_EQ(l.entry_add("alpha", 3, nullptr, LIST_ADD_NEW_TEXT), nullptr);
    EXPECT_EQ(texts(l), "Alpha,Beta");
    l.select(1, LIST_EVENT_PROGRAM);
    // A refused addition can still have an effect: with the front flag the entry already there
    // moves, yet null is returned because nothing new was made.
    EXPECT_EQ(l.entry_add("Beta", 9, nullptr, LIST_ADD_NEW_TEXT | LIST_ADD_FRONT), nullptr);
    EXPECT_EQ(texts(l), "Beta,Alpha") << "the existing entry moved to the front";
    EXPECT_EQ(l.selected, 0) << "the selection went with it";
    // This refusal also shows that Beta kept its value 2 and did not take the 9 from the addition
    // refused above.
    EXPECT_EQ(l.entry_add("Gamma", 2, nullptr, LIST_ADD_NEW_VALUE), nullptr) << "value 2 is taken";
    EXPECT_EQ(l.entry_add("Gamma", 5, "B", LIST_ADD_NEW_ALIAS), nullptr) << "aliases ignore case";
    // Comparing aliases with case makes "B" differ from "b", so the addition just refused now
    // succeeds.
    l.list_flags |= LIST_ALIAS_CASE;
    EXPECT_NE(l.entry_add("Gamma", 5, "B", LIST_ADD_NEW_ALIAS), nullptr);

    Listbox u;
    // The first text is free and stays as it is. Later ones get a number that counts up until the
    // text is unused.
    for (int i = 0; i < 3; ++i)
        u.entry_add("Item", 0, nullptr, LIST_ADD_MAKE_UNIQUE);
    EXPECT_EQ(texts(u), "Item,Item1,Item2");
    Listbox n;
    n.entry_add("Item9", 0, nullptr, 0);
    n.entry_add("Item09", 0, nullptr, 0);
    // A text that already ends in digits has that number raised instead of a new one appended, so
    // Item9 turns into Item10 and not Item91.
    n.entry_add("Item9", 0, nullptr, LIST_ADD_MAKE_UNIQUE);
    n.entry_add("Item09", 0, nullptr, LIST_ADD_MAKE_UNIQUE);
    EXPECT_EQ(texts(n), "Item9,Item09,Item10,Item11") << "Item09 -> Item10 is taken -> Item11";

    struct Rule {
        const char* note;
        int rule;
        const char* text;
        bool added;
    };
    const Rule rules[] = {
        {"rule 0: blanks and a tab", 0, "  \t", false},
        {"rule 0: a letter", 0, " x", true},
        {"rule 1: blanks count", 1, "  \t", true},
        {"rule 1: empty", 1, "", false},
        {"rule 2: anything", 2, "", true},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.note);
        Listbox t;
        t.text_rule = r.rule;
        EXPECT_EQ(t.entry_add(r.text, 0, nullptr, 0) != nullptr, r.added);
    }
    Listbox v;
    v.validator = [](const String& s) { return s.length < 4; };
    EXPECT_NE(v.entry_add("abc", 0, nullptr, 0), nullptr);
    EXPECT_EQ(v.entry_add("abcd", 0, nullptr, 0), nullptr);
    EXPECT_NE(v.entry_add_wide(u"abcd", 0, nullptr, 0), nullptr) << "the validator judges 8-bit texts only";

    Listbox f;
    // Trimming takes only the outer blanks and the tab, so the space before the comma stays.
    // Folding double commas applies to the alias too, where "a,,b" becomes "a,b".
    f.entry_add("  padded ,,x\t", 0, "a,,b", LIST_ADD_TRIM_LEFT | LIST_ADD_TRIM_RIGHT | LIST_ADD_DOUBLE_COMMAS);
    EXPECT_EQ(f.entries[0].text, "padded ,x");
    EXPECT_EQ(f.entries[0].alias, "a,b");
    f.entry_add("first", 0, nullptr, LIST_ADD_FRONT | LIST_ADD_SELECTED);
    EXPECT_EQ(texts(f), "first,padded ,x");
    EXPECT_TRUE(f.entries[0].selected());
    f.entry_add("\xE2\x82\xAC", 0, nullptr, LIST_ADD_UTF8);
    EXPECT_TRUE(f.entries[2].text_wide == u"\u20ac");
    EXPECT_EQ(f.entries[2].text, "\x80") << "the euro sign in Windows-1252";
    // This character does not exist in Windows-1252, so the 8-bit text falls back to a question
    // mark.
    f.entry_add_wide(u"\u4e2d", 0, nullptr, 0);
    EXPECT_EQ(f.entries[3].text, "?");
}

TEST_F(ListboxTest, FindingAndReading)
{
    Listbox l;
    l.entry_add("Alpha", 10, "first", 0);
    l.entry_add("Beta 42", 20, nullptr, 0);
    l.entry_add_wide(u"\u00c9t\u00e9", 30, nullptr, 0);
    EXPECT_EQ(l.find_by_text("alpha"), 0);
    // Finding by text needs the whole text to match; part of one is found only by the prefix
    // calls.
    EXPECT_EQ(l.find_by_text("Alph"), -1);
    EXPECT_EQ(l.find_by_text_wide(u"\u00e9T\u00c9"), 2) << "UTF-16 ignoring case";
    EXPECT_EQ(l.find_by_text_wide(u"ALPHA"), 0);
    EXPECT_EQ(l.find_by_prefix("Be"), 1);
    EXPECT_EQ(l.find_by_prefix("be"), -1) << "prefixes compare with case";
    EXPECT_EQ(l.find_by_prefix_wide(u"\u00c9"), 2);
    EXPECT_EQ(l.find_by_alias("FIRST"), 0);
    // 42 is the number within the text "Beta 42", not the entry's value, which is 20. The next
    // call searches the values.
    EXPECT_EQ(l.find_by_number(42), 1);
    EXPECT_EQ(l.find_by_value(30), 2);
    EXPECT_EQ(l.value_by_text("beta 42"), 20);
    // A missing text is reported as the lowest 32-bit integer, whereas reading a value at a bad
    // index gives -1.
    EXPECT_EQ(l.value_by_text("none"), int32_t(0x80000000));
    EXPECT_EQ(l.entry_text_get(9), "");
    EXPECT_EQ(l.entry_value_get(9), -1);
    EXPECT_TRUE(l.entry_text_get_wide(0) == u"Alpha");
    l.list_flags |= LIST_TEXT_CASE;
    EXPECT_EQ(l.find_by_text("alpha"), -1);
    EXPECT_TRUE(l.entry_text_set(0, "Omega"));
    EXPECT_FALSE(l.entry_text_set(5, "x"));
    // Setting the wide text also renews the 8-bit one, and omega has no Windows-1252 form, hence
    // the "?" below.
    EXPECT_TRUE(l.entry_text_set_w(1, u"\u03a9"));
    EXPECT_EQ(l.entries[1].text, "?");
    EXPECT_TRUE(l.entry_alias_set(1, "w"));
    EXPECT_EQ(l.entry_alias_get(1), "w");
    // The number is a Windows code page: 65001 is UTF-8, 1200 little-endian UTF-16 and 1252 the
    // 8-bit set. U+03A9 gives CE A9, then A9 03, then "?". The first two are converted from the
    // wide text, since the 8-bit text has already lost the letter.
    EXPECT_EQ(l.entry_text_get_as(1, 65001), "\xCE\xA9");
    EXPECT_EQ(l.entry_text_get_as(1, 1200), std::string("\xA9\x03", 2));
    EXPECT_EQ(l.entry_text_get_as(1, 1252), "?");
    // The flag for case in texts is still set, but aliases follow a flag of their own, so "W"
    // finds "w".
    EXPECT_EQ(l.entry_text_by_alias("W"), "?");
    EXPECT_TRUE(l.entry_text_by_value_wide(30) == u"\u00c9t\u00e9");
    EXPECT_TRUE(l.entry_text_set_by_value(30, "plain"));
    EXPECT_EQ(l.entry_texts_get(), (std::vector<std::string>{"Omega", "?", "plain"}));

    Listbox b;
    b.entries_add_block("one\0two\0\0three\0", 0);
    EXPECT_EQ(texts(b), "one,two") << "the block ends at the double zero";
}

TEST_F(ListboxTest, BulkAdditions)
{
    Listbox l;
    // The marks are taken out of the text together with the blank before them: "Red [4]" becomes
    // the text Red with the value 4, and "Blue {b}" becomes Blue with the alias b.
    l.entries_add_list({"Red [4]", "Green", "Blue {b}"}, LIST_ADD_ALIAS_BRACES | LIST_ADD_NUMBER_BRACKETS);
    ASSERT_EQ(texts(l), "Red,Green,Blue");
    // A text without "[n]" keeps the running value: Green gets 5.
    EXPECT_EQ(l.entries[0].value, 4);
    EXPECT_EQ(l.entries[1].value, 5);
    EXPECT_EQ(l.entries[2].value, 6);
    EXPECT_EQ(l.entries[2].alias, "b");

    Listbox u;
    u.entry_add("one", 0, nullptr, 0);
    // The duplicate rule looks at texts added earlier in the same call as well: "Two" is refused
    // because of "two". The first-line flag cuts "three" off before its line end.
    u.entries_add_list({"ONE", "two", "Two", "three\r\nmore"}, LIST_ADD_NEW_TEXT | LIST_ADD_FIRST_LINE);
    EXPECT_EQ(texts(u), "one,two,three");
    EXPECT_EQ(u.entries[1].value, 1) << "values run on from the present count";
    EXPECT_EQ(u.entries[2].value, 2) << "a skipped text is not counted";

    u.list_flags |= LIST_SORTED;
    u.entries_add_list({"b", "a"}, LIST_ADD_CLEAR);
    EXPECT_EQ(texts(u), "a,b") << "cleared first, sorted once at the end";
    // Quotes shield the comma in the first text, so the line splits into two entries and not
    // three.
    u.entries_set_from_text("\"x, y\",z", LIST_ADD_CLEAR | LIST_ADD_COMMAS);
    EXPECT_EQ(texts(u), "x, y,z");

    Listbox w;
    // The bytes are small and capital e acute. A comparison of the bytes that folded only ASCII
    // letters would take them for two different texts and keep both.
    w.entries_add_list({"\xC3\xA9", "\xC3\x89"}, LIST_ADD_UTF8 | LIST_ADD_NEW_TEXT);
    ASSERT_EQ(w.count(), 1) << "UTF-8 texts compared as UTF-16, ignoring case";
    EXPECT_TRUE(w.entries[0].text_wide == u"\u00e9");
}

TEST_F(ListboxTest, SortingAndSortedAdditions)
{
    Listbox l;
    add_texts(l, {"b", "A", "c"});
    l.select(0, LIST_EVENT_PROGRAM); // b
    l.sort();
    EXPECT_EQ(texts(l), "A,b,c");
    EXPECT_EQ(l.selected, 1) << "the selection follows its entry";
    EXPECT_TRUE(l.list_flags & LIST_IN_ORDER);
    // Adding to an unsorted list appends, which puts "a0" after "c", so the mark that the entries
    // are in order has to be dropped.
    l.entry_add("a0", 0, nullptr, 0);
    EXPECT_FALSE(l.list_flags & LIST_IN_ORDER);
    // Switching sorting on sorts the entries already there, and later additions go straight to
    // their place.
    l.sorted_set(true);
    EXPECT_EQ(texts(l), "A,a0,b,c");
    ListboxEntry* e = l.entry_add("B1", 77, nullptr, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, 77) << "the returned entry is the new one, in its sorted place";
    EXPECT_EQ(texts(l), "A,a0,b,B1,c");
    EXPECT_TRUE(l.entry_insert("aa", 4, 0)) << "a sorted list adds in order";
    EXPECT_EQ(texts(l), "A,a0,aa,b,B1,c");
    l.entry_add_wide(u"\u00e4", 0, nullptr, 0);
    // Folded for case, "Ab" falls between "aa" and "b", at index 3. The a umlaut is U+00E4, above
    // the ASCII letters, and so comes last.
    l.entry_add_wide(u"Ab", 0, nullptr, 0);
    EXPECT_TRUE(l.entries.back().text_wide == u"\u00e4") << "wide entries sort by their UTF-16 text";
    EXPECT_TRUE(l.entries[3].text_wide == u"Ab");
}

// The popen of a tool with its output read whole.
std::string run_tool(const std::string& command)
{
    // If the tool can't be started, this empty text is returned. The tests below compare the
    // number of lines with the list, so they fail then instead of passing on nothing.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Texts have 0 to 5 characters, so empty ones and repeats are frequent. With alphabet 0 the
// characters are bytes 1 to 255; otherwise they come from a set of 13 with signs such as "_" and
// "[", which lie between the upper and lower case letters. Their place in the order shows which
// way case is folded.
std::vector<std::string> random_texts(int n, uint32_t seed, int alphabet)
{
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::string t;
        const int len = int(rng() % 6);
        for (int k = 0; k < len; ++k) {
            int c;
            // Line ends are drawn again because the files hold one text per line, and one inside a
            // text would make two lines of it.
            do
                c = alphabet ? "aAbBzZ_[`{~ 0"[rng() % 13] : int(1 + rng() % 255);
            while (c == '\n' || c == '\r');
            t += char(c);
        }
        out.push_back(t);
    }
    return out;
}

// Gives each test its own temporary directory for exchanging files with command-line tools. The
// base fixture is set up before it and taken down after it.
class ToolFiles : public ListboxTest {
public:
    void SetUp() override
    {
        ListboxTest::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/listbox_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override
    {
        run_tool("rm -rf '" + dir + "'");
        ListboxTest::TearDown();
    }
    // The last line gets its line end too, and binary mode keeps the bytes as they are. The Python
    // script relies on that final line end when it drops the empty piece after it.
    std::string write(const std::string& name, const std::vector<std::string>& lines)
    {
        const std::string path = dir + "/" + name;
        std::ofstream f(path, std::ios::binary);
        for (const std::string& l : lines)
            f << l << '\n';
        return path;
    }
    // Empty lines inside the text are kept, but a final line end adds no extra one: "a\n\nb\n"
    // gives a, an empty text and b.
    static std::vector<std::string> lines_of(const std::string& s)
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < s.size()) {
            const size_t end = s.find('\n', start);
            // Without a further line end the count comes out very large, and substr clips it to
            // the rest of the text.
            out.push_back(s.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return out;
    }
    std::string dir;
};

TEST_F(ToolFiles, SortOrderMatchesPythonOnTheBytes)
{
    // The keys only: entries equal but for case may come in either order.
    for (int alphabet = 0; alphabet < 2; ++alphabet) {
        SCOPED_TRACE(alphabet ? "letters and the signs between the cases" : "any byte");
        const std::vector<std::string> corpus = random_texts(3000, 11 + uint32_t(alphabet), alphabet);
        const std::string in = write("sort.txt", corpus);
        // Python's lower() on bytes changes only A to Z, and the sort then compares plain byte
        // values. That is the order the listbox has to produce.
        const std::string py = run_tool(
            "python3 -c 'import sys\n"
            "data = open(sys.argv[1], \"rb\").read().split(b\"\\n\")[:-1]\n"
            "sys.stdout.buffer.write(b\"\\n\".join(sorted(b.lower() for b in data)) + b\"\\n\")' '" +
            in + "'");
        const std::vector<std::string> want = lines_of(py);
        // The loop below indexes both lists by this size, so a difference has to stop the test
        // here.
        ASSERT_EQ(want.size(), corpus.size());
        Listbox l;
        l.entries_add_list(corpus, 0);
        l.sort();
        ASSERT_EQ(l.count(), int(corpus.size()));
        int mismatches = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            // The entry keeps its own case, so a copy is folded the way Python folded its lines.
            std::string key = l.entries[i].text;
            for (char& c : key)
                if (c >= 'A' && c <= 'Z')
                    c = char(c + 32);
            // Each mismatch is counted, but only the first four are reported by row, which keeps a
            // wrong order from flooding the output.
            if (key != want[i] && ++mismatches < 5)
                ADD_FAILURE() << "row " << i;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(ToolFiles, DuplicatesMatchAwk)
{
    const std::vector<std::string> corpus = random_texts(2000, 5, 1);
    const std::string in = write("dups.txt", corpus);
    // awk prints a line only when it has not been seen before, which keeps the first of each text
    // in the original order. The C locale makes it work on bytes, matching a removal that compares
    // with case.
    const std::vector<std::string> want = lines_of(run_tool("LC_ALL=C awk '!seen[$0]++' '" + in + "'"));
    Listbox l;
    l.entries_add_list(corpus, 0);
    const int removed = l.duplicates_remove();
    EXPECT_EQ(removed, int(corpus.size() - want.size()));
    ASSERT_EQ(l.count(), int(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(l.entries[i].text, want[i]) << i;

    // The report lists each repeated text once.
    const std::vector<std::string> repeated_lines =
        lines_of(run_tool("LC_ALL=C awk 'seen[$0]++ == 1' '" + in + "'"));
    // This awk condition holds exactly at a line's second appearance, so a text repeated five
    // times is still listed once. The order is that of the second appearances: x, y, y, x gives y,
    // then x.
    Listbox r;
    r.entries_add_list(corpus, 0);
    EXPECT_EQ(r.duplicates_find(), repeated_lines);
}

TEST_F(ListboxTest, DuplicatesReportAndVetoedRemovals)
{
    Listbox l;
    put_rows(l, 4);
    // Compared with case, x occurs three times, y twice and X once, so the report names x and y
    // only.
    add_texts(l, {"x", "y", "x", "X", "y", "x"});
    l.duplicates_report();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Duplicates|The following duplicates were found:\r\nx\r\ny\r\n");
    // Each deletion asks first and is refused here, so nothing is counted as removed and the six
    // entries stay.
    w.veto_deletions = true;
    EXPECT_EQ(l.duplicates_remove(), 0);
    EXPECT_EQ(l.count(), 6);
    w.veto_deletions = false;
    // Reading the log empties it, so the refused queries do not show up in the check below.
    joined();
    EXPECT_EQ(l.duplicates_remove(), 3) << "compared with case: X stays";
    EXPECT_EQ(texts(l), "x,y,X");
    // The indices are those at the moment of each deletion. The repeats start at 2, 4 and 5;
    // removing 2 moves the next to 3, and removing that moves the last from 4 to 3.
    EXPECT_EQ(joined(), "query 2 deleted 2 query 3 deleted 3 query 3 deleted 3");
    l.duplicates_report();
    EXPECT_EQ(g_boxes.back(), "Duplicates|There are no duplicates.");
}

} // namespace
} // namespace kx
