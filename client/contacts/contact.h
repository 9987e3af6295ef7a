#pragma once
// One contact of the address book and the fixed schema of its fields.
//
// Every contact has the same 55 fields. The schema table names each: its
// key (how templates, the mass-mail list files and the contact editor's
// settings address it; compared case-sensitively), a label for people, the
// column name the program writes in its own CSV files, up to three further
// column names an imported CSV file may use, and the type a template
// variable made from it gets (string or boolean).
//
// A contact is a vector of UTF-16 values indexed by field number. It may
// hold fewer than 55 values: a missing one reads as empty text, and a write
// first extends the vector with empty values up to the index written.
// Conventions the rest of the program relies on:
// - DisplayName identifies the contact to the user and is kept unique by
//   the store.
// - Birthday, Anniversary and Deathday are "MM/DD/YYYY" as the editor writes
//   them; nothing enforces the form.
// - PrefersText and Favorite hold "1" or "0".
// - Groups is a comma-separated list of group names.
// - CustomFields is CSV text: a header line ("Field,Value") and one record
//   per custom field (name, value), each ended by CR LF.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <vector>

namespace ostrel {

inline constexpr int CONTACT_FIELD_COUNT = 55;

// Field numbers that the code names.
enum ContactField : int {
    CONTACT_DISPLAY_NAME = 0,
    CONTACT_FIRST_NAME = 1,
    CONTACT_MIDDLE_NAME = 2,
    CONTACT_LAST_NAME = 3,
    CONTACT_TITLE = 4,
    CONTACT_SUFFIX = 5,
    CONTACT_HOME_STREET1 = 7,
    CONTACT_HOME_STREET2 = 8,
    CONTACT_EMAIL = 17,
    CONTACT_COMPANY = 20,
    CONTACT_COMPANY_STREET1 = 25,
    CONTACT_COMPANY_STREET2 = 26,
    CONTACT_GENDER = 36,
    CONTACT_BIRTHDAY = 38,
    CONTACT_NOTES = 42,
    CONTACT_CUSTOM_FIELDS = 44,
    CONTACT_GROUPS = 45,
    CONTACT_EMAIL2 = 46,
    CONTACT_ASSISTANT_EMAIL = 49,
};

// How imported values meet the contacts already stored.
enum ContactMergeMode : int {
    CONTACT_MERGE_RESET = 0,     // every contact is deleted first
    CONTACT_MERGE_DUPLICATE = 1, // every record becomes a new contact
    CONTACT_MERGE_UPDATE = 2,    // a record updates the contact of its display name
};

// One entry of the schema. Aliases may be null.
struct ContactFieldDef {
    const char* csv_name;
    const char* key;
    const char* label;
    const char* alias1;
    const char* alias2;
    const char* alias3;
    int32_t type; // kx::VAR_STRING or kx::VAR_BOOLEAN
};

extern const ContactFieldDef contact_fields[CONTACT_FIELD_COUNT];

// The entry, label or key of a field number; null outside 0..54.
const ContactFieldDef* contact_field_def(int index);
const char* contact_field_label(int index);
const char* contact_field_key(int index);
// The key of the e-mail address field ("Email").
const char* contact_email_key();
// The field number whose key is exactly key (case-sensitive), or -1.
int contact_field_find(const char* key);

class KXAB_Contact {
public:
    kx::Vector<kx::String, false> fields; // UTF-16 values by field number

    // The value in the control font's code page; empty when missing.
    kx::String field_text(int index) const;
    // Stores 8-bit text of the control font's code page; nothing for an
    // index outside 0..54.
    void field_text_set(int index, const kx::String& text);
    // Stores UTF-16 text; nothing for an index outside 0..54.
    void field_set(int index, const kx::String& text_w);
    // A copy of the UTF-16 value; empty when missing.
    kx::String field_get_w(int index) const;
    // The import rule: a field from 0 to 54 takes value unless merge_mode
    // is update and value is blank; any other index makes value the custom
    // field called name (nothing for an empty name or value, nor for the
    // birth-part columns "Birth Year", "Birth Month", "Birth Day").
    void field_store(int index, const char* name, const kx::String& value_w, int merge_mode);
    // Extends the vector with empty values to n elements.
    void extend(int n);

    // Whether Groups lists the name (ASCII case ignored; UTF-16: case
    // ignored). Parts are trimmed and the name is not.
    bool in_group(const char* name) const;
    bool in_group_w(const kx::String& name_w) const;

    // FirstName LastName / + Suffix / Title + ... + Suffix / Title FirstName
    // MiddleName LastName Suffix: joined by spaces, trimmed, runs of spaces
    // collapsed. The 8-bit forms in the control font's code page.
    kx::String full_name1_w() const;
    kx::String full_name2_w() const;
    kx::String full_name3_w() const;
    kx::String full_name4_w() const;
    kx::String full_name1() const;
    kx::String full_name2() const;
    kx::String full_name3() const;
    kx::String full_name4() const;

    // The text for an address header: Email unchanged when it holds a name
    // or a comment; else "full name" <Email> (Company); empty when Email
    // does not parse as an address. The 8-bit form names the contact by
    // full_name4, the UTF-16 form by full_name2 with Email trimmed.
    kx::String recipient_text() const;
    kx::String recipient_text_w() const;
    // recipient_text_w without double quote characters.
    kx::String recipient_text_unquoted_w() const;
    // Email, Email2 or AssistantEmail trimmed and encoded for a header line
    // (non-ASCII runs as UTF-8 encoded words).
    kx::String email_header() const;
    kx::String email2_header() const;
    kx::String assistant_email_header() const;

private:
    kx::String full_name_w(const int* parts, int n) const;
    kx::String header_of(int index) const;
    void custom_field_store(const kx::String& name_w, const kx::String& value_w);
};

// The custom fields of a CustomFields text as (name, value) pairs in their
// order, the header record skipped; and the text of such pairs (empty for
// none). UTF-16.
struct ContactCustomField {
    kx::String name, value;
};
void custom_fields_parse(const kx::String& text_w, std::vector<ContactCustomField>& out);
kx::String custom_fields_text(const std::vector<ContactCustomField>& fields);

// Splits comma-separated text into trimmed parts, empty parts dropped.
void groups_split(const kx::String& text, kx::Container<kx::String>& list);
void groups_split_w(const kx::String& text_w, kx::Container<kx::String>& list);
// Whether the split text holds name (8-bit: ASCII case ignored; UTF-16:
// case ignored).
bool groups_text_has(const char* name, const kx::String& text);
bool groups_text_has_w(const kx::String& name_w, const kx::String& text_w);
// Whether any name of the list occurs in the split text (case ignored).
bool groups_text_intersects_w(const kx::Container<kx::String>& list, const kx::String& text_w);
// Title-cases every UTF-16 name, sorts ignoring case and then exactly, and
// removes adjacent exact duplicates.
void group_names_normalize(kx::Vector<kx::String, false>& list);

// Whether UTF-16 text is empty or only spaces, tabs, CR and LF.
bool text_is_blank_w(const kx::String& text_w);
// UTF-16 text from a C string of ASCII (or the code page's) characters.
kx::String wide_from(const char* text, int codepage = 0);

} // namespace ostrel
