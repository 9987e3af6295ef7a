// Row operations: the SQL for one row or one value. Names go through
// name_quote (a name the quoting refuses ends the call with its error and
// never reaches SQL); values through value_literal or a bound parameter.

#include "qmerge/database/kx_database.h"
#include "qmerge/database/kx_database_internal.h"
#include "core/text/kx_codepage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace kx {

using namespace dbi;

namespace {

// Builds and runs the SQL that reads, writes, finds and deletes single rows. Caller's key values
// meet the table's index clauses in index_value_get, build_where joins the results into a
// condition, and select_where, fetch_results and data_get_typed turn that condition into a value.
// The members ending in by_key and set_unicode bind a parameter instead of writing that value as a
// literal. Nearly all of it shares the object's current statement, so a lookup that must not
// disturb it is wrapped in statement_push and statement_pop. Failures leave their text through
// error_set.
constexpr double k_rows_function_failed = -1.7e308;
// Fetch orientation for going straight to a row by its number, used for index clauses of kind 4.
constexpr uint16_t k_rows_fetch_absolute = 5;
constexpr int16_t k_rows_param_input = 1;

// An empty string is blank too, because all_of holds for an empty range; the callers count on
// that.
bool rows_blank(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Also true for an empty string, so build_clause tests the length first. A sign or a decimal point
// makes it false.
bool rows_all_digits(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Narrower than text_types_has in the literals code. It decides whether set_unicode cuts the text
// to the column size and whether key_bind may declare the parameter with the column's own type.
bool rows_text_or_binary(int t)
{
    switch (t) {
    case 1: case 12: case -1: case -8: case -9: case -10: case -2: case -3: case -4:
        return true;
    default:
        return false;
    }
}

// A function or procedure name: letters, digits, "_", "$" and "." (for a
// schema) only, so a name from a template can never carry SQL of its own.
bool rows_routine_name_ok(const std::string& s)
{
    // Needed because all_of accepts an empty range.
    if (s.empty())
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
    });
}

} // namespace

// Works on a copy because name_quote rewrites its argument. When it refuses the name, out keeps
// its old content and the caller has to stop.
bool Database::quoted_or_fail(const String& name, std::string& out)
{
    String n = name;
    if (!name_quote(n))
        return false;
    out = to_std(n);
    return true;
}

// Accepts a condition with or without its WHERE. A blank one adds nothing, so the statement then
// covers the whole table; delete_where has its own check against that.
void Database::where_append(String& sql, const String& where)
{
    std::string cond = to_std(where);
    if (rows_blank(cond))
        return;
    std::string s = to_std(sql);
    if (!s.empty()) {
        // The condition goes on a new line unless sql already ends in white space, so it can't run
        // into the last word, as in "FROM tWHERE".
        const char last = s.back();
        if (last != ' ' && last != '\r' && last != '\n' && last != '\t')
            s += "\r\n";
    }
    size_t lead = 0;
    while (lead < cond.size() && (cond[lead] == ' ' || cond[lead] == '\t' || cond[lead] == '\r' || cond[lead] == '\n'))
        ++lead;
    // The word has to end after its fifth letter. "where id = 5" is taken as complete, while
    // "whereabouts = 5" begins with a column name and still gets WHERE in front.
    const bool has_where = cond.size() - lead >= 5 && strncasecmp(cond.c_str() + lead, "WHERE", 5) == 0 &&
                           (cond.size() - lead == 5 || !std::isalnum(static_cast<unsigned char>(cond[lead + 5])));
    if (!has_where)
        s += "WHERE ";
    s += cond;
    sql = to_kx(s);
}

// Leaves sql as it is when the table has no ordering column or the name can't be quoted, so the
// rows then come in the server's order.
void Database::order_by_append(DBTable* table, String& sql)
{
    if (!table || table->ordering_column.length == 0)
        return;
    std::string column;
    // RAND() in any letter case is an order expression, passed as the user typed it.
    if (table->ordering_column.equals_i(String::from_cstr("RAND()")))
        column = to_std(table->ordering_column);
    else {
        String n = table->ordering_column;
        if (identifier_quote(n, delimiter_mode, delimiter) != IDENTIFIER_OK)
            return;
        column = to_std(n);
    }
    std::string s = to_std(sql) + "\r\nORDER BY " + column;
    if (table->descending)
        s += " DESC";
    sql = to_kx(s);
}

// --- Index values ----------------------------------------------------------------

