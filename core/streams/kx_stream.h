#pragma once
// Byte streams: every stream of the program is read through Reader and
// written through Writer. MemoryStream keeps its bytes in a String; files
// and sockets implement the same interfaces.
//
// The typed operations (line reading, length-prefixed texts, byte-order
// marks) are non-virtual and use only the virtual ones, so they work on any
// implementation. Positions and sizes are signed 64-bit byte counts, so a
// file past 4 GiB is read and positioned like any other; the byte count of
// one read or write is an int (a String holds at most 2 GiB).
//
// A stream that cannot step back (a socket) implements read, read_some,
// read_cstr (read_cstr_bytewise) and read_cstr_w (read_cstr_w_unitwise);
// its seeking operations keep the defaults, which refuse.
//
// Lengths read from a stream are never trusted: a length-prefixed read
// fails, without allocating, when the stream holds fewer bytes than it
// claims or the length passes the caller's limit, grows its text only as
// data arrives when the stream cannot tell its size, and fails with false
// when the memory cannot be had.

#include "core/string/kx_string.h"

#include <cstdarg>
#include <cstdint>

namespace kx {

class MemoryStream;

// Encoding codes given by byte-order-mark detection.
enum : int {
    ENCODING_ASCII = 1,
    ENCODING_UNICODE_LE = 2,
    ENCODING_UNICODE_BE = 3,
    ENCODING_UTF8 = 4,
};

class Reader {
public:
    virtual ~Reader() = default;

    // Reads exactly n bytes.
    virtual bool read(void* buf, int n) = 0;
    // Reads up to n bytes; returns how many.
    virtual int read_some(void* buf, int n) { return read_some_via_read(buf, n); }
    virtual bool read_cstr(String& out);
    virtual bool read_cstr_w(String& out);
    virtual bool peek_u8_to(uint8_t& out);
    virtual bool peek_u16_to(uint16_t& out);
    virtual uint8_t peek_u8();
    virtual uint16_t peek_u16();
    virtual uint8_t last_u8();
    virtual uint16_t last_u16();
    virtual bool seek_by(int64_t) { return false; }
    virtual int64_t tell() { return 0; }
    virtual bool seek_to(int64_t) { return false; }
    virtual bool seek_from_end(int64_t) { return false; }
    virtual bool more() { return false; }
    // The bytes readable at the position without a copy, for a stream that
    // holds them (its whole content, or a buffer it read ahead, refilled
    // here when used up): null and avail 0 at the end, on a failure, or when
    // the stream holds none (then read_some is the way). read_consume(n)
    // takes n of them.
    virtual const uint8_t* read_view(int& avail)
    {
        avail = 0;
        return nullptr;
    }
    virtual void read_consume(int) {}

    int read_some_via_read(void* buf, int n);
    bool read_cstr_bytewise(String& out);
    bool read_cstr_w_unitwise(String& out);

    int read_bom();
    bool match_cstr(const char* s);
    bool read_at(void* buf, int n, int64_t pos);
    bool read_line(String& out);
    bool read_line_w(String& out);
    bool read_line_w_swapped(String& out);
    int read_blanks(String& out);
    bool skip_char(uint8_t c);
    bool skip_char_w(uint16_t c);
    bool skip_past_semicolon();
    bool read_append(String* s, int n);
    uint8_t get_u8();
    bool read_u16_swapped(uint16_t& v);
    bool read_until_char(uint8_t c, String& out);
    bool read_until_gt_unquoted(String& out);
    char read_until_any_of(const char* set, String& out);
    // Length-prefixed texts: a length of 8, 16 or 32 bits (varlen: 16, or
    // 0xFFFF and then 32), then the bytes. False when the length passes
    // max_bytes or the bytes the stream still holds, when the bytes cannot
    // all be read, or when the memory for them cannot be had (never the
    // out-of-memory report); a length of 0 gives an empty text.
    bool read_string8(String& out, int max_bytes = KX_ALL);
    bool read_string16(String& out, int max_bytes = KX_ALL);
    bool read_string32(String& out, int max_bytes = KX_ALL);
    bool read_string_varlen(String& out, int max_bytes = KX_ALL);
    // n bytes into out (n >= 1), on the same terms; out is freed on failure.
    bool read_string_bytes(String& out, int n);
    int read_rest(String& out);
    bool read_through_cstr(const char* end, String& out);

    // Bytes between the position and the end, or -1 when the stream cannot tell.
    int64_t bytes_left();

