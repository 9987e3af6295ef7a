/*
 * Starts other programs and answers small questions about the running process. Both process_create
 * forms end in create, which splits the line into UTF-8 arguments, settles the working folder,
 * starts the child and, if asked, waits for it. Failures come back as a result value, with the
 * reason in most cases left in the platform's last error. Text crosses between the UTF-16 of the
 * callers and the UTF-8 of the platform layer here, and String lengths are in bytes, hence the
 * divisions by 2.
 */
#include "system/process/kx_process.h"

#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_batch.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_library.h"
#include "platform/runtime/pf_process.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "system/errors/kx_errors.h"
#include "system/process/kx_command_line.h"
#include "system/process/kx_pump.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kx {

namespace {

bool is_blank_text(const String& s)
{
    const char16_t* p = s.data_w();
    for (int i = 0; i < s.length / 2; ++i)
        if (p[i] != u' ' && p[i] != u'\t' && p[i] != u'\r' && p[i] != u'\n')
            return false;
    return true;
}

void show_failure(const String& command_line)
{
    // The code is read first and put back at the end, because building the text and showing the
    // box may change the last error the caller is to see.
    const uint32_t code = pf_last_error();
    String text;
    text.append_cstr_w(u"Unable to create process:\r\n");
    text.append(command_line);
    text.append_cstr_w(u"\r\n\r\n");
    text.append(win32_error_text_w(code));
    String narrow;
    (void)wide_string_to_multibyte(text, narrow, CP_UTF8_CODEPAGE, nullptr, 0);
    batch_message_show(narrow.data ? narrow.data : "", "Error");
    pf_last_error_set(code);
}

uint32_t wait_for(pf_child* child, uint32_t flags)
{
    int code = 0;
    int r = 0;
    if (flags & PROCESS_PUMP) {
        // The windows of this thread stay alive while it waits; keyboard and
        // mouse input is not dispatched.
        while ((r = pf_child_wait(child, 75, &code)) == 0)
            messages_pump_no_input();
    } else {
        r = pf_child_wait(child, pf_wait_forever, &code);
    }
    // Only a wait result of 1 delivers an exit code; any other outcome is reported as started,
    // with the code unknown.
    return r == 1 ? static_cast<uint32_t>(code) : PROCESS_STARTED;
}

uint32_t create(const String& command_line, uint32_t flags, const String& given_folder)
{
    // Lengths are in bytes, so anything below 2 holds not even one UTF-16 unit.
    if (command_line.length < 2) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return PROCESS_NOT_STARTED;
    }
    // The program and its arguments, each one UTF-8 text.
    std::vector<String> args;
    String rest = command_line;
    while (rest.length > 0) {
        // Each call takes one argument off the front of rest, which ends the loop. The line "C:\a
        // b\x" -n "say ""hi""" gives C:\a b\x, then -n, then say "hi".
        String arg = cmdline_next_argument_w(rest);
        String native;
        // Only the first entry is known to be a file name and is turned into a native path; the
        // others are just re-encoded, so the program receives them as written.
        if (args.empty())
            native = file_native_name(arg);
        else
            (void)wide_string_to_multibyte(arg, native, CP_UTF8_CODEPAGE, nullptr, 0);
        args.push_back(static_cast<String&&>(native));
    }
    // A line of blanks, or one that starts with an empty quoted section, yields an empty program
    // name.
    if (args.empty() || args[0].length == 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return PROCESS_NOT_STARTED;
    }
    std::vector<const char*> argv;
    // argv borrows the text owned by args, so args must stay unchanged and alive until the child
    // has been started.
    for (const String& a : args)
        argv.push_back(a.data ? a.data : "");
    argv.push_back(nullptr);

    String folder = given_folder;
    // A folder from the caller wins over the flag. If the program's parent is empty or does not
    // exist, folder stays empty and no working folder is set.
    if ((flags & PROCESS_OWN_FOLDER) && folder.length == 0) {
        // The folder of the program the line names, not of the whole line:
        // an argument that holds a path separator must not decide it.
        String parent = path_parent_w(program_path_from_command_line_w(command_line));
        if (parent.length > 0 && folder_exists_w(parent.data_w()))
            folder = static_cast<String&&>(parent);
    }
    String native_folder;
    // A folder of blanks counts as none here, yet its length is not 0, so it also keeps the
    // program's own folder from being chosen above.
    if (folder.length > 0 && !is_blank_text(folder))
        native_folder = file_native_name(folder);

