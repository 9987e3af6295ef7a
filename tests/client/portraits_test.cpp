// Portrait files: the picture cut to its centred square and scaled down,
// stored as BMP only when it changed (ImageMagick reads what was written),
// renames that never lose a portrait, and pictures that do not decode.

#include "client/contacts/address_book.h"
#include "client/contacts/portraits.h"

#include "dialogs/kx_crop_portrait.h"
#include "draw/image/kx_dib.h"
#include "files/ops/kx_file_ops.h"
#include "system/clipboard/kx_clipboard.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;
using string_test::make_w;
using string_test::text;

namespace {

// A file that cannot be read gives an empty string, the same as a file with no bytes. The rename
// test relies on this: comparing with "" there means the portrait is gone.
std::string bytes_of_w(const String& path_w)
{
    String out;
    if (file_read_string_w(path_w.data_w(), out) != 0)
        return std::string();
    return text(out);
}

// Turns a UTF-16 path into UTF-8 for the shell commands and for plain comparisons. The length
// counts bytes, so half of it is the number of units. A unit below 0x80 stays one byte, one below
// 0x800 becomes two and the rest three: 0xE9 becomes 0xC3 0xA9. Each unit is encoded by itself, so
// paths given here must not hold surrogate pairs.
std::string narrow(const String& path_w)
{
    std::string s;
    for (int i = 0; i < path_w.length / 2; ++i) {
        const char16_t c = path_w.data_w()[i];
        if (c < 0x80)
            s += char(c);
        else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// The world is declared before the address book, so it is built first and destroyed last, and the
// book never outlives the folders around it.
class PortraitsTest : public ::testing::Test {
protected:
    ClientWorld world;
    AddressBook book;

    // An image ImageMagick makes; its bytes.
    std::string picture(const std::string& args, const std::string& file)
    {
        const std::string path = world.root + "/" + file;
        // The arguments pass through the shell as they stand, so a caller must quote any drawing
        // command itself. The extension of the file name picks the format ImageMagick writes.
        const std::string command = "convert " + args + " '" + path + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        String out;
        EXPECT_EQ(file_read_string(path.c_str(), out, 0), 0);
        return text(out);
    }
    static std::string identify(const std::string& path, const std::string& format)
    {
        return test_support::command_output("identify -format '" + format + "' '" + path + "' 2>/dev/null");
    }
};

// Takes the place of the crop window. It gives a fixed answer and leaves the picture untouched, so
// any cutting a test sees was done by portrait_store itself.
PortraitCropFn crop_answer(int result)
{
    return [result](DIB&) { return result; };
}

TEST_F(PortraitsTest, CutsToTheCentredSquareAndScalesDown)
{
    // Red margins of 80 pixels left and right of a blue middle: the square
    // cut from offset 80 is all blue.
    const std::string png = picture("-size 640x480 xc:red -fill blue -draw 'rectangle 80,0 559,479'", "wide.png");
    const String path = book.portrait_path(make_w(u"Ann Lee"));
    DIB shown;
    String error;
    // The width exceeds the height by 640 - 480 = 160, so 80 columns go on each side. The 480
    // pixel square left is then scaled to 300.
    ASSERT_EQ(portrait_store(make(png), path, crop_answer(CROP_RESULT_WHOLE), shown, error), PortraitStore::stored);
    EXPECT_EQ(shown.width(), 300);
    EXPECT_EQ(shown.rows(), 300);
    // The exchange reads the flag and clears it in one step, so a later check does not see this
    // store's change.
    EXPECT_TRUE(portraits_changed.exchange(false));
    const std::string file = narrow(path);
    EXPECT_EQ(bytes_of_w(path).substr(0, 2), "BM");
    EXPECT_EQ(identify(file, "%m %w %h"), "BMP3 300 300");
    // The four corners and the middle: a cut that was off to one side would leave red in at least
    // one corner.
    for (const char* at : {"0,0", "299,0", "0,299", "299,299", "150,150"}) {
        const std::string colour = test_support::command_output("convert 'bmp:" + file + "' -format '%[pixel:p{" +
                                                                at + "}]' info: 2>/dev/null");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Red and green must be exactly 0, while blue may be anything from 250 to 255.
        EXPECT_EQ(colour.rfind("srgb(0,0,25", 0), 0u) << at << ": " << colour << " (no red margin left)";
    }

    // A tall picture: the odd difference leaves the extra row at its end.
    const std::string tall = picture("-size 3x6 xc:white -fill black -draw 'point 0,1'", "tall.png");
    DIB small;
    // Without a crop function the square is still cut. At 3 pixels it is far below 300 and keeps
    // its size, as small pictures are not enlarged.
    ASSERT_EQ(portrait_store(make(tall), path, nullptr, small, error), PortraitStore::stored);
    EXPECT_EQ(small.width(), 3);
    EXPECT_EQ(small.rows(), 3);
    EXPECT_EQ(identify(narrow(path), "%m %w %h"), "BMP3 3 3");
}

TEST_F(PortraitsTest, KeepsAnUnchangedPictureByteForByte)
{
    const std::string jpeg = picture("-size 200x200 plasma:fractal -quality 80", "square.jpg");
    ASSERT_GT(jpeg.size(), 100u);
    const String path = book.portrait_path(make_w(u"Who: me?"));
    // The colon and the question mark of the contact's name are dropped from the file name, while
    // the space stays.
    EXPECT_EQ(narrow(path).substr(narrow(path).rfind('/')), "/Who me.ecp");
    DIB shown;
    String error;
    ASSERT_EQ(portrait_store(make(jpeg), path, crop_answer(CROP_RESULT_WHOLE), shown, error),
              PortraitStore::stored);
    // JPEG loses detail each time it is encoded, so equal bytes show that the source was stored as
    // it came. The picture is square and below 300 pixels, so nothing had to be cut or scaled.
    EXPECT_EQ(bytes_of_w(path), jpeg);
    EXPECT_EQ(shown.width(), 200);

    // The crop window's "cropped" makes it a BMP even when square.
    ASSERT_EQ(portrait_store(make(jpeg), path, crop_answer(CROP_RESULT_CROPPED), shown, error),
              PortraitStore::stored);
    EXPECT_EQ(bytes_of_w(path).substr(0, 2), "BM");
}

TEST_F(PortraitsTest, FailuresKeepTheOldPortrait)
{
    // A small square picture is stored unchanged, so the rows below can compare the file on disk
    // with these very bytes.
    const std::string jpeg = picture("-size 20x20 xc:green", "old.jpg");
    const String path = book.portrait_path(make_w(u"Ann"));
    DIB shown;
    String error;
    ASSERT_EQ(portrait_store(make(jpeg), path, nullptr, shown, error), PortraitStore::stored);
    // The first store set the flag. It is cleared here so that the check after the loop speaks
    // only for the failing rows.
    portraits_changed = false;

    struct Row {
        std::string bytes;
        int crop;
        PortraitStore result;
        const char* error;
    } rows[] = {
        {"", CROP_RESULT_WHOLE, PortraitStore::not_an_image, PORTRAIT_LOAD_FAILED_TEXT},
        {"not a picture at all", CROP_RESULT_WHOLE, PortraitStore::not_an_image, PORTRAIT_LOAD_FAILED_TEXT},
        {jpeg.substr(0, 30), CROP_RESULT_WHOLE, PortraitStore::not_an_image, PORTRAIT_LOAD_FAILED_TEXT},
        {"BM" + std::string(60, '\xFF'), CROP_RESULT_WHOLE, PortraitStore::not_an_image, PORTRAIT_LOAD_FAILED_TEXT},
        {picture("-size 30x30 xc:red", "new.png"), CROP_RESULT_CANCELLED, PortraitStore::cancelled, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.error);
        DIB kept;
        // None of the sources is 5 pixels wide, so a width still at 5 proves that the failed store
        // did not replace the caller's picture.
        ASSERT_TRUE(kept.create(5, 5, 24));
        EXPECT_EQ(portrait_store(make(r.bytes), path, crop_answer(r.crop), kept, error), r.result);
        // The error string is shared by all rows. The cancelled row comes after rows that filled
        // it, so its empty text shows that a cancel clears the old message.
        EXPECT_EQ(text(error), r.error);
        EXPECT_EQ(kept.width(), 5) << "the picture shown stays";
        EXPECT_EQ(bytes_of_w(path), jpeg);
    }
    EXPECT_FALSE(portraits_changed.load());

    // A folder that cannot be written: the system's text follows the message.
    const std::string locked = world.root + "/locked";
    ::mkdir(locked.c_str(), 0500);
    String in_locked = make_w(u"");
    for (char c : locked + "/x.ecp")
        in_locked.append_char_w(char16_t(c));
    // Root is not held back by the folder's mode, so the write would succeed and the check is left
    // out.
    if (::geteuid() != 0) {
        EXPECT_EQ(portrait_store(make(jpeg), in_locked, nullptr, shown, error), PortraitStore::write_failed);
        EXPECT_EQ(text(error).rfind(PORTRAIT_SAVE_FAILED_TEXT, 0), 0u);
        EXPECT_GT(error.length, int(std::string(PORTRAIT_SAVE_FAILED_TEXT).size()));
    }
}

TEST_F(PortraitsTest, RenamesNeverLoseAPortrait)
{
    const std::string ann = picture("-size 20x20 xc:green", "ann.png");
    const std::string bob = picture("-size 20x20 xc:blue", "bob.png");
    const String a = book.portrait_path(make_w(u"Ann"));
    const String b = book.portrait_path(make_w(u"Bob"));
    const String c = book.portrait_path(make_w(u"Cat"));
    DIB shown;
    String error;
    ASSERT_EQ(portrait_store(make(ann), a, nullptr, shown, error), PortraitStore::stored);
    ASSERT_EQ(portrait_store(make(bob), b, nullptr, shown, error), PortraitStore::stored);

    // This must come before Ann's portrait moves to the same path, while that path still has no
    // file.
    EXPECT_EQ(portrait_move(c, a), PortraitMove::none) << "no portrait to move";
    EXPECT_EQ(portrait_move(a, a), PortraitMove::none);
    EXPECT_EQ(portrait_move(a, b), PortraitMove::kept) << "Bob's portrait is not overwritten";
    EXPECT_EQ(bytes_of_w(a), ann);
    EXPECT_EQ(bytes_of_w(b), bob);
    EXPECT_EQ(portrait_move(a, c), PortraitMove::moved);
    EXPECT_EQ(bytes_of_w(c), ann);
    EXPECT_EQ(bytes_of_w(a), "");

    EXPECT_TRUE(portrait_delete(c));
    EXPECT_EQ(bytes_of_w(c), "");
    // Deleting a portrait that is not there counts as success, so callers need not look for the
    // file first.
    EXPECT_TRUE(portrait_delete(c)) << "nothing left to delete";
}

} // namespace

namespace {

TEST_F(PortraitsTest, PasteTakesOneFileOrElseThePicture)
{
    DIB green;
    ASSERT_TRUE(green.create(4, 2, 24));
    // The trip through the clipboard yields the picture in clipboard form, kept in a string
    // because each case below fills the clipboard anew.
    ASSERT_TRUE(green.clipboard_copy());
    String dib;
    ASSERT_TRUE(clipboard_get_dib(dib));

    const String one = make_w(u"/tmp/one.png");
    Vector<String> two;
    two.add(one);
    two.add(make_w(u"/tmp/two.png"));

    String file, bytes;
    ASSERT_TRUE(clipboard_set_file_w(one));
    // The file goes in first and the picture is added with CLIPBOARD_KEEP, so both are on offer
    // and the test shows which one wins.
    ASSERT_TRUE(clipboard_set(dib, PF_CF_DIB, CLIPBOARD_KEEP));
    // True means that the path of a single file was returned, false that the caller should use the
    // bytes.
    EXPECT_TRUE(portrait_clipboard_source(file, bytes));
    EXPECT_EQ(test_world::ustr(file), u"/tmp/one.png");

    ASSERT_TRUE(clipboard_set_files_w(two));
    ASSERT_TRUE(clipboard_set(dib, PF_CF_DIB, CLIPBOARD_KEEP));
    EXPECT_FALSE(portrait_clipboard_source(file, bytes)) << "two files: the picture is taken";
    EXPECT_EQ(text(bytes).substr(0, 2), "BM");
    DIB back;
    // The bytes form a complete BMP with its file header, so they can be decoded like the contents
    // of a picture file.
    ASSERT_TRUE(back.from_bmp_bytes(bytes.data, bytes.length));
    EXPECT_EQ(back.width(), 4);

    ASSERT_TRUE(clipboard_clear());
    EXPECT_FALSE(portrait_clipboard_source(file, bytes));
    // The string still held the picture of the case before, so a length of 0 shows that it is
    // emptied when the clipboard offers nothing.
    EXPECT_EQ(bytes.length, 0);
    DIB shown;
    String error;
    EXPECT_EQ(portrait_store(bytes, book.portrait_path(make_w(u"Ann")), nullptr, shown, error),
              PortraitStore::not_an_image)
        << "an empty clipboard ends in the decoding failure";
}

} // namespace
