// The Mailbox Properties dialog's window: the seven tabs built on the
// dialog kit, the copies shown and read back, the enabling rules, the
// templates page's commands and the server tests.

#include "client/mailbox_properties_window.h"

#include "client/email_client.h"
#include "client/browser/html_csv_table.h"
#include "client/client_images.h"
#include "client/compose/template_help.h"
#include "client/compose/template_insert.h"
#include "client/htmledit/rove_vavaor_pane.h"
#include "client/layout_preview.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "controls/combo/kx_combobox.h"
#include "core/text/kx_codepage.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_group_box.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_splitter.h"
#include "controls/kx_text_control.h"
#include "draw/kx_font.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_drawer.h"
#include "controls/pickers/kx_file_list_edit.h"
#include "controls/pickers/kx_folder_edit.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_signature_settings.h"
#include "dialogs/kx_smime_settings_control.h"
#include "files/io/kx_file.h"
#include "html/kx_text_to_html.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_path.h"
#include "files/store/kx_globfile.h"
#include "message/kx_email_address.h"
#include "message/kx_smime.h"
#include "net/kx_dns.h"
#include "net/kx_locate_mail_server.h"
#include "net/kx_server_tests.h"
#include "net/kx_server_tests_smtp.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel {

using kx::String;

namespace {

// Runs a modal dialog over a working copy of one mailbox's settings. mailbox_properties_run loads
// the copy into fields, controls_fill shows it, and controls_read takes it back for the checks at
// OK and for the server tests; the mailbox itself is written after the loop has ended with OK. The
// templates tab has one pair of editors for all templates, and shown_template says whose text they
// hold, so template_store has to run before fields.templates is changed or read as a whole. Menus,
// keys and the dialog's own buttons meet in command().
constexpr uint32_t LABEL = kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN | (1u << kx::FORM_WIDTH_GROUP_SHIFT);
// Group 2 sits in the same bits where LABEL puts group 1. FIELD lacks FORM_NEW_ROW, so a field
// stays on the row that its label has opened.
constexpr uint32_t FIELD = 2u << kx::FORM_WIDTH_GROUP_SHIFT;
constexpr uint32_t ROW = kx::FORM_NEW_ROW;
constexpr const char* HELP_FILE = "help37129.qdfc";

// One hook for the whole program, not one for each dialog. mailbox_properties_run calls it once
// the window is shown and before the modal loop starts.
MailboxPropertiesWindow::ShownHook g_shown_hook = nullptr;
// While this is set, help_open_topic hands the topic to it and opens no help window.
MailboxPropertiesWindow::HelpHook g_help_hook = nullptr;

// A null control reads as an empty string, so controls_read can go through its fields without
// testing each pointer first.
String text_of(kx::Control* c)
{
    String s;
    if (c)
        (void)c->text_get(s);
    return s;
}

// An empty String may have null data, so "" is passed in its place. A null control is skipped,
// which lets controls_fill run straight through.
void text_put(kx::Control* c, const String& s)
{
    if (c)
        (void)c->text_set(s.data ? s.data : "");
}

// A null box counts as unchecked.
bool checked(kx::CheckboxControl* c) { return c && c->is_checked(); }
// The box is set with the quiet flag, so code that needs the dependent states brought up to date
// calls enabling_apply or preview_draw itself, as controls_fill does.
void check_put(kx::CheckboxControl* c, bool on)
{
    if (c)
        (void)c->checked_set(on, kx::CHECKED_SET_QUIET);
}

// Gives the value attached to the selected entry, not its row: "List" is row 0 of viewer_type but
// has the value 1. A null combo box gives -1, and callers that need a real setting turn that into
// a default.
int32_t value_of(kx::ComboboxControl* c) { return c ? c->list_value_get() : -1; }

// Each part is optional. A null key leaves the control without a settings key, a null topic
// without a help topic, and a null title drops the text as well, as for the template list, which
// gets key and topic alone.
void tip(kx::Control* c, const char* key, const char* topic, const char* title, const char* text)
{
    if (!c)
        return;
    if (key)
        c->settings_key_set(key);
    if (topic)
        c->help_topic_set(topic);
    if (title)
        c->tips_set(title, text, nullptr, 0);
}

// The list's pictures: each stock template the toolbar's picture of what
// it serves, every custom template the picture of composing from one.
constexpr int32_t k_stock_template_pictures[MAILBOX_STOCK_TEMPLATES] = {
    3608, // New: compose
    3644, // Forward
    3648, // Reply
    3664, // Confirm: an opened message
    3666, // Contact: add contact
    3642, // Signature: edit
    3674, // Mass Mail
    3650, // Report Phishing
};
constexpr int32_t k_custom_template_picture = 3609; // compose from a template

// The range is tested before the table is read, so the table must stay in stock order. Index 2
// gives 3648; the first custom index, and a negative one too, give 3609.
kx::Icon* template_icon(int index)
{
    return client_toolbar_icon(index >= 0 && index < MAILBOX_STOCK_TEMPLATES ? k_stock_template_pictures[index]
                                                                           : k_custom_template_picture);
}

// What the main window's folder pane showed before a save.
struct PaneView {
    // Null when there is no main window, no pane or no folder on show. views_refresh then finds
    // nothing to compare and leaves the pane alone.
    MailboxControl* folder = nullptr;
    int32_t type = VIEWER_LIST, layout = LAYOUT_RIGHT;
};

// The cast is not checked at run time, so it relies on the client's main_window being a
// MainWindow. A null pointer stays null, and both callers test for it.
MainWindow* main_window_of_client() { return static_cast<MainWindow*>(email_client().main_window); }

// Has to be called before mailbox_properties_save. Taken afterwards, the old layout and viewer
// type would equal the new ones, and views_refresh would see no change to apply.
PaneView pane_view_get()
{
    PaneView v;
    MainWindow* mw = main_window_of_client();
    if (mw && mw->mailbox_pane && mw->mailbox_pane->folder) {
        v.folder = mw->mailbox_pane->folder;
        v.type = v.folder->viewer_type;
        v.layout = v.folder->layout;
    }
    return v;
}

// The folder on show takes its new view values (the location, the header
// lines, the viewer type, in that order) and the tree's labels follow
// them (a table without its check column hides the unread count).
void views_refresh(const PaneView& before)
{
    MainWindow* mw = main_window_of_client();
    if (!mw)
        return;
    MailboxPane* pane = mw->mailbox_pane.get();
    // The old values belong to the folder that was on show when they were taken. If the pane has
    // since moved to another folder, comparing against them would mean nothing, so the pane is
    // left as it is.
    if (pane && pane->folder && pane->folder == before.folder) {
        MailboxControl& f = *pane->folder;
        if (f.layout != before.layout)
            pane->layout_set(f.layout);
        // PaneView keeps no old value for the headers, so this is applied without a comparison,
        // while the layout and the viewer type are set only when they differ.
        pane->preview.header_fields_show(f.show_headers != 0);
        if (f.viewer_type != before.type)
            pane->viewer_type_set(f.viewer_type);
    }
    // Runs even when no folder is on show, since the labels belong to the tree and not to the
    // pane.
    mw->labels_update(true);
}

} // namespace

// Returns the hook that was set before, so that a caller can put it back when done. Passing null
// removes the hook.
MailboxPropertiesWindow::ShownHook MailboxPropertiesWindow::shown_hook_set(ShownHook hook)
{
    ShownHook old = g_shown_hook;
    g_shown_hook = hook;
    return old;
}

MailboxPropertiesWindow::ShownHook MailboxPropertiesWindow::shown_hook() { return g_shown_hook; }

// Fills the source list in the order of names, so a row in sources is also an index into names.
// The caller relies on this when it turns the selected row back into a mailbox name.
MailboxCopyTemplatesWindow::MailboxCopyTemplatesWindow(const kx::Vector<String, false>& names)
{
    kx::DialogForm& f = form;
    f.title_add("This will overwrite the templates in this Mailbox with the templates in another Mailbox.");
    f.text_add(ROW, "Source Mailbox:");
    sources = f.list_add(ROW | kx::LAYOUT_STRETCH);
    sources->tips_set("Source Mailbox", "Choose the Mailbox that you wish to copy from.", nullptr, 0);
    for (int i = 0; i < names.count; ++i) {
        // The names are UTF-8 and the list takes UTF-16, so each is converted before it is added.
        const std::u16string wide = kx::utf16_of_utf8(*names.at(i));
        (void)sources->entry_add_wide(wide.c_str(), i, nullptr, 0);
    }
    // The first mailbox is chosen from the start. With no names nothing is selected, and the
    // caller tests the row it reads back.
    if (names.count > 0)
        (void)sources->select(0, kx::LIST_EVENT_PROGRAM);
    f.text_add(ROW, "Templates:");
    which = f.check_list_add();
    which->tips_set("Templates", "Choose which templates should be copied.", nullptr, 0);
    // Each entry carries its stock index as its value and starts selected, so pressing OK at once
    // copies the whole stock set.
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
        (void)which->entry_add(stock_templates[i].name, i, nullptr, kx::LIST_ADD_SELECTED);
    standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT);
}

// Builds one bit for each selected entry from the entry's value, not from its row. Entries with
// the values 0 and 2 give 1 + 4 = 5, the form that templates_copy expects. With nothing selected
// the mask is 0 and nothing is copied.
uint32_t MailboxCopyTemplatesWindow::mask() const
{
    uint32_t m = 0;
    for (int i = 0; i < which->count(); ++i) {
        const int32_t v = which->entry_value_get(i);
        // The range test keeps the shift within the stock templates' bits, whatever value an entry
        // reports.
        if (which->entry_is_selected(i) && v >= 0 && v < MAILBOX_STOCK_TEMPLATES)
            m |= 1u << v;
    }
    return m;
}

// Like shown_hook_set, gives back the former hook so that it can be restored.
MailboxPropertiesWindow::HelpHook MailboxPropertiesWindow::help_hook_set(HelpHook hook)
{
    HelpHook old = g_help_hook;
    g_help_hook = hook;
    return old;
}

// The one way to the help from command(), so a hook sees both the dialog's own topic and the
// function topics from the editors. A null text is passed on as "".
void MailboxPropertiesWindow::help_open_topic(const String& topic)
{
    if (g_help_hook) {
        g_help_hook(topic.data ? topic.data : "");
        return;
    }
    (void)help_show(HELP_FILE, topic.data ? topic.data : "");
}

