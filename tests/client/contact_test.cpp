/*
 * Exercises the contact record from its schema upward: lookups between field numbers and keys,
 * reads and writes by number, imported values stored under a merge mode, and the names, recipient
 * texts and groups derived from the fields. Each test builds its own contacts, so the tests share
 * no state and can run in any order. Values mostly go in and come out as UTF-16; where a byte
 * variant is compared, non-ASCII letters are single code-page bytes such as \xF6. A column without
 * a schema number goes to field_store as -1 and ends up as a CSV record inside one field, whose
 * exact text is checked.
 */
#include "client/contacts/contact.h"

#include "core/values/kx_var.h"

#include "tests/core/support/string_test_support.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make;
using string_test::make_w;
using string_test::text;

namespace {

using test_world::ustr;

TEST(ContactSchema, LooksUpFieldsByNumberAndExactKey)
{
    // The valid numbers are 0 to 54, so 55 and -1 are the nearest ones outside on either side.
    EXPECT_EQ(contact_field_def(55), nullptr);
    EXPECT_EQ(contact_field_def(-1), nullptr);
    EXPECT_EQ(contact_field_key(55), nullptr);
    EXPECT_STREQ(contact_field_label(17), "Email Address");
    EXPECT_EQ(contact_field_find("Email"), 17);
    EXPECT_EQ(contact_field_find("email"), -1) << "keys compare case-sensitively";
    EXPECT_EQ(contact_field_find(nullptr), -1);
    EXPECT_STREQ(contact_email_key(), "Email");
    // Every key is distinct and finds its own number; the two booleans are
    // typed so.
    std::set<std::string> keys;
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
        SCOPED_TRACE(i);
        // A key used twice would fail here already, since the lookup can return only one number
        // for it.
        EXPECT_EQ(contact_field_find(contact_field_key(i)), i);
        keys.insert(contact_field_key(i));
        EXPECT_EQ(contact_fields[i].type, i == 47 || i == 54 ? VAR_BOOLEAN : VAR_STRING);
    }
    // The literal does not move with CONTACT_FIELD_COUNT, so a field added to or taken from the
    // schema fails here.
    EXPECT_EQ(keys.size(), 55u);
    EXPECT_STREQ(contact_fields[54].key, "Favorite");
    EXPECT_STREQ(contact_fields[33].csv_name, "Manager's Name");
}

TEST(Contact, ReadsMissingValuesEmptyAndIgnoresWritesOutsideTheSchema)
{
    KXAB_Contact c;
    EXPECT_EQ(c.field_get_w(10).length, 0);
    c.field_set(55, make_w(u"x"));
    c.field_set(-1, make_w(u"x"));
    // Neither the read of field 10 nor the two writes out of range may extend the vector.
    EXPECT_EQ(c.fields.count, 0);
    c.field_set(3, make_w(u"Smith"));
    EXPECT_EQ(c.fields.count, 4) << "a write extends the vector up to the index";
    c.field_text_set(1, make("Ren\xE9"));
    // The byte setter converts from the code page, so \xE9 is stored as U+00E9; the byte getter
    // turns it back into the same byte.
    EXPECT_EQ(ustr(c.field_get_w(1)), u"Ren\u00E9");
    EXPECT_EQ(text(c.field_text(1)), "Ren\xE9");
}

TEST(Contact, StoresImportedValuesByMergeMode)
{
    struct Row {
        int mode;
        const char16_t* value;
        const char16_t* expected;
        const char* note;
    };
    const Row rows[] = {
        {CONTACT_MERGE_UPDATE, u"   ", u"Family", "update keeps the old value for a blank one"},
        {CONTACT_MERGE_UPDATE, u"\t\r\n", u"Family", "tabs and line breaks are blank too"},
        {CONTACT_MERGE_UPDATE, u"Work", u"Work", "update takes a real value"},
        {CONTACT_MERGE_DUPLICATE, u"   ", u"   ", "duplicate takes the blanks"},
        {CONTACT_MERGE_RESET, u"", u"", "reset takes the empty value"},
    };
    // Each row gets a new contact, so that the old value is "Family" every time and not the result
    // of the row before.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        KXAB_Contact c;
        c.field_set(CONTACT_GROUPS, make_w(u"Family"));
        c.field_store(CONTACT_GROUPS, "Groups", make_w(r.value), r.mode);
        EXPECT_EQ(ustr(c.field_get_w(CONTACT_GROUPS)), r.expected);
    }
}

