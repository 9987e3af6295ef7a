#pragma once
// Database: the one gateway to ODBC data sources.
//
// One object holds one connection (a connection handle with a main and a
// catalog statement), the settings that shape the SQL it writes (identifier
// delimiter, date literal style, cursor type, time-outs), what it learned
// from the driver (DBMS name, keywords, quote character, type list), the
// tables it has described and the last error. Every call goes through
// odbc_api's slots (core/runtime/kx_odbc.h), each tested before use: a
// missing entry point fails its operation with a text naming it.
//
// Nothing throws: a failure sets the error text (8-bit and UTF-16), the
// driver's native code and SQL state, and returns false or null.
//
// Safety: no password ever reaches a message (connection_string_without_
// password removes every PWD and PASSWORD attribute); identifiers that hold
// a quote character are refused unless wrapped whole in the delimiter pair
// or in [...]; literals always stay one SQL token (see kx_database_literals).
//
// One thread uses a Database at a time; the reserved-word set is shared by
// every object of the process.

#include "core/runtime/kx_odbc.h"
#include "core/string/kx_string.h"
#include "core/values/kx_var.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class Date;
class DateTime;

constexpr int DB_TYPE_NONE = INT32_MIN; // 0x80000000: no SQL type

// One column of a table from the catalog, or of a result set.
struct DBColumn {
    String name;        // trimmed
    String quoted_name; // after identifier_quote
    int sql_type = DB_TYPE_NONE;
    String type_name;
    int buffer_length = 0;
    uint8_t nullable = 0;
    int column_size = 0;
    String default_value; // UTF-16; catalog columns only
};

// An index clause of a table (its kinds belong to the row operations).
struct DBClause {
    int kind = 0;
    String column_name;
    String text;
    int implicit_index = 0;
};

// A table the caller registered, keyed by its key name.
struct DBTable {
    String name; // the real name
    int index_count = 0;
    String excluded_column;
    std::vector<DBClause> indices;
    // Column name (as read) to column, in name order; empty until columns_load.
    std::map<std::string, DBColumn> columns;
    bool columns_loaded = false;
    String ordering_column;
    uint8_t flags[2] = {0, 0};
    uint8_t descending = 0;
    String quoted_name;
    String key_name;

    // The column names in turn: state starts at 0; null at the end. A
    // nameless column gives the empty text.
    const String* column_name_first(size_t& state) const;
    const String* column_name_next(size_t& state) const;
    // The column of that name as the catalogue listed it: exactly, else
    // ignoring ASCII letter case (a server that folds names to lower case
    // lists "email" for Email); null when the table has no such column.
    const DBColumn* has_column(const String& column) const;
    bool column_exists(const String& column) const { return has_column(column) != nullptr; }
};

// One row of the driver's type list.
struct DatabaseType {
    int sql_type = 0;
    String type_name, type_name_w;
    String local_type_name;
    String literal_prefix, literal_prefix_w;
    String literal_suffix, literal_suffix_w;
    uint8_t auto_increment = 0;
    int nullable = 1; // 0 no nulls, 1 unknown, 2 nullable
};

// The buffer of one result column of the current row.
struct OdbcTimestamp {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;
};
struct OdbcTime {
    uint16_t hour, minute, second;
};

struct BulkIn {
    enum Kind { none = 0, bound_number = 1, bound_text = 2, bound_timestamp = 3, unbound = 4, on_demand = 5,
                bound_time = 6 };
    int kind = none;
    String name;
    Var value;
    Var null_value;
    String text_w;
    // A bound text's whole value when the buffer could not hold it, or the
    // value bulk_modify put in its place (valid while fetched is set).
    String long_text;
    OdbcLen indicator = INT32_MIN;
    OdbcTimestamp timestamp{};
    OdbcTime time{};
    int sql_type = DB_TYPE_NONE;
    uint8_t bound = 0;
    uint8_t fetched = 0;
    uint8_t utf16 = 0;
};

// A statement set aside by statement_push.
struct StatementFrame {
    OdbcHandle statement = nullptr;
    std::vector<BulkIn> bound;
    int next_column = 1;
};

