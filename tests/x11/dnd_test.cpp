// XDND through the X server: a source written here (on the test's own
// connection) dropping a file list and text on one of our windows, and a
// drag between two of our windows driven by xdotool's mouse.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ole/pf_com.h"
#include "platform/runtime/pf_global.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_clipboard.h"
#include "platform/win/pf_win_drag_drop.h"
#include "platform/win/pf_win_drag_image.h"
#include "platform/win/pf_win_paint.h"
#include "platform/win/pf_win_x11_drag.h"
#include "platform/win/pf_win_x11_dnd_internal.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;
namespace x11 = kx::win::x11;
using x11_test::bytes_of;
using x11_test::hdrop;
using x11_test::utf16le;

constexpr HINSTANCE k_instance = 0x400000;

// A drop target that records what it was told and reads the data it is
// given at the drop.
class Target final : public PfObject<PfDropTarget> {
public:
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<uint16_t> formats;
    std::string text, files;
    std::atomic<int> drops{0}, enters{0}, leaves{0};
    uint32_t answer = PF_DROPEFFECT_COPY;

    uint32_t drag_enter(PfDataObject* data, uint32_t, PfPoint, uint32_t* effect) override {
        PfEnumFormatEtc* e = nullptr;
        std::vector<uint16_t> seen;
        if (data->enum_format_etc(PF_DATADIR_GET, &e) == PF_S_OK) {
            PfFormatEtc f;
            uint32_t got;
            while (e->next(1, &f, &got) == PF_S_OK) seen.push_back(f.format);
            e->release();
        }
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back("enter");
        formats = seen;
        *effect &= answer;
        ++enters;
        return PF_S_OK;
    }
    uint32_t drag_over(uint32_t, PfPoint, uint32_t* effect) override {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back("over");
        *effect &= answer;
        return PF_S_OK;
    }
    uint32_t drag_leave() override {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back("leave");
        ++leaves;
        return PF_S_OK;
    }
    uint32_t drop(PfDataObject* data, uint32_t, PfPoint, uint32_t* effect) override {
        std::string t, f;
        PfFormatEtc ask;
        ask.tymed = PF_TYMED_HGLOBAL;
        PfStgMedium m;
        ask.format = PF_CF_UNICODETEXT;
        if (data->get_data(ask, &m) == PF_S_OK) t = bytes_of(m.hglobal);
        pf_release_stg_medium(&m);
        ask.format = PF_CF_HDROP;
        if (data->get_data(ask, &m) == PF_S_OK) f = bytes_of(m.hglobal);
        pf_release_stg_medium(&m);
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back("drop");
        text = t;
        files = f;
        *effect &= answer;
        ++drops;
        return PF_S_OK;
    }
    std::vector<std::string> calls_now() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }

protected:
    void* interface_for(const PfGuid& iid) override {
        return iid == PF_IID_IDROPTARGET ? static_cast<PfDropTarget*>(this) : nullptr;
    }
};

// A data object of the test's own holding a text and a file list (or
// only the text, or only the list).
class Source final : public PfObject<PfDataObject> {
public:
    std::u16string text = u"dragged \u00e4";
    std::vector<std::u16string> files = {u"/tmp/one file.txt"};
    class Enum final : public PfObject<PfEnumFormatEtc> {
    public:
        explicit Enum(std::vector<uint16_t> formats) : formats_(std::move(formats)) {}
        uint32_t next(uint32_t count, PfFormatEtc* out, uint32_t* fetched) override {
            const std::vector<uint16_t>& formats = formats_;
            uint32_t n = 0;
            while (n < count && at_ < formats.size()) {
                out[n] = PfFormatEtc();
                out[n].format = formats[at_++];
                out[n++].tymed = PF_TYMED_HGLOBAL;
            }
            if (fetched) *fetched = n;
            return n == count ? PF_S_OK : PF_S_FALSE;
        }

    protected:
        void* interface_for(const PfGuid& iid) override {
            return iid == PF_IID_IENUMFORMATETC ? static_cast<PfEnumFormatEtc*>(this) : nullptr;
        }

