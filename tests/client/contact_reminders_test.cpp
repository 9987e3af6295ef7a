// Contact reminders: the message one date field of one contact gives on
// one day, read back with python3's email package, and the daily run that
// posts them into the default mailbox's Inbox.

#include "client/contact_reminders.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/product_info.h"
#include "client/store/message_store.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::bytes_put;
using client_test::ClientWorld;

namespace {

// The explicit length keeps bytes that follow an embedded zero, and an empty literal stands in for
// a null data pointer.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
// Goes through a C string, so anything after an embedded zero is lost; the tests pass only plain
// text and paths.
String make(const std::string& s) { return String::from_cstr(s.c_str()); }

String utf16(const std::u16string& s)
{
    String w;
    w.set_w(s.c_str(), KX_ALL);
    return w;
}

// An empty e-mail text leaves the field unset, while an empty birthday is still written as an
// empty value.
KXAB_Contact contact(const std::u16string& name, const std::u16string& birthday, const std::u16string& email)
{
    KXAB_Contact c;
    c.field_set(CONTACT_DISPLAY_NAME, utf16(name));
    c.field_set(CONTACT_BIRTHDAY, utf16(birthday));
    if (!email.empty())
        c.field_set(CONTACT_EMAIL, utf16(email));
    return c;
}

Date ymd(int y, int m, int d)
{
    Date out;
    out.set_ymd(y, m, d);
    return out;
}

// Cuts at the first empty line, four bytes past its start. A text without one, such as the "none"
// of a missing reminder, gives an empty body, so a comparison fails instead of throwing.
std::string body_of(const std::string& message)
{
    const size_t at = message.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : message.substr(at + 4);
}

// A false result becomes the text "none", so that the tests can compare both outcomes as strings.
// The download date is fixed and does not follow the given day.
std::string reminder(const KXAB_Contact& c, const Date& day, const std::vector<int>& offsets, int field = CONTACT_BIRTHDAY)
{
    String out;
    if (!contact_reminder_text(make("Home"), c, field, day, offsets, make("8 Mar 2020 09:00:00 +0000"), out))
        return "none";
    return str(out);
}

} // namespace

TEST(ContactReminders, TheDaysAndTextsOfTheEdgeCases)
{
    program_product_info_install();
    const KXAB_Contact jane = contact(u"Jane Doe", u"03/15/1990", u"Jane Doe <jane@example.org>");
    // On the day itself and seven days before it.
    const std::vector<int> offsets = {0, 7};
    // A week before: the 30th birthday on Sunday, March 15.
    const std::string early = reminder(jane, ymd(2020, 3, 8), offsets);
    EXPECT_EQ(body_of(early), "Reminder:  the 30th birthday for Jane Doe is Sunday, March 15\r\n"
                              "\r\nEmail address: Jane Doe <jane@example.org>\r\n");
    // The part from the Date header on is cut off, so the order and exact form of just the first
    // three headers are pinned. The sender is the bare address taken out of the contact's "Jane
    // Doe <...>" text.
    EXPECT_EQ(early.substr(0, early.find("\r\nDate:")),
              "From: jane@example.org\r\nTo: Home\r\nSubject: Reminder for Jane Doe");
    EXPECT_NE(early.find("\r\nX-Date-Downloaded: 8 Mar 2020 09:00:00 +0000\r\n"), std::string::npos);
    EXPECT_NE(early.find("Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n"), std::string::npos);
    // On the day; on other days none.
    EXPECT_EQ(body_of(reminder(jane, ymd(2020, 3, 15), offsets)).rfind("Reminder:  the 30th birthday for Jane Doe is Sunday, March 15\r\n", 0), 0u);
    // Days next to both hits: 8, 6 and 1 days before the birthday and one day after it. An offset
    // counts only when it matches exactly, not as a span up to the date.
    for (const Date& d : {ymd(2020, 3, 7), ymd(2020, 3, 9), ymd(2020, 3, 14), ymd(2020, 3, 16)})
        EXPECT_EQ(reminder(jane, d, offsets), "none") << d.day;
    // A date after the given day gives none.
    EXPECT_EQ(reminder(contact(u"Kid", u"03/15/2021", u""), ymd(2020, 3, 15), offsets), "none");
    // Without a year: no ordinal and no blank; without an address the
    // program's name sends it and no address line follows.
    const std::string yearless = reminder(contact(u"Max", u"03/15/####", u""), ymd(2020, 3, 8), offsets);
    EXPECT_EQ(body_of(yearless), "Reminder:  the birthday for Max is Sunday, March 15\r\n");
    EXPECT_EQ(yearless.rfind("From: Ostrel\r\n", 0), 0u) << yearless;
    // 29 February without a year is a date: in a leap year on the day, and
    // a week ahead in any year.
    const KXAB_Contact leap = contact(u"Lea", u"02/29/####", u"");
    EXPECT_EQ(body_of(reminder(leap, ymd(2024, 2, 29), offsets)), "Reminder:  the birthday for Lea is Thursday, February 29\r\n");
    EXPECT_EQ(body_of(reminder(leap, ymd(2023, 2, 22), offsets)), "Reminder:  the birthday for Lea is Thursday, February 29\r\n");
    // The anniversary field speaks of itself; the phones follow in order.
    KXAB_Contact couple = contact(u"Ann", u"", u"");
    // Field 31 is set before field 13, yet the message gives 13 first, so its order does not come
    // from the order of these calls.
    couple.field_set(39, utf16(u"06/01/2000"));
    couple.field_set(31, utf16(u"555-0131"));
    couple.field_set(13, utf16(u"555-0113"));
    // 2021 less 2000 is 21, which must read "21st" and not "21th".
    EXPECT_EQ(body_of(reminder(couple, ymd(2021, 6, 1), offsets, 39)),
              "Reminder:  the 21st anniversary for Ann is Tuesday, June 1\r\nHome phone number: 555-0113\r\n"
              "Work phone number: 555-0131\r\n");
    // A text that is no date gives no reminder, just like a day that does not match.
    EXPECT_EQ(reminder(contact(u"Nobody", u"soon", u""), ymd(2020, 3, 8), offsets), "none");
    // The offsets keep the order in which they are written; they are not sorted.
    EXPECT_EQ(reminder_offsets_parse(make("7,1,0")), (std::vector<int>{7, 1, 0}));
    // Blanks, semicolons and letters only separate the numbers.
    EXPECT_EQ(reminder_offsets_parse(make(" 3 ; x 14")), (std::vector<int>{3, 14}));
}

