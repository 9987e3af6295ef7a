/*
 * Checks the helpers that treat CSS as plain text: finding, reading, setting, removing and
 * appending declarations in a list, reading rules from a stream, splitting selector groups, and
 * putting quotes around an attribute value. Tables of literals drive the tests, with str making
 * the String for a call and text_of turning a result back for comparison. Positions are byte
 * offsets, and an end lies one past the last byte. The editing helpers change their String in
 * place, so every row starts from a fresh one.
 */
#include "html/kx_css_text.h"

#include "core/containers/kx_containers.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;

namespace {

String str(const char* s)
{
    String out;
    out.set(s, KX_ALL);
    return out;
}

// An empty String may have a null data pointer, which std::string must not be given, so "" takes
// its place.
std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

TEST(CssText, ValueSkip)
{
    // The skip starts at from and stops on the ';' itself, not after it. In "content: 'a;b'; x: 1"
    // the quote opens at 9, the ';' at 11 is inside it, and the scan ends at 14. A start beyond
    // the end is drawn back to the length, as 5 becomes 1 for "x".
    static const struct {
        const char* list;
        int from;
        int to;
        const char* note;
    } rows[] = {
        {"content: 'a;b'; x: 1", 8, 14, "a ';' inside single quotes"},
        {"content: \"a;b\"; x: 1", 8, 14, "a ';' inside double quotes"},
        {"x: \"a'b;\"; y", 2, 9, "a single quote inside double quotes"},
        {"x: 'a\"b;'; y", 2, 9, "a double quote inside single quotes"},
        {"x: a\\;b; y", 2, 7, "an escaped ';'"},
        {"x: 'a\\';b'; y", 2, 10, "an escaped quote inside quotes"},
        {"x: 1; y: 2", 2, 4, "the first ';'"},
        {"x: 1", 2, 4, "no ';': the end"},
        {"x: 'open; y: 2", 2, 14, "an unclosed quote runs to the end"},
        {"x: a\\", 2, 5, "a backslash at the end stops at the end"},
        {"x", 5, 1, "beyond the end: the end"},
        {"", 0, 0, "empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        int pos = row.from;
        css_value_skip(str(row.list), pos);
        EXPECT_EQ(pos, row.to);
    }
}

TEST(CssText, DeclarationFind)
{
    // A declaration runs from its name to just after its ';', or to the end of the list. Its value
    // starts after the ':' and any blanks and stops before the ';', so blanks at its end belong to
    // it. In "Color : red ; margin:0" the ';' is at 12, which gives 0 to 13 for the declaration
    // and 8 to 12 for the value, "red " with its blank.
    static const struct {
        const char* list;
        const char* name;
        int start, end; // -1: not found
        int value_start, value_end;
        const char* note;
    } rows[] = {
        {"x: 1;  y: 2", "y", 7, 11, 10, 11, "the last declaration, no ';'"},
        {"x: 1;  y: 2", "x", 0, 5, 3, 4, "the end is after the ';'"},
        {"Color : red ; margin:0", "color", 0, 13, 8, 12, "blanks before ';' are in the value"},
        {"  color: red", "COLOR", 2, 12, 9, 12, "leading blanks are not the declaration's"},
        {"color: red; color: blue", "color", 12, 23, 19, 23, "the last one wins"},
        {"a: 'x; color: red'; b: 1", "color", -1, -1, -1, -1, "not a name inside a quoted value"},
        {"junk; color: red", "color", 6, 16, 13, 16, "a piece without ':' is passed over"},
        {"color:", "color", 0, 6, 6, 6, "an empty value"},
        {"color:   ;x: 1", "color", 0, 10, 9, 9, "a blank value"},
        {"color: red", " color ", 0, 10, 7, 10, "the asked name is trimmed"},
        {"border-color: red", "color", -1, -1, -1, -1, "whole names only"},
        {"color", "color", -1, -1, -1, -1, "a name without ':'"},
        {"color: red", "", -1, -1, -1, -1, "an empty name"},
        {"", "color", -1, -1, -1, -1, "an empty list"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const String list = str(row.list);
        int start = -1, end = -1, vs = -1, ve = -1;
        EXPECT_EQ(css_declaration_find(list, row.name, start, end), row.start >= 0);
        // Both finders must agree on whether the name is there, also when the value is empty:
        // "color:" is found, with the value 6 to 6.
        EXPECT_EQ(css_declaration_value_find(list, row.name, vs, ve), row.start >= 0);
        // What the positions hold after a failed search is not checked.
        if (row.start < 0)
            continue;
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
        EXPECT_EQ(vs, row.value_start);
        EXPECT_EQ(ve, row.value_end);
    }
    int start = -1, end = -1;
    // A null name is treated as not found.
    EXPECT_FALSE(css_declaration_find(str("a: 1"), nullptr, start, end));
}

TEST(CssText, ValueGet)
{
    // The value keeps its trailing blank, as "red " shows, and with a repeated name the last one
    // is read.
    static const struct {
        const char* list;
        const char* name;
        const char* value; // null: not found
    } rows[] = {
        {"Color : red ; margin:0", "color", "red "},
        {"Color : red ; margin:0", "margin", "0"},
        {"background: url('a;b.png'); color: red", "background", "url('a;b.png')"},
        {"font-family: \"A;B\", serif", "FONT-FAMILY", "\"A;B\", serif"},
        {"x: 1; x: 2;", "x", "2"},
        {"x: 1", "y", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        // The preset text shows that a failed lookup leaves the caller's String as it was.
        String value = str("untouched");
        EXPECT_EQ(css_declaration_value_get(str(row.list), row.name, value), row.value != nullptr);
        EXPECT_EQ(text_of(value), row.value ? row.value : "untouched");
    }
}

TEST(CssText, ValueSet)
{
    // The result is true only when a declaration was added; replacing one gives false, and so does
    // a null or blank name, which changes nothing. Replacing swaps just the value range: in "Color
    // : red ; x: 1" that is "red " with its blank, so "blue" ends up right before the ';' and the
    // name keeps its spelling. Of repeated names the last is changed, since that is the one in
    // force.
    static const struct {
        const char* list;
        const char* name;
        const char* value;
        const char* result;
        bool appended;
    } rows[] = {
        {"color: red", "margin", "1px", "color: red; margin: 1px", true},
        {"color: red;", "color", "blue", "color: blue;", false},
        {"Color : red ; x: 1", "color", "blue", "Color : blue; x: 1", false},
        {"x: 1; x: 2", "x", "3", "x: 1; x: 3", false},
        {"", "color", "red", "color: red", true},
        {"color: red;  \r\n", "margin", "0", "color: red; margin: 0", true},
        {"a: 1", "", "x", "a: 1", false},
        {"a: 1", "  ", "x", "a: 1", false},
        {"a: 1", nullptr, "x", "a: 1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        String list = str(row.list);
        EXPECT_EQ(css_declaration_value_set(list, row.name, str(row.value)), row.appended);
        EXPECT_EQ(text_of(list), row.result);
    }
}

TEST(CssText, Remove)
{
    // The declaration goes together with its ';' and the blanks after it, but what stands before
    // it stays, so "y: 2; x: 1" becomes "y: 2; " with the separator left at the end. One call
    // removes one declaration, the last of that name: the earlier "x: 1" remains and takes effect
    // again.
    static const struct {
        const char* list;
        const char* name;
        const char* result;
    } rows[] = {
        {"x: 1;  y: 2", "x", "y: 2"},
        {"y: 2; x: 1", "x", "y: 2; "},
        {"x: 1", "X", ""},
        {"a: 1; x: 1; x: 2", "x", "a: 1; x: 1; "},
        {"x: 1;\r\n\tb: 2", "x", "b: 2"},
        {"a: 1; b: 2", "c", "a: 1; b: 2"},
        {"a: 1", nullptr, "a: 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        String list = str(row.list);
        css_declaration_remove(list, row.name);
        EXPECT_EQ(text_of(list), row.result);
    }
}

TEST(CssText, Append)
{
    // Trailing blanks are cut and a ';' is added only if the list does not end in one, so the
    // parts are always joined by a single "; ". A list of blanks counts as empty and gets no
    // separator. An empty text changes nothing, not even the blanks at the end.
    static const struct {
        const char* list;
        const char* text;
        const char* result;
    } rows[] = {
        {"a: 1", "b: 2", "a: 1; b: 2"},
        {"a: 1;", "b: 2", "a: 1; b: 2"},
        {"a: 1; \r\n", "b: 2", "a: 1; b: 2"},
        {"color: red", "margin: 0", "color: red; margin: 0"},
        {"", "b: 2", "b: 2"},
        {" \t", "b: 2", "b: 2"},
        {"a: 1  ", "", "a: 1  "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        String list = str(row.list);
        css_declarations_append(list, str(row.text));
        EXPECT_EQ(text_of(list), row.result);
    }
}

// Every rule read from a sheet until the reader says false; an at-rule
// shows as "@..." with no body.
std::vector<std::string> rules_of(const char* sheet)
{
    // The reader moves on through the stream with each call, so one stream serves the whole loop.
    MemoryStream stream;
    stream.data = str(sheet);
    std::vector<std::string> out;
    String selector, body;
    while (css_rule_read(stream, selector, body)) {
        out.push_back(text_of(selector) + "|" + text_of(body));
        // Stops the loop if the reader should never return false; the sheets here hold three rules
        // at most.
        if (out.size() > 100)
            break;
    }
    return out;
}

TEST(CssText, RuleRead)
{
    using V = std::vector<std::string>;
    // Selector and body are trimmed and shown with '|' between them. An at-rule block ends at the
    // brace that closes it, counting nested ones, so the first '}' in the "@media print" row does
    // not end it. At the end of the sheet the two kinds differ: an open at-rule is still delivered
    // with the rest of the text, but a plain rule without its '}' is not delivered at all.
    static const struct {
        const char* sheet;
        V rules;
        const char* note;
    } rows[] = {
        {"/* c */ p, td { color: red }", {"p, td|color: red"}, "a comment before the rule"},
        {"@media print { p { x: 1 } } q {}", {"@media print { p { x: 1 } }|", "q|"}, "an at-rule block whole"},
        {"@import url(a.css);\n@charset \"x\";p{a:b}", {"@import url(a.css);|", "@charset \"x\";|", "p|a:b"},
         "at-rule statements end at ';'"},
        {" /*a*/ /*b*/\n h1{x:1}/*c*/h2 {\n y:2; }\n", {"h1|x:1", "h2|y:2;"}, "comments and blanks between rules"},
        {"@font-face { src: x } p{}", {"@font-face { src: x }|", "p|"}, "an at-rule with a block"},
        {"@media x { p {", {"@media x { p {|"}, "an unclosed at-rule ends with the sheet"},
        {"p { a: /* in */ b }", {"p|a: /* in */ b"}, "a comment inside a block stays"},
        {"p { a: b } q { c: d", {"p|a: b"}, "a missing '}' ends the reading"},
        {"p a: b } q {}", {"p a: b } q|"}, "the selector runs to the first '{'"},
        {"p {} /* open", {"p|"}, "an unclosed comment ends the reading"},
        {"   ", {}, "nothing but blanks"},
        {"", {}, "empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(rules_of(row.sheet), row.rules);
    }
}

TEST(CssText, SelectorsSplit)
{
    using V = std::vector<std::string>;
    // Empty parts are dropped and blanks are trimmed at the ends only, so "a > b" keeps its inner
    // blanks.
    static const struct {
        const char* group;
        V parts;
    } rows[] = {
        {"p, td ,, h1 ", {"p", "td", "h1"}},
        {"a > b,c d", {"a > b", "c d"}},
        {"\tp\r\n", {"p"}},
        {" , ,", {}},
        {"", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.group);
        Vector<String> list;
        // The old entry must be gone afterwards: the split replaces the list's content and does
        // not add to it.
        list.add(str("left over"));
        css_selectors_split(str(row.group), list);
        V parts;
        for (int i = 0; i < list.count; ++i)
            parts.push_back(text_of(*list.at(i)));
        EXPECT_EQ(parts, row.parts);
    }
}

TEST(CssText, AttributeQuote)
{
    // The enclosing quotes are part of the result. Double quotes are the usual choice; single ones
    // are taken when the value holds a double quote and no single one. With both inside, double
    // quotes enclose the value and each inner one becomes &quot;.
    static const struct {
        const char* value;
        const char* quoted;
    } rows[] = {
        {"a\"b", "'a\"b'"},
        {"ab", "\"ab\""},
        {"it's", "\"it's\""},
        {"", "\"\""},
        // With both quotes neither can enclose it as it is.
        {"a\"b'c", "\"a&quot;b'c\""},
        {"\"' onmouseover='x", "\"&quot;' onmouseover='x\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        String value = str(row.value);
        html_attr_quote(value);
        EXPECT_EQ(text_of(value), row.quoted);
    }
}

} // namespace
