// The record store: store header, record index, records read into cells
// and written value by value, and the Serializer face of GlobFile.

#include "files/store/kx_globfile.h"

#include "core/time/kx_date.h"
#include "core/time/kx_date_text.h"
#include "core/runtime/kx_fatal.h"
#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_product.h"
#include "core/values/kx_var.h"
#include "files/ops/kx_backup.h"
#include "files/ops/kx_file_ops.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kx {

namespace {

// Dates keep their century: a two-digit year would come back in the wrong
// century once read.
constexpr char glob_date_pattern[] = "m/d/yy";
constexpr char glob_datetime_pattern[] = "m/d/yy h:ii:ssap";

constexpr int32_t glob_max_text = 0x40000000;

// Index bytes from which a moved index gets room to grow (64 slots): the
// small stores of settings keep an index of exactly their slots.
constexpr int glob_index_room_from = 256;

// Bytes of one value of a packed numeric type; 0 for other types.
int numeric_width(uint8_t type)
{
    switch (type) {
    case GLOB_TYPE_I8:
    case GLOB_TYPE_U8:
        return 1;
    case GLOB_TYPE_I16:
    case GLOB_TYPE_U16:
        return 2;
    case GLOB_TYPE_I32:
    case GLOB_TYPE_F32:
        return 4;
    case GLOB_TYPE_F64:
        return 8;
    default:
        return 0;
    }
}

// The fewest bytes one value of the type takes in a file: a length field
// for a text, an entry count for a sub-record; 0 for a type not in the table.
int min_value_bytes(uint8_t type)
{
    switch (type) {
    case GLOB_TYPE_TEXT32:
        return 4;
    case GLOB_TYPE_TEXT:
        return 2;
    case GLOB_TYPE_GROUP:
        return 4;
    default:
        return numeric_width(type);
    }
}

bool fits_i32(int64_t v) { return v >= 0 && v <= INT32_MAX; }

bool is_text_type(uint8_t type) { return type == GLOB_TYPE_TEXT32 || type == GLOB_TYPE_TEXT; }

void* block_get(int64_t bytes, bool or_null)
{
    if (bytes < 1 || bytes > INT_MAX)
        return nullptr;
    return or_null ? mem_realloc_or_null(nullptr, static_cast<int>(bytes))
                   : mem_realloc(nullptr, static_cast<int>(bytes));
}

// Packed little-endian values in place to the machine's order.
void from_little_endian(void* data, int count, int width)
{
    if constexpr (std::endian::native == std::endian::big) {
        auto* p = static_cast<uint8_t*>(data);
        for (int i = 0; i < count; ++i, p += width)
            for (int a = 0, b = width - 1; a < b; ++a, --b) {
                const uint8_t t = p[a];
                p[a] = p[b];
                p[b] = t;
            }
    } else {
        (void)data;
        (void)count;
        (void)width;
    }
}

bool read_u32(Reader& r, uint32_t& v)
{
    uint8_t b[4];
    if (!r.read(b, 4))
        return false;
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
    return true;
}

void put_u32(uint8_t* b, uint32_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

// A record's bytes held in memory, read in place.
class SpanReader : public Reader {
public:
    SpanReader(const char* p, int n) : bytes(p), length(n) {}
    bool read(void* buf, int n) override
    {
        if (n < 0 || n > length - position)
            return false;
        if (n > 0)
            std::memcpy(buf, bytes + position, static_cast<size_t>(n));
        position += n;
        return true;
    }
    int read_some(void* buf, int n) override
    {
        const int k = n < 0 ? 0 : (n < length - position ? n : length - position);
        if (k > 0)
            std::memcpy(buf, bytes + position, static_cast<size_t>(k));
        position += k;
        return k;
    }
    int64_t tell() override { return position; }
    bool seek_to(int64_t n) override
    {
        if (n < 0 || n > length)
            return false;
        position = static_cast<int>(n);
        return true;
    }
    bool seek_by(int64_t n) override { return seek_to(position + n); }
    bool seek_from_end(int64_t n) override { return seek_to(length + n); }
    bool more() override { return position < length; }
    const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(bytes); }
    int at() const { return position; }
    int size() const { return length; }

private:
    const char* bytes;
    int length;
    int position = 0;
};

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Checks one record or sub-record at p[pos] (n bytes in all) as
// record_parse would read it, without building anything, and moves pos past
// it; false where record_parse would fail.
bool record_skip(const uint8_t* p, int n, int& pos, int depth)
{
    if (depth > GLOB_MAX_DEPTH || n - pos < 4)
        return false;
    const uint32_t entries = le32(p + pos);
    pos += 4;
    if (entries == 0)
        return true;
    if (entries > GLOB_MAX_ENTRIES || static_cast<int64_t>(entries) * 3 > n - pos)
        return false;
    for (uint32_t k = 0; k < entries; ++k) {
        if (n - pos < 1 || p[pos] == 0 || n - pos - 1 < p[pos])
            return false;
        pos += 1 + p[pos];
        if (n - pos < 1)
            return false;
        const uint8_t t = p[pos++];
        uint8_t type = t;
        int64_t count = 1;
        if (t & GLOB_TYPE_SINGLE) {
            type = static_cast<uint8_t>(t & ~GLOB_TYPE_SINGLE);
        } else {
            if (n - pos < 4)
                return false;
            count = static_cast<int32_t>(le32(p + pos));
            pos += 4;
            if (count < 0)
                return false;
            if (count == 0)
                continue;
        }
        const int per = min_value_bytes(type);
        if (per == 0 || count * per > n - pos)
            return false;
        if (const int width = numeric_width(type)) {
            pos += static_cast<int>(count) * width;
            continue;
        }
        for (int64_t i = 0; i < count; ++i) {
            if (type == GLOB_TYPE_GROUP) {
                if (!record_skip(p, n, pos, depth + 1))
                    return false;
                continue;
            }
            int64_t len;
            if (type == GLOB_TYPE_TEXT32) {
                if (n - pos < 4)
                    return false;
                len = static_cast<int32_t>(le32(p + pos));
                pos += 4;
                if (len < 0)
                    return false;
            } else {
                if (n - pos < 2)
                    return false;
                len = p[pos] | p[pos + 1] << 8;
                pos += 2;
                if (len == 65535) {
                    if (n - pos < 4)
                        return false;
                    len = le32(p + pos);
                    pos += 4;
                    if (len > glob_max_text)
                        return false;
                }
            }
            if (len > n - pos)
                return false;
            pos += static_cast<int>(len);
        }
    }
    return true;
}

// The values of one cell whose type and count are set, from r.
bool cell_data_read(Reader& r, GlobBucket& cell, int depth);

// One record or sub-record at the position of r into table. With span (the
// same stream as r, over bytes that outlive the table), the groups of this
// level are checked and left to be built when asked for.
bool record_parse(Reader& r, GlobRecord* table, int depth, SpanReader* span = nullptr)
{
    if (!table || depth > GLOB_MAX_DEPTH)
        return false;
    uint32_t n;
    if (!read_u32(r, n))
        return false;
    if (n == 0) {
        table->clear();
        return true;
    }
    if (n > GLOB_MAX_ENTRIES)
        return false;
    // An entry takes at least a name length, one name byte and a type byte.
    const int64_t left = r.bytes_left();
    if (left >= 0 && static_cast<int64_t>(n) * 3 > left)
        return false;
    table->init(hash_chains_for(static_cast<int>(n)));
    String name;
    for (uint32_t k = 0; k < n; ++k) {
        if (!r.read_string8(name) || name.length == 0)
            return false;
        GlobBucket* cell = &table->find_or_insert(name)->value;
        cell->free();
        uint8_t t;
        if (!r.read(&t, 1))
            return false;
        if (t & GLOB_TYPE_SINGLE) {
            cell->type = static_cast<uint8_t>(t & ~GLOB_TYPE_SINGLE);
            cell->count = 1;
        } else {
            uint32_t c;
            cell->type = t;
            cell->count = 0;
            if (!read_u32(r, c) || static_cast<int32_t>(c) < 0)
                return false;
            cell->count = static_cast<int32_t>(c);
            if (c == 0)
                continue;
        }
        const int per = min_value_bytes(cell->type);
        if (per == 0)
            return false;
        const int64_t room = r.bytes_left();
        if (room >= 0 && static_cast<int64_t>(cell->count) * per > room)
            return false;
        if (span && cell->type == GLOB_TYPE_GROUP) {
            const int start = span->at();
            int end = start;
            for (int i = 0; i < cell->count; ++i)
                if (!record_skip(span->base(), span->size(), end, depth + 1))
                    return false;
            cell->group_defer(cell->count, span->base() + start, end - start);
            if (!span->seek_to(end))
                return false;
            continue;
        }
        if (!cell->alloc() || !cell_data_read(r, *cell, depth))
            return false;
    }
    return true;
}

bool cell_data_read(Reader& r, GlobBucket& cell, int depth)
{
    const int width = numeric_width(cell.type);
    if (width) {
        if (!r.read(cell.data, cell.count * width))
            return false;
        from_little_endian(cell.data, cell.count, width);
        return true;
    }
    String* texts = cell.strings();
    switch (cell.type) {
    case GLOB_TYPE_TEXT:
        for (int i = 0; i < cell.count; ++i)
            if (!r.read_string_varlen(texts[i]))
                return false;
        return true;
    case GLOB_TYPE_TEXT32:
        for (int i = 0; i < cell.count; ++i)
            if (!r.read_string32(texts[i]))
                return false;
        return true;
    case GLOB_TYPE_GROUP:
        for (int i = 0; i < cell.count; ++i)
            if (!record_parse(r, cell.group()->data + i, depth + 1))
                return false;
        return true;
    default:
        return false;
    }
}

// A name looked up in a record: the caller's bytes taken as a key for
// the lookup only, so that asking for a value copies nothing.
class NameKey {
public:
    explicit NameKey(const char* name)
    {
        if (name && *name) {
            key.data = const_cast<char*>(name);
            key.length = static_cast<int>(std::strlen(name));
        }
    }
    NameKey(const NameKey&) = delete;
    NameKey& operator=(const NameKey&) = delete;
    ~NameKey()
    {
        // The bytes are the caller's: nothing to free.
        key.data = nullptr;
        key.length = 0;
    }
    const String& get() const { return key; }

private:
    String key;
};

String name_text(const char* name)
{
    String s;
    if (name)
        s.set(name, KX_ALL);
    return s;
}

} // namespace

