// The contact list pane's list and editor values: favorites keeping the
// selection, renames moving the portrait when the selection moves, deleting
// the last entry, the find across fields and pages, the map address.

#include "client/contacts/contact_list.h"

#include "draw/image/kx_dib.h"
#include "files/ops/kx_file_ops.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;
using string_test::make_w;
using test_world::ustr;

namespace {

// Exercises the contact list's logic directly, without a window: the sorted entries, the
// selection, the editor values, the find and the portrait files. Each test fills an address book
// with the helpers, calls fill() to build the list from it, then works through the selection.
// Edits go into the editor array and reach the book when the selection moves, so the tests select,
// edit, select again and then look at the book, the names or the files on disk.
class ContactListTest : public ::testing::Test {
protected:
    ClientWorld world;
    AddressBook book;
    // Declared after the book it is built on, because members are constructed in the order of
    // their declaration.
    ContactList list{book};

    // Adds to the book only; the list shows the contact after the next fill(). Field 54 holds the
    // favorite mark as text: "1" is a favorite, while "0" and the empty text are not.
    void add(const char16_t* name, const char* favorite = "", const char16_t* groups = u"")
    {
        KXAB_Contact* c = book.add_new();
        c->field_set(CONTACT_DISPLAY_NAME, make_w(name));
        c->field_set(54, wide_from(favorite));
        c->field_set(CONTACT_GROUPS, make_w(groups));
    }
    std::vector<std::u16string> names() const
    {
        std::vector<std::u16string> v;
        for (const ContactListEntry& e : list.entries)
            v.push_back(ustr(e.text));
        return v;
    }
    // With no selection the position is -1, which must not index the entries, so it gives an empty
    // text.
    std::u16string selected_name() const
    {
        return list.selected >= 0 ? ustr(list.entries[size_t(list.selected)].text) : u"";
    }
    // Writes the file where the book looks for this name's portrait. The bytes need not be a
    // picture, since the rename and delete tests only compare them. It returns void because the
    // ASSERT_ macros need that.
    void portrait(const char16_t* name, const std::string& bytes)
    {
        const String p = book.portrait_path(make_w(name));
        ASSERT_TRUE(create_parent_folders_w(p.data_w()));
        ASSERT_EQ(file_write_string_w(p.data_w(), make(bytes)), 0);
    }
    // A file that cannot be read gives "(none)", so a missing portrait can be compared like any
    // other content.
    std::string portrait_of(const char16_t* name)
    {
        String out;
        const String p = book.portrait_path(make_w(name));
        return file_read_string_w(p.data_w(), out) == 0 ? string_test::text(out) : "(none)";
    }
};

TEST_F(ContactListTest, FavoritesOnAndOffKeepTheSelection)
{
    add(u"carol", "1");
    add(u"Bob", "0");
    add(u"Ann", "1");
    add(u"Dan", "");
    list.fill();
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Ann", u"Bob", u"carol", u"Dan"})) << "sorted, case ignored";
    EXPECT_EQ(list.selected, -1);
    EXPECT_FALSE(list.editor_enabled);
    // The value is the contact's index in the book, not its position in the list: carol was added
    // first and has value 0, but is listed third.
    ASSERT_TRUE(list.select_by_value(0));
    EXPECT_EQ(ustr(list.editor[CONTACT_DISPLAY_NAME]), u"carol");
    EXPECT_EQ(ustr(list.editor[54]), u"1");

    EXPECT_TRUE(list.favorites_set(true));
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Ann", u"carol"}));
    // The selection follows the contact, not the position: carol moves from position 2 to 1 when
    // Bob drops out.
    EXPECT_EQ(selected_name(), u"carol");
    EXPECT_FALSE(list.favorites_set(true)) << "no change";
    EXPECT_TRUE(list.favorites_set(false));
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(selected_name(), u"carol");

    // A selected contact that is no favorite is not listed with the mode on.
    ASSERT_TRUE(list.select_by_value(1));
    EXPECT_TRUE(list.favorites_set(true));
    EXPECT_EQ(list.selected, -1);
    EXPECT_FALSE(list.editor_enabled);
}

TEST_F(ContactListTest, ARenameMovesThePortraitWhenTheSelectionMoves)
{
    add(u"Ann");
    add(u"Bob");
    add(u"Cat");
    portrait(u"Ann", "ann's picture");
    portrait(u"Cat", "cat's picture");
    list.fill();
    ASSERT_TRUE(list.select_by_name(make_w(u"Ann")));
    list.editor[CONTACT_DISPLAY_NAME] = make_w(u"Zoe");
    list.editor[CONTACT_COMPANY] = make_w(u"Acme");
    EXPECT_EQ(portrait_of(u"Ann"), "ann's picture") << "nothing moves while the name is typed";
    // Ann was at position 0 herself. The edit is stored and the list sorted again before the
    // position is looked up, so 0 now means Bob, with Zoe last.
    list.select_position(0); // Bob: the selection moves, the edit is stored
    EXPECT_EQ(list.last_portrait_move, PortraitMove::moved);
    EXPECT_EQ(portrait_of(u"Zoe"), "ann's picture");
    EXPECT_EQ(portrait_of(u"Ann"), "(none)");
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Bob", u"Cat", u"Zoe"}));
    EXPECT_EQ(selected_name(), u"Bob");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_COMPANY)), u"Acme");

    // Renamed onto a name with a portrait already: both portraits stay.
    ASSERT_TRUE(list.select_by_name(make_w(u"Zoe")));
    list.editor[CONTACT_DISPLAY_NAME] = make_w(u"Cat");
    // Clearing the selection counts as a move too: the pending rename is stored and the portrait
    // move is tried.
    list.select_position(-1);
    EXPECT_EQ(list.last_portrait_move, PortraitMove::kept);
    EXPECT_EQ(portrait_of(u"Zoe"), "ann's picture") << "a failed move keeps the old file";
    EXPECT_EQ(portrait_of(u"Cat"), "cat's picture");
}