// The nine kinds a preferred type is chosen for, in order.
enum DatabaseTypeKind {
    DB_KIND_COUNTER, DB_KIND_TEXT, DB_KIND_TEXT_W, DB_KIND_DATETIME, DB_KIND_DATE, DB_KIND_TIME,
    DB_KIND_INTEGER, DB_KIND_FLOAT, DB_KIND_BOOLEAN, DB_KIND_COUNT
};
struct PreferredType {
    int sql_type = DB_TYPE_NONE;
    String type_name;
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // --- Settings the clients set before connecting ----------------------
    int cursor_type = 1;    // 0 forward only, 1 keyset, 2 dynamic, 3 static
    int code_page = 0;      // 0: the ANSI code page
    String default_table;
    uint8_t silent = 0;     // kept for the clients; connecting never prompts here
    String dsn;
    String user_name;
    String password;
    int delimiter_mode = 2; // 0 never, 1 always, 2 automatic
    String delimiter;       // default "`"; the driver's quote character after connecting
    String delimiter_w;
    int date_style = 4;     // 0 SQL Server ... 5 universal (date_style_name)
    int login_timeout = 300;
    int query_timeout = 60;
    uint8_t break_on_error = 0;

    // --- What the connection learned ------------------------------------
    uint8_t transactions = 0;
    String completed_connection_string;
    std::vector<DatabaseType> types;
    PreferredType preferred[DB_KIND_COUNT];
    std::map<std::string, std::unique_ptr<DBTable>> tables;
    std::map<std::string, int, std::less<>> result_columns; // result column name -> 1-based index
    std::vector<BulkIn> bound;                // the current row's buffers
    uint8_t bulk_mode = 0;
    DBTable* bulk_table = nullptr;
    int next_column = 1;
    String extra_condition;
    std::vector<int> implicit_indices;
    String last_sql;
    // The last SQL statement run; the empty text when there was none.
    const char* last_statement_text() const { return last_sql.data ? last_sql.data : ""; }

    // --- Errors ------------------------------------------------------------
    int native_error = 0;
    String error_text;   // 8-bit, in the code page
    String error_text_w; // UTF-16
    String sql_state;

    // --- Handles -------------------------------------------------------------
    OdbcHandle connection = nullptr;
    OdbcHandle statement = nullptr;
    OdbcHandle catalog_statement = nullptr;
    std::list<StatementFrame> statement_stack;

    // --- Connection (kx_database.cpp) ----------------------------------------
    bool connect(const String& connection_string, void* parent_window);
    bool open(void* parent_window);
    bool disconnect();
    void connection_string_set(const String& text);
    const String& connection_string_get();
    // Removes every PWD and PASSWORD attribute (any case) from text and
    // returns the first one's value.
    static String connection_string_without_password(String& text);
    String dbms_name_get() const { return dbms_name; }
    String dbms_version_get() const { return dbms_version; }
    // The driver's DBMS name and version (SQLGetInfo 17, 18); empty when
    // not connected. The name decides the dialect.
    String dbms_name;
    String dbms_version;
    bool is_sql_server() const;
    bool is_mysql() const;
    bool is_firebird() const;
    bool is_oracle() const;
    bool is_postgresql() const;
    bool is_sqlite() const;
    // The name as it goes into SQL; false (with an error text) for an empty
    // name or one holding a quote character that is not wrapped whole.
    bool name_quote(String& name);
    String name_quoted(const String& name);
    bool statement_alloc(OdbcHandle& out, bool with_cursor_type);
    bool statement_push();
    void statement_pop();
    enum { exec_reconnect = 1 };
    bool exec_direct(const String& sql, int flags = 0);
    bool ping();
    bool link_failure_is() const;
    bool link_lost();
    int reconnect_if_lost(int flags);
    bool reconnect();
    bool is_open();
    int64_t row_count();
    String info_string_get(int info_type);

