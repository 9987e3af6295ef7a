#include "core/kx_memory.h"

#include "platform/pf_alloc.h"
#include "platform/pf_fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr int k_tries = 100;
constexpr int k_pass_limit = 50000;

// One walk of the registry in progress. A removal during the walk moves the
// cursor back, so that no releaser is skipped or called twice.
struct WalkCursor {
    int next;
    WalkCursor* outer;
};

// The set of live releasers in registration order. Its lock is recursive:
// a releaser called by a pass may allocate (and so start another pass) or
// unregister itself or others.
struct Registry {
    std::recursive_mutex lock;
    LowMemoryReleaser** items = nullptr;
    int count = 0;
    int capacity = 0;
    bool cleared = false;
    WalkCursor* walks = nullptr;
    // Storage given up by low_memory_registry_clear; kept reachable, never freed.
    LowMemoryReleaser** abandoned = nullptr;
};

Registry& registry()
{
    // Built on first use, so releasers constructed by other global objects
    // find it, and never destroyed, so releasers destroyed at exit still can.
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* r = new (storage) Registry;
    return *r;
}

std::atomic<int> g_passes{0};
std::atomic<bool> g_releasing{false};
const char k_default_advice[] = "Make sure the hard drive is not full.";
std::atomic<const char*> g_advice{k_default_advice};

int find_index(const Registry& r, const LowMemoryReleaser* p)
{
    for (int i = 0; i < r.count; ++i)
        if (r.items[i] == p)
            return i;
    return -1;
}

size_t request_size(int size) { return size < 1 ? 1 : static_cast<size_t>(size); }

} // namespace

LowMemoryReleaser::LowMemoryReleaser() { low_memory_register(this); }

LowMemoryReleaser::~LowMemoryReleaser() { low_memory_unregister(this); }

bool LowMemoryReleaser::release() { return false; }

void low_memory_register(LowMemoryReleaser* releaser)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (r.cleared || find_index(r, releaser) >= 0)
        return;
    if (r.count == r.capacity) {
        int capacity = r.capacity ? r.capacity * 2 : 64;
        // The registry's own storage must not start a release pass.
        void* p = std::realloc(r.items, sizeof(LowMemoryReleaser*) * static_cast<size_t>(capacity));
        if (!p)
            return;
        r.items = static_cast<LowMemoryReleaser**>(p);
        r.capacity = capacity;
    }
    r.items[r.count++] = releaser;
}

bool low_memory_unregister(LowMemoryReleaser* releaser)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    int i = find_index(r, releaser);
    if (i < 0)
        return false;
    for (int j = i + 1; j < r.count; ++j)
        r.items[j - 1] = r.items[j];
    --r.count;
    for (WalkCursor* w = r.walks; w; w = w->outer)
        if (i < w->next)
            --w->next;
    return true;
}

void low_memory_registry_clear()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (r.items)
        r.abandoned = r.items;
    r.items = nullptr;
    r.count = 0;
    r.capacity = 0;
    r.cleared = true;
}

bool low_memory_release()
{
    g_releasing.store(true);
    // The counter stops just past the limit, so it can never wrap back.
    int passes = g_passes.load();
    if (passes <= k_pass_limit)
        passes = g_passes.fetch_add(1) + 1;
    if (passes > k_pass_limit)
        return false;

    Registry& r = registry();
    std::lock_guard guard(r.lock);
    WalkCursor cursor{0, r.walks};
    r.walks = &cursor;
    bool freed = false;
    try {
        while (cursor.next < r.count) {
            LowMemoryReleaser* releaser = r.items[cursor.next++];
            if (releaser->release())
                freed = true;
        }
    } catch (...) {
        // A releaser that throws ends the walk; the pass keeps what it had.
    }
    r.walks = cursor.outer;
    return freed;
}

bool low_memory_releasing_get() { return g_releasing.load(); }

void low_memory_releasing_set(bool value) { g_releasing.store(value); }

void* mem_realloc(void* block, int size)
{
    const size_t n = request_size(size);
    for (int t = 0; t < k_tries; ++t) {
        if (void* p = pf_realloc(block, n))
            return p;
        // Before the last call of the handler the registry is emptied, so
        // that call finds nothing to release and reports.
        if (t == k_tries - 1)
            low_memory_registry_clear();
        if (!pf_new_handler_call(n))
            break;
    }
    out_of_memory_raise(size);
}

void* mem_realloc_or_null(void* block, int size)
{
    const size_t n = request_size(size);
    for (int t = 0; t < k_tries; ++t) {
        if (void* p = pf_realloc(block, n))
            return p;
        if (!low_memory_release())
            break;
    }
    return nullptr;
}

void out_of_memory_raise(int size)
{
    low_memory_registry_clear();
    pf_new_handler_call(request_size(size));
    throw BadAllocation();
}

int out_of_memory_handler(size_t size)
{
    if (low_memory_release())
        return 1;
    // Built on the stack: there is no memory to be had. The report carries
    // no raw stack contents, which could hold a password or a key.
    char report[2048];
    std::snprintf(report, sizeof report, "%s.\r\nAdvice: %s\r\nRequested size = %zu (0x%08zX)", "Out Of Memory",
                  out_of_memory_advice_get(), size, size);
    fatal_report(report);
}

new_handler_fn set_new_handler_wrap(new_handler_fn handler) { return pf_new_handler_set(handler); }

void out_of_memory_handler_install()
{
    set_new_handler_wrap(out_of_memory_handler);
    out_of_memory_advice_default();
}

const char* out_of_memory_advice_get() { return g_advice.load(); }

void out_of_memory_advice_set(const char* text) { g_advice.store(text); }

void out_of_memory_advice_default() { g_advice.store(k_default_advice); }
