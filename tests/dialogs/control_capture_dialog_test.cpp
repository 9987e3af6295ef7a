// A control's capture dialog: its own texts on the capture form (no
// "Client area only", "Capture" as OK, Enter in the path field as OK,
// "Print" disabled until an image print window is installed), a failed
// save's message and the dialog back again, the copy to the clipboard;
// and the dialog kit's installation, which puts "Capture control image"
// into every control's context menu and makes command 11312 copy.

#include "dialogs/kx_capture_dialog.h"

#include "controls/base/kx_control.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_dialog_window.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_window_capture.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace prompt_world;

// Checks a control's capture through its dialog, its print callback and its menu command, on one
// grey control placed in the fixture's window. The dialog runs inside a blocking call, so a test
// sets g_on_shown beforehand; that callback inspects the form and posts the command that ends each
// showing. Message boxes are recorded in g_boxes as title and text. Results are read back by
// pasting the clipboard into a DIB and comparing its size with the control's rectangle. The
// capture hooks and dialog slots are shared by the whole program, so they have to be put back
// after use.
class PlainControl : public Control {
public:
    using Control::no_capture_entry_set;
    void paint(DeviceContext& dc) override { dc.rect_fill(outer_rect(), 0x808080); }
};

// Every box, narrow or wide, as "<title>|<text>".
int any_box_recorder(const MessageBoxRequest& r)
{
    // Narrow requests go to the shared recorder, so both kinds of box end up in one list in the
    // order they appeared.
    if (!r.wide)
        return box_recorder(r);
    // A string cannot be built from a null pointer, so a missing title or text becomes an empty
    // one.
    const std::u16string title = r.title_w ? r.title_w : u"";
    const std::u16string text = r.text_w ? r.text_w : u"";
    // Each 16-bit unit is cut to one char, which keeps ASCII text intact but no other.
    g_boxes.push_back(std::string(title.begin(), title.end()) + "|" + std::string(text.begin(), text.end()));
    return -1;
}

// Finds a form control by its exact title. The search ends at the first match, so null means
// either that no control has the title or that the one found is not a T.
template <class T> T* control_titled(WindowBase& w, const char* title)
{
    auto* d = dynamic_cast<DialogWindow*>(&w);
    if (!d)
        return nullptr;
    for (int i = 0; i < d->form.count(); ++i) {
        Control* c = d->form.control_get(i);
        if (c && narrow(c->title_get()) == title)
            return dynamic_cast<T*>(c);
    }
    return nullptr;
}

// A null control gives an empty tip, so a failed lookup shows up as a failed comparison instead of
// a crash.
std::string tip_of(Control* c)
{
    String tip;
    return c ? narrow(c->tip_text_get(tip)) : "";
}

class ControlCaptureDialogTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        // Set after the base set-up, so that this recorder is the one in force during the test.
        message_box_hook_set(any_box_recorder);
        pf_show_window(w.hwnd, PF_SW_SHOW);
        // Rectangles include their right and bottom edges: 10 to 209 is 200 pixels wide, 10 to 40
        // is 31 high. The sizes expected from the clipboard follow from this.
        put(c, Rect(10, 10, 209, 40));
        w.invalidate();
    }
    void TearDown() override
    {
        // Clears the hooks even when a failed ASSERT left a test before its own uninstall.
        control_capture_hooks_set(ControlCaptureHooks());
        // The control is a member of this fixture and is detached before the base tears down.
        c.window_detach();
        PromptTest::TearDown();
    }
    PlainControl c;
};

