// Database: the driver's diagnostic records and the error text.

#include "qmerge/database/kx_database.h"

#include "core/text/kx_codepage.h"
#include "qmerge/database/kx_database_internal.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace kx {

using namespace dbi;

namespace dbi {

// Turns the ODBC driver's diagnostic records into readable text and keeps it as the Database's
// last error, in 8-bit and in UTF-16 form. error_set and error_set_printf both end in
// error_report, which reads the records of the statement, or of the connection when no statement
// is given, converts one form to the other where one is missing, and appends the caller's message.
// It has to run while the failed handle still holds its records. error_text_set and error_clear
// change the stored text without asking the driver.
String wide_of(const String& text, int code_page)
{
    String out;
    if (text.length > 0)
        multibyte_to_wide(text.data, text.length, out, code_page);
    return out;
}

// String lengths count bytes, also for UTF-16, so one character is at least 2 bytes. A length of 0
// or 1 holds no whole unit and gives an empty result.
String narrow_of(const String& wide, int code_page)
{
    String out;
    if (wide.length > 1)
        wide_string_to_multibyte(wide, out, code_page, "?", 0);
    return out;
}

} // namespace dbi

namespace {

// Every line break as CR LF, with none at the end (the last record's
// closing empty line goes too).
std::string crlf_lines(std::string text)
{
    // Trailing breaks go first, so "a\nb\r\n\r\n" becomes "a\r\nb". error_report depends on this
    // when it adds its own empty line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // CR LF counts as one break. Without this skip the LF would be met again on the next
            // pass and the line break would be doubled.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string crlf_lines_w(std::u16string text)
{
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.pop_back();
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += u"\r\n";
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Only under a debugger: a trap elsewhere would end the process.
bool debugger_attached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // Linux lists the tracing process in the TracerPid line, 0 when there is none. The label is 10
    // characters long, hence the offset, and strtol skips the blank after it. If the file can't be
    // opened the loop ends at once and the answer is false.
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    return false;
}

void database_box_default(const char* title, const char* text)
{
    std::fprintf(stderr, "%s\n%s\n", title, text);
}

DatabaseBoxFn g_database_box = database_box_default;

} // namespace

// Returns the function that was in force, so a caller can put it back later. Passing null restores
// the default, which keeps g_database_box callable at all times.
DatabaseBoxFn database_box_hook_set(DatabaseBoxFn fn)
{
    DatabaseBoxFn old = g_database_box;
    g_database_box = fn ? fn : database_box_default;
    return old;
}

String odbc_diagnostics_text(OdbcHandle connection, OdbcHandle statement, int* native, String* state)
{
    // Without an environment no handle can have records, so the reason the ODBC library is not
    // usable is given instead, with native code 0 and an empty state.
    if (!odbc_environment) {
        if (native)
            *native = 0;
        if (state)
            state->free();
        return odbc_load_error;
    }
    if (!connection)
        return String();
    std::string text;
    if (odbc_api.SQLGetDiagRec) {
        // The statement's records are preferred, since they describe the call that just failed;
        // the connection's are read when no statement is given.
        const OdbcSmallInt type = statement ? k_handle_stmt : k_handle_dbc;
        OdbcHandle handle = statement ? statement : connection;
        // ODBC numbers records from 1. The loop ends at the first number the driver has no record
        // for, and the upper bound keeps a driver that never says so from looping forever.
        for (OdbcSmallInt record = 1; record < 1000; ++record) {
            OdbcChar sql_state[8] = {};
            OdbcInteger code = 0;
            OdbcChar message[512] = {};
            OdbcSmallInt length = 0;
            // A record whose text is longer than the buffer comes with
            // SUCCESS_WITH_INFO: it is kept, cut.
            if (!ok(odbc_api.SQLGetDiagRec(type, handle, record, sql_state, &code, message, 511, &length)))
                break;
            message[511] = 0;
            char line[64];
            std::snprintf(line, sizeof line, "Error Code: %d   Native State: ", static_cast<int>(code));
            text += line;
            text += reinterpret_cast<const char*>(sql_state);
            text += "\r\n";
            text += reinterpret_cast<const char*>(message);
            text += "\r\n\r\n";
            // Written on each pass, so with several records the caller ends up with the code and
            // state of the last one read, while the text holds them all.
            if (native)
                *native = code;
            // An SQL state is five characters; strnlen stops earlier if the driver wrote fewer.
            if (state)
                state->set(sql_state, static_cast<int>(strnlen(reinterpret_cast<const char*>(sql_state), 5)));
        }
    } else if (odbc_api.SQLError && statement) {
        // The ODBC 2 call takes all three handles and is asked for one record. The buffer has one
        // byte more than the driver is told of, so the zero written at index 512 is in bounds.
        OdbcChar sql_state[8] = {};
        OdbcInteger code = 0;
        OdbcChar message[513] = {};
        OdbcSmallInt length = 0;
        if (odbc_api.SQLError(odbc_environment, connection, statement, sql_state, &code, message, 512, &length) ==
            k_no_data)
            return String();
        message[512] = 0;
        if (native)
            *native = code;
        if (state)
            state->set(sql_state, static_cast<int>(strnlen(reinterpret_cast<const char*>(sql_state), 5)));
        std::string m = reinterpret_cast<const char*>(message);
        // The driver's bracketed prefixes on a line of their own.
        const size_t bracket = m.rfind(']');
        // For example "[Vendor][Driver]Table missing" becomes "[Vendor][Driver]", a line break and
        // "Table missing". The last bracket in the text decides where the break goes.
        if (bracket != std::string::npos)
            m.insert(bracket + 1, "\r\n");
        char line[64];
        std::snprintf(line, sizeof line, "Error Code: %d   Native State: ", static_cast<int>(code));
        text = line + std::string(reinterpret_cast<const char*>(sql_state)) + "\r\n" + m;
    }
    return to_kx(crlf_lines(text));
}

String odbc_diagnostics_text_w(OdbcHandle connection, OdbcHandle statement)
{
    // Falls back to the 8-bit text when the wide call is not linked. The same path delivers the
    // load error when there is no environment.
    if (!odbc_api.SQLGetDiagRecW || !odbc_environment)
        return wide_of(odbc_diagnostics_text(connection, statement, nullptr, nullptr), 0);
    if (!connection)
        return String();
    std::u16string text;
    const OdbcSmallInt type = statement ? k_handle_stmt : k_handle_dbc;
    OdbcHandle handle = statement ? statement : connection;
    for (OdbcSmallInt record = 1; record < 1000; ++record) {
        OdbcWChar sql_state[8] = {};
        OdbcInteger code = 0;
        OdbcWChar message[1024] = {};
        OdbcSmallInt length = 0;
        if (!ok(odbc_api.SQLGetDiagRecW(type, handle, record, sql_state, &code, message, 1023, &length)))
            break;
        message[1023] = 0;
        char line[64];
        std::snprintf(line, sizeof line, "Error Code: %d   Native State: ", static_cast<int>(code));
        // The formatted line is plain ASCII, so widening it character by character is exact.
        for (const char* p = line; *p; ++p)
            text += static_cast<char16_t>(*p);
        for (int i = 0; i < 6 && sql_state[i]; ++i)
            text += static_cast<char16_t>(sql_state[i]);
        text += u"\r\n";
        for (int i = 0; i < 1023 && message[i]; ++i)
            text += static_cast<char16_t>(message[i]);
        text += u"\r\n\r\n";
    }
    text = crlf_lines_w(text);
    String out;
    out.set_w(text.data(), static_cast<int>(text.size()));
    return out;
}

// Returns whether the driver had a record, not whether the call worked. That is why callers write
// "return error_set(...), false" instead of returning its result.
bool Database::error_report(OdbcHandle stmt, const String& message_w)
{
    int native = 0;
    String state;
    String text = odbc_diagnostics_text(connection, stmt, &native, &state);
    String text_w = odbc_diagnostics_text_w(connection, stmt);
    native_error = native;
    sql_state = state;
    // Taken before the missing form is filled in. The load error has text but no environment, so
    // it doesn't count as a record and gets no empty line after it.
    const bool had_record = (text.length > 0 || text_w.length > 0) && odbc_environment && connection;
    if (text.length > 0 && text_w.length == 0)
        text_w = wide_of(text, code_page);
    else if (text_w.length > 0 && text.length == 0)
        text = narrow_of(text_w, code_page);
    std::string a = to_std(text);
    // data_w counts in 2-byte units while length counts bytes, hence the division.
    std::u16string w(text_w.data_w(), static_cast<size_t>(text_w.length / 2));
    if (had_record) {
        // Each ends with an empty line before the message.
        if (a.size() >= 2 && a.compare(a.size() - 2, 2, "\r\n") == 0) {
            if (!(a.size() >= 4 && a.compare(a.size() - 4, 4, "\r\n\r\n") == 0))
                a += "\r\n";
        } else {
            a += "\r\n\r\n";
        }
        if (w.size() >= 2 && w.compare(w.size() - 2, 2, u"\r\n") == 0) {
            if (!(w.size() >= 4 && w.compare(w.size() - 4, 4, u"\r\n\r\n") == 0))
                w += u"\r\n";
        } else {
            w += u"\r\n\r\n";
        }
    }
    if (message_w.length > 1) {
        w.append(message_w.data_w(), static_cast<size_t>(message_w.length / 2));
        a += to_std(narrow_of(message_w, code_page));
    }
    error_text = to_kx(a);
    error_text_w.set_w(w.data(), static_cast<int>(w.size()));
    if (break_on_error && error_text.length > 0) {
        const std::string box = "The following ODBC error has occurred.  The program will now enter the debugger "
                                "because Database::break_on_error_set(true) was called.\r\n\r\n" + a;
        g_database_box("ODBC Error", box.c_str());
        // The box comes first, so the text is seen even when no debugger is attached and no trap
        // is raised.
        if (debugger_attached())
            std::raise(SIGTRAP);
    }
    return had_record;
}

// The message is widened with the connection's code page and narrowed again in error_report with
// the same one, so both stored forms carry it.
bool Database::error_set(OdbcHandle stmt, const char* message)
{
    String m;
    m.set(message, KX_ALL);
    return error_report(stmt, wide_of(m, code_page));
}

bool Database::error_set_printf(OdbcHandle stmt, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const String m = String::from_vformat(format, args);
    va_end(args);
    return error_report(stmt, wide_of(m, code_page));
}

// Leaves native_error and sql_state as they were; error_clear resets those too.
void Database::error_text_set(const char* text)
{
    error_text.set(text, KX_ALL);
    error_text_w = wide_of(error_text, code_page);
}

void Database::error_clear()
{
    native_error = 0;
    error_text.free();
    error_text_w.free();
    sql_state.free();
}

} // namespace kx