// A custom field's record is quoted by the CSV rules, so that a value the
// reader would trim or take apart reads back whole.
TEST(Contact, QuotesCustomFieldRecordsByTheCsvRules)
{
    // Quotes are needed for a blank at either end, for the separators ; and |, for a leading # or
    // apostrophe, and for a quote itself, which is also doubled: say "hi" becomes "say ""hi""".
    // Accented letters need none.
    const struct {
        const char16_t* value;
        const char16_t* record;
    } rows[] = {
        {u"plain", u"Key,plain"},
        {u" lead", u"Key,\" lead\""},
        {u"trail ", u"Key,\"trail \""},
        {u"a;b", u"Key,\"a;b\""},
        {u"a|b", u"Key,\"a|b\""},
        {u"#1", u"Key,\"#1\""},
        {u"'x", u"Key,\"'x\""},
        {u"say \"hi\"", u"Key,\"say \"\"hi\"\"\""},
        {u"\u00E9t\u00E9", u"Key,\u00E9t\u00E9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        KXAB_Contact c;
        // The number -1 says that the schema has no such field, so the value is filed under its
        // key.
        c.field_store(-1, "Key", make_w(row.value), CONTACT_MERGE_DUPLICATE);
        // The first record stored also creates the "Field,Value" header row.
        EXPECT_EQ(ustr(c.field_get_w(CONTACT_CUSTOM_FIELDS)), std::u16string(u"Field,Value\r\n") + row.record + u"\r\n");
    }
}

TEST(Contact, KeepsCustomFieldsAsCsvRecords)
{
    KXAB_Contact c;
    c.field_store(-1, "Hobby", make_w(u"Chess"), CONTACT_MERGE_DUPLICATE);
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nHobby,Chess\r\n");
    // The comma and the quotes in this value make its record a quoted one, which the following
    // updates must step over and later replace as a whole.
    c.field_store(-1, "Pet", make_w(u"Cat, \"Tom\""), CONTACT_MERGE_DUPLICATE);
    c.field_store(-1, "Hobby", make_w(u"Go"), CONTACT_MERGE_UPDATE);
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nHobby,Go\r\nPet,\"Cat, \"\"Tom\"\"\"\r\n")
        << "only the record of that name changes; the others keep place and form";
    c.field_store(-1, "Pet", make_w(u"Dog"), CONTACT_MERGE_UPDATE);
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nHobby,Go\r\nPet,Dog\r\n")
        << "a quoted record is found and replaced too";
    // An update that finds no record of that name appends one, here after "Pet".
    c.field_store(-1, "hobby", make_w(u"Chess"), CONTACT_MERGE_UPDATE);
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nHobby,Go\r\nPet,Dog\r\nhobby,Chess\r\n")
        << "names compare case-sensitively";

    const String before = c.field_get_w(CONTACT_CUSTOM_FIELDS);
    // The parts of a birth date are never kept as custom fields, whatever their case; the import
    // joins such columns into the birthday.
    for (const char* ignored : {"Birth Month", "BIRTH YEAR", "birth day"}) {
        SCOPED_TRACE(ignored);
        c.field_store(-1, ignored, make_w(u"5"), CONTACT_MERGE_DUPLICATE);
        EXPECT_TRUE(c.field_get_w(CONTACT_CUSTOM_FIELDS).equals(before));
    }
    // Even in duplicate mode an empty value does not clear the "Go" stored under this name, unlike
    // a schema field, which takes blanks in that mode.
    c.field_store(-1, "Hobby", String(), CONTACT_MERGE_DUPLICATE);
    c.field_store(-1, "", make_w(u"x"), CONTACT_MERGE_DUPLICATE);
    EXPECT_TRUE(c.field_get_w(CONTACT_CUSTOM_FIELDS).equals(before)) << "empty values and names add nothing";

    // The editor's text begins with a byte-order mark and may lack the last
    // line break.
    KXAB_Contact e;
    e.field_set(CONTACT_CUSTOM_FIELDS, make_w(u"\uFEFFField,Value\r\nColor,Red"));
    e.field_store(-1, "Color", make_w(u"Blue"), CONTACT_MERGE_DUPLICATE);
    e.field_store(-1, "Size", make_w(u"L"), CONTACT_MERGE_DUPLICATE);
    // The mark stays in front, the header is not written a second time, and the missing line break
    // is supplied before "Size" is appended; otherwise the two records would run together.
    EXPECT_EQ(ustr(e.field_get_w(CONTACT_CUSTOM_FIELDS)), u"\uFEFFField,Value\r\nColor,Blue\r\nSize,L\r\n");
}

