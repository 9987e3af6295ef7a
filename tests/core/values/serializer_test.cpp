/*
 * Checks how Serializer turns typed exchanges, tables, string lists and paths into calls of a few
 * virtual functions, chiefly value and begin_group. Test doubles override those functions: one
 * keeps the values in a flat hash table, a second refuses all values, and a third fails saves from
 * a chosen name on. The saving field decides the direction, so a typical test sets it to 1,
 * exchanges, sets it to 0 and exchanges again into other variables on the same object. The double
 * must live through both halves, because its table is the store. Helpers print tables in insertion
 * order, which makes layout and order part of what is compared.
 */
#include "core/values/kx_serializer.h"

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/time/kx_date.h"

#include "core/values/kx_var.h"
#include "core/values/kx_var_containers.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace kx;

namespace {

using namespace std::string_literals;
using string_test::make;
using string_test::make_w;
using string_test::text;

// A store of values in one flat table, that records the groups it is asked
// to enter and can be told to refuse them or to support to_root.
class TestSerializer : public Serializer {
public:
    // The value type comes first in the template and the key type second. Walking the buckets from
    // oldest gives insertion order, which the layout tests compare.
    HashTable<Var, String> values;
    std::vector<std::string> entered;
    int root_calls = 0;
    bool root_supported = false;
    // Left empty it equals the empty group name, so a test that enters such a group must set
    // another name first, as PathEnter does.
    std::string refuse; // begin_group of this name fails

    TestSerializer() { values.init(16); }

