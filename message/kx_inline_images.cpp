#include "message/kx_inline_images.h"

#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_temp_file.h"
#include "files/paths/kx_narrow_path.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"

namespace kx {

namespace {

// The image's decoded bytes in a new file under its own file name (numbered
// when the name is taken, never over another file); its 8-bit path, empty
// when the file cannot be written. The file goes when the program ends.
String image_file_write_named(const CrackedEmailSection& section)
{
    String path = temp_file_write_named_w(section.filename_w, section.decoded);
    if (path.length == 0)
        return path;
    path_to_narrow_in_place(path, CP_ANSI_CODEPAGE);
    file_delete_at_exit(path);
    return path;
}

// The same under a generated name with the extension.
String image_file_write_generated(const CrackedEmailSection& section, const String& extension)
{
    String path = temp_file_write_ext_string(extension.data ? extension.data : "", section.decoded);
    file_delete_at_exit(path);
    return path;
}

// The "file://" URL of an 8-bit path as UTF-16: the path in UTF-8 with
// every byte other than letters, digits, '/' and "-._~" written as %XX, so
// that a '#', '?', '%' or blank in a file name stays part of the path.
String file_url_from_path_w(const String& path)
{
    String utf8;
    if (path_to_wide(path, utf8, CP_ANSI_CODEPAGE))
        wide_string_to_multibyte_in_place(utf8, CP_UTF8_CODEPAGE, "?", 0);
    static const char k_hex[] = "0123456789ABCDEF";
    String url;
    url.append_cstr_w(u"file://");
    if (utf8.length == 0 || utf8.data[0] != '/')
        url.append_cstr_w(u"/");
    for (int i = 0; i < utf8.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data[i]);
        if (is_alnum_ascii(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            const char16_t u = c;
            url.append_bytes(&u, 2);
        } else {
            const char16_t escape[3] = {u'%', static_cast<char16_t>(k_hex[c >> 4]),
                                        static_cast<char16_t>(k_hex[c & 15])};
            url.append_bytes(escape, 6);
        }
    }
    return url;
}

bool is_type(const CrackedEmailSection& s, const char* type, const char* subtype)
{
    return s.type.equals_cstr(type) && s.subtype.equals_cstr(subtype);
}

} // namespace

bool CrackedEmailSection::is_image_part() const
{
    return type.equals_cstr("image") && !disposition.equals_cstr("attachment");
}

void CrackedEmailSection::images_table_add(CrackedEmailImageTable& table)
{
    if (is_image_part()) {
        if (table.buckets.count == 0)
            table.init(CRACKED_EMAIL_IMAGE_CHAINS);
        const String extension = attachment_extension();
        // The file written for the name key serves the Content-ID key too:
        // one image, one file.
        String named_path;
        bool named_written = false;
        if (name.length > 0 && !table.find(name)) {
            named_path = image_file_write_named(*this);
            named_written = true;
            CrackedEmailImage image;
            image.section = this;
            image.path = named_path;
            table.set(name, image);
        }
        String id = header_get("Content-ID");
        id.strip_first_char('<');
        id.strip_last_char('>');
        if (id.length > 0 && !table.find(id)) {
            CrackedEmailImage image;
            image.section = this;
            if (named_written)
                image.path = named_path;
            else if (name.length > 0)
                image.path = image_file_write_named(*this);
            else
                image.path = image_file_write_generated(*this, extension);
            table.set(id, image);
        }
    }
    for (int i = 0; i < children.count; ++i)
        children.at(i)->images_table_add(table);
}

void CrackedEmail::images_collect()
{
    if (!html_part)
        return;
    CrackedEmailImageTable table;
    table.init(CRACKED_EMAIL_IMAGE_CHAINS);
    images_table_add(table);
    if (table.count == 0)
        return;

    String& html = html_part->decoded;
    HtmlTag tag;
    String text, key, updated;
    int position = 0;
    while (html_tag_next(html, position, text, tag)) {
        if (tag.position < 0)
            continue;
        const char* attribute = tag.image_attribute();
        if (!attribute)
            continue;
        const String* value = tag.attribute_get(attribute);
        if (!value || !value->starts_with_cstr_i("cid:", 4))
            continue;
        key = *value;
        key.remove_first(4);
        html_entities_decode_in_place(key);
        percent_decode(key);
        CrackedEmailImage* image = table.find_value(key);
        if (!image)
            continue;
        image->used = true;
        tag.attribute_set_wide(attribute, file_url_from_path_w(image->path));
        updated.clear();
        tag.to_text(updated);
        html.replace(tag.position, position - tag.position, updated.data, updated.length);
        position = tag.position + updated.length;
        html_part->modified = true;
    }

    // One removal per entity, though it may stand under two keys.
    HashTable<int, void*> removal;
    removal.init(CRACKED_EMAIL_IMAGE_CHAINS);
    for (auto* b = table.first_bucket(); b; b = b->next)
        if (b->value.used)
            removal.set(b->value.section, 1);
    for (auto* b = removal.first_bucket(); b; b = b->next) {
        auto* section = static_cast<CrackedEmailSection*>(b->key);
        // An entity below one removed before it went with it.
        if (section_tree_holds(*this, section))
            section_remove(section);
    }
}

bool CrackedEmail::is_inline_image(const CrackedEmailSection* section) const
{
    if (!section || section == text_part || section == html_part || !section->type.equals_cstr("image"))
        return false;
    if (section->disposition.equals_cstr("inline"))
        return true;
    if (section->disposition.equals_cstr("attachment"))
        return false;
    return related_html_child(section, this);
}

bool CrackedEmail::related_html_child(const CrackedEmailSection* section, const CrackedEmailSection* container) const
{
    if (!container)
        return false;
    const int n = container->children.count;
    if (is_type(*container, "multipart", "related")) {
        bool has_html = false;
        bool found = false;
        for (int i = 0; i < n; ++i) {
            const CrackedEmailSection* child = container->children.at(i);
            if (is_type(*child, "text", "html") || is_type(*child, "multipart", "alternative"))
                has_html = true;
            if (child == section)
                found = true;
        }
        if (has_html && found)
            return true;
    }
    for (int i = 0; i < n; ++i)
        if (related_html_child(section, container->children.at(i)))
            return true;
    return false;
}

int CrackedEmail::inline_images_remove()
{
    // Decided for every entry first, while all of them are in the tree.
    Vector<CrackedEmailSection*> inline_images;
    for (int i = 0; i < attachments.count; ++i)
        if (is_inline_image(*attachments.at(i)))
            inline_images.add(*attachments.at(i));
    int removed = 0;
    for (int i = 0; i < inline_images.count; ++i) {
        CrackedEmailSection* section = *inline_images.at(i);
        if (!section_tree_holds(*this, section))
            continue;
        if (html_part && section_tree_holds(*section, html_part))
            html_part = nullptr;
        if (text_part && section_tree_holds(*section, text_part))
            text_part = nullptr;
        if (section_unlink(section))
            ++removed;
    }
    if (removed > 0)
        sections_index();
    return removed;
}

} // namespace kx