// Builds the controls and sets no values; those come from controls_fill. The tabs must be started
// in the order of the MAILBOX_PAGE_ constants, because folder_get, page_open and tab_first_control
// work with the tab's index. A tab added in the middle also shifts the table of help topics at the
// end.
MailboxPropertiesWindow::MailboxPropertiesWindow()
{
    kx::DialogForm& f = form;
    tabs = f.bar_start();

    // ---- Info ----
    f.folder_start("Info");
    f.right_text_add(LABEL, "Friendly name:");
    name = f.editbox_add(FIELD);
    name->limit_set(60);
    tip(name, "Name", "friendly name", "Friendly Name",
        "A friendly name for the Mailbox.  Ostrel will refer to the Mailbox by this name.");
    f.right_text_add(LABEL, "Email address:");
    email = f.editbox_add(FIELD);
    email->limit_set(320);
    tip(email, "Email", "email address", "Email Address",
        "The email address of the Mailbox.  Compound addresses are supported (\"John Smith\" "
        "<john@example.com>).");
    f.right_text_add(LABEL, "Signature name:");
    sig_name = f.editbox_add(FIELD);
    sig_name->limit_set(60);
    tip(sig_name, "SigName", "signature name", "Signature Name",
        "The name that appears at the bottom of a composed email.  If blank, this defaults to the Friendly Name.");
    f.right_text_add(LABEL, "Signature font:");
    sig_font = f.font_combobox_add(FIELD);
    tip(sig_font, "SigFont", "signature font", "Signature Font",
        "The font face for the signature at the bottom of a composed email.  You may specify multiple fonts, "
        "separated with commas.  The first font that exists on the recipient's computer is used.");
    // The check box stands in the label column with its text on the right, so it serves as the
    // label of the address field that follows.
    use_reply = f.checkbox_add(LABEL, "Reply-To:");
    use_reply->text_right_set();
    tip(use_reply, "UseReply", "reply-to", "Reply-To",
        "If checked, when a new outgoing email is composed, it will contain a Reply-To: header with the specified "
        "email address.");
    reply = f.editbox_add(FIELD);
    reply->limit_set(320);
    tip(reply, "Reply", "reply-to", "Reply-To", "The email address to which replies should be sent.");
    f.right_text_add(LABEL, "Local storage:");
    location = f.folder_edit_add(FIELD);
    tip(location, "Location", "local storage", "Local Storage", "The path to the folder where the emails are stored.");

    // ---- Incoming ----
    f.folder_start("Incoming");
    f.group_start(ROW, "Incoming Server");
    f.right_text_add(LABEL, "Incoming protocol:");
    // The entry values are what protocol_in stores: 0 for POP3 and 1 for IMAP4.
    protocol = f.dropdown_list_add(FIELD);
    (void)protocol->entry_add("POP3", 0, nullptr, 0);
    (void)protocol->entry_add("IMAP4", 1, nullptr, 0);
    tip(protocol, "IncomingProtocol", "incoming protocol", "Incoming Protocol",
        "Choose which protocol the incoming mail server uses.");
    detect_in = f.checkbox_add(ROW, "Auto-detect incoming server");
    tip(detect_in, "DetectIn", "auto-detect incoming server", "Auto-Detect Incoming Server",
        "If checked, the mail server name is automatically determined from the email address using a DNS lookup.");
    f.right_text_add(LABEL, "Mail server:");
    server = f.editbox_add(FIELD);
    server->limit_set(255);
    tip(server, "Pop3Server", "mail server", "Mail Server", "The name or IP address of the incoming mail server.");
    f.right_text_add(LABEL, "Port:");
    port = f.combobox_add(FIELD);
    // The ports are suggestions to pick from. They all have the value 0, since the port is read
    // back as text and another number may be typed.
    for (const char* p : {"110", "143", "993", "995"})
        (void)port->entry_add(p, 0, nullptr, 0);
    tip(port, "Pop3Port", "port", "Port",
        "The port number of the incoming mail server.  This is almost always 110 for POP3 and 143 for IMAP4.");
    f.container_end();
    f.group_start(ROW, "Authentication");
    f.right_text_add(LABEL, "User name:");
    user = f.editbox_add(FIELD);
    user->limit_set(64);
    tip(user, "User", "user name", "User Name",
        "The user name for the email account.  Sometimes this is the portion of the email address before the '@' "
        "sign.  Sometimes it is the complete email address.");
    f.right_text_add(LABEL, "Password:");
    password = f.editbox_add(FIELD);
    password->limit_set(40);
    password->password_set();
    tip(password, "Password", "password", "Password", "The password for the email account.");
    f.container_end();
    f.group_start(ROW, "Options");
    f.right_text_add(LABEL, "Incoming encryption:");
    // Gets its entries further down, in the loop that fills both encryption lists alike.
    incoming_tls = f.dropdown_list_add(FIELD);
    f.container_end();
    auth_secure = f.checkbox_add(ROW, "Secure authentication");
    tip(auth_secure, "AuthSecure", "secure authentication", "Secure Authentication",
        "If checked, authentication uses a secure method to prevent an eavesdropper from intercepting the "
        "password.");
    scan_unseen = f.checkbox_add(0, "Receive only unseen");
    tip(scan_unseen, "ScanUnseen", "receive only unseen", "Receive Only Unseen",
        "If checked, only emails that the server considers \"unseen\" will be downloaded.  Requires IMAP4.");
    // The button has just a command number; control_command catches it and keeps the dialog open.
    f.button_add(ROW, "Test Incoming Server")->command = MBP_COMMAND_TEST_INCOMING;

    // ---- Outgoing ----
    f.folder_start("Outgoing");
    f.group_start(ROW, "Outgoing Server");
    detect_out = f.checkbox_add(ROW, "Auto-detect outgoing server");
    tip(detect_out, "DetectOut", "auto-detect outgoing server", "Auto-Detect Outgoing Server",
        "If checked, the mail server name is automatically determined from the email address using a DNS lookup.");
    f.right_text_add(LABEL, "SMTP server name:");
    smtp_name = f.editbox_add(FIELD);
    smtp_name->limit_set(255);
    tip(smtp_name, "SmtpServer", "smtp server name", "SMTP Server Name",
        "The name or IP address of the SMTP server.  This server is used to send email.");
    kx::ButtonControl* lookup_button = f.button_add(0, "Lookup");
    // Also one of the commands that control_command handles itself, so that a press does not reach
    // the base class.
    lookup_button->command = MBP_COMMAND_LOOKUP;
    lookup_button->tips_set("Lookup", "Lookup the SMTP server name for a domain.", nullptr, 0);
    f.right_text_add(LABEL, "SMTP port:");
    smtp_port = f.combobox_add(FIELD);
    for (const char* p : {"25", "465", "587"})
        (void)smtp_port->entry_add(p, 0, nullptr, 0);
    tip(smtp_port, "SmtpPort", "smtp port", "SMTP Port",
        "The port number of the SMTP server.  This is almost always 25.");
    f.container_end();
    login_required = f.checkbox_add(ROW, "Login required");
    tip(login_required, "LoginRequired", "login required", "Login Required",
        "Check this box if the SMTP server requires a user name and password.");
    f.right_text_add(LABEL, "User name:");
    smtp_user = f.editbox_add(FIELD);
    smtp_user->limit_set(100);
    tip(smtp_user, "SmtpUser", "login required", "User Name", "The user name for SMTP authentication.");
    f.right_text_add(LABEL, "Password:");
    smtp_password = f.editbox_add(FIELD);
    smtp_password->limit_set(1024);
    smtp_password->password_set();
    tip(smtp_password, "SmtpPassword", "login required", "Password", "The password for SMTP authentication.");
    f.group_start(ROW, "Security");
    f.right_text_add(LABEL, "SMTP encryption:");
    outgoing_tls = f.dropdown_list_add(FIELD);
    f.container_end();
    f.button_add(ROW, "Test Outgoing Server")->command = MBP_COMMAND_TEST_OUTGOING;
    // Both lists get the same entries, and v restarts at 0 for each, so a level has the same
    // number in both: Disabled 0, Optional 1, Required 2, Certified 3. Those numbers are stored as
    // incoming_tls and outgoing_tls, so a new level belongs at the end of the list.
    for (kx::ComboboxControl* c : {incoming_tls, outgoing_tls}) {
        int32_t v = 0;
        for (const char* t : {"Disabled", "Optional", "Required", "Certified"})
            (void)c->entry_add(t, v++, nullptr, 0);
    }
    tip(incoming_tls, "IncomingSSL", "incoming encryption", "Incoming Encryption",
        "When receiving email, this determines if the connection to the mail server is encrypted with SSL/TLS.");
    tip(outgoing_tls, "OutgoingSSL", "smtp encryption", "SMTP Encryption",
        "When sending email, this determines if the connection to the mail server is encrypted with SSL/TLS.");

    // ---- Options ----
    f.folder_start("Options");
    delete_messages = f.checkbox_add(ROW, "Delete messages from server");
    tip(delete_messages, "DeleteMessages", "delete messages from server", "Delete Messages From Server",
        "If checked, email is deleted from the server after it is received.");
    // Indented because it depends on the box above it. Whether it can be used is decided by the
    // rules in enabling_apply, not by its place in the form.
    dfsowdfm = f.checkbox_add(ROW | kx::FORM_INDENT, "Delete only when deleted from Ostrel");
    tip(dfsowdfm, "dfsowdfm", "Delete only when deleted from Ostrel", "Delete Only When Deleted From Ostrel",
        "If checked, emails are only deleted from the server after they are deleted from the Ostrel Mailbox.");
    leave_used = f.checkbox_add(ROW | kx::FORM_INDENT, "Leave on server for");
    tip(leave_used, "LeaveUsed", "leave on server", "Leave On Server",
        "If checked, received emails will be deleted from the server after the specified number of days.");
    leave_days = f.editbox_add(0);
    leave_days->limit_set(4);
    tip(leave_days, "Leave", "leave on server", "Leave On Server",
        "Received emails will be deleted from the server after this number of days.");
    f.text_add(0, "days");
    f.group_start(ROW, "Receive");
    at_startup = f.checkbox_add(ROW, "Receive at startup");
    tip(at_startup, "ReceiveAtStartup", "receive at startup", "Receive at Startup",
        "If checked, a receive operation is performed on the Mailbox when the program is launched.");
    spam_exclude = f.checkbox_add(0, "Exclude from spam checking");
    tip(spam_exclude, "SpamExclude", "exclude from spam checking", "Exclude From Spam Checking",
        "If checked, received email will not be tested for spam.");
    ignore_all = f.checkbox_add(ROW, "Ignore \"Receive All\" operation");
    tip(ignore_all, "IgnoreReceiveAll", "ignore receive all operation", "Ignore \"Receive All\" Operation",
        "If checked, the Mailbox is ignored during a \"Receive All\" operation.");
    always_read = f.checkbox_add(0, "Immediately mark as read");
    tip(always_read, "AlwaysRead", "immediately mark as read", "Immediately Mark As Read",
        "If checked, all received emails are immediately marked as read.");
    periodic = f.checkbox_add(LABEL, "Periodic receive:");
    periodic->text_right_set();
    tip(periodic, nullptr, "periodic receive", "Periodic Receive",
        "If checked, mail is received from the Mailbox periodically over the specified interval.");
    f.text_add(0, "every");
    interval = f.editbox_add(0);
    interval->limit_set(3);
    tip(interval, "Interval", "periodic receive", "Receive Interval",
        "The number of minutes that should elapse before the Mailbox is checked for email.");
    f.text_add(0, "minutes");
    limit_downloads = f.checkbox_add(LABEL, "Limit number of downloads:");
    limit_downloads->text_right_set();
    tip(limit_downloads, nullptr, "limit number of downloads", "Limit Number of Downloads",
        "If checked, the number of emails received during one session is limited to the specified number.");
    download_limit = f.editbox_add(0);
    download_limit->limit_set(4);
    tip(download_limit, "DownloadLimit", "limit number of downloads", "Download Limit",
        "The maximum number of emails that should be received in one session.");
    f.right_text_add(LABEL, "Reading confirmations:");
    read_confirm = f.dropdown_list_add(FIELD);
    (void)read_confirm->entry_add("Never", 0, nullptr, 0);
    (void)read_confirm->entry_add("Always", 1, nullptr, 0);
    (void)read_confirm->entry_add("Prompt", 2, nullptr, 0);
    tip(read_confirm, "ReadingConfirmation", "reading confirmations", "Reading Confirmations",
        "When an incoming email requests a reading confirmation, this determines if one is sent.");
    f.container_end();
    f.group_start(ROW, "View");
    // The three fields in a frameless group, the preview beside them.
    f.plain_group_start()->frame_remove();
    f.right_text_add(LABEL, "Folder Viewer type:");
    viewer_type = f.dropdown_list_add(FIELD);
    (void)viewer_type->entry_add("List", 1, nullptr, 0);
    (void)viewer_type->entry_add("Table", 0, nullptr, 0);
    tip(viewer_type, "FolderViewerType", "folder viewer type", "Folder Viewer Type",
        "Determines the appearance of the Folder Viewer.");
    f.right_text_add(LABEL, "Email Viewer location:");
    viewer_location = f.dropdown_list_add(FIELD);
    // The values do not follow the order on screen: "Above" has 1 and "Below" has 0. They pair up
    // with loc_names by position, so a change to one array needs the same change in the other, and
    // in the loop's count of 5.
    int32_t loc_values[] = {1, 0, 2, 3, 4};
    const char* loc_names[] = {"Above", "Below", "Left", "Right", "Hidden"};
    for (int i = 0; i < 5; ++i)
        (void)viewer_location->entry_add(loc_names[i], loc_values[i], nullptr, 0);
    tip(viewer_location, nullptr, "email viewer location", "Email Viewer Location",
        "Determines the position of the Email Viewer relative to the Folder Viewer.");
    show_headers = f.checkbox_add(ROW, "Show headers");
    tip(show_headers, "ShowHeaders", "show headers", "Show Headers",
        "If checked, the email's important headers will be visible above the Email Viewer.");
    f.container_end();
    // Starts out blank; preview_draw paints it from the two lists and the header box beside it.
    layout_preview = f.control_new<LayoutPreviewControl>(0);
    (void)f.divider_add(ROW);
    // An empty spacer starts the row.
    (void)f.spacer_add(1.0);
    apply_everywhere = f.checkbox_add(0, "Apply View settings everywhere");
    apply_everywhere->font_style_add(kx::FONT_ITALIC);
    tip(apply_everywhere, "ApplyViewEverywhere", "apply view settings everywhere", "Apply View Settings Everywhere",
        "If checked, the settings above in the \"View\" group will be applied to every folder in every Mailbox.");
    f.container_end();
    f.group_start(ROW, "Send Delay Mode");
    // The three radio buttons stand for send_delay_mode 0, 1 and 2 in this order. controls_fill
    // and controls_read each spell out the mapping, so a new mode has to be added in both.
    send_leave = f.radio_add(ROW, "Leave in Outbox");
    tip(send_leave, "SendLeave", "send delay mode", "Leave in Outbox",
        "If checked, composed messages will remain in the Outbox until the user chooses to send them.");
    send_now = f.radio_add(0, "Send immediately");
    tip(send_now, "SendImmediately", "send delay mode", "Send Immediately",
        "If checked, outgoing messages are sent immediately.");
    send_later = f.radio_add(0, "Send after delay:");
    tip(send_later, "SendDelay", "send delay mode", "Send After Delay",
        "If checked, outgoing messages are sent after the specified waiting period.");
    send_delay = f.editbox_add(0);
    send_delay->limit_set(3);
    tip(send_delay, "SendDelay", "send delay mode", "Send Delay",
        "The number of minutes that should elapse before newly composed messages are sent.");
    f.text_add(0, "minutes");
    f.container_end();
    f.group_start(ROW, "Other");
    hide_mailbox = f.checkbox_add(ROW, "Hide from Mailboxes branch");
    tip(hide_mailbox, "HideMailbox", "hide from mailboxes branch", "Hide From Mailboxes Branch",
        "If checked, the Mailbox will not appear on the Mailboxes branch.");
    f.container_end();

    // ---- Templates ----
    // The list on the left, the editor box on the right, a splitter
    // between them.
    f.folder_start("Templates");
    f.group_start(ROW | kx::FORM_GROUP_STRETCH, nullptr)->frame_remove();
    template_list = f.list_add(ROW | kx::LAYOUT_STRETCH);
    tip(template_list, "TemplateList", "templates", nullptr, nullptr);
    template_list->caption.text_set("Templates");
    (void)template_list->feature_button_add("Create", MBP_COMMAND_TEMPLATE_CREATE, "Create a new custom template.",
                                            kx::LIST_BUTTON_ALWAYS, nullptr);
    (void)template_list->feature_button_add("Delete", MBP_COMMAND_TEMPLATE_DELETE,
                                            "Delete the selected custom template.", kx::LIST_BUTTON_SELECTION, nullptr);
    (void)template_list->feature_button_add("Rename", MBP_COMMAND_TEMPLATE_RENAME,
                                            "Rename the selected custom template.", kx::LIST_BUTTON_SELECTION, nullptr);
    f.container_end();
    // 0.35 is the starting position. A position stored under the settings key replaces it when
    // settings_exchange loads the view state.
    template_splitter = f.control_new<kx::SplitterControl>(0);
    template_splitter->vertical_set(true);
    template_splitter->position = 0.35;
    template_splitter->settings_key_set("TemplateSplitter");
    // Kept as a member because editors_arrange has to lay this group out again after swapping the
    // editors.
    editor_box = f.group_start(kx::FORM_GROUP_STRETCH, nullptr);
    editor_box->frame_remove();
    kx::ButtonControl* format_button = f.button_add(ROW | kx::LAYOUT_KEEP_MIN, "Format:");
    // Switches between the two formats; the list beside it shows the result.
    format_button->command = MBP_COMMAND_FORMAT_CYCLE;
    format_button->focusable_set(false);
    format_button->tips_set("Template Format", "Determines if the template uses HTML or plain text.", nullptr, 0);
    // Text is the first row but has the value 1, and HTML is the second row with the value 0. Code
    // that asks for the format compares the value with 0 for HTML, while MBP_COMMAND_FORMAT_CYCLE
    // works with rows.
    template_format = f.dropdown_list_add(0);
    (void)template_format->entry_add("Text", 1, nullptr, 0);
    (void)template_format->entry_add("HTML", 0, nullptr, 0);
    tip(template_format, "TemplateFormat", nullptr, "Template Format",
        "Determines if the template uses HTML or plain text.");
    // This editor and the HTML pane share one group, and editors_arrange shows one of them at a
    // time. Both hold their text at all times, so a change of format loses nothing in the hidden
    // one.
    template_text = f.control_new<QMergeEditbox>(ROW | kx::LAYOUT_STRETCH);
    template_text->multiline_set(true);
    // Its word wrap is part of the dialog's view state.
    template_text->options |= kx::EDIT_WORD_WRAP_OFFERED | kx::EDIT_WORD_WRAP_STORED;
    tip(template_text, "TemplateText", "templates", nullptr, nullptr);
    template_editbox_buttons_add(template_text, true);
    template_html = f.control_new<RoveVavaorPane>(ROW | kx::LAYOUT_STRETCH);
    template_html->settings_key_set("HTMLBody");
    template_html->help_topic_set_deep("templates");
    // The pane may have no source editor. The other places that use template_html->source test it
    // in the same way.
    if (template_html->source)
        template_editbox_buttons_add(template_html->source.get(), true);
    f.container_end();

    // ---- Attachments ----
    f.folder_start("Attachments");
    f.title_add("Auto-Attachments");
    f.text_add(ROW, "When composing a new message, the attachments listed here are automatically included.");
    attachments = f.control_new<kx::FileListEditControl>(ROW | kx::LAYOUT_STRETCH);
    attachments->settings_key_set("Attachments");
    attachments->help_topic_set("auto-attachments");
    attach_reply = f.checkbox_add(ROW, "Include in replies");
    tip(attach_reply, "AutoAttachReply", "include in replies", "Include in Replies",
        "If checked, the attachments are also included for replies.");
    attach_mass = f.checkbox_add(ROW, "Include in mass mailings");
    tip(attach_mass, "AutoAttachMassMail", "include in mass mailings", "Include in Mass Mailings",
        "If checked, the attachments are also included for mass mailings.");

    // ---- Security ----
    f.folder_start("Security");
    encrypt = f.checkbox_add(ROW, "Encrypt stored email");
    tip(encrypt, "EncryptStoredEmail", "encrypt stored email", "Encrypt Stored Email",
        "If checked, received email is encrypted before it is saved to the hard drive.");
    f.group_start(ROW, "Lock Mailbox");
    f.right_text_add(LABEL, "Password: ");
    lock_password = f.editbox_add(FIELD);
    lock_password->limit_set(16);
    lock_password->password_set();
    tip(lock_password, "MailboxPassword", "lock mailbox password", "Password",
        "The password that must be entered to unlock the Mailbox.");
    f.right_text_add(0, "Confirm password: ");
    lock_confirm = f.editbox_add(0);
    lock_confirm->limit_set(16);
    lock_confirm->password_set();
    tip(lock_confirm, "MailboxPasswordCofirm", "lock mailbox password", "Confirm Password",
        "Re-enter the password for confirmation.");
    lock_at_startup = f.checkbox_add(ROW, "Lock at startup");
    tip(lock_at_startup, "LockAtStartup", "lock at startup", "Lock at Startup",
        "If checked, the Mailbox is locked when the program starts.");
    f.container_end();
    smime = f.control_new<kx::SmimeSettingsControl>(ROW);
    dkim = f.control_new<kx::DKIM_SettingsControl>(ROW);
    dk = f.control_new<kx::DomainKeys_SettingsControl>(ROW);
    // A key is a few lines of Base64 in a masked box: a box of four lines,
    // not one that takes the tab's spare height.
    for (kx::SignatureSettingsControl* g : {static_cast<kx::SignatureSettingsControl*>(dkim),
                                            static_cast<kx::SignatureSettingsControl*>(dk)}) {
        // Both settings are needed together: without the fill flag the box no longer grows with
        // the tab, and the minimum of four lines then fixes its height.
        g->key_edit.flags_clear(kx::CONTROL_LAYOUT_FILL);
        g->key_edit.minimum_lines = 4;
        g->help_document_set(HELP_FILE);
    }
    f.bar_end();
    // Each tab button's help topic.
    if (auto* d = static_cast<kx::DrawerControl*>(tabs)) {
        // In the order of the tabs, since the loop pairs them by index. The limit of 7 is the
        // length of this table and must change with it.
        const char* topics[] = {"info tab",      "incoming tab",    "outgoing tab",  "options tab",
                                "templates tab", "attachments tab", "security tab"};
        for (int i = 0; i < d->folder_count_get() && i < 7; ++i)
            if (kx::DrawerFolder* folder = d->folder_at(i))
                folder->help_topic = String::from_cstr(topics[i]);
    }
    standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT | kx::FORM_BUTTONS_HELP);
    size_fraction_set(0.8);
}

