/*
 * Edits a parsed message tree and turns it back into MIME text. Section edits change the decoded
 * bytes and set modified; mime_write later encodes such a section into body, the bytes that go
 * out, so a change to decoded without the flag is never written. The whole-message edits work
 * through text_part and html_part, which must be cleared before the subtree they point into is
 * removed. The message_ functions at the end wrap this for a String: the editing ones parse, edit
 * and rebuild the text, the reading ones parse and extract.
 */
#include "message/kx_message_edit.h"

#include "core/search/kx_text_find.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "files/paths/kx_path.h"
#include "html/kx_html_edit.h"
#include "html/kx_html_text.h"
#include "html/kx_text_to_html.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_header.h"
#include "message/kx_transfer_coding.h"

#include <cstring>

namespace kx {

namespace {

// Whether p is root or lies below it. Only the live tree is read, so p may
// be an entity that has already been freed.
bool tree_holds(const CrackedEmailSection& root, const CrackedEmailSection* p)
{
    if (&root == p)
        return true;
    for (int i = 0; i < root.children.count; ++i)
        if (tree_holds(*root.children.at(i), p))
            return true;
    return false;
}

// The conversions use this to tell a real body from a blank one. Markup counts as visible, so an
// HTML body of empty tags is still a body.
bool has_visible_byte(const String& text)
{
    for (int i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return true;
    }
    return false;
}

// The attachment walk of attachments_strip. owner, when given, is the
// message whose part pointers must not be left pointing into a removed
// subtree.
int attachments_strip_walk(CrackedEmailSection& section, const char* extension, CrackedEmail* owner)
{
    // A leaf ends the walk here too, so a message that is a single part loses nothing even when it
    // is marked as an attachment.
    if (!section.type.equals_cstr("multipart") || section.subtype.equals_cstr("alternative") ||
        section.subtype.equals_cstr("parallel"))
        return 0;
    const bool any = !extension || !*extension;
    int count = 0;
    // The index moves on only past a child that stays: after a removal the next child stands at
    // the same index.
    for (int i = 0; i < section.children.count;) {
        CrackedEmailSection* child = section.children.at(i);
        // The child's own subtree is searched before the child is judged, and both add to the
        // count: an attached multipart/mixed holding two attachments gives 3 when every extension
        // matches.
        count += attachments_strip_walk(*child, extension, owner);
        const bool remove = child->disposition.equals_cstr("attachment") &&
                            (any || extension_compare(child->attachment_extension().data, extension) == 0);
        if (!remove) {
            ++i;
            continue;
        }
        // This reads the child's subtree, so it has to come before the child is taken out of the
        // list.
        if (owner) {
            if (owner->html_part && tree_holds(*child, owner->html_part))
                owner->html_part = nullptr;
            if (owner->text_part && tree_holds(*child, owner->text_part))
                owner->text_part = nullptr;
        }
        section.children.remove(i);
        ++count;
    }
    return count;
}

// The header block as received without the line breaks that an added
// header may have left at its end.
int header_text_length(const String& header_text)
{
    // "A: b\r\n\r\n" has 8 bytes and gives 4. A block of nothing but line breaks gives 0, which
    // mime_write treats as a part without headers.
    int n = header_text.length;
    while (n > 0 && (header_text.data[n - 1] == '\r' || header_text.data[n - 1] == '\n'))
        --n;
    return n;
}

// A hint for reserving memory, not a limit: a modified section is counted with its old body. A
// leaf with 100 header and 1000 body bytes gives 1124; a parent with 200 header bytes and no body
// around it gives 224 + 72 + 1124 = 1420. The sum is 64-bit so that large parts cannot overflow
// it.
int64_t mime_size_estimate(const CrackedEmailSection& section)
{
    int64_t n = static_cast<int64_t>(section.body.length) + section.header_text.length + 24;
    for (int i = 0; i < section.children.count; ++i)
        n += 72 + mime_size_estimate(*section.children.at(i));
    return n;
}

// The bytes up to the next zero, as a String; empty for null.
String cstr_text(const char* text)
{
    String out;
    if (text)
        out.set(text, KX_ALL);
    return out;
}

} // namespace

// --- Section edits ---

void CrackedEmailSection::body_append(const char* text)
{
    // Leaving modified alone here matters: an unmodified body is written with the bytes it came
    // with.
    if (!text || !*text)
        return;
    decoded.append_cstr(text);
    modified = true;
}

void CrackedEmailSection::body_prepend(const char* text)
{
    if (!text || !*text)
        return;
    decoded.replace(0, 0, text, static_cast<int>(std::strlen(text)));
    modified = true;
}

// Unlike appending nothing, setting null or empty text is a real edit: it empties the body and
// marks the section modified.
void CrackedEmailSection::body_set(const char* text)
{
    decoded = cstr_text(text);
    modified = true;
}

// Rebuilds body from decoded in the encoding the header already names, so the header needs no
// change. With any other encoding, or none, the decoded bytes go out as they are.
void CrackedEmailSection::body_encode()
{
    body = decoded;
    String encoding = header_get("Content-Transfer-Encoding");
    encoding.to_lower_ascii();
    if (encoding.equals_cstr("base64")) {
        base64_encode(body, true);
        // The writer puts the line break before the next boundary.
        body.strip_line_break();
    } else if (encoding.equals_cstr("quoted-printable")) {
        qp_encode(body);
    } else if (encoding.equals_cstr("uuencode") || encoding.equals_cstr("x-uuencode")) {
        uuencode(body);
        // Other readers find uuencoded data by its begin line and stop at
        // its end line, which the coder leaves to the caller.
        const String file_name = path_safe_base_name(name, "part");
        body.prepend_strs("begin 644 ", file_name.data, "\r\n", nullptr);
        // No line break follows "end", as the writer's next delimiter begins with one.
        body.append_cstr("\r\n`\r\nend");
    }
    modified = false;
}

// Changes the media type and keeps the header's parameters: "text/plain; format=flowed" set to
// "text/html" becomes "text/html; format=flowed". Text without a '/' changes nothing.
void CrackedEmailSection::content_type_set(const char* type_text)
{
    const String media = cstr_text(type_text);
    String new_type, new_subtype;
    if (!media.split_at_char('/', new_type, new_subtype))
        return;
    type = new_type;
    subtype = new_subtype;
    String value;
    if (raw_header_get(header_text, "Content-Type", value, 0)) {
        const int semicolon = value.find_char(';');
        if (semicolon < 0)
            value.clear();
        else
            value.remove_first(semicolon);
        value.replace(0, 0, media.data, media.length);
    } else {
        value = media;
    }
    content_type_header_set(value);
}

// Changes the label alone; the caller must see to it that the body is UTF-8.
void CrackedEmailSection::charset_set_utf8()
{
    if (charset.equals_cstr_i("utf-8"))
        return;
    charset.set_compact_cstr("utf-8");
    String value;
    // Without a Content-Type header the charset field is still changed, but no header is added.
    if (!raw_header_get(header_text, "Content-Type", value, 0))
        return;
    // Parameter names are case-insensitive (RFC 2045): a "Charset=" left
    // beside a new "charset=" would still name the old charset.
    const int at = value.find("charset=", 0, static_cast<int>(FIND_IGNORE_CASE));
    if (at < 0) {
        if (value.length > 0)
            value.append_cstr("; ");
        value.append_cstr("charset=utf-8");
    } else {
        const int start = at + 8;
        int end = start;
        // A quoted value is replaced together with its quotes. In charset="koi8-r" the value
        // starts at 8, the closing quote is at 15 and end becomes 16, which leaves charset=utf-8.
        // Without a closing quote the rest of the header value goes.
        if (end < value.length && value.data[end] == '"') {
            const int close = value.find_char('"', end + 1);
            end = close < 0 ? value.length : close + 1;
        } else {
            while (end < value.length && !std::strchr(";()<>@,:\\\"/[]?.=", value.data[end]))
                ++end;
        }
        value.replace(start, end - start, "utf-8", 5);
    }
    content_type_header_set(value);
}

// Works on the tree alone: with no owner given, no text_part or html_part is cleared and
// sections_index is not run, as CrackedEmail::attachments_strip does.
int CrackedEmailSection::attachments_strip(const char* extension)
{
    return attachments_strip_walk(*this, extension, nullptr);
}

// Writes headers, empty line, body and then the children recursively, stopping at the first failed
// write, so a false result can leave partial output in the writer.
bool CrackedEmailSection::mime_write(Writer& writer)
{
    // Encoding waits until now, so several edits of one section cost a single encoding.
    if (modified)
        body_encode();
    // A part without headers is written as one: the empty line alone.
    const int header_length = header_text_length(header_text);
    if (header_length > 0) {
        if (!writer.write(header_text.data, header_length) || !writer.write("\r\n\r\n", 4))
            return false;
    } else if (!writer.write("\r\n", 2)) {
        return false;
    }
    if (!writer.write(body.data, body.length))
        return false;
    // A multipart kept as a leaf (too deeply nested) has its delimiters in
    // its body: closed only where the children were split off.
    if (boundary.length == 0 || children.count == 0)
        return true;
    for (int i = 0; i < children.count; ++i) {
        // The line break before "--" belongs to the delimiter, which is why bodies are stored
        // without a final one. With the boundary "b" each child follows "\r\n--b\r\n" and the last
        // is closed by "\r\n--b--\r\n".
        if (!writer.write("\r\n--", 4) || !writer.write(boundary.data, boundary.length) ||
            !writer.write("\r\n", 2) || !children.at(i)->mime_write(writer))
            return false;
    }
    return writer.write("\r\n--", 4) && writer.write(boundary.data, boundary.length) &&
           writer.write("--\r\n", 4);
}

// --- Whole-message edits ---

bool CrackedEmail::text_append(const char* text)
{
    if (!text_part)
        return false;
    // The result says that a text part exists, not that it changed: body_append ignores empty
    // text.
    text_part->body_append(text);
    return true;
}

bool CrackedEmail::text_prepend(const char* text)
{
    if (!text_part)
        return false;
    text_part->body_prepend(text);
    return true;
}

bool CrackedEmail::text_set(const char* text)
{
    if (!text_part)
        return false;
    text_part->body_set(text);
    return true;
}

bool CrackedEmail::html_append(const char* text)
{
    if (!html_part)
        return false;
    // The insertion works on decoded directly, so the flag has to be set here.
    html_body_end_insert(html_part->decoded, text ? text : "");
    html_part->modified = true;
    return true;
}

bool CrackedEmail::html_prepend(const char* text)
{
    if (!html_part)
        return false;
    html_body_start_insert(html_part->decoded, text ? text : "");
    html_part->modified = true;
    return true;
}

bool CrackedEmail::html_set(const char* text)
{
    if (!html_part)
        return false;
    html_part->body_set(text);
    return true;
}

bool CrackedEmail::text_part_remove() { return text_part && section_remove(text_part); }

bool CrackedEmail::html_part_remove() { return html_part && section_remove(html_part); }

// Relabels the section in place, so it keeps its position in the tree and its other headers. An
// existing html_part keeps its role, and text_part is cleared so that one section never serves as
// both.
CrackedEmailSection* CrackedEmail::text_part_to_html(const char* html)
{
    CrackedEmailSection* section = text_part;
    if (!section)
        return nullptr;
    section->content_type_set("text/html");
    section->body_set(html);
    if (!html_part)
        html_part = section;
    text_part = nullptr;
    return section;
}

CrackedEmailSection* CrackedEmail::html_part_to_text(const char* text)
{
    CrackedEmailSection* section = html_part;
    if (!section)
        return nullptr;
    section->content_type_set("text/plain");
    section->body_set(text);
    if (!text_part)
        text_part = section;
    html_part = nullptr;
    return section;
}

bool CrackedEmail::convert_to_html()
{
    if (!text_part)
        return false;
    // An HTML body with content wins: the text part is dropped rather than converted over it.
    if (html_part && has_visible_byte(html_part->decoded)) {
        text_part_remove();
        return true;
    }
    String html;
    // The text is fetched before either branch below overwrites or removes the section it comes
    // from.
    text_get(html);
    text_to_html(html, TEXT_TO_HTML_WIDE, nullptr);
    if (!html_part) {
        text_part_to_html(html.data);
    } else {
        html_part->body_set(html.data);
        text_part_remove();
    }
    return true;
}

bool CrackedEmail::convert_to_text()
{
    if (!html_part)
        return false;
    // Has to run while the HTML part is in place, since an image without a disposition counts as
    // inline by standing beside HTML in a multipart/related. It may clear html_part, hence the
    // second check.
    inline_images_remove();
    if (!html_part)
        return false;
    if (text_part && has_visible_byte(text_part->decoded)) {
        html_part_remove();
        return true;
    }
    String text;
    html_to_text(html_part->decoded, text, html_codepage(), CP_UTF8_CODEPAGE, HTML_TO_TEXT_NO_WRAP, 0);
    if (text_part)
        text_part->body_set(text.data);
    else
        html_part_to_text(text.data);
    // text_part is set on both paths: html_part_to_text fills it when it was null. The label must
    // follow the conversion above, which produced UTF-8.
    text_part->charset_set_utf8();
    // After an in-place conversion html_part is already null; this removes a separate HTML part.
    if (html_part)
        html_part_remove();
    return true;
}

int CrackedEmail::attachments_strip(const char* extension)
{
    const int count = attachments_strip_walk(*this, extension, this);
    if (count > 0)
        sections_index();
    return count;
}

bool CrackedEmail::smime_signature_remove()
{
    CrackedEmailSection* signature = smime_signature_find();
    if (!signature || !section_remove(signature))
        return false;
    // The type changes only once the signature is gone. content_type_set keeps the parameters,
    // among them the boundary that the written delimiters must match.
    if (type.equals_cstr("multipart") && subtype.equals_cstr("signed"))
        content_type_set("multipart/mixed");
    return true;
}

bool CrackedEmail::mime_text_build(String& out)
{
    MemoryStream stream;
    const int64_t estimate = mime_size_estimate(*this);
    // An estimate too large for an int length is not reserved; the stream then grows as it is
    // written.
    if (estimate < KX_ALL)
        stream.data.reserve(static_cast<int>(estimate));
    const bool written = mime_write(stream);
    // The bytes are handed over even after a failed write; the result alone tells whether they are
    // complete.
    out.take(stream.data);
    return written;
}

// --- Message text ---

namespace {

// Cracks message, runs the edit and writes the tree back when it
// succeeded. needs_clean_crack: only for a message that parses without a
// failure.
template <class Edit>
bool message_edit(String& message, bool needs_clean_crack, Edit edit)
{
    CrackedEmail email;
    // The parse runs in either case; its failure stops the edit only for callers that ask for a
    // clean one.
    if (!email.crack(message) && needs_clean_crack)
        return false;
    // A refused edit returns before message is touched, so the caller keeps the original bytes.
    if (!edit(email))
        return false;
    email.mime_text_build(message);
    return true;
}

bool is_empty_cstr(const char* text) { return !text || !*text; }

} // namespace

bool message_text_append(String& message, const char* text)
{
    // Testing for empty text first saves the parse, and keeps text_append's true for an unchanged
    // body from causing a rewrite.
    return !is_empty_cstr(text) && message_edit(message, false, [&](CrackedEmail& e) { return e.text_append(text); });
}

bool message_text_prepend(String& message, const char* text)
{
    return !is_empty_cstr(text) && message_edit(message, false, [&](CrackedEmail& e) { return e.text_prepend(text); });
}

// Empty or null text is let through here, as it means emptying the body.
bool message_text_set(String& message, const char* text)
{
    return message_edit(message, false, [&](CrackedEmail& e) { return e.text_set(text); });
}

bool message_html_append(String& message, const char* text)
{
    return !is_empty_cstr(text) && message_edit(message, false, [&](CrackedEmail& e) { return e.html_append(text); });
}

bool message_html_prepend(String& message, const char* text)
{
    return !is_empty_cstr(text) && message_edit(message, false, [&](CrackedEmail& e) { return e.html_prepend(text); });
}

bool message_html_set(String& message, const char* text)
{
    return message_edit(message, false, [&](CrackedEmail& e) { return e.html_set(text); });
}

bool message_convert_to_text(String& message)
{
    return message_edit(message, true, [](CrackedEmail& e) { return e.convert_to_text(); });
}

bool message_convert_to_html(String& message)
{
    return message_edit(message, true, [](CrackedEmail& e) { return e.convert_to_html(); });
}

int message_attachments_strip(String& message, const char* extension)
{
    int count = 0;
    message_edit(message, false, [&](CrackedEmail& e) {
        count = e.attachments_strip(extension);
        // Counting as an edit only when something went keeps a message without matching
        // attachments byte for byte as it was.
        return count > 0;
    });
    return count;
}

bool message_smime_signature_strip(String& message)
{
    // A plain search spares most messages the parse; a signature whose file name does not appear
    // in the text this way is left in place.
    if (!message.contains_cstr("smime.p7s", false))
        return false;
    return message_edit(message, true, [](CrackedEmail& e) { return e.smime_signature_remove(); });
}

bool message_html_get(const String& message, String& out)
{
    CrackedEmail email;
    // The parse result is ignored, so a message with parse failures still gives whatever body was
    // found.
    email.crack(message);
    return email.html_get(&out);
}

bool message_text_get_raw(const String& message, String& out)
{
    CrackedEmail email;
    email.crack(message);
    return email.text_get_raw(out);
}

bool message_text_get_utf8(const String& message, String& out)
{
    CrackedEmail email;
    email.crack(message);
    return email.text_get_utf8(out);
}

bool message_text_get_w(const String& message, String& out)
{
    String utf8;
    // UTF-16 is made from the UTF-8 form, so charset handling stays in one place.
    if (!message_text_get_utf8(message, utf8)) {
        out.clear();
        return false;
    }
    return multibyte_to_wide(utf8.data, utf8.length, out, CP_UTF8_CODEPAGE);
}

void message_content_text(const String& message, String& out)
{
    CrackedEmail email;
    email.crack(message);
    out.clear();
    // Both bodies are converted to the same code page, so that the joined text has one encoding.
    if (email.html_part)
        html_to_text(email.html_part->decoded, out, -1, CP_ANSI_CODEPAGE, HTML_TO_TEXT_NO_WRAP, 0);
    out.end_with_blank_line();
    String text;
    if (email.text_get_multibyte(text, CP_ANSI_CODEPAGE))
        out.append(text);
}

} // namespace kx