bool Database::index_value_get(DBTable* table, const DBClause& clause, const IndexValues& values, size_t& next, std::string& out,
                               bool& skipped)
{
    // Turns one index clause into the SQL text of its value. next is the caller's position in
    // values and moves on by one for each clause that takes a value, so the clauses have to be
    // visited in table order with the same counter.
    skipped = false;
    out.clear();
    if (!odbc_api.SQLExtendedFetch || !odbc_api.SQLGetData)
        return error_set(nullptr, "SQLExtendedFetch() or SQLGetData() not linked."), false;
    // Kinds 0 and 3 bring their own value, so they neither use up a caller's value nor get skipped
    // when the values run out.
    const bool consumes = clause.kind == 1 || clause.kind == 2 || clause.kind == 4;
    if (consumes && next >= values.size()) {
        // Too few values is not an error here: the clause drops out and the condition covers more
        // rows. get refuses a wrong count beforehand through index_count_check, while
        // get_function_value makes no such check.
        skipped = true;
        return true;
    }
    switch (clause.kind) {
    case 0:
        // Clause text goes into the SQL exactly as it stands, so it has to be valid SQL already.
        out = to_std(clause.text);
        return true;
    case 1:
        // Passing through a 64-bit integer means that nothing but a number can reach the SQL,
        // whatever type the caller's value had.
        out = std::to_string(values[next++].as_int64());
        return true;
    case 2: {
        // clause.text names a field in another table and the caller's value is the key there. With
        // the text "users.team" and the value 7, the team of user 7 is read and becomes this
        // clause's value. The lookup goes through get and build_where and so comes back to this
        // method for the other table.
        const IndexValues inner{values[next++]};
        Var field;
        if (!get_by_field(field, clause.text, inner) || field.as_string().length == 0) {
            error_set_printf(nullptr, "Unable to access indirect index '%s'", cstr(clause.text));
            return false;
        }
        // The other field's value becomes a literal of this column's type,
        // never raw SQL.
        String lit;
        if (value_literal(table, clause.column_name, field, lit)) {
            out = to_std(lit);
            return true;
        }
        // When no literal of the column's type can be made, the value is quoted as plain text, so
        // it still can't act as SQL.
        String text = field.as_string();
        string_literal(text);
        out = to_std(text);
        return true;
    }
    case 3:
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one.
        if (clause.implicit_index < 0 || static_cast<size_t>(clause.implicit_index) >= implicit_indices.size()) {
            error_set(nullptr, "Illegal implicit indirect index");
            return false;
        }
        out = std::to_string(implicit_indices[static_cast<size_t>(clause.implicit_index)]);
        return true;
    case 4: {
        // The value is a row position counted from 1, not a key. It is exchanged for what
        // clause.column_name holds in that row of the table.
        const int64_t row = values[next++].as_int64();
        if (row < 1) {
            error_set(nullptr, "Physical index less than one");
            return false;
        }
        std::string column, table_q;
        if (!quoted_or_fail(clause.column_name, column) || !quoted_or_fail(table->name, table_q))
            return false;
        // The lookup gets a statement of its own. From here on there is one way out, so each
        // successful push is matched by the pop below.
        if (!statement_push())
            return false;
        bool done = exec_direct(to_kx("SELECT " + column + "\r\nFROM " + table_q), exec_reconnect);
        if (done) {
            OdbcULen rows = 0;
            OdbcUSmallInt status[1] = {0};
            int32_t v = 0;
            OdbcLen ind = 0;
            // Jumps to the wanted row and reads column 1 as a 32-bit integer. A position past the
            // last row makes the fetch fail and ends in the error below.
            done = ok(odbc_api.SQLExtendedFetch(statement, k_rows_fetch_absolute, static_cast<OdbcLen>(row), &rows,
                                                status)) &&
                   ok(odbc_api.SQLGetData(statement, 1, k_c_slong, &v, 4, &ind));
            // The error has to be read before statement_pop, while the statement that holds the
            // driver's records is still current.
            if (!done)
                error_set(statement, "Unable to read the physical index.");
            else
                out = std::to_string(v);
        }
        statement_pop();
        return done;
    }
    default:
        error_set_printf(nullptr, "Unknown index kind %d", clause.kind);
        return false;
    }
}

bool Database::build_where(const String& key_name, const IndexValues& values, String& out)
{
    DBTable* t = table_find(&key_name);
    if (!t) {
        out.free();
        return false;
    }
    return build_where(t, values, out);
}

// Joins the clauses with AND. Two clauses of kind 1 on columns a and b with the values 3 and 12
// give a = 3 AND b = 12, with the names quoted. On failure out is empty, but it is also empty
// after success when no clause applied, so the result has to be tested.
bool Database::build_where(DBTable* table, const IndexValues& values, String& out)
{
    out.free();
    if (!table)
        return error_set(nullptr, "build_where(NULL)"), false;
    std::string where;
    size_t next = 0;
    for (const DBClause& clause : table->indices) {
        std::string value;
        bool skipped = false;
        if (!index_value_get(table, clause, values, next, value, skipped))
            return false;
        if (skipped)
            continue;
        std::string column;
        if (!quoted_or_fail(clause.column_name, column))
            return false;
        if (!where.empty())
            where += " AND ";
        where += column;
        // In SQL a comparison with = NULL is never true. A text value that happens to read NULL
        // arrives with its quotes and doesn't match here.
        if (value == "NULL")
            where += " IS NULL";
        else
            where += " = " + value;
    }
    // Used once: the condition is added to the next WHERE that gets this far and then cleared. A
    // build that fails earlier leaves it in place.
    if (extra_condition.length > 0) {
        if (!where.empty())
            where += " AND ";
        where += to_std(extra_condition);
        extra_condition.free();
    }
    out = to_kx(where);
    return true;
}

namespace {

const DBColumn* rows_column_find(const DBTable* table, const std::string& name)
{
    String text;
    text.set(name.data(), static_cast<int>(name.size()));
    return table->has_column(text);
}

// A string of nothing but white space gives an empty one; the second loop stops at b, so the
// length can't go negative.
std::string rows_trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

} // namespace

// There is no result to test, so an empty out is the sign of failure, as does_row_exist uses it.
void Database::build_clause(String& out, DBTable* table, const String& column, const Var& value)
{
    out.free();
    if (column.length == 0) {
        error_set(nullptr, "build_clause(,NULL)");
        return;
    }
    std::string quoted;
    if (!quoted_or_fail(column, quoted))
        return;
    // Stays null without a table, when the columns can't be loaded, or when the table has no such
    // column. The value is then written without knowing its type.
    const DBColumn* c = nullptr;
    if (table && columns_load(table))
        c = rows_column_find(table, rows_trim(to_std(column)));
    String lit;
    if (c) {
        if (!value_literal(table, c->name, value, lit))
            return;
    } else {
        // With no column type to go by, plain digits are taken for a number and the rest is
        // quoted: 42 stays 42, while -5 becomes '-5'.
        lit = value.as_string();
        // An empty value is the empty text, never a missing operand.
        if (lit.length == 0 || !rows_all_digits(to_std(lit)))
            string_literal(lit);
    }
    out = to_kx(quoted + " = " + to_std(lit));
}