// on_create gave the window the address of the member menus. The destructor body runs before
// members are destroyed, so the window lets go of the menu while it still exists.
MailboxPropertiesWindow::~MailboxPropertiesWindow() { menu_bar_set(nullptr); }

// Rebuilds the list from fields.templates, with row, entry value and template index all the same
// number; the commands use a selected row directly as an index. Clearing the entries drops the
// rows, so callers that add or remove a template select a row again afterwards.
void MailboxPropertiesWindow::templates_list_fill()
{
    if (!template_list)
        return;
    template_list->entries_clear();
    for (int i = 0; i < fields.templates.count; ++i) {
        const String n = templates_entry_name(fields.templates, i);
        // Names are UTF-8: the list shows them as UTF-16.
        const std::u16string wide = kx::utf16_of_utf8(n);
        // The picture can be set only if the entry was made, hence the test.
        if (kx::ListboxEntry* e = template_list->entry_add_wide(wide.c_str(), i, nullptr, 0))
            e->icon = template_icon(i);
    }
}

// Puts the whole working copy into the controls, apart from the template texts, which
// template_show loads for one template at a time. Empty and null values are dealt with by the
// small helpers at the top. The opposite way is controls_read, and a new setting needs a line in
// both.
void MailboxPropertiesWindow::controls_fill()
{
    MailboxProperties& p = fields;
    String title = String::from_cstr("Mailbox Properties: ");
    title.append(p.name);
    title_set(title.data);
    text_put(name, p.name);
    text_put(email, p.email);
    text_put(sig_name, p.sig_name);
    text_put(sig_font, p.sig_font);
    check_put(use_reply, p.use_reply);
    text_put(reply, p.reply);
    if (location)
        location->folder_text_set(p.location.data ? p.location.data : "");
    (void)protocol->value_select(p.protocol_in);
    check_put(detect_in, p.auto_detect_in);
    text_put(server, p.server);
    text_put(port, p.port);
    text_put(user, p.user);
    text_put(password, p.password);
    (void)incoming_tls->value_select(p.incoming_tls);
    check_put(auth_secure, p.auth_secure);
    check_put(scan_unseen, p.scan_unseen);
    check_put(detect_out, p.auto_detect_out);
    text_put(smtp_name, p.smtp_name);
    text_put(smtp_port, p.smtp_port);
    check_put(login_required, p.login_required);
    text_put(smtp_user, p.smtp_user);
    text_put(smtp_password, p.smtp_password);
    (void)outgoing_tls->value_select(p.outgoing_tls);
    check_put(delete_messages, p.delete_from_server);
    check_put(dfsowdfm, p.dfsowdfm);
    check_put(leave_used, p.leave_used);
    text_put(leave_days, p.leave_days);
    check_put(at_startup, p.check_at_startup);
    check_put(spam_exclude, p.exclude_from_spam);
    check_put(ignore_all, p.ignore_receive_all);
    check_put(always_read, p.always_read);
    check_put(periodic, p.use_periodic);
    text_put(interval, p.interval);
    check_put(limit_downloads, p.limit_downloads);
    // A stored limit is put into its box only when the limit is switched on.
    if (p.limit_downloads)
        text_put(download_limit, p.download_limit);
    (void)read_confirm->value_select(p.read_confirm_mode);
    (void)viewer_type->value_select(p.viewer_type);
    (void)viewer_location->value_select(p.viewer_location);
    check_put(show_headers, p.show_headers);
    // The preview is drawn from the controls and not from fields, so it has to come after the
    // three view settings above have been set.
    preview_draw();
    check_put(apply_everywhere, p.apply_everywhere);
    // Just the button that matches the mode is checked. For a mode outside 0 to 2 all three stay
    // clear, and controls_read turns that into 0.
    check_put(send_leave, p.send_delay_mode == 0);
    check_put(send_now, p.send_delay_mode == 1);
    check_put(send_later, p.send_delay_mode == 2);
    text_put(send_delay, p.send_delay);
    check_put(hide_mailbox, p.hide_mailbox);
    text_put(attachments, p.attachments);
    check_put(attach_reply, p.attach_reply);
    check_put(attach_mass, p.attach_mass);
    check_put(encrypt, p.use_encryption);
    text_put(lock_password, p.lock_password);
    text_put(lock_confirm, p.lock_confirm);
    check_put(lock_at_startup, p.lock_at_startup);
    if (smime) {
        // The group control is itself a check box, and its own check mark says whether S/MIME is
        // used.
        check_put(smime, p.smime_used);
        check_put(&smime->in_store_radio, p.smime_location == 1);
        // Any location other than 1 counts as a file, so one of the two buttons is always checked.
        check_put(&smime->in_file_radio, p.smime_location != 1);
        text_put(&smime->subject_edit, p.smime_subject);
        text_put(&smime->path_edit, p.smime_fp);
        text_put(&smime->password_edit, p.smime_pwd);
    }
    // Both signature groups have the same boxes, so one loop fills them. The texts are passed as
    // pointers into fields, which outlives the loop, and so the strings are not copied into the
    // tuples.
    for (auto [c, used, domain, selector, key] :
         {std::tuple<kx::SignatureSettingsControl*, bool, String*, String*, String*>{dkim, p.dkim_used, &p.dkim_domain,
                                                                                     &p.dkim_selector, &p.dkim_key},
          std::tuple<kx::SignatureSettingsControl*, bool, String*, String*, String*>{dk, p.dk_used, &p.dk_domain,
                                                                                     &p.dk_selector, &p.dk_key}}) {
        if (!c)
            continue;
        check_put(c, used);
        text_put(&c->domain_edit, *domain);
        text_put(&c->selector_edit, *selector);
        text_put(&c->key_edit, *key);
    }
    templates_list_fill();
    // Last, because the rules read the check boxes and lists that were filled above.
    enabling_apply();
}

