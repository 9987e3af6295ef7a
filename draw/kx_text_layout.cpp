#include "draw/kx_text_layout.h"

#include "core/numbers/kx_numeric.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

int32_t units_of(const String& s, int32_t char_size)
{
    if (char_size == 1)
        return s.length;
    if (char_size == 2)
        return s.length / 2;
    return 0;
}

int32_t wide_length(const char16_t* s)
{
    int32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Text of one character size turned into the other through the ANSI code
// page ('?' for what it cannot hold), as bytes to insert.
String converted(const void* s, int32_t units, int32_t from_size, int32_t to_size)
{
    String out;
    if (from_size == to_size) {
        out.set(s, units * from_size);
    } else if (from_size == 1) {
        multibyte_to_wide(static_cast<const char*>(s), units, out, 0);
    } else {
        wide_to_multibyte(static_cast<const char16_t*>(s), units, out, 0, "?", 0);
    }
    return out;
}

} // namespace

TextLayout::TextLayout() : break_test(is_wrap_break_char)
{
    font.face = String::from_cstr("Arial");
    font.size = 11.0;
    font.style = 0;
    font.charset = 1;
    selection_clear();
}

int32_t TextLayout::length_chars() const { return units_of(text, char_size); }

void TextLayout::breaking_changed() { last_line = -1; }

void TextLayout::measures_changed()
{
    last_line = -1;
    font_height_cache = -1;
    line_height_cache = -1;
}

// --- Settings ---

void TextLayout::text_set(const char* s)
{
    String t;
    t.set(s, KX_ALL);
    text_assign(t);
}

void TextLayout::text_set_w(const char16_t* s)
{
    String t;
    t.set_w(s, KX_ALL);
    text_assign(t);
}

void TextLayout::text_assign(const String& s)
{
    if (text.equals(s))
        return;
    text.assign(s);
    breaking_changed();
}

void TextLayout::text_take(String& s)
{
    text.take(s);
    breaking_changed();
}

void TextLayout::text_append(const char* s)
{
    if (!s || !*s)
        return;
    if (text.length == 0) {
        text_set(s);
        return;
    }
    text.append_bytes(s, static_cast<int>(std::strlen(s)));
    // The old last line may now break otherwise.
    if (last_line >= 0)
        --last_line;
}

void TextLayout::text_append_w(const char16_t* s)
{
    if (!s || !*s)
        return;
    if (text.length == 0) {
        text_set_w(s);
        return;
    }
    text.append_bytes(s, wide_length(s) * 2);
    if (last_line >= 0)
        --last_line;
}

void TextLayout::format_code_set(int32_t code)
{
    if (code == format_code)
        return;
    format_code = code;
    breaking_changed();
}

void TextLayout::width_set(int32_t pixels)
{
    if (pixels == width_limit)
        return;
    width_limit = pixels;
    breaking_changed();
}

void TextLayout::tab_set(int32_t mode, double value)
{
    if (mode == tab_mode && value == tab_value)
        return;
    tab_mode = mode;
    tab_value = value;
    breaking_changed();
}

void TextLayout::font_set(const FontDescriptor& f)
{
    if (f == font && f.face.equals(font.face))
        return;
    font = f;
    measures_changed();
}

void TextLayout::font_face_set(const char* face)
{
    if (font.face.equals_cstr(face ? face : ""))
        return;
    font.face.set(face, KX_ALL);
    measures_changed();
}

void TextLayout::font_size_set(double points)
{
    points = std::clamp(points, 2.0, 200.0);
    if (points == font.size)
        return;
    font.size = points;
    measures_changed();
}

void TextLayout::font_style_set(uint32_t style)
{
    if (style == font.style)
        return;
    font.style = style;
    measures_changed();
}

void TextLayout::dc_set(DeviceContext* measuring)
{
    if (measuring == dc)
        return;
    dc = measuring;
    measures_changed();
}

void TextLayout::line_spacing_set(double factor)
{
    if (factor == line_spacing)
        return;
    line_spacing = factor;
    line_height_cache = -1;
}

void TextLayout::scrolling_set(bool on)
{
    scroll_by_lines = on ? 1 : 0;
    top_line = 0;
}

void TextLayout::top_line_set(int32_t line)
{
    if (scroll_by_lines)
        top_line = line;
}

void TextLayout::layout_drop()
{
    advances.clear();
    lines.clear();
    measures_changed();
}

