// The record store's block heap: first-fit allocation, splitting, growth of
// the last block, freeing with merging of free neighbours and relocation of
// a freshly written block into an earlier hole.
//
// Headers come from files that may be damaged or hostile, so a header is
// taken only when its fields make sense and its chain runs forward inside
// the file (current < next < file size); every walk therefore ends, and no
// length read from the file is used before it is checked against the file's
// size. Positions stay signed 32-bit values on disk; sums are formed in 64
// bits and refused when they leave that range.

#include "files/store/kx_globfile.h"

#include "core/runtime/kx_memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

void put_i32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t get_i32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool fits_i32(int64_t v) { return v >= 0 && v <= INT32_MAX; }

} // namespace

bool glob_block_is_used(const GlobBlockHeader& h) { return h.state != GLOB_BLOCK_FREE; }

bool glob_block_header_decode(const uint8_t* b, int pos, GlobBlockHeader& h)
{
    h.state = b[0];
    h.size = get_i32(b + 1);
    h.capacity = get_i32(b + 5);
    h.next = get_i32(b + 9);
    h.previous = get_i32(b + 13);
    if (h.state != GLOB_BLOCK_USED && h.state != GLOB_BLOCK_FREE)
        return false;
    if (h.size < 0 || h.capacity < h.size || h.previous < 0 || h.previous >= pos)
        return false;
    // A chain that does not move forward would never end.
    return h.next == 0 || h.next > pos;
}

