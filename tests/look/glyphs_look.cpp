// Looking at glyphs and skin elements: a window on a real display with the
// 78 glyphs at a small and a large size, the tinted check boxes, radio
// buttons and arrows, the shapes, and a swatch of each of the 88 skin
// elements at the table's defaults, at the display's resolution (Xft.dpi).
// glyphs_look.sh runs it under Xvfb at 96 and 144 dpi and takes
// screenshots; nothing here checks pixels (glyphs_test and shapes_test do).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "draw/kx_device_context.h"
#include "tests/look/look_window.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "platform/win/pf_win_types.h"

namespace kx {
namespace {

int g_scale = 2; // twice the scale of the display to 96 dpi

int px(int n) { return n * g_scale / 2; }

void label(DeviceContext& dc, int x, int y, const char* text)
{
    dc.background_mode_set(true);
    dc.text_color_set(0x404040);
    dc.text_out_a(x, y, text, int(std::string(text).size()));
}

void paint(DeviceContext& dc, const Rect& client)
{
    dc.rect_fill(client, 0xF4F4F4);
    FontData* font = dc.font_push_face("Liberation Sans", 0, 7.0);
    char text[32];
    // The glyphs: 13 to a row, each at 12 and at 24 pixels (96 dpi).
    const int cw = px(56), ch = px(44);
    for (int n = GLYPH_FIRST; n <= GLYPH_LAST; ++n) {
        const int x = px(8) + ((n - 1) % 13) * cw;
        const int y = px(8) + ((n - 1) / 13) * ch;
        std::snprintf(text, sizeof text, "%d", n);
        label(dc, x, y, text);
        const int small = px(12), large = px(24);
        glyph_draw(dc, n, Rect(x, y + px(14), x + small - 1, y + px(14) + small - 1), 0x602010);
        glyph_draw(dc, n, Rect(x + px(18), y + px(14), x + px(18) + large - 1, y + px(14) + large - 1), 0x000000);
    }
    // The tinted pictures and the shapes.
    int y = px(8) + 6 * ch + px(4);
    int x = px(8);
    const int s = px(18);
    for (int i = 0; i < 2; ++i, x += s + px(6))
        dc.check_box_draw(0xFFFFFF, 0x208020, i ? SHAPE_CHECKED : 0, Rect(x, y, x + s - 1, y + s - 1));
    for (int i = 0; i < 2; ++i, x += s + px(6))
        dc.radio_button_draw(0xF0F0F0, 0xC04000, i ? SHAPE_CHECKED : 0, Rect(x, y, x + s - 1, y + s - 1));
    for (int d = 1; d <= 4; ++d, x += s + px(6))
        dc.arrow_draw(Rect(x, y, x + s - 1, y + s - 1), d, 0, 0x800000, 0x800000);
    for (int d = 1; d <= 4; ++d, x += s + px(6))
        dc.arrow_draw(Rect(x, y, x + s - 1, y + s - 1), d, 0, 0x00C0FF, 0x000000);
    dc.cross_glyph_draw(Rect(x, y, x + s - 1, y + s - 1), 0x2020C0);
    x += s + px(6);
    Pen pen;
    pen.create_solid(0x000000, 3);
    dc.frame_draw(Rect(x, y, x + s - 1, y + s - 1), pen);
    x += s + px(6);
    dc.cross_mark_draw(Rect(x, y, x + s - 1, y + s - 1), 0x0000A0);
    x += s + px(6);
    dc.radical_draw(Rect(x, y, x + s - 1, y + s - 1), 0x000000, 2);
    x += s + px(6);
    dc.bearing_triangle_fill(px(10), px(16), Point(x + s / 2, y), 30.0, 0x008000);
    x += s + px(6);
    dc.rounded_frame_draw(Rect(x, y, x + px(40) - 1, y + s - 1), 0x806040, 4, nullptr, 0);
    x += px(40) + px(6);
    dc.crosshair_draw(0x0000FF, Point(x + s / 2, y + s / 2));
    // The skin elements at the table's defaults, 22 to a row.
    y += s + px(10);
    const int sw = px(32), sh = px(30);
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        const int ex = px(8) + (n % 22) * (sw + px(2));
        const int ey = y + (n / 22) * (sh + px(2));
        const Rect r(ex, ey + px(10), ex + sw - 1, ey + sh - 1);
        if (Surface* surface = skin_element_get(n))
            dc.surface_paint(r, *surface, 0, 1.0);
        std::snprintf(text, sizeof text, "%d", n);
        label(dc, ex, ey, text);
    }
    if (font)
        dc.font_pop();
}

} // namespace
} // namespace kx

int main()
{
    using namespace kx;
    if (!look::display_open("glyphs_look"))
        return 1;
    g_scale = 2 * measure_dc_get().dpi_y() / 96;
    skin_elements_to_defaults();
    HWND hwnd = look::window_make(u"GlyphsLook", u"Glyphs and skin elements", px(8) * 2 + 13 * px(56),
                                  px(8) + 6 * px(44) + px(40) + 4 * px(32) + px(16), paint);
    return look::run(hwnd);
}
