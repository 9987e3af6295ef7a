// Cleans arbitrary bytes as HTML under option bits and a caller's code page
// taken from the input's first bytes. A refused document comes back empty.
// With the allow-list or remote blocking on, a second clean of the result
// in the same code page must change nothing: whatever the first left, its
// own reading finds nothing to remove in it, and no removal joined the text
// around it into new markup. The link-host walk and the URL attribute
// look-up run on the same bytes.

#include "html/kx_html_strip.h"
#include "html/kx_html_tag.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 1 << 18)
        return 0;
    // Code pages that read ASCII as ASCII, and those that hide markup from
    // the bytes (UTF-16, UTF-7, ISO-2022-JP, Shift_JIS, EBCDIC, HZ), and
    // one that cannot be decoded.
    static const int codepages[] = {-1, 1200, 1201, 65000, 65001, 50220, 932, 37, 52936, 20866, 57002};
    // The zero-byte option is left out of the stability test: a "&#" and
    // a "0;" brought together by a removal make a new "&#0;".
    const uint32_t options = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                             static_cast<uint32_t>(data[2] & 3) << 16;
    const int codepage = codepages[data[3] % (sizeof codepages / sizeof codepages[0])];
    String doc;
    doc.set(data + 4, static_cast<int>(size - 4));

    String once = doc;
    const bool cleaned = html_active_content_strip(once, options, codepage);
    if (options == 0 && (!cleaned || !once.equals(doc)))
        __builtin_trap();
    if (!cleaned && once.length != 0)
        __builtin_trap();
    const uint32_t safe = options & (HTML_STRIP_SCRIPTS | HTML_STRIP_REMOTE_CONTENT);
    if (cleaned && safe && !(options & HTML_STRIP_ZERO_CHARS)) {
        String twice = once;
        if (!html_active_content_strip(twice, safe, codepage) || !twice.equals(once))
            __builtin_trap();
    }

    Vector<String> hosts;
    html_link_hosts_collect(doc, hosts, 200);
    HtmlTag tag;
    String value;
    int pos = 0;
    String text;
    while (html_tag_next(doc, pos, text, tag))
        if (tag.position >= 0)
            html_tag_url_attribute(tag, value);
    return 0;
}
