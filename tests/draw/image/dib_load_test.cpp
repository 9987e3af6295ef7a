// Bytes into a DIB from outside: .BMP bytes and files, resources, the
// clipboard and GDI bitmaps. What is not a well-formed picture (truncated
// files, headers claiming huge sizes, wrong tables, a file-size field below
// 14, random bytes) gives false and an empty picture, never a read past the
// bytes; what is well formed loads with its pixels where its header says.

#include "draw/image/kx_dib.h"

#include "core/runtime/kx_resource.h"
#include "platform/gdi/pf_gdi.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/gdi/kx_gdi.h"

#include "tests/draw/image/picture_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace kx {
namespace {

using picture_tools::str;

void put16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(v >> (8 * i));
}

// A .BMP file of a 3 x 2 picture at 24 bits with a 40-byte header; pixel
// (x, y) from the top is blue 10x+y, green 100, red 200.
std::string bmp24()
{
    const int w = 3, h = 2, stride = 12;
    std::string f(14 + 40 + stride * h, '\0');
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, uint32_t(f.size()));
    put32(f, 10, 54);
    put32(f, 14, 40);
    put32(f, 18, w);
    put32(f, 22, h);
    put16(f, 26, 1);
    put16(f, 28, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + size_t(h - 1 - y) * stride + size_t(x) * 3;
            f[at] = char(10 * x + y);
            f[at + 1] = char(100);
            f[at + 2] = char(200);
        }
    return f;
}

// A .BMP file at 8 bits with a 256-entry table: entry i is grey i.
std::string bmp8(int w, int h)
{
    const int stride = (w + 3) & ~3;
    std::string f(14 + 40 + 1024 + size_t(stride) * size_t(h), '\0');
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, uint32_t(f.size()));
    put32(f, 10, 14 + 40 + 1024);
    put32(f, 14, 40);
    put32(f, 18, uint32_t(w));
    put32(f, 22, uint32_t(h));
    put16(f, 26, 1);
    put16(f, 28, 8);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            f[54 + size_t(i) * 4 + size_t(c)] = char(i);
    for (size_t i = 54 + 1024; i < f.size(); ++i)
        f[i] = char(i * 7);
    return f;
}

TEST(DibLoad, AWellFormedBmpLoadsWithItsPixels)
{
    const std::string f = bmp24();
    DIB d;
    ASSERT_TRUE(d.from_bmp_bytes(f.data(), int(f.size())));
    EXPECT_TRUE(d.is_well_formed());
    EXPECT_EQ(d.width(), 3);
    EXPECT_EQ(d.height(), 2);
    EXPECT_EQ(d.bits_per_pixel(), 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Bytes B, G, R give B << 16 | G << 8 | R.
            EXPECT_EQ(d.pixel_get(x, y), uint32_t(10 * x + y) << 16 | 100 << 8 | 200);
        }
    String back;
    ASSERT_TRUE(d.bmp_file_bytes(back));
    EXPECT_EQ(picture_tools::std_of(back), f) << "the file comes back byte for byte";
}