    // On a load, an absent name returns false before v is touched. The tests that expect defaults
    // to survive depend on this.
    bool value(const char* name, Var& v) override
    {
        const String key = String::from_cstr(name);
        if (saving) {
            values.set(key, v);
            return true;
        }
        Var* stored = values.find_value(key);
        if (!stored)
            return false;
        v = *stored;
        return true;
    }
    bool begin_group(const char* name) override
    {
        // The refusal comes before the recording, so a refused group does not appear in entered.
        if (refuse == name)
            return false;
        entered.emplace_back(name);
        return true;
    }
    bool to_root() override
    {
        // Counted before answering, so a refused request for the root shows up in the count too.
        ++root_calls;
        return root_supported;
    }
    // Gives null for an absent name. Callers that dereference the result at once rely on an
    // exchange that has just stored that name.
    const Var* stored(const char* name) const { return values.find_value(String::from_cstr(name)); }
};

// The base operations, through a serializer that only stores values.
class BareSerializer : public Serializer {
public:
    // Refuses loads and saves alike. Nothing else is overridden, so the other answers a test sees
    // come from Serializer itself.
    bool value(const char*, Var&) override { return false; }
};

TEST(Serializer, StartsAtTheRootLoading)
{
    BareSerializer s;
    EXPECT_EQ(s.path.length, 0);
    EXPECT_EQ(s.saving, 0);
    EXPECT_EQ(s.separator, '\\');
    EXPECT_FALSE(s.to_root());
    EXPECT_FALSE(s.begin_group("Toolbar"));
    EXPECT_FALSE(s.remove_value("x"));
    // Ending a group succeeds even though none was entered, while entering one is refused.
    EXPECT_TRUE(s.end_group());
    s.clear_group();
    EXPECT_EQ(s.path.length, 0);
    // Without groups only a path without a separator can be entered.
    EXPECT_TRUE(s.path_enter("Toolbar"));
    // The trailing separator makes Toolbar a group to enter, and the base begin_group refuses it.
    // Without the separator Toolbar is just the last part, which needs no group.
    EXPECT_FALSE(s.path_enter("Toolbar\\"));
    // An empty path asks for the root, and the base to_root answers false.
    EXPECT_FALSE(s.path_enter(""));
}

// Separators end group names, and what follows the last one is not entered: "Toolbar\Buttons"
// enters Toolbar alone, while a trailing separator enters Buttons too. A path that is empty or
// starts with a separator asks for the root first and fails if that is refused. A null path fails
// without asking.
TEST(Serializer, PathEnter)
{
    static const struct {
        const char* path; // null: a null path
        bool root_supported;
        bool result;
        std::vector<std::string> entered;
        int root_calls;
    } rows[] = {
        {"Toolbar\\Buttons\\", false, true, {"Toolbar", "Buttons"}, 0},
        {"Toolbar\\Buttons", false, true, {"Toolbar"}, 0},
        {"Toolbar", false, true, {}, 0},
        {"\\Toolbar\\", false, false, {}, 1},
        {"", false, false, {}, 1},
        {nullptr, false, false, {}, 0},
        {"\\Toolbar\\", true, true, {"Toolbar"}, 1},
        {"", true, true, {}, 1},
        {"\\", true, true, {}, 1},
        {"a\\\\b\\", false, true, {"a", "", "b"}, 0},
        // A refused group ends the walk.
        {"a\\Refused\\b\\", false, false, {"a"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path ? row.path : "(null)");
        TestSerializer s;
        s.root_supported = row.root_supported;
        // Set for all rows, which also lets the row with a doubled separator enter its empty group
        // name.
        s.refuse = "Refused";
        EXPECT_EQ(s.path_enter(row.path), row.result);
        // Checked for failing rows as well: groups entered before a refusal stay entered, so
        // "a\Refused\b\" leaves "a" in the list and does not reach "b".
        EXPECT_EQ(s.entered, row.entered);
        EXPECT_EQ(s.root_calls, row.root_calls);
    }
}

TEST(Serializer, PathEnterUsesTheSeparator)
{
    TestSerializer s;
    s.separator = '/';
    // With '/' as separator the backslash is an ordinary character, so the first group is "a\b".
    // The final "d" has no separator after it and is not entered.
    EXPECT_TRUE(s.path_enter("a\\b/c/d"));
    EXPECT_EQ(s.entered, (std::vector<std::string>{"a\\b", "c"}));
}

// A push joins the name to the path with a separator, and a pop cuts the last part off again.
// Names that are empty or all white space are refused and leave the path alone, but spaces around
// a real name are kept. Popping an empty path leaves it empty.
TEST(Serializer, GroupPathStack)
{
    BareSerializer s;
    static const struct {
        const char* push; // null: pop
        bool result;
        std::string path;
    } steps[] = {
        {"Window", true, "Window"},
        {"Pane", true, "Window\\Pane"},
        {"", false, "Window\\Pane"},
        {" \t\r\n", false, "Window\\Pane"},
        {nullptr, true, "Window"},
        {" Toolbar ", true, "Window\\ Toolbar "},
        {nullptr, true, "Window"},
        {nullptr, true, ""},
        {nullptr, true, ""},
        {"A", true, "A"},
    };
    // The steps share one serializer, so each expected path builds on the step before it.
    // Inserting or moving a step changes what the later ones must expect.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.push ? step.push : "pop");
        if (step.push)
            EXPECT_EQ(s.group_push(step.push), step.result);
        else
            s.group_pop();
        EXPECT_EQ(text(s.path), step.path);
    }
    // Tested apart from the table because a null push there means a pop.
    EXPECT_FALSE(s.group_push(nullptr));
    // A path that already ends with the separator gets none more.
    s.path = make("Root\\");
    EXPECT_TRUE(s.group_push("Child"));
    EXPECT_EQ(text(s.path), "Root\\Child");
}

TEST(Serializer, TypedExchangesRoundTrip)
{
    TestSerializer s;
    s.saving = 1;
    String name = make("Ostrel"), wide = make_w(u"caf\u00E9 \U0001F600");
    bool flag = true;
    int count = -42;
    double ratio = 2.5;
    EXPECT_TRUE(s.exchange_string("Name", name));
    EXPECT_TRUE(s.exchange_bool("Flag", flag));
    EXPECT_TRUE(s.exchange_int("Count", count));
    EXPECT_TRUE(s.exchange_double("Ratio", ratio));
    EXPECT_TRUE(s.exchange_wide_string("Wide", wide));
    // The tags show that a value is stored in its own kind and not flattened to text, except the
    // wide string, which becomes 8-bit text.
    EXPECT_EQ(s.stored("Name")->tag, VAR_STRING);
    EXPECT_EQ(s.stored("Flag")->tag, VAR_BOOLEAN);
    EXPECT_EQ(s.stored("Count")->tag, VAR_INT);
    EXPECT_EQ(s.stored("Ratio")->tag, VAR_RATIONAL);
    // The accented letter U+00E9 becomes the two bytes C3 A9. U+1F600, a surrogate pair in UTF-16,
    // becomes one four-byte sequence and not two of three bytes.
    EXPECT_EQ(text(s.stored("Wide")->text), "caf\xC3\xA9 \xF0\x9F\x98\x80");

    s.saving = 0;
    // The targets start with values different from the saved ones, so a load that did nothing
    // could not pass.
    String name2, wide2;
    bool flag2 = false;
    int count2 = 0;
    double ratio2 = 0;
    EXPECT_TRUE(s.exchange_string("Name", name2));
    EXPECT_TRUE(s.exchange_bool("Flag", flag2));
    EXPECT_TRUE(s.exchange_int("Count", count2));
    EXPECT_TRUE(s.exchange_double("Ratio", ratio2));
    EXPECT_TRUE(s.exchange_wide_string("Wide", wide2));
    EXPECT_EQ(text(name2), "Ostrel");
    EXPECT_TRUE(flag2);
    EXPECT_EQ(count2, -42);
    EXPECT_EQ(ratio2, 2.5);
    EXPECT_EQ(text(wide2), text(wide));
}

// The kind asked for wins over the kind stored. Text read as a number gives its leading digits, so
// "17 apples" loads as 17 both as an int and as a double, and the stored int 5 loads as the text
// "5".
TEST(Serializer, LoadingConvertsWhatWasStored)
{
    TestSerializer s;
    Var v;
    v.set_string(make("17 apples"));
    // Written straight into the table, which leaves saving at its initial 0, so the exchanges
    // below load.
    s.values.set(make("n"), v);
    int i = 0;
    double d = 0;
    String t;
    EXPECT_TRUE(s.exchange_int("n", i));
    EXPECT_TRUE(s.exchange_double("n", d));
    EXPECT_EQ(i, 17);
    EXPECT_EQ(d, 17);
    v.set_int(5);
    s.values.set(make("n"), v);
    EXPECT_TRUE(s.exchange_string("n", t));
    EXPECT_EQ(text(t), "5");
}

// The store is empty and saving is 0, so each exchange must return false and leave its argument as
// it was. A caller can therefore set its defaults first and ignore the result.
TEST(Serializer, AbsentNamesKeepTheDefaults)
{
    TestSerializer s;
    String name = make("default"), wide = make_w(u"wide");
    bool flag = true;
    int count = 7;
    double ratio = 1.5;
    Var v(3);
    EXPECT_FALSE(s.exchange_string("Name", name));
    EXPECT_FALSE(s.exchange_bool("Flag", flag));
    EXPECT_FALSE(s.exchange_int("Count", count));
    EXPECT_FALSE(s.exchange_double("Ratio", ratio));
    EXPECT_FALSE(s.exchange_wide_string("Wide", wide));
    EXPECT_FALSE(s.exchange_escaped("Escaped", v));
    // This exchange takes no name from the caller. The argument is the text to fill, and it must
    // still be "default" afterwards.
    EXPECT_FALSE(s.exchange_attachments(name));
    EXPECT_EQ(text(name), "default");
    EXPECT_EQ(text(wide), text(make_w(u"wide")));
    EXPECT_TRUE(flag);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ratio, 1.5);
    EXPECT_EQ(v.as_int(), 3);

