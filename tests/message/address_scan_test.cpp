// The list splitter and the comment remover against straightforward
// reference scans (each restarting from the text's start, from the split
// point or from where a quoted string or comment opens), on tricky and
// random texts, and on hostile sizes that those reference scans would take
// minutes over.

#include "message/kx_email_address.h"
#include "message/kx_email_address_internal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr size_t npos = std::string::npos;

template <class S>
unsigned unit_of(typename S::value_type c)
{
    return static_cast<std::make_unsigned_t<typename S::value_type>>(c);
}

// --- Reference scans ---

template <class S>
size_t ref_find_unquoted(const S& t, unsigned c, size_t start = 0)
{
    bool quoted = false;
    for (size_t i = start; i < t.size(); ++i) {
        const unsigned u = unit_of<S>(t[i]);
        if (quoted && u == '\\') {
            ++i;
            continue;
        }
        if (u == '"')
            quoted = !quoted;
        else if (!quoted && u == c)
            return i;
    }
    return npos;
}

bool ref_is_blank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool ref_is_space_tab(unsigned c) { return c == ' ' || c == '\t'; }

void ref_trim(std::string& t)
{
    size_t a = 0;
    while (a < t.size() && ref_is_blank(static_cast<unsigned char>(t[a])))
        ++a;
    size_t b = t.size();
    while (b > a && ref_is_blank(static_cast<unsigned char>(t[b - 1])))
        --b;
    t = t.substr(a, b - a);
}

size_t ref_group_colon(const std::string& t)
{
    const size_t colon = ref_find_unquoted(t, ':');
    if (colon == npos)
        return npos;
    const size_t at = ref_find_unquoted(t, '@');
    const size_t lt = ref_find_unquoted(t, '<');
    return (at == npos || colon < at) && (lt == npos || colon < lt) ? colon : npos;
}

// The bytes inside quoted strings and comments, each found by searching
// for its end from where it opens: a backslash quotes the byte after it, a
// quote that nothing closes is text, so is a '(' that nothing closes.
std::vector<bool> ref_hidden(const std::string& t)
{
    std::vector<bool> hidden(t.size(), false);
    size_t i = 0;
    while (i < t.size()) {
        const unsigned c = static_cast<unsigned char>(t[i]);
        if (c == '\\') {
            i += 2;
            continue;
        }
        size_t close = npos;
        if (c == '"') {
            for (size_t j = i + 1; j < t.size() && close == npos; ++j) {
                if (t[j] == '\\')
                    ++j;
                else if (t[j] == '"')
                    close = j;
            }
        } else if (c == '(') {
            int depth = 0;
            for (size_t j = i; j < t.size() && close == npos; ++j) {
                if (t[j] == '\\')
                    ++j;
                else if (t[j] == '(')
                    ++depth;
                else if (t[j] == ')' && --depth == 0)
                    close = j;
            }
        }
        if (close == npos) {
            ++i;
            continue;
        }
        for (size_t k = i; k <= close && k < t.size(); ++k)
            hidden[k] = true;
        i = close + 1;
    }
    return hidden;
}

// Looks for a closing ';' from every split point to the end of the text.
std::vector<std::string> ref_split(const std::string& t)
{
    std::vector<std::string> out;
    const std::vector<bool> hidden = ref_hidden(t);
    size_t from = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
        const unsigned c = i < t.size() ? static_cast<unsigned char>(t[i]) : 0;
        if (i < t.size() && (hidden[i] || (c != ',' && c != ';' && c != '\r' && c != '\n' && c != 0)))
            continue;
        std::string part = t.substr(from, i - from);
        const size_t colon = ref_group_colon(part);
        if (colon != npos && (c == ';' || ref_find_unquoted(t, ';', i) != npos))
            part.erase(0, colon + 1);
        ref_trim(part);
        if (!part.empty())
            out.push_back(part);
        from = i + 1;
    }
    return out;
}

// Finds the first comment from the start again after each one it erases.
template <class S>
void ref_remove_comments(S& t)
{
    for (;;) {
        const size_t open = ref_find_unquoted(t, '(');
        if (open == npos)
            return;
        int depth = 0;
        size_t close = npos;
        for (size_t i = open; i < t.size() && close == npos; ++i) {
            const unsigned u = unit_of<S>(t[i]);
            if (u == '\\')
                ++i;
            else if (u == '(')
                ++depth;
            else if (u == ')' && --depth == 0)
                close = i;
        }
        if (close == npos) {
            t.resize(open);
            return;
        }
        t.erase(open, close - open + 1);
        if (open > 0 && open < t.size() && ref_is_space_tab(unit_of<S>(t[open - 1])) &&
            ref_is_space_tab(unit_of<S>(t[open])))
            t.erase(open, 1);
    }
}

