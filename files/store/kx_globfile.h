#pragma once
// GlobFile: the record store in which the client keeps its settings and
// state (client.dat, mailbox.dat, propdlg.dat, tovranag.dat, Preview.dat).
//
// A store is a block heap (files/store/kx_globfile_heap.h) holding a store header
// (magic 0xBCF1, the index block's data offset, the slot count) in the
// first block, an index of u32 record slots, and one block per record. A
// record is a u32 entry count and that many entries {name (u8 length and
// bytes), type byte (bit 7: one value, no count), u32 count, values}; a
// group entry (type 126) holds count sub-records of the same form.
//
// GlobFile is a File and a Serializer: owners open it for loading or for
// saving, select a record, exchange values through value / begin_group /
// end_group, and commit. Loading reads the whole record into a hash table
// of cells; saving streams the values straight into a new block, which
// replaces the record's old block once it is complete.
//
// A loaded record is checked whole, but its groups are not built at once:
// a group cell of the current record keeps the place of its sub-records in
// the record's bytes (which the store holds while the record is loaded),
// and its tables are built when they are first asked for (group(), a copy
// of the cell). Entering a group while loading reads its first sub-record
// in place, as a list of entries pointing into those bytes, so that a
// record of many groups is loaded without a table, a key and a cell per
// value.
//
// A save loses nothing when it stops at any point (the process killed, the
// disk full): the new block is written whole before its slot names it, the
// old block is freed only after that, and every change of the block chain
// keeps it readable between any two writes (kx_globfile_heap.cpp). A record
// whose values could not all be written is never committed: the old one
// stays. A store made new (create) is built in memory and put in the file's
// place whole, by an atomic replacement, at its first commit (or at close
// when nothing was committed), so the old file stays until the new one is
// complete; from then on it is saved into on disk like an existing store.
// A store whose blocks are not where its chain says (damaged outside the
// program) is not saved into at all, since a new block could overlap a
// record that still reads.
//
// A store saved whole (open_replacing) is read into memory, changed there
// by every commit, and put in the file's place at close by one atomic
// replacement (a new file beside it, synced and renamed over it): the
// records saved together reach the file together, and the old file stays
// whole, byte for byte, until the new one is complete on disk.
//
// Everything read from a file is checked before use: chain offsets must
// run forward inside the file, counts and lengths must fit in the bytes
// left, nesting is bounded, and a record that fails any check is not
// loaded. No operation shows a message; failures are results.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/values/kx_serializer.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file.h"
#include "files/store/kx_globfile_heap.h"

#include <cstdint>

namespace kx {

class Var;

constexpr uint16_t GLOB_STORE_MAGIC = 0xBCF1;

// Cell type codes (the type byte without bit 7).
enum : uint8_t {
    GLOB_TYPE_TEXT32 = 3, // read only
    GLOB_TYPE_I8 = 7,
    GLOB_TYPE_U8 = 12,
    GLOB_TYPE_I16 = 26,
    GLOB_TYPE_U16 = 29,
    GLOB_TYPE_I32 = 46,
    GLOB_TYPE_F32 = 68,
    GLOB_TYPE_F64 = 81,
    GLOB_TYPE_TEXT = 103,
    GLOB_TYPE_GROUP = 126,
};
constexpr uint8_t GLOB_TYPE_SINGLE = 0x80;

// Results of GlobFile::file_open and GlobFile::open_existing.
enum : int {
    GLOB_HEAP_OPENED = 7,
    GLOB_STORE_OPENED = 8,
    GLOB_HEAP_OPEN_FAILED = 12,
    GLOB_STORE_OPEN_FAILED = 13,
    GLOB_HEAP_BAD_MAGIC = 17,
    GLOB_STORE_BAD = 18,
};

// Limits on what a reader accepts.
constexpr uint32_t GLOB_MAX_ENTRIES = 1000000;
constexpr int GLOB_MAX_DEPTH = 64; // nested groups in one record

struct GlobBucket;
using GlobRecord = HashTable<GlobBucket, String>;

// One cell of a record: count values of one type. The data is, by type: an
// array of count Strings (3, 103); count packed numbers (7, 12: bytes; 26,
// 29: 16-bit; 46, 68: 32-bit; 81: doubles); for 126 an Array of count
// sub-record tables. Null when count is 0 or nothing was allocated.
struct GlobBucket {
    uint8_t type = 0;
    int32_t count = 0;
    void* data = nullptr;
    // A single number or text is kept here, in the cell itself (data then
    // points at it), so that a record of single values is read without an
    // allocation per value. A group not yet built keeps here the place of
    // its sub-records in the loaded record's bytes (data then is null).
    alignas(8) unsigned char single[sizeof(String) > 16 ? sizeof(String) : 16] = {};

