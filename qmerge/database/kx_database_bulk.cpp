// Bulk reading: one result set on the main statement, one row per fetch,
// each column's value handed out by position or name, in any order and as
// often as asked. Values read with SQLGetData are cached for the row.

#include "qmerge/database/kx_database.h"
#include "qmerge/database/kx_database_internal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace kx {

using namespace dbi;

namespace {

// Marks an indicator no driver has filled in for this row. It is negative, so the "indicator >= 0"
// tests in bulk_get see nothing cached, and bulk_datetime_of takes it for an empty value.
constexpr OdbcLen k_bulk_unset = INT32_MIN;

// Column types for which bulk_get obeys bulk_utf16. For other types the flag is ignored and the
// typed value comes back, except in bulk_unbound_get, which obeys the flag whatever the type.
bool bulk_text_or_binary(int t)
{
    switch (t) {
    case 1: case 12: case -1: case -8: case -9: case -10: case -2: case -3: case -4:
    case -11: case -150: case -151: case -152: case -155:
        return true;
    default:
        return false;
    }
}

// Types that bulk_unbound_get reads straight as bytes; for the others it tries the wide read
// first.
bool bulk_read_as_bytes(int t)
{
    switch (t) {
    case -155: case -154: case -152: case -151: case -150: case -11: case -4: case -3: case -2:
        return true;
    default:
        return false;
    }
}

// For these types zero bytes are part of the value: the length the driver reports is used as it is
// and no buffer byte is set aside for a terminator.
bool bulk_binary(int t) { return t == -2 || t == -3 || t == -4; }

// The word the text begins with (after blanks), when a blank follows it.
bool bulk_starts_with_word(const std::string& s, const char* word)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    const size_t n = std::strlen(word);
    // At least one character must follow the word, which keeps s[i + n] inside the text: a bare
    // "insert" has 6 characters against n = 6 and is refused here.
    if (s.size() - i <= n || strncasecmp(s.c_str() + i, word, n) != 0)
        return false;
    const char c = s[i + n];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text into out, keeping out's buffer when it has room (a caller that
// reads row after row into one Var allocates once).
void bulk_text_set(Var& out, const char* p, int n)
{
    if (out.storage != VAR_STORE_TEXT) {
        out.set_string_n(p, n);
        return;
    }
    out.tag = VAR_STRING;
    out.text.set(p, n);
}

// The length of a wide String is in bytes, while set_wide_string_n takes 16-bit units: 10 bytes
// are passed as 5.
void bulk_set_wide(Var& out, const String& w) { out.set_wide_string_n(w.data_w(), w.length / 2); }

// Turns a fetched timestamp into a date, a time or both, depending on which parts carry something.
// Fractions of a second are dropped.
void bulk_datetime_of(Var& out, const OdbcTimestamp& ts, OdbcLen indicator)
{
    // Covers NULL as well as an indicator still at k_bulk_unset.
    if (indicator < 0) {
        out.set_datetime_empty();
        return;
    }
    DateTime dt;
    // 1899-12-30 stands for "no date" and 00:00:00 for "no time"; such a part stays as DateTime
    // constructs it, which the tests below expect to be invalid. So 1899-12-30 08:15:00 comes out
    // as a time, and 2024-05-01 00:00:00 as a date.
    if (!(ts.year == 1899 && ts.month == 12 && ts.day == 30))
        dt.date.set_ymd(ts.year, ts.month, ts.day);
    if (!(ts.hour == 0 && ts.minute == 0 && ts.second == 0)) {
        dt.time.hour = ts.hour;
        dt.time.minute = ts.minute;
        dt.time.second = ts.second;
    }
    if (dt.time.is_invalid() && !dt.date.is_invalid())
        out.set_date(dt.date);
    else if (dt.date.is_invalid() && !dt.time.is_invalid())
        out.set_time(dt.time);
    else
        out.set_datetime(dt);
}

} // namespace

// Runs any statement. True means that it ran, not that there are rows: only a statement with a
// result set gets to bulk_bind_results, which sets bulk_mode, and without that bulk_load_row
// reports an error.
bool Database::bulk_execute(const String& sql)
{
    bulk_mode = 0;
    bulk_table = nullptr;
    if (!is_open())
        return false;
    if (!exec_direct(sql))
        return false;
    const std::string s = to_std(sql);
    if (bulk_starts_with_word(s, "insert") || bulk_starts_with_word(s, "update"))
        return true;
    // Any other statement without a result set (DELETE, CREATE, a stored
    // procedure that returns no rows) ran as well: the driver says so.
    OdbcSmallInt count = -1;
    // The count starts at -1 so that a driver which leaves it untouched is not taken for one
    // reporting zero columns.
    if (odbc_api.SQLNumResultCols && ok(odbc_api.SQLNumResultCols(statement, &count)) && count == 0)
        return true;
    return bulk_bind_results(nullptr);
}

