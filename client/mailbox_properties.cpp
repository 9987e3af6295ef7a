// The Mailbox Properties dialog's engine: the copies loaded from a
// Mailbox, the checks on OK, the save, the enabling rules, the port
// switch and the layout preview's geometry.

#include "client/mailbox_properties.h"

#include "client/client_dat.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "core/string/kx_secure_clear.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "system/input/kx_input.h"
#include "system/time/kx_ticks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

using kx::String;

// An empty stored font list stands for this one: loading shows it in place of an empty sig_font,
// and saving turns an exact match back into an empty string. A mailbox that keeps the default
// therefore follows any later change of this text. Loading also turns double quotes into single
// ones, so a double quote put in here would make the comparison on save fail.
const char MAILBOX_SIGNATURE_FONTS_DEFAULT[] =
    "Brush Script MT, Satisfy, Yellowtail, Dancing Script, Dancing Script OT, Cookie, Allura, Lucida Handwriting, "
    "Script MT Bold, Blackjack, English, Segoe Script, Pristina, Balqis, Monotype Corsiva, Vladimir Script, "
    "Vivaldi, Bradley Hand ITC, Freestyle Script, Mistral, Forte, Kunstler Script, Palace Script MT, French "
    "Script MT, script, cursive, serif";

namespace {

// Stored limits from 1 up to this value load as a real limit. Zero, negative numbers and
// 2147483647 load as no limit.
constexpr int32_t MAX_DOWNLOADS_LIMIT = 2147483646;

// Numbers are shown in plain decimal form, which the protocol switch relies on to recognise a port
// field that holds nothing but a number.
String number_text(int64_t v) { return String::from_int64(v); }

// Spaces, CR, LF and tabs trimmed at both ends.
String blank_trimmed(const String& s)
{
    // The kept part is the half-open range a to b. For a text of blanks only, a reaches b, the
    // second loop does not run, and the result is empty.
    int a = 0;
    int b = s.length;
    auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    while (a < b && blank(s.data[a]))
        ++a;
    while (b > a && blank(s.data[b - 1]))
        --b;
    return s.mid(a, b - a);
}

// Brings a number parsed from a field into the range of the 32-bit settings instead of letting the
// cast wrap: 9999999999 becomes 2147483647.
int32_t clamp_int32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// The days field's number with its decimals ("1.5"); 0 when it holds none.
double days_read(const String& text)
{
    // Parsing stops at the first character that does not belong to the number, so "1.5 days" gives
    // 1.5.
    const String t = blank_trimmed(text);
    if (t.length == 0)
        return 0.0;
    char* end = nullptr;
    const double v = std::strtod(t.data, &end);
    // Text that does not start with a number, and values such as "inf" or "1e400", count as 0. The
    // check on OK then refuses them, because it wants more than 0 days.
    if (end == t.data || !std::isfinite(v))
        return 0.0;
    return v;
}

// Sets the three view settings on one folder and, with recurse, on its whole subtree, depth first.
// Every type other than VIEWER_TABLE becomes VIEWER_LIST, so a folder never receives an unknown
// viewer type from here.
void view_apply(MailboxControl& folder, int32_t location, bool headers, int32_t type, bool recurse)
{
    folder.layout_set(location);
    folder.show_headers = headers ? 1 : 0;
    folder.viewer_type = type == VIEWER_TABLE ? VIEWER_TABLE : VIEWER_LIST;
    if (recurse)
        for (int i = 0; i < folder.subfolders.count; ++i)
            view_apply(*folder.subfolders.at(i), location, headers, type, true);
}

} // namespace

// The copy operations are defaulted, so each copy of the struct holds the secrets as well and
// wipes them in its own destructor. A secret field added to the struct has to be added to this
// list too, since nothing else here clears it.
MailboxProperties::~MailboxProperties()
{
    kx::secure_clear(password);
    kx::secure_clear(smtp_password);
    kx::secure_clear(lock_password);
    kx::secure_clear(lock_confirm);
    kx::secure_clear(smime_pwd);
    kx::secure_clear(dkim_key);
    kx::secure_clear(dk_key);
}

