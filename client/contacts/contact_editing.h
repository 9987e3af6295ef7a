#pragma once
// What the contact list pane works out without a window: the name parts of
// a new contact, the one-line address the map buttons open, the import's
// result sentence, the field map's duplicate check, the age texts beside
// the editor's dates, and the export.

#include "client/contacts/address_book.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

namespace ostrel {

// The name parts contact_create sets (UTF-16).
struct ContactNameParts {
    kx::String title, first, middle, last;
};

// Splits a display name:
// - "Last, First M." : the part before the first comma is the last name,
//   the rest the first names; a trailing initial with a period becomes the
//   middle name. Title prefixes are taken from the start of the last name.
// - otherwise title prefixes are taken from the start; then first name up
//   to the first space, and of the rest an initial with a period, or a word
//   before a further space, is the middle name and what is left the last
//   name. A single word gives no parts.
// Title prefixes, each in any letter case and each removed from what the
// one before left: "Dr. ", "Doctor ", "Father ", "Officer ", "Judge "; the
// title is that of the last one removed. First and last names are trimmed.
ContactNameParts contact_name_split(const kx::String& name_w);

// Appends a contact named name_w with its name parts set (empty ones too);
// the new contact's index.
int contact_create(AddressBook& book, const kx::String& name_w);

// The parts of an address in the editor's order: street 1, street 2, city,
// state, postal code, country.
inline constexpr int CONTACT_ADDRESS_PARTS = 6;
// The home and company fields in that order.
extern const int CONTACT_HOME_ADDRESS_FIELDS[CONTACT_ADDRESS_PARTS];
extern const int CONTACT_COMPANY_ADDRESS_FIELDS[CONTACT_ADDRESS_PARTS];

// "street 1, street 2, city, state zip, country", each part only when not
// empty; empty when street 1 is empty.
kx::String contact_map_address(const kx::String (&parts_w)[CONTACT_ADDRESS_PARTS]);
// The address a map button opens: the service's query address with
// "?q=" (or "&q=" when it holds a query already) and the address in UTF-8,
// percent-encoded. 8-bit.
kx::String contact_map_url(const char* service, const kx::String& address_w);
// The default of the setting "ContactMapService".
inline constexpr const char* CONTACT_MAP_SERVICE_DEFAULT = "https://maps.google.com/maps";

// "%d contacts were successfully imported." and, when some were updated,
// "  %d of those %s update%s, %d %s new.".
kx::String import_result_text(int total, int added, int updated);
inline constexpr const char* IMPORT_CONTACTS_TITLE = "Import Contacts";
inline constexpr const char* IMPORT_RESET_CONFIRM_TEXT =
    "All contacts are about to be deleted before the import.  Please confirm.";
inline constexpr const char* FIELD_MAP_TWICE_TEXT = "The Address Book field \"%s\" cannot be selected twice.";
// The first field number (0..54) that two entries of the map hold; -1 when
// the choices are distinct.
int field_map_duplicate(const kx::Vector<int, true>& map);

// Date texts beside the editor's dates: whole years from a month/day/year
// text to a day (year, month 1-12, day 1-31); false when the text is not a
// complete valid date ("##/##/####" or empty included).
bool contact_years_between(const kx::String& from_w, int year, int month, int day, int& years);
// Whole years between two month/day/year texts; false when either is not a
// complete valid date.
bool contact_years_between_texts(const kx::String& from_w, const kx::String& to_w, int& years);

// The export: the store as plain CSV at path (a replaced file gets its
// rotating backup). False when the write fails.
inline constexpr const char* EXPORT_CONTACTS_TITLE = "Export Contacts";
inline constexpr const char* EXPORT_FAILED_TEXT = "Failed to export contacts.";
inline constexpr const char* EXPORT_DONE_TEXT = "The contacts were successfully exported.";
bool contacts_export_to(AddressBook& book, const char* path);

} // namespace ostrel