    private:
        std::vector<uint16_t> formats_;
        size_t at_ = 0;
    };
    uint32_t get_data(const PfFormatEtc& f, PfStgMedium* out) override {
        std::string bytes;
        if (f.format == PF_CF_UNICODETEXT && !text.empty()) bytes = utf16le(text);
        else if (f.format == PF_CF_HDROP && !files.empty()) bytes = hdrop(files);
        else return 0x80040064u;
        pf_global* b = pf_global_alloc(bytes.size());
        std::memcpy(pf_global_lock(b), bytes.data(), bytes.size());
        (void)pf_global_unlock(b);
        out->tymed = PF_TYMED_HGLOBAL;
        out->hglobal = b;
        return PF_S_OK;
    }
    uint32_t enum_format_etc(uint32_t, PfEnumFormatEtc** out) override {
        std::vector<uint16_t> formats;
        if (!text.empty()) formats.push_back(PF_CF_UNICODETEXT);
        if (!files.empty()) formats.push_back(PF_CF_HDROP);
        *out = new Enum(std::move(formats));
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override {
        return iid == PF_IID_IDATAOBJECT ? static_cast<PfDataObject*>(this) : nullptr;
    }
};

// The GTK 3 peer (gtk_dnd_peer.py beside this file) as a child process:
// its event lines as they come.
class GtkPeer {
public:
    explicit GtkPeer(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string script = std::string(OSTREL_X11_TEST_SOURCE_DIR) + "/gtk_dnd_peer.py";
        std::vector<std::string> argv = {"/usr/bin/python3", script};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string display = x11_test::display_name();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("GDK_BACKEND", "x11", 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            std::vector<char*> v;
            for (std::string& a : argv) v.push_back(a.data());
            v.push_back(nullptr);
            execv(v[0], v.data());
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
        reader_ = std::thread([this] {
            std::string partial;
            char buffer[512];
            for (;;) {
                const ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n <= 0) break;
                partial.append(buffer, size_t(n));
                size_t end;
                while ((end = partial.find('\n')) != std::string::npos) {
                    std::lock_guard<std::mutex> guard(lock_);
                    lines_.push_back(partial.substr(0, end));
                    partial.erase(0, end + 1);
                }
            }
        });
    }
    ~GtkPeer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
    }
    // The first line that starts with prefix, waited for ("" when none
    // came); pump runs meanwhile.
    std::string line(const std::string& prefix, const std::function<void()>& pump = nullptr) {
        std::string found;
        (void)x11_test::wait_until(
            [&] {
                std::lock_guard<std::mutex> guard(lock_);
                for (const std::string& l : lines_)
                    if (l.compare(0, prefix.size(), prefix) == 0) {
                        found = l;
                        return true;
                    }
                return false;
            },
            pump);
        return found;
    }
    bool said(const std::string& prefix) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::string& l : lines_)
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

LRESULT plain_proc(HWND h, uint32_t m, WPARAM w, LPARAM l) { return pf_def_window_proc_w(h, m, w, l); }

class X11Dnd : public x11_test::BackendTest {
protected:
    void SetUp() override {
        x11_test::BackendTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(x11::call([] {}));
        (void)pf_ole_initialize();
        PfWndClassW c;
        c.proc = plain_proc;
        c.instance = k_instance;
        c.class_name = u"Dnd Test";
        ASSERT_NE(pf_register_class_w(c), 0);
    }
    void TearDown() override {
        for (HWND h : made_)
            if (pf_is_window(h)) {
                (void)pf_revoke_drag_drop(h);
                pf_destroy_window(h);
            }
        pump();
        x11_test::BackendTest::TearDown();
        pf_unregister_class_w(u"Dnd Test", k_instance);
        pf_ole_uninitialize();
    }
    void pump() {
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) pf_dispatch_message(&m);
    }
    // A shown window at x, y; with the target registered when given.
    HWND make(int x, int y, Target* target) {
        HWND h = pf_create_window_ex_w(0, u"Dnd Test", u"Dnd", PF_WS_POPUP, x, y, 200, 150, 0, 0, k_instance, nullptr);
        made_.push_back(h);
        if (target) {
            EXPECT_EQ(pf_register_drag_drop(h, target), PF_S_OK);
        }
        pf_show_window(h, PF_SW_SHOWNA);
        EXPECT_TRUE(x11_test::wait_until([&] { return x11::xwindow_of(h) != 0; }, [&] { pump(); }));
        x11::call([] { XSync(x11::display(), False); });
        return h;
    }
    Atom a(const char* name) { return XInternAtom(observer, name, False); }
    struct Point {
        int x, y;
    };
    // The root point of a window's middle.
    Point centre(HWND h) {
        Point p{};
        ::Window child;
        XTranslateCoordinates(observer, x11::xwindow_of(h), DefaultRootWindow(observer), 100, 75, &p.x, &p.y,
                              &child);
        return p;
    }
    // xdotool on the test's display; a failed run fails the test.
    static void xdotool(const std::string& args) {
        EXPECT_EQ(std::system(("xdotool " + args).c_str()), 0) << "xdotool " << args;
    }
    // Whether the server has the pointer at p with button 1 down or up.
    bool pointer_is(Point p, bool down) {
        ::Window root_back, child;
        int x, y, wx, wy;
        unsigned int mask = 0;
        return XQueryPointer(observer, DefaultRootWindow(observer), &root_back, &child, &x, &y, &wx, &wy, &mask) &&
               x == p.x && y == p.y && bool(mask & Button1Mask) == down;
    }
    // The pointer moved to p and button 1 pressed or let go there, each
    // once the server shows it. (xdotool's own --sync waits seconds for a
    // move to where the pointer already is.)
    void button_at(Point p, bool down) {
        xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
        ASSERT_TRUE(x11_test::wait_until([&] { return pointer_is(p, !down); })) << "the pointer never came";
        xdotool(down ? "mousedown 1" : "mouseup 1");
        ASSERT_TRUE(x11_test::wait_until([&] { return pointer_is(p, down); })) << "the button never changed";
    }
    void press_at(Point p) { button_at(p, true); }
    std::vector<HWND> made_;
};