// Takes the controls' values into fields and judges none of them; mailbox_properties_check does
// that in ok_refused. The server tests call this too, so after a test the working copy already
// holds the edits. The mailbox stays unchanged either way.
void MailboxPropertiesWindow::controls_read()
{
    MailboxProperties& p = fields;
    // The shown template's text lives in the editors until it is stored. Without this call, an
    // edit made just before OK would be lost.
    template_store();
    p.name = text_of(name);
    p.email = text_of(email);
    p.sig_name = text_of(sig_name);
    p.sig_font = text_of(sig_font);
    p.use_reply = checked(use_reply);
    p.reply = text_of(reply);
    // An absent control leaves the loaded path in place, where text_of would have emptied it.
    if (location)
        p.location = location->folder_get();
    // Only 1 is IMAP4; any other value, and also the -1 for no control, reads as POP3.
    p.protocol_in = value_of(protocol) == 1 ? 1 : 0;
    p.auto_detect_in = checked(detect_in);
    p.server = text_of(server);
    p.port = text_of(port);
    p.user = text_of(user);
    p.password = text_of(password);
    // A list with no usable value gives -1, which becomes 0, the entry "Disabled".
    p.incoming_tls = value_of(incoming_tls) < 0 ? 0 : value_of(incoming_tls);
    p.auth_secure = checked(auth_secure);
    p.scan_unseen = checked(scan_unseen);
    p.auto_detect_out = checked(detect_out);
    p.smtp_name = text_of(smtp_name);
    p.smtp_port = text_of(smtp_port);
    p.login_required = checked(login_required);
    p.smtp_user = text_of(smtp_user);
    p.smtp_password = text_of(smtp_password);
    p.outgoing_tls = value_of(outgoing_tls) < 0 ? 0 : value_of(outgoing_tls);
    p.delete_from_server = checked(delete_messages);
    p.dfsowdfm = checked(dfsowdfm);
    p.leave_used = checked(leave_used);
    p.leave_days = text_of(leave_days);
    p.check_at_startup = checked(at_startup);
    p.exclude_from_spam = checked(spam_exclude);
    p.ignore_receive_all = checked(ignore_all);
    p.always_read = checked(always_read);
    p.use_periodic = checked(periodic);
    p.interval = text_of(interval);
    p.limit_downloads = checked(limit_downloads);
    p.download_limit = text_of(download_limit);
    p.read_confirm_mode = value_of(read_confirm) < 0 ? 0 : value_of(read_confirm);
    p.viewer_type = value_of(viewer_type);
    p.viewer_location = value_of(viewer_location);
    p.show_headers = checked(show_headers);
    p.apply_everywhere = checked(apply_everywhere);
    // Mode 0 needs no test of its own: it is what remains when neither of the other two buttons is
    // checked. With "Send after delay" checked, the first test fails and the second gives 2.
    p.send_delay_mode = checked(send_now) ? 1 : checked(send_later) ? 2 : 0;
    p.send_delay = text_of(send_delay);
    p.hide_mailbox = checked(hide_mailbox);
    p.attachments = text_of(attachments);
    p.attach_reply = checked(attach_reply);
    p.attach_mass = checked(attach_mass);
    p.use_encryption = checked(encrypt);
    p.lock_password = text_of(lock_password);
    p.lock_confirm = text_of(lock_confirm);
    p.lock_at_startup = checked(lock_at_startup);
    // If a group does not exist, its fields keep the values that were loaded. The same holds for
    // the two signature groups below.
    if (smime) {
        p.smime_used = checked(smime);
        p.smime_location = checked(&smime->in_store_radio) ? 1 : 0;
        p.smime_subject = text_of(&smime->subject_edit);
        p.smime_fp = text_of(&smime->path_edit);
        p.smime_pwd = text_of(&smime->password_edit);
    }
    if (dkim) {
        p.dkim_used = checked(dkim);
        p.dkim_domain = text_of(&dkim->domain_edit);
        p.dkim_selector = text_of(&dkim->selector_edit);
        p.dkim_key = text_of(&dkim->key_edit);
    }
    if (dk) {
        p.dk_used = checked(dk);
        p.dk_domain = text_of(&dk->domain_edit);
        p.dk_selector = text_of(&dk->selector_edit);
        p.dk_key = text_of(&dk->key_edit);
    }
}

