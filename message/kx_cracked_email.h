#pragma once
// MIME entity parsing: the text of a stored or downloaded message as a tree
// of entities.
//
// CrackedEmailSection is one entity: its header table, its Content-Type and
// Content-Disposition parameters, its body as sent and transfer-decoded, and
// its body parts. CrackedEmail is a whole message: the root entity plus the
// parts a reader shows (the HTML and the plain-text body) and the parts
// listed as attachments.
//
// The parser is tolerant: it never stops early on malformed mail. What went
// wrong goes into the entity's error_text and marks it (and every ancestor)
// failed; the tree holds whatever could be split, and callers use it.
// Entities are parsed in one pass over the message: boundary lines are
// compared in place and children are parsed from the same text, so an
// entity's exact bytes are text[start, end).
//
// Boundary lines are "--" + boundary at the start of a line, followed by
// nothing but "--" (the closing delimiter) and blanks up to the line break,
// as RFC 2046 has it: a line of a longer boundary that begins with a shorter
// one is not a delimiter of the shorter. Multiparts nested deeper than
// CRACK_MAX_DEPTH are kept as leaves, their content unsplit, so no message
// can exhaust the stack.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "message/kx_email_header.h"
#include "net/kx_ip_address.h"

namespace kx {

class Writer;
struct CrackedEmailImage;

// Levels of multipart nesting that are split; an entity below them is a leaf.
constexpr int CRACK_MAX_DEPTH = 100;

// Options of CrackedEmail::all_text_get.
enum : int {
    ALL_TEXT_NO_HTML = 1,  // leave the HTML bodies out
    ALL_TEXT_TO_ANSI = 4,  // UTF-7 and UTF-8 text converted to the ANSI code page
};

class CrackedEmailSection {
public:
    String body;        // as sent, still transfer-encoded; a multipart's preamble
    String decoded;     // body transfer-decoded, in the part's charset; exact capacity
    String header_text; // the header block as in the message, trimmed of blanks
    EmailHeaderTable headers;
    // Body parts in message order (the object form: each child keeps its
    // address while it is in the tree).
    Vector<CrackedEmailSection, false> children;
    String type;        // media type, lower-cased; empty without a usable Content-Type
    String subtype;     // lower-cased
    String boundary;    // as the message spells it, quotes removed
    String charset;     // lower-cased
    String name;        // file name, ANSI code page, encoded words decoded
    String filename_w;  // the same as UTF-16
    String disposition; // first Content-Disposition token, case as sent
    String report_type; // lower-cased
    String error_text;  // one CR LF-ended line per parse error
    int start = -1;     // first byte of the entity in the message text
    int end = -1;       // where its parent resumes
    bool modified = false;   // decoded was changed and must be re-encoded
    bool failed = false;     // this entity or a descendant had a parse error
    bool in_related = false; // a child of a multipart/related entity

    // Parses the entity at position in text (the whole message) with its
    // children; position is left where the parent resumes. parent_boundary:
    // the enclosing multipart's boundary, null for the root. Not failed.
    bool crack(const String& text, int& position, const char* parent_boundary);

    // decoded = body transfer-decoded (left empty when its memory cannot be
    // had); modified cleared.
    void body_decode();
    // Decodes text in place by this entity's Content-Transfer-Encoding:
    // base64, quoted-printable, uuencode / x-uuencode; anything else leaves
    // it as it is.
    void transfer_decode(String& text) const;
    // decoded as UTF-16: a byte-order mark decides (and stays, for UTF-16),
    // else the entity's charset. False when the conversion fails.
    bool body_text_get(String& out) const;
    // body_text_get converted to codepage, '?' for what it lacks.
    bool body_text_get_multibyte(String& out, int codepage) const;
    // The charset's code page; -1 when it is empty or unknown.
    int section_codepage() const;
    // type/subtype; empty when both are empty.
    String content_type_get() const;

    bool is_plain_text() const;
    bool is_text_body() const;
    bool is_listed_part() const;
    // 1 multipart/signed, 2 application/pkcs7-mime or x-pkcs7-mime, else 0.
    int smime_kind() const;

    // Depth-first, this entity first: the first plain-text (HTML) entity
    // that is not an attachment. False, found untouched, when there is none.
    bool text_part_find(CrackedEmailSection*& found);
    bool html_part_find(CrackedEmailSection*& found);
    // The first entity named smime.p7s (any case), depth-first; or null.
    CrackedEmailSection* smime_signature_find();
    // Removes target (with its subtree) from the child vector that holds it.
    bool section_unlink(CrackedEmailSection* target);

