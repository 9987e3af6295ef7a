#pragma once
// AddressBook: the one store of the user's contacts, kept in memory in the
// order of the file's rows, loaded from and saved to "contacts.dat", written
// as plain CSV for an export or as a list file for a mass mailing.
//
// contacts.dat: a 56-byte header of little-endian words (the magic
// 0x06A33A45, the header's length, the version, a 44-byte password field),
// then the body, the contacts as CSV text (UTF-8 with its mark, a header row
// of column names, one row per contact, CR LF line ends).
// - Version 16, written now: the body is sealed with AES-256-GCM under a key
//   derived from the user's own key (user_key.h), the header being the
//   associated data. The password field holds the address-book password as
//   a salted PBKDF2-HMAC-SHA256 hash: the iteration count (u32), a 16-byte
//   salt and 24 bytes of the derived value; all zero without a password.
// - Versions 1 and 2, read only: the body in Blowfish's stored-string form
//   under the version's legacy key, and (version 2) the password field as
//   Blowfish's stored string under the legacy header key, zero-terminated.
//   Every installation holds those keys, so they protect nothing; nothing
//   is written under them again, and a password read from such a file is
//   kept only as a hash. A password field that does not decrypt (version 2
//   cut passwords of more than 36 bytes, and any whose cipher text held a
//   zero byte) is reported and dropped: kept, it would lock the owner out
//   for good.
// - Any other version is refused.
// A file that does not begin with the magic is read as plain CSV text (an
// export loaded as the store); the next save writes the store form.
//
// Saving writes nothing when the file already holds the same contacts and
// password; otherwise the old file gets a rotating backup and the new one
// replaces it whole (file_replace_atomic), so a failed save leaves the old
// file.

#include "client/contacts/contact.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

inline constexpr uint32_t CONTACTS_MAGIC = 0x06A33A45;
inline constexpr int CONTACTS_HEADER_BYTES = 56;
inline constexpr uint32_t CONTACTS_VERSION_PLAIN_KEY = 1;
inline constexpr uint32_t CONTACTS_VERSION_PASSWORD_KEY = 2;
inline constexpr uint32_t CONTACTS_VERSION_SEALED = 16;

// Flags of AddressBook::save.
inline constexpr int CONTACTS_SAVE_STORE = 1;     // the store form (sealed, with its header)
inline constexpr int CONTACTS_SAVE_LIST_FILE = 2; // keys as column names and the four full names
inline constexpr int CONTACTS_SAVE_NO_BACKUP = 4;

// Messages of the store.
inline constexpr const char* CONTACTS_UNRECOGNIZED_TEXT = "The Address Book is in an unrecognized format.";
inline constexpr const char* CONTACTS_DECRYPT_FAILED_TEXT = "Failed to decrypt the Address Book.";
inline constexpr const char* CONTACTS_PASSWORD_UNREADABLE_TEXT =
    "The Address Book's password could not be read.  It has been removed; please set a new one.";

// The windows an interactive import and a failed load show; the contact
// list pane provides them. Without one, a load shows nothing and an import
// runs with the columns as matched, asking nothing.
class ContactStoreUi {
public:
    virtual ~ContactStoreUi() = default;
    // An error box with the text and the title "Error".
    virtual void error_show(const char* text) = 0;
    // The field map of an import: map holds one field number (or -1) per
    // column; false when the user cancels.
    virtual bool field_map_edit(kx::Vector<int, true>& map, const kx::Vector<kx::String, false>& columns,
                                int banner_id) = 0;
    // "All contacts are about to be deleted before the import." ; false on
    // Cancel.
    virtual bool reset_confirm() = 0;
    // The import's result message.
    virtual void import_result_show(int total, int added, int updated) = 0;
};

class AddressBook : public kx::Vector<KXAB_Contact, false> {
public:
    // 8-bit path of contacts.dat, in "Quorvanta/Address Book" of the user's
    // data folder ($XDG_DATA_HOME), with the mail
    kx::String contacts_path;
    kx::String portraits_folder; // UTF-16 path of the portrait folder beside it
    bool unlocked = false;       // the user entered the password since start-up
    kx::String last_error;       // the last message a load showed; empty when none
    // Counts the changes of what the file holds (contacts added, changed
    // or removed, a load, the password): the save that follows a change
    // compares it. Code that changes a contact itself calls changed().
    uint64_t revision = 0;
    void changed() { ++revision; }

