// The tree choice window headless: OK follows the selection, the
// preselection path (and its fallback to the first branch), a double click
// that ends the window with OK, Cancel, the state kept in an INI file; and
// the file dialogs over a window, through a recording picker.

#include "dialogs/kx_tree_choice_window.h"

#include "dialogs/kx_input_window.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/shell/kx_file_dialog.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using prompt_world::PromptTest;

// Drives TreeChoiceWindow over the fixture's owner window w with no user present. Where a window
// has to be answered, a lambda in prompt_world::g_on_shown plays the user by choosing a branch,
// pressing a key or posting a command, and run then returns true for OK and false for Cancel. The
// helpers below turn control state into comparable values and give the trees of most tests the
// same five branches. The last test drives file_dialog_show_narrow instead, with OwnerPicker
// noting which window handle a request came from.
bool enabled(const Control& c) { return !c.flag_test(CONTROL_DISABLED); }

std::string path_of(const TreeChoiceWindow& tw)
{
    std::string out;
    // Narrows by dropping the high byte, which is lossless here because the branch names are plain
    // ASCII.
    for (char16_t c : tw.tree.selection_path_get())
        out.push_back(static_cast<char>(c));
    return out;
}

// Mailboxes: "box" with Inbox and Trash, "work" with Inbox.
void fill(TreeChoiceWindow& tw)
{
    // A null parent makes a root branch. "Inbox" exists under both roots, so comparisons use the
    // whole path and not the name alone.
    TreeControlBranch* box = tw.tree.branch_add("box", nullptr, 0);
    tw.tree.branch_add("Inbox", box, 0);
    tw.tree.branch_add("Trash", box, 0);
    TreeControlBranch* work = tw.tree.branch_add("work", nullptr, 0);
    tw.tree.branch_add("Inbox", work, 0);
}

using TreeChoiceTest = PromptTest;

