// MIME types and file extensions (see message/kx_mime_types.h), and the
// attachment names of a parsed section.

#include "message/kx_mime_types.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "files/paths/kx_path.h"
#include "message/kx_cracked_email.h"

#include <cstring>

namespace kx {

// Row order matters: extension_of_mime_type returns the first row that holds a type, so the
// preferred extension stands ahead of its variants, as jpg does before jpeg and jpe, or eml before
// msg. Extensions must be lower case without a dot, because mime_type_of_extension lowers its
// input and then compares exactly; types must be lower case because the reverse look-up does not
// fold case.
const MimeTypeRow mime_type_table[] = {
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/x-aac"},
    {"ace", "application/x-ace-compressed"},
    {"apk", "application/vnd.android.package-archive"},
    {"asc", "application/pgp-signature"},
    {"sig", "application/pgp-signature"},
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
    {"chm", "application/vnd.ms-htmlhelp"},
    {"class", "application/java-vm"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"docm", "application/vnd.ms-word.document.macroenabled.12"},
    {"dotm", "application/vnd.ms-word.template.macroenabled.12"},
    {"eml", "message/rfc822"},
    {"msg", "message/rfc822"},
    {"rfc822", "message/rfc822"},
    {"mime", "message/rfc822"},
    {"f4v", "application/x-f4v"},
    {"flv", "application/x-flv"},
    {"gif", "image/gif"},
    {"hlp", "application/winhlp"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"iso", "application/x-iso9660-image"},
    {"img", "application/x-iso9660-image"},
    {"jar", "application/java-archive"},
    {"java", "text/x-java-source"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"js", "application/javascript"},
    {"json", "application/json"},
    {"mdb", "application/x-msaccess"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"kar", "audio/midi"},
    {"rmi", "audio/midi"},
    {"mp3", "audio/mpeg"},
    {"m2a", "audio/mpeg"},
    {"mp2", "audio/mpeg"},
    {"mp2a", "audio/mpeg"},
    {"m3a", "audio/mpeg"},
    {"mpga", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpkg", "application/vnd.apple.installer+xml"},
    {"mpg", "video/mpeg"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"m1v", "video/mpeg"},
    {"m2v", "video/mpeg"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"spx", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"p7b", "application/x-pkcs7-certificates"},
    {"p7m", "application/pkcs7-mime"},
    {"p7r", "application/x-pkcs7-certreqresp"},
    {"p7s", "application/pkcs7-signature"},
    {"p8", "application/pkcs8"},
    {"p10", "application/pkcs10"},
    {"p12", "application/x-pkcs12"},
    {"pcx", "image/x-pcx"},
    {"pdf", "application/pdf"},
    {"pgp", "application/pgp-encrypted"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"ppa", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"psd", "image/vnd.adobe.photoshop"},
    {"pst", "application/vnd.ms-outlook"},
    {"pub", "application/x-mspublisher"},
    {"qxd", "application/vnd.quark.quarkxpress"},
    {"qt", "video/quicktime"},
    {"rar", "application/x-rar-compressed"},
    {"rtf", "text/rtf"},
    {"ser", "application/java-serialized-object"},
    {"sit", "application/x-stuffit"},
    {"swf", "application/x-shockwave-flash"},
    {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"tga", "image/x-targa"},
    {"torrent", "application/x-bittorrent"},
    {"tsv", "text/tab-separated-values"},
    {"ttf", "application/x-font-ttf"},
    {"ttc", "application/x-font-ttf"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"vcf", "text/x-vcard"},
    {"wav", "audio/x-wav"},
    {"wcm", "application/vnd.ms-works"},
    {"wdb", "application/vnd.ms-works"},
    {"wks", "application/vnd.ms-works"},
    {"wps", "application/vnd.ms-works"},
    {"wma", "audio/x-ms-wma"},
    {"wmv", "video/x-ms-wmv"},
    {"wpd", "application/vnd.wordperfect"},
    {"xap", "application/x-silverlight-app"},
    {"xht", "application/xhtml+xml"},
    {"xhtml", "application/xhtml+xml"},
    {"xls", "application/vnd.ms-excel"},
    {"xla", "application/vnd.ms-excel"},
    {"xlc", "application/vnd.ms-excel"},
    {"xlm", "application/vnd.ms-excel"},
    {"xlt", "application/vnd.ms-excel"},
    {"xlw", "application/vnd.ms-excel"},
    {"xml", "text/xml"},
    {"xps", "application/vnd.ms-xpsdocument"},
    {"zip", "application/zip"},
};

// Ties the row count in the header, which bounds mime_type_table_row, to the real table: adding or
// removing a row without changing the constant stops the build.
static_assert(sizeof(mime_type_table) / sizeof(mime_type_table[0]) == MIME_TYPE_TABLE_ROWS);

namespace {

// Also fixes the size of the stack buffer in mime_type_of_extension, so an extension added to the
// table must stay within it.
constexpr int k_extension_max = 16; // longer than any extension of the table

// Fixed ASCII ranges keep the answer independent of the locale; bytes from 0x80 up are not
// letters.
bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

const MimeTypeRow* mime_type_table_row(int n)
{
    // Both ends are tested because n is signed. The pointer leads into the static table, so the
    // caller must not free it.
    return n >= 0 && n < MIME_TYPE_TABLE_ROWS ? &mime_type_table[n] : nullptr;
}

const char* mime_type_of_extension(const String& extension)
{
    // Works on a pointer and a length of its own, so dropping the dot leaves the caller's string
    // as it was.
    const char* p = extension.data;
    int n = extension.length;
    // Only one dot goes: ".PDF" is looked up as "pdf", while "..pdf" keeps a dot and matches no
    // row.
    if (n > 0 && p[0] == '.') {
        ++p;
        --n;
    }
    // Tested after the dot is gone, so a lone "." counts as empty. The upper limit is what keeps
    // the copy below inside lower.
    if (n < 1 || n > k_extension_max)
        return nullptr;
    char lower[k_extension_max + 1];
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        // Only A-Z move, by the ASCII distance of 32: 'P' (80) becomes 'p' (112). Other bytes are
        // copied unchanged.
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    lower[n] = 0;
    for (const MimeTypeRow& row : mime_type_table)
        if (std::strcmp(row.extension, lower) == 0)
            return row.mime_type;
    return nullptr;
}

const char* extension_of_mime_type(const char* mime_type)
{
    // A null text becomes an empty one, which equals no row's type, so strcmp is not handed a null
    // pointer.
    if (!mime_type)
        mime_type = "";
    // The generic binary type says nothing about the content, so it gets no extension even if a
    // row for it is added to the table one day.
    if (std::strcmp(mime_type, "application/octet-stream") == 0)
        return nullptr;
    // Several rows can share a type and the first one wins: "audio/mpeg" gives mp3, although mp2
    // and mpga carry the same type.
    for (const MimeTypeRow& row : mime_type_table)
        if (std::strcmp(row.mime_type, mime_type) == 0)
            return row.extension;
    return nullptr;
}

String extension_of_mime_type_w(const char* mime_type)
{
    String out;
    const char* ext = extension_of_mime_type(mime_type);
    if (ext)
        out.set(ext, static_cast<int>(std::strlen(ext)));
    // The table is 8-bit text, so the string is filled first and widened after; a type without a
    // row leaves it empty.
    out.widen_in_place();
    return out;
}

bool is_mime_type_syntax(const char* text)
{
    // Rejects null, an empty text and a first character that is no letter, so the scan below
    // starts on at least one letter.
    if (!text || !is_ascii_letter(static_cast<unsigned char>(text[0])))
        return false;
    const char* p = text;
    while (is_ascii_letter(static_cast<unsigned char>(*p)))
        ++p;
    // The first half may hold letters alone: "x-world/abc" stops at '-' and fails here. A text
    // that ends with the slash, such as "text/", fails too.
    if (*p != '/' || !p[1])
        return false;
    bool letter = false;
    // Parameters are not part of the syntax: "text/plain; a=b" fails at the ';'. "video/3gpp"
    // passes, while "video/3" has no letter after the slash and is refused by the final return.
    for (++p; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (is_ascii_letter(c))
            letter = true;
        else if (!((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+'))
            return false;
    }
    return letter;
}

// --- Attachment names of a section ---

String CrackedEmailSection::attachment_filename() const
{
    // The name a part without one gets: application.pdf, Unnamed.txt.
    String made;
    // Type and subtype are replaced separately when empty: type "text" without a subtype gives
    // text.txt, and a part with neither gives Unnamed.txt.
    if (type.length > 0)
        made = type;
    else
        made.append_cstr("Unnamed");
    made.append_bytes(".", 1);
    if (subtype.length > 0)
        made.append(subtype);
    else
        made.append_cstr("txt");
    String made_w;
    // If the conversion fails, the half-made name is dropped; the fixed name in the call below
    // covers a made_w without data.
    if (!string_to_wide(made, made_w, CP_ANSI_CODEPAGE))
        made_w.clear();
    // Names come from the sender: only the last path component is kept, and
    // what a file name may not hold goes, so no name can leave the folder it
    // is saved in.
    String name_w = path_safe_base_name_w(filename_w.length > 0 ? filename_w : made_w, made_w.data ? made_w.data_w() : u"Unnamed.txt");
    path_trim_blanks_at_extension_dot_w(name_w);
    return name_w;
}

String CrackedEmailSection::attachment_extension_dot() const { return path_extension_dot(name); }

String CrackedEmailSection::attachment_extension() const
{
    // The extension in the part's own name wins; the declared type is asked only when the name has
    // none.
    String ext = path_extension(name);
    if (ext.length > 0)
        return ext;
    const String type_text = content_type_get();
    // The table holds extensions without a dot, and a type it lacks leaves ext empty.
    const char* from_type = extension_of_mime_type(type_text.data ? type_text.data : "");
    if (from_type)
        ext.set(from_type, static_cast<int>(std::strlen(from_type)));
    return ext;
}

bool CrackedEmailSection::image_extension_get(String& out) const
{
    // A short list of its own, apart from the big table, so that only these image subtypes give an
    // extension: "tiff" gives tif and "svg+xml" gives svg.
    static const char* const k_images[][2] = {
        {"jpeg", "jpg"}, {"gif", "gif"}, {"png", "png"}, {"tiff", "tif"}, {"bmp", "bmp"}, {"svg+xml", "svg"},
    };
    // An extension already in out is kept, and the result is false then, so false does not mean
    // that out is empty.
    if (out.length > 0 || !type.equals_cstr("image"))
        return false;
    for (const auto& row : k_images) {
        if (subtype.equals_cstr(row[0])) {
            out.set(row[1], static_cast<int>(std::strlen(row[1])));
            return true;
        }
    }
    return false;
}

} // namespace kx
