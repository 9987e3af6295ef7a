#pragma once
// QMergeInterpreter: merges Q-Merge templates, texts in which code blocks
// stand between "[[" and "]]". Merging is one pass that parses and runs at
// once: literal text is copied, each statement runs as it is read, a loop
// jumps back and reads its text again, and a user-defined function keeps its
// body as text and merges it at every call.
//
// The object holds what lives between runs: the function table, the
// variable scopes (a global scope exists from construction, so a run never
// finds none), the formats, the flags and the log. Errors never throw: each
// is written to the log with its part heading, its position is stored and
// the status 1 travels up to the caller of text_run, whose text then stays
// unmerged. Every run returns a status (QMergeStatus).
//
// Templates come from users and, through variables, carry text from
// received mail, so every run is bounded (QMergeLimits): loop turns, the
// nesting of runs, the run time, the size of any text and the text held at
// once in all. Reaching a bound is an ordinary error of the run, and the
// interpreter stays usable.
//
// What a template may reach beyond its own text is the host's choice
// (QMergePolicy): every function row names the classes of things it
// reaches (files read or written, processes, the network, windows, sound,
// a database, the mass mailing), and a call of a row outside the host's
// classes is an ordinary error of the run. Incoming scripts run on
// received mail, so their host allows little; templates the user merges
// by hand allow everything.
//
// One thread at a time: the interpreter takes no locks.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"
#include "core/values/kx_var.h"
#include "qmerge/qmerge_log.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kx {
class WindowBase;
class DateTime;
class Email;
class SMTP_SSL_Connection;
class Database;
struct DBTable;
} // namespace kx

namespace ostrel {

using kx::HashTable;
using kx::MemoryStream;
using kx::String;
using kx::Var;
using kx::Vector;

// The result of a statement, a code block and a run.
enum QMergeStatus : int {
    QM_OK = 0,
    QM_ERROR = 1,     // already reported
    QM_DISREGARD = 2, // the host drops this message
    QM_NIXBODY = 3,   // the whole text merges to empty
    QM_COMMENT = 4,   // a comment statement: no ";" needed after it
    QM_ABORT = 5,     // the host ends the operation
};

// Template modes: plain, or code blocks written in UTF-8.
constexpr int QM_TEMPLATE_PLAIN = 0;
constexpr int QM_TEMPLATE_UTF8 = 2;

// Output encodings applied to each piece of statement output.
constexpr int QM_OUTPUT_NONE = 0;
constexpr int QM_OUTPUT_HEADER = 1; // RFC 2047 encoded words
constexpr int QM_OUTPUT_UTF8 = 2;

// Message parts whose rules differ.
constexpr int QM_PART_TEXT_BODY = 1;
constexpr int QM_PART_HTML_BODY = 2;

// Return tags of functions.
constexpr int QM_RETURN_VOID = 0;
constexpr int QM_RETURN_BOOLEAN = 1;
constexpr int QM_RETURN_NUMBER = 11;
constexpr int QM_RETURN_STRING = 12;
constexpr int QM_RETURN_DATE = 14;

// Kinds of control blocks.
constexpr int QM_BLOCK_IF = 1;
constexpr int QM_BLOCK_WHILE = 2;
constexpr int QM_BLOCK_DO = 3;

// Kinds of conditions (condition_eval); they name the statement in errors.
constexpr int QM_CONDITION_IF = 1;
constexpr int QM_CONDITION_WHILE = 2;
constexpr int QM_CONDITION_ELSEIF = 4;

// What a function reaches beyond the values it is given: the classes of a
// function row, and the classes a host allows. A row may need several.
enum QMergeReach : uint32_t {
    QM_REACH_PURE = 1u << 0,          // nothing: it computes from its arguments
    QM_REACH_FILES_READ = 1u << 1,    // reads files (or the system's local data)
    QM_REACH_FILES_WRITE = 1u << 2,   // writes, moves or deletes files
    QM_REACH_PROCESSES = 1u << 3,     // starts processes or opens things (URLs, system objects)
    QM_REACH_NETWORK = 1u << 4,
    QM_REACH_WINDOWS = 1u << 5,       // windows or interaction with the person running it
    QM_REACH_SOUND = 1u << 6,
    QM_REACH_DATABASE = 1u << 7,
    QM_REACH_MASS_MAILING = 1u << 8,  // the mailing the interpreter serves
    QM_REACH_ALL = (1u << 9) - 1,
    // A row that names no class is taken to need every one, so that a
    // host table that forgets its classes is refused wherever a host
    // allows less than everything.
    QM_REACH_UNCLASSIFIED = 0,
};

// What a host lets its templates reach. The default allows everything, as
// the templates a user merges by hand and the mass mailing need; a host
// that runs templates on outside input allows less.
struct QMergePolicy {
    uint32_t allowed = QM_REACH_ALL;
    // When set, every path that a file class reads (writes) must lead into
    // one of the read (write) folders once ".." steps and symbolic links
    // are followed; when clear, paths are not bounded.
    bool paths_confined = false;
    Vector<String> read_folders;
    Vector<String> write_folders;
    // Whether a command line may go through the shell (/bin/sh -c): only
    // lines holding '>' need one. Clear, such a line does not run, and the
    // log says why; every other line starts its program from an argument
    // array, which no shell reads.
    bool shell_allowed = true;
};

// The mass-mail operation an interpreter serves; the mass-mail engine
// derives it. Built-ins that report on the mailing read it, and give
// nothing while there is none.
//
// Each operation answers as no mailing would until the engine overrides it.
class QMergeHost {
public:
    virtual ~QMergeHost() = default;