// --- Helpers ---

std::vector<std::string> split(const std::string& t, int* count = nullptr)
{
    String s;
    s.set(t.data(), static_cast<int>(t.size()));
    Vector<String> list;
    const int n = address_list_split(s, list);
    if (count)
        *count = n;
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(std::string(list.at(i)->data ? list.at(i)->data : "", static_cast<size_t>(list.at(i)->length)));
    return out;
}

template <class S>
S removed(S t)
{
    address_remove_comments(t);
    return t;
}

template <class S>
S random_text(std::mt19937& rng, const S& alphabet, size_t max_length)
{
    std::uniform_int_distribution<size_t> length(0, max_length);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    S t;
    for (size_t n = length(rng); n > 0; --n)
        t.push_back(alphabet[pick(rng)]);
    return t;
}

// --- List splitting ---

TEST(AddressScan, SplitMatchesReferenceOnTrickyLists)
{
    const std::vector<std::string> cases = {
        "",
        "Friends: a@example.com, b@example.com;",
        "Friends: a@example.com, b@example.com",
        "Friends: a@example.com, b@example.com\r\nc@example.com;",
        "a:b@c.de, x:y@z.de",
        "a:b@c.de, x:y@z.de, \"q;\"",
        // Backslashes inside quotes, and quotes that nothing closes.
        "g: a@b.cd, \"x\\\";\" ;",
        "g: a@b.cd, \"x\\\"\" ;",
        "g: a@b.cd, \"x\\\"\", tail",
        "g: a@b.cd, \"unclosed ; \\",
        "g: a@b.cd, \"\\\\\";",
        "g: a@b.cd,\\\";",
        // The ';' scan starts unquoted at the split point although an odd
        // number of backslashed quotes stands before it.
        "\"a\\\"b\" g: a@b.cd, \"c;\"",
        "g: \"x\\\", a@b.cd\", y;",
        "g: a@b.cd, <h:i@j.kl>;",
        "g <x>: a@b.cd, h;",
        "\"g:\" a@b.cd, h;",
        "a:;b:;c:;",
        ":,:;",
        std::string("g: a@b.cd\0h: c@d.ef;", 21),
        std::string("g: a@b.cd,\"\0;\"", 15),
        "g: a@b.cd,,,;;;,,\r\n",
        "Re: Ann <b@example.com>, c@example.com",
        "Friends: a@example.com, Ann <b@example.com>; undisclosed-recipients:;, c@example.com",
        // Separators inside comments, nested and escaped parentheses, a
        // parenthesis or quote that nothing closes.
        "x@example.com (Doe, Jane), y@example.com",
        "John (Johnny, J.) Doe <j@example.com>; a@b.cd",
        "x@example.com (nested (a, b) c), y@example.com",
        "x@example.com (a\\) b, c) , d@example.com",
        "x@example.com (oops, y@example.com",
        "x@example.com) b, y@example.com",
        "\"(\" a@b.cd, (\"x, y\") c@d.ef",
        "\"unclosed a@x.example, b@y.example",
        "\"Doe \\\"J, x\\\" y\" <jd@example.com>, e@f.gh",
    };
    for (const std::string& t : cases)
        EXPECT_EQ(split(t), ref_split(t)) << testing::PrintToString(t);
}

TEST(AddressScan, SplitMatchesReferenceOnRandomLists)
{
    std::mt19937 rng(20240611);
    const std::string alphabet("ab@.:;;,,\"\"\\\\<> \r\n\0()", 21);
    for (int round = 0; round < 20000; ++round) {
        const std::string t = random_text(rng, alphabet, 40);
        int count = -1;
        const std::vector<std::string> got = split(t, &count);
        ASSERT_EQ(got, ref_split(t)) << testing::PrintToString(t);
        ASSERT_EQ(count, static_cast<int>(got.size()));
    }
}