void TextLayout::selection_set(int32_t start, int32_t end, int32_t start_line, int32_t end_line)
{
    selection_start = start;
    selection_end = end;
    selection_start_line = start_line;
    selection_end_line = end_line;
    block_corner_a = Point(TEXT_UNSET, 0);
    block_corner_b = Point(TEXT_UNSET, 0);
}

void TextLayout::selection_clear() { selection_set(TEXT_UNSET, TEXT_UNSET, TEXT_UNSET, TEXT_UNSET); }

void TextLayout::block_selection_set(Point a, Point b)
{
    selection_clear();
    block_corner_a = a;
    block_corner_b = b;
}

int32_t TextLayout::format_code_of_style(uint32_t style)
{
    if (style & FONT_CENTRED)
        return FORMAT_CENTRE;
    if (style & FONT_RIGHT)
        return FORMAT_RIGHT;
    return FORMAT_LEFT;
}

uint32_t TextLayout::style_of_format_code(int32_t code)
{
    if (code == FORMAT_CENTRE)
        return FONT_CENTRED;
    if (code == FORMAT_RIGHT)
        return FONT_RIGHT;
    return 0;
}

void TextLayout::char_cache_clear_after(int32_t position)
{
    const int32_t n = length_chars();
    advances.resize(n);
    // One contiguous block: an editor typing at the edge of what is laid
    // out clears the whole unmeasured tail on every keystroke.
    const int32_t from = position < 0 ? 0 : position >= n ? n : position + 1;
    if (from < n)
        std::memset(advances.at(from), 0, size_t(n - from) * sizeof(int16_t));
}

// --- Text edits ---

bool TextLayout::erase(int32_t position, int32_t n)
{
    const int32_t len = length_chars();
    if (position < 0 || n < 0 || position > len || n > len - position || char_size < 1 || char_size > 2)
        return false;
    if (n == 0)
        return true;
    if (!text.replace(position * char_size, n * char_size, nullptr, 0))
        return false;
    relayout_after_edit(position, position + 1, -n);
    return true;
}

void TextLayout::text_insert(const char* s, int32_t position)
{
    if (!s || !*s || char_size < 1 || char_size > 2)
        return;
    position = std::clamp(position, 0, length_chars());
    const String bytes = converted(s, static_cast<int32_t>(std::strlen(s)), 1, char_size);
    const int32_t n = units_of(bytes, char_size);
    if (n < 1 || !text.replace(position * char_size, 0, bytes.data, bytes.length))
        return;
    relayout_after_edit(position, position + n, n);
}

void TextLayout::text_insert_w(const char16_t* s, int32_t position)
{
    if (!s || !*s || char_size < 1 || char_size > 2)
        return;
    position = std::clamp(position, 0, length_chars());
    const String bytes = converted(s, wide_length(s), 2, char_size);
    const int32_t n = units_of(bytes, char_size);
    if (n < 1 || !text.replace(position * char_size, 0, bytes.data, bytes.length))
        return;
    relayout_after_edit(position, position + n, n);
}

void TextLayout::char_insert(int32_t c, int32_t position)
{
    if (char_size == 2) {
        const char16_t s[2] = {static_cast<char16_t>(c), 0};
        text_insert_w(s, position);
    } else {
        const char s[2] = {static_cast<char>(c), 0};
        text_insert(s, position);
    }
}

namespace {

// The replacement text in the layout's character size.
String replacement(const String& s, int32_t given_size, int32_t layout_size)
{
    return converted(s.data, units_of(s, given_size), given_size, layout_size);
}

} // namespace

bool TextLayout::range_replace(const String& s, int32_t position, int32_t count, int32_t max_length)
{
    const int32_t len = length_chars();
    if (position < 0 || position > len || char_size < 1 || char_size > 2)
        return false;
    count = std::clamp(count, 0, len - position);
    const String bytes = replacement(s, 1, char_size);
    const int32_t n = units_of(bytes, char_size);
    if (!text.replace(position * char_size, count * char_size, bytes.data, bytes.length))
        return false;
    if (max_length != TEXT_NO_LIMIT && max_length >= 0 && length_chars() > max_length)
        text.set_length(max_length * char_size);
    relayout_after_edit(position, position + std::max(count, n), n - count);
    return true;
}

