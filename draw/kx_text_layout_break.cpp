// Line breaking and measuring of a TextLayout: lines are cut where the
// width limit is reached (after the first blank or break character, else
// before the character that does not fit), every character's advance is
// measured from the font's A, B and C widths with kerning, inline format
// codes change the font while a line is read, tabs move to the next stop,
// justification spreads the spare width, and an edit of a long text breaks
// only the lines around it again.

#include "draw/kx_text_layout.h"

#include "core/numbers/kx_numeric.h"
#include "draw/kx_device_context.h"
#include "draw/kx_text_layout_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kx {

using namespace text_layout_detail;

namespace {

// Texts shorter than this are broken again whole after an edit.
constexpr int32_t k_relayout_min_chars = 400;
// Spare line records kept beyond the last line after an edit.
constexpr int32_t k_spare_lines_max = 256;
// Beyond this many line records the vector grows geometrically.
constexpr int32_t k_geometric_lines = 4096;

// The style word a line starts with when no line precedes it.
uint32_t base_style(const TextLayout& t)
{
    return (t.font.style & ~FONT_JUSTIFICATION_MASK) | TextLayout::style_of_format_code(t.format_code);
}

// Breaks one line from p into rec; answers whether it is the text's last
// line, p moved to the next line's start.
bool line_break(TextLayout& t, Reader& r, FontRun& font, TextBoxLine& rec, int32_t& p, int32_t limit, ShapeWindow& sw)
{
    const int32_t len = r.length();
    rec.start = p;
    if (p >= len) {
        rec.length = 0;
        rec.consumed = 0;
        rec.width = 0;
        return true;
    }
    const HDC hdc = t.dc ? t.dc->hdc_get() : 0;
    const int32_t esc = t.escape_char ? r.escape() : -1;
    int32_t x = 0, count = 0, b = 0, cb = 0;
    int32_t last_break = -2; // where the last blank or tab break was set
    bool first = true, hard = false, wrapped = false;
    int32_t tab = t.tab_width_px(font.data());
    sw.clear();
    while (p < len) {
        const int32_t c = r.unit(p);
        if (c == '\n') {
            ++p;
            if (p < len && r.unit(p) == '\r')
                ++p;
            hard = true;
            break;
        }
        if (c == '\r') {
            ++p;
            if (p < len && r.unit(p) == '\n')
                ++p;
            hard = true;
            break;
        }
        if (c == '\t') {
            if (last_break != p - 1) {
                b = p;
                cb = count;
            }
            last_break = p;
            x = (x / tab + 1) * tab;
            ++count;
            ++p;
            continue;
        }
        int32_t char_start = p;
        int32_t units = 0;
        if (c == esc) {
            ++p;
            if (p >= len)
                break; // a lone escape at the very end ends the text
            const int32_t code = r.unit(p);
            if (code != esc) {
                font.apply(code);
                tab = t.tab_width_px(font.data());
                sw.clear();
                count += 2;
                ++p;
                continue;
            }
            units = 2; // two escapes: one escape character shown
        }
        const int32_t measured_at = units == 2 ? p : char_start;
        const int32_t step = units == 2 ? 1 : r.step(p, len);
        if (units == 0)
            units = step;
        if (!t.wrap) {
            count += units;
            p = char_start + units;
            continue;
        }
        const CharWidth m = r.measure(font.data(), hdc, measured_at, step, measured_at + step, len, &sw, len);
        // The first blank of a run is where the line may wrap.
        if (c == ' ') {
            if (last_break != char_start - 1) {
                b = char_start;
                cb = count;
            }
            last_break = char_start;
        }
        const int32_t overhang = m.c < 0 ? -m.c : 0;
        if (count > 0 && overhang + m.w + x > limit) {
            wrapped = true;
            if (b >= 1) {
                p = b + 1;
                count = cb;
            } else {
                p = char_start;
            }
            break;
        }
        if (first && m.a < 0 && font.data() && font.data()->fixed_width == 0)
            x = -m.a;
        first = false;
        x += m.w;
        if (c != ' ' && t.break_test && t.break_test(c)) {
            // After the character (both units of a doubled escape).
            b = char_start + units - 1;
            cb = count + units;
            last_break = b;
        }
        count += units;
        p = char_start + units;
    }
    if (wrapped && p < len && r.unit(p) == ' ') {
        ++p;
        if (p < len && r.unit(p) == ' ') {
            ++p;
            ++count;
        }
    }
    rec.length = count;
    rec.consumed = p - rec.start;
    return !hard && p >= len;
}

} // namespace

