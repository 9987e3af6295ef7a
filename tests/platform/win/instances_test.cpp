// The broadcast between framework processes: what a sender puts in the
// folder's other sockets, what the listener takes and refuses, and the
// folder's own checks. The two-process case (a setting written in one
// process reloaded in another) is in tests/system/config.

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/win/pf_win_instances.h"
#include "platform/win/pf_win_internal.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

// What the "Copy Target" windows were sent as WM_COPYDATA.
struct CopyRec {
    // The window the message was sent to, so a test with several targets can tell which one was
    // chosen.
    HWND hwnd;
    // The WPARAM as it arrived. In WM_COPYDATA it names the sending window, and the tests expect 0
    // for a request from another process.
    WPARAM from;
    uintptr_t data;
    std::string bytes;
};
// Guards g_copies. The window procedure appends under it, and copies() and the fixture's SetUp
// take it too.
std::mutex g_copies_lock;
std::vector<CopyRec> g_copies;

// Returns a snapshot by value, so a test can compare records without holding the lock while
// messages are still handled.
std::vector<CopyRec> copies() {
    std::lock_guard<std::mutex> guard(g_copies_lock);
    return g_copies;
}

// Records a WM_COPYDATA and leaves other messages to the default procedure. The bytes are built
// from pointer and size, not as a C string, so zeros inside them are kept and an empty message
// gives an empty string.
LRESULT copy_target_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message != PF_WM_COPYDATA) return pf_def_window_proc_w(hwnd, message, wparam, lparam);
    const auto* record = reinterpret_cast<const PfCopyDataStruct*>(lparam);
    std::lock_guard<std::mutex> guard(g_copies_lock);
    g_copies.push_back({hwnd, wparam, record->data,
                        std::string(static_cast<const char*>(record->bytes), record->size)});
    // The added 1000 sets an empty message (1000) apart from the 0 of "no window": 26 bytes give
    // 1026.
    return LRESULT(record->size + 1000);  // an answer that says what was read
}

// A second instance handing its command line to the first: this program
// run again with the switch in its environment sends one WM_COPYDATA and
// ends with 0 when the window answered what it should.
constexpr const char* k_sender_switch = "KX_TEST_COPY_DATA_SENDER";
// Runs while globals are initialised, before main, so a process started with the switch sends and
// ends without running a test. _exit skips static destructors and exit handlers. The exit codes
// tell the parent what went wrong: 10 when nothing was sent, 11 when the answer was not the size
// plus 1000.
const bool g_sender_run = [] {
    // The variable is both the switch and the text to send, so the parent needs no other channel
    // to hand the text over.
    const char* text = std::getenv(k_sender_switch);
    if (!text) return false;
    PfCopyDataStruct record;
    record.data = 16410;
    // The closing zero is not counted, which is why the parent can compare the received bytes with
    // its own std::string.
    record.size = uint32_t(std::strlen(text));
    record.bytes = text;
    LRESULT result = 0;
    const bool sent = pf_instances_copy_data(u"Copy Target", nullptr, &record, 20000, &result);
    _exit(!sent ? 10 : result == LRESULT(record.size + 1000) ? 0 : 11);
}();

// Gives an empty string when the folder can't be had; SetUp fails the test on that.
std::string instances_folder() {
    char buf[4096];
    return pf_instances_folder(buf, sizeof buf) ? std::string(buf) : std::string();
}

