#pragma once
// Active content taken out of HTML mail, and the hosts its links name.
//
// html_active_content_strip rewrites an HTML text piece by piece: scripts,
// embedded objects, style sheets, meta refreshes, comments and similar
// parts go according to option bits the caller picks; every byte it does
// not change stays as it was. The message viewers, the compose of replies
// and forwards and the template "signature" use it.
//
// The walk cuts the document where an HTML5 browser does (a quoted '>'
// stays inside its tag, "<script/src=x>" is a script, "<!-->" is a whole
// comment, the content of style, title, textarea and the like is text),
// and it works on the document's characters: a document whose code page
// does not read ASCII as ASCII (UTF-16, UTF-7, EBCDIC, ISO-2022-JP, ...) is
// decoded first and written back in its code page afterwards.
//
// With HTML_STRIP_SCRIPTS the cleaner keeps only what is allowed
// (kx_html_allow.h): listed elements with their listed attributes, links to
// http, https and mailto, images from cid: parts, data: images and the web,
// inline styles and style sheets without scripts or imports. Everything
// else goes, whether known to be harmful or not. With
// HTML_STRIP_REMOTE_CONTENT nothing that a viewer would fetch from the
// network by itself stays (images, backgrounds, posters, media, url() in
// styles). The viewer runs no scripts anyway: this is the second line of
// defence, and the one that keeps a quoted mail clean wherever it goes.
//
// html_link_hosts_collect lists the host names that the links and the
// visible text of an HTML message point to (the spam scorer checks them
// against block lists, a mail folder shows them).
//
// Reentrant: no state lives between calls and every table read is built by
// the compiler, so any thread may call these at any time.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class HtmlTag;

// Option bits of html_active_content_strip; 0 changes nothing.
enum : uint32_t {
    HTML_STRIP_IMG_SRC = 0x00001,           // "img" tags lose "src" (and "srcset", the same picture)
    HTML_STRIP_IFRAME_SRC = 0x00002,        // "iframe" tags lose "src"
    HTML_STRIP_OBJECTS = 0x00008,           // applet and object elements, embed tags
    HTML_STRIP_SCRIPTS = 0x00010,           // scripts, and all that the allow-lists do not keep
    HTML_STRIP_LINK_TARGET = 0x00020,       // links that leave the page get target="_blank"
    HTML_STRIP_META_HTTP_EQUIV = 0x00040,   // meta tags with an http-equiv attribute
    HTML_STRIP_COMMENTS = 0x00080,          // every comment
    HTML_STRIP_LEADING_COMMENTS = 0x00100,  // comments before the first element
    HTML_STRIP_STYLESHEET_LINKS = 0x00200,  // link rel="stylesheet"
    HTML_STRIP_META_REFRESH = 0x00400,      // meta http-equiv="refresh"
    HTML_STRIP_BODY_TAGS = 0x00800,         // "body" and "/body" tags (content stays)
    HTML_STRIP_HTML_TAGS = 0x01000,         // "html" and "/html" tags
    HTML_STRIP_HEAD = 0x02000,              // the head element with its content
    HTML_STRIP_STYLE = 0x04000,             // style elements with their content
    HTML_STRIP_BODY_TO_DIV = 0x08000,       // "body" becomes "div", attributes kept
    HTML_STRIP_ZERO_CHARS = 0x10000,        // zero bytes and "&#0;" in text become spaces
    HTML_STRIP_REMOTE_CONTENT = 0x20000,    // nothing stays that is fetched from the network unasked
};

// Rewrites the HTML in place under the options (see above). A missing end
// tag makes an awaited removal (applet, object, head, style, script) run to
// the end of the document. A self-closing start tag starts no wait; one met
// inside a wait is dropped and the wait goes on to the awaited end tag.
//
// codepage is the one the caller reads the HTML in (its MIME charset; -1
// when it has none). The document is read as the program reads HTML parts
// for display: UTF-16 when the caller says so; else its byte-order mark or
// the charset its head declares, unless the caller's is UTF-8 or UTF-7;
// else the caller's. The result is in the same code page, and with
// HTML_STRIP_SCRIPTS the declaration that chose it stays (no other meta
// tag does). False, and the HTML emptied, when the code page cannot be
// decoded: a document is never passed on uncleaned. Options 0: true,
// nothing changes.
bool html_active_content_strip(String& html, uint32_t options, int codepage = -1);

// The raw value of the tag's URL attribute: "href" of "a" and "area"; "src"
// of "img", "frame", "iframe" and "input"; "background" of "td" and
// "table"; "action" of "form". True when the tag has one and it is not
// empty; false (value emptied) for other tags.
bool html_tag_url_attribute(const HtmlTag& tag, String& value);

// Adds to the list (through its add operation) the host names that the
// document's text (words broken by "wbr" tags joined, references decoded)
// names after "http://", "www." and "@", and the hosts of each tag's URL
// attribute and of its query parameters' values and names ("cid:" and
// "data:" targets skipped; a target without a scheme only when it is a
// bare e-mail address). The same host may be added more than once. Only
// the hosts taken from parameter names are counted: the walk stops when
// that count reaches the limit and returns it (a limit below 1 walks
// nothing).
int html_link_hosts_collect(const String& html, Vector<String>& list, int limit);

} // namespace kx
