/*
 * Runs the wizard that asks for a new mailbox's settings, then builds the mailbox or imports one
 * whose mailbox.dat already exists. As each page shows, the page hook fills empty fields with
 * proposals drawn from the provider table, a domain rule or an MX lookup. When the wizard ends,
 * its fields are read into a plain value struct, which is copied into a Mailbox already added to
 * the client's list; a failed import or a declined review takes it out again. Windows, questions
 * and lookups go through a replaceable host object, so the flow can run without a user.
 */
#include "client/create_mailbox_wizard.h"

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/folder_properties.h"
#include "client/folder_stores.h"
#include "client/mail_provider.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_properties.h"
#include "client/mailbox_ui.h"
#include "client/main_timer.h"
#include "client/store/message_store.h"
#include "controls/base/kx_control.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/list/kx_listbox.h"
#include "controls/tree/kx_tree.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "net/kx_dns.h"
#include "net/kx_dns_lookup.h"
#include "window/kx_message_box.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kx;

namespace ostrel {

// Domains under this name get servers by rule, but only when the provider table has no row for
// them.
const char* const MAILBOX_RULE_DOMAIN = "hosted.example.net";
// Joined directly to the domain, so the trailing dot is needed here and in the SMTP prefix.
const char* const MAILBOX_RULE_INCOMING_PREFIX = "pop3.";
const char* const MAILBOX_RULE_SMTP_PREFIX = "smtp.";

namespace {

// Tolerates a null data pointer and a negative length; both give an empty string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

String trimmed(const String& s)
{
    // Works on a copy, so the argument keeps its blanks. The copy goes through a C string and
    // therefore ends at the first NUL.
    String t = String::from_cstr(str(s).c_str());
    (void)t.trim_left();
    (void)t.trim_right();
    return t;
}

// Changes ASCII letters only and does not depend on the locale, which suits the comparison of
// domain names.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The rule domain itself or one of its subdomains.
bool in_rule_domain(const String& domain)
{
    // "a.hosted.example.net" has 20 characters and the rule domain 18, so the character at index 1
    // must be the dot. "myhosted.example.net" ends the same way but has a 'y' there and is
    // refused. The size test keeps that index from going below zero.
    const std::string d = lower(str(domain));
    const std::string r = MAILBOX_RULE_DOMAIN;
    return d == r || (d.size() > r.size() && d.compare(d.size() - r.size(), r.size(), r) == 0 &&
                      d[d.size() - r.size() - 1] == '.');
}

MailboxWizardHost g_default_host;
// Null means the default host is in use. The pointer is not owned, so a host that is set must live
// until it is replaced.
MailboxWizardHost* g_host = nullptr;

// The number a field of at most max_digits digits holds (blanks around it
// allowed); fallback for anything else.
int32_t digits_of(const String& text, size_t max_digits, int32_t fallback)
{
    // Length is checked after trimming, so " 993 " passes with three digits. A sign, a decimal
    // point or an inner blank gives the fallback.
    const std::string s = str(trimmed(text));
    if (s.empty() || s.size() > max_digits)
        return fallback;
    int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return fallback;
        // Cannot overflow with the limits used here: six digits reach 999999 at most.
        v = v * 10 + (c - '0');
    }
    return v;
}

int32_t port_of(const String& text, int32_t fallback)
{
    // Zero serves as the mark for unusable text, since it is no valid port either. "70000" fits
    // the five digits but fails the range test, so it gives the fallback too.
    const int32_t v = digits_of(text, 5, 0);
    return v > 0 && v <= 65535 ? v : fallback;
}

int32_t number_of(const String& text, int32_t fallback) { return digits_of(text, 6, fallback); }

// Field indexes within each page's controls, in the order they are added.
enum : int {
    // These index WizardWindow::controls, where a text counts as a control and a label inside an
    // edit does not. The name page starts with its text, so the edit is 1; the signature page
    // starts with the edit, so that is 0. Reordering a page's descriptions in the constructor
    // means changing the numbers here.
    F_NAME = 1,
    F_SIGNATURE = 0,
    F_ADDRESS = 0,
    F_PASSWORD = 1,
    F_IMAP = 0,
    F_POP3 = 1,
    F_SERVER = 1,
    F_PORT = 2,
    F_SMTP_AUTO = 1,
    F_SMTP_SERVER = 2,
    F_SMTP_PORT = 3,
    F_SMTP_LOGIN = 4,
    F_SMTP_USER = 5,
    F_SMTP_PASSWORD = 6,
    F_COPY = 0,
    F_COPY_LIST = 1,
    F_PERIODIC_NO = 1,
    F_PERIODIC_YES = 2,
    F_MINUTES = 3,
    F_DELETE_NOW = 1,
    F_DELETE_AFTER = 2,
    F_DAYS = 3,
    F_UNSEEN_YES = 1,
};

// Adds a page and builds its controls from the descriptions. The controls are looked up by index
// later, so the order of the descriptions is part of the contract with the F_ numbers.
WizardWindow* fields_page(Wizard& w, const std::vector<std::string>& descriptions)
{
    WizardWindow* p = w.page_add();
    for (const std::string& d : descriptions)
        (void)p->field_add(d.c_str(), 0, 0);
    p->controls_build();
    return p;
}

// The format must hold exactly one %d and no other conversion. Results are cut at 511 characters,
// which would lose a description's closing brace.
std::string with_number(const char* format, int n)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

} // namespace