// Opens a result set over a whole table, or over the part that the index values select. Fewer
// values than the table has indices pass the check, more do not: 3 values for a table with 2
// indices is an error.
bool Database::bulk_load_all(DBTable* table, const IndexValues& values)
{
    bulk_mode = 0;
    bulk_table = nullptr;
    if (!table)
        return error_set(nullptr, "bulk_load_all(NULL)"), false;
    if (!is_open())
        return false;
    if (values.size() > static_cast<size_t>(table->index_count))
        return error_set_printf(nullptr, "Table '%s' only requires %d %s, but %d were specified", cstr(table->key_name),
                                table->index_count, table->index_count == 1 ? "index" : "indices",
                                static_cast<int>(values.size())), false;
    String where;
    if (!build_where(table, values, where) || !columns_load(table))
        return false;
    // The quoting is done on a copy, because table->name is needed unquoted as the prefix for
    // bulk_bind_results.
    String quoted = table->name;
    if (!name_quote(quoted))
        return false;
    String sql = to_kx("SELECT *\r\nFROM " + to_std(quoted));
    where_append(sql, where);
    order_by_append(table, sql);
    if (!exec_direct(sql, exec_reconnect) || !bulk_bind_results(&table->name))
        return false;
    // Set last, so that a failed statement or a failed bind leaves bulk_table null.
    bulk_table = table;
    return true;
}

// Prepares one BulkIn per result column and the map from name to position, then sets bulk_mode.
// Callers have already put bulk_mode to 0, so a failure here leaves no result set that
// bulk_load_row would accept.
bool Database::bulk_bind_results(const String* prefix)
{
    std::vector<DBColumn> columns;
    if (!result_columns_describe(columns, prefix))
        return false;
    // column_bind binds into the elements: the vector never grows after.
    bound.clear();
    bound.resize(columns.size());
    result_columns.clear();
    next_column = 1;
    // On SQL Server no column is bound: each is read with SQLGetData when bulk_get needs it, and
    // kept in its BulkIn for the rest of the row.
    const bool on_demand = is_sql_server();
    for (size_t i = 0; i < columns.size(); ++i) {
        BulkIn& in = bound[i];
        if (on_demand) {
            in.kind = BulkIn::on_demand;
            in.sql_type = columns[i].sql_type;
            in.name = columns[i].name;
            in.bound = 0;
            in.indicator = k_bulk_unset;
        } else if (!column_bind(statement, in, columns[i], static_cast<int>(i) + 1)) {
            bound.clear();
            return false;
        }
        // Positions count from 1. When two columns share a name the later one wins: "id" at
        // positions 1 and 3 is found as 3, and the first can be reached by position only.
        result_columns[to_std(columns[i].name)] = static_cast<int>(i) + 1;
    }
    bulk_mode = 1;
    return true;
}

