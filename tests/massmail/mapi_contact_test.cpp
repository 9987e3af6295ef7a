// The address book's contact record and the recipient text made from it.

#include "massmail_test_support.h"

#include "massmail/massmail_mapi_contact.h"
#include "mapi_world.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <string>

using namespace massmail_test;

namespace {

// A full name is first and last name joined by one blank, but only when both are there. With
// either one empty the display name is taken whole, so Ada without a last name becomes "Countess",
// not "Ada". With all three empty the result is empty.
TEST(MapiContact, FullName)
{
    const struct {
        const char16_t* first;
        const char16_t* last;
        const char16_t* display;
        const char16_t* full;
    } rows[] = {
        {u"Ada", u"Lovelace", u"Countess", u"Ada Lovelace"},
        {u"Ada", u"", u"Countess", u"Countess"},
        {u"", u"Lovelace", u"Countess", u"Countess"},
        {u"", u"", u"", u""},
    };
    for (const auto& r : rows) {
        MapiContact c;
        c.first_name = mm_wide(r.first);
        c.last_name = mm_wide(r.last);
        c.display_name = mm_wide(r.display);
        c.full_name_compose();
        // The length of a wide String counts bytes, and a UTF-16 unit takes two: "Ada Lovelace" is
        // 12 units and a length of 24. Without the halving the comparison would read past the
        // text.
        EXPECT_EQ(std::u16string(c.full_name.data_w(), static_cast<size_t>(c.full_name.length / 2)),
                  std::u16string(r.full));
    }
    // The record is laid out as field_count Strings and nothing else. A String member added
    // without raising field_count stops the build here.
    static_assert(sizeof(MapiContact) == MapiContact::field_count * sizeof(kx::String));
}

// Three contacts go in and one row comes out, since a contact whose email is no address is left
// out together with one that has none. The return value counts the rows written, without the
// header line.
TEST(MapiContact, RecipientText)
{
    Vector<MapiContact> contacts;
    MapiContact* a = contacts.add_new();
    a->email = mm_wide(u"ada@example.com");
    a->first_name = mm_wide(u"Ada");
    a->last_name = mm_wide(u"L\u00f6velace");
    a->company = mm_wide(u"Engines, Ltd");
    a->home_fax = mm_wide(u"123");
    a->home_country = mm_wide(u"UK"); // no column
    a->full_name_compose();
    MapiContact* bad = contacts.add_new();
    bad->email = mm_wide(u"not an address");
    bad->display_name = mm_wide(u"Skipped");
    contacts.add_new(); // no address at all
    kx::MemoryStream out;
    EXPECT_EQ(mapi_contacts_to_recipients(contacts, out), 1);
    // The 34 columns are written even where no contact fills them. Company is the sixth and
    // home_fax the last, so 27 empty cells lie between them. The company is quoted because it
    // holds a comma, and the UTF-16 name arrives as UTF-8, its U+00F6 as the bytes C3 B6.
    EXPECT_EQ(mm_text(out.data),
              "email,full_name,first_name,last_name,display_name,company,work_phone,home_phone,address,title,"
              "cell_phone,work_fax,spouse_name,assistant_name,initials,nickname,assistant_phone,generation,"
              "department,office,car_phone,home_street,home_city,home_state,home_zip,work_street,work_city,"
              "work_state,work_zip,middle_name,website,company_website,children,home_fax\r\n"
              "ada@example.com,Ada L\xc3\xb6velace,Ada,L\xc3\xb6velace,,\"Engines, Ltd\",,,,,,,,,,,,,,,,,,,,,,,,,,,,"
              "123\r\n");
}

// The system address book read through our MAPI layer: every contact of
// the profile's vCards, or a list's members; no address book at all.
TEST(MapiContact, ReadingTheProfilesAddressBook)
{
    // The world comes first because its constructor points the per-user folder at the test's
    // profile and starts COM. Declared first, it is also destroyed last.
    MapiWorld world;
    Vector<MapiContact> all;
    ASSERT_EQ(mapi_contacts_read(mm_string("Mass"), String(), String(), 0, all), 0);
    // The world has five cards. The group "Friends" is left out, while the card without an email
    // still counts, which makes four.
    ASSERT_EQ(all.count, 4) << "the list is no contact";
    EXPECT_EQ(mm_utf8(all.at(0)->display_name), "Kim Lee");
    EXPECT_EQ(mm_utf8(all.at(0)->email), "kim@lee.example");
    EXPECT_EQ(mm_utf8(all.at(2)->display_name), "\xE6\x9D\x8E\xE5\xA8\x9C");
    Vector<MapiContact> friends;
    // The list is found although its card spells it "Friends", and the profile opens with a
    // password it does not ask for. The two members are Kim, named by the UID of her card, and an
    // address that has no card.
    ASSERT_EQ(mapi_contacts_read(mm_string("Mass"), mm_string("any password"), mm_string("friends"), 0, friends), 0);
    ASSERT_EQ(friends.count, 2);
    Vector<MapiContact> none;
    EXPECT_EQ(mapi_contacts_read(mm_string("No Such Profile"), String(), String(), 0, none), MAPI_LOGON_FAILED);
    EXPECT_EQ(none.count, 0);
}

// The Write to MAPI target: the step that fails and its code, then one
// message saved in the folder, read back by python3's mailbox module.
TEST(MapiAccess, OpenTellsTheFailingStepAndWritesIntoTheFolder)
{
    // Opening goes through logon, store and folder in that order, and the step reported is the
    // first that fails. An empty store name takes the profile's store.
    MapiWorld world;
    const struct {
        const char* profile;
        const char* store;
        const char* folder;
        int code;
        MapiAccess::Step step;
    } rows[] = {
        {"No Such Profile", "", "\\Outgoing", MAPI_LOGON_FAILED, MapiAccess::STEP_LOGON},
        {"Mass", "Archive", "\\Outgoing", MAPI_NOT_FOUND, MapiAccess::STEP_STORE},
        {"Mass", "personal", "\\Outgoing", MAPI_NOT_FOUND, MapiAccess::STEP_STORE}, // names match exactly
        {"Mass", "", "", MAPI_EMPTY_PATH, MapiAccess::STEP_FOLDER},
        {"Mass", "", "\\", MAPI_NOT_FOUND, MapiAccess::STEP_FOLDER},
        {"Mass", "", "\\Missing", MAPI_NOT_FOUND, MapiAccess::STEP_FOLDER},
        {"Mass", "", "Outgoing", MAPI_NO_FOLDER, MapiAccess::STEP_FOLDER}, // no leading backslash, nothing open
        {"Mass", "Personal", "\\Outgoing", 0, MapiAccess::STEP_NONE},
        {"Mass", "", "\\Outgoing", 0, MapiAccess::STEP_NONE},
    };
    for (const auto& r : rows) {
        // A new object for each row keeps a folder opened by one row from hiding a failure in the
        // next.
        MapiAccess access;
        String text = mm_string("To: x@example.test\r\n\r\nx\r\n");
        EXPECT_EQ(access.message_write(text, 0), MAPI_NO_FOLDER) << "not open yet";
        MapiAccess::Step step = MapiAccess::STEP_NONE;
        EXPECT_EQ(access.open(0, mm_string(r.profile), String(), mm_string(r.store), mm_string(r.folder), step), r.code)
            << r.profile << " " << r.store << " " << r.folder;
        EXPECT_EQ(step, r.step) << r.folder;
        // A folder failure comes after logon and store have succeeded, yet the object must still
        // count as closed.
        EXPECT_EQ(access.is_open(), r.code == 0);
    }
    MapiAccess access;
    MapiAccess::Step step = MapiAccess::STEP_NONE;
    ASSERT_EQ(access.open(0, mm_string("Mass"), String(), String(), mm_string("\\Outgoing"), step), 0);
    String mime = mm_string("From: Ann <ann@example.test>\r\nTo: kim@lee.example\r\nSubject: Offer\r\n"
                            "Message-ID: <offer-1@example.test>\r\n\r\nHello Kim\r\n");
    ASSERT_EQ(access.message_write(mime, 0), 0);
    // The whole printed list is compared, so a second message in the folder would fail the test as
    // surely as a missing one.
    const std::string read = test_support::command_output(
        "python3 -c \"import mailbox; f=mailbox.Maildir('" + world.maildir +
        "').get_folder('Outgoing'); print([(m['Message-ID'], m['Subject'], m.get_payload().strip()) for m in f])\"");
    EXPECT_EQ(read, "[('<offer-1@example.test>', 'Offer', 'Hello Kim')]\n");
    access.close();
    EXPECT_FALSE(access.is_open());
}

} // namespace
