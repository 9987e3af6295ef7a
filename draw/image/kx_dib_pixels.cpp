// Pixels, colours, the colour table and transparency of a DIB. Every read
// and write goes through a row that lies wholly inside the bytes
// (DIB::row), so a header that claims more than the bytes hold reads as
// "outside", never past the buffer.

#include "core/values/kx_color.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_dib_rows.h"

#include <cstring>

namespace kx {

using dib_rows::value_in_row;
using dib_rows::value_into_row;

namespace {

constexpr int k_mask_header = 48; // a 40-byte header and two entries

uint32_t outside_value(int bits) { return bits < 8 ? 0xFFFFFFFFu : 0; }

bool depth_known(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Where row y (from the top) of rows of that size begins, or -1 when it is
// not wholly inside `length` bytes.
int64_t row_at(int64_t length, int width, int height, int bits, int y)
{
    const int64_t h = height < 0 ? -int64_t(height) : int64_t(height);
    if (width < 1 || y < 0 || y >= h || !depth_known(bits))
        return -1;
    const int64_t stride = dib_stride64(width, bits);
    const int64_t at = (height > 0 ? h - y - 1 : y) * stride;
    return at + stride <= length ? at : -1;
}

} // namespace

uint32_t dib_pixel_get(const uint8_t* rows, int64_t length, int width, int height, int bits, int x, int y)
{
    const int64_t at = rows && x >= 0 && x < width ? row_at(length, width, height, bits, y) : -1;
    return at < 0 ? outside_value(bits) : value_in_row(rows + at, bits, x);
}

void dib_pixel_set(uint8_t* rows, int64_t length, int width, int height, int bits, int x, int y, uint32_t value)
{
    const int64_t at = rows && x >= 0 && x < width ? row_at(length, width, height, bits, y) : -1;
    if (at >= 0)
        value_into_row(rows + at, bits, x, value);
}

// --- Pixels ---

uint32_t DIB::pixel_get(int x, int y) const
{
    const uint8_t* r = x >= 0 && x < info.width && depth_known(info.bits) ? row(y) : nullptr;
    return r ? value_in_row(r, info.bits, x) : outside_value(info.bits);
}

void DIB::pixel_set(int x, int y, uint32_t value)
{
    uint8_t* r = x >= 0 && x < info.width && depth_known(info.bits) ? row(y) : nullptr;
    if (r)
        value_into_row(r, info.bits, x, value);
}

uint32_t DIB::colour_of(uint32_t value) const
{
    switch (info.bits) {
    case 16:
        return color_from_rgb555(uint16_t(value)).value;
    case 24:
    case 32:
        return value;
    case 1:
    case 2:
    case 4:
    case 8: {
        if (value >= uint32_t(info.colors))
            return DIB_NONE;
        const int entry = info.kind == 3 ? 3 : 4;
        // The table ends where the rows begin.
        const int64_t at = int64_t(info.header_size) - int64_t(info.colors - int(value)) * entry;
        if (at + entry > data.length)
            return DIB_NONE;
        const auto* p = reinterpret_cast<const uint8_t*>(data.data) + at;
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    default:
        return DIB_NONE;
    }
}

uint32_t DIB::pixel_argb(int x, int y) const
{
    const uint32_t v = pixel_get(x, y);
    if (info.bits == 32)
        return v;
    if (transparent != DIB_NONE ? v == transparent : mask_bit(x, y))
        return 0;
    return colour_of(v) | 0xFF000000u;
}

bool DIB::is_transparent(int x, int y) const
{
    if (info.bits == 32)
        return (pixel_get(x, y) >> 24) == 0;
    if (mask.length > 0 && mask_bits_offset > 0)
        return mask_bit(x, y);
    if (transparent == DIB_NONE)
        return false;
    return pixel_get(x, y) == transparent;
}

bool DIB::mask_bit(int x, int y) const
{
    if (mask_bits_offset <= 0 || mask.length <= mask_bits_offset || x < 0 || x >= info.width)
        return false;
    const int64_t at = row_at(mask.length - mask_bits_offset, info.width, info.height, 1, y);
    if (at < 0)
        return false;
    const auto* r = reinterpret_cast<const uint8_t*>(mask.data) + mask_bits_offset + at;
    return (r[x / 8] >> (7 - x % 8)) & 1;
}

// --- Colour table ---

uint8_t* DIB::palette_data()
{
    return const_cast<uint8_t*>(static_cast<const DIB*>(this)->palette_data());
}

const uint8_t* DIB::palette_data() const
{
    if (is_empty() || info.colors < 1)
        return nullptr;
    const int64_t at = int64_t(info.header_size) - int64_t(info.colors) * (info.kind == 3 ? 3 : 4);
    if (at < 4 || info.header_size > data.length)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(data.data) + at;
}

bool DIB::palette_grow(int n)
{
    if (is_empty() || n < 0)
        return false;
    if (n <= info.colors)
        return true;
    // A core header has no colours-used field: its table is what its depth
    // says, and cannot grow.
    const uint32_t size = header_size();
    if (info.kind == 3 || size < 40 || info.bits > 8 || n > (1 << info.bits))
        return false;
    const int64_t end = info.header_size;
    if (end > data.length)
        return false;
    const int added = (n - info.colors) * 4;
    if (!data.make_room(static_cast<int>(end), 0, added))
        return false;
    std::memset(data.data + end, 0, static_cast<size_t>(added));
    const uint32_t used = uint32_t(n);
    std::memcpy(data.data + 32, &used, 4);
    info.colors = n;
    info.header_size += added;
    average_cache = DIB_NONE;
    return true;
}

bool DIB::palette_set(int index, uint32_t colour)
{
    if (is_empty() || info.bits > 8 || index < 0 || index > 255)
        return false;
    if (!palette_grow(index + 1))
        return false;
    uint8_t* table = palette_data();
    if (!table)
        return false;
    uint8_t* e = table + int64_t(index) * (info.kind == 3 ? 3 : 4);
    e[0] = uint8_t(colour >> 16);
    e[1] = uint8_t(colour >> 8);
    e[2] = uint8_t(colour);
    average_cache = DIB_NONE;
    return true;
}

void DIB::palette_copy_from(const DIB& other)
{
    uint8_t* to = palette_data();
    const uint8_t* from = other.palette_data();
    if (to && from && &other != this) {
        const int n = info.colors < other.info.colors ? info.colors : other.info.colors;
        const int to_entry = info.kind == 3 ? 3 : 4;
        const int from_entry = other.info.kind == 3 ? 3 : 4;
        for (int i = 0; i < n; ++i)
            std::memcpy(to + int64_t(i) * to_entry, from + int64_t(i) * from_entry, 3);
    }
    transparent = other.transparent;
    average_cache = DIB_NONE;
}

// --- Transparency ---

void DIB::transparent_set(uint32_t value)
{
    transparent = value;
    transparent_colour = colour_of(value);
}

uint32_t DIB::transparent_colour_get() const
{
    return info.bits >= 1 && info.bits <= 8 ? colour_of(transparent) : DIB_NONE;
}

void DIB::transparent_palette_set(uint32_t colour)
{
    const uint32_t limit = uint32_t(info.colors < 256 ? info.colors : 256);
    if (transparent != DIB_NONE && transparent < limit)
        palette_set(int(transparent), colour);
}

bool DIB::has_transparency() const
{
    const int h = rows();
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = row(y);
        if (!r)
            return false;
        for (int x = 0; x < info.width; ++x) {
            const uint32_t v = value_in_row(r, info.bits, x);
            if ((transparent != DIB_NONE && v == transparent) || (info.bits == 32 && (v >> 24) < 255))
                return true;
        }
    }
    return false;
}

uint8_t* DIB::mask_alloc()
{
    if (is_empty())
        return nullptr;
    const int64_t stride = dib_stride64(info.width, 1);
    const int64_t size = k_mask_header + stride * rows();
    String bytes;
    if (size > INT32_MAX - 2 || !bytes.set_length_exact_or_null(static_cast<int>(size)))
        return nullptr;
    PfBitmapInfoHeader header;
    dib_header_init(header, info.width, info.height, 1);
    header.size_image = static_cast<uint32_t>(stride * rows());
    std::memcpy(bytes.data, &header, sizeof header);
    const uint32_t entries[2] = {0x00000000, 0xFFFFFFFF};
    std::memcpy(bytes.data + 40, entries, sizeof entries);
    std::memset(bytes.data + k_mask_header, 0, static_cast<size_t>(size - k_mask_header));
    mask.take(bytes);
    mask_bits_offset = k_mask_header;
    return reinterpret_cast<uint8_t*>(mask.data) + k_mask_header;
}

void DIB::mask_fill(bool transparent_everywhere)
{
    if (mask.length > 0)
        return;
    uint8_t* rows_at = mask_alloc();
    if (rows_at)
        std::memset(rows_at, transparent_everywhere ? 0xFF : 0, static_cast<size_t>(mask.length - k_mask_header));
}

void DIB::mask_take(String& row_bytes)
{
    if (is_empty()) {
        row_bytes.free();
        return;
    }
    PfBitmapInfoHeader header;
    dib_header_init(header, info.width, info.height, 1);
    header.size_image = static_cast<uint32_t>(dib_stride64(info.width, 1) * rows());
    const uint32_t entries[2] = {0x00000000, 0xFFFFFFFF};
    uint8_t head[k_mask_header];
    std::memcpy(head, &header, sizeof header);
    std::memcpy(head + 40, entries, sizeof entries);
    if (!row_bytes.make_room(0, 0, k_mask_header)) {
        row_bytes.free();
        return;
    }
    std::memcpy(row_bytes.data, head, k_mask_header);
    mask.take(row_bytes);
    mask_bits_offset = k_mask_header;
}

bool DIB::mask_build()
{
    if (is_empty() || info.bits == 32)
        return false;
    if (mask.length > 0 && mask_bits_offset > 0)
        return true;
    const bool by_value = transparent != DIB_NONE;
    if (!by_value && transparent_colour > 0xFFFFFF)
        return false;
    uint8_t* bits = mask_alloc();
    if (!bits)
        return false;
    const int64_t stride = dib_stride64(info.width, 1);
    const int h = rows();
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = row(y);
        if (!r)
            break;
        uint8_t* m = bits + (info.height > 0 ? h - y - 1 : y) * stride;
        for (int x = 0; x < info.width; ++x) {
            const uint32_t v = value_in_row(r, info.bits, x);
            if (by_value ? v == transparent : colour_of(v) == transparent_colour)
                m[x / 8] = uint8_t(m[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return true;
}

void DIB::mask_apply()
{
    if (mask_applied || is_empty())
        return;
    mask_applied = 1;
    average_cache = DIB_NONE;
    if (info.bits >= 16) {
        if (!mask_build())
            return;
        const int h = rows();
        for (int y = 0; y < h; ++y) {
            if (!row(y))
                continue; // a row the bytes do not hold
            for (int x = 0; x < info.width; ++x)
                if (mask_bit(x, y))
                    pixel_set(x, y, 0);
        }
        transparent_colour = DIB_NONE;
    } else if (transparent != DIB_NONE && transparent < uint32_t(info.colors)) {
        palette_set(int(transparent), 0);
    }
}

} // namespace kx
