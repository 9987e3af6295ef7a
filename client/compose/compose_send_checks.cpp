// The send checks of the compose window.

#include "client/compose/compose_send_checks.h"

#include "message/kx_email_address.h"

namespace ostrel {

using kx::String;

const char compose_from_missing_text[] = "The From: header must be specified.";
const char compose_from_invalid_text[] = "The From: header does not contain a legal email address.";
const char compose_to_missing_text[] = "Please enter the recipient's email address in the To: field.";
const char compose_to_invalid_text[] = "The To: email address is not valid.";
const char compose_blank_title[] = "Send blank message?";
const char compose_blank_text[] = "There is no message body.  Send anyway?";

namespace {

// Hands back the caller's own result, so the to_header stored in it earlier travels with the
// refusal.
ComposeCheckResult& refuse(ComposeCheckResult& r, ComposeField field, const char* message)
{
    r.outcome = ComposeCheckOutcome::refused;
    r.field = field;
    r.message = message;
    return r;
}

} // namespace

ComposeCheckResult compose_send_check(const ComposeFields& fields)
{
    ComposeCheckResult r;
    // Filled before the first return, so that the caller has the recipient text even when
    // validation is off.
    r.to_header = compose_header_text(fields.to, true);
    if (!fields.validate_on_send)
        return r;
    const String from = compose_header_text(fields.from, true);
    if (from.is_blank())
        return refuse(r, ComposeField::from, compose_from_missing_text);
    if (!kx::email_address_is_valid(from))
        return refuse(r, ComposeField::from, compose_from_invalid_text);
    // A To field the user cannot edit is not checked, as the user could not correct it.
    if (fields.to_enabled) {
        if (r.to_header.is_blank())
            return refuse(r, ComposeField::to, compose_to_missing_text);
        // Two or more entries pass unchecked: the server judges each.
        kx::Vector<String> entries;
        const int count = kx::address_list_split(r.to_header, entries);
        // Text that yields no entry at all is refused like a single entry that is not valid.
        if (count == 0 || (count == 1 && !kx::email_address_is_valid(*entries.at(0))))
            return refuse(r, ComposeField::to, compose_to_invalid_text);
    }
    // Asked last, because it is a question and not a refusal: by now nothing else stands in the
    // way of the send. Either body is enough, so a message with HTML alone passes without the
    // question.
    if (fields.text_body.is_blank() && fields.html.is_blank()) {
        r.outcome = ComposeCheckOutcome::ask_blank_body;
        r.field = ComposeField::text_body;
        r.title = compose_blank_title;
        r.message = compose_blank_text;
    }
    return r;
}

} // namespace ostrel
