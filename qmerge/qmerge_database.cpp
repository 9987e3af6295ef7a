// The Q-Merge database built-ins: the recipient database of the mailing
// (the interpreter's main Database), any other source named by a connect
// string for one call, and a second connection a template walks row by row.
//
// Every statement that runs while the mailing reads its recipients uses a
// pushed statement, so the recipient cursor on the main statement goes on
// with the next recipient. Names from templates go through the layer's
// quoting (a refused name ends the call with its error); values through
// its literals or bound parameters. Connect strings reach the log only
// without their passwords.

#include "qmerge/qmerge_database.h"

#include "qmerge/database/kx_database.h"
#include "qmerge/qmerge_interpreter.h"

#include "core/text/kx_codepage.h"
#include "html/kx_html_entity.h"
#include "system/time/kx_ticks.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

const Var& dbq_arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

std::string dbq_std(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
String dbq_kx(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}
const char* dbq_c(const String& s) { return s.data ? s.data : ""; }

int64_t dbq_now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A connect string as the log may show it.
String dbq_shown(const String& connect)
{
    String s = connect;
    Database::connection_string_without_password(s);
    return s;
}

// Column/value pairs from argument `first` on; an unpaired last one is
// ignored.
void dbq_pairs(const Vector<Var>& args, int first, std::vector<String>& columns, std::vector<Var>& values)
{
    for (int i = first; i + 1 < args.count; i += 2) {
        columns.push_back(dbq_arg(args, i).as_string());
        values.push_back(dbq_arg(args, i + 1));
    }
}

// The address of "Name <address>", or the text itself, lower-cased.
std::string dbq_address(const std::string& text)
{
    std::string a = text;
    const size_t open = a.rfind('<');
    if (open != std::string::npos) {
        const size_t close = a.find('>', open);
        a = a.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    size_t b = 0, e = a.size();
    while (b < e && std::isspace(static_cast<unsigned char>(a[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(a[e - 1])))
        --e;
    a = a.substr(b, e - b);
    for (char& c : a)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a;
}

// A statement of its own for the length of a scope.
class DbqPushed {
public:
    explicit DbqPushed(Database& db) : db_(db), ok_(db.statement_push()) {}
    ~DbqPushed()
    {
        if (ok_)
            db_.statement_pop();
    }
    DbqPushed(const DbqPushed&) = delete;
    DbqPushed& operator=(const DbqPushed&) = delete;
    bool ok() const { return ok_; }

private:
    Database& db_;
    bool ok_;
};

// A temporary database from a connect string (empty: the main one's),
// opened silently and always closed with its scope.
std::unique_ptr<Database> dbq_temporary(QMergeInterpreter& interp, const String& connect, bool& opened)
{
    auto db = std::make_unique<Database>();
    db->silent = 1;
    const String text = connect.is_blank() ? interp.database_main().connection_string_get() : connect;
    opened = db->connect(text, nullptr);
    return db;
}

} // namespace

// ---------------------------------------------------------------------------
// State

Database& QMergeInterpreter::database_main()
{
    if (!database_main_) {
        database_main_ = std::make_unique<Database>();
        database_main_->silent = 1;
    }
    return *database_main_;
}

Database& QMergeInterpreter::database_second()
{
    if (!database_second_)
        database_second_ = std::make_unique<Database>();
    return *database_second_;
}

int QMergeInterpreter::database_required(const char* name)
{
    if (database_used && database_main_ && database_main_->statement)
        return QM_OK;
    return error(0, "Function %s() requires a database.\r\n", name);
}

void QMergeInterpreter::log_database_error(const char* text)
{
    String line;
    line.append_cstr(text);
    line.append(database_main().last_error_get());
    log.error_record(dbq_c(line));
}

void QMergeInterpreter::database_close()
{
    database_table = nullptr;
    row_key.clear();
    row_key_copy.clear();
    acquired_keys.clear();
    acquired_next = 0;
    if (database_main_)
        database_main_->disconnect();
    if (database_second_)
        database_second_->disconnect();
}

bool QMergeInterpreter::current_row_where(String& out)
{
    Database& db = database_main();
    out.free();
    Var key = row_key;
    if (key.tag == VAR_NULL && !db.bulk_get_by_name(key, primary_key, 0))
        return false;
    db.build_clause(out, database_table, primary_key, key);
    return out.length > 0;
}

int QMergeInterpreter::database_column_get(const char* name, Var& result)
{
    if (!database_main_ || !database_main_->statement)
        return 0;
    Database& db = *database_main_;
    const String column = String::from_cstr(name);
    const int64_t started = dbq_now_ms();
    int found = 0;
    if (row_key.tag != VAR_NULL) {
        if (!database_table || primary_key.is_blank()) {
            log.error_record(String::from_format("\r\nYou cannot reference a database column in the %s if there is no "
                                                  "%s specified.\r\n",
                                                  part_name(part_id) ? part_name(part_id) : "(unknown)",
                                                  database_table ? "Primary Key" : "Table Name")
                                  .data);
            return -1;
        }
        if (!db.columns_load(database_table))
            return 0;
        bool known = false;
        for (const auto& c : database_table->columns)
            known = known || strcasecmp(c.first.c_str(), name) == 0;
        if (!known)
            return 0;
        String where;
        const bool located = current_row_where(where);
        DbqPushed pushed(db);
        if (located && pushed.ok() && db.get_where(result, database_table, column, where))
            found = 1;
        else {
            log_database_error("");
            found = -1;
        }
    } else if (db.bulk_mode && !db.result_columns.empty()) {
        if (db.bulk_get_column_index(column) < 0) {
            db.error_clear();
            return 0;
        }
        found = db.bulk_get_by_name(result, column, 0) ? 1 : -1;
        if (found < 0)
            log_database_error("");
    }
    database_time_ms += dbq_now_ms() - started;
    if (found > 0 && trim_fields && result.storage == VAR_STORE_TEXT) {
        String t = result.as_string();
        t.trim_left();
        t.trim_right();
        result.take_string(t);
    }
    return found;
}

bool QMergeInterpreter::column_assign(const char* column, const Var& value, int offset)
{
    Database& db = database_main();
    if (!database_table) {
        error(offset, database_table_name.is_blank() ?
                          "Can't make database assignment when no Table Name is specified." :
                          "Can't make database assignment when no table row is acquired.");
        return false;
    }
    if (primary_key.is_blank()) {
        error(offset, "It is necessary to specify the Primary Key when assigning values to a database column.");
        return false;
    }
    const String name = String::from_cstr(column);
    if (row_key.tag == VAR_NULL && (!db.bulk_mode || db.bulk_get_column_index(name) < 0)) {
        db.error_clear();
        invalid_variable_report(offset, column);
        return false;
    }
    const int64_t started = dbq_now_ms();
    String where;
    bool done = false;
    // The key of the current row is read before the statement is set
    // aside with its buffers.
    if (current_row_where(where)) {
        DbqPushed pushed(db);
        done = pushed.ok() && db.set(value, database_table, name, where);
    }
    database_time_ms += dbq_now_ms() - started;
    if (!done) {
        std::string message = "Failed to make database assignment to column \"" + std::string(column) + "\".";
        std::string err = dbq_std(db.last_error_get());
        std::string lower = err;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("updateable query") != std::string::npos)
            message += "  This can be caused by restrictive security settings for the database file or its "
                       "containing folder.";
        message += "\r\n\r\n" + err;
        error(offset, "%s", message.c_str());
        return false;
    }
    // The next read of the recipient's column sees the new value.
    if (row_key.tag == VAR_NULL)
        db.bulk_modify_by_name(value, name);
    return true;
}

// ---------------------------------------------------------------------------
// The built-ins

namespace QMerge {

namespace {

Database& dbq_db(QMergeInterpreter& interp) { return interp.database_main(); }

bool dbq_acquire_next(QMergeInterpreter& interp)
{
    if (interp.row_key.tag == VAR_NULL && interp.acquired_keys.empty())
        return false;
    if (interp.acquired_next >= interp.acquired_keys.size()) {
        interp.row_key.clear();
        interp.row_key_copy.clear();
        interp.acquired_keys.clear();
        interp.acquired_next = 0;
        return false;
    }
    interp.row_key = interp.acquired_keys[interp.acquired_next++];
    interp.row_key_copy = interp.row_key;
    return true;
}

bool dbq_acquire_last(QMergeInterpreter& interp)
{
    Database& db = dbq_db(interp);
    interp.row_key.clear();
    interp.row_key_copy.clear();
    interp.acquired_keys.clear();
    double v;
    {
        DbqPushed pushed(db);
        v = pushed.ok() ? db.get_function_value(interp.database_table, interp.primary_key, {}) : -1.7e308;
    }
    if (v == -1.7e308) {
        interp.log_database_error("");
        return false;
    }
    interp.row_key.set_double(v);
    interp.row_key_copy = interp.row_key;
    return true;
}

bool dbq_append(Database& db, DBTable* table, const std::vector<String>& columns,
                const std::vector<Var>& values)
{
    DbqPushed pushed(db);
    return pushed.ok() && db.row_append(table, {}, columns, values);
}

// Splits a field, finds or registers its table.
DBTable* dbq_field_table(Database& db, const Var& field, String& column)
{
    String table_name;
    if (!db.field_parse(field.as_string(), table_name, column))
        return nullptr;
    auto it = db.tables.find(dbq_std(table_name));
    if (it != db.tables.end())
        return it->second.get();
    return db.table_add(table_name, nullptr);
}

int dbq_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp, const char* name)
{
    if (const int status = interp.database_required(name))
        return status;
    Database& db = dbq_db(interp);
    result.clear();
    DbqPushed pushed(db);
    String column;
    DBTable* t = pushed.ok() ? dbq_field_table(db, dbq_arg(args, 0), column) : nullptr;
    if (!t || !db.get_where(result, t, column, dbq_arg(args, 1).as_string())) {
        result.clear();
        interp.log_database_error("");
        return 0;
    }
    return 0;
}

int dbq_call(Vector<Var>& args, Var& result, QMergeInterpreter& interp, bool procedure, bool external)
{
    // The dbe_ twins reach a database of their own and need none in use.
    if (!external) {
        if (const int status = interp.database_required(interp.called_name()))
            return status;
    }
    int first = 0;
    std::unique_ptr<Database> temporary;
    Database* db = &dbq_db(interp);
    if (external) {
        bool opened = false;
        temporary = dbq_temporary(interp, dbq_arg(args, 0).as_string(), opened);
        if (!opened)
            return interp.error(0, "Failed to open database.\r\n\r\n%s", dbq_c(temporary->last_error_get()));
        db = temporary.get();
        first = 1;
    }
    const String name = dbq_arg(args, first).as_string();
    std::vector<Var> rest;
    for (int i = first + 1; i < args.count; ++i)
        rest.push_back(*args.at(i));
    const bool done = procedure ? db->call_proc_args(name, rest, result) : db->call_func_args(name, rest, result);
    if (!done)
        return interp.error(0, "%s\r\n\r\n%s", procedure ? "Failed to call database procedure." :
                                                           "Failed to call database function.",
                            dbq_c(db->last_error_get()));
    return 0;
}

int dbq_execute_on(QMergeInterpreter& interp, Database& db, const String& sql, const String& name, Var& result)
{
    bool done;
    Var first;
    {
        DbqPushed pushed(db);
        done = pushed.ok() && db.exec_direct(sql, Database::exec_reconnect);
        if (done && !name.is_blank())
            db.fetch_first_value(first);
    }
    if (!done)
        interp.log_database_error("");
    else if (!name.is_blank())
        interp.variable_define(dbq_c(name), first);
    result.set_bool(done ? 1 : 0);
    return 0;
}

// The second database's column in UTF-16, or false.
bool dbq_second_wide(QMergeInterpreter& interp, const Var& name, String& wide)
{
    Var v;
    if (!interp.database_second().bulk_get_by_name(v, name.as_string(), Database::bulk_utf16))
        return false;
    wide = v.text;
    return true;
}

} // namespace

int db_used(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(interp.database_used && interp.database_main().statement ? 1 : 0);
    return 0;
}

int db_get_query(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_get_query"))
        return status;
    result.set_string(interp.database_query);
    return 0;
}

int db_acquire_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_acquire_row"))
        return status;
    Database& db = dbq_db(interp);
    interp.row_key.clear();
    interp.row_key_copy.clear();
    interp.acquired_keys.clear();
    interp.acquired_next = 0;
    result.set_bool(0);
    if (!interp.database_table) {
        interp.log.write("\r\nCan't acquire database row when no table is specified.\r\n");
        return 0;
    }
    if (interp.primary_key.is_blank()) {
        interp.log.write("\r\ndb_acquire_row() failed because the Primary Key is unknown.\r\n");
        return 0;
    }
    String column = dbq_arg(args, 1).as_string();
    if (column.is_blank())
        column = interp.recipient_column;
    if (column.is_blank()) {
        interp.log.write("\r\ndb_acquire_row() failed because the Recipient Column name is unknown.\r\n");
        return 0;
    }
    String condition;
    bool done;
    {
        // The keys are read on a statement of their own: the recipient
        // cursor on the main statement goes on undisturbed.
        DbqPushed pushed(db);
        db.build_clause(condition, interp.database_table, column, dbq_arg(args, 0));
        done = pushed.ok() && condition.length > 0 &&
               db.get(interp.acquired_keys, interp.database_table, interp.primary_key, condition);
    }
    if (!done) {
        interp.acquired_keys.clear();
        interp.log.printf("\r\ndb_acquire_row(%s) failed:\r\n%s\r\n", dbq_c(condition), dbq_c(db.last_error_get()));
        return 0;
    }
    result.set_bool(dbq_acquire_next(interp) ? 1 : 0);
    return 0;
}

int db_acquire_next_row(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_acquire_next_row"))
        return status;
    result.set_bool(dbq_acquire_next(interp) ? 1 : 0);
    return 0;
}

int db_acquire_row_id(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_acquire_row_id"))
        return status;
    Database& db = dbq_db(interp);
    interp.acquired_keys.clear();
    const bool exists = interp.database_table &&
                        db.does_row_exist(interp.database_table, interp.primary_key, dbq_arg(args, 0));
    if (exists) {
        interp.row_key = dbq_arg(args, 0);
        interp.row_key_copy = interp.row_key;
    } else {
        interp.row_key.clear();
        interp.row_key_copy.clear();
    }
    result.set_bool(exists ? 1 : 0);
    return 0;
}

int db_acquire_last_row(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_acquire_last_row"))
        return status;
    result.set_bool(interp.database_table && dbq_acquire_last(interp) ? 1 : 0);
    return 0;
}

int db_add_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_add_row"))
        return status;
    Database& db = dbq_db(interp);
    interp.row_key.clear();
    interp.row_key_copy.clear();
    result.set_bool(0);
    if (!interp.database_table) {
        interp.log.write("\r\nCan't add database row when no table is specified.\r\n");
        return 0;
    }
    std::vector<String> columns;
    std::vector<Var> values;
    dbq_pairs(args, 0, columns, values);
    if (!interp.recipient_column.is_blank()) {
        bool given = false;
        for (const String& c : columns)
            given = given || c.equals_i(interp.recipient_column);
        if (!given) {
            Var email;
            if (const Var* v = interp.variable_find("-Email-"))
                email = *v;
            columns.insert(columns.begin(), interp.recipient_column);
            values.insert(values.begin(), email);
        }
    }
    if (!dbq_append(db, interp.database_table, columns, values)) {
        interp.log_database_error("");
        return 0;
    }
    result.set_bool(dbq_acquire_last(interp) ? 1 : 0);
    return 0;
}

