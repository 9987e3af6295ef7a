// The broadcast between the user's framework processes: one datagram
// socket per process in a folder of the user's own, a listener thread per
// process, and the replay of what arrives to this process's own top-level
// windows.
//
// Datagram of a broadcast post, little-endian:
//   "KXI1"  u16 kind (1)  u16 name length in UTF-16 units (1 to 255)
//   u64 wParam  i64 lParam  the name's UTF-16 units
// Other kinds are for later conversations between instances and are
// ignored now.

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_instances.h"
#include "platform/win/pf_win_internal.h"

namespace kx::win {
namespace {

constexpr char magic[4] = {'K', 'X', 'I', '1'};
constexpr uint16_t kind_broadcast = 1;
constexpr size_t header_size = 4 + 2 + 2 + 8 + 8;
constexpr size_t max_name = 255;
constexpr size_t max_datagram = header_size + 2 * max_name;

struct Instances {
    std::mutex lock;  // start, stop and the fields below
    bool joined = false;
    pid_t owner = 0;  // the process that joined; a forked child has not
    int fd = -1;
    int wake[2] = {-1, -1};  // the listener's stop signal
    std::string folder;
    std::string own_path;
    std::string own_name;
    std::thread listener;
    bool exit_handler = false;
};

Instances& instances() {
    static Instances* i = new Instances;  // used up to the process's exit
    return *i;
}

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint64_t get_u64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool fits_socket_path(const std::string& path) { return path.size() < sizeof(sockaddr_un{}.sun_path); }

sockaddr_un address_of(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    return a;
}

// Takes what arrives until stopped.
void listen_loop(int fd, int wake) {
    std::vector<uint8_t> buf(max_datagram + 1);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        iovec iov{buf.data(), buf.size()};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) continue;
        bool has_credentials = false;
        ucred cred{};
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                has_credentials = true;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // Descriptors nobody asked for are closed at once.
                size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int passed;
                    std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                    close(passed);
                }
            }
        }
        if (m.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) continue;
        instances_deliver(buf.data(), size_t(n), has_credentials, has_credentials ? uint32_t(cred.uid) : 0);
    }
}

void stop_at_exit() { pf_instances_stop(); }

// In a forked child: the socket, the listener and its stop signal are the
// parent's. Only the child's copies of the descriptors go.
void forget_parents_locked(Instances& in) {
    (void)new std::thread(std::move(in.listener));  // no thread of this process to join
    close(in.fd);
    close(in.wake[0]);
    close(in.wake[1]);
    in.fd = -1;
    in.wake[0] = in.wake[1] = -1;
    in.joined = false;
}

}  // namespace

std::vector<uint8_t> instances_datagram(const std::u16string& name, WPARAM wparam, LPARAM lparam) {
    std::vector<uint8_t> out(magic, magic + 4);
    put_u16(out, kind_broadcast);
    put_u16(out, uint16_t(name.size()));
    put_u64(out, uint64_t(wparam));
    put_u64(out, uint64_t(lparam));
    for (char16_t c : name) put_u16(out, uint16_t(c));
    return out;
}

bool instances_deliver(const uint8_t* data, size_t size, bool has_credentials, uint32_t uid) {
    if (!has_credentials || !pf_instances_peer_allowed(uid)) return false;
    if (size < header_size || std::memcmp(data, magic, 4) != 0) return false;
    if (get_u16(data + 4) != kind_broadcast) return false;
    size_t units = get_u16(data + 6);
    if (units == 0 || units > max_name || size != header_size + 2 * units) return false;
    WPARAM wparam = WPARAM(get_u64(data + 8));
    LPARAM lparam = LPARAM(get_u64(data + 16));
    std::u16string name(units, u'\0');
    for (size_t i = 0; i < units; ++i) name[i] = char16_t(get_u16(data + header_size + 2 * i));
    // A name this process never registered has no window waiting for it.
    ATOM message = user_atoms().find(name);
    if (message < 0xC000) return false;
    broadcast_post_local(message, wparam, lparam);
    return true;
}