TEST_F(X11Dnd, TargetTakesTextAndFilesFromAnXdndSource) {
    auto* target = new Target;
    HWND h = make(300, 200, target);
    HWND plain = make(600, 200, nullptr);
    const ::Window xw = x11::xwindow_of(h);
    // Only the window with a target says it takes drops.
    auto aware = [&](::Window w) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        long v = -1;
        if (XGetWindowProperty(observer, w, a("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                               &data) == Success &&
            data && n == 1)
            v = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return v;
    };
    EXPECT_EQ(aware(xw), 5);
    EXPECT_EQ(aware(x11::xwindow_of(plain)), -1);

    // The source: the test's own connection, on a thread of its own, as the
    // drop reads the data on the window's thread (this one).
    ::Window src = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(observer, a("XdndSelection"), src, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xw;
        e.xclient.message_type = a(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(src);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(observer, xw, False, NoEventMask, &e);
        XFlush(observer);
    };
    struct Seen {
        std::vector<long> statuses;  // accept bit of each XdndStatus
        long finished_accepted = -1;
        Atom finished_action = None;
        std::vector<std::string> asked;
    } seen;
    std::atomic<bool> finished{false};
    // Runs the source until it sees the finish (drop) or n statuses.
    auto serve = [&](bool drop_after_status, size_t statuses) {
        // A bound for a target that never answers, as wide as the other
        // waits'.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (!XPending(observer)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            XEvent e;
            XNextEvent(observer, &e);
            if (e.type == SelectionRequest) {
                XSelectionRequestEvent& r = e.xselectionrequest;
                char* name = XGetAtomName(observer, r.target);
                std::string target = name ? name : "";
                if (name) XFree(name);
                seen.asked.push_back(target);
                std::string data = target == "text/uri-list" ? "file:///home/u/Mail%20Box/a.eml\r\nfile:///tmp/b\r\n"
                                   : target == "text/plain"  ? "plain words\nsecond"
                                                             : "";
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = None;
                if (!data.empty()) {
                    XChangeProperty(observer, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
                    reply.xselection.property = r.property;
                }
                XSendEvent(observer, r.requestor, False, NoEventMask, &reply);
                XFlush(observer);
            } else if (e.type == ClientMessage && e.xclient.message_type == a("XdndStatus")) {
                EXPECT_EQ(::Window(e.xclient.data.l[0]), xw);
                seen.statuses.push_back(e.xclient.data.l[1] & 1);
                if (drop_after_status) send("XdndDrop", 0, CurrentTime, 0, 0);
                else if (seen.statuses.size() >= statuses) break;
            } else if (e.type == ClientMessage && e.xclient.message_type == a("XdndFinished")) {
                seen.finished_accepted = e.xclient.data.l[1] & 1;
                seen.finished_action = Atom(e.xclient.data.l[2]);
                break;
            }
        }
        finished = true;
    };
    int x, y;
    ::Window child;
    XTranslateCoordinates(observer, xw, DefaultRootWindow(observer), 20, 30, &x, &y, &child);

    // A drag that passes and leaves: enter, one position, leave.
    send("XdndEnter", 5L << 24, long(a("text/uri-list")), long(a("text/plain")), long(None));
    send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(a("XdndActionCopy")));
    std::thread passing(serve, false, 1);
    while (!finished) pump();
    passing.join();
    send("XdndLeave", 0, 0, 0, 0);
    EXPECT_TRUE(x11_test::wait_until([&] { return target->leaves.load() == 1; }, [&] { pump(); }));
    EXPECT_EQ(target->calls_now(), (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(target->formats, (std::vector<uint16_t>{PF_CF_UNICODETEXT, PF_CF_HDROP}));
    ASSERT_EQ(seen.statuses, (std::vector<long>{1}));

    // A drop: the target reads the file list and the text from the source.
    finished = false;
    seen = Seen();
    target->calls.clear();
    send("XdndEnter", 5L << 24, long(a("text/uri-list")), long(a("text/plain")), long(None));
    send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(a("XdndActionCopy")));
    std::thread dropping(serve, true, 0);
    while (!finished) pump();
    dropping.join();
    EXPECT_EQ(target->calls_now(), (std::vector<std::string>{"enter", "drop"}));
    EXPECT_EQ(seen.finished_accepted, 1);
    EXPECT_EQ(seen.finished_action, a("XdndActionCopy"));
    EXPECT_EQ(target->files, hdrop({u"/home/u/Mail Box/a.eml", u"/tmp/b"}));
    EXPECT_EQ(target->text, utf16le(u"plain words\r\nsecond"));

    // A target that refuses: the status says so and a drop is not
    // delivered.
    finished = false;
    seen = Seen();
    target->calls.clear();
    target->answer = PF_DROPEFFECT_NONE;
    send("XdndEnter", 5L << 24, long(a("text/plain")), long(None), long(None));
    send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(a("XdndActionCopy")));
    std::thread refused(serve, true, 0);
    while (!finished) pump();
    refused.join();
    EXPECT_EQ(seen.statuses, (std::vector<long>{0}));
    EXPECT_EQ(seen.finished_accepted, 0);
    EXPECT_EQ(target->drops.load(), 1);  // the one before
    XDestroyWindow(observer, src);
    target->release();
}

TEST_F(X11Dnd, DragBetweenTwoOfOurWindowsThroughTheServer) {
    auto* target = new Target;
    HWND from = make(100, 100, nullptr);
    HWND to = make(700, 300, target);
    const Point fc = centre(from), tc = centre(to);
    ASSERT_NO_FATAL_FAILURE(press_at(fc));
    std::atomic<bool> started{false}, accepted{false};
    std::thread mouse([&] {
        // The user's hand: over the target while the drag runs, then let go
        // once the target said it takes it. The button is let go whatever
        // happened: the drag waits for it.
        if (x11_test::wait_until([] { return x11::drag_running(); })) {
            started = true;
            xdotool("mousemove " + std::to_string(tc.x) + " " + std::to_string(tc.y));
            xdotool("mousemove " + std::to_string(tc.x + 5) + " " + std::to_string(tc.y + 5));
            accepted = x11_test::wait_until([] { return x11::drag_target_accepts(); });
        }
        xdotool("mouseup 1");
    });
    auto* source = new Source;
    uint32_t effect = 99;
    const uint32_t r = pf_x11_drag_run(source, PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE, &effect);
    mouse.join();
    EXPECT_TRUE(started) << "the drag never said it runs";
    EXPECT_TRUE(accepted) << "the target never said it takes the drag";
    EXPECT_EQ(r, PF_DRAGDROP_S_DROP);
    EXPECT_EQ(effect, PF_DROPEFFECT_COPY);
    const std::vector<std::string> calls = target->calls_now();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "enter");
    EXPECT_EQ(calls.back(), "drop");
    EXPECT_EQ(target->text, utf16le(u"dragged \u00e4"));
    EXPECT_EQ(target->files, hdrop({u"/tmp/one file.txt"}));

    // Released over a window without a target: cancelled.
    ASSERT_NO_FATAL_FAILURE(press_at(fc));
    std::thread away([&] {
        (void)x11_test::wait_until([] { return x11::drag_running(); });
        xdotool("mousemove 5 5 mouseup 1");
    });
    EXPECT_EQ(pf_x11_drag_run(source, PF_DROPEFFECT_COPY, &effect), PF_DRAGDROP_S_CANCEL);
    away.join();
    EXPECT_EQ(effect, PF_DROPEFFECT_NONE);
    EXPECT_FALSE(pf_x11_drag_escaped()) << "let go over nothing: cancelled, not escaped";
    EXPECT_EQ(target->drops.load(), 1);
    source->release();
    target->release();
}

