// Text output of a DeviceContext: texts placed in rectangles by alignment
// flags, clipped and optionally painted over an opaque background, spaced
// by the advance widths of the selected font's FontData so that kerning
// pairs and overhangs come out exactly as the framework's own measuring
// predicts; multi-line labels, texts with an underlined access key, and
// outlined text drawn as a path.
//
// One call draws at most TEXT_OUTPUT_MAX units, so that the advances of a
// text always fit the buffer on the stack; longer texts are cut.

#include "draw/kx_device_context.h"

#include "core/numbers/kx_numeric.h"
#include "core/string/kx_cstr.h"
#include "draw/kx_gdi_objects.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/text/pf_bidi.h"
#include "system/gdi/kx_gdi.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

int length_of(const char* text, int length)
{
    if (!text)
        return 0;
    return length == KX_ALL ? static_cast<int>(std::strlen(text)) : length;
}

int length_of(const char16_t* text, int length)
{
    if (!text)
        return 0;
    if (length != KX_ALL)
        return length;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

bool well_formed(const Rect& r) { return r.left <= r.right && r.top <= r.bottom; }

// The inclusive rectangle as GDI takes it.
PfRect exclusive(const Rect& r) { return PfRect{r.left, r.top, r.right + 1, r.bottom + 1}; }

// The ExtTextOut options of the flags; false when the text may not be
// drawn (clipped to a rectangle that is not well-formed).
bool output_options(const Rect& rect, uint32_t flags, uint32_t& options)
{
    options = 0;
    if (!(flags & TEXT_NO_CLIP)) {
        if (!well_formed(rect))
            return false;
        options |= PF_ETO_CLIPPED;
    }
    if (flags & TEXT_OPAQUE)
        options |= PF_ETO_OPAQUE;
    return true;
}

// Whether the font selected through the stack is turned by 90 or 270
// degrees, so that its text runs down the page.
bool font_turned(const FontData* font)
{
    if (!font)
        return false;
    const uint32_t rotation = font->descriptor.style & FONT_ROTATION_MASK;
    return rotation == FONT_ROTATE_270 || rotation == FONT_ROTATE_90;
}

// Where flags 4, 8 and 16 put a text of that size in the rectangle.
void place(const Rect& rect, uint32_t flags, Size size, int& x, int& y)
{
    x = rect.left;
    y = rect.top;
    if (flags & TEXT_HCENTRE)
        x = std::max(rect.left, (rect.left + rect.right - size.width) >> 1);
    else if (flags & TEXT_RIGHT)
        x = std::max(rect.left, rect.right - size.width);
    if (flags & TEXT_VCENTRE)
        y = std::max(rect.top, (rect.top + rect.bottom - size.height) >> 1);
}

// The number of lines of a text: CR LF and LF CR are one break, any other
// CR or LF one; a last line without a break counts.
template <class Ch>
int line_count(const Ch* text, int n)
{
    int lines = 1;
    for (int i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        if (i + 1 < n && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != text[i])
            ++i;
        ++lines;
    }
    return lines;
}

} // namespace

// --- Measuring ---

Size DeviceContext::text_extent_a(const char* text, int length) const
{
    if (!hdc_)
        return Size(0, 0);
    return ::kx::text_extent(hdc_, text, length);
}

Size DeviceContext::text_extent_w(const char16_t* text, int length) const
{
    if (!hdc_)
        return Size(0, 0);
    return ::kx::text_extent_w(hdc_, text, length);
}

int DeviceContext::text_width_a(const char* text, int n) const { return text_extent_a(text, n).width; }

int DeviceContext::text_width_w(const char16_t* text, int n) const { return text_extent_w(text, n).width; }

uint32_t DeviceContext::text_color_get() const { return hdc_ ? pf_get_text_color(hdc_) : 0; }

void DeviceContext::text_color_set(uint32_t colour)
{
    if (hdc_)
        pf_set_text_color(hdc_, colour);
}

void DeviceContext::text_justification_clear()
{
    if (hdc_)
        text_justification_reset(hdc_);
}

// --- UTF-16 ---

bool DeviceContext::text_draw_w(const Rect& rect, const char16_t* text, uint32_t flags, int length)
{
    if (!hdc_)
        return false;
    length = length_of(text, length);
    if (length < 1)
        return false;
    length = std::min(length, TEXT_OUTPUT_MAX);

    int x = rect.left;
    int y = rect.top;
    if (flags & (TEXT_VCENTRE | TEXT_HCENTRE | TEXT_RIGHT)) {
        Size size = text_extent_w(text, length);
        if (font_turned(font_data_get()))
            size = Size(size.height, size.width);
        place(rect, flags, size, x, y);
    }
    return text_draw_w_advances(x, y, text, rect, flags, length, nullptr);
}