    // A text default is not unescaped when nothing was loaded.
    Var text_default;
    // The text has a backslash before two digits, the shape that escaping gives a control byte.
    // Unescaping it by mistake would therefore show.
    text_default.set_string(make("C:\\\\Temp\\41"));
    EXPECT_FALSE(s.exchange_escaped("Escaped", text_default));
    EXPECT_EQ(text(text_default.text), "C:\\\\Temp\\41");
}

TEST(Serializer, EscapedTextsKeepTheirControlBytes)
{
    // The s suffix keeps the text beyond its zero byte. The path ending in "\41" looks like an
    // escape already and must come back as the same characters.
    static const std::string texts[] = {
        "plain", "tab\there", "C:\\Temp\\41", "line\r\nbreak\0zero"s, "\x1F\\\x01", "",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        TestSerializer s;
        s.saving = 1;
        Var v;
        v.set_string(make(t));
        EXPECT_TRUE(s.exchange_escaped("Text", v));
        // The caller's value stays as it was; the stored copy has no control
        // byte left.
        EXPECT_EQ(text(v.text), t);
        const String& stored = s.stored("Text")->text;
        // The cast matters where char is signed: a byte of 0x80 or more would be negative there
        // and count as below 32.
        for (int i = 0; i < stored.length; ++i)
            EXPECT_GE(static_cast<unsigned char>(stored.data[i]), 32);

        // The attachments exchange uses the fixed name "Attachments" and must produce the same
        // escaped bytes as exchange_escaped does for the same text.
        String attachments = make(t);
        EXPECT_TRUE(s.exchange_attachments(attachments));
        EXPECT_EQ(text(s.stored("Attachments")->text), text(stored));

        s.saving = 0;
        Var loaded;
        EXPECT_TRUE(s.exchange_escaped("Text", loaded));
        EXPECT_EQ(loaded.tag, VAR_STRING);
        EXPECT_EQ(text(loaded.text), t);
        String back;
        EXPECT_TRUE(s.exchange_attachments(back));
        EXPECT_EQ(text(back), t);
    }
    TestSerializer s;
    s.saving = 1;
    Var v;
    v.set_string(make("a\tb"));
    EXPECT_TRUE(s.exchange_escaped("Text", v));
    // A control byte is written as a backslash and two digits: the tab, byte 9, becomes \09.
    EXPECT_EQ(text(s.stored("Text")->text), "a\\09b");
}

