// QMergeInterpreter: the object, the function table and what the host
// allows, the variable scopes, name resolution, error reports, the runs and
// their bounds. The
// template layer is in qmerge_template.cpp, the expressions in
// qmerge_expression.cpp.

#include "qmerge/qmerge_interpreter.h"
#include "qmerge/qmerge_code_text.h"

#include "qmerge/database/kx_database.h"
#include "qmerge/qmerge_builtins.h"
#include "qmerge/qmerge_scan.h"

#include "core/text/kx_codepage.h"
#include "core/values/kx_var_containers.h"
#include "files/io/kx_file.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace ostrel {

using namespace kx;

namespace {

// Shared by live_check and output_write; the %lld needs the long long cast both make on the limit.
constexpr char k_live_limit[] = "Size limit reached: the texts held at once grew beyond %lld bytes.";

// Chain counts of the tables.
constexpr int k_global_scope_chains = 50;
// For the scopes scope_push adds; the bottom scope uses the global count wherever it is made.
constexpr int k_scope_chains = 41;
constexpr int k_function_chains = 366;

} // namespace

// ---------------------------------------------------------------------------
// Construction

// The global scope is made here, not first by the host: a run that defines
// a variable before the host set up its variables must find a scope.
QMergeInterpreter::QMergeInterpreter() : code_page(ANSI_CODEPAGE)
{
    // scopes and scope_text_ run in parallel, one text total per scope, so both get their first
    // entry together here.
    scopes.add_new()->init(k_global_scope_chains);
    scope_text_.push_back(0);
}

QMergeInterpreter::~QMergeInterpreter() = default; // closes both databases

// ---------------------------------------------------------------------------
// Functions

void QMergeInterpreter::functions_add(const QMergeFunctionEntry* table)
{
    if (!table)
        return;
    // Rows may arrive before builtins_ensure has run, so the hash table is set up here when it has
    // no buckets yet.
    if (functions.buckets.count == 0)
        functions.init(k_function_chains);
    // The table carries no count: a row with a null name ends it.
    for (const QMergeFunctionEntry* row = table; row->name; ++row) {
        QMergeFunction f;
        f.name.set_compact_cstr(row->name);
        f.signature.set_compact_cstr(row->signature);
        f.handler = row->handler;
        f.reach = row->reach;
        functions.set(f.name, f);
    }
}

void QMergeInterpreter::builtins_ensure()
{
    // Any entry counts as loaded, which keeps this cheap enough to call on each lookup. Rows that
    // functions_add put in first also end it here.
    if (functions.count > 0)
        return;
    functions.init(k_function_chains);
    functions_add(qmerge_builtin_table());
    // The host's functions come after the built-in rows, so a host row with a built-in's name is
    // the later one set.
    host_functions_add();
}

QMergeFunction* QMergeInterpreter::function_find(const char* name)
{
    builtins_ensure();
    // key_ is one buffer shared by the function and variable lookups, so its content lasts only
    // until the next of them. A null name becomes an empty key.
    qm::set_reusing(key_, name, name ? static_cast<int>(std::strlen(name)) : 0);
    return functions.find_value(key_);
}

bool QMergeInterpreter::function_remove(const char* name)
{
    // The table must be filled before the removal. On an empty one nothing would be removed, and
    // the first lookup later would load the function after all.
    builtins_ensure();
    qm::set_reusing(key_, name, name ? static_cast<int>(std::strlen(name)) : 0);
    return functions.remove_key(key_);
}

int QMergeInterpreter::mass_mail_builtins_remove()
{
    // Counts the names really found, so a built-in that was already taken out adds 0.
    int removed = 0;
    for (const char* const* name = qmerge_mass_mail_builtin_names(); *name; ++name)
        removed += function_remove(*name) ? 1 : 0;
    return removed;
}

// ---------------------------------------------------------------------------
// What the host allows

bool QMergeInterpreter::reach_allowed(uint32_t reach) const
{
    // An entry that nobody classified is treated as needing everything, so it runs only where the
    // host allows all of QM_REACH_ALL.
    const uint32_t needed = reach == QM_REACH_UNCLASSIFIED ? QM_REACH_ALL : reach;
    // Bits needed but not allowed must come to zero: needed 011 with allowed 001 leaves 010 and is
    // refused, needed 001 passes.
    return (needed & ~policy.allowed) == 0;
}

