// The slot arithmetic of both vector forms, independent of the element type.

#include "core/containers/kx_vector.h"

#include "core/runtime/kx_memory.h"
#include "platform/runtime/pf_memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Kept as a signed 64-bit value, so that products with int64_t counts stay signed and wide.
constexpr int64_t k_ptr = sizeof(void*);

// Both factors are widened before the multiplication, so a block of more than INT_MAX bytes still
// gets the right offset. n must not be negative, since the cast would turn it into a huge size.
size_t bytes_of(int64_t n, int s) { return static_cast<size_t>(n) * static_cast<size_t>(s); }

// A block this large asks for huge pages: filling it then costs the kernel
// one fault per huge page instead of one per 4 KiB page, which for tens of
// megabytes outweighs the copying itself.
constexpr int64_t k_huge_block_bytes = int64_t{4} << 20;

// Called on a new block before the values beyond the old contents are written, because the advice
// pays off on pages not yet touched. Its result is ignored: the resize goes on the same way
// whatever the platform answers.
void large_block_advise(void* block, int64_t bytes)
{
    if (bytes >= k_huge_block_bytes)
        (void)pf_memory_huge_pages_advise(block, static_cast<size_t>(bytes));
}

// A scratch block for one element of s bytes.
class Scratch {
public:
    // Elements of up to 64 bytes use the buffer inside the object and cost no allocation; larger
    // ones get a heap block. The destructor tells the two apart by comparing p_ with small_.
    explicit Scratch(int s) : p_(s <= static_cast<int>(sizeof small_) ? small_ : container_realloc(nullptr, s)) {}
    ~Scratch()
    {
        if (p_ != small_)
            std::free(p_);
    }
    // A copy would hold a p_ that points into the other object's buffer or at a heap block freed
    // twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    void* get() const { return p_; }

private:
    alignas(16) unsigned char small_[64];
    void* p_;
};