// The button let go before the drag grabbed the pointer (a quick flick, or
// a drag started late): no release ever reaches the grab, so the drag must
// see that no button is down and end, never wait for a release to come.
TEST_F(X11Dnd, ButtonLetGoBeforeTheDragStartsEndsIt) {
    auto* target = new Target;
    HWND from = make(100, 100, nullptr);
    HWND to = make(700, 300, target);
    struct Case {
        const char* note;
        HWND over;      // where the button is let go
        bool may_drop;  // a window that takes drops is there
    };
    const Case cases[] = {
        {"let go where it was pressed: cancelled", from, false},
        {"let go over a window that takes drops: dropped there or cancelled, as the drag says", to, true},
    };
    auto* source = new Source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_NO_FATAL_FAILURE(press_at(centre(from)));
        // Let go, and the release has reached the server, before the drag
        // begins.
        ASSERT_NO_FATAL_FAILURE(button_at(centre(c.over), false));

        std::atomic<bool> returned{false}, rescued{false};
        std::thread watch([&] {
            // A drag that waits for a release that never comes is let go
            // of by one more click, so the test fails instead of hanging.
            if (x11_test::wait_until([&] { return returned.load(); })) return;
            rescued = true;
            xdotool("mousedown 1 mouseup 1");
        });
        uint32_t effect = 99;
        const int drops_before = target->drops.load();
        const uint32_t r = pf_x11_drag_run(source, PF_DROPEFFECT_COPY, &effect);
        returned = true;
        watch.join();
        EXPECT_FALSE(rescued) << "the drag waited for a release though no button was down";
        EXPECT_FALSE(x11::drag_running());
        if (c.may_drop && r == PF_DRAGDROP_S_DROP) {
            EXPECT_EQ(effect, PF_DROPEFFECT_COPY);
            EXPECT_EQ(target->drops.load(), drops_before + 1);
        } else {
            EXPECT_EQ(r, PF_DRAGDROP_S_CANCEL);
            EXPECT_EQ(effect, PF_DROPEFFECT_NONE);
            EXPECT_EQ(target->drops.load(), drops_before);
        }
        // The grab goes (the backend's thread sends the ungrab): another
        // client can then grab the pointer.
        EXPECT_TRUE(x11_test::wait_until([&] {
            return XGrabPointer(observer, DefaultRootWindow(observer), False, ButtonPressMask, GrabModeAsync,
                                GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        })) << "the drag kept the pointer grabbed";
        XUngrabPointer(observer, CurrentTime);
        XSync(observer, False);
    }
    source->release();
    target->release();
}

