#include "draw/image/kx_dib.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

uint32_t read_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The header sizes Windows writes: BITMAPCOREHEADER, BITMAPINFOHEADER, the
// two Adobe extensions with their masks inside (52, 56), BITMAPV4HEADER
// and BITMAPV5HEADER. Every one after the core header begins with the
// fields of the 40-byte one.
bool header_size_known(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// DibInfo::parse reads the core, info and V5 headers; the others read the
// same way, their masks inside the header.
bool header_decode(const uint8_t* p, size_t size, DibInfo& info)
{
    info.clear();
    if (size < 4)
        return false;
    const uint32_t header_bytes = read_u32(p);
    if (!header_size_known(header_bytes) || header_bytes > size)
        return false;
    if (header_bytes == 12 || header_bytes == 40 || header_bytes == 124)
        return info.parse(p, size);
    // Parsed as the V5 header it extends, then given its own size back.
    uint8_t head[124] = {};
    std::memcpy(head, p, header_bytes);
    const uint32_t v5 = 124;
    std::memcpy(head, &v5, 4);
    if (!info.parse(head, sizeof head))
        return false;
    info.header_size -= static_cast<int32_t>(124 - header_bytes);
    return true;
}

int64_t g_pixel_limit = DIB_PIXEL_LIMIT;

} // namespace

int64_t dib_pixel_limit() { return g_pixel_limit; }

void dib_pixel_limit_set(int64_t pixels) { g_pixel_limit = pixels > 0 ? pixels : DIB_PIXEL_LIMIT; }

int64_t dib_stride64(int64_t width, int64_t bits)
{
    if (width < 1 || bits < 1)
        return 0;
    return ((width * bits + 7) / 8 + 3) & ~int64_t(3);
}

int dib_mask_stride(int width)
{
    if (width < 1)
        return 0;
    return static_cast<int>(((int64_t(width) + 7) / 8 + 1) & ~int64_t(1));
}

void DIB::reset()
{
    info.clear();
    mask_bits_offset = 0;
    transparent = DIB_NONE;
    average_cache = DIB_NONE;
    transparent_colour = DIB_NONE;
    mask_applied = 0;
}

void DIB::clear()
{
    data.free();
    mask.free();
    reset();
}

void DIB::assign(const DIB& other)
{
    if (&other == this)
        return;
    info = other.info;
    mask_bits_offset = other.mask_bits_offset;
    transparent = other.transparent;
    data.assign(other.data);
    mask.assign(other.mask);
    average_cache = DIB_NONE;
    transparent_colour = other.transparent_colour;
    mask_applied = other.mask_applied;
}

void DIB::take(DIB& other)
{
    if (&other == this)
        return;
    clear();
    info = other.info;
    mask_bits_offset = other.mask_bits_offset;
    transparent = other.transparent;
    data.take(other.data);
    mask.take(other.mask);
    average_cache = other.average_cache;
    transparent_colour = other.transparent_colour;
    mask_applied = other.mask_applied;
    other.clear();
}

bool DIB::create(int width, int height, int bits)
{
    switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    if (width < 1 || height < 1)
        return false;
    const int64_t table = bits <= 8 ? int64_t(4) << bits : 0;
    const int64_t stride = dib_stride64(width, bits);
    // Both factors below 2^31: their product cannot overflow.
    if (stride > INT_MAX)
        return false;
    const int64_t size = 40 + table + stride * height;
    if (size > INT_MAX - 2)
        return false;
    PfBitmapInfoHeader header;
    dib_header_init(header, width, height, bits);
    header.size_image = static_cast<uint32_t>(stride * height);
    String bytes;
    // A picture too big for memory is a plain failure, not the end of the
    // program.
    if (!bytes.set_length_exact_or_null(static_cast<int>(size)))
        return false;
    std::memcpy(bytes.data, &header, sizeof header);
    data.take(bytes);
    mask.free();
    return validate();
}