TEST_F(TreeChoiceTest, ThePreselectionAndOk)
{
    struct Case {
        const char* name;
        bool filled;
        const char* path;   // null: none
        std::string chosen; // the selected branch's path after prepare
        bool ok;            // OK enabled
    };
    // In the second case "work" exists but "work\Spam" does not. The outcome is "box", so a path
    // that matches halfway does not select its deepest existing part but falls back to the first
    // root.
    const std::vector<Case> cases = {
        {"a path that names a branch", true, "box\\Trash", "box\\Trash", true},
        {"a path that names none: the first branch", true, "work\\Spam", "box", true},
        {"no path, nothing selected: the first branch", true, nullptr, "box", true},
        {"an empty tree: nothing, OK disabled", false, "box", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeChoiceWindow tw;
        if (c.filled)
            fill(tw);
        tw.caption.text_set("Please select the folder.");
        tw.prepare(&w, c.path, TREE_CHOICE_TITLE_CAPTION);
        // prepare alone has opened the window, so selection and button can be read without run.
        ASSERT_TRUE(open(tw));
        EXPECT_EQ(path_of(tw), c.chosen);
        EXPECT_EQ(enabled(tw.ok_button), c.ok);
    }
}

TEST_F(TreeChoiceTest, APathGivenLaterReplacesTheSelection)
{
    TreeChoiceWindow tw;
    fill(tw);
    tw.prepare(&w, "work\\Inbox", 0);
    // Asserted because the next step depends on it: "work\Inbox" differs from the fallback "box",
    // so a fallback applied by mistake in the second prepare would show.
    ASSERT_EQ(path_of(tw), "work\\Inbox");
    // Without a path a selection stays as it is.
    tw.prepare(&w, nullptr, 0);
    EXPECT_EQ(path_of(tw), "work\\Inbox");
}

TEST_F(TreeChoiceTest, ADoubleClickedBranchEndsTheWindowWithOk)
{
    TreeChoiceWindow tw;
    fill(tw);
    prompt_world::g_on_shown = [&](WindowBase&) {
        TreeControlBranch* b = tw.tree.branch_find("box\\Inbox");
        // A failed assertion here returns from the lambda alone; the test body carries on after
        // run.
        ASSERT_NE(b, nullptr);
        (void)tw.tree.branch_select(b, 0, TREE_EVENT_DOUBLE_CLICK);
    };
    // The run starts on "work", so "box\Inbox" afterwards can have come from the double click
    // alone.
    EXPECT_TRUE(tw.run(&w, "work", 0));
    EXPECT_EQ(path_of(tw), "box\\Inbox");
}

TEST_F(TreeChoiceTest, CancelAndEscapeAnswerFalse)
{
    // A new window per pass keeps the first cancel from influencing the second.
    for (bool escape : {false, true}) {
        TreeChoiceWindow tw;
        fill(tw);
        prompt_world::g_on_shown = [&](WindowBase&) {
            if (escape)
                tw.key_press(KEY_ESCAPE, 0);
            else
                tw.command_post(COMMAND_CANCEL);
        };
        EXPECT_FALSE(tw.run(&w, "box", 0)) << escape;
    }
}

TEST_F(TreeChoiceTest, TheStateIsKeptInItsIniGroup)
{
    const std::string dir = test_world::temp_folder("treechoice");
    const std::string ini = dir + "/state.ini";
    {
        // The inner scope destroys the window before the file is read, so anything saved up to its
        // destruction is already on disk.
        TreeChoiceWindow tw;
        tw.state_file = String::from_cstr(ini.c_str());
        // The backslash belongs to the group name and is expected unchanged between the brackets.
        tw.state_group = String::from_cstr("Import\\Folders");
        fill(tw);
        prompt_world::g_on_shown = [&](WindowBase& win) { win.command_post(COMMAND_OK); };
        EXPECT_TRUE(tw.run(&w, "box", 0));
    }
    std::ifstream in(ini);
    std::stringstream all;
    all << in.rdbuf();
    // Checks for the group and the key, not the stored position, which depends on where the window
    // was placed.
    EXPECT_NE(all.str().find("[Import\\Folders]"), std::string::npos) << all.str();
    EXPECT_NE(all.str().find("WindowPosition"), std::string::npos) << all.str();

    // No file: nothing is written anywhere.
    TreeChoiceWindow none;
    fill(none);
    prompt_world::g_on_shown = [&](WindowBase& win) { win.command_post(COMMAND_OK); };
    EXPECT_TRUE(none.run(&w, "box", 0));
}

TEST_F(TreeChoiceTest, TheHelpButtonComesWithHelpSetup)
{
    TreeChoiceWindow tw;
    // The pointer stays null until help_setup, so code touching the button has to allow for that.
    EXPECT_EQ(tw.help_button, nullptr);
    tw.help_setup();
    ASSERT_NE(tw.help_button, nullptr);
    EXPECT_EQ(tw.help_button->command, DIALOG_COMMAND_HELP);
}

// --- The file dialogs ---

class OwnerPicker final : public PfShellPicker {
public:
    std::vector<HWND> owners;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        // Records requests in call order; the test relies on index 0 being the call with an owner
        // and index 1 the one without. Returning true counts as a choice made.
        owners.push_back(request.owner);
        choice.paths = {u"/tmp/chosen.txt"};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return false; }
};

TEST_F(TreeChoiceTest, FileDialogsAreOwnedByTheOwnersChainOrByNone)
{
    String path = String::from_cstr("/tmp/x.txt");
    // Setting null also hands back the picker in force, which is kept for the end of the test.
    PfShellPicker* old = pf_shell_picker_set(nullptr);
    EXPECT_FALSE(file_dialog_show_narrow(&w, 0, path, String(), String(), String())) << "no picker: cancelled";
    // A cancelled dialog must leave the caller's path as it went in.
    EXPECT_EQ(prompt_world::narrow(path), "/tmp/x.txt");

    OwnerPicker picker;
    (void)pf_shell_picker_set(&picker);
    // path goes in as the starting file and comes back as the picked one, hence the changed value
    // below.
    EXPECT_TRUE(file_dialog_show_narrow(&w, 0, path, String(), String(), String()));
    EXPECT_EQ(prompt_world::narrow(path), "/tmp/chosen.txt");
    String again = String::from_cstr("/tmp/y.txt");
    EXPECT_TRUE(file_dialog_show_narrow(nullptr, 0, again, String(), String(), String()));
    ASSERT_EQ(picker.owners.size(), 2u);
    EXPECT_EQ(picker.owners[0], w.top_owner_hwnd_get());
    // Guards the comparison above, which would also hold if both handles were zero.
    EXPECT_NE(picker.owners[0], HWND(0));
    EXPECT_EQ(picker.owners[1], HWND(0)) << "no owner: an ownerless dialog";
    (void)pf_shell_picker_set(old);
}

} // namespace
} // namespace kx
