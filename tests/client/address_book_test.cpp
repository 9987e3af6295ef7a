/*
 * Runs an address book against real files in a throwaway client world and checks what is stored,
 * read back, matched and merged. Most tests fill the fixture's book through its add helper or by
 * loading CSV text, save or load a file under the world's root, then compare either raw bytes or
 * the fields of a second book. Files of the older versions are built here with Blowfish, or read
 * from ready-made fixtures, and must come back with the same contacts and password. A recording
 * user interface stands in for the dialogs: it counts the questions, returns preset answers and
 * keeps the error texts. GoogleTest builds a new fixture for each test, so no contacts pass from
 * one to the next.
 */
#include "client/contacts/address_book.h"

#include "client/legacy_keys.h"
#include "files/crypto/kx_blowfish.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::make_w;
using string_test::text;

namespace {

using test_world::ustr;

// U+FEFF in UTF-8, three bytes long. The export test expects exactly these bytes at the start of a
// plain CSV file, and the hand-built legacy bodies begin with them too.
const std::string k_bom = "\xEF\xBB\xBF";

// The header row the store writes.
std::string store_header_row()
{
    std::string row;
    // The comma goes before every name but the first, so 55 names give 54 commas and no empty
    // column at the end.
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i)
        row += (i ? "," : "") + std::string(contact_fields[i].csv_name);
    return row + "\r\n";
}

// Blowfish's stored-string form under a legacy key.
std::string legacy_encrypt(const LegacyKey& key, const std::string& plain)
{
    Blowfish cipher;
    String k;
    k.set(key.data(), LEGACY_KEY_BYTES);
    // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
    // returns a string, so a failure here is recorded and the helper carries on.
    EXPECT_TRUE(cipher.set_key_string(k));
    String s = make(plain);
    // Source and target are the same string, so this also relies on encrypt_string working in
    // place.
    EXPECT_TRUE(cipher.encrypt_string(s, s));
    return text(s);
}

// A contacts file as versions 1 and 2 were written.
std::string legacy_file(uint32_t version, const std::string& password, const std::string& csv)
{
    const LegacyContactsKeys keys = legacy_contacts_keys();
    // The header is 4 bytes of magic, 4 of header length, 4 of version and this 44-byte field: 12
    // + 44 = 56, the length written below. Left all zero, the field means that no password is set.
    std::string field(44, '\0');
    if (!password.empty()) {
        // At most 43 of the 44 bytes are filled, so the last one stays zero. Longer cipher text is
        // cut, which is how the test of an unreadable password gets its damaged field.
        const std::string c = legacy_encrypt(keys.header, password);
        field.replace(0, std::min<size_t>(c.size(), 43), c.substr(0, 43));
    }
    // The password is encrypted under one header key in both versions; only the body key depends
    // on the version. Any version other than 1 gets the version 2 body key, so callers should pass
    // 1 or 2.
    return u32le(CONTACTS_MAGIC) + u32le(56) + u32le(version) + field +
           legacy_encrypt(version == 1 ? keys.body_v1 : keys.body_v2, csv);
}

// Records what the store would show.
class RecordingUi : public ContactStoreUi {
public:
    std::vector<std::string> errors;
    // The answers given to the store, set by a test before it loads. False plays the user pressing
    // Cancel in that dialog.
    bool map_ok = true, reset_ok = true;
    int map_calls = 0, reset_calls = 0, results = 0;
    // Start at -1 so that a result that was never shown differs from one that reported zero.
    int total = -1, added = -1, updated = -1;
    std::vector<int> map_seen;
    void error_show(const char* t) override { errors.emplace_back(t); }
    bool field_map_edit(Vector<int, true>& map, const Vector<String, false>&, int) override
    {
        ++map_calls;
        // Only the map of the latest call is kept, while map_calls goes on counting across loads.
        map_seen.clear();
        for (int i = 0; i < map.count; ++i)
            map_seen.push_back(*map.at(i));
        return map_ok;
    }
    bool reset_confirm() override
    {
        ++reset_calls;
        return reset_ok;
    }
    void import_result_show(int t, int a, int up) override
    {
        ++results;
        total = t;
        added = a;
        updated = up;
    }
};

// Shared ground for the tests: a world with its own folders, an empty book and a file path inside
// that world. The members are built in the order they are declared, and the book's paths lie under
// the world's data folder, so the world must stay ahead of the book.
class AddressBookTest : public ::testing::Test {
protected:
    ClientWorld world;
    AddressBook book;
    std::string path;

    void SetUp() override
    {
        AddressBook::password_iterations_set(1000); // the real count makes every hash take a quarter second
        path = world.root + "/contacts.dat";
    }
    // The iteration count belongs to the class and not to one book, so it outlives the fixture.
    // Setting it back to 0 keeps the 1000 from leaking into tests that run later in the same
    // process.
    void TearDown() override { AddressBook::password_iterations_set(0); }