// Escape while the drag is over a window that takes it: the drag ends at
// once as cancelled, the target hears the drag leave and gets no drop, and
// the keyboard and pointer are free again. Meanwhile the pointer showed the
// target's answer.
TEST_F(X11Dnd, EscapeCancelsADragAndThePointerShowsTheAnswer) {
    auto* target = new Target;
    HWND from = make(100, 100, nullptr);
    HWND to = make(700, 300, target);
    const Point fc = centre(from), tc = centre(to);
    auto* source = new Source;
    // The server's cursor now (its serial tells cursors apart).
    auto server_cursor = [&]() -> unsigned long {
        XFixesCursorImage* im = XFixesGetCursorImage(observer);
        if (!im) return 0;
        const unsigned long serial = im->cursor_serial;
        XFree(im);
        return serial;
    };
    struct Case {
        const char* note;
        uint32_t allowed;  // what the drag offers
        uint32_t answer;   // what the target takes of it
        uint32_t shown;    // the effect the pointer shows over it
    };
    const Case cases[] = {
        {"a target that copies", PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE, PF_DROPEFFECT_COPY, PF_DROPEFFECT_COPY},
        {"a target that moves what is moved", PF_DROPEFFECT_MOVE, PF_DROPEFFECT_MOVE, PF_DROPEFFECT_MOVE},
        {"a target that refuses", PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE, PF_DROPEFFECT_NONE, PF_DROPEFFECT_NONE},
    };
    std::vector<unsigned long> serials;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        target->answer = c.answer;
        const int drops = target->drops.load(), leaves = target->leaves.load(), enters = target->enters.load();
        ASSERT_NO_FATAL_FAILURE(press_at(fc));
        std::atomic<bool> grabbed{false}, shown{false};
        std::atomic<unsigned long> serial{0};
        std::thread hand([&] {
            if (x11_test::wait_until([] { return x11::drag_keyboard_grabbed(); })) {
                grabbed = true;
                xdotool("mousemove " + std::to_string(tc.x) + " " + std::to_string(tc.y));
                xdotool("mousemove " + std::to_string(tc.x + 5) + " " + std::to_string(tc.y + 5));
                shown = x11_test::wait_until([&] {
                    return target->enters.load() > enters && x11::drag_cursor_effect() == c.shown &&
                           x11::drag_target_accepts() == (c.answer != 0);
                });
                serial = server_cursor();
                xdotool("key Escape");
            }
            // The drag is over; the button still held is let go.
            (void)x11_test::wait_until([] { return !x11::drag_running(); });
            xdotool("mouseup 1");
        });
        uint32_t effect = 99;
        const uint32_t r = pf_x11_drag_run(source, c.allowed, &effect);
        hand.join();
        ASSERT_TRUE(grabbed) << "the drag never took the keyboard";
        EXPECT_TRUE(shown) << "the pointer never showed " << c.shown << ", it shows " << x11::drag_cursor_effect();
        EXPECT_EQ(r, PF_DRAGDROP_S_CANCEL);
        EXPECT_EQ(effect, PF_DROPEFFECT_NONE);
        EXPECT_TRUE(pf_x11_drag_escaped());
        EXPECT_TRUE(x11_test::wait_until([&] { return target->leaves.load() == leaves + 1; }, [&] { pump(); }))
            << "the target never heard the drag leave";
        EXPECT_EQ(target->drops.load(), drops);
        serials.push_back(serial);
        // Both grabs are gone: another client takes the keyboard.
        EXPECT_TRUE(x11_test::wait_until([&] {
            return XGrabKeyboard(observer, DefaultRootWindow(observer), False, GrabModeAsync, GrabModeAsync,
                                 CurrentTime) == GrabSuccess;
        })) << "the drag kept the keyboard";
        XUngrabKeyboard(observer, CurrentTime);
        XSync(observer, False);
    }
    // Each answer had a pointer of its own on the server.
    ASSERT_EQ(serials.size(), 3u);
    EXPECT_NE(serials[0], serials[1]);
    EXPECT_NE(serials[0], serials[2]);
    EXPECT_NE(serials[1], serials[2]);
    source->release();
    target->release();
}

