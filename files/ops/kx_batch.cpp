#include "files/ops/kx_batch.h"

#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_copy.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/io/kx_temp_file.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_process.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace kx {

namespace {

std::atomic<BatchMessageFn> message_hook{nullptr};

void show_error(const String& text) { batch_message_show(text.data ? text.data : "", "Error"); }

// The echo-off line: sh never echoes commands unless asked (set -x), so
// the line that keeps that meaning is "set +x".
constexpr char echo_off_line[] = "set +x\n";
// The code-page line: the shell reads bytes and the text is written in
// UTF-8, the locale's own encoding, so the line only records that.
constexpr char utf8_line[] = "# chcp 65001\n";
// The self-deletion line: "$0" is the script's own path as the shell got
// it, so no path is ever spliced into the text.
constexpr char self_delete_line[] = "rm -f \"$0\"\n";

template <class U>
const U* units_of(const String& s)
{
    return reinterpret_cast<const U*>(s.data);
}

template <class U>
int unit_count(const String& s)
{
    return s.length / static_cast<int>(sizeof(U));
}

template <class U>
void append_units(String& out, const U* p, int n)
{
    if (n > 0)
        out.append_bytes(p, n * static_cast<int>(sizeof(U)));
}

template <class U>
void append_ascii(String& out, const char* s)
{
    for (; *s; ++s) {
        const U u = static_cast<U>(static_cast<unsigned char>(*s));
        append_units(out, &u, 1);
    }
}

// The end of the line starting at i and the start of the next: a line
// ends at LF, CR, LF CR, CR LF or, where zero_ends is set, a zero.
template <class U>
void line_at(const U* p, int n, int i, bool zero_ends, int& end, int& next)
{
    end = i;
    while (end < n && p[end] != U('\n') && p[end] != U('\r') && !(zero_ends && p[end] == 0))
        ++end;
    next = end;
    if (next < n) {
        const U first = p[next++];
        if (first != 0 && next < n && (p[next] == U('\n') || p[next] == U('\r')) && p[next] != first)
            ++next;
    }
}

bool is_blank_or_break(unsigned u) { return u == ' ' || u == '\t' || u == '\r' || u == '\n'; }

// Whether the line is PAUSE once blanks, line breaks and one leading '@'
// are set aside (any ASCII letter case).
template <class U>
bool is_pause_line(const U* p, int n)
{
    int b = 0;
    int e = n;
    while (b < e && is_blank_or_break(static_cast<unsigned>(p[b])))
        ++b;
    while (e > b && is_blank_or_break(static_cast<unsigned>(p[e - 1])))
        --e;
    if (b < e && p[b] == U('@')) {
        ++b;
        while (b < e && is_blank_or_break(static_cast<unsigned>(p[b])))
            ++b;
    }
    static const char pause[] = "PAUSE";
    if (e - b != 5)
        return false;
    for (int k = 0; k < 5; ++k) {
        unsigned u = static_cast<unsigned>(p[b + k]);
        if (u >= 'a' && u <= 'z')
            u -= 'a' - 'A';
        if (u != static_cast<unsigned char>(pause[k]))
            return false;
    }
    return true;
}

template <class U>
void strip_pause(String& script)
{
    const U* p = units_of<U>(script);
    const int n = unit_count<U>(script);
    String out;
    int i = 0;
    while (i < n) {
        int end = 0;
        int next = 0;
        line_at(p, n, i, true, end, next);
        if (!is_pause_line(p + i, end - i)) {
            append_units(out, p + i, end - i);
            append_ascii<U>(out, "\r\n");
        }
        i = next;
    }
    script = static_cast<String&&>(out);
}

// Every line break made LF (sh takes a CR for part of the word), and the
// text made to end with one.
template <class U>
void lf_lines(String& script)
{
    const U* p = units_of<U>(script);
    const int n = unit_count<U>(script);
    String out;
    int i = 0;
    while (i < n) {
        int end = 0;
        int next = 0;
        line_at(p, n, i, false, end, next);
        append_units(out, p + i, end - i);
        append_ascii<U>(out, "\n");
        i = next;
    }
    script = static_cast<String&&>(out);
}

// The script text to write: flag 16 drops PAUSE lines, flag 0x400 puts the
// echo-off line first, line ends become LF, and the self-deletion line
// ends it.
template <class U>
String script_text(uint32_t flags, const String& script)
{
    String text = script;
    if (flags & BATCH_HIDDEN)
        strip_pause<U>(text);
    if (flags & BATCH_ECHO_OFF) {
        String head;
        append_ascii<U>(head, echo_off_line);
        head.append(text);
        text = static_cast<String&&>(head);
    }
    lf_lines<U>(text);
    append_ascii<U>(text, self_delete_line);
    return text;
}

void report_write_failure(uint32_t flags, int code)
{
    if (!(flags & BATCH_SHOW_ERRORS))
        return;
    String text;
    text.append_cstr("Failed to create batch file.\r\n");
    text.append_cstr(file_error_text(code));
    show_error(text);
}

// After the run: with flag 1 the script has ended (and normally deleted
// itself), so what is left goes now, at the next restart only when that
// fails. Otherwise the script may still run and deletes itself; the
// restart removes what is left. A script that never started cannot delete
// itself, so its file goes now.
void remove_after_run_w(const char16_t* path, uint32_t flags, bool started)
{
    if ((flags & BATCH_WAIT) || !started) {
        // A script that cannot be removed now is removed at the next start.
        (void)file_remove_w(path, REMOVE_AT_RESTART_ON_FAILURE);
    }
    else {
        // Scheduled, as the running script still needs its file.
        (void)file_remove_w(path, REMOVE_AT_RESTART);
    }
}

String wide_of_narrow_path(const char* path)
{
    String narrow;
    String wide;
    if (path && *path) {
        narrow.append_cstr(path);
        path_to_wide(narrow, wide, 0);
    }
    return wide;
}

} // namespace

