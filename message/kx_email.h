#pragma once
// Email: the message that the program is about to send, or holds after
// sending. Every sender fills one (the compose window, the mass-mail engine,
// the automatic response, the SMTP server test, the crash report); the SMTP
// client asks it for its MIME text, its recipients and its envelope sender,
// signs it and records the delivery result on it.
//
// The build (mime_build) has two halves. This file's half writes the header
// block: the standard headers in a fixed order, then the extra headers, one
// line each through header_line_write. The other half, in
// kx_email_body.cpp, writes the top entity's Content-Type and the body tree
// (alternative, related, mixed, the zipped attachment) into the same stream.
// The build then makes every line break CR LF.
//
// Header values are written on one line, never broken by a value's own
// bytes: NUL, tab, CR and LF become blanks, and a header name that is not
// printable ASCII (or holds a colon) is dropped. Encoded words are at most
// 75 characters (RFC 2047); a line longer than 998 bytes (RFC 5322's limit)
// is folded at a blank.
//
// Threads: an Email belongs to one thread at a time (filled by its sender,
// then handed whole to the worker that builds and sends it); it has no lock.
// Message-IDs and boundary suffixes come from mime_random_next
// (kx_mime_random.h), which any thread may call.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "core/values/kx_var_containers.h"

#include <cstdint>
#include <memory>

namespace kx {

class FileCacheRef;
class MemoryStream;

// An image of the HTML body given in memory or as a cached file.
struct EmbeddedImage {
    String name;             // the file name used in the part's headers
    String* data = nullptr;  // the image bytes, or null
    bool owns_data = true;   // data is deleted with the entry
    // A counted reference to a cached image file, or none; released with the
    // last copy of the entry.
    std::shared_ptr<FileCacheRef> cached_file;
    String content_id; // without angle brackets; empty: the name serves