// A source that sends its data in small pieces for ever (INCR, a piece
// whenever the last was taken, slowly): the drop gives up reading after
// the transport's bound, answers the source, and the window's thread is
// free again. The source is the test's own connection on a thread.
TEST_F(X11Dnd, ADropNeverWaitsForeverOnATricklingSource) {
    auto* target = new Target;
    HWND h = make(300, 200, target);
    const ::Window xw = x11::xwindow_of(h);
    ::Window src = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(observer, a("XdndSelection"), src, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xw;
        e.xclient.message_type = a(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(src);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(observer, xw, False, NoEventMask, &e);
        XFlush(observer);
    };
    std::atomic<bool> finished{false}, stop{false};
    std::atomic<int> pieces{0};
    long finished_accepted = -1;
    std::thread source([&] {
        ::Window requestor = 0;
        Atom property = None, type = None;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < until) {
            if (!XPending(observer)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            XEvent e;
            XNextEvent(observer, &e);
            if (e.type == SelectionRequest) {
                XSelectionRequestEvent& r = e.xselectionrequest;
                requestor = r.requestor;
                property = r.property;
                type = r.target;
                // The requestor's deletions of the property ask for the
                // next piece.
                XSelectInput(observer, requestor, PropertyChangeMask);
                long size = 1 << 20;
                XChangeProperty(observer, requestor, property, a("INCR"), 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = r.property;
                XSendEvent(observer, r.requestor, False, NoEventMask, &reply);
                XFlush(observer);
            } else if (e.type == PropertyNotify && e.xproperty.window == requestor &&
                       e.xproperty.atom == property && e.xproperty.state == PropertyDelete) {
                // Slowly, but never so slowly that the wait between pieces
                // gives up first.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const char piece[] = "slow ";
                XChangeProperty(observer, requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(piece), 5);
                XFlush(observer);
                ++pieces;
            } else if (e.type == ClientMessage && e.xclient.message_type == a("XdndStatus")) {
                send("XdndDrop", 0, CurrentTime, 0, 0);
            } else if (e.type == ClientMessage && e.xclient.message_type == a("XdndFinished")) {
                finished_accepted = e.xclient.data.l[1] & 1;
                break;
            }
        }
        finished = true;
    });
    int x, y;
    ::Window child;
    XTranslateCoordinates(observer, xw, DefaultRootWindow(observer), 20, 30, &x, &y, &child);
    send("XdndEnter", 5L << 24, long(a("text/plain")), long(None), long(None));
    send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(a("XdndActionCopy")));
    // The test's own bound is far beyond the transport's: a drop that reads
    // for ever ends the wait here, and the test fails.
    const bool ended = x11_test::wait_until([&] { return finished.load(); }, [&] { pump(); },
                                            std::chrono::seconds(60));
    stop = true;
    source.join();
    EXPECT_TRUE(ended) << "the drop kept reading the trickle";
    EXPECT_GT(pieces.load(), 2) << "the source never trickled";
    EXPECT_EQ(target->drops.load(), 1);
    EXPECT_TRUE(target->text.empty()) << "a read that never ended gave text";
    EXPECT_EQ(finished_accepted, 1);  // the target took the drop, with what it could read
    XDestroyWindow(observer, src);
    target->release();
}

// GTK's drag source drops text, and then a list of two files, on one of
// our windows: the user's hand (xdotool) presses in the GTK window, moves
// out over ours and lets go.
TEST_F(X11Dnd, AGtkProgramDropsTextAndFilesOnOurWindow) {
    struct Case {
        const char* note;
        std::vector<std::string> args;
        std::string text, files;  // what our target reads
    };
    const Case cases[] = {
        {"text", {"source", "text", "from GTK \u00e4"}, utf16le(u"from GTK \u00e4"), ""},
        {"two files",
         {"source", "uris", "file:///tmp/a%20b.txt", "file:///tmp/c.eml"},
         "",
         hdrop({u"/tmp/a b.txt", u"/tmp/c.eml"})},
    };
    auto* target = new Target;
    HWND h = make(200, 150, target);
    const Point tc = centre(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const int drops = target->drops.load(), enters = target->enters.load();
        GtkPeer peer(c.args);
        const std::string ready = peer.line("ready ");
        ASSERT_FALSE(ready.empty()) << "the GTK program never showed its window";
        Point from{};
        ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &from.x, &from.y), 2);
        ASSERT_NO_FATAL_FAILURE(press_at(from));
        std::atomic<bool> begun{false}, over{false};
        std::thread hand([&] {
            // Past GTK's drag threshold, step by step, until it says the
            // drag began.
            for (int step = 1; step <= 10 && !begun; ++step) {
                xdotool("mousemove " + std::to_string(from.x - 6 * step) + " " + std::to_string(from.y));
                begun = x11_test::wait_until([&] { return peer.said("begin"); }, nullptr,
                                             std::chrono::milliseconds(step < 10 ? 500 : 30000));
            }
            if (begun) {
                xdotool("mousemove " + std::to_string(tc.x) + " " + std::to_string(tc.y));
                xdotool("mousemove " + std::to_string(tc.x + 5) + " " + std::to_string(tc.y + 5));
                over = x11_test::wait_until([&] { return target->enters.load() > enters; });
                // The target's answer reached GTK before the button goes:
                // released earlier, GTK drops nothing.
                if (over) (void)x11_test::wait_until([&] { return peer.said("accepted"); });
            }
            xdotool("mouseup 1");
        });
        const bool dropped =
            x11_test::wait_until([&] { return target->drops.load() > drops || (!begun && !hand.joinable()); },
                                 [&] { pump(); });
        hand.join();
        EXPECT_TRUE(begun) << "GTK never began the drag";
        EXPECT_TRUE(over) << "the drag never reached our window";
        ASSERT_TRUE(dropped) << "no drop reached our window";
        EXPECT_EQ(target->text, c.text);
        EXPECT_EQ(target->files, c.files);
        EXPECT_FALSE(peer.line("end", [&] { pump(); }).empty()) << "GTK never saw its drag end";
        EXPECT_FALSE(peer.said("status refused"));
    }
    target->release();
}

