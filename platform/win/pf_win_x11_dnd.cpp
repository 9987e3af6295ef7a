// Drag and drop over X: XDND version 5 in both directions.
//
// As target: a top-level window with a registered drop target says so with
// XdndAware; what a source tells it (enter, positions, leave, drop) reaches
// the target on the window's own thread as DragEnter, DragOver, DragLeave
// and Drop, with a data object that offers our formats for the source's
// types and reads them from XdndSelection when asked. The answers
// (XdndStatus, XdndFinished) go back from the X thread.
//
// As source: pf_x11_drag_run renders the data object's formats into the
// targets X programs know, owns XdndSelection with them, grabs the pointer
// and the keyboard and speaks to the XDND-aware window under it until the
// button is released (a drop) or Escape is pressed (cancelled). The
// pointer shows the target's answer: copy, move, link or refusal.

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ole/pf_com.h"
#include "platform/ole/pf_data_object.h"
#include "platform/runtime/pf_global.h"
#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_drag_drop.h"
#include "platform/win/pf_win_drag_image.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_x11_dnd_internal.h"
#include "platform/win/pf_win_x11_drag.h"
#include "platform/win/pf_win_x11_internal.h"
#include "platform/win/pf_win_x11_selection_internal.h"

namespace kx::win::x11 {

namespace {

constexpr uint32_t k_dv_e_formatetc = 0x80040064u;
constexpr uint32_t k_dv_e_tymed = 0x80040069u;
constexpr long k_version = 5;
constexpr uint32_t k_mk_lbutton = 0x0001;
constexpr uint32_t k_mk_rbutton = 0x0002;
// How long a read from the source may go without progress.
constexpr int k_read_idle_ms = 3000;
// How long the reads of one drop may take in all: a source that trickles
// its bytes (or answers each format slowly) must not hold the window's
// thread for longer.
constexpr int k_drop_read_ms = 10000;
// How long our drag waits for the target's XdndFinished after the drop: a
// target that never answers must not hold the drag's loop for ever.
constexpr int k_finish_wait_ms = 10000;
// How long a release waits for the answer to the last position.
constexpr int k_status_wait_ms = 2000;

// --- The data object of a drop that comes in ---

class FormatEnum final : public PfObject<PfEnumFormatEtc> {
public:
    explicit FormatEnum(std::vector<uint32_t> formats) : formats_(std::move(formats)) {}
    uint32_t next(uint32_t count, PfFormatEtc* out, uint32_t* fetched) override {
        uint32_t n = 0;
        while (n < count && at_ < formats_.size()) {
            out[n] = PfFormatEtc();
            out[n].format = uint16_t(formats_[at_++]);
            out[n].tymed = PF_TYMED_HGLOBAL;
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? PF_S_OK : PF_S_FALSE;
    }

protected:
    void* interface_for(const PfGuid& iid) override {
        return iid == PF_IID_IENUMFORMATETC ? static_cast<PfEnumFormatEtc*>(this) : nullptr;
    }

private:
    std::vector<uint32_t> formats_;
    size_t at_ = 0;
};

class XdndData final : public PfObject<PfDataObject> {
public:
    explicit XdndData(std::vector<std::pair<uint32_t, std::string>> formats) : formats_(std::move(formats)) {}

    // The drop's server time, for the reads that follow it; the reads'
    // common time limit starts now.
    void time_set(Time t) {
        std::lock_guard<std::mutex> guard(lock_);
        time_ = t;
        give_up_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_drop_read_ms);
    }