    // Appends a contact and sets its fields directly, without going through unique_name or
    // find_or_add, so tests can place exactly the names they need. The returned pointer lets a
    // caller set further fields on the same contact.
    KXAB_Contact* add(const char16_t* name, const char16_t* email = u"", const char16_t* email2 = u"")
    {
        KXAB_Contact* c = book.add_new();
        c->field_set(CONTACT_DISPLAY_NAME, make_w(name));
        c->field_set(CONTACT_EMAIL, make_w(email));
        c->field_set(CONTACT_EMAIL2, make_w(email2));
        return c;
    }
    std::u16string name_of(int i) const { return ustr(book.at(i)->field_get_w(CONTACT_DISPLAY_NAME)); }
    // Writes the bytes to the fixture's path, replacing whatever an earlier save or load_text left
    // there, and loads them into the fixture's book. By default it is a plain load that resets the
    // contents; the merge tests pass import as true together with a recording interface.
    bool load_text(const std::string& csv, int mode = CONTACT_MERGE_RESET, RecordingUi* ui = nullptr,
                   bool import = false)
    {
        bytes_put(path, csv);
        return book.load(path.c_str(), import, mode, ui, 0);
    }
};

TEST_F(AddressBookTest, PathsLieInTheDataFolder)
{
    EXPECT_EQ(text(book.contacts_path), world.data + "/Quorvanta/Address Book/contacts.dat");
    EXPECT_EQ(ustr(book.portraits_folder).size(), (world.data + "/Quorvanta/Address Book/Portraits").size());
    EXPECT_FALSE(book.unlocked);
    EXPECT_FALSE(book.has_password());
}

// A portrait file is named after the display name without the characters
// a file name cannot hold; a name made only of those has none.
TEST_F(AddressBookTest, PortraitPaths)
{
    const std::u16string folder = ustr(book.portraits_folder);
    struct Row {
        const char16_t* name;
        std::u16string file; // empty: no portrait path
        const char* note;
    } rows[] = {
        {u"Ann Example", u"Ann Example.ecp", "plain"},
        {u"Who: me?", u"Who me.ecp", "colon and question mark removed"},
        {u"a\\b/c\"d<e>f|g*h;i\r\nj", u"abcdefghij.ecp", "every removed character"},
        {u"../../etc", u"....etc.ecp", "no separator survives"},
        {u"\u00C9mile \u5F20", u"\u00C9mile \u5F20.ecp", "non-ASCII kept"},
        {u"", u"", "empty name"},
        {u"?:*", u"", "nothing left"},
    };
    // Characters are removed, not replaced: "../../etc" loses its two slashes and becomes
    // "....etc", which can no longer climb out of the folder. If nothing remains, the whole path
    // is empty instead of being the folder with a bare extension.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const String path = book.portrait_path(make_w(r.name));
        if (r.file.empty())
            EXPECT_EQ(path.length, 0);
        else
            EXPECT_EQ(ustr(path), folder + u"/" + r.file);
    }
}

TEST_F(AddressBookTest, SavesSealedAndReadsBack)
{
    KXAB_Contact* c = add(u"Ann Lee", u"ann@example.com");
    // Line breaks, quotes and commas all force quoting in CSV, and the semicolon and bar could be
    // taken for separators, so a slip in writing or reading any of them changes this value.
    c->field_set(CONTACT_NOTES, make_w(u"line one\r\nline \"two\", with comma; semicolon | bar"));
    c->field_set(CONTACT_COMPANY, make_w(u"B\u00FCro \u6771\u4EAC"));
    c->field_set(CONTACT_TITLE, make_w(u" spaced "));
    c->field_store(-1, "Hobby", make_w(u" Go "), CONTACT_MERGE_DUPLICATE);
    add(u"Bob");
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));

    const std::string bytes = bytes_of(path);
    // Stops the test on a short file, since substr throws when its start lies beyond the end of
    // the string.
    ASSERT_GT(bytes.size(), 56u);
    EXPECT_EQ(bytes.substr(0, 12), u32le(CONTACTS_MAGIC) + u32le(56) + u32le(16));
    EXPECT_EQ(bytes.substr(12, 44), std::string(44, '\0')) << "no password: the field stays zero";
    EXPECT_EQ(bytes.find("ann@example.com"), std::string::npos) << "the body is sealed";

    AddressBook back;
    // Set to true beforehand so that finding it false after the load proves that the load itself
    // locked the book.
    back.unlocked = true;
    ASSERT_TRUE(back.load(path.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
    EXPECT_FALSE(back.unlocked) << "every completed load locks again";
    ASSERT_EQ(back.count, 2);
    // Compares every field, including those never set, so a value that slips into a neighbouring
    // column is noticed as well.
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ustr(back.at(0)->field_get_w(i)), ustr(c->field_get_w(i)));
    }
    EXPECT_EQ(back.at(1)->fields.count, 55) << "rows are written with all 55 fields";
    EXPECT_EQ(ustr(back.at(0)->field_get_w(CONTACT_TITLE)), u" spaced ") << "blanks at the ends are kept";

    // A sealed file moved into another user's world does not open.
    const std::string elsewhere = world.root + "/copy.dat";
    bytes_put(elsewhere, bytes);
    // Must come before the stranger book, which then takes its surroundings from the new world.
    // The bytes are the same ones that opened for the first user a moment ago, so only the change
    // of world can make this load fail.
    ClientWorld other;
    RecordingUi ui;
    AddressBook stranger;
    add(u"unused"); // the fixture's book is untouched by another store's load
    EXPECT_FALSE(stranger.load(elsewhere.c_str(), false, CONTACT_MERGE_RESET, &ui, 0));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], CONTACTS_DECRYPT_FAILED_TEXT);
    EXPECT_EQ(text(stranger.last_error), CONTACTS_DECRYPT_FAILED_TEXT);
}

