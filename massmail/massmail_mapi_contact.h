#pragma once
// MapiContact: one contact of the system address book, forty UTF-16
// texts; and the recipient text the engine writes from such contacts, one
// CSV line per contact with a valid address under a fixed header line.

#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

using kx::MemoryStream;
using kx::String;
using kx::Vector;

struct MapiContact {
    String display_name;
    String email;
    String first_name;
    String middle_name;
    String last_name;
    String full_name; // composed: see full_name_compose
    String generation;
    String spouse_name;
    String home_phone;
    String cell_phone;
    String home_fax;
    String car_phone;
    String address;
    String home_street;
    String home_city;
    String home_state;
    String home_zip;
    String home_country;
    String title;
    String company;
    String department;
    String office;
    String work_street;
    String work_city;
    String work_state;
    String work_zip;
    String work_country;
    String work_phone;
    String work_fax;
    String company_website;
    String assistant_name;
    String assistant_phone;
    String initials;
    String profession;
    String birthday;
    String anniversary;
    String manager_name;
    String nickname;
    String website;
    String children;

    static constexpr int field_count = 40;

    // The given name, a blank and the surname when both are there, else
    // the display name.
    void full_name_compose();
};

// The header line of the recipient text (without its CR LF).
extern const char mapi_recipient_header[];

// Appends one cell to a CSV line held in memory: a comma first unless the
// stream is empty or ends with a zero byte, CR or LF; the UTF-16 text in
// UTF-8 ('?' for what cannot be converted), enclosed in double quotes with
// every double quote doubled when it holds a comma, a double quote, a tab,
// CR or LF.
void csv_cell_append(MemoryStream& line, const String& wide_text);

// The recipient text of the contacts: the header line and one line per
// contact whose e-mail address is valid, each ended with CR LF; the
// number of contacts written.
int mapi_contacts_to_recipients(const Vector<MapiContact>& contacts, MemoryStream& out);

// MAPI's "not initialised" error.
constexpr int32_t MAPI_E_NOT_INITIALIZED = static_cast<int32_t>(0x80040605u);

// Reads the system address book's contacts. There is no system address
// book here yet: the answer is MAPI_E_NOT_INITIALIZED, nothing read.
int32_t mapi_contacts_read(const String& profile, Vector<MapiContact>& out);

} // namespace ostrel
