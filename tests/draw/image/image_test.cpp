// The image helpers over FreeImage: kinds and extensions, the img element
// (its source escaped), data URIs, sizes; pictures through the helpers
// (PNG, JPEG, GIF, ICO, TIFF) against ImageMagick; EXIF orientations set
// with exiftool against `convert -auto-orient`; the best icon entry of files
// made by icotool; 48- and 64-bit PNG; masks from alpha; GIF rotation; and
// bad bytes, which load nothing.

#include "draw/image/kx_image.h"

#include "tests/draw/image/picture_tools.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace kx {
namespace {

using namespace picture_tools;

TEST(Image, KindsAndExtensions)
{
    struct Row {
        const char* extension;
        int kind;
        bool known;
    };
    const Row rows[] = {
        {".JPG", 2, true}, {"jpeg", 2, true}, {"bmp", 1, true},  {"GIF", 3, true},  {"png", 4, true},
        {"tif", 5, true},  {".tiff", 5, true}, {"svg", 6, false}, {"pcx", 7, true}, {"webp", 0, false},
        {"ico", 0, true},  {"tga", 0, true},  {"", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        EXPECT_EQ(image_type_from_extension(str(row.extension)), row.kind);
        EXPECT_EQ(image_extension_known(str(row.extension)), row.known);
    }
    EXPECT_EQ(std_of(image_type_name(6)), "SVG");
    EXPECT_EQ(std_of(image_type_name(9)), "");
    EXPECT_EQ(image_kind_to_format(IMAGE_KIND_SVG), -1);
    for (int kind = 1; kind <= 7; ++kind) {
        if (kind != IMAGE_KIND_SVG) {
            EXPECT_EQ(image_format_to_kind(image_kind_to_format(kind)), kind) << kind;
        }
    }
    EXPECT_TRUE(image_file_name_known(str("dir.x/Photo.JPEG")));
    EXPECT_FALSE(image_file_name_known(str("dir.jpg/photo")));
    EXPECT_EQ(std::string(image_png_extension), "png");
    EXPECT_FALSE(std_of(image_library_version()).empty());
}

TEST(Image, ImgElementEscapesItsSource)
{
    struct Row {
        const char* source;
        const char* element;
    };
    const Row rows[] = {
        {"a.png", "<img src=\"a.png\" border=0>"},
        {"x\" onerror=\"alert(1)", "<img src=\"x&quot; onerror=&quot;alert(1)\" border=0>"},
        {"a.png?x=1&y=<2>", "<img src=\"a.png?x=1&amp;y=&lt;2&gt;\" border=0>"},
        {"", "<img src=\"\" border=0>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        String out;
        image_img_tag(str(row.source), out);
        EXPECT_EQ(std_of(out), row.element);
    }
}

// A picture of the test pattern as a DIB.
DIB pattern_dib(int w, int h, int bits)
{
    DIB d;
    EXPECT_TRUE(d.create(w, h, bits));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.pixel_set(x, y, (bits == 32 ? uint32_t(255 - x * 3) << 24 : 0) | uint32_t(x * 5) << 16 |
                                  uint32_t(y * 9) << 8 | uint32_t((x * y) & 0xFF));
    return d;
}

TEST(Image, DataUrisAndEncodingByExtension)
{
    const DIB d = pattern_dib(20, 10, 24);
    Image image;
    ASSERT_TRUE(image_object_from_dib(image, d));
    String uri;
    ASSERT_TRUE(image_data_uri(image, uri, 0, 100));
    EXPECT_EQ(std_of(uri).rfind("data:image/png;base64,", 0), 0u);
    if (have("identify") && have("base64")) {
        const std::string folder = test_world::temp_folder("uri-");
        write_file(folder + "/uri.txt", std_of(uri).substr(22));
        EXPECT_EQ(test_support::command_output("base64 -d '" + folder + "/uri.txt' | identify -format '%m %w %h' -"),
                  "PNG 20 10");
    }
    EXPECT_FALSE(image_data_uri(image, uri, IMAGE_KIND_TIFF, 100)) << "no data URI type for TIFF";

    String html;
    ASSERT_TRUE(image_encode_by_extension(d, str("page.html"), html, 100));
    EXPECT_EQ(std_of(html).rfind("<img src=\"data:image/png;base64,", 0), 0u);
    EXPECT_EQ(std_of(html).substr(size_t(html.length) - 11), "\" border=0>");
    String bytes;
    EXPECT_FALSE(image_encode_by_extension(d, str("notes.zzq"), bytes, 0));
    for (const char* name : {"a.png", "a.jpg", "a.gif", "a.bmp", "a.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(image_encode_by_extension(d, str(name), bytes, 90));
        DIB back;
        ASSERT_TRUE(image_load_memory(bytes, back));
        EXPECT_EQ(back.width(), 20);
        EXPECT_EQ(back.rows(), 10);
        if (std::string(name) == "a.png" || std::string(name) == "a.bmp" || std::string(name) == "a.tif") {
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(back.colour_at(x, 7), d.colour_at(x, 7)) << "lossless formats keep every pixel";
        }
    }
    DIB empty;
    EXPECT_FALSE(image_encode_by_extension(empty, str("a.png"), bytes, 0));
}

TEST(Image, SizeComplete)
{
    Image image;
    ASSERT_TRUE(image_object_from_dib(image, pattern_dib(200, 100, 24)));
    struct Row {
        int w, h;
        int want_w, want_h;
        bool same;
    };
    const Row rows[] = {{50, -1, 50, 25, false}, {0, 0, 200, 100, true}, {-1, 50, 100, 50, false},
                        {-1, -1, 200, 100, true}, {0, 30, 200, 30, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
        int w = row.w, h = row.h;
        EXPECT_EQ(image_size_complete(image, w, h), row.same);
        EXPECT_EQ(w, row.want_w);
        EXPECT_EQ(h, row.want_h);
    }
    ASSERT_TRUE(image_rescale(image, 50, -1));
    EXPECT_EQ(image.width(), 50);
    EXPECT_EQ(image.height(), 25);
}

class ImagePeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have("convert"))
            GTEST_SKIP() << "ImageMagick is a test package (scripts/setup.sh --test)";
        folder = test_world::temp_folder("image-peer-");
        ASSERT_FALSE(folder.empty());
        write_file(folder + "/src.ppm", pattern_ppm(40, 24));
    }
    std::string path(const char* name) const { return folder + "/" + name; }
    std::string folder;
};

// The mean difference of a channel: JPEG decoders differ by a few steps at
// sharp edges, a picture turned the wrong way by a hundred.
double mean_difference(const DIB& d, const Rgba& ref)
{
    if (ref.width != d.width() || ref.height != d.rows())
        return 1000;
    double sum = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            for (int shift = 0; shift < 24; shift += 8)
                sum += std::abs(int((d.colour_at(x, y) >> shift) & 0xFF) - int((ref.at(x, y) >> shift) & 0xFF));
    return sum / (3.0 * ref.width * ref.height);
}

int worst_difference(const DIB& d, const Rgba& ref, bool alpha)
{
    if (ref.width != d.width() || ref.height != d.rows())
        return 1000;
    int worst = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint32_t ours = d.bits_per_pixel() == 32 ? d.pixel_get(x, y) : d.colour_at(x, y);
            for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8)
                worst = std::max(worst, std::abs(int((ours >> shift) & 0xFF) - int((ref.at(x, y) >> shift) & 0xFF)));
        }
    return worst;
}