// --- Writing rows -----------------------------------------------------------------

bool Database::row_append(DBTable* table, const IndexValues& values, const std::vector<String>& columns,
                          const std::vector<Var>& column_values)
{
    // Collects the index columns first and the given columns after them, then sends a single
    // INSERT. Any value or name that can't be written ends the call before SQL is sent.
    if (!table)
        return error_set(nullptr, "row_append(NULL)"), false;
    if (columns.size() != column_values.size())
        return error_set(nullptr, "row_append() received different number of columns and values"), false;
    std::string names, literals;
    // Names and literals grow together, so the n-th name always has the n-th literal.
    auto add = [&](const std::string& name, const std::string& literal) {
        if (!names.empty()) {
            names += ", ";
            literals += ", ";
        }
        names += name;
        literals += literal;
    };
    size_t next = 0;
    for (const DBClause& clause : table->indices) {
        std::string value;
        bool skipped = false;
        if (!index_value_get(table, clause, values, next, value, skipped))
            return false;
        // Tested after index_value_get, so the excluded column still uses up its value and the
        // clauses after it get the right ones.
        if (skipped || clause.column_name.equals(table->excluded_column))
            continue;
        std::string q;
        if (!quoted_or_fail(clause.column_name, q))
            return false;
        add(q, value);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        // An empty column name drops its value as well.
        if (columns[i].length == 0)
            continue;
        if (!columns_load(table))
            return false;
        const DBColumn* c = rows_column_find(table, rows_trim(to_std(columns[i])));
        if (!c)
            return error_set_printf(nullptr, "Column \"%s\" was not found in table \"%s\"", cstr(columns[i]),
                                    cstr(table->name)), false;
        String lit;
        std::string q;
        if (!value_literal(table, c->name, column_values[i], lit) || !quoted_or_fail(c->name, q))
            return false;
        add(q, to_std(lit));
    }
    // With no column at all there is no list to write, and the form for an empty row differs
    // between servers.
    if (names.empty())
        return row_append_empty(table);
    std::string t;
    if (!quoted_or_fail(table->name, t))
        return false;
    return exec_direct(to_kx("INSERT INTO " + t + "(" + names + ") VALUES(" + literals + ")"), exec_reconnect);
}

// Tries the form the known server takes, then the others until one is accepted. An unknown server
// is first sent the bare "INSERT INTO t".
bool Database::row_append_empty(DBTable* table)
{
    std::string t;
    if (!table || !quoted_or_fail(table->name, t))
        return false;
    const std::string base = "INSERT INTO " + t;
    std::string first = base;
    if (is_sql_server() || is_firebird())
        first += " DEFAULT VALUES";
    else if (is_mysql())
        first += " VALUES()";
    if (exec_direct(to_kx(first), exec_reconnect))
        return true;
    bool done = false;
    for (const char* tail : {"", " DEFAULT VALUES", " VALUES()"}) {
        // Leaves out the form that has already failed above.
        if (base + tail == first)
            continue;
        done = exec_direct(to_kx(base + tail), exec_reconnect);
        if (done)
            break;
    }
    return done;
}

// Only builds the statement. It writes WHERE itself, so the condition has to come without that
// word, unlike the ones given to where_append, and it doesn't check for a blank one.
bool Database::delete_row(DBTable* table, const String& where, String& out)
{
    out.free();
    if (!table)
        return error_set(nullptr, "delete_row(NULL)"), false;
    std::string t;
    if (!quoted_or_fail(table->name, t))
        return false;
    out = to_kx("DELETE FROM " + t + "\r\nWHERE " + to_std(where));
    return true;
}

bool Database::delete_where(DBTable* table, const String& where)
{
    String sql;
    // A blank condition would delete every row.
    if (rows_blank(to_std(where)))
        return error_set(nullptr, "delete_row(): empty WHERE condition"), false;
    // The statement is run only if it could be built; otherwise the error of delete_row stands.
    return delete_row(table, where, sql) && exec_direct(sql, exec_reconnect);
}

bool Database::delete_by_key(DBTable* table, const String& column, const Var& value)
{
    if (!table)
        return error_set(nullptr, "delete_row(NULL)"), false;
    String lit;
    std::string q;
    // value_literal needs the column to be known in the table, so a misspelled key column ends the
    // call before a DELETE is built.
    if (!quoted_or_fail(column, q) || !value_literal(table, column, value, lit))
        return false;
    return delete_where(table, to_kx(q + "=" + to_std(lit)));
}

// False means either that there is no such row or that the lookup failed; the two can be told
// apart only by the error text.
bool Database::does_row_exist(DBTable* table, const String& key_column, const Var& value)
{
    if (!table)
        return error_set(nullptr, "does_row_exist(NULL)"), false;
    if (key_column.length == 0)
        return error_set(nullptr, "does_row_exist() called with empty Primary Key"), false;
    String cond;
    build_clause(cond, table, key_column, value);
    if (cond.length == 0)
        return false;
    // Reading runs on a pushed statement, so a result set the caller is working through on the
    // current one is left alone.
    if (!statement_push())
        return false;
    Var read;
    // The value read back is compared again, because a server's = may be looser than this
    // comparison, for instance by ignoring letter case.
    const bool found = get_where(read, table, key_column, cond) && Var::text_equals(read, value);
    statement_pop();
    return found;
}

