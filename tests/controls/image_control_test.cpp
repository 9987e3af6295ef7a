// The image control: sizes from its picture, the context menu, the
// diagnostic lines, and "Save image as" through a fake picker, with the
// written PNG read back by ImageMagick's identify and a failed write
// reported through the message-box hook.

#include "tests/controls/display_world.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include "controls/kx_image_control.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_units.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

// The tests give an image control a generated bitmap or an icon and check the sizes, menu, texts,
// files and pixels that follow from it. The bitmap reaches the control through the overridden
// picture_dib_get(), where clearing has_dib makes the picture vanish while the DIB itself stays
// intact. The fixture swaps in a fake file picker and a message-box recorder for the length of
// each test, so saving runs without a dialog. A save goes from the menu command to the picker,
// then to the file and the stored path, and ends in a recorded message.
class PictureControl : public ImageControl {
public:
    DIB dib;
    bool has_dib = true;
    DIB* picture_dib_get() override { return has_dib ? &dib : nullptr; }
};

// Answers every Save dialog with the next path given; records what it was
// asked.
class FakePicker : public PfShellPicker {
public:
    // Used up from the front, one path for each dialog. An empty list stands for the user pressing
    // Cancel.
    std::vector<std::u16string> answers;
    std::vector<PfFilePickRequest> requests;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        // Recorded before the answer is chosen, so a cancelled dialog is counted as well.
        requests.push_back(request);
        if (answers.empty())
            return false;
        choice.paths = {answers.front()};
        answers.erase(answers.begin());
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

// A global because the hook is a plain function with no place for a pointer to the fixture.
// SetUp() empties it so that no test sees another's messages.
std::vector<std::string> g_boxes;
int record_box(const MessageBoxRequest& r)
{
    // Title and text are joined by a bar so that one comparison covers both; a null becomes an
    // empty string.
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

// Widens byte by byte, which is right for ASCII only; a UTF-8 path with other characters would
// come out wrong.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class ImageControlTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        previous_box = message_box_hook_set(record_box);
        previous_picker = pf_shell_picker_set(&picker);
    }
    void TearDown() override
    {
        // The picker is a member of the fixture, so the global pointer to it must be replaced
        // before the fixture is destroyed.
        pf_shell_picker_set(previous_picker);
        message_box_hook_set(previous_box);
        ControlsTest::TearDown();
    }
    // A 200 x 100 picture, 24 bits, a colour band per row.
    void picture(PictureControl& c, int width = 200, int height = 100, int bits = 24)
    {
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(c.dib.create(width, height, bits));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                c.dib.pixel_set(x, y, uint32_t(x & 0xFF) | uint32_t(y & 0xFF) << 8);
    }

    FakePicker picker;
    MessageBoxHook previous_box = nullptr;
    PfShellPicker* previous_picker = nullptr;
};

TEST_F(ImageControlTest, SizesFromThePicture)
{
    PictureControl c;
    picture(c);
    put(c, Rect(0, 0, 299, 99));
    // The picture is twice as wide as high, so a height of 48 gives a width of 96.
    c.height_set(48);
    EXPECT_EQ(c.display_height, 48);
    EXPECT_EQ(c.display_width, 96);
    EXPECT_EQ(c.picture_width_for_height(50), 100);
    // The factor stretches the width alone: 50 high is 100 wide by the picture's shape, times 1.5
    // is 150.
    c.aspect_factor = 1.5;
    EXPECT_EQ(c.picture_width_for_height(50), 150);
    c.aspect_factor = 1.0;

    c.image_margins.top = 1.0;
    c.image_margins.bottom = 2.0;
    // Margins are turned into pixels by the window's measure, so the expected value is computed
    // the same way and not written as a number.
    const int margins = c.image_margins.top_px(&w) + c.image_margins.bottom_px(&w);
    c.display_height = 30;
    // At width 100 the picture would be 50 high, but display_height is 30 and the smaller one
    // counts.
    EXPECT_EQ(c.min_height_get(100), 30 + margins) << "the display height caps it";
    c.use_aspect_factor = true;
    // 100 x 100 / (200 x 1.0) = 50. With use_aspect_factor the display height of 30 no longer
    // limits the result.
    EXPECT_EQ(c.min_height_get(100), 50 + margins) << "width x H / (W x factor)";
    c.use_aspect_factor = false;

    c.has_dib = false;
    EXPECT_EQ(c.picture_width_get(), 0);
    EXPECT_EQ(c.picture_width_for_height(50), 0);
    c.height_set(40);
    EXPECT_EQ(c.display_width, 40) << "without a picture the width is the height";
    // With no picture to derive a height from, the display height of 40 set just above is used,
    // and the margins still count.
    EXPECT_EQ(c.min_height_get(100), 40 + margins);
}

