#pragma once
// The registry, in the terms the program was built on (RegOpenKeyExW,
// RegCreateKeyExW, RegQueryValueExA/W, RegSetValueExA/W, RegEnumKeyA/W,
// RegEnumValueW, RegQueryInfoKeyA, RegDeleteKeyW, RegDeleteValueA,
// RegCloseKey), over files of our own.
//
// Each predefined root is one tree in one file of the user's:
// <settings folder>/korvex/registry/<root's long name>.kxreg, for example
// ~/.config/korvex/registry/HKEY_CURRENT_USER.kxreg. The folder is made
// with mode 0700 and refused (5) when it is a link, belongs to another user
// or lets others in; the files get mode 0600. Nothing is shared with other
// users, so the machine-wide roots (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT,
// ...) are the user's own trees too, and HKEY_CLASSES_ROOT is a tree of its
// own rather than Windows' merged view of the two Classes keys.
//
// Every change is written at once: the whole tree goes to a new file beside
// the old one, which takes its place in one rename (pf_replace_with), so a
// reader, a killed process or a power cut finds the old tree or the new,
// never a part of either. Writers of one tree, in this process or another,
// take turns through an exclusive flock on "<root's long name>.lock" in the
// same folder, and each reloads the tree when another writer replaced it
// meanwhile, so no change is lost. Readers take no lock. A tree is kept in
// memory and read again only when its file changed (device, inode, size and
// times).
//
// A file that is not a whole tree of this format (cut short, damaged,
// foreign) is never overwritten: every operation on that root answers 1009
// (the configuration registry database is corrupt) until the file is
// mended or moved away.
//
// Windows' behaviour kept: key and value names compare ignoring case and
// keep the case they were created with; subkeys enumerate in order of their
// names ignoring case, values in the order they were first set; a value's
// type is any 32-bit number and its data any bytes (a REG_DWORD of 2 bytes
// is stored as given); the 8-bit calls convert names and the data of
// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ between Windows-1252 and the
// stored UTF-16; a key that still has subkeys cannot be deleted (5).
// Handles opened for an access are held to it (5): KEY_QUERY_VALUE to read
// values and ask a key's counts, KEY_SET_VALUE to set and delete values,
// KEY_ENUMERATE_SUB_KEYS to list subkeys, KEY_CREATE_SUB_KEY to create one.
// A handle names its key by path: once the key is deleted the handle
// answers 1018 (until a key of that path exists again).
// Not carried: security descriptors (the files' modes stand for them),
// the 32- and 64-bit views (one view; the KEY_WOW64 bits are accepted and
// have no effect), volatile keys, links and change notifications.
//
// Every call returns a Windows error number (0 on success) and leaves the
// thread's last error alone, as the registry functions of Windows do.

#include <cstddef>
#include <cstdint>

