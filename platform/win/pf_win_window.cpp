// Windows: creation and destruction with their message sequences, window
// longs, relations, enumeration, search, titles and properties.

#include <algorithm>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_paint_internal.h"

namespace kx::win {
namespace {

// The slots of Windows' 16-bit handle index, less one.
constexpr size_t max_slots = 0xFFFE;

// Puts a record into the table and gives it its handle; the caller holds the table lock. The low
// word is the slot number counted from one, the high word the slot's reuse count: slot 5 with
// count 3 gives 0x00030005. The slot freed last is taken first. When the table is full the record
// dies with this call and the result is 0.
HWND slot_add_locked(std::unique_ptr<Window> w) {
    Table& t = table();
    uint32_t n;
    if (!t.free.empty()) {
        n = t.free.back();
        t.free.pop_back();
    } else {
        if (t.slots.size() >= max_slots) {
            pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        t.slots.emplace_back();
        n = uint32_t(t.slots.size());
    }
    Table::Slot& s = t.slots[n - 1];
    HWND hwnd = (uint32_t(s.reuse) << 16) | n;
    w->hwnd = hwnd;
    s.window = std::move(w);
    return hwnd;
}

// Takes a window out of the table, with its posted messages and timers;
// the caller lets the record go outside the lock. Its children must be
// gone already.
std::unique_ptr<Window> release_locked(HWND hwnd) {
    Window* w = window_locked(hwnd);
    if (!w) return nullptr;
    auto& sib = siblings_locked(*w);
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    --w->cls->windows;
    window_paint_needed_set(*w, false);
    queue_forget_window(*w->queue, hwnd);
    Table& t = table();
    uint32_t n = hwnd & 0xFFFF;
    Table::Slot& s = t.slots[n - 1];
    std::unique_ptr<Window> gone = std::move(s.window);
    // A new count gives the slot's next window another handle than the one just freed. After
    // 0xFFFE it starts again at 1, not at 0.
    s.reuse = s.reuse >= 0xFFFE ? 1 : uint16_t(s.reuse + 1);
    t.free.push_back(n);
    return gone;
}

// Releases a window after its descendants, so gone lists children before their parents; the caller
// holds the lock and disposes of the records after leaving it.
void release_tree_locked(HWND hwnd, std::vector<std::unique_ptr<Window>>& gone) {
    Window* w = window_locked(hwnd);
    if (!w) return;
    // A copy, because each release takes the child out of the list being walked.
    std::vector<HWND> children = w->children;
    for (HWND c : children) release_tree_locked(c, gone);
    gone.push_back(release_locked(hwnd));
}

// Gives back what a released window held outside the layer.
void let_go(std::vector<std::unique_ptr<Window>>& gone) {
    for (auto& w : gone) {
        if (w && w->update_region) pf_delete_object(w->update_region);
        if (w && w->window_region) pf_delete_object(w->window_region);
    }
    gone.clear();
}

// WM_PARENTNOTIFY up the parents of a child, until a window that asks for
// none (WS_EX_NOPARENTNOTIFY) or a top-level window.
void parent_notify(HWND hwnd, uint32_t event) {
    // Each parent in turn is told about the window the walk began with: hwnd and id stay the same
    // while child climbs.
    HWND child = hwnd;
    HMENU id = 0;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        if (Window* w = window_locked(hwnd)) id = w->id;
    }
    for (;;) {
        HWND parent = 0;
        {
            // The lock is let go before the send: a window procedure may call functions of this
            // layer that take the same mutex, and one thread cannot lock a std::mutex twice.
            std::lock_guard<std::mutex> guard(table().lock);
            Window* w = window_locked(child);
            if (!w || (w->style & PF_WS_CHILD) == 0 || (w->ex_style & PF_WS_EX_NOPARENTNOTIFY) != 0) return;
            parent = w->parent;
        }
        if (!parent) return;
        // The event goes in the low word and the low 16 bits of the id in the high word: event 1
        // from id 5 gives 0x00050001.
        send(parent, PF_WM_PARENTNOTIFY, WPARAM(event | (uint32_t(uint16_t(id)) << 16)), LPARAM(hwnd), true);
        child = parent;
    }
}

// Sends WM_DESTROY down the tree, parent before children. Nothing is freed here; destroy_window
// calls free_tree for that afterwards.
void send_destroy(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return;
        // Marks children as well, so a destroy_window call from a child's own WM_DESTROY returns
        // at once.
        w->destroying = true;
    }
    send(hwnd, PF_WM_DESTROY, 0, 0, true);
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return;
        // Read after the message, since the procedure may have destroyed or added children while
        // handling it.
        children = w->children;
    }
    for (HWND c : children) send_destroy(c);
}

// Sends WM_NCDESTROY from the leaves up and takes each window out of the table after its message.
// Here the children go first, the reverse of send_destroy.
void free_tree(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return;
        // Needed for the refused WM_NCCREATE, where create_window calls this without
        // destroy_window having set the mark.
        w->destroying = true;
        children = w->children;
    }
    for (HWND c : children) free_tree(c);
    send(hwnd, PF_WM_NCDESTROY, 0, 0, true);
    std::vector<std::unique_ptr<Window>> gone;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        // Children made while it was being destroyed go with it.
        release_tree_locked(hwnd, gone);
    }
    let_go(gone);
}

