// A password field's value kept with the settings: never in the clear in
// the settings file, and not stored at all without a configuration key;
// an ordinary field's text is stored as it is. The setters' bit groups,
// the text setters with their byte-order-mark rules, the options submenu
// and its toggles, tab distances, and the word-wrap and fixed-pitch
// switches kept with the settings.

#include "tests/controls/edit/edit_world.h"
#include "tests/controls/base/installation_world.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "controls/kx_button.h"
#include "core/values/kx_serializer.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_menu.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kx::edit_test {
namespace {

// Drives editboxes through their setters, text storage, options submenu and settings exchange,
// then checks the option bits, texts and undo counts that result. The two file helpers run a
// serializer in an inner scope and return the file's raw bytes, so a test can look for what was or
// was not written. Tests that need an installation call installation() before making their fields,
// and TearDown ends it. Some switches used here belong to the process and not to a field, such as
// insert mode and the tab distance settings, so the tests that change them put them back.
class EditOptions : public EditTest {
public:
    // An installation of its own with the configuration key given (none
    // for null).
    void installation(const char* key) { install.start(key, "edit-"); }
    void TearDown() override
    {
        // Runs for the tests that never called installation() too, and before the base class takes
        // its own world down.
        install.end();
        EditTest::TearDown();
    }
    // Saves the field's value into a settings file of its own; the file's
    // bytes.
    std::string saved_file(Editbox& e, bool& saved)
    {
        const std::string path = test_world::temp_folder("edit-ini-") + "/settings.ini";
        {
            // The inner scope destroys the serializer before the file is opened for reading, so
            // whatever its destructor does has been done by then.
            IniSerializer ini;
            ini.file = String::from_cstr(path.c_str());
            ini.saving = 1;
            EXPECT_TRUE(ini.begin_group("Controls"));
            // The exchange's own result goes out through the reference, since the return value
            // carries the bytes. False is an expected outcome here, for a password without a
            // configuration key.
            saved = e.value_exchange(ini);
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The options exchanged with a settings file of the test's own; the
    // file's bytes.
    std::string options_file(Editbox& e, const std::string& path, bool saving)
    {
        {
            IniSerializer ini;
            ini.file = String::from_cstr(path.c_str());
            ini.saving = saving ? 1 : 0;
            EXPECT_TRUE(ini.begin_group("Controls"));
            EXPECT_TRUE(e.options_exchange(ini));
            if (saving) {
                // value_exchange stands first so that it runs for a password field as well; with
                // the operands swapped it would be skipped there, and the later search for the
                // password in the file would prove nothing. A password field may answer false,
                // because nothing is stored without a key. A load exchanges the options only.
                EXPECT_TRUE(e.value_exchange(ini) || e.password());
            }
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The texts of the "Editbox options" entries.
    static std::vector<std::string> option_texts(Editbox& e)
    {
        Menu m;
        e.options_menu_add(m);
        std::vector<std::string> out;
        for (int i = 0; i < m.count(); ++i) {
            const String t = m.at(i)->text_get();
            // The String is held in t while its bytes are copied by length. A checked entry gets "
            // [x]" at its end, so one string comparison covers both text and state.
            out.emplace_back(std::string(t.data, size_t(t.length)) + (m.at(i)->checked_get() ? " [x]" : ""));
        }
        return out;
    }

    TestInstallation install;
};

TEST_F(EditOptions, PasswordIsNeverSavedInTheClear)
{
    // The UTF-16 run below spells the same text as a literal of its own; the two must stay equal,
    // or its search looks for something never set.
    const char* secret = "hunter2-secret";
    struct Row {
        const char* note;
        const char* key;
        bool password;
        // stored is the result expected from value_exchange; clear says whether the text's plain
        // bytes are expected in the file.
        bool stored;
        bool clear;
    };
    const Row rows[] = {
        {"password without a configuration key: not stored", nullptr, true, false, false},
        {"ordinary field: its text as it is", nullptr, false, true, true},
        {"password with a configuration key: stored, enciphered",
         "E3CC0CDFE7EC13B6BC277CC9A7E007526B55EE49BC9DA68260CACBFBEC08CE60"
         "DC0DD098782DE6669E3922F1D6C59E9EE5C2BD168DC25034",
         true, true, false},
    };
    for (const Row& row : rows) {
        for (bool utf16 : {false, true}) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            // Started again for each of the six combinations, with no end() between them, and
            // before the field is made and bound.
            installation(row.key);
            Editbox& e = make(false, utf16);
            if (row.password)
                e.password_set();
            e.setting_bind("Login", Var(""));
            if (utf16)
                ASSERT_TRUE(e.text_set_w(u"hunter2-secret"));
            else
                ASSERT_TRUE(e.text_set(secret));
            bool saved = false;
            const std::string file = saved_file(e, saved);
            EXPECT_EQ(saved, row.stored) << file;
            // The search is for 8-bit bytes in both runs. The ordinary field's row expects a hit
            // for UTF-16 storage too, which shows that this text reaches the file readable from
            // either storage; a miss in the password rows is therefore not just a difference of
            // encoding.
            EXPECT_EQ(file.find(secret) != std::string::npos, row.clear) << file;
            if (row.stored) {
                // A file with nothing in it would also pass the check for clear text, so a stored
                // value must at least show its name.
                EXPECT_NE(file.find("Login"), std::string::npos) << file;
            }
        }
    }
}

TEST_F(EditOptions, UnicodeToggleAndSetters)
{
    // Toggled twice, a character outside the code page becomes '?'; each
    // toggle is one undo step.
    Editbox& e = make(true, true);
    ASSERT_TRUE(e.text_set_w(u"a\u0416b"));
    // Counted after the text is set, so only the toggles' own steps are measured.
    const int32_t steps = e.undo_list.count;
    ASSERT_TRUE(e.unicode_toggle());
    EXPECT_FALSE(e.wide());
    EXPECT_EQ(std::string(e.text_raw_get().data), "a?b");
    ASSERT_TRUE(e.unicode_toggle());
    EXPECT_TRUE(e.wide());
    // Going back to UTF-16 cannot recover the lost character: the '?' is now the text.
    EXPECT_EQ(e.units_get(), u"a?b");
    EXPECT_EQ(e.undo_list.count, steps + 2);
    ASSERT_TRUE(e.undo());
    // The second undo passes the first toggle and brings U+0416 back, so the step keeps the
    // original text and does not convert the 8-bit one back.
    ASSERT_TRUE(e.undo());
    EXPECT_TRUE(e.wide());
    EXPECT_EQ(e.units_get(), u"a\u0416b");

    // limit_set cuts at once, without an undo step.
    Editbox& f = make();
    ASSERT_TRUE(f.text_set("0123456789"));
    const int32_t f_steps = f.undo_list.count;
    f.limit_set(5);
    EXPECT_EQ(f.length(), 5);
    // Five of the ten characters are gone and the count is unchanged, so undo has no step for the
    // cut.
    EXPECT_EQ(f.undo_list.count, f_steps);

    // Text in the present storage.
    ASSERT_TRUE(f.text_set_in_form_w(u"x\u00E9"));
    EXPECT_FALSE(f.wide());
    // U+00E9 fits the code page as the single byte E9. The field stays 8-bit although the text was
    // given as UTF-16.
    EXPECT_EQ(std::string(f.text_raw_get().data), "x\xE9");

    // A password field keeps its fixed-pitch font.
    Editbox& p = make();
    p.password_set();
    // False means refused; the flag checked next was already set by password_set.
    EXPECT_FALSE(p.fixed_pitch_toggle());
    EXPECT_TRUE(p.flag_test(CONTROL_FIXED_PITCH));
    Editbox& q = make();
    EXPECT_TRUE(q.fixed_pitch_toggle());
    EXPECT_TRUE(q.flag_test(CONTROL_FIXED_PITCH));
}

TEST_F(EditOptions, SettersSetTheirBitGroups)
{
    struct Row {
        const char* note;
        void (*apply)(Editbox&);
        // low_set must be present in options and high_set in options2, while high_clear must be
        // absent from options2. Other bits are not looked at.
        uint32_t low_set, high_set, high_clear;
    };
    const Row rows[] = {
        {"range", [](Editbox& e) { e.range_set(1, 9); }, 0x80180000u, 0x80103, 0},
        {"password", [](Editbox& e) { e.password_set(); }, 0xC1380000u, 0x48025, 0},
        {"format", [](Editbox& e) {
             EditboxFormat f;
             f.add_placeholder('#');
             f.add_placeholder('#');
             e.format_set(f);
         }, 0x90380000u, 0x48105, 0},
        {"digits", [](Editbox& e) { e.number_mode_set(EDIT_CLASS_DIGITS); }, 0x80180000u, 0x100, 0x80},
        {"letters", [](Editbox& e) { e.number_mode_set(EDIT_CLASS_LETTERS); }, 0x80100000u, 0x40004, 0x80},
        {"alphanumeric", [](Editbox& e) { e.number_mode_set(EDIT_CLASS_ALNUM); }, 0x80100000u, 0, 0x80},
        {"hex", [](Editbox& e) { e.number_mode_set(EDIT_CLASS_HEX); }, 0x80100000u, 0x40104, 0x80},
        {"digits and point", [](Editbox& e) { e.number_mode_set(EDIT_CLASS_DIGITS_POINT); }, 0x80180000u, 0x100,
         0x80},
        {"upper case only", [](Editbox& e) { e.upper_case_only(); }, 0x80080, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make(true);
        // These bits start on so that a setter that clears one has something to clear. The loop
        // does not check EDIT_LOWER; a separate field below does.
        e.options2 |= EDIT2_CALENDAR_OFFERED;
        e.options |= EDIT_LOWER;
        row.apply(e);
        // Masked, then compared with the whole mask, so each bit of the group is needed: for
        // "range", 0x80100000 alone would fail because 0x80000 is missing.
        EXPECT_EQ(e.options & row.low_set, row.low_set);
        EXPECT_EQ(e.options2 & row.high_set, row.high_set);
        EXPECT_EQ(e.options2 & row.high_clear, 0u);
    }
    // Classes 1 and 5 set low 0x80000, the others do not.
    Editbox& letters = make();
    letters.number_mode_set(EDIT_CLASS_LETTERS);
    // The table has no column for low bits that must stay off, so this one is checked by hand.
    EXPECT_EQ(letters.options & 0x80000, 0u);
    Editbox& upper = make();
    upper.options |= EDIT_LOWER;
    upper.upper_case_only();
    EXPECT_EQ(upper.options & EDIT_LOWER, 0u);
    // A format makes the field single-line.
    Editbox& masked = make(true);
    EditboxFormat f;
    f.add_placeholder('#');
    masked.format_set(f);
    // The field was made multi-line, so the change is format_set's doing.
    EXPECT_FALSE(masked.multiline());

    // The spin buttons come with the range, once.
    Editbox& spin = make();
    spin.incdec_set(0, 10);
    EXPECT_EQ(spin.value_kind, EDIT_VALUE_DECIMAL);
    EXPECT_EQ(spin.minimum, 0.0);
    EXPECT_EQ(spin.maximum, 10.0);
    EXPECT_EQ(spin.feature_buttons.count, 2);
    spin.incdec_set(-5, 5);
    // The second call replaces the range but adds no buttons: two, not four.
    EXPECT_EQ(spin.feature_buttons.count, 2);
    EXPECT_EQ(spin.minimum, -5.0);
}

TEST_F(EditOptions, PasswordAndFixedPitch)
{
    Editbox& p = make();
    p.password_set();
    EXPECT_TRUE(p.password());
    EXPECT_EQ(p.limit, 1024);
    EXPECT_TRUE(p.flag_test(CONTROL_FIXED_PITCH));
    EXPECT_TRUE(p.value_encrypted_get());
    // Neither the options submenu nor its command switches the font.
    EXPECT_EQ(option_texts(p), std::vector<std::string>{"Insert mode\tInsert [x]"});
    // True says that the command was taken, not that anything changed: the font stays fixed-pitch,
    // as the next line checks.
    EXPECT_TRUE(p.menu_command(11346));
    EXPECT_TRUE(p.flag_test(CONTROL_FIXED_PITCH));

    // An ordinary field switches, checked when fixed.
    Editbox& e = make();
    // Expects insert mode to be on at the start, which is why the test turns it on again at its
    // end.
    EXPECT_EQ(option_texts(e), (std::vector<std::string>{"Fixed pitch", "Insert mode\tInsert [x]"}));
    EXPECT_TRUE(e.menu_command(11346));
    EXPECT_TRUE(e.flag_test(CONTROL_FIXED_PITCH));
    EXPECT_EQ(option_texts(e).front(), "Fixed pitch [x]");
    EXPECT_TRUE(e.menu_command(11343));
    EXPECT_EQ(option_texts(e).back(), "Insert mode\tInsert");
    // Insert mode is set without naming a field, so it would stay off for the tests that follow;
    // option_texts results elsewhere count on it being on.
    edit_insert_mode_set(1);
}

TEST_F(EditOptions, MultiLineToSingleLine)
{
    Editbox& e = make(true);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(e.text_set(text.c_str()));
    e.top_line_set(10);
    // Caret and first line are both moved away from 0, so that the zeros expected after the switch
    // can only come from multiline_set.
    e.caret_move(e.length(), true);
    ASSERT_TRUE(e.flag_test(CONTROL_TAKES_FILE_DROPS));
    ASSERT_NE(e.layout_text.top_line, 0);
    ASSERT_TRUE(e.layout_text.wrap != 0);
    e.multiline_set(false);
    EXPECT_FALSE(e.multiline());
    EXPECT_EQ(e.caret, 0);
    EXPECT_EQ(e.layout_text.top_line, 0);
    EXPECT_FALSE(e.flag_test(CONTROL_TAKES_FILE_DROPS));
    EXPECT_EQ(e.options & EDIT_FILES_OFFERED, 0u);
    EXPECT_EQ(e.layout_text.wrap, 0);
    EXPECT_EQ(e.options & EDIT_LABEL_ABOVE, 0u);
    EXPECT_EQ(e.button_placement, 0);
    // Word wrap cannot come back on a single line.
    EXPECT_FALSE(e.word_wrap_toggle());
    EXPECT_EQ(e.layout_text.wrap, 0);
    e.multiline_set(true);
    EXPECT_TRUE(e.flag_test(CONTROL_TAKES_FILE_DROPS));
    EXPECT_TRUE(e.word_wrap_toggle());
    // The toggle ends at 0, so wrapping was on before it: going back to multi-line had restored
    // it. The menu command then turns it on once more.
    EXPECT_EQ(e.layout_text.wrap, 0);
    EXPECT_TRUE(e.menu_command(11227));
    EXPECT_NE(e.layout_text.wrap, 0);
}

TEST_F(EditOptions, CaretAfterAShorterText)
{
    struct Row {
        const char* note;
        bool wide_text;
        // 8 is past the end of the new three-character text, so after a wide set the caret may not
        // be used as an index unchecked; 3 is the new end.
        int32_t caret_after;
    };
    // UTF-16 text leaves the caret until the editbox checks it again; 8-bit
    // text moves it to the end at once.
    const Row rows[] = {{"UTF-16 below the caret", true, 8}, {"8-bit below the caret", false, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make();
        ASSERT_TRUE(e.text_set("0123456789"));
        e.caret_move(8, true);
        if (row.wide_text)
            ASSERT_TRUE(e.text_set_w(u"abc"));
        else
            ASSERT_TRUE(e.text_set("abc"));
        EXPECT_EQ(e.caret, row.caret_after);
        EXPECT_EQ(e.length(), 3);
    }
}

TEST_F(EditOptions, UnicodeToggleThroughTheMenu)
{
    // Offered only with high bit 0x10000 and without 0x20000.
    Editbox& e = make(false, true);
    EXPECT_EQ(option_texts(e).size(), 2u);
    e.options2 |= EDIT2_UNICODE_OFFERED;
    // The Unicode entry is added last, hence back(); the two entries before it are fixed pitch and
    // insert mode.
    EXPECT_EQ(option_texts(e).back(), "Unicode [x]");
    e.options2 |= EDIT2_UNICODE_NOT_OFFERED;
    // The second bit wins although the first is still set.
    EXPECT_EQ(option_texts(e).size(), 2u);

    struct Row {
        const char* note;
        std::u16string text;
        std::u16string twice;
    };
    const Row rows[] = {
        {"inside the code page: kept", u"caf\u00E9", u"caf\u00E9"},
        {"outside it: '?'", u"\u041C\u0438\u0440 \u4E16", u"??? ?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& f = make(false, true);
        ASSERT_TRUE(f.text_set_w(row.text.c_str()));
        const int32_t steps = f.undo_list.count;
        // This field has no offering bit set, yet the command works: the bits govern the menu
        // entry only.
        EXPECT_TRUE(f.menu_command(11447));
        EXPECT_FALSE(f.wide());
        EXPECT_TRUE(f.menu_command(11447));
        EXPECT_TRUE(f.wide());
        EXPECT_EQ(f.units_get(), row.twice);
        EXPECT_EQ(f.undo_list.count, steps + 2);
        ASSERT_TRUE(f.undo());
        ASSERT_TRUE(f.undo());
        EXPECT_EQ(f.units_get(), row.text);
    }
}

TEST_F(EditOptions, TextByByteOrderMark)
{
    struct Row {
        const char* note;
        // Rows with zero bytes pass an explicit length, or the string would end at the first one.
        // The mark is a separate literal so that a following hex digit such as 'a' is not read
        // into its escape.
        std::string bytes;
        bool wide;
        std::u16string text;
    };
    // Worked bytes: after FF FE, 61 00 is 'a' and 16 04 is U+0416, low byte first; after FE FF the
    // same units come high byte first. In the five-byte row the mark takes two, 'a' two, and the
    // lone 'b' is dropped.
    const Row rows[] = {
        {"FF FE: UTF-16 after the mark", std::string("\xFF\xFE" "a\0\x16\x04", 6), true, u"a\u0416"},
        {"FE FF: swapped", std::string("\xFE\xFF" "\0a\x04\x16", 6), true, u"a\u0416"},
        {"EF BB BF: from UTF-8", "\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x82\xAC", true, u"caf\u00E9 \u20AC"},
        {"no mark: 8-bit", "caf\xE9", false, u"caf\u00E9"},
        {"an odd last byte is no unit", std::string("\xFF\xFE" "a\0b", 5), true, u"a"},
        {"the mark alone: empty UTF-16", "\xFF\xFE", true, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String s;
        s.set(row.bytes.data(), int(row.bytes.size()));
        // Run from both storages, because the bytes decide the form and not what the field held
        // before.
        for (bool start_wide : {false, true}) {
            Editbox& e = make(false, start_wide);
            ASSERT_TRUE(e.text_set_from_string(s));
            EXPECT_EQ(e.wide(), row.wide);
            EXPECT_EQ(e.text_get_wide().length / 2, int(row.text.size()));
            const String w = e.text_get_wide();
            // The length counts bytes, so half of it is the number of units. The u"" guards
            // against a null pointer for an empty text, which a string may not be built from.
            EXPECT_EQ(std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)), row.text);
            // Compared by the same rules: equal in its own storage only.
            EXPECT_TRUE(e.text_equals_string(s));
            e.unicode_toggle();
            // The "no mark" row shows the point: its text survives the toggle to UTF-16 unchanged,
            // yet no longer counts as equal.
            EXPECT_FALSE(e.text_equals_string(s));
        }
    }
}

TEST_F(EditOptions, ResetUndoableAndSelectionSetters)
{
    Editbox& e = make();
    ASSERT_TRUE(e.text_set("old"));
    ASSERT_TRUE(e.text_set_undoable("new text"));
    EXPECT_EQ(units(e), u"new text");
    // One step after two calls: the plain text_set left none, so the undo below returns to "old"
    // and not to an empty field.
    ASSERT_EQ(e.undo_list.count, 1);
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"old");
    ASSERT_TRUE(e.redo());
    EXPECT_EQ(units(e), u"new text");

    e.selection_set(0, 3);
    ASSERT_TRUE(e.text_set_undoable("again", true));
    EXPECT_FALSE(e.has_selection());

    e.selection_set(0, 2);
    ASSERT_TRUE(e.text_set_reset_narrow("plain"));
    EXPECT_EQ(e.undo_list.count, 0);
    EXPECT_FALSE(e.has_selection());
    e.selection_set(0, 2);
    ASSERT_TRUE(e.text_set_reset(u"wide \u0416"));
    EXPECT_TRUE(e.wide());
    EXPECT_EQ(e.undo_list.count, 0);
    EXPECT_FALSE(e.has_selection());

    // Replacing needs an ordinary selection and no input format.
    Editbox& r = make();
    ASSERT_TRUE(r.text_set("one two"));
    EXPECT_FALSE(r.selection_replace("x"));
    r.selection_set(4, 7);
    ASSERT_TRUE(r.selection_replace("2"));
    EXPECT_EQ(units(r), u"one 2");
    r.selection_set(0, 3);
    ASSERT_TRUE(r.selection_replace_w(u"\u0416"));
    // The replacement is converted to the field's 8-bit storage, so U+0416 arrives as '?'; the
    // field does not turn to UTF-16.
    EXPECT_EQ(units(r), u"? 2");
    Editbox& m = make();
    EditboxFormat f;
    f.add_placeholder('#');
    f.add_placeholder('#');
    m.format_set(f);
    m.selection_set(0, 2);
    // Refused although there is a selection: the format alone is enough.
    EXPECT_FALSE(m.selection_replace("12"));
}

TEST_F(EditOptions, TabDistances)
{
    // These settings are shared by the whole process. The old values are read first and written
    // back at the end, and the checks between do not stop the test, so a failed row still reaches
    // the restoring lines.
    const int fixed_before = setting_get_int(SETTING_ID_TAB_DISTANCE_FIXED);
    const double variable_before = setting_get_double(SETTING_ID_TAB_DISTANCE_VARIABLE);
    // 6 and 0.75 differ from the widths the rows set themselves, so the value found tells which
    // source won.
    setting_write(SETTING_ID_TAB_DISTANCE_FIXED, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(6));
    setting_write(SETTING_ID_TAB_DISTANCE_VARIABLE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                  Var(0.75));
    struct Row {
        const char* note;
        void (*apply)(Editbox&);
        int32_t mode;
        double value;
    };
    const Row rows[] = {
        {"framework, proportional: inches", [](Editbox& e) { e.tab_distances_apply(); }, TAB_INCHES, 0.75},
        {"framework, fixed pitch: characters",
         [](Editbox& e) {
             e.fixed_pitch_set(true);
             e.tab_distances_apply();
         },
         TAB_AVERAGE_CHARACTERS, 6},
        {"characters given: kept over the framework's",
         [](Editbox& e) {
             // A width given to the field has to survive two applications, one in each pitch; if
             // the framework's setting won, the result would be 0.75 inches or 6 characters.
             e.tab_width_chars_set(4);
             e.tab_distances_apply();
             e.fixed_pitch_set(true);
             e.tab_distances_apply();
         },
         TAB_AVERAGE_CHARACTERS, 4},
        {"pixels given", [](Editbox& e) { e.tab_width_pixels_set(30); }, TAB_PIXELS, 30},
        {"inches given",
         [](Editbox& e) {
             e.tab_width_inches_set(1.5);
             e.tab_distances_apply();
         },
         TAB_INCHES, 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make(true);
        row.apply(e);
        EXPECT_EQ(e.layout_text.tab_mode, row.mode);
        EXPECT_DOUBLE_EQ(e.layout_text.tab_value, row.value);
    }
    setting_write(SETTING_ID_TAB_DISTANCE_FIXED, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                  Var(fixed_before));
    setting_write(SETTING_ID_TAB_DISTANCE_VARIABLE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                  Var(variable_before));
}

TEST_F(EditOptions, RuledLinesAndSign)
{
    Editbox& e = make(true);
    e.ruled_lines_set(true);
    EXPECT_NE(e.options2 & EDIT2_RULED_LINES, 0u);
    e.ruled_lines_set(false);
    EXPECT_EQ(e.options2 & EDIT2_RULED_LINES, 0u);

    // The sign: with a format only; a shown sign changes with it.
    EXPECT_FALSE(e.format_sign_set('('));
    Editbox& m = make();
    EditboxFormat f;
    f.add_sign();
    f.add_placeholder('#');
    m.format_set(f);
    ASSERT_TRUE(m.text_set("-5"));
    ASSERT_TRUE(m.format_sign_set('('));
    EXPECT_EQ(m.format.sign_char, '(');
    // The sign already in the text is exchanged in place, '-' for '(', and no closing bracket is
    // added.
    EXPECT_EQ(units(m), u"(5");
}

TEST_F(EditOptions, SwitchesKeptWithTheSettings)
{
    installation(nullptr);
    const std::string folder = test_world::temp_folder("edit-options-");
    struct Row {
        const char* note;
        uint32_t low;
        bool password;
        bool word_break_kept;
        bool fixed_pitch_kept;
    };
    // The two switches have opposite defaults: word wrap is kept only when its bit asks for it,
    // fixed pitch unless its bit forbids it or the field is a password.
    const Row rows[] = {
        {"both switches", EDIT_WORD_WRAP_STORED, false, true, true},
        {"fixed pitch only", 0, false, false, true},
        {"neither", EDIT_FIXED_PITCH_NOT_STORED, false, false, false},
        {"a password: no fixed pitch, never the password", EDIT_WORD_WRAP_STORED, true, true, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // A file for each row, so the searches never meet another row's entries.
        const std::string path = folder + "/options" + std::to_string(n++) + ".ini";
        Editbox& e = make(true);
        e.options |= row.low;
        if (row.password)
            e.password_set();
        e.settings_key_set("Note");
        ASSERT_TRUE(e.text_set("hunter2-secret"));
        // Both switches are set against a new multi-line field's state, wrapping on and pitch
        // proportional, so a load that restores them can be seen.
        e.word_wrap_set(false);
        e.fixed_pitch_set(true);
        const std::string file = options_file(e, path, true);
        EXPECT_EQ(file.find("NoteWordBreak") != std::string::npos, row.word_break_kept) << file;
        EXPECT_EQ(file.find("NoteFixedPitch") != std::string::npos, row.fixed_pitch_kept) << file;
        EXPECT_EQ(file.find("hunter2-secret") != std::string::npos, !row.password) << file;

        // Loaded into a field in the opposite state.
        Editbox& back = make(true);
        // Never made a password field, not even in the password row: its pitch staying
        // proportional there shows that the file held no such entry.
        back.options |= row.low;
        back.settings_key_set("Note");
        ASSERT_TRUE(back.layout_text.wrap != 0);
        ASSERT_FALSE(back.flag_test(CONTROL_FIXED_PITCH));
        options_file(back, path, false);
        EXPECT_EQ(back.layout_text.wrap == 0, row.word_break_kept);
        EXPECT_EQ(back.flag_test(CONTROL_FIXED_PITCH), row.fixed_pitch_kept);
    }
}

TEST_F(EditOptions, LoadedValueResetsSelectionAndUndo)
{
    installation(nullptr);
    const std::string path = test_world::temp_folder("edit-value-") + "/value.ini";
    // Section and name must match begin_group and settings_key_set below, or the load finds
    // nothing.
    test_world::write_file(path, "[Controls]\nField=loaded text\n");
    Editbox& e = make();
    e.settings_key_set("Field");
    ASSERT_TRUE(e.text_set("before"));
    e.caret_move(6, true);
    // Typing leaves an undo step, which gives the load something to clear.
    ASSERT_TRUE(e.char_type('!'));
    e.selection_set(0, 3);
    ASSERT_GT(e.undo_list.count, 0);
    // saving is left as constructed, and the exchange then reads: the field takes the file's text.
    IniSerializer ini;
    ini.file = String::from_cstr(path.c_str());
    ASSERT_TRUE(ini.begin_group("Controls"));
    ASSERT_TRUE(e.value_exchange(ini));
    EXPECT_EQ(units(e), u"loaded text");
    EXPECT_EQ(e.undo_list.count, 0);
    EXPECT_FALSE(e.has_selection());
}

} // namespace
} // namespace kx::edit_test
