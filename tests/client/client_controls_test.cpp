// The client's control presets headless: the main split panel's start and
// its lock rule over the selected branch's chain, the rounded text's and
// the multi-line field's settings, and the sidebar's mailbox button with
// its mailbox's menu and commands.

#include "client/client_controls.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_ui.h"
#include "client/navigation_tree.h"
#include "controls/tree/kx_tree.h"
#include "files/paths/kx_path.h"
#include "client/data_folder.h"
#include "window/kx_menu.h"

#include "draw/kx_memory_dc.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/client/support/client_world.h"
#include "tests/controls/edit/edit_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

// Checks the client's preset controls against a small client of two mailboxes, without opening the
// real program. The first fixture plugs its own settings and tree into the shared email_client(),
// adds the mailboxes and then has their branches built, so tests reach a mailbox both by index and
// through its branch. Selecting a branch or locking a mailbox changes that shared state, which
// teardown empties again. The painting test uses a separate fixture and judges the rounded text by
// single pixels of a memory bitmap.
std::string str(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// Members are constructed in declaration order and destroyed in reverse, so world exists before
// the settings and the tree and outlives both.
class ClientControlsTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    ClientSettings settings;
    TreeControl tree;

    void SetUp() override
    {
        settings.controls_build(nullptr);
        // The shared client keeps plain pointers to this fixture's members; they are valid only
        // until TearDown clears them.
        EmailClient& c = email_client();
        c.settings = &settings;
        c.navigation_tree = &tree;
        (void)tree.branch_add("Mailboxes", nullptr, TREE_ADD_FROM_MAIN | TREE_ADD_UNFURLED);
        // The order matters: Home gets index 0 and Work index 1, and the tests address them by
        // these numbers.
        for (const char* name : {"Home", "Work"}) {
            Mailbox* m = c.mailbox_add_by_name(String::from_cstr(name));
            m->folder_set(path_join(client_data_folder(), name));
            m->stock_folders_add();
        }
        // Runs after the mailboxes are added; the tests then read each mailbox's branch pointer.
        mailboxes_ui_build(UI_BUILD_NO_POPULATE);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        // The mailboxes go while the settings and the tree are still attached; the pointers are
        // cleared only afterwards, before the members they point to are destroyed.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.navigation_tree = nullptr;
    }
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        const EmailClient& c = email_client();
        for (int i = 0; i < c.mailboxes.count; ++i)
            out.push_back(str(c.mailbox_at(i)->name));
        return out;
    }
};

TEST_F(ClientControlsTest, TheSplitPanelHidesThePagesOfALockedMailbox)
{
    MainSplitPanel panel;
    EXPECT_DOUBLE_EQ(panel.splitter.position, MAIN_SPLIT_FRACTION);
    Mailbox* home = email_client().mailbox_at(0);
    auto* own = static_cast<TreeControlBranch*>(home->branch);
    ASSERT_NE(own, nullptr);
    TreeControlBranch* trash = own->children_get().at(1);
    // No selection: an empty chain.
    EXPECT_FALSE(panel.page_show_hook(&tree, true));
    (void)tree.branch_select(trash, 0, TREE_EVENT_PROGRAM);
    // A selection alone is not enough: nothing in the chain is locked yet.
    EXPECT_FALSE(panel.page_show_hook(&tree, true));
    ASSERT_TRUE(home->mailbox_state_set(MAILBOX_LOCKED));
    // The folder's parent is the locked mailbox's branch.
    EXPECT_TRUE(panel.page_show_hook(&tree, true));
    // With the same locked chain, passing false as the second argument still gives false.
    EXPECT_FALSE(panel.page_show_hook(&tree, false));
    (void)tree.branch_select(static_cast<TreeControlBranch*>(email_client().mailbox_at(1)->branch), 0,
                             TREE_EVENT_PROGRAM);
    // Home is still locked, but the selection is now Work's branch, whose chain does not contain
    // Home.
    EXPECT_FALSE(panel.page_show_hook(&tree, true));
}

TEST_F(ClientControlsTest, TheTextPresets)
{
    RoundedTextControl text;
    EXPECT_DOUBLE_EQ(text.layout_text.line_spacing, 1.2);
    EXPECT_EQ(text.layout_text.format_code, ROUNDED_TEXT_FORMAT);
    EXPECT_DOUBLE_EQ(text.layout_text.margins.left, 0.25);
    EXPECT_DOUBLE_EQ(text.layout_text.margins.bottom, 0.25);
    MultilineEditbox field;
    EXPECT_TRUE(field.multiline());
    EXPECT_TRUE(field.options & EDIT_NO_VSCROLL);
}