bool DIB::validate()
{
    if (data.length < 13) {
        clear();
        return false;
    }
    mask.free();
    mask_bits_offset = 0;
    average_cache = DIB_NONE;
    if (!header_decode(reinterpret_cast<const uint8_t*>(data.data), static_cast<size_t>(data.length), info)) {
        clear();
        return false;
    }
    return true;
}

bool DIB::is_well_formed() const
{
    if (is_empty() || data.length < 16)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data);
    const uint32_t size = read_u32(p);
    if (!header_size_known(size) || size > uint32_t(data.length))
        return false;
    if (info.width < 1 || info.height == 0 || info.height == INT32_MIN)
        return false;
    const int64_t h = rows();
    if (int64_t(info.width) * h > dib_pixel_limit())
        return false;
    const int bits = info.bits;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    const uint32_t compression = size == 12 ? 0 : read_u32(p + 16);
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
        return false;
    // Masks (after a 40-byte header, else inside it) are taken only when
    // they say what the pixel values are read as: 5-5-5 words, or bytes
    // B, G, R. Others (5-6-5, swapped channels) would show wrong colours.
    if (compression == 3) {
        if (data.length < 52)
            return false;
        const uint32_t want[2][3] = {{0x7C00, 0x03E0, 0x001F}, {0xFF0000, 0xFF00, 0xFF}};
        for (int c = 0; c < 3; ++c)
            if (read_u32(p + 40 + 4 * c) != want[bits == 32][c])
                return false;
    }
    if (bits <= 8 && (info.colors < 1 || info.colors > (1 << bits)))
        return false;
    if (info.colors < 0 || info.header_size < int32_t(size))
        return false;
    return int64_t(info.header_size) + dib_stride64(info.width, bits) * h <= data.length;
}

bool DIB::set_bytes(const void* bytes, int n)
{
    if (!bytes || n < 1)
        return false;
    data.set(bytes, n);
    return validate();
}

bool DIB::set_bytes_exact(const void* bytes, int n)
{
    if (!bytes || n < 1)
        return false;
    String copy;
    if (!copy.set_length_exact_or_null(n)) {
        clear();
        return false;
    }
    std::memcpy(copy.data, bytes, static_cast<size_t>(n));
    data.take(copy);
    return validate();
}

bool DIB::buffer_take(String& bytes)
{
    data.take(bytes);
    return validate();
}

void DIB::buffer_release(String& out)
{
    out.take(data);
    mask.free();
    reset();
}

int DIB::width_for_height(int h) const
{
    if (info.height < 1)
        return 0;
    return static_cast<int>(int64_t(info.width) * h / info.height);
}

int DIB::stride() const
{
    const int64_t s = dib_stride64(info.width, info.bits);
    return s > INT_MAX ? 0 : static_cast<int>(s);
}

uint32_t DIB::header_size() const
{
    if (is_empty() || data.length < 4)
        return 0;
    return read_u32(reinterpret_cast<const uint8_t*>(data.data));
}

bool DIB::rows_held() const
{
    const int64_t stride = dib_stride64(info.width, info.bits);
    return !is_empty() && rows() >= 1 && stride >= 1 && info.header_size >= 4 &&
           int64_t(info.header_size) + stride * rows() <= data.length;
}

const uint8_t* DIB::row(int y) const
{
    const int64_t h = info.height < 0 ? -int64_t(info.height) : int64_t(info.height);
    if (is_empty() || y < 0 || y >= h)
        return nullptr;
    const int64_t s = dib_stride64(info.width, info.bits);
    const int64_t stored = info.height > 0 ? h - y - 1 : y;
    const int64_t at = int64_t(info.header_size) + stored * s;
    if (s < 1 || at < 0 || at + s > data.length)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(data.data) + at;
}

uint8_t* DIB::row(int y) { return const_cast<uint8_t*>(static_cast<const DIB*>(this)->row(y)); }

} // namespace kx
