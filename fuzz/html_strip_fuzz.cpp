// Strips arbitrary bytes as HTML under option bits taken from the input's
// first bytes. With the script option on, a second strip of the result
// must change nothing: whatever the first pass left, its own reading finds
// no script, event attribute or script address in it, and no removal
// joined the text around it into new markup. The link-host walk and the
// URL attribute look-up run on the same bytes.

#include "html/kx_html_strip.h"
#include "html/kx_html_tag.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 1 << 18)
        return 0;
    // The zero-byte option is left out of the stability test: a "&#" and
    // a "0;" brought together by a removal make a new "&#0;".
    uint32_t options = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                       static_cast<uint32_t>(data[2] & 1) << 16;
    String doc;
    doc.set(data + 3, static_cast<int>(size - 3));

    String once = doc;
    html_active_content_strip(once, options);
    if (options == 0 && !once.equals(doc))
        __builtin_trap();
    if ((options & HTML_STRIP_SCRIPTS) && !(options & HTML_STRIP_ZERO_CHARS)) {
        String twice = once;
        html_active_content_strip(twice, HTML_STRIP_SCRIPTS);
        if (!twice.equals(once))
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
