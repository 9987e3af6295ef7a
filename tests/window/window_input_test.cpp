// Keyboard and mouse input of a framework window: keys pressed as a
// keyboard reports them, through the queue, TranslateMessage and the
// window procedure, to the framework's key codes and the route they take;
// shortcut tables; the built-in keys; clicks and double clicks on a test
// clock; the drag start; the wheel's way to the deepest child.

#include "tests/window/framework_world.h"
#include "tests/window/key_text.h"

#include "draw/kx_skin.h"
#include "files/ops/kx_file_ops.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_mouse.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "system/input/kx_input.h"
#include "window/kx_position_text.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"
#include "window/kx_window_proc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kx {
namespace {

// Masks the modifiers to their low three bits, which the expected routes show as Shift 1, Ctrl 2
// and Alt 4, so Ctrl+Shift+A reads "key(A,3)". Any higher bits are dropped and cannot disturb the
// comparison.
std::string key_note(const char* what, uint32_t code, uint32_t modifiers)
{
    return std::string(what) + "(" + key_text(code) + "," + std::to_string(modifiers & 7) + ")";
}

// A window that writes down the route each key takes.
class KeyWindow : public WindowBase {
public:
    std::vector<std::string> route;
    // With the default 0, on_key declines every key that has a code, so a key goes on to the
    // shortcuts, the built-in keys and the fallback.
    uint32_t takes_code = 0;       // on_key takes this code
    // Joins the entries with one space and no space at the front; an empty route gives an empty
    // string, which is what a key that reaches no handler must leave.
    std::string joined() const
    {
        std::string out;
        for (const std::string& s : route)
            out += (out.empty() ? "" : " ") + s;
        return out;
    }
    // Writes the note before deciding, so a taken key is still seen. Returning true ends the
    // route: with takes_code 'T', Ctrl+T leaves "key(T,2) up(T,2)" without a fallback.
    bool on_key(uint32_t code, uint32_t modifiers) override
    {
        route.push_back(key_note("key", code, modifiers));
        return code == takes_code;
    }
    bool on_key_unhandled(uint32_t code, uint32_t modifiers) override
    {
        route.push_back(key_note("fallback", code, modifiers));
        return false;
    }
    bool on_key_up(uint32_t code, uint32_t modifiers) override
    {
        route.push_back(key_note("up", code, modifiers));
        return false;
    }
    // Commands are written down and not carried out, apart from the frame repaint, which goes on
    // to the base class. A test can therefore bind any id without its effect.
    void command_dispatch(uint32_t id, LPARAM lparam) override
    {
        // The frame's repaint after a focus change is not a key's doing.
        if (id == COMMAND_FRAME_REPAINT)
            return WindowBase::command_dispatch(id, lparam);
        route.push_back("command " + std::to_string(id));
    }
    // Returning true reports the menu as opened, so Alt+X ends here with no fallback. The cast
    // through uint8_t keeps a negative char from being widened to a huge code.
    bool menu_bar_open_by_key(char c) override
    {
        route.push_back("menu " + key_text(uint32_t(uint8_t(c))));
        return true;
    }
    // The "?" stands for an opening that did not come from the keyboard; no expected route holds
    // it, so such a call fails the row.
    void window_menu_open(Point, bool keyboard) override { route.push_back(keyboard ? "window menu" : "?"); }
    void refresh() override { route.push_back("refresh"); }
    // Only the sign of the fraction is kept, and the window is not resized: the tests check which
    // way the key goes, not by how much.
    void resize_by_fraction(double f) override { route.push_back(f > 0 ? "enlarge" : "shrink"); }
    // The scale is written as a whole percentage, so 1.0 becomes "capture 100". Returning true
    // reports a successful capture without touching the clipboard.
    bool capture_to_clipboard(uint32_t, double scale) override
    {
        route.push_back("capture " + std::to_string(int(scale * 100)));
        return true;
    }
    void capture_dialog() override { route.push_back("capture dialog"); }
    void on_interface_reset() override { route.push_back("interface reset"); }
};

class InputTest : public ::testing::Test {
protected:
    // The key state is shared by the whole process; a modifier left down by an earlier test would
    // change the codes and modifiers of this one.
    void SetUp() override { pf_key_state_reset(); }
    void TearDown() override
    {
        pf_key_state_reset();
        alt_typing_set(false);
        FrameworkWorld::drain();
    }
    // Keys as the keyboard reports them: a positive code goes down, a
    // negative one comes up; every key is taken through the queue.
    static void keys(std::initializer_list<int> sequence)
    {
        for (int k : sequence) {
            // The sign only carries the direction, so it is removed before the code is used:
            // -PF_VK_F7 becomes the release of PF_VK_F7.
            const uint32_t vk = uint32_t(k < 0 ? -k : k);
            // The keypad's navigation keys come without the extended flag,
            // the separate ones with it.
            pf_input_key(vk, 0, k > 0, false);
            // Pumping after each key lets the window handle it while the modifiers are still as
            // they were at that moment. Keys that should pile up in the queue must be sent with
            // pf_input_key directly.
            messages_pump();
        }
        messages_pump();
    }
    // A table row's fresh start: the last row's window was the main one,
    // and its close ended the loop.
    static void row_start()
    {
        FrameworkWorld::drain();
        quit_request_clear();
        pf_key_state_reset();
    }
    // Num Lock is a toggle, so a press is sent only when the state differs from the one wanted; a
    // call for the present state does nothing. The press and the release go together, so the key
    // is not left down.
    static void num_lock(bool on)
    {
        if (num_lock_on() != on) {
            pf_input_key(PF_VK_NUMLOCK, 0x45, true, true);
            pf_input_key(PF_VK_NUMLOCK, 0x45, false, true);
            messages_pump();
        }
    }
    // Constructed before SetUp and destroyed after TearDown, so it is there for the whole test,
    // including the drain at the end.
    FrameworkWorld world;
};

// Signed ints, because a release is written as the negated code, such as -CTRL.
constexpr int CTRL = PF_VK_CONTROL, SHIFT = PF_VK_SHIFT, ALT = PF_VK_MENU;

TEST_F(InputTest, KeySequencesTakeTheirRoute)
{
    // One keyboard scenario: positive codes in keys are presses, negated ones releases. The route
    // is compared as a whole, so a missing, additional or reordered step fails the row.
    struct Row {
        const char* note;
        bool num_lock;
        std::vector<int> keys;
        const char* route;
    };
    // A key released while Alt is held is a system key: the system sees
    // it, the window's key-up operation does not.
    const Row rows[] = {
        {"a typed letter comes once, as its character", false, {'A', -'A'}, "key(a,0) fallback(a,0) up(a,0)"},
        {"Ctrl+A is the capital with Ctrl", false, {CTRL, 'A', -'A', -CTRL}, "key(A,2) fallback(A,2) up(A,2)"},
        {"Ctrl+Shift+A", false, {CTRL, SHIFT, 'A', -'A', -SHIFT, -CTRL}, "key(A,3) fallback(A,3) up(A,3)"},
        {"Ctrl+Shift+1 is the unshifted digit", false, {CTRL, SHIFT, '1', -'1', -SHIFT, -CTRL},
         "key(1,3) fallback(1,3) up(1,3)"},
        {"Shift+1 types the shifted character", false, {SHIFT, '1', -'1', -SHIFT},
         "key(!,1) fallback(!,1) up(!,1)"},
        {"keypad 7 without Num Lock is Home", false, {PF_VK_HOME, -PF_VK_HOME},
         "key(Home,0) fallback(Home,0) up(Home,0)"},
        {"keypad 7 with Num Lock types 7", true, {PF_VK_NUMPAD7, -PF_VK_NUMPAD7}, "key(7,0) fallback(7,0)"},
        {"Shift+keypad 7 with Num Lock is Home with Shift", true, {SHIFT, PF_VK_HOME, -PF_VK_HOME, -SHIFT},
         "key(Home,1) fallback(Home,1) up(Home,1)"},
        {"Ctrl+keypad 7 is the keypad key", true, {CTRL, PF_VK_NUMPAD7, -PF_VK_NUMPAD7, -CTRL},
         "key(Pad7,2) fallback(Pad7,2) up(Pad7,2)"},
        {"Enter is a key, not a character", false, {PF_VK_RETURN, -PF_VK_RETURN},
         "key(Enter,0) fallback(Enter,0) up(Enter,0)"},
        {"F7 alone", false, {PF_VK_F7, -PF_VK_F7}, "key(F7,0) fallback(F7,0) up(F7,0)"},
        {"Print Screen counts on its release only", false, {PF_VK_SNAPSHOT, -PF_VK_SNAPSHOT},
         "key(PrtScr,0) capture dialog fallback(PrtScr,0)"},
        {"Alt+F5 refreshes", false, {ALT, PF_VK_F5, -PF_VK_F5, -ALT}, "key(F5,4) refresh"},
        {"Alt+Space opens the window menu", false, {ALT, ' ', -' ', -ALT}, "key(Space,4) window menu"},
        {"Alt+X with a menu bar opens its menu", false, {ALT, 'X', -'X', -ALT}, "key(X,4) menu X"},
        {"Alt+keypad digits open no menu, nor does a digit typed with them", true,
         {ALT, PF_VK_NUMPAD0, -PF_VK_NUMPAD0, PF_VK_NUMPAD2, -PF_VK_NUMPAD2, '3', -'3', -ALT},
         "key(Pad0,4) key(Pad2,4) key(3,4)"},
        {"after Alt is released, Alt+digit opens the menu again", true,
         {ALT, PF_VK_NUMPAD0, -PF_VK_NUMPAD0, -ALT, ALT, '3', -'3', -ALT},
         "key(Pad0,4) key(3,4) menu 3"},
        {"Shift+F6 enlarges, Shift+F7 shrinks", false, {SHIFT, PF_VK_F6, -PF_VK_F6, PF_VK_F7, -PF_VK_F7, -SHIFT},
         "key(F6,1) enlarge up(F6,1) key(F7,1) shrink up(F7,1)"},
        {"Ctrl+Alt+F5 captures at scale 1", false, {CTRL, ALT, PF_VK_F5, -PF_VK_F5, -ALT, -CTRL},
         "key(F5,6) capture 100 up(F5,6)"},
        {"Ctrl+Alt+Shift+F5 resets the interface: the settings' defaults re-lay the window out", false,
         {CTRL, ALT, SHIFT, PF_VK_F5, -PF_VK_F5, -SHIFT, -ALT, -CTRL},
         "key(F5,7) command 11112 interface reset up(F5,7)"},
        {"Shift+Ctrl+F5 has no built-in meaning", false, {SHIFT, CTRL, PF_VK_F5, -PF_VK_F5, -CTRL, -SHIFT},
         "key(F5,3) fallback(F5,3) up(F5,3)"},
        {"a key the tables do not hold reaches the system", false, {PF_VK_LWIN, -PF_VK_LWIN}, ""},
    };
    MenuBar bar; // only its presence is read
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        row_start();
        // A new window for each row, so its route starts empty and nothing the last row did to its
        // window carries over.
        KeyWindow w;
        ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
        w.menu_bar = &bar;
        // Keys go to the window with the focus; without it the row would compare a route that
        // could never have been written.
        ASSERT_EQ(pf_get_focus(), w.hwnd);
        // Set once the window exists and before the row's own keys. The expected routes hold no
        // entry for the Num Lock key itself.
        num_lock(row.num_lock);
        for (int k : row.keys) {
            pf_input_key(uint32_t(k < 0 ? -k : k), 0, k > 0, false);
            messages_pump();
        }
        std::string route = row.route;
        // The reset loads the default skin: installed as a file, its style
        // values are applied as well, which re-lays the window out once more.
        const std::string reset = "command 11112 interface reset";
        // With the skin file present, the reset row expects "key(F5,7) command 11112 command 11112
        // interface reset up(F5,7)", one command more than its table text. The other rows do not
        // contain the searched text and stay as written. The data pointer is tested before it is
        // used as a path.
        const String default_skin = skin_path(skin_default_name());
        if (route.find(reset) != std::string::npos && default_skin.data && path_exists(default_skin.data)) {
            std::string twice = "command 11112 ";
            twice += reset;
            route.replace(route.find(reset), reset.size(), twice);
        }
        EXPECT_EQ(w.joined(), route);
        // The bar belongs to the test and serves every row, so the window lets go of it before it
        // is destroyed at the end of the row.
        w.menu_bar = nullptr;
        // Keypad digits typed with Alt keep later digits from opening a menu; clearing the state
        // here keeps that from reaching the next row.
        alt_typing_set(false);
    }
    // The toggle outlasts the rows, so it is switched off for the tests that follow.
    num_lock(false);
}

