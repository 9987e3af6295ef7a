// The broadcast between the user's framework processes: one datagram
// socket per process in a folder of the user's own, a listener thread per
// process, and the replay of what arrives to this process's own top-level
// windows.
//
// Datagram of a broadcast post, little-endian:
//   "KXI1"  u16 kind (1)  u16 name length in UTF-16 units (1 to 255)
//   u64 wParam  i64 lParam  the name's UTF-16 units
//
// Datagram asking for a WM_COPYDATA (kind 2), sent from a socket of the
// sender's bound in the folder under a name starting with a dot:
//   "KXI1"  u16 kind (2)  u16 flags (1 class given, 2 title given)
//   u32 request id  u64 dwData  u16 class length  u16 title length
//   u32 byte count  the class's and the title's UTF-16 units  the bytes
// and its answer (kind 3), to the asking socket:
//   "KXI1"  u16 kind (3)  u16 status (0 no such window, 1 answered,
//   2 the window did not take it)  u32 request id  i64 the window's result
//
// Datagram of a text for a window (kind 4), asked and answered as kind 2:
//   "KXI1"  u16 kind (4)  u16 flags (1 class given, 2 title given, 4 wide
//   text, 8 sent: wait for the window's answer)  u32 request id
//   u32 command  u32 time-out in ms  u16 class length  u16 title length
//   u32 byte count  the class's and the title's UTF-16 units  the text's
//   bytes (UTF-16LE units for a wide text; no terminator)

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_helper_thread.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_instances.h"
#include "platform/win/pf_win_internal.h"

namespace kx::win {
namespace {

constexpr char magic[4] = {'K', 'X', 'I', '1'};
constexpr uint16_t kind_broadcast = 1;
constexpr size_t header_size = 4 + 2 + 2 + 8 + 8;
constexpr size_t max_name = 255;
constexpr uint16_t kind_copy_data = 2;
constexpr uint16_t kind_copy_data_answer = 3;
constexpr size_t copy_header_size = 4 + 2 + 2 + 4 + 8 + 2 + 2 + 4;
constexpr size_t answer_size = 4 + 2 + 2 + 4 + 8;
constexpr size_t max_copy_datagram = copy_header_size + 4 * max_name + PF_INSTANCES_COPY_DATA_MAX;
constexpr uint16_t kind_text = 4;
constexpr size_t text_header_size = 4 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 4;
constexpr size_t max_text_datagram = text_header_size + 4 * max_name + PF_INSTANCES_TEXT_MAX;
constexpr size_t max_datagram = std::max(max_copy_datagram, max_text_datagram);
constexpr uint16_t text_flag_class = 1, text_flag_title = 2, text_flag_wide = 4, text_flag_send = 8,
                   text_flag_activate = 16;
// A sent text holds a thread of the receiver at most this long.
constexpr uint32_t max_text_timeout_ms = 60000;

std::atomic<PfInstancesTextReceiver> g_text_receiver{nullptr};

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

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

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
        sockaddr_un from{};
        msghdr m{};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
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
        const uint32_t uid = has_credentials ? uint32_t(cred.uid) : 0;
        const uint16_t kind = size_t(n) >= 6 ? get_u16(buf.data() + 4) : 0;
        if (kind == kind_copy_data || kind == kind_text) {
            // The asker's socket: a named one (an unnamed sender cannot be
            // answered).
            const size_t path_size = m.msg_namelen > offsetof(sockaddr_un, sun_path)
                                         ? m.msg_namelen - offsetof(sockaddr_un, sun_path)
                                         : 0;
            std::string reply(from.sun_path, strnlen(from.sun_path, std::min(path_size, sizeof from.sun_path)));
            if (!reply.empty() && reply[0] == '/') {
                if (kind == kind_copy_data)
                    instances_copy_data_take(buf.data(), size_t(n), has_credentials, uid, reply);
                else
                    instances_text_take(buf.data(), size_t(n), has_credentials, uid, reply);
            }
            continue;
        }
        instances_deliver(buf.data(), size_t(n), has_credentials, uid);
    }
}

void stop_at_exit() { pf_instances_stop(); }

