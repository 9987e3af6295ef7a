// The Mass Mail command: the server, the recipients, the compose loop and
// the result of each run.

#include "client/mass_mail/mass_mail_command.h"

#include "client/mass_mail/mass_mail_compose.h"
#include "client/mass_mail/mass_mail_record.h"
#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/compose/compose_request.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/contacts/contact_list_pane.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/script/compose_script.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_dialog_window.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_locator.h"
#include "net/kx_server_tests.h"
#include "net/kx_server_tests_smtp.h"
#include "core/text/kx_codepage.h"
#include "window/kx_error_box.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"

#include <cstdio>
#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

constexpr const char* k_title = "Mass Mail";
constexpr const char* k_help = "help37129.qdfc";
constexpr const char* k_topic = "mass mail";

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// Strips blanks from both ends; an empty or wholly blank string gives "". The length and pointer
// are tested first because an empty String may hold no data.
std::string trimmed(const String& s)
{
    std::string t = s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : "";
    const char* blanks = " \t\r\n";
    const size_t a = t.find_first_not_of(blanks);
    // Without this return, substr() would be given npos as its start and throw.
    if (a == std::string::npos)
        return "";
    // The count is last minus first plus one: in " ab " the first is 1 and the last 2, which gives
    // 2 characters.
    return t.substr(a, t.find_last_not_of(blanks) - a + 1);
}

// An empty string is blank, as the loop never runs. A zero byte counts as blank too, since
// strchr() also matches the terminator of its search string.
bool is_blank(const String& s)
{
    for (int i = 0; i < s.length; ++i)
        if (!std::strchr(" \t\r\n", s.data[i]))
            return false;
    return true;
}

// The dialogs' OK button, as "Continue".
void continue_button(ButtonControl* ok)
{
    // The button may be null, so callers can pass on the result of standard_buttons_add()
    // unchecked.
    if (!ok)
        return;
    ok->text_set("Continue");
    ok->glyph_set(23);
}

// Whether any chosen name is one of the book's groups (case ignored).
bool any_group_known(const Vector<String>& chosen, const Vector<String, false>& groups)
{
    // One match is enough: two chosen names pass if only the second is a group of the book. An
    // empty choice gives false.
    for (int i = 0; i < chosen.count; ++i) {
        for (int k = 0; k < groups.count; ++k) {
            Vector<String, false> one;
            one.add(*groups.at(k));
            if (groups_text_intersects_w(one, *chosen.at(i)))
                return true;
        }
    }
    return false;
}

// The engine's configuration for one attempt.
void operation_configure(MassMailOperation& op, Mailbox& mailbox, const String& list_text, const std::string& server,
                         int port)
{
    // The same operation serves each pass of the compose loop, so what the last pass left is
    // cleared before the list text is added again; otherwise the recipients would pile up.
    op.to.clear();
    op.to_given = false;
    op.emails_clear();
    op.range_reset();
    op.recipient_sources_clear();
    op.recipient_text_add(list_text);
    op.simple_merge = String::from_cstr(contact_field_key(CONTACT_EMAIL));
    op.smtp_servers.clear();
    SMTP_Server entry;
    // This call fills the entry as well as returning the TLS mode, so it has to come before the
    // entry is added. The two belong together, because the mode can be stricter than the mailbox's
    // own.
    op.smtp_encryption = int32_t(mass_mail_server_entry(mailbox, server, port, entry));
    op.smtp_servers.add(entry);
}

} // namespace

uint32_t mass_mail_server_entry(const Mailbox& mailbox, const std::string& server, int port, SMTP_Server& entry)
{
    const String host = String::from_cstr(server.c_str());
    // A port outside 1 to 65535 becomes 0: 587 is kept, 70000 and -1 are not.
    const uint32_t port_number = port > 0 && port < 65536 ? uint32_t(port) : 0;
    const bool login = mailbox.smtp_auth_type != 0;
    if (mailbox.auto_detect_out != 0) {
        // A host found by unauthenticated DNS gets the login only over TLS
        // that is verified for its name.
        if (login && mailbox.outgoing_tls != TLS_DISABLED) {
            // The mode returned here replaces the mailbox's own. Giving back the mailbox's mode
            // with this entry could let the login go out over TLS that was not verified for the
            // name.
            entry.set(host, port_number, 1, mailbox.smtp_auth_user, mailbox.smtp_auth_pass);
            return uint32_t(TLS_CERTIFIED);
        }
        // Reached when the mailbox has no login or has TLS switched off. The entry carries no user
        // name or password, so the mailbox's mode is used as it is.
        entry.set(host, port_number, 0, String(), String());
        return uint32_t(mailbox.outgoing_tls);
    }
    if (login)
        entry.set(host, port_number, 1, mailbox.smtp_auth_user, mailbox.smtp_auth_pass);
    else
        entry.set(host, port_number, 0, String(), String());
    return uint32_t(mailbox.outgoing_tls);
}

