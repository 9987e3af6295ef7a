/*
 * Wraps the registry calls of the platform layer in an object that stands on one current key and
 * remembers the way back. The open variants end in open_w, which pushes the old key and its path
 * text onto two stacks kept in step; close() pops both, so a successful pushing open is matched by
 * one close(). Value reads run through query(), and the subkey and deletion helpers use the same
 * open and close pair to step down and return. Besides the return value, the thread's last error
 * carries the outcome, and some methods here read it to choose their next step. The free functions
 * at the end use short-lived objects, and two of them cache their answer for the process.
 */
#include "system/registry/kx_registry_key.h"

#include "core/runtime/kx_fatal.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "files/ops/kx_batch.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_system_info.h"
#include "system/errors/kx_errors.h"

#include <atomic>
#include <cstring>

namespace kx {

namespace {

// Holds each name in both character types, so that root_of_path can serve narrow and UTF-16 text
// from one template and pick its column by member pointer. The prefix columns must keep a
// backslash at both ends: the second pass there drops the last character.
struct RootRow {
    HKEY handle;
    const char* long_name;
    const char* short_name;
    const char* prefix;
    const char16_t* long_name_w;
    const char16_t* short_name_w;
    const char16_t* prefix_w;
    const char16_t* path_name_w; // what a path text below the root begins with; null for none
};

// Searched in this order.
constexpr RootRow k_roots[] = {
    {PF_HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM", "\\HKLM\\", u"HKEY_LOCAL_MACHINE", u"HKLM", u"\\HKLM\\",
     uR"(HKEY_LOCAL_MACHINE\)"},
    {PF_HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU", "\\HKCU\\", u"HKEY_CURRENT_USER", u"HKCU", u"\\HKCU\\",
     uR"(HKEY_CURRENT_USER\)"},
    {PF_HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR", "\\HKCR\\", u"HKEY_CLASSES_ROOT", u"HKCR", u"\\HKCR\\",
     uR"(HKEY_CLASSES_ROOT\)"},
    {PF_HKEY_USERS, "HKEY_USERS", "HKU", "\\HKU\\", u"HKEY_USERS", u"HKU", u"\\HKU\\", uR"(HKEY_USERS\)"},
    {PF_HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC", "\\HKCC\\", u"HKEY_CURRENT_CONFIG", u"HKCC",
     u"\\HKCC\\", uR"(HKEY_CURRENT_CONFIG\)"},
    {PF_HKEY_DYN_DATA, "HKEY_DYN_DATA", "HKDD", "\\HKDD\\", u"HKEY_DYN_DATA", u"HKDD", u"\\HKDD\\", nullptr},
};

// The text a path below the root begins with; null for HKEY_DYN_DATA and
// for a key that is no root.
const char16_t* root_path_name(HKEY root)
{
    // Compares handles, not names, so an ordinary key gives null, which tells open_w to extend the
    // present path text instead of starting a new one.
    for (const RootRow& r : k_roots)
        if (r.handle == root)
            return r.path_name_w;
    return nullptr;
}

// Folds A to Z only, by adding 32: 'H' (72) becomes 'h' (104). Other letters must match exactly.
char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Whether text begins with prefix (exact: is it), ignoring ASCII case.
template <class C>
bool prefix_match(const C* text, const C* prefix, size_t prefix_len, bool exact)
{
    for (size_t i = 0; i < prefix_len; ++i) {
        // The test for the terminator comes first, so a text shorter than the prefix fails here
        // and is not read past its end.
        if (!text[i] || ascii_lower(static_cast<char16_t>(text[i])) != ascii_lower(static_cast<char16_t>(prefix[i])))
            return false;
    }
    // All prefix_len characters were nonzero, so this index is at most the terminator.
    return !exact || !text[prefix_len];
}

size_t length_of(const char* s) { return std::strlen(s); }
size_t length_of(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

// The root a path text begins with, and where the key path starts in it;
// null when no prefix matches.
template <class C>
const RootRow* root_of_path(const C* text, size_t& rest, const C* RootRow::*prefix)
{
    for (const RootRow& r : k_roots) {
        // "\HKCU\Software" matches the 6 characters of "\HKCU\", so rest is 6 and the key path is
        // "Software".
        const size_t n = length_of(r.*prefix);
        if (prefix_match(text, r.*prefix, n, false)) {
            rest = n;
            return &r;
        }
    }
    // "\HKCU" alone names the root itself.
    for (const RootRow& r : k_roots) {
        // Without the closing backslash the length is 5, and the exact match keeps "\HKCUX" from
        // passing as HKCU. The rest then points at the terminator: an empty key path.
        const size_t n = length_of(r.*prefix) - 1;
        if (prefix_match(text, r.*prefix, n, true)) {
            rest = n;
            return &r;
        }
    }
    return nullptr;
}

// The box that REGKEY_SHOW_ERRORS asks for, with the thread's last error.
void error_box(uint32_t options)
{
    if ((options & REGKEY_SHOW_ERRORS) == 0)
        return;
    // The text comes from the last error, so callers must set that before they call.
    const String text = last_error_text();
    if (text.length > 0)
        batch_message_show(text.data, "Registry Error");
}

String ansi_to_wide(const char* text)
{
    String wide;
    // Null and empty text both skip the conversion and give an empty String.
    if (text && *text)
        multibyte_to_wide(text, KX_ALL, wide, 0);
    return wide;
}

// Decides which values lose their terminator in query(). REG_MULTI_SZ is not among them, so its
// closing zeros stay in the data.
bool is_text_type(uint32_t type) { return type == PF_REG_SZ || type == PF_REG_EXPAND_SZ; }

// Fails with last error 6 when there is no current key.
bool has_key(HKEY key)
{
    if (key != 0)
        return true;
    last_error_set(PF_ERROR_INVALID_HANDLE);
    return false;
}

bool result_ok(uint32_t e)
{
    // Stored even when 0, so that a success wipes the error of an earlier call.
    last_error_set(e);
    return e == 0;
}

struct Release {
    const char* number;
    const char* name;
};

constexpr Release k_word_releases[] = {
    {"7", "97"},    {"8", "98"},    {"9", "2000"},  {"10", "XP"},   {"11", "2003"},
    {"12", "2007"}, {"14", "2010"}, {"15", "2013"}, {"16", "2016"},
};

// The probes' cache words: 1 not yet known, 2 yes, 0 no.
std::atomic<int> g_remote_session{1};
std::atomic<int> g_tablet_mode{1};

} // namespace

RegistryKey::~RegistryKey() { close_all(); }

// --- Opening and closing ---

int RegistryKey::open_w(HKEY root, const char16_t* key_path, uint32_t options, uint32_t access)
{
    if (root == 0) {
        last_error_set(PF_ERROR_INVALID_PARAMETER);
        error_box(options);
        return 0;
    }
    HKEY opened = 0;
    // The call that only opens reports no disposition; this starting value makes the result 1 in
    // that case.
    uint32_t disposition = PF_REG_OPENED_EXISTING_KEY;
    // Keys are created owner-only whatever the options say: the store is
    // the user's alone, so there is no access list to widen.
    const uint32_t e = (options & REGKEY_EXISTING) ? pf_reg_open_key_w(root, key_path, access, &opened)
                                                   : pf_reg_create_key_w(root, key_path, access, &opened, &disposition);
    // A failure leaves before anything is pushed or replaced. The object still stands on its old
    // key, so the caller must not call close() after a 0.
    if (e != 0) {
        last_error_set(e);
        error_box(options);
        return 0;
    }
    // Both stacks grow together, even when there is no current key: the first open pushes 0 and
    // the path text of that moment, and the matching close() brings them back.
    if ((options & REGKEY_NO_PUSH) == 0) {
        key_stack.add(key);
        path_stack.add(path);
    }
    key = opened;
    // A predefined root restarts the text. For another key the new part is appended, which is
    // right when root is the current key, as open_sub passes it: "HKEY_CURRENT_USER\" and
    // "Software" give "HKEY_CURRENT_USER\Software\".
    if (const char16_t* name = root_path_name(root))
        path.set_w(name, KX_ALL);
    // String lengths are bytes, two for each UTF-16 unit: "Software" has 8 units and appends 16
    // bytes. A null path appends nothing.
    const size_t n = key_path ? std::char_traits<char16_t>::length(key_path) : 0;
    path.append_bytes(key_path, static_cast<int>(n * 2));
    // An empty key path, or one that ends in a backslash, already has its separator; the test
    // avoids a double one.
    if (!path.ends_with_cstr_w(u"\\"))
        path.append_bytes(u"\\", 2);
    return disposition == PF_REG_CREATED_NEW_KEY ? 2 : 1;
}

int RegistryKey::open(HKEY root, const char* key_path, uint32_t options, uint32_t access)
{
    const String wide = ansi_to_wide(key_path);
    return open_w(root, wide.data_w(), options, access);
}

int RegistryKey::open_sub(const char* name, uint32_t options, uint32_t access)
{
    // open_w would refuse a zero root too, but with last error 87; checking here reports 6 for a
    // missing current key.
    if (!has_key(key))
        return 0;
    return open(key, name, options, access);
}

int RegistryKey::open_sub_w(const char16_t* name, uint32_t access)
{
    if (!has_key(key))
        return 0;
    // With these fixed options a success has always pushed and a missing key is never created.
    // sub_is_empty and delete_key_w rely on the push for their close().
    return open_w(key, name, REGKEY_EXISTING, access);
}

int RegistryKey::open_path(const char* text, uint32_t options, uint32_t access)
{
    size_t rest = 0;
    const RootRow* r = text ? root_of_path(text, rest, &RootRow::prefix) : nullptr;
    if (!r) {
        last_error_set(PF_ERROR_BAD_PATHNAME);
        return 0;
    }
    return open(r->handle, text + rest, options, access);
}

int RegistryKey::open_path_read_w(const char16_t* text)
{
    size_t rest = 0;
    const RootRow* r = text ? root_of_path(text, rest, &RootRow::prefix_w) : nullptr;
    if (!r) {
        last_error_set(PF_ERROR_BAD_PATHNAME);
        return 0;
    }
    return open_w(r->handle, text + rest, REGKEY_EXISTING, REGKEY_ACCESS_READ);
}

void RegistryKey::close()
{
    if (key != 0)
        (void)pf_reg_close_key(key);
    key = 0;
    // The key was set to 0 first, so with an empty stack the object is left without a current key.
    if (key_stack.count > 0)
        key = key_stack.take(key_stack.count - 1);
    if (path_stack.count > 0)
        path = path_stack.take(path_stack.count - 1);
}

void RegistryKey::close_all()
{
    // Each round closes the current key and takes one entry. After a first open A and a sub-open B
    // the stack holds 0 and A: round one closes B and returns to A, round two closes A and returns
    // to 0.
    while (key_stack.count > 0)
        close();
    // A key opened without a push (REGKEY_NO_PUSH) has nothing under it on
    // the stack; the object owns it all the same.
    if (key != 0)
        close();
}

// --- Reading ---

bool RegistryKey::query(const char* name, const char16_t* wide_name, bool wide, Var& out, uint32_t options)
{
    if (!has_key(key))
        return false;
    // Values of up to 32 bytes need one registry call. A longer one answers PF_ERROR_MORE_DATA
    // with its size, and a second call reads it straight into the string.
    uint8_t small[32];
    uint32_t type = 0;
    uint32_t size = sizeof small;
    uint32_t e = wide ? pf_reg_query_value_w(key, wide_name, &type, small, &size)
                      : pf_reg_query_value_a(key, name, &type, small, &size);
    last_error_set(e);
    // Tested before the string grows, so an oversized value costs no allocation. Exactly 1,048,576
    // bytes still pass.
    if (size > REGKEY_VALUE_MAX && (e == 0 || e == PF_ERROR_MORE_DATA))
        return false;
    if (e == 0) {
        switch (type) {
        case PF_REG_SZ:
        case PF_REG_EXPAND_SZ:
        case PF_REG_BINARY:
        case PF_REG_MULTI_SZ:
            out.set_string_n(reinterpret_cast<const char*>(small), static_cast<int>(size));
            break;
        case PF_REG_DWORD:
            // A DWORD stored with another length is neither padded nor cut: the read fails.
            if (size != 4)
                return false;
            // Lowest byte first: 2C 01 00 00 is 0x12C, or 300, and four FF bytes give -1. The top
            // byte is widened to unsigned before the shift, so that it does not run into the sign
            // bit of an int.
            out.set_int(static_cast<int32_t>(small[0] | (small[1] << 8) | (small[2] << 16) |
                                             (static_cast<uint32_t>(small[3]) << 24)));
            return true;
        default:
            return false;
        }
    } else if (e == PF_ERROR_MORE_DATA) {
        String& s = out.set_string_empty();
        if (size < 1)
            return true;
        // The size goes into the next call as the room available, so the string must have that
        // length beforehand.
        s.set_length(static_cast<int>(size));
        e = wide ? pf_reg_query_value_w(key, wide_name, &type, s.data, &size)
                 : pf_reg_query_value_a(key, name, &type, s.data, &size);
        last_error_set(e);
        // If the value has grown since the first call, the second one fails and so does the read;
        // there is no further try. If it has shrunk, the length is corrected below.
        if (e != 0)
            return false;
        s.set_length(static_cast<int>(size));
    } else {
        // Other errors, such as a refused access, return false even with REGKEY_REQUIRED.
        if ((e == PF_ERROR_FILE_NOT_FOUND || e == PF_ERROR_BADKEY) && (options & REGKEY_REQUIRED)) {
            const char* app = product_info.product_name ? product_info.product_name : "";
            // The path text ends in a backslash, so the message can print the value name directly
            // after it. This is why the narrow name is passed along for wide reads too.
            const String where = path_text();
            fatal_error("The following registry key is required by %s, but is invalid or does not exist:\n\n%s%s\n\n"
                        "If you have tried moving this program to a different computer by copying files, this will "
                        "not work.  This program must be reinstalled.",
                        app, where.data ? where.data : "", name ? name : "");
        }
        return false;
    }
    // Stored text may lack a terminator (set_string passes a length without one), so one is
    // removed only where it is found.
    if (is_text_type(type) && (options & REGKEY_KEEP_TERMINATOR) == 0) {
        String& s = out.string_ref();
        if (wide) {
            // A wide terminator is two zero bytes: "AB" stored in 6 bytes comes back with 4. Only
            // one is removed.
            if (s.length >= 2 && s.data[s.length - 1] == 0 && s.data[s.length - 2] == 0)
                s.set_length(s.length - 2);
        } else if (s.length >= 1 && s.data[s.length - 1] == 0) {
            s.set_length(s.length - 1);
        }
    }
    return true;
}

bool RegistryKey::query_value(const char* name, Var& out, uint32_t options)
{
    if (options & REGKEY_WIDE) {
        const String wide = ansi_to_wide(name);
        return query(name, wide.data_w(), true, out, options);
    }
    return query(name, nullptr, false, out, options);
}

bool RegistryKey::query_default_w(Var& out) { return query("", nullptr, true, out, 0); }

String RegistryKey::get_string(const char* name, uint32_t options)
{
    // A failed read and an empty value look the same to the caller; query_value tells them apart.
    Var v;
    if (!query_value(name, v, options))
        return String();
    return v.as_string();
}

String RegistryKey::get_default_w() { return get_string("", REGKEY_WIDE); }

String RegistryKey::get_default_string_w()
{
    Var v;
    if (!query_default_w(v))
        return String();
    return v.as_string();
}

bool RegistryKey::read(HKEY root, const char* key_path, const char* value_name, uint32_t options, String& out)
{
    out.clear();
    // Only REGKEY_EXISTING is let through. REGKEY_NO_PUSH must not be, as the close() below counts
    // on a push. Without REGKEY_EXISTING, reading a missing key creates it.
    if (open(root, key_path, options & REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return false;
    out = get_string(value_name, options);
    close();
    // True means that the key opened; a value that could not be read still gives true, with out
    // empty.
    return true;
}

String RegistryKey::read_at(HKEY root, const char* text, uint32_t options)
{
    String out;
    if (!text)
        return out;
    // The last backslash parts key from value: "SOFTWARE\Microsoft\Internet Explorer\Version"
    // reads the value "Version" of the key before it. Text without a backslash names a value of
    // the root itself, and a trailing backslash leaves an empty name, the default value.
    const char* slash = std::strrchr(text, '\\');
    String key_path;
    const char* value_name = text;
    if (slash) {
        key_path.set(text, static_cast<int>(slash - text));
        value_name = slash + 1;
    }
    (void)read(root, key_path.data ? key_path.data : "", value_name, options, out);
    return out;
}

String RegistryKey::path_text() const
{
    String out;
    wide_string_to_multibyte(path, out, 0, nullptr, 0);
    return out;
}

bool RegistryKey::is_empty()
{
    if (!has_key(key))
        return false;
    uint32_t subkeys = 0, values = 0;
    // False also covers a failed query. The last error separates the cases: it is 0 when the key
    // was counted and found to hold something.
    return result_ok(pf_reg_query_info_key(key, &subkeys, &values)) && subkeys == 0 && values == 0;
}

bool RegistryKey::sub_is_empty(const char16_t* name, uint32_t view)
{
    // The mask keeps a caller from adding access rights through view.
    if (open_sub_w(name, REGKEY_ACCESS_READ | (view & (PF_KEY_WOW64_64KEY | PF_KEY_WOW64_32KEY))) == 0)
        return false;
    const bool empty = is_empty();
    // Kept across close() because delete_key_w reads it to tell a missing key from a full one.
    const uint32_t e = last_error_get();
    close();
    last_error_set(e);
    return empty;
}

// --- Enumerating ---

int RegistryKey::enum_subkeys(Container<String>& out)
{
    if (!has_key(key))
        return 0;
    char name[REGKEY_ENUM_NAME_MAX];
    int n = 0;
    uint32_t e = 0;
    // Names are appended without clearing out, and n counts only those added here.
    for (uint32_t i = 0; (e = pf_reg_enum_key_a(key, i, name, sizeof name)) == 0; ++i, ++n) {
        String s;
        s.set(name, KX_ALL);
        out.add(s);
    }
    // A failure midway keeps the names gathered so far, so only the last error shows whether the
    // list is complete.
    last_error_set(e == PF_ERROR_NO_MORE_ITEMS ? 0u : e);
    return n;
}

int RegistryKey::enum_subkeys_w(Container<String>& out)
{
    if (!has_key(key))
        return 0;
    char16_t name[REGKEY_ENUM_NAME_MAX];
    int n = 0;
    uint32_t e = 0;
    // The capacity is in units, not bytes; sizeof would claim twice the room the buffer has.
    for (uint32_t i = 0; (e = pf_reg_enum_key_w(key, i, name, REGKEY_ENUM_NAME_MAX)) == 0; ++i, ++n) {
        String s;
        s.set_w(name, KX_ALL);
        out.add(s);
    }
    last_error_set(e == PF_ERROR_NO_MORE_ITEMS ? 0u : e);
    return n;
}

int RegistryKey::enum_values_w(Container<String>& out)
{
    if (!has_key(key))
        return 0;
    char16_t name[REGKEY_ENUM_NAME_MAX];
    int n = 0;
    uint32_t e = 0;
    for (uint32_t i = 0;; ++i, ++n) {
        // Set anew each round, because the call replaces the capacity with the length of the name.
        // After "Path" the next name would otherwise have room for 4 units only.
        uint32_t length = REGKEY_ENUM_NAME_MAX;
        e = pf_reg_enum_value_w(key, i, name, &length, nullptr, nullptr, nullptr);
        if (e != 0)
            break;
        String s;
        s.set_w(name, static_cast<int>(length));
        out.add(s);
    }
    last_error_set(e == PF_ERROR_NO_MORE_ITEMS ? 0u : e);
    return n;
}

// --- Writing ---

bool RegistryKey::set_value(const char* name, uint32_t type, const void* data, uint32_t length)
{
    return has_key(key) && result_ok(pf_reg_set_value_a(key, name, type, data, length));
}

bool RegistryKey::set_value_w(const char16_t* name, uint32_t type, const void* data, uint32_t length)
{
    return has_key(key) && result_ok(pf_reg_set_value_w(key, name, type, data, length));
}

bool RegistryKey::set_string(const char* name, const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    return set_value(name, PF_REG_SZ, text, static_cast<uint32_t>(n));
}

bool RegistryKey::set_string_w(const char16_t* name, const String& text)
{
    // The length is already in bytes, so UTF-16 text passes unscaled; set_default_string_w counts
    // units and has to double them.
    return set_value_w(name, PF_REG_SZ, text.data, static_cast<uint32_t>(text.length));
}

bool RegistryKey::set_default_string_w(const char16_t* text)
{
    const size_t n = text ? std::char_traits<char16_t>::length(text) : 0;
    return set_value_w(nullptr, PF_REG_SZ, text, static_cast<uint32_t>(2 * n));
}

bool RegistryKey::set_var(const char* name, const Var& v)
{
    if (!has_key(key))
        return false;
    // A null is saved as the absence of the value. The deletion's result is ignored, so saving a
    // null where nothing was stored succeeds.
    if (v.tag == VAR_NULL) {
        (void)pf_reg_delete_value_a(key, name);
        return true;
    }
    if (v.storage == VAR_STORE_INTEGER) {
        // Only the low 32 bits are stored, lowest byte first as query() expects: -1 is written as
        // four FF bytes and read back as -1.
        const uint32_t low = static_cast<uint32_t>(v.integer);
        const uint8_t bytes[4] = {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8),
                                  static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 24)};
        return set_value(name, PF_REG_DWORD, bytes, 4);
    }
    // Values of other kinds are stored as text, so a later read delivers a string and not the
    // former type.
    String text;
    v.to_text(text);
    return set_value(name, PF_REG_SZ, text.data, static_cast<uint32_t>(text.length));
}

bool RegistryKey::set_data(const char* name, const String& data, uint32_t options)
{
    if (!has_key(key))
        return false;
    // Deleting a value that does not exist answers 2, so the result is false here, unlike a null
    // in set_var.
    if ((options & REGKEY_EMPTY_DELETES) && data.length == 0)
        return delete_value(name) == 1;
    // REGKEY_BINARY wins when REGKEY_EXPAND is set as well.
    const uint32_t type = (options & REGKEY_BINARY) ? PF_REG_BINARY : (options & REGKEY_EXPAND) ? PF_REG_EXPAND_SZ : PF_REG_SZ;
    if (options & REGKEY_WIDE) {
        String wide;
        // A failed conversion has to stop here: going on with an empty name would write to the
        // key's default value. Only the name is converted; the data must be UTF-16 already.
        if (name && *name && !multibyte_to_wide(name, KX_ALL, wide, 0))
            return false;
        return set_value_w(wide.data_w(), type, data.data, static_cast<uint32_t>(data.length));
    }
    return set_value(name, type, data.data, static_cast<uint32_t>(data.length));
}

bool RegistryKey::set_icons_visible(uint32_t v)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    return set_value("IconsVisible", PF_REG_DWORD, bytes, 4);
}

bool RegistryKey::set_edit_flags(uint32_t v)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    // Stored as binary, so query() returns these four bytes as a string and not as an integer.
    return set_value("EditFlags", PF_REG_BINARY, bytes, 4);
}