TEST_F(AddressBookTest, KeepsThePasswordAsASaltedHash)
{
    add(u"Ann");
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));
    const std::string before = bytes_of(path);
    // Unlocked by hand so that the check after password_set shows a real change.
    book.unlocked = true;
    // 54 bytes long, beyond the 36 that version 2 could keep. Its first 36 bytes are tried further
    // down and must be refused, which shows that the password is not cut before hashing.
    const std::string secret = "a password well over thirty-six bytes long, to be sure";
    ASSERT_TRUE(book.password_set(make(secret)));
    EXPECT_FALSE(book.unlocked) << "a new password locks the book";
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));
    const std::string bytes = bytes_of(path);
    EXPECT_EQ(bytes.substr(8, 4), u32le(16));
    // The 1000 is the count set in SetUp. It is stored in the first four bytes of the password
    // field, at offset 12 of the file.
    EXPECT_EQ(bytes.substr(12, 4), u32le(1000)) << "the iteration count leads the field";
    EXPECT_EQ(bytes.find(secret.substr(0, 10)), std::string::npos);

    // Flipping a byte of the hash breaks the seal: the header is bound to
    // the body.
    std::string forged = bytes;
    // Offset 40 lies inside the password field, which spans bytes 12 to 55. Only one bit of the
    // header changes and the sealed body is untouched, yet the load must fail.
    forged[40] ^= 1;
    bytes_put(path, forged);
    AddressBook tampered;
    EXPECT_FALSE(tampered.load(path.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));

    bytes_put(path, bytes);
    AddressBook back;
    ASSERT_TRUE(back.load(path.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
    EXPECT_TRUE(back.has_password());
    EXPECT_TRUE(back.password_matches(make(secret)));
    EXPECT_FALSE(back.password_matches(make(secret.substr(0, 36))));
    EXPECT_FALSE(back.password_matches(String()));

    // An empty password removes the protection: from then on any text matches, and the next save
    // writes the field as 44 zero bytes again.
    ASSERT_TRUE(back.password_set(String()));
    EXPECT_TRUE(back.password_matches(make("anything")));
    ASSERT_TRUE(back.save(path.c_str(), CONTACTS_SAVE_STORE));
    EXPECT_EQ(bytes_of(path).substr(12, 44), std::string(44, '\0'));
    // Both files hold the same contact and a zeroed password field, so the difference comes from
    // sealing. Store files with equal contents therefore cannot be recognised by comparing their
    // bytes.
    EXPECT_NE(before, bytes_of(path)) << "sealed anew";
}

TEST_F(AddressBookTest, ReadsTheLegacyVersions)
{
    // Both rows are padded to 55 columns. The first has 3 commas of its own plus 51, the second
    // has 54 after the quoted name, whose inner comma does not count as a separator.
    const std::string csv = k_bom + store_header_row() + "Ann Lee,Ann,,Lee" + std::string(51, ',') + "\r\n" +
                            "\"Smith, Bob\"" + std::string(54, ',') + "\r\n";
    struct Row {
        uint32_t version;
        std::string password;
        const char* note;
    };
    const Row rows[] = {
        {1, "", "version 1, no password"},
        {2, "s3cret", "version 2 with its password"},
        {2, std::string(36, 'p'), "the longest password version 2 keeps intact"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        bytes_put(path, legacy_file(r.version, r.password, csv));
        AddressBook old;
        ASSERT_TRUE(old.load(path.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
        ASSERT_EQ(old.count, 2);
        EXPECT_EQ(ustr(old.at(0)->field_get_w(CONTACT_LAST_NAME)), u"Lee");
        EXPECT_EQ(ustr(old.at(1)->field_get_w(CONTACT_DISPLAY_NAME)), u"Smith, Bob");
        EXPECT_EQ(old.has_password(), !r.password.empty());
        if (!r.password.empty()) {
            EXPECT_TRUE(old.password_matches(make(r.password)));
            EXPECT_FALSE(old.password_matches(make("wrong")));
        }
        // The next save writes the sealed version, never the old one.
        ASSERT_TRUE(old.save(path.c_str(), CONTACTS_SAVE_STORE));
        // Bytes 8 to 11 hold the version. The old password has to survive the change from
        // encrypted text to salted hash, so the file is loaded once more below and the password
        // tried again.
        const std::string now = bytes_of(path);
        EXPECT_EQ(now.substr(8, 4), u32le(16));
        AddressBook again;
        ASSERT_TRUE(again.load(path.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
        EXPECT_EQ(again.count, 2);
        EXPECT_EQ(again.has_password(), !r.password.empty());
        if (!r.password.empty()) {
            EXPECT_TRUE(again.password_matches(make(r.password)));
        }
    }
}

TEST_F(AddressBookTest, ReportsAVersion2PasswordThatDoesNotDecrypt)
{
    // Version 2 cut the cipher text of a password over 36 bytes to 43 bytes:
    // it never decrypted again. Kept, it would lock the owner out for good.
    const std::string csv = k_bom + store_header_row() + "Ann" + std::string(54, ',') + "\r\n";
    // 40 bytes, four more than version 2 can hold, so legacy_file cuts the cipher text.
    bytes_put(path, legacy_file(2, std::string(40, 'p'), csv));
    RecordingUi ui;
    // The load still succeeds and brings in the contact. Only the password is dropped, and the
    // user is told through the interface as well as last_error.
    ASSERT_TRUE(book.load(path.c_str(), false, CONTACT_MERGE_RESET, &ui, 0));
    EXPECT_EQ(book.count, 1);
    EXPECT_FALSE(book.has_password());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], CONTACTS_PASSWORD_UNREADABLE_TEXT);
    EXPECT_EQ(text(book.last_error), CONTACTS_PASSWORD_UNREADABLE_TEXT);
    // A readable one reports nothing.
    bytes_put(path, legacy_file(2, "short", csv));
    RecordingUi quiet;
    // Loads into the same book on purpose: last_error still holds the message of the first load
    // and must be empty after this one.
    ASSERT_TRUE(book.load(path.c_str(), false, CONTACT_MERGE_RESET, &quiet, 0));
    EXPECT_TRUE(quiet.errors.empty());
    EXPECT_TRUE(book.password_matches(make("short")));
    EXPECT_EQ(book.last_error.length, 0);
}

TEST_F(AddressBookTest, RefusesWhatItCannotRead)
{
    // A contact that was there before each attempt. All loads below ask for a reset, so its
    // survival shows that the old contents are not cleared until the file has proved readable.
    add(u"Kept");
    struct Row {
        std::string bytes;
        const char* error;
        const char* note;
    };
    const std::string plain = k_bom + store_header_row();
    // An empty error text means the load returns false without showing anything. Blowfish works on
    // blocks of 8 bytes, so the 7-byte body cannot be decrypted. The header of 20 bytes in the
    // last row is shorter than the 56 the sealed version needs, although the file itself is long
    // enough.
    const Row rows[] = {
        {u32le(CONTACTS_MAGIC) + u32le(56) + u32le(3) + std::string(44, '\0') + std::string(16, 'x'),
         CONTACTS_UNRECOGNIZED_TEXT, "version 3"},
        {u32le(CONTACTS_MAGIC) + u32le(12) + u32le(1), "", "header alone: an empty text"},
        {u32le(CONTACTS_MAGIC) + u32le(56), "", "shorter than 12 bytes"},
        {"", "", "an empty file"},
        {u32le(CONTACTS_MAGIC) + u32le(56) + u32le(1) + std::string(44, '\0') + "1234567",
         CONTACTS_DECRYPT_FAILED_TEXT, "a body that is no whole block"},
        {u32le(CONTACTS_MAGIC) + u32le(56) + u32le(16) + std::string(44, '\0') + std::string(20, 'z'),
         CONTACTS_DECRYPT_FAILED_TEXT, "a sealed body that does not open"},
        {u32le(CONTACTS_MAGIC) + u32le(20) + u32le(16) + std::string(60, '\0'), CONTACTS_DECRYPT_FAILED_TEXT,
         "a sealed version with a short header"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        bytes_put(path, r.bytes);
        RecordingUi ui;
        EXPECT_FALSE(book.load(path.c_str(), false, CONTACT_MERGE_RESET, &ui, 0));
        ASSERT_EQ(book.count, 1) << "the store keeps its contents";
        EXPECT_EQ(name_of(0), u"Kept");
        if (*r.error) {
            ASSERT_EQ(ui.errors.size(), 1u);
            EXPECT_EQ(ui.errors[0], r.error);
        } else {
            EXPECT_TRUE(ui.errors.empty());
        }
    }
    // A missing file also returns false and leaves the book alone, here with no interface to
    // report to.
    EXPECT_FALSE(book.load((world.root + "/missing.dat").c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
    EXPECT_EQ(book.count, 1);
}

// The magic alone does not make a file a store file: the header length must fit inside it as well.
// The last text claims 9999 bytes but is only 27 long (12 of numbers and 15 of text), so it is
// read as CSV with its first line as the header row.
TEST_F(AddressBookTest, ReadsAPlainCsvFileAsTheStore)
{
    // An export (or any CSV file) named contacts.dat loads; saving it again
    // writes the store form.
    ASSERT_TRUE(load_text("Name,E-mail Address\r\nAnn,ann@example.com\r\n"));
    ASSERT_EQ(book.count, 1);
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_EMAIL)), u"ann@example.com");
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));
    EXPECT_EQ(bytes_of(path).substr(0, 4), u32le(CONTACTS_MAGIC));
    // A magic with a header length beyond the file is text too.
    ASSERT_TRUE(load_text(u32le(CONTACTS_MAGIC) + u32le(9999) + u32le(1) + ",x\r\nName\r\nBob\r\n"));
}

TEST_F(AddressBookTest, WritesNothingWhenNothingChanged)
{
    add(u"Ann", u"ann@example.com");
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));
    const std::string first = bytes_of(path);
    struct stat a {};
    ASSERT_EQ(::stat(path.c_str(), &a), 0);
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));
    struct stat b {};
    ASSERT_EQ(::stat(path.c_str(), &b), 0);
    // The same inode number means the file on disk is still the same one, so the second save did
    // not put a new file in its place.
    EXPECT_EQ(a.st_ino, b.st_ino) << "the file was not replaced";
    // Sealing the same contacts again would give other bytes, so equal bytes also show that the
    // contents were not sealed a second time.
    EXPECT_EQ(first, bytes_of(path));
    EXPECT_FALSE(exists(path + ".bk1"));

    // A change replaces it, keeping a backup of the old one.
    add(u"Bob");
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));
    EXPECT_NE(first, bytes_of(path));
    // The backup holds the file as it was before this save, with Ann only.
    EXPECT_EQ(bytes_of(path + ".bk1"), first);
    // Without a backup when asked.
    add(u"Cy");
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE | CONTACTS_SAVE_NO_BACKUP));
    // The previous save already made .bk1, so a backup made despite the flag would be expected as
    // .bk2.
    EXPECT_FALSE(exists(path + ".bk2"));

    // The plain form compares bytes.
    const std::string csv = world.root + "/out.csv";
    // With flags of 0 the book is written as plain CSV. That form has no seal, so an unchanged
    // book gives the same bytes each time and can be compared directly with the file.
    ASSERT_TRUE(book.save(csv.c_str(), 0));
    ASSERT_EQ(::stat(csv.c_str(), &a), 0);
    ASSERT_TRUE(book.save(csv.c_str(), 0));
    ASSERT_EQ(::stat(csv.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST_F(AddressBookTest, AFailedSaveLeavesTheOldFile)
{
    add(u"Ann");
    ASSERT_TRUE(book.save(path.c_str(), CONTACTS_SAVE_STORE));
    const std::string before = bytes_of(path);
    // A folder in the path is a file: nothing can be written there.
    const std::string blocked = path + "/inside.dat";
    // Gives the book a change, so the next save has something to write and cannot succeed by
    // skipping.
    add(u"Bob");
    EXPECT_FALSE(book.save(blocked.c_str(), CONTACTS_SAVE_STORE));
    EXPECT_EQ(bytes_of(path), before);
    // The own path's folders are made on first save.
    ASSERT_TRUE(book.save_own());
    EXPECT_TRUE(exists(text(book.contacts_path)));
    AddressBook back;
    // Reads through the book's own path, in a new book of the same world. Both contacts are there,
    // so the failed save before did not harm the contents in memory.
    ASSERT_TRUE(back.load_own());
    EXPECT_EQ(back.count, 2);
}

// An independent CSV reader checks the export, so a mistake shared by the book's own writer and
// reader cannot hide.
TEST_F(AddressBookTest, ExportIsReadBackByPythonCsv)
{
    KXAB_Contact* c = add(u"Ann \"The Ace\" Lee", u"ann@example.com");
    c->field_set(CONTACT_FIRST_NAME, make_w(u"Ann"));
    c->field_set(CONTACT_LAST_NAME, make_w(u"Lee"));
    c->field_set(CONTACT_TITLE, make_w(u"Dr."));
    c->field_set(CONTACT_NOTES, make_w(u"two\r\nlines, a comma; and | bar\ttab"));
    c->field_set(CONTACT_COMPANY, make_w(u"B\u00FCro \u6771\u4EAC"));
    add(u"Bob");
    const std::string csv = world.root + "/export.csv";
    ASSERT_TRUE(book.save(csv.c_str(), 0));
    EXPECT_EQ(bytes_of(csv).substr(0, 3), k_bom);
    // The utf-8-sig encoding drops the leading mark, which would otherwise stick to the first
    // column name, and newline='' keeps the line breaks inside quoted values. Printing with repr
    // turns those breaks into escapes, so each print stays on one line of output.
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
        "print(len(rows),len(rows[0]),len(rows[1]),len(rows[2]))\n"
        "print(rows[0][0]+'|'+rows[0][17]+'|'+rows[0][33])\n"
        "print(repr(rows[1][0]),repr(rows[1][42]),repr(rows[1][20]))\n";
    const std::string py = world.root + "/read.py";
    bytes_put(py, script);
    const std::vector<std::string> lines =
        test_support::text_lines(test_support::command_output("python3 '" + py + "' '" + csv + "'"));
    ASSERT_EQ(lines.size(), 3u);
    // Three rows, the header and two contacts, each with 55 columns. Bob's nearly empty row is as
    // wide as the others.
    EXPECT_EQ(lines[0], "3 55 55 55");
    EXPECT_EQ(lines[1], "E-mail Display Name|E-mail Address|Manager's Name");
    EXPECT_EQ(lines[2], "'Ann \"The Ace\" Lee' 'two\\r\\nlines, a comma; and | bar\\ttab' "
                        "'B\xC3\xBCro \xE6\x9D\xB1\xE4\xBA\xAC'");

    // The list file: keys as column names and the four full names.
    const std::string list = world.root + "/list.csv";
    // This form adds the four full names after the 55 usual columns: 55 + 4 = 59, with FullName1
    // at index 55 and FullName4 at 58. Column 17 is headed by its key, Email, where the plain
    // export has E-mail Address.
    ASSERT_TRUE(book.save(list.c_str(), CONTACTS_SAVE_LIST_FILE | CONTACTS_SAVE_NO_BACKUP));
    const std::string script2 =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
        "print(len(rows[0]),rows[0][17],rows[0][55],rows[0][58])\n"
        "print(rows[1][55]+'|'+rows[1][58])\n";
    bytes_put(py, script2);
    const std::vector<std::string> l2 =
        test_support::text_lines(test_support::command_output("python3 '" + py + "' '" + list + "'"));
    ASSERT_EQ(l2.size(), 2u);
    EXPECT_EQ(l2[0], "59 Email FullName1 FullName4");
    EXPECT_EQ(l2[1], "Ann Lee|Dr. Ann Lee");
}

TEST_F(AddressBookTest, FindsContacts)
{
    // The field holds a name as well as an address, yet the bare address finds it below, so only
    // the address part is compared.
    add(u"Ann", u"Ann Lee <ann@example.com>");
    add(u"Bob");
    add(u"Cy", u"cy@example.com", u"shared@example.com");
    add(u"Di");
    add(u"Ed", u"SHARED@example.com");
    // The same address as Cy's second one, in capitals. The search looks at both addresses of a
    // contact before it moves on, so Cy at index 2 wins over Ed at index 4.
    EXPECT_EQ(book.find_by_name(make_w(u"bob")), 1);
    EXPECT_EQ(book.find_by_name(make_w(u"Zed")), -1);
    EXPECT_EQ(book.find_by_address(make("ann@EXAMPLE.com")), 0);
    EXPECT_EQ(book.find_by_address(String()), -1) << "contacts without an address match no empty one";

    struct Row {
        const char* text;
        int expected;
        const char* note;
    };
    const Row rows[] = {
        {"", -1, "empty"},
        {" \t\r\n", -1, "blank"},
        {"shared@example.com", 2, "the Email2 of the third before the Email of the fifth"},
        {"Someone <cy@example.com>", 2, "by address"},
        {"\"DI\" <nobody@example.com>", 3, "by name when the address is unknown"},
        {"Nobody <nobody@example.com>", -1, "neither"},
    };
    // The address is tried before the name. "DI" with an unknown address still finds Di at index
    // 3, because names are compared without regard to case.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(book.find_sender(make(r.text)), r.expected);
    }
}

TEST_F(AddressBookTest, MakesNamesUnique)
{
    add(u"Unknown");
    add(u"Unknown2");
    add(u"Agent 007");
    add(u"Year-05");
    struct Row {
        const char16_t* proposed;
        const char16_t* expected;
        const char* note;
    };
    // The number at the end is raised until the name is free. Unknown and Unknown2 are taken, so a
    // blank name becomes Unknown3; 007 + 1 keeps its three digits as 008. For Year-05 the minus
    // sign belongs to the number, so -5 + 1 gives -4, written -04.
    const Row rows[] = {
        {u"", u"Unknown3", "blank names are Unknown, numbered"},
        {u"  ", u"Unknown3", "blanks only"},
        {u"agent 007", u"agent 008", "digits keep their count"},
        {u"Year-05", u"Year-04", "a '-' before the digits makes the number negative"},
        {u"Free", u"Free", "a free name stays"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        String n = make_w(r.proposed);
        book.unique_name(n);
        EXPECT_EQ(ustr(n), r.expected);
    }

    bool updated = false;
    KXAB_Contact* same = book.find_or_add(make_w(u"AGENT 007"), CONTACT_MERGE_UPDATE, &updated);
    EXPECT_TRUE(updated);
    EXPECT_EQ(same, book.at(2));
    // The flag is still true from the call before, so finding it false shows that it is written on
    // this path too. The new contact keeps the capitals of the proposed name, with 007 raised to
    // 008, and the count goes from 4 to 5.
    KXAB_Contact* fresh = book.find_or_add(make_w(u"AGENT 007"), CONTACT_MERGE_DUPLICATE, &updated);
    EXPECT_FALSE(updated);
    EXPECT_EQ(book.count, 5);
    EXPECT_EQ(ustr(fresh->field_get_w(CONTACT_DISPLAY_NAME)), u"AGENT 008");
}

TEST_F(AddressBookTest, ListsGroups)
{
    add(u"Ann", u"ann@example.com")->field_set(CONTACT_GROUPS, make_w(u"golf, Family"));
    add(u"Bob")->field_set(CONTACT_GROUPS, make_w(u"Golf"));
    add(u"Cy", u"cy@example.com")->field_set(CONTACT_GROUPS, make_w(u"GOLF"));
    Vector<String, false> members;
    EXPECT_TRUE(book.group_members_w(make_w(u"Golf"), members));
    // All three contacts are in the group whatever the case of its name, but Bob has no address to
    // give, which leaves Ann and Cy.
    ASSERT_EQ(members.count, 2) << "a member without an address adds nothing";
    EXPECT_EQ(ustr(*members.at(1)), u"<cy@example.com>");
    Vector<String, false> none;
    EXPECT_FALSE(book.group_members_w(make_w(u"Chess"), none));

    Vector<String, false> groups;
    book.all_groups(groups);
    // golf, Golf and GOLF count as one group, so with Family there are two.
    ASSERT_EQ(groups.count, 2);
    EXPECT_EQ(ustr(*groups.at(0)), u"Family");
    EXPECT_EQ(ustr(*groups.at(1)), u"Golf");

    Vector<String, false> choices;
    book.group_choices(choices);
    // Only two of the nine come from the contacts, so at least seven are offered whether a contact
    // uses them or not.
    ASSERT_EQ(choices.count, 9) << "Family is offered once";
    EXPECT_EQ(ustr(*choices.at(0)), u"Acquaintances");
    EXPECT_EQ(ustr(*choices.at(6)), u"Golf") << "the whole list is sorted";
}

TEST_F(AddressBookTest, MatchesColumnsByName)
{
    // The text is separated by semicolons, and header names match in any case. Several names can
    // lead to one field: Name fills the display name, and "e-mail 2 - value" fills the second
    // address.
    ASSERT_TRUE(load_text("E-MAIL ADDRESS;first name;Email;e-mail 2 - value;Name;Job title;Name Suffix;Office\r\n"
                          "a@example.com;Ann;x;b@example.com;Ann L;Boss;Jr.;Room 1\r\n"));
    ASSERT_EQ(book.count, 1);
    const KXAB_Contact& c = *book.at(0);
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_EMAIL)), u"a@example.com");
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_FIRST_NAME)), u"Ann");
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_EMAIL2)), u"b@example.com");
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_DISPLAY_NAME)), u"Ann L");
    EXPECT_EQ(ustr(c.field_get_w(21)), u"Boss");
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_SUFFIX)), u"Jr.");
    EXPECT_EQ(ustr(c.field_get_w(24)), u"Room 1");
    // Columns without a field of their own are kept in this one field as a small CSV text, with a
    // header row and one line per name and value.
    EXPECT_EQ(ustr(c.field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nEmail,x\r\n")
        << "a key is no column name: it becomes a custom field";
}

TEST_F(AddressBookTest, ConvertsForeignValueForms)
{
    // Eight digits are read as year, month and day, so 19700509 becomes 05/09/1970, while the
    // seven of 1970050 stay as they are. Gender 1 and 2 become M and F, and 3 is kept. A street of
    // several lines is split: the first line is trimmed, and the rest, joined by blanks, replaces
    // the "old" of the Home Street 2 column.
    ASSERT_TRUE(load_text("Name,Birthday,Gender,Home Street 2,Home Street,Hobby\r\n"
                          "A,19700509,2,old,\"1 Main St \r\nFlat 2\r\nBack\",Chess\r\n"
                          "B,1970-05-09,1,,,\r\n"
                          "C,1970050,3\r\n"));
    ASSERT_EQ(book.count, 3);
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_BIRTHDAY)), u"05/09/1970");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_GENDER)), u"F");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_HOME_STREET1)), u"1 Main St");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_HOME_STREET2)), u"Flat 2 Back");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nHobby,Chess\r\n");
    EXPECT_EQ(ustr(book.at(1)->field_get_w(CONTACT_BIRTHDAY)), u"1970-05-09");
    EXPECT_EQ(ustr(book.at(1)->field_get_w(CONTACT_GENDER)), u"M");
    EXPECT_EQ(book.at(1)->field_get_w(CONTACT_CUSTOM_FIELDS).length, 0) << "an empty value adds no custom field";
    EXPECT_EQ(ustr(book.at(2)->field_get_w(CONTACT_BIRTHDAY)), u"1970050");
    EXPECT_EQ(ustr(book.at(2)->field_get_w(CONTACT_GENDER)), u"3");

    // The three columns are joined as month/day/year without added zeros, giving 5/9/1970. They
    // are used up in this way and do not appear among the custom fields.
    ASSERT_TRUE(load_text("Name,Birth Year,Birth Month,Birth Day\r\nA,1970,5,9\r\nB,1970,5\r\n"));
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_BIRTHDAY)), u"5/9/1970");
    EXPECT_EQ(book.at(1)->field_get_w(CONTACT_BIRTHDAY).length, 0) << "a record without all three parts";
    EXPECT_EQ(book.at(0)->field_get_w(CONTACT_CUSTOM_FIELDS).length, 0);
}