bool DeviceContext::text_draw_w_advances(int x, int y, const char16_t* text, const Rect& rect, uint32_t flags,
                                         int length, const int* advances)
{
    if (!hdc_)
        return false;
    length = length_of(text, length);
    if (length < 1)
        return false;
    length = std::min(length, TEXT_OUTPUT_MAX);
    uint32_t options;
    if (!output_options(rect, flags, options))
        return false;

    int widths[TEXT_OUTPUT_MAX];
    if (!advances && (flags & TEXT_ADVANCES)) {
        if (FontData* font = font_data_get()) {
            int overhang = 0;
            font->advances_w(text, length, widths, &overhang, hdc_);
            x += overhang;
            advances = widths;
        }
    }
    // A line whose first strong character is Hebrew or Arabic reads right
    // to left: its words and the Latin inside it are put in that order, as
    // the bidirectional algorithm orders a paragraph of its own. Left-to-right
    // text is drawn as before.
    if (pf_bidi_text_rtl(text, static_cast<size_t>(length)))
        options |= PF_ETO_RTLREADING;
    const PfRect r = exclusive(rect);
    const bool boxed = (options & (PF_ETO_CLIPPED | PF_ETO_OPAQUE)) != 0;
    return pf_ext_text_out_w(hdc_, x, y, options, boxed ? &r : nullptr, text, static_cast<uint32_t>(length),
                             advances);
}

bool DeviceContext::text_draw_format_w(const Rect& rect, const char16_t* text, int code, int length)
{
    uint32_t flags = TEXT_VCENTRE;
    if (code == JUSTIFY_CENTRE)
        flags |= TEXT_HCENTRE;
    else if (code == JUSTIFY_RIGHT)
        flags |= TEXT_RIGHT;
    return text_draw_w(rect, text, flags, length);
}

bool DeviceContext::text_out_at(int x, int y, const char16_t* text, int length)
{
    return hdc_ && text_out_w(hdc_, x, y, text, length);
}

