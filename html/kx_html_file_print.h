#pragma once
// Printing an HTML file. Windows prints one through a second process that
// its HTML printing entry point runs; here the HTML view lays the file out
// at the printer's width and prints it page by page in this process. The
// view lives in a library above this one, so it reaches us through a hook
// that the program installs at start-up. Without one nothing is printed and
// the answer is false.
//
// GUI thread only (the hook prints through the windows' printing).

#include "core/string/kx_string.h"

namespace kx {

// Prints the file at the UTF-16 path; true when printing started without a
// failure.
using HtmlFilePrintHook = bool (*)(const String& path_w);
// Installs the hook (null: none); answers the one it replaces.
HtmlFilePrintHook html_file_print_hook_set(HtmlFilePrintHook hook);

// The file at the UTF-16 path printed through the installed hook; false
// without one, for an empty path, or when the hook fails.
bool html_file_print_w(const String& path_w);
// The 8-bit front: the path converted to UTF-16 first.
bool html_file_print(const String& path);

} // namespace kx
