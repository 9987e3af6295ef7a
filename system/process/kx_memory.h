#pragma once
// The process's memory: movable global blocks (the form in which clipboard,
// drag-and-drop and sound data go to the system), heap blocks, and reads of
// memory the caller cannot vouch for, which stop where the memory cannot be
// read instead of faulting.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

struct pf_global;
using GlobalBlock = pf_global*;

// A new movable block of size bytes; null when there is no memory (8) or
// the size is negative (87).
GlobalBlock global_alloc(int64_t size);
// The block's address while locked; each lock needs an unlock. Null for a
// null block (6).
void* global_lock(GlobalBlock block);
// False once the block is no longer locked.
bool global_unlock(GlobalBlock block);
// The block whose lock gave the address; null (6) for any other address.
GlobalBlock global_handle(const void* data);
// The size asked for at its allocation; 0 for null.
int64_t global_size(GlobalBlock block);
// A new block holding a copy of the String's bytes; null for an empty
// String or when there is no memory.
GlobalBlock global_from_string(const String& s);
// The block's bytes (all of its size) into out; false, out emptied, when it
// cannot be locked or out cannot hold them.
bool global_to_string(GlobalBlock block, String& out);

// The size of a heap block: a locked global block's own size, else the
// allocator's usable size, which may be more than was asked for. 0 for null.
int64_t heap_block_size(const void* p);
// Gives the heap's free memory back to the system (on low memory).
void memory_compact();

// Every one of the n bytes at p can be read. False for null or n below 1.
bool memory_is_readable(const void* p, int64_t n);
// The 16 bytes at p can be written. False for null. The test reads the
// kernel's map of the process and writes nothing.
bool memory_is_writable(const void* p);
// The number of UTF-16 units before the terminating zero, stopping at
// memory that cannot be read and after 0x100000 units. 0 for null.
int wcstr_length_guarded(const char16_t* p);
// Copies n bytes at p into s; false (s emptied) when any of them cannot be
// read or n is negative.
bool string_set_guarded(String& s, const void* p, int n);

} // namespace kx
