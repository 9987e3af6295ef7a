// Message queues: posting, sending within and between threads, taking
// messages in Windows' order, dispatching and translating them.
//
// A thread takes, in this order: messages other threads sent it (handled
// at once, whatever the filter), posted messages, WM_QUIT once no posted
// message passes the filter, input, WM_PAINT, WM_TIMER. A thread waiting
// for the answer to its own send keeps handling the sends that come to it,
// so two threads sending to each other at once both get their answers.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/text/pf_text.h"
#include "platform/threads/pf_thread.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keystate.h"

namespace kx::win {
namespace {

using Clock = std::chrono::steady_clock;

// Windows' default limit of posted messages a queue holds.
constexpr size_t max_posted = 10000;
// A thread that has not looked at its queue for this long is hung, as
// Windows counts it for SMTO_ABORTIFHUNG.
constexpr uint32_t hung_ms = 5000;

// The messages whose wparam is a character code. Queues hold it in Unicode, so ANSI callers need
// it converted on the way in and on the way out.
bool is_char_message(uint32_t m) {
    return m == PF_WM_CHAR || m == PF_WM_SYSCHAR || m == PF_WM_DEADCHAR || m == PF_WM_SYSDEADCHAR;
}

// System messages whose parameters point into the sender's memory: they
// can be sent but not posted (error 1159), as on Windows.
bool carries_pointer(uint32_t m) {
    switch (m) {
        case PF_WM_SETTEXT:
        case PF_WM_GETTEXT:
        case PF_WM_CREATE:
        case PF_WM_NCCREATE:
        case PF_WM_GETMINMAXINFO:
        case PF_WM_WINDOWPOSCHANGING:
        case PF_WM_WINDOWPOSCHANGED:
        case PF_WM_NCCALCSIZE:
        case PF_WM_STYLECHANGING:
        case PF_WM_STYLECHANGED:
        case PF_WM_COPYDATA:
        case PF_WM_SIZING:
        case PF_WM_MOVING:
            return true;
        default:
            return false;
    }
}

// Sorts an input message into its queue status bit. What is neither a key nor a mouse move counts
// as a button.
uint32_t input_bits(uint32_t m) {
    if (m >= PF_WM_KEYFIRST && m <= PF_WM_KEYLAST) return PF_QS_KEY;
    if (m == PF_WM_MOUSEMOVE || m == PF_WM_NCMOUSEMOVE) return PF_QS_MOUSEMOVE;
    return PF_QS_MOUSEBUTTON;
}

WPARAM char_to_unicode(WPARAM c) { return WPARAM(pf_cp1252_to_unicode(static_cast<unsigned char>(c))); }
WPARAM char_to_ansi(WPARAM c) {
    // A character without a Windows-1252 byte becomes a question mark, as in call_proc.
    int b = pf_unicode_to_cp1252(char32_t(char16_t(c)));
    return WPARAM(b < 0 ? '?' : b);
}

bool hung(const Queue& q) {
    // A thread asleep in one of the waits that set this flag is not hung, however long it sleeps.
    // The unsigned subtraction survives the tick counter wrapping: from 0xFFFFFF00 to 0x00000100
    // is 0x200, or 512 ms.
    return !q.waiting.load() && uint32_t(pf_tick_count() - q.last_look.load()) > hung_ms;
}

// Puts a message in a queue's posted list. The caller picks dead_error, since a thread that has
// ended means a bad window handle to one caller and a bad thread id to another.
bool post_to(const std::shared_ptr<Queue>& q, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam,
             uint32_t dead_error) {
    // Time and cursor position are those of posting, not of the moment the message is taken.
    PfMsg m{hwnd, message, wparam, lparam, pf_tick_count(), cursor_pos()};
    std::lock_guard<std::mutex> guard(q->lock);
    // Tested under the same lock as the append, so nothing is added once the queue is marked dead.
    if (!q->alive) {
        pf_last_error_set(dead_error);
        return false;
    }
    if (q->posted.size() >= max_posted) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    q->posted.push_back(m);
    queue_changed_locked(*q, PF_QS_POSTMESSAGE | PF_QS_ALLPOSTMESSAGE);
    return true;
}

bool post(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode) {
    // Refused before anything else, broadcasts included: the poster does not wait, so the memory
    // pointed to could be gone when the message is handled.
    if (carries_pointer(message)) {
        pf_last_error_set(PF_ERROR_MESSAGE_SYNC_ONLY);
        return false;
    }
    // The queue keeps characters in Unicode whoever posted them; to_caller turns them back for an
    // ANSI reader.
    if (!unicode && is_char_message(message)) wparam = char_to_unicode(wparam);
    if (hwnd == PF_HWND_BROADCAST) {
        broadcast_post_local(message, wparam, lparam);
        // A registered message reaches the user's other framework
        // processes too, as every program's windows share the desktop.
        instances_broadcast(message, wparam, lparam);
        // A broadcast succeeds even if single windows could not be posted to.
        return true;
    }
    std::shared_ptr<Queue> q;
    if (hwnd == 0) {
        // Without a window the message goes to the calling thread's own queue.
        q = current_queue();
    } else {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        q = w->queue;
    }
    return post_to(q, hwnd, message, wparam, lparam, PF_ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace

void broadcast_post_local(uint32_t message, WPARAM wparam, LPARAM lparam) {
    std::vector<std::pair<HWND, std::shared_ptr<Queue>>> targets;
    {
        // The targets are collected first so that no queue is locked while the table is. The
        // shared pointers keep each queue in existence even if its window goes away meanwhile.
        std::lock_guard<std::mutex> guard(table().lock);
        for (HWND h : table().top)
            if (Window* w = window_locked(h)) targets.emplace_back(h, w->queue);
    }
    for (auto& [h, q] : targets) post_to(q, h, message, wparam, lparam, PF_ERROR_INVALID_WINDOW_HANDLE);
}

namespace {

// Answers the sender of a message; the first answer counts.
void reply(const std::shared_ptr<SentMessage>& m, LRESULT result, bool window_gone) {
    // Jobs and notify messages carry no sender, so nobody waits for their answer.
    if (!m->sender) return;
    std::lock_guard<std::mutex> guard(m->sender->lock);
    // done is guarded by the sender's lock. Once pf_reply_message has answered, the reply that
    // handle_one_sent makes after the procedure returns stops here.
    if (m->done) return;
    m->result = result;
    m->window_gone = window_gone;
    m->done = true;
    m->sender->wake.notify_all();
}

// Takes the oldest sent message and handles it on this thread. Returns false only when there was
// none, so callers loop until it does.
bool handle_one_sent(Queue& q) {
    std::shared_ptr<SentMessage> m;
    {
        // The lock is held only to take the message out: the handler may send, post or look at
        // this same queue.
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.sent.empty()) return false;
        m = q.sent.front();
        q.sent.pop_front();
    }
    // The window may have been destroyed while the message waited.
    bool gone = !pf_is_window(m->hwnd);
    LRESULT r = 0;
    if (m->job) {
        // A job tied to a window is dropped with it; a job meant for the thread runs all the same.
        if (!gone || m->job_for_thread) m->job();
    } else if (!gone) {
        // This stack is what pf_in_send_message and pf_reply_message consult, so the entry must be
        // there for exactly the length of the call.
        q.handling.push_back(m);
        r = call_window(m->hwnd, m->message, m->wparam, m->lparam, m->unicode);
        q.handling.pop_back();
    }
    // Answered even when the window is gone, or the sender would wait on; the gone flag turns the
    // answer into a failure on its side.
    reply(m, r, gone);
    return true;
}

LRESULT send_direct(Queue& q, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode) {
    // The null entry marks a call from the same thread. While it is on top, pf_in_send_message
    // answers false and pf_reply_message refuses, even if a message from another thread is being
    // handled further down the stack.
    q.handling.push_back(nullptr);
    LRESULT r = call_window(hwnd, message, wparam, lparam, unicode);
    q.handling.pop_back();
    return r;
}

// Copies the text a receiver wrote into a marshalled WM_GETTEXT buffer back
// into the caller's buffer; answers the units (bytes) copied.
LRESULT text_back(const SentMessage& m, WPARAM size, LPARAM buf, bool unicode, LRESULT result) {
    // The receiver's result is only an upper bound: it is raised to 0, limited to size - 1 and
    // then cut at the first terminator. A result of 50 with a size of 10 and "Hi" in the buffer
    // gives 9, then 2. The size is at least 1, since only such requests are marshalled.
    size_t n = std::min<size_t>(size_t(std::max<LRESULT>(result, 0)), size - 1);
    n = std::min(n, size_t(std::find(m.buffer.begin(), m.buffer.end(), u'\0') - m.buffer.begin()));
    if (unicode) return LRESULT(copy_cut(m.buffer.data(), n, reinterpret_cast<char16_t*>(buf), size));
    return LRESULT(copy_cut(narrow(m.buffer.data(), n), reinterpret_cast<char*>(buf), size));
}

// answered also covers a send that does not wait and was merely queued.
enum class SendOutcome { answered, timed_out, failed };

// Queues a message for another thread and waits for its answer, handling
// the sends that come to this thread meanwhile (unless SMTO_BLOCK).
#ifdef NDEBUG
std::atomic<bool> g_send_check{false};
#else
// Debug builds start with the sender check on, release builds with it off;
// pf_cross_thread_send_check_set changes it while running.
std::atomic<bool> g_send_check{true};
#endif
// A counter per thread, not a flag, so that nested SystemSender objects do not switch the check
// back on too early.
thread_local int t_system_sender = 0;

// A thread that owns a window: what may wait for another thread's window.
bool owns_a_window(uint32_t thread) {
    // Looks through all slots under the table lock. A window already being destroyed does not
    // count, so a thread with no other window is treated as owning none.
    std::lock_guard<std::mutex> guard(table().lock);
    for (const Table::Slot& slot : table().slots)
        if (slot.window && slot.window->thread == thread && !slot.window->destroying) return true;
    return false;
}

// The GUI-thread rule: a worker that sends (and waits) is stopped where it
// did it, so the fault is found where it is made.
void send_check(HWND hwnd, uint32_t message) {
    // Passes at once when the check is off or a SystemSender is alive on this thread, which also
    // saves the walk through the table.
    if (!g_send_check.load(std::memory_order_relaxed) || t_system_sender > 0) return;
    uint32_t me = pf_current_thread_id();
    if (owns_a_window(me)) return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "Message 0x%04X sent to window 0x%08X from thread %u, which owns no window: a worker thread posts "
                  "to windows, it never sends.",
                  unsigned(message), unsigned(hwnd), unsigned(me));
    // On standard error as well: the report handler may be a box nobody sees
    // in a test run.
    std::fprintf(stderr, "%s\n", text);
    fatal_report(text);
}

SendOutcome send_other(const std::shared_ptr<Queue>& me, const std::shared_ptr<Queue>& target, HWND hwnd,
                       uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode, uint32_t flags,
                       uint32_t timeout_ms, bool wait, LRESULT* result) {
    // A send that does not wait cannot block a worker, so only waiting ones are checked.
    if (wait) send_check(hwnd, message);
    // Tested before the message is queued, so a hung target never sees a message that the sender
    // was told had failed.
    if ((flags & PF_SMTO_ABORTIFHUNG) && hung(*target)) {
        pf_last_error_set(PF_ERROR_TIMEOUT);
        return SendOutcome::timed_out;
    }
    // Shared between sender and receiver: after a timeout the receiver's reference keeps the
    // message and its text alive.
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->message = message;
    m->wparam = wparam;
    m->lparam = lparam;
    m->unicode = unicode;
    // Left null for a send without waiting, which makes reply do nothing.
    if (wait) m->sender = me;
    // Text travels in the message itself, so a sender that stops waiting
    // leaves the receiver nothing of its own to read or write.
    if (message == PF_WM_SETTEXT && lparam) {
        m->text = unicode ? std::u16string(reinterpret_cast<const char16_t*>(lparam))
                          : widen(reinterpret_cast<const char*>(lparam));
        // Points into the message's own string, so it is set only after that string has its final
        // contents.
        m->lparam = LPARAM(m->text.c_str());
        m->unicode = true;
        m->marshalled = true;
    } else if (message == PF_WM_GETTEXT && lparam && wparam) {
        // The receiver writes into this zero-filled buffer; text_back copies to the caller after
        // the answer has come.
        m->buffer.assign(wparam, u'\0');
        m->lparam = LPARAM(m->buffer.data());
        m->unicode = true;
        m->marshalled = true;
    } else if (!unicode && is_char_message(message)) {
        // A lone character needs no buffer: it is converted now, so the receiver sees the message
        // as sent by a Unicode caller.
        m->wparam = char_to_unicode(wparam);
        m->unicode = true;
    }
    {
        std::lock_guard<std::mutex> guard(target->lock);
        // Checked under the lock that guards the list, so no message is added to a queue already
        // marked dead, where the sender could wait for nothing.
        if (!target->alive) {
            pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
            return SendOutcome::failed;
        }
        target->sent.push_back(m);
        queue_changed_locked(*target, PF_QS_SENDMESSAGE);
    }
    // Only queued so far; for a send without waiting that counts as success.
    if (!wait) return SendOutcome::answered;

    const bool limited = timeout_ms != PF_INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
    // The sender waits on its own queue. Both the answer and sends from other threads are stored
    // and signalled under this lock, so neither can slip in between the tests below and the wait.
    std::unique_lock<std::mutex> lk(me->lock);
    for (;;) {
        // Tested first, so an answer that has arrived counts even if the deadline has passed as
        // well.
        if (m->done) break;
        if (!(flags & PF_SMTO_BLOCK) && !me->sent.empty()) {
            // Released because handle_one_sent takes the same lock, and the procedure it runs may
            // take long or send again.
            lk.unlock();
            handle_one_sent(*me);
            lk.lock();
            continue;
        }
        if (limited && Clock::now() >= deadline) {
            // With PF_SMTO_NOTIMEOUTIFNOTHUNG the deadline alone does not end the wait; the target
            // must count as hung too.
            if (!(flags & PF_SMTO_NOTIMEOUTIFNOTHUNG) || hung(*target)) {
                pf_last_error_set(PF_ERROR_TIMEOUT);
                return SendOutcome::timed_out;
            }
        }
        // Before the deadline the wait runs up to it. Past it, nothing signals that a target has
        // become hung, so the state is looked at again every 100 ms. Without a limit only a
        // wake-up ends the wait.
        if (limited && Clock::now() < deadline) me->wake.wait_until(lk, deadline);
        else if (limited) me->wake.wait_for(lk, std::chrono::milliseconds(100));
        else me->wake.wait(lk);
    }
    lk.unlock();
    // The receiver never ran the message to an answer, so the send fails even though the wait is
    // over.
    if (m->window_gone || m->thread_ended) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        *result = 0;
        return SendOutcome::failed;
    }
    *result = m->result;
    // For text the units copied to the caller replace the receiver's own count, which refers to
    // the Unicode buffer.
    if (message == PF_WM_GETTEXT && m->marshalled) *result = text_back(*m, wparam, lparam, unicode, m->result);
    return SendOutcome::answered;
}

// Where a message for a window has to go. The shared pointer keeps the queue usable after the
// table lock is released, even if the window is destroyed then.
struct Target {
    std::shared_ptr<Queue> queue;
    bool ok = false;
};

Target target_of(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return {};
    return Target{w->queue, true};
}

// Returns a copy, since the procedures called while looping over it may create or destroy windows.
// A handle that dies meanwhile is turned away by target_of.
std::vector<HWND> top_level_windows() {
    std::lock_guard<std::mutex> guard(table().lock);
    return table().top;
}

// Sends with a limit on the wait. Returns 1 when answered and 0 on failure or timeout; the
// window's own answer goes to result, which a failed send leaves untouched.
LRESULT send_timeout(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, uint32_t flags,
                     uint32_t timeout_ms, uintptr_t* result, bool unicode) {
    if (hwnd == PF_HWND_BROADCAST) {
        // Each window gets the full time in turn: three windows that do not answer within 1000 ms
        // can take 3000 ms. Single failures do not change the overall success.
        for (HWND h : top_level_windows()) {
            uintptr_t ignored;
            send_timeout(h, message, wparam, lparam, flags, timeout_ms, &ignored, unicode);
        }
        if (result) *result = 0;
        return 1;
    }
    Target t = target_of(hwnd);
    if (!t.ok) return 0;
    std::shared_ptr<Queue> me = current_queue();
    LRESULT r = 0;
    // A window of the calling thread is called directly, so flags and timeout have no effect
    // there.
    if (t.queue == me) {
        r = send_direct(*me, hwnd, message, wparam, lparam, unicode);
    } else if (send_other(me, t.queue, hwnd, message, wparam, lparam, unicode, flags, timeout_ms, true, &r) !=
               SendOutcome::answered) {
        return 0;
    }
    if (result) *result = uintptr_t(r);
    return 1;
}

// Finds the next message for the filter without sleeping: sent messages are
// handled first. False with bad set for a filter window that is not the
// thread's.
bool peek_core(Queue& q, PfMsg* out, HWND hwnd, uint32_t min, uint32_t max, bool remove, bool* bad) {
    // Looking at the queue is what keeps the thread from counting as hung.
    q.last_look = pf_tick_count();
    while (handle_one_sent(q)) {
    }
    Filter f;
    f.min = min;
    f.max = max;
    // As on Windows, -1 asks only for messages that belong to the thread itself and to no window.
    if (hwnd == HWND(-1)) {
        f.any = false;
        f.thread_only = true;
    } else if (hwnd != 0) {
        f.any = false;
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w || w->thread != q.thread) {
            // The error is set here only for a window that exists but belongs to another thread.
            if (w) pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
            *bad = true;
            return false;
        }
        f.family = family_locked(hwnd);
    }
    bool found = false;
    bool paint = false;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        // Marks all changes so far as seen, under the lock that also covers the look at the posted
        // list. Whatever arrives later makes changes differ from seen again, so get_message does
        // not fall asleep over it.
        q.seen = q.changes;
        q.new_bits = 0;
        // Takes the first message that passes the filter. Those skipped keep their places, so a
        // later call with a wider filter still finds them in order.
        auto take = [&](std::deque<PfMsg>& list) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (!f.hwnd_ok(it->hwnd) || !f.message_ok(it->message)) continue;
                *out = *it;
                if (remove) list.erase(it);
                return true;
            }
            return false;
        };
        if (take(q.posted)) {
            found = true;
        } else if (q.quit) {
            *out = PfMsg{0, PF_WM_QUIT, WPARAM(intptr_t(q.quit_code)), 0, pf_tick_count(), cursor_pos()};
            // The quit message is made from a flag and ignores the filter. A look without removal
            // leaves the flag set, so the next call reports it again.
            if (remove) q.quit = false;
            found = true;
        }
    }
    // Input: keys are routed, hooked and counted in the key state as they
    // are taken (pf_win_keyboard).
    if (!found) found = input_take(q, f, remove, out);
    if (!found) {
        std::lock_guard<std::mutex> guard(q.lock);
        // Only the count is read under the queue lock; the search for the window follows under the
        // table lock, so this step does not hold both.
        paint = q.paint_count > 0 && f.message_ok(PF_WM_PAINT);
    }
    if (!found && paint) {
        std::lock_guard<std::mutex> guard(table().lock);
        std::vector<HWND> order = table().top;
        for (size_t i = 0; i < order.size() && !found; ++i) {
            Window* w = window_locked(order[i]);
            if (!w) continue;
            // The message is made up on the spot and nothing is removed: as long as needs_paint
            // stays set, the window is found again on the next call.
            if (w->queue.get() == &q && w->needs_paint && f.hwnd_ok(w->hwnd)) {
                *out = PfMsg{w->hwnd, PF_WM_PAINT, 0, 0, pf_tick_count(), cursor_pos()};
                found = true;
            }
            // Children go in right behind their parent, so each branch is finished before the next
            // window. If windows 1 and 2 are on top and 1 has children 3 and 4, the order is 1, 3,
            // 4, 2.
            order.insert(order.begin() + ptrdiff_t(i) + 1, w->children.begin(), w->children.end());
        }
    }
    if (!found) {
        std::lock_guard<std::mutex> guard(q.lock);
        found = timer_take_locked(q, f, remove, out);
    }
    if (found) {
        // Kept for pf_get_message_time and pf_get_message_pos, also when the message was only
        // looked at.
        q.msg_time = out->time;
        q.msg_pos = out->pt;
    }
    return found;
}