namespace {

// The index of the first element not less than pos in a sorted array.
template <class T, class Key>
int lower_index(const T* a, int count, int32_t pos, Key key)
{
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (key(a[mid]) < pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t entry_pos(const GlobChainEntry& e) { return e.pos; }
int32_t plain_pos(int32_t p) { return p; }

// Room for one more element in a growable array; false when memory runs out.
template <class T>
bool room_for_one(T*& a, int count, int& room)
{
    if (count < room)
        return true;
    const int64_t grown = room < 16 ? 16 : static_cast<int64_t>(room) * 2;
    if (grown * static_cast<int64_t>(sizeof(T)) > INT_MAX)
        return false;
    void* p = mem_realloc_or_null(a, static_cast<int>(grown * static_cast<int64_t>(sizeof(T))));
    if (!p)
        return false;
    a = static_cast<T*>(p);
    room = static_cast<int>(grown);
    return true;
}

bool same_header(const GlobBlockHeader& a, const GlobBlockHeader& b)
{
    return a.state == b.state && a.size == b.size && a.capacity == b.capacity && a.next == b.next &&
           a.previous == b.previous;
}

} // namespace

GlobChainCache::~GlobChainCache()
{
    std::free(entries);
    std::free(free_blocks);
}

void GlobChainCache::drop()
{
    valid = false;
    count = 0;
    free_count = 0;
    free_largest = -1;
}

int32_t GlobChainCache::largest_free()
{
    if (free_largest >= 0 || free_count == 0)
        return free_count == 0 ? -1 : free_largest;
    for (int j = 0; j < free_count; ++j) {
        const int k = find(free_blocks[j]);
        if (k >= 0 && entries[k].h.capacity > free_largest)
            free_largest = entries[k].h.capacity;
    }
    return free_largest;
}

int GlobChainCache::find(int32_t pos) const
{
    const int k = lower_index(entries, count, pos, entry_pos);
    return k < count && entries[k].pos == pos ? k : -1;
}

bool GlobChainCache::note(int32_t pos, const GlobBlockHeader& h)
{
    // Only headers that a read would take; anything else is left to the file.
    if ((h.state != GLOB_BLOCK_USED && h.state != GLOB_BLOCK_FREE) || h.size < 0 || h.capacity < h.size ||
        h.previous < 0 || h.previous >= pos || (h.next != 0 && h.next <= pos)) {
        drop();
        return false;
    }
    int k = lower_index(entries, count, pos, entry_pos);
    if (k == count || entries[k].pos != pos) {
        if (!room_for_one(entries, count, room)) {
            drop();
            return false;
        }
        std::memmove(entries + k + 1, entries + k, static_cast<size_t>(count - k) * sizeof *entries);
        ++count;
        entries[k].pos = pos;
    }
    entries[k].h = h;
    const int f = lower_index(free_blocks, free_count, pos, plain_pos);
    const bool listed = f < free_count && free_blocks[f] == pos;
    if (listed || h.state == GLOB_BLOCK_FREE)
        free_largest = -1; // a free block came, went or changed
    if (h.state == GLOB_BLOCK_FREE && !listed) {
        if (!room_for_one(free_blocks, free_count, free_room)) {
            drop();
            return false;
        }
        std::memmove(free_blocks + f + 1, free_blocks + f, static_cast<size_t>(free_count - f) * sizeof *free_blocks);
        ++free_count;
        free_blocks[f] = pos;
    } else if (h.state != GLOB_BLOCK_FREE && listed) {
        std::memmove(free_blocks + f, free_blocks + f + 1,
                     static_cast<size_t>(free_count - f - 1) * sizeof *free_blocks);
        --free_count;
    }
    return true;
}

void GlobChainCache::forget(int32_t pos)
{
    const int k = find(pos);
    free_largest = -1;
    if (k >= 0) {
        std::memmove(entries + k, entries + k + 1, static_cast<size_t>(count - k - 1) * sizeof *entries);
        --count;
    }
    const int f = lower_index(free_blocks, free_count, pos, plain_pos);
    if (f < free_count && free_blocks[f] == pos) {
        std::memmove(free_blocks + f, free_blocks + f + 1,
                     static_cast<size_t>(free_count - f - 1) * sizeof *free_blocks);
        --free_count;
    }
}

bool GlobFile::create_file(const char* path)
{
    chain.drop();
    if (File::open(path, FILE_CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return false;
    return heap_init();
}

bool GlobFile::heap_init()
{
    heap.magic = GLOB_HEAP_MAGIC;
    heap.first = 0;
    heap.last = 0;
    if (heap_header_write())
        return true;
    // The heap could not even begin: the failed write is the report.
    (void)File::close();
    return false;
}

int GlobFile::file_open(const char* path)
{
    chain.drop();
    if (File::open(path, FILE_OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return GLOB_HEAP_OPEN_FAILED;
    if (!heap_header_read()) {
        // Only read: its close has nothing to report.
        (void)File::close();
        return GLOB_HEAP_BAD_MAGIC;
    }
    return GLOB_HEAP_OPENED;
}

bool GlobFile::heap_header_read()
{
    uint8_t b[GLOB_HEAP_HEADER_SIZE];
    if (!seek_to(0) || !read(b, sizeof b)) {
        heap = GlobHeapHeader{};
        return false;
    }
    heap.magic = static_cast<uint16_t>(b[0] | b[1] << 8);
    heap.first = get_i32(b + 2);
    heap.last = get_i32(b + 6);
    return heap.magic == GLOB_HEAP_MAGIC;
}

bool GlobFile::heap_header_write()
{
    uint8_t b[GLOB_HEAP_HEADER_SIZE];
    b[0] = static_cast<uint8_t>(heap.magic);
    b[1] = static_cast<uint8_t>(heap.magic >> 8);
    put_i32(b + 2, heap.first);
    put_i32(b + 6, heap.last);
    return put_at(0, b, sizeof b);
}

bool GlobFile::block_header_read(GlobBlockHeader& h, int pos)
{
    if (chain.valid && pos > 0) {
        const int k = chain.find(pos);
        if (k >= 0) {
            h = chain.entries[k].h;
            return true;
        }
        chain.drop();
    }
    if (pos == -1) {
        // Block positions are 32-bit in the file; one past them is no block.
        const int64_t here = tell();
        if (!fits_i32(here))
            return false;
        pos = static_cast<int>(here);
    } else {
        if (pos < 1 || !seek_to(pos))
            return false;
    }
    uint8_t b[GLOB_BLOCK_HEADER_SIZE];
    if (pos < 1 || !read(b, sizeof b))
        return false;
    // A chain that leaves the file is damaged.
    return glob_block_header_decode(b, pos, h) && (h.next == 0 || static_cast<int64_t>(h.next) < size64());
}

bool GlobFile::block_header_read_used(GlobBlockHeader& h, int pos)
{
    return block_header_read(h, pos) && glob_block_is_used(h);
}

bool GlobFile::block_header_write(const GlobBlockHeader& h, int pos)
{
    if (chain.valid) {
        // What the file holds already is not written again.
        const int k = pos > 0 ? chain.find(pos) : -1;
        if (k >= 0 && same_header(chain.entries[k].h, h))
            return true;
        if (pos <= 0)
            chain.drop();
    }
    uint8_t b[GLOB_BLOCK_HEADER_SIZE];
    b[0] = h.state;
    put_i32(b + 1, h.size);
    put_i32(b + 5, h.capacity);
    put_i32(b + 9, h.next);
    put_i32(b + 13, h.previous);
    if (!(pos == -1 ? write(b, sizeof b) : put_at(pos, b, sizeof b))) {
        chain.drop();
        return false;
    }
    if (chain.valid)
        (void)chain.note(pos, h); // a failure drops the copy: the file is read again
    return true;
}

namespace {

// Overwrites the state byte of a header that was merged into a neighbour,
// so that it is never taken for a live one.
bool state_byte_clear(GlobFile& f, int pos)
{
    const uint8_t zero = GLOB_BLOCK_MERGED;
    if (!f.put_at(pos, &zero, 1)) {
        f.chain.drop();
        return false;
    }
    f.chain.forget(pos);
    return true;
}

} // namespace

// Every change below is ordered so that the file read at any point between
// two writes (a process killed there, a disk that filled up) still holds a
// forward chain of valid headers from the first block to the last, and
// every block that a record slot or the store header names is whole: a new
// block is written before the header that links it, a link is changed in
// one header write, and what a change leaves behind (a merged header's
// state byte, a previous offset, the heap header's last) is written after
// it. The chain read forward is therefore the truth; previous offsets and
// the heap header's last are hints, written as the format has them but not
// trusted: the predecessor of a block and the last block are found by
// walking the chain.

bool GlobFile::chain_find(int target, int& pos, GlobBlockHeader& h)
{
    pos = 0;
    if (heap.first <= 0)
        return false;
    if (chain.valid && chain.count > 0) {
        const int k = target == 0 ? chain.count : chain.find(target);
        if (k > 0) {
            pos = chain.entries[k - 1].pos;
            h = chain.entries[k - 1].h;
            return true;
        }
        if (k == 0)
            return false;
        chain.drop();
    }
    int at = heap.first;
    for (;;) {
        if (!block_header_read(h, at))
            return false;
        if (target == 0 ? h.next <= 0 : h.next == target) {
            pos = at;
            return true;
        }
        if (h.next <= 0 || (target != 0 && h.next > target))
            return false;
        at = h.next;
    }
}

int GlobFile::block_alloc(int n)
{
    if (!is_open() || n < 1)
        return 0;
    GlobBlockHeader h;
    int pos;
    if (heap.first <= 0) {
        pos = GLOB_HEAP_HEADER_SIZE;
        h.state = GLOB_BLOCK_USED;
        h.size = n;
        h.capacity = n;
        if (!fits_i32(static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE + n) || !block_header_write(h, pos))
            return 0;
        heap.first = pos;
        heap.last = pos;
        return heap_header_write() ? pos + GLOB_BLOCK_HEADER_SIZE : 0;
    }
    pos = heap.first;
    if (chain.valid && chain.count > 0) {
        // The walk passes over every block in use: with the chain in
        // memory it starts at the first free block that it would take, or
        // at the last block when there is none.
        pos = chain.entries[chain.count - 1].pos;
        // No free block but the last can hold it: the walk ends at the last.
        const bool fits_somewhere = chain.largest_free() >= n;
        for (int j = 0; fits_somewhere && j < chain.free_count; ++j) {
            const int k = chain.find(chain.free_blocks[j]);
            if (k >= 0 && (chain.entries[k].h.next <= 0 || chain.entries[k].h.capacity >= n)) {
                pos = chain.entries[k].pos;
                break;
            }
        }
    }
    for (;;) {
        if (!block_header_read(h, pos))
            return 0;
        if (!glob_block_is_used(h)) {
            if (h.next <= 0) {
                // The last block grows or shrinks in place.
                if (!fits_i32(static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE + n))
                    return 0;
                h.state = GLOB_BLOCK_USED;
                h.size = n;
                h.capacity = n;
                if (!block_header_write(h, pos))
                    return 0;
                heap.last = pos;
                return heap_header_write() ? pos + GLOB_BLOCK_HEADER_SIZE : 0;
            }
            if (h.capacity >= n) {
                h.state = GLOB_BLOCK_USED;
                h.size = n;
                if (h.capacity - n >= GLOB_SPLIT_THRESHOLD)
                    return block_split(h, pos) ? pos + GLOB_BLOCK_HEADER_SIZE : 0;
                return block_header_write(h, pos) ? pos + GLOB_BLOCK_HEADER_SIZE : 0;
            }
        }
        if (h.next <= 0)
            break;
        pos = h.next;
    }
    // The chain ends at a block in use: the new block follows its used
    // bytes, and its slack is given up. The new header is written first,
    // then the link to it.
    const int64_t at = static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE + h.size;
    if (!fits_i32(at + GLOB_BLOCK_HEADER_SIZE + n))
        return 0;
    GlobBlockHeader fresh;
    fresh.state = GLOB_BLOCK_USED;
    fresh.size = n;
    fresh.capacity = n;
    fresh.previous = pos;
    if (!block_header_write(fresh, static_cast<int>(at)))
        return 0;
    h.capacity = h.size;
    h.next = static_cast<int32_t>(at);
    if (!block_header_write(h, pos))
        return 0;
    heap.last = h.next;
    return heap_header_write() ? h.next + GLOB_BLOCK_HEADER_SIZE : 0;
}

int GlobFile::block_alloc_write(int n, const void* data)
{
    const int d = block_alloc(n);
    if (d == 0)
        return 0;
    if (data && !put_at(d, data, n))
        return 0;
    return d;
}

bool GlobFile::block_split(GlobBlockHeader& h, int pos)
{
    if (h.next <= 0)
        return false;
    const int64_t at = static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE + h.size;
    const int64_t rest = static_cast<int64_t>(h.capacity) - h.size - GLOB_BLOCK_HEADER_SIZE;
    if (rest < 0 || !fits_i32(at))
        return false;
    const auto n = static_cast<int32_t>(at);
    GlobBlockHeader f;
    f.state = GLOB_BLOCK_FREE;
    f.capacity = static_cast<int32_t>(rest);
    f.next = h.next;
    f.previous = pos;

    GlobBlockHeader next;
    if (!block_header_read(next, h.next))
        return false;
    const bool merge = !glob_block_is_used(next);
    GlobBlockHeader after;
    if (merge) {
        const int64_t merged = static_cast<int64_t>(f.capacity) + GLOB_BLOCK_HEADER_SIZE + next.capacity;
        if (!fits_i32(merged) || (next.next > 0 && !block_header_read(after, next.next)))
            return false;
        f.capacity = static_cast<int32_t>(merged);
        f.next = next.next;
    }
    // The new free block lies in h's own space until h links it, in the
    // one write that also gives h its new size.
    if (!block_header_write(f, n))
        return false;
    const int old_next = h.next;
    h.capacity = h.size;
    h.next = n;
    if (!block_header_write(h, pos))
        return false;
    if (!merge) {
        next.previous = n;
        return block_header_write(next, old_next);
    }
    if (!state_byte_clear(*this, old_next))
        return false;
    if (f.next > 0) {
        after.previous = n;
        return block_header_write(after, f.next);
    }
    heap.last = n;
    return heap_header_write();
}

bool GlobFile::block_free(int d)
{
    if (!is_open() || d <= GLOB_BLOCK_HEADER_SIZE)
        return false;
    const int b = d - GLOB_BLOCK_HEADER_SIZE;
    GlobBlockHeader h;
    if (!block_header_read_used(h, b))
        return false;
    // Only a block of the chain is freed, and its predecessor is the one
    // whose next is this block.
    int p = 0;
    GlobBlockHeader prev;
    if (b != heap.first && !chain_find(b, p, prev))
        return false;

    // The free next neighbour is absorbed.
    bool absorbed = false;
    const int old_next = h.next;
    GlobBlockHeader after;
    if (h.next > 0) {
        GlobBlockHeader next;
        if (!block_header_read(next, h.next))
            return false;
        if (!glob_block_is_used(next)) {
            const int64_t merged = static_cast<int64_t>(h.capacity) + GLOB_BLOCK_HEADER_SIZE + next.capacity;
            if (!fits_i32(merged) || (next.next > 0 && !block_header_read(after, next.next)))
                return false;
            h.capacity = static_cast<int32_t>(merged);
            h.next = next.next;
            absorbed = true;
        }
    }
    if (!absorbed && h.next > 0 && !block_header_read(after, h.next))
        return false;

    // Into a free predecessor: its header takes the whole space in one
    // write; the headers merged away lose their state afterwards.
    if (p > 0 && !glob_block_is_used(prev)) {
        const int64_t merged = static_cast<int64_t>(prev.capacity) + h.capacity + GLOB_BLOCK_HEADER_SIZE;
        if (fits_i32(merged)) {
            prev.capacity = static_cast<int32_t>(merged);
            prev.next = h.next;
            if (!block_header_write(prev, p) || (absorbed && !state_byte_clear(*this, old_next)) ||
                !state_byte_clear(*this, b))
                return false;
            if (h.next > 0) {
                after.previous = p;
                return block_header_write(after, h.next);
            }
            heap.last = p;
            return heap_header_write();
        }
    }

    h.state = GLOB_BLOCK_FREE;
    h.size = 0;
    if (!block_header_write(h, b))
        return false;
    if (!absorbed)
        return true;
    if (!state_byte_clear(*this, old_next))
        return false;
    if (h.next > 0) {
        after.previous = b;
        return block_header_write(after, h.next);
    }
    heap.last = b;
    return heap_header_write();
}

int GlobFile::block_realloc(int d, int n)
{
    if (!is_open() || n < 1)
        return 0;
    if (d < 1)
        return block_alloc(n);
    const int pos = d - GLOB_BLOCK_HEADER_SIZE;
    GlobBlockHeader h;
    if (!block_header_read(h, pos))
        return 0;
    if (!glob_block_is_used(h) || n == h.size)
        return d;
    if (h.next <= 0) {
        if (!fits_i32(static_cast<int64_t>(d) + n))
            return 0;
        h.size = n;
        h.capacity = n;
        return block_header_write(h, pos) ? d : 0;
    }
    if (n <= h.capacity) {
        h.size = n;
        if (h.capacity - n >= GLOB_SPLIT_THRESHOLD)
            return block_split(h, pos) ? d : 0;
        return block_header_write(h, pos) ? d : 0;
    }
    int old_size = 0;
    char* buf = block_read(d, &old_size);
    if (!buf && h.size > 0)
        return 0; // the old bytes could not be read: keep the block
    if (!block_free(d)) {
        std::free(buf);
        return 0;
    }
    const int nd = block_alloc(n);
    bool ok = nd != 0;
    const int keep = old_size < n ? old_size : n;
    if (ok && keep > 0)
        ok = seek_to(nd) && write(buf, keep);
    std::free(buf);
    return ok ? nd : 0;
}

char* GlobFile::block_read(int d, int* size)
{
    if (size)
        *size = 0;
    if (!is_open() || d <= GLOB_BLOCK_HEADER_SIZE)
        return nullptr;
    GlobBlockHeader h;
    if (!block_header_read(h, d - GLOB_BLOCK_HEADER_SIZE) || h.size == 0)
        return nullptr;
    if (static_cast<int64_t>(d) + h.size > size64())
        return nullptr;
    char* buf = static_cast<char*>(mem_realloc_or_null(nullptr, h.size));
    if (!buf)
        return nullptr;
    if (!seek_to(d) || !read(buf, h.size)) {
        std::free(buf);
        return nullptr;
    }
    if (size)
        *size = h.size;
    return buf;
}

int GlobFile::block_relocate(int d)
{
    int n = 0;
    char* buf = block_read(d, &n);
    if (!buf)
        return d;
    if (!block_free(d)) {
        std::free(buf);
        return d;
    }
    const int nd = block_alloc_write(n, buf);
    std::free(buf);
    return nd;
}

bool GlobFile::block_append_begin()
{
    if (!is_open())
        return false;
    if (heap.first <= 0) {
        if (block_alloc(10) == 0)
            return false;
    } else {
        // The last block is the chain's, whatever the heap header says.
        int last = 0;
        GlobBlockHeader h;
        if (!chain_find(0, last, h))
            return false;
        if (glob_block_is_used(h)) {
            // The index keeps the room it was given to grow into.
            const bool keep = index > 0 && last == index - GLOB_BLOCK_HEADER_SIZE && h.capacity > h.size;
            const int64_t at = static_cast<int64_t>(last) + GLOB_BLOCK_HEADER_SIZE + (keep ? h.capacity : h.size);
            if (!fits_i32(at + GLOB_BLOCK_HEADER_SIZE))
                return false;
            // The new header first, then the link to it.
            GlobBlockHeader fresh;
            fresh.state = h.state;
            fresh.previous = last;
            if (!block_header_write(fresh, static_cast<int>(at)))
                return false;
            if (!keep)
                h.capacity = h.size;
            h.next = static_cast<int32_t>(at);
            if (!block_header_write(h, last))
                return false;
            heap.last = h.next;
            if (!heap_header_write())
                return false;
        } else if (heap.last != last) {
            heap.last = last;
            if (!heap_header_write())
                return false;
        }
    }
    return seek_to(int64_t{heap.last} + GLOB_BLOCK_HEADER_SIZE);
}

int GlobFile::block_append_end() { return block_append_close(nullptr, -1); }

int GlobFile::block_append_close(const char* data, int64_t end)
{
    if (!is_open() || heap.last <= 0)
        return 0;
    const int64_t n = (end < 0 ? tell() : end) - heap.last - GLOB_BLOCK_HEADER_SIZE;
    if (!fits_i32(n))
        return 0;
    GlobBlockHeader h;
    if (!block_header_read(h, heap.last) || h.next != 0)
        return 0;
    // The data is all written: the header now takes it in.
    h.state = GLOB_BLOCK_USED;
    h.size = static_cast<int32_t>(n);
    h.capacity = static_cast<int32_t>(n);
    if (!block_header_write(h, heap.last) || !fits_i32(int64_t{heap.last} + GLOB_BLOCK_HEADER_SIZE))
        return 0;
    const int d = heap.last + GLOB_BLOCK_HEADER_SIZE;
    return data ? block_relocate_known(d, data, h.size) : block_relocate(d);
}

int GlobFile::block_relocate_known(int d, const char* data, int n)
{
    if (n < 1)
        return d;
    if (chain.valid) {
        // The last block, after a block in use and with no earlier hole
        // that holds it, would be freed and taken again in its own place:
        // the same bytes, so nothing is written.
        const int pos = d - GLOB_BLOCK_HEADER_SIZE;
        const int k = chain.find(pos);
        if (k >= 0 && chain.entries[k].h.next <= 0 && chain.entries[k].h.size == n &&
            glob_block_is_used(chain.entries[k].h) && (k == 0 || glob_block_is_used(chain.entries[k - 1].h))) {
            if (chain.largest_free() < n)
                return d;
        }
    }
    if (!block_free(d))
        return d;
    return block_alloc_write(n, data);
}

// In 64 bits: the first block's offset comes from the file and may be any
// 32-bit value; a seek past the end then fails the read that follows.
int64_t GlobFile::first_data_offset() { return is_open() ? int64_t{heap.first} + GLOB_BLOCK_HEADER_SIZE : 0; }

bool GlobFile::seek_first_data() { return is_open() && seek_to(first_data_offset()); }

} // namespace kx
