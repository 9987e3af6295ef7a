#pragma once
// The block heap under the record store: a chain of variable-sized blocks
// inside one file. The operations belong to GlobFile (files/store/kx_globfile.h);
// this header holds the on-disk records and constants of the heap layer.
//
// Every integer in the file is little-endian and every position an absolute
// byte offset held as a signed 32-bit value, 0 meaning none.
//
// Heap header at offset 0 (10 bytes): magic 0xFA9E (u16), first and last
// block header offsets (i32). Block header (17 bytes): state (u8: 0xE9 in
// use, 0xC3 free, 0x00 merged away), size (i32, bytes in use), capacity
// (i32, bytes of data space that follow the header), next and previous
// header offsets (i32). The first block's header is always at offset 10;
// blocks tile the file in increasing offsets and are addressed by their
// data offset (header offset + 17).

#include <cstdint>

namespace kx {

constexpr uint16_t GLOB_HEAP_MAGIC = 0xFA9E;
constexpr int GLOB_HEAP_HEADER_SIZE = 10;
constexpr int GLOB_BLOCK_HEADER_SIZE = 17;
constexpr uint8_t GLOB_BLOCK_USED = 0xE9;
constexpr uint8_t GLOB_BLOCK_FREE = 0xC3;
constexpr uint8_t GLOB_BLOCK_MERGED = 0x00;
// A free rest smaller than this stays as slack in the block it came from.
constexpr int GLOB_SPLIT_THRESHOLD = 58;

struct GlobHeapHeader {
    uint16_t magic = 0;
    int32_t first = 0;
    int32_t last = 0;
};

struct GlobBlockHeader {
    uint8_t state = 0;
    int32_t size = 0;
    int32_t capacity = 0;
    int32_t next = 0;
    int32_t previous = 0;
};

// State is not 0xC3.
bool glob_block_is_used(const GlobBlockHeader& h);

// The 17 header bytes at b, read as the header at offset pos: false when a
// read would not take it (a state that is neither used nor free, a
// negative size, a capacity below the size, a previous offset not before
// pos, a next offset not after pos). The caller checks that a next offset
// lies inside the file.
bool glob_block_header_decode(const uint8_t* b, int pos, GlobBlockHeader& h);

// The block chain as the store last checked or wrote it, held in memory
// while records are saved into a store, so that allocation, freeing and
// finding a block's predecessor need no walk through the file. It mirrors
// every header the store writes and is dropped whenever it might no longer
// match the file (a failed write, a header it does not know); the file is
// then read again.
struct GlobChainEntry {
    int32_t pos = 0; // header offset
    GlobBlockHeader h;
};

struct GlobChainCache {
    GlobChainEntry* entries = nullptr; // in increasing offsets
    int count = 0;
    int room = 0;
    int32_t* free_blocks = nullptr; // header offsets of the free blocks, increasing
    int free_count = 0;
    int free_room = 0;
    bool valid = false;
    // The largest capacity of a free block, kept until the free blocks
    // change (-1: to be found again), so that a save that finds no hole
    // does not look at every free block each time.
    int32_t free_largest = -1;

    GlobChainCache() = default;
    GlobChainCache(const GlobChainCache&) = delete;
    GlobChainCache& operator=(const GlobChainCache&) = delete;
    ~GlobChainCache();

    void drop();
    // The entry of the header at pos, or -1.
    int find(int32_t pos) const;
    // Inserts or updates the header at pos; false (and dropped) when memory
    // runs out.
    bool note(int32_t pos, const GlobBlockHeader& h);
    // A header merged away.
    void forget(int32_t pos);
    // The largest capacity among the free blocks; -1 when there is none.
    int32_t largest_free();
};

} // namespace kx
