// XDND through the X server: a source written here (on the test's own
// connection) dropping a file list and text on one of our windows, and a
// drag between two of our windows driven by xdotool's mouse.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ole/pf_com.h"
#include "platform/runtime/pf_global.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_clipboard.h"
#include "platform/win/pf_win_drag_drop.h"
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

// A data object of the test's own holding a text and a file list.
class Source final : public PfObject<PfDataObject> {
public:
    class Enum final : public PfObject<PfEnumFormatEtc> {
    public:
        uint32_t next(uint32_t count, PfFormatEtc* out, uint32_t* fetched) override {
            static const uint16_t formats[] = {PF_CF_UNICODETEXT, PF_CF_HDROP};
            uint32_t n = 0;
            while (n < count && at_ < 2) {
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
        size_t at_ = 0;
    };
    uint32_t get_data(const PfFormatEtc& f, PfStgMedium* out) override {
        std::string bytes;
        if (f.format == PF_CF_UNICODETEXT) bytes = utf16le(u"dragged \u00e4");
        else if (f.format == PF_CF_HDROP) bytes = hdrop({u"/tmp/one file.txt"});
        else return 0x80040064u;
        pf_global* b = pf_global_alloc(bytes.size());
        std::memcpy(pf_global_lock(b), bytes.data(), bytes.size());
        (void)pf_global_unlock(b);
        out->tymed = PF_TYMED_HGLOBAL;
        out->hglobal = b;
        return PF_S_OK;
    }
    uint32_t enum_format_etc(uint32_t, PfEnumFormatEtc** out) override {
        *out = new Enum;
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override {
        return iid == PF_IID_IDATAOBJECT ? static_cast<PfDataObject*>(this) : nullptr;
    }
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

}  // namespace
