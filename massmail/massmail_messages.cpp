// The send operation's messages: the list each outgoing message is built
// in, the adapter rotation new messages send from, and the message
// settings every message starts from.

#include "massmail/massmail_containers.h"
#include "massmail/massmail_send_operation.h"

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"

#include <algorithm>

namespace ostrel {

using namespace kx;

IP_Address SendOperation::adapter_next() { return next_round_robin(adapters, adapter_cursor); }

Email* SendOperation::email_new()
{
    email_unfilled = nullptr;
    messages.push_back(email_spare ? std::move(email_spare) : std::make_unique<Email>());
    Email* email = messages.back().get();
    // With "Both" the web addresses stay in the HTML beside the embedded
    // parts, so the names must stay the ones the HTML uses.
    email->embedded_names_safe = image_locality != 2;
    email->local_address = adapter_next().to_value();
    return email;
}

Email* SendOperation::email_current() { return messages.empty() ? nullptr : messages.back().get(); }

bool SendOperation::email_release(Email* email)
{
    result_queue_drain();
    const auto it = std::find_if(messages.begin(), messages.end(),
                                 [email](const std::unique_ptr<Email>& m) { return m.get() == email; });
    if (!email || it == messages.end())
        return false;
    if (email == email_unfilled) {
        // Nothing but the columns of its recipient was written into it.
        email_unfilled = nullptr;
        email->merge_names.clear();
        email->merge_kinds.clear();
        email->merge_texts.clear();
        email_spare = std::move(*it);
        messages.erase(it);
        return true;
    }
    try {
        messages.erase(it);
    } catch (...) {
        return false;
    }
    // A released message gave back its pictures' references.
    (void)image_cache_trim();
    return true;
}

void SendOperation::emails_clear()
{
    result_queue_drain();
    result_queue_clear();
    email_unfilled = nullptr;
    email_spare.reset();
    try {
        messages.clear();
    } catch (...) {
        // A message that cannot be destroyed is given up: the list must be
        // empty for the next run either way.
        for (auto& m : messages)
            (void)m.release();
        messages.clear();
    }
    // The run's pictures go with its messages.
    image_cache.destroy();
}

void SendOperation::email_settings_apply(Email* email)
{
    if (!email)
        return;
    email->expires = expiration_date;
    email->header_charset = header_charset;
    email->text_charset = text_body_charset;
    email->text_encoding = static_cast<uint32_t>(text_body_encoding);
    email->html_encoding = static_cast<uint32_t>(html_body_encoding);
    email->text_enriched = static_cast<uint32_t>(text_body_subtype);
    email->attachment_folder = attached_files_folder;
    email->attachment_folder_w = attached_files_folder_w;
    email->attachment_files_w = attached_files_list_w;
    email->embedded_folder = embedded_files_folder;
    email->html_charset = html_body_charset;
    email->content_location_base = content_location;
    email->allow_8bit_headers = extended_characters_allowed;
    // The operation's own notification setting holds: an "X-DSN" header of
    // the ready-made text does not change it.
    email->raw_mime_set(raw_message, 0);
    email->message_id_on = message_id_on;
    email->zip_name = zip_attachments;
    email->zip_password = zip_password;
    email_recipients_reset(email);
}

void SendOperation::email_recipients_reset(Email* email)
{
    if (!email)
        return;
    // The operation's values 1 "Failures", 2 "Always" and 3 "Never" are the
    // message's own DSN_FAILURES, DSN_ALWAYS and DSN_NEVER.
    email->dsn_mode = static_cast<uint32_t>(dsn);
    email->transcript_on = true;
    email->recipients.clear();
}

int32_t SendOperation::text_body_codepage() const
{
    return charset_codepage(text_body_charset.data ? text_body_charset.data : "");
}

bool SendOperation::text_body_wide(String& out) const
{
    const int32_t codepage = text_body_codepage();
    if (codepage < 0) {
        out.clear();
        return false;
    }
    return multibyte_to_wide(text_body.data ? text_body.data : "", text_body.length, out, codepage);
}

} // namespace ostrel