// Returns the QM_ERROR that error gives, so a caller can return this call directly. The part is
// named only when part_id has a name.
int QMergeInterpreter::reach_refused(const char* who, int offset)
{
    if (const char* part = part_name(part_id))
        return error(offset, "%s is not allowed in the %s.", who, part);
    return error(offset, "%s is not allowed.", who);
}

namespace {

// The path leads into one of the folders, both followed to where they
// really lead.
bool path_in_folders(const String& native, const Vector<String>& folders)
{
    // A path that resolved to nothing lies in no folder, so it is refused without a look at the
    // list.
    if (native.length == 0)
        return false;
    for (int i = 0; i < folders.count; ++i) {
        // The folder is resolved at each check, as the path was, so a folder given through a link
        // is compared by its target. An empty list matches nothing.
        const String folder = path_real_native(*folders.at(i));
        if (path_native_within(native, folder))
            return true;
    }
    return false;
}

} // namespace

// Checks in two steps: first whether the kind of access is allowed at all, then, only for a
// confined policy, whether the resolved path lies in the folders for it. Returns QM_OK or the
// reported error.
int QMergeInterpreter::path_check(const char* who, const String& path, uint32_t reach, int offset)
{
    if (!reach_allowed(reach))
        return reach_refused(who, offset);
    if (!policy.paths_confined)
        return QM_OK;
    const String native = path_real_native(path);
    const bool reads = (reach & QM_REACH_FILES_READ) != 0;
    const bool writes = (reach & QM_REACH_FILES_WRITE) != 0;
    // Each side is tested only if asked for. An access that both reads and writes needs the path
    // inside a read folder and inside a write folder; being in just one of them is refused.
    if ((!reads || path_in_folders(native, policy.read_folders)) &&
        (!writes || path_in_folders(native, policy.write_folders)))
        return QM_OK;
    if (const char* part = part_name(part_id))
        return error(offset, "%s is not allowed to reach \"%s\" in the %s.", who, qm::text_of(path), part);
    // The report shows the path as the template gave it, not the resolved one that was compared.
    return error(offset, "%s is not allowed to reach \"%s\".", who, qm::text_of(path));
}

// Runs path_check and also hands out the name to open. On a refusal name is left untouched. QM_OK
// has to be zero, since a nonzero status is what returns early.
int QMergeInterpreter::path_check_open(const char* who, const String& path, uint32_t reach, int offset, String& name)
{
    if (const int status = path_check(who, path, reach, offset))
        return status;
    if (!policy.paths_confined) {
        // Without confinement the caller's own spelling is kept, with no resolving or marking.
        name = path;
        return QM_OK;
    }
    // The system name is UTF-8: marked as such when it is not plain ASCII.
    const String native = path_real_native(path);
    // Stops at the first byte of 0x80 or above: a name holding the byte 0xC3 gets "|" in front, a
    // plain "/a/b" goes out as it is.
    bool ascii = true;
    for (int i = 0; i < native.length && ascii; ++i)
        ascii = static_cast<uint8_t>(native.data[i]) < 0x80;
    name = ascii ? native : String("|", native);
    return QM_OK;
}

// Belongs with path_check_open: under a confined policy that hands out a path whose links are
// already followed, and the file is to be opened with this flag.
uint32_t QMergeInterpreter::path_open_flags() const { return policy.paths_confined ? FILE_NO_LINKS : 0; }

// ---------------------------------------------------------------------------
// Variables

Var* QMergeInterpreter::variable_find(const char* name)
{
    qm::set_reusing(key_, name, name ? static_cast<int>(std::strlen(name)) : 0);
    // Innermost scope first, so a local variable hides a global one of the same name. The pointer
    // leads into the scope, so a change made through it bypasses the text count.
    for (int i = scopes.count - 1; i >= 0; --i) {
        if (Var* v = scopes.at(i)->find_value(key_))
            return v;
    }
    return nullptr;
}