// Returns a new object, which the caller must hand on. It takes its entry and mode from
// mass_mail_server_entry(), as the mailing does, so the test tries the same host, port, login and
// TLS mode; keep the two on that one function.
SmtpServerTest* mass_mail_server_test_make(const Mailbox& mailbox, const std::string& server, int port)
{
    auto* test = new SmtpServerTest();
    test->status_append_cstr(SMTP_TEST_HEADING);
    test->status_append_cstr("\r\n");
    SMTP_Server entry;
    test->connection.tls_mode = mass_mail_server_entry(mailbox, server, port, entry);
    (void)test->connection.servers.add(entry);
    return test;
}

int mass_mail_server_answer(int32_t dialog_result, int test_button)
{
    // A button ends the dialog with its form index plus one, so index 3 gives 4. test_button must
    // be a real index: with -1, a dialog ended by its close box (0) would read as the test button.
    if (dialog_result == test_button + 1)
        return MASS_MAIL_SERVER_TEST;
    // Closed by its close box the dialog ends with 0: that is no
    // "Continue" either.
    if (dialog_result == DIALOG_RESULT_OK)
        return DIALOG_RESULT_OK;
    return MASS_MAIL_SERVER_CANCEL;
}

// Decides whether the user gets the mailing back. Codes not listed here, 0 among them, end the
// command with the report.
MassMailNext mass_mail_result_next(int code, bool stopped)
{
    switch (code) {
    case 5: return MassMailNext::qmerge_error_then_compose;
    case 4:
    case 11:
    case 15:
    case 17: return MassMailNext::error_then_compose;
    // The preview closed without sending, or the mailing refused over the
    // preview limit (stopped; its box has been shown): either way the user
    // can correct it, and the mailing the user wrote comes back to be edited
    // (ending here would throw it away).
    case 7: (void)stopped; return MassMailNext::compose_again;
    case 10:
    case 12: return MassMailNext::end;
    default: return MassMailNext::report_then_end;
    }
}

// A null mailbox name leaves the quotes empty.
std::string mass_mail_server_text(const char* mailbox_name)
{
    std::string s = "The mass mailing will be sent with the SMTP server specified in the \"";
    s += mailbox_name ? mailbox_name : "";
    s += "\" Mailbox, which is:";
    return s;
}

std::string mass_mail_server_address_text(const std::string& server, int port)
{
    return "Server name: " + server + "\r\nPort: " + std::to_string(port);
}

// Checks that there is a window and an unlocked default mailbox, exports the address book as text,
// and runs the mailing with it.
void mass_mail_command(MassMailUi& ui)
{
    if (!ui.main_window())
        return;
    Mailbox* mailbox = ui.default_mailbox();
    if (!mailbox)
        return;
    if (mailbox->mailbox_state() == MAILBOX_LOCKED) {
        ui.box(k_title, "You must first unlock the default mailbox.");
        return;
    }
    // Has to come before the book is exported, or changes still in the contact pane's controls
    // would be missing from the list.
    ui.contact_edit_commit();
    // The list file's text, kept in memory (never a clear file on disk).
    AddressBook* book = ui.address_book();
    String list_text;
    // A missing address book gets the same message as a failed export.
    if (!book || !book->file_bytes(CONTACTS_SAVE_LIST_FILE | CONTACTS_SAVE_NO_BACKUP, list_text)) {
        ui.box(k_title, "Failed to save the Address Book to the temporary mailing list file.");
        return;
    }
    mass_mail_run(ui, list_text);
    // mass_mail_run() puts the mailbox into the compose context and has many early returns;
    // clearing it here covers them all.
    compose_context_clear();
}

