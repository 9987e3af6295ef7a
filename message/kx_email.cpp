/*
 * Holds the state of one outgoing mail (senders, recipients, attachment lists, progress, SMTP
 * result) and turns it into a header block. header_block_write chooses the charset and the order
 * of the lines; the address and text fields then pass through header_line_write, which flattens
 * the value to one line, encodes what needs it and folds the result. Lines stored by header_add
 * come back through extra_headers_each and take the same route. raw_mime_set and the pair that
 * hides and restores CC and BCC also clear mime. The constructor and destructor keep a
 * process-wide registry of live objects, which is_valid consults under its lock.
 */
#include "message/kx_email.h"

#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_encoded_words.h"
#include "message/kx_mime_random.h"

#include "core/runtime/kx_never_destroyed.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/threads/kx_thread_lock.h"
#include "core/time/kx_date_text.h"
#include "files/io/kx_file_cache.h"
#include "files/paths/kx_file_spec.h"
#include "system/text/kx_codepage_names.h"

#include <cstdarg>
#include <cstring>
#include <unordered_set>

namespace kx {

// ".invalid" is reserved (RFC 2606), so neither can name a real host.
const char message_id_placeholder_domain[] = "smtp-server.invalid";
const char message_id_fallback_domain[] = "local-message.invalid";

namespace {

// RFC 5322 §2.1.1: a line holds at most 998 characters before its CR LF.
constexpr int k_line_limit = 998;

// The live Emails, for Email::is_valid. A pointer alone cannot show that
// the memory behind it still holds an Email, so each object registers
// itself while it lives.
struct LiveEmails {
    // Guards set, and is also held while an Email's tag is written or compared, so is_valid sees
    // the two change together.
    CriticalSection lock;
    std::unordered_set<const Email*> set;
};

// The registry is built on the first call, so an Email constructed during static initialisation of
// another source file already finds it ready.
LiveEmails& live_emails()
{
    static NeverDestroyed<LiveEmails> live;
    return live.get();
}

// A null s gives an empty String.
String text_of(const char* s)
{
    String out;
    if (s)
        out.set(s, KX_ALL);
    return out;
}

void trim_blanks(String& s)
{
    s.trim_right_of(" \t\r\n");
    s.trim_left_of(" \t\r\n");
}

// A field name of RFC 5322 §3.6.8: printable ASCII without the colon. A
// blank, a line break or a control would let the name break the line.
bool header_name_is_sound(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 33 || c > 126 || c == ':')
            return false;
    }
    return true;
}

// One piece of a value between addresses, as encoded words. Blanks and
// commas at its ends stay outside the words: an encoded comma is no longer
// a list separator, so "a@x, b@y" would reach the recipients as one
// garbled address.
void piece_encode_append(String& out, const char* p, int n, const char* charset)
{
    // For " Bob, " a stops at 1 and b at 4, so " " and ", " are copied as they are and only "Bob"
    // becomes encoded words. In a piece of nothing but blanks and commas a reaches n and b stays
    // there: the first append writes it all and the last one writes nothing.
    int a = 0;
    while (a < n && (p[a] == ' ' || p[a] == ','))
        ++a;
    int b = n;
    while (b > a && (p[b - 1] == ' ' || p[b - 1] == ','))
        --b;
    out.append_bytes(p, a);
    if (b > a) {
        String words;
        words.set(p + a, b - a);
        header_encode_words(words, charset);
        out.append(words);
    }
    out.append_bytes(p + b, n - b);
}

