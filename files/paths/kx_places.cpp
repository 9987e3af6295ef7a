/*
 * Gets the user's folders and the program's own path from the platform layer, and expands %name%
 * references in text. Each folder or path call fills a stack buffer with UTF-8 bytes and widens
 * them to UTF-16; the 8-bit forms call the UTF-16 ones and narrow the result, so each place is
 * looked up in one way only. Expansion likewise does its work in UTF-16. No state is kept between
 * calls.
 */
#include "files/paths/kx_places.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_string.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_library.h"

#include <cstdlib>

namespace kx {

namespace {

constexpr size_t k_room = 4096;

String wide_of_native(const char* native, size_t n)
{
    String w;
    // A count of 0 leaves the string empty, and app_file_path_in_place takes that as failure.
    if (n > 0)
        multibyte_to_wide(native, static_cast<int>(n), w, CP_UTF8_CODEPAGE);
    return w;
}

String narrow_of(const String& wide)
{
    String n;
    path_to_narrow(wide, n, CP_ANSI_CODEPAGE);
    return n;
}

} // namespace

String profile_folder_w()
{
    char buf[k_room];
    return wide_of_native(buf, pf_folder_home(buf, sizeof buf));
}
String profile_folder() { return narrow_of(profile_folder_w()); }

String appdata_folder_w()
{
    char buf[k_room];
    return wide_of_native(buf, pf_folder_config(buf, sizeof buf));
}

String user_data_folder_w()
{
    char buf[k_room];
    return wide_of_native(buf, pf_folder_data(buf, sizeof buf));
}

String windows_folder_w()
{
    char buf[k_room];
    return wide_of_native(buf, pf_folder_windows(buf, sizeof buf));
}

String windows_folder() { return narrow_of(windows_folder_w()); }

String app_file_path_w()
{
    char buf[k_room];
    return wide_of_native(buf, pf_program_path(buf, sizeof buf));
}

String app_file_path() { return narrow_of(app_file_path_w()); }

bool app_file_path_in_place(String& path)
{
    String w = app_file_path_w();
    // Tested before narrowing, so path keeps its old content on failure.
    if (w.length == 0)
        return false;
    path_to_narrow(w, path, CP_ANSI_CODEPAGE);
    return true;
}

bool expand_environment_w(String& text)
{
    const char16_t* p = text.data_w();
    const int n = text.length / 2;
    String out;
    // No step in the loop header: each branch moves i itself.
    for (int i = 0; i < n;) {
        int close = -1;
        if (p[i] == '%')
            for (int k = i + 1; k < n; ++k)
                if (p[k] == '%') {
                    close = k;
                    break;
                }
        // Needs at least one character between the signs, so "%%" is copied through as it stands.
        if (close > i + 1) {
            String name, native;
            name.set_w(p + i + 1, close - i - 1);
            wide_string_to_multibyte(name, native, CP_UTF8_CODEPAGE, nullptr, 0);
            if (const char* value = std::getenv(native.data)) {
                String v;
                multibyte_to_wide(value, KX_ALL, v, CP_UTF8_CODEPAGE);
                out.append(v);
                // Continues after the closing '%', so percent signs inside a value are not
                // expanded again.
                i = close + 1;
                continue;
            }
            // Not set: the name stays, and its closing '%' may open the next.
            out.append_bytes(p + i, (close - i) * 2);
            // With A unset, "%A%HOME%" copies "%A" and resumes at index 2, where "%HOME%" is then
            // looked up.
            i = close;
            continue;
        }
        out.append_bytes(p + i, 2);
        ++i;
    }
    if (out.length / 2 >= 32000) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    text.take(out);
    return true;
}

bool expand_environment(String& text)
{
    String w;
    if (!path_to_wide(text, w, CP_ANSI_CODEPAGE))
        return false;
    if (!expand_environment_w(w))
        return false;
    String n;
    path_to_narrow(w, n, CP_ANSI_CODEPAGE);
    // Checked again because narrowing can give more bytes than there were UTF-16 units.
    if (n.length >= 32000) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    text.take(n);
    return true;
}

} // namespace kx