// --- Proposals ---

String address_domain(const String& address)
{
    // An address that can't be split gives an empty domain, which the proposal functions answer
    // with false.
    String local, domain;
    if (!email_address_split(email_address_of(address), local, domain))
        return String();
    return trimmed(domain);
}

bool incoming_server_propose(const String& domain, bool imap, ServerProposal& out)
{
    // Cleared first, so that a false return never leaves an earlier proposal in out.
    out = ServerProposal();
    if (domain.length <= 0)
        return false;
    // A provider row settles the matter: if it has no host for the chosen protocol the answer is
    // false, and the domain rule below is not tried.
    if (const MailProvider* row = provider_find(domain)) {
        const char* host = imap ? row->imap_host : row->pop3_host;
        if (host && *host) {
            out.host = String::from_cstr(host);
            out.port = imap ? row->imap_port : row->pop3_port;
            out.from_row = true;
            return true;
        }
        return false;
    }
    if (!in_rule_domain(domain))
        return false;
    // For example, "hosted.example.net" gives "pop3.hosted.example.net" with port 110. The host
    // keeps the domain's letter case as typed; only the comparison ignores it. from_row stays as
    // the reset left it.
    out.host = String::from_cstr((MAILBOX_RULE_INCOMING_PREFIX + str(domain)).c_str());
    out.port = 110;
    return true;
}

bool smtp_server_propose(const String& domain, ServerProposal& out)
{
    out = ServerProposal();
    if (domain.length <= 0)
        return false;
    // As for incoming mail, a row without an SMTP host ends the search instead of falling through
    // to the rule.
    if (const MailProvider* row = provider_find(domain)) {
        if (row->smtp_host && *row->smtp_host) {
            out.host = String::from_cstr(row->smtp_host);
            out.port = row->smtp_port;
            out.from_row = true;
            return true;
        }
        return false;
    }
    if (!in_rule_domain(domain))
        return false;
    // "a.hosted.example.net" gives "smtp.a.hosted.example.net" with port 25, so a subdomain is
    // kept in the host name.
    out.host = String::from_cstr((MAILBOX_RULE_SMTP_PREFIX + str(domain)).c_str());
    out.port = 25;
    return true;
}

String mx_first_host(const String& answer)
{
    // Hosts are separated by semicolons: "mx1.example.com;mx2.example.com" gives
    // "mx1.example.com". An answer without a semicolon is taken whole, and an empty one gives an
    // empty host.
    std::string a = str(answer);
    const size_t semi = a.find(';');
    if (semi != std::string::npos)
        a.resize(semi);
    String host = trimmed(String::from_cstr(a.c_str()));
    // A host name holds no blanks or control characters: an odd answer
    // proposes nothing rather than a broken field.
    for (int i = 0; i < host.length; ++i)
        if (static_cast<unsigned char>(host.data[i]) <= ' ')
            return String();
    return host;
}

// --- The host ---

WindowBase* MailboxWizardHost::owner() { return mailbox_ui().owner(); }

bool MailboxWizardHost::wizard_run(Wizard& wizard) { return wizard.run(); }

bool MailboxWizardHost::yes_no(const char* title, const char* text)
{
    return message_box_yes_no(title, text, 0, owner(), nullptr);
}

void MailboxWizardHost::message(const char* title, const char* text) { mailbox_ui().message_show(title, text); }

