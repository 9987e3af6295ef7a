#pragma once
// Var: the variant value. One value of nineteen kinds (null, boolean, the
// integer widths, two rationals, text, dates and times, an IPv4 address, a
// three-valued truth, wide text) that can be read back as any other kind.
// Settings serializers, name=value lists, database fields, merge-language
// variables, control values and table cells all travel as Vars.
//
// The tag says the kind; the storage says which member holds the value:
//
//   tag  name                      storage   code written
//    0   "null"                    none      0
//    1   "boolean"                 integer   5 false, 6 true
//    2   "character"               integer   7   (signed 8-bit, sign-extended)
//    3   "byte"                    integer   8   (unsigned 8-bit)
//    4   "small integer"           integer   9   (signed 16-bit, sign-extended)
//    5   "unsigned small integer"  integer   10
//    6   "integer"                 integer   11  (signed 32-bit, sign-extended)
//    7   "unsigned integer"        integer   12
//    8   "large integer"           integer   13
//    9   "unsigned large integer"  integer   14  (same 64 bits)
//   10   "small rational"          rational  15  (a float, widened)
//   11   "rational"                rational  16
//   12   "string"                  text      1, 2 or 3 (u8, u16, u32 length)
//   13   "date"                    datetime  17  (time: none)
//   14   "date/time"               datetime  19
//   15   "time"                    datetime  18  (date: empty)
//   16   "IP address"              integer   20  (32-bit, zero-extended)
//   17   "ternary"                 integer   22  (0 false, 1 unknown, 2 true)
//   18   "wide string"             text      23, 24 or 25 (UTF-16 bytes)
//
// Every conversion is total: a value read as a kind it cannot express gives
// 0, an empty text or an empty date. Setting a value changes the tag, the
// storage and the one member that holds it; the others keep what they held,
// so the text member doubles as the scratch buffer in which string_ref
// builds the text form of a non-text value. Integer arithmetic works on the
// whole 64-bit member whatever the tag's width, and wraps.
//
// A Var carries no lock: its owner serialises access.

#include "core/time/kx_date.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Reader;
class Writer;

// Kinds.
enum : int32_t {
    VAR_NULL = 0,
    VAR_BOOLEAN = 1,
    VAR_CHARACTER = 2,
    VAR_BYTE = 3,
    VAR_SMALL_INT = 4,
    VAR_UNSIGNED_SMALL = 5,
    VAR_INT = 6,
    VAR_UNSIGNED = 7,
    VAR_INT64 = 8,
    VAR_UINT64 = 9,
    VAR_SMALL_RATIONAL = 10,
    VAR_RATIONAL = 11,
    VAR_STRING = 12,
    VAR_DATE = 13,
    VAR_DATETIME = 14,
    VAR_TIME = 15,
    VAR_IP = 16,
    VAR_TERNARY = 17,
    VAR_WIDE_STRING = 18,
};

// Which member holds the value.
enum : int32_t {
    VAR_STORE_NONE = 0,
    VAR_STORE_INTEGER = 1,
    VAR_STORE_RATIONAL = 2,
    VAR_STORE_TEXT = 3,
    VAR_STORE_DATETIME = 4,
};

// Comparison operators of Var::compare and int64_compare_op.
enum : int {
    VAR_OP_EQ = 1, // "="
    VAR_OP_NE = 2, // "!="
    VAR_OP_LE = 3, // "<=" (also written "=<")
    VAR_OP_GE = 4, // ">=" (also written "=>")
    VAR_OP_LT = 5, // "<"
    VAR_OP_GT = 6, // ">"
};

class Var {
public:
    int32_t tag = VAR_NULL;
    int32_t storage = VAR_STORE_NONE;
    int64_t integer = 0; // every integer kind, boolean, IP address, ternary
    double rational = 0; // both rational kinds
    String text;         // the text kinds; otherwise the cache of the text form
    DateTime datetime;   // the date kinds

