/*
 * Checks that a list of named values reads from text, keeps its entries in a table and writes them
 * out again as text that parses to the same values. Input goes through a stream or a String into
 * the parser, which fills the table; the tests then look at entries by name, or flatten the whole
 * table into one string to compare it in a single step. Two groups of settings run through most of
 * the parsing and writing: the ones a new list has, and the comma-separated ones that
 * set_defaults() puts in their place. Writer and reader must share the same settings, so the round
 * trips build both lists the same way. The last tests use the list as a serializer and match words
 * at a stream's position.
 */
#include "core/values/kx_name_value_list.h"

#include "core/streams/kx_stream.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace kx;

namespace {

using namespace std::string_literals;
using string_test::make;
using string_test::text;

// Takes a std::string so that the length travels with the bytes; rows with a zero byte inside
// depend on that.
MemoryStream stream_of(const std::string& bytes)
{
    MemoryStream m;
    m.data = make(bytes);
    return m;
}

// The entries as name=tag:text, joined by '|', in the table's order.
std::string dump(const NameValueList& list)
{
    std::string out;
    for (const auto* b = list.table.oldest; b; b = b->next) {
        // The value is rendered into a separate String, so dumping changes neither the entry nor
        // its tag. The tag numbers in the expected strings are 1 boolean, 6 int, 8 64-bit integer,
        // 11 rational, 12 string and 14 date and time.
        String form;
        b->value.to_text(form);
        if (!out.empty())
            out += '|';
        out += text(b->key) + "=" + std::to_string(b->value.tag) + ":" + text(form);
    }
    return out;
}

// The result is a string whatever the characters look like: "5" stays a text with tag 12, and ""
// is an empty text, not a null value.
Var text_var(const std::string& s)
{
    Var v;
    v.set_string(make(s));
    return v;
}

// ---------------------------------------------------------------------------
// Parsing

TEST(NameValueList, ConstructorDefaults)
{
    NameValueList list;
    EXPECT_EQ(text(list.entry_separator), ";");
    EXPECT_EQ(text(list.equals), "=");
    EXPECT_EQ(list.coding_kind, 8);
    EXPECT_EQ(list.coding_flags, 32);
    EXPECT_EQ(text(list.false_word), "-");
    EXPECT_EQ(text(list.true_word), "+");
    EXPECT_EQ(list.joiner.length, 0);
    EXPECT_EQ(list.quote, '\'');
    EXPECT_EQ(list.date_quote, '#');
    EXPECT_EQ(list.line_breaks_separate, 1);
    EXPECT_EQ(list.unquoted_values, 0);
    EXPECT_EQ(list.always_quote, 1);
    EXPECT_EQ(list.saving, 0);
    EXPECT_EQ(list.table.count, 0);

    // set_defaults() overwrites the settings of a list that already exists. The differences matter
    // to the parser: the comma replaces the semicolon, bare values are accepted, line breaks stop
    // separating entries, and the joiner is no longer empty.
    list.set_defaults();
    EXPECT_EQ(text(list.entry_separator), ",");
    EXPECT_EQ(list.coding_kind, 13);
    EXPECT_EQ(list.coding_flags, 8);
    EXPECT_EQ(text(list.joiner), " ");
    EXPECT_EQ(list.quote, '"');
    EXPECT_EQ(list.line_breaks_separate, 0);
    EXPECT_EQ(list.unquoted_values, 1);
    EXPECT_EQ(list.always_quote, 1);
}

TEST(NameValueList, EveryKindOfValue)
{
    NameValueList list;
    String t = make("a=1;b='x y';c;d=-;e=2.5;f=#1/2/2020 3:04:05pm#");
    EXPECT_EQ(list.parse_text(t), NAME_VALUE_OK);
    // Parsing must leave the source text as it was, because the caller still owns it.
    EXPECT_EQ(text(t), "a=1;b='x y';c;d=-;e=2.5;f=#1/2/2020 3:04:05pm#");
    ASSERT_EQ(list.table.count, 6);
    // Digits are read as a 64-bit integer even when they would fit an int, so the tag is 8 here
    // and not the 6 that Var(5) has.
    const Var* a = list.find("a");
    EXPECT_EQ(a->tag, VAR_INT64);
    EXPECT_EQ(a->integer, 1);
    EXPECT_EQ(list.find("b")->tag, VAR_STRING);
    EXPECT_EQ(text(list.find("b")->text), "x y");
    // A name without an equals sign stands for true, while d gets its false from the false word
    // "-".
    EXPECT_EQ(list.find("c")->tag, VAR_BOOLEAN);
    EXPECT_TRUE(list.find("c")->as_bool());
    EXPECT_EQ(list.find("d")->tag, VAR_BOOLEAN);
    EXPECT_FALSE(list.find("d")->as_bool());
    EXPECT_EQ(list.find("e")->tag, VAR_RATIONAL);
    EXPECT_EQ(list.find("e")->rational, 2.5);
    const Var* f = list.find("f");
    EXPECT_EQ(f->tag, VAR_DATETIME);
    EXPECT_EQ(f->datetime.date.year, 2020);
    EXPECT_EQ(f->datetime.date.month, 1);
    EXPECT_EQ(f->datetime.date.day, 2);
    // The pm suffix moves the hour to the 24-hour clock: 3 becomes 15.
    EXPECT_EQ(f->datetime.time.hour, 15);
    EXPECT_EQ(f->datetime.time.minute, 4);
    EXPECT_EQ(f->datetime.time.second, 5);
    EXPECT_EQ(dump(list).substr(0, 4), "a=8:");
}

// One parse and what it must leave behind. The results are 0 for success, 2 for a missing name, 3
// for a missing value and 4 for a missing separator. After a failure the position is where the
// missing piece was expected, with blanks already skipped: "a= ;b=1" stops at 3, on the semicolon.
struct ParseRow {
    std::string input;
    int result;
    std::string entries; // dump() afterwards
    int position;        // of the stream afterwards
};

// Takes a function that builds the list, so one loop serves both groups of settings. The checks
// are EXPECTs, which lets the remaining rows run after one of them fails.
void check_parse_rows(NameValueList (*make_list)(), const ParseRow* rows, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        const ParseRow& row = rows[k];
        SCOPED_TRACE(row.input);
        // Parsing adds to the table, so each row needs a fresh list; otherwise entries of earlier
        // rows would show up in the dump.
        NameValueList list = make_list();
        MemoryStream m = stream_of(row.input);
        EXPECT_EQ(list.parse(m), row.result);
        EXPECT_EQ(dump(list), row.entries);
        EXPECT_EQ(m.position, row.position);
    }
}