    EmbeddedImage() = default;
    // A copy owns a copy of owned data and borrows borrowed data.
    EmbeddedImage(const EmbeddedImage& other);
    EmbeddedImage& operator=(const EmbeddedImage& other);
    ~EmbeddedImage();
};

// An attachment given as data.
struct ConstructedAttachment {
    String name;       // the file name shown; a leading '|' marks a UTF-8 name
    String data;       // the bytes
    String content_id; // written as "Content-ID: " and the text when not empty
    String mime_type;  // empty: derived from the name's extension
    String charset;    // empty: derived for "text/" types
};

// Called with (status code, three integers, text, context); true asks to
// abandon the operation.
using EmailProgressCallback = bool (*)(int code, int a, int b, int c, const char* text, void* context);

// The placeholder domain of a Message-ID made without a sender domain. The
// SMTP client replaces its first occurrence in the built Message-ID header
// by the name of the server it sends through.
extern const char message_id_placeholder_domain[];
// The domain message_id_add uses for a raw message without one.
extern const char message_id_fallback_domain[];

// Values of Email::dsn_mode.
enum : uint32_t {
    DSN_FAILURES = 1,
    DSN_ALWAYS = 2,
    DSN_NEVER = 3,
};

// The tag of a live Email.
constexpr uint32_t EMAIL_TAG = 0xc2e8573a;

// Everything an Email holds but its liveness tag, in declaration order:
// Email::copy_from copies it whole. Texts are 8-bit unless marked "UTF-16".
struct EmailData {
    String attachment_folder;   // folder of the relative names of attachment_files
    String attachment_folder_w; // UTF-16; folder of attachment_files_w
    String attachment_files;    // file specification of files to attach
    String attachment_files_w;  // UTF-16; the same with UTF-16 names
    String bcc;
    String cc;
    // When not empty, every inline image part gets "Content-Location: " with
    // this base followed by the image's name.
    String content_location_base;
    bool transcript_on = false;
    Vector<Var> row_keys; // the mass-mail engine's database row key of each recipient
    // The mass-mail engine's delayed-retry state; the build does not read it.
    bool retry = false;
    DateTime retry_time;
    uint8_t engine_option = 0;
    uint32_t dsn_mode = DSN_FAILURES;
    List<EmbeddedImage> embedded_images;
    String error_brief;      // one line about the last failure
    String error_transcript; // the last failure's transcript lines
    uint32_t error_code = 0;
    Vector<ConstructedAttachment> constructed_attachments;
    String raw_mime; // a ready-made MIME text: the build copies it and does nothing else
    DateTime expires; // a valid date gives an "Expires" line
    bool allow_8bit_headers = false; // bytes 128-255 do not force encoded words
    String mass_mail_key;
    String from;
    String list_unsubscribe;
    String header_charset; // not empty: every header value is encoded in it
    String extra_headers;  // "Name: value" lines, written after the standard ones
    String embedded_files; // file specification of images the HTML refers to
    String embedded_folder;
    String html;
    String html_charset; // "(Auto)" from construction on
    bool embedded_names_safe = false;
    uint32_t html_encoding = 4; // numbered as text_encoding
    bool omit_cc_from_recipients = false;
    String message_id; // made on first use, then kept for every build
    bool message_id_on = true;
    int32_t index = -1; // the mass-mail engine's number of the message
    String prepared_path; // the mass-mail engine's ready-made file it came from
    String mime; // the built MIME text
    bool omit_to = false;
    // With no To text, the To line lists the recipients (a message sent to
    // many recipients alike).
    bool to_from_recipients = false;
    uint32_t bytes_sent = 0;
    String send_note;
    EmailProgressCallback progress_callback = nullptr;
    void* progress_context = nullptr;
    String disposition_notification_to;
    Vector<String> recipients; // envelope recipients
    Vector<uint8_t> recipient_flags;
    String reply_to;
    String envelope_sender; // MAIL FROM when not empty, else from
    String subject;
    uint32_t text_encoding = 4; // 1 7bit, 2 8bit, 3 base64, else quoted-printable
    String to;
    Vector<String> mass_mail_status;       // status words of the mass-mail engine
    Vector<String> mass_mail_status_texts; // and their second list
    String text;         // the plain-text body, in text_charset
    String text_charset; // empty: no charset parameter
    uint32_t text_enriched = 0; // 1: text/enriched
    uint32_t mass_mail_counter = 0;
    String zip_name;     // not empty: every attachment goes into one ZIP of this name
    String zip_password; // of that archive's entries; empty: none
    String saved_cc;
    String saved_bcc;
    bool force_alternative = false;
    bool force_related = false;
    bool no_connection_reuse = false;
    bool aborted = false;
    bool mass_mail_flag = false;
    uint32_t send_count = 0;
    String transcript; // only while transcript_on
    String log_line;
    String server_name;
    uint32_t server_address = 0; // IPv4, first octet in the most significant byte
    uint32_t last_reply_code = 0;
    String last_reply_text;
    uint32_t smime_status = 1;
    uint32_t connection_value = 0;
    Vector<String> merge_names;
    Vector<String> merge_kinds;
    Vector<String> merge_texts;
    String display_name;
    // Delivery (the SMTP client).
    bool direct_delivery = false; // deliver to the MX hosts of the recipient's domain
    bool direct_now = false;      // the current attempt is a direct one
    Vector<String> alt_recipients; // the envelope instead of recipients when the caller asks
    String refused_report;         // the refused recipients' details, when they were skipped
    uint32_t data_time_ms = 0;     // milliseconds from preparing the text to the server's answer
    uint32_t local_address = 0;    // IPv4 of the local end, first octet in the most significant byte
    uint32_t retry_deliveries = 0; // messages delivered by a retry on a configured server
    // The mass-mail engine's result state.
    uint32_t thread_ms = 0;            // worker milliseconds spent on the message
    bool split_copy = false;           // a one-recipient copy made for direct delivery: its result only counts
    bool release_after_result = false; // released once its result is recorded, whatever keeps others
};

class Email : public EmailData {
public:
    uint32_t tag = 0; // EMAIL_TAG while the object lives

    Email();
    ~Email();
    Email(const Email&) = delete;
    Email& operator=(const Email&) = delete;
    // A deep copy of every field of other (texts, lists, images, attachments,
    // the built text); this message stays its own live object.
    void copy_from(const Email& other);

    // True when email points at a live Email.
    static bool is_valid(const Email* email);

    // --- The build ---
    // mime_build when mime is empty; else true.
    bool mime_get();
    // The header block, then the body tree, then every line break made CR
    // LF. False only when an embedded image file cannot be read; mime is
    // then left as it was.
    bool mime_build();
    // The body half of the build (kx_email_body.cpp): the top entity's
    // Content-Type and the whole body tree, written into stream after the
    // header block. boundary_suffix ("_%08X.%08X") is appended to every
    // boundary of this build; the boundary counter starts at 0. False when
    // an embedded image file cannot be read (the transcript names it).
    bool mime_body_write(MemoryStream& stream, const String& boundary_suffix);
    // The header half of the build: the standard headers in their fixed
    // order (Reply-To, From, To, CC, BCC, Subject, Date, Message-ID,
    // MIME-Version, Expires, Disposition-Notification-To, List-Unsubscribe),
    // then the lines of extra_headers. Makes the Message-ID on first use.
    void header_block_write(MemoryStream& stream);