// Finds the first run of digits anywhere in the text and ignores what surrounds it: "port 2525
// (TLS)" gives 2525, and "10-20" gives 10. The result can exceed 32 bits, so callers that store it
// clamp it first.
int64_t mailbox_first_number(const String& text)
{
    for (int i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c < '0' || c > '9')
            continue;
        // Only a minus directly before the first digit counts: "-5" gives -5, but "- 5" gives 5.
        const bool negative = i > 0 && text.data[i - 1] == '-';
        int64_t v = 0;
        // The inner loop advances the outer index, which is harmless because the function returns
        // right after it. Leaving once v passes 2 to the power of 40 keeps the multiplication by
        // ten far from overflowing 64 bits, however many digits follow.
        for (; i < text.length && text.data[i] >= '0' && text.data[i] <= '9'; ++i) {
            v = v * 10 + (text.data[i] - '0');
            if (v > (int64_t(1) << 40))
                break; // far beyond any field's range; the clamp follows
        }
        return negative ? -v : v;
    }
    return 0;
}

// Prints six decimals and then cuts the zeros at the end: 1.5 goes from "1.500000" to "1.5".
String mailbox_days_text(double days)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", days);
    char* dot = std::strchr(buf, '.');
    if (dot) {
        char* end = buf + std::strlen(buf);
        // Stops right after the dot, so zeros of the whole part are never cut. For 10 the text
        // shrinks from "10.000000" to "10.", and the next step removes the dot, giving "10".
        while (end > dot + 1 && end[-1] == '0')
            *--end = 0;
        if (end == dot + 1)
            *dot = 0;
    }
    return String::from_cstr(buf);
}

// Splits the text at semicolons and trims each part, so blanks around a name do not matter. One
// refused part refuses the whole list, and a text of blanks only is refused before any splitting.
bool mailbox_server_list_is_valid(const String& text)
{
    const String t = blank_trimmed(text);
    if (t.length == 0)
        return false;
    int start = 0;
    // The index runs up to and including the length, so the end of the text closes the last part
    // as a semicolon would. In "mx1;mx2" the parts are closed at index 3 and at index 7. The
    // length test has to come first in the condition below, or the character past the end would be
    // compared.
    for (int i = 0; i <= t.length; ++i) {
        if (i < t.length && t.data[i] != ';')
            continue;
        const String part = blank_trimmed(t.mid(start, i - start));
        if (!domain_name_is_valid(part, kx::DOMAIN_RELAXED))
            return false;
        start = i + 1;
    }
    return true;
}