// Moves to the next row. The end of the rows and a failed fetch both return false and close the
// result set; they differ in that the end leaves the error cleared, while a failure sets one. A
// further call after either is refused, since bulk_mode is 0.
bool Database::bulk_load_row()
{
    if (!bulk_mode)
        return error_set(nullptr, "bulk_load_row() should not have been called."), false;
    if (!odbc_api.SQLFetch)
        return error_set(nullptr, "SQLFetch() not linked."), false;
    if (!statement)
        return error_set(nullptr, "bulk_load_row() called with NULL statement."), false;
    // Every column goes back to "nothing read" before the fetch, so that neither the last row's
    // cache nor a value from bulk_modify shows through. long_text may keep its old content: with
    // fetched at 0 it is not looked at.
    for (BulkIn& in : bound) {
        in.indicator = k_bulk_unset;
        in.text_w.free();
        in.utf16 = in.fetched = 0;
        switch (in.kind) {
        case BulkIn::bound_text:
            // Only the first byte is cleared. The buffer must stay where it is, because the driver
            // writes to the address it was bound with.
            if (in.value.text.data)
                in.value.text.data[0] = 0;
            break;
        case BulkIn::bound_timestamp:
            // Month 0 and hour 0xFFFF cannot occur in real data, so a buffer the driver did not
            // fill cannot pass for a date or for midnight.
            in.timestamp.month = in.timestamp.day = 0;
            in.timestamp.hour = in.timestamp.minute = 0xFFFF;
            break;
        case BulkIn::unbound:
            in.value.set_string_empty();
            break;
        case BulkIn::bound_time:
            in.time.hour = in.time.minute = 0xFFFF;
            break;
        case BulkIn::bound_number:
            // The kind the buffer was bound for, zeroed (the driver writes
            // only the bytes of its C type).
            in.value.tag = in.null_value.tag;
            in.value.storage = in.null_value.storage;
            in.value.integer = 0;
            in.value.rational = 0;
            break;
        default:
            in.value.clear();
            break;
        }
    }
    next_column = 1;
    const OdbcReturn r = odbc_api.SQLFetch(statement);
    error_clear();
    if (ok(r))
        return true;
    // An invalid handle has no diagnostics to ask for, so the message is set directly.
    if (r == k_invalid_handle) {
        error_text_set("The database handle is not valid.  This can occur if the ODBC connection was lost.");
        bulk_end();
        return false;
    }
    if (r == k_error) {
        OdbcInteger native = 0;
        if (odbc_api.SQLGetDiagRec) {
            OdbcChar state[8] = {};
            OdbcChar text[512];
            OdbcSmallInt length = 0;
            odbc_api.SQLGetDiagRec(k_handle_stmt, statement, 1, state, &native, text, sizeof text - 1, &length);
        }
        if (native == -5017) {
            // SQL Server could not fill the bound buffers: this row is read
            // with SQLGetData instead.
            for (BulkIn& in : bound) {
                // Nothing sets this back to 1 before the next bind, so the following rows of this
                // result set are read with SQLGetData too. The kind is left alone: bulk_get still
                // needs it to know that a bound text keeps its buffer.
                in.bound = 0;
                in.indicator = k_bulk_unset;
            }
            return true;
        }
        error_set(statement, "SQLFetch() failed.");
        bulk_end();
        return false;
    }
    bulk_end();
    return false;
}

// Ends the result set but keeps bound and result_columns, so names, positions and types can still
// be asked for; values cannot, as bulk_get checks bulk_mode.
void Database::bulk_end()
{
    bulk_mode = 0;
    bulk_table = nullptr;
    if (statement && odbc_api.SQLFreeStmt) {
        // Without the unbind the driver would go on holding the addresses of these buffers, and a
        // later fetch on the same statement would write into them.
        odbc_api.SQLFreeStmt(statement, k_unbind);
        odbc_api.SQLFreeStmt(statement, k_close);
    }
}

// Reads and caches the columns before the given one that have not been taken yet. With next_column
// at 2, asking for column 4 reads 2 and 3 and stops at 4; a later request for 2 is then served
// from the cache. The nested bulk_get asks for next_column itself, so its own call here finds
// nothing to do.
void Database::column_order_advance(int column)
{
    const int limit = std::min(column, static_cast<int>(bound.size()) + 1);
    while (next_column < limit) {
        BulkIn& in = bound[static_cast<size_t>(next_column) - 1];
        // Bound values sit in their buffers; only values read with
        // SQLGetData must be taken in column order.
        if (!in.bound || in.kind == BulkIn::unbound) {
            // Read wide because a text then gets cached in both forms, and a later call with or
            // without bulk_utf16 needs no second read. A narrow read would leave only the code
            // page's characters to build the wide form from.
            Var scratch;
            bulk_get(scratch, next_column, bulk_utf16);
        }
        ++next_column;
    }
}

// Reads the column once per row and keeps it both narrow (value) and wide (text_w); later calls
// only pick one of the two.
bool Database::bulk_unbound_get(Var& out, BulkIn& in, int column, int flags)
{
    if (!in.fetched) {
        String w;
        bool read = false;
        // If the wide read fails, the byte read below is tried before giving up.
        if (!bulk_read_as_bytes(in.sql_type) && unbound_wide_get(column, w)) {
            in.text_w = w;
            in.value.set_string(narrow_of(w, code_page));
            read = true;
        }
        if (!read) {
            String s;
            if (!unbound_string_get(column, s, bulk_binary(in.sql_type)))
                return false;
            in.text_w = wide_of(s, code_page);
            in.value.take_string(s);
        }
        in.fetched = in.utf16 = 1;
        in.indicator = in.value.text.length;
    }
    if (flags & bulk_utf16)
        bulk_set_wide(out, in.text_w);
    else
        out = in.value;
    return true;
}

