/*
 * Checks how a search expression is parsed into a tree of KeywordPhrase nodes and how that tree is
 * evaluated against a text. Results are three-valued: 0 for no, 2 for yes and 1 for unknown, which
 * is what an expression without words gives. search_terms_parse clears the root and fills it from
 * a stream, and its return value tells whether there is something to search for; the evaluation
 * then works from the tree and the text.
 */
#include "core/search/kx_search_expr.h"

#include "core/streams/kx_stream.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

MemoryStream stream_of(const std::string& bytes)
{
    MemoryStream m;
    m.data.set(bytes.data(), static_cast<int>(bytes.size()));
    return m;
}

std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

// Once values other than 0 and 2 are reduced to 1, "and" is the smaller operand and "or" the
// larger: 5 with 2 gives 1 and 2.
TEST(SearchExpr, ThreeValuedLogic)
{
    struct Row {
        int a;
        int b;
        int and_;
        int or_;
    };
    static const Row rows[] = {
        {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 1, 1, 1}, {1, 2, 1, 2},
        {2, 2, 2, 2}, {2, 0, 0, 2}, {5, 2, 1, 2}, {-1, 0, 0, 1}, {-1, 2, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + "," + std::to_string(row.b));
        EXPECT_EQ(tristate_and(row.a, row.b), row.and_);
        EXPECT_EQ(tristate_or(row.a, row.b), row.or_);
    }
    struct Single {
        int a;
        int not_;
        int normalized;
    };
    // tristate_not treats large and negative values differently: 7 gives 1 but -3 gives 2,
    // although both normalize to 1.
    static const Single singles[] = {{0, 2, 0}, {1, 1, 1}, {2, 0, 2}, {-3, 2, 1}, {7, 1, 1}};
    for (const Single& row : singles) {
        SCOPED_TRACE(row.a);
        EXPECT_EQ(tristate_not(row.a), row.not_);
        EXPECT_EQ(tristate_normalize(row.a), row.normalized);
    }
}

// Words side by side must both occur, in any order and case, and "or" binds tighter than that: "a
// or b c" means (a or b) and c, so "a" alone gives 0.
TEST(SearchExpr, EvaluationTable)
{
    struct Row {
        const char* expression;
        const char* text;
        int expected;
    };
    static const Row rows[] = {
        {"apple orange", "An APPLE and an Orange", 2},
        {"apple orange", "apple pie", 0},
        {"apple or orange", "orange juice", 2},
        {"apple or orange", "pear", 0},
        {"apple -pie", "apple tart", 2},
        {"apple -pie", "Apple Pie", 0},
        {"\"green apple\"", "a GREEN apple", 2},
        {"\"green apple\"", "an apple, green", 0},
        {"\"say \"\"hi\"\"\"", "they say \"hi\" twice", 2},
        {"\"say \"\"hi\"\"\"", "they say hi", 0},
        {"(red or green) apple", "green apple", 2},
        {"(red or green) apple", "red", 0},
        {"(red or green) apple", "apple", 0},
        {"a or b c", "a", 0}, // (a or b) and c
        {"a or b c", "b c", 2},
        {"a and b", "a b", 2},
        {"a and b", "a", 0},
        {"apple, pear", "pear apple", 2},
        {"apple, pear", "apple", 0},
        {"apple OR orange", "apple", 0}, // OR in capitals is a word
        {"apple or\torange", "apple", 0}, // the joiner is "or " with a space
        {"+apple", "apple", 2},
        {"-apple", "pear", 2},
        {"-apple", "apple", 0},
        {"+-apple", "apple", 0},
        {"-(a b)", "a", 2},
        {"-(a b)", "a b", 0},
        {"() apple", "apple", 2},     // an empty group is dropped
        {"(x", "x", 2},               // a group left open ends with the text
        {"a) b", "a", 2},             // a ')' ends the expression
        {"\"\" a", "a", 2},           // an empty phrase is dropped
        {"\"unclosed phrase", "an unclosed phrase", 2},
        {"", "anything", 1},          // no words: unknown, not a match
        {"()", "anything", 1},
        {" , ,", "anything", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.expression) + " on " + row.text);
        MemoryStream in = stream_of(row.expression);
        KeywordPhrase root;
        // The parse returns false for the rows without words, the ones that evaluate to 1.
        EXPECT_EQ(search_terms_parse(root, in), row.expected != 1);
        EXPECT_EQ(search_group_evaluate(root, row.text, KX_ALL), row.expected);
    }
}

