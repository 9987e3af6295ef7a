#pragma once
// Contact reminders: a short plain-text message put into the default
// mailbox's Inbox a number of days before a dated event of a contact (a
// birthday, an anniversary).
//
// Dates are the address book's "MM/DD/YYYY"; a date without a year has
// "####" in its place ("03/15/####"). Such a date is read in a leap year
// (2000), so that 29 February without a year is a date like any other.
//
// GUI thread only.

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <vector>

namespace ostrel {

class KXAB_Contact;
class Mailbox;

// The two dated fields reminders watch: Birthday and Anniversary.
inline constexpr int REMINDER_FIELDS[2] = {38, 39};

// The reminder of one date field of one contact for the given day: the
// whole message (header and UTF-8 body) in out, the header's dates being
// date_text. False when none is due (no date, no offset matching, a date
// after the day).
bool contact_reminder_text(const kx::String& mailbox_name, const KXAB_Contact& contact, int field,
                           const kx::Date& day, const std::vector<int>& offsets, const kx::String& date_text,
                           kx::String& out);

// Builds the reminder and posts it, unread and without a colour, to the
// mailbox's Inbox; nothing when none is due or the mailbox has no Inbox.
// True when one was posted.
bool contact_reminder(Mailbox* mailbox, const KXAB_Contact& contact, int field, const kx::Date& day,
                      const std::vector<int>& offsets);

// The offsets of a "RemindDays" text ("7,1,0"): the numbers in it.
std::vector<int> reminder_offsets_parse(const kx::String& text);

// After a receive of a mailbox: when "Remind" is on, the mailbox is the
// default inbox and reminders did not run today yet, the reminders of every
// day since the last run (at most 100 days, up to today) for every contact
// (the deceased only with "RemindDeceased"); the last reminder date becomes
// today. The number of reminders posted.
int contact_reminders_run(Mailbox* mailbox, const kx::Date& today);

// Registers command 16582 (the last reminder date cleared, then Receive
// all: reminders run again with the next receive of the default inbox).
void contact_reminders_install();

} // namespace ostrel
