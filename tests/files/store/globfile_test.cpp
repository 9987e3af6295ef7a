/*
 * Tests the record store built on the block heap: numbered records of named entries, saved and
 * loaded through the same value and begin_group calls, whose direction depends on how the store
 * was opened. Many tests write with save, open the file again for reading and compare;
 * store_with_record instead puts hand-made entry bytes into record 0, so that damaged and unusual
 * forms can be loaded. The first block of a store leads to an index block, and each index slot
 * holds the data offset of one record, or 0 for none. Each test works in its own scratch folder.
 */
#include "files/ops/kx_backup.h"
#include "files/store/kx_globfile.h"

#include "core/time/kx_date.h"
#include "core/values/kx_var.h"

#include "tests/files/support/file_test_support.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

std::string hex(const std::string& s)
{
    std::string out;
    char b[4];
    // Unsigned, so that a byte such as 9E is not sign-extended into more than two digits; b holds
    // exactly two digits, a space and the terminator.
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    // pop_back on an empty string is undefined, and the input may be empty.
    if (!out.empty())
        out.pop_back();
    return out;
}

// Shifting puts the low byte first whatever the host's byte order: u32(58) gives 3A 00 00 00.
std::string u32(uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// Copies by length, so zero bytes inside a text survive; null data gives an empty string.
std::string text_of(const String& s) { return s.data ? std::string(s.data, s.length) : std::string(); }

class GlobFileTest : public ::testing::Test {
protected:
    std::string root;
    std::string file;

    void SetUp() override
    {
        root = test_world::temp_folder("ostrel-globfile-");
        ASSERT_FALSE(root.empty());
        file = root + "/client.dat";
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0); }

    // Saves record i through the serializer operations.
    void save(int i, const std::function<void(GlobFile&)>& body)
    {
        // Each call is a session of its own, so a later save has to find the earlier records
        // through the file.
        GlobFile g;
        ASSERT_TRUE(g.open_record(file.c_str(), false, i));
        body(g);
        EXPECT_TRUE(g.commit());
        EXPECT_TRUE(g.close());
    }
    // A store whose record 0 is count followed by the given entry bytes.
    void store_with_record(uint32_t count, const std::string& entries)
    {
        GlobFile g;
        ASSERT_TRUE(g.create(file.c_str()));
        // With saving set by hand, raw bytes go straight into the record and pass by the checks
        // that value makes on names and kinds.
        g.saving = 1;
        ASSERT_TRUE(g.record_select(0));
        ASSERT_TRUE(g.write(entries.data(), static_cast<int>(entries.size())));
        // record_end takes the record's leading count from here, so a test can claim any number of
        // entries, whatever the bytes hold.
        g.entry_count = static_cast<int32_t>(count);
        ASSERT_TRUE(g.record_end());
        EXPECT_TRUE(g.close());
    }
};

TEST_F(GlobFileTest, SmallStoreIsBitExact)
{
    save(0, [](GlobFile& g) {
        Var five(5);
        EXPECT_TRUE(g.value("A", five));
    });
    // The first block's header is at 10 and its data at 27, the index block at 37 and 54, the
    // record block at 58 and 75. The store header names the index data at 54 and 1 slot, and that
    // slot holds 75. The record is a 4-byte count, a name length, one name byte, a type byte and a
    // 4-byte value: 11 bytes, which end the file at 86.
    const std::string expected = std::string("\x9E\xFA", 2) + u32(10) + u32(58) +             // heap header
                                 "\xE9" + u32(10) + u32(10) + u32(37) + u32(0) +              // first block
                                 std::string("\xF1\xBC", 2) + u32(54) + u32(1) +              // store header
                                 "\xE9" + u32(4) + u32(4) + u32(58) + u32(10) + u32(75) +     // index block
                                 "\xE9" + u32(11) + u32(11) + u32(0) + u32(37) +              // record block
                                 u32(1) + "\x01" "A" "\xAE" + u32(5);                        // the entry
    ASSERT_EQ(expected.size(), 86u);
    EXPECT_EQ(hex(file_test::get(file)), hex(expected));
}

