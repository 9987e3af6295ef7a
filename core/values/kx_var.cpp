// Var: construction, setters, predicates, arithmetic, logic and comparison.
// The getters, text forms and kind changes are in kx_var_convert.cpp, the
// binary value encoding in kx_var_encode.cpp.

#include "core/values/kx_var.h"

#include "core/string/kx_cstr.h"
#include "core/containers/kx_sort_compare.h"

#include <cstring>

namespace kx {

namespace {

// Sets dst to the n bytes at p with exactly the capacity they need; p may
// point into dst.
void set_exact(String& dst, const void* p, int n)
{
    if (!p || n < 1) {
        dst.free();
        return;
    }
    if (dst.contains_ptr(p)) {
        String copy;
        set_exact(copy, p, n);
        dst.take(copy);
        return;
    }
    std::memcpy(dst.set_length_exact(n), p, static_cast<size_t>(n));
}

// Whether a three-way result c satisfies op.
bool sign_satisfies(int op, int c)
{
    switch (op) {
    case VAR_OP_EQ:
        return c == 0;
    case VAR_OP_NE:
        return c != 0;
    case VAR_OP_LE:
        return c <= 0;
    case VAR_OP_GE:
        return c >= 0;
    case VAR_OP_LT:
        return c < 0;
    case VAR_OP_GT:
        return c > 0;
    default:
        return false;
    }
}

int int64_order(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

int sign_of(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Wrapping 64-bit arithmetic, done in unsigned types.
int64_t wrap_add(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrap_sub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t wrap_mul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
int64_t wrap_neg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }
// Truncating toward zero; the one quotient that overflows, INT64_MIN / -1,
// wraps to INT64_MIN. d is not 0.
int64_t wrap_div(int64_t a, int64_t d) { return d == -1 ? wrap_neg(a) : a / d; }
int wrap_neg32(int a) { return static_cast<int>(0 - static_cast<uint32_t>(a)); }

// Arithmetic on a date accepts an other that holds a number: a rational,
// or an integer kind other than the boolean.
bool is_number_like(const Var& v)
{
    return v.storage == VAR_STORE_RATIONAL || (v.storage == VAR_STORE_INTEGER && v.tag != VAR_BOOLEAN);
}

const char* const k_tag_names[] = {
    "null",
    "boolean",
    "character",
    "byte",
    "small integer",
    "unsigned small integer",
    "integer",
    "unsigned integer",
    "large integer",
    "unsigned large integer",
    "small rational",
    "rational",
    "string",
    "date",
    "date/time",
    "time",
    "IP address",
    "ternary",
    "wide string",
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

Var::Var(bool b) { set_bool(b ? 1 : 0); }
Var::Var(int v) { set_int(v); }
Var::Var(float v) { set_small_rational(v); }
Var::Var(double v) { set_double(v); }
Var::Var(const char* s) { set_cstring(s); }
Var::Var(const String& s) { set_string(s); }

void Var::clear()
{
    tag = VAR_NULL;
    storage = VAR_STORE_NONE;
    text.free();
}

// ---------------------------------------------------------------------------
// Setters

namespace {

int64_t& set_integer_kind(Var& v, int32_t tag, int64_t value)
{
    v.tag = tag;
    v.storage = VAR_STORE_INTEGER;
    v.integer = value;
    return v.integer;
}

String& mark_text(Var& v)
{
    v.tag = VAR_STRING;
    v.storage = VAR_STORE_TEXT;
    return v.text;
}

DateTime& mark_datetime(Var& v, int32_t tag)
{
    v.tag = tag;
    v.storage = VAR_STORE_DATETIME;
    return v.datetime;
}

} // namespace

int64_t& Var::set_bool(uint8_t b) { return set_integer_kind(*this, VAR_BOOLEAN, b); }
int64_t& Var::set_character(int8_t c) { return set_integer_kind(*this, VAR_CHARACTER, c); }
int64_t& Var::set_byte(uint8_t b) { return set_integer_kind(*this, VAR_BYTE, b); }
int64_t& Var::set_small_int(int16_t v) { return set_integer_kind(*this, VAR_SMALL_INT, v); }
int64_t& Var::set_unsigned_small(uint16_t v) { return set_integer_kind(*this, VAR_UNSIGNED_SMALL, v); }
int64_t& Var::set_int(int32_t v) { return set_integer_kind(*this, VAR_INT, v); }
int64_t& Var::set_unsigned(uint32_t v) { return set_integer_kind(*this, VAR_UNSIGNED, v); }
int64_t& Var::set_int64(int64_t v) { return set_integer_kind(*this, VAR_INT64, v); }
int64_t& Var::set_uint64(uint64_t v) { return set_integer_kind(*this, VAR_UINT64, static_cast<int64_t>(v)); }
int64_t& Var::set_ip(uint32_t address) { return set_integer_kind(*this, VAR_IP, address); }
int64_t& Var::set_ternary(int32_t v) { return set_integer_kind(*this, VAR_TERNARY, v); }

double& Var::set_small_rational(float v)
{
    tag = VAR_SMALL_RATIONAL;
    storage = VAR_STORE_RATIONAL;
    rational = v;
    return rational;
}

double& Var::set_double(double v)
{
    tag = VAR_RATIONAL;
    storage = VAR_STORE_RATIONAL;
    rational = v;
    return rational;
}

String& Var::set_string(const String& s)
{
    set_exact(text, s.data, s.length);
    return mark_text(*this);
}

String& Var::set_string_n(const char* p, int n)
{
    if (n == KX_ALL)
        n = cstr_length(p);
    set_exact(text, p, n);
    return mark_text(*this);
}

String& Var::set_cstring(const char* s) { return set_string_n(s, KX_ALL); }

String& Var::set_wide_cstring(const char16_t* s) { return set_wide_string_n(s, KX_ALL); }

String& Var::set_wide_string_n(const char16_t* p, int n)
{
    if (n == KX_ALL)
        n = wcstr_length(p);
    if (!p || n < 1) {
        text.free();
    } else if (text.contains_ptr(p)) {
        String copy;
        std::memcpy(copy.set_length_exact_w(n), p, static_cast<size_t>(n) * 2);
        text.take(copy);
    } else {
        std::memcpy(text.set_length_exact_w(n), p, static_cast<size_t>(n) * 2);
    }
    return mark_text(*this);
}

String& Var::set_string_empty()
{
    text.free();
    return mark_text(*this);
}

String& Var::take_string(String& s)
{
    text.take(s);
    return mark_text(*this);
}

String& Var::set_text_of(const Var& other)
{
    String form;
    other.to_text(form);
    text.take(form);
    return mark_text(*this);
}

DateTime& Var::set_date(const Date& d)
{
    datetime.date = d;
    datetime.time = Time{};
    return mark_datetime(*this, VAR_DATE);
}

// Date::set computes nothing for a month below 1, so the fields are set on
// an empty Date: no day number of an earlier value survives.
DateTime& Var::set_date_ymd(int year, int month, int day)
{
    datetime.date = Date{};
    datetime.date.set(year, month, day);
    datetime.time = Time{};
    return mark_datetime(*this, VAR_DATE);
}

DateTime& Var::set_date_empty()
{
    datetime = DateTime{};
    return mark_datetime(*this, VAR_DATE);
}

DateTime& Var::set_datetime(const DateTime& dt)
{
    datetime = dt;
    return mark_datetime(*this, VAR_DATETIME);
}

DateTime& Var::set_datetime_fields(int year, int month, int day, int hour, int minute, int second)
{
    datetime.date = Date{};
    datetime.date.set(year, month, day);
    datetime.time = Time{hour, minute, second};
    return mark_datetime(*this, VAR_DATETIME);
}

DateTime& Var::set_datetime_empty()
{
    datetime = DateTime{};
    return mark_datetime(*this, VAR_DATETIME);
}

Time& Var::set_time(const Time& t)
{
    datetime.date = Date{};
    datetime.time = t;
    return mark_datetime(*this, VAR_TIME).time;
}

Time& Var::set_time_hms(int hour, int minute, int second) { return set_time(Time{hour, minute, second}); }

Time& Var::set_time_empty() { return set_time(Time{}); }

Var& Var::set_string_as(const String& s, int kind)
{
    set_string(s);
    convert(kind);
    return *this;
}

// ---------------------------------------------------------------------------
// Predicates

bool Var::equals(const Var& other) const
{
    if (tag != other.tag)
        return false;
    if (tag == VAR_BOOLEAN)
        return (integer != 0) == (other.integer != 0);
    switch (storage) {
    case VAR_STORE_NONE:
        return true;
    case VAR_STORE_INTEGER:
        return integer == other.integer;
    case VAR_STORE_RATIONAL:
        return rational == other.rational;
    case VAR_STORE_DATETIME:
        return datetime.compare(other.datetime) == 0;
    default:
        return text == other.text;
    }
}

bool Var::is_empty() const
{
    switch (storage) {
    case VAR_STORE_NONE:
        return true;
    case VAR_STORE_INTEGER:
        return integer == 0;
    case VAR_STORE_RATIONAL:
        return rational == 0.0;
    case VAR_STORE_TEXT:
        return text.length == 0;
    default:
        break;
    }
    switch (tag) {
    case VAR_NULL:
        return true;
    case VAR_DATE:
        return datetime.date.is_invalid();
    case VAR_DATETIME:
        return datetime.date.is_invalid() || datetime.time.is_invalid();
    case VAR_TIME:
        return datetime.time.is_invalid();
    default:
        return false;
    }
}

bool Var::is_x_mark() const { return tag == VAR_STRING && text.equals_bytes("X", 1); }

bool var_tag_is_boolean(int tag) { return tag == VAR_BOOLEAN; }

bool var_tag_is_integer(int tag) { return (tag >= VAR_CHARACTER && tag <= VAR_INT64) || tag == VAR_IP; }

bool var_tag_is_rational(int tag) { return tag == VAR_SMALL_RATIONAL || tag == VAR_RATIONAL; }

bool var_tag_is_number(int tag) { return var_tag_is_integer(tag) || var_tag_is_rational(tag); }

bool var_tag_is_date(int tag) { return tag >= VAR_DATE && tag <= VAR_TIME; }

bool var_tag_is_string(int tag) { return tag == VAR_STRING || tag == VAR_WIDE_STRING; }

const char* var_tag_name(int tag)
{
    if (tag < 0 || tag > VAR_WIDE_STRING)
        return "!ERROR!";
    return k_tag_names[tag];
}

// ---------------------------------------------------------------------------
// Arithmetic

bool Var::add(const Var& other)
{
    switch (storage) {
    case VAR_STORE_NONE:
        *this = other;
        return true;
    case VAR_STORE_INTEGER:
        if (tag == VAR_BOOLEAN)
            return false;
        integer = wrap_add(integer, other.as_int64());
        return true;
    case VAR_STORE_RATIONAL:
        rational += other.as_double();
        return true;
    case VAR_STORE_TEXT:
        text.append(other.as_string());
        return true;
    case VAR_STORE_DATETIME:
        if (!is_number_like(other))
            return false;
        datetime.date.add_days(other.as_int());
        return true;
    default:
        return false;
    }
}

bool Var::subtract(const Var& other)
{
    switch (storage) {
    case VAR_STORE_INTEGER:
        if (tag == VAR_BOOLEAN)
            return false;
        integer = wrap_sub(integer, other.as_int64());
        return true;
    case VAR_STORE_RATIONAL:
        rational -= other.as_double();
        return true;
    case VAR_STORE_DATETIME:
        if (!is_number_like(other))
            return false;
        datetime.date.add_days(wrap_neg32(other.as_int()));
        return true;
    default:
        return false;
    }
}

bool Var::multiply(const Var& other)
{
    switch (storage) {
    case VAR_STORE_INTEGER: // booleans too
        integer = wrap_mul(integer, other.as_int64());
        return true;
    case VAR_STORE_RATIONAL:
        rational *= other.as_double();
        return true;
    case VAR_STORE_TEXT:
        text = String::from_double(other.as_double() * as_double());
        return true;
    default:
        return false;
    }
}

bool Var::divide(const Var& other)
{
    switch (storage) {
    case VAR_STORE_INTEGER: {
        if (tag == VAR_BOOLEAN)
            return false;
        const int64_t d = other.as_int64();
        if (d != 0)
            integer = wrap_div(integer, d);
        return true;
    }
    case VAR_STORE_RATIONAL: {
        const double d = other.as_double();
        if (d != 0.0)
            rational /= d;
        return true;
    }
    case VAR_STORE_TEXT: {
        const double d = other.as_double();
        if (d != 0.0)
            text = String::from_double(as_double() / d);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Logic

namespace {

// Stores a truth value in the member the Var already uses; false for null
// and date kinds.
bool store_truth(Var& v, bool truth)
{
    switch (v.storage) {
    case VAR_STORE_INTEGER:
        v.integer = truth ? 1 : 0;
        return true;
    case VAR_STORE_RATIONAL:
        v.rational = truth ? 1.0 : 0.0;
        return true;
    case VAR_STORE_TEXT:
        v.text.set(truth ? "1" : "0", 1);
        return true;
    default:
        return false;
    }
}

bool holds_truth(const Var& v)
{
    return v.storage == VAR_STORE_INTEGER || v.storage == VAR_STORE_RATIONAL || v.storage == VAR_STORE_TEXT;
}

} // namespace

bool Var::logical_and(const Var& other)
{
    if (!holds_truth(*this))
        return false;
    return store_truth(*this, as_bool() && other.as_bool());
}

bool Var::logical_or(const Var& other)
{
    if (!holds_truth(*this))
        return false;
    return store_truth(*this, as_bool() || other.as_bool());
}

bool Var::logical_xor(const Var& other)
{
    if (!holds_truth(*this))
        return false;
    return store_truth(*this, as_bool() != other.as_bool());
}

bool Var::negate()
{
    if (tag >= VAR_CHARACTER && tag <= VAR_UINT64) {
        integer = wrap_neg(integer);
        return true;
    }
    if (var_tag_is_rational(tag)) {
        rational = -rational;
        return true;
    }
    return false;
}

bool Var::negate_or_not()
{
    if (tag != VAR_BOOLEAN)
        return negate();
    integer = integer != 0 ? 0 : 1;
    return true;
}

// ---------------------------------------------------------------------------
// Comparison

bool int64_compare_op(int op, int64_t a, int64_t b) { return sign_satisfies(op, int64_order(a, b)); }

bool Var::compare(int op, const Var& other) const
{
    switch (storage) {
    case VAR_STORE_NONE:
        switch (op) {
        case VAR_OP_EQ:
        case VAR_OP_LE:
        case VAR_OP_GE:
            return other.tag == VAR_NULL;
        case VAR_OP_NE:
        case VAR_OP_LT:
        case VAR_OP_GT:
            return other.tag != VAR_NULL;
        default:
            return false;
        }
    case VAR_STORE_INTEGER:
        return int64_compare_op(op, integer, other.as_int64());
    case VAR_STORE_RATIONAL: {
        const double b = other.as_double();
        // Equality is ordered, so a NaN equals nothing.
        if (op == VAR_OP_EQ)
            return rational == b;
        if (op == VAR_OP_NE)
            return !(rational == b);
        return sign_satisfies(op, double_compare(rational, b));
    }
    case VAR_STORE_DATETIME:
        return sign_satisfies(op, datetime.compare(other.as_datetime()));
    default: {
        const String b = other.as_string();
        if (op == VAR_OP_EQ)
            return text == b;
        if (op == VAR_OP_NE)
            return text != b;
        return sign_satisfies(op, text.compare(b));
    }
    }
}

int Var::compare3(const Var& other, bool exact) const
{
    switch (storage) {
    case VAR_STORE_NONE:
        return other.tag != VAR_NULL ? -1 : 0;
    case VAR_STORE_INTEGER:
        return int64_order(integer, other.as_int64());
    case VAR_STORE_RATIONAL:
        return double_compare(rational, other.as_double());
    case VAR_STORE_DATETIME:
        return sign_of(datetime.compare(other.as_datetime()));
    default:
        return sign_of(text.compare_case(other.as_string(), exact));
    }
}

} // namespace kx
