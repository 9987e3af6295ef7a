/*
 * Replaces the real fonts by fixed widths, so that a test can work out every expected rectangle by
 * hand. A QDFFixedFonts object puts itself in as the font source and has to be alive while text is
 * measured. QDFLaidOut compiles its source on construction; layout() then fills a topic's page,
 * and listing() turns that page into one line of text to compare. Calling listing() before
 * layout() shows only what the page held until then.
 */
#pragma once
// Laying out QDF documents in the tests: fonts of fixed widths (every
// character 10 units, a blank 5, bold 12 and 6, 13 high, 20 high at 20
// points and more), and a readable listing of a topic's artifacts.

#include "qdf_listing.h"

#include "draw/kx_font.h"

#include <string>

namespace kx {

// The object's lifetime is the replacement's lifetime: the constructor remembers the source it
// displaces and the destructor puts it back. Nested objects must therefore end in reverse order.
class QDFFixedFonts : public FontSource {
public:
    QDFFixedFonts()
    {
        fill(plain, 10, 5, 13);
        fill(bold, 12, 6, 13);
        fill(large, 10, 5, 20);
        previous_ = font_source_set(this);
    }
    ~QDFFixedFonts() override { font_source_set(previous_); }
    // A copy would restore the previous source a second time when it is destroyed.
    QDFFixedFonts(const QDFFixedFonts&) = delete;
    QDFFixedFonts& operator=(const QDFFixedFonts&) = delete;

    FontData* push(DeviceContext&, const FontDescriptor& f, bool metrics) override
    {
        ++depth;
        // Size is tested before style, so bold text at 20 points gets the large font with its
        // width of 10, not 12.
        FontData& d = f.size >= 20 ? large : (f.style & FONT_BOLD) ? bold : plain;
        d.loaded = metrics;
        // The three fonts are shared: a later push that picks the same one overwrites its
        // descriptor, also for whoever still holds the earlier pointer.
        d.descriptor = f;
        return &d;
    }
    void pop(DeviceContext&) override { --depth; }

    static void fill(FontData& d, int width, int blank, int height)
    {
        d.height = height;
        // Ascent and descent add up to the height: 13 is 10 above the baseline and 3 below.
        d.ascent = height - 3;
        d.descent = 3;
        d.average_char_width = width;
        for (int i = 0; i < 256; ++i) {
            d.abc[i] = AbcWidths{0, width, 0};
            d.advance[i] = width;
        }
        // This must follow the loop, which gives the blank the full width too. With the plain font
        // "ab c" then measures 10 + 10 + 5 + 10 = 35.
        d.abc[uint8_t{' '}] = AbcWidths{0, blank, 0};
        d.advance[uint8_t{' '}] = blank;
    }

