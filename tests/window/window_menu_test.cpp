// The window menu by window state and flags, the standard commands and
// where each goes, popups through the menu window's hook, and the menu
// bar's keys.

#include "platform/win/pf_win_taskbar.h"
#include "system/gdi/kx_tray.h"
#include "tests/window/framework_world.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kx {
namespace {

// A window that records what the standard commands ask of it.
class CommandWindow : public WindowBase {
public:
    // What was asked, in call order; the tests compare the whole list, so an extra call fails as
    // well as a missing one.
    std::vector<std::string> calls;
    void note(const std::string& s) { calls.push_back(s); }

    ~CommandWindow() override
    {
        // destroy below only takes notes, so the native window has to be taken down here. The user
        // data is cleared first so that messages sent during the destruction do not find a
        // half-destroyed object, and hwnd is zeroed so the base destructor has nothing left to
        // close.
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    bool maximized_set(bool on, uint32_t mode) override
    {
        // The mode is logged in decimal, so 32 with the 2 bit added reads as 34.
        note("maximized " + std::to_string(on) + " " + std::to_string(mode));
        return true;
    }
    bool minimized_set(bool on, uint32_t mode) override
    {
        note("minimized " + std::to_string(on) + " " + std::to_string(mode));
        return true;
    }
    void topmost_set(bool on) override { note("topmost " + std::to_string(on)); }
    void state_save_and_sync() override { note("sync"); }
    bool transparency_apply() override
    {
        note("transparency");
        return true;
    }
    void relayout_post() override { note("relayout"); }
    bool relayout_now() override
    {
        note("relayout now");
        return true;
    }
    void refresh() override { note("refresh"); }
    // Logged in whole percent, cut towards zero: 0.05 becomes 5 and -0.05 becomes -5.
    void resize_by_fraction(double f) override { note("resize " + std::to_string(int(f * 100))); }
    void position_default_apply() override { note("default position"); }
    void content_fit() override { note("fit"); }
    void capture_dialog() override { note("capture"); }
    void help_invoke() override { note("help"); }
    void frame_changed() override { note("frame changed"); }
    void frame_redraw_post() override { note("frame redraw"); }
    bool tray_minimize_guarded() override
    {
        note("tray");
        return true;
    }
    void keep_on_screen() override { note("keep on screen"); }
    void file_history_open(const String& entry) override
    {
        // A string without data is logged as empty, because building a std::string from a null
        // pointer is not allowed.
        note("history " + std::string(entry.data ? entry.data : ""));
    }
    bool destroy(uint32_t) override
    {
        // Notes the result as it stands at the call, which shows whether a command set it before
        // closing. Nothing is closed, so the window can still be inspected afterwards.
        note("destroy result " + std::to_string(result));
        return true;
    }
    bool key_down(int32_t key, uint32_t modifiers) override
    {
        note("key " + std::to_string(key) + " " + std::to_string(modifiers));
        return true;
    }
    void transient_state_cancel() override { note("cancel"); }
};

std::vector<int> ids_of(const Menu& m)
{
    std::vector<int> out;
    // Separators become 0, so an expected list shows where each section starts as well as which
    // commands it holds.
    for (int i = 0; i < m.count(); ++i)
        out.push_back(m.at(i)->is_separator() ? 0 : m.at(i)->command_id);
    return out;
}

class WindowMenuTest : public ::testing::Test {
protected:
    FrameworkWorld world;
};

// Each row compares the complete menu, order and separators included, so an option that shows up
// in the wrong state fails just like one that is missing.
TEST_F(WindowMenuTest, OptionsFollowTheWindowsStateAndFlags)
{
    struct Row {
        const char* note;
        uint64_t flags;
        uint32_t flags2;
        // Says which half a maximized window is snapped to: 2 drops 11401 from the menu and 4
        // drops 11402. The same bits come back in the command test below, where those ids ask for
        // modes 34 and 36, that is 32 + 2 and 32 + 4.
        uint32_t maximize_mode;
        bool exit;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {"a plain sizable window", 0, 0, 0, true,
         {0, 11518, 11371, 11523, 11199, 11133, 11401, 11402, 11134, 11137, 11201, 0, 11177, 11079, 0, 11140}},
        {"maximized: Unmaximize instead of Maximize, no centring or size steps", WINDOW_MAXIMIZED, 0, 0, true,
         {0, 11371, 11523, 11401, 11402, 11134, 11137, 11136, 0, 11177, 11079, 0, 11140}},
        {"snapped left: Maximize back, no second left", WINDOW_MAXIMIZED, 0, 0x02, true,
         {0, 11371, 11523, 11133, 11402, 11134, 11137, 11136, 0, 11177, 11079, 0, 11140}},
        {"snapped right", WINDOW_MAXIMIZED, 0, 0x04, true,
         {0, 11371, 11523, 11133, 11401, 11134, 11137, 11136, 0, 11177, 11079, 0, 11140}},
        {"minimized: only Unminimize and Exit", WINDOW_MINIMIZED, 0, 0, true, {0, 11188, 0, 11140}},
        {"a dialog has no Exit", WINDOW_NO_EXIT, 0, 0, true,
         {0, 11518, 11371, 11523, 11199, 11133, 11401, 11402, 11134, 11137, 11201, 0, 11177, 11079}},
        {"no Exit asked by the caller", 0, 0, 0, false,
         {0, 11518, 11371, 11523, 11199, 11133, 11401, 11402, 11134, 11137, 11201, 0, 11177, 11079}},
        {"no boxes and no check options; Enlarge and Shrink stay as commands",
         WINDOW_NO_MAXIMIZE_BOX | WINDOW_NO_MINIMIZE_BOX | WINDOW_NO_ENLARGE | WINDOW_NO_SHRINK,
         WINDOW2_NO_ABOVE_ALL_OPTION | WINDOW2_NO_BALLOON_OPTION, 0, true,
         {0, 11518, 11371, 11523, 11199, 11137, 11201, 0, 11140}},
        {"fixed size: nothing that moves or sizes", WINDOW_FIXED_SIZE, WINDOW2_NO_MAXIMIZE_OPTION, 0, true,
         {0, 11371, 11137, 0, 11177, 11079, 0, 11140}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Made anew for each row, so the flags of one row do not add to the next.
        CommandWindow w;
        ASSERT_NE(native_attach(w), 0u);
        w.flags_set(r.flags);
        w.flags2 |= r.flags2;
        w.maximize_mode = r.maximize_mode;
        Menu m;
        w.window_menu_fill(&m, r.exit);
        EXPECT_EQ(ids_of(m), r.expected);
    }
}

TEST_F(WindowMenuTest, CheckOptionsAreSortedBoundAndExtendedByTheWindow)
{
    class Extending : public CommandWindow {
    public:
        // Called while the menu is being filled and before the section is sorted, which is how an
        // option added here ends up among the standard ones.
        void window_menu_extend(Menu* menu) override { menu->option_add("Aardvark", 12001, nullptr, 0); }
    };
    Extending w;
    ASSERT_NE(native_attach(w), 0u);
    // The edge gap and transparency options are absent from the plain window's list in the test
    // above; these two fields bring them in.
    w.edge_gap_offered = 1;
    w.transparency_offered = 1;
    w.transparency = 30;
    w.above_all = 1;
    Menu m;
    w.window_menu_fill(&m, true);
    // Usable as the start of the section only because "Aardvark" sorts before the other texts
    // there.
    const int start = m.option_index(12001);
    ASSERT_GE(start, 0);
    // Sorted by text from the section's start: the window's own option too.
    std::vector<std::string> texts;
    for (int i = start; i < m.count() && !m.is_separator_at(i); ++i)
        texts.push_back(m.at(i)->text.data);
    EXPECT_EQ(texts, (std::vector<std::string>{"Aardvark", "Above all", "Balloon help disabled",
                                               "Edge gap disabled", "Transparency"}));
    // The option is bound to the window's field: it shows as checked because above_all is 1, and
    // unchecking it writes 0 back with no command run.
    MenuOption* above = m.option_get(11177);
    ASSERT_NE(above, nullptr);
    EXPECT_TRUE(above->checked_get());
    above->checked_set(false);
    EXPECT_EQ(w.above_all, 0);
    // This option is a submenu, so it is fetched by another call than the plain ones. With
    // transparency at 30 the check is on index 3, and choosing by value 70 writes 70 to the
    // window.
    MenuOption* transparency = m.submenu_option_find(11085);
    ASSERT_NE(transparency, nullptr);
    EXPECT_EQ(transparency->submenu->count(), 10);
    EXPECT_TRUE(transparency->submenu->at(3)->checked_get());
    transparency->submenu->choice_select(70, 0);
    EXPECT_EQ(w.transparency, 70);

    // Exit's shortcut by the window's wish.
    struct Row {
        uint32_t flags2;
        const char* text;
    };
    for (const Row& r : {Row{0, "E&xit\tCtrl+F4"}, Row{WINDOW2_EXIT_ESC, "E&xit\tEsc"},
                         Row{WINDOW2_EXIT_NO_SHORTCUT, "E&xit"}}) {
        SCOPED_TRACE(r.text);
        // Assigned, not or-ed in, so the Esc bit from one row does not survive into the next.
        w.flags2 = r.flags2;
        // A fresh menu each time, because the shortcut text is settled when the menu is filled.
        Menu e;
        w.window_menu_fill(&e, true);
        ASSERT_NE(e.option_get(COMMAND_EXIT), nullptr);
        EXPECT_STREQ(e.option_get(COMMAND_EXIT)->text.data, r.text);
    }
}

TEST_F(WindowMenuTest, OptionsShowTheWindowsCaptionButtonGlyphs)
{
    class Glyphs : public CommandWindow {
    public:
        // A field, unlike the fixed glyphs below, so the test can change it between two fills. A
        // close glyph of 1 leaves Exit with 0, while 7 is passed on as 7.
        int32_t close = 1;
        int32_t close_glyph() override { return close; }
        int32_t enlarge_glyph() override { return 40; }
        int32_t maximize_glyph() override { return 41; }
        int32_t minimize_glyph() override { return 42; }
        int32_t shrink_glyph() override { return 43; }
        int32_t restore_glyph() override { return 44; }
    };
    Glyphs w;
    ASSERT_NE(native_attach(w), 0u);
    struct Row {
        int id;
        int glyph;
    };
    Menu m;
    w.window_menu_fill(&m, true);
    for (const Row& r : {Row{11199, 40}, Row{11133, 41}, Row{11134, 42}, Row{11201, 43}, Row{COMMAND_EXIT, 0}}) {
        SCOPED_TRACE(r.id);
        ASSERT_NE(m.option_get(r.id), nullptr);
        EXPECT_EQ(m.option_get(r.id)->glyph, r.glyph);
    }
    w.close = 7;
    // Maximized, the window offers 11136, the option that carries the restore glyph; the first
    // menu has no such entry.
    w.flags_set(WINDOW_MAXIMIZED);
    Menu maximized;
    w.window_menu_fill(&maximized, true);
    EXPECT_EQ(maximized.option_get(11136)->glyph, 44);
    EXPECT_EQ(maximized.option_get(COMMAND_EXIT)->glyph, 7);
}

TEST_F(WindowMenuTest, DeveloperModeAddsTheDebugOptions)
{
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    developer_mode_set(true);
    Menu m;
    w.window_menu_fill(&m, false);
    // Turned off before anything is checked, because the mode is global and a failing check must
    // not leave it on for other tests. The menu already filled keeps its options, since the mode
    // matters only during the fill.
    developer_mode_set(false);
    for (int id : {11229, 11501, 11549, 11054})
        EXPECT_GE(m.option_index(id), 0) << id;
    Menu plain;
    w.window_menu_fill(&plain, false);
    EXPECT_EQ(plain.option_index(11229), -1);
}

// Shared with the plain function below, which has no object to store into, so tests clear it
// before they look.
std::vector<std::string> g_routed;

bool record_handler(WindowBase*, int id, uint32_t argument)
{
    g_routed.push_back(std::to_string(id));
    // The argument is added only when it is not 0: id 11348 with 7 is noted as "11348:7", and
    // 12345 with 0 as "12345".
    if (argument != 0)
        g_routed.back() += ":" + std::to_string(argument);
    // Reports the command as handled.
    return true;
}

TEST_F(WindowMenuTest, EachCommandIdReachesItsActionOrTheHandlers)
{
    command_handler_add(record_handler);
    struct Row {
        int id;
        uint32_t param;
        std::vector<std::string> calls;
        const char* routed; // what the global handlers saw, "" none
    };
    // A row names either the window's calls or the id the handlers saw. 11000 and 11508 have
    // neither: they are consumed without any visible effect. For 11223 the parameter packs a key:
    // the top three bits hold the modifiers and the low part the code, so (2 << 29) | 0x43 arrives
    // as key 67 with modifiers 2.
    const Row rows[] = {
        {11133, 0, {"maximized 1 32"}, ""},
        {11136, 0, {"maximized 0 32"}, ""},
        {11401, 0, {"maximized 1 34"}, ""},
        {11402, 0, {"maximized 1 36"}, ""},
        {11134, 0, {"minimized 1 32"}, ""},
        {11188, 0, {"minimized 0 32"}, ""},
        {11413, 0, {"minimized 0 1"}, ""},
        {11135, 0, {"tray"}, ""},
        {11177, 0, {"topmost 1", "sync"}, ""},
        {11079, 0, {"sync"}, ""},
        {11085, 0, {"transparency"}, ""},
        {11088, 0, {"relayout"}, ""},
        {11112, 0, {"relayout now"}, ""},
        {11137, 0, {"refresh"}, ""},
        {11199, 0, {"resize 5"}, ""},
        {11201, 0, {"resize -5"}, ""},
        {11523, 0, {"default position"}, ""},
        {11531, 0, {"sync", "relayout"}, ""},
        {11532, 0, {"fit"}, ""},
        {11371, 0, {"capture"}, ""},
        {11377, 0, {"help"}, ""},
        {11316, 0, {"cancel"}, ""},
        {11541, 0, {"frame changed"}, ""},
        {11549, 0, {"keep on screen"}, ""},
        {11021, 0, {"destroy result 1"}, ""},
        {11022, 0, {"destroy result 0"}, ""},
        {11140, 0, {"destroy result 0"}, ""},
        {11223, (2u << 29) | 0x43, {"key 67 2"}, ""},
        {11000, 0, {}, ""},
        {11508, 0, {}, ""},
        {COMMAND_CONTACT, 0, {}, "11342"},
        {COMMAND_UPDATE_CHECK_HOOK, 7, {}, "11348:7"},
        {12345, 0, {}, "12345"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        CommandWindow w;
        ASSERT_NE(native_attach(w), 0u);
        // Gives 11177 a value to pass on, which is why its row expects "topmost 1" before the
        // sync.
        w.above_all = 1;
        // Neither 0 nor 1, so the row for 11021 can show 1 only if the command wrote it before
        // calling destroy.
        w.result = 5;
        if (r.id == 11022 || r.id == 11140)
            w.result = 0;
        // Set for each command, though only the row for 11532 checks it: that command has to clear
        // the pending fit as well as carry it out.
        w.flags2 |= WINDOW2_FIT_PENDING;
        g_routed.clear();
        w.command_run(uint32_t(r.id), r.param);
        EXPECT_EQ(w.calls, r.calls);
        EXPECT_EQ(g_routed.empty() ? std::string() : g_routed[0], r.routed);
        if (r.id == 11532) {
            EXPECT_FALSE(w.flags2 & WINDOW2_FIT_PENDING);
        }
    }
}

TEST_F(WindowMenuTest, HistoryEntriesNeverReachCommand)
{
    command_handler_add(record_handler);
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    // Ids map to entries by position. 11024 opens the second one, so the list starts at 11023, and
    // with two entries 11025 is the first id past its end.
    w.dynamic_commands.add(String::from_cstr("/tmp/first.txt"));
    w.dynamic_commands.add(String::from_cstr("/tmp/second.txt"));
    g_routed.clear();
    w.command_run(11024, 0);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"history /tmp/second.txt"}));
    EXPECT_TRUE(g_routed.empty());
    // Past the last entry the id is an ordinary command.
    w.command_run(11025, 0);
    EXPECT_EQ(g_routed, (std::vector<std::string>{"11025"}));
}

// The menu window stand-in: remembers what it was asked to show and
// chooses the option the test names.
struct PopupProbe {
    int opened = 0;
    // Kept to compare addresses, showing which menu was opened; the contents are copied to ids
    // instead.
    Menu* menu = nullptr;
    // Stored apart from the point, because a missing point is recorded as a default one and could
    // not be told from a real point by its value.
    bool had_point = false;
    Point at;
    bool owned = false;
    Rect anchor;
    uint32_t flags = 0;
    // The id to pick, or 0 to close the menu without a choice.
    int choose = 0;
    // Copied while the menu is up, because the window menu loses its standard options again as
    // soon as the popup ends.
    std::vector<int> ids;
} g_popup;

// Takes the menu window's place behind the hook and returns at once, so popup_menu_show runs its
// whole path, including what it does with the choice, without any user input.
MenuOption* popup_probe(WindowBase* window, const Point* at, const Rect* anchor, Menu* menu, uint32_t flags, Control*)
{
    ++g_popup.opened;
    g_popup.menu = menu;
    g_popup.had_point = at != nullptr;
    g_popup.at = at ? *at : Point();
    // Has to be asked from in here: the ownership lasts only while the popup is open, and a test
    // sees false once the call has returned.
    g_popup.owned = popup_menu_owned_by(window);
    g_popup.anchor = anchor ? *anchor : Rect();
    g_popup.flags = flags;
    g_popup.ids.clear();
    for (int i = 0; i < menu->count(); ++i)
        g_popup.ids.push_back(menu->at(i)->command_id);
    EXPECT_TRUE(popup_menu_is_open());
    // Answers an option inside the caller's own menu, or null when the menu does not hold the id,
    // which the caller sees as nothing chosen.
    return g_popup.choose ? menu->option_find(g_popup.choose) : nullptr;
}

class PopupTest : public WindowMenuTest {
protected:
    PopupTest()
    {
        // The probe is global, so the choice and counts of the previous test are wiped before the
        // hook goes in.
        g_popup = PopupProbe();
        popup_menu_open_set(popup_probe);
    }
    // Runs before the base fixture takes the world down, so the hook is gone by then.
    ~PopupTest() override { popup_menu_open_set(nullptr); }
};

// The first posted command of the thread's queue, 0 when none.
uint32_t posted_command()
{
    PfMsg m;
    // Messages are removed but not dispatched, so a posted command is seen without being carried
    // out. Whatever came before it is thrown away, and later messages stay queued for the next
    // call.
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
        if (m.message == PF_WM_COMMAND)
            return uint32_t(m.wparam);
    return 0;
}

TEST_F(PopupTest, WithoutTheMenuWindowNothingOpensAndNothingIsChosen)
{
    // Undoes the hook that the fixture's constructor has just installed.
    popup_menu_open_set(nullptr);
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    Menu m;
    m.option_add("One", 100, nullptr, 0);
    Point at(5, 5);
    EXPECT_EQ(w.popup_menu_show(&at, &m, POPUP_RUN_CHOICE, nullptr), nullptr);
    EXPECT_FALSE(w.popup_open);
    EXPECT_EQ(posted_command(), 0u);
}

TEST_F(PopupTest, AChosenOptionIsPostedAndTheWindowMenuIsCutBack)
{
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    // Goes into the window's permanent menu, ahead of the standard options, which are added only
    // while the menu is shown.
    w.window_menu_option_add("Own option", 12002, nullptr, 0);
    EXPECT_EQ(w.window_menu_option_add("", 12003, nullptr, 0), nullptr);
    // 20000 lies above 18025, the highest id that command_id_valid accepts.
    EXPECT_EQ(w.window_menu_option_add("Bad id", 20000, nullptr, 0), nullptr);
    g_popup.choose = 11137;
    w.flags2 |= WINDOW2_WINDOW_MENU_ANYWHERE;
    // Used to get a point that is surely inside the client area, 2 pixels in from its corner,
    // where the menu opens only for a window that offers it anywhere.
    const Rect c = w.client_rect_screen_get();
    w.window_menu_popup(false, c.left + 2, c.top + 2);
    EXPECT_EQ(g_popup.opened, 1);
    EXPECT_EQ(g_popup.menu, &w.window_menu);
    EXPECT_EQ(g_popup.ids.front(), 12002);
    EXPECT_EQ(g_popup.ids.back(), COMMAND_EXIT);
    EXPECT_EQ(g_popup.flags & POPUP_RUN_CHOICE, POPUP_RUN_CHOICE);
    // Back to the window's own option alone. Without this cut a second popup would show the
    // standard options twice.
    EXPECT_EQ(w.window_menu.count(), 1);
    EXPECT_FALSE(w.window_menu_building);
    EXPECT_FALSE(w.popup_open);
    EXPECT_EQ(posted_command(), 11137u);

    // A right click in the client area opens it there only for a window
    // that offers it anywhere, and never with Shift or Ctrl held.
    EXPECT_FALSE(w.on_right_click_default(Point(3, 3), 0x8));
    EXPECT_EQ(g_popup.opened, 1);
    EXPECT_TRUE(w.on_right_click_default(Point(3, 3), 0));
    EXPECT_EQ(g_popup.opened, 2);
    // The probe still picks 11137, so this popup posts it again. Reading it here also empties the
    // queue for the check that nothing is posted at the end.
    EXPECT_EQ(posted_command(), 11137u);

    // In the client area nothing opens unless the window asks for it.
    w.flags2 &= ~WINDOW2_WINDOW_MENU_ANYWHERE;
    w.window_menu_popup(false, c.left + 2, c.top + 2);
    EXPECT_FALSE(w.on_right_click_default(Point(3, 3), 0));
    EXPECT_EQ(g_popup.opened, 2);
    EXPECT_EQ(posted_command(), 0u);
}

TEST_F(PopupTest, TheCaptionIconOpensTheWindowMenuAtItsCorner)
{
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    // In window coordinates, so the screen points below add the window's left and top. An offset
    // of 10,10 lies within 4 to 19 and 3 to 18; an offset of 30 is past the right edge.
    w.caption_icon_rect = Rect(4, 3, 19, 18);
    const Rect r = w.rect_get();
    EXPECT_TRUE(w.point_in_caption_icon(Point(r.left + 10, r.top + 10)));
    EXPECT_FALSE(w.point_in_caption_icon(Point(r.left + 30, r.top + 10)));
    // The left and bottom edges count as inside.
    EXPECT_TRUE(w.point_in_caption_icon_rect(Point(4, 18)));
    // The bottom left corner of the icon, 4 across and 18 down from the window's corner, so the
    // menu hangs below the icon and does not cover it.
    const Point corner = w.caption_icon_point_screen();
    EXPECT_EQ(corner.x, r.left + 4);
    EXPECT_EQ(corner.y, r.top + 18);
    w.window_menu_show_at_icon();
    ASSERT_EQ(g_popup.opened, 1);
    EXPECT_TRUE(g_popup.had_point);
    EXPECT_EQ(g_popup.at.x, corner.x);
    EXPECT_EQ(g_popup.at.y, corner.y);
    EXPECT_TRUE(g_popup.owned);
    EXPECT_FALSE(popup_menu_owned_by(&w));
    // From the keyboard it opens there too, wherever the window is.
    w.window_menu_open(Point(0, 0), true);
    ASSERT_EQ(g_popup.opened, 2);
    EXPECT_EQ(g_popup.at.x, corner.x);
    EXPECT_EQ(g_popup.flags & POPUP_KEYBOARD, POPUP_KEYBOARD);
}

TEST_F(PopupTest, ACommandOptionPostsItsParameterWithIt)
{
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    Menu m;
    m.command_option_add("Second menu", 11419, 1);
    g_popup.choose = 11419;
    Point at(1, 1);
    ASSERT_NE(w.popup_menu_show(&at, &m, POPUP_RUN_CHOICE, nullptr), nullptr);
    PfMsg msg;
    bool seen = false;
    // Written out here because posted_command returns only the id, and this test needs the value
    // that travels in lparam.
    while (pf_peek_message(&msg, 0, 0, 0, PF_PM_REMOVE))
        if (msg.message == PF_WM_COMMAND && msg.wparam == 11419) {
            EXPECT_EQ(msg.lparam, 1);
            seen = true;
        }
    EXPECT_TRUE(seen);
    // Finds the option by command id and changes its stored value; an id that the menu lacks
    // answers false.
    EXPECT_TRUE(m.option_value_set(11419, 5));
    EXPECT_EQ(m.at(0)->value, 5);
    EXPECT_FALSE(m.option_value_set(1, 5));
}

TEST_F(PopupTest, AKeystrokeOptionGoesToTheKeyPath)
{
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    Menu m;
    // The key code and then its modifiers; 0x56 is 86 in the expected call.
    const int key[2] = {0x56, 2};
    m.keystroke_option_add("Paste", key, nullptr);
    // A keystroke option is found under its key code, not under a command id.
    g_popup.choose = 0x56;
    Point at(1, 1);
    EXPECT_NE(w.popup_menu_show(&at, &m, POPUP_RUN_CHOICE, nullptr), nullptr);
    // The key has already arrived when popup_menu_show returns, with no message read in between,
    // unlike a command option, which is posted.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"key 86 2"}));
}

TEST_F(PopupTest, TheMenuBarOpensByIndexByKeyAndWraps)
{
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    MenuBar bar;
    Menu* file = bar.menu_append("&File", nullptr);
    file->option_add("&Open", 100, nullptr, 0);
    // Placed by hand so the hit tests have known numbers: x 10 falls in 0 to 29, x 40 in 30 to 79,
    // and x 90 beyond both.
    file->bar_rect = Rect(0, 20, 29, 35);
    Menu* window = WindowBase::window_menu_add(&bar);
    window->bar_rect = Rect(30, 20, 79, 35);
    w.menu_bar_set(&bar);
    EXPECT_EQ(w.menu_bar, &bar);
    EXPECT_EQ(w.menu_bar_item_at(Point(10, 25)), 0);
    EXPECT_EQ(w.menu_bar_item_at(Point(40, 25)), 1);
    EXPECT_EQ(w.menu_bar_item_at(Point(90, 25)), -1);
    EXPECT_EQ(std::string(w.menu_bar_item_title(1).data), "&Window");

    // Alt+W: the "&Window" menu, filled with the window's options and shown
    // beside its title on the screen.
    EXPECT_TRUE(w.menu_bar_key('w', 0));
    EXPECT_EQ(g_popup.opened, 1);
    EXPECT_EQ(g_popup.menu, window);
    EXPECT_FALSE(g_popup.had_point);
    // A copy, because the conversion to screen coordinates changes the rectangle it is given.
    Rect expected = window->bar_rect;
    w.rect_window_to_screen(expected);
    EXPECT_EQ(g_popup.anchor.left, expected.left);
    EXPECT_EQ(g_popup.anchor.bottom, expected.bottom);
    EXPECT_NE(std::find(g_popup.ids.begin(), g_popup.ids.end(), 11137), g_popup.ids.end());
    // No Exit in a menu-bar window menu.
    EXPECT_EQ(std::find(g_popup.ids.begin(), g_popup.ids.end(), COMMAND_EXIT), g_popup.ids.end());
    // No title stays highlighted once the menu has closed.
    EXPECT_EQ(w.menu_bar_hot, -1);

    // Neither an unknown letter nor an index past the two menus opens anything, so the count of
    // popups does not move here.
    EXPECT_FALSE(w.menu_bar_key('q', 0));
    EXPECT_FALSE(w.menu_bar_open(5));
    // Only the File menu holds this option. The Window popup therefore ends without a choice, and
    // the one command found in the queue comes from the File popup.
    g_popup.choose = 100;
    EXPECT_TRUE(w.menu_bar_open_next(-1)); // from none: wraps to the last
    EXPECT_EQ(g_popup.menu, window);
    EXPECT_TRUE(w.menu_bar_open_by_key('F'));
    EXPECT_EQ(g_popup.menu, file);
    EXPECT_EQ(posted_command(), 100u);

    // Command 11419 opens the bar's menu by index.
    w.command_run(11419, 0);
    EXPECT_EQ(g_popup.opened, 4);
    // Detached because bar was declared after w and so is destroyed first; w must not keep a
    // pointer to it.
    w.menu_bar_set(nullptr);
}

TEST_F(WindowMenuTest, DisablingCloseAndGlobalShortcuts)
{
    CommandWindow w;
    ASSERT_NE(native_attach(w), 0u);
    EXPECT_FALSE(w.close_disabled());
    w.system_menu_disable_close();
    EXPECT_TRUE(w.close_disabled());

    // The main window's taskbar button brings the taskbar's list up, so
    // the progress display reaches that button.
    main_window_set(&w);
    main_window_handle_set(w.hwnd);
    w.on_taskbar_button_created();
    EXPECT_TRUE(taskbar_progress_busy());
    EXPECT_EQ(pf_taskbar_progress_get(w.hwnd).state, PF_TBPF_INDETERMINATE);
    // Cleared while w still exists, so the global pointer does not outlast the local window.
    main_window_set(nullptr);

    // The framework's start registered the interface hot keys.
    EXPECT_EQ(shortcut_global_find(0x10000015, 0), 11121);
    EXPECT_EQ(shortcut_global_find(0x10000016, 2), 11099);
    EXPECT_EQ(shortcut_global_find(0x10000016, 1), 0);
    // Empties the queue first, so the command read below can come only from the shortcut.
    FrameworkWorld::drain();
    // The shortcut posts its command to the window and does not run it on the spot. An
    // unregistered key or a null window answers false.
    EXPECT_TRUE(shortcut_global_run(&w, 0x10000015, 2));
    EXPECT_EQ(posted_command(), 11098u);
    EXPECT_FALSE(shortcut_global_run(&w, 0x41, 0));
    EXPECT_FALSE(shortcut_global_run(nullptr, 0x10000015, 2));
    // Valid ids run from 1 to 18025, both ends included; 0 is kept free to mean no command.
    EXPECT_TRUE(command_id_valid(1));
    EXPECT_TRUE(command_id_valid(18025));
    EXPECT_FALSE(command_id_valid(0));
    EXPECT_FALSE(command_id_valid(18026));
}

} // namespace
} // namespace kx
