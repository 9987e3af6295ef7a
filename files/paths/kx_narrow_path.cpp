#include "files/paths/kx_narrow_path.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_string.h"
#include "platform/runtime/pf_error.h"

namespace kx {

namespace {

bool all_ascii_w(const char16_t* p, int units)
{
    for (int i = 0; i < units; ++i)
        if (p[i] >= 128)
            return false;
    return true;
}

// Where the list entry that starts at pos ends (exclusive): after the next
// line break or after the first ';', whichever comes first; the text's end
// when there is neither. unit is the size of a character (1 or 2 bytes).
template <class C>
int list_entry_end(const C* p, int n, int pos)
{
    for (int i = pos; i < n; ++i) {
        const C c = p[i];
        if (c == ';')
            return i + 1;
        if (c == '\r' || c == '\n') {
            if (i + 1 < n && (p[i + 1] == '\r' || p[i + 1] == '\n') && p[i + 1] != c)
                return i + 2;
            return i + 1;
        }
    }
    return n;
}

// The end of the line starting at pos, its break included (CR LF or LF CR
// as one break).
int line_end_w(const char16_t* p, int n, int pos)
{
    for (int i = pos; i < n; ++i) {
        const char16_t c = p[i];
        if (c == '\r' || c == '\n') {
            if (i + 1 < n && (p[i + 1] == '\r' || p[i + 1] == '\n') && p[i + 1] != c)
                return i + 2;
            return i + 1;
        }
    }
    return n;
}

} // namespace

bool path_to_wide(const String& path, String& out, int codepage)
{
    if (path.length > 0 && path.data[0] == PATH_UTF8_MARKER)
        return multibyte_to_wide(path.data + 1, path.length - 1, out, CP_UTF8_CODEPAGE);
    return multibyte_to_wide(path.data, path.length, out, codepage);
}

bool path_to_wide_in_place(String& path, int codepage) { return path_to_wide(path, path, codepage); }

void path_to_narrow(const String& path, String& out, int codepage)
{
    const int units = path.length / 2;
    const char16_t* p = path.data_w();
    if (all_ascii_w(p, units)) {
        String r;
        char* d = r.set_length(units);
        for (int i = 0; i < units; ++i)
            d[i] = static_cast<char>(p[i]);
        if (units == 0)
            r.clear();
        out.take(r);
        return;
    }
    if (codepage != PATH_NARROW_ASCII_OR_UTF8) {
        String narrow, back;
        if (wide_string_to_multibyte(path, narrow, codepage, "?", 0) && string_to_wide(narrow, back, codepage) &&
            back.length == units * 2 && back.equals_bytes(path.data, path.length)) {
            out.take(narrow);
            return;
        }
    }
    String utf8;
    wide_string_to_multibyte(path, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    String r;
    char* d = r.set_length(utf8.length + 1);
    d[0] = PATH_UTF8_MARKER;
    for (int i = 0; i < utf8.length; ++i)
        d[i + 1] = utf8.data[i];
    out.take(r);
}

void path_to_narrow_in_place(String& path, int codepage) { path_to_narrow(path, path, codepage); }

void path_lines_to_narrow_in_place(String& text, int codepage)
{
    const int n = text.length / 2;
    const char16_t* p = text.data_w();
    String result, line, narrow;
    for (int pos = 0; pos < n;) {
        const int end = line_end_w(p, n, pos);
        line.set_w(p + pos, end - pos);
        path_to_narrow(line, narrow, codepage);
        result.append(narrow);
        pos = end;
    }
    text.take(result);
}

void path_list_to_narrow(const String& list, String& out)
{
    const int n = list.length / 2;
    const char16_t* p = list.data_w();
    String result, entry, narrow;
    for (int pos = 0; pos < n;) {
        const int end = list_entry_end(p, n, pos);
        if (end <= pos)
            break;
        entry.set_w(p + pos, end - pos);
        path_to_narrow(entry, narrow, CP_ANSI_CODEPAGE);
        result.append(narrow);
        pos = end;
    }
    out.take(result);
}

void path_list_to_wide(const String& list, String& out)
{
    const int n = list.length;
    const char* p = list.data;
    String result, entry;
    for (int pos = 0; pos < n;) {
        const int end = list_entry_end(p, n, pos);
        if (end <= pos)
            break;
        entry.set(p + pos, end - pos);
        if (path_to_wide_in_place(entry, CP_ANSI_CODEPAGE))
            result.append(entry);
        pos = end;
    }
    out.take(result);
}

void path_list_to_wide_in_place(String& list) { path_list_to_wide(list, list); }

namespace {

const char* const k_file_error_texts[] = {
    "Success.",
    "An unknown error occurred.",
    "The filename is invalid.",
    "The file was not found.",
    "The directory does not exist.",
    "The file is locked by another application.",
    "Failed to read the file into memory.",
    "Failed to write data to the file.",
    "Too many files are already open.",
    "An invalid parameter was used.",
    "The file already exists.",
    "Too many indexed files exist.",
    "Access denied.",
    "The file's Read-Only attribute is set.",
    "The file's contents are corrupted.",
    "Deletion failed.",
    "The file is too large to load into memory.",
    "Aborted by the user.",
    "Failed to create the directory.",
    "The network path is not valid.",
    "The device is not ready (usually because no disk is inserted).",
    "The drive does not exist.",
    "Erasure verification failed.",
};

} // namespace

const char* file_error_text(int code)
{
    constexpr int count = static_cast<int>(sizeof k_file_error_texts / sizeof k_file_error_texts[0]);
    if (code < 0 || code >= count)
        return k_file_error_texts[FILE_ERROR_UNKNOWN];
    return k_file_error_texts[code];
}

String file_error_string(int code)
{
    String s;
    multibyte_to_wide(file_error_text(code), KX_ALL, s, CP_ANSI_CODEPAGE);
    return s;
}

int file_error_from_system(uint32_t system_error)
{
    switch (system_error) {
    case PF_ERROR_SUCCESS:
        return FILE_ERROR_SUCCESS;
    case PF_ERROR_FILE_NOT_FOUND:
        return FILE_ERROR_NOT_FOUND;
    case PF_ERROR_PATH_NOT_FOUND:
        return FILE_ERROR_NO_DIRECTORY;
    case PF_ERROR_TOO_MANY_OPEN_FILES:
        return FILE_ERROR_TOO_MANY_OPEN;
    case PF_ERROR_ACCESS_DENIED:
        return FILE_ERROR_ACCESS_DENIED;
    case PF_ERROR_INVALID_DRIVE:
        return FILE_ERROR_NO_DRIVE;
    case PF_ERROR_NOT_READY:
        return FILE_ERROR_NOT_READY;
    case PF_ERROR_SHARING_VIOLATION:
        return FILE_ERROR_LOCKED;
    case PF_ERROR_REM_NOT_LIST:
    case PF_ERROR_BAD_NETPATH:
    case PF_ERROR_NETNAME_DELETED:
    case PF_ERROR_NETWORK_ACCESS_DENIED:
    case PF_ERROR_BAD_NET_NAME:
    case PF_ERROR_NO_NET_OR_BAD_PATH:
        return FILE_ERROR_NETWORK_PATH;
    case PF_ERROR_FILE_EXISTS:
    case PF_ERROR_ALREADY_EXISTS:
        return FILE_ERROR_EXISTS;
    case PF_ERROR_INVALID_PARAMETER:
        return FILE_ERROR_INVALID_PARAMETER;
    case PF_ERROR_INVALID_NAME:
    case PF_ERROR_FILENAME_EXCED_RANGE:
        return FILE_ERROR_INVALID_NAME;
    default:
        return FILE_ERROR_UNKNOWN;
    }
}

} // namespace kx
