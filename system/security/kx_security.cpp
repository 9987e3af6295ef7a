#include "system/security/kx_security.h"

#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/registry/pf_registry.h"
#include "platform/runtime/pf_error.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace kx {

namespace {

// --- Little-endian fields of the SID and list layouts ---

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
void put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

constexpr uint32_t k_acl_header = 8;
constexpr uint32_t k_ace_fixed = 8; // header and mask
constexpr uint32_t k_sid_max_subs = 15;
// SECURITY_NT_AUTHORITY's built-in domain, and Samba's domain of Unix users
// and groups.
constexpr uint32_t k_authority_world = 1;
constexpr uint32_t k_authority_nt = 5;
constexpr uint32_t k_authority_unix = 22;
constexpr uint32_t k_unix_user = 1;
constexpr uint32_t k_unix_group = 2;

// A SID of up to three sub-authorities into a block of SID_MAX_BYTES.
uint32_t sid_build(uint8_t* out, uint32_t authority, uint32_t count, uint32_t a, uint32_t b = 0)
{
    std::memset(out, 0, SID_MAX_BYTES);
    out[0] = 1;
    out[1] = static_cast<uint8_t>(count);
    for (int i = 0; i < 6; ++i)
        out[7 - i] = static_cast<uint8_t>(uint64_t{authority} >> (8 * i));
    put32(out + 8, a);
    if (count > 1)
        put32(out + 12, b);
    return 8 + 4 * count;
}

bool sid_valid(const void* sid)
{
    const auto* p = static_cast<const uint8_t*>(sid);
    return p && p[0] == 1 && p[1] <= k_sid_max_subs;
}

uint32_t sid_bytes(const void* sid) { return 8 + 4 * uint32_t{static_cast<const uint8_t*>(sid)[1]}; }

bool sid_alloc_copy(Sid& out, const uint8_t* sid)
{
    out.reset();
    const uint32_t n = sid_bytes(sid);
    out.sid = new (std::nothrow) uint8_t[SID_MAX_BYTES];
    if (!out.sid) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::memset(out.sid, 0, SID_MAX_BYTES);
    std::memcpy(out.sid, sid, n);
    out.owned = true;
    return true;
}

// --- Access lists ---

uint32_t acl_bytes(const uint8_t* acl) { return get16(acl + 2); }
uint32_t acl_count(const uint8_t* acl) { return get16(acl + 4); }

// A list whose entries all lie inside its size; the bytes its entries take.
bool acl_valid(const void* list, uint32_t* in_use = nullptr)
{
    const auto* acl = static_cast<const uint8_t*>(list);
    if (!acl || (acl[0] != 2 && acl[0] != 4) || acl_bytes(acl) < k_acl_header)
        return false;
    uint32_t at = k_acl_header;
    for (uint32_t i = 0; i < acl_count(acl); ++i) {
        if (at + 4 > acl_bytes(acl))
            return false;
        const uint32_t size = get16(acl + at + 2);
        if (size < 4 || at + size > acl_bytes(acl))
            return false;
        const uint8_t type = acl[at];
        if (type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE) {
            if (size < k_ace_fixed + 8 || !sid_valid(acl + at + k_ace_fixed) ||
                k_ace_fixed + sid_bytes(acl + at + k_ace_fixed) > size)
                return false;
        }
        at += size;
    }
    if (in_use)
        *in_use = at;
    return true;
}

// The offset of entry index (the list checked already).
uint32_t acl_entry_at(const uint8_t* acl, uint32_t index)
{
    uint32_t at = k_acl_header;
    for (uint32_t i = 0; i < index; ++i)
        at += get16(acl + at + 2);
    return at;
}

// Appends an allowed or denied entry where the list has room.
uint32_t acl_append(uint8_t* acl, uint8_t type, uint8_t flags, uint32_t mask, const void* sid)
{
    uint32_t in_use = 0;
    if (!acl_valid(acl, &in_use))
        return PF_ERROR_INVALID_ACL;
    if (!sid_valid(sid))
        return PF_ERROR_INVALID_SID;
    const uint32_t size = k_ace_fixed + sid_bytes(sid);
    if (in_use + size > acl_bytes(acl) || acl_count(acl) == 0xFFFF)
        return PF_ERROR_ALLOTTED_SPACE_EXCEEDED;
    uint8_t* e = acl + in_use;
    e[0] = type;
    e[1] = flags;
    put16(e + 2, size);
    put32(e + 4, mask);
    std::memcpy(e + k_ace_fixed, sid, sid_bytes(sid));
    put16(acl + 4, acl_count(acl) + 1);
    return 0;
}

// --- The token's SIDs ---

struct TokenSids {
    uint8_t sids[PF_GROUPS_MAX + 4][SID_MAX_BYTES];
    uint32_t count = 0;
};

void token_sids(const Token& token, TokenSids& out)
{
    const PfCredentials& c = token.credentials;
    sid_build(out.sids[out.count++], k_authority_unix, 2, k_unix_user, c.uid);
    sid_build(out.sids[out.count++], k_authority_unix, 2, k_unix_group, c.gid);
    for (uint32_t i = 0; i < c.group_count; ++i)
        sid_build(out.sids[out.count++], k_authority_unix, 2, k_unix_group, c.groups[i]);
    sid_build(out.sids[out.count++], k_authority_world, 1, 0);
    if (c.uid == 0)
        sid_build(out.sids[out.count++], k_authority_nt, 2, 32, 544);
}

bool token_holds(const TokenSids& sids, const void* sid)
{
    for (uint32_t i = 0; i < sids.count; ++i) {
        if (sid_equal(sids.sids[i], sid))
            return true;
    }
    return false;
}

uint32_t map_generic(uint32_t mask, const GenericMapping& m)
{
    if (mask & GENERIC_READ)
        mask |= m.read;
    if (mask & GENERIC_WRITE)
        mask |= m.write;
    if (mask & GENERIC_EXECUTE)
        mask |= m.execute;
    if (mask & GENERIC_ALL)
        mask |= m.all;
    return mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// --- Permission bits and list entries ---

constexpr uint32_t k_bit_read = 4;
constexpr uint32_t k_bit_write = 2;
constexpr uint32_t k_bit_execute = 1;

// The rights an entry of a file's list gives for read, write and execute
// bits, and the narrow rights a denied entry names.
uint32_t allowed_mask(uint32_t rwx)
{
    if (rwx == 7)
        return FILE_ALL_ACCESS;
    return (rwx & k_bit_read ? FILE_GENERIC_READ : 0) | (rwx & k_bit_write ? FILE_GENERIC_WRITE : 0) |
           (rwx & k_bit_execute ? FILE_GENERIC_EXECUTE : 0);
}

uint32_t denied_mask(uint32_t rwx)
{
    return (rwx & k_bit_read ? FILE_READ_DATA : 0) | (rwx & k_bit_write ? FILE_WRITE_DATA | FILE_APPEND_DATA : 0) |
           (rwx & k_bit_execute ? FILE_EXECUTE : 0);
}

// The read, write and execute bits an entry's mask touches.
uint32_t mask_bits(uint32_t mask)
{
    uint32_t bits = 0;
    if (mask & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA))
        bits |= k_bit_read;
    if (mask & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA))
        bits |= k_bit_write;
    if (mask & (GENERIC_EXECUTE | GENERIC_ALL | FILE_EXECUTE))
        bits |= k_bit_execute;
    return bits;
}