// A datagram socket of the test's own bound in the folder under a name,
// with the kernel's credentials of each sender.
class Peer {
public:
    // A constructor can't use ASSERT, which returns from the function, so failure is kept in
    // bound_ for the test to check through bound().
    explicit Peer(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        // Asks the kernel to attach the sender's pid, uid and gid to what is received. Without it
        // take() would find no SCM_CREDENTIALS record and leave cred at zeros.
        setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // string::copy writes no closing zero. The address was zeroed and one byte is held back,
        // so the path stays terminated.
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        // bind fails when the name already exists, for example after a run that ended early.
        unlink(path.c_str());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Closing a bound Unix socket leaves its name in the folder, so the name is removed as well. A
    // name left behind would be one more target for later broadcasts.
    ~Peer() {
        close(fd_);
        unlink(path_.c_str());
    }
    bool bound() const { return bound_; }
    // One datagram without waiting; false when none is there.
    bool take(std::string& data, ucred& cred) {
        char buf[1024];
        // The CMSG macros read cmsghdr structures straight from this buffer, so it needs their
        // alignment. CMSG_SPACE counts the header and padding along with the ucred.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{buf, sizeof buf};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        // MSG_DONTWAIT makes an empty queue an error at once, which take() reports as false. Tests
        // use this to show that nothing was sent, and answer_take() to poll between rounds of
        // message handling.
        ssize_t n = recvmsg(fd_, &m, MSG_DONTWAIT);
        if (n < 0) return false;
        data.assign(buf, size_t(n));
        // Cleared first, so credentials from an earlier call can't pass for those of this
        // datagram.
        cred = {};
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_type == SCM_CREDENTIALS) std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        return true;
    }
    // Sends from the bound socket, so the receiver sees this peer's path as the source address and
    // can answer there. True means the whole datagram was accepted, not that the receiver has read
    // it.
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

// Base of the tests below: each starts joined to the folder with the message registered, and ends
// stopped. Tests that stop the exchange themselves rely on a second stop in TearDown doing no
// harm.
class InstancesTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        // Datagrams carry the message's name, and the listener refuses names not registered in
        // this process, so the registration has to exist before a peer's post can be replayed.
        message_ = pf_register_window_message_a("Korvex Broadcast Message 3");
        ASSERT_TRUE(pf_instances_start());
        folder_ = instances_folder();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        // Stopped before the base class takes its state down, in reverse order of SetUp, so the
        // listener has no more to deliver by then.
        pf_instances_stop();
        WinTest::TearDown();
    }
    // Filters the log by message_, so messages from window creation and other traffic don't
    // disturb the counts.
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
    // Read, write and enter for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The process's own socket, named by its id, for no one else.
    ASSERT_EQ(lstat((folder_ + "/" + std::to_string(getpid())).c_str(), &st), 0);
    // lstat looked at the entry itself, so a symbolic link to a socket would fail here.
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_TRUE(pf_instances_joined());

    // A folder that others may enter is refused.
    pf_instances_stop();
    // The exchange was stopped first because the folder is checked when it starts.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    // Cleared so that the code read below must come from this failed start.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_instances_start());
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_FALSE(pf_instances_joined());
    // The mode is put back before the second start. Otherwise this start and those of later tests
    // would be refused too.
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    EXPECT_TRUE(pf_instances_start());
}

// The peer stands for another process. take() does not wait, so the test also requires that a
// datagram is in the peer's queue by the time the post or notify call returns.
TEST_F(InstancesTest, RegisteredBroadcastReachesOtherSocketsByName) {
    Peer peer(folder_ + "/424242");
    ASSERT_TRUE(peer.bound());
    // A number counted from WM_USER has no registered name that another process could look up. It
    // is posted first, so if it did leave the process it would be the first datagram taken and
    // fail the comparison.
    uint32_t plain = PF_WM_USER + 5;
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, plain, 1, 2));  // not registered: stays here
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, message_, 0x46053174, -7));
    ASSERT_TRUE(pf_send_notify_message(PF_HWND_BROADCAST, message_, 0x46053172, 0));
    std::string data;
    ucred cred;
    ASSERT_TRUE(peer.take(data, cred));
    EXPECT_EQ(cred.uid, geteuid());
    EXPECT_EQ(cred.pid, getpid());
    // The LPARAM of -7 checks that a negative value keeps its sign on the way into the datagram.
    std::vector<uint8_t> expected = win::instances_datagram(u"Korvex Broadcast Message 3", 0x46053174, -7);
    EXPECT_EQ(data, std::string(expected.begin(), expected.end()));
    ASSERT_TRUE(peer.take(data, cred));
    expected = win::instances_datagram(u"Korvex Broadcast Message 3", 0x46053172, 0);
    EXPECT_EQ(data, std::string(expected.begin(), expected.end()));
    // Two registered broadcasts make exactly two datagrams; a third would be the plain message or
    // a repeat.
    EXPECT_FALSE(peer.take(data, cred));
}

// The peer spells the message name in lower case and it must still map to message_, since
// registered names ignore case.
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
    // Delivery passes through the listener, so the test waits in steps: at most 100 waits of 100
    // ms, about ten seconds, ending as soon as both messages are logged.
    for (int i = 0; i < 100 && broadcasts().size() < 2; ++i) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        pump();
    }
    std::vector<Rec> got = broadcasts();
    // An echo of the own post would come as a second 0x46053174, giving either a wrong count or a
    // wrong second record.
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
    // Root is refused as well, unless the tests themselves run as root and 0 is the user's own id.
    EXPECT_FALSE(pf_instances_peer_allowed(0) && me != 0);

    // The credentials are plain arguments of instances_deliver, so a foreign or missing sender can
    // be tried without a second user or a real socket.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool has_credentials;
        uint32_t uid;
    };
    // Each variant spoils one thing in a valid datagram. As the indexes show, the magic starts at
    // byte 0, the kind is at byte 4 and the name's count starts at byte 6.
    std::vector<uint8_t> bad_magic = good;
    bad_magic[0] = 'Q';
    std::vector<uint8_t> other_kind = good;
    other_kind[4] = 2;
    std::vector<uint8_t> long_count = good;
    // The count now claims one more than the datagram carries, so a reader that trusted it would
    // run past the end.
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
    // Messages are handled before the log is read; otherwise a message posted in spite of a false
    // return would go unnoticed.
    pump();
    EXPECT_TRUE(broadcasts().empty());

    // The unchanged datagram with the right user is taken, so the refusals above come from the
    // changes and not from the base data. It reaches the window when messages are pumped.
    EXPECT_TRUE(win::instances_deliver(good.data(), good.size(), true, me));
    pump();
    EXPECT_EQ(broadcasts(), (std::vector<Rec>{{h, message_, 1, 2, 0}}));
}

