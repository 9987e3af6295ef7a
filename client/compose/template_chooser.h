#pragma once
// The template chooser the compose command shows before a compose from a
// template: a mailbox (each has its own templates and its own From
// address), one of its templates and the format, above OK and Cancel. The
// list carries the Create, Delete and Rename buttons for the custom
// templates.
//
// The window keeps its place and its Format choice in the framework's
// dialog settings (rovevava.ini, group "TemplateChooser").
//
// GUI thread only.

#include "client/compose/compose_open.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_choice_windows.h"

#include <cstdint>

namespace ostrel {

class Mailbox;

// The chooser's commands (its list's buttons and context menu).
inline constexpr int32_t TEMPLATE_COMMAND_CREATE = 16473;
inline constexpr int32_t TEMPLATE_COMMAND_DELETE = 16474;
inline constexpr int32_t TEMPLATE_COMMAND_RENAME = 16572;

// The Format drop-down's values.
inline constexpr int32_t TEMPLATE_FORMAT_AUTO = 0;
inline constexpr int32_t TEMPLATE_FORMAT_TEXT = 1;
inline constexpr int32_t TEMPLATE_FORMAT_HTML = 2;

inline constexpr const char* TEMPLATE_CHOOSER_TITLE = "Choose Template";
inline constexpr const char* TEMPLATE_CHOOSER_PROMPT = "Please choose the template for the composed email.";
inline constexpr const char* TEMPLATE_CHOOSER_STATE_GROUP = "TemplateChooser";

class TemplateChooserWindow : public kx::ListChoiceWindow, public kx::ComboboxWindowHooks {
public:
    TemplateChooserWindow();
    ~TemplateChooserWindow() override;

    kx::TextControl mailbox_label;
    kx::ComboboxControl mailbox_list;
    kx::TextControl format_label;
    kx::ComboboxControl format_list;
    // The mailbox the template list shows (null: none).
    Mailbox* shown = nullptr;
    // Where the state is kept; empty: nowhere.
    kx::String state_file;

    // Every mailbox of the client by name, selected selected (none when it
    // is not one of them), and its templates.
    void mailboxes_fill(Mailbox* selected);
    // The templates of m in index order (stock names, then the custom
    // ones' own), the entry of the same text as the one selected before
    // selected again; empty without a mailbox.
    void templates_fill(Mailbox* m);
    // The mailbox the drop-down names; null when none is chosen.
    Mailbox* mailbox_selected() const;
    // The Format drop-down's value (0 Auto, 1 Text, 2 HTML).
    int32_t format_value() const;
    // The selected template's index, -1 when none.
    int32_t template_selected() const;

    // Runs over parent with choice's mailbox and template preselected; on
    // OK the choice holds the chosen mailbox, template and format. False
    // when cancelled or when no mailbox or template was chosen.
    bool choose_template(kx::WindowBase* parent, ComposeTemplateChoice& choice);

    // The custom templates' commands.
    void template_create();
    void template_delete();
    // Renaming edits the entry in place; its final text becomes the name.
    void template_rename();

    void state_exchange(bool saving);
    using kx::ListChoiceWindow::state_exchange;

    void rows_before_list(kx::ControlPositions& rows) override;
    void rows_after_list(kx::ControlPositions& rows) override;
    void on_create() override;
    void on_closing() override;
    void command(int32_t id) override;
    void enable_states_update() override;
    void combobox_changed(kx::ComboboxControl* c, int32_t reason) override;
    void list_rename_ended(kx::Listbox* l, int32_t index, bool cancelled) override;
    // The list's context menu starts with the three template commands.
    void list_menu_begin(kx::Listbox* l, kx::Menu& menu) override;
};

// The compose command's template choice through the chooser, over the
// client's window.
bool template_chooser_choose(ComposeTemplateChoice& choice);
// Installs it as the compose command's template choice; the start-up
// calls it once.
void template_chooser_install();


} // namespace ostrel
