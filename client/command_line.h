#pragma once
// The program's command line: what one start of the program is asked to do.
//
// Tokens are read as the framework's command line reads them
// (cmdline_next_token): blanks separate them, a double-quoted section is
// one piece whatever it holds. A token beginning with '/' or '-' is a
// switch, compared without regard to ASCII case; any other is an address
// ("mailto:" text or a bare address) or the path of an existing file.
//
// At most one mode is chosen:
//   0  nothing asked: a normal start (a running instance comes to the front)
//   1  "r": start and receive every mailbox
//   2  "n", "mailto:" texts, bare addresses: compose to them
//   3  an existing file or folder: open it as an e-mail file
//   4  "install"    register as a mail client, not as the default
//   5  "uninstall"  remove the registration
//   6  "reinstall"  register and become the default
//   7  "hideicons", 8 "showicons"
//   9  a"<ext>": associate the extension with the program
// "register", "nc", "rs" and "ponm" are options, accepted anywhere.
//
// Paths here begin with '/', which on Windows begins a switch: a token
// beginning with '/' is a path when it holds a further '/', or when it is
// no switch's name and a file or folder is there.
//
// The desktop hands a file to its opener as a "file:" URL when the entry
// asks for URLs (mailto links need that): a "file:" URL of this machine
// stands for its local path.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

enum CommandLineMode : int32_t {
    COMMAND_MODE_NORMAL = 0,
    COMMAND_MODE_RECEIVE = 1,
    COMMAND_MODE_COMPOSE = 2,
    COMMAND_MODE_OPEN = 3,
    COMMAND_MODE_INSTALL = 4,
    COMMAND_MODE_UNINSTALL = 5,
    COMMAND_MODE_REINSTALL = 6,
    COMMAND_MODE_HIDE_ICONS = 7,
    COMMAND_MODE_SHOW_ICONS = 8,
    COMMAND_MODE_ASSOCIATE = 9,
};

// Why a command line was refused: the fatal error it ends the program with.
enum class CommandLineError : int32_t {
    none = 0,
    bad_switch,    // "Invalid command line switch:\r\n%s"
    bad_parameter, // "Invalid command line parameter:\r\n%s"
};

struct CommandLine {
    int32_t mode = COMMAND_MODE_NORMAL;
    kx::String text;      // mode 2: the addresses joined by "; "; mode 3: the path
    kx::String extension; // mode 9
    int32_t association_flags = 3;
    bool register_on_start = false;
    // A refused line: the error and the switch (without its '/' or '-') or
    // the parameter (trimmed and unquoted) it names.
    CommandLineError error = CommandLineError::none;
    kx::String refused;
};

// Whether a file or folder exists at a path (UTF-8); the parse asks this
// of every parameter that is no address.
using PathExistsFn = bool (*)(const char* path);

// The line the program's arguments (UTF-8, without the program's own
// path) make: each as it stands when it holds no blank and its double
// quotes pair up, so that a switch written with quotes (a"eml") stays a
// switch; else in double quotes with its quotes doubled, which the
// tokeniser reads back as one piece.
kx::String command_line_join(int count, const char* const* args);

// Reads a command line (UTF-8, without the program's own path). Stops at
// the first refused token: the result then holds the error, and nothing
// of the line is to be acted on.
CommandLine command_line_parse(const kx::String& line, PathExistsFn exists = nullptr);

// Ends the program with the refused line's fatal error (exit code 1);
// returns when the line was accepted.
void command_line_refusal_report(const CommandLine& parsed);

} // namespace ostrel
