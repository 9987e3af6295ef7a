// The sidebar and the message-list toolbar, headless: the toolbar's
// commands, the sidebar's inbox buttons (a hidden mailbox leaves a gap in
// the command numbers and none in the rows), the button appearance modes
// and hiding the whole toolbar with its sort and search bar.

#include "client/folder_view/client_bars.h"

#include "client/mailbox.h"
#include "controls/kx_controls.h"
#include "window/kx_window_base.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

std::string text_of(ButtonControl& b)
{
    String out;
    b.text_get(out);
    return std::string(out.data ? out.data : "", static_cast<size_t>(out.length));
}

uint32_t item_flags(GroupboxControl& g, const Control* c)
{
    GroupboxItem* item = g.item_find(c);
    return item ? item->flags : 0xFFFFFFFFu;
}

class ClientBarsTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    void SetUp() override { controls_register(); }
};

} // namespace

TEST_F(ClientBarsTest, ToolbarCommands)
{
    ClientBars bars;
    bars.controls_build();
    struct {
        int i;
        const char* text;
        int32_t command, shift;
    } cases[] = {{0, "Reply", 16411, COMMAND_NONE},   {3, "Delete", 16416, 16491}, {8, "Search", 16415, COMMAND_NONE},
                 {9, "Next", 16460, 16511},           {12, "Compose", 16547, 16489}, {13, "Receive", 16409, 16435},
                 {14, "Trust Sender", 16437, COMMAND_NONE}};
    for (const auto& c : cases) {
        ButtonControl& b = bars.toolbar_buttons[c.i];
        EXPECT_EQ(text_of(b), c.text);
        EXPECT_EQ(b.command, c.command) << c.text;
        EXPECT_EQ(b.command_shift, c.shift) << c.text;
        // A button with a Shift command takes a click with Shift held.
        EXPECT_EQ((b.blocking_modifiers & MOUSE_SHIFT) == 0, c.shift != COMMAND_NONE) << c.text;
        EXPECT_NE(b.icon.pointer, nullptr) << c.text;
    }
    // The last button: the menu symbol, no text, no icon.
    ButtonControl& menu = bars.toolbar_buttons[TOOLBAR_BUTTON_COUNT - 1];
    EXPECT_EQ(menu.command, 16567);
    EXPECT_EQ(menu.glyph, 77);
    EXPECT_EQ(text_of(menu), "");
    // The sort list's entries in their order, by id.
    ASSERT_EQ(bars.sort_list.list.entries.size(), size_t(FOLDER_SORT_ENTRY_COUNT));
    const int32_t ids[] = {0, 1, 2, 3, 5, 6, 4};
    for (int i = 0; i < FOLDER_SORT_ENTRY_COUNT; ++i)
        EXPECT_EQ(bars.sort_list.list.entries[size_t(i)].value, ids[i]);
    EXPECT_EQ(bars.sort_list.list.selected_value_get(), 0);
    EXPECT_EQ(bars.search_box.history_max, 40);
}

// With three mailboxes, the second hidden from the sidebar, the inbox
// buttons are 15001 and 15003, both on one row.
TEST_F(ClientBarsTest, InboxButtonsSkipHiddenMailboxes)
{
    Vector<Mailbox, false> boxes;
    for (const char* name : {"Work", "Hidden", "Home", "Club"}) {
        Mailbox* m = boxes.add_new();
        m->name = make(name);
    }
    boxes.at(1)->hide_from_branch = 1;
    ClientBars bars;
    bars.sidebar_layout(boxes);
    ASSERT_EQ(bars.inbox_buttons.count, 3);
    ButtonControl* first = *bars.inbox_buttons.at(0);
    ButtonControl* second = *bars.inbox_buttons.at(1);
    ButtonControl* third = *bars.inbox_buttons.at(2);
    EXPECT_EQ(first->command, 15001);
    EXPECT_EQ(second->command, 15003);
    EXPECT_EQ(third->command, 15004);
    EXPECT_EQ(text_of(*second), "Home");
    EXPECT_EQ(*bars.inbox_indexes.at(1), 2);
    EXPECT_TRUE(item_flags(bars.sidebar, first) & LAYOUT_NEW_ROW);
    EXPECT_FALSE(item_flags(bars.sidebar, second) & LAYOUT_NEW_ROW);
    EXPECT_TRUE(item_flags(bars.sidebar, third) & LAYOUT_NEW_ROW);
    // A second layout rebuilds the buttons from the list as it is now.
    boxes.at(1)->hide_from_branch = 0;
    bars.sidebar_layout(boxes);
    ASSERT_EQ(bars.inbox_buttons.count, 4);
    EXPECT_EQ((*bars.inbox_buttons.at(1))->command, 15002);
    EXPECT_EQ(bars.status[0].abort.command, 16407);
    EXPECT_TRUE(bars.status[2].bar.flag_test(CONTROL_DISABLED));
}