// Works out which controls can be used from the present state of the check boxes and the protocol.
// It is called after the controls are filled and on each change of a check box or of the protocol,
// and it recomputes all rules each time, so the order of changes does not matter.
void MailboxPropertiesWindow::enabling_apply()
{
    // A scratch copy, so that clicking a box does not write to fields before controls_read. It
    // holds just the settings read below; if a rule in mailbox_properties_enabled comes to need
    // another one, that has to be filled in here, or the rule will see a default.
    MailboxProperties p;
    p.auto_detect_in = checked(detect_in);
    p.auto_detect_out = checked(detect_out);
    p.protocol_in = value_of(protocol) == 1 ? 1 : 0;
    p.limit_downloads = checked(limit_downloads);
    p.use_periodic = checked(periodic);
    p.delete_from_server = checked(delete_messages);
    p.leave_used = checked(leave_used);
    p.login_required = checked(login_required);
    // Pairs each control with the name the rules know it by. A control left out of this table
    // keeps its state whatever the rules say.
    const std::pair<kx::Control*, MailboxControlId> rules[] = {
        {server, MailboxControlId::server},
        {port, MailboxControlId::port},
        {scan_unseen, MailboxControlId::scan_unseen},
        {download_limit, MailboxControlId::download_limit},
        {interval, MailboxControlId::interval},
        {dfsowdfm, MailboxControlId::dfsowdfm},
        {leave_used, MailboxControlId::leave_used},
        {leave_days, MailboxControlId::leave_days},
        {smtp_name, MailboxControlId::smtp_name},
        {smtp_port, MailboxControlId::smtp_port},
        {smtp_user, MailboxControlId::smtp_user},
        {smtp_password, MailboxControlId::smtp_password},
    };
    for (const auto& [c, id] : rules)
        if (c)
            (void)c->enabled_set(mailbox_properties_enabled(p, id));
    // The three groups look after their own parts, so they are told to update and do not appear in
    // the table.
    if (smime)
        smime->enable_states_update();
    if (dkim)
        dkim->enabled_update();
    if (dk)
        dk->enabled_update();
}

// Called whenever the open tab, the shown template or its format changes, and once more after the
// window is first shown. It only swaps what is visible and leaves shown_template and the texts
// alone.
void MailboxPropertiesWindow::editors_arrange()
{
    // One editor shows: the text editor in text format, the HTML pane in
    // HTML format, neither while another tab is open.
    const bool html = value_of(template_format) == 0;
    // tabs is kept as a plain control pointer, so it is cast back to ask for the open tab. Without
    // tabs, on_tab is false and neither editor is shown.
    const auto* d = static_cast<kx::DrawerControl*>(tabs);
    const bool on_tab = d && d->folder_get() == MAILBOX_PAGE_TEMPLATES;
    // The editor of the other format leaves the layout too, so that the
    // shown one takes the whole room.
    // The group that holds them hid both while its tab was closed; the one
    // shown is shown whole again.
    if (template_text) {
        // The flag takes the editor out of the layout even while its group is on show. Hiding
        // alone would leave the editor's room empty, as the flag and the shown state are two
        // separate things.
        template_text->flag_put(kx::CONTROL_ALWAYS_HIDDEN, html);
        if (on_tab && !html)
            template_text->hidden_set(false);
        (void)template_text->shown_set(on_tab && !html);
    }
    if (template_html) {
        if (!html)
            (void)template_html->view_open(ROVE_FOLDER_RAW);
        template_html->flag_put(kx::CONTROL_ALWAYS_HIDDEN, !html);
        if (on_tab && html)
            template_html->hidden_set(false);
        (void)template_html->shown_set(on_tab && html);
    }
    // Comes after both editors have their flags, so that the layout is worked out once with the
    // final choice. The box is then laid out by itself below.
    arrange();
    // The box places its items again: the editor shown now takes the
    // room of the one hidden.
    if (editor_box && on_tab) {
        // Marks the old layout as out of date first, then places the items, then repaints, so that
        // the picture matches the new places.
        editor_box->layout_invalidate();
        editor_box->layout();
        editor_box->invalidate();
    }
}

// The base class goes first. Drawers inside the tabs may report here as well, so anything but the
// dialog's own bar is ignored.
void MailboxPropertiesWindow::folder_changed(kx::Control* drawer, int old_index, int new_index, uint32_t flags)
{
    DialogWindow::folder_changed(drawer, old_index, new_index, flags);
    if (drawer != tabs)
        return;
    // The template editors depend on whether their tab is open, so they are arranged again both on
    // entering and on leaving it.
    editors_arrange();
    // Each tab opens with its first field focused.
    if (!capturing && hwnd)
        if (kx::Control* first = tab_first_control(new_index))
            (void)control_focus(first, true);
}

// Gives the control that takes the focus when a tab opens, both on a change of tab and at the
// start. An unknown page gives null: folder_changed then leaves the focus where it is, and
// mailbox_properties_run falls back to the friendly name.
kx::Control* MailboxPropertiesWindow::tab_first_control(int page)
{
    switch (page) {
    case MAILBOX_PAGE_INFO: return name;
    case MAILBOX_PAGE_INCOMING: return protocol;
    case MAILBOX_PAGE_OUTGOING: return detect_out;
    case MAILBOX_PAGE_OPTIONS: return delete_messages;
    case MAILBOX_PAGE_TEMPLATES: return template_list;
    case MAILBOX_PAGE_ATTACHMENTS: return attachments;
    case MAILBOX_PAGE_SECURITY: return encrypt;
    default: return nullptr;
    }
}

// Makes the window high enough for its tallest tab and saves a picture of it to path. It needs the
// tab bar, a created window and a path, and returns false without them. The window is not set back
// to its old height afterwards.
bool MailboxPropertiesWindow::capture(const char* path)
{
    auto* d = static_cast<kx::DrawerControl*>(tabs);
    if (!d || !hwnd || !path)
        return false;
    // As high as the bar with its tallest tab, the bottom row and one text
    // line; as wide as now.
    const kx::Rect client = client_rect_get();
    const kx::Rect bar = tabs->outer_rect();
    // The edges of a Rect are both inside it, so a width or height is the difference plus 1.
    const int width = bar.right - bar.left + 1;
    const int shown = d->folder_get();
    // The loop below opens each tab in turn. While this is set, folder_changed does not move the
    // focus to each tab's first field.
    capturing = true;
    int tallest = 0;
    // Each tab is opened before it is measured, because the bar's minimum height is asked for with
    // that tab showing. The tab that was open is selected again afterwards.
    for (int i = 0; i < d->folder_count_get(); ++i) {
        (void)d->folder_select(i, 0);
        tallest = std::max(tallest, tabs->min_height_get(width));
    }
    (void)d->folder_select(shown, 0);
    capturing = false;
    const int client_h = client.bottom - client.top + 1;
    // The height the window needs besides the tab bar, such as the button row. With a client
    // height of 600 and a bar of 500, rest is 100; a tallest tab of 560 and a line of 16 make want
    // 676.
    const int rest = client_h - (bar.bottom - bar.top + 1);
    const int want = tallest + rest + line_size_y();
    kx::Rect r = rect_get();
    // Moves the bottom edge by the difference alone, so frame and title need no sums of their own.
    // In the example it goes down by 76; if want is the smaller one, the window shrinks.
    r.bottom += want - client_h;
    (void)rect_set(r);
    layout();
    return capture_save(path, 0x8C, 95, 1.0);
}

// Loads one template into the editors and makes it the shown one. It overwrites what the editors
// hold without storing it, so callers run template_store first when those edits matter. An index
// out of range changes nothing, not even shown_template.
void MailboxPropertiesWindow::template_show(int index)
{
    if (index < 0 || index >= fields.templates.count)
        return;
    const MailboxTemplate& t = *fields.templates.at(index);
    shown_template = index;
    // The flag picks the format; the entry's value is 0 for HTML and 1 for text, the reverse of
    // the flag.
    const bool html = (t.flags & TEMPLATE_FLAG_HTML) != 0;
    (void)template_format->value_select(html ? 0 : 1);
    if (template_html) {
        (void)template_html->view_open(ROVE_FOLDER_RAW);
        // The signature is a piece put into other messages rather than a whole document, so the
        // pane is told to handle the body alone. This is set before the HTML is loaded.
        template_html->body_only = index == TEMPLATE_SIGNATURE;
        template_html->html_set(t.html.data ? t.html.data : "");
    }
    if (template_text) {
        // The plain text is UTF-8; the editor holds UTF-16.
        const std::u16string wide = kx::utf16_of_utf8(t.text);
        (void)template_text->text_set_w(wide.c_str());
        // Without this, Undo could bring back the text of the template shown before, and
        // template_store would then save it under this one.
        template_text->undo_reset();
    }
    editors_arrange();
}

// Writes the editors back into the template they were loaded from, which is shown_template and not
// the list's selection: by the time list_changed runs, the selection is already the next one. With
// shown_template at -1 it does nothing, and the commands use that to drop editor text that no
// longer belongs to an entry.
void MailboxPropertiesWindow::template_store()
{
    const int i = shown_template;
    if (i < 0 || i >= fields.templates.count)
        return;
    MailboxTemplate& t = *fields.templates.at(i);
    // Just the HTML bit is changed; other flags of the template stay as they are.
    if (value_of(template_format) == 0)
        t.flags |= TEMPLATE_FLAG_HTML;
    else
        t.flags &= ~TEMPLATE_FLAG_HTML;
    // The line ends are changed in two steps so that none is doubled. With "a CR LF b LF c",
    // turning each LF into CR LF at once would give CR CR LF after a; bringing all to LF first
    // avoids that.
    if (template_text) {
        (void)kx::wide_string_to_multibyte(template_text->text_get_wide(), t.text, kx::CP_UTF8_CODEPAGE, "?", 0);
        // The editor keeps one LF a line; templates keep CR LF, so that an
        // untouched stock template still equals its default.
        (void)t.text.replace_all("\r\n", "\n");
        (void)t.text.replace_all("\n", "\r\n");
    }
    // The HTML is stored in text format too, and the plain text in HTML format, so each template
    // keeps both versions.
    if (template_html)
        template_html->html_get(t.html);
}