TEST_F(ImagePeer, FormatsThroughTheHelpers)
{
    struct Row {
        const char* name;
        const char* options;
        int kind;
        int bits;      // the DIB's depth at the picture's own
        int tolerance; // the worst channel; JPEG decoders differ at sharp edges
    };
    const Row rows[] = {
        {"p.png", "-type TrueColor", IMAGE_KIND_PNG, 24, 0},
        {"p8.png", "-colors 64 -type Palette", IMAGE_KIND_PNG, 8, 0},
        {"p.jpg", "-quality 95 -sampling-factor 1x1", IMAGE_KIND_JPEG, 24, 48},
        {"p.gif", "", IMAGE_KIND_GIF, 8, 0},
        {"p.tif", "-compress lzw", IMAGE_KIND_TIFF, 24, 0},
        {"p.pcx", "", IMAGE_KIND_PCX, 24, 0},
        {"p.bmp", "-compress None -colors 64 -type Palette", IMAGE_KIND_BMP, 8, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // BMP3: FreeImage reads the 40-byte header; the V5 one is the DIB's.
        const std::string prefix = row.kind == IMAGE_KIND_BMP ? "BMP3:" : "";
        ASSERT_TRUE(run("convert '" + path("src.ppm") + "' " + row.options + " " + prefix + "'" + path(row.name) + "'"));
        const std::string bytes = read_file(path(row.name));
        EXPECT_EQ(image_kind_detect(str(bytes)), row.kind);
        Size size;
        int bits = 0;
        ASSERT_TRUE(image_info(str(bytes), size, bits));
        EXPECT_EQ(size.width, 40);
        EXPECT_EQ(size.height, 24);
        DIB d;
        int kind = 0;
        ASSERT_TRUE(image_decode(bytes.data(), int64_t(bytes.size()), d, &kind));
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(d.bits_per_pixel(), row.bits);
        EXPECT_LE(worst_difference(d, magick_rgba(path(row.name)), false), row.tolerance);
        EXPECT_LE(mean_difference(d, magick_rgba(path(row.name))), row.kind == IMAGE_KIND_JPEG ? 6.0 : 0.0);
        DIB from_file;
        ASSERT_TRUE(image_load_file_w(wide(path(row.name)), from_file));
        EXPECT_TRUE(from_file.data.equals(d.data) || row.kind == IMAGE_KIND_JPEG);
    }
}

TEST_F(ImagePeer, ExifOrientationsAgainstAutoOrient)
{
    if (!have("exiftool"))
        GTEST_SKIP() << "exiftool is a test package (scripts/setup.sh --test)";
    ASSERT_TRUE(run("convert '" + path("src.ppm") + "' -quality 100 -sampling-factor 1x1 '" + path("o.jpg") + "'"));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string file = folder + "/o" + std::to_string(orientation) + ".jpg";
        ASSERT_TRUE(run("cp '" + path("o.jpg") + "' '" + file + "'"));
        ASSERT_TRUE(run("exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " '" +
                        file + "'"));
        DIB d;
        ASSERT_TRUE(image_load_memory(str(read_file(file)), d));
        const Rgba ref = magick_rgba(file, "-auto-orient");
        EXPECT_EQ(d.width(), orientation >= 5 ? 24 : 40);
        // Decoders differ by a few steps on average; a picture turned the
        // wrong way differs by tens.
        EXPECT_LE(mean_difference(d, ref), 6.0);
        Image image;
        ASSERT_TRUE(image_object_load_file_w(image, wide(file), 0));
        EXPECT_EQ(image.width(), 40) << "a file loaded as it is stored";
        EXPECT_EQ(image_orient_exif(image), orientation >= 2 ? orientation : 0);
        String upright;
        EXPECT_EQ(image_jpeg_file_upright(wide(file), upright), orientation >= 2);
        if (orientation >= 2) {
            ASSERT_GT(upright.length, 0);
            DIB png;
            ASSERT_TRUE(image_load_file_w(upright, png));
            EXPECT_LE(mean_difference(png, ref), 6.0);
        }
    }
}