    // --- Errors (kx_database_errors.cpp) ---------------------------------------
    bool error_report(OdbcHandle stmt, const String& message_w);
    bool error_set(OdbcHandle stmt, const char* message);
    bool error_set_printf(OdbcHandle stmt, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void error_text_set(const char* text);
    void error_clear();
    String last_error_get() const { return error_text; }
    void break_on_error_set(bool on) { break_on_error = on ? 1 : 0; }

    // --- Tables, columns and types (kx_database_types.cpp) -----------------------
    DBTable* table_add(const String& key_name, const String* real_name);
    DBTable* table_find(const String* key_name);
    bool columns_load(DBTable* table);
    const DBColumn* field_info_get(DBTable* table, const String* column);
    int column_type_get(DBTable* table, const String& column);
    bool result_columns_describe(std::vector<DBColumn>& out, const String* table_prefix);
    bool type_info_load();
    const DatabaseType* type_info_find(int sql_type);
    // The first type of the list with that SQL type, or null (no error text).
    const DatabaseType* type_info_lookup(int sql_type) const;
    bool column_bind(OdbcHandle stmt, BulkIn& in, const DBColumn& column, int number);
    bool data_get_typed(Var& out, int sql_type, int column);
    bool unbound_string_get(int column, String& out, bool binary);
    bool unbound_wide_get(int column, String& out);

    // --- Literals (kx_database_literals.cpp) ------------------------------------
    bool value_literal(DBTable* table, const String& column, const Var& value, String& out);
    bool value_literal_typed(int sql_type, const Var& value, String& out);
    void string_literal(String& text);
    void string_literal_typed(String& text, int sql_type);
    bool date_literal_typed(int sql_type, const DateTime& value, String& out);

    // --- Row operations (kx_database_rows.cpp) ---------------------------------
    // Index values are walked in order, one per index that consumes a value;
    // an indirect index (kind 2) takes one value as the single index value
    // of the table its field names.
    using IndexValues = std::vector<Var>;
    bool build_where(DBTable* table, const IndexValues& values, String& out);
    bool build_where(const String& key_name, const IndexValues& values, String& out);
    void build_clause(String& out, DBTable* table, const String& column, const Var& value);
    bool row_append(DBTable* table, const IndexValues& values, const std::vector<String>& columns,
                    const std::vector<Var>& column_values);
    bool row_append_empty(DBTable* table);
    bool delete_row(DBTable* table, const String& where, String& out);
    bool delete_where(DBTable* table, const String& where);
    bool delete_by_key(DBTable* table, const String& column, const Var& value);
    bool does_row_exist(DBTable* table, const String& key_column, const Var& value);
    bool set(const Var& value, DBTable* table, const String& column, const String& where);
    bool set_unicode(const String& text_w, DBTable* table, const String& column, const String& where);
    void order_by_append(DBTable* table, String& sql);
    static void where_append(String& sql, const String& where);
    bool select_where(const String& table_name, const String& column, const String& where);
    // Whether a row holds the value key_w (UTF-16) in the column: a prepared
    // SELECT with the key as its one bound parameter, so that the key never
    // becomes SQL text. The table and column come quoted (name_quoted of the
    // catalogue's names); sql_type is the parameter's SQL type. False on a
    // database error.
    bool row_with_value_exists(const String& table_sql, const String& column_sql, int sql_type, const String& key_w,
                               bool& found);
    bool get_where(Var& out, DBTable* table, const String& column, const String& where);
    // The row whose key_column holds key, with the key a bound parameter
    // (an integer key as a 64-bit integer, any other as UTF-16 text), so
    // that a key from outside never becomes SQL text. set_by_key writes the
    // program's own value (a literal of the column's type) into column;
    // get_by_key reads column (a NULL cell gives a null Var).
    bool set_by_key(const Var& value, DBTable* table, const String& column, const String& key_column, const Var& key);
    bool get_by_key(Var& out, DBTable* table, const String& column, const String& key_column, const Var& key);
    bool get_where_unicode(String& out, DBTable* table, const String& column, const String& where);
    bool fetch_and_get(Var& out, DBTable* table, const String& column);
    bool get(Var& out, DBTable* table, const String& column, const IndexValues& values);
    bool get(Var& out, const String& key_name, const String& column, const IndexValues& values);
    bool get_by_field(Var& out, const String& field, const IndexValues& values);
    bool field_parse(const String& field, String& table_name, String& column);
    bool get(std::vector<Var>& out, DBTable* table, const String& column, const String& where);
    double get_function_value(DBTable* table, const String& column, const IndexValues& values);
    int get_int(DBTable* table, const String& column, const String& where);
    bool call_func(const String& name, const String& arguments, Var* out);
    bool call_proc(const String& name, const String& arguments, Var* out);
    String call_args_build(const std::vector<Var>& arguments);
    bool call_func_args(const String& name, const std::vector<Var>& arguments, Var& out);
    bool call_proc_args(const String& name, const std::vector<Var>& arguments, Var& out);
    bool fetch_results(const char* message);
    bool fetch_first_value(Var& out);
    bool index_count_check(DBTable* table, size_t given);

    // --- Bulk reading (kx_database_bulk.cpp) --------------------------------------
    enum { bulk_utf16 = 1 };
    bool bulk_execute(const String& sql);
    bool bulk_load_all(DBTable* table, const IndexValues& values);
    bool bulk_bind_results(const String* prefix);
    bool bulk_load_row();
    void bulk_end();
    bool bulk_get(Var& out, int column, int flags);
    bool bulk_get_by_name(Var& out, const String& name, int flags);
    bool bulk_get_string(String& out, int column);
    bool bulk_get_string(String& out, const String& name);
    bool bulk_get_int(int64_t& out, const String& name);
    bool bulk_get_date(Date& out, const String& name);
    bool bulk_get_datetime(DateTime& out, const String& name);
    int bulk_get_column_index(const String& name);
    const String* bulk_column_name(int column) const;
    // The column holds text or bytes: bulk_utf16 reads it as UTF-16.
    bool bulk_column_is_text(int column) const;
    bool bulk_modify(const Var& value, int column);
    bool bulk_modify_by_name(const Var& value, const String& name);

private:
    String connection_string;

    void capabilities_read();
    bool data_get(int column, int c_type, void* buffer, OdbcLen size, OdbcLen* indicator);
    bool data_get_failed(int16_t result, int column, int c_type, OdbcLen size);
    BulkIn* bulk_in_of(int column);
    bool index_value_get(DBTable* table, const DBClause& clause, const IndexValues& values, size_t& next, std::string& out,
                         bool& skipped);
    bool quoted_or_fail(const String& name, std::string& out);
    void column_order_advance(int column);
    bool bulk_unbound_get(Var& out, BulkIn& in, int column, int flags);
    bool unbound_get(int column, String& out, int c_type, bool binary);
};

// Where break-on-error shows its box (title, text): a client with windows
// installs its message box; until then the text goes to standard error.
using DatabaseBoxFn = void (*)(const char* title, const char* text);
DatabaseBoxFn database_box_hook_set(DatabaseBoxFn fn);

// The diagnostic records of a connection (and statement) as text.
String odbc_diagnostics_text(OdbcHandle connection, OdbcHandle statement, int* native, String* state);
String odbc_diagnostics_text_w(OdbcHandle connection, OdbcHandle statement);

// A table or column name as it goes into SQL by the delimiter mode (0
// never, 1 always, 2 automatic: reserved words and names that are no plain
// identifier) and the delimiter ("[" encloses in [ ]). Blanks, CR, LF and
// tab are trimmed first. A name holding a backtick, apostrophe, double
// quote, square bracket or the delimiter is kept only when wrapped whole
// in one pair with none of them inside; otherwise it is refused.
enum { IDENTIFIER_OK = 0, IDENTIFIER_EMPTY = 1, IDENTIFIER_REFUSED = 2 };
int identifier_quote(String& name, int delimiter_mode, const String& delimiter);

// A value with any of "[]{}(),;?*=!@", or with a blank at either end, in braces.
String connect_value_brace(const String& value);
// The reserved-word test (upper-case words; the driver's keywords join it).
bool reserved_word_is(const String& upper_word);
void reserved_words_add(const String& comma_list);
size_t reserved_word_count();
// Display texts.
const char* delimiter_mode_name(int mode);
const char* cursor_type_name(int type);
const char* date_style_name(int style);
void date_literal_format(const DateTime& value, int style, String& out);

} // namespace kx