// Hands out one value of the current row. Columns that are not bound come from SQLGetData through
// the cache in their BulkIn, bound ones from the buffer the fetch filled. A bad call or a bad
// position clears out and sets an error.
bool Database::bulk_get(Var& out, int column, int flags)
{
    const int count = static_cast<int>(bound.size());
    if (!bulk_mode || bound.empty() || column < 1 || column > count) {
        out.clear();
        if (!bulk_mode)
            return error_set(nullptr, "bulk_get() should not have been called"), false;
        if (bound.empty())
            return error_set(nullptr, "bulk_get() was called but bulk_ins is empty"), false;
        return error_set_printf(nullptr, "bulk_get() received bad index %d, must be 1-%d", column, count), false;
    }
    column_order_advance(column);
    BulkIn& in = bound[static_cast<size_t>(column) - 1];
    const bool wide = (flags & bulk_utf16) && bulk_text_or_binary(in.sql_type);

    if (!in.bound && in.kind != BulkIn::unbound) {
        // A column without a type gives an empty value and success, and the driver is not asked.
        if (in.sql_type == 0) {
            out.clear();
            return true;
        }
        if (wide) {
            if (!in.utf16) {
                const bool buffer_kept = in.kind == BulkIn::bound_text;
                // Where the cached value lives depends on the kind: long_text with fetched for a
                // bound text, value with indicator for the rest. If it is there, from an earlier
                // narrow read or from bulk_modify, it is converted rather than read again, since
                // SQLGetData does not hand out the same data twice.
                if (buffer_kept ? in.fetched != 0 : in.indicator >= 0) {
                    in.text_w = wide_of(buffer_kept ? in.long_text : in.value.as_string(), code_page);
                } else {
                    String w;
                    if (!unbound_wide_get(column, w))
                        return false;
                    in.text_w = w;
                    if (buffer_kept) {
                        in.long_text = narrow_of(w, code_page);
                        in.fetched = 1;
                    } else {
                        in.value.set_string(narrow_of(w, code_page));
                    }
                    in.indicator = 1;
                }
                in.utf16 = 1;
            }
            bulk_set_wide(out, in.text_w);
            return true;
        }
        // A bound text keeps its buffer (the driver still writes there):
        // its value is cached beside it.
        const bool buffer_kept = in.kind == BulkIn::bound_text;
        if (buffer_kept ? in.fetched != 0 : in.indicator >= 0) {
            if (buffer_kept)
                out.set_string(in.long_text);
            else
                out = in.value;
            return true;
        }
        Var v;
        if (!data_get_typed(v, in.sql_type, column)) {
            out.clear();
            return false;
        }
        if (buffer_kept) {
            in.long_text = v.as_string();
            in.fetched = 1;
        } else {
            in.value = v;
        }
        // Here 1 only says "cached", not a length, and it is set for a NULL as well.
        in.indicator = 1;
        out = std::move(v);
        return true;
    }

    switch (in.kind) {
    case BulkIn::bound_number:
        if (in.indicator == k_null_data) {
            out = in.null_value;
            return true;
        }
        out = in.value;
        // Done on the copy; in.value stays as the driver wrote it.
        out.extend_integer();
        return true;
    case BulkIn::bound_text: {
        // NULL, a zero length and an unset indicator all give the empty text, so a caller cannot
        // tell NULL from ''. A value in long_text is handled further down, whatever its length.
        if (!in.fetched && in.indicator != k_no_total && in.indicator < 1) {
            out.set_string_empty();
            return true;
        }
        if (wide) {
            if (!in.utf16) {
                String w;
                if (in.fetched)
                    w = wide_of(in.long_text, code_page);
                else if (!unbound_wide_get(column, w))
                    return false;
                // fetched stays as it was, so narrow calls go on using the bound buffer when the
                // wide text came from the driver.
                in.text_w = w;
                in.utf16 = 1;
            }
            bulk_set_wide(out, in.text_w);
            return true;
        }
        if (in.fetched) {
            out.set_string(in.long_text);
            return true;
        }
        // The bound buffer is the value's text, one byte longer than its
        // length (column_bind); a text needs the last byte for its end.
        const OdbcLen buffer_size = in.value.text.length + 1;
        const char* p = in.value.text.data;
        const bool binary = bulk_binary(in.sql_type);
        // With a text length of 255 the buffer has 256 bytes: room is 256 for binary and 255 for
        // text. An indicator of 1000 is then over the limit and the value is read whole below.
        const OdbcLen room = binary ? buffer_size : buffer_size - 1;
        if (in.indicator == k_no_total || in.indicator > room) {
            // The buffer holds only the start: the whole value is read
            // with SQLGetData; if the driver refuses, what the buffer holds
            // (up to its terminator) is kept.
            String whole;
            if (unbound_string_get(column, whole, binary) && whole.length > 0) {
                in.long_text = whole;
            } else {
                const size_t n = binary ? static_cast<size_t>(room) : strnlen(p, static_cast<size_t>(room));
                in.long_text.set(p, static_cast<int>(n));
            }
            in.fetched = 1;
            out.set_string(in.long_text);
            return true;
        }
        // The value fits. Text ends at its first zero byte even if the indicator says more: "abc"
        // followed by zeros with an indicator of 10 gives 3 characters. Binary keeps all 10 bytes.
        size_t n = static_cast<size_t>(in.indicator);
        if (!binary)
            n = strnlen(p, n);
        bulk_text_set(out, p, static_cast<int>(n));
        return true;
    }
    case BulkIn::bound_timestamp:
        bulk_datetime_of(out, in.timestamp, in.indicator);
        return true;
    case BulkIn::unbound:
        return bulk_unbound_get(out, in, column, flags);
    case BulkIn::bound_time:
        if (in.indicator == k_null_data)
            out.set_time_empty();
        else
            out.set_time_hms(in.time.hour, in.time.minute, in.time.second);
        return true;
    default:
        out.clear();
        return true;
    }
}

