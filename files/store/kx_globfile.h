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
    Array<GlobRecord>* group() const { return static_cast<Array<GlobRecord>*>(data); }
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

    GlobFile();
    GlobFile(const GlobFile&) = delete;
    GlobFile& operator=(const GlobFile&) = delete;
    ~GlobFile() override;

    // --- Block heap: kx_globfile_heap.cpp ---
    bool create_file(const char* path);
    bool heap_init();
    int file_open(const char* path);
    bool heap_header_read();
    bool heap_header_write();
    bool block_header_read(GlobBlockHeader& h, int pos);
    bool block_header_read_used(GlobBlockHeader& h, int pos);
    bool block_header_write(const GlobBlockHeader& h, int pos);
    int block_alloc(int n);
    int block_alloc_write(int n, const void* data);
    bool block_free(int d);
    bool block_split(GlobBlockHeader& h, int pos);
    int block_realloc(int d, int n);
    char* block_read(int d, int* size);
    int block_relocate(int d);
    bool block_append_begin();
    int block_append_end();
    int64_t first_data_offset();
    bool seek_first_data();

    // --- Store, records and serializer: kx_globfile.cpp ---
    int open_existing(const char* path);
    bool create(const char* path);
    void close();
    bool header_init();
    bool header_read();
    bool header_write();
    int index_slot_offset(int i);
    int index_slot_read(int i);

    bool open(const char* path, bool loading);
    bool open_record(const char* path, bool loading, int i);
    bool record_select(int i);
    void commit();

    bool record_load(int i);
    bool record_read(GlobRecord* table);
    bool group_enter(const char* name);
    void group_leave();
    bool value_load(Var& v, GlobRecord* table, const char* name);

    bool record_begin(int i);
    bool entry_header_write(const char* name, int type);
    bool value_write_i8(const char* name, int8_t v);
    bool value_write_u8(const char* name, uint8_t v);
    bool value_write_i16(const char* name, int16_t v);
    bool value_write_u16(const char* name, uint16_t v);
    bool value_write_i32(const char* name, int32_t v);
    bool value_write_f32(const char* name, float v);
    bool value_write_f64(const char* name, double v);
    bool value_write_string(const char* name, const String& v);
    bool group_write_begin(const char* name);
    void subrecord_write_begin();
    void subrecord_write_end();
    bool group_write_end();
    bool record_end();
    bool record_free(int i);

    // --- Serializer ---
    bool value(const char* name, Var& v) override;
    void end_group() override;
    bool begin_group(const char* name) override;

private:
    bool read_i32(int32_t& v);
    bool read_u16_le(uint16_t& v);
    bool write_i32(int32_t v);
    bool write_u16_le(uint16_t v);
    bool write_i32_at(int64_t pos, int32_t v);
    bool record_read_at_depth(GlobRecord* table, int depth);
    bool entry_value_write(const char* name, int type, const void* p, int n);
    void stacks_clear();
};

} // namespace kx