// Escaping applies to text. The integer 12 keeps its tag and value in both directions and is not
// turned into a string.
TEST(Serializer, EscapedOtherKindsPassUnchanged)
{
    TestSerializer s;
    s.saving = 1;
    Var v(12);
    EXPECT_TRUE(s.exchange_escaped("N", v));
    EXPECT_EQ(s.stored("N")->tag, VAR_INT);
    s.saving = 0;
    Var loaded;
    EXPECT_TRUE(s.exchange_escaped("N", loaded));
    EXPECT_EQ(loaded.tag, VAR_INT);
    EXPECT_EQ(loaded.as_int(), 12);
}

TEST(Serializer, WideStringsTravelAsUtf8)
{
    TestSerializer s;
    // An unpaired surrogate cannot be stored as itself: it becomes U+FFFD.
    String wide = make_w(u"a\xD800z");
    s.saving = 1;
    EXPECT_TRUE(s.exchange_wide_string("W", wide));
    // EF BF BD is U+FFFD in UTF-8. The letters on both sides survive, so one bad unit does not
    // spoil the rest.
    EXPECT_EQ(text(s.stored("W")->text), "a\xEF\xBF\xBDz");
    // Stored bytes that are not UTF-8 load as U+FFFD.
    Var bad;
    // The byte FF cannot occur in UTF-8, so the decoder has to replace it.
    bad.set_string(make("x\xFFy"));
    s.values.set(make("Bad"), bad);
    s.saving = 0;
    String out;
    EXPECT_TRUE(s.exchange_wide_string("Bad", out));
    EXPECT_EQ(text(out), text(make_w(u"x\uFFFDy")));
    // An empty text round-trips as empty.
    s.saving = 1;
    String empty;
    EXPECT_TRUE(s.exchange_wide_string("E", empty));
    s.saving = 0;
    // Starts with other text to show that loading a stored empty text clears the target. An absent
    // name would have left "old" in place.
    String loaded = make_w(u"old");
    EXPECT_TRUE(s.exchange_wide_string("E", loaded));
    EXPECT_EQ(loaded.length, 0);
}

// The stored names and values of a table, as "name=value" lines in name
// order of the test serializer's insertion.
std::string stored_text(const TestSerializer& s)
{
    std::string out;
    for (auto* b = s.values.oldest; b; b = b->next) {
        // Asks a copy for its text, so that the stored value keeps the kind that tests check
        // through its tag.
        Var v = b->value;
        out += text(b->key) + "=" + text(v.string_ref()) + "\n";
    }
    return out;
}

