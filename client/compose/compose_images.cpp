/*
 * Turns the pictures of a message into temporary files and points the HTML's picture references at
 * them, by two routes. In one, compose_source_parts_collect keeps the decoded images in memory and
 * html_inline_images_localize writes a file when a reference matches. In the other,
 * message_pictures_to_temp_files writes the files first and html_pictures_to_temp_files only looks
 * their paths up. Either way the table must be filled before the HTML is rewritten, since an empty
 * table leaves the text as it is. Both rewrites share tag_addresses_rewrite and differ in how they
 * turn a value into a key.
 */
#include "client/compose/compose_images.h"
#include "client/compose/compose_text.h"

#include "core/text/kx_char.h"
#include "core/text/kx_text_codec.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_narrow_path.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

const char* const k_image_extensions[] = {"gif", "jpg", "jpeg", "png", "svg", "svgz", "bmp", "tif", "tiff"};

// Changes ASCII letters only, so the bytes of UTF-8 names stay intact. Table keys and lookups both
// go through it and must keep doing so to match.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The lower-cased extension of a name; empty without one.
std::string extension_of(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // A dot followed by a slash belongs to a folder: "a.b/c" has no extension, while "a.b/c.PNG"
    // gives "png".
    if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos)
        return std::string();
    return lower(name.substr(dot + 1));
}

// Only s is lowered, so the prefix must be passed in lower case.
bool starts_with_i(const std::string& s, const char* prefix)
{
    const std::string p = prefix;
    return s.size() >= p.size() && lower(s.substr(0, p.size())) == p;
}

String decoded_bytes(const CrackedEmailSection& part)
{
    // A section decoded earlier is used as it stands; otherwise a copy of its body is decoded,
    // leaving the section unchanged.
    if (part.decoded.length > 0)
        return part.decoded;
    String data = part.body;
    part.transfer_decode(data);
    return data;
}

String content_id_of(const CrackedEmailSection& part)
{
    String id = part.header_get("Content-ID");
    id.trim_left();
    id.trim_right();
    id.strip_first_char('<');
    id.strip_last_char('>');
    return id;
}

// A local path as a "file://" address: every byte but letters, digits,
// '/' and "-._~" as %XX, so nothing in it can end the attribute or the
// address early.
String file_url_of(const String& path)
{
    static const char k_hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    const std::string p = std_of(path);
    for (const char ch : p) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (is_alnum_ascii(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += k_hex[c >> 4];
            url += k_hex[c & 15];
        }
    }
    return String::from_cstr(url.c_str());
}

// Walks the tags of html and gives each tag the address that address_of
// answers for it (empty: the tag stays as it is), written back in place of
// the tag. attribute_of names the attribute of a tag that holds its address
// (null: none). Answers how many tags were rewritten.
template <class AttributeOf, class AddressOf>
int tag_addresses_rewrite(String& html, AttributeOf attribute_of, AddressOf address_of)
{
    int rewritten = 0;
    HtmlTag tag;
    String text, updated;
    int position = 0;
    while (html_tag_next(html, position, text, tag)) {
        if (tag.position < 0)
            continue;
        const char* attribute = attribute_of(tag);
        if (!attribute)
            continue;
        const String* value = tag.attribute_get(attribute);
        if (!value)
            continue;
        // Called only for a tag that has the attribute, because address_of may write a file as a
        // side effect.
        const String address = address_of(*value);
        if (address.length == 0)
            continue;
        tag.attribute_set(attribute, address);
        updated.clear();
        tag.to_text(updated);
        // After html_tag_next, position is the end of the tag just read. The new text may differ
        // in length, so the walk resumes right behind it: a tag at 10 to 30 replaced by 35
        // characters continues at 45, and no rewritten tag is read again.
        html.replace(tag.position, position - tag.position, updated.data, updated.length);
        position = tag.position + updated.length;
        ++rewritten;
    }
    return rewritten;
}

} // namespace

// Copying is disabled in the class, so one holder removes each recorded file. A failed removal is
// ignored and the rest are still tried.
ComposeTempFiles::~ComposeTempFiles()
{
    for (int i = 0; i < paths.count; ++i) {
        const String& p = *paths.at(i);
        if (p.length > 0)
            (void)file_remove(p.data, 0);
    }
}