int32_t TextLayout::char_units(int32_t position) const
{
    const Reader r(*this);
    if (position < 0 || position >= r.length())
        return 1;
    return r.step(position, r.length());
}

int32_t TextLayout::tab_width_px(const FontData* f) const
{
    double v;
    switch (tab_mode) {
    case TAB_PIXELS: v = tab_value; break;
    case TAB_PIXELS_UNSCALED: v = tab_value / (dc ? dc->x_scale_get() : 1.0); break;
    case TAB_INCHES: v = tab_value * (dc ? dc->dpi_x_scaled() : 100.0); break;
    case TAB_AVERAGE_CHARACTERS:
        if (dc && f)
            v = tab_value * f->typical_width();
        else
            v = tab_value * (f ? f->average_char_width : 1);
        break;
    default: v = 1; break;
    }
    int32_t tab = std::isfinite(v) && std::fabs(v) < 1e9 ? round_half_away(v) : 1;
    if (wrap)
        tab = std::min(tab, width_limit);
    return std::max(tab, 1);
}

// --- Layout ---

bool TextLayout::layout_lines(int32_t line, int32_t position)
{
    const int32_t limit = font.is_vertical() ? height_limit : width_limit;
    if (limit < 1 || line < 0 || position < 0)
        return false;
    wrap_limit = limit;
    if (last_line >= line)
        return true;
    if (!dc || !dc->hdc_get())
        return false;
    const int32_t len = length_chars();
    int32_t rec = 0;
    int32_t p = 0;
    if (last_line >= 0) {
        if (single_line)
            return true;
        const TextBoxLine* l = lines.get(last_line);
        if (!l) {
            last_line = -1;
        } else {
            const int32_t end = l->start + l->consumed;
            const int32_t last_char = len > 0 ? char_at(len - 1) : 0;
            if (end > position && position != TEXT_NO_LIMIT)
                return true;
            if (end > len) {
                lines.truncate(last_line + 1);
                return true;
            }
            if (end == len && !(l->start < len && (last_char == '\r' || last_char == '\n'))) {
                lines.truncate(last_line + 1);
                return true;
            }
            rec = last_line + 1;
            p = end;
        }
    }
    char_cache_clear_after(p - 1);
    const int32_t old_last = std::max(last_line, 0);

    if (single_line) {
        lines.resize(std::max(lines.count, 1));
        TextBoxLine* l = lines.at(0);
        l->start = 0;
        l->length = len;
        l->consumed = len;
        last_line = 0;
        lines_measure(0, 0);
        lines_justify(0, 0);
        return true;
    }

    Reader r(*this);
    FontRun run(*this, dc, true);
    const TextBoxLine* before = rec > 0 ? lines.get(rec - 1) : nullptr;
    const uint32_t style = before ? before->flags_end : base_style(*this);
    if (!run.push(style, font.size))
        return false;
    ShapeWindow sw;
    int32_t i = rec;
    for (;;) {
        int32_t want = i + 1;
        if (want >= 7)
            want |= 31;
        // Blocks of 32 records; a long text's records grow by half their
        // number at a time, so that breaking a million lines does not move
        // the whole vector every 32 of them.
        if (lines.count < want)
            lines.resize(want < k_geometric_lines ? want : std::max(want, lines.count + lines.count / 2));
        const bool last = line_break(*this, r, run, *lines.at(i), p, limit, sw);
        if (last) {
            lines.truncate(i + 1);
            break;
        }
        if (i >= line || (position != TEXT_NO_LIMIT && p > position))
            break;
        ++i;
    }
    run.pop();
    last_line = i;
    lines_measure(old_last, last_line);
    lines_justify(old_last, last_line);
    return true;
}