    // Header access over the entity's table.
    bool header_lookup(const char* name, String& out) const { return headers.lookup(name, out); }
    bool header_lookup_decoded(const char* name, String& out) const { return headers.lookup_decoded(name, out); }
    bool header_lookup_raw(const char* name, String& out) const { return headers.lookup_raw(name, out); }
    String header_get(const char* name) const { return headers.get(name); }
    String header_get_decoded(const char* name) const { return headers.get_decoded(name); }
    bool header_exists(const char* name) const { return headers.exists(name); }
    // A "List-Unsubscribe" header with a non-empty value.
    bool has_list_unsubscribe() const;
    // Content-Type set in the table (value) and in header_text.
    void content_type_header_set(const String& text);

    // --- Message fields: ready values read from the header table ---

    // The header's value read as a mail date (local time); false when the
    // header is absent or does not read.
    bool header_date_get(const char* name, DateTime& datetime) const;
    // "Date"; a null date with no time when it is absent or unreadable.
    DateTime date_get() const;
    bool date_sent_packed(PackedDateTime& packed) const;
    // The date after the first ';' of the first "Received" header, else a
    // readable "Date", else the "X-Date-Downloaded" value.
    bool received_date_get(DateTime& datetime) const;
    bool received_date_packed(PackedDateTime& packed) const;
    // The bare address of "From".
    String from_address() const;
    // "Reply-To" when not empty, else "From": UTF-16 (ANSI).
    String reply_address_get() const;
    String reply_address_get_ansi() const;
    // The decoded header encoded again for a header line.
    String from_get_encoded() const;
    String to_get_encoded() const;
    String cc_get_encoded() const;
    String reply_to_get_encoded() const;
    String subject_get_encoded() const;
    // The UTF-16 values of the null-terminated names, each non-empty one on
    // a line of its own, appended to out; returns out.
    String& headers_join_decoded(String& out, const char* name, ...) const __attribute__((sentinel));
    // The message ids of "References", without their angle brackets.
    void references_get(Container<String>& list) const;
    // The recipients of To and CC, each bare address once (ASCII case
    // ignored), leaving out the two given addresses (null or empty: none),
    // joined with "; " into out; returns out.
    String& reply_all_recipients(String& out, const String* leave_out_1, const String* leave_out_2) const;
    // The subject for a forward ("Fwd:", counting "Fwd[n]"), a reply ("Re:",
    // counting "Re[n]") and a read confirmation ("Confirm: "), UTF-16.
    String forward_subject() const;
    String reply_subject() const;
    String confirm_subject() const;
    // The first dotted IPv4 address of the "Received" headers; empty when
    // there is none.
    String received_ip_get() const;
    // Adds the addresses in brackets or parentheses of the "Received"
    // headers to list, each once; returns how many were added.
    int received_ips_collect(Vector<IP_Address>& list) const;

    // --- Attachment names ---

    // A bare file name, safe to create in any folder: the part's file name
    // (else type.subtype, "Unnamed.txt" at worst) reduced to its last
    // component without the characters file names may not hold.
    String attachment_filename() const;
    // The extension of name with (without) its dot; attachment_extension
    // falls back to the extension of the Content-Type.
    String attachment_extension_dot() const;
    String attachment_extension() const;
    // For an image part and an empty out: the extension of its subtype
    // (jpeg gives jpg); false, out unchanged, otherwise.
    bool image_extension_get(String& out) const;

    // --- Inline images (kx_inline_images.cpp) ---

    // An image part that is not an attachment.
    bool is_image_part() const;
    // Writes this entity and, depth-first, every image part below it to
    // temporary files and enters them in table under their file name and
    // their Content-ID.
    void images_table_add(HashTable<CrackedEmailImage, String>& table);

    // --- Editing and writing back (kx_message_edit.cpp) ---

