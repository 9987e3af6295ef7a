#include "message/kx_spam.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

std::string normalized(const std::string& text, bool keep_blanks)
{
    String s = s8(text);
    spam_text_normalize(s, keep_blanks);
    return str(s);
}

TEST(SpamLookalike, TableCountsAndTellingRows)
{
    // The table's shape: how many bytes fold to each result.
    std::map<char, int> counts;
    for (int c = 0; c < 256; c++)
        counts[lookalike_fold(static_cast<char>(c))]++;
    const std::map<char, int> expected = {
        {' ', 109}, {'a', 18}, {'b', 3}, {'c', 6}, {'d', 3}, {'e', 11}, {'f', 3}, {'g', 2}, {'h', 2},
        {'i', 22},  {'j', 2},  {'k', 2}, {'m', 2}, {'n', 4}, {'o', 19}, {'p', 3}, {'q', 2}, {'r', 3},
        {'s', 6},   {'t', 4},  {'u', 11}, {'v', 2}, {'w', 2}, {'x', 4}, {'y', 7}, {'z', 4},
    };
    EXPECT_EQ(counts, expected);

    struct Row {
        int byte;
        char result;
    };
    static const Row k_rows[] = {
        {'l', 'i'}, {'L', 'i'}, {'1', 'i'}, {'!', 'i'}, {'/', 'i'},  {'|', 'i'},  {'[', 'i'},  {']', 'i'},
        {'0', 'o'}, {'@', 'a'}, {'$', 's'}, {'+', 't'}, {'2', ' '},  {'9', ' '},  {'\\', ' '}, {0x80, 'e'},
        {0xDF, 'b'}, {0xD7, 'x'}, {0xFF, 'y'}, {0xDE, ' '}, {0xF7, ' '}, {0xA0, ' '}, {0x8A, 's'}, {0xFE, 'p'},
    };
    for (const Row& r : k_rows)
        EXPECT_EQ(lookalike_fold(static_cast<char>(r.byte)), r.result) << "byte " << r.byte;
}

TEST(SpamNormalize, DisguisedWords)
{
    struct Case {
        const char* text;
        bool keep_blanks;
        const char* expected;
    };
    static const Case k_cases[] = {
        {"Ca$h \\/iagra!", false, "cashviagrai"},
        {"Ca$h \\/iagra!", true, "cash viagrai"},
        {"L1ttle", false, "iittie"},
        // keep_blanks lower-cases letters as they are: 'L' stays an 'l'.
        {"L1ttle", true, "little"},
        {"C @ $ H", false, "cash"},
        {"23456789 ,.;:-_()", false, ""},
        {"a  \t\r\n  b", true, "a b"},
        {"\\", false, ""},
        {"\\/", false, "v"},
        {"", false, ""},
        {"\xC9l\xE8ve", false, "eieve"},
    };
    for (const Case& c : k_cases)
        EXPECT_EQ(normalized(c.text, c.keep_blanks), c.expected) << c.text << " keep " << c.keep_blanks;
}

TEST(CurseTree, InsertCountsAndKeepsFirstValue)
{
    CurseTree tree;
    const uint32_t one = 1, two = 2;
    tree.insert("cash", KX_ALL, &one);
    tree.insert("cash", KX_ALL, &two);
    EXPECT_EQ(tree.entry_count, 1);
    int len = 0;
    uint32_t* v = tree.match_at("cashx", 5, &len);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, 1u);
    EXPECT_EQ(len, 4);

    // Phrases that share a prefix, sort below and above the root, and end
    // inside one another.
    tree.insert("cas", 3, &two);
    tree.insert("abc", 3, nullptr);
    tree.insert("zed", 3, &one);
    EXPECT_EQ(tree.entry_count, 4);
    EXPECT_EQ(*tree.match_at("zed", KX_ALL, nullptr), 1u);
    EXPECT_EQ(*tree.match_at("abc", KX_ALL, nullptr), 0u);
    EXPECT_EQ(tree.match_at("ab", KX_ALL, nullptr), nullptr);
    EXPECT_EQ(tree.match_at("", KX_ALL, nullptr), nullptr);
    // The shortest phrase at a position wins.
    EXPECT_EQ(*tree.match_at("cash", 4, &len), 2u);
    EXPECT_EQ(len, 3);
    // Bytes above 0x7F sort below ASCII (signed keys) and still match.
    tree.insert("\xE9t\xE9", 3, &two);
    EXPECT_EQ(*tree.match_at("\xE9t\xE9!", 4, &len), 2u);

    // The empty phrase has a slot of its own and counts once.
    tree.insert("", 0, &one);
    tree.insert("", 0, &two);
    EXPECT_EQ(tree.entry_count, 6);
    ASSERT_TRUE(tree.empty_value);
    EXPECT_EQ(*tree.empty_value, 1u);

    tree.clear();
    EXPECT_EQ(tree.entry_count, 0);
    EXPECT_EQ(tree.match_at("cash", 4, nullptr), nullptr);
    EXPECT_EQ(tree.find_next("cash", 4, nullptr, nullptr), nullptr);
    // A cleared tree takes new phrases from the start.
    tree.insert("q", 1, &two);
    EXPECT_EQ(*tree.match_at("q", 1, nullptr), 2u);
}

TEST(CurseTree, FindNext)
{
    CurseTree tree;
    const uint32_t a = 7, b = 9;
    tree.insert("cash", KX_ALL, &a);
    tree.insert("cas", KX_ALL, &b);
    String matched;
    int position = 0;
    uint32_t* v = tree.find_next("xcashx", KX_ALL, &matched, &position);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, 9u);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(str(matched), "cas");

    // Walking on from after the match finds nothing more.
    position += matched.length;
    EXPECT_EQ(tree.find_next("xcashx", KX_ALL, &matched, &position), nullptr);
    // A start beyond the text.
    position = 10;
    EXPECT_EQ(tree.find_next("xcashx", 6, nullptr, &position), nullptr);

    // An empty tree never reads the text (a null text would crash it).
    CurseTree empty;
    EXPECT_EQ(empty.find_next(nullptr, 100, nullptr, nullptr), nullptr);
}

TEST(CurseTree, LongPhraseFreesWithoutRecursion)
{
    // A chain a million nodes deep: freeing it recursively would overflow
    // the stack.
    std::string phrase(1000000, 'a');
    CurseTree tree;
    tree.insert(phrase.data(), static_cast<int>(phrase.size()), nullptr);
    int len = 0;
    ASSERT_NE(tree.match_at(phrase.data(), static_cast<int>(phrase.size()), &len), nullptr);
    EXPECT_EQ(len, 1000000);
}

} // namespace