    // The recipient list's typed-in addresses (entries that are not files),
    // the valid ones in list order joined by "; "; empty when the mailing
    // does not use its list.
    virtual String recipient_list_text() { return String(); }
    // The file of the list entry being read; false when that entry is not
    // a file.
    virtual bool recipient_file_name_get(String&) { return false; }
    // Attachments stripped from the message being merged: the mailing
    // counts the attachments removed and the messages stripped.
    virtual void attachments_stripped(int) {}
    // The UTF-16 value of a merge field; false, with the reason in error,
    // when it cannot be read.
    virtual bool unicode_field_get(const char*, String&, String& error)
    {
        error = String::from_cstr("Cannot fetch unicode without a database or Vavezi-Dizez mailing list.");
        return false;
    }
    // The UTF-8 value of a merge field: its UTF-16 value converted, with
    // the UTF-8 form of the reason when there is no source.
    virtual bool utf8_field_get(const char* name, String& out, String& error);
    // The mailing's project name, project file and output file.
    virtual String project_name() { return String(); }
    // Whether the mailing runs as a pseudo-project (the banner's
    // "Pseudo-Project:").
    virtual bool project_is_pseudo() { return false; }
    virtual String project_file() { return String(); }
    virtual String output_file() { return String(); }
    // The next value of the rotation list (0 when it is empty) and the IPv4
    // address of the adapter the mailing uses (0.0.0.0 when none).
    virtual uint32_t rotation_next() { return 0; }
    virtual uint32_t adapter_address() { return 0; }

