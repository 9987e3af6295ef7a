#pragma once
// Pieces of the address parser for the mail library's own callers and its
// tests.

#include <string>

namespace kx {

// Removes the comments (balanced parentheses, nested ones included) that
// stand outside double quotes; an unclosed '(' cuts the text there. Where a
// comment stood between two blanks one of them goes ("John (x) Doe" becomes
// "John Doe").
void address_remove_comments(std::string& text);
void address_remove_comments(std::u16string& text);

} // namespace kx
