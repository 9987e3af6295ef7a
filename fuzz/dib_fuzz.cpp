// Fuzz target of the packed-DIB reader: the input is taken as a packed DIB
// (a header, its colour table or masks, then rows), as a document's
// picture or pattern brush arrives. What the check accepts is drawn
// stretched and mirrored onto a small surface and made a pattern brush,
// so every byte the decoder reads must lie inside the input.

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact copy, so that a read past the input is a read past its block.
    std::vector<uint8_t> dib(data, data + size);
    PfDibFormat f;
    if (!pf_packed_dib_check(dib.data(), dib.size(), &f))
        return 0;
    static HDC dc = [] {
        HDC d = pf_create_compatible_dc(0);
        pf_select_object(d, pf_create_bitmap(8, 8, 1, 32, nullptr));
        pf_set_stretch_blt_mode(d, PF_HALFTONE);
        return d;
    }();
    int32_t h = f.height < 0 ? -f.height : f.height;
    const uint8_t* bits = dib.data() + f.bits_offset;
    pf_stretch_di_bits(dc, 0, 0, 8, 8, 0, 0, f.width, h, bits, dib.data(), PF_DIB_RGB_COLORS, PF_SRCCOPY);
    pf_stretch_di_bits(dc, 7, 7, -5, -3, f.width - 1, h - 1, -f.width, -h, bits, dib.data(), PF_DIB_RGB_COLORS, PF_MERGECOPY);
    if (HBRUSH brush = pf_create_dib_pattern_brush_pt(dib.data(), dib.size(), PF_DIB_RGB_COLORS)) {
        HGDIOBJ old = pf_select_object(dc, brush);
        pf_pat_blt(dc, 0, 0, 8, 8, PF_PATCOPY);
        pf_select_object(dc, old);
        pf_delete_object(brush);
    }
    return 0;
}