// Shows the order by giving each stage a key of its own: S is in the window's table, G in the
// global one, T is taken by on_key and Q is bound nowhere and falls through to the fallback.
// on_key sees all four first.
TEST_F(InputTest, OnKeyThenShortcutsThenGlobalThenBuiltIns)
{
    KeyWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
    ASSERT_TRUE(shortcut_add(w.shortcuts, 'S', KEY_MOD_CTRL, 11234));
    shortcut_global_add('G', KEY_MOD_CTRL, 11235);
    w.takes_code = 'T';
    keys({CTRL, 'S', -'S', 'G', -'G', 'T', -'T', 'Q', -'Q', -CTRL});
    EXPECT_EQ(w.joined(), "key(S,2) command 11234 up(S,2) key(G,2) command 11235 up(G,2) key(T,2) up(T,2) "
                          "key(Q,2) fallback(Q,2) up(Q,2)");
    // The window's own binding of a built-in key comes first.
    w.route.clear();
    ASSERT_TRUE(shortcut_add(w.shortcuts, KEY_F5, KEY_MOD_ALT, 11300));
    // Unbound, Alt+F5 writes "refresh", as the route table shows. Here the command stands in its
    // place, so the window's table is asked before the built-in keys. The release comes while Alt
    // is held and leaves no "up".
    keys({ALT, PF_VK_F5, -PF_VK_F5, -ALT});
    EXPECT_EQ(w.joined(), "key(F5,4) command 11300");
}

