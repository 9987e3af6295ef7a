#pragma once
// E-mail addresses: one parser for a single address text, the syntax rule
// that decides whether an address is valid, a scanner that finds addresses
// inside any text, the list operations built on them, and the formatters.
// Every operation that reads text has a UTF-16 twin (suffix _w) with the
// same rules over 16-bit units, in a String whose bytes are those units.
//
// Character classes:
// - address character: a character from 33 up that is not one of the
//   specials ( < > [ ] ( ) , ; : " \ @ by default); bytes from 128 up always
//   count, UTF-16 units above 255 never do; the space and controls never do.
// - domain character: is_domain_char (ASCII letters, digits, '.', '-' and
//   every code from 128 up); the scanner and email_address_domain also take
//   '_'.
// - name delimiters of the parser: space, tab, CR, LF, '<', '>', '?' and
//   0xA0 (no-break space).
//
// Beyond the plain forms the parser reads a quoted local part
// ("john doe"@example.com), comments in parentheses after the address or
// inside the name, a group ("Friends: a@example.com;"), whose name is not
// taken for a display name, and domains whose labels hold characters from
// 128 up (UTF-8 or UTF-16), the top-level one included. Double quotes are
// never split: separators, angle brackets, parentheses and at signs inside
// a quoted section are text.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

namespace kx {

struct EmailAddress {
    String display_name; // the name, quotes and comments removed; empty when it is the address
    String first_name;   // first word of the name without titles; empty for a one-word name
    String last_name;    // last word of that name
    String address;      // the bare address: local part, at sign, domain
    String local_part;   // before the first at sign of address (outside quotes)
    String domain;       // after it
    String comment;      // the text inside the parentheses after the address
    HashTable<String, String> params; // mailto: query, keys lower-cased, values percent-decoded

    EmailAddress();

