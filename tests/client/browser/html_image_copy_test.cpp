// Copy image and Save image as from the editor's context menu over a
// picture, headless: the picture's pixels on the clipboard, its bytes
// written unchanged (cmp) to the file the Save dialog chose, under the name
// it offered; a data URI picture offered as "picture.png"; a menu opened
// from the keyboard holds no picture and does nothing.

#include "client/browser/html_tool_windows.h"

#include "draw/image/kx_dib.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"

#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

// The entry id that the popup hook set in SetUp will pick. It lives outside the fixture because
// the hook is a lambda without captures and could not reach a member.
int32_t g_choose = 0;

// The Save dialog's answer: the folder given, the name it offered kept.
class SavePicker : public kx::PfShellPicker {
public:
    std::u16string folder;
    std::u16string offered;
    // Counts calls to pick_files alone, so a test can show that a later command did not open the
    // dialog again.
    int asked = 0;
    bool pick_files(const kx::PfFilePickRequest& request, kx::PfFilePickChoice& choice) override
    {
        ++asked;
        offered = request.name;
        // The chosen path keeps the offered name as it came: folder /tmp/s and name "red dot.png"
        // give /tmp/s/red dot.png.
        choice.paths.push_back(folder + u"/" + request.name);
        return true;
    }
    bool pick_folder(const kx::PfFolderPickRequest&, kx::PfFolderPickChoice&) override { return false; }
    bool notice(kx::PfPickNotice, const std::u16string&) override { return true; }
};

class HtmlImageCopyTest : public kx::prompt_world::PromptTest {
public:
    kx::AttachedWindow window;
    SavePicker picker;
    // The picker installed before this test, put back in TearDown because the replacement is a
    // member and dies with the fixture.
    kx::PfShellPicker* old_picker = nullptr;
    std::string folder;

    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_NE(kx::native_attach(window), kx::HWND(0));
        folder = test_world::temp_folder("imagecopy");
        // Widens byte by byte, which is right only while the temporary path is ASCII.
        picker.folder = std::u16string(folder.begin(), folder.end());
        old_picker = kx::pf_shell_picker_set(&picker);
        // Takes the place of the popup: instead of waiting for a mouse, it looks up g_choose in
        // the menu the control built and returns that entry as the choice.
        kx::popup_menu_open_set([](kx::WindowBase*, const kx::Point*, const kx::Rect*, kx::Menu* menu, uint32_t,
                                   kx::Control*) -> kx::MenuOption* { return menu->option_find(g_choose); });
    }
    void TearDown() override
    {
        kx::popup_menu_open_set(nullptr);
        kx::pf_shell_picker_set(old_picker);
        PromptTest::TearDown();
    }
    // Gives the control its parent, size and content. A failed ASSERT leaves only this helper, and
    // the calling test runs on.
    void open(RoveVavaControl& c, const std::string& body)
    {
        c.parent_set(&window);
        c.relayout(0);
        c.rect_set(kx::Rect(0, 0, 599, 399));
        c.shown_set(true);
        c.layout();
        ASSERT_TRUE(c.ensure_created());
        // The read-only view (a message shown) offers the two commands.
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\">" + body + "</body></html>"), BH_S_OK);
    }
    // A right click on the document's picture, choosing the entry.
    void choose_on_picture(RoveVavaControl& c, int32_t id)
    {
        std::vector<int32_t> images;
        c.host().tags_get("IMG", images);
        ASSERT_EQ(images.size(), 1u);
        kx::PfRect r{};
        ASSERT_TRUE(c.host().element_rect_get(images[0], r));
        kx::Rect inner;
        c.inner_rect_window_get(inner);
        // Must be set before right_click, since the popup hook reads it during that call.
        g_choose = id;
        // The element's rectangle is relative to the page, so the inner rectangle's corner is
        // added to reach window coordinates. With inner.left 2 and a picture from 0 to 30, the
        // click falls at x = 17.
        ASSERT_TRUE(c.right_click(inner.left + (r.left + r.right) / 2, inner.top + (r.top + r.bottom) / 2, 0));
        EXPECT_EQ(c.context_image(), images[0]);
    }
};

} // namespace