    AddressBook();

    // Reads a contacts file or a CSV file into the store; see the file's
    // header. import marks an interactive import; merge_mode is a
    // ContactMergeMode. False, the store unchanged, when the file cannot be
    // read, is shorter than 12 bytes, has an unknown version, does not
    // decrypt or holds no readable header row.
    bool load(const char* path, bool import, int merge_mode, ContactStoreUi* ui, int banner_id);
    bool load_own() { return load(contacts_path.data, false, CONTACT_MERGE_RESET, nullptr, 0); }
    // Writes the store (CONTACTS_SAVE_* flags); false when the write fails
    // or no key can be had to seal the store with.
    bool save(const char* path, int flags);
    bool save_own() { return save(contacts_path.data, CONTACTS_SAVE_STORE); }
    // The file's bytes for the flags (the store form sealed anew).
    bool file_bytes(int flags, kx::String& out) const;
    // The CSV text: the mark, the header row and one row per contact.
    void csv_text(bool list_file, kx::String& out) const;

    // The password. An empty text removes it; any other is kept as a salted
    // hash, and the address book is locked again.
    bool password_set(const kx::String& password);
    bool has_password() const { return password_iterations_ != 0; }
    // Whether typed is the password (always true without one).
    bool password_matches(const kx::String& typed) const;
    // The iteration count of new password hashes (tests lower it).
    static void password_iterations_set(int iterations);

    // The first contact whose DisplayName equals the UTF-16 name ignoring
    // case; -1 when none. The 8-bit form converts from the ANSI code page.
    int find_by_name(const kx::String& name_w) const;
    int find_by_name_text(const kx::String& name) const;
    // The first contact whose Email, then Email2, holds the address (ASCII
    // case ignored); -1 when none or the address is empty.
    int find_by_address(const kx::String& address) const;
    // The contact a sender or recipient text names: by its address, then by
    // its display name; -1 for a blank text.
    int find_sender(const kx::String& text) const;
    // A display name no contact has: a blank name becomes "Unknown"; a
    // taken one gets its trailing number raised (digit count kept) or "2"
    // appended.
    void unique_name(kx::String& name_w) const;
    // The portrait file of a display name (UTF-16): the portrait folder, a
    // separator, the name without \ / " < > | * ? : ; CR and LF, and
    // ".ecp". Empty for a name that leaves nothing (an empty name too).
    kx::String portrait_path(const kx::String& name_w) const;
    // With merge mode update the contact of that name; otherwise (or when
    // none has it) a new contact with a unique name appended.
    KXAB_Contact* find_or_add(const kx::String& name_w, int merge_mode, bool* updated);
    // Appends recipient_text_w of every member of the group; true when one
    // was appended.
    bool group_members_w(const kx::String& group_w, kx::Container<kx::String>& list) const;
    // Every group named by a contact, normalized.
    void all_groups(kx::Vector<kx::String, false>& list) const;
    // The default group names, then all_groups.
    void group_choices(kx::Vector<kx::String, false>& list) const;

private:
    uint32_t password_iterations_ = 0;
    uint8_t password_salt_[16] = {};
    uint8_t password_hash_[24] = {};

    bool password_hash_into(const kx::String& password, uint32_t iterations, const uint8_t* salt,
                            uint8_t* out) const;
    void header_build(uint8_t (&header)[CONTACTS_HEADER_BYTES], uint32_t version) const;
    bool unchanged_on_disk(const char* path, const uint8_t (&header)[CONTACTS_HEADER_BYTES],
                           const kx::String& csv) const;
    void fail(ContactStoreUi* ui, const char* text);
};

// The reading stage of a load: the CSV text into the store, columns matched
// by name against the schema, the merge mode applied. False, the store
// unchanged, when the text has no readable header row.
bool contacts_read(AddressBook& store, const kx::String& text, bool import, int merge_mode, ContactStoreUi* ui,
                   int banner_id);

} // namespace ostrel
