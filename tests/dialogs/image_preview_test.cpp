// The image preview window headless, on files ImageMagick makes: a
// three-frame GIF stepped with wrap-around both ways and by the frame
// field, a two-size ICO, a PNG with its frame items hidden, a GIF cut
// short after it was opened keeping the frame shown and its number, the
// scale clamped at 0.1 and 20.0 (buttons, wheel, combobox), Save As to
// ".xyz" failing with its box and to ".png" writing what identify reads,
// and Copy read back from the clipboard.

#include "dialogs/kx_image_preview.h"

#include "controls/kx_text_control.h"
#include "dialogs/kx_control_container.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/pickers/kx_picker_slots.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/draw/image/picture_tools.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kx {
namespace {

using namespace prompt_world;
using picture_tools::have;
using picture_tools::run;
using picture_tools::wide;

// Checks the image preview and the control container against small pictures made by ImageMagick.
// The suite setup makes the files once and records success in made, which decides whether each
// test runs or is skipped. Tests that need the toolbar go through shown(), which opens the window,
// runs the checks from the shown hook and then destroys it; the others call the window's methods
// without showing it. The picker class stands in for the save dialog and returns a path the test
// has set beforehand.
class PreviewSavePicker final : public PfShellPicker {
public:
    std::u16string answer;
    bool pick_files(const PfFilePickRequest&, PfFilePickChoice& choice) override
    {
        choice.paths = {answer};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return false; }
};

class ImagePreviewTest : public PromptTest {
public:
    // The files are made once for the suite: ImageMagick takes a while.
    static void SetUpTestSuite()
    {
        // Without convert, made stays false and folder empty, so the tests are skipped and the
        // suite's teardown has nothing to remove.
        if (!have("convert"))
            return;
        folder = test_world::temp_folder("preview");
        gif = folder + "/frames.gif";
        ico = folder + "/two.ico";
        png = folder + "/one.png";
        // The chain stops at the first command that fails. Red, lime and blue frames let a test
        // tell the frame from its average colour, and the three different bytes of 102030 would
        // show swapped colour channels.
        made = run("convert -size 4x3 xc:red xc:lime xc:blue " + gif) &&
               run("convert -size 16x16 xc:red -size 32x32 xc:blue " + ico) &&
               run("convert -size 5x7 xc:'#102030' " + png);
    }
    static void TearDownTestSuite()
    {
        // With an error code remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    void SetUp() override
    {
        // The base setup runs even when the test is then skipped, because TearDown is still called
        // after a skip.
        PromptTest::SetUp();
        if (!made)
            GTEST_SKIP() << "ImageMagick's convert is missing or failed";
    }
    // The window's toolbar built by prepare; the checks run while it shows.
    void shown(ImagePreviewWindow& p, const std::function<void(ImagePreviewWindow&)>& check)
    {
        // check is held by reference, so this hook may fire only while shown() is running. The
        // cast relies on the preview being the one window shown. A failed ASSERT inside check
        // returns from check alone, so the window is still destroyed.
        g_on_shown = [&](WindowBase& win) {
            check(static_cast<ImagePreviewWindow&>(win));
            win.destroy(CLOSE_FINAL);
        };
        p.prepare(&w, nullptr);
    }
    // Shared by the tests of the suite, so a test that alters a file must work on a copy of its
    // own.
    static inline std::string folder, gif, ico, png;
    static inline bool made = false;
};

TEST_F(ImagePreviewTest, GifFramesWrapBothWays)
{
    ImagePreviewWindow p;
    ASSERT_TRUE(p.load_file_w(wide(gif)));
    EXPECT_EQ(p.frame_count, 3);
    EXPECT_EQ(p.image.width(), 4);
    EXPECT_EQ(p.image.height(), 3);
    shown(p, [](ImagePreviewWindow& v) {
        ASSERT_NE(v.frame_field, nullptr);
        EXPECT_EQ(narrow(v.frame_field->text_get_narrow()), "1/3");
        // The info text follows the frame: red for frame 0 here, blue for frame 2 after the steps
        // below.
        const std::string first = narrow(v.info_text());
        EXPECT_NE(first.find("Average color: FF0000"), std::string::npos) << first;
        // Each step starts where the last one ended: 0, 1, 2, then round to 0, and back from 0 to
        // 2. The field counts from 1, so index 2 reads 3/3.
        struct Step {
            int32_t command;
            int32_t index;
            const char* field;
        } steps[] = {
            {PREVIEW_COMMAND_FRAME_NEXT, 1, "2/3"},
            {PREVIEW_COMMAND_FRAME_NEXT, 2, "3/3"},
            {PREVIEW_COMMAND_FRAME_NEXT, 0, "1/3"},
            {PREVIEW_COMMAND_FRAME_PREVIOUS, 2, "3/3"},
        };
        for (const Step& s : steps) {
            v.command(s.command);
            EXPECT_EQ(v.frame_index, s.index);
            EXPECT_EQ(narrow(v.frame_field->text_get_narrow()), s.field);
        }
        EXPECT_NE(narrow(v.info_text()).find("Average color: 0000FF"), std::string::npos);
        // The field's number, clamped into the frames.
        v.frame_field->text_set("2");
        v.command(PREVIEW_COMMAND_FRAME_GO);
        EXPECT_EQ(v.frame_index, 1);
        v.frame_field->text_set("99");
        v.command(PREVIEW_COMMAND_FRAME_GO);
        EXPECT_EQ(v.frame_index, 2);
        // The frame items show.
        const ToolItem* next = v.toolbar_window.toolbar.item_find(PREVIEW_COMMAND_FRAME_NEXT);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->flags & TOOL_HIDDEN, 0u);
    });
}

TEST_F(ImagePreviewTest, IconSizesAndSinglePicture)
{
    ImagePreviewWindow p;
    ASSERT_TRUE(p.load_file_w(wide(ico)));
    EXPECT_EQ(p.frame_count, 2);
    // The order of the two icon sizes is not assumed: the step just has to reach the other one.
    const int first = p.image.width();
    p.frame_step(1);
    EXPECT_EQ(p.frame_index, 1);
    EXPECT_NE(p.image.width(), first);
    EXPECT_TRUE(p.image.width() == 16 || p.image.width() == 32);

    ImagePreviewWindow single;
    ASSERT_TRUE(single.load_file(png.c_str()));
    EXPECT_EQ(single.frame_count, 1);
    // The whole text is compared, so a single picture must not gain a line about frames.
    EXPECT_EQ(narrow(single.info_text()), "Size: 5 x 7\r\nAverage color: 102030");
    single.frame_step(1);
    EXPECT_EQ(single.frame_index, 0);
    shown(single, [](ImagePreviewWindow& v) {
        for (int32_t command : {PREVIEW_COMMAND_FRAME_PREVIOUS, PREVIEW_COMMAND_FRAME_GO, PREVIEW_COMMAND_FRAME_NEXT}) {
            const ToolItem* item = v.toolbar_window.toolbar.item_find(command);
            // The frame items stay in the toolbar and are merely flagged hidden, so item_find must
            // still return them.
            ASSERT_NE(item, nullptr);
            EXPECT_NE(item->flags & TOOL_HIDDEN, 0u) << command;
        }
    });

    ImagePreviewWindow missing;
    EXPECT_FALSE(missing.load_file_w(wide(folder + "/none.gif")));
    // A failed load leaves the picture empty, with width 0.
    EXPECT_EQ(missing.image.width(), 0);
}

TEST_F(ImagePreviewTest, FileCutShortKeepsTheFrameShown)
{
    // The cut is made on a copy, since other tests load the shared GIF.
    const std::string cut = folder + "/cut.gif";
    std::filesystem::copy_file(gif, cut, std::filesystem::copy_options::overwrite_existing);
    ImagePreviewWindow p;
    ASSERT_TRUE(p.load_file_w(wide(cut)));
    EXPECT_EQ(p.frame_count, 3);
    // Only the header and the first frame's start stay.
    std::filesystem::resize_file(cut, 40);
    p.frame_step(1);
    // The step finds no second frame in the shortened file. Index, picture and info text must stay
    // together on the red frame 0; moving the index alone would give a number that does not match
    // the picture.
    EXPECT_EQ(p.frame_index, 0);
    EXPECT_EQ(p.image.width(), 4);
    EXPECT_NE(narrow(p.info_text()).find("FF0000"), std::string::npos);
}

TEST_F(ImagePreviewTest, ScaleIsClamped)
{
    ImagePreviewWindow p;
    ASSERT_TRUE(p.load_file_w(wide(png)));
    shown(p, [](ImagePreviewWindow& v) {
        struct Step {
            const char* note;
            std::function<void(ImagePreviewWindow&)> act;
            double scale;
            const char* box;
        };
        // The rows depend on their order, each starting from the scale left by the one before. A
        // wheel unit changes the scale by 0.2 against its sign: -2.0 takes 0.1 to 0.5, then 1.0
        // takes it to 0.3. From 19.5 one zoom in reaches the upper limit, and at either limit
        // another press changes nothing.
        const Step steps[] = {
            {"zoom out from 1", [](ImagePreviewWindow& x) { x.command(PREVIEW_COMMAND_ZOOM_OUT); }, 0.1, "0.1"},
            {"zoom out again", [](ImagePreviewWindow& x) { x.command(PREVIEW_COMMAND_ZOOM_OUT); }, 0.1, "0.1"},
            {"wheel away", [](ImagePreviewWindow& x) { x.on_wheel(0, 0, -2.0); }, 0.5, "0.5"},
            {"wheel toward", [](ImagePreviewWindow& x) { x.on_wheel(0, 0, 1.0); }, 0.3, "0.3"},
            {"combobox 19.5",
             [](ImagePreviewWindow& x) {
                 x.scale_box->text_set("19.5");
                 x.command(PREVIEW_COMMAND_SCALE);
             },
             19.5, "19.5"},
            {"zoom in past 20", [](ImagePreviewWindow& x) { x.command(PREVIEW_COMMAND_ZOOM_IN); }, 20.0, "20"},
            {"zoom in at 20", [](ImagePreviewWindow& x) { x.command(PREVIEW_COMMAND_ZOOM_IN); }, 20.0, "20"},
        };
        ASSERT_NE(v.scale_box, nullptr);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.note);
            s.act(v);
            // Tenths have no exact binary form, so the scale is compared with a small tolerance,
            // while the box text must match exactly.
            EXPECT_NEAR(v.scale, s.scale, 1e-9);
            EXPECT_EQ(narrow(v.scale_box->text_get_narrow()), s.box);
        }
    });
}

