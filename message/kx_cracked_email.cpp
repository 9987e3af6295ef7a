/*
 * Parses the text of a message into a tree of MIME sections and gives access to its text, HTML and
 * attachments. CrackedEmail::crack clears the old state and runs crack_at, which reads a section's
 * headers, scans for boundary lines and calls itself for each child, all sharing one advancing
 * position. Each section keeps its body as received and a transfer-decoded copy that the getters
 * read. When the tree is complete, text_part, html_part and attachments are set to point into it.
 * These pointers do not own their sections, so copying maps them to the new tree and removing a
 * section renews or clears them.
 */
#include "message/kx_cracked_email.h"

#include "core/text/kx_char.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "core/text/kx_transfer.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_text.h"
#include "message/kx_encoded_words.h"
#include "message/kx_transfer_coding.h"

#include <cstring>

namespace kx {

namespace {

const char k_multipart_preamble[] = "This is a multi-part message in MIME format";

bool is_space_tab(char c) { return c == ' ' || c == '\t'; }

// "--" + boundary stands at d[i] (the caller has seen the "--" and the line
// start) when the boundary's bytes follow and the rest of the line is empty
// but for an optional "--" and blanks. closing: the "--" was there.
bool delimiter_at(const char* d, int n, int i, const char* boundary, int boundary_length, bool& closing)
{
    if (boundary_length > n - i || std::memcmp(d + i, boundary, static_cast<size_t>(boundary_length)) != 0)
        return false;
    int k = i + boundary_length;
    // closing is written before the rest of the line is checked, so it means something only when
    // the result is true.
    closing = k + 1 < n && d[k] == '-' && d[k + 1] == '-';
    if (closing)
        k += 2;
    // With boundary "ab" the line "--ab-- " is a closing delimiter, while "--abc" is none, because
    // the "c" is neither a blank nor a line break.
    while (k < n && is_space_tab(d[k]))
        ++k;
    return k == n || d[k] == '\r' || d[k] == '\n';
}

// Just past the line break that ends the line holding i (CR LF and LF CR
// count as one); n when the text ends first.
int next_line_start(const char* d, int n, int i)
{
    while (i < n && d[i] != '\r' && d[i] != '\n')
        ++i;
    if (i >= n)
        return n;
    const char c = d[i++];
    // Two equal bytes are two breaks: from 0, "a\r\nb" gives 3, but "a\n\nb" gives 2, the start of
    // an empty line.
    if (i < n && (d[i] == '\r' || d[i] == '\n') && d[i] != c)
        ++i;
    return i;
}

// The end of [start, end) less one final line break: the break before a
// delimiter belongs to the delimiter. CR LF is one break in every message,
// also where the other lines end in LF alone (lines added by another tool);
// LF CR counts as one only where lines do not end in LF alone.
int without_final_break(const char* d, int start, int end, bool lf_only)
{
    if (end <= start)
        return start;
    const char last = d[end - 1];
    if (last != '\r' && last != '\n')
        return end;
    --end;
    if (end > start) {
        // For "ab\r\n" the result is 2 in any message. For "ab\n\r" it is 2 normally and 3 with
        // lf_only, where the LF is taken as the end of an earlier line.
        const char before = d[end - 1];
        if ((last == '\n' && before == '\r') || (!lf_only && last == '\r' && before == '\n'))
            --end;
    }
    return end;
}

// The message's lines end in LF alone: its first line break is an LF
// without a CR before it.
bool lines_end_in_lf(const String& text)
{
    // A text without any line break gives false. The answer is found once for the whole text and
    // handed down through crack_at, so all sections judge their breaks alike.
    const char* d = text.data;
    for (int i = 0; i < text.length; ++i) {
        if (d[i] == '\r')
            return false;
        if (d[i] == '\n')
            return true;
    }
    return false;
}

// A Content-Type or Content-Disposition value in parts: split at ';'
// outside double quotes (inside them a backslash quotes the byte after it,
// so "x\";y" is one value), each part trimmed, empty parts dropped.
void header_parts(const String& value, Vector<String>& parts)
{
    parts.clear();
    const char* d = value.data;
    const int n = value.length;
    int from = 0;
    bool quoted = false;
    // The step at i == n acts as a closing ';' for the last part. A value such as text/plain;
    // name="a;b" gives two parts, the second with its quotes still on.
    for (int i = 0; i <= n; ++i) {
        if (i < n) {
            if (quoted && d[i] == '\\') {
                ++i;
                continue;
            }
            if (d[i] == '"')
                quoted = !quoted;
            if (quoted || d[i] != ';')
                continue;
        }
        String part;
        part.set(d + from, i - from);
        part.trim_left();
        part.trim_right();
        if (part.length > 0)
            parts.add(part);
        from = i + 1;
    }
}

// A parameter value: one that both begins and ends with a double quote
// loses them, and inside them a backslash before a backslash or a double
// quote stands for that byte, so "x\"y.bin" is x"y.bin and "a\\b" is a\b.
// A backslash before any other byte is kept: mailers write Windows paths
// and names such as "back\slash.txt" unescaped.
void parameter_unquote(String& value)
{
    if (value.length < 2 || value.data[0] != '"' || value.data[value.length - 1] != '"')
        return;
    String out;
    // Unescaping can only shorten the value, so the length without the two quotes is enough room;
    // the real length is set after the loop.
    char* p = out.set_length(value.length - 2);
    int k = 0;
    for (int i = 1; i < value.length - 1; ++i) {
        if (value.data[i] == '\\' && i + 2 < value.length &&
            (value.data[i + 1] == '\\' || value.data[i + 1] == '"'))
            ++i;
        p[k++] = value.data[i];
    }
    out.set_length(k);
    value.take(out);
}

// Splits an RFC 2231 extended value (charset'language'data, unquoted
// first) into its charset and its data; false without the two apostrophes.
bool extended_value_split(const String& text, String& charset, String& data)
{
    String value = text;
    parameter_unquote(value);
    // For utf-8'en'a%20b the charset is utf-8 and the data a%20b, still percent-encoded; the
    // language is dropped. The charset may be empty, and later apostrophes belong to the data.
    const int first = value.find_char('\'', 0, 0);
    if (first < 0)
        return false;
    const int second = value.find_char('\'', first + 1, 0);
    if (second < 0)
        return false;
    charset.set(value.data, first);
    data.set(value.data + second + 1, value.length - second - 1);
    return true;
}

// One file-name parameter of a header ("name" of Content-Type, "filename"
// of Content-Disposition) in every form it may take: key=value,
// key*=charset'language'value (RFC 2231) and the continuations key*N= and
// key*N*=, joined in the order they come. The extended form wins over the
// continuations, and they over the plain value.
class FileNameParameter {
public:
    // The key is kept as a pointer, not copied, so it must outlive the object; the callers here
    // pass string literals.
    explicit FileNameParameter(const char* key) : key_(key), key_length_(static_cast<int>(std::strlen(key))) {}