void ComposeTempFiles::add(const String& path) { paths.add(path); }

bool compose_image_extension_known(const String& extension)
{
    const std::string e = lower(std_of(extension));
    for (const char* known : k_image_extensions)
        if (e == known)
            return true;
    return false;
}

int compose_source_parts_collect(const CrackedEmail& source, ComposeImageTable& images,
                                 Vector<ComposeForwardPart, false>* forward)
{
    int added = 0;
    for (int i = 0; i < source.attachments.count; ++i) {
        const CrackedEmailSection& part = **source.attachments.at(i);
        const std::string name = lower(std_of(part.name));
        if (name == "smime.p7s")
            continue;
        const std::string extension = extension_of(name);
        if (part.in_related && compose_image_extension_known(String::from_cstr(extension.c_str()))) {
            // The name is a key and a label only; the file it gets is named by us.
            ComposeImage image;
            image.data = decoded_bytes(part);
            image.extension = String::from_cstr(extension.c_str());
            image.name = String::from_cstr(name.c_str());
            if (images.buckets.count == 0)
                images.init(26);
            // An image stored under both its name and its Content-ID counts once. If another image
            // already has the name, this one can still be reached by its Content-ID; if both keys
            // are taken it is dropped, and it does not go to forward either.
            bool used = false;
            if (!images.find(image.name)) {
                images.set(image.name, image);
                used = true;
            }
            const String id = content_id_of(part);
            // The Content-ID is stored with its case kept, unlike the name, which was lowered
            // above.
            if (id.length > 0 && !images.find(id)) {
                images.set(id, image);
                used = true;
            }
            if (used)
                ++added;
            continue;
        }
        if (!forward)
            continue;
        ComposeForwardPart& f = *forward->add_new();
        f.name_w = part.filename_w;
        f.data = decoded_bytes(part);
        f.content_id = content_id_of(part);
        f.content_type = part.content_type_get();
        f.inline_part = part.in_related;
    }
    return added;
}

int html_inline_images_localize(String& html, const ComposeImageTable& images, ComposeTempFiles& files)
{
    if (images.count == 0)
        return 0;
    const auto attribute_of = [](HtmlTag& tag) { return tag.image_attribute(); };
    return tag_addresses_rewrite(html, attribute_of, [&](const String& value) {
        String decoded = value;
        // The order matters: entities belong to the HTML layer and come off first, and '+' must
        // become a blank before the %XX escapes are decoded, or an escaped plus would be lost.
        // "a%2Bb+c.png" gives "a+b c.png".
        html_entities_decode_in_place(decoded);
        std::string v = std_of(decoded);
        if (starts_with_i(v, "data:") || starts_with_i(v, "file:"))
            return String();
        for (char& c : v)
            if (c == '+')
                c = ' ';
        String key = String::from_cstr(v.c_str());
        percent_decode(key);
        v = std_of(key);
        const bool was_cid = starts_with_i(v, "cid:");
        if (was_cid)
            v.erase(0, 4);
        else if (!v.empty() && v[0] == '/')
            return String();
        if (v.empty())
            return String();
        const ComposeImage* image = images.find_value(String::from_cstr(v.c_str()));
        if (!image) {
            // Second try, by file name alone: "images/Photo.PNG" is looked up as "photo.png", the
            // form the names were stored in.
            const size_t slash = v.find_last_of("/\\");
            const std::string file_part = lower(slash == std::string::npos ? v : v.substr(slash + 1));
            image = images.find_value(String::from_cstr(file_part.c_str()));
        }
        // The extension becomes part of the file's name, so it is checked against the known list
        // again here, whatever filled the table.
        if (!image || !compose_image_extension_known(image->extension))
            return String();
        // Each matching reference gets its own file, so an image used twice is written twice. When
        // the write fails the reference stays unchanged.
        const String path = temp_file_write_ext_string(image->extension.data, image->data);
        if (path.length == 0)
            return String();
        files.add(path);
        return file_url_of(path);
    });
}

