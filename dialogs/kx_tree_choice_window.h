#pragma once
// The file dialogs over a framework window, and TreeChoiceWindow: a modal
// window in which the user picks one branch of a tree (the mailbox folder
// of an import, the target folder of a move). The caller fills the tree,
// sets the caption, runs the window and reads the tree's selected branch.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_spacer.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/tree/kx_tree.h"
#include "core/string/kx_string.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>

namespace kx {

// The system's Open or Save dialog (system/shell/kx_file_dialog.h) owned
// by the last window of owner's modal chain, or ownerless for a null
// owner; the arguments as there. True when the user chose a file. Until
// the platform has a picker every dialog answers cancelled.
bool file_dialog_show(WindowBase* owner, uint32_t flags, String& path, const String& filter,
                      const String& default_extension, const String& title);
// The 8-bit form.
bool file_dialog_show_narrow(WindowBase* owner, uint32_t flags, String& path, const String& filter,
                             const String& default_extension, const String& title);

// prepare's flag: the caption in the title style.
constexpr uint32_t TREE_CHOICE_TITLE_CAPTION = 0x1;
// The initial size, a fraction of the screen.
constexpr double TREE_CHOICE_SIZE = 0.65;

class TreeChoiceWindow : public WindowBase, public TreeWindowHooks {
public:
    using WindowBase::run;
    TreeChoiceWindow();
    ~TreeChoiceWindow() override;
    TreeChoiceWindow(const TreeChoiceWindow&) = delete;
    TreeChoiceWindow& operator=(const TreeChoiceWindow&) = delete;

    // ===== Members =====
    // Where the window keeps its state: an INI file and a group in it
    // (empty file: no state kept).
    String state_file;
    String state_group;
    TextControl caption;
    TreeControl tree; // settings key "Tree"
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;
    std::unique_ptr<ButtonControl> help_button;

    // ===== Running =====
    // The help of the message import ("import messages"), F1 and a Help
    // button.
    void help_setup();
    // Owner, caption style, the style word; selects the branch path names
    // (or, without a path, when nothing is selected yet), the tree's first
    // branch when that fails; scrolls it into view, brings the window up
    // and gives the tree the focus.
    void prepare(WindowBase* owner, const char* path, uint32_t flags);
    // prepare, then the window's loop: true when it ended with OK.
    bool run(WindowBase* owner, const char* path, uint32_t flags);
    // Saves (saving) or loads the window's position, options and the
    // controls' values under state_file / state_group.
    void position_save(bool saving);
    virtual void position_store(Serializer& s);

    // ===== Added operations =====
    // Where a derived window puts controls between the tree and the divider.
    virtual void rows_after_tree(ControlPositions&) {}

    // ===== Window operations =====
    void enable_states_update() override;
    void on_closing() override;
    void layout() override;
    void on_create() override;
    void command(int32_t id) override;
    bool tree_event_after(TreeControl* t, int code, TreeControlBranch* branch, TreeControlBranch* old,
                          uint32_t flags) override;
};

// Runs the window's own loop until it closes: true when its result is not
// 0 (OK sets 1).
bool window_run_ok(WindowBase& window);

} // namespace kx