    // Takes the part when it is one of the key's forms.
    void read(const String& source)
    {
        // Works on a copy, since each form is recognised by stripping its marks from the front.
        String part = source;
        if (!part.strip_prefix_i(key_, key_length_))
            return;
        part.trim_left();
        const bool star = part.strip_first_char('*');
        const bool equals = part.strip_first_char('=');
        if (equals) {
            part.trim_left();
            if (!star) {
                parameter_unquote(part);
                plain_ = part;
                plain_set_ = true;
                return;
            }
            String charset, data;
            if (extended_value_split(part, charset, data)) {
                percent_decode(data);
                String wide;
                // The extended name counts only when the conversion succeeds; otherwise a
                // continued or plain form can still supply the name.
                if (multibyte_to_wide(data.data, data.length, wide, codepage_of(charset))) {
                    extended_w_.take(wide);
                    extended_set_ = true;
                }
            } else {
                // Without its charset the value is read as it stands, so
                // that a malformed extended name is not lost.
                parameter_unquote(part);
                plain_ = part;
                plain_set_ = true;
            }
            return;
        }
        // What follows the key must be "=", "*=" or "*" and a digit. With the key "name", the part
        // names=x leaves "s=x" and is ignored.
        if (!star || part.length == 0 || !is_digit(part.data[0]))
            return;
        int number = 0, k = 0;
        while (k < part.length && is_digit(part.data[k])) {
            // All digits are consumed, but the number stops growing at four digits, so a long run
            // cannot overflow it. Anything from 100 up is then refused.
            if (number < 1000)
                number = number * 10 + (part.data[k] - '0');
            ++k;
        }
        part.remove_first(k);
        if (number >= 100)
            return;
        if (part.strip_prefix("*=", 2)) {
            // An encoded piece: the first one names the charset.
            parameter_unquote(part);
            // Just piece 0 carries charset'language'; in later encoded pieces an apostrophe is
            // ordinary data and only the percent signs are decoded.
            if (number == 0) {
                String data;
                if (extended_value_split(part, continued_charset_, data)) {
                    part.take(data);
                    continued_encoded_ = true;
                }
            }
            percent_decode(part);
        } else if (part.strip_first_char('=')) {
            parameter_unquote(part);
        } else {
            return;
        }
        // The pieces are joined as bytes and converted in result(), so a character split between
        // two pieces survives: in UTF-8, %C3 ending one piece and %A9 starting the next still make
        // one letter.
        continued_.append(part);
        continued_set_ = true;
    }