    uint32_t get_data(const PfFormatEtc& format, PfStgMedium* out) override {
        if (!out) return PF_E_INVALIDARG;
        *out = PfStgMedium();
        std::string target;
        for (auto& [f, t] : formats_)
            if (f == format.format) target = t;
        if (target.empty()) return k_dv_e_formatetc;
        if (!(format.tymed & PF_TYMED_HGLOBAL)) return k_dv_e_tymed;
        std::string data;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = read_.find(format.format);
            if (it != read_.end()) data = it->second;
        }
        if (data.empty()) {
            Time t;
            int left_ms;
            {
                std::lock_guard<std::mutex> guard(lock_);
                t = time_;
                left_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  give_up_ - std::chrono::steady_clock::now())
                                  .count());
            }
            // Past the drop's limit nothing more is read.
            if (left_ms <= 0) return PF_E_FAIL;
            std::string bytes;
            if (!selection_fetch(atom("XdndSelection"), target, t, &bytes, nullptr, k_read_idle_ms, left_ms) ||
                !format_from_target(format.format, target, bytes, &data))
                return PF_E_FAIL;
            std::lock_guard<std::mutex> guard(lock_);
            read_[format.format] = data;
        }
        pf_global* block = pf_global_alloc(data.size());
        if (!block) return PF_E_OUTOFMEMORY;
        std::memcpy(pf_global_lock(block), data.data(), data.size());
        (void)pf_global_unlock(block);
        out->tymed = PF_TYMED_HGLOBAL;
        out->hglobal = block;
        return PF_S_OK;
    }

    uint32_t enum_format_etc(uint32_t direction, PfEnumFormatEtc** out) override {
        if (!out) return PF_E_INVALIDARG;
        *out = nullptr;
        if (direction != PF_DATADIR_GET) return PF_E_INVALIDARG;
        std::vector<uint32_t> formats;
        for (auto& [f, t] : formats_) formats.push_back(f);
        *out = new FormatEnum(std::move(formats));
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override {
        return iid == PF_IID_IDATAOBJECT ? static_cast<PfDataObject*>(this) : nullptr;
    }

private:
    const std::vector<std::pair<uint32_t, std::string>> formats_;
    std::mutex lock_;
    Time time_ = CurrentTime;
    // Before the drop (a target that reads while the drag passes) the
    // reads have the same limit from the first one.
    std::chrono::steady_clock::time_point give_up_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(k_drop_read_ms);
    std::map<uint32_t, std::string> read_;
};

// --- Actions and effects ---

Atom action_of(uint32_t effect) {
    if (effect & PF_DROPEFFECT_COPY) return atom("XdndActionCopy");
    if (effect & PF_DROPEFFECT_MOVE) return atom("XdndActionMove");
    if (effect & PF_DROPEFFECT_LINK) return atom("XdndActionLink");
    return None;
}

uint32_t effect_of(Atom action) {
    if (action == atom("XdndActionCopy")) return PF_DROPEFFECT_COPY;
    if (action == atom("XdndActionMove")) return PF_DROPEFFECT_MOVE;
    if (action == atom("XdndActionLink")) return PF_DROPEFFECT_LINK;
    if (action == atom("XdndActionAsk")) return PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE | PF_DROPEFFECT_LINK;
    return PF_DROPEFFECT_NONE;
}

void client_message(::Window to, const char* type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display();
    e.xclient.window = to;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display(), to, False, NoEventMask, &e);
}

std::vector<long> longs_of(::Window w, Atom property) {
    std::vector<long> out;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display(), w, property, 0, 4096, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    if (data) XFree(data);
    return out;
}

// --- The target's side ---

// A drag over one of our windows, from enter to leave or drop. The X
// thread makes it; the jobs on the window's thread use the rest.
struct Session {
    ::Window source = 0;
    ::Window xwindow = 0;
    HWND hwnd = 0;
    XdndData* data = nullptr;  // one reference, released with the session
    // The window's thread only.
    bool entered = false;
    uint32_t effect = PF_DROPEFFECT_NONE;
    PfPoint point{};
    // The source asks what to do (XdndActionAsk): a drag with the
    // secondary button, as Windows tells its targets with MK_RBUTTON.
    bool ask = false;
    ~Session() {
        if (data) data->release();
    }
};

std::shared_ptr<Session> g_session;  // X thread

PfDropTarget* target_of(HWND hwnd) {
    PfUnknown* unknown = pf_drop_target_get(hwnd);
    if (!unknown) return nullptr;
    void* target = nullptr;
    if (unknown->query(PF_IID_IDROPTARGET, &target) != PF_S_OK) target = nullptr;
    unknown->release();
    return static_cast<PfDropTarget*>(target);
}

void status_send(const std::shared_ptr<Session>& s, uint32_t effect) {
    // Bit 1: positions inside the window keep coming (no quiet rectangle).
    client_message(s->source, "XdndStatus", long(s->xwindow), (effect ? 1 : 0) | 2, 0, 0,
                   long(effect ? action_of(effect) : None));
}

