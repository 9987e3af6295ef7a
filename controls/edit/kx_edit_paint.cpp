// The editbox paints itself: its caption band, its label, its background
// (a texture moving with the text, optionally ruled, one line per text
// line), the focus frame of a transparent field, the selection and the
// text through its layout, the cue text of an empty field, an outline and
// a left icon or glyph. The caret is the system caret.

#include "controls/edit/kx_editbox.h"

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "draw/kx_text_layout.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_icon.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

constexpr double SHADE = 0.15;

bool blank_text(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return false;
    }
    return true;
}

} // namespace

bool Editbox::label_shown() const { return label.length > 0 && !blank_text(label); }

uint32_t Editbox::text_colour_shaded()
{
    Color c = skin_color_get(int(skin_text_index()));
    const double f = focus_shade_get();
    if (f != 1.0)
        c = c.lightness_scaled(f);
    return c.value & 0xFFFFFF;
}

Rect Editbox::caption_rect_get()
{
    Rect r = outer_rect();
    r.bottom = r.top + caption.height_get(*this) - 1;
    return r;
}

Rect Editbox::label_rect_get()
{
    Rect r = outer_rect();
    if (options & EDIT_LABEL_ABOVE) {
        const int32_t lh = std::max(1, layout_text.line_height());
        r.bottom = std::min(r.bottom, r.top + int32_t(lh * 1.2 + 0.5) - 1);
    } else {
        int32_t w = label_width_cache;
        if (w < 0) {
            DeviceContext& m = measure_dc_get();
            m.font_push(font_get(), true);
            w = label_width_cache = m.text_width_a(label.data, label.length);
            m.font_pop();
        }
        r.right = std::min(r.right, r.left + w - 1);
    }
    return r;
}

void Editbox::paint(DeviceContext& dc)
{
    // The layout pass has not given the text a width yet.
    if (layout_text.width_limit == TEXT_NO_LIMIT && (multiline() && layout_text.wrap))
        return;
    const bool focused = flag_test(CONTROL_FOCUSED);

    // The caption band.
    if (caption.text.length > 0) {
        const Rect cr = caption_rect_get();
        if (cr.bottom >= cr.top) {
            dc.font_push(font_get(), false);
            // In the field's own text colour unless the band gives one.
            dc.text_color_set(text_colour_shaded());
            caption.paint(dc, cr, border_width_get(), focus_shade_get());
            dc.font_pop();
        }
    }

    // The label.
    if (label_shown()) {
        dc.font_push(font_get(), false);
        dc.text_color_set(skin_color_get(SKIN_WINDOW_TEXT).value & 0xFFFFFF);
        uint32_t flags = TEXT_VCENTRE;
        if (label_style == 97)
            flags |= TEXT_HCENTRE;
        const Rect lr = label_rect_get();
        dc.text_draw_in_rect_a(lr, label.data, flags, label.length, nullptr);
        dc.font_pop();
    }

    // The background, or the focus frame of a transparent field.
    if (!flag_test(CONTROL_TRANSPARENT)) {
        if (!gutter_paint(dc))
            return;
    } else if ((options & EDIT_FOCUS_FRAME) && focused) {
        Pen pen;
        if (pen.create_dotted(text_colour_shaded(), &dc))
            dc.rect_outline(outer_rect(), pen);
    }

    // The selection goes to the layout only while it shows.
    const bool shows = focused || (options & EDIT_SELECTION_ALWAYS_SHOWN) || flag_test(CONTROL_UNFOCUSABLE);
    if (!shows) {
        layout_text.selection_clear();
    } else if (select_mode == EDIT_SELECT_BLOCK) {
        layout_text.block_selection_set(press_point, current_point);
    } else if (has_ordinary_selection() && anchor != caret) {
        layout_text.selection_set(std::min(anchor, caret), std::max(anchor, caret) - 1, -1, -1);
    } else {
        layout_text.selection_clear();
    }
    Color back = skin_color_get(SKIN_HIGHLIGHT_BACKGROUND);
    Color fore = skin_color_get(SKIN_HIGHLIGHT_TEXT);
    if ((options2 & EDIT2_BLINK_PHASE) || !focused) {
        back = back.lightened(-SHADE);
        fore = fore.lightened(-SHADE);
    }
    layout_text.selection_colour = back.value & 0xFFFFFF;
    layout_text.selected_text_colour = fore.value & 0xFFFFFF;

    // The text, or the cue text of an empty field.
    if (length() > 0) {
        layout_text.text_colour = text_colour_shaded();
        int32_t raise = 0;
        if (options2 & EDIT2_TEXT_RAISED) {
            if (const FontData* f = dc.font_push(font_get(), true)) {
                raise = f->leading_third();
                dc.font_pop();
            }
        }
        layout_text.draw(&dc, text_rect.left, text_rect.top - raise);
    } else if (cue_text.length > 0 && !flag_test(CONTROL_DISABLED)) {
        const Surface* s = skin_element_get(int(skin_background_index()));
        if (s) {
            const Color toward = skin_color_get(int(skin_background_index()));
            const Color c = Color(text_colour_shaded()).toward(toward, 0.66);
            dc.font_push(font_get(), false);
            dc.text_color_set(c.value & 0xFFFFFF);
            const int cue_width = cue_text_wide ? dc.text_width_w(cue_text.data_w(), cue_text.length / 2)
                                                : dc.text_width_a(cue_text.data, cue_text.length);
            if (multiline() && cue_width > text_rect.right - text_rect.left + 1) {
                // Wider than a multi-line box (a narrow pane, a large
                // font): the cue wraps onto lines of its own, centred.
                TextLayout cue;
                cue.font_set(layout_text.font);
                cue.dc_set(&dc);
                cue.char_size = cue_text_wide ? 2 : 1;
                if (cue_text_wide)
                    cue.text_set_w(std::u16string(cue_text.data_w(), size_t(cue_text.length / 2)).c_str());
                else
                    cue.text_set(std::string(cue_text.data, size_t(cue_text.length)).c_str());
                cue.format_code_set(FORMAT_CENTRE);
                cue.width_set(text_rect.right - text_rect.left + 1);
                cue.height_limit = text_rect.bottom - text_rect.top + 1;
                cue.centre_vertically = 1;
                cue.text_colour = c.value & 0xFFFFFF;
                cue.draw(&dc, text_rect.left, text_rect.top);
            } else if (cue_text_wide)
                dc.text_draw_w(text_rect, cue_text.data_w(), TEXT_VCENTRE | TEXT_HCENTRE, cue_text.length / 2);
            else
                dc.text_draw_in_rect_a(text_rect, cue_text.data, TEXT_VCENTRE | TEXT_HCENTRE, cue_text.length,
                                       nullptr);
            dc.font_pop();
        }
    }

    // The left icon, else the left glyph.
    if (icon_rect.right >= icon_rect.left) {
        if (icon && !icon->is_empty()) {
            // With its alpha when it has one or a transparent colour.
            const DIB& p = icon->picture;
            const bool see_through = p.bits_per_pixel() == 32 || p.transparent != DIB_NONE ||
                                     p.transparent_colour != DIB_NONE || p.mask.length > 0;
            dc.icon_draw(*icon, icon_rect, see_through ? uint32_t(DRAW_TRANSPARENT) : 0u,
                         setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY), 1.0);
        } else if (left_glyph > 0) {
            glyph_draw(dc, left_glyph, icon_rect, text_colour_shaded());
        }
    }
}