// --- Deleting ---

int RegistryKey::delete_value(const char* name)
{
    if (!has_key(key))
        return 2;
    const uint32_t e = pf_reg_delete_value_a(key, name);
    last_error_set(e);
    // The result 2 also stands for a missing current key; the last error tells the two apart.
    return e == 0 ? 1 : e == PF_ERROR_FILE_NOT_FOUND ? 2 : 3;
}

int RegistryKey::delete_key_w(const char16_t* name, uint32_t options, uint32_t view)
{
    if (key == 0) {
        last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 2;
    }
    // An empty path opens the key itself, so with an empty name the recursion below would go
    // through the current key's own children.
    if (!name || !*name) {
        last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 5;
    }
    view &= PF_KEY_WOW64_64KEY | PF_KEY_WOW64_32KEY;
    if ((options & REGKEY_ONLY_IF_EMPTY) == 0) {
        // The subkeys first; a failure on the way shows in the deletion of
        // the key itself.
        if (open_sub_w(name, REGKEY_ACCESS_DELETE | view) != 0) {
            // The subkey is now current, so the children's names are relative to it. For A with B
            // below it and C below that, C goes first, then B, then A. All names are gathered
            // before the first deletion, since deleting shifts the indexes an enumeration runs on.
            Vector<String> children;
            enum_subkeys_w(children);
            // The children are deleted without REGKEY_SHOW_ERRORS, so a failure deep down raises
            // at most one box, from the outermost call.
            for (int i = 0; i < children.count; ++i)
                (void)delete_key_w(children.get(i)->data_w(), options & ~REGKEY_SHOW_ERRORS, view);
            close();
        }
    } else if (!sub_is_empty(name, view)) {
        // A key that is not there is reported as missing below, not as full.
        if (last_error_get() != PF_ERROR_FILE_NOT_FOUND) {
            // Also reached when the key could not be examined: the deletion goes ahead only for a
            // key seen to be empty or reported missing.
            last_error_set(PF_ERROR_DIR_NOT_EMPTY);
            return 4;
        }
    }
    const uint32_t e = pf_reg_delete_key_w(key, name, view);
    last_error_set(e);
    if (e == 0)
        return 1;
    // Returns before error_box, so deleting a key that is already gone stays silent even with
    // REGKEY_SHOW_ERRORS.
    if (e == PF_ERROR_FILE_NOT_FOUND)
        return 2;
    error_box(options);
    return 3;
}

