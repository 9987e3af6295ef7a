#pragma once
// The pieces that breaking, measuring and drawing a TextLayout share: the
// font in force while a line is read (inline codes change it), a reader of
// the text unit by unit in either character size with the platform's
// character stepping, and the measure of one character.
// Internal to draw/kx_text_layout_*.cpp.

#include "draw/kx_device_context.h"
#include "draw/kx_text_layout.h"
#include "system/text/kx_codepage_case.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kx::text_layout_detail {

// The most units shaped at once while a line is broken.
constexpr int32_t k_shape_window = 512;

inline bool high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

inline int32_t round_half_away(double v) { return static_cast<int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

inline int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The font in force while a line is read: the layout's font with the style
// word (alignment bits included) and size the inline codes set.
class FontRun {
public:
    FontRun(const TextLayout& t, DeviceContext* on, bool metrics) : t_(t), dc_(on), metrics_(metrics) {}
    ~FontRun() { pop(); }
    FontRun(const FontRun&) = delete;
    FontRun& operator=(const FontRun&) = delete;

    bool push(uint32_t style, double size)
    {
        pop();
        style_ = style;
        size_ = size;
        FontDescriptor d = t_.font;
        d.style = style & ~FONT_JUSTIFICATION_MASK;
        d.size = size;
        data_ = dc_ ? dc_->font_push(d, metrics_) : nullptr;
        pushed_ = data_ != nullptr;
        return pushed_;
    }
    void pop()
    {
        if (pushed_ && dc_)
            dc_->font_pop();
        pushed_ = false;
        data_ = nullptr;
    }
    // An inline code's letter applied: styles and sizes push the changed
    // font; alignment only changes the style word.
    void apply(int32_t letter)
    {
        uint32_t style = style_;
        double size = size_;
        switch (letter) {
        case 'B': style |= FONT_BOLD; break;
        case 'b': style &= ~FONT_BOLD; break;
        case 'I': style |= FONT_ITALIC; break;
        case 'i': style &= ~FONT_ITALIC; break;
        case 'U': style |= FONT_UNDERLINE; break;
        case 'u': style &= ~FONT_UNDERLINE; break;
        case 'F': size = std::clamp(t_.font.size * 0.75, FONT_SIZE_MIN, FONT_SIZE_MAX); break;
        case 'f': size = std::clamp(t_.font.size * 1.25, FONT_SIZE_MIN, FONT_SIZE_MAX); break;
        case 'C': style_ = (style_ & ~FONT_JUSTIFICATION_MASK) | FONT_CENTRED; return;
        case 'L': style_ &= ~FONT_JUSTIFICATION_MASK; return;
        case 'R': style_ = (style_ & ~FONT_JUSTIFICATION_MASK) | FONT_RIGHT; return;
        default: return;
        }
        if (style != style_ || size != size_)
            push(style, size);
    }
    FontData* data() const { return data_; }
    uint32_t style() const { return style_; }
    bool pushed() const { return pushed_; }

private:
    const TextLayout& t_;
    DeviceContext* dc_;
    bool metrics_;
    bool pushed_ = false;
    FontData* data_ = nullptr;
    uint32_t style_ = 0;
    double size_ = 0;
};

// One character's measure: its advance and its A and C widths.
struct CharWidth {
    int32_t w = 0;
    int32_t a = 0;
    int32_t c = 0;
};

// Units shaped together, with the advance of each character on its first
// unit (a cluster of several characters shared out among them).
struct ShapeWindow {
    int32_t start = -1;
    int32_t end = -1;
    bool shaped = false;
    FontData* font = nullptr;
    std::vector<int32_t> advance;
    void clear() { start = end = -1; }
};

// Reads the text of a layout unit by unit, whatever its character size.
class Reader {
public:
    explicit Reader(const TextLayout& t)
        : t_(t), len_(t.length_chars()), wide_(t.char_size == 2),
          bytes_(reinterpret_cast<const uint8_t*>(t.text_ptr())), units_(wide_ ? t.text.data_w() : nullptr)
    {
        if (len_ < 1)
            bytes_ = nullptr;
    }
    int32_t length() const { return len_; }
    bool wide() const { return wide_; }
    int32_t unit(int32_t p) const
    {
        if (p < 0 || p >= len_)
            return 0;
        return wide_ ? units_[p] : bytes_[p];
    }
    const char16_t* units() const { return units_; }
    int32_t escape() const { return static_cast<uint8_t>(t_.escape_char); }
    // The units of the character at p, at most to end.
    int32_t step(int32_t p, int32_t end) const
    {
        if (!wide_ || t_.password || p >= end)
            return 1;
        const int32_t n = std::max(utf16_char_units(units_ + p), 1);
        return std::min(n, end - p);
    }

    // The measure of the character at p (step units), with the kerning of
    // the unit at `next` when that lies before next_end and is above 32.
    CharWidth measure(FontData* f, HDC hdc, int32_t p, int32_t step, int32_t next, int32_t next_end,
                      ShapeWindow* window, int32_t window_end)
    {
        CharWidth m;
        if (!f)
            return m;
        if (t_.password) {
            m.w = f->fixed_width > 0 ? f->fixed_width : f->advance[static_cast<uint8_t>('*')];
            return m;
        }
        const int32_t u = unit(p);
        if (wide_ && window) {
            if (p < window->start || p >= window->end || window->font != f)
                shape(f, hdc, p, window_end, *window);
            if (window->shaped && p >= window->start && p < window->end) {
                m.w = window->advance[static_cast<size_t>(p - window->start)];
                return m;
            }
        }
        // A fixed-pitch font's cell fits the characters it holds; a CJK
        // character or an emoji is drawn from a fallback font at its own
        // (often double) width, and is measured as it is drawn.
        if (f->fixed_width > 0 && (!wide_ || u < 0x100)) {
            m.w = f->fixed_width;
            return m;
        }
        AbcWidths abc;
        if (!wide_) {
            abc = f->abc[u];
        } else if (low_surrogate(static_cast<uint32_t>(u))) {
            return m; // a low surrogate alone measures nothing
        } else if (high_surrogate(static_cast<uint32_t>(u)) && step > 1) {
            abc = f->abc_widths_pair_get(static_cast<char16_t>(u), static_cast<char16_t>(unit(p + 1)), hdc);
        } else {
            abc = f->abc_widths_get(static_cast<char16_t>(u), hdc);
        }
        m.a = abc.a;
        m.c = abc.c;
        m.w = abc.a + abc.b + abc.c;
        if (next < next_end) {
            const int32_t n = unit(next);
            if (n > 32)
                m.w += f->kerning_get(static_cast<uint32_t>(u), static_cast<uint32_t>(n));
        }
        return m;
    }

    // Shapes the plain units from p (up to a line break, tab or escape
    // character, end, or the window's size) when they need shaping.
    void shape(FontData* f, HDC hdc, int32_t p, int32_t end, ShapeWindow& w)
    {
        w.start = p;
        w.font = f;
        w.shaped = false;
        const int32_t esc = t_.escape_char ? escape() : -1;
        int32_t e = p;
        const int32_t cap = std::min(end, p + k_shape_window);
        while (e < end) {
            const int32_t u = unit(e);
            if (u == '\r' || u == '\n' || u == '\t' || u == esc)
                break;
            if (e >= cap && u == ' ')
                break;
            if (e >= cap + k_shape_window)
                break;
            e += step(e, end);
        }
        w.end = std::max(e, p + 1);
        const int32_t n = w.end - p;
        if (e <= p || !hdc || !text_needs_shaping(units_ + p, n))
            return;
        // Shaping stops at a zero unit: such text keeps per-character widths.
        for (int32_t i = p; i < w.end; ++i)
            if (units_[i] == 0)
                return;
        std::vector<int> widths(static_cast<size_t>(n), 0);
        int overhang = 0;
        f->advances_w(units_ + p, n, widths.data(), &overhang, hdc);
        w.advance.assign(static_cast<size_t>(n), 0);
        // Each character's units summed onto its first unit.
        std::vector<int32_t> starts;
        for (int32_t i = p; i < w.end;) {
            const int32_t s = step(i, w.end);
            int32_t sum = 0;
            for (int32_t k = 0; k < s; ++k)
                sum += widths[static_cast<size_t>(i - p + k)];
            w.advance[static_cast<size_t>(i - p)] = sum;
            starts.push_back(i - p);
            i += s;
        }
        // A cluster shaped as one glyph (a ligature, a joined emoji, a mark
        // the shaper puts on its base) carries its width on its first
        // character: it is shared out over the characters with none, so
        // that every character keeps a caret position of its own.
        for (size_t i = 0; i < starts.size();) {
            const int32_t total = w.advance[static_cast<size_t>(starts[i])];
            size_t j = i + 1;
            while (j < starts.size() && w.advance[static_cast<size_t>(starts[j])] == 0)
                ++j;
            const auto count = static_cast<int32_t>(j - i);
            if (count > 1 && total > 0) {
                const int32_t share = total / count;
                int32_t rest = total - share * count;
                for (size_t k = i; k < j; ++k) {
                    int32_t v = share;
                    if (rest > 0) {
                        ++v;
                        --rest;
                    }
                    w.advance[static_cast<size_t>(starts[k])] = v;
                }
            }
            i = j;
        }
        w.shaped = true;
    }

private:
    const TextLayout& t_;
    int32_t len_;
    bool wide_;
    const uint8_t* bytes_;
    const char16_t* units_;
};

} // namespace kx::text_layout_detail