bool on_enter(XClientMessageEvent& m) {
    const HWND hwnd = hwnd_of(m.window);
    if (!hwnd) return false;
    auto s = std::make_shared<Session>();
    s->source = ::Window(m.data.l[0]);
    s->xwindow = m.window;
    s->hwnd = hwnd;
    std::vector<Atom> types;
    if (m.data.l[1] & 1) {
        for (long a : longs_of(s->source, atom("XdndTypeList"))) types.push_back(Atom(a));
    } else {
        for (int i = 2; i < 5; ++i)
            if (m.data.l[i] != None) types.push_back(Atom(m.data.l[i]));
    }
    std::vector<std::string> names;
    for (Atom a : types)
        if (char* n = XGetAtomName(display(), a)) {
            names.emplace_back(n);
            XFree(n);
        }
    s->data = new XdndData(formats_of_targets(names));
    if (g_session) {
        // An enter without the leave of the drag before.
        std::shared_ptr<Session> old = g_session;
        window_thread_run(old->hwnd, [old] {
            if (!old->entered) return;
            if (PfDropTarget* t = target_of(old->hwnd)) {
                t->drag_leave();
                t->release();
            }
        });
    }
    g_session = s;
    return true;
}

// The effects our own drag allows while it runs, else 0: a target of ours
// under our own drag is offered all of them, as a Windows target is given
// the source's allowed effects (XdndPosition names one action only).
uint32_t own_drag_allowed();

bool on_position(XClientMessageEvent& m) {
    std::shared_ptr<Session> s = g_session;
    if (!s || s->xwindow != m.window || s->source != ::Window(m.data.l[0])) return hwnd_of(m.window) != 0;
    const PfPoint point{int32_t((m.data.l[2] >> 16) & 0xFFFF), int32_t(m.data.l[2] & 0xFFFF)};
    // The source holds the pointer: no motion reaches our windows, and the
    // position is where the pointer is, as GetCursorPos says during a drag.
    pf_cursor_pos_report(point);
    uint32_t allowed = effect_of(Atom(m.data.l[4]));
    if (s->source == selection_window()) allowed |= own_drag_allowed();
    const bool ask = Atom(m.data.l[4]) == atom("XdndActionAsk");
    const bool queued = window_thread_run(s->hwnd, [s, point, allowed, ask] {
        uint32_t effect = allowed;
        PfDropTarget* t = target_of(s->hwnd);
        if (!t) {
            effect = PF_DROPEFFECT_NONE;
        } else {
            if (!s->entered) s->ask = ask;
            const uint32_t keys = s->ask ? k_mk_rbutton : k_mk_lbutton;
            const uint32_t r = s->entered ? t->drag_over(keys, point, &effect)
                                          : t->drag_enter(s->data, keys, point, &effect);
            s->entered = true;
            t->release();
            if (r != PF_S_OK) effect = PF_DROPEFFECT_NONE;
            // The target takes one of the allowed effects, or none.
            effect &= allowed;
            if (effect & PF_DROPEFFECT_COPY) effect = PF_DROPEFFECT_COPY;
            else if (effect & PF_DROPEFFECT_MOVE) effect = PF_DROPEFFECT_MOVE;
        }
        s->effect = effect;
        s->point = point;
        post([s, effect] { status_send(s, effect); });
    });
    if (!queued) status_send(s, PF_DROPEFFECT_NONE);
    return true;
}

bool on_leave(XClientMessageEvent& m) {
    std::shared_ptr<Session> s = g_session;
    if (!s || s->xwindow != m.window || s->source != ::Window(m.data.l[0])) return hwnd_of(m.window) != 0;
    g_session.reset();
    window_thread_run(s->hwnd, [s] {
        if (!s->entered) return;
        if (PfDropTarget* t = target_of(s->hwnd)) {
            t->drag_leave();
            t->release();
        }
    });
    return true;
}

// Our own drag's drop is being decided on one of our threads (the target
// may ask the user): the drag's wait for the answer stops meanwhile.
void own_drop_deciding(bool on);