TEST_F(GlobFileTest, GroupEntryBytesAndNesting)
{
    save(0, [](GlobFile& g) {
        EXPECT_TRUE(g.begin_group("G"));
        Var one(1);
        EXPECT_TRUE(g.value("x", one));
        EXPECT_TRUE(g.end_group());
    });
    const std::string all = file_test::get(file);
    // The record data starts at 75, as in the one-value store. After the group's name and type
    // byte (the tilde is 7E) come the number of sub-records and then the entry count of that one
    // sub-record, hence two ones in a row.
    EXPECT_EQ(hex(all.substr(75)), hex(u32(1) + "\x01G~" + u32(1) + u32(1) + "\x01x\xAE" + u32(1)));

    save(1, [](GlobFile& g) {
        Var v(7);
        ASSERT_TRUE(g.begin_group("outer"));
        ASSERT_TRUE(g.begin_group("inner"));
        g.value("deep", v);
        EXPECT_TRUE(g.end_group());
        g.value("mid", v);
        EXPECT_TRUE(g.end_group());
        Var top("top");
        g.value("after", top);
    });
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 1));
    // Just outer and after are counted; entries inside a group belong to its sub-record.
    EXPECT_EQ(g.record.count, 2);
    Var got;
    ASSERT_TRUE(g.begin_group("outer"));
    ASSERT_TRUE(g.begin_group("inner"));
    EXPECT_TRUE(g.value("deep", got));
    EXPECT_EQ(got.as_int(), 7);
    EXPECT_TRUE(g.end_group());
    EXPECT_TRUE(g.value("mid", got));
    // A lookup sees only the level that was entered, so this top-level name stays hidden until the
    // second end_group.
    EXPECT_FALSE(g.value("after", got));
    EXPECT_TRUE(g.end_group());
    EXPECT_TRUE(g.value("after", got));
    EXPECT_EQ(text_of(got.string_ref()), "top");
}

TEST_F(GlobFileTest, EveryVarKindRoundTrips)
{
    struct Row {
        const char* name;
        std::function<void(Var&)> set;
        int loaded_tag;
        double number;      // for numeric kinds
        const char* text;   // for text kinds
    };
    // The loaded tag can differ from the saved one: a boolean comes back as a character, unsigned
    // and int64 values as int, dates as text. The date text carries a four-digit year, so 1950
    // stays 1950.
    const Row rows[] = {
        {"boolean", [](Var& v) { v.set_bool(1); }, VAR_CHARACTER, 1, nullptr},
        {"character", [](Var& v) { v.set_character(-7); }, VAR_CHARACTER, -7, nullptr},
        {"byte", [](Var& v) { v.set_byte(250); }, VAR_BYTE, 250, nullptr},
        {"small", [](Var& v) { v.set_small_int(-30000); }, VAR_SMALL_INT, -30000, nullptr},
        {"unsigned small", [](Var& v) { v.set_unsigned_small(65000); }, VAR_UNSIGNED_SMALL, 65000, nullptr},
        {"int", [](Var& v) { v.set_int(-123456789); }, VAR_INT, -123456789, nullptr},
        {"unsigned", [](Var& v) { v.set_unsigned(7u); }, VAR_INT, 7, nullptr},
        {"int64 in 32 bits", [](Var& v) { v.set_int64(-5); }, VAR_INT, -5, nullptr},
        {"float", [](Var& v) { v.set_small_rational(1.5f); }, VAR_SMALL_RATIONAL, 1.5, nullptr},
        {"double", [](Var& v) { v.set_double(-2.25e100); }, VAR_RATIONAL, -2.25e100, nullptr},
        {"string", [](Var& v) { v.set_cstring("caf\xC3\xA9 \"x\""); }, VAR_STRING, 0, "caf\xC3\xA9 \"x\""},
        {"empty string", [](Var& v) { v.set_cstring(""); }, VAR_STRING, 0, ""},
        {"date keeps its century", [](Var& v) { v.set_date_ymd(1950, 5, 17); }, VAR_STRING, 0, "5/17/1950"},
        {"date/time", [](Var& v) { v.set_datetime_fields(1950, 5, 17, 14, 5, 9); }, VAR_STRING, 0,
         "5/17/1950 2:05:09p"},
    };
    save(0, [&](GlobFile& g) {
        for (const Row& row : rows) {
            Var v;
            row.set(v);
            EXPECT_TRUE(g.value(row.name, v)) << row.name;
        }
        String big;
        // 70000 characters are more than a 16-bit length can state (65535), so this text needs the
        // longer length form.
        std::string long_text(70000, 'q');
        big.set(long_text.data(), static_cast<int>(long_text.size()));
        EXPECT_TRUE(g.value_write_string("long", big));
    });
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Var v;
        ASSERT_TRUE(g.value(row.name, v));
        EXPECT_EQ(v.tag, row.loaded_tag);
        // Exact comparison works for the numbers because each expected value is exact in its
        // stored type; 1.5, for one, widens from float to double without rounding.
        if (row.text)
            EXPECT_EQ(text_of(v.string_ref()), row.text);
        else
            EXPECT_EQ(v.as_double(), row.number);
    }
    Var v;
    ASSERT_TRUE(g.value("long", v));
    EXPECT_EQ(v.string_ref().length, 70000);
}

