#include "system/report/kx_crash.h"

#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_product.h"
#include "core/threads/kx_thread.h"
#include "platform/fs/pf_fd.h"
#include "platform/runtime/pf_alloc.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/runtime/pf_process.h"
#include "system/report/kx_out_of_memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

using namespace kx;

namespace {

using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

struct ChildResult {
    bool exited = false;
    int status = -1; // the exit code, or the signal that ended the child
    std::string report; // empty when no report file was written
    int reports = 0;
    std::string errors; // what the child wrote to standard error
};

std::string fresh_folder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/crash-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) + "/reports" : std::string();
}

// Runs body in a child process with the crash handler installed (its
// reports going into folder, a fresh one when empty); the child's end, the
// report it saved and what it wrote to standard error.
ChildResult run_child(const std::function<void()>& body, bool install = true, std::string folder = "")
{
    if (folder.empty())
        folder = fresh_folder();
    // Standard error goes into a pipe, read while the child runs: it would
    // fill the test's output, and a report may be written there.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[1]);
        crash_report_folder_set(folder.c_str());
        if (install)
            crash_handler_install(crash_dialog);
        body();
        _exit(77);
    }
    ChildResult r;
    close(pipe_fds[1]);
    char buf[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buf, sizeof buf)) > 0)
        r.errors.append(buf, static_cast<size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            ++r.reports;
            std::ifstream in(folder + "/" + e->d_name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            r.report = text.str();
        }
        closedir(d);
    }
    return r;
}

std::string hex16(uintptr_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(v));
    return buf;
}

// Deep enough to run out of any stack; the depth limit only keeps the
// compiler from calling the recursion endless.
__attribute__((noinline)) int recurse(int depth)
{
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    if (depth > (1 << 30))
        return 0;
    return recurse(depth + 1) + pad[0];
}

// Through a pointer the compiler cannot see, so the access is made as
// written; the sanitizer tree lets the fault itself happen.
__attribute__((noinline, no_sanitize("undefined"))) void write_to(uintptr_t address)
{
    volatile uintptr_t where = address;
    *reinterpret_cast<volatile int*>(where) = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) void read_from(uintptr_t address)
{
    volatile uintptr_t where = address;
    (void)*reinterpret_cast<volatile int*>(where);
}

// A fault 150 calls deep.
__attribute__((noinline)) void deep_fault(int depth)
{
    volatile int keep = depth;
    if (depth > 0)
        deep_fault(depth - 1);
    else
        write_to(0);
    (void)keep;
}

__attribute__((noinline, no_sanitize("undefined"))) int divide(int a, int b)
{
    volatile int q = a / b;
    return q;
}

void set_product()
{
    product_info.product_name = "Ostrel";
    product_info.version_text = "21.0";
    product_info.edition_name = "Professional";
}

} // namespace

// Each fault: the report's lines in the order the report gives them, and
// the exit code (the low byte of the exception code).
TEST(CrashReport, FaultsInAChildWriteTheReportAndExitWithTheCode)
{
    set_product();
    struct Case {
        const char* what;
        std::function<void()> body;
        int exit_code;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"write to address 0",
         [] { write_to(0); },
         0x05,
         {"Exception: Illegal memory access.\r\n\r\nProduct: Ostrel 21.0 Professional\r\nException code: C0000005\r\n"
          "Address: ",
          "Module: report_tests\r\nRead/write: write\r\nMemory address: 0000000000000000\r\nSignal: SIGSEGV (11)\r\n"}},
        {"read from address 16",
         [] { read_from(16); },
         0x05,
         {"Read/write: read\r\nMemory address: 0000000000000010\r\n"}},
        {"integer division by zero",
         [] { (void)divide(7, 0); },
         0x94,
         {"Exception: Integer divide by zero.\r\n", "Exception code: C0000094\r\n", "Signal: SIGFPE (8)\r\n"}},
        {"floating-point division by zero with its trap unmasked",
         [] {
             float_exception_trap_set(EXCEPTION_FLT_DIVIDE_BY_ZERO, true);
             volatile double zero = 0.0;
             volatile double r = 1.0 / zero;
             (void)r;
         },
         0x8E,
         {"Exception: Floating-point division by zero.\r\n", "Exception code: C000008E\r\n"}},
        {"abort", [] { std::abort(); }, 0x15,
         {"Exception: \r\n\r\nProduct: ", "Exception code: 40000015\r\n", "Signal: SIGABRT (6)\r\n"}},
        {"a code not in the table",
         [] { raise_exception(0x12345678u, true, 0, nullptr); },
         0x78,
         {"Exception: \r\n", "Exception code: 12345678\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult r = run_child(c.body);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.exit_code);
        ASSERT_EQ(r.reports, 1);
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = r.report.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n--- in ---\n" << r.report;
            if (found != std::string::npos)
                at = found + line.size();
        }
        EXPECT_THAT(r.report, HasSubstr("Thread ID: "));
        EXPECT_THAT(r.report, HasSubstr("\r\nOS: "));
        EXPECT_THAT(r.report, HasSubstr("\r\nCPU Registers:\r\nFlags: "));
        // The instruction pointer is the address the report names.
        const size_t address = r.report.find("Address: ");
        ASSERT_NE(address, std::string::npos);
        EXPECT_THAT(r.report, HasSubstr("\r\n  RIP: " + r.report.substr(address + 9, 16)));
        EXPECT_THAT(r.report, HasSubstr("\r\n\r\nModules:\r\n"));
        // The walk starts at the faulting instruction and goes on through
        // the program's own functions, each named by its module and symbol.
        const size_t stack = r.report.find("\r\nCall Stack:\r\n");
        ASSERT_NE(stack, std::string::npos);
        EXPECT_THAT(r.report.substr(stack, 64), HasSubstr(" " + r.report.substr(address + 9, 16) + " "));
        EXPECT_THAT(r.report.substr(stack), HasSubstr(" REPORT_TESTS main\r\n"));
    }
}

