// The broadcast between framework processes: what a sender puts in the
// folder's other sockets, what the listener takes and refuses, and the
// folder's own checks. The two-process case (a setting written in one
// process reloaded in another) is in tests/system/config.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/pf_win_instances.h"
#include "platform/win/pf_win_internal.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

std::string instances_folder() {
    char buf[4096];
    return pf_instances_folder(buf, sizeof buf) ? std::string(buf) : std::string();
}

// A datagram socket of the test's own bound in the folder under a name,
// with the kernel's credentials of each sender.
class Peer {
public:
    explicit Peer(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        unlink(path.c_str());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Peer() {
        close(fd_);
        unlink(path_.c_str());
    }
    bool bound() const { return bound_; }
    // One datagram without waiting; false when none is there.
    bool take(std::string& data, ucred& cred) {
        char buf[1024];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{buf, sizeof buf};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd_, &m, MSG_DONTWAIT);
        if (n < 0) return false;
        data.assign(buf, size_t(n));
        cred = {};
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_type == SCM_CREDENTIALS) std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        return true;
    }
    bool send_to(const std::string& path, const std::vector<uint8_t>& data) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        return sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
               ssize_t(data.size());
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

class InstancesTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        message_ = pf_register_window_message_a("Korvex Broadcast Message 3");
        ASSERT_TRUE(pf_instances_start());
        folder_ = instances_folder();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        pf_instances_stop();
        WinTest::TearDown();
    }
    std::vector<Rec> broadcasts() { return log().of(message_); }
    uint32_t message_ = 0;
    std::string folder_;
};

TEST_F(InstancesTest, FolderIsTheUsersOwnUnderTheRuntimeFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(folder_, std::string(runtime) + "/korvex-instances");
    struct stat st;
    ASSERT_EQ(stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The process's own socket, named by its id, for no one else.
    ASSERT_EQ(lstat((folder_ + "/" + std::to_string(getpid())).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_TRUE(pf_instances_joined());

    // A folder that others may enter is refused.
    pf_instances_stop();
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_instances_start());
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_FALSE(pf_instances_joined());
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    EXPECT_TRUE(pf_instances_start());
}

TEST_F(InstancesTest, RegisteredBroadcastReachesOtherSocketsByName) {
    Peer peer(folder_ + "/424242");
    ASSERT_TRUE(peer.bound());
    uint32_t plain = PF_WM_USER + 5;
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, plain, 1, 2));  // not registered: stays here
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, message_, 0x46053174, -7));
    ASSERT_TRUE(pf_send_notify_message(PF_HWND_BROADCAST, message_, 0x46053172, 0));
    std::string data;
    ucred cred;
    ASSERT_TRUE(peer.take(data, cred));
    EXPECT_EQ(cred.uid, geteuid());
    EXPECT_EQ(cred.pid, getpid());
    std::vector<uint8_t> expected = win::instances_datagram(u"Korvex Broadcast Message 3", 0x46053174, -7);
    EXPECT_EQ(data, std::string(expected.begin(), expected.end()));
    ASSERT_TRUE(peer.take(data, cred));
    expected = win::instances_datagram(u"Korvex Broadcast Message 3", 0x46053172, 0);
    EXPECT_EQ(data, std::string(expected.begin(), expected.end()));
    EXPECT_FALSE(peer.take(data, cred));
}

TEST_F(InstancesTest, OwnPostArrivesOnceAndPeersPostsAreReplayed) {
    HWND h = make(PF_WS_POPUP);
    Peer peer(folder_ + "/424243");
    ASSERT_TRUE(peer.bound());
    log().clear();
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, message_, 0x46053174, 3));
    // A post from another process of the user (the test's socket) comes
    // through the listener; it is sent after the own post, so an echo of
    // that one would come first.
    ASSERT_TRUE(peer.send_to(folder_ + "/" + std::to_string(getpid()),
                             win::instances_datagram(u"korvex broadcast message 3", 0x46053175, 9)));
    for (int i = 0; i < 100 && broadcasts().size() < 2; ++i) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        pump();
    }
    std::vector<Rec> got = broadcasts();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Rec{h, message_, 0x46053174, 3, 0}));
    EXPECT_EQ(got[1], (Rec{h, message_, 0x46053175, 9, 0}));
}

