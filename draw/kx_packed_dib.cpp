/*
 * Decides whether a block of bytes can be drawn as a packed DIB and reports its layout. The
 * platform's check comes first, then the limits on size, depth and compression, and last a second
 * count of the row bytes; the String form takes the same path.
 */
#include "draw/kx_packed_dib.h"

#include "platform/gdi/pf_gdi_bitmap.h"

namespace kx {

bool packed_dib_check(const void* data, size_t length, PackedDibInfo* out)
{
    if (!data || length < 40)
        return false;
    // The platform reads the header the way GDI does and checks that the
    // colour table and the rows lie within the length.
    PfDibFormat f;
    if (!pf_packed_dib_check(data, length, &f))
        return false;
    // Widened before the sign is dropped, as the lowest 32-bit value has no positive 32-bit
    // counterpart.
    const int64_t rows = f.height < 0 ? -int64_t{f.height} : int64_t{f.height};
    if (f.width < 1 || f.width > PACKED_DIB_SIDE_MAX || rows < 1 || rows > PACKED_DIB_SIDE_MAX)
        return false;
    switch (f.bits_pixel) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (f.compression != PF_BI_RGB)
            return false;
        break;
    case 16:
    case 32:
        if (f.compression != PF_BI_RGB && f.compression != PF_BI_BITFIELDS)
            return false;
        break;
    default:
        return false;
    }
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, so 151 / 32 * 4 gives 16
    // bytes.
    const int64_t stride = ((int64_t{f.width} * f.bits_pixel + 31) / 32) * 4;
    if (f.bits_offset < 40 || f.bits_offset > static_cast<int64_t>(length))
        return false;
    if (stride * rows > static_cast<int64_t>(length) - f.bits_offset)
        return false;
    if (out) {
        out->width = f.width;
        out->height = static_cast<int32_t>(rows);
        out->top_down = f.height < 0;
        out->bit_count = f.bits_pixel;
        out->compression = f.compression;
        out->bits_offset = f.bits_offset;
        out->image_size = stride * rows;
    }
    return true;
}

bool packed_dib_check(const String& dib, PackedDibInfo* out)
{
    return dib.length > 0 && packed_dib_check(dib.data, static_cast<size_t>(dib.length), out);
}

} // namespace kx
