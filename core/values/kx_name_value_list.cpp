// NameValueList: parsing and writing name=value text, and the list as a
// Serializer (see core/values/kx_name_value_list.h).
//
// The parser reads the text once from front to back, without recursion; a
// value never reaches past the data, so hostile text costs time linear in
// its length and memory no larger than it.

#include "core/values/kx_name_value_list.h"

#include "core/containers/kx_containers.h"
#include "core/string/kx_cstr.h"
#include "core/search/kx_scanner.h"
#include "core/text/kx_text_codec.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace kx {

namespace {

// A rational: optional sign, digits, a point, digits.
constexpr char k_rational_pattern[] = "o('+'|'-')#*'.'#+";
// An integer: optional sign, digits.
constexpr char k_integer_pattern[] = "o('+'|'-')#+";
// How date/time values are written: the full year, so that no century is
// guessed when the text is read back.
constexpr char k_date_pattern[] = "m/d/yy h:ii:ssap";
// The room the table is given on first use.
constexpr int k_first_entries = 32;

// True when an integer text (optional sign, digits) names a value that a
// signed 64-bit integer holds.
bool fits_int64(const String& number)
{
    const char* p = number.data;
    int n = number.length;
    bool negative = false;
    if (n > 0 && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        --n;
    }
    while (n > 1 && *p == '0') {
        ++p;
        --n;
    }
    if (n != 19)
        return n < 19;
    return std::memcmp(p, negative ? "9223372036854775808" : "9223372036854775807", 19) <= 0;
}

// An integer text too large for 64 bits as the nearest rational: a rational
// of 2^63 or more is written as its whole digits, and reads back as the
// same value. Past the largest rational it is an infinity.
double integer_text_to_double(const String& number)
{
    const char* p = number.data;
    const char* end = p + number.length;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    double v = 0;
    if (std::from_chars(p, end, v).ec != std::errc())
        v = std::numeric_limits<double>::infinity();
    return negative ? -v : v;
}

String string_of(const char* s) { return String::from_cstr(s); }

bool holds_line_break(const String& data, int64_t from, int64_t to)
{
    for (int64_t i = from; i < to; ++i)
        if (data.data[i] == '\r' || data.data[i] == '\n')
            return true;
    return false;
}

} // namespace

const char* name_value_error_text(int code)
{
    switch (code) {
    case NAME_VALUE_OK: return "Success";
    case NAME_VALUE_NAME_EXPECTED: return "Value name expected";
    case NAME_VALUE_VALUE_EXPECTED: return "Value expected after equal sign";
    case NAME_VALUE_SEPARATOR_EXPECTED: return "Separator expected after value";
    default: return "!ERROR!";
    }
}

bool MemoryStream::match_string(const String& s)
{
    if (s.length < 1 || remaining() < s.length)
        return false;
    if (std::memcmp(data.data + position, s.data, static_cast<size_t>(s.length)) != 0)
        return false;
    position += s.length;
    return true;
}

// ---------------------------------------------------------------------------
// Settings

NameValueList::NameValueList()
    : entry_separator(string_of(";")), equals(string_of("=")), false_word(string_of("-")), true_word(string_of("+"))
{
}

void NameValueList::set_defaults()
{
    entry_separator = string_of(",");
    equals = string_of("=");
    coding_kind = TEXT_CODEC_DQUOTED;
    coding_flags = CODEC_STRIP_QUOTES;
    false_word = string_of("-");
    true_word = string_of("+");
    joiner = string_of(" ");
    quote = '"';
    date_quote = '#';
    line_breaks_separate = 0;
    unquoted_values = 1;
    always_quote = 1;
}

// ---------------------------------------------------------------------------
// Parsing

bool NameValueList::separator_at(const MemoryStream& stream) const
{
    const int n = entry_separator.length;
    return n > 0 && stream.position >= 0 && stream.data.length - stream.position >= n &&
           std::memcmp(stream.data.data + stream.position, entry_separator.data, static_cast<size_t>(n)) == 0;
}

int NameValueList::parse(MemoryStream& stream)
{
    for (;;) {
        stream.skip_blanks();
        if (!stream.more())
            return NAME_VALUE_OK;
        // Empty entries are allowed.
        if (stream.match_string(entry_separator))
            continue;

        String name;
        if (!stream.read_identifier(name))
            return NAME_VALUE_NAME_EXPECTED;
        int64_t item_end = stream.position;
        stream.skip_blanks();
        Var v;
        if (stream.match_string(equals)) {
            stream.skip_blanks();
            if (!read_value(stream, v))
                return NAME_VALUE_VALUE_EXPECTED;
            item_end = stream.position;
        } else {
            v.set_bool(1); // a bare name is a flag
        }
        set(name, v);

        stream.skip_blanks();
        if (!stream.more())
            return NAME_VALUE_OK;
        if (unquoted_values || separator_at(stream))
            continue;
        // A line break among the blanks after the entry ends it as a
        // separator would.
        if (line_breaks_separate && holds_line_break(stream.data, item_end, stream.position))
            continue;
        return NAME_VALUE_SEPARATOR_EXPECTED;
    }
}

int NameValueList::parse_text(String& text)
{
    MemoryStream stream;
    stream.data.take(text);
    const int result = parse(stream);
    text.take(stream.data);
    return result;
}

