// The contact store and contacts.dat (see address_book.h).

#include "client/contacts/address_book.h"

#include "client/legacy_keys.h"
#include "client/user_key.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_secure_clear.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "files/crypto/kx_aes_gcm.h"
#include "files/crypto/kx_blowfish.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_backup.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_places.h"
#include "message/kx_email_address.h"
#include "platform/runtime/pf_memory.h"
#include "platform/runtime/pf_random.h"
#include "platform/text/pf_unicode.h"
#include "system/config/kx_settings_catalogue.h"

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Goes into the derivation of the body key. With another text the derived key differs, and files
// sealed before would no longer open.
constexpr const char* k_body_info = "Ostrel address book";
// OWASP's figure for PBKDF2-HMAC-SHA256.
constexpr uint32_t k_default_iterations = 600000;
// Shared by all books and used only for passwords set from now on. Each stored hash keeps its own
// count, so a change here leaves existing passwords working.
std::atomic<uint32_t> g_iterations{k_default_iterations};

// The password field follows the three 32-bit words at offsets 0, 4 and 8: magic, header length
// and version.
constexpr int k_password_field = 12;
constexpr int k_password_field_bytes = 44;
constexpr int k_legacy_password_max = 43;
// The sealed form's field: iterations, salt, derived value.
static_assert(k_password_field + k_password_field_bytes == CONTACTS_HEADER_BYTES);
static_assert(4 + 16 + 24 == k_password_field_bytes);

const char* const k_default_groups[] = {"Acquaintances", "Clients",      "Contractors", "Coworkers",
                                        "Family",        "Friends",      "Subordinates", "Superiors"};

// Built byte by byte, so it works at any alignment and on any byte order. The bytes 01 02 00 00
// give 513; reading them as unsigned keeps a byte above 127 from spreading its sign.
uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void put_le32(uint8_t* b, uint32_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

// Sealing passes create as true, opening as false. The caller owns the key bytes and has to wipe
// them after use.
bool body_key(bool create, uint8_t (&key)[USER_KEY_BYTES])
{
    return client_derived_key(k_body_info, nullptr, 0, create, key);
}

// The temporary copy of the key is wiped before the result is looked at, so it is gone on the
// failing path too.
bool legacy_decrypt(const LegacyKey& key, const String& in, String& out)
{
    Blowfish cipher;
    String k;
    k.set(key.data(), LEGACY_KEY_BYTES);
    const bool keyed = cipher.set_key_string(k);
    secure_clear(k);
    return keyed && cipher.decrypt_string(in, out);
}

// A UTF-16 value as one UTF-8 CSV field, quoted by the CSV rules.
void append_field_utf8(String& out, const String& w)
{
    String u;
    (void)wide_string_to_multibyte(w, u, CP_UTF8_CODEPAGE, nullptr, 0);
    // Quoting works on the whole value, so it must come before the append; out already holds other
    // fields.
    csv_quote_field(u);
    out.append(u);
}

// What the file's UTF-8 cannot hold is made what it would read back as: a
// zero character would end the value when saved, so it goes; half of a
// surrogate pair becomes U+FFFD.
void value_clean_w(String& w)
{
    (void)w.remove_char_w(0);
    char16_t* p = w.data_w();
    // A String's length is in bytes, two for each UTF-16 unit.
    const int n = w.length / 2;
    for (int i = 0; i < n; ++i) {
        // A high half followed by a low half is a whole pair, and the extra step passes over both.
        // D83D DE00 stays as it is, while a D83D standing alone becomes FFFD.
        if (p[i] >= 0xD800 && p[i] <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF)
            ++i;
        else if (p[i] >= 0xD800 && p[i] <= 0xDFFF)
            p[i] = 0xFFFD;
    }
}

// True for an empty text as well; the caller tests the length first.
bool all_digits(const String& w)
{
    const char16_t* p = w.data_w();
    for (int i = 0; i < w.length / 2; ++i)
        if (p[i] < u'0' || p[i] > u'9')
            return false;
    return true;
}

void trim_blanks_w(String& s)
{
    s.trim_left_w();
    s.trim_right_w();
}

} // namespace

AddressBook::AddressBook()
{
    String folder = user_data_folder_w();
    // Without a user data folder both paths stay empty, and portrait_path then answers with an
    // empty path.
    if (folder.length > 0) {
        String base = folder;
        base.append_cstr_w(u"/Quorvanta/Address Book/");
        String path = base;
        path.append_cstr_w(u"contacts.dat");
        path_to_narrow(path, contacts_path, 0);
        portraits_folder = base;
        portraits_folder.append_cstr_w(u"Portraits");
    }
}

