#pragma once
// The code page of a whole text or HTML document: its byte-order mark, else
// the charset its head declares in a meta content-type tag; and the
// re-encoding of an 8-bit HTML document as 7-bit HTML.

#include "core/string/kx_string.h"

namespace kx {

// The charset declared by <meta http-equiv="content-type" content="...;
// charset=NAME"> before "</head>" or "<body>"; empty when none.
String html_meta_charset_get(const String& document);
// 1200, 1201 or 65001 for a byte-order mark, else charset_codepage of the
// declared charset (-1 when none or unknown).
int document_codepage_detect(const String& document);
// result = the document as 7-bit HTML (characters from 128 up as
// references). The charset is charset_name unless that is no UTF-8 or UTF-7
// alias and the document declares one; a UTF-8 mark decides first. False,
// result untouched, when the conversion to UTF-16 fails.
bool html_document_to_7bit(const String& document, String& result, const char* charset_name);

} // namespace kx
