/*
 * Runs GlobFile's block calls on a scratch file and compares the returned offsets, header fields
 * and raw bytes with values worked out by hand. A heap is a ten-byte file header followed by
 * blocks, each a 17-byte header and its data, linked both ways. Block calls take and return data
 * offsets, while the links and heap.first and heap.last hold header offsets, hence the 17 added or
 * subtracted throughout. Tests that loop close the file and create it again for each round, so the
 * offsets start over.
 */
#include "files/store/kx_globfile.h"

#include "tests/files/support/file_test_support.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

class GlobHeapTest : public ::testing::Test {
protected:
    std::string root;
    std::string file;
    GlobFile g;

    void SetUp() override
    {
        root = test_world::temp_folder("ostrel-globheap-");
        ASSERT_FALSE(root.empty());
        file = root + "/heap.dat";
    }
    void TearDown() override
    {
        // Some tests have closed g by now, so close has to report success on a closed file too.
        EXPECT_TRUE(g.close());
        ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    }
    // A fatal assertion in a helper returns from the helper only; the test body would still go on.
    void create() { ASSERT_TRUE(g.create_file(file.c_str())); }
    // Takes the data offset that block_alloc returns, whereas state_at takes the header offset
    // itself.
    GlobBlockHeader header(int data_offset)
    {
        GlobBlockHeader h;
        EXPECT_TRUE(g.block_header_read(h, data_offset - GLOB_BLOCK_HEADER_SIZE)) << data_offset;
        return h;
    }
    // Reads the raw byte, so it can also look at a header that has been absorbed into a larger
    // block.
    uint8_t state_at(int header_offset)
    {
        uint8_t b = 0xFF;
        EXPECT_TRUE(g.read_at(&b, 1, header_offset));
        return b;
    }
    // Reads by path while g may still be open, so a comparison also shows that g's writes have
    // reached the file.
    std::string bytes() { return file_test::get(file); }
};

void expect_header(const GlobBlockHeader& h, uint8_t state, int size, int capacity, int next, int previous)
{
    EXPECT_EQ(h.state, state);
    EXPECT_EQ(h.size, size);
    EXPECT_EQ(h.capacity, capacity);
    EXPECT_EQ(h.next, next);
    EXPECT_EQ(h.previous, previous);
}

