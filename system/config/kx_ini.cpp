/*
 * Reads and writes INI values through the platform's profile calls, and separately parses a whole
 * INI text into hash tables of sections and keys. The 8-bit functions widen their texts from the
 * ANSI code page, call the UTF-16 cores and narrow what they read; the typed helpers build on
 * these. Two encodings of '%' and two hex digits carry characters that a plain value could lose.
 * The parser reads the file directly, not through the profile calls, so loading flushes their
 * pending writes first.
 */
#include "system/config/kx_ini.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/registry/pf_profile.h"

#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

// Values are read into a buffer of this many UTF-16 units; a longer value
// comes back cut to one unit less.
constexpr uint32_t k_read_units = 4096;

// The default that tells an absent key from one with an empty value: no
// value a program writes is likely to be these eight units.
constexpr char16_t k_absent[] = {0x00C5, 0x009C, 0x00E4, 0x00F7, 0x00B8, 0x0087, 0x00B1, 0x00DB, 0};
// Units of k_absent without its closing zero; the two must change together, or an absent key would
// pass for a real value.
constexpr int k_absent_units = 8;

const char16_t k_empty_w[] = {0};
const char16_t k_win_ini[] = u"WIN.INI";

// A UTF-16 String's text as a zero-terminated pointer; the empty text for
// an empty String.
const char16_t* text_w(const String& s) { return s.data ? s.data_w() : k_empty_w; }

bool empty_w(const char16_t* s) { return !s || !*s; }

String wide_of(const char* s)
{
    String w;
    if (s && *s)
        multibyte_to_wide(s, KX_ALL, w, CP_ANSI_CODEPAGE);
    return w;
}

// Unlike wide_of, this takes the narrow path form, in which a leading '|' marks UTF-8; other paths
// are read in the ANSI code page.
String path_wide_of(const char* file)
{
    String w;
    if (file && *file) {
        String narrow;
        narrow.set(file, KX_ALL);
        path_to_wide(narrow, w, CP_ANSI_CODEPAGE);
    }
    return w;
}

// Characters the ANSI code page lacks become '?', so the 8-bit readers can lose text that the
// UTF-16 ones return.
String narrow_of(const String& wide)
{
    String out;
    wide_string_to_multibyte(wide, out, CP_ANSI_CODEPAGE, "?", 0);
    return out;
}

const char16_t* file_or_win_ini(const char16_t* file) { return empty_w(file) ? k_win_ini : file; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Valid only for characters is_hex accepts. Digits sort below letters in ASCII, and setting bit
// 0x20 folds the case: 'B' (0x42) becomes 'b' (0x62), which gives 1 + 10 = 11.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool is_ini_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims space, tab, CR and LF at both ends of [b, e).
void trim_range(const char* p, int& b, int& e)
{
    while (b < e && is_ini_blank(p[b]))
        ++b;
    while (e > b && is_ini_blank(p[e - 1]))
        --e;
}

// Folds ASCII letters only, so names that differ in the case of an accented letter stay different.
// A null s comes with n = 0.
String lowered(const char* s, int n)
{
    String out;
    out.set(s, n);
    out.to_lower_ascii();
    return out;
}

} // namespace

// --- UTF-16 cores ---

String ini_read_string_w(const char16_t* section, const char16_t* key, const char16_t* default_value,
                         const char16_t* file)
{
    String out;
    if (empty_w(section))
        return out;
    if (empty_w(key)) {
        out.set_w(default_value, KX_ALL);
        return out;
    }
    // String lengths are in bytes, so 4096 units need 8192. The call returns the units it copied
    // without the closing zero, and the String is then cut to twice that.
    char16_t* buf = reinterpret_cast<char16_t*>(out.set_length(static_cast<int>(k_read_units * 2)));
    const uint32_t n = pf_get_private_profile_string_w(section, key, default_value ? default_value : k_empty_w, buf,
                                                       k_read_units, file_or_win_ini(file));
    out.set_length(static_cast<int>(n * 2));
    return out;
}