// Turns stored values into what the controls show: numbers become text, flags become bool, and
// empty values that stand for a default are filled in. The save reverses these steps, so a change
// to one conversion needs its counterpart there.
void mailbox_properties_load(MailboxProperties& p, const Mailbox& m)
{
    p.name_at_opening = m.name;
    // A mailbox with neither UIDs nor message ids recorded starts with the mark set. If it is
    // still set on save, both tables are emptied.
    p.redownload = m.uid_table.count == 0 && m.message_id_table.count == 0;
    p.name = m.name;
    p.email = m.email;
    p.sig_name = m.sig_name;
    p.sig_font = m.sig_font.length > 0 ? m.sig_font : String::from_cstr(MAILBOX_SIGNATURE_FONTS_DEFAULT);
    (void)p.sig_font.replace_char('"', '\'');
    p.use_reply = m.use_reply != 0;
    p.reply = m.reply;
    p.location = m.folder_absolute();

    // Any stored value other than 1 is shown as POP3, and the save then writes 0 for it.
    p.protocol_in = m.protocol_in == 1 ? 1 : 0;
    p.auto_detect_in = m.auto_detect_in != 0;
    p.server = m.server;
    p.port = number_text(m.port);
    p.user = m.user;
    p.password = m.password;
    p.incoming_tls = m.incoming_tls;
    p.auth_secure = m.auth_secure != 0;
    p.scan_unseen = m.scan_unseen != 0;

    p.auto_detect_out = m.auto_detect_out != 0;
    p.smtp_name = m.smtp_name;
    p.smtp_port = number_text(m.smtp_port);
    p.login_required = m.smtp_auth_type == 1;
    p.smtp_user = m.smtp_auth_user;
    p.smtp_password = m.smtp_auth_pass;
    p.outgoing_tls = m.outgoing_tls;

    p.delete_from_server = m.delete_from_server != 0;
    p.dfsowdfm = m.dfsowdfm != 0;
    // There is no separate stored flag for this check mark: a positive number of days means it is
    // set, and the save writes 0 days when it is not.
    p.leave_used = m.delete_days > 0;
    p.leave_days = p.leave_used ? mailbox_days_text(m.delete_days) : String();
    p.check_at_startup = m.check_at_startup != 0;
    p.exclude_from_spam = m.exclude_from_spam != 0;
    p.ignore_receive_all = m.ignore_receive_all != 0;
    p.always_read = m.always_read != 0;
    p.use_periodic = m.use_periodic != 0;
    p.interval = number_text(m.period_in);
    p.read_confirm_mode = m.read_confirm_mode;
    p.hide_mailbox = m.hide_from_branch != 0;

    // The first folder stands for the whole mailbox here. Without any folder the copies keep the
    // values they had.
    if (m.folders.count > 0) {
        const MailboxControl& f = *m.folders.at(0);
        p.viewer_type = f.viewer_type;
        p.viewer_location = f.layout;
        p.show_headers = f.show_headers != 0;
    }

    // Unknown modes fall back to 0, so one of the three radio buttons is always chosen.
    p.send_delay_mode = m.send_delay_mode == 1 || m.send_delay_mode == 2 ? m.send_delay_mode : 0;
    p.send_delay = number_text(m.period_out);

    p.templates = m.templates;
    // A shorter stored list is filled up first, because the next loop reads every index below
    // MAILBOX_STOCK_TEMPLATES. Custom templates come after the stock ones and are left as stored.
    for (int i = p.templates.count; i < MAILBOX_STOCK_TEMPLATES; ++i)
        (void)p.templates.add(stock_template_default(i));
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i) {
        MailboxTemplate& t = *p.templates.at(i);
        // Text and HTML are treated separately: a template with its own text but empty HTML keeps
        // the text and gets the default HTML. A stock text the user empties is therefore back to
        // its default at the next load.
        if (t.text.length == 0)
            t.text = String::from_cstr(stock_templates[i].text);
        if (t.html.length == 0)
            t.html = String::from_cstr(stock_templates[i].html_text);
    }

    p.attachments = m.attachments;
    p.attach_reply = m.attachments_reply != 0;
    p.attach_mass = m.attachments_mass_mailed != 0;

    if (m.max_downloads >= 1 && m.max_downloads <= MAX_DOWNLOADS_LIMIT) {
        p.limit_downloads = true;
        p.download_limit = number_text(m.max_downloads);
    } else {
        p.limit_downloads = false; // the field keeps what it held
    }

    p.use_encryption = m.use_encryption != 0;
    p.lock_password = m.mailbox_password;
    // The confirmation starts equal to the password, so the match check passes when neither field
    // is touched.
    p.lock_confirm = m.mailbox_password;
    p.lock_at_startup = m.lock_at_startup != 0;
    p.smime_used = m.smime_used != 0;
    p.smime_location = m.smime_location == 1 ? 1 : 0;
    p.smime_subject = m.smime_subject;
    p.smime_fp = m.smime_fp;
    p.smime_pwd = m.smime_pwd;
    p.dkim_used = m.dkim_used != 0;
    p.dkim_domain = m.dkim_domain;
    p.dkim_selector = m.dkim_selector;
    p.dkim_key = m.dkim_key;
    p.dk_used = m.dk_used != 0;
    p.dk_domain = m.dk_domain;
    p.dk_selector = m.dk_selector;
    p.dk_key = m.dk_key;
}

// Runs the checks in a fixed order and returns at the first failure, so the user sees one message
// at a time and the field tells where it belongs. Nothing is changed, neither the copies nor a
// mailbox.
MailboxCheck mailbox_properties_check(const MailboxProperties& p)
{
    if (p.name.length == 0 || !folder_name_is_valid(p.name.data))
        return {MailboxField::name, "The mailbox name is not valid."};
    if (!kx::email_address_is_valid(p.email))
        return {MailboxField::email, "The email address is not valid."};
    if (!p.lock_password.equals(p.lock_confirm))
        return {MailboxField::lock_password, "The mailbox passwords do not match."};
    // The receive engine takes a ";"-separated list of servers, tried in
    // turn, and the send engine the first of one: such a list passes when
    // every part is a valid name, so a saved list stays editable.
    if (!p.auto_detect_in && !mailbox_server_list_is_valid(p.server))
        return {MailboxField::server, "The incoming mail server name is not valid."};
    // With auto-detection on, the typed name is not checked, yet the save still stores it.
    if (!p.auto_detect_out && !mailbox_server_list_is_valid(p.smtp_name))
        return {MailboxField::smtp_name, "The outgoing mail server name is not valid."};
    // Written as "not greater than 0" so that an empty field, unreadable text, zero and negative
    // days are all refused by one test.
    if (p.leave_used && !(days_read(p.leave_days) > 0))
        return {MailboxField::leave_days,
                "You must specify the number of days that each email will remain on the server."};
    return {};
}