TEST_F(ImagePeer, TheBestIconEntry)
{
    if (!have("icotool"))
        GTEST_SKIP() << "icoutils is a test package (scripts/setup.sh --test)";
    // Each entry its own colour, so that the one loaded shows which it was.
    ASSERT_TRUE(run("convert -size 16x16 xc:'#FF0000' PNG32:'" + path("a16.png") + "'"));
    ASSERT_TRUE(run("convert -size 48x48 xc:'#00FF00' PNG32:'" + path("b48.png") + "'"));
    ASSERT_TRUE(run("convert -size 48x48 xc:'#0000FF' PNG32:'" + path("c48.png") + "'"));
    ASSERT_TRUE(run("convert -size 256x256 xc:'#FFFF00' PNG32:'" + path("d256.png") + "'"));
    ASSERT_TRUE(run("icotool -c -o '" + path("three.ico") + "' -b 32 '" + path("a16.png") + "' -b 8 '" +
                    path("b48.png") + "' -b 32 '" + path("c48.png") + "'"));
    ASSERT_TRUE(run("icotool -c -o '" + path("four.ico") + "' -b 32 '" + path("a16.png") + "' -b 8 '" +
                    path("b48.png") + "' -b 32 '" + path("c48.png") + "' -r '" + path("d256.png") + "'"));
    struct Row {
        const char* file;
        int entry;
        int side;
        uint32_t colour;
    };
    const Row rows[] = {{"three.ico", 2, 48, 0xFF0000}, {"four.ico", 3, 256, 0x00FFFF}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string bytes = read_file(path(row.file));
        IconDirectory directory;
        ASSERT_TRUE(directory.read(bytes.data(), int64_t(bytes.size())));
        EXPECT_EQ(directory.best_entry(), row.entry);
        DIB d;
        ASSERT_TRUE(image_load_file_w(wide(path(row.file)), d));
        EXPECT_EQ(d.width(), row.side);
        EXPECT_EQ(d.colour_at(3, 3) & 0xFFFFFF, row.colour);
        DIB page;
        ASSERT_TRUE(image_load_file_page(wide(path(row.file)), page, 0, 32));
        EXPECT_EQ(page.width(), 16);
        EXPECT_EQ(page.pixel_get(0, 0), 0xFF0000FFu) << "red, opaque";
    }
    EXPECT_EQ(image_file_page_count_w(wide(path("four.ico"))), 4);
    // A directory whose entries all point at the whole file copies no more
    // than the file.
    std::string many(6 + 1000 * 16, '\0');
    many[2] = 1;
    many[4] = char(1000 & 0xFF);
    many[5] = char(1000 >> 8);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t size = uint32_t(many.size());
        std::memcpy(&many[6 + size_t(i) * 16 + 8], &size, 4);
    }
    IconDirectory directory;
    ASSERT_TRUE(directory.read(many.data(), int64_t(many.size())));
    EXPECT_EQ(directory.entries.count, 1000);
    EXPECT_EQ(directory.images.count, 1);
}

