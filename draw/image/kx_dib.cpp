#include "draw/image/kx_dib.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

int64_t dib_stride64(int64_t width, int64_t bits)
{
    if (width < 1 || bits < 1)
        return 0;
    return ((width * bits + 7) / 8 + 3) & ~int64_t(3);
}

void DIB::reset()
{
    info.clear();
    mask_bits_offset = 0;
    transparent = 0xFFFFFFFF;
    average_cache = 0xFFFFFFFF;
    transparent_colour = 0xFFFFFFFF;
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
    average_cache = 0xFFFFFFFF;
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
    average_cache = 0xFFFFFFFF;
    if (!info.parse(data.data, static_cast<size_t>(data.length))) {
        clear();
        return false;
    }
    return true;
}

bool DIB::set_bytes(const void* bytes, int n)
{
    if (!bytes || n < 1)
        return false;
    data.set(bytes, n);
    return validate();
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
    uint32_t size;
    std::memcpy(&size, data.data, 4);
    return size;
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
