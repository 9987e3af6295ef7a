// Database: values written into SQL text as literals.
//
// Every literal made here is one SQL token: a text's closing quote
// character is always doubled inside it, binary data is written as
// hexadecimal digits unless the driver's own quoted form is known to hold
// it, and a value of a type this layer does not know gives no text at all.

#include "qmerge/database/kx_database.h"

#include "qmerge/database/kx_database_internal.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace kx {

using namespace dbi;

namespace {

// Turns a typed value into the SQL text that stands for it. value_literal finds the column's type
// and cuts over-long text to the column's size, then value_literal_typed chooses the form by SQL
// type code, using the prefix and suffix the driver lists for that type and the kind of server
// connected. Text ends in string_literal or string_literal_typed, dates in date_literal_typed or
// date_literal_format. A false result means there is no literal to use, whatever the output string
// holds.
bool text_types_has(int t)
{
    switch (t) {
    case -155: case -152: case -151: case -150: case -11: case -10: case -9: case -8: case -4: case -3: case -2:
    case -1: case 1: case 12:
        return true;
    default:
        return false;
    }
}

// Two digits per byte, high half first: the bytes 0x0A 0xFF give "0AFF". The loop variable is
// unsigned because a negative char would shift to an index outside the digit table.
std::string hex_of(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Zero padded, so year 2024, month 3, day 7 with "-" gives "2024-03-07".
std::string date_text(const Date& d, const char* separator)
{
    char b[48];
    std::snprintf(b, sizeof b, "%04d%s%02d%s%02d", d.year, separator, d.month, separator, d.day);
    return b;
}

std::string time_text(const Time& t)
{
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return b;
}

// Both strings have to end at the same place, so "0X" matches "0x" but an empty prefix or "0x0"
// does not.
bool equals_i(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

// The numbers are the same as the cases of date_literal_format and have to stay in step with them.
// An unknown number gives null.
const char* date_style_name(int style)
{
    switch (style) {
    case 0: return "SQL Server:  {ts 'yyyy-mm-dd hh:mm:ss'}";
    case 1: return "Access:  #mm/dd/yyyy hh:mm:ss#";
    case 2: return "MySQL:  'yyyy-mm-dd hh:mm:ss'";
    case 3: return "Oracle:  to_date('yyyy/mm/dd HH:MM:SS', 'yyyy/mm/dd hh24:mi:ss')";
    case 4: return "Automatic";
    case 5: return "Universal (ISO 8601): 'yyyy-mm-ddThh:mm:ss'";
    default: return nullptr;
    }
}

// Either half of the value may be invalid, and each style then writes the other half alone. With
// both invalid the result is the bare word NULL, which build_where recognizes and turns into IS
// NULL.
void date_literal_format(const DateTime& value, int style, String& out)
{
    const bool has_date = !value.date.is_invalid();
    const bool has_time = !value.time.is_invalid();
    if (!has_date && !has_time) {
        out.set("NULL", 4);
        return;
    }
    const std::string t = has_time ? time_text(value.time) : std::string();
    const std::string iso = has_date ? date_text(value.date, "-") : std::string();
    // Joined by append: gcc 12 misreads chains of operator+ here.
    std::string s;
    auto put = [&s](std::initializer_list<std::string_view> parts) {
        for (std::string_view p : parts)
            s.append(p);
    };
    switch (style) {
    case 0:
        if (has_date && has_time)
            put({"{ts '", iso, " ", t, "'}"});
        else if (has_date)
            put({"{d '", iso, "'}"});
        else
            put({"{t '", t, "'}"});
        break;
    // Month comes first and neither month nor day is padded: 7 March 2024 at 08:05 gives #3/7/2024
    // 08:05:00#.
    case 1: {
        char d[48] = "";
        if (has_date)
            std::snprintf(d, sizeof d, "%d/%d/%04d", value.date.month, value.date.day, value.date.year);
        if (has_date && has_time)
            put({"#", d, " ", t, "#"});
        else if (has_date)
            put({"#", d, "#"});
        else
            put({"#", t, "#"});
        break;
    }
    case 2:
        if (has_date && has_time)
            put({"'", iso, " ", t, "'"});
        else if (has_date)
            put({"'", iso, "'"});
        else
            put({"'", t, "'"});
        break;
    // The format mask has to name exactly the parts that were written, so each of the three cases
    // carries its own.
    case 3: {
        const std::string slashed = has_date ? date_text(value.date, "/") : std::string();
        if (has_date && has_time)
            put({"to_date('", slashed, " ", t, "', 'yyyy/mm/dd hh24:mi:ss')"});
        else if (has_date)
            put({"to_date('", slashed, "', 'yyyy/mm/dd')"});
        else
            put({"to_date('", t, "', 'hh24:mi:ss')"});
        break;
    }
    default: // 5, and 4 when the driver's form is unknown
        if (has_date && has_time)
            put({"'", iso, "T", t, "'"});
        else if (has_date)
            put({"'", iso, "'"});
        else
            put({"'T", t, "'"});
        break;
    }
    out = to_kx(s);
}

// Replaces the text with its literal in place: it's becomes 'it''s', and empty text becomes ''.
// Calling it twice would quote the quotes.
void Database::string_literal(String& text)
{
    const std::string in = to_std(text);
    const bool mysql = is_mysql();
    std::string s = "'";
    for (char c : in) {
        // MySQL reads a backslash inside quotes as an escape by default, so a single one at the
        // end of the text would swallow the closing quote.
        if (c == '\\' && mysql)
            s += "\\\\";
        else if (c == '\'')
            s += "''";
        else if (c == '\0')
            s += ' ';
        else
            s += c;
    }
    s += "'";
    text = to_kx(s);
}

void Database::string_literal_typed(String& text, int sql_type)
{
    const DatabaseType* t = type_info_lookup(sql_type);
    // Without both a prefix and a suffix from the driver there is nothing to wrap the text in, so
    // plain apostrophes are used. The check also makes the later suffix.back() valid.
    if (!t || t->literal_prefix.length == 0 || t->literal_suffix.length == 0) {
        string_literal(text);
        return;
    }
    const std::string prefix = to_std(t->literal_prefix), suffix = to_std(t->literal_suffix);
    // The character that would end the literal is doubled inside it, also
    // when the driver's quotes are not apostrophes.
    const char quote = prefix == "'" ? '\'' : suffix.back();
    const bool mysql = is_mysql();
    std::string s = prefix;
    for (char c : to_std(text)) {
        if (c == '\\' && mysql)
            s += "\\\\";
        else if (c == quote)
            s += std::string(2, c);
        else if (c == '\0')
            s += ' ';
        else
            s += c;
    }
    s += suffix;
    text = to_kx(s);
}

// Returns false only when the driver lists no such type, so the caller can fall back to
// date_literal_format. An empty date still succeeds, as NULL.
bool Database::date_literal_typed(int sql_type, const DateTime& value, String& out)
{
    const DatabaseType* t = type_info_lookup(sql_type);
    if (!t)
        return false;
    const bool has_date = !value.date.is_invalid();
    const bool has_time = !value.time.is_invalid();
    if (!has_date && !has_time) {
        out.set("NULL", 4);
        return true;
    }
    std::string text = (has_date ? date_text(value.date, "-") + " " : std::string()) +
                       (has_time ? time_text(value.time) : std::string());
    // A date without a time leaves the joining blank at the end, as in "2024-03-07 "; it would
    // otherwise end up inside the quotes.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (is_oracle()) {
        // Each mask begins with the apostrophe that closes the value, so "to_date('" + text + mask
        // is complete: to_date('2024-03-07','yyyy-mm-dd').
        const char* mask = has_date && has_time ? "','yyyy-mm-dd hh24:mi:ss')" : has_date ? "','yyyy-mm-dd')"
                                                                                         : "','hh24:mi:ss')";
        out = to_kx("to_date('" + text + mask);
    } else {
        out = to_kx(to_std(t->literal_prefix) + text + to_std(t->literal_suffix));
    }
    return true;
}

bool Database::value_literal_typed(int sql_type, const Var& value, String& out)
{
    out.free();
    // May be null when the driver doesn't list the type; the branches that use it test for that or
    // pass the type code on.
    const DatabaseType* t = type_info_lookup(sql_type);
    switch (sql_type) {
    case 9: case 10: case 11: case -154: {
        const DateTime dt = value.as_datetime();
        // Style 4 tries the driver's own quotes first. If the type is unknown, date_literal_format
        // gets 4 as well and writes the ISO form from its default branch.
        if (date_style == 4 && date_literal_typed(sql_type, dt, out))
            return true;
        date_literal_format(dt, date_style, out);
        return true;
    }
    case -155: case -152:
        out = value.as_string();
        if (!t || (to_std(t->literal_prefix) == "'" && to_std(t->literal_suffix) == "'"))
            string_literal(out);
        else
            string_literal_typed(out, sql_type);
        return true;
    case -151:
        error_set(nullptr, "Unsupported data type -151");
        return false;
    case -150: case -11: case -10: case -9: case -8: case -1: case 1: case 12:
        out = value.as_string();
        string_literal_typed(out, sql_type);
        return true;
    case -7: {
        const bool on = value.as_bool();
        out = to_kx(is_firebird() ? (on ? "TRUE" : "FALSE") : (on ? "1" : "0"));
        return true;
    }
    case -6: case -5: case 4: case 5: {
        char b[32];
        // The longest 64-bit value, with its sign, takes 20 characters, so 32 bytes are enough.
        std::snprintf(b, sizeof b, "%" PRId64, value.as_int64());
        out.set(b, KX_ALL);
        return true;
    }
    case 2: case 3: case 6: case 7: case 8: {
        const double v = value.as_double();
        // Infinity and NaN have no literal: their text would be a name.
        if (!std::isfinite(v)) {
            error_set(nullptr, "Not a finite number");
            return false;
        }
        out = String::from_double(v);
        return true;
    }
    case -4: case -3: case -2: {
        const std::string bytes = to_std(value.as_string());
        // Handled before the server's form is chosen, so no prefix is ever written without digits
        // after it.
        if (bytes.empty()) {
            out.set("''", 2);
            return true;
        }
        const std::string prefix = t ? to_std(t->literal_prefix) : std::string();
        const std::string suffix = t ? to_std(t->literal_suffix) : std::string();
        if (is_sqlite()) {
            // SQLite's driver lists "0x", which SQLite reads as a number:
            // its blob literal is X'...'.
            out = to_kx("X'" + hex_of(bytes) + "'");
        } else if (equals_i(prefix, "0x")) {
            out = to_kx(prefix + hex_of(bytes) + suffix);
        } else if ((equals_i(prefix, "X'")) && suffix == "'") {
            out = to_kx(prefix + hex_of(bytes) + suffix);
        } else if (prefix == "'" && suffix == "'" && is_postgresql()) {
            // bytea's hexadecimal input form: raw bytes in quotes would
            // lose their zero bytes and have their backslashes read.
            out = to_kx("'\\x" + hex_of(bytes) + "'");
        } else if (prefix == "'" && suffix == "'") {
            out = value.as_string();
            string_literal(out);
        } else {
            // Used when the driver lists no prefix or one not handled above: the bytes 01 FF give
            // 0x01FF.
            out = to_kx("0x" + hex_of(bytes));
        }
        return true;
    }
    case DB_TYPE_NONE:
        // The quoted text is left in out, but the result is false and an error is set, so callers
        // that test the result don't use it.
        out = value.as_string();
        string_literal(out);
        error_set(nullptr, "Unrecognized data type");
        return false;
    default:
        error_set_printf(nullptr, "Unrecognized data type %d", sql_type);
        return false;
    }
}

bool Database::value_literal(DBTable* table, const String& column, const Var& value, String& out)
{
    const DBColumn* c = field_info_get(table, &column);
    if (!c)
        return false;
    if (c->sql_type == DB_TYPE_NONE)
        error_set_printf(nullptr, "Unknown type for column \"%s\".", cstr(column));
    if (text_types_has(c->sql_type) && c->column_size > 0) {
        Var cut;
        String text = value.as_string();
        // The cut comes before quoting, so the size applies to the value itself. Cutting the
        // finished literal could drop its closing quote or split a doubled one.
        if (text.length > c->column_size)
            text.set_length(c->column_size);
        cut.take_string(text);
        return value_literal_typed(c->sql_type, cut, out);
    }
    return value_literal_typed(c->sql_type, value, out);
}

} // namespace kx