    // --- Sending (email_send, smtp_select, send_delay_local/_utc) ---
    // Whether a mass mailing is under way.
    virtual bool mailing_active() { return false; }
    // Configures connection from the mailing's SMTP settings (servers or
    // direct delivery, time-outs, DNS servers, local domain, TLS, signing)
    // and copies the mailing's flag into email; false without a mailing.
    virtual bool smtp_configure(kx::SMTP_SSL_Connection&, kx::Email&) { return false; }
    // Whether the SMTP Server Table holds an entry of that name, ASCII case
    // ignored.
    virtual bool smtp_server_exists(const String&) { return false; }
    // The SMTP server and the delayed-send time (UTC) of the message being
    // merged; false, and nothing set, when no message is being merged.
    virtual bool message_server_set(const String&) { return false; }
    virtual bool message_send_time_set(const kx::DateTime&) { return false; }
};

class QMergeInterpreter;

// A built-in or host function: args holds the evaluated arguments in call
// order, as many as the call gave, already tested against the signature
// (null passes every test); a "v" parameter arrives as the variable's name.
// result is null on entry. Returns 0 to go on, or 1 after reporting an error
// with QMergeInterpreter::error.
using QMergeHandler = int (*)(Vector<Var>& args, Var& result, QMergeInterpreter& interp);

// One row of a static function table; a row with a null name ends it.
// reach: the QMergeReach classes the function needs.
struct QMergeFunctionEntry {
    const char* name;
    const char* signature;
    QMergeHandler handler;
    uint32_t reach = QM_REACH_UNCLASSIFIED;
};

// One entry of the function table. Signatures have one letter per
// parameter: n number, s text, d date, b boolean, ? anything; a "v" before
// a letter passes a variable by name; from an "o" on the parameters are
// optional; "*" repeats the previous letter for any further arguments.
struct QMergeFunction {
    String name;
    String signature;
    QMergeHandler handler = nullptr; // null: user-defined
    uint32_t reach = QM_REACH_PURE;  // built-in and host rows: their classes
    int return_tag = QM_RETURN_VOID; // user-defined functions only
    String body;                     // user-defined: the text merged at each call
    Vector<String> parameter_names;  // user-defined
};

// One open control block of a run. Its opening code, which the report of an
// unclosed block shows, is read again from the text at tag_position: the
// text stands still while it runs, and loops open blocks at every turn.
struct QMergeBlock {
    bool active = false;        // the block's own condition holds
    int resume_position = 0;    // just behind the opening tag's "]]"
    int tag_position = 0;       // the opening tag's "[["
    bool parent_active = true;  // the enclosing block ran when this one opened
    int kind = QM_BLOCK_IF;
    bool plain = true;          // an IF before its first ELSEIF
    bool searching = false;     // an IF none of whose branches has run yet
};

// The bounds of a run. The count of loop turns and the time are measured
// over the outermost run with every run nested in it; the nesting counts
// runs inside runs (user functions, included and merged templates); the
// size bounds the output of each run and every text value. A host may
// tighten them; the nesting depth cannot go above its default, which is
// what the interpreter's use of the stack is measured for. Expressions are
// bounded apart, at 200 levels open over all runs (parentheses, "!", "-"
// and calls), for the same reason.
//
// The text held bounds what the runs hold at once, in all (live_text): the
// variables of every scope, the output of every run in progress, the texts
// being run and the values a call or an operator keeps while the rest of
// it is worked out. Each text alone stays within text_bytes, but a function
// that calls itself could keep one such text at every level of nesting.
struct QMergeLimits {
    static constexpr int default_loop_turns = 1000000;
    static constexpr int default_nesting_depth = 100;
    static constexpr int default_text_bytes = 64 * 1024 * 1024;
    static constexpr int64_t default_live_text_bytes = 4LL * default_text_bytes;

    int loop_turns = default_loop_turns;
    int nesting_depth = default_nesting_depth;
    int time_ms = 0; // 0: no time bound
    int text_bytes = default_text_bytes;
    int64_t live_text_bytes = default_live_text_bytes;
    // The millisecond clock of the time bound; empty: the system's ticks.
    std::function<uint32_t()> clock;
};

class QMergeInterpreter {
public:
    QMergeInterpreter();
    QMergeInterpreter(const QMergeInterpreter&) = delete;
    QMergeInterpreter& operator=(const QMergeInterpreter&) = delete;
    virtual ~QMergeInterpreter();

    // Adds the host's function tables; called whenever the function table
    // is found empty before a lookup, right after the built-in table, so a
    // host row replaces a built-in of its name. A host adds its tables
    // here, not before the first lookup. Nothing by default.
    virtual void host_functions_add() {}

