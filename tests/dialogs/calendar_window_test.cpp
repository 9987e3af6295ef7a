// The calendar window headless through its dialog slot: the arrow and page
// keys move the day within the month and the month, the steps keep a valid
// date, Store hands the locale's date text back, and a view-only calendar
// returns nothing.

#include "dialogs/kx_calendar_window.h"

#include "dialogs/kx_prompt_windows.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Fills the dialog slots for each test, then drives the opened window from g_on_shown, a callback
// that runs while the dialog call is still in progress. A test sets the callback first, then calls
// the dialog and compares what the callback noted with what the call returned. The slots are
// filled after the base set-up and emptied before the base tear-down, so they are in place only
// while the prompt world exists.
class CalendarWindowTest : public PromptTest {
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
};

// String counts its length in bytes, two to a UTF-16 unit, so the 9 characters of "1/28/2020" have
// length 18 and i runs from 0 to 16. Each unit is cut to one char, which is right only for ASCII
// text.
std::string ascii(const String& s)
{
    std::string out;
    for (int i = 0; i + 1 < s.length; i += 2)
        out += char(s.data_w()[i / 2]);
    return out;
}

// Day keys wrap by whole weeks: Left from 1 gives 0, plus 28 is 28; Up gives -6, plus 35 is 29;
// Right from 31 gives 32, less 28 is 4. Month and year steps cut the day to the new month's
// length, as 31 March becomes 30 April.
TEST_F(CalendarWindowTest, KeysButtonsAndStore)
{
    struct Row {
        const char* note;
        int y, m, d;
        std::vector<uint32_t> keys;
        // Commands sent after all the keys: 31 picks that day, 40 goes back a year, 43 goes on a
        // month and 42 stores.
        std::vector<int32_t> clicks;
        bool read_only;
        bool picked;
        const char* text;
    } rows[] = {
        {"Left on the 1st of a 31-day month", 2020, 1, 1, {0x10000009}, {42}, false, true, "1/28/2020"},
        {"Up on the 1st", 2020, 1, 1, {0x10000007}, {42}, false, true, "1/29/2020"},
        {"Right on the 31st", 2020, 1, 31, {0x1000000A}, {42}, false, true, "1/4/2020"},
        {"Page Down, then Tab does nothing", 2020, 1, 15, {0x10000006, 9}, {42}, false, true, "2/15/2020"},
        {"day 31 and next month", 2021, 3, 1, {}, {31, 43, 42}, false, true, "4/30/2021"},
        {"previous year from 29 February", 2024, 2, 29, {}, {40, 42}, false, true, "2/28/2023"},
        {"a read-only editbox: nothing chosen", 2020, 5, 5, {}, {42}, true, false, ""},
        {"closed without Store", 2020, 5, 5, {0x10000008}, {}, false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        bool store_enabled = false;
            g_on_shown = [&](WindowBase& win) {
            auto& c = static_cast<CalendarWindow&>(win);
            store_enabled = !c.nav[2].flag_test(CONTROL_DISABLED);
            for (uint32_t k : row.keys)
                key(win, k);
            for (int32_t id : row.clicks)
                c.command(id);
        };
        CalendarRequest rq;
        rq.owner = &w;
        rq.read_only = row.read_only;
        rq.date.set(row.y, row.m, row.d);
        String text;
        ASSERT_NE(dialog_slots().calendar, nullptr);
        const bool picked = dialog_slots().calendar(rq, text);
        // store_enabled starts false, so a writable row also fails here if the callback never ran.
        EXPECT_EQ(store_enabled, !row.read_only);
        EXPECT_EQ(picked, row.picked);
        if (picked) {
            EXPECT_EQ(ascii(text), row.text);
        }
    }
}

TEST_F(CalendarWindowTest, GridOfAFebruaryFromSunday)
{
    std::vector<int> rows_of, columns_of;
    int hidden = 0;
    bool highlighted_ok = false;
    g_on_shown = [&](WindowBase& win) {
        auto& c = static_cast<CalendarWindow&>(win);
        for (int d = 1; d <= 31; ++d)
            if (c.days[d - 1].is_visible())
                rows_of.push_back(c.days[d - 1].outer_rect().top);
            else
                ++hidden;
        highlighted_ok = c.days[9].flag_test(CONTROL_HIGHLIGHTED) && !c.days[0].flag_test(CONTROL_HIGHLIGHTED);
        // The first and the last column.
        columns_of = {c.days[0].outer_rect().left, c.days[6].outer_rect().left, c.weekdays[0].outer_rect().left};
        // The 1st falls on a Sunday: the first week's days stand under
        // the weekday headers, column by column.
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(c.weekdays[i].outer_rect().left, c.days[i].outer_rect().left) << i;
            EXPECT_EQ(c.weekdays[i].outer_rect().right, c.days[i].outer_rect().right) << i;
        }
    };
    // The interface menu's calendar: view-only, the null date back.
    Date feb;
    feb.set(2015, 2, 10);
    const Date back = calendar_date_choose(&w, feb);
    EXPECT_TRUE(back.is_invalid());
    EXPECT_EQ(hidden, 3);
    // The 31 day buttons less the 3 hidden ones. This has to stop the test on failure, because
    // columns_of is indexed below and stays empty if the callback never ran.
    ASSERT_EQ(rows_of.size(), 28u);
    std::vector<int> distinct(rows_of);
    // std::unique drops only neighbouring repeats, so the tops must be sorted first.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), 4u); // exactly four rows
    EXPECT_TRUE(highlighted_ok);
    EXPECT_LT(columns_of[0], columns_of[1]);
}

TEST_F(CalendarWindowTest, EscapeClosesItWithoutADate)
{
    bool closed = false;
    g_on_shown = [&](WindowBase& win) {
        key(win, 0x1000000A);
        key(win, KEY_ESCAPE);
        // Noted inside the callback, so the close is Escape's own work and not something that
        // happens later in the call.
        closed = !open(win);
    };
    CalendarRequest rq;
    rq.owner = &w;
    rq.date.set(2020, 5, 5);
    String text;
    EXPECT_FALSE(dialog_slots().calendar(rq, text));
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace kx