// Turns the field named by a failed check into the control at which the balloon appears. A field
// that is new in MailboxField needs a case here and a place in the table of pages in ok_refused.
kx::Control* MailboxPropertiesWindow::field_control(MailboxField f)
{
    switch (f) {
    case MailboxField::name: return name;
    case MailboxField::email: return email;
    case MailboxField::lock_password: return lock_password;
    case MailboxField::server: return server;
    case MailboxField::smtp_name: return smtp_name;
    case MailboxField::leave_days: return leave_days;
    case MailboxField::smime: return smime;
    case MailboxField::none: break;
    }
    return nullptr;
}

// Answers true when the dialog must stay open, and has by then shown the user why. The steps build
// on each other: the open rename is finished, the controls are read, the plain checks run on the
// copy, and the certificate is tried last.
bool MailboxPropertiesWindow::ok_refused()
{
    // A name being edited in place is taken first.
    if (template_list && template_list->renaming())
        (void)template_list->rename_end(false);
    controls_read();
    const MailboxCheck c = mailbox_properties_check(fields);
    if (c.message) {
        // Indexed by the number of the MailboxField, so it must keep that enum's order; place 0
        // stands for none. A server error, for example, opens the Incoming tab.
        const int pages[] = {0, MAILBOX_PAGE_INFO,     MAILBOX_PAGE_INFO,    MAILBOX_PAGE_SECURITY,
                             MAILBOX_PAGE_INCOMING, MAILBOX_PAGE_OUTGOING, MAILBOX_PAGE_OPTIONS, MAILBOX_PAGE_SECURITY};
        // The tab is opened before the balloon is shown, because the field it points at may be on
        // a tab that is closed.
        page_open(pages[int(c.field)]);
        balloon_refuse(field_control(c.field), c.message);
        return true;
    }
    if (fields.smime_used && smime) {
        // The group's own check: the certificate must open for signing; it
        // shows its balloon at the field to fix.
        uint32_t flags = 2;
        kx::SmimeStore signing, recipients;
        kx::SmimeCertificate signer;
        // The opened stores and the certificate are not used further; they serve to prove that the
        // settings work. The tab is opened so that the balloon of the group is seen.
        if (!smime->signing_parameters(flags, signing, recipients, signer)) {
            page_open(MAILBOX_PAGE_SECURITY);
            return true;
        }
    }
    // The local storage folder, with any missing parents; a failure shows
    // when the mailbox is saved there.
    if (fields.location.length > 0)
        (void)kx::create_folders(fields.location.data);
    return false;
}

// Ignores an index that has no tab, so a caller may pass a page without checking it first.
void MailboxPropertiesWindow::page_open(int page)
{
    if (auto* d = static_cast<kx::DrawerControl*>(tabs); d && page >= 0 && page < d->folder_count_get())
        (void)d->folder_select(page, 0);
}

// The base class asks this at OK; true refuses the close.
bool MailboxPropertiesWindow::on_ok() { return ok_refused(); }

// Handles the dialog's own shortcuts ahead of the base class. The two Insert keys are the ones
// written in the editors' context menu, and F1 the one in the Help menu, so a change here needs
// the same change in those texts.
bool MailboxPropertiesWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Other bits in modifiers are masked out first, as the tests below ask for exact combinations.
    // Shift+Ctrl+Alt+Insert matches neither of the two.
    const uint32_t mods = modifiers & (kx::KEY_MOD_SHIFT | kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT);
    if (uint32_t(key) == kx::KEY_INSERT && mods == (kx::KEY_MOD_SHIFT | kx::KEY_MOD_ALT)) {
        command(MBP_COMMAND_INSERT_VARIABLE);
        return true;
    }
    if (uint32_t(key) == kx::KEY_INSERT && mods == (kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT)) {
        command(MBP_COMMAND_INSERT_FUNCTION);
        return true;
    }
    if (uint32_t(key) == kx::KEY_F1 && mods == 0) {
        command(MBP_COMMAND_HELP);
        return true;
    }
    return DialogWindow::key_hook(key, modifiers);
}

// Adds what needs a created window: the menu bar and the attaching of the signing groups. The base
// class runs first.
void MailboxPropertiesWindow::on_create()
{
    DialogWindow::on_create();
    kx::Menu* file = menus.menu_append("&File", nullptr);
    file->option_add("&Save changes & exit", MBP_COMMAND_OK, nullptr, 0);
    file->option_add("&Cancel changes & exit", MBP_COMMAND_CANCEL, nullptr, 0);
    kx::Menu* tools = menus.menu_append("&Tools", nullptr);
    tools->option_add("&Copy templates from mailbox", MBP_COMMAND_COPY_TEMPLATES, nullptr, 0);
    tools->option_add("&Load default templates", MBP_COMMAND_LOAD_DEFAULT_TEMPLATES, nullptr, 0);
    tools->option_add("Redownload old emails", MBP_COMMAND_REDOWNLOAD, nullptr, 0);
    tools->option_add("Test incoming server", MBP_COMMAND_TEST_INCOMING, nullptr, 0);
    tools->option_add("Test outgoing server", MBP_COMMAND_TEST_OUTGOING, nullptr, 0);
    kx::Menu* help = menus.menu_append("&Help", nullptr);
    help->option_add("&Help\tF1", MBP_COMMAND_HELP, nullptr, 0);
    // The window receives the address of a member, not a copy, which is why the destructor takes
    // it back.
    menu_bar_set(&menus);
    // The signing groups make their parts their dependents on attaching.
    if (smime)
        smime->attach(this);
    if (dkim)
        dkim->attach(this);
    if (dk)
        dk->attach(this);
}

// Reacts to any check box in the dialog. The rules are cheap and cover all controls, so they are
// run again without asking which box changed; only the header box also affects the preview.
void MailboxPropertiesWindow::checkbox_changed(kx::Control* c, bool on)
{
    DialogWindow::checkbox_changed(c, on);
    if (c == show_headers)
        preview_draw();
    enabling_apply();
}

// Reads the live controls, so the picture follows choices that are not yet in fields. It does
// nothing unless the preview and all three view controls exist.
void MailboxPropertiesWindow::preview_draw()
{
    if (layout_preview && viewer_type && viewer_location && show_headers)
        viewer_layout_preview_draw(*layout_preview, *viewer_type, *viewer_location, *show_headers);
}

// Handles four lists of this dialog; a change in another combo box goes no further than the base
// class.
void MailboxPropertiesWindow::combobox_changed(kx::ComboboxControl* combo, int32_t reason)
{
    DialogWindow::combobox_changed(combo, reason);
    if (combo == protocol) {
        MailboxProperties p;
        // By now the list already has the new protocol. As there are just two, the old one is the
        // opposite: choosing IMAP4 starts p at 0 and switches it to 1. The port goes in and comes
        // back as text, so the switch can decide what to do with it.
        p.protocol_in = value_of(protocol) == 1 ? 0 : 1;
        p.port = text_of(port);
        mailbox_properties_protocol_switch(p, value_of(protocol) == 1 ? 1 : 0);
        text_put(port, p.port);
        enabling_apply();
    } else if (combo == viewer_type || combo == viewer_location) {
        preview_draw();
    } else if (combo == template_format) {
        // Nothing is converted between the formats. The other editor, which has held its own text
        // all along, comes into view.
        editors_arrange();
    } else if (combo == sig_font && !font_warning_shown) {
        // The Signature template may be the one being edited. Storing it first makes the search
        // below look at the text as it is now.
        template_store();
        const MailboxTemplate* s =
            fields.templates.count > TEMPLATE_SIGNATURE ? fields.templates.at(TEMPLATE_SIGNATURE) : nullptr;
        // Applies to a signature in HTML format whose text does not name the variable. The flag is
        // set before the box opens, so the warning comes once for each open dialog, however often
        // the font is changed.
        if (s && (s->flags & TEMPLATE_FLAG_HTML) && s->html.find("[[SignatureFont]]") < 0) {
            font_warning_shown = true;
            kx::message_box("Warning",
                            "The \"Signature Font\" field will currently have no effect because the \"Signature\" "
                            "template makes no reference to the [[SignatureFont]] variable.  You might want to load "
                            "the default Signature template.",
                            kx::MESSAGE_BOX_WARNING, this, nullptr);
        }
    }
}

// Keeps the editors in step with the list. The old template is stored before the new one is
// loaded, as both use the same editors. With no selection, template_show(-1) does nothing, so the
// editors go on belonging to the former template and its edits are still stored later.
bool MailboxPropertiesWindow::list_changed(kx::Listbox* list, int32_t code)
{
    if (list == template_list) {
        const int sel = template_list->selected_index_get();
        // A report for the row already shown is skipped. Loading it again would clear the editor's
        // undo steps for no change.
        if (sel != shown_template) {
            template_store();
            template_show(sel);
        }
        return true;
    }
    return DialogWindow::list_changed(list, code);
}

// Takes over a name edited in the list. The row is the template's index. A cancelled edit, a stock
// template or a row beyond the list is ignored, and the working copy keeps its name.
void MailboxPropertiesWindow::list_rename_ended(kx::Listbox* list, int32_t index, bool cancel)
{
    DialogWindow::list_rename_ended(list, index, cancel);
    if (list != template_list || cancel || index < MAILBOX_STOCK_TEMPLATES || index >= fields.templates.count)
        return;
    // The entry's text is UTF-16; the name UTF-8. No duplicate check, as
    // when a name is given in place.
    String utf8;
    const std::u16string wide = template_list->entry_text_get_wide(index);
    (void)kx::wide_to_multibyte(wide.c_str(), int(wide.size()), utf8, kx::CP_UTF8_CODEPAGE, nullptr, 0);
    // An edit that ends with the same name is not passed on.
    if (!utf8.equals(fields.templates.at(index)->name))
        (void)templates_rename(fields.templates, index, utf8);
}

// Adds the template commands after the base class has put in its own. They are offered for any
// row; command() tests the selection and refuses what a stock template does not allow.
void MailboxPropertiesWindow::list_menu_begin(kx::Listbox* list, kx::Menu& menu)
{
    DialogWindow::list_menu_begin(list, menu);
    if (list != template_list)
        return;
    menu.option_add("Create template", MBP_COMMAND_TEMPLATE_CREATE, nullptr, 0);
    menu.option_add("Delete template", MBP_COMMAND_TEMPLATE_DELETE, nullptr, 0);
    menu.option_add("Rename template", MBP_COMMAND_TEMPLATE_RENAME, nullptr, 0);
    menu.option_add("Load default template", MBP_COMMAND_LOAD_DEFAULT, nullptr, 0);
}

