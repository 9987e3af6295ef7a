// Fuzz target of the CSS text helpers and the colour readers: the input is
// a style sheet read rule by rule, and a declaration list whose every
// declaration is read, replaced and removed by its own name; value skips
// start from every position. Each edit must leave a list the next look-up
// can read, and a name set must then be found with the value set.

#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "html/kx_css_text.h"
#include "html/kx_html_color.h"
#include "html/kx_html_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Style attributes and sheets are short; the checks below are
    // quadratic, so longer inputs only slow the search.
    if (size > 4096)
        return 0;
    String text;
    text.set(data, static_cast<int>(size));

    MemoryStream sheet;
    sheet.data = text;
    String selector, body;
    Vector<String> parts;
    for (int rules = 0; css_rule_read(sheet, selector, body); ++rules) {
        if (rules > static_cast<int>(size))
            std::abort(); // every rule read takes at least one byte
        css_selectors_split(selector, parts);
    }

    for (int pos = 0; pos <= text.length; ++pos) {
        int end = pos;
        css_value_skip(text, end);
        if (end < pos || end > text.length || (end < text.length && text.data[end] != ';'))
            std::abort();
    }

    // Each name of the list (the text between the last ';' and each ':',
    // cut at the first zero byte) is read, set and removed on a copy.
    // Without quotes and backslashes every ';' ends a value, so a name that
    // was set must be found again with the value it was given.
    const std::string flat(text.data ? text.data : "", static_cast<size_t>(text.length));
    const bool plain = flat.find_first_of("'\"\\") == std::string::npos;
    int names = 0;
    for (size_t colon = flat.find(':'); colon != std::string::npos && names < 32; colon = flat.find(':', colon + 1), ++names) {
        const size_t semicolon = flat.find_last_of(';', colon);
        const size_t start = semicolon == std::string::npos ? 0 : semicolon + 1;
        const std::string name = flat.substr(start, colon - start).c_str();
        String list = text, value;
        css_declaration_value_get(list, name.c_str(), value);
        String set_to;
        set_to.set("1px", 3);
        css_declaration_value_set(list, name.c_str(), set_to);
        if (plain && name.find(':') == std::string::npos && name.find_first_not_of(" \t\r\n") != std::string::npos) {
            if (!css_declaration_value_get(list, name.c_str(), value) || !value.equals_cstr("1px"))
                std::abort();
        }
        css_declaration_remove(list, name.c_str());
        css_declarations_append(list, text);
    }

    String quoted = text;
    html_attr_quote(quoted);
    const char* cstr = text.data ? text.data : "";
    html_color_parse(cstr, Color(0));
    html_color_parse_css(cstr);
    html_element_info_find(text);
    html_element_attrib_find(cstr, cstr);
    html_attrib_is_event(cstr);
    return 0;
}
