// The capture dialog: what OK does with each choice (the flags and factor
// the action gets, the refusals that open the dialog again), and the
// dialog itself run with its answers typed in: a factor of 0 is refused
// with "The scale is invalid." and the dialog comes back.

#include "dialogs/kx_capture_dialog.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "dialogs/kx_dialog_window.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_window_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace prompt_world;

// A target that notes what it was asked.
struct Recorder {
    // One entry per call, in order, each ended by a semicolon. std::to_string writes a double with
    // six decimals, so a factor of 0.5 is logged as 0.500000.
    std::string calls;
    // What each callback answers; false plays a copy, save or print that failed, though the call
    // is still logged.
    bool succeed = true;

    // The callbacks hold this Recorder's address, so it must outlive the target and stay where it
    // is. Without with_print the print member is left empty, which is how a target shows that it
    // cannot print.
    CaptureTarget target(bool with_print)
    {
        CaptureTarget t;
        t.to_clipboard = [this](uint32_t flags, double factor) {
            calls += "clipboard " + std::to_string(flags) + " " + std::to_string(factor) + ";";
            return succeed;
        };
        t.save = [this](const String& path, uint32_t flags, double factor) {
            calls += "save " + narrow(path) + " " + std::to_string(flags) + " " + std::to_string(factor) + ";";
            return succeed;
        };
        if (with_print)
            t.print = [this](uint32_t flags) {
                calls += "print " + std::to_string(flags) + ";";
                return succeed;
            };
        return t;
    }
};

class CaptureDialogTest : public PromptTest {};

// The flags add up: no_cleartype gives 4 and client_only gives 32, and a factor of 0.5 brings the
// 4 even with no_cleartype off. The file row's 37 is 4 + 32 + 1, where the 1 is seen in the save
// row alone.
TEST_F(CaptureDialogTest, WhatOkDoesWithEachChoice)
{
    struct Row {
        const char* note;
        CaptureDestination destination;
        bool no_cleartype;
        bool client_only;
        bool resize;
        // Read only when resize is set; otherwise the target gets 1.0, even with 0.0 here.
        double factor;
        const char* path;
        CaptureOutcome outcome;
        // Empty where a choice is refused, since the target must not be called at all then.
        const char* calls;
        const char* error;
    };
    using D = CaptureDestination;
    using O = CaptureOutcome;
    const Row rows[] = {
        {"the defaults", D::clipboard, true, false, false, 1.0, "", O::done, "clipboard 4 1.000000;", ""},
        {"ClearType kept at factor 1", D::clipboard, false, false, false, 1.0, "", O::done, "clipboard 0 1.000000;", ""},
        {"0.5 without ClearType even when unchecked", D::clipboard, false, false, true, 0.5, "", O::done,
         "clipboard 4 0.500000;", ""},
        {"the field counts only when resizing is checked", D::clipboard, false, true, false, 0.0, "", O::done,
         "clipboard 32 1.000000;", ""},
        {"a factor of 0", D::clipboard, true, false, true, 0.0, "", O::run_again, "", "The scale is invalid."},
        {"a negative factor", D::file, true, false, true, -1.0, "/x.png", O::run_again, "", "The scale is invalid."},
        {"a file without a path", D::file, true, false, false, 1.0, "  ", O::run_again, "",
         "The image filepath must be specified."},
        {"a file", D::file, true, true, true, 2.0, "/tmp/w.jpg", O::done, "save /tmp/w.jpg 37 2.000000;", ""},
        {"print while there is no printing", D::print, true, false, false, 1.0, "", O::failed, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // A fresh log for each row, so that calls cannot carry over.
        Recorder r;
        CaptureChoice c;
        c.destination = row.destination;
        c.no_cleartype = row.no_cleartype;
        c.client_only = row.client_only;
        c.resize = row.resize;
        c.factor = row.factor;
        c.path = String::from_cstr(row.path);
        String error;
        EXPECT_EQ(capture_choice_apply(c, r.target(false), error), row.outcome);
        EXPECT_EQ(r.calls, row.calls);
        EXPECT_EQ(narrow(error), row.error);
    }
    // A saved path is remembered; a failed save is not.
    String kept;
    // Relies on the rows above, where the file row is the only one that saves.
    ASSERT_TRUE(globals_ini_read_string("Capture", "Filepath", kept));
    EXPECT_EQ(narrow(kept), "/tmp/w.jpg");
    Recorder failing;
    failing.succeed = false;
    CaptureChoice c;
    c.destination = CaptureDestination::file;
    c.path = String::from_cstr("/elsewhere/w.png");
    String error;
    EXPECT_EQ(capture_choice_apply(c, failing.target(true), error), CaptureOutcome::failed);
    ASSERT_TRUE(globals_ini_read_string("Capture", "Filepath", kept));
    EXPECT_EQ(narrow(kept), "/tmp/w.jpg");
}

// The control of the dialog with that title.
template <class T> T* control_titled(WindowBase& w, const char* title)
{
    // The result is null when the window is no DialogWindow or has no control with that title. The
    // first control with the title decides: if it is of another type the answer is null, and later
    // ones are not tried.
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

TEST_F(CaptureDialogTest, AnInvalidScaleIsRefusedAndTheDialogComesBack)
{
    Recorder r;
    int shown = 0;
    // Starts true so that only a Print box found disabled can turn it false.
    bool print_enabled = true;
    g_on_shown = [&](WindowBase& dialog) {
        ++shown;
        if (shown == 1) {
            CheckboxControl* print = control_titled<CheckboxControl>(dialog, "Print");
            // A failed ASSERT in here leaves only the callback; the dialog call itself goes on.
            ASSERT_NE(print, nullptr);
            print_enabled = !print->flag_test(CONTROL_DISABLED);
            CheckboxControl* resize = control_titled<CheckboxControl>(dialog, "Resize By Factor");
            Editbox* factor = control_titled<Editbox>(dialog, "Resize Factor");
            ASSERT_NE(resize, nullptr);
            ASSERT_NE(factor, nullptr);
            // Without this the 0 would be ignored and the factor taken as 1.
            resize->checked_set(true);
            factor->text_set("0");
            // Posted rather than run at once, so the callback finishes before the dialog acts on
            // it.
            dialog.command_post(11021);
        } else if (shown == 2) {
            // The choice is kept; a good factor now copies.
            Editbox* factor = control_titled<Editbox>(dialog, "Resize Factor");
            ASSERT_NE(factor, nullptr);
            EXPECT_EQ(narrow(factor->text_get_narrow()), "0");
            factor->text_set("0.5");
            dialog.command_post(11021);
        }
    };
    CaptureTarget t = r.target(false);
    t.owner = &w;
    capture_dialog_run(t);
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(print_enabled);
    const std::vector<std::string> seen = boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Capture Window Image|The scale is invalid.");
    // Only the second answer reaches the target; its 4 comes with the factor of 0.5, whatever the
    // ClearType choice.
    EXPECT_EQ(r.calls, "clipboard 4 0.500000;");
}

} // namespace
} // namespace kx