bool Editbox::gutter_paint(DeviceContext& dc)
{
    Rect r = inner_rect();
    const int32_t b = border_width_get();
    r.left -= b;
    r.top -= b;
    r.right += b;
    r.bottom += b;
    // A textured background moves with the text: its tiles' origin goes
    // along by the scrolled pixels and lines for this one paint.
    Surface* s = const_cast<Surface*>(skin_element_current());
    const int32_t dx = layout_text.h_scroll;
    const int32_t dy = layout_text.line_height() * layout_text.top_line;
    if (s) {
        s->offset_x += dx;
        s->offset_y += dy;
    }
    background_draw(dc, (options2 & EDIT2_BACKGROUND_PLAIN) ? 0 : 1, r, focus_shade_get());
    if (s) {
        s->offset_x -= dx;
        s->offset_y -= dy;
    }
    if (options2 & EDIT2_RULED_LINES) {
        const Color c = skin_color_get(int(skin_background_index())).lightened(-SHADE);
        const int32_t lh = layout_text.line_height();
        if (lh > 0) {
            const Rect in = inner_rect();
            for (int32_t y = text_rect.top + lh; y < in.bottom; y += lh)
                dc.line_draw_color(in.left, y, in.right + 1, y, c.value & 0xFFFFFF);
        }
    }
    return true;
}

void Editbox::clip_exclude(HRGN region)
{
    if (!is_visible() || flag_test(CONTROL_TRANSPARENT))
        return;
    // What the editbox paints itself: the text area with its border and
    // the caption band. The rest of its rectangle (the label's strip, a
    // button row beside its buttons) shows the window's background; the
    // feature buttons and scrollbars exclude their own rectangles.
    Rect r = inner_rect();
    const int32_t b = border_width_get();
    r.left -= b;
    r.top -= b;
    r.right += b;
    r.bottom += b;
    if (label_shown()) {
        const Rect lr = label_rect_get();
        if (options & EDIT_LABEL_ABOVE)
            r.top = std::max(r.top, lr.bottom + 1);
        else
            r.left = std::max(r.left, lr.right + 1);
    }
    region_exclude(region, r);
    if (caption.text.length > 0) {
        const Rect cr = caption_rect_get();
        if (!cr.is_empty())
            region_exclude(region, cr);
    }
}

} // namespace kx
