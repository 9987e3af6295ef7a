#pragma once
// Fonts of the framework: how a font is described (FontDescriptor), one
// realised font with the measurements that layout, text output and the
// controls rely on (FontData), and the arithmetic of text widths: advance
// widths, ABC overhangs, kerning pairs and UTF-16 surrogate pairs.
//
// A FontData lives in a font cache of a device context (kx_device_context.h,
// font_push) and holds one use of a GDI font of the process-wide font cache
// (system/gdi/kx_font_cache.h). Its metrics are read from the platform once;
// after that every 8-bit width is a table look-up, and a UTF-16 unit of 128
// or more, or a surrogate pair, is measured once and remembered.
//
// Text that needs shaping (joining scripts such as Arabic, Indic clusters,
// right-to-left runs, combining marks, emoji sequences) cannot be measured
// as a sum of characters: its UTF-16 widths are asked of the platform's
// extent call, which shapes the text exactly as drawing does, so that a
// measured width is the width drawn. Everything else keeps the tables.
//
// The seam FontSource lets the tests of the layers above put fixed metrics
// in place of real fonts; without one installed the device context realises
// fonts itself.
//
// Everything here belongs to the GUI thread.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>

namespace kx {

class DeviceContext;
struct FontResource;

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

// Font sizes that can be asked for through the constructor: points.
constexpr double FONT_SIZE_MIN = 2.0;
constexpr double FONT_SIZE_MAX = 200.0;

// A font as the caller asks for it.
struct FontDescriptor {
    String face;          // compared without regard to case; empty: the system's choice
    double size = 10.0;   // points
    uint32_t style = 0;   // FONT_* flags
    uint32_t charset = 1; // GDI character set; 1 DEFAULT_CHARSET
    int32_t orientation = 0; // tenths of a degree
    int32_t escapement = 0;  // tenths of a degree

    FontDescriptor() = default;
    // The face (null: none), the style, the size kept within 2..200
    // points; character set 1, no turn.
    FontDescriptor(const char* face_name, uint32_t style_flags, double points);

    // "Arial" at the size as given (not clamped), plain; the character set
    // and the turn stay.
    void arial_set(double points);

    // The face is compared without regard to ASCII case, the size as a
    // double, every other field exactly.
    bool operator==(const FontDescriptor& other) const;
    bool operator!=(const FontDescriptor& other) const { return !(*this == other); }

    // A rotation in the style overrides the fields: 2700 for 0x1000, 1800
    // for 0x2000, 900 for 0x3000.
    int32_t escapement_get() const;
    int32_t orientation_get() const;
    // A rotation of 90 or 270 degrees: text runs down or up the page.
    bool is_vertical() const;
    // JUSTIFY_LEFT, JUSTIFY_CENTRE or JUSTIFY_RIGHT from the style bits.
    int justification_get() const;
    // Centre and right set their bit; any other code clears both (left).
    void justification_set(int code);
    // 900 with FONT_HEAVY, else 700 with FONT_BOLD, else 400.
    int32_t weight_get() const;

    // The font cache's key: "%s~%.2f~%d%c%d" of the face, the size, the
    // style ORed with the extra flags, 'A' + the font quality and the
    // character set ("Arial~10.00~1D1"). Keys are compared byte for byte,
    // so faces that differ in case are two entries.
    void key_text(String& out, int quality, uint32_t extra) const;

    // The control font of the settings (face, style, size within 2..200
    // points, character set; a negative one gives 1). Orientation and
    // escapement are left as they were. (kx_units.cpp)
    static void control_default_fill(FontDescriptor& d);
    // The menu font: its face, the menu font size x factor within 2..200
    // points, the control font's style. Character set, orientation and
    // escapement are left as they were. (kx_units.cpp)
    static void menu_default_fill(FontDescriptor& d, double factor);
};

// The space before a character's ink (a), the ink (b) and the space after
// it (c), in device pixels; a + b + c is its advance.
struct AbcWidths {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};

// Whether any of the first n units (n cut at the terminating zero) needs
// the shaping of its neighbours to be measured: a joining or complex
// script, a right-to-left one, a combining mark, a joiner, a direction mark
// or a variation selector, an emoji modifier or flag letter.
bool text_needs_shaping(const char16_t* text, int n);

// One realised font on one kind of device, with its measurements in device
// pixels of the device context it was pushed on. It is made only inside a
// font cache and dies there: copying one ends the program, since a cache
// entry owns a use of its GDI font.
class FontData {
public:
    FontDescriptor descriptor;
    FontResource* resource = nullptr; // one use of the GDI font, or none
    bool loaded = false;       // the measurements were read (also when that failed)
    // The device factor the font was made for: a cache entry found on a
    // device whose factor has since changed (the desktop's DPI changed while
    // the program runs) is made again at the new size.
    double factor = 0.0;
    int fixed_width = 0;       // every advance of a fixed-pitch font; 0 proportional
    int max_char_width = 0;
    int average_char_width = 1;
    int height = 0;            // the text metrics' height: the font's line height
    int internal_leading = 0;
    int external_leading = 0;
    int descent = 0;
    int ascent = 0;
    AbcWidths abc[256];        // by the 8-bit code
    int advance[256] = {};     // a + b + c by the 8-bit code
    // (first unit << 16 | second unit) -> the adjustment; only non-zero ones.
    // Read from the font the first time a pair is asked for (kerning_get and
    // the widths that add pairs), not when the metrics are loaded: finding a
    // font's pairs costs more than the rest of its metrics together, and many
    // fonts are pushed without ever measuring a pair.
    mutable HashTable<int, unsigned> kerning;
    // The pairs are still to be read from the resource's font.
    mutable bool kerning_pending = false;
    // Code point (a unit of 128 or more, or a supplementary code point) ->
    // its measured width. Rebuilt only beyond four entries per chain.
    HashTable<int, int> wide_widths;