NameValueList default_list() { return NameValueList(); }

// Has the same signature as default_list(), so either can be passed to check_parse_rows() or
// picked by a flag in the random tests.
NameValueList sasl_list()
{
    NameValueList list;
    list.set_defaults();
    return list;
}

TEST(NameValueList, ParseResultsWithConstructorDefaults)
{
    // An entry is stored before its separator is looked for, so result 4 still leaves it in the
    // table: "a=1 b=2" keeps a and stops at 4, on the b. Numbers end at the first byte that does
    // not fit: "f=5." yields 5 and stops at 3, on the point. A lone "+" is the true word, but "+5"
    // is a number.
    static const ParseRow rows[] = {
        {"", 0, "", 0},
        {" \t\r\n ", 0, "", 5},
        {"a=1 b=2", 4, "a=8:1", 4},
        {"=1", 2, "", 0},
        {"a=", 3, "", 2},
        {"a= ;b=1", 3, "", 3},
        {"a=x", 3, "", 2},
        {"1a=2", 2, "", 0},
        {"\xE9=1", 2, "", 0},
        {"a=1,b=2", 4, "a=8:1", 3},
        {"a=1;", 0, "a=8:1", 4},
        {";;a=1;; ;b=2;", 0, "a=8:1|b=8:2", 13},
        {" a = 1 ; b = 'x' ", 0, "a=8:1|b=12:x", 17},
        {"a_1=1;_b=2", 0, "a_1=8:1|_b=8:2", 10},
        {"a=1;a=2", 0, "a=8:2", 7},
        {"a;b ; c", 0, "a=1:1|b=1:1|c=1:1", 7},
        {"a b", 4, "a=1:1", 2},
        // Numbers: a point needs digits after it.
        {"a=+5;b=-5;c=+;d=-.5;e=.5;f=007", 0, "a=8:5|b=8:-5|c=1:1|d=11:-0.5|e=11:0.5|f=8:7", 30},
        {"f=5.", 4, "f=8:5", 3},
        {"f=1.5.3", 4, "f=11:1.5", 5},
        // Quoted texts: the coding decodes them; a backslash keeps the byte
        // after it; the end of the data ends an open text.
        {"a='it\\'s';b='c:\\\\x'", 0, "a=12:it's|b=12:c:\\x", 19},
        {"a='line\\0D\\0Abreak'", 0, "a=12:line\r\nbreak", 19},
        {"a='semi;colon'", 0, "a=12:semi;colon", 14},
        {"a='open", 0, "a=12:open", 7},
        {"a='ends with \\", 0, "a=12:ends with \\", 14},
        {"a=''", 0, "a=12:", 4},
        // Dates: a doubled date quote stands for one; an open one fails.
        {"a=#1/2/2020", 3, "", 2},
        {"a=##", 0, "a=14:", 4},
        // A line break among the blanks after an entry separates it.
        {"a=1\r\nb=2", 0, "a=8:1|b=8:2", 8},
        {"a\nb", 0, "a=1:1|b=1:1", 3},
        {"a='x'\n\n  b=-", 0, "a=12:x|b=1:0", 12},
        {"a=1 \t b=2\nc=3", 4, "a=8:1", 6},
    };
    check_parse_rows(default_list, rows, std::size(rows));
}