// Our drag onto a GTK program's window: text, and then a list of two
// files; the GTK program says what it received.
TEST_F(X11Dnd, OurDragDropsTextAndFilesOnAGtkProgram) {
    struct Case {
        const char* note;
        std::u16string text;
        std::vector<std::u16string> files;
        std::string said;  // GTK's line
    };
    const Case cases[] = {
        {"text", u"to GTK \u00e4 \u65e5\u672c", {}, "text: to GTK \u00e4 \u65e5\u672c"},
        {"two files", u"", {u"/tmp/one file.txt", u"/tmp/two.eml"}, "uris: file:///tmp/one%20file.txt|file:///tmp/two.eml"},
    };
    HWND from = make(100, 100, nullptr);
    const Point fc = centre(from);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        GtkPeer peer({"target"});
        const std::string ready = peer.line("ready ");
        ASSERT_FALSE(ready.empty()) << "the GTK program never showed its window";
        Point to{};
        ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &to.x, &to.y), 2);
        auto* source = new Source;
        source->text = c.text;
        source->files = c.files;
        ASSERT_NO_FATAL_FAILURE(press_at(fc));
        std::atomic<bool> accepted{false};
        std::thread hand([&] {
            if (x11_test::wait_until([] { return x11::drag_running(); })) {
                xdotool("mousemove " + std::to_string(to.x) + " " + std::to_string(to.y));
                xdotool("mousemove " + std::to_string(to.x + 5) + " " + std::to_string(to.y + 5));
                accepted = x11_test::wait_until([] { return x11::drag_target_accepts(); });
            }
            xdotool("mouseup 1");
        });
        uint32_t effect = 99;
        const uint32_t r = pf_x11_drag_run(source, PF_DROPEFFECT_COPY, &effect);
        hand.join();
        EXPECT_TRUE(accepted) << "GTK never said it takes the drag";
        EXPECT_EQ(r, PF_DRAGDROP_S_DROP);
        EXPECT_EQ(effect, PF_DROPEFFECT_COPY);
        const std::string got = peer.line(c.files.empty() ? "text: " : "uris: ", [&] { pump(); });
        EXPECT_EQ(got, c.said);
        source->release();
    }
}