bool MailboxWizardHost::import_failed_delete()
{
    MessageWindow box;
    (void)box.button_add("Delete",
                         "Delete the Mailbox configuration file, since it is apparently corrupt.  You can then create "
                         "a new Mailbox.  Give it the same name, so that hopefully the emails will be recovered.",
                         nullptr, nullptr);
    (void)box.abort_button_add();
    // Zero is the Delete button, the first one added; any other result leaves the file alone.
    return box.run(owner(), "Error", "Import failed.", MESSAGE_BOX_ERROR) == 0;
}

String MailboxWizardHost::mx_lookup(const String& domain)
{
    mailbox_ui().input_discard();
    // A failed lookup gives the same empty string as a domain without MX records, so the caller
    // needs no separate error path.
    DNS_Resolver resolver;
    String out;
    // All the hosts (the caller takes the first); a domain without MX
    // records gives none, not the domain itself, so the field stays empty
    // and the auto-detect finds the server when sending.
    if (resolver.lookup_mx(domain, out, DNS_LOOKUP_ALL_HOSTS | DNS_LOOKUP_NO_DOMAIN_FALLBACK) != 0)
        return String();
    return out;
}

bool MailboxWizardHost::review(Mailbox& mailbox) { return mailbox_properties_run(mailbox, owner(), 0); }

MailboxWizardHost& mailbox_wizard_host() { return g_host ? *g_host : g_default_host; }

MailboxWizardHost* mailbox_wizard_host_set(MailboxWizardHost* host)
{
    // Returns null when the default host was in use. Passing the returned pointer back in restores
    // the former state in either case.
    MailboxWizardHost* previous = g_host;
    g_host = host;
    return previous;
}

// --- The pages ---