TEST(NameValueList, LineBreaksDoNotSeparateWhenSwitchedOff)
{
    NameValueList list;
    // The line break is now an ordinary blank, so the parser skips it and finds b where a
    // separator should be. The entry a has been stored by then.
    list.line_breaks_separate = 0;
    String t = make("a=1\r\nb=2");
    EXPECT_EQ(list.parse_text(t), NAME_VALUE_SEPARATOR_EXPECTED);
    EXPECT_EQ(dump(list), "a=8:1");
}

TEST(NameValueList, ParseResultsOfTheSaslSettings)
{
    // Bare values are not converted here, so 65536 comes out with tag 12, not 8. A name alone is
    // still a boolean, as with stale. An empty value is accepted before a comma ("y=," gives an
    // empty text) but fails with 3 at the end of the data. A quoted value may be followed directly
    // by the next name, as in a="x"b=1.
    static const ParseRow rows[] = {
        {"realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess", 0,
         "realm=12:elwood.innosoft.com|nonce=12:OA6MG9tEQGm2hh|qop=12:auth|algorithm=12:md5-sess", 80},
        // A directive that comes again is joined to the first with a blank.
        {"realm=\"a.example\",realm=\"b.example\"", 0, "realm=12:a.example b.example", 35},
        // Bare values are texts up to the next separator, blanks and all.
        {"maxbuf=65536,x=md5 ,y=,z=1", 0, "maxbuf=12:65536|x=12:md5 |y=12:|z=12:1", 26},
        // Nothing after the equals sign at the end is no value.
        {"x=1,y=", 3, "x=12:1", 6},
        {"a=b\"c,d", 0, "a=12:b\"c|d=1:1", 7},
        {" realm = \"x\" , stale ", 0, "realm=12:x|stale=1:1", 21},
        {"username=\"a\\\"b\\\\c\"", 0, "username=12:a\"b\\c", 18},
        {"a=\"x\"b=1", 0, "a=12:x|b=12:1", 8},
        {",,,", 0, "", 3},
        {"a=", 3, "", 2},
        {"=x", 2, "", 0},
        // A text with the quotes of the coding still in it loses them.
        {"a=\"\\\"q\\\"\"", 0, "a=12:\"q\"", 9},
    };
    check_parse_rows(sasl_list, rows, std::size(rows));
}

