#include "files/paths/kx_path.h"

#include "core/text/kx_codepage.h"
#include "core/containers/kx_containers.h"
#include "core/numbers/kx_number_parse.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file_location.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_places.h"
#include "platform/fs/pf_path.h"
#include "platform/text/pf_unicode.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kx {

const char file_name_reserved_chars[] = "\\/\"<>|*?:;\r\n";
const char16_t file_name_reserved_chars_w[] = u"\\/\"<>|*?:;\r\n";

namespace {

const char k_name_part_reserved[] = "\\/\"<>|*?:;.";
const char* const k_path_reserved[4] = {"\"<>|*?;", "\"<>|?:;", "\"<>|*:;", "\"<>|:;"};
const char16_t* const k_path_reserved_w[4] = {u"\"<>|*?;", u"\"<>|?:;", u"\"<>|*:;", u"\"<>|:;"};

// Access to a String as text of one character width.
template <class C>
struct Text;

template <>
struct Text<char> {
    static const char* p(const String& s) { return s.data; }
    static int n(const String& s) { return s.length; }
    static void set(String& s, const char* p, int n)
    {
        String t;
        if (n > 0)
            t.set(p, n);
        s.take(t);
    }
    // The '|' marker of an 8-bit path is one character before the path.
    static int marker(const char* p, int n) { return n > 0 && p[0] == PATH_UTF8_MARKER ? 1 : 0; }
};

template <>
struct Text<char16_t> {
    static const char16_t* p(const String& s) { return s.data_w(); }
    static int n(const String& s) { return s.length / 2; }
    static void set(String& s, const char16_t* p, int n)
    {
        String t;
        if (n > 0)
            t.set_w(p, n);
        s.take(t);
    }
    static int marker(const char16_t*, int) { return 0; }
};

template <class C>
String make(const C* p, int n)
{
    String s;
    Text<C>::set(s, p, n);
    return s;
}

template <class C>
int clen(const C* p)
{
    int n = 0;
    if (p)
        while (p[n])
            ++n;
    return n;
}

template <class C>
bool is_sep(C c)
{
    return c == '\\' || c == '/';
}

template <class C>
bool is_letter(C c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <class C>
bool is_blank(C c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <class C>
bool in_set(C c, const C* set)
{
    if (c == 0)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

template <class C>
bool all_blank(const C* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!is_blank(p[i]))
            return false;
    return true;
}

template <class C>
int lower_ascii(C c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : static_cast<int>(c);
}

// The separator to put into a path: the kind it already uses last, else
// the kind the other text uses first, else '/'.
template <class C>
C sep_for(const C* p, int n, const C* other = nullptr, int on = 0)
{
    for (int i = n - 1; i >= 0; --i)
        if (is_sep(p[i]))
            return p[i];
    for (int i = 0; i < on; ++i)
        if (is_sep(other[i]))
            return other[i];
    return '/';
}

template <class C>
int ext_index(const C* p, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        if (p[i] == '.')
            return i;
        if (is_sep(p[i]))
            break;
    }
    return -1;
}

template <class C>
int filename_index(const C* p, int n)
{
    for (int i = n - 1; i >= 0; --i)
        if (is_sep(p[i]))
            return i + 1;
    for (int i = 0; i < n; ++i)
        if (p[i] == ':')
            return i + 1;
    return 0;
}

template <class C>
int last_separator_index(const C* p, int n)
{
    int limit = n;
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        if (p[i] == '"')
            quoted = !quoted;
        else if (p[i] == ';' && !quoted) {
            limit = i;
            break;
        }
    }
    for (int i = limit - 1; i >= 0; --i)
        if (is_sep(p[i]))
            return i;
    for (int i = 0; i < limit; ++i)
        if (p[i] == ':')
            return i;
    return -1;
}

// Length of the folder part.
template <class C>
int parent_length(const C* p, int n)
{
    const int m = Text<C>::marker(p, n);
    const int i = last_separator_index(p, n);
    if (i < 0)
        return 0;
    if (p[i] == ':' || (i > 0 && p[i - 1] == ':') || i == m)
        return i + 1;
    return i;
}

// The file-name part from index idx, with the marker in front for a marked
// 8-bit path whose part does not already begin at the marker.
template <class C>
String part_from(const C* p, int n, int idx)
{
    String r;
    if (idx >= n)
        return r;
    if (Text<C>::marker(p, n) && idx > 0) {
        C mark = PATH_UTF8_MARKER;
        Text<C>::set(r, &mark, 1);
        String rest = make(p + idx, n - idx);
        r.append(rest);
        return r;
    }
    return make(p + idx, n - idx);
}

// A drive letter and ':' at position m.
template <class C>
bool has_drive_at(const C* p, int n, int m)
{
    return n >= m + 2 && is_letter(p[m]) && p[m + 1] == ':';
}

template <class C>
bool absolute_at(const C* p, int n, int i)
{
    if (n - i >= 2 && is_sep(p[i]) && is_sep(p[i + 1]))
        return true;
    if (n - i >= 1 && p[i] == '/')
        return true;
    return n - i >= 3 && is_letter(p[i]) && p[i + 1] == ':' && is_sep(p[i + 2]);
}

template <class C>
bool is_absolute(const C* p, int n)
{
    int i = 0;
    while (i < n && is_blank(p[i]))
        ++i;
    if (i < n && Text<C>::marker(p + i, n - i))
        ++i;
    return absolute_at(p, n, i);
}

// --- 8-bit paths through UTF-16 ---

bool is_marked(const String& s) { return s.length > 0 && s.data[0] == PATH_UTF8_MARKER; }

String to_wide(const String& s)
{
    String w;
    path_to_wide(s, w, CP_ANSI_CODEPAGE);
    return w;
}

// The marked UTF-8 form of a UTF-16 path.
String to_marked(const String& w)
{
    String utf8;
    wide_string_to_multibyte(w, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    String r;
    const char mark = PATH_UTF8_MARKER;
    r.set(&mark, 1);
    r.append(utf8);
    return r;
}

bool has_high_byte(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 128)
            return true;
    return false;
}

// --- Generic operations ---

template <class C>
void append_generic(String& path, const C* q, int qn)
{
    if (qn <= 0)
        return;
    const C* p = Text<C>::p(path);
    int n = Text<C>::n(path);
    const int qm = Text<C>::marker(q, qn);
    if (qm == qn)
        return;
    String r = make(p, n);
    if (is_sep(q[qm])) {
        if (n > 0 && is_sep(p[n - 1]))
            --n;
        r = make(p, n);
    } else if (n > 0 && p[n - 1] != ':' && !is_sep(p[n - 1])) {
        const C s = sep_for(p, n, q + qm, qn - qm);
        String t = make(&s, 1);
        r.append(t);
    }
    String tail = make(q + qm, qn - qm);
    r.append(tail);
    path.take(r);
}

template <class C>
void append_extension_generic(String& path, const C* ext)
{
    if (!ext)
        return;
    const int en = clen(ext);
    String r = path;
    if (en == 0 || ext[0] != '.') {
        const C dot = '.';
        String d = make(&dot, 1);
        r.append(d);
    }
    String e = make(ext, en);
    r.append(e);
    path.take(r);
}

template <class C>
void set_extension_generic(String& path, const C* ext)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    if (!ext || all_blank(p, n))
        return;
    const int e = ext_index(p, n);
    if (e >= 0)
        Text<C>::set(path, p, e);
    append_extension_generic(path, ext);
}

