/*
 * Wraps one blocking email_deliver call between opening and closing a progress dialog, then shows
 * at most one result box. For that call, send lends the dialog handle to the message as callback
 * context, through which sender_progress moves the bar and reports Cancel. The message's aborted
 * flag outranks the delivery's own result, both in the return value and in the choice of box.
 */
#include "net/kx_mail_sender.h"

#include "message/kx_email.h"
#include "net/kx_net_windows.h"
#include "system/process/kx_pump.h"

namespace kx {

namespace {

// The message's progress callback while the dialog is open: the position
// (out of 10,000) moves the bar; Cancel abandons the delivery.
bool sender_progress(int position, int, int, int, const char*, void* context)
{
    const NetWindowCalls* calls = net_window_calls();
    if (!calls || !context)
        return false;
    // A position of 2500 sets the bar to 0.25; one out of range leaves the bar alone, but Cancel
    // is still asked below.
    if (calls->progress_set && position >= 0 && position <= 10000)
        calls->progress_set(context, position / 10000.0);
    return calls->progress_cancelled && calls->progress_cancelled(context);
}

} // namespace

MailSender::MailSender()
    : title(String::from_cstr("Sending Email")),
      error_title(String::from_cstr("Error")),
      failure_text(String::from_cstr("Failed to send email.")),
      success_title(String::from_cstr("Success")),
      success_text(String::from_cstr("Message sent successfully."))
{
}

MailSender::~MailSender() { message_release(); }

void MailSender::message_set(Email* email, bool owned)
{
    // Setting the same message again must not delete it; only its ownership changes then.
    if (email != message_)
        message_release();
    message_ = email;
    message_owned_ = owned;
}

void MailSender::message_release()
{
    if (message_owned_)
        delete message_;
    message_ = nullptr;
    message_owned_ = true;
}

bool MailSender::send()
{
    Email* email = message_;
    if (!email)
        return false;
    const NetWindowCalls* calls = net_window_calls();
    void* dialog = nullptr;
    if (show_progress && calls && calls->progress_open) {
        String text = progress_text;
        if (text.length == 0) {
            const String first = email->first_recipient_address();
            text.format("Sending to %s", first.data ? first.data : "");
        }
        dialog = calls->progress_open(parent, title.data ? title.data : "", text.data, icon);
        messages_pump();
    }

    email->transcript_on = true;
    // Without a dialog the callback is null, so nothing can cancel the delivery.
    email->progress_callback = dialog ? sender_progress : nullptr;
    email->progress_context = dialog;
    bool delivered = false;
    try {
        delivered = connection.email_deliver(*email, static_cast<DeliveryFlags>(options));
    } catch (...) {
        // An exception counts as a failed delivery, so the dialog is still closed and the callback
        // cleared below.
        delivered = false;
    }
    if (email->aborted)
        delivered = false;

    if (dialog && calls->progress_close)
        calls->progress_close(dialog);
    // The message can outlive this call, and its context would otherwise point to a closed dialog.
    email->progress_callback = nullptr;
    email->progress_context = nullptr;

    if (!calls || !calls->box_show)
        return delivered;
    if (email->aborted) {
        if (show_aborted)
            calls->box_show(parent, NET_BOX_ABORTED, "Aborted", "The email delivery was aborted by the user.",
                            nullptr);
    } else if (delivered) {
        if (show_success)
            calls->box_show(parent, NET_BOX_SUCCESS, success_title.data ? success_title.data : "",
                            success_text.data ? success_text.data : "", nullptr);
    } else if (show_failure) {
        String text = failure_text;
        text.append_cstr("\r\n\r\n");
        // The detailed error text is preferred, the brief one used when it is empty; the SMTP
        // transcript is passed separately.
        text.append(email->error_transcript.length ? email->error_transcript : email->error_brief);
        calls->box_show(parent, NET_BOX_ERROR, error_title.data ? error_title.data : "", text.data,
                        email->transcript.data ? email->transcript.data : "");
    }
    return delivered;
}

} // namespace kx
