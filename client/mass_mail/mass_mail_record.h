#pragma once
// The record of the mass mailing being sent, kept in the user's data
// folder so that a mailing cut short (the program killed, the machine
// stopped) is known at the next start and never sends twice:
//   "massmail.mailing"  the mailing's subject; written as its sending
//                       begins, removed when its run ends
//   "massmail.sent"     the engine's Success File: each accepted recipient,
//                       appended and synced as its result is recorded
//   "massmail.sending"  the engine's Sending File: each recipient noted
//                       (synced) just before its message's end went out
//   "massmail.failed"   the engine's Failure File: each recipient refused
// The mailing reached a recipient that is sent, or noted and not refused.
// A mailing sent again after a cut-short one may skip every recipient it
// reached (the Sending File rewritten to name them all, and excluded with
// the Success File: the engine's Exclusions-External) or go to all again.
//
// GUI thread only.

#include <string>

namespace kx {
class WindowBase;
}

namespace ostrel {

class SendOperation;

inline constexpr const char* MASS_MAIL_RECORD_NAME = "massmail.mailing";
inline constexpr const char* MASS_MAIL_SENT_NAME = "massmail.sent";
inline constexpr const char* MASS_MAIL_SENDING_NAME = "massmail.sending";
inline constexpr const char* MASS_MAIL_FAILED_NAME = "massmail.failed";

// A mailing the record says was cut short.
struct MailingCutShort {
    bool cut_short = false; // the record of a run that never ended is there
    std::string subject;    // its subject as the engine held it (UTF-8)
    int sent = 0;           // distinct recipients it reached
};

// The files' paths in the data folder.
std::string mass_mail_record_path(const char* name);
// What the record holds now.
MailingCutShort mass_mail_cut_short();
// "The mass mailing "%s" was cut short: %d recipients were sent."
std::string mass_mail_cut_short_text(const MailingCutShort& m);

// The operation writes its results into the record's files; resume: they
// keep what an earlier run sent and the run skips those recipients; else
// they are emptied first.
void mass_mail_record_attach(SendOperation& op, bool resume);
// Notes the mailing's subject as its sending begins (synced, replaced
// whole).
void mass_mail_record_begin(const std::string& subject);
// The run has ended: nothing of it is left to skip.
void mass_mail_record_end();

// At start-up: says a cut-short mailing is there (a box titled "Mass Mail").
void mass_mail_cut_short_notice(kx::WindowBase* owner);

} // namespace ostrel
