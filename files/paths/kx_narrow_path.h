#pragma once
// 8-bit paths, their conversions to and from UTF-16, and the file error codes.
//
// An 8-bit path is text in the ANSI code page (Windows-1252 here), or the
// marker '|' followed by the path in UTF-8 for a path that the code page
// cannot hold. '|' may not stand in a file name, so the marker is never part
// of a name. A path holding only ASCII is never marked. The platform turns
// either form into the UTF-8 file name at the system call.
//
// A file error code is 0 for success and 1 to 22 for the failures of the
// table in kx_narrow_path.cpp; every code has one fixed sentence.

#include <cstdint>

namespace kx {

class String;

// The marker that starts an 8-bit path held as UTF-8.
constexpr char PATH_UTF8_MARKER = '|';

// Code page for path_to_narrow: only ASCII stays unmarked, every other path
// becomes the marked UTF-8 form.
constexpr int PATH_NARROW_ASCII_OR_UTF8 = -1;

// 8-bit path to UTF-16: a marked path from UTF-8, any other from codepage
// (callers pass 0, the ANSI code page). False, out empty, when the
// conversion fails. out may be path itself.
bool path_to_wide(const String& path, String& out, int codepage);
bool path_to_wide_in_place(String& path, int codepage);

// UTF-16 path to 8 bits: ASCII as it is; else, unless codepage is -1, the
// code page's text when it converts back to exactly the same units; else
// the marker and UTF-8. out may be path itself.
void path_to_narrow(const String& path, String& out, int codepage);
void path_to_narrow_in_place(String& path, int codepage);
// path_to_narrow of every line of a UTF-16 text (each with its line break).
void path_lines_to_narrow_in_place(String& text, int codepage);

// Lists: entries end after a line break (LF, CR, CR LF, LF CR) or after the
// first ';', whichever comes first; each entry keeps its separator and is
// converted on its own. path_list_to_narrow uses the ANSI code page;
// path_list_to_wide leaves out an entry whose conversion fails.
void path_list_to_narrow(const String& list, String& out);
void path_list_to_wide(const String& list, String& out);
void path_list_to_wide_in_place(String& list);

// File error codes.
enum FileError : int {
    FILE_ERROR_SUCCESS = 0,
    FILE_ERROR_UNKNOWN = 1,
    FILE_ERROR_INVALID_NAME = 2,
    FILE_ERROR_NOT_FOUND = 3,
    FILE_ERROR_NO_DIRECTORY = 4,
    FILE_ERROR_LOCKED = 5,
    FILE_ERROR_READ_TO_MEMORY = 6,
    FILE_ERROR_WRITE = 7,
    FILE_ERROR_TOO_MANY_OPEN = 8,
    FILE_ERROR_INVALID_PARAMETER = 9,
    FILE_ERROR_EXISTS = 10,
    FILE_ERROR_TOO_MANY_INDEXED = 11,
    FILE_ERROR_ACCESS_DENIED = 12,
    FILE_ERROR_READ_ONLY = 13,
    FILE_ERROR_CORRUPTED = 14,
    FILE_ERROR_DELETE = 15,
    FILE_ERROR_TOO_LARGE = 16,
    FILE_ERROR_ABORTED = 17,
    FILE_ERROR_CREATE_DIRECTORY = 18,
    FILE_ERROR_NETWORK_PATH = 19,
    FILE_ERROR_NOT_READY = 20,
    FILE_ERROR_NO_DRIVE = 21,
    FILE_ERROR_ERASE_VERIFY = 22,
};

// The fixed sentence of a code; "An unknown error occurred." for 1 and for
// any value outside the table.
const char* file_error_text(int code);
// The same sentence as UTF-16.
String file_error_string(int code);

// The file error code of a Windows error number from a failed file call:
// 2 -> 3, 3 -> 4, 4 -> 8, 5 -> 12, 15 -> 21, 21 -> 20, 32 -> 5,
// 51/53/64/65/67/1203 -> 19, 80 (and 183, which Linux reports for an
// existing file) -> 10, 87 -> 9, 123 (and 206, a name too long) -> 2,
// 0 -> 0, anything else -> 1. The opener refines 3 (a missing drive gives
// 21) and 5 (a read-only file opened for writing gives 13), which need the
// path and the access asked for.
int file_error_from_system(uint32_t system_error);

} // namespace kx