    // --- Construction: kx_var.cpp ---
    Var() = default; // null
    explicit Var(bool b);
    explicit Var(int v);      // tag 6
    explicit Var(float v);    // tag 10, kept as a double
    explicit Var(double v);   // tag 11
    explicit Var(const char* s);
    explicit Var(const String& s);
    Var(const Var&) = default;
    Var(Var&&) = default;
    Var& operator=(const Var&) = default;
    Var& operator=(Var&&) = default;
    ~Var() = default;

    // Null: tag and storage 0, the text freed.
    void clear();

    // --- Setters: kx_var.cpp ---
    // Each sets the tag and storage of its kind and returns the member that
    // now holds the value.
    int64_t& set_bool(uint8_t b); // the byte as given: any non-zero is true
    int64_t& set_character(int8_t c);
    int64_t& set_byte(uint8_t b);
    int64_t& set_small_int(int16_t v);
    int64_t& set_unsigned_small(uint16_t v);
    int64_t& set_int(int32_t v);
    int64_t& set_unsigned(uint32_t v);
    int64_t& set_int64(int64_t v);
    int64_t& set_uint64(uint64_t v);
    double& set_small_rational(float v);
    double& set_double(double v);
    // Tag 12; the text member gets exactly the capacity the text needs. n is
    // bytes (set_string_n) or UTF-16 units (set_wide_string_n); KX_ALL reads
    // up to the terminating zero. Wide text is kept as its UTF-16 bytes.
    String& set_string(const String& s);
    String& set_string_n(const char* p, int n);
    String& set_cstring(const char* s);
    String& set_wide_cstring(const char16_t* s);
    String& set_wide_string_n(const char16_t* p, int n);
    // The text emptied, for the caller to fill.
    String& set_string_empty();
    // Takes over s's buffer; s is left empty.
    String& take_string(String& s);
    // The text form of other (which may be this Var).
    String& set_text_of(const Var& other);
    DateTime& set_date(const Date& d);                 // time: none
    DateTime& set_date_ymd(int year, int month, int day); // Date::set (short years widened)
    DateTime& set_date_empty();
    DateTime& set_datetime(const DateTime& dt);
    DateTime& set_datetime_fields(int year, int month, int day, int hour, int minute, int second);
    DateTime& set_datetime_empty();
    Time& set_time(const Time& t); // the date emptied
    Time& set_time_hms(int hour, int minute, int second);
    Time& set_time_empty();
    int64_t& set_ip(uint32_t address);
    int64_t& set_ternary(int32_t v); // stored unchanged
    // The text s, then convert to tag.
    Var& set_string_as(const String& s, int tag);

    // --- Getters: kx_var_convert.cpp ---
    // The value read as another kind; none changes the Var. Texts are read
    // for their first number (thousands commas allowed), dates give their
    // serial day number. Rationals are truncated toward zero: the 8- and
    // 16-bit getters keep the low bits of the 32-bit truncation, as_unsigned
    // the low 32 bits of the 64-bit one; a rational outside the signed 32-
    // or 64-bit range, or NaN, truncates to that type's lowest value, as the
    // processor's own conversion does (as_uint64 keeps 2^63 to 2^64 - 1).
    // Tag 9 reads as its unsigned value wherever it becomes a rational.
    bool as_bool() const;
    int8_t as_character() const;
    uint8_t as_byte() const;
    int16_t as_small() const;
    int32_t as_int() const;
    // As as_int, but a text without digits gives INT32_MIN.
    int32_t as_int_or_min() const;
    uint32_t as_unsigned() const;
    uint32_t as_ip() const;
    int64_t as_int64() const;
    uint64_t as_uint64() const;
    float as_float() const;
    double as_double() const;
    // A text must be a decimal number as a whole.
    double as_double_strict() const;
    Date as_date() const;
    DateTime as_datetime() const;
    Time as_time() const;
    String as_string() const;
    String to_string_w() const; // the UTF-16 text form