// --- Measuring ---

void TextLayout::lines_measure(int32_t first, int32_t last)
{
    first = std::max(first, 0);
    if (!dc || !dc->hdc_get())
        return;
    const int32_t len = length_chars();
    if (advances.count != len)
        advances.resize(len);
    const TextBoxLine* before = lines.get(first - 1);
    const uint32_t start_style = before ? before->flags_end : base_style(*this);
    FontRun font_run(*this, dc, true);
    if (!font_run.push(start_style, font.size))
        return;
    Reader r(*this);
    const HDC hdc = dc->hdc_get();
    const int32_t esc = escape_char ? r.escape() : -1;
    ShapeWindow sw;
    int16_t* adv = advances.count > 0 ? advances.at(0) : nullptr;
    for (int32_t n = first; n <= last; ++n) {
        TextBoxLine* l = lines.get(n);
        if (!l || n > last_line)
            break;
        const int32_t start = std::clamp(l->start, 0, len);
        const int32_t end = std::clamp(start + l->length, start, len);
        l->width = 0;
        l->lead = 0;
        int32_t p = start;
        // Codes at the line's start decide its flags.
        while (esc >= 0 && p + 1 < end && r.unit(p) == esc && r.unit(p + 1) != esc) {
            font_run.apply(r.unit(p + 1));
            adv[p] = adv[p + 1] = 0;
            p += 2;
        }
        l->flags_start = font_run.style();
        sw.clear();
        int32_t tab = tab_width_px(font_run.data());
        int64_t x = 0;
        int32_t overhang = 0;
        bool first_char = true;
        while (p < end) {
            const int32_t c = r.unit(p);
            FontData* f = font_run.data();
            if (c == '\t') {
                const int32_t a = tab < 1 ? 0 : static_cast<int32_t>((x / tab + 1) * tab - x);
                adv[p] = clamp16(a);
                x += a;
                overhang = 0;
                first_char = false;
                ++p;
                continue;
            }
            if (c == esc && p + 1 < end && r.unit(p + 1) != esc) {
                font_run.apply(r.unit(p + 1));
                tab = tab_width_px(font_run.data());
                sw.clear();
                adv[p] = adv[p + 1] = 0;
                p += 2;
                continue;
            }
            int32_t units;
            int32_t at = p;
            if (c == esc && p + 1 < end) {
                units = 2; // an escape shown once: its advance on the second
                adv[p] = 0;
                at = p + 1;
            } else {
                units = r.step(p, end);
            }
            const int32_t step = units == 2 && c == esc ? 1 : units;
            const CharWidth m = r.measure(f, hdc, at, step, at + step, end, &sw, end);
            int32_t a = m.w;
            if (first_char && f && f->fixed_width == 0 && m.a < 0 && !password) {
                x = -m.a;
                l->lead = -m.a;
            }
            first_char = false;
            overhang = std::max(overhang - a, m.c < 0 ? -m.c : 0);
            adv[at] = clamp16(a);
            for (int32_t k = at + 1; k < p + units; ++k)
                adv[k] = 0;
            x += a;
            p += units;
        }
        // The line break characters and swallowed blanks draw nothing.
        for (int32_t k = end; k < std::min(start + l->consumed, len); ++k)
            adv[k] = 0;
        l->width = static_cast<int32_t>(std::clamp<int64_t>(x + overhang, INT32_MIN, INT32_MAX));
        l->flags_end = font_run.style();
    }
}

// --- Justification ---

void TextLayout::lines_justify(int32_t first, int32_t last)
{
    if (width_limit == TEXT_NO_LIMIT || (format_code != FORMAT_JUSTIFY && format_code != FORMAT_JUSTIFY_SPACES))
        return;
    for (int32_t n = std::max(first, 0); n <= last && n <= last_line; ++n)
        line_justify(n);
}

