/*
 * Checks the helpers behind editing, importing and mapping contacts, mostly with tables of inputs
 * and exact expected results. A typed name is split into title, first, middle and last, and
 * creating a contact stores those parts beside the name as typed. Address parts become one line,
 * which is then escaped into a map link. The remaining tests cover the import summary's wording, a
 * field chosen twice in an import map, and whole years between dates.
 */
#include "client/contacts/contact_editing.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make_w;
using string_test::text;
using client_test::ClientWorld;
using test_world::ustr;

namespace {

// Without a comma the first word is the first name, the second of three or more is the middle
// name, and all the rest is the last name. With a comma the last name stands before it. A single
// word fills no part, and a middle initial loses its dot.
TEST(ContactEditing, SplitsNewContactsNames)
{
    // Titles match in any case and come out in their stored spelling, so "dOCTOR" gives "Doctor".
    // Each is tried once in a fixed order, and a later match replaces an earlier one: "Dr. Father
    // Brown Jr" loses both and keeps "Father". In "Officer Dr. Ann Lee", "Dr. " is not in front
    // when its turn comes, so it ends up as the first name.
    struct Row {
        const char16_t* name;
        const char16_t *title, *first, *middle, *last;
    } rows[] = {
        {u"John Smith", u"", u"John", u"", u"Smith"},
        {u"John Paul Smith", u"", u"John", u"Paul", u"Smith"},
        {u"John Paul Smith Jones", u"", u"John", u"Paul", u"Smith Jones"},
        {u"John Q. Public", u"", u"John", u"Q", u"Public"},
        {u"Cher", u"", u"", u"", u""},
        {u"Smith, John", u"", u"John", u"", u"Smith"},
        {u"Smith, John Q.", u"", u"John", u"Q", u"Smith"},
        {u"Dr. Smith, Ann", u"Dr.", u"Ann", u"", u"Smith"},
        {u"dOCTOR Ann Beth Lee", u"Doctor", u"Ann", u"Beth", u"Lee"},
        {u"DR. Ann Lee", u"Dr.", u"Ann", u"", u"Lee"},
        {u"Judge Ann", u"Judge", u"", u"", u""},
        {u"Dr. Father Brown Jr", u"Father", u"Brown", u"", u"Jr"},
        {u"Officer Dr. Ann Lee", u"Officer", u"Dr.", u"Ann", u"Lee"}, // "Dr. " is tried before "Officer "
        {u"\u00C9mile Zola", u"", u"\u00C9mile", u"", u"Zola"},
        {u"Lee,", u"", u"", u"", u"Lee"},
        {u",.", u"", u".", u"", u""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(text(make_w(r.name)));
        const ContactNameParts p = contact_name_split(make_w(r.name));
        EXPECT_EQ(ustr(p.title), r.title);
        EXPECT_EQ(ustr(p.first), r.first);
        EXPECT_EQ(ustr(p.middle), r.middle);
        EXPECT_EQ(ustr(p.last), r.last);
    }
}

TEST(ContactEditing, CreatesAContactWithItsNameParts)
{
    ClientWorld world;
    AddressBook book;
    // With one contact already in the book, the index 1 below shows that the new one is appended.
    book.add_new()->field_set(CONTACT_DISPLAY_NAME, make_w(u"Old"));
    const int i = contact_create(book, make_w(u"Lee, Ann B."));
    ASSERT_EQ(i, 1);
    const KXAB_Contact& c = *book.at(1);
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_DISPLAY_NAME)), u"Lee, Ann B.");
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_LAST_NAME)), u"Lee");
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_FIRST_NAME)), u"Ann");
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_MIDDLE_NAME)), u"B");
    EXPECT_EQ(c.fields.count, CONTACT_TITLE + 1) << "the empty title is set too";
}