TEST(AddressScan, SplitHandlesAHostileGroupList)
{
    // Every entry looks like a group's first member and the closing ';'
    // stands at the very end.
    std::string t;
    for (int i = 0; i < 200000; ++i)
        t += "a:b@c.de,";
    t += ";";
    int count = 0;
    const std::vector<std::string> parts = split(t, &count);
    ASSERT_EQ(count, 200000);
    EXPECT_EQ(parts.front(), "b@c.de");
    EXPECT_EQ(parts.back(), "b@c.de");

    // Without any ';' the names stay.
    t.pop_back();
    const std::vector<std::string> open_group = split(t);
    ASSERT_EQ(open_group.size(), 200000u);
    EXPECT_EQ(open_group.back(), "a:b@c.de");
}

TEST(AddressScan, ListsOfParenthesesAndQuotesThatNeverCloseStayCheap)
{
    // Each '(' and each '"' here would send a scan that searches for its
    // end from where it opens to the end of the text; the splitter and the
    // list reader read such a list in one pass.
    std::string first(100000, '(');
    first += "a@b.cd";
    std::string opens = first;
    opens += ", x@y.ef";
    const std::vector<std::string> parts = split(opens);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], first);
    EXPECT_EQ(parts[1], "x@y.ef");
    std::string quotes;
    for (int i = 0; i < 50000; ++i)
        quotes += "\"\\";
    quotes += " a@b.cd, x@y.ef";
    EXPECT_EQ(split(quotes).back(), "x@y.ef");
    for (const std::string* t : std::vector<const std::string*>{&opens, &quotes}) {
        String s;
        s.set(t->data(), static_cast<int>(t->size()));
        Vector<String> list;
        address_list_parse(s, list, 0);
        ASSERT_EQ(list.count, 2);
        EXPECT_EQ(std::string(list.at(1)->data, static_cast<size_t>(list.at(1)->length)), "x@y.ef");
    }
}

// --- Comments ---

TEST(AddressScan, CommentsMatchReferenceOnTrickyNames)
{
    const std::vector<std::string> cases = {
        "",
        "John (x) Doe",
        "John (x)Doe",
        "John(x) Doe",
        "John (x) (y) Doe",
        "John (x)(y) Doe",
        "John (x)  Doe",
        "John\t(x)\tDoe",
        "(x) John",
        "(x) (y)",
        "John (a (nested) comment) Doe",
        "John (a \\) still comment) Doe",
        "John (a \\( still) Doe",
        "John (a \"quote) Doe\" here",
        "John (unclosed",
        "John (unclosed (nested) still",
        "John ((x) Doe",
        "John )x( Doe",
        "\"John (not a comment)\" Doe (x)",
        "\"John \\\" (still quoted)\" (x)",
        "\"unclosed (x) \\",
        "John \\(x) Doe",
        "John (x\\",
        "a (b) c (d) e (f) g",
        "(x)",
        "()",
        " () ",
    };
    for (const std::string& t : cases)
        EXPECT_EQ(removed(t), [&] {
            std::string r = t;
            ref_remove_comments(r);
            return r;
        }()) << testing::PrintToString(t);
}

TEST(AddressScan, CommentsMatchReferenceOnRandomNames)
{
    std::mt19937 rng(7);
    const std::string alphabet = "ab  \t((()))\"\"\\\\";
    const std::u16string alphabet_w = u"a\u00e9\u4e2d  \t((()))\"\"\\\\";
    for (int round = 0; round < 20000; ++round) {
        std::string t = random_text(rng, alphabet, 30);
        const std::string got = removed(t);
        ref_remove_comments(t);
        ASSERT_EQ(got, t);

        std::u16string w = random_text(rng, alphabet_w, 30);
        const std::u16string got_w = removed(w);
        ref_remove_comments(w);
        ASSERT_EQ(got_w, w);
    }
}

TEST(AddressScan, CommentsHandleAHostileName)
{
    std::string name;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        name += "w (c) ";
        expected += i == 0 ? "w" : " w";
    }
    EXPECT_EQ(removed(name), expected + " ");

    // The same through the parser of a whole address.
    String text;
    const std::string full = name + "<a@example.com>";
    text.set(full.data(), static_cast<int>(full.size()));
    EmailAddress parsed;
    ASSERT_TRUE(parsed.parse(text));
    const String& display = parsed.display_name;
    EXPECT_EQ(std::string(display.data ? display.data : "", static_cast<size_t>(display.length)), expected);
}

} // namespace