void TextLayout::line_justify(int32_t n)
{
    const TextBoxLine* l = lines.get(n);
    if (!l || l->length == 0)
        return;
    const int32_t d = width_limit - l->width;
    if (d == 0)
        return;
    const Reader r(*this);
    const int32_t len = r.length();
    const int32_t start = std::clamp(l->start, 0, len);
    const int32_t end = std::clamp(start + l->length, start, len);
    const int32_t esc = escape_char ? r.escape() : -1;
    // The characters that take the spread: spaces, or every character
    // (format codes and a cluster's further units excluded).
    std::vector<int32_t> chosen, all;
    for (int32_t p = start; p < end;) {
        const int32_t c = r.unit(p);
        if (c == esc && p + 1 < end) {
            if (r.unit(p + 1) != esc) {
                p += 2;
                continue;
            }
            all.push_back(p + 1);
            p += 2;
            continue;
        }
        all.push_back(p);
        if (c == ' ')
            chosen.push_back(p);
        p += r.step(p, end);
    }
    const bool spaces_only = format_code == FORMAT_JUSTIFY_SPACES && d > 0 && !chosen.empty();
    // Spread over characters, the gaps lie after every character but the
    // last: the last one takes no share, or the line would end q pixels
    // beyond the width it is justified to.
    if (!spaces_only && !all.empty())
        all.pop_back();
    const std::vector<int32_t>& use = spaces_only ? chosen : all;
    const auto count = static_cast<int32_t>(use.size());
    const int32_t gaps = count;
    if (gaps <= 0)
        return;
    const int32_t q = d / gaps;
    const int32_t rem = std::abs(d % gaps);
    const int32_t step = d < 0 ? -1 : 1;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        int16_t* a = advances.get(use[static_cast<size_t>(i)]);
        if (!a)
            continue;
        int32_t add = q;
        sum += rem;
        if (sum >= gaps) {
            sum -= gaps;
            add += step;
        }
        *a = clamp16(int64_t{*a} + add);
    }
}

// --- The character iterator ---

bool TextLayout::iter_line_start(int32_t n)
{
    const TextBoxLine* l = n >= 0 && n <= last_line ? lines.get(n) : nullptr;
    if (!l) {
        iter_pos = TEXT_NO_LIMIT;
        return false;
    }
    iter_line = n;
    iter_pos = l->start;
    iter_left = l->length;
    iter_extra = 0;
    return true;
}

int32_t TextLayout::char_next()
{
    const Reader r(*this);
    if (iter_pos == TEXT_NO_LIMIT)
        return -1;
    iter_extra = 0;
    if (iter_left <= 0 || iter_pos >= r.length()) {
        if (!iter_line_start(iter_line + 1))
            return -1;
        return -2;
    }
    const int32_t c = r.unit(iter_pos);
    const int32_t esc = escape_char ? r.escape() : -1;
    if (c == esc && iter_left >= 2) {
        const int32_t code = r.unit(iter_pos + 1);
        iter_pos += 2;
        iter_left -= 2;
        if (code != esc)
            return code + 0x10000;
        return code;
    }
    const int32_t units = std::min(r.step(iter_pos, iter_pos + iter_left), iter_left);
    iter_extra = units - 1;
    iter_pos += units;
    iter_left -= units;
    return c;
}

int32_t TextLayout::char_peek() const
{
    const Reader r(*this);
    if (iter_pos == TEXT_NO_LIMIT || iter_pos >= r.length())
        return -1;
    if (iter_left <= 0)
        return -2;
    const int32_t c = r.unit(iter_pos);
    if (c == '\r' || c == '\n')
        return -1;
    const int32_t esc = escape_char ? r.escape() : -1;
    if (c == esc && iter_left >= 2 && r.unit(iter_pos + 1) != esc)
        return r.unit(iter_pos + 1) + 0x10000;
    return c;
}

// --- Breaking again after an edit ---