TEST(PictureSaveName, FromTheAddress)
{
    // The query and fragment are dropped, and the extension is added only to a name without one. A
    // data URI, ".." and an empty address fall back to "picture", with no dot when the extension
    // is empty too.
    struct Case {
        const char* address;
        const char* extension;
        const char* name;
    } cases[] = {
        {"http://x.test/a/b.gif?size=2#top", "gif", "b.gif"},
        {"/home/user/Pictures/holiday.jpg", "jpg", "holiday.jpg"},
        {"C:\\pics\\y.png", "png", "y.png"},
        {"/tmp/noext", "png", "noext.png"},
        {"data:image/png;base64,iVBORw0K", "png", "picture.png"},
        {"http://x.test/..", "gif", "picture.gif"},
        {"", "", "picture"},
    };
    for (const Case& t : cases)
        EXPECT_EQ(picture_save_name(t.address, t.extension), t.name) << t.address;
}

TEST_F(HtmlImageCopyTest, CopyAndSaveThePictureUnderTheMouse)
{
    // The space in the name is deliberate: it has to survive loading, the offered name and the
    // saved file.
    const std::string file = folder + "/red dot.png";
    (void)test_support::command_output("convert -size 24x12 xc:red '" + file + "'");
    const std::string original = test_world::read_all(file);
    ASSERT_FALSE(original.empty()) << "convert made no picture";
    RoveVavaControl c;
    // The view shows files of the document's own folder only.
    c.host().local_folder_set(std::u16string(folder.begin(), folder.end()));
    open(c, "<p>before <img src=\"red dot.png\" width=\"24\" height=\"12\"> after</p>");

    // Emptied first, so that the paste below can succeed only through the copy command.
    kx::clipboard_clear();
    choose_on_picture(c, 16351);
    kx::DIB copied;
    ASSERT_TRUE(copied.clipboard_paste()) << "no picture on the clipboard";
    EXPECT_EQ(copied.width(), 24);
    EXPECT_EQ(copied.height(), 12);
    // The centre of the 24x12 picture. Red and blue swapped on the way would give red 0 here.
    const kx::Color middle(copied.colour_at(12, 6));
    EXPECT_EQ(middle.red(), 255);
    EXPECT_EQ(middle.green(), 0);

    // A second folder, because saving under the offered name in the first would land on the source
    // and cmp would compare a file with itself.
    const std::string saved_folder = test_world::temp_folder("imagesaved");
    picker.folder = std::u16string(saved_folder.begin(), saved_folder.end());
    choose_on_picture(c, 16307);
    EXPECT_EQ(picker.asked, 1);
    EXPECT_EQ(picker.offered, u"red dot.png");
    // cmp prints nothing and succeeds only on identical files, so "same" alone is the proof of
    // equal bytes.
    EXPECT_EQ(test_support::command_output("cmp '" + file + "' '" + saved_folder + "/red dot.png' && echo same"),
              "same\n");
    EXPECT_TRUE(boxes().empty());

    // From the keyboard no picture is held: nothing is asked or copied.
    kx::clipboard_clear();
    int32_t result = 0;
    // The earlier right click left a picture held. Naming a source other than the mouse and
    // building the menu again has to drop it.
    c.context_menu_source_set(false, 0, 0);
    kx::Menu m;
    (void)c.context_menu_build(m, 0, kx::Point(0, 0));
    // The command still counts as handled; the failure is in result, and the picker's count stays
    // at 1.
    ASSERT_TRUE(c.command_run(16307, result));
    EXPECT_EQ(result, BH_E_FAIL);
    EXPECT_EQ(picker.asked, 1);
    // The control is a local and its parent window a fixture member that outlives it, so they are
    // parted first.
    c.window_detach();
}

TEST_F(HtmlImageCopyTest, ADataUriPictureIsSavedAsItsBytes)
{
    const std::string file = folder + "/blue.png";
    (void)test_support::command_output("convert -size 6x6 xc:blue '" + file + "'");
    // With -w0 the output is one unbroken line that can go straight into the src attribute.
    const std::string b64 = test_support::command_output("base64 -w0 '" + file + "'");
    ASSERT_FALSE(b64.empty());
    RoveVavaControl c;
    // Shown at 30x30 while the file is 6x6, so a save made from the displayed pixels would not
    // match.
    open(c, "<p><img src=\"data:image/png;base64," + b64 + "\" width=\"30\" height=\"30\"></p>");
    choose_on_picture(c, 16307);
    EXPECT_EQ(picker.offered, u"picture.png");
    EXPECT_EQ(test_support::command_output("cmp '" + file + "' '" + folder + "/picture.png' && echo same"), "same\n");
    c.window_detach();
}