bool ini_read_raw_w(String* out, const char16_t* section, const char16_t* key, const char16_t* file)
{
    if (empty_w(section) || empty_w(key))
        return false;
    String text = ini_read_string_w(section, key, k_absent, file);
    // The default came back, so the key isn't there. A key with an empty value yields an empty
    // text instead and counts as found.
    if (text.equals_bytes_w(k_absent, k_absent_units))
        return false;
    if (out)
        out->take(text);
    return true;
}

int ini_read_int_w(const char16_t* section, const char16_t* key, int default_value, const char16_t* file)
{
    if (empty_w(key))
        return default_value;
    return static_cast<int>(pf_get_private_profile_int_w(section ? section : k_empty_w, key, default_value,
                                                         file_or_win_ini(file)));
}

// A null value deletes the key. A null key is turned into the empty text, because in the Windows
// profile call a null key deletes the whole section.
bool ini_write_string_w(const char16_t* section, const char16_t* key, const char16_t* value, const char16_t* file)
{
    return pf_write_private_profile_string_w(section ? section : k_empty_w, key ? key : k_empty_w, value,
                                             file_or_win_ini(file));
}

// With section, key and value all null, the Windows profile call writes its cached changes out.
// load_w depends on this, as it reads the file directly.
void ini_flush(const char16_t* path)
{
    (void)pf_write_private_profile_string_w(nullptr, nullptr, nullptr, path);
}

namespace {

// The most units ini_read_raw_whole reads: a larger value is cut there.
constexpr uint32_t k_whole_units_max = 1u << 24;

// Doubles the buffer until the value fits: a 5000-unit value fills the first one with 4095 units,
// 4095 + 1 >= 4096 asks for another round, and 8192 units then hold it. A value of exactly 4095
// units also takes a second round, since a full buffer doesn't tell a fit from a cut.
bool read_raw_whole_w(String* out, const char16_t* section, const char16_t* key, const char16_t* file)
{
    if (empty_w(section) || empty_w(key))
        return false;
    for (uint32_t size = k_read_units;; size *= 2) {
        String text;
        auto* buf = reinterpret_cast<char16_t*>(text.set_length(static_cast<int>(size * 2)));
        const uint32_t n = pf_get_private_profile_string_w(section, key, k_absent, buf, size, file_or_win_ini(file));
        // A value that filled the buffer may have been cut: read again with
        // twice the room.
        if (n + 1 >= size && size < k_whole_units_max)
            continue;
        text.set_length(static_cast<int>(n * 2));
        if (text.equals_bytes_w(k_absent, k_absent_units))
            return false;
        if (out)
            out->take(text);
        return true;
    }
}

} // namespace

// --- 8-bit value operations ---

String ini_read_string(const char* section, const char* key, const char* default_value, const char* file)
{
    // The widened texts are kept in locals because text_w only points into them; they have to
    // outlive the call.
    const String s = wide_of(section), k = wide_of(key), d = wide_of(default_value), f = path_wide_of(file);
    return narrow_of(ini_read_string_w(text_w(s), text_w(k), text_w(d), text_w(f)));
}

bool ini_read_raw(String* out, const char* section, const char* key, const char* file)
{
    const String s = wide_of(section), k = wide_of(key), f = path_wide_of(file);
    String text;
    if (!ini_read_raw_w(&text, text_w(s), text_w(k), text_w(f)))
        return false;
    if (out)
        *out = narrow_of(text);
    return true;
}

bool ini_read_raw_whole(String* out, const char* section, const char* key, const char* file)
{
    const String s = wide_of(section), k = wide_of(key), f = path_wide_of(file);
    String text;
    if (!read_raw_whole_w(&text, text_w(s), text_w(k), text_w(f)))
        return false;
    if (out)
        *out = narrow_of(text);
    return true;
}

bool ini_read_escaped(String* out, const char* section, const char* key, const char* file)
{
    String text;
    if (!ini_read_raw(&text, section, key, file))
        return false;
    ini_value_unescape(text);
    if (out)
        out->take(text);
    return true;
}

int ini_read_int(const char* section, const char* key, int default_value, const char* file)
{
    const String s = wide_of(section), k = wide_of(key), f = path_wide_of(file);
    return ini_read_int_w(text_w(s), text_w(k), default_value, text_w(f));
}

