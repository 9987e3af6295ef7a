#pragma once
// The crash handler and the crash report.
//
// A fault that no code of the program handles (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) reaches crash_filter, a signal handler that runs on a
// stack of its own, so that it also works after a stack overflow. The
// filter fills one process-wide CrashInfo and calls the installed crash
// handler, crash_dialog, which writes the plain-text report into a
// process-wide buffer and saves it as a file in the crash-report folder.
// Everything from the signal to the saved file uses only calls that are
// safe inside a signal handler: the texts that never change while the
// program runs (product, system, language) are prepared when the handler
// is installed, and the report is formatted into fixed buffers.
//
// The report stays on this machine. It is shown, with the user's address
// and comments, by the "Illegal Operation" dialog, and sent only when the
// user presses "Inform Us" (crash_report_send, in an ordinary process).
//
// Windows' exception codes name the faults: SIGSEGV is 0xC0000005 (or
// 0xC00000FD for a stack overflow), SIGFPE one of the floating-point or
// integer codes, SIGILL 0xC000001D. An abort (SIGABRT) has no Windows code
// of its own and carries 0x40000015, Windows' "fatal application exit".

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "platform/runtime/pf_crash.h"

#include <cstddef>
#include <cstdint>

namespace kx {

// The fatal-report marker: the record carries a message, not a fault.
constexpr uint32_t CRASH_FATAL_REPORT = 0xD1EB17CCu;

constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr uint32_t EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr uint32_t EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr uint32_t EXCEPTION_BREAKPOINT = 0x80000003u;
constexpr uint32_t EXCEPTION_SINGLE_STEP = 0x80000004u;
constexpr uint32_t EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u;
constexpr uint32_t EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du;
constexpr uint32_t EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr uint32_t EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr uint32_t EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr uint32_t EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr uint32_t EXCEPTION_FLT_STACK_CHECK = 0xC0000092u;
constexpr uint32_t EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr uint32_t EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr uint32_t EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025u;
constexpr uint32_t EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr uint32_t EXCEPTION_CPP_THROW = 0xE06D7363u;
constexpr uint32_t EXCEPTION_FATAL_APP_EXIT = 0x40000015u;

// The registers at the fault, by this machine's names (PfRegister). A
// fatal report fills only the frame pointer, the stack pointer and the
// instruction pointer.
struct CrashContext {
    enum { PC = PF_REG_PC, FP = PF_REG_FP, SP = PF_REG_SP, COUNT = PF_REG_COUNT };
    uint64_t reg[COUNT] = {};
};

// The record handed to the crash handler.
struct CrashInfo {
    uint32_t code = CRASH_FATAL_REPORT;
    uintptr_t address = 0;          // the faulting instruction
    uintptr_t accessed_address = 0; // for an access violation, the address whose read or write failed
    const char* message = nullptr;  // the fatal report's text (marker code only)
    bool continuable = true;
    bool write = false; // an access violation was a write
    int signal = 0;     // the signal that carried the fault; 0 for a fatal report
    CrashContext context;
};

// The crash handler: 1 ends the process quietly (exit status: the low byte
// of the code, as Windows' status would be read here), 0 leaves the fault
// to the system's default action (the signal's own end).
using crash_handler_fn = int (*)(CrashInfo* info);

// Records the handler and installs crash_filter for the fault signals,
// with a 128 KB signal stack for the calling thread (pf_crash). A null handler leaves
// the filter in place but makes it pass every fault on. With a handler,
// the report's unchanging texts are prepared here.
void crash_handler_install(crash_handler_fn handler);
// The fault handler: sets the in-filter flag around crash_filter_run; on
// its answer 1 the process ends with the code's low byte (0 after a stack
// overflow), on 0 the signal's default action follows.
int crash_filter(const PfFault& fault, int* exit_code);
// True while crash_filter runs.
bool crash_in_progress();
// The filter's decision (1 or 0, as the handler's answer); null: 0.
int crash_filter_run(const PfFault* fault);
// Gives the calling thread the 128 KB signal stack that a report after a
// stack overflow needs (crash_handler_install does this for its own
// thread).
bool crash_signal_stack_install();

// The installed handler: writes the report and saves it (crash_report_save),
// saying on standard error where; a report that could not be saved whole
// goes to standard error itself, after a line that says so and names the
// cut file or the folder. A saved report is then shown by the reporter
// process (crash_reporter_set), which the handler starts and waits for. 0
// when the application is no longer running, else 1.
int crash_dialog(CrashInfo* info);

// --- The reporter process ---

// No window may be shown inside a signal handler, so the saved report is
// shown by another process: the program again, run as "<program> <option>
// <report file>" with fork and execve (both safe there) while the crashed
// process waits for it. Null program: no reporter. Both texts are copied.
void crash_reporter_set(const char* program, const char* option);
// The reporter's exit status after the last crash_dialog: 0 when it showed
// the report; -1 when none ran.
int crash_reporter_status();

// The longest report the dialog shows; the rest of a longer file is left
// out (and not sent).
constexpr size_t CRASH_REPORT_SHOW_MAX = 1024 * 1024;
// Reads a report for the dialog. Only a regular file of this user's own,
// not through a link, directly in the crash-report folder and named as the
// handler names reports ("crash-<seconds>-<pid>.txt") is read; at most
// CRASH_REPORT_SHOW_MAX bytes (cut true when there were more). False with
// nothing read otherwise.
bool crash_report_read(const String& path, String& text, bool& cut);
// The reports in the folder no reporter has shown yet, oldest first (8-bit
// paths).
void crash_reports_unshown(Vector<String>& out);
// Marks the report as shown (renamed to "<name>.shown", still 0600 in the
// folder), so that a later start does not offer it again.
bool crash_report_mark_shown(const String& path);

// --- The report text ---

// Where a report is written: a fixed buffer, cut when full; safe inside a
// signal handler.
class CrashWriter {
public:
    CrashWriter(char* buffer, size_t capacity) : m_data(buffer), m_capacity(capacity) {}
    void text(const char* s);
    void text(const char* s, size_t n);
    void hex(uint64_t v, int digits); // upper case, zero-padded
    void dec(int64_t v);
    void ch(char c);
    const char* data() const { return m_data; }
    size_t length() const { return m_length; }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_length = 0;
};

// Writes the report text for info (addresses as 16 hex digits, the codes
// as 8). Safe inside a signal handler once crash_report_prepare has run.
void crash_report_write(const CrashInfo* info, CrashWriter& out);
// The same into a String, for callers outside a signal handler.
void crash_report_text(const CrashInfo* info, String& out);
// Prepares the report's unchanging lines (product, system, language,
// locale) and the crash-report folder; crash_handler_install calls it.
void crash_report_prepare();
// The last report crash_dialog wrote (empty before any).
const char* crash_report_last();
// The call-stack lines from the fault's context, at most 100 frames.
void stack_walk_write(const CrashContext& context, CrashWriter& out);

// The folder that keeps the reports ("crash-reports" in the program's
// state folder, made 0700); a file's name is "crash-<seconds>-<pid>.txt".
void crash_report_folder_set(const char* folder);
const char* crash_report_folder();
// Saves text as a new report file (0600); the path of the last file made
// is crash_report_last_path (empty when none could be made). False when it
// could not be made, or written whole and synced (a full disk leaves it
// cut short).
bool crash_report_save(const char* text, size_t length);
const char* crash_report_last_path();

// --- Loaded modules ---

struct ProcessModule {
    String path;
    String name;
    uintptr_t base = 0;
    uintptr_t size = 0;
};

// Reads the loaded modules: from /proc/self/maps, and when that yields
// nothing from the dynamic loader's list. True when the list holds one.
bool module_list_get(Vector<ProcessModule>& list);
bool module_list_maps(Vector<ProcessModule>& list);
bool module_list_loader(Vector<ProcessModule>& list);
void module_list_sort(Vector<ProcessModule>& list);

// --- Exceptions ---

// The English sentence of a code; null for a code not in the table.
const char* exception_name(uint32_t code);
// Raises a fault with this code through the crash filter (the filter
// passes on the same codes as for a real fault). args may be null. The
// process does not go on: the filter ends it, or the fault passed on ends
// it by SIGSEGV.
void raise_exception(uint32_t code, bool continuable, uint32_t argument_count, const uintptr_t* arguments);
// Clears the pending floating-point flags, then unmasks (enable) or masks
// the processor's trap of the exception with this code; false for a code
// that names no floating-point trap.
bool float_exception_trap_set(uint32_t code, bool enable);

// --- Sending ---

// The report as the "Illegal Operation" dialog shows and sends it. A
// dialog fills email and comments from what the user typed.
struct CrashMail {
    String subject;
    String headers;
    String body;
};

// The address and comments the user typed in the dialog.
extern String crash_email_text;
extern String crash_comments_text;

// Where a sent report goes; defaults from the product record (the maker's
// addresses, in the reserved ".example" domain). An empty support address
// or form address turns its path off; an empty echo host skips the
// public-address line.
void crash_report_support_address_set(const String& address);
const String& crash_report_support_address();
void crash_report_form_address_set(const String& url);
const String& crash_report_form_address();
void crash_report_echo_url_set(const String& url);
const String& crash_report_echo_url();

// The address as the dialog takes it: trimmed; false when it holds a
// control character (CR, LF) or is not one plain address.
bool crash_email_valid(const String& address);
// Builds subject, headers and body from the report and what the user
// typed (crash_email_text, crash_comments_text). False, and nothing built,
// when the typed address is not valid.
bool crash_mail_build(const String& report, CrashMail& mail);
// Sends the report as the "Inform Us" button does: the public-address
// line, then the form post, else the mail to the support address. True
// when one of them was accepted.
bool crash_report_send(const String& report);

} // namespace kx
