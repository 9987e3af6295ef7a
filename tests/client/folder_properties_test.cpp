// The Folder Properties engine: what each kind of folder lets the user
// change, the name check (also on a disabled field), the limits the Outbox
// and the Quarantine keep, and the sort mark toggled only when it changed;
// the window headless: its fields' keys and help topics, the layout
// preview following the View fields, and the view state with the storage
// field's history kept in the folder's own propdlg.dat.

#include "client/folder_properties.h"

#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/layout_preview.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/tree/kx_tree.h"
#include "tests/client/support/client_world.h"
#include "tests/controls/controls_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

// The text may have null data or a length below zero, and both give an empty string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

// The mailbox stands alone, outside the email client. Its stock folders are at 0 to 5 and the user
// folder "Work" is at 6, which the tests use as an index.
class FolderPropertiesTest : public ::testing::Test {
protected:
    Mailbox mailbox;
    void SetUp() override
    {
        mailbox.folder_set(String::from_cstr("/tmp/ostrel-folder-properties"));
        mailbox.stock_folders_add();
        String name = String::from_cstr("Work");
        ASSERT_NE(mailbox.folder_add(name), nullptr);
    }
};

TEST_F(FolderPropertiesTest, WhatEachKindOfFolderAllowsAndKeeps)
{
    struct Row {
        int index;
        bool name_enabled, storage_enabled, limits_apply;
    };
    // A stock folder's name is fixed, while the user folder at 6 can be renamed. The limits do not
    // apply at 1 and 5, the Outbox and the Quarantine, although their storage can still be
    // changed.
    const std::vector<Row> rows = {
        {0, false, true, true}, {1, false, true, false}, {2, false, true, true}, {3, false, true, true},
        {4, false, true, true}, {5, false, true, false}, {6, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        MailboxControl& f = *mailbox.folders.at(r.index);
        // The limit starts switched off at 90, so the save below has both a switch and a number to
        // change, and a folder that ignores them is easy to tell.
        f.max_age_used = 0;
        f.max_age = 90;
        FolderProperties p;
        folder_properties_load(p, f, nullptr);
        EXPECT_EQ(p.name_enabled, r.name_enabled);
        EXPECT_EQ(p.storage_enabled, r.storage_enabled);
        EXPECT_EQ(p.limits_apply, r.limits_apply);
        EXPECT_EQ(str(p.max_age), "90");
        const std::string before = str(f.name);
        p.name = String::from_cstr("Renamed");
        p.use_max_age = true;
        // The field's text is read as a number with the leading space and the trailing word passed
        // over, so " 30 days" saves as 30.
        p.max_age = String::from_cstr(" 30 days");
        p.layout = 0;
        // The return value says whether the sort mark has to be toggled, not whether the save
        // worked. With no tree branch given there is no mark, so it is false.
        EXPECT_FALSE(folder_properties_save(p, f, nullptr));
        // The new name is in the values either way. The save drops it when the name field is
        // disabled.
        EXPECT_EQ(str(f.name), r.name_enabled ? "Renamed" : before);
        // The Outbox and the Quarantine keep their limits.
        EXPECT_EQ(f.max_age_used, r.limits_apply ? 1 : 0);
        EXPECT_EQ(f.max_age, r.limits_apply ? 30 : 90);
        EXPECT_EQ(f.layout, 0);
    }
    // A subfolder's storage is not the user's to change.
    String sub = String::from_cstr("Child");
    // The child of "Work" is a folder the user made, so its name can be changed, but its storage
    // field is disabled and its directory must come through a save unchanged.
    MailboxControl* child = mailbox.folders.at(6)->subfolder_add(sub, false);
    ASSERT_NE(child, nullptr);
    FolderProperties p;
    folder_properties_load(p, *child, nullptr);
    EXPECT_TRUE(p.name_enabled);
    EXPECT_FALSE(p.storage_enabled);
    const std::string dir = str(child->folder_absolute());
    EXPECT_FALSE(folder_properties_save(p, *child, nullptr));
    EXPECT_EQ(str(child->folder_absolute()), dir);
}

TEST_F(FolderPropertiesTest, TheNameCheckHoldsEvenWhenTheFieldIsDisabled)
{
    struct Row {
        const char* name;
        bool good;
    };
    // A name of blanks counts as empty. Slash, colon and question mark are refused, while letters
    // outside ASCII are accepted.
    for (const Row& r : std::vector<Row>{{"Work", true}, {"a/b", false}, {"a:b", false}, {"", false}, {"  ", false},
                                         {"what?", false}, {"Ünïcode 文件", true}}) {
        SCOPED_TRACE(r.name);
        FolderProperties p;
        p.name = String::from_cstr(r.name);
        // A disabled field might tempt the check to skip the name, so the rows run with the field
        // disabled.
        p.name_enabled = false;
        const char* m = folder_properties_check(p);
        // A null pointer means the name is accepted; otherwise the result is the message to show.
        EXPECT_EQ(m == nullptr, r.good);
        if (m) {
            EXPECT_STREQ(m, "The folder name is not valid.");
        }
    }
}

TEST_F(FolderPropertiesTest, TheSortMarkIsToggledOnlyWhenItChanged)
{
    TreeControl tree;
    TreeControlBranch* b = tree.branch_add("Work", nullptr, 0);
    ASSERT_NE(b, nullptr);
    MailboxControl& f = *mailbox.folders.at(6);
    // The two loops cover the four pairs of present and wanted mark. The save asks for a toggle in
    // the two where they differ.
    for (bool marked : {false, true}) {
        for (bool wanted : {false, true}) {
            // The starting state is set in the flag itself, with the branch's other flags left
            // alone.
            b->flags = marked ? (b->flags | TREE_BRANCH_ALPHABETIZE) : (b->flags & ~TREE_BRANCH_ALPHABETIZE);
            FolderProperties p;
            folder_properties_load(p, f, b);
            EXPECT_EQ(p.sorted, marked);
            p.sorted = wanted;
            EXPECT_EQ(folder_properties_save(p, f, b), marked != wanted);
        }
    }
}

// These tests need real directories, because the window keeps its view state in a file inside the
// folder's storage.
class FolderPropertiesWindowTest : public controls_world::ControlsTest {
protected:
    client_test::ClientWorld world;
    Mailbox mailbox;
    std::string root;
    void SetUp() override
    {
        // This override hides the base fixture's SetUp, so it is called by hand, before any window
        // or control is made.
        ControlsTest::SetUp();
        root = world.client + "/Box";
        // "Folder7" is made on disk first, since propdlg.dat is to be written into it.
        ASSERT_EQ(std::system(("mkdir -p '" + root + "/Folder7'").c_str()), 0);
        mailbox.folder_set(String::from_cstr(root.c_str()));
        mailbox.stock_folders_add();
        String name = String::from_cstr("Work");
        MailboxControl* f = mailbox.folder_add(name);
        ASSERT_NE(f, nullptr);
        f->folder_set(String::from_cstr((root + "/Folder7").c_str()));
    }
    MailboxControl& work() { return *mailbox.folders.at(6); }
    // The window as the command opens it, without its modal loop.
    void open(FolderPropertiesWindow& w)
    {
        // The folder's values are read before the window exists. The controls are filled from them
        // after create(), then the saved view state is applied, and the layout comes last.
        folder_properties_load(w.values, work(), nullptr);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(w.create(nullptr, "Folder Properties"));
        w.controls_load();
        w.view_state(false);
        w.layout();
    }
};

TEST_F(FolderPropertiesWindowTest, FieldsCarryTheirKeysAndHelpTopics)
{
    FolderPropertiesWindow w(true);
    open(w);
    struct Row {
        Control* control;
        const char* key;
        const char* topic;
    };
    // The table copies the control pointers, so it is built after open(), when the controls exist.
    // A limit's box and its field share a help topic but keep separate keys.
    const Row rows[] = {
        {w.name_field, "Name", "folder friendly name"},
        {w.storage_field, "Location", "folder local storage"},
        {w.sort_box, "Sort", "alphabetize subfolders"},
        {w.viewer_type_field, "FolderViewerType", "folder viewer type"},
        {w.layout_field, "Layout", "email viewer location"},
        {w.headers_box, "ShowHeaders", "show headers"},
        {w.max_age_box, "UseMaxAge", "maximum message age"},
        {w.max_age_field, "MaxAge", "maximum message age"},
        {w.max_count_box, "UseMaxCount", "maximum message count"},
        {w.max_count_field, "MaxCount", "maximum message count"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        ASSERT_NE(r.control, nullptr);
        EXPECT_EQ(str(r.control->settings_key_get()), r.key);
        EXPECT_STREQ(r.control->help_topic_get(), r.topic);
    }
    (void)w.destroy(0);
}

TEST_F(FolderPropertiesWindowTest, ThePreviewFollowsTheViewFields)
{
    // The folder is changed before open(), because the window works on values copied from it at
    // that moment.
    work().viewer_type = VIEWER_LIST;
    work().layout_set(LAYOUT_RIGHT);
    work().show_headers = 1;
    FolderPropertiesWindow w(true);
    open(w);
    ASSERT_NE(w.preview, nullptr);
    LayoutPreviewControl& p = *w.preview;
    // A side above 0 shows that the layout step gave the preview room to draw in.
    EXPECT_GT(p.side, 0);
    EXPECT_EQ(p.shown_folder_picture, viewer_layout_folder_picture(VIEWER_LIST, LAYOUT_RIGHT));
    EXPECT_EQ(p.shown_email_picture, viewer_layout_email_picture(true, LAYOUT_RIGHT));
    (void)w.viewer_type_field->value_select(VIEWER_TABLE);
    // The change handler is called by hand after the selection, and it is what brings the preview
    // up to date.
    w.combobox_changed(w.viewer_type_field, 1);
    EXPECT_EQ(p.shown_type, VIEWER_TABLE);
    (void)w.layout_field->value_select(LAYOUT_BELOW);
    w.combobox_changed(w.layout_field, 1);
    // The table viewer chosen in the step before still counts: the picture depends on the viewer
    // type and the layout together.
    EXPECT_EQ(p.shown_folder_picture, viewer_layout_folder_picture(VIEWER_TABLE, LAYOUT_BELOW));
    w.headers_box->checked_set(false, CHECKED_SET_QUIET);
    w.checkbox_changed(w.headers_box, false);
    EXPECT_EQ(p.shown_email_picture, viewer_layout_email_picture(false, LAYOUT_BELOW));
    (void)w.layout_field->value_select(LAYOUT_HIDDEN);
    w.combobox_changed(w.layout_field, 1);
    // A hidden email viewer has no picture, which is shown as 0.
    EXPECT_EQ(p.shown_email_picture, 0);
    (void)w.destroy(0);
}

TEST_F(FolderPropertiesWindowTest, TheViewStateAndTheStorageHistoryStayWithTheFolder)
{
    const std::string dat = root + "/Folder7/propdlg.dat";
    Rect moved;
    {
        // The inner scope ends the first window before a second one reads the file it wrote.
        FolderPropertiesWindow w(true);
        open(w);
        moved = w.rect_get();
        moved.left += 17;
        moved.right += 17;
        moved.top += 9;
        moved.bottom += 9;
        // All four edges move by the same amounts, 17 across and 9 down, so the size stays as it
        // was.
        w.rect_set(moved);
        // The rectangle is read back, so the later comparison uses what the window really took and
        // not what was asked for.
        moved = w.rect_get();
        // view_state(true) saves and view_state(false) restores. The save comes before destroy(),
        // while the window still has its rectangle.
        w.view_state(true);
        (void)w.destroy(0);
    }
    ASSERT_TRUE(std::ifstream(dat).good()) << "no propdlg.dat in the folder's storage";
    {
        FolderPropertiesWindow w(true);
        open(w);
        const Rect r = w.rect_get();
        EXPECT_EQ(r.left, moved.left);
        EXPECT_EQ(r.top, moved.top);
        // The folder's own path shows, and the history holds it once.
        EXPECT_EQ(str(w.storage_field->folder_get()), root + "/Folder7");
        String history;
        w.storage_field->history_text_get(history);
        EXPECT_NE(str(history).find("F\0o\0l\0d\0e\0r\0\x37\0"), std::string::npos) << "the path was not remembered";
        (void)w.destroy(0);
    }
    // A blank storage path keeps no view state: nothing is written.
    ASSERT_EQ(std::remove(dat.c_str()), 0);
    {
        FolderPropertiesWindow w(true);
        open(w);
        // The path is blanked after open(), which would have filled it from the folder again.
        // Saving the view state goes by this value.
        w.values.storage = String();
        w.view_state(true);
        (void)w.destroy(0);
    }
    // The earlier propdlg.dat was removed above, so a file found here could only come from this
    // last window.
    EXPECT_FALSE(std::ifstream(dat).good());
}

} // namespace