template <class C>
bool add_extension_generic(String& path, const C* ext)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    if (!ext || all_blank(p, n) || p[n - 1] == ':' || is_sep(p[n - 1]) || ext_index(p, n) >= 0)
        return false;
    append_extension_generic(path, ext);
    return true;
}

template <class C>
bool remove_extension_generic(String& path)
{
    const C* p = Text<C>::p(path);
    const int e = ext_index(p, Text<C>::n(path));
    if (e < 0)
        return false;
    Text<C>::set(path, p, e);
    return true;
}

template <class C>
bool remove_filename_generic(String& path)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    const int i = last_separator_index(p, n);
    if (i < 0 || i == n - 1)
        return false;
    Text<C>::set(path, p, i + 1);
    return true;
}

template <class C>
bool remove_folder_generic(String& path)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    const int m = Text<C>::marker(p, n);
    const int idx = filename_index(p, n);
    if (idx <= m)
        return false;
    String r = make(p, m);
    String rest = make(p + idx, n - idx);
    r.append(rest);
    path.take(r);
    return true;
}

template <class C>
String split_filename_generic(String& path)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    const int m = Text<C>::marker(p, n);
    const int idx = filename_index(p, n);
    String part = part_from(p, n, idx > m ? idx : m);
    int keep = idx;
    if (keep - m >= 4 && is_sep(p[keep - 1]))
        --keep;
    if (keep <= m)
        keep = 0;
    Text<C>::set(path, p, keep);
    return part;
}

template <class C>
String cut_folder_generic(String& path)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    const int m = Text<C>::marker(p, n);
    const int i = last_separator_index(p, n);
    if (i < m + 1)
        return String();
    int fl = i + 1;
    if (is_sep(p[i]) && p[i - 1] != ':')
        fl = i;
    String folder = make(p, fl);
    String rest = make(p, m);
    String tail = make(p + i + 1, n - i - 1);
    rest.append(tail);
    path.take(rest);
    return folder;
}

template <class C>
bool split_generic(const C* path, String& folder, String& name)
{
    if (!path) {
        folder.clear();
        name.clear();
        return false;
    }
    const int n = clen(path);
    const int m = Text<C>::marker(path, n);
    int cut = 0;
    for (int i = n - 1; i >= 0; --i)
        if (is_sep(path[i])) {
            cut = i + 1;
            break;
        }
    if (cut == 0 && has_drive_at(path, n, m))
        cut = m + 2;
    String f = make(path, cut);
    String nm = cut == 0 ? make(path, n) : part_from(path, n, cut);
    folder.take(f);
    name.take(nm);
    return name.length > 0;
}

template <class C>
bool split_extension_generic(const String& path, String& name, String& extension)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    if (all_blank(p, n)) {
        name.clear();
        extension.clear();
        return false;
    }
    int dot = -1;
    for (int i = n - 1; i >= 0; --i)
        if (p[i] == '.') {
            dot = i;
            break;
        }
    String nm = make(p, dot < 0 ? n : dot);
    String ex = dot < 0 ? String() : make(p + dot + 1, n - dot - 1);
    name.take(nm);
    extension.take(ex);
    return true;
}

template <class C>
void trim_generic(String& s)
{
    const C* p = Text<C>::p(s);
    int a = 0, b = Text<C>::n(s);
    while (a < b && is_blank(p[a]))
        ++a;
    while (b > a && is_blank(p[b - 1]))
        --b;
    if (a != 0 || b != Text<C>::n(s))
        Text<C>::set(s, p + a, b - a);
}

// Cuts a path back to its parent folder: C:\a\b gives C:\a, C:\a gives
// C:\, \a and /a give the root alone, \\server\share\x gives
// \\server\share; \\server and a bare name give false.
template <class C>
bool go_up(String& path)
{
    const C* p = Text<C>::p(path);
    int n = Text<C>::n(path);
    const int m = Text<C>::marker(p, n);
    int root = m, def = -1, from = m;
    if (n - m >= 2 && is_sep(p[m]) && is_sep(p[m + 1])) {
        from = m + 2;
    } else if (n - m >= 1 && is_sep(p[m])) {
        root = m + 1;
        def = m + 1;
        from = root;
    } else if (n - m >= 3 && is_letter(p[m]) && p[m + 1] == ':' && is_sep(p[m + 2])) {
        root = m + 3;
        def = m + 3;
        from = root;
    }
    if (n > root && is_sep(p[n - 1]))
        --n;
    int cut = -1;
    for (int i = n - 1; i >= from; --i)
        if (is_sep(p[i])) {
            cut = i;
            break;
        }
    if (cut < 0)
        cut = def;
    if (cut < 0)
        return false;
    if (cut < n)
        Text<C>::set(path, p, cut);
    else
        Text<C>::set(path, p, n);
    return true;
}

template <class C>
bool begins_with_dotdot(const C* p, int n)
{
    return n >= 3 && p[0] == '.' && p[1] == '.' && is_sep(p[2]);
}

