// The menu window on a headless owner window with the test clock: stray
// separators leave the menu, the keyboard (ends, letters, access keys,
// submenus, Esc), the scroll arrows' 100 ms repeat, the opening slide,
// deleting and renaming from an option's context menu, the file history
// after a deletion, and the popup-menu hook running a menu to its choice.

#include "tests/controls/controls_world.h"
#include "tests/support/pixel_golden.h"

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_menu_window.h"
#include "draw/kx_skin.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_mouse.h"
#include "system/process/kx_main_window.h"
#include "window/kx_file_history.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// A label per option: "-" a separator, a leading "!" a disabled option,
// a trailing ">" an option with a submenu of "Sub1" and "Sub2".
void fill(Menu& m, const std::vector<std::string>& labels)
{
    int id = 5000;
    for (const std::string& l : labels) {
        if (l == "-") {
            m.options.add(MenuOption());
            continue;
        }
        std::string text = l;
        uint32_t flags = 0;
        if (!text.empty() && text[0] == '!') {
            flags |= MENU_DISABLED;
            text.erase(0, 1);
        }
        const bool sub = !text.empty() && text.back() == '>';
        if (sub) {
            text.pop_back();
            Menu* s = m.submenu_add(text.c_str(), nullptr, id++);
            s->option_add("Sub1", 6001, nullptr, 0);
            s->option_add("Sub2", 6002, nullptr, 0);
            continue;
        }
        m.option_add(text.c_str(), id++, nullptr, flags);
    }
}

std::string labels_of(const Menu& m)
{
    std::string out;
    for (int i = 0; i < m.count(); ++i) {
        const String t = m.at(i)->text_get();
        out += (i ? "," : "") + (m.at(i)->is_separator() ? std::string("-") : std::string(t.data, size_t(t.length)));
    }
    return out;
}

std::u16string wide_of(const String& s) { return std::u16string(s.data ? s.data_w() : u"", size_t(s.length / 2)); }

class MenuWindowTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The owner is the program's main window: a menu never becomes it.
        main_window_handle_set(w.hwnd);
        setting_get(SETTING_ID_MENU_SLIDE)->current_value = Var(false);
    }
    void TearDown() override
    {
        menu_window_uninstall();
        popup_menu_window_set(nullptr);
        ControlsTest::TearDown();
    }
    bool open(MenuWindow& mw, Menu& m, uint32_t flags = 0) { return mw.open_at_point(&w, &m, flags, 200, 150); }
    // Dispatches what the queue holds (a posted close, a timer that is
    // due), paints validated.
    void pump()
    {
        PfMsg m;
        for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
            if (m.message == PF_WM_PAINT) {
                pf_validate_rect(m.hwnd, nullptr);
                continue;
            }
            pf_translate_message(&m);
            pf_dispatch_message(&m);
        }
    }
    // The WM_TIMERs of the window due now, dispatched; how many there were.
    int timers_due(MenuWindow& mw, uint32_t id)
    {
        int n = 0;
        PfMsg m;
        while (n < 100 && pf_peek_message(&m, mw.hwnd, PF_WM_TIMER, PF_WM_TIMER, PF_PM_REMOVE)) {
            if (m.wparam == id)
                ++n;
            pf_dispatch_message(&m);
        }
        return n;
    }
};

