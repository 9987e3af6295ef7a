// A Surface as the text of a skin element: the writer and the parser.
//
// Keys, in reading and writing order, each read only where it applies:
//
//   ctype            always                       colour type (0)
//   color1           read only: the writer puts colour 1 at the head
//   color2           colour type not 0
//   color3, color4   the colour type paints with them
//   itype            always; without it no later key is read
//   widthf / width   image type neither 0 nor 1: a factor of the image's
//   heightf / height own side, else a size in pixels or percent
//   offsetx, offsety, offsetd   tiled images
//   stock            image type not 0 (-1)
//   imagefile        image type not 0 and no stock texture above 0
//   bright           image type not 0 (1.0)
//
// The reader and the writer differ on purpose in one place: a file name is
// read when the stock texture is 0 or less, written only when it is below
// 0; a stock texture of 0 is written as stock=0.

#include "draw/kx_surface.h"

#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"

#include <cmath>

namespace kx {

namespace {

bool is_integer_tag(int32_t tag) { return tag >= VAR_BOOLEAN + 1 && tag <= VAR_UINT64; }

bool is_rational_tag(int32_t tag) { return tag == VAR_SMALL_RATIONAL || tag == VAR_RATIONAL; }

bool is_text_tag(int32_t tag) { return tag == VAR_STRING || tag == VAR_WIDE_STRING; }

// A text that is a decimal number and nothing else (blanks around it
// allowed): an optional sign, digits, an optional point and more digits.
bool text_number(const Var& v, double& out)
{
    const String s = v.as_string();
    const char* p = s.data ? s.data : "";
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    const char* end = p;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (digits == 0 || *p != 0 || p != s.data + s.length)
        return false;
    // Read as a bare number of the list is read, whatever the locale.
    String number;
    number.set(start, static_cast<int>(end - start));
    out = number.to_double();
    return std::isfinite(out);
}

// The value as a number: an integer or rational value, or a text that is a
// number. Anything else (a flag, a date, a text that is no number) is not
// one.
bool number_of(const Var& v, double& out)
{
    if (is_integer_tag(v.tag)) {
        out = static_cast<double>(v.tag == VAR_UINT64 ? static_cast<double>(v.as_uint64()) : v.as_int64());
        return true;
    }
    if (is_rational_tag(v.tag)) {
        out = v.as_double();
        return std::isfinite(out);
    }
    if (is_text_tag(v.tag))
        return text_number(v, out);
    return false;
}

// An integer field: a number within the 32-bit range, its fraction cut
// off; anything else leaves the field as it is.
bool read_int(const NameValueList& list, const char* key, int32_t& field)
{
    const Var* v = list.find(key);
    double d;
    if (!v || !number_of(*v, d))
        return false;
    d = std::trunc(d);
    if (d < -2147483648.0 || d > 2147483647.0)
        return false;
    field = static_cast<int32_t>(d);
    return true;
}

bool read_double(const NameValueList& list, const char* key, double& field)
{
    const Var* v = list.find(key);
    double d;
    if (!v || !number_of(*v, d))
        return false;
    field = d;
    return true;
}

// A float field: a number that a float holds (finite in single precision).
bool read_float(const NameValueList& list, const char* key, float& field)
{
    double d;
    if (!read_double(list, key, d))
        return false;
    const float f = static_cast<float>(d);
    if (!std::isfinite(f))
        return false;
    field = f;
    return true;
}

// A colour: the text form of the value as Color::parse reads it; a colour
// it rejects leaves the field as it is.
void read_colour(const NameValueList& list, const char* key, Color& field)
{
    const Var* v = list.find(key);
    if (!v)
        return;
    Color c;
    if (c.parse(v->as_string()))
        field = c;
}

bool read_text(const NameValueList& list, const char* key, String& field)
{
    const Var* v = list.find(key);
    if (!v || v->tag == VAR_NULL)
        return false;
    field = v->as_string();
    return true;
}

Var colour_var(Color c) { return Var(c.rgb_text()); }

} // namespace

void Surface::text_parse(MemoryStream& reader)
{
    reset();
    reader.seek_to(0);
    const String& text = reader.data;
    if (text.length > 0 && text.data[0] >= '0' && text.data[0] <= '9') {
        // The leading colour: Color::parse of the whole text reads the three
        // numbers it begins with.
        Color c;
        if (c.parse(text))
            colour1 = c;
        if (!reader.skip_past_semicolon())
            return;
    }
    NameValueList list;
    // Pairs read before a fault are used; the rest keep their defaults.
    list.parse(reader);

    int32_t ctype = 0;
    read_int(list, "ctype", ctype);
    colour_type = ctype;
    read_colour(list, "color1", colour1);
    if (colour_type != SURFACE_SOLID)
        read_colour(list, "color2", colour2);
    if (uses_colour3())
        read_colour(list, "color3", colour3);
    if (uses_colour4())
        read_colour(list, "color4", colour4);

    int32_t itype = 0;
    if (!read_int(list, "itype", itype))
        return;
    image_type = itype;
    if (image_type == SURFACE_IMAGE_NONE)
        return;
    if (image_type != SURFACE_IMAGE_STRETCH) {
        if (read_float(list, "widthf", width_factor)) {
            width_factor_given = true;
            width = SURFACE_SIZE_UNSET;
        } else {
            width_factor_given = false;
            read_int(list, "width", width);
        }
        if (read_float(list, "heightf", height_factor)) {
            height_factor_given = true;
            height = SURFACE_SIZE_UNSET;
        } else {
            height_factor_given = false;
            read_int(list, "height", height);
        }
    }
    if (image_type == SURFACE_IMAGE_TILE) {
        read_int(list, "offsetx", offset_x);
        read_int(list, "offsety", offset_y);
        read_int(list, "offsetd", offset_d);
    }
    read_int(list, "stock", stock_texture);
    if (stock_texture <= 0)
        read_text(list, "imagefile", image_file);
    read_double(list, "bright", brightness);
}

void Surface::text_parse(const String& text)
{
    MemoryStream reader;
    reader.data.assign(text);
    text_parse(reader);
}

void Surface::text_write(String& out) const
{
    const String head = colour1.rgb_text();
    out.append(head);
    if (colour_type == SURFACE_SOLID && image_type == SURFACE_IMAGE_NONE)
        return;
    NameValueList list;
    if (colour_type != SURFACE_SOLID) {
        list.set("ctype", Var(colour_type));
        list.set("color2", colour_var(colour2));
        if (uses_colour3())
            list.set("color3", colour_var(colour3));
        if (uses_colour4())
            list.set("color4", colour_var(colour4));
    }
    if (image_type != SURFACE_IMAGE_NONE) {
        list.set("itype", Var(image_type));
        if (image_type != SURFACE_IMAGE_STRETCH) {
            if (width_factor_given)
                list.set("widthf", Var(static_cast<double>(width_factor)));
            else if (width != SURFACE_SIZE_UNSET)
                list.set("width", Var(width));
            if (height_factor_given)
                list.set("heightf", Var(static_cast<double>(height_factor)));
            else if (height != SURFACE_SIZE_UNSET)
                list.set("height", Var(height));
        }
        if (image_type == SURFACE_IMAGE_TILE) {
            if (offset_x != 0)
                list.set("offsetx", Var(offset_x));
            if (offset_y != 0)
                list.set("offsety", Var(offset_y));
            if (offset_d != 0)
                list.set("offsetd", Var(offset_d));
        }
        if (stock_texture < 0)
            list.set("imagefile", Var(image_file));
        else
            list.set("stock", Var(stock_texture));
        if (brightness != 1.0)
            list.set("bright", Var(brightness));
    }
    list.to_text(out);
}

} // namespace kx