TEST(NameValueList, UnquotedValuesToTheLineEnd)
{
    NameValueList list;
    // With both switches on, a bare value runs to the end of its line, so the semicolon in x;y
    // belongs to the value. A quoted value still loses its quotes.
    list.unquoted_values = 1;
    list.line_breaks_separate = 1;
    String t = make("a=x;y\r\nb='q;r'\n");
    EXPECT_EQ(list.parse_text(t), NAME_VALUE_OK);
    EXPECT_EQ(dump(list), "a=12:x;y|b=12:q;r");
}

TEST(NameValueList, ParseStopsAtTheFirstErrorKeepingWhatCameBefore)
{
    NameValueList list;
    MemoryStream m = stream_of("a=1;b='two';c=?;d=4");
    EXPECT_EQ(list.parse(m), NAME_VALUE_VALUE_EXPECTED);
    EXPECT_EQ(dump(list), "a=8:1|b=12:two");
    // Offset 14 is the question mark, just after "c=". The d of the last entry is at 16, which is
    // where the second parse is started.
    EXPECT_EQ(m.position, 14);
    // Parsing again from a later place adds to the table.
    m.position = 16;
    EXPECT_EQ(list.parse(m), NAME_VALUE_OK);
    EXPECT_EQ(dump(list), "a=8:1|b=12:two|d=8:4");
}

TEST(NameValueList, ErrorTexts)
{
    // Code 1 lies between the valid results but has no text of its own, so it gets the same
    // fallback as 5 and -1.
    static const struct {
        int code;
        const char* text;
    } rows[] = {
        {0, "Success"},
        {2, "Value name expected"},
        {3, "Value expected after equal sign"},
        {4, "Separator expected after value"},
        {1, "!ERROR!"},
        {5, "!ERROR!"},
        {-1, "!ERROR!"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(name_value_error_text(row.code), row.text) << row.code;
}

TEST(NameValueList, HostileInputIsBounded)
{
    // Mostly bytes that mean something to the parser, such as signs, quotes, separators and
    // blanks, so that random inputs get past the first name often enough to reach the deeper
    // paths.
    static const char k_alphabet[] = "ab_1.+-=;,'\"\\# \r\n\t";
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(1142);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(rng() % 48, '\0');
        // About one byte in eight is arbitrary; the others come from the alphabet, where the minus
        // one leaves out the terminating zero.
        for (char& c : bytes)
            c = rng() % 8 ? k_alphabet[rng() % (sizeof k_alphabet - 1)] : static_cast<char>(rng() % 256);
        for (int settings = 0; settings < 2; ++settings) {
            NameValueList list = settings ? sasl_list() : default_list();
            MemoryStream m = stream_of(bytes);
            const int result = list.parse(m);
            ASSERT_TRUE(result == 0 || result == 2 || result == 3 || result == 4) << result;
            ASSERT_GE(m.position, 0);
            ASSERT_LE(m.position, static_cast<int>(bytes.size()));
            // Success means that the whole input was consumed. A failure only has to leave the
            // position within the data.
            if (result == 0) {
                ASSERT_EQ(m.position, static_cast<int>(bytes.size()));
            }
            // What was read writes and reads back without an error.
            String out;
            // Runs after failed parses too, so the entries kept from before an error must also be
            // writable. Only the result of reading back is checked here; the values are compared
            // in the round-trip tests.
            list.to_text(out);
            NameValueList again = settings ? sasl_list() : default_list();
            ASSERT_EQ(again.parse_text(out), NAME_VALUE_OK) << text(out);
        }
    }
}

TEST(NameValueList, LongNumbersAndLongListsParse)
{
    NameValueList list;
    String t = make("a=99999999999999999999999999;b=-9223372036854775808;c=" + std::string(100000, '7') + ".5");
    EXPECT_EQ(list.parse_text(t), NAME_VALUE_OK);
    // The magnitude 2^63 does not fit a positive 64-bit integer, so the sign has to be taken into
    // account before the number is judged too large.
    EXPECT_EQ(list.find("b")->integer, INT64_MIN);
    EXPECT_EQ(list.find("c")->tag, VAR_RATIONAL);

    // Many entries: the table grows past its first size.
    std::string many;
    // Builds "k0=0;k1=1;" and so on up to k99999. The trailing semicolon is allowed.
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        many.append("k").append(n).append("=").append(n).append(";");
    }
    NameValueList big;
    String m = make(many);
    EXPECT_EQ(big.parse_text(m), NAME_VALUE_OK);
    EXPECT_EQ(big.table.count, 100000);
    // The exact bucket count is left open; the check only shows that the table has grown well
    // beyond its first size.
    EXPECT_GT(big.table.buckets.count, 1000);
    EXPECT_EQ(big.find("k99999")->integer, 99999);
    EXPECT_EQ(big.table.newest->value.integer, 99999);
}