// Leaves out the characters a file name may not hold, and the semicolon and line breaks with them:
// "A/B: C" gives "AB C.ecp" in the portraits folder.
String AddressBook::portrait_path(const String& name_w) const
{
    String file;
    const int n = name_w.length / 2;
    for (int i = 0; i < n; ++i) {
        const char16_t c = name_w.data_w()[i];
        if (c == 0)
            break;
        if (c == u'\\' || c == u'/' || c == u'"' || c == u'<' || c == u'>' || c == u'|' || c == u'*' ||
            c == u'?' || c == u':' || c == u';' || c == u'\r' || c == u'\n')
            continue;
        (void)file.append_char_w(c);
    }
    // A name made only of removed characters would give the hidden file
    // ".ecp", shared by every such name.
    if (file.length == 0 || portraits_folder.length == 0)
        return String();
    String path = portraits_folder;
    (void)path.append_char_w(u'/');
    (void)path.append(file);
    (void)path.append_cstr_w(u".ecp");
    return path;
}

void AddressBook::password_iterations_set(int iterations)
{
    // Zero or a negative number brings the default back.
    g_iterations = iterations > 0 ? static_cast<uint32_t>(iterations) : k_default_iterations;
}

// Expects 16 bytes of salt and room for 24 bytes at out. The count may come straight from a file,
// so zero and whatever does not fit the int parameter are refused here.
bool AddressBook::password_hash_into(const String& password, uint32_t iterations, const uint8_t* salt,
                                     uint8_t* out) const
{
    return iterations > 0 && iterations <= 0x7FFFFFFF &&
           pbkdf2_sha256(password.data, password.length, salt, 16, static_cast<int>(iterations), out, 24);
}

// An empty password removes the lock. Otherwise salt and hash are made in local buffers and copied
// only when both succeeded, so a failure leaves the former password in force, though the book is
// already marked as changed and locked.
bool AddressBook::password_set(const String& password)
{
    unlocked = false;
    changed();
    if (password.length == 0) {
        password_iterations_ = 0;
        std::memset(password_salt_, 0, sizeof password_salt_);
        std::memset(password_hash_, 0, sizeof password_hash_);
        return true;
    }
    uint8_t salt[16];
    uint8_t hash[24];
    // Read once: the count stored must be the one the hash was made with, even if the setting
    // changes in between.
    const uint32_t iterations = g_iterations;
    if (!pf_random_bytes(salt, sizeof salt) || !password_hash_into(password, iterations, salt, hash))
        return false;
    password_iterations_ = iterations;
    std::memcpy(password_salt_, salt, sizeof salt);
    std::memcpy(password_hash_, hash, sizeof hash);
    return true;
}

bool AddressBook::password_matches(const String& typed) const
{
    // A book without a password accepts every text.
    if (!has_password())
        return true;
    uint8_t hash[24];
    if (!password_hash_into(typed, password_iterations_, password_salt_, hash))
        return false;
    // All 24 bytes are combined before the verdict, so the time taken does not tell how many of
    // them agreed.
    uint8_t diff = 0;
    for (int i = 0; i < 24; ++i)
        diff |= static_cast<uint8_t>(hash[i] ^ password_hash_[i]);
    pf_memory_secure_zero(hash, sizeof hash);
    return diff == 0;
}

// --- Writing ---

void AddressBook::csv_text(bool list_file, String& out) const
{
    // Replaces whatever out held. The text opens with the UTF-8 byte-order mark, by which
    // contacts_read tells the encoding when the file comes back.
    out.clear();
    out.append_bytes("\xEF\xBB\xBF", 3);
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
        if (i > 0)
            out.append_bytes(",", 1);
        // The two kinds of file name their columns differently: a list file uses the keys, the
        // others the csv_name texts that contacts_read looks for.
        out.append_cstr(list_file ? contact_fields[i].key : contact_fields[i].csv_name);
    }
    if (list_file)
        out.append_cstr(",FullName1,FullName2,FullName3,FullName4");
    out.append_bytes("\r\n", 2);
    for (int c = 0; c < count; ++c) {
        const KXAB_Contact& contact = *at(c);
        for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
            if (i > 0)
                out.append_bytes(",", 1);
            // A field the contact lacks leaves an empty cell; its comma is written all the same,
            // which keeps the columns in line with the header row.
            const String* v = contact.fields.get(i);
            if (v)
                append_field_utf8(out, *v);
        }
        if (list_file) {
            const String names[4] = {contact.full_name1_w(), contact.full_name2_w(), contact.full_name3_w(),
                                     contact.full_name4_w()};
            for (const String& n : names) {
                out.append_bytes(",", 1);
                append_field_utf8(out, n);
            }
        }
        out.append_bytes("\r\n", 2);
    }
}