// Kept outside the test because the hooks are lambdas without captures and can only reach state
// that lives at this level.
WindowBase* g_balloon_owner = nullptr;
int g_balloon_hides = 0;

TEST_F(InputTest, ABalloonOrAnOpenMenuTakesTheKeysFirst)
{
    KeyWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
    // Serves only as a second owner: first of the balloon, then as the popup menu's window. It
    // gets no style here, and the keys are still sent to w.
    KeyWindow other;
    // The balloon shows for this window: the key only hides it.
    g_balloon_owner = &w;
    g_balloon_hides = 0;
    balloon_help_owner_set([] { return g_balloon_owner; });
    // Hiding also clears the owner, so the next key finds no balloon. That is why the release of
    // F2 leaves the count at 1 and reaches the window.
    balloon_help_hide_set([] {
        ++g_balloon_hides;
        g_balloon_owner = nullptr;
    });
    keys({PF_VK_F2, -PF_VK_F2});
    EXPECT_EQ(g_balloon_hides, 1);
    EXPECT_EQ(w.joined(), "up(F2,0)") << "the press went to the balloon, the release is the window's";
    // Shown for another window: hidden, and the key goes on.
    w.route.clear();
    g_balloon_owner = &other;
    keys({'C', -'C'});
    EXPECT_EQ(g_balloon_hides, 2);
    EXPECT_EQ(w.joined(), "key(c,0) fallback(c,0) up(c,0)");
    // Both hooks are taken out again, so that keys in the rest of this test and in later tests no
    // longer call them.
    balloon_help_owner_set(nullptr);
    balloon_help_hide_set(nullptr);

    // An open popup menu takes the presses of every other window.
    w.route.clear();
    popup_menu_window_set(&other);
    keys({PF_VK_DOWN, -PF_VK_DOWN});
    // The menu window declined the key in both handlers, yet the press does not go back to w: an
    // open menu keeps what it does not use.
    EXPECT_EQ(other.joined(), "key(Down,0) fallback(Down,0)");
    EXPECT_EQ(w.joined(), "up(Down,0)");
    // Must be cleared before the test returns, because other is a local and the registered pointer
    // would outlive it.
    popup_menu_window_set(nullptr);
}