TEST_F(MenuWindowTest, StraySeparatorsLeaveTheMenuItself)
{
    const struct {
        const char* note;
        std::vector<std::string> given;
        const char* left;
    } rows[] = {
        {"leading and trailing separators go", {"-", "A", "B", "-"}, "A,B"},
        {"two in a row become one", {"A", "-", "-", "B"}, "A,-,B"},
        {"a run at the end leaves none", {"A", "-", "-", "-"}, "A"},
        {"groups keep one separator between them", {"-", "A", "-", "B", "-", "-", "C", "-"}, "A,-,B,-,C"},
        {"a menu without stray ones is unchanged", {"A", "-", "B"}, "A,-,B"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        Menu m;
        fill(m, row.given);
        MenuWindow mw;
        ASSERT_TRUE(open(mw, m));
        EXPECT_EQ(labels_of(m), row.left);
        // The rows add up to what is left: no room for the removed ones.
        int32_t rows = 0;
        for (int i = 0; i < m.count(); ++i)
            rows += m.at(i)->is_separator() ? mw.separator_height : mw.row_height;
        EXPECT_EQ(mw.rows_height, rows);
        mw.close();
    }
}

TEST_F(MenuWindowTest, KeysMoveTheHotOptionAndStopAtTheEnds)
{
    const struct {
        const char* note;
        std::vector<std::string> options;
        std::vector<uint32_t> keys;
        int hot;
    } rows[] = {
        {"the first option is hot on opening", {"A", "B", "C"}, {}, 0},
        {"Down at the last option stays there", {"A", "B", "C"}, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}, 2},
        {"Up at the first option stays there", {"A", "B", "C"}, {KEY_DOWN, KEY_UP, KEY_UP, KEY_UP}, 0},
        {"separators and disabled options are stepped over", {"A", "-", "!B", "C"}, {KEY_DOWN}, 3},
        {"a disabled first option is never hot", {"!A", "B", "C"}, {KEY_UP}, 1},
        {"End and Home", {"A", "B", "C", "!D"}, {KEY_END}, 2},
        {"Home after End", {"!A", "B", "C"}, {KEY_END, KEY_HOME}, 1},
        {"a letter cycles through the labels that begin with it", {"Apple", "Avocado", "Banana", "Apricot"},
         {'a'}, 1},
        {"and comes round again", {"Apple", "Avocado", "Banana", "Apricot"}, {'a', 'a', 'a'}, 0},
        {"upper case the same", {"Apple", "Avocado", "Banana", "Apricot"}, {'A', 'A'}, 3},
        {"a letter nothing begins with changes nothing", {"Apple", "Banana"}, {KEY_DOWN, 'z'}, 1},
        {"disabled options are not in the cycle", {"Apple", "!Avocado", "Apricot"}, {'a'}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        Menu m;
        fill(m, row.options);
        MenuWindow mw;
        ASSERT_TRUE(open(mw, m));
        for (uint32_t k : row.keys)
            EXPECT_TRUE(mw.key_press(k, 0));
        EXPECT_EQ(mw.hot, row.hot);
        EXPECT_EQ(mw.chosen, nullptr);
        mw.close();
    }
}

TEST_F(MenuWindowTest, AccessKeysAndEnterChoose)
{
    const struct {
        const char* note;
        std::vector<std::string> options;
        std::vector<uint32_t> keys;
        int chosen; // -1 none
        const char* sounds;
    } rows[] = {
        {"the access key chooses at once", {"&Open", "Save &As\tCtrl+S", "Close"}, {'a'}, 1, "MenuPopup MenuCommand"},
        {"matched upper-cased", {"&Open", "Save &As\tCtrl+S"}, {'A'}, 1, "MenuPopup MenuCommand"},
        {"an access key wins over a first letter", {"Apple", "B&anana"}, {'a'}, 1, "MenuPopup MenuCommand"},
        {"a doubled ampersand is no access key", {"Fish && Chips", "&Chips"}, {'c'}, 1, "MenuPopup MenuCommand"},
        {"Enter chooses the hot option", {"A", "B"}, {KEY_DOWN, KEY_ENTER}, 1, "MenuPopup MenuCommand"},
        {"Space too", {"A", "B"}, {KEY_SPACE}, 0, "MenuPopup MenuCommand"},
        {"a disabled option's access key is passed over", {"!&Xray", "Xylophone"}, {'x'}, -1, "MenuPopup"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        Menu m;
        fill(m, row.options);
        MenuWindow mw;
        ASSERT_TRUE(open(mw, m));
        for (uint32_t k : row.keys)
            mw.key_press(k, 0);
        EXPECT_EQ(mw.chosen, row.chosen < 0 ? nullptr : m.at(row.chosen));
        // The choice closes the menu through its posted close.
        pump();
        EXPECT_EQ(mw.hwnd != 0, row.chosen < 0);
        EXPECT_EQ(sounds(), row.sounds);
        mw.close();
    }
}

TEST_F(MenuWindowTest, LabelsAreMeasuredWithoutTheirMarks)
{
    Menu m;
    fill(m, {"Save &As\tCtrl+S", "Fish && Chips"});
    MenuWindow mw;
    ASSERT_TRUE(open(mw, m));
    const MenuOption* save = m.at(0);
    // The key's mark stays in the text: drawing leaves it out.
    EXPECT_EQ(wide_of(save->display_text_w()), u"Save &As\tCtrl+S");
    EXPECT_EQ(save->key_pos, 6);
    EXPECT_EQ(save->access_key, 'A');
    EXPECT_GT(save->shortcut_width, 0);
    EXPECT_TRUE(mw.menu_flags & MENU_WINDOW_HAS_SHORTCUTS);
    EXPECT_EQ(wide_of(m.at(1)->display_text_w()), u"Fish & Chips");
    EXPECT_EQ(m.at(1)->access_key, 0);
    // The window is as wide as its widest row and inside the screen.
    EXPECT_GE(mw.content_width, mw.widest);
    const Rect r = mw.rect_get();
    EXPECT_EQ(r.right - r.left + 1, mw.content_width);
    mw.close();
}

TEST_F(MenuWindowTest, RightOpensASubmenuAndLeftClosesIt)
{
    Menu m;
    fill(m, {"File>", "Edit", "View>"});
    MenuWindow mw;
    ASSERT_TRUE(open(mw, m));
    // Pointing at (making hot) an option with a submenu opens it at once,
    // not yet entered.
    ASSERT_NE(mw.child, nullptr);
    EXPECT_EQ(mw.child->menu, m.at(0)->submenu);
    EXPECT_EQ(mw.child->hot, -1);
    EXPECT_EQ(mw.innermost(), mw.child);
    // Right enters it: its first option is hot and takes the keys.
    mw.key_press(KEY_RIGHT, 0);
    MenuWindow* sub = mw.child;
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->hot, 0);
    mw.key_press(KEY_DOWN, 0);
    EXPECT_EQ(sub->hot, 1);
    EXPECT_EQ(mw.hot, 0);
    // The submenu lies right of its row and below the row's top.
    const Rect parent_rect = mw.rect_get();
    const Rect sub_rect = sub->rect_get();
    EXPECT_GT(sub_rect.left, parent_rect.left);
    // Left closes it; the keys are the parent's again.
    mw.key_press(KEY_LEFT, 0);
    EXPECT_EQ(mw.child, nullptr);
    EXPECT_EQ(sub->hwnd, HWND(0));
    mw.key_press(KEY_DOWN, 0);
    EXPECT_EQ(mw.hot, 1);
    // Down onto another submenu opens that one.
    mw.key_press(KEY_DOWN, 0);
    ASSERT_NE(mw.child, nullptr);
    EXPECT_EQ(mw.child->menu, m.at(2)->submenu);
    // A choice in a submenu is the root's.
    mw.key_press(KEY_RIGHT, 0);
    mw.key_press(KEY_ENTER, 0);
    EXPECT_EQ(mw.chosen, m.at(2)->submenu->at(0));
    pump();
    EXPECT_EQ(mw.hwnd, HWND(0));
}

TEST_F(MenuWindowTest, EscCancels)
{
    const struct {
        const char* note;
        std::vector<uint32_t> keys;
        bool root_open;
    } rows[] = {
        {"Esc in the menu closes it with no choice", {KEY_ESCAPE}, false},
        {"Esc in an entered submenu closes only the submenu", {KEY_RIGHT, KEY_ESCAPE}, true},
        {"a second Esc then closes the menu", {KEY_RIGHT, KEY_ESCAPE, KEY_ESCAPE}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        Menu m;
        fill(m, {"File>", "Edit"});
        MenuWindow mw;
        ASSERT_TRUE(open(mw, m));
        for (uint32_t k : row.keys)
            mw.key_press(k, 0);
        pump();
        EXPECT_EQ(mw.chosen, nullptr);
        EXPECT_EQ(mw.hwnd != 0, row.root_open);
        if (row.root_open) {
            EXPECT_EQ(mw.child, nullptr);
        }
        mw.close();
    }
}

TEST_F(MenuWindowTest, EmptyOrRefusedMenusDoNotOpen)
{
    class Refusing : public RecordingWindow {
    public:
        bool menu_show_refused(WindowBase*, Menu*) override { return true; }
    };
    Menu empty;
    Menu separators;
    fill(separators, {"-", "-"});
    MenuWindow a, b;
    EXPECT_FALSE(open(a, empty));
    EXPECT_FALSE(open(b, separators));
    EXPECT_EQ(a.hwnd, HWND(0));
    Refusing owner;
    ASSERT_NE(native_attach(owner), HWND(0));
    Menu m;
    fill(m, {"A"});
    MenuWindow c;
    EXPECT_FALSE(c.open_at_point(&owner, &m, 0, 10, 10));
    EXPECT_FALSE(c.open_at_point(nullptr, &m, 0, 10, 10));
}

TEST_F(MenuWindowTest, ScrollArrowsRepeatEvery100ms)
{
    Menu m;
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i)
        many.push_back("Option " + std::to_string(i));
    fill(m, many);
    MenuWindow mw;
    mw.max_height = 200;
    ASSERT_TRUE(open(mw, m));
    ASSERT_TRUE(mw.menu_flags & MENU_WINDOW_SCROLLS);
    EXPECT_GT(mw.scroll_range, 0);
    const Rect r = mw.rect_get();
    EXPECT_EQ(r.bottom - r.top + 1, 200);
    const int32_t x = (r.right - r.left) / 2;
    const int32_t bottom_arrow_y = (r.bottom - r.top) - mw.frame_width() - mw.frame_margin - 1;
    ASSERT_EQ(mw.option_at(x, bottom_arrow_y), -3);
    ASSERT_EQ(mw.option_at(x, mw.frame_width() + mw.frame_margin + 1), -2);
    EXPECT_EQ(mw.hot, 0);
    // Pressing the bottom arrow moves one option at once and starts the
    // repeat.
    mw.on_mouse_button(x, bottom_arrow_y, INPUT_LEFT);
    EXPECT_EQ(mw.hot, 1);
    EXPECT_TRUE(mw.menu_flags & MENU_WINDOW_SCROLLING_DOWN);
    const struct {
        const char* note;
        uint32_t advance;
        int ticks;
        int hot;
    } steps[] = {
        {"99 ms: nothing yet", 99, 0, 1},
        {"100 ms: one step", 1, 1, 2},
        {"another 100 ms: another step", 100, 1, 3},
        {"a long wait is one step, as a late timer is", 1000, 1, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.note);
        g_clock += s.advance;
        EXPECT_EQ(timers_due(mw, TIMER_MENU_AUTO_SCROLL), s.ticks);
        EXPECT_EQ(mw.hot, s.hot);
    }
    // Twenty more steps scroll the rows: the hot row stays in sight.
    for (int i = 0; i < 20; ++i) {
        g_clock += 100;
        timers_due(mw, TIMER_MENU_AUTO_SCROLL);
    }
    EXPECT_EQ(mw.hot, 24);
    EXPECT_GT(mw.scroll_offset, 0);
    Rect hot_row;
    ASSERT_TRUE(mw.option_rect(mw.hot, hot_row));
    EXPECT_LE(hot_row.bottom, bottom_arrow_y);
    // Releasing the button stops the repeat.
    mw.on_mouse_button(x, bottom_arrow_y, INPUT_RELEASED);
    EXPECT_FALSE(mw.menu_flags & (MENU_WINDOW_SCROLLING_DOWN | MENU_WINDOW_SCROLLING_UP));
    g_clock += 500;
    EXPECT_EQ(timers_due(mw, TIMER_MENU_AUTO_SCROLL), 0);
    EXPECT_EQ(mw.hot, 24);
    // The top arrow goes back up.
    mw.on_mouse_button(x, mw.frame_width() + mw.frame_margin + 1, INPUT_LEFT);
    EXPECT_EQ(mw.hot, 23);
    g_clock += 100;
    EXPECT_EQ(timers_due(mw, TIMER_MENU_AUTO_SCROLL), 1);
    EXPECT_EQ(mw.hot, 22);
    mw.close();
}

TEST_F(MenuWindowTest, TheSlideUnrollsIn110ms)
{
    setting_get(SETTING_ID_MENU_SLIDE)->current_value = Var(true);
    Menu m;
    fill(m, {"A", "B", "C", "D"});
    MenuWindow mw;
    ASSERT_TRUE(open(mw, m));
    if (!mw.sliding)
        GTEST_SKIP() << "animations are off on this system";
    // Opened below the point: it unrolls downwards, its bottom moving.
    EXPECT_EQ(mw.slide_direction, 3);
    const int32_t h = mw.window_rect.bottom - mw.window_rect.top + 1;
    EXPECT_GT(mw.slide_hidden, h / 2);
    g_clock += 55;
    timers_due(mw, TIMER_MENU_SLIDE);
    EXPECT_GT(mw.slide_hidden, 0);
    EXPECT_LT(mw.slide_hidden, h);
    // Keys wait until it has unrolled; the first one ends it.
    mw.key_press(KEY_DOWN, 0);
    EXPECT_FALSE(mw.sliding);
    EXPECT_EQ(mw.rect_get(), mw.window_rect);
    g_clock += 100;
    setting_get(SETTING_ID_MENU_SLIDE)->current_value = Var(false);
    mw.close();
    // A second menu runs its whole slide on the clock.
    setting_get(SETTING_ID_MENU_SLIDE)->current_value = Var(true);
    MenuWindow again;
    ASSERT_TRUE(open(again, m));
    for (int i = 0; i < 11; ++i) {
        g_clock += 10;
        timers_due(again, TIMER_MENU_SLIDE);
    }
    EXPECT_FALSE(again.sliding);
    EXPECT_EQ(again.slide_hidden, 0);
    again.close();
}

TEST_F(MenuWindowTest, PaintsInTheSkinsMenuColours)
{
    Menu m;
    fill(m, {"Alpha", "-", "Beta", "Gamma>"});
    MenuWindow mw;
    ASSERT_TRUE(open(mw, m));
    ASSERT_EQ(mw.hot, 0);
    const int32_t width = mw.window_rect.right - mw.window_rect.left + 1;
    const int32_t height = mw.window_rect.bottom - mw.window_rect.top + 1;
    test_pixels::Surface surface(width, height, 0xFFFFFF);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    mw.client_paint(dc, Rect(0, 0, width - 1, height - 1));
    dc.hdc_set(0);
    // 0x00BBGGRR of a pixel.
    auto at = [&](int x, int y) {
        const uint32_t p = surface.pixel(x, y);
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    };
    auto middle = [](const Rect& r) { return (r.top + r.bottom) / 2; };
    Rect hot_row, separator, plain;
    ASSERT_TRUE(mw.option_rect(0, hot_row));
    ASSERT_TRUE(mw.option_rect(1, separator));
    ASSERT_TRUE(mw.option_rect(2, plain));
    const uint32_t background = skin_color_get(SKIN_MENU_BACKGROUND).value & 0xFFFFFF;
    // Right of the labels: the menu's background, the hot row highlighted.
    const int32_t x = plain.right - mw.row_margin_x / 2 - 2;
    if (skin_element_is_colour_only(SKIN_MENU_BACKGROUND)) {
        EXPECT_EQ(at(x, middle(plain)), background);
        EXPECT_EQ(at(plain.left + 1, plain.top + 1), background);
    }
    EXPECT_NE(at(x, middle(hot_row)), at(x, middle(plain)));
    // The separator is a line in the menu's text colour.
    EXPECT_EQ(at((separator.left + separator.right) / 2, middle(separator)),
              skin_color_get(SKIN_MENU_TEXT).value & 0xFFFFFF);
    // Every row's label left ink.
    for (int i : {0, 2, 3}) {
        SCOPED_TRACE(i);
        Rect r;
        ASSERT_TRUE(mw.option_rect(i, r));
        int inked = 0;
        for (int yy = r.top; yy <= r.bottom; ++yy)
            for (int xx = r.left + mw.row_margin_x; xx < r.left + mw.row_margin_x + 20; ++xx)
                inked += at(xx, yy) != at(x, middle(r));
        EXPECT_GT(inked, 0);
    }
    mw.close();
}

// A window with a file history whose first menu lists it.
class HistoryWindow : public RecordingWindow {
public:
    std::vector<std::string> renamed;
    void menu_option_renamed(WindowBase*, MenuOption* o) override
    {
        const String t = o->text_get();
        renamed.emplace_back(t.data, size_t(t.length));
    }
};

TEST_F(MenuWindowTest, DeleteFromTheContextMenuRebuildsTheHistory)
{
    HistoryWindow owner;
    ASSERT_NE(native_attach(owner), HWND(0));
    owner.file_history_no_sync = true;
    for (const char* p : {"/data/c.txt", "/data/b.txt", "/data/a.txt"})
        owner.file_history_add(p, FILE_HISTORY_NO_SYNC);
    Menu m;
    m.option_add("&New", 5000, nullptr, 0);
    owner.file_history_menu_build(m);
    ASSERT_EQ(m.count(), 5);
    MenuWindow mw;
    ASSERT_TRUE(mw.open_at_point(&owner, &m, 0, 100, 100));
    // A right click on the second entry ("&2  /data/b.txt") offers Delete.
    Rect row;
    ASSERT_TRUE(mw.option_rect(3, row));
    const int32_t x = (row.left + row.right) / 2, y = (row.top + row.bottom) / 2;
    mw.on_mouse_button(x, y, INPUT_RIGHT);
    mw.on_mouse_button(x, y, INPUT_RIGHT | INPUT_RELEASED);
    ASSERT_NE(mw.child, nullptr);
    EXPECT_TRUE(mw.context_open);
    EXPECT_EQ(labels_of(mw.context_menu), "Delete\tDel");
    EXPECT_EQ(mw.innermost(), mw.child);
    // Choosing it removes the entry, and the history with it.
    mw.key_press(KEY_ENTER, 0);
    EXPECT_EQ(mw.child, nullptr);
    EXPECT_FALSE(mw.context_open);
    ASSERT_EQ(owner.dynamic_commands.count, 2);
    EXPECT_STREQ(owner.dynamic_commands.get(0)->data, "/data/a.txt");
    EXPECT_STREQ(owner.dynamic_commands.get(1)->data, "/data/c.txt");
    // The entries left are numbered again and run the right commands.
    ASSERT_EQ(m.count(), 4);
    EXPECT_EQ(wide_of(m.at(2)->text_w_get()), u"&1  /data/a.txt");
    EXPECT_EQ(m.at(2)->command_id, COMMAND_HISTORY_FIRST);
    EXPECT_EQ(wide_of(m.at(3)->text_w_get()), u"&2  /data/c.txt");
    EXPECT_EQ(m.at(3)->command_id, COMMAND_HISTORY_FIRST + 1);
    EXPECT_EQ(mw.chosen, nullptr);
    EXPECT_NE(mw.hwnd, HWND(0));
    // Del on the hot entry does the same; on an option that cannot be
    // deleted it only sounds.
    ASSERT_TRUE(mw.hot_set(3));
    mw.key_press(KEY_DELETE, 0);
    ASSERT_EQ(owner.dynamic_commands.count, 1);
    EXPECT_EQ(wide_of(m.at(2)->text_w_get()), u"&1  /data/a.txt");
    sounds();
    ASSERT_TRUE(mw.hot_set(0));
    mw.key_press(KEY_DELETE, 0);
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(sounds(), "SystemHand");
    mw.close();
    owner.file_history_clear();
}

TEST_F(MenuWindowTest, RenameDoublesAmpersands)
{
    const struct {
        const char* note;
        std::u16string typed;
        bool commit;
        std::u16string label;
        const char* drawn; // the display text: "&&" as one "&", a key's mark kept
    } rows[] = {
        {"an ampersand is kept as typed", u"Salt & Pepper", true, u"Salt && Pepper", "Salt & Pepper"},
        {"every one of them", u"&&&", true, u"&&&&&&", "&&&"},
        {"a plain text is taken as it is", u"Renamed", true, u"Renamed", "Renamed"},
        {"a blank text changes nothing", u"   ", true, u"&Old name", "&Old name"},
        {"Esc changes nothing", u"Other", false, u"&Old name", "&Old name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        HistoryWindow owner;
        ASSERT_NE(native_attach(owner), HWND(0));
        Menu m;
        m.option_add("&Old name", 5000, nullptr, MENU_RENAMABLE);
        m.option_add("Fixed", 5001, nullptr, 0);
        MenuWindow mw;
        ASSERT_TRUE(mw.open_at_point(&owner, &m, 0, 100, 100));
        // The option's context menu offers Rename; choosing it puts the
        // rename box over the row with the label.
        Rect row_rect;
        ASSERT_TRUE(mw.option_rect(0, row_rect));
        const int32_t x = (row_rect.left + row_rect.right) / 2, y = (row_rect.top + row_rect.bottom) / 2;
        mw.on_mouse_button(x, y, INPUT_RIGHT | INPUT_RELEASED);
        ASSERT_NE(mw.child, nullptr);
        EXPECT_EQ(labels_of(mw.context_menu), "Rename\tCtrl+R");
        mw.key_press(KEY_ENTER, 0);
        ASSERT_NE(mw.rename_box_get(), nullptr);
        EXPECT_EQ(wide_of(mw.rename_box_get()->text_get_wide()), u"&Old name");
        mw.rename_box_get()->text_set_w(row.typed.c_str());
        mw.key_press(row.commit ? KEY_ENTER : KEY_ESCAPE, 0);
        EXPECT_EQ(mw.rename_box_get(), nullptr);
        EXPECT_EQ(wide_of(m.at(0)->text_w_get()), row.label);
        const std::u16string drawn = wide_of(m.at(0)->display_text_w());
        EXPECT_EQ(std::string(drawn.begin(), drawn.end()), row.drawn);
        EXPECT_EQ(owner.renamed.size(), row.label != u"&Old name" ? 1u : 0u);
        // The menu stays open; Ctrl+R on an option that cannot be renamed
        // starts nothing.
        EXPECT_NE(mw.hwnd, HWND(0));
        ASSERT_TRUE(mw.hot_set(1));
        mw.key_press('R', KEY_MOD_CTRL);
        EXPECT_EQ(mw.rename_box_get(), nullptr);
        mw.close();
    }
}

TEST_F(MenuWindowTest, PlacementBesideThePointOrTheRectangle)
{
    const Rect area = w.placement_bounds();
    const struct {
        const char* note;
        bool at_rect;
        Rect anchor;
        const char* where;
    } rows[] = {
        {"a point in the middle: right of it, from its top", false, Rect(400, 300, 400, 300), "right"},
        {"a point at the right edge: left of it", false, Rect(area.right - 2, 300, area.right - 2, 300), "left"},
        {"a rectangle: below it", true, Rect(300, 200, 360, 220), "below"},
        {"a rectangle at the bottom edge: above it", true, Rect(300, area.bottom - 10, 360, area.bottom - 2),
         "above"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        Menu m;
        fill(m, {"First option", "Second option", "Third"});
        MenuWindow mw;
        ASSERT_TRUE(row.at_rect ? mw.open_at_rect(&w, &m, MENU_WINDOW_AT_RECT, row.anchor)
                                : mw.open_at_point(&w, &m, 0, row.anchor.left, row.anchor.top));
        const Rect r = mw.rect_get();
        const std::string where = row.where;
        if (where == "right") {
            EXPECT_EQ(r.left, row.anchor.right + 1);
        }
        if (where == "left") {
            EXPECT_EQ(r.right, row.anchor.left - 1);
        }
        if (where == "below") {
            EXPECT_EQ(r.top, row.anchor.bottom + 1);
        }
        if (where == "above") {
            EXPECT_EQ(r.bottom, row.anchor.top - 1);
        }
        EXPECT_TRUE(area.contains_rect(r));
        mw.close();
    }
}

// The owner drives the open menu from inside the popup's loop, as the
// user's keys would: a posted command stands for each key.
class DrivingWindow : public RecordingWindow {
public:
    std::vector<uint32_t> keys;
    std::vector<uint32_t> modifiers; // per key; none: 0
    std::vector<std::string> seen;
    std::vector<Menu*> menus_seen;
    int idle = 0;
    void command(int32_t id) override
    {
        if (id != 4100) {
            RecordingWindow::command(id);
            return;
        }
        MenuWindow* open = menu_window_open_get();
        seen.push_back(std::string(open ? "open" : "none") + (popup_menu_is_open() ? "+record" : "") +
                       (popup_menu_window_get() == (open ? open->innermost() : nullptr) ? "+keys" : ""));
        if (!open) {
            // A menu that opens from the queue opens after this command:
            // asked again a few times, then the keys are dropped.
            if (!keys.empty() && ++idle < 3)
                command_post(4100);
            return;
        }
        menus_seen.push_back(open->menu);
        if (!keys.empty()) {
            const uint32_t k = keys.front();
            keys.erase(keys.begin());
            uint32_t m = 0;
            if (!modifiers.empty()) {
                m = modifiers.front();
                modifiers.erase(modifiers.begin());
            }
            // A key reaches the focused window; the open menu takes it.
            key_press(k, m);
            command_post(4100);
        }
    }
};

TEST_F(MenuWindowTest, ThePopupHookRunsTheMenuToItsChoice)
{
    menu_window_install();
    const struct {
        const char* note;
        std::vector<uint32_t> keys;
        int chosen; // index in the root menu, 10 + n: option n of the submenu
    } rows[] = {
        {"Down and Enter choose the second option", {KEY_DOWN, KEY_ENTER}, 1},
        {"Esc chooses nothing", {KEY_ESCAPE}, -1},
        {"into the submenu and its second option", {KEY_END, KEY_RIGHT, KEY_DOWN, KEY_ENTER}, 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        DrivingWindow owner;
        ASSERT_NE(native_attach(owner), HWND(0));
        Menu m;
        fill(m, {"One", "Two", "More>"});
        owner.keys = row.keys;
        owner.command_post(4100);
        Point at(300, 200);
        MenuOption* chosen = owner.popup_menu_show(&at, &m, 0, nullptr);
        const MenuOption* expected = row.chosen < 0    ? nullptr
                                     : row.chosen >= 10 ? m.at(2)->submenu->at(row.chosen - 10)
                                                        : m.at(row.chosen);
        EXPECT_EQ(chosen, expected);
        ASSERT_FALSE(owner.seen.empty());
        EXPECT_EQ(owner.seen.front(), "open+record+keys");
        // Afterwards no menu is open anywhere.
        EXPECT_EQ(menu_window_open_get(), nullptr);
        EXPECT_EQ(popup_menu_window_get(), nullptr);
        EXPECT_FALSE(popup_menu_is_open());
        pump();
    }
}

TEST_F(MenuWindowTest, LeftRightAndAltMoveAlongTheMenuBar)
{
    menu_window_install();
    {
        // The process's first message loop pumps all that is queued before
        // it looks at its window: a menu closed at once takes that loop, so
        // that the rows below see the loops every later menu runs.
        DrivingWindow first;
        ASSERT_NE(native_attach(first), HWND(0));
        Menu m;
        fill(m, {"A"});
        first.keys = {KEY_ESCAPE};
        first.command_post(4100);
        Point at(50, 50);
        EXPECT_EQ(first.popup_menu_show(&at, &m, 0, nullptr), nullptr);
        pump();
    }
    const struct {
        const char* note;
        int start;
        uint32_t key;
        uint32_t modifiers;
        int next; // -1: no other menu opens
    } rows[] = {
        {"Right opens the next menu", 0, KEY_RIGHT, 0, 1},
        {"Left from the first wraps to the last", 0, KEY_LEFT, 0, 2},
        {"Right from the last wraps to the first", 2, KEY_RIGHT, 0, 0},
        {"Alt and another menu's key opens that menu", 0, 'V', KEY_MOD_ALT, 2},
        {"Alt and the open menu's key closes it", 1, 'E', KEY_MOD_ALT, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        DrivingWindow owner;
        ASSERT_NE(native_attach(owner), HWND(0));
        MenuBar bar;
        for (const char* title : {"&File", "&Edit", "&View"})
            bar.menu_append(title, nullptr)->option_add("Something", 5100, nullptr, 0);
        owner.menu_bar_set(&bar);
        owner.keys = {row.key, KEY_ESCAPE};
        owner.modifiers = {row.modifiers, 0};
        owner.command_post(4100);
        EXPECT_TRUE(owner.menu_bar_open(row.start));
        // The next menu opens from the owner's queue, once the first
        // menu's loop has ended.
        pump();
        std::vector<Menu*> expected = {bar.at(row.start)};
        if (row.next >= 0)
            expected.push_back(bar.at(row.next));
        EXPECT_EQ(owner.menus_seen, expected);
        EXPECT_EQ(menu_window_open_get(), nullptr);
        owner.menu_bar_set(nullptr);
        pump();
    }
}

} // namespace
} // namespace kx
