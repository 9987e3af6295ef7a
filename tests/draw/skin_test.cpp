// The skin: the element table, the built-in skin, skin files written and
// read back (by us and by crudini), the loader's flags, the configured
// skin, the fall-back to the default skin when a look is broken, and skin
// files from elsewhere, which may change the look and nothing else.

#include "draw/kx_skin.h"
#include "draw/kx_stock_textures.h"

#include "core/runtime/kx_resource.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/win/pf_win_metrics.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/support/command_output.h"
#include "tests/system/config/config_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kx {
namespace {

using configtest::BroadcastWindow;
using test_world::s16;
using test_world::s8;
using test_world::str;

std::string etext(int n)
{
    String t;
    skin_element_get(n)->text_write(t);
    return str(t);
}

// The look: every element's text, by id.
std::vector<std::string> look()
{
    std::vector<std::string> out;
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        out.push_back(etext(n));
    return out;
}

std::vector<std::string> default_look()
{
    std::vector<std::string> out;
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        out.push_back(str(skin_element_default_colour(n).rgb_text()));
    return out;
}

// A look with some elements changed.
std::vector<std::string> overlaid(std::vector<std::string> base, const std::map<int, std::string>& changes)
{
    for (const auto& [n, text] : changes)
        base[static_cast<size_t>(n)] = text;
    return base;
}

// The stored elements' ids, in id order.
std::vector<int> stored_ids()
{
    std::vector<int> ids;
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        if (!(skin_element_def(n)->flags & SKIN_ELEMENT_HIDDEN))
            ids.push_back(n);
    return ids;
}

// A skin file's "Colors" section giving each stored element a text.
std::string colors_of(const std::vector<std::string>& texts)
{
    std::string s = "[Colors]\n";
    for (int n : stored_ids())
        s += std::string(skin_element_name(n)) + "=" + texts[static_cast<size_t>(n)] + "\n";
    return s;
}

// Every setting's current value as text, by key: what must not change.
std::map<std::string, std::string> settings_snapshot(bool skin_values)
{
    std::map<std::string, std::string> out;
    SettingIterator it;
    for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it)) {
        if (!s->key[0] || ((s->flags & SETTING_SKIN_VALUE) != 0) != skin_values)
            continue;
        String text;
        s->current_value.to_text(text);
        out[s->key] = str(text);
    }
    return out;
}

void set_now(int id, const Var& v) { setting_write(id, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, v); }

const std::string k_builtin_source = std::string(OSTREL_TESTS_SOURCE_DIR) + "/../data/skins/builtin.skin";

// A fixture installation with the framework settings at their defaults
// and the table's look.
class SkinTest : public configtest::ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        framework_folders_init();
        ASSERT_TRUE(framework_user_folder_make());
        setting_define_all();
        settings_reset_all();
        skin_elements_to_defaults();
        // No stock textures: an earlier test's framework start loads the
        // build's installed pack, and its shutdown leaves it loaded. The
        // elements hold none of its pictures now.
        stock_textures_unload();
        skin_default_name_set(nullptr);
        folder = str(skin_folder());
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        skin_elements_to_defaults();
        skin_default_name_set(nullptr);
        ConfigTest::TearDown();
    }
    // A file in the skins folder; its path.
    std::string put(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        test_world::write_file(path, text);
        return path;
    }
    std::string settings_raw(const char* section, const char* key)
    {
        String out;
        if (!ini_read_raw(&out, section, key, str(settings_ini_path()).c_str()))
            return "<absent>";
        return str(out);
    }
    std::string folder;
};