// Covers the limits of a binding, its replacement and its lookup. Ids 0 and 20000 are refused and
// leave no entry behind, while 18025, the upper limit, is still accepted.
TEST_F(InputTest, ShortcutTables)
{
    ShortcutTable t;
    EXPECT_FALSE(shortcut_add(t, KEY_F5, 0, 20000)) << "ids above 18025 cannot be bound";
    EXPECT_FALSE(shortcut_add(t, KEY_F5, 0, 0));
    EXPECT_EQ(shortcut_find(t, KEY_F5, 0), nullptr);
    EXPECT_TRUE(shortcut_add(t, KEY_F5, 0, 18025));
    EXPECT_TRUE(shortcut_add(t, KEY_F5, 0, 11000));
    ASSERT_NE(shortcut_find(t, KEY_F5, 0), nullptr);
    EXPECT_EQ(*shortcut_find(t, KEY_F5, 0), 11000) << "the last binding wins";
    EXPECT_TRUE(shortcut_add(t, 'K', KEY_MOD_CTRL, 11000)) << "one command, two keys";
    // Three successful calls leave two entries: the second F5 binding replaced 18025 with 11000 in
    // place, and Ctrl+K added its own entry for the same command.
    EXPECT_EQ(t.count, 2);
    shortcut_add_f1_help(t);
    ASSERT_NE(shortcut_find(t, KEY_F1, 0), nullptr);
    EXPECT_EQ(*shortcut_find(t, KEY_F1, 0), 11377);
    EXPECT_EQ(shortcut_find(t, KEY_F1, KEY_MOD_SHIFT), nullptr) << "the mask must match exactly";
    // Shows how a key is packed into 64 bits: the code 0x10000011 in the upper half and the
    // modifiers, here 2, in the lower. Both must match for a lookup to succeed.
    EXPECT_EQ(shortcut_key(KEY_F7, 2), 0x1000001100000002ull);
    // Only keyboard modifiers count. The state word also carries mouse buttons, and those alone
    // must not look like a held modifier.
    EXPECT_TRUE(key_modifiers_any(KEY_MOD_ALT | INPUT_LEFT));
    EXPECT_FALSE(key_modifiers_any(INPUT_LEFT | INPUT_RIGHT));

    struct Name {
        uint32_t code;
        const char* name;
    };
    const Name names[] = {{KEY_INSERT, "Ins"}, {KEY_PAGE_DOWN, "PgDn"}, {KEY_BACKSPACE, "Bkspc"},
                          {KEY_BREAK, "Pause"}, {KEY_F1, "F1"},      {KEY_F12, "F12"},
                          {KEY_PRINT_SCREEN, "PrtScr"}, {KEY_SPACE, "Space"}};
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        ASSERT_NE(key_name_find(n.code), nullptr);
        EXPECT_STREQ(key_name_find(n.code)->name, n.name);
    }
    // Plain characters have no entry in the name table, and neither has the keypad's plus, so
    // callers must expect a null result.
    EXPECT_EQ(key_name_find('a'), nullptr);
    EXPECT_EQ(key_name_find(KEY_PAD_ADD), nullptr);
}

TEST_F(InputTest, TranslationTables)
{
    // Keypad 5 without Num Lock (Clear) is the keypad's 5.
    ASSERT_NE(key_table_keypad_find(PF_VK_CLEAR), nullptr);
    EXPECT_EQ(key_table_keypad_find(PF_VK_CLEAR)->code, KEY_PAD_5);
    // The entry holds two meanings of one key: Delete as its code and the decimal point as its
    // shifted character.
    EXPECT_EQ(key_table_keypad_find(PF_VK_DECIMAL)->code, KEY_DELETE);
    EXPECT_EQ(key_table_keypad_find(PF_VK_DECIMAL)->shifted, uint32_t('.'));
    EXPECT_EQ(key_table_main_find(PF_VK_OEM_7)->shifted, uint32_t('"'));
    EXPECT_EQ(key_table_main_find('2')->shifted, uint32_t('@'));
    // Two virtual keys share one framework code, so a shortcut on KEY_BREAK answers to both Pause
    // and Cancel.
    EXPECT_EQ(key_table_main_find(PF_VK_PAUSE)->code, KEY_BREAK);
    EXPECT_EQ(key_table_main_find(PF_VK_CANCEL)->code, KEY_BREAK);
    EXPECT_EQ(key_table_main_find(PF_VK_F12)->code, KEY_F12);
    EXPECT_EQ(key_table_main_find(PF_VK_LWIN), nullptr);
    KeyTranslation t;
    // A key outside the tables is reported by false, which agrees with the empty route of the left
    // Windows key above. The next check shows that a null result pointer is refused even for a key
    // that does translate.
    EXPECT_FALSE(key_translate(PF_VK_LWIN, &t, false));
    EXPECT_FALSE(key_translate('A', nullptr, false));
}

