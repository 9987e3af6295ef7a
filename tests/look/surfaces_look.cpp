// Looking at skin surfaces: a window on a real display painted with every
// colour type (through GradientFill and, in the lower half, by hand), the
// image layouts, a missing image, a pill and tinted icons, at the display's
// resolution (Xft.dpi). surfaces_look.sh runs it under Xvfb at 96 and 144
// dpi and takes screenshots; nothing here checks pixels (fill_test does).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "tests/look/look_window.h"
#include "draw/kx_font.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "platform/win/pf_win_types.h"
#include "window/kx_icon.h"

namespace kx {
namespace {

const Color c1(200, 30, 40), c2(20, 90, 220), c3(250, 230, 60), c4(30, 160, 70);

Icon g_picture;   // a small picture for the image layouts and icons
Icon g_missing;   // bound to no picture at all

int g_cell = 100; // at 96 dpi; scaled by the display's

void picture_make()
{
    DIB d;
    d.create(24, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            d.pixel_set(x, y, ((x / 4 + y / 4) % 2) ? color_pack_rgb(250, 250, 250) : color_pack_rgb(60, 60, 160));
    g_picture.dib_assign(d);
}

Surface surface_of(int type)
{
    Surface s;
    s.colour_type = type;
    s.colour1 = c1;
    s.colour2 = c2;
    s.colour3 = c3;
    s.colour4 = c4;
    return s;
}

void label(DeviceContext& dc, const Rect& r, const char* text)
{
    dc.background_mode_set(true);
    dc.text_color_set(0x000000);
    dc.text_draw_in_rect_a(Rect(r.left + 3, r.top + 2, r.right, r.top + 2 + g_cell / 5), text, TEXT_VCENTRE,
                           int(std::string(text).size()), nullptr);
}

void paint(DeviceContext& dc, const Rect& client)
{
    dc.rect_fill(client, 0xE0E0E0);
    FontData* font = dc.font_push_face("Liberation Sans", 0, 8.0);
    const int gap = g_cell / 10;
    auto cell = [&](int column, int row) {
        const int x = gap + column * (g_cell + gap);
        const int y = gap + row * (g_cell + gap);
        return Rect(x, y, x + g_cell - 1, y + g_cell - 1);
    };
    char text[64];
    // Rows 0-1: the colour types through GradientFill; rows 2-3 by hand.
    for (int pass = 0; pass < 2; ++pass) {
        pf_gradient_fill_withhold(pass == 1);
        for (int type = 0; type <= 13; ++type) {
            const Rect r = cell(type % 7, pass * 2 + type / 7);
            dc.surface_paint(r, surface_of(type), 0, 1.0);
            std::snprintf(text, sizeof text, "%d%s", type, pass ? " hand" : "");
            label(dc, r, text);
        }
    }
    pf_gradient_fill_withhold(false);
    // Row 4: the image layouts, a missing image, a dimmed surface, a pill.
    const char* names[] = {"stretch", "centre", "tile", "missing", "dim 0.6", "pill"};
    for (int i = 0; i < 6; ++i) {
        const Rect r = cell(i, 4);
        Surface s = surface_of(SURFACE_VERTICAL);
        if (i < 4) {
            s.image_type = i < 3 ? SURFACE_IMAGE_STRETCH + i : SURFACE_IMAGE_STRETCH;
            s.image_borrow(i == 3 ? &g_missing : &g_picture);
        }
        if (i == 4)
            s.brightness = 0.6;
        if (i == 5)
            dc.surface_pill_paint(Rect(r.left, r.top + g_cell / 4, r.right, r.bottom - g_cell / 4), s);
        else
            dc.surface_paint(r, s, 0, 1.0);
        label(dc, r, names[i]);
    }
    // The last cell: the picture through renditions at three brightnesses.
    const Rect r = cell(6, 4);
    dc.rect_fill(r, 0xFFFFFF);
    const int side = (g_cell - 8) / 3;
    for (int i = 0; i < 3; ++i) {
        const int x = r.left + 2 + i * (side + 2);
        dc.icon_draw(g_picture, Rect(x, r.top + g_cell / 3, x + side - 1, r.top + g_cell / 3 + side - 1), 0, 0,
                     0.6 + 0.4 * i);
    }
    label(dc, r, "icons");
    if (font)
        dc.font_pop();
}

} // namespace
} // namespace kx

int main()
{
    using namespace kx;
    if (!look::display_open("surfaces_look"))
        return 1;
    g_cell = 100 * measure_dc_get().dpi_y() / 96;
    picture_make();
    icon_resources_register();
    const int gap = g_cell / 10;
    HWND hwnd = look::window_make(u"SurfacesLook", u"Skin surfaces", 7 * (g_cell + gap) + gap, 5 * (g_cell + gap) + gap,
                                  paint);
    // The program's icon, through an Icon's window-icon handle.
    Icon program;
    DIB icon_picture;
    icon_picture.load_binary_resource(2127);
    program.dib_assign(icon_picture);
    pf_send_message(hwnd, PF_WM_SETICON, PF_ICON_SMALL, LPARAM(program.window_icon_get(measure_dc_get(), Size(16, 16))));
    return look::run(hwnd);
}