TEST_F(ContactListTest, CreatesAndDeletes)
{
    add(u"Bob");
    list.fill();
    const int i = list.create(make_w(u"Dr. Ann B. Lee"));
    // Here 1 is both the index in the book and the position in the list, as "Dr." sorts after
    // "Bob"; the check does not tell the two apart.
    EXPECT_EQ(i, 1);
    EXPECT_EQ(selected_name(), u"Dr. Ann B. Lee");
    EXPECT_EQ(ustr(list.editor[CONTACT_TITLE]), u"Dr.");
    // The middle initial loses its dot, while the title above keeps its own.
    EXPECT_EQ(ustr(list.editor[CONTACT_MIDDLE_NAME]), u"B");
    EXPECT_TRUE(list.listed(make_w(u"Bob")));
    EXPECT_FALSE(list.listed(make_w(u"bob"))) << "the same text only";
    list.create(make_w(u"Zed"));
    portrait(u"Zed", "zed");

    // Deleting the last entry selects the new last one.
    ASSERT_TRUE(list.select_by_name(make_w(u"Zed")));
    ASSERT_TRUE(list.remove_selected());
    // Removing a contact deletes its portrait file as well.
    EXPECT_EQ(portrait_of(u"Zed"), "(none)");
    EXPECT_EQ(selected_name(), u"Dr. Ann B. Lee");
    EXPECT_EQ(book.count, 2);

    // Deleting the first: the values above it come down by one.
    list.select_position(0);
    ASSERT_TRUE(list.remove_selected());
    EXPECT_EQ(book.count, 1);
    ASSERT_EQ(list.entries.size(), 1u);
    // Its value was 1 while Bob stood before it; left at 1 it would point past the end of a book
    // that now holds one contact.
    EXPECT_EQ(list.entries[0].value, 0);
    EXPECT_EQ(selected_name(), u"Dr. Ann B. Lee");
    EXPECT_EQ(ustr(list.editor[CONTACT_DISPLAY_NAME]), u"Dr. Ann B. Lee");
    ASSERT_TRUE(list.remove_selected());
    EXPECT_EQ(list.selected, -1);
    EXPECT_FALSE(list.remove_selected()) << "nothing selected";
}

