// The drawer: its tab rows over known widths, the order of the change
// hooks with vetoes from the window and the owner chain, the keys, clicks
// and their sound, the focus kept per folder, removal, the tab balloon,
// the drag-over opening, and the cached paint region.

#include "tests/controls/pages/pages_world.h"

#include "draw/kx_memory_dc.h"
#include "platform/win/pf_win_cursor.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kx {
namespace {

using namespace pages_world;

// Turns a rect into "left,top,right,bottom", so whole lists of tabs compare at once and a failure
// prints readable numbers. The right and bottom pixels belong to the rect.
std::string rect_text(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Calls the placement directly with given widths. Tabs fill a row until the next one would not
// fit: 50 + 60 = 110 leaves no room for 70, while 70 + 80 = 150 fills 150 exactly. When there are
// several rows, the one with the open tab moves to the bottom and each row is stretched or
// squeezed to its full length.
TEST(DrawerRows, TabsPlacedInRowsWithTheOpenRowAtTheBottom)
{
    struct Row {
        const char* note;
        std::vector<int> widths;
        int width;
        uint32_t flags;
        int current;
        int row_count;
        // Counts rows in the order they were filled, not as they appear on screen: with the second
        // tab open, row 0 is the one at the bottom.
        int current_row;
        // The filled row that ends up at the top. With two rows it is the one without the open
        // tab.
        int top_row;
        // With several rows the bottom one runs from 2 to 148, 147 pixels. For 50 and 60 the spare
        // 37 splits into 18 and 19, giving 68 and 79. For 70 and 80 the row is 3 short, so they
        // become 69 and 78. The top row uses all 150: 50 and 60 gain 20 each. Tabs are 19 high,
        // the row less the border.
        std::vector<std::string> rects;
    };
    // A strip at (0, 0), border 1, rows 20 high.
    const Row rows[] = {
        {"50 60 70 80 in 150, second open: {50 60} at the bottom, spread 37 over it",
         {50, 60, 70, 80},
         150,
         0,
         1,
         2,
         0,
         1,
         {"2,20,69,38", "70,20,148,38", "0,0,69,18", "70,0,149,18"}},
        {"the same with the last open: {70 80} at the bottom",
         {50, 60, 70, 80},
         150,
         0,
         3,
         2,
         1,
         0,
         {"0,0,69,18", "70,0,149,18", "2,20,70,38", "71,20,148,38"}},
        {"single row too narrow: tabs shrink evenly",
         {100, 100},
         150,
         DRAWER_SINGLE_ROW,
         0,
         1,
         0,
         0,
         {"0,0,74,18", "75,0,149,18"}},
        {"single row too narrow, no shrinking: natural widths overflow",
         {100, 100},
         150,
         DRAWER_SINGLE_ROW | DRAWER_NO_SHRINK,
         0,
         1,
         0,
         0,
         {"0,0,99,18", "100,0,199,18"}},
        {"a tab wider than the drawer is clamped to it", {400}, 150, 0, 0, 1, 0, 0, {"0,0,149,18"}},
        {"one row that fits keeps natural widths", {30, 40}, 150, 0, 1, 1, 0, 0, {"0,0,29,18", "30,0,69,18"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::vector<TabPlacement> tabs;
        for (int w : row.widths) {
            TabPlacement t;
            // Only the width goes in; the placement fills in tab_rect.
            t.width = w;
            tabs.push_back(t);
        }
        // The right edge is passed as a pixel inside the strip, so a width of 150 becomes 149.
        const TabRows r = drawer_rows_place(tabs, 0, 0, row.width - 1, 1, 20, row.flags, row.current);
        EXPECT_EQ(r.row_count, row.row_count);
        EXPECT_EQ(r.current_row, row.current_row);
        EXPECT_EQ(r.top_row, row.top_row);
        std::vector<std::string> got;
        for (const TabPlacement& t : tabs)
            got.push_back(rect_text(t.tab_rect));
        EXPECT_EQ(got, row.rects);
    }
}

// Fixture that nests the drawer in an owner control and the owner in the pages window, so a change
// of folder has both a window and an owner chain to ask. It also owns the blocks on the pages.
class DrawerTest : public PagesTest {
public:
    // A drawer with n folders "F0".. on the pages window, each holding one
    // block, inside the owner control.
    void make(DrawerControl& d, int n, Rect r = Rect(10, 10, 409, 209))
    {
        // The owner is hung on the window first, so the drawer joins a chain that already reaches
        // the window.
        owner.parent_set(&pw);
        owner.subcontrol_add(&d);
        for (int i = 0; i < n; ++i) {
            const std::string caption = "F" + std::to_string(i);
            d.folder_add(caption.c_str(), nullptr);
            blocks.push_back(std::make_unique<PageBlock>(true));
            d.folder_control_add(i, blocks.back().get(), 0);
        }
        put_pages(d, r);
        // Drops the notes from the setup, so joined() gives only what the test itself caused.
        log.clear();
    }
    // The middle of a tab as seen on the drawer. Tab rects are kept unscrolled, so the horizontal
    // offset is taken off. The layout must be up to date, which is why callers run layout_ensure
    // first.
    Point tab_centre(DrawerControl& d, int i)
    {
        const Rect t = d.folder_at(i)->tab_rect;
        return Point{(t.left + t.right) / 2 - d.scroll_offset, (t.top + t.bottom) / 2};
    }
    PagesOwner owner;
    std::vector<std::unique_ptr<PageBlock>> blocks;
};

// A veto stops the change at that point: later hooks are not called and the old page stays shown.
// The window is asked before the owner, so its refusal means the owner hears nothing.
TEST_F(DrawerTest, TheChangeHooksRunInOrderAndNoneAfterAVeto)
{
    struct Row {
        const char* note;
        // The target index to refuse, or -1 to refuse none. Folder indexes start at 0, so -1
        // matches no real target.
        int window_veto;
        int owner_veto;
        int target;
        bool result;
        int open_after;
        // The expected log, with each note giving the old and new index: 0>2 is a change from the
        // first folder to the third.
        const char* notes;
    };
    const Row rows[] = {
        {"a change asks the window, then the chain, and tells them in the same order", -1, -1, 2, true, 2,
         "window.changing 0>2 owner.changing 0>2 window.changed 0>2 owner.changed 0>2"},
        {"the window refuses: the old folder stays, no changed hook", 2, -1, 2, false, 0, "window.changing 0>2"},
        {"an owner up the chain refuses", -1, 2, 2, false, 0, "window.changing 0>2 owner.changing 0>2"},
        {"the open folder again: true and nobody asked", -1, -1, 0, true, 0, ""},
        {"no such folder: false and nobody asked", -1, -1, 3, false, 0, ""},
        {"a negative index", -1, -1, -1, false, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawerControl d;
        make(d, 3);
        pw.veto_index = row.window_veto;
        owner.veto_index = row.owner_veto;
        EXPECT_EQ(d.folder_select(row.target, 0), row.result);
        EXPECT_EQ(d.folder_get(), row.open_after);
        EXPECT_EQ(joined(), row.notes);
        // Exactly one page may be visible, and after a refusal it must still be the old one.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d.folder_at(i)->page.is_visible(), i == row.open_after) << "page " << i;
        pw.veto_index = -1;
        owner.veto_index = -1;
        // The window and owner outlive this row's drawer, so both links are undone before the
        // drawer goes out of scope. The next row then builds its chain afresh, with the vetoes
        // cleared above.
        owner.subcontrol_detach();
        d.subcontrol_detach();
        blocks.clear();
    }
}

TEST_F(DrawerTest, WithoutAWindowNothingOpens)
{
    DrawerControl d;
    d.folder_add("A", nullptr);
    d.folder_add("B", nullptr);
    // The index is valid, so the refusal comes from the missing window alone. The first folder
    // added is the current one even though nothing was ever opened.
    EXPECT_FALSE(d.folder_select(1, 0));
    EXPECT_EQ(d.folder_get(), 0);
    EXPECT_EQ(joined(), "");
}

// Arrows step by one and wrap at the ends, so with one folder a step lands where it began. A Ctrl
// digit counts from 1: '2' opens index 1, and '5' would be index 4, which three folders do not
// have.
TEST_F(DrawerTest, KeysStepWrapAndCtrlDigitsAreAlwaysTaken)
{
    struct Row {
        const char* note;
        int folders;
        int start;
        uint32_t key;
        uint32_t mods;
        // Whether the drawer consumed the key, which is separate from whether the folder changed.
        // Home with one folder and Ctrl+5 with three are both consumed without any change.
        bool taken;
        int open_after;
    };
    const Row rows[] = {
        {"one folder: Home keeps it", 1, 0, KEY_HOME, 0, true, 0},
        {"one folder: End keeps it", 1, 0, KEY_END, 0, true, 0},
        {"one folder: Right keeps it", 1, 0, KEY_RIGHT, 0, true, 0},
        {"Right steps on", 3, 0, KEY_RIGHT, 0, true, 1},
        {"Down steps on", 3, 1, KEY_DOWN, 0, true, 2},
        {"Left from the first wraps to the last", 3, 0, KEY_LEFT, 0, true, 2},
        {"Up steps back", 3, 2, KEY_UP, 0, true, 1},
        {"End opens the last", 3, 0, KEY_END, 0, true, 2},
        {"Home opens the first", 3, 2, KEY_HOME, 0, true, 0},
        {"Ctrl+2 opens the second", 3, 0, '2', KEY_MOD_CTRL, true, 1},
        {"Ctrl+5 with three folders opens nothing but is taken", 3, 0, '5', KEY_MOD_CTRL, true, 0},
        {"Alt+1 is not the drawer's", 3, 1, '1', KEY_MOD_ALT, false, 1},
        {"Ctrl+Shift+1 is not the drawer's", 3, 1, '1', KEY_MOD_CTRL | KEY_MOD_SHIFT, false, 1},
        {"Shift+Right is not the drawer's", 3, 0, KEY_RIGHT, KEY_MOD_SHIFT, false, 0},
        {"another key is not the drawer's", 3, 0, 'a', 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawerControl d;
        make(d, row.folders);
        // Brings the drawer to the row's starting folder. When that is 0 it is already open and
        // the call changes nothing.
        d.folder_select(row.start, 0);
        EXPECT_EQ(d.key_down(row.key, row.mods), row.taken);
        EXPECT_EQ(d.folder_get(), row.open_after);
        owner.subcontrol_detach();
        d.subcontrol_detach();
        blocks.clear();
    }
}

// With one folder a step either way wraps onto the open folder. Selecting that one succeeds
// without asking anybody, hence true and an empty log.
TEST_F(DrawerTest, FolderStepWithOneFolderReturnsTheSelectionsResult)
{
    DrawerControl d;
    make(d, 1);
    EXPECT_TRUE(d.folder_step(1));
    EXPECT_TRUE(d.folder_step(-1));
    EXPECT_EQ(d.folder_get(), 0);
    EXPECT_EQ(joined(), "");
    // This drawer has neither folders nor a window, so the step has to return before it would need
    // either.
    DrawerControl empty;
    EXPECT_TRUE(empty.folder_step(1)) << "no folders: true and nothing else";
}

TEST_F(DrawerTest, ClicksOpenOtherTabsAndTheOpenOneMaySound)
{
    struct Row {
        const char* note;
        uint32_t layout_flags;
        int tab;
        uint32_t mods;
        bool disabled;
        bool taken;
        int open_after;
        // A click refused for a modifier or a disabled drawer sounds even with no layout flags.
        // DRAWER_CLICK_SOUND matters only for a click on the tab that is already open.
        const char* sounds;
    };
    const Row rows[] = {
        {"another tab opens", 0, 1, 0, false, true, 1, ""},
        {"the open tab: nothing, silent without 0x1", 0, 0, 0, false, false, 0, ""},
        {"the open tab with 0x1 sounds", DRAWER_CLICK_SOUND, 0, 0, false, false, 0, "SystemHand"},
        {"a modifier held: nothing, and a sound", 0, 1, MOUSE_CTRL, false, false, 0, "SystemHand"},
        {"disabled: nothing, and a sound", 0, 1, 0, true, false, 0, "SystemHand"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DrawerControl d;
        // Set before make, so the first layout already sees the flags.
        d.layout_flags = row.layout_flags;
        make(d, 3);
        // The tab rects that tab_centre reads are valid only after a layout.
        ASSERT_TRUE(d.layout_ensure());
        if (row.disabled)
            d.enabled_set(false);
        const Point p = tab_centre(d, row.tab);
        EXPECT_EQ(d.click(p.x, p.y, row.mods), row.taken);
        EXPECT_EQ(d.folder_get(), row.open_after);
        EXPECT_EQ(sounds(), row.sounds);
        owner.subcontrol_detach();
        d.subcontrol_detach();
        blocks.clear();
    }
}

// Follows the focus through three changes. On leaving, a folder stores the control that has the
// focus; on opening, it hands the focus to the control it stored.
TEST_F(DrawerTest, EachFolderKeepsItsFocusAndGetsItBack)
{
    DrawerControl d;
    make(d, 2);
    // Folder 1 has not been open yet, so it has nothing to remember and its control is named by
    // hand. Folder 0 learns its own when it is left.
    d.folder_focus_control_set(1, blocks[1].get());
    // Setting the focus may report false when the block already has it, so either outcome is
    // accepted and the next line checks the result.
    ASSERT_TRUE(blocks[0]->focus_set(true) || pw.focused_control_get() == blocks[0].get());
    ASSERT_EQ(pw.focused_control_get(), blocks[0].get());
    ASSERT_TRUE(d.folder_select(1, 0));
    EXPECT_EQ(d.folder_at(0)->focus_control, blocks[0].get()) << "the folder left remembers its focus";
    EXPECT_EQ(pw.focused_control_get(), blocks[1].get()) << "the folder opened gives its control the focus";
    ASSERT_TRUE(d.folder_select(0, 0));
    EXPECT_EQ(pw.focused_control_get(), blocks[0].get()) << "back to the first folder: its control again";
    EXPECT_EQ(d.folder_at(1)->focus_control, blocks[1].get());
    // Folder 1 still remembers its block here, so the flag alone is what keeps the focus from
    // moving to it.
    ASSERT_TRUE(d.folder_select(1, FOLDER_SELECT_KEEP_FOCUS));
    EXPECT_NE(pw.focused_control_get(), blocks[1].get()) << "flag 0x1 moves no focus into the page";
}

// Index 2 no longer exists after the removal, so the selection must move to the new last folder,
// 1, and that page must be shown. Otherwise the drawer would point past its end with no page
// visible.
TEST_F(DrawerTest, RemovingTheOpenLastFolderOpensTheNewLast)
{
    DrawerControl d;
    make(d, 3);
    ASSERT_TRUE(d.folder_select(2, 0));
    log.clear();
    ASSERT_TRUE(d.folder_remove(2));
    EXPECT_EQ(d.folder_count_get(), 2);
    EXPECT_EQ(d.folder_get(), 1);
    EXPECT_TRUE(d.folder_at(1)->page.is_visible());
    EXPECT_FALSE(d.folder_at(0)->page.is_visible());
    // Two folders remain, so 5 is past the end; both bad indexes are refused.
    EXPECT_FALSE(d.folder_remove(5));
    EXPECT_FALSE(d.folder_remove(-1));
}

TEST_F(DrawerTest, FolderOperationsRefuseBadIndexes)
{
    DrawerControl d;
    make(d, 2);
    // Declared after the drawer, so it is destroyed first. That is why the page is emptied on the
    // last line, before this block goes away while still listed there.
    PageBlock extra;
    // Index 2 is one past the last of two folders, the nearest wrong value above the range.
    EXPECT_FALSE(d.folder_control_add(2, &extra, 0));
    EXPECT_FALSE(d.folder_control_add(0, nullptr, 0));
    EXPECT_FALSE(d.folder_tip_set(-1, u"tip"));
    EXPECT_EQ(d.folder_index_of_control(nullptr), -1);
    EXPECT_EQ(d.folder_index_of_control(&extra), -1);
    EXPECT_EQ(d.folder_index_of_control(blocks[1].get()), 1);
    // The null entry at the end of the list does not make the call fail, unlike the null control
    // given to folder_control_add above.
    EXPECT_TRUE(d.folder_controls_add_va(1, {{&extra, 0}, {nullptr, 0}}));
    EXPECT_EQ(d.folder_index_of_control(&extra), 1);
    // Folder 0 is open at this point, so the reveal has to switch folders and not merely report
    // success.
    EXPECT_TRUE(d.subcontrol_reveal(&extra));
    EXPECT_EQ(d.folder_get(), 1) << "revealing a control opens its folder";
    d.folder_at(1)->page.items_remove_all();
}

// A folder holds its caption as UTF-16 and as Windows-1252, and setting either form must update
// the other.
TEST_F(DrawerTest, CaptionsKeepTheirTwoFormsEqual)
{
    DrawerControl d;
    make(d, 0);
    const int i = d.folder_add_captioned(u"Caf\u00e9 \u65e5\u672c");
    const DrawerFolder* f = d.folder_at(i);
    // The length is in bytes: seven characters of two bytes each make 14.
    ASSERT_EQ(f->caption.length, 7 * 2);
    EXPECT_EQ(f->caption.data_w()[3], u'\u00e9');
    // The accented letter has a place in Windows-1252 and becomes the byte E9, while each of the
    // two Japanese characters turns into a question mark.
    EXPECT_EQ(std::string(control_cstr(f->caption_a)), "Caf\xe9 ??") << "Windows-1252 keeps what it holds";
    // The other direction: the byte EF must come back as U+00EF in the wide form.
    d.folder_at(i)->caption_set_a("Na\xefve");
    EXPECT_EQ(d.folder_at(i)->caption.data_w()[2], u'\u00ef');
}

TEST_F(DrawerTest, TheTabBalloonIsTheTipBehindAByteOrderMark)
{
    DrawerControl d;
    make(d, 2);
    ASSERT_TRUE(d.folder_tip_set(1, u"Second \u00e9"));
    // Setting a tip also turns on the flag for a balloon on entering; the test does not set it
    // itself.
    EXPECT_TRUE(d.flag_test(CONTROL_BALLOON_ON_ENTER));
    ASSERT_TRUE(d.layout_ensure());
    struct Row {
        const char* note;
        int tab;
        bool mine;
        bool text;
    };
    const Row rows[] = {
        {"over the tab with a tip", 1, true, true},
        {"over a tab without one", 0, true, false},
        {"a request for another control", 1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Point p = tab_centre(d, row.tab);
        pw.point_drawing_to_screen(p);
        // The hook gets no point, so the tab it answers for is chosen through the system cursor,
        // in screen coordinates.
        ASSERT_TRUE(pf_set_cursor_pos(p.x, p.y));
        BalloonTip tip;
        PageBlock other;
        // A request that names another control must be left untouched even though the cursor is
        // over a tab that has a tip.
        tip.control = row.mine ? static_cast<Control*>(&d) : &other;
        EXPECT_FALSE(d.balloon_tip_hook(tip)) << "the drawer never takes the balloon over";
        if (!row.text) {
            EXPECT_EQ(tip.text.length, 0);
            continue;
        }
        // Two bytes of mark and eight characters of two bytes each, 18 in all.
        ASSERT_EQ(tip.text.length, 2 + 8 * 2);
        // The cast is needed because char may be signed, and FF would then compare as -1. FF FE is
        // the mark of little-endian UTF-16.
        EXPECT_EQ(uint8_t(tip.text.data[0]), 0xFF);
        EXPECT_EQ(uint8_t(tip.text.data[1]), 0xFE);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(tip.text.data + 2), 8), u"Second \u00e9");
        Rect screen = d.folder_at(1)->tab_rect;
        pw.rect_to_screen_scaled(screen);
        // The balloon points at the single tab, not at the whole drawer, and both rects are on the
        // screen.
        EXPECT_EQ(tip.anchor, screen);
        EXPECT_EQ(tip.control_rect, screen);
    }
}

TEST_F(DrawerTest, ADragOverATabOpensItsFolder)
{
    DrawerControl d;
    make(d, 3);
    ASSERT_TRUE(d.layout_ensure());
    // The return value says whether a drop would be accepted here, so it is false even though the
    // folder opens. The change runs through the same hooks as any other selection and could be
    // refused.
    EXPECT_FALSE(d.drag_over_point(tab_centre(d, 2))) << "accepts nothing itself";
    EXPECT_EQ(d.folder_get(), 2);
    EXPECT_EQ(joined(), "window.changing 0>2 owner.changing 0>2 window.changed 0>2 owner.changed 0>2");
    d.enabled_set(false);
    d.drag_over_point(tab_centre(d, 0));
    EXPECT_EQ(d.folder_get(), 2) << "a disabled drawer stays";
}

// Entering a tab marks it and asks the window for repeated ticks; leaving the tabs must clear
// both, or the ticks would go on with nothing hovered.
TEST_F(DrawerTest, HoverFollowsTheTabUnderTheMouse)
{
    DrawerControl d;
    d.layout_flags = DRAWER_HOVER;
    make(d, 3);
    ASSERT_TRUE(d.layout_ensure());
    const Point p = tab_centre(d, 1);
    EXPECT_TRUE(d.mouse_move(p.x, p.y, 0));
    EXPECT_EQ(d.hover_folder, 1);
    EXPECT_TRUE(d.window_requests_get() & CONTROL_REQUEST_REPEAT);
    const Rect below = d.page_rect;
    // A point inside the page, where there are no tabs. The move is not taken, although it does
    // end the hover.
    EXPECT_FALSE(d.mouse_move(below.left + 5, below.bottom - 5, 0));
    EXPECT_EQ(d.hover_folder, -1);
    EXPECT_FALSE(d.window_requests_get() & CONTROL_REQUEST_REPEAT);
}

TEST_F(DrawerTest, TheLayoutFailsForAnEmptyOrHiddenDrawer)
{
    DrawerControl empty;
    put_pages(empty, Rect(0, 0, 99, 99));
    EXPECT_FALSE(empty.layout_ensure());
    EXPECT_EQ(empty.folder_at_point(Point{5, 5}), -1);
    DrawerControl d;
    make(d, 2);
    d.shown_set(false);
    // Without this a layout kept from make could still count as valid, and the hidden state would
    // not be looked at.
    d.layout_invalidate();
    EXPECT_FALSE(d.layout_ensure());
}

TEST_F(DrawerTest, ThePaintRegionIsKeptUntilTheSelectionChanges)
{
    DrawerControl d;
    make(d, 3);
    MemoryDC mdc;
    // The bitmap is larger than the drawer, which ends at 409, 209, so the whole of it can be
    // painted.
    ASSERT_NE(mdc.dib_create(Size(500, 300), 32), HBITMAP(0));
    d.paint(mdc);
    const HRGN first = d.paint_region.handle;
    ASSERT_NE(first, HRGN(0));
    d.paint(mdc);
    // The same handle twice means the second paint did not build a new region.
    EXPECT_EQ(d.paint_region.handle, first) << "kept between paints";
    ASSERT_TRUE(d.folder_select(1, 0));
    EXPECT_EQ(d.paint_region.handle, HRGN(0)) << "dropped by the selection";
    d.paint(mdc);
    // Asks only for some region, not for a different handle: Windows may hand out the value of a
    // deleted one again.
    EXPECT_NE(d.paint_region.handle, HRGN(0));
    d.relayout(0);
    EXPECT_EQ(d.paint_region.handle, HRGN(0)) << "dropped by a re-layout";
}

TEST_F(DrawerTest, DiagnosticsNameGapRowHeightAndPadding)
{
    DrawerControl d;
    make(d, 1);
    String s;
    d.diagnostic_text_append(s);
    // The gap and row height are read from the drawer, so the test does not depend on the font or
    // the scaling. The padding is fixed at zero with two decimals, and each line ends with CR LF,
    // the last one included.
    const std::string want = "Drawer gap: " + std::to_string(d.gap) + "\r\nTab row height: " +
                             std::to_string(d.row_height) + "\r\nTab padding: 0.00,0.00\r\n";
    EXPECT_EQ(std::string(s.data, size_t(s.length)), want);
}

} // namespace
} // namespace kx
