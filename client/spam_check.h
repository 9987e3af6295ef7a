#pragma once
// "Spam check" (Ctrl+T): the previewed message scored afresh by the spam
// scorer on a short-lived worker while a busy window offers to abort, and
// the verdict, the score and the scorer's lines shown in a window, each line
// coloured by what it says. The message in its folder is not changed.

#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

namespace kx {
class SpamFilter;
class WindowBase;
} // namespace kx

namespace ostrel {

class Mailbox;

// What one check found: the scorer's "X-Spam-*" lines, then a signature
// line when the scorer wrote none; the verdict (1 spam, 2 quarantine, any
// other value clean) and the final score.
struct SpamCheckOutcome {
    kx::String result;
    int verdict = 0;
    int score = 0;
};

// The worker's body, on copies: the old spam-check lines are taken out of
// the raw text, the signature verified (12 for an empty or unparsable text)
// and the message scored.
SpamCheckOutcome spam_check_score(kx::SpamFilter& scorer, kx::String raw_text, const kx::CrackedEmail& message);

// The result text as coloured HTML: one div a line, every line escaped.
kx::String spam_result_html(const kx::String& result);

// The verdict's name: "Spam", "Quarantine" or "Clean".
const char* spam_verdict_name(int verdict);

// One check of a message with its window; the mailbox (may be null) gives
// the scorer its own address.
void spam_check_run(kx::WindowBase* parent, const kx::CrackedEmail& message, const kx::String& raw_text,
                    Mailbox* mailbox);

// Stand-ins for a test: the result window (instead of the dialog), and a
// hook called on the GUI thread while the worker runs, which may answer
// true to abort as the busy window's button does.
using SpamCheckShowFn = void (*)(kx::WindowBase* parent, const SpamCheckOutcome& outcome);
SpamCheckShowFn spam_check_show_set(SpamCheckShowFn fn);
using SpamCheckAbortFn = bool (*)();
SpamCheckAbortFn spam_check_abort_set(SpamCheckAbortFn fn);
// A hook called on the worker once its verdict is made and before its run
// ends (the finished flag is set after the hook returns): a test holds the
// worker there to put an abort between the verdict and its arrival.
using SpamCheckVerdictFn = void (*)();
SpamCheckVerdictFn spam_check_verdict_hook_set(SpamCheckVerdictFn fn);

} // namespace ostrel