    // --- State ---
    OperationLog log;
    // The last error's context is the log's, the one the mass-mail engine
    // reports from: its text, the failed code as "[[" + code + "]]", its
    // position in the template text (-1 none) and the message part merged.
    String& last_error_message = log.error_text;
    String& last_error_statement = log.error_code_text;
    int& error_position = log.error_position;
    int& part_id = log.error_part;
    bool html_code = false;   // decode character references in the HTML body's code blocks
    bool html_output = false; // HTML-encode the text of output statements
    bool stopped = false;     // merging is off
    bool aborted = false;     // set by [[abort_operation]]
    // Database sources: merge values come from a database result (var then
    // refuses column names); text read from columns loses its blanks at
    // both ends; columns may be named in expressions. They take effect once
    // the interpreter has a database connection; without one every name is
    // a variable or unknown.
    bool database_source = false;
    bool trim_fields = false;
    bool database_used = false;
    String primary_key; // the key column of the acquired row
    // --- Databases (qmerge_database.cpp) ---
    // The host opens the recipient database (database_main) and sets the
    // table, its name, the recipient column and the query text; the run's
    // end calls database_close.
    kx::DBTable* database_table = nullptr;
    String database_table_name;
    String recipient_column;
    String database_query;
    // The primary-key value of the isolated row and its copy; null: none,
    // and columns are those of the current result row (the recipient).
    Var row_key, row_key_copy;
    // The keys db_acquire_row selected, walked by db_acquire_next_row.
    std::vector<Var> acquired_keys;
    size_t acquired_next = 0;
    int64_t database_time_ms = 0;
    kx::Database& database_main();
    kx::Database& database_second();
    // QM_OK when the main database is in use; else "Function %s() requires
    // a database." and QM_ERROR.
    int database_required(const char* name);
    bool column_assign(const char* column, const Var& value, int offset);
    // A column of the isolated or current row: 1 read, 0 no such column,
    // -1 failed (logged).
    int database_column_get(const char* name, Var& result);
    bool current_row_where(String& out);
    void log_database_error(const char* text);
    void database_close();
    // --- Opening the recipient database (qmerge_database_open.cpp) ---
    // Settings: database_source (recipients come from the database), the
    // main database's dsn or connection text, database_table_name,
    // database_query (a custom SELECT), recipient_column and primary_key.
    // Connects unless connected: true when the database is open, and also
    // when none is used (that is recorded as an error of part 0). A failed
    // connection closes both connections and leaves no current table.
    bool database_open();
    // Connects, opens the table, checks the recipient and key columns, then
    // answers table_columns_check.
    bool database_connect();
    // The host copies its settings into the ones above before connecting.
    virtual void database_settings_apply() {}
    // The host's check of its own columns once the table is open.
    virtual bool table_columns_check() { return true; }
    // "DATABASE ERROR:" and the main database's last error text in the log;
    // nothing when that text is blank.
    void database_error_log();
    // A merge error: the text, an empty line and the last error of db (the
    // main database when null), reported as it is, never as a format.
    void database_error_report(const char* text, kx::Database* db);
    // The operation's framed banner in the log (when it writes); also the
    // built-in log_banner().
    void log_banner_write();
    QMergeHost* host = nullptr;
    // The window the template's dialogs stand over (through the modal
    // window shown on top of it); null: they have no owner.
    kx::WindowBase* owner_window = nullptr;
    String recipient_wide; // the recipient's address line, UTF-16
    // The one large provider's domain that is_aol() compares the
    // recipient's domain with.
    String large_provider_domain = String::from_cstr("aol.com");
    // The block list blacklist_check() asks when the template names none;
    // empty: the resolver's default list.
    String blocklist_zone;
    // The system-wide mutex of cs_enter() and cs_leave(), closed with the
    // interpreter.
    kx::NamedMutex critical_section;
    QMergePolicy policy;
    // The file search of file_find_first and file_find_next: the paths it
    // found and the next one to hand out.
    Vector<String> found_files;
    int found_next = 0;
    HashTable<QMergeFunction, String> functions;
    Vector<HashTable<Var, String>> scopes; // [0] global, last innermost
    MemoryStream output;                   // the current run's merged text
    int code_page;                         // the ANSI code page
    int template_mode = QM_TEMPLATE_PLAIN;
    int output_encoding = QM_OUTPUT_NONE;
    int scan_position = 0; // in the current text, behind the last "]]" handled
    int block_start = 0;   // the current block's "[["
    String date_format = String::from_cstr("m/d/yy");
    String time_format = String::from_cstr("H:ii:ss");
    QMergeLimits limits;

    // --- Merging ---
    // Merges text in place and returns a QMergeStatus: 0 the text replaced
    // by the merged text, 3 emptied, otherwise left as it was. Runs nest;
    // a failed nested run points its error at the calling block.
    int text_run(String& text, bool nested, int template_mode, int output_encoding);
    // 0 at once while stopped; else text_run of the part.
    int merge_part(int part_id, String& text, int template_mode, int output_encoding);
    // False while stopped; else whether the text holds "[[".
    bool text_needs_merge(const char* text) const;
    bool text_needs_merge_w(const char16_t* text) const;

    // --- Functions ---
    // Enters every row up to the null name, replacing entries of that name.
    void functions_add(const QMergeFunctionEntry* table);
    // Registers the host's functions when the table is empty.
    void builtins_ensure();
    // The entry of that name, null when none.
    QMergeFunction* function_find(const char* name);
    // Removes the entry of that name; false when there is none.
    bool function_remove(const char* name);
    // Removes the built-ins that serve only mass mailings, as the hosts
    // that serve no mailing do; the number removed.
    int mass_mail_builtins_remove();
    // The function whose handler runs now ("" outside a call).
    const char* called_name() const { return called_name_ && called_name_->data ? called_name_->data : ""; }