bool ini_read_bool(const char* section, const char* key, bool default_value, const char* file)
{
    // The default travels as text, so an absent key gives it back. A stored text other than "1" is
    // false even when the default is true.
    return ini_read_string(section, key, default_value ? "1" : "0", file).equals_cstr("1");
}

double ini_read_number(const char* section, const char* key, double default_value, const char* file)
{
    String text;
    // An empty value gives the default, like an absent key; any other text goes to the number
    // parser without that fallback.
    if (!ini_read_raw(&text, section, key, file) || text.length == 0)
        return default_value;
    return text.parse_number_at(0);
}

DateTime ini_read_date(const char* section, const char* key, const DateTime& default_value, const char* file)
{
    String text;
    DateTime d;
    if (!ini_read_raw(&text, section, key, file) || !text.data || !d.parse(text.data))
        return default_value;
    return d;
}

bool ini_write_string(const char* section, const char* key, const char* value, const char* file)
{
    const String s = wide_of(section), k = wide_of(key), f = path_wide_of(file);
    // Null has to be passed on as null: wide_of would make it an empty text, and the key would be
    // emptied instead of deleted.
    if (!value)
        return ini_write_string_w(text_w(s), text_w(k), nullptr, text_w(f));
    const String v = wide_of(value);
    return ini_write_string_w(text_w(s), text_w(k), text_w(v), text_w(f));
}

bool ini_write_strings(const char* section, const char* const* keys, const char* const* values, size_t count,
                       const char* file)
{
    const String s = wide_of(section), f = path_wide_of(file);
    std::vector<String> wide;
    // k and v collect pointers into the Strings of wide, so wide must not reallocate meanwhile.
    // Each key adds one String or two, hence the room for count * 2: three keys, one with a null
    // value, use 5 of 6.
    wide.reserve(count * 2);
    std::vector<const char16_t*> k(count), v(count);
    for (size_t i = 0; i < count; ++i) {
        wide.push_back(wide_of(keys[i]));
        k[i] = text_w(wide.back());
        if (values[i]) {
            wide.push_back(wide_of(values[i]));
            v[i] = text_w(wide.back());
        } else {
            v[i] = nullptr;
        }
    }
    return pf_write_private_profile_strings_w(section ? text_w(s) : k_empty_w, k.data(), v.data(), count,
                                              file_or_win_ini(text_w(f)));
}

bool ini_write_escaped(const char* section, const char* key, const char* value, const char* file)
{
    if (!value)
        return ini_write_string(section, key, nullptr, file);
    String text;
    text.set(value, KX_ALL);
    // Decided before escaping: afterwards a leading tab would be "%09" and no longer look blank.
    const bool quote = text.length > 0 && (is_ini_blank(text.data[0]) || is_ini_blank(text.data[text.length - 1]));
    ini_value_escape(text);
    // Added after escaping, so these quotes stay plain while one inside the value is already
    // "%22". A space followed by 5% is stored as " 5%25", quotes included.
    if (quote) {
        String quoted;
        quoted.append_bytes("\"", 1);
        quoted.append(text);
        quoted.append_bytes("\"", 1);
        text.take(quoted);
    }
    return ini_write_string(section, key, text.data ? text.data : "", file);
}

bool ini_write_int(const char* section, const char* key, int value, const char* file)
{
    const String text = String::from_format("%d", value);
    return ini_write_string(section, key, text.data, file);
}

bool ini_write_bool(const char* section, const char* key, bool value, const char* file)
{
    return ini_write_string(section, key, value ? "1" : "0", file);
}

bool ini_delete_key(const char* section, const char* key, const char* file)
{
    return ini_write_string(section, key, nullptr, file);
}

int ini_add_int(int delta, const char* section, const char* key, int default_value, const char* file)
{
    // Added as unsigned, where overflow wraps: 2147483647 plus 1 gives -2147483648. The sum is
    // returned whether or not the write below succeeds.
    const int value = static_cast<int>(static_cast<uint32_t>(ini_read_int(section, key, default_value, file)) +
                                       static_cast<uint32_t>(delta));
    ini_write_int(section, key, value, file);
    return value;
}