    // True when the header named the file: name_w holds it as UTF-16 (wide
    // true) or name as 8-bit text.
    bool result(String& name, String& name_w, bool& wide) const
    {
        if (extended_set_) {
            name_w = extended_w_;
            wide = true;
            return true;
        }
        if (continued_set_ && continued_.length > 0) {
            // When the joined bytes cannot be converted by the charset of piece 0, they are handed
            // out as 8-bit text below, so the name is not lost.
            if (continued_encoded_) {
                String w;
                if (multibyte_to_wide(continued_.data, continued_.length, w, codepage_of(continued_charset_))) {
                    name_w.take(w);
                    wide = true;
                    return true;
                }
            }
            name = continued_;
            wide = false;
            return true;
        }
        if (plain_set_) {
            name = plain_;
            wide = false;
            return true;
        }
        return false;
    }

private:
    static int codepage_of(const String& charset) { return charset.length > 0 ? charset_codepage(charset.data) : -1; }

    const char* key_;
    int key_length_;
    String plain_;
    bool plain_set_ = false;
    String extended_w_;
    bool extended_set_ = false;
    String continued_;
    String continued_charset_;
    bool continued_set_ = false;
    bool continued_encoded_ = false;
};

// A uuencoded body as mailers write it: blank lines, then "begin <mode>
// <name>", the data lines, and "`" and "end" (uudecode stops at the line
// of count 0). The begin line is not data.
void uudecode_body(String& text)
{
    const char* d = text.data;
    int i = 0;
    while (i < text.length && is_blank_char(d[i]))
        ++i;
    // Leading blank lines go together with the begin line. Without a begin line the text is passed
    // on whole, for bodies that hold the data lines alone.
    if (text.length - i >= 6 && std::memcmp(d + i, "begin ", 6) == 0)
        text.remove_first(next_line_start(d, text.length, i));
    uudecode(text);
}

bool has_non_blank_unit(const String& text_w)
{
    // The string's length counts bytes, so half of it is the number of UTF-16 units.
    const char16_t* p = text_w.data_w();
    for (int i = 0, n = text_w.length / 2; i < n; ++i)
        if (!is_blank_char(p[i]))
            return true;
    return false;
}

// Where p lies in the tree of from, the same place in the tree of to.
CrackedEmailSection* mirror_section(const CrackedEmailSection& from, CrackedEmailSection& to,
                                    const CrackedEmailSection* p)
{
    if (&from == p)
        return &to;
    // Both trees are walked in step by child index, so the second child's first child in one leads
    // to the same place in the other. The smaller count keeps the walk inside both, and a pointer
    // that is not found gives null.
    const int n = from.children.count < to.children.count ? from.children.count : to.children.count;
    for (int i = 0; i < n; ++i)
        if (CrackedEmailSection* found = mirror_section(*from.children.at(i), *to.children.at(i), p))
            return found;
    return nullptr;
}

void index_listed(CrackedEmailSection& section, Vector<CrackedEmailSection*>& list)
{
    // A section is added before its children, so the list follows the order of the message. It
    // holds pointers into the tree and must be rebuilt when sections are removed.
    if (section.is_listed_part())
        list.add(&section);
    for (int i = 0; i < section.children.count; ++i)
        index_listed(*section.children.at(i), list);
}

void all_text_collect(const CrackedEmailSection& section, String& out, int options, String* charset_out)
{
    if (section.is_text_body() && !section.decoded.is_blank() &&
        !((options & ALL_TEXT_NO_HTML) && section.subtype.equals_cstr("html"))) {
        out.end_line();
        if (options & ALL_TEXT_TO_ANSI) {
            String piece = section.decoded;
            String charset;
            // In HTML a charset named in the document itself goes before the one in the section's
            // header, which serves when the document names none.
            if (section.subtype.equals_cstr("html"))
                charset = html_meta_charset_get(piece);
            if (charset.length == 0)
                charset = section.charset;
            // Only UTF-7 and UTF-8 pieces are converted; a piece in another charset is appended
            // with its bytes unchanged.
            if (charset_is_utf7(charset.data))
                utf7_to_codepage(piece, CP_ANSI_CODEPAGE);
            else if (charset_is_utf8(charset.data))
                utf8_to_codepage_in_place(piece, CP_ANSI_CODEPAGE);
            out.append(piece);
        } else {
            out.append(section.decoded);
        }
        // Each text section that names a charset overwrites the last, so the caller ends with that
        // of the final one.
        if (charset_out && !section.charset.is_blank())
            *charset_out = section.charset;
    }
    for (int i = 0; i < section.children.count; ++i)
        all_text_collect(*section.children.at(i), out, options, charset_out);
}

} // namespace

bool section_tree_holds(const CrackedEmailSection& root, const CrackedEmailSection* p)
{
    // p is compared and never followed, so the test reads nothing through it.
    if (&root == p)
        return true;
    for (int i = 0; i < root.children.count; ++i)
        if (section_tree_holds(*root.children.at(i), p))
            return true;
    return false;
}

// --- CrackedEmailSection ---

bool CrackedEmailSection::crack(const String& text, int& position, const char* parent_boundary)
{
    return crack_at(text, position, parent_boundary, 0, lines_end_in_lf(text));
}

void CrackedEmailSection::content_type_parse(String& file_name, String& file_name_w, int& form)
{
    const EmailHeader* header = headers.find("Content-Type");
    if (!header)
        return;
    Vector<String> parts;
    // The raw header value is split here, because the encoded file-name forms must reach
    // FileNameParameter unchanged.
    header_parts(header->raw, parts);
    if (parts.count == 0)
        return;
    const String& media = *parts.at(0);
    // A bare "unknown" has no slash to split at and would leave the type empty, which counts as
    // plain text; as application/octet-stream it is treated as a file instead.
    if (media.equals_cstr_i("unknown")) {
        type.set_compact_cstr("application");
        subtype.set_compact_cstr("octet-stream");
    } else if (media.split_at_char('/', type, subtype)) {
        type.trim_right();
        // The type and subtype are stored in lower case because the tests in this class compare
        // them exactly.
        type.to_lower_ascii();
        subtype.trim_left();
        subtype.to_lower_ascii();
    }
    FileNameParameter file("name");
    String key, value;
    for (int i = 1; i < parts.count; ++i) {
        const String& part = *parts.at(i);
        // A part without '=' marks the section as failed and is noted in error_text, but the
        // remaining parameters are still read.
        if (!part.split_at_char('=', key, value)) {
            failed = true;
            error_text.append_cstr("Attribute for Content-Type header has no '=' sign: ");
            error_text.append(part);
            error_text.append_cstr("\r\n");
            continue;
        }
        key.trim_left();
        key.trim_right();
        value.trim_left();
        value.trim_right();
        if (value.length >= 2 && value.data[0] == '"' && value.data[value.length - 1] == '"')
            value.strip_enclosing('"');
        if (key.equals_cstr_i("boundary")) {
            boundary = value;
        } else if (key.equals_cstr_i("charset")) {
            charset = value;
            charset.to_lower_ascii();
        } else if (key.equals_cstr_i("report-type")) {
            report_type = value;
            report_type.to_lower_ascii();
        } else {
            // The whole part is passed, not the split key and value, since forms such as name*0*=
            // are told apart by what stands between the name and the '='.
            file.read(part);
        }
    }
    bool wide = false;
    if (file.result(file_name, file_name_w, wide))
        form = wide ? 2 : 1;
}

void CrackedEmailSection::disposition_parse(String& file_name, String& file_name_w, int& form)
{
    const EmailHeader* header = headers.find("Content-Disposition");
    if (!header)
        return;
    disposition = header->raw;
    disposition.trim_left();
    disposition.trim_right();
    Vector<String> parts;
    // The parameters are split off first; the next step then cuts disposition down to its bare
    // token, such as attachment, which the other methods compare.
    header_parts(disposition, parts);
    disposition.cut_at_char(';');
    disposition.trim_right();

    // The first part, the disposition token, is never a file name.
    FileNameParameter file("filename");
    for (int i = 1; i < parts.count; ++i)
        file.read(*parts.at(i));
    bool wide = false;
    if (file.result(file_name, file_name_w, wide))
        form = wide ? 2 : 1;
}

bool CrackedEmailSection::crack_at(const String& text, int& position, const char* parent_boundary, int depth,
                                   bool lf_only)
{
    // position comes in at the first header byte of the section. It goes out at the parent's
    // delimiter that ended it, just past the section's own closing line, or at the end of the
    // text.
    start = position;
    modified = false;
    failed = false;
    body.clear();
    children.clear();
    type.clear();
    subtype.clear();
    boundary.clear();
    charset.clear();
    name.clear();
    filename_w.clear();
    disposition.clear();
    report_type.clear();
    error_text.clear();

    // This moves position past the headers to where the body begins. A header error marks the
    // section as failed, but its body and children are still read.
    if (!header_block_parse(headers, text, position, parent_boundary, &error_text, lf_only))
        failed = true;
    const char* d = text.data;
    const int n = text.length;
    {
        int a = start, b = position;
        while (a < b && is_blank_char(d[a]))
            ++a;
        while (b > a && is_blank_char(d[b - 1]))
            --b;
        header_text.set(d + a, b - a);
    }

    // The file name: Content-Disposition's when it names one, else
    // Content-Type's; in either header an RFC 2231 form (form 2) gives it as
    // UTF-16, a plain one (form 1) as 8-bit text.
    {
        String type_name, type_name_w, disposition_name, disposition_name_w;
        int type_form = 0, disposition_form = 0;
        content_type_parse(type_name, type_name_w, type_form);
        disposition_parse(disposition_name, disposition_name_w, disposition_form);
        // The disposition's name wins whichever form it has, so a plain filename there goes before
        // an extended name in Content-Type.
        const int form = disposition_form ? disposition_form : type_form;
        if (form == 2)
            filename_w.take(disposition_form ? disposition_name_w : type_name_w);
        else if (form == 1)
            name.take(disposition_form ? disposition_name : type_name);
    }
    // The two name fields are filled from each other. A plain name is decoded from RFC 2047 words
    // into filename_w, or converted from the ANSI codepage when that fails; a name that came as
    // UTF-16 is converted back into name.
    if (filename_w.length == 0) {
        filename_w = name;
        if (!rfc2047_decode(filename_w, CP_WINDOWS_1252, nullptr, 0))
            string_to_wide(name, filename_w, CP_ANSI_CODEPAGE);
    } else {
        wide_string_to_multibyte(filename_w, name, CP_ANSI_CODEPAGE, " ", 0);
    }
    // name is decoded last, because the branch above needs it with its encoded words intact.
    header_value_decode_ansi(name);

    const int parent_length = parent_boundary ? static_cast<int>(std::strlen(parent_boundary)) : 0;
    // Deeper than CRACK_MAX_DEPTH a multipart stays one leaf.
    const int own_length = depth < CRACK_MAX_DEPTH ? boundary.length : 0;
    // With no boundary of its own or of a parent there is nothing to scan for, and all the rest is
    // the body.
    if (own_length == 0 && parent_length == 0) {
        if (position < n)
            body.set(d + position, n - position);
        position = n;
    } else {
        const bool related = type.equals_cstr("multipart") && subtype.equals_cstr("related");
        const int body_start = position;
        // -1 means that no own delimiter has been seen. The first one fixes the end, so a
        // multipart's body is just the text before its first child.
        int body_end = -1;
        bool ended = false;
        int i = position;
        while (i < n) {
            const void* dash = std::memchr(d + i, '-', static_cast<size_t>(n - i));
            if (!dash)
                break;
            i = static_cast<int>(static_cast<const char*>(dash) - d);
            // A delimiter needs two dashes right after a line break. Dashes at the very start of
            // the text have no break before them and do not count.
            if (i + 1 >= n || d[i + 1] != '-' || i == 0 || (d[i - 1] != '\r' && d[i - 1] != '\n')) {
                ++i;
                continue;
            }
            bool closing = false;
            // The parent's boundary is tested first, so a multipart that lacks its closing line
            // ends where the parent's next part begins and does not swallow it.
            if (parent_length > 0 && delimiter_at(d, n, i + 2, parent_boundary, parent_length, closing)) {
                // position stays on the dashes and not behind them: the parent resumes its scan
                // there and must see the delimiter again as its own.
                position = i;
                ended = true;
                break;
            }
            if (own_length > 0 && delimiter_at(d, n, i + 2, boundary.data, own_length, closing)) {
                if (body_end < 0)
                    body_end = i;
                // The child begins on the line after the delimiter. This also moves the scan
                // forward past the delimiter before the child is read.
                position = next_line_start(d, n, i);
                // After the closing line the section is done. Text that follows it goes into no
                // child; an enclosing section scans on from there for its own delimiter.
                if (closing) {
                    ended = true;
                    break;
                }
                CrackedEmailSection* child = children.add_new();
                child->in_related = related;
                // A failed child marks this section as failed too, so the result at the root
                // covers the whole tree, yet the scan goes on with the next part.
                if (!child->crack_at(text, position, boundary.data, depth + 1, lf_only))
                    failed = true;
                i = position;
                continue;
            }
            ++i;
        }
        if (!ended)
            position = n;
        // A leaf, or a multipart whose boundary never appears, takes everything up to position as
        // its body.
        if (body_end < 0)
            body_end = position;
        // In "Hi\r\n--ab" the body is "Hi". One final break is also dropped when the body runs to
        // the end of the text without a delimiter.
        const int e = without_final_break(d, body_start, body_end, lf_only);
        if (e > body_start)
            body.set(d + body_start, e - body_start);
    }
    end = position;
    body_decode();
    return !failed;
}

void CrackedEmailSection::body_decode()
{
    // Decoding happens in place on this copy, so body keeps the bytes as they came. A multipart's
    // copy holds its preamble.
    if (!decoded.set_exact_or_null(body.data, body.length))
        return;
    transfer_decode(decoded);
    decoded.compact();
    modified = false;
}

void CrackedEmailSection::transfer_decode(String& text) const
{
    const EmailHeader* header = headers.find("Content-Transfer-Encoding");
    if (!header)
        return;
    // An encoding not named below, such as 7bit, 8bit or binary, leaves the text unchanged, as
    // does a missing header.
    const String& encoding = header->value;
    if (encoding.equals_cstr_i("base64"))
        base64_decode(text);
    else if (encoding.equals_cstr_i("quoted-printable"))
        qp_decode(text);
    else if (encoding.equals_cstr_i("uuencode") || encoding.equals_cstr_i("x-uuencode"))
        uudecode_body(text);
}

bool CrackedEmailSection::body_text_get(String& out) const
{
    // A byte order mark at the start outweighs the charset in the header. The result is UTF-16,
    // little-endian, in every branch.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(decoded.data);
    const int n = decoded.length;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        out.set(decoded.data, n);
        return true;
    }
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        out.set(decoded.data, n);
        // Swapping also turns the mark FE FF into FF FE, so UTF-16 bodies of both orders keep
        // their mark as the first unit, while the UTF-8 mark below is skipped.
        out.byte_swap_w();
        return true;
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return multibyte_to_wide(decoded.data + 3, n - 3, out, CP_UTF8_CODEPAGE);
    return multibyte_to_wide(decoded.data, n, out, section_codepage());
}

