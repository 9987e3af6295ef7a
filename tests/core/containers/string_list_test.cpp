// Hashing, sort comparisons, lists of texts and piece lists.

#include "tests/core/support/container_test_support.h"

#include "core/containers/kx_marked_object.h"
#include "core/containers/kx_string_list.h"
#include "core/containers/kx_string_pieces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace kx;

namespace {

using namespace container_test;
using Strs = std::vector<std::string>;

// KX_ALL stands in for a count: the text is taken up to its terminating zero.
String wide(const char16_t* s)
{
    String t;
    t.set_w(s, KX_ALL);
    return t;
}

// The sum starts at 0x79E2BC9D, adds whole four-byte words in little-endian order, then the
// leftover bytes as signed values, then the length, modulo 2^32. For "abcde" that is the word
// 0x64636261, the byte 'e' and 5.
TEST(Hash, BytesAreSummedAsWordsAndSignedBytes)
{
    struct Row {
        const char* what;
        const void* p;
        int n;
        uint32_t hash;
    };
    static const unsigned char ff[] = {0xFF};
    // A null pointer gives the bare start value even with a length of 5. The single byte 0xFF
    // gives it too, because -1 and the length 1 cancel out.
    static const Row rows[] = {
        {"null", nullptr, 5, 0x79E2BC9D},
        {"no bytes", "abc", 0, 0x79E2BC9D},
        {"0xFF counts as -1", ff, 1, 0x79E2BC9D},
        {"one word", "abcd", 4, 0x79E2BC9Du + 0x64636261u + 4},
        {"word and byte", "abcde", 5, 0x79E2BC9Du + 0x64636261u + 'e' + 5},
        {"three words", "abcdefghijkl", 12, 0x79E2BC9Du + 0x64636261u + 0x68676665u + 0x6C6B6A69u + 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(hash_bytes(row.p, row.n), row.hash);
    }
    // Permuted words give one value: the hash only picks a chain.
    EXPECT_EQ(hash_bytes("abcdefgh", 8), hash_bytes("efghabcd", 8));
    EXPECT_EQ(text("Subject").hash(), hash_bytes("Subject", 7));
    EXPECT_EQ(String().hash(), 0x79E2BC9Du);
    const String s = text("end");
    EXPECT_EQ(s.end_ptr() - s.data, 3);
}

TEST(Hash, PointerKeysUseBothHalves)
{
    // The low half is 0x10 and the high half 5, which combine to 0x15; a hash of the low half
    // alone would give 0x10. The function receives the address of the key, not the key itself.
    void* p = reinterpret_cast<void*>(uintptr_t{0x0000000500000010});
    EXPECT_EQ(hash_pointer_key(&p), 0x15u);
}

TEST(SortCompare, ValueComparisons)
{
    EXPECT_EQ(int_compare(-5, 3), -1);
    EXPECT_EQ(int_compare(3, 3), 0);
    // Read as signed, 0xFFFFFFFF would be -1 and sort below 1.
    EXPECT_EQ(uint_compare(0xFFFFFFFFu, 1), 1);
    // High words signed, low words unsigned.
    EXPECT_EQ(int64_compare(0xFFFFFFFFu, 0, 0, 1), -1);
    // The arguments are low and high word of the first value, then of the second. Here -2^32 is
    // compared with 2^32 - 1, so the sign of the high word decides before the low words are looked
    // at.
    EXPECT_EQ(int64_compare(0, -1, 0xFFFFFFFFu, 0), -1);
    EXPECT_EQ(int64_compare(0xFFFFFFFFu, 7, 1, 7), 1);
    EXPECT_EQ(int64_compare(4, 7, 4, 7), 0);
    EXPECT_EQ(double_compare(1.5, 2.5), -1);
    // NaN is neither less nor greater than 1.0, so the comparison falls through to 0. Such values
    // count as equal to everything, which is no consistent order for a sort.
    EXPECT_EQ(double_compare(std::nan(""), 1.0), 0);
}

TEST(StringCompare, OrderAndEmptyTexts)
{
    struct Row {
        const char* a;
        const char* b;
        int exact, ignoring_case;
    };
    // The underscore, 0x5F, lies between 'A' (0x41) and 'a' (0x61). It sorts after "A" exactly but
    // before it when case is ignored, which shows that letters are folded to lower case. The byte
    // 0xE9 sorts after "e" because bytes compare unsigned.
    static const Row rows[] = {
        {"abc", "abcd", -1, -1}, {"abcd", "abc", 1, 1}, {"", "", 0, 0},      {"", "a", -1, -1},
        {"a", "", 1, 1},         {"ABC", "abc", -1, 0}, {"_", "a", -1, -1}, {"_", "A", 1, -1},
        {"\xE9", "e", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(text(row.a).compare(text(row.b)), row.exact);
        EXPECT_EQ(text(row.a).compare_i(text(row.b)), row.ignoring_case);
    }
    // An empty buffer and no buffer are the same empty text.
    String with_buffer;
    with_buffer.reserve(10);
    EXPECT_EQ(with_buffer.compare(String()), 0);
    EXPECT_EQ(String().compare(with_buffer), 0);

    EXPECT_EQ(wide(u"abc").compare_w(wide(u"abcd")), -1);
    EXPECT_EQ(wide(u"abd").compare_w(wide(u"abc")), 1);
    EXPECT_EQ(wide(u"\u20AC").compare_w(wide(u"z")), 1); // units compared unsigned
    EXPECT_EQ(wide(u"ABC").compare_i_w(wide(u"abc")), 0);
    EXPECT_EQ(wide(u"ABC").compare_i_w(wide(u"abd")), -1);
    // Unlike the 8-bit comparison behind the list helpers, the UTF-16 one also folds accented
    // letters.
    EXPECT_EQ(wide(u"\u00C9t\u00C9").compare_i_w(wide(u"\u00E9t\u00E9")), 0);
    EXPECT_EQ(String().compare_w(wide(u"a")), -1);
    EXPECT_EQ(wide(u"a").compare_i_w(String()), 1);
}

Vector<String> texts(std::initializer_list<const char*> items)
{
    Vector<String> v;
    for (const char* s : items)
        v.add(text(s));
    return v;
}

// Texts equal apart from case are ordered by their exact values, where 'A' comes before 'a'.
// Descending order reverses both steps, so "b" then comes before "B".
TEST(SortText, CaseIgnoredFirstThenUpperCaseFirst)
{
    Vector<String> v = texts({"b", "B", "a", "A"});
    v.sort_text(false);
    EXPECT_EQ(strs(v), Strs({"A", "a", "B", "b"}));
    v.sort_text(true);
    EXPECT_EQ(strs(v), Strs({"b", "B", "a", "A"}));

    Vector<String> w;
    for (const char16_t* s : {u"b", u"B", u"a", u"A"})
        w.add(wide(s));
    w.sort_text_w(false);
    std::vector<std::u16string> sorted;
    // length counts bytes, so half of it is the number of UTF-16 units.
    for (const String& s : walk(w))
        sorted.emplace_back(s.data_w(), s.length / 2);
    EXPECT_EQ(sorted, std::vector<std::u16string>({u"A", u"a", u"B", u"b"}));
}

// Equal texts can't be told apart by value, so the test remembers the addresses of the 20 "Alpha"
// entries. This works because the Strings keep their addresses while the vector grows and sorts.
TEST(SortText, EqualTextsKeepTheirOrder)
{
    Vector<String> v;
    std::vector<String*> same;
    for (int i = 0; i < 40; ++i) {
        v.add(text(i % 2 ? "zeta" : "Alpha"));
        if (i % 2 == 0)
            same.push_back(v.last());
    }
    // The descending pass starts from the ascending result and must still find the equal entries
    // in insertion order, so it can't simply be the ascending order reversed.
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        v.sort_text(descending);
        std::vector<String*> order;
        for (int i = 0; i < v.count; ++i)
            if (str(*v.at(i)) == "Alpha")
                order.push_back(v.at(i));
        EXPECT_EQ(order, same);
    }
}

TEST(StringList, RemovingDuplicatesIgnoringCase)
{
    // The first spelling of each text stays: "A" and "b" go because "a" and "B" came earlier.
    Vector<String> v = texts({"a", "B", "A", "b", "c"});
    EXPECT_EQ(string_list_remove_duplicates_i(v), 2);
    EXPECT_EQ(strs(v), Strs({"a", "B", "c"}));

    List<String> l;
    for (const char* s : {"x", "X", "\xC9", "\xE9", "x"}) // only ASCII letters fold
        l.add(text(s));
    EXPECT_EQ(string_list_remove_duplicates_i(l), 2);
    EXPECT_EQ(strs(l), Strs({"x", "\xC9", "\xE9"}));

    // Only neighbours are compared, so the later "a" survives behind "b". Removed are "A", "B",
    // the second "b" and one of the two empty texts.
    Vector<String> adjacent = texts({"a", "A", "b", "B", "b", "a", "", ""});
    EXPECT_EQ(string_list_remove_adjacent_duplicates_i(adjacent), 4);
    EXPECT_EQ(strs(adjacent), Strs({"a", "b", "a", ""}));
    Vector<String> none;
    EXPECT_EQ(string_list_remove_adjacent_duplicates_i(none), 0);
}

// add_line puts a break in front of its text only if the pieces so far don't already end in one.
// "second" gets a break, "third" needs none after "tail\r\n", and add() never inserts one, hence
// "secondtail".
TEST(StringPieces, LinesBreakOnlyWhereNeeded)
{
    StringPieces pieces;
    // No pieces at all count as ending in a break, which keeps the first line from starting with
    // one.
    EXPECT_TRUE(pieces.ends_with_line_break());
    pieces.add_line(text("first"));
    pieces.add_line(text("second"));
    pieces.add(text("tail\r\n"));
    pieces.new_piece(); // empty pieces do not count
    pieces.add_line(text("third"));
    String joined;
    pieces.join_into(joined);
    EXPECT_EQ(str(joined), "first\r\nsecondtail\r\nthird");
    EXPECT_EQ(joined.capacity, joined.length + 2);
}

TEST(StringPieces, AddingAndJoining)
{
    StringPieces pieces;
    // Empty input creates no piece and returns null, so a caller must check the result before
    // using it.
    EXPECT_EQ(pieces.add_bytes("x", 0), nullptr);
    EXPECT_EQ(pieces.add(String()), nullptr);
    EXPECT_EQ(pieces.add_w(u"ab", 0), nullptr);
    String taken = text("taken");
    String empty;
    EXPECT_EQ(pieces.add_take(empty), nullptr);
    // The buffer itself moves into the piece, which leaves the source without one.
    pieces.add_take(taken);
    EXPECT_EQ(taken.data, nullptr);
    pieces.add_w(u"hi", 2);
    pieces.add_bytes("\0z", 2);
    // The total is in bytes: five for "taken", four for two UTF-16 units, and two for the zero
    // byte and 'z'.
    EXPECT_EQ(pieces.total_length(), 5 + 4 + 2);
    EXPECT_TRUE(pieces.add_line(text("x")) != nullptr);
    EXPECT_EQ(pieces.pieces.count, 4); // the last byte was 'z': a break came first
    EXPECT_EQ(str(*pieces.pieces.last()), "\r\nx");

    // One piece moves its buffer into the target.
    StringPieces one;
    String* piece = one.add(text("only"));
    const char* buffer = piece->data;
    String target = text("old");
    // With a single piece no text is copied: the target gives up its old buffer and takes the
    // piece's. Joining therefore uses up the pieces, and a second join finds none.
    one.join_into(target);
    EXPECT_EQ(target.data, buffer);
    EXPECT_EQ(one.pieces.count, 0);
    // No piece frees the target.
    one.join_into(target);
    EXPECT_EQ(target.data, nullptr);
}

TEST(MarkedObject, MarksLifeAndDeath)
{
    // The object is built in storage owned by the test, so its bytes can still be read after the
    // destructor has run.
    alignas(MarkedObject) unsigned char storage[sizeof(MarkedObject)];
    auto* object = new (storage) MarkedObject;
    EXPECT_EQ(object->mark, 0xBE50C001u);
    EXPECT_EQ(object->second, 1u);
    // The position of the mark is worked out while the object is still alive; afterwards memcpy
    // reads the raw bytes without going through the dead object.
    const size_t offset = reinterpret_cast<unsigned char*>(&object->mark) - storage;
    object->~MarkedObject();
    uint32_t mark;
    std::memcpy(&mark, storage + offset, 4);
    EXPECT_EQ(mark, 0u);
}

} // namespace