TEST_F(ClientBarsTest, AppearanceModes)
{
    ClientBars bars;
    bars.controls_build();
    bars.toolbar_appearance_set(BUTTONS_ICON);
    for (int i = 0; i < TOOLBAR_TEXT_BUTTONS; ++i) {
        EXPECT_EQ(text_of(bars.toolbar_buttons[i]), "") << i;
        EXPECT_NE(bars.toolbar_buttons[i].icon.pointer, nullptr) << i;
    }
    bars.toolbar_appearance_set(BUTTONS_HIDDEN); // nothing changes
    EXPECT_EQ(text_of(bars.toolbar_buttons[0]), "");
    bars.toolbar_appearance_set(BUTTONS_ICON_TEXT);
    for (int i = 0; i < TOOLBAR_TEXT_BUTTONS; ++i) {
        EXPECT_EQ(text_of(bars.toolbar_buttons[i]), TOOLBAR_BUTTONS[i].text) << i;
        EXPECT_NE(bars.toolbar_buttons[i].icon.pointer, nullptr) << i;
    }
    bars.toolbar_appearance_set(BUTTONS_TEXT);
    EXPECT_EQ(text_of(bars.toolbar_buttons[4]), "Redirect");
    EXPECT_EQ(bars.toolbar_buttons[4].icon.pointer, nullptr);
}

TEST_F(ClientBarsTest, HideAll)
{
    ClientBars bars;
    bars.controls_build();
    bars.toolbar_hide_all();
    EXPECT_TRUE(bars.toolbar.flag_test(CONTROL_HIDDEN));
    for (ButtonControl& b : bars.toolbar_buttons)
        EXPECT_TRUE(b.flag_test(CONTROL_HIDDEN));
    for (Control* c : {static_cast<Control*>(&bars.sort_bar), static_cast<Control*>(&bars.sort_label),
                       static_cast<Control*>(&bars.sort_list), static_cast<Control*>(&bars.search_label),
                       static_cast<Control*>(&bars.search_box)})
        EXPECT_TRUE(c->flag_test(CONTROL_HIDDEN));
}

// The folder search's texts join the search box's history: newest first,
// an equal text (in any case) moved rather than added twice, at most 40
// kept, the oldest dropped.
TEST_F(ClientBarsTest, SearchTextsJoinTheHistory)
{
    ClientBars bars;
    bars.controls_build();
    const auto history = [&bars] {
        String all;
        bars.search_box.history_text_get(all);
        std::vector<std::u16string> out;
        std::u16string text(all.data ? all.data_w() : u"", static_cast<size_t>(all.length / 2));
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find(u"\r\n", at);
            out.push_back(text.substr(at, end - at));
            at = end == std::u16string::npos ? text.size() : end + 2;
        }
        return out;
    };
    for (int i = 0; i < 45; ++i) {
        const std::string t = "invoice " + std::to_string(i);
        bars.search_history_add(std::u16string(t.begin(), t.end()));
    }
    std::vector<std::u16string> h = history();
    ASSERT_EQ(h.size(), 40u);
    EXPECT_EQ(h.front(), u"invoice 44");
    EXPECT_EQ(h.back(), u"invoice 5");
    // The box shows the last text searched.
    const String shown = bars.search_text_get();
    EXPECT_EQ(std::u16string(shown.data_w(), static_cast<size_t>(shown.length / 2)), u"invoice 44");
    bars.search_history_add(u"INVOICE 20");
    h = history();
    EXPECT_EQ(h.size(), 40u);
    EXPECT_EQ(h[1], u"invoice 44");
    EXPECT_EQ(std::count_if(h.begin(), h.end(),
                            [](const std::u16string& t) { return t == u"invoice 20" || t == u"INVOICE 20"; }),
              1);
    bars.search_history_add(u"\u4f1a\u8b70 \U0001f600");
    bars.search_history_add(u"");
    h = history();
    EXPECT_EQ(h.size(), 40u);
    EXPECT_EQ(h.front(), u"\u4f1a\u8b70 \U0001f600");
}
