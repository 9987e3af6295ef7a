// The message commands of a folder: handler, context menu, keys, double
// click, read state, labels, marks and the selection memory.

#include "client/message_commands.h"
#include "client/message_resend.h"
#include "client/message_save.h"
#include "client/unsubscribe.h"
#include "client/viewer/view_message_window.h"

#include "client/client_commands.h"
#include "client/client_menus.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_clipboard.h"
#include "client/message_edit.h"
#include "client/mail_operations.h"
#include "client/message_move.h"
#include "client/folder_view/folder_rows.h"
#include "client/navigation_tree.h"
#include "client/spam_clauses.h"
#include "client/spam_lists.h"
#include "client/store/message_store.h"
#include "core/text/kx_codepage.h"
#include "files/paths/kx_narrow_path.h"
#include "client/spam_check.h"
#include "html/kx_html_text.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "system/input/kx_input.h"
#include "system/time/kx_ticks.h"
#include "system/shell/kx_shell.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace ostrel {

using namespace kx;

namespace {

// --- The hooks ---

const char* const BOX_INFORMATION = "Information";

// The icon "Information" shows a notice; any other an error.
void box_default(const char* title, const char* text, const char* icon)
{
    // A missing pane leaves the box without an owner window. A null icon counts as an error, since
    // only the exact text "Information" selects the notice style.
    WindowBase* owner = MailboxPane::active ? MailboxPane::active->host : nullptr;
    const bool notice = icon && std::string(icon) == BOX_INFORMATION;
    message_box(title ? title : "Error", text, notice ? MESSAGE_BOX_INFORMATION : MESSAGE_BOX_ERROR, owner, nullptr);
}
void confirmation_none(MailboxControl&, int) {}
void label_default(MailboxControl& folder)
{
    if (delete_ui().folder_changed)
        delete_ui().folder_changed(folder);
}
// With this default the context menu leaves out "Paste messages". Ctrl+V is not affected, because
// the paste command goes straight to paste_from_clipboard without asking this hook.
bool clipboard_files_none() { return false; }
void folder_open_default(const std::string& path) { (void)shell_open(String::from_cstr(path.c_str())); }

void outbox_send_default(Mailbox* mailbox) { (void)mailbox_send_all(mailbox); }

// Every slot starts filled and message_command_ui_set puts the default back for a null one, so the
// code below calls these hooks without testing them.
MessageCommandUi g_ui = {box_default,         confirmation_none,  label_default, clipboard_files_none,
                         folder_open_default, outbox_send_default};

// The messages whose reading confirmation was offered: one offer per
// message, however often its read state changes afterwards.
std::set<std::string> g_confirmed;

// Read-state changes are refused outside this window of time: before the client runs and once it
// has begun to close.
bool client_active()
{
    const EmailClient& c = email_client();
    return c.running && !c.closing;
}

int32_t setting_number(const char* key, int32_t fallback)
{
    const EmailClient& c = email_client();
    return c.settings ? c.settings->number(key) : fallback;
}

// The one bounds check the single-message functions rely on: a folder without a store, a negative
// index or one past the end gives null. The pointer goes into the store's own summary, so writing
// through it changes the folder's data.
EmailSummary* summary_of(MailboxControl& folder, int index)
{
    if (!folder.store || index < 0 || index >= folder.store->summaries.count)
        return nullptr;
    return folder.store->summaries.at(index);
}

// The length is tested together with the pointer because a String may hold no data at all, and
// building a std::string from a null pointer is undefined.
std::string utf8(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string(); }

// UTF-16 text (a decoded header) as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8_of_w(const String& w)
{
    String out;
    // 65001 is the code page number of UTF-8. A failed conversion gives an empty string, so
    // callers can't tell it from an empty header.
    return wide_string_to_multibyte(w, out, 65001, nullptr, 0) ? utf8(out) : std::string();
}

// Sets or clears bits of a summary and writes them into its record.
void flags_write(MailboxControl& folder, int index, uint32_t mask, bool on)
{
    // The index is not checked here, so callers must have a store and a valid index first. The
    // summary in memory and its stored record are changed with the same mask, which keeps them in
    // step and leaves the other bits alone: flags 5 with mask 4 switched off become 1.
    EmailSummary& s = *folder.store->summaries.at(index);
    s.flags = on ? (s.flags | mask) : (s.flags & ~mask);
    folder.store->summary_flags_update(index, mask, on);
}

// Must run after the summary was changed, because it reads the new flags. A folder that is not on
// screen needs no repaint and is skipped.
void viewer_repaint(MailboxControl& folder, int index)
{
    MailboxPane* pane = MailboxPane::active;
    if (!pane || pane->folder != &folder)
        return;
    // The table keeps its own "new" tick and bold state for each row, so both are set again from
    // the summary. The list takes the other path and is only redrawn.
    if (pane->table_active() && index >= 0 && index < pane->table.row_count()) {
        const EmailSummary* s = summary_of(folder, index);
        if (s) {
            (void)pane->table.cell_checked_set(index, TABLE_COLUMN_NEW, !(s->flags & SUMMARY_READ));
            (void)pane->table.row_bold_set(index, !(s->flags & SUMMARY_READ));
        }
        pane->table.invalidate();
        return;
    }
    pane->list.invalidate();
}

void confirmation_offer(MailboxControl& folder, int index)
{
    if (!folder.mailbox)
        return;
    // The message file itself is read, not the preview, because the changed message need not be
    // the one previewed. If it has no path or can't be read, nothing is offered and nothing is
    // remembered, so a later change can try again.
    const String path = folder.message_path(index);
    String text;
    if (path.length == 0 || folder.mailbox->message_file_read(path.data, text) != 0)
        return;
    // A request header that is present but blank names nobody to confirm to and counts as no
    // request.
    if (reading_confirmation_request(text).find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    // RFC 8098: at most one confirmation per message, however often its
    // read state changes.
    if (!g_confirmed.insert(utf8(path)).second)
        return;
    // The path is already in g_confirmed at this point, so a hook that changes the read state
    // itself does not lead to a second offer.
    g_ui.reading_confirmation(folder, index);
}

// --- The commands' availability ---

// Ids this module carries out; the rest of the message commands wait for
// their own parts of the client (shown disabled until then).
bool g_compose_commands = false;

// Decides both whether message_command accepts an id and whether the menu shows its entry enabled.
// A new command therefore needs a case here as well as in message_command, or it is refused before
// its case is reached.
bool handled_id(int32_t id)
{
    if (id >= COMMAND_COLOUR_FIRST && id <= COMMAND_COLOUR_LAST)
        return true;
    if (id == COMMAND_REPLY || id == COMMAND_REPLY_ALL || id == COMMAND_FORWARD)
        return g_compose_commands;
    // Asked afresh on each call, so Speak becomes available as soon as something fills the speech
    // slot and goes away with it.
    if (id == COMMAND_SPEAK)
        return dialog_slots().text_speak != nullptr;
    switch (id) {
    case COMMAND_OPEN_CONTAINING_FOLDER:
    case COMMAND_TRUST_SENDER:
    case COMMAND_CLAUSE_FROM_LIST:
    case COMMAND_TRUST_DOMAIN_FROM_LIST:
    case COMMAND_DELETE:
    case COMMAND_SHRED:
    case COMMAND_MOVE:
    case COMMAND_COPY:
    case COMMAND_PASTE:
    case COMMAND_VIEW:
    case COMMAND_FIND_RELATED:
    case COMMAND_UNSUBSCRIBE:
    case COMMAND_REFRESH_FOLDER:
    case COMMAND_SELECT_ALL:
    case COMMAND_ALL_READ:
    case COMMAND_EDIT:
    case COMMAND_SPAM_CHECK:
    case COMMAND_REDIRECT:
    case COMMAND_RESEND:
    case COMMAND_SAVE:
    case COMMAND_CONTEXT_MENU: return true;
    case COMMAND_RECOMPOSE: return g_compose_commands;
    default: return false;
    }
}

// Returns true so that a command handler can end with it: the key or menu choice was dealt with,
// even though only the box was shown. Callers that report success, such as colour_set, drop the
// result and return their own.
bool no_selection(const char* icon)
{
    g_ui.box("Error", "Please select an email first.", icon);
    return true;
}

const char* icon_of(int32_t id)
{
    switch (id) {
    case COMMAND_DELETE: return "Delete";
    case COMMAND_SHRED: return "Shred";
    case COMMAND_MOVE: return "Move";
    case COMMAND_COPY: return "Copy";
    default: return "Error";
    }
}

} // namespace

bool message_command_available(int32_t id) { return handled_id(id); }

void message_compose_commands_set(bool on) { g_compose_commands = on; }

const MessageCommandUi& message_command_ui() { return g_ui; }

// The old table is returned whole, so passing it back later restores the earlier hooks. Null
// members in the new one select the defaults.
MessageCommandUi message_command_ui_set(const MessageCommandUi& ui)
{
    const MessageCommandUi old = g_ui;
    g_ui.box = ui.box ? ui.box : box_default;
    g_ui.reading_confirmation = ui.reading_confirmation ? ui.reading_confirmation : confirmation_none;
    g_ui.label_update = ui.label_update ? ui.label_update : label_default;
    g_ui.clipboard_has_files = ui.clipboard_has_files ? ui.clipboard_has_files : clipboard_files_none;
    g_ui.folder_open = ui.folder_open ? ui.folder_open : folder_open_default;
    g_ui.outbox_send = ui.outbox_send ? ui.outbox_send : outbox_send_default;
    return old;
}

// --- Marks ---

std::string reading_confirmation_request(const String& message_text)
{
    // The order here is the order of the result. A message with several of these headers gives one
    // line for each, in this order and not in the message's own.
    static const char* const headers[] = {
        "Disposition-Notification-To", "Read-Receipt-To",
        "Delivery-Receipt-To",         "Return-Receipt-Requested",
        "Return-Receipt-To",           "Registered-Mail-Reply-Requested-By",
        "X-Confirm-Reading-To",
    };
    CrackedEmail message;
    String text = message_text;
    (void)message.crack(text);
    std::string out;
    for (const char* name : headers) {
        if (!message.header_exists(name))
            continue;
        if (!out.empty())
            out += "\r\n";
        out += utf8_of_w(message.header_get_decoded(name));
    }
    return out;
}

// Works on the whole set: after this, any message can be offered its confirmation once more.
void reading_confirmations_forget() { g_confirmed.clear(); }

bool read_state_set(MailboxControl& folder, int index, int mode)
{
    if (!client_active())
        return false;
    // MESSAGE_CURRENT stands for the previewed message and is resolved before the bounds check.
    // With no preview the index is out of range and summary_of refuses it.
    if (index == MESSAGE_CURRENT)
        index = folder.preview_index;
    EmailSummary* s = summary_of(folder, index);
    if (!s)
        return false;
    const bool was_read = (s->flags & SUMMARY_READ) != 0;
    // Any mode other than read or toggle means unread.
    const bool read = mode == READ_STATE_READ ? true : mode == READ_STATE_TOGGLE ? !was_read : false;
    // Without a real change nothing is written, repainted or offered, so callers may ask for the
    // same state repeatedly at no cost.
    if (read == was_read)
        return false;
    // The flag is written first because the repaint and the label hook that follow show what the
    // summary now says.
    flags_write(folder, index, SUMMARY_READ, read);
    viewer_repaint(folder, index);
    g_ui.label_update(folder);
    // Either direction: a message marked unread and read again still had
    // its one offer.
    confirmation_offer(folder, index);
    return true;
}

// The quiet counterpart of read_state_set: it offers no reading confirmation and does not look at
// whether the client is running.
bool unread_set(MailboxControl& folder, int index, bool unread)
{
    EmailSummary* s = summary_of(folder, index);
    // The left side is true when the message is unread now, so the comparison catches a request
    // for the state it already has.
    if (!s || ((s->flags & SUMMARY_READ) == 0) == unread)
        return false;
    flags_write(folder, index, SUMMARY_READ, !unread);
    viewer_repaint(folder, index);
    g_ui.label_update(folder);
    // Zero means that no timed marking is pending. Without this, mark_as_read_due could soon mark
    // read again the message that was just set unread.
    folder.preview_tick = 0;
    return true;
}

namespace {

// Shared by the replied and star marks. Unlike a read-state change it calls no label hook and
// offers no confirmation.
bool bit_toggle(MailboxControl& folder, int index, uint32_t bit)
{
    EmailSummary* s = summary_of(folder, index);
    if (!s)
        return false;
    flags_write(folder, index, bit, !(s->flags & bit));
    viewer_repaint(folder, index);
    return true;
}

} // namespace

bool replied_toggle(MailboxControl& folder, int index) { return bit_toggle(folder, index, SUMMARY_REPLIED); }
bool star_toggle(MailboxControl& folder, int index) { return bit_toggle(folder, index, SUMMARY_STARRED); }

bool replied_set(MailboxControl& folder, int index)
{
    EmailSummary* s = summary_of(folder, index);
    if (!s || (s->flags & SUMMARY_REPLIED))
        return false;
    // The flag is known to be clear here, so the toggle can only set it.
    return bit_toggle(folder, index, SUMMARY_REPLIED);
}

bool colour_set(MailboxControl& folder, const MessageSelection& selection, int n)
{
    // The range check protects the cast to uint8_t below and keeps the stored value a valid index
    // into MESSAGE_COLOURS.
    if (n < 0 || n >= MESSAGE_COLOUR_COUNT || !folder.store)
        return false;
    // The box is shown here and not in message_command, so each caller gets the notice for an
    // empty selection.
    if (selection.selected_count() == 0) {
        (void)no_selection("Color");
        return false;
    }
    for (int i = 0; i < folder.store->summaries.count; ++i) {
        if (!selection.is_selected(i))
            continue;
        folder.store->summaries.at(i)->colour = uint8_t(n);
        // Each changed record is rewritten at once, and messages outside the selection are not
        // touched.
        folder.store->summary_rewrite(i);
    }
    MailboxPane* pane = MailboxPane::active;
    // Both viewers are invalidated, whichever is showing, so this need not ask which one is
    // active.
    if (pane && pane->folder == &folder) {
        pane->list.invalidate();
        pane->table.invalidate();
    }
    return true;
}

bool all_read_set(MailboxControl& folder)
{
    if (!client_active() || !folder.store)
        return false;
    for (int i = 0; i < folder.store->summaries.count; ++i) {
        // The bits are set straight in memory and saved by the single summaries_write at the end,
        // instead of one record write for each message as read_state_set does. No reading
        // confirmation is offered on this path.
        folder.store->summaries.at(i)->flags |= SUMMARY_READ;
        viewer_repaint(folder, i);
    }
    g_ui.label_update(folder);
    // The result is that of the write. On a false the messages still show as read in memory.
    return folder.store->summaries_write();
}

bool mark_as_read_due(MailboxControl& folder, uint32_t now, const std::string& mark_as_read)
{
    // The tick doubles as the switch: zero means no previewed message is waiting to be marked.
    if (folder.preview_tick == 0)
        return false;
    const double seconds = std::strtod(mark_as_read.c_str(), nullptr);
    // The setting is in seconds and may have a fraction, so "2.5" gives 2500 ms. Zero and negative
    // values give no wait.
    const double wait = seconds > 0 ? seconds * 1000.0 : 0.0;
    // The subtraction is done in uint32_t so that it survives the tick counter's wrap. A preview
    // begun at 0xFFFFFF00 and checked at 0x00000100 has waited 0x200, that is 512 ms.
    if (double(uint32_t(now - folder.preview_tick)) < wait)
        return false;
    // Cleared before the marking, so each preview is handled once, even if the message turns out
    // to be read already.
    folder.preview_tick = 0;
    return read_state_set(folder, MESSAGE_CURRENT, READ_STATE_READ);
}

// Meant to be called again and again. It does nothing unless a folder is shown and the setting is
// on, and the waiting time is read from the settings on each call, so a change applies to a
// preview already waiting.
void message_commands_periodic()
{
    MailboxPane* pane = MailboxPane::active;
    const EmailClient& c = email_client();
    if (!pane || !pane->folder || !c.settings || !c.settings->checked("MarkAsReadUsed"))
        return;
    (void)mark_as_read_due(*pane->folder, tick_count(), utf8(c.settings->text("MarkAsRead")));
}

// --- Trusting ---

namespace {

// Changes A to Z only. Bytes above 127 stay as they are, so UTF-8 text is not damaged.
std::string lower_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The position comes from outside as a command's value, so it is checked against the list, and an
// empty entry counts as none. The pointer is valid only while folder.text_list is not changed.
const String* text_list_entry(const MailboxControl& folder, int position)
{
    if (position < 0 || size_t(position) >= folder.text_list.size() || folder.text_list[size_t(position)].length == 0)
        return nullptr;
    return &folder.text_list[size_t(position)];
}

// The From of the previewed message, decoded, as UTF-8; false without one.
bool previewed_sender(const MailboxPane& pane, std::string& from)
{
    // The sender comes from the preview's raw text and not from the summary, so all three are
    // needed: a folder, a current message and loaded text.
    if (!pane.folder || pane.current_index() < 0 || pane.preview.raw_text.length == 0)
        return false;
    CrackedEmail message;
    String text = pane.preview.raw_text;
    (void)message.crack(text);
    from = utf8_of_w(message.header_get_decoded("From"));
    return true;
}

} // namespace

bool trust_sender(MailboxPane& pane)
{
    std::string from;
    if (!previewed_sender(pane, from))
        return no_selection("Trust Sender");
    // This lower-case address is for the messages only. trusted_address_add gets the full decoded
    // From text and decides by itself.
    const std::string address = lower_ascii(utf8(email_address_of(String::from_cstr(from.c_str()))));
    const size_t at = address.rfind('@');
    char text[1024];
    switch (trusted_address_add(String::from_cstr(from.c_str()))) {
    case TRUSTED_ADDED:
        // The address is cut to 512 bytes, so it and the fixed text fit in the 1024-byte buffer
        // and the end of the sentence is not lost.
        std::snprintf(text, sizeof text,
                      "The sender \"%s\" is now whitelisted.  Messages from this sender will not be tested for "
                      "spam in the future.",
                      address.substr(0, 512).c_str());
        g_ui.box("Trust Sender", text, BOX_INFORMATION);
        // The list follows the messages that left Spam and Quarantine.
        g_ui.label_update(*pane.folder);
        return true;
    case TRUSTED_ALREADY: g_ui.box("Trust Sender", "The sender is already trusted.", BOX_INFORMATION); return false;
    case TRUSTED_DOMAIN_ALREADY:
        // The domain is what follows the last @, at most 255 bytes of it. Without an @ the quotes
        // stay empty.
        std::snprintf(text, sizeof text,
                      "The entire domain \"%s\" is already trusted.  Emails from this domain are not tested for spam.",
                      at == std::string::npos ? "" : address.substr(at + 1, 255).c_str());
        g_ui.box("Trust Sender", text, BOX_INFORMATION);
        return false;
    default: g_ui.box("Trust Sender", "The sender is not a valid email address.", "Error"); return false;
    }
}

bool text_list_clause(MailboxControl& folder, int position)
{
    // A missing or empty entry ends here without opening the clause dialog. Otherwise the entry
    // goes in as a domain to look for in the sender field.
    const String* entry = text_list_entry(folder, position);
    return entry && spam_clause_add_dialog(*entry, CLAUSE_HOW_DOMAIN, CLAUSE_WHERE_FROM);
}

bool text_list_domain_trust(MailboxControl& folder, int position)
{
    const String* entry = text_list_entry(folder, position);
    if (!entry)
        return false;
    // The list entry is a bare domain and is turned into the whole-domain form of the trusted
    // list: "Example.COM" is added as "*@example.com".
    const std::string domain = lower_ascii(utf8(*entry));
    // A domain already on the list counts as not added, so the label hook is called only after a
    // real change.
    const bool added = trusted_address_add(String::from_cstr(("*@" + domain).c_str())) == TRUSTED_ADDED;
    if (added)
        g_ui.label_update(folder);
    return added;
}

// Exchanges the contents of two summaries, so each message's flags, colour and marks go with it to
// its new place.
bool summaries_swap(MailboxControl& folder, int a, int b)
{
    if (!folder.store || a == b)
        return false;
    const int n = folder.store->summaries.count;
    if (a < 0 || b < 0 || a >= n || b >= n)
        return false;
    // The contents are swapped, not the pointers, so an EmailSummary pointer taken earlier now
    // shows the other message.
    std::swap(*folder.store->summaries.at(a), *folder.store->summaries.at(b));
    // The previewed message stays the one shown.
    if (folder.preview_index == a)
        folder.preview_index = b;
    else if (folder.preview_index == b)
        folder.preview_index = a;
    // The list viewer's rows point at summaries by index.
    MailboxPane* pane = MailboxPane::active;
    // Must come after the swap and the preview_index change, since the rows are rebuilt from both.
    if (pane && pane->folder == &folder)
        pane->rows_update(false);
    return folder.store->summaries_write();
}

namespace {

// Makes text harmless as HTML content and inside double-quoted attributes: "a<b&c" becomes
// "a&lt;b&amp;c". Going through it one character at a time means that the & of an inserted entity
// is not escaped again.
std::string html_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string preview_failure_html(const std::string& file_name, int code)
{
    // Both the file name and the error text are escaped, because a name with < or & in it would
    // otherwise be read as markup. A code without a text leaves the second line empty.
    const char* error = file_error_text(code);
    return "Failed to open email file: " + html_text(file_name) + "<br><br>\r\n" + html_text(error ? error : "");
}

// --- Selection memory ---

void selection_remember(MailboxControl& folder, const MessageSelection& selection)
{
    if (!folder.store)
        return;
    // Saves the selection as two flag bits in the summaries themselves, so the marks stay with
    // their messages when the order changes. No record is written here.
    const int current = selection.current_index();
    for (int i = 0; i < folder.store->summaries.count; ++i) {
        EmailSummary& s = *folder.store->summaries.at(i);
        // Old marks are removed from every summary first, otherwise messages selected at an
        // earlier call would come back too.
        s.flags &= ~(SUMMARY_SELECTED | SUMMARY_CURRENT);
        if (selection.is_selected(i))
            s.flags |= SUMMARY_SELECTED;
        if (i == current)
            s.flags |= SUMMARY_CURRENT;
    }
}

int selection_restore(const MailboxControl& folder, std::vector<int>& selected)
{
    // The caller's vector is emptied even when there is no store, so it never keeps indices from
    // another folder. Indices are added in ascending order.
    selected.clear();
    int current = -1;
    if (!folder.store)
        return -1;
    for (int i = 0; i < folder.store->summaries.count; ++i) {
        const uint32_t f = folder.store->summaries.at(i)->flags;
        if (f & SUMMARY_SELECTED)
            selected.push_back(i);
        // A later mark replaces an earlier one, and -1 is returned when no message has it. The
        // marks are only read; marks_clear removes them.
        if (f & SUMMARY_CURRENT)
            current = i;
    }
    return current;
}

void marks_clear(MailboxControl& folder)
{
    if (!folder.store)
        return;
    for (int i = 0; i < folder.store->summaries.count; ++i)
        folder.store->summaries.at(i)->flags &= ~(SUMMARY_SELECTED | SUMMARY_CURRENT);
}

// --- The context menu ---

std::vector<MessageMenuItem> message_menu_items(const MessageMenuState& x)
{
    // Builds the menu from the given state as plain data, and message_menu_fill turns that into a
    // real menu. An item with empty text is a separator, and an item with a submenu keeps the id
    // 0.
    std::vector<MessageMenuItem> out;
    // The target list is a parameter because the same helper fills the main menu and the "Color"
    // and "More" submenus.
    const auto add = [](std::vector<MessageMenuItem>& to, std::string text, int32_t id) {
        MessageMenuItem m;
        m.text = std::move(text);
        m.id = id;
        m.enabled = message_command_available(id);
        to.push_back(m);
    };
    // Adds nothing at the top of the menu or after another separator, so sections that turn out
    // empty leave no doubled lines.
    const auto separator = [&]() {
        if (!out.empty() && !out.back().text.empty())
            out.push_back(MessageMenuItem());
    };
    // The entry whose action the double click performs says so instead of
    // its key.
    const auto key = [&](int32_t dclick, const char* text, const char* shortcut) {
        // With Delete as the double-click action the entry reads "Delete\tDbl Click", otherwise
        // "Delete\tDel".
        return std::string(text) + "\t" + (x.dclick == dclick ? "Dbl Click" : shortcut);
    };
    const bool outbox = x.kind == FOLDER_KIND_OUTBOX, sent = x.kind == FOLDER_KIND_SENT;
    if (x.current) {
        MessageMenuItem colours;
        colours.text = "Color";
        for (int i = 0; i < MESSAGE_COLOUR_COUNT; ++i) {
            add(colours.submenu, MESSAGE_COLOURS[i].name, COMMAND_COLOUR_FIRST + i);
            // back() is the colour entry just added. The item ids run upward from
            // COMMAND_COLOUR_FIRST in table order, and message_command subtracts that value to get
            // the colour's index back.
            colours.submenu.back().swatch = MESSAGE_COLOURS[i].colour;
        }
        out.push_back(colours);
        add(out, "Copy\tCtrl+C", COMMAND_COPY);
        add(out, key(DCLICK_DELETE, "Delete", "Del"), COMMAND_DELETE);
        if (!outbox)
            add(out, "Forward\tCtrl+F", COMMAND_FORWARD);
        add(out, x.dclick == DCLICK_MOVE ? "Move to folder\tDbl Click" : "Move to folder", COMMAND_MOVE);
        if (outbox || sent)
            add(out, "Recompose", COMMAND_RECOMPOSE);
        add(out, "Redirect\tCtrl+D", COMMAND_REDIRECT);
        if (!outbox && !sent) {
            add(out, key(DCLICK_REPLY, "Reply", "Ctrl+R"), COMMAND_REPLY);
            add(out, key(DCLICK_REPLY_ALL, "Reply to all", "Ctrl+A"), COMMAND_REPLY_ALL);
        }
        if (sent)
            add(out, "Resend", COMMAND_RESEND);
        add(out, key(DCLICK_SAVE, "Save to file", "Ctrl+S"), COMMAND_SAVE);
        add(out, key(DCLICK_SHRED, "Shred", "Ctrl+Del"), COMMAND_SHRED);
        if (!outbox && !sent) {
            add(out, x.sender_trusted ? "Trust sender (already trusted)" : "Trust sender", COMMAND_TRUST_SENDER);
            // Set after add, which enables the entry by its command id alone and knows nothing of
            // this sender.
            if (x.sender_trusted)
                out.back().enabled = false;
        }
        if (x.list_unsubscribe)
            add(out, "Unsubscribe and delete\tAlt+End", COMMAND_UNSUBSCRIBE);
        add(out, x.dclick == DCLICK_VIEW ? "View\tDbl click" : "View", COMMAND_VIEW);
        MessageMenuItem more;
        more.text = "More";
        add(more.submenu, key(DCLICK_EDIT, "Edit", "Ctrl+E"), COMMAND_EDIT);
        add(more.submenu, "Find related emails", COMMAND_FIND_RELATED);
        if (!outbox && !sent)
            add(more.submenu, "Report phishing", COMMAND_REPORT_PHISHING);
        add(more.submenu, "Spam check\tCtrl+T", COMMAND_SPAM_CHECK);
        add(more.submenu, "Speak\tCtrl+Shift+Z", COMMAND_SPEAK);
        out.push_back(more);
        separator();
    }
    separator();
    if (x.kind == FOLDER_KIND_INBOX) {
        add(out, "Compose\tCtrl+N", COMMAND_COMPOSE_HERE);
        // Compose is not one of this module's commands, so add has marked it disabled. The general
        // command_available gives the real answer, as it does for the search entries below.
        out.back().enabled = command_available(COMMAND_COMPOSE_HERE);
    }
    if (x.list_viewer)
        add(out, "Mark all as read", COMMAND_ALL_READ);
    add(out, "Open containing folder", COMMAND_OPEN_CONTAINING_FOLDER);
    if (x.clipboard_files)
        add(out, "Paste messages\tCtrl+V", COMMAND_PASTE);
    add(out, "Refresh folder", COMMAND_REFRESH_FOLDER);
    if (x.message_count > 0) {
        // The search is the main window's (its own commands).
        add(out, "Search folder\tCtrl+F9", COMMAND_SEARCH_FOLDER);
        out.back().enabled = command_available(COMMAND_SEARCH_FOLDER);
        if (x.searched) {
            add(out, "Search/next\tF9", COMMAND_SEARCH_NEXT);
            out.back().enabled = command_available(COMMAND_SEARCH_NEXT);
            add(out, "Search/previous\tShift+F9", COMMAND_SEARCH_PREVIOUS);
            out.back().enabled = command_available(COMMAND_SEARCH_PREVIOUS);
        }
    }
    // The last entry before this is always a real one, so the returned list ends with a separator.
    separator();
    return out;
}

void message_menu_fill(Menu& menu, const std::vector<MessageMenuItem>& items)
{
    // Calls itself for submenus, in the same order as the items. An entry the menu refuses to
    // create is passed over and the rest still go in.
    for (const MessageMenuItem& m : items) {
        if (m.text.empty()) {
            menu.separator_add();
            continue;
        }
        // Id 0 marks an entry that opens a submenu, so a command must have a nonzero id to become
        // a normal option.
        if (!m.submenu.empty() || m.id == 0) {
            Menu* sub = menu.submenu_add(m.text.c_str(), nullptr, 0);
            if (sub)
                message_menu_fill(*sub, m.submenu);
            continue;
        }
        MenuOption* o = menu.command_option_add(m.text.c_str(), m.id, 0);
        if (!o)
            continue;
        if (m.swatch != MESSAGE_COLOUR_NONE)
            o->swatch = m.swatch;
        // Enabling works by command id and not by the option just made, so the option must already
        // be in the menu.
        if (!m.enabled)
            (void)menu.option_enabled_set(m.id, false);
    }
}

MessageMenuState message_menu_state(const MailboxPane& pane, bool list_viewer)
{
    MessageMenuState x;
    const MailboxControl* f = pane.folder;
    if (!f)
        return x;
    // A folder with a parent is nested whatever its own kind says, so it gets the entries of an
    // ordinary folder and not those of the Inbox, Outbox or Sent.
    x.kind = f->parent ? FOLDER_KIND_NESTED : f->kind;
    const int current = pane.current_index();
    // The current index is checked against the store because the summaries are read with it
    // further down. The sender and unsubscribe fields keep their defaults when this is false.
    x.current = f->store && current >= 0 && current < f->store->summaries.count;
    x.dclick = setting_number("DClick", 0);
    x.list_viewer = list_viewer;
    x.clipboard_files = g_ui.clipboard_has_files();
    x.message_count = f->message_count();
    if (x.current) {
        const std::string from = utf8_of_w(f->store->summaries.at(current)->from_text());
        x.sender_trusted = trusted_address_is(String::from_cstr(from.c_str()));
        // The header is the previewed message's; the preview may still show
        // another one while the current row has just changed.
        x.list_unsubscribe = f->preview_index == current && pane.preview.raw_text.length > 0 &&
                             raw_header_exists(pane.preview.raw_text, "List-Unsubscribe");
    }
    return x;
}

// --- Keys ---

int32_t message_key_command(uint32_t key, uint32_t modifiers, bool inbox)
{
    // Other modifier bits are masked out first, so that the exact comparisons below look at Shift,
    // Ctrl and Alt alone.
    const uint32_t mods = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    if (key == KEY_DELETE && mods == 0)
        return COMMAND_DELETE;
    if (key == KEY_DELETE && mods == KEY_MOD_CTRL)
        return COMMAND_SHRED;
    // Ctrl+Shift+Z reads the message aloud (Z or its control code).
    if (mods == (KEY_MOD_CTRL | KEY_MOD_SHIFT) && (key == 'Z' || key == 'z' || key == 26))
        return COMMAND_SPEAK;
    // Anything but Ctrl alone is not a message key. Ctrl+Shift+C, for example, gives 0 and is left
    // to others.
    if (mods != KEY_MOD_CTRL)
        return 0;
    // Brings the three forms of a letter together: 'c' (99) becomes 67 by subtracting 32, the
    // control code 3 becomes 67 by adding 64, and 'C' is 67 already.
    uint32_t c = key;
    if (c >= 'a' && c <= 'z')
        c -= 32;
    // Ctrl with a letter arrives as the letter or as its control code.
    if (c >= 1 && c <= 26)
        c += 'A' - 1;
    switch (c) {
    case 'A': return COMMAND_REPLY_ALL;
    case 'C': return COMMAND_COPY;
    case 'D': return COMMAND_REDIRECT;
    case 'E': return COMMAND_EDIT;
    case 'F': return COMMAND_FORWARD;
    // -1 differs from 0: the key is known but must do nothing here. message_key_input swallows it,
    // while 0 lets the key go on.
    case 'N': return inbox ? COMMAND_COMPOSE_HERE : -1;
    case 'R': return COMMAND_REPLY;
    case 'S': return COMMAND_SAVE;
    case 'T': return COMMAND_SPAM_CHECK;
    case 'V': return COMMAND_PASTE;
    default: return 0;
    }
}

// --- The pane's selection ---

namespace {

std::vector<int> pane_selected(const MailboxPane& pane)
{
    std::vector<int> out;
    const MailboxControl* f = pane.folder;
    // Goes through all messages by index and not by row, so the result is ascending and means the
    // same for both viewers.
    const int n = f ? f->message_count() : 0;
    for (int i = 0; i < n; ++i)
        if (pane_is_selected(pane, i))
            out.push_back(i);
    return out;
}

} // namespace

// Takes a snapshot of the pane's selection. Later clicks in the pane don't change it, so a command
// makes a new one each time it runs.
PaneSelection::PaneSelection(MailboxPane& pane)
    : IndexSelection(pane.folder ? pane.folder->message_count() : 0, pane_selected(pane), pane.current_index()),
      pane_(pane)
{
}

int PaneSelection::row_of(int index) const
{
    if (!pane_.folder)
        return -1;
    // In the table a row number is the message index. In the list the two can differ, so the
    // folder translates.
    return pane_.table_active() ? index : pane_.folder->row_of(index);
}

void PaneSelection::row_select(int row)
{
    // The snapshot is updated first, then the pane, so both agree on the row after a removal.
    IndexSelection::row_select(row);
    if (!pane_.folder)
        return;
    // The rows are rebuilt before the row is translated, because after a removal the old rows
    // would lead to the wrong message. A row without a message clears the selection instead.
    pane_.rows_update(false);
    const int index = pane_.table_active() ? row : pane_.folder->summary_at_row(row);
    if (index < 0) {
        pane_selection_clear(pane_);
        return;
    }
    (void)pane_select_only(pane_, index);
}

void PaneSelection::preview_clear()
{
    IndexSelection::preview_clear();
    // An index of -1 empties the preview, so the pane does not go on showing a message that is
    // being removed.
    if (pane_.folder)
        pane_.folder->preview_update(-1, pane_.shown);
}

bool PaneSelection::has_focus() const
{
    const Control* c = pane_.table_active() ? static_cast<const Control*>(&pane_.table) : &pane_.list;
    return c->flag_test(CONTROL_FOCUSED);
}

bool pane_is_selected(const MailboxPane& pane, int index)
{
    const MailboxControl* f = pane.folder;
    if (!f || index < 0 || index >= f->message_count())
        return false;
    if (pane.table_active())
        return pane.table.row_selected_get(index);
    const int r = f->row_of(index);
    // The list keeps the selection in its entries, so the message is first translated to its row.
    // A message without a row counts as not selected.
    return r >= 0 && pane.list.valid_index(r) && pane.list.entries[size_t(r)].selected();
}

// Changes this one mark only. The current row and the preview stay, so a caller that changes
// several messages calls commands_update once at the end.
void pane_select_set(MailboxPane& pane, int index, bool on)
{
    MailboxControl* f = pane.folder;
    if (!f || index < 0 || index >= f->message_count())
        return;
    if (pane.table_active()) {
        (void)pane.table.row_selected_set(index, on);
        pane.table.invalidate();
        return;
    }
    const int r = f->row_of(index);
    if (r < 0 || !pane.list.valid_index(r))
        return;
    ListboxEntry& e = pane.list.entries[size_t(r)];
    e.entry_flags = on ? (e.entry_flags | LIST_ENTRY_SELECTED) : (e.entry_flags & ~LIST_ENTRY_SELECTED);
    pane.list.invalidate();
}

// Removes the marks but keeps the current row and the preview; pane_selection_clear drops those as
// well.
void pane_deselect_all(MailboxPane& pane)
{
    if (pane.table_active())
        (void)pane.table.rows_select_all(false, false);
    else
        (void)pane.list.selection_clear(0);
    pane.list.invalidate();
    pane.table.invalidate();
}

void pane_selection_clear(MailboxPane& pane)
{
    pane_deselect_all(pane);
    // The current row goes too, otherwise current_index would still name a message after the
    // selection was cleared.
    if (pane.table_active())
        pane.table.current_row_clear();
    else
        pane.list.selected = -1;
    if (pane.folder)
        pane.folder->preview_update(-1, pane.shown);
    pane.commands_update();
}

bool pane_select_only(MailboxPane& pane, int index)
{
    MailboxControl* f = pane.folder;
    if (!f || index < 0 || index >= f->message_count())
        return false;
    const int row = pane.table_active() ? index : f->row_of(index);
    // Tested before anything is deselected, so a message that has no row leaves the present
    // selection as it was.
    if (row < 0)
        return false;
    pane_deselect_all(pane);
    if (pane.table_active()) {
        (void)pane.table.row_selected_set(row, true);
        (void)pane.table.current_cell_set(row, TABLE_COLUMN_SUBJECT, 0);
        (void)pane.table.current_row_show(0);
    } else {
        (void)pane.list.select(row, LIST_EVENT_PROGRAM);
        // pane_is_selected reads this flag and not the list's current row, so the message must
        // carry it to count as selected.
        pane.list.entries[size_t(row)].entry_flags |= LIST_ENTRY_SELECTED;
        pane.list.selection_show();
    }
    // The preview follows (leaving the previous message first).
    pane.selection_changed();
    return true;
}

// --- The handler ---

void double_click_action(MailboxPane& pane)
{
    MailboxControl* f = pane.folder;
    if (!f)
        return;
    // Most actions go through message_command and so share its checks: a reply does nothing while
    // the compose commands are switched off. An unknown value, or no setting at all, opens the
    // message.
    switch (setting_number("DClick", 0)) {
    case DCLICK_REPLY: (void)message_command(pane, COMMAND_REPLY, 0); break;
    case DCLICK_REPLY_ALL: (void)message_command(pane, COMMAND_REPLY_ALL, 0); break;
    case DCLICK_MOVE: (void)message_command(pane, COMMAND_MOVE, 0); break;
    case DCLICK_EDIT: (void)message_command(pane, COMMAND_EDIT, 0); break;
    case DCLICK_TOGGLE_READ: (void)read_state_set(*f, pane.current_index(), READ_STATE_TOGGLE); break;
    case DCLICK_SAVE: (void)message_command(pane, COMMAND_SAVE, 0); break;
    case DCLICK_DELETE: {
        PaneSelection selection(pane);
        (void)selected_delete(*f, selection, REMOVE_TO_TRASH);
        break;
    }
    case DCLICK_SHRED: {
        // The double click shreds without the Shred command's question.
        PaneSelection selection(pane);
        (void)selected_delete(*f, selection, REMOVE_SHRED);
        break;
    }
    default: view_message_open(*f, pane.current_index()); break;
    }
}

namespace {

// The previewed message as it reads: its plain-text body, else the text of
// its HTML body. False when no message is previewed or it has neither.
bool previewed_text(MailboxPane& pane, String& wide)
{
    if (!pane.folder || pane.current_index() < 0 || pane.preview.raw_text.length == 0)
        return false;
    // The raw text is parsed again here, and text that can't be parsed gives false.
    CrackedEmail m;
    if (!m.crack(pane.preview.raw_text))
        return false;
    // A text part that exists but can't be read does not end the search; the HTML body is tried
    // next.
    if (m.has_text_content() && m.text_get(wide))
        return true;
    String html;
    if (m.html_get_wide(html) && html.length > 0) {
        html_to_text(html, wide, 1200, 1200, HTML_TO_TEXT_NO_WRAP, HTML_TO_TEXT_NO_LINK_TARGETS);
        return true;
    }
    return false;
}

// Ctrl+T: the previewed message scored afresh, shown in its window.
void previewed_spam_check(MailboxPane& pane)
{
    if (!pane.folder || pane.current_index() < 0 || pane.preview.raw_text.length == 0) {
        (void)no_selection("Spam Check");
        return;
    }
    // The check gets the parsed message and the raw text of the same preview, along with the
    // mailbox the folder belongs to.
    spam_check_run(pane.host, pane.preview.message, pane.preview.raw_text, pane.folder->mailbox);
}

void previewed_speak(MailboxPane& pane)
{
    // The slot is read once into a local, so the function tested is the one called.
    const auto speak = dialog_slots().text_speak;
    String text;
    if (!speak || !previewed_text(pane, text)) {
        (void)no_selection("Error");
        return;
    }
    speak(pane.host, text, true);
}

} // namespace

// Carries out one command on the pane's folder. False means that the id is not handled here and
// the caller may try elsewhere; a command that found nothing selected still returns true. value is
// used only by the two commands that take a position in the text list.
bool message_command(MailboxPane& pane, int32_t id, int32_t value)
{
    MailboxControl* f = pane.folder;
    // Ids refused here include the compose commands while they are switched off, so their cases
    // below don't run.
    if (!f || !handled_id(id))
        return false;
    if (id >= COMMAND_COLOUR_FIRST && id <= COMMAND_COLOUR_LAST) {
        PaneSelection selection(pane);
        (void)colour_set(*f, selection, id - COMMAND_COLOUR_FIRST);
        return true;
    }
    switch (id) {
    case COMMAND_REPLY:
    case COMMAND_REPLY_ALL: (void)message_reply(pane, id == COMMAND_REPLY_ALL); return true;
    case COMMAND_FORWARD: (void)message_forward(pane); return true;
    case COMMAND_SPEAK: previewed_speak(pane); return true;
    case COMMAND_SPAM_CHECK: previewed_spam_check(pane); return true;
    case COMMAND_TRUST_SENDER: (void)trust_sender(pane); return true;
    case COMMAND_CLAUSE_FROM_LIST: (void)text_list_clause(*f, value); return true;
    case COMMAND_TRUST_DOMAIN_FROM_LIST: (void)text_list_domain_trust(*f, value); return true;
    case COMMAND_OPEN_CONTAINING_FOLDER:
        // A locked mailbox shows nothing of its folders.
        if (!f->mailbox_locked())
            g_ui.folder_open(utf8(f->folder_absolute()));
        return true;
    case COMMAND_DELETE:
    case COMMAND_SHRED:
    case COMMAND_MOVE: {
        PaneSelection selection(pane);
        if (selection.selected_count() == 0)
            return no_selection(icon_of(id));
        // Move is tested first, so a held Shift does not affect it. For Delete a held Shift leads
        // to the shred command instead of the Trash.
        if (id == COMMAND_MOVE)
            (void)move_command(*f, selection);
        else if (id == COMMAND_SHRED || shift_key_down())
            (void)shred_command(*f, selection);
        else
            (void)selected_delete(*f, selection, REMOVE_TO_TRASH);
        pane.commands_update();
        return true;
    }
    case COMMAND_COPY: {
        PaneSelection selection(pane);
        if (selection.selected_count() == 0)
            return no_selection(icon_of(id));
        (void)copy_to_clipboard(*f, selection);
        return true;
    }
    case COMMAND_PASTE: {
        // Covers both 0, when no file was accepted, and -1, when there were none to paste. The
        // selection then stays as it is.
        if (paste_from_clipboard(*f) <= 0)
            return true;
        // The pasted messages carry the selected mark: they become the
        // selection, the first of them current.
        std::vector<int> selected;
        (void)selection_restore(*f, selected);
        // Must come before the loop: pane_select_only removes all marks and moves the preview, so
        // run afterwards it would undo them.
        if (!selected.empty())
            (void)pane_select_only(pane, selected.front());
        for (const int i : selected)
            pane_select_set(pane, i, true);
        pane.commands_update();
        return true;
    }
    case COMMAND_VIEW: {
        const int current = pane.current_index();
        if (current < 0)
            return no_selection("View");
        view_message_open(*f, current);
        return true;
    }
    case COMMAND_UNSUBSCRIBE: return unsubscribe_command(pane);
    case COMMAND_RESEND:
    case COMMAND_REDIRECT:
    case COMMAND_SAVE:
    case COMMAND_RECOMPOSE: {
        PaneSelection selection(pane);
        if (id == COMMAND_SAVE)
            (void)selected_save(*f, selection);
        else if (id == COMMAND_RESEND)
            (void)resend_command(*f, selection);
        else if (id == COMMAND_REDIRECT)
            (void)redirect_command(*f, selection);
        else
            (void)recompose_command(*f, selection);
        pane.commands_update();
        return true;
    }
    case COMMAND_FIND_RELATED: {
        const int current = pane.current_index();
        if (current < 0)
            return no_selection("Find Related");
        const int32_t handed = view_message_window_open(pane.host, *f, current, true);
        // The window returns the id of a command it leaves to the pane, or 0. The pane may show
        // another folder by then, and the command would act on the wrong messages, so it runs only
        // if the folder is still the same.
        if (handed != 0 && pane.folder == f)
            (void)message_command(pane, handed, 0);
        return true;
    }
    case COMMAND_REFRESH_FOLDER:
        if (f->store) {
            (void)f->store->populate(true);
            pane.rows_update(true);
        }
        return true;
    case COMMAND_SELECT_ALL:
        // Marks every message but leaves the current one and its preview alone, so nothing is
        // loaded for each message passed.
        for (int i = 0; i < f->message_count(); ++i)
            pane_select_set(pane, i, true);
        pane.commands_update();
        return true;
    case COMMAND_ALL_READ: (void)all_read_set(*f); return true;
    case COMMAND_EDIT:
        // "Edit" (Ctrl+E and the menu's entry): the current message in the
        // text editor; without one there is nothing to edit.
        if (pane.current_index() < 0)
            return no_selection("Edit");
        (void)message_edit(pane);
        return true;
    case COMMAND_CONTEXT_MENU: {
        // The two viewers have different types, so both are cast to their common base before one
        // is chosen.
        Control& viewer = pane.table_active() ? static_cast<Control&>(pane.table) : static_cast<Control&>(pane.list);
        const int32_t at = int32_t(0x80000000u);
        (void)viewer.context_menu_show(at, 0, at, at, 0);
        return true;
    }
    default: return false;
    }
}

bool message_key_input(MailboxPane& pane, uint32_t key, uint32_t modifiers)
{
    if (!pane.folder)
        return false;
    // Zero passes the key on to others, a negative id swallows it, and a positive id is a command
    // to run.
    const int32_t id = message_key_command(key, modifiers, pane.folder->is_inbox());
    if (id == 0)
        return false;
    if (id < 0)
        return true; // Ctrl+N outside the Inbox: swallowed
    // Delete is handled here because message_command would look at the Shift key and might shred.
    if (id == COMMAND_DELETE) {
        // Del alone always goes to the Trash (Shift is not asked here).
        PaneSelection selection(pane);
        if (selection.selected_count() == 0)
            return no_selection("Delete");
        (void)selected_delete(*pane.folder, selection, REMOVE_TO_TRASH);
        pane.commands_update();
        return true;
    }
    // Ctrl+N in the Inbox takes the path below: handled_id does not list the compose command, so
    // message_command returns false and the main window gets it. The key counts as used either
    // way.
    if (message_command(pane, id, 0))
        return true;
    // Commands that are not this folder's (compose) go to the main window.
    return main_command_dispatch(id, 0) || true;
}

// --- Start-up ---

namespace {

bool folder_handler(MailboxControl* folder, int32_t id, int32_t value)
{
    MailboxPane* pane = MailboxPane::active;
    // The commands read the pane's selection and preview, so a request for a folder that is not
    // shown is refused.
    if (!pane || pane->folder != folder)
        return false;
    return message_command(*pane, id, value);
}

void mark_read_hook(MailboxControl& folder, int index) { (void)read_state_set(folder, index, READ_STATE_READ); }

MarkAsRead mark_rule_hook()
{
    const EmailClient& c = email_client();
    // Without settings, or with the option off, messages are not marked by this rule at all. Any
    // text other than exactly "(on leave)" means a waiting time.
    if (!c.settings || !c.settings->checked("MarkAsReadUsed"))
        return MarkAsRead::never;
    const String text = c.settings->text("MarkAsRead");
    return utf8(text) == "(on leave)" ? MarkAsRead::on_leave : MarkAsRead::after_time;
}

// Points to the variable in message_commands_install that holds the earlier hook. Both pointers
// are tested before the call, since there may have been no earlier hook.
void (**g_previous_changed)(MailboxControl&) = nullptr;
MenuContextFillFn g_previous_fill = nullptr;

// The menu bar and the toolbar follow the shown folder's selection as its
// list's context menu does.
void menu_context_fill(MenuContext& x)
{
    // The earlier filler runs first, so the fields set below replace its values and the others are
    // kept.
    if (g_previous_fill)
        g_previous_fill(x);
    const MailboxPane* pane = MailboxPane::active;
    if (!pane || !pane->folder)
        return;
    // When the main window's current folder is not the one in the pane, the context stays as the
    // earlier filler left it, so the menus don't show the state of another folder.
    if (CommandHost* host = command_host(); host && host->folder_current() != pane->folder)
        return;
    const MessageMenuState s = message_menu_state(*pane, !pane->table_active());
    // Either a current message or any selected one is enough. The sender and unsubscribe fields
    // need the current one, because they describe a single message.
    x.message_selected = s.current || pane->selected_count() > 0;
    x.sender_trusted = s.current && s.sender_trusted;
    x.list_unsubscribe = s.list_unsubscribe;
    x.search_active = pane->folder->search_position != FOLDER_SEARCH_NONE;
}

void pane_folder_changed(MailboxControl& folder)
{
    // The earlier hook runs for every folder, shown or not. The rows are rebuilt afterwards and
    // only for the folder on screen.
    if (g_previous_changed && *g_previous_changed)
        (*g_previous_changed)(folder);
    MailboxPane* pane = MailboxPane::active;
    if (pane && pane->folder == &folder) {
        pane->rows_update(true);
        pane->commands_update();
    }
}

} // namespace

void message_commands_install()
{
    // Decrypted copies an earlier run put on the clipboard.
    message_clipboard_sweep();
    (void)folder_command_handler_set(folder_handler);
    (void)folder_command_available_set(message_command_available);
    message_menu_context_install();
    // The setter hands back the hooks in force, so an empty set is put in for a moment to read
    // them. They go back with only the two mark hooks replaced.
    PreviewHooks h = preview_hooks_set(PreviewHooks());
    h.mark_read = mark_read_hook;
    h.mark_rule = mark_rule_hook;
    (void)preview_hooks_set(h);
    // The pane's list follows a delete; the previous hook still runs.
    static void (*previous)(MailboxControl&) = nullptr;
    DeleteUi ui = delete_ui();
    // On a second install our own hook is already in place. Storing it as the previous one would
    // make pane_folder_changed call itself without end, so the earlier value is kept.
    if (ui.folder_changed != pane_folder_changed)
        previous = ui.folder_changed;
    ui.folder_changed = pane_folder_changed;
    g_previous_changed = &previous;
    (void)delete_ui_set(ui);
}

void message_menu_context_install()
{
    // May be called more than once: the old filler is kept only when it is not menu_context_fill
    // itself, which would otherwise call itself without end.
    if (MenuContextFillFn old = menu_context_fill_set(menu_context_fill); old != menu_context_fill)
        g_previous_fill = old;
}

} // namespace ostrel
