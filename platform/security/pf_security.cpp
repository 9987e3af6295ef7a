#include "platform/security/pf_security.h"

#include "platform/fs/pf_file.h"
#include "platform/runtime/pf_error.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace kx {

namespace {

struct PrivilegeCapabilities {
    const char* name;
    uint64_t capabilities; // bits by capability number
};

constexpr uint64_t cap_bit(int cap) { return uint64_t{1} << cap; }

// What each privilege the program asks for lets a Windows process do, in
// Linux's capabilities: taking ownership is changing an owner; restoring
// writes any file and sets any owner and mode.
constexpr PrivilegeCapabilities k_privileges[] = {
    {"SeTakeOwnershipPrivilege", cap_bit(CAP_CHOWN)},
    {"SeRestorePrivilege", cap_bit(CAP_DAC_OVERRIDE) | cap_bit(CAP_FOWNER) | cap_bit(CAP_CHOWN)},
};

// The process's effective capabilities; 0 when they cannot be read.
uint64_t effective_capabilities()
{
    __user_cap_header_struct header = {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return 0;
    return uint64_t{data[0].effective} | uint64_t{data[1].effective} << 32;
}

} // namespace

void pf_credentials(PfCredentials& out)
{
    out = PfCredentials{};
    out.uid = geteuid();
    out.gid = getegid();
    gid_t groups[PF_GROUPS_MAX];
    int n = getgroups(static_cast<int>(PF_GROUPS_MAX), groups);
    if (n < 0) {
        // More groups than we keep: the first ones are enough to tell
        // membership of the groups the program ever names.
        gid_t* all = nullptr;
        const int count = getgroups(0, nullptr);
        if (count > 0 && (all = new (std::nothrow) gid_t[static_cast<size_t>(count)]) != nullptr) {
            n = getgroups(count, all);
            for (int i = 0; i < n && i < static_cast<int>(PF_GROUPS_MAX); ++i)
                groups[i] = all[i];
            if (n > static_cast<int>(PF_GROUPS_MAX))
                n = static_cast<int>(PF_GROUPS_MAX);
            delete[] all;
        }
        if (n < 0)
            n = 0;
    }
    for (int i = 0; i < n; ++i)
        out.groups[i] = groups[i];
    out.group_count = static_cast<uint32_t>(n);
}

uint32_t pf_process_user() { return geteuid(); }

int pf_privilege_held(const char* name)
{
    if (name) {
        for (const PrivilegeCapabilities& p : k_privileges) {
            if (std::strcmp(p.name, name) == 0)
                return (effective_capabilities() & p.capabilities) == p.capabilities ? 1 : 0;
        }
    }
    pf_last_error_set(PF_ERROR_NO_SUCH_PRIVILEGE);
    return -1;
}

uint32_t pf_object_mode(const char* name, PfObjectMode& out)
{
    out = PfObjectMode{};
    if (!name || !*name)
        return PF_ERROR_INVALID_NAME;
    struct stat st;
    if (stat(name, &st) != 0)
        return pf_file_error_for(name, errno);
    out.owner = st.st_uid;
    out.group = st.st_gid;
    out.mode = st.st_mode & 07777;
    out.folder = S_ISDIR(st.st_mode);
    return 0;
}

uint32_t pf_object_owner_access_set(const char* name, uint32_t rwx)
{
    if (!name || !*name)
        return PF_ERROR_INVALID_NAME;
    const int fd = open(name, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return pf_file_error_for(name, errno);
    uint32_t code = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        code = pf_error_from_errno(errno);
    } else if (st.st_uid != geteuid()) {
        code = PF_ERROR_ACCESS_DENIED;
    } else {
        mode_t owner = static_cast<mode_t>((rwx & 7) << 6);
        if (!S_ISDIR(st.st_mode))
            owner = static_cast<mode_t>((owner & ~S_IXUSR) | (st.st_mode & S_IXUSR));
        const mode_t mode = static_cast<mode_t>((st.st_mode & 07000) | owner);
        if ((st.st_mode & 07777) != mode) {
            // An O_PATH descriptor cannot be given to fchmod; its /proc
            // name reaches the very object that was checked.
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            if (chmod(self, mode) != 0)
                code = pf_error_from_errno(errno);
        }
    }
    close(fd);
    return code;
}

} // namespace kx