namespace kx {

// A registry key handle: a predefined root or a key this process opened.
// 0 is no handle.
using HKEY = uint32_t;

// The predefined roots, numbered as on Windows.
constexpr HKEY PF_HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY PF_HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY PF_HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY PF_HKEY_USERS = 0x80000003u;
constexpr HKEY PF_HKEY_CURRENT_CONFIG = 0x80000005u;
constexpr HKEY PF_HKEY_DYN_DATA = 0x80000006u;

// Value types.
constexpr uint32_t PF_REG_NONE = 0;
constexpr uint32_t PF_REG_SZ = 1;
constexpr uint32_t PF_REG_EXPAND_SZ = 2;
constexpr uint32_t PF_REG_BINARY = 3;
constexpr uint32_t PF_REG_DWORD = 4;
constexpr uint32_t PF_REG_MULTI_SZ = 7;
constexpr uint32_t PF_REG_QWORD = 11;

// Access rights.
constexpr uint32_t PF_KEY_QUERY_VALUE = 0x1;
constexpr uint32_t PF_KEY_SET_VALUE = 0x2;
constexpr uint32_t PF_KEY_CREATE_SUB_KEY = 0x4;
constexpr uint32_t PF_KEY_ENUMERATE_SUB_KEYS = 0x8;
constexpr uint32_t PF_KEY_WOW64_64KEY = 0x100;
constexpr uint32_t PF_KEY_WOW64_32KEY = 0x200;
constexpr uint32_t PF_KEY_READ = 0x20019;
constexpr uint32_t PF_KEY_ALL_ACCESS = 0xF003F;

// Dispositions of pf_reg_create_key_w.
constexpr uint32_t PF_REG_CREATED_NEW_KEY = 1;
constexpr uint32_t PF_REG_OPENED_EXISTING_KEY = 2;

// Limits, Windows' own: a key name of 255 units, a value name of 16,383,
// 512 levels below a root. Data of a value: at most 64 MiB here.
constexpr uint32_t PF_REG_KEY_NAME_MAX = 255;
constexpr uint32_t PF_REG_VALUE_NAME_MAX = 16383;
constexpr uint32_t PF_REG_DEPTH_MAX = 512;
constexpr uint32_t PF_REG_DATA_MAX = 64u << 20;

// Paths: components between backslashes, a single trailing backslash
// allowed; an empty path is the key itself; an empty component elsewhere
// (a leading backslash, two together) is 161; a component over 255 units
// or a path deeper than 512 levels is 87. Names are zero-terminated; a
// null name is the empty one (the key itself, the default value).

// Opens an existing key below key (2 when missing).
[[nodiscard]] uint32_t pf_reg_open_key_w(HKEY key, const char16_t* path, uint32_t access, HKEY* out);
// Opens the key, creating it and any key missing on the way (key needs
// KEY_CREATE_SUB_KEY then). disposition (may be null) receives
// PF_REG_CREATED_NEW_KEY or PF_REG_OPENED_EXISTING_KEY.
[[nodiscard]] uint32_t pf_reg_create_key_w(HKEY key, const char16_t* path, uint32_t access, HKEY* out,
                                           uint32_t* disposition);
// Closes a handle this process opened; a predefined root closes as a no-op.
uint32_t pf_reg_close_key(HKEY key);

// RegQueryValueExW: type (may be null) receives the type. With data null,
// *size (may be null) receives the data's size. Otherwise *size holds the
// room at data: when the data fit they are copied and *size is their size,
// else *size is the size needed and the result 234 (more data).
[[nodiscard]] uint32_t pf_reg_query_value_w(HKEY key, const char16_t* name, uint32_t* type, void* data,
                                            uint32_t* size);
// RegQueryValueExA: the name in Windows-1252; string data (types 1, 2, 7)
// are given in Windows-1252, one byte for each character ('?' for what it
// cannot hold), and sized so.
[[nodiscard]] uint32_t pf_reg_query_value_a(HKEY key, const char* name, uint32_t* type, void* data,
                                            uint32_t* size);
// RegSetValueExW: stores size bytes at data under name with the type,
// replacing a value of that name where it stands.
[[nodiscard]] uint32_t pf_reg_set_value_w(HKEY key, const char16_t* name, uint32_t type, const void* data,
                                          uint32_t size);
// RegSetValueExA: the name and string data (types 1, 2, 7) in
// Windows-1252, stored as UTF-16.
[[nodiscard]] uint32_t pf_reg_set_value_a(HKEY key, const char* name, uint32_t type, const void* data,
                                          uint32_t size);
[[nodiscard]] uint32_t pf_reg_delete_value_w(HKEY key, const char16_t* name);
[[nodiscard]] uint32_t pf_reg_delete_value_a(HKEY key, const char* name);

// RegEnumKeyW: the name of subkey number index into name (room for size
// units, the terminator included); 259 past the last, 234 when the name
// does not fit.
[[nodiscard]] uint32_t pf_reg_enum_key_w(HKEY key, uint32_t index, char16_t* name, uint32_t size);
// RegEnumKeyA: the same in Windows-1252 bytes.
[[nodiscard]] uint32_t pf_reg_enum_key_a(HKEY key, uint32_t index, char* name, uint32_t size);
// RegEnumValueW: the name of value number index; *name_size holds the room
// at name in units (the terminator included) and receives the name's
// length. type, data and size as for pf_reg_query_value_w (each may be
// null). 259 past the last, 234 when the name or the data do not fit.
[[nodiscard]] uint32_t pf_reg_enum_value_w(HKEY key, uint32_t index, char16_t* name, uint32_t* name_size,
                                           uint32_t* type, void* data, uint32_t* size);
// RegQueryInfoKeyA: the numbers of subkeys and of values (each may be null).
[[nodiscard]] uint32_t pf_reg_query_info_key(HKEY key, uint32_t* subkeys, uint32_t* values);

// RegDeleteKeyW / RegDeleteKeyExW: deletes the key at path below key, with
// its values; 5 while it has subkeys, 2 when missing, 87 for an empty path.
// view holds the KEY_WOW64 bits, which change nothing here.
[[nodiscard]] uint32_t pf_reg_delete_key_w(HKEY key, const char16_t* path, uint32_t view);

// The long name of a predefined root ("HKEY_CURRENT_USER"); null for any
// other handle.
const char* pf_reg_root_name(HKEY root);

// Whether size bytes at data are a whole tree file of this layer: header,
// checksum and every record. For the fuzz target and the tests; the store
// itself reads its files through the same check.
[[nodiscard]] bool pf_reg_image_valid(const void* data, size_t size);

} // namespace kx
