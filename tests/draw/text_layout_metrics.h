#pragma once
// Fonts of fixed, round widths for the text layout tests: every character
// 10 pixels wide and a blank 5 (bold: 12 and 6), a font 13 pixels high.
// Lines then break and measure at widths one can work out by hand.

#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_text_layout.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/draw/draw_world.h"

#include <string>
#include <vector>

namespace kx {

class RoundFonts : public FontSource {
public:
    RoundFonts()
    {
        fill(plain, 10, 5);
        fill(bold, 12, 6);
        previous_ = font_source_set(this);
    }
    ~RoundFonts() override { font_source_set(previous_); }
    RoundFonts(const RoundFonts&) = delete;
    RoundFonts& operator=(const RoundFonts&) = delete;

    FontData* push(DeviceContext&, const FontDescriptor& f, bool metrics) override
    {
        ++depth;
        ++pushes;
        FontData& d = (f.style & FONT_BOLD) ? bold : plain;
        d.loaded = metrics;
        d.descriptor = f;
        return &d;
    }
    void pop(DeviceContext&) override { --depth; }

    static void fill(FontData& d, int width, int blank)
    {
        d.height = 13;
        d.ascent = 10;
        d.descent = 3;
        d.average_char_width = width;
        for (int i = 0; i < 256; ++i) {
            d.abc[i] = AbcWidths{0, width, 0};
            d.advance[i] = width;
        }
        d.abc[uint8_t{' '}] = AbcWidths{0, blank, 0};
        d.advance[uint8_t{' '}] = blank;
    }

    FontData plain;
    FontData bold;
    int depth = 0; // pushes not yet popped
    int pushes = 0;

private:
    FontSource* previous_ = nullptr;
};

// A laid-out line as (start, length, consumed).
struct LineSpan {
    int start;
    int length;
    int consumed;
    bool operator==(const LineSpan& o) const
    {
        return start == o.start && length == o.length && consumed == o.consumed;
    }
};

inline std::vector<LineSpan> spans_of(TextLayout& t)
{
    std::vector<LineSpan> out;
    const int n = t.line_count();
    for (int i = 0; i < n; ++i) {
        const TextBoxLine* l = t.lines.get(i);
        out.push_back({l->start, l->length, l->consumed});
    }
    return out;
}

inline std::vector<int> advances_of(const TextLayout& t)
{
    std::vector<int> out;
    for (int i = 0; i < t.advances.count; ++i)
        out.push_back(*t.advances.at(i));
    return out;
}

inline std::string spans_text(const std::vector<LineSpan>& v)
{
    std::string s;
    for (const LineSpan& l : v)
        s += "{" + std::to_string(l.start) + "," + std::to_string(l.length) + "," + std::to_string(l.consumed) + "}";
    return s;
}

} // namespace kx
