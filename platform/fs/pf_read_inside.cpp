// Reading a named file inside a folder, as a document's picture: see the
// header for what is refused.

#include "platform/fs/pf_read_inside.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

bool name_is_relative_and_down(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

std::string real_path(const std::string& path)
{
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r)
        return std::string();
    std::string out(r);
    std::free(r);
    return out;
}

} // namespace

PfReadInside pf_read_inside(const std::string& folder, const std::string& name, size_t max_bytes, std::string& out)
{
    out.clear();
    if (folder.empty() || !name_is_relative_and_down(name))
        return PfReadInside::outside;
    const std::string root = real_path(folder);
    if (root.empty())
        return PfReadInside::outside;
    const std::string target = real_path(root + "/" + name);
    if (target.empty())
        return errno == ENOENT || errno == ENOTDIR ? PfReadInside::missing : PfReadInside::outside;
    const std::string prefix = root == "/" ? root : root + "/";
    if (target.compare(0, prefix.size(), prefix) != 0)
        return PfReadInside::outside;
    // The resolved path, opened without following a link that appeared
    // since and without waiting on a FIFO.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? PfReadInside::missing : PfReadInside::failed;
    struct stat st {};
    PfReadInside result = PfReadInside::ok;
    if (::fstat(fd, &st) != 0) {
        result = PfReadInside::failed;
    } else if (!S_ISREG(st.st_mode)) {
        result = PfReadInside::not_regular;
    } else if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        result = PfReadInside::too_big;
    } else {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, &out[done], out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // A file that shrank is read as far as it goes; one that grew is
        // read to its size at the open.
        out.resize(done);
    }
    ::close(fd);
    if (result != PfReadInside::ok)
        out.clear();
    return result;
}

} // namespace kx