bool CrackedEmailSection::body_text_get_multibyte(String& out, int codepage) const
{
    return body_text_get(out) && wide_string_to_multibyte_in_place(out, codepage, "?", 0);
}

int CrackedEmailSection::section_codepage() const
{
    // -1 stands for a section that names no charset.
    return charset.length > 0 ? charset_codepage(charset.data) : -1;
}

String CrackedEmailSection::content_type_get() const
{
    String out;
    if (type.length > 0 || subtype.length > 0) {
        out = type;
        out.append_cstr("/");
        out.append(subtype);
    }
    return out;
}

bool CrackedEmailSection::is_plain_text() const
{
    // A section without a Content-Type is plain text by the MIME default.
    if (type.length == 0 && subtype.length == 0)
        return true;
    return type.equals_cstr("text") && (subtype.equals_cstr("plain") || subtype.equals_cstr("x-aol"));
}

bool CrackedEmailSection::is_text_body() const
{
    // Any text subtype counts, HTML included, but a file name or an attachment disposition makes
    // even a text section a file.
    return !disposition.equals_cstr("attachment") && name.length == 0 &&
           (type.length == 0 || type.equals_cstr("text"));
}

bool CrackedEmailSection::is_listed_part() const
{
    // A multipart is not listed itself; its children are judged one by one.
    if (is_text_body() || type.equals_cstr("multipart"))
        return false;
    if (!name.is_blank())
        return true;
    // A section without a name is listed only when it has content, and a body that merely holds
    // the usual multipart notice is left out.
    return !decoded.is_blank() && !decoded.starts_with_cstr(k_multipart_preamble);
}

