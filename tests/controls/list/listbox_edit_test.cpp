// The listbox's editing tools on a headless window: inserting a new entry
// to name it, moving entries with Alt and the arrows, renaming in place
// (with the wait of flag 0x2), the context menu and its commands, the
// feature buttons, the statistics box, copying and pasting (with bad
// pasted text), and what dragging entries out carries.

#include "tests/controls/list/list_world.h"

#include "controls/edit/kx_editbox.h"
#include "platform/win/pf_win.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace list_world;

// A window that also hears inserts, moves and renames, and may veto them.
class EditWindow : public ListWindow {
public:
    // Returned as the answer to the move query: true makes the list refuse the move. It is read at
    // the time of the query, so a test can flip it between two moves of the same list.
    bool veto_moves = false;
    bool takes_rename = false;
    // While true, rename_end fails and the editbox stays open with what was typed. The end query
    // writes no note, so a vetoed end leaves no trace in the log.
    bool veto_rename_end = false;
    std::string menu_extra; // added by list_menu_middle
    // Run when the window gets the test's own message (posted to reach
    // code from inside a nested pump).
    std::function<void()> on_test_message;
    // 0x8000 is where Windows begins the range of messages private to an application, so 0x8007
    // cannot be mistaken for a system message.
    static constexpr uint32_t TEST_MESSAGE = 0x8000 + 7;

    // The test message is consumed only while a callback is set; without one it goes on to the
    // base class like the rest. The callback runs inside the dispatch, so whatever it captures by
    // reference must still be alive when the message is pumped.
    bool on_message(uint32_t message, WPARAM wparam, LPARAM lparam) override
    {
        if (message == TEST_MESSAGE && on_test_message) {
            on_test_message();
            return true;
        }
        return ListWindow::on_message(message, wparam, lparam);
    }

    void list_inserted(Listbox*, int32_t i) override { note("inserted " + std::to_string(i)); }
    // The note is written before the answer is given, so a refused move still shows up, as "move
    // 0>1" for entry 0 asked to go to place 1.
    bool list_move_query(Listbox*, int32_t from, int32_t to) override
    {
        note("move " + std::to_string(from) + ">" + std::to_string(to));
        return veto_moves;
    }
    // True means the window does the renaming itself: rename_begin then returns false, no editbox
    // opens and no "begun" note follows.
    bool list_rename_query(Listbox*, int32_t i) override
    {
        note("rename? " + std::to_string(i));
        return takes_rename;
    }
    void list_rename_begun(Listbox*, int32_t i) override { note("begun " + std::to_string(i)); }
    bool list_rename_end_query(Listbox*, int32_t, const String&, bool, bool&) override { return veto_rename_end; }
    void list_rename_ended(Listbox*, int32_t i, bool cancelled) override
    {
        note("ended " + std::to_string(i) + (cancelled ? " cancelled" : ""));
    }
    // The list calls this while it builds its menu. An empty menu_extra adds nothing, which keeps
    // the expected menus of most tests free of window options.
    void list_menu_middle(Listbox*, Menu& m) override
    {
        if (!menu_extra.empty())
            m.option_add(menu_extra.c_str(), 4000, nullptr, 0);
    }
};

// The popup menu: the texts it was shown (top level, and the "Listbox
// tools" submenu), and the entry it chooses by its text.
struct Popup {
    // Counts popups since SetUp replaced the whole struct. The two text lists, in contrast, are
    // emptied at each popup and hold just the latest one.
    int shown = 0;
    std::vector<std::string> texts;
    std::vector<std::string> tools;
    std::string choose;
};
Popup g_popup;

// Separators come back as "-", so a menu can be compared as one string with its dividers visible.
std::string text_of(const MenuOption* o)
{
    if (o->is_separator())
        return "-";
    const String t = o->text_get();
    return std::string(t.data, size_t(t.length));
}

// Takes the place of the real popup and returns at once with the option whose text equals
// g_popup.choose, or null when none matches, as if the user had dismissed the menu. The loops do
// not stop at a match, so of two equal texts the later one wins. Only the submenu titled "Listbox
// tools" is looked into.
MenuOption* record_popup(WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*)
{
    ++g_popup.shown;
    g_popup.texts.clear();
    g_popup.tools.clear();
    MenuOption* chosen = nullptr;
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        g_popup.texts.push_back(text_of(o));
        // An option that opens a submenu is not a command, so it is listed but cannot be the
        // choice, even when its text matches.
        if (!o->submenu && text_of(o) == g_popup.choose)
            chosen = o;
        if (o->submenu && text_of(o) == "Listbox tools") {
            for (int j = 0; j < o->submenu->count(); ++j) {
                MenuOption* s = o->submenu->at(j);
                g_popup.tools.push_back(text_of(s));
                if (text_of(s) == g_popup.choose)
                    chosen = s;
            }
        }
    }
    return chosen;
}

