// Cursors: the stock cursors by id, setting and reading the current one,
// the display count and the pointer's position.

#include <gtest/gtest.h>

#include <set>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_monitor.h"

namespace kx {
namespace {

// Checks cursor handles, the current cursor, the display count and the pointer position through
// the pf_ calls, all of which act on state that outlives a single test. The fixture therefore
// saves the current cursor, puts it back afterwards, and clears the monitor list on both sides of
// each test. The display count is not reset here, so the test that changes it has to bring it back
// itself.
struct Cursors : ::testing::Test {
    HCURSOR saved = 0;
    void SetUp() override {
        pf_monitors_set(nullptr, 0);
        saved = pf_get_cursor();
    }
    void TearDown() override {
        pf_set_cursor(saved);
        pf_monitors_set(nullptr, 0);
    }
};

// The 14 cursors the framework loads at start-up.
const uint32_t table_ids[] = {
    PF_IDC_ARROW,   PF_IDC_APPSTARTING, PF_IDC_NO,     PF_IDC_CROSS,  PF_IDC_IBEAM,   PF_IDC_SIZEALL, PF_IDC_SIZENESW,
    PF_IDC_SIZENS,  PF_IDC_SIZENWSE,    PF_IDC_SIZEWE, PF_IDC_UPARROW, PF_IDC_WAIT,    PF_IDC_HAND,    PF_IDC_HELP,
};

TEST_F(Cursors, StockCursorsKeepTheirIds) {
    std::set<HCURSOR> handles;
    for (uint32_t id : table_ids) {
        SCOPED_TRACE(id);
        HCURSOR c = pf_load_cursor(id);
        ASSERT_NE(c, 0u);
        EXPECT_EQ(pf_load_cursor(id), c) << "the same shared handle each time";
        EXPECT_EQ(pf_cursor_stock_id(c), id);
        handles.insert(c);
    }
    // The set drops duplicates, so a full-sized set proves that no two ids share a handle.
    EXPECT_EQ(handles.size(), std::size(table_ids));

    for (uint32_t id : {0u, 1u, 32517u, 32647u, 40000u}) {
        pf_last_error_set(0);
        EXPECT_EQ(pf_load_cursor(id), 0u);
        EXPECT_EQ(pf_last_error(), PF_ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    EXPECT_EQ(pf_cursor_stock_id(0), 0u);
    EXPECT_EQ(pf_cursor_stock_id(PF_IDC_ARROW), 0u) << "an id is not a handle";
}

TEST_F(Cursors, SetAnswersThePreviousAndRefusesStrangers) {
    HCURSOR arrow = pf_load_cursor(PF_IDC_ARROW);
    HCURSOR wait = pf_load_cursor(PF_IDC_WAIT);
    pf_set_cursor(arrow);
    EXPECT_EQ(pf_set_cursor(wait), arrow);
    EXPECT_EQ(pf_get_cursor(), wait);
    EXPECT_EQ(pf_set_cursor(0), wait);
    EXPECT_EQ(pf_get_cursor(), 0u);
    EXPECT_EQ(pf_set_cursor(arrow), 0u);

    // Neither a stock cursor nor an icon: refused, the current one stays.
    HBITMAP bitmap = pf_create_bitmap(1, 1, 1, 32, nullptr);
    for (HCURSOR stranger : {HCURSOR(0x12345678), HCURSOR(bitmap), HCURSOR((PF_CURSOR_KIND << 24) | 5)}) {
        pf_last_error_set(0);
        // Zero is also the answer when there was no previous cursor, as just above, so only the
        // error code, cleared before each call, tells a refusal apart.
        EXPECT_EQ(pf_set_cursor(stranger), 0u);
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_CURSOR_HANDLE);
        EXPECT_EQ(pf_get_cursor(), arrow);
    }
    pf_delete_object(bitmap);
}

TEST_F(Cursors, DisplayCountGoesBothWays) {
    // The count starts at 0 and each call answers the new value. Three hides and three shows
    // balance, leaving 0 for whatever runs next.
    EXPECT_EQ(pf_show_cursor(false), -1);
    EXPECT_EQ(pf_show_cursor(false), -2);
    EXPECT_EQ(pf_show_cursor(true), -1);
    EXPECT_EQ(pf_show_cursor(true), 0);
    EXPECT_EQ(pf_show_cursor(true), 1);
    EXPECT_EQ(pf_show_cursor(false), 0);
}

TEST_F(Cursors, PositionStaysOnTheDesktop) {
    PfPoint p;
    ASSERT_TRUE(pf_set_cursor_pos(100, 200));
    ASSERT_TRUE(pf_get_cursor_pos(&p));
    EXPECT_EQ(p, (PfPoint{100, 200}));

    // Two monitors side by side, the right one shorter.
    const PfMonitorDesc two[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 0, true},
        {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96, 0, false},
    };
    ASSERT_TRUE(pf_monitors_set(two, 2));
    // Right and bottom edges are exclusive, so the last column of the left monitor is 1919 and the
    // last row of the right one is 1023. A point off both goes to the nearest pixel: {2500, 1050}
    // is 27 below the right monitor but 581 from the left one, while {1925, 1075} is 6 from the
    // left and 52 below the right.
    struct Case {
        PfPoint asked, got;
    } cases[] = {
        {{2500, 500}, {2500, 500}},
        {{-50, 5000}, {0, 1079}},
        {{5000, -7}, {3199, 0}},
        {{2500, 1050}, {2500, 1023}},  // below the right monitor, nearer it
        {{1925, 1075}, {1919, 1075}},  // nearer the left one's edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.x << "," << c.asked.y);
        ASSERT_TRUE(pf_set_cursor_pos(c.asked.x, c.asked.y));
        ASSERT_TRUE(pf_get_cursor_pos(&p));
        EXPECT_EQ(p, c.got);
    }

    // The display's report is taken as it is.
    pf_cursor_pos_report(PfPoint{-10, -10});
    // The reported point lies outside both monitors, yet reads back unclamped, unlike one passed
    // to pf_set_cursor_pos.
    ASSERT_TRUE(pf_get_cursor_pos(&p));
    EXPECT_EQ(p, (PfPoint{-10, -10}));

    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_cursor_pos(nullptr));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace kx
