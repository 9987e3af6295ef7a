/*
 * Turns dated contact fields into short mail messages and posts them to an Inbox.
 * contact_reminders_run goes through the days since the last run, the contacts and the watched
 * fields, and calls contact_reminder, which has contact_reminder_text build the message and posts
 * it only when one is due. The last reminder date in the client's data is the shared state: it
 * decides whether a run happens and where it starts, and it is written once the days are done. The
 * installed command clears that date before it starts a receive.
 */
#include "client/contact_reminders.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "core/numbers/kx_number_words.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date_text.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"

#include <cctype>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Must have four digits, as it replaces the four "#" characters in place.
constexpr int k_leap_year = 2000;
constexpr int k_days_at_most = 100;

std::string utf8_of_field(const KXAB_Contact& contact, int field)
{
    const String w = contact.field_get_w(field);
    String out;
    if (w.length > 0)
        (void)wide_string_to_multibyte(w, out, CP_UTF8_CODEPAGE, nullptr, 0);
    // A null or empty conversion result becomes an empty string, so callers test only for empty().
    return std::string(out.data ? out.data : "", size_t(out.length > 0 ? out.length : 0));
}

// The field's date; yearless is set for "MM/DD/####".
bool field_date(const KXAB_Contact& contact, int field, Date& out, bool& yearless)
{
    std::string text = utf8_of_field(contact, field);
    // Only the two-digit form is recognised: "03/15/####" has digits at 0 and 3 and "#" at 6, and
    // becomes "03/15/2000". Other text goes to the parser unchanged.
    yearless = text.size() >= 10 && std::isdigit(static_cast<unsigned char>(text[0])) &&
               std::isdigit(static_cast<unsigned char>(text[3])) && text[6] == '#';
    if (yearless)
        text.replace(6, 4, std::to_string(k_leap_year));
    if (text.empty() || !out.parse_only(text.c_str()) || out.is_invalid())
        return false;
    // A date the parser read without a year is no date of the contact's.
    return out.year > 0;
}

std::string long_date(const Date& d)
{
    // Gives "Friday, March 15"; the year is left out.
    return std::string(d.weekday_name() ? d.weekday_name() : "") + ", " + d.month_name() + " " + std::to_string(d.day);
}

// This year's day of the event, or the next year's when it has passed (29
// February: the next year that has one).
Date event_date(const Date& date, const Date& day)
{
    Date e;
    // Nine years are tried because leap days can lie eight years apart: after 29 February 2096 the
    // next is in 2104. Month and day are compared again so that a date set_ymd may have shifted is
    // not accepted.
    for (int y = day.year; y < day.year + 9; ++y) {
        e.set_ymd(y, date.month, date.day);
        if (!e.is_invalid() && e.month == date.month && e.day == date.day && e.compare(day) >= 0)
            return e;
    }
    return e;
}

} // namespace

// Any character that is no digit separates numbers, so "7,1,0" and "7 1 0" read alike and a minus
// sign is ignored.
std::vector<int> reminder_offsets_parse(const String& text)
{
    std::vector<int> out;
    const std::string t(text.data ? text.data : "", size_t(text.length > 0 ? text.length : 0));
    for (size_t i = 0; i < t.size();) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            continue;
        }
        long n = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            // Stops growing after six digits (at most 999999), which keeps n from overflowing;
            // further digits are consumed and dropped.
            if (n < 100000)
                n = n * 10 + (t[i] - '0');
            ++i;
        }
        out.push_back(int(n));
    }
    return out;
}

