// Resend, Redirect and Recompose of stored messages.

#include "client/message_resend.h"

#include "client/client_dat.h"
#include "client/client_images.h"
#include "client/client_jobs.h"
#include "client/compose/compose_command.h"
#include "client/contacts/address_book.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_timer.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date_text.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_input_window.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_smime.h"
#include "window/kx_message_box.h"

#include <string>

using namespace kx;

namespace ostrel {

namespace {

constexpr int k_utf8 = 65001;

WindowBase* owner_window() { return MailboxPane::active ? MailboxPane::active->host : nullptr; }

// The commands' own icons.
constexpr int32_t k_redirect_icon = 3005;
constexpr int32_t k_resend_icon = 3006;
constexpr int32_t k_recompose_icon = 3008;

Icon* command_icon(const char* name)
{
    const std::string n = name ? name : "";
    if (n == "Resend")
        return client_icon(k_resend_icon);
    if (n == "Recompose")
        return client_icon(k_recompose_icon);
    if (n == "Redirect")
        return client_icon(k_redirect_icon);
    return nullptr;
}

void box_default(const char* title, const char* text, const char* icon)
{
    message_box(title ? title : "Error", text, MESSAGE_BOX_ERROR, owner_window(), command_icon(icon));
}

const char* const k_keep_date_tip = "If checked, the resent email will have the same Date header as the original.  "
                                    "If unchecked, the new email will use the current date/time.";

// keep_date goes in as the check box's first state and is written back on OK alone, so Cancel
// leaves the caller's value.
bool resend_ask_default(int count, bool& keep_date)
{
    char text[96];
    if (count == 1)
        std::snprintf(text, sizeof text, "Do you wish to resend the selected message?");
    else
        std::snprintf(text, sizeof text, "Do you wish to resend all %d selected messages?", count);
    DialogWindow d;
    d.defaults_set();
    d.icon_set(client_icon(k_resend_icon));
    (void)d.form.text_add(0, text);
    CheckboxControl* keep = d.form.checkbox_add(FORM_NEW_ROW, "Keep original date");
    keep->tip_text_set(k_keep_date_tip);
    keep->checked_set(keep_date, CHECKED_SET_QUIET);
    // Results are looked up by control number, so it is taken while the check box is still the
    // last control; the buttons added next would move the end.
    const int keep_number = d.form.controls.count - 1;
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    if (d.run(owner_window(), "Resend") != DIALOG_RESULT_OK)
        return false;
    const String* r = d.form.results.get(keep_number);
    keep_date = r && r->length > 0;
    return true;
}

const char* const k_redirect_text =
    "Please enter the email address where the message should be redirected.  The original email's 'To:' header "
    "will be changed to this address, but no other changes are made.  Multiple addresses can be specified by "
    "separating them with commas.";

// The Redirect dialog: the text, "To:" with its drop-down, and two check
// boxes. OK with a text that holds no address says so and stays open.
class RedirectWindow : public InputWindow {
public:
    CheckboxControl update_date;

