#pragma once
// Memory for text and container buffers, with low-memory releasers.
//
// Every buffer the program's own code allocates for text and containers goes
// through mem_realloc or mem_realloc_or_null. A failing allocation does not
// give up at once: between tries the registered LowMemoryReleaser objects are
// asked to give memory back. When nothing more can be freed, mem_realloc
// ends in the "Out Of Memory" report and mem_realloc_or_null returns null.
// The standard allocation operator shares the policy through the new handler.
//
// The registry, the pass counter, the memory-exhausted flag and the advice
// text are process-wide and safe to use from any thread. A release pass may
// run on any thread and calls releasers owned by other threads; a releaser
// may allocate or unregister while it runs.

#include <cstddef>

namespace kx {

// Base of objects that can give memory back. Every instance is registered
// from its base constructor to its destructor. The destructor is not
// virtual: the registry holds the address of this base part. A pass may run
// on any thread, so a releaser that can be destroyed while other threads
// allocate calls low_memory_unregister(this) first in its own destructor:
// the base destructor runs only after the derived part is gone.
class LowMemoryReleaser {
public:
    LowMemoryReleaser();
    ~LowMemoryReleaser();
    LowMemoryReleaser(const LowMemoryReleaser&) = delete;
    LowMemoryReleaser& operator=(const LowMemoryReleaser&) = delete;

    // Frees what the object can spare; true when it freed something.
    virtual bool release();
};

// Resizes block to size bytes (a null block allocates); never returns null.
// The block may be freed with the standard free.
void* mem_realloc(void* block, int size);
// The same with the release pass between tries; null when every try fails,
// and then block is untouched and still the caller's.
void* mem_realloc_or_null(void* block, int size);
// Gives up on an allocation of size bytes: forgets every releaser, calls the
// new handler once, then throws the standard allocation failure.
[[noreturn]] void out_of_memory_raise(int size);

// The process's new handler: 1 (try again) when a release pass freed
// something, otherwise it reports "Out Of Memory" and ends the process.
int out_of_memory_handler(size_t size);
void out_of_memory_handler_install();
using new_handler_fn = int (*)(size_t size);
new_handler_fn set_new_handler_wrap(new_handler_fn handler);

// The "Advice" line of the report. The pointer is stored, not the text.
const char* out_of_memory_advice_get();
void out_of_memory_advice_set(const char* text);
void out_of_memory_advice_default();

// The release pass: calls every registered releaser in registration order;
// true when one of them freed memory.
bool low_memory_release();
// The memory-exhausted flag: set by every pass, cleared only by callers.
bool low_memory_releasing_get();
void low_memory_releasing_set(bool value);

void low_memory_register(LowMemoryReleaser* releaser);
bool low_memory_unregister(LowMemoryReleaser* releaser);
// Forgets every releaser for the rest of the process, freeing nothing.
void low_memory_registry_clear();

} // namespace kx