template <class C>
bool make_absolute_generic(String& path, String base)
{
    trim_generic<C>(path);
    {
        const C* b = Text<C>::p(base);
        int a = 0;
        const int bn = Text<C>::n(base);
        while (a < bn && is_blank(b[a]))
            ++a;
        if (a > 0)
            Text<C>::set(base, b + a, bn - a);
    }
    const int bm = Text<C>::marker(Text<C>::p(base), Text<C>::n(base));
    if (Text<C>::n(path) == 0 || Text<C>::n(base) - bm <= 0)
        return false;
    {
        const C* b = Text<C>::p(base);
        const int bn = Text<C>::n(base);
        if (!is_sep(b[bm]) && !absolute_at(b, bn, bm))
            return false;
    }
    const int pm = Text<C>::marker(Text<C>::p(path), Text<C>::n(path));
    {
        const C* p = Text<C>::p(path);
        const int n = Text<C>::n(path);
        if (n - pm >= 2 && is_sep(p[pm]) && is_sep(p[pm + 1]))
            return false;
        if (p[pm] == '/')
            return false; // a Linux absolute path
    }
    for (;;) {
        const C* p = Text<C>::p(path);
        const int n = Text<C>::n(path);
        if (!begins_with_dotdot(p + pm, n - pm))
            break;
        if (!go_up<C>(base))
            break;
        String r = make(p, pm);
        String rest = make(p + pm + 3, n - pm - 3);
        r.append(rest);
        path.take(r);
    }
    const C* p = Text<C>::p(path) + pm;
    const int n = Text<C>::n(path) - pm;
    const C* b = Text<C>::p(base);
    const int bn = Text<C>::n(base);
    if (n == 0) {
        path = base;
        return true;
    }
    const bool base_ends_sep = bn > 0 && is_sep(b[bn - 1]);
    const C s = sep_for(b, bn);
    String sep = make(&s, 1);
    if (!is_sep(p[0])) {
        const bool drive_relative = n >= 2 && p[1] == ':' && is_letter(p[0]);
        if (!drive_relative || !has_drive_at(b, bn, bm)) {
            if (drive_relative && n >= 3 && is_sep(p[2]))
                return false;
            String r = base;
            if (!base_ends_sep)
                r.append(sep);
            String rest = make(p, n);
            r.append(rest);
            path.take(r);
            return true;
        }
        if (n >= 3 && is_sep(p[2]))
            return false;
        // D:y against C:\a gives D:\a\y.
        String r = make(Text<C>::p(path), pm + 2);
        String base_rest = make(b + bm + 2, bn - bm - 2);
        r.append(base_rest);
        if (!base_ends_sep)
            r.append(sep);
        String rest = make(p + 2, n - 2);
        r.append(rest);
        path.take(r);
        return true;
    }
    if (!has_drive_at(b, bn, bm))
        return false;
    String r = make(b, bm + 2);
    String rest = make(p, n);
    r.append(rest);
    path.take(r);
    return true;
}

// Exact comparison with '/' and '\' alike, trailing separators ignored.
template <class C>
bool equals_paths(const C* a, int an, const C* b, int bn)
{
    while (an > 0 && is_sep(a[an - 1]))
        --an;
    while (bn > 0 && is_sep(b[bn - 1]))
        --bn;
    if (an != bn)
        return false;
    for (int i = 0; i < an; ++i)
        if (a[i] != b[i] && !(is_sep(a[i]) && is_sep(b[i])))
            return false;
    return true;
}

template <class C>
bool starts_with_path(const C* p, int n, const C* f, int fn)
{
    if (fn > n)
        return false;
    for (int i = 0; i < fn; ++i)
        if (p[i] != f[i] && !(is_sep(p[i]) && is_sep(f[i])))
            return false;
    return true;
}

template <class C>
bool make_relative_generic(String& path, String folder)
{
    trim_generic<C>(folder);
    const C* f = Text<C>::p(folder);
    const int fn = Text<C>::n(folder);
    if (fn == 0)
        return false;
    if (!is_sep(f[fn - 1])) {
        const C s = sep_for(f, fn);
        String t = make(&s, 1);
        folder.append(t);
    }
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    if (!starts_with_path(p, n, Text<C>::p(folder), Text<C>::n(folder)))
        return false;
    const int k = Text<C>::n(folder);
    Text<C>::set(path, p + k, n - k);
    return true;
}

template <class C>
int extension_compare_generic(const C* a, const C* b)
{
    if (a && *a == '.')
        ++a;
    if (b && *b == '.')
        ++b;
    const int an = clen(a), bn = clen(b);
    if constexpr (sizeof(C) == 2) {
        const int c = pf_compare_i_w(a, an, b, bn);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    } else {
        for (int i = 0;; ++i) {
            const int x = i < an ? lower_ascii(static_cast<unsigned char>(a[i])) : 0;
            const int y = i < bn ? lower_ascii(static_cast<unsigned char>(b[i])) : 0;
            if (x != y)
                return x < y ? -1 : 1;
            if (x == 0)
                return 0;
        }
    }
}

template <class C>
bool has_extension_generic(const String& path, const C* ext)
{
    if (!ext)
        return false;
    const C* p = Text<C>::p(path);
    const int e = ext_index(p, Text<C>::n(path));
    if (e < 0)
        return false;
    String x = make(p + e + 1, Text<C>::n(path) - e - 1);
    const C zero = 0;
    return extension_compare_generic(x.length ? Text<C>::p(x) : &zero, ext) == 0;
}

