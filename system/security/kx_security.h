#pragma once
// Access control: SIDs, access lists, security descriptors, tokens and
// privileges, and what the program does with them (the administrator test,
// granting access to a file, folder or registry key).
//
// Linux has one kind of principal a program of one user deals with: the
// process's effective user. SIDs, lists and descriptors keep Windows' own
// byte layouts (a SID: revision, count, 6-byte authority, 32-bit
// sub-authorities; a list: an 8-byte header and its entries), built and
// read by this file, so the callers' algorithms run unchanged; where a list
// meets a file it becomes the owner's permission bits.
//
// SIDs of this system:
// - a user: "S-1-22-1-<uid>", a group: "S-1-22-2-<gid>" (the Unix user and
//   group domain Samba also uses, so the text is stable and cannot clash
//   with a Windows account);
// - Everyone "S-1-1-0"; Administrators "S-1-5-32-544", which a token holds
//   when the process runs as root.
//
// Decisions of this system:
// - nothing is ever granted to the group or to others: a list entry for
//   Everyone gives the owner its rights and no one else; the group's and
//   others' permission bits are cleared whenever a list is set;
// - an owner is never changed: taking ownership succeeds on what the user
//   already owns and fails with 5 on anyone else's, root's process too;
// - privileges are answered from the process's capabilities and never
//   changed, so a grant cannot leave root's process with fewer powers than
//   it had nor give an ordinary one more.
//
// Codes: the code-style wrappers return 0 or a Windows error number; the
// flag-style ones return true, or false with the last error set.

#include "core/string/kx_string.h"
#include "platform/security/pf_security.h"

#include <cstdint>

namespace kx {

// Object types of the named-object calls.
constexpr int SE_FILE_OBJECT = 1;
constexpr int SE_REGISTRY_KEY = 4;

constexpr uint8_t ACL_REVISION = 2;
constexpr uint8_t SECURITY_DESCRIPTOR_REVISION = 1;
constexpr uint8_t ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr uint8_t ACCESS_DENIED_ACE_TYPE = 1;
constexpr uint8_t OBJECT_INHERIT_ACE = 0x1;
constexpr uint8_t CONTAINER_INHERIT_ACE = 0x2;
constexpr uint8_t INHERIT_ONLY_ACE = 0x8;

constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t GENERIC_EXECUTE = 0x20000000;
constexpr uint32_t GENERIC_ALL = 0x10000000;
constexpr uint32_t FILE_READ_DATA = 0x1;
constexpr uint32_t FILE_WRITE_DATA = 0x2;
constexpr uint32_t FILE_APPEND_DATA = 0x4;
constexpr uint32_t FILE_EXECUTE = 0x20;
constexpr uint32_t FILE_GENERIC_READ = 0x120089;
constexpr uint32_t FILE_GENERIC_WRITE = 0x120116;
constexpr uint32_t FILE_GENERIC_EXECUTE = 0x1200A0;
constexpr uint32_t FILE_ALL_ACCESS = 0x1F01FF;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
// The rights of the administrator test's own descriptor.
constexpr uint32_t ACCESS_READ = 1;
constexpr uint32_t ACCESS_WRITE = 2;

constexpr uint32_t TOKEN_DUPLICATE = 0x2;
constexpr uint32_t TOKEN_QUERY = 0x8;
constexpr uint32_t TOKEN_ADJUST_PRIVILEGES = 0x20;
constexpr uint32_t SE_PRIVILEGE_ENABLED = 2;

// SetEntriesInAcl: the one mode and trustee form the program uses.
constexpr int GRANT_ACCESS = 1;
constexpr int TRUSTEE_IS_SID = 0;
// Inheritance of a granted entry: to sub-containers and objects.
constexpr uint32_t SUB_CONTAINERS_AND_OBJECTS_INHERIT = 3;

// The largest SID: 8 bytes and 15 sub-authorities.
constexpr uint32_t SID_MAX_BYTES = 68;
// A privilege set of one privilege, as AccessCheck wants room for.
constexpr uint32_t PRIVILEGE_SET_BYTES = 20;

struct AclSizeInformation {
    uint32_t ace_count = 0;
    uint32_t bytes_in_use = 0;
    uint32_t bytes_free = 0;
};

// The fixed part of a list entry; the allowed and denied entries go on with
// a 32-bit mask and the SID.
struct AceHeader {
    uint8_t type;
    uint8_t flags;
    uint16_t size;
};

struct GenericMapping {
    uint32_t read;
    uint32_t write;
    uint32_t execute;
    uint32_t all;
};

struct ExplicitAccess {
    uint32_t permissions = 0;
    int mode = GRANT_ACCESS;
    uint32_t inheritance = 0;
    int trustee_form = TRUSTEE_IS_SID;
    int trustee_type = 0;
    const void* trustee = nullptr; // the SID
};

// A security descriptor in absolute form.
struct SecurityDescriptorBlock {
    uint8_t revision;
    uint8_t sbz1;
    uint16_t control;
    const void* owner;
    const void* group;
    const void* sacl;
    const void* dacl;
};

struct SecurityAttributes {
    uint32_t length = 0;
    SecurityDescriptorBlock* descriptor = nullptr;
    bool inherit_handle = false;
};

// The process's credentials at the moment a token was opened.
struct Token {
    PfCredentials credentials;
    bool impersonation = false;
    uint32_t access = 0;
};

// TokenUser information: the SID follows the record in the same buffer.
struct TokenUserInfo {
    const void* sid;
    uint32_t attributes;
};

// --- Owner objects: each frees what it holds when reset or destroyed ---

class Sid {
public:
    uint8_t* sid = nullptr;
    bool owned = false;