TEST(SearchExpr, ParsedTree)
{
    MemoryStream in = stream_of("  +a -b or (c, d) \"e f\"and g");
    KeywordPhrase root;
    root.add_new()->text.set("stale", 5); // cleared by the parse
    ASSERT_TRUE(search_terms_parse(root, in));
    // The comma and the words "or" and "and" make no nodes; the parentheses make one that holds c
    // and d.
    ASSERT_EQ(root.count, 5);
    EXPECT_EQ(text(root.at(0)->text), "a");
    EXPECT_EQ(root.at(0)->mode, 2);
    EXPECT_EQ(text(root.at(1)->text), "b");
    // Mode 0 marks a term that must be absent, so evaluating this node on "abc" gives 0.
    EXPECT_EQ(root.at(1)->mode, 0);
    // The joiner is kept on the node to its left.
    EXPECT_EQ(root.at(1)->or_next, 1);
    const KeywordPhrase& group = *root.at(2);
    EXPECT_EQ(group.count, 2);
    EXPECT_EQ(group.text.length, 0);
    EXPECT_EQ(text(group.at(0)->text), "c");
    EXPECT_EQ(text(group.at(1)->text), "d");
    EXPECT_EQ(text(root.at(3)->text), "e f");
    // The "and" directly after the closing quote is read as a joiner and leaves this at 0.
    EXPECT_EQ(root.at(3)->or_next, 0);
    EXPECT_EQ(text(root.at(4)->text), "g");
    EXPECT_FALSE(in.more());

    // Evaluating one node, and a text given by length.
    EXPECT_EQ(search_term_evaluate(*root.at(1), "abc", KX_ALL), 0);
    EXPECT_EQ(search_term_evaluate(*root.at(1), "abc", 1), 2); // only "a" is searched
    EXPECT_EQ(search_term_evaluate(group, "x d c", KX_ALL), 2);
}

TEST(SearchExpr, ParsingStopsAfterTheClosingParenthesis)
{
    MemoryStream in = stream_of("a b) c");
    KeywordPhrase root;
    ASSERT_TRUE(search_terms_parse(root, in));
    EXPECT_EQ(root.count, 2);
    // The closing parenthesis itself is taken, so a caller can go on reading from " c".
    EXPECT_EQ(in.position, 4);
}

TEST(SearchExpr, NestingIsLimited)
{
    auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '(') + "word" + std::string(static_cast<size_t>(depth), ')');
    };
    {
        MemoryStream in = stream_of(nested(k_search_expr_max_depth));
        KeywordPhrase root;
        ASSERT_TRUE(search_terms_parse(root, in));
        EXPECT_EQ(search_group_evaluate(root, "a word", KX_ALL), 2);
    }
    // Deeper nesting, down to hostile depths, fails the parse and leaves an
    // empty root.
    for (int depth : {k_search_expr_max_depth + 1, 1000000}) {
        SCOPED_TRACE(depth);
        // The word before the deep group is valid by itself, so an empty root shows that a failed
        // parse keeps no partial result.
        MemoryStream in = stream_of("first " + nested(depth));
        KeywordPhrase root;
        EXPECT_FALSE(search_terms_parse(root, in));
        EXPECT_EQ(root.count, 0);
        // The emptied root evaluates to unknown rather than to a match.
        EXPECT_EQ(search_group_evaluate(root, "first word", KX_ALL), 1);
    }
}

} // namespace