bool alive(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    return window_locked(hwnd) != nullptr;
}

// What a creation call was given, in either character set.
struct CreateArgs {
    uint32_t ex_style = 0;
    std::u16string class_name;
    ATOM class_atom = 0;
    uint32_t style = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    HWND parent = 0;
    HMENU menu = 0;
    HINSTANCE instance = 0;
    // Chooses which CREATESTRUCT form is sent. The window's own character set comes from its class
    // instead.
    bool unicode = false;
    // For the CREATESTRUCT, as the caller gave them.
    const void* class_arg = nullptr;
    const void* title_arg = nullptr;
    void* param = nullptr;
};

// Creates a window in two stages. Under the table lock it checks the arguments, settles style and
// place, and links the record in. Then it sends the creation messages with the lock released. A
// procedure may destroy the window meanwhile, so the handle is looked up afresh between them and a
// missing window ends the call with 0; a Window pointer must not be kept across a send.
HWND create_window(const CreateArgs& a) {
    std::shared_ptr<Queue> queue = current_queue();
    Table& t = table();
    uint32_t style = a.style;
    uint32_t ex_style = a.ex_style;
    int32_t show_cmd = -1;
    bool overlapped = (style & (PF_WS_CHILD | PF_WS_POPUP)) == 0;
    HWND hwnd = 0;
    PfRect rect;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        WindowClass* c = class_find_locked(a.class_name, a.class_atom, a.instance);
        if (!c) {
            pf_last_error_set(PF_ERROR_CANNOT_FIND_WND_CLASS);
            return 0;
        }
        HWND parent = 0, owner = 0;
        if (style & PF_WS_CHILD) {
            if (!a.parent) {
                pf_last_error_set(PF_ERROR_TLW_WITH_WSCHILD);
                return 0;
            }
            if (!window_checked_locked(a.parent)) return 0;
            parent = a.parent;
        } else if (a.parent) {
            Window* p = window_checked_locked(a.parent);
            if (!p) return 0;
            // A top-level window is owned by the root of the window given.
            while (p->parent)
                if (Window* up = window_locked(p->parent)) p = up; else break;
            owner = p->hwnd;
        }
        // Windows' adjustments: an overlapped window always has a caption,
        // top-level windows clip their siblings, framed windows get the
        // raised edge.
        if (overlapped) style |= PF_WS_CLIPSIBLINGS | PF_WS_CAPTION;
        else if (style & PF_WS_POPUP) style |= PF_WS_CLIPSIBLINGS;
        if (overlapped || (ex_style & PF_WS_EX_DLGMODALFRAME) || (style & (PF_WS_DLGFRAME | PF_WS_THICKFRAME)))
            ex_style |= PF_WS_EX_WINDOWEDGE;

        int32_t x = a.x, y = a.y, cx = a.cx, cy = a.cy;
        PfRect screen = screen_rect();
        if (overlapped) {
            // A default x makes y default too, whatever y holds. The count runs through ten steps
            // of 26: at 13 it gives 26 * 3 = 78 for both.
            if (a.x == PF_CW_USEDEFAULT) {
                // Cascading places, as Windows gives successive windows.
                int32_t step = 26 * int32_t(t.default_places++ % 10);
                x = step;
                y = step;
                // With a default x, the y argument is free to carry the show command, unless it is
                // a default as well.
                if (style & PF_WS_VISIBLE) show_cmd = a.y == PF_CW_USEDEFAULT ? PF_SW_SHOW : a.y;
            }
            // A default width replaces the height as well: a 1920 by 1080 screen gives 1440 by
            // 810.
            if (a.cx == PF_CW_USEDEFAULT) {
                cx = (screen.right - screen.left) * 3 / 4;
                cy = (screen.bottom - screen.top) * 3 / 4;
            }
        } else {
            if (a.x == PF_CW_USEDEFAULT) x = y = 0;
            if (a.cx == PF_CW_USEDEFAULT) cx = cy = 0;
        }
        if (cx < 0) cx = 0;
        if (cy < 0) cy = 0;

        auto w = std::make_unique<Window>();
        w->cls = c;
        w->thread = queue->thread;
        w->queue = queue;
        w->proc = c->proc;
        w->unicode = c->unicode;
        // The record starts without these bits. The local style keeps them, and show_window is
        // called at the end if WS_VISIBLE was asked for.
        w->style = style & ~(PF_WS_VISIBLE | PF_WS_MINIMIZE | PF_WS_MAXIMIZE);
        w->ex_style = ex_style;
        w->instance = a.instance;
        w->id = (style & PF_WS_CHILD) ? a.menu : 0;
        w->parent = parent;
        w->owner = owner;
        w->rect = PfRect{x, y, x + cx, y + cy};
        w->client = w->rect;
        w->normal = w->rect;
        w->extra.assign(size_t(c->window_extra), 0);
        rect = w->rect;
        hwnd = slot_add_locked(std::move(w));
        // Nothing has been linked or counted yet, so a full table needs no undoing.
        if (!hwnd) return 0;
        ++c->windows;
        if (parent) {
            // Children join at the bottom, so they stack in creation order.
            window_locked(parent)->children.push_back(hwnd);
        } else {
            // Top-level windows join at the top of their band.
            auto& top = t.top;
            // Index 0 is the top. A topmost window goes there; another passes the topmost ones
            // first: with two of them in front it is inserted at index 2.
            size_t at = 0;
            if ((ex_style & PF_WS_EX_TOPMOST) == 0)
                while (at < top.size() && (window_locked(top[at])->ex_style & PF_WS_EX_TOPMOST)) ++at;
            top.insert(top.begin() + ptrdiff_t(at), hwnd);
        }
    }

    // The size an overlapped or sizable window may have.
    if (overlapped || (style & PF_WS_THICKFRAME)) {
        PfMinMaxInfo mmi = min_max_info(hwnd);
        int32_t cx = rect.right - rect.left, cy = rect.bottom - rect.top;
        // The minimum is applied last and wins over a smaller maximum: with a minimum of 120 and a
        // maximum of 100, the width becomes 120.
        cx = std::max(std::min(cx, mmi.max_track_size.x), mmi.min_track_size.x);
        cy = std::max(std::min(cy, mmi.max_track_size.y), mmi.min_track_size.y);
        rect.right = rect.left + cx;
        rect.bottom = rect.top + cy;
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = window_locked(hwnd);
        if (!w) return 0;
        w->rect = w->client = w->normal = rect;
    }

    // CREATESTRUCT as the caller's form has it.
    PfCreateStructW cs_w;
    PfCreateStructA cs_a;
    cs_w.create_params = cs_a.create_params = a.param;
    cs_w.instance = cs_a.instance = a.instance;
    cs_w.menu = cs_a.menu = a.menu;
    cs_w.parent = cs_a.parent = a.parent;
    // The settled rectangle is reported, not the arguments: a default x or width arrives here as
    // the number chosen above.
    cs_w.x = cs_a.x = rect.left;
    cs_w.y = cs_a.y = rect.top;
    cs_w.cx = cs_a.cx = rect.right - rect.left;
    cs_w.cy = cs_a.cy = rect.bottom - rect.top;
    // These are the adjusted styles. They still carry WS_VISIBLE if it was asked for, though the
    // record does not have it yet.
    cs_w.style = cs_a.style = style;
    cs_w.ex_style = cs_a.ex_style = ex_style;
    cs_w.name = static_cast<const char16_t*>(a.title_arg);
    cs_w.class_name = static_cast<const char16_t*>(a.class_arg);
    cs_a.name = static_cast<const char*>(a.title_arg);
    cs_a.class_name = static_cast<const char*>(a.class_arg);
    // Points into this stack frame, so a procedure must not keep it beyond the creation messages.
    LPARAM cs = a.unicode ? LPARAM(&cs_w) : LPARAM(&cs_a);

    if (!call_window(hwnd, PF_WM_NCCREATE, 0, cs, a.unicode)) {
        // Refused: the window goes with WM_NCDESTROY alone.
        free_tree(hwnd);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = window_locked(hwnd);
        if (!w) return 0;
        w->created = true;
        rect = w->rect;
    }
    PfRect client = rect;
    // The message takes the window rectangle in and leaves the client rectangle in the same
    // structure.
    send(hwnd, PF_WM_NCCALCSIZE, 0, LPARAM(&client), true);
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = window_locked(hwnd);
        if (!w) return 0;
        w->client = client;
    }
    // Here -1 alone refuses. The window then goes with WM_DESTROY too, unlike after a refused
    // WM_NCCREATE; announced is still false, so its parents get no notice.
    if (call_window(hwnd, PF_WM_CREATE, 0, cs, a.unicode) == -1) {
        destroy_window(hwnd);
        return 0;
    }
    PfRect c;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = window_locked(hwnd);
        if (!w) return 0;
        c = w->client;
    }
    send(hwnd, PF_WM_SIZE, PF_SIZE_RESTORED, pf_make_lparam(c.right - c.left, c.bottom - c.top), true);
    send(hwnd, PF_WM_MOVE, 0, pf_make_lparam(c.left, c.top), true);
    parent_notify(hwnd, PF_WM_CREATE);
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = window_locked(hwnd);
        if (!w) return 0;
        // Set after the notice has gone out; destroy_window sends a child's matching WM_DESTROY
        // notice only when this is true.
        w->announced = true;
    }
    if (style & PF_WS_VISIBLE) {
        // A command taken from y wins. Otherwise maximized is tested before minimized, so a style
        // with both opens maximized.
        if (show_cmd < 0)
            show_cmd = (style & PF_WS_MAXIMIZE)   ? PF_SW_SHOWMAXIMIZED
                       : (style & PF_WS_MINIMIZE) ? PF_SW_SHOWMINIMIZED
                                                  : PF_SW_SHOW;
        show_window(hwnd, show_cmd);
    }
    return alive(hwnd) ? hwnd : 0;
}

}  // namespace

