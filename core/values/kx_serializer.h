#pragma once
// Serializer: the one interface through which windows, panes, dialogs,
// controls and settings objects save and load their state. An object calls
// the same operations with the same names in both directions; the saving
// flag decides whether they store values or load them. Values travel as
// Vars; groups nest under names and form a path.
//
// The record store, the XML document, the INI-file serializer and the
// registry key implement it; a NameValueList carries one too.
//
// Loading an absent name answers false and leaves the caller's variable as
// it was, so callers keep their defaults.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Var;
class DateTime;
template <class V, class K>
class HashTable;
template <class T, bool Plain>
class Vector;

// The most entries a stored count may make a loader read: a record of the
// record store holds no more values than this, so a larger count (a damaged
// or hostile file) is cut to it instead of running a loop for billions of
// absent names.
constexpr int SERIALIZER_MAX_COUNT = 1000000;

class Serializer {
public:
    String path;           // the group names joined by the separator; empty at the root
    uint8_t saving = 0;    // set: the operations store values; clear: they load them
    char separator = '\\'; // between the groups of the path
    // The most entries a loaded count may make a table or list read
    // (count_loaded): a loader that knows how many values its level holds
    // may lower it, since no table has more entries than that.
    int count_limit = SERIALIZER_MAX_COUNT;

    Serializer() = default;
    virtual ~Serializer() = default;

    // Enters the groups that a path names, each through begin_group: the
    // text after the last separator is not entered ("a\b" enters a,
    // "a\b\" enters a and b). A null path fails; an empty path is to_root;
    // a path that begins with the separator first goes to_root. False when
    // a step fails.
    virtual bool path_enter(const char* p);
    // Back to the root group; the base cannot (false).
    virtual bool to_root();
    // Saving: stores v under name in the current group. Loading: when the
    // name is stored there, sets v to its value and answers true; when it
    // is not, answers false and leaves v as it was.
    virtual bool value(const char* name, Var& v) = 0;
    // As value, for a text whose member holds UTF-16 units (a list's UTF-16
    // value). The base stores and loads the units' bytes as any text: the
    // record store keeps them exactly. A store of 8-bit text lines (the INI
    // file) overrides it with a form that holds any text.
    virtual bool value_utf16(const char* name, Var& v);
    // Leaves the innermost group; the base does nothing (true). Saving,
    // false when the group could not be closed in the store (a store that
    // writes counts or structure when a group ends).
    [[nodiscard]] virtual bool end_group();
    // Removes the named value of the current group; the base cannot (false).
    virtual bool remove_value(const char* name);
    // Enters (loading) or opens (saving) the named group below the current
    // one; false when it does not exist or cannot be made. The base has no
    // groups (false).
    virtual bool begin_group(const char* name);
    // Removes every value and group of the current group; the base does
    // nothing.
    virtual void clear_group();

    // The path as a stack of names, for serializers whose group is the
    // path: false for a null or blank name; else the separator (unless the
    // path is empty or already ends with it) and the name are appended.
    bool group_push(const char* name);
    // Cuts the path at its last separator (a path without one is emptied).
    void group_pop();

    // Typed exchanges through value: saving stores the variable (as a text,
    // a boolean, an integer or a rational); loading converts the stored
    // value into the variable only when the name is there.
    bool exchange_string(const char* name, String& s);
    bool exchange_bool(const char* name, bool& b);
    bool exchange_int(const char* name, int& v);
    bool exchange_double(const char* name, double& v);
    // For values whose text may hold control bytes: a text is stored with
    // String::escape_controls applied and loaded through
    // String::unescape_hex; other kinds pass unchanged.
    bool exchange_escaped(const char* name, Var& v);
    // The text under "Attachments", escaped the same way.
    bool exchange_attachments(String& s);
    // A UTF-16 text stored as UTF-8; false when the name is absent on
    // loading or a conversion fails.
    bool exchange_wide_string(const char* name, String& wide);

    // exchange_int in the direction given for this one call; the
    // serializer's own direction is restored afterwards.
    bool save_int(const char* name, int value);
    bool load_int(const char* name, int& value);

    // A table of text keys with integer values, kept as flat values of the
    // current group under the base name N: N + "Count" (the number of
    // entries), then for entry i in insertion order "%s_key%d" (the key as
    // text) and "%s_data%d" (its integer). Flags: 1 keys only (no data
    // values); 2 loading adds to the table instead of emptying it first.
    // Loading: a missing count is 0, a missing key the empty text, a
    // missing data value leaves the entry's integer; keys are compared byte
    // for byte. False for an empty or null name (nothing exchanged) and,
    // saving, at the first value that cannot be written.
    bool exchange_text_int_table(const char* name, HashTable<int, String>& table, int flags);
    // A list of texts: N + "Count", then N followed by the decimal position
    // from 0. Loading empties the list first and appends one text per
    // position, the empty text for a missing one.
    bool exchange_string_vector(const char* name, Vector<String, false>& list);
    // The table of UIDs downloaded from a server, each with the date/time it
    // was first downloaded: the keyed-table form under "Undeleted" (its
    // "%s_data%d" values are date/times). Loading empties it first.
    bool exchange_uid_table(HashTable<DateTime, String>& table);
    // One date/time under "QuarantineTime".
    bool exchange_quarantine_time(DateTime& time);
};

} // namespace kx
