#pragma once
// A reader of vCard files (2.1, 3.0 and 4.0): folded lines, escapes,
// quoted-printable and base64 values, charsets of 2.1, property groups and
// contact groups (KIND:group with MEMBER lines, and the older
// X-ADDRESSBOOKSERVER-KIND/-MEMBER form). Texts come out in UTF-8.

#include <cstddef>
#include <string>
#include <vector>

namespace kx {

struct PfVcardAddress {
    std::string street, city, region, postal_code, country, label;
};

struct PfVcard {
    std::string uid;
    bool group = false;
    std::string formatted_name;
    std::string family, given, additional, prefix, suffix;
    std::string nickname, title, role, organization, department;
    std::string birthday, anniversary;
    std::vector<std::string> emails;
    std::string phone_home, phone_work, phone_cell, phone_car, phone_home_fax, phone_work_fax;
    std::string phone_assistant, phone_other;
    PfVcardAddress home, work;
    std::string url_home, url_work;
    std::string spouse, manager, assistant;
    std::vector<std::string> children;
    std::vector<std::string> members; // MEMBER values, unparsed (mailto:, urn:uuid:, ...)
};

// Every card of the text, in order; a card cut off at the end is kept.
// Lines longer than 4 MB after unfolding are dropped.
std::vector<PfVcard> pf_vcard_parse(const char* data, size_t size);

} // namespace kx