void instances_broadcast(uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message < 0xC000 || message > 0xFFFF) return;
    std::string folder, own_name;
    int fd;
    {
        Instances& in = instances();
        std::lock_guard<std::mutex> guard(in.lock);
        if (!in.joined || in.owner != getpid()) return;
        folder = in.folder;
        own_name = in.own_name;
        fd = dup(in.fd);  // the listener's socket may close meanwhile
    }
    if (fd < 0) return;
    std::u16string name;
    if (user_atoms().name(ATOM(message), &name) && !name.empty() && name.size() <= max_name) {
        std::vector<uint8_t> datagram = instances_datagram(name, wparam, lparam);
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string entry = e->d_name;
                if (entry == own_name || entry.empty() || entry[0] == '.') continue;
                std::string path = folder + "/" + entry;
                struct stat st;
                if (!fits_socket_path(path) || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
                sockaddr_un to = address_of(path);
                if (sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                           reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 &&
                    errno == ECONNREFUSED)
                    unlink(path.c_str());  // its process ended without leaving
            }
            closedir(dir);
        }
    }
    close(fd);
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

size_t pf_instances_folder(char* out, size_t size) {
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        base = runtime;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
    } else {
        base = "/tmp/korvex-" + std::to_string(geteuid());
    }
    std::string folder = base + "/korvex-instances";
    if (size > 0) out[0] = 0;
    if (!pf_private_folder(base.c_str()) || !pf_private_folder(folder.c_str())) return 0;
    if (folder.size() + 1 > size) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return folder.size();
}

bool pf_instances_peer_allowed(uint32_t uid) { return uid == uint32_t(geteuid()); }

bool pf_instances_start() {
    Instances& in = instances();
    std::lock_guard<std::mutex> guard(in.lock);
    if (in.joined && in.owner == getpid()) return true;
    if (in.joined) forget_parents_locked(in);
    char folder[4096];
    if (pf_instances_folder(folder, sizeof folder) == 0) return false;
    std::string own_name = std::to_string(getpid());
    std::string path = std::string(folder) + "/" + own_name;
    if (!fits_socket_path(path)) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        pf_last_error_from_errno();
        return false;
    }
    int on = 1;
    int wake[2];
    // A file of our process id is a socket left by an ended process that
    // had the same id.
    unlink(path.c_str());
    sockaddr_un a = address_of(path);
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || chmod(path.c_str(), 0600) != 0 ||
        pipe2(wake, O_CLOEXEC) != 0) {
        pf_last_error_from_errno();
        unlink(path.c_str());
        close(fd);
        return false;
    }
    in.fd = fd;
    in.wake[0] = wake[0];
    in.wake[1] = wake[1];
    in.folder = folder;
    in.own_path = path;
    in.own_name = own_name;
    in.listener = std::thread(listen_loop, fd, wake[0]);
    in.joined = true;
    in.owner = getpid();
    if (!in.exit_handler) {
        in.exit_handler = true;
        std::atexit(stop_at_exit);
    }
    return true;
}

void pf_instances_stop() {
    Instances& in = instances();
    std::lock_guard<std::mutex> guard(in.lock);
    if (!in.joined) return;
    if (in.owner != getpid()) {
        forget_parents_locked(in);
        return;
    }
    // The listener only posts, which never waits for this lock.
    char stop = 1;
    (void)!write(in.wake[1], &stop, 1);
    if (in.listener.joinable()) in.listener.join();
    unlink(in.own_path.c_str());
    close(in.fd);
    close(in.wake[0]);
    close(in.wake[1]);
    in.fd = -1;
    in.wake[0] = in.wake[1] = -1;
    in.joined = false;
}

bool pf_instances_joined() {
    Instances& in = instances();
    std::lock_guard<std::mutex> guard(in.lock);
    return in.joined && in.owner == getpid();
}

}  // namespace kx