// Destroys a window of the calling thread. Owned windows go first, then come the parents' notice,
// hiding, the loss of focus and capture, WM_DESTROY down the tree, and WM_NCDESTROY with the
// release up the tree. The lock is held just for the opening checks, since later steps send
// messages.
bool destroy_window(HWND hwnd) {
    std::vector<HWND> owned;
    bool child = false, visible = false, announced = false;
    {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        if (w->thread != pf_current_thread_id()) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return false;
        }
        // A destruction under way (the window destroying itself again from
        // its WM_DESTROY) is not begun twice.
        if (w->destroying) return true;
        w->destroying = true;
        child = (w->style & PF_WS_CHILD) != 0;
        visible = (w->style & PF_WS_VISIBLE) != 0;
        announced = w->announced;
        // create_window takes root windows as owners, so the search is skipped for a child. The
        // handles are gathered first, because destroying a window alters t.top.
        if (!child)
            for (HWND top : t.top)
                if (Window* o = window_locked(top); o && o->owner == hwnd && o->thread == w->thread)
                    owned.push_back(top);
    }
    // One of these may already be gone through an earlier one's messages; its call then just
    // returns false.
    for (HWND o : owned) destroy_window(o);
    // A window that failed in its making never told its parents of it.
    if (child && announced) parent_notify(hwnd, PF_WM_DESTROY);
    if (visible)
        set_window_pos(hwnd, 0, 0, 0, 0, 0,
                       PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    focus_window_leaving(hwnd);
    capture_window_leaving(hwnd);
    send_destroy(hwnd);
    free_tree(hwnd);
    // The record is gone by now, so these calls get the handle as a plain number.
    caret_window_destroyed(hwnd);
    display_window_changed(hwnd);
    return true;
}