// Both look names up in the interpreter's key buffer: hosts set every
// recipient's variables, and only a new variable's name needs a copy.
void QMergeInterpreter::variable_set(const char* name, const Var& value)
{
    qm::set_reusing(key_, name, name ? static_cast<int>(std::strlen(name)) : 0);
    // A blank name is dropped silently, with no variable made and no error.
    if (key_.is_blank())
        return;
    if (scopes.count == 0)
        scopes.add_new()->init(k_global_scope_chains);
    for (int i = scopes.count - 1; i >= 0; --i) {
        if (Var* v = scopes.at(i)->find_value(key_)) {
            // The old length has to be read before the assignment overwrites it: going from 10
            // bytes to 4 reports a change of -6.
            const int before = v->text.length;
            *v = value;
            variable_text_changed(i, static_cast<int64_t>(v->text.length) - before);
            return;
        }
    }
    // Found in no scope, so it is created in the innermost one and goes away with that scope's
    // scope_pop.
    variable_define(name, value);
}

// Looks only in the innermost scope, unlike variable_set: a variable of that name further out
// stays as it is and is hidden, while one in the same scope is overwritten.
void QMergeInterpreter::variable_define(const char* name, const Var& value)
{
    qm::set_reusing(key_, name, name ? static_cast<int>(std::strlen(name)) : 0);
    if (scopes.count == 0)
        scopes.add_new()->init(k_global_scope_chains);
    auto* b = scopes.at(scopes.count - 1)->find_or_insert(key_);
    if (!b)
        return;
    const int before = b->value.text.length;
    b->value = value;
    variable_text_changed(scopes.count - 1, static_cast<int64_t>(b->value.text.length) - before);
}

void QMergeInterpreter::scope_push()
{
    scopes.add_new()->init(k_scope_chains);
    // The new scope is already counted here. With 2 scopes and 2 totals before, 2 + 1 equals the
    // new count 3 and a zero total is enough; any other sum means the totals were out of step and
    // are rebuilt.
    if (scope_text_.size() + 1 == static_cast<size_t>(scopes.count))
        scope_text_.push_back(0);
    else
        variables_recount();
}

void QMergeInterpreter::scope_pop()
{
    // The global scope is never popped, so an unmatched call does nothing.
    if (scopes.count <= 1)
        return;
    scopes.remove_last();
    // After the removal the totals should be one longer than the scopes. Then the last total is
    // exactly what the dropped scope held, and no walk over the variables is needed.
    if (scope_text_.size() == static_cast<size_t>(scopes.count) + 1) {
        live_variables_ -= scope_text_.back();
        scope_text_.pop_back();
    } else {
        variables_recount();
    }
}

// The count follows every change the interpreter makes itself; a host
// that changes variables in place (through variable_find or scopes) is
// caught up with when the next run starts.
void QMergeInterpreter::variables_recount()
{
    // assign also brings the vector back to the number of scopes, which repairs any mismatch. Only
    // text lengths are counted, not names or numbers.
    scope_text_.assign(static_cast<size_t>(scopes.count), 0);
    live_variables_ = 0;
    for (int i = 0; i < scopes.count; ++i) {
        for (auto* b = scopes.at(i)->oldest; b; b = b->next)
            scope_text_[static_cast<size_t>(i)] += b->value.text.length;
        live_variables_ += scope_text_[static_cast<size_t>(i)];
    }
}

void QMergeInterpreter::variable_text_changed(int scope, int64_t delta)
{
    // The new value is already stored when this is called, so a recount includes it; adding delta
    // as well would count the change twice.
    if (scope_text_.size() != static_cast<size_t>(scopes.count) || scope < 0 || scope >= scopes.count) {
        variables_recount();
        return;
    }
    scope_text_[static_cast<size_t>(scope)] += delta;
    live_variables_ += delta;
}

void QMergeInterpreter::constants_define()
{
    // Drops every scope and variable, including those the host has set, so this has to come before
    // the recipient's variables.
    scopes.clear();
    scopes.add_new()->init(k_global_scope_chains);
    Var v;
    v.set_cstring("\r\n");
    variable_define("CR", v);
    v.clear();
    v.set_bool(1);
    variable_define("TRUE", v);
    v.set_bool(0);
    variable_define("FALSE", v);
    v.clear();
    variable_define("NULL", v);
    // Clearing the scopes left the old totals in place, and the definitions above may have added
    // to them, so they are rebuilt from what is there now.
    variables_recount();
}

void QMergeInterpreter::recipient_variables_set(const char* address)
{
    Var v;
    v.set_cstring(address ? address : "");
    // Defined in the innermost scope, as are the parts, so a call made while a function's scope is
    // open sets them there and not globally.
    variable_define("To", v);
    recipient_parts_set(address);
}