TEST_F(InstancesTest, SocketOfAnEndedProcessIsRemoved) {
    const std::string dead = folder_ + "/31337";
    {
        // Peer clears any old file under this name on entry and its own on leaving the block, so
        // the bind below finds the name free.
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
    // The name stays in the folder but no socket is behind it any more, so a datagram sent there
    // is refused by the kernel.
    close(fd);
    // A file that is no socket is left alone.
    const std::string other = folder_ + "/notes";
    FILE* f = std::fopen(other.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct stat st;
    // Checks that the file is there before the post; otherwise its absence afterwards would prove
    // nothing.
    ASSERT_EQ(lstat(dead.c_str(), &st), 0);
    // The broadcast does the tidying: it tries the names in the folder and removes the socket
    // nobody holds, while the post itself still succeeds.
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, message_, 1, 2));
    EXPECT_NE(lstat(dead.c_str(), &st), 0);
    EXPECT_EQ(lstat(other.c_str(), &st), 0);
    // Removed by hand, since the broadcast leaves it and the folder is shared with the later
    // tests.
    unlink(other.c_str());
}

TEST_F(InstancesTest, ForkedChildLeavesTheParentJoined) {
    HWND h = make(PF_WS_POPUP);
    // Built before the fork, because getpid() in the child would give another name and the child
    // has to look at the parent's socket.
    const std::string own = folder_ + "/" + std::to_string(getpid());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Neither the parent's socket nor its listener is the child's.
        bool ok = !pf_instances_joined();
        // Stopping in the child must be without effect on the parent: the lstat below checks that
        // the parent's socket file is still there.
        pf_instances_stop();
        struct stat st;
        ok = ok && lstat(own.c_str(), &st) == 0;
        // Ends the child here, so it neither goes on with the test nor runs TearDown on state
        // inherited from the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Peer peer(folder_ + "/424245");
    ASSERT_TRUE(peer.bound());
    log().clear();
    // The file alone does not show that the parent still listens, so a datagram is sent to it and
    // must come out as a message with 5 and 6.
    ASSERT_TRUE(peer.send_to(own, win::instances_datagram(u"Korvex Broadcast Message 3", 5, 6)));
    for (int i = 0; i < 100 && broadcasts().empty(); ++i) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        pump();
    }
    EXPECT_EQ(broadcasts(), (std::vector<Rec>{{h, message_, 5, 6, 0}}));
}

// The peer is bound before the stop, so a sender that was still active would have a target. The
// post must succeed all the same, as the local part of a broadcast does not depend on the
// exchange.
TEST_F(InstancesTest, StoppedProcessNeitherSendsNorListens) {
    Peer peer(folder_ + "/424244");
    ASSERT_TRUE(peer.bound());
    pf_instances_stop();
    struct stat st;
    // Stopping takes the process's own socket out of the folder, so other processes no longer find
    // it.
    EXPECT_NE(lstat((folder_ + "/" + std::to_string(getpid())).c_str(), &st), 0);
    ASSERT_TRUE(pf_post_message(PF_HWND_BROADCAST, message_, 1, 2));
    std::string data;
    ucred cred;
    EXPECT_FALSE(peer.take(data, cred));
}