TEST_F(AddressBookTest, NamesNamelessRecords)
{
    // A missing display name is made from the first and last name, then from the address with its
    // blanks trimmed, and last from Unknown. The two empty rows are kept as contacts, numbered 2
    // and 3.
    ASSERT_TRUE(load_text("First Name,Last Name,E-mail\r\nAnn,Lee,\r\n,, ann@example.com \r\n,,\r\n,,\r\n"));
    ASSERT_EQ(book.count, 4);
    EXPECT_EQ(name_of(0), u"Ann Lee");
    EXPECT_EQ(name_of(1), u"ann@example.com");
    EXPECT_EQ(name_of(2), u"Unknown2") << "the contact itself holds Unknown already";
    EXPECT_EQ(name_of(3), u"Unknown3");
}

TEST_F(AddressBookTest, MergesByMode)
{
    RecordingUi ui;
    ASSERT_TRUE(load_text("Name,E-mail,Company\r\nAnn,ann@example.com,Acme\r\nBob,bob@example.com,\r\n",
                          CONTACT_MERGE_RESET, &ui, true));
    EXPECT_EQ(ui.reset_calls, 0) << "an empty store asks nothing";
    EXPECT_EQ(ui.map_calls, 1);
    // Each entry gives the field for one column of the file: Name goes to 0, E-mail to 17 and
    // Company to 20.
    EXPECT_EQ(ui.map_seen, (std::vector<int>{0, 17, 20}));
    EXPECT_EQ(ui.total, 2);
    EXPECT_EQ(ui.added, 2);

    // Update: a name that differs in case updates, blank cells keep values.
    ASSERT_TRUE(load_text("Name,E-mail,Company\r\nANN,,Beta\r\nCy,cy@example.com,\r\nDi,,\r\n", CONTACT_MERGE_UPDATE,
                          &ui, true));
    // ANN matches Ann and is an update; Cy and Di are new. That makes 1 + 2 = 3 records, and the
    // book grows from 2 to 4 contacts.
    EXPECT_EQ(ui.total, 3);
    EXPECT_EQ(ui.added, 2);
    EXPECT_EQ(ui.updated, 1);
    ASSERT_EQ(book.count, 4);
    // The name keeps the spelling it had in the book; an update that differs only in case does not
    // rename the contact.
    EXPECT_EQ(name_of(0), u"Ann");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_EMAIL)), u"ann@example.com");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_COMPANY)), u"Beta");

    // Duplicate: a taken name gets a number.
    ASSERT_TRUE(load_text("Display Name\r\nann\r\n", CONTACT_MERGE_DUPLICATE, &ui, true));
    ASSERT_EQ(book.count, 5);
    EXPECT_EQ(name_of(4), u"ann2");

    // Reset on a full store asks; Cancel changes nothing, as does a
    // cancelled field map.
    ui.reset_ok = false;
    // Cancelling is not a failure: load returns true although nothing was changed, so the count
    // has to be checked as well.
    ASSERT_TRUE(load_text("Display Name\r\nZed\r\n", CONTACT_MERGE_RESET, &ui, true));
    EXPECT_EQ(ui.reset_calls, 1);
    EXPECT_EQ(book.count, 5);
    ui.reset_ok = true;
    ui.map_ok = false;
    // Taken after the earlier imports have raised the counter, so only a result shown by the
    // cancelled one would change it.
    const int results = ui.results;
    ASSERT_TRUE(load_text("Display Name\r\nZed\r\n", CONTACT_MERGE_RESET, &ui, true));
    EXPECT_EQ(book.count, 5);
    EXPECT_EQ(ui.results, results) << "no result message after a cancel";
    ui.map_ok = true;
    ASSERT_TRUE(load_text("Display Name\r\nZed\r\n", CONTACT_MERGE_RESET, &ui, true));
    ASSERT_EQ(book.count, 1);

    // A text without a header row changes nothing.
    EXPECT_FALSE(load_text("\r\n\r\n", CONTACT_MERGE_RESET));
    EXPECT_EQ(book.count, 1);
}