    // Clears the record and parses one address text: true when it holds one
    // address that passes the syntax check; the fields are filled as far as
    // parsing went either way. parse_w reads UTF-16 and fills every field
    // with UTF-16 text.
    bool parse(const String& text);
    bool parse_w(const String& text_w);
    void clear();
    // The value of a mailto: parameter (key lower-cased first), or null.
    const String* param_get(const char* key) const;
    // The same for a record filled by parse_w (UTF-16 keys).
    const String* param_get_w(const char16_t* key) const;
    // Reads the query of a mailto: address from text[start], the byte after
    // the '?', into params: it ends at the first zero byte, '>' or blank;
    // key=value pairs, each value up to the next '&' or '?'; a pair without
    // '=' ends the walk; empty keys are skipped and a later key replaces an
    // earlier one. Returns the index where the query ended.
    int mailto_params_parse(const String& text, int start);
    int mailto_params_parse_w(const String& text_w, int start);
    // Empty when address is; else the display name (in double quotes unless
    // it holds encoded words whose decoded text holds a double quote),
    // a blank, "<" address ">", and " (" comment ")" when there is one.
    String format() const;
};

// The syntax check of a bare address: the address trimmed, split at the
// first at sign outside double quotes into local_part and domain; the local
// part 1 to 64 bytes, not beginning with '.' nor holding "..", every byte an
// address character, or one double-quoted string; the domain cut at the
// first '>', blank, tab, CR, LF or ';' and then a valid domain name.
bool email_address_split(const String& address, String& local_part, String& domain);
bool email_address_split_w(const String& address_w, String& local_part, String& domain);

// EmailAddress::parse on a fresh record.
bool email_address_is_valid(const String& text);
bool email_address_is_valid_w(const String& text_w);
// Valid, and the parsed address is the whole text byte for byte.
bool is_bare_email_address(const String& text);
// The parsed address; empty when the parse failed. The _w form gives
// UTF-16, the _w_ansi form the ANSI code page ('?' for what it lacks).
String email_address_of(const String& text);
String email_address_of_w(const String& text_w);
String email_address_of_w_ansi(const String& text_w);
// Replaces the text by its address; false, and the text unchanged, when
// there is none. The _w form goes through the ANSI code page.
bool email_address_reduce(String& text);
bool email_address_reduce_w(String& text_w);
// The two addresses compared ignoring ASCII case: 0 when equal, else the
// sign of the order.
int email_address_compare(const String& a, const String& b);
// After the first at sign outside double quotes, the run of domain
// characters and '_'; empty without an at sign.
String email_address_domain(const String& text);
// The name of an address text: a quoted name, the text before the blank
// that precedes the at sign, or the address token itself.
String display_name_of(const String& text);
String display_name_of_w(const String& text_w);
// "name" <address> (comment), each part left out when empty: the name
// without enclosing quotes, its double quotes made single quotes, CR and LF
// removed; the address without < > " CR LF ';'; the comment without
// ( ) " CR LF ';'.
String email_address_format(const String& name, const String& address, const String& comment);
String email_address_format_w(const String& name_w, const String& address_w, const String& comment_w);

// Options of address_find.
enum : int {
    ADDRESS_FIND_NAME = 1,        // include the display name before and "> (comment)" after
    ADDRESS_FIND_QUOTED_NAME = 2, // with 1: the name only when quoted, right before the address
    ADDRESS_FIND_QUERY = 4,       // extend over a mailto query after '?'
    ADDRESS_FIND_QUOTES = 16,     // an at sign inside double quotes does not count
};

// Finds the next address in length bytes of text from start (negative: 0).
// On success start is the first byte of the address and *end (when end is
// given) its last byte. specials, when not null, replace the default
// special characters. False when the text holds no further address.
bool address_find(const char* text, int length, int& start, int* end, int options, const char* specials = nullptr);
bool address_find_w(const char16_t* text, int length, int& start, int* end, int options,
                    const char* specials = nullptr);
// Some token address_find gives (no options) is the address, ignoring
// ASCII case.
bool address_text_contains(const char* text, int length, const String& address);
// Some token address_find gives (no options) is a bare valid address.
bool address_text_has_valid(const String& text);

// Called every 1,024 valid addresses with the end of the current token,
// the text's length and the caller's pointer; true stops the parse.
using AddressListProgress = bool (*)(int position, int length, void* user);

// Splits at ',' and ';', line breaks and zero bytes outside double quotes;
// parts trimmed, empty parts dropped. Returns the number of parts added.
int address_list_split(const String& text, Container<String>& list);
// The same, keeping only the parts that pass email_address_is_valid.
int address_list_split_valid(const String& text, Container<String>& list);
// Appends every valid address address_find gives with options (a leading
// "mailto:" removed). Returns the count, or -1 when the callback stopped it.
int address_list_parse(const String& text, Container<String>& list, int options,
                       AddressListProgress callback = nullptr, void* user = nullptr);
// The same over length bytes (KX_ALL: up to the zero byte).
int address_list_parse_text(const char* text, int length, Container<String>& list, int options,
                            AddressListProgress callback = nullptr, void* user = nullptr);
int address_list_parse_w(const String& text_w, Container<String>& list, int options);
// From the length bytes at text: skips blanks, then takes the entry up to an
// unquoted ',' or ';', a line break or a zero byte (quotes kept), trimmed at
// the right. consumed receives the bytes read, the separator included.
// False for an empty entry.
bool address_list_next_entry(const char* text, int length, String& entry, int& consumed);
// A list text in UTF-8 or UTF-16 (by its byte-order mark; none: UTF-8, its
// invalid sequences made '?') rewritten as its valid entries separated by
// "; ".
void address_list_normalize(const String& text, String& out);
// Adds the address to a list text unless it is not valid or the list holds
// it already (ASCII case ignored): the list gets ", " before it unless it is
// empty or ends with ',' or ';'.
bool address_list_add_unique(String& list_text, const String& address);
// Appends the valid entries to out, separated by "; ".
void address_list_join_valid(const Container<String>& list, String& out);
// Some entry equals text ignoring ASCII case.
bool string_list_contains_i(const Container<String>& list, const String& text);

} // namespace kx
