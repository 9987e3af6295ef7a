// The clipboard on X: while the backend runs, the clipboard's content
// lives in the CLIPBOARD selection. What the program places is ours to
// serve (the selection is taken as soon as it empties or places data);
// when another program owns it, its targets are the formats on offer and
// their data is read on demand. XFixes tells of each change of owner,
// which reaches the clipboard's listeners as WM_CLIPBOARDUPDATE.
//
// Threads: the clipboard calls the store under its own lock on the
// program's threads; the X thread serves requests from the store's
// content under the store's lock and never waits for the clipboard's. A
// change of owner reaches the clipboard through a thread of its own, as
// the X thread must not wait for a clipboard call that may itself be
// waiting for the X thread (a read from another program).

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/pf_global.h"
#include "platform/threads/pf_helper_thread.h"
#include "platform/win/pf_win_clipboard.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_x11_internal.h"
#include "platform/win/pf_win_x11_selection_internal.h"

namespace kx::win::x11 {

namespace {

// How long a read from another program may go without progress.
constexpr int k_read_idle_ms = 3000;

// The rank of a format among those that give the same targets: Unicode
// text before 8-bit, a DIB before a bitmap.
int rank(uint32_t f) {
    switch (f) {
        case PF_CF_UNICODETEXT: case PF_CF_DIB: return 0;
        case PF_CF_TEXT: case PF_CF_DIBV5: return 1;
        default: return 2;
    }
}

class X11Store final : public PfClipboardStore {
public:
    // --- The clipboard's side (its lock held) ---

    void clear() override {
        std::lock_guard<std::mutex> guard(m_);
        free_entries_locked();
        foreign_ = false;
        take_locked();
    }

    void put(uint32_t format, HANDLE data) override {
        std::string bytes = format == PF_CF_BITMAP ? format_bytes(format, data) : std::string();
        std::lock_guard<std::mutex> guard(m_);
        if (foreign_) {
            // What was read from the other program stays, as placed data.
            foreign_ = false;
            take_locked();
        } else if (!owned_ && pending_takes_ == 0) {
            take_locked();
        }
        for (Entry& e : entries_)
            if (e.format == format) {
                if (e.data != data) pf_clipboard_data_free(format, e.data);
                e.data = data;
                e.bytes = std::move(bytes);
                e.bytes_read = format == PF_CF_BITMAP;
                return;
            }
        entries_.push_back({format, data, std::move(bytes), format == PF_CF_BITMAP});
    }

    HANDLE get(uint32_t format) override {
        std::unique_lock<std::mutex> lk(m_);
        for (const Entry& e : entries_)
            if (e.format == format) return e.data;
        if (!foreign_) return 0;
        targets_ensure(lk);
        std::string target;
        for (auto& [f, t] : foreign_formats_)
            if (f == format) target = t;
        if (target.empty()) return 0;
        const uint64_t gen = gen_;
        lk.unlock();
        std::string bytes, data;
        const bool read = selection_fetch(atom("CLIPBOARD"), target, CurrentTime, &bytes, nullptr, k_read_idle_ms) &&
                          format_from_target(format, target, bytes, &data);
        lk.lock();
        if (!read || gen != gen_ || !foreign_) return 0;
        for (const Entry& e : entries_)
            if (e.format == format) return e.data;
        pf_global* block = pf_global_alloc(data.size());
        if (!block) return 0;
        std::memcpy(pf_global_lock(block), data.data(), data.size());
        (void)pf_global_unlock(block);
        entries_.push_back({format, HANDLE(block), std::string(), false});
        return HANDLE(block);
    }

    size_t count() override {
        std::unique_lock<std::mutex> lk(m_);
        if (!foreign_) return entries_.size();
        targets_ensure(lk);
        return foreign_formats_.size();
    }

    uint32_t format_at(size_t i) override {
        std::unique_lock<std::mutex> lk(m_);
        if (!foreign_) return i < entries_.size() ? entries_[i].format : 0;
        targets_ensure(lk);
        return i < foreign_formats_.size() ? foreign_formats_[i].first : 0;
    }

    // --- The backend's side ---