CreateMailboxWizard::CreateMailboxWizard(WindowBase* parent_window, bool has_mailboxes)
{
    init(parent_window, "Create Mailbox Wizard");
    // The first seven pages are always added, in the order that the WIZARD_PAGE_ constants count
    // on. The pages after them move by one when the copy page is present, so their indexes are
    // remembered in members instead.
    fields_page(*this, {"text { text='Please enter a friendly name for the Mailbox.\r\nOstrel will refer to the "
                        "Mailbox by this name.' }",
                        with_number("edit { label='Friendly Name: '; limit=%d; focus }", 60)});
    // The text stands after the field on the pages below, so the fields
    // come first in the controls.
    fields_page(*this, {with_number("edit { label='Signature Name: '; limit=%d; focus }", 60),
                        "text { text='Please enter the name that appears at the bottom of a composed message.\r\n"
                        "Leave this blank if it is the same as the Friendly Name.'; style=1 }"});
    fields_page(*this, {with_number("edit { label='Email Address: '; limit=%d; focus }", 320),
                        "text { text='Please enter the email address of the email account.'; style=1 }"});
    fields_page(*this, {"text { text='Password:'; }", with_number("edit { limit=%d; focus; password; samerow }", 40),
                        "text { text='Please enter the password for the email account.'; style=1 }"});
    fields_page(*this, {"radio { text='IMAP4' }", "radio { text='POP3' }",
                        "text { text='Please choose which communication protocol is supported.\r\nIf unknown, "
                        "choose POP3.'; style=1 }"});
    // The port tip names two numbers while with_number fills in one, so the description is made in
    // two halves and joined.
    fields_page(*this,
                {"text { text='Please enter the name of the POP3/IMAP4 mail server for the email account (if "
                 "known).'; style=1 }",
                 "edit { label='Server name:'; limit=255; focus; title='Server Name'; tips='The name of the server "
                 "that receives your email, for example mail.example.com.' }",
                 with_number("combo { label='Port:'; editable=1; limit=5; entries='110,143,993,995'; text='110'; "
                             "title='Port'; tips='The port number that the mail server listens on.  This is "
                             "normally %d for POP3 and ",
                             110) +
                     with_number("%d for IMAP4.' }", 143)});
    fields_page(*this,
                {"text { text='Please specify the SMTP mail server that is used to send email.'; style=1 }",
                 "checkbox { text='Auto-detect SMTP server'; checked; title='Auto-Detect SMTP Server'; tips='If "
                 "checked, the SMTP server will be automatically detected.  This should always work, but there is a "
                 "small performance penalty.' }",
                 "edit { label='SMTP Server:'; limit=255; depend_cb=2; title='SMTP Server'; tips='The name of the "
                 "server that sends your email, for example smtp.example.com.' }",
                 "combo { label='Port:'; editable=1; limit=5; entries='25,465,587'; text='25'; depend_cb=2; "
                 "title='Port'; tips='The port number that the SMTP server listens on.  This is normally 25.' }",
                 "checkbox { text='Authentication required'; checked; title='Authentication Required'; tips='Check "
                 "this box if the SMTP server requires a user name and password.' }",
                 "edit { label='User:'; limit=64; depend_cb; title='SMTP User Name'; tips='Enter the user name for "
                 "SMTP authentication.' }",
                 "edit { label='Password:'; limit=40; password; depend_cb; title='SMTP Password'; tips='Enter the "
                 "password for SMTP authentication.' }",
                 "text { text='(some SMTP servers require different credentials, although this is rare)' }"});
    // The copy page is added only when there is a mailbox to copy from. Without it page_copy is
    // not set here, and values_get tests for a negative index before using it.
    if (has_mailboxes) {
        WizardWindow* p = page_add();
        (void)p->field_add("checkbox { text='Copy settings from Mailbox:'; focus; tips='If checked, the new Mailbox "
                           "will use the same settings as the selected mailbox.' }",
                           0, 0);
        (void)p->field_add("list { depend_cb; tips='Select the Mailbox that settings should be copied from.' }", 0, 0);
        p->controls_build();
        if (auto* list = dynamic_cast<Listbox*>(p->controls[F_COPY_LIST].control)) {
            const EmailClient& c = email_client();
            // Each entry carries the mailbox's index as its value, which values_get reads back as
            // copy_from.
            for (int i = 0; i < c.mailboxes.count; ++i)
                (void)list->entry_add(str(c.mailbox_at(i)->name).c_str(), i, nullptr, 0);
        }
        page_copy = int32_t(pages.size()) - 1;
    }
    fields_page(*this, {"text { text='Should messages be received periodically?'; style=1 }",
                        "radio { text='No'; focus }", "radio { text='Yes, every'; checked; widthgroup }",
                        "edit { text='10'; limit=3; incdec='1,999'; depend_rb; samerow; tips='Enter the number of "
                        "minutes between receive operations.' }",
                        "text { text='minutes'; samerow }"});
    // Taken right after the page is added, while it is still the last one; the same holds for the
    // other remembered indexes.
    page_periodic = int32_t(pages.size()) - 1;
    fields_page(*this, {"text { text='Should messages be deleted from the mail server after they are received?'; "
                        "style=1 }",
                        "radio { text='Delete immediately'; checked; focus; tips='If checked, after each email is "
                        "downloaded into Ostrel, its original copy on the server is deleted.' }",
                        "radio { text='Delete after'; widthgroup }",
                        "edit { text='5'; limit=4; incdec='1,9999'; depend_rb; samerow; tips='Enter the number of "
                        "days after which emails are deleted from the server.' }",
                        "text { text='days'; samerow }"});
    page_delete = int32_t(pages.size()) - 1;
    fields_page(*this, {"text { text='Should only unseen messages be downloaded?'; style=1 }",
                        "radio { text='Yes, receive only unseen email' }",
                        "radio { text='No, receive all email in the inbox'; checked }"});
    page_unseen = int32_t(pages.size()) - 1;
    // The password page's fields: the text comes first there.
}

// Answers null for a page or control that does not exist, so the helpers below can take any index,
// even a negative one.
Control* CreateMailboxWizard::field(int32_t page, int i) const
{
    if (page < 0 || page >= int32_t(pages.size()) || !pages[size_t(page)])
        return nullptr;
    const WizardWindow& p = *pages[size_t(page)];
    if (i < 0 || i >= int(p.controls.size()))
        return nullptr;
    return p.controls[size_t(i)].control;
}

String CreateMailboxWizard::field_text(int32_t page, int i) const
{
    String out;
    if (Control* c = field(page, i)) {
        Var v;
        // A control whose value is not a string is asked for its text instead. A missing control
        // gives an empty string.
        c->value_get(v);
        if (v.tag == VAR_STRING)
            out = String::from_cstr(str(v.text).c_str());
        else
            (void)c->text_get(out);
    }
    return out;
}

void CreateMailboxWizard::smtp_select_all(int32_t page)
{
    // The cast of a missing or different control gives null, and the call then does nothing.
    if (auto* e = dynamic_cast<Editbox*>(field(page, F_SMTP_SERVER)))
        (void)e->select_all(true);
}