    GlobBucket() = default;
    GlobBucket(const GlobBucket& other) { assign(other); }
    GlobBucket& operator=(const GlobBucket& other)
    {
        assign(other);
        return *this;
    }
    ~GlobBucket() { free(); }

    // Allocates the data for type and count (empty Strings, zeroed numbers,
    // empty tables); false for count < 1, a type not in the table, or when
    // memory runs out (data stays null).
    bool alloc();
    void free();
    // A deep copy of other (its own data freed first).
    void assign(const GlobBucket& other);

    String* strings() const { return static_cast<String*>(data); }
    bool data_is_single() const { return data == static_cast<const void*>(single); }
    // The sub-record tables of a group, built from the record's bytes the
    // first time they are asked for; null when the cell is no group with
    // data, or when the memory for them cannot be had.
    Array<GlobRecord>* group() const;
    // A group whose tables are not built yet.
    bool group_pending() const;
    // Makes the cell a group of count sub-records, not yet built, that lie
    // in the n bytes at p (checked, and kept by the owner of the record).
    void group_defer(int32_t count, const uint8_t* p, int32_t n);
};

// Stores value i of a cell into v; nothing for a null cell, i outside
// [0, count), no data, or a group.
void glob_bucket_value_get(Var& v, const GlobBucket* cell, int i);

class GlobFile : public File, public Serializer {
public:
    GlobHeapHeader heap;
    // Store header copy.
    uint16_t store_magic = 0;
    int32_t index = 0; // data offset of the index block
    int32_t slots = 0;
    GlobRecord record; // the current record (loading)
    // Loading state.
    GlobRecord* lookup = nullptr;
    List<GlobRecord*> lookup_stack;
    // Saving state.
    int32_t record_number = 0;
    int32_t entry_count = 0;
    List<int32_t> entry_count_stack;
    List<int64_t> subrecord_position_stack; // file positions
    int32_t subrecord_count = 0;
    List<int32_t> subrecord_count_stack;
    List<int64_t> group_position_stack;
    uint8_t backups = 0;
    // The block that record_end replaces (0: none).
    int32_t replaced_block = 0;
    // A write of the record being saved failed: it is not committed.
    bool record_broken = false;
    // A store made new: the path it replaces when the content held in
    // memory is put in place (empty: the store works on its file).
    String whole_path;
    // The content in memory holds a state not yet put in place.
    bool whole_dirty = false;
    // A store saved whole: the file its content replaces at close (empty:
    // not so opened), and whether a commit changed that content.
    String replacing_path;
    bool replacing_due = false;
    // A record is being saved and not yet committed.
    bool record_open = false;
    // The block chain in memory while records are saved (kx_globfile_heap.h).
    GlobChainCache chain;
    char* rec_buf = nullptr;
    int rec_len = 0;
    int rec_room = 0;
    int64_t rec_base = 0;
    bool rec_active = false; // writes go to rec_buf
    // The bytes of the current record, which its groups not yet built
    // point into; kept until the record is cleared.
    char* record_bytes = nullptr;
    int record_bytes_room = 0;
    // Loading inside groups entered in place: the sub-records read as
    // entry lists, one level per group entered (flat_depth levels in use;
    // 0: the lookup table is the current one), and the depth before each
    // entered group.
    struct FlatLevels;
    FlatLevels* flat = nullptr;
    int flat_depth = 0;
    List<int32_t> flat_depth_stack;
    // Saving into a store on disk: the header offset where the record's new
    // block goes when it is written whole at the commit (0: the block was
    // begun in the file), and the block it follows.
    int32_t append_at = 0;
    int32_t append_after = 0;
    // The index block's room past its slots is known to be zeros (written
    // so when it moved): a new slot there needs no write of its own, only
    // the index block's size and the store header at the commit.
    bool index_room_zero = false;
    bool index_size_due = false;
    // The heap header or the store header changed in memory only; written
    // (together, in one write) at the commit.
    bool headers_due = false;
    // The index's slots as read for loading; dropped by any write.
    int32_t* slot_cache = nullptr;
    bool slot_cache_valid = false;
    // Loading reads the file through a window of bytes (records stored one
    // after another come from one read); dropped with the slots.
    char* load_window = nullptr;
    int64_t load_window_at = 0;
    int load_window_len = 0;
    int64_t load_file_size = 0; // the file's size when the window was read

