#pragma once
// Temporary files with unique names.
//
// A temporary file is always created, empty and exclusively (O_EXCL,
// O_NOFOLLOW, mode 0600), under a unique name "KXT<8 hex digits>.tmp" before
// its name is handed out, so no other process can take the name in
// between. A wanted extension or file name is given afterwards by moving
// that file, never by creating a file under a guessed name. The temporary
// folder is the user's own (temp_folder_w).

#include "core/string/kx_string.h"

namespace kx {

class File;

// The user's temporary folder, ending in a separator: a folder of the
// user's own (mode 0700) below $TMPDIR or /tmp, made on first use. Empty
// when there is none.
String temp_folder_w();
String temp_folder();

// A new empty file in folder (empty: the temporary folder) with the
// extension (empty: none). flags 1: no fall-back to the temporary folder
// when folder cannot take the file (an empty result instead). Returns the
// UTF-16 path.
[[nodiscard]] String temp_file_name_w(const char16_t* folder, const char16_t* extension, int flags);
// The 8-bit form: the result is the marked UTF-8 form for a non-ASCII path.
[[nodiscard]] String temp_file_name(const char* folder, const char* extension, int flags);

// A new empty file under a unique name in folder, made as temp_file_name_w
// makes it (no fall-back, no extension) and left open in file for reading
// and writing, unshared: one open where naming the file and opening it
// again would take two. A file error code (0 done); file.path_w then
// holds the path.
[[nodiscard]] int temp_file_open_in_w(File& file, const char16_t* folder);

// A new empty file in the temporary folder carrying the extension; empty
// after 500 failed tries.
[[nodiscard]] String temp_file_name_ext(const char* extension);
[[nodiscard]] String temp_file_name_ext_w(const char16_t* extension);

// A new empty file in the temporary folder named name (numbered when the
// name is taken: report.txt, report1.txt, report2.txt, ...). The name may
// come from outside (an attachment's): only its safe base name is used.
// Empty after 500 failed tries or when no name is left.
[[nodiscard]] String temp_file_name_named(String name);
[[nodiscard]] String temp_file_name_named_w(String name);

// A new file in the temporary folder holding n bytes of data (KX_ALL: up to
// the zero byte); path (may be null) receives its 8-bit path (the _w form:
// UTF-16). False when the file cannot be made or written.
[[nodiscard]] bool temp_file_write(const void* data, int n, String* path);
[[nodiscard]] bool temp_file_write_w(const void* data, int n, String* path);
[[nodiscard]] bool temp_file_write_string(const String& data, String* path);
[[nodiscard]] bool temp_file_create_empty(String* path);

// temp_file_name_named / temp_file_name_ext, then the data written there;
// a failed write deletes the file and gives an empty path.
[[nodiscard]] String temp_file_write_named(const String& name, const String& data);
[[nodiscard]] String temp_file_write_named_w(const String& name, const String& data);
[[nodiscard]] String temp_file_write_ext(const char* extension, const void* data, int n);
[[nodiscard]] String temp_file_write_ext_w(const char16_t* extension, const void* data, int n);
[[nodiscard]] String temp_file_write_ext_string(const char* extension, const String& data);
[[nodiscard]] String temp_file_write_ext_string_w(const char16_t* extension, const String& data);

} // namespace kx
