// The file dialogs over a framework window, and the tree choice window.

#include "dialogs/kx_tree_choice_window.h"

#include "core/values/kx_serializer.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_window_input.h"

namespace kx {

namespace {

// Opens file dialogs over a framework window and runs a modal window in which the user picks one
// branch of a tree. The caller fills the tree and the state fields, then calls run, which prepares
// the window, selects a branch and loops until it closes. Stored position and tree state are
// loaded as the window is created and saved as it closes. Tree events keep the OK button in step
// with the selection, and a double click answers OK.
constexpr double k_button_zoom = 1.175;
// Caption, system menu, maximize and minimize boxes, sizing frame, modal
// over the owner's chain.
constexpr uint32_t k_style = 63;
// Given to the caption in layout, in place of a new row, when it has no text.
constexpr uint32_t k_layout_skip = 0x800000;

// A null or no longer valid owner gives 0, so the file dialog opens without an owner.
HWND owner_handle(WindowBase* owner)
{
    if (!owner || !WindowBase::is_valid(owner))
        return 0;
    return owner->top_owner_hwnd_get();
}

} // namespace

bool file_dialog_show(WindowBase* owner, uint32_t flags, String& path, const String& filter,
                      const String& default_extension, const String& title)
{
    return file_dialog_w(owner_handle(owner), flags, path, filter, default_extension, title);
}

bool file_dialog_show_narrow(WindowBase* owner, uint32_t flags, String& path, const String& filter,
                             const String& default_extension, const String& title)
{
    return file_dialog(owner_handle(owner), flags, path, filter, default_extension, title);
}

// Any nonzero result counts as OK, not just 1.
bool window_run_ok(WindowBase& window) { return prompt_window_loop(window) != 0; }

// --- TreeChoiceWindow ---

TreeChoiceWindow::TreeChoiceWindow()
{
    size_fraction_set(TREE_CHOICE_SIZE);
    // Escape answers Cancel, as in every dialog of the desktop.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    ok_button.ok_setup();
    ok_button.default_set();
    ok_button.text_zoom_set(k_button_zoom);
    cancel_button.cancel_setup();
    cancel_button.text_zoom_set(k_button_zoom);
}

TreeChoiceWindow::~TreeChoiceWindow()
{
    // Destroyed here, while virtual calls still reach this class. In the base destructor they no
    // longer would.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

void TreeChoiceWindow::help_setup()
{
    help_set("help37129.qdfc", "import messages");
    // F1 and the button share one command, which command() turns into help_invoke. layout gives
    // the button a place only if it exists, so call this before prepare.
    shortcut_add(shortcuts, KEY_F1, 0, DIALOG_COMMAND_HELP);
    help_button = std::make_unique<ButtonControl>();
    help_button->help_setup("import messages");
    help_button->command = DIALOG_COMMAND_HELP;
}

void TreeChoiceWindow::prepare(WindowBase* owner, const char* path, uint32_t flags)
{
    const WindowRef self(this);
    // The parent is the topmost modal window above the owner, not the owner itself. It is set only
    // while there is no native window yet.
    WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    if (!hwnd)
        parent_set(top && top->hwnd ? top : nullptr);
    if (flags & TREE_CHOICE_TITLE_CAPTION)
        caption.title_style_set();
    if (!hwnd) {
        if (!style_set(k_style) || !self.alive() || !hwnd)
            return;
    }
    prompt_window_main_unmark(*this);
    if (title.length > 0)
        caption_text_set(title.data);
    // A path takes precedence over a restored selection. Without one, the restored selection is
    // kept. If the path isn't found or nothing is selected, the first top-level branch is taken,
    // and an empty tree stays without a selection.
    if (path || !tree.selected_get()) {
        if (!path || !tree.path_select(path, 0)) {
            TreeBranchTable& main = tree.siblings_of(nullptr);
            TreeControlBranch* first = main.empty() ? nullptr : main.at(0);
            if (first)
                (void)tree.branch_select(first, 0, TREE_EVENT_PROGRAM);
        }
    }
    // Selecting a branch raises tree events, whose handlers may have closed the window.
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

bool TreeChoiceWindow::run(WindowBase* owner, const char* path, uint32_t flags)
{
    const WindowRef self(this);
    prepare(owner, path, flags);
    if (!self.alive() || !hwnd)
        return false;
    // The loop runs first and alive is asked after it, so a window destroyed meanwhile answers
    // false even if the loop gave a nonzero result.
    return window_run_ok(*this) && self.alive();
}

void TreeChoiceWindow::position_store(Serializer& s)
{
    position_exchange(&s, "WindowPosition");
    WindowBase::options_exchange(s);
    tree.value_exchange(s);
    tree.options_exchange(s);
}

void TreeChoiceWindow::position_save(bool saving)
{
    // Without a state file nothing is kept. An empty group name is allowed, and the values then go
    // in without a group being begun.
    if (state_file.length == 0)
        return;
    IniSerializer ini;
    ini.file = state_file;
    ini.saving = saving ? 1 : 0;
    if (state_group.length > 0 && !ini.begin_group(state_group.data))
        return;
    position_store(ini);
}

void TreeChoiceWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    // The base call may have destroyed the window, so its validity is checked before the button is
    // touched.
    if (is_valid(this))
        ok_button.enabled_set(tree.selected_get() != nullptr);
}

void TreeChoiceWindow::on_closing()
{
    // Saved before the base goes on closing, while the window and the tree are still as the user
    // left them.
    position_save(true);
    WindowBase::on_closing();
}

void TreeChoiceWindow::layout()
{
    if (!hwnd)
        return;
    ControlPositions rows;
    control_positions_new(rows);
    control_position_add(rows, &caption, caption.length() > 0 ? LAYOUT_NEW_ROW : k_layout_skip);
    control_position_add(rows, &tree, LAYOUT_NEW_ROW);
    // Rows added here come between the tree and the divider.
    rows_after_tree(rows);
    control_position_add(rows, &divider, LAYOUT_NEW_ROW);
    control_position_add(rows, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(rows, &cancel_button, 0);
    if (help_button)
        control_position_add(rows, help_button.get(), 0);
    controls_arrange(LAYOUT_GROW, rows);
}

void TreeChoiceWindow::on_create()
{
    WindowBase::on_create();
    result = 0;
    tree.parent_set(this);
    tree.settings_key_set("Tree");
    // The tree needs its parent and settings key before its state is loaded. The state file and
    // group must therefore be set before the window is made. The button states follow last, so
    // they reflect a restored selection.
    position_save(false);
    enable_states_update();
}

void TreeChoiceWindow::command(int32_t id)
{
    if (id == DIALOG_COMMAND_HELP) {
        help_invoke();
        return;
    }
    WindowBase::command(id);
}

bool TreeChoiceWindow::tree_event_after(TreeControl* t, int code, TreeControlBranch*, TreeControlBranch*, uint32_t)
{
    if (t != &tree)
        return false;
    // Updated for any event of this tree, so OK is right before a double click posts it. Posting
    // lets the tree finish its own event before the window closes.
    enable_states_update();
    if (code == TREE_EVENT_DOUBLE_CLICK && is_valid(this))
        command_post(COMMAND_OK);
    return false;
}

} // namespace kx
