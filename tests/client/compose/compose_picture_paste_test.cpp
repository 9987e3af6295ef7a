// A picture on the clipboard pasted into the compose window's HTML editor:
// a JPEG file of its own in the given folder (made when missing), the
// picture in the document at the caret; text on the clipboard is left to
// the editor's own paste.

#include "client/compose/client_compose_window.h"

#include "draw/image/kx_image.h"
#include "files/io/kx_temp_file.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

kx::String of(const std::string& s)
{
    kx::String out;
    out.set(s.data(), int(s.size()));
    return out;
}

TEST(ComposePicturePaste, AClipboardPictureGoesInAsAJpegFileOfItsOwn)
{
    kx::DrawWorld world;
    BrowserHost host;
    ASSERT_TRUE(host.create(nullptr));
    host.editable_set();
    host.rect_set(0, 0, 399, 299);
    ASSERT_EQ(host.html_set("<html><body><p>before</p></body></html>"), BH_S_OK);

    const kx::String tmp = kx::temp_folder();
    const std::string folder = std::string(tmp.data, size_t(tmp.length)) + "paste_test_" + std::to_string(getpid());
    const std::u16string folder_w(folder.begin(), folder.end());
    kx::String folder_s;
    folder_s.set_w(folder_w.data(), int(folder_w.size()));

    // Text only: not ours.
    ASSERT_TRUE(kx::clipboard_set_text(of("just text")));
    EXPECT_FALSE(compose_picture_paste(host, folder_s));

    // A 16 x 8 picture, 24 bits.
    std::string dib(40, '\0');
    const uint32_t header[] = {40, 16, 8, 0x00180001u, 0, 16 * 8 * 3};
    std::memcpy(dib.data(), header, sizeof header);
    for (int i = 0; i < 16 * 8; ++i)
        dib.append("\x20\x80\xE0", 3);
    ASSERT_TRUE(kx::clipboard_set_dib(of(dib)));
    ASSERT_TRUE(compose_picture_paste(host, folder_s));

    std::string html;
    ASSERT_TRUE(host.html_get(html));
    const size_t src = html.find("src=\"");
    ASSERT_NE(src, std::string::npos) << html;
    std::string path = html.substr(src + 5, html.find('"', src + 5) - src - 5);
    if (path.compare(0, 7, "file://") == 0)
        path.erase(0, 7);
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".jpg");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kx::DIB back;
    int kind = 0;
    ASSERT_TRUE(kx::image_decode(bytes.data(), int64_t(bytes.size()), back, &kind));
    EXPECT_EQ(kind, kx::IMAGE_KIND_JPEG);
    EXPECT_EQ(back.width(), 16);
    EXPECT_EQ(back.height(), 8);
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
    (void)kx::clipboard_clear();
}

} // namespace