TEST_F(GlobHeapTest, NewHeapAndFirstBlockAreBitExact)
{
    create();
    EXPECT_EQ(bytes(), std::string("\x9E\xFA\0\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(g.block_alloc(10), 27);
    // The file ends at byte 27: allocating wrote the 17-byte header at 10 but none of the ten data
    // bytes.
    EXPECT_EQ(bytes(), std::string("\x9E\xFA\x0A\0\0\0\x0A\0\0\0"
                                   "\xE9\x0A\0\0\0\x0A\0\0\0\0\0\0\0\0\0\0\0",
                                   27));
    EXPECT_EQ(g.heap.first, 10);
    EXPECT_EQ(g.heap.last, 10);
    EXPECT_EQ(g.first_data_offset(), 27);
    // 0 can stand for failure because no data starts before 27.
    EXPECT_EQ(g.block_alloc(0), 0);
}

TEST_F(GlobHeapTest, AllocationAfterAUsedLastBlockGivesUpItsSlack)
{
    create();
    const int a = g.block_alloc(50);
    ASSERT_EQ(a, 27);
    // Shrinking the last block in place leaves slack only through size.
    GlobBlockHeader h = header(a);
    h.size = 20;
    ASSERT_TRUE(g.block_header_write(h, a - 17));
    // The last block gives up what it does not use: b's header goes to 27 + 20 = 47 and its data
    // to 64, and a's capacity drops from 50 to 20.
    const int b = g.block_alloc(5);
    EXPECT_EQ(b, a + 20 + 17);
    expect_header(header(a), GLOB_BLOCK_USED, 20, 20, b - 17, 0);
    expect_header(header(b), GLOB_BLOCK_USED, 5, 5, 0, 10);
    EXPECT_EQ(g.heap.last, b - 17);
}

TEST_F(GlobHeapTest, FreeMiddleBlockSplitsOnlyFromFiftyEightSpareBytes)
{
    // A request of 43 leaves 57 spare bytes and the block keeps its whole capacity. A request of
    // 42 leaves 58, of which 17 become a header and 41 the capacity of a new free block.
    static const struct {
        int request;
        int capacity;   // the reused block's capacity afterwards
        int rest;       // capacity of the split-off free block, -1 for none
    } rows[] = {{43, 100, -1}, {42, 42, 41}, {100, 100, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        create();
        const int a = g.block_alloc(100);
        const int b = g.block_alloc(10);
        ASSERT_TRUE(g.block_free(a));
        EXPECT_EQ(g.block_alloc(row.request), a);
        const GlobBlockHeader h = header(a);
        EXPECT_EQ(h.size, row.request);
        EXPECT_EQ(h.capacity, row.capacity);
        if (row.rest < 0) {
            EXPECT_EQ(h.next, b - 17);
        } else {
            // For the request of 42 the rest has its header at 69 and its data at 86. Its 41 bytes
            // end at 127, where b's header lies, so the blocks still tile the file.
            const int rest = a + row.request + 17;
            EXPECT_EQ(h.next, rest - 17);
            expect_header(header(rest), GLOB_BLOCK_FREE, 0, row.rest, b - 17, a - 17);
            EXPECT_EQ(header(b).previous, rest - 17);
        }
        EXPECT_TRUE(g.close());
    }
}

TEST_F(GlobHeapTest, SplitMergesTheRestWithAFreeSuccessor)
{
    create();
    const int a = g.block_alloc(100);
    const int b = g.block_alloc(10);
    const int c = g.block_alloc(10);
    ASSERT_TRUE(g.block_free(a));
    ASSERT_TRUE(g.block_free(b)); // merges into a: capacity 127
    // 127 is 100 + 17 + 10, b's header having become data space. The split then takes 20 bytes and
    // a new header, leaving 90, and c's previous link has to move on from a to the rest.
    EXPECT_EQ(header(a).capacity, 127);
    EXPECT_EQ(g.block_alloc(20), a);
    const int rest = a + 20 + 17;
    expect_header(header(rest), GLOB_BLOCK_FREE, 0, 127 - 20 - 17, c - 17, a - 17);
    EXPECT_EQ(header(c).previous, rest - 17);
}

TEST_F(GlobHeapTest, FreeLastBlockIsReusedForAnySize)
{
    // Nothing lies behind the last block, so it can be cut to 5 or extended to 500, and its
    // capacity ends up equal to the request.
    for (int request : {5, 500}) {
        SCOPED_TRACE(request);
        create();
        ASSERT_NE(g.block_alloc(10), 0);
        const int a = g.block_alloc(40);
        ASSERT_TRUE(g.block_free(a));
        EXPECT_EQ(g.block_alloc(request), a);
        expect_header(header(a), GLOB_BLOCK_USED, request, request, 0, 10);
        EXPECT_TRUE(g.close());
    }
}

TEST_F(GlobHeapTest, FreeingMergesBothNeighbours)
{
    for (bool middle_is_last_run : {false, true}) {
        SCOPED_TRACE(middle_is_last_run);
        create();
        ASSERT_NE(g.block_alloc(10), 0);
        const int a = g.block_alloc(20);
        const int b = g.block_alloc(30);
        const int c = g.block_alloc(40);
        // Without d, c is the last block, and the merge has to move heap.last back to a.
        const int d = middle_is_last_run ? 0 : g.block_alloc(10);
        ASSERT_TRUE(g.block_free(a));
        ASSERT_TRUE(g.block_free(c));
        // Freed last, b has a free neighbour on each side, so one call has to join three blocks.
        ASSERT_TRUE(g.block_free(b));
        const GlobBlockHeader h = header(a);
        EXPECT_EQ(h.state, GLOB_BLOCK_FREE);
        // The 34 is the two absorbed headers of b and c; the sum is 124.
        EXPECT_EQ(h.capacity, 20 + 30 + 40 + 34);
        EXPECT_EQ(state_at(b - 17), GLOB_BLOCK_MERGED);
        EXPECT_EQ(state_at(c - 17), GLOB_BLOCK_MERGED);
        if (d) {
            EXPECT_EQ(h.next, d - 17);
            EXPECT_EQ(header(d).previous, a - 17);
        } else {
            EXPECT_EQ(h.next, 0);
            EXPECT_EQ(g.heap.last, a - 17);
        }
        EXPECT_TRUE(g.close());
    }
}

TEST_F(GlobHeapTest, FreeRefusesFreeAndInvalidBlocks)
{
    create();
    ASSERT_NE(g.block_alloc(10), 0);
    const int a = g.block_alloc(20);
    ASSERT_NE(g.block_alloc(10), 0);
    ASSERT_TRUE(g.block_free(a));
    // A refused free must leave the file as it was. The three offsets are a block already free, a
    // place inside its data with no header before it, and the failure value 0.
    const std::string before = bytes();
    EXPECT_FALSE(g.block_free(a));
    EXPECT_FALSE(g.block_free(a + 3));
    EXPECT_FALSE(g.block_free(0));
    EXPECT_EQ(bytes(), before);
}

TEST_F(GlobHeapTest, ReallocGrowsTheLastBlockInPlaceAndMovesAMiddleOne)
{
    create();
    ASSERT_NE(g.block_alloc(10), 0);
    const int a = g.block_alloc_write(6, "abcdef");
    const int b = g.block_alloc_write(3, "xyz");
    EXPECT_EQ(g.block_realloc(b, 300), b);
    expect_header(header(b), GLOB_BLOCK_USED, 300, 300, 0, a - 17);
    EXPECT_EQ(g.block_realloc(b, 2), b);
    EXPECT_EQ(header(b).capacity, 2);

    // The used block b lies right behind a, so 8 bytes need another place: the 6 old bytes are
    // copied there and a is freed.
    const int moved = g.block_realloc(a, 8);
    ASSERT_NE(moved, 0);
    EXPECT_NE(moved, a);
    // The grown tail is the caller's to fill.
    ASSERT_TRUE(g.seek_to(moved + 6) && g.write("gh", 2));
    int n = 0;
    char* data = g.block_read(moved, &n);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(std::string(data, 8), "abcdefgh");
    std::free(data);
    EXPECT_EQ(header(a).state, GLOB_BLOCK_FREE);
}

TEST_F(GlobHeapTest, AppendedBlockMovesIntoTheEarliestHole)
{
    create();
    ASSERT_NE(g.block_alloc(10), 0);
    const int hole = g.block_alloc(30);
    ASSERT_NE(g.block_alloc(10), 0);
    ASSERT_TRUE(g.block_free(hole));
    // The size is known only at the end, so the data is first written behind the last block.
    ASSERT_TRUE(g.block_append_begin());
    const int64_t start = g.tell();
    ASSERT_TRUE(g.write("hello, record", 13));
    const int d = g.block_append_end();
    // The 13 bytes fit the hole of 30 and are moved there. The space they were written to stays in
    // the chain as a free last block.
    EXPECT_EQ(d, hole);
    EXPECT_NE(start, hole);
    int n = 0;
    char* data = g.block_read(d, &n);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, n), "hello, record");
    std::free(data);
    const GlobBlockHeader last = header(g.heap.last + 17);
    EXPECT_EQ(last.state, GLOB_BLOCK_FREE);
    EXPECT_EQ(last.next, 0);
    EXPECT_EQ(g.heap.last + 17, start);
}

TEST_F(GlobHeapTest, OpenChecksTheMagic)
{
    EXPECT_EQ(g.file_open((root + "/missing.dat").c_str()), GLOB_HEAP_OPEN_FAILED);
    file_test::put(file, std::string("\x9F\xFA\0\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(g.file_open(file.c_str()), GLOB_HEAP_BAD_MAGIC);
    EXPECT_FALSE(g.is_open());
    file_test::put(file, std::string("\x9E\xFA\0\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(g.file_open(file.c_str()), GLOB_HEAP_OPENED);
}

// Damaged chains end every walk with a failure instead of looping or
// reading past the file.
TEST_F(GlobHeapTest, DamagedChainsFailCleanly)
{
    struct Row {
        const char* name;
        int field;      // offset in the second block's header
        int32_t value;
    };
    static const Row rows[] = {
        {"next points back", 9, 10},
        {"next points at itself", 9, 37},
        {"next beyond the file", 9, 1 << 30},
        {"negative next", 9, -5},
        {"size beyond capacity", 1, 1000},
        {"negative size", 1, -1},
        {"bad state", 0, 0x55},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        create();
        ASSERT_NE(g.block_alloc(10), 0);
        const int a = g.block_alloc(4);
        ASSERT_EQ(a, 54);
        GlobBlockHeader h = header(a);
        h.state = GLOB_BLOCK_FREE;
        h.size = 0;
        if (row.field == 0)
            h.state = static_cast<uint8_t>(row.value);
        else if (row.field == 1)
            h.size = row.value;
        else
            h.next = row.value;
        ASSERT_TRUE(g.block_header_write(h, a - 17));
        // The first block is in use, so the search for 100 bytes has to go on to the damaged
        // header at 37.
        EXPECT_EQ(g.block_alloc(100), 0);
        EXPECT_EQ(g.block_read(a, nullptr), nullptr);
        EXPECT_TRUE(g.close());
    }
}

TEST_F(GlobHeapTest, TruncatedBlocksAreNotRead)
{
    create();
    ASSERT_NE(g.block_alloc(10), 0);
    const int a = g.block_alloc_write(5, "12345");
    GlobBlockHeader h = header(a);
    h.size = h.capacity = 50000; // claims more than the file holds
    ASSERT_TRUE(g.block_header_write(h, a - 17));
    // Starting at -1 shows that a failed read sets the length to 0.
    int n = -1;
    EXPECT_EQ(g.block_read(a, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(g.close());
    file_test::put(file, bytes().substr(0, 40)); // a header cut short
    // Forty bytes keep just 3 of the 17 header bytes at 37. Opening still succeeds because the
    // ten-byte file header is whole; the loss shows when the block header is read.
    ASSERT_EQ(g.file_open(file.c_str()), GLOB_HEAP_OPENED);
    GlobBlockHeader cut;
    EXPECT_FALSE(g.block_header_read(cut, 37));
}

} // namespace