// ---------------------------------------------------------------------------
// The table

TEST(NameValueList, SetAndTheJoiner)
{
    NameValueList list;
    // A new list has no buckets; the first set() creates them.
    EXPECT_EQ(list.table.buckets.count, 0);
    // set() answers whether the name was new, not whether it stored the value. The second call
    // returns false and still replaces x with y, because the joiner is empty.
    EXPECT_TRUE(list.set("a", text_var("x")));
    EXPECT_GT(list.table.buckets.count, 32);
    EXPECT_FALSE(list.set("a", text_var("y")));
    EXPECT_EQ(dump(list), "a=12:y");

    list.joiner = make(" ");
    // The steps build on each other, so their order matters. With a joiner, a text is appended to
    // what is there: y becomes "y z". An empty text clears the value instead, and the next text
    // still gets the joiner in front, giving " v". A number replaces the value outright, but a
    // text after it joins the number's text form: "5 apples".
    static const struct {
        Var value;
        bool result;
        std::string entries;
    } steps[] = {
        {text_var("z"), false, "a=12:y z"},
        {text_var("w"), false, "a=12:y z w"},
        {text_var(""), false, "a=12:"},
        {text_var("v"), false, "a=12: v"},
        {Var(5), false, "a=6:5"},
        {text_var("apples"), false, "a=12:5 apples"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.entries);
        EXPECT_EQ(list.set("a", step.value), step.result);
        EXPECT_EQ(dump(list), step.entries);
    }
    EXPECT_TRUE(list.set("b", text_var("new")));
    EXPECT_EQ(dump(list), "a=12:5 apples|b=12:new");
}

TEST(NameValueList, GetAndGetText)
{
    NameValueList list;
    list.set("n", Var(42));
    list.set("t", text_var("text"));
    // The old content shows two things: a failed get() leaves the target alone, and a successful
    // one replaces the content instead of appending to it.
    String out = make("old");
    EXPECT_FALSE(list.get("absent", out));
    EXPECT_EQ(text(out), "old");
    EXPECT_TRUE(list.get("n", out));
    EXPECT_EQ(text(out), "42");
    EXPECT_EQ(list.get_text("absent"), nullptr);
    String* n = list.get_text("n");
    // An absent name gives a null pointer, so this has to stop the test before the pointer is
    // used.
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(text(*n), "42");
    EXPECT_EQ(list.find("n")->tag, VAR_INT); // the text is built, the kind stays
    EXPECT_EQ(text(*list.get_text("t")), "text");
    // Names are case-sensitive.
    EXPECT_EQ(list.find("N"), nullptr);
}

// ---------------------------------------------------------------------------
// Writing

TEST(NameValueList, WritesEveryKindWithConstructorDefaults)
{
    NameValueList list;
    Var v;
    list.set("a", Var(true));
    list.set("b", Var(false));
    list.set("c", Var(5));
    v.set_int64(-7);
    list.set("d", v);
    v.set_uint64(UINT64_MAX);
    list.set("e", v);
    list.set("f", Var(2.5));
    list.set("g", text_var("x y"));
    // Holds the characters that need coding: both kinds of quote and the backslash get a backslash
    // in front, while CR and LF become \0D and \0A.
    list.set("h", text_var("it's \"so\"\r\n\\"));
    v.set_datetime_fields(2020, 1, 2, 15, 4, 5);
    list.set("i", v);
    // Midnight checks the 12-hour form: hour 0 is written as 12 with an a, just as hour 15 above
    // becomes 3 with a p.
    v.set_datetime_fields(1950, 12, 31, 0, 0, 0);
    list.set("j", v);
    // An empty text is written as a pair of quotes, because "k=" at the end of the data would be
    // read as a missing value.
    list.set("k", text_var(""));
    String out;
    list.to_text(out);
    EXPECT_EQ(text(out), "a=+;b=-;c=5;d=-7;e=-1;f=2.5;g='x y';h='it\\'s \\\"so\\\"\\0D\\0A\\\\';"
                         "i=#1/2/2020 3:04:05p#;j=#12/31/1950 12:00:00a#;k=''");
}

