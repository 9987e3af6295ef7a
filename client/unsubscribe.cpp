// Unsubscribe and delete.

#include "client/unsubscribe.h"

#include "client/compose/compose_command.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_commands.h"
#include "client/message_delete.h"
#include "client/viewer/email_display.h"
#include "client/browser/html_save_trust.h"
#include "controls/windows/kx_message_window.h"
#include "core/time/kx_date.h"
#include "html/kx_html_strip.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "net/kx_http_request.h"
#include "platform/text/pf_text_string.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <memory>

namespace ostrel {

namespace {

const char* const k_title = "Unsubscribe And Delete";

// The length is tested first, so data is not touched for an empty string. Copying by length keeps
// zero bytes inside the text.
std::string std_of(const kx::String& s)
{
    return s.length > 0 ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

kx::String bytes(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

bool box_default(kx::WindowBase* owner, const char* text, const std::string& detail, const char* delete_tip)
{
    kx::MessageWindow w;
    if (delete_tip)
        (void)w.button_add("Delete", delete_tip, nullptr, nullptr);
    (void)w.ok_button_add();
    std::string all = text;
    if (!detail.empty())
        all += "\r\n\r\n" + detail;
    const int r = w.run(owner, k_title, all.c_str(), kx::MESSAGE_BOX_INFORMATION | kx::MESSAGE_BOX_CANCELLABLE);
    // "Delete" is added before OK, so it has index 0. Without a tip there is no such button and
    // index 0 is OK, which is why delete_tip is tested as well.
    return delete_tip && r == 0;
}

int http_get_default(const std::string& url, kx::String& page)
{
    return kx::http_request(&page, 0, kx::String::from_cstr(url.c_str()), nullptr, nullptr);
}

// The page, cleaned of everything active and remote, in a window of its
// own whose HTML view loads nothing from outside.
class UnsubscribePageWindow : public kx::WindowBase {
public:
    HtmlViewControl view;
    UnsubscribePageWindow()
    {
        title_w.clear();
        title_w.append_cstr_w(u"Unsubscribe And Delete");
        size_fraction_set(0.6);
    }
    // Detaches the view's window while the view is still whole; the member itself is destroyed
    // only after this body.
    ~UnsubscribePageWindow() override { view.window_detach(); }
    void layout() override
    {
        kx::WindowBase::layout();
        // Without a window there is no client area to measure, so a layout that runs too early
        // leaves the view alone.
        if (hwnd)
            view.rect_set(client_rect_logical_get());
    }
};

void page_default(kx::WindowBase* owner, const kx::String& html)
{
    // Null when the window could not be set up; then no page is shown and the caller carries on.
    // The window is destroyed when run returns.
    std::unique_ptr<kx::WindowBase> w = unsubscribe_page_window(owner, html);
    if (w)
        (void)w->run();
}

bool queue_default(Mailbox* mailbox, kx::String& text)
{
    // The result covers the queuing alone: once the message is in the Outbox this returns true,
    // whatever becomes of the sending started below.
    if (!compose_outbox_queue(mailbox, text, nullptr, true))
        return false;
    message_command_ui().outbox_send(mailbox);
    return true;
}

// Every entry is always filled, so the calls through g_ui need no null check; unsubscribe_ui_set
// keeps it that way.
UnsubscribeUi g_ui = {box_default, http_get_default, page_default, queue_default};

// Only s is folded to lower case, so the prefix must be given in lower case: "MAILTO:x" begins
// with "mailto:". An s shorter than the prefix does not match.
bool begins_with_i(const std::string& s, const char* prefix)
{
    for (size_t i = 0; prefix[i]; i++) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string trimmed(const std::string& s)
{
    // The text kept is the range from a up to, but not including, b. For a string of blanks a runs
    // up to b and the result is empty.
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

bool message_delete(MailboxControl& folder, int index)
{
    return message_remove(folder, index, REMOVE_TO_TRASH, 0, nullptr);
}

} // namespace

std::unique_ptr<kx::WindowBase> unsubscribe_page_window(kx::WindowBase* owner, const kx::String& html)
{
    auto w = std::make_unique<UnsubscribePageWindow>();
    // Asks the owner for its topmost modal window to use as parent, and falls back on the owner
    // itself, which may be null.
    kx::WindowBase* top = owner ? owner->modal_topmost_get() : nullptr;
    w->parent = top ? top : owner;
    if (!w->style_set(2111))
        return nullptr;
    const kx::Size area = w->work_area_size_get();
    if (area.width > 0 && area.height > 0) {
        // Six tenths of the work area, centred: in 1000 by 800 the window is 600 by 480, from
        // (200, 160) to (800, 640).
        const int ww = area.width * 6 / 10, hh = area.height * 6 / 10;
        w->rect_set(kx::Rect((area.width - ww) / 2, (area.height - hh) / 2, (area.width + ww) / 2, (area.height + hh) / 2));
    }
    w->view.parent_set(w.get());
    (void)w->view.ensure_created();
    // Restricted mode and the missing trust must be in force before html_set below, so that the
    // page is already loaded under them.
    w->view.restricted_mode_set();
    w->view.host().content_trust_set(false);
    // Cleaned by the allow-list of an untrusted message: no script, frame,
    // object or picture from outside is left to load.
    (void)w->view.html_set(email_html_document(html, EMAIL_STRIP_UNTRUSTED | kx::HTML_STRIP_REMOTE_CONTENT, {}));
    w->view.shown_set(true);
    w->shown_set(true);
    w->layout();
    return w;
}

UnsubscribeUi unsubscribe_ui_set(const UnsubscribeUi& ui)
{
    // The hooks in force until now are returned, so a caller can put them back later. A null
    // member of ui selects the default, so an empty UnsubscribeUi resets them all.
    const UnsubscribeUi old = g_ui;
    g_ui.box = ui.box ? ui.box : box_default;
    g_ui.http_get = ui.http_get ? ui.http_get : http_get_default;
    g_ui.page = ui.page ? ui.page : page_default;
    g_ui.queue = ui.queue ? ui.queue : queue_default;
    return old;
}

std::vector<std::string> unsubscribe_items(const std::string& header)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= so that the piece after the last comma gets its turn, even an empty one. For
    // "<x>, <y>," the starts are 0, 4 and 9; the piece at 9 is empty and dropped, and the next
    // start, 10, ends the loop.
    while (start <= header.size()) {
        size_t comma = header.find(',', start);
        if (comma == std::string::npos)
            comma = header.size();
        std::string item;
        for (char c : trimmed(header.substr(start, comma - start)))
            if (c != '<' && c != '>')
                item += c;
        // Trimmed again because blanks may have stood inside the brackets: "< x >" has become " x
        // " by now.
        item = trimmed(item);
        if (!item.empty())
            out.push_back(item);
        start = comma + 1;
    }
    return out;
}

kx::String unsubscribe_message(const std::string& from, const std::string& to, const std::string& subject)
{
    kx::Email email;
    email.from = bytes(from);
    email.to = bytes(to);
    email.recipient_add(bytes(to));
    email.subject = bytes(subject);
    email.text = bytes("remove");
    email.text_charset = kx::String::from_cstr("us-ascii");
    // An empty string stands for failure; unsubscribe_and_delete tests the length before it queues
    // anything.
    if (!email.mime_build())
        return kx::String();
    return email.mime;
}

// Tries the links first, then one mail address, and deletes the message at once on success. After
// a failure it is deleted only if the user presses "Delete" in the box.
UnsubscribeResult unsubscribe_and_delete(kx::WindowBase* owner, MailboxControl& folder, int index,
                                         const kx::String& text)
{
    UnsubscribeResult r;
    kx::CrackedEmail message;
    // The text is the caller's and const, so the parser gets a copy to work on.
    kx::String cracked = text;
    (void)message.crack(cracked);
    const std::string header = trimmed(std_of(message.header_get("List-Unsubscribe")));
    if (header.empty()) {
        r.outcome = UNSUBSCRIBE_NO_METHOD;
        if (g_ui.box(owner, "Unsubscribe is not available because this email lacks a List-Unsubscribe header.", "",
                     "Delete the email."))
            r.deleted = message_delete(folder, index);
        return r;
    }
    std::vector<std::string> items = unsubscribe_items(header);
    // Stays at this value as long as nothing could be tried. A link that fails turns it into
    // UNSUBSCRIBE_FAILED, and a mail queued afterwards still turns that into UNSUBSCRIBE_DONE.
    r.outcome = UNSUBSCRIBE_NO_METHOD;
    // The web links, in order.
    for (auto it = items.begin(); it != items.end();) {
        if (!begins_with_i(*it, "http://") && !begins_with_i(*it, "https://")) {
            ++it;
            continue;
        }
        kx::String page;
        const int status = g_ui.http_get(*it, page);
        if (status >= 200 && status <= 299) {
            // The default hook runs the window modally, so the message is deleted only after the
            // page has been closed. No box follows on this path.
            g_ui.page(owner, page);
            r.page_shown = true;
            r.outcome = UNSUBSCRIBE_DONE;
            r.deleted = message_delete(folder, index);
            return r;
        }
        r.outcome = UNSUBSCRIBE_FAILED;
        // A failed link is taken out so that the mail loop below does not see it: a URL with an
        // "@" in it could pass for an address there. erase returns the next item, so the iterator
        // is not advanced.
        it = items.erase(it);
    }
    // The mail addresses: the first that parses.
    for (const std::string& item : items) {
        // Seven is the length of "mailto:". An item without that prefix is tried as a bare
        // address.
        std::string rest = begins_with_i(item, "mailto:") ? item.substr(7) : item;
        if (rest.find('@') == std::string::npos)
            continue;
        kx::EmailAddress address;
        if (!address.parse(bytes(rest)) || address.address.length == 0)
            continue;
        const kx::String* subject = address.param_get("subject");
        const std::string subject_text = subject && subject->length > 0 ? std_of(*subject) : "remove";
        // From the mailbox's own address, never the shown message's To.
        const std::string from = folder.mailbox ? std_of(folder.mailbox->email) : std::string();
        kx::String mail = unsubscribe_message(from, std_of(address.address), subject_text);
        // Only one address is ever used: whether the mail is queued or not, the loop ends here,
        // and later addresses are not tried.
        if (mail.length == 0 || !g_ui.queue(folder.mailbox, mail)) {
            r.outcome = UNSUBSCRIBE_FAILED;
            break;
        }
        r.outcome = UNSUBSCRIBE_DONE;
        r.detail = "Email sent to " + std_of(address.address);
        break;
    }
    const char* text_of = r.outcome == UNSUBSCRIBE_DONE     ? "Unsubscription successful."
                          : r.outcome == UNSUBSCRIBE_FAILED ? "Failed to unsubscribe."
                                                            : "No valid unsubscription method found.";
    // Shows the user the header itself, since nothing in it could be used.
    if (r.outcome == UNSUBSCRIBE_NO_METHOD && r.detail.empty())
        r.detail = "List-Unsubscribe: " + header;
    // After a success there is no tip, hence no "Delete" button: the box only informs, and the
    // message is deleted once it is closed.
    const bool pressed =
        g_ui.box(owner, text_of, r.detail,
                 r.outcome == UNSUBSCRIBE_DONE ? nullptr
                                               : "Click here to delete the email even though the unsubscribe failed.");
    if (r.outcome == UNSUBSCRIBE_DONE || pressed)
        r.deleted = message_delete(folder, index);
    return r;
}

bool unsubscribe_command(MailboxPane& pane)
{
    const int index = pane.current_index();
    if (!pane.folder || index < 0 || pane.preview.raw_text.length == 0) {
        message_command_ui().box("Error", "Please select an email first.", nullptr);
        return true;
    }
    (void)unsubscribe_and_delete(pane.host, *pane.folder, index, pane.preview.raw_text);
    // The message may be gone by now, so the pane's commands are brought up to date. Both paths
    // return true, even the one without a selected message.
    pane.commands_update();
    return true;
}

} // namespace ostrel
