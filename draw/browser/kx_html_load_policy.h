#pragma once
// What a document shown in the HTML view may load: one decision for every
// address the document names, whether the engine wants a picture, a
// background, a style sheet (an import or a url()) or the reader clicked.
//
// - "data:" pictures are their own bytes; a data: style sheet or link is
//   refused.
// - "cid:" references and bare names (no scheme) name the document's own
//   files: the message's parts (the host's lookup), else a file in the
//   local folder. A "cid:" name loses its "@host" tail when that is only
//   dots and hexadecimal digits. A name that leads out of the folder
//   ("..", an absolute path, a link pointing out) is refused.
// - "file:" is the same: a file inside the local folder, never another.
// - "about:blank" and "about:" in front of an address are dropped.
// - "http:" and "https:" pictures are fetched only when the policy trusts
//   images (the download flags' DLIMAGES, off by default); style sheets
//   from the web never; a click on a web address is the host's to open.
// - Every other scheme is refused, and so is every address of a click
//   that is not web, mail or a place in the page.
//
// Only regular files are read, at most file_bytes_max of them; a picture's
// pixel size is checked against image_pixels_max before it is decoded.
//
// Pure functions of their arguments apart from the file reads; any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

// What the address is wanted for.
enum class HtmlAddressUse {
    image,  // img src, backgrounds, url() in CSS, list images
    style,  // a style sheet: @import, link
    click,  // the reader followed a link
};

enum class HtmlAddressKind {
    refused,  // nothing is read or fetched
    data,     // the bytes are in the address (a data: picture)
    part,     // one of the message's parts or files (name: what the host looks up)
    local,    // a file inside the local folder (name: relative to it)
    remote,   // a web address to fetch (pictures under trust) or to open (clicks)
    in_page,  // a place in the document ("#name")
    mail,     // a mailto: link
};

struct HtmlAddress {
    HtmlAddressKind kind = HtmlAddressKind::refused;
    // For part and local, the decoded name; for remote, mail and in_page
    // the address itself.
    std::string name;
};

struct HtmlLoadPolicy {
    // The folder of the document's own files; empty: none.
    std::string local_folder;
    // Files the editor's user put in the document (a smiley, a chart, a
    // chosen picture), by absolute path: read where they lie, though
    // outside the local folder. Only these exact paths.
    std::vector<std::string> inserted_files;
    // Pictures from the web (DLCTL_DLIMAGES); off unless the host trusts
    // the document.
    bool images_trusted = false;
    // The User-Agent of fetches; empty: none sent.
    std::string user_agent;
    // The host's look-up of the message's parts by name or content id:
    // true with the bytes. Null: no parts.
    std::function<bool(const std::string& name, std::string& bytes)> part_lookup;
    // Caps.
    int64_t file_bytes_max = 32 * 1024 * 1024;
    int64_t remote_bytes_max = 16 * 1024 * 1024;
    int remote_timeout_ms = 20000;
    int remote_fetches_max = 64;
    int64_t image_pixels_max = 16 * 1024 * 1024;
};

// The decision for an address as the document gives it (references
// already decoded).
HtmlAddress html_address_decide(const std::string& address, HtmlAddressUse use, const HtmlLoadPolicy& policy);

// The bytes a local, part or data address stands for; false when nothing
// could be read (missing, refused, not a regular file, too big). Never
// fetches from the web.
bool html_address_read(const HtmlAddress& address, const HtmlLoadPolicy& policy, std::string& bytes);

// The bytes of a "data:" address (base64 or percent-encoded); false when it
// is not one or is malformed. The media type to *type when given.
bool html_data_address_decode(const std::string& address, std::string& bytes, std::string* type = nullptr);

} // namespace kx