// The value is written as a literal of the column's type. A blank where updates every row of the
// table.
bool Database::set(const Var& value, DBTable* table, const String& column, const String& where)
{
    if (!table)
        return error_set(nullptr, "Database::set(NULL table)"), false;
    // Quoting the caller's spelling first refuses a bad name before the table's columns are
    // loaded.
    String c = column;
    if (identifier_quote(c, delimiter_mode, delimiter) != IDENTIFIER_OK)
        return error_set_printf(nullptr, "Database::set() invalid column: \"%s\"", cstr(column)), false;
    std::string t;
    if (!quoted_or_fail(table->name, t))
        return false;
    // The catalog's spelling of the column (a server may fold its case).
    const DBColumn* known = columns_load(table) ? rows_column_find(table, rows_trim(to_std(column))) : nullptr;
    const String& name = known ? known->name : column;
    if (known) {
        // The first quoting was of the caller's spelling, so it has to be done again for the
        // catalog's.
        c = name;
        if (identifier_quote(c, delimiter_mode, delimiter) != IDENTIFIER_OK)
            return error_set_printf(nullptr, "Database::set() invalid column: \"%s\"", cstr(column)), false;
    }
    String lit;
    if (!value_literal(table, name, value, lit))
        return false;
    String sql = to_kx("UPDATE " + t + "\r\nSET " + to_std(c) + " = " + to_std(lit));
    where_append(sql, where);
    return exec_direct(sql, exec_reconnect);
}

// Sends the text as a UTF-16 parameter rather than a literal, so it needs no quoting and isn't
// narrowed to the code page. The WHERE part is still plain SQL text.
bool Database::set_unicode(const String& text_w, DBTable* table, const String& column, const String& where)
{
    if (!odbc_api.SQLBindParameter)
        return error_set(nullptr, "SQLBindParameter not linked"), false;
    if (!odbc_api.SQLPrepare)
        return error_set(nullptr, "SQLPrepare not linked"), false;
    if (!odbc_api.SQLExecute)
        return error_set(nullptr, "SQLExecute not linked"), false;
    if (!is_open())
        return false;
    const DBColumn* c = field_info_get(table, &column);
    if (!c)
        return false;
    std::string t, q;
    if (!quoted_or_fail(table->name, t) || !quoted_or_fail(c->name, q))
        return false;
    std::u16string text(text_w.data_w() ? text_w.data_w() : u"", static_cast<size_t>(text_w.length / 2));
    // Counted in UTF-16 units: a column size of 10 keeps the first 10. The cut has to come before
    // the byte count and the data pointer are taken.
    if (rows_text_or_binary(c->sql_type) && c->column_size > 0 && text.size() > static_cast<size_t>(c->column_size))
        text.resize(static_cast<size_t>(c->column_size));
    // The driver gets a pointer to this variable and reads the length at execution, so it must
    // keep its value and stay in scope until then.
    OdbcLen bytes = static_cast<OdbcLen>(text.size() * 2);
    String sql = to_kx("UPDATE " + t + "\r\nSET " + q + "=?");
    where_append(sql, where);
    last_sql = sql;
    // The statement is reused, so columns bound for an earlier result and a cursor still open on
    // it are dropped before the new statement is prepared.
    if (odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(statement, k_unbind);
        odbc_api.SQLFreeStmt(statement, k_close);
    }
    // Some drivers read the buffer even for an empty value.
    char16_t empty[1] = {0};
    void* data = text.empty() ? static_cast<void*>(empty) : static_cast<void*>(text.data());
    // The parameter size is given as at least 1 even for empty text, while the length passed
    // through the last argument stays 0.
    if (!ok(odbc_api.SQLBindParameter(statement, 1, k_rows_param_input, k_c_wchar, static_cast<OdbcSmallInt>(c->sql_type),
                                      static_cast<OdbcULen>(bytes > 0 ? bytes : 1), 0, data, bytes, &bytes)))
        return error_set(statement, "SQLBindParameter() failed"), false;
    // SQLPrepare takes a writable, zero-terminated buffer, so the statement text is copied into a
    // std::string of its own.
    std::string s = to_std(sql);
    bool done = true;
    if (!ok(odbc_api.SQLPrepare(statement, reinterpret_cast<OdbcChar*>(s.data()), k_nts))) {
        error_set(statement, "SQLPrepare() failed");
        done = false;
    } else {
        const OdbcReturn r = odbc_api.SQLExecute(statement);
        // No data from an UPDATE means that no row matched, which counts as success here.
        if (!ok(r) && r != k_no_data) {
            error_set(statement, "SQLExecute() failed");
            done = false;
        }
    }
    if (odbc_api.SQLFreeStmt)
        odbc_api.SQLFreeStmt(statement, 3); // SQL_RESET_PARAMS: the buffer is ours only until now
    return done;
}

// A key bound as statement parameter 1; its buffer lives as long as the
// object, which outlives the statement's execution.
struct BoundKey {
    int64_t integer = 0;
    std::u16string text;
    char16_t empty[1] = {0};
    // Byte length of the text. The driver reads it through a pointer when the statement runs, so
    // it lives here beside the buffer.
    OdbcLen length = 0;
};

// Relies on the integer tags lying together between VAR_BYTE and VAR_UNSIGNED. A tag added inside
// that range is bound as an integer as well.
static bool key_is_integer(const Var& key) { return key.tag >= VAR_BYTE && key.tag <= VAR_UNSIGNED; }

