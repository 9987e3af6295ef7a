// Fuzz target of the rendition display list, as a compiled help document
// fills it: the input is read as a list of artifacts of any kind (fonts,
// colours, pens, brushes with pattern DIBs, texts with advances that may
// not match their length, bitmaps with packed DIBs, shapes, marks) with
// rectangles anywhere. The list is painted on a small surface, scrolled
// and with whole_only, hit at points from the input, and read back by the
// three text extractions; the whole input is also given to the packed-DIB
// check. Nothing may read outside what the list holds.

#include "draw/kx_device_context.h"
#include "draw/kx_packed_dib.h"
#include "draw/kx_rendition.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace kx;

namespace {

class Input {
public:
    Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool empty() const { return at_ >= n_; }
    uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
    int16_t i16()
    {
        const auto lo = byte();
        const auto hi = byte();
        return static_cast<int16_t>(lo | (hi << 8));
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    String bytes(size_t n)
    {
        n = std::min(n, n_ - std::min(at_, n_));
        String s;
        if (n > 0)
            s.set(d_ + at_, static_cast<int>(n));
        at_ += n;
        return s;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t at_ = 0;
};

const int32_t k_kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 0, 110, -1};
const char* const k_faces[] = {"Arial", "Times New Roman", "Courier New", ""};
const double k_sizes[] = {8.0, 10.0, 14.0, 24.0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DeviceContext* dc = [] {
        HDC d = pf_create_compatible_dc(0);
        pf_select_object(d, pf_create_bitmap(64, 64, 1, 32, nullptr));
        auto* c = new DeviceContext;
        c->hdc_adopt(d);
        // Every font the inputs can ask for is made once here: the font
        // library's first-use caches are not the list's to answer for.
        for (const char* face : k_faces)
            for (double points : k_sizes)
                for (uint32_t style : {0u, FONT_BOLD, FONT_ITALIC, FONT_BOLD | FONT_ITALIC}) {
                    if (c->font_push(FontDescriptor(face, style, points), true)) {
                        c->text_draw_at_a(0, 0, "Ab", 2);
                        c->font_pop();
                    }
                }
        return c;
    }();
    if (size > (1u << 16))
        return 0;
    packed_dib_check(data, size);

    Input in(data, size);
    Rendition r;
    while (!in.empty() && r.count < 200) {
        const int32_t kind = k_kinds[in.byte() % (sizeof k_kinds / sizeof k_kinds[0])];
        Artifact* a = r.add(kind);
        a->rect = Rect(in.i16(), in.i16(), in.i16(), in.i16());
        if (in.byte() & 1)
            a->rect.right = static_cast<int32_t>(in.u32()); // far outside
        switch (kind) {
        case ARTIFACT_FONT:
            a->text.set(k_faces[in.byte() % 4], KX_ALL);
            a->size = k_sizes[in.byte() % 4];
            a->style = in.u32() & (FONT_BOLD | FONT_ITALIC | FONT_UNDERLINE);
            break;
        case ARTIFACT_PEN:
            a->pen_style = static_cast<int8_t>(in.byte());
            a->value = static_cast<int32_t>(in.u32());
            a->pen_width = static_cast<int8_t>(in.byte());
            break;
        case ARTIFACT_BRUSH:
            a->brush_kind = static_cast<int8_t>(in.byte());
            a->brush_colour = static_cast<int32_t>(in.u32());
            a->pattern = in.bytes(in.byte() * 4u);
            break;
        case ARTIFACT_BITMAP:
            a->pattern = in.bytes(static_cast<uint16_t>(in.i16()) % 2048);
            break;
        case ARTIFACT_TEXT:
        case ARTIFACT_JUSTIFIED_TEXT: {
            a->text = in.bytes(in.byte() % 64);
            const int n = in.byte() % 70;
            for (int i = 0; i < n; ++i)
                a->advances.add(in.i16());
            a->text_flags = in.byte();
            break;
        }
        default:
            a->value = static_cast<int32_t>(in.u32());
            break;
        }
    }

    pf_set_stretch_blt_mode(dc->hdc_get(), PF_HALFTONE);
    r.paint(dc);
    r.scroll = Point(in.i16(), in.i16());
    r.whole_only = 1;
    dc->clip_push_rect(Rect(4, 4, 40, 40));
    r.paint(dc);
    dc->clip_pop();

    String out;
    for (int k = 0; k < 4; ++k) {
        RenditionPosition a, b;
        const int16_t x1 = in.i16(), y1 = in.i16(), x2 = in.i16(), y2 = in.i16();
        const bool hit_a = r.hit_test(&a, 1 + k % 3, k & 1, x1, y1);
        const bool hit_b = r.hit_test(&b, 2 - k % 2, false, x2, y2);
        if (hit_a && hit_b)
            r.range_text(a, b, out);
        r.lines_text(y1, y2, out);
        r.rect_text(Rect(x1, y1, x2, y2), out);
        Rendition::clipboard_text_clean(out);
    }
    // Positions made up of any index and character.
    RenditionPosition a{static_cast<int8_t>(in.byte()), nullptr, in.i16(), 0};
    RenditionPosition b{static_cast<int8_t>(in.byte()), nullptr, in.i16(), 0};
    r.range_text(a, b, out);
    return 0;
}
