// The MAPI settings box in the Import Messages window, headless: its
// enable states, the values it gives back, the store list filled from MAPI
// as it opens, and the folder chooser writing the chosen branch's path.
#include "client/mapi/mapi_settings_box.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "dialogs/kx_tree_choice_window.h"
#include "platform/ole/pf_com.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

// Copies by length, not up to the first NUL, so a stray byte after a terminator would still make a
// comparison fail.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

class MapiSettingsBoxTest : public prompt_world::PromptTest {
protected:
    std::string dir;
    // The user folder is a process-wide setting, so the previous value is kept here and put back
    // in TearDown for the tests that run later.
    String old_user;
    void SetUp() override
    {
        PromptTest::SetUp();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char t[] = "/tmp/ostrel-mapibox-XXXXXX";
        ASSERT_NE(::mkdtemp(t), nullptr);
        dir = t;
        // Python's mailbox module builds a real Maildir, so python3 must be on the path. In a
        // Maildir folder name the dot separates levels: "Inbox.Reports" is what the tree later
        // shows as Inbox\Reports.
        ASSERT_EQ(std::system(("python3 -c \"import mailbox; m=mailbox.Maildir('" + dir +
                               "/Maildir'); m.add_folder('Inbox.Reports'); m.add_folder('Drafts')\"")
                                  .c_str()),
                  0);
        // The temporary stream is closed at the end of this statement, so the profile is complete
        // on disk before anything reads it. The second store points at a folder that is never
        // created, which gives the failing case further down.
        std::ofstream(dir + "/mapi profiles.ini") << "[Local Mail]\nStore=Personal|" << dir << "/Maildir\nStore=Empty|"
                                                  << dir << "/Nothing\n";
        old_user = framework_user_folder();
        framework_user_folder_set(String::from_cstr(dir.c_str()));
        mapi_library_name_set("mapi32.dll");
    }
    void TearDown() override
    {
        framework_user_folder_set(old_user);
        (void)std::system(("rm -rf '" + dir + "'").c_str());
        PromptTest::TearDown();
    }
};

} // namespace

// The hook does the work: import_mapi_window_run shows the window, the hook drives it from inside
// that call, and the checks after it look at what came back in settings.
TEST_F(MapiSettingsBoxTest, EnableStatesValuesListsAndTheChooser)
{
    MapiImportSettings settings;
    settings.folder_path = String::from_cstr("Inbox");
    bool chooser_seen = false;
    // Called for each window shown, so it is entered again for the chooser while the settings
    // window's own call is still at the click. Other kinds of window fall through both casts and
    // are left alone.
    prompt_world::g_on_shown = [&](WindowBase& win) {
        if (auto* tree = dynamic_cast<TreeChoiceWindow*>(&win)) {
            // The store's tree: the branch chosen is Inbox\Reports.
            chooser_seen = true;
            EXPECT_NE(tree->tree.branch_find("Inbox\\Reports"), nullptr);
            EXPECT_NE(tree->tree.branch_find("Drafts"), nullptr);
            (void)tree->tree.branch_select(tree->tree.branch_find("Inbox\\Reports"), 0, TREE_EVENT_PROGRAM);
            tree->command_post(COMMAND_OK);
            return;
        }
        auto* d = dynamic_cast<ImportMapiWindow*>(&win);
        if (!d)
            return;
        MapiSettingsBox& b = d->box;
        // Unchecked: the profile's and the store's fields are disabled.
        EXPECT_TRUE(b.profile_name->flag_test(CONTROL_DISABLED));
        EXPECT_TRUE(b.password->flag_test(CONTROL_DISABLED));
        EXPECT_TRUE(b.store_name->flag_test(CONTROL_DISABLED));
        EXPECT_FALSE(b.folder_path->flag_test(CONTROL_DISABLED));
        b.use_store->checked_set(true, 0);
        b.enable_states_update(true);
        EXPECT_FALSE(b.store_name->flag_test(CONTROL_DISABLED));
        EXPECT_TRUE(b.profile_name->flag_test(CONTROL_DISABLED));
        // False overrides the check boxes: even the folder path, enabled whatever is ticked, goes
        // grey, and so does the store name although its box is still checked.
        b.enable_states_update(false);
        EXPECT_TRUE(b.folder_path->flag_test(CONTROL_DISABLED));
        EXPECT_TRUE(b.store_name->flag_test(CONTROL_DISABLED));
        b.enable_states_update(true);
        // The store list opening lists the profile's stores.
        b.list_opening(b.store_name, true);
        // Two entries for the two Store lines of the profile. A failed ASSERT leaves only this
        // lambda, not the whole test.
        ASSERT_EQ(b.store_name->list.entries.size(), 2u);
        (void)b.store_name->text_set("Personal");
        // A path without the leading backslash fails when applied.
        {
            MapiSession s;
            EXPECT_EQ(b.folder_open(s), MAPI_NO_FOLDER);
        }
        // Browse, the folder path's button, clicked: the chooser writes the
        // branch's path.
        ASSERT_NE(b.folder_path->feature_button_get(0), nullptr);
        // The click returns only after the chooser has closed, which is why the new path can be
        // read on the very next line.
        b.folder_path->feature_button_get(0)->click();
        EXPECT_EQ(str(b.folder_path->text_get_narrow()), "\\Inbox\\Reports");
        {
            MapiSession s;
            EXPECT_EQ(b.folder_open(s), 0);
        }
        // The empty store: no folder tree.
        (void)b.store_name->text_set("Empty");
        EXPECT_TRUE(b.menu_command(MAPI_BROWSE_COMMAND));
        (void)b.store_name->text_set("Personal");
        // The store name was set back to Personal just before, because OK hands back whatever the
        // fields hold at this moment.
        d->command_post(COMMAND_OK);
    };
    WindowBase* owner = &w;
    (void)pf_ole_initialize();
    ASSERT_TRUE(import_mapi_window_run(owner, settings));
    pf_ole_uninitialize();
    // Without this flag the checks in the chooser's branch could be skipped unnoticed if the tree
    // window never opened.
    EXPECT_TRUE(chooser_seen);
    EXPECT_TRUE(settings.store_used);
    EXPECT_EQ(str(settings.store_name), "Personal");
    EXPECT_EQ(str(settings.folder_path), "\\Inbox\\Reports");
    EXPECT_FALSE(settings.profile_used);
    const auto shown = boxes();
    // Two failures are provoked, the path without its backslash and the missing store, yet just
    // one box may appear in the whole run.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "MAPI Error|MAPI Error code 15\r\n\r\nNot found.");
}
