#pragma once
// What HTML from outside may keep: the allow-lists of the cleaner.
//
// A mail is shown, quoted and forwarded, so only what presents text may
// stay: elements from a fixed list, on each only the attributes listed for
// it, and in every attribute that carries a URL only the schemes that its
// use allows. Everything else goes, whether or not anyone has yet found a
// way to abuse it. The lists are data the compiler builds: any thread may
// read them at any time.
//
// One place knows which attributes carry URLs and what fetching them means
// (html_url_use), and one decides whether a URL may stay (html_url_allowed):
// the cleaner asks them for every attribute, inline style and style sheet,
// so that blocking remote content blocks all of it, not only img's src.

#include "core/string/kx_string.h"

#include <cstdint>
#include <vector>

namespace kx {

// What the cleaner does with an element it meets.
enum class HtmlElementFate : uint8_t {
    unwrap,     // its tags go and its content stays (every element not listed)
    keep,       // it stays, with the attributes its rule allows
    drop,       // it goes with its content, up to its end tag
    drop_rest,  // it goes with the rest of the document (plaintext)
};

struct HtmlElementRule {
    const char* name;        // lower case
    HtmlElementFate fate;
    bool text_only;          // a browser reads its content as text up to its end tag
    const char* attributes;  // the attributes it keeps beside the global ones, blank-separated, lower case
};

// The rule for an element name (ASCII case ignored), or null for a name the
// list does not hold: such an element is unwrapped.
const HtmlElementRule* html_element_rule(const char* name, int n);

// Whether a kept element may keep the attribute (name case ignored): the
// global presentation attributes (class, id, title, lang, dir, style, ...),
// "aria-" names, and the element's own list.
bool html_attribute_allowed(const HtmlElementRule& rule, const char* name, int n);

// What a browser does with the URL an attribute carries.
enum class HtmlUrlUse : uint8_t {
    none,        // the attribute carries no URL
    link,        // followed when the reader clicks (href, cite, action, ...)
    image,       // fetched and shown as an image (img src, background, poster, ...)
    image_list,  // a list of images with their sizes (srcset)
    media,       // fetched as sound or video (audio, video, source, track)
    document,    // fetched as a page, frame, plug-in, script or style sheet
    style,       // CSS, whose url() values are fetched as images (style)
};

// Every URL-bearing attribute of HTML, SVG and MathML, by element and
// attribute name (ASCII case ignored). A meta tag's content is a document
// (the address a refresh goes to); it is one only where http-equiv says
// "refresh", which the caller sees.
HtmlUrlUse html_url_use(const char* element, int element_n, const char* attribute, int attribute_n);

// Rules for html_url_allowed.
enum : unsigned {
    // The allow-list's schemes: links only to http, https, mailto or a place
    // in the page ("#..."); images and media only from cid: parts, data:
    // images (PNG, GIF, JPEG, BMP, WebP) and http(s); documents never.
    HTML_URL_SCHEMES = 0x1,
    // Nothing is fetched from the network: an image, media or document URL
    // stays only when it names a cid: part or holds its data (data:).
    HTML_URL_NO_REMOTE = 0x2,
};

// Whether a URL (its character references already decoded) may stay in an
// attribute of that use under the rules; 0 allows everything. The scheme
// is read as a browser reads it (blanks and control characters anywhere
// ignored, ASCII case ignored), so "jav&#9;ascript:" or " JavaScript:" are
// not mistaken for a harmless relative address.
bool html_url_allowed(HtmlUrlUse use, const char* url, int n, unsigned rules);

// The same for a raw attribute value (references not decoded yet);
// for image_list every candidate of the list must be allowed.
bool html_attribute_url_allowed(HtmlUrlUse use, const char* value, int n, unsigned rules);

// An attribute value with its character references decoded as a browser
// decodes them, for the checks above and the style cleaner: numeric and
// named references (HTML 4's names, and HTML5's names of ASCII characters
// such as "&colon;" and "&Tab;") become their characters; a character
// beyond ASCII becomes the byte 0x80, other bytes stay. Decoding is
// generous (a name is also taken without its ';'): deciding on more only
// removes more. raw_at, when given, receives for each output byte the
// offset of the input it came from, and one more entry: n.
void html_attribute_value_decode(const char* value, int n, String& out, std::vector<int>* raw_at);

} // namespace kx
