/*
 * Holds the pointers to optional system entry points and the start-up sequence that fills them.
 * globals_init installs the out-of-memory handler, then binds the character hooks, the system
 * libraries and ODBC. Tables pairing a name with a slot drive the system part.
 */
#include "core/runtime/kx_globals.h"

#include "core/text/kx_char.h"
#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_odbc.h"

#include <mutex>

namespace kx {

constinit MoveFileExWFn MoveFileExW = nullptr;
constinit SetThreadExecutionStateFn SetThreadExecutionState = nullptr;
constinit GetModuleFileNameExWFn GetModuleFileNameExW = nullptr;
constinit WineGetVersionFn wine_get_version = nullptr;

namespace {

// Kept loaded for the run; each unloads its library at exit.
constinit DynamicLibrary psapi_library;
constinit DynamicLibrary ntdll_library;

constexpr uint32_t k_optional = 1;

const ProcEntry k_kernel32_entries[] = {
    {"MoveFileExW", &MoveFileExW, k_optional},
    {"SetThreadExecutionState", &SetThreadExecutionState, k_optional},
    {"GetModuleFileNameExW", &GetModuleFileNameExW, k_optional},
    {nullptr, nullptr, 0},
};

const ProcEntry k_psapi_entries[] = {
    {"GetModuleFileNameExW", &GetModuleFileNameExW, k_optional},
    {nullptr, nullptr, 0},
};

const ProcEntry k_ntdll_entries[] = {
    {"wine_get_version", &wine_get_version, k_optional},
    {nullptr, nullptr, 0},
};

void system_entry_points_bind()
{
    proc_table_bind(kernel32_module(), k_kernel32_entries);
    // psapi.dll is loaded only when kernel32.dll left the slot null, so a pointer already found is
    // not overwritten.
    if (!GetModuleFileNameExW && psapi_library.load("psapi.dll", library_from_system_folder))
        psapi_library.bind_table(k_psapi_entries);
    if (ntdll_library.load("ntdll.dll", library_from_system_folder))
        ntdll_library.bind_table(k_ntdll_entries);
}

} // namespace

void globals_init()
{
    static std::once_flag once;
    // A second thread arriving during the first call waits here until it ends, so no caller
    // returns with the slots half bound.
    std::call_once(once, [] {
        // First, so that every later allocation is covered.
        out_of_memory_handler_install();
        char_hooks_bind();
        system_entry_points_bind();
        odbc_bind();
    });
}

} // namespace kx