TEST(ContactReminders, PythonReadsTheHeaderAndTheEncodedName)
{
    program_product_info_install();
    const std::string text = reminder(contact(u"Zoë Ærø", u"03/15/1990", u"zoe@example.org"), ymd(2020, 3, 15), {0});
    ClientWorld world;
    const std::string file = world.root + "/reminder.eml";
    bytes_put(file, text);
    // decode_header gives either bytes or text for a piece, so the script handles both.
    // get_payload(decode=True) undoes the transfer encoding before the UTF-8 is decoded, and just
    // the first body line is printed.
    const std::string command =
        "python3 -c \"import email,email.header,email.policy,sys\n"
        "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
        "s=''.join(t.decode(c or 'ascii') if isinstance(t,bytes) else t for t,c in email.header.decode_header(m['Subject']))\n"
        "print(s+'|'+m['From']+'|'+m.get_content_charset()+'|'+m.get_payload(decode=True).decode('utf-8').splitlines()[0])\" '" +
        file + "'";
    std::string out;
    // If the command cannot be started, the output stays empty and the comparison below fails.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[1024];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    EXPECT_EQ(out, "Reminder for Zoë Ærø|zoe@example.org|utf-8|Reminder:  the 30th birthday for Zoë Ærø is Sunday, March 15\n");
}

TEST(ContactReminders, TheDailyRunPostsIntoTheDefaultInboxOnce)
{
    ClientWorld world;
    ClientSettings settings;
    settings.controls_build(nullptr);
    EmailClient& c = email_client();
    // Mailboxes already in the client would stay beside those added here, so the test starts from
    // none.
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(0);
    client_dat_reset();
    c.settings = &settings;
    c.running = 1;
    AddressBook book;
    book.add(contact(u"Jane Doe", u"03/15/1990", u"jane@example.org"), 1);
    KXAB_Contact gone = contact(u"Old Tom", u"03/15/1930", u"");
    // The birthday is on the same day as Jane's and would bring three more posts; field 52, the
    // date of death, is what keeps the run at 3.
    gone.field_set(52, utf16(u"01/01/2010"));
    book.add(gone, 1);
    client_dat().address_book = &book;
    Mailbox* m = c.mailbox_add_by_name(make("Home"));
    m->folder_set(make(world.client + "/Home"));
    m->stock_folders_add();
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "/Home'").c_str()), 0);
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    folder_stores_open();
    settings.find("DefaultInbox")->text_set(make("Home"));
    // Not the default inbox: nothing.
    Mailbox* other = c.mailbox_add_by_name(make("Other"));
    EXPECT_EQ(contact_reminders_run(other, ymd(2020, 3, 15)), 0);
    // Last run on 7 March, "RemindDays" at its "7,1,0": 8 March (a week
    // ahead), 14 March and 15 March post; the deceased contact none.
    client_dat().values.reminder_date.date = ymd(2020, 3, 7);
    EXPECT_EQ(contact_reminders_run(m, ymd(2020, 3, 15)), 3);
    // The run stores the day it reached, and this is what makes the next call for that day return
    // 0.
    EXPECT_EQ(client_dat().values.reminder_date.date.compare(ymd(2020, 3, 15)), 0);
    // Once a day.
    EXPECT_EQ(contact_reminders_run(m, ymd(2020, 3, 15)), 0);
    (void)folder_stores_drain();
    // Counted after the drain. Three messages also show that neither the repeated run nor the run
    // for the other mailbox posted one.
    EXPECT_EQ(m->folders.at(FOLDER_KIND_INBOX)->message_count(), 3);
    EXPECT_FALSE(m->folders.at(FOLDER_KIND_INBOX)->is_read(0));
    // Over a long pause, at most 100 days.
    client_dat().values.reminder_date.date = ymd(2019, 1, 1);
    // From 1 January 2019 it is 439 days. Without the limit, the reminders of March 2019 would
    // post too and the result would be 6.
    EXPECT_EQ(contact_reminders_run(m, ymd(2020, 3, 15)), 3);
    client_dat().values.reminder_date.date = ymd(2019, 1, 1);
    // The last 100 days before 6 March 2020 reach back only to late November, and the first
    // reminder of 2020 is due on 8 March.
    EXPECT_EQ(contact_reminders_run(m, ymd(2020, 3, 6)), 0);
    c.running = 0;
    // The settings and the address book are locals of this test, so the pointers to them are
    // cleared before they go out of scope.
    c.settings = nullptr;
    client_dat().address_book = nullptr;
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(0);
}
