// The tag record's values through the character-reference converters.

#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"

namespace kx {

String HtmlTag::href_decoded() const
{
    String v = attribute_value("href");
    if (v.length > 0)
        html_entities_decode_in_place(v);
    return v;
}

String HtmlTag::attribute_decoded(const char* key, int codepage) const
{
    String v = attribute_value(key);
    if (v.length > 0)
        html_entities_decode_to_wide(v, codepage);
    return v;
}

void HtmlTag::attribute_set_escaped(const char* key, const String& text)
{
    String v = text;
    html_encode_in_place(v);
    attribute_set(key, v);
}

void HtmlTag::attribute_set_wide(const char* key, const String& wide)
{
    String v = wide;
    text_to_html_basic_in_place(v, 0);
    attribute_set(key, v);
}

} // namespace kx
