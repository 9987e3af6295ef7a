// Finding merge code in a template's text.

#include "qmerge/qmerge_code_text.h"

#include "core/search/kx_text_find.h"
#include "core/text/kx_char.h"

#include <cstring>

namespace ostrel {

using kx::String;

bool qmerge_text_has_code(const char* text)
{
    return text && std::strstr(text, "[[") != nullptr;
}

bool qmerge_text_has_code_w(const char16_t* text)
{
    if (!text)
        return false;
    for (const char16_t* p = text; *p; ++p) {
        if (p[0] == u'[' && p[1] == u'[')
            return true;
    }
    return false;
}

namespace {

int char_at(const String& text, int i)
{
    return i >= 0 && i < text.length ? static_cast<unsigned char>(text.data[i]) : 0;
}

} // namespace

int qmerge_code_open_find(const String& text, int from)
{
    int p = from < 0 ? 0 : from;
    for (;;) {
        p = text.find("[[", p);
        if (p < 0)
            return -1;
        if (char_at(text, p + 2) != '[')
            return p;
        // Three or more '[' open nothing: search again after the run.
        p += 2;
        while (char_at(text, p) == '[')
            ++p;
    }
}

int qmerge_code_close_find(const String& text, int from)
{
    return text.find("]]", from < 0 ? 0 : from, kx::FIND_SKIP_QUOTED);
}

void qmerge_plain_span(const String& text, int& start, int& end)
{
    int p = qmerge_code_open_find(text, start);
    if (p < 0)
        return;
    for (;;) {
        if (p > start) {
            if (p < end)
                end = p;
            return;
        }
        const int q = qmerge_code_close_find(text, start + 2);
        if (q < 0) {
            start = end;
            return;
        }
        start = q + 2;
        if (start >= end)
            return;
        p = qmerge_code_open_find(text, start);
        if (p < 0)
            return;
    }
}

bool qmerge_inside_code(const String& text, int pos)
{
    return pos > 0 && qmerge_inside_code_units(text.data, text.length, pos);
}

String qmerge_function_at(const String& text, int pos)
{
    int q = char_at(text, pos - 1) == '(' ? pos - 2 : pos;
    if (!kx::is_identifier_char(char_at(text, q))) {
        --q;
        if (!kx::is_identifier_char(char_at(text, q)))
            return String();
    }
    int first = q;
    while (first > 0 && kx::is_identifier_char(char_at(text, first - 1)))
        --first;
    int after = q;
    while (kx::is_identifier_char(char_at(text, after)))
        ++after;
    String name;
    if (char_at(text, after) == '(')
        name.append_bytes(text.data + first, after - first);
    return name;
}

void qmerge_name_brace(String& name)
{
    for (int i = 0; i < name.length; ++i) {
        const char c = name.data[i];
        if (c == ' ' || c == '-' || c == '/') {
            String braced;
            braced.append_bytes("{", 1);
            braced.append(name);
            braced.append_bytes("}", 1);
            name = braced;
            return;
        }
    }
}

int relational_operator_code(const char* text)
{
    if (!text)
        return -1;
    static const struct {
        const char* text;
        int code;
    } k_operators[] = {{"=", 1}, {"!=", 2}, {"<=", 3}, {"=<", 3}, {">=", 4}, {"=>", 4}, {"<", 5}, {">", 6}};
    for (const auto& o : k_operators)
        if (std::strcmp(text, o.text) == 0)
            return o.code;
    return -1;
}

const char* qmerge_block_keyword(int kind)
{
    switch (kind) {
    case 1:
        return "IF";
    case 2:
        return "WHILE";
    case 3:
        return "DO";
    case 4:
        return "ELSEIF";
    default:
        return "";
    }
}

} // namespace ostrel