    // The backend starts: whatever another program holds is on offer.
    void start() {
        std::lock_guard<std::mutex> guard(m_);
        free_entries_locked();
        foreign_ = true;
        targets_known_ = false;
        owned_ = false;
        pending_takes_ = 0;
        ++gen_;
    }

    // The backend stops: the content goes (the clipboard goes back to its
    // own store).
    void stop() {
        std::lock_guard<std::mutex> guard(m_);
        free_entries_locked();
        foreign_ = false;
        owned_ = false;
        pending_takes_ = 0;
        ++gen_;
    }

    // X thread: another client took the selection at time t (XFixes, or
    // SelectionClear without it). Answers the generation a change notice
    // carries, or 0 when the notice is of no change.
    uint64_t taken_by_other(Time t) {
        std::lock_guard<std::mutex> guard(m_);
        if (pending_takes_ > 0) return 0;  // ours again in a moment
        if (owned_ && t != CurrentTime && t < own_time_) return 0;
        owned_ = false;
        taken_gen_ = gen_;
        return gen_;
    }

    // The clipboard's lock held, no thread has it open: the content
    // becomes the other program's, unless ours changed since.
    void apply(uint64_t gen) {
        std::lock_guard<std::mutex> guard(m_);
        if (gen != gen_ || owned_ || pending_takes_ > 0) return;
        free_entries_locked();
        foreign_ = true;
        targets_known_ = false;
        foreign_formats_.clear();
        taken_gen_ = 0;
        ++gen_;
    }

    // The notice of another owner goes through the notifier's thread; a
    // read that comes first (a paste whose key followed the other
    // program's copy) takes the change in itself. The notice's own apply
    // then finds nothing left to do.
    void outside_change_settle() override {
        uint64_t gen;
        {
            std::lock_guard<std::mutex> guard(m_);
            gen = taken_gen_;
        }
        if (gen != 0) apply(gen);
    }

private:
    struct Entry {
        uint32_t format;
        HANDLE data;
        std::string bytes;  // the data as bytes, once read
        bool bytes_read;
    };

    void free_entries_locked() {
        for (const Entry& e : entries_) pf_clipboard_data_free(e.format, e.data);
        entries_.clear();
        foreign_formats_.clear();
        targets_known_ = false;
        ++gen_;
    }

    // Takes the selection for what the program places.
    void take_locked() {
        ++pending_takes_;
        taken_gen_ = 0;
        ++gen_;
        post([this] {
            SelectionSource source;
            source.targets = [this] { return targets_offered(); };
            source.convert = [this](const std::string& target, std::string* out) { return convert(target, out); };
            source.lost = [this] { lost(); };
            Time when = CurrentTime;
            const bool owned = selection_own(atom("CLIPBOARD"), std::move(source), &when);
            std::lock_guard<std::mutex> guard(m_);
            if (pending_takes_ > 0) --pending_takes_;
            owned_ = owned;
            if (owned) own_time_ = when;
        });
    }

    // X thread: the targets of the placed formats.
    std::vector<std::string> targets_offered() {
        std::lock_guard<std::mutex> guard(m_);
        std::vector<std::string> out;
        if (foreign_) return out;
        for (const Entry& e : entries_)
            for (const std::string& t : targets_of_format(e.format))
                if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
        return out;
    }

    // X thread: a target's bytes from the best placed format that gives it.
    bool convert(const std::string& target, std::string* out) {
        std::lock_guard<std::mutex> guard(m_);
        if (foreign_) return false;
        Entry* best = nullptr;
        for (Entry& e : entries_) {
            const std::vector<std::string> targets = targets_of_format(e.format);
            if (std::find(targets.begin(), targets.end(), target) == targets.end()) continue;
            if (!best || rank(e.format) < rank(best->format)) best = &e;
        }
        if (!best) return false;
        if (!best->bytes_read) {
            best->bytes = format_bytes(best->format, best->data);
            best->bytes_read = true;
        }
        return target_from_format(target, best->format, best->bytes, out);
    }

    void lost();