    // --- What the host allows ---
    // Whether the policy lets a function that needs these classes run.
    bool reach_allowed(uint32_t reach) const;
    // For what reads or writes a path (who: "name()" or a statement):
    // QM_OK when the policy allows the classes and, with confined paths,
    // the path leads into an allowed folder; else the refusal is reported
    // and QM_ERROR.
    int path_check(const char* who, const String& path, uint32_t reach, int offset);
    // path_check, and the name to open: with confined paths the name the
    // check resolved (every link followed), which is opened with
    // path_open_flags() so that no link swapped in since the check is
    // followed; otherwise the path as given.
    int path_check_open(const char* who, const String& path, uint32_t reach, int offset, String& name);
    uint32_t path_open_flags() const;

    // --- Variables ---
    // Innermost scope outward; null when absent. Names match byte for byte.
    Var* variable_find(const char* name);
    // The first variable of that name outward is set, else one is defined in
    // the innermost scope; a blank name is ignored.
    void variable_set(const char* name, const Var& value);
    // Defines or replaces the name in the innermost scope.
    void variable_define(const char* name, const Var& value);
    void scope_push();
    // Removes the innermost scope unless it is the global one.
    void scope_pop();
    // Fresh variables for a job: one global scope holding CR (CR LF), TRUE,
    // FALSE and NULL.
    void constants_define();
    // The recipient's variables: "To" the whole address text, and its parts
    // (recipient_parts_set): "ToName", "ToFirstName", "ToLastName",
    // "ToEmail", "ToUser", "ToDomain" and "ToCompany" (the comment).
    void recipient_variables_set(const char* address);
    void recipient_parts_set(const char* address);
    // The recipient's address line for recipient(): the wide text when it
    // is not empty, else the address decoded as a header into UTF-16.
    void recipient_wide_set(const char* address, const String& wide_text);

    // --- The text held ---
    // The text the interpreter holds now, as the bound in all counts it
    // (QMergeLimits::live_text_bytes), and the most it held at once since
    // the outermost run began.
    int64_t live_text() const { return live_variables_ + live_held_ + output.data.length; }
    int64_t live_text_peak() const { return live_peak_; }

    // --- Reading back, for hosts ---
    bool variable_exists(const char* name);
    String variable_string(const char* name); // empty when absent
    bool variable_bool(const char* name);     // false when absent
    int variable_int(const char* name);       // 0 when absent
    // Moves the text of the variable "Message" out; false when absent.
    bool message_take(String& out);
    // Every variable of every scope, the global one first: "VARIABLE: ",
    // the name, "\r\nTYPE: ", the kind, "\r\nVALUE: ", the value's text and
    // "\r\n\r\n"; the report's trailing blanks removed.
    String variables_report() const;

    // --- Names ---
    // The value of a name; an unknown name is reported (at offset in the
    // current code block) and gives false.
    bool value_lookup(const char* name, Var& result, int offset);
    // Sets an existing variable; an unknown name is reported and gives false.
    bool assign(const char* name, const Var& value, int offset);
    // Reports name as an invalid variable, listing the variables there are.
    void invalid_variable_report(int offset, const char* name);

