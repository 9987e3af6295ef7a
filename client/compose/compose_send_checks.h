#pragma once
// The checks a compose window runs when Send is pressed, before the window
// closes as sent: From given and a legal address, a recipient in To (while
// the To field can be edited), and a question when the message has no body.
// Only the first failing check is reported; the window then stays open with
// everything the user wrote.

#include "client/compose/compose_fields.h"

namespace ostrel {

enum class ComposeCheckOutcome : int {
    passed = 0,
    // A balloon with message at field; the send is refused.
    refused,
    // The yes/no question title / message (after the text body is shown);
    // No refuses the send, Yes sends.
    ask_blank_body,
};

struct ComposeCheckResult {
    ComposeCheckOutcome outcome = ComposeCheckOutcome::passed;
    ComposeField field = ComposeField::none;
    const char* title = nullptr; // the question's title
    const char* message = nullptr;
    // The To field's header text, read first: what the window's send
    // notification receives.
    kx::String to_header;
};

extern const char compose_from_missing_text[];
extern const char compose_from_invalid_text[];
extern const char compose_to_missing_text[];
extern const char compose_to_invalid_text[];
extern const char compose_blank_title[];
extern const char compose_blank_text[];

// The checks in their order; with validate_on_send off nothing is checked.
ComposeCheckResult compose_send_check(const ComposeFields& fields);

} // namespace ostrel