// --- GlobBucket ---

bool GlobBucket::alloc()
{
    if (count < 1)
        return false;
    const int width = numeric_width(type);
    if (width) {
        data = count == 1 ? static_cast<void*>(single) : block_get(static_cast<int64_t>(count) * width, true);
        if (!data)
            return false;
        std::memset(data, 0, static_cast<size_t>(count) * width);
        return true;
    }
    if (is_text_type(type)) {
        auto* texts = count == 1 ? reinterpret_cast<String*>(single)
                                 : static_cast<String*>(block_get(static_cast<int64_t>(count) * sizeof(String), true));
        if (!texts)
            return false;
        for (int i = 0; i < count; ++i)
            new (texts + i) String();
        data = texts;
        return true;
    }
    if (type == GLOB_TYPE_GROUP) {
        void* holder = block_get(sizeof(Array<GlobRecord>), true);
        auto* tables = static_cast<GlobRecord*>(block_get(static_cast<int64_t>(count) * sizeof(GlobRecord), true));
        if (!holder || !tables) {
            std::free(holder);
            std::free(tables);
            return false;
        }
        for (int i = 0; i < count; ++i)
            new (tables + i) GlobRecord();
        // The array takes over a block laid out as its own (count elements
        // constructed in a block from the memory allocator), so that a
        // huge count fails here instead of ending the program.
        auto* group = new (holder) Array<GlobRecord>();
        group->data = tables;
        group->count = count;
        data = group;
        return true;
    }
    return false;
}

namespace {

// Where a group not yet built lies: kept in the cell's single-value room.
struct DeferredGroup {
    const uint8_t* bytes;
    int32_t length;
};
static_assert(sizeof(DeferredGroup) <= sizeof(GlobBucket::single), "the place fits in the cell");

DeferredGroup deferred_of(const GlobBucket& cell)
{
    DeferredGroup g;
    std::memcpy(&g, cell.single, sizeof g);
    return g;
}

} // namespace

void GlobBucket::group_defer(int32_t n_sub, const uint8_t* p, int32_t n)
{
    free();
    type = GLOB_TYPE_GROUP;
    count = n_sub;
    const DeferredGroup g{p, n};
    std::memcpy(single, &g, sizeof g);
}

bool GlobBucket::group_pending() const
{
    return type == GLOB_TYPE_GROUP && !data && count >= 1 && deferred_of(*this).bytes != nullptr;
}

Array<GlobRecord>* GlobBucket::group() const
{
    if (type != GLOB_TYPE_GROUP)
        return nullptr;
    if (data || !group_pending())
        return static_cast<Array<GlobRecord>*>(data);
    // Built now from the record's bytes (checked when the record was
    // read); the cell keeps its place when the memory cannot be had.
    GlobBucket built;
    built.type = type;
    built.count = count;
    const DeferredGroup g = deferred_of(*this);
    SpanReader in(reinterpret_cast<const char*>(g.bytes), g.length);
    if (!built.alloc() || !cell_data_read(in, built, 0))
        return nullptr;
    auto* self = const_cast<GlobBucket*>(this);
    self->data = built.data;
    built.data = nullptr;
    std::memset(self->single, 0, sizeof self->single);
    return static_cast<Array<GlobRecord>*>(data);
}

void GlobBucket::free()
{
    if (!data) {
        std::memset(single, 0, sizeof single); // a group not built has nothing of its own
        return;
    }
    if (numeric_width(type)) {
        if (!data_is_single())
            std::free(data);
    } else if (is_text_type(type)) {
        String* texts = strings();
        for (int i = 0; i < count; ++i)
            texts[i].~String();
        if (!data_is_single())
            std::free(texts);
    } else if (type == GLOB_TYPE_GROUP) {
        auto* g = static_cast<Array<GlobRecord>*>(data);
        g->~Array<GlobRecord>();
        std::free(g);
    } else {
        internal_fatal_error("kx_globfile", 64);
    }
    data = nullptr;
    // Nothing of a value held in the cell may later pass for the place of a
    // group not built.
    std::memset(single, 0, sizeof single);
}

void GlobBucket::assign(const GlobBucket& other)
{
    if (&other == this)
        return;
    free();
    // A group not yet built is built first: the copy must not depend on
    // bytes that its source's store holds only while the record is loaded.
    if (other.group_pending() && !other.group()) {
        // No memory for it: the copy is a group without data.
        type = other.type;
        count = other.count;
        return;
    }
    if (!other.data) {
        // A cell of no values keeps its type, so that it writes back as
        // it read.
        if (other.count == 0)
            type = other.type;
        return;
    }
    type = other.type;
    count = other.count;
    const int width = numeric_width(type);
    if (width) {
        data = count == 1 ? static_cast<void*>(single) : block_get(static_cast<int64_t>(count) * width, false);
        std::memcpy(data, other.data, static_cast<size_t>(count) * width);
    } else if (is_text_type(type)) {
        auto* texts = count == 1 ? reinterpret_cast<String*>(single)
                                 : static_cast<String*>(block_get(static_cast<int64_t>(count) * sizeof(String), false));
        for (int i = 0; i < count; ++i)
            new (texts + i) String(other.strings()[i]);
        data = texts;
    } else if (type == GLOB_TYPE_GROUP) {
        void* holder = block_get(sizeof(Array<GlobRecord>), false);
        data = new (holder) Array<GlobRecord>(*other.group());
    } else {
        internal_fatal_error("kx_globfile", 116);
    }
}

void glob_bucket_value_get(Var& v, const GlobBucket* cell, int i)
{
    if (!cell || !cell->data || i < 0 || i >= cell->count)
        return;
    const void* d = cell->data;
    switch (cell->type) {
    case GLOB_TYPE_TEXT32:
    case GLOB_TYPE_TEXT:
        v.set_string(cell->strings()[i]);
        break;
    case GLOB_TYPE_I8:
        v.set_character(static_cast<const int8_t*>(d)[i]);
        break;
    case GLOB_TYPE_U8:
        v.set_byte(static_cast<const uint8_t*>(d)[i]);
        break;
    case GLOB_TYPE_I16:
        v.set_small_int(static_cast<const int16_t*>(d)[i]);
        break;
    case GLOB_TYPE_U16:
        v.set_unsigned_small(static_cast<const uint16_t*>(d)[i]);
        break;
    case GLOB_TYPE_I32:
        v.set_int(static_cast<const int32_t*>(d)[i]);
        break;
    case GLOB_TYPE_F32:
        v.set_small_rational(static_cast<const float*>(d)[i]);
        break;
    case GLOB_TYPE_F64:
        v.set_double(static_cast<const double*>(d)[i]);
        break;
    default:
        break;
    }
}