    // --- Errors ---
    // At the current block's "[[" + 2 + offset (0: the start of its code).
    // Both return QM_ERROR.
    int error(int offset, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int error_at(int position, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int error_report(int position, const char* format, va_list args);
    // "Location: " + part name + CR LF + the last error message.
    String error_location_text() const;
    // The name of a message part in reports; null for ids without one.
    static const char* part_name(int id);

protected:
    // --- The template layer ---
    int template_execute(String& text);
    int statements_run(MemoryStream& code, std::vector<QMergeBlock>& stack);
    int statement_run(MemoryStream& code, std::vector<QMergeBlock>& stack);
    int condition_eval(MemoryStream& code, bool& value, int kind);
    void output_encode(String& text);
    // What [[inject]] reads: the whole file at path, at most max_bytes + 1
    // bytes of it. False when it cannot be read.
    virtual bool inject_file_read(const String& path, String& out, int max_bytes);

    // --- The expression layer, lowest precedence first ---
    int expr_or(MemoryStream& code, Var& result);
    int expr_and(MemoryStream& code, Var& result);
    int expr_compare(MemoryStream& code, Var& result);
    int expr_additive(MemoryStream& code, Var& result);
    int expr_multiplicative(MemoryStream& code, Var& result);
    int expr_primary(MemoryStream& code, Var& result);
    int function_call(MemoryStream& code, Var& result, const char* name);
    int function_invoke(MemoryStream& code, Var& result, const QMergeFunction& function);

    // --- Bounds ---
    // Each reports its error and returns QM_ERROR when the bound is passed.
    int time_check(int offset);
    int loop_turn(int offset);
    // A text of `bytes` about to be made: within text_bytes, and within
    // the bound in all together with what is held already.
    int text_size_check(int64_t bytes, int offset);
    // With `more` bytes to come, the text held stays within the bound in
    // all.
    int live_check(int64_t more, int offset);
    int output_write(const char* p, int n, int position);

    // Counts text as held for as long as it lives: what a call or an
    // operator keeps while the rest of it is worked out, the caller's
    // output and the text of a nested run.
    class TextHold {
    public:
        explicit TextHold(QMergeInterpreter& interp) : interp_(interp) {}
        ~TextHold() { interp_.live_held_ -= bytes_; }
        TextHold(const TextHold&) = delete;
        TextHold& operator=(const TextHold&) = delete;
        void add(int64_t bytes)
        {
            bytes_ += bytes;
            interp_.live_held_ += bytes;
        }

    private:
        QMergeInterpreter& interp_;
        int64_t bytes_ = 0;
    };

private:
    int expression_depth_error(const MemoryStream& code);
    int logic_step(MemoryStream& code, Var& result, int at, bool is_and);
    int compare_step(MemoryStream& code, Var& result, int op);
    int additive_step(MemoryStream& code, Var& result, int op);
    int multiplicative_step(MemoryStream& code, Var& result, int op);
    int primary_number(MemoryStream& code, Var& result, bool negative);
    int primary_string(MemoryStream& code, Var& result);
    int primary_braced(MemoryStream& code, Var& result);
    bool primary_dash_name(MemoryStream& code, Var& result, int& status);
    int primary_date(MemoryStream& code, Var& result);
    int primary_name(MemoryStream& code, Var& result);
    const Var* argument_by_name(MemoryStream& code, Var& arg, int parameter, const char* name);
    int function_define(MemoryStream& code, String& text);
    int user_function_run(const QMergeFunction& function, Vector<Var>& args, Var& result, int offset);
    int statement_var(MemoryStream& code);
    int statement_let(MemoryStream& code);
    int statement_inject(MemoryStream& code);
    int statement_abort();
    int statement_output(MemoryStream& code, bool raw);
    int block_open(MemoryStream& code, std::vector<QMergeBlock>& stack, int kind);
    int block_elseif(MemoryStream& code, std::vector<QMergeBlock>& stack);
    int block_else(MemoryStream& code, std::vector<QMergeBlock>& stack);
    int block_endif(MemoryStream& code, std::vector<QMergeBlock>& stack);
    int block_endw(MemoryStream& code, std::vector<QMergeBlock>& stack);
    int block_close_do(MemoryStream& code, std::vector<QMergeBlock>& stack);
    void value_format(Var& value, const String& format, bool has_format, String& out);
    int run_fail(const String& code);

    int reach_refused(const char* who, int offset);

    // The text of the variables, counted again from the scopes (at the
    // start of a run, and after a handler changed variables in place).
    void variables_recount();
    // A variable of scope `scope` now holds delta bytes more.
    void variable_text_changed(int scope, int64_t delta);

    String key_;          // the lookup key of variables and functions
    String name_;         // the name an expression reads, until it is looked up
    const String* called_name_ = nullptr; // of the function whose handler runs
    int run_depth_ = 0;   // text_runs in progress
    int expr_depth_ = 0;  // expression levels open, over all runs
    int loop_turns_ = 0;  // in the outermost run
    uint32_t run_started_ = 0;
    int64_t live_variables_ = 0;      // the text of the variables of every scope
    std::vector<int64_t> scope_text_; // the same, per scope
    int64_t live_held_ = 0;           // TextHolds
    int64_t live_peak_ = 0;
    std::unique_ptr<kx::Database> database_main_, database_second_;
};

} // namespace ostrel
