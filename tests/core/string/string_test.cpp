#include "core/string/kx_string.h"

#include "core/runtime/kx_memory.h"
#include "platform/runtime/pf_alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

String make(const char* t)
{
    String s;
    s.set(t, KX_ALL);
    return s;
}

// The invariant every operation keeps.
void expect_sound(const String& s)
{
    if (!s.data) {
        EXPECT_EQ(s.length, 0);
        EXPECT_EQ(s.capacity, 0);
        return;
    }
    EXPECT_LE(s.length + 2, s.capacity);
    EXPECT_EQ(s.data[s.length], 0);
    EXPECT_EQ(s.data[s.length + 1], 0);
}

TEST(StringGrowth, CapacityRules)
{
    static const struct {
        int n;
        int64_t for_length, slack;
    } rows[] = {
        {0, 2, 14},         {63, 65, 77},         {64, 104, 78},        {127, 167, 141},
        {128, 168, 176},    {4095, 4135, 4143},   {4096, 4136, 4192},   {16383, 16423, 16479},
        {16384, 17408, 18432},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(string_capacity_for(row.n), row.for_length);
        EXPECT_EQ(string_slack_for_edit(row.n), row.slack);
    }
}

TEST(StringGrowth, SetFromACStringTakesEditSlack)
{
    String s;
    s.set("hello", KX_ALL);
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(s.capacity, 24);
    EXPECT_EQ(s.data[5], 0);
    EXPECT_EQ(s.data[6], 0);
}

TEST(StringGrowth, AppendingByteByByteDoublesTheBuffer)
{
    String s;
    std::vector<int> capacities;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const char c = static_cast<char>('a' + i % 23);
        s.append_bytes(&c, 1);
        expected += c;
        if (capacities.empty() || capacities.back() != s.capacity)
            capacities.push_back(s.capacity);
    }
    // Small buffers and large ones grow by different means; the text is
    // kept whole across both.
    EXPECT_EQ(capacities, (std::vector<int>{16, 44, 100, 212, 470, 986, 2018, 4082}));
    EXPECT_EQ(text(s), expected);
    expect_sound(s);
}

TEST(StringGrowth, SetLengthSizesCloselyAndShrinksOnlyBy1024)
{
    static const struct {
        int n, capacity;
    } steps[] = {{100, 140}, {50, 140}, {20000, 21024}, {20500, 21024}, {19999, 21023}, {1, 3}};
    String s;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.n);
        s.set_length(step.n);
        EXPECT_EQ(s.length, step.n);
        EXPECT_EQ(s.capacity, step.capacity);
        expect_sound(s);
    }
    EXPECT_EQ(s.set_length(0), nullptr);
    EXPECT_EQ(s.data, nullptr);
}

TEST(StringGrowth, ExactAndSlackForms)
{
    String s;
    s.set_length_exact(10);
    EXPECT_EQ(s.capacity, 12);
    s.set_length_slack(20, 100);
    EXPECT_EQ(s.capacity, 120);
    s.set_length_slack(5, 0); // never shrinks
    EXPECT_EQ(s.capacity, 120);
    s.compact();
    EXPECT_EQ(s.capacity, 7);
    s.set_length_exact_w(4);
    EXPECT_EQ(s.length, 8);
    EXPECT_EQ(s.capacity, 10);
    s.set_length_exact_or_null(500);
    EXPECT_EQ(s.capacity, 502);
    s.set_length_exact_or_null(400); // not 1,024 below: kept
    EXPECT_EQ(s.capacity, 502);
    s.set_length_or_null_w(3);
    EXPECT_EQ(s.length, 6);
    expect_sound(s);
}

TEST(StringGrowth, ExtendLengthGrowsWithLargeSlack)
{
    String s = make("abc");
    EXPECT_FALSE(s.extend_length(2));
    EXPECT_EQ(s.length, 3);
    EXPECT_FALSE(s.extend_length(10)); // fits the 20-byte buffer
    EXPECT_EQ(s.length, 10);
    EXPECT_TRUE(s.extend_length(30));
    EXPECT_EQ(s.length, 30);
    EXPECT_EQ(s.capacity, 30 + 4096);
    String empty;
    EXPECT_FALSE(empty.extend_length(0));
    EXPECT_EQ(empty.data, nullptr);
}