int ini_increment_int(const char* section, const char* key, int default_value, const char* file)
{
    return ini_add_int(1, section, key, default_value, file);
}

int ini_decrement_int(const char* section, const char* key, int default_value, const char* file)
{
    return ini_add_int(-1, section, key, default_value, file);
}

// --- Escaping ---

void ini_value_escape(String& s)
{
    static const char digits[] = "0123456789ABCDEF";
    // Counting first leaves a text without such characters untouched and gives the exact size for
    // the others, as each escape turns one byte into three: "a%b" becomes "a%25b", 3 + 2 * 1 = 5.
    int need = 0;
    for (int i = 0; i < s.length; ++i) {
        const auto c = static_cast<unsigned char>(s.data[i]);
        if (c < 32 || c == '%' || c == '"' || c == '\'')
            ++need;
    }
    if (need == 0)
        return;
    String out;
    char* d = out.set_length(s.length + 2 * need);
    for (int i = 0; i < s.length; ++i) {
        const auto c = static_cast<unsigned char>(s.data[i]);
        if (c < 32 || c == '%' || c == '"' || c == '\'') {
            *d++ = '%';
            *d++ = digits[c >> 4];
            *d++ = digits[c & 15];
        } else {
            *d++ = static_cast<char>(c);
        }
    }
    s.take(out);
}

void ini_value_unescape(String& s)
{
    if (!s.contains_char('%'))
        return;
    String out;
    char* d = out.set_length(s.length);
    int n = 0;
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        // A '%' without two hex digits after it is kept, as in "100%". Decoded characters are not
        // looked at again: "%2541" gives "%41", not "A".
        if (c == '%' && i + 2 < s.length && is_hex(s.data[i + 1]) && is_hex(s.data[i + 2])) {
            d[n++] = static_cast<char>(hex_value(s.data[i + 1]) << 4 | hex_value(s.data[i + 2]));
            i += 2;
        } else {
            d[n++] = c;
        }
    }
    out.set_length(n);
    s.take(out);
}

// Turns the text into UTF-8 and escapes each byte outside printable ASCII, the space included. The
// result is plain ASCII, which the ANSI conversion doesn't alter, and has no blanks at its ends
// that could be trimmed.
void ini_value_from_utf16(const char16_t* text, int units, String& out)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string utf8;
    for (int i = 0; text && i < units; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form; it is stored as the
            // replacement character and reads back as that.
            c = 0xFFFD;
        }
        utf8_append(utf8, c);
    }
    std::string ascii;
    ascii.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 33 || c > 126 || c == '%' || c == '"' || c == '\'') {
            ascii += '%';
            ascii += digits[c >> 4];
            ascii += digits[c & 15];
        } else {
            ascii += static_cast<char>(c);
        }
    }
    out.set(ascii.data(), static_cast<int>(ascii.size()));
}

// Reverses ini_value_from_utf16 but also takes values stored in other ways: unescaped bytes that
// are not valid UTF-8, such as 0xE9 alone, are read in the ANSI code page.
void ini_value_to_utf16(const String& stored, String& out)
{
    String bytes(stored);
    ini_value_unescape(bytes);
    const int n = bytes.length;
    if (n < 1) {
        out.clear();
        return;
    }
    if (utf8_valid(bytes.data, static_cast<size_t>(n))) {
        const std::u16string w = utf16_of_utf8(bytes);
        out.set_w(w.data(), static_cast<int>(w.size()));
        return;
    }
    if (!multibyte_to_wide(bytes.data, n, out, CP_ANSI_CODEPAGE))
        out.clear();
}

// --- The parsed INI text ---

void INI_Section::set(const String& key, const String& value)
{
    if (buckets.count == 0)
        init(hash_chains_for(50));
    // set and get fold the key by the same flag, so it has to be settled before the first key:
    // keys with capitals stored unfolded would be missed by a folded lookup.
    if (keep_key_case) {
        HashTable<String, String>::set(key, value);
        return;
    }
    HashTable<String, String>::set(lowered(key.data, key.length), value);
}