// The owner's bits a list gives: per bit, the first entry for the owner or
// for Everyone that names it decides. A grant to Everyone thus reaches the
// owner alone; entries for groups and other users give nothing. A null
// list allows everything.
uint32_t owner_bits_of(const uint8_t* acl, uint32_t owner_uid)
{
    if (!acl)
        return 7;
    uint8_t owner[SID_MAX_BYTES];
    uint8_t everyone[SID_MAX_BYTES];
    sid_build(owner, k_authority_unix, 2, k_unix_user, owner_uid);
    sid_build(everyone, k_authority_world, 1, 0);
    uint32_t decided = 0;
    uint32_t allowed = 0;
    uint32_t at = k_acl_header;
    for (uint32_t i = 0; i < acl_count(acl); ++i) {
        const uint8_t* e = acl + at;
        at += get16(e + 2);
        if ((e[0] != ACCESS_ALLOWED_ACE_TYPE && e[0] != ACCESS_DENIED_ACE_TYPE) || (e[1] & INHERIT_ONLY_ACE))
            continue;
        const uint8_t* sid = e + k_ace_fixed;
        if (!sid_equal(sid, owner) && !sid_equal(sid, everyone))
            continue;
        const uint32_t bits = mask_bits(get32(e + 4)) & ~decided;
        if (e[0] == ACCESS_ALLOWED_ACE_TYPE)
            allowed |= bits;
        decided |= bits;
    }
    return allowed;
}

// --- Named objects ---