    const pf_child_priority priority = (flags & PROCESS_HIGH)   ? pf_child_priority::high
                                       : (flags & PROCESS_IDLE) ? pf_child_priority::idle
                                                                : pf_child_priority::normal;
    // Cleared so that an error left by the folder checks above is not taken for the reason a start
    // failed.
    pf_last_error_set(PF_ERROR_SUCCESS);
    pf_child* child = pf_child_start(argv.data(), native_folder.data, priority);
    if (!child) {
        if (flags & PROCESS_SHOW_ERRORS)
            show_failure(command_line);
        return PROCESS_NOT_STARTED;
    }
    const uint32_t result = (flags & PROCESS_WAIT) ? wait_for(child, flags) : PROCESS_STARTED;
    // The handle is given up in both cases; without PROCESS_WAIT the child may still be running at
    // this point.
    pf_child_release(child);
    return result;
}

} // namespace

// Exceptions, such as a failed allocation in the vectors, stop here and become a result value, so
// callers need no handler.
uint32_t process_create_w(const String& command_line, uint32_t flags, const String& folder)
{
    try {
        return create(command_line, flags, folder);
    } catch (...) {
        pf_last_error_set(PF_E_UNEXPECTED);
        return PROCESS_NOT_STARTED;
    }
}

uint32_t process_create(const String& command_line, uint32_t flags)
{
    String wide;
    // An empty line is passed on as an empty wide String, which create refuses with the invalid
    // parameter error.
    if (command_line.length > 0)
        (void)string_to_wide(command_line, wide, CP_ANSI_CODEPAGE);
    return process_create_w(wide, flags, String());
}

bool process_times(ProcessTimes& out)
{
    out = ProcessTimes();
    uint64_t creation = 0, kernel_ms = 0, user_ms = 0;
    // Either step can fail, the second after it was handed out.creation, so out is reset again
    // before returning false.
    if (!pf_process_times(creation, kernel_ms, user_ms) || !filetime_to_datetime(creation, out.creation)) {
        out = ProcessTimes();
        pf_last_error_set(PF_ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    out.kernel_ms = static_cast<int64_t>(kernel_ms);
    out.user_ms = static_cast<int64_t>(user_ms);
    return true;
}

void process_terminate_self() { pf_process_terminate_self(); }

bool keep_awake(int level)
{
    (void)level;
    pf_last_error_set(PF_ERROR_CALL_NOT_IMPLEMENTED);
    return false;
}

uint32_t session_id() { return pf_session_id(); }

String user_name_w()
{
    char name[1024];
    const size_t n = pf_user_name(name, sizeof name);
    String w;
    if (n > 0)
        (void)multibyte_to_wide(name, static_cast<int>(n), w, CP_UTF8_CODEPAGE);
    // A name too long is dropped whole instead of being cut, since a shortened name could be
    // another user's.
    if (w.length / 2 >= 255)
        w.clear();
    return w;
}

bool module_file_name_w(ModuleHandle module, String& out)
{
    out.clear();
    char path[4096];
    const size_t n = pf_module_path(module, path, sizeof path);
    if (n > 0)
        (void)multibyte_to_wide(path, static_cast<int>(n), out, CP_UTF8_CODEPAGE);
    // 1,023 units need at most 3,069 bytes of UTF-8, so each path within the limit fits the
    // 4,096-byte buffer.
    if (out.length == 0 || out.length / 2 >= 1024) {
        out.clear();
        return false;
    }
    return true;
}

bool environment_variable_w(const String& name, String& out)
{
    out.clear();
    String native;
    // The strlen comparison catches a zero inside the name: getenv would stop there and look up a
    // shorter, different variable.
    if (name.length == 0 || !wide_string_to_multibyte(name, native, CP_UTF8_CODEPAGE, nullptr, 0) || native.length == 0 ||
        std::strchr(native.data, '=') || static_cast<int>(std::strlen(native.data)) != native.length) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    const char* value = std::getenv(native.data);
    if (!value) {
        pf_last_error_set(PF_ERROR_ENVVAR_NOT_FOUND);
        return false;
    }
    // A variable that is set but empty is a success with out left empty; only the result tells it
    // from one that is not set.
    if (*value)
        (void)multibyte_to_wide(value, KX_ALL, out, CP_UTF8_CODEPAGE);
    if (out.length / 2 >= 65536) {
        out.clear();
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

void sleep_ms(uint32_t ms) { pf_sleep_ms(ms); }

void post_quit(int32_t exit_code) { pf_post_quit_message(exit_code); }

const char* thread_priority_name(int level)
{
    static const char* const names[] = {"Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical"};
    return level >= 0 && level <= 6 ? names[level] : "Unknown";
}

} // namespace kx
