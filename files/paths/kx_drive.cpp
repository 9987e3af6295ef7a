/*
 * Finds the program's own folder, file name and neighbouring paths by splitting the executable's
 * path, fetched anew from the platform layer on each call, at its last separator. The 8-bit forms
 * are converted from the UTF-16 ones, and a path that cannot be had comes out as an empty string.
 * The removable test goes by path, not by letter.
 */
#include "files/paths/kx_drive.h"

#include "files/io/kx_file_location.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/fs/pf_drive.h"
#include "platform/runtime/pf_library.h"
#include "platform/fs/pf_path.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

// The program's file path as UTF-16; empty when it cannot be had.
String program_path_w()
{
    char native[PATH_MAX];
    const size_t n = pf_program_path(native, sizeof native);
    String out;
    // A result that fills the buffer counts as cut off and is treated like no path.
    if (n == 0 || n >= sizeof native)
        return out;
    char16_t* p = reinterpret_cast<char16_t*>(out.set_length_exact_w(static_cast<int>(n)));
    if (!p)
        return out;
    const size_t units = pf_path_from_native(native, n, p, n + 1);
    out.set_length_exact_w(static_cast<int>(units));
    return out;
}

int last_separator(const String& w)
{
    const char16_t* p = w.data_w();
    for (int i = w.length / 2 - 1; i >= 0; --i)
        if (p[i] == u'/' || p[i] == u'\\')
            return i;
    return -1;
}

} // namespace

String app_folder_w()
{
    // "/opt/app/tool" has its last separator at 8, so 8 units remain: "/opt/app".
    String w = program_path_w();
    const int i = last_separator(w);
    if (i < 0)
        return String();
    // The root keeps its '/'.
    w.set_length_exact_w(i == 0 ? 1 : i);
    return w;
}

String app_folder()
{
    String out;
    path_to_narrow(app_folder_w(), out, 0);
    return out;
}

String app_file_name_w()
{
    String w = program_path_w();
    const int i = last_separator(w);
    if (i >= 0)
        w.keep_range_w(i + 1, KX_ALL);
    return w;
}

String app_path(const char* name)
{
    String folder = app_folder();
    // Only the root folder comes back with its '/', so this test avoids "//name".
    if (folder.length > 0 && folder.data[folder.length - 1] != '/')
        folder.append_cstr("/");
    folder.append_cstr(name);
    return folder;
}

char program_drive_letter() { return 0; }

bool drive_exists(char) { return false; }
bool drive_letter_exists(char16_t) { return false; }
int drive_kind(char) { return 0; }
void drive_letters_list(Vector<char>&) {}

// 46 is 2 + 4 + 8 + 32, so DRIVE_EXISTS and DRIVE_RAM are ignored: 5 passes, 12 does not.
bool drive_is_removable(char letter) { return (drive_kind(letter) & 46) == DRIVE_REMOVABLE; }

bool drive_path_is_removable_w(const String& path)
{
    if (path.length <= 0)
        return false;
    const String native = file_native_name(path);
    return native.length > 0 && pf_drive_path_is_removable(native.data);
}

bool program_drive_is_removable() { return drive_path_is_removable_w(program_path_w()); }

} // namespace kx
