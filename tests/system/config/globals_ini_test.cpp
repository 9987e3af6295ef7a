// globals.ini helpers and the INI serializer over real files in a fresh
// per-user folder: typed reads and writes, UTF-16 text through the narrow
// path form, the remembered table export paths, groups as INI sections,
// raw and escaped values, a missing key, a file named by a UTF-16 path,
// and the forgetting of tool-window positions in globals.ini, rovevava.ini
// and speller.ini.

#include "tests/support/string_text.h"
#include "tests/system/config/catalogue_world.h"

#include "core/values/kx_var.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_speller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kx {
namespace {

// Writes through one layer and reads back through another: the globals.ini helpers and
// IniSerializer on one side, the plain INI functions behind raw() on the other, so both the stored
// bytes and the decoded value are pinned down. The GlobalsIni tests run in a CatalogueWorld of
// their own, with the framework folders set and no globals.ini yet; the last test runs without one
// and resets the folders itself. An IniSerializer takes its file from globals_ini_path() when it
// is made, so the folders must be set before that. wide() supplies the UTF-16 strings that the
// wide helpers and set_file take.
String wide(const char16_t* s)
{
    String out;
    out.set_w(s, static_cast<int>(std::char_traits<char16_t>::length(s)));
    return out;
}

using test_world::ustr;

// Answers "<absent>" for a missing key, so that a key with an empty value, which gives "", can be
// told from it.
std::string raw(const char* section, const char* key, const String& file)
{
    String out;
    return ini_read_raw(&out, section, key, file.data) ? str(out) : "<absent>";
}

// The world is a member, so it is built before each test body and its folders are reset after it;
// values written by one test do not reach the next.
class GlobalsIni : public testing::Test {
protected:
    CatalogueWorld world;
};

TEST_F(GlobalsIni, TypedReadsAndWrites)
{
    // A narrow read that finds no key must leave the output as it was, so a caller can preset its
    // default there.
    String out = kstr("kept");
    EXPECT_FALSE(globals_ini_read_string("Tool", "Missing", out));
    EXPECT_EQ(str(out), "kept");
    EXPECT_FALSE(globals_ini_read_bool("Tool", "Missing"));
    EXPECT_EQ(globals_ini_read_int("Tool", "Missing", -4), -4);

    // The value holds both '=' and ';': the line must be split at the first '=' only, and the ';'
    // must not start a comment.
    EXPECT_TRUE(globals_ini_write_string("Tool", "Name", "a=b; c"));
    EXPECT_TRUE(globals_ini_write_int("Tool", "Count", -12));
    EXPECT_TRUE(globals_ini_write_bool("Tool", "On", true));
    EXPECT_TRUE(globals_ini_write_bool("Tool", "Off", false));
    EXPECT_TRUE(globals_ini_write_string("Tool", "Empty", ""));

    EXPECT_TRUE(globals_ini_read_string("Tool", "Name", out));
    EXPECT_EQ(str(out), "a=b; c");
    EXPECT_EQ(globals_ini_read_int("Tool", "Count", 0), -12);
    EXPECT_TRUE(globals_ini_read_bool("Tool", "On"));
    EXPECT_FALSE(globals_ini_read_bool("Tool", "Off"));
    // False is stored as "0" rather than by leaving the key out, so "off" stays different from
    // "never set".
    EXPECT_EQ(raw("Tool", "Off", globals_ini_path()), "0");
    // An empty value is there, and empty.
    EXPECT_TRUE(globals_ini_read_string("Tool", "Empty", out));
    EXPECT_EQ(str(out), "");
    // Only "1" is true.
    globals_ini_write_string("Tool", "Yes", "yes");
    EXPECT_FALSE(globals_ini_read_bool("Tool", "Yes"));

    EXPECT_TRUE(table_export_path_set("/home/user/table.csv"));
    EXPECT_TRUE(table_export_html_path_set("/home/user/table.html"));
    EXPECT_EQ(raw("Table", "ExportFP", globals_ini_path()), "/home/user/table.csv");
    EXPECT_EQ(raw("Table", "ExportHTMLFP", globals_ini_path()), "/home/user/table.html");
    EXPECT_TRUE(table_export_path(out));
    EXPECT_EQ(str(out), "/home/user/table.csv");
    EXPECT_TRUE(table_export_html_path(out));
    EXPECT_EQ(str(out), "/home/user/table.html");
}

TEST_F(GlobalsIni, WideTextThroughTheNarrowPathForm)
{
    // The stored form depends on the text. U+00E9 and U+20AC fit Windows-1252 and become the
    // single bytes E9 and 80; U+03A9 does not fit, so the whole value is written as UTF-8 behind a
    // '|', which tells the reader how to decode it.
    const struct {
        const char16_t* text;
        const char* stored;
    } cases[] = {
        {u"plain", "plain"},
        {u"Caf\u00E9 \u20AC", "Caf\xE9 \x80"},                   // Windows-1252 holds it
        {u"\u03A9mega \u65E5\u672C", "|\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC"}, // it does not: '|' and UTF-8
        {u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(globals_ini_write_string_w("Wide", "Text", wide(c.text)));
        EXPECT_EQ(raw("Wide", "Text", globals_ini_path()), c.stored);
        // The stale text matters most for the empty value: a read that left its output alone would
        // be caught there.
        String back = kstr("stale");
        EXPECT_TRUE(globals_ini_read_string_w("Wide", "Text", back));
        EXPECT_EQ(ustr(back), std::u16string(c.text));
    }
    // An absent key: the output is cleared.
    String back = kstr("stale");
    // Here the wide read differs from the narrow one, which keeps the caller's text when the key
    // is missing.
    globals_ini_read_string_w("Wide", "Missing", back);
    EXPECT_EQ(back.length, 0);
}

TEST_F(GlobalsIni, SerializerGroupsAreSections)
{
    IniSerializer s;
    EXPECT_EQ(str(s.file), str(globals_ini_path()));
    EXPECT_EQ(s.escaped_values, 0u);

    // saving picks the direction of value() and exchange_int(): 1 writes the variable to the file,
    // 0 fills it from there.
    s.saving = 1;
    // An empty group name is refused and the path stays as it was, so a refused begin_group must
    // not be paired with an end_group.
    EXPECT_FALSE(s.begin_group(""));
    EXPECT_EQ(str(s.path), "");
    ASSERT_TRUE(s.begin_group("Outer"));
    ASSERT_TRUE(s.begin_group("Inner"));
    EXPECT_EQ(str(s.path), "Outer\\Inner");
    EXPECT_FALSE(s.begin_group(""));
    EXPECT_EQ(str(s.path), "Outer\\Inner");
    Var v(42);
    EXPECT_TRUE(s.value("Width", v));
    // Leaving a group cuts the path at its last '\': "Outer\Inner" becomes "Outer".
    EXPECT_TRUE(s.end_group());
    EXPECT_EQ(str(s.path), "Outer");
    int x = 7;
    EXPECT_TRUE(s.exchange_int("X", x));
    // end group without a '\' empties the section.
    EXPECT_TRUE(s.end_group());
    EXPECT_EQ(str(s.path), "");
    // An end_group too many is harmless: it succeeds and the path stays empty.
    EXPECT_TRUE(s.end_group());
    EXPECT_EQ(str(s.path), "");

    EXPECT_EQ(raw("Outer\\Inner", "Width", globals_ini_path()), "42");
    EXPECT_EQ(raw("Outer", "X", globals_ini_path()), "7");

    // The whole path is one section name; there is no root to go back to.
    EXPECT_TRUE(s.path_enter("Outer\\Inner"));
    EXPECT_EQ(str(s.path), "Outer\\Inner");
    EXPECT_FALSE(s.to_root());
    EXPECT_EQ(str(s.path), "Outer\\Inner");
    // Nothing is removed: the value 42 is still read from this section below.
    EXPECT_FALSE(s.remove_value("Width"));

    s.saving = 0;
    Var w;
    EXPECT_TRUE(s.value("Width", w));
    // The file holds only text, so value() returns a string although an integer was written;
    // exchange_int below converts back to int itself.
    EXPECT_EQ(w.tag, VAR_STRING);
    EXPECT_EQ(str(w.text), "42");
    s.path_enter("Outer");
    // Zeroed so that the 7 can only have come from the file.
    x = 0;
    EXPECT_TRUE(s.exchange_int("X", x));
    EXPECT_EQ(x, 7);
}

// On a missing key value() returns false but still turns the variable into a string, true becoming
// "1". A caller must not count on the old type after a failed read.
TEST_F(GlobalsIni, SerializerMissingKeyLeavesTheTextForm)
{
    IniSerializer s;
    s.path_enter("Dialog");
    const struct {
        Var before;
        const char* text;
    } cases[] = {{Var(5), "5"}, {Var(true), "1"}, {Var(2.5), "2.5"}, {Var("words"), "words"}};
    for (const auto& c : cases) {
        Var v = c.before;
        EXPECT_FALSE(s.value("Missing", v));
        EXPECT_EQ(v.tag, VAR_STRING);
        EXPECT_EQ(str(v.text), c.text);
    }
    // A key in no section: the empty section name finds nothing.
    s.path_enter("");
    Var v(3);
    EXPECT_FALSE(s.value("Anything", v));
    EXPECT_EQ(str(v.text), "3");
}

TEST_F(GlobalsIni, SerializerEscapedValues)
{
    IniSerializer s;
    s.escaped_values = 1;
    s.path_enter("Escaped");
    // The keys are K0 to K4 by position. Both loops count from 0 over the same array, so each text
    // is read back under the name it was written with.
    const char* texts[] = {" leading and trailing ", "tab\there", "line\r\nbreak", "50% \"quoted\" 'single'", ""};
    s.saving = 1;
    int i = 0;
    for (const char* t : texts) {
        Var v(t);
        const std::string name = "K" + std::to_string(i++);
        EXPECT_TRUE(s.value(name.c_str(), v));
    }
    EXPECT_EQ(raw("Escaped", "K0", globals_ini_path()), " leading and trailing "); // quotes stripped on read
    // Tabs, percent signs and both quote characters become %XX, while inner blanks stay as they
    // are.
    EXPECT_EQ(raw("Escaped", "K1", globals_ini_path()), "tab%09here");
    EXPECT_EQ(raw("Escaped", "K3", globals_ini_path()), "50%25 %22quoted%22 %27single%27");

    s.saving = 0;
    i = 0;
    for (const char* t : texts) {
        Var v;
        const std::string name = "K" + std::to_string(i++);
        EXPECT_TRUE(s.value(name.c_str(), v));
        EXPECT_EQ(str(v.text), t);
    }
    // Read raw, the escapes stay.
    s.escaped_values = 0;
    Var v;
    EXPECT_TRUE(s.value("K2", v));
    // With CR and LF written as %0D%0A the value stays on one line of the file.
    EXPECT_EQ(str(v.text), "line%0D%0Abreak");
}

TEST_F(GlobalsIni, SerializerFileByWidePath)
{
    // The folder name is widened character by character below, which is right only while it is
    // plain ASCII.
    const std::string folder = test_world::temp_folder("serializer");
    // "Ω" is outside Windows-1252: the narrow form is '|' and UTF-8.
    const String path = wide((std::u16string(folder.begin(), folder.end()) + u"/\u03A9 state.ini").c_str());
    IniSerializer s;
    s.set_file(path);
    EXPECT_EQ(str(s.file), "|" + folder + "/\xCE\xA9 state.ini");
    s.saving = 1;
    s.path_enter("Window");
    Var v(640);
    ASSERT_TRUE(s.value("Width", v));
    // The '|' is a mark on the name inside the program; the file on disk is named without it.
    EXPECT_TRUE(std::filesystem::exists(folder + "/\xCE\xA9 state.ini"));
    s.saving = 0;
    Var back;
    EXPECT_TRUE(s.value("Width", back));
    EXPECT_EQ(str(back.text), "640");

    // A path Windows-1252 holds is kept in it.
    s.set_file(wide(u"/tmp/caf\u00E9.ini"));
    EXPECT_EQ(str(s.file), "/tmp/caf\xE9.ini");
}

TEST_F(GlobalsIni, ForgetWindowPositions)
{
    const String speller_ini = speller_ini_path();
    ASSERT_GT(speller_ini.length, 0);
    // Only the folder is made here; speller.ini itself comes into being with the first write
    // below.
    std::filesystem::create_directories(std::filesystem::path(str(speller_ini)).parent_path());
    const struct {
        const char* section;
        const char* key;
        String file;
    } forgotten[] = {
        {"FontPicker", "ClientX", globals_ini_path()},
        {"ConfigEditor", "KXConfigEditorPosition", globals_ini_path()},
        {"SQL Command Window", "CommandWindowPos", globals_ini_path()},
        {"EmailViewer", "AttTableWidths", globals_ini_path()},
        {"TablePropsWindow", "WindowPosition", rovevava_ini_path()},
        {"ImageProps", "WindowPosition", rovevava_ini_path()},
        {"Window", "Height", speller_ini},
        {"Window", "Width", speller_ini},
        {"Window", "Position", speller_ini},
    };
    // Several of these share a section with a forgotten key, such as AutoPos beside Height in
    // [Window], so removing whole sections would fail here.
    const struct {
        const char* section;
        const char* key;
        String file;
    } kept[] = {
        {"FontPicker", "LastFont", globals_ini_path()},
        {"Table", "ExportFP", globals_ini_path()},
        {"TablePropsWindow", "Other", rovevava_ini_path()},
        {"Window", "AutoPos", speller_ini},
        {"Languages", "NumLanguages", speller_ini},
    };
    // The writes are asserted because a key that never reached its file would later pass as
    // forgotten.
    for (const auto& k : forgotten)
        ASSERT_TRUE(ini_write_string(k.section, k.key, "1,2,3,4", k.file.data));
    for (const auto& k : kept)
        ASSERT_TRUE(ini_write_string(k.section, k.key, "5", k.file.data));

    window_positions_forget();
    for (const auto& k : forgotten)
        EXPECT_EQ(raw(k.section, k.key, k.file), "<absent>") << k.section << "/" << k.key;
    for (const auto& k : kept)
        EXPECT_EQ(raw(k.section, k.key, k.file), "5") << k.section << "/" << k.key;
}

TEST_F(GlobalsIni, ForgetWithNoFilesMakesNone)
{
    // Deleting a key from a file that does not exist must not create that file.
    window_positions_forget();
    for (const String& f : {globals_ini_path(), rovevava_ini_path(), speller_ini_path()})
        EXPECT_FALSE(std::filesystem::exists(str(f))) << str(f);
}

// Before the framework folders are set, nothing is read or written
// (globals.ini has no place yet, and an empty file name would be WIN.INI).
TEST(GlobalsIniBeforeStart, AbsentAndRefused)
{
    // There is no CatalogueWorld here; the explicit reset keeps the test independent of what ran
    // before it.
    framework_folders_reset();
    String out = kstr("kept");
    EXPECT_FALSE(globals_ini_read_string("Table", "ExportFP", out));
    EXPECT_EQ(str(out), "kept");
    EXPECT_EQ(globals_ini_read_int("Tool", "Count", 9), 9);
    EXPECT_FALSE(globals_ini_write_string("Tool", "Name", "x"));
    EXPECT_FALSE(table_export_path_set("/x"));
    // Made after the reset, so its file name is empty and the write below must be refused.
    IniSerializer s;
    s.saving = 1;
    s.path_enter("Dialog");
    Var v(1);
    EXPECT_FALSE(s.value("Key", v));
    // Must simply return when none of its files has a path.
    window_positions_forget();
}

} // namespace
} // namespace kx