TEST(SkinTable, Rows)
{
    struct Row {
        int n;
        const char* key;
        const char* display; // title-cased
        uint32_t colour;
        int sys;
        int gate;
        uint32_t flags;
    };
    const Row rows[] = {
        {0, "WindowBackground", "Window Background", 0xF0F0F0, 5, -1, 0x1},
        {5, "WindowCaptionBackgroundInactive", "Window Caption Background-Inactive", 0xDBCDBF, 3, -1, 0x41},
        {17, "DrawerBackground", "Drawer/Tabbed Background", 0xFFFFFF, -1, -1, 0x89},
        {21, "ControlBackgroundHot", "Hot Background", 0xF7F7F7, -1, SETTING_ID_SEPARATE_HOT, 0x1},
        {58, "", "", 0x000000, -1, -1, 0x100},
        {59, "", "", 0xFFFFFF, -1, -1, 0x100},
        {64, "MenuGutter", "Menu Gutter", 0xE6E6E6, -1, SETTING_ID_MENU_GUTTER, 0x1},
        {66, "ExitBackground", "Window Exit Button Background", 0x6270DA, -1, -1, 0x21},
        {87, "WindowFGHL", "Window Text/Highlight", 0x000080, -1, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        const SkinElementDef* def = skin_element_def(r.n);
        ASSERT_NE(def, nullptr);
        EXPECT_STREQ(def->key, r.key);
        EXPECT_STREQ(skin_element_name(r.n), r.key);
        String display;
        skin_element_display_name(r.n, display);
        EXPECT_EQ(str(display), r.display);
        EXPECT_EQ(def->default_colour, r.colour);
        EXPECT_EQ(skin_element_default_colour(r.n).value, r.colour);
        EXPECT_EQ(def->system_colour_index, r.sys);
        EXPECT_EQ(def->gate, r.gate);
        EXPECT_EQ(def->flags, r.flags);
        EXPECT_EQ(skin_element_is_colour_only(r.n), (r.flags & SKIN_ELEMENT_SURFACE) == 0);
        const uint32_t sys = r.sys < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(pf_get_sys_color(r.sys));
        EXPECT_EQ(skin_element_system_colour(r.n).value, sys);
    }

    // 86 stored elements with distinct keys; the two hidden have none.
    std::set<std::string> keys;
    for (int n : stored_ids())
        keys.insert(skin_element_name(n));
    EXPECT_EQ(keys.size(), size_t(SKIN_ELEMENT_STORED_COUNT));
    EXPECT_EQ(stored_ids().size(), size_t(SKIN_ELEMENT_STORED_COUNT));
    EXPECT_EQ(keys.count(""), 0u);

    // Numbers outside the table.
    for (int n : {-1, SKIN_ELEMENT_COUNT, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(skin_element_valid(n));
        EXPECT_EQ(skin_element_get(n), nullptr);
        EXPECT_EQ(skin_element_def(n), nullptr);
        EXPECT_EQ(skin_color_get(n).value, 0xFFFFFFFFu);
        Color c(5u);
        skin_color_get(c, n);
        EXPECT_EQ(c.value, 0xFFFFFFFFu);
        EXPECT_EQ(skin_element_default_colour(n).value, 0xFFFFFFFFu);
        EXPECT_EQ(skin_element_system_colour(n).value, 0xFFFFFFFFu);
        EXPECT_STREQ(skin_element_name(n), "");
        EXPECT_TRUE(skin_element_is_colour_only(n));
        skin_element_colour_set(n, Color(1u)); // nothing happens
    }
}

TEST_F(SkinTest, ElementOperations)
{
    Surface* e = skin_element_get(SKIN_WINDOW_BACKGROUND);
    e->text_parse(s8("1,2,3;ctype=2;color2='4,5,6'"));
    Surface* hot = skin_element_get(SKIN_CONTROL_BACKGROUND_HOT); // no system colour
    hot->text_parse(s8("7,8,9;ctype=1;color2='10,11,12'"));

    skin_element_colour_set(SKIN_WINDOW_BACKGROUND, Color(0x00332211u));
    EXPECT_EQ(etext(SKIN_WINDOW_BACKGROUND), "17,34,51");
    EXPECT_EQ(skin_color_get(SKIN_WINDOW_BACKGROUND).value, 0x00332211u);

    e->text_parse(s8("1,2,3;ctype=2;color2='4,5,6'"));
    skin_elements_from_system_colours();
    EXPECT_EQ(skin_color_get(SKIN_WINDOW_BACKGROUND).value, static_cast<uint32_t>(pf_get_sys_color(5)));
    EXPECT_TRUE(e->is_plain_colour(skin_color_get(SKIN_WINDOW_BACKGROUND)));
    EXPECT_EQ(etext(SKIN_CONTROL_BACKGROUND_HOT), "7,8,9;ctype=1;color2='10,11,12'") << "no system colour: kept";

    skin_elements_to_defaults();
    EXPECT_EQ(look(), default_look());
}

TEST_F(SkinTest, BuiltinSkin)
{
    uint32_t size = 0;
    const void* bytes = resource_load(nullptr, SKIN_BUILTIN_RESOURCE, "BINARY", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), size), test_world::read_all(k_builtin_source))
        << "the program carries the source file";
    String text;
    text.set(bytes, static_cast<int>(size));
    INI_File ini;
    ASSERT_TRUE(ini.parse(text, 0));

    // 86 lines in "Colors", one per stored element.
    const INI_Section* colors = ini.section_find("Colors");
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->count, SKIN_ELEMENT_STORED_COUNT);
    std::map<int, std::string> values;
    for (int n : stored_ids()) {
        String v;
        EXPECT_TRUE(colors->get(skin_element_name(n), &v)) << skin_element_name(n);
        values[n] = str(v);
    }
    // The style settings are exactly the skin values (38 of them).
    const INI_Section* korvex = ini.section_find("Korvex");
    ASSERT_NE(korvex, nullptr);
    EXPECT_EQ(korvex->count, 38);
    SettingIterator it;
    int skin_values = 0;
    for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it)) {
        const bool skin_value = (s->flags & SETTING_SKIN_VALUE) != 0;
        skin_values += skin_value;
        EXPECT_EQ(korvex->get(s->key, nullptr), skin_value) << s->key;
    }
    EXPECT_EQ(skin_values, 38);
    String v;
    ASSERT_TRUE(ini.get("Meta", "Version", &v));
    EXPECT_EQ(str(v), "16");
    ASSERT_TRUE(ini.get("Meta", "StockSkin", &v));
    EXPECT_EQ(str(v), "1");

    // Elements only: each element writes back the file's own text.
    set_now(SETTING_ID_CAPTION_FONT_BOLD, Var(false));
    EXPECT_TRUE(skin_load_builtin(false));
    for (int n : stored_ids())
        EXPECT_EQ(etext(n), values[n]) << skin_element_name(n);
    EXPECT_FALSE(setting_get_bool(SETTING_ID_CAPTION_FONT_BOLD));

    // Full: the style settings too, and none other, though the built-in
    // skin is applied with the bit that resets missing settings.
    set_now(SETTING_ID_SMTP_SERVER, Var("mail.example.org"));
    set_now(SETTING_ID_CAPTION_HEIGHT, Var(77));
    skin_elements_to_defaults();
    EXPECT_TRUE(skin_load_builtin(true));
    EXPECT_EQ(etext(SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE), values[SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE]);
    EXPECT_TRUE(setting_get_bool(SETTING_ID_CAPTION_FONT_BOLD));
    EXPECT_EQ(str(setting_get_string(SETTING_ID_SMTP_SERVER)), "mail.example.org");
    EXPECT_EQ(setting_get_int(SETTING_ID_CAPTION_HEIGHT), 77);

    // Saved as a skin file and loaded again: the same look, and every line
    // of the built-in skin's "Colors" and "Korvex" sections written as it
    // stands there.
    const std::vector<std::string> builtin = look();
    const std::string path = put("Copy.skin", "");
    ASSERT_TRUE(skin_file_write(s8(path), true));
    skin_elements_to_defaults();
    ASSERT_TRUE(skin_file_load(path.c_str(), SKIN_LOAD_VALIDATE));
    EXPECT_EQ(look(), builtin);
    INI_File copy;
    ASSERT_TRUE(copy.load(path.c_str(), 0));
    for (const char* section : {"Colors", "Korvex"}) {
        const INI_Section* theirs = ini.section_find(section);
        const INI_Section* ours = copy.section_find(section);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->count, theirs->count);
        for (const Bucket<String, String>* b = theirs->first_bucket(); b; b = b->next) {
            String value;
            EXPECT_TRUE(ours->get(str(b->key).c_str(), &value)) << str(b->key);
            EXPECT_EQ(str(value), str(b->value)) << str(b->key);
        }
    }
}