// The value written address by address: the addresses (with the blanks,
// angle brackets and semicolons around them) as they are, the text between
// them as encoded words, cut at every ';'.
void value_encode_by_address(String& out, const String& value, const char* charset)
{
    const char* v = value.data;
    const int n = value.length;
    int pos = 0;
    while (pos < n) {
        // Both spans start at n, so without a further address the whole rest is text and the loop
        // ends after this round. In "Bob <b@x>; Al" the address covers 5 to 7 and the span widens
        // to 3 up to 11: "Bob" is encoded, " <b@x>; " is copied, and the next round starts at
        // "Al".
        int start = pos;
        int end = -1;
        int span_start = n;
        int span_end = n;
        // An at sign inside a quoted display name is not an address.
        if (address_find(v, n, start, &end, ADDRESS_FIND_QUOTES) && start >= pos && end >= start) {
            span_start = start;
            span_end = end + 1;
            // strchr also matches the terminating NUL, so a NUL byte beside an address would be
            // taken into the span. header_line_write has turned NULs into blanks before the value
            // gets here.
            while (span_start > pos && std::strchr(" <;", v[span_start - 1]))
                --span_start;
            while (span_end < n && std::strchr(" >;", v[span_end]))
                ++span_end;
        }
        int a = pos;
        for (int i = pos; i < span_start; ++i) {
            if (v[i] == ';') {
                piece_encode_append(out, v + a, i - a, charset);
                out.append_bytes(";", 1);
                a = i + 1;
            }
        }
        piece_encode_append(out, v + a, span_start - a, charset);
        out.append_bytes(v + span_start, span_end - span_start);
        // The test end >= start makes span_end lie beyond pos, so every round moves forward.
        pos = span_end;
    }
}

// Folds a header line (without its CR LF) that passes 998 bytes: CR LF goes
// in before a blank, which then begins the continuation line (RFC 5322
// §2.2.3). A run without blanks that is longer than the limit cannot be
// folded and is left as it is.
void line_fold_append(String& out, const String& line)
{
    const char* p = line.data;
    const int n = line.length;
    int start = 0;
    while (n - start > k_line_limit) {
        int cut = -1;
        // A blank at exactly start + 998 still leaves a line of 998 characters, hence the
        // inclusive start. The search stops before start itself: after a fold that position holds
        // the blank that begins the continuation line, and cutting there again would never
        // advance.
        for (int k = start + k_line_limit; k > start; --k) {
            if (p[k] == ' ' || p[k] == '\t') {
                cut = k;
                break;
            }
        }
        if (cut < 0) {
            // No blank lies within the limit, so the line is cut at the first one after it: too
            // long, but as short as its text allows.
            for (int k = start + k_line_limit + 1; k < n; ++k) {
                if (p[k] == ' ' || p[k] == '\t') {
                    cut = k;
                    break;
                }
            }
        }
        if (cut < 0)
            break;
        out.append_bytes(p + start, cut - start);
        out.append_bytes("\r\n", 2);
        start = cut;
    }
    out.append_bytes(p + start, n - start);
}

// The lines of extra_headers as (name, value) pairs. A line that begins
// with a blank continues the header before it (a folded References value),
// empty lines between them included: read alone, it would be lost or, worse,
// start a header of its own.
template <class Fn>
void extra_headers_each(const String& text, Fn fn)
{
    String name;
    String value;
    bool have = false;
    // A header is handed to fn only when the next one begins or the text ends, because
    // continuation lines may still add to its value. "References: <a>" followed by " <b>" gives
    // one call with the value "<a> <b>".
    auto flush = [&]() {
        if (have)
            fn(name, value);
        have = false;
    };
    int pos = 0;
    while (pos < text.length) {
        int next = text.find_next_line(pos, 128);
        int end = next;
        while (end > pos && (text.data[end - 1] == '\r' || text.data[end - 1] == '\n'))
            --end;
        String line;
        line.set(text.data + pos, end - pos);
        // Must be read before trim_blanks, which removes the leading blank that marks a
        // continuation.
        const bool continues = line.length > 0 && (line.data[0] == ' ' || line.data[0] == '\t');
        // Should next not lie beyond pos, the rest is skipped, so the loop ends in any case.
        pos = next > pos ? next : text.length;
        trim_blanks(line);
        if (line.length == 0)
            continue;
        if (continues && have) {
            value.append_bytes(" ", 1);
            value.append(line);
            continue;
        }
        flush();
        const int colon = line.find_char(':');
        if (colon < 0)
            continue;
        name.set(line.data, colon);
        value.set(line.data + colon + 1, line.length - colon - 1);
        value.trim_left_of(" \t");
        have = true;
    }
    flush();
}

} // namespace

// --- EmbeddedImage ---