TEST_F(ImagePeer, DeepPngsAndMasksFromAlpha)
{
    ASSERT_TRUE(run("convert '" + path("src.ppm") + "' -depth 16 PNG48:'" + path("p48.png") + "'"));
    ASSERT_TRUE(run("convert '" + path("src.ppm") + "' \\( -size 40x24 gradient:white-black \\) -alpha off "
                    "-compose copy_opacity -composite -depth 16 PNG64:'" + path("p64.png") + "'"));
    ASSERT_TRUE(run("convert '" + path("p64.png") + "' -depth 8 PNG32:'" + path("p32.png") + "'"));
    DIB d;
    ASSERT_TRUE(image_load_file_w(wide(path("p48.png")), d));
    EXPECT_EQ(d.bits_per_pixel(), 24) << "48 bits come as 24";
    EXPECT_LE(worst_difference(d, magick_rgba(path("p48.png")), false), 1);
    ASSERT_TRUE(image_load_file_w(wide(path("p64.png")), d));
    EXPECT_EQ(d.bits_per_pixel(), 32) << "64 bits come as 32";
    EXPECT_LE(worst_difference(d, magick_rgba(path("p64.png")), true), 1);

    // A 32-bit picture copied into 24 bits: the mask is set exactly where
    // alpha was below 128.
    Image image;
    ASSERT_TRUE(image_object_load_file_w(image, wide(path("p32.png")), 0));
    const Rgba ref = magick_rgba(path("p32.png"));
    ASSERT_TRUE(image_to_dib(image, d, 24));
    EXPECT_EQ(d.bits_per_pixel(), 24);
    ASSERT_GT(d.mask.length, 0);
    int masked = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(d.mask_bit(x, y), (ref.at(x, y) >> 24) < 128) << x << "," << y;
            masked += d.mask_bit(x, y);
        }
    EXPECT_GT(masked, 0);
    EXPECT_LT(masked, 40 * 24);
}