    FontData();
    ~FontData();
    FontData(const FontData&);
    FontData& operator=(const FontData&);

    // Reads the measurements from the font selected in hdc, once.
    void metrics_load(HDC hdc);

    // Codes below 128 from the table; others measured once on hdc.
    AbcWidths abc_widths_get(char16_t code, HDC hdc);
    // A surrogate pair measured once as one character; anything else as
    // the high unit alone.
    AbcWidths abc_widths_pair_get(char16_t high, char16_t low, HDC hdc);
    int char_advance_get(char16_t code, HDC hdc);
    // 0 when the pair has no entry. Reads the font's pairs when they are
    // still pending.
    int kerning_get(uint32_t first, uint32_t second) const;
    // Reads the font's pairs now when they are still pending.
    void kerning_ensure() const;

    // The advance width of the first n units (n cut at the terminating
    // zero); n < 1 gives 0. The 8-bit form never calls the platform.
    int text_width(const char* text, int n) const;
    // UTF-16: a surrogate pair counts as one character; text that needs
    // shaping is measured by the platform on hdc.
    int text_width_w(const char16_t* text, int n, HDC hdc);
    // The advance width widened by a negative A of the first character and
    // a negative C of the last.
    int ink_width(const char* text, int n) const;
    int ink_width_w(const char16_t* text, int n, HDC hdc);
    // The largest ink width of the lines (runs between CR and LF; empty
    // lines skipped); 0 for an empty text.
    int widest_line(const char* text) const;
    int widest_line_w(const char16_t* text, int n, HDC hdc);
    // One width per unit for text output, and the total. Each is A + B,
    // plus C unless it is the last character and C < 1, plus the kerning
    // with the next; *overhang is -A of the first when that is negative.
    // widths holds n entries.
    int advances(const char* text, int n, int* widths, int* overhang) const;
    // A surrogate pair gets its width on the high unit and 0 on the low one,
    // no kerning after it; text that needs shaping gets the platform's own
    // per-unit advances, so that drawing with them draws what it measured.
    int advances_w(const char16_t* text, int n, int* widths, int* overhang, HDC hdc);
    // The advance of each byte (no kerning) into the list, emptied first;
    // KX_ALL measures to the zero. Answers the sum.
    int widths_list(Vector<int>& list, const char* text, int n) const;
    // widths_list, then target - sum spread over the entries in list order.
    int widths_list_justified(Vector<int>& list, int target, const char* text, int n) const;

    // (average width + the advances of "Dacenrst") x 0.111111.
    float typical_width() const;
    // The stored maximum width, else worked out once and stored.
    int max_width_get();
    // Internal leading / 3, toward zero.
    int leading_third() const { return internal_leading / 3; }
    int line_height() const { return height; }

    // The measurements, the loaded mark and both tables cleared, and the
    // font's use given back.
    void reset();
    // Gives the font's use back (font_cache_touch) and forgets it.
    void release();
    void resource_set(FontResource* r);
    void descriptor_set(const FontDescriptor& d) { descriptor = d; }

private:
    // Every advance and ABC entry the average width (a fixed-pitch font, or
    // one whose widths could not be read).
    void fill_fixed();
    int wide_width(uint32_t code_point, HDC hdc, const char16_t* units, int count);
    int ink_of(int width, const AbcWidths& first, const AbcWidths& last) const;
    // Fills the kerning table from the font selected in hdc.
    void kerning_read(HDC hdc) const;
};

// A font cache: key text -> FontData, most recently used at the tail.
using FontCache = HashTable<FontData, String>;

// The layers above test with fixed metrics through this seam.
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

// Installs a stand-in source (null: none, and device contexts realise
// fonts themselves) and answers the one it replaces. GUI thread.
FontSource* font_source_set(FontSource* source);
FontSource* font_source_get();

} // namespace kx