// Finds a column's position from 1, or returns -1 with the error set. An exact match goes first.
int Database::bulk_get_column_index(const String& name)
{
    if (result_columns.empty())
        return error_set(nullptr, "bulk_get_column_index() was called, but no result set is present."), -1;
    const std::string_view key(name.data ? name.data : "", static_cast<size_t>(name.length));
    auto it = result_columns.find(key);
    if (it != result_columns.end())
        return it->second;
    // Servers that fold names to lower case: Email finds email.
    int found = -1;
    // Among names that differ only in case the highest position wins, in line with duplicate
    // names: with Email at 2 and EMAIL at 5, "email" gives 5.
    for (const auto& c : result_columns)
        if (c.first.size() == key.size() && strncasecmp(c.first.c_str(), key.data(), key.size()) == 0)
            found = std::max(found, c.second);
    if (found < 0)
        error_set_printf(nullptr, "Column \"%s\" does not appear in the result set.", cstr(name));
    return found;
}

// A position out of range is simply "not text"; no error is set.
bool Database::bulk_column_is_text(int column) const
{
    return column >= 1 && static_cast<size_t>(column) <= bound.size() &&
           bulk_text_or_binary(bound[static_cast<size_t>(column) - 1].sql_type);
}

const String* Database::bulk_column_name(int column) const
{
    if (column < 1 || static_cast<size_t>(column) > bound.size())
        return nullptr;
    // The pointer leads into bound, so it holds only until the next bulk_bind_results refills that
    // vector.
    return &bound[static_cast<size_t>(column) - 1].name;
}

bool Database::bulk_get_by_name(Var& out, const String& name, int flags)
{
    const int column = bulk_get_column_index(name);
    if (column < 0) {
        out.clear();
        return false;
    }
    return bulk_get(out, column, flags);
}

// Gives the narrow form, as no bulk_utf16 is passed. On failure out keeps its old content; the
// same goes for the typed getters by name below.
bool Database::bulk_get_string(String& out, int column)
{
    Var v;
    if (!bulk_get(v, column, 0))
        return false;
    out = v.as_string();
    return true;
}

bool Database::bulk_get_string(String& out, const String& name)
{
    Var v;
    if (!bulk_get_by_name(v, name, 0))
        return false;
    out = v.as_string();
    return true;
}

// For a bound number that is NULL, the result is whatever the column's null_value converts to, and
// the call still succeeds.
bool Database::bulk_get_int(int64_t& out, const String& name)
{
    Var v;
    if (!bulk_get_by_name(v, name, 0))
        return false;
    out = v.as_int();
    return true;
}