namespace {

std::string trimmed_value(std::string v)
{
    const size_t a = v.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    v = v.substr(a, v.find_last_not_of(" \t\r\n") - a + 1);
    // The size check keeps a lone quote from counting as both ends. Only one matching pair comes
    // off, and blanks inside it stay.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

std::string url_decoded(const std::string& v)
{
    String s = String::from_cstr(v.c_str());
    percent_decode(s);
    return std_of(s);
}

// The first path under a key keeps it, and an empty key is ignored, so a picture without a
// Content-ID or Content-Location adds no entry for it.
void table_record(HashTable<String, String>& table, const std::string& key, const String& path)
{
    if (key.empty())
        return;
    const String k = String::from_cstr(key.c_str());
    if (!table.find(k))
        table.set(k, path);
}

// Handles the section before its children, so of two pictures with the same key the outer or
// earlier one wins. written counts files, even one whose keys were all taken.
void pictures_walk(const CrackedEmailSection& section, HashTable<String, String>& table, int& written)
{
    if (section.type.equals_cstr("image")) {
        const String data = decoded_bytes(section);
        String path = temp_file_write_named_w(section.attachment_filename(), data);
        // Kept as an 8-bit path: ASCII, or the marker and UTF-8.
        path_to_narrow_in_place(path, PATH_NARROW_ASCII_OR_UTF8);
        if (path.length > 0) {
            ++written;
            table_record(table, lower(std_of(section.name)), path);
            table_record(table, lower(url_decoded(trimmed_value(std_of(section.header_get("Content-Location"))))),
                         path);
            table_record(table, lower(std_of(content_id_of(section))), path);
        }
    }
    for (int i = 0; i < section.children.count; ++i)
        pictures_walk(*section.children.at(i), table, written);
}

} // namespace

int message_pictures_to_temp_files(const CrackedEmailSection& root, HashTable<String, String>& table)
{
    // A table already set up is kept with its entries, and those win over new pictures with the
    // same keys.
    if (table.buckets.count == 0)
        table.init(24);
    int written = 0;
    pictures_walk(root, table, written);
    return written;
}

int message_pictures_each(const CrackedEmailSection& root,
                          const std::function<void(const String&, const String&, const String&)>& each)
{
    int count = 0;
    // Held in a std::function so that the lambda can call itself by name for the children.
    const std::function<void(const CrackedEmailSection&)> walk = [&](const CrackedEmailSection& section) {
        if (section.type.equals_cstr("image")) {
            ++count;
            each(section.name, content_id_of(section), decoded_bytes(section));
        }
        for (int i = 0; i < section.children.count; ++i)
            walk(*section.children.at(i));
    };
    walk(root);
    return count;
}

int html_pictures_to_temp_files(String& html, const HashTable<String, String>& table)
{
    if (table.count == 0)
        return 0;
    // The body tag is handled here because its background is wanted too; other tags go by
    // image_attribute, and a null answer skips the tag.
    const auto attribute_of = [](HtmlTag& tag) {
        return tag.name.equals_cstr("body") ? "background" : tag.image_attribute();
    };
    return tag_addresses_rewrite(html, attribute_of, [&](const String& value) {
        std::string v = trimmed_value(std_of(value));
        if (starts_with_i(v, "cid:"))
            v.erase(0, 4);
        v = lower(v);
        if (v.empty())
            return String();
        const String* path = table.find_value(String::from_cstr(v.c_str()));
        // The value is tried as written first, so a key that really contains '%' is found before
        // any decoding.
        if (!path && v.find('%') != std::string::npos) {
            v = lower(url_decoded(v));
            path = table.find_value(String::from_cstr(v.c_str()));
        }
        // Last try, for an address made of a file name and a suffix: "image001.png@01AB" is looked
        // up as "image001.png".
        if (!path && v.find('@') != std::string::npos)
            path = table.find_value(String::from_cstr(v.substr(0, v.find('@')).c_str()));
        if (!path)
            return String();
        String bare = *path;
        // The recorded path may carry the marker of the 8-bit path form, which is no part of the
        // real path and must not get into the address.
        bare.strip_first_char(PATH_UTF8_MARKER);
        return file_url_of(bare);
    });
}

} // namespace ostrel