TEST_F(ImageControlTest, SquareSizeAndPictureRectangle)
{
    PictureControl c;
    picture(c);
    put(c, Rect(0, 0, 299, 99));
    // A negative size asks for the default, 3.5 points turned into pixels for this window. The
    // call also marks the control square and transparent.
    c.square_size_set(-1);
    EXPECT_EQ(c.display_width, points_to_pixels(&w, 3.5));
    EXPECT_EQ(c.display_height, c.display_width);
    EXPECT_TRUE(c.image_flags & IMAGE_SQUARE);
    EXPECT_TRUE(c.flag_test(CONTROL_TRANSPARENT));

    struct Row {
        int align;
        int left;
        int right;
    };
    // 100 high: 200 wide in a 300-pixel control.
    for (const Row& row : {Row{96, 0, 199}, Row{97, 50, 249}, Row{98, 100, 299}}) {
        SCOPED_TRACE(row.align);
        c.image_align = row.align;
        Rect r;
        c.picture_rect_get(r);
        EXPECT_EQ(r.left, row.left);
        EXPECT_EQ(r.right, row.right);
    }
    c.fill_width = true;
    Rect r;
    // With fill_width the alignment no longer matters and the picture gets the control's whole
    // rectangle.
    EXPECT_EQ(c.picture_rect_get(r), c.outer_rect());
}

TEST_F(ImageControlTest, ContextMenuAndDiagnostics)
{
    struct Row {
        const char* note;
        bool has_picture;
        bool no_save;
        bool offered;
    };
    for (const Row& row : {Row{"a picture", true, false, true}, Row{"empty", false, false, false},
                           Row{"no_save", true, true, false}}) {
        SCOPED_TRACE(row.note);
        PictureControl c;
        // In the empty row the control still returns a DIB, but one that was never created, so the
        // menu must look at the content and not just at the pointer.
        if (row.has_picture)
            picture(c);
        c.no_save = row.no_save;
        Menu menu;
        // The result is false even when the save option has been added, so the menu itself has to
        // be searched.
        EXPECT_FALSE(c.context_menu_build(menu, 0, Point{0, 0}));
        EXPECT_EQ(menu.option_get(IMAGE_COMMAND_SAVE) != nullptr, row.offered);
    }

    PictureControl c;
    picture(c, 3, 2, 24);
    String text;
    c.diagnostic_text_append(text);
    EXPECT_EQ(std::string(text.data, size_t(text.length)),
              "Image size: 3x2\r\nBits per pixel: 24\r\ntransparent_index: -1\r\n"
              "transparent_color: null\r\npalette_transparent_get: null\r\n");
    c.dib.transparent_colour = 0x00FF8000; // B=0xFF G=0x80 R=0x00
    text.clear();
    c.diagnostic_text_append(text);
    EXPECT_NE(std::string(text.data, size_t(text.length)).find("transparent_color: 0,128,255 / #0080FF\r\n"),
              std::string::npos);
    // Without a DIB nothing is appended, not even the headings.
    c.has_dib = false;
    text.clear();
    c.diagnostic_text_append(text);
    EXPECT_EQ(text.length, 0);
}

TEST_F(ImageControlTest, SaveAsWritesAPngThatIdentifyReads)
{
    PictureControl c;
    picture(c, 64, 32, 24);
    put(c, Rect(0, 0, 99, 49));
    const std::string folder = test_world::temp_folder("image-save-");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/picture.png";
    picker.answers = {u16(path)};

    EXPECT_TRUE(c.menu_command(IMAGE_COMMAND_SAVE));
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_TRUE(picker.requests[0].save);
    // bmp is only the extension offered by default. The file below comes out as a PNG because the
    // chosen path ends in .png.
    EXPECT_EQ(picker.requests[0].default_extension, u"bmp");
    ASSERT_FALSE(picker.requests[0].filters.empty());
    EXPECT_EQ(picker.requests[0].filters[0].description, u"Image Files (*.bmp;*.gif;*.jpg;*.png and others)");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Save Image As|The image was exported successfully.");

    // An outside program reads the file, so writer and reader cannot share a mistake. 2>&1 puts
    // its error text into the comparison if it fails.
    const std::string out = test_support::command_output("identify -format '%m %w %h' '" + path + "' 2>&1");
    EXPECT_EQ(out, "PNG 64 32");

    String stored;
    ASSERT_TRUE(globals_ini_read_string_w("Bitmap", "SaveAsFilepath", stored));
    // The length counts bytes and a UTF-16 unit takes two, hence the division.
    EXPECT_EQ(std::u16string(stored.data_w(), size_t(stored.length / 2)), u16(path));

    // The next dialog opens where the last file went.
    picker.answers.clear();
    // The command counts as handled even though the dialog is cancelled.
    EXPECT_TRUE(c.menu_command(IMAGE_COMMAND_SAVE));
    ASSERT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(picker.requests[1].folder, u16(folder)) ;
    EXPECT_EQ(g_boxes.size(), 1u) << "a cancel reports nothing";
}

