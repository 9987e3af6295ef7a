#pragma once
// The process's credentials, its privileges and the permission bits that
// stand for access lists.
//
// Linux keeps no access lists on the files this program touches and no
// tokens: a process has its effective user and groups, and a file its
// owner, group and mode. So the one user a SID can name is the process's
// effective user, and a change of access is a change of the owner's
// permission bits on a file or folder the user owns. Nothing here ever
// gives the group or others a permission, and nothing changes an owner:
// taking ownership of another user's file is refused, never done with
// root's powers.

#include <cstdint>

namespace kx {

constexpr uint32_t PF_GROUPS_MAX = 64;

// The process's effective user and group and its supplementary groups (at
// most PF_GROUPS_MAX; the rest are left out).
struct PfCredentials {
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t group_count = 0;
    uint32_t groups[PF_GROUPS_MAX] = {};
};
void pf_credentials(PfCredentials& out);
// The effective user alone.
uint32_t pf_process_user();

// A privilege by its Windows name, answered from the capabilities the
// process's effective set holds: 1 held, 0 not held; -1 with last error
// 1313 for a name this system has no counterpart for.
// SeTakeOwnershipPrivilege is CAP_CHOWN; SeRestorePrivilege is
// CAP_DAC_OVERRIDE, CAP_FOWNER and CAP_CHOWN together.
int pf_privilege_held(const char* name);

// Permission bits of a file or folder (UTF-8 name, links followed).
struct PfObjectMode {
    uint32_t owner = 0;
    uint32_t group = 0;
    uint32_t mode = 0; // the permission bits, 07777
    bool folder = false;
};
// 0, or the error number (2, 3 when the folder is missing too, 5, ...).
uint32_t pf_object_mode(const char* name, PfObjectMode& out);

// Gives the owner of a file or folder exactly the permissions in rwx
// (bits 4 read, 2 write, 1 execute) and takes every permission from the
// group and others; set-id and sticky bits stay. A regular file keeps its
// execute bit as it was: a change of access never makes a file a program.
// The object must belong to the process's effective user: 5 otherwise,
// root's included. Check and change act on one opened object, so a name
// swapped meanwhile cannot redirect the change. 0, or the error number.
uint32_t pf_object_owner_access_set(const char* name, uint32_t rwx);

} // namespace kx