TEST(StringGrowth, ReserveKeepsTheText)
{
    String s = make("abc");
    s.reserve(1000);
    EXPECT_EQ(s.capacity, 1000);
    EXPECT_EQ(text(s), "abc");
    s.reserve(10);
    EXPECT_EQ(s.capacity, 1000);
    String e;
    e.reserve(0);
    EXPECT_EQ(e.capacity, 2);
    expect_sound(e);
    s.reserve_empty(50);
    EXPECT_EQ(s.capacity, 52);
    EXPECT_EQ(s.length, 0);
    expect_sound(s);
}

TEST(StringSet, NothingToSetFreesTheBuffer)
{
    static const struct {
        const char* src;
        int n;
    } rows[] = {{nullptr, 5}, {"abc", 0}, {"abc", -3}, {"", KX_ALL}};
    for (const auto& row : rows) {
        String s = make("text");
        s.set(row.src, row.n);
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.capacity, 0);
    }
}

TEST(StringSet, FromItsOwnMiddleKeepsThatPart)
{
    String s = make("abcdefgh");
    s.set(s.data + 2, 3);
    EXPECT_EQ(text(s), "cde");
    expect_sound(s);
    String t = make("abcdefgh");
    t.set(t.data + 5, KX_ALL);
    EXPECT_EQ(text(t), "fgh");
}

TEST(StringSet, WideAndUntilZero)
{
    String s;
    s.set_w(u"h\u00E9!", KX_ALL);
    EXPECT_EQ(s.length, 6);
    EXPECT_EQ(std::u16string(s.data_w(), 3), u"h\u00E9!");
    EXPECT_TRUE(s.index_outside_w(3));
    EXPECT_FALSE(s.index_outside_w(2));
    EXPECT_TRUE(s.index_outside_w(-1));
    s.set_bytes_until_zero("ab\0cd", 5);
    EXPECT_EQ(text(s), "ab");
    s.set_bytes_until_zero("abcd", 3);
    EXPECT_EQ(text(s), "abc");
    s.set_bytes_until_zero(nullptr, 3);
    EXPECT_EQ(s.data, nullptr);
}

TEST(StringSet, AssignCopiesDeeply)
{
    String a = make("one");
    String b;
    b.assign(a);
    EXPECT_NE(a.data, b.data);
    EXPECT_EQ(text(b), "one");
    b.assign(b);
    EXPECT_EQ(text(b), "one");
    // A text that fits is copied into the buffer already there.
    String longer = make("a longer text");
    b.assign(longer);
    const char* kept = b.data;
    const int kept_capacity = b.capacity;
    b.assign(a);
    EXPECT_EQ(b.data, kept);
    EXPECT_EQ(b.capacity, kept_capacity);
    EXPECT_EQ(text(b), "one");
    expect_sound(b);
    String empty;
    b.assign(empty);
    EXPECT_EQ(b.data, nullptr);
    String c(a);
    String d = std::move(c);
    EXPECT_EQ(text(d), "one");
    EXPECT_EQ(c.data, nullptr);
}

