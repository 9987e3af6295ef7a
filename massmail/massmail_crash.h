#pragma once
// The steps one recipient of a mailing takes from its message's hand-out
// to its recorded outcome, and the seam through which tests end the
// process at each of them, as a kill there would.
//
// A recipient is never sent twice by a mailing sent again after a kill:
// with the Success File open, every accepted recipient is appended to it
// and synced as its result is recorded; with the Sending File open, the
// worker appends every recipient of a message (synced) just before the
// message's end-of-data line goes to the server, the line that makes the
// server take it. A mailing sent again excludes the recipients of both
// files (Exclusions-External). A kill between that note and the end line
// leaves the one recipient in flight unsent but counted as sent: the run
// chooses losing that one message over sending it twice.
//
// The seam is compiled in always and costs one atomic load per step while
// unarmed. Armed, it calls the test's hook, which ends the process there.

namespace ostrel {

enum class MailingStep : int {
    handed,       // the built message goes to a worker; nothing is sent
    sending,      // its text is with the server, its end-of-data line not; no note
    ending_noted, // the Sending File names its recipients (synced); the end line is not sent
    delivered,    // the server took it; its result is not recorded
    recorded,     // its recipient's line is in the Success File (synced)
};

// Called with the step and the message's first recipient.
using MailingCrashFn = void (*)(MailingStep step, const char* recipient);
// Arms the seam (null disarms it) and returns the previous hook.
MailingCrashFn mailing_crash_set(MailingCrashFn fn);
// Calls the hook when the seam is armed.
void mailing_crash_at(MailingStep step, const char* recipient);

} // namespace ostrel