// A key named as the security functions name them ("CURRENT_USER\\path",
// "MACHINE\\path", "CLASSES_ROOT\\path", "USERS\\path"): 0 when it exists
// in our registry, 2 when it does not.
uint32_t key_probe(const char* name)
{
    static const struct {
        const char* prefix;
        HKEY root;
    } roots[] = {
        {"CURRENT_USER\\", PF_HKEY_CURRENT_USER},
        {"MACHINE\\", PF_HKEY_LOCAL_MACHINE},
        {"CLASSES_ROOT\\", PF_HKEY_CLASSES_ROOT},
        {"USERS\\", PF_HKEY_USERS},
    };
    for (const auto& r : roots) {
        const size_t n = std::strlen(r.prefix);
        if (cstr_compare_n_i(name, r.prefix, static_cast<int>(n)) != 0)
            continue;
        String path;
        if (!multibyte_to_wide(name + n, KX_ALL, path, CP_ANSI_CODEPAGE))
            return PF_ERROR_FILE_NOT_FOUND;
        HKEY key = 0;
        const uint32_t code = pf_reg_open_key_w(r.root, path.data ? path.data_w() : u"", PF_KEY_READ, &key);
        if (code == 0)
            (void)pf_reg_close_key(key);
        return code == PF_ERROR_ACCESS_DENIED ? code : (code == 0 ? 0 : static_cast<uint32_t>(PF_ERROR_FILE_NOT_FOUND));
    }
    return PF_ERROR_FILE_NOT_FOUND;
}

// One named object: a file's system name, or a key's name.
struct Target {
    int type = 0;
    String name;
};

uint32_t target_of(const char* name, int type, Target& out)
{
    if (!name)
        return PF_ERROR_INVALID_PARAMETER;
    out.type = type;
    if (type == SE_REGISTRY_KEY) {
        out.name.set(name, KX_ALL);
        return 0;
    }
    if (type != SE_FILE_OBJECT)
        return PF_ERROR_INVALID_PARAMETER;
    String narrow;
    String wide;
    narrow.set(name, KX_ALL);
    if (!*name || !path_to_wide(narrow, wide, 0) || wide.length == 0)
        return PF_ERROR_INVALID_NAME;
    out.name = file_native_name(wide);
    return out.name.length > 0 ? 0 : static_cast<uint32_t>(PF_ERROR_FILENAME_EXCED_RANGE);
}

uint32_t target_of_w(const char16_t* name, int type, Target& out)
{
    if (!name)
        return PF_ERROR_INVALID_PARAMETER;
    String wide;
    wide.set_w(name, KX_ALL);
    out.type = type;
    if (type == SE_REGISTRY_KEY) {
        path_to_narrow(wide, out.name, 0);
        return 0;
    }
    if (type != SE_FILE_OBJECT)
        return PF_ERROR_INVALID_PARAMETER;
    if (wide.length == 0)
        return PF_ERROR_INVALID_NAME;
    out.name = file_native_name(wide);
    return out.name.length > 0 ? 0 : static_cast<uint32_t>(PF_ERROR_FILENAME_EXCED_RANGE);
}

uint32_t dacl_get(const Target& t, Acl& out)
{
    out.reset();
    if (t.type == SE_REGISTRY_KEY) {
        if (const uint32_t code = key_probe(t.name.data))
            return code;
        uint8_t user[SID_MAX_BYTES];
        sid_build(user, k_authority_unix, 2, k_unix_user, pf_process_user());
        if (!out.allocate(k_acl_header + k_ace_fixed + SID_MAX_BYTES) || !acl_init(out.list, k_acl_header + k_ace_fixed + SID_MAX_BYTES))
            return pf_last_error();
        return acl_append(out.list, ACCESS_ALLOWED_ACE_TYPE, 0, KEY_ALL_ACCESS, user);
    }
    PfObjectMode m;
    if (const uint32_t code = pf_object_mode(t.name.data, m))
        return code;
    // The mode read as Windows reads a list, in order: the owner class
    // sees only the owner's bits, so what the group or others may and the
    // owner may not is denied to the owner first; likewise for the group.
    const uint32_t owner = m.mode >> 6 & 7;
    const uint32_t group = m.mode >> 3 & 7;
    const uint32_t other = m.mode & 7;
    uint8_t owner_sid[SID_MAX_BYTES];
    uint8_t group_sid[SID_MAX_BYTES];
    uint8_t everyone[SID_MAX_BYTES];
    sid_build(owner_sid, k_authority_unix, 2, k_unix_user, m.owner);
    sid_build(group_sid, k_authority_unix, 2, k_unix_group, m.group);
    sid_build(everyone, k_authority_world, 1, 0);
    const uint32_t size = k_acl_header + 5 * (k_ace_fixed + SID_MAX_BYTES);
    if (!out.allocate(size) || !acl_init(out.list, size))
        return pf_last_error();
    const uint8_t inherit = m.folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    struct Entry {
        uint8_t type;
        uint32_t bits;
        const uint8_t* sid;
    };
    const Entry entries[] = {
        {ACCESS_DENIED_ACE_TYPE, (group | other) & ~owner, owner_sid},
        {ACCESS_ALLOWED_ACE_TYPE, owner, owner_sid},
        {ACCESS_DENIED_ACE_TYPE, other & ~group, group_sid},
        {ACCESS_ALLOWED_ACE_TYPE, group, group_sid},
        {ACCESS_ALLOWED_ACE_TYPE, other, everyone},
    };
    for (const Entry& e : entries) {
        if (e.bits == 0)
            continue;
        const uint32_t mask = e.type == ACCESS_DENIED_ACE_TYPE ? denied_mask(e.bits) : allowed_mask(e.bits);
        if (const uint32_t code = acl_append(out.list, e.type, inherit, mask, e.sid))
            return code;
    }
    return 0;
}