// Clears up for a thread that ends: releases its windows, empties its queue and answers the
// threads that still wait on it.
void queue_end(const std::shared_ptr<Queue>& q) {
    // The thread's windows go without messages: their procedures may need
    // what the ending thread already gave back.
    std::vector<std::unique_ptr<Window>> gone;
    {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        // Releasing does not change the number of slots, so the index stays valid even when a tree
        // empties slots further on. Such slots read as null when the walk gets there.
        for (size_t n = 0; n < t.slots.size(); ++n) {
            Window* w = t.slots[n].window.get();
            // The whole tree goes, children created by other threads included.
            if (w && w->queue == q) release_tree_locked(w->hwnd, gone);
        }
        t.queues.erase(q->thread);
    }
    std::vector<HWND> tops;
    // Collected before let_go destroys the records; a released record still has its parent field.
    for (auto& w : gone)
        if (w && !w->parent) tops.push_back(w->hwnd);
    let_go(gone);
    for (HWND h : tops) display_window_changed(h);
    keyboard_thread_ended(q->thread);
    std::deque<std::shared_ptr<SentMessage>> waiting;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->alive = false;
        // Taken out under the queue's lock and answered after it, so the two locks are not held
        // together.
        waiting.swap(q->sent);
        q->timers.clear();
        q->posted.clear();
        q->input.clear();
    }
    for (auto& m : waiting) {
        if (!m->sender) continue;
        std::lock_guard<std::mutex> guard(m->sender->lock);
        // Written under the sender's lock before the notify, so a thread about to wait cannot miss
        // the change. Without it the sender would go on waiting for a thread that is gone.
        m->done = true;
        m->thread_ended = true;
        m->result = 0;
        m->sender->wake.notify_all();
    }
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

namespace {

// Fills the fields that do not depend on the character set; class, title and unicode are left to
// the callers.
CreateArgs args_common(uint32_t ex_style, uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent,
                       HMENU menu, HINSTANCE instance, void* param) {
    CreateArgs a;
    a.ex_style = ex_style;
    a.style = style;
    a.x = x;
    a.y = y;
    a.cx = cx;
    a.cy = cy;
    a.parent = parent;
    a.menu = menu;
    a.instance = instance;
    a.param = param;
    return a;
}

}  // namespace

HWND pf_create_window_ex_a(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int32_t x,
                           int32_t y, int32_t cx, int32_t cy, HWND parent, HMENU menu, HINSTANCE instance,
                           void* param) {
    CreateArgs a = args_common(ex_style, style, x, y, cx, cy, parent, menu, instance, param);
    // An integer atom is a small number in the pointer's place and must not be read as a string.
    if (is_int_atom(class_name)) a.class_atom = ATOM(reinterpret_cast<uintptr_t>(class_name));
    else a.class_name = widen(class_name);
    a.unicode = false;
    a.class_arg = class_name;
    a.title_arg = title;
    return create_window(a);
}

HWND pf_create_window_ex_w(uint32_t ex_style, const char16_t* class_name, const char16_t* title, uint32_t style,
                           int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent, HMENU menu, HINSTANCE instance,
                           void* param) {
    CreateArgs a = args_common(ex_style, style, x, y, cx, cy, parent, menu, instance, param);
    // A null name leaves the atom zero and the name empty for the class lookup.
    if (is_int_atom(class_name)) a.class_atom = ATOM(reinterpret_cast<uintptr_t>(class_name));
    else if (class_name) a.class_name = class_name;
    a.unicode = true;
    a.class_arg = class_name;
    a.title_arg = title;
    return create_window(a);
}

