#pragma once
// Surface: how an area of the interface is painted. A solid colour or one
// of thirteen gradient layouts over up to four colours, optionally with an
// image (stretched, centred or tiled) taken from a stock texture or an image
// file, sized, offset and brightened. Every skin element, the window
// background, the skinned controls and the surface editor hold Surfaces;
// the fill painters paint them.
//
// A skin keeps each element's Surface as one line of text (the value of
// the element's key in the skin file's "Colors" section):
//
//   207,214,223                                       a solid colour
//   50,114,210;ctype=4;color2='50,114,210';color3='96,146,220'
//
// that is the first colour as red, green and blue, then name=value pairs
// separated by ";", colours and file names in single quotes. The writer
// puts the keys in a fixed order and leaves out what does not apply; the
// parser reads each key only where it applies (kx_surface_text.cpp).
//
// Skin files are exchanged between users, so the text is outside input: a
// value that is no number of its field's kind, or one outside its range,
// leaves that field at its default; unknown keys are passed over; a text
// that breaks off keeps the pairs read before the break. The image file a
// surface names is resolved and read under the rules of kx_skin_image.h.

#include "core/containers/kx_holders.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "core/values/kx_geometry.h"
#include "window/kx_icon.h"

#include <cstdint>

namespace kx {

// Colour types, by the surface editor's names.
enum : int32_t {
    SURFACE_SOLID = 0,                  // "Solid color": colour 1
    SURFACE_HORIZONTAL = 1,             // "Horizontal gradient": 1 left, 2 right
    SURFACE_VERTICAL = 2,               // "Vertical gradient": 1 top, 2 bottom
    SURFACE_CORNER = 3,                 // "Corner gradient": 1 to 4
    SURFACE_DOUBLE_HORIZONTAL = 4,      // "Double horizontal gradient": 1, 2 middle, 3
    SURFACE_DOUBLE_VERTICAL = 5,        // "Double vertical gradient"
    SURFACE_TRIPLE_HORIZONTAL = 6,      // "Triple horizontal gradient": 1 to 4
    SURFACE_TRIPLE_VERTICAL = 7,        // "Triple vertical gradient"
    SURFACE_SPLIT_HORIZONTAL = 8,       // "Split horizontal gradient"
    SURFACE_SPLIT_VERTICAL = 9,         // "Split vertical gradient"
    SURFACE_CENTER = 10,                // "Center gradient": 1, 2
    SURFACE_EDGE = 11,                  // "Edge gradient": 1 to 4
    SURFACE_SLOPE_DOWN = 12,            // "Slope down gradient": 1, 2 middle, 3
    SURFACE_SLOPE_UP = 13,              // "Slope up gradient"
};

// Image types.
enum : int32_t {
    SURFACE_IMAGE_NONE = 0,
    SURFACE_IMAGE_STRETCH = 1,
    SURFACE_IMAGE_CENTER = 2,
    SURFACE_IMAGE_TILE = 3,
};

// A width or height that is not set: the image's own.
constexpr int32_t SURFACE_SIZE_UNSET = INT32_MIN;

class Surface {
public:
    int32_t colour_type = SURFACE_SOLID;      // a code outside 0..13 paints as solid
    int32_t image_type = SURFACE_IMAGE_NONE;
    Color colour1;
    Color colour2;
    Color colour3;
    Color colour4;
    // Pixels when positive; -p is p percent of the painted area's side;
    // SURFACE_SIZE_UNSET the image's own.
    int32_t width = SURFACE_SIZE_UNSET;
    int32_t height = SURFACE_SIZE_UNSET;
    // Tile offsets; the delta shifts each further row of tiles.
    int32_t offset_x = 0;
    int32_t offset_y = 0;
    int32_t offset_d = 0;
    RDynamo<Icon> image;                      // empty unless loaded or lent
    String image_file;                        // empty for none
    int32_t stock_texture = -1;               // -1 for none
    double brightness = 1.0;                  // above 1.0 brighter
    float width_factor = 1.0f;
    float height_factor = 1.0f;
    // When set, the image's side is its own times the factor.
    bool width_factor_given = false;
    bool height_factor_given = false;

    // An empty image holder that will own what it gets, then reset.
    Surface();
    Surface(const Surface& other) { assign(other); }
    Surface& operator=(const Surface& other)
    {
        assign(other);
        return *this;
    }

    // Every field to its default; the image holder is left as it is.
    void reset();
    // Every field; an owned image is copied into a new owned Icon, a
    // borrowed one borrowed too.
    void assign(const Surface& other);

    // The channel-wise average of the colours the type paints with: types
    // 1, 2, 10 (c1, c2); 3, 8, 9, 11 (c1 .. c4); 4, 5, 12, 13 (c1, c2, c2,
    // c3); 6, 7 (c1, c2, c2, c3, c3, c4); any other c1.
    Color average_colour() const;
    // The type paints with a third (types 3-9, 11-13) or a fourth colour
    // (3, 6-9, 11).
    bool uses_colour3() const;
    bool uses_colour4() const;
    // Solid, no image, and colour 1 is the colour.
    bool is_plain_colour(Color colour) const;
    // The average colour of the held picture (its visible pixels); 0xFFFFFFFF
    // without one.
    Color image_average_colour() const;

    // The held image dropped (deleted when owned); image_new then holds a
    // new empty owned Icon for the caller to fill.
    void image_new();
    void image_clear();
    // Refers to a shared Icon without owning it.
    void image_borrow(Icon* icon);
    // The picture copied into an Icon of the surface's own; a null picture
    // or one less than a pixel wide drops the image.
    void image_set(const DIB* picture);
    // image_set with the other's picture; nothing when other is this.
    void image_copy(const Surface& other);

    // The size at which the image is drawn in an area of the given size.
    // Percentages are reckoned in 64 bits and kept within the int range.
    Size image_size(Size area) const;

    // Colour type solid, no image, colour 1; nothing else changes.
    void solid_set(Color colour);
    // Triple vertical gradient of the four colours, no image.
    void gradient4_set(Color c1, Color c2, Color c3, Color c4);
    // reset, and the image dropped.
    void clear();
    // clear, keeping colour 1.
    void reset_keep_color();

    // --- Skin element text: kx_surface_text.cpp ---

    // Fills the surface from an element text, read from the start of the
    // stream. The image holder is left as it is.
    void text_parse(MemoryStream& reader);
    void text_parse(const String& text);
    // Appends the element text (out is not cleared first).
    void text_write(String& out) const;
};

} // namespace kx