bool INI_Section::get(const char* key, String* out) const
{
    String k;
    k.set(key, KX_ALL);
    if (!keep_key_case)
        k.to_lower_ascii();
    const String* v = find_value(k);
    if (!v)
        return false;
    if (out)
        *out = *v;
    return true;
}

INI_Section* INI_File::section_find(const char* name) const
{
    return find_value(lowered(name, name ? static_cast<int>(std::strlen(name)) : 0));
}

INI_Section* INI_File::section_add(const char* name)
{
    return section_add_folded(lowered(name, name ? static_cast<int>(std::strlen(name)) : 0));
}

// The name must already be lowercase, because section_find looks up folded names only. An existing
// section is returned as it is, so a header that occurs twice in a text adds to one section.
INI_Section* INI_File::section_add_folded(const String& name)
{
    if (buckets.count == 0)
        init(26);
    if (INI_Section* s = find_value(name))
        return s;
    BucketT* b = find_or_insert(name);
    if (!b)
        return nullptr;
    // Copied only when the section is created; a later change of the file's flag doesn't reach it.
    b->value.keep_key_case = keep_key_case;
    b->value.init(hash_chains_for(50));
    return &b->value;
}

bool INI_File::get(const char* section, const char* key, String* out) const
{
    const INI_Section* s = section_find(section);
    return s && s->get(key, out);
}

// Goes through the text line by line, with section holding the target of the keys. Lines before
// the first header, lines without '=' and lines with an empty key are skipped.
bool INI_File::parse(const String& text, int flags)
{
    init(63);
    const char* t = text.data;
    const int n = text.length;
    int pos = n >= 3 && std::memcmp(t, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    INI_Section* section = nullptr;
    while (pos < n) {
        const int end = text.find_next_line(pos, 64 | 128);
        int next = text.find_next_line(pos, 128);
        if (next <= pos)
            next = n;
        // Only a '[' in the first column opens a section; an indented one is handled as an
        // ordinary line.
        if (t[pos] == '[') {
            // The name runs to the next ']' of the text; without one the
            // parse ends here.
            const char* close = static_cast<const char*>(std::memchr(t + pos + 1, ']', static_cast<size_t>(n - pos - 1)));
            if (!close)
                break;
            int b = pos + 1, e = static_cast<int>(close - t);
            trim_range(t, b, e);
            section = section_add_folded(lowered(t + b, e - b));
            pos = next;
            continue;
        }
        if (section) {
            int b = pos, e = end;
            trim_range(t, b, e);
            // The first '=' splits the line, so a value may contain more of them. The key is
            // trimmed at both ends, the value only at its end: "a = b " gives the key "a" and the
            // value " b".
            const char* eq = static_cast<const char*>(std::memchr(t + b, '=', static_cast<size_t>(e - b)));
            if (eq) {
                int nb = b, ne = static_cast<int>(eq - t);
                trim_range(t, nb, ne);
                if (ne > nb) {
                    String key;
                    key.set(t + nb, ne - nb);
                    String value;
                    value.set(eq + 1, static_cast<int>(t + e - (eq + 1)));
                    if (flags & DECODE_ESCAPES)
                        ini_value_unescape(value);
                    section->set(key, value);
                }
            }
        }
        pos = next;
    }
    return count > 0;
}

bool INI_File::load(const char* path, int flags)
{
    const String w = path_wide_of(path);
    return load_w(text_w(w), flags);
}

bool INI_File::load_w(const char16_t* path, int flags)
{
    String p;
    p.set_w(path, KX_ALL);
    path_add_extension_w(p, u".ini");
    ini_flush(text_w(p));
    String text;
    int e = file_read_string_w(text_w(p), text);
    if (e != 0) {
        String absolute = p;
        path_absolute_from_app_w(absolute);
        // A second read makes sense only if resolving against the program's location changed the
        // path.
        if (!absolute.equals_w(p))
            e = file_read_string_w(text_w(absolute), text);
    }
    if (e != 0) {
        clear();
        return false;
    }
    if ((flags & EMPTY_FAILS) && text.length == 0)
        return false;
    // The result of parse is not used: a text without any section still counts as loaded.
    parse(text, flags);
    return true;
}

} // namespace kx