TEST_F(InputTest, CloseKeysFollowTheCloseDisabledBits)
{
    // The field key is the modifier held with F4. The two flag fields are separate words of the
    // window, and closes tells whether the window should be gone afterwards.
    struct Row {
        const char* note;
        uint64_t flags;
        uint32_t flags2;
        int key;
        bool closes;
        const char* route;
    };
    const Row rows[] = {
        {"Alt+F4 closes", 0, 0, ALT, true, "key(F4,4)"},
        {"Ctrl+F4 closes", 0, 0, CTRL, true, "key(F4,2)"},
        {"the cannot-close bits ignore Alt+F4", WINDOW_NO_EXIT | WINDOW_NO_CLOSE, 0, ALT, false,
         "key(F4,4)"},
        {"and pass Ctrl+F4 to the fallback", WINDOW_NO_CLOSE, 0, CTRL, false, "key(F4,2) fallback(F4,2) up(F4,2)"},
        // The bit that hides Exit's shortcut in the window menu is the
        // close-disabled bit: Alt+F4 no longer closes such a window.
        {"Exit without its shortcut keeps Alt+F4 from closing", 0, WINDOW2_EXIT_NO_SHORTCUT, ALT, false,
         "key(F4,4)"},
        {"and Ctrl+F4 too", 0, WINDOW2_CLOSE_DISABLED, CTRL, false, "key(F4,2) fallback(F4,2) up(F4,2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        row_start();
        KeyWindow w;
        ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
        w.flags_set(row.flags);
        // Added with OR, so bits already set in flags2 stay; flags, in contrast, is handed over
        // through flags_set.
        w.flags2 |= row.flags2;
        keys({row.key, PF_VK_F4, -PF_VK_F4, -row.key});
        // A closed window has the handle 0, while the object lives on and its route can still be
        // read. After a close no "up" follows, since the release no longer finds the window.
        EXPECT_EQ(w.hwnd == 0, row.closes);
        EXPECT_EQ(w.joined(), row.route);
    }
}

TEST_F(InputTest, EscapeClosesOnlyWhenTheWindowSaysSo)
{
    KeyWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
    keys({PF_VK_ESCAPE, -PF_VK_ESCAPE});
    EXPECT_NE(w.hwnd, 0u);
    EXPECT_EQ(w.joined(), "key(Esc,0) fallback(Esc,0) up(Esc,0)");
    // The same key now closes the window; the first half of the test showed that without this bit
    // Escape is an ordinary key that ends at the fallback.
    w.flags2 |= WINDOW2_ESCAPE_CLOSES;
    keys({PF_VK_ESCAPE, -PF_VK_ESCAPE});
    EXPECT_EQ(w.hwnd, 0u);
}

TEST_F(InputTest, KeysOfTheWindowStates)
{
    KeyWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
    // The normal rectangle that each later restore has to bring back exactly.
    w.rect_set(Rect(100, 100, 499, 399));
    keys({CTRL, PF_VK_F7, -PF_VK_F7, -CTRL});
    EXPECT_TRUE(w.is_maximized()) << "Ctrl+F7 maximizes";
    keys({CTRL, PF_VK_F7, -PF_VK_F7, -CTRL});
    EXPECT_FALSE(w.is_maximized()) << "and restores";
    EXPECT_EQ(w.rect_get(), Rect(100, 100, 499, 399));
    keys({CTRL, ALT, PF_VK_F6, -PF_VK_F6, -ALT, -CTRL});
    EXPECT_TRUE(w.is_snapped_left());
    Rect left;
    // Asked from the window and not written out, because the snapped rectangle depends on the
    // screen the test runs on.
    w.snap_rect_get(&left, MAXIMIZE_LEFT);
    EXPECT_EQ(w.rect_get(), left);
    // Goes from the left snap straight to the right one. If the second snap saved the current
    // rectangle, the restore below would bring back the left half and not (100, 100, 499, 399).
    keys({CTRL, ALT, PF_VK_F7, -PF_VK_F7, -ALT, -CTRL});
    EXPECT_TRUE(w.is_snapped_right());
    keys({CTRL, PF_VK_F7, -PF_VK_F7, -CTRL});
    EXPECT_FALSE(w.is_maximized());
    EXPECT_EQ(w.rect_get(), Rect(100, 100, 499, 399)) << "a snap keeps the first normal rectangle";

    w.keyboard_minimize_lock = true;
    keys({CTRL, PF_VK_F6, -PF_VK_F6, -CTRL});
    EXPECT_FALSE(w.is_minimized()) << "the lock keeps Ctrl+F6 from minimising";
    w.keyboard_minimize_lock = false;
    keys({CTRL, PF_VK_F6, -PF_VK_F6, -CTRL});
    EXPECT_TRUE(w.is_minimized());

    KeyWindow fixed;
    ASSERT_TRUE(fixed.style_set(WINDOW_STYLE_DEFAULT));
    // With maximizing and enlarging forbidden, Ctrl+F7 and Shift+F6 are not swallowed: both run on
    // to the fallback like keys without a meaning.
    fixed.flags_set(WINDOW_NO_MAXIMIZE_BOX | WINDOW_NO_ENLARGE);
    keys({CTRL, PF_VK_F7, -PF_VK_F7, -CTRL, SHIFT, PF_VK_F6, -PF_VK_F6, -SHIFT});
    EXPECT_FALSE(fixed.is_maximized());
    EXPECT_EQ(fixed.joined(), "key(F7,2) fallback(F7,2) up(F7,2) key(F6,1) fallback(F6,1) up(F6,1)");
}

TEST_F(InputTest, CtrlKeypadPlusZoomsTheInterfaceOnceForAPileOfKeys)
{
    // The settings are defined and reset before the window is made, so the font size read below is
    // the default and not a value left by another test.
    setting_define_all();
    settings_reset_all();
    KeyWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
    const double before = setting_control_font_size();
    // Three presses wait in the queue; the first step takes the others.
    pf_input_key(PF_VK_CONTROL, 0, true, false);
    // Sent without a pump in between, unlike keys(), so that all three presses are waiting when
    // the first is handled. The size then grows by 0.5 and not by 1.5.
    for (int i = 0; i < 3; ++i)
        pf_input_key(PF_VK_ADD, 0, true, false);
    pf_input_key(PF_VK_ADD, 0, false, false);
    pf_input_key(PF_VK_CONTROL, 0, false, false);
    messages_pump();
    EXPECT_DOUBLE_EQ(setting_control_font_size(), before + 0.5);
    // One step down undoes the one step up, which also leaves the setting as the test found it.
    keys({CTRL, PF_VK_SUBTRACT, -PF_VK_SUBTRACT, -CTRL});
    EXPECT_DOUBLE_EQ(setting_control_font_size(), before);
}

// --- The mouse ---

uint32_t g_now = 1000;
// Time stands still unless a test moves g_now, so delays of seconds are tested without waiting and
// do not depend on the machine's speed.
uint32_t test_clock() { return g_now; }

class MouseWindow : public WindowBase {
public:
    std::vector<std::string> events;
    std::string joined() const
    {
        std::string out;
        for (const std::string& s : events)
            out += (out.empty() ? "" : " ") + s;
        return out;
    }
    // Writes the click bits in a fixed order: c for a click, d for a double click on release, D
    // for the press that begins one. A release ending a double click gives "[cd]"; with none of
    // the bits set there are no brackets.
    static std::string bits(uint32_t state)
    {
        std::string s;
        if (state & INPUT_CLICK)
            s += "c";
        if (state & INPUT_DOUBLE)
            s += "d";
        if (state & INPUT_DOUBLE_PRESS)
            s += "D";
        return s.empty() ? "" : "[" + s + "]";
    }
    bool on_left_down(int32_t, int32_t, uint32_t s) override { return note("down" + bits(s)); }
    bool on_left_up(int32_t, int32_t, uint32_t s) override { return note("up" + bits(s)); }
    bool on_left_click(int32_t, int32_t, uint32_t) override { return note("click"); }
    bool on_left_double(int32_t, int32_t, uint32_t) override { return note("double"); }
    bool on_right_click(int32_t, int32_t, uint32_t) override { return note("right click"); }
    // The suffix proves that the middle button's own bit arrives with the click, though the button
    // is already up by then.
    bool on_middle_click(int32_t, int32_t, uint32_t s) override
    {
        return note(std::string("middle click") + ((s & INPUT_MIDDLE) ? " 0x100" : ""));
    }
    // The expected text "drag 50,50 b0 tag77" holds the point of the press, the button number and
    // the tag given to drag_arm.
    void on_drag_start(int32_t x, int32_t y, int32_t button, uint32_t tag) override
    {
        note("drag " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(button) + " tag" +
             std::to_string(tag));
    }
    void on_mouse_enter() override { note("enter"); }
    // Writes the window's name first, since several windows take part in the wheel test. The
    // result decides whether the parent is asked next.
    bool on_wheel(int32_t, int32_t, double lines) override
    {
        note(name + " wheel " + std::to_string(int(lines)));
        return takes_wheel;
    }
    // Returns true so that a handler can write its entry and report the event as handled in one
    // statement.
    bool note(const std::string& s)
    {
        events.push_back(s);
        return true;
    }
    std::string name = "top";
    bool takes_wheel = false;
};

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = pf_tick_source_set(test_clock);
        g_now = 1000;
    }
    void TearDown() override
    {
        // Drained while the test clock is still in place, so that leftover messages do not meet a
        // sudden jump to the real time.
        FrameworkWorld::drain();
        pf_tick_source_set(previous_);
    }
    // A message posted now (its time is the clock's) and taken.
    static void post(WindowBase& w, uint32_t message, uint32_t mk, int x, int y)
    {
        pf_post_message(w.hwnd, message, mk, pf_make_lparam(x, y));
        messages_pump();
    }
    FrameworkWorld world;
    pf_tick_source previous_ = nullptr;
};