void to_caller(PfMsg* msg, bool unicode) {
    if (!unicode && is_char_message(msg->message)) msg->wparam = char_to_ansi(msg->wparam);
}

// Blocks until a message passes the filter. Returns 1 for a message, 0 for the quit message, and
// -1 for a null pointer or a filter window that is not this thread's, so a loop that tests only
// for nonzero would run on after an error.
int32_t get_message(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max, bool unicode) {
    if (!msg) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::shared_ptr<Queue> q = current_queue();
    Filter f;  // for the timer wait only
    f.min = min;
    f.max = max;
    for (;;) {
        bool bad = false;
        if (peek_core(*q, msg, hwnd, min, max, true, &bad)) {
            to_caller(msg, unicode);
            return msg->message == PF_WM_QUIT ? 0 : 1;
        }
        if (bad) return -1;
        if (hwnd != 0) {
            // Timers of other windows do not end the wait for this filter.
            f.any = false;
            f.thread_only = hwnd == HWND(-1);
            if (!f.thread_only) {
                std::lock_guard<std::mutex> guard(table().lock);
                f.family = family_locked(hwnd);
            }
        }
        std::unique_lock<std::mutex> lk(q->lock);
        // True if something came since peek_core last looked, or a send is waiting. An arrival the
        // filter rejects only causes another round, which marks it as seen.
        auto arrived = [&] { return q->changes != q->seen || !q->sent.empty(); };
        if (arrived()) continue;
        // 0 means that a timer is already due, 0xFFFFFFFF that no timer limits the wait.
        uint32_t wait = timer_wait_locked(*q, f);
        if (wait == 0) continue;
        // While this is set, hung does not count the sleeping thread as hung.
        q->waiting = true;
        // The predicate keeps a stray wake-up from ending the sleep. When the timed form runs out,
        // the next round finds the due timer.
        if (wait == 0xFFFFFFFFu) q->wake.wait(lk, arrived);
        else q->wake.wait_for(lk, std::chrono::milliseconds(wait), arrived);
        q->waiting = false;
        q->last_look = pf_tick_count();
    }
}

