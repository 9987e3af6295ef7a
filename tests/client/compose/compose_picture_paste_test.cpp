// A picture on the clipboard pasted into the compose window's HTML editor:
// a JPEG file of its own in the given folder (made when missing), the
// picture in the document at the caret; text on the clipboard is left to
// the editor's own paste.

#include "client/compose/client_compose_window.h"
#include "client/compose/compose_window.h"

#include "draw/image/kx_image.h"
#include "files/io/kx_temp_file.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/process/kx_pump.h"
#include "tests/controls/controls_world.h"
#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ostrel;

namespace {

// Takes the length from the std::string instead of looking for a terminator, since the bitmaps
// passed through here are full of zero bytes: the header's first field, 40, is already 28 00 00 00
// in memory.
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
    // The process id keeps two test runs at the same time out of each other's folder. The folder
    // is not made here, so a successful paste has to make it.
    const std::string folder = std::string(tmp.data, size_t(tmp.length)) + "paste_test_" + std::to_string(getpid());
    // Each byte becomes one UTF-16 unit, which is right only while the path is plain ASCII.
    const std::u16string folder_w(folder.begin(), folder.end());
    kx::String folder_s;
    folder_s.set_w(folder_w.data(), int(folder_w.size()));

    // Text only: not ours.
    ASSERT_TRUE(kx::clipboard_set_text(of("just text")));
    EXPECT_FALSE(compose_picture_paste(host, folder_s));

    // A 16 x 8 picture, 24 bits.
    std::string dib(40, '\0');
    // The first 24 bytes of a 40-byte BITMAPINFOHEADER; the rest stays zero. 0x00180001 packs two
    // 16-bit fields, little-endian: 1 plane in the low half, 0x18 = 24 bits in the high half. A
    // row takes 16 * 3 = 48 bytes, a multiple of four, so the pixels need no row padding.
    const uint32_t header[] = {40, 16, 8, 0x00180001u, 0, 16 * 8 * 3};
    std::memcpy(dib.data(), header, sizeof header);
    // 128 pixels of one colour, in the DIB's blue, green, red order.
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
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kx::DIB back;
    int kind = 0;
    // The extension proves nothing about the content, so the file is decoded. Size and kind are
    // compared but not the colours, because JPEG is lossy.
    ASSERT_TRUE(kx::image_decode(bytes.data(), int64_t(bytes.size()), back, &kind));
    EXPECT_EQ(kind, kx::IMAGE_KIND_JPEG);
    EXPECT_EQ(back.width(), 16);
    EXPECT_EQ(back.height(), 8);
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
    (void)kx::clipboard_clear();
}

std::vector<std::string> g_handed;
// Takes the place of the real hand-over and returns true, so that send() goes on as after a
// success. The text is copied, because the test reads it after send() has returned.
bool recording_hand_over(ComposeWindow&, kx::String& mime, kx::String&)
{
    g_handed.push_back(mime.length > 0 ? std::string(mime.data, size_t(mime.length)) : "");
    return true;
}

class ComposePictureSendTest : public kx::controls_world::ControlsTest {};

// The picture pasted into the HTML body is one the window knows it
// inserted: it goes out as a part of the message, referred to by "cid:".
TEST_F(ComposePictureSendTest, APastedPictureGoesOutAsAPartOfTheMessage)
{
    const ComposeHandOver before = compose_hand_over_set(recording_hand_over);
    g_handed.clear();
    ComposeWindow w;
    ASSERT_TRUE(w.window_setup(nullptr, "New Message"));
    w.from_field.text_set_w(u"Ann <ann@example.test>");
    w.to_field.text_set_w(u"bob@example.net");
    kx::messages_pump_no_input();
    w.show_initial();
    ASSERT_EQ(w.html_body.view_get(), ROVE_FOLDER_EDIT);

    const kx::String tmp = kx::temp_folder();
    const std::string folder = std::string(tmp.data, size_t(tmp.length)) + "paste_send_" + std::to_string(getpid());
    const std::u16string folder_w(folder.begin(), folder.end());
    kx::String folder_s;
    folder_s.set_w(folder_w.data(), int(folder_w.size()));
    std::string dib(40, '\0');
    const uint32_t header[] = {40, 4, 4, 0x00180001u, 0, 4 * 4 * 3};
    std::memcpy(dib.data(), header, sizeof header);
    for (int i = 0; i < 16; ++i)
        dib.append("\x40\x40\xC0", 3);
    ASSERT_TRUE(kx::clipboard_set_dib(of(dib)));
    // The paste is given only the editor's host and the folder, yet the window's own image_folder
    // and inserted_pictures must change with it; the next two checks look at that link.
    ASSERT_TRUE(compose_picture_paste(w.html_body.editor_get().host(), folder_s));
    EXPECT_EQ(std::string(w.image_folder.data, size_t(w.image_folder.length)), folder);
    ASSERT_GT(w.inserted_pictures.length, 0);
    // Read as one path, which holds because a single picture was pasted; the cleanup removes the
    // file by it.
    const std::string picture(w.inserted_pictures.data, size_t(w.inserted_pictures.length));
    ASSERT_TRUE(w.send());
    ASSERT_EQ(g_handed.size(), 1u);
    const std::string& m = g_handed[0];
    EXPECT_NE(m.find("image/jpeg"), std::string::npos) << m.substr(0, 2000);
    EXPECT_NE(m.find("Content-ID:"), std::string::npos);
    EXPECT_NE(m.find("cid:"), std::string::npos);
    // The document refers to the picture by its place on this disk, so finding the folder here
    // would mean that a reference was not rewritten to "cid:".
    EXPECT_EQ(m.find(folder), std::string::npos) << "no local path goes out";
    ::unlink(picture.c_str());
    ::rmdir(folder.c_str());
    (void)kx::clipboard_clear();
    (void)compose_hand_over_set(before);
}

} // namespace
