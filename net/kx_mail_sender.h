#pragma once
// MailSender: delivers one prepared message through its own SMTP
// connection from a window, behind a progress dialog with Cancel, and ends
// with a message box that says how it went (the windows through
// net_window_calls; without them nothing is shown and nothing cancels).
// The feedback form sends with it.
//
//     MailSender sender;
//     sender.parent = owner;
//     sender.options = DELIVER_DIRECT_ONLY;
//     sender.message_set(email, true); // owned: deleted with the sender
//     sender.connection.server_add(host, 587, 1, user, password);
//     bool delivered = sender.send();
//
// The delivery runs on the calling (GUI) thread: the dialog pumps the
// windows' messages through the message's progress callback. After send
// the message keeps its error code and texts and the SMTP transcript
// (credentials masked as the SMTP client writes them).

#include "core/string/kx_string.h"
#include "net/kx_smtp.h"
#include "net/kx_smtp_ssl.h"

#include <cstdint>

namespace kx {

class Email;
class WindowBase;
class Icon;

class MailSender {
public:
    // The delivery flags given to email_deliver (DELIVER_*).
    int32_t options = 0;
    WindowBase* parent = nullptr;
    const Icon* icon = nullptr;
    String title;         // "Sending Email"
    String progress_text; // empty: "Sending to %s" with the first recipient
    String error_title;   // "Error"
    String failure_text;  // "Failed to send email."
    String success_title; // "Success"
    String success_text;  // "Message sent successfully."
    bool show_progress = true;
    bool show_failure = true;
    bool show_success = true;
    bool show_aborted = true;
    // The caller configures its servers (and TLS mode, signers ...).
    SMTP_SSL_Connection connection;

    MailSender();
    ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    // The message to deliver; an owned one is deleted when it is replaced
    // and with the sender. Null and owned after construction.
    Email* message() const { return message_; }
    void message_set(Email* email, bool owned);
    // Deletes an owned message; the message becomes null (and owned).
    void message_release();

    // Delivers the message: true when it was delivered. False without a
    // message, when the delivery failed or threw, and when it was aborted
    // (the message's aborted flag).
    bool send();

private:
    Email* message_ = nullptr;
    bool message_owned_ = true;
};

} // namespace kx