uint32_t dacl_set(const Target& t, const void* acl)
{
    if (acl && !acl_valid(acl))
        return PF_ERROR_INVALID_ACL;
    if (t.type == SE_REGISTRY_KEY)
        return key_probe(t.name.data);
    PfObjectMode m;
    if (const uint32_t code = pf_object_mode(t.name.data, m))
        return code;
    return pf_object_owner_access_set(t.name.data, owner_bits_of(static_cast<const uint8_t*>(acl), m.owner));
}

uint32_t owner_set(const Target& t, const void* sid)
{
    if (!sid_valid(sid))
        return PF_ERROR_INVALID_SID;
    uint8_t user[SID_MAX_BYTES];
    sid_build(user, k_authority_unix, 2, k_unix_user, pf_process_user());
    if (t.type == SE_REGISTRY_KEY) {
        if (const uint32_t code = key_probe(t.name.data))
            return code;
        return sid_equal(sid, user) ? 0 : static_cast<uint32_t>(PF_ERROR_INVALID_OWNER);
    }
    PfObjectMode m;
    if (const uint32_t code = pf_object_mode(t.name.data, m))
        return code;
    if (!sid_equal(sid, user))
        return PF_ERROR_INVALID_OWNER;
    // Another user's file stays theirs: taking it is refused, never done
    // with root's powers.
    return m.owner == pf_process_user() ? 0 : static_cast<uint32_t>(PF_ERROR_ACCESS_DENIED);
}

// Taking ownership, removing the denied entries and granting Everyone
// every right, on one target.
uint32_t grant_target(const Target& t)
{
    {
        Sid user;
        if (sid_current_user(user)) {
            (void)privilege_set("SeTakeOwnershipPrivilege", true);
            (void)privilege_set("SeRestorePrivilege", true);
            (void)owner_set(t, user.sid);
            (void)privilege_set("SeRestorePrivilege", false);
            (void)privilege_set("SeTakeOwnershipPrivilege", false);
        }
    }
    Acl list;
    if (const uint32_t code = dacl_get(t, list))
        return code;
    uint32_t deleted = 0;
    AclSizeInformation info;
    if (acl_size_info(list.list, &info) == 0) {
        for (uint32_t i = info.ace_count; i-- > 0;) {
            void* entry = nullptr;
            if (acl_get_entry(list.list, i, &entry) == 0 &&
                static_cast<const AceHeader*>(entry)->type == ACCESS_DENIED_ACE_TYPE &&
                acl_delete_entry(list.list, i) == 0)
                ++deleted;
        }
    }
    Sid everyone;
    if (!sid_everyone(everyone)) {
        if (deleted > 0)
            (void)dacl_set(t, list.list);
        return PF_ERROR_NO_SUCH_GROUP;
    }
    ExplicitAccess access;
    access.permissions = GENERIC_ALL;
    access.mode = GRANT_ACCESS;
    access.inheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.trustee_form = TRUSTEE_IS_SID;
    access.trustee = everyone.sid;
    Acl granted;
    const uint32_t code = acl_with_entry(access, list.list, granted);
    if (code != 0) {
        if (deleted > 0)
            (void)dacl_set(t, list.list);
        return code;
    }
    return dacl_set(t, granted.list);
}

} // namespace

// --- Owner objects ---

void Sid::reset()
{
    if (owned)
        delete[] sid;
    sid = nullptr;
    owned = false;
}

void Acl::reset()
{
    if (owned)
        delete[] list;
    list = nullptr;
    owned = false;
}

bool Acl::allocate(uint32_t size)
{
    reset();
    list = new (std::nothrow) uint8_t[size];
    if (!list) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::memset(list, 0, size);
    owned = true;
    return true;
}

void SecurityDescriptor::reset()
{
    delete block;
    block = nullptr;
}

bool SecurityDescriptor::allocate()
{
    reset();
    block = new (std::nothrow) SecurityDescriptorBlock{};
    if (!block)
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
    return block != nullptr;
}

void TokenHandle::close()
{
    delete handle;
    handle = nullptr;
}

// --- SIDs ---

uint32_t sid_length(const void* sid)
{
    if (!sid_valid(sid)) {
        pf_last_error_set(PF_ERROR_INVALID_SID);
        return 0;
    }
    return sid_bytes(sid);
}

