#pragma once
// Inline styles and style sheets kept as text, read and edited without a
// CSS object model.
//
// A declaration list is 8-bit text of declarations "name: value" separated
// by ';' ("color: red; margin: 0"); blanks (space, tab, CR, LF) may stand
// around names, colons and semicolons. Inside a value, a ';' within single
// or double quotes or right after a backslash does not end it. Names are
// compared ignoring ASCII case; where a name occurs twice, the last
// declaration wins, as in CSS.

namespace kx {

class MemoryStream;
class String;
template <class T>
class Container;

// Moves pos from the start of a value to the ';' that ends it, or to the
// end of the text. A double quote inside single quotes and a single quote
// inside double quotes are ordinary characters; a backslash takes the
// character after it, quotes included, as ordinary.
void css_value_skip(const String& list, int& pos);

// The last declaration named name (both names trimmed of blanks): start is
// where its name begins, end just after its value and its ';' when it has
// one.
bool css_declaration_find(const String& list, const char* name, int& start, int& end);
// The same declaration's value: from the first non-blank character after
// ':' to the end of the value before its ';' (blanks before the ';' belong
// to it).
bool css_declaration_value_find(const String& list, const char* name, int& value_start, int& value_end);
bool css_declaration_value_get(const String& list, const char* name, String& value);
// Replaces the value of the declaration when there is one (false), else
// appends "name: value" with css_declarations_append (true). An empty or
// null name changes nothing (false).
bool css_declaration_value_set(String& list, const char* name, const String& value);
// Removes the declaration; when it ended with ';', the blanks after it go
// too.
void css_declaration_remove(String& list, const char* name);
// Appends a declaration list: nothing for an empty text; otherwise the
// list loses its trailing blanks, a list that is not empty gets ';' (unless
// it ends with one) and one space, then the text ("a: 1" and "b: 2" give
// "a: 1; b: 2").
void css_declarations_append(String& list, const String& text);

// Reads the next rule of a style sheet at the stream's position. Blanks
// and comments before the rule are skipped (an unclosed comment: false). A
// rule gives its selector and its declarations, each trimmed, without the
// braces (a missing brace: false). An at-rule comes back whole as the
// selector, up to its ';' at the outer level or the '}' that closes its
// block, body empty: "@import" statements and whole "@media" blocks alike.
bool css_rule_read(MemoryStream& stream, String& selector, String& body);

// The parts of a selector group between commas, trimmed, empty parts
// dropped; list is emptied first.
void css_selectors_split(const String& group, Container<String>& list);

// Encloses an attribute value in quotes: single quotes when it holds a
// double quote, else double quotes. A value holding both is enclosed in
// double quotes with each '"' written "&quot;", so that it stays one value.
void html_attr_quote(String& value);

} // namespace kx