TEST_F(GlobFileTest, KindsWithoutAFormAreNotWritten)
{
    save(0, [](GlobFile& g) {
        // A refused value must leave no bytes in the record, or the entries after it would be
        // misread. The count of 1 checked below shows that only the last entry was stored.
        Var v;
        EXPECT_FALSE(g.value("null", v));
        v.set_uint64(9);
        EXPECT_FALSE(g.value("u64", v));
        // No 64-bit integer in the store: what 32 bits cannot hold is
        // refused, never cut to its low bits.
        for (int64_t big : {int64_t{0x100000005LL}, int64_t{INT32_MAX} + 1, int64_t{INT32_MIN} - 1, INT64_MIN}) {
            // Cut to 32 bits, 0x100000005 would come back as 5. The next two values lie one step
            // beyond either end of the 32-bit range.
            v.set_int64(big);
            EXPECT_FALSE(g.value("int64", v)) << big;
        }
        v.set_time_hms(1, 2, 3);
        EXPECT_FALSE(g.value("time", v));
        v.set_ip(0x7F000001);
        EXPECT_FALSE(g.value("ip", v));
        v.set_ternary(1);
        EXPECT_FALSE(g.value("ternary", v));
        v.set_cstring("w");
        // Only the tag changes here; the text behind it stays as set.
        v.tag = VAR_WIDE_STRING;
        EXPECT_FALSE(g.value("wide", v));
        Var ok(3);
        EXPECT_FALSE(g.value("", ok)); // an empty name would spoil the record
        EXPECT_TRUE(g.value("ok", ok));
    });
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
    EXPECT_EQ(g.record.count, 1);
    Var v;
    EXPECT_FALSE(g.value("int64", v));
}

TEST_F(GlobFileTest, HandBuiltRecordsLoad)
{
    struct Row {
        const char* name;
        // The number of entries the record claims, which some rows set apart from what the bytes
        // hold.
        uint32_t count;
        std::string entries;
        bool loads;
        // Null in the rows that must not load; the loop moves on before using it there.
        const char* lookup;
        int expected; // as_int of the looked-up value; 99 = left unchanged
    };
    // The high bit of the type byte marks a single value with no count field: 2E, a count and the
    // values, or AE and the value at once, are both type 46. Literals with zero bytes need their
    // explicit length, and a split such as the one before d keeps the hex escape from taking the
    // letter in as another digit.
    const Row rows[] = {
        {"three 32-bit values give the first", 1, std::string("\x01n\x2E", 3) + u32(3) + u32(11) + u32(12) + u32(13),
         true, "n", 11},
        {"count 0 is found, Var unchanged", 1, std::string("\x01z\x2E", 3) + u32(0), true, "z", 99},
        {"later duplicate wins", 2, std::string("\x01" "d\xAE") + u32(1) + "\x01" "d\xAE" + u32(2), true, "d", 2},
        {"16-bit text length", 1, std::string("\x01s\xE7\x02\x00" "42", 7), true, "s", 42},
        {"32-bit text (read only)", 1, std::string("\x01t\x03", 3) + u32(1) + u32(2) + "17", true, "t", 17},
        {"unknown type", 1, std::string("\x01u\x85", 3) + u32(1), false, nullptr, 0},
        {"empty name", 1, std::string("\x00\xAE", 2) + u32(1), false, nullptr, 0},
        {"negative count", 1, std::string("\x01n\x2E", 3) + u32(0x80000000u), false, nullptr, 0},
        {"huge count", 1, std::string("\x01n\x2E", 3) + u32(0x7FFFFFFF) + u32(1), false, nullptr, 0},
        {"huge group count", 1, std::string("\x01g\x7E", 3) + u32(0x7FFFFFFF) + u32(0), false, nullptr, 0},
        {"huge text length", 1, std::string("\x01s\xE7\xFF\xFF", 5) + u32(0x40000000), false, nullptr, 0},
        {"text length past the record", 1, std::string("\x01s\xE7\x10\x00" "ab", 7), false, nullptr, 0},
        {"more entries than bytes", 1000, std::string("\x01" "a\xAE") + u32(1), false, nullptr, 0},
        {"entry count over the limit", 1000001, "", false, nullptr, 0},
        {"truncated value", 1, std::string("\x01n\xAE\x01", 4), false, nullptr, 0},
    };
    // Each record at the top, and as the one sub-record of a group one and
    // two levels down: groups are read in place when entered, and built as
    // tables when asked for, and both give what the top level gives; a
    // fault inside a group fails the whole record.
    for (const Row& row : rows) {
        for (int levels = 0; levels <= 2; ++levels) {
            SCOPED_TRACE(testing::Message() << row.name << ", " << levels << " groups down");
            std::string entries = row.entries;
            uint32_t count = row.count;
            for (int k = 0; k < levels; ++k) {
                // Each round wraps what is there in one more group G with one sub-record. The
                // row's own count moves inside as that sub-record's entry count, and the new outer
                // level has a single entry, so count becomes 1.
                entries = std::string("\x01G\x7E", 3) + u32(1) + u32(count) + entries;
                count = 1;
            }
            store_with_record(count, entries);
            GlobFile g;
            // The store around the record is well formed in each row, so opening succeeds and only
            // the load can fail.
            ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
            // The huge rows need size checks that do not overflow: 0x7FFFFFFF values of 4 bytes
            // make 0x1FFFFFFFC bytes, which cut to 32 bits would be -4 and pass a plain comparison
            // with the bytes left.
            EXPECT_EQ(g.record_load(0), row.loads);
            if (!row.loads) {
                // A failed load leaves an empty record, without the entries that were read before
                // the fault.
                EXPECT_EQ(g.record.count, 0);
                Var v(99);
                EXPECT_FALSE(g.value("n", v));
                EXPECT_FALSE(g.begin_group("G"));
                continue;
            }
            for (int k = 0; k < levels; ++k)
                ASSERT_TRUE(g.begin_group("G"));
            // 99 shows whether the Var was written at all; the row with count 0 expects the name
            // to be found and the 99 to stay.
            Var v(99);
            EXPECT_TRUE(g.value(row.lookup, v));
            EXPECT_EQ(v.as_int(), row.expected);
            for (int k = 0; k < levels; ++k)
                EXPECT_TRUE(g.end_group());
            if (levels == 0)
                continue;
            // The same value through the tables of the cells.
            const GlobRecord* table = &g.record;
            for (int k = 0; k < levels; ++k) {
                const GlobBucket* cell = table->find_value(String::from_format("G"));
                ASSERT_NE(cell, nullptr);
                ASSERT_NE(cell->group(), nullptr);
                // data points to the group's sub-records; the wrapping above made just one, so the
                // pointer itself is the next table.
                table = cell->group()->data;
            }
            Var w(99);
            // Index 0 asks for the first value of the cell, the one that value gives as well.
            glob_bucket_value_get(w, table->find_value(String::from_format("%s", row.lookup)), 0);
            EXPECT_EQ(w.as_int(), row.expected);
        }
    }
}