bool pf_destroy_window(HWND hwnd) { return destroy_window(hwnd); }

bool pf_is_window(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    return window_locked(hwnd) != nullptr;
}

// Tells the form of the current procedure, which set_long changes along with PF_GWLP_WNDPROC.
bool pf_is_window_unicode(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    return w && w->unicode;
}

uint32_t pf_get_window_thread_process_id(HWND hwnd, uint32_t* pid) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    // pid may be null, and it is left unwritten when the window is not found.
    if (pid) *pid = pf_main_thread_id();
    return w->thread;
}

// --- Window longs ---

namespace {

// Reads a window long; size is the caller's width in bytes, 4 or that of a pointer. The named
// indexes pick fields, and others from 0 up are byte offsets into the extra bytes.
intptr_t get_long(HWND hwnd, int32_t index, size_t size, bool unicode) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    switch (index) {
        case PF_GWLP_WNDPROC:
            if (size < sizeof(intptr_t)) break;  // a pointer does not fit the 32-bit form
            // When window and caller use different character sets, the answer is a handle that
            // stands for the procedure together with its form. set_long accepts it back.
            return reinterpret_cast<intptr_t>(w->unicode == unicode ? w->proc : proc_handle_make(w->proc, w->unicode));
        case PF_GWLP_HINSTANCE: return intptr_t(w->instance);
        // A parent comes first, then an owner that still exists; a stale owner handle reads as 0.
        case PF_GWLP_HWNDPARENT: return intptr_t(w->parent ? w->parent : (window_locked(w->owner) ? w->owner : 0));
        case PF_GWLP_ID: return intptr_t(w->id);
        // Through int32_t the top bit becomes the sign: 0x80000000 is returned as -2147483648.
        case PF_GWL_STYLE: return intptr_t(int32_t(w->style));
        case PF_GWL_EXSTYLE: return intptr_t(int32_t(w->ex_style));
        case PF_GWLP_USERDATA: return w->user_data;
        default:
            // The whole value must lie inside: eight bytes at offset 4 need at least 12 extra
            // bytes.
            if (index >= 0 && size_t(index) + size <= w->extra.size()) {
                if (size == 4) {
                    int32_t v;
                    std::copy_n(w->extra.data() + index, 4, reinterpret_cast<uint8_t*>(&v));
                    return v;
                }
                intptr_t v;
                std::copy_n(w->extra.data() + index, sizeof v, reinterpret_cast<uint8_t*>(&v));
                return v;
            }
            break;
    }
    pf_last_error_set(PF_ERROR_INVALID_INDEX);
    return 0;
}

// Changes a style in three steps: WM_STYLECHANGING with the proposed value, the store,
// WM_STYLECHANGED. The lock is released around the messages, so the window is looked up again
// before the store. The result is the old style, or 0 when the window is gone.
intptr_t set_style(HWND hwnd, int32_t index, uint32_t value) {
    PfStyleStruct ss;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        ss.old_style = index == PF_GWL_STYLE ? w->style : w->ex_style;
    }
    ss.new_style = value;
    // The procedure gets a pointer to ss and may alter new_style; what it leaves there is what the
    // code below stores.
    send(hwnd, PF_WM_STYLECHANGING, WPARAM(intptr_t(index)), LPARAM(&ss), true);
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if (index == PF_GWL_STYLE) {
            // WS_VISIBLE added this way puts a hidden window on the screen;
            // taken away, it hides nothing (Window::on_screen).
            if ((ss.new_style & PF_WS_VISIBLE) && !(w->style & PF_WS_VISIBLE)) w->on_screen = true;
            w->style = ss.new_style;
        } else {
            // Topmost comes and goes only with the z-order (SetWindowPos).
            w->ex_style = (ss.new_style & ~PF_WS_EX_TOPMOST) | (w->ex_style & PF_WS_EX_TOPMOST);
        }
    }
    display_window_changed(hwnd);
    send(hwnd, PF_WM_STYLECHANGED, WPARAM(intptr_t(index)), LPARAM(&ss), true);
    return intptr_t(int32_t(ss.old_style));
}