// Writes every copy without checking it, so mailbox_properties_check has to pass first. Number
// fields are read by their first whole number and clamped, and a field without digits is stored as
// 0.
void mailbox_properties_save(const MailboxProperties& p, Mailbox& m)
{
    if (p.redownload) {
        m.uid_table.clear();
        m.message_id_table.clear();
    }
    // The next receive and send resolve the servers again.
    m.incoming_address = 0;
    m.incoming_server_used = String();
    m.outgoing_server_used = String();

    m.name = p.name;
    m.email = p.email;
    m.sig_name = p.sig_name;
    String default_fonts = String::from_cstr(MAILBOX_SIGNATURE_FONTS_DEFAULT);
    // Only an exact match is stored as empty; a list that differs in one character is kept in
    // full.
    m.sig_font = p.sig_font.equals(default_fonts) ? String() : p.sig_font;
    m.use_reply = p.use_reply;
    m.reply = p.reply;
    if (p.location.length > 0)
        m.folder_set(p.location);

    m.protocol_in = p.protocol_in;
    m.auto_detect_in = p.auto_detect_in;
    m.server = blank_trimmed(p.server);
    m.port = clamp_int32(mailbox_first_number(p.port));
    m.user = p.user;
    m.password = p.password;
    m.incoming_tls = p.incoming_tls;
    m.auth_secure = p.auth_secure;
    m.scan_unseen = p.scan_unseen;

    m.auto_detect_out = p.auto_detect_out;
    m.smtp_name = blank_trimmed(p.smtp_name);
    m.smtp_port = clamp_int32(mailbox_first_number(p.smtp_port));
    m.smtp_auth_type = p.login_required ? 1 : 0;
    m.smtp_auth_user = p.smtp_user;
    m.smtp_auth_pass = p.smtp_password;
    m.outgoing_tls = p.outgoing_tls;

    m.delete_from_server = p.delete_from_server;
    m.dfsowdfm = p.dfsowdfm;
    m.delete_days = p.leave_used ? days_read(p.leave_days) : 0.0;
    m.check_at_startup = p.check_at_startup;
    m.exclude_from_spam = p.exclude_from_spam;
    m.ignore_receive_all = p.ignore_receive_all;
    m.always_read = p.always_read;
    m.use_periodic = p.use_periodic;
    m.period_in = clamp_int32(mailbox_first_number(p.interval));
    m.read_confirm_mode = p.read_confirm_mode;
    m.send_delay_mode = p.send_delay_mode == 1 ? 1 : p.send_delay_mode == 2 ? 2 : 0;
    // Stamped on every save, whether or not the send delay was changed.
    m.last_send_tick = kx::tick_count();
    m.period_out = clamp_int32(mailbox_first_number(p.send_delay));
    m.hide_from_branch = p.hide_mailbox;
    // The typed limit counts only with its check mark set. Unticked, empty, zero or negative input
    // is stored as 0, which loads as no limit.
    const int64_t limit = mailbox_first_number(p.download_limit);
    m.max_downloads = p.limit_downloads && limit > 0 ? clamp_int32(limit) : 0;

    // Without "apply everywhere" the view changes only on the first folder, the one it was loaded
    // from, and not on its subfolders.
    if (m.folders.count > 0)
        view_apply(*m.folders.at(0), p.viewer_location, p.show_headers, p.viewer_type, false);

    // Stock templates equal to their defaults are stored empty.
    m.templates = p.templates;
    // The second bound covers a working copy with fewer entries than the stock set. Storing the
    // defaults as empty lets an untouched template follow later changes of the stock text.
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES && i < m.templates.count; ++i) {
        MailboxTemplate& t = *m.templates.at(i);
        if (t.text.equals_cstr(stock_templates[i].text))
            t.text = String();
        if (t.html.equals_cstr(stock_templates[i].html_text))
            t.html = String();
    }

    m.attachments = p.attachments;
    m.attachments_reply = p.attach_reply;
    m.attachments_mass_mailed = p.attach_mass;

    m.use_encryption = p.use_encryption;
    m.mailbox_password = p.lock_password;
    m.lock_at_startup = p.lock_at_startup;
    m.smime_used = p.smime_used;
    m.smime_location = p.smime_location;
    m.smime_subject = p.smime_subject;
    m.smime_fp = p.smime_fp;
    m.smime_pwd = p.smime_pwd;
    m.dkim_used = p.dkim_used;
    m.dkim_domain = p.dkim_domain;
    m.dkim_selector = p.dkim_selector;
    m.dkim_key = p.dkim_key;
    m.dk_used = p.dk_used;
    m.dk_domain = p.dk_domain;
    m.dk_selector = p.dk_selector;
    m.dk_key = p.dk_key;

    // The pointer push and pop have to stay paired, so no return may be added between them.
    if (p.apply_everywhere) {
        // Every folder of every mailbox: the busy pointer meanwhile.
        kx::wait_cursor_push();
        ClientValues& v = client_dat().values;
        v.folder_viewer_type = p.viewer_type;
        v.layout = p.viewer_location;
        v.show_headers = p.show_headers;
        EmailClient& c = email_client();
        for (int i = 0; i < c.mailboxes.count; ++i) {
            Mailbox& other = *c.mailboxes.at(i);
            // Recursion reaches the subfolders, so only the top level is listed here. If the
            // edited mailbox is in the list, it gets the same values again in the loop further
            // down.
            for (int f = 0; f < other.folders.count; ++f)
                view_apply(*other.folders.at(f), p.viewer_location, p.show_headers, p.viewer_type, true);
            mailbox_settings_changed(&other);
        }
        // The edited mailbox may not be listed yet (a wizard's review).
        for (int f = 0; f < m.folders.count; ++f)
            view_apply(*m.folders.at(f), p.viewer_location, p.show_headers, p.viewer_type, true);
        kx::wait_cursor_pop();
    }
    // Its mailbox.dat is saved shortly, whichever way the dialog was run.
    mailbox_settings_changed(&m);
}