TEST_F(ImagePreviewTest, SaveAsAndCopy)
{
    ImagePreviewWindow p;
    ASSERT_TRUE(p.load_file_w(wide(png)));
    PreviewSavePicker picker;
    PfShellPicker* old = pf_shell_picker_set(&picker);
    const std::string bad = folder + "/out.xyz";
    // Widens byte by byte, which is right for ASCII paths.
    picker.answer = std::u16string(bad.begin(), bad.end());
    EXPECT_FALSE(p.save_as());
    // boxes() also empties the record, which is why the successful save below can expect none.
    EXPECT_EQ(boxes(), std::vector<std::string>{"Preview Image|Failed to save image."});
    const std::string good = folder + "/out.png";
    picker.answer = std::u16string(good.begin(), good.end());
    EXPECT_TRUE(p.save_as());
    EXPECT_TRUE(boxes().empty());
    // picker is a local, so the previous one must be back before this test ends. The checks in
    // between are EXPECTs: a failing ASSERT would return before this line.
    pf_shell_picker_set(old);
    // identify reads the file itself, so this proves the PNG format and size independently of our
    // own loader.
    EXPECT_EQ(test_support::command_output("identify -format '%m %wx%h' " + good), "PNG 5x7");

    // Stops here if the copy fails, so the paste below cannot pass on a picture left on the
    // clipboard earlier.
    ASSERT_TRUE(p.copy());
    DIB back;
    ASSERT_TRUE(back.clipboard_paste());
    EXPECT_EQ(back.width(), 5);
    EXPECT_EQ(back.height(), 7);
}