// Stores a window long and returns the old value; 0 can also mean failure. Styles branch off
// before the lock is taken, because set_style locks for itself and sends messages.
intptr_t set_long(HWND hwnd, int32_t index, intptr_t value, size_t size, bool unicode) {
    if (index == PF_GWL_STYLE || index == PF_GWL_EXSTYLE) return set_style(hwnd, index, uint32_t(value));
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    intptr_t old = 0;
    switch (index) {
        case PF_GWLP_WNDPROC: {
            if (size < sizeof(intptr_t)) break;
            old = reinterpret_cast<intptr_t>(w->unicode == unicode ? w->proc : proc_handle_make(w->proc, w->unicode));
            WNDPROC p = reinterpret_cast<WNDPROC>(value);
            bool p_unicode = unicode;
            // Turns a handle from proc_handle_make back into the procedure and its own form. A
            // value that is no such handle counts as a plain procedure in the caller's form.
            if (!proc_handle_resolve(p, &p, &p_unicode)) p_unicode = unicode;
            // Refused before the record is touched, so the old procedure stays in force.
            if (!p) {
                pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
                return 0;
            }
            w->proc = p;
            w->unicode = p_unicode;
            return old;
        }
        case PF_GWLP_HINSTANCE: old = intptr_t(w->instance); w->instance = HINSTANCE(value); return old;
        case PF_GWLP_HWNDPARENT: {
            old = intptr_t(w->parent ? w->parent : (window_locked(w->owner) ? w->owner : 0));
            if (value != 0 && !window_checked_locked(HWND(value))) return 0;
            if (!w->parent) w->owner = HWND(value);
            return old;
        }
        case PF_GWLP_ID: old = intptr_t(w->id); w->id = HMENU(value); return old;
        case PF_GWLP_USERDATA: old = w->user_data; w->user_data = value; return old;
        default:
            if (index >= 0 && size_t(index) + size <= w->extra.size()) {
                if (size == 4) {
                    // Only the low 32 bits are stored, so values four bytes apart do not overwrite
                    // each other.
                    int32_t o, v = int32_t(value);
                    std::copy_n(w->extra.data() + index, 4, reinterpret_cast<uint8_t*>(&o));
                    std::copy_n(reinterpret_cast<const uint8_t*>(&v), 4, w->extra.data() + index);
                    return o;
                }
                std::copy_n(w->extra.data() + index, sizeof old, reinterpret_cast<uint8_t*>(&old));
                std::copy_n(reinterpret_cast<const uint8_t*>(&value), sizeof value, w->extra.data() + index);
                return old;
            }
            break;
    }
    pf_last_error_set(PF_ERROR_INVALID_INDEX);
    return 0;
}

}  // namespace

// The character set passed here has no effect where pointers are wider than four bytes: it counts
// for PF_GWLP_WNDPROC alone, which size 4 then rules out.
int32_t pf_get_window_long(HWND hwnd, int32_t index) { return int32_t(get_long(hwnd, index, 4, true)); }
int32_t pf_set_window_long(HWND hwnd, int32_t index, int32_t value) {
    return int32_t(set_long(hwnd, index, value, 4, true));
}
intptr_t pf_get_window_long_ptr_a(HWND hwnd, int32_t index) { return get_long(hwnd, index, sizeof(intptr_t), false); }
intptr_t pf_get_window_long_ptr_w(HWND hwnd, int32_t index) { return get_long(hwnd, index, sizeof(intptr_t), true); }
intptr_t pf_set_window_long_ptr_a(HWND hwnd, int32_t index, intptr_t value) {
    return set_long(hwnd, index, value, sizeof(intptr_t), false);
}
intptr_t pf_set_window_long_ptr_w(HWND hwnd, int32_t index, intptr_t value) {
    return set_long(hwnd, index, value, sizeof(intptr_t), true);
}

// --- Relations ---

HWND pf_get_parent(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    // The style decides, not the links: a child gives its parent, a popup its owner, and an
    // overlapped window 0 even when it has an owner, which pf_get_window reports for PF_GW_OWNER.
    if (w->style & PF_WS_CHILD) return w->parent;
    if (w->style & PF_WS_POPUP) return window_locked(w->owner) ? w->owner : 0;
    return 0;
}

// Moves a window under another parent, or to the top level for 0. A visible window is hidden
// before the relinking and shown again after it, both outside the lock. The result is the old
// parent, so 0 can mean failure as well as a former top-level window.
HWND pf_set_parent(HWND hwnd, HWND parent) {
    HWND old = 0;
    bool visible = false;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if (parent && !window_checked_locked(parent)) return 0;
        // Walks up from the new parent. Meeting hwnd there would make the window its own ancestor,
        // and the loops that climb parents would not end.
        for (HWND up = parent; up; up = window_locked(up)->parent) {
            if (up == hwnd) {
                pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
                return 0;
            }
        }
        old = w->parent;
        visible = (w->style & PF_WS_VISIBLE) != 0;
    }
    if (visible)
        set_window_pos(hwnd, 0, 0, 0, 0, 0,
                       PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    {
        std::lock_guard<std::mutex> guard(table().lock);
        // The hiding may have run window procedures, so both handles are looked up once more.
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if (parent && !window_checked_locked(parent)) return 0;
        auto& from = siblings_locked(*w);
        from.erase(std::remove(from.begin(), from.end(), hwnd), from.end());
        // The rectangle keeps its numbers, now in the new parent's client
        // coordinates.
        w->parent = parent;
        if (parent) {
            w->owner = 0;
            // A moved window joins at the top of its new siblings, where a newly created child
            // joins at the bottom.
            window_locked(parent)->children.insert(window_locked(parent)->children.begin(), hwnd);
        } else {
            auto& top = table().top;
            size_t at = 0;
            while (at < top.size() && (window_locked(top[at])->ex_style & PF_WS_EX_TOPMOST)) ++at;
            top.insert(top.begin() + ptrdiff_t(at), hwnd);
        }
    }
    if (visible) set_window_pos(hwnd, 0, 0, 0, 0, 0, PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER);
    paint_geometry_changed(hwnd);
    return old;
}