template <class C>
bool equal_fold(const C* a, int an, const C* b, int bn)
{
    if constexpr (sizeof(C) == 2) {
        return pf_compare_i_w(a, an, b, bn) == 0;
    } else {
        if (an != bn)
            return false;
        for (int i = 0; i < an; ++i)
            if (lower_ascii(static_cast<unsigned char>(a[i])) != lower_ascii(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
}

template <class C>
bool pattern_part_match(const C* name, int nn, const C* pat, int pn)
{
    bool wild = false;
    for (int i = 0; i < pn; ++i)
        if (pat[i] == '*' || pat[i] == '?')
            wild = true;
    if (!wild)
        return equal_fold(name, nn, pat, pn);
    for (int i = 0; i < nn; ++i) {
        if (i >= pn)
            return false;
        if (pat[i] == '*')
            return true;
        if (pat[i] == '?')
            continue;
        if (pat[i] != name[i])
            return false;
    }
    return pn == nn;
}

template <class C>
bool pattern_match(const String& name, const String& pattern)
{
    String nn, ne, pn, pe;
    split_extension_generic<C>(name, nn, ne);
    split_extension_generic<C>(pattern, pn, pe);
    return pattern_part_match(Text<C>::p(nn), Text<C>::n(nn), Text<C>::p(pn), Text<C>::n(pn)) &&
           pattern_part_match(Text<C>::p(ne), Text<C>::n(ne), Text<C>::p(pe), Text<C>::n(pe));
}

template <class C>
bool pattern_list_match(const String& name, const String& list)
{
    const C* p = Text<C>::p(list);
    const int n = Text<C>::n(list);
    for (int pos = 0; pos < n;) {
        int end = pos;
        while (end < n && p[end] != ';' && p[end] != ',' && p[end] != '\r' && p[end] != '\n')
            ++end;
        int a = pos, b = end;
        while (a < b && is_blank(p[a]))
            ++a;
        while (b > a && is_blank(p[b - 1]))
            --b;
        if (b > a) {
            String item = make(p + a, b - a);
            if (pattern_match<C>(name, item))
                return true;
        }
        pos = end + 1;
    }
    return false;
}

template <class C>
bool is_valid_path(int flags, String path)
{
    if (flags & 4)
        trim_generic<C>(path);
    {
        const C* p = Text<C>::p(path);
        const int n = Text<C>::n(path);
        if (n == 0)
            return false;
        if (is_blank(p[0]) || is_blank(p[n - 1]))
            return false;
    }
    String w = path;
    C* q = reinterpret_cast<C*>(w.data);
    int n = Text<C>::n(w);
    if (flags & 0x800)
        for (int i = 0; i < n; ++i)
            if (q[i] == '/')
                q[i] = '\\';
    if (!(flags & 128) && is_sep(q[n - 1]))
        return false;
    int a = 0;
    if (n >= 2 && q[0] == '"' && q[n - 1] == '"') {
        a = 1;
        --n;
    }
    if (a < n && q[a] == '|') {
        if (flags & 64)
            return false;
        ++a;
    }
    const C* p = q + a;
    const int len = n - a;
    if (len <= 0)
        return false;
    if ((flags & 32) && !absolute_at(p, len, 0))
        return false;
    int start = 0;
    if (len >= 2 && p[1] == ':') {
        if (!is_letter(p[0]))
            return false;
        start = 2;
    }
    const C* reserved;
    if constexpr (sizeof(C) == 2)
        reserved = k_path_reserved_w[flags & 3];
    else
        reserved = k_path_reserved[flags & 3];
    for (int i = 0; i < len; ++i) {
        if (i == 1 && start == 2)
            continue;
        if (p[i] == ':' || in_set(p[i], reserved))
            return false;
    }
    for (int i = 1; i + 1 < len; ++i)
        if (is_sep(p[i]) && is_sep(p[i + 1]))
            return false;
    (void)start;
    return true;
}

template <class C>
bool file_name_valid(const C* p, int n)
{
    if (n == 0 || is_blank(p[0]) || is_blank(p[n - 1]))
        return false;
    const C* reserved;
    if constexpr (sizeof(C) == 2)
        reserved = file_name_reserved_chars_w;
    else
        reserved = file_name_reserved_chars;
    for (int i = 0; i < n; ++i)
        if (in_set(p[i], reserved))
            return false;
    return true;
}

template <class C>
bool canonicalize_generic(String& path)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    // The root: a drive ("C:" and a separator), a network prefix or a
    // leading separator; ".." never climbs above it.
    int root = 0;
    if (has_drive_at(p, n, 0))
        root = n >= 3 && is_sep(p[2]) ? 3 : 2;
    else
        while (root < n && root < 2 && is_sep(p[root]))
            ++root;
    const bool rooted = root > 0 && is_sep(p[root - 1]);
    struct Step {
        int start, len;
        C sep; // separator after the step, 0 for none
    };
    // At most one step per two characters (a name and its separator).
    if (static_cast<int64_t>(n / 2 + 2) * static_cast<int64_t>(sizeof(Step)) > KX_ALL - 4)
        return false;
    String room;
    Step* steps = reinterpret_cast<Step*>(room.set_length(static_cast<int>((n / 2 + 2) * sizeof(Step))));
    int depth = 0;
    int leading_dotdot = 0;
    for (int i = root; i < n;) {
        int e = i;
        while (e < n && !is_sep(p[e]))
            ++e;
        const int len = e - i;
        const C sep = e < n ? p[e] : 0;
        if (len == 1 && p[i] == '.') {
            // dropped
        } else if (len == 2 && p[i] == '.' && p[i + 1] == '.') {
            if (depth > leading_dotdot)
                --depth;
            else if (!rooted && root == 0)
                steps[depth++] = {i, len, sep}, ++leading_dotdot;
        } else if (len > 0) {
            steps[depth++] = {i, len, sep};
        }
        i = e < n ? e + 1 : e;
    }
    String r = make(p, root);
    const bool trailing = n > root && is_sep(p[n - 1]);
    for (int k = 0; k < depth; ++k) {
        String s = make(p + steps[k].start, steps[k].len);
        r.append(s);
        if (k + 1 < depth || trailing) {
            C sep = steps[k].sep ? steps[k].sep : sep_for(p, n);
            String t = make(&sep, 1);
            r.append(t);
        }
    }
    const bool changed = !r.equals(path);
    if (changed)
        path.take(r);
    return changed;
}

template <class C>
int increment_number_generic(String& path, int start)
{
    const C* p = Text<C>::p(path);
    const int n = Text<C>::n(path);
    // The number goes before the file name's extension; a dot in a folder
    // name (/home/u/.config) is not an extension.
    int e = ext_index(p, n);
    if (e < 0)
        e = n;
    int d = e;
    while (d > 0 && p[d - 1] >= '0' && p[d - 1] <= '9')
        --d;
    int64_t value = start;
    int width = 0;
    if (d < e) {
        value = 0;
        for (int i = d; i < e && value < 1000000000000LL; ++i)
            value = value * 10 + (p[i] - '0');
        value += 1;
        width = e - d;
    }
    if (value > 0x7fffffff)
        value = 0x7fffffff;
    char digits[24];
    int dn = 0;
    for (int64_t v = value < 0 ? -value : value; v > 0 || dn == 0; v /= 10)
        digits[dn++] = static_cast<char>('0' + v % 10);
    while (dn < width)
        digits[dn++] = '0';
    if (value < 0)
        digits[dn++] = '-';
    C text[24];
    for (int i = 0; i < dn; ++i)
        text[i] = static_cast<C>(digits[dn - 1 - i]);
    String r = make(p, d);
    String num = make(text, dn);
    r.append(num);
    String tail = make(p + e, n - e);
    r.append(tail);
    path.take(r);
    return static_cast<int>(value);
}

template <class C>
String safe_base_name_generic(const C* p, int n, const C* fallback, int depth)
{
    const int m = Text<C>::marker(p, n);
    int a = m;
    for (int i = n - 1; i >= m; --i)
        if (is_sep(p[i]) || p[i] == ':') {
            a = i + 1;
            break;
        }
    String body = make(p + a, n - a);
    C* q = reinterpret_cast<C*>(body.data);
    int len = Text<C>::n(body);
    for (int i = 0; i < len; ++i) {
        const unsigned u = static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(q[i]));
        if (u < 32 || u == 127 || in_set(q[i], sizeof(C) == 2 ? reinterpret_cast<const C*>(u"\"<>|*?;")
                                                                 : reinterpret_cast<const C*>("\"<>|*?;")))
            q[i] = '_';
    }
    int s = 0, e = len;
    while (s < e && (is_blank(q[s]) || q[s] == '.'))
        ++s;
    while (e > s && (is_blank(q[e - 1]) || q[e - 1] == '.'))
        --e;
    if (e > s) {
        String r = make(p, m);
        String t = make(q + s, e - s);
        r.append(t);
        return r;
    }
    static const C k_file[] = {'f', 'i', 'l', 'e', 0};
    if (depth > 0 || !fallback)
        return make(k_file, 4);
    return safe_base_name_generic(fallback, clen(fallback), k_file, depth + 1);
}

template <class C>
bool shorten(const C* p, int n, String& out)
{
    if (n <= 20) {
        out = make(p, n);
        return false;
    }
    struct Part {
        int start, len;
    };
    Part parts[600];
    int count = 0;
    int i = 0;
    int drive = 0;
    if (has_drive_at(p, n, 0))
        drive = n >= 3 && is_sep(p[2]) ? 3 : 2;
    else if (p[0] == '/' && !(n > 1 && is_sep(p[1])))
        drive = 1;
    bool has_drive = drive > 0;
    if (has_drive)
        parts[count++] = {0, drive};
    i = drive;
    while (i < n && count < 599) {
        int e = i;
        while (e < n && !is_sep(p[e]))
            ++e;
        if (e < n)
            ++e;
        if (count == 598)
            e = n;
        parts[count++] = {i, e - i};
        i = e;
    }
    bool keep[600];
    int total = 0;
    for (int k = 0; k < count; ++k) {
        keep[k] = true;
        total += parts[k].len;
    }
    const int first = has_drive ? 1 : 0;
    int left = count;
    for (int k = first; k < count - 1 && total > 17; ++k) {
        keep[k] = false;
        total -= parts[k].len;
        --left;
    }
    int insert_after = has_drive ? 0 : -1; // index of the part "..." follows
    if (has_drive && total > 17 && left > 1) {
        keep[0] = false;
        total -= parts[0].len;
        --left;
        insert_after = -1;
    }
    int cut_first = -1;
    if (total > 17) {
        for (int k = 0; k < count; ++k)
            if (keep[k]) {
                cut_first = k;
                break;
            }
        insert_after = -1;
    }
    static const C dots[] = {'.', '.', '.'};
    String r;
    if (insert_after < 0) {
        String d = make(dots, 3);
        r.append(d);
    }
    for (int k = 0; k < count; ++k) {
        if (!keep[k])
            continue;
        int s = parts[k].start, l = parts[k].len;
        if (k == cut_first && l > 17) {
            s += l - 17;
            l = 17;
        }
        String t = make(p + s, l);
        r.append(t);
        if (k == insert_after) {
            String d = make(dots, 3);
            r.append(d);
        }
    }
    out.take(r);
    return true;
}

bool exists_w(const String& wide)
{
    if (wide.length == 0)
        return false;
    const String native = file_native_name(wide);
    return native.data && pf_path_exists(native.data);
}

} // namespace

