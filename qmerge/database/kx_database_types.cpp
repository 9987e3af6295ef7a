// Database: tables and their columns from the catalog, the driver's type
// list, binding result columns and reading single values.

#include "qmerge/database/kx_database.h"

#include "qmerge/database/kx_database_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kx {

using namespace dbi;

namespace {

constexpr int k_part = 4096; // SQLGetData's buffer for long values

// Gives an empty string for blank input. The early return is needed because substr() throws when
// its start is npos.
std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The text a bound SQL_C_CHAR buffer holds: never past the buffer, never
// past what the driver said it wrote.
std::string bound_text(const char* buffer, size_t size, OdbcLen indicator)
{
    if (indicator < 0 && indicator != k_no_total)
        return {};
    size_t n = strnlen(buffer, size - 1);
    if (indicator >= 0)
        n = std::min(n, static_cast<size_t>(indicator));
    return std::string(buffer, n);
}

// The ranks of one SQL type for the nine kinds (0: not ranked, 998).
struct TypeRanks {
    int sql_type;
    // Indexed by kind, in the same order as the preferred array that type_info_load() fills.
    int rank[DB_KIND_COUNT];
};
// A lower rank is a better match, and type_info_load() picks the winner for each kind. For the
// first kind, type 4 has rank 10 and type -5 has rank 20, so type 4 is taken when the driver
// offers both. An SQL type missing from this list counts as unranked for every kind.
const TypeRanks k_type_ranks[] = {
    {4, {10, 0, 0, 0, 0, 0, 10, 0, 40}},      {-5, {20, 0, 0, 0, 0, 0, 20, 0, 50}},
    {5, {30, 0, 0, 0, 0, 0, 30, 0, 30}},      {-6, {70, 0, 0, 0, 0, 0, 40, 0, 20}},
    {-7, {0, 0, 0, 0, 0, 0, 0, 0, 10}},       {2, {65, 0, 0, 0, 0, 0, 60, 30, 90}},
    {3, {0, 0, 0, 0, 0, 0, 70, 50, 100}},     {6, {55, 0, 0, 0, 0, 0, 50, 20, 80}},
    {7, {60, 0, 0, 0, 0, 0, 60, 40, 70}},     {8, {50, 0, 0, 0, 0, 0, 50, 10, 80}},
    {12, {80, 10, 70, 0, 0, 0, 0, 0, 0}},     {-1, {100, 20, 80, 0, 0, 0, 0, 0, 0}},
    {1, {90, 30, 90, 0, 0, 0, 0, 0, 60}},     {-9, {110, 70, 10, 0, 0, 0, 0, 0, 0}},
    {-8, {120, 80, 20, 0, 0, 0, 0, 0, 0}},    {-10, {130, 90, 30, 0, 0, 0, 0, 0, 0}},
    {-3, {0, 100, 100, 0, 0, 0, 0, 0, 0}},    {-2, {0, 110, 110, 0, 0, 0, 0, 0, 0}},
    {-4, {0, 120, 120, 0, 0, 0, 0, 0, 0}},    {-11, {75, 200, 200, 0, 0, 0, 0, 0, 0}},
    {11, {0, 0, 0, 10, 20, 20, 0, 0, 0}},     {9, {0, 0, 0, 20, 10, 30, 0, 0, 0}},
    {10, {0, 0, 0, 30, 30, 10, 0, 0, 0}},
};

// Removes one enclosing pair and reports whether it did. The size check keeps a lone quote, which
// is both front and back, from being taken for a pair.
bool strip_pair(std::u16string& s, char16_t first, char16_t last)
{
    if (s.size() >= 2 && s.front() == first && s.back() == last) {
        s = s.substr(1, s.size() - 2);
        return true;
    }
    return false;
}

// The length of a wide String is in bytes, hence the division by two. A null data pointer must
// come with a length of zero, since the substitute text is empty.
std::u16string u16_of(const String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", static_cast<size_t>(w.length / 2)); }

} // namespace

// Tries the name as given against the map's keys, then falls back to a scan with equals_i(), where
// the first match in map order wins. The result points into this table's columns and is null when
// nothing matches.
const DBColumn* DBTable::has_column(const String& column) const
{
    const std::string name(column.data ? column.data : "", static_cast<size_t>(column.length));
    auto it = columns.find(name);
    if (it != columns.end())
        return &it->second;
    for (const auto& c : columns) {
        String listed;
        listed.set(c.first.data(), static_cast<int>(c.first.size()));
        if (listed.equals_i(column))
            return &c.second;
    }
    return nullptr;
}

const String* DBTable::column_name_first(size_t& state) const
{
    state = 0;
    return column_name_next(state);
}

// The state is simply the position of the next column, so a caller may keep it between calls, but
// adding columns in the middle of a walk can shift the positions. Each call steps from the
// beginning of the map, so a full walk takes quadratic time. The end is reported as null.
const String* DBTable::column_name_next(size_t& state) const
{
    if (state >= columns.size())
        return nullptr;
    auto it = columns.begin();
    std::advance(it, static_cast<long>(state));
    ++state;
    return &it->second.name;
}

// The database owns the table and the caller gets a plain pointer. Adding a key that is already
// present destroys the former DBTable, so pointers to that one must no longer be used. Without a
// real name, the key also serves as the name in the database.
DBTable* Database::table_add(const String& key_name, const String* real_name)
{
    auto table = std::make_unique<DBTable>();
    table->key_name = key_name;
    table->name = real_name ? *real_name : key_name;
    table->quoted_name = name_quoted(table->name);
    DBTable* t = table.get();
    tables[to_std(key_name)] = std::move(table);
    return t;
}

// Looks up the registration key, not the real name. Each null result leaves an error text behind.
DBTable* Database::table_find(const String* key_name)
{
    if (!key_name) {
        error_set(nullptr, "table_find(NULL)");
        return nullptr;
    }
    auto it = tables.find(to_std(*key_name));
    if (it == tables.end()) {
        error_set_printf(nullptr, "Invalid table: '%s'", cstr(*key_name));
        return nullptr;
    }
    return it->second.get();
}

// Fills table->columns from the driver's catalog, once per table. The steps are: split the real
// name into schema and table, run SQLColumns, bind the fixed catalog columns to local buffers, and
// turn each fetched row into a DBColumn. Success means at least one column is present;
// field_info_get() relies on that before it searches.
bool Database::columns_load(DBTable* table)
{
    if (!table)
        return error_set(nullptr, "columns_load(NULL)"), false;
    // Both conditions are needed: columns that are present without the flag still lead to a
    // catalog query, and the entries already there are kept.
    if (table->columns_loaded && !table->columns.empty())
        return true;
    if (!is_open())
        return false;
    if (!odbc_api.SQLColumns)
        return error_set(nullptr, "SQLColumns() not linked"), false;
    if (!odbc_api.SQLBindCol)
        return error_set(nullptr, "SQLBindCol() not linked"), false;
    if (!odbc_api.SQLFetch)
        return error_set(nullptr, "SQLFetch() not linked"), false;
    OdbcHandle st = catalog_statement;
    // Unbinding matters as much as closing: the driver keeps the addresses of the local buffers
    // bound below, and they die when this method returns. A later fetch on the shared catalog
    // statement would otherwise write into dead stack memory.
    auto close = [st] {
        if (odbc_api.SQLFreeStmt) {
            odbc_api.SQLFreeStmt(st, k_unbind);
            odbc_api.SQLFreeStmt(st, k_close);
        }
    };
    // A cursor still open on this statement would make SQLColumns fail, so it is closed before use
    // too.
    close();
    // The catalog knows the table by its real name; a table registered
    // under a key of its own (a temporary key) is still found.
    std::string whole = to_std(table->name.length > 0 ? table->name : table->key_name);
    // Surrounding backquotes are removed because the catalog stores the bare name.
    if (whole.size() >= 2 && whole.front() == '`' && whole.back() == '`')
        whole = whole.substr(1, whole.size() - 2);
    std::string schema, name = whole;
    // The first dot separates schema from table: "sales.orders" becomes schema "sales" and name
    // "orders". Any further dots stay in the name.
    const size_t dot = whole.find('.');
    if (dot != std::string::npos) {
        schema = whole.substr(0, dot);
        name = whole.substr(dot + 1);
    }
    OdbcReturn r;
    if (dot != std::string::npos) {
        r = odbc_api.SQLColumns(st, nullptr, 0, reinterpret_cast<OdbcChar*>(schema.data()),
                                static_cast<OdbcSmallInt>(schema.size()), reinterpret_cast<OdbcChar*>(name.data()),
                                static_cast<OdbcSmallInt>(name.size()), nullptr, 0);
        // The dot may belong to the table name itself, so after an error the whole text is tried
        // as a name without a schema.
        if (r == k_error) {
            close();
            r = odbc_api.SQLColumns(st, nullptr, 0, nullptr, 0, reinterpret_cast<OdbcChar*>(whole.data()),
                                    static_cast<OdbcSmallInt>(whole.size()), nullptr, 0);
        }
    } else {
        r = odbc_api.SQLColumns(st, nullptr, 0, nullptr, 0, reinterpret_cast<OdbcChar*>(name.data()),
                                static_cast<OdbcSmallInt>(name.size()), nullptr, 0);
    }
    // An invalid handle has no diagnostics to read, so this case is reported without passing the
    // statement to the error call.
    if (r == k_invalid_handle) {
        close();
        return error_set(nullptr, "Internal error 357489"), false;
    }
    if (!ok(r)) {
        error_set_printf(st, "Unable to get column info for table '%s'", cstr(table->key_name));
        close();
        return false;
    }
    char column_name[160];
    int16_t data_type = 0;
    char type_name[128];
    int32_t column_size = 0, buffer_length = 0;
    int16_t nullable = 0;
    OdbcLen ind[6] = {};
    // The column numbers are positions in the result set that ODBC defines for SQLColumns. The
    // highest one bound is 11, which leaves column 13, the default value, to SQLGetData: drivers
    // need only support that call for columns after the last bound one.
    odbc_api.SQLBindCol(st, 4, k_c_char, column_name, sizeof column_name, &ind[0]);
    odbc_api.SQLBindCol(st, 5, k_c_sshort, &data_type, sizeof data_type, &ind[1]);
    odbc_api.SQLBindCol(st, 6, k_c_char, type_name, sizeof type_name, &ind[2]);
    odbc_api.SQLBindCol(st, 7, k_c_slong, &column_size, sizeof column_size, &ind[3]);
    odbc_api.SQLBindCol(st, 8, k_c_slong, &buffer_length, sizeof buffer_length, &ind[4]);
    odbc_api.SQLBindCol(st, 11, k_c_sshort, &nullable, sizeof nullable, &ind[5]);
    for (;;) {
        // The buffers are shared by all rows, so they are cleared before each fetch to keep a null
        // or short value from showing the previous row's data.
        std::memset(column_name, 0, sizeof column_name);
        std::memset(type_name, 0, sizeof type_name);
        data_type = 0;
        column_size = buffer_length = 0;
        nullable = 0;
        if (!ok(odbc_api.SQLFetch(st)))
            break;
        const std::string cname = trimmed(bound_text(column_name, sizeof column_name, ind[0]));
        // The first entry for a name wins, including one that was in the table before this load.
        if (cname.empty() || table->columns.count(cname))
            continue;
        DBColumn c;
        c.name = to_kx(cname);
        c.quoted_name = name_quoted(c.name);
        // A null in the catalog row leaves the variable without a meaningful value, so the
        // indicators decide. A missing type becomes DB_TYPE_NONE, which column_bind() refuses.
        c.sql_type = ind[1] < 0 ? DB_TYPE_NONE : data_type;
        c.type_name = to_kx(bound_text(type_name, sizeof type_name, ind[2]));
        c.column_size = ind[3] < 0 ? 0 : column_size;
        c.buffer_length = ind[4] < 0 ? 0 : buffer_length;
        c.nullable = static_cast<uint8_t>(ind[5] < 0 ? 0 : nullable);
        // The default arrives as SQL source text and is reduced to the bare value. This must
        // happen before the next fetch, while the cursor is still on the row.
        if (odbc_api.SQLGetData) {
            char16_t def[256] = {};
            OdbcLen def_ind = 0;
            if (ok(odbc_api.SQLGetData(st, 13, k_c_wchar, def, sizeof def, &def_ind)) && def_ind != k_null_data) {
                size_t n = 0;
                while (n < 255 && def[n])
                    ++n;
                // The indicator counts bytes, so it is halved to get UTF-16 units. For a default
                // cut to fit, it may exceed the buffer, and the count of at most 255 units then
                // stands.
                if (def_ind >= 0)
                    n = std::min(n, static_cast<size_t>(def_ind) / 2);
                std::u16string d(def, n);
                if (c.sql_type == -7) {
                    if (d == u"\x0001")
                        d = u"1";
                    else if (d.empty())
                        d = u"0";
                }
                // Some servers wrap defaults in parentheses, numbers even twice, so two pairs are
                // taken off before the quotes. "((0))" becomes "0", and "('abc')" becomes "'abc'"
                // and then "abc". The order matters, since quotes inside parentheses are not at
                // the ends yet.
                strip_pair(d, u'(', u')');
                strip_pair(d, u'(', u')');
                strip_pair(d, u'\'', u'\'');
                if (d == u"NULL")
                    d.clear();
                // Handles literals whose prefix is more than a plain quote: with prefix N' and
                // suffix ', the text N'abc' becomes abc. It uses the list from type_info_load() if
                // that has run; with an empty list the default stays as it is.
                if (const DatabaseType* t = type_info_lookup(c.sql_type)) {
                    const std::u16string p = u16_of(t->literal_prefix_w), s = u16_of(t->literal_suffix_w);
                    if (!p.empty() && !s.empty() && d.size() >= p.size() + s.size() && d.compare(0, p.size(), p) == 0 &&
                        d.compare(d.size() - s.size(), s.size(), s) == 0)
                        d = d.substr(p.size(), d.size() - p.size() - s.size());
                }
                c.default_value.set_w(d.data(), static_cast<int>(d.size()));
            }
        }
        table->columns[cname] = std::move(c);
    }
    // Closing comes before error_clear() and the check for no columns, so the message set there is
    // the one that remains.
    close();
    error_clear();
    // SQLColumns does not fail for an unknown table; it returns an empty result. This is where a
    // wrong name shows up.
    if (table->columns.empty()) {
        error_set_printf(nullptr,
                         "The database failed to enumerate the columns for table '%s'.  Make sure this table name "
                         "is correct.",
                         cstr(table->name));
        return false;
    }
    table->columns_loaded = true;
    return true;
}

// Loads the columns on first use, so it may run a catalog query. The column name is trimmed in the
// same way columns_load() trims its keys. The pointer refers to the entry held by the table.
const DBColumn* Database::field_info_get(DBTable* table, const String* column)
{
    if (!table || !column) {
        error_set_printf(nullptr, "field_info_get(%s, %s)", table ? cstr(table->key_name) : "NULL",
                         column ? cstr(*column) : "NULL");
        return nullptr;
    }
    if (!columns_load(table))
        return nullptr;
    auto it = table->columns.find(trimmed(to_std(*column)));
    if (it == table->columns.end()) {
        error_set_printf(nullptr, "The column \"%s\" is not a member of table \"%s\".", cstr(*column),
                         cstr(table->key_name));
        return nullptr;
    }
    return &it->second;
}

// Returns 0 when the column cannot be found or the catalog cannot be read; field_info_get() has
// then dealt with the error.
int Database::column_type_get(DBTable* table, const String& column)
{
    const DBColumn* c = field_info_get(table, &column);
    return c ? c->sql_type : 0;
}

// Describes the result set of the current statement and appends to the vector, leaving earlier
// entries alone. The column count is not asked for: numbering starts at 1 and the first failing
// SQLDescribeCol call ends the loop. A failure on column 1 therefore gives the error about an
// empty result.
bool Database::result_columns_describe(std::vector<DBColumn>& out, const String* table_prefix)
{
    if (!odbc_api.SQLDescribeCol)
        return error_set(nullptr, "SQLDescribeCol() not linked."), false;
    if (!is_open())
        return false;
    const std::string prefix = table_prefix ? to_std(*table_prefix) + "." : std::string();
    size_t before = out.size();
    for (OdbcUSmallInt n = 1; n < 2048; ++n) {
        OdbcChar name[128] = {};
        OdbcSmallInt name_length = 0, sql_type = 0, digits = 0, nullable = 0;
        OdbcULen size = 0;
        if (!ok(odbc_api.SQLDescribeCol(statement, n, name, sizeof name, &name_length, &sql_type, &size, &digits,
                                        &nullable)))
            break;
        // The driver reports the full length of a name even when it had to cut it, so the length
        // is limited to what the buffer really holds.
        const size_t len = std::min<size_t>(name_length < 0 ? 0 : static_cast<size_t>(name_length),
                                            strnlen(reinterpret_cast<char*>(name), sizeof name - 1));
        std::string cname(reinterpret_cast<char*>(name), len);
        OdbcLen octets = 0;
        if (odbc_api.SQLColAttribute)
            odbc_api.SQLColAttribute(statement, n, 1013, nullptr, 0, nullptr, &octets);
        // With the prefix "orders.", the column "orders.id" becomes "id". The size comparison
        // keeps a name that consists of the prefix alone from turning empty.
        if (!prefix.empty() && cname.size() > prefix.size() && cname.compare(0, prefix.size(), prefix) == 0)
            cname = cname.substr(prefix.size());
        DBColumn c;
        c.name = to_kx(trimmed(cname));
        c.quoted_name = name_quoted(c.name);
        c.sql_type = sql_type;
        c.column_size = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        // An unknown or unusable octet length becomes 0. For the text and binary types that
        // column_bind() would bind, a 0 means they are left unbound and read in parts instead.
        c.buffer_length = octets > INT_MAX || octets < 0 ? 0 : static_cast<int>(octets);
        c.nullable = static_cast<uint8_t>(nullable);
        out.push_back(std::move(c));
    }
    if (out.size() == before) {
        error_set(nullptr, "Unable to determine the columns in the result set: SQLDescribeCol() returned nothing.");
        return false;
    }
    return true;
}

// Reads the driver's type list once, then chooses the preferred type for each kind from it. It
// uses a statement of its own, dropped at the end, so an open result on the main statement is not
// disturbed.
bool Database::type_info_load()
{
    if (!types.empty())
        return true;
    if (!odbc_api.SQLGetTypeInfo || !odbc_api.SQLBindCol || !odbc_api.SQLFetch)
        return error_set(nullptr, "SQLGetTypeInfo not available"), false;
    OdbcHandle st = nullptr;
    if (!statement_alloc(st, false))
        return false;
    bool result = ok(odbc_api.SQLGetTypeInfo(st, 0));
    if (!result) {
        error_set(st, "SQLGetTypeInfo failed");
    } else {
        char type_name[128], prefix[30], suffix[30], local[128];
        int16_t data_type = 0, nullable = 0, auto_unique = 0;
        OdbcLen ind[7] = {};
        odbc_api.SQLBindCol(st, 1, k_c_char, type_name, sizeof type_name, &ind[0]);
        odbc_api.SQLBindCol(st, 2, k_c_sshort, &data_type, sizeof data_type, &ind[1]);
        odbc_api.SQLBindCol(st, 4, k_c_char, prefix, sizeof prefix, &ind[2]);
        odbc_api.SQLBindCol(st, 5, k_c_char, suffix, sizeof suffix, &ind[3]);
        odbc_api.SQLBindCol(st, 7, k_c_short, &nullable, sizeof nullable, &ind[4]);
        odbc_api.SQLBindCol(st, 12, k_c_sshort, &auto_unique, sizeof auto_unique, &ind[5]);
        odbc_api.SQLBindCol(st, 13, k_c_char, local, sizeof local, &ind[6]);
        for (int row = 0; row < 250; ++row) {
            std::memset(type_name, 0, sizeof type_name);
            std::memset(prefix, 0, sizeof prefix);
            std::memset(suffix, 0, sizeof suffix);
            std::memset(local, 0, sizeof local);
            data_type = nullable = auto_unique = 0;
            if (!ok(odbc_api.SQLFetch(st)))
                break;
            const std::string name = bound_text(type_name, sizeof type_name, ind[0]);
            if (name.empty())
                continue;
            DatabaseType t;
            t.sql_type = ind[1] < 0 ? 0 : data_type;
            t.type_name = to_kx(name);
            t.type_name_w = wide_of(t.type_name, code_page);
            const std::string l = bound_text(local, sizeof local, ind[6]);
            // Drivers may leave the localized name empty; the plain type name then takes its
            // place.
            t.local_type_name = to_kx(l.empty() ? name : l);
            t.literal_prefix = to_kx(bound_text(prefix, sizeof prefix, ind[2]));
            t.literal_suffix = to_kx(bound_text(suffix, sizeof suffix, ind[3]));
            t.literal_prefix_w = wide_of(t.literal_prefix, code_page);
            t.literal_suffix_w = wide_of(t.literal_suffix, code_page);
            t.auto_increment = ind[5] >= 0 && auto_unique == 1 ? 1 : 0;
            // The stored values are not ODBC's: 0 is not nullable, 1 is unknown and 2 is nullable.
            // ODBC uses 1 for nullable and 2 for unknown, so those two change places, and a null
            // counts as unknown.
            t.nullable = ind[4] < 0 ? 1 : nullable == 0 ? 0 : nullable == 1 ? 2 : 1;
            types.push_back(std::move(t));
        }
    }
    if (odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(st, k_unbind);
        odbc_api.SQLFreeStmt(st, k_close);
        odbc_api.SQLFreeStmt(st, k_drop);
    }
    // The selection also runs after a failed query; the list is then empty and each kind is left
    // with a default PreferredType.
    int best[DB_KIND_COUNT];
    for (int k = 0; k < DB_KIND_COUNT; ++k) {
        best[k] = 999;
        preferred[k] = PreferredType();
    }
    for (const DatabaseType& t : types) {
        const TypeRanks* ranks = nullptr;
        for (const TypeRanks& r : k_type_ranks)
            if (r.sql_type == t.sql_type)
                ranks = &r;
        const std::string name = to_std(t.type_name);
        const bool digit = std::any_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        for (int k = 0; k < DB_KIND_COUNT; ++k) {
            // The start value of 999 lets an unranked type at 998 fill a kind that has nothing
            // better. With a digit in its name it reaches 999, which is not lower, so it is never
            // chosen.
            int rank = ranks && ranks->rank[k] ? ranks->rank[k] : 998;
            // Auto-increment types belong to the counter kind and other types to the remaining
            // kinds; a mismatch costs 500. A type ranked 10 thus falls to 510, behind any ranked
            // match but still ahead of an unranked one.
            if (t.auto_increment ? k != DB_KIND_COUNTER : k == DB_KIND_COUNTER)
                rank += 500;
            // The extra point only settles near ties: of two types with the same SQL type, the one
            // without a digit in its name wins.
            if (digit)
                rank += 1;
            // The strict comparison means that on equal ranks the type the driver listed first is
            // kept.
            if (rank < best[k]) {
                best[k] = rank;
                preferred[k].sql_type = t.sql_type;
                preferred[k].type_name = t.type_name;
            }
        }
    }
    return result;
}

// Silent on a miss and does not load the list, so callers that can do without the type use this
// one. type_info_find() adds an error text.
const DatabaseType* Database::type_info_lookup(int sql_type) const
{
    for (const DatabaseType& t : types)
        if (t.sql_type == sql_type)
            return &t;
    return nullptr;
}

const DatabaseType* Database::type_info_find(int sql_type)
{
    const DatabaseType* t = type_info_lookup(sql_type);
    if (!t)
        error_set_printf(nullptr, "Unknown database type %d", sql_type);
    return t;
}

// Prepares one result column for fetching. The driver keeps the addresses of the value and of
// in.indicator and writes to them on later fetches, so the BulkIn must not be moved or destroyed
// while the binding lasts. Success does not always mean bound: columns of kind unbound return true
// with in.bound still 0, and are read after the fetch with SQLGetData.
bool Database::column_bind(OdbcHandle stmt, BulkIn& in, const DBColumn& column, int number)
{
    in.kind = BulkIn::none;
    in.bound = in.fetched = in.utf16 = 0;
    in.name = column.name;
    in.text_w.free();
    // A start value that no fetched length or null marker has, so it differs from anything the
    // driver writes.
    in.indicator = INT32_MIN;
    in.sql_type = column.sql_type;
    if (!odbc_api.SQLBindCol)
        return error_set(nullptr, "SQLBindCol() not linked."), false;
    const OdbcUSmallInt n = static_cast<OdbcUSmallInt>(number);
    int16_t c_type = 0;
    void* buffer = nullptr;
    OdbcLen size = 0;
    switch (column.sql_type) {
    case -154:
    case 10:
        in.kind = BulkIn::bound_time;
        c_type = k_c_time;
        buffer = &in.time;
        size = 6;
        break;
    case 9:
    case 11:
        in.kind = BulkIn::bound_timestamp;
        c_type = k_c_timestamp;
        buffer = &in.timestamp;
        size = 16;
        break;
    case -7:
        in.kind = BulkIn::bound_number;
        c_type = k_c_bit;
        in.value.set_bool(0);
        in.null_value.set_bool(0);
        buffer = &in.value.integer;
        size = 1;
        break;
    case -6:
    case 4:
    case 5:
        in.kind = BulkIn::bound_number;
        c_type = k_c_slong;
        in.value.set_int(0);
        in.null_value.set_int(0);
        buffer = &in.value.integer;
        size = 4;
        break;
    case -5:
        in.kind = BulkIn::bound_number;
        c_type = k_c_sbigint;
        in.value.set_int64(0);
        in.null_value.set_int64(0);
        buffer = &in.value.integer;
        size = 8;
        break;
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
        in.kind = BulkIn::bound_number;
        c_type = k_c_double;
        in.value.set_double(0);
        in.null_value.set_double(0);
        buffer = &in.value.rational;
        size = 8;
        break;
    case -152:
    case -151:
    case -10:
    case -9:
    case -8:
    case -4:
    case -1:
        // Long and wide character types get no fixed buffer; their values are collected in parts
        // by unbound_get().
        in.kind = BulkIn::unbound;
        return true;
    case -155:
    case -150:
    case -11:
    case -3:
    case -2:
    case 1:
    case 12: {
        // Without a usable length there is no way to size a buffer, and very long columns would
        // waste memory on each fetch, so both go the unbound way.
        if (column.buffer_length < 1 || column.buffer_length > 32767) {
            in.kind = BulkIn::unbound;
            return true;
        }
        in.kind = BulkIn::bound_text;
        // Binary columns are asked for as binary, because ODBC would turn them into hexadecimal
        // digits when read as characters.
        c_type = column.sql_type == -2 || column.sql_type == -3 ? k_c_binary : k_c_char;
        // Short columns still get 256 bytes, leaving room for the text form of a value to be
        // longer than its stored form. A length of 10 gives 256 bytes and a bound size of 257 with
        // the terminator; a length of 8000 gives 8000 and 8001.
        const int bytes = std::max(column.buffer_length, 256);
        String& s = in.value.set_string_empty();
        char* p = s.set_length_or_null(bytes);
        if (!p) {
            error_set_printf(nullptr, "Failed to allocate %d bytes for database column (name=%s,type=%d,size=%d)",
                             bytes, cstr(column.name), column.sql_type, column.buffer_length);
            return false;
        }
        std::memset(p, 0, static_cast<size_t>(bytes) + 1);
        buffer = p;
        size = bytes + 1;
        break;
    }
    case DB_TYPE_NONE:
        return false;
    default:
        error_set_printf(nullptr, "Unrecognized database data type %d for column %s (size=%d)", column.sql_type,
                         cstr(column.name), column.buffer_length);
        return false;
    }
    if (!ok(odbc_api.SQLBindCol(stmt, n, c_type, buffer, size, &in.indicator)))
        return error_set(stmt, "Bind failed."), false;
    in.bound = 1;
    return true;
}

// Reads a value that fits in one call. When data_get_failed() accepts the error, the result is
// true although nothing may have been written, so callers set the buffer and the indicator
// beforehand.
bool Database::data_get(int column, int c_type, void* buffer, OdbcLen size, OdbcLen* indicator)
{
    const OdbcReturn r = odbc_api.SQLGetData(statement, static_cast<OdbcUSmallInt>(column),
                                             static_cast<OdbcSmallInt>(c_type), buffer, size, indicator);
    return ok(r) || data_get_failed(r, column, c_type, size);
}

// Returns true when the error is one to be ignored, otherwise records it with the column's name
// and returns false. Callers pass it only results that are not a success.
bool Database::data_get_failed(int16_t result, int column, int c_type, OdbcLen size)
{
    if (result == k_error && odbc_api.SQLGetDiagRec) {
        OdbcChar state[8] = {};
        OdbcInteger native = 0;
        OdbcChar text[512];
        OdbcSmallInt length = 0;
        // SQL Server's "no more data in this column" counts as read.
        if (odbc_api.SQLGetDiagRec(k_handle_stmt, statement, 1, state, &native, text, sizeof text - 1, &length) ==
                k_success &&
            native == -5017)
            return true;
    }
    const BulkIn* in = bulk_in_of(column);
    error_set_printf(statement, "SQLGetData failed in column %d: %s\r\ntype=%d  buffer size=%d", column,
                     in ? cstr(in->name) : "", c_type, static_cast<int>(size));
    return false;
}

// ODBC numbers columns from 1 and the vector from 0, so column 1 is bound[0]. Numbers outside the
// vector give null, which callers must expect.
BulkIn* Database::bulk_in_of(int column)
{
    if (column < 1 || static_cast<size_t>(column) > bound.size())
        return nullptr;
    return &bound[static_cast<size_t>(column) - 1];
}

namespace {

// Splits a timestamp into parts and leaves out those that carry nothing. The date 1899-12-30
// stands for no date and 00:00:00 for no time, so 1899-12-30 14:30:00 yields just a time. A null
// yields a DateTime with neither part set.
DateTime timestamp_to_datetime(const OdbcTimestamp& ts, OdbcLen indicator)
{
    DateTime dt;
    if (indicator == k_null_data)
        return dt;
    if (!(ts.year == 1899 && ts.month == 12 && ts.day == 30))
        dt.date.set_ymd(ts.year, ts.month, ts.day);
    if (!(ts.hour == 0 && ts.minute == 0 && ts.second == 0)) {
        dt.time.hour = ts.hour;
        dt.time.minute = ts.minute;
        dt.time.second = ts.second;
    }
    return dt;
}

} // namespace

// Reads one column straight from the statement and gives the Var the type that fits the SQL type.
// Nulls of the numeric types become a zero of that type. On failure the numeric and time cases
// leave the Var untouched, while the text case still stores whatever was read.
bool Database::data_get_typed(Var& out, int sql_type, int column)
{
    if (!odbc_api.SQLGetData || !statement)
        return error_set(nullptr, "SQLGetData() not linked."), false;
    OdbcLen ind = 0;
    switch (sql_type) {
    case -155: case -154: case -152: case -151: case -150: case -11: case -10: case -9: case -8: case -4: case -3: case -2: case -1: case 1: case 12: {
        String text;
        const bool ok_read = unbound_string_get(column, text, sql_type == -2 || sql_type == -3 || sql_type == -4);
        out.take_string(text);
        return ok_read;
    }
    case -7: {
        uint8_t b = 0;
        if (!data_get(column, k_c_bit, &b, 1, &ind))
            return false;
        out.set_bool(ind == k_null_data ? 0 : b);
        return true;
    }
    case -6: case 4: case 5: {
        int32_t v = 0;
        if (!data_get(column, k_c_slong, &v, 4, &ind))
            return false;
        out.set_int(ind == k_null_data ? 0 : v);
        return true;
    }
    case -5: {
        int64_t v = 0;
        if (!data_get(column, k_c_sbigint, &v, 8, &ind))
            return false;
        out.set_int64(ind == k_null_data ? 0 : v);
        return true;
    }
    case 2: case 3: case 6: case 7: case 8: {
        double v = 0;
        if (!data_get(column, k_c_double, &v, 8, &ind))
            return false;
        out.set_double(ind == k_null_data ? 0 : v);
        return true;
    }
    case 9: case 11: {
        OdbcTimestamp ts{};
        if (!data_get(column, k_c_timestamp, &ts, 16, &ind))
            return false;
        const DateTime dt = timestamp_to_datetime(ts, ind);
        // The result is narrowed to a date or a time when the other part is invalid, as
        // timestamp_to_datetime() arranges. A null, or a timestamp with both parts or neither,
        // stays a DateTime.
        if (ind != k_null_data && dt.time.is_invalid() && !dt.date.is_invalid())
            out.set_date(dt.date);
        else if (ind != k_null_data && dt.date.is_invalid() && !dt.time.is_invalid())
            out.set_time(dt.time);
        else
            out.set_datetime(dt);
        return true;
    }
    case 10: {
        OdbcTime t{};
        if (!data_get(column, k_c_time, &t, 6, &ind))
            return false;
        if (ind == k_null_data)
            out.set_time_empty();
        else
            out.set_time_hms(t.hour, t.minute, t.second);
        return true;
    }
    default: {
        const BulkIn* in = bulk_in_of(column);
        error_set_printf(nullptr, "Unrecognized database data type %d, column %d: %s", sql_type, column,
                         in ? cstr(in->name) : "");
        return false;
    }
    }
}

// Long values in 4,096-byte parts. A text part holds 4,095 bytes and its
// terminator; a binary part all 4,096 (also when the driver cannot say how
// much is left: binary data holds zero bytes of its own). A part never
// counts more bytes than the buffer holds, whatever the indicator says.
bool Database::unbound_get(int column, String& out, int c_type, bool binary)
{
    out.free();
    if (!odbc_api.SQLGetData || !statement)
        return false;
    BulkIn* in = bulk_in_of(column);
    // A bound text's value member is its fetch buffer: nothing is cached
    // there (its reader keeps the whole value itself).
    if (in && in->kind == BulkIn::bound_text)
        in = nullptr;
    // The driver answers a further read of a finished column with k_no_data, so a column marked as
    // fetched is served from its stored value.
    if (in && in->fetched) {
        out = in->value.as_string();
        return true;
    }
    const bool wide = c_type == k_c_wchar;
    const size_t terminator = binary ? 0 : wide ? 2 : 1;
    // A wide terminator takes two bytes, so a wide part carries 4,094 bytes, or 2,047 UTF-16
    // units.
    const size_t full = k_part - terminator;
    std::string value;
    bool read = false, is_null = false;
    char buffer[k_part];
    // Parts stop short of the 2 GB a String can hold.
    for (size_t parts = 0; value.size() < static_cast<size_t>(INT_MAX) - 2 * k_part; ++parts) {
        OdbcLen ind = 0;
        std::memset(buffer, 0, sizeof buffer);
        const OdbcReturn r = odbc_api.SQLGetData(statement, static_cast<OdbcUSmallInt>(column),
                                                 static_cast<OdbcSmallInt>(c_type), buffer, k_part, &ind);
        if (r == k_no_data) {
            if (parts == 0 && in && in->utf16) {
                out = narrow_of(in->text_w, code_page);
                read = true;
            }
            break;
        }
        if (!ok(r)) {
            if (!data_get_failed(r, column, c_type, k_part))
                return false;
            break;
        }
        read = true;
        // A null counts as read: the call succeeds with an empty String.
        if (ind == k_null_data) {
            is_null = true;
            break;
        }
        size_t n;
        // With no total to go by, text is measured up to its terminator, in whole units for wide
        // text.
        if (ind == k_no_total) {
            if (binary) {
                n = k_part;
            } else if (wide) {
                size_t u = 0;
                const char16_t* w = reinterpret_cast<const char16_t*>(buffer);
                while (u < full / 2 && w[u])
                    ++u;
                n = u * 2;
            } else {
                n = strnlen(buffer, full);
            }
        } else if (ind >= static_cast<OdbcLen>(k_part) || (r == k_success_with_info && ind >= static_cast<OdbcLen>(full))) {
            n = full;
        } else {
            n = std::min(static_cast<size_t>(ind < 0 ? 0 : ind), full + terminator);
            if (!binary)
                n = std::min(n, full);
        }
        value.append(buffer, n);
        // Plain success means the last part has arrived; success with info means the value was cut
        // and more follows.
        if (r == k_success)
            break;
    }
    if (!read) {
        // A column without a name is reported by its number, such as "#3".
        const String name = in && in->name.length > 0 ? in->name : String::from_format("#%d", column);
        error_set_printf(statement, wide ? "Failed to fetch unbound unicode column \"%s\"" :
                                           "Failed to fetch unbound string in column \"%s\"", cstr(name));
        return false;
    }
    // The output may already hold text converted from text_w, which must not be overwritten by the
    // empty collected value.
    if (out.length == 0 && !is_null)
        out = to_kx(value);
    if (in) {
        if (wide) {
            in->text_w = out;
            in->utf16 = 1;
        } else {
            in->value.set_string(out);
        }
        in->fetched = 1;
    }
    return true;
}

bool Database::unbound_string_get(int column, String& out, bool binary)
{
    return unbound_get(column, out, binary ? k_c_binary : k_c_char, binary);
}

// The String receives UTF-16 data, so its length counts bytes, two for each unit.
bool Database::unbound_wide_get(int column, String& out) { return unbound_get(column, out, k_c_wchar, false); }

} // namespace kx
