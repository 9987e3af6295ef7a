#include "core/text/kx_line_breaks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace kx;

namespace {

// The rule byte by byte: a CR or LF is a break unless it completes a pair
// begun by the break before it, which must itself have been counted.
struct Plain {
    int64_t breaks = 0;
    bool last_break = false;
};

Plain plain_count(const std::string& s)
{
    Plain r;
    char pending = 0;
    for (const char c : s) {
        if (c == '\r' || c == '\n') {
            if (pending && pending != c) {
                pending = 0;
            } else {
                ++r.breaks;
                pending = c;
            }
            r.last_break = true;
        } else {
            pending = 0;
            r.last_break = false;
        }
    }
    return r;
}

LineBreakCount counted_in_pieces(const std::string& s, const std::vector<size_t>& cuts)
{
    LineBreakCount c;
    size_t at = 0;
    for (const size_t cut : cuts) {
        c.add(reinterpret_cast<const uint8_t*>(s.data()) + at, cut - at);
        at = cut;
    }
    c.add(reinterpret_cast<const uint8_t*>(s.data()) + at, s.size() - at);
    return c;
}

// Text of n bytes: the given filler with the breaks of pattern placed at
// offset (so that chains of breaks meet the 64-byte blocks where wanted).
std::string placed(size_t n, size_t offset, const std::string& pattern)
{
    std::string s(n, 'x');
    s.replace(offset, pattern.size(), pattern);
    return s;
}

// n breaks, alternating, beginning with first.
std::string alternating(size_t n, char first)
{
    std::string s;
    for (size_t k = 0; k < n; ++k)
        s += k % 2 ? static_cast<char>(first == '\r' ? '\n' : '\r') : first;
    return s;
}

TEST(LineBreaks, PairsAreTakenFromTheLeftWhereverTheBlocksEnd)
{
    struct Row {
        const char* note;
        std::string text;
        int64_t breaks;
        bool ends_with_break;
    };
    const Row rows[] = {
        {"empty", "", 0, false},
        {"no break", "abc", 0, false},
        {"CR LF is one", "a\r\nb", 1, false},
        {"LF CR is one", "a\n\rb", 1, false},
        {"CR CR is two", "\r\r", 2, true},
        {"LF LF is two", "\n\n", 2, true},
        {"CR LF CR is two", "\r\n\r", 2, true},
        {"CR LF CR LF is two", "\r\n\r\n", 2, true},
        {"LF CR LF is two", "\n\r\n", 2, true},
        {"LF CR CR LF is two", "\n\r\r\n", 2, true},
        {"five alternating are three", "\r\n\r\n\r", 3, true},
        {"a pair across the first block's end", placed(130, 63, "\r\n"), 1, false},
        {"a pair across the second block's end", placed(130, 127, "\n\r"), 1, false},
        {"a chain of 7 across a block end (even start)", placed(200, 60, "\r\n\r\n\r\n\r"), 4, false},
        {"a chain of 6 across a block end (odd start)", placed(200, 61, "\n\r\n\r\n\r"), 3, false},
        {"a chain of 90 through a whole block", placed(300, 40, alternating(90, '\n')), 45, false},
        {"35 CRs through a block end", placed(300, 40, std::string(35, '\r')), 35, false},
        {"break as the last byte of a block and of the text", placed(64, 63, "\n"), 1, true},
        {"CR CR across a block end", placed(128, 63, "\r\r"), 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ASSERT_EQ(plain_count(r.text).breaks, r.breaks) << "the table itself";
        const LineBreakCount c = counted_in_pieces(r.text, {});
        EXPECT_EQ(c.breaks, r.breaks);
        EXPECT_EQ(c.ends_with_break(), r.ends_with_break);
    }
    // Alternating chains of every length, from every offset in a block:
    // the block path and the byte path must agree with the rule.
    for (size_t len = 1; len <= 140; len += 3)
        for (size_t offset = 0; offset < 70; offset += 7) {
            const std::string s = placed(offset + len + 70, offset, alternating(len, offset % 2 ? '\n' : '\r'));
            SCOPED_TRACE(testing::Message() << "chain " << len << " at " << offset);
            EXPECT_EQ(counted_in_pieces(s, {}).breaks, static_cast<int64_t>((len + 1) / 2));
        }
}

// Random text dense in breaks, counted whole and cut into random pieces
// (pieces of every size, so that pairs and chains fall across piece ends
// and block ends alike), against the rule byte by byte.
TEST(LineBreaks, PiecesOfAnySizeCountAsTheWholeText)
{
    std::mt19937 rng(7);
    const char alphabet[] = {'\r', '\n', 'a', '\r', '\n', 'b', '\n'};
    for (int round = 0; round < 200; ++round) {
        const size_t n = rng() % 700;
        std::string s(n, ' ');
        const bool sparse = round % 3 == 0;
        for (char& c : s)
            c = sparse && rng() % 8 ? 'z' : alphabet[rng() % sizeof alphabet];
        std::vector<size_t> cuts;
        for (size_t at = 0; n > 0;) {
            at += 1 + rng() % 150;
            if (at >= n)
                break;
            cuts.push_back(at);
        }
        const Plain want = plain_count(s);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " bytes, " << cuts.size() << " cuts");
        const LineBreakCount whole = counted_in_pieces(s, {});
        EXPECT_EQ(whole.breaks, want.breaks);
        EXPECT_EQ(whole.ends_with_break(), want.last_break);
        const LineBreakCount cut = counted_in_pieces(s, cuts);
        EXPECT_EQ(cut.breaks, want.breaks);
        EXPECT_EQ(cut.ends_with_break(), want.last_break);
    }
}

} // namespace
