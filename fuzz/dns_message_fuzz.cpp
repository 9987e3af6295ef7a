// Decodes arbitrary bytes as a DNS answer message and checks them against a
// request: nothing may read outside the message, names stay within 255
// bytes, pointers only lead back (so no loop decodes), a name that does not
// decode fails the answer and leaves no records, and the records never
// exceed max_answers.

#include "net/kx_dns.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    // An exact-size copy, so the sanitizer sees any read past the end.
    String message;
    message.set(data, static_cast<int>(size));

    DNS_AnswerList list;
    list.max_answers = 50;
    const int code = DNS_Resolver::parse_response(message, list);
    if (code < 0 || code > 33 || list.answers.count > list.max_answers)
        __builtin_trap();
    // A failed answer leaves no records, not even half-read ones.
    if (code != 0 && list.answers.count != 0)
        __builtin_trap();
    for (int i = 0; i < list.answers.count; i++) {
        const DNS_Response& r = *list.answers.at(i);
        if (r.type != DNS_TYPE_TXT && r.type != DNS_TYPE_SPF && (r.text.length > 254 || r.text2.length > 254))
            __builtin_trap();
        if (r.text.length > static_cast<int>(size))
            __builtin_trap();
    }

    // Every position as the start of a name. A name that decodes took at
    // least its zero byte or a pointer, ended inside the message, and reads
    // the same again from where it started.
    for (int start = 0; start < static_cast<int>(size) && start < 512; start++) {
        int position = start;
        String name;
        const bool ok = DNS_Resolver::read_name(message, position, &name);
        if (name.length > 254 || position < start)
            __builtin_trap();
        if (ok) {
            if (position <= start || position > static_cast<int>(size))
                __builtin_trap();
            int again = start;
            String second;
            if (!DNS_Resolver::read_name(message, again, &second) || again != position || !(second == name))
                __builtin_trap();
        }
    }

    String request;
    if (dns_request_build(0x4242, DNS_TYPE_MX, String::from_cstr("mail.example.test"), request)) {
        int why = 0;
        const bool match = dns_response_matches(message, request, why);
        if (match != (why == 0))
            __builtin_trap();
    }
    return 0;
}