int RegistryKey::delete_sub_at(HKEY root, const char* key_path, const char* name, uint32_t options, uint32_t view)
{
    const String wide_path = ansi_to_wide(key_path);
    const String wide_name = ansi_to_wide(name);
    view &= PF_KEY_WOW64_64KEY | PF_KEY_WOW64_32KEY;
    // Whatever keeps the parent from opening is reported as 2; the last error holds the reason.
    if (open_w(root, wide_path.data_w(), REGKEY_EXISTING, REGKEY_ACCESS_DELETE | view) == 0)
        return 2;
    const int result = delete_key_w(wide_name.data_w(), options, view);
    close();
    return result;
}

// The shell verb that the document editor registers.
int RegistryKey::delete_editor_verb() { return delete_key_w(u"Open with Folvane", 0, 0); }

// --- Serializer ---

bool RegistryKey::value(const char* name, Var& v)
{
    if (saving)
        return set_var(name, v);
    // A missing value returns false and leaves v untouched, so a default placed there beforehand
    // survives loading.
    return query_value(name, v, 0);
}

bool RegistryKey::end_group()
{
    // Undoes the push of begin_group. After a begin_group that failed there is none, and this call
    // would leave the enclosing group instead.
    close();
    return true;
}

bool RegistryKey::begin_group(const char* name)
{
    // Saving creates a missing group; loading reports it as false and leaves the registry as it
    // was.
    if (saving)
        return open_sub(name, 0, REGKEY_ACCESS_WRITE) != 0;
    return open_sub(name, REGKEY_EXISTING, REGKEY_ACCESS_READ) != 0;
}

