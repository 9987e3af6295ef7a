// The image file cache under the skin surfaces: surfaces naming one file
// share one picture read once, a file that fails leaves no entry and loads
// once fixed, and paths differing in letter case are two entries.

#include "draw/kx_image_file_cache.h"

#include "draw/image/kx_dib.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "tests/support/test_world.h"
#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kx {
namespace {

// A BMP file of one colour.
void picture_write(const std::string& path, int w, int h, uint32_t colour)
{
    DIB d;
    ASSERT_TRUE(d.create(w, h, 24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.pixel_set(x, y, colour);
    String bytes;
    ASSERT_TRUE(d.bmp_file_bytes(bytes));
    std::ofstream(path, std::ios::binary).write(bytes.data, bytes.length);
}

// A surface that stretches the image file, resolved as the user's own look.
bool resolve(Surface& s, const std::string& path)
{
    s.image_type = SURFACE_IMAGE_STRETCH;
    s.image_file = String::from_cstr(path.c_str());
    return skin_element_resolve_image(s, true);
}

class ImageFileCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test_world::temp_folder("image-cache-");
        ASSERT_FALSE(dir.empty());
    }
    std::string dir;
};

TEST_F(ImageFileCache, SurfacesNamingOneFileShareOnePictureReadOnce)
{
    const std::string path = dir + "/shared.bmp";
    picture_write(path, 6, 4, 0x0000FF);
    const int before = image_cache_count();
    Surface a, b;
    ASSERT_TRUE(resolve(a, path));
    // The file changes on disk: a second surface still gets the picture
    // read the first time, so the file was not read again.
    picture_write(path, 3, 3, 0x00FF00);
    ASSERT_TRUE(resolve(b, path));
    ASSERT_NE(a.image.pointer, nullptr);
    EXPECT_EQ(a.image.pointer, b.image.pointer);
    EXPECT_FALSE(a.image.owns);
    EXPECT_EQ(a.image.pointer->picture.width(), 6);
    EXPECT_EQ(image_cache_count(), before + 1);
    EXPECT_EQ(image_cache_find(String::from_cstr(path.c_str())), a.image.pointer);
    // A copy of a surface borrows the same picture; dropping a surface's
    // image leaves the cached one for the others.
    Surface c(a);
    EXPECT_EQ(c.image.pointer, a.image.pointer);
    a.image_clear();
    EXPECT_EQ(b.image.pointer->picture.width(), 6);
}

TEST_F(ImageFileCache, AFailedLoadLeavesNoEntryAndIsTriedAgain)
{
    struct Row {
        const char* note;
        std::string name;
        const char* content; // null: no file
    };
    const Row rows[] = {
        {"a missing file", "missing.bmp", nullptr},
        {"bytes that are no picture", "broken.bmp", "not a picture"},
        {"an empty file", "empty.bmp", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string path = dir + "/" + row.name;
        if (row.content)
            std::ofstream(path, std::ios::binary) << row.content;
        const int before = image_cache_count();
        Surface s;
        EXPECT_FALSE(resolve(s, path));
        EXPECT_EQ(s.image.pointer, nullptr);
        EXPECT_EQ(image_cache_find(String::from_cstr(path.c_str())), nullptr);
        EXPECT_EQ(image_cache_count(), before);
        // Fixed on disk: the next request (a repaint) loads it.
        picture_write(path, 5, 2, 0xFF0000);
        ASSERT_TRUE(resolve(s, path));
        EXPECT_EQ(s.image.pointer->picture.width(), 5);
        EXPECT_EQ(image_cache_count(), before + 1);
    }
}

TEST_F(ImageFileCache, PathsDifferingInCaseAreTwoEntries)
{
    const std::string upper = dir + "/Pic.bmp", lower = dir + "/pic.bmp";
    picture_write(upper, 7, 7, 0x0000FF);
    picture_write(lower, 9, 9, 0x00FF00);
    const int before = image_cache_count();
    Surface a, b;
    ASSERT_TRUE(resolve(a, upper));
    ASSERT_TRUE(resolve(b, lower));
    EXPECT_NE(a.image.pointer, b.image.pointer);
    EXPECT_EQ(a.image.pointer->picture.width(), 7);
    EXPECT_EQ(b.image.pointer->picture.width(), 9);
    EXPECT_EQ(image_cache_count(), before + 2);
}

TEST(ImageFileCacheTable, PreparedOnceAddedAtTheEnd)
{
    image_cache_prepare();
    EXPECT_FALSE(image_cache_prepare());
    const String key = String::from_cstr("/nowhere/table-test.png");
    Icon* made = image_cache_add(key);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(image_cache_add(key), made);
    EXPECT_EQ(image_cache_find(key), made);
    EXPECT_TRUE(image_cache_remove(key));
    EXPECT_FALSE(image_cache_remove(key));
    EXPECT_EQ(image_cache_find(key), nullptr);
}

} // namespace
} // namespace kx