BatchMessageFn batch_message_hook_set(BatchMessageFn fn)
{
    return message_hook.exchange(fn);
}

void batch_message_show(const char* text, const char* caption)
{
    if (BatchMessageFn fn = message_hook.load())
        fn(text, caption);
    else
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

String command_interpreter_path()
{
    String out;
    out.append_cstr_w(u"/bin/sh");
    return out;
}

void batch_strip_pause(String& script) { strip_pause<char>(script); }

void batch_strip_pause_w(String& script) { strip_pause<char16_t>(script); }

void batch_code_page_header(String& script)
{
    // The text is always written in UTF-8, the encoding the shell and the
    // locale read here; a code page that lacks characters would only lose
    // them.
    wide_string_to_multibyte_in_place(script, 65001, nullptr, 0);
    String head;
    head.append_cstr(utf8_line);
    head.append(script);
    script = static_cast<String&&>(head);
}

bool batch_file_run_w(const char16_t* path, const char16_t* folder, uint32_t flags, const char* const* environment)
{
    String path_w;
    if (path)
        path_w.set_w(path, KX_ALL);
    if (!path_exists_w(path)) {
        if (flags & BATCH_SHOW_ERRORS) {
            String text;
            text.append_cstr("Batch file doesn't exist:\r\n");
            text.append(file_native_name(path_w));
            show_error(text);
        }
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    String folder_w;
    if (folder && *folder) {
        folder_w.set_w(folder, KX_ALL);
    } else if (flags & BATCH_OWN_FOLDER) {
        String parent = path_parent_w(path_w);
        if (parent.length > 0 && path_exists_w(parent.data_w()))
            folder_w = static_cast<String&&>(parent);
    }
    // The interpreter and the script's path go as separate arguments: the
    // path is never read by a shell.
    const String native_path = file_native_name(path_w);
    const String native_folder = folder_w.length > 0 ? file_native_name(folder_w) : String();
    const char* argv[] = {"/bin/sh", native_path.data ? native_path.data : "", nullptr};
    return pf_process_spawn_env(argv, environment, native_folder.data, static_cast<int>(flags), nullptr);
}

bool batch_file_run(const char* path, const char* folder, uint32_t flags, const char* const* environment)
{
    const String path_w = wide_of_narrow_path(path);
    const String folder_w = wide_of_narrow_path(folder);
    return batch_file_run_w(path_w.length ? path_w.data_w() : u"", folder_w.length ? folder_w.data_w() : nullptr,
                            flags, environment);
}

bool batch_run(const char* folder, uint32_t flags, const String& script, const char* const* environment)
{
    if (script.length == 0)
        return true;
    const String path = temp_file_name_ext("bat");
    if (path.length == 0) {
        report_write_failure(flags, 2);
        return false;
    }
    const String text = script_text<char>(flags, script);
    const String path_w = wide_of_narrow_path(path.data);
    const int code = file_write_string(path.data, text);
    if (code != 0) {
        report_write_failure(flags, code);
        // The write has failed: that is the report.
        (void)file_remove_w(path_w.data_w(), REMOVE_AT_RESTART_ON_FAILURE);
        return false;
    }
    const bool started = batch_file_run(path.data, folder, flags, environment);
    remove_after_run_w(path_w.data_w(), flags, started);
    return started;
}

bool batch_run_w(uint32_t flags, const String& script, const char* const* environment)
{
    const int n = script.length / 2;
    if (n == 0)
        return true;
    const char16_t* p = script.data_w();
    bool ascii = true;
    for (int i = 0; i < n && ascii; ++i)
        ascii = p[i] < 128;
    if (ascii) {
        String narrow;
        char* q = narrow.set_length(n);
        for (int i = 0; i < n; ++i)
            q[i] = static_cast<char>(p[i]);
        return batch_run(nullptr, flags, narrow, environment);
    }
    const String path = temp_file_name_ext_w(u"bat");
    if (path.length == 0) {
        report_write_failure(flags, 2);
        return false;
    }
    String text = script_text<char16_t>(flags, script);
    batch_code_page_header(text);
    const int code = file_write_string_w(path.data_w(), text);
    if (code != 0) {
        report_write_failure(flags, code);
        // The write has failed: that is the report.
        (void)file_remove_w(path.data_w(), REMOVE_AT_RESTART_ON_FAILURE);
        return false;
    }
    const bool started = batch_file_run_w(path.data_w(), nullptr, flags, environment);
    remove_after_run_w(path.data_w(), flags, started);
    return started;
}

int command_run(const char* command_line)
{
    std::fflush(nullptr);
    errno = 0;
    return pf_process_shell(command_line);
}

int command_run_argv(const char* const* argv)
{
    std::fflush(nullptr);
    errno = 0;
    int code = 0;
    if (!pf_process_spawn(argv, nullptr, PF_PROCESS_WAIT, &code))
        return -1;
    return code;
}

} // namespace kx
