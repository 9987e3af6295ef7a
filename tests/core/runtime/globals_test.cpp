/*
 * Checks the process-wide state that globals_init sets up, from inside a child process where it
 * has not run yet. The single test starts start_values_child there, which looks at the
 * constant-initialised values, runs globals_init, compares the outcome through check_start_values,
 * and then repeats both. Failed checks go to one counter and to standard error, so the child's
 * exit code and its output carry the verdict back to the parent. Which ODBC state is expected
 * depends on a probe, made beforehand, of whether odbc32.dll can be loaded. Where the ODBC headers
 * exist, the entry point types are also compared at compile time.
 */
#include "core/runtime/kx_globals.h"

#include "core/text/kx_char.h"
#include "core/string/kx_cstr.h"
#include "core/time/kx_date_text.h"
#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_odbc.h"
#include "core/runtime/kx_product.h"
#include "core/threads/kx_thread.h"
#include "platform/runtime/pf_alloc.h"
#include "platform/text/pf_unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>

#if __has_include(<sql.h>)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
// The slots must have the driver manager's own signatures.
#define KX_SAME_SIGNATURE(name) \
    static_assert(std::is_same_v<decltype(OdbcApi::name), decltype(&::name)>, #name " has the wrong signature");
// These lines generate no code: a slot whose type differs from the header's declaration stops the
// build with the slot's name in the message. Without the ODBC headers the whole block drops out
// and the types go unchecked.
KX_SAME_SIGNATURE(SQLAllocConnect)
KX_SAME_SIGNATURE(SQLAllocEnv)
KX_SAME_SIGNATURE(SQLAllocHandle)
KX_SAME_SIGNATURE(SQLAllocStmt)
KX_SAME_SIGNATURE(SQLBindCol)
KX_SAME_SIGNATURE(SQLBindParameter)
KX_SAME_SIGNATURE(SQLBulkOperations)
KX_SAME_SIGNATURE(SQLColAttribute)
KX_SAME_SIGNATURE(SQLColumns)
KX_SAME_SIGNATURE(SQLDataSources)
KX_SAME_SIGNATURE(SQLDescribeCol)
KX_SAME_SIGNATURE(SQLDisconnect)
KX_SAME_SIGNATURE(SQLDriverConnect)
KX_SAME_SIGNATURE(SQLDrivers)
KX_SAME_SIGNATURE(SQLEndTran)
KX_SAME_SIGNATURE(SQLError)
KX_SAME_SIGNATURE(SQLExecDirect)
KX_SAME_SIGNATURE(SQLExecDirectW)
KX_SAME_SIGNATURE(SQLExecute)
KX_SAME_SIGNATURE(SQLExtendedFetch)
KX_SAME_SIGNATURE(SQLFetch)
KX_SAME_SIGNATURE(SQLFreeConnect)
KX_SAME_SIGNATURE(SQLFreeEnv)
KX_SAME_SIGNATURE(SQLFreeStmt)
KX_SAME_SIGNATURE(SQLGetConnectAttr)
KX_SAME_SIGNATURE(SQLGetData)
KX_SAME_SIGNATURE(SQLGetDiagRec)
KX_SAME_SIGNATURE(SQLGetDiagRecW)
KX_SAME_SIGNATURE(SQLGetInfo)
KX_SAME_SIGNATURE(SQLGetInfoW)
KX_SAME_SIGNATURE(SQLGetTypeInfo)
KX_SAME_SIGNATURE(SQLNumResultCols)
KX_SAME_SIGNATURE(SQLPrepare)
KX_SAME_SIGNATURE(SQLRowCount)
KX_SAME_SIGNATURE(SQLSetConnectAttr)
KX_SAME_SIGNATURE(SQLSetConnectOption)
KX_SAME_SIGNATURE(SQLSetEnvAttr)
KX_SAME_SIGNATURE(SQLSetStmtAttr)
KX_SAME_SIGNATURE(SQLSetStmtOption)
KX_SAME_SIGNATURE(SQLStatistics)
KX_SAME_SIGNATURE(SQLTables)
#undef KX_SAME_SIGNATURE
#endif

using namespace kx;

namespace {

using testing::HasSubstr;
using testing::Not;

// The checks run in a fresh copy of the test program, where nothing has
// touched the globals yet; each failure is written to standard error.
int g_failures = 0;

// A failure is counted and the run goes on, so one child run reports all broken values at once.
// The "[failed]" marker is what the parent test searches for in the child's output, so the two
// texts must stay in step.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "[failed] %s\n", what);
        ++g_failures;
    }
}

