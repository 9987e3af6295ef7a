#pragma once
// Edits of whole HTML documents kept as text: text put at the start or end
// of the body or into the head, the body cut out, local images turned into
// "cid:" references for sending, long lines broken for transfer, UTF-16 text
// written as 7-bit HTML, and "file:" URLs turned into paths.
//
// Every edit is a plain string edit located by a case-insensitive search or
// by the tag scanner (kx_html_tag.h); bytes the edit does not touch stay as
// they were. Nothing is reported: a search that finds nothing leaves the
// document unchanged or inserts at the start, as each function says.
//
// Reentrant: no state lives between calls.

#include "core/string/kx_string.h"

namespace kx {

template <class T, bool Plain>
class Vector;

// --- Body ---

// Where the body's content begins: just after the '>' that closes the first
// "<body" (ASCII case ignored); else after the one that closes the first
// "</head"; else after the one of the first "<html"; else 0. When the found
// text has no '>' after it, the document's length.
int html_body_content_start(const String& document);
// Where the body's content ends: the index of the last "</body" (searched
// from the end, case ignored); else of the last "</html"; else the length.
int html_body_content_end(const String& document);
// The text inserted at html_body_content_start / html_body_content_end.
void html_body_start_insert(String& document, const String& text);
void html_body_start_insert(String& document, const char* text);
void html_body_end_insert(String& document, const String& text);
void html_body_end_insert(String& document, const char* text);
// Cuts the document down to its body's content: when the body ends before
// the end of the document, everything from there on goes, then trailing
// blanks, and CR LF is appended; when the body starts after 0, everything
// before it goes, then leading blanks. True when either cut happened.
bool html_body_extract(String& document);

// --- Head ---

// Inserts the text at the '<' of the "/head" tag; without one, inserts
// "<head>\r\n" + text + "</head>\r\n" just after the first "html" tag, or at
// 0 when there is none.
void html_head_insert_at_end(String& document, const String& text);
// Inserts the text just after the "head" start tag and one line break that
// follows it (CR LF or LF CR counting once); without a head tag, as
// html_head_insert_at_end does.
void html_head_insert_at_start(String& document, const String& text);
// When the name is not blank and holds no space, tab, CR or LF, inserts
// "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=NAME\">\r\n"
// at the end of the head. A meta tag already there stays.
void html_meta_charset_set(String& document, const char* charset);
// Makes sure the head holds <meta http-equiv="X-UA-Compatible"
// content="IE=edge">: false when the document has no head start tag, when
// the head is never closed or when such a tag is there already. Otherwise
// the blanks before the "/head" tag (after the tag before it) are replaced
// by the meta tag on a line of its own; true.
bool html_x_ua_compatible_ensure(String& document);

// --- Local images ---

// Turns the local images the user inserted into this message into "cid:"
// references before the message is sent. The document's "img" src and
// "td"/"table" background values are read (character references decoded in
// the document's code page, %XX escapes decoded, a "file://" URL taken as
// the path it names); a value that names an existing file which is also
// one of inserted_files (a list of 8-bit paths, one a line) gets the value
// "cid:" + its Content-ID, and the file's full 8-bit path is appended to
// file_list as a line of its own (CR LF between entries) unless the list
// holds it already. Any other value is left alone: quoted mail must never
// make the program attach a local file the user did not pick. Returns the
// number of attributes rewritten.
//
// The Content-ID of a file is html_image_file_name_safe of its file name;
// when an earlier entry of file_list has another file under the same name
// (ASCII case ignored), it is the 32 hexadecimal digits of the MD5 of the
// whole UTF-16 path followed by the extension, so images sharing a name
// never share a Content-ID. html_local_image_content_ids gives the same
// Content-IDs for a finished list.
int html_local_images_to_cid(String& document, const String& inserted_files, String& file_list);
// ids receives the Content-ID of each entry of file_list, in list order.
// Returns the number of entries.
int html_local_image_content_ids(const String& file_list, Vector<String, false>& ids);

// A file name made safe for a Content-ID and for the template engine: a name
// whose characters all lie between 33 and 126 and none of ? % & _ < > , : ;
// ' | stays as it is; any other becomes the 32 lower-case hexadecimal digits
// of the MD5 of its UTF-16 bytes followed by its extension from the last
// '.' (the whole name after the digits when it has no '.'). An extension
// that is not itself safe is dropped, so the result is always safe.
// In place, on UTF-16 text.
void html_image_file_name_safe_w(String& name_w);
// The 8-bit front: an 8-bit path name (ANSI code page, or '|' and UTF-8)
// made safe and narrowed to 8 bits.
void html_image_file_name_safe(String& name);

// --- Line breaks ---

// Breaks every line longer than width (raised to 10, lowered to 998, the
// limit of a mail line) by inserting CR LF after the last tag-closing '>' or,
// when there is none, the last blank that lies within the width. A break is
// made only where it changes nothing the reader sees: between tags, at a
// blank between words or between a tag's attributes; never inside a word,
// a character reference, a UTF-8 sequence or a quoted attribute value, and
// not at all inside pre, listing, textarea, xmp, plaintext, script and style
// elements or comments. A line with no such place within the width is
// broken at the first place after it; one with no place at all stays
// whole, for the transfer encoding to carry. Runs in linear time.
void html_line_breaks_insert(String& document, int width);

// --- 7-bit HTML ---

// result = the UTF-16 text (units units, KX_ALL up to its zero) as 7-bit
// HTML: a U+FEFF at the start is dropped, characters below 128 are copied,
// every other character becomes "&#N;" with its code point (a surrogate pair
// gives one reference; a lone surrogate gives U+FFFD's). The result is
// replaced; an empty text gives the empty result.
void html_from_wide_7bit(const char16_t* text, int units, String& result);
void html_from_wide_7bit(const String& text_w, String& result);
// A text that begins with a byte-order mark loses it and is read by its
// kind (FF FE UTF-16 little-endian, FE FF big-endian, EF BB BF UTF-8), then
// replaced by html_from_wide_7bit of it; true. A text without a mark is
// left alone; false.
bool html_unicode_text_to_7bit(String& text);

// --- File URLs ---

// In place: %XX escapes decoded, then a leading "file://" removed so that the
// path begins at the root ("file:///home/a.png" gives "/home/a.png"); a
// Windows drive URL ("file:///C:/a.png") gives the drive path "C:/a.png". A
// '+' stays a '+': it is a literal character in a file URL. Decoded bytes
// that are UTF-8 (as URLs carry them) are turned into the 8-bit path form
// (the ANSI code page, or '|' and UTF-8 for what it cannot hold); other
// bytes are taken as the ANSI code page.
void file_url_to_path(String& url);
// The same on UTF-16 text: escapes decoded as UTF-8 bytes.
void file_url_to_path_w(String& url_w);

} // namespace kx
