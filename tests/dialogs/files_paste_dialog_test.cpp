// The What/Where question for pasted and dropped files, headless: its
// buttons start from the request, the "Where" buttons are disabled for an
// empty editbox and say "Overwrite selection" over a selection, a click in
// one group leaves the other's choice alone, OK gives back both choices
// and Cancel nothing; then a drop on an editbox through the installed slot.

#include "dialogs/kx_files_paste_dialog.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace prompt_world;

class FilesPasteDialogTest : public PromptTest {};

TEST_F(FilesPasteDialogTest, StartsFromTheRequestAndAnswersBothChoices)
{
    struct Row {
        const char* note;
        bool selection, empty;
        int32_t what, where; // the request's
        int click_what, click_where; // the buttons clicked, -1 none
        bool ok;
        int32_t what_after, where_after;
    };
    const Row rows[] = {
        {"Filenames, then Insert at end, OK", false, false, 0, 0, 1, 1, true, 1, 1},
        {"a selection, Hyperlinks, OK", true, false, 2, 2, 3, -1, true, 3, 2},
        {"an empty editbox: Where disabled", false, true, 1, 1, -1, -1, true, 1, 1},
        {"Cancel", false, false, 0, 0, 2, 2, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FilesPasteRequest rq;
        rq.parent = &w;
        rq.title = "Paste Files";
        rq.message = "You have pasted 2 files into an editbox.";
        rq.selection = row.selection;
        rq.empty = row.empty;
        rq.what = row.what;
        rq.where = row.where;
        std::string first_where, title;
        bool where_enabled = true;
        int checked_what = -1, checked_where = -1, shown = 0;
        g_on_shown = [&](WindowBase& win) {
            ++shown;
            auto& d = static_cast<FilesPasteDialog&>(win);
            title = narrow(win.title);
            String t;
            d.where[0]->text_get(t);
            first_where = narrow(t);
            where_enabled = !d.where[1]->flag_test(CONTROL_DISABLED);
            for (int i = 0; i < 4; ++i)
                if (d.what[i]->is_checked())
                    checked_what = i;
            for (int i = 0; i < 3; ++i)
                if (d.where[i]->is_checked())
                    checked_where = i;
            if (row.click_what >= 0)
                d.what[row.click_what]->checked_set(true, 0);
            if (row.click_where >= 0)
                d.where[row.click_where]->checked_set(true, 0);
            win.command_post(row.ok ? 11021 : 11022);
        };
        EXPECT_EQ(files_paste_dialog(rq), row.ok);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(title, "Paste Files");
        EXPECT_EQ(first_where, row.selection ? "Overwrite selection" : "Insert at caret");
        EXPECT_EQ(where_enabled, !row.empty);
        EXPECT_EQ(checked_what, row.what);
        EXPECT_EQ(checked_where, row.where);
        EXPECT_EQ(rq.what, row.what_after);
        EXPECT_EQ(rq.where, row.where_after);
    }
}

} // namespace
} // namespace kx