void QMergeInterpreter::recipient_parts_set(const char* address)
{
    String text;
    text.set(address, KX_ALL);
    EmailAddress parsed;
    parsed.parse(text);
    // The pointers lead into parsed, which must live until the loop below has copied the values.
    const std::pair<const char*, const String*> parts[] = {
        {"ToName", &parsed.display_name}, {"ToFirstName", &parsed.first_name}, {"ToLastName", &parsed.last_name},
        {"ToEmail", &parsed.address},     {"ToUser", &parsed.local_part},      {"ToDomain", &parsed.domain},
        {"ToCompany", &parsed.comment},
    };
    Var v;
    // Each name is set even when its part is empty, so nothing of the previous recipient stays
    // behind.
    for (const auto& [name, value] : parts) {
        v.set_string(*value);
        variable_define(name, v);
    }
}

void QMergeInterpreter::recipient_wide_set(const char* address, const String& wide_text)
{
    // A wide text from the host wins; otherwise the address is decoded as a header value.
    if (wide_text.length > 0) {
        recipient_wide = wide_text;
        return;
    }
    String text;
    text.set(address, KX_ALL);
    header_decode_w(text, recipient_wide);
}

// ---------------------------------------------------------------------------
// Reading back

bool QMergeInterpreter::variable_exists(const char* name) { return variable_find(name) != nullptr; }

// A missing variable reads as an empty string without an error, so only variable_exists tells it
// from an empty one. The readers below likewise give false and 0.
String QMergeInterpreter::variable_string(const char* name)
{
    const Var* v = variable_find(name);
    return v ? v->as_string() : String();
}

bool QMergeInterpreter::variable_bool(const char* name)
{
    const Var* v = variable_find(name);
    return v && v->as_bool();
}

int QMergeInterpreter::variable_int(const char* name)
{
    const Var* v = variable_find(name);
    return v ? v->as_int() : 0;
}

bool QMergeInterpreter::message_take(String& out)
{
    Var* v = variable_find("Message");
    if (!v)
        return false;
    // Reached only once the variable is found, so on false the caller's string is unchanged.
    out.free();
    v->move_text_to(out);
    // The text left without passing through variable_set, so the totals still include it until
    // they are recounted.
    variables_recount();
    return true;
}

String QMergeInterpreter::variables_report() const
{
    String report;
    // From the global scope inwards, so a hidden variable is listed as well as the one hiding it.
    for (int i = 0; i < scopes.count; ++i) {
        for (auto* b = scopes.at(i)->oldest; b; b = b->next) {
            report.append_strs("VARIABLE: ", qm::text_of(b->key), "\r\nTYPE: ", var_tag_name(b->value.tag),
                               "\r\nVALUE: ", nullptr);
            report.append(b->value.as_string());
            report.append_cstr("\r\n\r\n");
        }
    }
    // Takes off the blank line after the last entry, along with any white space that ends its
    // value.
    report.trim_right();
    return report;
}

// ---------------------------------------------------------------------------
// Names

bool QMergeInterpreter::value_lookup(const char* name, Var& result, int offset)
{
    // Variables come before database columns, so a variable hides a column of the same name.
    if (const Var* v = variable_find(name)) {
        result = *v;
        return true;
    }
    if (database_used && database_column_get(name, result) > 0)
        return true;
    invalid_variable_report(offset, name);
    return false;
}

bool QMergeInterpreter::assign(const char* name, const Var& value, int offset)
{
    // Only changes what exists: an unknown name is never created here, unlike in variable_set. It
    // goes to the database column if a statement is there, else it is reported.
    if (variable_find(name)) {
        variable_set(name, value);
        return true;
    }
    if (database_used && database_main_ && database_main_->statement)
        return column_assign(name, value, offset);
    invalid_variable_report(offset, name);
    return false;
}