TEST_F(ControlCaptureDialogTest, TheControlsFormAndAFailedSaveAskedAgain)
{
    const std::string dir = test_world::temp_folder("control-capture-dialog-");
    ASSERT_FALSE(dir.empty());
    const std::string unknown = dir + "/control.unknown";
    int shown = 0;
    // Called at each showing of the dialog. A failing ASSERT in here leaves only this callback,
    // not the test.
    g_on_shown = [&](WindowBase& dialog) {
        ++shown;
        auto* d = dynamic_cast<DialogWindow*>(&dialog);
        ASSERT_NE(d, nullptr);
        if (shown == 1) {
            EXPECT_EQ(narrow(dialog.title), "Capture Control Image");
            EXPECT_EQ(control_titled<CheckboxControl>(dialog, "Client Area Only"), nullptr);
            RadioControl* print = control_titled<RadioControl>(dialog, "Print");
            ASSERT_NE(print, nullptr);
            EXPECT_TRUE(print->flag_test(CONTROL_DISABLED)) << "no image print window yet";
            EXPECT_EQ(tip_of(print), "If checked, the control's image will be printed.");
            EXPECT_EQ(tip_of(control_titled<RadioControl>(dialog, "Copy to Clipboard")),
                      "If checked, the control's image is copied to the clipboard, where it can be pasted into "
                      "another application.");
            ButtonControl* ok = control_titled<ButtonControl>(dialog, "Capture");
            ASSERT_NE(ok, nullptr) << "OK is labelled Capture";
            String label;
            EXPECT_EQ(narrow(ok->text_get(label)), "Capture");
            Editbox* path = control_titled<Editbox>(dialog, "Filepath");
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->default_command, 11021) << "Enter in the path is OK";
            EXPECT_EQ(tip_of(path).find("The filepath of the file where the control's image will be saved."), 0u);
            RadioControl* file = control_titled<RadioControl>(dialog, "Save to File");
            ASSERT_NE(file, nullptr);
            file->checked_set(true);
            path->text_set(unknown.c_str());
            // Posted rather than run directly, so the callback returns before the dialog acts on
            // it.
            dialog.command_post(11021);
        } else if (shown == 2) {
            // Back after the failed save, the path kept; now to the
            // clipboard at half the size.
            Editbox* path = control_titled<Editbox>(dialog, "Filepath");
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(narrow(path->text_get_narrow()), unknown);
            control_titled<RadioControl>(dialog, "Copy to Clipboard")->checked_set(true);
            control_titled<CheckboxControl>(dialog, "Resize By Factor")->checked_set(true);
            control_titled<Editbox>(dialog, "Resize Factor")->text_set("0.5");
            dialog.command_post(11021);
        }
    };
    control_capture_dialog(c);
    EXPECT_EQ(shown, 2);
    const std::vector<std::string> seen = boxes();
    // Just one box: the failed save reported itself, and the copy that followed raised none.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Save Control Image|Failed to save control image to \"" + unknown + "\".");
    DIB pasted;
    ASSERT_TRUE(pasted.clipboard_paste());
    // Half of 200 x 31 is 100 x 15.5, and the height comes out as 16.
    EXPECT_EQ(pasted.width(), 100);
    EXPECT_EQ(pasted.rows(), 16);
}

// Returns true without touching the image, so a true result from the target's print shows that the
// call reached this slot.
bool print_answer(WindowBase*, const DIB&, const char*) { return true; }

TEST_F(ControlCaptureDialogTest, PrintOfferedOnceThePrintWindowIsThere)
{
    EXPECT_FALSE(bool(control_capture_target(c).print));
    DialogSlots slots = dialog_slots();
    // The slots are replaced as a whole set, so the earlier set is kept to be restored at the end.
    const DialogSlots kept = slots;
    slots.image_print = print_answer;
    dialog_slots_set(slots);
    // The target is fetched anew, since the one asked for before the slot was filled had no print
    // callback.
    const CaptureTarget t = control_capture_target(c);
    ASSERT_TRUE(bool(t.print));
    EXPECT_TRUE(t.print(CAPTURE_NO_CLEARTYPE));
    EXPECT_EQ(t.owner, &w);
    EXPECT_STREQ(t.title, "Capture Control Image");
    EXPECT_FALSE(t.client_area_choice);
    dialog_slots_set(kept);
}

// The context menu as a control builds it.
std::vector<std::string> menu_texts(Control& c)
{
    Menu menu;
    c.context_menu_fill(menu, 0, 0);
    std::vector<std::string> out;
    for (int i = 0; i < menu.count(); ++i) {
        const String t = menu.at(i)->text_get();
        // An entry without text still adds an empty string, so the list keeps the menu's order and
        // count.
        out.emplace_back(t.data ? std::string(t.data, size_t(t.length)) : "");
    }
    return out;
}

TEST_F(ControlCaptureDialogTest, TheDialogKitInstallsTheControlsCapture)
{
    auto has_entry = [](const std::vector<std::string>& texts) {
        for (const std::string& t : texts)
            if (t == "Capture control image")
                return true;
        return false;
    };
    EXPECT_FALSE(has_entry(menu_texts(c)));
    EXPECT_TRUE(c.menu_command(CONTROL_COMMAND_IMAGE_TO_CLIPBOARD)) << "taken, and nothing done";

    dialog_windows_install();
    EXPECT_EQ(control_capture_hooks().dialog, control_capture_dialog);
    EXPECT_TRUE(has_entry(menu_texts(c)));
    c.no_capture_entry_set(true);
    EXPECT_FALSE(has_entry(menu_texts(c))) << "a control that asks for none";
    // Cleared again so that the check after the uninstall fails or passes because of the hooks,
    // not this flag.
    c.no_capture_entry_set(false);

    // 11312: straight to the clipboard at the control's size.
    EXPECT_TRUE(c.menu_command(CONTROL_COMMAND_IMAGE_TO_CLIPBOARD));
    DIB pasted;
    ASSERT_TRUE(pasted.clipboard_paste());
    EXPECT_EQ(pasted.width(), 200);
    EXPECT_EQ(pasted.rows(), 31);

    dialog_windows_uninstall();
    EXPECT_EQ(control_capture_hooks().dialog, nullptr);
    EXPECT_FALSE(has_entry(menu_texts(c)));
}

} // namespace
} // namespace kx
