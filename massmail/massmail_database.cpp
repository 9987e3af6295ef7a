// The recipient database as the send operation opens it: its settings go
// to the interpreter's opening, and its order and removal columns are
// checked against the table.

#include "massmail/massmail_send_operation.h"

namespace ostrel {

using namespace kx;

namespace {

const char* text_of(const String& s) { return s.data ? s.data : ""; }

void blanks_trim(String& text)
{
    (void)text.trim_left();
    (void)text.trim_right();
}

} // namespace

void SendOperation::database_settings_apply()
{
    database_table_name = table_name;
    database_query = custom_select;
    QMergeInterpreter::recipient_column = recipient_column;
}

bool SendOperation::table_columns_check()
{
    if (!custom_select.is_blank() || !database_table)
        return true;
    Database& db = database_main();
    blanks_trim(order_column);
    if (order_column.length > 0) {
        // RAND() is an order expression, not a column: it reaches the query
        // as the user typed it.
        if (!order_column.equals_i(String::from_cstr("RAND()")) &&
            !db.field_info_get(database_table, &order_column)) {
            log.error_printf_part(28, "The Order Column '%s' does not belong to table '%s'.", text_of(order_column),
                                  text_of(table_name));
            return false;
        }
        database_table->ordering_column = order_column;
        database_table->descending = order_reversed ? 1 : 0;
    }
    blanks_trim(removal_column);
    if (removal_column.length > 0 && !db.field_info_get(database_table, &removal_column)) {
        log.error_printf_part(30, "The Removal Column '%s' does not belong to table '%s'.", text_of(removal_column),
                              text_of(table_name));
        return false;
    }
    return true;
}

} // namespace ostrel