// Groups entered in place: long sub-records (looked up through an index of
// their names) with repeated names, a group of two sub-records (the first
// is the one entered), groups inside groups beside plain values, and the
// enclosing level's values again after leaving.
TEST_F(GlobFileTest, GroupsEnteredInPlace)
{
    // The length byte comes before the name, so k7 with 7 becomes 02, the two letters, AE and 07
    // 00 00 00.
    auto one_i32 = [](const std::string& name, uint32_t v) {
        return std::string(1, static_cast<char>(name.size())) + name + "\xAE" + u32(v);
    };
    std::string long_sub;
    for (int i = 0; i < 100; ++i)
        long_sub += one_i32("k" + std::to_string(i), static_cast<uint32_t>(i));
    long_sub += one_i32("k7", 700); // a later duplicate
    // The counts are written by hand and have to match the entries: 101 is the hundred names and
    // the repeated k7, and the 3 of outer are a, inner and c. In two, each sub-record starts with
    // its own count of 1.
    const std::string record =
        one_i32("top", 1) +
        std::string("\x04long\x7E", 6) + u32(1) + u32(101) + long_sub +
        std::string("\x03two\x7E", 5) + u32(2) + u32(1) + one_i32("x", 10) + u32(1) + one_i32("x", 20) +
        std::string("\x05outer\x7E", 7) + u32(1) + u32(3) + one_i32("a", 5) +
        std::string("\x05inner\x7E", 7) + u32(1) + u32(1) + one_i32("b", 6) + one_i32("c", 7) +
        std::string("\x05short\x7E", 7) + u32(1) + u32(3) + one_i32("p", 1) + one_i32("q", 2) + one_i32("p", 3) +
        std::string("\x03row\x7E", 5) + u32(1) + u32(4) + one_i32("c0", 0) + one_i32("c1", 1) + one_i32("c2", 2) +
        one_i32("c3", 3);
    // The six are top, long, two, outer, short and row.
    store_with_record(6, record);
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
    Var v;
    const struct {
        const char* note;
        std::vector<const char*> path;
        const char* name;
        int expected; // -1: not found
    } rows[] = {
        {"a top value", {}, "top", 1},
        {"first and last of a long sub-record", {"long"}, "k0", 0},
        {"the last", {"long"}, "k99", 99},
        {"a repeated name in a long sub-record: the later", {"long"}, "k7", 700},
        {"a name not there", {"long"}, "k100", -1},
        {"a top name is not inside", {"long"}, "top", -1},
        {"the first of two sub-records", {"two"}, "x", 10},
        {"a group inside a group", {"outer", "inner"}, "b", 6},
        {"beside the inner group", {"outer"}, "c", 7},
        {"the inner group's value is not outside it", {"outer"}, "b", -1},
        {"a repeated name in a short sub-record: the later", {"short"}, "p", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        for (const char* group : row.path)
            ASSERT_TRUE(g.begin_group(group));
        // A lookup that fails leaves the Var alone, so -1 serves as the expected value for names
        // that are not there.
        Var got(-1);
        EXPECT_EQ(g.value(row.name, got), row.expected != -1);
        EXPECT_EQ(got.as_int(), row.expected);
        // The refused call must not enter a level either, or the end_group calls below, one for
        // each name in the path, would stop short of the top.
        EXPECT_FALSE(g.begin_group("top")) << "a value is no group";
        for (size_t k = 0; k < row.path.size(); ++k)
            EXPECT_TRUE(g.end_group());
        Var top;
        EXPECT_TRUE(g.value("top", top)) << "the top level again";
        EXPECT_EQ(top.as_int(), 1);
    }
    // A short sub-record's names asked out of their order, again, and one
    // that is not there: each search starts after the entry found last.
    ASSERT_TRUE(g.begin_group("row"));
    // Going from c2 to c0 makes the search wrap round to the start. The one for c9 has to stop
    // after a full turn and leave the next searches working.
    for (const char* name : {"c2", "c0", "c3", "c1", "c9", "c1", "c0"}) {
        SCOPED_TRACE(name);
        Var got(-1);
        const bool there = std::strcmp(name, "c9") != 0;
        EXPECT_EQ(g.value(name, got), there);
        // The digit in the name is also the stored value, so c3 expects 3.
        EXPECT_EQ(got.as_int(), there ? name[1] - '0' : -1);
    }
    EXPECT_TRUE(g.end_group());
    // A copy of the record holds its groups whole after the store closed.
    GlobRecord copy(g.record);
    EXPECT_TRUE(g.close());
    const GlobBucket* outer = copy.find_value(String::from_format("outer"));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(outer->group(), nullptr);
    const GlobBucket* inner = outer->group()->data[0].find_value(String::from_format("inner"));
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->group(), nullptr);
    glob_bucket_value_get(v, inner->group()->data[0].find_value(String::from_format("b")), 0);
    EXPECT_EQ(v.as_int(), 6);
}