// A separator is written only once something is in the result, so leading empty strings vanish:
// {"", "a"} gives "a", while {"a", ""} gives "a|".
std::string joined_list(const std::vector<std::string>& v)
{
    std::string out;
    for (const std::string& s : v)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

// Adds to the base fixture a second window that hears the editing reports, a recorder for sounds,
// a replaced sleep and a popup that answers from g_popup. Both windows write to the same log, so
// joined() returns the notes of either.
class ListboxEditTest : public ListboxTest {
public:
    void SetUp() override
    {
        // The base goes first: it points the notes at this test's log and registers the controls
        // before the second window is attached.
        ListboxTest::SetUp();
        ASSERT_NE(native_attach(ew), HWND(0));
        {
            // The recorder is handed to the sound thread as its player, so the list of sounds is
            // emptied under its lock.
            std::lock_guard<std::mutex> g(controls_world::g_sounds_lock);
            controls_world::g_sounds.clear();
        }
        previous_player = sound_thread_player_set(controls_world::sound_recorder);
        previous_sleep = pf_sleep_hook_set(controls_world::clock_sleep);
        g_popup = Popup();
        popup_menu_open_set(record_popup);
        clipboard_clear();
    }
    // The sound thread is stopped and waited for before the old player is put back, so the player
    // is not exchanged under a running thread. The base comes last because it drains the framework
    // and clears the control types.
    void TearDown() override
    {
        popup_menu_open_set(nullptr);
        sound_thread_stop();
        sound_thread_wait();
        sound_thread_player_set(previous_player);
        pf_sleep_hook_set(previous_sleep);
        clipboard_clear();
        ListboxTest::TearDown();
    }
    // Waits for the sound thread before reading, so the recorder is done writing. The list is
    // emptied afterwards: each call returns the sounds since the previous one, and "" stands for
    // silence.
    std::string sounds()
    {
        sound_thread_stop();
        sound_thread_wait();
        std::lock_guard<std::mutex> g(controls_world::g_sounds_lock);
        std::string out = joined_list(controls_world::g_sounds);
        controls_world::g_sounds.clear();
        return out;
    }
    // The list on the edit window, shown with a few rows.
    void put(Listbox& l, std::initializer_list<const char*> texts, int rows = 6)
    {
        add_texts(l, texts);
        l.parent_set(&ew);
        l.relayout(0);
        // A provisional, tall rectangle. The final one needs the row height, the border and the
        // button height, which are asked of the list once it has a parent and is shown.
        l.rect_set(Rect(10, 10, 209, 400));
        l.shown_set(true);
        const int eh = l.entry_height();
        const int border = l.border_width_get();
        // Buttons count towards the height only if they were added before put; a list without any
        // takes 0.
        const int buttons = l.feature_buttons.empty() ? 0 : l.feature_buttons.front()->button.min_height_get(0);
        // Half a row is added on top of the whole ones, so exactly `rows` of them fit. With 3 rows
        // of 16, a border of 1 and no buttons, the bottom is 10 + 48 + 2 + 8 - 1 = 67, which is 58
        // pixels counting both edges.
        l.rect_set(Rect(10, 10, 209, 10 + rows * eh + 2 * border + buttons + eh / 2 - 1));
        l.layout();
    }
    // The menu the list would open: its texts, with the tools submenu's
    // after a "tools:" mark.
    std::string menu_of(Listbox& l)
    {
        // An empty choice makes the recorder pick nothing, and the emptied lists matter when the
        // list opens no popup at all: the result is then "" and not the texts of an earlier menu.
        g_popup.choose.clear();
        g_popup.texts.clear();
        g_popup.tools.clear();
        l.context_menu_show_at_control();
        std::string out = joined_list(g_popup.texts);
        if (!g_popup.tools.empty())
            out += " tools:" + joined_list(g_popup.tools);
        return out;
    }
    static std::string clip_wide()
    {
        String s;
        if (!clipboard_get_text_w(s))
            return "<none>";
        // The length counts bytes, two to each UTF-16 unit: a copied "c" has length 2 and makes
        // one char16_t.
        std::u16string u(reinterpret_cast<const char16_t*>(s.data), size_t(s.length / 2));
        return list_text_utf8(u);
    }
    // The bytes go in by length, so a NUL in the middle is carried along. A failed ASSERT leaves
    // only this helper, and the calling test runs on.
    static void clip_put(const std::string& bytes)
    {
        String s;
        s.set(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(clipboard_set_text(s));
    }

    EditWindow ew;
    SoundThreadPlayer previous_player = nullptr;
    pf_sleep_fn previous_sleep = nullptr;
};

// Replaces the whole text of the box through its own key handling, so the box's rules on what it
// accepts apply. Each UTF-16 unit is sent as one key; an empty text just leaves the box cleared.
void type_into(Editbox& box, const std::u16string& text)
{
    box.select_all(true);
    box.key_down(KEY_DELETE, 0);
    for (char16_t c : text)
        box.key_down(uint32_t(c), 0);
}

// --- Moving ---

TEST_F(ListboxEditTest, AltArrowsMoveTheSelectedEntry)
{
    struct Row {
        const char* note;
        int from;
        uint32_t key;
        uint32_t modifiers;
        const char* after; // "" nothing moved
        int selected;
    };
    // With three rows shown, a page step is two entries: PgDn takes entry 0 to place 2. PgUp from
    // entry 1 would reach -1 and stops at 0. In the rows for the far ends, the entries passed over
    // keep their order and shift by one place.
    const Row rows[] = {
        {"Alt+Down one step", 1, KEY_DOWN, KEY_MOD_ALT, "a,c,b,d,e", 2},
        {"Alt+Up one step", 2, KEY_UP, KEY_MOD_ALT, "a,c,b,d,e", 1},
        {"Alt+Down on the last entry", 4, KEY_DOWN, KEY_MOD_ALT, "", 4},
        {"Alt+Up on the first entry", 0, KEY_UP, KEY_MOD_ALT, "", 0},
        {"Alt+Ctrl+Up to the top, the others in order", 3, KEY_UP, KEY_MOD_ALT | KEY_MOD_CTRL, "d,a,b,c,e", 0},
        {"Alt+Shift+Down to the bottom", 1, KEY_DOWN, KEY_MOD_ALT | KEY_MOD_SHIFT, "a,c,d,e,b", 4},
        {"Alt+PgDn a page less one (three rows)", 0, KEY_PAGE_DOWN, KEY_MOD_ALT, "b,c,a,d,e", 2},
        {"Alt+PgUp clamps at the top", 1, KEY_PAGE_UP, KEY_MOD_ALT, "b,a,c,d,e", 0},
        {"Alt+Ctrl+PgDn to the bottom", 0, KEY_PAGE_DOWN, KEY_MOD_ALT | KEY_MOD_CTRL, "b,c,d,e,a", 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        l.list_flags |= LIST_MOVING;
        put(l, {"a", "b", "c", "d", "e"}, 3);
        l.select(r.from, LIST_EVENT_PROGRAM);
        // Reading the log also empties it, so this drops the notes made while the list was set up
        // and its entry selected.
        joined();
        // An empty `after` stands for a key that changes nothing, and key_down must then also
        // return false, leaving the key untaken.
        const bool moved = *r.after != 0;
        EXPECT_EQ(l.key_down(r.key, r.modifiers), moved);
        EXPECT_EQ(texts(l), moved ? r.after : "a,b,c,d,e");
        EXPECT_EQ(l.selected, r.selected);
        EXPECT_EQ(l.entries[size_t(l.selected)].selected(), true) << "the selected mark moves with the entry";
    }
}

TEST_F(ListboxEditTest, MovingNeedsTheFlagAnUnsortedListAndTheWindowsConsent)
{
    Listbox l;
    put(l, {"a", "b", "c"});
    l.select(0, LIST_EVENT_PROGRAM);
    EXPECT_FALSE(l.move_by_key(KEY_DOWN, KEY_MOD_ALT)) << "without LIST_MOVING";
    l.list_flags |= LIST_MOVING;
    EXPECT_FALSE(l.move_by_key(KEY_DOWN, 0)) << "without Alt";
    ew.veto_moves = true;
    joined();
    EXPECT_FALSE(l.move_by_key(KEY_DOWN, KEY_MOD_ALT));
    // The query is the sole note: a refused move reports no other change to the window.
    EXPECT_EQ(joined(), "move 0>1");
    EXPECT_EQ(texts(l), "a,b,c");
    ew.veto_moves = false;
    EXPECT_TRUE(l.menu_command(LIST_COMMAND_MOVE_DOWN)) << "the Move Down button";
    EXPECT_EQ(texts(l), "b,a,c");
    EXPECT_TRUE(l.menu_command(LIST_COMMAND_MOVE_UP));
    EXPECT_EQ(texts(l), "a,b,c");
    // The texts are in order already, so sorting moves nothing and the check that follows tests
    // just the refusal.
    l.sorted_set(true);
    EXPECT_FALSE(l.move_by_key(KEY_DOWN, KEY_MOD_ALT)) << "a sorted list keeps its order";

    Listbox f;
    put(f, {"a", "b", "c"});
    f.select(2, LIST_EVENT_PROGRAM);
    // This call needs neither LIST_MOVING nor Alt, since f sets no flags. The selection goes along
    // with the entry, from 2 to 0.
    f.entry_move_to_front(2);
    EXPECT_EQ(texts(f), "c,a,b");
    EXPECT_EQ(f.selected, 0);
}

// --- Inserting and renaming ---

TEST_F(ListboxEditTest, InsThenEscLeavesNoEntryAndRestoresTheSelection)
{
    struct Row {
        const char* note;
        uint32_t flags;
        int selected;
        int inserted_at;
    };
    // Inserting takes the place of the selected entry: with 1 selected the new one lands at 1.
    // When the last of three is selected it goes behind it, at 3, just as adding does.
    const Row rows[] = {
        {"insert before the selected entry", LIST_INSERT_ENTRY, 1, 1},
        {"add at the end", LIST_ADD_ENTRY, 1, 3},
        {"the last entry selected appends", LIST_INSERT_ENTRY, 2, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        l.list_flags |= r.flags;
        put(l, {"a", "b", "c"});
        l.select(r.selected, LIST_EVENT_PROGRAM);
        joined();
        // One key press both inserts an empty entry, hence the count of 4, and opens the editbox
        // on it. That entry is really in the list until the rename ends.
        ASSERT_TRUE(l.key_down(KEY_INSERT, 0));
        EXPECT_EQ(l.count(), 4);
        EXPECT_EQ(l.rename_index, r.inserted_at);
        EXPECT_EQ(l.selected, r.inserted_at);
        ASSERT_NE(l.rename_editbox_get(), nullptr);
        EXPECT_TRUE(l.rename_editbox_get()->is_visible());
        EXPECT_TRUE(l.flag_test(CONTROL_NO_SHORTCUTS));
        EXPECT_TRUE(l.scrollbar.flag_test(CONTROL_DISABLED)) << "the scrollbar rests while renaming";
        EXPECT_TRUE(l.key_down(KEY_ESCAPE, 0));
        EXPECT_EQ(texts(l), "a,b,c");
        // Taking the new entry out must also undo the shift it caused. In the first row the old
        // selection, 1, was pushed to 2 by the insert and has to be 1 again.
        EXPECT_EQ(l.selected, r.selected);
        EXPECT_EQ(l.rename_editbox_get(), nullptr);
        EXPECT_FALSE(l.flag_test(CONTROL_NO_SHORTCUTS));
        const std::string log = joined();
        // The log is searched for parts and not compared whole, because selecting and removing the
        // entry may write notes of their own in between.
        EXPECT_NE(log.find("inserted " + std::to_string(r.inserted_at)), std::string::npos) << log;
        EXPECT_NE(log.find("ended " + std::to_string(r.inserted_at) + " cancelled"), std::string::npos) << log;
    }
    Listbox none;
    put(none, {"a"});
    EXPECT_FALSE(none.key_down(KEY_INSERT, 0)) << "Ins needs LIST_ADD_ENTRY or LIST_INSERT_ENTRY";
}

TEST_F(ListboxEditTest, RenamingStoresAGoodTextAndRefusesABlankOne)
{
    struct Row {
        const char* note;
        // Decides which texts are refused. Rule 0 turns down a text of blanks, rule 1 accepts a
        // blank but not an empty text, and rule 2 stores even an empty one, as the row with the
        // 8-bit box shows.
        int32_t text_rule;
        uint32_t flags2;
        std::u16string typed;
        const char* after;
        const char* sound;
    };
    const Row rows[] = {
        {"a new name", 2, 0, u"New", "a,New,c", ""},
        {"blank under rule 0 sounds and keeps the old text", 0, 0, u"   ", "a,b,c", "SystemHand"},
        {"empty under rule 1 is refused", 1, 0, u"", "a,b,c", "SystemHand"},
        {"blank under rule 1 is a text", 1, 0, u" ", "a, ,c", ""},
        {"an 8-bit box takes no Cyrillic", 2, 0, u"\u0418\u043c\u044f", "a,,c", ""},
        {"a UTF-16 box makes the entry wide", 2, LIST2_RENAME_WIDE, u"\u0418\u043c\u044f", "a,???,c", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        l.list_flags |= LIST_RENAMING;
        l.text_rule = r.text_rule;
        l.list_flags2 |= r.flags2;
        put(l, {"a", "b", "c"});
        l.select(1, LIST_EVENT_PROGRAM);
        ASSERT_TRUE(l.key_down(CONTROL_KEY_F1 + 1, 0)) << "F2";
        Editbox* box = l.rename_editbox_get();
        ASSERT_NE(box, nullptr);
        const String before = box->text_get_narrow();
        EXPECT_EQ(std::string(before.data, size_t(before.length)), "b");
        Rect r_box;
        // The box lies exactly over the entry's row, in the same coordinates.
        EXPECT_EQ(box->rect_get(r_box), l.entry_rect_get(1));
        type_into(*box, r.typed);
        // Enter reaches the list through the editbox's owner.
        EXPECT_TRUE(l.subcontrol_key(box, KEY_ENTER, 0));
        // A refused text ends the rename too: the box closes, the old text stays and the sound is
        // the one sign of the refusal.
        EXPECT_FALSE(l.renaming());
        EXPECT_EQ(texts(l), r.after);
        EXPECT_EQ(sounds(), r.sound);
        // texts() reads the narrow text, where each of the three Cyrillic letters appears as "?".
        // The name itself survives in the wide text, so it has to be compared there.
        if (r.flags2 & LIST2_RENAME_WIDE) {
            EXPECT_EQ(l.entry_text_get_wide(1), r.typed);
        }
    }
}

TEST_F(ListboxEditTest, RenameQueriesAndEndsThroughTheWindow)
{
    Listbox l;
    l.list_flags |= LIST_RENAMING;
    put(l, {"a", "b", "c"});
    l.select(0, LIST_EVENT_PROGRAM);
    joined();
    ew.takes_rename = true;
    EXPECT_FALSE(l.rename_begin(0, 0, 0)) << "the window took the rename over";
    EXPECT_EQ(joined(), "rename? 0");
    ew.takes_rename = false;
    ASSERT_TRUE(l.key_down(KEY_ENTER, 0)) << "Enter renames with LIST_RENAMING";
    EXPECT_EQ(joined(), "rename? 0 begun 0");
    type_into(*l.rename_editbox_get(), u"x");
    // With the veto in place rename_end returns false and nothing is stored, so the "x" typed
    // above is still in the box for the later commit.
    ew.veto_rename_end = true;
    EXPECT_FALSE(l.rename_end(false));
    EXPECT_TRUE(l.renaming()) << "a veto keeps the editbox open";
    ew.veto_rename_end = false;
    // Moving down commits the rename and then moves the selection.
    EXPECT_TRUE(l.key_down(KEY_DOWN, 0));
    EXPECT_EQ(texts(l), "x,b,c");
    EXPECT_EQ(l.selected, 1);
    // The order matters: the rename is finished before the selection starts to change. The log was
    // last emptied before the typing, so this also proves that the vetoed end wrote nothing.
    EXPECT_EQ(joined(), "ended 0 changing 2 changed 2");
    // Selecting another entry cancels a running rename.
    ASSERT_TRUE(l.menu_command(LIST_COMMAND_RENAME));
    type_into(*l.rename_editbox_get(), u"y");
    // Unlike the arrow key above, a selection made by the program throws the typed "y" away.
    l.select(2, LIST_EVENT_PROGRAM);
    EXPECT_FALSE(l.renaming());
    EXPECT_EQ(texts(l), "x,b,c");
}

TEST_F(ListboxEditTest, WaitingRenameResumesOnlyAfterTheEndAndKeepsAQuit)
{
    Listbox l;
    l.list_flags |= LIST_RENAMING;
    put(l, {"a", "b"});
    // A message waiting in the queue types a name and presses Enter from
    // inside the wait; a quit behind it bounds the wait should it go
    // astray.
    ew.on_test_message = [&l] {
        type_into(*l.rename_editbox_get(), u"z");
        l.subcontrol_key(l.rename_editbox_get(), KEY_ENTER, 0);
    };
    // Both are queued before the rename starts and are met by the pump inside the wait. Windows
    // hands out posted messages ahead of WM_QUIT, so the name is typed first.
    pf_post_message(ew.hwnd, EditWindow::TEST_MESSAGE, 0, 0);
    pf_post_quit_message(3);
    joined();
    // Flag 0x2 makes the call run its own message loop and return when the rename is over. The
    // checks after it would otherwise see an open editbox.
    EXPECT_TRUE(l.rename_begin(1, 0x2, 0));
    EXPECT_FALSE(l.renaming()) << "the caller resumes only after the rename ended";
    EXPECT_EQ(texts(l), "a,z");
    const std::string log1 = joined();
    EXPECT_NE(log1.find("ended 1"), std::string::npos) << log1;
    EXPECT_EQ(log1.find("cancelled"), std::string::npos) << "Enter ended it, not the quit: " << log1;
    PfMsg m;
    // Empties the queue, above all of the quit with code 3. Left there, it could be taken for the
    // quit with code 7 that the second half posts.
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
    }

    // A quit during the wait cancels the rename and stays for the thread's
    // own loop.
    pf_post_quit_message(7);
    // The callback is dropped, so nothing types or presses Enter in the second wait and only the
    // quit can end it.
    ew.on_test_message = nullptr;
    // The result is true although the rename is cancelled: it says that a rename was begun, not
    // that a new text was stored.
    EXPECT_TRUE(l.rename_begin(0, 0x2, 0));
    EXPECT_FALSE(l.renaming());
    EXPECT_EQ(texts(l), "a,z") << "a quit cancels";
    bool quit_kept = false;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
        if (m.message == PF_WM_QUIT) {
            quit_kept = true;
            // The exit code has to survive the reposting, since the thread's own loop would return
            // it.
            EXPECT_EQ(m.wparam, WPARAM(7));
        }
    EXPECT_TRUE(quit_kept) << "the quit is posted again, not swallowed";
}

// --- The context menu ---

TEST_F(ListboxEditTest, TheMenuOffersWhatTheListCanDo)
{
    struct Row {
        const char* note;
        uint32_t flags;
        bool check_list;
        std::vector<const char*> texts;
        std::vector<int> checked; // selected entries; the last is `selected`
        const char* menu;
    };
    // The menu depends on state as well as flags. With the last of two entries selected "Top of
    // list" is offered, with the first of three "Bottom of list". Two checked entries turn "Delete
    // selection" into the plural, and an empty list loses the whole tools submenu.
    const Row rows[] = {
        {"single selection with Clear and Delete", LIST_DELETING | LIST_CLEAR_MENU, false, {"a", "b"}, {1},
         "Clear selection|Delete selection\tDel|Top of list\tHome|Listbox tools|- tools:Copy entry text|Copy "
         "entire list|Search list\tCtrl+F|Statistics"},
        {"a check list with two checked", LIST_DELETING, true, {"a", "b", "c"}, {0, 2},
         "Delete selections\tDel|Check all\tCtrl+A|Uncheck all|Bottom of list\tEnd|Listbox tools|- tools:Copy "
         "entry text|Copy entire list|Search list\tCtrl+F|Statistics"},
        {"an empty list has no tools", LIST_ADD_ENTRY | LIST_DELETE_ALL_MENU, false, {}, {}, "Add entry\tIns|Delete all|-"},
        {"rename, insert, move, alphabetize", LIST_RENAMING | LIST_INSERT_ENTRY | LIST_MOVING | LIST_ALPHABETIZE_MENU,
         false, {"b", "a", "c"}, {0},
         "Alphabetize list|Rename entry\tEnter|Insert entry\tIns|Move selection up\tAlt+Up|Move selection "
         "down\tAlt+Down|Bottom of list\tEnd|Listbox tools|- tools:Copy entry text|Copy entire list|Search "
         "list\tCtrl+F|Statistics"},
        {"no tools: nothing to show", LIST_NO_TOOLS_MENU, false, {"a"}, {}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        if (r.check_list)
            l.check_mode_set();
        l.list_flags |= r.flags;
        put(l, {});
        for (const char* t : r.texts)
            l.entry_add(t, l.count(), nullptr, 0);
        // A check list gets check marks and may have several, while an ordinary list is selected
        // through select, which leaves one entry chosen.
        for (int i : r.checked) {
            if (r.check_list)
                l.entry_check_set(i, true);
            else
                l.select(i, LIST_EVENT_PROGRAM);
        }
        EXPECT_EQ(menu_of(l), r.menu);
    }
}

TEST_F(ListboxEditTest, TheToolsGrowWithTheClipboardAndTheSearchText)
{
    Listbox l;
    l.list_flags |= LIST_PASTE;
    put(l, {"a"});
    clip_put("x");
    // The remembered search text is shared and not part of the list; its presence is what brings
    // in "Search/continue". No entry is selected here, so "Copy entry text" is absent.
    search_text_remembered().set("a", 1);
    EXPECT_EQ(menu_of(l), "Listbox tools|- tools:Copy entire list|Paste clipboard into list\tCtrl+V|Search "
                          "list\tCtrl+F|Search/continue\tF3|Statistics");
    // Puts the tools straight into the top level, so the recorder finds no submenu and the
    // "tools:" part disappears. LIST_NO_SEARCH_MENU then removes both search options, although a
    // text is still remembered.
    l.list_flags2 |= LIST2_TOOLS_FLAT;
    l.list_flags |= LIST_NO_SEARCH_MENU;
    EXPECT_EQ(menu_of(l), "Copy entire list|Paste clipboard into list\tCtrl+V|Statistics|-");
    ew.menu_extra = "Window's own";
    l.list_flags |= LIST_NO_TOOLS_MENU;
    EXPECT_EQ(menu_of(l), "Window's own|-");
    // Choosing the pasting entry sends Ctrl+V to the list.
    l.list_flags &= ~LIST_NO_TOOLS_MENU;
    // Set directly and not through menu_of, which would clear the choice before opening the menu.
    // With nothing selected, the pasted "x" goes to the end.
    g_popup.choose = "Paste clipboard into list\tCtrl+V";
    l.context_menu_show_at_control();
    EXPECT_EQ(texts(l), "a,x");
}

TEST_F(ListboxEditTest, EveryCommandReachesItsOperation)
{
    struct Row {
        const char* note;
        int command;
        const char* after;    // texts afterwards
        int selected;         // afterwards
        const char* clip;     // the clipboard afterwards
        const char* box;      // a message box shown
    };
    // Each row starts from a,b,c,d with "c" selected at 2. Deleting it leaves the selection at 2,
    // now on "d". Adding behaves like inserting here, because the list has LIST_INSERT_ENTRY and
    // not LIST_ADD_ENTRY. The statistics count from one, so index 2 is shown as 3.
    const Row rows[] = {
        {"move up", LIST_COMMAND_MOVE_UP, "a,c,b,d", 1, "<none>", ""},
        {"move down", LIST_COMMAND_MOVE_DOWN, "a,b,d,c", 3, "<none>", ""},
        {"copy the list", LIST_COMMAND_COPY_LIST, "a,b,c,d", 2, "a\r\nb\r\nc\r\nd\r\n", ""},
        {"delete all", LIST_COMMAND_DELETE_ALL, "", -1, "<none>", ""},
        {"clear the selection", LIST_COMMAND_UNCHECK_ALL, "a,b,c,d", -1, "<none>", ""},
        {"copy the entry", LIST_COMMAND_COPY_ENTRY, "a,b,c,d", 2, "c", ""},
        {"top", LIST_COMMAND_TOP, "a,b,c,d", 0, "<none>", ""},
        {"bottom", LIST_COMMAND_BOTTOM, "a,b,c,d", 3, "<none>", ""},
        {"add (then cancelled)", LIST_COMMAND_ADD, "a,b,,c,d", 2, "<none>", ""},
        {"delete the selection", LIST_COMMAND_DELETE_SELECTION, "a,b,d", 2, "<none>", ""},
        {"insert (then cancelled)", LIST_COMMAND_INSERT, "a,b,,c,d", 2, "<none>", ""},
        {"rename", LIST_COMMAND_RENAME, "a,b,c,d", 2, "<none>", ""},
        {"statistics", LIST_COMMAND_STATISTICS, "a,b,c,d", 2, "<none>",
         "Listbox Statistics|Number of entries:\t4\r\nAverage entry length:\t1.00\r\nShortest entry length:\t1\r\n"
         "Longest entry length:\t1\r\nCurrently selected index:\t3\r\nLength of current selection:\t1"},
        {"alphabetize", LIST_COMMAND_ALPHABETIZE, "a,b,c,d", 2, "<none>", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        clipboard_clear();
        g_boxes.clear();
        Listbox l;
        l.list_flags |= LIST_MOVING | LIST_INSERT_ENTRY;
        put(l, {"a", "b", "c", "d"});
        l.select(2, LIST_EVENT_PROGRAM);
        // The list has just the moving and inserting flags, yet deleting, renaming and
        // alphabetizing work as well: for those, the flags govern the menu and keys and not the
        // command.
        EXPECT_TRUE(l.menu_command(r.command));
        EXPECT_EQ(texts(l), r.after);
        EXPECT_EQ(l.selected, r.selected);
        EXPECT_EQ(clip_wide(), r.clip);
        EXPECT_EQ(joined_list(g_boxes), r.box);
        const bool renames = r.command == LIST_COMMAND_ADD || r.command == LIST_COMMAND_INSERT ||
                             r.command == LIST_COMMAND_RENAME;
        EXPECT_EQ(l.renaming(), renames);
        // Cancels the editbox that three of the commands leave open. For the other rows no rename
        // is running and the result is ignored.
        l.rename_end(true);
    }
    Listbox l;
    put(l, {"a"});
    EXPECT_TRUE(l.menu_command(LIST_COMMAND_INSERT)) << "taken without the flags, doing nothing";
    EXPECT_EQ(texts(l), "a");
    EXPECT_FALSE(l.renaming());
}

TEST_F(ListboxEditTest, FeatureButtonsFollowTheSelection)
{
    Listbox l;
    // The order of these calls is the order of the buttons, and they come before put so that the
    // list's height leaves room for them.
    l.add_button_add();
    l.delete_button_add();
    l.rename_button_add();
    l.move_buttons_add();
    l.menu_button_add();
    EXPECT_TRUE(l.list_flags & LIST_MOVING);
    put(l, {"a", "b"});
    std::string tips;
    for (auto& b : l.feature_buttons)
        tips += std::to_string(b->button.command) + (b->button.flag_test(CONTROL_DISABLED) ? "-" : "+") + " ";
    // Five calls make six buttons, as the moving call adds two, 11018 and 11019. With nothing
    // selected, only adding and the menu are enabled; the rest need an entry to work on.
    EXPECT_EQ(tips, "11325+ 11327- 11345- 11018- 11019- 11214+ ");
    l.select(0, LIST_EVENT_PROGRAM);
    tips.clear();
    for (auto& b : l.feature_buttons)
        tips += b->button.flag_test(CONTROL_DISABLED) ? "-" : "+";
    EXPECT_EQ(tips, "++++++");
    EXPECT_EQ(l.feature_buttons.back()->button.glyph, 77);
}

// --- Statistics ---

TEST_F(ListboxEditTest, Statistics)
{
    struct Row {
        const char* note;
        bool multiple;
        std::vector<const char*> texts;
        int selected;
        const char* text;
    };
    // The average is over all entries, empty ones too: "ab", "" and "c" give (2 + 0 + 1) / 3 =
    // 1.00. An empty list has nothing but the count line, and a selected entry with an empty text
    // gets its index but no length line.
    const Row rows[] = {
        {"a and bbb", false, {"a", "bbb"}, -1,
         "Number of entries:\t2\r\nAverage entry length:\t2.00\r\nShortest entry length:\t1\r\nLongest entry "
         "length:\t3"},
        {"empty", false, {}, -1, "Number of entries:\t0"},
        {"multiple with one selected", true, {"ab", "", "c"}, 0,
         "Number of entries:\t3\r\nNumber of selected entries:\t1\r\nAverage entry length:\t1.00\r\nShortest entry "
         "length:\t0\r\nLongest entry length:\t2\r\nCurrently selected index:\t1\r\nLength of current selection:\t2"},
        {"an empty selected entry", false, {"ab", ""}, 1,
         "Number of entries:\t2\r\nAverage entry length:\t1.00\r\nShortest entry length:\t0\r\nLongest entry "
         "length:\t2\r\nCurrently selected index:\t2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        if (r.multiple)
            l.list_flags |= LIST_MULTIPLE;
        put(l, {});
        for (const char* t : r.texts)
            l.entry_add(t, 0, nullptr, 0);
        // A list with multiple selection counts its marked entries, so the entry is marked as well
        // as made the current one.
        if (r.selected >= 0) {
            l.select(r.selected, LIST_EVENT_PROGRAM);
            l.entry_check_set(r.selected, true);
        }
        EXPECT_EQ(l.statistics_text_get(), r.text);
    }
    // This list has no parent and was not shown, so asking for the box must do nothing.
    Listbox hidden;
    add_texts(hidden, {"a"});
    g_boxes.clear();
    hidden.statistics_show();
    EXPECT_TRUE(g_boxes.empty()) << "only while shown";
}

// --- Copy and paste ---

TEST_F(ListboxEditTest, PastingLinesSortedOrAtTheSelection)
{
    struct Row {
        const char* note;
        bool sorted;
        int selected;
        const char* separators;
        std::string text;
        const char* after;
        int selected_after;
    };
    // New lines go in before the selected entry, and the selection stays on that entry: three
    // lines pasted at 1 move "c" from 1 to 4. A line end at the close of the text adds no empty
    // entry. In the last row 0xC3 opens a two-byte sequence that 0x28 cannot continue, so the
    // bytes are not UTF-8 and are kept as they are.
    const Row rows[] = {
        {"sorted: in order", true, -1, "", "zz\r\nbb\r\nmm\r\n", "a,bb,c,d,mm,zz", -1},
        {"unsorted at entry 1", false, 1, "", "x\r\ny\r\nz", "a,x,y,z,c,d", 4},
        {"unsorted, nothing selected: at the end", false, -1, "", "x\ny", "a,c,d,x,y", -1},
        {"CR-only line ends", false, 1, "", "x\ry\rz\r", "a,x,y,z,c,d", 4},
        {"the separators split too", false, 0, ";,", "p;q,r", "p,q,r,a,c,d", 3},
        {"a NUL byte ends the text", false, 0, "", std::string("k\0l", 3), "k,a,c,d", 1},
        {"invalid UTF-8 stays 8-bit", false, 0, "", "\xC3\x28\xFF", "\xC3\x28\xFF,a,c,d", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        l.list_flags |= LIST_PASTE;
        l.paste_separators.set(r.separators, int(strlen(r.separators)));
        put(l, {"a", "c", "d"});
        // Sorting is switched on before the paste, so each pasted line has to find its own place
        // among a, c and d.
        if (r.sorted)
            l.sorted_set(true);
        if (r.selected >= 0)
            l.select(r.selected, LIST_EVENT_PROGRAM);
        clip_put(r.text);
        EXPECT_TRUE(l.key_down('V', KEY_MOD_CTRL));
        EXPECT_EQ(texts(l), r.after);
        EXPECT_EQ(l.selected, r.selected_after);
        EXPECT_EQ(sounds(), "");
    }
}

TEST_F(ListboxEditTest, BadPastedTextIsRefusedAndTheListStays)
{
    struct Row {
        const char* note;
        uint32_t flags;
        std::string text;
    };
    // The NUL row is given its length, 4, because a plain literal would end at its first byte. As
    // a NUL ends the pasted text, nothing is left to add there.
    const Row rows[] = {
        {"pasting off", 0, "x"},
        {"only separators", LIST_PASTE, "\r\n\r\n;;\n"},
        {"nothing on the clipboard", LIST_PASTE, ""},
        {"a NUL first", LIST_PASTE, std::string("\0abc", 4)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        l.list_flags |= r.flags;
        l.paste_separators.set(";", 1);
        put(l, {"a", "b"});
        l.select(1, LIST_EVENT_PROGRAM);
        // The clipboard outlives the list of the previous row, so it is emptied here; the row with
        // an empty text then puts nothing on it.
        clipboard_clear();
        if (!r.text.empty())
            clip_put(r.text);
        // The key counts as taken even when the paste is refused or pasting is off, and the sound
        // tells the user why nothing changed.
        EXPECT_TRUE(l.key_down('V', KEY_MOD_CTRL));
        EXPECT_EQ(texts(l), "a,b");
        EXPECT_EQ(l.selected, 1);
        EXPECT_EQ(sounds(), "SystemHand");
    }
}

TEST_F(ListboxEditTest, TenMegabytesPasteWithoutHanging)
{
    struct Row {
        const char* note;
        std::string text;
        int added;
    };
    std::string lines;
    lines.reserve(10u << 20);
    // Each line is 16 bytes with its line end, so the loop stops at exactly 10 MiB, which is
    // 655360 lines.
    while (lines.size() < (10u << 20))
        lines += "0123456789abcde\n";
    const Row rows[] = {
        {"one long line", std::string(10u << 20, 'q'), 1},
        {"many short lines", lines, int(lines.size() / 16)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        l.list_flags |= LIST_PASTE;
        put(l, {"a", "b"});
        l.select(1, LIST_EVENT_PROGRAM);
        // Calls the paste itself, without the clipboard, so the time and memory spent are those of
        // splitting and inserting.
        EXPECT_TRUE(l.text_paste(r.text));
        EXPECT_EQ(l.count(), 2 + r.added);
        // The lines went in before the selected "b", which therefore stays last and selected: at 1
        // + 1 = 2 for the single long line, at 655361 for the many short ones.
        EXPECT_EQ(l.entries.back().text, "b");
        EXPECT_EQ(l.selected, 1 + r.added);
    }
}

// --- Dragging out ---

TEST_F(ListboxEditTest, DraggedEntriesAndACompletedMove)
{
    struct Row {
        const char* note;
        int32_t format;
        bool wide;
        std::string data;
    };
    // Text entries each end in CR LF, in the wide form with two bytes per character: 6 characters
    // make 12 bytes. In the file list each name ends in a NUL and one more closes the list. The
    // lengths are spelled out because the literals contain NULs.
    const Row rows[] = {
        {"text", 1, false, "b\r\nd\r\n"},
        {"wide text", 1, true, std::string("b\0\r\0\n\0d\0\r\0\n\0", 12)},
        {"a file list", 15, false, std::string("b\0d\0\0", 5)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Listbox l;
        // Check mode lets two entries that are not neighbours be dragged together.
        l.check_mode_set();
        l.list_flags |= LIST_DELETING;
        l.drag_format = r.format;
        l.drag_wide = r.wide ? 1 : 0;
        put(l, {"a", "b", "c", "d"});
        l.entry_check_set(1, true);
        l.entry_check_set(3, true);
        EXPECT_EQ(l.drag_data_build(), r.data);
        l.drag_finished(1); // a copy leaves the list alone
        EXPECT_EQ(texts(l), "a,b,c,d");
        // Both checked entries must go, although deleting "b" at 1 shifts "d" from 3 to 2 before
        // its turn if they are taken from the front.
        l.drag_finished(2); // a completed move deletes what was dragged
        EXPECT_EQ(texts(l), "a,c");
    }
    // The empty name would otherwise put a NUL at the very start, which reads as the end of the
    // list. What remains is "x", its NUL and the closing NUL, 3 bytes.
    EXPECT_EQ(list_drag_data_build({"", "x"}, {}, 15, false), std::string("x\0\0", 3)) << "empty names are left out";
    // With no names the result is wholly empty, without even the closing NUL, so a caller can tell
    // that there is nothing to drag.
    EXPECT_EQ(list_drag_data_build({}, {}, 15, false), "") << "nothing collected: no drag";
}

} // namespace
} // namespace kx