EmbeddedImage::EmbeddedImage(const EmbeddedImage& other)
    : name(other.name), owns_data(other.owns_data), cached_file(other.cached_file), content_id(other.content_id)
{
    // Owned data is cloned, so each object deletes its own String. Data that is not owned is
    // shared by pointer and has to outlive both objects.
    if (other.data)
        data = other.owns_data ? new String(*other.data) : other.data;
}

EmbeddedImage& EmbeddedImage::operator=(const EmbeddedImage& other)
{
    if (this == &other)
        return *this;
    // The clone is made before the old data is deleted, so an allocation that throws leaves this
    // object as it was.
    String* copy = other.data && other.owns_data ? new String(*other.data) : other.data;
    if (owns_data)
        delete data;
    data = copy;
    owns_data = other.owns_data;
    name = other.name;
    cached_file = other.cached_file;
    content_id = other.content_id;
    return *this;
}

EmbeddedImage::~EmbeddedImage()
{
    if (owns_data)
        delete data;
}

// --- Construction and state ---

Email::Email()
{
    html_charset.set("(Auto)", KX_ALL);
    LiveEmails& live = live_emails();
    CriticalSectionGuard guard(live.lock);
    live.set.insert(this);
    // Set while the lock is still held, so no other thread can find the object registered but
    // without its tag.
    tag = EMAIL_TAG;
}

// Assigns only the EmailData part. The registration goes by address, so both objects stay
// registered as they were.
void Email::copy_from(const Email& other)
{
    if (&other != this)
        static_cast<EmailData&>(*this) = other;
}

Email::~Email()
{
    LiveEmails& live = live_emails();
    CriticalSectionGuard guard(live.lock);
    live.set.erase(this);
    tag = 0;
}

bool Email::is_valid(const Email* email)
{
    if (!email)
        return false;
    LiveEmails& live = live_emails();
    CriticalSectionGuard guard(live.lock);
    // The set is asked first, and the tag is read only for an address found there, so a stale
    // pointer is never dereferenced. The answer is good for the moment of the call: once the lock
    // is released, another thread may destroy the object.
    return live.set.count(email) > 0 && email->tag == EMAIL_TAG;
}

void Email::raw_mime_set(const String& text, int flags)
{
    if (text.length > 0) {
        raw_mime = text;
        int mode = 0;
        // Only with bit 1 of flags may the message choose its own mode through "X-DSN". A value of
        // 2 is taken over, while 7 or a missing header leaves dsn_mode as it was.
        if ((flags & 1) && raw_header_int_get(text, "X-DSN", mode) && mode >= 1 && mode <= 3)
            dsn_mode = static_cast<uint32_t>(mode);
    } else {
        raw_mime.clear();
    }
    mime.clear();
}

// Moves cc and bcc aside until copy_recipients_restore. A block written in between has neither
// line, since header_line_write skips blank values. Restore before hiding again: both fields are
// empty by then, and a second call would put those empty values in place of the saved ones.
void Email::copy_recipients_hide()
{
    saved_cc.take(cc);
    saved_bcc.take(bcc);
    cc.clear();
    bcc.clear();
    mime.clear();
}

void Email::copy_recipients_restore()
{
    cc.take(saved_cc);
    bcc.take(saved_bcc);
    saved_cc.clear();
    saved_bcc.clear();
    mime.clear();
}

void Email::copy_recipients_collect(Container<String>& list) const
{
    // omit_cc_from_recipients affects cc alone; the bcc addresses are collected in either case.
    if (!omit_cc_from_recipients)
        address_list_split(cc, list);
    address_list_split(bcc, list);
}

void Email::recipients_add_text(const String& text)
{
    Vector<String> parts;
    address_list_split(text, parts);
    recipients_add(parts);
}

void Email::recipients_add(const Vector<String>& list)
{
    for (int i = 0; i < list.count; ++i)
        if (!list.at(i)->is_blank())
            recipients.add(*list.at(i));
}

void Email::recipient_add(const String& text)
{
    if (!text.is_blank())
        recipients.add(text);
}