void send_answer(const std::string& reply_path, uint32_t id, uint16_t status, LRESULT result) {
    std::vector<uint8_t> out(magic, magic + 4);
    put_u16(out, kind_copy_data_answer);
    put_u16(out, status);
    put_u32(out, id);
    put_u64(out, uint64_t(result));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (fits_socket_path(reply_path)) {
        sockaddr_un to = address_of(reply_path);
        (void)sendto(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
    }
    close(fd);
}

// A WM_COPYDATA asked for by another instance, sent to the window found;
// on a thread of its own, so that a busy window holds up neither the
// listener nor the broadcasts.
struct CopyDataJob {
    uint32_t id = 0;
    bool has_class = false, has_title = false;
    std::u16string class_name, title;
    uint64_t data = 0;
    std::vector<uint8_t> bytes;
    std::string reply_path;
};

void copy_data_run(CopyDataJob job) {
    HWND hwnd = pf_find_window_w(job.has_class ? job.class_name.c_str() : nullptr,
                                 job.has_title ? job.title.c_str() : nullptr);
    if (!hwnd) {
        send_answer(job.reply_path, job.id, 0, 0);
        return;
    }
    PfCopyDataStruct record;
    record.data = uintptr_t(job.data);
    record.size = uint32_t(job.bytes.size());
    record.bytes = job.bytes.empty() ? nullptr : job.bytes.data();
    uintptr_t result = 0;
    // Delivered for the other process, as Windows' system does.
    SystemSender system;
    if (!pf_send_message_timeout(hwnd, PF_WM_COPYDATA, 0, LPARAM(&record), PF_SMTO_NORMAL, PF_INFINITE, &result)) {
        // The window went meanwhile.
        send_answer(job.reply_path, job.id, 0, 0);
        return;
    }
    send_answer(job.reply_path, job.id, 1, LRESULT(result));
}

// A text for a window, handed to the receiver on a thread of its own as a
// WM_COPYDATA is.
struct TextJob {
    InstancesTextRequest request;
    std::string reply_path;
};

void text_run(TextJob job) {
    const InstancesTextRequest& r = job.request;
    const PfInstancesTextReceiver receiver = g_text_receiver.load();
    HWND hwnd = receiver ? pf_find_window_w(r.has_class ? r.class_name.c_str() : nullptr,
                                            r.has_title ? r.title.c_str() : nullptr)
                         : 0;
    if (!hwnd) {
        send_answer(job.reply_path, r.id, 0, 0);
        return;
    }
    PfInstancesText text;
    text.command = r.command;
    text.flags = (r.wide ? PF_INSTANCES_TEXT_WIDE : 0) | (r.send ? PF_INSTANCES_TEXT_SEND : 0);
    text.timeout_ms = std::min(r.timeout_ms, max_text_timeout_ms);
    std::u16string wide;
    if (r.wide) {
        wide.resize(r.bytes.size() / 2);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = char16_t(uint8_t(r.bytes[2 * i]) | (uint8_t(r.bytes[2 * i + 1]) << 8));
        text.text_w = wide.c_str();
        text.length = wide.size();
    } else {
        text.text = r.bytes.c_str();
        text.length = r.bytes.size();
    }
    LRESULT result = 0;
    bool taken;
    {
        // Delivered for the other process, as Windows' system does; the
        // activation too, whose notices reach the window the same way.
        SystemSender system;
        taken = receiver(hwnd, text, &result);
        if (taken && r.activate) {
            if (pf_is_iconic(hwnd)) (void)pf_show_window(hwnd, PF_SW_RESTORE);
            (void)pf_set_foreground_window(hwnd);
        }
    }
    send_answer(job.reply_path, r.id, taken ? 1 : 2, taken ? result : 0);
}

std::u16string units_of(const uint8_t* p, size_t count) {
    std::u16string out(count, u'\0');
    for (size_t i = 0; i < count; ++i) out[i] = char16_t(get_u16(p + 2 * i));
    return out;
}

bool folder_entry_is_socket(const std::string& path, struct stat* st) {
    return fits_socket_path(path) && lstat(path.c_str(), st) == 0 && S_ISSOCK(st->st_mode);
}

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

std::vector<uint8_t> instances_copy_data_request(uint32_t id, const char16_t* class_name, const char16_t* title,
                                                 const PfCopyDataStruct& data) {
    const std::u16string c = class_name ? std::u16string(class_name) : std::u16string();
    const std::u16string t = title ? std::u16string(title) : std::u16string();
    std::vector<uint8_t> out(magic, magic + 4);
    put_u16(out, kind_copy_data);
    put_u16(out, uint16_t((class_name ? 1 : 0) | (title ? 2 : 0)));
    put_u32(out, id);
    put_u64(out, uint64_t(data.data));
    put_u16(out, uint16_t(c.size()));
    put_u16(out, uint16_t(t.size()));
    put_u32(out, data.size);
    for (char16_t u : c) put_u16(out, uint16_t(u));
    for (char16_t u : t) put_u16(out, uint16_t(u));
    if (data.size) {
        const auto* b = static_cast<const uint8_t*>(data.bytes);
        out.insert(out.end(), b, b + data.size);
    }
    return out;
}

bool instances_copy_data_take(const uint8_t* data, size_t size, bool has_credentials, uint32_t uid,
                              const std::string& reply_path) {
    if (!has_credentials || !pf_instances_peer_allowed(uid)) return false;
    if (size < copy_header_size || std::memcmp(data, magic, 4) != 0 || get_u16(data + 4) != kind_copy_data)
        return false;
    const uint16_t flags = get_u16(data + 6);
    const size_t class_units = get_u16(data + 20), title_units = get_u16(data + 22);
    const size_t byte_count = get_u32(data + 24);
    if ((flags & ~3u) != 0 || class_units > max_name || title_units > max_name ||
        byte_count > PF_INSTANCES_COPY_DATA_MAX || size != copy_header_size + 2 * (class_units + title_units) + byte_count ||
        (!(flags & 1) && class_units) || (!(flags & 2) && title_units))
        return false;
    CopyDataJob job;
    job.id = get_u32(data + 8);
    job.data = get_u64(data + 12);
    job.has_class = flags & 1;
    job.has_title = flags & 2;
    const uint8_t* p = data + copy_header_size;
    job.class_name = units_of(p, class_units);
    job.title = units_of(p + 2 * class_units, title_units);
    p += 2 * (class_units + title_units);
    job.bytes.assign(p, p + byte_count);
    job.reply_path = reply_path;
    pf_helper_thread("kx-copydata", [job = std::move(job)]() mutable { copy_data_run(std::move(job)); }).detach();
    return true;
}

std::vector<uint8_t> instances_text_request(uint32_t id, const char16_t* class_name, const char16_t* title,
                                            uint32_t command, const void* bytes, size_t size, uint32_t flags,
                                            uint32_t timeout_ms) {
    const std::u16string c = class_name ? std::u16string(class_name) : std::u16string();
    const std::u16string t = title ? std::u16string(title) : std::u16string();
    std::vector<uint8_t> out(magic, magic + 4);
    out.reserve(text_header_size + 2 * (c.size() + t.size()) + size);
    put_u16(out, kind_text);
    put_u16(out, uint16_t((class_name ? text_flag_class : 0) | (title ? text_flag_title : 0) |
                          ((flags & PF_INSTANCES_TEXT_WIDE) ? text_flag_wide : 0) |
                          ((flags & PF_INSTANCES_TEXT_SEND) ? text_flag_send : 0) |
                          ((flags & PF_INSTANCES_TEXT_ACTIVATE) ? text_flag_activate : 0)));
    put_u32(out, id);
    put_u32(out, command);
    put_u32(out, timeout_ms);
    put_u16(out, uint16_t(c.size()));
    put_u16(out, uint16_t(t.size()));
    put_u32(out, uint32_t(size));
    for (char16_t u : c) put_u16(out, uint16_t(u));
    for (char16_t u : t) put_u16(out, uint16_t(u));
    if (size) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        out.insert(out.end(), b, b + size);
    }
    return out;
}

