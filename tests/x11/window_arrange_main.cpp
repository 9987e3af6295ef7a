// A program with one framework window ("Korvex arrange test") whose
// controls the automatic layout places, painted as controls paint: their
// skin background, their frame and a label.
//
//   window_arrange                   only shows (look/standard_window_look.sh
//                                    takes screenshots); b has the focus,
//                                    shaded, and c is hot
//   window_arrange <file>            after each layout writes the layout
//                                    area and each control's rectangle to
//                                    the file (see layout_write)
//   window_arrange <file> host       one more control stands partly below
//                                    the window's bottom edge and paints,
//                                    in pure blue, through a host window of
//                                    its own; its screen rectangle and the
//                                    window's are written too
//   window_arrange <file> host-scaled the same in a window that draws at
//                                    1.5 units a pixel (144 dpi on the
//                                    96-dpi screen); the control's own
//                                    rectangle in drawing units is written
//                                    as "units"
//
// The file is written whole and renamed into place, so a reader never sees
// half of it.

#include "controls/base/kx_control.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/gdi/kx_gdi.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace kx;

constexpr uint32_t k_blue = 0xFF0000; // 0x00BBGGRR

// A control of a fixed height (and width, when fixed) in rows of the
// window's text: sizes follow the display's resolution.
class Tile : public Control {
public:
    Tile(const char* t, int width_rows, bool fixed) : tag(t), width_rows_(width_rows)
    {
        if (fixed)
            flags_set(CONTROL_WIDTH_IS_NATURAL);
    }
    std::string tag;
    bool solid = false; // paints itself in pure blue

    int natural_width_get() override { return parent_get() ? width_rows_ * parent_get()->default_text_row_height() : 0; }
    int min_height_get(int) override { return parent_get() ? 2 * parent_get()->default_text_row_height() : 0; }
    void paint(DeviceContext& dc) override
    {
        if (solid) {
            dc.rect_fill(outer_rect(), k_blue);
            return;
        }
        paint_background(dc);
        frame_draw(dc, outer_rect());
        if (!dc.font_push_default())
            return;
        dc.background_mode_set(true);
        dc.text_color_set(skin_color_get(int(skin_text_index())).value);
        const Rect& r = outer_rect();
        const std::string text = "Control " + tag;
        dc.text_out_a(r.left + 3 * border_width_get() + 2, r.top + 3 * border_width_get() + 2, text.c_str(),
                      int(text.size()));
        dc.font_pop();
    }

private:
    int width_rows_;
};

std::string rect_text(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class ArrangeWindow : public WindowBase {
public:
    ArrangeWindow() : a("a", 0, false), b("b", 0, false), c("c", 6, true), d("d", 0, false), host("host", 6, true) {}
    Tile a, b, c, d, host;
    std::string file;
    bool with_host = false;

    // a and b share the first row with the fixed c; d takes the second.
    void layout() override
    {
        ControlPositions list;
        control_positions_new(list);
        control_position_add(list, &a, 0);
        control_position_add(list, &b, 0);
        control_position_add(list, &c, LAYOUT_FIXED_WIDTH);
        control_position_add(list, &d, LAYOUT_NEW_ROW);
        controls_arrange(0, list);
        if (with_host)
            host_place();
        layout_write();
    }

    // "layout L T R B SX" (the layout area and the gap, drawing units),
    // "<tag> l,t,r,b" for each control, with the host "host l,t,r,b" and
    // "window l,t,r,b" on the screen; then "end".
    void layout_write()
    {
        if (file.empty())
            return;
        std::ostringstream text;
        text << "layout " << rect_text(layout_rect_get()) << ' ' << line_size_get().width << '\n';
        for (const Tile* t : {&a, &b, &c, &d})
            text << t->tag << ' ' << rect_text(t->outer_rect()) << '\n';
        if (host.unclipped_host_get()) {
            Rect r;
            host.client_rect_get(r);
            text << "host " << rect_text(r) << '\n';
            text << "units " << rect_text(host.outer_rect()) << '\n';
            text << "window " << rect_text(rect_get()) << '\n';
        }
        text << "end\n";
        const std::string part = file + ".part";
        {
            std::ofstream out(part, std::ios::trunc);
            out << text.str();
        }
        std::rename(part.c_str(), file.c_str());
    }

    // Straddles the bottom edge of the client area: half inside, half out.
    void host_place()
    {
        // The layout area is in pixels; the control in drawing units.
        Rect area = layout_rect_get();
        rect_scale_edges(area);
        const int h = 4 * default_text_row_height();
        host.rect_set(Rect(area.left + 20, area.bottom - h / 2, area.left + 20 + 6 * default_text_row_height(),
                           area.bottom + h / 2));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "window_arrange: no X display"))
        return 2;
    ArrangeWindow window;
    if (argc >= 2)
        window.file = argv[1];
    window.with_host = argc >= 3 && std::strncmp(argv[2], "host", 4) == 0;
    const bool scaled = argc >= 3 && std::strcmp(argv[2], "host-scaled") == 0;
    window.title_w.append_cstr_w(u"Korvex arrange test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 599, 399));
    window.shown_set(true);
    window.activate();
    HDC own = 0;
    if (scaled) {
        own = window_dc_get(window.hwnd);
        window.hdc_set(own);
        window.mapping_mode_anisotropic();
        window.mapping_extents_set(Size(96, 96), Size(144, 144));
    }
    window.relayout_post();
    window.relayout_now();
    if (window.with_host) {
        window.host.solid = true;
        window.host.parent_set(&window);
        window.host_place();
        window.host.shown_set(true);
        window.host.unclipped_host_update(true);
        window.layout_write();
    } else if (window.file.empty()) {
        // What the look shows: a focused control (shaded) beside a hot one.
        constexpr int k_focus_brightness = 121;
        if (Korvex_Setting* s = setting_get(k_focus_brightness))
            s->current_value = Var(0.8);
        window.b.focus_set(true);
        window.c.hot_set(true);
    }
    const int code = x11_program::run(window);
    window.host.unclipped_host_update(false);
    for (Tile* t : {&window.a, &window.b, &window.c, &window.d, &window.host})
        t->window_detach();
    if (own) {
        window.hdc_set(0);
        window_dc_release(window.hwnd, own);
    }
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