TEST_F(ContactListTest, FindsAcrossFieldsAndPages)
{
    add(u"Ann", "", u"Golf, Chess");
    add(u"Bob", "", u"chess");
    add(u"Cat");
    book.at(2)->field_set(CONTACT_NOTES, make_w(u"plays CHESS on Sundays"));
    list.fill();

    // The rows run in order and depend on each other: a search with next set goes on from the
    // contact the row before selected. Offsets count characters from 0, so "Chess" in "Golf,
    // Chess" is at 6.
    struct Row {
        const char16_t* text;
        bool next;
        const char16_t* name;
        int field, page, offset;
    } rows[] = {
        {u"chess", false, u"Ann", CONTACT_GROUPS, CONTACT_PAGE_OTHER, 6},
        {u"chess", true, u"Bob", CONTACT_GROUPS, CONTACT_PAGE_OTHER, 0},
        {u"chess", true, u"Cat", CONTACT_NOTES, CONTACT_PAGE_OTHER, 6},
        {u"chess", true, u"Ann", CONTACT_GROUPS, CONTACT_PAGE_OTHER, 6}, // wraps to the top
        {u"bo", false, u"Bob", CONTACT_DISPLAY_NAME, CONTACT_PAGE_NAME, 0},
        {u"tennis", false, u"", -1, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(string_test::text(make_w(r.text)));
        const ContactFindHit hit = list.find(make_w(r.text), r.next);
        EXPECT_EQ(hit.field, r.field);
        EXPECT_EQ(hit.page, r.page);
        EXPECT_EQ(hit.offset, r.offset);
        if (r.field >= 0) {
            EXPECT_EQ(selected_name(), r.name);
            // The length is that of the searched text: 5 for "chess", and 5 - 3 = 2 for "bo", the
            // one row that hits field 0.
            EXPECT_EQ(hit.length, 5 - (r.field == 0 ? 3 : 0));
        }
    }
    EXPECT_TRUE(contact_field_is_text(CONTACT_GROUPS));
    EXPECT_FALSE(contact_field_is_text(CONTACT_BIRTHDAY));
    EXPECT_EQ(contact_field_page(CONTACT_GENDER), CONTACT_PAGE_NAME);
    EXPECT_EQ(contact_field_page(CONTACT_EMAIL2), CONTACT_PAGE_CONTACT);
    EXPECT_EQ(contact_field_page(49), CONTACT_PAGE_WORK);
    EXPECT_EQ(contact_field_page(CONTACT_CUSTOM_FIELDS), CONTACT_PAGE_CUSTOM);
    // A field number that belongs to no page gives -1, the same mark a failed find carries.
    EXPECT_EQ(contact_field_page(55), -1);
}

TEST_F(ContactListTest, SwapsNamesAndBuildsTheMapAddress)
{
    add(u"Ann");
    list.fill();
    list.select_position(0);
    list.editor[CONTACT_FIRST_NAME] = make_w(u"Lee");
    list.editor[CONTACT_LAST_NAME] = make_w(u"Ann");
    list.names_swap();
    EXPECT_EQ(ustr(list.editor[CONTACT_FIRST_NAME]), u"Ann");
    EXPECT_EQ(ustr(list.editor[CONTACT_LAST_NAME]), u"Lee");
    list.editor[9] = make_w(u"Springfield");
    // A town alone is not enough: without a street the whole address is empty.
    EXPECT_EQ(list.map_address(true).length, 0) << "no street: nothing to show (the error sound)";
    list.editor[7] = make_w(u"1 Main St");
    // The address is built from the editor's values, which have not been stored in the book at
    // this point.
    EXPECT_EQ(ustr(list.map_address(true)), u"1 Main St, Springfield");
    list.editor[25] = make_w(u"2 Work Rd");
    list.editor[30] = make_w(u"USA");
    // False takes the work fields instead of the home ones. The parts left empty between street
    // and country add no commas of their own.
    EXPECT_EQ(ustr(list.map_address(false)), u"2 Work Rd, USA");
}

} // namespace

namespace {

TEST_F(ContactListTest, TakesShowsAndResetsThePortraitOfTheEditedName)
{
    add(u"Who: me?");
    list.fill();
    DIB picture;
    String error;
    // The checks inside are EXPECT_ because ASSERT_ cannot be used in a function that returns a
    // value.
    const String bmp = [] {
        DIB d;
        EXPECT_TRUE(d.create(40, 20, 24));
        String b;
        EXPECT_TRUE(d.bmp_file_bytes(b));
        return b;
    }();
    EXPECT_EQ(list.portrait_take(bmp, nullptr, picture, error), PortraitStore::cancelled) << "nothing selected";
    EXPECT_FALSE(list.portrait_reset());

    list.select_position(0);
    EXPECT_FALSE(list.portrait_load(picture)) << "no portrait yet: the default picture";
    ASSERT_EQ(list.portrait_take(bmp, nullptr, picture, error), PortraitStore::stored);
    // The source is 40 wide and 20 high; the picture handed back is 20 wide, the length of its
    // shorter side.
    EXPECT_EQ(picture.width(), 20);
    // Both names lead to the same file, so contacts whose names differ only in these characters
    // share a portrait.
    EXPECT_EQ(portrait_of(u"Who me"), portrait_of(u"Who: me?")) << "the file name without : and ?";
    DIB shown;
    ASSERT_TRUE(list.portrait_load(shown));
    EXPECT_EQ(shown.width(), 20);

    // A file that is not there, and one that is no picture: the old stays.
    const std::string before = portrait_of(u"Who: me?");
    EXPECT_EQ(list.portrait_take_file(make_w(u"/nonexistent/x.png"), nullptr, picture, error),
              PortraitStore::unreadable);
    // rfind with position 0 matches at the start only, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(string_test::text(error).rfind("Failed to load file.\r\n\r\n", 0), 0u);
    const std::string junk = world.root + "/junk.png";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a picture", f);
    // Closing writes the buffered bytes out, so the list reads a file that exists and has content,
    // and fails on the decoding rather than the reading.
    std::fclose(f);
    String junk_w;
    for (char c : junk)
        junk_w.append_char_w(char16_t(c));
    EXPECT_EQ(list.portrait_take_file(junk_w, nullptr, picture, error), PortraitStore::not_an_image);
    EXPECT_EQ(string_test::text(error), "Failed to load the image.");
    EXPECT_EQ(portrait_of(u"Who: me?"), before);

    // True because there was a portrait to remove; afterwards loading fails again, as it did
    // before the first one was stored.
    EXPECT_TRUE(list.portrait_reset());
    EXPECT_EQ(portrait_of(u"Who: me?"), "(none)");
    EXPECT_FALSE(list.portrait_load(shown));
}

} // namespace
