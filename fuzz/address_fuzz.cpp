// Parses arbitrary bytes as address texts, address lists and running text
// with addresses in it, in 8-bit and UTF-16 form: nothing may read outside
// the text, every address found lies inside it around an at sign, and a
// valid address is valid again on its own.

#include "core/containers/kx_containers.h"
#include "message/kx_email_address.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

namespace {

template <class Ch, class Find>
void find_all(const Ch* text, int n, int options, Find find)
{
    int pos = 0;
    int end = 0;
    int rounds = 0;
    while (find(text, n, pos, &end, options, nullptr)) {
        if (pos < 0 || end < pos || end >= n || ++rounds > n)
            __builtin_trap();
        bool at = false;
        for (int i = pos; i <= end; ++i)
            at |= text[i] == '@';
        if (!at)
            __builtin_trap();
        pos = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    String text;
    text.set(data, static_cast<int>(size));

    EmailAddress a;
    if (a.parse(text) && !email_address_is_valid(a.address))
        __builtin_trap();
    a.format();
    display_name_of(text);
    email_address_domain(text);
    email_address_format(text, text, text);
    is_bare_email_address(text);

    for (int options = 0; options < 32; ++options)
        find_all(text.data, text.length, options, address_find);
    address_text_has_valid(text);

    Vector<String> list;
    address_list_split_valid(text, list);
    address_list_parse(text, list, ADDRESS_FIND_NAME | ADDRESS_FIND_QUERY);
    // Every recipient the list reader gives has an address of its own.
    Vector<String> recipients;
    address_list_parse(text, recipients, 0);
    for (int i = 0; i < recipients.count; ++i)
        if (email_address_of(*recipients.at(i)).length == 0)
            __builtin_trap();
    String out;
    address_list_normalize(text, out);
    address_list_join_valid(list, out);
    String list_text = text;
    address_list_add_unique(list_text, text);

    // The same bytes as UTF-16.
    String wide;
    wide.set(data, static_cast<int>(size & ~static_cast<size_t>(1)));
    EmailAddress w;
    if (w.parse_w(wide) && !email_address_is_valid_w(w.address))
        __builtin_trap();
    display_name_of_w(wide);
    email_address_format_w(wide, wide, wide);
    for (int options = 0; options < 32; options += 5)
        find_all(wide.data_w(), wide.length / 2, options, address_find_w);
    Vector<String> wide_list;
    address_list_parse_w(wide, wide_list, ADDRESS_FIND_NAME);
    String reduced = wide;
    email_address_reduce_w(reduced);
    return 0;
}