bool peek_message(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max, uint32_t remove, bool unicode) {
    if (!msg) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    std::shared_ptr<Queue> q = current_queue();
    bool bad = false;
    // False covers both no message and a bad filter window; unlike get_message, the caller cannot
    // tell the two apart from the result.
    if (!peek_core(*q, msg, hwnd, min, max, (remove & PF_PM_REMOVE) != 0, &bad)) return false;
    to_caller(msg, unicode);
    return true;
}

LRESULT dispatch(const PfMsg* msg, bool unicode) {
    if (!msg) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<Queue> q = current_queue();
    // System timers are handled here and do not reach the window procedure.
    if (msg->message == PF_WM_SYSTIMER) {
        system_timer_dispatch(*msg);
        return 0;
    }
    if (msg->message == PF_WM_TIMER && msg->lparam) {
        // Only a procedure one of the thread's timers holds is called: a
        // posted WM_TIMER cannot make the thread run an address it names.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lparam);
        if (timer_proc_valid(*q, msg->hwnd, msg->wparam, proc)) proc(msg->hwnd, PF_WM_TIMER, msg->wparam, pf_tick_count());
        return 0;
    }
    // A message posted to the thread has no window and thus no procedure to call.
    if (!msg->hwnd) return 0;
    // A dispatched message is not a sent one; the null entry makes pf_in_send_message say so.
    q->handling.push_back(nullptr);
    LRESULT r = call_window(msg->hwnd, msg->message, msg->wparam, msg->lparam, unicode);
    q->handling.pop_back();
    return r;
}