void TextLayout::relayout_after_edit(int32_t position, int32_t change_end, int32_t delta)
{
    const int32_t len = length_chars();
    if (single_line || !dc || !dc->hdc_get() || len < k_relayout_min_chars || busy) {
        last_line = -1;
        return;
    }
    if (last_line < 0)
        return;
    const TextBoxLine* tail = lines.get(last_line);
    if (!tail) {
        last_line = -1;
        return;
    }
    const int32_t old_len = len - delta;
    // An edit that replaces most of the text (a tool run on the whole of
    // it) is laid out again from the start when next asked for: matching
    // the old lines one by one against the new would move the line vector
    // once per line.
    if (std::max(change_end - position, -delta) > old_len / 2) {
        last_line = -1;
        return;
    }
    // The edit lies beyond what was laid out: the last line is broken again
    // when next asked for (the advances behind it are measured then).
    if (position >= tail->start + tail->consumed) {
        --last_line;
        return;
    }
    const int32_t limit = font.is_vertical() ? height_limit : width_limit;
    if (limit < 1) {
        last_line = -1;
        return;
    }
    int32_t k = 0;
    {
        int32_t lo = 0, hi = last_line;
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const TextBoxLine* l = lines.get(mid);
            if (position < l->start)
                hi = mid - 1;
            else if (position >= l->start + l->consumed)
                lo = mid + 1;
            else {
                k = mid;
                break;
            }
        }
    }
    // The advances move with the text before any line is measured again
    // (an append or a trim may have left their count behind the text's).
    if (advances.count != old_len)
        advances.resize(std::max(old_len, 0)); // new entries are 0
    if (delta > 0) {
        advances.resize(len);
        int16_t* a = advances.at(0);
        if (old_len > position)
            std::memmove(a + position + delta, a + position, size_t(old_len - position) * sizeof(int16_t));
        const int32_t cleared = std::min(position + delta, len) - position;
        if (cleared > 0)
            std::memset(a + position, 0, size_t(cleared) * sizeof(int16_t));
    } else if (delta < 0) {
        int16_t* a = advances.count > 0 ? advances.at(0) : nullptr;
        if (a && len > position)
            std::memmove(a + position, a + position - delta, size_t(len - position) * sizeof(int16_t));
        advances.resize(len);
    }
    if (last_line >= k - 1 && last_line <= k + 1) {
        last_line = std::max(k - 2, -1);
        return;
    }
    const int32_t s = k > 0 ? k - 1 : 0;
    busy = 1;
    wrap_limit = limit;
    Reader r(*this);
    FontRun run(*this, dc, true);
    const uint32_t style = lines.get(s)->flags_start;
    if (!run.push(style, font.size)) {
        busy = 0;
        last_line = std::max(s - 2, -1);
        return;
    }
    ShapeWindow sw;
    int32_t p = lines.get(s)->start;
    int32_t i = s;
    int32_t broken_last = s;
    for (;;) {
        if (i > s) {
            // Old lines that the broken text has passed are gone.
            while (i <= last_line && lines.get(i)->start + delta < p) {
                lines.remove_range(i, i);
                --last_line;
            }
            if (i <= last_line) {
                const int32_t old = lines.get(i)->start + delta;
                if (p >= change_end && old == p) {
                    // The old breaks hold from here on.
                    int32_t j = i;
                    for (; j <= last_line; ++j) {
                        TextBoxLine* l = lines.get(j);
                        l->start += delta;
                        if (l->start + l->consumed > len)
                            break;
                    }
                    if (j <= last_line)
                        last_line = std::max(j - 1, i - 1);
                    break;
                }
                if (old > p) {
                    lines.insert_new(i);
                    ++last_line;
                }
            } else if (lines.count <= i) {
                lines.resize(i + 1);
            }
        }
        const bool last = line_break(*this, r, run, *lines.at(i), p, limit, sw);
        broken_last = i;
        if (last) {
            last_line = i;
            lines.truncate(i + 1);
            break;
        }
        if (p >= len) {
            // A text that ends in a line break has an empty last line.
            if (lines.count <= i + 1)
                lines.resize(i + 2);
            line_break(*this, r, run, *lines.at(i + 1), p, limit, sw);
            last_line = i + 1;
            broken_last = i + 1;
            lines.truncate(i + 2);
            break;
        }
        if (i >= last_line) {
            last_line = i;
            break;
        }
        ++i;
    }
    run.pop();
    if (lines.count - (last_line + 1) > k_spare_lines_max)
        lines.truncate(last_line + 1);
    busy = 0;
    lines_measure(s, broken_last);
    lines_justify(s, broken_last);
}

} // namespace kx