const char* path_reserved_chars(int flags) { return k_path_reserved[flags & 3]; }
const char16_t* path_reserved_chars_w(int flags) { return k_path_reserved_w[flags & 3]; }

// --- Parts ---

int path_extension_index(const char* path) { return path ? ext_index(path, clen(path)) : -1; }
int path_extension_index_w(const char16_t* path) { return path ? ext_index(path, clen(path)) : -1; }
int path_filename_index(const char* path) { return path ? filename_index(path, clen(path)) : 0; }
int path_filename_index_w(const char16_t* path) { return path ? filename_index(path, clen(path)) : 0; }
int path_last_separator_index(const String& path) { return last_separator_index(path.data, path.length); }
int path_last_separator_index_w(const String& path)
{
    return last_separator_index(path.data_w(), path.length / 2);
}

String path_parent(const String& path) { return make(path.data, parent_length(path.data, path.length)); }
String path_parent_w(const String& path)
{
    return make(path.data_w(), parent_length(path.data_w(), path.length / 2));
}

String path_filename(const String& path)
{
    return part_from(path.data, path.length, filename_index(path.data, path.length));
}
String path_filename_w(const String& path)
{
    return part_from(path.data_w(), path.length / 2, filename_index(path.data_w(), path.length / 2));
}

String path_filename_no_extension(const String& path)
{
    String f = path_filename(path);
    const int e = ext_index(f.data, f.length);
    if (e >= 0)
        Text<char>::set(f, f.data, e);
    return f;
}
String path_filename_no_extension_w(const String& path)
{
    String f = path_filename_w(path);
    const int e = ext_index(f.data_w(), f.length / 2);
    if (e >= 0)
        Text<char16_t>::set(f, f.data_w(), e);
    return f;
}

String path_extension_dot(const String& path)
{
    const int e = ext_index(path.data, path.length);
    return e < 0 ? String() : make(path.data + e, path.length - e);
}
String path_extension_dot_w(const String& path)
{
    const int n = path.length / 2;
    const int e = ext_index(path.data_w(), n);
    return e < 0 ? String() : make(path.data_w() + e, n - e);
}
String path_extension(const String& path)
{
    const int e = ext_index(path.data, path.length);
    return e < 0 ? String() : make(path.data + e + 1, path.length - e - 1);
}
String path_extension_w(const String& path)
{
    const int n = path.length / 2;
    const int e = ext_index(path.data_w(), n);
    return e < 0 ? String() : make(path.data_w() + e + 1, n - e - 1);
}

char path_drive_letter(const char* path)
{
    if (!path)
        return 0;
    if (*path == PATH_UTF8_MARKER)
        ++path;
    if (is_letter(path[0]) && path[1] == ':')
        return static_cast<char>(path[0] >= 'a' ? path[0] - 32 : path[0]);
    return 0;
}

bool path_split_extension(const String& path, String& name, String& extension)
{
    return split_extension_generic<char>(path, name, extension);
}
bool path_split_extension_w(const String& path, String& name, String& extension)
{
    return split_extension_generic<char16_t>(path, name, extension);
}
bool path_split(const char* path, String& folder, String& name) { return split_generic(path, folder, name); }
bool path_split_w(const char16_t* path, String& folder, String& name) { return split_generic(path, folder, name); }
String path_split_filename(String& path) { return split_filename_generic<char>(path); }
String path_split_filename_w(String& path) { return split_filename_generic<char16_t>(path); }
String path_cut_folder(String& path) { return cut_folder_generic<char>(path); }
String path_cut_folder_w(String& path) { return cut_folder_generic<char16_t>(path); }