    FontData plain;
    FontData bold;
    FontData large;
    // Pushes not yet popped; it is back at 0 when the two are balanced.
    int depth = 0;

private:
    FontSource* previous_ = nullptr;
};

inline std::string qdf_layout_rect(const Rect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The drawn artifacts (and paragraph ends, tabs and marks), one item each:
// "T(l,t,r,b)'text'", "B(...)" block, "O(...)" outline, "L(...)" line,
// "E(...)"/"D(...)" ellipse outline / filled, "P(...)" picture, "*(...)"
// bullet, "|" paragraph end, ">" tab, "{" "}" keep marks. With state also
// "font:face/size/style", "fg:colour", "bg:colour", "pen:", "brush:".
inline std::string qdf_layout_listing(const Rendition& page, bool state = false)
{
    std::string out;
    for (int i = 0; i < page.count; ++i) {
        const Artifact* a = page.at(i);
        std::string item;
        switch (a->kind) {
        case ARTIFACT_TEXT:
        case ARTIFACT_JUSTIFIED_TEXT:
            item = "T" + qdf_layout_rect(a->rect) + "'" + qdf_listing_text(a->text) + "'";
            break;
        case ARTIFACT_RECT:
            item = "B" + qdf_layout_rect(a->rect);
            break;
        case ARTIFACT_RECT_OUTLINE:
            item = "O" + qdf_layout_rect(a->rect);
            break;
        case ARTIFACT_LINE:
            item = "L" + qdf_layout_rect(a->rect);
            break;
        case ARTIFACT_ELLIPSE_OUTLINE:
            item = "E" + qdf_layout_rect(a->rect);
            break;
        case ARTIFACT_ELLIPSE:
            item = "D" + qdf_layout_rect(a->rect);
            break;
        case ARTIFACT_BITMAP:
            item = "P" + qdf_layout_rect(a->rect);
            break;
        case ARTIFACT_BULLET:
            item = "*" + qdf_layout_rect(a->rect);
            break;
        // A colour fill is listed as "F(...)".
        case ARTIFACT_COLOUR_FILL:
            item = "F" + qdf_layout_rect(a->rect);
            break;
        case ARTIFACT_LINE_BREAK:
            item = "|";
            break;
        case ARTIFACT_TAB:
            item = ">";
            break;
        case ARTIFACT_MARK_ON:
            item = "{";
            break;
        case ARTIFACT_MARK_OFF:
            item = "}";
            break;
        // Other kinds leave the item empty and are dropped below, so without state a change of
        // font or colour leaves no trace in the listing.
        default:
            break;
        }
        if (state) {
            char buf[96];
            // The kinds handled here are ones the first switch leaves empty, so no drawn item is
            // overwritten.
            switch (a->kind) {
            case ARTIFACT_FONT:
                // A face name too long for the buffer is cut off by snprintf, and a missing one is
                // listed as empty.
                std::snprintf(buf, sizeof buf, "font:%s/%g/%u", a->text.data ? a->text.data : "", a->size, a->style);
                item = buf;
                break;
            case ARTIFACT_TEXT_COLOUR:
                std::snprintf(buf, sizeof buf, "fg:%06X", static_cast<unsigned>(a->value));
                item = buf;
                break;
            case ARTIFACT_BACKGROUND_COLOUR:
                // Unlike the text colour, this is not padded to six digits: black reads "bg:0",
                // not "bg:000000".
                std::snprintf(buf, sizeof buf, "bg:%X", static_cast<unsigned>(a->value));
                item = buf;
                break;
            case ARTIFACT_PEN:
                std::snprintf(buf, sizeof buf, "pen:%d/%06X/%d", a->pen_style, static_cast<unsigned>(a->value),
                              a->pen_width);
                item = buf;
                break;
            case ARTIFACT_BRUSH:
                std::snprintf(buf, sizeof buf, "brush:%d/%06X", a->brush_kind, static_cast<unsigned>(a->brush_colour));
                item = buf;
                break;
            default:
                break;
            }
        }
        if (item.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += item;
    }
    return out;
}

// A document compiled from source and laid out at a width.
struct QDFLaidOut : QDFCompiled {
    explicit QDFLaidOut(const std::string& source, int width = 400) : QDFCompiled(source)
    {
        // The base class has already compiled the source by now, so the width takes effect with
        // the next layout().
        doc.layout_width = width;
    }
    bool layout(int topic = 0, bool printing = false) { return doc.topic_layout(topic, printing); }
    std::string listing(int topic = 0, bool state = false) const
    {
        return qdf_layout_listing(doc.topics.at(topic)->page, state);
    }
    // Gives null for a variable that is not set; the pointer leads into the document's own table.
    const Var* var(const char* name) const
    {
        String key;
        key.set(name, static_cast<int>(std::strlen(name)));
        return doc.variables.find_value(key);
    }
    int64_t num(const char* name) const
    {
        const Var* v = var(name);
        // INT64_MIN stands for a variable that is not set, which keeps it apart from one set to 0.
        return v ? v->as_int64() : INT64_MIN;
    }
    std::string error() const { return qdf_listing_text(doc.last_error_text); }
};

} // namespace kx