    // The answer is the reverse of what the name suggests: false lets OK close the window, true
    // keeps it open. The text is judged with redirect_addresses_split, the same test
    // redirect_command applies afterwards.
    bool validate() override
    {
        String typed;
        (void)wide_string_to_multibyte(value_get(), typed, 65001, nullptr, 0);
        if (!redirect_addresses_split(typed).empty())
            return false;
        kx::message_box("Redirect", "The email address is not valid.", MESSAGE_BOX_ERROR, this,
                        client_icon(k_redirect_icon));
        return true;
    }
    void arrangement_build(ControlPositions& list) override
    {
        // The whole arrangement is set out here so that update_date can stand under the window's
        // other check box. Rows follow the order of the calls, and the help button is added if
        // there is one.
        control_position_add(list, &prompt, 0);
        control_position_add(list, &label, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
        control_position_add(list, dropdown_get(), 0);
        control_position_add(list, &checkbox, LAYOUT_NEW_ROW);
        control_position_add(list, &update_date, LAYOUT_NEW_ROW);
        control_position_add(list, &spacer, LAYOUT_NEW_ROW | LAYOUT_NO_VGAP);
        control_position_add(list, &divider, LAYOUT_NEW_ROW | LAYOUT_VGAP);
        control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
        control_position_add(list, &cancel_button, 0);
        if (help_button)
            control_position_add(list, help_button.get(), 0);
    }
};

// choice carries the starting values in and the answers out; after Cancel it is unchanged.
bool redirect_ask_default(RedirectChoice& choice)
{
    RedirectWindow w;
    w.icon_set(client_icon(k_redirect_icon));
    w.label.text_set("To:");
    ComboboxControl* to = w.dropdown_get();
    to->editable_set(true);
    // The texts are UTF-8: the field and its list hold them as UTF-16.
    for (const String& s : choice.suggestions) {
        const std::u16string units = utf16_of_utf8(s);
        (void)to->entry_add_wide(units.c_str(), 0, nullptr, 0);
    }
    w.checkbox.text_set("Delete original email");
    w.checkbox.title_set("Delete Original Email");
    w.checkbox.tip_text_set("Check this box to delete the original email that is being redirected.");
    // Messages in the Outbox are rewritten in place, so for them the delete box is shown empty and
    // disabled whatever was last chosen.
    w.checkbox.checked_set(choice.delete_original && !choice.in_outbox, CHECKED_SET_QUIET);
    w.checkbox.enabled_set(!choice.in_outbox);
    w.update_date.text_set("Update date header");
    w.update_date.title_set("Update Date Header");
    w.update_date.tip_text_set("If checked, the Date: header will be updated to the current date/time.");
    w.update_date.checked_set(choice.update_date, CHECKED_SET_QUIET);
    w.help_add("help37129.qdfc", "redirect");
    String initial;
    (void)string_to_wide(choice.to, initial, k_utf8);
    if (!w.run(owner_window(), "Redirect", k_redirect_text, 2048, INPUT_EMPTY_ALLOWED | INPUT_UTF16, &initial))
        return false;
    String typed;
    (void)wide_string_to_multibyte(w.value_get(), typed, k_utf8, nullptr, 0);
    choice.to = typed;
    choice.delete_original = w.checkbox.is_checked();
    choice.update_date = w.update_date.is_checked();
    return true;
}

void send_now_default(Mailbox* mailbox, const Vector<String, false>& files)
{
    if (mailbox && files.count > 0)
        (void)mailbox_send_pending_add_list(mailbox, files);
}

// The commands go through these pointers for their questions and for sending, and call them
// without a check: resend_ui_set fills a null entry with its default.
ResendUi g_ui = {box_default, resend_ask_default, redirect_ask_default, send_now_default};

bool client_active()
{
    const EmailClient& c = email_client();
    return c.running && !c.closing;
}

void no_selection(const char* icon) { g_ui.box("Error", "Please select an email first.", icon); }

String date_now()
{
    String d;
    rfc2822_date_now(d);
    return d;
}

// A verified detached signature goes, the signed content stays; a signature
// that does not verify is left as it came.
void verified_signature_remove(String& text)
{
    // Cracks a copy, so that text stays as it came until a rebuilt message is ready to replace it.
    CrackedEmail message;
    String cracked = text;
    if (!message.crack(cracked))
        return;
    bool detached = false;
    for (int i = 0; i < message.attachments.count && !detached; ++i) {
        const CrackedEmailSection* s = *message.attachments.at(i);
        detached = s && s->name.equals_cstr_i("smime.p7s");
    }
    if (!detached)
        return;
    String verified;
    String signer;
    // Just the status counts here; the verified text is not used. The check has to precede the
    // removal, since nothing could be verified once the signature is gone.
    if (smime_process_text(text, verified, nullptr, &signer) != SMIME_OK)
        return;
    if (!message.smime_signature_remove())
        return;
    String rebuilt;
    if (message.mime_text_build(rebuilt) && rebuilt.length > 0)
        text.take(rebuilt);
}

// Every "To" of the first delivery goes: a second one left behind would
// still name its recipients.
void header_to_set(String& text, const String& to_utf8)
{
    (void)raw_header_remove_all(text, "To");
    String wide;
    if (string_to_wide(to_utf8, wide, k_utf8))
        raw_header_to_set_w(text, wide);
    else
        raw_header_set(text, "To", to_utf8, 0);
}

String joined(const std::vector<String>& addresses)
{
    String out;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0)
            out.append_cstr(", ");
        out.append(addresses[i]);
    }
    return out;
}

} // namespace