TEST_F(ImageControlTest, AFailedSaveIsReportedAndTheFolderKept)
{
    PictureControl c;
    picture(c, 8, 8, 24);
    put(c, Rect(0, 0, 99, 49));
    const std::string folder = test_world::temp_folder("image-fail-");
    // No image format goes with this extension, which makes the write fail while the folder itself
    // is fine.
    const std::string path = folder + "/picture.nosuchformat";
    picker.answers = {u16(path)};
    EXPECT_TRUE(c.menu_command(IMAGE_COMMAND_SAVE));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Save Image As|Failed to save image file.\r\n\r\nFile:  " + path);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing half-written is left";
    String stored;
    ASSERT_TRUE(globals_ini_read_string_w("Bitmap", "SaveAsFilepath", stored));
    // The path is stored although the write failed, so the next dialog can still open in the
    // folder the user chose.
    EXPECT_EQ(std::u16string(stored.data_w(), size_t(stored.length / 2)), u16(path));
}

TEST_F(ImageControlTest, NothingToSaveWithoutAPictureOrAWindow)
{
    PictureControl c;
    picture(c);
    picker.answers = {u"/nowhere.png"};
    // The control has a picture but has not been put on a window yet, so this call must come
    // before put().
    EXPECT_FALSE(c.picture_save_as()) << "no window";
    put(c, Rect(0, 0, 99, 49));
    c.has_dib = false;
    EXPECT_FALSE(c.picture_save_as()) << "no picture";
    // Both refusals come before the dialog, so the user is not asked for a name that cannot be
    // used.
    EXPECT_TRUE(picker.requests.empty());
    EXPECT_TRUE(g_boxes.empty());
}

// An image control that shows an icon of its own.
class IconImageControl : public ImageControl {
public:
    // Not owned; the icon must outlive the control's painting. Null means there is no icon.
    Icon* shown = nullptr;
    Icon* picture_icon_get() override { return shown; }
};

TEST_F(ImageControlTest, AnIconKeepsItsTransparentCorners)
{
    // Square or not, the window paints its background under a picture
    // with transparent parts.
    for (bool square : {false, true}) {
        // Both kinds are painted because the square flag must make no difference to how
        // transparent parts are treated.
        SCOPED_TRACE(square ? "square" : "not square");
        Icon icon;
        round_icon_make(icon);
        IconImageControl c;
        c.shown = &icon;
        // An icon has no picture size: the whole rectangle is the picture's.
        c.fill_width = true;
        if (square)
            c.image_flags |= IMAGE_SQUARE;
        put(c, Rect(0, 0, 49, 49));
        // The first paint may only lay the window out.
        pf_update_window(w.hwnd);
        w.invalidate();
        pf_update_window(w.hwnd);
        // Within its frame.
        EXPECT_EQ(black_pixels(Rect(2, 2, 47, 47)), 0) << "the corners show what lies under them";
        const HDC dc = back_buffer_get().hdc_get();
        int disc = 0;
        // Each comparison adds 0 or 1, so disc ends as the number of pixels in the icon's own
        // colour. More than 20 shows that the icon was drawn and not merely left out.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                disc += pf_get_pixel(dc, x, y) == 0x2080E0;
        EXPECT_GT(disc, 20) << "the disc is drawn";
        // Taken off the window before the control and its icon are destroyed at the end of the
        // pass.
        c.parent_set(nullptr);
    }
}

TEST_F(ImageControlTest, PaintsEveryForm)
{
    // Two flag settings times two bit depths give four paints, each with a fresh control.
    for (uint8_t flags : {uint8_t(0), IMAGE_SQUARE}) {
        for (int bits : {24, 32}) {
            SCOPED_TRACE(bits + flags);
            PictureControl c;
            picture(c, 40, 20, bits);
            c.image_flags = flags;
            c.background = 0x00FFFFFF;
            put(c, Rect(0, 0, 99, 49));
            w.invalidate();
            pf_update_window(w.hwnd);
        }
    }
    // No pixels are compared here; the test passes if every paint returns and no helper assertion
    // failed.
    SUCCEED();
}

} // namespace
} // namespace kx