// Goes on from the exported list: settles the server, makes the operation, asks for the groups,
// then repeats compose and send until a result ends it or the user gives up. A return before the
// loop means nothing was sent.
void mass_mail_run(MassMailUi& ui, const String& list_text)
{
    Mailbox* mailbox = ui.default_mailbox();
    if (!mailbox)
        return;
    // 2. The server.
    std::string server;
    int port = 25;
    // The mailbox's own server comes with its own port. Otherwise the host is looked up from the
    // domain of the mailbox's email address, and the mailbox's port is not used.
    const bool from_dns = mailbox->auto_detect_out != 0;
    if (!from_dns) {
        server = trimmed(mailbox->smtp_name);
        port = mailbox->smtp_port;
    } else {
        if (is_blank(mailbox->email)) {
            ui.error("No email address was specified.");
            return;
        }
        const String domain = email_address_domain(mailbox->email);
        if (domain.length == 0) {
            const std::string text =
                "Failed to extract the domain from email address \"" + trimmed(mailbox->email) + "\".";
            ui.error(text.c_str());
            return;
        }
        String host;
        // No message here, because the look-up has already shown its own.
        if (!ui.mx_locate(domain, host))
            return;
        server = trimmed(host);
        // Mail exchangers take mail on the standard SMTP port.
        port = 25;
    }
    // 3. The server dialog.
    const int asked = ui.server_dialog(*mailbox, server, port);
    if (asked == MASS_MAIL_SERVER_CANCEL)
        return;
    // After a test that returns true the command goes straight on to the mailing; the server
    // dialog is not shown again.
    if (asked == MASS_MAIL_SERVER_TEST && !ui.server_test(*mailbox, server, port))
        return;
    // 4. The operation.
    std::unique_ptr<MassMailOperation> op = ui.operation_make();
    if (!op)
        return;
    // Clear first, then set: the other way round would wipe the mailbox just stored.
    compose_context_clear();
    compose_context().mailbox = mailbox;
    // 5. The groups.
    AddressBook* book = ui.address_book();
    Vector<String, false> groups;
    if (book)
        book->all_groups(groups);
    // Without an address book or without groups there is nothing to choose, so the dialog is
    // skipped and the mailing is not limited to a group.
    if (groups.count > 0) {
        MassMailRecipients chosen;
        if (ui.recipients_dialog(groups, chosen) != MASS_MAIL_RECIPIENTS_CONTINUE)
            return;
        if (chosen.in_group) {
            op->groups_choose(chosen.groups_w);
            // groups_choose() has to run first, since the names checked here are read back from
            // the operation.
            if (!any_group_known(op->chosen_groups, groups)) {
                ui.box(k_title, "There are no contacts who are members of the specified group(s).");
                return;
            }
        }
    }
    // 6. The compose loop.
    ComposeRequest request;
    request.folder = ui.first_folder(*mailbox);
    request.mode = COMPOSE_MODE_MASS_MAIL;
    request.from = mailbox->email;
    // A plain pointer: op keeps ownership and is declared before the request, so it outlives it.
    request.mailing = op.get();
    bool first = true;
    for (;;) {
        // Later passes bring back a mailing the user has already written, so only the first
        // opening may carry a merge template.
        if (!first)
            request.merge_template = 0;
        first = false;
        // Leaving the compose window without starting the mailing ends the whole command.
        if (!ui.compose(request))
            return;
        // Done on each pass, after compose and before validate(). The server and port are those
        // settled above and do not change within the loop.
        operation_configure(*op, *mailbox, list_text, server, port);
        // A mailing cut short: its recipients already sent are skipped,
        // or, as the user chooses, everyone is sent to again.
        bool resume = false;
        // Looked up afresh on each pass, because a run made earlier in this loop may itself have
        // been cut short.
        const MailingCutShort cut = mass_mail_cut_short();
        if (cut.cut_short) {
            const int answer = ui.resume_ask(cut);
            // A negative answer reopens the compose window before anything is attached or sent; 0
            // sends to everyone and 1 skips those already done.
            if (answer < 0)
                continue;
            resume = answer == 1;
        }
        mass_mail_record_attach(*op, resume);
        // Reset before start(), so that the test after it speaks of this run and not of an earlier
        // pass.
        op->record_begun = false;
        // A mailing that fails validation goes back to the compose window with the engine's text;
        // start() is not reached, so no record is ended.
        if (!op->validate()) {
            ui.error(cstr(op->log.error_text));
            continue;
        }
        const int code = op->start();
        // A run that sent nothing leaves an earlier record as it was.
        if (op->record_begun)
            mass_mail_record_end();
        // The progress display is closed before any result box or report opens.
        op->progress_close();
        switch (mass_mail_result_next(code, op->run_stopped)) {
        case MassMailNext::qmerge_error_then_compose: {
            const std::string text = "Location: " + std::to_string(op->log.error_position) + "\r\n" +
                                     std::string(cstr(op->log.error_text));
            ui.box("Q-Merge Error", text.c_str());
            continue;
        }
        case MassMailNext::error_then_compose:
            // With no error text the compose window simply comes back without a box.
            if (!is_blank(op->log.error_text))
                ui.error(cstr(op->log.error_text));
            continue;
        case MassMailNext::compose_again: continue;
        case MassMailNext::end: return;
        case MassMailNext::report_then_end: ui.report(*op); return;
        }
    }
}