void AddressBook::header_build(uint8_t (&header)[CONTACTS_HEADER_BYTES], uint32_t version) const
{
    // Every byte is set, used or not, because the header is compared byte by byte with the one on
    // disk and is bound into the seal. The layout is: magic 0, length 4, version 8, iterations 12,
    // salt 16 to 31, hash 32 to 55.
    std::memset(header, 0, sizeof header);
    put_le32(header, CONTACTS_MAGIC);
    put_le32(header + 4, CONTACTS_HEADER_BYTES);
    put_le32(header + 8, version);
    if (has_password()) {
        put_le32(header + k_password_field, password_iterations_);
        std::memcpy(header + k_password_field + 4, password_salt_, 16);
        std::memcpy(header + k_password_field + 20, password_hash_, 24);
    }
}

bool AddressBook::file_bytes(int flags, String& out) const
{
    String csv;
    csv_text((flags & CONTACTS_SAVE_LIST_FILE) != 0, csv);
    // Without the store flag the result is the bare CSV text, neither sealed nor given a header.
    if (!(flags & CONTACTS_SAVE_STORE)) {
        out.take(csv);
        return true;
    }
    uint8_t header[CONTACTS_HEADER_BYTES];
    header_build(header, CONTACTS_VERSION_SEALED);
    uint8_t key[USER_KEY_BYTES];
    out.clear();
    // The header goes in front in readable form and is also passed to the seal as associated data.
    // A header changed on disk, its password field included, therefore makes opening fail.
    out.set(header, CONTACTS_HEADER_BYTES);
    const bool ok = body_key(true, key) && aes_gcm_seal(key, header, CONTACTS_HEADER_BYTES, csv.data, csv.length, out);
    pf_memory_secure_zero(key, sizeof key);
    secure_clear(csv);
    // A caller never gets a lone header that could be written as if it were a file.
    if (!ok)
        out.clear();
    return ok;
}

// Whether the store file at path holds this header and this text already:
// the seal draws a fresh nonce every time, so equal contents never give
// equal bytes.
bool AddressBook::unchanged_on_disk(const char* path, const uint8_t (&header)[CONTACTS_HEADER_BYTES],
                                    const String& csv) const
{
    String old;
    // Comparing the header first settles two cases without decryption: a file of another version
    // and a changed password both count as different.
    if (file_read_string(path, old, 0) != 0 || old.length < CONTACTS_HEADER_BYTES ||
        std::memcmp(old.data, header, CONTACTS_HEADER_BYTES) != 0)
        return false;
    // If the key cannot be had or the seal does not open, the answer is "different", and save goes
    // on to write the file.
    uint8_t key[USER_KEY_BYTES];
    String plain;
    const bool ok = body_key(false, key) &&
                    aes_gcm_open(key, header, CONTACTS_HEADER_BYTES, old.data + CONTACTS_HEADER_BYTES,
                                 old.length - CONTACTS_HEADER_BYTES, plain);
    pf_memory_secure_zero(key, sizeof key);
    const bool same = ok && plain.equals(csv);
    secure_clear(plain);
    return same;
}