// These open the built-in windows directly, whatever resend_ui_set has put in place.
bool redirect_window_run(RedirectChoice& choice) { return redirect_ask_default(choice); }
bool resend_window_run(int count, bool& keep_date) { return resend_ask_default(count, keep_date); }

ResendUi resend_ui_set(const ResendUi& ui)
{
    const ResendUi old = g_ui;
    g_ui.box = ui.box ? ui.box : box_default;
    g_ui.resend_ask = ui.resend_ask ? ui.resend_ask : resend_ask_default;
    g_ui.redirect_ask = ui.redirect_ask ? ui.redirect_ask : redirect_ask_default;
    g_ui.send_now = ui.send_now ? ui.send_now : send_now_default;
    return old;
}

// An empty result means that the text holds no address, which is what both the Redirect window and
// redirect_command test for. Parts that are blank after trimming are dropped.
std::vector<String> redirect_addresses_split(const String& text)
{
    Vector<String> parts;
    (void)address_list_split(text, parts);
    std::vector<String> out;
    for (int i = 0; i < parts.count; ++i) {
        String p = *parts.at(i);
        (void)p.trim_left();
        (void)p.trim_right();
        if (p.length > 0)
            out.push_back(p);
    }
    return out;
}

// True means the command was dealt with, which includes an empty selection, Cancel and messages
// that could not be read; false means there is no mailbox, or the client is not running or is
// closing.
bool resend_command(MailboxControl& folder, MessageSelection& selection)
{
    Mailbox* mailbox = folder.mailbox;
    if (!mailbox || !client_active())
        return false;
    if (selection.selected_count() == 0) {
        no_selection("Resend");
        return true;
    }
    ClientValues& values = client_dat().values;
    bool keep = values.resend_keep_date;
    if (!g_ui.resend_ask(selection.selected_count(), keep))
        return true;
    values.resend_keep_date = keep;
    // The count is read once at the start, so when this folder is the Outbox itself the copies
    // added during the loop do not lengthen it.
    for (int i = folder.message_count() - 1; i >= 0; --i) {
        if (!selection.is_selected(i))
            continue;
        const String path = folder.message_path(i);
        String text;
        if (path.length == 0 || mailbox->message_file_read(path.data, text) != 0)
            continue;
        if (!keep)
            raw_header_set(text, "Date", date_now(), 0);
        message_id_add(text);
        (void)mailbox_outbox_add(mailbox, text, nullptr, 1);
    }
    return true;
}

// Earlier redirections come first, then the address book's entries that give a recipient text.
// Without an address book the redirections are offered alone.
std::vector<String> redirect_field_fill()
{
    std::vector<String> out;
    const ClientDat& dat = client_dat();
    for (int i = 0; i < dat.values.redirections.count; ++i)
        out.push_back(*dat.values.redirections.at(i));
    if (const AddressBook* book = dat.address_book)
        for (int i = 0; i < book->count; ++i) {
            const String t = book->at(i)->recipient_text();
            if (t.length > 0)
                out.push_back(t);
        }
    return out;
}

// Kept in two places: in the folder, which fills the "To:" field next time, and in the client's
// values, from which redirect_field_fill makes its suggestions. Empty text changes neither.
void redirect_address_accept(MailboxControl& folder, const String& text)
{
    if (text.length == 0)
        return;
    folder.redirect_to = text;
    (void)redirection_add(client_dat().values, text);
}