bool TextLayout::range_replace_w(const String& s, int32_t position, int32_t count, int32_t max_length)
{
    const int32_t len = length_chars();
    if (position < 0 || position > len || char_size < 1 || char_size > 2)
        return false;
    count = std::clamp(count, 0, len - position);
    const String bytes = replacement(s, 2, char_size);
    const int32_t n = units_of(bytes, char_size);
    if (!text.replace(position * char_size, count * char_size, bytes.data, bytes.length))
        return false;
    if (max_length != TEXT_NO_LIMIT && max_length >= 0 && length_chars() > max_length)
        text.set_length(max_length * char_size);
    relayout_after_edit(position, position + std::max(count, n), n - count);
    return true;
}

void TextLayout::char_replace(int32_t c, int32_t position)
{
    String one;
    if (char_size == 2) {
        const char16_t u = static_cast<char16_t>(c);
        one.set(&u, 2);
        range_replace_w(one, position, 1, TEXT_NO_LIMIT);
    } else {
        const char b = static_cast<char>(c);
        one.set(&b, 1);
        range_replace(one, position, 1, TEXT_NO_LIMIT);
    }
}

void TextLayout::trim_right()
{
    int32_t n = length_chars();
    while (n > 0) {
        const int32_t c = char_at(n - 1);
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            break;
        --n;
    }
    if (n < length_chars())
        text.set_length(n * char_size);
}

// --- Layout ---

bool TextLayout::layout(int32_t line, int32_t position)
{
    const int32_t limit = font.is_vertical() ? height_limit : width_limit;
    if (busy || !dc || !dc->hdc_get() || limit < 1 || line < 0 || position < 0)
        return false;
    busy = 1;
    const bool done = layout_lines(line, position);
    busy = 0;
    return done;
}

// --- Queries ---

int32_t TextLayout::char_at(int32_t position) const
{
    if (position < 0 || position >= length_chars())
        return 0;
    if (char_size == 2)
        return text.data_w()[position];
    return static_cast<unsigned char>(text.data[position]);
}

const char* TextLayout::text_ptr() const { return text.data ? text.data : ""; }

bool TextLayout::position_invalid(int32_t position) const { return position < 0 || position >= length_chars(); }

const TextBoxLine* TextLayout::line_record(int32_t n) const { return lines.get(n); }

int32_t TextLayout::line_count()
{
    if (single_line || length_chars() == 0)
        return 1;
    if (!layout(TEXT_NO_LIMIT, TEXT_NO_LIMIT))
        return 0;
    return last_line + 1;
}

int32_t TextLayout::line_count_trimmed()
{
    const int32_t n = line_count();
    const TextBoxLine* last = line_record(n - 1);
    return n > 0 && last && n - 1 <= last_line && last->length == 0 ? n - 1 : n;
}

bool TextLayout::line_exists(int32_t n) { return n >= 0 && layout(n, TEXT_NO_LIMIT) && n <= last_line; }

int32_t TextLayout::line_start(int32_t n)
{
    if (!line_exists(n))
        return -1;
    return line_record(n)->start;
}

int32_t TextLayout::line_start_any(int32_t n) const
{
    const TextBoxLine* l = line_record(n);
    return l ? l->start : -1;
}

int32_t TextLayout::line_length(int32_t n) { return line_exists(n) ? line_record(n)->length : -1; }

int32_t TextLayout::line_last_position(int32_t n)
{
    if (!line_exists(n))
        return -1;
    const TextBoxLine* l = line_record(n);
    return l->start + l->length - 1;
}

String TextLayout::line_text(int32_t n)
{
    String out;
    if (!line_exists(n))
        return out;
    const TextBoxLine* l = line_record(n);
    const int32_t len = length_chars();
    const int32_t start = std::clamp(l->start, 0, len);
    const int32_t count = std::clamp(l->length, 0, len - start);
    if (count > 0)
        out.set(text.data + start * char_size, count * char_size);
    return out;
}

int32_t TextLayout::line_of_position(int32_t position)
{
    if (single_line || position < 1)
        return 0;
    if (position >= length_chars())
        return std::max(line_count() - 1, 0);
    if (!layout(TEXT_NO_LIMIT, position))
        return 0;
    int32_t lo = 0, hi = last_line;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const TextBoxLine* l = line_record(mid);
        if (!l)
            return 0;
        if (position < l->start)
            hi = mid - 1;
        else if (position >= l->start + l->consumed)
            lo = mid + 1;
        else
            return mid;
    }
    return 0;
}

int32_t TextLayout::column_of_position(int32_t position)
{
    const int32_t start = line_start(line_of_position(position));
    return start < 0 ? position : position - start;
}

FontData* TextLayout::font_push(DeviceContext* measuring)
{
    return measuring ? measuring->font_push(font, true) : nullptr;
}