int CrackedEmailSection::smime_kind() const
{
    // 1 is a readable message with a separate signature part, 2 a message wrapped whole in a PKCS
    // #7 object, and 0 neither.
    if (type.equals_cstr("multipart") && subtype.equals_cstr("signed"))
        return 1;
    if (type.equals_cstr("application") && (subtype.equals_cstr("pkcs7-mime") || subtype.equals_cstr("x-pkcs7-mime")))
        return 2;
    return 0;
}

bool CrackedEmailSection::text_part_find(CrackedEmailSection*& found)
{
    // The section itself is tested before its children, so the first match in message order wins.
    // found is left alone when there is none, so the caller must set it beforehand.
    if (is_plain_text() && !disposition.equals_cstr("attachment")) {
        found = this;
        return true;
    }
    for (int i = 0; i < children.count; ++i)
        if (children.at(i)->text_part_find(found))
            return true;
    return false;
}

bool CrackedEmailSection::html_part_find(CrackedEmailSection*& found)
{
    if (type.equals_cstr("text") && subtype.equals_cstr("html") && !disposition.equals_cstr("attachment")) {
        found = this;
        return true;
    }
    for (int i = 0; i < children.count; ++i)
        if (children.at(i)->html_part_find(found))
            return true;
    return false;
}

CrackedEmailSection* CrackedEmailSection::smime_signature_find()
{
    // The signature is recognised by its file name, in any case of letters, and not by its content
    // type.
    if (name.equals_cstr_i("smime.p7s"))
        return this;
    for (int i = 0; i < children.count; ++i)
        if (CrackedEmailSection* found = children.at(i)->smime_signature_find())
            return found;
    return nullptr;
}