// --- Groups read in place ---

namespace {

// One entry of a sub-record read in place: pointers into the record's bytes.
struct FlatEntry {
    const uint8_t* name;
    int32_t name_length;
    uint8_t type;
    int32_t count;
    const uint8_t* data; // the values as stored (texts with their lengths)
    int32_t length;      // bytes of the values
};

// Entries looked up one after another from the end up to this many; a
// longer sub-record gets an index of its names.
constexpr int flat_scan_max = 24;

uint32_t name_hash(const uint8_t* p, int n)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Little-endian values of a cell's first value into v, as
// glob_bucket_value_get gives them.
void flat_value_get(Var& v, const FlatEntry& e)
{
    if (e.count < 1)
        return;
    const uint8_t* d = e.data;
    switch (e.type) {
    case GLOB_TYPE_TEXT32:
        v.set_string_n(reinterpret_cast<const char*>(d + 4), static_cast<int>(le32(d)));
        break;
    case GLOB_TYPE_TEXT: {
        uint32_t len = static_cast<uint32_t>(d[0] | d[1] << 8);
        int skip = 2;
        if (len == 65535) {
            len = le32(d + 2);
            skip = 6;
        }
        v.set_string_n(reinterpret_cast<const char*>(d + skip), static_cast<int>(len));
        break;
    }
    case GLOB_TYPE_I8:
        v.set_character(static_cast<int8_t>(d[0]));
        break;
    case GLOB_TYPE_U8:
        v.set_byte(d[0]);
        break;
    case GLOB_TYPE_I16:
        v.set_small_int(static_cast<int16_t>(d[0] | d[1] << 8));
        break;
    case GLOB_TYPE_U16:
        v.set_unsigned_small(static_cast<uint16_t>(d[0] | d[1] << 8));
        break;
    case GLOB_TYPE_I32:
        v.set_int(static_cast<int32_t>(le32(d)));
        break;
    case GLOB_TYPE_F32:
        v.set_small_rational(std::bit_cast<float>(le32(d)));
        break;
    case GLOB_TYPE_F64:
        v.set_double(std::bit_cast<double>(static_cast<uint64_t>(le32(d)) | static_cast<uint64_t>(le32(d + 4)) << 32));
        break;
    default:
        break;
    }
}

} // namespace

struct GlobFile::FlatLevels {
    struct Level {
        FlatEntry* entries = nullptr;
        int count = 0;
        int room = 0;
        int32_t* index = nullptr; // entry + 1 per place, 0 for none
        int index_room = 0;
        bool indexed = false;
        // No name occurs twice (as far as a 256-bit filter of the names
        // tells; false when unsure), so the first entry of a name found is
        // the one; then a search starts after the entry found last, since
        // owners mostly ask for their values in the order they saved them.
        bool unique = false;
        int hint = 0;
    };
    Level levels[GLOB_MAX_DEPTH + 2];

    ~FlatLevels()
    {
        for (Level& l : levels) {
            std::free(l.entries);
            std::free(l.index);
        }
    }

    // The entry named name in level l, the later of two with one name;
    // null when there is none.
    static const FlatEntry* find(Level& l, const char* name)
    {
        const int n = name ? static_cast<int>(std::strlen(name)) : 0;
        if (n == 0 || n > 255)
            return nullptr;
        const auto* key = reinterpret_cast<const uint8_t*>(name);
        // Names are short and mostly differ in their last bytes ("c0",
        // "c1"): compared here byte by byte rather than by a call each.
        auto same = [&](const FlatEntry& e) {
            if (e.name_length != n)
                return false;
            if (n > 16)
                return std::memcmp(e.name, key, static_cast<size_t>(n)) == 0;
            for (int k = n - 1; k >= 0; --k)
                if (e.name[k] != key[k])
                    return false;
            return true;
        };
        if (l.count <= flat_scan_max || !index_build(l)) {
            if (l.unique) {
                for (int k = 0, i = l.hint; k < l.count; ++k, ++i) {
                    if (i >= l.count)
                        i = 0;
                    if (same(l.entries[i])) {
                        l.hint = i + 1;
                        return l.entries + i;
                    }
                }
                return nullptr;
            }
            for (int i = l.count - 1; i >= 0; --i)
                if (same(l.entries[i]))
                    return l.entries + i;
            return nullptr;
        }
        const uint32_t mask = static_cast<uint32_t>(l.index_room - 1);
        for (uint32_t at = name_hash(key, n) & mask;; at = (at + 1) & mask) {
            const int32_t k = l.index[at];
            if (k == 0)
                return nullptr;
            if (same(l.entries[k - 1]))
                return l.entries + k - 1;
        }
    }

    // An open-addressed index of the names, at most half full, made the
    // first time a long sub-record is asked; a later entry takes the place
    // of an earlier one of the same name.
    static bool index_build(Level& l)
    {
        if (l.indexed)
            return true;
        int room = 64;
        while (room < 2 * l.count)
            room *= 2;
        if (room > l.index_room) {
            void* grown = mem_realloc_or_null(l.index, room * static_cast<int>(sizeof(int32_t)));
            if (!grown)
                return false;
            l.index = static_cast<int32_t*>(grown);
            l.index_room = room;
        }
        std::memset(l.index, 0, static_cast<size_t>(l.index_room) * sizeof(int32_t));
        const uint32_t mask = static_cast<uint32_t>(l.index_room - 1);
        for (int i = 0; i < l.count; ++i) {
            const FlatEntry& e = l.entries[i];
            for (uint32_t at = name_hash(e.name, e.name_length) & mask;; at = (at + 1) & mask) {
                const int32_t k = l.index[at];
                if (k == 0 || (l.entries[k - 1].name_length == e.name_length &&
                               std::memcmp(l.entries[k - 1].name, e.name, static_cast<size_t>(e.name_length)) == 0)) {
                    l.index[at] = i + 1;
                    break;
                }
            }
        }
        l.indexed = true;
        return true;
    }
};

bool GlobFile::flat_enter(int k, const uint8_t* p, int n)
{
    if (k < 0 || k >= GLOB_MAX_DEPTH + 2)
        return false;
    if (!flat) {
        void* room = mem_realloc_or_null(nullptr, static_cast<int>(sizeof(FlatLevels)));
        if (!room)
            return false;
        flat = new (room) FlatLevels();
    }
    FlatLevels::Level& l = flat->levels[k];
    l.count = 0;
    l.indexed = false;
    l.unique = false;
    l.hint = 0;
    uint64_t names_seen[4] = {};
    bool unique = true;
    // The bytes were checked whole when the record was read: each entry's
    // extent is found by the same walk.
    if (n < 4)
        return false;
    const uint32_t entries = le32(p);
    if (static_cast<int64_t>(entries) > l.room) {
        int room = l.room < 16 ? 16 : l.room;
        while (room < static_cast<int64_t>(entries))
            room *= 2;
        void* grown = mem_realloc_or_null(l.entries, room * static_cast<int>(sizeof(FlatEntry)));
        if (!grown)
            return false;
        l.entries = static_cast<FlatEntry*>(grown);
        l.room = room;
    }
    int pos = 4;
    for (uint32_t i = 0; i < entries; ++i) {
        FlatEntry& e = l.entries[i];
        e.name_length = p[pos];
        e.name = p + pos + 1;
        pos += 1 + e.name_length;
        const uint32_t bit = name_hash(e.name, e.name_length) & 255;
        unique = unique && !(names_seen[bit >> 6] >> (bit & 63) & 1);
        names_seen[bit >> 6] |= uint64_t(1) << (bit & 63);
        const uint8_t t = p[pos++];
        if (t & GLOB_TYPE_SINGLE) {
            e.type = static_cast<uint8_t>(t & ~GLOB_TYPE_SINGLE);
            e.count = 1;
        } else {
            e.type = t;
            e.count = static_cast<int32_t>(le32(p + pos));
            pos += 4;
        }
        e.data = p + pos;
        if (e.count > 0) {
            // The values' extent: the walk of the check over this one entry
            // (a sub-record of one entry made of its bytes).
            if (const int width = numeric_width(e.type)) {
                pos += e.count * width;
            } else {
                for (int32_t v = 0; v < e.count; ++v) {
                    if (e.type == GLOB_TYPE_GROUP) {
                        if (!record_skip(p, n, pos, 1))
                            return false;
                    } else if (e.type == GLOB_TYPE_TEXT32) {
                        pos += 4 + static_cast<int>(le32(p + pos));
                    } else {
                        const uint32_t len = static_cast<uint32_t>(p[pos] | p[pos + 1] << 8);
                        pos += len == 65535 ? 6 + static_cast<int>(le32(p + pos + 2)) : 2 + static_cast<int>(len);
                    }
                }
            }
        }
        e.length = static_cast<int32_t>(p + pos - e.data);
        if (pos > n)
            return false;
    }
    l.count = static_cast<int>(entries);
    l.unique = unique;
    return true;
}

