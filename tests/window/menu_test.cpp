// Menus as data: labels and access keys, separators, numbered options,
// check options bound to a caller's variable, choice groups, sorting,
// copies and the live-menu test, menu bars.

#include "core/string/kx_string.h"
#include "draw/kx_device_context.h"
#include "system/gdi/kx_bitmap.h"
#include "tests/draw/draw_world.h"
#include "tests/support/pixel_golden.h"
#include "window/kx_icon.h"
#include "window/kx_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

std::string narrow(const String& s) { return s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string(); }

std::u16string wide(const String& s)
{
    return s.length > 0 ? std::u16string(s.data_w(), size_t(s.length / 2)) : std::u16string();
}

// Ten pixels a unit, twelve in italics: the widths show which font and
// which part of the label were measured.
int measure(const char16_t*, int units, bool italic, void*) { return units * (italic ? 12 : 10); }

std::vector<int> ids_of(const Menu& m)
{
    std::vector<int> out;
    for (int i = 0; i < m.count(); ++i)
        out.push_back(m.at(i)->is_separator() ? 0 : m.at(i)->command_id);
    return out;
}

std::vector<std::string> texts_of(const Menu& m)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i)
        out.push_back(narrow(m.at(i)->text));
    return out;
}

TEST(MenuLabel, AccessKeysShortcutsAndWidths)
{
    struct Row {
        const char* note;
        const char* text;
        uint32_t flags;
        std::u16string display;
        int key_pos;
        char key;
        int shortcut_pos;
        int before, key_width, after, shortcut;
    };
    const Row rows[] = {
        {"key and shortcut", "Save &As\tCtrl+S", 0, u"Save &As\tCtrl+S", 6, 'A', 9, 50, 10, 10, 72},
        {"only doubled ampersands: none", "Fish && Chips", 0, u"Fish & Chips", -1, 0, -1, 120, 0, 0, 0},
        {"a doubled one first, the key later", "A && B E&xit", 0, u"A & B E&xit", 8, 'x', -1, 70, 10, 20, 0},
        {"a space is no key", "Odd& space", 0, u"Odd& space", 4, 0, -1, 30, 0, 0, 0},
        {"a letter outside ASCII is no key", "Caf&\xE9", 0, u"Caf&\u00E9", 4, 0, -1, 30, 0, 0, 0},
        {"trailing blanks, tabs and line ends go", "Plain \t\r\n", 0, u"Plain", -1, 0, -1, 50, 0, 0, 0},
        {"italic without a key", "Slanted", MENU_ITALIC, u"Slanted", -1, 0, -1, 84, 0, 0, 0},
        {"an ampersand at the end", "End&", 0, u"End&", 4, 0, -1, 30, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Menu m;
        MenuOption* o = m.option_add(r.text, 1, nullptr, r.flags);
        const int width = o->layout(measure, nullptr);
        EXPECT_EQ(wide(o->display_text_w()), r.display);
        EXPECT_EQ(o->key_pos, r.key_pos);
        EXPECT_EQ(o->access_key, uint8_t(r.key));
        EXPECT_EQ(o->shortcut_pos, r.shortcut_pos);
        EXPECT_EQ(o->has_shortcut(), r.shortcut_pos >= 0);
        EXPECT_EQ(o->width_before, r.before);
        EXPECT_EQ(o->key_width, r.key_width);
        EXPECT_EQ(o->width_after, r.after);
        EXPECT_EQ(o->shortcut_width, r.shortcut);
        EXPECT_EQ(width, r.before + r.key_width + r.after);
    }
}

TEST(MenuLabel, BothFormsStayInStep)
{
    Menu m;
    MenuOption* narrow_given = m.option_add("Caf\xE9", 1, nullptr, 0);
    EXPECT_EQ(wide(narrow_given->text_w), u"Caf\u00E9");
    MenuOption* wide_given = m.option_add_w(u"\u20AC sign", 2, nullptr, 0);
    EXPECT_TRUE(wide_given->flags & MENU_WIDE);
    EXPECT_EQ(narrow(wide_given->text), "\x80 sign");
}

TEST(MenuTitle, AccessKeyIsTheUpperCasedCharacterAfterTheFirstSingleAmpersand)
{
    struct Row {
        const char* title;
        char key;
    };
    const Row rows[] = {
        {"&File", 'F'}, {"&&Tools and e&xtras", 'X'}, {"Fish && Chips", 0}, {"", 0},
        {"Sp& ace", 0}, {"&1 Recent", '1'}, {"Trailing&", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        Menu m;
        m.title_set(r.title, nullptr);
        EXPECT_EQ(m.access_key, uint8_t(r.key));
    }
}

TEST(MenuBuilding, SeparatorsAreNeverDoubled)
{
    Menu m;
    m.separator_add();
    EXPECT_EQ(m.count(), 1);
    m.separator_add();
    EXPECT_EQ(m.count(), 1);
    m.option_add("One", 1, nullptr, 0);
    m.separator_add();
    m.separator_add();
    EXPECT_EQ(ids_of(m), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(m.is_empty() == false);
    m.trailing_separator_remove();
    EXPECT_EQ(m.count(), 2);
    Menu only_separators;
    only_separators.separator_add();
    EXPECT_TRUE(only_separators.is_empty());
}

TEST(MenuBuilding, RemovingANumberedOptionRenumbersOnlyUpToTheNextSeparator)
{
    Menu m;
    for (int id = 11023; id <= 11025; ++id)
        m.option_add(("Entry " + std::to_string(id)).c_str(), id, nullptr, MENU_NUMBERED);
    m.separator_add();
    m.option_add("After", 11026, nullptr, MENU_NUMBERED);
    ASSERT_TRUE(m.option_remove_at(0));
    EXPECT_EQ(ids_of(m), (std::vector<int>{11023, 11024, 0, 11026}));
    // The moved options keep their texts: only their ids follow.
    EXPECT_EQ(narrow(m.at(0)->text), "Entry 11024");
    // An option without the flag moves nothing.
    m.option_add("Plain", 500, nullptr, 0);
    m.option_add("Below", 501, nullptr, 0);
    ASSERT_TRUE(m.option_remove(500));
    EXPECT_EQ(m.at(m.count() - 1)->command_id, 501);
    EXPECT_FALSE(m.option_remove_at(99));
    EXPECT_FALSE(m.option_remove_at(-1));
}

TEST(MenuBuilding, CheckOptionsReadAndWriteTheCallersVariable)
{
    struct Row {
        const char* note;
        uint32_t flags;
        uint8_t start;
        bool set_to;
        bool shown_before;
        uint8_t stored_after;
    };
    const Row rows[] = {
        {"plain bound option", 0, 0, true, false, 1},
        {"plain bound option cleared", 0, 1, false, true, 0},
        {"inverted: the mark is the opposite", MENU_INVERTED, 0, true, true, 0},
        {"inverted cleared writes set", MENU_INVERTED, 1, false, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        uint8_t variable = r.start;
        Menu m;
        MenuOption* o = m.check_option_add("Option", 7, &variable, r.flags);
        EXPECT_TRUE(o->flags & MENU_CHECKABLE);
        EXPECT_EQ(o->checked_get(), r.shown_before);
        m.option_checked_set(7, r.set_to);
        EXPECT_EQ(variable, r.stored_after);
        EXPECT_EQ(o->checked_get(), r.set_to);
        // A bound option leaves its own flag alone.
        EXPECT_FALSE(o->flags & MENU_CHECKED);
    }
    Menu m;
    MenuOption* simple = m.check_option_add_simple("Simple", 8);
    simple->checked_set(true);
    EXPECT_TRUE(simple->flags & MENU_CHECKED);
    m.option_checked_set(8, false);
    EXPECT_FALSE(simple->checked_get());
}

TEST(MenuBuilding, ChoiceGroupsCheckOneAndWriteTheVariable)
{
    int variable = 10;
    Menu m;
    const ChoiceItem items[] = {{"none", 0}, {"ten", 10}, {"twenty", 20}, {nullptr, 0}};
    Menu* sub = m.choice_submenu_add("Level", &variable, 900, nullptr, items);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->command_id, 900u);
    EXPECT_EQ(sub->bound_variable, &variable);
    ASSERT_EQ(sub->count(), 3);
    // Every choice carries the submenu's command; the one matching the
    // variable is checked from the start.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sub->at(i)->command_id, 900);
    EXPECT_TRUE(sub->at(1)->checked_get());

    EXPECT_TRUE(sub->choice_select(20, 0));
    EXPECT_EQ(variable, 20);
    EXPECT_FALSE(sub->at(0)->checked_get());
    EXPECT_FALSE(sub->at(1)->checked_get());
    EXPECT_TRUE(sub->at(2)->checked_get());

    // A value that matches none unchecks all and leaves the variable.
    EXPECT_FALSE(sub->choice_select(15, 0));
    EXPECT_EQ(variable, 20);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(sub->at(i)->checked_get());
    // Another group is not touched.
    EXPECT_FALSE(sub->choice_select(10, 1));
    EXPECT_EQ(variable, 20);
}

TEST(MenuSorting, RangesAreClampedAndTheOrderIsOrdinal)
{
    auto build = [](Menu& m) {
        for (const char* t : {"pear", "Apple", "banana", "apple", "Cherry", "date"})
            m.option_add(t, 1, nullptr, 0);
    };
    struct Row {
        const char* note;
        int first, last;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"first after last: nothing", 5, 2, {"pear", "Apple", "banana", "apple", "Cherry", "date"}},
        {"clamped to the whole menu", -3, 100, {"Apple", "Cherry", "apple", "banana", "date", "pear"}},
        {"a middle range", 1, 3, {"pear", "Apple", "apple", "banana", "Cherry", "date"}},
        {"one option", 2, 2, {"pear", "Apple", "banana", "apple", "Cherry", "date"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Menu m;
        build(m);
        m.sort_range(r.first, r.last);
        EXPECT_EQ(texts_of(m), r.expected);
    }
    Menu m;
    build(m);
    m.sort_by_text_i();
    // Without regard to case and stable: "Apple" stays before "apple".
    EXPECT_EQ(texts_of(m), (std::vector<std::string>{"Apple", "apple", "banana", "Cherry", "date", "pear"}));

    Menu sections;
    sections.option_add("z", 1, nullptr, 0);
    sections.separator_add();
    sections.option_add("b", 2, nullptr, 0);
    sections.option_add("a", 3, nullptr, 0);
    sections.sort_last_section();
    EXPECT_EQ(ids_of(sections), (std::vector<int>{1, 0, 3, 2}));
}

TEST(MenuLookup, DepthFirstWithTheHolderAndIndex)
{
    Menu m;
    m.option_add("Top", 1, nullptr, 0);
    Menu* sub = m.submenu_add("Sub", nullptr, 50);
    sub->option_add("Inner", 2, nullptr, 0);
    Menu* deeper = sub->submenu_add("Deeper", nullptr, 60);
    deeper->option_add("Deepest", 3, nullptr, 0);
    m.option_add("After", 4, nullptr, 0);

    Menu* holder = nullptr;
    int index = -1;
    MenuOption* found = m.option_find(3, &holder, &index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(holder, deeper);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m.option_index(2), -1); // not directly in the menu
    EXPECT_EQ(m.option_index(4), 2);
    EXPECT_EQ(m.submenu_option_find(60)->submenu, deeper);
    EXPECT_TRUE(m.option_enabled_set(2, false));
    EXPECT_TRUE(sub->is_unselectable_at(0));
    EXPECT_FALSE(m.option_enabled_set(99, false));
    EXPECT_TRUE(m.submenu_enabled_set(60, false));
    EXPECT_TRUE(m.has_decorations() == false);
    m.glyph_option_add("Glyph", 5, 12);
    EXPECT_TRUE(m.has_decorations());
}

TEST(MenuLife, CopiesAreDeepAndTheLiveTestNeverReadsTheMenu)
{
    auto* m = new Menu();
    m->title_set("&Edit", nullptr);
    Menu* sub = m->submenu_add("More", nullptr, 70);
    sub->option_add("Inner", 71, nullptr, 0);
    m->option_add("E&xit\tCtrl+F4", COMMAND_EXIT, nullptr, 0);

    Menu copy(*m);
    EXPECT_EQ(copy.access_key, uint8_t('E'));
    ASSERT_EQ(copy.count(), 2);
    ASSERT_NE(copy.at(0)->submenu, nullptr);
    EXPECT_NE(copy.at(0)->submenu, sub);
    copy.at(0)->submenu->option_add("Only in the copy", 72, nullptr, 0);
    EXPECT_EQ(sub->count(), 1);

    copy.exit_without_saving_set();
    EXPECT_EQ(narrow(copy.at(1)->text), "E&xit without saving");
    EXPECT_EQ(narrow(m->at(1)->text), "E&xit\tCtrl+F4");
    EXPECT_FALSE(copy.option_text_set(copy.at(1), "E&xit without saving"));

    EXPECT_TRUE(Menu::is_valid(m));
    EXPECT_TRUE(Menu::is_valid(sub));
    Menu* const gone = m;
    delete m;
    EXPECT_FALSE(Menu::is_valid(gone));
    EXPECT_FALSE(Menu::is_valid(nullptr));
    EXPECT_TRUE(Menu::is_valid(&copy));
}

TEST(MenuBarModel, KeysAndLookups)
{
    MenuBar bar;
    Menu* file = bar.menu_append("&File", nullptr);
    file->option_add("&Open", 100, nullptr, 0);
    Menu* tools = bar.menu_add("&&Odd &tools", nullptr);
    tools->option_add("Run", 200, nullptr, 0);
    EXPECT_EQ(bar.menu_index_by_key('f'), 0);
    EXPECT_EQ(bar.menu_index_by_key('T'), 1);
    EXPECT_EQ(bar.menu_index_by_key('O'), -1);
    EXPECT_EQ(bar.option_find(200), tools->at(0));
    EXPECT_TRUE(bar.option_enabled_set(100, false));
    EXPECT_TRUE(file->at(0)->flags & MENU_DISABLED);
    EXPECT_FALSE(bar.option_enabled_set(300, false));
}

TEST(MenuBarModel, TitlesAsDrawnAndTheBarsWidth)
{
    struct Row {
        const char* text;
        const char* drawn;
    };
    for (const Row& r : {Row{"&File", "File"}, Row{"Fish && Chips", "Fish & Chips"}, Row{"&&A &B", "&A B"},
                         Row{"a&", "a"}, Row{"&One &Two", "One &Two"}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(narrow(menu_text_drawn(r.text)), r.drawn);
    }
    DrawWorld world;
    EXPECT_GE(MenuBar::item_spacing(), 3);
    MenuBar empty;
    EXPECT_EQ(empty.width(), 0);
    MenuBar keyed;
    keyed.menu_append("&File", nullptr);
    MenuBar plain;
    plain.menu_append("File", nullptr);
    // The key's ampersand takes no room.
    EXPECT_EQ(keyed.width(), plain.width());
    EXPECT_GT(plain.width(), 2 * MenuBar::item_spacing());
    plain.menu_append("Edit", nullptr);
    MenuBar edit_only;
    edit_only.menu_append("Edit", nullptr);
    EXPECT_EQ(plain.width(), keyed.width() + edit_only.width());
}

TEST(MenuStandardOptions, TextsAndCommands)
{
    Menu m;
    menu_about_add(&m);
    menu_exit_add(&m);
    menu_contact_add(&m);
    menu_help_add(&m);
    menu_website_add(&m, "Ostrel");
    menu_print_add(&m);
    menu_revision_history_add(&m);
    menu_update_check_add(&m);
    EXPECT_EQ(texts_of(m), (std::vector<std::string>{"&About", "E&xit\tCtrl+F4", "Contact us", "&Help\tF1",
                                                     "Ostrel website", "&Print", "View revision history",
                                                     "&Check for update"}));
    EXPECT_EQ(ids_of(m), (std::vector<int>{11378, 11140, COMMAND_CONTACT, 11377, 11349, 11467, 11276, 11123}));
    // "Contact us" is not the update check's command.
    EXPECT_NE(COMMAND_CONTACT, COMMAND_UPDATE_CHECK_HOOK);
}

TEST(MenuLife, IconsReleaseTheirRenditionsDownTheSubmenus)
{
    DrawWorld world;
    test_pixels::Surface surface(64, 64);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    Icon top_icon;
    Icon inner_icon;
    for (Icon* icon : {&top_icon, &inner_icon}) {
        DIB d;
        ASSERT_TRUE(d.create(8, 8, 24));
        icon->dib_assign(d);
        for (int side = 10; side < 13; ++side)
            ASSERT_TRUE(dc.icon_draw_rendition(*icon, Rect(0, 0, side - 1, side - 1), 0, 1.0));
        ASSERT_EQ(icon->renditions.count, 3);
    }
    Menu m;
    m.option_add("Top", 1, &top_icon, 0);
    m.submenu_add("Sub", nullptr, 2)->option_add("Inner", 3, &inner_icon, 0);
    m.icons_release();
    EXPECT_EQ(top_icon.renditions.count, 1);
    EXPECT_EQ(inner_icon.renditions.count, 1);
    dc.hdc_set(0);
}

} // namespace
} // namespace kx