bool instances_text_parse(const uint8_t* data, size_t size, InstancesTextRequest* out) {
    if (size < text_header_size || size > max_text_datagram || std::memcmp(data, magic, 4) != 0 ||
        get_u16(data + 4) != kind_text)
        return false;
    const uint16_t flags = get_u16(data + 6);
    const size_t class_units = get_u16(data + 20), title_units = get_u16(data + 22);
    const size_t byte_count = get_u32(data + 24);
    const bool wide = flags & text_flag_wide;
    if ((flags & ~uint16_t(31)) != 0 || class_units > max_name || title_units > max_name ||
        byte_count > PF_INSTANCES_TEXT_MAX || (wide && byte_count % 2 != 0) ||
        size != text_header_size + 2 * (class_units + title_units) + byte_count ||
        (!(flags & text_flag_class) && class_units) || (!(flags & text_flag_title) && title_units))
        return false;
    out->id = get_u32(data + 8);
    out->command = get_u32(data + 12);
    out->timeout_ms = get_u32(data + 16);
    out->has_class = flags & text_flag_class;
    out->has_title = flags & text_flag_title;
    out->wide = wide;
    out->send = flags & text_flag_send;
    out->activate = flags & text_flag_activate;
    const uint8_t* p = data + text_header_size;
    out->class_name = units_of(p, class_units);
    out->title = units_of(p + 2 * class_units, title_units);
    p += 2 * (class_units + title_units);
    out->bytes.assign(reinterpret_cast<const char*>(p), byte_count);
    return true;
}

