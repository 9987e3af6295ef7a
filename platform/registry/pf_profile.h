#pragma once
// The private-profile functions (GetPrivateProfileStringW,
// GetPrivateProfileIntW, WritePrivateProfileStringW) over INI files of our
// own reading and writing.
//
// Which file: an empty or null name is Windows' own profile file, WIN.INI;
// a bare file name (no '/' or '\') lives in Windows' folder, as on Windows;
// any other relative name is taken against the current folder. Windows'
// folder holds the system's files here (/usr) and no user may write there,
// so profile files go to a folder of the user's own standing in for it:
// <settings folder>/korvex/windows (for example
// ~/.config/korvex/windows/WIN.INI), made with mode 0700 when first written
// and refused (5) when it is a link, belongs to another user or lets others
// in.
//
// The text: sections "[name]" and lines "key=value" below them. Section and
// key names compare ignoring case; blanks (spaces and tabs) around names and
// values are no part of them; a value enclosed in one pair of double or
// single quotes is read without them. A line that starts with ';', a line
// without '=' and the lines before the first section are no keys: they stay
// in the file as they were, as do the lines a change does not touch. The
// first section of a name and the first key of a name in it are the ones
// read and written.
//
// Encodings: a file that begins with FF FE is UTF-16 little-endian and
// stays so; one that begins with EF BB BF is UTF-8 and stays so; any other
// is the ANSI code page (Windows-1252), in which a character it cannot hold
// is written as '?'. A new file is ANSI, with CR LF line breaks; new lines
// of an existing file take the line break its first line ends with.
//
// Keeping and sharing: each file's parse is kept, keyed by the file's
// canonical path, and read again only when the file changed since (device,
// inode, size, modification and change times in nanoseconds). Every change
// is a read-modify-write under an exclusive flock on "<file>.lock" beside
// the file, on the file as it then is on disk, so processes that write
// different keys of one file lose none. The new text goes to a new file in
// the same folder (mode 0600 for a new file, else the file's own), synced,
// then renamed over the file (platform/fs/pf_file's atomic replacement), so
// a reader or a crash finds the old file or the new, never a part. A change
// that leaves the text as it was writes nothing. Within the process the
// calls on one file take turns.
//
// Kept from Windows: the buffer and return rules below, the default's
// trailing blanks dropped, a key or value deleted by a null argument, and
// the three nulls that flush. Not carried: the registry mapping of profile
// files (IniFileMapping), the 16-bit profile calls, UTF-16 big-endian files.
// Refused, where Windows would write a file that reads back otherwise (a
// value that adds lines, a key that lands in another key): line breaks in a
// section, key or value, '=' in a key, ']' in a section, a key that is
// empty or starts with '[' or ';' (false, last error 87).

#include <cstddef>
#include <cstdint>

namespace kx {

// GetPrivateProfileStringW. With section and key: the key's value (its
// blanks trimmed, one pair of enclosing quotes removed), else the default
// (null: empty; trailing blanks dropped), copied into out and cut to size -
// 1 units; the units copied, the terminating zero not counted. With a null
// section: the names of every section, each ended by a zero, and one zero
// more; with a null key, the names of the section's keys so. When such a
// list does not fit, the last name is cut, two zeros end it, and the result
// is size - 2. A null out or a size of 0 gives 0. The last error is 2 when
// the default was given because the file, section or key is missing.
uint32_t pf_get_private_profile_string_w(const char16_t* section, const char16_t* key,
                                         const char16_t* default_value, char16_t* out, uint32_t size,
                                         const char16_t* file);

// GetPrivateProfileIntW: the key's value read as an integer (an optional
// sign, then decimal digits, or "0x" and hexadecimal, "0o" and octal, "0b"
// and binary digits, up to the first other character; wrapping in 32 bits;
// 0 when no digit follows). The default when the key is missing or its
// value empty.
uint32_t pf_get_private_profile_int_w(const char16_t* section, const char16_t* key, int default_value,
                                      const char16_t* file);

// WritePrivateProfileStringW: sets key=value in the section, making the
// section (at the end of the file) and the file when missing; a null value
// deletes the key, a null key the section with every line in it. True on
// success, a deletion of something missing included. Section, key and
// value all null flushes the cached files (every change here is on disk
// already) and answers false, as Windows does; a null section otherwise is
// 87. A file in a folder that does not exist is 3.
bool pf_write_private_profile_string_w(const char16_t* section, const char16_t* key, const char16_t* value,
                                       const char16_t* file);

// Several keys of one section set in one change of the file: one read
// and one synced replace where WritePrivateProfileStringW key by key would
// make one of each per key. Each pair follows the rules above (a null
// value deletes its key); a pair those rules refuse is skipped and makes
// the answer false (last error 87), the others are still written.
bool pf_write_private_profile_strings_w(const char16_t* section, const char16_t* const* keys,
                                        const char16_t* const* values, size_t count, const char16_t* file);

// The folder standing in for Windows' folder for profile files (UTF-8, no
// trailing '/') into out; its length, 0 when it does not fit or there is
// no settings folder.
[[nodiscard]] size_t pf_profile_folder(char* out, size_t size);

} // namespace kx