// --- Keys to characters ---

// The key state the input reports (platform/win/pf_win_keystate), unless a
// test puts its own in.
std::atomic<PfKeyStateFn> g_key_state{pf_get_key_state};

// The high bit of the state says that the key is held, the low bit below that it is switched on,
// as with Caps Lock.
bool down(int32_t vk) { return (g_key_state.load()(vk) & 0x8000) != 0; }
bool toggled(int32_t vk) { return (g_key_state.load()(vk) & 1) != 0; }

// The US layout: what a key types without and with Shift.
char16_t us_layout(uint32_t vk, LPARAM) {
    constexpr int32_t vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12, vk_capital = 0x14, vk_numlock = 0x90;
    bool shift = down(vk_shift);
    // Ctrl+Alt is AltGr, which types nothing on the US layout.
    if (down(vk_control) && down(vk_menu)) return 0;
    bool control = down(vk_control);
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives its position in the alphabet: 1 for A, 26 for Z, whatever Shift
        // and Caps Lock say.
        if (control) return char16_t(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other: both together give a small letter.
        bool upper = shift != toggled(vk_capital);
        return char16_t(upper ? vk : vk - 'A' + 'a');
    }
    // Beyond the letters, Ctrl makes a key type nothing.
    if (control) return 0;
    // The string is indexed by the digit: Shift with 7 picks the character at index 7, the
    // ampersand.
    if (vk >= '0' && vk <= '9') return shift ? u")!@#$%^&*("[vk - '0'] : char16_t(vk);
    // With Num Lock off the keypad digits type nothing; with it on, 0x65 gives '5'.
    if (vk >= 0x60 && vk <= 0x69) return toggled(vk_numlock) ? char16_t('0' + (vk - 0x60)) : 0;  // keypad digits
    switch (vk) {
        case 0x08: return 0x08;  // Backspace
        case 0x09: return 0x09;  // Tab
        case 0x0D: return 0x0D;  // Enter
        case 0x1B: return 0x1B;  // Escape
        case 0x20: return u' ';
        case 0x6A: return u'*';
        case 0x6B: return u'+';
        case 0x6D: return u'-';
        case 0x6E: return toggled(vk_numlock) ? u'.' : 0;
        case 0x6F: return u'/';
        case 0xBA: return shift ? u':' : u';';
        case 0xBB: return shift ? u'+' : u'=';
        case 0xBC: return shift ? u'<' : u',';
        case 0xBD: return shift ? u'_' : u'-';
        case 0xBE: return shift ? u'>' : u'.';
        case 0xBF: return shift ? u'?' : u'/';
        case 0xC0: return shift ? u'~' : u'`';
        case 0xDB: return shift ? u'{' : u'[';
        case 0xDC: return shift ? u'|' : u'\\';
        case 0xDD: return shift ? u'}' : u']';
        case 0xDE: return shift ? u'"' : u'\'';
        default: return 0;
    }
}