// Outside the Outbox each address gets a message of its own, so two addresses queue two copies.
// True when at least one copy was queued or the Outbox message was rewritten. The caller's
// new_files is added to, not cleared, so it can gather files over several calls.
bool redirect_message(MailboxControl& folder, int index, const std::vector<String>& addresses,
                      const String& address_text, bool update_date, Vector<String, false>& new_files)
{
    Mailbox* mailbox = folder.mailbox;
    if (!mailbox)
        return false;
    MailboxControl* outbox = mailbox_outbox_folder(mailbox);
    if (!outbox) {
        g_ui.box("Redirect", "Internal error - failed to locate the outbox.", "Redirect");
        return false;
    }
    const String path = folder.message_path(index);
    bool made = false;
    for (const String& address : addresses) {
        // Read afresh for every address, so that headers set for one copy do not carry over into
        // the next.
        String text;
        String raw;
        const int code = path.length > 0 ? file_read_string(path.data, raw, 0) : 2;
        // The raw bytes are looked at because the text from message_file_read does not tell how
        // the file was stored. The Outbox branch needs to know that to encrypt the message again.
        // The length is tested before the bytes are.
        const bool was_encrypted = code == 0 && raw.length >= 4 && raw.data[0] == '\x6E' &&
                                   raw.data[1] == '\xAD' && raw.data[2] == '\x02' && raw.data[3] == '\xF3';
        const int read = code != 0 ? code : mailbox->message_file_read(path.data, text);
        if (read != 0) {
            String message;
            message.format("Failed to open email file \"%s\"\r\n\r\n%s", path.length ? path.data : "",
                           file_error_text(read));
            g_ui.box("Redirect", message.data, "Redirect");
            continue;
        }
        // These belong to the first delivery: copy recipients, receipt requests and traces of
        // transport. Left in, they would name people who are not addressed now or ask for receipts
        // on behalf of the first sender. The null pointer ends the variable argument list and has
        // to come last.
        raw_headers_remove(text, "cc", "x-sender", "x-receiver", "Disposition-Notification-To", "Read-Receipt-To",
                           "Delivery-Receipt-To", "Return-Receipt-Requested", "Return-Receipt-To",
                           "Registered-Mail-Reply-Requested-By", "X-Confirm-Reading-To", "X-OriginalArrivalTime",
                           "Return-Path", "Received", "X-Date-Downloaded", static_cast<const char*>(nullptr));
        verified_signature_remove(text);
        // A new id is made at the first domain found: that of the old Message-ID, then of From,
        // then of the address. An old id ending in @mail.example.com gives a new one at
        // mail.example.com. With none of the three, the header is left alone.
        String domain = email_address_domain(raw_header_value(text, "Message-ID"));
        if (domain.is_blank())
            domain = email_address_domain(raw_header_value(text, "From"));
        if (domain.is_blank())
            domain = email_address_domain(address);
        if (!domain.is_blank())
            raw_header_set(text, "Message-ID", message_id_make(domain.data), 0);
        // All addresses go into a single "To" here, so a successful rewrite returns at once
        // instead of going on to the next address.
        if (&folder == outbox) {
            // The queued message itself takes the new recipients; it is
            // replaced whole, so a failure leaves it as it was.
            header_to_set(text, address_text);
            String stored = text;
            // The steps are chained with &&: when a message that was encrypted cannot be encrypted
            // again, nothing is written, and the clear text does not take its place on disk.
            bool ok = !was_encrypted || mailbox->message_text_encrypt(stored);
            ok = ok && file_replace_atomic(path.data, stored.data, stored.length) == 0;
            if (ok) {
                // The summary is brought in line with the rewritten file, or the list would go on
                // showing the old recipients. The index is checked against the store first.
                if (folder.store && index < folder.store->summaries.count) {
                    String wide;
                    (void)string_to_wide(address_text, wide, k_utf8);
                    folder.store->summaries.at(index)->to_set(wide);
                    folder.store->summary_rewrite(index);
                }
                client_ui().folder_changed(&folder);
                return true;
            }
        }
        // The copy names its own address alone, so recipients do not see one another.
        header_to_set(text, address);
        if (update_date)
            raw_header_set(text, "Date", date_now(), 0);
        Vector<String, false> added;
        // In this mode alone the new files are handed to the caller, which passes them to
        // send_now; otherwise they stay queued.
        const bool sends_now = mailbox->send_delay_mode == 1;
        if (mailbox_outbox_add(mailbox, text, &added, 2)) {
            made = true;
            if (sends_now)
                for (int i = 0; i < added.count; ++i)
                    (void)new_files.add(*added.at(i));
        }
    }
    return made;
}

