// Image files named by skins: where a name leads, which names a skin from
// elsewhere may not use, and what may be read.

#include "draw/kx_skin_image.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {
namespace {

std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

TEST(SkinImage, WhereANameLeads)
{
    const String folder = String::from_cstr("/usr/share/korvex");
    struct Row {
        const char* note;
        const char* name;
        const char* own;      // the user's own look
        const char* imported; // a skin from a file
    };
    const Row rows[] = {
        {"a plain name lies in the folder", "wood.png", "/usr/share/korvex/wood.png", "/usr/share/korvex/wood.png"},
        {"a sub-folder, with either separator", "textures\\sky.jpg", "/usr/share/korvex/textures\\sky.jpg",
         "/usr/share/korvex/textures\\sky.jpg"},
        {"blanks around the name", "  wood.png\t", "/usr/share/korvex/wood.png", "/usr/share/korvex/wood.png"},
        {"steps that stay inside", "a/../b/./c.png", "/usr/share/korvex/b/c.png", "/usr/share/korvex/b/c.png"},
        {"climbing out of the folder", "../../../etc/passwd", "/etc/passwd", ""},
        {"climbing out with backslashes", "..\\..\\secret.png", "/usr/secret.png", ""},
        {"climbing out and back in is still inside", "../korvex/w.png", "/usr/share/korvex/w.png",
         "/usr/share/korvex/w.png"},
        {"a sibling folder that shares the prefix", "../korvex2/w.png", "/usr/share/korvex2/w.png", ""},
        {"the folder itself is no file", ".", "/usr/share/korvex", ""},
        {"an absolute Linux path", "/home/user/photo.png", "/home/user/photo.png", ""},
        {"a drive path", "C:\\Skins\\x.bmp", "C:\\Skins\\x.bmp", ""},
        {"a network path", "\\\\server\\share\\x.bmp", "\\\\server\\share\\x.bmp", ""},
        {"a device", "/dev/zero", "/dev/zero", ""},
        {"no name", "", "", ""},
        {"blanks only", "   ", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(text(skin_image_path_resolve(String::from_cstr(row.name), folder, SkinImageSource::own)), row.own);
        EXPECT_EQ(text(skin_image_path_resolve(String::from_cstr(row.name), folder, SkinImageSource::imported)),
                  row.imported);
    }
    // A folder given with a trailing separator.
    EXPECT_EQ(text(skin_image_path_resolve(String::from_cstr("w.png"), String::from_cstr("/skins/"),
                                           SkinImageSource::imported)),
              "/skins/w.png");
    EXPECT_EQ(text(skin_image_path_resolve(String::from_cstr("w.png"), String(), SkinImageSource::imported)), "")
        << "no skins folder, nothing relative to it";
}

TEST(SkinImage, OnlyPlainFilesOfAPicturesSize)
{
    const std::string dir = test_world::temp_folder("skin-images-");
    ASSERT_FALSE(dir.empty());
    {
        std::ofstream(dir + "/small.png") << "PNG bytes";
        std::ofstream big(dir + "/big.bmp", std::ios::binary);
        big.seekp(SKIN_IMAGE_FILE_SIZE_MAX);
        big.put('x');
    }
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder.png").c_str(), 0700), 0);
    struct Row {
        const char* note;
        std::string path;
        bool read;
    };
    const Row rows[] = {
        {"a small picture", dir + "/small.png", true},
        {"one byte past the size limit", dir + "/big.bmp", false},
        {"a FIFO: refused at once, never waited on", dir + "/fifo.png", false},
        {"a folder", dir + "/folder.png", false},
        {"a character device", "/dev/zero", false},
        {"nothing there", dir + "/missing.png", false},
        {"no path", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String out = String::from_cstr("left over");
        EXPECT_EQ(skin_image_file_read(String::from_cstr(row.path.c_str()), out), row.read);
        EXPECT_EQ(text(out), row.read ? "PNG bytes" : "");
    }
}

} // namespace
} // namespace kx
