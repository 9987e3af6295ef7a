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

bool GlobFile::create_file(const char* path)
{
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
    File::close();
    return false;
}

int GlobFile::file_open(const char* path)
{
    if (File::open(path, FILE_OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return GLOB_HEAP_OPEN_FAILED;
    if (!heap_header_read()) {
        File::close();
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
    if (!seek_to(0))
        return false;
    uint8_t b[GLOB_HEAP_HEADER_SIZE];
    b[0] = static_cast<uint8_t>(heap.magic);
    b[1] = static_cast<uint8_t>(heap.magic >> 8);
    put_i32(b + 2, heap.first);
    put_i32(b + 6, heap.last);
    return write(b, sizeof b);
}

bool GlobFile::block_header_read(GlobBlockHeader& h, int pos)
{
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
    h.state = b[0];
    h.size = get_i32(b + 1);
    h.capacity = get_i32(b + 5);
    h.next = get_i32(b + 9);
    h.previous = get_i32(b + 13);
    if (h.state != GLOB_BLOCK_USED && h.state != GLOB_BLOCK_FREE)
        return false;
    if (h.size < 0 || h.capacity < h.size || h.previous < 0 || h.previous >= pos)
        return false;
    // A chain that does not move forward inside the file would never end.
    if (h.next != 0 && (h.next <= pos || static_cast<int64_t>(h.next) >= size64()))
        return false;
    return true;
}

bool GlobFile::block_header_read_used(GlobBlockHeader& h, int pos)
{
    return block_header_read(h, pos) && glob_block_is_used(h);
}

bool GlobFile::block_header_write(const GlobBlockHeader& h, int pos)
{
    if (pos != -1 && !seek_to(pos))
        return false;
    uint8_t b[GLOB_BLOCK_HEADER_SIZE];
    b[0] = h.state;
    put_i32(b + 1, h.size);
    put_i32(b + 5, h.capacity);
    put_i32(b + 9, h.next);
    put_i32(b + 13, h.previous);
    return write(b, sizeof b);
}

namespace {

// Overwrites the state byte of a header that was merged into a neighbour,
// so that it is never taken for a live one.
bool state_byte_clear(GlobFile& f, int pos)
{
    const uint8_t zero = GLOB_BLOCK_MERGED;
    return f.seek_to(pos) && f.write(&zero, 1);
}

} // namespace

int GlobFile::block_alloc(int n)
{
    if (!is_open() || n < 1)
        return 0;
    GlobBlockHeader h;
    int pos;
    if (heap.first <= 0) {
        heap.first = GLOB_HEAP_HEADER_SIZE;
        pos = GLOB_HEAP_HEADER_SIZE;
        h.capacity = n;
    } else {
        pos = heap.first;
        for (;;) {
            if (!block_header_read(h, pos))
                return 0;
            if (!glob_block_is_used(h)) {
                if (h.next <= 0) {
                    h.capacity = n; // the last block grows or shrinks in place
                    break;
                }
                if (h.capacity >= n) {
                    if (h.capacity - n >= GLOB_SPLIT_THRESHOLD) {
                        h.size = n;
                        if (!block_split(h, pos))
                            return 0;
                    }
                    break;
                }
            }
            if (h.next <= 0) {
                // The chain ends at a block in use: the new block follows
                // its used bytes, and its slack is given up.
                const int64_t at = static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE + h.size;
                if (!fits_i32(at + GLOB_BLOCK_HEADER_SIZE + n))
                    return 0;
                h.capacity = h.size;
                h.next = static_cast<int32_t>(at);
                if (!block_header_write(h, pos))
                    return 0;
                h = GlobBlockHeader{};
                h.previous = pos;
                h.capacity = n;
                pos = static_cast<int32_t>(at);
                break;
            }
            pos = h.next;
        }
    }
    if (!fits_i32(static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE + h.capacity))
        return 0;
    h.state = GLOB_BLOCK_USED;
    h.size = n;
    if (!block_header_write(h, pos))
        return 0;
    if (h.next <= 0) {
        heap.last = pos;
        if (!heap_header_write())
            return 0;
    }
    return pos + GLOB_BLOCK_HEADER_SIZE;
}

int GlobFile::block_alloc_write(int n, const void* data)
{
    const int d = block_alloc(n);
    if (d == 0)
        return 0;
    if (data && (!seek_to(d) || !write(data, n)))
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
    if (glob_block_is_used(next)) {
        next.previous = n;
        if (!block_header_write(next, h.next))
            return false;
    } else {
        const int64_t merged = static_cast<int64_t>(f.capacity) + GLOB_BLOCK_HEADER_SIZE + next.capacity;
        if (!fits_i32(merged))
            return false;
        GlobBlockHeader after;
        if (next.next > 0 && !block_header_read(after, next.next))
            return false;
        f.capacity = static_cast<int32_t>(merged);
        f.next = next.next;
        if (!state_byte_clear(*this, h.next))
            return false;
        if (next.next > 0) {
            after.previous = n;
            if (!block_header_write(after, next.next))
                return false;
        } else {
            heap.last = n;
            if (!heap_header_write())
                return false;
        }
    }
    if (!block_header_write(f, n))
        return false;
    h.capacity = h.size;
    h.next = n;
    return true;
}

bool GlobFile::block_free(int d)
{
    if (!is_open() || d <= GLOB_BLOCK_HEADER_SIZE)
        return false;
    const int b = d - GLOB_BLOCK_HEADER_SIZE;
    GlobBlockHeader h;
    if (!block_header_read_used(h, b))
        return false;

    if (h.next > 0) {
        GlobBlockHeader next;
        if (!block_header_read(next, h.next))
            return false;
        if (!glob_block_is_used(next)) {
            const int64_t merged = static_cast<int64_t>(h.capacity) + GLOB_BLOCK_HEADER_SIZE + next.capacity;
            GlobBlockHeader after;
            if (!fits_i32(merged) || (next.next > 0 && !block_header_read(after, next.next)))
                return false;
            if (!state_byte_clear(*this, h.next))
                return false;
            h.capacity = static_cast<int32_t>(merged);
            h.next = next.next;
            if (h.next > 0) {
                after.previous = b;
                if (!block_header_write(after, h.next))
                    return false;
            } else {
                heap.last = b;
                if (!heap_header_write())
                    return false;
            }
        }
    }

    GlobBlockHeader prev;
    if (h.previous > 0 && block_header_read(prev, h.previous) && !glob_block_is_used(prev)) {
        const int64_t merged = static_cast<int64_t>(prev.capacity) + h.capacity + GLOB_BLOCK_HEADER_SIZE;
        GlobBlockHeader after;
        if (fits_i32(merged) && (h.next <= 0 || block_header_read(after, h.next))) {
            prev.capacity = static_cast<int32_t>(merged);
            prev.next = h.next;
            if (!state_byte_clear(*this, b) || !block_header_write(prev, h.previous))
                return false;
            if (h.next > 0) {
                after.previous = h.previous;
                return block_header_write(after, h.next);
            }
            heap.last = h.previous;
            return heap_header_write();
        }
    }

    h.state = GLOB_BLOCK_FREE;
    h.size = 0;
    return block_header_write(h, b);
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
        if (h.capacity - n >= GLOB_SPLIT_THRESHOLD && !block_split(h, pos))
            return 0;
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
        GlobBlockHeader h;
        if (!block_header_read(h, heap.last) || h.next != 0)
            return false;
        if (glob_block_is_used(h)) {
            const int64_t at = static_cast<int64_t>(heap.last) + GLOB_BLOCK_HEADER_SIZE + h.size;
            if (!fits_i32(at + GLOB_BLOCK_HEADER_SIZE))
                return false;
            const int old_last = heap.last;
            h.capacity = h.size;
            h.next = static_cast<int32_t>(at);
            if (!block_header_write(h, old_last))
                return false;
            GlobBlockHeader fresh;
            fresh.state = h.state;
            fresh.previous = old_last;
            if (!block_header_write(fresh, h.next))
                return false;
            heap.last = h.next;
            if (!heap_header_write())
                return false;
        }
    }
    return seek_to(int64_t{heap.last} + GLOB_BLOCK_HEADER_SIZE);
}

int GlobFile::block_append_end()
{
    if (!is_open() || heap.last <= 0)
        return 0;
    const int64_t n = tell() - heap.last - GLOB_BLOCK_HEADER_SIZE;
    if (!fits_i32(n))
        return 0;
    GlobBlockHeader h;
    if (!block_header_read(h, heap.last))
        return 0;
    h.state = GLOB_BLOCK_USED;
    h.size = static_cast<int32_t>(n);
    h.capacity = static_cast<int32_t>(n);
    if (!block_header_write(h, heap.last) || !fits_i32(int64_t{heap.last} + GLOB_BLOCK_HEADER_SIZE))
        return 0;
    return block_relocate(heap.last + GLOB_BLOCK_HEADER_SIZE);
}

// In 64 bits: the first block's offset comes from the file and may be any
// 32-bit value; a seek past the end then fails the read that follows.
int64_t GlobFile::first_data_offset() { return is_open() ? int64_t{heap.first} + GLOB_BLOCK_HEADER_SIZE : 0; }

bool GlobFile::seek_first_data() { return is_open() && seek_to(first_data_offset()); }

} // namespace kx