void swap_bytes(char* a, char* b, int s)
{
    for (int k = 0; k < s; ++k) {
        const char t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Object form: an array of element pointers with free slots at both ends.

void VectorSlots::slots_reserve(int count, int n)
{
    // Elements beyond n would be lost: a block never holds fewer than count.
    clamp_min_int(n, count);
    // A block that is large enough is kept, unless n is above 500 and less than a quarter of the
    // capacity. With capacity 4000, n = 1000 keeps the block, while n = 600 replaces it with one
    // of 900 slots.
    if (capacity >= n && !(n > 500 && n < capacity / 4)) {
        // The block has n slots in all, but not n of them from front on. With capacity 100, front
        // 60 and n = 50 the pointers move to slot 25, which leaves 25 spare slots on either side
        // of the 50.
        if (static_cast<int64_t>(front) + n > capacity) {
            const int f = (capacity - n) / 2;
            std::memmove(items + f, items + front, static_cast<size_t>(count) * k_ptr);
            front = f;
        }
        return;
    }
    // The new block has half of n to spare, shared between the ends: n = 100 gives 150 slots with
    // the first pointer at slot 25.
    const int64_t cap = static_cast<int64_t>(n) + n / 2;
    void** block = static_cast<void**>(container_realloc(nullptr, cap * k_ptr));
    const int f = (n / 2) / 2;
    // An empty vector may have null items, which memcpy must not be given even for zero bytes.
    if (count > 0)
        std::memcpy(block + f, items + front, static_cast<size_t>(count) * k_ptr);
    std::free(items);
    items = block;
    capacity = static_cast<int>(cap);
    front = f;
}

// Ensures one free slot somewhere in the block, at either end, which is what slots_insert builds
// on. Asking for count + 1 makes slots_reserve add half as much again, so a run of insertions
// allocates rarely. At INT_MAX the sum would overflow, hence the check before it.
void VectorSlots::slots_room(int count)
{
    if (count >= capacity) {
        if (count == INT_MAX)
            out_of_memory_raise(INT_MAX);
        slots_reserve(count, count + 1);
    }
}

// Opens a gap at index i, from 0 to count, and returns its address. The slot still holds a stale
// pointer that the caller has to overwrite. At least one slot must be free, so slots_room comes
// first.
void** VectorSlots::slots_insert(int& count, int i)
{
    int back = capacity - front - count;
    // An end without room that the insertion would have to push against
    // with more than half the pointers: centre them first, so that the
    // operations that follow at that end move nothing again for a while.
    if ((back < 1 && i > count / 2) || (front < 1 && i < count / 2)) {
        // With capacity 10, count 6 and front 4 nothing is free at the back; inserting at 5 first
        // moves the pointers to slot 2, leaving two free slots at each end. If only one slot is
        // free, f is 0 and that slot ends up at the back.
        const int f = (capacity - count) / 2;
        std::memmove(items + f, items + front, static_cast<size_t>(count) * k_ptr);
        front = f;
        back = capacity - front - count;
    }
    // Of the sides with room, the one with fewer pointers moves; at either
    // end that is none.
    if (front >= 1 && (back < 1 || i < count - i)) {
        std::memmove(items + front - 1, items + front, static_cast<size_t>(i) * k_ptr);
        --front;
    } else {
        std::memmove(items + front + i + 1, items + front + i, static_cast<size_t>(count - i) * k_ptr);
    }
    ++count;
    return items + front + i;
}

// Removes the n pointers from index a on by moving the shorter remaining side over them. With
// count 10, a = 2 and n = 3, five pointers follow the gap and two precede it, so the two move up
// and front advances by 3. The elements themselves are not freed here.
void VectorSlots::slots_close_gap(int& count, int a, int n)
{
    const int after = count - (a + n);
    if (after > a) {
        std::memmove(items + front + n, items + front, static_cast<size_t>(a) * k_ptr);
        front += n;
    } else {
        std::memmove(items + front + a, items + front + a + n, static_cast<size_t>(after) * k_ptr);
    }
    count -= n;
}

// Frees the pointer array only, not the elements it points to. With capacity back at 0, the next
// slots_room allocates a new block.
void VectorSlots::slots_release(int& count)
{
    std::free(items);
    items = nullptr;
    front = 0;
    capacity = 0;
    count = 0;
}

// Copies the pointers into a new block so that the one at index first, which must lie below count,
// comes first. j wraps to 0 after the last index: count 5 and first 3 give the order 3, 4, 0, 1,
// 2. The old block is read throughout the loop, so it is freed only afterwards.
void VectorSlots::slots_rebuild_rotated(int count, int first)
{
    const int64_t cap = static_cast<int64_t>(count) + count / 2;
    void** block = static_cast<void**>(container_realloc(nullptr, cap * k_ptr));
    const int f = count / 4;
    for (int i = 0, j = first; i < count; ++i, j = j + 1 == count ? 0 : j + 1)
        block[f + i] = items[front + j];
    std::free(items);
    items = block;
    capacity = static_cast<int>(cap);
    front = f;
}

void VectorSlots::slots_reverse(int count)
{
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        void* t = items[front + i];
        items[front + i] = items[front + j];
        items[front + j] = t;
    }
}

// Equal indexes give false like those out of range, since nothing changes.
bool VectorSlots::slots_swap(int count, int i, int j)
{
    if (i < 0 || j < 0 || i >= count || j >= count || i == j)
        return false;
    void* t = items[front + i];
    items[front + i] = items[front + j];
    items[front + j] = t;
    return true;
}

// Moves one pointer across the range a to b, both included, and shifts those between by one. For A
// B C D with a = 0 and b = 2, later gives B C A D, otherwise C A B D. The bounds are clamped, and
// a range of fewer than two pointers gives false.
bool VectorSlots::slots_move(int count, int a, int b, bool later)
{
    clamp_min_int(a, 0);
    clamp_max_int(b, count - 1);
    if (a >= b)
        return false;
    void** p = items + front;
    if (later) {
        void* moved = p[a];
        std::memmove(p + a, p + a + 1, static_cast<size_t>(b - a) * k_ptr);
        p[b] = moved;
    } else {
        void* moved = p[b];
        std::memmove(p + a + 1, p + a, static_cast<size_t>(b - a) * k_ptr);
        p[a] = moved;
    }
    return true;
}

void VectorSlots::slots_sort(int count, int a, int b, SlotCompare compare)
{
    clamp_min_int(a, 0);
    clamp_max_int(b, count - 1);
    if (a < b)
        slots_stable_sort(items + front + a, b - a + 1, compare, true);
}

// Removes the first or last pointer and hands it to the caller without freeing the element; an
// empty vector gives null. No pointer moves: taking the first only advances front, and the slot
// left behind serves later insertions at that end.
void* VectorSlots::slots_take(int& count, bool first_one)
{
    if (count < 1)
        return nullptr;
    void* p;
    if (first_one) {
        p = items[front];
        ++front;
    } else {
        p = items[front + count - 1];
    }
    --count;
    return p;
}

// ---------------------------------------------------------------------------
// Plain form: the values themselves with free slots at both ends.

int vector_grow_capacity(int n, int elem_size)
{
    // Half as much again for small blocks, then a fixed 8192 bytes extra, so large vectors do not
    // waste a third of their memory. With 8-byte values n = 4 gives 6, n = 100 gives 150, and n =
    // 1000, whose 1500 would take 12000 bytes, gives 1000 + 1024 = 2024. The 64-bit arithmetic
    // keeps 3 * n from overflowing before the result is capped at INT_MAX.
    const int64_t c = (3 * static_cast<int64_t>(n)) >> 1;
    int64_t r;
    if (c <= 6)
        r = 6;
    else if (c * elem_size <= 8192)
        r = c;
    else
        r = static_cast<int64_t>(n) + 8192 / elem_size;
    return r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

// Opens a slot of s bytes at index i and returns its address; its old bytes remain until the
// caller writes the value. An i at or past count appends, and one of 0 or less inserts at the
// front of a vector that has values.
void* VectorValues::values_insert(int& count, int i, int s)
{
    if (count >= capacity) {
        if (count == INT_MAX)
            out_of_memory_raise(INT_MAX);
        const bool fresh = data == nullptr;
        const int cap = vector_grow_capacity(count + 1, s);
        // Reallocation keeps the values at the same offset, so front stays valid and the new slots
        // are all at the back. Only a first block chooses its front: for an empty vector that is
        // (6 - 0 - 1) / 4 = 1.
        data = container_realloc(data, static_cast<int64_t>(cap) * s);
        capacity = cap;
        if (fresh)
            front = (capacity - count - 1) / 4;
    }
    char* base = static_cast<char*>(data);
    int slot;
    if (i >= count) {
        // The free slots are all in front, so the values slide down and keep an eighth of them
        // there, as more appends are likelier to profit from the rest. Capacity 100, count 60 and
        // front 40 give f = 5 and 35 free slots behind.
        if (front + count >= capacity) {
            int f = (capacity - count) / 8;
            clamp_int_in_place(f, 0, capacity - count - 1);
            std::memmove(base + bytes_of(f, s), base + bytes_of(front, s), bytes_of(count, s));
            front = f;
        }
        slot = front + count;
    } else if (i > 0) {
        // The front part moves if it is the shorter one or if the back has no room. Otherwise the
        // tail moves, which then has room: either the back was just found free, or front is 0 and
        // the block is not full.
        if (front >= 1 && (i < count / 2 || front + count >= capacity)) {
            std::memmove(base + bytes_of(front - 1, s), base + bytes_of(front, s), bytes_of(i, s));
            --front;
        } else {
            std::memmove(base + bytes_of(front + i + 1, s), base + bytes_of(front + i, s), bytes_of(count - i, s));
        }
        slot = front + i;
    } else {
        if (front >= 1) {
            --front;
        } else {
            // Nothing is free in front, so all values move up and leave f spare slots before the
            // new one. Capacity 21 and count 8 give f = 3: the new value takes slot 3 and the old
            // ones start at slot 4.
            int f = (capacity - count - 1) / 4;
            clamp_int_in_place(f, 0, capacity - count - 1);
            std::memmove(base + bytes_of(f + 1, s), base + bytes_of(front, s), bytes_of(count, s));
            front = f;
        }
        slot = front;
    }
    ++count;
    return base + bytes_of(slot, s);
}

// Removes the values a to b, both included, after clamping them to the vector; an empty range
// gives false. Removing every value also frees the block, so data is null afterwards.
bool VectorValues::values_remove_range(int& count, int a, int b, int s)
{
    clamp_min_int(a, 0);
    clamp_max_int(b, count - 1);
    const int n = b - a + 1;
    if (n < 1)
        return false;
    if (n >= count) {
        values_release(count);
        return true;
    }
    char* base = static_cast<char*>(data);
    if (a == 0) {
        front += n;
    } else if (b == count - 1) {
        // only the count drops
    } else if (a <= count - b) {
        // The leading values are the shorter side here. With count 10, a = 2 and b = 4, two values
        // move up by three slots and front follows them.
        std::memmove(base + bytes_of(front + n, s), base + bytes_of(front, s), bytes_of(a, s));
        front += n;
    } else {
        std::memmove(base + bytes_of(front + a, s), base + bytes_of(front + b + 1, s), bytes_of(count - b - 1, s));
    }
    count -= n;
    return true;
}

// The old and new places may overlap, hence memmove. f + count must not exceed the capacity.
void VectorValues::values_move_front(int count, int f, int s)
{
    char* base = static_cast<char*>(data);
    std::memmove(base + bytes_of(f, s), base + bytes_of(front, s), bytes_of(count, s));
    front = f;
}

// Sets the length to n and keeps the values that fit. Added values are zeroed only if zero is set
// and otherwise hold whatever the block held. False comes back only with may_fail, and the vector
// is then empty.
bool VectorValues::values_resize(int& count, int n, int s, bool may_fail, bool zero)
{
    if (n <= 0) {
        values_release(count);
        return true;
    }
    const int c = vector_grow_capacity(n, s);
    const int old = count;
    if (n > capacity) {
        const int64_t bytes = static_cast<int64_t>(c) * s;
        // The allocator takes an int, so a size above INT_MAX bytes is treated as a failed
        // allocation without asking it.
        void* p = bytes <= INT_MAX ? mem_realloc_or_null(data, static_cast<int>(bytes)) : nullptr;
        if (!p) {
            values_release(count);
            if (!may_fail)
                out_of_memory_raise(static_cast<int>(static_cast<int64_t>(n) * s > INT_MAX ? INT_MAX : n * s));
            return false;
        }
        large_block_advise(p, bytes);
        data = p;
        capacity = c;
        // Grown in place, the values still start at front: centre them
        // again when the new length would run past the block.
    } else if ((static_cast<int64_t>(capacity) - c) * s >= 8192) {
        // At least 8192 bytes would be spare, so a smaller block is tried. With 8-byte values,
        // capacity 4000 and n = 1000 give c = 2024 and front (2024 - 1000) / 4 = 256. n may exceed
        // count even here, so only the smaller of the two is copied.
        void* p = mem_realloc_or_null(nullptr, static_cast<int>(static_cast<int64_t>(c) * s));
        if (p) {
            large_block_advise(p, static_cast<int64_t>(c) * s);
            const int f = (c - n) / 4;
            std::memcpy(static_cast<char*>(p) + bytes_of(f, s), static_cast<char*>(data) + bytes_of(front, s),
                        bytes_of(min_int(n, count), s));
            std::free(data);
            data = p;
            capacity = c;
            front = f;
        }
        // Without a new block the old one serves.
    }
    // count must still be the old length at this point, so that only existing values are moved.
    if (static_cast<int64_t>(front) + n > capacity)
        values_move_front(min_int(n, count), (capacity - n) / 4, s);
    count = n;
    if (n > old && zero)
        std::memset(static_cast<char*>(data) + bytes_of(front + old, s), 0, bytes_of(n - old, s));
    return true;
}

// Makes the vector n zero values, whatever it held before. A new block has room for 2 * n, so n =
// 10 gives 20 slots with front 5; a block that is large enough is reused with the values centred.
void VectorValues::values_reset(int& count, int n, int s)
{
    if (n < 1) {
        values_release(count);
        return;
    }
    if (n > capacity) {
        const int64_t cap = n > 3 ? 2 * static_cast<int64_t>(n) : 6;
        data = container_realloc(data, cap * s);
        capacity = static_cast<int>(cap);
        front = capacity / 4;
    } else {
        front = (capacity - n) / 2;
    }
    count = n;
    std::memset(static_cast<char*>(data) + bytes_of(front, s), 0, bytes_of(n, s));
}

// Rotates by n places, a negative n turning the other way. False means there was nothing to do: no
// values, or n a multiple of count. A single value gives true. k is 64 bits wide so that even
// INT_MIN can be negated.
bool VectorValues::values_rotate(int count, int n, bool left, int s)
{
    if (count < 1)
        return false;
    if (count == 1)
        return true;
    int64_t k = n;
    if (k < 0) {
        k = -k;
        left = !left;
    }
    k %= count;
    if (k == 0)
        return false;
    char* base = static_cast<char*>(data);
    if (left) {
        if (front + count + k <= capacity) {
            // Only the k leading values are copied, behind the last one, and front then skips
            // their old places. A B C D E rotated left by 2 is stored as A B C D E A B and read
            // from C. k is less than count, so the two places do not overlap.
            std::memcpy(base + bytes_of(front + count, s), base + bytes_of(front, s), bytes_of(k, s));
            front += static_cast<int>(k);
            return true;
        }
        const int cap = vector_grow_capacity(count, s);
        char* block = static_cast<char*>(container_realloc(nullptr, static_cast<int64_t>(cap) * s));
        const int f = (cap - count) / 4;
        // Without room behind, a new block is put together from two pieces: the values from k on,
        // then the first k.
        std::memcpy(block + bytes_of(f, s), base + bytes_of(front + k, s), bytes_of(count - k, s));
        std::memcpy(block + bytes_of(f + count - k, s), base + bytes_of(front, s), bytes_of(k, s));
        std::free(data);
        data = block;
        capacity = cap;
        front = f;
        return true;
    }
    if (front >= k) {
        // The mirror image of the left case: the last k values are copied before the first and
        // front steps back over them.
        std::memcpy(base + bytes_of(front - k, s), base + bytes_of(front + count - k, s), bytes_of(k, s));
        front -= static_cast<int>(k);
        return true;
    }
    const int64_t cap = 2 * static_cast<int64_t>(count);
    char* block = static_cast<char*>(container_realloc(nullptr, cap * s));
    const int f = count / 4;
    std::memcpy(block + bytes_of(f, s), base + bytes_of(front + count - k, s), bytes_of(k, s));
    std::memcpy(block + bytes_of(f + k, s), base + bytes_of(front, s), bytes_of(count - k, s));
    std::free(data);
    data = block;
    capacity = static_cast<int>(cap);
    front = f;
    return true;
}

// Unlike slots_move this does not clamp: a range that reaches outside the vector gives false. The
// moved value waits in the scratch block because the memmove overwrites its place.
bool VectorValues::values_move(int count, int a, int b, bool later, int s)
{
    if (a >= b || count < 2 || a < 0 || b >= count)
        return false;
    char* p = static_cast<char*>(data) + bytes_of(front, s);
    Scratch moved(s);
    if (later) {
        std::memcpy(moved.get(), p + bytes_of(a, s), static_cast<size_t>(s));
        std::memmove(p + bytes_of(a, s), p + bytes_of(a + 1, s), bytes_of(b - a, s));
        std::memcpy(p + bytes_of(b, s), moved.get(), static_cast<size_t>(s));
    } else {
        std::memcpy(moved.get(), p + bytes_of(b, s), static_cast<size_t>(s));
        std::memmove(p + bytes_of(a + 1, s), p + bytes_of(a, s), bytes_of(b - a, s));
        std::memcpy(p + bytes_of(a, s), moved.get(), static_cast<size_t>(s));
    }
    return true;
}

void VectorValues::values_reverse(int count, int s)
{
    char* p = static_cast<char*>(data) + bytes_of(front, s);
    for (int i = 0, j = count - 1; i < j; ++i, --j)
        swap_bytes(p + bytes_of(i, s), p + bytes_of(j, s), s);
}

bool VectorValues::values_swap(int count, int i, int j, int s)
{
    if (i < 0 || j < 0 || i >= count || j >= count || i == j)
        return false;
    char* p = static_cast<char*>(data) + bytes_of(front, s);
    swap_bytes(p + bytes_of(i, s), p + bytes_of(j, s), s);
    return true;
}

void VectorValues::values_sort(int count, int a, int b, SlotCompare compare, int s)
{
    clamp_min_int(a, 0);
    clamp_max_int(b, count - 1);
    if (a >= b)
        return;
    const int n = b - a + 1;
    char* p = static_cast<char*>(data) + bytes_of(front + a, s);
    // Sorted as pointers to the values, which stay in place until the end,
    // so the comparison always sees the values where they were.
    void** order = static_cast<void**>(container_realloc(nullptr, static_cast<int64_t>(n) * k_ptr));
    for (int i = 0; i < n; ++i)
        order[i] = p + bytes_of(i, s);
    slots_stable_sort(order, n, compare, false);
    // The values are gathered in a second block, since writing them straight to p would overwrite
    // some that order still points to.
    char* sorted = static_cast<char*>(container_realloc(nullptr, static_cast<int64_t>(n) * s));
    for (int i = 0; i < n; ++i)
        std::memcpy(sorted + bytes_of(i, s), order[i], static_cast<size_t>(s));
    std::memcpy(p, sorted, bytes_of(n, s));
    std::free(sorted);
    std::free(order);
}

// The target must not own a block, as data is replaced without being freed. An empty source leaves
// the target as it is.
void VectorValues::values_copy(int& count, const VectorValues& src, int src_count, int s)
{
    if (src_count < 1)
        return;
    const int cap = vector_grow_capacity(src_count, s);
    data = container_realloc(nullptr, static_cast<int64_t>(cap) * s);
    capacity = cap;
    front = (cap - src_count) / 4;
    std::memcpy(static_cast<char*>(data) + bytes_of(front, s), static_cast<const char*>(src.data) + bytes_of(src.front, s),
                bytes_of(src_count, s));
    count = src_count;
}

// Resetting data to null matters to values_insert, which chooses a new front only when it finds no
// block.
void VectorValues::values_release(int& count)
{
    std::free(data);
    data = nullptr;
    front = 0;
    capacity = 0;
    count = 0;
}

} // namespace kx