TEST(DibLoad, BadBytesGiveAnEmptyPicture)
{
    struct Row {
        const char* note;
        std::string bytes;
    };
    const std::string good = bmp24();
    std::vector<Row> rows;
    rows.push_back({"nothing", ""});
    rows.push_back({"exactly the 14-byte file header", good.substr(0, 14)});
    rows.push_back({"15 bytes beginning BM: one byte copied, then refused", good.substr(0, 15)});
    rows.push_back({"not BM", "XY" + good.substr(2)});
    rows.push_back({"truncated in the header", good.substr(0, 30)});
    rows.push_back({"truncated in the rows", good.substr(0, good.size() - 1)});
    {
        std::string s = good;
        put32(s, 22, 100000); // a height far beyond the bytes
        rows.push_back({"a header claiming 100,000 rows", s});
    }
    {
        std::string s = good;
        put32(s, 18, 0x7FFFFFFF);
        put32(s, 22, 0x7FFFFFFF);
        rows.push_back({"a header claiming 2^31 x 2^31 pixels", s});
    }
    {
        std::string s = good;
        put32(s, 18, 40000);
        put32(s, 22, 40000);
        rows.push_back({"a header over the pixel limit", s});
    }
    {
        std::string s = good;
        put32(s, 22, 0x80000000u);
        rows.push_back({"the most negative height", s});
    }
    {
        std::string s = good;
        put32(s, 18, 0);
        rows.push_back({"no width", s});
    }
    {
        std::string s = good;
        put32(s, 22, 0);
        rows.push_back({"no height", s});
    }
    {
        std::string s = good;
        put16(s, 28, 7);
        rows.push_back({"a depth that does not exist", s});
    }
    {
        std::string s = good;
        put32(s, 30, 1);
        rows.push_back({"RLE compression", s});
    }
    {
        std::string s = good;
        put32(s, 30, 3);
        rows.push_back({"bit fields at 24 bits", s});
    }
    {
        std::string s = good;
        put32(s, 14, 64);
        rows.push_back({"a header size Windows never writes", s});
    }
    {
        std::string s = good;
        put32(s, 14, 0xFFFFFFF0u);
        rows.push_back({"a header size near 4 GB", s});
    }
    {
        std::string s = bmp8(4, 4);
        put32(s, 46, 257); // more entries than 8 bits can index
        rows.push_back({"a table of 257 entries at 8 bits", s});
    }
    {
        std::string s = bmp8(4, 4);
        put32(s, 46, 0x40000000u);
        rows.push_back({"a table claiming a billion entries", s});
    }
    {
        std::string s = bmp8(4, 4);
        s.resize(14 + 40 + 512);
        rows.push_back({"a table cut short", s});
    }
    {
        std::string s = good;
        put32(s, 2, 3); // the file-size field below 14
        put32(s, 10, 0xFFFFFFFFu);
        rows.push_back({"file-size field 3 and a wild row offset", good.substr(0, 20)});
    }
    {
        // 16 bits with 5-6-5 masks: read as 5-5-5, every colour would be wrong.
        std::string s(14 + 40 + 12 + 4, '\0');
        s[0] = 'B';
        s[1] = 'M';
        put32(s, 14, 40);
        put32(s, 18, 1);
        put32(s, 22, 1);
        put16(s, 26, 1);
        put16(s, 28, 16);
        put32(s, 30, 3);
        put32(s, 54, 0xF800);
        put32(s, 58, 0x07E0);
        put32(s, 62, 0x001F);
        rows.push_back({"5-6-5 bit fields", s});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // An exact copy, so that a read past the bytes is one past the block.
        std::vector<char> copy(row.bytes.begin(), row.bytes.end());
        DIB d;
        ASSERT_TRUE(d.create(2, 2, 24)); // whatever was there goes
        EXPECT_FALSE(d.from_bmp_bytes(copy.data(), int(copy.size())));
        EXPECT_TRUE(d.is_empty());
        EXPECT_EQ(d.data.length, 0);
        EXPECT_EQ(d.row(0), nullptr);
    }
}

TEST(DibLoad, RandomBytesNeverLoadAsSomethingMalformed)
{
    std::mt19937 random(7);
    const std::string good = bmp24();
    for (int round = 0; round < 2000; ++round) {
        std::string s = good;
        const int flips = 1 + int(random() % 6);
        for (int i = 0; i < flips; ++i)
            s[random() % s.size()] = char(random());
        if (random() % 3 == 0)
            s.resize(random() % (s.size() + 1));
        std::vector<char> copy(s.begin(), s.end());
        DIB d;
        if (d.from_bmp_bytes(copy.data(), int(copy.size()))) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(d.is_well_formed());
            // Every pixel of what loaded lies inside the bytes.
            for (int y = 0; y < d.rows(); ++y)
                ASSERT_NE(d.row(y), nullptr);
        } else {
            ASSERT_TRUE(d.is_empty());
        }
    }
}

TEST(DibLoad, RowsWhereTheFileHeaderPutsThem)
{
    // A writer that leaves 6 bytes between the header and the rows.
    std::string f = bmp24();
    f.insert(54, "gapgap");
    put32(f, 2, uint32_t(f.size()));
    put32(f, 10, 60);
    DIB d;
    ASSERT_TRUE(d.from_bmp_bytes(f.data(), int(f.size())));
    EXPECT_EQ(d.pixel_get(2, 1), uint32_t(21) << 16 | 100 << 8 | 200);
    EXPECT_EQ(d.data.length, 40 + 24) << "the gap is left out";
}