bool on_drop(XClientMessageEvent& m) {
    std::shared_ptr<Session> s = g_session;
    if (!s || s->xwindow != m.window || s->source != ::Window(m.data.l[0])) {
        // A drop we know nothing of is refused at once.
        if (!hwnd_of(m.window)) return false;
        client_message(::Window(m.data.l[0]), "XdndFinished", long(m.window), 0, long(None), 0, 0);
        return true;
    }
    g_session.reset();
    s->data->time_set(Time(m.data.l[2]));
    const bool own = s->source == selection_window();
    const bool queued = window_thread_run(s->hwnd, [s, own] {
        uint32_t effect = PF_DROPEFFECT_NONE;
        PfDropTarget* t = target_of(s->hwnd);
        if (t && s->entered) {
            if (s->effect != PF_DROPEFFECT_NONE) {
                effect = s->effect;
                // Windows' Drop is a call: the drag ends once it returns,
                // however long the target asked the user.
                if (own) own_drop_deciding(true);
                if (t->drop(s->data, 0, s->point, &effect) != PF_S_OK) effect = PF_DROPEFFECT_NONE;
                if (own) own_drop_deciding(false);
            } else {
                t->drag_leave();
            }
        }
        if (t) t->release();
        post([s, effect] {
            client_message(s->source, "XdndFinished", long(s->xwindow), effect ? 1 : 0,
                           long(effect ? action_of(effect) : None), 0, 0);
        });
    });
    if (!queued) client_message(s->source, "XdndFinished", long(s->xwindow), 0, long(None), 0, 0);
    return true;
}

// --- The source's side ---

struct Drag {
    std::mutex lock;
    std::condition_variable changed;
    // Set by the caller before the drag starts, read by the X thread.
    std::vector<std::string> targets;
    std::map<std::string, std::string> offers;
    uint32_t allowed = 0;
    std::atomic<bool> running{false};
    uint32_t thread = 0;  // the caller's, woken when the pointer moves
    // The X thread's.
    ::Window current = 0;
    std::atomic<bool> accepted{false};
    Atom action = None;
    std::atomic<bool> dropped{false};
    bool keyboard = false;  // the keyboard grabbed
    // The effect the pointer shows (PF_DROPEFFECT_*), ~0 before the first.
    std::atomic<uint32_t> shown{~0u};
    Cursor cursors[4] = {0, 0, 0, 0};  // none, copy, move, link; kept for later drags
    // Where the pointer is (root coordinates, x in the high half) and
    // whether it moved since the caller last looked.
    std::atomic<uint64_t> pointer{0};
    std::atomic<bool> moved{false};
    std::atomic<bool> escaped{false};
    // Dragged with the secondary button: the target is asked to choose
    // (XdndActionAsk), as Windows' targets ask after a right-button drag.
    bool ask = false;
    // When the drop was sent, or when our own target last finished
    // deciding it (the caller's clock, for the finish's wait).
    std::chrono::steady_clock::time_point dropped_at;
    // An XdndPosition sent whose XdndStatus has not come yet (X thread).
    bool status_pending = false;
    // The button went up while a status was pending: the drop or the
    // leave waits for that answer (the release's time kept for the drop),
    // or for k_status_wait_ms, after which the last answer counts.
    std::atomic<bool> release_pending{false};
    Time release_time = CurrentTime;
    std::chrono::steady_clock::time_point released_at;  // under the lock
    // Drops of this drag being decided by a target of ours, under the lock.
    int deciding = 0;
    // The outcome, under the lock.
    bool done = false;
    uint32_t effect = PF_DROPEFFECT_NONE;
};

Drag& drag() {
    static Drag* d = new Drag;
    return *d;
}

uint32_t own_drag_allowed() {
    Drag& g = drag();
    std::lock_guard<std::mutex> guard(g.lock);
    return g.running ? g.allowed & (PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE | PF_DROPEFFECT_LINK) : 0;
}

void drag_end(uint32_t effect) {
    Drag& g = drag();
    std::lock_guard<std::mutex> guard(g.lock);
    g.running = false;
    g.done = true;
    g.effect = effect;
    g.changed.notify_all();
}

void own_drop_deciding(bool on) {
    Drag& g = drag();
    std::lock_guard<std::mutex> guard(g.lock);
    if (on) {
        ++g.deciding;
    } else {
        g.deciding = std::max(0, g.deciding - 1);
        // The answer goes to the X thread now: its wait starts afresh.
        g.dropped_at = std::chrono::steady_clock::now();
    }
}