TEST_F(SkinTest, WrittenFilesLoadBackTheSameLook)
{
    // Tile, stretch and centre pictures must exist to keep their image type.
    ASSERT_EQ(std::system(("convert -size 4x3 xc:'#336699' '" + folder + "/tex.png'").c_str()), 0);
    const std::map<int, std::string> changes = {
        {SKIN_WINDOW_BACKGROUND, "1,2,3"},
        {SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE, "50,114,210;ctype=4;color2='50,114,210';color3='96,146,220'"},
        {SKIN_BUTTON_BACKGROUND, "9,8,7;ctype=3;color2='1,1,1';color3='2,2,2';color4='3,3,3'"},
        {SKIN_DRAWER_BACKGROUND,
         "200,201,202;itype=3;width=20;height=-50;offsetx=3;offsety=-4;offsetd=2;imagefile='tex.png';bright=1.5"},
        {SKIN_MENU_BAR_BACKGROUND, "10,20,30;ctype=2;color2='40,50,60';itype=1;imagefile='tex.png'"},
        {SKIN_TOOLBAR_BACKGROUND, "11,12,13;itype=2;widthf=0.5;heightf=2;imagefile='tex.png'"},
    };
    for (const auto& [n, text] : changes)
        skin_element_get(n)->text_parse(s8(text));
    const std::vector<std::string> before = look();
    ASSERT_EQ(before, overlaid(default_look(), changes)) << "the texts are the writer's own";
    set_now(SETTING_ID_BORDERLESS_CHECKBOXES, Var(1));
    set_now(SETTING_ID_ODD_ROW_BRIGHTNESS, Var(0.75));

    // An existing file keeps its other sections and lines.
    const std::string path = put("Mine.skin", "[Meta]\nVersion=3\n[Notes]\nAuthor=me\n");
    ASSERT_TRUE(skin_file_write(s8(path), true));
    settings_reset_all();
    skin_elements_to_defaults();

    ASSERT_TRUE(skin_file_load(path.c_str(), 0));
    EXPECT_EQ(look(), before);
    EXPECT_EQ(setting_get_int(SETTING_ID_BORDERLESS_CHECKBOXES), 1);
    EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_ODD_ROW_BRIGHTNESS), 0.75);
    EXPECT_NE(skin_element_get(SKIN_DRAWER_BACKGROUND)->image.pointer, nullptr);
    EXPECT_EQ(skin_file_version_get(s8(path)), 3);
    String author;
    EXPECT_TRUE(ini_read_raw(&author, "Notes", "Author", path.c_str()));
    EXPECT_EQ(str(author), "me");

    // Without the settings: "Colors" alone.
    const std::string bare = put("Bare.skin", "");
    ASSERT_TRUE(skin_file_write(s8(bare), false));
    INI_File ini;
    ASSERT_TRUE(ini.load(bare.c_str(), 0));
    EXPECT_EQ(ini.section_find("Korvex"), nullptr);
    EXPECT_EQ(ini.section_find("Colors")->count, SKIN_ELEMENT_STORED_COUNT);
    EXPECT_FALSE(skin_file_write(String(), false));
}

