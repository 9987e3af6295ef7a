// Playing keystroke macros into an editbox: the keys reach the window as
// command 11223 and the focused editbox types them; Ctrl+Shift+P while
// recording stores and plays the recording; one Undo takes a whole
// playback back; an editbox that a key of its macro destroys leaves
// nothing behind; the status texts; the macro manager through its slot.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/test_world.h"

#include "controls/edit/kx_keystroke.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/process/kx_pump.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <filesystem>
#include <functional>

namespace kx::edit_test {
namespace {

constexpr uint32_t S = KEY_MOD_SHIFT;
constexpr uint32_t C = KEY_MOD_CTRL;
constexpr uint32_t A = KEY_MOD_ALT;

// A status bar that writes down its texts.
class StatusStub : public Control {
public:
    std::vector<std::string> texts;
    bool text_set(const char* s) override
    {
        texts.push_back(s ? s : "");
        return true;
    }
};

// An editbox that calls the test back on a key, before handling it.
class HookedBox : public Editbox {
public:
    std::function<void(uint32_t)> on_key;
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        if (on_key && key == 'X') {
            // Called from a copy: the hook may delete the editbox, and its
            // own closure with it.
            const std::function<void(uint32_t)> hook = on_key;
            hook(key);
            // The editbox is gone: nothing of it is touched.
            return true;
        }
        return Editbox::key_down(key, modifiers);
    }
};

std::vector<std::string> g_boxes;
int box_record(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

int32_t g_manager_answer = 0;
int g_manager_runs = 0;
int32_t manager_fake(WindowBase*)
{
    ++g_manager_runs;
    return g_manager_answer;
}

String kstr(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

std::string str_of(const String& s) { return test_world_str(s); }

class EditMacros : public EditTest {
public:
    test_world::ConfigFolder config{"korvex-play"};
    std::string prefix = test_world::temp_folder("korvex-play-install");
    StatusStub bar;
    MessageBoxHook previous_box = nullptr;
    DialogSlots previous_slots;

    void SetUp() override
    {
        EditTest::SetUp();
        std::filesystem::create_directories(prefix + "/bin");
        framework_folders_reset();
        framework_program_folder_set((prefix + "/bin").c_str());
        framework_folders_init();
        ASSERT_TRUE(framework_user_folder_make());
        (void)macro_record_stop(0);
        edit_insert_mode_set(1);
        g_boxes.clear();
        g_manager_runs = 0;
        previous_box = message_box_hook_set(box_record);
        previous_slots = dialog_slots();
        bar.parent_set(&w);
        w.status_bar = &bar;
    }
    void TearDown() override
    {
        w.status_bar = nullptr;
        bar.window_detach();
        dialog_slots_set(previous_slots);
        message_box_hook_set(previous_box);
        (void)macro_record_stop(0);
        framework_folders_reset();
        framework_program_folder_set(nullptr);
        EditTest::TearDown();
    }
    Editbox& focused(bool utf16 = false)
    {
        Editbox& e = make(true, utf16);
        e.focus_set(true);
        return e;
    }
};

TEST_F(EditMacros, PlayedKeysTypeAsOneUndoStep)
{
    Editbox& e = focused();
    ASSERT_TRUE(e.text_set("start "));
    e.caret_move(6, true);
    ASSERT_TRUE(macro_write(0, kstr("H,e,l,l,o,Enter")));
    EXPECT_TRUE(e.key_down('P', C | S));
    EXPECT_EQ(units(e), u"start Hello\n");
    EXPECT_EQ(e.undo_nesting, 0) << "the nesting is lowered again";
    ASSERT_FALSE(bar.texts.empty());
    EXPECT_EQ(bar.texts.back(), "Macro played.");

    // One Undo takes the whole playback back.
    EXPECT_TRUE(e.key_down('Z', C));
    EXPECT_EQ(units(e), u"start ");
    // And typing afterwards is undone on its own.
    EXPECT_TRUE(e.key_down('!', 0));
    EXPECT_EQ(units(e), u"start !");

    // A numbered macro says its number; Alt+0 plays macro 10.
    ASSERT_TRUE(macro_write(10, kstr("a,b")));
    EXPECT_TRUE(e.key_down('0', A));
    EXPECT_EQ(units(e), u"start !ab");
    EXPECT_EQ(bar.texts.back(), "Macro 10 played.");

    // A macro of more keys than one pass dispatches still lands whole
    // inside one undo step.
    std::string many;
    for (int i = 0; i < 250; ++i)
        many += std::string(i ? "," : "") + char('a' + i % 26);
    ASSERT_TRUE(macro_write(2, kstr(many)));
    ASSERT_TRUE(e.text_set(""));
    e.undo_reset();
    EXPECT_TRUE(e.macro_play(2));
    EXPECT_EQ(e.length(), 250);
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(e.length(), 0);

    // A macro that holds its own play key plays once: playbacks do not
    // nest.
    ASSERT_TRUE(macro_write(0, kstr("z,Shift+Ctrl+P,y")));
    ASSERT_TRUE(e.text_set(""));
    EXPECT_TRUE(e.macro_play(0));
    EXPECT_EQ(units(e), u"zy");

    // A missing macro plays nothing and says nothing.
    const size_t said = bar.texts.size();
    EXPECT_TRUE(e.macro_play(7));
    EXPECT_EQ(bar.texts.size(), said);
}

TEST_F(EditMacros, PlayWhileRecordingStoresAndPlays)
{
    Editbox& e = focused();
    EXPECT_TRUE(e.key_down('R', C | S));
    EXPECT_TRUE(macro_recording_active());
    EXPECT_EQ(bar.texts.back(), "Macro recording started.  Press Ctrl+Shift+R to stop recording.");
    EXPECT_TRUE(e.key_down('h', 0));
    EXPECT_TRUE(e.key_down('i', 0));
    EXPECT_EQ(units(e), u"hi");

    // Ctrl+Shift+P stops the recording, stores it and plays it.
    EXPECT_TRUE(e.key_down('P', C | S));
    EXPECT_FALSE(macro_recording_active());
    EXPECT_EQ(units(e), u"hihi");
    EXPECT_EQ(bar.texts.back(), "Macro recorded.  Press Ctrl+Shift+P to play the macro.")
        << "the playback after a stopped recording says nothing";
    String stored;
    ASSERT_TRUE(macro_read(0, stored));
    EXPECT_EQ(str_of(stored), "h,i");
    // The played keys went into no recording.
    EXPECT_TRUE(e.key_down('P', C | S));
    EXPECT_EQ(units(e), u"hihihi");
    EXPECT_EQ(bar.texts.back(), "Macro played.");

    // Without a status bar only the store toggles.
    w.status_bar = nullptr;
    const size_t said = bar.texts.size();
    EXPECT_TRUE(e.key_down('R', C | S));
    EXPECT_TRUE(e.key_down('R', C | S));
    EXPECT_EQ(bar.texts.size(), said);
}

TEST_F(EditMacros, EditboxDestroyedByItsMacro)
{
    ASSERT_TRUE(macro_write(0, kstr("a,X,b,c")));
    auto* doomed = new HookedBox;
    doomed->multiline_set(true);
    doomed->parent_set(&w);
    doomed->rect_set(Rect(10, 10, 409, 209));
    doomed->shown_set(true);
    doomed->focus_set(true);
    const ControlRef ref(doomed);
    doomed->on_key = [&doomed](uint32_t) {
        delete doomed;
        doomed = nullptr;
    };
    const size_t said = bar.texts.size();
    EXPECT_TRUE(doomed->macro_play(0));
    EXPECT_FALSE(ref.alive());
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(bar.texts.size(), said) << "no status text after the editbox went";
    // The keys after it found no editbox; the window still works.
    FrameworkWorld::drain();
    Editbox& next = focused();
    ASSERT_TRUE(macro_write(0, kstr("o,k")));
    EXPECT_TRUE(next.macro_play(0));
    EXPECT_EQ(units(next), u"ok");
    EXPECT_EQ(next.undo_nesting, 0);
}

TEST_F(EditMacros, MacroManagerThroughItsSlot)
{
    Editbox& e = focused();
    // No manager installed: the key passes on, the entry is disabled.
    EXPECT_FALSE(e.key_down('M', C | S));
    Menu menu;
    e.tools_menu_add(menu);
    bool found = false;
    for (int i = 0; i < menu.count(); ++i) {
        if (menu.at(i)->command_id == 11120) {
            found = true;
            EXPECT_TRUE(menu.at(i)->flags & MENU_DISABLED);
        }
    }
    EXPECT_TRUE(found);

    DialogSlots slots = dialog_slots();
    slots.macro_manager = manager_fake;
    dialog_slots_set(slots);
    Menu live;
    e.tools_menu_add(live);
    for (int i = 0; i < live.count(); ++i) {
        if (live.at(i)->command_id == 11120) {
            EXPECT_FALSE(live.at(i)->flags & MENU_DISABLED);
        }
    }

    // A positive answer plays macro r - 1; a running recording was stopped
    // and stored first (with the manager's own key, which does nothing
    // when played: no manager opens during a playback).
    EXPECT_TRUE(e.key_down('R', C | S));
    EXPECT_TRUE(e.key_down('q', 0));
    g_manager_answer = 1;
    EXPECT_TRUE(e.key_down('M', C | S));
    EXPECT_EQ(g_manager_runs, 1);
    EXPECT_FALSE(macro_recording_active());
    EXPECT_EQ(units(e), u"qq");
    EXPECT_EQ(g_manager_runs, 1);

    // A negative answer starts recording into slot -1 - r; without a status
    // bar the user is told in a box.
    w.status_bar = nullptr;
    g_manager_answer = -4;
    EXPECT_TRUE(e.menu_command(11120));
    EXPECT_TRUE(macro_recording_active());
    EXPECT_EQ(macro_recording_slot(), 3);
    EXPECT_EQ(g_boxes, std::vector<std::string>{
                           "Record Macro|You are now recording a keystroke macro.  Press Ctrl+Shift+R to stop recording."});

    // A read-only editbox opens no manager.
    (void)macro_record_stop(0);
    e.options |= EDIT_READ_ONLY;
    EXPECT_FALSE(e.macro_manager_open());
    EXPECT_EQ(g_manager_runs, 2);
}

TEST_F(EditMacros, MenuEntries)
{
    Editbox& e = focused();
    auto texts = [&] {
        Menu m;
        e.tools_menu_add(m);
        std::vector<std::string> out;
        for (int i = 0; i < m.count(); ++i) {
            const String t = m.at(i)->text_get();
            out.emplace_back(t.data ? t.data : "", size_t(t.length));
        }
        return out;
    };
    auto has = [](const std::vector<std::string>& v, const char* s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    std::vector<std::string> t = texts();
    EXPECT_TRUE(has(t, "&Macro-record\tCtrl+Shift+R"));
    EXPECT_FALSE(has(t, "Macro-play\tCtrl+Shift+P")) << "macro 0 holds no keys";
    ASSERT_TRUE(macro_write(0, kstr("a")));
    EXPECT_TRUE(e.key_down('R', C | S));
    t = texts();
    EXPECT_TRUE(has(t, "&Macro-stop recording\tCtrl+Shift+R"));
    EXPECT_TRUE(has(t, "Macro-play\tCtrl+Shift+P"));
    (void)macro_record_stop(0);
    e.options2 |= EDIT2_NO_MACROS;
    t = texts();
    EXPECT_FALSE(has(t, "&Macro-record\tCtrl+Shift+R"));
    EXPECT_FALSE(has(t, "Macro manager\tCtrl+Shift+M"));
}

} // namespace
} // namespace kx::edit_test