TEST(DibLoad, WellFormedRule)
{
    struct Row {
        const char* note;
        int width, height, bits;
        int extra; // bytes added (+) or cut (-) at the end
        bool well_formed;
    };
    const Row rows[] = {
        {"created at 1 bit", 33, 3, 1, 0, true},
        {"created at 2 bits", 5, 3, 2, 0, true},
        {"created at 4 bits", 5, 3, 4, 0, true},
        {"created at 8 bits", 5, 3, 8, 0, true},
        {"created at 16 bits", 5, 3, 16, 0, true},
        {"created at 24 bits", 5, 3, 24, 0, true},
        {"created at 32 bits", 5, 3, 32, 0, true},
        {"trailing bytes, as writers pad files", 5, 3, 24, 2, true},
        {"one byte short", 5, 3, 24, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB d;
        ASSERT_TRUE(d.create(row.width, row.height, row.bits));
        String bytes = d.data;
        if (row.extra > 0)
            bytes.append_bytes("\0\0\0\0", row.extra);
        else
            bytes.set_length(bytes.length + row.extra);
        DIB e;
        ASSERT_TRUE(e.set_bytes(bytes.data, bytes.length));
        EXPECT_EQ(e.is_well_formed(), row.well_formed);
    }
}

TEST(DibLoad, BmpFileBuildAndFileBytes)
{
    DIB d;
    ASSERT_TRUE(d.create(3, 2, 8));
    String packed = d.data;
    DIB::bmp_file_build(packed);
    ASSERT_EQ(packed.length, d.data.length + 14);
    EXPECT_EQ(std::memcmp(packed.data, "BM", 2), 0);
    uint32_t size, offset;
    std::memcpy(&size, packed.data + 2, 4);
    std::memcpy(&offset, packed.data + 10, 4);
    EXPECT_EQ(size, uint32_t(packed.length));
    EXPECT_EQ(offset, uint32_t(14 + 40 + 1024));
    String file;
    ASSERT_TRUE(d.bmp_file_bytes(file));
    EXPECT_TRUE(file.equals(packed));
    String again = packed;
    DIB::bmp_file_build(again);
    EXPECT_TRUE(again.equals(packed)) << "bytes beginning BM stay as they are";
    DIB empty;
    EXPECT_FALSE(empty.bmp_file_bytes(file));
}

TEST(DibLoad, FilesAreReadAtTheirRealSize)
{
    const std::string folder = test_world::temp_folder("dib-file-");
    const std::string good = bmp24();
    std::string lying = good;
    put32(lying, 2, 0x7FFFFFF0u); // a file-size field of 2 GB
    std::string tiny = good;
    put32(tiny, 2, 3); // below 14
    picture_tools::write_file(folder + "/good.bmp", good);
    picture_tools::write_file(folder + "/lying.bmp", lying);
    picture_tools::write_file(folder + "/tiny.bmp", tiny);
    picture_tools::write_file(folder + "/noext.bmp", good);
    picture_tools::write_file(folder + "/cut.bmp", good.substr(0, 40));
    struct Row {
        const char* note;
        std::string path;
        bool loads;
    };
    const Row rows[] = {
        {"a good file", folder + "/good.bmp", true},
        {"a file-size field of 2 GB", folder + "/lying.bmp", true},
        {"a file-size field below 14", folder + "/tiny.bmp", true},
        {"\"bmp\" added to a path without an extension", folder + "/noext", true},
        {"a truncated file", folder + "/cut.bmp", false},
        {"no such file", folder + "/none.bmp", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB d;
        EXPECT_EQ(d.load_bmp_file_w(picture_tools::wide(row.path)), row.loads);
        EXPECT_EQ(d.load_bmp_file(str(row.path)), row.loads);
        if (row.loads)
            EXPECT_EQ(d.pixel_get(1, 0), uint32_t(10) << 16 | 100 << 8 | 200);
        else
            EXPECT_TRUE(d.is_empty());
    }
}

TEST(DibLoad, Resources)
{
    static const std::string file = bmp24();
    static const std::string packed = file.substr(14);
    static const std::string broken = file.substr(0, 40);
    static const ResourceEntry entries[] = {
        {"BITMAP", nullptr, 61001, reinterpret_cast<const unsigned char*>(packed.data()), uint32_t(packed.size())},
        {"BITMAP", nullptr, 61002, reinterpret_cast<const unsigned char*>(file.data()), uint32_t(file.size())},
        {"BINARY", nullptr, 61003, reinterpret_cast<const unsigned char*>(file.data()), uint32_t(file.size())},
        {"BINARY", nullptr, 61004, reinterpret_cast<const unsigned char*>(broken.data()), uint32_t(broken.size())},
    };
    static ResourceTable table{entries, 4, nullptr};
    static bool added = false;
    if (!added) {
        resource_table_add(&table);
        added = true;
    }
    DIB d;
    EXPECT_TRUE(d.load_bitmap_resource(61001)) << "a packed DIB, as Windows' resource compiler keeps it";
    EXPECT_EQ(d.pixel_get(2, 1), uint32_t(21) << 16 | 100 << 8 | 200);
    EXPECT_TRUE(d.load_bitmap_resource(61002)) << "a whole .BMP file, as the build embeds it";
    EXPECT_EQ(d.pixel_get(2, 1), uint32_t(21) << 16 | 100 << 8 | 200);
    EXPECT_TRUE(d.load_binary_resource(61003));
    EXPECT_FALSE(d.load_binary_resource(61004));
    EXPECT_TRUE(d.is_empty());
    EXPECT_FALSE(d.load_bitmap_resource(61099)) << "missing";
    EXPECT_FALSE(d.load_binary_resource(61001)) << "a BITMAP is not a BINARY";
}

TEST(DibLoad, ClipboardCopyAndPaste)
{
    DIB d;
    ASSERT_TRUE(d.create(4, 2, 8));
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(d.palette_set(i, uint32_t(i) * 0x010101));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            d.pixel_set(x, y, uint32_t(x + 4 * y));
    d.transparent_set(5);
    ASSERT_TRUE(d.clipboard_copy());
    EXPECT_EQ(d.colour_of(5), 0x050505u) << "the picture keeps its own entry";
    String raw;
    ASSERT_TRUE(clipboard_get_dib(raw));
    EXPECT_EQ(std::memcmp(raw.data + 40 + 5 * 4, "\xFF\xFF\xFF", 3), 0) << "the transparent entry goes out white";

    DIB pasted;
    ASSERT_TRUE(pasted.clipboard_paste());
    EXPECT_EQ(pasted.width(), 4);
    EXPECT_EQ(pasted.pixel_get(3, 1), 7u);
    EXPECT_EQ(pasted.colour_of(5), 0xFFFFFFu);

    // Bytes on the clipboard that claim more rows than they hold.
    String bad = d.data;
    int32_t h = 1000;
    std::memcpy(bad.data + 8, &h, 4);
    ASSERT_TRUE(clipboard_set_dib(bad));
    EXPECT_FALSE(pasted.clipboard_paste());
    EXPECT_TRUE(pasted.is_empty());

    DIB empty;
    EXPECT_FALSE(empty.clipboard_copy());
}

TEST(DibLoad, GdiBitmapsInAndOut)
{
    DIB d;
    ASSERT_TRUE(d.create(5, 3, 32));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            d.pixel_set(x, y, 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | 0x11);
    const HBITMAP section = d.to_dib_section();
    ASSERT_NE(section, 0u);
    DIB back;
    ASSERT_TRUE(back.from_hbitmap(section, 0));
    EXPECT_EQ(back.bits_per_pixel(), 24) << "a bitmap always comes back at 24 bits";
    EXPECT_EQ(back.width(), 5);
    EXPECT_EQ(back.rows(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(back.pixel_get(x, y), d.pixel_get(x, y) & 0xFFFFFF) << x << "," << y;
    pf_delete_object(section);

    // An 8-bit picture goes into the section through its table.
    DIB p;
    ASSERT_TRUE(p.create(2, 1, 8));
    p.palette_set(3, 0x123456);
    p.pixel_set(0, 0, 3);
    p.pixel_set(1, 0, 3);
    const HBITMAP s8 = p.to_dib_section();
    ASSERT_NE(s8, 0u);
    ASSERT_TRUE(back.from_hbitmap(s8, 0));
    EXPECT_EQ(back.pixel_get(1, 0), 0x123456u);
    pf_delete_object(s8);

    EXPECT_FALSE(back.from_hbitmap(0, 0));
    EXPECT_TRUE(back.is_empty());
    DIB empty;
    EXPECT_EQ(empty.to_dib_section(), 0u);
}

} // namespace
} // namespace kx