TEST(CrashReport, StackOverflowIsReportedAndEndsWithItsCode)
{
    set_product();
    const ChildResult r = run_child([] { recurse(0); });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0xFD) << "a crash never ends as a success";
    ASSERT_EQ(r.reports, 1);
    EXPECT_THAT(r.report, StartsWith("Exception: Stack overflow.\r\n"));
    EXPECT_THAT(r.report, HasSubstr("Exception code: C00000FD\r\n"));
}

// A worker's stack overflows: every thread the framework starts has the
// signal stack the report needs, so the overflow is reported as on the
// main thread, naming the worker's thread.
namespace {

struct Overflowing : Thread {
    void run() override { recurse(0); }
};

uint32_t overflow_procedure(void*)
{
    recurse(0);
    return 0;
}

} // namespace

TEST(CrashReport, StackOverflowOnAWorkerThreadIsReported)
{
    set_product();
    const struct {
        const char* note;
        std::function<void()> start;
    } rows[] = {
        {"a Thread's run", [] { (new Overflowing)->start(3); }},
        {"a plain thread_create", [] { thread_create(overflow_procedure, nullptr, 3, 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const ChildResult r = run_child([&row] {
            row.start();
            // The main thread waits; the worker's crash ends the process.
            for (;;)
                pause();
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0xFD);
        ASSERT_EQ(r.reports, 1);
        EXPECT_THAT(r.report, StartsWith("Exception: Stack overflow.\r\n"));
        EXPECT_THAT(r.report, HasSubstr("Exception code: C00000FD\r\n"));
        // Not the main thread's report.
        const size_t id = r.report.find("Thread ID: ");
        ASSERT_NE(id, std::string::npos);
        const size_t main_id = r.report.find("  Main Thread: ", id);
        ASSERT_NE(main_id, std::string::npos);
        const std::string worker = r.report.substr(id + 11, main_id - id - 11);
        const std::string main = r.report.substr(main_id + 15, r.report.find("\r\n", main_id) - main_id - 15);
        EXPECT_NE(worker, main);
        EXPECT_THAT(r.errors, HasSubstr("Crash report saved: "));
    }
}

// Every thread started through the thread calls has a signal stack of the
// report's size from its first instruction on. Threads come and go, and
// their stacks must not pile up: taken down, a thread's stack makes way for
// the one it had before (the sanitizers' runtimes keep their own), and a
// thread that ends gives its stack back, so that one thread after another
// gets the same few addresses (40 stacks left behind would be 40 places).
TEST(CrashReport, EveryWorkerHasTheSignalStackAndGivesItBack)
{
    struct Seen {
        bool installed = false;
        bool removed = false;
        void* during = nullptr;
    };
    auto probe = [](void* p) -> uint32_t {
        Seen* seen = static_cast<Seen*>(p);
        stack_t st{};
        seen->installed = sigaltstack(nullptr, &st) == 0 && !(st.ss_flags & SS_DISABLE) && st.ss_size >= 0x20000;
        seen->during = st.ss_sp;
        return 0;
    };
    auto probe_and_remove = [](void* p) -> uint32_t {
        Seen* seen = static_cast<Seen*>(p);
        stack_t st{};
        sigaltstack(nullptr, &st);
        pf_signal_stack_remove();
        stack_t after{};
        sigaltstack(nullptr, &after);
        // What the thread had before: none, or not this one.
        seen->removed = (after.ss_flags & SS_DISABLE) || after.ss_sp != st.ss_sp;
        return 0;
    };
    std::set<void*> places;
    for (int i = 0; i < 40; ++i) {
        Seen seen;
        ThreadHandle h = thread_create(probe, &seen, 3, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(thread_wait(h));
        thread_handle_close(h);
        EXPECT_TRUE(seen.installed) << i;
        places.insert(seen.during);
    }
    EXPECT_LE(places.size(), 10u);
    Seen seen;
    ThreadHandle h = thread_create(probe_and_remove, &seen, 3, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(thread_wait(h));
    thread_handle_close(h);
    EXPECT_TRUE(seen.removed);
}

// A report that cannot be saved whole (the disk fills while it is written,
// or its folder cannot be made) is not lost without a word: standard error
// says so and names the cut file or the folder, and then holds the report.
TEST(CrashReport, ReportThatCannotBeSavedWholeGoesToStandardError)
{
    set_product();
    const ChildResult saved = run_child([] { write_to(0); });
    ASSERT_EQ(saved.reports, 1);
    EXPECT_THAT(saved.errors, StartsWith("Crash report saved: "));

    const ChildResult full = run_child([] {
        pf_write_fault_set(0, ENOSPC, PF_FAULT_FULL);
        write_to(0);
    });
    EXPECT_TRUE(full.exited);
    EXPECT_EQ(full.status, 0x05);
    ASSERT_EQ(full.reports, 1);
    // Half of it reached the file before the disk was full.
    EXPECT_THAT(full.report, StartsWith("Exception: Illegal memory access.\r\n"));
    EXPECT_THAT(full.report, Not(HasSubstr("\r\nCall Stack:\r\n")));
    EXPECT_THAT(full.errors, StartsWith("Crash report could not be saved whole: "));
    EXPECT_THAT(full.errors, Not(HasSubstr("Crash report saved")));
    const size_t line_end = full.errors.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_THAT(full.errors.substr(0, line_end), HasSubstr("/reports/crash-"));
    const std::string rest = full.errors.substr(line_end + 1);
    EXPECT_THAT(rest, StartsWith(full.report));
    EXPECT_THAT(rest, HasSubstr("\r\nCall Stack:\r\n"));
    EXPECT_GT(rest.size(), 2 * full.report.size() - 2);

    // A folder that cannot be made: under a plain file.
    std::string blocked = fresh_folder();
    blocked = blocked.substr(0, blocked.rfind('/')) + "/file";
    std::ofstream(blocked) << "x";
    const ChildResult nowhere = run_child([] { write_to(0); }, true, blocked + "/reports");
    EXPECT_TRUE(nowhere.exited);
    EXPECT_EQ(nowhere.reports, 0);
    EXPECT_THAT(nowhere.errors, StartsWith("Crash report could not be saved whole: " + blocked + "/reports\n"
                                           "Exception: Illegal memory access.\r\n"));
}

// A process that is not dumpable still writes its whole report: the module
// list and the process times come from its own /proc/self files.
TEST(CrashReport, NonDumpableProcessStillWritesItsReport)
{
    set_product();
    const ChildResult r = run_child([] {
        if (!pf_process_dumpable_set(false) || pf_process_dumpable())
            _exit(78);
        write_to(0);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0x05);
    ASSERT_EQ(r.reports, 1);
    EXPECT_THAT(r.report, HasSubstr("\r\nProcess/kernel/user time: "));
    EXPECT_THAT(r.report, HasSubstr("\r\n\r\nModules:\r\n"));
    EXPECT_THAT(r.report, HasSubstr("/report_tests\r\n"));
    EXPECT_THAT(r.report, HasSubstr(" REPORT_TESTS main\r\n"));
}

TEST(CrashReport, CallStackIsCutAfterAHundredFrames)
{
    set_product();
    const ChildResult r = run_child([] { deep_fault(150); });
    ASSERT_EQ(r.reports, 1);
    const size_t stack = r.report.find("\r\nCall Stack:\r\n");
    ASSERT_NE(stack, std::string::npos);
    int lines = 0;
    for (size_t at = stack + 15; (at = r.report.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 100);
    EXPECT_THAT(r.report.substr(stack), HasSubstr(" REPORT_TESTS _ZN12_GLOBAL__N_110deep_faultEi\r\n"));
}

// Faults that never reach the report: the system's default action ends
// the child (the signal), or the filter ends it quietly.
TEST(CrashReport, PassedOnAndSilentFaultsWriteNoReport)
{
    const ChildResult thrown = run_child([] { raise_exception(EXCEPTION_CPP_THROW, true, 0, nullptr); });
    EXPECT_FALSE(thrown.exited);
    EXPECT_EQ(thrown.reports, 0);
    for (uint32_t code : {EXCEPTION_BREAKPOINT, EXCEPTION_SINGLE_STEP, EXCEPTION_NONCONTINUABLE_EXCEPTION}) {
        const ChildResult r = run_child([code] { raise_exception(code, true, 0, nullptr); });
        EXPECT_FALSE(r.exited) << std::hex << code;
        EXPECT_EQ(r.reports, 0) << std::hex << code;
    }

    const ChildResult none = run_child([] { write_to(0); }, false);
    // Whoever else handles the signal (the address sanitizer does in its
    // tree), the child does not end as the filter ends it.
    EXPECT_FALSE(none.exited && none.status == 0x05);
    EXPECT_EQ(none.reports, 0);

    const ChildResult removed = run_child([] {
        crash_handler_install(nullptr);
        write_to(0);
    });
    EXPECT_FALSE(removed.exited);
    EXPECT_EQ(removed.reports, 0);

    // After the main entry has finished, a crash shows nothing.
    const ChildResult late = run_child([] {
        running_flag_clear();
        write_to(0);
    });
    EXPECT_FALSE(late.exited);
    EXPECT_EQ(late.status, SIGSEGV);
    EXPECT_EQ(late.reports, 0);

    const ChildResult silent = run_child([] {
        thread_silent_set(true);
        write_to(0);
    });
    EXPECT_TRUE(silent.exited);
    EXPECT_EQ(silent.status, 0x05);
    EXPECT_EQ(silent.reports, 0);
}

TEST(CrashReport, FatalReportHasNoFaultLinesNorRegisters)
{
    set_product();
    crash_report_prepare();
    CrashInfo info;
    info.message = "Something broke";
    info.context.reg[CrashContext::FP] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    String text;
    crash_report_text(&info, text);
    const std::string report(text.data, static_cast<size_t>(text.length));
    EXPECT_THAT(report, StartsWith("Fatal error: Something broke\r\n\r\nProduct: Ostrel 21.0 Professional\r\nThread ID: "));
    EXPECT_THAT(report, Not(HasSubstr("Exception code")));
    EXPECT_THAT(report, Not(HasSubstr("CPU Registers")));
    EXPECT_THAT(report, HasSubstr("\r\nLanguage: English (United States)\r\nLocale: 0x409  Codepage: 1252\r\n"));
    EXPECT_THAT(report, HasSubstr("\r\n\r\nModules:\r\n"));
    EXPECT_THAT(report, HasSubstr("\r\nCall Stack:\r\n"));

    // After a release pass the report says so, unless it is the
    // out-of-memory report itself.
    const bool releasing = low_memory_releasing_get();
    low_memory_releasing_set(false);
    crash_report_text(&info, text);
    EXPECT_THAT(text.data, Not(HasSubstr("A previous out-of-memory condition occurred.")));
    low_memory_releasing_set(true);
    crash_report_text(&info, text);
    EXPECT_THAT(text.data, HasSubstr("Codepage: 1252\r\nA previous out-of-memory condition occurred.\r\n"));
    info.message = "Out Of Memory.\r\nAdvice: none";
    crash_report_text(&info, text);
    EXPECT_THAT(text.data, Not(HasSubstr("A previous out-of-memory condition occurred.")));
    low_memory_releasing_set(releasing);
}

TEST(CrashReport, ModuleListsAgreeAndAreSorted)
{
    Vector<ProcessModule> maps;
    Vector<ProcessModule> loader;
    ASSERT_TRUE(module_list_maps(maps));
    ASSERT_TRUE(module_list_loader(loader));
    module_list_sort(loader);
    for (int i = 1; i < maps.count; ++i)
        EXPECT_LT(maps.at(i - 1)->base, maps.at(i)->base);
    for (int i = 1; i < loader.count; ++i)
        EXPECT_LE(loader.at(i - 1)->base, loader.at(i)->base);
    char exe[1024] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // Each module the loader knows is in the maps list at the same base (the
    // loader may name a library by another path, through /lib).
    int matched = 0;
    for (int i = 0; i < loader.count; ++i) {
        const ProcessModule& l = *loader.at(i);
        for (int j = 0; j < maps.count; ++j)
            if (maps.at(j)->name == l.name) {
                EXPECT_EQ(maps.at(j)->base, l.base) << l.path.data;
                ++matched;
            }
    }
    EXPECT_GE(matched, 2); // the program and the C library at least
    Vector<ProcessModule> list;
    ASSERT_TRUE(module_list_get(list));
    bool program = false;
    for (int i = 0; i < list.count; ++i)
        if (std::string(list.at(i)->path.data, list.at(i)->path.length) == exe) {
            program = true;
            EXPECT_STREQ(list.at(i)->name.data, "report_tests");
            // Its line in the report: base, then base + size - 1.
            set_product();
            crash_report_prepare();
            CrashInfo info;
            info.message = "x";
            String text;
            crash_report_text(&info, text);
            EXPECT_THAT(text.data, HasSubstr("\r\n" + hex16(list.at(i)->base) + " " +
                                             hex16(list.at(i)->base + list.at(i)->size - 1) + " " + exe + "\r\n"));
        }
    EXPECT_TRUE(program);
}

TEST(CrashReport, ExceptionNamesAndFloatTraps)
{
    EXPECT_STREQ(exception_name(0xC0000005u), "Illegal memory access.");
    EXPECT_STREQ(exception_name(0xC00000FDu), "Stack overflow.");
    EXPECT_STREQ(exception_name(0xC015000Fu),
                 "The activation context being deactivated is not the most recently activated one.");
    EXPECT_EQ(exception_name(0x12345678u), nullptr);
    EXPECT_EQ(exception_name(0xFFFFFFFFu), nullptr);

    for (uint32_t code : {EXCEPTION_FLT_DENORMAL_OPERAND, EXCEPTION_FLT_DIVIDE_BY_ZERO, EXCEPTION_FLT_INEXACT_RESULT,
                          EXCEPTION_FLT_INVALID_OPERATION, EXCEPTION_FLT_OVERFLOW, EXCEPTION_FLT_UNDERFLOW}) {
        EXPECT_TRUE(float_exception_trap_set(code, true)) << std::hex << code;
        EXPECT_TRUE(float_exception_trap_set(code, false)) << std::hex << code;
    }
    EXPECT_FALSE(float_exception_trap_set(EXCEPTION_FLT_STACK_CHECK, true));
    EXPECT_FALSE(float_exception_trap_set(EXCEPTION_ACCESS_VIOLATION, true));
    // Masked again: a division by zero gives infinity.
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
}

namespace {

void* always_fail(void*, size_t) { return nullptr; }

struct FreeingReleaser : LowMemoryReleaser {
    bool release() override
    {
        pf_realloc_hook_set(nullptr); // the memory is back
        return true;
    }
};

} // namespace

TEST(OutOfMemory, ReportBeginsWithTheMessageAndExitsWithOne)
{
    set_product();
    const ChildResult r = run_child([] {
        out_of_memory_report_install();
        pf_realloc_hook_set(always_fail);
        mem_realloc(nullptr, 1024);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.reports, 1);
    EXPECT_THAT(r.report, StartsWith("Fatal error: Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n"
                                     "Requested size = 1024 (0x00000400)\r\n\r\nProduct: Ostrel 21.0 Professional\r\n"));
    EXPECT_THAT(r.report, Not(HasSubstr("CPU Registers")));
    EXPECT_THAT(r.report, Not(HasSubstr("A previous out-of-memory condition occurred.")));
    // The call stack starts in the handler.
    const size_t stack = r.report.find("\r\nCall Stack:\r\n");
    ASSERT_NE(stack, std::string::npos);
    const size_t first_end = r.report.find("\r\n", stack + 15);
    // The frame names the module the handler is in: the test program, or
    // the report library where the libraries are shared.
    EXPECT_THAT(r.report.substr(stack, first_end - stack),
                AnyOf(HasSubstr(" REPORT_TESTS _ZN2kx20out_of_memory_report"),
                      HasSubstr(" LIBKX_REPORT.SO _ZN2kx20out_of_memory_report")));

    // A releaser that frees memory: the allocation succeeds on its retry.
    const ChildResult freed = run_child([] {
        out_of_memory_report_install();
        static FreeingReleaser releaser;
        pf_realloc_hook_set(always_fail);
        void* p = mem_realloc(nullptr, 1024);
        _exit(p ? 0 : 3);
    });
    EXPECT_TRUE(freed.exited);
    EXPECT_EQ(freed.status, 0);
    EXPECT_EQ(freed.reports, 0);
}
