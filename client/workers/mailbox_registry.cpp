/*
 * Keeps the addresses of live mailboxes in one growing array, searched from end to end under a
 * lock. An address carried by a job is compared with these entries before anything is read through
 * it.
 */
#include "client/workers/mailbox_registry.h"

#include "client/mailbox.h"
#include "core/runtime/kx_never_destroyed.h"
#include "core/threads/kx_thread_lock.h"

namespace ostrel {

namespace {

// A handful of mailboxes: a plain list searched under the lock.
struct Registry {
    kx::CriticalSection lock;
    const Mailbox** items = nullptr;
    int count = 0;
    int capacity = 0;
};

// Used from constructors of globals and after main: never destroyed.
constinit kx::NeverDestroyed<Registry> registry_storage;

int find(const Registry& r, const void* p)
{
    for (int i = 0; i < r.count; ++i)
        if (r.items[i] == p)
            return i;
    return -1;
}

} // namespace

void mailbox_register(const Mailbox* mailbox)
{
    if (!mailbox)
        return;
    Registry& r = registry_storage.get();
    kx::CriticalSectionGuard guard(r.lock);
    // A mailbox registered twice keeps one entry, so one unregister removes it.
    if (find(r, mailbox) >= 0)
        return;
    if (r.count == r.capacity) {
        // Room grows 16, 32, 64; the pointers are copied before the old array is freed.
        const int capacity = r.capacity ? r.capacity * 2 : 16;
        auto** items = new const Mailbox*[static_cast<size_t>(capacity)];
        for (int i = 0; i < r.count; ++i)
            items[i] = r.items[i];
        delete[] r.items;
        r.items = items;
        r.capacity = capacity;
    }
    r.items[r.count++] = mailbox;
}

void mailbox_unregister(const Mailbox* mailbox)
{
    Registry& r = registry_storage.get();
    kx::CriticalSectionGuard guard(r.lock);
    const int i = find(r, mailbox);
    if (i < 0)
        return;
    // The last entry fills the hole, so the list keeps no order; removing the last entry merely
    // lowers the count.
    r.items[i] = r.items[--r.count];
}

bool mailbox_is_valid(const void* p)
{
    if (!p)
        return false;
    Registry& r = registry_storage.get();
    kx::CriticalSectionGuard guard(r.lock);
    // The order matters: the tag is read through p, so find must have matched the address first.
    return find(r, p) >= 0 && static_cast<const Mailbox*>(p)->tag == MAILBOX_TAG;
}

Mailbox* mailbox_from_word(intptr_t word)
{
    void* p = reinterpret_cast<void*>(word);
    return mailbox_is_valid(p) ? static_cast<Mailbox*>(p) : nullptr;
}

} // namespace ostrel