TEST_F(ImagePreviewTest, ContainerArrangesTheCallersControls)
{
    // The command that ends the window decides the result: 11021 gives true, 11022 false.
    struct Case {
        int32_t end;
        bool ok;
    } cases[] = {{11021, true}, {11022, false}};
    for (const Case& k : cases) {
        TextControl grouped, direct;
        grouped.text_set("grouped");
        direct.text_set("direct");
        ControlContainerWindow box;
        box.add(nullptr, 0);
        box.add(&grouped, 0);
        // Set between the two adds, so one control is added under each value; both must still get
        // the window itself as parent.
        box.list_direct = true;
        box.add(&direct, 0);
        box.prepare(&w);
        bool attached = false;
        std::string title;
        g_on_shown = [&](WindowBase& win) {
            attached = grouped.parent_get() == &win && direct.parent_get() == &win;
            // Posted, not called, so the modal loop handles it after the hook has returned.
            win.command_post(uint32_t(k.end));
        };
        EXPECT_EQ(box.run_modal(), k.ok);
        EXPECT_TRUE(attached);
        // reset() empties the group and clears list_direct but leaves the controls to their owner,
        // here the test.
        box.reset();
        EXPECT_FALSE(box.list_direct);
        int cursor = 0;
        EXPECT_EQ(box.group.item_first(cursor), nullptr);
        // box is declared after the controls and so destroyed before them; clearing the parents
        // leaves them no pointer to it.
        grouped.parent_set(nullptr);
        direct.parent_set(nullptr);
    }
}

TEST_F(ImagePreviewTest, FilePickerPreviewOpensIt)
{
    // Installing puts the preview into the picker's slot, and uninstalling must leave that slot
    // null again.
    image_preview_install();
    std::string title;
    g_on_shown = [&](WindowBase& win) {
        auto* shown_preview = dynamic_cast<ImagePreviewWindow*>(&win);
        title = shown_preview ? "Preview Image " + std::to_string(shown_preview->image.width()) : "other";
        win.destroy(CLOSE_FINAL);
    };
    EXPECT_TRUE(picker_image_preview(&w, wide(png), nullptr));
    EXPECT_EQ(title, "Preview Image 5");
    // A file that does not load opens nothing.
    title.clear();
    // title was cleared just before, so it stays empty unless a window is shown.
    EXPECT_FALSE(picker_image_preview(&w, wide(folder + "/none.png"), nullptr));
    EXPECT_EQ(title, "");
    image_preview_uninstall();
    EXPECT_EQ(picker_slots().image_preview, nullptr);
}

TEST_F(ImagePreviewTest, IndexWrap)
{
    // Each row is index, count, expected. In C++ -4 % 3 is -1, so a negative remainder has to be
    // raised by the count to give 2. A count of 0 gives 0 and must not reach a division.
    const int32_t cases[][3] = {{3, 3, 0}, {-1, 3, 2}, {5, 3, 2}, {0, 1, 0}, {7, 0, 0}, {-4, 3, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(preview_index_wrap(c[0], c[1]), c[2]) << c[0] << " of " << c[1];
}

} // namespace
} // namespace kx