TEST_F(MouseTest, ClicksAndDoubleClicksOnTheClock)
{
    ASSERT_EQ(double_click_distance(), screen_dpi_x() / 10);
    // At 96 dpi, 96 / 10 gives 9 in whole numbers. The near second press then lies at (6, 4),
    // about 7.2 away, and the far one at (9 * 7 / 9, 9 * 6 / 9 + 1) = (7, 7), about 9.9 away and
    // beyond the limit.
    const int d = double_click_distance();
    struct Press {
        uint32_t at;    // ms after the row's start
        int dx, dy;     // from the first press
        bool down;
    };
    struct Row {
        const char* note;
        std::vector<Press> presses;
        const char* events;
    };
    // With 96 dpi the distance is 9: (6,4) is about 7.2 away, (7,6) about
    // 9.2; the rows are stated for the screen's own distance.
    const Row rows[] = {
        {"a quick press and release is a click", {{0, 0, 0, true}, {100, 0, 0, false}}, "down up[c] click"},
        {"a slow one is not", {{0, 0, 0, true}, {600, 0, 0, false}}, "down up"},
        {"two quick clicks: a click, then a double click, never a second click",
         {{0, 0, 0, true}, {50, 0, 0, false}, {150, 0, 0, true}, {200, 0, 0, false}},
         "down up[c] click down[D] up[cd] double"},
        {"the second click near enough is a double click",
         {{0, 0, 0, true}, {50, 0, 0, false}, {150, d * 2 / 3, d * 4 / 9, true}, {200, d * 2 / 3, d * 4 / 9, false}},
         "down up[c] click down[D] up[cd] double"},
        {"one just too far is two clicks",
         {{0, 0, 0, true}, {50, 0, 0, false}, {150, d * 7 / 9, d * 6 / 9 + 1, true},
          {200, d * 7 / 9, d * 6 / 9 + 1, false}},
         "down up[c] click down up[c] click"},
        {"a second click after a second is a click of its own",
         {{0, 0, 0, true}, {50, 0, 0, false}, {1100, 0, 0, true}, {1150, 0, 0, false}},
         "down up[c] click down up[c] click"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        MouseWindow w;
        ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
        const uint32_t start = g_now;
        for (const Press& p : row.presses) {
            // The offsets count from the row's start and not from the previous event: in the
            // double click row the second press comes 150 ms after the first one, 100 ms after its
            // release.
            g_now = start + p.at;
            post(w, p.down ? PF_WM_LBUTTONDOWN : PF_WM_LBUTTONUP, p.down ? PF_MK_LBUTTON : 0, 20 + p.dx, 30 + p.dy);
        }
        EXPECT_EQ(w.joined(), row.events);
        // Leaves a gap of seconds, so that the first press of the next row, at the same place,
        // cannot pair up with the last click of this one.
        g_now += 5000;
    }
}

TEST_F(MouseTest, RightAndMiddleButtonsAndAnOpenMenu)
{
    MouseWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
    post(w, PF_WM_RBUTTONDOWN, PF_MK_RBUTTON, 5, 5);
    post(w, PF_WM_RBUTTONUP, 0, 5, 5);
    post(w, PF_WM_MBUTTONDOWN, PF_MK_MBUTTON, 5, 5);
    post(w, PF_WM_MBUTTONUP, 0, 5, 5);
    // The presses themselves leave no entry, because this window does not override their handlers.
    // The clock does not move in between, so both releases count as quick clicks.
    EXPECT_EQ(w.joined(), "right click middle click 0x100");

    // A press while a popup menu is open only closes the menu.
    w.events.clear();
    MouseWindow menu;
    ASSERT_TRUE(menu.style_set(WINDOW_STYLE_DEFAULT));
    menu.window_kind = WINDOW_KIND_MENU;
    // Static so that the lambda can reach it without a capture. It keeps its value between runs of
    // the test, hence the separate assignment below.
    static bool closed;
    closed = false;
    popup_menu_close_set([] { closed = true; });
    popup_menu_window_set(&menu);
    post(w, PF_WM_LBUTTONDOWN, PF_MK_LBUTTON, 5, 5);
    EXPECT_TRUE(closed);
    // Not even "down" appears: the press closes the menu and is used up, although it was posted to
    // w and not to the menu.
    EXPECT_EQ(w.joined(), "");
    popup_menu_window_set(nullptr);
    popup_menu_close_set(nullptr);
}

TEST_F(MouseTest, ADragStartsOutsideTheNoDragRectangleAfterTheDelay)
{
    MouseWindow w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_DEFAULT));
    // Away from the pointer, so that the button held reaches no window.
    w.rect_set(Rect(0, 0, 299, 199));
    // The held button is set apart from the posted messages, because a move checks whether the
    // button is still down before it starts a drag.
    pf_input_mouse_button(PF_VK_LBUTTON, true);
    post(w, PF_WM_LBUTTONDOWN, PF_MK_LBUTTON, 50, 50);
    w.drag_arm(0, Rect(45, 45, 55, 55), 77);
    g_now += 100;
    post(w, PF_WM_MOUSEMOVE, PF_MK_LBUTTON, 80, 80);
    EXPECT_EQ(w.joined(), "down enter") << "before 200 ms nothing starts";
    // Now 250 ms after arming, so the delay is over and only the rectangle, which holds (52, 52),
    // still prevents the start.
    g_now += 150;
    post(w, PF_WM_MOUSEMOVE, PF_MK_LBUTTON, 52, 52);
    EXPECT_EQ(w.joined(), "down enter") << "inside the no-drag rectangle nothing starts";
    // x = 60 is past the right edge at 55 while y = 52 is still inside: leaving the rectangle on
    // one side is enough.
    post(w, PF_WM_MOUSEMOVE, PF_MK_LBUTTON, 60, 52);
    EXPECT_EQ(w.joined(), "down enter drag 50,50 b0 tag77");
    EXPECT_EQ(w.drag_button, -1) << "a started drag is disarmed";

    // Releasing the button disarms.
    w.events.clear();
    post(w, PF_WM_LBUTTONUP, 0, 60, 52);
    pf_input_mouse_button(PF_VK_LBUTTON, false);
    post(w, PF_WM_LBUTTONDOWN, PF_MK_LBUTTON, 50, 50);
    w.drag_arm(0, Rect(45, 45, 55, 55), 78);
    post(w, PF_WM_LBUTTONUP, 0, 50, 50);
    EXPECT_EQ(w.drag_button, -1);
    // A button no longer held disarms on the next move.
    w.drag_arm(0, Rect(45, 45, 55, 55), 79);
    // The delay has passed and (90, 90) is outside the rectangle, so the released button is the
    // only thing that keeps this drag from starting.
    g_now += 1000;
    post(w, PF_WM_MOUSEMOVE, 0, 90, 90);
    EXPECT_EQ(w.drag_button, -1);
    EXPECT_EQ(w.joined().find("drag"), std::string::npos);
    EXPECT_TRUE(released_since_drag_get());
}