// Empty parts vanish together with their separator. State and postal code are joined by a space,
// the others by a comma. Without a street the whole line is empty, even if the other parts are
// filled.
TEST(ContactEditing, BuildsTheMapAddress)
{
    const char16_t* full[] = {u"1 Main St", u"Flat 2", u"Springfield", u"IL", u"62701", u"USA"};
    const char16_t* sparse[] = {u"1 Main St", u"", u"", u"IL", u"62701", u""};
    const char16_t* no_street[] = {u"", u"Flat 2", u"Springfield", u"IL", u"62701", u"USA"};
    struct Row {
        const char16_t** parts;
        const char16_t* line;
    } rows[] = {
        {full, u"1 Main St, Flat 2, Springfield, IL 62701, USA"},
        {sparse, u"1 Main St, IL 62701"},
        {no_street, u""},
    };
    for (const Row& r : rows) {
        String parts[CONTACT_ADDRESS_PARTS];
        // Each row's array is read up to CONTACT_ADDRESS_PARTS, so the arrays above must grow
        // along with that constant.
        for (int i = 0; i < CONTACT_ADDRESS_PARTS; ++i)
            parts[i] = make_w(r.parts[i]);
        EXPECT_EQ(ustr(contact_map_address(parts)), r.line);
    }
    EXPECT_EQ(text(contact_map_url(CONTACT_MAP_SERVICE_DEFAULT, make_w(u"1 Main St, B\u00FCro & Co"))),
              "https://maps.google.com/maps?q=1%20Main%20St,%20B%C3%BCro%20%26%20Co");
    // The service address already has a query, so the place is added with "&" instead of "?". An
    // unescaped "#" would cut the query short.
    EXPECT_EQ(text(contact_map_url("https://map.example/s?hl=en", make_w(u"x#y"))),
              "https://map.example/s?hl=en&q=x%23y");
}

// The second sentence appears only when something was updated, and each of its counts picks its
// own verb: 1 takes "was", 0 and 2 take "were".
TEST(ContactEditing, WritesTheImportResult)
{
    struct Row {
        int total, added, updated;
        const char* sentence;
    } rows[] = {
        {3, 2, 1, "3 contacts were successfully imported.  1 of those was an update, 2 were new."},
        {2, 2, 0, "2 contacts were successfully imported."},
        {3, 1, 2, "3 contacts were successfully imported.  2 of those were updates, 1 was new."},
        {4, 0, 4, "4 contacts were successfully imported.  4 of those were updates, 0 were new."},
        {0, 0, 0, "0 contacts were successfully imported."},
    };
    for (const Row& r : rows)
        EXPECT_EQ(text(import_result_text(r.total, r.added, r.updated)), r.sentence);
}

// The answer is the repeated value, not its position, and -1 means no repeat. Repeated negative
// entries don't count, nor does a repeated 55, though 54 does.
TEST(ContactEditing, FindsAFieldChosenTwice)
{
    struct Row {
        std::initializer_list<int> map;
        int twice;
    } rows[] = {
        {{0, 17, -1, -1, 3}, -1}, {{0, 17, 1, 17}, 17}, {{-1, 54, 54}, 54}, {{}, -1}, {{55, 55, -5, -5}, -1},
    };
    for (const Row& r : rows) {
        Vector<int, true> map;
        for (int v : r.map)
            map.add(v);
        EXPECT_EQ(field_map_duplicate(map), r.twice);
    }
}

// The year difference drops by one if the month and day are not yet reached: 12/18/1970 gives 56,
// 12/19/1970 gives 55, and 12/25/2026, a week ahead, gives -1. Months and days may have one digit,
// but a two-digit year or a day missing from the calendar is refused.
TEST(ContactEditing, CountsWholeYears)
{
    struct Row {
        const char16_t* date;
        bool valid;
        int years; // to 18 Dec 2026
    } rows[] = {
        {u"12/18/1970", true, 56}, {u"12/19/1970", true, 55}, {u"5/9/1970", true, 56},
        {u"02/29/2000", true, 26}, {u"02/29/2001", false, 0}, {u"##/##/####", false, 0},
        {u"", false, 0},           {u"13/01/1970", false, 0}, {u"1970-05-09", false, 0},
        {u"05/09/70", false, 0},   {u"12/25/2026", true, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(text(make_w(r.date)));
        int years = 0;
        EXPECT_EQ(contact_years_between(make_w(r.date), 2026, 12, 18, years), r.valid);
        if (r.valid) {
            EXPECT_EQ(years, r.years);
        }
    }
    int years = 0;
    // 1980 less 1900 is 80, but 8 May falls a day short of 9 May, which leaves 79.
    EXPECT_TRUE(contact_years_between_texts(make_w(u"05/09/1900"), make_w(u"05/08/1980"), years));
    EXPECT_EQ(years, 79);
    EXPECT_FALSE(contact_years_between_texts(make_w(u"05/09/1900"), make_w(u"##/##/1980"), years));
}

} // namespace