bool sid_copy(uint32_t length, void* destination, const void* source)
{
    if (!destination || !sid_valid(source)) {
        pf_last_error_set(PF_ERROR_INVALID_SID);
        return false;
    }
    if (length < sid_bytes(source)) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(destination, source, sid_bytes(source));
    return true;
}

bool sid_free(void* sid)
{
    delete[] static_cast<uint8_t*>(sid);
    return true;
}

bool sid_equal(const void* a, const void* b)
{
    return sid_valid(a) && sid_valid(b) && sid_bytes(a) == sid_bytes(b) && std::memcmp(a, b, sid_bytes(a)) == 0;
}

bool sid_everyone(Sid& out)
{
    uint8_t sid[SID_MAX_BYTES];
    sid_build(sid, k_authority_world, 1, 0);
    return sid_alloc_copy(out, sid);
}

bool sid_admins(Sid& out)
{
    uint8_t sid[SID_MAX_BYTES];
    sid_build(sid, k_authority_nt, 2, 32, 544);
    return sid_alloc_copy(out, sid);
}

bool sid_current_user(Sid& out)
{
    out.reset();
    TokenHandle token;
    if (!token_open_process(0xF01FF, token))
        return false;
    uint32_t needed = 0;
    (void)token_user(token, nullptr, 0, &needed);
    if (needed < sizeof(TokenUserInfo))
        return false;
    uint8_t buffer[sizeof(TokenUserInfo) + SID_MAX_BYTES];
    if (needed > sizeof buffer || !token_user(token, buffer, sizeof buffer, &needed))
        return false;
    TokenUserInfo info;
    std::memcpy(&info, buffer, sizeof info);
    return sid_alloc_copy(out, static_cast<const uint8_t*>(info.sid));
}

String sid_text(const void* sid)
{
    String out;
    if (!sid_valid(sid))
        return out;
    const auto* p = static_cast<const uint8_t*>(sid);
    uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = authority << 8 | p[i];
    char buf[32];
    std::snprintf(buf, sizeof buf, "S-1-%llu", static_cast<unsigned long long>(authority));
    out.set(buf, KX_ALL);
    for (uint32_t i = 0; i < p[1]; ++i) {
        std::snprintf(buf, sizeof buf, "-%u", get32(p + 8 + 4 * i));
        out.append_bytes(buf, static_cast<int>(std::strlen(buf)));
    }
    return out;
}

// --- Access lists ---

