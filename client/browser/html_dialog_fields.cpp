// What the HTML editor's property dialogs share.

#include "client/browser/html_dialog_fields.h"

#include "client/browser/browser_document.h"
#include "client/browser/browser_host.h"
#include "controls/base/kx_control.h"
#include "core/text/kx_codepage.h"

namespace ostrel {

std::string dialog_trim(const std::string& s)
{
    // The part kept is [a, b): "  a b " of six bytes ends with a = 2 and b = 5 and gives "a b".
    // With blanks alone, a reaches b in the first loop, the second does not run, and the result is
    // empty.
    size_t a = 0;
    size_t b = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

std::u16string dialog_u16_of(const std::string& utf8)
{
    kx::String s;
    s.set(utf8.data(), static_cast<int>(utf8.size()));
    return kx::utf16_of_utf8(s);
}

std::string dialog_text_of(const kx::Control* c)
{
    kx::String t;
    const_cast<kx::Control*>(c)->text_get(t);
    return t.data && t.length > 0 ? std::string(t.data, static_cast<size_t>(t.length)) : std::string();
}

bool dialog_style_value_safe(const std::string& v)
{
    if (v.size() > 256)
        return false;
    // Unsigned, so that the bytes of a UTF-8 character, 0x80 and up, do not count as negative and
    // fail the test against 0x20.
    for (unsigned char c : v)
        if (c < 0x20 || c == ';' || c == '{' || c == '}' || c == '<' || c == '>' || c == '\\' || c == 0x7F)
            return false;
    return true;
}

void dialog_style_write(BrowserHost& host, int32_t element, const char* property, const std::string& value)
{
    // Tested first: an empty value also passes dialog_style_value_safe and would be set instead of
    // removing the property.
    if (value.empty())
        (void)element_style_property_remove(host.tree(), element, property);
    else if (dialog_style_value_safe(value))
        (void)element_style_property_set(host.tree(), element, property, value);
}

// An empty value is handed on as it is, where dialog_style_write would remove.
void dialog_attribute_write(BrowserHost& host, int32_t element, const char* name, const std::string& value)
{
    const HtmlAttributeDescriptor d = {name, 0};
    (void)element_attribute_set(host.tree(), element, &d, value);
}

} // namespace ostrel