// Adds a window class whose procedure records WM_COPYDATA, and helpers that play the asking
// process over a Peer. The test's thread owns the windows, so it has to handle messages while it
// waits for an answer.
class CopyDataTest : public InstancesTest {
protected:
    void SetUp() override {
        InstancesTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(g_copies_lock);
            // The list is a global and outlives each fixture, so records of the previous test have
            // to go.
            g_copies.clear();
        }
        PfWndClassW c;
        c.proc = copy_target_proc;
        c.instance = k_instance;
        c.class_name = u"Copy Target";
        ASSERT_NE(pf_register_class_w(c), 0);
    }
    void TearDown() override {
        std::vector<HWND> tops;
        // The handles are collected first and destroyed afterwards, so the window list does not
        // change while it is being enumerated. Returning true keeps the enumeration going.
        pf_enum_windows([](HWND h, LPARAM l) {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return true;
        }, LPARAM(&tops));
        // A class can't be unregistered while windows of it exist, so they go first. The check
        // below would also catch a window left over.
        for (HWND h : tops) pf_destroy_window(h);
        EXPECT_TRUE(pf_unregister_class_w(u"Copy Target", k_instance));
        InstancesTest::TearDown();
    }
    HWND make_target(const char16_t* title) {
        return pf_create_window_ex_w(0, u"Copy Target", title, PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr);
    }
    // Handles what comes to this thread until the peer has its answer.
    bool answer_take(Peer& peer, std::string& data, ucred& cred) {
        // A blocking receive would wait for good: the answer is made when this thread handles the
        // request. So the peer is polled between waits, up to 200 times 50 ms, about ten seconds.
        for (int i = 0; i < 200; ++i) {
            if (peer.take(data, cred)) return true;
            pf_msg_wait_for_multiple_objects(50, PF_QS_ALLINPUT);
            pump();
        }
        return false;
    }
    // Builds what another process would send. A null class or title means "any"; the record's
    // flags say which of the two are present.
    static std::vector<uint8_t> request(uint32_t id, const char16_t* class_name, const char16_t* title,
                                        uintptr_t data, const std::string& bytes) {
        PfCopyDataStruct record;
        record.data = data;
        record.size = uint32_t(bytes.size());
        record.bytes = bytes.data();
        return win::instances_copy_data_request(id, class_name, title, record);
    }
    // The expected answer is written out byte by byte instead of by the code under test, so a
    // change of the wire format shows up. It is 20 bytes: magic, kind 3, status, then the id in
    // four and the result in eight bytes, low byte first. Status 1 is taken, 0 no window, 2 found
    // but not taken. A result of 1026 (0x402) begins 02 04.
    static std::string answer(uint32_t id, uint16_t status, int64_t result) {
        std::string out = "KXI1";
        out += char(3);
        out += char(0);
        out += char(status);
        out += char(0);
        for (int i = 0; i < 4; ++i) out += char((id >> (8 * i)) & 0xFF);
        // Converted to unsigned first, so that a negative result is shifted without sign bits
        // coming in.
        for (int i = 0; i < 8; ++i) out += char((uint64_t(result) >> (8 * i)) & 0xFF);
        return out;
    }
};

TEST_F(CopyDataTest, RequestReachesTheWindowByClassAndTitleAndIsAnswered) {
    // Made first and of the same class, so that reaching the other window proves the title was
    // compared.
    HWND plain = make_target(u"Plain");
    HWND titled = make_target(u"Inbox - Mail");
    const std::string own = folder_ + "/" + std::to_string(getpid());
    Peer asker(folder_ + "/.asker");
    ASSERT_TRUE(asker.bound());
    std::string data;
    ucred cred;

    // Bytes with zeros and a path among them: delivered as they are.
    const std::string bytes("mailto:a@b.example\0/tmp/x", 26);
    ASSERT_TRUE(asker.send_to(own, request(7, u"Copy Target", u"Inbox - Mail", 16517, bytes)));
    ASSERT_TRUE(answer_take(asker, data, cred));
    // The 26 bytes are 18 of address, a zero, 6 of path and the literal's closing zero. A C string
    // would have ended after 18 and been answered with 1018.
    EXPECT_EQ(data, answer(7, 1, 1026));
    EXPECT_EQ(cred.pid, getpid());
    std::vector<CopyRec> got = copies();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, titled);
    // No window of this process stands for the asker, so the sender handle is 0.
    EXPECT_EQ(got[0].from, 0u);
    EXPECT_EQ(got[0].data, 16517u);
    EXPECT_EQ(got[0].bytes, bytes);

    // No class and no title: the first top-level window, as FindWindow
    // answers; no bytes at all is a message too.
    ASSERT_TRUE(asker.send_to(own, request(8, nullptr, nullptr, 1, "")));
    ASSERT_TRUE(answer_take(asker, data, cred));
    // An empty message that was delivered is answered 1 and 1000, which differs from the 0 and 0
    // of a window not found.
    EXPECT_EQ(data, answer(8, 1, 1000));
    ASSERT_EQ(copies().size(), 2u);
    EXPECT_EQ(copies()[1].hwnd, pf_find_window_w(nullptr, nullptr));
    (void)plain;

    // A class no window has: answered "none", and nothing is delivered.
    ASSERT_TRUE(asker.send_to(own, request(9, u"Nobody's Class", nullptr, 1, "x")));
    ASSERT_TRUE(answer_take(asker, data, cred));
    EXPECT_EQ(data, answer(9, 0, 0));
    EXPECT_EQ(copies().size(), 2u);
}