    // The other program's targets, read once per owner.
    void targets_ensure(std::unique_lock<std::mutex>& lk) {
        if (targets_known_) return;
        const uint64_t gen = gen_;
        lk.unlock();
        std::vector<std::string> names;
        const bool read =
            selection_fetch(atom("CLIPBOARD"), "TARGETS", CurrentTime, nullptr, &names, k_read_idle_ms);
        lk.lock();
        if (gen != gen_ || !foreign_) return;
        targets_known_ = true;
        foreign_formats_ = read ? formats_of_targets(names) : std::vector<std::pair<uint32_t, std::string>>();
    }

    std::mutex m_;
    std::vector<Entry> entries_;  // placed, or read from the other program
    bool foreign_ = false;        // another program's content
    bool targets_known_ = false;
    std::vector<std::pair<uint32_t, std::string>> foreign_formats_;
    bool owned_ = false;
    int pending_takes_ = 0;  // posted to the X thread, not yet run
    Time own_time_ = CurrentTime;
    uint64_t gen_ = 1;        // moves with every change of the content
    uint64_t taken_gen_ = 0;  // another owner's, not yet applied
};

// The thread that tells the clipboard of changes by other programs.
struct Notifier {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<uint64_t> changes;
    bool stopping = false;
    std::thread thread;
};

X11Store& store() {
    static X11Store* s = new X11Store;  // the clipboard may still point at it at exit
    return *s;
}

Notifier& notifier() {
    static Notifier* n = new Notifier;
    return *n;
}

PfClipboardStore* g_previous = nullptr;

void notify(uint64_t gen) {
    if (gen == 0) return;
    Notifier& n = notifier();
    std::lock_guard<std::mutex> guard(n.lock);
    n.changes.push_back(gen);
    n.wake.notify_all();
}

void notifier_run() {
    Notifier& n = notifier();
    std::unique_lock<std::mutex> lk(n.lock);
    for (;;) {
        n.wake.wait(lk, [&] { return n.stopping || !n.changes.empty(); });
        if (n.stopping) return;
        const uint64_t gen = n.changes.front();
        n.changes.pop_front();
        lk.unlock();
        clipboard_outside_change([gen] { store().apply(gen); });
        lk.lock();
    }
}

void X11Store::lost() {
    // With XFixes, its notice of the new owner does the rest.
    if (xfixes_event_base() < 0) notify(taken_by_other(CurrentTime));
}

void component_start() {
    selection_start();
    Display* d = display();
    // Names the store asks for from other threads, interned now so that
    // those never wait for this thread.
    for (const char* name : {"CLIPBOARD", "TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                             "text/plain", "text/html", "text/rtf", "application/rtf", "text/csv", "image/png",
                             "image/bmp", "text/uri-list", "INCR", "TIMESTAMP", "MULTIPLE"})
        (void)atom(name);
    for (int i = 0; i < 64; ++i) (void)atom(("_KX_SELECTION_" + std::to_string(i)).c_str());
    if (xfixes_event_base() >= 0) {
        int major = 5, minor = 0;
        XFixesQueryVersion(d, &major, &minor);
        XFixesSelectSelectionInput(d, selection_window(), atom("CLIPBOARD"),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        event_handler_add(xfixes_event_base() + XFixesSelectionNotify, [](XEvent& ev) {
            auto& s = reinterpret_cast<XFixesSelectionNotifyEvent&>(ev);
            if (s.window != selection_window() || s.selection != atom("CLIPBOARD")) return false;
            if (s.owner != selection_window()) notify(store().taken_by_other(s.selection_timestamp));
            return true;
        });
    }
    store().start();
    Notifier& n = notifier();
    {
        std::lock_guard<std::mutex> guard(n.lock);
        n.stopping = false;
        n.changes.clear();
    }
    n.thread = pf_helper_thread("kx-clipboard", notifier_run);
    g_previous = pf_clipboard_store_set(&store());
}

void component_stop() {
    Notifier& n = notifier();
    {
        std::lock_guard<std::mutex> guard(n.lock);
        n.stopping = true;
        n.wake.notify_all();
    }
    // Reads from other programs end now, so that the clipboard's lock is
    // free for the store's removal.
    selection_stop();
    if (n.thread.joinable()) n.thread.join();
    (void)pf_clipboard_store_set(g_previous);
    store().stop();
}

}  // namespace

void clipboard_component_register() { component_add(Component{component_start, nullptr, nullptr, component_stop}); }

}  // namespace kx::win::x11