TEST_F(AddressBookTest, ReadsUtf16AndTabSeparatedText)
{
    // The string's bytes are written just as they lie in memory, so the file starts with U+FEFF in
    // the machine's own byte order. The size is doubled because each unit takes two bytes.
    std::u16string t = u"\uFEFFName\tE-mail\r\nJ\u00F6rg\tj@example.com\r\n";
    ASSERT_TRUE(load_text(std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2)));
    ASSERT_EQ(book.count, 1);
    EXPECT_EQ(name_of(0), u"J\u00F6rg");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_EMAIL)), u"j@example.com");
    // A zero character is dropped: saved, it would cut the value short.
    // Half a surrogate pair is what UTF-8 makes of it; a whole pair stays.
    t = u"\uFEFFName\tE-mail\r\nA_nn~\U0001F600\ta_@example.com\r\n";
    // The underscores and the tilde are placeholders: each underscore becomes a zero character and
    // the tilde a low surrogate without its partner. The emoji's two units are left alone, so a
    // proper pair is tested beside the broken one.
    for (char16_t& c : t)
        if (c == u'_')
            c = 0;
        else if (c == u'~')
            c = 0xDCDC;
    // The length is passed explicitly; built from a pointer alone, the string would end at the
    // first zero byte.
    ASSERT_TRUE(load_text(std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2)));
    ASSERT_EQ(book.count, 1);
    EXPECT_EQ(name_of(0), u"Ann\uFFFD\U0001F600");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_EMAIL)), u"a@example.com");
    // 8-bit text without a mark is the control font's code page.
    ASSERT_TRUE(load_text("Name\r\nJ\xF6rg\r\n"));
    // The byte F6 is ö in the Western Windows code page. On its own before an r it is not valid
    // UTF-8, so the text cannot be taken for that.
    EXPECT_EQ(name_of(0), u"J\u00F6rg");
}

} // namespace

