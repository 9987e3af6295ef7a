#pragma once
// Links in running text: where a link starts (a scheme such as "http://", a
// "www." name, an e-mail address), where it ends, and the finder that walks
// a text link by link. The 8-bit forms take a String of bytes, the _w twins
// a String of UTF-16 units; positions count characters (bytes or units).

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

namespace kx {

// What starts a link besides "http://" and "https://" (which always do),
// and how a link ends. Prefixes are compared ignoring ASCII case.
enum : int {
    LINK_HTML = 1,          // a character reference that decodes to a link-end character ends a link
    LINK_MAILTO = 2,        // "mailto:" starts a link
    LINK_BARE_ADDRESS = 4,  // a bare e-mail address starts a link
    LINK_FILE = 8,          // "file:///" starts a link
    LINK_NO_FTP = 16,       // "ftp://" does not start a link
    LINK_WWW = 32,          // "www." starts a link, unless it follows a '/'
};

// Codes 0 to 32, '[', ']', '<', '>', '(', ')', the double quote and 0xA0
// (the no-break space). c is the unsigned character code: a UTF-16 unit
// above 255 never ends a link.
bool is_link_end_char(int c);

// The position lies inside the text and a link starts there. With
// LINK_BARE_ADDRESS the text from the position up to the first '>', blank,
// tab, CR, LF or 0xA0 may be a bare e-mail address.
bool link_starts_at(const String& text, int position, int flags);
bool link_starts_at_w(const String& text_w, int position, int flags);
// The index of the first link-end character from the position (the text's
// length when none). With LINK_HTML an '&' starts a character reference,
// which ends the link when it decodes to a link-end character. No
// punctuation is trimmed: a following '.' or ',' stays in the link.
int link_end(const String& text, int position, int flags);
int link_end_w(const String& text_w, int position);
// Walking back from the position: the index just after the previous
// link-end character, or 0.
int link_start_w(const String& text_w, int position);

// Moves position forward to the next place where a link starts; false when
// none remains. When link is given it receives the text from there to the
// link's end.
bool link_find_next(const String& text, int& position, String* link, int flags);
// The web-address finder: from position, the next place where "http://",
// "https://" or "ftp://" stands in exactly these lower-case bytes; the
// address runs to the first link-end character (is_link_end_char). With
// URL_FIND_HTML a character reference counts as the character it stands
// for. position moves to the address's start and url receives it; false
// when none is left.
enum : int {
    URL_FIND_HTML = 1,
};
bool url_find(const String& text, int& position, String& url, int flags);

// Every link of the text (flags 0) appended to the list in order, each
// search continuing after the previous link. Returns the number appended.
int links_collect(const String& text, Vector<String>& list);

} // namespace kx
