#pragma once
// URLs that users type and messages carry: the record a URL is taken apart
// into, the validity test with its options, the test for a relative link,
// joining a base with a relative part, and the extractions built on the
// parser (the path, a file path from a file URL, the file name).

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "net/kx_links.h"

namespace kx {

// The authority (user information, host and port) ends at the first '/',
// '?' or '#', and the user information at its last '@', as a browser reads
// a link: "http://evil.example#@good.example/" has the host evil.example.
// After http, https, ftp, ws and wss (any case) a '\' counts as '/' there,
// as it does for browsers: "http:\\evil.example\@good.example/" has the
// host evil.example too.
struct ParsedUrl {
    String scheme;   // lower-cased; empty when the text has none
    String user;     // before the authority's last '@' (and ':'), percent-decoded
    String password; // between ':' and that '@', percent-decoded
    String host;     // percent-decoded
    String path;     // after the host's '/' (without it), up to '?', percent-decoded
    String fragment; // after the first '#' of the path, or after the authority
    int port = 0;    // 0 when none is given
    HashTable<String, String> params; // the query: names lower-cased, values percent-decoded

    // Fills the record; false only for a text that is empty once blanks, CR,
    // LF and tabs are trimmed from both ends. The parse is lenient: any
    // other text gives some reading.
    bool parse(const char* text);
    bool parse(const String& text);
    // Every text empty, port 0, no parameters.
    void reset();
    // Lower-cases the name and sets its value.
    void param_set(const String& name, const String& value);
    // The extension of the path with its dot, or empty.
    void extension(String& out) const;
};

// Options of url_is_valid. Bits 2 to 32 are those of link_starts_at.
enum : int {
    URL_MAILTO = LINK_MAILTO,               // "mailto:" and an e-mail address is valid
    URL_BARE_ADDRESS = LINK_BARE_ADDRESS,   // a bare address is valid; a mailto URL is judged by its host
    URL_FILE = LINK_FILE,                   // "file:///" and a valid file path is valid
    URL_NO_FTP = LINK_NO_FTP,               // scheme "ftp" is refused
    URL_WWW = LINK_WWW,                     // no scheme: valid when it begins with "www." and the host is valid
    URL_ANY_HOST = 128,                     // no scheme: valid when the host is valid
    URL_RELATIVE = 256,                     // a relative link is valid
};

// Whether the text is an acceptable URL under the options. The UTF-16 form
// judges the text converted to the ANSI code page.
bool url_is_valid(const char* text, int flags);
bool url_is_valid_w(const char16_t* text, int flags);
// Neither a scheme nor an address: the first character that is not an
// ASCII letter or digit is neither ':' nor '@'. False for a null text.
bool url_is_relative(const char* text);

// base and relative joined: plainly when either side brings its separator,
// else with '/' for a link or a text of forward slashes and '\' for an
// absolute file path or a text of backslashes. (The folder-and-name join of
// the file layer is path_join.)
String url_path_join(const String& base, const String& relative);
String url_path_join_w(const String& base_w, const String& relative_w);

// The parsed path of the URL.
String url_path(const char* text);
// The parsed path from its last '/' or '\' on.
String url_file_name(const char* text);
// The file path a URL names: after "file:" with its slashes, else the path
// after scheme and host up to '?'; percent-decoded. Empty when the text has
// no scheme or no path.
String url_to_file_path_w(const char16_t* text);
// What follows the last '/' or '\' of url_to_file_path_w.
String url_file_name_w(const char16_t* text);
// The text holds no ':' (a quick test that a reference carries no scheme).
bool text_has_no_colon(const char* text);
bool text_has_no_colon_w(const char16_t* text);

} // namespace kx