String path_cut_extension(String& path)
{
    const int e = ext_index(path.data, path.length);
    if (e < 0)
        return String();
    String ext = make(path.data + e, path.length - e);
    Text<char>::set(path, path.data, e);
    return ext;
}

void path_keep_filename_w(String& path) { path = path_filename_w(path); }

// --- Building ---

void path_append(String& path, const String& part)
{
    if (part.length == 0)
        return;
    const bool pm = is_marked(path), qm = is_marked(part);
    if (pm == qm) {
        append_generic(path, part.data, part.length);
        return;
    }
    if (!qm && !has_high_byte(part.data, part.length)) {
        append_generic(path, part.data, part.length);
        return;
    }
    // One side marked: both in the marked UTF-8 form.
    String w = to_wide(path);
    String q = to_wide(part);
    append_generic(w, q.data_w(), q.length / 2);
    path = to_marked(w);
}

void path_append(String& path, const char* part)
{
    String p;
    if (part)
        p.set(part, clen(part));
    path_append(path, p);
}

void path_append_w(String& path, const String& part) { append_generic(path, part.data_w(), part.length / 2); }
void path_append_w(String& path, const char16_t* part) { append_generic(path, part, clen(part)); }

String path_join(const String& folder, const String& part)
{
    if (folder.length == 0)
        return part;
    if (part.length == 0)
        return folder;
    String r = folder;
    path_append(r, part);
    return r;
}

String path_join(const String& folder, const char* part)
{
    String p;
    if (part)
        p.set(part, clen(part));
    return path_join(folder, p);
}

String path_join_w(const String& folder, const String& part)
{
    if (folder.length < 2)
        return part;
    if (part.length < 2)
        return folder;
    String r = folder;
    path_append_w(r, part);
    return r;
}

String path_join_w(const String& folder, const char16_t* part)
{
    String p;
    if (part)
        p.set_w(part, clen(part));
    return path_join_w(folder, p);
}

String path_join3(const String& a, const String& b, const String& c) { return path_join(a, path_join(b, c)); }
String path_join3_w(const String& a, const String& b, const String& c)
{
    return path_join_w(a, path_join_w(b, c));
}

void path_append_extension(String& path, const char* extension)
{
    if (extension && is_marked(path) && has_high_byte(extension, clen(extension))) {
        String e, w;
        multibyte_to_wide(extension, KX_ALL, w, CP_ANSI_CODEPAGE);
        wide_string_to_multibyte(w, e, CP_UTF8_CODEPAGE, nullptr, 0);
        append_extension_generic(path, e.data ? e.data : "");
        return;
    }
    append_extension_generic(path, extension);
}
void path_append_extension_w(String& path, const char16_t* extension) { append_extension_generic(path, extension); }

void path_set_extension(String& path, const char* extension)
{
    if (!extension || all_blank(path.data, path.length))
        return;
    const int e = ext_index(path.data, path.length);
    if (e >= 0)
        Text<char>::set(path, path.data, e);
    path_append_extension(path, extension);
}
void path_set_extension_w(String& path, const char16_t* extension) { set_extension_generic(path, extension); }

bool path_add_extension(String& path, const char* extension)
{
    if (!extension || all_blank(path.data, path.length))
        return false;
    const char last = path.data[path.length - 1];
    if (last == ':' || is_sep(last) || ext_index(path.data, path.length) >= 0)
        return false;
    path_append_extension(path, extension);
    return true;
}
bool path_add_extension_w(String& path, const char16_t* extension) { return add_extension_generic(path, extension); }

bool path_set_filename(String& path, const String& name)
{
    const bool pm = is_marked(path), nm = is_marked(name);
    if (pm != nm && (nm || has_high_byte(name.data, name.length) || has_high_byte(path.data, path.length))) {
        String w = to_wide(path);
        String q = to_wide(name);
        path_set_filename_w(w, q);
        path = to_marked(w);
        return true;
    }
    const int idx = filename_index(path.data, path.length);
    const int skip = nm ? 1 : 0;
    String r = make(path.data, idx);
    String t = make(name.data + skip, name.length - skip);
    r.append(t);
    path.take(r);
    return true;
}

bool path_set_filename_w(String& path, const String& name)
{
    const int idx = filename_index(path.data_w(), path.length / 2);
    String r = make(path.data_w(), idx);
    r.append(name);
    path.take(r);
    return true;
}

bool path_set_basename_w(String& path, const String& name)
{
    const char16_t* p = path.data_w();
    const int n = path.length / 2;
    const int idx = filename_index(p, n);
    int e = ext_index(p, n);
    if (e < idx)
        e = n;
    String r = make(p, idx);
    r.append(name);
    String tail = make(p + e, n - e);
    r.append(tail);
    path.take(r);
    return true;
}

bool path_remove_folder(String& path) { return remove_folder_generic<char>(path); }
bool path_remove_folder_w(String& path) { return remove_folder_generic<char16_t>(path); }
bool path_remove_extension(String& path) { return remove_extension_generic<char>(path); }
bool path_remove_extension_w(String& path) { return remove_extension_generic<char16_t>(path); }
bool path_remove_filename(String& path) { return remove_filename_generic<char>(path); }
bool path_remove_filename_w(String& path) { return remove_filename_generic<char16_t>(path); }

void path_trim_blanks_at_extension_dot_w(String& path)
{
    const char16_t* p = path.data_w();
    const int n = path.length / 2;
    const int e = ext_index(p, n);
    if (e < 0)
        return;
    int a = e, b = e + 1;
    while (a > 0 && is_blank(p[a - 1]))
        --a;
    while (b < n && is_blank(p[b]))
        ++b;
    if (a == e && b == e + 1)
        return;
    String r = make(p, a);
    const char16_t dot = '.';
    String d = make(&dot, 1);
    r.append(d);
    String tail = make(p + b, n - b);
    r.append(tail);
    path.take(r);
}

void path_trim_blanks_w(String& path)
{
    trim_generic<char16_t>(path);
    path_trim_blanks_at_extension_dot_w(path);
}

String path_safe_base_name(const String& name, const char* fallback)
{
    return safe_base_name_generic(name.data, name.length, fallback, 0);
}
String path_safe_base_name_w(const String& name, const char16_t* fallback)
{
    return safe_base_name_generic(name.data_w(), name.length / 2, fallback, 0);
}

// --- Tests ---