TEST(StringEdit, ReplaceTable)
{
    static const struct {
        const char* before;
        int pos, count;
        const char* src;
        int n;
        bool ok;
        const char* after;
        const char* note;
    } rows[] = {
        {"abcdef", 3, KX_ALL, nullptr, 0, true, "abc", "removal to the end"},
        {"ab", 3, KX_ALL, nullptr, 0, false, "ab", "position beyond the text"},
        {"abcdef", 1, 2, "XYZ", 3, true, "aXYZdef", "longer replacement"},
        {"abcdef", 1, 3, "X", 1, true, "aXef", "shorter replacement"},
        {"abcdef", 1, 2, "XY", 2, true, "aXYdef", "same length"},
        {"abcdef", 0, 0, "__", 2, true, "__abcdef", "insertion at the front"},
        {"abcdef", 6, 0, "!", 1, true, "abcdef!", "insertion at the end"},
        {"abcdef", 4, 100, "Z", 1, true, "abcdZ", "count past the end"},
        {"abcdef", -1, 1, "Z", 1, false, "abcdef", "negative position"},
        {"abcdef", 0, 0, nullptr, 0, false, "abcdef", "nothing to do"},
        {"abcdef", 1, 2, "X", -1, false, "abcdef", "negative size with a count"},
        {"abcdef", 2, 2, nullptr, 5, true, "abef", "null source removes"},
        {"abc", 0, KX_ALL, nullptr, 0, true, "", "removing everything"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        String s = make(row.before);
        EXPECT_EQ(s.replace(row.pos, row.count, row.src, row.n), row.ok);
        EXPECT_EQ(text(s), row.after);
        expect_sound(s);
    }
}

TEST(StringEdit, MakeRoomRefusals)
{
    String s = make("abc");
    EXPECT_FALSE(s.make_room(0, 0, 0));
    EXPECT_FALSE(s.make_room(4, 0, 1));
    EXPECT_TRUE(s.make_room(3, 0, 2));
    EXPECT_EQ(s.length, 5);
    expect_sound(s);
}

TEST(StringEdit, SourcesInsideTheTextAreReadAsTheyWere)
{
    String s = make("abcdef");
    s.append(s);
    EXPECT_EQ(text(s), "abcdefabcdef");

    String t = make("abcdef");
    EXPECT_TRUE(t.replace(1, 0, t.data + 3, 3));
    EXPECT_EQ(text(t), "adefbcdef");

    String u = make("abcdef");
    EXPECT_TRUE(u.replace(0, 2, u.data + 1, 4)); // overlaps the replaced range
    EXPECT_EQ(text(u), "bcdecdef");

    // Forces a reallocation while the source lies in the old buffer.
    String v;
    v.set_length_exact(4);
    std::memcpy(v.data, "wxyz", 4);
    v.append_bytes(v.data, 4);
    EXPECT_EQ(text(v), "wxyzwxyz");

    // With room after the text nothing moves: the source, even one that
    // runs into the terminator, is read as it stood.
    String w = make("abcdef");
    ASSERT_EQ(w.capacity, 26);
    EXPECT_TRUE(w.append_bytes(w.data + 4, 2));
    EXPECT_EQ(text(w), "abcdefef");
    EXPECT_TRUE(w.append_bytes(w.data + 7, 2));
    EXPECT_EQ(text(w), std::string("abcdefeff\0", 10));
    EXPECT_EQ(w.capacity, 26);
    expect_sound(w);
}

TEST(StringEdit, UnitAppendsAtTheEdgeOfTheRoom)
{
    // A buffer of 24 bytes holds 22 bytes of text: a unit fits after 20
    // bytes, not after 21.
    for (int before : {20, 21}) {
        SCOPED_TRACE(before);
        String s;
        s.set(std::string(static_cast<size_t>(before), 'x').c_str(), before);
        s.realloc(24);
        EXPECT_TRUE(s.append_char_w(u'\u20ac'));
        EXPECT_EQ(s.length, before + 2);
        EXPECT_EQ(s.capacity, before == 20 ? 24 : before + 2 + string_slack_for_edit(before + 2));
        EXPECT_EQ(static_cast<unsigned char>(s.data[before]), 0xac);
        EXPECT_EQ(static_cast<unsigned char>(s.data[before + 1]), 0x20);
        expect_sound(s);
    }
}

TEST(StringEdit, ShrinkingEditsKeepCapacityUntil1024Spare)
{
    String s;
    s.set_length(3000);
    std::memset(s.data, 'a', 3000);
    const int cap = s.capacity;
    s.replace(0, 100, nullptr, 0);
    EXPECT_EQ(s.capacity, cap);
    s.replace(0, 2000, nullptr, 0);
    EXPECT_EQ(s.length, 900);
    EXPECT_EQ(s.capacity, 940);
    expect_sound(s);
}

TEST(StringEdit, RemoveFirstAndKeepRange)
{
    String s = make("abcdef");
    EXPECT_EQ(s.remove_first(0), 0);
    EXPECT_EQ(s.remove_first(2), 2);
    EXPECT_EQ(text(s), "cdef");
    EXPECT_EQ(s.remove_first(10), 4);
    EXPECT_EQ(s.data, nullptr);

    static const struct {
        int pos, count;
        const char* kept;
    } rows[] = {{1, 3, "bcd"}, {0, 6, "abcdef"}, {-2, 4, "ab"}, {4, 10, "ef"}, {2, 0, ""}, {-5, 3, ""}, {7, 1, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pos << "," << row.count);
        String k = make("abcdef");
        k.keep_range(row.pos, row.count);
        EXPECT_EQ(text(k), row.kept);
        expect_sound(k);
    }

    String w;
    w.set_w(u"abcdef", KX_ALL);
    w.keep_range_w(1, 2);
    EXPECT_EQ(std::u16string(w.data_w(), 2), u"bc");
    EXPECT_EQ(w.length, 4);
    EXPECT_EQ(w.remove_first_w(1), 1);
    EXPECT_EQ(w.length, 2);
    EXPECT_EQ(w.data_w()[0], u'c');
}

TEST(StringOwnership, TakeDetachAndAdoptBuffers)
{
    String a = make("abc");
    String b;
    b.take(a);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(text(b), "abc");
    char* raw = b.detach();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_STREQ(raw, "abc");
    std::free(raw);

    auto* block = static_cast<char*>(std::malloc(10));
    std::memcpy(block, "0123456789", 10);
    String c;
    c.take_buffer(block, 10);
    EXPECT_EQ(c.length, 10);
    EXPECT_EQ(c.capacity, 12);
    EXPECT_EQ(text(c), "0123456789");
    expect_sound(c);
    c.take_buffer(static_cast<char*>(std::malloc(4)), 0); // freed at once
    EXPECT_EQ(c.data, nullptr);

    auto* wide = static_cast<char16_t*>(std::malloc(6));
    std::memcpy(wide, u"xyz", 6);
    c.take_buffer_w(wide, 3);
    EXPECT_EQ(c.length, 6);
    EXPECT_EQ(c.capacity, 8);

    c.clear();
    EXPECT_EQ(c.length, 0);
    EXPECT_EQ(c.capacity, 8);
    expect_sound(c);
}

TEST(StringLength, UpdateLengthScansTheBuffer)
{
    String s;
    s.reserve_empty(8);
    ASSERT_EQ(s.capacity, 10);
    std::memcpy(s.data, "ab\0", 3);
    EXPECT_EQ(s.update_length(), 2);
    EXPECT_EQ(s.length, 2);
    std::memcpy(s.data, "abcdefghij", 10);
    EXPECT_EQ(s.update_length(), 8);
    expect_sound(s);

    std::memcpy(s.data, u"ab\0", 6);
    EXPECT_EQ(s.update_length_w(), 2);
    EXPECT_EQ(s.length, 4);
    std::memcpy(s.data, "xxxxxxxxxx", 10);
    EXPECT_EQ(s.update_length_w(), 4);
    EXPECT_EQ(s.length, 8);

    String empty;
    EXPECT_EQ(empty.update_length(), 0);
}

TEST(StringLength, AppendRoomGrowByAndU32)
{
    String s = make("ab");
    char* room = s.append_room(3);
    std::memcpy(room, "cde", 3);
    EXPECT_EQ(text(s), "abcde");
    EXPECT_EQ(s.grow_by(-1), nullptr);
    char* at = s.append_u32(0x64636261);
    EXPECT_EQ(at, s.data + 5);
    EXPECT_EQ(text(s), "abcdeabcd");
    uint32_t v = 0;
    EXPECT_TRUE(s.read_u32(v));
    EXPECT_EQ(v, 0x64636261u);
    String short_text = make("abc");
    EXPECT_FALSE(short_text.read_u32(v));
}

TEST(StringCopyOut, BuffersAndRanges)
{
    String s = make("abcdef");
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_TRUE(s.copy_out(buf, 3));
    EXPECT_EQ(std::string(buf, 4), "abc#");
    EXPECT_FALSE(s.copy_out(nullptr, 3));
    EXPECT_FALSE(s.copy_out(buf, 0));
    EXPECT_TRUE(s.copy_out_cstr(buf, 4));
    EXPECT_STREQ(buf, "abcd");
    EXPECT_FALSE(s.copy_out_cstr(buf, -1));
    String empty;
    EXPECT_TRUE(empty.copy_out_cstr(buf, 4));
    EXPECT_STREQ(buf, "");

    String w;
    w.set_w(u"wide", KX_ALL);
    char16_t wbuf[8];
    EXPECT_TRUE(w.copy_out_cstr_w(wbuf, 7));
    EXPECT_EQ(std::u16string(wbuf), u"wide");

    String dst = make("old");
    EXPECT_TRUE(s.copy_range_to(dst, -3, 2));
    EXPECT_EQ(text(dst), "ab");
    EXPECT_TRUE(s.copy_range_to(dst, 4, 100));
    EXPECT_EQ(text(dst), "ef");
    EXPECT_FALSE(s.copy_range_to(dst, 6, 1));
    EXPECT_EQ(dst.data, nullptr);
    EXPECT_TRUE(s.copy_range_to(s, 1, 2));
    EXPECT_EQ(text(s), "bc");

    EXPECT_TRUE(w.copy_range_to_w(dst, 1, 2));
    EXPECT_EQ(std::u16string(dst.data_w(), 2), u"id");
    EXPECT_TRUE(w.copy_range_to_w(w, 2, 10));
    EXPECT_EQ(std::u16string(w.data_w(), 2), u"de");
}

// Allocation failures through the allocator seam.
void* always_fail(void*, size_t) { return nullptr; }

class StringOutOfMemory : public testing::Test {
protected:
    void TearDown() override { pf_realloc_hook_set(nullptr); }
};

TEST_F(StringOutOfMemory, OrNullFormsLeaveTheStringAsItWas)
{
    String s = make("keep me");
    const char* before = s.data;
    pf_realloc_hook_set(always_fail);
    EXPECT_EQ(s.set_length_or_null(5000), nullptr);
    EXPECT_EQ(s.set_length_exact_or_null(5000), nullptr);
    EXPECT_EQ(s.realloc_or_null(5000), nullptr);
    // Small buffers grow through a new block: refused the same way.
    EXPECT_EQ(s.realloc_or_null(100), nullptr);
    EXPECT_EQ(s.set_length_or_null(60), nullptr);
    pf_realloc_hook_set(nullptr);
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(text(s), "keep me");
    expect_sound(s);
}

// Giving up on an allocation forgets every releaser for good, so it runs in
// a child process.
TEST(StringOutOfMemoryDeathTest, RaisingFormsEndInTheAllocationFailure)
{
    EXPECT_EXIT(
        {
            String s = make("abc");
            pf_new_handler_set(nullptr);
            pf_realloc_hook_set(always_fail);
            try {
                s.set_length(5000);
            } catch (const std::bad_alloc&) {
                pf_realloc_hook_set(nullptr);
                std::exit(text(s) == "abc" ? 0 : 2);
            }
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(StringLimits, TextsBeyondTheFieldsCannotBeHad)
{
    String s;
    EXPECT_EQ(s.set_length_or_null(KX_ALL - 1), nullptr);
    EXPECT_EQ(s.set_length_or_null_w(0x40000000), nullptr);
    EXPECT_EQ(s.data, nullptr);
}

} // namespace
