#pragma once
// Helpers the association files share: the XDG folders, desktop entries
// read and written line by line, and the tools they run.

#include <cstdint>
#include <string>
#include <vector>

namespace kx::assoc {

// $XDG_DATA_HOME (else ~/.local/share) and $XDG_CONFIG_HOME (else
// ~/.config); "" when there is no home.
std::string data_home();
std::string config_home();
// The data folders to search, the user's first: data_home() and then
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share); relative entries
// are skipped, as the XDG rules say.
std::vector<std::string> data_dirs();

// A whole file's bytes; false when it cannot be read. Files over 4 MiB are
// refused: nothing read here is ever that large.
bool read_file(const std::string& path, std::string& out);
// Replaces a file whole (beside, then rename), making its folders first.
// 0 or a Windows error number.
uint32_t write_file(const std::string& path, const std::string& text);

// The lines of a text, without their line breaks (CR LF or LF).
std::vector<std::string> split_lines(const std::string& text);
std::string join_lines(const std::vector<std::string>& lines);

// --- Desktop entries (the [Desktop Entry] group only) ---

// The raw value of key (no locale suffix), false when absent.
bool entry_get(const std::vector<std::string>& lines, const std::string& key, std::string& value);
// Sets key to a raw value, where it stands or at the end of the group (the
// group is added when missing).
void entry_set(std::vector<std::string>& lines, const std::string& key, const std::string& value);
void entry_remove(std::vector<std::string>& lines, const std::string& key);
// A list value ("a;b;") split at its semicolons, empty items dropped.
std::vector<std::string> split_list(const std::string& value);
std::string join_list(const std::vector<std::string>& items);

// The escapes of a string value (\s \n \t \r \\) undone, and made.
std::string unescape_value(const std::string& value);
std::string escape_value(const std::string& text);

// The program an Exec line starts (its first argument, quotes undone); ""
// when there is none. exec is the value with its escapes undone.
std::string exec_program(const std::string& exec);
// An Exec line that starts program with one file: the program quoted as desktop
// entries quote it where it holds a reserved character, '%' doubled,
// then " %f". The string escapes are not yet applied.
std::string exec_for(const std::string& program);

// The file of a desktop-file id in the data folders ("" when none): each
// folder's applications/<id>, then applications/<vendor>/<rest> for an id
// "<vendor>-<rest>.desktop".
std::string find_entry(const std::string& id);

// Runs argv (no shell) and collects what it writes, at most 64 KiB. 0, or
// 2 when the program is missing (any other start failure: its number).
// code receives the exit status.
uint32_t run_tool(const std::vector<std::string>& argv, std::string* output, int* code);

// --- Defaults ---

// The desktop's default opener of a type (`xdg-mime query default`; ""
// when none).
std::string query_default(const std::string& type);
// Takes id out of the type's line in the user's mimeapps.list [Default
// Applications], dropping the line when nothing is left on it.
uint32_t drop_default(const std::string& type, const std::string& id);
// The default a type had before ours, kept in our entry's
// X-Korvex-Previous-Defaults ("type=id;" items); set with "" forgets it.
std::string previous_of(const std::vector<std::string>& lines, const std::string& type);
void previous_set(std::vector<std::string>& lines, const std::string& type, const std::string& id);

} // namespace kx::assoc