TEST(NameValueList, WritingAppendsAndStopsAtANullValue)
{
    NameValueList list;
    list.set("a", Var(1));
    // The null value ends the writing altogether: c comes after it and is missing from the output,
    // although it holds a number.
    list.set("b", Var());
    list.set("c", Var(2));
    // The writer adds a separator only when there is text before it that does not already end in
    // one, so "x=0" and "x=0;" give the same result.
    static const struct {
        std::string before, after;
    } rows[] = {
        {"", "a=1"},
        {"x=0", "x=0;a=1"},
        {"x=0;", "x=0;a=1"},
    };
    for (const auto& row : rows) {
        String out = make(row.before);
        list.to_text(out);
        EXPECT_EQ(text(out), row.after);
    }
}

TEST(NameValueList, QuotesTextsOnlyWhenAsked)
{
    NameValueList list;
    // Quotes now appear only where the text needs them, here because of the semicolon inside. A
    // list with unquoted_values off cannot read the bare form back: "a=x" fails with result 3.
    list.always_quote = 0;
    list.set("a", text_var("plain"));
    list.set("b", text_var("semi;colon"));
    String out;
    list.to_text(out);
    EXPECT_EQ(text(out), "a=plain;b='semi;colon'");
}

TEST(NameValueList, WritesTheSaslResponseForm)
{
    NameValueList list;
    list.set_defaults();
    // The s suffix on the value with the zero byte is needed; without it the std::string would end
    // after "zero".
    static const struct {
        const char* name;
        std::string value;
    } entries[] = {
        {"charset", "utf-8"},      {"username", "chris"},       {"comma", "a,b"},       {"quote", "a\"b"},
        {"blank", " lead"},        {"slash", "back\\slash"},    {"zero", "zero\0byte"s}, {"quotes", "\"q\""},
        {"apostrophe", "it's"},    {"empty", ""},
    };
    for (const auto& e : entries)
        list.set(e.name, text_var(e.value));
    String out;
    // This coding leaves the apostrophe as it is, unlike the constructor's, which puts a backslash
    // in front of it. The zero byte is written as \00.
    list.to_text(out);
    // Every value in one pair of double quotes.
    EXPECT_EQ(text(out), "charset=\"utf-8\",username=\"chris\",comma=\"a,b\",quote=\"a\\\"b\",blank=\" lead\","
                         "slash=\"back\\\\slash\",zero=\"zero\\00byte\",quotes=\"\\\"q\\\"\",apostrophe=\"it's\","
                         "empty=\"\"");
    NameValueList back;
    // The reader needs the same settings; with the constructor's it would look for semicolons and
    // single quotes.
    back.set_defaults();
    EXPECT_EQ(back.parse_text(out), NAME_VALUE_OK);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(back.find(e.name), nullptr);
        EXPECT_EQ(text(back.find(e.name)->text), e.value);
    }
}