void QMergeInterpreter::invalid_variable_report(int offset, const char* name)
{
    String message;
    message.append_cstr(database_used ? "Invalid variable or database column" : "Invalid variable");
    const char* part = part_name(part_id);
    if (part)
        message.append_strs(" in the ", part, nullptr);
    message.append_strs(": ", name, "\r\n", nullptr);
    // Picks the heading or the comma, and afterwards still being true means there was no variable
    // to list.
    bool first = true;
    for (int i = 0; i < scopes.count; ++i) {
        for (auto* b = scopes.at(i)->oldest; b; b = b->next) {
            message.append_cstr(first ? "\r\nCurrent variables: " : ", ");
            message.append(b->key);
            first = false;
        }
    }
    if (!first)
        message.append_cstr("\r\n");
    // Without a database connection there is neither an acquired row nor
    // an open result whose columns could be listed.
    if (database_used) {
        if (primary_key.is_blank())
            message.append_strs("\r\nYou cannot reference a database column in the ", part ? part : "(unknown)",
                                " if there is no Primary Key specified.\r\n", nullptr);
        else
            message.append_cstr("\r\nNo database row is isolated.  You may need to call the db_acquire_row() function.");
    }
    // Passed through "%s" because names from the template are in the text, and a percent sign in
    // one would otherwise be read as a format.
    error(offset, "%s", message.data ? message.data : "");
}

// ---------------------------------------------------------------------------
// Errors

int QMergeInterpreter::error(int offset, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Offsets count from two characters past block_start: with a block at 100, offset 5 reports
    // 107. error_at takes the position in the text directly.
    error_report(block_start + 2 + offset, format, args);
    va_end(args);
    return QM_ERROR;
}

int QMergeInterpreter::error_at(int position, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    error_report(position, format, args);
    va_end(args);
    return QM_ERROR;
}

int QMergeInterpreter::error_report(int position, const char* format, va_list args)
{
    // Position and message hold the latest error only, while the log keeps them all.
    error_position = position;
    if (const char* part = part_name(part_id))
        log.printf("\r\nA Q-Merge error has occurred in the %s:", part);
    last_error_message.vformat(format, args);
    log.write("\r\n");
    log.write_string(last_error_message);
    log.write("\r\n");
    return QM_ERROR;
}

String QMergeInterpreter::error_location_text() const
{
    String s;
    const char* part = part_name(part_id);
    // Uses the current part_id, so it has to be read before another part is merged.
    s.set_strs("Location: ", part ? part : "", "\r\n", nullptr);
    s.append(last_error_message);
    return s;
}

