#pragma once
// The small records the mass-mail engine keeps its working state in: the
// throttles, the worker slots and their results, the follow-up messages,
// the statistics per recipient domain, the image sizes and the samples of
// the performance report.
//
// The records that hold a lock (the throttles and the worker slots) cannot
// be copied; their containers make them in place and never move them, so
// a worker may keep a pointer to its slot or throttle while others are
// added.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"
#include "core/values/kx_geometry.h"
#include "massmail/massmail_worker_slot.h"
#include "net/kx_smtp_ssl.h"
#include "system/time/kx_rate_limit.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>

namespace kx {
class Email;
}

namespace ostrel {

using kx::Email;
using kx::HashTable;
using kx::String;

class SendOperation;

// A throttle that several workers share: every rule operation runs under
// its own lock.
using ThrottleTS = kx::RateLimitLocked;

// An automatic or configured domain throttle.
class DomainThrottle : public ThrottleTS {
public:
    // Workers that hold an automatic throttle now; atomic.
    std::atomic<int32_t> users{0};
    // Tick of the engine's last look-up of a numbered throttle; written
    // under the engine's throttle-table lock.
    uint32_t last_used = 0;
};

// Throttles by key, in insertion order, made in place and never moved.
template <class T, class K>
class ThrottleTable {
public:
    struct Entry {
        explicit Entry(const K& k) : key(k) {}
        K key;
        T throttle;
    };

    ThrottleTable() = default;
    ThrottleTable(const ThrottleTable&) = delete;
    ThrottleTable& operator=(const ThrottleTable&) = delete;

    int count() const { return static_cast<int>(entries_.size()); }
    T* find(const K& key) const
    {
        Entry* const* e = index_.find_value(key);
        return e ? &(*e)->throttle : nullptr;
    }
    // The key's throttle, made (a new rule, mode 0) when missing; added
    // reports which.
    T* find_or_add(const K& key, bool& added)
    {
        added = false;
        if (T* t = find(key))
            return t;
        if (index_.buckets.count < 1)
            index_.init(16);
        entries_.emplace_back(key);
        Entry* e = &entries_.back();
        (void)index_.set(key, e);
        added = true;
        return &e->throttle;
    }
    // Oldest first.
    Entry* oldest() { return entries_.empty() ? nullptr : &entries_.front(); }
    void remove_oldest()
    {
        if (entries_.empty())
            return;
        (void)index_.remove_key(entries_.front().key);
        entries_.pop_front();
    }
    void clear()
    {
        index_.clear();
        entries_.clear();
    }

private:
    std::list<Entry> entries_;
    HashTable<Entry*, K> index_;
};

// An automatic throttle nobody holds and whose rule lets an item go now.
inline bool domain_throttle_idle(DomainThrottle& t) { return t.users.load() == 0 && t.is_open(); }
// Milliseconds a numbered throttle must have gone unused before it goes.
constexpr uint32_t numbered_throttle_idle_ms = 180000;
// Removes, oldest first, the numbered throttles handed out from
// first_free_number on that are idle and unused for 180,000 ms at `now`;
// stops at the first that is not. The number removed.
int numbered_throttles_purge(ThrottleTable<DomainThrottle, int>& table, int first_free_number, uint32_t now);
// Removes, oldest first, the per-domain throttles while they are idle.
int domain_throttles_purge(ThrottleTable<DomainThrottle, String>& table);

// One follow-up message: sent when `days` have passed since the
// recipient's follow-up date. Copyable.
struct FollowupMessage {
    int32_t days = 0;
    String name;
    String subject; // empty: the operation's subject
    String text_body;
    String text_body_alternative;
    String html_body;
    String html_body_alternative;
};

// One worker slot: its thread (WorkerSlot), its own SMTP connection and the
// message it works on. The fields beside the state are written before the
// slot is assigned and read by its worker afterwards.
class EmailJob : public WorkerSlot {
public:
    EmailJob() = default;
    ~EmailJob() override;

    Email* email = nullptr; // not owned
    SendOperation* operation = nullptr;
    int32_t connection_messages = 0;
    kx::SMTP_SSL_Connection connection;
    uint32_t throttle_ms = 0;
    bool reconfigure = false;

    // Idle to assigned with the message and its number; false (nothing
    // changed) when the slot is not idle.
    bool assign(Email* message, int32_t number);

