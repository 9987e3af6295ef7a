#include "files/io/kx_temp_file.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path.h"

#include <atomic>
#include <climits>
#include <cstdio>

namespace kx {

namespace {

constexpr int k_name_tries = 100;   // temp_file_name_w
constexpr int k_rename_tries = 500; // the extension and file-name makers

String wide_of(const char16_t* s)
{
    String out;
    if (s)
        out.set_w(s, KX_ALL);
    return out;
}

String wide_from_path(const char* path)
{
    String narrow;
    narrow.set(path, KX_ALL);
    String wide;
    path_to_wide(narrow, wide, 0);
    return wide;
}

String narrow_from_wide(const String& wide)
{
    String out;
    path_to_narrow(wide, out, PATH_NARROW_ASCII_OR_UTF8);
    return out;
}

// A number for the next unique name: the clock and a counter, mixed.
uint32_t unique_number()
{
    static std::atomic<uint64_t> counter{0};
    uint64_t x = pf_filetime_now() + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<uint32_t>(x);
}

// The path of a new unique name "KXT<8 hex digits>.tmp" in folder.
String unique_path(const String& folder)
{
    char name[32];
    std::snprintf(name, sizeof name, "KXT%08X.tmp", unique_number());
    String name_w;
    for (const char* p = name; *p; ++p) {
        const char16_t u = static_cast<char16_t>(*p);
        name_w.append_bytes(&u, 2);
    }
    return path_join_w(folder, name_w);
}

constexpr int k_unique_tries = 1000;

// GetTempFileNameW with the prefix "KXT": creates a new empty file under a
// unique name in folder (exclusively, never through a link, mode 0600) and
// gives its path. False (last error set) when the folder cannot take one.
bool create_unique_file(const String& folder, String& out)
{
    if (folder.length == 0) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    for (int attempt = 0; attempt < k_unique_tries; ++attempt) {
        const String path = unique_path(folder);
        const String native = file_native_name(path);
        PfFile* f = pf_file_open(native.data ? native.data : "", PF_FILE_READ | PF_FILE_WRITE, 0, PF_CREATE_NEW,
                                 PF_ATTR_NORMAL);
        if (f) {
            // Only created, nothing written: the name is what is wanted.
            (void)pf_file_close(f);
            out = path;
            return true;
        }
        const uint32_t err = pf_last_error();
        if (err != PF_ERROR_FILE_EXISTS && err != PF_ERROR_ALREADY_EXISTS)
            return false;
    }
    pf_last_error_set(PF_ERROR_FILE_EXISTS);
    return false;
}

} // namespace

String temp_folder_w()
{
    String out;
    char native[PATH_MAX];
    const size_t n = pf_folder_temp(native, sizeof native);
    if (n == 0)
        return out;
    char16_t* p = reinterpret_cast<char16_t*>(out.set_length(static_cast<int>(n + 1) * 2));
    size_t units = pf_path_from_native(native, n, p, n + 1);
    if (units == 0 || p[units - 1] != u'/')
        p[units++] = u'/';
    out.set_length(static_cast<int>(units) * 2);
    return out;
}

String temp_folder()
{
    return narrow_from_wide(temp_folder_w());
}

String temp_file_name_w(const char16_t* folder, const char16_t* extension, int flags)
{
    String where = wcstr_is_empty(folder) ? temp_folder_w() : wide_of(folder);
    String file;
    for (int attempt = 1; attempt <= k_name_tries; ++attempt) {
        if (!create_unique_file(where, file)) {
            if (flags & 1)
                return String();
            if (!create_unique_file(temp_folder_w(), file))
                return String();
        }
        if (wcstr_is_empty(extension))
            return file;
        String target = file;
        path_set_extension_w(target, extension);
        // Never over someone else's file: the target must not exist.
        if (move_file_w(file.data_w(), MOVE_TARGET_MUST_NOT_EXIST, target))
            return target;
        if (attempt < k_name_tries) {
            // An empty file of our own that cannot be removed stays in the temporary folder.
            (void)file_remove_w(file.data_w(), 0);
        }
    }
    return file;
}

int temp_file_open_in_w(File& file, const char16_t* folder)
{
    const String where = wide_of(folder);
    if (where.length == 0) {
        (void)file.close(); // as an open would
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return FILE_ERROR_NO_DIRECTORY;
    }
    int code = FILE_ERROR_EXISTS;
    for (int attempt = 0; attempt < k_unique_tries; ++attempt) {
        const String path = unique_path(where);
        // Created here or not at all (O_EXCL), never through a link.
        code = file.open_w(path.data_w(), FILE_CREATE_NEW | FILE_NO_FOLLOW | FILE_NO_SHARING_RETRY,
                           FILE_ATTRIBUTE_NORMAL_VALUE);
        if (code == 0)
            return 0;
        const uint32_t err = pf_last_error();
        if (err != PF_ERROR_FILE_EXISTS && err != PF_ERROR_ALREADY_EXISTS)
            return code;
    }
    pf_last_error_set(PF_ERROR_FILE_EXISTS);
    return code;
}

String temp_file_name(const char* folder, const char* extension, int flags)
{
    const String folder_w = wide_from_path(folder);
    String extension_w;
    if (extension)
        multibyte_to_wide(extension, KX_ALL, extension_w, CP_ANSI_CODEPAGE);
    const String path = temp_file_name_w(folder_w.length > 0 ? folder_w.data_w() : u"",
                                         extension_w.length > 0 ? extension_w.data_w() : u"", flags);
    return narrow_from_wide(path);
}

String temp_file_name_ext(const char* extension)
{
    for (int attempt = 0; attempt < k_rename_tries; ++attempt) {
        const String file = temp_file_name("", "", 0);
        if (file.length == 0)
            return String();
        String target = file;
        path_set_extension(target, extension ? extension : "");
        if (move_file(file.data, MOVE_TARGET_MUST_NOT_EXIST, target))
            return target;
        // An empty file of our own that cannot be removed stays in the temporary folder.
        (void)file_remove(file.data, 0);
    }
    return String();
}

String temp_file_name_ext_w(const char16_t* extension)
{
    for (int attempt = 0; attempt < k_rename_tries; ++attempt) {
        const String file = temp_file_name_w(u"", u"", 0);
        if (file.length == 0)
            return String();
        String target = file;
        path_set_extension_w(target, extension ? extension : u"");
        if (move_file_w(file.data_w(), MOVE_TARGET_MUST_NOT_EXIST, target))
            return target;
        // An empty file of our own that cannot be removed stays in the temporary folder.
        (void)file_remove_w(file.data_w(), 0);
    }
    return String();
}

String temp_file_name_named(String name)
{
    // The name may come from outside: only a bare, harmless file name is
    // joined to the folder.
    name = path_safe_base_name(name, "file");
    for (int attempt = 0; attempt < k_rename_tries; ++attempt) {
        const String file = temp_file_name("", "", 0);
        if (file.length == 0)
            return String();
        String target = file;
        if (!path_set_filename(target, name)) {
            // An empty file of our own that cannot be removed stays in the temporary folder.
            (void)file_remove(file.data, 0);
            return String();
        }
        if (move_file(file.data, MOVE_TARGET_MUST_NOT_EXIST, target))
            return target;
        // An empty file of our own that cannot be removed stays in the temporary folder.
        (void)file_remove(file.data, 0);
        path_increment_number(name, 1);
    }
    return String();
}

String temp_file_name_named_w(String name)
{
    name = path_safe_base_name_w(name, u"file");
    for (int attempt = 0; attempt < k_rename_tries; ++attempt) {
        const String file = temp_file_name_w(u"", u"", 0);
        if (file.length == 0)
            return String();
        String target = file;
        if (!path_set_filename_w(target, name)) {
            // An empty file of our own that cannot be removed stays in the temporary folder.
            (void)file_remove_w(file.data_w(), 0);
            return String();
        }
        if (move_file_w(file.data_w(), MOVE_TARGET_MUST_NOT_EXIST, target))
            return target;
        // An empty file of our own that cannot be removed stays in the temporary folder.
        (void)file_remove_w(file.data_w(), 0);
        path_increment_number_w(name, 1);
    }
    return String();
}

bool temp_file_write(const void* data, int n, String* path)
{
    File f;
    if (f.open("", FILE_LOCATION_TEMP, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return false;
    if (path)
        *path = f.path;
    if (!data)
        return true;
    if (n == KX_ALL)
        n = cstr_length(static_cast<const char*>(data));
    return n <= 0 || f.write(data, n);
}

bool temp_file_write_w(const void* data, int n, String* path)
{
    File f;
    if (f.open_w(u"", FILE_LOCATION_TEMP, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return false;
    if (path)
        *path = f.path_w;
    if (!data)
        return true;
    if (n == KX_ALL)
        n = cstr_length(static_cast<const char*>(data));
    return n <= 0 || f.write(data, n);
}

bool temp_file_write_string(const String& data, String* path) { return temp_file_write(data.data, data.length, path); }

bool temp_file_create_empty(String* path) { return temp_file_write(nullptr, 0, path); }

String temp_file_write_named(const String& name, const String& data)
{
    String path = temp_file_name_named(name);
    if (path.length == 0)
        return path;
    if (file_write_string(path.data, data) != 0) {
        // The write has failed: that is the report.
        (void)file_remove(path.data, 0);
        return String();
    }
    return path;
}

String temp_file_write_named_w(const String& name, const String& data)
{
    String path = temp_file_name_named_w(name);
    if (path.length == 0)
        return path;
    if (file_write_string_w(path.data_w(), data) != 0) {
        // The write has failed: that is the report.
        (void)file_remove_w(path.data_w(), 0);
        return String();
    }
    return path;
}

String temp_file_write_ext(const char* extension, const void* data, int n)
{
    String path = temp_file_name_ext(extension);
    if (path.length == 0)
        return path;
    if (file_write(path.data, data, n) != 0) {
        // The write has failed: that is the report.
        (void)file_remove(path.data, 0);
        return String();
    }
    return path;
}

String temp_file_write_ext_w(const char16_t* extension, const void* data, int n)
{
    String path = temp_file_name_ext_w(extension);
    if (path.length == 0)
        return path;
    if (file_write_w(path.data_w(), data, n) != 0) {
        // The write has failed: that is the report.
        (void)file_remove_w(path.data_w(), 0);
        return String();
    }
    return path;
}

String temp_file_write_ext_string(const char* extension, const String& data)
{
    return temp_file_write_ext(extension, data.data, data.length);
}

String temp_file_write_ext_string_w(const char16_t* extension, const String& data)
{
    return temp_file_write_ext_w(extension, data.data, data.length);
}

} // namespace kx
