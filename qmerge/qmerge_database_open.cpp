// Opening the recipient database of a mailing, its error reports and the
// banner a mailing's log begins with.

#include "qmerge/qmerge_interpreter.h"

#include "core/streams/kx_stream.h"
#include "qmerge/database/kx_database.h"
#include "system/time/kx_operation_report.h"

namespace ostrel {

using kx::Database;
using kx::DBTable;

namespace {

// A String without a buffer has null data; this gives "" instead, so the result can go to a "%s"
// or a C-string parameter.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

// Ends the text with an empty line: CR LF CR LF after text without a line
// break, CR LF after one.
void empty_line_end(String& text)
{
    // Empty text skips this step and so becomes a single CR LF.
    if (text.length > 0 && !text.ends_with_any_of("\r\n"))
        text.append_cstr("\r\n");
    text.append_cstr("\r\n");
}

void blanks_trim(String& text)
{
    (void)text.trim_left();
    (void)text.trim_right();
}

} // namespace

bool QMergeInterpreter::database_open()
{
    if (!database_source) {
        log.error_set(0, "Attempted to open the database when no database is supposed to be used.");
        return true;
    }
    Database& db = database_main();
    // An open connection is kept along with database_table, so repeated calls do not connect
    // again.
    if (db.connection)
        return true;
    if (database_connect())
        return true;
    // Some checks in database_connect() fail after db.open() has succeeded. Without the close, the
    // next call could find db.connection still set and return true. The table pointer is dropped
    // first so that it does not outlive the connection it belongs to.
    database_table = nullptr;
    database_close();
    return false;
}

bool QMergeInterpreter::database_connect()
{
    database_table = nullptr;
    database_settings_apply();
    Database& db = database_main();
    if (db.dsn.is_blank() && db.connection_string_get().is_blank()) {
        log.error_set(17, "No database is specified.");
        return false;
    }
    // Trimmed before the length tests here and below, so a name made of blanks counts as no name.
    blanks_trim(database_table_name);
    // Either a table name or a query is enough; with a query alone, database_table stays null
    // through the steps below.
    if (database_table_name.length == 0 && database_query.is_blank()) {
        log.error_set(18, "No table name is specified.");
        return false;
    }
    if (!db.open(nullptr)) {
        String text;
        text.append_cstr("The database could not be opened:\r\n");
        text.append(db.last_error_get());
        text.append_cstr("\r\n");
        log.error_set(17, text_of(text));
        return false;
    }
    if (database_table_name.length > 0) {
        // The tables of an earlier connection name nothing now.
        db.tables.clear();
        database_table = db.table_add(database_table_name, nullptr);
        blanks_trim(recipient_column);
        blanks_trim(primary_key);
        // With a query, the table's columns are not loaded and the two column names are not looked
        // up here.
        if (database_query.is_blank()) {
            if (!database_table || !db.columns_load(database_table)) {
                log.error_printf_part(18, "Unable to fetch database column information:\r\n\r\n%s\r\n",
                                      text_of(db.last_error_get()));
                return false;
            }
            // The recipient column and the primary key are both optional: an empty name skips its
            // lookup.
            if (recipient_column.length > 0 && !db.field_info_get(database_table, &recipient_column)) {
                log.error_printf_part(20, "The Recipient Column '%s' does not belong to table '%s'.",
                                      text_of(recipient_column), text_of(database_table_name));
                return false;
            }
            if (primary_key.length > 0 && !db.field_info_get(database_table, &primary_key)) {
                log.error_printf_part(27, "The Primary Key '%s' does not belong to table '%s'.",
                                      text_of(primary_key), text_of(database_table_name));
                return false;
            }
        }
    }
    return table_columns_check();
}

void QMergeInterpreter::database_error_log()
{
    String text = database_main().last_error_get();
    // Without an error text nothing is written, not even the heading.
    if (text.is_blank())
        return;
    empty_line_end(text);
    log.end_line();
    log.write("\r\nDATABASE ERROR:\r\n");
    log.write_string(text);
}

// Joins the caller's text, an empty line and the database's last error into one message. A null
// text counts as empty and a null db means the main database. The status of error() is dropped, so
// the caller has to return a failure of its own.
void QMergeInterpreter::database_error_report(const char* text, Database* db)
{
    String message;
    message.append_cstr(text ? text : "");
    empty_line_end(message);
    message.append((db ? *db : database_main()).last_error_get());
    // The database's text may hold '%': it is an argument, never the format.
    (void)error(0, "%s", text_of(message));
}

void QMergeInterpreter::log_banner_write()
{
    if (!log.writes())
        return;
    kx::MemoryStream header;
    (void)kx::operation_header("Send Operation\r\n", header);
    String banner = header.data;
    // Without a host the project stays blank, which is why the block below can use host without
    // testing it again.
    const String project = host ? host->project_name() : String();
    if (!project.is_blank()) {
        if (host->project_is_pseudo())
            banner.append_cstr("Pseudo-");
        banner.append_cstr("Project:  ");
        banner.append(project);
    }
    (void)banner.trim_right();
    banner.prepend_strs("=====================================\r\n", nullptr);
    // The rule line put in front already ends with CR LF, so a banner left empty by the trim gets
    // no further line break; after text such as "Project:  News" one is added to keep the closing
    // rule on its own line.
    if (!banner.ends_with_any_of("\r\n"))
        banner.append_cstr("\r\n");
    banner.append_cstr("=====================================\r\n\r\n");
    log.end_line();
    log.write_string(banner);
}

} // namespace ostrel