    GlobFile();
    GlobFile(const GlobFile&) = delete;
    GlobFile& operator=(const GlobFile&) = delete;
    ~GlobFile() override;

    // --- Block heap: kx_globfile_heap.cpp ---
    [[nodiscard]] bool create_file(const char* path);
    [[nodiscard]] bool heap_init();
    [[nodiscard]] int file_open(const char* path);
    [[nodiscard]] bool heap_header_read();
    [[nodiscard]] bool heap_header_write();
    [[nodiscard]] bool block_header_read(GlobBlockHeader& h, int pos);
    [[nodiscard]] bool block_header_read_used(GlobBlockHeader& h, int pos);
    [[nodiscard]] bool block_header_write(const GlobBlockHeader& h, int pos);
    [[nodiscard]] int block_alloc(int n);
    [[nodiscard]] int block_alloc_write(int n, const void* data);
    [[nodiscard]] bool block_free(int d);
    // Writes the new free block and then h (whose state and size the
    // caller has set), which links it.
    [[nodiscard]] bool block_split(GlobBlockHeader& h, int pos);
    [[nodiscard]] int block_realloc(int d, int n);
    [[nodiscard]] char* block_read(int d, int* size);
    [[nodiscard]] int block_relocate(int d);
    [[nodiscard]] bool block_append_begin();
    [[nodiscard]] int block_append_end();
    int64_t first_data_offset();
    [[nodiscard]] bool seek_first_data();

    // --- Store, records and serializer: kx_globfile.cpp ---
    [[nodiscard]] int open_existing(const char* path);
    // A new, empty store that replaces the file at path whole: built in
    // memory and put in place by an atomic replacement at its first commit
    // (then saved into on disk), or at close when nothing was committed.
    // False when the file could not
    // be replaced (the same checks as the replacement's, made now).
    [[nodiscard]] bool create(const char* path);
    // Saving the store at path whole: its bytes are read into memory (a
    // new, empty store when there is no file, or the file holds no store),
    // every commit changes only that copy, and close puts the copy in the
    // file's place by an atomic replacement once a commit changed it and
    // no record save was left unfinished. Makes no backup. False, nothing
    // open, when the file is there but cannot be read, or could not be
    // replaced (the replacement's checks, made now).
    [[nodiscard]] bool open_replacing(const char* path);
    // A store saved whole is left without putting it in place: the file
    // keeps what it held. The store stays open, to be closed.
    void replacing_drop();
    // Ends either mode. A store made new and not yet put in place is put
    // there now, unless a record save was begun and not committed (then
    // the old file stays as it was); so is a store saved whole that a
    // commit changed. False when that fails, or when the file's close
    // reports a failure.
    [[nodiscard]] bool close();
    [[nodiscard]] bool header_init();
    [[nodiscard]] bool header_read();
    [[nodiscard]] bool header_write();
    int index_slot_offset(int i);
    int index_slot_read(int i);

    [[nodiscard]] bool open(const char* path, bool loading);
    [[nodiscard]] bool open_record(const char* path, bool loading, int i);
    [[nodiscard]] bool record_select(int i);
    // Saving: record_end's result; loading: true.
    [[nodiscard]] bool commit();

    [[nodiscard]] bool record_load(int i);
    [[nodiscard]] bool record_read(GlobRecord* table);
    bool group_enter(const char* name);
    void group_leave();
    bool value_load(Var& v, GlobRecord* table, const char* name);