TEST_F(GlobFileTest, NestingDepthIsBounded)
{
    // The limit itself has to load and one level more has to fail. The last depth is far beyond
    // the limit, to show that the loader stops early and does not recurse all the way down.
    for (int depth : {GLOB_MAX_DEPTH, GLOB_MAX_DEPTH + 1, 100000}) {
        SCOPED_TRACE(depth);
        std::string body;
        const std::string level = std::string("\x01g\x7E", 3) + u32(1) + u32(1); // one sub-record of one entry
        // A level takes 3 + 4 + 4 = 11 bytes, so the deepest body is 1,100,000 bytes and 7 more
        // for the value.
        body.reserve(level.size() * depth + 8);
        for (int i = 0; i < depth; ++i)
            body += level;
        body += std::string("\x01v\xAE", 3) + u32(1);
        store_with_record(1, body);
        GlobFile g;
        ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
        EXPECT_EQ(g.record_load(0), depth <= GLOB_MAX_DEPTH);
    }
}

TEST_F(GlobFileTest, MissingGroupsLeaveTheEnclosingTable)
{
    save(0, [](GlobFile& g) {
        Var v(4);
        g.value("plain", v);
        g.begin_group("empty");
        // Ending a group straight after beginning it is allowed when saving.
        EXPECT_TRUE(g.end_group());
    });
    // A group with zero sub-records, written by hand.
    store_with_record(2, std::string("\x01p\xAE", 3) + u32(4) + "\x01g~" + u32(0));
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
    // The three names are a plain value, a group without sub-records and a name that is not there.
    // None can be entered, and because the level stays the same, p is found without any end_group.
    for (const char* name : {"p", "g", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(g.begin_group(name));
        Var v;
        EXPECT_TRUE(g.value("p", v));
        EXPECT_EQ(v.as_int(), 4);
    }
}

TEST_F(GlobFileTest, IndexGrowsWithEmptySlots)
{
    for (int i : {0, 1})
        save(i, [i](GlobFile& g) {
            Var v(i);
            g.value("i", v);
        });
    // Going from two slots to record 5 leaves slots 2, 3 and 4 empty, so the index has six slots
    // for three records.
    save(5, [](GlobFile& g) {
        Var v(5);
        g.value("i", v);
    });
    GlobFile g;
    ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
    EXPECT_EQ(g.slots, 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // An empty slot reads as 0, which cannot be the offset of a record.
        EXPECT_EQ(g.index_slot_read(i) != 0, i < 2 || i == 5);
        EXPECT_EQ(g.record_load(i), i < 2 || i == 5);
        Var v;
        // If a failed load kept the record before it, slot 2 would still give the 1 of record 1
        // here, and the comparison would show it.
        if (g.value("i", v)) {
            EXPECT_EQ(v.as_int(), i);
        }
    }
    // Slots run from 0 to 5, so 6 is the first number outside; neither it nor a negative number
    // may load.
    EXPECT_EQ(g.index_slot_offset(6), 0);
    EXPECT_FALSE(g.record_load(6));
    EXPECT_FALSE(g.record_load(-1));
}

// Many records saved in one session: the index outgrows its block again
// and again (a large one is given room to grow into), records land in the
// holes it leaves, and a later session, which reads the chain from the
// file again, replaces and adds records among them.
TEST_F(GlobFileTest, ManyRecordsInOneSessionAndAfter)
{
    // The length changes with the number and the round, so the blocks differ in size: record 150
    // has 3 letters x in round 0 and 43 in round 1.
    auto text = [](int i, int round) { return std::to_string(i) + std::string(static_cast<size_t>(i % 7 + round * 40), 'x'); };
    auto save_all = [&](std::initializer_list<int> which, int count, int round) {
        GlobFile g;
        // One open store serves the whole list, unlike save, so the index and the free blocks
        // change many times within a session.
        ASSERT_TRUE(g.open(file.c_str(), false));
        auto one = [&](int i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(g.record_select(i));
            Var n(i);
            Var t(text(i, round).c_str());
            EXPECT_TRUE(g.value("n", n));
            EXPECT_TRUE(g.begin_group("g"));
            EXPECT_TRUE(g.value("t", t));
            EXPECT_TRUE(g.end_group());
            EXPECT_TRUE(g.commit());
        };
        for (int i = 0; i < count; ++i)
            one(i);
        // These records follow the counted ones, so a call can replace or add single records by
        // passing a count of 0.
        for (int i : which)
            one(i);
        EXPECT_TRUE(g.close());
    };
    save_all({}, 300, 0);
    {
        GlobFile g;
        ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
        GlobBlockHeader h;
        // g.index is the data offset of the index block, so its header lies 17 bytes earlier.
        ASSERT_TRUE(g.block_header_read(h, g.index - GLOB_BLOCK_HEADER_SIZE));
        // Each slot takes 4 bytes, so 300 records use 1200; the capacity above that is the room to
        // grow into.
        EXPECT_EQ(h.size, 4 * 300);
        EXPECT_GT(h.capacity, h.size);
        EXPECT_TRUE(g.close());
    }
    // Records 5, 150 and 299 are replaced with longer texts, and 300 and 301 are new, which brings
    // the index to 302 slots.
    save_all({5, 150, 299, 300, 301}, 0, 1);
    GlobFile g;
    ASSERT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPENED);
    EXPECT_EQ(g.slots, 302);
    for (int i = 0; i < 302; ++i) {
        SCOPED_TRACE(i);
        // Has to name the same records as the list saved in round 1.
        const int round = i == 5 || i == 150 || i >= 299 ? 1 : 0;
        ASSERT_TRUE(g.record_load(i));
        Var v;
        ASSERT_TRUE(g.value("n", v));
        EXPECT_EQ(v.as_int(), i);
        ASSERT_TRUE(g.begin_group("g"));
        ASSERT_TRUE(g.value("t", v));
        EXPECT_EQ(text_of(v.string_ref()), text(i, round));
        EXPECT_TRUE(g.end_group());
    }
    EXPECT_TRUE(g.close());
    // The chain still tiles the file: the store takes further saves.
    save(302, [](GlobFile& s) {
        Var v(302);
        EXPECT_TRUE(s.value("n", v));
    });
}

