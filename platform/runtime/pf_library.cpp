#include "platform/runtime/pf_library.h"

#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_thread.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace kx {

namespace {

struct LibraryName {
    const char* windows;    // compared ignoring case, with or without ".dll"
    const char* linux_name; // the shared library; null for a built-in module or none
    bool builtin;           // always loaded, no entry point to be had by name
};

// The Windows system libraries are built-in modules: the program calls the
// platform layer's functions for them directly, and an optional entry point
// asked for by name is missing, as on a Windows that lacks it.
const LibraryName k_names[] = {
    {"kernel32", nullptr, true},
    {"user32", nullptr, true},
    {"gdi32", nullptr, true},
    {"ntdll", nullptr, true}, // no Wine underneath: no wine_get_version
    {"psapi", nullptr, true},
    {"shell32", nullptr, true},
    {"odbc32", "libodbc.so.2", false},
    // Without a counterpart: the callers fall back to single-monitor,
    // non-composited, system-DPI behaviour.
    {"dwmapi", nullptr, false},
    {"shcore", nullptr, false},
};

#if defined(__x86_64__)
#define KX_MULTIARCH "x86_64-linux-gnu"
#elif defined(__aarch64__)
#define KX_MULTIARCH "aarch64-linux-gnu"
#elif defined(__i386__)
#define KX_MULTIARCH "i386-linux-gnu"
#else
#define KX_MULTIARCH ""
#endif

const char* const k_system_folders[] = {
    "/usr/lib/" KX_MULTIARCH,
    "/lib/" KX_MULTIARCH,
    "/usr/lib",
    "/lib",
};

constexpr size_t k_path_room = 1024;

enum class ModuleKind { builtin, program, loaded };

} // namespace

struct pf_module {
    ModuleKind kind;
    void* handle = nullptr; // dlopen's
    char path[PATH_MAX];    // the file loaded
    int uses = 0;
    pf_module* next = nullptr;
};

namespace {

pf_lock g_lock;
pf_module* g_loaded = nullptr; // every loaded library, under g_lock

// "Name.DLL" is "name"; any other name is not a Windows library name.
const LibraryName* windows_name(const char* name)
{
    const size_t n = std::strlen(name);
    const size_t base = n > 4 && strcasecmp(name + n - 4, ".dll") == 0 ? n - 4 : n;
    for (const LibraryName& entry : k_names)
        if (std::strlen(entry.windows) == base && strncasecmp(entry.windows, name, base) == 0)
            return &entry;
    return nullptr;
}

pf_module* builtin_module(const LibraryName* entry)
{
    constexpr size_t n = sizeof k_names / sizeof k_names[0];
    static pf_module* const modules = [] {
        static pf_module table[n];
        for (size_t i = 0; i < n; ++i)
            table[i].kind = ModuleKind::builtin;
        return table;
    }();
    return &modules[entry - k_names];
}

bool is_under(const char* path, const char* folder)
{
    char real_folder[PATH_MAX];
    if (!realpath(folder, real_folder))
        return false;
    const size_t n = std::strlen(real_folder);
    return std::strncmp(path, real_folder, n) == 0 && path[n] == '/' && !std::strchr(path + n + 1, '/');
}

bool writable_by_others(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return true;
    return (st.st_mode & S_IWOTH) != 0 || (st.st_uid != 0 && st.st_uid != geteuid());
}

// The file at path when it may be loaded: it exists, its real path lies
// directly in one of the allowed folders, and no other user can write it
// or its folder. Fills real with that real path.
bool acceptable(const char* path, bool system_only, char* real)
{
    if (access(path, F_OK) != 0) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    struct stat st;
    if (!realpath(path, real) || stat(real, &st) != 0 || !S_ISREG(st.st_mode)) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    bool inside = false;
    for (const char* folder : k_system_folders)
        inside = inside || is_under(real, folder);
    char own[PATH_MAX];
    if (!inside && !system_only && pf_program_library_folder(own, sizeof own) > 0)
        inside = is_under(real, own);
    if (!inside && !system_only && pf_program_install_library_folder(own, sizeof own) > 0)
        inside = is_under(real, own);
    char folder[PATH_MAX];
    std::strcpy(folder, real);
    *std::strrchr(folder, '/') = 0;
    if (!inside || writable_by_others(real) || writable_by_others(folder)) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Finds the file that stands for name; fills real with its real path.
bool locate(const char* name, uint32_t flags, char* real)
{
    const bool system_only = (flags & pf_library_system_only) != 0;
    if (name[0] == '/')
        return acceptable(name, system_only, real);
    if (std::strchr(name, '/')) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED); // relative paths would depend on the current folder
        return false;
    }
    const size_t n = std::strlen(name);
    if (system_only && std::strlen(k_system_folders[0]) + 1 + n >= k_path_room) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    char candidate[PATH_MAX + 256];
    if (!system_only) {
        char own[PATH_MAX];
        if (pf_program_library_folder(own, sizeof own) > 0 &&
            std::snprintf(candidate, sizeof candidate, "%s/%s", own, name) < static_cast<int>(sizeof candidate) &&
            access(candidate, F_OK) == 0)
            return acceptable(candidate, false, real);
    }
    for (const char* folder : k_system_folders) {
        if (std::snprintf(candidate, sizeof candidate, "%s/%s", folder, name) >= static_cast<int>(sizeof candidate))
            continue;
        if (access(candidate, F_OK) == 0)
            return acceptable(candidate, system_only, real);
    }
    pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
    return false;
}

