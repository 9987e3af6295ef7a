#include "window/kx_live_objects.h"

#include "core/runtime/kx_never_destroyed.h"

#include <mutex>
#include <unordered_map>

namespace kx {

namespace {

struct LiveKey {
    const void* object;
    uint32_t kind;
    bool operator==(const LiveKey& other) const = default;
};

struct LiveKeyHash {
    size_t operator()(const LiveKey& k) const
    {
        return std::hash<const void*>()(k.object) ^ (static_cast<size_t>(k.kind) * 0x9E3779B97F4A7C15ull);
    }
};

struct Registry {
    std::mutex lock;
    std::unordered_map<LiveKey, uint64_t, LiveKeyHash> objects;
    uint64_t next_serial = 1;
};

// Global device contexts are made during static initialisation and may be
// destroyed after other statics, so the registry is never destroyed.
Registry& registry()
{
    static NeverDestroyed<Registry> r;
    return r.get();
}

} // namespace

uint64_t live_object_add(const void* object, LiveKind kind)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const uint64_t serial = r.next_serial++;
    r.objects[LiveKey{object, kind}] = serial;
    return serial;
}

void live_object_remove(const void* object, LiveKind kind)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.objects.erase(LiveKey{object, kind});
}

bool live_object_is(const void* object, LiveKind kind) { return live_object_serial(object, kind) != 0; }

uint64_t live_object_serial(const void* object, LiveKind kind)
{
    if (!object)
        return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.objects.find(LiveKey{object, kind});
    return it == r.objects.end() ? 0 : it->second;
}

int live_object_count(LiveKind kind)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    int n = 0;
    for (const auto& entry : r.objects)
        if (entry.first.kind == kind)
            ++n;
    return n;
}

} // namespace kx