TEST_F(CopyDataTest, ListenerRefusesForeignAndMalformedRequests) {
    make_target(u"");
    const uid_t me = geteuid();
    const std::vector<uint8_t> good = request(1, u"Copy Target", nullptr, 5, "text");
    std::vector<uint8_t> long_bytes = good;
    // The byte count starts at byte 24; one more than the four bytes of "text" reaches past the
    // end.
    long_bytes[24] = uint8_t(long_bytes[24] + 1);
    std::vector<uint8_t> bad_flags = good;
    bad_flags[6] = 4;
    std::vector<uint8_t> title_without_flag = request(1, u"Copy Target", u"T", 5, "text");
    // The datagram still carries the title, but the flags now give the class alone, so the lengths
    // no longer add up.
    title_without_flag[6] = 1;
    std::vector<uint8_t> huge_count = good;
    // Byte 27 is the count's high byte: 4 becomes 0x7F000004, a size that could overflow a
    // careless sum or ask for a huge buffer.
    huge_count[27] = 0x7F;
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool has_credentials;
        uint32_t uid;
    };
    const Case refused[] = {
        {"another user", good, true, me + 1},
        {"no credentials", good, false, me},
        {"byte count beyond the datagram", long_bytes, true, me},
        {"unknown flags", bad_flags, true, me},
        {"a title the flags do not give", title_without_flag, true, me},
        {"more bytes than carried", huge_count, true, me},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), true, me},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), true, me},
    };
    // The last argument is the address for an answer. No socket is bound under that name, and the
    // test looks at the return value and the recorded messages.
    for (const Case& c : refused)
        EXPECT_FALSE(win::instances_copy_data_take(c.data.data(), c.data.size(), c.has_credentials, c.uid,
                                                   folder_ + "/.nobody"))
            << c.what;
    pump();
    EXPECT_TRUE(copies().empty());
}