// The layout function in use. It is not null, since pf_key_to_char_set puts us_layout back when
// given null.
std::atomic<PfKeyToCharFn> g_key_to_char{us_layout};
// The display backend's own text of keys, ahead of the layout function.
std::atomic<KeyTextFn> g_key_text{nullptr};

}  // namespace

// Records a change and wakes whoever waits on the queue. The caller must hold the queue's lock and
// have stored the change already, because a woken thread compares the counter and then looks for
// what is new.
void queue_changed_locked(Queue& q, uint32_t bits) {
    ++q.changes;
    q.new_bits |= bits;
    q.wake.notify_all();
}

void sent_messages_handle(Queue& q) {
    while (handle_one_sent(q)) {
    }
}

// Drops what is queued for a window. Sent messages are left in place on purpose: handle_one_sent
// still has to answer their senders, and reports the window as gone.
void queue_forget_window(Queue& q, HWND hwnd) {
    std::lock_guard<std::mutex> guard(q.lock);
    auto of = [hwnd](const PfMsg& m) { return m.hwnd == hwnd; };
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), of), q.posted.end());
    q.input.erase(std::remove_if(q.input.begin(), q.input.end(), of), q.input.end());
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                   q.timers.end());
}

// Queues a job for the thread that owns a window, among the messages sent to it. It does not wait,
// and even on the window's own thread the job runs later. True means only that it was queued.
bool window_thread_run(HWND hwnd, std::function<void()> job, bool for_thread) {
    Target t = target_of(hwnd);
    if (!t.ok) return false;
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->job = std::move(job);
    m->job_for_thread = for_thread;
    std::lock_guard<std::mutex> guard(t.queue->lock);
    if (!t.queue->alive) return false;
    t.queue->sent.push_back(m);
    queue_changed_locked(*t.queue, PF_QS_SENDMESSAGE);
    return true;
}