bool AddressBook::save(const char* path, int flags)
{
    // A null or empty path is refused before anything is built.
    if (!path || !*path)
        return false;
    String bytes;
    if (flags & CONTACTS_SAVE_STORE) {
        String csv;
        csv_text((flags & CONTACTS_SAVE_LIST_FILE) != 0, csv);
        uint8_t header[CONTACTS_HEADER_BYTES];
        header_build(header, CONTACTS_VERSION_SEALED);
        // Equal contents end the save here, which spares the file a rewrite and keeps a backup of
        // an identical state from being made.
        const bool same = unchanged_on_disk(path, header, csv);
        secure_clear(csv);
        if (same)
            return true;
        if (!file_bytes(flags, bytes))
            return false;
    } else {
        csv_text((flags & CONTACTS_SAVE_LIST_FILE) != 0, bytes);
        // Plain CSV has no nonce, so the bytes themselves can be compared.
        if (file_equals_string(path, bytes))
            return true;
    }
    String p;
    p.set(path, KX_ALL);
    // The backup is made from the old file and so must come before the replacement. Its result is
    // ignored: a failed backup does not stop the save.
    if (!(flags & CONTACTS_SAVE_NO_BACKUP) && path_exists(path))
        (void)file_backup(p, String(), 0);
    String folder = p;
    // Cuts p's copy down to its folder; a path without "/" has none to create.
    if (folder.cut_at_last_char('/'))
        (void)create_folders(folder.data);
    // The new contents take the old file's place in one step, so an interrupted save does not
    // leave half a file at the path.
    return file_replace_atomic(path, bytes.data, bytes.length) == 0;
}

// --- Reading ---

void AddressBook::fail(ContactStoreUi* ui, const char* text)
{
    // Kept even without a ui, so that a caller that shows nothing itself can still learn the
    // reason.
    last_error.set(text, KX_ALL);
    if (ui)
        ui->error_show(text);
}

// Reads the file, tells a store from CSV text by its magic, decrypts a store into text and hands
// that to contacts_read. False with last_error empty means the file could not be read, was shorter
// than 12 bytes or had no header row; the decryption and version failures set a text.
bool AddressBook::load(const char* path, bool import, int merge_mode, ContactStoreUi* ui, int banner_id)
{
    last_error.clear();
    String file;
    if (!path || file_read_string(path, file, 0) != 0 || file.length < 12)
        return false;
    // Only a plain load that resets the book takes over the file's password. An import or a merge
    // brings in contacts and leaves the lock of the book as it was.
    const bool own = !import && merge_mode == CONTACT_MERGE_RESET;
    const uint32_t header_length = le32(file.data + 4);
    // A file without the magic, or with a header length that cannot be right, is read as CSV. The
    // upper bound also keeps the later offsets and subtractions inside the file.
    if (le32(file.data) != CONTACTS_MAGIC || header_length > static_cast<uint32_t>(file.length) ||
        header_length < 12)
        return contacts_read(*this, file, import, merge_mode, ui, banner_id);

    const uint32_t version = le32(file.data + 8);
    String text;
    // The password the file holds; applied when the file has been read, so
    // that a damaged file does not take the lock away.
    uint32_t iterations = 0;
    uint8_t salt[16] = {};
    uint8_t hash[24] = {};
    bool password_read = false;
    bool password_unreadable = false;
    String legacy_password;

    if (version == CONTACTS_VERSION_SEALED) {
        // An exact match is required, because the seal covers precisely these bytes; it also
        // ensures that the password field lies within the file.
        if (header_length != CONTACTS_HEADER_BYTES) {
            fail(ui, CONTACTS_DECRYPT_FAILED_TEXT);
            return false;
        }
        uint8_t key[USER_KEY_BYTES];
        // Opening checks the seal over header and body together, so a damaged file ends here and
        // the contacts in memory stay untouched.
        const bool ok = body_key(false, key) &&
                        aes_gcm_open(key, file.data, CONTACTS_HEADER_BYTES, file.data + CONTACTS_HEADER_BYTES,
                                     file.length - CONTACTS_HEADER_BYTES, text);
        pf_memory_secure_zero(key, sizeof key);
        if (!ok) {
            fail(ui, CONTACTS_DECRYPT_FAILED_TEXT);
            return false;
        }
        iterations = le32(file.data + k_password_field);
        std::memcpy(salt, file.data + k_password_field + 4, 16);
        std::memcpy(hash, file.data + k_password_field + 20, 24);
        password_read = true;
    } else if (version == CONTACTS_VERSION_PLAIN_KEY || version == CONTACTS_VERSION_PASSWORD_KEY) {
        const LegacyContactsKeys keys = legacy_contacts_keys();
        // A shorter header has no room for the password field and counts as having no password.
        if (header_length >= CONTACTS_HEADER_BYTES) {
            legacy_password.set_bytes_until_zero(file.data + k_password_field, k_legacy_password_max);
            if (legacy_password.length > 0) {
                String plain;
                // The old format holds the password itself, encrypted. When that cannot be
                // decrypted the contacts are still read, and the problem is reported at the end.
                if (legacy_decrypt(keys.header, legacy_password, plain)) {
                    legacy_password.take(plain);
                } else {
                    secure_clear(legacy_password);
                    password_unreadable = true;
                }
            }
        }
        // Set even when no password was found: the file then says that there is none, and an own
        // load removes the book's password.
        password_read = true;
        String body = file.mid(static_cast<int>(header_length), KX_ALL);
        // A header alone is an empty text; the reader finds no header row.
        if (body.length > 0 &&
            !legacy_decrypt(version == CONTACTS_VERSION_PLAIN_KEY ? keys.body_v1 : keys.body_v2, body, text)) {
            secure_clear(legacy_password);
            fail(ui, CONTACTS_DECRYPT_FAILED_TEXT);
            return false;
        }
        secure_clear(body);
    } else {
        fail(ui, CONTACTS_UNRECOGNIZED_TEXT);
        return false;
    }

    const bool read = contacts_read(*this, text, import, merge_mode, ui, banner_id);
    secure_clear(text);
    // Reached for a book's own file once its text was read. A sealed file's salt and hash are
    // taken as they are, while an old file's password goes through password_set, which hashes it
    // with a new salt and marks the book as changed.
    if (read && own && password_read) {
        if (version == CONTACTS_VERSION_SEALED) {
            password_iterations_ = iterations;
            std::memcpy(password_salt_, salt, 16);
            std::memcpy(password_hash_, hash, 24);
            if (iterations == 0) {
                std::memset(password_salt_, 0, 16);
                std::memset(password_hash_, 0, 24);
            }
        } else if (password_unreadable) {
            (void)password_set(String());
            fail(ui, CONTACTS_PASSWORD_UNREADABLE_TEXT);
        } else if (!password_set(legacy_password)) {
            // No random source for the salt: keep the book locked against
            // every text rather than open.
            password_iterations_ = 1;
            std::memset(password_hash_, 0xFF, 24);
        }
        unlocked = false;
    }
    secure_clear(legacy_password);
    return read;
}