TEST_F(GlobFileTest, ResavingReplacesTheRecordOnlyWhenComplete)
{
    save(0, [](GlobFile& g) {
        Var v("first");
        g.value("s", v);
    });
    save(1, [](GlobFile& g) {
        Var v(1);
        g.value("other", v);
    });
    {
        // A save abandoned before its commit keeps the old record.
        GlobFile g;
        ASSERT_TRUE(g.open_record(file.c_str(), false, 0));
        Var v("never committed");
        g.value("s", v);
        // Closing without a commit is no error; it only leaves the index slot pointing at the old
        // record.
        EXPECT_TRUE(g.close());
    }
    int old_block;
    {
        GlobFile g;
        ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
        Var v;
        ASSERT_TRUE(g.value("s", v));
        EXPECT_EQ(text_of(v.string_ref()), "first");
        // The slot gives a data offset, which is why 17 is taken off below to reach the block's
        // header.
        old_block = g.index_slot_read(0);
    }
    save(0, [](GlobFile& g) {
        Var v("second");
        g.value("s", v);
    });
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
    Var v;
    ASSERT_TRUE(g.value("s", v));
    EXPECT_EQ(text_of(v.string_ref()), "second");
    // The old record has to stay readable until the commit, so the new one cannot be written over
    // it and gets another block.
    EXPECT_NE(g.index_slot_read(0), old_block);
    GlobBlockHeader h;
    // Once replaced, the old block must no longer count as used, or its space could not be taken
    // by later saves.
    EXPECT_FALSE(g.block_header_read_used(h, old_block - 17));
    ASSERT_TRUE(g.record_load(1));
    EXPECT_TRUE(g.value("other", v));
    // Many saves reuse the freed space instead of growing the file.
    EXPECT_TRUE(g.close());
    // A record is 15 bytes here: a 4-byte count, 3 for name and type, a 2-byte length and 6
    // letters. With its header it takes 32, so twenty saves without reuse would add 640 bytes and
    // break the limit of 400.
    for (int k = 0; k < 20; ++k)
        save(0, [](GlobFile& s) {
            Var x("second");
            s.value("s", x);
        });
    EXPECT_LT(file_test::get(file).size(), 400u);
}

