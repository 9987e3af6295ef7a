// A control's image on the headless display: the pixels of its outer
// rectangle as its window painted them, nothing for a control that is not
// shown, resampled by a factor (rounded), "Antialias3" at 4 only for the
// time of a capture without ClearType and untouched when it was 4 already;
// to the clipboard, to files whose type follows the extension (checked
// with file(1)), and the message for a type that has no encoder.

#include "tests/controls/base/attached_window.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "core/values/kx_var.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Blue sits in the highest of the three bytes, so this is blue 0xC0 with green and red at zero.
// The same number goes into rect_fill and is expected back from colour_at; with red and blue
// swapped on the way it would read 0x0000C0 and fail.
constexpr uint32_t k_blue = 0xC00000; // 0x00BBGGRR

// A control that fills its rectangle with one colour and notes what the
// capture asks of it.
class SolidControl : public Control {
public:
    int capture_paints = 0;
    int finished = 0;
    int finished_width = 0;
    // -1 means that no capture_paint has run yet; the tests here write only 3, 4, 5 and 255.
    int32_t antialias_seen = -1;
    int antialias_changes = 0; // the window's word that "Antialias3" changed

    // The window's last word on a changed setting, after its controls
    // made their fonts again.
    void framework_setting_changed(uint32_t code, int id) override
    {
        // Both the code and the id are compared, so a broadcast about another setting does not
        // disturb the count.
        if (code == BROADCAST_SETTING_CHANGED && id == SETTING_ID_ANTIALIAS3)
            ++antialias_changes;
    }

    void paint(DeviceContext& dc) override { dc.rect_fill(outer_rect(), k_blue); }
    void capture_paint() override
    {
        ++capture_paints;
        // Read in the middle of the capture, because image_capture has put the old value back by
        // the time it returns.
        antialias_seen = setting_get_int(SETTING_ID_ANTIALIAS3);
    }
    void capture_finished(DIB& image) override
    {
        ++finished;
        finished_width = image.width();
    }
};

// record_box is a free function with no object to write into, so its notes go to a global, which
// SetUp empties for each test.
std::vector<std::string> g_boxes;
// Stands in for the message box and answers 1 at once. The request carries its text wide or
// narrow, as its wide flag says; a null text is noted as an empty string.
int record_box(const MessageBoxRequest& request)
{
    std::u16string text = request.text_w ? request.text_w : u"";
    // Each UTF-16 unit is cut down to one char, which is exact for ASCII text only.
    std::string narrow(text.begin(), text.end());
    g_boxes.push_back(request.wide ? narrow : std::string(request.text ? request.text : ""));
    return 1;
}

struct CreatedReport {
    int count = 0;
    std::u16string title, message;
};
CreatedReport g_created;
void record_created(WindowBase*, const String&, const char16_t* title, const char16_t* message)
{
    ++g_created.count;
    // Assigning from a pointer needs a terminated string, so a caller must pass both title and
    // message non-null.
    g_created.title = title;
    g_created.message = message;
}

class ControlCaptureTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the window and the control and destroyed after them.
    // The control goes before the window whose address it was given.
    FrameworkWorld world;
    AttachedWindow w;
    SolidControl c;
    MessageBoxHook previous_box = nullptr;
    DialogSlots previous_slots;

    void SetUp() override
    {
        settings_reset_all();
        ASSERT_NE(native_attach(w), HWND(0));
        pf_show_window(w.hwnd, PF_SW_SHOW);
        c.parent_set(&w);
        // Right and bottom belong to the rectangle: 209 - 10 + 1 = 200 and 50 - 20 + 1 = 31. The
        // odd height makes scaling by a half hit the rounding.
        c.rect_set(Rect(10, 20, 209, 50)); // 200 x 31
        c.shown_set(true);
        FrameworkWorld::drain();
        // The drain throws the paints away: the window is due to paint, as
        // one just shown is.
        w.invalidate();
        g_boxes.clear();
        g_created = CreatedReport();
        previous_box = message_box_hook_set(record_box);
        // Only file_created is filled in; the print test relies on image_print being unset at its
        // start.
        DialogSlots slots;
        slots.file_created = record_created;
        previous_slots = dialog_slots_set(slots);
    }
    void TearDown() override
    {
        // The hook and the slots outlive the fixture, so the earlier ones go back for whatever
        // test runs next.
        message_box_hook_set(previous_box);
        dialog_slots_set(previous_slots);
        c.window_detach();
        settings_reset_all();
        FrameworkWorld::drain();
    }
};