TEST_F(ClientControlsTest, TheMailboxButtonCarriesItsMailboxsMenuAndCommands)
{
    MailboxButton work;
    work.mailbox_index = 1;
    Menu menu;
    EXPECT_TRUE(work.context_menu_build(menu, 0, Point()));
    BranchMenuState state;
    // Work is index 1 of two mailboxes, so the expected menu is built for the last one.
    state.last_mailbox = true;
    BranchMenu expected;
    // The expected captions come from the shared menu builder rather than a fixed list. Entries
    // without text and separators are left out on both sides, so only the captions and their order
    // are compared.
    mailbox_branch_menu(state, expected);
    std::vector<std::string> want, got;
    for (int k = 0; k < expected.count; ++k)
        if (expected.at(k)->text)
            want.push_back(expected.at(k)->text);
    for (int k = 0; k < menu.count(); ++k)
        if (!menu.at(k)->is_separator())
            got.push_back(str(menu.at(k)->text));
    EXPECT_EQ(got, want);
    // Move up acts on the button's mailbox, whatever is selected.
    (void)tree.branch_select(static_cast<TreeControlBranch*>(email_client().mailbox_at(0)->branch), 0,
                             TREE_EVENT_PROGRAM);
    // Home is selected and already first, so acting on the selection could not give this order;
    // only moving Work from index 1 to 0 does.
    EXPECT_TRUE(work.menu_command(16476));
    EXPECT_EQ(names(), (std::vector<std::string>{"Work", "Home"}));
    // A button for no mailbox is an ordinary button.
    MailboxButton none;
    Menu plain;
    EXPECT_FALSE(none.context_menu_build(plain, 0, Point()));
    EXPECT_EQ(plain.count(), 0);
    EXPECT_FALSE(none.menu_command(16476));
    MailboxButton gone;
    // Only indexes 0 and 1 exist, so 7 names no mailbox; the command must return false and leave
    // the order alone.
    gone.mailbox_index = 7;
    EXPECT_FALSE(gone.menu_command(16477));
    EXPECT_EQ(names(), (std::vector<std::string>{"Work", "Home"}));
}

// The parent window w used below comes from the base fixture.
class RoundedTextPaint : public kx::edit_test::EditTest {};

TEST_F(RoundedTextPaint, ARoundedPanelOfTheSurfaceColourUnderTheText)
{
    MemoryDC dc;
    ASSERT_NE(dc.dib_create(Size(240, 120), 32), HBITMAP(0));
    RoundedTextControl text;
    text.parent_set(&w);
    // The right and bottom edges are inclusive, as in the fill of 0 to 239 by 0 to 119 for the 240
    // by 120 bitmap, so (209, 89) is the control's last pixel.
    text.rect_set(Rect(10, 10, 209, 89));
    (void)text.text_set("An explanatory text");
    const Surface* surface = text.skin_element_current();
    ASSERT_NE(surface, nullptr);
    // The mask keeps the 24 colour bits, so the value compares directly with what pixel() returns.
    const uint32_t panel = surface->colour1.value & 0xFFFFFF;
    // A background unlike the panel's colour.
    const uint32_t background = panel == 0x0000FF ? 0x00FF00 : 0x0000FF;
    // Must come before the paint: the corner and outside checks look for this colour left
    // untouched.
    dc.rect_fill(Rect(0, 0, 239, 119), background);
    text.paint(dc);
    const auto pixel = [&](int x, int y) { return pf_get_pixel(dc.hdc_get(), x, y) & 0xFFFFFF; };
    EXPECT_EQ(pixel(10, 10), background) << "the corner is not round";
    EXPECT_EQ(pixel(209, 89), background) << "the corner is not round";
    // Both samples lie close to an edge, 4 rows above the bottom and 2 columns in from the left,
    // to meet the panel rather than the text.
    EXPECT_EQ(pixel(110, 85), panel) << "the panel is not filled";
    EXPECT_EQ(pixel(12, 50), panel) << "the panel is not filled";
    EXPECT_EQ(pixel(5, 50), background) << "filled outside the control";
    dc.memory_release();
}

} // namespace