TEST(NameValueList, TextsRoundTripInBothSettings)
{
    std::mt19937 rng(42);
    // Contains the quotes, separators and equals sign of both settings, as well as signs and a
    // digit, so that some texts look like numbers or boolean words.
    static const char k_special[] = "'\"\\;,= \r\n\t#+-0";
    for (int settings = 0; settings < 2; ++settings) {
        for (int round = 0; round < 300; ++round) {
            NameValueList list = settings ? sasl_list() : default_list();
            std::vector<std::string> values;
            for (int i = 0; i < 4; ++i) {
                std::string v(rng() % 12, '\0');
                for (char& c : v)
                    c = rng() % 2 ? k_special[rng() % (sizeof k_special - 1)] : static_cast<char>(rng() % 256);
                values.push_back(v);
                // Builds the names v0 to v3, with the terminating zero that the call needs.
                const char name[] = {'v', static_cast<char>('0' + i), 0};
                list.set(name, text_var(v));
            }
            String out;
            list.to_text(out);
            NameValueList back = settings ? sasl_list() : default_list();
            ASSERT_EQ(back.parse_text(out), NAME_VALUE_OK) << text(out);
            for (int i = 0; i < 4; ++i) {
                const char name[] = {'v', static_cast<char>('0' + i), 0};
                const Var* v = back.find(name);
                ASSERT_NE(v, nullptr);
                // The quotes must keep the kind: a text such as "+" or "-0" has to come back as a
                // string, not as a boolean or a number.
                ASSERT_EQ(v->tag, VAR_STRING);
                ASSERT_EQ(text(v->text), values[static_cast<size_t>(i)]) << text(out);
            }
        }
    }
}

TEST(NameValueList, OtherValuesRoundTrip)
{
    NameValueList list;
    Var v;
    list.set("t", Var(true));
    list.set("f", Var(false));
    v.set_int64(INT64_MIN);
    list.set("min", v);
    list.set("r", Var(-0.125));
    // Dates keep their century: a year far from today is not moved.
    v.set_datetime_fields(1950, 6, 15, 10, 20, 30);
    list.set("old", v);
    v.set_datetime_fields(2099, 12, 31, 23, 59, 59);
    list.set("late", v);
    String out;
    list.to_text(out);
    NameValueList back;
    EXPECT_EQ(back.parse_text(out), NAME_VALUE_OK) << text(out);
    // The dump uses the 24-hour clock while the written text uses the 12-hour one, so the dates
    // pass through both forms.
    EXPECT_EQ(dump(back), "t=1:1|f=1:0|min=8:-9223372036854775808|r=11:-0.125|old=14:6/15/1950 10:20:30|"
                          "late=14:12/31/2099 23:59:59");
    EXPECT_EQ(back.find("old")->datetime.date.year, 1950);
    EXPECT_EQ(back.find("late")->datetime.date.year, 2099);
}

// A rational of 2^63 or more is written as its whole digits; it reads back
// as the same rational, never as a wrapped 64-bit integer.
TEST(NameValueList, LargeRationalsRoundTrip)
{
    // The list starts at exactly 2^63, the first whole number beyond a signed 64-bit integer, and
    // ends at the largest finite magnitude.
    const double values[] = {9223372036854775808.0, -18446744073709551616.0, 1e19, 1.2345678901234567e25, 1e300,
                             -std::numeric_limits<double>::max()};
    for (const double d : values) {
        SCOPED_TRACE(d);
        NameValueList list;
        list.set("r", Var(d));
        String out;
        list.to_text(out);
        NameValueList back;
        ASSERT_EQ(back.parse_text(out), NAME_VALUE_OK) << text(out);
        EXPECT_EQ(back.find("r")->tag, VAR_RATIONAL) << text(out);
        // Compared without a tolerance, so the writer has to produce enough digits to identify the
        // double exactly.
        EXPECT_EQ(back.find("r")->rational, d) << text(out);
    }

    // Integer texts: what 64 bits hold is an integer, anything larger the
    // nearest rational (an infinity past the largest).
    static const struct {
        const char* text;
        int tag;
        int64_t integer;
        double rational;
    } rows[] = {
        {"9223372036854775807", VAR_INT64, INT64_MAX, 0},
        {"-9223372036854775808", VAR_INT64, INT64_MIN, 0},
        {"+0009223372036854775807", VAR_INT64, INT64_MAX, 0},
        {"9223372036854775808", VAR_RATIONAL, 0, 9223372036854775808.0},
        {"-9223372036854775809", VAR_RATIONAL, 0, -9223372036854775808.0},
        {"+18446744073709551616", VAR_RATIONAL, 0, 18446744073709551616.0},
        {"99999999999999999999999999", VAR_RATIONAL, 0, 1e26},
    };
    // Leading zeros and a plus sign do not count towards the limit: +0009223372036854775807 is
    // still an integer. One step below the smallest integer the result is a rational, rounded to
    // -2^63.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        NameValueList list;
        String t = make("n="s + r.text);
        ASSERT_EQ(list.parse_text(t), NAME_VALUE_OK);
        const Var* v = list.find("n");
        ASSERT_EQ(v->tag, r.tag);
        // Only the field that belongs to the tag is compared; the other column of the row is a
        // filler.
        if (r.tag == VAR_RATIONAL)
            EXPECT_EQ(v->rational, r.rational);
        else
            EXPECT_EQ(v->integer, r.integer);
    }
    NameValueList huge;
    // This is 10^400, while a double ends near 1.8 * 10^308. The parse still succeeds and the
    // value becomes infinity.
    String t = make("n=1" + std::string(400, '0'));
    ASSERT_EQ(huge.parse_text(t), NAME_VALUE_OK);
    EXPECT_EQ(huge.find("n")->rational, std::numeric_limits<double>::infinity());
}

