// The Serializer base: path walking, the group path stack and the typed
// exchanges built on value.

#include "core/values/kx_serializer.h"

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "core/values/kx_var.h"

#include <cstring>

namespace kx {

// Walks the path one byte at a time and calls begin_group at each separator, starting from the
// current group unless the path begins with the separator. With the default separator, "\a\b\c"
// goes to the root, enters a, then b, and leaves c unentered for the caller to use as a value
// name. A failure part way does not undo the groups already entered.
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
        // An empty component, as between two separators in a row, is still passed on, as "" and
        // never as a null pointer.
        if (!begin_group(component.data ? component.data : ""))
            return false;
        component.clear();
    }
    return true;
}

// While this default stands, path_enter fails for an empty path and for one that begins with the
// separator.
bool Serializer::to_root() { return false; }

bool Serializer::value_utf16(const char* name, Var& v) { return value(name, v); }

// True, because false would tell a saving caller that its group was not stored.
bool Serializer::end_group() { return true; }

bool Serializer::remove_value(const char*) { return false; }

// While this default stands, path_enter fails at the first component that a separator closes; a
// path such as "a" still succeeds, since it enters nothing.
bool Serializer::begin_group(const char*) { return false; }

void Serializer::clear_group() {}

// One group_pop undoes one push only when the name holds no separator: pushing "x\y" onto "a"
// gives "a\x\y", and a pop then leaves "a\x".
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

// The separator goes together with the name after it: "a\b\c" becomes "a\b", and "a" becomes
// empty.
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
    // Loading goes into a local Var first, so the early return leaves s untouched. The other typed
    // exchanges that load through a Var follow the same pattern.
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
        // The escaping is done on a copy, so saving does not alter the caller's value.
        Var copy;
        copy.set_string(v.text).escape_controls();
        return value(name, copy);
    }
    // Only a value that was loaded is unescaped: the caller's default is
    // plain text.
    if (!value(name, v))
        return false;
    // The tag is tested again after loading, since the stored value may be of another kind than
    // the one v held before.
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
    // Returning here also keeps a default text in s from being unescaped, which would change any
    // escape-like sequence in it.
    if (!exchange_string("Attachments", s))
        return false;
    s.unescape_hex();
    return true;
}

bool Serializer::exchange_wide_string(const char* name, String& wide)
{
    if (saving) {
        String utf8;
        // The conversion comes before the store, so when it fails nothing is written under the
        // name.
        if (!wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, "?", 0))
            return false;
        return exchange_string(name, utf8);
    }
    String utf8;
    if (!exchange_string(name, utf8))
        return false;
    return string_to_wide(utf8, wide, CP_UTF8_CODEPAGE);
}

// ---------------------------------------------------------------------------
// Forced directions and flat tables

bool Serializer::save_int(const char* name, int value)
{
    // The flag is put back whatever exchange_int answers, so a failed store does not leave the
    // serializer in the wrong direction.
    const uint8_t was = saving;
    saving = 1;
    const bool ok = exchange_int(name, value);
    saving = was;
    return ok;
}

bool Serializer::load_int(const char* name, int& value)
{
    const uint8_t was = saving;
    saving = 0;
    const bool ok = exchange_int(name, value);
    saving = was;
    return ok;
}

namespace {

// A stored count as a loader takes it: missing or negative is 0, and no
// more than a record can hold.
int count_loaded(Serializer& s, const String& name)
{
    // Stays 0 when the name is absent, because load_int changes its argument only on success.
    int count = 0;
    (void)s.load_int(name.data, count);
    if (count < 0)
        return 0;
    // The limit itself is first brought into 0 to SERIALIZER_MAX_COUNT. With count_limit 200 a
    // stored count of 500 gives 200; with the default limit a count of 5000000 gives 1000000.
    const int limit = s.count_limit < 0 ? 0 : s.count_limit > SERIALIZER_MAX_COUNT ? SERIALIZER_MAX_COUNT : s.count_limit;
    return count > limit ? limit : count;
}

String count_name(const char* base)
{
    String n = String::from_cstr(base);
    n.append_cstr("Count");
    return n;
}

// out = base, middle and the decimal i: the names of a table's entries,
// built without the formatter since a large table asks for hundreds of
// thousands of them.
void indexed_name(String& out, const char* base, const char* middle, int i)
{
    // Base and middle take at most 280 bytes here and an int has at most 10 digits, so 290 bytes
    // are the most used. No terminator is needed, since set is given the length.
    char buf[300];
    const size_t b = std::strlen(base), m = std::strlen(middle);
    if (b + m > 280) {
        out.format("%s%s%d", base, middle, i);
        return;
    }
    std::memcpy(buf, base, b);
    std::memcpy(buf + b, middle, m);
    char digits[12];
    int n = 0;
    unsigned u = static_cast<unsigned>(i < 0 ? 0 : i);
    // Digits come out lowest first and are reversed below: 407 is collected as 7, 0, 4. The do
    // loop runs once even for 0, so the first entry gets its "0".
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    char* q = buf + b + m;
    for (int k = 0; k < n; ++k)
        q[k] = digits[n - 1 - k];
    out.set(buf, static_cast<int>(b + m) + n);
}

} // namespace