bool thread_run(uint32_t thread, std::function<void()> job) {
    std::shared_ptr<Queue> q = queue_of_thread(thread);
    if (!q) return false;
    auto m = std::make_shared<SentMessage>();
    m->job = std::move(job);
    // No window is named here, and handle_one_sent runs a job without a living window only when
    // this is set.
    m->job_for_thread = true;
    std::lock_guard<std::mutex> guard(q->lock);
    if (!q->alive) return false;
    q->sent.push_back(m);
    queue_changed_locked(*q, PF_QS_SENDMESSAGE);
    return true;
}

namespace {
// The display's hooks. Null means that none is installed, so each is loaded once into a local and
// tested before it is called.
std::atomic<void (*)(HWND)> g_display_window_changed{nullptr};
std::atomic<void (*)(HWND)> g_display_surface_drawn{nullptr};
std::atomic<void (*)()> g_display_cursor_changed{nullptr};
std::atomic<bool (*)(HWND, uint32_t)> g_display_move_size{nullptr};
}  // namespace

void display_hooks_set(const DisplayHooks& hooks) {
    g_display_window_changed.store(hooks.window_changed);
    g_display_surface_drawn.store(hooks.surface_drawn);
    g_display_cursor_changed.store(hooks.cursor_changed);
    g_display_move_size.store(hooks.move_size);
}

// False also when no hook is installed, so the caller can tell that the display did not take over
// the move or resize.
bool display_move_size(HWND hwnd, uint32_t command) {
    auto fn = g_display_move_size.load();
    return fn && fn(hwnd, command);
}

void display_cursor_changed() {
    if (auto fn = g_display_cursor_changed.load()) fn();
}

void display_window_changed(HWND hwnd) {
    if (auto fn = g_display_window_changed.load()) fn(hwnd);
}

// Lifts the sender check on the current thread for the object's lifetime. It must be destroyed on
// the thread that made it, because the counter is per thread.
SystemSender::SystemSender() { ++t_system_sender; }
SystemSender::~SystemSender() { --t_system_sender; }

// Has each top-level window's own thread send the message to it, so the caller never waits for a
// window. The parameters are copied into the job and used later, so a pointer among them must stay
// valid after this returns.
void notice_broadcast(uint32_t message, WPARAM wparam, LPARAM lparam) {
    for (HWND h : top_level_windows())
        window_thread_run(h, [h, message, wparam, lparam] {
            // Made inside the job, since it has to count on the thread that runs it.
            SystemSender system;
            send(h, message, wparam, lparam, true);
        });
}

// An installed drawing hook is what counts as having a display.
bool display_active() { return g_display_surface_drawn.load() != nullptr; }

void display_surface_drawn(HWND hwnd) {
    if (auto fn = g_display_surface_drawn.load()) fn(hwnd);
}

namespace {

// An input time set for the current thread; other threads keep using the tick count.
thread_local bool t_input_time_given = false;
thread_local uint32_t t_input_time = 0;

}  // namespace

// The time stamped on input messages: the one set by input_time_set, or else the present tick.
uint32_t input_time() { return t_input_time_given ? t_input_time : pf_tick_count(); }

void input_time_set(bool given, uint32_t time) {
    t_input_time_given = given;
    t_input_time = time;
}

// Adds to the input list rather than the posted one, so the message is taken only after posted
// messages and a pending quit.
bool queue_input_post(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    Target t = target_of(hwnd);
    if (!t.ok) return false;
    PfMsg m{hwnd, message, wparam, lparam, input_time(), cursor_pos()};
    std::lock_guard<std::mutex> guard(t.queue->lock);
    if (!t.queue->alive) return false;
    t.queue->input.push_back(m);
    queue_changed_locked(*t.queue, input_bits(message));
    return true;
}

// Returns the source used before, so that a caller can put it back; null leaves the layout
// function alone to translate.
KeyTextFn key_text_source_set(KeyTextFn fn) { return g_key_text.exchange(fn); }

// Sends and waits without limit for the answer. A window of this thread is called directly, any
// other through its queue. A missing window or a failed send answers 0, which looks the same as a
// real answer of 0.
LRESULT send(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool caller_unicode) {
    if (hwnd == PF_HWND_BROADCAST) {
        // The windows are served one after another, so one that is slow to answer holds up the
        // rest.
        for (HWND h : top_level_windows()) send(h, message, wparam, lparam, caller_unicode);
        return 0;
    }
    Target t = target_of(hwnd);
    if (!t.ok) return 0;
    std::shared_ptr<Queue> me = current_queue();
    if (t.queue == me) return send_direct(*me, hwnd, message, wparam, lparam, caller_unicode);
    LRESULT r = 0;
    send_other(me, t.queue, hwnd, message, wparam, lparam, caller_unicode, 0, PF_INFINITE, true, &r);
    return r;
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

bool pf_post_message(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return post(hwnd, message, wparam, lparam, true);
}

bool pf_post_message_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return post(hwnd, message, wparam, lparam, false);
}

