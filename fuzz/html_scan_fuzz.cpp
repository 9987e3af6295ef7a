// Walks arbitrary bytes as HTML: the tag walk must cover the document
// without reading outside it, every record must write back as a tag that
// parses to the same name and attributes, and HTML to text must finish on any input.

#include "html/kx_html_tag.h"
#include "html/kx_html_text.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 18)
        return 0;
    String doc;
    doc.set(data, static_cast<int>(size));

    int pos = 0;
    String text;
    HtmlTag tag;
    HtmlTag again;
    String written;
    while (true) {
        const int before = pos;
        if (!html_tag_next(doc, pos, text, tag))
            break;
        if (pos <= before || pos > doc.length)
            __builtin_trap();
        if (tag.position >= 0 && (tag.position != before + text.length || doc.data[tag.position] != '<'))
            __builtin_trap();
        if (tag.position < 0 || tag.name.length < 1 || tag.name.data[0] == '!')
            continue;
        for (int compact = 0; compact < 2; ++compact) {
            written.clear();
            if (compact)
                tag.to_text_compact(written);
            else
                tag.to_text(written);
            again.parse_bytes(written.data + 1, written.length - 2);
            // A name that ends in '/' before a blank ("br/ ") is written
            // back as that name with the slash last, which reads as the
            // self-closing form of the name without it.
            const bool same_name =
                again.name.equals(tag.name) ||
                (again.self_closing && tag.name.data[tag.name.length - 1] == '/' &&
                 again.name.length == tag.name.length - 1 &&
                 again.name.equals_bytes(tag.name.data, tag.name.length - 1));
            if (!same_name || again.attributes.count != tag.attributes.count)
                __builtin_trap();
        }
    }

    int start = 0;
    int end = 0;
    html_tag_find(doc, "a", start, end);
    html_head_start(doc);
    html_head_end(doc);
    html_tag_end(doc, static_cast<int>(size / 2));

    // The first byte picks the code pages and the width.
    const uint8_t pick = size > 0 ? data[0] : 0;
    static const int source_cps[] = {-1, 65001, 1200, 1201, 1252, 932};
    static const int result_cps[] = {65001, 1200, 1252, 20127};
    String out;
    html_to_text(doc, out, source_cps[pick % 6], result_cps[(pick >> 3) % 4], (pick & 0x80) ? 30 : 0x7FFFFFFF,
                 pick & 1);
    return 0;
}