    // Writes one header line "name: value" CR LF. Nothing is written for an
    // empty or blank value, or a name that is empty or not printable ASCII
    // without blanks and colons. The value's NUL, tab, CR and LF bytes
    // become blanks. It is encoded (address by address, the addresses left
    // readable) in charset when force is set, when it holds a control byte,
    // or when it holds a byte from 128 up and allow_8bit is false; a
    // "Priority" value never is. A line longer than 998 bytes is folded.
    static void header_line_write(MemoryStream& stream, const char* name, const String& value, const char* charset,
                                  bool force, bool allow_8bit);
    // The List-Unsubscribe value: "<sender>" stands for the envelope
    // sender's address; a bare address gets "mailto:"; the result is
    // enclosed in angle brackets. Empty for an empty setting.
    String list_unsubscribe_value() const;
    // The Message-ID, made on first use from the sender's domain (or the
    // placeholder domain); empty when message_id_on is false.
    const String& message_id_get();

    // --- Part writers of the body (kx_email_body.cpp) ---
    void attachment_part_write(MemoryStream& stream, const String& name, const String& data, const String& boundary,
                               const String& content_id, const String& mime_type, const String& charset) const;
    void attachment_part_write_w(MemoryStream& stream, const String& name_w, const String& data,
                                 const String& boundary) const;
    // Encodes data in place; false, writing nothing, for a blank name or
    // empty data.
    bool inline_image_part_write(MemoryStream& stream, const String& name, String& data, const String& boundary,
                                 const String& content_id) const;
    void content_type_line_write(MemoryStream& stream, const String& name, const String& mime_type,
                                 const String& charset) const;

    // --- State ---
    // Sets raw_mime (empty text: empties it); with flag 1 an "X-DSN" value
    // of 1, 2 or 3 becomes dsn_mode. Empties mime.
    void raw_mime_set(const String& text, int flags);
    void copy_recipients_hide();
    void copy_recipients_restore();
    // Appends the addresses of cc (unless omit_cc_from_recipients) and bcc.
    void copy_recipients_collect(Container<String>& list) const;
    void recipients_add_text(const String& text);
    void recipients_add(const Vector<String>& list);
    // Adds one recipient unless the text is blank.
    void recipient_add(const String& text);
    void row_key_add(const Var& key) { row_keys.add(key); }
    bool has_recipients() const { return recipients.count > 0; }
    void recipient_add_w(const String& text_w);
    void to_set_w(const String& text_w);
    // Sets "To" inside raw_mime.
    void raw_to_set(const String& value);
    void raw_to_set_w(const String& value_w);
    String first_recipient_address() const;
    String first_recipient_decoded() const; // UTF-16
    String from_decoded() const;            // UTF-16
    String reply_to_decoded() const;        // UTF-16
    String envelope_sender_decoded() const; // UTF-16
    // envelope_sender when not empty, else from.
    const String& envelope_sender_text() const;
    String sender_domain() const;
    int text_codepage() const;
    String text_to_w() const;
    void text_set_w(const String& text_w);
    // The entry named name (ASCII case ignored), else a new one at the end.
    EmbeddedImage& embedded_image_add(const String& name);
    // The existing files of the three file specifications; problems as
    // text in errors.
    void attachment_files_resolve(Vector<String>& list, String& errors) const;
    void attachment_files_resolve_w(Vector<String>& list, String& errors) const;
    void embedded_files_resolve(Vector<String>& list, String& errors) const;
    void header_add(const char* name, const String& value);
    void references_set(const String& text);
    void transcript_append(const String& text);
    void transcript_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void log_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // False without a callback; true when aborted or the callback asks to
    // abandon (aborted is then set).
    bool progress_report(int code, int a, int b, int c, const char* text);
    void smtp_error_set(int code, const String& server_text, const char* brief);
    void smtp_reply_set(int code, const String& text);
    bool smtp_code_is_permanent() const;
    uint8_t recipient_flag_get(int i) const;
    void recipient_flag_set(int i, uint8_t value);
    void recipient_flags_set_all(uint8_t value);
    String server_address_text() const;
    const String* merge_text_get(const char* name) const;
};

// A reply code in 500..599.
bool smtp_code_is_permanent(int code);
// "Failures", "Always", "Never" for 1, 2, 3; null otherwise.
const char* dsn_mode_name(int mode);

// "<yyyymmddHHiiss.XXXXXXXXXXXXXXXX@domain>": the local time stamp and 64
// bits of mime_random_next.
String message_id_make(const char* domain);
// Gives a raw message a new Message-ID in the domain of its current one (or
// of its From address, or message_id_fallback_domain).
void message_id_add(String& raw_text);

} // namespace kx
