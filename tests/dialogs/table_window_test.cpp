// The table window, headless: the layout by mode (no divider and no group
// without buttons, the caption title switching back to mode 0), row
// activation, the result of a run that was never prepared, two windows on
// one state group sharing their column widths and position, and the
// editbox statistics reaching it through the table_report slot.

#include "dialogs/kx_table_window.h"

#include "controls/edit/kx_editbox.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kx {
namespace {

using namespace prompt_world;

// Drives real table windows without a user and checks what they lay out, what a run answers and
// what they remember. Most tests fill a table, call show with the fixture's window as parent, and
// set g_on_shown before run, since that callback acts as the user and posts the command that ends
// the run. The state test passes widths from one window to the next through the framework's ini
// file, and the last test reaches the window only through the dialog slot, which has to be
// installed first.
class TableWindowTest : public PromptTest {};

bool contains(const std::vector<Control*>& list, const Control* c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Row r gets "row r" and r * 7, so row 2 reads "row 2" and "14". The columns go in first because
// the cell texts address columns 0 and 1.
void fill(TableWindow& t, int rows)
{
    t.table.column_add("Name", 0x100, 0);
    t.table.column_add("Value", 0x100, 0);
    t.table.row_count_set(rows, 0, 0, 0);
    for (int r = 0; r < rows; ++r) {
        t.table.cell_text_set(r, 0, ("row " + std::to_string(r)).c_str());
        t.table.cell_text_set(r, 1, std::to_string(r * 7).c_str());
    }
}

TEST_F(TableWindowTest, LayoutByModeAndButtons)
{
    struct Row {
        const char* note;
        int buttons;
        uint32_t mode;
        bool caption_title;
        bool divider, group;
        // Differs from mode in one row only: a caption title turns TABLE_WINDOW_GROUP into
        // TABLE_WINDOW_DIVIDER, while having no buttons leaves the mode as it was set.
        uint32_t mode_after;
    };
    const Row rows[] = {
        {"no buttons: no divider, no group", 0, TABLE_WINDOW_GROUP, false, false, false, TABLE_WINDOW_GROUP},
        {"buttons below a divider", 2, TABLE_WINDOW_DIVIDER, false, true, false, TABLE_WINDOW_DIVIDER},
        {"buttons in a group", 2, TABLE_WINDOW_GROUP, false, false, true, TABLE_WINDOW_GROUP},
        {"a title caption goes back to mode 0", 2, TABLE_WINDOW_GROUP, true, true, false, TABLE_WINDOW_DIVIDER},
        {"a plain row", 1, TABLE_WINDOW_PLAIN, false, false, false, TABLE_WINDOW_PLAIN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableWindow t;
        fill(t, 3);
        t.mode_set(r.mode);
        for (int i = 0; i < r.buttons; ++i)
            t.button_add(i == 0 ? "`Copy" : "Close", 12000 + i, "tip", nullptr);
        if (r.caption_title)
            t.caption_set("Title");
        ASSERT_TRUE(t.show(&w, "Table"));
        // laid_out is read straight after an explicit layout pass, with the buttons and the
        // caption already in place.
        t.layout();
        EXPECT_EQ(t.mode, r.mode_after);
        EXPECT_EQ(contains(t.laid_out, &t.divider), r.divider);
        // button_group may be empty, and an empty pointer counts as no group, just like a group
        // that exists but was not laid out.
        EXPECT_EQ(t.button_group != nullptr && contains(t.laid_out, t.button_group.get()), r.group);
        EXPECT_TRUE(contains(t.laid_out, &t.table));
        if (r.buttons > 0) {
            // The first button was added as "`Copy"; its title comes back without the backquote.
            const String& title = t.buttons[0]->title_get();
            EXPECT_EQ(std::string(title.data, size_t(title.length)), "Copy");
        }
    }
}

TEST_F(TableWindowTest, RunResultsAndRowActivation)
{
    {
        // Run without show before it: -1 keeps this case apart from Cancel, which gives 0.
        TableWindow never;
        EXPECT_EQ(never.run(0), -1) << "never prepared";
    }
    struct Row {
        const char* note;
        int32_t activation;
        int command; // posted after the double click; 0 none
        int32_t result;
    };
    // In the first row nothing is posted, so the activation alone has to end the run with 5. In
    // the others row_activated returns false and the posted command ends it: 12001 comes back as
    // itself, 11022 as 0.
    const Row rows[] = {
        {"an activated row closes with its result", 5, 0, 5},
        {"no activation result: the row does nothing", TABLE_WINDOW_NO_ACTIVATION, 12001, 12001},
        {"Cancel", TABLE_WINDOW_NO_ACTIVATION, 11022, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableWindow t;
        fill(t, 4);
        t.button_add("Copy", 12001, nullptr, nullptr);
        t.cancel_button_add();
        t.activation_result = r.activation;
        ASSERT_TRUE(t.show(&w, "Table"));
        // Starts true, so the rows without an activation result pass only if the callback really
        // ran and stored false.
        bool handled = true;
        g_on_shown = [&](WindowBase& win) {
            auto& tw = static_cast<TableWindow&>(win);
            handled = tw.row_activated(&tw.table, 1, 0);
            if (r.command)
                win.command_post(r.command);
        };
        EXPECT_EQ(t.run(0), r.result);
        EXPECT_EQ(handled, r.activation != TABLE_WINDOW_NO_ACTIVATION);
    }
}

TEST_F(TableWindowTest, TwoWindowsOnOneStateGroupShareWidths)
{
    if (globals_ini_path().length <= 0)
        GTEST_SKIP() << "no framework folder";
    const String file = globals_ini_path();
    {
        // The inner scope destroys this window before the second one is built, so the widths can
        // reach the second only through the stored state group.
        TableWindow a;
        a.state_file = file;
        a.state_group = String::from_cstr("TableWindowTest");
        fill(a, 2);
        ASSERT_TRUE(a.show(&w, "A"));
        g_on_shown = [&](WindowBase& win) {
            auto& tw = static_cast<TableWindow&>(win);
            tw.table.column_widths_apply("123,45,");
            win.command_post(11022);
        };
        a.run(0);
    }
    String widths;
    // Any of three places is accepted: the test requires that the widths were stored, not under
    // which of these keys.
    EXPECT_TRUE(globals_ini_read_string("TableWindowTest\\Table", "Widths", widths) ||
                globals_ini_read_string("TableWindowTest", "TableWidths", widths) ||
                globals_ini_read_string("TableWindowTest", "Widths", widths));
    TableWindow b;
    b.state_file = file;
    b.state_group = String::from_cstr("TableWindowTest");
    fill(b, 2);
    ASSERT_TRUE(b.show(&w, "B"));
    int first = 0, second = 0;
    g_on_shown = [&](WindowBase& win) {
        auto& tw = static_cast<TableWindow&>(win);
        // Read while the window runs, after the stored state had its chance to replace the widths
        // from fill.
        first = tw.table.columns[0].width;
        second = tw.table.columns[1].width;
        win.command_post(11022);
    };
    b.run(0);
    EXPECT_EQ(first, 123);
    EXPECT_EQ(second, 45);
}

TEST_F(TableWindowTest, EditboxStatisticsThroughTheSlot)
{
    dialog_windows_install();
    int rows = 0;
    std::string title;
    g_on_shown = [&](WindowBase& win) {
        auto& tw = static_cast<TableWindow&>(win);
        rows = tw.table.row_count();
        title = win.title_w.length > 0 ? std::string("w") : std::string();
        ASSERT_EQ(tw.buttons.size(), 2u);
        win.command_post(tw.buttons[0]->command); // Copy
    };
    TableReportRequest rq;
    rq.owner = &w;
    rq.title = u"Editbox Statistics";
    rq.columns = {{u"Statistic", 0x100, 3.5}, {u"Value", 0x20100, 3.5}};
    rq.buttons = {{u"Copy", 14001, u"Copy the report text to the clipboard.", "copy"},
                  {u"Close", 14002, nullptr, "close"}};
    // Cells run row by row: six texts over two columns make the three rows given in row_count. The
    // last pair lies outside ASCII.
    rq.cells = {u"Characters", u"10", u"Words", u"2", u"\x4E2D\x6587", u"\x0639\x0631\x0628\x064A"};
    rq.row_count = 3;
    rq.run_argument = 4;
    ASSERT_NE(dialog_slots().table_report, nullptr);
    // The callback presses the first button, and the slot answers 1, not the 14001 the request
    // gave that button.
    EXPECT_EQ(dialog_slots().table_report(rq), 1);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(title, "w");
    dialog_windows_uninstall();
}

} // namespace
} // namespace kx