TEST(NameValueList, ValueCode)
{
    NameValueList list;
    String t = make("it's\r\n");
    // The flag gives the direction: false encodes the text in place and true decodes it, so the
    // second call undoes the first.
    EXPECT_TRUE(list.value_code(t, false));
    EXPECT_EQ(text(t), "it\\'s\\0D\\0A");
    EXPECT_TRUE(list.value_code(t, true));
    EXPECT_EQ(text(t), "it's\r\n");
    // A kind without a codec leaves the text as it is.
    list.coding_kind = 0;
    EXPECT_FALSE(list.value_code(t, false));
    EXPECT_EQ(text(t), "it's\r\n");
}

// ---------------------------------------------------------------------------
// The list as a Serializer

TEST(NameValueList, SerializerPart)
{
    NameValueList list;
    // The flag decides which way the exchange calls work. While it is 1 they store the caller's
    // variables in the table; once it is 0 the same calls fill the variables from it.
    list.saving = 1;
    int count = 3;
    String name = make("x");
    EXPECT_TRUE(list.exchange_int("count", count));
    EXPECT_TRUE(list.exchange_string("name", name));
    EXPECT_EQ(dump(list), "count=6:3|name=12:x");
    // The list is flat, so there is no group to enter and no root to go back to; both calls answer
    // false.
    EXPECT_FALSE(list.begin_group("g"));
    EXPECT_FALSE(list.to_root());

    list.saving = 0;
    int loaded = 0;
    EXPECT_TRUE(list.exchange_int("count", loaded));
    EXPECT_EQ(loaded, 3);
    // An absent name keeps the caller's default.
    int absent = 77;
    EXPECT_FALSE(list.exchange_int("absent", absent));
    EXPECT_EQ(absent, 77);
    Var v(9);
    EXPECT_FALSE(list.value("absent", v));
    EXPECT_EQ(v.as_int(), 9);
    // The variable held an int until now; a value that is found replaces its kind along with its
    // content.
    EXPECT_TRUE(list.value("name", v));
    EXPECT_EQ(text(v.text), "x");
}

// ---------------------------------------------------------------------------
// Matching a String in a stream

TEST(NameValueList, MatchString)
{
    // A match moves the position past the word, and a failure leaves it at the start even when the
    // first bytes agreed, as with a\0b against a\0c. An empty word does not match, and neither
    // does a word that reaches beyond the data. Case counts.
    static const struct {
        std::string data, word;
        int start;
        bool result;
        int position;
    } rows[] = {
        {"abc", "ab", 0, true, 2},
        {"abc", "bc", 1, true, 3},
        {"abc", "abcd", 0, false, 0},
        {"abc", "", 0, false, 0},
        {"abc", "c", 3, false, 3},
        {"a\0b"s, "a\0b"s, 0, true, 3},
        {"a\0b"s, "a\0c"s, 0, false, 0},
        {"abc", "AB", 0, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        MemoryStream m = stream_of(row.data);
        m.position = row.start;
        EXPECT_EQ(m.match_string(make(row.word)), row.result);
        EXPECT_EQ(m.position, row.position);
    }
}

} // namespace