    // --- Text access: kx_var_convert.cpp ---
    // Integers in decimal (tag 9 unsigned), rationals as String::from_double,
    // texts as they are, dates "m/d/yy", date/times "m/d/yy HH:ii:ss" (the
    // part that is valid), times "HH:ii:ss"; null and invalid values empty.
    void to_text(String& out) const;
    // The same as UTF-16; a text member is copied as it is.
    void to_text_w(String& out) const;
    // Both values in their text form (to_text), compared byte for byte: a
    // number and the text of its digits are equal.
    static bool text_equals(const Var& a, const Var& b);
    static bool text_differs(const Var& a, const Var& b);
    // The text member; for a non-text value the text form is built into it
    // first (the tag stays).
    String& string_ref();
    int text_length();
    // The text member's bytes as they are, "" when it has none.
    const char* string_data() const;
    // A text hands its buffer to out (the Var keeps its tag, with an empty
    // text); any other value writes its text form into out.
    void move_text_to(String& out);
    // convert(12), then the text member.
    String& to_string_in_place();
    // Date kinds: DateTime::format with pattern; other kinds: empty.
    void format_date(String& out, const char* pattern) const;

    // --- Dates in place: kx_var_convert.cpp ---
    // The date/time member after the value is converted into it (a text is
    // parsed; integer kinds 6 to 8 give the date of that serial day number;
    // anything else an empty date and no time). The tag stays.
    DateTime& date_ref();
    DateTime& as_datetime_ref() { return date_ref(); }
    // The time part likewise (a text is parsed as a time).
    Time& time_ref();
    // A date/time without a valid time becomes a date, one with a valid time
    // but an invalid date a time; a date loses any time.
    void normalize_datetime();

    // --- Kind changes: kx_var_convert.cpp ---
    // Reads the value as the kind tag (0 to 17) and stores it as that kind;
    // nothing happens when the Var already has the tag or tag is out of range.
    void convert(int tag);
    // Re-derives the 64-bit member from the low bits of tags 2 to 7.
    void extend_integer();

    // --- Predicates: kx_var.cpp ---
    // Same tag and same value (booleans by truth).
    bool equals(const Var& other) const;
    // Zero, an empty text, an invalid date or time, or null.
    bool is_empty() const;
    // Tag 12 holding exactly "X".
    bool is_x_mark() const;

    // --- Arithmetic and logic: kx_var.cpp ---
    // In place; false (value unchanged) when the kinds do not combine. The
    // tag never changes. Integer arithmetic wraps in 64 bits; a zero divisor
    // leaves the value and returns true.
    bool add(const Var& other);
    bool subtract(const Var& other);
    bool multiply(const Var& other);
    bool divide(const Var& other);
    bool logical_and(const Var& other);
    bool logical_or(const Var& other);
    bool logical_xor(const Var& other);
    bool negate();
    // A boolean is inverted, anything else negated.
    bool negate_or_not();

    // --- Comparison: kx_var.cpp ---
    // One of VAR_OP_EQ ... VAR_OP_GT against other read as this Var's kind;
    // false for any other op. A null equals only a null and is both less and
    // greater than any value.
    bool compare(int op, const Var& other) const;
    // -1, 0, 1; texts by String::compare_case with the flag passed as exact.
    int compare3(const Var& other, bool exact) const;

    // --- Binary value encoding: kx_var_encode.cpp ---
    // One code byte, then the payload, little-endian. False when a write
    // fails, or when the code is unknown or the input ends early (a value
    // read partly is not undone). Reading also fails, without taking the
    // memory, when a text's length passes max_text bytes or the bytes the
    // stream still holds, and when the memory for a text cannot be had.
    bool write(Writer& w);
    bool read(Reader& r, int max_text = KX_ALL);
};

// Tag tests on bare tag numbers.
bool var_tag_is_boolean(int tag);  // 1
bool var_tag_is_integer(int tag);  // 2 to 8 and 16
bool var_tag_is_rational(int tag); // 10, 11
bool var_tag_is_number(int tag);   // integer or rational
bool var_tag_is_date(int tag);     // 13 to 15
bool var_tag_is_string(int tag);   // 12, 18
// The kind's name; "!ERROR!" outside 0-18.
const char* var_tag_name(int tag);

// a op b in signed 64-bit order; false for an op outside 1-6.
bool int64_compare_op(int op, int64_t a, int64_t b);

} // namespace kx