// The effect the target's answer gives: one of the allowed, as the
// pointer shows it (none while no aware window takes the drag).
uint32_t answered_effect() {
    Drag& g = drag();
    if (!g.current || !g.accepted) return PF_DROPEFFECT_NONE;
    uint32_t e = effect_of(g.action) & g.allowed;
    if (!e) e = g.allowed;  // a target that names no action takes the one offered
    if (e & PF_DROPEFFECT_COPY) return PF_DROPEFFECT_COPY;
    if (e & PF_DROPEFFECT_MOVE) return PF_DROPEFFECT_MOVE;
    return PF_DROPEFFECT_LINK;
}

// The drag's pointer for an effect: the cursor theme's drag cursors, else
// the X cursor font's nearest.
Cursor cursor_of(uint32_t effect) {
    Drag& g = drag();
    const int slot = effect == PF_DROPEFFECT_COPY ? 1 : effect == PF_DROPEFFECT_MOVE ? 2 : effect ? 3 : 0;
    if (g.cursors[slot]) return g.cursors[slot];
    static const char* const names[4][3] = {{"dnd-no-drop", "no-drop", "circle"},
                                            {"dnd-copy", "copy", "plus"},
                                            {"dnd-move", "grabbing", "fleur"},
                                            {"dnd-link", "alias", "hand2"}};
    for (const char* name : names[slot])
        if ((g.cursors[slot] = XcursorLibraryLoadCursor(display(), name)) != 0) break;
    return g.cursors[slot];
}

// Shows the target's answer with the pointer (while the grab holds).
void cursor_show() {
    Drag& g = drag();
    const uint32_t effect = answered_effect();
    if (g.shown == effect) return;
    g.shown = effect;
    XChangeActivePointerGrab(display(), ButtonReleaseMask | PointerMotionMask, cursor_of(effect), CurrentTime);
}

void ungrab(Time t) {
    Drag& g = drag();
    XUngrabPointer(display(), t);
    if (g.keyboard) XUngrabKeyboard(display(), t);
    g.keyboard = false;
}

// The XDND-aware window under the root point (0 for none). A window whose
// input shape is empty (our drag image under the pointer) is passed over
// by the server.
::Window aware_at(int x, int y) {
    Display* d = display();
    ::Window w = root();
    for (int depth = 0; depth < 16; ++depth) {
        int wx, wy;
        ::Window child = None;
        if (!XTranslateCoordinates(d, root(), w, x, y, &wx, &wy, &child) || child == None) return 0;
        w = child;
        std::vector<long> v = longs_of(w, atom("XdndAware"));
        if (!v.empty() && v[0] >= 3) return w;
    }
    return 0;
}