bool CrackedEmailSection::section_unlink(CrackedEmailSection* target)
{
    // Only sections below this one can be unlinked, since the search starts with the children; the
    // root has no list to be taken from.
    for (int i = 0; i < children.count; ++i) {
        if (children.at(i) == target) {
            children.remove(i);
            return true;
        }
        if (children.at(i)->section_unlink(target))
            return true;
    }
    return false;
}

bool CrackedEmailSection::has_list_unsubscribe() const
{
    const EmailHeader* header = headers.find("List-Unsubscribe");
    return header && header->value.length > 0;
}

void CrackedEmailSection::content_type_header_set(const String& text)
{
    // The header table and the raw header text are changed together so that they agree. The fields
    // parsed earlier, such as type and charset, are not read again.
    header_table_content_type_set(headers, text);
    raw_header_set(header_text, "Content-Type", text, 0);
}

// --- CrackedEmail ---

CrackedEmail::CrackedEmail(const CrackedEmail& other) : CrackedEmailSection(other)
{
    cracked = other.cracked;
    crack_failed = other.crack_failed;
    // The base class has copied the tree by now, but other's pointers still lead into its own
    // tree, so each is replaced by the section at the same place in this one.
    html_part = other.html_part ? mirror_section(other, *this, other.html_part) : nullptr;
    text_part = other.text_part ? mirror_section(other, *this, other.text_part) : nullptr;
    for (int i = 0; i < other.attachments.count; ++i)
        if (CrackedEmailSection* p = mirror_section(other, *this, *other.attachments.at(i)))
            attachments.add(p);
}