    [[nodiscard]] bool record_begin(int i);
    [[nodiscard]] bool entry_header_write(const char* name, int type);
    [[nodiscard]] bool value_write_i8(const char* name, int8_t v);
    [[nodiscard]] bool value_write_u8(const char* name, uint8_t v);
    [[nodiscard]] bool value_write_i16(const char* name, int16_t v);
    [[nodiscard]] bool value_write_u16(const char* name, uint16_t v);
    [[nodiscard]] bool value_write_i32(const char* name, int32_t v);
    [[nodiscard]] bool value_write_f32(const char* name, float v);
    [[nodiscard]] bool value_write_f64(const char* name, double v);
    [[nodiscard]] bool value_write_string(const char* name, const String& v);
    [[nodiscard]] bool group_write_begin(const char* name);
    [[nodiscard]] bool subrecord_write_begin();
    [[nodiscard]] bool subrecord_write_end();
    [[nodiscard]] bool group_write_end();
    // Writes a loaded cell back as it reads: any type and count, a group
    // with its sub-records in their order, a text of the 32-bit form as a
    // text of today's. For owners that keep values they do not read
    // themselves and must not lose. False when a write fails or the cell
    // is not whole (a group whose tables cannot be built, an unknown type).
    [[nodiscard]] bool cell_write(const char* name, const GlobBucket& cell);
    // Commits the record: false when any of its writes failed or a group
    // is still open (the old record stays), or when it cannot be linked.
    [[nodiscard]] bool record_end();
    // Empties slot i and then frees its block; false when the slot does
    // not exist, is empty, or cannot be emptied.
    [[nodiscard]] bool record_free(int i);

    // While a record is being saved, what is written goes to the record's
    // bytes held in memory (written whole at its commit); otherwise to the
    // file.
    [[nodiscard]] bool write(const void* buf, int n) override;
    // A write to the file at pos that leaves the position alone (one system
    // call on disk).
    [[nodiscard]] bool put_at(int64_t pos, const void* p, int n);

    // --- Serializer ---
    bool value(const char* name, Var& v) override;
    [[nodiscard]] bool end_group() override;
    bool begin_group(const char* name) override;

private:
    bool read_i32(int32_t& v);
    bool read_u16_le(uint16_t& v);
    bool write_i32(int32_t v);
    bool write_u16_le(uint16_t v);
    bool write_i32_at(int64_t pos, int32_t v);
    bool record_read_at_depth(GlobRecord* table, int depth);
    // Reads the first sub-record of a group lying at p (n bytes) into the
    // flat level k; false when it cannot be had.
    bool flat_enter(int k, const uint8_t* p, int n);
    void loading_clear();
    bool entry_value_write(const char* name, int type, const void* p, int n);
    void stacks_clear();
    // The header at pos whose next is target (target 0: the last block of
    // the chain), found by walking the chain from the first block.
    bool chain_find(int target, int& pos, GlobBlockHeader& h);
    bool index_grow(int i);
    // A new slot in the index's known room: counted now, written with the
    // store header at the commit. False when it does not apply.
    bool index_grow_in_room(int i);
    bool index_size_write();
    // Where the record's block goes when it is appended after the last
    // block in use; false when it does not apply (then block_append_begin).
    bool append_plan();
    // Writes the planned block (its header and the record, in one write)
    // and links it; its data offset, 0 on failure.
    int append_commit();
    // The heap header, the first block's header and the store header, which
    // lie together at the start of the file, in one write.
    bool headers_write();

    // block_append_end for a block whose data the caller holds: relocated
    // from that copy instead of reading it back; end is where the data
    // ends (-1: the stream's position).
    int block_append_close(const char* data, int64_t end);
    int block_relocate_known(int d, const char* data, int n);
    // The record being saved, held until its commit and written in one
    // piece at rec_base (the new block's data offset).
    bool rec_put(const void* p, int n);
    void rec_patch(int64_t pos, int32_t v);
    int64_t rec_tell() const { return rec_base + rec_len; }
    // The data offset in slot i, read with the whole index the first time.
    int slot_for_loading(int i);
    // What loading read is no longer the file's (a write, a new header).
    void load_cache_drop();
    bool load_window_fill(int64_t pos);
    // The data of the block at data offset d, as block_read would give it:
    // from the window, or read into *owned (which the caller frees); null
    // for an empty block or on failure.
    const char* block_bytes(int d, int& n, char*& owned);
    bool store_consistent();
    // A record is open for saving and nothing of it has failed: only then
    // is anything written, so that a failed record_begin never lets values
    // land wherever the stream stands.
    bool record_writable() const { return record_open && !record_broken; }
    bool reserve_i32();
    bool whole_place();
    // A commit of a store made new: puts it in place, and from then on
    // works on the file.
    bool whole_commit();
};

} // namespace kx
