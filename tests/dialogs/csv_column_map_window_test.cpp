// The CSV column-mapping window, headless and through the installed
// csv_column_map slot: names equal to the table's titles (case aside) open
// mapped, a cleared cell leaves its column out, the reset checkbox follows
// whether the table has rows, a mapping brought back keeps its choices,
// and header names of any length or script show as they are.

#include "dialogs/kx_csv_column_map_window.h"

#include "controls/combo/kx_combobox.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

class CsvColumnMapTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        dialog_windows_install();
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
    CsvColumnMapRequest request(const std::vector<std::u16string>& file_columns)
    {
        CsvColumnMapRequest rq;
        rq.parent = &w;
        rq.file_columns = file_columns;
        rq.table_columns = {u"Name", u"E-mail", u"\x96FB\x8A71"};
        rq.table_indexes = {0, 2, 3};
        return rq;
    }
};

TEST_F(CsvColumnMapTest, OpensMappedByTitleAndAnswersTheMapping)
{
    struct Row {
        const char* note;
        std::vector<std::u16string> file;
        int clear_row; // -1 none
        int command;
        bool ok;
        std::vector<int32_t> mapping;
    };
    const Row rows[] = {
        {"equal titles, case aside", {u"NAME", u"e-mail", u"\x96FB\x8A71"}, -1, 11021, true, {0, 2, 3}},
        {"an unknown name starts unmapped", {u"Nickname", u"Name"}, -1, 11021, true, {-1, 0}},
        {"a cleared cell is left out", {u"Name", u"E-mail"}, 1, 11021, true, {0, -1}},
        {"Cancel", {u"Name"}, -1, 11022, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        CsvColumnMapRequest rq = request(r.file);
        std::vector<std::u16string> shown;
        g_on_shown = [&](WindowBase& win) {
            auto& m = static_cast<CsvColumnMapWindow&>(win);
            for (int i = 0; i < m.table.row_count(); ++i) {
                std::u16string a, b;
                m.table.cell_text_get_wide(a, i, 0);
                m.table.cell_text_get_wide(b, i, 1);
                shown.push_back(a + u"=" + b);
            }
            if (r.clear_row >= 0)
                m.table.cell_text_set_w(r.clear_row, 1, u"");
            win.command_post(r.command);
        };
        ASSERT_NE(dialog_slots().csv_column_map, nullptr);
        EXPECT_EQ(dialog_slots().csv_column_map(rq), r.ok);
        ASSERT_EQ(shown.size(), r.file.size());
        EXPECT_EQ(shown[0].substr(0, r.file[0].size()), r.file[0]);
        if (r.ok) {
            EXPECT_EQ(rq.mapping, r.mapping);
        }
    }
}

// The import asks the first time with every file column unmapped (-1):
// the window still opens with the columns matched by their titles.
TEST_F(CsvColumnMapTest, TheImportsFirstAskingOpensMappedByTitle)
{
    CsvColumnMapRequest rq = request({u"Name", u"E-mail", u"Other"});
    rq.mapping.assign(3, -1);
    g_on_shown = [&](WindowBase& win) { win.command_post(11021); };
    ASSERT_TRUE(dialog_slots().csv_column_map(rq));
    EXPECT_EQ(rq.mapping, (std::vector<int32_t>{0, 2, -1}));
}

TEST_F(CsvColumnMapTest, ResetCheckboxAndAMappingBroughtBack)
{
    for (bool rows_there : {false, true}) {
        SCOPED_TRACE(rows_there);
        CsvColumnMapRequest rq = request({u"a", u"b"});
        rq.offer_delete = rows_there;
        // The import refused two columns on one table column and shows the
        // window again with the user's choices.
        rq.mapping = {2, 2};
        bool enabled = !rows_there;
        std::vector<std::u16string> chosen;
        std::string title;
        g_on_shown = [&](WindowBase& win) {
            auto& m = static_cast<CsvColumnMapWindow&>(win);
            enabled = !m.reset_checkbox->flag_test(CONTROL_DISABLED);
            for (int i = 0; i < m.table.row_count(); ++i) {
                std::u16string b;
                chosen.push_back(m.table.cell_text_get_wide(b, i, 1));
            }
            title = narrow(m.title);
            m.reset_checkbox->checked_set(true, CHECKED_SET_QUIET);
            win.command_post(11021);
        };
        EXPECT_TRUE(dialog_slots().csv_column_map(rq));
        EXPECT_EQ(enabled, rows_there);
        EXPECT_EQ(chosen, (std::vector<std::u16string>{u"E-mail", u"E-mail"}));
        EXPECT_EQ(rq.delete_rows, rows_there);
        EXPECT_EQ(title, "Import From CSV File");
    }
}

TEST_F(CsvColumnMapTest, NamesOfAnyLengthOrScriptShowAsTheyAre)
{
    const std::u16string long_name(5000, u'x');
    const std::vector<std::u16string> names = {long_name, u"\x0627\x0644\x0628\x0631\x064A\x062F", u"\xD83D\xDCE7 mail",
                                               u"", u"a\tb\r\nc"};
    CsvColumnMapRequest rq = request(names);
    std::vector<std::u16string> shown;
    g_on_shown = [&](WindowBase& win) {
        auto& m = static_cast<CsvColumnMapWindow&>(win);
        for (int i = 0; i < m.table.row_count(); ++i) {
            std::u16string a;
            shown.push_back(m.table.cell_text_get_wide(a, i, 0));
        }
        win.command_post(11021);
    };
    EXPECT_TRUE(dialog_slots().csv_column_map(rq));
    EXPECT_EQ(shown, names);
    EXPECT_EQ(rq.mapping, (std::vector<int32_t>(names.size(), -1)));
}

} // namespace
} // namespace kx
