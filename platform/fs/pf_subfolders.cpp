// The sub-folders of one folder by their file system names.

#include "platform/fs/pf_subfolders.h"

#include "platform/runtime/pf_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

namespace {

bool entry_is_folder(int dir_fd, const dirent* e)
{
    if (e->d_type == DT_DIR)
        return true;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
        return false;
    struct stat st {};
    return fstatat(dir_fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool pf_subfolders_list(const char* folder, std::vector<std::string>& names)
{
    if (!folder || !*folder) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    // O_DIRECTORY refuses whatever is not a folder before opening it (a
    // FIFO that took a folder's place never blocks the listing).
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        pf_last_error_set(errno == EACCES || errno == EPERM ? PF_ERROR_ACCESS_DENIED : PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    std::vector<std::string> found;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (entry_is_folder(dirfd(dir), e))
            found.emplace_back(e->d_name);
    }
    closedir(dir);
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

bool pf_is_folder(const char* path)
{
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace kx
