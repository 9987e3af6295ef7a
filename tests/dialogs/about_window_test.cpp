// The About frame headless: its text row is centred and selectable, and
// only Ctrl+C alone over a selection copies it.

#include "dialogs/kx_about_window.h"

#include "system/clipboard/kx_clipboard.h"
#include "system/process/kx_pump.h"
#include "tests/dialogs/long_operation_world.h"
#include "window/kx_window_input.h"

#include <string>

namespace kx {
namespace {

// Returns the clipboard's text, or an empty string when the read fails or yields nothing. The
// reported length may include terminating NULs, which would make an equal-looking std::string
// compare unequal, so they are stripped from the end.
std::string clipboard_text()
{
    String s;
    if (!clipboard_get_text(s) || s.length <= 0)
        return "";
    std::string out(s.data, size_t(s.length));
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

class AboutWindowTest : public long_operation_test::LongOperationTest {};

TEST_F(AboutWindowTest, CtrlCAloneCopiesTheSelection)
{
    struct Row {
        const char* note;
        bool with_text;
        bool selected;
        uint32_t modifiers;
        bool taken;
        const char* copied;
    };
    // Each refused row changes one condition of the first: no selection, an extra modifier, or no
    // text row. The key must then be reported as not taken and the clipboard left empty.
    const Row rows[] = {
        {"Ctrl+C over a selection", true, true, KEY_MOD_CTRL, true, "Version 21.0"},
        {"Ctrl+C with nothing selected", true, false, KEY_MOD_CTRL, false, ""},
        {"Ctrl+Shift+C", true, true, KEY_MOD_CTRL | KEY_MOD_SHIFT, false, ""},
        {"Ctrl+Alt+C", true, true, KEY_MOD_CTRL | KEY_MOD_ALT, false, ""},
        {"no text row", false, false, KEY_MOD_CTRL, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Emptied for each row, since text copied by an earlier row would otherwise hide whether
        // this one copied anything.
        ASSERT_TRUE(clipboard_clear());
        AboutWindow about;
        about.form.text_add(FORM_NEW_ROW, "Ostrel");
        // Stays null in the row without text, which leaves the window with only the plain "Ostrel"
        // row and skips the checks and the selection below.
        TextControl* t = r.with_text ? about.text_set("Version 21.0\r\nBuilt on Linux") : nullptr;
        if (t) {
            EXPECT_EQ(about.text_control, t);
            EXPECT_TRUE(t->selectable());
            EXPECT_EQ(t->layout_text.format_code, TEXT_FORMAT_CENTRED);
        }
        ASSERT_TRUE(about.create(&w, "About"));
        about.show();
        // "Version 21.0" is 12 characters, so 0 to 12 selects the first line and stops before the
        // line break.
        if (t && r.selected)
            t->selection_set(0, 12);
        EXPECT_EQ(about.key_hook('C', r.modifiers), r.taken);
        EXPECT_EQ(clipboard_text(), r.copied);
        about.close_and_clear();
    }
}

TEST_F(AboutWindowTest, EscapeClosesIt)
{
    AboutWindow about;
    about.text_set("Ostrel");
    ASSERT_TRUE(about.create(&w, "About"));
    about.show();
    EXPECT_TRUE(about.key_hook(27, 0));
    // The queue is drained before the handle and result are read, so the test holds whether
    // closing happens at once or through a posted message.
    messages_pump_no_input();
    EXPECT_EQ(about.hwnd, HWND(0));
    EXPECT_EQ(about.result, DIALOG_RESULT_ESCAPE);
}

} // namespace
} // namespace kx