// --- Probes ---
//
// Each reads an existing key only: a probe never creates keys in the
// user's registry.

String ie_version()
{
    RegistryKey r;
    return r.read_at(PF_HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Internet Explorer\Version)", REGKEY_EXISTING);
}

String word_version(String* release)
{
    RegistryKey r;
    String number = r.read_at(PF_HKEY_CLASSES_ROOT, R"(Word.Application\CurVer\)", REGKEY_EXISTING);
    // Keeps what follows the last dot: "Word.Application.16" becomes "16".
    number.remove_through_last_char('.');
    if (release) {
        // A number without a row leaves release as the caller passed it.
        for (const Release& row : k_word_releases) {
            if (number.equals_cstr(row.number)) {
                release->set(row.name, KX_ALL);
                break;
            }
        }
    }
    return number;
}

bool is_remote_session()
{
    // Two threads may both find 1 and both probe; each stores its own answer. No other data
    // depends on this word, so relaxed order is enough.
    int known = g_remote_session.load(std::memory_order_relaxed);
    if (known == 1) {
        // Linux has no session numbers to compare with the console's, so the
        // session's own word is all there is.
        known = pf_remote_session() ? 2 : 0;
        g_remote_session.store(known, std::memory_order_relaxed);
    }
    return known == 2;
}

bool is_tablet_mode()
{
    int known = g_tablet_mode.load(std::memory_order_relaxed);
    if (known == 1) {
        RegistryKey r;
        Var v;
        // A missing key, a missing value and a false value all become 0. The answer is then kept,
        // so a later change of the value goes unnoticed until the process restarts.
        known = r.open(PF_HKEY_CURRENT_USER, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\ImmersiveShell)",
                       REGKEY_EXISTING, REGKEY_ACCESS_READ) != 0 &&
                        r.query_value("TabletMode", v, 0) && v.as_bool()
                    ? 2
                    : 0;
        g_tablet_mode.store(known, std::memory_order_relaxed);
    }
    return known == 2;
}

} // namespace kx
