// The picture holder: an empty DIB, a created one's header and rows, copies
// and moves, and rows that never reach past the bytes, whatever a header
// claims.

#include "draw/image/kx_dib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace kx {
namespace {

TEST(Dib, AnEmptyPicture)
{
    DIB d;
    EXPECT_TRUE(d.is_empty());
    EXPECT_EQ(d.width(), 0);
    EXPECT_EQ(d.height(), 0);
    EXPECT_EQ(d.bits_per_pixel(), 0);
    EXPECT_EQ(d.stride(), 0);
    EXPECT_EQ(d.header_size(), 0u);
    EXPECT_EQ(d.transparent, 0xFFFFFFFFu);
    EXPECT_EQ(d.transparent_colour, 0xFFFFFFFFu);
    EXPECT_EQ(d.average_cache, 0xFFFFFFFFu);
    EXPECT_EQ(d.mask_applied, 0);
    EXPECT_EQ(d.data.length, 0);
    EXPECT_EQ(d.row(0), nullptr);
}

TEST(Dib, CreatedPicturesHaveTheirHeaderTableAndRows)
{
    struct Row {
        const char* note;
        int width, height, bits;
        int stride;
        int colours;
        int length; // of the packed bytes
    };
    const Row rows[] = {
        {"1 x 1 at 24 bits: a stride of 4", 1, 1, 24, 4, 0, 40 + 4},
        {"33 wide at 1 bit: a stride of 8", 33, 2, 1, 8, 2, 40 + 8 + 16},
        {"8 bits: 256 table entries", 3, 5, 8, 4, 256, 40 + 1024 + 20},
        {"32 bits", 10, 3, 32, 40, 0, 40 + 120},
        {"16 bits, odd width", 3, 1, 16, 8, 0, 40 + 8},
        {"4 bits", 7, 2, 4, 4, 16, 40 + 64 + 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB d;
        ASSERT_TRUE(d.create(row.width, row.height, row.bits));
        EXPECT_FALSE(d.is_empty());
        EXPECT_EQ(d.width(), row.width);
        EXPECT_EQ(d.height(), row.height);
        EXPECT_EQ(d.bits_per_pixel(), row.bits);
        EXPECT_EQ(d.stride(), row.stride);
        EXPECT_EQ(d.colours(), row.colours);
        EXPECT_EQ(d.entry_size(), 4);
        EXPECT_EQ(d.bits_offset(), 40 + row.colours * 4);
        EXPECT_EQ(d.header_size(), 40u);
        EXPECT_EQ(d.data.length, row.length);
        // Positive height: the top row is stored last.
        EXPECT_EQ(d.row(0), reinterpret_cast<uint8_t*>(d.data.data) + d.bits_offset() + (row.height - 1) * row.stride);
        EXPECT_EQ(d.row(row.height - 1), reinterpret_cast<uint8_t*>(d.data.data) + d.bits_offset());
        EXPECT_EQ(d.row(row.height), nullptr);
        EXPECT_EQ(d.row(-1), nullptr);
    }
}

TEST(Dib, CreateRefusesWhatCannotBeAPicture)
{
    struct Row {
        const char* note;
        int width, height, bits;
    };
    const Row rows[] = {
        {"no width", 0, 5, 24},
        {"no height", 5, 0, 24},
        {"a negative side", -3, 5, 24},
        {"a depth that does not exist", 5, 5, 7},
        {"too big for memory", INT_MAX, INT_MAX, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB d;
        ASSERT_TRUE(d.create(2, 2, 24));
        EXPECT_FALSE(d.create(row.width, row.height, row.bits));
        EXPECT_EQ(d.width(), 2) << "left as it was";
    }
}

TEST(Dib, TopDownRowsAndAHeaderClaimingMoreThanTheBytes)
{
    DIB d;
    ASSERT_TRUE(d.create(2, 3, 24));
    // A negative height stores the top row first.
    int32_t h = -3;
    std::memcpy(d.data.data + 8, &h, 4);
    ASSERT_TRUE(d.validate());
    EXPECT_EQ(d.height(), -3);
    EXPECT_EQ(d.row(0), reinterpret_cast<uint8_t*>(d.data.data) + 40);
    EXPECT_EQ(d.row(2), reinterpret_cast<uint8_t*>(d.data.data) + 40 + 16);
    // A header that claims a thousand rows over three rows' bytes: the rows
    // past the bytes are not handed out.
    h = -1000;
    std::memcpy(d.data.data + 8, &h, 4);
    ASSERT_TRUE(d.validate());
    EXPECT_NE(d.row(2), nullptr);
    EXPECT_EQ(d.row(3), nullptr);
    EXPECT_EQ(d.row(999), nullptr);
}

TEST(Dib, ValidateKeepsOnlyHeadersOfAKnownSize)
{
    struct Row {
        const char* note;
        uint32_t header_size;
        int length;
        bool valid;
    };
    const Row rows[] = {
        {"a core header", 12, 40, true},
        {"an info header", 40, 40, true},
        {"a v5 header", 124, 200, true},
        {"a v4 header", 108, 200, true},
        {"a 52-byte header with its masks inside", 52, 200, true},
        {"an OS/2 2.x header is not a size Windows writes", 64, 200, false},
        {"twelve bytes are too few", 12, 12, false},
        {"a header longer than the bytes", 124, 100, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String bytes;
        bytes.set_length(row.length);
        std::memset(bytes.data, 0, static_cast<size_t>(row.length));
        std::memcpy(bytes.data, &row.header_size, 4);
        if (row.header_size == 12) {
            const uint16_t core[] = {4, 4, 1, 24};
            std::memcpy(bytes.data + 4, core, sizeof core);
        } else {
            const int32_t wh[] = {4, 4};
            std::memcpy(bytes.data + 4, wh, sizeof wh);
        }
        DIB d;
        EXPECT_EQ(d.set_bytes(bytes.data, bytes.length), row.valid);
        EXPECT_EQ(d.is_empty(), !row.valid);
        if (!row.valid) {
            EXPECT_EQ(d.data.length, 0) << "a refused header leaves an empty picture";
        }
    }
}

TEST(Dib, CopiesAndMoves)
{
    DIB a;
    ASSERT_TRUE(a.create(4, 4, 8));
    a.transparent = 5;
    a.transparent_colour = 0x123456;
    a.average_cache = 0x010203;
    a.mask.set("mask", 4);
    DIB b(a);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.transparent, 5u);
    EXPECT_EQ(b.transparent_colour, 0x123456u);
    EXPECT_EQ(b.average_cache, 0xFFFFFFFFu) << "computed again";
    EXPECT_TRUE(b.mask.equals(a.mask));
    EXPECT_NE(b.data.data, a.data.data) << "a copy owns its bytes";
    EXPECT_TRUE(b.data.equals(a.data));

    const char* bytes = a.data.data;
    DIB c(std::move(a));
    EXPECT_EQ(c.data.data, bytes) << "a move takes the buffer over";
    EXPECT_EQ(c.average_cache, 0x010203u);
    EXPECT_TRUE(a.is_empty());
    EXPECT_EQ(a.data.length, 0);

    c.clear();
    EXPECT_TRUE(c.is_empty());
    EXPECT_EQ(c.data.length, 0);
    EXPECT_EQ(c.mask.length, 0);
    b.reset();
    EXPECT_TRUE(b.is_empty());
    EXPECT_GT(b.data.length, 0) << "reset leaves the bytes";
}

} // namespace
} // namespace kx
