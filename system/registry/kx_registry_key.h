#pragma once
// RegistryKey: the program's one way into the registry (platform/registry).
// It opens or creates keys below the predefined roots, reads and writes
// typed values, enumerates and deletes keys and values, and keeps a stack of
// the keys it has entered, so that one object walks down a key tree and back
// up again. It is also a Serializer: state that persists itself through a
// Serializer can be pointed at a registry key. The caller opens the starting
// key itself, sets the saving flag and hands the object on.
//
// Every operation reports failure by its result and leaves the thread's
// last error set (6 no current key, 87, 145, 161, or the registry's own
// number; 0 after an enumeration that reached the end). Only
// REGKEY_SHOW_ERRORS makes a failed open or delete visible (the "Registry
// Error" box), and only REGKEY_REQUIRED on a read ends the program.
//
// Keys are created owner-only: the registry's files are the user's alone
// (mode 0600 in a 0700 folder), and nothing is ever opened to other users,
// so REGKEY_CREATE_PRIVATE changes nothing.
//
// One thread creates, uses and destroys a RegistryKey.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_serializer.h"
#include "platform/registry/pf_registry.h"

#include <cstdint>

namespace kx {

class Var;

// Option bits.
constexpr uint32_t REGKEY_NO_PUSH = 0x1;          // open: replace the current key without pushing it
constexpr uint32_t REGKEY_REQUIRED = 0x2;         // value read: a missing value or bad key is fatal
constexpr uint32_t REGKEY_EMPTY_DELETES = 0x8;    // data write: an empty text deletes the value
constexpr uint32_t REGKEY_SHOW_ERRORS = 0x10;     // open, delete: the "Registry Error" box on failure
constexpr uint32_t REGKEY_ONLY_IF_EMPTY = 0x20;   // key delete: no recursion, only an empty key
constexpr uint32_t REGKEY_EXISTING = 0x40;        // open: an existing key only, never created
constexpr uint32_t REGKEY_BINARY = 0x80;          // data write: REG_BINARY
constexpr uint32_t REGKEY_EXPAND = 0x100;         // data write: REG_EXPAND_SZ
constexpr uint32_t REGKEY_CREATE_PRIVATE = 0x800; // open: create without the permissive access list
constexpr uint32_t REGKEY_WIDE = 0x1000;          // value read, data write: UTF-16 calls, UTF-16 string data
constexpr uint32_t REGKEY_KEEP_TERMINATOR = 0x2000; // value read: keep a string's trailing terminator

// Access masks.
constexpr uint32_t REGKEY_ACCESS_READ = 0x20009;   // READ_CONTROL, KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS
constexpr uint32_t REGKEY_ACCESS_WRITE = 0x2000F;  // the same, KEY_SET_VALUE, KEY_CREATE_SUB_KEY
constexpr uint32_t REGKEY_ACCESS_DELETE = 0x3000F; // writing and DELETE

// The longest name an enumeration delivers (units or bytes).
constexpr uint32_t REGKEY_ENUM_NAME_MAX = 199;

// Values read larger than this fail.
constexpr uint32_t REGKEY_VALUE_MAX = 1048576;

class RegistryKey : public Serializer {
public:
    HKEY key = 0;              // the currently open key
    String path;               // UTF-16: "HKEY_CURRENT_USER\" and each component with one backslash
    Vector<HKEY> key_stack;    // keys entered before the current one, innermost last
    Vector<String> path_stack; // their path texts

    RegistryKey() = default;
    ~RegistryKey() override;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // --- Opening and closing ---
    // 0 failed, 1 opened an existing key, 2 created a new one.
    int open_w(HKEY root, const char16_t* key_path, uint32_t options, uint32_t access);
    int open(HKEY root, const char* key_path, uint32_t options, uint32_t access);
    int open_sub(const char* name, uint32_t options, uint32_t access);
    int open_sub_w(const char16_t* name, uint32_t access);
    // "\HKCU\Software\..." and the other prefixes of the root table.
    int open_path(const char* text, uint32_t options, uint32_t access);
    int open_path_read_w(const char16_t* text);
    void close();
    void close_all();

    // --- Reading ---
    bool query_value(const char* name, Var& out, uint32_t options);
    bool query_default_w(Var& out);
    String get_string(const char* name, uint32_t options);
    String get_default_w();
    String get_default_string_w();
    bool read(HKEY root, const char* key_path, const char* value_name, uint32_t options, String& out);
    String read_at(HKEY root, const char* text, uint32_t options);
    String path_text() const;
    bool is_empty();
    bool sub_is_empty(const char16_t* name, uint32_t view);

    // --- Enumerating: the number of names added ---
    int enum_subkeys(Container<String>& out);
    int enum_subkeys_w(Container<String>& out);
    int enum_values_w(Container<String>& out);

    // --- Writing ---
    bool set_value(const char* name, uint32_t type, const void* data, uint32_t length);
    bool set_value_w(const char16_t* name, uint32_t type, const void* data, uint32_t length);
    bool set_string(const char* name, const char* text);
    bool set_string_w(const char16_t* name, const String& text);
    bool set_default_string_w(const char16_t* text);
    bool set_var(const char* name, const Var& v);
    bool set_data(const char* name, const String& data, uint32_t options);
    bool set_icons_visible(uint32_t v);
    bool set_edit_flags(uint32_t v);

    // --- Deleting ---
    // 1 done, 2 no current key or no such value, 3 another failure.
    int delete_value(const char* name);
    // 1 done, 2 no current key or no such key, 3 another failure, 4 not
    // empty, 5 no name.
    int delete_key_w(const char16_t* name, uint32_t options, uint32_t view);
    int delete_sub_at(HKEY root, const char* key_path, const char* name, uint32_t options, uint32_t view);
    int delete_editor_verb();

    // --- Serializer ---
    bool value(const char* name, Var& v) override;
    [[nodiscard]] bool end_group() override;
    bool begin_group(const char* name) override;

private:
    bool query(const char* name, const char16_t* wide_name, bool wide, Var& out, uint32_t options);
};

// Probes of the system, each with a RegistryKey of its own. Nothing on
// Linux writes the keys they read, so the Internet Explorer and Word
// versions answer "" and tablet mode false unless the user's registry holds
// those values.
String ie_version();
// The major version ("16") and, when release is given and the number is
// known, its release name ("2016").
String word_version(String* release);
bool is_remote_session();
bool is_tablet_mode();

} // namespace kx
