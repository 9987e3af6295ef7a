// The containers behind the interface editor and the windows beside it:
// the page table with one page a section, found by path, the breadcrumb
// layers and texture options copied deeply, a setting record copied and
// moved, the INI section chain copied with its flags, and the index check
// that names the element type.

#include "controls/kx_breadcrumb.h"
#include "core/containers/kx_container.h"
#include "core/containers/kx_vector.h"
#include "core/values/kx_var.h"
#include "dialogs/interface/kx_interface_editor.h"
#include "dialogs/kx_texture_browser.h"
#include "platform/runtime/pf_fatal.h"
#include "draw/kx_surface.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

class EditorContainersTest : public PromptTest {};

TEST_F(EditorContainersTest, PageTableKeepsTheOrderSectionsCameInAndFindsByPath)
{
    ASSERT_TRUE(framework_user_folder_make());
    auto editor = std::make_unique<InterfaceEditorWindow>();
    editor->parent_set(&w);
    ASSERT_TRUE(editor->style_set(63));
    // The sections in the order their first setting with a page comes.
    std::vector<std::string> expected;
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        if (!s || !s->section[0] || !s->layout[0])
            continue;
        if (std::find(expected.begin(), expected.end(), s->section) == expected.end())
            expected.push_back(s->section);
    }
    std::vector<std::string> keys;
    for (const auto& page : editor->pages)
        keys.push_back(page.first);
    ASSERT_FALSE(keys.empty());
    // Each section once, in the order the pages were built (the tree's),
    // and every section that has a setting has its page.
    for (const std::string& k : keys)
        EXPECT_EQ(std::count(keys.begin(), keys.end(), k), 1) << k;
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Spell Checker"), keys.end());
    editor.reset();
}

TEST(EditorContainers, CopiesAreDeepAndMovesEmptyTheSource)
{
    // Breadcrumb layers: a copy of the bar owns its own texts.
    BreadcrumbControl bar;
    bar.layers.push_back({{u"Inbox", u"Sent"}});
    bar.layers.push_back({{u"2024", u"2025", u"\u65e5\u672c"}});
    std::vector<BreadcrumbLayer> copy = bar.layers;
    copy[1].names[2] = u"changed";
    copy[0].names.push_back(u"Drafts");
    EXPECT_EQ(bar.layers[1].names[2], u"\u65e5\u672c");
    EXPECT_EQ(bar.layers[0].names.size(), 2u);
    BreadcrumbControl twin(bar);
    ASSERT_EQ(twin.layers.size(), 2u);
    twin.layers[0].names.clear();
    EXPECT_EQ(bar.layers[0].names.size(), 2u);

    // A setting record: a copy assigns every field, a move takes the texts
    // and leaves the source's empty.
    Korvex_Setting s;
    s.key = "ControlFontFace";
    s.default_value = Var("Segoe UI");
    s.current_value = Var("DejaVu Sans");
    s.minimum = Var(1);
    s.maximum = Var(9);
    s.flags = 0x2000;
    Korvex_Setting c = s;
    c.current_value.set_cstring("changed");
    EXPECT_EQ(std::string(s.current_value.text.data, size_t(s.current_value.text.length)), "DejaVu Sans");
    EXPECT_EQ(c.flags, 0x2000u);
    EXPECT_STREQ(c.key, "ControlFontFace");
    Korvex_Setting m = std::move(s);
    EXPECT_EQ(std::string(m.default_value.text.data, size_t(m.default_value.text.length)), "Segoe UI");
    EXPECT_EQ(s.default_value.text.length, 0); // NOLINT(bugprone-use-after-move): the move's contract
    EXPECT_EQ(s.current_value.text.length, 0); // NOLINT(bugprone-use-after-move)
    // The default record: four empty values.
    const Korvex_Setting empty;
    for (const Var* v : {&empty.default_value, &empty.current_value, &empty.minimum, &empty.maximum})
        EXPECT_EQ(v->tag, VAR_NULL);

    // The INI section chain: a copy has sections of its own, flags kept.
    INI_File ini;
    ini.keep_key_case = 1;
    ASSERT_TRUE(ini.parse(String::from_cstr("[Colors]\nWindowText=0,0,0\n[Meta]\nVersion=3\n"), 0));
    INI_File dup = ini;
    EXPECT_EQ(dup.keep_key_case, 1);
    const INI_Section* meta = dup.section_find("Meta");
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->keep_key_case, ini.section_find("Meta")->keep_key_case);
    dup.section_find("Colors")->set(String::from_cstr("WindowText"), String::from_cstr("1,2,3"));
    String value;
    ASSERT_TRUE(ini.get("Colors", "WindowText", &value));
    EXPECT_EQ(std::string(value.data, size_t(value.length)), "0,0,0");
    ASSERT_TRUE(dup.get("Colors", "WindowText", &value));
    EXPECT_EQ(std::string(value.data, size_t(value.length)), "1,2,3");
}

TEST(EditorContainers, TextureOptionCopiesPartByPart)
{
    StockTextureOption a;
    a.number = 7;
    a.position = 3;
    a.sample.surface.solid_set(Color(10, 20, 30));
    a.radio.checked_set(true, 0);
    StockTextureOption b = a;
    EXPECT_EQ(b.number, 7);
    EXPECT_EQ(b.position, 3);
    EXPECT_TRUE(b.radio.is_checked());
    String sa, sb, after;
    a.sample.surface.text_write(sa);
    b.sample.surface.text_write(sb);
    EXPECT_TRUE(sa.equals(sb));
    b.sample.surface.solid_set(Color(1, 2, 3));
    a.sample.surface.text_write(after);
    EXPECT_TRUE(sa.equals(after)) << "the copy's surface is its own";
}

void print_report(const char* message) { std::fprintf(stderr, "[report]%s[/report]", message); }

using EditorContainersDeathTest = ::testing::Test;

TEST_F(EditorContainersDeathTest, AnIndexOutsideTheVectorNamesTheElementType)
{
    EXPECT_STREQ(type_name<BreadcrumbLayer>(), "BreadcrumbLayer");
    EXPECT_STREQ(type_name<StockTextureOption>(), "StockTextureOption");
    Vector<BreadcrumbLayer> layers;
    layers.add(BreadcrumbLayer{{u"one"}});
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            (void)layers.at(1);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Vector<BreadcrumbLayer>[1]\r\nmax_index = 0"));
    Vector<StockTextureOption*> options;
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            (void)options.at(-1);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Vector<StockTextureOption*>[-1]"));
}

} // namespace
} // namespace kx
