#pragma once
// What the device context, the interface units and the text layout know of
// fonts: the description of a font (FontDescriptor), one realised font's
// measurements (FontData), and the seam through which a font is realised
// and selected on a device context (FontSource).
//
// Realising fonts is the font layer's work: it makes the GDI font for the
// device context, measures it once, keeps it in the device context's font
// cache and selects it. Until the font layer installs its source, no font
// can be selected: DeviceContext::font_push answers null, so every font
// height reads -1 and every text width 0. Tests install a source of fixed
// metrics.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class DeviceContext;

// Style flags of a FontDescriptor.
constexpr uint32_t FONT_BOLD = 0x0001;
constexpr uint32_t FONT_ITALIC = 0x0002;
constexpr uint32_t FONT_UNDERLINE = 0x0004;
constexpr uint32_t FONT_STRIKE_OUT = 0x0010;
constexpr uint32_t FONT_HEAVY = 0x0020;
constexpr uint32_t FONT_NO_KERNING = 0x0040;
// Not a property of the font: set in the cache key of a font made for a
// device context that draws through an anisotropic mapping.
constexpr uint32_t FONT_ANISOTROPIC = 0x0080;
// The justification of text laid out in the font.
constexpr uint32_t FONT_CENTRED = 0x0100;
constexpr uint32_t FONT_RIGHT = 0x0200;
constexpr uint32_t FONT_JUSTIFICATION_MASK = 0x0300;
// Rotation: 0x1000 270 degrees, 0x2000 180, 0x3000 90.
constexpr uint32_t FONT_ROTATION_MASK = 0x3000;
constexpr uint32_t FONT_ROTATE_270 = 0x1000;
constexpr uint32_t FONT_ROTATE_180 = 0x2000;
constexpr uint32_t FONT_ROTATE_90 = 0x3000;

// The framework's justification codes (captions, menu bars, text layouts).
constexpr int JUSTIFY_LEFT = 96;
constexpr int JUSTIFY_CENTRE = 97;
constexpr int JUSTIFY_RIGHT = 98;

// A font as the caller asks for it.
struct FontDescriptor {
    String face;          // compared without regard to case; empty: the system's choice
    double size = 10.0;   // points
    uint32_t style = 0;   // FONT_* flags
    uint32_t charset = 1; // GDI character set; 1 DEFAULT_CHARSET
    int32_t orientation = 0; // tenths of a degree
    int32_t escapement = 0;  // tenths of a degree

    // The face is compared without regard to ASCII case, the size as a
    // double, every other field exactly.
    bool operator==(const FontDescriptor& other) const;
    bool operator!=(const FontDescriptor& other) const { return !(*this == other); }

    // A rotation of 90 or 270 degrees: text runs down or up the page.
    bool is_vertical() const;
    // JUSTIFY_LEFT, JUSTIFY_CENTRE or JUSTIFY_RIGHT from the style bits.
    int justification_get() const;
    // Centre and right set their bit; any other code clears both (left).
    void justification_set(int code);

    // The control font of the settings (face, style, size within 2..200
    // points, character set; a negative one gives 1). Orientation and
    // escapement are left as they were. (kx_units.cpp)
    static void control_default_fill(FontDescriptor& d);
    // The menu font: its face, the menu font size x factor within 2..200
    // points, the control font's style. Character set, orientation and
    // escapement are left as they were. (kx_units.cpp)
    static void menu_default_fill(FontDescriptor& d, double factor);
};

// One realised font on one kind of device, with the measurements the text
// layout reads (device pixels of the device context it was pushed on). It
// is made only inside a font cache and dies there: copying one ends the
// program, as a font cache entry owns its GDI font.
class FontData {
public:
    FontDescriptor descriptor;
    bool loaded = false;       // the measurements were read
    int fixed_width = 0;       // every advance of a fixed-pitch font; 0 proportional
    int max_char_width = 0;
    int average_char_width = 1;
    int height = 0;            // the text metrics' height
    int internal_leading = 0;
    int external_leading = 0;
    int descent = 0;
    int ascent = 0;

    FontData() = default;
    FontData(const FontData&);
    FontData& operator=(const FontData&);
};

// The font layer's side of DeviceContext::font_push and font_pop.
class FontSource {
public:
    virtual ~FontSource() = default;
    // Selects the font on the device context (pushing what it replaces on
    // the context's font stack) and answers its measurements, loaded when
    // asked; null, with nothing pushed, when it cannot be selected.
    virtual FontData* push(DeviceContext& dc, const FontDescriptor& font, bool metrics) = 0;
    // Selects again what the matching push replaced.
    virtual void pop(DeviceContext& dc) = 0;
};

// Installs the source (null: none, so no font can be selected) and
// answers the one it replaces. GUI thread.
FontSource* font_source_set(FontSource* source);
FontSource* font_source_get();

} // namespace kx