int db_add_row_table(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_add_row_table"))
        return status;
    Database& db = dbq_db(interp);
    std::vector<String> columns;
    std::vector<Var> values;
    dbq_pairs(args, 1, columns, values);
    const String key = String::from_cstr("QMTempTable999");
    const String real = dbq_arg(args, 0).as_string();
    DBTable* t = db.table_add(key, &real);
    const bool done = dbq_append(db, t, columns, values);
    db.tables.erase("QMTempTable999");
    if (!done)
        interp.log_database_error("\r\nError in db_add_row_table(): ");
    result.set_bool(done ? 1 : 0);
    return 0;
}

int dbe_add_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(0);
    bool opened = false;
    std::unique_ptr<Database> db = dbq_temporary(interp, dbq_arg(args, 0).as_string(), opened);
    if (!opened) {
        interp.log.printf("\r\nERROR - dbe_add_row() failed to open database:\r\n%s\r\n\r\n", dbq_c(db->last_error_get()));
        return 0;
    }
    const String table_name = dbq_arg(args, 1).as_string();
    DBTable* t = db->table_add(table_name, nullptr);
    std::vector<String> columns;
    std::vector<Var> values;
    dbq_pairs(args, 2, columns, values);
    if (!db->row_append(t, {}, columns, values)) {
        interp.log.printf("\r\nERROR - dbe_add_row() failed:\r\n%s\r\n\r\n", dbq_c(db->last_error_get()));
        return 0;
    }
    result.set_bool(1);
    return 0;
}