bool NameValueList::read_value(MemoryStream& stream, Var& v)
{
    const int64_t at = stream.position;
    const String& data = stream.data;
    // Both texts below begin at a byte of the data (more() held), so the
    // position fits an index into the String.
    const int start = stream.more() ? static_cast<int>(at) : 0;
    const bool opens_quote = stream.more() && stream.peek_u8() == static_cast<uint8_t>(quote);

    if (unquoted_values && stream.more() && !opens_quote) {
        int end;
        if (line_breaks_separate) {
            end = start;
            while (end < data.length && data.data[end] != '\r' && data.data[end] != '\n')
                ++end;
        } else if (entry_separator.length > 0) {
            const std::string_view rest(data.data + start, static_cast<size_t>(data.length - start));
            const size_t at = rest.find(std::string_view(entry_separator.data, static_cast<size_t>(entry_separator.length)));
            end = at == std::string_view::npos ? data.length : start + static_cast<int>(at);
        } else {
            end = data.length;
        }
        String text;
        text.set(data.data + start, end - start);
        value_code(text, true);
        v.take_string(text);
        stream.position = end;
        return true;
    }

    if (opens_quote) {
        // Up to the next quote byte; a backslash keeps the byte after it, so
        // an escaped quote does not end the text. The end of the data ends
        // it too.
        int end = start + 1;
        while (end < data.length && data.data[end] != quote)
            end += data.data[end] == '\\' && end + 1 < data.length ? 2 : 1;
        String text;
        text.set(data.data + start + 1, end - start - 1);
        stream.position = end < data.length ? end + 1 : data.length;
        value_code(text, true);
        v.take_string(text);
        return true;
    }

    String number;
    if (stream.match_pattern(number, k_rational_pattern)) {
        v.set_double(number.to_double());
        return true;
    }
    if (stream.match_pattern(number, k_integer_pattern)) {
        if (fits_int64(number))
            v.set_int64(number.to_int64());
        else
            v.set_double(integer_text_to_double(number));
        return true;
    }
    if (stream.match_string(true_word)) {
        v.set_bool(1);
        return true;
    }
    if (stream.match_string(false_word)) {
        v.set_bool(0);
        return true;
    }
    if (date_quote != 0) {
        String text;
        if (stream.read_quoted(static_cast<uint8_t>(date_quote), text)) {
            DateTime dt;
            dt.parse(text.data);
            v.set_datetime(dt);
            return true;
        }
    }
    stream.position = at;
    return false;
}

// ---------------------------------------------------------------------------
// The table

bool NameValueList::set(const String& name, const Var& v)
{
    if (table.buckets.count == 0)
        table.init(hash_chains_for(k_first_entries));
    if (joiner.length > 0 && v.tag == VAR_STRING) {
        if (Var* old = table.find_value(name)) {
            if (v.text.length == 0) {
                *old = v;
            } else {
                String& text = old->to_string_in_place();
                text.append(joiner);
                text.append(v.text);
            }
            return false;
        }
    }
    const bool added = table.set(name, v);
    if (added)
        table.grow_if_full();
    return added;
}

bool NameValueList::set(const char* name, const Var& v) { return set(string_of(name), v); }

Var* NameValueList::find(const char* name) const { return table.find_value(string_of(name)); }

bool NameValueList::get(const char* name, String& out) const
{
    const Var* v = find(name);
    if (!v)
        return false;
    v->to_text(out);
    return true;
}

String* NameValueList::get_text(const char* name)
{
    Var* v = find(name);
    return v ? &v->string_ref() : nullptr;
}

// ---------------------------------------------------------------------------
// Writing

bool NameValueList::value_code(String& text, bool decode) const
{
    const int flags = decode ? coding_flags | CODEC_DECODE : coding_flags & ~CODEC_DECODE;
    return text_codec_apply(coding_kind, text, flags);
}

void NameValueList::append_text_value(String& out, const Var& v) const
{
    String text(v.text);
    value_code(text, false);
    bool enclose = always_quote != 0;
    if (!enclose && entry_separator.length > 0) {
        const std::string_view t(text.data ? text.data : "", static_cast<size_t>(text.length));
        enclose = t.find(std::string_view(entry_separator.data, static_cast<size_t>(entry_separator.length))) !=
                  std::string_view::npos;
    }
    // The backslash styles enclose some texts in their own quotes and
    // escape every quote inside, so a text they open with the list's quote
    // is already enclosed: a second pair would end the value at once when
    // read back.
    const bool coding_quotes = (coding_kind == TEXT_CODEC_DQUOTED && quote == '"') ||
                               (coding_kind == TEXT_CODEC_SQUOTED && quote == '\'');
    if (enclose && coding_quotes && text.length >= 2 && text.data[0] == quote)
        enclose = false;
    if (enclose)
        out.append_bytes(&quote, 1);
    out.append(text);
    if (enclose)
        out.append_bytes(&quote, 1);
}

void NameValueList::to_text(String& out) const
{
    for (const HashTable<Var, String>::BucketT* b = table.oldest; b; b = b->next) {
        const Var& v = b->value;
        if (v.tag == VAR_NULL)
            break;
        if (out.length > 0 && !out.ends_with_string(entry_separator))
            out.append(entry_separator);
        out.append(b->key);
        out.append(equals);
        switch (v.storage) {
        case VAR_STORE_INTEGER:
            if (v.tag == VAR_BOOLEAN)
                out.append(v.as_bool() ? true_word : false_word);
            else
                out.append_int64(v.integer);
            break;
        case VAR_STORE_RATIONAL: out.append_double(v.rational); break;
        case VAR_STORE_TEXT: append_text_value(out, v); break;
        case VAR_STORE_DATETIME: {
            String date;
            v.format_date(date, k_date_pattern);
            if (date_quote != 0)
                out.append_bytes(&date_quote, 1);
            out.append(date);
            if (date_quote != 0)
                out.append_bytes(&date_quote, 1);
            break;
        }
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// The list as a Serializer

bool NameValueList::value(const char* name, Var& v)
{
    if (saving) {
        set(name, v);
        return true;
    }
    const Var* stored = find(name);
    if (!stored)
        return false;
    v = *stored;
    return true;
}

} // namespace kx