namespace {

bool post_thread(uint32_t thread_id, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode) {
    if (carries_pointer(message)) {
        pf_last_error_set(PF_ERROR_MESSAGE_SYNC_ONLY);
        return false;
    }
    std::shared_ptr<Queue> q = queue_of_thread(thread_id);
    if (!q) {
        pf_last_error_set(PF_ERROR_INVALID_THREAD_ID);
        return false;
    }
    if (!unicode && is_char_message(message)) wparam = char_to_unicode(wparam);
    // Window 0 marks the message as one for the thread itself; dispatch does not pass it to a
    // window procedure.
    return post_to(q, 0, message, wparam, lparam, PF_ERROR_INVALID_THREAD_ID);
}

}  // namespace

bool pf_post_thread_message(uint32_t thread_id, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return post_thread(thread_id, message, wparam, lparam, true);
}

bool pf_post_thread_message_a(uint32_t thread_id, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return post_thread(thread_id, message, wparam, lparam, false);
}

void pf_post_quit_message(int32_t exit_code) {
    std::shared_ptr<Queue> q = current_queue();
    std::lock_guard<std::mutex> guard(q->lock);
    // A flag rather than a queued message, so posted messages that pass the filter are still taken
    // first. A second call before it is taken only replaces the exit code.
    q->quit = true;
    q->quit_code = exit_code;
    queue_changed_locked(*q, PF_QS_POSTMESSAGE | PF_QS_ALLPOSTMESSAGE);
}

// Returns the earlier setting, so that it can be restored.
bool pf_cross_thread_send_check_set(bool on) { return g_send_check.exchange(on); }

LRESULT pf_send_message(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return send(hwnd, message, wparam, lparam, true);
}

LRESULT pf_send_message_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return send(hwnd, message, wparam, lparam, false);
}

LRESULT pf_send_message_timeout(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, uint32_t flags,
                                uint32_t timeout_ms, uintptr_t* result) {
    return send_timeout(hwnd, message, wparam, lparam, flags, timeout_ms, result, true);
}

LRESULT pf_send_message_timeout_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, uint32_t flags,
                                  uint32_t timeout_ms, uintptr_t* result) {
    return send_timeout(hwnd, message, wparam, lparam, flags, timeout_ms, result, false);
}

namespace {

bool send_notify(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode) {
    if (hwnd == PF_HWND_BROADCAST) {
        for (HWND h : top_level_windows()) send_notify(h, message, wparam, lparam, unicode);
        instances_broadcast(message, wparam, lparam);
        return true;
    }
    Target t = target_of(hwnd);
    if (!t.ok) return false;
    std::shared_ptr<Queue> me = current_queue();
    if (t.queue == me) {
        // On the window's own thread the procedure runs to its end before this returns.
        send_direct(*me, hwnd, message, wparam, lparam, unicode);
        return true;
    }
    // Refused only for other threads: this send does not wait, so the sender's memory might be
    // gone when the message is handled. The direct call above has no such problem.
    if (carries_pointer(message)) {
        pf_last_error_set(PF_ERROR_MESSAGE_SYNC_ONLY);
        return false;
    }
    LRESULT ignored;
    // True says that the message was queued, not that it was handled.
    return send_other(me, t.queue, hwnd, message, wparam, lparam, unicode, 0, 0, false, &ignored) ==
           SendOutcome::answered;
}

}  // namespace

bool pf_send_notify_message(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return send_notify(hwnd, message, wparam, lparam, true);
}

bool pf_send_notify_message_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return send_notify(hwnd, message, wparam, lparam, false);
}

bool pf_in_send_message() {
    std::shared_ptr<Queue> q = current_queue();
    // Only the innermost message counts. A null entry stands for a direct or dispatched call, and
    // a message without a sender is one nobody waits for.
    return !q->handling.empty() && q->handling.back() && q->handling.back()->sender;
}

// Answers the sender before the procedure has finished, letting it go on at once. From then on the
// procedure must not rely on memory that belongs to the sender.
bool pf_reply_message(LRESULT result) {
    std::shared_ptr<Queue> q = current_queue();
    if (q->handling.empty() || !q->handling.back()) return false;
    const std::shared_ptr<SentMessage>& m = q->handling.back();
    if (!m->sender) return false;
    {
        // Held in a scope of its own because reply locks the same mutex again.
        std::lock_guard<std::mutex> guard(m->sender->lock);
        if (m->done) return false;
    }
    reply(m, result, false);
    return true;
}

int32_t pf_get_message(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max) {
    return get_message(msg, hwnd, min, max, true);
}

int32_t pf_get_message_a(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max) {
    return get_message(msg, hwnd, min, max, false);
}

bool pf_peek_message(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max, uint32_t remove) {
    return peek_message(msg, hwnd, min, max, remove, true);
}

bool pf_peek_message_a(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max, uint32_t remove) {
    return peek_message(msg, hwnd, min, max, remove, false);
}

bool pf_wait_message() {
    std::shared_ptr<Queue> q = current_queue();
    Filter all;
    for (;;) {
        sent_messages_handle(*q);
        std::unique_lock<std::mutex> lk(q->lock);
        // A send may have come in after the loop above ran dry and before the lock was taken; it
        // is handled before sleeping.
        if (!q->sent.empty()) continue;
        uint32_t wait = timer_wait_locked(*q, all);
        if (q->changes != q->seen || wait == 0) {
            // Marks the arrivals as seen without taking them, so the next call waits for something
            // new even if those messages are still queued.
            q->seen = q->changes;
            return true;
        }
        auto arrived = [&] { return q->changes != q->seen || !q->sent.empty(); };
        q->waiting = true;
        if (wait == 0xFFFFFFFFu) q->wake.wait(lk, arrived);
        else q->wake.wait_for(lk, std::chrono::milliseconds(wait), arrived);
        q->waiting = false;
        q->last_look = pf_tick_count();
    }
}

