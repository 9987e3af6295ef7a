// FancyTextControl: measuring and the stroked, filled text path.

#include "controls/kx_fancy_text.h"

#include "core/numbers/kx_numeric.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_skin.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

// Measures and paints one line of text as a path that is filled and stroked. Each measuring method
// and paint take the font from text_font, so the sizes reported to a layout belong to the font
// that is drawn. Construction sets the plain state first and then turns the fancy form on. The
// stroke width follows the window's factor, so it is worked out on attaching and again on a system
// change.
FancyTextControl::FancyTextControl()
{
    plain_construct();
    fancy = true;
}

void FancyTextControl::plain_construct()
{
    type = CONTROL_TYPE_STATIC;
    fancy = false;
    flags_set(CONTROL_UNFOCUSABLE);
    borderless_set(true);
    transparent_set(true);
}

FontDescriptor FancyTextControl::text_font() const
{
    FontDescriptor f = font_get();
    if (fancy) {
        text_store(f.face, "Arial Black");
        f.style |= FONT_HEAVY;
        // The zoomed size is held between 2 and 200: size 10 gives 14, while 150 would give 210
        // and ends at 200.
        f.size = std::clamp(f.size * FANCY_ZOOM, 2.0, 200.0);
    }
    return f;
}

int FancyTextControl::min_height_get(int)
{
    WindowBase* w = parent_get();
    if (!w)
        return 0;
    return std::max(measure_dc_get(w).font_height(text_font()), 0);
}

int FancyTextControl::max_width_get() { return 0x7FFFFFFF; }

int FancyTextControl::natural_width_get()
{
    WindowBase* w = parent_get();
    if (!w || fancy_text.length == 0)
        return 0;
    DeviceContext& dc = measure_dc_get(w);
    if (!dc.font_push(text_font(), true))
        return 0;
    const Size s = dc.text_extent_a(fancy_text.data, fancy_text.length);
    dc.font_pop();
    return s.width;
}

void FancyTextControl::system_changed()
{
    // Half the factor, rounded up and at least 1: a factor of 3 gives 2. Without a window the old
    // width stays.
    if (WindowBase* w = parent_get())
        outline_width = std::clamp(ceil_double(0.5 * w->factor_get()), 1, 2000);
    StaticControl::system_changed();
}

void FancyTextControl::window_attached()
{
    system_changed();
    StaticControl::window_attached();
}

String& FancyTextControl::text_get(String& out)
{
    out.set(fancy_text.data, fancy_text.length);
    return out;
}

bool FancyTextControl::text_set(const char* text)
{
    text_store(fancy_text, text);
    invalidate();
    return true;
}

void FancyTextControl::paint(DeviceContext& dc)
{
    const Rect& r = outer_rect();
    // Edges are inclusive, so right == left is still one pixel wide and only a smaller right means
    // empty.
    if (fancy_text.length == 0 || r.right < r.left || r.bottom < r.top)
        return;
    Pen pen;
    pen.create_solid(skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value, outline_width);
    Brush brush;
    brush.create_solid(skin_color_get(SKIN_HIGHLIGHT_TEXT).value);
    if (!dc.font_push(text_font(), true))
        return;
    const int code = fancy_align == 97 ? JUSTIFY_CENTRE : fancy_align == 98 ? JUSTIFY_RIGHT : JUSTIFY_LEFT;
    dc.text_path_draw_with(r, fancy_text.data, brush, pen, code);
    dc.font_pop();
}

} // namespace kx