    // --- Scanning: kx_scanner.cpp ---
    // out is emptied; an ASCII letter or '_' at the position, then every
    // identifier character (the _or_dash form: and '-') after it.
    bool read_identifier(String& out);
    bool read_identifier_or_dash(String& out);

private:
    bool read_line_units(String& out, int unit, uint16_t lf, uint16_t cr);
};

class Writer {
public:
    virtual ~Writer() = default;

    // True when all n bytes were taken.
    virtual bool write(const void* p, int n) = 0;

    bool write_cstr_w(const char16_t* p, int n);
    bool write_strs(const char* first, ...);
    bool write_strs_w(const char16_t* first, ...);
    // Two zero-terminated UTF-16 texts one after the other, without their
    // zeros; a null one is skipped.
    bool write_wstr2(const char16_t* a, const char16_t* b);
    // Formatted texts longer than 65,535 units are cut.
    bool printf(const char* format, ...);
    bool vprintf(const char* format, va_list args);
    bool printf_w(const char16_t* format, ...);
    bool vprintf_w(const char16_t* format, va_list args);
    bool write_hex32(uint32_t v);
    bool write_string8(const void* p, int n);
    bool write_string16(const void* p, int n);
    bool write_string32(const void* p, int n);
    bool write_string_varlen(const void* p, int n);
    bool write_fill(uint8_t c, int n);
    bool write_buffer_if_full(MemoryStream& buf);
};

class MemoryStream : public Reader, public Writer {
public:
    // 64-bit like every stream position; the data is a String, so a
    // successful seek never takes it past int range.
    int64_t position = 0;
    String data; // its length is the stream's length

    MemoryStream() = default;

    bool read(void* buf, int n) override;
    int read_some(void* buf, int n) override;
    bool peek_u8_to(uint8_t& out) override;
    bool peek_u16_to(uint16_t& out) override;
    uint8_t last_u8() override;
    bool seek_by(int64_t delta) override;
    int64_t tell() override { return position; }
    bool seek_to(int64_t p) override;
    bool seek_from_end(int64_t k) override;
    bool more() override { return position >= 0 && position < data.length; }
    const uint8_t* read_view(int& avail) override;
    void read_consume(int n) override { position += n; }

    bool write(const void* p, int n) override;

    char* write_room(int n);
    void write_cstr2(const char* a, const char* b);
    void write_label_w(const char16_t* text);
    void clear();
    void reset();
    void truncate();
    void trim_trailing_spaces();
    void set_data(String& s);
    void take_from(MemoryStream& other);
    bool read_line(String& out);
    bool read_line_trimmed(String& out);
    bool skip_line();
    bool skip_blanks();
    bool skip_to_digit();
    int count_line_breaks_before();
    bool end_line();
    void end_line_if_needed();
    void end_paragraph();
    bool end_with_blank_line();
    int skip_blanks_count();

    // --- Scanning: kx_scanner.cpp (flags and patterns in core/search/kx_scanner.h) ---
    // Each recognises text at the position and moves past it; one that fails
    // leaves the position where it was, unless core/search/kx_scanner.h says
    // otherwise.
    bool match_char(uint8_t c);
    bool match_text(const char* s);
    bool match_text_i(const char* s);
    bool match_bytes(const char* p, int n, int (*compare)(const char* a, const char* b, int n));
    bool match_line_break();
    bool match_any_of(const char* set);
    bool match_word_i(const char* s);
    bool match_word_i_entry(const char* s);
    bool match_keyword_function();
    bool match_keyword_function_entry();
    char take_digit();
    bool read_number_text(String& out, bool allow_minus);
    bool read_int(int& v, bool allow_minus);
    bool read_decimal_text(String& out);
    bool read_double(double& v);
    bool read_delimited(uint8_t open, uint8_t close, String& out, int flags);
    bool read_quoted(uint8_t q, String& out);
    bool scan_until(const char* marker, String* before, int flags);
    bool match_pattern(String& out, const char* pattern);
    // The bytes of s (zero bytes too); an empty s is false. In
    // kx_name_value_list.cpp, whose words may be any bytes.
    bool match_string(const String& s);

private:
    struct PatternWalk;
    bool match_pattern_run(PatternWalk& walk, String& out);
    bool match_pattern_element(PatternWalk& walk, String& out);
    int remaining() const
    {
        return position >= 0 && position < data.length ? data.length - static_cast<int>(position) : 0;
    }
    // Length of the line at the position, its break included.
    int line_length(bool& ended) const;
};

int text_skip_bom(const char*& p);
const char* encoding_name(int code);

} // namespace kx