TEST_F(ImagePeer, GifTransparencyResizeAndRotation)
{
    // A two-frame GIF with a logical screen of 40 x 30.
    ASSERT_TRUE(run("convert -size 40x30 xc:red \\( -size 40x30 xc:blue \\) -set delay 10 '" + path("two.gif") + "'"));
    String bytes = str(read_file(path("two.gif")));
    EXPECT_EQ(image_page_count(bytes), 2);
    ASSERT_TRUE(image_bytes_rotate(bytes, 90));
    write_file(path("turned.gif"), std_of(bytes));
    EXPECT_EQ(test_support::command_output("identify -format '%W %H %w %h;' '" + path("turned.gif") + "'"),
              "30 40 30 40;30 40 30 40;");
    EXPECT_EQ(image_page_count(bytes), 2);

    // A one-frame GIF with a transparent colour keeps it through a resize.
    ASSERT_TRUE(run("convert -size 20x20 xc:none -fill '#102030' -draw 'rectangle 0,0 9,19' '" + path("t.gif") + "'"));
    String resized;
    ASSERT_TRUE(image_bytes_resize(str(read_file(path("t.gif"))), resized, 10, 10, 100));
    DIB d;
    ASSERT_TRUE(image_load_memory(resized, d));
    EXPECT_EQ(d.width(), 10);
    ASSERT_NE(d.transparent, DIB_NONE);
    EXPECT_TRUE(d.is_transparent(9, 5));
    EXPECT_FALSE(d.is_transparent(0, 5));
    EXPECT_EQ(d.colour_at(0, 5), 0x302010u);
    EXPECT_FALSE(image_bytes_resize(str(read_file(path("two.gif"))), resized, 10, 10, 100))
        << "a GIF of more pages";

    String png;
    ASSERT_TRUE(image_bytes_to_png(str(read_file(path("t.gif"))), png));
    EXPECT_EQ(image_kind_detect(png), IMAGE_KIND_PNG);
    String jpeg;
    ASSERT_TRUE(image_bytes_to_jpeg(png, jpeg, 80));
    EXPECT_EQ(image_kind_detect(jpeg), IMAGE_KIND_JPEG);
    ASSERT_TRUE(image_bytes_to_gif(jpeg));
    EXPECT_EQ(image_kind_detect(jpeg), IMAGE_KIND_GIF);
    String rotated = png;
    ASSERT_TRUE(image_bytes_rotate(rotated, 270));
    ASSERT_TRUE(image_load_memory(rotated, d));
    EXPECT_EQ(d.width(), 20);
}