int db_delete_row(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_delete_row"))
        return status;
    Database& db = dbq_db(interp);
    result.set_bool(0);
    const char* part = QMergeInterpreter::part_name(interp.part_id);
    if (!interp.database_table) {
        interp.log.write_strs("\r\nYou cannot delete a database row in the ", part ? part : "(unknown)",
                              " if there is no Table Name specified.\r\n", nullptr);
        return 0;
    }
    if (interp.primary_key.is_blank()) {
        interp.log.write("\r\nYou cannot delete a database row without a Primary Key.\r\n");
        return 0;
    }
    if (interp.row_key.tag == VAR_NULL) {
        interp.log.write("\r\nThere is no database row to delete!\r\n");
        return 0;
    }
    String where;
    bool done = false;
    if (interp.current_row_where(where)) {
        DbqPushed pushed(db);
        done = pushed.ok() && db.delete_where(interp.database_table, where);
    }
    if (!done) {
        interp.log_database_error("");
        return 0;
    }
    interp.log.printf("Deleted row %s\r\n", dbq_c(interp.row_key.as_string()));
    interp.row_key_copy.clear();
    result.set_bool(1);
    return 0;
}

int db_delete_recipient(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_delete_recipient"))
        return status;
    Database& db = dbq_db(interp);
    result.set_int(0);
    if (!interp.database_table) {
        interp.log.write("\r\ndb_delete_recipient() failed:  no database table is open\r\n");
        return 0;
    }
    const std::string address = dbq_address(dbq_std(dbq_arg(args, 0).as_string()));
    if (address.empty()) {
        interp.log.write("\r\ndb_delete_recipient() failed:  recipient empty or invalid\r\n");
        return 0;
    }
    DbqPushed pushed(db);
    if (!pushed.ok()) {
        interp.log.write("\r\ndb_delete_recipient() failed.\r\n");
        return 0;
    }
    // The stored address is compared in lower case too: "Bob@Example.com"
    // is the same mailbox as "bob@example.com".
    String column = interp.recipient_column;
    String literal = dbq_kx(address);
    db.string_literal(literal);
    if (!db.name_quote(column)) {
        interp.log_database_error("");
        return 0;
    }
    const String where = dbq_kx("LOWER(" + dbq_std(column) + ")=" + dbq_std(literal));
    std::vector<Var> keys;
    if (!db.get(keys, interp.database_table, interp.primary_key, where)) {
        interp.log_database_error("");
        return 0;
    }
    int deleted = 0;
    for (const Var& key : keys) {
        const bool ok = db.delete_by_key(interp.database_table, interp.primary_key, key);
        deleted += ok ? 1 : 0;
        interp.log.printf("\r\ndb_delete_recipient(%s on row %s): %s\r\n", address.c_str(), dbq_c(key.as_string()),
                          ok ? "ok" : "FAILED");
    }
    result.set_int(deleted);
    return 0;
}