CrackedEmail& CrackedEmail::operator=(const CrackedEmail& other)
{
    if (this != &other) {
        // The full copy is made before this object changes. The pointers are then mapped from the
        // temporary's tree, which has the same shape as the one just assigned.
        CrackedEmail copy(other);
        CrackedEmailSection::operator=(copy);
        cracked = copy.cracked;
        crack_failed = copy.crack_failed;
        html_part = copy.html_part ? mirror_section(copy, *this, copy.html_part) : nullptr;
        text_part = copy.text_part ? mirror_section(copy, *this, copy.text_part) : nullptr;
        attachments.clear();
        for (int i = 0; i < copy.attachments.count; ++i)
            if (CrackedEmailSection* p = mirror_section(copy, *this, *copy.attachments.at(i)))
                attachments.add(p);
    }
    return *this;
}

void CrackedEmail::init()
{
    html_part = nullptr;
    text_part = nullptr;
    cracked = false;
    crack_failed = false;
}

void CrackedEmail::reset()
{
    // The pointers into the tree are dropped before the children they may point to are cleared.
    init();
    attachments.clear();
    headers.reset(0);
    body.clear();
    decoded.clear();
    type.clear();
    subtype.clear();
    boundary.clear();
    charset.clear();
    name.clear();
    disposition.clear();
    children.clear();
}

bool CrackedEmail::crack(const String& text)
{
    reset();
    // Empty text leaves cracked false. Text with errors also returns false at the end, but with
    // cracked and crack_failed both true and whatever could be read in place.
    if (text.length == 0)
        return false;
    cracked = true;
    int position = 0;
    if (!crack_at(text, position, nullptr, 0, lines_end_in_lf(text)))
        crack_failed = true;
    // Pointers are taken once the tree is complete, and after a failed parse too, so the parts
    // that were read can still be reached.
    sections_index();
    parts_find();
    return !crack_failed;
}

void CrackedEmail::parts_find()
{
    // The finders do not write on failure, so without this an old pointer would survive a search
    // that finds nothing.
    text_part = nullptr;
    html_part = nullptr;
    text_part_find(text_part);
    html_part_find(html_part);
}

void CrackedEmail::sections_index()
{
    attachments.clear();
    index_listed(*this, attachments);
}

CrackedEmailSection* CrackedEmail::section_at(int i) const
{
    CrackedEmailSection** p = attachments.get(i);
    return p ? *p : nullptr;
}

bool CrackedEmail::section_remove(CrackedEmailSection* target)
{
    // The root is the message itself and cannot be removed.
    if (!target || target == this)
        return false;
    // The part pointers may lie anywhere in the removed subtree.
    const bool html_inside = html_part && section_tree_holds(*target, html_part);
    // Both tests walk the subtree, so they must come before it is unlinked.
    const bool text_inside = text_part && section_tree_holds(*target, text_part);
    if (!section_unlink(target))
        return false;
    // No other section is chosen in its place: after its HTML part is removed the message counts
    // as having none until parts_find runs again.
    if (html_inside)
        html_part = nullptr;
    if (text_inside)
        text_part = nullptr;
    sections_index();
    return true;
}

bool CrackedEmail::has_nonempty_attachment() const
{
    for (int i = 0; i < attachments.count; ++i)
        if ((*attachments.at(i))->decoded.length > 0)
            return true;
    return false;
}