TEST_F(ControlCaptureTest, TheOuterRectangleAsPaintedAndScaledRounded)
{
    DIB image;
    ASSERT_TRUE(c.image_capture(image, 0, 1.0));
    EXPECT_EQ(image.width(), 200);
    EXPECT_EQ(image.rows(), 31);
    EXPECT_EQ(image.colour_at(0, 0), k_blue);
    // The opposite corner, the last column and row; together with (0, 0) it shows that the image
    // starts at the control's own corner and not at the window's.
    EXPECT_EQ(image.colour_at(199, 30), k_blue);
    EXPECT_EQ(c.capture_paints, 1);
    EXPECT_EQ(c.finished, 1);
    EXPECT_EQ(c.finished_width, 200) << "the class sees the picture before it is resampled";

    struct Row {
        double scale;
        int width, height;
    };
    // Height 31 gives 15.5, 7.75 and 46.5, which become 16, 8 and 47, so halves go up. At 0.001
    // both sides would round to 0 (0.2 and 0.031) and are held at 1.
    const Row rows[] = {{0.5, 100, 16}, {0.25, 50, 8}, {1.5, 300, 47}, {0.001, 1, 1}};
    for (const Row& row : rows) {
        DIB scaled;
        ASSERT_TRUE(c.image_capture(scaled, 0, row.scale)) << row.scale;
        EXPECT_EQ(scaled.width(), row.width) << row.scale;
        EXPECT_EQ(scaled.rows(), row.height) << row.scale;
        EXPECT_EQ(scaled.bits_per_pixel(), 24) << row.scale;
        EXPECT_EQ(c.finished_width, 200) << row.scale;
    }
    DIB refused;
    EXPECT_FALSE(c.image_capture(refused, 0, 0.0));
    EXPECT_FALSE(c.image_capture(refused, 0, -1.0));
}

TEST_F(ControlCaptureTest, AControlNotShownHasNoImage)
{
    c.shown_set(false);
    DIB image;
    EXPECT_FALSE(c.image_capture(image, 0, 1.0));
    EXPECT_FALSE(c.image_to_clipboard(0, 1.0));
    EXPECT_FALSE(c.image_save("/tmp/never-written.png", CAPTURE_QUIET_FAILURE, 1.0));
    // The refusal comes before any painting, for all three ways of asking.
    EXPECT_EQ(c.capture_paints, 0);
    EXPECT_TRUE(g_boxes.empty());

    // Never given a parent, a rectangle or the shown state.
    SolidControl loose;
    EXPECT_FALSE(loose.image_capture(image, 0, 1.0));
}

TEST_F(ControlCaptureTest, AntialiasSetForTheCaptureOnlyAndPutBack)
{
    // changes: the window told its controls of the change and of the
    // setting put back (they measure again), or nothing when untouched.
    struct Row {
        int32_t before;
        uint32_t flags;
        int32_t during;
        int changes;
    };
    // With 255 before, the setting goes to 4 and back to 255, which makes two changes. With 4
    // before there is nothing to switch, and without the flag 5 stays in force during the capture.
    const Row rows[] = {
        {255, CAPTURE_NO_CLEARTYPE, 4, 2}, {5, CAPTURE_NO_CLEARTYPE, 4, 2}, {3, CAPTURE_NO_CLEARTYPE, 4, 2},
        {4, CAPTURE_NO_CLEARTYPE, 4, 0},   {5, 0, 5, 0},
    };
    for (const Row& row : rows) {
        // Written without a broadcast, so that preparing the row does not count as a change.
        setting_write(SETTING_ID_ANTIALIAS3, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(row.before));
        c.antialias_changes = 0;
        DIB image;
        ASSERT_TRUE(c.image_capture(image, row.flags, 1.0)) << row.before;
        EXPECT_EQ(c.antialias_seen, row.during) << row.before;
        EXPECT_EQ(c.antialias_changes, row.changes) << row.before;
        EXPECT_EQ(setting_get_int(SETTING_ID_ANTIALIAS3), row.before) << row.before;
        EXPECT_EQ(image.width(), 200) << row.before;
        EXPECT_EQ(image.colour_at(100, 15), k_blue) << row.before;
    }
}

TEST_F(ControlCaptureTest, ToTheClipboard)
{
    ASSERT_TRUE(c.image_to_clipboard(0, 0.5));
    DIB pasted;
    ASSERT_TRUE(pasted.clipboard_paste());
    EXPECT_EQ(pasted.width(), 100);
    EXPECT_EQ(pasted.rows(), 16);
}