// If the base class returns true, nothing more is added. Otherwise the commands come first, closed
// by a separator, and false is returned as the base class did.
bool MailboxPropertiesWindow::control_menu_hook(kx::Control* c, kx::Menu& menu, uint32_t source, uint32_t info)
{
    if (DialogWindow::control_menu_hook(c, menu, source, info))
        return true;
    // The template editors' menus begin with the template commands.
    if (template_html && template_html->editor && c == template_html->editor.get()) {
        menu.option_add("Insert variable", MBP_COMMAND_INSERT_VARIABLE, nullptr, 0);
        menu.option_add("Insert function", MBP_COMMAND_INSERT_FUNCTION, nullptr, 0);
        menu.option_add("Load default template", MBP_COMMAND_LOAD_DEFAULT, nullptr, 0);
        menu.separator_add();
    } else if (c == template_text || (template_html && template_html->source && c == template_html->source.get())) {
        menu.option_add("Insert variable\tShift+Alt+Ins", MBP_COMMAND_INSERT_VARIABLE, nullptr, 0);
        menu.option_add("Insert function\tCtrl+Alt+Ins", MBP_COMMAND_INSERT_FUNCTION, nullptr, 0);
        menu.separator_add();
    }
    return false;
}

// The meeting point for menus, keys, list buttons and the dialog's own buttons. The changes made
// here go into the editors or into fields, so Cancel still drops them. An id that is not handled,
// such as OK or Cancel, falls through to the base class.
void MailboxPropertiesWindow::command(int32_t id)
{
    // Read once and used by most cases below. It is -1 with no selection, and each case decides
    // for itself what that means.
    const int sel = template_list ? template_list->selected_index_get() : -1;
    switch (id) {
    case MBP_COMMAND_INSERT_VARIABLE:
    case MBP_COMMAND_INSERT_FUNCTION: {
        // Into the editor shown: the text editor, or the HTML source.
        kx::Control* editor = value_of(template_format) == 0 && template_html
                                  ? static_cast<kx::Control*>(template_html->source.get())
                                  : static_cast<kx::Control*>(template_text);
        // In HTML format the source editor may not exist; then there is nowhere to insert.
        if (!editor)
            return;
        // The variables offered depend on the template, so its index goes along; with no selection
        // index 0 is used.
        if (id == MBP_COMMAND_INSERT_VARIABLE)
            (void)template_variable_choose(editor, sel < 0 ? 0 : sel);
        else
            (void)template_function_choose(editor, 71);
        return;
    }
    case MBP_COMMAND_HELP: {
        // F1 on a word in a template editor: that function's page.
        kx::Control* f = focused_control_get();
        kx::Editbox* e = f == template_text ? template_text
                         : template_html && template_html->source && f == template_html->source.get()
                             ? static_cast<kx::Editbox*>(template_html->source.get())
                             : nullptr;
        if (e) {
            // The string holds UTF-16 in bytes, and length counts bytes: 10 bytes are 5
            // characters. The division gives the count that the u16string needs, in the same units
            // as the caret.
            const String w = e->text_get_wide();
            const std::u16string text(w.data_w(), size_t(w.length / 2));
            const String topic = template_help_topic(text, e->caret);
            // An empty topic means there was no word at the caret, and the general help below is
            // opened.
            if (topic.length > 0) {
                help_open_topic(topic);
                return;
            }
        }
        help_open_topic(help_topic);
        return;
    }
    case MBP_COMMAND_REDOWNLOAD:
        // Only a mark in the working copy is set here. It is acted on when the settings are saved,
        // so Cancel undoes it too.
        if (kx::message_box_ok_cancel("Redownload Old Emails",
                                      "This will cause all previously downloaded emails to be downloaded from the "
                                      "server again.",
                                      0, this, nullptr))
            fields.redownload = true;
        return;
    case MBP_COMMAND_TEST_INCOMING: test_incoming(); return;
    case MBP_COMMAND_TEST_OUTGOING: test_outgoing(); return;
    case MBP_COMMAND_LOOKUP: lookup(); return;
    case MBP_COMMAND_FORMAT_CYCLE:
        // Works with rows: from row 0, Text, it goes to row 1, HTML, and from anything else back
        // to row 0. The selection is made with a notice, so that combobox_changed swaps the
        // editors.
        if (template_format) {
            (void)template_format->select_notify(template_format->selected_index() == 0 ? 1 : 0, 1);
        }
        return;
    case MBP_COMMAND_TEMPLATE_CREATE: {
        // The list is refilled below, which would pull the row away from under a name that is
        // being edited, so the command is refused with a sound.
        if (template_list && template_list->renaming()) {
            (void)kx::system_sound_play_hand();
            return;
        }
        // Store the open template now, because the editors are about to be loaded with the new
        // one.
        template_store();
        // Static, so the last name typed is offered again, even in a later dialog.
        static String last;
        // Asks until the name is free or the user cancels. Each way out before the break leaves
        // the list of templates as it was.
        for (;;) {
            String n = last;
            if (!kx::input_ask(this, "Create Template", "Please enter the name of the new template.", n, 100, 0,
                               nullptr))
                return;
            // Kept before the check for duplicates, so that the next round shows the refused name
            // for correction.
            last = n;
            if (templates_create(fields.templates, n) == TemplateRefusal::duplicate) {
                kx::message_box("Create Template", "There is already a template by that name.", 0, this, nullptr);
                continue;
            }
            break;
        }
        templates_list_fill();
        // templates_create adds at the end, so the new template is the last one.
        const int added = fields.templates.count - 1;
        (void)template_list->select(added, 0);
        shown_template = -1;
        template_show(added);
        return;
    }
    // A stock template gets a message, while no selection or a name being edited gets just a
    // sound. The question is asked after these tests, so it appears for templates that can really
    // go.
    case MBP_COMMAND_TEMPLATE_DELETE: {
        const TemplateRefusal r = templates_delete_check(fields.templates, sel);
        if (r == TemplateRefusal::no_selection || (template_list && template_list->renaming())) {
            (void)kx::system_sound_play_hand();
            return;
        }
        // Taken before the removal, since the entry is gone afterwards.
        const String n = templates_entry_name(fields.templates, sel);
        if (r == TemplateRefusal::stock) {
            String text = String::from_cstr("\"");
            text.append(n);
            text.append_cstr("\" is a stock template that cannot be deleted.");
            kx::message_box("Delete Template", text.data, kx::MESSAGE_BOX_ERROR, this, nullptr);
            return;
        }
        String q;
        (void)q.format("Delete the template \"%s\", are you sure?", n.data ? n.data : "");
        if (!kx::message_box_yes_no("Delete Template", q.data, 0, this, nullptr))
            return;
        if (fields.templates.remove(sel)) {
            // Must come before the list is filled and a row is selected. The next template moves
            // into the deleted one's index, and a template_store with the old index would write
            // the deleted text over it.
            shown_template = -1;
            templates_list_fill();
            // Stays on the same row, or on the last one if the end was removed. Deleting index 9
            // of 10 leaves a count of 9 and selects 8; deleting index 8 keeps 8, now the former 9.
            const int next = sel < fields.templates.count ? sel : fields.templates.count - 1;
            (void)template_list->select(next, 0);
            template_show(next);
        }
        return;
    }
    case MBP_COMMAND_TEMPLATE_RENAME: {
        // The names of stock templates come from a fixed table, so there is nothing to rename. A
        // negative selection is below the limit as well and is told apart by the inner test.
        if (sel < MAILBOX_STOCK_TEMPLATES) {
            if (sel < 0)
                (void)kx::system_sound_play_hand();
            else
                kx::message_box("Error", "Sorry, only custom templates can be renamed.", 0, this, nullptr);
            return;
        }
        // In place: the name changes when the edit ends with a new text
        // (list_rename_ended).
        (void)template_list->rename_begin(sel, 0, kx::LIST_EVENT_COMMAND);
        return;
    }
    case MBP_COMMAND_LOAD_DEFAULT:
    case MBP_COMMAND_EDITOR_LOAD_DEFAULT:
        // The default goes into the editor and not into fields, so template_store picks it up
        // later like typed text.
        if (sel < 0) {
            (void)kx::system_sound_play_hand();
            return;
        }
        {
            // Custom templates begin as copies of New, so New is also what they return to.
            const int stock = sel < MAILBOX_STOCK_TEMPLATES ? sel : TEMPLATE_NEW;
            // Just the editor of the chosen format is reset; the other version of the template
            // keeps its text.
            if (value_of(template_format) == 0 && template_html)
                template_html->html_set(stock_templates[stock].html_text);
            else if (template_text)
                (void)template_text->text_set_undoable(stock_templates[stock].text);
        }
        return;
    case MBP_COMMAND_LOAD_DEFAULT_TEMPLATES: {
        // A check list of the stock templates; the checked ones are reset.
        kx::ListChoiceWindow w;
        w.construct_checklist();
        (void)w.list.check_all_button_add();
        (void)w.list.uncheck_all_button_add();
        w.size_request_set(85, 24);
        for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
            (void)w.list.entry_add(stock_templates[i].name, i, nullptr, 0);
        // Watches whether the window still lives. The list is a part of w, so it may be read only
        // after the run has ended well and self is still alive.
        const kx::WindowRef self(&w);
        if (!w.setup_and_run(this, "Load Default Templates", "Choose which templates should be reset to their default.",
                             0) ||
            !self.alive())
            return;
        // One bit for each chosen entry, made in the same way as in
        // MailboxCopyTemplatesWindow::mask. An empty choice gives 0 and resets nothing.
        uint32_t mask = 0;
        for (int i = 0; i < w.list.count(); ++i) {
            const int32_t v = w.list.entry_value_get(i);
            if (w.list.entry_is_selected(i) && v >= 0 && v < MAILBOX_STOCK_TEMPLATES)
                mask |= 1u << v;
        }
        // The order matters: the edits are stored first and the defaults put over them. The other
        // way round, the old text in the editors would replace a default just loaded.
        template_store();
        templates_defaults_load(fields.templates, mask);
        // The editors still hold the text from before the reset. The shown template is loaded
        // again without another store, whether or not it was among those reset.
        const int s = shown_template;
        shown_template = -1;
        template_show(s);
        return;
    }
    case MBP_COMMAND_COPY_TEMPLATES: {
        // The other mailboxes by name; the checked stock templates are
        // copied whole.
        kx::Vector<String, false> all, names;
        mailbox_names_list(all);
        // The open mailbox is left out by the name it had at the start, because the name box may
        // hold a new one that is not saved yet.
        for (int i = 0; i < all.count; ++i)
            if (!all.at(i)->equals(fields.name_at_opening))
                (void)names.add(*all.at(i));
        MailboxCopyTemplatesWindow w(names);
        w.help_document = String::from_cstr(HELP_FILE);
        w.help_topic = String::from_cstr("templates tab");
        if (!w.create(this, "Copy Templates"))
            return;
        const kx::WindowRef self(&w);
        w.show();
        const int32_t result = kx::prompt_window_loop(w);
        // The state of the window is tested before its lists are read below, as in the case above.
        if (result != kx::DIALOG_RESULT_OK || !self.alive())
            return;
        // The row is an index into names, since the window filled its list in that order. It is -1
        // when there was no other mailbox to choose.
        const int chosen = w.sources->selected_index_get();
        if (chosen < 0 || chosen >= names.count)
            return;
        // Looked up by name after the window has closed, not held as a pointer meanwhile, since
        // the mailbox may have gone while the window was open.
        const Mailbox* source = mailbox_find_by_name(*names.at(chosen));
        if (!source)
            return; // the name no longer names a mailbox
        // Stored first for the same reason as with the defaults: a later store would put the old
        // editor text over the copied one.
        template_store();
        templates_copy(fields.templates, source->templates, w.mask());
        const int s = shown_template;
        shown_template = -1;
        template_show(s);
        return;
    }
    case MBP_COMMAND_VARIABLES_TEST: {
        if (sel < 0)
            return;
        // The text depends on the template: a reply gets the To and Original variables, a forward
        // just the Original ones.
        const String text = templates_variables_test_text(sel);
        if (value_of(template_format) == 0 && template_html) {
            // The toolkit's text-to-HTML: the line breaks kept, the double
            // quotes of the function test left as they are.
            String html;
            (void)kx::string_to_wide(text, html, kx::CP_UTF8_CODEPAGE);
            kx::text_to_html(html, kx::TEXT_TO_HTML_WIDE);
            (void)template_html->view_open(ROVE_FOLDER_RAW);
            // The source editor can take the text as one step that Undo reverses. Without it, the
            // pane gets the HTML directly.
            if (template_html->source)
                (void)template_html->source->text_set_undoable(html.data ? html.data : "");
            else
                template_html->html_set(html.data ? html.data : "");
        } else if (template_text) {
            (void)template_text->text_set_undoable(text.data);
        }
        return;
    }
    default: break;
    }
    // Reached by ids that no case has handled; the cases above return.
    DialogWindow::command(id);
}

