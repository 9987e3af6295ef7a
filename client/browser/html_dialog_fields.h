// What the HTML editor's property dialogs share: their fields' texts and
// the writing of attributes and inline style properties to an element.
#pragma once

#include <cstdint>
#include <string>

namespace kx {
class Control;
}

namespace ostrel {

class BrowserHost;

// Without leading and trailing blanks, tabs and line breaks.
std::string dialog_trim(const std::string& s);
// UTF-8 as UTF-16 (bad sequences as U+FFFD).
std::u16string dialog_u16_of(const std::string& utf8);
// A control's text as the bytes it holds; empty when it has none.
std::string dialog_text_of(const kx::Control* c);

// A style value that could not end its declaration or open another.
bool dialog_style_value_safe(const std::string& v);
// An inline style property: an empty value removes it; an unsafe one is
// not written.
void dialog_style_write(BrowserHost& host, int32_t element, const char* property, const std::string& value);
void dialog_attribute_write(BrowserHost& host, int32_t element, const char* name, const std::string& value);

} // namespace ostrel