// ---------------------------------------------------------------------------
// The program's windows

WindowBase* MassMailUi::main_window() { return main_window_get(); }
Mailbox* MassMailUi::default_mailbox() { return mailbox_default(); }
AddressBook* MassMailUi::address_book() { return client_dat().address_book; }

// Moves what is typed in the contact pane into its editor; does nothing when there is no pane.
void MassMailUi::contact_edit_commit()
{
    if (ContactListPane* pane = contact_list_pane())
        pane->controls_to_editor();
}

// Null for a mailbox without folders, and the compose request then carries a null folder.
MailboxControl* MassMailUi::first_folder(Mailbox& mailbox)
{
    return mailbox.folders.count > 0 ? mailbox.folders.at(0) : nullptr;
}

void MassMailUi::box(const char* title, const char* text) { message_box(title, text, 0, main_window(), nullptr); }
void MassMailUi::error(const char* text) { error_box(main_window(), nullptr, text, nullptr); }

// The locator is let go with release() rather than deleted, and both outcomes pass through
// close_dialog() and release(). The host is copied out before that, while the result text still
// exists.
bool MassMailUi::mx_locate(const String& domain, String& host)
{
    auto* locator = new DomainLocator;
    locator->parent = main_window();
    locator->title = String::from_cstr(k_title);
    // The hook runs before the look-up, so an override can still change how the locator works.
    locator_configure(*locator);
    const bool found = locator->locate(cstr(domain));
    if (found) {
        // The first host of the list.
        const std::string all = cstr(locator->result_text);
        // "mx1;mx2" gives "mx1". With no semicolon find() returns npos and the whole text is
        // taken.
        host = String::from_cstr(all.substr(0, all.find(';')).c_str());
    }
    locator->close_dialog();
    locator->release();
    // An empty first host counts as not found.
    return found && host.length > 0;
}

void MassMailUi::locator_configure(DomainLocator&) {}

MassMailServerDialog::MassMailServerDialog(Mailbox& mailbox, const std::string& server, int port)
{
    defaults_set();
    (void)form.text_add(FORM_NEW_ROW, mass_mail_server_text(cstr(mailbox.name)).c_str());
    (void)form.text_add(FORM_NEW_ROW, mass_mail_server_address_text(server, port).c_str());
    (void)form.text_add(FORM_NEW_ROW, "\r\nIt is recommended that you test the server first.");
    ButtonControl* test = form.button_add(FORM_NEW_ROW, "Test SMTP Server");
    // Has to be read straight after the button is added, while it is the last control; one added
    // in between would shift the number. mass_mail_server_answer() relies on it to recognise the
    // button.
    test_number = form.controls.count - 1;
    test->tips_set("Test SMTP Server",
                   "Check if the SMTP server can be connected to, and if the user name and password is valid.",
                   nullptr, 0);
    help_set(k_help, k_topic);
    // There is no Cancel button here; leaving by Escape or the close box is what
    // mass_mail_server_answer() turns into a cancel.
    continue_button(standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_NO_CANCEL));
}

