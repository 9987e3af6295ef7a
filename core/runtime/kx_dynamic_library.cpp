/*
 * Loads and frees shared libraries through the platform layer and puts their entry points into
 * function-pointer variables of the caller. library_load filters and translates the flags, and
 * proc_address_get and its ordinal form write each address through slot_store, null when it is not
 * found. The table functions apply this to a list of entries, and DynamicLibrary holds one module
 * and frees it before loading another. Addresses are valid only while their module stays loaded,
 * and unloading clears no slots, so proc_table_clear is a separate step for the caller.
 */
#include "core/runtime/kx_dynamic_library.h"

#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"

#include <climits>
#include <cstring>

namespace kx {

static_assert(sizeof(void (*)()) == sizeof(void*), "entry points travel as data pointers");

namespace {

// Writes an entry point's address into a function-pointer variable.
void slot_store(void* slot, void* address) { std::memcpy(slot, &address, sizeof address); }

} // namespace

// --- Modules ---

ModuleHandle app_module() { return pf_program_module(); }

ModuleHandle module_handle_get(const char* name) { return pf_module_find(name); }

ModuleHandle kernel32_module() { return module_handle_get("kernel32.dll"); }

ModuleHandle user32_module() { return module_handle_get("user32.dll"); }

ModuleHandle gdi32_module() { return module_handle_get("gdi32.dll"); }

int app_module_file_name_w(char16_t* buffer)
{
    char path[PATH_MAX];
    const size_t n = pf_program_path(path, sizeof path);
    if (n == 0) {
        buffer[0] = 0;
        return 0;
    }
    // The limit is fixed, so the caller's buffer must have room for 1024 UTF-16 units.
    return static_cast<int>(pf_utf8_to_utf16(path, n, buffer, 1024));
}

ModuleHandle library_load(const char* name, uint32_t flags)
{
    if (!name)
        return nullptr;
    if (flags & library_as_image_resource) {
        // Mapping a library without running its code is not possible here.
        pf_last_error_set(PF_ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    // Only the system-folder flag is passed on; library_keep_loaded matters to
    // DynamicLibrary::load alone.
    return pf_library_load(name, flags & library_from_system_folder ? pf_library_system_only : 0);
}

bool library_free(ModuleHandle module) { return module && pf_library_free(module); }

bool library_can_load(const char* name)
{
    ModuleHandle m = library_load(name, 0);
    if (!m)
        return false;
    library_free(m);
    return true;
}

bool shell32_version(DllVersionInfo& info)
{
    using DllGetVersionFn = int32_t (*)(DllVersionInfo*);
    std::memset(&info, 0, sizeof info);
    ModuleHandle m = library_load("shell32.dll", library_from_system_folder);
    if (!m)
        return false;
    DllGetVersionFn get_version = nullptr;
    bool ok = false;
    if (proc_address_get(m, "DllGetVersion", &get_version)) {
        // DllGetVersion expects the size to be filled in before the call and returns 0 on success.
        info.size = sizeof info;
        ok = get_version(&info) == 0;
        if (!ok)
            std::memset(&info, 0, sizeof info);
    }
    // Freed only after the call, because get_version points into the library.
    library_free(m);
    return ok;
}

// --- Entry points ---

bool proc_address_get(ModuleHandle module, const char* name, void* slot)
{
    if (!slot)
        return false;
    // The slot is written on failure too, so no earlier address survives in it.
    void* address = module && name ? pf_module_symbol(module, name) : nullptr;
    slot_store(slot, address);
    return address != nullptr;
}

bool proc_address_get_ordinal(ModuleHandle module, uint32_t ordinal, void* slot)
{
    if (!slot)
        return false;
    // Ordinals are 16-bit; a larger one counts as not found.
    void* address = module && ordinal < 65536 ? pf_module_symbol_ordinal(module, ordinal) : nullptr;
    slot_store(slot, address);
    return address != nullptr;
}

bool proc_table_bind(ModuleHandle module, const ProcEntry* table)
{
    bool all = true;
    // The entry with a null slot ends the table. A missing entry does not stop the loop, so every
    // slot is set, and an absent optional one is left null for its user to test. A null table
    // binds nothing and returns true.
    for (const ProcEntry* e = table; e && e->slot; ++e)
        if (!proc_address_get(module, e->name, e->slot) && (e->optional & 0xFF) != 1)
            all = false;
    return all;
}

void proc_table_clear(const ProcEntry* table)
{
    for (const ProcEntry* e = table; e && e->slot; ++e)
        slot_store(e->slot, nullptr);
}

// --- DynamicLibrary ---

bool DynamicLibrary::load(const char* name, uint32_t flags)
{
    // The name is not compared: with library_keep_loaded, whatever module is already held counts
    // as success.
    if ((flags & library_keep_loaded) && module)
        return true;
    // The old module goes first, so a failed load leaves the object empty rather than with the
    // former library.
    unload();
    module = library_load(name, flags);
    return module != nullptr;
}

bool DynamicLibrary::unload()
{
    const bool ok = library_free(module);
    // Cleared even when freeing fails, so a second unload does nothing and returns false.
    module = nullptr;
    return ok;
}

// Initialised at compile time, so static initialisers elsewhere can use it whatever their order.
constinit DynamicLibrary skin_library;

bool skin_proc_bind_ordinal(uint32_t ordinal, void* slot)
{
    // While skin_library holds no module, this stores null in the slot and returns false.
    return proc_address_get_ordinal(skin_library.module, ordinal, slot);
}

} // namespace kx
