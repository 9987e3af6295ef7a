// The windows of a table's CSV export and import, headless: the export
// window filled from the request (the columns checked, only the choices
// offered) and answering what the user left; the character-set question
// starting from the default or the given code page and answering the
// alternate one; Cancel answering false.

#include "dialogs/kx_table_csv_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/list/kx_listbox.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace prompt_world;

class TableCsvWindowsTest : public PromptTest {};

TEST_F(TableCsvWindowsTest, ExportWindowOffersAndAnswers)
{
    TableExportRequest rq;
    rq.parent = &w;
    rq.title = "Export To CSV File";
    rq.prompt = "Choose which columns will be exported.";
    rq.columns = {u"Name", u"Mail"};
    rq.checked = {1, 1};
    rq.offer_encoding = true;
    rq.encoding = 2;
    rq.offer_titles = true;
    int entries = -1, encoding = -1;
    bool has_selected = true;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<TableExportWindow&>(win);
        entries = d.list->count();
        encoding = d.encoding->selected_index();
        has_selected = d.selected != nullptr;
        d.list->entry_check_set(1, false);
        d.encoding->select(1);
        d.titles->checked_set(false, 0);
        win.command_post(11021);
    };
    ASSERT_TRUE(table_export_window(rq));
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(encoding, 2);
    EXPECT_FALSE(has_selected) << "only selected rows is not offered";
    EXPECT_EQ(rq.checked, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(rq.encoding, 1);
    EXPECT_FALSE(rq.titles);

    g_on_shown = [&](WindowBase& win) { win.command_post(11022); };
    EXPECT_FALSE(table_export_window(rq));
}

TEST_F(TableCsvWindowsTest, CharsetQuestion)
{
    CsvCharsetRequest rq;
    rq.parent = &w;
    rq.title = "Import From CSV File";
    rq.default_name = "Western European (Windows)";
    bool default_checked = false;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<CsvCharsetWindow&>(win);
        default_checked = d.system_set->is_checked();
        for (int i = 0; i < d.sets->count(); ++i)
            if (d.sets->list.entries[size_t(i)].value == 1201)
                d.sets->select(i);
        d.alternate->checked_set(true, 0);
        win.command_post(11021);
    };
    ASSERT_TRUE(csv_charset_window(rq));
    EXPECT_TRUE(default_checked);
    EXPECT_TRUE(rq.alternate);
    EXPECT_EQ(rq.code_page, 1201);

    g_on_shown = [&](WindowBase& win) { win.command_post(11022); };
    EXPECT_FALSE(csv_charset_window(rq));
}

} // namespace
} // namespace kx