TEST_F(InstancesTest, ListenerRefusesForeignMalformedAndUnknown) {
    HWND h = make(PF_WS_POPUP);
    const uid_t me = geteuid();
    std::vector<uint8_t> good = win::instances_datagram(u"Korvex Broadcast Message 3", 1, 2);
    EXPECT_TRUE(pf_instances_peer_allowed(me));
    EXPECT_FALSE(pf_instances_peer_allowed(me + 1));
    EXPECT_FALSE(pf_instances_peer_allowed(0) && me != 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool has_credentials;
        uint32_t uid;
    };
    std::vector<uint8_t> bad_magic = good;
    bad_magic[0] = 'Q';
    std::vector<uint8_t> other_kind = good;
    other_kind[4] = 2;
    std::vector<uint8_t> long_count = good;
    long_count[6] = uint8_t(long_count[6] + 1);
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> extra = good;
    extra.push_back(0);
    const Case refused[] = {
        {"another user", good, true, me + 1},
        {"no credentials", good, false, me},
        {"bad magic", bad_magic, true, me},
        {"another kind", other_kind, true, me},
        {"name longer than the datagram", long_count, true, me},
        {"cut short", cut, true, me},
        {"trailing byte", extra, true, me},
        {"empty name", win::instances_datagram(u"", 1, 2), true, me},
        {"a name never registered here", win::instances_datagram(u"Korvex Never Registered", 1, 2), true, me},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8), true, me},
    };
    log().clear();
    for (const Case& c : refused)
        EXPECT_FALSE(win::instances_deliver(c.data.data(), c.data.size(), c.has_credentials, c.uid)) << c.what;
    pump();
    EXPECT_TRUE(broadcasts().empty());

    EXPECT_TRUE(win::instances_deliver(good.data(), good.size(), true, me));
    pump();
    EXPECT_EQ(broadcasts(), (std::vector<Rec>{{h, message_, 1, 2, 0}}));
}

TEST_F(InstancesTest, SocketOfAnEndedProcessIsRemoved) {
    const std::string dead = folder_ + "/31337";
    {
        Peer gone(dead);
        ASSERT_TRUE(gone.bound());
    }
    // Peer's destructor removed its file; bind again and leave the file as a
    // crashed process leaves it.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    dead.copy(a.sun_path, sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    // A file that is no socket is left alone.
    const std::string other = folder_ + "/notes";
    FILE* f = std::fopen(other.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct stat st;
    ASSERT_EQ(lstat(dead.c_str(), &st), 0);
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, message_, 1, 2));
    EXPECT_NE(lstat(dead.c_str(), &st), 0);
    EXPECT_EQ(lstat(other.c_str(), &st), 0);
    unlink(other.c_str());
}

TEST_F(InstancesTest, ForkedChildLeavesTheParentJoined) {
    HWND h = make(PF_WS_POPUP);
    const std::string own = folder_ + "/" + std::to_string(getpid());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Neither the parent's socket nor its listener is the child's.
        bool ok = !pf_instances_joined();
        pf_instances_stop();
        struct stat st;
        ok = ok && lstat(own.c_str(), &st) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Peer peer(folder_ + "/424245");
    ASSERT_TRUE(peer.bound());
    log().clear();
    ASSERT_TRUE(peer.send_to(own, win::instances_datagram(u"Korvex Broadcast Message 3", 5, 6)));
    for (int i = 0; i < 100 && broadcasts().empty(); ++i) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        pump();
    }
    EXPECT_EQ(broadcasts(), (std::vector<Rec>{{h, message_, 5, 6, 0}}));
}

TEST_F(InstancesTest, StoppedProcessNeitherSendsNorListens) {
    Peer peer(folder_ + "/424244");
    ASSERT_TRUE(peer.bound());
    pf_instances_stop();
    struct stat st;
    EXPECT_NE(lstat((folder_ + "/" + std::to_string(getpid())).c_str(), &st), 0);
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, message_, 1, 2));
    std::string data;
    ucred cred;
    EXPECT_FALSE(peer.take(data, cred));
}

}  // namespace
}  // namespace kx::wintest
