/*
 * Composes two derived texts of a contact from its UTF-16 fields: the full name, and the recipient
 * text that uses it, so full_name_compose goes before address_text.
 */
#include "client/mapi/mapi_contact.h"

#include "message/kx_email_address.h"

namespace ostrel {

using namespace kx;

namespace {

// Holds a character other than blank, CR, LF and tab.
bool has_text(const String& s)
{
    // length counts bytes, two to a unit.
    const auto* units = reinterpret_cast<const char16_t*>(s.data);
    for (int i = 0; i < s.length / 2; ++i)
        if (units[i] != u' ' && units[i] != u'\r' && units[i] != u'\n' && units[i] != u'\t')
            return true;
    return false;
}

} // namespace

void MapiContact::full_name_compose()
{
    if (first_name.length > 0 && last_name.length > 0) {
        String composed = first_name;
        // Two bytes are one UTF-16 blank: 6 bytes of first name and 10 of last name give 18.
        composed.append_bytes(u" ", 2);
        composed.append_bytes(last_name.data, last_name.length);
        full_name = composed;
    } else {
        full_name = display_name;
    }
}

String MapiContact::address_text() const
{
    if (email.length == 0)
        return String();
    if (!has_text(full_name) && !has_text(company))
        return email;
    const String none;
    return email_address_format_w(has_text(full_name) ? full_name : none, email, has_text(company) ? company : none);
}

} // namespace ostrel
