#pragma once
// The program's command line and its tokens.
//
// A token runs from its first non-blank character to the first blank
// (space, tab, CR, LF) outside double quotes. A double-quoted section keeps
// its quotes inside the token, two quotes inside it stand for one, and a
// section that is never closed runs to the end of the text; quoted and
// unquoted pieces written together form one token. A token that begins
// with '/' or '-' is a switch, any other a parameter.

#include "core/string/kx_string.h"

namespace kx {

// Removes the next token, and the one blank that ended it, from the front
// of text and returns it; empty (and text emptied) when text holds only
// blanks.
String cmdline_next_token(String& text);
String cmdline_next_token_w(String& text);

// The same token without the quotes that open and close its quoted
// sections (doubled quotes still count once): the argument a program
// started with this command line receives.
String cmdline_next_argument_w(String& text);

// Removes a leading '/' or '-': true when there was one (the token is a
// switch).
bool cmdline_strip_switch(String& token);
bool cmdline_strip_switch_w(String& token);

// The first token of a command line with one pair of enclosing double
// quotes removed: the program a stored command line names.
String program_path_from_command_line_w(const String& command_line);

// The command line this process was started with, as UTF-16, without its
// first token (the program's path) and the blanks after it. Linux hands a
// program its arguments one by one, so the line is built from them: an
// argument that is empty or holds a blank or a double quote is written in
// double quotes with its quotes doubled, which the tokeniser reads back.
String command_line_arguments_w();

// Report a parameter or switch that the caller does not accept and end the
// program with exit code 1.
[[noreturn]] void cmdline_parameter_invalid(const char* text);
[[noreturn]] void cmdline_parameter_invalid_w(const char16_t* text);
[[noreturn]] void cmdline_switch_invalid(const char* text);
[[noreturn]] void cmdline_switch_invalid_w(const char16_t* text);

} // namespace kx