TEST(Contact, ComposesFullNames)
{
    KXAB_Contact only_first;
    only_first.field_set(CONTACT_FIRST_NAME, make_w(u" Ann "));
    // With a single part all four forms agree, and the blanks around it are trimmed.
    for (const String& n : {only_first.full_name1_w(), only_first.full_name2_w(), only_first.full_name3_w(),
                            only_first.full_name4_w()})
        EXPECT_EQ(ustr(n), u"Ann");

    KXAB_Contact c;
    c.field_set(CONTACT_TITLE, make_w(u"Dr."));
    c.field_set(CONTACT_FIRST_NAME, make_w(u"J\u00F6rg"));
    c.field_set(CONTACT_MIDDLE_NAME, make_w(u"K"));
    c.field_set(CONTACT_LAST_NAME, make_w(u"Berg"));
    c.field_set(CONTACT_SUFFIX, make_w(u"Jr."));
    // The four forms build on each other: first and last name, then the suffix, then the title,
    // then the middle name.
    EXPECT_EQ(ustr(c.full_name1_w()), u"J\u00F6rg Berg");
    EXPECT_EQ(ustr(c.full_name2_w()), u"J\u00F6rg Berg Jr.");
    EXPECT_EQ(ustr(c.full_name3_w()), u"Dr. J\u00F6rg Berg Jr.");
    EXPECT_EQ(ustr(c.full_name4_w()), u"Dr. J\u00F6rg K Berg Jr.");
    EXPECT_EQ(text(c.full_name1()), "J\xF6rg Berg");
    c.field_set(CONTACT_MIDDLE_NAME, String());
    EXPECT_EQ(ustr(c.full_name4_w()), u"Dr. J\u00F6rg Berg Jr.") << "an empty part leaves no double space";
}

