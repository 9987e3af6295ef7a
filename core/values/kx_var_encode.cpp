// Var: the binary value encoding. Each value is one code byte followed by
// its payload; numbers are little-endian whatever the machine, texts carry
// a length of 8, 16 or 32 bits chosen by their size.
//
//   code  read back as            payload
//    0    null                    -
//    1-3  string (tag 12)         u8 / u16 / u32 length, then the bytes
//    5 6  boolean false / true    -
//    7    character               1 byte
//    8    byte                    1 byte
//    9 10 small integers          2 bytes
//   11 12 integer, unsigned       4 bytes
//   13 14 64-bit integers         8 bytes
//   15    small rational          IEEE single
//   16    rational                IEEE double
//   17    date                    i16 year, u8 month, u8 day
//   18    time                    u8 hour, minute, second
//   19    date/time               i16 year, u8 month, day, hour, minute, second
//   20    IP address              4 bytes
//   22    ternary                 1 byte
//   23-25 string (UTF-16 bytes)   u8 / u16 / u32 length in bytes, then the bytes
//   4, 21, 26 and above: no value, reading fails.
//
// Lengths read from the input are never trusted: the text readers refuse a
// length beyond the caller's limit or the bytes the stream still holds, grow
// only as data arrives when it cannot tell, and fail when the memory cannot
// be had. The encoding has no nested values, so its reading needs no depth
// limit.

#include "core/values/kx_var.h"

#include "core/streams/kx_stream.h"

#include <cstring>