// Binds the key as parameter 1 of the current statement. The driver keeps pointers into bound, so
// the object may not be moved, changed or destroyed before the statement has run.
static bool key_bind(Database& db, const Var& key, const DBColumn* key_column, BoundKey& bound)
{
    OdbcHandle statement = db.statement;
    OdbcReturn r;
    if (key_is_integer(key)) {
        // An integer has a fixed size, so no length is passed; the null last argument tells the
        // driver that the value is present.
        bound.integer = key.as_int64();
        bound.length = 0;
        r = odbc_api.SQLBindParameter(statement, 1, k_rows_param_input, k_c_sbigint, -5 /* SQL_BIGINT */, 0, 0,
                                      &bound.integer, 0, nullptr);
    } else {
        String wide;
        (void)string_to_wide(key.as_string(), wide, 0);
        bound.text.assign(wide.data_w() ? wide.data_w() : u"", static_cast<size_t>(wide.length / 2));
        bound.length = static_cast<OdbcLen>(bound.text.size() * 2);
        // Starts from the key column's own type, so the server can compare like with like, and
        // uses wide text when the column or its type is not known.
        int sql_type = key_column && key_column->sql_type != DB_TYPE_NONE && key_column->sql_type != 0
                           ? key_column->sql_type
                           : -9; // SQL_WVARCHAR
        // A text key for a column of type 4, for example, is declared as wide text and its
        // conversion is left to the server.
        if (!rows_text_or_binary(sql_type))
            sql_type = -9;
        void* data = bound.text.empty() ? static_cast<void*>(bound.empty) : static_cast<void*>(bound.text.data());
        r = odbc_api.SQLBindParameter(statement, 1, k_rows_param_input, k_c_wchar, static_cast<OdbcSmallInt>(sql_type),
                                      static_cast<OdbcULen>(bound.length > 0 ? bound.length : 1), 0, data,
                                      bound.length, &bound.length);
    }
    if (!ok(r))
        return db.error_set(statement, "SQLBindParameter() failed"), false;
    return true;
}

bool Database::set_by_key(const Var& value, DBTable* table, const String& column, const String& key_column,
                          const Var& key)
{
    // The new value goes in as a literal and the key as a parameter, giving UPDATE t SET c = 5
    // WHERE k = ?. Loading the columns comes before the bind, because the key column's type
    // decides how a text key is declared.
    if (!odbc_api.SQLBindParameter || !odbc_api.SQLPrepare || !odbc_api.SQLExecute)
        return error_set(nullptr, "SQLPrepare, SQLBindParameter or SQLExecute not linked"), false;
    if (!table)
        return error_set(nullptr, "set_by_key(NULL table)"), false;
    if (!is_open())
        return false;
    std::string t, c, k;
    if (!quoted_or_fail(table->name, t))
        return false;
    // The catalog's spelling is used when the column is found; otherwise the caller's name is
    // quoted as given.
    const DBColumn* known = columns_load(table) ? rows_column_find(table, rows_trim(to_std(column))) : nullptr;
    const String& name = known ? known->name : column;
    if (!quoted_or_fail(name, c))
        return false;
    const DBColumn* key_known = rows_column_find(table, rows_trim(to_std(key_column)));
    if (!quoted_or_fail(key_known ? key_known->name : key_column, k))
        return false;
    String lit;
    if (!value_literal(table, name, value, lit))
        return false;
    String sql = to_kx("UPDATE " + t + "\r\nSET " + c + " = " + to_std(lit) + "\r\nWHERE " + k + " = ?");
    last_sql = sql;
    if (odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(statement, k_unbind);
        odbc_api.SQLFreeStmt(statement, k_close);
    }
    // Declared in this scope so that it outlives SQLExecute below.
    BoundKey bound_key;
    if (!key_bind(*this, key, key_known, bound_key))
        return false;
    std::string s = to_std(sql);
    bool done = true;
    if (!ok(odbc_api.SQLPrepare(statement, reinterpret_cast<OdbcChar*>(s.data()), k_nts))) {
        error_set(statement, "SQLPrepare() failed");
        done = false;
    } else {
        const OdbcReturn r = odbc_api.SQLExecute(statement);
        // True doesn't prove that a row was changed: a key that matches nothing also ends here
        // without an error.
        if (!ok(r) && r != k_no_data) {
            error_set(statement, "SQLExecute() failed");
            done = false;
        }
    }
    if (odbc_api.SQLFreeStmt)
        odbc_api.SQLFreeStmt(statement, 3); // SQL_RESET_PARAMS
    return done;
}

// Like set_by_key, but reads one column of the first matching row. A key without a row gives
// false, with the empty-result error set by fetch_results.
bool Database::get_by_key(Var& out, DBTable* table, const String& column, const String& key_column, const Var& key)
{
    out.clear();
    if (!odbc_api.SQLBindParameter || !odbc_api.SQLPrepare || !odbc_api.SQLExecute)
        return error_set(nullptr, "SQLPrepare, SQLBindParameter or SQLExecute not linked"), false;
    if (!table)
        return error_set(nullptr, "get_by_key(NULL table)"), false;
    if (!is_open())
        return false;
    std::string t, c, k;
    if (!quoted_or_fail(table->name, t))
        return false;
    const DBColumn* known = columns_load(table) ? rows_column_find(table, rows_trim(to_std(column))) : nullptr;
    if (!quoted_or_fail(known ? known->name : column, c))
        return false;
    const DBColumn* key_known = rows_column_find(table, rows_trim(to_std(key_column)));
    if (!quoted_or_fail(key_known ? key_known->name : key_column, k))
        return false;
    String sql = to_kx("SELECT " + c + "\r\nFROM " + t + "\r\nWHERE " + k + " = ?");
    last_sql = sql;
    if (odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(statement, k_unbind);
        odbc_api.SQLFreeStmt(statement, k_close);
    }
    BoundKey bound_key;
    if (!key_bind(*this, key, key_known, bound_key))
        return false;
    std::string s = to_std(sql);
    bool done = true;
    if (!ok(odbc_api.SQLPrepare(statement, reinterpret_cast<OdbcChar*>(s.data()), k_nts))) {
        error_set(statement, "SQLPrepare() failed");
        done = false;
    } else if (!ok(odbc_api.SQLExecute(statement))) {
        error_set(statement, "SQLExecute() failed");
        done = false;
    } else {
        // Text is the type assumed when the catalog doesn't give one.
        int type = 12;
        if (known && known->sql_type != DB_TYPE_NONE && known->sql_type != 0)
            type = known->sql_type;
        // The value has to be taken before the cursor is closed below, since closing it discards
        // the row.
        done = fetch_results(nullptr) && data_get_typed(out, type, 1);
    }
    if (odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(statement, k_close);
        odbc_api.SQLFreeStmt(statement, 3); // SQL_RESET_PARAMS
    }
    return done;
}

