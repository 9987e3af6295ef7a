#include "draw/kx_surface.h"

#include "core/numbers/kx_numeric.h"

#include <climits>
#include <cstdlib>

namespace kx {

namespace {

// A percentage of a side: the integer quotient of percent x side by -100,
// reckoned in 64 bits (skin files are outside input, and their numbers may
// be anything) and kept within the int range.
int32_t percent_of(int32_t negative_percent, int32_t side)
{
    const int64_t v = static_cast<int64_t>(negative_percent) * side / -100;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN + 1)
        return INT32_MIN + 1;
    return static_cast<int32_t>(v);
}

// A side scaled by a factor in single precision, rounded half away from
// zero and kept within the int range.
int32_t scaled_side(int32_t side, float factor)
{
    const float v = static_cast<float>(side) * factor;
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return v > 0 ? INT32_MAX : INT32_MIN + 1;
    return round_float(v);
}

} // namespace

Surface::Surface() { reset(); }

void Surface::reset()
{
    colour_type = SURFACE_SOLID;
    image_type = SURFACE_IMAGE_NONE;
    colour1 = colour2 = colour3 = colour4 = Color(0u);
    width = SURFACE_SIZE_UNSET;
    height = SURFACE_SIZE_UNSET;
    offset_x = offset_y = offset_d = 0;
    image_file.free();
    stock_texture = -1;
    brightness = 1.0;
    width_factor = 1.0f;
    height_factor = 1.0f;
    width_factor_given = false;
    height_factor_given = false;
}

void Surface::assign(const Surface& other)
{
    if (&other == this)
        return;
    colour_type = other.colour_type;
    image_type = other.image_type;
    colour1 = other.colour1;
    colour2 = other.colour2;
    colour3 = other.colour3;
    colour4 = other.colour4;
    width = other.width;
    height = other.height;
    offset_x = other.offset_x;
    offset_y = other.offset_y;
    offset_d = other.offset_d;
    image.assign(other.image);
    image_file.assign(other.image_file);
    stock_texture = other.stock_texture;
    brightness = other.brightness;
    width_factor = other.width_factor;
    height_factor = other.height_factor;
    width_factor_given = other.width_factor_given;
    height_factor_given = other.height_factor_given;
}

Color Surface::average_colour() const
{
    switch (colour_type) {
    case SURFACE_HORIZONTAL:
    case SURFACE_VERTICAL:
    case SURFACE_CENTER: {
        const Color list[] = {colour1, colour2};
        return Color(list, 2);
    }
    case SURFACE_CORNER:
    case SURFACE_SPLIT_HORIZONTAL:
    case SURFACE_SPLIT_VERTICAL:
    case SURFACE_EDGE: {
        const Color list[] = {colour1, colour2, colour3, colour4};
        return Color(list, 4);
    }
    case SURFACE_DOUBLE_HORIZONTAL:
    case SURFACE_DOUBLE_VERTICAL:
    case SURFACE_SLOPE_DOWN:
    case SURFACE_SLOPE_UP: {
        // The middle colour spans twice the room of the ends.
        const Color list[] = {colour1, colour2, colour2, colour3};
        return Color(list, 4);
    }
    case SURFACE_TRIPLE_HORIZONTAL:
    case SURFACE_TRIPLE_VERTICAL: {
        const Color list[] = {colour1, colour2, colour2, colour3, colour3, colour4};
        return Color(list, 6);
    }
    default:
        return colour1;
    }
}

bool Surface::uses_colour3() const
{
    return (colour_type >= SURFACE_CORNER && colour_type <= SURFACE_SPLIT_VERTICAL) ||
           (colour_type >= SURFACE_EDGE && colour_type <= SURFACE_SLOPE_UP);
}

bool Surface::uses_colour4() const
{
    return colour_type == SURFACE_CORNER ||
           (colour_type >= SURFACE_TRIPLE_HORIZONTAL && colour_type <= SURFACE_SPLIT_VERTICAL) ||
           colour_type == SURFACE_EDGE;
}

bool Surface::is_plain_colour(Color colour) const
{
    return colour_type == SURFACE_SOLID && image_type == SURFACE_IMAGE_NONE && colour1 == colour;
}

// The pictures' average colour is measured by the picture layer; until it
// is, a held picture has no known average.
Color Surface::image_average_colour() const
{
    Icon* icon = image.pointer;
    if (!icon || icon->is_empty())
        return Color(COLOR_NONE);
    uint32_t average = 0;
    icon->picture.average_colour(average);
    return Color(average & 0xFFFFFF);
}

void Surface::image_new()
{
    image.reset();
    image.create(nullptr);
}

void Surface::image_clear() { image.reset(); }

void Surface::image_borrow(Icon* icon) { image.borrow(icon); }

void Surface::image_set(const DIB* picture)
{
    if (!picture || picture->width() < 1) {
        image.reset();
        return;
    }
    // The copy is made first: the picture may be the one held now.
    Icon* own = new Icon();
    own->dib_assign(*picture);
    image.reset();
    image.pointer = own;
    image.owns = true;
}

void Surface::image_copy(const Surface& other)
{
    if (&other == this)
        return;
    image_set(other.image.pointer ? &other.image.pointer->picture : nullptr);
}

Size Surface::image_size(Size area) const
{
    int32_t w = width;
    int32_t h = height;
    if (w < 0 && w != SURFACE_SIZE_UNSET)
        w = percent_of(w, area.width);
    if (h < 0 && h != SURFACE_SIZE_UNSET)
        h = percent_of(h, area.height);
    const Icon* icon = image.pointer;
    if (!icon)
        return Size(w, h);
    const int32_t iw = icon->picture.width();
    // A picture stored top-down has a negative height; its side is the
    // same either way.
    const int32_t ih = std::abs(icon->picture.height());
    if (width_factor_given)
        w = scaled_side(iw, width_factor);
    else if (w == SURFACE_SIZE_UNSET)
        w = iw;
    if (height_factor_given)
        h = scaled_side(ih, height_factor);
    else if (h == SURFACE_SIZE_UNSET)
        h = ih;
    return Size(w, h);
}

void Surface::solid_set(Color colour)
{
    colour_type = SURFACE_SOLID;
    image_type = SURFACE_IMAGE_NONE;
    colour1 = colour;
}

void Surface::gradient4_set(Color c1, Color c2, Color c3, Color c4)
{
    colour_type = SURFACE_TRIPLE_VERTICAL;
    image_type = SURFACE_IMAGE_NONE;
    colour1 = c1;
    colour2 = c2;
    colour3 = c3;
    colour4 = c4;
}

void Surface::clear()
{
    reset();
    image.reset();
}

void Surface::reset_keep_color()
{
    const Color keep = colour1;
    clear();
    colour1 = keep;
}

} // namespace kx