void GlobFile::loading_clear()
{
    lookup = nullptr;
    lookup_stack.clear();
    flat_depth = 0;
    flat_depth_stack.clear();
}

// --- GlobFile: life ---

GlobFile::GlobFile() = default;

GlobFile::~GlobFile()
{
    stacks_clear();
    lookup_stack.clear();
    record.clear();
    Serializer::path.free();
    std::free(rec_buf);
    std::free(slot_cache);
    std::free(load_window);
    std::free(record_bytes);
    if (flat) {
        flat->~FlatLevels();
        std::free(flat);
    }
}

void GlobFile::stacks_clear()
{
    entry_count_stack.clear();
    subrecord_position_stack.clear();
    subrecord_count_stack.clear();
    group_position_stack.clear();
}

// --- Little-endian fields at the current position ---

bool GlobFile::read_i32(int32_t& v)
{
    uint32_t u;
    if (!read_u32(*this, u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool GlobFile::read_u16_le(uint16_t& v)
{
    uint8_t b[2];
    if (!read(b, 2))
        return false;
    v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool GlobFile::write_i32(int32_t v)
{
    uint8_t b[4];
    put_u32(b, static_cast<uint32_t>(v));
    return write(b, 4);
}

bool GlobFile::write_u16_le(uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return write(b, 2);
}

// Writes v at pos; the position stays where it is.
bool GlobFile::write_i32_at(int64_t pos, int32_t v)
{
    uint8_t b[4];
    put_u32(b, static_cast<uint32_t>(v));
    return put_at(pos, b, 4);
}

bool GlobFile::put_at(int64_t pos, const void* p, int n)
{
    load_cache_drop();
    return File::write_at(pos, p, n);
}

// --- Opening and closing ---

int GlobFile::open_existing(const char* path_text)
{
    const int r = file_open(path_text);
    if (r == GLOB_HEAP_OPEN_FAILED)
        return GLOB_STORE_OPEN_FAILED;
    if (r != GLOB_HEAP_OPENED)
        return GLOB_STORE_BAD;
    if (!header_read()) {
        // Only read: its close has nothing to report.
        (void)File::close();
        return GLOB_STORE_BAD;
    }
    return GLOB_STORE_OPENED;
}

bool GlobFile::create(const char* path_text)
{
    // The old file stays in place until the new store is complete, so the
    // store is built in memory; the replacement's checks are made now, so
    // that a file that cannot be replaced fails here as an open would.
    (void)close();
    if (!path_text || !*path_text || file_replace_check(path_text) != 0)
        return false;
    open_memory();
    whole_path.set(path_text, KX_ALL);
    whole_dirty = true;
    if (!heap_init() || !header_init()) {
        (void)close();
        return false;
    }
    return true;
}

bool GlobFile::whole_place()
{
    if (file_replace_atomic(whole_path.data, memory.data.data, memory.data.length) != 0)
        return false;
    whole_dirty = false;
    return true;
}

bool GlobFile::whole_commit()
{
    whole_dirty = true;
    if (!whole_place())
        return false;
    // The new store is in place whole: from here on it is a store on disk
    // like any other, and a later commit changes only what it touches
    // instead of writing the whole file again. When the file cannot be
    // opened, the store stays in memory and goes on replacing it whole.
    File disk;
    if (disk.open(whole_path.data, FILE_OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return true;
    move_from(disk);
    whole_path.free();
    chain.drop();
    load_cache_drop();
    return true;
}

bool GlobFile::open_replacing(const char* path_text)
{
    (void)close();
    saving = 1;
    if (!path_text || !*path_text || file_replace_check(path_text) != 0)
        return false;
    String bytes;
    if (file_read_string(path_text, bytes, 0) != 0 && path_exists(path_text))
        return false;
    open_memory();
    if (bytes.length > 0) {
        memory.data.take(bytes);
        if (!heap_header_read() || !header_read()) {
            // No store we can save into: a new one takes its place, as an
            // open for saving makes one.
            open_memory();
            bytes.clear();
        }
    }
    if (memory.data.length == 0 && (!heap_init() || !header_init())) {
        (void)close();
        return false;
    }
    memory.position = 0;
    replacing_path.set(path_text, KX_ALL);
    // A store made new is put in place even when nothing was committed,
    // as create does.
    replacing_due = bytes.length == 0;
    return true;
}

void GlobFile::replacing_drop()
{
    replacing_path.free();
    replacing_due = false;
}

bool GlobFile::close()
{
    bool ok = true;
    if (whole_path.length > 0) {
        // A store made new goes in place unless a record save was left
        // unfinished: then the file keeps what it held.
        if (whole_dirty && !record_open && in_memory)
            ok = whole_place();
        whole_path.free();
        whole_dirty = false;
    }
    if (replacing_path.length > 0) {
        // The same for a store saved whole: in place only as committed.
        if (replacing_due && !record_open && in_memory)
            ok = file_replace_atomic(replacing_path.data, memory.data.data, memory.data.length) == 0;
        replacing_path.free();
        replacing_due = false;
    }
    if (!File::close())
        ok = false;
    record.clear();
    loading_clear();
    stacks_clear();
    replaced_block = 0;
    record_broken = false;
    record_open = false;
    append_at = 0;
    index_room_zero = false;
    index_size_due = false;
    headers_due = false;
    chain.drop();
    rec_len = 0;
    rec_active = false;
    load_cache_drop();
    return ok;
}

bool GlobFile::header_init()
{
    store_magic = GLOB_STORE_MAGIC;
    index = 0;
    slots = 0;
    if (block_alloc(10) == 0)
        return false;
    return header_write();
}

bool GlobFile::header_read()
{
    load_cache_drop();
    if (!seek_first_data())
        return false;
    if (!read_u16_le(store_magic) || store_magic != GLOB_STORE_MAGIC || !read_i32(index) || !read_i32(slots))
        return false;
    // The slot count must fit in the index block, so that no slot is read
    // or written outside it.
    if (slots < 0)
        return false;
    if (slots > 0) {
        GlobBlockHeader h;
        if (index <= GLOB_BLOCK_HEADER_SIZE || !block_header_read_used(h, index - GLOB_BLOCK_HEADER_SIZE) ||
            static_cast<int64_t>(slots) * 4 > h.size || static_cast<int64_t>(index) + h.size > size64())
            return false;
    }
    return true;
}

bool GlobFile::header_write()
{
    // One write, so that the index and its slot count change together.
    uint8_t b[10];
    b[0] = static_cast<uint8_t>(store_magic);
    b[1] = static_cast<uint8_t>(store_magic >> 8);
    put_u32(b + 2, static_cast<uint32_t>(index));
    put_u32(b + 6, static_cast<uint32_t>(slots));
    return is_open() && put_at(first_data_offset(), b, sizeof b);
}

bool GlobFile::headers_write()
{
    // The first block's header comes from the chain held in memory, which
    // mirrors the file; without it the two headers are written apart.
    const int k = chain.valid && heap.first == GLOB_HEAP_HEADER_SIZE ? chain.find(heap.first) : -1;
    if (k < 0)
        return heap_header_write() && header_write();
    uint8_t b[GLOB_HEAP_HEADER_SIZE + GLOB_BLOCK_HEADER_SIZE + 10];
    b[0] = static_cast<uint8_t>(heap.magic);
    b[1] = static_cast<uint8_t>(heap.magic >> 8);
    put_u32(b + 2, static_cast<uint32_t>(heap.first));
    put_u32(b + 6, static_cast<uint32_t>(heap.last));
    const GlobBlockHeader& h = chain.entries[k].h;
    uint8_t* f = b + GLOB_HEAP_HEADER_SIZE;
    f[0] = h.state;
    put_u32(f + 1, static_cast<uint32_t>(h.size));
    put_u32(f + 5, static_cast<uint32_t>(h.capacity));
    put_u32(f + 9, static_cast<uint32_t>(h.next));
    put_u32(f + 13, static_cast<uint32_t>(h.previous));
    uint8_t* st = f + GLOB_BLOCK_HEADER_SIZE;
    st[0] = static_cast<uint8_t>(store_magic);
    st[1] = static_cast<uint8_t>(store_magic >> 8);
    put_u32(st + 2, static_cast<uint32_t>(index));
    put_u32(st + 6, static_cast<uint32_t>(slots));
    return put_at(0, b, sizeof b);
}

int GlobFile::index_slot_offset(int i)
{
    if (i < 0 || i >= slots)
        return 0;
    const int64_t at = static_cast<int64_t>(index) + 4 * static_cast<int64_t>(i);
    return at > 0 && at <= INT32_MAX ? static_cast<int>(at) : 0;
}

int GlobFile::index_slot_read(int i)
{
    const int at = index_slot_offset(i);
    uint8_t b[4];
    if (at == 0 || !read_at(b, 4, at))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

bool GlobFile::open(const char* path_text, bool loading)
{
    saving = loading ? 0 : 1;
    // A backup that cannot be made does not keep the settings from being
    // saved: the save itself never loses the old content.
    if (saving && backups && !product_info.portable)
        (void)file_backup(name_text(path_text), String(), 0);
    if (open_existing(path_text) == GLOB_STORE_OPENED)
        return true;
    if (loading)
        return false;
    return create(path_text);
}

bool GlobFile::open_record(const char* path_text, bool loading, int i)
{
    return open(path_text, loading) && record_select(i);
}

bool GlobFile::record_select(int i)
{
    if (!is_open())
        return false;
    return saving ? record_begin(i) : record_load(i);
}

bool GlobFile::commit() { return !saving || record_end(); }

// --- Loading ---

bool GlobFile::record_load(int i)
{
    record.clear();
    loading_clear();
    if (!is_open() || i < 0 || i >= slots)
        return false;
    const int d = slot_for_loading(i);
    if (d <= 0)
        return false;
    // The record is read whole from its block (whose size is checked
    // against the file) and parsed in memory: no entry can reach past its
    // block. Its bytes stay with the store while it is loaded, for the
    // groups built when they are asked for.
    int n = 0;
    char* owned = nullptr;
    const char* bytes = block_bytes(d, n, owned);
    if (!bytes)
        return false;
    if (owned) {
        std::free(record_bytes);
        record_bytes = owned;
        record_bytes_room = n;
    } else {
        if (n > record_bytes_room) {
            void* grown = mem_realloc_or_null(record_bytes, n);
            if (!grown)
                return false;
            record_bytes = static_cast<char*>(grown);
            record_bytes_room = n;
        }
        std::memcpy(record_bytes, bytes, static_cast<size_t>(n));
    }
    SpanReader in(record_bytes, n);
    if (!record_parse(in, &record, 0, &in)) {
        record.clear();
        return false;
    }
    lookup = &record;
    return true;
}

void GlobFile::load_cache_drop()
{
    slot_cache_valid = false;
    load_window_len = 0;
}

bool GlobFile::load_window_fill(int64_t pos)
{
    constexpr int window_room = 65536;
    load_window_len = 0;
    if (!load_window) {
        load_window = static_cast<char*>(mem_realloc_or_null(nullptr, window_room));
        if (!load_window)
            return false;
    }
    load_file_size = size64();
    const int64_t left = load_file_size - pos;
    if (pos < 0 || left < GLOB_BLOCK_HEADER_SIZE)
        return false;
    const int n = left < window_room ? static_cast<int>(left) : window_room;
    if (!seek_to(pos) || !read(load_window, n))
        return false;
    load_window_at = pos;
    load_window_len = n;
    return true;
}

const char* GlobFile::block_bytes(int d, int& n, char*& owned)
{
    n = 0;
    owned = nullptr;
    if (!is_open() || d <= GLOB_BLOCK_HEADER_SIZE)
        return nullptr;
    const int pos = d - GLOB_BLOCK_HEADER_SIZE;
    auto held = [&](int64_t at, int64_t bytes) {
        return load_window_len > 0 && at >= load_window_at && at + bytes <= load_window_at + load_window_len;
    };
    if (!held(pos, GLOB_BLOCK_HEADER_SIZE) && !load_window_fill(pos))
        return nullptr;
    GlobBlockHeader h;
    const auto* b = reinterpret_cast<const uint8_t*>(load_window + (pos - load_window_at));
    // The checks of block_read.
    if (!glob_block_header_decode(b, pos, h) || (h.next != 0 && static_cast<int64_t>(h.next) >= load_file_size) ||
        h.size == 0 || static_cast<int64_t>(d) + h.size > load_file_size)
        return nullptr;
    if (!held(d, h.size) && !load_window_fill(pos))
        return nullptr;
    n = h.size;
    if (held(d, h.size))
        return load_window + (d - load_window_at);
    // Larger than the window: a read of its own.
    owned = static_cast<char*>(mem_realloc_or_null(nullptr, h.size));
    if (!owned || !seek_to(d) || !read(owned, h.size)) {
        std::free(owned);
        owned = nullptr;
        n = 0;
        return nullptr;
    }
    return owned;
}

int GlobFile::slot_for_loading(int i)
{
    if (!slot_cache_valid) {
        // header_read made sure that the slots lie inside the index block.
        void* grown = slots > 0 ? mem_realloc_or_null(slot_cache, slots * 4) : nullptr;
        if (!grown)
            return index_slot_read(i);
        slot_cache = static_cast<int32_t*>(grown);
        auto* b = reinterpret_cast<uint8_t*>(slot_cache);
        if (!read_at(b, slots * 4, index))
            return index_slot_read(i);
        for (int k = 0; k < slots; ++k, b += 4)
            slot_cache[k] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                                 static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        slot_cache_valid = true;
    }
    return i >= 0 && i < slots ? slot_cache[i] : 0;
}

bool GlobFile::record_read(GlobRecord* table) { return record_parse(*this, table, 0); }

bool GlobFile::group_enter(const char* name)
{
    lookup_stack.add(lookup);
    flat_depth_stack.add(flat_depth);
    if (flat_depth > 0) {
        // Inside a group read in place: its group entries are read in
        // place too.
        const FlatEntry* e = FlatLevels::find(flat->levels[flat_depth - 1], name);
        if (e && e->type == GLOB_TYPE_GROUP && e->count >= 1 && flat_enter(flat_depth, e->data, e->length)) {
            ++flat_depth;
            return true;
        }
    } else if (const GlobBucket* cell = lookup ? lookup->find_value(NameKey(name).get()) : nullptr) {
        if (cell->type == GLOB_TYPE_GROUP && cell->data && cell->count >= 1) {
            lookup = cell->group()->data;
            return true;
        }
        if (cell->group_pending()) {
            const DeferredGroup g = deferred_of(*cell);
            if (flat_enter(0, g.bytes, g.length)) {
                lookup = nullptr;
                flat_depth = 1;
                return true;
            }
        }
    }
    lookup = nullptr;
    flat_depth = 0;
    return false;
}

void GlobFile::group_leave()
{
    GlobRecord** top = lookup_stack.last();
    lookup = top ? *top : nullptr;
    if (top)
        lookup_stack.remove_last();
    int32_t* depth = flat_depth_stack.last();
    flat_depth = depth ? *depth : 0;
    if (depth)
        flat_depth_stack.remove_last();
}

bool GlobFile::value_load(Var& v, GlobRecord* table, const char* name)
{
    if (!table)
        return false;
    const GlobBucket* cell = table->find_value(NameKey(name).get());
    if (!cell)
        return false;
    glob_bucket_value_get(v, cell, 0);
    return true;
}

// --- Saving ---

// Grows the index to i + 1 slots. The new slots are written (as empty)
// before the index block's size or the store header counts them, and an
// index that has to move is copied whole to its new block before the store
// header names that block; the old block is freed last.
bool GlobFile::index_grow(int i)
{
    // Slots counted in memory by a record that was not committed: the
    // block's size takes them in first.
    if (index_size_due && !index_size_write())
        return false;
    const int n = 4 * (i + 1);
    const int old_bytes = 4 * slots;
    if (index <= 0) {
        const int d = block_alloc(n);
        if (d == 0 || !seek_to(d) || !write_fill(0, n))
            return false;
        const int32_t old_index = index;
        index = d;
        slots = i + 1;
        if (header_write())
            return true;
        index = old_index;
        slots = 0;
        return false;
    }
    const int pos = index - GLOB_BLOCK_HEADER_SIZE;
    GlobBlockHeader h;
    if (!block_header_read_used(h, pos) || h.size < old_bytes)
        return false;
    const int32_t old_slots = slots;
    if (h.next <= 0 || n <= h.capacity) {
        // In place: the last block grows, or the block has the room.
        if (!fits_i32(static_cast<int64_t>(index) + n) || !seek_to(index + old_bytes) ||
            !write_fill(0, n - old_bytes))
            return false;
        if (h.next <= 0) {
            h.size = n;
            h.capacity = n;
        } else if (n > h.size) {
            h.size = n;
        }
        // The room left is kept for the next slots.
        if (!block_header_write(h, pos))
            return false;
        slots = i + 1;
        if (header_write())
            return true;
        slots = old_slots;
        return false;
    }
    int bytes = 0;
    char* old = block_read(index, &bytes);
    if (!old && old_bytes > 0)
        return false;
    // A large index is given room to grow into (its block's capacity beyond
    // its size), so that saving many records moves it only now and then.
    int room = n;
    if (old_bytes >= glob_index_room_from && old_bytes <= INT32_MAX / 2 - GLOB_BLOCK_HEADER_SIZE - index)
        room = std::max(n, 2 * old_bytes);
    const int d = block_alloc(room);
    // The room is written too (as empty slots), so that the file holds the
    // whole block and the next block can follow it.
    // The room is written too (as empty slots), so that the file holds the
    // whole block and the next block can follow it; the next slots are
    // taken there without writing them first (index_grow_in_room).
    bool ok = d != 0 && seek_to(d) && (old_bytes == 0 || write(old, old_bytes)) && write_fill(0, room - old_bytes);
    std::free(old);
    if (ok && room != n) {
        GlobBlockHeader nh;
        ok = block_header_read_used(nh, d - GLOB_BLOCK_HEADER_SIZE);
        if (ok) {
            nh.size = n;
            ok = block_header_write(nh, d - GLOB_BLOCK_HEADER_SIZE);
        }
    }
    if (!ok)
        return false;
    const int32_t old_index = index;
    index = d;
    slots = i + 1;
    if (!header_write()) {
        index = old_index;
        slots = old_slots;
        return false;
    }
    index_room_zero = room != n;
    // The old block is no longer named anywhere: a failure to free it
    // leaves unused space, nothing more.
    if (old_index != d)
        (void)block_free(old_index);
    return true;
}

bool GlobFile::index_grow_in_room(int i)
{
    if (!index_room_zero || whole_path.length > 0 || !chain.valid || index <= GLOB_BLOCK_HEADER_SIZE)
        return false;
    const int k = chain.find(index - GLOB_BLOCK_HEADER_SIZE);
    if (k < 0 || !glob_block_is_used(chain.entries[k].h) || chain.entries[k].h.next <= 0 ||
        chain.entries[k].h.size != 4 * slots || static_cast<int64_t>(i + 1) * 4 > chain.entries[k].h.capacity)
        return false;
    slots = i + 1;
    index_size_due = true;
    headers_due = true;
    return true;
}

bool GlobFile::index_size_write()
{
    // The index block's size takes in the slots counted, before the store
    // header counts them.
    GlobBlockHeader h;
    if (!block_header_read_used(h, index - GLOB_BLOCK_HEADER_SIZE) || static_cast<int64_t>(slots) * 4 > h.capacity)
        return false;
    h.size = 4 * slots;
    if (!block_header_write(h, index - GLOB_BLOCK_HEADER_SIZE))
        return false;
    index_size_due = false;
    return true;
}

bool GlobFile::append_plan()
{
    append_at = 0;
    append_after = 0;
    if (whole_path.length > 0 || !chain.valid || chain.count == 0)
        return false;
    const GlobChainEntry& last = chain.entries[chain.count - 1];
    if (!glob_block_is_used(last.h) || last.h.next > 0)
        return false;
    // The index keeps the room it was given to grow into.
    const bool keep = index > 0 && last.pos == index - GLOB_BLOCK_HEADER_SIZE && last.h.capacity > last.h.size;
    const int64_t at = static_cast<int64_t>(last.pos) + GLOB_BLOCK_HEADER_SIZE + (keep ? last.h.capacity : last.h.size);
    if (!fits_i32(at + GLOB_BLOCK_HEADER_SIZE))
        return false;
    append_at = static_cast<int32_t>(at);
    append_after = last.pos;
    return true;
}

int GlobFile::append_commit()
{
    // The new block, header and record, is written where no block of the
    // chain reaches yet; then the last block links it, in one header write.
    const int k = chain.valid ? chain.find(append_after) : -1;
    if (k < 0 || k != chain.count - 1 || !fits_i32(static_cast<int64_t>(append_at) + GLOB_BLOCK_HEADER_SIZE + rec_len))
        return 0;
    GlobBlockHeader fresh;
    fresh.state = GLOB_BLOCK_USED;
    fresh.size = rec_len;
    fresh.capacity = rec_len;
    fresh.previous = append_after;
    auto* b = reinterpret_cast<uint8_t*>(rec_buf);
    b[0] = fresh.state;
    put_u32(b + 1, static_cast<uint32_t>(fresh.size));
    put_u32(b + 5, static_cast<uint32_t>(fresh.capacity));
    put_u32(b + 9, 0);
    put_u32(b + 13, static_cast<uint32_t>(fresh.previous));
    if (!put_at(append_at, rec_buf, GLOB_BLOCK_HEADER_SIZE + rec_len))
        return 0;
    GlobBlockHeader h = chain.entries[k].h;
    const bool keep = index > 0 && append_after == index - GLOB_BLOCK_HEADER_SIZE && h.capacity > h.size;
    if (!keep)
        h.capacity = h.size;
    h.next = append_at;
    if (!chain.note(append_at, fresh) || !block_header_write(h, append_after))
        return 0;
    heap.last = append_at;
    headers_due = true;
    return append_at + GLOB_BLOCK_HEADER_SIZE;
}

// Whether the blocks the store names are where its chain says: the chain
// tiles the file from the first block (each block followed right after its
// space), and the index and every record slot name distinct blocks in use
// on it. A store that is not so (damaged, never written by us) is not
// saved into, since a block allocated there could overlap a record that is
// still read: its readable records stay as they are.
bool GlobFile::store_consistent()
{
    // Checked once: every change since was this store's own and succeeded
    // (a failure drops the chain held in memory, and the next save checks
    // the file again).
    if (chain.valid)
        return true;
    if (heap.first <= 0)
        return slots == 0 && index == 0;
    chain.drop();
    const int64_t file_size = size64();
    // The headers are read through a window of the file, not one by one.
    constexpr int window_room = 65536;
    auto* window = static_cast<uint8_t*>(mem_realloc_or_null(nullptr, window_room));
    if (!window)
        return false;
    int64_t window_at = 0;
    int window_len = 0;
    bool ok = true;
    for (int pos = heap.first; ok;) {
        if (pos < window_at || static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE > window_at + window_len) {
            const int64_t left = file_size - pos;
            window_at = pos;
            window_len = static_cast<int>(left < window_room ? (left < 0 ? 0 : left) : window_room);
            if (window_len < GLOB_BLOCK_HEADER_SIZE || !read_at(window, window_len, pos)) {
                ok = false;
                break;
            }
        }
        const uint8_t* b = window + (pos - window_at);
        GlobBlockHeader h;
        // The checks of block_header_read.
        if (!glob_block_header_decode(b, pos, h) || (h.next != 0 && static_cast<int64_t>(h.next) >= file_size) ||
            !chain.note(pos, h)) {
            ok = false;
            break;
        }
        if (h.next <= 0)
            break;
        if (static_cast<int64_t>(pos) + GLOB_BLOCK_HEADER_SIZE + h.capacity != h.next)
            ok = false;
        pos = h.next;
    }
    std::free(window);
    // Each named block is claimed once: the index, then every slot.
    uint8_t* claimed = nullptr;
    uint8_t* slot_bytes = nullptr;
    if (ok && chain.count > 0) {
        claimed = static_cast<uint8_t*>(mem_realloc_or_null(nullptr, chain.count));
        ok = claimed != nullptr;
        if (claimed)
            std::memset(claimed, 0, static_cast<size_t>(chain.count));
    }
    auto claim = [&](int d) {
        const int k = chain.find(d - GLOB_BLOCK_HEADER_SIZE);
        if (k < 0 || !glob_block_is_used(chain.entries[k].h) || claimed[k])
            return false;
        claimed[k] = 1;
        return true;
    };
    if (ok && index != 0)
        ok = claim(index);
    if (ok && slots > 0) {
        // header_read made sure that the slots lie inside the index block.
        slot_bytes = static_cast<uint8_t*>(block_get(static_cast<int64_t>(slots) * 4, true));
        ok = slot_bytes && read_at(slot_bytes, slots * 4, index);
    }
    for (int i = 0; ok && i < slots; ++i) {
        const uint8_t* b = slot_bytes + 4 * i;
        const auto d = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        if (d != 0)
            ok = claim(d);
    }
    std::free(slot_bytes);
    std::free(claimed);
    chain.valid = ok;
    if (!ok)
        chain.drop();
    return ok;
}

bool GlobFile::record_begin(int i)
{
    if (!is_open() || i < 0 || i >= INT32_MAX / 4)
        return false;
    // The old block stays until the new one is complete and its slot set
    // (record_end), so a save that fails leaves the old record readable.
    // From here until a commit the record is open; a failure on the way
    // marks it broken, so that it is never committed (and a store made
    // new is not put in place).
    replaced_block = 0;
    rec_active = false;
    rec_len = 0;
    record_open = true;
    record_broken = true;
    if (whole_path.length == 0 && !store_consistent())
        return false;
    if (i < slots) {
        replaced_block = index_slot_read(i);
    } else if (!index_grow_in_room(i) && !index_grow(i)) {
        return false;
    }
    record_number = i;
    // After a last block in use (the usual case) the new block is written
    // whole at the commit; otherwise it is begun in the file now.
    if (!append_plan() && !block_append_begin())
        return false;
    record_broken = false;
    entry_count = 0;
    subrecord_count = 0;
    stacks_clear();
    // The record's bytes are gathered in memory and written whole, before
    // its block is closed and linked (record_end).
    rec_base = int64_t{append_at > 0 ? append_at : heap.last} + GLOB_BLOCK_HEADER_SIZE;
    rec_len = 0;
    if (rec_base > 0 && rec_put("\0\0\0\0", 4)) {
        rec_active = true;
        return true;
    }
    record_broken = true;
    return false;
}

bool GlobFile::write(const void* buf, int n)
{
    load_cache_drop();
    if (!rec_active)
        return File::write(buf, n);
    if (n < 0 || (!buf && n > 0))
        return File::write(buf, n); // the file's own report of a bad call
    return rec_put(buf, n);
}

bool GlobFile::rec_put(const void* p, int n)
{
    if (n <= 0)
        return n == 0;
    const int64_t need = static_cast<int64_t>(rec_len) + n;
    // The block's size must stay a 32-bit position.
    if (need > INT32_MAX - rec_base)
        return false;
    // The buffer keeps a block header's room in front of the record, so
    // that a new block's header and its record go out in one write.
    if (need + GLOB_BLOCK_HEADER_SIZE > rec_room) {
        int64_t room = rec_room < 4096 ? 4096 : rec_room;
        while (room < need + GLOB_BLOCK_HEADER_SIZE)
            room *= 2;
        if (room > INT_MAX)
            room = INT_MAX;
        void* grown = mem_realloc_or_null(rec_buf, static_cast<int>(room));
        if (!grown)
            return false;
        rec_buf = static_cast<char*>(grown);
        rec_room = static_cast<int>(room);
    }
    std::memcpy(rec_buf + GLOB_BLOCK_HEADER_SIZE + rec_len, p, static_cast<size_t>(n));
    rec_len = static_cast<int>(need);
    return true;
}

void GlobFile::rec_patch(int64_t pos, int32_t v)
{
    const int64_t at = pos - rec_base;
    if (at >= 0 && at + 4 <= rec_len)
        put_u32(reinterpret_cast<uint8_t*>(rec_buf + GLOB_BLOCK_HEADER_SIZE + at), static_cast<uint32_t>(v));
}

// Reserves a u32 count at the current position, filled in later. Written
// as zeros, so that the bytes are the record's own whatever the block held
// before.
bool GlobFile::reserve_i32()
{
    if (!record_writable())
        return false;
    if (rec_put("\0\0\0\0", 4))
        return true;
    record_broken = true;
    return false;
}

bool GlobFile::entry_header_write(const char* name, int type)
{
    // An empty name would make the whole record unreadable.
    const int n = name ? static_cast<int>(std::strlen(name)) : 0;
    if (n == 0 || !record_writable())
        return false;
    const uint8_t t = static_cast<uint8_t>(type);
    const uint8_t len = static_cast<uint8_t>(n > 255 ? 255 : n);
    if (!rec_put(&len, 1) || !rec_put(name, len) || !rec_put(&t, 1)) {
        record_broken = true;
        return false;
    }
    ++entry_count;
    return true;
}

// One entry of one value: name, type byte and value bytes go to the file
// in a single write.
bool GlobFile::entry_value_write(const char* name, int type, const void* p, int n)
{
    int len = name ? static_cast<int>(std::strlen(name)) : 0;
    if (len == 0 || n < 0 || n > 8 || !record_writable())
        return false;
    if (len > 255)
        len = 255;
    uint8_t buf[1 + 255 + 1 + 8];
    buf[0] = static_cast<uint8_t>(len);
    std::memcpy(buf + 1, name, static_cast<size_t>(len));
    buf[1 + len] = static_cast<uint8_t>(type | GLOB_TYPE_SINGLE);
    if (n)
        std::memcpy(buf + 2 + len, p, static_cast<size_t>(n));
    if (!rec_put(buf, 2 + len + n)) {
        record_broken = true;
        return false;
    }
    ++entry_count;
    return true;
}

bool GlobFile::value_write_i8(const char* name, int8_t v) { return entry_value_write(name, GLOB_TYPE_I8, &v, 1); }

bool GlobFile::value_write_u8(const char* name, uint8_t v) { return entry_value_write(name, GLOB_TYPE_U8, &v, 1); }

bool GlobFile::value_write_i16(const char* name, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    const uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
    return entry_value_write(name, GLOB_TYPE_I16, b, 2);
}

bool GlobFile::value_write_u16(const char* name, uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return entry_value_write(name, GLOB_TYPE_U16, b, 2);
}

bool GlobFile::value_write_i32(const char* name, int32_t v)
{
    uint8_t b[4];
    put_u32(b, static_cast<uint32_t>(v));
    return entry_value_write(name, GLOB_TYPE_I32, b, 4);
}

bool GlobFile::value_write_f32(const char* name, float v)
{
    uint8_t b[4];
    put_u32(b, std::bit_cast<uint32_t>(v));
    return entry_value_write(name, GLOB_TYPE_F32, b, 4);
}

bool GlobFile::value_write_f64(const char* name, double v)
{
    const auto u = std::bit_cast<uint64_t>(v);
    uint8_t b[8];
    put_u32(b, static_cast<uint32_t>(u));
    put_u32(b + 4, static_cast<uint32_t>(u >> 32));
    return entry_value_write(name, GLOB_TYPE_F64, b, 8);
}

bool GlobFile::value_write_string(const char* name, const String& v)
{
    // A longer text would make the record unreadable.
    if (v.length > glob_max_text)
        return false;
    uint8_t prefix[6];
    int n;
    if (v.length < 65535) {
        prefix[0] = static_cast<uint8_t>(v.length);
        prefix[1] = static_cast<uint8_t>(v.length >> 8);
        n = 2;
    } else {
        prefix[0] = prefix[1] = 0xFF;
        put_u32(prefix + 2, static_cast<uint32_t>(v.length));
        n = 6;
    }
    if (!entry_value_write(name, GLOB_TYPE_TEXT, prefix, n))
        return false;
    if (v.length == 0 || rec_put(v.data, v.length))
        return true;
    record_broken = true;
    return false;
}

bool GlobFile::group_write_begin(const char* name)
{
    if (!entry_header_write(name, GLOB_TYPE_GROUP))
        return false;
    --entry_count; // the group counts once it is closed
    group_position_stack.add(rec_tell());
    subrecord_count_stack.add(subrecord_count);
    subrecord_count = 0;
    return reserve_i32();
}

bool GlobFile::subrecord_write_begin()
{
    subrecord_position_stack.add(rec_tell());
    entry_count_stack.add(entry_count);
    entry_count = 0;
    return reserve_i32();
}

bool GlobFile::subrecord_write_end()
{
    int64_t* pos = subrecord_position_stack.last();
    int32_t* outer = entry_count_stack.last();
    if (!pos || !outer)
        return false;
    const bool ok = record_writable();
    if (ok)
        rec_patch(*pos, entry_count);
    else
        record_broken = true;
    subrecord_position_stack.remove_last();
    entry_count = *outer;
    entry_count_stack.remove_last();
    ++subrecord_count;
    return ok;
}

bool GlobFile::group_write_end()
{
    int32_t* outer = subrecord_count_stack.last();
    int64_t* pos = group_position_stack.last();
    if (!outer || !pos)
        return false;
    const bool ok = record_writable();
    if (ok)
        rec_patch(*pos, subrecord_count);
    group_position_stack.remove_last();
    if (!ok) {
        record_broken = true;
        return false;
    }
    subrecord_count = *outer;
    subrecord_count_stack.remove_last();
    ++entry_count;
    return true;
}

bool GlobFile::cell_write(const char* name, const GlobBucket& cell)
{
    const uint8_t type = cell.type;
    if (type == GLOB_TYPE_GROUP) {
        const Array<GlobRecord>* subs = cell.count > 0 ? cell.group() : nullptr;
        if (cell.count > 0 && !subs) {
            record_broken = true;
            return false;
        }
        if (!group_write_begin(name))
            return false;
        bool ok = true;
        for (int i = 0; ok && i < cell.count; ++i) {
            ok = subrecord_write_begin();
            for (const GlobRecord::BucketT* b = subs->data[i].oldest; ok && b; b = b->next)
                ok = cell_write(b->key.data, b->value);
            ok = subrecord_write_end() && ok;
        }
        return group_write_end() && ok;
    }
    const int width = numeric_width(type);
    // What cannot be written whole keeps the record from being committed.
    if ((!is_text_type(type) && width == 0) || (cell.count > 0 && !cell.data)) {
        record_broken = true;
        return false;
    }
    if (cell.count == 1) {
        // One value: the single form, as this store writes every value.
        if (is_text_type(type))
            return value_write_string(name, cell.strings()[0]);
        uint8_t b[8] = {};
        std::memcpy(b, cell.data, static_cast<size_t>(width));
        if constexpr (std::endian::native == std::endian::big)
            for (int a = 0, z = width - 1; a < z; ++a, --z)
                std::swap(b[a], b[z]);
        return entry_value_write(name, type, b, width);
    }
    const uint8_t stored = type == GLOB_TYPE_TEXT32 ? static_cast<uint8_t>(GLOB_TYPE_TEXT) : type;
    if (!entry_header_write(name, stored))
        return false;
    uint8_t count[4];
    put_u32(count, static_cast<uint32_t>(cell.count < 0 ? 0 : cell.count));
    bool ok = rec_put(count, 4);
    for (int i = 0; ok && i < cell.count; ++i) {
        if (width) {
            uint8_t b[8] = {};
            std::memcpy(b, static_cast<const uint8_t*>(cell.data) + static_cast<size_t>(i) * width,
                        static_cast<size_t>(width));
            if constexpr (std::endian::native == std::endian::big)
                for (int a = 0, z = width - 1; a < z; ++a, --z)
                    std::swap(b[a], b[z]);
            ok = rec_put(b, width);
            continue;
        }
        const String& t = cell.strings()[i];
        if (t.length > glob_max_text) {
            ok = false;
            break;
        }
        uint8_t prefix[6];
        int n = 2;
        if (t.length < 65535) {
            prefix[0] = static_cast<uint8_t>(t.length);
            prefix[1] = static_cast<uint8_t>(t.length >> 8);
        } else {
            prefix[0] = prefix[1] = 0xFF;
            put_u32(prefix + 2, static_cast<uint32_t>(t.length));
            n = 6;
        }
        ok = rec_put(prefix, n) && (t.length == 0 || rec_put(t.data, t.length));
    }
    if (!ok)
        record_broken = true;
    return ok;
}

bool GlobFile::record_end()
{
    // A record with a failed write, or with a group left open (its counts
    // never filled in), would not read back: the old record stays.
    if (!is_open() || !record_open || record_broken || group_position_stack.count > 0 ||
        subrecord_position_stack.count > 0)
        return false;
    // Whatever fails from here on leaves the record uncommitted for good.
    record_broken = true;
    rec_active = false;
    load_cache_drop();
    // The record's bytes with its entry count first; then its block is
    // closed and linked.
    rec_patch(rec_base, entry_count);
    const char* data = rec_buf + GLOB_BLOCK_HEADER_SIZE;
    int d;
    if (append_at > 0) {
        d = append_commit();
        append_at = 0;
        // Moved into an earlier hole that holds it, as block_append_end
        // would.
        if (d != 0)
            d = block_relocate_known(d, data, rec_len);
    } else {
        d = put_at(rec_base, data, rec_len) ? block_append_close(data, rec_base + rec_len) : 0;
    }
    if (d == 0) {
        chain.drop();
        return false;
    }
    const int slot = index_slot_offset(record_number);
    // The new record replaces the old one only once it is whole, in the
    // one write of its slot; a new slot is counted by the store header,
    // written after it.
    if (slot == 0 || !write_i32_at(slot, d) || (index_size_due && !index_size_write()) ||
        (headers_due && !headers_write())) {
        chain.drop();
        return false;
    }
    headers_due = false;
    record_open = false;
    record_broken = false;
    // The old block is named nowhere now: a failure to free it leaves
    // unused space, and the record is saved all the same.
    if (replaced_block > 0 && replaced_block != d)
        (void)block_free(replaced_block);
    replaced_block = 0;
    if (replacing_path.length > 0)
        replacing_due = true;
    return whole_path.length == 0 || whole_commit();
}

bool GlobFile::record_free(int i)
{
    rec_active = false; // a record left open is given up
    const int d = index_slot_read(i);
    if (d <= 0 || (whole_path.length == 0 && !store_consistent()))
        return false;
    // The slot is emptied first: until then the record stays whole.
    if (!write_i32_at(index_slot_offset(i), 0)) {
        chain.drop();
        return false;
    }
    // Named nowhere now: a block that cannot be freed is unused space.
    (void)block_free(d);
    if (replacing_path.length > 0)
        replacing_due = true;
    return whole_path.length == 0 || whole_commit();
}

// --- Serializer ---

bool GlobFile::value(const char* name, Var& v)
{
    if (!saving && flat_depth > 0) {
        const FlatEntry* e = FlatLevels::find(flat->levels[flat_depth - 1], name);
        if (!e)
            return false;
        flat_value_get(v, *e);
        return true;
    }
    if (!saving)
        return value_load(v, lookup, name);
    switch (v.tag) {
    case VAR_BOOLEAN:
    case VAR_CHARACTER:
        return value_write_i8(name, v.as_character());
    case VAR_BYTE:
        return value_write_u8(name, v.as_byte());
    case VAR_SMALL_INT:
        return value_write_i16(name, v.as_small());
    case VAR_UNSIGNED_SMALL:
        return value_write_u16(name, static_cast<uint16_t>(v.as_small()));
    case VAR_INT:
    case VAR_UNSIGNED:
        return value_write_i32(name, v.as_int());
    case VAR_INT64: {
        // The store has no 64-bit integer: a value that 32 bits cannot
        // hold is refused (nothing written) rather than cut.
        const int64_t whole = v.as_int64();
        if (whole < INT32_MIN || whole > INT32_MAX)
            return false;
        return value_write_i32(name, static_cast<int32_t>(whole));
    }
    case VAR_SMALL_RATIONAL:
        return value_write_f32(name, v.as_float());
    case VAR_RATIONAL:
        return value_write_f64(name, v.as_double());
    case VAR_STRING:
        return value_write_string(name, v.string_ref());
    case VAR_DATE: {
        String s;
        v.as_date().format(s, glob_date_pattern);
        return value_write_string(name, s);
    }
    case VAR_DATETIME: {
        String s;
        v.as_datetime().format(s, glob_datetime_pattern);
        return value_write_string(name, s);
    }
    default:
        return false;
    }
}

bool GlobFile::end_group()
{
    if (saving) {
        const bool sub = subrecord_write_end();
        return group_write_end() && sub;
    }
    group_leave();
    return true;
}

bool GlobFile::begin_group(const char* name)
{
    if (saving)
        return group_write_begin(name) && subrecord_write_begin();
    if (group_enter(name))
        return true;
    group_leave();
    return false;
}

} // namespace kx