TEST_F(GlobFileTest, OpeningMissingAndForeignFiles)
{
    GlobFile g;
    EXPECT_EQ(g.open_existing(file.c_str()), GLOB_STORE_OPEN_FAILED);
    // Opening for reading fails on a missing file and must not create it.
    EXPECT_FALSE(g.open(file.c_str(), true));
    EXPECT_FALSE(file_test::there(file));

    file_test::put(file, "not a store at all");
    EXPECT_EQ(g.open_existing(file.c_str()), GLOB_STORE_BAD);
    // After a refused file g is closed again, so the same object can be used for the next
    // attempts.
    EXPECT_FALSE(g.is_open());
    EXPECT_TRUE(g.open(file.c_str(), false)); // saving replaces it
    EXPECT_TRUE(g.close());
    EXPECT_EQ(file_test::get(file).substr(0, 2), "\x9E\xFA");

    // A heap whose first block is not a store header.
    file_test::put(file, std::string("\x9E\xFA", 2) + u32(10) + u32(10) + "\xE9" + u32(10) + u32(10) + u32(0) +
                             u32(0) + std::string(10, 'x'));
    // The heap itself is well formed here, with one used block of ten bytes; what is wrong is that
    // its data does not begin with F1 BC.
    EXPECT_EQ(g.open_existing(file.c_str()), GLOB_STORE_BAD);
    // More slots than the index block holds.
    file_test::put(file, std::string("\x9E\xFA", 2) + u32(10) + u32(37) + "\xE9" + u32(10) + u32(10) + u32(37) +
                             u32(0) + "\xF1\xBC" + u32(54) + u32(1000) + "\xE9" + u32(4) + u32(4) + u32(0) +
                             u32(10) + u32(0));
    // The index block has 4 bytes, room for one slot, while the store header claims 1000, which
    // would need 4000.
    EXPECT_EQ(g.open_existing(file.c_str()), GLOB_STORE_BAD);
    // A first block so near the top of the 32-bit range that its data offset
    // does not fit an int (found by the fuzzer).
    file_test::put(file, std::string("\x9E\xFA", 2) + u32(0x7FFFFFFC) + u32(0xFBFA9EA7) + "\xFA\xFB\x9E");
    // 0x7FFFFFFC + 17 is 0x8000000D, just past the largest int, 0x7FFFFFFF.
    EXPECT_EQ(g.open_existing(file.c_str()), GLOB_STORE_BAD);
}

TEST_F(GlobFileTest, TruncatedStoresFailToLoad)
{
    save(0, [](GlobFile& g) {
        Var v("some text value");
        g.value("a", v);
        g.value("b", v);
    });
    const std::string whole = file_test::get(file);
    // The record block comes last in the file, so each cut takes at least the end of the record.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        file_test::put(file, whole.substr(0, n));
        GlobFile g;
        // Either step may notice the damage: a short cut already fails to open, a longer one opens
        // and has to fail when the record is selected.
        if (g.open(file.c_str(), true)) {
            EXPECT_FALSE(g.record_select(0));
        }
    }
}

TEST_F(GlobFileTest, CellsCopyDeeply)
{
    save(0, [](GlobFile& g) {
        g.begin_group("grp");
        Var v("inside");
        g.value("t", v);
        EXPECT_TRUE(g.end_group());
    });
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
    // The copy is made before the close, which empties g.record; what is read from it afterwards
    // cannot come from the store.
    GlobRecord copy(g.record);
    EXPECT_TRUE(g.close());
    EXPECT_EQ(g.record.count, 0);
    const GlobBucket* grp = copy.find_value(String::from_format("grp"));
    ASSERT_NE(grp, nullptr);
    ASSERT_EQ(grp->type, GLOB_TYPE_GROUP);
    Var v;
    glob_bucket_value_get(v, grp->group()->data[0].find_value(String::from_format("t")), 0);
    EXPECT_EQ(text_of(v.string_ref()), "inside");
}

TEST_F(GlobFileTest, SavingWithBackupsRotatesCopies)
{
    save(0, [](GlobFile& g) {
        Var v(1);
        g.value("v", v);
    });
    std::string before[2];
    for (int k = 0; k < 2; ++k) {
        // Taken before the save, so before[0] is the file with value 1 and before[1] the file with
        // value 2.
        before[k] = file_test::get(file);
        GlobFile g;
        // Set before opening. The first save ran without it and left no copy, which is why there
        // is no third one below.
        g.backups = 1;
        ASSERT_TRUE(g.open_record(file.c_str(), false, 0));
        Var v(2 + k);
        g.value("v", v);
        EXPECT_TRUE(g.commit());
        EXPECT_TRUE(g.close());
    }
    // Two saves within the same second still keep both versions.
    EXPECT_EQ(file_test::get(file + ".bk1"), before[1]);
    // The newest copy has number 1, so the older version has moved up to 2.
    EXPECT_EQ(file_test::get(file + ".bk2"), before[0]);
    EXPECT_FALSE(file_test::there(file + ".bk3"));

    String path;
    path.set(file.data(), static_cast<int>(file.size()));
    // With the two copies already there, 27 more would make 29; the numbers stop at 25 and the
    // oldest drop out.
    for (int k = 0; k < 27; ++k)
        EXPECT_EQ(file_backup(path, String(), BACKUP_ALWAYS), 0);
    EXPECT_TRUE(file_test::there(file + ".bk25"));
    EXPECT_FALSE(file_test::there(file + ".bk26"));
    // Without BACKUP_ALWAYS a call straight after those copies gives 2 and not 0, while a source
    // that does not exist gives 1.
    EXPECT_EQ(file_backup(path, String(), 0), 2);
    String missing;
    missing.set("/nonexistent/x.dat", KX_ALL);
    EXPECT_EQ(file_backup(missing, String(), 0), 1);
}