// --- Reading ----------------------------------------------------------------------

bool Database::row_with_value_exists(const String& table_sql, const String& column_sql, int sql_type,
                                     const String& key_w, bool& found)
{
    // The result says whether the question could be answered and found holds the answer, so true
    // with found false means that there is no such row. Table and column go into the SQL as given
    // and have to be quoted already.
    found = false;
    if (!odbc_api.SQLBindParameter || !odbc_api.SQLPrepare || !odbc_api.SQLExecute || !odbc_api.SQLFetch)
        return error_set(nullptr, "SQLPrepare, SQLBindParameter, SQLExecute or SQLFetch not linked"), false;
    if (table_sql.length == 0 || column_sql.length == 0)
        return error_set(nullptr, "row_with_value_exists(): no table or column"), false;
    if (!is_open())
        return false;
    String sql = to_kx("SELECT " + to_std(column_sql) + " FROM " + to_std(table_sql) + " WHERE " +
                       to_std(column_sql) + "=?");
    last_sql = sql;
    if (odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(statement, k_unbind);
        odbc_api.SQLFreeStmt(statement, k_close);
    }
    std::u16string key(key_w.data_w() ? key_w.data_w() : u"", static_cast<size_t>(key_w.length / 2));
    // Has to stay alive and unchanged until SQLExecute, which reads the length through the pointer
    // bound below.
    OdbcLen bytes = static_cast<OdbcLen>(key.size() * 2);
    char16_t empty[1] = {0};
    void* data = key.empty() ? static_cast<void*>(empty) : static_cast<void*>(key.data());
    if (!ok(odbc_api.SQLBindParameter(statement, 1, k_rows_param_input, k_c_wchar, static_cast<OdbcSmallInt>(sql_type),
                                      static_cast<OdbcULen>(bytes > 0 ? bytes : 1), 0, data, bytes, &bytes)))
        return error_set(statement, "SQLBindParameter() failed"), false;
    std::string s = to_std(sql);
    bool done = true;
    if (!ok(odbc_api.SQLPrepare(statement, reinterpret_cast<OdbcChar*>(s.data()), k_nts))) {
        error_set(statement, "SQLPrepare() failed");
        done = false;
    } else if (!ok(odbc_api.SQLExecute(statement))) {
        error_set(statement, "SQLExecute() failed");
        done = false;
    } else {
        // One row is enough to answer, so the rest of the result is not read.
        const OdbcReturn r = odbc_api.SQLFetch(statement);
        if (ok(r)) {
            found = true;
        } else if (r != k_no_data) {
            error_set(statement, "SQLFetch() failed");
            done = false;
        }
    }
    // Closing the cursor makes the statement free for the next one even though unread rows may
    // remain.
    if (odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(statement, k_close);
        odbc_api.SQLFreeStmt(statement, 3); // SQL_RESET_PARAMS: the buffer is ours only until now
    }
    return done;
}


// Leaves the result set open on the current statement; the caller goes on with fetch_results or
// fetch_and_get.
bool Database::select_where(const String& table_name, const String& column, const String& where)
{
    if (table_name.length == 0)
        return error_set(nullptr, "select_where(NULL, ...)"), false;
    if (column.length == 0)
        return error_set(nullptr, "select_where(..., NULL)"), false;
    std::string t, c;
    if (!quoted_or_fail(table_name, t))
        return error_set_printf(nullptr, "select_where(): invalid table name: %s", cstr(table_name)), false;
    if (!quoted_or_fail(column, c))
        return error_set_printf(nullptr, "select_where(): invalid column name: %s", cstr(column)), false;
    String sql = to_kx("SELECT " + c + "\r\nFROM " + t);
    where_append(sql, where);
    return exec_direct(sql, exec_reconnect);
}

// Moves to the next row of the open result. No row counts as an error here, so loops that expect
// to reach the end call SQLFetch themselves, as the get that fills a vector does.
bool Database::fetch_results(const char* message)
{
    if (!odbc_api.SQLFetch)
        return error_set(nullptr, "SQLFetch() not linked."), false;
    if (!statement)
        return error_set(nullptr, "fetch_results(): NULL statement"), false;
    // Clears what the previous row left in the bound buffers' bookkeeping before the driver fills
    // them again.
    for (BulkIn& in : bound) {
        in.indicator = INT32_MIN;
        in.fetched = in.utf16 = 0;
    }
    const OdbcReturn r = odbc_api.SQLFetch(statement);
    if (ok(r))
        return true;
    if (r == k_no_data)
        return error_set(nullptr, "The result set was empty."), false;
    // Without a message a driver failure only gives false and this method leaves the error text as
    // it was.
    if (message)
        error_set(statement, message);
    return false;
}