bool instances_text_take(const uint8_t* data, size_t size, bool has_credentials, uint32_t uid,
                         const std::string& reply_path) {
    if (!has_credentials || !pf_instances_peer_allowed(uid)) return false;
    TextJob job;
    if (!instances_text_parse(data, size, &job.request)) return false;
    job.reply_path = reply_path;
    pf_helper_thread("kx-text", [job = std::move(job)]() mutable { text_run(std::move(job)); }).detach();
    return true;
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
    // One desktop is one X display: the programs the user runs on another
    // display (another session, a nested server) are not this desktop's,
    // and a second instance there must not hand its work to a window here.
    const char* display = std::getenv("DISPLAY");
    if (pf_display_backend() == PfDisplayBackend::x11 && display && *display) {
        folder += '-';
        for (const char* c = display; *c; ++c)
            folder += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-') ? *c : '_';
    }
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
    in.listener = pf_helper_thread("kx-instances", [fd, wake_fd = wake[0]] { listen_loop(fd, wake_fd); });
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

namespace {

// The other instances' sockets, the one that joined first first.
std::vector<std::string> peers_in_join_order(const std::string& folder, const std::string& own_name) {
    std::vector<std::pair<timespec, std::string>> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string entry = e->d_name;
            if (entry.empty() || entry[0] == '.' || entry == own_name) continue;
            struct stat st;
            if (folder_entry_is_socket(folder + "/" + entry, &st)) found.emplace_back(st.st_mtim, entry);
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec < b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec < b.first.tv_nsec;
        return a.second < b.second;
    });
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(folder + "/" + f.second);
    return out;
}

// Waits for the answer to request id on fd until the deadline; -1 on
// time-out, else its status with *result.
int answer_wait(int fd, uint32_t id, std::chrono::steady_clock::time_point deadline, LRESULT* result) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<int64_t>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR) return -1;
        if (ready <= 0) continue;
        uint8_t buf[answer_size + 1];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{buf, sizeof buf};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) continue;
        bool from_user = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                from_user = pf_instances_peer_allowed(uint32_t(cred.uid));
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int passed;
                    std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                    close(passed);
                }
            }
        }
        if (!from_user || size_t(n) != answer_size || std::memcmp(buf, magic, 4) != 0 ||
            get_u16(buf + 4) != kind_copy_data_answer || get_u32(buf + 8) != id)
            continue;
        *result = LRESULT(get_u64(buf + 12));
        const uint16_t status = get_u16(buf + 6);
        return status == 1 || status == 2 ? status : 0;
    }
}


