// Keystroke texts and the macro store: the key texts with their modifier
// prefixes, an unknown code, macro texts parsed (names in any case, a
// trailing modifier, commas, bytes above 127), the recording's text, the
// slots of globals.ini in a per-user folder of the test's own (counts,
// empty slots, the stop-slot rules, the hot-key texts) and a long macro
// read back whole, with the file also checked by python3's configparser.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/test_world.h"

#include "controls/edit/kx_keystroke.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kx::edit_test {
namespace {

constexpr uint32_t S = KEY_MOD_SHIFT;
constexpr uint32_t C = KEY_MOD_CTRL;
constexpr uint32_t A = KEY_MOD_ALT;

std::string str_of(const String& s) { return test_world_str(s); }

String kstr(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

std::string parsed(const std::string& text)
{
    Vector<Keystroke> v;
    macro_text_parse(v, kstr(text));
    std::string out;
    for (int i = 0; i < v.count; ++i) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s%x/%u", i ? " " : "", unsigned(v.get(i)->key), v.get(i)->modifiers);
        out += buf;
    }
    return out;
}

// A per-user folder of the test's own, where globals.ini lives.
class MacroStore : public ::testing::Test {
public:
    test_world::ConfigFolder config{"korvex-macros"};
    std::string prefix = test_world::temp_folder("korvex-macros-install");
    void SetUp() override
    {
        std::filesystem::create_directories(prefix + "/bin");
        framework_folders_reset();
        framework_program_folder_set((prefix + "/bin").c_str());
        framework_folders_init();
        ASSERT_TRUE(framework_user_folder_make());
        ASSERT_GT(globals_ini_path().length, 0);
        (void)macro_record_stop(0);
    }
    void TearDown() override
    {
        (void)macro_record_stop(0);
        framework_folders_reset();
        framework_program_folder_set(nullptr);
    }
    std::string ini_path() { return str_of(globals_ini_path()); }
};

TEST(Keystroke, ShortcutTexts)
{
    struct Row {
        int32_t key;
        uint32_t mods;
        bool ok;
        const char* text;
    };
    const Row rows[] = {
        {'A', S, true, "A"},
        {'A', S | C, true, "Shift+Ctrl+A"},
        {int32_t(KEY_ENTER), S, true, "Shift+Enter"},
        {int32_t(KEY_F1), C | A, true, "Ctrl+Alt+F1"},
        {32, 0, true, "Space"},
        {32, S, true, "Shift+Space"},
        {int32_t(KEY_F1 + 11), 0, true, "F12"},
        {int32_t(KEY_DELETE), C | S, true, "Shift+Ctrl+Del"},
        {int32_t(KEY_PRINT_SCREEN), 0, true, "PrtScr"},
        {233, A, true, "Alt+\xe9"},
        {0x10000017, C, false, ""},
        {5, 0, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        String out = kstr("old");
        EXPECT_EQ(shortcut_text_build(Keystroke{r.key, r.mods}, out), r.ok);
        EXPECT_EQ(str_of(out), r.text);
    }
}

TEST(Keystroke, MacroTextParse)
{
    struct Row {
        const char* note;
        std::string text;
        std::string keys; // key/modifiers, hexadecimal key
    };
    const Row rows[] = {
        {"F10 to F12 before F1", "F1,F10,f12", "1000000b/0 10000014/0 10000016/0"},
        {"a modifier alone is dropped", "Shift+", ""},
        {"modifiers in any order and case", "Alt+Ctrl+x", "78/6"},
        {"ctrl+end", "ctrl+end", "10000004/2"},
        {"a byte above 127", "\xe9", "e9/0"},
        {"commas survive as keys", "a,,,b", "61/0 2c/0 62/0"},
        {"a name then the rest", "Delete", "10000002/0 65/0 74/0 65/0"},
        {"blanks after a separator are skipped", "a, b", "61/0 62/0"},
        {"the recording's own form", "Ctrl+Home,Shift+Down,H,i,Enter",
         "10000003/2 10000008/1 48/0 69/0 d/0"},
        {"a lone separator", ",", "2c/0"},
        {"only blanks", " \r\n\t", ""},
        {"a modifier after keys", "a,Ctrl+", "61/0"},
        {"repeated modifiers", "shift+SHIFT+alt+Space", "20/5"},
        {"empty", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(parsed(r.text), r.keys);
    }
}

TEST_F(MacroStore, RecordingTextAndSlots)
{
    // An unnamed code between 'a' and 'b' leaves no trace.
    macro_record_toggle(4);
    EXPECT_TRUE(macro_recording_active());
    EXPECT_EQ(macro_recording_slot(), 4);
    macro_record_keystroke('a', S);
    macro_record_keystroke(0x10000017, C);
    macro_record_keystroke('b', 0);
    macro_record_keystroke(32, 0);
    macro_record_keystroke(int32_t(KEY_F1 + 4), C | S);
    String text;
    macro_recording_text(text);
    EXPECT_EQ(str_of(text), "a,b,Space,Shift+Ctrl+F5");
    // Stopped with slot 0: saved into the slot named at the start.
    EXPECT_TRUE(macro_record_stop(0));
    EXPECT_FALSE(macro_recording_active());
    EXPECT_EQ(macro_recording_slot(), -1);
    String back;
    EXPECT_TRUE(macro_read(4, back));
    EXPECT_EQ(str_of(back), "a,b,Space,Shift+Ctrl+F5");
    // Stopped with slot 7: saved there.
    macro_record_toggle(4);
    macro_record_keystroke('z', 0);
    macro_record_toggle(7);
    back = String();
    EXPECT_TRUE(macro_read(7, back));
    EXPECT_EQ(str_of(back), "z");
    EXPECT_FALSE(macro_record_stop(3)) << "not recording";

    // Counts.
    EXPECT_EQ(macros_count_get(), 11);
    macros_count_set(5);
    EXPECT_EQ(macros_count_get(), 11);
    EXPECT_TRUE(macro_slot_valid(10));
    EXPECT_FALSE(macro_slot_valid(11));
    macros_count_set(20);
    EXPECT_EQ(macros_count_get(), 20);
    EXPECT_TRUE(macro_slot_valid(19));
    EXPECT_FALSE(macro_slot_valid(20));
    EXPECT_FALSE(macro_slot_valid(-1));
    String key = kstr("kept");
    EXPECT_FALSE(macro_key_name(20, key));
    EXPECT_EQ(str_of(key), "kept");
    EXPECT_TRUE(macro_key_name(19, key));
    EXPECT_EQ(str_of(key), "M19");
    EXPECT_FALSE(macro_write(20, kstr("x")));
    EXPECT_FALSE(macro_read(-1, back));

    // An empty slot 3 keeps its key with an empty value.
    EXPECT_TRUE(macro_write(3, String()));
    String raw = kstr("kept");
    EXPECT_TRUE(globals_ini_read_string("Macros", "M3", raw));
    EXPECT_EQ(str_of(raw), "");
    Vector<Keystroke> keys;
    EXPECT_TRUE(macro_load(3, keys));
    EXPECT_EQ(keys.count, 0);
    // A missing key keeps what the text held.
    back = kstr("kept");
    EXPECT_TRUE(macro_read(12, back));
    EXPECT_EQ(str_of(back), "kept");

    // The quick macro's presence and the hot-key texts.
    EXPECT_FALSE(macro_default_present());
    EXPECT_TRUE(macro_write(0, kstr("H,i")));
    EXPECT_TRUE(macro_default_present());
    EXPECT_EQ(str_of(macro_play_shortcut_text(10)), "Alt+0");
    EXPECT_EQ(str_of(macro_play_shortcut_text(3)), "Alt+3");
    EXPECT_EQ(str_of(macro_play_shortcut_text(0)), "Ctrl+Shift+P");
    EXPECT_EQ(str_of(macro_record_shortcut_text(0)), "Ctrl+Shift+R");
    EXPECT_EQ(str_of(macro_record_shortcut_text(10)), "Shift+Alt+0");
    EXPECT_EQ(str_of(macro_record_shortcut_text(11)), "");
    EXPECT_EQ(str_of(macro_play_shortcut_text(-1)), "");
}

// A recording of 10,000 keystrokes is stored and read back whole; the INI
// value read would have cut it at 4,095 characters.
TEST_F(MacroStore, LongMacroReadWhole)
{
    macro_record_toggle(2);
    std::string expect;
    for (int i = 0; i < 5000; ++i) {
        const char c = char('a' + i % 26);
        macro_record_keystroke(c, 0);
        expect += expect.empty() ? "" : ",";
        expect += c;
    }
    ASSERT_GE(expect.size(), 9999u);
    EXPECT_TRUE(macro_record_stop(0));
    String back;
    ASSERT_TRUE(macro_read(2, back));
    EXPECT_EQ(back.length, int(expect.size()));
    EXPECT_EQ(str_of(back), expect);
    Vector<Keystroke> keys;
    ASSERT_TRUE(macro_load(2, keys));
    EXPECT_EQ(keys.count, 5000);
    // The general read still cuts: the whole read is the macros' own.
    String cut;
    ASSERT_TRUE(globals_ini_read_string("Macros", "M2", cut));
    EXPECT_EQ(cut.length, 4095);

    // python3's configparser reads the same file and the same value.
    const std::string out = prefix + "/m2.txt";
    const std::string cmd = "python3 -c \"import configparser,sys; c=configparser.RawConfigParser(strict=False); "
                            "c.read(sys.argv[1], encoding='latin-1'); open(sys.argv[2],'w').write(c['Macros']['M2'])\" '" +
                            ini_path() + "' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out);
    std::string seen((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, expect);
}

// Bytes above 127 go through the ANSI form of the file both ways.
TEST_F(MacroStore, HighBytesRoundTrip)
{
    EXPECT_TRUE(macro_write(5, kstr("\xe9,Ctrl+\xfc")));
    String back;
    ASSERT_TRUE(macro_read(5, back));
    EXPECT_EQ(str_of(back), "\xe9,Ctrl+\xfc");
    Vector<Keystroke> keys;
    ASSERT_TRUE(macro_load(5, keys));
    ASSERT_EQ(keys.count, 2);
    EXPECT_EQ(keys.get(0)->key, 233);
    EXPECT_EQ(keys.get(1)->key, 0xfc);
    EXPECT_EQ(keys.get(1)->modifiers, C);
}

// The editbox's macro keys record into the store.
TEST_F(MacroStore, EditboxRecords)
{
    FrameworkWorld world;
    NoteWindow w;
    controls_register();
    ASSERT_NE(native_attach(w), HWND(0));
    std::unique_ptr<Editbox> e(static_cast<Editbox*>(control_create_by_type(CONTROL_TYPE_EDITBOX)));
    e->parent_set(&w);
    e->rect_set(Rect(10, 10, 409, 209));
    e->shown_set(true);
    // The window's status bar tells of the recording.
    struct StatusBar : Control {
        std::string text;
        bool text_set(const char* t) override
        {
            text = t ? t : "";
            return true;
        }
    } bar;
    w.status_bar = &bar;
    const auto status = [&bar] { return bar.text; };
    EXPECT_TRUE(e->key_down('3', S | A));
    EXPECT_EQ(macro_recording_slot(), 3);
    EXPECT_EQ(status(), "Macro recording started.  Press Ctrl+Shift+R to stop recording.");
    EXPECT_TRUE(e->key_down('h', 0));
    EXPECT_TRUE(e->key_down(KEY_HOME, C));
    EXPECT_TRUE(e->key_down('3', S | A));
    EXPECT_FALSE(macro_recording_active());
    EXPECT_EQ(status(), "Macro recorded.  Press Alt+3 to play the macro.");
    w.status_bar = nullptr;
    String back;
    ASSERT_TRUE(macro_read(3, back));
    EXPECT_EQ(str_of(back), "h,Ctrl+Home");
    EXPECT_EQ(units(*e), u"h");
    e.reset();
    FrameworkWorld::drain();
    control_types_clear();
}

} // namespace
} // namespace kx::edit_test
