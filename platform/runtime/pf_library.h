#pragma once
// Libraries loaded at run time, and their entry points.
//
// The program asks for libraries by their Windows names. Each name is mapped
// to what stands in for it here:
// - a Windows system library (kernel32.dll, user32.dll, ...) is a built-in
//   module: always loaded, with no entry point to be had by name. The
//   program calls the platform layer's own functions in its place, so an
//   optional entry point asked of it is missing, as on a Windows that
//   lacks it;
// - a Windows library with a Linux counterpart is that shared library
//   (odbc32.dll is unixODBC's libodbc.so.2);
// - any other "name.dll" is the program's own "name.so";
// - a Linux name ("libz.so.1") or an absolute path stands for itself.
// Files are loaded only by absolute path, only from the system's library
// folders (the multiarch folders, /usr/lib, /lib), the program's own
// library folder (the "lib" folder beside the program file) or its
// installation's (the "lib" folder beside the program's folder: <prefix>/lib
// for <prefix>/bin/program), and only when they are regular files that no
// other user can write; never from the current folder or a data folder.
//
// An entry point asked for by a stdcall-decorated name ("Name@12") is the
// symbol without the decoration when the library has no symbol of the whole
// name. Entry points "by ordinal" are, in libraries of ours, the symbols named
// "kx_ordinal_<n>".

#include <cstddef>
#include <cstdint>

namespace kx {

struct pf_module;

// flags: from the system folders only; a folder's path, '/' and the name
// must then fit in 1,024 bytes, or nothing is tried (last error 206).
constexpr uint32_t pf_library_system_only = 1;

// Loads (or counts one more use of) a library; null with the last error set
// when it cannot be had (2 when it does not exist, 5 when it lies outside the
// allowed folders or others can write it, 126 when it does not load, 206
// when the path is too long).
[[nodiscard]] pf_module* pf_library_load(const char* name, uint32_t flags);
// Counts one use less; unloads at the last. False for a null module.
[[nodiscard]] bool pf_library_free(pf_module* module);
// The module when it is loaded (built-in modules always are); else null.
pf_module* pf_module_find(const char* name);
// The program itself.
pf_module* pf_program_module();
// An entry point's address, null when missing (last error 127).
[[nodiscard]] void* pf_module_symbol(pf_module* module, const char* name);
[[nodiscard]] void* pf_module_symbol_ordinal(pf_module* module, unsigned ordinal);

// The file a module was loaded from (UTF-8; null: the program itself) into
// buf; its length, 0 on failure (126 for a built-in module, which no file
// holds; 122 when it does not fit).
[[nodiscard]] size_t pf_module_path(const pf_module* module, char* buf, size_t size);
// The program's file path (UTF-8) into buf; its length, 0 on failure.
[[nodiscard]] size_t pf_program_path(char* buf, size_t size);
// The program's own library folder (UTF-8, no trailing '/'); its length.
[[nodiscard]] size_t pf_program_library_folder(char* buf, size_t size);
// The installation's library folder, "lib" beside the program's folder
// (UTF-8, no trailing '/'), where the program's own shared libraries are
// installed; its length, 0 when the program lies in the root folder.
[[nodiscard]] size_t pf_program_install_library_folder(char* buf, size_t size);

} // namespace kx
