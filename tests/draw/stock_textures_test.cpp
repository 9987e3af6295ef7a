// The stock texture pack: what a damaged pack yields, the installed pack,
// and a skin surface tiling a texture.

#include "draw/kx_stock_textures.h"

#include "draw/image/kx_dib.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/support/surface_world.h"
#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

// Writes the low byte first whatever the host's byte order, so 0x0102 goes out as 02 01 00 00.
void u32_put(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A 24-bit packed DIB whose pixel (x, y) is colours[y * w + x].
std::string picture(int w, int h, const std::vector<uint32_t>& colours)
{
    DIB d;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a function returning void.
    EXPECT_TRUE(d.create(w, h, 24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.pixel_set(x, y, colours.empty() ? 0x336699u : colours[size_t(y * w + x)]);
    // The bytes are copied out with their length, since d and its buffer end with this function
    // and pixel data may hold zeros.
    return std::string(d.data.data, size_t(d.data.length));
}

struct PackEntry {
    std::string name;
    std::string data;
};

// A pack as the script writes it; count_claimed overrides the count field.
std::string pack(const std::vector<PackEntry>& entries, int64_t count_claimed = -1)
{
    std::string out = "KXTP";
    u32_put(out, 1);
    u32_put(out, uint32_t(count_claimed >= 0 ? count_claimed : int64_t(entries.size())));
    // The blobs start after a 12-byte header (magic, version, count) and 16 bytes per entry (four
    // 32-bit fields), so at 28 for one entry. This follows the entries really written, not the
    // claimed count.
    uint32_t at = uint32_t(12 + 16 * entries.size());
    std::string blobs;
    for (const PackEntry& e : entries) {
        // Offsets count from the start of the file. In a pack with the single entry "Wood", the
        // name is at 28 with length 4 and the data at 32. Each offset must be written before its
        // blob is appended.
        u32_put(out, at + uint32_t(blobs.size()));
        u32_put(out, uint32_t(e.name.size()));
        blobs += e.name;
        u32_put(out, at + uint32_t(blobs.size()));
        u32_put(out, uint32_t(e.data.size()));
        blobs += e.data;
    }
    return out + blobs;
}

bool load(const std::string& bytes)
{
    String s;
    // The length is passed explicitly because packs contain zero bytes, which would end a C string
    // early.
    s.append_bytes(bytes.data(), int(bytes.size()));
    return stock_textures_load_bytes(s);
}

class StockTextures : public ::testing::Test {
protected:
    // The loaded pack is shared by the whole process, so it is dropped after each test, even one
    // that an ASSERT cut short.
    void TearDown() override { stock_textures_unload(); }
};

TEST_F(StockTextures, TheCountMustLieFromOneToTenThousand)
{
    const std::string one = picture(1, 1, {});
    struct Row {
        const char* note;
        int entries;
        int64_t claimed;
        int count;
    };
    // A claim of 1000 entries needs a table ending at byte 16012, far beyond what two small
    // entries supply.
    const Row rows[] = {
        {"no textures", 0, -1, 0},
        {"one texture", 1, -1, 1},
        {"ten thousand", 10000, -1, 10000},
        {"ten thousand and one", 10001, -1, 0},
        {"a table running past the file", 2, 1000, 0},
        {"a count with the top bit set", 1, 0x80000001, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // All entries share one name and one picture, so this also shows that duplicate names are
        // accepted.
        std::vector<PackEntry> entries(size_t(row.entries), PackEntry{"T", one});
        EXPECT_EQ(load(pack(entries, row.claimed)), row.count > 0);
        EXPECT_EQ(stock_texture_count(), row.count);
        if (row.count > 0) {
            EXPECT_STREQ(stock_texture_name(row.count - 1), "T");
            EXPECT_EQ(stock_texture_name(row.count), nullptr);
        }
    }
}

TEST_F(StockTextures, AForeignOrCutFileGivesNoTextures)
{
    const std::string good = pack({{"Wood", picture(2, 2, {})}});
    // A good pack goes in first, so the first failing row below also proves that a failed load
    // drops the earlier pack.
    ASSERT_TRUE(load(good));
    struct Row {
        const char* note;
        std::string bytes;
    };
    std::string magic = good, version = good;
    magic[0] = 'M';
    // Byte 4 is the low byte of the version field, which follows the four magic bytes; this turns
    // version 1 into 2.
    version[4] = 2;
    // Eleven bytes is one short of the header, and 20 ends halfway through the only table entry.
    // The ELF row gives its length because its zero bytes would otherwise cut it.
    const Row rows[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 11)},
        {"the table cut", good.substr(0, 20)},
        {"another magic", magic},
        {"another version", version},
        {"an ELF library in its place", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_FALSE(load(row.bytes));
        EXPECT_EQ(stock_texture_count(), 0);
        String bytes;
        EXPECT_FALSE(stock_texture_data(0, bytes));
        EXPECT_EQ(bytes.length, 0);
    }
}

TEST_F(StockTextures, ABadEntryIsSkippedAndKeepsTheOthersNumbers)
{
    const std::string red = picture(2, 1, {0x0000FF, 0x0000FF});
    // A 64 x 64 header with the rows of a single pixel behind it.
    std::string claims_more = picture(1, 1, {});
    const int32_t big = 64;
    // Offsets 4 and 8 are the width and height in the DIB header, after its 4-byte size field.
    std::memcpy(&claims_more[4], &big, 4);
    std::memcpy(&claims_more[8], &big, 4);
    // The order matters: the patch below reaches "Truncated" as index 2, and good[] lists the
    // expected results by the same indexes.
    std::vector<PackEntry> entries = {
        {"Good", red},
        {"Claims more pixels", claims_more},
        {"Truncated", red},
        {"", red},
        {std::string("Nul\0Name", 8), red},
        {"Also good", red},
    };
    std::string bytes = pack(entries);
    // The truncated entry's data length runs past the file's end.
    const uint32_t past = uint32_t(bytes.size());
    // 12 for the header, 16 * 2 for two entries and 12 for three fields give byte 56, the data
    // length of entry 2. A length equal to the whole file must overrun, as the data starts later
    // than byte 0.
    std::memcpy(&bytes[12 + 16 * 2 + 12], &past, 4);
    ASSERT_TRUE(load(bytes));
    // Bad entries still count, so a texture number stored elsewhere keeps pointing at the same
    // texture.
    EXPECT_EQ(stock_texture_count(), 6);
    const bool good[] = {true, false, false, false, false, true};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        String data;
        EXPECT_EQ(stock_texture_data(i, data), good[i]);
        EXPECT_EQ(stock_texture_name(i) != nullptr, good[i]);
        EXPECT_EQ(stock_texture_picture(i) != nullptr, good[i]);
        DIB dib;
        EXPECT_EQ(stock_texture_load(i, dib), good[i]);
        if (good[i]) {
            EXPECT_EQ(data.length, int(red.size()));
            EXPECT_EQ(dib.width(), 2);
        }
    }
    EXPECT_STREQ(stock_texture_name(5), "Also good");
    EXPECT_EQ(stock_texture_name(-1), nullptr);
}

// Damaged packs (bytes changed, cut or inserted) load or fail, and what
// they give is always whole; a sanitizer build catches any read past them.
TEST_F(StockTextures, DamagedPacksNeverReadPastTheirBytes)
{
    const std::string seed = pack({{"Wood", picture(3, 2, {})}, {"Sky", picture(1, 5, {})}, {"X", picture(2, 2, {})}});
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition, and the shift drops the low bits, which repeat
    // soonest in such a generator.
    uint32_t state = 2024;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFF;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string t = seed;
        const int changes = 1 + int(next() % 4);
        // A cut at position 0 empties the string; the loop must then stop, or next() % t.size()
        // would divide by zero.
        for (int k = 0; k < changes && !t.empty(); ++k) {
            const size_t at = next() % t.size();
            switch (next() % 3) {
            case 0: t[at] = char(next() & 0xFF); break;
            case 1: t.resize(at); break;
            default: t.insert(at, 1, char(next() & 0xFF)); break;
            }
        }
        String bytes;
        bytes.append_bytes(t.data(), int(t.size()));
        if (!stock_textures_load_bytes(bytes)) {
            ASSERT_EQ(stock_texture_count(), 0);
            continue;
        }
        for (int i = 0; i < stock_texture_count(); ++i) {
            String data;
            const bool has = stock_texture_data(i, data);
            ASSERT_EQ(has, stock_texture_name(i) != nullptr);
            if (!has)
                continue;
            DIB d;
            ASSERT_TRUE(d.set_bytes(data.data, data.length));
            ASSERT_TRUE(d.is_well_formed());
            if (Icon* p = stock_texture_picture(i)) {
                uint32_t average = 0;
                // The result goes unchecked; working it out makes the code read the pixels, which
                // gives a sanitizer something to watch.
                p->picture.average_colour(average);
            }
        }
    }
}

TEST_F(StockTextures, TheInstalledPackLoads)
{
    const String before = framework_common_folder();
    framework_common_folder_set(String::from_cstr(OSTREL_TESTS_SOURCE_DIR "/../data/korvex"));
    const bool loaded = stock_textures_load();
    // Restored before the assertion, which would leave the test at once and leave later tests with
    // the changed folder.
    framework_common_folder_set(before);
    ASSERT_TRUE(loaded);
    ASSERT_GE(stock_texture_count(), 20);
    for (int i = 0; i < stock_texture_count(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(stock_texture_name(i), nullptr);
        EXPECT_GT(std::strlen(stock_texture_name(i)), 0u);
        Icon* p = stock_texture_picture(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->picture.width(), 64);
        EXPECT_EQ(p->picture.height(), 64);
        EXPECT_EQ(stock_texture_picture(i), p) << "made once, then shared";
    }
    // Without a shared folder, or with none there, no textures.
    framework_common_folder_set(String::from_cstr("/nonexistent-korvex-folder"));
    EXPECT_FALSE(stock_textures_load());
    framework_common_folder_set(before);
    // The failed load has also dropped the installed pack that was loaded above.
    EXPECT_EQ(stock_texture_count(), 0);
}

TEST_F(StockTextures, ASkinSurfaceTilesItsTexture)
{
    // A 3 x 2 tile of six colours, so that every tile position is told apart.
    const std::vector<uint32_t> tile = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x808080};
    ASSERT_TRUE(load(pack({{"Six", picture(3, 2, tile)}})));
    Surface s;
    s.solid_set(Color(1, 2, 3));
    s.image_type = SURFACE_IMAGE_TILE;
    s.stock_texture = 0;
    ASSERT_TRUE(skin_element_resolve_image(s, false));
    // The surface only borrows the pack's picture, so the pack must stay loaded while s is in use.
    // TearDown unloads it after s is gone.
    EXPECT_FALSE(s.image.owns);
    SurfaceWorld w(20, 20, 0x000000);
    EXPECT_TRUE(w.dc.surface_paint(Rect(0, 0, 19, 19), s, 0, 1.0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(w.at(x, y), tile[size_t((y % 2) * 3 + x % 3)]) << x << "," << y;

    // Numbers the pack does not hold paint as a missing picture does.
    for (int number : {1, 10000}) {
        // With one texture loaded, 1 is the first number out of range.
        SCOPED_TRACE(number);
        Surface t;
        t.solid_set(Color(1, 2, 3));
        t.image_type = SURFACE_IMAGE_TILE;
        t.stock_texture = number;
        EXPECT_FALSE(skin_element_resolve_image(t, false));
        EXPECT_EQ(t.image.pointer, nullptr);
        SurfaceWorld v(10, 10, 0x000000);
        EXPECT_FALSE(v.dc.surface_paint(Rect(0, 0, 9, 9), t, 0, 1.0));
        // The paint reports failure yet fills all 10 x 10 pixels with the missing-picture colour,
        // not with the solid colour set above.
        EXPECT_EQ(v.surface.count(0xFF006E), 100);
    }
}

} // namespace
} // namespace kx