// Key and data of an entry are tied together only by their shared index, so both directions must
// count the same way from 0.
bool Serializer::exchange_text_int_table(const char* name, HashTable<int, String>& table, int flags)
{
    if (!name || !*name)
        return false;
    const bool keys_only = (flags & 1) != 0;
    const String count_key = count_name(name);
    String key_name, data_name;
    if (!saving) {
        const int count = count_loaded(*this, count_key);
        // The count has already been limited, so a damaged one cannot ask for an oversized table.
        // With flag 2 the existing entries stay, and the table is set up only if it has no buckets
        // yet.
        if (!(flags & 2))
            table.init(hash_chains_for(count));
        else if (table.buckets.count < 1)
            table.init(hash_chains_for(count));
        for (int i = 0; i < count; ++i) {
            indexed_name(key_name, name, "_key", i);
            Var v;
            String key;
            if (value(key_name.data, v))
                v.to_text(key);
            // A key that occurs twice leads to the same entry, so the later data value replaces
            // the earlier one.
            auto* b = table.find_or_insert(key);
            if (!b || keys_only)
                continue;
            indexed_name(data_name, name, "_data", i);
            (void)load_int(data_name.data, b->value);
        }
        return true;
    }
    if (!save_int(count_key.data, table.count))
        return false;
    int i = 0;
    for (auto* b = table.oldest; b; b = b->next, ++i) {
        indexed_name(key_name, name, "_key", i);
        // exchange_string takes a reference it may write to, so it gets a copy and the key inside
        // the table stays as it was hashed.
        String key(b->key);
        if (!exchange_string(key_name.data, key))
            return false;
        if (keys_only)
            continue;
        indexed_name(data_name, name, "_data", i);
        if (!save_int(data_name.data, b->value))
            return false;
    }
    return true;
}

// Saving a shorter list does not remove the higher positions of an earlier save; loading ignores
// them because it stops at the count.
bool Serializer::exchange_string_vector(const char* name, Vector<String, false>& list)
{
    if (!name || !*name)
        return false;
    const String count_key = count_name(name);
    String item;
    if (!saving) {
        const int count = count_loaded(*this, count_key);
        list.clear();
        for (int i = 0; i < count; ++i) {
            indexed_name(item, name, "", i);
            String text;
            (void)exchange_string(item.data, text);
            list.add(text);
        }
        return true;
    }
    if (!save_int(count_key.data, list.count))
        return false;
    for (int i = 0; i < list.count; ++i) {
        indexed_name(item, name, "", i);
        if (!exchange_string(item.data, *list.at(i)))
            return false;
    }
    return true;
}

// The names are "UndeletedCount", "Undeleted_key0", "Undeleted_data0" and so on. The dates go
// through value directly, as a Var holding a date/time, where exchange_text_int_table uses
// save_int and load_int.
bool Serializer::exchange_uid_table(HashTable<DateTime, String>& table)
{
    static const char name[] = "Undeleted";
    const String count_key = count_name(name);
    String key_name, data_name;
    if (!saving) {
        const int count = count_loaded(*this, count_key);
        table.init(hash_chains_for(count));
        for (int i = 0; i < count; ++i) {
            indexed_name(key_name, name, "_key", i);
            Var v;
            String key;
            if (value(key_name.data, v))
                v.to_text(key);
            auto* b = table.find_or_insert(key);
            if (!b)
                continue;
            indexed_name(data_name, name, "_data", i);
            Var when;
            // When the date is missing the entry is still kept, with the value find_or_insert gave
            // it, so the UID remains known.
            if (value(data_name.data, when))
                b->value = when.as_datetime();
        }
        return true;
    }
    if (!save_int(count_key.data, table.count))
        return false;
    int i = 0;
    for (auto* b = table.oldest; b; b = b->next, ++i) {
        indexed_name(key_name, name, "_key", i);
        String key(b->key);
        if (!exchange_string(key_name.data, key))
            return false;
        indexed_name(data_name, name, "_data", i);
        Var when;
        when.set_datetime(b->value);
        if (!value(data_name.data, when))
            return false;
    }
    return true;
}

bool Serializer::exchange_quarantine_time(DateTime& time)
{
    Var v;
    if (saving) {
        v.set_datetime(time);
        return value("QuarantineTime", v);
    }
    // Returns before the conversion, so an absent name does not overwrite time with the date of an
    // empty Var.
    if (!value("QuarantineTime", v))
        return false;
    time = v.as_datetime();
    return true;
}

} // namespace kx