// --- Lookups ---

int AddressBook::find_by_name(const String& name_w) const
{
    for (int i = 0; i < count; ++i) {
        const String* v = at(i)->fields.get(CONTACT_DISPLAY_NAME);
        // A contact without the name field counts as having an empty name, so an empty search text
        // finds it.
        if (v ? v->equals_i_w(name_w) : name_w.length == 0)
            return i;
    }
    return -1;
}

int AddressBook::find_by_name_text(const String& name) const
{
    String w;
    (void)string_to_wide(name, w, 0);
    return find_by_name(w);
}

int AddressBook::find_by_address(const String& address) const
{
    // An empty address is no one's: contacts without an e-mail address would
    // all match it.
    if (address.length == 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        // Both address fields are tried on each contact, so the first contact in the book's order
        // wins whichever of its two addresses matched.
        const KXAB_Contact& c = *at(i);
        if (email_address_of(c.field_text(CONTACT_EMAIL)).equals_i(address) ||
            email_address_of(c.field_text(CONTACT_EMAIL2)).equals_i(address))
            return i;
    }
    return -1;
}

int AddressBook::find_sender(const String& text) const
{
    if (text.is_blank())
        return -1;
    EmailAddress parsed;
    (void)parsed.parse(text);
    // The address is tried first; the display name counts only when no contact has the address,
    // since different people can share a name.
    const int i = find_by_address(parsed.address);
    if (i >= 0 || parsed.display_name.length == 0)
        return i;
    return find_by_name_text(parsed.display_name);
}

void AddressBook::unique_name(String& name_w) const
{
    if (text_is_blank_w(name_w))
        name_w = wide_from("Unknown");
    // The number at the end is raised until no contact has the name, starting with 2.
    while (find_by_name(name_w) >= 0)
        (void)name_w.add_to_trailing_number_w(2, false);
}

// In update mode an existing contact is handed back; in every other mode a new one is added, whose
// name may differ from name_w because unique_name changed it. The pointer belongs to the book, and
// updated may be null.
KXAB_Contact* AddressBook::find_or_add(const String& name_w, int merge_mode, bool* updated)
{
    if (merge_mode == CONTACT_MERGE_UPDATE) {
        const int i = find_by_name(name_w);
        if (i >= 0) {
            // The caller changes the contact it is given.
            changed();
            if (updated)
                *updated = true;
            return at(i);
        }
    }
    String name = name_w;
    unique_name(name);
    KXAB_Contact* c = add_new();
    c->field_set(CONTACT_DISPLAY_NAME, name);
    changed();
    if (updated)
        *updated = false;
    return c;
}