bool redirect_command(MailboxControl& folder, MessageSelection& selection)
{
    if (selection.selected_count() == 0) {
        no_selection("Redirect");
        return true;
    }
    Mailbox* mailbox = folder.mailbox;
    if (!mailbox || !client_active())
        return false;
    ClientValues& values = client_dat().values;
    RedirectChoice choice;
    choice.to = folder.redirect_to;
    choice.delete_original = values.redirect_delete;
    choice.update_date = values.redirect_update_date;
    choice.in_outbox = folder.kind == FOLDER_KIND_OUTBOX;
    choice.suggestions = redirect_field_fill();
    std::vector<String> addresses;
    // Asks until an address is given or the user cancels; Cancel leaves the remembered check box
    // choices alone. The built-in window already refuses a text without an address, so the repeat
    // serves a replacement put in by resend_ui_set.
    for (;;) {
        if (!g_ui.redirect_ask(choice))
            return true;
        folder.redirect_to = choice.to;
        addresses = redirect_addresses_split(choice.to);
        if (!addresses.empty())
            break;
        g_ui.box("Redirect", "The email address is not valid.", "Redirect");
    }
    // The text as the addresses it holds: nothing the user typed between
    // them (a line break) reaches a header.
    const String address_text = joined(addresses);
    // Replaces the text as typed, stored in the loop, with the joined addresses, so the next run
    // starts from those.
    redirect_address_accept(folder, address_text);
    values.redirect_delete = choice.delete_original;
    values.redirect_update_date = choice.update_date;
    // A message redirected inside the Outbox is rewritten, never deleted.
    const bool remove = choice.delete_original && !choice.in_outbox;
    // Names are gathered before the loop below removes anything, since indexes hold just until the
    // first removal.
    std::vector<std::string> names;
    for (int i = folder.message_count() - 1; i >= 0; --i)
        if (selection.is_selected(i) && folder.store && i < folder.store->summaries.count)
            names.push_back(folder.store->summaries.at(i)->file_name);
    Vector<String, false> new_files;
    for (const std::string& name : names) {
        // By name: a delete before it may have moved the indexes.
        int index = -1;
        for (int i = 0; folder.store && i < folder.store->summaries.count; ++i)
            if (name == folder.store->summaries.at(i)->file_name)
                index = i;
        if (index < 0)
            continue;
        // The original goes to the trash after at least one copy has been queued; if none was, it
        // stays.
        const bool made = redirect_message(folder, index, addresses, address_text, choice.update_date, new_files);
        if (made && remove)
            (void)message_remove(folder, index, REMOVE_TO_TRASH, 0x01, &selection);
    }
    if (MailboxControl* outbox = mailbox_outbox_folder(mailbox))
        client_ui().folder_changed(outbox);
    // The state is looked at now, not at the start: if the client is closing or the mailbox is
    // locked, the messages stay in the Outbox and are not sent from here.
    if (new_files.count > 0 && !email_client().closing && mailbox->mailbox_state() != MAILBOX_LOCKED)
        g_ui.send_now(mailbox, new_files);
    return true;
}

bool recompose_command(MailboxControl& folder, MessageSelection& selection)
{
    // Works on the current message, not on the whole selection. Having none is reported and still
    // counts as handled.
    const int current = selection.current_index();
    if (current < 0) {
        no_selection("Recompose");
        return true;
    }
    const String path = folder.message_path(current);
    if (path.length == 0)
        return true;
    return compose_recompose(&folder, path);
}

} // namespace ostrel