// A drag image window (layered, click-through, as the framework makes it)
// under the pointer during a real drag: it follows the pointer with its
// hotspot, and the window beneath it is still the one the drag finds.
TEST_F(X11Dnd, TheDragImageFollowsThePointerAndTheTargetBeneathIsFound) {
    auto* target = new Target;
    HWND from = make(100, 100, nullptr);
    HWND to = make(700, 300, target);
    const Point fc = centre(from), tc = centre(to);
    HWND image = pf_create_window_ex_w(
        PF_WS_EX_LAYERED | PF_WS_EX_TRANSPARENT | PF_WS_EX_TOOLWINDOW | PF_WS_EX_TOPMOST | PF_WS_EX_NOACTIVATE,
        u"Dnd Test", u"", PF_WS_POPUP, fc.x - 20, fc.y - 20, 40, 40, 0, 0, k_instance, nullptr);
    ASSERT_NE(image, 0u);
    made_.push_back(image);
    ASSERT_TRUE(pf_set_layered_window_attributes(image, 0xCB16F2, 255, PF_LWA_COLORKEY));
    pf_show_window(image, PF_SW_SHOWNA);
    ASSERT_TRUE(x11_test::wait_until([&] { return x11::xwindow_of(image) != 0; }, [&] { pump(); }));
    pf_drag_image_window_set(image, PfPoint{20, 20});
    // Where the server has the image's top left corner.
    auto image_at = [&](Point want) {
        ::Window child;
        int x = -1, y = -1;
        XTranslateCoordinates(observer, x11::xwindow_of(image), DefaultRootWindow(observer), 0, 0, &x, &y, &child);
        return x == want.x - 20 && y == want.y - 20;
    };
    ASSERT_NO_FATAL_FAILURE(press_at(fc));
    auto* source = new Source;
    std::atomic<bool> followed{false}, accepted{false};
    std::thread hand([&] {
        if (x11_test::wait_until([] { return x11::drag_running(); })) {
            xdotool("mousemove " + std::to_string(tc.x) + " " + std::to_string(tc.y));
            xdotool("mousemove " + std::to_string(tc.x + 5) + " " + std::to_string(tc.y + 5));
            followed = x11_test::wait_until([&] { return image_at(Point{tc.x + 5, tc.y + 5}); });
            accepted = x11_test::wait_until([] { return x11::drag_target_accepts(); });
        }
        xdotool("mouseup 1");
    });
    uint32_t effect = 99;
    const uint32_t r = pf_x11_drag_run(source, PF_DROPEFFECT_COPY, &effect);
    hand.join();
    pf_drag_image_window_set(0, PfPoint{});
    EXPECT_TRUE(followed) << "the image never came to the pointer";
    EXPECT_TRUE(accepted) << "the target beneath the image was not found";
    EXPECT_EQ(r, PF_DRAGDROP_S_DROP);
    EXPECT_EQ(effect, PF_DROPEFFECT_COPY);
    EXPECT_EQ(target->drops.load(), 1);
    source->release();
    target->release();
}

}  // namespace
