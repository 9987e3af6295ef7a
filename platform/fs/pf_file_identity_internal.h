#pragma once
// What a kept copy of a file is checked against before it is trusted: the
// file's device, inode, size and both change times to the nanosecond. A
// file replaced by a rename gets another inode; one rewritten in place gets
// other times. Only for the platform's own sources.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace kx {

struct PfFileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool same(const PfFileIdentity& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

inline PfFileIdentity pf_file_identity_of(const struct stat& st)
{
    PfFileIdentity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

} // namespace kx