bool acl_init(void* acl, uint32_t size)
{
    if (!acl || size < k_acl_header || size > 0xFFFF) {
        pf_last_error_set(acl ? PF_ERROR_INSUFFICIENT_BUFFER : PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    auto* p = static_cast<uint8_t*>(acl);
    std::memset(p, 0, k_acl_header);
    p[0] = ACL_REVISION;
    put16(p + 2, size & ~3u);
    return true;
}

uint32_t acl_add_allowed(void* acl, uint32_t mask, const void* sid)
{
    if (!acl || !sid)
        return PF_ERROR_INVALID_PARAMETER;
    return acl_append(static_cast<uint8_t*>(acl), ACCESS_ALLOWED_ACE_TYPE, 0, mask, sid);
}

uint32_t acl_delete_entry(void* acl, uint32_t index)
{
    if (!acl)
        return PF_ERROR_INVALID_PARAMETER;
    auto* p = static_cast<uint8_t*>(acl);
    uint32_t in_use = 0;
    if (!acl_valid(p, &in_use))
        return PF_ERROR_INVALID_ACL;
    if (index >= acl_count(p))
        return PF_ERROR_INVALID_PARAMETER;
    const uint32_t at = acl_entry_at(p, index);
    const uint32_t size = get16(p + at + 2);
    std::memmove(p + at, p + at + size, in_use - at - size);
    std::memset(p + in_use - size, 0, size);
    put16(p + 4, acl_count(p) - 1);
    return 0;
}

uint32_t acl_get_entry(void* acl, uint32_t index, void** entry)
{
    if (!acl || !entry)
        return PF_ERROR_INVALID_PARAMETER;
    auto* p = static_cast<uint8_t*>(acl);
    if (!acl_valid(p))
        return PF_ERROR_INVALID_ACL;
    if (index >= acl_count(p))
        return PF_ERROR_INVALID_PARAMETER;
    *entry = p + acl_entry_at(p, index);
    return 0;
}

uint32_t acl_size_info(const void* acl, AclSizeInformation* info)
{
    if (!acl || !info)
        return PF_ERROR_INVALID_PARAMETER;
    uint32_t in_use = 0;
    if (!acl_valid(acl, &in_use))
        return PF_ERROR_INVALID_ACL;
    const auto* p = static_cast<const uint8_t*>(acl);
    info->ace_count = acl_count(p);
    info->bytes_in_use = in_use;
    info->bytes_free = acl_bytes(p) - in_use;
    return 0;
}

uint32_t acl_with_entry(const ExplicitAccess& entry, const void* old_acl, Acl& out)
{
    out.reset();
    if (entry.mode != GRANT_ACCESS || entry.trustee_form != TRUSTEE_IS_SID)
        return PF_ERROR_INVALID_PARAMETER;
    if (!sid_valid(entry.trustee))
        return PF_ERROR_INVALID_SID;
    uint32_t in_use = k_acl_header;
    const auto* old = static_cast<const uint8_t*>(old_acl);
    if (old && !acl_valid(old, &in_use))
        return PF_ERROR_INVALID_ACL;
    const uint8_t flags = static_cast<uint8_t>(entry.inheritance & 0x0F);
    const uint32_t size = in_use + k_ace_fixed + sid_bytes(entry.trustee);
    if (size > 0xFFFF)
        return PF_ERROR_ALLOTTED_SPACE_EXCEEDED;
    if (!out.allocate(size) || !acl_init(out.list, size))
        return pf_last_error();
    // Windows' order: explicit denied entries, explicit allowed ones and the
    // new entry (into which the trustee's own allowed entries with the same
    // inheritance are folded), then the inherited ones.
    constexpr uint8_t inherited = 0x10;
    const uint32_t count = old ? acl_count(old) : 0;
    auto folded = [&](const uint8_t* e) {
        return e[0] == ACCESS_ALLOWED_ACE_TYPE && !(e[1] & inherited) && (e[1] & 0x0F) == flags &&
               sid_equal(e + k_ace_fixed, entry.trustee);
    };
    auto pass_of = [&](const uint8_t* e) { return (e[1] & inherited) ? 2 : e[0] == ACCESS_DENIED_ACE_TYPE ? 0 : 1; };
    uint32_t mask = entry.permissions;
    for (uint32_t i = 0, at = k_acl_header; i < count; at += get16(old + at + 2), ++i) {
        if (folded(old + at))
            mask |= get32(old + at + 4);
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (uint32_t i = 0, at = k_acl_header; i < count; at += get16(old + at + 2), ++i) {
            const uint8_t* e = old + at;
            if (pass_of(e) != pass || folded(e))
                continue;
            const uint32_t end = acl_entry_at(out.list, acl_count(out.list));
            std::memcpy(out.list + end, e, get16(e + 2));
            put16(out.list + 4, acl_count(out.list) + 1);
        }
        if (pass == 1) {
            if (const uint32_t code = acl_append(out.list, ACCESS_ALLOWED_ACE_TYPE, flags, mask, entry.trustee))
                return code;
        }
    }
    return 0;
}

// --- Security descriptors ---

bool sd_init(SecurityDescriptorBlock* sd)
{
    if (!sd) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    *sd = SecurityDescriptorBlock{};
    sd->revision = SECURITY_DESCRIPTOR_REVISION;
    return true;
}

namespace {

constexpr uint16_t k_dacl_present = 0x4;

bool sd_usable(const SecurityDescriptorBlock* sd)
{
    if (!sd || sd->revision != SECURITY_DESCRIPTOR_REVISION) {
        pf_last_error_set(PF_ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    return true;
}

} // namespace

bool sd_set_dacl(SecurityDescriptorBlock* sd, const void* acl)
{
    if (!sd_usable(sd))
        return false;
    sd->dacl = acl;
    sd->control = static_cast<uint16_t>(sd->control | k_dacl_present);
    return true;
}

bool sd_set_group(SecurityDescriptorBlock* sd, const void* sid)
{
    if (!sd_usable(sd))
        return false;
    sd->group = sid;
    return true;
}

bool sd_set_owner(SecurityDescriptorBlock* sd, const void* sid)
{
    if (!sd_usable(sd))
        return false;
    sd->owner = sid;
    return true;
}

bool sd_is_valid(const SecurityDescriptorBlock* sd)
{
    if (!sd_usable(sd))
        return false;
    if ((sd->owner && !sid_valid(sd->owner)) || (sd->group && !sid_valid(sd->group)) ||
        (sd->dacl && !acl_valid(sd->dacl))) {
        pf_last_error_set(PF_ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    return true;
}

// --- Tokens and privileges ---

bool token_open_process(uint32_t access, TokenHandle& out)
{
    out.close();
    out.handle = new (std::nothrow) Token{};
    if (!out.handle) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    pf_credentials(out.handle->credentials);
    out.handle->access = access;
    return true;
}

bool token_open_thread(TokenHandle& out)
{
    out.close();
    pf_last_error_set(PF_ERROR_NO_TOKEN);
    return false;
}

bool token_duplicate(const TokenHandle& token, TokenHandle& out)
{
    out.close();
    if (!token.handle) {
        pf_last_error_set(PF_ERROR_NO_TOKEN);
        return false;
    }
    out.handle = new (std::nothrow) Token(*token.handle);
    if (!out.handle) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    out.handle->impersonation = true;
    return true;
}

bool token_user(const TokenHandle& token, void* buffer, uint32_t size, uint32_t* needed)
{
    if (!token.handle) {
        pf_last_error_set(PF_ERROR_NO_TOKEN);
        return false;
    }
    uint8_t sid[SID_MAX_BYTES];
    const uint32_t n = sid_build(sid, k_authority_unix, 2, k_unix_user, token.handle->credentials.uid);
    const uint32_t want = static_cast<uint32_t>(sizeof(TokenUserInfo)) + n;
    if (needed)
        *needed = want;
    if (!buffer || size < want) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    auto* p = static_cast<uint8_t*>(buffer);
    std::memcpy(p + sizeof(TokenUserInfo), sid, n);
    const TokenUserInfo info{p + sizeof(TokenUserInfo), 0};
    std::memcpy(p, &info, sizeof info);
    return true;
}

bool privilege_adjust(const TokenHandle& token, const char* name, uint32_t attributes)
{
    if (!token.handle) {
        pf_last_error_set(PF_ERROR_NO_TOKEN);
        return false;
    }
    const int held = pf_privilege_held(name);
    if (held < 0)
        return false;
    pf_last_error_set((attributes & SE_PRIVILEGE_ENABLED) && held == 0 ? PF_ERROR_NOT_ALL_ASSIGNED : PF_ERROR_SUCCESS);
    return true;
}

bool privilege_set(const char* name, bool enable)
{
    TokenHandle token;
    if (!token_open_process(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token))
        return false;
    return privilege_adjust(token, name, enable ? SE_PRIVILEGE_ENABLED : 0);
}

bool access_check(const SecurityDescriptorBlock* sd, const TokenHandle& token, uint32_t desired,
                  const GenericMapping& mapping, void* privileges, uint32_t* privileges_length, uint32_t* granted,
                  bool* status)
{
    if (!granted || !status || !privileges_length) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!token.handle) {
        pf_last_error_set(PF_ERROR_NO_TOKEN);
        return false;
    }
    if (!token.handle->impersonation) {
        pf_last_error_set(PF_ERROR_NO_IMPERSONATION_TOKEN);
        return false;
    }
    if (!sd_is_valid(sd) || !sd->owner || !sd->group) {
        pf_last_error_set(PF_ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    if (!privileges || *privileges_length < PRIVILEGE_SET_BYTES) {
        *privileges_length = PRIVILEGE_SET_BYTES;
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // No privilege is used for the check: an empty set.
    std::memset(privileges, 0, 8);
    const uint32_t want = map_generic(desired, mapping);
    uint32_t allowed = 0;
    if (!(sd->control & k_dacl_present) || !sd->dacl) {
        allowed = want;
    } else {
        TokenSids sids;
        token_sids(*token.handle, sids);
        const auto* acl = static_cast<const uint8_t*>(sd->dacl);
        uint32_t denied = 0;
        uint32_t at = k_acl_header;
        for (uint32_t i = 0; i < acl_count(acl); ++i) {
            const uint8_t* e = acl + at;
            at += get16(e + 2);
            if ((e[1] & INHERIT_ONLY_ACE) || !token_holds(sids, e + k_ace_fixed))
                continue;
            const uint32_t mask = map_generic(get32(e + 4), mapping) & want;
            if (e[0] == ACCESS_ALLOWED_ACE_TYPE)
                allowed |= mask & ~denied;
            else if (e[0] == ACCESS_DENIED_ACE_TYPE)
                denied |= mask & ~allowed;
        }
    }
    *status = want != 0 && (allowed & want) == want;
    *granted = *status ? want : 0;
    pf_last_error_set(*status ? PF_ERROR_SUCCESS : PF_ERROR_ACCESS_DENIED);
    return true;
}

// --- Named objects ---


uint32_t named_dacl_get(const char* name, int type, Acl& out)
{
    Target t;
    const uint32_t code = target_of(name, type, t);
    return code ? code : dacl_get(t, out);
}

uint32_t named_dacl_get_w(const char16_t* name, int type, Acl& out)
{
    Target t;
    const uint32_t code = target_of_w(name, type, t);
    return code ? code : dacl_get(t, out);
}

uint32_t named_dacl_set(const char* name, int type, const void* acl)
{
    Target t;
    const uint32_t code = target_of(name, type, t);
    return code ? code : dacl_set(t, acl);
}

uint32_t named_dacl_set_w(const char16_t* name, int type, const void* acl)
{
    Target t;
    const uint32_t code = target_of_w(name, type, t);
    return code ? code : dacl_set(t, acl);
}

uint32_t named_owner_set(const char* name, int type, const void* sid)
{
    Target t;
    const uint32_t code = target_of(name, type, t);
    return code ? code : owner_set(t, sid);
}

uint32_t named_owner_set_w(const char16_t* name, int type, const void* sid)
{
    Target t;
    const uint32_t code = target_of_w(name, type, t);
    return code ? code : owner_set(t, sid);
}

// --- Operations ---

bool permissive_security_attributes(SecurityDescriptor& sd, Acl& acl, Sid& everyone, SecurityAttributes& out)
{
    out = SecurityAttributes{};
    if (!sid_everyone(everyone) || !sd.allocate() || !sd_init(sd.block))
        return false;
    const uint32_t size = sid_length(everyone.sid) + 16;
    if (!acl.allocate(size) || !acl_init(acl.list, size) || acl_add_allowed(acl.list, 0xFFFFFFFF, everyone.sid) != 0 ||
        !sd_set_dacl(sd.block, acl.list))
        return false;
    out.length = 12;
    out.descriptor = sd.block;
    out.inherit_handle = false;
    return true;
}

bool user_is_admin(bool default_answer)
{
    TokenHandle impersonation;
    if (!token_open_thread(impersonation)) {
        if (pf_last_error() != PF_ERROR_NO_TOKEN)
            return default_answer;
        TokenHandle process;
        if (!token_open_process(TOKEN_DUPLICATE | TOKEN_QUERY, process) || !token_duplicate(process, impersonation))
            return default_answer;
    }
    Sid admins;
    SecurityDescriptor sd;
    Acl acl;
    if (!sid_admins(admins) || !sd.allocate() || !sd_init(sd.block))
        return default_answer;
    const uint32_t size = sid_length(admins.sid) + 16;
    if (!acl.allocate(size) || !acl_init(acl.list, size) ||
        acl_add_allowed(acl.list, ACCESS_READ | ACCESS_WRITE, admins.sid) != 0 || !sd_set_dacl(sd.block, acl.list) ||
        !sd_set_group(sd.block, admins.sid) || !sd_set_owner(sd.block, admins.sid) || !sd_is_valid(sd.block))
        return default_answer;
    const GenericMapping mapping{ACCESS_READ, ACCESS_WRITE, 8, 11};
    uint8_t privileges[PRIVILEGE_SET_BYTES];
    uint32_t privileges_length = sizeof privileges;
    uint32_t granted = 0;
    bool status = false;
    if (!access_check(sd.block, impersonation, ACCESS_READ, mapping, privileges, &privileges_length, &granted, &status))
        return default_answer;
    return status;
}

uint32_t grant_everyone(const char* name, int type)
{
    if (!name)
        return PF_ERROR_INVALID_PARAMETER;
    Target t;
    const uint32_t code = target_of(name, type, t);
    return code ? code : grant_target(t);
}

uint32_t grant_everyone_w(const char16_t* path)
{
    if (!path)
        return PF_ERROR_INVALID_PARAMETER;
    Target t;
    const uint32_t code = target_of_w(path, SE_FILE_OBJECT, t);
    return code ? code : grant_target(t);
}

uint32_t grant_everyone_file(const char* path)
{
    if (!path)
        return PF_ERROR_INVALID_NAME;
    constexpr uint32_t protection = 0x1 | 0x2 | 0x4; // read-only, hidden, system
    if (path[0] == PATH_UTF8_MARKER) {
        String narrow;
        String wide;
        narrow.set(path, KX_ALL);
        if (!path_to_wide(narrow, wide, 0) || wide.length == 0)
            return PF_ERROR_INVALID_NAME;
        if (file_attributes_w(wide.data_w()) == PF_ATTR_INVALID)
            return PF_ERROR_FILE_NOT_FOUND;
        (void)file_attributes_clear_w(wide.data_w(), protection);
        return grant_everyone_w(wide.data_w());
    }
    if (file_attributes(path) == PF_ATTR_INVALID)
        return PF_ERROR_FILE_NOT_FOUND;
    (void)file_protection_clear(path);
    return grant_everyone(path, SE_FILE_OBJECT);
}

uint32_t grant_everyone_folder(const char* path)
{
    String narrow;
    String wide;
    narrow.set(path, KX_ALL);
    if (!path_to_wide(narrow, wide, 0))
        return PF_ERROR_INVALID_NAME;
    return grant_everyone_folder_w(wide.data_w());
}

uint32_t grant_everyone_folder_w(const char16_t* path)
{
    if (!path || !folder_exists_w(path))
        return PF_ERROR_PATH_NOT_FOUND;
    return grant_everyone_w(path);
}

uint32_t grant_everyone_key(const char* name) { return grant_everyone(name, SE_REGISTRY_KEY); }

} // namespace kx
