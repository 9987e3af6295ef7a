// Parses arbitrary bytes as a URL and scans them as running text for links,
// addresses and domains, in 8-bit and UTF-16 form: nothing may read outside
// the text, every link found starts where a link may start and lies inside
// the text, and every domain found is valid on its own.

#include "core/containers/kx_containers.h"
#include "core/streams/kx_stream.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_ip_address.h"
#include "net/kx_links.h"
#include "net/kx_url_parser.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14 || size < 1)
        return 0;
    const int flags = data[0] | (size > 1 ? (data[1] & 1) << 8 : 0);
    String text;
    text.set(data, static_cast<int>(size));
    String cstr; // the text up to its first zero byte, for the C-string calls
    cstr.set_bytes_until_zero(text.data, text.length);
    const char* c = cstr.data ? cstr.data : "";

    ParsedUrl url;
    if (url.parse(c) && url.port < 0)
        __builtin_trap();
    String ext;
    url.extension(ext);
    url_is_valid(c, flags);
    url_is_relative(c);
    url_path(c);
    url_file_name(c);
    url_path_join(text, text);

    // The host lies inside the authority: after its user part, before the
    // first '/', '?' or '#'.
    String host;
    host_from_url(c, host);
    if (host.length > static_cast<int>(size) || host.contains_char('/') || host.contains_char('?') ||
        host.contains_char('#') || host.contains_char('@'))
        __builtin_trap();
    Vector<String> domains;
    const int found = domains_in_text(text, domains, 8);
    if (found != domains.count || found > 8)
        __builtin_trap();
    for (int i = 0; i < domains.count; ++i)
        if (!domain_name_is_valid(*domains.at(i), 0))
            __builtin_trap();
    parent_domains(c, domains);
    domain_list_prune(domains);
    is_short_suffix(c);
    domain_list_is_valid(c);

    int position = 0;
    String link;
    int rounds = 0;
    while (link_find_next(text, position, &link, flags & 63)) {
        if (position < 0 || position >= text.length || position + link.length > text.length ||
            !link_starts_at(text, position, flags & 63) || ++rounds > text.length)
            __builtin_trap();
        position += link.length > 0 ? link.length : 1;
    }
    Vector<String> links;
    links_collect(text, links);

    MemoryStream reader;
    String copy = text;
    reader.set_data(copy);
    IP_Address address;
    if (address.find_in_text(reader) && address.is_null())
        __builtin_trap();
    address.parse(c, (flags & 1) != 0);

    // The same bytes as UTF-16 units.
    String wide;
    wide.set(data, static_cast<int>(size & ~static_cast<size_t>(1)));
    const int units = wide.length / 2;
    for (int i = 0; i <= units; i += 7) {
        const int end = link_end_w(wide, i);
        const int start = link_start_w(wide, i);
        if (end < i || end > units || start < 0 || start > i)
            __builtin_trap();
        link_starts_at_w(wide, i, flags & 63);
    }
    String wide_c; // up to the first zero unit
    int n = 0;
    while (n < units && wide.data_w()[n])
        ++n;
    wide_c.set_w(wide.data_w(), n);
    const char16_t* w = wide_c.data ? wide_c.data_w() : u"";
    url_is_valid_w(w, flags);
    url_to_file_path_w(w);
    url_file_name_w(w);
    url_path_join_w(wide, wide);
    String ascii;
    idn_to_ascii_w(w, ascii);
    String unicode;
    idn_to_unicode(c, unicode);
    IP_Address wide_address;
    wide_address.parse_w(w);
    return 0;
}