TEST(Image, ThePixelLimit)
{
    const DIB d = pattern_dib(20, 10, 24);
    struct Row {
        const char* name;
    };
    const Row rows[] = {{"a.png"}, {"a.gif"}, {"a.jpg"}, {"a.tif"}, {"a.bmp"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        String bytes;
        ASSERT_TRUE(image_encode_by_extension(d, str(row.name), bytes, 90));
        DIB back;
        dib_pixel_limit_set(199);
        EXPECT_FALSE(image_load_memory(bytes, back)) << "200 pixels over a limit of 199";
        EXPECT_TRUE(back.is_empty());
        String file;
        d.bmp_file_bytes(file);
        EXPECT_FALSE(back.from_bmp_bytes(file.data, file.length));
        dib_pixel_limit_set(200);
        EXPECT_TRUE(image_load_memory(bytes, back));
        EXPECT_TRUE(back.from_bmp_bytes(file.data, file.length));
        dib_pixel_limit_set(0);
        EXPECT_EQ(dib_pixel_limit(), DIB_PIXEL_LIMIT);
    }
}

TEST(Image, BadBytesLoadNothing)
{
    // A 1 x 1 PNG, then forms of it and of other headers that lie.
    DIB one;
    ASSERT_TRUE(one.create(1, 1, 24));
    one.pixel_set(0, 0, 0x123456);
    String encoded;
    ASSERT_TRUE(image_encode_by_extension(one, str("one.png"), encoded, 0));
    const std::string png = std_of(encoded);
    struct Row {
        const char* note;
        std::string bytes;
        bool loads;
    };
    std::vector<Row> rows;
    rows.push_back({"a good PNG", png, true});
    rows.push_back({"nothing", "", false});
    rows.push_back({"truncated PNG", png.substr(0, 40), false});
    {
        std::string s = png;
        s.replace(16, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8)); // 65536 x 65536
        rows.push_back({"a PNG header claiming 65536 x 65536 (its check sum not even looked at)", s, false});
    }
    {
        // GIF89a, a 16 x 16 screen, then a frame claiming 65535 x 65535.
        std::string s = std::string("GIF89a\x10\0\x10\0\0\0\0", 13) + std::string("\x2c\0\0\0\0\xff\xff\xff\xff\0\x02", 11) +
                        std::string("\x02\x44\x01\0;", 5);
        rows.push_back({"a GIF frame claiming 65535 x 65535", s, false});
    }
    rows.push_back({"random bytes", std::string("\x13\x99\x02kfjghsdkfjghsdfkjgh\x00\x01", 23), false});
    {
        std::string s = png;
        s.insert(33, std::string("\x60\x00\x00\x00tEXtComment\0hi", 19)); // a chunk of 1.6 GB, in a few bytes
        rows.push_back({"a PNG chunk claiming more bytes than the file holds", s, false});
    }
    rows.push_back({"a good PNG with bytes after its end", png + "trailing bytes", true});
    // Files on which the image library's own readers overflowed or ran out
    // of memory: refused before the library sees them.
    const std::string data = std::string(OSTREL_TESTS_SOURCE_DIR) + "/draw/data/images/";
    rows.push_back({"an icon entry whose BMP header says 252 bits", read_file(data + "icon-entry-252-bits.ico"), false});
    rows.push_back({"an icon entry that only begins like a PNG", read_file(data + "icon-entry-png-prefix.ico"), false});
    rows.push_back({"a GIF frame of 4 billion pixels", read_file(data + "gif-frame-4g-pixels.gif"), false});
    rows.push_back({"a damaged Targa file", read_file(data + "targa-freed-bitmap.tga"), false});
    rows.push_back({"a PCX file whose scan line is shorter than its width",
                    read_file(data + "pcx-line-shorter-than-width.pcx"), false});
    rows.push_back({"a PNG whose text chunk claims 1.6 GB", read_file(data + "png-chunk-claims-1.6g.png"), false});
    for (const Row& row : rows)
        ASSERT_FALSE(row.bytes.empty() && std::string(row.note) != "nothing") << row.note;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::vector<char> copy(row.bytes.begin(), row.bytes.end());
        DIB d;
        ASSERT_TRUE(d.create(2, 2, 24));
        EXPECT_EQ(image_decode(copy.data(), int64_t(copy.size()), d, nullptr), row.loads);
        EXPECT_EQ(d.is_empty(), !row.loads);
        Image image;
        EXPECT_EQ(image_object_load_memory(image, copy.data(), int64_t(copy.size()), 0, nullptr), row.loads);
    }
}

} // namespace
} // namespace kx