// Appends to the list without clearing it. Members with no recipient text are left out, and the
// result is false when nothing was added, even if the group has members.
bool AddressBook::group_members_w(const String& group_w, Container<String>& list) const
{
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const KXAB_Contact& c = *at(i);
        if (!c.in_group_w(group_w))
            continue;
        String text = c.recipient_text_w();
        if (text.length == 0)
            continue;
        list.add(text);
        any = true;
    }
    return any;
}

void AddressBook::all_groups(Vector<String, false>& list) const
{
    for (int i = 0; i < count; ++i)
        groups_split_w(at(i)->field_get_w(CONTACT_GROUPS), list);
    // Runs over the whole list, including entries the caller had put in; group_choices relies on
    // this to merge its default groups with those in use.
    group_names_normalize(list);
}

void AddressBook::group_choices(Vector<String, false>& list) const
{
    for (const char* g : k_default_groups)
        list.add(wide_from(g));
    all_groups(list);
}

// --- The CSV reader ---

namespace {

// No byte-order mark, some byte above 127, and valid UTF-8 throughout.
bool text_needs_utf8_mark(const String& text)
{
    // "Zoë" as the bytes 5A 6F C3 AB gives true; as 5A 6F EB it is not valid UTF-8 and gives
    // false. Pure ASCII gives false too, as it needs no mark.
    const auto* b = reinterpret_cast<const unsigned char*>(text.data);
    const size_t n = text.length > 0 ? static_cast<size_t>(text.length) : 0;
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return false;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return false;
    bool high = false;
    for (size_t i = 0; i < n && !high; ++i)
        high = b[i] > 127;
    return high && utf8_valid(text.data, n);
}

// The store's display names by their case-folded form, for one read: the
// store's own lookups walk every contact, which made an import of n new
// contacts take n x n comparisons. Answers as find_by_name, find_or_add
// and unique_name do.
class NameIndex {
public:
    // The buckets hold positions in the book, so while the index lives no contact may be removed
    // or moved, and names must be changed through rename.
    explicit NameIndex(AddressBook& book) : book_(book)
    {
        for (int i = 0; i < book.count; ++i)
            buckets_[key(name_of(i))].push_back(i);
    }

    int find(const String& name_w) const
    {
        const auto it = buckets_.find(key(name_w));
        if (it == buckets_.end())
            return -1;
        int first = -1;
        // The lowest position is sought because a bucket is not sorted: rename appends to it.
        // Taking the first entry could give another contact than find_by_name would.
        for (int i : it->second)
            if ((first < 0 || i < first) && name_of(i).equals_i_w(name_w))
                first = i;
        return first;
    }

    void unique(String& name_w) const
    {
        if (text_is_blank_w(name_w))
            name_w = wide_from("Unknown");
        while (find(name_w) >= 0)
            (void)name_w.add_to_trailing_number_w(2, false);
    }

    KXAB_Contact* find_or_add(const String& name_w, int merge_mode, bool& updated, int& index)
    {
        if (merge_mode == CONTACT_MERGE_UPDATE) {
            index = find(name_w);
            if (index >= 0) {
                updated = true;
                return book_.at(index);
            }
        }
        String name = name_w;
        unique(name);
        KXAB_Contact* c = book_.add_new();
        c->field_set(CONTACT_DISPLAY_NAME, name);
        // The new contact stands at the end of the book; the caller needs this position later for
        // rename.
        index = book_.count - 1;
        buckets_[key(name)].push_back(index);
        updated = false;
        return c;
    }