// The list holds the encoded form of the text, which first_recipient_decoded turns back into
// UTF-16.
void Email::recipient_add_w(const String& text_w)
{
    String encoded;
    rfc2047_encode(text_w, encoded);
    if (!encoded.is_blank())
        recipients.add(encoded);
}

void Email::to_set_w(const String& text_w) { rfc2047_encode(text_w, to); }

void Email::raw_to_set(const String& value) { raw_header_set(raw_mime, "To", value, 0); }

void Email::raw_to_set_w(const String& value_w) { raw_header_to_set_w(raw_mime, value_w); }

String Email::first_recipient_address() const
{
    return recipients.count > 0 ? email_address_of(*recipients.at(0)) : String();
}

String Email::first_recipient_decoded() const
{
    String out;
    if (recipients.count > 0)
        header_decode_w(*recipients.at(0), out);
    return out;
}

String Email::from_decoded() const
{
    String out;
    header_decode_w(from, out);
    return out;
}

String Email::reply_to_decoded() const
{
    String out;
    header_decode_w(reply_to, out);
    return out;
}

String Email::envelope_sender_decoded() const
{
    String out;
    header_decode_w(envelope_sender, out);
    return out;
}

// Here the envelope sender comes first and From is the fallback; sender_domain prefers them the
// other way round.
const String& Email::envelope_sender_text() const { return envelope_sender.length > 0 ? envelope_sender : from; }

String Email::sender_domain() const
{
    return email_address_domain(from.is_blank() ? envelope_sender : from);
}

int Email::text_codepage() const { return charset_codepage(text_charset.data ? text_charset.data : ""); }

String Email::text_to_w() const
{
    String out;
    string_to_wide(text, out, text_codepage());
    return out;
}

void Email::text_set_w(const String& text_w) { wide_string_to_multibyte(text_w, text, text_codepage(), "?", 0); }

// Names are unique without regard to case: asking again for a known name returns the entry made
// the first time, with whatever it already holds.
EmbeddedImage& Email::embedded_image_add(const String& name)
{
    IterState s;
    for (EmbeddedImage* image = embedded_images.iter_first(s); image; image = embedded_images.iter_next(s))
        if (image->name.equals_i(name))
            return *image;
    EmbeddedImage* image = embedded_images.append_slot();
    image->name = name;
    return *image;
}

void Email::attachment_files_resolve(Vector<String>& list, String& errors) const
{
    file_spec_resolve(attachment_files.data ? attachment_files.data : "", list, attachment_folder, &errors, nullptr,
                      0);
}

void Email::attachment_files_resolve_w(Vector<String>& list, String& errors) const
{
    file_spec_resolve_w(attachment_files_w.length > 0 ? attachment_files_w.data_w() : u"", list, attachment_folder_w,
                        &errors, nullptr, 0);
}

void Email::embedded_files_resolve(Vector<String>& list, String& errors) const
{
    Vector<String> found;
    file_spec_resolve(embedded_files.data ? embedded_files.data : "", found, embedded_folder, &errors, nullptr, 0);
    // The file name becomes the part's Content-ID, so two files of one name
    // (in different folders) would give the HTML two images for one id.
    // Safe names are Content-IDs of their own for every file (a second file
    // of a name is named by its path's hash, as html_local_images_to_cid
    // named its reference): there only the same file twice is dropped.
    list.clear();
    Vector<String> names;
    for (int i = 0; i < found.count; ++i) {
        // With "a/logo.png" and "b/LOGO.png" both names reduce to the bare file name and compare
        // equal, so the second file is dropped and the first stays. With embedded_names_safe the
        // whole paths are compared and both are kept. The list receives the full path in either
        // case.
        String name = *found.at(i);
        if (!embedded_names_safe)
            name.strip_dir_part();
        bool repeated = false;
        for (int k = 0; k < names.count && !repeated; ++k)
            repeated = names.at(k)->equals_i(name);
        if (repeated)
            continue;
        names.add(name);
        list.add(*found.at(i));
    }
}