bool path_is_absolute(const String& path) { return is_absolute(path.data, path.length); }
bool path_is_absolute_w(const String& path) { return is_absolute(path.data_w(), path.length / 2); }
bool path_is_rooted(const String& path) { return is_absolute(path.data, path.length); }
bool path_is_rooted_w(const String& path) { return is_absolute(path.data_w(), path.length / 2); }
bool path_is_drive_absolute_w(const String& path)
{
    const char16_t* p = path.data_w();
    return path.length / 2 >= 3 && is_letter(p[0]) && p[1] == ':' && is_sep(p[2]);
}

bool path_is_valid(int flags, String path) { return is_valid_path<char>(flags, static_cast<String&&>(path)); }
bool path_is_valid_w(int flags, String path) { return is_valid_path<char16_t>(flags, static_cast<String&&>(path)); }

bool file_name_is_valid(const String& name)
{
    if (is_marked(name)) {
        String w = to_wide(name);
        return file_name_valid(w.data_w(), w.length / 2);
    }
    return file_name_valid(name.data, name.length);
}
bool file_name_is_valid_w(const String& name) { return file_name_valid(name.data_w(), name.length / 2); }

bool file_name_part_has_no_reserved(const String& name)
{
    for (int i = 0; i < name.length; ++i)
        if (in_set(name.data[i], k_name_part_reserved))
            return false;
    return true;
}
bool file_name_part_is_valid(const String& name)
{
    return !all_blank(name.data, name.length) && file_name_part_has_no_reserved(name);
}

bool path_has_extension(const String& path, const char* extension) { return has_extension_generic(path, extension); }
bool path_has_extension_w(const String& path, const char16_t* extension)
{
    return has_extension_generic(path, extension);
}

bool path_extension_is_any_va(const String& path, const char* first, va_list more)
{
    for (const char* e = first; e; e = va_arg(more, const char*))
        if (path_has_extension(path, e))
            return true;
    return false;
}
bool path_extension_is_any(const String& path, const char* first, ...)
{
    va_list ap;
    va_start(ap, first);
    const bool r = path_extension_is_any_va(path, first, ap);
    va_end(ap);
    return r;
}
bool path_extension_is_any_va_w(const String& path, const char16_t* first, va_list more)
{
    for (const char16_t* e = first; e; e = va_arg(more, const char16_t*))
        if (path_has_extension_w(path, e))
            return true;
    return false;
}
bool path_extension_is_any_w(const String& path, const char16_t* first, ...)
{
    va_list ap;
    va_start(ap, first);
    const bool r = path_extension_is_any_va_w(path, first, ap);
    va_end(ap);
    return r;
}

int extension_compare(const char* a, const char* b) { return extension_compare_generic(a, b); }
int extension_compare_w(const char16_t* a, const char16_t* b) { return extension_compare_generic(a, b); }

bool extension_is_any(const char* extension, const char* first, ...)
{
    va_list ap;
    va_start(ap, first);
    bool r = false;
    for (const char* e = first; e && !r; e = va_arg(ap, const char*))
        r = extension_compare(extension, e) == 0;
    va_end(ap);
    return r;
}
bool extension_is_any_w(const char16_t* extension, const char16_t* first, ...)
{
    va_list ap;
    va_start(ap, first);
    bool r = false;
    for (const char16_t* e = first; e && !r; e = va_arg(ap, const char16_t*))
        r = extension_compare_w(extension, e) == 0;
    va_end(ap);
    return r;
}

bool path_equals(String a, String b) { return equals_paths(a.data, a.length, b.data, b.length); }
bool path_equals_w(String a, String b)
{
    return equals_paths(a.data_w(), a.length / 2, b.data_w(), b.length / 2);
}
bool path_equals_i(const String& a, const String& b)
{
    String wa = to_wide(a), wb = to_wide(b);
    return path_equals_w(wa, wb);
}
bool path_equals_i_w(const String& a, const String& b) { return path_equals_w(a, b); }

bool path_equals_any(const String& path, const char* first, ...)
{
    va_list ap;
    va_start(ap, first);
    bool r = false;
    for (const char* e = first; e && !r; e = va_arg(ap, const char*)) {
        String other;
        other.set(e, clen(e));
        r = path_equals_i(path, other);
    }
    va_end(ap);
    return r;
}
bool path_equals_any_w(const String& path, const char16_t* first, ...)
{
    va_list ap;
    va_start(ap, first);
    bool r = false;
    for (const char16_t* e = first; e && !r; e = va_arg(ap, const char16_t*)) {
        String other;
        other.set_w(e, clen(e));
        r = path_equals_i_w(path, other);
    }
    va_end(ap);
    return r;
}

int path_compare_i(const String& a, const String& b)
{
    String wa = to_wide(a), wb = to_wide(b);
    const int c = pf_compare_i_w(wa.data_w(), wa.length / 2, wb.data_w(), wb.length / 2);
    if (c != 0)
        return c < 0 ? -1 : 1;
    const int e = wa.compare_w(wb);
    return e < 0 ? -1 : e > 0 ? 1 : 0;
}

bool path_same_file_w(const String& a, const String& b)
{
    if (a.equals(b))
        return true;
    if (a.length == 0 || b.length == 0)
        return false;
    const String na = file_native_name(a), nb = file_native_name(b);
    return pf_path_same_file(na.data, nb.data);
}

// --- Patterns ---

bool file_pattern_part_match(const String& name, const String& pattern)
{
    return pattern_part_match(name.data, name.length, pattern.data, pattern.length);
}
bool file_pattern_part_match_w(const String& name, const String& pattern)
{
    return pattern_part_match(name.data_w(), name.length / 2, pattern.data_w(), pattern.length / 2);
}
bool file_pattern_match(const String& name, const String& pattern) { return pattern_match<char>(name, pattern); }
bool file_pattern_match_w(const String& name, const String& pattern)
{
    return pattern_match<char16_t>(name, pattern);
}
bool file_pattern_list_match(const String& name, const String& patterns)
{
    return pattern_list_match<char>(name, patterns);
}
bool file_pattern_list_match_w(const String& name, const String& patterns)
{
    return pattern_list_match<char16_t>(name, patterns);
}

// --- Resolving ---

bool path_make_absolute_w(String& path, String base)
{
    return make_absolute_generic<char16_t>(path, static_cast<String&&>(base));
}

bool path_make_absolute(String& path, String base)
{
    if (!is_marked(path) && !is_marked(base))
        return make_absolute_generic<char>(path, static_cast<String&&>(base));
    if (path.length >= 3 && is_marked(path) && is_sep(path.data[1]) && is_sep(path.data[2]))
        return false;
    String w = to_wide(path), b = to_wide(base);
    if (!path_make_absolute_w(w, b))
        return false;
    path = to_marked(w);
    return true;
}

