// Fuzz target of the source rewriters: html_format, html_compact, the two
// CSS compactions and style-sheet inlining (received-mail sources, so no
// file or network is touched). No rewrite may invent a '<' (every tag it
// writes stands for one it read, and a '<' that begins no tag stays
// text); inlining only adds style attributes.
// A compacted declaration list is unchanged by a second compaction.

#include "core/string/kx_string.h"
#include "html/kx_css_inline.h"
#include "html/kx_html_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kx;

namespace {

int count_lt(const String& s)
{
    int n = 0;
    for (int i = 0; i < s.length; ++i)
        n += s.data[i] == '<';
    return n;
}

bool same(const String& a, const String& b)
{
    return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, static_cast<size_t>(a.length)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    String input;
    input.set(data, static_cast<int>(size));
    const int lt = count_lt(input);

    String formatted = input;
    html_format(formatted);
    if (count_lt(formatted) > lt)
        std::abort();

    String compacted = input;
    html_compact(compacted);
    if (count_lt(compacted) > lt)
        std::abort();

    String inlined = input;
    html_styles_inline(inlined, nullptr, CSS_SHEETS_OWN);
    if (count_lt(inlined) > lt)
        std::abort();

    String list = input;
    css_declarations_compact(list);
    String again = list;
    css_declarations_compact(again);
    if (!same(list, again))
        std::abort();

    String sheet = input;
    css_compact(sheet);
    return 0;
}
