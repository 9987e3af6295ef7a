#pragma once
// MapiContact: one contact of the system address book, forty UTF-16 texts.

#include "core/string/kx_string.h"

namespace ostrel {

using kx::String;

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
    // The recipient text: "full name" <email> (company), each part left out
    // when blank; the bare address when there is neither name nor company;
    // empty without an address. Quotes in the name become single quotes and
    // CR and LF are dropped, so the text stays one address.
    String address_text() const;
};

} // namespace ostrel