    void rename(int index, const String& name_w)
    {
        // The old name is looked up while the contact still has it. After field_set the old bucket
        // could no longer be found, and a stale entry would remain in it.
        auto it = buckets_.find(key(name_of(index)));
        if (it != buckets_.end())
            for (size_t i = 0; i < it->second.size(); ++i)
                if (it->second[i] == index) {
                    it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
        book_.at(index)->field_set(CONTACT_DISPLAY_NAME, name_w);
        buckets_[key(name_w)].push_back(index);
    }

private:
    AddressBook& book_;
    std::unordered_map<std::u16string, std::vector<int>> buckets_;

    String name_of(int i) const { return book_.at(i)->field_get_w(CONTACT_DISPLAY_NAME); }
    // Each unit folded as the comparison folds it; surrogates, which it
    // folds in pairs, all the same here (the bucket's comparison decides).
    static std::u16string key(const String& w)
    {
        // Gives names that compare equal the same key; the reverse need not hold, as find compares
        // the names themselves within the bucket.
        const int n = w.length / 2;
        std::u16string k(static_cast<size_t>(n > 0 ? n : 0), u'\0');
        for (int i = 0; i < n; ++i) {
            const char16_t c = w.data_w()[i];
            k[static_cast<size_t>(i)] =
                c >= 0xD800 && c <= 0xDFFF ? char16_t(0xD800) : static_cast<char16_t>(pf_case_fold(c));
        }
        return k;
    }
};

} // namespace

// Works in three stages: the header row gives a map from column to field, the merge mode decides
// whether the store is emptied, and each record is then matched by name or added. Nothing in the
// store changes before the header was read and the user has agreed, so a false result leaves the
// contacts as they were.
bool contacts_read(AddressBook& store, const String& text, bool import, int merge_mode, ContactStoreUi* ui,
                   int banner_id)
{
    const int codepage = control_font_codepage();
    MemoryStream stream;
    stream.data = text;
    // Text without a byte-order mark is read in the code page, as Windows
    // reads it; but the exports of today's programs are UTF-8 without one,
    // which that would garble. Valid UTF-8 holding any byte above 127 is
    // read as UTF-8 (8-bit text of the code page is hardly ever valid UTF-8).
    if (text_needs_utf8_mark(text)) {
        stream.data.free();
        stream.data.append_cstr("\xEF\xBB\xBF");
        stream.data.append(text);
    }
    Vector<String, false> header;
    int kind = 0;
    char separator = ',';
    // The first record also settles the text kind and the separator, which the remaining records
    // are read with. An empty text ends here.
    if (!csv_read_first_record(stream, header, kind, separator) || header.count == 0)
        return false;
    const bool wide = csv_text_kind_is_wide(kind) || kind == 1;
    csv_fields_to_multibyte(header, wide, codepage);

    Vector<int, true> map;
    int birth_year = -1, birth_month = -1, birth_day = -1;
    for (int c = 0; c < header.count; ++c) {
        const String& name = *header.at(c);
        int field = -1;
        // The first field with a fitting name or alias wins, ignoring case. A column no field
        // claims stays in the map as -1, so positions in map and header keep matching.
        for (int i = 0; i < CONTACT_FIELD_COUNT && field < 0; ++i) {
            const ContactFieldDef& d = contact_fields[i];
            const char* names[] = {d.csv_name, d.alias1, d.alias2, d.alias3};
            for (const char* n : names)
                if (n && name.equals_cstr_i(n)) {
                    field = i;
                    break;
                }
        }
        if (field < 0) {
            if (name.equals_cstr_i("Birth Year"))
                birth_year = c;
            else if (name.equals_cstr_i("Birth Month"))
                birth_month = c;
            else if (name.equals_cstr_i("Birth Day"))
                birth_day = c;
        }
        map.add(field);
    }

    // The user's cancel is not an error: true is returned with the store unchanged.
    if (import && ui && !ui->field_map_edit(map, header, banner_id))
        return true;
    if (merge_mode == CONTACT_MERGE_RESET) {
        if (import && ui && store.count > 0 && !ui->reset_confirm())
            return true;
        // Has to happen before the name index is built, which would otherwise point at contacts
        // that are gone.
        store.clear();
        store.changed();
    }

    const char separators[2] = {separator, 0};
    Vector<String, false> record;
    int total = 0, added = 0, updated_count = 0;
    const bool has_birth_parts = birth_year >= 0 && birth_month >= 0 && birth_day >= 0;
    // The rightmost of the three columns; a record must reach beyond it before its parts are read.
    // Parts in columns 4, 6 and 5 need at least 7 cells.
    int birth_last = birth_year > birth_month ? birth_year : birth_month;
    if (birth_day > birth_last)
        birth_last = birth_day;
    NameIndex names(store);
    while (csv_read_record(stream, record, kind, 0, separators)) {
        if (record.count == 0)
            continue;
        csv_fields_to_wide(record, wide, codepage);
        // Done before the name is taken from the record, so that the name indexed is the same as
        // the one stored.
        for (int c = 0; c < record.count; ++c)
            value_clean_w(*record.at(c));
        // Cells beyond the header row have no field and are ignored; a short record simply leaves
        // its last fields alone.
        const int n = record.count < map.count ? record.count : map.count;

        String name;
        // The name is looked for first, wherever its column stands, because the contact has to be
        // found or made before other values can be stored in it.
        for (int c = 0; c < n; ++c)
            if (*map.at(c) == CONTACT_DISPLAY_NAME) {
                name = *record.at(c);
                break;
            }
        bool updated = false;
        int index = -1;
        KXAB_Contact* contact = names.find_or_add(name, merge_mode, updated, index);

        for (int c = 0; c < n; ++c) {
            const int field = *map.at(c);
            // The name was settled by find_or_add. Storing the raw text here would undo a number
            // added to make it unique and bypass the index.
            if (field == CONTACT_DISPLAY_NAME)
                continue;
            String value = *record.at(c);
            // Sixteen bytes are eight digits, read as year, month and day: "19800315" becomes
            // "03/15/1980".
            if (field == CONTACT_BIRTHDAY && value.length == 16 && all_digits(value)) {
                String d = value.mid_w(4, 2);
                d.append_char_w(u'/');
                d.append(value.mid_w(6, 2));
                d.append_char_w(u'/');
                d.append(value.mid_w(0, 4));
                value.take(d);
            } else if (field == CONTACT_GENDER) {
                // The codes 1 and 2 become the letters M and F; other values go through unchanged.
                if (value.equals_cstr_w(u"1"))
                    value = wide_from("M");
                else if (value.equals_cstr_w(u"2"))
                    value = wide_from("F");
            } else if (field == CONTACT_HOME_STREET1 || field == CONTACT_COMPANY_STREET1) {
                // A street of several lines is split: the text before the first break stays in
                // this field, and the rest goes to the second street field of the same address.
                const int br = value.find_any_of_w(u"\r\n");
                if (br >= 0) {
                    String rest = value.mid_w(br, KX_ALL);
                    trim_blanks_w(rest);
                    (void)rest.replace_line_breaks_w();
                    contact->field_set(field == CONTACT_HOME_STREET1 ? CONTACT_HOME_STREET2 : CONTACT_COMPANY_STREET2,
                                       rest);
                    value.keep_range_w(0, br);
                    // Trimmed as the reader trims every value, so that it
                    // reads back the same once saved.
                    trim_blanks_w(value);
                }
            }
            // Unmapped columns come here too, with field -1 and their header text to tell them
            // apart.
            contact->field_store(field, header.at(c)->data, value, merge_mode);
        }

        // Three empty parts say nothing: "//" would replace a Birthday
        // column's date.
        if (has_birth_parts && record.count > birth_last &&
            !(record.at(birth_year)->length == 0 && record.at(birth_month)->length == 0 &&
              record.at(birth_day)->length == 0)) {
            // Joined in the order the book's dates have: month 3, day 15 and year 1980 give
            // "3/15/1980". This runs after the columns, so it is stored after a Birthday column of
            // the same record.
            String d = *record.at(birth_month);
            d.append_char_w(u'/');
            d.append(*record.at(birth_day));
            d.append_char_w(u'/');
            d.append(*record.at(birth_year));
            contact->field_store(CONTACT_BIRTHDAY, nullptr, d, merge_mode);
        }

        // Tests the name the file gave, not the substitute the contact has received meanwhile.
        // First and last name are tried, then the e-mail address; trimming removes the joining
        // blank when one of the names is missing.
        if (name.length == 0) {
            String derived = contact->field_get_w(CONTACT_FIRST_NAME);
            derived.append_char_w(u' ');
            derived.append(contact->field_get_w(CONTACT_LAST_NAME));
            trim_blanks_w(derived);
            if (derived.length == 0) {
                derived = contact->field_get_w(CONTACT_EMAIL);
                trim_blanks_w(derived);
            }
            names.unique(derived);
            // Goes through the index, so that later records of the same file find the contact
            // under its new name.
            names.rename(index, derived);
        }

        ++total;
        if (updated)
            ++updated_count;
        else
            ++added;
    }
    store.changed();
    if (import && ui)
        ui->import_result_show(total, added, updated_count);
    store.unlocked = false;
    return true;
}

} // namespace ostrel
