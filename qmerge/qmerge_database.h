/*
 * Declares the database functions a template can call, all with one signature so that
 * function_invoke() can run them through the handler pointer of a QMergeFunction. It clears
 * result, evaluates and type-tests the arguments, then passes both along with the running
 * interpreter. QM_OK lets the value in result go on into the expression; another status ends the
 * call and sets error_position.
 */
#pragma once
// The database built-ins (qmerge_database.cpp). Each follows the calling
// convention of QMergeHandler.

#include "qmerge/qmerge_interpreter.h"

namespace ostrel::QMerge {

// args holds just the arguments the call wrote, so with optional parameters args.count can be
// smaller than the signature suggests and must be tested before indexing. Null passes every type
// test and can arrive where a number or text is expected. For a parameter marked "v" the entry is
// the variable's name, not its value.
int db_used(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_get_query(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_acquire_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_acquire_next_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_acquire_row_id(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_acquire_last_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_add_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_add_row_table(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_delete_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_delete_recipient(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_get_number(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_get_string(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_get_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_get_max(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_set_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_execute(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_call_func(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_call_proc(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int dbe_execute(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int dbe_call_func(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int dbe_call_proc(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int dbe_add_row(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db2_execute(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db2_fetch(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db2_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db2_get_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db2_get_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db2_get_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db2_close(Vector<Var>& args, Var& result, QMergeInterpreter& interp);
int db_embed(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

} // namespace ostrel::QMerge