void DeviceContext::text_lines_draw_w(const Rect& rect, const char16_t* text, uint32_t flags, int length)
{
    if (!hdc_)
        return;
    length = length_of(text, length);
    if (length < 1)
        return;
    const FontData* font = font_data_get();
    const int line_height = font ? font->line_height() : text_extent_w(u" ", 1).height;
    int top = rect.top;
    if (flags & TEXT_VCENTRE) {
        top = std::max(rect.top, (rect.top + rect.bottom - line_count(text, length) * line_height) >> 1);
        flags &= ~TEXT_VCENTRE;
    }
    int i = 0;
    while (i < length) {
        const int start = i;
        while (i < length && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        if (i > start) {
            text_draw_w(Rect(rect.left, top, rect.right, rect.bottom), text + start, flags, i - start);
            top += line_height;
        }
        while (i < length && (text[i] == u'\r' || text[i] == u'\n'))
            ++i;
    }
}

// --- 8-bit ---

bool DeviceContext::text_draw_in_rect_a(const Rect& rect, const char* text, uint32_t flags, int length,
                                        const int* advances)
{
    if (!hdc_ || !text || !well_formed(rect))
        return false;
    length = length_of(text, length);
    if (length < 1)
        return false;
    length = std::min(length, TEXT_OUTPUT_MAX);

    int x = rect.left;
    int y = rect.top;
    if (flags & (TEXT_VCENTRE | TEXT_HCENTRE | TEXT_RIGHT)) {
        const FontData* font = font_data_get();
        Size size = text_extent_a(text, length);
        if (font_turned(font))
            size = Size(size.height, size.width);
        place(rect, flags, size, x, y);
        if ((flags & TEXT_VCENTRE) && (flags & TEXT_RAISED) && font)
            y = std::max(rect.top, ((rect.top + rect.bottom - size.height) >> 1) - font->leading_third());
    }
    return text_draw_a(x, y, text, rect, flags, length, advances);
}

bool DeviceContext::text_draw_a(int x, int y, const char* text, const Rect& rect, uint32_t flags, int length,
                                const int* advances)
{
    if (!hdc_ || !text)
        return false;
    length = length_of(text, length);
    if (length < 1)
        return false;
    length = std::min(length, TEXT_OUTPUT_MAX);
    uint32_t options;
    if (!output_options(rect, flags, options))
        return false;

    int widths[TEXT_OUTPUT_MAX];
    if (!advances && (flags & TEXT_ADVANCES)) {
        if (const FontData* font = font_data_get()) {
            int overhang = 0;
            font->advances(text, length, widths, &overhang);
            x += overhang;
            advances = widths;
        }
    }
    const PfRect r = exclusive(rect);
    return pf_ext_text_out_a(hdc_, x, y, options, options ? &r : nullptr, text, static_cast<uint32_t>(length),
                             advances);
}

bool DeviceContext::text_draw_at_a(int x, int y, const char* text, int length)
{
    return text_draw_a(x, y, text, Rect(0, 0, 0, 0), TEXT_NO_CLIP | TEXT_ADVANCES, length, nullptr);
}

bool DeviceContext::text_draw_format_a(const Rect& rect, const char* text, int code, int length)
{
    uint32_t flags = TEXT_VCENTRE;
    if (code == JUSTIFY_CENTRE)
        flags |= TEXT_HCENTRE;
    else if (code == JUSTIFY_RIGHT)
        flags |= TEXT_RIGHT;
    return text_draw_in_rect_a(rect, text, flags, length, nullptr);
}

bool DeviceContext::text_out_a(int x, int y, const char* text, int length)
{
    return hdc_ && text_out(hdc_, x, y, text, length);
}

void DeviceContext::text_lines_draw_a(const Rect& rect, const char* text, int length)
{
    if (!hdc_ || !text)
        return;
    length = length_of(text, length);
    if (length < 1)
        return;
    const FontData* font = font_data_get();
    const int line_height = font ? font->line_height() : text_extent_a(" ", 1).height;
    int top = std::max(rect.top, (rect.top + rect.bottom - line_count(text, length) * line_height) >> 1);
    int i = 0;
    while (i < length) {
        const int start = i;
        while (i < length && text[i] != '\r' && text[i] != '\n')
            ++i;
        if (i > start) {
            text_draw_in_rect_a(Rect(rect.left, top, rect.right, rect.bottom), text + start, TEXT_HCENTRE, i - start,
                                nullptr);
            top += line_height;
        }
        while (i < length && (text[i] == '\r' || text[i] == '\n'))
            ++i;
    }
}

// --- Access keys ---

namespace {

// Walks a text whose '&' marks the next character as the access key:
// segment(start, n) for each run of plain characters, key(character, next)
// for each marked one. An '&' at the end stops the walk.
template <class Segment, class Key>
void mnemonic_walk(const String& text, Segment segment, Key key)
{
    const char* s = text.data;
    const int n = s ? text.length : 0;
    int i = 0;
    while (i < n && s[i]) {
        int j = i;
        while (j < n && s[j] && s[j] != '&')
            ++j;
        if (j > i)
            segment(s + i, j - i);
        if (j >= n || !s[j])
            return;
        // s[j] is '&'.
        if (j + 1 >= n || !s[j + 1])
            return;
        key(s + j + 1, j + 2 < n ? static_cast<uint8_t>(s[j + 2]) : 0u);
        i = j + 2;
    }
}

} // namespace

void DeviceContext::text_mnemonic_draw(int x, int y, const String& text)
{
    FontData* font = font_data_get();
    if (!hdc_ || !font)
        return;
    const uint32_t colour = text_color_get();
    const int underline_y = y + font->line_height() - 2;
    mnemonic_walk(
        text,
        [&](const char* start, int n) {
            text_draw_at_a(x, y, start, n);
            x += font->text_width(start, n);
        },
        [&](const char* key, uint32_t next) {
            text_out_a(x, y, key, 1);
            const int w = font->text_width(key, 1);
            if (w > 0)
                rect_fill(Rect(x, underline_y, x + w - 1, underline_y), colour);
            x += w + font->kerning_get(static_cast<uint8_t>(*key), next);
        });
}

int DeviceContext::text_mnemonic_width(const String& text)
{
    const FontData* font = font_data_get();
    if (!font)
        return 0;
    int width = 0;
    mnemonic_walk(
        text, [&](const char* start, int n) { width += font->text_width(start, n); },
        [&](const char* key, uint32_t next) {
            width += font->text_width(key, 1) + font->kerning_get(static_cast<uint8_t>(*key), next);
        });
    return width;
}

// --- Paths ---

bool DeviceContext::text_path_draw(const Rect& rect, const char* text, int code)
{
    if (!hdc_ || !text || !*text || !well_formed(rect))
        return false;
    const int length = static_cast<int>(std::strlen(text));
    const Size size = text_extent_a(text, length);
    int x = rect.left;
    int y = rect.top;
    const int width = rect.right - rect.left + 1;
    const int height = rect.bottom - rect.top + 1;
    if (size.width < width) {
        if (code == JUSTIFY_CENTRE)
            x += (width - size.width) / 2;
        else if (code == JUSTIFY_RIGHT)
            x += width - size.width;
    }
    if (size.height < height)
        y += (height - size.height) / 2;
    path_begin();
    const bool drawn = text_out_a(x, y, text, length);
    path_end();
    if (!drawn)
        return false;
    return path_stroke_fill();
}

bool DeviceContext::text_path_draw_with(const Rect& rect, const char* text, Brush& brush, Pen& pen, int code)
{
    pen_push(pen.handle);
    brush_push(brush.handle);
    const bool drawn = text_path_draw(rect, text, code);
    brush_pop();
    pen_pop();
    return drawn;
}

bool DeviceContext::text_outline_draw(const Rect& rect, const char* text, uint32_t fill, uint32_t outline)
{
    Brush brush;
    brush.create_solid(fill);
    Pen pen;
    pen.create_solid(outline, ceil_double(x_scale_));
    return text_path_draw_with(rect, text, brush, pen, JUSTIFY_LEFT);
}

} // namespace kx
