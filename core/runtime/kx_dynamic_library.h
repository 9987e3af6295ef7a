#pragma once
// Libraries and entry points bound at run time.
//
// Entry points that a system may lack are bound by name into function
// pointer variables; a missing one leaves its pointer null, every caller
// tests the pointer before the call, and a missing entry point becomes an
// ordinary failure where it is used ("SQLFetch() not linked."), never a
// failed start. How library names map to the files that stand in for them,
// and where files may be loaded from, is the platform's (pf_library.h).

#include "platform/runtime/pf_library.h"

#include <cstdint>

namespace kx {

using ModuleHandle = pf_module*;

// --- Modules ---

ModuleHandle app_module();
// The module when it is loaded already; null otherwise.
ModuleHandle module_handle_get(const char* name);
ModuleHandle kernel32_module();
ModuleHandle user32_module();
ModuleHandle gdi32_module();
// The program's full path as UTF-16 into a buffer of 1,024 units; its
// length (0 on failure).
int app_module_file_name_w(char16_t* buffer);

// flags for library_load.
constexpr uint32_t library_from_system_folder = 1;
constexpr uint32_t library_keep_loaded = 2; // DynamicLibrary::load: keep a module already loaded
constexpr uint32_t library_as_image_resource = 4;

// Loads a library; null on failure or for a null name. Flag 1: from the
// system folders only. Flag 4 (as an image resource, no code run) cannot be
// had here and fails with last error 120.
ModuleHandle library_load(const char* name, uint32_t flags);
// False for a null module.
bool library_free(ModuleHandle module);
// Loads the library and unloads it again; true when it loaded.
bool library_can_load(const char* name);

// The version record of a library's DllGetVersion: 20 bytes.
struct DllVersionInfo {
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform;
};
// The shell library's version through its DllGetVersion; false, with the
// record zeroed, when the library or the entry point is missing or the
// call fails.
bool shell32_version(DllVersionInfo& info);

// --- Entry points ---

// One row of an entry-point table: the entry point's name, the address of
// the function-pointer variable that receives it, and a word whose low byte
// is 1 when the entry point may be missing. A table ends at the first row
// whose slot is null.
struct ProcEntry {
    const char* name;
    void* slot;
    uint32_t optional;
};

// The slot receives the entry point's address (null when missing); true
// when it exists. False for a null slot; a null module clears the slot.
bool proc_address_get(ModuleHandle module, const char* name, void* slot);
// The same by ordinal; an ordinal of 65,536 or more clears the slot.
bool proc_address_get_ordinal(ModuleHandle module, uint32_t ordinal, void* slot);
// Binds every row in order; true when every entry that is not optional was
// found. Missing entry points get a null pointer either way.
bool proc_table_bind(ModuleHandle module, const ProcEntry* table);
void proc_table_clear(const ProcEntry* table);

class DynamicLibrary {
public:
    ModuleHandle module = nullptr;

    constexpr DynamicLibrary() = default;
    virtual ~DynamicLibrary() { unload(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // With flag 2 and a module already loaded, keeps it and returns true;
    // otherwise unloads the previous module and loads name (library_load).
    bool load(const char* name, uint32_t flags);
    bool unload();
    bool bind(const char* name, void* slot) { return proc_address_get(module, name, slot); }
    bool bind_table(const ProcEntry* table) { return proc_table_bind(module, table); }
};

// The framework's texture library (skin.dll), loaded by the drawing code.
extern DynamicLibrary skin_library;
bool skin_proc_bind_ordinal(uint32_t ordinal, void* slot);

} // namespace kx