// Puts a space after each entry, the last one included, so expected strings end with a space. The
// empty key shows as [].
std::string table_text(const HashTable<int, String>& t)
{
    std::string out;
    for (auto* b = t.oldest; b; b = b->next)
        out += "[" + text(b->key) + "]=" + std::to_string(b->value) + " ";
    return out;
}

// Keeps the order of the list, which the tests compare. A key listed twice would end up as one
// entry with the later number.
HashTable<int, String> table_of(std::initializer_list<std::pair<const char*, int>> entries)
{
    HashTable<int, String> t;
    t.init(8);
    for (const auto& e : entries)
        t.set(String::from_cstr(e.first), e.second);
    return t;
}

// Each forced call runs while saving says the opposite, so it has to switch the direction and put
// it back. The failed load of "B" comes last, which shows that the direction is restored on
// failure too.
TEST(Serializer, ForcedDirectionsRestoreTheSerializers)
{
    TestSerializer s;
    s.saving = 0;
    EXPECT_TRUE(s.save_int("A", 7));
    EXPECT_EQ(s.saving, 0);
    EXPECT_EQ(s.stored("A")->tag, VAR_INT);
    s.saving = 1;
    int a = 0, missing = 5;
    EXPECT_TRUE(s.load_int("A", a));
    EXPECT_EQ(a, 7);
    EXPECT_FALSE(s.load_int("B", missing));
    EXPECT_EQ(missing, 5);
    EXPECT_EQ(s.saving, 1);
}

// A table is written as its count, then a key and a data value per entry, with the index counted
// from 0. Flag 1 leaves the data values out.
TEST(Serializer, TextIntTableLayout)
{
    TestSerializer s;
    s.saving = 1;
    HashTable<int, String> t = table_of({{"one", 1}, {"Two", -2}, {"two", 2}});
    EXPECT_TRUE(s.exchange_text_int_table("T", t, 0));
    // Two keys that differ only in case are two entries.
    EXPECT_EQ(stored_text(s), "TCount=3\nT_key0=one\nT_data0=1\nT_key1=Two\nT_data1=-2\nT_key2=two\nT_data2=2\n");
    TestSerializer keys;
    keys.saving = 1;
    EXPECT_TRUE(keys.exchange_text_int_table("Deleted", t, 1));
    EXPECT_EQ(stored_text(keys), "DeletedCount=3\nDeleted_key0=one\nDeleted_key1=Two\nDeleted_key2=two\n");
    // An empty table writes only its count; an empty or null name nothing.
    TestSerializer empty;
    empty.saving = 1;
    // Not initialised on purpose of the case: a table without init saves as a count of 0.
    HashTable<int, String> none;
    EXPECT_TRUE(empty.exchange_text_int_table("E", none, 0));
    EXPECT_FALSE(empty.exchange_text_int_table("", t, 0));
    EXPECT_FALSE(empty.exchange_text_int_table(nullptr, t, 0));
    EXPECT_EQ(stored_text(empty), "ECount=0\n");

    // Loaded back, in the same order.
    s.saving = 0;
    // The stale entry must be gone after the load, since without flag 2 the table is emptied
    // first.
    HashTable<int, String> back = table_of({{"stale", 9}});
    EXPECT_TRUE(s.exchange_text_int_table("T", back, 0));
    EXPECT_EQ(table_text(back), "[one]=1 [Two]=-2 [two]=2 ");
    empty.saving = 0;
    EXPECT_TRUE(empty.exchange_text_int_table("E", back, 0));
    EXPECT_EQ(back.count, 0);
}

