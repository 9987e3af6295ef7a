// The table behind every window handle, the registry of the threads'
// queues, and the text helpers the layer shares.
//
// A handle is reuse count << 16 | slot number. The reuse count of a slot
// goes up each time its window is destroyed and stays within 1..0xFFFE, so
// no handle is 0, 1 (HWND_BOTTOM), 0xFFFF (HWND_BROADCAST) or one of the
// negative insert-after handles.

#include <atomic>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_unicode.h"
#include "platform/threads/pf_thread.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_internal.h"

namespace kx::win {

// --- Text ---

std::u16string widen(const char* text) { return text ? widen(text, std::char_traits<char>::length(text)) : u""; }

std::u16string widen(const char* text, size_t len) {
    std::u16string out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i) out.push_back(pf_cp1252_to_unicode(static_cast<unsigned char>(text[i])));
    return out;
}

std::string narrow(const char16_t* text) {
    return text ? narrow(text, std::char_traits<char16_t>::length(text)) : std::string();
}

std::string narrow(const char16_t* text, size_t len) {
    // One byte at most per unit; a surrogate pair becomes one '?'.
    std::string out(len + 1, '\0');
    size_t n = pf_utf16_to_cp1252(text, len, out.data(), out.size());
    out.resize(n);
    return out;
}

bool same_name(const std::u16string& a, const std::u16string& b) {
    return pf_compare_i_w(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// --- The table ---

Table& table() {
    // Never destroyed: a thread's windows are given back when the thread
    // ends, which for the main thread is after exit began.
    static Table* t = new Table;
    return *t;
}

Window* window_locked(HWND hwnd) {
    Table& t = table();
    uint32_t n = hwnd & 0xFFFF;
    if (n == 0 || n > t.slots.size()) return nullptr;
    Table::Slot& s = t.slots[n - 1];
    if (!s.window || s.reuse != uint16_t(hwnd >> 16)) return nullptr;
    return s.window.get();
}

Window* window_checked_locked(HWND hwnd) {
    Window* w = window_locked(hwnd);
    if (!w) pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

std::vector<HWND>& siblings_locked(Window& w) {
    if (w.parent != 0)
        if (Window* p = window_locked(w.parent)) return p->children;
    return table().top;
}

PfPoint client_origin_screen_locked(const Window& w) {
    PfPoint p{w.client.left, w.client.top};
    for (const Window* up = window_locked(w.parent); up; up = window_locked(up->parent)) {
        p.x += up->client.left;
        p.y += up->client.top;
    }
    return p;
}

std::vector<HWND> family_locked(HWND hwnd) {
    std::vector<HWND> out{hwnd};
    for (size_t i = 0; i < out.size(); ++i)
        if (Window* w = window_locked(out[i])) out.insert(out.end(), w->children.begin(), w->children.end());
    return out;
}

void window_paint_needed_set(Window& w, bool needed) {
    if (w.needs_paint == needed) return;
    w.needs_paint = needed;
    Queue& q = *w.queue;
    std::lock_guard<std::mutex> guard(q.lock);
    q.paint_count += needed ? 1 : -1;
    if (needed) queue_changed_locked(q, PF_QS_PAINT);
}

PfRect screen_rect() {
    PfScreen s = pf_gdi_screen();
    return PfRect{0, 0, s.width, s.height};
}

// --- Cursor position ---

namespace {

PfPoint no_cursor() { return PfPoint{}; }

std::atomic<CursorPosFn> g_cursor{no_cursor};

}  // namespace

CursorPosFn cursor_pos_source_set(CursorPosFn fn) { return g_cursor.exchange(fn ? fn : no_cursor); }

PfPoint cursor_pos() { return g_cursor.load()(); }

// --- Queues ---

namespace {

// Ends the thread's queue with the thread.
struct QueueKeeper {
    std::shared_ptr<Queue> queue;
    ~QueueKeeper() {
        if (queue) queue_end(queue);
    }
};

thread_local QueueKeeper t_keeper;

}  // namespace

std::shared_ptr<Queue> current_queue() {
    if (!t_keeper.queue) {
        auto q = std::make_shared<Queue>();
        q->thread = pf_current_thread_id();
        q->last_look = pf_tick_count();
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        t.queues[q->thread] = q;
        t_keeper.queue = q;
    }
    return t_keeper.queue;
}

std::shared_ptr<Queue> queue_of_thread(uint32_t thread) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.queues.find(thread);
    return it == t.queues.end() ? nullptr : it->second;
}

}  // namespace kx::win