// Asks the other instances one at a time, the one that joined first
// first, with the request made for the id, until one answers that it
// delivered it. True with *result its answer; false with the last error
// set.
bool instances_ask(const std::function<std::vector<uint8_t>(uint32_t id)>& make, uint32_t timeout_ms,
                   LRESULT* result) {
    char folder_buf[4096];
    if (pf_instances_folder(folder_buf, sizeof folder_buf) == 0) return false;
    const std::string folder = folder_buf;
    static std::atomic<uint32_t> counter{0};
    const uint32_t id = ++counter;
    // The socket the answer comes to: named with a dot, so that no
    // broadcast goes to it.
    const std::string own_path = folder + "/.ask-" + std::to_string(getpid()) + "-" + std::to_string(id);
    if (!fits_socket_path(own_path)) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        pf_last_error_from_errno();
        return false;
    }
    const std::vector<uint8_t> request = make(id);
    int on = 1;
    // A long text needs more than the default send buffer; the kernel caps
    // what it grants, and a datagram beyond that fails below.
    int send_buffer = int(std::min<size_t>(request.size() + 4096, size_t(1) << 22));
    unlink(own_path.c_str());
    sockaddr_un own = address_of(own_path);
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        (request.size() > 65536 && setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer) != 0) ||
        bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 || chmod(own_path.c_str(), 0600) != 0) {
        pf_last_error_from_errno();
        unlink(own_path.c_str());
        close(fd);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms == PF_INFINITE ? int64_t(1) << 40 : int64_t(timeout_ms));
    uint32_t error = PF_ERROR_INVALID_WINDOW_HANDLE;
    bool answered = false;
    for (const std::string& peer : peers_in_join_order(folder, std::to_string(getpid()))) {
        sockaddr_un to = address_of(peer);
        if (sendto(fd, request.data(), request.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            if (errno == ECONNREFUSED) unlink(peer.c_str());  // its process ended without leaving
            if (errno == EMSGSIZE) {
                error = PF_ERROR_INVALID_PARAMETER;
                break;
            }
            continue;
        }
        const int status = answer_wait(fd, id, deadline, result);
        if (status == 1) {
            answered = true;
            break;
        }
        if (status < 0 || status == 2) {
            // No answer in time, or the window found did not take it.
            error = PF_ERROR_TIMEOUT;
            break;
        }
    }
    unlink(own_path.c_str());
    close(fd);
    if (!answered) {
        if (result) *result = 0;
        pf_last_error_set(error);
        return false;
    }
    pf_last_error_set(PF_ERROR_SUCCESS);
    return true;
}

}  // namespace

bool pf_instances_copy_data(const char16_t* class_name, const char16_t* title, const PfCopyDataStruct* data,
                            uint32_t timeout_ms, LRESULT* result) {
    if (result) *result = 0;
    if (!data || data->size > PF_INSTANCES_COPY_DATA_MAX || (data->size && !data->bytes) ||
        (class_name && std::char_traits<char16_t>::length(class_name) > max_name) ||
        (title && std::char_traits<char16_t>::length(title) > max_name)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    LRESULT answer = 0;
    const bool ok = instances_ask(
        [&](uint32_t id) { return instances_copy_data_request(id, class_name, title, *data); }, timeout_ms, &answer);
    if (ok && result) *result = answer;
    return ok;
}

bool pf_instances_text(const char16_t* class_name, const char16_t* title, uint32_t command, const void* bytes,
                       size_t size, uint32_t flags, uint32_t timeout_ms, LRESULT* result) {
    if (result) *result = 0;
    if (size > PF_INSTANCES_TEXT_MAX || (size && !bytes) || ((flags & PF_INSTANCES_TEXT_WIDE) && size % 2 != 0) ||
        (flags & ~(PF_INSTANCES_TEXT_WIDE | PF_INSTANCES_TEXT_SEND | PF_INSTANCES_TEXT_ACTIVATE)) != 0 ||
        (class_name && std::char_traits<char16_t>::length(class_name) > max_name) ||
        (title && std::char_traits<char16_t>::length(title) > max_name)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    LRESULT answer = 0;
    const bool ok = instances_ask(
        [&](uint32_t id) {
            // What is left of the time when the request goes: the
            // receiver's own wait for its window.
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            const int64_t left = timeout_ms == PF_INFINITE ? int64_t(max_text_timeout_ms)
                                                           : std::max<int64_t>(0, int64_t(timeout_ms) - spent.count());
            return instances_text_request(id, class_name, title, command, bytes, size, flags, uint32_t(left));
        },
        timeout_ms, &answer);
    if (ok && result) *result = answer;
    return ok;
}

PfInstancesTextReceiver pf_instances_text_receiver_set(PfInstancesTextReceiver receiver) {
    return g_text_receiver.exchange(receiver);
}

}  // namespace kx
