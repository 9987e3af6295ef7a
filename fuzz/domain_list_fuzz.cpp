// Fuzz target of the domain lists of a send operation: the input is parsed
// as a domain list. A quoted name is read as a file relative to the current
// folder; every '/' is made '_' first, so the input names no file outside
// it (no device that never ends). The result must be a list of entries
// that are neither empty nor quoted, or an error text.

#include "massmail/massmail_text_lists.h"

#include <cstddef>
#include <cstdint>

using namespace kx;
using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    String text;
    text.set(data, static_cast<int>(size));
    for (int i = 0; i < text.length; ++i)
        if (text.data[i] == '/')
            text.data[i] = '_';
    List<String> out;
    String error;
    if (domain_list_parse(text, out, &error)) {
        for (ListNode* n = out.head; n; n = n->next) {
            const String& entry = *List<String>::payload_of(n);
            if (entry.length == 0 || entry.data[0] == '.' || entry.data[entry.length - 1] == '.')
                __builtin_trap();
        }
    } else if (error.length == 0) {
        __builtin_trap();
    }
    return 0;
}