void Email::header_add(const char* name, const String& value)
{
    // The separator goes in front of the new line, not after it, so extra_headers may end without
    // a line break, and text that already ends in one gets no second.
    if (extra_headers.length > 0 && !extra_headers.ends_with_any_of("\r\n"))
        extra_headers.append_bytes("\r\n", 2);
    // A line break in the value is kept only as a fold: a line of its own
    // would start a header that the caller never asked for.
    String folded = value;
    header_value_fold(folded);
    extra_headers.append_cstr(name);
    extra_headers.append_bytes(": ", 2);
    extra_headers.append(folded);
}

void Email::references_set(const String& text)
{
    String value = text;
    header_value_fold(value);
    header_add("References", value);
}

void Email::transcript_append(const String& text)
{
    if (!transcript_on)
        return;
    transcript.append(text);
    if (text.length > 0 && !text.ends_with_any_of("\r\n"))
        transcript.append_bytes("\r\n", 2);
}

// Unlike transcript_append this adds no line end, so the format has to bring its own.
void Email::transcript_printf(const char* format, ...)
{
    if (!transcript_on)
        return;
    va_list args;
    va_start(args, format);
    transcript.append_vformat(format, args);
    va_end(args);
}

void Email::log_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_line.append_vformat(format, args);
    va_end(args);
}

// True means stop. Once the callback has asked for that, aborted stays set and later calls answer
// true without calling it again. Without a callback the answer is false.
bool Email::progress_report(int code, int a, int b, int c, const char* text)
{
    if (!progress_callback)
        return false;
    if (aborted)
        return true;
    if (progress_callback(code, a, b, c, text, progress_context)) {
        aborted = true;
        return true;
    }
    return false;
}

void Email::smtp_error_set(int code, const String& server_text, const char* brief)
{
    error_code = static_cast<uint32_t>(code);
    // Forgets the last reply, so smtp_code_is_permanent answers false until smtp_reply_set is
    // called; set the reply after the error, not before. For the same reason server_text must not
    // be last_reply_text itself, which is emptied before server_text is read.
    last_reply_code = 0;
    last_reply_text.clear();
    if (brief && *brief)
        error_brief.set(brief, KX_ALL);
    else
        error_brief = server_text;
    error_brief.join_lines();
    error_brief.strip_first_char('>');
    // Code 0 with no text resets the error. Code 550 with "No such user" gives ">SMTP Error 550:",
    // a line break and the server's text.
    if (code == 0 && server_text.length == 0) {
        error_transcript.clear();
    } else {
        error_transcript.format(">SMTP Error %d:\r\n", code);
        error_transcript.append(server_text);
    }
}

void Email::smtp_reply_set(int code, const String& text)
{
    last_reply_code = static_cast<uint32_t>(code);
    last_reply_text = text;
}

bool smtp_code_is_permanent(int code) { return code >= 500 && code <= 599; }

// The kx:: is needed: inside the class the member's name hides the free function, and the member
// takes no argument.
bool Email::smtp_code_is_permanent() const { return kx::smtp_code_is_permanent(static_cast<int>(last_reply_code)); }

uint8_t Email::recipient_flag_get(int i) const
{
    // An index beyond the list reads as 0, the same value recipient_flag_set pads with, so a flag
    // never set and a padded one look alike.
    return i >= 0 && i < recipient_flags.count ? *recipient_flags.at(i) : 0;
}

void Email::recipient_flag_set(int i, uint8_t value)
{
    if (i < 0)
        return;
    // Setting index 3 in an empty list first adds four zeros, then the last of them is
    // overwritten.
    while (recipient_flags.count <= i)
        recipient_flags.add(static_cast<uint8_t>(0));
    *recipient_flags.at(i) = value;
}

void Email::recipient_flags_set_all(uint8_t value)
{
    recipient_flags.clear();
    for (int i = 0; i < recipients.count; ++i)
        recipient_flags.add(value);
}

String Email::server_address_text() const
{
    String out;
    if (server_address != 0)
        out.format("%d.%d.%d.%d", static_cast<int>(server_address >> 24), static_cast<int>((server_address >> 16) & 255),
                   static_cast<int>((server_address >> 8) & 255), static_cast<int>(server_address & 255));
    return out;
}

