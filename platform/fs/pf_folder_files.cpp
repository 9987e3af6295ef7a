// One folder's files for a file chooser; a tree deleted without following
// links; folders made with their parents.

#include "platform/fs/pf_folder_files.h"

#include "platform/runtime/pf_error.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// Takes the error as an argument and sets errno again after the conversion, so the caller finds
// errno and the last error both set, whatever the calls between did to errno. The constant false
// lets a caller end with one return statement.
bool failed(int e)
{
    errno = e;
    pf_last_error_from_errno();
    errno = e;
    return false;
}

// Removes one entry named relative to the open folder parent, depth first, because AT_REMOVEDIR
// takes only an empty folder. On false errno holds the reason; turning it into the last error is
// left to pf_folder_remove_tree.
bool remove_at(int parent, const char* name)
{
    struct stat st {};
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // From here dir owns fd and closedir closes it; only when fdopendir fails must fd be closed by
    // hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    bool ok = true;
    while (ok) {
        // readdir returns null at the end and on an error alike, and changes errno only on an
        // error, so errno is cleared before each call.
        errno = 0;
        dirent* d = readdir(dir);
        if (!d) {
            ok = errno == 0;
            break;
        }
        if (std::string_view(d->d_name) == "." || std::string_view(d->d_name) == "..")
            continue;
        // Going through the open folder's descriptor keeps the walk inside that folder even if its
        // path is renamed meanwhile. The first failure ends the loop; what was removed before
        // stays removed.
        ok = remove_at(dirfd(dir), d->d_name);
    }
    const int e = errno;
    closedir(dir);
    if (!ok) {
        errno = e;
        return false;
    }
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

bool pf_folder_files_list(const char* folder, std::vector<PfFolderFile>& out)
{
    out.clear();
    const int fd = open((!folder || !*folder) ? "." : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int e = errno;
        close(fd);
        return failed(e);
    }
    for (;;) {
        errno = 0;
        dirent* d = readdir(dir);
        if (!d)
            break;
        const char* nm = d->d_name;
        if (nm[0] == '.' && (nm[1] == 0 || (nm[1] == '.' && nm[2] == 0)))
            continue;
        // Spares a stat where the file system reports the type; a folder of unknown type is caught
        // by S_ISDIR below.
        if (d->d_type == DT_DIR)
            continue;
        struct stat st {};
        uint32_t attributes = 0;
        // Attributes only: stat never opens the file, so a FIFO or a device
        // is listed without being touched.
        if (fstatat(dirfd(dir), nm, &st, 0) != 0) {
            // The call above follows links, so a link normally shows its target's size, time and
            // mode. This one describes the link itself when the target cannot be reached.
            if (fstatat(dirfd(dir), nm, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
        }
        if (S_ISDIR(st.st_mode))
            continue;
        if (d->d_type == DT_LNK)
            attributes |= PF_FOLDER_FILE_LINK;
        if (nm[0] == '.')
            attributes |= PF_FOLDER_FILE_HIDDEN;
        // Set only when nobody may write: 0444 gets the bit, 0644 does not.
        if ((st.st_mode & 0222) == 0)
            attributes |= PF_FOLDER_FILE_READONLY;
        if (attributes == 0)
            attributes = PF_FOLDER_FILE_NORMAL;
        PfFolderFile& e = out.emplace_back();
        e.name = nm;
        e.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
        e.modified = int64_t(st.st_mtime);
        e.attributes = attributes;
    }
    // Still the errno of the readdir that ended the loop, saved before closedir can change it.
    // After an error, out keeps the entries read so far.
    const int e = errno;
    closedir(dir);
    if (e != 0)
        return failed(e);
    return true;
}

bool pf_folder_remove_tree(const char* folder)
{
    if (!folder || !*folder) {
        return failed(ENOENT);
    }
    return remove_at(AT_FDCWD, folder) || failed(errno);
}

bool pf_folder_is_empty(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return false;
    bool empty = true;
    while (dirent* d = readdir(dir)) {
        const std::string_view n(d->d_name);
        if (n != "." && n != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

bool pf_folder_make_all(const std::string& path)
{
    if (path.empty())
        return failed(ENOENT);
    // i is the length of the prefix to make, starting at 1 so that a leading '/' is not taken for
    // a part: "/a/b" gives "/a", then "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0777) == 0)
            continue;
        if (errno != EEXIST)
            return failed(errno);
        struct stat st {};
        // An existing parent is accepted when it is a folder or a link to one, but the full path
        // must be made by this call. Parents made before a failure stay.
        if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || i == path.size())
            return failed(EEXIST);
    }
    return true;
}

} // namespace kx
