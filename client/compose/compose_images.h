#pragma once
// The inline images of a message being answered or forwarded, brought into
// a compose: the image parts of its multipart/related sections are kept in
// a table, and the "cid:" references of an HTML text are pointed at
// temporary copies of them, so that the HTML editor shows the pictures.
//
// Every file is made by us: a new, exclusively created file (mode 0600) in
// the user's own temporary folder under a generated name with one of the
// known image extensions. The names the message gives its parts are used
// only as keys and for display; they never reach a path.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

#include <functional>

namespace ostrel {

// One image: its decoded bytes, the extension its file gets (lower case,
// from the known list) and the name shown for it.
struct ComposeImage {
    kx::String data;
    kx::String extension;
    kx::String name;
};

// Keyed by Content-ID (angle brackets removed) and by the lower-cased file
// name; the first image under a key keeps it.
using ComposeImageTable = kx::HashTable<ComposeImage, kx::String>;

// The files a compose made; deleted when the holder goes (the compose
// command returns).
class ComposeTempFiles {
public:
    ComposeTempFiles() = default;
    ComposeTempFiles(const ComposeTempFiles&) = delete;
    ComposeTempFiles& operator=(const ComposeTempFiles&) = delete;
    ~ComposeTempFiles();
    void add(const kx::String& path);
    kx::Vector<kx::String, false> paths;
};

// The image extensions a compose takes a part for an embedded image by.
bool compose_image_extension_known(const kx::String& extension);

// A part of the source message that a forward attaches: its name (for
// display, UTF-16), its decoded bytes, its Content-ID (angle brackets
// removed) and its own type/subtype; inline when it lay inside a
// multipart/related.
struct ComposeForwardPart {
    kx::String name_w;
    kx::String data;
    kx::String content_id;
    kx::String content_type;
    bool inline_part = false;
};

// Walks the message's listed parts (its flat section list), "smime.p7s"
// skipped whatever its case. A part inside a multipart/related whose file
// name ends in a known image extension is an embedded image: it goes into
// the table under its lower-cased name and its Content-ID. With forward
// given, every other part is added to it. The number of images added.
int compose_source_parts_collect(const kx::CrackedEmail& source, ComposeImageTable& images,
                                 kx::Vector<ComposeForwardPart, false>* forward);

// Rewrites the inline-image references of an HTML text: the "src" of "img"
// tags and the "background" of "td" and "table" tags. A "data:" or "file:"
// value stays; otherwise its %XX escapes and '+' signs are decoded and a
// leading "cid:" stripped; an absolute path that was no "cid:" reference
// stays. The name is looked up in the table, else its file-name part in
// lower case; a found image is written to a new temporary file (recorded
// in files) and the attribute becomes that file's "file://" address. The
// number of references rewritten.
int html_inline_images_localize(kx::String& html, const ComposeImageTable& images, ComposeTempFiles& files);

// Writes every picture section of the tree (depth-first) as a new file
// under its safe base name (numbered when taken) into the user's temporary
// folder and records the file's path under the lower-case file name
// (unless present), the lower-case URL-decoded Content-Location and the
// lower-case Content-ID without its angle brackets. The number of files.
int message_pictures_to_temp_files(const kx::CrackedEmailSection& root, kx::HashTable<kx::String, kx::String>& table);

// Hands every picture section of the tree (depth-first) to each: its name
// (the file name the message gives it), its Content-ID without the angle
// brackets and its decoded bytes. The number of pictures.
int message_pictures_each(const kx::CrackedEmailSection& root,
                          const std::function<void(const kx::String& name, const kx::String& content_id,
                                                   const kx::String& data)>& each);

// Points the picture references of an HTML text at the recorded files:
// every img "src" and every body, table and td "background" whose value
// (trimmed, quotes and a leading "cid:" taken off) names a key, looked up
// lower-cased, then URL-decoded when it holds '%', then cut at its first
// '@'. The number of references changed.
int html_pictures_to_temp_files(kx::String& html, const kx::HashTable<kx::String, kx::String>& table);

} // namespace ostrel
