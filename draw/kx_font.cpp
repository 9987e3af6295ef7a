#include "draw/kx_font.h"

#include "core/runtime/kx_fatal.h"

namespace kx {

namespace {

FontSource* g_font_source = nullptr;

// The framework assertion's line for a copied font cache entry.
constexpr int k_font_data_copy_line = 2355;

} // namespace

bool FontDescriptor::operator==(const FontDescriptor& other) const
{
    return face.equals_i(other.face) && size == other.size && style == other.style && charset == other.charset &&
           orientation == other.orientation && escapement == other.escapement;
}

bool FontDescriptor::is_vertical() const
{
    const uint32_t rotation = style & FONT_ROTATION_MASK;
    return rotation == FONT_ROTATE_270 || rotation == FONT_ROTATE_90;
}

int FontDescriptor::justification_get() const
{
    switch (style & FONT_JUSTIFICATION_MASK) {
    case FONT_CENTRED:
        return JUSTIFY_CENTRE;
    case FONT_RIGHT:
        return JUSTIFY_RIGHT;
    default:
        return JUSTIFY_LEFT;
    }
}

void FontDescriptor::justification_set(int code)
{
    style &= ~FONT_JUSTIFICATION_MASK;
    if (code == JUSTIFY_CENTRE)
        style |= FONT_CENTRED;
    else if (code == JUSTIFY_RIGHT)
        style |= FONT_RIGHT;
}

FontData::FontData(const FontData&) { internal_fatal_error("kx_window", k_font_data_copy_line); }

FontData& FontData::operator=(const FontData&) { internal_fatal_error("kx_window", k_font_data_copy_line); }

FontSource* font_source_set(FontSource* source)
{
    FontSource* previous = g_font_source;
    g_font_source = source;
    return previous;
}

FontSource* font_source_get() { return g_font_source; }

} // namespace kx