// A record's cells as text, in the record's order: name, type, count and
// the values; a group's sub-records in brackets.
std::string cells_text(const GlobRecord& record)
{
    std::string out;
    // Follows the chain from the oldest entry, so a changed order shows up in the text as well as
    // a changed value.
    for (const GlobRecord::BucketT* b = record.oldest; b; b = b->next) {
        const GlobBucket& c = b->value;
        out += text_of(b->key) + ":" + std::to_string(c.type) + "x" + std::to_string(c.count);
        if (c.type == GLOB_TYPE_GROUP) {
            // Each sub-record is a record of its own, so groups within groups come out through the
            // recursion.
            for (int i = 0; i < c.count; ++i)
                out += "[" + cells_text(c.group()->data[i]) + "]";
        } else {
            for (int i = 0; i < c.count; ++i) {
                Var v;
                glob_bucket_value_get(v, &c, i);
                out += "=" + text_of(v.string_ref());
            }
        }
        out += ";";
    }
    return out;
}

// Cells that an owner keeps without reading them go back as they read:
// several values in one cell, texts of both forms, an empty cell, groups of
// several sub-records with groups inside.
TEST_F(GlobFileTest, LoadedCellsWriteBackAsTheyRead)
{
    double d = 2.5;
    // These are the double's bytes as the host stores them, unlike u32, which fixes the order.
    std::string d_bytes(reinterpret_cast<const char*>(&d), 8);
    // The six entries are multi, t32, texts, empty, d and G. The second text of texts is the
    // letter b and a zero byte, length 2, which is lost if anything on the way treats it as a C
    // string. G has two sub-records, and the second holds the group H.
    const std::string entries =
        std::string("\x05multi\x2E", 7) + u32(3) + u32(1) + u32(0xFFFFFFFF) + u32(3) +
        std::string("\x03t32\x03", 5) + u32(1) + u32(2) + "ab" +
        std::string("\x05texts\x67", 7) + u32(2) + std::string("\x01\x00" "a\x02\x00" "b\0", 7) +
        std::string("\x05" "empty\x2E", 7) + u32(0) +
        std::string("\x01" "d\xD1") + d_bytes +
        std::string("\x01G\x7E", 3) + u32(2) +
            u32(1) + std::string("\x01x\xAE") + u32(7) +
            u32(2) + std::string("\x01y\xE7\x02\x00" "hi", 7) + std::string("\x01H\x7E", 3) + u32(1) + u32(1) +
            std::string("\x01z\x8C\x05");
    store_with_record(6, entries);
    {
        GlobFile g;
        ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
        // The copy has to outlive the store it was read from, because the same file is opened for
        // writing next.
        GlobRecord copy(g.record);
        EXPECT_TRUE(g.close());
        GlobFile w;
        ASSERT_TRUE(w.open_record(file.c_str(), false, 1));
        // Written from oldest to newest, so record 1 gets its entries in the order of record 0.
        for (const GlobRecord::BucketT* b = copy.oldest; b; b = b->next)
            EXPECT_TRUE(w.cell_write(b->key.data, b->value)) << text_of(b->key);
        EXPECT_TRUE(w.commit());
        EXPECT_TRUE(w.close());
    }
    GlobFile g;
    ASSERT_TRUE(g.open_record(file.c_str(), true, 0));
    const std::string before = cells_text(g.record);
    // Selecting in a store opened for reading loads record 1 into g.record, so the text of record
    // 0 has to be taken before this.
    ASSERT_TRUE(g.record_select(1));
    const std::string after = cells_text(g.record);
    // The 32-bit text comes back in today's form (103); nothing else changes.
    EXPECT_EQ(before, "multi:46x3=1=-1=3;t32:3x1=ab;texts:103x2=a=b" + std::string(1, '\0') +
                          ";empty:46x0;d:81x1=2.5;G:126x2[x:46x1=7;][y:103x1=hi;H:126x1[z:12x1=5;];];");
    std::string expected = before;
    // The 7 is the length of the piece replaced, so only the type of t32 changes from 3 to 103.
    expected.replace(expected.find("t32:3x1"), 7, "t32:103x1");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(g.close());

    // A cell that is no cell of the store writes nothing.
    GlobFile w;
    ASSERT_TRUE(w.open_record(file.c_str(), false, 2));
    GlobBucket odd;
    odd.type = 99;
    odd.count = 1;
    EXPECT_FALSE(w.cell_write("odd", odd));
    // With the cell refused and nothing else written, the commit fails too, while closing still
    // succeeds.
    EXPECT_FALSE(w.commit());
    EXPECT_TRUE(w.close());
}

} // namespace