// Waits until something of a kind in wake_mask is there. It takes no messages and handles no
// sends: a sent message only ends the wait if the mask asks for it.
uint32_t pf_msg_wait_for_multiple_objects(uint32_t timeout_ms, uint32_t wake_mask) {
    std::shared_ptr<Queue> q = current_queue();
    Filter all;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> lk(q->lock);
    for (;;) {
        // These bits are not cleared here, so a repeated call returns at once until peek_core or
        // pf_get_queue_status resets them.
        uint32_t bits = q->new_bits;
        if (!q->sent.empty()) bits |= PF_QS_SENDMESSAGE;
        uint32_t wait = timer_wait_locked(*q, all);
        if (wait == 0) bits |= PF_QS_TIMER;
        if (bits & wake_mask) return PF_WAIT_OBJECT_0;
        // Tested after the bits, so a timeout of 0 still looks once.
        if (timeout_ms != PF_INFINITE && Clock::now() >= deadline) return PF_WAIT_TIMEOUT;
        Clock::time_point until = timeout_ms == PF_INFINITE ? Clock::time_point::max() : deadline;
        // Wakes at the deadline or at the next timer, whichever is sooner; the next round then
        // finds out which it was.
        if (wait != 0xFFFFFFFFu) until = std::min(until, Clock::now() + std::chrono::milliseconds(wait));
        // A snapshot taken for this round. Comparing with seen instead would end the wait at once,
        // again and again, after an arrival the mask does not cover.
        uint32_t changes = q->changes;
        q->waiting = true;
        if (until == Clock::time_point::max()) q->wake.wait(lk, [&] { return q->changes != changes; });
        else q->wake.wait_until(lk, until, [&] { return q->changes != changes; });
        q->waiting = false;
    }
}

// The high half of the result tells what is in the queue now, the low half what has arrived since
// the last look. A bit of value 1 that is both gives 0x00010001.
uint32_t pf_get_queue_status(uint32_t flags) {
    std::shared_ptr<Queue> q = current_queue();
    Filter all;
    std::lock_guard<std::mutex> guard(q->lock);
    uint32_t now = 0;
    if (!q->posted.empty() || q->quit) now |= PF_QS_POSTMESSAGE | PF_QS_ALLPOSTMESSAGE;
    for (const PfMsg& m : q->input) now |= input_bits(m.message);
    if (!q->sent.empty()) now |= PF_QS_SENDMESSAGE;
    if (q->paint_count > 0) now |= PF_QS_PAINT;
    if (timer_wait_locked(*q, all) == 0) now |= PF_QS_TIMER;
    uint32_t fresh = q->new_bits;
    // Clears every bit, including those that the caller's flags left out of the result.
    q->new_bits = 0;
    return ((now & flags) << 16) | (fresh & flags);
}

LRESULT pf_dispatch_message(const PfMsg* msg) { return dispatch(msg, true); }

LRESULT pf_dispatch_message_a(const PfMsg* msg) { return dispatch(msg, false); }

// Posts the characters a pressed key types. Returns true for each key message, key releases and
// keys without a character included. Because posted messages are taken before input, a character
// arrives ahead of the next key press.
bool pf_translate_message(const PfMsg* msg) {
    if (!msg) return false;
    uint32_t m = msg->message;
    if (m != PF_WM_KEYDOWN && m != PF_WM_KEYUP && m != PF_WM_SYSKEYDOWN && m != PF_WM_SYSKEYUP) return false;
    if (m == PF_WM_KEYDOWN || m == PF_WM_SYSKEYDOWN) {
        const bool sys = m == PF_WM_SYSKEYDOWN;
        std::u16string text;
        bool dead = false;
        KeyTextFn source = g_key_text.load();
        // A true answer from the display's source settles the matter, even with empty text, and
        // the layout function is not asked.
        if (source && source(uint32_t(msg->wparam), msg->lparam, &text, &dead)) {
            uint32_t char_message = dead ? (sys ? PF_WM_SYSDEADCHAR : PF_WM_DEADCHAR) : (sys ? PF_WM_SYSCHAR : PF_WM_CHAR);
            // One message for each UTF-16 unit, so a character outside the basic plane arrives as
            // two.
            for (char16_t c : text) post(msg->hwnd, char_message, c, msg->lparam, true);
            return true;
        }
        char16_t c = g_key_to_char.load()(uint32_t(msg->wparam), msg->lparam);
        if (c != 0) post(msg->hwnd, m == PF_WM_KEYDOWN ? PF_WM_CHAR : PF_WM_SYSCHAR, c, msg->lparam, true);
    }
    return true;
}

uint32_t pf_get_message_time() { return current_queue()->msg_time; }

uint32_t pf_get_message_pos() {
    PfPoint p = current_queue()->msg_pos;
    // Packs the low 16 bits of each coordinate, x in the lower half. Negative values keep their
    // 16-bit form: x = -1 and y = 5 give 0x0005FFFF.
    return uint32_t(uint16_t(p.x)) | (uint32_t(uint16_t(p.y)) << 16);
}

// Returns the function used before; null brings back the US layout.
PfKeyToCharFn pf_key_to_char_set(PfKeyToCharFn fn) { return g_key_to_char.exchange(fn ? fn : us_layout); }

// Replaces where us_layout reads Shift, Ctrl, Alt and the lock keys from; null returns to the real
// key state.
PfKeyStateFn pf_translate_key_state_set(PfKeyStateFn fn) { return g_key_state.exchange(fn ? fn : pf_get_key_state); }

}  // namespace kx