bool contact_reminder_text(const String& mailbox_name, const KXAB_Contact& contact, int field, const Date& day,
                           const std::vector<int>& offsets, const String& date_text, String& out)
{
    out.clear();
    Date date;
    bool yearless = false;
    if (!field_date(contact, field, date, yearless) || day.is_invalid())
        return false;
    Date moved;
    bool due = false;
    // Each offset moves the event back and only month and day are compared with the day. Born
    // 03/15/1980 with offset 7 gives 03/08/1980, which matches 8 March of any year. The first
    // match ends the search, so a day gets one message per field however many offsets fit.
    for (int d : offsets) {
        moved = date.plus_days(-d);
        if (moved.month == day.month && moved.day == day.day) {
            due = true;
            break;
        }
    }
    if (!due)
        return false;
    // Counted from the moved date, which gives the age reached at the coming event even across New
    // Year: 01/03/1980 less 7 days is 12/27/1979, and on 12/27/2023 that makes 44, the age of
    // January 2024.
    const int age = day.years_between(moved);
    if (age < 0 || moved.compare(day) > 0)
        return false;
    // The header.
    const std::string email = utf8_of_field(contact, CONTACT_EMAIL);
    // The sender is the contact's own address when it parses; otherwise the product name stands
    // there.
    EmailAddress address;
    std::string from = product_info.product_name ? product_info.product_name : "";
    if (!email.empty() && address.parse(String::from_cstr(email.c_str())) && address.address.length > 0)
        from.assign(address.address.data, size_t(address.address.length));
    const String name_w = contact.field_get_w(CONTACT_DISPLAY_NAME);
    String subject;
    // The name may hold characters a header line cannot carry raw; the body below uses it as plain
    // UTF-8.
    rfc2047_encode(name_w, subject);
    out.append_format("From: %s\r\nTo: %s\r\nSubject: Reminder for %s\r\n", from.c_str(),
                      mailbox_name.data ? mailbox_name.data : "", subject.data ? subject.data : "");
    out.append_format("Date: %s\r\nX-Date-Downloaded: %s\r\n", date_text.data ? date_text.data : "",
                      date_text.data ? date_text.data : "");
    out.append_cstr("Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n");
    // The body.
    std::string ordinal;
    if (!yearless) {
        char buf[16];
        (void)ordinal_digits_format(age, buf, sizeof buf);
        ordinal = std::string(buf) + " ";
    }
    std::string label = contact_field_label(field) ? contact_field_label(field) : "";
    for (char& c : label)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string name = utf8_of_field(contact, CONTACT_DISPLAY_NAME);
    std::string body = "Reminder:  the " + ordinal + label + " for " + name + " is " +
                       long_date(event_date(date, day)) + "\r\n";
    if (!email.empty())
        body += "\r\nEmail address: " + email + "\r\n";
    static const struct {
        int field;
        const char* text;
    } phones[] = {{13, "Home phone number: "}, {14, "Cell phone number: "}, {15, "Car phone number: "},
                  {31, "Work phone number: "}};
    for (const auto& p : phones) {
        // A contact's field list can be shorter than the field's number.
        if (contact.fields.count <= p.field)
            continue;
        const std::string v = utf8_of_field(contact, p.field);
        if (!v.empty())
            body += p.text + v + "\r\n";
    }
    // Appended by length and not as a format, so a percent sign in a contact's text stays as it
    // is.
    out.append_bytes(body.data(), int(body.size()));
    return true;
}

bool contact_reminder(Mailbox* mailbox, const KXAB_Contact& contact, int field, const Date& day,
                      const std::vector<int>& offsets)
{
    // Folder 0 has to be the Inbox; a mailbox laid out otherwise gets nothing.
    if (!mailbox || mailbox->folders.count == 0 || !mailbox->folders.at(0)->is_inbox())
        return false;
    String now;
    rfc2822_date_now(now);
    String text;
    if (!contact_reminder_text(mailbox->name, contact, field, day, offsets, now, text))
        return false;
    MailboxControl* inbox = mailbox->folders.at(0);
    // The stores are opened only once a message is due, and the pointer is tested again because
    // opening may leave it null.
    if (!inbox->store)
        folder_stores_open();
    if (!inbox->store)
        return false;
    inbox->store->message_post(text, false, 0);
    return true;
}

int contact_reminders_run(Mailbox* mailbox, const Date& today)
{
    EmailClient& c = email_client();
    ClientDat& dat = client_dat();
    if (!mailbox || !c.settings || !c.settings->checked("Remind") || !dat.address_book)
        return 0;
    const String default_name = c.settings->text("DefaultInbox");
    if (!mailbox->name.equals(default_name))
        return 0;
    Date& last = dat.values.reminder_date.date;
    // Also ends the run when the stored date lies after today, for instance when the clock was set
    // back.
    if (!last.is_invalid() && last.compare(today) >= 0)
        return 0;
    const std::vector<int> offsets = reminder_offsets_parse(c.settings->text("RemindDays"));
    const bool deceased = c.settings->checked("RemindDeceased");
    // With no last date only today is handled; there is no catching up.
    Date day = today;
    if (!last.is_invalid()) {
        day = last.plus_days(1);
        // The limit counts today: 100 or more days behind starts at today less 99, which makes 100
        // passes. A last run on the 1st with today the 4th handles the 2nd, 3rd and 4th.
        if (today.days_between(day) >= k_days_at_most)
            day = today.plus_days(-(k_days_at_most - 1));
    }
    int posted = 0;
    for (; day.compare(today) <= 0; day.add_days(1)) {
        const AddressBook& book = *dat.address_book;
        for (int i = 0; i < book.count; ++i) {
            const KXAB_Contact& contact = *book.at(i);
            if (!deceased && contact.field_get_w(52).length > 0)
                continue;
            for (int field : REMINDER_FIELDS)
                posted += contact_reminder(mailbox, contact, field, day, offsets) ? 1 : 0;
        }
    }
    // The time is the present one, but the date is the caller's today: should midnight pass during
    // the run, the new day is still seen as not done.
    dat.values.reminder_date = DateTime(DateTime::now);
    dat.values.reminder_date.date = today;
    return posted;
}

namespace {

void reminders_again(int32_t, int32_t)
{
    // Cleared first, since contact_reminders_run would otherwise find today's date and return at
    // once.
    client_dat().values.reminder_date = DateTime();
    receive_all();
}

} // namespace

void contact_reminders_install() { (void)command_handler_set(16582, reminders_again); }

} // namespace ostrel
