// The "Choose Directory" window.

#include "dialogs/kx_folder_choice_window.h"

#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_tree_choice_window.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_error_box.h"

namespace kx {

namespace {
// Runs a window around a folder tree and reports whether it ended with OK; the caller then reads
// the folder from the tree's selection. run calls prepare, which creates the native window if
// there is none, selects the starting folder and focuses the tree, and then enters the loop.
// controls_build loads the saved state when the window is created, and on_closing writes it back.
// Tree events lead to enable_states_update, which enables OK only while a branch is selected.
constexpr double k_size = 0.65;
constexpr double k_button_zoom = 1.175;
} // namespace

FolderChoiceWindow::FolderChoiceWindow()
{
    title_set("Choose Directory");
    size_fraction_set(k_size);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    ok_button.ok_setup();
    ok_button.default_set();
    ok_button.text_zoom_set(k_button_zoom);
    cancel_button.cancel_setup();
    cancel_button.text_zoom_set(k_button_zoom);
    network_button.setup("Add Network Resources", nullptr, FOLDER_CHOICE_COMMAND_NETWORK,
                         "Search for network computers.");
}

FolderChoiceWindow::~FolderChoiceWindow()
{
    // Done here and not left to the base destructor: by then the tree and buttons are gone and the
    // overrides of this class are no longer called.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

void FolderChoiceWindow::prepare(WindowBase* owner, const std::string& folder)
{
    // Creating, selecting and focusing can run handlers that destroy the window, so self is
    // checked again after these steps before members are touched.
    const WindowRef self(this);
    WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    // A window that still has its hwnd is reused with the parent and style it already has; only a
    // new one takes them from owner.
    if (!hwnd) {
        parent_set(top && top->hwnd ? top : nullptr);
        if (!style_set(FOLDER_CHOICE_STYLE) || !self.alive() || !hwnd)
            return;
    }
    prompt_window_main_unmark(*this);
    if (title.length > 0)
        caption_text_set(title.data);
    // A folder that is not found selects nothing, and the window opens all the same.
    if (!folder.empty())
        (void)tree.folder_select(folder);
    if (!self.alive())
        return;
    layout();
    tree.selection_scroll_into_view();
    restore_to_front();
    if (!self.alive() || !hwnd)
        return;
    control_focus(&tree, true);
    if (self.alive()) {
        initial_focus_control = &tree;
        enable_states_update();
    }
}

bool FolderChoiceWindow::run(WindowBase* owner, const std::string& folder)
{
    const WindowRef self(this);
    prepare(owner, folder);
    if (!self.alive() || !hwnd)
        return false;
    return window_run_ok(*this) && self.alive();
}

void FolderChoiceWindow::network_add()
{
    const WindowRef self(this);
    (void)tree.network_search(this);
    if (!self.alive())
        return;
    // Set whatever the search returned: from now on command ignores the button's id and layout
    // skips its row.
    network_added = true;
    network_button.hidden_set(true);
    relayout_post();
}

void FolderChoiceWindow::state_exchange(bool saving)
{
    if (state_file.length == 1 && state_file.data[0] == '-')
        return;
    IniSerializer ini;
    if (state_file.length > 0)
        ini.file = state_file;
    else
        ini.file = globals_ini_path();
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group(FOLDER_CHOICE_STATE_GROUP))
        return;
    position_exchange(&ini, "WindowPosition");
    WindowBase::options_exchange(ini);
    // The tree's options only: its branches are a listing of the file
    // system, which a stored copy would show stale.
    tree.options_exchange(ini);
}

void FolderChoiceWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (is_valid(this))
        ok_button.enabled_set(tree.selected_get() != nullptr);
}

void FolderChoiceWindow::on_closing()
{
    // Saved before the base handler runs, while the window still has a position to record.
    state_exchange(true);
    WindowBase::on_closing();
}

void FolderChoiceWindow::command(int32_t id)
{
    if (id == FOLDER_CHOICE_COMMAND_NETWORK) {
        if (!network_added)
            network_add();
        return;
    }
    // A UTF-16 caller would get replacement characters in such a path, which then names no real
    // folder. Returning before the base command leaves the window open for another choice.
    if (id == COMMAND_OK && wide_path_wanted && tree.selected_get() &&
        !tree.folder_path_wide_exact(tree.selected_get())) {
        error_box(this, nullptr, FOLDER_CHOICE_NOT_UTF8, nullptr);
        return;
    }
    WindowBase::command(id);
}

void FolderChoiceWindow::layout()
{
    if (!hwnd)
        return;
    ControlPositions rows;
    control_positions_new(rows);
    control_position_add(rows, &caption, caption.length() > 0 ? LAYOUT_NEW_ROW : LAYOUT_SKIP);
    control_position_add(rows, &tree, LAYOUT_NEW_ROW);
    control_position_add(rows, &network_button, network_added ? LAYOUT_SKIP : LAYOUT_NEW_ROW);
    control_position_add(rows, &divider, LAYOUT_NEW_ROW);
    control_position_add(rows, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    // Without LAYOUT_NEW_ROW, Cancel joins the row that OK starts.
    control_position_add(rows, &cancel_button, 0);
    controls_arrange(LAYOUT_GROW, rows);
}

void FolderChoiceWindow::on_create()
{
    WindowBase::on_create();
    controls_build();
}

void FolderChoiceWindow::controls_build()
{
    result = 0;
    tree.parent_set(this);
    tree.settings_key_set("Tree");
    network_button.parent_set(this);
    ok_button.default_set();
    state_exchange(false);
    enable_states_update();
}

bool FolderChoiceWindow::tree_event_after(TreeControl* t, int code, TreeControlBranch*, TreeControlBranch*, uint32_t)
{
    if (t != &tree)
        return false;
    enable_states_update();
    // Posted, not called, so that the tree finishes handling the click before the window can end.
    // It takes the same way through command as the button, including the UTF-8 check.
    if (code == TREE_EVENT_DOUBLE_CLICK && is_valid(this))
        command_post(COMMAND_OK);
    return false;
}

} // namespace kx