namespace kx {

namespace {

// --- Little-endian fields ---

void put_le(uint8_t* out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t get_le(const uint8_t* in, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return v;
}

// The code byte and an n-byte little-endian value in one write.
bool write_code_value(Writer& w, int code, uint64_t v, int n)
{
    uint8_t buf[9];
    buf[0] = static_cast<uint8_t>(code);
    put_le(buf + 1, v, n);
    return w.write(buf, 1 + n);
}

uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t double_bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// --- Writers, by tag; code is the entry's number ---

using WriteFn = bool (*)(Var& v, Writer& w, int code);

struct VarWriterEntry {
    int code;
    WriteFn write;
};

bool write_code_only(Var&, Writer& w, int code) { return write_code_value(w, code, 0, 0); }

bool write_boolean(Var& v, Writer& w, int code) { return write_code_value(w, code + (v.as_bool() ? 1 : 0), 0, 0); }

bool write_character(Var& v, Writer& w, int code)
{
    return write_code_value(w, code, static_cast<uint8_t>(v.as_character()), 1);
}

bool write_byte(Var& v, Writer& w, int code) { return write_code_value(w, code, v.as_byte(), 1); }

bool write_small(Var& v, Writer& w, int code) { return write_code_value(w, code, static_cast<uint16_t>(v.as_small()), 2); }

bool write_int(Var& v, Writer& w, int code) { return write_code_value(w, code, static_cast<uint32_t>(v.as_int()), 4); }

bool write_unsigned(Var& v, Writer& w, int code) { return write_code_value(w, code, v.as_unsigned(), 4); }

bool write_int64(Var& v, Writer& w, int code) { return write_code_value(w, code, static_cast<uint64_t>(v.as_int64()), 8); }

bool write_uint64(Var& v, Writer& w, int code) { return write_code_value(w, code, v.as_uint64(), 8); }

bool write_float(Var& v, Writer& w, int code) { return write_code_value(w, code, float_bits(v.as_float()), 4); }

bool write_double(Var& v, Writer& w, int code) { return write_code_value(w, code, double_bits(v.as_double()), 8); }

bool write_ip(Var& v, Writer& w, int code) { return write_code_value(w, code, v.as_ip(), 4); }

// The text member with a length field as wide as its size needs: code for
// fewer than 256 bytes, code + 1 up to 65,535, code + 2 above.
bool write_text(Var& v, Writer& w, int code)
{
    const String& s = v.string_ref();
    if (s.length < 256)
        return write_code_value(w, code, 0, 0) && w.write_string8(s.data, s.length);
    if (s.length > 65535)
        return write_code_value(w, code + 2, 0, 0) && w.write_string32(s.data, s.length);
    return write_code_value(w, code + 1, 0, 0) && w.write_string16(s.data, s.length);
}

// Fields are written as their low bits: a missing time gives 255 in each
// of its bytes, which reads back as no valid time.
void put_ymd(uint8_t* out, const Date& d)
{
    put_le(out, static_cast<uint32_t>(d.year), 2);
    out[2] = static_cast<uint8_t>(d.month);
    out[3] = static_cast<uint8_t>(d.day);
}

void put_hms(uint8_t* out, const Time& t)
{
    out[0] = static_cast<uint8_t>(t.hour);
    out[1] = static_cast<uint8_t>(t.minute);
    out[2] = static_cast<uint8_t>(t.second);
}

bool write_date(Var& v, Writer& w, int code)
{
    uint8_t buf[5] = {static_cast<uint8_t>(code)};
    put_ymd(buf + 1, v.date_ref().date);
    return w.write(buf, sizeof buf);
}

bool write_datetime(Var& v, Writer& w, int code)
{
    const DateTime& dt = v.as_datetime_ref();
    uint8_t buf[8] = {static_cast<uint8_t>(code)};
    put_ymd(buf + 1, dt.date);
    put_hms(buf + 5, dt.time);
    return w.write(buf, sizeof buf);
}

bool write_time(Var& v, Writer& w, int code)
{
    uint8_t buf[4] = {static_cast<uint8_t>(code)};
    put_hms(buf + 1, v.time_ref());
    return w.write(buf, sizeof buf);
}

// Indexed by tag.
const VarWriterEntry var_writer_entry[] = {
    {0, write_code_only},  // null
    {5, write_boolean},    // 5 false, 6 true
    {7, write_character},  //
    {8, write_byte},       //
    {9, write_small},      // small integer
    {10, write_small},     // unsigned small integer
    {11, write_int},       //
    {12, write_unsigned},  //
    {13, write_int64},     //
    {14, write_uint64},    //
    {15, write_float},     //
    {16, write_double},    //
    {1, write_text},       // string: 1, 2 or 3
    {17, write_date},      //
    {19, write_datetime},  //
    {18, write_time},      //
    {20, write_ip},        //
    {22, write_byte},      // ternary
    {23, write_text},      // wide string: 23, 24 or 25
};

// --- Readers, by code; tag is the entry's number ---

// max_text: the most bytes a text payload may have.
using ReadFn = bool (*)(Var& v, Reader& r, int tag, int max_text);

struct VarReaderEntry {
    int tag;
    ReadFn read;
};

bool read_fixed(Reader& r, uint8_t* buf, int n) { return r.read(buf, n); }

bool read_null(Var& v, Reader&, int, int)
{
    v.clear();
    return true;
}

bool read_false(Var& v, Reader&, int, int)
{
    v.set_bool(0);
    return true;
}

bool read_true(Var& v, Reader&, int, int)
{
    v.set_bool(1);
    return true;
}

bool read_text8(Var& v, Reader& r, int, int max_text) { return r.read_string8(v.set_string_empty(), max_text); }

bool read_text16(Var& v, Reader& r, int, int max_text) { return r.read_string16(v.set_string_empty(), max_text); }

bool read_text32(Var& v, Reader& r, int, int max_text) { return r.read_string32(v.set_string_empty(), max_text); }

// An integer kind of n bytes, zero-extended; extend_integer then gives the
// signed kinds their sign.
template <int N>
bool read_integer(Var& v, Reader& r, int tag, int)
{
    uint8_t buf[N];
    if (!read_fixed(r, buf, N))
        return false;
    v.tag = tag;
    v.storage = VAR_STORE_INTEGER;
    v.integer = static_cast<int64_t>(get_le(buf, N));
    v.extend_integer();
    return true;
}

bool read_float(Var& v, Reader& r, int, int)
{
    uint8_t buf[4];
    if (!read_fixed(r, buf, 4))
        return false;
    const auto u = static_cast<uint32_t>(get_le(buf, 4));
    float f;
    std::memcpy(&f, &u, sizeof f);
    v.set_small_rational(f);
    return true;
}

bool read_double(Var& v, Reader& r, int, int)
{
    uint8_t buf[8];
    if (!read_fixed(r, buf, 8))
        return false;
    const uint64_t u = get_le(buf, 8);
    double d;
    std::memcpy(&d, &u, sizeof d);
    v.set_double(d);
    return true;
}

int year_of(const uint8_t* in) { return static_cast<int16_t>(static_cast<uint16_t>(get_le(in, 2))); }

bool read_date(Var& v, Reader& r, int, int)
{
    uint8_t buf[4];
    if (!read_fixed(r, buf, 4))
        return false;
    v.set_date_ymd(year_of(buf), buf[2], buf[3]);
    return true;
}

bool read_time(Var& v, Reader& r, int, int)
{
    uint8_t buf[3];
    if (!read_fixed(r, buf, 3))
        return false;
    v.set_time_hms(buf[0], buf[1], buf[2]);
    return true;
}

bool read_datetime(Var& v, Reader& r, int, int)
{
    uint8_t buf[7];
    if (!read_fixed(r, buf, 7))
        return false;
    v.set_datetime_fields(year_of(buf), buf[2], buf[3], buf[4], buf[5], buf[6]);
    return true;
}

// Indexed by code; the codes without a value have no function.
const VarReaderEntry var_reader_entry[] = {
    {VAR_NULL, read_null},                // 0
    {VAR_STRING, read_text8},             // 1
    {VAR_STRING, read_text16},            // 2
    {VAR_STRING, read_text32},            // 3
    {VAR_NULL, nullptr},                  // 4
    {VAR_BOOLEAN, read_false},            // 5
    {VAR_BOOLEAN, read_true},             // 6
    {VAR_CHARACTER, read_integer<1>},     // 7
    {VAR_BYTE, read_integer<1>},          // 8
    {VAR_SMALL_INT, read_integer<2>},     // 9
    {VAR_UNSIGNED_SMALL, read_integer<2>}, // 10
    {VAR_INT, read_integer<4>},           // 11
    {VAR_UNSIGNED, read_integer<4>},      // 12
    {VAR_INT64, read_integer<8>},         // 13
    {VAR_UINT64, read_integer<8>},        // 14
    {VAR_SMALL_RATIONAL, read_float},     // 15
    {VAR_RATIONAL, read_double},          // 16
    {VAR_DATE, read_date},                // 17
    {VAR_TIME, read_time},                // 18
    {VAR_DATETIME, read_datetime},        // 19
    {VAR_IP, read_integer<4>},            // 20
    {VAR_NULL, nullptr},                  // 21
    {VAR_TERNARY, read_integer<1>},       // 22 (the byte as read)
    {VAR_STRING, read_text8},             // 23
    {VAR_STRING, read_text16},            // 24
    {VAR_STRING, read_text32},            // 25
    {VAR_NULL, nullptr},                  // 26
};

constexpr int k_writer_entries = sizeof var_writer_entry / sizeof var_writer_entry[0];
constexpr int k_reader_entries = sizeof var_reader_entry / sizeof var_reader_entry[0];

} // namespace

bool Var::write(Writer& w)
{
    if (tag < 0 || tag >= k_writer_entries || !var_writer_entry[tag].write)
        return false;
    return var_writer_entry[tag].write(*this, w, var_writer_entry[tag].code);
}

bool Var::read(Reader& r, int max_text)
{
    uint8_t code;
    if (!r.read(&code, 1) || code >= k_reader_entries || !var_reader_entry[code].read)
        return false;
    return var_reader_entry[code].read(*this, r, var_reader_entry[code].tag, max_text);
}

} // namespace kx