TEST_F(CopyDataTest, SecondProcessReachesTheFirst) {
    HWND h = make_target(u"Main");
    // Refused before anything travels.
    PfCopyDataStruct too_big;
    // One byte over the limit, so it tests the boundary itself. The result starts at 1 to show
    // that a refused call sets it to 0.
    std::string big(PF_INSTANCES_COPY_DATA_MAX + 1, 'x');
    too_big.size = uint32_t(big.size());
    too_big.bytes = big.data();
    LRESULT result = 1;
    pf_last_error_set(0);
    EXPECT_FALSE(pf_instances_copy_data(u"Copy Target", nullptr, &too_big, 1000, &result));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(result, 0);
    // This process's own windows are not another instance's.
    PfCopyDataStruct small;
    small.size = 1;
    small.bytes = "x";
    pf_last_error_set(0);
    // A window of this class exists in this process, yet the call must report that none was found,
    // because the search is for other instances.
    EXPECT_FALSE(pf_instances_copy_data(u"Copy Target", nullptr, &small, 1000, &result));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);

    const std::string text = "mailto:someone@example.org?subject=Hello";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child after the fork, so the parent's environment stays as it was and later
        // children don't become senders.
        setenv(k_sender_switch, text.c_str(), 1);
        // Starts the same program afresh. The forked copy holds the parent's state but not its
        // other threads, so it would not be a true second instance.
        execl("/proc/self/exe", "instances-sender", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t done = 0;
    // The sender waits for an answer that this thread has to give, so a blocking waitpid would
    // leave both waiting. WNOHANG returns 0 while the child runs; 400 rounds of 50 ms allow about
    // twenty seconds.
    for (int i = 0; i < 400 && done == 0; ++i) {
        pf_msg_wait_for_multiple_objects(50, PF_QS_ALLINPUT);
        pump();
        done = waitpid(child, &status, WNOHANG);
    }
    if (done == 0) {
        // The child is killed and then collected, so neither a running sender nor a zombie stays
        // behind for later tests.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the second process did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    // The child compares the answer itself: the text has 40 bytes, so 0 means that it got 1040
    // back.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<CopyRec> got = copies();
    // A single record also shows that the two refused calls above delivered nothing.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, h);
    EXPECT_EQ(got[0].data, 16410u);
    EXPECT_EQ(got[0].bytes, text);
}

TEST_F(CopyDataTest, PeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
    make_target(u"");
    const std::string own = folder_ + "/" + std::to_string(getpid());
    // The other user's socket is made and aimed here while the child is
    // still root: the folder lets no one else in, so this is the only way
    // such a peer can reach the listener at all.
    const std::string foreign_path = folder_ + "/.foreign";
    int foreign = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(foreign, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    foreign_path.copy(a.sun_path, sizeof a.sun_path - 1);
    unlink(foreign_path.c_str());
    ASSERT_EQ(bind(foreign, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    own.copy(to.sun_path, sizeof to.sun_path - 1);
    // The path is looked up at connect, while the process may still enter the folder. The
    // connected socket keeps its target, so the child can send after giving up root.
    ASSERT_EQ(connect(foreign, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::vector<uint8_t> asked = request(3, u"Copy Target", nullptr, 1, "from nobody");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first: once the user id is no longer root, setgid would be
        // refused. Code 2 marks a failure here, 3 a failed send.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(send(foreign, asked.data(), asked.size(), 0) == ssize_t(asked.size()) ? 0 : 3);
    }
    int status = 0;
    // The child ends before the next request is sent, so its datagram is already in the listener's
    // queue ahead of ours. It waits for no answer, so a blocking wait is fine here.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // A request of our own after it: once that is answered, the listener
    // has taken the foreign one too.
    Peer asker(folder_ + "/.asker");
    ASSERT_TRUE(asker.bound());
    ASSERT_TRUE(asker.send_to(own, request(4, u"Copy Target", nullptr, 2, "from us")));
    std::string data;
    ucred cred;
    ASSERT_TRUE(answer_take(asker, data, cred));
    // "from us" has seven bytes, hence 1007. The single record below then shows that the foreign
    // request was passed over.
    EXPECT_EQ(data, answer(4, 1, 1007));
    std::vector<CopyRec> got = copies();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "from us");
    char buf[64];
    EXPECT_LT(recv(foreign, buf, sizeof buf, MSG_DONTWAIT), 0);  // no answer either
    close(foreign);
    unlink(foreign_path.c_str());
}

// Texts for a window of another instance: what the receiver is handed,
// and what the listener refuses.
std::mutex g_texts_lock;
// One text handed to the receiver. At most one of text and text_w is given, depending on the wide
// flag, and the other stays empty.
struct TextRec {
    HWND hwnd;
    uint32_t command, flags, timeout_ms;
    std::string text;
    std::u16string text_w;
};
std::vector<TextRec> g_texts;

// Copies what it is given, since the pointers belong to the caller. The length counts units of
// whichever text is present: bytes for the narrow one, 16-bit units for the wide one. It adds 2000
// to tell its answers from those of copy_target_proc.
bool text_receiver(HWND hwnd, const PfInstancesText& t, LRESULT* result) {
    std::lock_guard<std::mutex> guard(g_texts_lock);
    g_texts.push_back({hwnd, t.command, t.flags, t.timeout_ms, t.text ? std::string(t.text, t.length) : std::string(),
                       t.text_w ? std::u16string(t.text_w, t.length) : std::u16string()});
    *result = LRESULT(t.length + 2000);
    return t.command != 13;  // 13: the window did not take it
}

// Puts text_receiver in place for the length of one test, on top of the windows and the asking
// helpers of the base class.
class TextTest : public CopyDataTest {
protected:
    void SetUp() override {
        CopyDataTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(g_texts_lock);
            g_texts.clear();
        }
        // The receiver is one setting for the whole process, so the earlier one is kept and put
        // back in TearDown, even if a test has set it to null.
        previous_ = pf_instances_text_receiver_set(text_receiver);
    }
    void TearDown() override {
        pf_instances_text_receiver_set(previous_);
        CopyDataTest::TearDown();
    }
    std::vector<TextRec> texts() {
        std::lock_guard<std::mutex> guard(g_texts_lock);
        return g_texts;
    }
    PfInstancesTextReceiver previous_ = nullptr;
};

TEST_F(TextTest, TextReachesTheWindowByTitleAndIsAnswered) {
    make_target(u"Plain");
    HWND titled = make_target(u"Inbox - Mail");
    const std::string own = folder_ + "/" + std::to_string(getpid());
    Peer asker(folder_ + "/.asker");
    ASSERT_TRUE(asker.bound());
    std::string data;
    ucred cred;

    // 11 characters, a zero and 6 more make 18, without the literal's closing zero this time, so
    // the answer is 2018.
    const std::string narrow("a@b.example\0/tmp/x", 18);
    ASSERT_TRUE(asker.send_to(own, win::instances_text_request(21, nullptr, u"Inbox - Mail", 16410, narrow.data(),
                                                               narrow.size(), 0, 2500)));
    ASSERT_TRUE(answer_take(asker, data, cred));
    EXPECT_EQ(data, answer(21, 1, 2018));
    // UTF-16LE units, a surrogate pair among them, sent: the time-out goes
    // with it.
    const uint8_t wide[] = {0xE5, 0x65, 0x2C, 0x67, 0x40, 0xD8, 0x0B, 0xDC};
    ASSERT_TRUE(asker.send_to(own, win::instances_text_request(22, u"Copy Target", u"Inbox - Mail", 16026, wide,
                                                               sizeof wide,
                                                               PF_INSTANCES_TEXT_WIDE | PF_INSTANCES_TEXT_SEND, 1200)));
    ASSERT_TRUE(answer_take(asker, data, cred));
    // Eight bytes are four units: 0x65E5, 0x672C and the pair 0xD840 0xDC0B, which stands for
    // U+2000B. The length is in units, so the answer is 2004 and not 2008.
    EXPECT_EQ(data, answer(22, 1, 2004));
    // Found but not taken: answered so, and the asker stops there.
    ASSERT_TRUE(asker.send_to(own, win::instances_text_request(23, nullptr, u"Inbox - Mail", 13, "x", 1, 0, 100)));
    ASSERT_TRUE(answer_take(asker, data, cred));
    // The receiver had set a result of 2001, but with status 2 the answer carries 0.
    EXPECT_EQ(data, answer(23, 2, 0));
    // No such window, or no receiver: "none".
    ASSERT_TRUE(asker.send_to(own, win::instances_text_request(24, nullptr, u"Nobody", 1, "x", 1, 0, 100)));
    ASSERT_TRUE(answer_take(asker, data, cred));
    EXPECT_EQ(data, answer(24, 0, 0));
    // The window is still there; taking the receiver away is enough to turn the answer into
    // "none".
    pf_instances_text_receiver_set(nullptr);
    ASSERT_TRUE(asker.send_to(own, win::instances_text_request(25, nullptr, u"Inbox - Mail", 1, "x", 1, 0, 100)));
    ASSERT_TRUE(answer_take(asker, data, cred));
    EXPECT_EQ(data, answer(25, 0, 0));

    const std::vector<TextRec> got = texts();
    // Requests 21, 22 and 23 reached the receiver, the last one recorded before it was declined.
    // 24 found no window and 25 no receiver.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].hwnd, titled);
    EXPECT_EQ(got[0].command, 16410u);
    EXPECT_EQ(got[0].flags, 0u);
    EXPECT_EQ(got[0].text, narrow);
    EXPECT_EQ(got[1].hwnd, titled);
    EXPECT_EQ(got[1].flags, PF_INSTANCES_TEXT_WIDE | PF_INSTANCES_TEXT_SEND);
    EXPECT_EQ(got[1].timeout_ms, 1200u);
    EXPECT_EQ(got[1].text_w, std::u16string(u"\u65e5\u672c\U0002000b"));
    EXPECT_EQ(got[2].command, 13u);
}

// A process of another user, its credentials the kernel's own (as
// `runuser` would start it: the test, run as root, drops to "nobody"
// after connecting, since it could not reach the user's folder otherwise),
// is refused: no window gets its text and it gets no answer; a request of
// the user's own made after it is taken.
TEST_F(TextTest, AnotherUsersProcessIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start a process of another user here";
    HWND titled = make_target(u"Inbox - Mail");
    const std::string own = folder_ + "/" + std::to_string(getpid());
    Peer foreign(folder_ + "/.foreign");
    ASSERT_TRUE(foreign.bound());
    const int out = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(out, 0);
    {
        // Sent from the bound socket's address, so an answer would come back to it.
        sockaddr_un from{};
        from.sun_family = AF_UNIX;
        const std::string name = folder_ + "/.foreign-out";
        name.copy(from.sun_path, sizeof from.sun_path - 1);
        // A name left by an earlier run would make the bind fail.
        unlink(name.c_str());
        ASSERT_EQ(bind(out, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        own.copy(to.sun_path, sizeof to.sun_path - 1);
        // Connected while still root, for the folder can't be entered afterwards; the child
        // inherits the connected socket.
        ASSERT_EQ(connect(out, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    }
    const std::vector<uint8_t> forged =
        win::instances_text_request(31, nullptr, u"Inbox - Mail", 16437, "evil@example.test", 17, 0, 100);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Supplementary groups, then group, then user, as the first two need root. The real,
        // effective and saved ids all change, so nothing of root is left when the kernel stamps
        // the datagram.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(2);
        _exit(send(out, forged.data(), forged.size(), 0) == ssize_t(forged.size()) ? 0 : 3);
    }
    int status = 0;
    // Waiting for the child puts its datagram in the queue before the request below, which the
    // reasoning about order depends on.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's process could not send";
    // The user's own request after it: once it is answered, the other one
    // has been read (one listener, in order).
    Peer asker(folder_ + "/.asker");
    ASSERT_TRUE(asker.bound());
    ASSERT_TRUE(asker.send_to(own, win::instances_text_request(32, nullptr, u"Inbox - Mail", 16410, "ok", 2, 0, 2500)));
    std::string data;
    ucred cred;
    ASSERT_TRUE(answer_take(asker, data, cred));
    EXPECT_EQ(data, answer(32, 1, 2002));
    const std::vector<TextRec> got = texts();
    // The single record has the command of the second request, 16410 and not 16437, so the foreign
    // text reached no window.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, titled);
    EXPECT_EQ(got[0].command, 16410u);
    // Nothing came back to the other user's socket.
    char buf[64];
    // A non-blocking receive that fails means the queue is empty. The later request has been
    // answered by now, so an answer to the earlier one would be here.
    EXPECT_LT(recv(out, buf, sizeof buf, MSG_DONTWAIT), 0);
    close(out);
    unlink((folder_ + "/.foreign-out").c_str());
}

TEST_F(TextTest, ListenerRefusesForgedTextRecords) {
    make_target(u"T");
    const uid_t me = geteuid();
    const std::vector<uint8_t> good = win::instances_text_request(1, u"Copy Target", u"T", 16410, "text", 4, 0, 100);
    win::InstancesTextRequest parsed;
    // The base record must parse, or the refusals below could be due to a fault in it and not to
    // the change made.
    ASSERT_TRUE(win::instances_text_parse(good.data(), good.size(), &parsed));
    EXPECT_EQ(parsed.bytes, "text");
    EXPECT_EQ(parsed.class_name, u"Copy Target");
    EXPECT_EQ(parsed.title, u"T");
    // Copies the good record and alters one byte, so a case differs from valid data in a single
    // place.
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> v = good;
        v[at] = value;
        return v;
    };
    // Made as a valid narrow text first and flagged wide afterwards: three bytes are not a whole
    // number of 16-bit units.
    std::vector<uint8_t> odd_wide = win::instances_text_request(1, nullptr, nullptr, 1, "abc", 3, 0, 100);
    odd_wide[6] = 4;  // the wide flag over three bytes
    std::vector<uint8_t> over_limit = win::instances_text_request(1, nullptr, nullptr, 1, nullptr, 0, 0, 100);
    // Low byte first, 1 + 4 * 65536 = 262145. The record carries no text, so this is a count with
    // nothing behind it.
    over_limit[24] = 1;
    over_limit[26] = 4;  // 262145 bytes
    // Here the bytes really are present and the count agrees with them, so the limit is what has
    // to refuse it.
    std::string big(PF_INSTANCES_TEXT_MAX + 1, 'x');
    std::vector<uint8_t> too_long = win::instances_text_request(1, nullptr, nullptr, 1, big.data(), big.size(), 0, 100);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool has_credentials;
        uint32_t uid;
    };
    // Byte 20 holds the class length: "Copy Target" has 11 units and 12 no longer fits. Byte 24
    // holds the low part of the byte count: for the four bytes of "text", 5 is one too many and 3
    // leaves one over.
    const Case refused[] = {
        {"another user", good, true, me + 1},
        {"no credentials", good, false, me},
        {"bad magic", changed(1, 'Y'), true, me},
        {"another kind", changed(4, 5), true, me},
        {"unknown flags", changed(6, 16), true, me},
        {"a title the flags do not give", changed(6, 1), true, me},
        {"class longer than the datagram", changed(20, 12), true, me},
        {"byte count beyond the datagram", changed(24, 5), true, me},
        {"byte count short of the datagram", changed(24, 3), true, me},
        {"odd byte count of a wide text", odd_wide, true, me},
        {"count over the limit", over_limit, true, me},
        {"text over the limit", too_long, true, me},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), true, me},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 27), true, me},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(win::instances_text_take(c.data.data(), c.data.size(), c.has_credentials, c.uid,
                                              folder_ + "/.nobody"))
            << c.what;
    // Handles whatever may be waiting, so that a text passed on in spite of a refusal would be
    // recorded before the check.
    pump();
    EXPECT_TRUE(texts().empty());

    // Refused by the sender before anything travels.
    LRESULT result = 1;
    pf_last_error_set(0);
    EXPECT_FALSE(pf_instances_text(nullptr, nullptr, 1, big.data(), big.size(), 0, 100, &result));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(result, 0);
    // The sender applies the same rule as the listener: three bytes can't be a wide text.
    EXPECT_FALSE(pf_instances_text(nullptr, nullptr, 1, "abc", 3, PF_INSTANCES_TEXT_WIDE, 100, &result));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // This process's own windows are not another instance's.
    EXPECT_FALSE(pf_instances_text(u"Copy Target", nullptr, 1, "x", 1, 0, 1000, &result));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
}  // namespace kx::wintest