TEST(Contact, MakesRecipientTexts)
{
    // For a bare address the two variants choose different names: the byte text takes the longest
    // form, "Dr. Ann B Lee", and the wide text just "Ann Lee". Hence the two expected columns; a
    // text that already has a name or a comment comes back unchanged from both.
    struct Row {
        const char16_t* email;
        const char* expected;
        const char16_t* expected_w;
        const char* note;
    };
    const Row rows[] = {
        {u"ann@example.com", "\"Dr. Ann B Lee\" <ann@example.com> (Acme)", u"\"Ann Lee\" <ann@example.com> (Acme)",
         "a bare address gets the full name and the company"},
        {u"Annie <ann@example.com>", "Annie <ann@example.com>", u"Annie <ann@example.com>",
         "a text with a name stays"},
        {u"ann@example.com (home)", "ann@example.com (home)", u"ann@example.com (home)",
         "a text with a comment stays"},
        {u"not an address", "", u"", "a text that does not parse gives nothing"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        KXAB_Contact c;
        c.field_set(CONTACT_TITLE, make_w(u"Dr."));
        c.field_set(CONTACT_FIRST_NAME, make_w(u"Ann"));
        c.field_set(CONTACT_MIDDLE_NAME, make_w(u"B"));
        c.field_set(CONTACT_LAST_NAME, make_w(u"Lee"));
        c.field_set(CONTACT_COMPANY, make_w(u"Acme"));
        c.field_set(CONTACT_EMAIL, make_w(r.email));
        EXPECT_EQ(text(c.recipient_text()), r.expected);
        EXPECT_EQ(ustr(c.recipient_text_w()), r.expected_w);
    }
    KXAB_Contact q;
    q.field_set(CONTACT_FIRST_NAME, make_w(u"Ann"));
    q.field_set(CONTACT_EMAIL, make_w(u"  ann@example.com "));
    // The address is trimmed before it is wrapped, and without a company no parentheses follow.
    EXPECT_EQ(ustr(q.recipient_text_w()), u"\"Ann\" <ann@example.com>");
    EXPECT_EQ(ustr(q.recipient_text_unquoted_w()), u"Ann <ann@example.com>");
}

TEST(Contact, EncodesAddressesForHeaders)
{
    KXAB_Contact c;
    c.field_set(CONTACT_EMAIL, make_w(u"  ann@example.com \r\n"));
    c.field_set(CONTACT_EMAIL2, make_w(u"J\u00F6rg <j@example.com>"));
    // The line break has to go as well as the blanks, since it would end the header line early.
    EXPECT_EQ(text(c.email_header()), "ann@example.com");
    const std::string h = text(c.email2_header());
    // "=?" opens an encoded word. Only the name may be encoded; the address in its angle brackets
    // has to stay readable.
    EXPECT_NE(h.find("=?"), std::string::npos) << h;
    EXPECT_NE(h.find("<j@example.com>"), std::string::npos) << h;
    EXPECT_EQ(text(c.assistant_email_header()), "");
}

TEST(ContactGroups, SplitsTestsAndNormalizes)
{
    Vector<String, false> parts;
    // The text has four pieces between its commas; the empty one is dropped and the blanks around
    // "Golf" are trimmed, which leaves three.
    groups_split_w(make_w(u"Family, Golf ,,Work"), parts);
    ASSERT_EQ(parts.count, 3);
    EXPECT_EQ(ustr(*parts.at(1)), u"Golf");

    KXAB_Contact c;
    c.field_set(CONTACT_GROUPS, make_w(u"Family, Golf ,,Work"));
    // Group names compare without regard to case, but only as whole names: "Gol" does not match
    // "Golf".
    EXPECT_TRUE(c.in_group("GOLF"));
    EXPECT_TRUE(c.in_group_w(make_w(u"golf")));
    EXPECT_FALSE(c.in_group(" Golf")) << "the name is not trimmed";
    EXPECT_FALSE(c.in_group("Gol"));

    Vector<String, false> wanted;
    wanted.add(make_w(u"Chess"));
    EXPECT_FALSE(groups_text_intersects_w(wanted, make_w(u"Family,Work")));
    // One common name is enough, although "Chess" still matches nothing.
    wanted.add(make_w(u"WORK"));
    EXPECT_TRUE(groups_text_intersects_w(wanted, make_w(u"Family,Work")));

    Vector<String, false> names;
    names.add(make_w(u"golf club"));
    names.add(make_w(u"FAMILY"));
    names.add(make_w(u"Golf Club"));
    group_names_normalize(names);
    // The two spellings of "golf club" count as one name, and each word is brought to a capital
    // followed by small letters.
    ASSERT_EQ(names.count, 2);
    EXPECT_EQ(ustr(*names.at(0)), u"Family");
    EXPECT_EQ(ustr(*names.at(1)), u"Golf Club");
}

} // namespace