const char* QMergeInterpreter::part_name(int id)
{
    // Ids without a name give null, and callers then leave the part out of their message.
    switch (id) {
    case 1: return "Text Body";
    case 2: return "HTML Body";
    case 3: return "Attachments";
    case 4: return "From: header";
    case 5: return "To: header";
    case 6: return "Subject";
    case 7: return "HTML Embedded Files";
    case 8: return "Custom Headers";
    case 9: return "SENDER field";
    case 10: return "REPLY-TO: header";
    case 11: return "CC: header";
    case 12: return "BCC: header";
    case 13: return "Pre-Send Script";
    case 14: return "Post-Send Script";
    case 16: return "Send Script";
    case 44: return "Incoming Script";
    case 45: return "Success Script";
    case 46: return "Failure Script";
    case 50: return "Constructed Attachments";
    case 59: return "Custom WHERE Clause";
    case 62: return "Custom SELECT Statement";
    case 63: return "Pre-Incoming Script";
    case 64: return "Post-Incoming Script";
    case 87: return "List-Unsubscribe: header";
    case 88: return "Zip Attachments Filename";
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Runs

int QMergeInterpreter::text_run(String& text, bool nested, int mode, int encoding)
{
    // Each nested run stacks the frames of a whole statement and expression
    // above its caller's, so their number is bounded; the default is also
    // the most the stack is sized for.
    const int depth_limit = std::min(limits.nesting_depth, QMergeLimits::default_nesting_depth);
    // run_depth_ counts the runs already open. With a limit of 10 the outermost run and 10 nested
    // ones pass, and the next is refused at depth 11. The max keeps a negative limit from refusing
    // the outermost run.
    if (run_depth_ > std::max(depth_limit, 0))
        return error(0, "Nesting limit reached: templates and functions nested more than %d deep.", depth_limit);
    // Only the outermost run resets these, so nested templates share its loop turns and its time
    // and cannot start them afresh.
    if (run_depth_ == 0) {
        loop_turns_ = 0;
        expr_depth_ = 0;
        if (limits.time_ms > 0)
            run_started_ = limits.clock ? limits.clock() : tick_count();
        variables_recount();
        live_held_ = 0;
        live_peak_ = 0;
    }
    // The text being run is held until it is merged, and the caller's
    // output while this run writes its own.
    TextHold held(*this);
    held.add(text.length);
    // Checked before any state is swapped, so this return has nothing to restore.
    if (const int status = live_check(0, 0))
        return status;
    held.add(output.data.length);
    const int saved_scan = scan_position;
    const int saved_block = block_start;
    const int saved_mode = template_mode;
    const int saved_encoding = output_encoding;
    MemoryStream saved_output;
    // Moves the caller's output aside, so the nested run starts with an empty one.
    saved_output.take_from(output);
    template_mode = mode;
    output_encoding = encoding;
    ++run_depth_;
    const int status = template_execute(text);
    --run_depth_;
    // Whatever is still in output is discarded here, so template_execute must have taken its
    // result out before it returns.
    output.reset();
    output.take_from(saved_output);
    scan_position = saved_scan;
    block_start = saved_block;
    template_mode = saved_mode;
    output_encoding = saved_encoding;
    // A position inside the nested text means nothing in the caller's, so the error is placed
    // where the caller was scanning.
    if (nested && status == QM_ERROR)
        error_position = saved_scan;
    return status;
}

int QMergeInterpreter::merge_part(int id, String& text, int mode, int encoding)
{
    // Once stopped, a part counts as done and its text stays unmerged.
    if (stopped)
        return QM_OK;
    // Stays set after the merge, so later errors and error_location_text still name this part.
    part_id = id;
    return text_run(text, false, mode, encoding);
}

bool QMergeInterpreter::text_needs_merge(const char* text) const
{
    return !stopped && qmerge_text_has_code(text);
}

bool QMergeInterpreter::text_needs_merge_w(const char16_t* text) const
{
    return !stopped && qmerge_text_has_code_w(text);
}

// ---------------------------------------------------------------------------
// Bounds

int QMergeInterpreter::time_check(int offset)
{
    // Zero or less means no time limit; text_run then does not read the start time either.
    if (limits.time_ms <= 0)
        return QM_OK;
    const uint32_t now = limits.clock ? limits.clock() : tick_count();
    // The limit itself still passes: with 5000 ms, 5000 is fine and 5001 is an error.
    if (ticks_between(run_started_, now) <= static_cast<uint32_t>(limits.time_ms))
        return QM_OK;
    return error(offset, "Time limit reached: the merge ran longer than %d ms.", limits.time_ms);
}

int QMergeInterpreter::loop_turn(int offset)
{
    // text_run zeroes the counter only at depth 0, not per loop, so the turns of all loops in a
    // merge add up. With a limit of 1000 the 1001st turn fails.
    if (++loop_turns_ > limits.loop_turns)
        return error(offset, "Loop limit reached: a [[WHILE]] or [[DO]] ran %d times.", limits.loop_turns);
    return time_check(offset);
}

// Meant for the size a text is about to have, before it is made: first the bound for one text,
// then the one for all held together.
int QMergeInterpreter::text_size_check(int64_t bytes, int offset)
{
    if (bytes > limits.text_bytes)
        return error(offset, "Size limit reached: a text grew beyond %d bytes.", limits.text_bytes);
    return live_check(bytes, offset);
}

// The highest count within the bound is kept: a text refused here is
// never made.
int QMergeInterpreter::live_check(int64_t more, int offset)
{
    const int64_t held = live_text() + more;
    if (held <= limits.live_text_bytes) {
        live_peak_ = std::max(live_peak_, held);
        return QM_OK;
    }
    return error(offset, k_live_limit, static_cast<long long>(limits.live_text_bytes));
}

int QMergeInterpreter::output_write(const char* p, int n, int position)
{
    if (n <= 0)
        return QM_OK;
    // Widened before adding, since 2,000,000,000 + 500,000,000 would not fit an int.
    if (static_cast<int64_t>(output.data.length) + n > limits.text_bytes)
        return error_at(position, "Size limit reached: a text grew beyond %d bytes.", limits.text_bytes);
    // The same bound as live_check, repeated because this error needs an absolute position and
    // live_check takes an offset in the block.
    const int64_t held = live_text() + n;
    if (held > limits.live_text_bytes)
        return error_at(position, k_live_limit, static_cast<long long>(limits.live_text_bytes));
    live_peak_ = std::max(live_peak_, held);
    output.data.append_bytes(p, n);
    // Kept at the end, as the bytes were appended to the data directly and not written through the
    // stream.
    output.position = output.data.length;
    return QM_OK;
}

} // namespace ostrel