bool CrackedEmail::html_get(String* out) const
{
    // out may be null when the caller just asks whether there is an HTML part. The HTML comes as
    // its decoded bytes, in whatever charset they are.
    if (!html_part) {
        if (out)
            out->clear();
        return false;
    }
    if (out)
        *out = html_part->decoded;
    return true;
}

bool CrackedEmail::text_get(String& out) const
{
    if (!text_part) {
        out.clear();
        return false;
    }
    return text_part->body_text_get(out);
}

bool CrackedEmail::text_get_raw(String& out) const
{
    if (!text_part) {
        out.clear();
        return false;
    }
    // Hands out the decoded bytes without any charset conversion, unlike text_get, which gives
    // UTF-16.
    out = text_part->decoded;
    return true;
}

bool CrackedEmail::text_get_utf8(String& out) const
{
    return text_get(out) && wide_string_to_multibyte_in_place(out, CP_UTF8_CODEPAGE, "?", 0);
}

bool CrackedEmail::text_get_multibyte(String& out, int codepage) const
{
    if (!text_part) {
        out.clear();
        return false;
    }
    return text_part->body_text_get_multibyte(out, codepage);
}

bool CrackedEmail::has_text_content() const
{
    return text_part && text_part->body.length > 0;
}

int CrackedEmail::html_codepage() const
{
    return html_part ? html_part->section_codepage() : -1;
}

const char* CrackedEmail::html_charset() const
{
    if (!html_part)
        return nullptr;
    // Null means no HTML part, an empty string a part without a charset. The pointer belongs to
    // the section and must not be used after the section changes or goes.
    return html_part->charset.data ? html_part->charset.data : "";
}

String CrackedEmail::html_charset_effective() const
{
    if (!html_part)
        return String();
    String meta = html_meta_charset_get(html_part->decoded);
    return meta.length > 0 ? meta : html_part->charset;
}

bool CrackedEmail::html_get_wide(String& out) const
{
    if (!html_part) {
        out.clear();
        return false;
    }
    const String& html = html_part->decoded;
    const int own = html_part->section_codepage();
    // A header that names UTF-16 settles the matter: the bytes are taken over, swapped for
    // big-endian, and the document is not searched for a charset.
    if (own == CP_UTF16LE) {
        out = html;
        return true;
    }
    if (own == CP_UTF16BE) {
        out = html;
        out.byte_swap_w();
        return true;
    }
    int codepage = own;
    const int detected = document_codepage_detect(html);
    // A codepage detected in the document replaces the header's, unless the header says UTF-8 or
    // UTF-7. With windows-1251 detected, a header of windows-1252 gives way, but one of UTF-8
    // stays.
    if (detected != -1 && own != CP_UTF8_CODEPAGE && own != CP_UTF7_CODEPAGE)
        codepage = detected;
    // Both are read as windows-1252, so byte 0x93, for example, comes out as a curly quote.
    if (codepage == 28591 || codepage == CP_US_ASCII)
        codepage = CP_WINDOWS_1252;
    return string_to_wide(html, out, codepage);
}

bool CrackedEmail::html_part_base64() const
{
    return html_part && html_part->header_get("Content-Transfer-Encoding").equals_cstr_i("base64") &&
           !html_part->disposition.equals_cstr("attachment");
}

bool CrackedEmail::text_part_base64() const
{
    return text_part && text_part->header_get("Content-Transfer-Encoding").equals_cstr_i("base64") &&
           !text_part->disposition.equals_cstr("attachment");
}

void CrackedEmail::all_text_get(String& out, int options, String* charset_out) const
{
    // Only out is cleared. charset_out keeps the caller's value when no text section names a
    // charset.
    out.clear();
    all_text_collect(*this, out, options, charset_out);
}

void CrackedEmail::display_text_get(String& out) const
{
    if (html_part && !html_part->decoded.is_blank()) {
        html_to_text(html_part->decoded, out, -1, CP_UTF16LE, HTML_TO_TEXT_NO_WRAP, HTML_TO_TEXT_NO_LINK_TARGETS);
        // HTML that yields nothing but blanks, such as a page of images, falls through to the
        // plain text part; when there is none either, text_get empties out.
        if (has_non_blank_unit(out))
            return;
    }
    text_get(out);
}

// --- RFC 2231 ---

bool rfc2231_decode(const String& text, String& out)
{
    String charset, data;
    // Without both apostrophes the function returns false before out is touched.
    if (!extended_value_split(text, charset, data))
        return false;
    percent_decode(data);
    return multibyte_to_wide(data.data, data.length, out, charset.length > 0 ? charset_codepage(charset.data) : -1);
}

} // namespace kx