int db_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp) { return dbq_get(args, result, interp, "db_get"); }

int db_get_number(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const int status = dbq_get(args, result, interp, "db_get_number");
    if (status)
        return status;
    if (result.tag == VAR_NULL)
        result.set_int(0);
    else
        result.set_double(result.as_double());
    return 0;
}

int db_get_string(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const int status = dbq_get(args, result, interp, "db_get_string");
    if (status)
        return status;
    result.set_string(result.as_string());
    return 0;
}

int db_get_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const int status = dbq_get(args, result, interp, "db_get_date");
    if (status)
        return status;
    if (result.tag != VAR_NULL)
        result.set_datetime(result.as_datetime());
    return 0;
}

int db_get_max(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_get_max"))
        return status;
    Database& db = dbq_db(interp);
    double v = -1.7e308;
    {
        DbqPushed pushed(db);
        String column;
        DBTable* t = pushed.ok() ? dbq_field_table(db, dbq_arg(args, 0), column) : nullptr;
        if (t)
            v = db.get_function_value(t, column, {});
    }
    if (v == -1.7e308)
        interp.log_database_error("");
    result.set_double(v);
    return 0;
}

int db_set_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    Database& db = dbq_db(interp);
    const char* part = QMergeInterpreter::part_name(interp.part_id);
    if (!interp.database_table || interp.primary_key.is_blank()) {
        String text;
        text.append_strs("\r\nYou cannot alter a database column in the ", part ? part : "(unknown)",
                         interp.database_table ? " if there is no Primary Key specified.\r\n" :
                                                 " if there is no Table Name specified.\r\n",
                         nullptr);
        interp.log.write_string(text);
        return interp.error(0, "%s", dbq_c(text));
    }
    const int64_t started = dbq_now_ms();
    String where;
    bool done = false;
    if (interp.current_row_where(where)) {
        DbqPushed pushed(db);
        // The text arrives as its UTF-16 bytes.
        done = pushed.ok() && db.set_unicode(dbq_arg(args, 1).as_string(), interp.database_table, dbq_arg(args, 0).as_string(),
                              where);
    }
    interp.database_time_ms += dbq_now_ms() - started;
    result.clear();
    if (!done) {
        interp.log_database_error("");
        return interp.error(0, "%s", dbq_c(db.last_error_get()));
    }
    return 0;
}

