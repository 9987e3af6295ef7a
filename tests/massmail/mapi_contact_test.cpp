// The address book's contact record and the recipient text made from it.

#include "massmail_test_support.h"

#include "massmail/massmail_mapi_contact.h"

#include <gtest/gtest.h>

#include <string>

using namespace massmail_test;

namespace {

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
        EXPECT_EQ(std::u16string(c.full_name.data_w(), static_cast<size_t>(c.full_name.length / 2)),
                  std::u16string(r.full));
    }
    static_assert(sizeof(MapiContact) == MapiContact::field_count * sizeof(kx::String));
}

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
    EXPECT_EQ(mm_text(out.data),
              "email,full_name,first_name,last_name,display_name,company,work_phone,home_phone,address,title,"
              "cell_phone,work_fax,spouse_name,assistant_name,initials,nickname,assistant_phone,generation,"
              "department,office,car_phone,home_street,home_city,home_state,home_zip,work_street,work_city,"
              "work_state,work_zip,middle_name,website,company_website,children,home_fax\r\n"
              "ada@example.com,Ada L\xc3\xb6velace,Ada,L\xc3\xb6velace,,\"Engines, Ltd\",,,,,,,,,,,,,,,,,,,,,,,,,,,,"
              "123\r\n");
}

TEST(MapiContact, ReadingWithoutAnAddressBook)
{
    Vector<MapiContact> contacts;
    EXPECT_EQ(mapi_contacts_read(kx::String(), contacts), MAPI_E_NOT_INITIALIZED);
    EXPECT_EQ(contacts.count, 0);
}

} // namespace
