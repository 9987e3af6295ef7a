// Clipboard texts and message bytes reach the spam lists' tools: the start
// texts of Add Trusted Address and Add Trusted Domain, the suggestions
// taken from a message's headers and bodies, and Troubleshoot Curses over
// a curses text. Whatever comes in, every suggestion and start text is a
// bare, lower-case address (or a valid domain) without line breaks, and the
// suggestions are sorted without repeats.

#include "client/spam_lists.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

void check_line(const std::string& s)
{
    for (char c : s)
        if (c == '\r' || c == '\n' || c == 0 || (c >= 'A' && c <= 'Z'))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string address = trusted_address_start_text(bytes);
    check_line(address);
    if (!address.empty() && !is_bare_email_address(String::from_cstr(address.c_str())))
        __builtin_trap();
    const std::string domain = trusted_domain_start_text(bytes);
    if (!domain.empty() && !domain_name_is_valid(domain.c_str()))
        __builtin_trap();

    const std::vector<std::string> found = trusted_address_suggestions(bytes, "me@example.com", address);
    for (const std::string& s : found)
        check_line(s);
    if (!std::is_sorted(found.begin(), found.end()) || std::adjacent_find(found.begin(), found.end()) != found.end())
        __builtin_trap();

    if (size <= 1 << 11)
        (void)curses_troubleshoot_report(bytes);
    return 0;
}
