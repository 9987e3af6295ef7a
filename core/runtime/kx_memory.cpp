#include "core/runtime/kx_memory.h"

#include "core/containers/kx_hash_table.h"

#include "platform/runtime/pf_alloc.h"
#include "platform/runtime/pf_fatal.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

namespace kx {

namespace {

constexpr int k_tries = 100;
constexpr int k_pass_limit = 50000;

// One walk of the registry in progress: the bucket it calls next. A removal
// during the walk moves the cursor past the removed bucket, so that no
// releaser is skipped or called twice.
struct WalkCursor {
    Bucket<bool, void*>* next;
    WalkCursor* outer;
};

// The set of live releasers, keyed by address; its insertion order is the
// registration order. Its lock is recursive: a releaser called by a pass
// may allocate (and so start another pass) or unregister itself or others.
struct Registry {
    std::recursive_mutex lock;
    HashTable<bool, void*> table;
    WalkCursor* walks = nullptr;
    // The chains given up by low_memory_registry_clear: kept reachable,
    // never freed.
    void* abandoned = nullptr;

    Registry() { table.init(63); }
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

size_t request_size(int size) { return size < 1 ? 1 : static_cast<size_t>(size); }

} // namespace

LowMemoryReleaser::LowMemoryReleaser() { low_memory_register(this); }

LowMemoryReleaser::~LowMemoryReleaser() { low_memory_unregister(this); }

bool LowMemoryReleaser::release() { return false; }

void low_memory_register(LowMemoryReleaser* releaser)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // After the registry was cleared there is no chain to add to.
    const int before = r.table.count;
    Bucket<bool, void*>* b = r.table.find_or_insert(releaser);
    // A walk that has reached the end goes on with a releaser registered
    // while it runs.
    if (b && r.table.count != before)
        for (WalkCursor* w = r.walks; w; w = w->outer)
            if (!w->next)
                w->next = b;
}

bool low_memory_unregister(LowMemoryReleaser* releaser)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Bucket<bool, void*>* b = r.table.find(releaser);
    if (!b)
        return false;
    for (WalkCursor* w = r.walks; w; w = w->outer)
        if (w->next == b)
            w->next = b->next;
    return r.table.remove_bucket(b);
}

void low_memory_registry_clear()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Forgets every entry at once, freeing nothing: no chain, no order.
    if (r.table.buckets.data)
        r.abandoned = r.table.buckets.data;
    r.table.buckets.init();
    r.table.oldest = nullptr;
    r.table.newest = nullptr;
    for (WalkCursor* w = r.walks; w; w = w->outer)
        w->next = nullptr;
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
    WalkCursor cursor{r.table.first_bucket(), r.walks};
    r.walks = &cursor;
    bool freed = false;
    try {
        while (Bucket<bool, void*>* b = cursor.next) {
            cursor.next = b->next;
            if (static_cast<LowMemoryReleaser*>(b->key)->release())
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

} // namespace kx
