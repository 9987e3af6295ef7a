// The Serializer base: path walking, the group path stack and the typed
// exchanges built on value.

#include "core/values/kx_serializer.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "core/values/kx_var.h"

namespace kx {

bool Serializer::path_enter(const char* p)
{
    if (!p)
        return false;
    if (*p == 0)
        return to_root();
    if (*p == separator) {
        if (!to_root())
            return false;
        ++p;
    }
    // Each component that a separator closes is entered; the text after
    // the last separator is not.
    String component;
    for (; *p; ++p) {
        if (*p != separator) {
            component.append_bytes(p, 1);
            continue;
        }
        if (!begin_group(component.data ? component.data : ""))
            return false;
        component.clear();
    }
    return true;
}

bool Serializer::to_root() { return false; }

bool Serializer::end_group() { return true; }

bool Serializer::remove_value(const char*) { return false; }

bool Serializer::begin_group(const char*) { return false; }

void Serializer::clear_group() {}

bool Serializer::group_push(const char* name)
{
    String n = String::from_cstr(name);
    if (!name || n.is_blank())
        return false;
    if (path.length > 0 && path.data[path.length - 1] != separator)
        path.append_bytes(&separator, 1);
    path.append(n);
    return true;
}

void Serializer::group_pop()
{
    const int i = path.find_char_reverse(separator);
    if (i < 0)
        path.clear();
    else
        path.replace(i, KX_ALL, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Typed exchanges

bool Serializer::exchange_string(const char* name, String& s)
{
    Var v;
    if (saving) {
        v.set_string(s);
        return value(name, v);
    }
    if (!value(name, v))
        return false;
    v.move_text_to(s);
    return true;
}

bool Serializer::exchange_bool(const char* name, bool& b)
{
    Var v;
    if (saving) {
        v.set_bool(b ? 1 : 0);
        return value(name, v);
    }
    if (!value(name, v))
        return false;
    b = v.as_bool();
    return true;
}

bool Serializer::exchange_int(const char* name, int& i)
{
    Var v;
    if (saving) {
        v.set_int(i);
        return value(name, v);
    }
    if (!value(name, v))
        return false;
    i = v.as_int();
    return true;
}

bool Serializer::exchange_double(const char* name, double& d)
{
    Var v;
    if (saving) {
        v.set_double(d);
        return value(name, v);
    }
    if (!value(name, v))
        return false;
    d = v.as_double();
    return true;
}

bool Serializer::exchange_escaped(const char* name, Var& v)
{
    if (saving) {
        if (v.tag != VAR_STRING)
            return value(name, v);
        Var copy;
        copy.set_string(v.text).escape_controls();
        return value(name, copy);
    }
    // Only a value that was loaded is unescaped: the caller's default is
    // plain text.
    if (!value(name, v))
        return false;
    if (v.tag == VAR_STRING)
        v.text.unescape_hex();
    return true;
}

bool Serializer::exchange_attachments(String& s)
{
    if (saving) {
        String copy(s);
        copy.escape_controls();
        return exchange_string("Attachments", copy);
    }
    if (!exchange_string("Attachments", s))
        return false;
    s.unescape_hex();
    return true;
}

bool Serializer::exchange_wide_string(const char* name, String& wide)
{
    if (saving) {
        String utf8;
        if (!wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, "?", 0))
            return false;
        return exchange_string(name, utf8);
    }
    String utf8;
    if (!exchange_string(name, utf8))
        return false;
    return string_to_wide(utf8, wide, CP_UTF8_CODEPAGE);
}

} // namespace kx