int MassMailUi::server_dialog(Mailbox& mailbox, const std::string& server, int port)
{
    MassMailServerDialog d(mailbox, server, port);
    // test_number is fixed by the constructor, so it does not matter which of the two arguments is
    // evaluated first.
    return mass_mail_server_answer(d.run(main_window(), k_title), d.test_number);
}

bool MassMailUi::server_test(Mailbox& mailbox, const std::string& server, int port)
{
    // The new test object is handed to server_test_run() and not touched again here.
    return server_test_run(main_window(), mass_mail_server_test_make(mailbox, server, port), k_title, nullptr, k_help,
                           k_topic);
}

MassMailRecipientsDialog::MassMailRecipientsDialog(const Vector<String, false>& group_names)
{
    defaults_set();
    (void)form.title_add("Please choose whom the mass mailing should be sent to.");
    all = form.radio_add(FORM_NEW_ROW, "All contacts");
    all->tips_set("All Contacts", "If checked, the mailing will go to all contacts in the Address Book.", nullptr, 0);
    // The mailing goes to all contacts unless the user picks the other button.
    all->checked_set(true, CHECKED_SET_QUIET);
    // The group field takes the rest of the row.
    in_group = form.radio_add(FORM_NEW_ROW | LAYOUT_KEEP_MIN, "Contacts in group:");
    in_group->tips_set("Contacts in Group", "If checked, the mailing will only go to contacts in the specified groups.",
                       nullptr, 0);
    groups = form.combobox_add(0);
    // Group names are UTF-16, so the field is made wide before the entries are added.
    groups->wide_set(true);
    for (int i = 0; i < group_names.count; ++i)
        (void)groups->entry_add_wide(reinterpret_cast<const char16_t*>(group_names.at(i)->data), i, nullptr, 0);
    (void)groups->append_button_add(3);
    groups->tips_set("Groups",
                     "The group name to which the contact must be a member to receive an email.  You may also enter "
                     "multiple groups, separated by commas.",
                     nullptr, 0);
    help_set(k_help, k_topic);
    continue_button(standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_HELP));
}

int MassMailUi::recipients_dialog(const Vector<String, false>& groups, MassMailRecipients& out)
{
    MassMailRecipientsDialog d(groups);
    const int32_t r = d.run(main_window(), k_title);
    // Read after run() while the dialog object still exists. out is filled even when the user
    // cancels, so the caller has to check the result first.
    out.in_group = d.in_group->is_checked();
    out.groups_w = d.groups->text_get_wide();
    return r;
}

bool MassMailUi::compose(ComposeRequest& request) { return email_client().compose(request); }

std::unique_ptr<MassMailOperation> MassMailUi::operation_make() { return std::make_unique<MassMailOperation>(); }

void MassMailUi::report(MassMailOperation& op) { op.report_show(); }

// The question is put together as UTF-8 and converted to UTF-16 for the wide message box.
int MassMailUi::resume_ask(const MailingCutShort& cut)
{
    const std::string text = mass_mail_cut_short_text(cut) +
                             "\r\n\r\nSkip the recipients already sent?\r\nNo sends it to every recipient again.";
    String wide;
    (void)multibyte_to_wide(text.c_str(), int(text.size()), wide, CP_UTF8_CODEPAGE);
    const int answer = message_box_yes_no_cancel_w(u"Mass Mail", reinterpret_cast<const char16_t*>(wide.data),
                                                   MESSAGE_BOX_WARNING, main_window(), nullptr);
    // Yes (1) skips the recipients already sent and No (0) sends to all again; any other answer
    // becomes -1, so closing the box does not start a mailing.
    return answer == 1 ? 1 : answer == 0 ? 0 : -1;
}

void mass_mail_command_handler(int32_t, int32_t)
{
    // Lives on the stack for the whole command, which runs to its end inside this call.
    MassMailUi ui;
    mass_mail_command(ui);
}

void mass_mail_install()
{
    (void)command_handler_set(MASS_MAIL_COMMAND, mass_mail_command_handler);
    (void)startup_notice_set(mass_mail_cut_short_notice);
    // The compose window's part of the mailing is set up here too, next to the command and the
    // start-up notice about a mailing cut short.
    mass_mail_compose_install();
}

} // namespace ostrel
