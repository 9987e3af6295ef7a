/*
 * Builds the summary record of one message and converts it to and from its 432-byte file form.
 * EmailSummary::fill parses the text and cuts the decoded headers to their fields through
 * summary_text_copy. It resets the whole record first, so the file name and colour must be set
 * after it, as MessageStore does. to_bytes and read_bytes mirror each other offset by offset, and
 * a change to one needs the same change in the other.
 */
#include "client/store/email_summary.h"

#include "message/kx_cracked_email.h"

#include <bit>
#include <cstring>

namespace ostrel {

using namespace kx;

const char* const MESSAGE_COLOUR_NAMES[MESSAGE_COLOUR_COUNT] = {
    "Default", "White", "Black", "Grey", "Red",  "Green",  "Blue", "Yellow",
    "Cyan",    "Magneta", "Orange", "Brown", "Pink", "Purple", "Teal", "Dark Blue",
};

uint32_t message_colour_value(int index)
{
    // Index for index with MESSAGE_COLOUR_NAMES. Red is the low byte, so 0x0000FF is red and
    // 0xFF0000 blue.
    static constexpr uint32_t values[MESSAGE_COLOUR_COUNT] = {
        MESSAGE_NO_COLOUR, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x0000FF, 0x008000, 0xFF0000, 0x00FFFF,
        0xE0E000,          0xFF00FF, 0x00A5FF, 0x0060C0, 0x6E00FF, 0xF020A0, 0x808000, 0x800000,
    };
    // A colour byte read from a file can hold up to 255, which would index past the table.
    if (index < 0 || index >= MESSAGE_COLOUR_COUNT)
        return MESSAGE_NO_COLOUR;
    return values[index];
}

namespace {

void put_u32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get_u32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would reach the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// On a little-endian machine the units' bytes are already in file order.
constexpr bool k_little_endian = std::endian::native == std::endian::little;

void put_units(uint8_t* p, const char16_t* units, int n)
{
    if constexpr (k_little_endian) {
        std::memcpy(p, units, static_cast<size_t>(n) * 2);
        return;
    }
    for (int i = 0; i < n; ++i) {
        p[2 * i] = static_cast<uint8_t>(units[i]);
        p[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
}

void get_units(const uint8_t* p, char16_t* units, int n)
{
    if constexpr (k_little_endian) {
        std::memcpy(units, p, static_cast<size_t>(n) * 2);
        return;
    }
    for (int i = 0; i < n; ++i)
        units[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
}

String units_text(const char16_t* field, int units)
{
    // Bounded by the field size, because a record read from a file may lack the terminating zero.
    int n = 0;
    while (n < units && field[n] != 0)
        ++n;
    String out;
    out.set_w(field, n);
    return out;
}

bool name_is_smime_part(const CrackedEmailSection& section)
{
    // Signature and encryption wrappers do not count as attachments in fill.
    const String& name = section.name;
    return name.equals_cstr_i("smime.p7s") || name.equals_cstr_i("smime.p7m");
}

} // namespace

void summary_text_copy(char16_t* field, int units, const String& text_w)
{
    // String lengths count bytes, two to a unit.
    const int n = text_w.length / 2;
    const char16_t* src = text_w.data_w();
    const int keep_max = units - 1;
    if (n <= keep_max) {
        if (n > 0)
            std::memcpy(field, src, static_cast<size_t>(n) * 2);
        field[n] = 0;
        return;
    }
    // With 60 units, a 59-unit text fits whole, while a 60-unit one keeps 56 units, three dots and
    // the zero at index 59. The field must have at least 4 units, or this goes negative.
    const int keep = keep_max - 3;
    std::memcpy(field, src, static_cast<size_t>(keep) * 2);
    field[keep] = u'.';
    field[keep + 1] = u'.';
    field[keep + 2] = u'.';
    field[keep_max] = 0;
}

bool text_starts_with_header_line(const String& text)
{
    if (text.length <= 0)
        return false;
    for (int i = 0; i < text.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text.data[i]);
        if (c == ':')
            return true;
        // A space or line end before the colon ends the search: "Subject: x" passes, "Hello world"
        // fails at its space.
        if (c < 33 || c > 126)
            return false;
    }
    return false;
}

void EmailSummary::fill(const String& text)
{
    *this = EmailSummary();
    // The store calls fill before it encrypts the text, so this is the plain length, not that of
    // an encrypted file.
    size = static_cast<uint32_t>(text.length);
    CrackedEmail email;
    email.crack(text);

    for (int i = 0; i < email.attachments.count; ++i) {
        const CrackedEmailSection* part = *email.attachments.at(i);
        // A null section counts as an attachment too; one hit settles the flag.
        if (!part || !name_is_smime_part(*part)) {
            flags |= SUMMARY_ATTACHMENT;
            break;
        }
    }

    email.date_sent_packed(sent);
    email.received_date_packed(received);
    // Month 0 marks a missing date, and either date stands in for the other. With both missing
    // they stay zero, and the store then gives received the current time or the file's write time.
    if (received.date.month == 0)
        received = sent;
    else if (sent.date.month == 0)
        sent = received;

    summary_text_copy(from, SUMMARY_FROM_UNITS, email.header_get_decoded("From"));
    String to_w = email.header_get_decoded("To");
    const int n = to_w.length / 2;
    const char16_t* u = to_w.data_w();
    if (n >= 2 && u[0] == u'<' && u[n - 1] == u'>' && to_w.count_char_w(u'<') == 1)
        to_w.keep_range_w(1, n - 2);
    summary_text_copy(to, SUMMARY_TO_UNITS, to_w);
    summary_text_copy(subject, SUMMARY_SUBJECT_UNITS, email.header_get_decoded("Subject"));
}

void EmailSummary::file_name_set(const String& path)
{
    int start = path.length;
    while (start > 0 && path.data[start - 1] != '/' && path.data[start - 1] != '\\')
        --start;
    int n = path.length - start;
    if (n > SUMMARY_FILE_NAME_BYTES - 1)
        n = SUMMARY_FILE_NAME_BYTES - 1;
    // Clearing the whole field removes the tail of a longer earlier name and supplies the
    // terminating zero.
    std::memset(file_name, 0, sizeof file_name);
    if (n > 0)
        std::memcpy(file_name, path.data + start, static_cast<size_t>(n));
}

String EmailSummary::from_text() const { return units_text(from, SUMMARY_FROM_UNITS); }
String EmailSummary::to_text() const { return units_text(to, SUMMARY_TO_UNITS); }
String EmailSummary::subject_text() const { return units_text(subject, SUMMARY_SUBJECT_UNITS); }

String EmailSummary::file_name_text() const
{
    String out;
    out.set(file_name, static_cast<int>(strnlen(file_name, SUMMARY_FILE_NAME_BYTES)));
    return out;
}

void EmailSummary::to_set(const String& text_w) { summary_text_copy(to, SUMMARY_TO_UNITS, text_w); }

void EmailSummary::to_bytes(uint8_t out[SUMMARY_BYTES]) const
{
    put_u32(out, flags);
    put_u32(out + 4, size);
    received.to_bytes(out + 8);
    sent.to_bytes(out + 16);
    // Each offset is the previous one plus the field's bytes: 24 + 70 * 2 = 164, 164 + 60 * 2 =
    // 284, 284 + 64 * 2 = 412. Resizing a field moves all that follow it, here and in read_bytes.
    put_units(out + 24, from, SUMMARY_FROM_UNITS);
    put_units(out + 164, to, SUMMARY_TO_UNITS);
    put_units(out + 284, subject, SUMMARY_SUBJECT_UNITS);
    std::memcpy(out + 412, file_name, SUMMARY_FILE_NAME_BYTES);
    out[428] = colour;
    // Callers pass uninitialised buffers, so the spare bytes are set here too.
    out[429] = out[430] = out[431] = 0;
}

EmailSummary EmailSummary::from_bytes(const uint8_t in[SUMMARY_BYTES])
{
    EmailSummary s;
    s.read_bytes(in);
    return s;
}

// Fills an existing record in place and checks nothing; summaries_load validates the file names
// afterwards.
void EmailSummary::read_bytes(const uint8_t in[SUMMARY_BYTES])
{
    EmailSummary& s = *this;
    s.flags = get_u32(in);
    s.size = get_u32(in + 4);
    s.received = PackedDateTime::from_bytes(in + 8);
    s.sent = PackedDateTime::from_bytes(in + 16);
    get_units(in + 24, s.from, SUMMARY_FROM_UNITS);
    get_units(in + 164, s.to, SUMMARY_TO_UNITS);
    get_units(in + 284, s.subject, SUMMARY_SUBJECT_UNITS);
    std::memcpy(s.file_name, in + 412, SUMMARY_FILE_NAME_BYTES);
    s.colour = in[428];
}

} // namespace ostrel