const String* Email::merge_text_get(const char* name) const
{
    // merge_names and merge_texts are matched by index. The first name that is equal, case
    // included, decides; null comes back when its text is missing or no name fits. The pointer
    // leads into merge_texts, so the caller must not delete it.
    for (int i = 0; i < merge_names.count; ++i)
        if (merge_names.at(i)->equals_cstr(name))
            return i < merge_texts.count ? merge_texts.at(i) : nullptr;
    return nullptr;
}

// Null for a value outside the three modes, so test the result before using it as text.
const char* dsn_mode_name(int mode)
{
    switch (mode) {
    case DSN_FAILURES:
        return "Failures";
    case DSN_ALWAYS:
        return "Always";
    case DSN_NEVER:
        return "Never";
    default:
        return nullptr;
    }
}

// --- Message-ID ---

String message_id_make(const char* domain)
{
    String stamp;
    now_format(stamp, "yymmddHHiiss");
    // One 64-bit draw in two halves: the source never repeats a whole draw
    // within a process, which two separate 32-bit halves could not promise.
    const uint64_t v = mime_random_next();
    String out;
    // %08X keeps the leading zeros, so each half fills eight digits and two different draws cannot
    // print alike. Without the padding the halves 1 and 23 would read the same as 12 and 3.
    out.format("<%s.%08X%08X@%s>", stamp.data ? stamp.data : "", static_cast<unsigned>(v >> 32),
               static_cast<unsigned>(v & 0xffffffffu), domain ? domain : "");
    return out;
}

void message_id_add(String& raw_text)
{
    // The domain of a Message-ID already present is kept, and only the part before it is made
    // anew. The domain of From comes next, then the fixed fallback.
    String domain = email_address_domain(raw_header_value(raw_text, "Message-ID"));
    if (domain.is_blank())
        domain = email_address_domain(raw_header_value(raw_text, "From"));
    if (domain.is_blank())
        domain.set(message_id_fallback_domain, KX_ALL);
    raw_header_set(raw_text, "Message-ID", message_id_make(domain.data), 0);
}

const String& Email::message_id_get()
{
    static const NeverDestroyed<String> none;
    if (!message_id_on)
        return none.get();
    // Made on first use and then kept, so the header block and later callers see the same id as
    // long as message_id is not changed.
    if (message_id.length == 0) {
        String domain = sender_domain();
        // sender_domain turns to envelope_sender only when from is blank; this covers a from that
        // has text but yields no domain.
        if (domain.is_blank())
            domain = email_address_domain(envelope_sender);
        if (domain.is_blank())
            domain.set(message_id_placeholder_domain, KX_ALL);
        message_id = message_id_make(domain.data);
    }
    return message_id;
}

// --- Header block ---

String Email::list_unsubscribe_value() const
{
    String value;
    if (list_unsubscribe.equals_cstr_i("<sender>"))
        value = email_address_of(envelope_sender_text());
    else
        value = list_unsubscribe;
    trim_blanks(value);
    if (value.length == 0)
        return value;
    if (value.data[0] == '<' && value.data[value.length - 1] == '>')
        return value;
    // address is a scratch copy. "a@x" and "mailto:a@x" both end as "<mailto:a@x>". Whatever is
    // not a bare address, such as a web URL or a mailto: with parameters, leaves value untouched
    // and only gains the angle brackets.
    String address = value;
    if (address.starts_with_cstr_i("mailto:"))
        address.remove_first(7);
    if (is_bare_email_address(address)) {
        value.set("mailto:", KX_ALL);
        value.append(address);
    }
    value.enclose_chars('<', '>');
    return value;
}

namespace {

// The charset of encoded words is a token (RFC 2047 §2); anything else in a
// configured name (a line break, a '?') would break the word or the line.
String charset_token(const char* charset)
{
    // Unfit characters are dropped one by one, so "utf-8" followed by a line break still gives
    // "utf-8". The default applies only when nothing is left.
    String out;
    for (const char* p = charset ? charset : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c > 32 && c < 127 && !std::strchr("()<>@,;:\\\"/[]?=", c))
            out.append_bytes(p, 1);
    }
    if (out.length == 0)
        out.set("windows-1252", KX_ALL);
    return out;
}

} // namespace

