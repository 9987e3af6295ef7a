// Looking at framework windows painting themselves on a real display: a
// window with a gradient background and a client painter that draws cells
// of gradient surfaces with a glyph and a line of text, made with the title
// given (a long one, a CJK one), shown and left to the user's resizing
// (look/paint_look.sh drives it with xdotool and takes screenshots).

#include "core/string/kx_string.h"
#include "draw/kx_device_context.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_surface.h"
#include "platform/text/pf_text.h"
#include "system/config/kx_setting.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace kx;

const Color colours[4] = {Color(200, 30, 40), Color(20, 90, 220), Color(250, 230, 60), Color(30, 160, 70)};

class LookWindow : public WindowBase {
public:
    Surface cells[14];
    LookWindow()
    {
        for (int t = 0; t < 14; ++t) {
            cells[t].colour_type = t;
            cells[t].colour1 = colours[t % 4];
            cells[t].colour2 = colours[(t + 1) % 4];
            cells[t].colour3 = colours[(t + 2) % 4];
            cells[t].colour4 = colours[(t + 3) % 4];
        }
        background = cells[2];
        background.colour1 = Color(230, 235, 245);
        background.colour2 = Color(150, 170, 210);
    }
    void client_paint(DeviceContext& dc, const Rect&) override
    {
        const Rect client = client_rect_get();
        const int cell = 120;
        dc.font_push_default();
        dc.text_color_set(0);
        dc.background_mode_set(true);
        int n = 0;
        for (int y = 10; y + cell <= client.bottom; y += cell + 10)
            for (int x = 10; x + cell <= client.right; x += cell + 10, ++n) {
                dc.surface_paint(Rect(x, y, x + cell - 1, y + cell - 1), cells[n % 14], 0, 1.0);
                glyph_draw(dc, 1 + n % GLYPH_LAST, Rect(x + 8, y + 8, x + 31, y + 31), 0x202020);
                const String label = String::from_format("Cell %d", n);
                dc.text_out_a(x + 8, y + 60, label.data, label.length);
            }
        dc.font_pop();
    }
};

int app_main(int argc, char** argv)
{
    framework_init();
    // No settings file is read here: every setting at its default.
    settings_reset_all();
    if (pf_display_backend() != PfDisplayBackend::x11) {
        std::fprintf(stderr, "paint_look: no X display\n");
        return 2;
    }
    LookWindow window;
    const char* title = argc > 1 ? argv[1] : "Korvex painting";
    if (!window.style_set(WINDOW_STYLE_DEFAULT))
        return 3;
    // The title comes as UTF-8: the UTF-16 title, so that a CJK one shows
    // (the 8-bit one is in the system's code page).
    char16_t wide[512] = {};
    pf_utf8_to_utf16(title, std::strlen(title), wide, 511);
    window.title_set_w(wide);
    window.caption_text_set_w(wide);
    window.rect_set(Rect(40, 40, 679, 519));
    return window.run();
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