TEST(Serializer, TextIntTableLoadingEdges)
{
    // One load from a hand-built store. Flag 1 reads keys without data and flag 2 adds to the
    // entries already there; 0 does neither.
    struct Row {
        const char* note;
        std::vector<std::pair<const char*, Var>> stored;
        int flags;
        const char* before; // "key=value" entries already in the table
        const char* after;
    };
    auto i = [](int v) { return Var(v); };
    auto t = [](const char* v) { return Var(v); };
    const Row rows[] = {
        {"a missing key of index 1 is the empty key",
         {{"NCount", i(3)}, {"N_key0", t("a")}, {"N_data0", i(1)}, {"N_data1", i(2)}, {"N_key2", t("c")}},
         0, "", "[a]=1 []=2 [c]=0 "},
        {"a missing count is 0", {{"N_key0", t("a")}}, 0, "x=5", ""},
        {"flag 2 adds; a key already there keeps its place, its integer is overwritten",
         {{"NCount", i(2)}, {"N_key0", t("x")}, {"N_data0", i(7)}, {"N_key1", t("y")}}, 2, "x=5",
         "[x]=7 [y]=0 "},
        {"flag 2 leaves an integer whose data value is missing",
         {{"NCount", i(1)}, {"N_key0", t("x")}}, 2, "x=5", "[x]=5 "},
        {"keys only reads no data", {{"NCount", i(1)}, {"N_key0", t("k")}, {"N_data0", i(4)}}, 1, "", "[k]=0 "},
        {"a negative count reads nothing", {{"NCount", i(-4)}, {"N_key0", t("a")}}, 0, "x=5", ""},
        {"a key stored as a number reads as its text", {{"NCount", i(1)}, {"N_key0", i(42)}}, 1, "", "[42]=0 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TestSerializer s;
        for (const auto& e : row.stored)
            s.values.set(String::from_cstr(e.first), e.second);
        HashTable<int, String> table;
        table.init(4);
        std::string before = row.before;
        // Splits at the first '=', so "x=5" sets key x to 5. It handles a single entry.
        if (!before.empty())
            table.set(make(before.substr(0, before.find('='))), std::stoi(before.substr(before.find('=') + 1)));
        s.saving = 0;
        // True for all rows: a missing count, key or data value and a negative count are gaps, not
        // failures.
        EXPECT_TRUE(s.exchange_text_int_table("N", table, row.flags));
        EXPECT_EQ(table_text(table), row.after);
    }
}

// A count larger than a record can hold (a damaged file) reads no more
// entries than the serializer's limit; an owner that knows how many values
// its level holds lowers it.
TEST(Serializer, LoadedCountsAreCut)
{
    TestSerializer s;
    s.values.set(make("NCount"), Var(0x7FFFFFFF));
    s.values.set(make("LCount"), Var(0x7FFFFFFF));
    s.saving = 0;
    s.count_limit = 3;
    // Left without init, so the load also has to cope with a table that was not set up.
    HashTable<int, String> table;
    EXPECT_TRUE(s.exchange_text_int_table("N", table, 0));
    EXPECT_EQ(table.count, 1); // three missing keys: one empty key
    Vector<String, false> list;
    EXPECT_TRUE(s.exchange_string_vector("L", list));
    // A list keeps its gaps as empty strings, so three missing names give three elements, where
    // the table folds them into one key.
    EXPECT_EQ(list.count, 3);
    // A limit below 0 reads nothing.
    s.count_limit = -1;
    EXPECT_TRUE(s.exchange_string_vector("L", list));
    // The three elements from the previous load are gone: the list is emptied even when the limit
    // lets nothing be read.
    EXPECT_EQ(list.count, 0);
}

TEST(Serializer, StringVectorsAndTheirGaps)
{
    TestSerializer s;
    s.saving = 1;
    Vector<String, false> names;
    names.add(make("Work"));
    names.add(make(""));
    names.add(make("a\0b"s));
    EXPECT_TRUE(s.exchange_string_vector("FolderNames", names));
    EXPECT_EQ(stored_text(s), "FolderNamesCount=3\nFolderNames0=Work\nFolderNames1=\nFolderNames2=a\0b\n"s);
    // Makes a gap at index 0. It must load as an empty string in its place, so the later elements
    // keep their indexes.
    s.values.remove_key(make("FolderNames0"));
    s.saving = 0;
    Vector<String, false> back;
    back.add(make("stale"));
    EXPECT_TRUE(s.exchange_string_vector("FolderNames", back));
    // An ASSERT, because the lines below dereference elements 0 and 2.
    ASSERT_EQ(back.count, 3);
    EXPECT_EQ(text(*back.at(0)), "");
    EXPECT_EQ(text(*back.at(2)), "a\0b"s);
    EXPECT_FALSE(s.exchange_string_vector("", back));
}

// A serializer whose writes fail from one name on.
class FailingSerializer : public TestSerializer {
public:
    std::string fail_from;
    bool failed = false;
    bool value(const char* name, Var& v) override
    {
        // Once a save has failed, later saves on the same object fail too, whatever their name.
        // Loads still pass through. An empty fail_from matches none of the names used here, so
        // nothing fails.
        if (saving && (failed || fail_from == name)) {
            failed = true;
            return false;
        }
        return TestSerializer::value(name, v);
    }
};

TEST(Serializer, FailedWritesEndATableSave)
{
    HashTable<int, String> t = table_of({{"a", 1}, {"b", 2}});
    // Fails the count, the first key and the very last write in turn. The last one catches a save
    // that does not look at its final answer.
    for (const char* name : {"TCount", "T_key0", "T_data1"}) {
        SCOPED_TRACE(name);
        FailingSerializer s;
        s.saving = 1;
        s.fail_from = name;
        EXPECT_FALSE(s.exchange_text_int_table("T", t, 0));
    }
    FailingSerializer s;
    s.saving = 1;
    // The uid table uses the fixed name "Undeleted" with the same key and data layout, so its
    // first data value can be named here.
    s.fail_from = "Undeleted_data0";
    HashTable<DateTime, String> uids;
    uids.init(4);
    uids.set(make("uid"), DateTime());
    EXPECT_FALSE(s.exchange_uid_table(uids));
}

TEST(Serializer, SavingAnswersWhatTheStoreAnswered)
{
    // A store that refuses the write: the exchange says so and leaves the
    // caller's variables as they were; one that takes it says so too.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        FailingSerializer s;
        s.saving = 1;
        // In the refused round this first failure sticks, so the flag below would be refused even
        // under another name.
        s.fail_from = refused ? "Name" : "";
        String name = make("Ostrel");
        EXPECT_EQ(s.exchange_string("Name", name), !refused);
        s.fail_from = refused ? "Flag" : "";
        bool flag = true;
        EXPECT_EQ(s.exchange_bool("Flag", flag), !refused);
        EXPECT_EQ(text(name), "Ostrel");
        EXPECT_TRUE(flag);
        EXPECT_EQ(s.stored("Name") != nullptr, !refused);
    }
}

