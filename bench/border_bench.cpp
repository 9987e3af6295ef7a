// The gradient borders of controls: 200 repaints of 50 controls of
// 160 x 28, each with a three-pixel border in the style of a two-colour
// gradient surface (horizontal and vertical in turn), drawn through our
// device context on the headless backend; against plain Cairo filling the
// same four strips (two linear gradients and two solid rectangles per
// control). Timed in alternating rounds (bench/paired_rounds.h). A second
// pair adds the mitred, shaded corners ("EnhancedBorders") on our side
// only, to show what they cost over the plain strips.

#include <cairo.h>

#include <cstdint>
#include <cstdio>

#include "bench/paired_rounds.h"
#include "core/values/kx_color.h"
#include "core/values/kx_var.h"
#include "draw/kx_device_context.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_surface.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

namespace kx {
namespace {

constexpr int width = 1280;
constexpr int height = 400;
constexpr int controls = 50;
constexpr int control_w = 160;
constexpr int control_h = 28;
constexpr int border = 3;
constexpr int repaints = 200;

const Color c1(200, 210, 230), c2(60, 90, 160);

Rect control_rect(int i)
{
    const int x = 8 + (i % 7) * (control_w + 12), y = 8 + (i / 7) * (control_h + 12);
    return Rect(x, y, x + control_w - 1, y + control_h - 1);
}

void enhanced_set(bool on)
{
    setting_write(SETTING_ID_ENHANCED_BORDERS, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(on));
}

struct Ours {
    DeviceContext dc;
    DDBitmap surface;
    Surface horizontal, vertical;
    Ours()
    {
        surface.create(Size(width, height), 32);
        dc.hdc_set(surface.dc.hdc_get());
        horizontal.colour_type = SURFACE_HORIZONTAL;
        vertical.colour_type = SURFACE_VERTICAL;
        for (Surface* s : {&horizontal, &vertical}) {
            s->colour1 = c1;
            s->colour2 = c2;
        }
    }
    ~Ours() { dc.hdc_set(0); }
    void repaint()
    {
        for (int i = 0; i < controls; ++i)
            dc.surface_border_draw(control_rect(i), i % 2 ? vertical : horizontal, border, 0, 1.0);
    }
};

void stop(cairo_pattern_t* p, double offset, Color c)
{
    cairo_pattern_add_color_stop_rgb(p, offset, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
}

struct Theirs {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(target);
    // The lit and shaded ends as ours takes them: the second colour
    // lightened and darkened by 0.15.
    const Color lit = c2.lightened(0.15), shaded = c2.lightened(-0.15);
    ~Theirs()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }
    void gradient(double x, double y, double w, double h, bool across, Color a, Color b)
    {
        cairo_pattern_t* p = across ? cairo_pattern_create_linear(x, 0, x + w, 0)
                                    : cairo_pattern_create_linear(0, y, 0, y + h);
        stop(p, 0, a);
        stop(p, 1, b);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    void solid(double x, double y, double w, double h, Color c)
    {
        cairo_set_source_rgb(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
    void repaint()
    {
        for (int i = 0; i < controls; ++i) {
            const Rect r = control_rect(i);
            const double l = r.left, t = r.top, w = control_w, h = control_h;
            if (i % 2 == 0) {
                gradient(l, t, w, border, true, c1, lit);
                solid(l, t + border, border, h - 2 * border, c1);
                solid(l + w - border, t + border, border, h - 2 * border, shaded);
                gradient(l, t + h - border, w, border, true, c1, shaded);
            } else {
                solid(l + border, t, w - 2 * border, border, c1);
                gradient(l, t, border, h, false, c1, lit);
                gradient(l + w - border, t, border, h, false, c1, shaded);
                solid(l + border, t + h - border, w - 2 * border, border, shaded);
            }
        }
        cairo_surface_flush(target);
    }
};

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    setting_define_all();
    settings_reset_all();
    measure_dc_attach_screen();
    static Ours ours;
    static Theirs theirs;
    register_pair(
        "Gradient borders (50 controls x 200)",
        timed([] {
            enhanced_set(false);
            for (int i = 0; i < repaints; ++i)
                ours.repaint();
        }),
        timed([] {
            for (int i = 0; i < repaints; ++i)
                theirs.repaint();
        }),
        15);
    register_pair(
        "With the enhanced corners (ours only)",
        timed([] {
            enhanced_set(true);
            for (int i = 0; i < repaints; ++i)
                ours.repaint();
            enhanced_set(false);
        }),
        timed([] {
            for (int i = 0; i < repaints; ++i)
                theirs.repaint();
        }),
        9);
    const int status = run_pairs(argc, argv, "Our gradient borders / plain Cairo linear gradients time ratio");
    measure_dc_detach();
    return status;
}