// Keeps a port the user chose: only the standard ports are exchanged, 110 with 143 and 995 with
// 993. Switching to IMAP4 turns "110" into "143", while "2525" stays.
void mailbox_properties_protocol_switch(MailboxProperties& p, int32_t protocol)
{
    if (protocol == p.protocol_in)
        return;
    const int64_t port = mailbox_first_number(p.port);
    const String trimmed = blank_trimmed(p.port);
    // True when the field holds just the number, blanks around it aside. "0110", "110 x" and an
    // empty field fail the comparison, and their text is left alone.
    const bool plain = trimmed.equals(number_text(port));
    // Set before the early return below, because the protocol changes even when the port text is
    // kept.
    p.protocol_in = protocol;
    if (!plain)
        return;
    if (protocol == 1) {
        if (port == 110)
            p.port = number_text(143);
        else if (port == 995)
            p.port = number_text(993);
    } else {
        if (port == 143)
            p.port = number_text(110);
        else if (port == 993)
            p.port = number_text(995);
    }
}

// Derives each state from the copies alone, so the window has to ask again after a change to any
// check mark or to the protocol.
bool mailbox_properties_enabled(const MailboxProperties& p, MailboxControlId id)
{
    switch (id) {
    case MailboxControlId::server:
    case MailboxControlId::port: return !p.auto_detect_in;
    case MailboxControlId::smtp_name:
    case MailboxControlId::smtp_port: return !p.auto_detect_out;
    case MailboxControlId::scan_unseen: return p.protocol_in == 1;
    case MailboxControlId::download_limit: return p.limit_downloads;
    case MailboxControlId::interval: return p.use_periodic;
    case MailboxControlId::dfsowdfm:
    case MailboxControlId::leave_used: return p.delete_from_server;
    // Needs both marks: with deletion from the server off, the days field is disabled even if its
    // own check mark is still set.
    case MailboxControlId::leave_days: return p.delete_from_server && p.leave_used;
    case MailboxControlId::smtp_user:
    case MailboxControlId::smtp_password: return p.login_required;
    }
    return true;
}

} // namespace ostrel
