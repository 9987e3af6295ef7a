// Header texts of the compose window's fields.

#include "client/compose/compose_fields.h"

#include "core/text/kx_codepage.h"
#include "message/kx_encoded_words.h"

#include <string>

namespace ostrel {

using kx::String;

const char* const compose_importance_entries[3] = {"Low", "Normal", "High"};
const char* const compose_sensitivity_entries[3] = {"Personal", "Private", "Company-Confidential"};

namespace {

bool is_blank_unit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0; }

} // namespace

String compose_header_text(const String& text, bool address_field)
{
    // Text that cannot be converted from UTF-8 (code page 65001) counts as empty, so the field
    // then gives an empty header text.
    String wide;
    if (text.length > 0 && !kx::string_to_wide(text, wide, 65001))
        wide.clear();
    const char16_t* w = wide.data_w();
    const int n = wide.length / 2;
    // One pass: line breaks and other control units out, blanks at both ends
    // dropped.
    std::u16string line;
    line.reserve(static_cast<size_t>(n));
    int i = 0;
    while (i < n) {
        const char16_t c = w[i];
        if (c == u'\r' || c == u'\n') {
            while (i < n && (w[i] == u'\r' || w[i] == u'\n' || w[i] == u' ' || w[i] == u'\t'))
                ++i;
            while (!line.empty() && (line.back() == u' ' || line.back() == u'\t'))
                line.pop_back();
            // A break with no text before it or none after it separates nothing, so no stray comma
            // appears at either end.
            if (line.empty() || i >= n)
                continue;
            // An entry that already ends in ',' or ';' needs only the blank: "a;" and "b" on two
            // lines give "a; b".
            const char16_t last = line.back();
            if (address_field && last != u',' && last != u';')
                line += u", ";
            else
                line += u' ';
            continue;
        }
        line += (c < 0x20 || c == 0x7F) ? u' ' : c;
        ++i;
    }
    size_t start = 0;
    while (start < line.size() && is_blank_unit(line[start]))
        ++start;
    size_t end = line.size();
    while (end > start && is_blank_unit(line[end - 1]))
        --end;
    // A list that ends in a separator keeps it: it is the user's text.
    String trimmed;
    // The length is in bytes, two for each UTF-16 unit.
    trimmed.set(reinterpret_cast<const char*>(line.data() + start), static_cast<int>((end - start) * 2));
    String out;
    if (trimmed.length > 0)
        kx::rfc2047_encode(trimmed, out);
    return out;
}

} // namespace ostrel
