// The crash seam of a mailing's steps (see massmail_crash.h).

#include "massmail/massmail_crash.h"

#include <atomic>

namespace ostrel {

namespace {

std::atomic<MailingCrashFn> g_hook{nullptr};

} // namespace

MailingCrashFn mailing_crash_set(MailingCrashFn fn) { return g_hook.exchange(fn); }

void mailing_crash_at(MailingStep step, const char* recipient)
{
    if (MailingCrashFn fn = g_hook.load(std::memory_order_acquire))
        fn(step, recipient ? recipient : "");
}

} // namespace ostrel