void CreateMailboxWizard::field_text_set(int32_t page, int i, const char* text)
{
    // The text must not be null, since its length is measured here. A missing control is skipped
    // without a word.
    if (Control* c = field(page, i)) {
        Var v;
        v.set_string_n(text, int(std::strlen(text)));
        (void)c->value_set(v);
    }
}

bool CreateMailboxWizard::field_checked(int32_t page, int i) const
{
    Control* c = field(page, i);
    return c && c->checked_get();
}

void CreateMailboxWizard::field_check(int32_t page, int i)
{
    if (page < 0 || page >= int32_t(pages.size()))
        return;
    // The window checks by form index, which is a different number from the position in controls,
    // so it is looked up first.
    WizardWindow& p = *pages[size_t(page)];
    if (i >= 0 && i < int(p.controls.size()))
        p.check_set(p.controls[size_t(i)].form_index, true);
}

int32_t CreateMailboxWizard::on_page(int32_t page) { return mailbox_wizard_page_changed(page); }

// Prepares a page as it shows. It returns 1 only when the user agrees to import an existing
// mailbox, having set reuse so that mailbox_create_wizard can tell this from a cancelled wizard;
// otherwise it returns 0.
int32_t CreateMailboxWizard::mailbox_wizard_page_changed(int32_t page)
{
    const String address = trimmed(field_text(WIZARD_PAGE_ADDRESS, F_ADDRESS));
    const String domain = address_domain(address);
    // Null for an empty or unlisted domain; the protocol page tests for that.
    const MailProvider* row = domain.length > 0 ? provider_find(domain) : nullptr;
    // Moving on from page 1 (any later page shows): an existing mailbox.dat
    // of that name is offered for import.
    if (page == WIZARD_PAGE_SIGNATURE && !reuse) {
        // The name must pass the same test as at creation before a path is built from it.
        // Declining the import changes nothing here: the question comes again whenever the
        // signature page is shown with that name.
        const String name = trimmed(field_text(WIZARD_PAGE_NAME, F_NAME));
        if (name.length > 0 && mailbox_name_is_legal(name)) {
            const String dat = path_join(path_join(client_data_folder(), name), "mailbox.dat");
            if (path_exists(dat.data)) {
                const std::string text = "It appears the Mailbox \"" + str(name) +
                                         "\" is already on your hard drive.  Would you like to import it?";
                if (mailbox_wizard_host().yes_no("Reuse Existing?", text.c_str())) {
                    reuse = true;
                    return 1;
                }
            }
        }
    }
    // A protocol is chosen only while neither radio is checked, so a choice made earlier survives
    // going back and forth. IMAP is preselected only for a listed provider without a POP3 host; an
    // unlisted domain gets POP3.
    if (page == WIZARD_PAGE_PROTOCOL) {
        if (!field_checked(page, F_IMAP) && !field_checked(page, F_POP3))
            field_check(page, row && !(row->pop3_host && *row->pop3_host) ? F_IMAP : F_POP3);
        // The chosen radio takes the keys when the page shows.
        pages[size_t(page)]->form.focus_control = field(page, field_checked(page, F_IMAP) ? F_IMAP : F_POP3);
    }
    if (page == WIZARD_PAGE_INCOMING) {
        const String typed = trimmed(field_text(page, F_SERVER));
        // Only while the field is empty or still shows our own proposal:
        // what the user typed is never overwritten.
        if (typed.length == 0 || (server_proposed_.length > 0 && typed.equals(server_proposed_))) {
            // Read from the protocol page, which comes earlier, so changing the protocol and
            // coming forward again renews the proposal and its port.
            const bool imap = field_checked(WIZARD_PAGE_PROTOCOL, F_IMAP);
            // The standard port for the protocol, used when there is no proposal. A proposal
            // brings its own.
            int32_t port = imap ? 143 : 110;
            ServerProposal p;
            if (incoming_server_propose(domain, imap, p)) {
                field_text_set(page, F_SERVER, str(p.host).c_str());
                // Remembered so that the next visit can tell this text from the user's. If the
                // address is changed from one listed domain to another, the field still equals
                // this value and gets the new server.
                server_proposed_ = p.host;
                if (auto* e = dynamic_cast<Editbox*>(field(page, F_SERVER)))
                    (void)e->select_all(true);
                port = p.port;
            } else if (typed.length > 0) {
                // The old proposal belonged to a former address or protocol and nothing takes its
                // place, so it must not stay in the field.
                field_text_set(page, F_SERVER, "");
                server_proposed_ = String();
            }
            field_text_set(page, F_PORT, std::to_string(port).c_str());
        }
    }
    if (page == WIZARD_PAGE_OUTGOING) {
        String smtp = trimmed(field_text(page, F_SMTP_SERVER));
        // Unlike the incoming field, this one is filled only while it is empty.
        if (smtp.length == 0) {
            ServerProposal p;
            if (smtp_server_propose(domain, p)) {
                field_text_set(page, F_SMTP_SERVER, str(p.host).c_str());
                smtp_select_all(page);
                field_text_set(page, F_SMTP_PORT, std::to_string(p.port).c_str());
                // A proposed server is to be used, so auto-detection is switched off; left on, it
                // would carry into auto_detect_out. The MX host further down leaves the box as it
                // is.
                if (auto* box = dynamic_cast<CheckboxControl*>(field(page, F_SMTP_AUTO)))
                    (void)box->checked_set(false, CHECKED_SET_QUIET);
                smtp_proposed_ = p.host;
                // Keeps the local copy in step with the field, so that the MX lookup below is
                // skipped once there is a proposal.
                smtp = p.host;
            }
        }
        const String user = field_text(page, F_SMTP_USER);
        // The login follows the email address until the user types another. After a change of
        // address the field still equals the last proposal and is replaced; a different name
        // stays.
        if (user.length == 0 || user.equals(user_proposed_)) {
            user_proposed_ = address;
            field_text_set(page, F_SMTP_USER, str(address).c_str());
        }
        // The password follows the one from the password page in the same way. It is compared
        // untrimmed, because blanks can be part of a password.
        const String pass = field_text(page, F_SMTP_PASSWORD);
        if (pass.length == 0 || pass.equals(password_proposed_)) {
            password_proposed_ = field_text(WIZARD_PAGE_PASSWORD, F_PASSWORD);
            field_text_set(page, F_SMTP_PASSWORD, str(password_proposed_).c_str());
        }
        // The last resort, reached when neither the field, the provider table nor the rule gave a
        // server. If the lookup finds nothing the field stays empty, and the next visit to this
        // page asks again.
        if (smtp.length == 0 && domain.length > 0) {
            const String host = mx_first_host(mailbox_wizard_host().mx_lookup(domain));
            if (host.length > 0) {
                field_text_set(page, F_SMTP_SERVER, str(host).c_str());
                // Selected whole, as the incoming proposal is: a server the
                // user types in its place replaces it instead of being
                // appended to it.
                smtp_select_all(page);
                smtp_proposed_ = host;
            }
        }
    }
    return 0;
}