    // Files the message into the operation's write_to_directory as the next
    // numbered file (the folder's "QMFW.INI" or write_to_directory_ini
    // holds the number and the file's form); path receives the file's
    // path. Every recipient's outcome flag gets the result.
    bool file_to_directory(const char* recipient, bool test_copy, String& path);
    // Sends the message over SMTP (or simulates it): false on a failure,
    // an abort or a broken-off wait.
    bool send_smtp(const char* recipient, bool test_copy);
    // Closes the connection (QUIT) and moves it to its next server.
    void disconnect();
    // Waits until the rule lets a message go, with the connection closed
    // meanwhile; false when the front end asked to stop. True at once for
    // a null rule.
    bool throttle_wait(ThrottleTS* rule, const char* status);
    // The waits before a message goes: its own earliest send time, the
    // throttle of the recipient's domain, the operation's pulse; false when
    // one was broken off.
    bool wait_before_send(const char* recipient);
    // Adds a held message to the operation's throttle totals.
    void throttle_stats_add();

protected:
    // The operation sends the message (SendOperation::job_send).
    void send_one() override;
    // Wakes the operation's thread if it waits for a free worker.
    void work_done() override;
    // The operation's worker_finished callback with the slot's index.
    void worker_finished() override;
};

// The Internet-connection watch, shared by every operation of the process:
// the hand-out sets the flag and counts outages; workers read both.
struct ConnectionWatch {
    static inline std::atomic<bool> outage{false};
    static inline std::atomic<uint64_t> outages{0};
};

// The worker slots of an operation's pass.
class EmailJobs : public WorkerPool {
public:
    SendOperation* operation = nullptr;
    EmailJob& operator[](size_t i) const { return static_cast<EmailJob&>(*slots[i]); }

protected:
    std::unique_ptr<WorkerSlot> slot_make() override;
    void slot_prepare(WorkerSlot& slot, bool fresh) override;
    void start_failed(int32_t remaining) override;
};

// The kinds of a result entry.
enum SendResultKind : int32_t {
    RESULT_MESSAGE = 0,
    RESULT_ABORT_ALL = 1,
    RESULT_ABANDON_ONE = 2,
};

// One entry of the result queue from the workers to the operation.
struct SendResult {
    int32_t kind = RESULT_MESSAGE;
    int32_t worker = 0;       // kind 2: the worker number
    Email* email = nullptr;   // kind 0
    bool success = false;     // kind 0: the message reached its recipients
    bool test_copy = false;   // kind 0: it went to the test addresses
    bool server_flag = false; // kind 0: from the worker's choice of server
    String text;              // kind 0: the result or error text
};

// Delivery statistics of one recipient domain.
struct HostStats {
    HostStats();
    int32_t rejections = 0;
    int32_t successes = 0;
    int32_t failures = 0;
    // Failures by their text, trimmed on the right.
    HashTable<int, String> failure_texts;
};
constexpr int HOST_REJECTIONS = 0;
constexpr int HOST_SUCCESSES = 1;
constexpr int HOST_FAILURES = 2;
// Adds one to counter `index` of the domain's record (made when missing;
// the domain in ASCII lower case) and returns the record; a failure text,
// trimmed on the right, is counted too unless it is then empty. Null for
// an empty domain.
HostStats* host_stats_count(HashTable<HostStats, String>& table, const String& domain, int index,
                            const char* failure_text);

// Image sizes by image name (trimmed, ASCII lower case).
using ImageSizeTable = HashTable<kx::Size, String>;
// Notes the size found in an img tag under its image name, then completes
// the tag's width and height of 0 or less from the stored size, and stores
// a positive tag value where the stored one is 0 or less. False (nothing
// done) for a blank name.
bool image_size_note(ImageSizeTable& table, const String& name, int& width, int& height);

// The two series of the performance report: failed and sent messages per
// sampling interval, by sample number.
class PerformanceSamples {
public:
    static constexpr int max_catch_up = 5000;

    HashTable<double, double> failures;
    HashTable<double, double> sent;
    uint32_t interval_ms = 0; // 0: no sampling
    uint32_t sample_start = 0;
    int32_t sample_number = 0;
    int32_t sample_failures = 0;
    int32_t sample_sent = 0;

    void start(uint32_t now, uint32_t interval);
    // Closes every interval that has passed by `now` (at most 5,000 in one
    // call); the final call of a run also stores the partial sample.
    void tick(uint32_t now, bool final);

private:
    void store();
};

} // namespace ostrel