int db_execute(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_execute"))
        return status;
    return dbq_execute_on(interp, dbq_db(interp), dbq_arg(args, 0).as_string(), dbq_arg(args, 1).as_string(), result);
}

int dbe_execute(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    bool opened = false;
    const String connect = dbq_arg(args, 0).as_string();
    std::unique_ptr<Database> db = dbq_temporary(interp, connect, opened);
    if (!opened) {
        interp.log.printf("Unable to open database with connect string \"%s\"\r\n%s", dbq_c(dbq_shown(connect)),
                          dbq_c(db->last_error_get()));
        result.set_bool(0);
        return 0;
    }
    bool done;
    Var first;
    const String name = dbq_arg(args, 2).as_string();
    done = db->exec_direct(dbq_arg(args, 1).as_string(), Database::exec_reconnect);
    if (done && !name.is_blank())
        db->fetch_first_value(first);
    if (!done)
        interp.log.error_record(dbq_c(db->last_error_get()));
    else if (!name.is_blank())
        interp.variable_define(dbq_c(name), first);
    result.set_bool(done ? 1 : 0);
    return 0;
}

int db_call_func(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return dbq_call(args, result, interp, false, false);
}
int db_call_proc(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return dbq_call(args, result, interp, true, false);
}
int dbe_call_func(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return dbq_call(args, result, interp, false, true);
}
int dbe_call_proc(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return dbq_call(args, result, interp, true, true);
}