TEST_F(SkinTest, CrudiniReadsWhatWeWrote)
{
    ASSERT_EQ(test_support::command_output("command -v crudini").empty(), false) << "crudini is a test tool";
    skin_element_get(SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE)
        ->text_parse(s8("50,114,210;ctype=4;color2='50,114,210';color3='96,146,220'"));
    skin_element_colour_set(SKIN_BUTTON_BACKGROUND, Color(0x00030201u));
    set_now(SETTING_ID_ODD_ROW_BRIGHTNESS, Var(0.8));
    const std::string path = put("Shared Look.skin", "");
    ASSERT_TRUE(skin_file_write(s8(path), true));
    ASSERT_TRUE(skin_save_to_settings());
    const std::string settings = str(settings_ini_path());

    struct Row {
        std::string file;
        const char* section;
        const char* key;
        std::string expected;
    };
    const Row rows[] = {
        {path, "Colors", "WindowCaptionBackgroundActive", "50,114,210;ctype=4;color2='50,114,210';color3='96,146,220'"},
        {path, "Colors", "ButtonBackground", "1,2,3"},
        {path, "Colors", "WindowFGHL", "128,0,0"},
        {path, "Korvex", "OddRowBrightness", "0.8"},
        {path, "Korvex", "CaptionFontBold", "1"},
        {settings, "Colors", "WindowCaptionBackgroundActive", "50,114,210;ctype=4;color2='50,114,210';color3='96,146,220'"},
        {settings, "Colors", "ButtonBackground", "1,2,3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + " " + r.key);
        EXPECT_EQ(test_support::command_output("crudini --get '" + r.file + "' " + r.section + " " + r.key),
                  r.expected + "\n");
    }
    // Every stored element and nothing else.
    const std::vector<std::string> keys =
        test_support::text_lines(test_support::command_output("crudini --get '" + path + "' Colors"));
    EXPECT_EQ(keys.size(), size_t(SKIN_ELEMENT_STORED_COUNT));
    EXPECT_EQ(test_support::command_output("crudini --get '" + path + "' Korvex SMTP_Password 2>/dev/null"), "");
}

// The loader's flags. The look before each load is a custom one; the
// default skin file of the skins folder is a look of its own.
TEST_F(SkinTest, LoaderFlags)
{
    const std::map<int, std::string> custom = {{SKIN_WINDOW_BACKGROUND, "5,5,5"},
                                               {SKIN_BUTTON_BACKGROUND, "1,1,1;ctype=2;color2='2,2,2'"}};
    const std::map<int, std::string> default_file = {{SKIN_WINDOW_BACKGROUND, "11,22,33"},
                                                     {SKIN_MENU_TEXT, "44,55,66"}};
    put("Revurodeved.skin", "[Meta]\nVersion=4\n[Colors]\nWindowBackground=11,22,33\nMenuText=44,55,66\n");
    const std::vector<std::string> before = overlaid(default_look(), custom);
    const std::vector<std::string> default_skin = overlaid(default_look(), default_file);

    // 65 or 66 stored elements black, the rest (1,1,1) not.
    auto blacks = [](int count) {
        std::vector<std::string> texts(SKIN_ELEMENT_COUNT, "1,1,1");
        int made = 0;
        for (int n : stored_ids())
            if (made++ < count)
                texts[static_cast<size_t>(n)] = "0,0,0";
        return texts;
    };
    auto as_look = [](std::vector<std::string> texts) {
        texts[SKIN_HIDDEN_BLACK] = "0,0,0";
        texts[SKIN_HIDDEN_WHITE] = "255,255,255";
        return texts;
    };

    const std::string no_background = "[Colors]\nWindowText=1,1,1\n";
    const std::string only_background = "[Colors]\nWindowBackground=9,9,9\n";
    struct Row {
        const char* note;
        const char* file; // null: no such file
        std::string text;
        uint32_t flags;
        bool loaded;
        std::vector<std::string> after;
        bool default_made_current;
    };
    const Row rows[] = {
        {"validation fails, no fall-back", "a.skin", no_background, 0x80000, false, before, false},
        {"validation fails, default skin", "a.skin", no_background, 0xC0000, false, default_skin, true},
        {"no validation: loaded, the rest reset", "a.skin", no_background, 0x40000, true,
         overlaid(default_look(), {{SKIN_WINDOW_TEXT, "1,1,1"}}), false},
        {"a missing file without validation: no failure action", nullptr, "", 0x40000, false, before, false},
        {"a missing file with validation", nullptr, "", 0xC0000, false, default_skin, true},
        {"partial with the failure bits", "a.skin", only_background, 0x160000, true,
         overlaid(default_look(), {{SKIN_WINDOW_BACKGROUND, "9,9,9"}}), false},
        {"partial without them", "a.skin", only_background, 0, true,
         overlaid(before, {{SKIN_WINDOW_BACKGROUND, "9,9,9"}}), false},
        {"an empty value counts as missing", "a.skin", "[Colors]\nWindowBackground=\nWindowText=1,1,1\n", 0x80000,
         false, before, false},
        {"65 black elements are a look", "a.skin", colors_of(blacks(65)), 0x160000, true, as_look(blacks(65)), false},
        {"66 are broken: the default skin", "a.skin", colors_of(blacks(66)), 0x160000, true, default_skin, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        skin_elements_to_defaults();
        for (const auto& [n, text] : custom)
            skin_element_get(n)->text_parse(s8(text));
        ASSERT_TRUE(globals_ini_write_string("ConfigEditor", "SkinName", "Other.skin"));
        const std::string path = r.file ? put(r.file, r.text) : folder + "/none.skin";
        EXPECT_EQ(skin_file_load(path.c_str(), r.flags), r.loaded);
        EXPECT_EQ(look(), r.after);
        EXPECT_EQ(str(skin_name_get()), r.default_made_current ? "Revurodeved.skin" : "Other.skin");
        if (r.default_made_current) {
            EXPECT_EQ(skin_version_get(), 4);
        }
    }

    // The other two failure actions, which act only with validation.
    const std::string path = put("a.skin", no_background);
    set_now(SETTING_ID_SMTP_SERVER, Var("mail.example.org"));
    setting_control_font_face_set(s8("Nonesuch"));
    EXPECT_TRUE(skin_file_load(path.c_str(), 0x120000)) << "loaded: nothing failed";
    EXPECT_EQ(str(setting_get_string(SETTING_ID_SMTP_SERVER)), "mail.example.org");
    EXPECT_EQ(str(setting_control_font_face()), "Nonesuch");
    EXPECT_FALSE(skin_file_load(path.c_str(), 0x1A0000));
    EXPECT_EQ(str(setting_get_string(SETTING_ID_SMTP_SERVER)), "");
    String fonts;
    default_ui_fonts(fonts);
    EXPECT_EQ(str(setting_control_font_face()), str(fonts));
}

// Whether a load changed the look: a text that differs from the element's
// own, or an element reset for a missing line.
TEST_F(SkinTest, ElementsReportAChange)
{
    INI_File ini;
    ASSERT_TRUE(ini.parse(s8("[Colors]\nWindowBackground=1,2,3;ctype=2;color2='4,5,6'\n"), 0));
    INI_File same_colour;
    ASSERT_TRUE(same_colour.parse(s8("[Colors]\nWindowBackground=1,2,3;ctype=2;color2='4,5,6';ctype=2\n"), 0));
    struct Row {
        const char* note;
        const INI_File& file;
        uint32_t flags;
        bool changed;
    };
    const Row rows[] = {
        {"first time", ini, 0, true},
        {"the same again", ini, 0, false},
        {"the same surface in other words", same_colour, 0, true},
        {"the same, with the failure bits: no line is missing", ini, 0x160000, false},
        {"others missing, no failure bits", ini, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(skin_elements_from_ini(r.file, r.flags), r.changed);
    }
    skin_element_colour_set(SKIN_MENU_TEXT, Color(0x00010101u));
    EXPECT_FALSE(skin_elements_from_ini(ini, 0)) << "a missing line leaves the element";
    EXPECT_TRUE(skin_elements_from_ini(ini, SKIN_LOAD_FONTS_ON_FAILURE)) << "reset to its default";
    EXPECT_EQ(etext(SKIN_MENU_TEXT), "0,0,0");
    EXPECT_FALSE(skin_elements_from_ini(ini, SKIN_LOAD_FONTS_ON_FAILURE));
}

// Skin files whose names the ANSI code page cannot hold.
TEST_F(SkinTest, WidePaths)
{
    const std::string name = "\xce\x9c\xcf\x80\xce\xbb\xce\xb5 \xe6\xb5\xb7.skin"; // Greek and CJK
    const std::string path = put(name, "[Meta]\nVersion=2\n[Colors]\nWindowBackground=1,2,3\n");
    const std::u16string wide = u"/\u039c\u03c0\u03bb\u03b5 \u6d77.skin";
    String folder_w;
    ASSERT_TRUE(path_to_wide(skin_folder(), folder_w, 0));
    const String full = s16(test_world::ustr(folder_w) + wide);
    EXPECT_TRUE(skin_file_load_w(full, 0));
    EXPECT_EQ(etext(SKIN_WINDOW_BACKGROUND), "1,2,3");
    skin_elements_to_defaults();
    String narrow;
    path_to_narrow(full, narrow, 0);
    ASSERT_TRUE(skin_file_write(narrow, false));
    EXPECT_EQ(test_support::command_output("crudini --get '" + path + "' Colors WindowBackground"), "240,240,240\n");
    skin_make_current(narrow);
    EXPECT_EQ(test_world::ustr(skin_name_get_w()), wide.substr(1));
    EXPECT_EQ(skin_version_get(), 2);
}

// A default skin file that is itself broken: the built-in skin, once.
TEST_F(SkinTest, BrokenDefaultFileFallsToTheBuiltinSkin)
{
    skin_load_builtin(false);
    const std::vector<std::string> builtin = look();
    const std::string broken = colors_of(std::vector<std::string>(SKIN_ELEMENT_COUNT, "0,0,0"));
    put("Revurodeved.skin", broken);
    const std::string mine = put("Mine.skin", broken);

    struct Row {
        const char* note;
        std::function<void()> action;
    };
    const Row rows[] = {
        {"the default skin asked for", [] { skin_load_default(); }},
        {"a broken skin loaded", [&] { EXPECT_TRUE(skin_file_load(mine.c_str(), 0x10000)); }},
        {"a broken skin as the configured one", [] { EXPECT_TRUE(skin_load(s8("Mine"))); }},
        {"another default skin name, missing", [] {
             skin_default_name_set("Gone.skin");
             skin_load_default();
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        skin_elements_to_defaults();
        r.action();
        EXPECT_EQ(look(), builtin);
    }
    // What was applied is what settings.ini keeps.
    EXPECT_EQ(settings_raw("Colors", "WindowCaptionBackgroundActive"), builtin[SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE]);
}

// With the built-in skin broken too, the table's colours, without a loop.
// Run in a child process: the broken resource table cannot be taken back.
TEST_F(SkinTest, BrokenBuiltinSkinFallsToTheTableColours)
{
    // The framework's threads run by now: the child starts afresh rather
    // than as a fork holding their locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string broken = colors_of(std::vector<std::string>(SKIN_ELEMENT_COUNT, "0,0,0"));
    put("Revurodeved.skin", broken);
    auto child = [&broken] {
        const ResourceEntry entries[] = {{"BINARY", nullptr, SKIN_BUILTIN_RESOURCE,
                                          reinterpret_cast<const unsigned char*>(broken.c_str()),
                                          static_cast<uint32_t>(broken.size())}};
        ResourceTable table{entries, 1, nullptr};
        resource_table_add(&table);
        skin_element_colour_set(SKIN_WINDOW_BACKGROUND, Color(0x00010203u));
        skin_load_default();
        std::_Exit(look() == default_look() ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

// A skin file from elsewhere changes the look and the style settings that
// skins carry, and no other setting, whatever it names.
TEST_F(SkinTest, SkinFilesSetOnlyTheSkinSettings)
{
    BroadcastWindow window;
    set_now(SETTING_ID_SMTP_SERVER, Var("mail.example.org"));
    set_now(SETTING_ID_SMTP_USER_NAME, Var("me"));
    set_now(SETTING_ID_SMTP_PASSWORD, Var("secret"));
    set_now(SETTING_ID_DNS_ADDRESS, Var("192.0.2.1"));
    set_now(SETTING_ID_USE_OS_DNS, Var(false));
    set_now(SETTING_ID_CAPTION_HEIGHT, Var(77));
    const std::map<std::string, std::string> others = settings_snapshot(false);
    const std::string path = put("Hostile.skin",
                                 "[Colors]\nWindowBackground=1,2,3\n"
                                 "[Korvex]\nSMTP_Password=stolen\nSMTP_Server=evil.example\nSMTP_UserName=mallory\n"
                                 "DNS_Address=203.0.113.66\nUse_OS_DNS=1\nSMTP_Port=2525\nCaptionHeight=5\n"
                                 "CaptionFontBold=0\nOddRowBrightness=0.5\n");
    for (uint32_t flags : {0x0u, 0x10000u, 0x160000u, 0x1D0000u}) {
        SCOPED_TRACE(flags);
        set_now(SETTING_ID_CAPTION_FONT_BOLD, Var(true));
        ASSERT_TRUE(skin_file_load(path.c_str(), flags));
        EXPECT_EQ(settings_snapshot(false), others);
        EXPECT_FALSE(setting_get_bool(SETTING_ID_CAPTION_FONT_BOLD));
        EXPECT_DOUBLE_EQ(setting_get_double(SETTING_ID_ODD_ROW_BRIGHTNESS), 0.5);
        EXPECT_EQ(etext(SKIN_WINDOW_BACKGROUND), "1,2,3");
        EXPECT_EQ(settings_raw("Korvex", "SMTP_Password"), "<absent>");
        EXPECT_EQ(settings_raw("Korvex", "SMTP_Server"), "<absent>");
    }
    // Applied: the skin values and the elements saved, and the change
    // announced.
    EXPECT_EQ(settings_raw("Korvex", "CaptionFontBold"), "0");
    EXPECT_EQ(settings_raw("Colors", "WindowBackground"), "1,2,3");
    bool announced = false;
    for (const auto& [code, argument] : window.take())
        announced = announced || code == BROADCAST_SKIN_RELOAD;
    EXPECT_TRUE(announced);

    // The user's own settings.ini applies every setting it holds.
    test_world::write_file(str(settings_ini_path()),
                           "[Korvex]\nSMTP_Server=mail.own.example\nCaptionHeight=60\n[Colors]\nWindowBackground=7,7,7\n");
    EXPECT_TRUE(skin_settings_load());
    EXPECT_EQ(str(setting_get_string(SETTING_ID_SMTP_SERVER)), "mail.own.example");
    EXPECT_EQ(setting_get_int(SETTING_ID_CAPTION_HEIGHT), 60);
    EXPECT_EQ(etext(SKIN_WINDOW_BACKGROUND), "7,7,7");
}

// At start-up, settings.ini brings back the look last used; one without a
// look resets the settings, the skin and the font faces.
TEST_F(SkinTest, SettingsFileAtStartUp)
{
    skin_load_builtin(false);
    const std::vector<std::string> builtin = look();
    skin_elements_to_defaults();
    skin_element_get(SKIN_BUTTON_BACKGROUND)->text_parse(s8("1,2,3;ctype=2;color2='4,5,6'"));
    ASSERT_TRUE(skin_save_to_settings());
    skin_elements_to_defaults();
    EXPECT_TRUE(skin_settings_load());
    EXPECT_EQ(etext(SKIN_BUTTON_BACKGROUND), "1,2,3;ctype=2;color2='4,5,6'");

    test_world::write_file(str(settings_ini_path()), "[Korvex]\nSMTP_Server=mail.own.example\n");
    setting_control_font_face_set(s8("Nonesuch"));
    EXPECT_FALSE(skin_settings_load());
    EXPECT_EQ(str(setting_get_string(SETTING_ID_SMTP_SERVER)), "") << "reset to its default";
    EXPECT_NE(str(setting_control_font_face()), "Nonesuch");
    EXPECT_EQ(look(), builtin) << "no default skin file: the built-in skin";
}

TEST_F(SkinTest, ConfiguredSkin)
{
    struct PathRow {
        const char* name;
        std::string path;
    };
    const PathRow paths[] = {
        {"  Air \t", folder + "/Air.skin"},
        {"Air.skin", folder + "/Air.skin"},
        {"Old School", folder + "/Old School.skin"},
        {"/elsewhere/Mine", "/elsewhere/Mine.skin"},
        {"", ""},
        {"   ", ""},
    };
    for (const PathRow& r : paths) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(str(skin_path(s8(r.name))), r.path);
    }

    struct VersionRow {
        const char* text;
        int version;
        int bumped;
    };
    const VersionRow versions[] = {
        {"[Meta]\nVersion=0\n", 0, 0},
        {"[Meta]\nVersion=7\n", 7, 8},
        {"[Colors]\nWindowBackground=1,2,3\n", 0, 0},
    };
    for (const VersionRow& r : versions) {
        SCOPED_TRACE(r.text);
        const std::string path = put("v.skin", r.text);
        EXPECT_EQ(skin_file_version_get(s8(path)), r.version);
        skin_file_version_bump(s8(path));
        EXPECT_EQ(skin_file_version_get(s8(path)), r.bumped);
    }
    EXPECT_EQ(skin_file_version_get(String()), 0);
    std::remove((folder + "/v.skin").c_str());

    // The list: skin files only, without their extension.
    put("Blue.skin", "[Meta]\nVersion=5\n[Colors]\nWindowBackground=0,0,255\n");
    put("red.skin", "[Colors]\nWindowBackground=255,0,0\n");
    put("notes.txt", "");
    Vector<String> list;
    skin_list(list);
    std::set<std::string> names;
    for (int i = 0; i < list.count; ++i)
        names.insert(str(*list.get(i)));
    EXPECT_EQ(names, (std::set<std::string>{"Blue", "red"}));

    // Loading by name makes the skin the configured one.
    BroadcastWindow window;
    EXPECT_FALSE(skin_load(s8("")));
    EXPECT_FALSE(skin_load(s8("Missing")));
    EXPECT_EQ(str(skin_name_get()), "");
    EXPECT_TRUE(skin_load(s8(" Blue ")));
    EXPECT_EQ(str(skin_name_get()), "Blue.skin");
    EXPECT_EQ(test_world::ustr(skin_name_get_w()), u"Blue.skin");
    EXPECT_EQ(str(skin_base_name_get()), "Blue");
    EXPECT_EQ(skin_version_get(), 5);
    const std::string globals = str(globals_ini_path());
    EXPECT_EQ(test_support::command_output("crudini --get '" + globals + "' ConfigEditor SkinName"), "Blue.skin\n");
    EXPECT_EQ(test_support::command_output("crudini --get '" + globals + "' ConfigEditor SkinVersion"), "5\n");
    EXPECT_EQ(etext(SKIN_WINDOW_BACKGROUND), "0,0,255");
    EXPECT_EQ(settings_raw("Colors", "WindowBackground"), "0,0,255");
    bool announced = false;
    for (const auto& [code, argument] : window.take())
        announced = announced || code == BROADCAST_SKIN_RELOAD;
    EXPECT_TRUE(announced);

    // A newer release of the configured skin comes in once.
    EXPECT_FALSE(skin_reload_if_newer());
    put("Blue.skin", "[Meta]\nVersion=6\n[Colors]\nWindowBackground=0,0,200\n");
    skin_elements_to_defaults();
    EXPECT_TRUE(skin_reload_if_newer());
    EXPECT_EQ(etext(SKIN_WINDOW_BACKGROUND), "0,0,200");
    EXPECT_EQ(skin_version_get(), 6);
    EXPECT_FALSE(skin_reload_if_newer());
    // A version of 0 never counts as newer.
    put("Blue.skin", "[Meta]\nVersion=0\n[Colors]\nWindowBackground=0,0,100\n");
    skin_version_set(-1);
    EXPECT_FALSE(skin_reload_if_newer());

    EXPECT_EQ(str(skin_default_name()), "Revurodeved.skin");
    skin_default_name_set("Ours.skin");
    EXPECT_EQ(str(skin_default_name()), "Ours.skin");
    EXPECT_EQ(str(skin_familiar_name()), "Air.skin");
    EXPECT_FALSE(skin_familiar_fonts().length == 0);
}

// Pictures a skin file names must lie in the skins folder; the user's own
// look may name one anywhere.
TEST_F(SkinTest, PicturesOnlyFromTheSkinsFolder)
{
    const std::string outside = root + "/outside.png";
    ASSERT_EQ(std::system(("convert -size 4x3 xc:red '" + folder + "/tex.png' && convert -size 4x3 xc:red '" + outside +
                           "'")
                              .c_str()),
              0);
    const std::string text = "[Colors]\nWindowBackground=1,2,3;itype=3;imagefile='tex.png'\n"
                             "ButtonBackground=1,2,3;itype=1;imagefile='../../outside.png'\n"
                             "DrawerBackground=1,2,3;itype=1;imagefile='" +
                             outside +
                             "'\n"
                             "MenuBackground=1,2,3;itype=1;imagefile='missing.png'\n"
                             "TreeBackground=1,2,3;itype=1;stock=3\n";
    struct Row {
        int n;
        bool imported_keeps; // a skin file
        bool own_keeps;      // settings.ini
    };
    const Row rows[] = {
        {SKIN_WINDOW_BACKGROUND, true, true},
        {SKIN_BUTTON_BACKGROUND, false, true},
        {SKIN_DRAWER_BACKGROUND, false, true},
        {SKIN_MENU_BACKGROUND, false, false},
        {SKIN_TREE_BACKGROUND, false, false}, // no stock textures loaded
    };
    const std::string path = put("Pictures.skin", text);
    ASSERT_TRUE(skin_file_load(path.c_str(), 0));
    for (const Row& r : rows) {
        SCOPED_TRACE(skin_element_name(r.n));
        const Surface* e = skin_element_get(r.n);
        EXPECT_EQ(e->image_type != SURFACE_IMAGE_NONE, r.imported_keeps);
        EXPECT_EQ(e->image.pointer != nullptr, r.imported_keeps);
        EXPECT_EQ(e->colour1.value, 0x00030201u) << "the colours stay";
    }
    test_world::write_file(str(settings_ini_path()), text);
    skin_elements_to_defaults();
    ASSERT_TRUE(skin_settings_load());
    for (const Row& r : rows) {
        SCOPED_TRACE(skin_element_name(r.n));
        EXPECT_EQ(skin_element_get(r.n)->image_type != SURFACE_IMAGE_NONE, r.own_keeps);
    }
}

// Skin files from other users: nothing crashes, the look falls back as the
// flags say and never stays broken, and no setting outside the skin list
// changes.
TEST_F(SkinTest, BadInput)
{
    set_now(SETTING_ID_SMTP_SERVER, Var("mail.example.org"));
    const std::map<std::string, std::string> others = settings_snapshot(false);
    std::string random(5000, '\0');
    uint32_t seed = 12345;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    const std::string huge_number(100000, '9');
    static const char k_zeros[] = "[Colors]\nWindowBackground=1,2\0,3\n[Kor\0vex]\nSMTP_Server=x\n";
    struct Row {
        const char* note;
        std::string text;
    };
    const Row rows[] = {
        {"random bytes", random},
        {"random bytes after a section", "[Colors]\n" + random},
        {"a section never closed", "[Colors\nWindowBackground=1,2,3\n"},
        {"lines before any section", "WindowBackground=1,2,3\n[Meta]\n"},
        {"lines without '='", "[Colors]\nWindowBackground\n=1,2,3\n==\n"},
        {"no sections at all", ""},
        {"huge numbers", "[Colors]\nWindowBackground=" + huge_number + "," + huge_number + ",1;ctype=" + huge_number +
                             ";color2='" + huge_number + "'\n[Korvex]\nOddRowBrightness=" + huge_number +
                             "\nBorderlessCheckboxes=" + huge_number + "\n[Meta]\nVersion=" + huge_number + "\n"},
        {"huge sizes and offsets", "[Colors]\nWindowBackground=1,2,3;itype=3;width=-2147483648;height=2147483647;"
                                   "offsetx=-2147483648;imagefile='x.png'\n"},
        {"a huge value", "[Colors]\nWindowBackground=1,2,3;imagefile='" + std::string(1 << 20, 'a') + "'\n"},
        {"zero bytes", std::string(k_zeros, sizeof k_zeros - 1)},
        {"a device as the picture", "[Colors]\nWindowBackground=1,2,3;itype=1;imagefile='/dev/zero'\n"},
        {"every element black", colors_of(std::vector<std::string>(SKIN_ELEMENT_COUNT, "0,0,0"))},
        {"words for colours", "[Colors]\nWindowBackground=red\nWindowText=;;;\nMenuText='1,2,3'\n"},
    };
    for (const Row& r : rows) {
        for (uint32_t flags : {0x0u, 0x10000u, 0xD0000u, 0x1F0000u}) {
            SCOPED_TRACE(std::string(r.note) + " with flags " + std::to_string(flags));
            // A failure action of the row before may have reset them.
            settings_reset_all();
            set_now(SETTING_ID_SMTP_SERVER, Var("mail.example.org"));
            const std::string path = put("bad.skin", r.text);
            (void)skin_file_load(path.c_str(), flags);
            EXPECT_LT(skin_elements_black_count(), SKIN_BROKEN_BLACK_COUNT);
            EXPECT_EQ(skin_color_get(SKIN_HIDDEN_WHITE).value, 0x00FFFFFFu);
            if (!(flags & SKIN_LOAD_RESET_SETTINGS)) {
                EXPECT_EQ(settings_snapshot(false), others);
            }
        }
    }
}

} // namespace
} // namespace kx
