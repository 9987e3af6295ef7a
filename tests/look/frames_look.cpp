// Looking at frames and borders: a window on a real display with every
// window and menu border type, the capsule frame, the surface borders of
// each colour type (in the skin's element colours, raised and sunken), the
// table divider styles, menu highlights and arrows in eight directions, at
// the display's resolution (Xft.dpi). frames_look.sh runs it under Xvfb at
// 96 and 144 dpi with the default skin and with a skin file, and takes
// screenshots; nothing here checks pixels (frames_test and
// highlights_arrows_test do).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "draw/kx_device_context.h"
#include "tests/look/look_window.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "platform/win/pf_win_types.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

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

// A surface of the colour type in the colours of skin element n.
Surface element_as(int n, int type)
{
    Surface s;
    if (const Surface* e = skin_element_get(n))
        s = *e;
    s.colour_type = type;
    s.image_type = SURFACE_IMAGE_NONE;
    if (type != SURFACE_SOLID && s.colour2 == s.colour1) {
        s.colour2 = s.colour1.lightened(-0.4);
        s.colour3 = s.colour1.lightened(0.3);
        s.colour4 = s.colour1.lightened(-0.2);
    }
    return s;
}

void paint(DeviceContext& dc, const Rect& client)
{
    dc.rect_fill(client, 0xF4F4F4);
    FontData* font = dc.font_push_face("Liberation Sans", 0, 7.0);
    const Surface* face = skin_element_get(0);
    // The face colour, darkened when it is too pale for the shading to show.
    Color face_colour = face ? face->colour1 : Color(0xC0C0C0);
    if (face_colour.lightness() > 200)
        face_colour = face_colour.lightened(-0.35);
    const uint32_t base = face_colour.value;
    char text[48];
    // Window and menu border types 0-6 at widths 2 and 5, then with the
    // black edge; the capsule frame last.
    int x = px(8), y = px(8);
    const int cell = px(60);
    for (int type = 0; type <= 6; ++type) {
        std::snprintf(text, sizeof text, "type %d", type);
        label(dc, x + type * cell, y, text);
        for (int row = 0; row < 3; ++row) {
            const int w = row == 0 ? 2 : 5;
            const Rect r(x + type * cell, y + px(14) + row * px(44), x + type * cell + px(50), y + px(14) + row * px(44) + px(38));
            dc.border_type_draw(type, base, px(w), row == 2 ? FRAME_BLACK_EDGE : 0, r);
        }
    }
    const int cx = x + 7 * cell;
    label(dc, cx, y, "capsule");
    dc.frame_3d_draw(Rect(cx, y + px(14), cx + px(90), y + px(44)), base, FRAME_CAPSULE, px(4));
    dc.frame_3d_draw(Rect(cx, y + px(58), cx + px(90), y + px(88)), base, FRAME_CAPSULE | FRAME_BLACK_EDGE | FRAME_SUNKEN, px(4));
    dc.rect_fill_3d(Rect(cx, y + px(102), cx + px(90), y + px(132)), base, FRAME_CAPSULE, px(3));

    // Surface borders of each colour type, raised then sunken.
    y += px(150);
    for (int type = 0; type <= 13; ++type) {
        const int bx = x + type * px(46);
        std::snprintf(text, sizeof text, "%d", type);
        label(dc, bx, y, text);
        const Surface s = element_as(1 + type, type);
        dc.surface_border_draw(Rect(bx, y + px(14), bx + px(40), y + px(54)), s, px(5), 0, 1.0);
        dc.surface_border_draw(Rect(bx, y + px(60), bx + px(40), y + px(100)), s, px(5), FRAME_SUNKEN, 1.0);
    }

    // Divider styles 1-5, upright and lying.
    y += px(112);
    for (int style = 1; style <= 5; ++style) {
        const int dx = x + (style - 1) * px(60);
        std::snprintf(text, sizeof text, "divider %d", style);
        label(dc, dx, y, text);
        dc.divider_draw(style, base, Rect(dx, y + px(14), dx + px(5), y + px(70)));
        dc.divider_draw(style, base, Rect(dx + px(10), y + px(14), dx + px(12), y + px(70)));
        dc.divider_draw(style, base, Rect(dx + px(16), y + px(30), dx + px(54), y + px(35)));
    }

    // Menu highlights of a few colour types, at four positions.
    const int hx = x + 5 * px(60);
    for (int i = 0; i < 6; ++i) {
        static const int types[] = {SURFACE_VERTICAL, SURFACE_CORNER, SURFACE_DOUBLE_HORIZONTAL, SURFACE_CENTER,
                                    SURFACE_EDGE, SURFACE_SLOPE_UP};
        for (int p = 0; p < 4; ++p)
            dc.surface_slice_paint(Rect(hx + p * px(64), y + px(14) + i * px(10), hx + p * px(64) + px(60), y + px(22) + i * px(10)),
                                   element_as(20 + i, types[i]), p / 3.0);
    }

    // Arrows, darts and chevrons in eight directions.
    y += px(84);
    for (int i = 0; i < 8; ++i) {
        const double bearing = i * 45.0;
        const int ax = x + px(30) + i * px(70), ay = y + px(30);
        const double rad = bearing * 3.14159265358979323846 / 180.0;
        const Point tip(ax + static_cast<int>(std::lround(std::sin(rad) * px(24))),
                        ay - static_cast<int>(std::lround(std::cos(rad) * px(24))));
        const Point tail(ax - static_cast<int>(std::lround(std::sin(rad) * px(24))),
                         ay + static_cast<int>(std::lround(std::cos(rad) * px(24))));
        dc.arrow_line_draw(px(2), 0x602010, tip, tail);
        dc.dart_fill(px(14), px(16), 0x206020, Point(ax, ay + px(56)), bearing);
        dc.chevron_draw(px(14), px(10), 0x2020A0, Point(ax + px(24), ay + px(56)), bearing);
    }
    if (font)
        dc.font_pop();
}

} // namespace
} // namespace kx

// Usage: frames_look [skin file]
int main(int argc, char** argv)
{
    using namespace kx;
    if (!look::display_open("frames_look"))
        return 1;
    g_scale = 2 * measure_dc_get().dpi_y() / 96;
    setting_define_all();
    settings_reset_all();
    skin_elements_to_defaults();
    if (argc > 1 && !skin_file_load(argv[1], 0))
        std::fprintf(stderr, "frames_look: the skin %s did not load\n", argv[1]);
    HWND hwnd = look::window_make(u"FramesLook", u"Frames and borders", px(8) * 2 + 14 * px(46) + px(40),
                                  px(8) + px(150) + px(112) + px(84) + px(110), paint);
    return look::run(hwnd);
}