bool path_absolute_from_app(String& path)
{
    String app = app_file_path();
    return path_make_absolute(path, path_parent(app));
}
bool path_absolute_from_app_w(String& path)
{
    String app = app_file_path_w();
    return path_make_absolute_w(path, path_parent_w(app));
}

bool path_make_absolute_to_current_w(String& path)
{
    char buf[4096];
    const size_t n = pf_path_current_folder(buf, sizeof buf);
    if (n == 0)
        return false;
    String cur;
    multibyte_to_wide(buf, static_cast<int>(n), cur, CP_UTF8_CODEPAGE);
    return path_make_absolute_w(path, cur);
}

bool path_make_absolute_to_current(String& path)
{
    char buf[4096];
    const size_t n = pf_path_current_folder(buf, sizeof buf);
    if (n == 0)
        return false;
    String cur, narrow;
    multibyte_to_wide(buf, static_cast<int>(n), cur, CP_UTF8_CODEPAGE);
    path_to_narrow(cur, narrow, CP_ANSI_CODEPAGE);
    return path_make_absolute(path, narrow);
}

String path_real_native_w(const String& path)
{
    String out;
    const String native = file_native_name(path);
    if (native.length == 0)
        return out;
    char buf[4096];
    const size_t n = pf_path_resolve(native.data, buf, sizeof buf);
    if (n > 0)
        out.set(buf, static_cast<int>(n));
    return out;
}

String path_real_native(const String& path)
{
    String wide;
    if (!path_to_wide(path, wide, CP_ANSI_CODEPAGE))
        return String();
    return path_real_native_w(wide);
}

bool path_native_within(const String& native, const String& folder)
{
    if (native.length == 0 || folder.length == 0 || native.length < folder.length ||
        std::memcmp(native.data, folder.data, static_cast<size_t>(folder.length)) != 0)
        return false;
    // The root holds everything; otherwise the folder's name must end
    // where a separator follows, so /mail does not hold /mailbox.
    return native.length == folder.length || folder.data[folder.length - 1] == '/' ||
           native.data[folder.length] == '/';
}

bool path_make_relative_w(String& path, String folder)
{
    return make_relative_generic<char16_t>(path, static_cast<String&&>(folder));
}

bool path_make_relative(String& path, String folder)
{
    if (!is_marked(path) && !is_marked(folder))
        return make_relative_generic<char>(path, static_cast<String&&>(folder));
    String w = to_wide(path), f = to_wide(folder);
    if (!path_make_relative_w(w, f))
        return false;
    path_to_narrow(w, path, PATH_NARROW_ASCII_OR_UTF8);
    return true;
}

namespace {

template <class C>
int list_make_relative(String& text, const String& folder, bool (*one)(String&, String))
{
    const C* p = Text<C>::p(text);
    const int n = Text<C>::n(text);
    String result, line;
    int changed = 0;
    for (int pos = 0; pos < n;) {
        int end = pos;
        while (end < n && p[end] != '\r' && p[end] != '\n')
            ++end;
        if (end < n) {
            if (end + 1 < n && (p[end + 1] == '\r' || p[end + 1] == '\n') && p[end + 1] != p[end])
                end += 2;
            else
                end += 1;
        }
        Text<C>::set(line, p + pos, end - pos);
        if (one(line, folder))
            ++changed;
        result.append(line);
        pos = end;
    }
    text.take(result);
    return changed;
}

} // namespace

int path_list_make_relative(String& text, const String& folder)
{
    return list_make_relative<char>(text, folder, path_make_relative);
}
int path_list_make_relative_w(String& text, const String& folder)
{
    return list_make_relative<char16_t>(text, folder, path_make_relative_w);
}

bool path_canonicalize_w(String& path) { return canonicalize_generic<char16_t>(path); }

bool path_canonicalize(String& path)
{
    String w = to_wide(path);
    if (!path_canonicalize_w(w))
        return false;
    path_to_narrow(w, path, PATH_NARROW_ASCII_OR_UTF8);
    return true;
}

void path_true_case_w(String& path)
{
    const int n = path.length / 2;
    if (n < 4)
        return;
    if (is_sep(path.data_w()[n - 1]))
        Text<char16_t>::set(path, path.data_w(), n - 1);
    path_canonicalize_w(path);
}

String path_short(const String& path) { return path; }
String path_short_w(const String& path) { return path; }
String path_long_w(const String& path) { return path; }

void path_common_folder_w(const Vector<String, false>& paths, String& out)
{
    out.clear();
    bool have = false;
    for (int i = 0; i < paths.count; ++i) {
        String folder = path_parent_w(*paths.at(i));
        if (folder.length == 0)
            continue;
        if (!have) {
            out.take(folder);
            have = true;
            continue;
        }
        while (!path_equals_w(out, folder)) {
            String& shorter = out.length > folder.length ? out : folder;
            if (!path_remove_filename_w(shorter)) {
                out.clear();
                return;
            }
            const int u = shorter.length / 2;
            if (u > 3 && is_sep(shorter.data_w()[u - 1]))
                Text<char16_t>::set(shorter, shorter.data_w(), u - 1);
        }
    }
}

// --- Numbers ---

int path_increment_number(String& path, int start) { return increment_number_generic<char>(path, start); }
int path_increment_number_w(String& path, int start) { return increment_number_generic<char16_t>(path, start); }

bool path_make_unique_w(String& path)
{
    bool changed = false;
    // Each step raises the number, so this ends at the first free name.
    for (int guard = 0; guard < 1000000 && exists_w(path); ++guard) {
        path_increment_number_w(path, 2);
        changed = true;
    }
    return changed;
}

bool path_make_unique(String& path)
{
    bool changed = false;
    for (int guard = 0; guard < 1000000; ++guard) {
        String w = to_wide(path);
        if (!exists_w(w))
            break;
        path_increment_number(path, 2);
        changed = true;
    }
    return changed;
}

int path_trailing_number(const char* path)
{
    if (!path)
        return 0;
    const int n = clen(path);
    int e = ext_index(path, n);
    if (e < 0)
        e = n;
    int d = e;
    while (d > 0 && path[d - 1] >= '0' && path[d - 1] <= '9')
        --d;
    return text_to_int(path + d, 0);
}

bool path_shorten_w(const String& path, String& out) { return shorten(path.data_w(), path.length / 2, out); }

} // namespace kx