int32_t TextLayout::font_height()
{
    if (font_height_cache > 0)
        return font_height_cache;
    if (!dc)
        return -1;
    FontData* f = font_push(dc);
    if (!f)
        return -1;
    const int32_t h = f->height;
    dc->font_pop();
    font_height_cache = h;
    return h;
}

int32_t TextLayout::line_height()
{
    if (line_height_cache > 0)
        return line_height_cache;
    if (!dc)
        return -1;
    const int32_t fh = font_height();
    if (fh < 1)
        return -1;
    const int32_t h = round_double(fh * line_spacing);
    // Halved toward minus infinity: an odd spare pixel goes below.
    const int32_t spare = h - fh;
    line_top = std::max(0, spare >= 0 ? spare / 2 : (spare - 1) / 2);
    line_height_cache = h;
    return h;
}

int32_t TextLayout::line_y(int32_t n) { return line_height() * (n - top_line); }

int32_t TextLayout::lines_height(int32_t n) { return n < 1 ? 0 : line_height() * n; }

int32_t TextLayout::height_limit_px()
{
    const bool lines_set = max_lines != TEXT_NO_LIMIT;
    const bool height_set = height_limit != TEXT_NO_LIMIT;
    if (!lines_set && !height_set)
        return TEXT_NO_LIMIT;
    int32_t h = TEXT_NO_LIMIT;
    if (lines_set)
        h = lines_height(max_lines);
    if (height_set)
        h = std::min(h, height_limit);
    return std::max(h, 0);
}

int32_t TextLayout::line_capacity()
{
    const int32_t lh = height_limit == TEXT_NO_LIMIT ? 0 : line_height();
    if (height_limit == TEXT_NO_LIMIT || lh < 1)
        return max_lines;
    // The last line needs only the font height.
    const int32_t fitting = std::max(0, (height_limit - font_height()) / lh) + 1;
    return std::min(max_lines, fitting);
}

int32_t TextLayout::visible_line_count()
{
    const int32_t capacity = line_capacity();
    if (!layout(capacity, TEXT_NO_LIMIT))
        return 0;
    return std::min(capacity, last_line + 1);
}

int32_t TextLayout::visible_height()
{
    const int32_t h = visible_line_count() * line_height();
    return std::clamp(h, 0, std::max(height_limit, 0));
}

int32_t TextLayout::scroll_range() { return line_count() - visible_line_count(); }

int32_t TextLayout::lines_height_total()
{
    if (width_limit < 0)
        return line_height();
    return line_count() * line_height();
}

int32_t TextLayout::content_height() { return font.is_vertical() ? text_width_max() : lines_height_total(); }

int32_t TextLayout::lines_height_with_margins() { return lines_height_total() + margins.height_px(dc); }

int32_t TextLayout::content_height_with_margins() { return content_height() + margins.height_px(dc); }

int32_t TextLayout::width_max_of_lines(int32_t a, int32_t b)
{
    if (length_chars() == 0 || !layout(TEXT_NO_LIMIT, TEXT_NO_LIMIT))
        return 0;
    int32_t widest = 0;
    for (int32_t i = std::max(a, 0); i <= std::min(b, last_line); ++i)
        if (const TextBoxLine* l = line_record(i))
            widest = std::max(widest, l->width);
    return widest;
}

int32_t TextLayout::text_width_max() { return width_max_of_lines(0, TEXT_NO_LIMIT); }

int32_t TextLayout::visible_width_max()
{
    const int32_t count = visible_line_count();
    return count < 1 ? 0 : width_max_of_lines(top_line, top_line + count - 1);
}

bool TextLayout::line_visible(int32_t n)
{
    const int32_t count = visible_line_count();
    return n >= top_line && n < top_line + count;
}

bool TextLayout::lines_visible(int32_t a, int32_t b)
{
    const int32_t count = visible_line_count();
    return count > 0 && a < top_line + count && b >= top_line;
}

int32_t TextLayout::word_end_next(int32_t position, int32_t flags) const
{
    int pos = position;
    if (char_size == 2)
        text.next_word_end_w(pos, flags);
    else
        text.next_word_end(pos, flags);
    return pos;
}

int32_t TextLayout::word_start_prev(int32_t position, int32_t flags) const
{
    int pos = position;
    if (char_size == 2)
        text.prev_word_start_w(pos, flags);
    else
        text.prev_word_start(pos, flags);
    return pos;
}

} // namespace kx