HWND pf_get_window(HWND hwnd, uint32_t relation) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    // Sibling lists run from top to bottom, so the next window is the one below and the previous
    // one the one above.
    const std::vector<HWND>& sib = siblings_locked(*w);
    auto at = std::find(sib.begin(), sib.end(), hwnd);
    switch (relation) {
        case PF_GW_HWNDFIRST: return sib.empty() ? 0 : sib.front();
        case PF_GW_HWNDLAST: return sib.empty() ? 0 : sib.back();
        case PF_GW_HWNDNEXT: return at == sib.end() || at + 1 == sib.end() ? 0 : *(at + 1);
        case PF_GW_HWNDPREV: return at == sib.begin() || at == sib.end() ? 0 : *(at - 1);
        case PF_GW_OWNER: return window_locked(w->owner) ? w->owner : 0;
        case PF_GW_CHILD: return w->children.empty() ? 0 : w->children.front();
        case PF_GW_ENABLEDPOPUP:
            for (HWND top : table().top) {
                Window* o = window_locked(top);
                if (o && o->owner == hwnd && (o->style & PF_WS_VISIBLE) && !(o->style & PF_WS_DISABLED)) return top;
            }
            return 0;
        default: break;
    }
    pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
    return 0;
}

HWND pf_get_ancestor(HWND hwnd, uint32_t flags) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    switch (flags) {
        case PF_GA_PARENT: return w->parent;
        case PF_GA_ROOT:
        case PF_GA_ROOTOWNER: {
            while (w->parent)
                if (Window* up = window_locked(w->parent)) w = up; else break;
            // From the root on, owners are followed: a dialog owned by a main window yields the
            // main window. The loop ends where no living owner is found.
            if (flags == PF_GA_ROOTOWNER)
                while (Window* o = window_locked(w->owner)) w = o;
            return w->hwnd;
        }
        default: break;
    }
    pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
    return 0;
}

// Tests descent at any depth by climbing from hwnd. A window is not its own child, and the climb
// stops at the first window without PF_WS_CHILD, so nothing beyond a popup counts.
bool pf_is_child(HWND parent, HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_locked(hwnd);
    while (w && (w->style & PF_WS_CHILD) && w->parent) {
        if (w->parent == parent) return true;
        w = window_locked(w->parent);
    }
    return false;
}

namespace {

// Calls back for a list copied earlier, with no lock held, so the callback may create and destroy
// windows or call this layer. Windows made meanwhile are not visited.
bool enum_list(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lparam) {
    if (!proc) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    for (HWND h : list) {
        // A handle from the copy may have died in an earlier callback.
        if (!pf_is_window(h)) continue;
        if (!proc(h, lparam)) return false;
    }
    return true;
}

// Appends the descendants depth first, each window before its own children: B with child D, then
// C, gives B, D, C.
void descendants_locked(HWND hwnd, std::vector<HWND>& out) {
    Window* w = window_locked(hwnd);
    if (!w) return;
    for (HWND c : w->children) {
        out.push_back(c);
        descendants_locked(c, out);
    }
}

}  // namespace

bool pf_enum_windows(WNDENUMPROC proc, LPARAM lparam) {
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        list = table().top;
    }
    return enum_list(list, proc, lparam);
}

bool pf_enum_child_windows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
    if (!parent) return pf_enum_windows(proc, lparam);
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        if (!window_checked_locked(parent)) return false;
        descendants_locked(parent, list);
    }
    // A callback that stops early does not make this call fail, unlike in pf_enum_windows and
    // pf_enum_thread_windows.
    enum_list(list, proc, lparam);
    return true;
}

bool pf_enum_thread_windows(uint32_t thread_id, WNDENUMPROC proc, LPARAM lparam) {
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        for (HWND h : table().top)
            if (Window* w = window_locked(h); w && w->thread == thread_id) list.push_back(h);
    }
    // A thread without top-level windows gives false, with no callback made.
    if (list.empty()) return false;
    return enum_list(list, proc, lparam);
}

