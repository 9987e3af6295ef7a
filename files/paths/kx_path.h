#pragma once
// Paths: free operations that take plain String paths apart, put them
// together, test and resolve them.
//
// Every operation has an 8-bit form (an 8-bit path of kx_narrow_path.h: the
// ANSI code page, or '|' and UTF-8) and a UTF-16 form ending in _w that
// counts and indexes UTF-16 units. The 8-bit forms look past the '|' marker
// where they test the start of a path, put it in front of what they return,
// and bring both sides to the marked form when they join a marked path with
// an unmarked one.
//
// The program runs on Linux with native paths, so both '/' and '\' separate
// folders. A drive ("C:"), a drive root ("C:\") and a network prefix ("\\")
// are still recognised as syntax, so stored Windows-style paths keep
// working. A separator inserted into a path is the kind the path already
// uses (its last separator), '/' for a path that has none. A path that
// begins with a single '/' is absolute (the Linux root).
//
// The file-name part begins after the last separator, else after the first
// ':', else at the start. The extension is the text after the last '.' of
// the file-name part. Names are compared exactly wherever a comparison
// decides whether two paths name one file: Linux file systems tell letter
// case apart. Extensions and wildcard patterns ignore case as before.

#include <cstdarg>

namespace kx {

class String;
template <class T, bool Plain>
class Vector;

// --- Reserved characters ---

// \ / " < > | * ? : ; CR LF: what a file name may not hold.
extern const char file_name_reserved_chars[];
extern const char16_t file_name_reserved_chars_w[];
// What a path may not hold besides ':' after a drive letter, by flags & 3:
// 0 " < > | * ? ;   1 " < > | ? : ; ('*' allowed)   2 " < > | * : ; ('?'
// allowed)   3 " < > | : ; (both wildcards allowed). '/' is a separator
// here, so no set holds it.
const char* path_reserved_chars(int flags);
const char16_t* path_reserved_chars_w(int flags);

// --- Parts of a path ---

// Index of the extension's dot, -1 when there is none (or for a null or
// empty text). A '.' in a folder name never starts an extension.
int path_extension_index(const char* path);
int path_extension_index_w(const char16_t* path);
// Index where the file-name part begins.
int path_filename_index(const char* path);
int path_filename_index_w(const char16_t* path);
// Index of the last separator before the first ';' outside double quotes
// (anywhere without such ';'); else the first ':' before that ';'; else -1.
int path_last_separator_index(const String& path);
int path_last_separator_index_w(const String& path);
// The folder part: the text before the last separator, except that a
// drive's ':' and a separator right after it stay (C:\x.txt gives C:\, C:x
// gives C:), and the root of /x stays /. "" without a separator.
String path_parent(const String& path);
String path_parent_w(const String& path);
// The file-name part (8-bit: a leading '|' of the path put in front).
String path_filename(const String& path);
String path_filename_w(const String& path);
String path_filename_no_extension(const String& path);
String path_filename_no_extension_w(const String& path);
// The extension with / without its dot; "" when there is none.
String path_extension_dot(const String& path);
String path_extension_dot_w(const String& path);
String path_extension(const String& path);
String path_extension_w(const String& path);
// The upper-case drive letter when the path (after a '|') begins with a
// letter and ':', else 0.
char path_drive_letter(const char* path);
// Splits at the last '.' of the whole text: name before, extension after;
// without a '.' the name is the whole text. False only for a blank path.
bool path_split_extension(const String& path, String& name, String& extension);
bool path_split_extension_w(const String& path, String& name, String& extension);
// folder = up to and including the last separator (or the drive letter and
// ':'), name = the rest (8-bit: with the path's '|' in front). Whether the
// name is not empty; a null path empties both and gives false.
bool path_split(const char* path, String& folder, String& name);
bool path_split_w(const char16_t* path, String& folder, String& name);
// Moves the file-name part out and returns it; the folder that stays loses
// its trailing separator unless it is shorter than 4 characters (a drive
// root keeps it).
String path_split_filename(String& path);
String path_split_filename_w(String& path);
// Moves the folder part out (up to the last separator when that is at index
// 1 or later) and returns it without its trailing separator unless a ':'
// stands before it; "" and the path unchanged otherwise.
String path_cut_folder(String& path);
String path_cut_folder_w(String& path);
// Moves the extension with its dot out and returns it ("" when none).
String path_cut_extension(String& path);
void path_keep_filename_w(String& path);

// --- Building and editing ---

// Appends a part with one separator between (none for an empty part; a
// part beginning with a separator replaces the path's trailing one).
void path_append(String& path, const String& part);
void path_append(String& path, const char* part);
void path_append_w(String& path, const String& part);
void path_append_w(String& path, const char16_t* part);
String path_join(const String& folder, const String& part);
String path_join(const String& folder, const char* part);
String path_join_w(const String& folder, const String& part);
String path_join_w(const String& folder, const char16_t* part);
String path_join3(const String& a, const String& b, const String& c);
String path_join3_w(const String& a, const String& b, const String& c);
// Appends '.' (unless the extension begins with one) and the extension; a
// null extension does nothing.
void path_append_extension(String& path, const char* extension);
void path_append_extension_w(String& path, const char16_t* extension);
// Replaces the extension (a non-null extension, a non-blank path).
void path_set_extension(String& path, const char* extension);
void path_set_extension_w(String& path, const char16_t* extension);
// Appends the extension only to a non-blank path that ends with no ':' or
// separator and has no extension.
bool path_add_extension(String& path, const char* extension);
bool path_add_extension_w(String& path, const char16_t* extension);
bool path_set_filename(String& path, const String& name);
bool path_set_filename_w(String& path, const String& name);
// Replaces the file-name part up to its extension's dot.
bool path_set_basename_w(String& path, const String& name);
bool path_remove_folder(String& path);
bool path_remove_folder_w(String& path);
bool path_remove_extension(String& path);
bool path_remove_extension_w(String& path);
// Cuts right after the last separator; false when none or it is last.
bool path_remove_filename(String& path);
bool path_remove_filename_w(String& path);
void path_trim_blanks_w(String& path);
void path_trim_blanks_at_extension_dot_w(String& path);

// A name from outside (an attachment's, an archive entry's) reduced to a
// bare file name that cannot leave the folder it is joined to: only the
// text after its last separator or ':', control characters and the other
// reserved characters become '_', blanks and dots trimmed at both ends; a
// name that is then empty, "." or ".." becomes fallback (itself reduced;
// "file" when that is not usable either). 8-bit names keep their '|'.
String path_safe_base_name(const String& name, const char* fallback);
String path_safe_base_name_w(const String& name, const char16_t* fallback);

// --- Tests and comparisons ---

// After leading blanks (8-bit: and a '|'): begins with two separators, a
// single '/', or a letter, ':' and a separator.
bool path_is_absolute(const String& path);
bool path_is_absolute_w(const String& path);
// The same (both separators are accepted after the drive).
bool path_is_rooted(const String& path);
bool path_is_rooted_w(const String& path);
// Begins with a letter, ':' and a separator.
bool path_is_drive_absolute_w(const String& path);
// Flags: 4 trim blanks; 0x800 every '/' becomes '\'; 128 a trailing
// separator is allowed; 64 a marked path is invalid; 32 the path must be
// absolute; & 3 selects the reserved set.
bool path_is_valid(int flags, String path);
bool path_is_valid_w(int flags, String path);
bool file_name_is_valid(const String& name);
bool file_name_is_valid_w(const String& name);
bool file_name_part_has_no_reserved(const String& name);
bool file_name_part_is_valid(const String& name);
// The path's extension equals extension (with or without its dot), case
// ignored.
bool path_has_extension(const String& path, const char* extension);
bool path_has_extension_w(const String& path, const char16_t* extension);
// The path's extension equals one of a null-terminated list, case ignored.
bool path_extension_is_any(const String& path, const char* first, ...);
bool path_extension_is_any_va(const String& path, const char* first, va_list more);
bool path_extension_is_any_w(const String& path, const char16_t* first, ...);
bool path_extension_is_any_va_w(const String& path, const char16_t* first, va_list more);
// Orders two extensions, each with or without its dot, case ignored.
int extension_compare(const char* a, const char* b);
int extension_compare_w(const char16_t* a, const char16_t* b);
bool extension_is_any(const char* extension, const char* first, ...);
bool extension_is_any_w(const char16_t* extension, const char16_t* first, ...);
// Equal after trailing separators are removed, '/' and '\' counting alike.
// Letter case counts (the file system tells it apart).
bool path_equals(String a, String b);
bool path_equals_w(String a, String b);
// The same; 8-bit paths are compared as UTF-16, so the Windows-1252 and the
// marked UTF-8 form of one name are equal.
bool path_equals_i(const String& a, const String& b);
bool path_equals_i_w(const String& a, const String& b);
bool path_equals_any(const String& path, const char* first, ...);
bool path_equals_any_w(const String& path, const char16_t* first, ...);
// Orders two 8-bit paths as UTF-16, ignoring case (exact order breaks ties).
int path_compare_i(const String& a, const String& b);
// Exactly equal, or both exist and are one file (device and inode).
bool path_same_file_w(const String& a, const String& b);

// --- Wildcard patterns ---

bool file_pattern_part_match(const String& name, const String& pattern);
bool file_pattern_part_match_w(const String& name, const String& pattern);
bool file_pattern_match(const String& name, const String& pattern);
bool file_pattern_match_w(const String& name, const String& pattern);
// Items separated by ';', ',', CR or LF and trimmed of blanks.
bool file_pattern_list_match(const String& name, const String& patterns);
bool file_pattern_list_match_w(const String& name, const String& patterns);

// --- Resolving ---

bool path_make_absolute(String& path, String base);
bool path_make_absolute_w(String& path, String base);
// Against the program's folder / the process's current folder.
bool path_absolute_from_app(String& path);
bool path_absolute_from_app_w(String& path);
bool path_make_absolute_to_current(String& path);
bool path_make_absolute_to_current_w(String& path);
// Removes the folder (trimmed, with a separator added) from the start of
// the path; true when it was there.
bool path_make_relative(String& path, String folder);
bool path_make_relative_w(String& path, String folder);
// path_make_relative on every line; the number of lines changed.
int path_list_make_relative(String& text, const String& folder);
int path_list_make_relative_w(String& text, const String& folder);
// Removes "." and ".." steps; true when the path changed. A ".." at a root
// stays at the root; leading ".." steps of a relative path are kept.
bool path_canonicalize(String& path);
bool path_canonicalize_w(String& path);
// Where a path really leads, as its system name (UTF-8 with '/'): made
// absolute against the current folder (as the system reads a relative
// name), every symbolic link that exists followed, "." and ".." taken; the
// part that does not exist yet left as it is. Empty when it cannot be told.
// What a check of the folders a path may reach looks at, since neither
// ".." nor a link then leads it out of them.
String path_real_native(const String& path);
String path_real_native_w(const String& path);
// The system name lies in the folder (or is the folder): both as
// path_real_native gives them.
bool path_native_within(const String& native, const String& folder);
// Canonical form without a trailing separator. Linux keeps names in the
// case they were made with, so no letter case is changed.
void path_true_case_w(String& path);
// Linux has no 8.3 names: the path itself.
String path_short(const String& path);
String path_short_w(const String& path);
String path_long_w(const String& path);
// The deepest folder that holds every path (out empty when none).
void path_common_folder_w(const Vector<String, false>& paths, String& out);

// --- Numbers and unique names ---

int path_increment_number(String& path, int start);
int path_increment_number_w(String& path, int start);
// While something exists at the path, path_increment_number (path, 2); true
// when the path changed.
bool path_make_unique(String& path);
bool path_make_unique_w(String& path);
int path_trailing_number(const char* path);

// --- Display ---

// A path of more than 20 characters shortened to about 20 with "...";
// false when it was copied unchanged.
bool path_shorten_w(const String& path, String& out);

} // namespace kx