    Sid() = default;
    ~Sid() { reset(); }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    void reset();
};

class Acl {
public:
    uint8_t* list = nullptr;
    bool owned = false;

    Acl() = default;
    ~Acl() { reset(); }
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
    void reset();
    // A new owned block of size bytes, zeroed; false when none.
    bool allocate(uint32_t size);
};

class SecurityDescriptor {
public:
    SecurityDescriptorBlock* block = nullptr;

    SecurityDescriptor() = default;
    ~SecurityDescriptor() { reset(); }
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
    void reset();
    // A new zeroed block; false when none.
    bool allocate();
};

class TokenHandle {
public:
    Token* handle = nullptr;

    TokenHandle() = default;
    ~TokenHandle() { close(); }
    TokenHandle(const TokenHandle&) = delete;
    TokenHandle& operator=(const TokenHandle&) = delete;
    void close();
};

// --- SIDs ---

// Bytes of a valid SID; 0 with last error 1337 for anything else.
[[nodiscard]] uint32_t sid_length(const void* sid);
[[nodiscard]] bool sid_copy(uint32_t length, void* destination, const void* source);
bool sid_free(void* sid);
bool sid_equal(const void* a, const void* b);
[[nodiscard]] bool sid_everyone(Sid& out);
[[nodiscard]] bool sid_admins(Sid& out);
// The user of the process token ("S-1-22-1-<uid>").
[[nodiscard]] bool sid_current_user(Sid& out);
// "S-1-<authority>-<sub>-...", empty for an invalid SID.
String sid_text(const void* sid);

// --- Access lists ---

[[nodiscard]] bool acl_init(void* acl, uint32_t size);
[[nodiscard]] uint32_t acl_add_allowed(void* acl, uint32_t mask, const void* sid);
[[nodiscard]] uint32_t acl_delete_entry(void* acl, uint32_t index);
[[nodiscard]] uint32_t acl_get_entry(void* acl, uint32_t index, void** entry);
[[nodiscard]] uint32_t acl_size_info(const void* acl, AclSizeInformation* info);
// A new list: old (null: none) with the entry merged in. Only GRANT_ACCESS
// of a SID trustee: the trustee's own explicit allowed entries are folded
// into the new one, which goes after the explicit denied entries.
[[nodiscard]] uint32_t acl_with_entry(const ExplicitAccess& entry, const void* old_acl, Acl& out);

// --- Security descriptors ---

[[nodiscard]] bool sd_init(SecurityDescriptorBlock* sd);
[[nodiscard]] bool sd_set_dacl(SecurityDescriptorBlock* sd, const void* acl);
[[nodiscard]] bool sd_set_group(SecurityDescriptorBlock* sd, const void* sid);
[[nodiscard]] bool sd_set_owner(SecurityDescriptorBlock* sd, const void* sid);
[[nodiscard]] bool sd_is_valid(const SecurityDescriptorBlock* sd);

// --- Tokens and privileges ---

[[nodiscard]] bool token_open_process(uint32_t access, TokenHandle& out);
// Linux threads never impersonate: fails with 1008 (no token), as Windows
// does for a thread that does not.
[[nodiscard]] bool token_open_thread(TokenHandle& out);
[[nodiscard]] bool token_duplicate(const TokenHandle& token, TokenHandle& out);
// TokenUser: a TokenUserInfo and the SID into buffer. Too small (size 0 to
// ask): false, 122, with the size wanted in needed.
[[nodiscard]] bool token_user(const TokenHandle& token, void* buffer, uint32_t size, uint32_t* needed);
// True for a known privilege, as AdjustTokenPrivileges: enabling one the
// process does not hold leaves last error 1300; 1313 for an unknown name.
// Nothing changes (see above).
[[nodiscard]] bool privilege_adjust(const TokenHandle& token, const char* name, uint32_t attributes);
[[nodiscard]] bool privilege_set(const char* name, bool enable);

// AccessCheck of an impersonation token against a descriptor: true when the
// check could be made, with the rights granted and the answer in status.
[[nodiscard]] bool access_check(const SecurityDescriptorBlock* sd, const TokenHandle& token, uint32_t desired,
                                const GenericMapping& mapping, void* privileges, uint32_t* privileges_length,
                                uint32_t* granted, bool* status);

// --- Named objects: a file or folder (8-bit path or UTF-16), or a registry
// key named "CURRENT_USER\<path>" ---

[[nodiscard]] uint32_t named_dacl_get(const char* name, int type, Acl& out);
[[nodiscard]] uint32_t named_dacl_get_w(const char16_t* name, int type, Acl& out);
[[nodiscard]] uint32_t named_dacl_set(const char* name, int type, const void* acl);
[[nodiscard]] uint32_t named_dacl_set_w(const char16_t* name, int type, const void* acl);
[[nodiscard]] uint32_t named_owner_set(const char* name, int type, const void* sid);
[[nodiscard]] uint32_t named_owner_set_w(const char16_t* name, int type, const void* sid);

// Registry keys are looked up in our registry (2 when missing). Keys live in
// files of the user's own that no one else may open, so a key's list reads
// as the user's full access and setting one changes nothing.

// --- Operations ---

// The descriptor for a new registry key: a list allowing Everyone every
// right. The registry's files are the user's own whatever it says. False
// when a step fails (the key is then made without attributes).
[[nodiscard]] bool permissive_security_attributes(SecurityDescriptor& sd, Acl& acl, Sid& everyone,
                                                  SecurityAttributes& out);
// Whether the process holds administrator rights (runs as root); the
// default answer when the question cannot be put.
bool user_is_admin(bool default_answer);

uint32_t grant_everyone(const char* name, int type);
uint32_t grant_everyone_w(const char16_t* path);
uint32_t grant_everyone_file(const char* path);
uint32_t grant_everyone_folder(const char* path);
uint32_t grant_everyone_folder_w(const char16_t* path);
uint32_t grant_everyone_key(const char* name);

} // namespace kx