bool Database::bulk_get_date(Date& out, const String& name)
{
    Var v;
    if (!bulk_get_by_name(v, name, 0))
        return false;
    out = v.as_date();
    return true;
}

// A timestamp at midnight arrives here as a date without a time, because bulk_datetime_of leaves
// out 00:00:00; as_datetime makes the DateTime from that.
bool Database::bulk_get_datetime(DateTime& out, const String& name)
{
    Var v;
    if (!bulk_get_by_name(v, name, 0))
        return false;
    out = v.as_datetime();
    return true;
}

// Replaces a column's value in the current row in memory; nothing is written to the database.
// Later bulk_get calls return the new value until bulk_load_row resets the column. Each branch
// must store it where bulk_get looks for that kind.
bool Database::bulk_modify(const Var& value, int column)
{
    if (!bulk_mode)
        return error_set(nullptr, "bulk_modify() should not have been called"), false;
    if (column < 1 || static_cast<size_t>(column) > bound.size())
        return error_set_printf(nullptr, "bulk_modify() received bad index %d", column), false;
    // Earlier columns read with SQLGetData are taken before this one's
    // value stands in for the row's.
    column_order_advance(column);
    BulkIn& in = bound[static_cast<size_t>(column) - 1];
    if (!in.bound && in.kind != BulkIn::unbound) {
        if (in.kind == BulkIn::bound_text) {
            in.long_text = value.as_string();
            in.fetched = 1;
        } else {
            in.value = value;
        }
        in.text_w.free();
        // The old wide form is dropped; bulk_get builds it again from the new value when it is
        // asked for.
        in.utf16 = 0;
        in.indicator = 1;
        return true;
    }
    switch (in.kind) {
    case BulkIn::bound_number:
        // The fetch writes into the integer or rational member: the kind
        // is restored from the null value before every fetch.
        in.value = value;
        in.indicator = 1;
        return true;
    case BulkIn::bound_text:
        in.long_text = value.as_string();
        in.text_w = wide_of(in.long_text, code_page);
        // fetched sends bulk_get to long_text instead of the bound buffer, which is left
        // untouched. It also makes an empty new text count as a value, although its indicator is
        // 0.
        in.fetched = in.utf16 = 1;
        in.indicator = in.long_text.length;
        return true;
    case BulkIn::bound_timestamp: {
        const DateTime dt = value.as_datetime();
        if (dt.date.is_invalid()) {
            in.timestamp.year = 0;
            in.timestamp.month = in.timestamp.day = 0;
        } else {
            in.timestamp.year = static_cast<int16_t>(dt.date.year);
            in.timestamp.month = static_cast<uint16_t>(dt.date.month);
            in.timestamp.day = static_cast<uint16_t>(dt.date.day);
        }
        if (dt.time.is_invalid()) {
            // A missing time is stored as midnight, which bulk_datetime_of reads back as "no
            // time".
            in.timestamp.hour = in.timestamp.minute = in.timestamp.second = 0;
        } else {
            in.timestamp.hour = static_cast<uint16_t>(dt.time.hour);
            in.timestamp.minute = static_cast<uint16_t>(dt.time.minute);
            in.timestamp.second = static_cast<uint16_t>(dt.time.second);
        }
        in.timestamp.fraction = 0;
        in.indicator = 1;
        return true;
    }
    case BulkIn::unbound:
        in.value.set_string(value.as_string());
        in.indicator = in.value.text.length;
        in.text_w = wide_of(in.value.text, code_page);
        // Both forms are filled in now, so bulk_unbound_get does not go to the driver and
        // overwrite the new value.
        in.fetched = in.utf16 = 1;
        return true;
    case BulkIn::bound_time: {
        const Time t = value.as_time();
        // An invalid time is stored as 00:00:00 with an indicator of 1, so it reads back as
        // midnight and not as NULL.
        const bool bad = t.is_invalid();
        in.time.hour = bad ? 0 : static_cast<uint16_t>(t.hour);
        in.time.minute = bad ? 0 : static_cast<uint16_t>(t.minute);
        in.time.second = bad ? 0 : static_cast<uint16_t>(t.second);
        in.indicator = 1;
        return true;
    }
    default:
        in.value = value;
        in.indicator = 1;
        return true;
    }
}

bool Database::bulk_modify_by_name(const Var& value, const String& name)
{
    const int column = bulk_get_column_index(name);
    return column >= 0 && bulk_modify(value, column);
}

} // namespace kx