void CreateMailboxWizard::values_get(MailboxWizardValues& v) const
{
    // Names, addresses and servers are trimmed; both passwords are taken exactly as typed.
    v.name = trimmed(field_text(WIZARD_PAGE_NAME, F_NAME));
    v.signature = trimmed(field_text(WIZARD_PAGE_SIGNATURE, F_SIGNATURE));
    v.address = trimmed(field_text(WIZARD_PAGE_ADDRESS, F_ADDRESS));
    v.password = field_text(WIZARD_PAGE_PASSWORD, F_PASSWORD);
    v.imap = field_checked(WIZARD_PAGE_PROTOCOL, F_IMAP);
    v.server = trimmed(field_text(WIZARD_PAGE_INCOMING, F_SERVER));
    // Uses v.imap, so the protocol has to be read before this line. An unusable port becomes 143
    // for IMAP and 110 for POP3.
    v.port = port_of(field_text(WIZARD_PAGE_INCOMING, F_PORT), v.imap ? 143 : 110);
    v.smtp_auto = field_checked(WIZARD_PAGE_OUTGOING, F_SMTP_AUTO);
    v.smtp_server = trimmed(field_text(WIZARD_PAGE_OUTGOING, F_SMTP_SERVER));
    v.smtp_port = port_of(field_text(WIZARD_PAGE_OUTGOING, F_SMTP_PORT), 25);
    v.smtp_login = field_checked(WIZARD_PAGE_OUTGOING, F_SMTP_LOGIN);
    v.smtp_user = trimmed(field_text(WIZARD_PAGE_OUTGOING, F_SMTP_USER));
    v.smtp_password = field_text(WIZARD_PAGE_OUTGOING, F_SMTP_PASSWORD);
    v.copy_settings = page_copy >= 0 && field_checked(page_copy, F_COPY);
    // Stays -1 unless copying is asked for and the list exists; mailbox_create_wizard ignores a
    // negative index.
    v.copy_from = -1;
    if (v.copy_settings)
        if (auto* list = dynamic_cast<Listbox*>(field(page_copy, F_COPY_LIST)))
            v.copy_from = list->selected_value_get();
    v.periodic = field_checked(page_periodic, F_PERIODIC_YES);
    // Unusable text gives 0, which mailbox_from_wizard takes as no periodic receiving.
    v.minutes = number_of(field_text(page_periodic, F_MINUTES), 0);
    v.delete_after = field_checked(page_delete, F_DELETE_AFTER);
    v.days = number_of(field_text(page_delete, F_DAYS), 0);
    v.unseen_only = field_checked(page_unseen, F_UNSEEN_YES);
}

