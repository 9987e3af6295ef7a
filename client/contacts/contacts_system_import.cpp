/*
 * Copies the entries of the system address book, read through a MAPI session, into the client's
 * own address book. The run function sets up the session, calls the import and turns its counts
 * into an error text or a result message. The import reads all entries before it touches the book,
 * so a failed or empty read leaves the contacts as they were even in reset mode. A constant table
 * pairs each stored field with the entry member it comes from, and a parallel array holds the
 * field numbers looked up for it.
 */
#include "client/contacts/contacts_system_import.h"

#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"

#include <cstdio>
#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

// The fields stored from each entry, in their order, and their sources.
struct Source {
    // The store's field name, and the entry member that supplies it. A null member marks the one
    // field whose text is computed by address_text().
    const char* field;
    String MapiContact::* value;
};

// The size 37 is repeated by the fields array and both loops in contacts_import_system; a row
// added or removed here needs all of them changed together.
const Source k_sources[37] = {
    {"Email", nullptr}, // the recipient text
    {"Company", &MapiContact::company},
    {"FirstName", &MapiContact::first_name},
    {"LastName", &MapiContact::last_name},
    {"CompanyPhone", &MapiContact::work_phone},
    {"HomePhone", &MapiContact::home_phone},
    {"JobTitle", &MapiContact::title},
    {"CellPhone", &MapiContact::cell_phone},
    {"CompanyFax", &MapiContact::work_fax},
    {"Spouse", &MapiContact::spouse_name},
    {"Assistant", &MapiContact::assistant_name},
    {"Initials", &MapiContact::initials},
    {"HomeFax", &MapiContact::home_fax},
    {"Profession", &MapiContact::profession},
    {"Birthday", &MapiContact::birthday},
    {"Anniversary", &MapiContact::anniversary},
    {"Manager", &MapiContact::manager_name},
    {"Nickname", &MapiContact::nickname},
    {"AssistantPhone", &MapiContact::assistant_phone},
    {"Suffix", &MapiContact::generation},
    {"Department", &MapiContact::department},
    {"Office", &MapiContact::office},
    {"CarPhone", &MapiContact::car_phone},
    {"HomeCountry", &MapiContact::home_country},
    {"CompanyCountry", &MapiContact::work_country},
    {"CompanyCity", &MapiContact::work_city},
    {"HomeState", &MapiContact::home_state},
    {"HomeStreet1", &MapiContact::home_street},
    {"HomeZip", &MapiContact::home_zip},
    {"MiddleName", &MapiContact::middle_name},
    {"Website", &MapiContact::website},
    {"CompanyWebsite", &MapiContact::company_website},
    {"Children", &MapiContact::children},
    {"HomeCity", &MapiContact::home_city},
    {"CompanyState", &MapiContact::work_state},
    {"CompanyStreet1", &MapiContact::work_street},
    {"CompanyZip", &MapiContact::work_zip},
};

// Case-sensitive test for an ASCII tail on UTF-16 text, whose length is in bytes. "Ann (Home Fax)"
// has 14 units and the tail 10, so the comparison starts at unit 4.
bool ends_with_w(const String& text, const char* tail)
{
    const int n = static_cast<int>(std::strlen(tail));
    const int units = text.length / 2;
    if (units < n)
        return false;
    const char16_t* p = text.data_w() + units - n;
    for (int i = 0; i < n; ++i)
        if (p[i] != static_cast<char16_t>(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

} // namespace

SystemImportCounts contacts_import_system(AddressBook& book, int merge_mode, MapiSession& session)
{
    SystemImportCounts counts;
    Vector<MapiContact> entries;
    counts.code = session.contacts_read(entries, nullptr);
    // Code and count are set before the early return, so the caller can tell a failed read from an
    // empty address book.
    counts.read = entries.count;
    if (counts.code != 0 || entries.count == 0)
        return counts;
    if (merge_mode == CONTACT_MERGE_RESET) {
        book.clear(); // no question on this path
        book.changed();
    }
    // Field names are resolved once here, not again for each entry; fields[k] belongs to
    // k_sources[k].
    int fields[37];
    for (int k = 0; k < 37; ++k)
        fields[k] = contact_field_find(k_sources[k].field);
    for (int i = 0; i < entries.count; ++i) {
        const MapiContact& e = *entries.at(i);
        if (ends_with_w(e.display_name, "(Business Fax)") || ends_with_w(e.display_name, "(Home Fax)"))
            continue;
        bool updated = false;
        // The merge mode decides whether an existing contact is reused, and updated reports it. An
        // entry that yields no contact is skipped and left out of the totals.
        KXAB_Contact* c = book.find_or_add(e.display_name, merge_mode, &updated);
        if (!c)
            continue;
        for (int k = 0; k < 37; ++k) {
            // Empty values are passed on as well; field_store receives the merge mode along with
            // them.
            const String value = k_sources[k].value ? e.*k_sources[k].value : e.address_text();
            c->field_store(fields[k], k_sources[k].field, value, merge_mode);
        }
        // Total is added plus updated. Of 10 entries read with 2 fax entries and 3 existing
        // contacts reused, total is 8, updated 3 and added 5.
        ++counts.total;
        if (updated)
            ++counts.updated;
        else
            ++counts.added;
    }
    return counts;
}

bool contacts_import_system_run(AddressBook& book, int merge_mode, ContactStoreUi& ui, uint32_t parent_window)
{
    MapiSession session;
    // Set before the read, since the session is already in use once contacts_import_system is
    // called.
    session.parent_window = parent_window;
    const SystemImportCounts counts = contacts_import_system(book, merge_mode, session);
    if (counts.code != 0) {
        char text[512];
        std::snprintf(text, sizeof text, "Error accessing address book, code %d:\r\n%s\r\n\r\n", counts.code,
                      mapi_error_text(counts.code));
        ui.error_show(text);
        return false;
    }
    if (counts.read == 0) {
        ui.error_show("Sorry, but no information could be obtained from the system address book.");
        return false;
    }
    ui.import_result_show(counts.total, counts.added, counts.updated);
    return true;
}

} // namespace ostrel