void position(int x, int y, Time t) {
    Drag& g = drag();
    const ::Window me = selection_window();
    const ::Window under = aware_at(x, y);
    if (under != g.current) {
        if (g.current) client_message(g.current, "XdndLeave", long(me), 0, 0, 0, 0);
        g.current = under;
        g.accepted = false;
        g.action = None;
        if (under) {
            long types[3] = {long(None), long(None), long(None)};
            for (size_t i = 0; i < g.targets.size() && i < 3; ++i) types[i] = long(atom(g.targets[i].c_str()));
            client_message(under, "XdndEnter", long(me), (k_version << 24) | (g.targets.size() > 3 ? 1 : 0), types[0],
                           types[1], types[2]);
        }
    }
    if (g.current) {
        client_message(g.current, "XdndPosition", long(me), 0, (long(x) << 16) | (long(y) & 0xFFFF), long(t),
                       long(g.ask ? atom("XdndActionAsk") : action_of(g.allowed)));
        g.status_pending = true;
    }
    cursor_show();
    // The grab takes every motion: the cursor's position follows the drag
    // here, as GetCursorPos does during Windows' drag.
    pf_cursor_pos_report(PfPoint{x, y});
    g.pointer = (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
    if (!g.moved.exchange(true) && pf_drag_image_window()) (void)pf_post_thread_message(g.thread, PF_WM_NULL, 0, 0);
}

// The button whose release ended the drag (X's number, 0 for none) went
// up: the grab took its release from every window of ours, as Windows'
// drag loop takes it into its own window, and the thread's input must
// know it before the drop is handled there (the drop choice menu reads
// the buttons held).
void button_went_up(unsigned button) {
    const int32_t vk = button == Button1   ? PF_VK_LBUTTON
                       : button == Button2 ? PF_VK_MBUTTON
                       : button == Button3 ? PF_VK_RBUTTON
                                           : 0;
    if (!vk) return;
    (void)pf_key_state_set(vk, false);
    (void)thread_run(drag().thread, [vk] { key_state_thread_set(vk, false); });
}

// The drop where the target's last answer allows it, else the leave.
void drop_or_leave(Time t) {
    Drag& g = drag();
    g.release_pending = false;
    if (g.current && g.accepted) {
        client_message(g.current, "XdndDrop", long(selection_window()), 0, long(t), 0, 0);
        {
            std::lock_guard<std::mutex> guard(g.lock);
            g.dropped_at = std::chrono::steady_clock::now();
            g.dropped = true;  // XdndFinished ends it
        }
        return;
    }
    if (g.current) client_message(g.current, "XdndLeave", long(selection_window()), 0, 0, 0, 0);
    selection_disown(atom("XdndSelection"));
    drag_end(PF_DROPEFFECT_NONE);
}

// A release right after a move must not take the answer to an earlier
// position (or none, just after entering a window): XDND's source waits
// for the status of its last position before it drops or leaves.
void release(Time t, unsigned button) {
    Drag& g = drag();
    ungrab(t);
    button_went_up(button);
    if (g.current && g.status_pending) {
        {
            std::lock_guard<std::mutex> guard(g.lock);
            g.released_at = std::chrono::steady_clock::now();
        }
        g.release_time = t;
        g.release_pending = true;
        return;
    }
    drop_or_leave(t);
}

// Escape: the drag is cancelled where it is, as Windows' drag ends on
// Escape; the window under the pointer is told the drag left.
void cancel(Time t) {
    Drag& g = drag();
    ungrab(t);
    if (g.current) client_message(g.current, "XdndLeave", long(selection_window()), 0, 0, 0, 0);
    g.current = 0;
    selection_disown(atom("XdndSelection"));
    g.escaped = true;
    drag_end(PF_DROPEFFECT_NONE);
}

bool on_source_event(XEvent& e) {
    Drag& g = drag();
    if (!g.running) return false;
    const ::Window me = selection_window();
    switch (e.type) {
        case KeyPress:
            // The keyboard is grabbed on the root window for the drag: its
            // keys are the drag's own. Only Escape does something.
            if (e.xkey.window != root() || !g.keyboard || g.dropped) return false;
            if (XLookupKeysym(&e.xkey, 0) == XK_Escape) cancel(e.xkey.time);
            return true;
        case KeyRelease:
            return e.xkey.window == root() && g.keyboard;
        case MotionNotify:
            if (e.xmotion.window != root() || g.dropped) return false;
            position(e.xmotion.x_root, e.xmotion.y_root, e.xmotion.time);
            return true;
        case ButtonRelease:
            if (e.xbutton.window != root() || g.dropped) return false;
            release(e.xbutton.time, e.xbutton.button);
            return true;
        case ClientMessage: {
            XClientMessageEvent& m = e.xclient;
            if (m.window != me || ::Window(m.data.l[0]) != g.current || !g.current) return false;
            if (m.message_type == atom("XdndStatus") && !g.dropped) {
                g.accepted = m.data.l[1] & 1;
                g.action = Atom(m.data.l[4]);
                g.status_pending = false;
                if (g.release_pending) {
                    drop_or_leave(g.release_time);
                    return true;
                }
                cursor_show();
                return true;
            }
            if (m.message_type == atom("XdndFinished") && g.dropped) {
                const bool accepted = m.data.l[1] & 1;
                const Atom action = Atom(m.data.l[2]) != None ? Atom(m.data.l[2]) : g.action;
                selection_disown(atom("XdndSelection"));
                drag_end(accepted ? effect_of(action) & g.allowed : PF_DROPEFFECT_NONE);
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

bool on_client_message(XEvent& e) {
    XClientMessageEvent& m = e.xclient;
    if (m.format != 32) return false;
    if (m.message_type == atom("XdndEnter")) return on_enter(m);
    if (m.message_type == atom("XdndPosition")) return on_position(m);
    if (m.message_type == atom("XdndLeave")) return on_leave(m);
    if (m.message_type == atom("XdndDrop")) return on_drop(m);
    return false;
}

void component_start() {
    for (const char* name : {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
                             "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy", "XdndActionMove",
                             "XdndActionLink", "XdndActionAsk"})
        (void)atom(name);
    event_handler_add(ClientMessage, on_source_event);
    event_handler_add(ClientMessage, on_client_message);
    event_handler_add(MotionNotify, on_source_event);
    event_handler_add(ButtonRelease, on_source_event);
    event_handler_add(KeyPress, on_source_event);
    event_handler_add(KeyRelease, on_source_event);
}

void component_window_made(HWND hwnd, ::Window xwindow) {
    PfUnknown* target = pf_drop_target_get(hwnd);
    if (!target) return;
    target->release();
    long version = k_version;
    XChangeProperty(display(), xwindow, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
}

void component_stop() {
    g_session.reset();
    Drag& g = drag();
    if (g.running) drag_end(PF_DROPEFFECT_NONE);
    for (Cursor& c : g.cursors) {
        if (c) XFreeCursor(display(), c);
        c = 0;
    }
}

}  // namespace

bool drag_running() {
    Drag& g = drag();
    std::lock_guard<std::mutex> guard(g.lock);
    return g.running;
}

bool drag_target_accepts() { return drag().running && drag().accepted; }

uint32_t drag_cursor_effect() { return drag().running ? drag().shown.load() : ~0u; }

bool drag_keyboard_grabbed() {
    bool grabbed = false;
    (void)call([&] { grabbed = drag().running && drag().keyboard; });
    return grabbed;
}

void dnd_component_register() { component_add(Component{component_start, component_window_made, nullptr, component_stop}); }

}  // namespace kx::win::x11

namespace kx {

using namespace kx::win::x11;

bool pf_x11_drag_escaped() { return drag().escaped; }

uint32_t pf_x11_drag_run(PfDataObject* data, uint32_t allowed_effects, uint32_t* effect) {
    if (effect) *effect = PF_DROPEFFECT_NONE;
    if (!data || !(allowed_effects & (PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE | PF_DROPEFFECT_LINK)))
        return PF_E_INVALIDARG;
    if (!running() || on_x_thread()) return PF_E_UNEXPECTED;
    // The data object's formats as the targets X programs read, made now on
    // the caller's thread: the X thread serves them from these bytes.
    std::vector<std::string> targets;
    std::map<std::string, std::string> offers;
    PfEnumFormatEtc* formats = nullptr;
    if (data->enum_format_etc(PF_DATADIR_GET, &formats) == PF_S_OK && formats) {
        PfFormatEtc f;
        uint32_t got = 0;
        while (formats->next(1, &f, &got) == PF_S_OK && got == 1) {
            if (!(f.tymed & PF_TYMED_HGLOBAL)) continue;
            PfFormatEtc ask = f;
            ask.tymed = PF_TYMED_HGLOBAL;
            PfStgMedium medium;
            if (data->get_data(ask, &medium) != PF_S_OK) continue;
            const std::string bytes = medium.tymed == PF_TYMED_HGLOBAL ? format_bytes(f.format, HANDLE(medium.hglobal))
                                                                       : std::string();
            pf_release_stg_medium(&medium);
            for (const std::string& t : targets_of_format(f.format)) {
                std::string out;
                if (offers.count(t) || !target_from_format(t, f.format, bytes, &out)) continue;
                offers[t] = std::move(out);
                targets.push_back(t);
            }
        }
        formats->release();
    }
    Drag& g = drag();
    {
        std::lock_guard<std::mutex> guard(g.lock);
        if (g.running) return PF_E_UNEXPECTED;  // one drag at a time
        g.targets = targets;
        g.offers = std::move(offers);
        g.allowed = allowed_effects;
        g.current = 0;
        g.accepted = false;
        g.action = None;
        g.dropped = false;
        g.done = false;
        g.effect = PF_DROPEFFECT_NONE;
        g.thread = pf_current_thread_id();
        g.shown = ~0u;
        g.moved = false;
        g.escaped = false;
        g.running = true;
    }
    post([] {
        Drag& g = drag();
        Display* d = display();
        const ::Window me = selection_window();
        SelectionSource source;
        source.targets = [] { return drag().targets; };
        source.convert = [](const std::string& target, std::string* out) {
            auto it = drag().offers.find(target);
            if (it == drag().offers.end()) return false;
            *out = it->second;
            return true;
        };
        if (!selection_own(atom("XdndSelection"), std::move(source))) {
            drag_end(PF_DROPEFFECT_NONE);
            return;
        }
        std::vector<long> types;
        for (const std::string& t : g.targets) types.push_back(long(atom(t.c_str())));
        XChangeProperty(d, me, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(types.data()), int(types.size()));
        // The grab is the root window's: the selection window is never
        // shown, and an unviewable window cannot be grabbed for.
        if (XGrabPointer(d, root(), False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                         None, cursor_of(PF_DROPEFFECT_NONE), CurrentTime) != GrabSuccess) {
            selection_disown(atom("XdndSelection"));
            drag_end(PF_DROPEFFECT_NONE);
            return;
        }
        g.shown = PF_DROPEFFECT_NONE;
        // Escape is for the drag: X sources take the keyboard for it. A
        // keyboard another client holds leaves the drag without Escape.
        g.keyboard = XGrabKeyboard(d, root(), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        // Where the pointer is now counts as the first move.
        ::Window r, c;
        int rx, ry, wx, wy;
        unsigned int mask;
        g.ask = false;
        if (XQueryPointer(d, root(), &r, &c, &rx, &ry, &wx, &wy, &mask)) {
            g.ask = (mask & Button3Mask) && !(mask & Button1Mask);
            position(rx, ry, last_time());
            // A button let go before the grab took hold went to the window
            // it was pressed in, and no release will ever reach the grab:
            // the drag ends now, as Windows' ends once no button is down.
            // The server answers this query after the grab, so a release
            // it has not counted yet still comes as a ButtonRelease. The
            // ungrab takes the server's time: an older event's would be
            // earlier than the grab's, and the server would ignore it.
            if (!(mask & (Button1Mask | Button2Mask | Button3Mask))) release(CurrentTime, 0);
        }
    });
    // The caller's messages go on meanwhile, among them the drop on a
    // window of this thread. The drag image follows the pointer.
    for (;;) {
        bool late = false;
        bool unanswered = false;
        {
            std::lock_guard<std::mutex> guard(g.lock);
            if (g.done) break;
            late = g.dropped && g.deciding == 0 &&
                   std::chrono::steady_clock::now() - g.dropped_at > std::chrono::milliseconds(k_finish_wait_ms);
            unanswered = g.release_pending &&
                         std::chrono::steady_clock::now() - g.released_at > std::chrono::milliseconds(k_status_wait_ms);
        }
        if (unanswered) {
            // The target never answered the last position: its answer
            // before that decides.
            (void)call([] {
                if (drag().running && drag().release_pending) drop_or_leave(drag().release_time);
            });
            continue;
        }
        if (!running()) {
            drag_end(PF_DROPEFFECT_NONE);
            break;
        }
        if (late) {
            // The target never said it finished: the drop counts as refused.
            (void)call([] {
                if (!drag().running) return;
                selection_disown(atom("XdndSelection"));
                drag_end(PF_DROPEFFECT_NONE);
            });
            continue;
        }
        if (g.moved.exchange(false)) {
            const uint64_t p = g.pointer;
            pf_drag_image_follow(PfPoint{int32_t(uint32_t(p >> 32)), int32_t(uint32_t(p))});
        }
        (void)pf_msg_wait_for_multiple_objects(50, PF_QS_ALLINPUT);
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            pf_translate_message(&m);
            pf_dispatch_message(&m);
        }
    }
    uint32_t result;
    {
        std::lock_guard<std::mutex> guard(g.lock);
        result = g.effect;
    }
    if (effect) *effect = result;
    return result != PF_DROPEFFECT_NONE ? PF_DRAGDROP_S_DROP : PF_DRAGDROP_S_CANCEL;
}

}  // namespace kx