namespace {

// Files of the two older forms, written by tests/client/data/
// make_contacts_fixtures.py with python3-cryptography's Blowfish.
TEST_F(AddressBookTest, ReadsTheLegacyFixtures)
{
    // These files come from another Blowfish implementation, whereas legacy_file uses the
    // program's own cipher. An error that cancels out between its encryption and decryption would
    // show up only here.
    struct Row {
        const char* file;
        const char* password;
    };
    // A null password marks the file that has none, and the password checks are skipped for it.
    const Row rows[] = {{"contacts_v1.dat", nullptr}, {"contacts_v2.dat", "open sesame"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        AddressBook old;
        ASSERT_TRUE(old.load((std::string(OSTREL_CLIENT_TEST_DATA) + "/" + r.file).c_str(), false,
                             CONTACT_MERGE_RESET, nullptr, 0));
        ASSERT_EQ(old.count, 2);
        const KXAB_Contact& ann = *old.at(0);
        EXPECT_EQ(ustr(ann.field_get_w(CONTACT_DISPLAY_NAME)), u"Ann Lee");
        EXPECT_EQ(ustr(ann.field_get_w(CONTACT_COMPANY)), u"B\u00FCro");
        EXPECT_EQ(ustr(ann.field_get_w(CONTACT_BIRTHDAY)), u"05/09/1970");
        EXPECT_EQ(ustr(ann.field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nHobby,Chess\r\n");
        EXPECT_TRUE(ann.in_group("family"));
        EXPECT_EQ(ustr(ann.field_get_w(47)), u"1");
        EXPECT_EQ(ustr(old.at(1)->field_get_w(CONTACT_DISPLAY_NAME)), u"Smith, Bob");
        EXPECT_EQ(ustr(old.at(1)->field_get_w(CONTACT_NOTES)), u"two\r\nlines");
        EXPECT_EQ(old.find_sender(make("bob@example.com")), 1);
        EXPECT_EQ(old.has_password(), r.password != nullptr);
        if (r.password) {
            EXPECT_TRUE(old.password_matches(make(r.password)));
            // One blank more at the end must be refused, so the password is compared without
            // trimming.
            EXPECT_FALSE(old.password_matches(make("open sesame ")));
        }
    }
}

} // namespace