// The file name that stands for a library name, into out; false when the
// library has no counterpart here. Built-in modules are answered by
// windows_name before this.
bool file_name_for(const char* name, char* out, size_t size)
{
    if (const LibraryName* entry = windows_name(name)) {
        if (!entry->linux_name)
            return false;
        return std::snprintf(out, size, "%s", entry->linux_name) < static_cast<int>(size);
    }
    const size_t n = std::strlen(name);
    if (n > 4 && strcasecmp(name + n - 4, ".dll") == 0)
        return std::snprintf(out, size, "%.*s.so", static_cast<int>(n - 4), name) < static_cast<int>(size);
    return std::snprintf(out, size, "%s", name) < static_cast<int>(size);
}

pf_module* find_loaded(const char* real)
{
    for (pf_module* m = g_loaded; m; m = m->next)
        if (std::strcmp(m->path, real) == 0)
            return m;
    return nullptr;
}

} // namespace

pf_module* pf_library_load(const char* name, uint32_t flags)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (const LibraryName* entry = windows_name(name); entry && entry->builtin)
        return builtin_module(entry);
    char file[PATH_MAX];
    if (!file_name_for(name, file, sizeof file)) {
        pf_last_error_set(PF_ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    char real[PATH_MAX];
    if (!locate(file, flags, real))
        return nullptr;
    pf_lock_enter(&g_lock);
    pf_module* m = find_loaded(real);
    if (m) {
        ++m->uses;
        pf_lock_leave(&g_lock);
        return m;
    }
    void* handle = dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (handle)
        m = new (std::nothrow) pf_module();
    if (!m) {
        if (handle)
            dlclose(handle);
        pf_lock_leave(&g_lock);
        pf_last_error_set(PF_ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    m->kind = ModuleKind::loaded;
    m->handle = handle;
    std::strcpy(m->path, real);
    m->uses = 1;
    m->next = g_loaded;
    g_loaded = m;
    pf_lock_leave(&g_lock);
    return m;
}

bool pf_library_free(pf_module* module)
{
    if (!module) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (module->kind != ModuleKind::loaded)
        return true;
    pf_lock_enter(&g_lock);
    if (--module->uses > 0) {
        pf_lock_leave(&g_lock);
        return true;
    }
    for (pf_module** p = &g_loaded; *p; p = &(*p)->next)
        if (*p == module) {
            *p = module->next;
            break;
        }
    pf_lock_leave(&g_lock);
    dlclose(module->handle);
    delete module;
    return true;
}

pf_module* pf_module_find(const char* name)
{
    if (!name || !*name)
        return nullptr;
    if (const LibraryName* entry = windows_name(name); entry && entry->builtin)
        return builtin_module(entry);
    char file[PATH_MAX];
    char real[PATH_MAX];
    if (!file_name_for(name, file, sizeof file) || !locate(file, 0, real))
        return nullptr;
    pf_lock_enter(&g_lock);
    pf_module* m = find_loaded(real);
    pf_lock_leave(&g_lock);
    if (!m)
        pf_last_error_set(PF_ERROR_MOD_NOT_FOUND);
    return m;
}

pf_module* pf_program_module()
{
    static pf_module* const program = [] {
        static pf_module m;
        m.kind = ModuleKind::program;
        m.handle = dlopen(nullptr, RTLD_NOW);
        return &m;
    }();
    return program;
}

void* pf_module_symbol(pf_module* module, const char* name)
{
    void* address = nullptr;
    if (module && name) {
        if (module->kind != ModuleKind::builtin && module->handle) {
            address = dlsym(module->handle, name);
            // Windows' stdcall names carry their argument bytes ("Name@12");
            // Linux has no such decoration, so our libraries export the name
            // without it.
            const char* at = std::strrchr(name, '@');
            if (!address && at && at != name && at[1] && std::strspn(at + 1, "0123456789") == std::strlen(at + 1) &&
                static_cast<size_t>(at - name) < 256) {
                char plain[256];
                std::memcpy(plain, name, static_cast<size_t>(at - name));
                plain[at - name] = 0;
                address = dlsym(module->handle, plain);
            }
        }
    }
    if (!address)
        pf_last_error_set(PF_ERROR_PROC_NOT_FOUND);
    return address;
}

size_t pf_module_path(const pf_module* module, char* buf, size_t size)
{
    if (!module || module->kind == ModuleKind::program)
        return pf_program_path(buf, size);
    if (size > 0)
        buf[0] = 0;
    if (module->kind == ModuleKind::builtin) {
        // The system's own libraries are the platform layer: no file holds them.
        pf_last_error_set(PF_ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const size_t n = std::strlen(module->path);
    if (n + 1 > size) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buf, module->path, n + 1);
    return n;
}

void* pf_module_symbol_ordinal(pf_module* module, unsigned ordinal)
{
    char name[32];
    std::snprintf(name, sizeof name, "kx_ordinal_%u", ordinal);
    return pf_module_symbol(module, name);
}

size_t pf_program_path(char* buf, size_t size)
{
    if (size == 0)
        return 0;
    const ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n <= 0) {
        pf_last_error_from_errno();
        buf[0] = 0;
        return 0;
    }
    buf[n] = 0;
    return static_cast<size_t>(n);
}

size_t pf_program_library_folder(char* buf, size_t size)
{
    char program[PATH_MAX];
    if (pf_program_path(program, sizeof program) == 0)
        return 0;
    char* slash = std::strrchr(program, '/');
    if (!slash)
        return 0;
    *slash = 0;
    const int n = std::snprintf(buf, size, "%s/lib", program);
    return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

size_t pf_program_install_library_folder(char* buf, size_t size)
{
    char program[PATH_MAX];
    if (pf_program_path(program, sizeof program) == 0)
        return 0;
    char* slash = std::strrchr(program, '/');
    if (!slash || slash == program)
        return 0;
    *slash = 0;
    slash = std::strrchr(program, '/');
    if (!slash)
        return 0;
    *slash = 0;
    const int n = std::snprintf(buf, size, "%s/lib", program);
    return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

} // namespace kx