// --- The new mailbox ---

bool mailbox_name_is_legal(const String& name)
{
    // The length test comes first so that strchr gets a real string. This one test serves both the
    // import offer and the creation of the mailbox.
    return name.length > 0 && file_name_is_valid(name) && std::strchr(name.data, '~') == nullptr &&
           folder_name_is_valid(name.data);
}

void mailbox_from_wizard(Mailbox& m, const MailboxWizardValues& v)
{
    m.sig_name = v.signature;
    m.protocol_in = v.imap ? 1 : 0;
    m.email = v.address;
    String local, domain;
    // Only the success of the split matters here, not its parts. Text that does not split as an
    // address becomes the user name just as it was typed.
    if (email_address_split(email_address_of(v.address), local, domain))
        m.user = email_address_of(v.address);
    else
        m.user = v.address;
    m.password = v.password;
    m.port = v.port;
    m.smtp_port = v.smtp_port;
    m.smtp_auth_type = v.smtp_login ? 1 : 0;
    m.smtp_auth_user = v.smtp_user;
    m.smtp_auth_pass = v.smtp_password;
    m.delete_from_server = 1;
    // 0.0 goes with the "Delete immediately" choice; otherwise the number of days is stored.
    m.delete_days = v.delete_after ? double(v.days) : 0.0;
    m.scan_unseen = v.unseen_only ? 1 : 0;
    // With no server given, server and auto_detect_in keep the values the mailbox already had.
    if (v.server.length > 0) {
        m.server = v.server;
        m.auto_detect_in = 0;
    }
    m.smtp_name = v.smtp_server;
    // Auto-detection is also turned on when the server field is empty, even if its box is not
    // checked, since there would be no server to send through.
    m.auto_detect_out = v.smtp_auto || v.smtp_server.length == 0 ? 1 : 0;
    // Needs both the choice and a positive number of minutes. Otherwise period_in is left
    // untouched.
    m.use_periodic = v.periodic && v.minutes > 0 ? 1 : 0;
    if (m.use_periodic)
        m.period_in = v.minutes;
    m.incoming_tls = TLS_REQUIRED;
    m.outgoing_tls = TLS_REQUIRED;
}

namespace {

void list_remove(Mailbox* m)
{
    EmailClient& c = email_client();
    // A mailbox that is not in the list is no error; the branches are rekeyed either way.
    const int i = c.mailbox_index(m);
    if (i >= 0)
        c.mailbox_remove_at(i);
    mailbox_branches_rekey();
}

void welcome_add(MailboxControl* inbox)
{
    // Needs an open store, so mailbox_show, which opens the folder stores, must have run before.
    // An inbox that already has messages gets no welcome.
    if (!inbox || !inbox->store || inbox->message_count() > 0)
        return;
    // A missing welcome file is passed over without a message, as the mailbox works without it.
    const String path = app_program_path("welcome to ostrel.eml");
    if (path.length == 0 || !path_exists(path.data))
        return;
    (void)inbox->store->message_add_file(path, 0, 0, nullptr);
}

// The mailbox's folder and its folders' directories.
void folders_create(Mailbox& m)
{
    (void)create_folders(m.folder_absolute().data);
    struct Walk {
        static void run(const MailboxControl& f)
        {
            // Makes a folder's own directory before going into its subfolders. A folder without a
            // path is skipped, but its subfolders are still visited.
            String d = f.folder_absolute();
            if (d.length > 0)
                (void)create_folders(d.data);
            for (int k = 0; k < f.subfolders.count; ++k)
                run(*f.subfolders.at(k));
        }
    };
    for (int i = 0; i < m.folders.count; ++i)
        Walk::run(*m.folders.at(i));
}

void mailbox_show(Mailbox* m)
{
    // The branches are built before the stores are opened and the window laid out, and the
    // selection comes last, once the branch exists.
    mailbox_ui_build(m, 0);
    folder_stores_open();
    mailbox_ui().relayout();
    (void)mailbox_branch_select(m);
}

} // namespace