// A null on either side counts as different, so an unset global gives a failed check instead of a
// crash in strcmp.
bool same_text(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Linux keeps one directory per thread of the process under /proc/self/task, and the iterator
// leaves out "." and "..", so a process with a single thread gives 1.
int thread_count()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The framework's product record holds no values of its own: the program
// supplies them.
bool product_info_is_empty()
{
    // Empty means null pointers here: a field that points to "" already counts as filled.
    const ProductInfo& p = product_info;
    const char* const texts[] = {
        p.support_invitation,    p.maker_web_site,        p.company_name,
        p.maker_short_name,      p.edition_name,          p.technical_support_address,
        p.crash_report_header,   p.crash_report_form_address, p.feedback_header,
        p.feedback_form_address, p.product_name,          p.product_short_form,
        p.product_page_address,  p.revision_history_file, p.speller_download_page,
        p.support_address,       p.support_page,          p.product_info_file_address,
        p.version_text,          p.current_version_key,   p.installer_key,
        p.history_key,
    };
    // Keeps the list at 22 entries, so a line dropped by accident stops the build instead of
    // weakening the check.
    static_assert(sizeof texts / sizeof texts[0] == 22);
    for (const char* text : texts)
        if (text)
            return false;
    // The wide name and the two numbers are tested apart, since they do not fit the array of char
    // pointers.
    return !p.maker_short_name_w && p.catalogue_number == 0 && p.portable == 0;
}

// Counts the non-null slots. The callers expect either 41 or 0, so a table that is only partly
// bound fails in both cases.
int odbc_slot_count()
{
    const void* const slots[] = {
        reinterpret_cast<const void*>(odbc_api.SQLAllocConnect),  reinterpret_cast<const void*>(odbc_api.SQLAllocEnv),
        reinterpret_cast<const void*>(odbc_api.SQLAllocHandle),   reinterpret_cast<const void*>(odbc_api.SQLAllocStmt),
        reinterpret_cast<const void*>(odbc_api.SQLBindCol),       reinterpret_cast<const void*>(odbc_api.SQLBindParameter),
        reinterpret_cast<const void*>(odbc_api.SQLBulkOperations), reinterpret_cast<const void*>(odbc_api.SQLColAttribute),
        reinterpret_cast<const void*>(odbc_api.SQLColumns),       reinterpret_cast<const void*>(odbc_api.SQLDataSources),
        reinterpret_cast<const void*>(odbc_api.SQLDescribeCol),   reinterpret_cast<const void*>(odbc_api.SQLDisconnect),
        reinterpret_cast<const void*>(odbc_api.SQLDriverConnect), reinterpret_cast<const void*>(odbc_api.SQLDrivers),
        reinterpret_cast<const void*>(odbc_api.SQLEndTran),       reinterpret_cast<const void*>(odbc_api.SQLError),
        reinterpret_cast<const void*>(odbc_api.SQLExecDirect),    reinterpret_cast<const void*>(odbc_api.SQLExecDirectW),
        reinterpret_cast<const void*>(odbc_api.SQLExecute),       reinterpret_cast<const void*>(odbc_api.SQLExtendedFetch),
        reinterpret_cast<const void*>(odbc_api.SQLFetch),         reinterpret_cast<const void*>(odbc_api.SQLFreeConnect),
        reinterpret_cast<const void*>(odbc_api.SQLFreeEnv),       reinterpret_cast<const void*>(odbc_api.SQLFreeStmt),
        reinterpret_cast<const void*>(odbc_api.SQLGetConnectAttr), reinterpret_cast<const void*>(odbc_api.SQLGetData),
        reinterpret_cast<const void*>(odbc_api.SQLGetDiagRec),    reinterpret_cast<const void*>(odbc_api.SQLGetDiagRecW),
        reinterpret_cast<const void*>(odbc_api.SQLGetInfo),       reinterpret_cast<const void*>(odbc_api.SQLGetInfoW),
        reinterpret_cast<const void*>(odbc_api.SQLGetTypeInfo),   reinterpret_cast<const void*>(odbc_api.SQLNumResultCols),
        reinterpret_cast<const void*>(odbc_api.SQLPrepare),       reinterpret_cast<const void*>(odbc_api.SQLRowCount),
        reinterpret_cast<const void*>(odbc_api.SQLSetConnectAttr), reinterpret_cast<const void*>(odbc_api.SQLSetConnectOption),
        reinterpret_cast<const void*>(odbc_api.SQLSetEnvAttr),    reinterpret_cast<const void*>(odbc_api.SQLSetStmtAttr),
        reinterpret_cast<const void*>(odbc_api.SQLSetStmtOption), reinterpret_cast<const void*>(odbc_api.SQLStatistics),
        reinterpret_cast<const void*>(odbc_api.SQLTables),
    };
    // The second half ties the list to the struct: with 8-byte pointers OdbcApi must take 328
    // bytes. A slot added to OdbcApi therefore breaks the build until it is listed here and both
    // counts, as well as the 41 in check_start_values, are raised.
    static_assert(sizeof slots / sizeof slots[0] == 41 && sizeof(OdbcApi) == 41 * sizeof(void*));
    int n = 0;
    for (const void* slot : slots)
        n += slot != nullptr;
    return n;
}

// What globals_init is to leave behind, whether it ran once or twice.
void check_start_values(bool odbc_present)
{
    check(pf_new_handler_get() == &out_of_memory_handler, "the out-of-memory handler is installed");
    check(same_text(out_of_memory_advice_get(), "Make sure the hard drive is not full."), "the default advice text");
    // The bindings are compared by address, and only where the platform reports its Unicode
    // tables; without them this check makes no demand.
    if (pf_unicode_tables_present())
        check(char_hooks.char_upper_w == &pf_char_upper_w && char_hooks.is_char_alpha_w == &pf_is_char_alpha_w,
              "the character functions are bound");
    // The platform's kernel32, psapi and ntdll provide none of these, and
    // their absence stops nothing.
    check(!MoveFileExW && !SetThreadExecutionState && !GetModuleFileNameExW, "missing kernel32 entries stay null");
    check(!wine_get_version, "no Wine underneath");

    if (odbc_present) {
        check(odbc_library.module != nullptr, "the driver manager is loaded");
        check(odbc_environment != nullptr, "an ODBC environment exists");
        check(odbc_load_error.length == 0, "no ODBC error text");
        check(odbc_slot_count() == 41, "every ODBC entry point is bound");
        // The environment works at the ODBC 2 level.
        if (odbc_environment && odbc_api.SQLAllocConnect && odbc_api.SQLFreeConnect) {
            // Allocating a connection proves that the environment handle really works, which a
            // non-null test alone would not. The slots are tested first, so an unbound one shows
            // up as a failed check above and not as a call through null.
            OdbcHandle dbc = nullptr;
            const OdbcReturn r = odbc_api.SQLAllocConnect(odbc_environment, &dbc);
            // 0 and 1 are ODBC's success and success-with-information codes, and both leave a
            // usable handle.
            check((r == 0 || r == 1) && dbc, "a connection can be allocated");
            if (dbc)
                odbc_api.SQLFreeConnect(dbc);
        }
    } else {
        check(!odbc_library.module && !odbc_environment, "no driver manager, no environment");
        check(odbc_slot_count() == 0, "every ODBC slot is null");
        // The array is 31 bytes with its terminator, so 30 are compared. The length must be
        // greater than 30, which means that some text from the system has to follow the fixed
        // line.
        const char prefix[] = "Failed to link to ODBC32.DLL\r\n";
        check(odbc_load_error.length > static_cast<int>(sizeof prefix - 1) &&
                  std::memcmp(odbc_load_error.data, prefix, sizeof prefix - 1) == 0,
              "the link failure and the system's reason are kept");
    }
}

// Runs in the child and ends it through exit, so it does not return. The order matters: the checks
// on constant-initialised values mean something only before the first globals_init.
void start_values_child()
{
    // Decides which branch of check_start_values applies, so the test can pass on machines with
    // and without a driver manager.
    const bool odbc_present = library_can_load("odbc32.dll");

    // Constant-initialised: right before any code has run.
    check(is_main_thread() && main_thread_id() == current_thread_id(), "the initial thread is the main thread");
    check(same_text(default_date_pattern, "m/d/y"), "default_date_pattern");
    check(same_text(default_datetime_pattern, "m/d/y h:ii:ssap"), "default_datetime_pattern");
    check(!odbc_environment && odbc_load_error.length == 0, "no ODBC state before the start-up");
    check(product_info_is_empty(), "the product record is empty before the program fills it");

    // Taken just before the start-up, so that only a thread started by globals_init can change the
    // later counts.
    const int threads = thread_count();
    globals_init();
    check(thread_count() == threads, "the start-up starts no thread");
    check_start_values(odbc_present);
    check(product_info_is_empty(), "the start-up leaves the product record alone");

    // A second run changes nothing (the same environment, nothing reset).
    const OdbcHandle env = odbc_environment;
    // The advice is moved off its default so that a reset by the second run would show.
    out_of_memory_advice_set("changed");
    globals_init();
    check(odbc_environment == env, "the second run keeps the environment");
    check(same_text(out_of_memory_advice_get(), "changed"), "the second run resets nothing");
    // Puts the default back by hand, because check_start_values compares the advice with the
    // default text.
    out_of_memory_advice_default();
    check_start_values(odbc_present);
    check(thread_count() == threads, "still no thread");

    std::exit(g_failures == 0 ? 0 : 1);
}

// The "threadsafe" style runs the test program anew for the child instead of only forking it, so
// the child does not inherit globals that other tests have changed.
TEST(GlobalsDeathTest, StartValuesOnceTheInitUnitHasRun)
{
    // A fresh process: the globals as the program's start finds them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both conditions must hold: exit code 0 and no "[failed]" in standard error. When they do
    // not, the child's output in the test report names the checks that failed.
    EXPECT_EXIT(start_values_child(), testing::ExitedWithCode(0), Not(HasSubstr("[failed]")));
}

} // namespace