TEST(Serializer, UidTableAndQuarantineTime)
{
    TestSerializer s;
    s.saving = 1;
    HashTable<DateTime, String> uids;
    uids.init(4);
    DateTime when;
    // A leap day, which a round trip must keep.
    when.date.set(2024, 2, 29);
    when.time.hour = 13;
    when.time.minute = 5;
    when.time.second = 9;
    uids.set(make("UID-2"), when);
    // A default DateTime is stored as an entry like any other, so the count is 2.
    uids.set(make("uid-1"), DateTime());
    EXPECT_TRUE(s.exchange_uid_table(uids));
    EXPECT_TRUE(s.exchange_quarantine_time(when));
    EXPECT_EQ(s.stored("UndeletedCount")->as_int(), 2);
    EXPECT_EQ(text(s.stored("Undeleted_key0")->text), "UID-2");
    EXPECT_EQ(s.stored("Undeleted_data0")->tag, VAR_DATETIME);
    EXPECT_EQ(s.stored("QuarantineTime")->tag, VAR_DATETIME);
    s.saving = 0;
    // Has no init, as the loading exchange must be able to fill such a table.
    HashTable<DateTime, String> back;
    EXPECT_TRUE(s.exchange_uid_table(back));
    // Must stop the test on failure, because first_bucket is dereferenced next.
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back.first_bucket()->value.compare(when), 0);
    EXPECT_EQ(text(back.first_bucket()->key), "UID-2");
    DateTime q;
    EXPECT_TRUE(s.exchange_quarantine_time(q));
    EXPECT_EQ(q.compare(when), 0);
    // An empty store that loads: the exchange reports false and the caller's time is kept.
    TestSerializer none;
    DateTime untouched = when;
    EXPECT_FALSE(none.exchange_quarantine_time(untouched));
    EXPECT_EQ(untouched.compare(when), 0);
}

} // namespace
