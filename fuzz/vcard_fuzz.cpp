// Fuzz target of the vCard reader: hostile bytes as a whole file and cut
// into two halves read apart, so folding, escapes, the 2.1 encodings,
// groups and cut-off cards meet whatever the input holds. Every card's texts
// must be readable and the members' count bounded by the lines.

#include "platform/mapi/pf_vcard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const auto cards = kx::pf_vcard_parse(text, size);
    size_t total = 0;
    for (const kx::PfVcard& c : cards) {
        total += c.formatted_name.size() + c.family.size() + c.members.size() + c.emails.size();
        for (const std::string& e : c.emails)
            if (e.empty())
                std::abort(); // empty addresses are never kept
        if (c.members.size() > size)
            std::abort();
    }
    if (cards.size() > size / 11 + 1) // "BEGIN:VCARD" is 11 bytes
        std::abort();
    const size_t half = size / 2;
    (void)kx::pf_vcard_parse(text, half);
    (void)kx::pf_vcard_parse(text + half, size - half);
    return total == static_cast<size_t>(-1);
}
