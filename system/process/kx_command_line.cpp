/*
 * Cuts a command line into tokens, strips switch signs, rebuilds the process's own arguments as
 * one line and reports bad parameters. One tokeniser serves 8-bit and UTF-16 text; String lengths
 * are in bytes, so unit counts are scaled on the way in and out. append_argument writes the
 * quoting that next_token undoes, so the two must change together. Each token call shortens the
 * caller's text, which is how a caller moves along the line.
 */
#include "system/process/kx_command_line.h"

#include "core/runtime/kx_fatal.h"
#include "platform/runtime/pf_process.h"
#include "platform/text/pf_text.h"

#include <vector>

namespace kx {

namespace {

template <class Ch>
bool is_blank(Ch c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <class Ch>
const Ch* units_of(const String& s)
{
    if constexpr (sizeof(Ch) == 1)
        return s.data;
    else
        return s.data_w();
}

// One pass over the text with indexes, the text cut once at the end: a
// long command line is not moved once per character.
template <class Ch, bool keep_quotes>
String next_token(String& text)
{
    const int n = text.length / static_cast<int>(sizeof(Ch));
    const Ch* p = units_of<Ch>(text);
    int r = 0;
    while (r < n && is_blank(p[r]))
        ++r;
    String token;
    // Nothing but blanks was left: the text is emptied, so that a caller looping until it is empty
    // comes to an end.
    if (r == n) {
        text.clear();
        return token;
    }
    // Quotes are only ever undoubled, and an unclosed section gains one
    // closing quote: the token is at most one unit longer than the rest.
    Ch* q = reinterpret_cast<Ch*>(token.set_length((n - r + 1) * static_cast<int>(sizeof(Ch))));
    int k = 0;
    while (r < n) {
        // A quote may open in the middle of a token, so /f:"a b" stays one token; without
        // keep_quotes it comes out as /f:a b.
        if (p[r] == '"') {
            if (keep_quotes)
                q[k++] = '"';
            ++r;
            while (r < n) {
                if (p[r] == '"') {
                    // A doubled quote inside a section is one literal quote: "a ""b""" gives a "b"
                    // when the enclosing quotes are dropped.
                    if (r + 1 < n && p[r + 1] == '"') {
                        q[k++] = '"';
                        r += 2;
                        continue;
                    }
                    ++r;
                    break;
                }
                q[k++] = p[r++];
            }
            if (keep_quotes)
                q[k++] = '"';
            continue;
        }
        const Ch c = p[r++];
        // The blank that ends the token is consumed with it; further ones are skipped by the next
        // call.
        if (is_blank(c))
            break;
        q[k++] = c;
    }
    // Cuts off the unused tail of the token. The text itself is shortened last, because p points
    // into it.
    token.replace(k * static_cast<int>(sizeof(Ch)), KX_ALL, nullptr, 0);
    text.remove_first(r * static_cast<int>(sizeof(Ch)));
    return token;
}

template <class Ch>
bool strip_switch(String& token)
{
    const int n = token.length / static_cast<int>(sizeof(Ch));
    if (n < 1)
        return false;
    const Ch c = units_of<Ch>(token)[0];
    if (c != '/' && c != '-')
        return false;
    // A lone "/" becomes an empty token and still counts as a switch.
    token.remove_first(static_cast<int>(sizeof(Ch)));
    return true;
}

// One argument as the tokeniser reads it back.
void append_argument(std::vector<char16_t>& line, const char* arg, size_t len)
{
    // UTF-8 never turns into more UTF-16 units than it has bytes, so this is room enough.
    std::vector<char16_t> units(len + 1);
    units.resize(pf_utf8_to_utf16(arg, len, units.data(), units.size()));
    // An empty argument has to be quoted too, or it would vanish between the blanks.
    bool quote = units.empty();
    for (char16_t u : units)
        quote = quote || is_blank(u) || u == u'"';
    if (!line.empty())
        line.push_back(u' ');
    if (quote)
        line.push_back(u'"');
    // Quotes inside are doubled: a"b is written as "a""b".
    for (char16_t u : units) {
        line.push_back(u);
        if (u == u'"')
            line.push_back(u'"');
    }
    if (quote)
        line.push_back(u'"');
}

} // namespace

String cmdline_next_token(String& text) { return next_token<char, true>(text); }

String cmdline_next_token_w(String& text) { return next_token<char16_t, true>(text); }

String cmdline_next_argument_w(String& text) { return next_token<char16_t, false>(text); }

bool cmdline_strip_switch(String& token) { return strip_switch<char>(token); }

bool cmdline_strip_switch_w(String& token) { return strip_switch<char16_t>(token); }

String program_path_from_command_line_w(const String& command_line)
{
    // A copy is cut, so the caller's line keeps its first token.
    String rest = command_line;
    String path = cmdline_next_token_w(rest);
    path.strip_enclosing_w(u'"');
    return path;
}

String command_line_arguments_w()
{
    std::vector<char> args(4096);
    for (;;) {
        const size_t n = pf_process_arguments(args.data(), args.size());
        // A count above the buffer's size is taken as the size needed: the buffer grows to it and
        // the arguments are asked for again.
        if (n <= args.size()) {
            args.resize(n);
            break;
        }
        args.resize(n);
    }
    std::vector<char16_t> line;
    for (size_t i = 0; i < args.size();) {
        // A zero ends each argument, and the last may also end with the block. Two zeros in a row
        // hold an empty argument.
        size_t j = i;
        while (j < args.size() && args[j] != 0)
            ++j;
        append_argument(line, args.data() + i, j - i);
        i = j + 1;
    }
    // The program's name comes first and is dropped as one token, since append_argument has quoted
    // it if it holds blanks.
    String text;
    text.set_w(line.data(), static_cast<int>(line.size()));
    (void)cmdline_next_token_w(text);
    text.trim_left_w();
    return text;
}

// The text is passed as an argument and not as the format, so a percent sign in it is not read as
// a conversion.
void cmdline_parameter_invalid(const char* text) { fatal_error("Invalid command line parameter:\r\n%s", text ? text : ""); }

void cmdline_parameter_invalid_w(const char16_t* text)
{
    fatal_error_w(u"Invalid command line parameter:\r\n%s", text ? text : u"");
}

void cmdline_switch_invalid(const char* text) { fatal_error("Invalid command line switch:\r\n%s", text ? text : ""); }

void cmdline_switch_invalid_w(const char16_t* text)
{
    fatal_error_w(u"Invalid command line switch:\r\n%s", text ? text : u"");
}

} // namespace kx