namespace {

// Searches the top-level windows, or the direct children of parent, from the top down. A null name
// or title sets no condition, and a non-zero atom takes the place of the class name.
HWND find_window(HWND parent, HWND child_after, const std::u16string* cls, ATOM atom, const std::u16string* title) {
    std::lock_guard<std::mutex> guard(table().lock);
    const std::vector<HWND>* list = &table().top;
    if (parent) {
        Window* p = window_checked_locked(parent);
        if (!p) return 0;
        list = &p->children;
    }
    auto it = list->begin();
    if (child_after) {
        // The search resumes just below this window, so passing each find back in walks through
        // the matches. A handle outside the list searched is an error.
        it = std::find(list->begin(), list->end(), child_after);
        if (it == list->end()) {
            pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        ++it;
    }
    for (; it != list->end(); ++it) {
        Window* w = window_locked(*it);
        if (!w) continue;
        if (atom != 0 && w->cls->atom != atom) continue;
        if (atom == 0 && cls && !same_name(w->cls->name, *cls)) continue;
        // The stored text is compared; no message is sent to the window.
        if (title && !same_name(w->text, *title)) continue;
        return w->hwnd;
    }
    pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
    return 0;
}

template <class Char>
HWND find_window_t(HWND parent, HWND child_after, const Char* class_name, const Char* title) {
    std::u16string cls, text;
    ATOM atom = 0;
    if (class_name && is_int_atom(class_name)) atom = ATOM(reinterpret_cast<uintptr_t>(class_name));
    else if (class_name) {
        if constexpr (sizeof(Char) == 1) cls = widen(class_name); else cls = class_name;
    }
    if (title) {
        if constexpr (sizeof(Char) == 1) text = widen(title); else text = title;
    }
    // Null is handed on where the caller gave none, which find_window takes as no condition; with
    // an atom the name is null too.
    return find_window(parent, child_after, class_name && !atom ? &cls : nullptr, atom, title ? &text : nullptr);
}

}  // namespace

HWND pf_find_window_a(const char* class_name, const char* title) {
    return find_window_t<char>(0, 0, class_name, title);
}
HWND pf_find_window_w(const char16_t* class_name, const char16_t* title) {
    return find_window_t<char16_t>(0, 0, class_name, title);
}
HWND pf_find_window_ex_a(HWND parent, HWND child_after, const char* class_name, const char* title) {
    return find_window_t<char>(parent, child_after, class_name, title);
}
HWND pf_find_window_ex_w(HWND parent, HWND child_after, const char16_t* class_name, const char16_t* title) {
    return find_window_t<char16_t>(parent, child_after, class_name, title);
}

// --- Titles ---

namespace {

// The title calls are messages to the window, once it is known alive.
LRESULT send_to_window(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode) {
    if (!pf_is_window(hwnd)) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return send(hwnd, message, wparam, lparam, unicode);
}

template <class Char>
int32_t get_window_text(HWND hwnd, Char* buf, int32_t size) {
    if (!pf_is_window(hwnd)) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!buf || size <= 0) return 0;
    // Leaves a terminated empty string in case the message writes nothing.
    buf[0] = 0;
    return int32_t(send(hwnd, PF_WM_GETTEXT, WPARAM(size), LPARAM(buf), sizeof(Char) == 2));
}

}  // namespace

int32_t pf_get_window_text_a(HWND hwnd, char* buf, int32_t size) { return get_window_text(hwnd, buf, size); }
int32_t pf_get_window_text_w(HWND hwnd, char16_t* buf, int32_t size) { return get_window_text(hwnd, buf, size); }

bool pf_set_window_text_a(HWND hwnd, const char* text) {
    return send_to_window(hwnd, PF_WM_SETTEXT, 0, LPARAM(text), false) != 0;
}
bool pf_set_window_text_w(HWND hwnd, const char16_t* text) {
    return send_to_window(hwnd, PF_WM_SETTEXT, 0, LPARAM(text), true) != 0;
}

// A 0 is also the answer for a window that does not exist; send_to_window sets the last error for
// that.
int32_t pf_get_window_text_length_a(HWND hwnd) {
    return int32_t(send_to_window(hwnd, PF_WM_GETTEXTLENGTH, 0, 0, false));
}
int32_t pf_get_window_text_length_w(HWND hwnd) {
    return int32_t(send_to_window(hwnd, PF_WM_GETTEXTLENGTH, 0, 0, true));
}

// --- Properties ---

namespace {

// Keeps one entry per name: a known name gets the new value, a new one is appended.
bool set_prop(HWND hwnd, const std::u16string& name, HANDLE value) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    // Also catches a null wide name, which pf_set_prop_w turns into an empty one.
    if (name.empty()) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    for (Property& p : w->props) {
        if (same_name(p.name, name)) {
            p.value = value;
            return true;
        }
    }
    w->props.push_back(Property{name, value});
    return true;
}

// Serves both reading and removing. The result 0 stands for a missing property as well as for a
// stored 0.
HANDLE get_prop(HWND hwnd, const std::u16string& name, bool remove) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    for (auto it = w->props.begin(); it != w->props.end(); ++it) {
        if (!same_name(it->name, name)) continue;
        // Read first, because the erase makes the iterator invalid.
        HANDLE v = it->value;
        if (remove) w->props.erase(it);
        return v;
    }
    return 0;
}

}  // namespace

bool pf_set_prop_a(HWND hwnd, const char* name, HANDLE value) { return set_prop(hwnd, widen(name), value); }
bool pf_set_prop_w(HWND hwnd, const char16_t* name, HANDLE value) {
    return set_prop(hwnd, name ? std::u16string(name) : std::u16string(), value);
}
HANDLE pf_get_prop_a(HWND hwnd, const char* name) { return get_prop(hwnd, widen(name), false); }
// A std::u16string cannot be built from a null pointer, so null becomes an empty name; set_prop
// stores none, so nothing is found under it.
HANDLE pf_get_prop_w(HWND hwnd, const char16_t* name) {
    return get_prop(hwnd, name ? std::u16string(name) : std::u16string(), false);
}
HANDLE pf_remove_prop_a(HWND hwnd, const char* name) { return get_prop(hwnd, widen(name), true); }
HANDLE pf_remove_prop_w(HWND hwnd, const char16_t* name) {
    return get_prop(hwnd, name ? std::u16string(name) : std::u16string(), true);
}

}  // namespace kx