int db2_execute(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    Database& db2 = interp.database_second();
    String connect = dbq_arg(args, 0).as_string();
    if (connect.is_blank())
        connect = interp.database_main().connection_string_get();
    const String query = dbq_arg(args, 1).as_string();
    db2.silent = 1;
    result.set_bool(0);
    if (!db2.connect(connect, nullptr)) {
        interp.log.error_printf("db2_execute(): Unable to open database with connect string \"%s\"\r\n%s\r\n\r\n",
                                  dbq_c(dbq_shown(connect)), dbq_c(db2.last_error_get()));
        return 0;
    }
    if (!db2.bulk_execute(query)) {
        interp.log.error_printf("db2_execute(): query failed\r\nConnect String: %s\r\nQuery: %s\r\n%s\r\n\r\n",
                                  dbq_c(dbq_shown(connect)), dbq_c(query), dbq_c(db2.last_error_get()));
        return 0;
    }
    result.set_bool(1);
    return 0;
}

int db2_fetch(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(interp.database_second().bulk_load_row() ? 1 : 0);
    return 0;
}

int db2_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (!interp.database_second().bulk_get_by_name(result, dbq_arg(args, 0).as_string(), 0))
        result.clear();
    return 0;
}

int db2_get_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String wide;
    dbq_second_wide(interp, dbq_arg(args, 0), wide);
    result.set_string(wide);
    return 0;
}

int db2_get_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String wide, utf8;
    if (dbq_second_wide(interp, dbq_arg(args, 0), wide) && wide.length > 0)
        wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    result.set_string(utf8);
    return 0;
}

int db2_get_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String wide, html;
    if (dbq_second_wide(interp, dbq_arg(args, 0), wide) && wide.length > 0)
        html_from_wide_string(html, wide);
    result.set_string(html);
    return 0;
}

int db2_close(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    interp.database_second().disconnect();
    result.clear();
    return 0;
}

int db_embed(Vector<Var>&, Var&, QMergeInterpreter& interp)
{
    if (const int status = interp.database_required("db_embed"))
        return status;
    // The image goes into the message the mass-mail operation merges; an
    // interpreter that serves none has nowhere to put it.
    return interp.error(0, "db_embed() requires a mass-mail operation.");
}

} // namespace QMerge

} // namespace ostrel
