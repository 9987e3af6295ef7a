#pragma once
// FolderChoiceWindow: the "Choose Directory" window, in which the user
// picks a folder from a FolderTreeControl, optionally after searching the
// local network for computers and shares. The caller runs the window and
// reads the chosen folder with FolderTreeControl::folder_path_get from the
// tree's selected branch.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_spacer.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_folder_tree.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

// The command of "Add Network Resources".
constexpr int32_t FOLDER_CHOICE_COMMAND_NETWORK = 11235;
// Caption, system menu, maximize and minimize boxes, sizing frame, modal
// over the owner's chain, activated.
constexpr uint32_t FOLDER_CHOICE_STYLE = 0x803F;
// Where the window keeps its state in globals.ini.
constexpr const char* FOLDER_CHOICE_STATE_GROUP = "DirectoryPicker";
// OK on a folder whose path is not UTF-8, when UTF-16 text is wanted.
constexpr const char* FOLDER_CHOICE_NOT_UTF8 =
    "The name of this folder, or of a folder above it, is not valid UTF-8 text, so it cannot be chosen here.";

class FolderChoiceWindow : public WindowBase, public TreeWindowHooks {
public:
    using WindowBase::run;
    FolderChoiceWindow();
    ~FolderChoiceWindow() override;
    FolderChoiceWindow(const FolderChoiceWindow&) = delete;
    FolderChoiceWindow& operator=(const FolderChoiceWindow&) = delete;

    // ===== Members =====
    bool network_added = false;
    TextControl caption;
    FolderTreeControl tree; // settings key "Tree"
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;
    ButtonControl network_button;
    // The INI file of the state; globals.ini when empty, none for "-".
    String state_file;
    // Set by a caller that takes the folder as UTF-16 text: OK then refuses,
    // with a message, a folder whose path is not UTF-8.
    bool wide_path_wanted = false;

    // ===== Running =====
    // Owner, the style word, the folder's branch selected (its folders
    // listed on the way), the window brought up: true when it ended with
    // OK.
    bool run(WindowBase* owner, const std::string& folder);
    // The shown part of run, without the loop.
    void prepare(WindowBase* owner, const std::string& folder);
    // The chosen folder: the selected branch's real path.
    std::string folder_get() const { return tree.folder_path_get(tree.selected_get()); }
    // Searches the network, then hides "Add Network Resources".
    void network_add();
    // Loads or saves the position, the options and the controls' values.
    // The window's own settings exchange beside the base's overloads.
    using WindowBase::state_exchange;
    void state_exchange(bool saving);

    // ===== Window operations =====
    void enable_states_update() override;
    void on_closing() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    void controls_build();
    bool tree_event_after(TreeControl* t, int code, TreeControlBranch* branch, TreeControlBranch* old,
                          uint32_t flags) override;
};

} // namespace kx
