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

class Serializer {
public:
    String path;           // the group names joined by the separator; empty at the root
    uint8_t saving = 0;    // set: the operations store values; clear: they load them
    char separator = '\\'; // between the groups of the path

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
};

} // namespace kx
