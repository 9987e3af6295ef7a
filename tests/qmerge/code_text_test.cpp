// Finding merge code in template texts: openers past runs of brackets, the
// plain stretches between blocks, the caret tests and function names.

#include "qmerge/qmerge_code_text.h"

#include <gtest/gtest.h>

#include <string>

using kx::String;
using namespace ostrel;

namespace {

String text_of(const char* s)
{
    String t;
    t.append_bytes(s, int(std::char_traits<char>::length(s)));
    return t;
}

std::string out_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

std::u16string units_of(const char* s)
{
    std::u16string u;
    for (; *s; ++s)
        u.push_back(char16_t(static_cast<unsigned char>(*s)));
    return u;
}

} // namespace

TEST(QMergeCodeText, OpenersSkipRunsOfThreeOrMoreBrackets)
{
    const struct {
        const char* text;
        int from;
        int found;
    } cases[] = {
        {"a[[[b]]", 0, -1},      {"a[[[b [[c]]", 0, 6}, {"[[x]]", 0, 0}, {"[[x]]", 1, -1},
        {"a[[[[[[b[[c]]", 0, 8}, {"", 0, -1},           {"[", 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qmerge_code_open_find(text_of(c.text), c.from), c.found) << c.text;
    EXPECT_EQ(qmerge_code_close_find(text_of("[[x = \"]]\" ]]"), 2), 11);
    EXPECT_EQ(qmerge_code_close_find(text_of("[[x = \"]]"), 2), -1);
}

TEST(QMergeCodeText, PlainSpansLieBetweenBlocks)
{
    const struct {
        const char* text;
        int start, end;
        int plain_start, plain_end;
    } cases[] = {
        {"x[[a]]y", 0, 7, 0, 1},   {"x[[a]]y", 1, 7, 6, 7},    {"[[a", 0, 3, 3, 3},
        {"plain", 0, 5, 0, 5},     {"[[a]][[b]]z", 0, 11, 10, 11}, {"[[a]]", 0, 5, 5, 5},
        {"[[\"]]\"]]q", 0, 9, 8, 9},
    };
    for (const auto& c : cases) {
        int start = c.start, end = c.end;
        qmerge_plain_span(text_of(c.text), start, end);
        EXPECT_EQ(start, c.plain_start) << c.text << " from " << c.start;
        EXPECT_EQ(end, c.plain_end) << c.text << " from " << c.start;
    }
}

TEST(QMergeCodeText, InsideCodeInBothWidths)
{
    const String t = text_of("ab[[c]]d");
    const std::u16string u = units_of("ab[[c]]d");
    for (int pos : {3, 4, 5}) {
        EXPECT_TRUE(qmerge_inside_code(t, pos)) << pos;
        EXPECT_TRUE(qmerge_inside_code(u, pos)) << pos;
    }
    for (int pos : {0, 2, 6, 7, 8, 100, -1}) {
        EXPECT_FALSE(qmerge_inside_code(t, pos)) << pos;
        EXPECT_FALSE(qmerge_inside_code(u, pos)) << pos;
    }
    // A closer inside a quoted text does not end the block; a run of three
    // brackets opens nothing.
    const String quoted = text_of("[[x = \"]]\" y]] z");
    EXPECT_TRUE(qmerge_inside_code(quoted, 9));
    EXPECT_TRUE(qmerge_inside_code(quoted, 12));
    EXPECT_FALSE(qmerge_inside_code(quoted, 15));
    EXPECT_FALSE(qmerge_inside_code(text_of("a[[[b]]] c"), 5));
    // A quote left open runs to the end.
    EXPECT_TRUE(qmerge_inside_code(text_of("[[\"]] x"), 7));
}

TEST(QMergeCodeText, FunctionAtTheCaret)
{
    const String t = text_of("x = max(y)");
    EXPECT_EQ(out_of(qmerge_function_at(t, 8)), "max");
    EXPECT_EQ(qmerge_function_at(t, 9).length, 0);
    EXPECT_EQ(out_of(qmerge_function_at(t, 5)), "max");
    EXPECT_EQ(qmerge_function_at(t, 0).length, 0);
    EXPECT_EQ(qmerge_function_at(text_of("(("), 1).length, 0);
    EXPECT_EQ(qmerge_function_at(String(), 0).length, 0);
}

TEST(QMergeCodeText, NamesWithBlanksAreBraced)
{
    const struct {
        const char* name;
        const char* result;
    } cases[] = {{"First Name", "{First Name}"}, {"FirstName", "FirstName"}, {"a-b", "{a-b}"},
                 {"a/b", "{a/b}"},               {"", ""}};
    for (const auto& c : cases) {
        String n = text_of(c.name);
        qmerge_name_brace(n);
        EXPECT_EQ(out_of(n), c.result);
    }
    EXPECT_TRUE(qmerge_text_has_code("a[[b"));
    EXPECT_FALSE(qmerge_text_has_code("a[b["));
    EXPECT_FALSE(qmerge_text_has_code(nullptr));
    EXPECT_TRUE(qmerge_text_has_code_w(u"[["));
    EXPECT_FALSE(qmerge_text_has_code_w(u""));
}

TEST(QMergeCodeText, OperatorCodesAndBlockKeywords)
{
    const struct {
        const char* text;
        int code;
    } rows[] = {{"=", 1},  {"!=", 2}, {"<=", 3}, {"=<", 3}, {">=", 4}, {"=>", 4},
                {"<", 5},  {">", 6},  {"==", -1}, {" =", -1}, {"", -1}, {"<>", -1}};
    for (const auto& r : rows)
        EXPECT_EQ(relational_operator_code(r.text), r.code) << r.text;
    EXPECT_EQ(relational_operator_code(nullptr), -1);
    EXPECT_STREQ(qmerge_block_keyword(1), "IF");
    EXPECT_STREQ(qmerge_block_keyword(2), "WHILE");
    EXPECT_STREQ(qmerge_block_keyword(3), "DO");
    EXPECT_STREQ(qmerge_block_keyword(4), "ELSEIF");
    EXPECT_STREQ(qmerge_block_keyword(0), "");
    EXPECT_STREQ(qmerge_block_keyword(5), "");
}