bool Database::fetch_and_get(Var& out, DBTable* table, const String& column)
{
    if (!table)
        return error_set(nullptr, "fetch_and_get() received NULL table"), false;
    if (!fetch_results(nullptr))
        return false;
    int type = 12;
    // Only looks at columns that are already loaded. Loading them now would run a catalog
    // statement while the result is being read, which is why get_where loads them first.
    if (table->columns_loaded) {
        const DBColumn* c = rows_column_find(table, rows_trim(to_std(column)));
        if (c && c->sql_type != DB_TYPE_NONE && c->sql_type != 0)
            type = c->sql_type;
    }
    return data_get_typed(out, type, 1);
}

bool Database::get_where(Var& out, DBTable* table, const String& column, const String& where)
{
    out.clear();
    if (!table)
        return error_set(nullptr, "get_where() received NULL table"), false;
    // The column types come from the catalog statement, before the
    // selection opens its cursor.
    if (!table->columns_loaded)
        columns_load(table);
    return select_where(table->name, column, where) && fetch_and_get(out, table, column);
}

bool Database::get_where_unicode(String& out, DBTable* table, const String& column, const String& where)
{
    out.free();
    if (!table)
        return error_set(nullptr, "get_where_unicode() received NULL table"), false;
    // Column 1 is read directly as UTF-16, so the column's type isn't needed and the table's
    // columns aren't loaded.
    return select_where(table->name, column, where) && fetch_results(nullptr) && unbound_wide_get(1, out);
}

// The number has to match exactly, because build_where would silently leave out the clauses that
// have no value.
bool Database::index_count_check(DBTable* table, size_t given)
{
    if (static_cast<size_t>(table->index_count) == given)
        return true;
    return error_set_printf(nullptr, "Table '%s' requires %d %s but %d were specified", cstr(table->key_name),
                            table->index_count, table->index_count == 1 ? "index" : "indices",
                            static_cast<int>(given)), false;
}

// The key name is looked up with table_find; an unknown one gives false with out already cleared.
bool Database::get(Var& out, const String& key_name, const String& column, const IndexValues& values)
{
    out.clear();
    if (key_name.length == 0)
        return error_set(nullptr, "get() received NULL table name"), false;
    DBTable* t = table_find(&key_name);
    return t && get(out, t, column, values);
}

// The usual way to one value: the count is checked, the keys become a condition, and the first
// matching row is read.
bool Database::get(Var& out, DBTable* table, const String& column, const IndexValues& values)
{
    out.clear();
    if (!table)
        return error_set(nullptr, "get() received NULL table"), false;
    if (column.length == 0)
        return error_set(nullptr, "get() received NULL column name"), false;
    if (!index_count_check(table, values.size()))
        return false;
    String where;
    return build_where(table, values, where) && get_where(out, table, column, where);
}

// Splits at the last period, so "main.users.name" gives the table "main.users" and the column
// "name". Without a period the whole text is the column and default_table supplies the table. On
// failure the two outputs may already be written.
bool Database::field_parse(const String& field, String& table_name, String& column)
{
    const std::string f = rows_trim(to_std(field));
    if (f.empty())
        return error_set_printf(nullptr, "Invalid database field: (\"%s\")", cstr(field)), false;
    const size_t dot = f.rfind('.');
    if (dot == std::string::npos) {
        if (default_table.length == 0)
            return error_set_printf(nullptr, "Database field '%s' has no period", cstr(field)), false;
        table_name = default_table;
        column = to_kx(f);
        return true;
    }
    table_name = to_kx(rows_trim(f.substr(0, dot)));
    column = to_kx(rows_trim(f.substr(dot + 1)));
    if (table_name.length == 0)
        return error_set_printf(nullptr, "Database field '%s' has no table name", cstr(field)), false;
    if (column.length == 0)
        return error_set_printf(nullptr, "Database field '%s' has no column name", cstr(field)), false;
    return true;
}

// Also called from index_value_get for clauses of kind 2, so one lookup can lead to another.
bool Database::get_by_field(Var& out, const String& field, const IndexValues& values)
{
    out.clear();
    String table_name, column;
    return field_parse(field, table_name, column) && get(out, table_name, column, values);
}

// Reads the column from every matching row, in the table's ordering. Values are added behind what
// out already holds, and those read before a failure stay there.
bool Database::get(std::vector<Var>& out, DBTable* table, const String& column, const String& where)
{
    if (!table)
        return error_set(nullptr, "get(Sequence) : NULL table"), false;
    if (!odbc_api.SQLFetch)
        return error_set(nullptr, "SQLFetch() not linked."), false;
    const DBColumn* c = field_info_get(table, &column);
    if (!c)
        return false;
    const int type = c->sql_type;
    std::string t, q;
    if (!quoted_or_fail(table->name, t) || !quoted_or_fail(c->name, q))
        return false;
    String sql = to_kx("SELECT " + q + "\r\nFROM " + t);
    where_append(sql, where);
    order_by_append(table, sql);
    if (!exec_direct(sql, exec_reconnect))
        return false;
    bool done = true;
    for (;;) {
        for (BulkIn& in : bound)
            in.fetched = in.utf16 = 0;
        const OdbcReturn r = odbc_api.SQLFetch(statement);
        // The normal end of the loop, so a result without rows is a success that adds nothing.
        if (r == k_no_data)
            break;
        if (!ok(r)) {
            // The SQL itself serves as the message, so the error text shows which statement
            // failed.
            error_set(statement, to_std(sql).c_str());
            done = false;
            break;
        }
        Var v;
        if (!data_get_typed(v, type, 1)) {
            done = false;
            break;
        }
        out.push_back(std::move(v));
    }
    if (odbc_api.SQLFreeStmt)
        odbc_api.SQLFreeStmt(statement, k_close);
    return done;
}

