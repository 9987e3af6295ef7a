/*
 * Binds the ODBC driver manager and makes the one environment handle. odbc_bind loads the library,
 * fills odbc_api from the table, then tries the entry points that can allocate an environment. The
 * outcome is left in two globals: the handle on success, or a text naming the step that failed. At
 * exit the library object's destructor resets the handle and the slots.
 */
#include "core/runtime/kx_odbc.h"

#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"

namespace kx {

constinit OdbcApi odbc_api;
// Its destructor writes to odbc_api and odbc_environment at exit, which works because neither has
// a destructor of its own.
constinit OdbcLibrary odbc_library;
constinit OdbcHandle odbc_environment = nullptr;
constinit String odbc_load_error;

namespace {

constexpr uint32_t k_optional = 1;

// Name and slot come from one token and so cannot disagree: SQLFetch gives {"SQLFetch",
// &odbc_api.SQLFetch, 1}.
#define KX_ODBC_ENTRY(name) {#name, &odbc_api.name, k_optional}

// The last row's null slot ends the table for binding and clearing alike, so new rows go before
// it.
const ProcEntry k_odbc_entries[] = {
    KX_ODBC_ENTRY(SQLAllocConnect),   KX_ODBC_ENTRY(SQLAllocEnv),         KX_ODBC_ENTRY(SQLAllocHandle),
    KX_ODBC_ENTRY(SQLAllocStmt),      KX_ODBC_ENTRY(SQLBindCol),          KX_ODBC_ENTRY(SQLBindParameter),
    KX_ODBC_ENTRY(SQLBulkOperations), KX_ODBC_ENTRY(SQLColAttribute),     KX_ODBC_ENTRY(SQLColumns),
    KX_ODBC_ENTRY(SQLDataSources),    KX_ODBC_ENTRY(SQLDescribeCol),      KX_ODBC_ENTRY(SQLDisconnect),
    KX_ODBC_ENTRY(SQLDriverConnect),  KX_ODBC_ENTRY(SQLDrivers),          KX_ODBC_ENTRY(SQLEndTran),
    KX_ODBC_ENTRY(SQLError),          KX_ODBC_ENTRY(SQLExecDirect),       KX_ODBC_ENTRY(SQLExecDirectW),
    KX_ODBC_ENTRY(SQLExecute),        KX_ODBC_ENTRY(SQLExtendedFetch),    KX_ODBC_ENTRY(SQLFetch),
    KX_ODBC_ENTRY(SQLFreeConnect),    KX_ODBC_ENTRY(SQLFreeEnv),          KX_ODBC_ENTRY(SQLFreeStmt),
    KX_ODBC_ENTRY(SQLGetConnectAttr), KX_ODBC_ENTRY(SQLGetData),          KX_ODBC_ENTRY(SQLGetDiagRec),
    KX_ODBC_ENTRY(SQLGetDiagRecW),    KX_ODBC_ENTRY(SQLGetInfo),          KX_ODBC_ENTRY(SQLGetInfoW),
    KX_ODBC_ENTRY(SQLGetTypeInfo),    KX_ODBC_ENTRY(SQLNumResultCols),    KX_ODBC_ENTRY(SQLPrepare),
    KX_ODBC_ENTRY(SQLRowCount),       KX_ODBC_ENTRY(SQLSetConnectAttr),   KX_ODBC_ENTRY(SQLSetConnectOption),
    KX_ODBC_ENTRY(SQLSetEnvAttr),     KX_ODBC_ENTRY(SQLSetStmtAttr),      KX_ODBC_ENTRY(SQLSetStmtOption),
    KX_ODBC_ENTRY(SQLStatistics),     KX_ODBC_ENTRY(SQLTables),           {nullptr, nullptr, 0},
};

#undef KX_ODBC_ENTRY

constexpr OdbcSmallInt k_handle_env = 1;          // SQL_HANDLE_ENV
constexpr OdbcInteger k_attr_odbc_version = 200;  // SQL_ATTR_ODBC_VERSION
// Pointer-sized because SQLSetEnvAttr takes this integer in its void* argument.
constexpr uintptr_t k_odbc_version_2 = 2;         // SQL_OV_ODBC2

bool succeeded(OdbcReturn r) { return r == 0 || r == 1; } // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO

// The system's sentence for an error code, in the 8-bit code page.
void append_error_text(String& out, uint32_t code)
{
    // Each conversion hands its length to the next, so no step looks for a terminator.
    char utf8[1024];
    const size_t n = pf_error_text(code, utf8, sizeof utf8);
    char16_t units[1024];
    const size_t k = pf_utf8_to_utf16(utf8, n, units, sizeof units / sizeof units[0]);
    char text[1024];
    const size_t m = pf_utf16_to_cp1252(units, k, text, sizeof text);
    out.append_bytes(text, static_cast<int>(m));
}

} // namespace

OdbcLibrary::~OdbcLibrary()
{
    // The environment is forgotten and the slots cleared. The driver
    // manager stays mapped until the process ends: unloading it now would
    // orphan what it keeps in its own globals (the environment, its cache
    // of the driver configuration) for nothing.
    odbc_environment = nullptr;
    proc_table_clear(k_odbc_entries);
    // The base destructor runs next and calls unload; the null handle leaves it no module to
    // release.
    module = nullptr;
}

void odbc_bind()
{
    if (!odbc_library.load("odbc32.dll", library_from_system_folder)) {
        // Read at once, before the string work below can change the last error.
        const uint32_t code = pf_last_error();
        odbc_load_error.set("Failed to link to ODBC32.DLL\r\n", KX_ALL);
        append_error_text(odbc_load_error, code);
        return;
    }
    odbc_library.bind_table(k_odbc_entries);

    OdbcHandle env = nullptr;
    // SQLAllocEnv goes first. The message about missing functions is set only when both allocators
    // are absent.
    if (odbc_api.SQLAllocEnv) {
        if (!succeeded(odbc_api.SQLAllocEnv(&env)))
            env = nullptr;
    } else if (!odbc_api.SQLAllocHandle) {
        odbc_load_error.set("ODBC32.DLL does not have the \"SQLAllocEnv\" nor the \"SQLAllocHandle\" function.", KX_ALL);
        return;
    }
    // Reached with a null env when SQLAllocEnv is missing or has failed. An environment from
    // SQLAllocHandle has no ODBC version yet and needs one before a connection can be allocated on
    // it.
    if (!env && odbc_api.SQLAllocHandle) {
        if (!succeeded(odbc_api.SQLAllocHandle(k_handle_env, nullptr, &env)))
            env = nullptr;
        else if (odbc_api.SQLSetEnvAttr)
            odbc_api.SQLSetEnvAttr(env, k_attr_odbc_version, reinterpret_cast<void*>(k_odbc_version_2), 0);
    }
    if (!env) {
        odbc_load_error.set("Failed to allocate the ODBC environment.", KX_ALL);
        return;
    }
    // Set only here, so every early return above leaves the global handle as it was.
    odbc_environment = env;
    odbc_load_error.free();
}

} // namespace kx