TEST_F(MouseTest, TheWheelReachesTheDeepestChildThatTakesIt)
{
    MouseWindow top, child, grandchild;
    ASSERT_TRUE(top.style_set(WINDOW_STYLE_DEFAULT));
    top.rect_set(Rect(0, 0, 599, 499));
    child.name = "child";
    grandchild.name = "grandchild";
    // The parent is set before style_set creates the window, so the child is created inside it;
    // the grandchild follows the same order below.
    child.parent = &top;
    ASSERT_TRUE(child.style_set(WINDOW_STYLE_CHILD | WINDOW_STYLE_SHOW));
    top.children.add(&child);
    grandchild.parent = &child;
    ASSERT_TRUE(grandchild.style_set(WINDOW_STYLE_CHILD | WINDOW_STYLE_SHOW));
    child.children.add(&grandchild);
    pf_move_window(child.hwnd, 10, 10, 300, 300, false);
    pf_move_window(grandchild.hwnd, 10, 10, 100, 100, false);
    const Point inner = grandchild.client_origin_get();
    const Point p(inner.x + 5, inner.y + 5);

    struct Row {
        const char* note;
        bool grandchild_takes, child_takes;
        Point at;
        const char* seen;
    };
    // Lies 200 pixels into the child, which is 300 wide and high, but past the grandchild, which
    // ends at about 110. Both windows would take the wheel in that row, so only the point can
    // leave the grandchild out.
    const Point outer(child.client_origin_get().x + 200, child.client_origin_get().y + 200);
    const Row rows[] = {
        {"the innermost that takes it", true, true, p, "grandchild wheel 3"},
        {"declined, its parent", false, true, p, "grandchild wheel 3|child wheel 3"},
        {"declined by both, the window itself", false, false, p, "grandchild wheel 3|child wheel 3|top wheel 3"},
        {"a child the point misses is not asked", true, true, outer, "child wheel 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        grandchild.takes_wheel = row.grandchild_takes;
        child.takes_wheel = row.child_takes;
        top.events.clear();
        child.events.clear();
        grandchild.events.clear();
        top.wheel(row.at, 3.0);
        std::string seen;
        // Reads the logs from the innermost window outwards and keeps only wheel entries, so that
        // others, such as "enter", do not count. The result tells which windows were asked.
        for (MouseWindow* w : {&grandchild, &child, &top}) {
            for (const std::string& e : w->events) {
                if (e.find("wheel") != std::string::npos)
                    seen += (seen.empty() ? "" : "|") + e;
            }
        }
        EXPECT_EQ(seen, row.seen);
    }
    // The locals are destroyed in reverse order, the grandchild first; the links are cut
    // beforehand so that neither destructor finds a parent.
    grandchild.parent = nullptr;
    child.parent = nullptr;
}

} // namespace
} // namespace kx