// Returns the largest value of the column among the matching rows. Failure is reported as
// k_rows_function_failed, so callers compare with that before using the number.
double Database::get_function_value(DBTable* table, const String& column, const IndexValues& values)
{
    if (!odbc_api.SQLFetch || !odbc_api.SQLGetData)
        return error_set(nullptr, "SQLFetch() not linked."), k_rows_function_failed;
    if (column.length == 0)
        return error_set(nullptr, "get_function_value() received empty column_name"), k_rows_function_failed;
    String where;
    // A null table is caught here, inside build_where, before table->name is used below.
    if (!build_where(table, values, where))
        return k_rows_function_failed;
    std::string t, q;
    if (!quoted_or_fail(table->name, t) || !quoted_or_fail(column, q))
        return k_rows_function_failed;
    String sql = to_kx("SELECT MAX(" + q + ")\r\nFROM " + t);
    where_append(sql, where);
    if (!exec_direct(sql, exec_reconnect))
        return k_rows_function_failed;
    double v = 0;
    OdbcLen ind = 0;
    if (!ok(odbc_api.SQLFetch(statement)) || !ok(odbc_api.SQLGetData(statement, 1, k_c_double, &v, 8, &ind))) {
        error_set(statement, to_std(sql).c_str());
        return k_rows_function_failed;
    }
    // MAX over no rows gives one row holding NULL, which is returned as 0 and so looks the same as
    // a real maximum of 0.
    return ind == k_null_data ? 0 : v;
}

// INT32_MIN stands for failure, so a stored value of exactly that number can't be told from it.
int Database::get_int(DBTable* table, const String& column, const String& where)
{
    Var v;
    if (!get_where(v, table, column, where))
        return INT32_MIN;
    return v.as_int();
}

bool Database::fetch_first_value(Var& out)
{
    out.clear();
    if (!fetch_results(nullptr))
        return false;
    // The columns are described from the result itself, because a call has no table whose catalog
    // could give the type.
    std::vector<DBColumn> columns;
    if (!result_columns_describe(columns, nullptr) || columns.empty())
        return error_set(nullptr, "Result set contained no data."), false;
    return data_get_typed(out, columns[0].sql_type, 1);
}

// --- Calls ---------------------------------------------------------------------------

namespace {

// Runs the call on a pushed statement and reads the value before the pop, while the result is
// still current. With a null out the call is made and its result isn't read.
bool rows_call(Database& db, const String& name, const std::string& sql, Var* out)
{
    if (!db.statement_push())
        return false;
    bool done = db.exec_direct(to_kx(sql), Database::exec_reconnect);
    if (done && out)
        done = db.fetch_first_value(*out);
    db.statement_pop();
    (void)name;
    return done;
}

} // namespace

// Runs SELECT name(arguments). The name is checked, but the arguments go in as SQL text, so values
// have to be literals already; call_func_args prepares them that way.
bool Database::call_func(const String& name, const String& arguments, Var* out)
{
    if (out)
        out->clear();
    const std::string n = rows_trim(to_std(name));
    if (n.empty())
        return error_set(nullptr, "call_func(NULL)"), false;
    if (!rows_routine_name_ok(n))
        return error_set_printf(nullptr, "Invalid function or procedure name: %s", n.c_str()), false;
    if (!is_open())
        return false;
    return rows_call(*this, name, "SELECT " + n + "(" + to_std(arguments) + ")", out);
}

bool Database::call_proc(const String& name, const String& arguments, Var* out)
{
    if (out)
        out->clear();
    const std::string n = rows_trim(to_std(name));
    if (n.empty())
        return error_set(nullptr, "call_proc(NULL)"), false;
    if (!rows_routine_name_ok(n))
        return error_set_printf(nullptr, "Invalid function or procedure name: %s", n.c_str()), false;
    if (!is_open())
        return false;
    std::string sql = "{CALL " + n;
    // Uses ODBC's call escape, which leaves out the parentheses when there are no arguments: {CALL
    // p} against {CALL p(1,2)}.
    if (!rows_blank(to_std(arguments))) {
        sql += '(';
        sql += to_std(arguments);
        sql += ')';
    }
    sql += "}";
    return rows_call(*this, name, sql, out);
}

// Writes the arguments as a comma-separated list of literals: the integer 5 and the text it's give
// 5,'it''s'.
String Database::call_args_build(const std::vector<Var>& arguments)
{
    std::string text;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const Var& a = arguments[i];
        int kind = -1, fallback = 0;
        // The way the value is stored picks a kind and a fallback type code. Other storage leaves
        // kind at -1, which ends as NULL.
        switch (a.storage) {
        case VAR_STORE_INTEGER: kind = DB_KIND_INTEGER; fallback = -5; break;
        case VAR_STORE_RATIONAL: kind = DB_KIND_FLOAT; fallback = 8; break;
        case VAR_STORE_TEXT: kind = DB_KIND_TEXT; fallback = 12; break;
        case VAR_STORE_DATETIME: kind = DB_KIND_DATETIME; fallback = 11; break;
        default: break;
        }
        String lit;
        bool made = false;
        if (kind >= 0) {
            // A type chosen in preferred for this kind wins over the fallback.
            const int t = preferred[kind].sql_type != DB_TYPE_NONE ? preferred[kind].sql_type : fallback;
            made = value_literal_typed(t, a, lit) && lit.length > 0;
        }
        if (i > 0)
            text += ",";
        // A value without a literal, such as an infinite number, still takes its place as NULL, so
        // the arguments after it keep their positions.
        text += made ? to_std(lit) : std::string("NULL");
    }
    return to_kx(text);
}

bool Database::call_func_args(const String& name, const std::vector<Var>& arguments, Var& out)
{
    return call_func(name, call_args_build(arguments), &out);
}

bool Database::call_proc_args(const String& name, const std::vector<Var>& arguments, Var& out)
{
    return call_proc(name, call_args_build(arguments), &out);
}

} // namespace kx
