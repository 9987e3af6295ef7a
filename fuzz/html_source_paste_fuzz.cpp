// Fuzz target of the HTML source editor's conversions of pasted UTF-16
// text: Paste HTML (7-bit HTML), Paste unmodified (8-bit in a code page),
// the tab expansion and the plain-text runs the spell check walks.
//
// Input: one byte choosing the code page and the tab width, then UTF-16
// little-endian units (lone surrogates and zero units included).
//
// Checks:
// - Paste HTML gives 7-bit text with no trailing zero byte, and every
//   character of 128 and up becomes a reference: the result holds no byte
//   of 128 or more;
// - Paste unmodified never ends in a zero byte;
// - a tab expansion leaves no tab, and the text without its blanks is the
//   input's without tabs and blanks;
// - the runs lie inside the text, in order, never overlapping, and never
//   hold a '<' that opens a tag.

#include "client/htmledit/html_source_editbox.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr int k_code_pages[] = {1252, 65001, 932, 20127, 1251, 936};

bool opens_tag(const std::u16string& u, size_t i)
{
    if (u[i] != '<' || i + 1 >= u.size())
        return false;
    const char16_t c = u[i + 1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
}

template <class Text> Text without_blanks(const Text& t)
{
    Text out;
    for (const auto c : t)
        if (c != ' ' && c != '\t')
            out.push_back(c);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    const std::string html = ostrel::html_source_paste_html(text);
    if (!html.empty() && html.back() == '\0')
        __builtin_trap();
    for (char c : html)
        if (static_cast<unsigned char>(c) >= 0x80)
            __builtin_trap();

    const int code_page = k_code_pages[choice % (sizeof k_code_pages / sizeof k_code_pages[0])];
    const std::string plain = ostrel::html_source_paste_unmodified(text, code_page);
    if (!plain.empty() && plain.back() == '\0')
        __builtin_trap();

    const int32_t width = (choice >> 3) % 17; // 0 counts as 1
    const std::u16string expanded = ostrel::html_source_tabs_expand(text, width);
    if (expanded.find(u'\t') != std::u16string::npos || without_blanks(expanded) != without_blanks(text))
        __builtin_trap();
    const std::string narrow(plain);
    const std::string narrow_expanded = ostrel::html_source_tabs_expand(narrow, width);
    if (without_blanks(narrow_expanded) != without_blanks(narrow))
        __builtin_trap();

    int32_t last_end = 0;
    for (const auto& run : ostrel::html_source_text_runs(text)) {
        if (run.first < last_end || run.second <= run.first || run.second > static_cast<int32_t>(text.size()))
            __builtin_trap();
        for (int32_t i = run.first; i < run.second; ++i)
            if (opens_tag(text, static_cast<size_t>(i)))
                __builtin_trap();
        last_end = run.second;
    }
    return 0;
}
