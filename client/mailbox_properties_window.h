#pragma once
// MailboxPropertiesWindow: the Mailbox Properties dialog's window. Its
// controls show a MailboxProperties (mailbox_properties.h); OK reads them
// back, runs the checks (a balloon at the first refused field) and closes;
// the caller then saves the copies into the mailbox. GUI thread only.

#include "client/mailbox_properties.h"
#include "dialogs/kx_dialog_window.h"
#include "window/kx_menu.h"

#include <cstdint>

namespace kx {
class ButtonControl;
class CheckboxControl;
class CheckListControl;
class ComboboxControl;
class Editbox;
class FolderEditControl;
class GroupboxControl;
class Listbox;
class RadioControl;
class SplitterControl;
class SmimeSettingsControl;
class DKIM_SettingsControl;
class DomainKeys_SettingsControl;
} // namespace kx

namespace ostrel {

class RoveVavaorPane;

// Copy Templates: the source mailbox (every mailbox but the one edited) and
// a check list of the stock templates to take, all checked.
class MailboxCopyTemplatesWindow : public kx::DialogWindow {
public:
    explicit MailboxCopyTemplatesWindow(const kx::Vector<kx::String, false>& names);
    kx::Listbox* sources = nullptr;
    kx::CheckListControl* which = nullptr;
    // The checked stock templates (bit i: index i).
    uint32_t mask() const;
};

class MailboxPropertiesWindow : public kx::DialogWindow {
public:
    MailboxPropertiesWindow();
    ~MailboxPropertiesWindow() override;
    MailboxPropertiesWindow(const MailboxPropertiesWindow&) = delete;
    MailboxPropertiesWindow& operator=(const MailboxPropertiesWindow&) = delete;

    MailboxProperties fields;
    Mailbox* mailbox = nullptr; // not owned
    kx::String state_path;      // "propdlg.dat" in the mailbox's folder
    bool font_warning_shown = false;
    int shown_template = -1;

    kx::MenuBar menus;
    // The tabs' drawer and the controls, owned by the form.
    kx::Control* tabs = nullptr;
    kx::Editbox *name = nullptr, *email = nullptr, *sig_name = nullptr, *reply = nullptr;
    kx::ComboboxControl* sig_font = nullptr;
    kx::CheckboxControl* use_reply = nullptr;
    kx::FolderEditControl* location = nullptr;
    kx::ComboboxControl *protocol = nullptr, *port = nullptr, *incoming_tls = nullptr;
    kx::CheckboxControl *detect_in = nullptr, *auth_secure = nullptr, *scan_unseen = nullptr;
    kx::Editbox *server = nullptr, *user = nullptr, *password = nullptr;
    kx::CheckboxControl *detect_out = nullptr, *login_required = nullptr;
    kx::Editbox *smtp_name = nullptr, *smtp_user = nullptr, *smtp_password = nullptr;
    kx::ComboboxControl *smtp_port = nullptr, *outgoing_tls = nullptr;
    kx::CheckboxControl *delete_messages = nullptr, *dfsowdfm = nullptr, *leave_used = nullptr;
    kx::Editbox *leave_days = nullptr, *interval = nullptr, *download_limit = nullptr, *send_delay = nullptr;
    kx::CheckboxControl *at_startup = nullptr, *spam_exclude = nullptr, *ignore_all = nullptr, *always_read = nullptr;
    kx::CheckboxControl *periodic = nullptr, *limit_downloads = nullptr, *show_headers = nullptr;
    kx::CheckboxControl *apply_everywhere = nullptr, *hide_mailbox = nullptr;
    kx::ComboboxControl *read_confirm = nullptr, *viewer_type = nullptr, *viewer_location = nullptr;
    LayoutPreviewControl* layout_preview = nullptr;
    kx::RadioControl *send_leave = nullptr, *send_now = nullptr, *send_later = nullptr;
    kx::Listbox* template_list = nullptr;
    kx::SplitterControl* template_splitter = nullptr;
    kx::GroupboxControl* editor_box = nullptr; // the format row and the editors
    kx::ComboboxControl* template_format = nullptr;
    kx::Editbox* template_text = nullptr;
    RoveVavaorPane* template_html = nullptr;
    kx::Editbox* attachments = nullptr;
    kx::CheckboxControl *attach_reply = nullptr, *attach_mass = nullptr;
    kx::CheckboxControl *encrypt = nullptr, *lock_at_startup = nullptr;
    kx::Editbox *lock_password = nullptr, *lock_confirm = nullptr;
    kx::SmimeSettingsControl* smime = nullptr;
    kx::DKIM_SettingsControl* dkim = nullptr;
    kx::DomainKeys_SettingsControl* dk = nullptr;

    // The copies into the controls, and back.
    void controls_fill();
    void controls_read();
    // The enabling rules on the controls.
    void enabling_apply();
    // The layout preview from the three view fields.
    void preview_draw();
    // The templates page.
    void template_show(int index);
    void template_store();
    void templates_list_fill();
    void editors_arrange();
    // The OK checks on the controls: true when one refused (a balloon).
    bool ok_refused();
    kx::Control* field_control(MailboxField f);
    // The two server tests and Lookup.
    void test_incoming();
    void test_outgoing();
    void lookup();
    // Opens the tab.
    void page_open(int page);
    // The field that takes the focus when the tab opens.
    kx::Control* tab_first_control(int page);
    // For the screenshot tool: sized to the bar with its tallest tab, the
    // bottom row and one text line, as wide as now, then the window's
    // picture saved to the file (its format by the extension).
    bool capture(const char* path);
    bool capturing = false;

    bool on_ok() override;
    void on_create() override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    void command(int32_t id) override;
    bool control_command(kx::Control* button) override;
    void checkbox_changed(kx::Control* c, bool checked) override;
    void combobox_changed(kx::ComboboxControl* combo, int32_t reason) override;
    bool list_changed(kx::Listbox* list, int32_t code) override;
    void list_rename_ended(kx::Listbox* list, int32_t index, bool cancel) override;
    void list_menu_begin(kx::Listbox* list, kx::Menu& menu) override;
    bool control_menu_hook(kx::Control* c, kx::Menu& menu, uint32_t source, uint32_t info) override;
    void settings_exchange(bool load) override;
    void folder_changed(kx::Control* drawer, int old_index, int new_index, uint32_t flags) override;

    // Called once the window shows, before its loop (tests answer it
    // here); returns the previous hook.
    using ShownHook = void (*)(MailboxPropertiesWindow& window);
    static ShownHook shown_hook_set(ShownHook hook);
    static ShownHook shown_hook();
    // Where Help goes instead of the help viewer (tests record the topic);
    // returns the previous hook.
    using HelpHook = void (*)(const char* topic);
    static HelpHook help_hook_set(HelpHook hook);
    // The topic in the dialog's help file: a function's "word()" from a
    // template editor, else the dialog's own.
    void help_open_topic(const kx::String& topic);
};

} // namespace ostrel