// Returns the new or imported mailbox, or null when the user cancels, declines the review or the
// import fails. A null window means the host's owner.
Mailbox* mailbox_create_wizard(WindowBase* window)
{
    MailboxWizardHost& host = mailbox_wizard_host();
    EmailClient& c = email_client();
    // Made once, outside the loop, so a refused name brings the same wizard object back instead of
    // a new one. The copy page depends on the mailboxes that exist at this moment.
    CreateMailboxWizard wizard(window ? window : host.owner(), c.mailboxes.count > 0);
    for (;;) {
        // A true result means the wizard was left without finishing. With reuse set it is no
        // cancel: the user has agreed to the import, and only the name is needed from the fields.
        if (host.wizard_run(wizard) && !wizard.reuse)
            return nullptr;
        MailboxWizardValues v;
        wizard.values_get(v);
        if (!mailbox_name_is_legal(v.name)) {
            host.message("Create Mailbox", "Sorry, that is not a legal Mailbox name.");
            // Cleared before the next round, or cancelling the wizard then would be taken for
            // consent to an import.
            wizard.reuse = false;
            continue;
        }
        // The mailbox joins the client's list here, before it is complete, so each later way out
        // without a mailbox has to call list_remove. Null means the name is taken.
        Mailbox* m = c.mailbox_add_by_name(v.name);
        if (!m) {
            host.message("Create Mailbox", "A Mailbox by that name already exists.  Please choose another name.");
            wizard.reuse = false;
            continue;
        }
        m->folder_set(path_join(client_data_folder(), v.name));
        m->stock_folders_add();
        if (wizard.reuse) {
            // Copied before list_remove, after which m is no longer used.
            const String dat = m->mailbox_settings_path();
            // A true result is a failure. The mailbox leaves the list first, and only then is the
            // user asked whether to delete the file.
            if (m->mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET)) {
                list_remove(m);
                if (host.import_failed_delete() && std::remove(dat.data) != 0) {
                    const std::string text = "Failed to delete \"" + str(dat) + "\".\r\n\r\n" + std::strerror(errno);
                    host.message("Error", text.c_str());
                }
                return nullptr;
            }
            // An imported mailbox takes its settings from the file, so the wizard's values, the
            // review, the folder creation and the welcome message are all skipped.
            mailbox_show(m);
            (void)client_ui().settings_save();
            return m;
        }
        // Options are copied after the wizard's values are set, so whatever options_copy sets
        // replaces the answers given. The range test guards the index, and the last test keeps the
        // mailbox from being copied onto itself.
        mailbox_from_wizard(*m, v);
        if (v.copy_settings && v.copy_from >= 0 && v.copy_from < c.mailboxes.count && c.mailbox_at(v.copy_from) != m)
            m->options_copy(*c.mailbox_at(v.copy_from));
        // folders_create has not run yet, so declining the review only has to undo the list entry.
        if (!host.review(*m)) {
            list_remove(m);
            return nullptr;
        }
        folders_create(*m);
        // A new mailbox shows its folders.
        m->unfurled = 1;
        mailbox_show(m);
        (void)client_ui().settings_save();
        // The first stock folder is taken as the inbox.
        if (m->folders.count > 0) {
            welcome_add(m->folders.at(0));
            // Its branch counts the welcome message at once.
            folder_counts_show(*m->folders.at(0));
        }
        mailbox_ui().relayout();
        // Only an empty default is filled in, so a default inbox chosen earlier stays.
        if (c.settings && c.settings->text("DefaultInbox").length == 0)
            if (SettingValue* s = c.settings->find("DefaultInbox"))
                s->text_set(m->name);
        (void)mailbox_branch_select(m);
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
}

namespace {

// Passes no window, so the host's owner becomes the wizard's parent. The result is not needed, as
// the new mailbox has been shown and selected by then.
void create_command(int32_t, int32_t) { (void)mailbox_create_wizard(nullptr); }
void folder_properties_command(int32_t, int32_t) { folder_properties_selected(); }

} // namespace

// Has to run before the two menu commands can reach their handlers here.
void create_mailbox_commands_install()
{
    (void)command_handler_set(16400, create_command);
    (void)command_handler_set(16405, folder_properties_command);
}

} // namespace ostrel