    // decoded changed; modified set. The text is a C string: an empty one
    // appends (prepends) nothing.
    void body_append(const char* text);
    void body_prepend(const char* text);
    void body_set(const char* text);
    // body = decoded encoded by the entity's Content-Transfer-Encoding;
    // modified cleared.
    void body_encode();
    // The media type (type "/" subtype) set in the fields and the header,
    // the header's parameters kept; nothing without a '/'.
    void content_type_set(const char* type_text);
    // charset and the header's charset parameter set to utf-8.
    void charset_set_utf8();
    // Removes the attachments below this multipart (not below an
    // alternative or parallel one) whose extension is extension (null or
    // empty: every one); returns how many entities went.
    int attachments_strip(const char* extension);
    // The entity and its subtree as MIME text; false when a write failed.
    bool mime_write(Writer& writer);

protected:
    // crack at a nesting depth (the root is 0).
    // lf_only: the message's lines end in LF alone.
    bool crack_at(const String& text, int& position, const char* parent_boundary, int depth, bool lf_only);
    // Each reads its header's parameters; a file name it holds goes to
    // file_name (form 1) or, from an RFC 2231 form, to file_name_w (form 2).
    void content_type_parse(String& file_name, String& file_name_w, int& form);
    void disposition_parse(String& file_name, String& file_name_w, int& form);
};

// Whether p is root or lies below it. Only the live tree is read, so p may
// be a section that has already been freed.
bool section_tree_holds(const CrackedEmailSection& root, const CrackedEmailSection* p);

class CrackedEmail : public CrackedEmailSection {
public:
    CrackedEmailSection* html_part = nullptr; // into the tree, not owned
    CrackedEmailSection* text_part = nullptr; // into the tree, not owned
    Vector<CrackedEmailSection*> attachments; // into the tree, depth-first
    bool cracked = false;      // the last crack had a non-empty text
    bool crack_failed = false; // the last crack reported a failure

    CrackedEmail() { init(); }
    // The part pointers are rebuilt for the copied tree.
    CrackedEmail(const CrackedEmail& other);
    CrackedEmail& operator=(const CrackedEmail& other);

    void init();
    void reset();
    // Parses a whole message. False for an empty text or a failed parse (the
    // tree, the part pointers and the attachment list are built anyway).
    bool crack(const String& text);
    using CrackedEmailSection::crack;

    void sections_index();
    CrackedEmailSection* section_at(int i) const;
    bool section_remove(CrackedEmailSection* target);
    bool has_nonempty_attachment() const;

    // Copies the HTML part's decoded bytes (out may be null: only whether
    // there is one).
    bool html_get(String* out) const;
    bool text_get(String& out) const;
    bool text_get_raw(String& out) const;
    bool text_get_utf8(String& out) const;
    bool text_get_multibyte(String& out, int codepage) const;
    bool has_text_content() const;
    int html_codepage() const;
    const char* html_charset() const;
    String html_charset_effective() const;
    bool html_get_wide(String& out) const;
    bool html_part_base64() const;
    bool text_part_base64() const;

    // The text bodies of the whole message, each on its own line
    // (ALL_TEXT_* options); charset_out, when given, the last counted
    // charset.
    void all_text_get(String& out, int options, String* charset_out) const;
    // UTF-16: the HTML body as text when it holds any, else text_get.
    void display_text_get(String& out) const;

    // --- Inline images (kx_inline_images.cpp) ---

    // Writes the inline images to temporary files, points the HTML's cid:
    // references at them and takes the referenced parts out of the tree.
    void images_collect();
    // An image part the HTML shows: not the text or HTML part, disposition
    // "inline", or no disposition and beside HTML in a multipart/related.
    bool is_inline_image(const CrackedEmailSection* section) const;
    // section is a child of a multipart/related (at or below container)
    // that also holds text/html or multipart/alternative.
    bool related_html_child(const CrackedEmailSection* section, const CrackedEmailSection* container) const;
    // Takes the inline images out of the tree; returns how many.
    int inline_images_remove();

    // --- Editing and writing back (kx_message_edit.cpp) ---
    // Each is false when the part it edits is missing.

    bool text_append(const char* text);
    bool text_prepend(const char* text);
    bool text_set(const char* text);
    bool html_append(const char* text);
    bool html_prepend(const char* text);
    bool html_set(const char* text);
    bool text_part_remove();
    bool html_part_remove();
    // The text part made the HTML part holding html (and the other way
    // round); the converted entity, null without the part.
    CrackedEmailSection* text_part_to_html(const char* html);
    CrackedEmailSection* html_part_to_text(const char* text);
    bool convert_to_html();
    bool convert_to_text();
    // Section form, then the attachment list rebuilt when something went.
    int attachments_strip(const char* extension);
    // Removes the smime.p7s part; a multipart/signed root becomes
    // multipart/mixed.
    bool smime_signature_remove();
    // The whole tree as MIME text into out (its old content replaced).
    bool mime_text_build(String& out);

private:
    void parts_find();
};

// RFC 2231 value (charset'language'percent-encoded) to UTF-16; false, out
// unchanged, without the two apostrophes.
bool rfc2231_decode(const String& text, String& out);

} // namespace kx
