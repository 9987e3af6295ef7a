#pragma once
// "Unsubscribe and delete": leaving the mailing list that sent the
// previewed message through its "List-Unsubscribe" header, then deleting
// the message. Each web link is fetched in turn (the HTTP client's
// verified TLS and its redirect rules); the first that answers 2xx has its
// page shown in a restricted HTML window (no scripts, frames, objects,
// pictures, videos or sounds, the page cleaned by the allow-list) and the
// message goes. Failing that, an unsubscribe message is sent to the first
// "mailto:" address, from the mailbox's own address: the shown message's
// To may well be the list's address. The outcome is shown in a box that
// offers to delete the message when unsubscribing failed.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {
class WindowBase;
}

namespace ostrel {

class Mailbox;
class MailboxControl;
class MailboxPane;

constexpr int UNSUBSCRIBE_FAILED = 0;
constexpr int UNSUBSCRIBE_NO_METHOD = 1;
constexpr int UNSUBSCRIBE_DONE = 2;

// What the command shows, fetches and sends; tests install recorders.
struct UnsubscribeUi {
    // The box titled "Unsubscribe And Delete" with the text, the detail (may
    // be empty) and, when delete_tip is not null, a "Delete" button with
    // that tip; true when "Delete" was pressed.
    bool (*box)(kx::WindowBase* owner, const char* text, const std::string& detail, const char* delete_tip) = nullptr;
    // A GET of the URL: the status (0 or a negative code when the request
    // failed) and the page.
    int (*http_get)(const std::string& url, kx::String& page) = nullptr;
    // Shows the page (HTML, UTF-8 or as sent) in the restricted window.
    void (*page)(kx::WindowBase* owner, const kx::String& html) = nullptr;
    // Puts the message into the mailbox's Outbox and sends it at once.
    bool (*queue)(Mailbox* mailbox, kx::String& text) = nullptr;
};
UnsubscribeUi unsubscribe_ui_set(const UnsubscribeUi& ui);

// The header's items: split at commas, trimmed, every "<" and ">" removed,
// empty items dropped.
std::vector<std::string> unsubscribe_items(const std::string& header);

// The unsubscribe message to the address: from the sender, the subject
// (the "subject" parameter, else "remove") and the text "remove".
kx::String unsubscribe_message(const std::string& from, const std::string& to, const std::string& subject);

// What one run did.
struct UnsubscribeResult {
    int outcome = UNSUBSCRIBE_NO_METHOD;
    bool page_shown = false; // a link answered: the page was shown
    bool deleted = false;
    std::string detail;
};

// The restricted window that shows an unsubscribe page (the default page
// hook runs it modally).
std::unique_ptr<kx::WindowBase> unsubscribe_page_window(kx::WindowBase* owner, const kx::String& html);

// Runs the command on the message text of the folder's message index
// (the previewed one), from the mailbox's address.
UnsubscribeResult unsubscribe_and_delete(kx::WindowBase* owner, MailboxControl& folder, int index,
                                         const kx::String& text);

// Command 16464 on the pane's previewed message; "Please select an email
// first." without one.
bool unsubscribe_command(MailboxPane& pane);

} // namespace ostrel
