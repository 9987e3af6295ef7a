// The code page of a document and its 7-bit re-encoding (see
// html/kx_document_codepage.h).

#include "html/kx_document_codepage.h"

#include "core/string/kx_string.h"
#include "core/text/kx_char.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"
#include "message/kx_transfer_coding.h"

#include <cstring>

namespace kx {

namespace {

bool starts_with_bytes(const String& s, const char* bytes, int n)
{
    return s.length >= n && std::memcmp(s.data, bytes, static_cast<size_t>(n)) == 0;
}

// [s, e) of t trimmed of blanks at both ends.
void trim_range(const char* t, int& s, int& e)
{
    while (s < e && is_blank_char(static_cast<unsigned char>(t[s])))
        ++s;
    while (e > s && is_blank_char(static_cast<unsigned char>(t[e - 1])))
        --e;
}

// The charset named in a content value ("text/html; charset=koi8-r"), or
// false when no part after the first names one.
bool content_charset(const String& content, String& out)
{
    const char* t = content.data;
    const int n = content.length;
    bool first = true;
    for (int p = 0; p <= n;) {
        const char* semi = t ? static_cast<const char*>(std::memchr(t + p, ';', static_cast<size_t>(n - p))) : nullptr;
        const int end = semi ? static_cast<int>(semi - t) : n;
        int s = p, e = end;
        p = end + 1;
        trim_range(t, s, e);
        if (s == e)
            continue; // empty parts are dropped
        if (first) {  // the media type
            first = false;
            continue;
        }
        const char* eq = static_cast<const char*>(std::memchr(t + s, '=', static_cast<size_t>(e - s)));
        if (!eq)
            continue;
        int ks = s, ke = static_cast<int>(eq - t);
        trim_range(t, ks, ke);
        if (ke - ks != 7 || std::memcmp(t + ks, "charset", 7) != 0)
            continue;
        int vs = static_cast<int>(eq - t) + 1, ve = e;
        trim_range(t, vs, ve);
        if (ve - vs >= 2 && t[vs] == '"' && t[ve - 1] == '"') {
            ++vs;
            --ve;
        }
        if (ve - vs >= 2 && t[vs] == '\'' && t[ve - 1] == '\'') {
            ++vs;
            --ve;
        }
        out.set(t + vs, ve - vs);
        return true;
    }
    return false;
}

bool same_ignoring_case(const String& s, const char* c)
{
    const int n = static_cast<int>(std::strlen(c));
    if (s.length != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (char_lower_ascii(static_cast<unsigned char>(s.data[i])) != char_lower_ascii(static_cast<unsigned char>(c[i])))
            return false;
    return true;
}

} // namespace

String html_meta_charset_get(const String& document)
{
    String result;
    int position = 0;
    String text;
    HtmlTag tag;
    while (html_tag_next(document, position, text, tag)) {
        if (tag.position < 0)
            continue;
        if (tag.name.equals_cstr("/head") || tag.name.equals_cstr("body"))
            break;
        if (!tag.name.equals_cstr("meta"))
            continue;
        const String* equiv = tag.attribute_get("http-equiv");
        const String* content = tag.attribute_get("content");
        if (!equiv || !content || !same_ignoring_case(*equiv, "content-type"))
            continue;
        if (content_charset(*content, result))
            break;
    }
    return result;
}

int document_codepage_detect(const String& document)
{
    if (starts_with_bytes(document, "\xFF\xFE", 2))
        return CP_UTF16LE;
    if (starts_with_bytes(document, "\xFE\xFF", 2))
        return CP_UTF16BE;
    if (starts_with_bytes(document, "\xEF\xBB\xBF", 3))
        return CP_UTF8_CODEPAGE;
    const String charset = html_meta_charset_get(document);
    return charset_codepage(charset.data);
}

bool html_document_to_7bit(const String& document, String& result, const char* charset_name)
{
    String wide;
    if (starts_with_bytes(document, "\xEF\xBB\xBF", 3)) {
        if (!multibyte_to_wide(document.data + 3, document.length - 3, wide, CP_UTF8_CODEPAGE))
            return false;
    } else {
        String declared;
        if (!charset_is_utf8(charset_name) && !charset_is_utf7(charset_name))
            declared = html_meta_charset_get(document);
        const int codepage = charset_codepage(declared.length > 0 ? declared.data : charset_name);
        if (!string_to_wide(document, wide, codepage))
            return false;
    }
    String out;
    html_from_wide(out, wide.data_w(), wide.length / 2, is_ascii_code);
    result.take(out);
    return true;
}

} // namespace kx
