#include "system/process/kx_memory.h"

#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_global.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kx;

namespace {

// Three pages: read-write, read-only, then one that may not be touched at
// all, so every test can reach the edge of what it may read or write.
class Pages : public testing::Test {
protected:
    void SetUp() override
    {
        page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base = static_cast<char*>(p);
        std::memset(base, 'a', 2 * page);
        ASSERT_EQ(mprotect(base + page, page, PROT_READ), 0);
        ASSERT_EQ(mprotect(base + 2 * page, page, PROT_NONE), 0);
    }
    void TearDown() override { munmap(base, 3 * page); }

    char* writable() const { return base; }
    char* read_only() const { return base + page; }
    char* forbidden() const { return base + 2 * page; }

    size_t page = 0;
    char* base = nullptr;
};

} // namespace

TEST(GlobalBlocks, StringRoundTripKeepsEveryByte)
{
    String s;
    s.set("a\0b\xff", 4);
    GlobalBlock block = global_from_string(s);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(global_size(block), 4);
    String back;
    back.set("left over", 9);
    EXPECT_TRUE(global_to_string(block, back));
    ASSERT_EQ(back.length, 4);
    EXPECT_EQ(std::memcmp(back.data, "a\0b\xff", 4), 0);
    // The copy left the block unlocked.
    EXPECT_FALSE(global_unlock(block));
    (void)pf_global_free(block);
}

TEST(GlobalBlocks, EmptyStringGivesNoBlockAndNullBlockNoString)
{
    EXPECT_EQ(global_from_string(String()), nullptr);
    String out;
    out.set("x", 1);
    EXPECT_FALSE(global_to_string(nullptr, out));
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
}

TEST(GlobalBlocks, LockedAddressLeadsBackToItsBlock)
{
    GlobalBlock block = global_alloc(100);
    ASSERT_NE(block, nullptr);
    void* p = global_lock(block);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(global_handle(p), block);
    // The clipboard takes a locked block's size from the heap.
    EXPECT_EQ(heap_block_size(p), 100);
    EXPECT_FALSE(global_unlock(block));
    (void)pf_global_free(block);
    EXPECT_EQ(global_alloc(-1), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST(GlobalBlocks, OtherAddressesAreNoBlocks)
{
    void* heap = std::malloc(64);
    int local = 0;
    GlobalBlock block = global_alloc(16);
    char* inside = static_cast<char*>(global_lock(block)) + 16;
    for (const void* p : {static_cast<const void*>(heap), static_cast<const void*>(&local),
                          static_cast<const void*>(inside), static_cast<const void*>(nullptr),
                          reinterpret_cast<const void*>(uintptr_t{16})}) {
        pf_last_error_set(0);
        EXPECT_EQ(global_handle(p), nullptr) << p;
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    }
    // A plain heap block answers the allocator's usable size, at least what
    // was asked for, and leaves the last error alone.
    pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
    EXPECT_GE(heap_block_size(heap), 64);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(heap_block_size(nullptr), 0);
    (void)global_unlock(block);
    (void)pf_global_free(block);
    std::free(heap);
}

TEST_F(Pages, ReadableAndWritableFollowThePagesPermissions)
{
    struct Case {
        const char* what;
        const void* p;
        int64_t n;
        bool readable;
        bool writable; // of the 16 bytes at p
    };
    const int64_t pg = static_cast<int64_t>(page);
    const Case cases[] = {
        {"null", nullptr, 1, false, false},
        {"no bytes", writable(), 0, false, true},
        {"read-write page", writable(), pg, true, true},
        {"read-only page", read_only(), pg, true, false},
        {"across read-write and read-only", writable() + pg - 8, 16, true, false},
        {"both readable pages", writable(), 2 * pg, true, true},
        {"into the forbidden page", read_only() + pg - 8, 16, false, false},
        {"forbidden page", forbidden(), 1, false, false},
        {"last readable byte", read_only() + pg - 1, 1, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(memory_is_readable(c.p, c.n), c.readable) << c.what;
        EXPECT_EQ(memory_is_writable(c.p), c.writable) << c.what;
    }
}

TEST_F(Pages, GuardedStringLengthStopsAtTheZeroOrTheEdge)
{
    char16_t* w = reinterpret_cast<char16_t*>(writable());
    std::memcpy(w, u"hello", 12);
    EXPECT_EQ(wcstr_length_guarded(w), 5);
    EXPECT_EQ(wcstr_length_guarded(nullptr), 0);

    const int units = static_cast<int>(page / 2);
    const auto* tail = reinterpret_cast<const char16_t*>(read_only());
    // The read-only page holds 'a' bytes and no zero unit: the count ends
    // where the forbidden page begins.
    EXPECT_EQ(wcstr_length_guarded(tail), units);
    EXPECT_EQ(wcstr_length_guarded(reinterpret_cast<const char16_t*>(read_only() - 8)), 4 + units)
        << "the text runs from the read-write into the read-only page";
}

TEST(GuardedStrings, LengthStopsAfterAMillionUnits)
{
    const size_t n = 0x100000 + 16;
    std::u16string big(n, u'x');
    EXPECT_EQ(wcstr_length_guarded(big.c_str()), 0x100000);
}

TEST_F(Pages, GuardedCopyFailsWhenAnyByteCannotBeRead)
{
    String s;
    EXPECT_TRUE(string_set_guarded(s, read_only() + page - 4, 4));
    EXPECT_EQ(s.length, 4);
    EXPECT_EQ(std::memcmp(s.data, "aaaa", 4), 0);

    EXPECT_FALSE(string_set_guarded(s, read_only() + page - 4, 5));
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(pf_last_error(), PF_E_UNEXPECTED);
    EXPECT_FALSE(string_set_guarded(s, nullptr, 1));
    EXPECT_FALSE(string_set_guarded(s, writable(), -1));
    EXPECT_TRUE(string_set_guarded(s, nullptr, 0));
    EXPECT_EQ(s.length, 0);
}
