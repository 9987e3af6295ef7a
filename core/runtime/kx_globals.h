#pragma once
// The foundation's global objects and their start values.
//
// Every global of the core library and the files layer has its start value
// before main runs, whatever order the linker lays the units out in: most
// are constant-initialised (locks, the empty product record, the date
// patterns, the entry-point slots); objects that others need while they are
// built (the releaser registry) are built on first use; the rest get their
// values from globals_init, which the program calls from its one static
// initialiser.
//
// Nothing here shows a window, starts a thread or reads the settings; the
// outside calls are the loading of optional libraries, and a library or
// entry point that is missing leaves its pointers null.

#include "core/runtime/kx_dynamic_library.h"

#include <cstdint>

namespace kx {

// Entry points of the system libraries, bound by globals_init; null when
// the system lacks them.
using MoveFileExWFn = int32_t (*)(const char16_t* existing, const char16_t* target, uint32_t flags);
using SetThreadExecutionStateFn = uint32_t (*)(uint32_t flags);
using GetModuleFileNameExWFn = uint32_t (*)(void* process, ModuleHandle module, char16_t* buffer, uint32_t size);
using WineGetVersionFn = const char* (*)();
// Moves and deletions, also those left for the next restart.
extern MoveFileExWFn MoveFileExW;
extern SetThreadExecutionStateFn SetThreadExecutionState;
// From kernel32.dll, or from psapi.dll when kernel32.dll lacks it.
extern GetModuleFileNameExWFn GetModuleFileNameExW;
// Present only under Wine.
extern WineGetVersionFn wine_get_version;

// Gives the globals that need code their start values: the out-of-memory
// set-up (handler, advice text, the character functions), the entry points
// of the system libraries and the ODBC driver manager. Runs once; later
// calls do nothing.
void globals_init();

} // namespace kx