bool MailboxPropertiesWindow::control_command(kx::Control* button)
{
    // The dialog's own buttons (the server tests, Lookup, the template
    // format) are commands of the open dialog: a press must not end it, or
    // the test shows nothing and every unsaved edit is lost.
    if (button && button->type_get() == kx::CONTROL_TYPE_BUTTON) {
        const int32_t id = static_cast<kx::ButtonControl*>(button)->command;
        if (id == MBP_COMMAND_TEST_INCOMING || id == MBP_COMMAND_TEST_OUTGOING || id == MBP_COMMAND_LOOKUP ||
            id == MBP_COMMAND_FORMAT_CYCLE) {
            command(id);
            return true;
        }
    }
    // OK, Cancel and the other buttons keep the base class's handling.
    return DialogWindow::control_command(button);
}

// Tests with the present contents of the controls, saved or not. If the server lacks secure
// authentication, the option is switched off with the user's consent and the test runs again. The
// second round no longer asks for it, so mailbox_secure_auth_missing gives -1 and the loop ends.
void MailboxPropertiesWindow::test_incoming()
{
    for (;;) {
        // Read anew in each round, so that the box cleared at the end of the loop counts in the
        // next test.
        controls_read();
        String error;
        kx::IncomingServerTest* test = mailbox_incoming_test_make(fields, error);
        // Null means that the mail server could not be looked up; error then holds the text to
        // show.
        if (!test) {
            kx::message_box("Test Incoming Server", error.data, kx::MESSAGE_BOX_ERROR, this, nullptr);
            return;
        }
        // The dialog keeps its reference until it has read the results.
        test->add_ref();
        (void)kx::server_test_run(this, test, "Test Incoming Server", nullptr, HELP_FILE, "incoming tab");
        const int missing = mailbox_secure_auth_missing(*test, fields.auth_secure);
        // Copied before the release, after which the test and its list of servers may no longer
        // exist.
        const String host = missing >= 0 ? test->servers.at(missing)->host : String();
        test->release();
        if (missing < 0)
            return;
        String q;
        (void)q.format("The server %s does not support the Secure Authentication option.  This option will be "
                       "unchecked, and the test will be retried.",
                       host.data ? host.data : "");
        // A refusal leaves the option checked and ends the testing.
        if (!kx::message_box_ok_cancel("Test Incoming Server", q.data, 0, this, nullptr))
            return;
        // The retry keeps the dialog's TLS mode.
        check_put(auth_secure, false);
    }
}

// Needs no reference of its own, unlike the incoming test, since nothing is read from the test
// after the run.
void MailboxPropertiesWindow::test_outgoing()
{
    controls_read();
    String error;
    // Kept for comparison, because making the test may fill an empty server name with the one it
    // has found.
    const String typed = fields.smtp_name;
    kx::SmtpServerTest* test = mailbox_outgoing_test_make(fields, error);
    if (!test) {
        kx::message_box("Test Outgoing Server", error.data, kx::MESSAGE_BOX_ERROR, this, nullptr);
        return;
    }
    // A found name is shown in its box as well. Otherwise the next controls_read would take the
    // empty box and lose it.
    if (!fields.smtp_name.equals(typed))
        text_put(smtp_name, fields.smtp_name);
    (void)kx::server_test_run(this, test, "Test Outgoing Server", nullptr, HELP_FILE, "outgoing tab");
}

// Takes the address straight from its box, so a domain just typed is used and fields stays
// unchanged.
void MailboxPropertiesWindow::lookup()
{
    const String domain = mailbox_address_domain(text_of(email));
    kx::locate_mail_server(this, nullptr, &domain);
}

// Loads or stores how the dialog looks: its position, view options and splitter. Both ways must
// handle the same parts in the same manner, or a stored value will not be found again. With no
// state_path nothing is kept.
void MailboxPropertiesWindow::settings_exchange(bool load)
{
    if (state_path.length == 0)
        return;
    kx::GlobFile g;
    if (load) {
        if (!g.open_record(state_path.data, true, 2))
            return; // missing or unreadable: the default position
        kx::Var v;
        // The position is stored as the raw bytes of a Rect, so the length has to match exactly
        // before they are copied. A record of another size is ignored and the default position
        // stays.
        if (g.value("WindowPosition", v) && v.text.length == int(sizeof(kx::Rect))) {
            kx::Rect r;
            std::memcpy(&r, v.text.data, sizeof r);
            // An empty or reversed rectangle would give a window nobody can see, so it is not
            // used.
            if (r.right > r.left && r.bottom > r.top)
                rect_set(r);
        }
        // The keyed controls' view options (an editor's word wrap and
        // fixed pitch, a group's font size, the template splitter); never
        // the settings themselves.
        states_exchange(g, kx::STATE_GROUP_ALL);
        if (template_splitter)
            (void)template_splitter->value_exchange(g);
        (void)g.close();
        return;
    }
    // If the record cannot be opened for writing, the position is simply not kept; the settings of
    // the mailbox do not depend on it.
    if (!g.open_record(state_path.data, false, 2))
        return;
    kx::Rect r = rect_get();
    kx::Var v;
    // The same raw bytes that the load expects. A change to the layout of Rect would therefore
    // change the record too.
    String bytes;
    (void)bytes.append_bytes(&r, int(sizeof r));
    v.set_string(bytes);
    (void)g.value("WindowPosition", v);
    states_exchange(g, kx::STATE_GROUP_ALL);
    if (template_splitter)
        (void)template_splitter->value_exchange(g);
    (void)g.commit();
    (void)g.close();
}

// Returns true only if the settings were saved. first_page is the tab to open, and command, unless
// it is MBP_COMMAND_NONE, is carried out as though chosen by the user. The mailbox must outlive
// the call, as the window keeps a pointer to it.
bool mailbox_properties_run(Mailbox& mailbox, kx::WindowBase* owner, int first_page, int32_t command)
{
    MailboxPropertiesWindow w;
    w.mailbox = &mailbox;
    mailbox_properties_load(w.fields, mailbox);
    // Set before create, so that the path is in place when the window wants to load its position.
    w.state_path = kx::path_join(mailbox.folder_absolute(), "propdlg.dat");
    w.help_document = String::from_cstr(HELP_FILE);
    w.help_topic = String::from_cstr("mailbox properties");
    String title = String::from_cstr("Mailbox Properties: ");
    title.append(mailbox.name);
    if (!w.create(owner, title.data))
        return false;
    // Escape is Cancel, as in every dialog with a Cancel button.
    w.flags2 |= kx::WINDOW2_ESCAPE_CLOSES;
    const kx::WindowRef self(&w);
    // The controls get their values before the window is shown, so it does not appear with empty
    // fields.
    w.controls_fill();
    w.page_open(first_page);
    if (w.template_list && w.fields.templates.count > 0) {
        (void)w.template_list->select(0, 0);
        // Called in addition to the selection, so the editors are filled even if selecting a row
        // sends no notice.
        w.template_show(0);
    }
    w.show();
    // Done again once the window is visible, as the editors' places depend on the open tab.
    w.editors_arrange();
    // The opened tab's first field takes the focus (the friendly name on
    // the Info tab).
    if (kx::Control* first = w.tab_first_control(first_page))
        w.control_focus(first, true);
    else if (w.name)
        w.control_focus(w.name, true);
    // Posted rather than called, so it waits until messages are handled and the dialog is fully
    // up.
    if (command != MBP_COMMAND_NONE)
        (void)w.command_post(uint32_t(command));
    if (g_shown_hook)
        g_shown_hook(w);
    // The hook may have closed the window already, so the loop is entered only while the window
    // still lives.
    const int32_t result = self.alive() ? kx::prompt_window_loop(w) : 0;
    if (result != kx::DIALOG_RESULT_OK)
        return false;
    // Must stand before the save, which changes the values it records.
    const PaneView before = pane_view_get();
    mailbox_properties_save(w.fields, mailbox);
    views_refresh(before);
    // The owner may have been closed while the dialog was open, so the pointer is checked before
    // use.
    if (owner && kx::WindowBase::is_valid(owner))
        owner->redraw_all();
    return true;
}

} // namespace ostrel