void Email::header_line_write(MemoryStream& stream, const char* name, const String& value, const char* charset,
                              bool force, bool allow_8bit)
{
    if (value.is_blank() || !header_name_is_sound(name))
        return;
    // Works on a copy in which line breaks, tabs and NULs become blanks, so the value cannot start
    // a line of its own. Folds put in by header_add vanish here too; line_fold_append sets new
    // ones where the length calls for them.
    String v = value;
    bool needs_encoding = force;
    for (int i = 0; i < v.length; ++i) {
        char& c = v.data[i];
        if (c == 0 || c == '\t' || c == '\r' || c == '\n')
            c = ' ';
        // Where char is signed, a byte such as 0xE9 would compare as negative and pass for a
        // control character, forcing encoding even with allow_8bit.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || (u >= 128 && !allow_8bit))
            needs_encoding = true;
    }
    String line = text_of(name);
    line.append_bytes(": ", 2);
    // A "Priority" value is written plain even when force is set. In the other branch the
    // temporary from charset_token lives until the call has returned, so passing its data pointer
    // is valid.
    if (!needs_encoding || line.starts_with_cstr_i("Priority:"))
        line.append(v);
    else
        value_encode_by_address(line, v, charset_token(charset).data);
    String folded;
    line_fold_append(folded, line);
    folded.append_bytes("\r\n", 2);
    stream.write(folded.data, folded.length);
}

// No empty line ends the block, so the caller can add further headers before the body.
void Email::header_block_write(MemoryStream& stream)
{
    const char* charset;
    bool force;
    // A configured charset encodes the text of every value, plain ASCII included. Otherwise the
    // ANSI code page's name is used, and only values that need it are encoded.
    if (header_charset.length > 0) {
        charset = header_charset.data;
        force = true;
    } else {
        charset = ansi_codepage_name();
        if (!charset || !*charset)
            charset = "windows-1252";
        force = false;
    }
    const bool eight = allow_8bit_headers;
    header_line_write(stream, "Reply-To", reply_to, charset, force, eight);
    header_line_write(stream, "From", from, charset, force, eight);
    if (!omit_to) {
        // Recipients a@x and b@y give "a@x, b@y". A To that was set takes precedence over the
        // list.
        if (to_from_recipients && to.is_blank()) {
            String all;
            for (int i = 0; i < recipients.count; ++i) {
                if (i > 0)
                    all.append_bytes(", ", 2);
                all.append(*recipients.at(i));
            }
            header_line_write(stream, "To", all, charset, force, eight);
        } else {
            header_line_write(stream, "To", to, charset, force, eight);
        }
    }
    header_line_write(stream, "CC", cc, charset, force, eight);
    header_line_write(stream, "BCC", bcc, charset, force, eight);
    header_line_write(stream, "Subject", subject, charset, force, eight);
    // A Date among the extra headers is written with them at the end; adding one here as well
    // would give the message two.
    if (!raw_header_exists(extra_headers, "Date")) {
        String date;
        rfc2822_date_now(date);
        stream.write_strs("Date: ", date.data ? date.data : "", "\r\n", nullptr);
    }
    if (message_id_on)
        header_line_write(stream, "Message-ID", message_id_get(), charset, force, eight);
    stream.write_strs("MIME-Version: 1.0\r\n", nullptr);
    if (!expires.date.is_invalid()) {
        // A copy, so that filling in midnight for a missing time leaves expires itself unchanged.
        DateTime when = expires;
        if (when.time.is_invalid())
            when.time = Time{0, 0, 0};
        String text;
        when.format(text, "dd M yy HH:ii:ss b");
        stream.write_strs("Expires: ", text.data ? text.data : "", "\r\n", nullptr);
    }
    header_line_write(stream, "Disposition-Notification-To", disposition_notification_to, charset, force, eight);
    header_line_write(stream, "List-Unsubscribe", list_unsubscribe_value(), charset, force, eight);
    // header_line_write checks these lines as well: a line that starts with its colon has an empty
    // name and is dropped, as is a header without a value.
    extra_headers_each(extra_headers, [&](const String& name, const String& value) {
        header_line_write(stream, name.data ? name.data : "", value, charset, force, eight);
    });
}

} // namespace kx
