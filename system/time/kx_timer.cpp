/*
 * Runs periodic timers on the installed TimerLoop and routes each expiry to its target. The loop
 * hands a plain function nothing but an id and a tick, so starting a timer enters its id in a
 * table, where the timer procedure looks up the object or function to call. Stopping kills the
 * loop's timer, removes the entry and clears the stored handle, and these three must stay in step.
 */
#include "system/time/kx_timer.h"

#include "core/containers/kx_hash_table.h"
#include "platform/runtime/pf_fatal.h"
#include "system/time/kx_timer_loop.h"

namespace kx {

namespace {

using TimerFunction = void (*)(dummy_TimerHandle*);

constexpr uint32_t k_object_interval = 100;
constexpr uint32_t k_balloon_interval = 200;

// Built on first use and never destroyed: a global TimerObject may be
// destroyed, and stop, after every function-level static is gone.
HashTable<TimerObject*, dummy_TimerHandle*>& object_table()
{
    static auto* table = new HashTable<TimerObject*, dummy_TimerHandle*>;
    return *table;
}

HashTable<TimerFunction, dummy_TimerHandle*>& function_table()
{
    static auto* table = new HashTable<TimerFunction, dummy_TimerHandle*>;
    return *table;
}

dummy_TimerHandle* g_balloon_timer = nullptr;

template <class V>
void table_enter(HashTable<V, dummy_TimerHandle*>& table, dummy_TimerHandle* id, V value)
{
    if (table.buckets.count == 0)
        table.init(8);
    table.set(id, value);
}

void object_timer_proc(dummy_TimerHandle* id, uint32_t tick)
{
    if (fatal_in_progress())
        return;
    // An id without an entry calls nothing. The object pointer is read before the call, so
    // on_timer may stop its own timer and thereby remove the entry.
    if (TimerObject** object = object_table().find_value(id))
        (*object)->on_timer(tick);
}

void function_timer_proc(dummy_TimerHandle* id, uint32_t)
{
    if (fatal_in_progress())
        return;
    if (TimerFunction* fn = function_table().find_value(id))
        (*fn)(id);
}

void timer_kill(dummy_TimerHandle* id)
{
    // With no loop installed there is nothing to kill, but the callers still clear their table
    // entry and handle.
    if (TimerLoop* loop = timer_loop_get())
        loop->timer_kill(id);
}

} // namespace

TimerObject::~TimerObject() { stop(); }

void TimerObject::start()
{
    if (handle && interval == k_object_interval)
        return;
    // A timer running at another period is replaced, not left running.
    stop();
    interval = k_object_interval;
    TimerLoop* loop = timer_loop_get();
    dummy_TimerHandle* id = loop ? loop->timer_post(interval, object_timer_proc) : nullptr;
    // On failure handle is still null from the stop above, so the object counts as stopped and a
    // later start tries again.
    if (!id)
        return;
    handle = id;
    table_enter<TimerObject*>(object_table(), id, this);
}

void TimerObject::stop()
{
    if (!handle)
        return;
    // The handle is cleared last because the kill and the removal both need it. A second stop,
    // such as the destructor's, then returns at once.
    timer_kill(handle);
    object_table().remove_key(handle);
    handle = nullptr;
}

dummy_TimerHandle* balloon_timer_start(void (*routine)(dummy_TimerHandle*))
{
    balloon_timer_stop();
    TimerLoop* loop = timer_loop_get();
    // A null routine makes no timer, yet the previous one has already been stopped by then.
    dummy_TimerHandle* id = loop && routine ? loop->timer_post(k_balloon_interval, function_timer_proc) : nullptr;
    if (!id)
        return nullptr;
    table_enter<TimerFunction>(function_table(), id, routine);
    g_balloon_timer = id;
    return id;
}

void balloon_timer_stop()
{
    if (!g_balloon_timer)
        return;
    timer_kill(g_balloon_timer);
    function_table().remove_key(g_balloon_timer);
    g_balloon_timer = nullptr;
}

} // namespace kx