TEST_F(ControlCaptureTest, SavedFilesTakeTheTypeOfTheirExtension)
{
    const std::string dir = test_world::temp_folder("control-capture-");
    ASSERT_FALSE(dir.empty());
    struct Row {
        const char* name;
        const char* type; // what file(1) begins its answer with
    };
    // The capital PNG shows that the extension's case does not matter.
    const Row rows[] = {{"image.png", "PNG image data, 200 x 31"},
                        {"image.jpg", "JPEG image data"},
                        {"image.bmp", "PC bitmap"},
                        {"image.PNG", "PNG image data"}};
    for (const Row& row : rows) {
        const std::string path = dir + "/" + row.name;
        // Emptied for each row, so a count of 1 belongs to this save alone.
        g_created = CreatedReport();
        ASSERT_TRUE(c.image_save(path.c_str(), CAPTURE_SAVED_MESSAGE, 1.0)) << row.name;
        const std::string seen = test_support::command_output("file -b '" + path + "'");
        // A search from the end limited to position 0 can match only there, so this tests for a
        // prefix.
        EXPECT_EQ(seen.rfind(row.type, 0), 0u) << row.name << ": " << seen;
        EXPECT_EQ(g_created.count, 1) << row.name;
        EXPECT_EQ(g_created.title, u"Save Control Image");
        EXPECT_EQ(g_created.message, u"The control's image was saved successfully.");
    }
    // Without flag 1 no report.
    g_created = CreatedReport();
    ASSERT_TRUE(c.image_save((dir + "/quiet.png").c_str(), 0, 0.5));
    EXPECT_EQ(g_created.count, 0);
    // Scaling applies to files too: 200 x 31 at 0.5 is 100 x 16.
    EXPECT_EQ(test_support::command_output("identify -format '%w %h' '" + dir + "/quiet.png'"), "100 16");
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ControlCaptureTest, AFailedSaveSaysSoUnlessAskedNotTo)
{
    const std::string dir = test_world::temp_folder("control-capture-");
    ASSERT_FALSE(dir.empty());
    const std::string unknown = dir + "/image.unknown";
    EXPECT_FALSE(c.image_save(unknown.c_str(), CAPTURE_SAVED_MESSAGE, 1.0));
    // Fatal on failure, because the next line reads the first entry.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Failed to save control image to \"" + unknown + "\".");
    EXPECT_EQ(g_created.count, 0);

    g_boxes.clear();
    EXPECT_FALSE(c.image_save((dir + "/missing/image.png").c_str(), CAPTURE_QUIET_FAILURE, 1.0));
    EXPECT_TRUE(g_boxes.empty());
    // A path that cannot be prepared fails without a message.
    EXPECT_FALSE(c.image_save("", 0, 1.0));
    EXPECT_TRUE(g_boxes.empty());
}

struct Printed {
    int count = 0;
    int width = 0, height = 0;
    std::string title;
    // The one field that is input: record_print hands it back as the print window's answer.
    bool answer = true;
};
Printed g_printed;
bool record_print(WindowBase*, const DIB& image, const char* title)
{
    ++g_printed.count;
    g_printed.width = image.width();
    g_printed.height = image.rows();
    g_printed.title = title ? title : "";
    return g_printed.answer;
}

TEST_F(ControlCaptureTest, PrintingThroughTheImagePrintWindow)
{
    EXPECT_FALSE(c.print_control());
    EXPECT_EQ(c.capture_paints, 0) << "nothing captured without a print window";

    g_printed = Printed();
    // Starts from the slots in force, so file_created stays set. TearDown puts back the slots from
    // before SetUp, which removes this addition as well.
    DialogSlots slots = dialog_slots();
    slots.image_print = record_print;
    dialog_slots_set(slots);
    // Any value but 4 would do; starting at 4, the check below would pass without the capture
    // switching anything.
    setting_write(SETTING_ID_ANTIALIAS3, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(int32_t(5)));
    EXPECT_TRUE(c.print_control());
    EXPECT_EQ(g_printed.count, 1);
    EXPECT_EQ(g_printed.width, 200);
    EXPECT_EQ(g_printed.height, 31);
    EXPECT_EQ(g_printed.title, "Print Control");
    EXPECT_EQ(c.antialias_seen, 4) << "printed without ClearType";
    g_printed.answer = false;
    EXPECT_FALSE(c.print_control()) << "the window's answer is the result";
    c.shown_set(false);
    EXPECT_FALSE(c.print_control());
    // One call was answered true and one false; the third print_control stopped at the capture.
    EXPECT_EQ(g_printed.count, 2) << "no window for a failed capture";
}

} // namespace
} // namespace kx
