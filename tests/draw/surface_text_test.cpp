// A skin element's text: what each text parses to, what each surface writes,
// round trips over every key, colour type and image type, and the texts of
// skins from elsewhere that are broken or hostile.

#include "draw/kx_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kx {
namespace {

std::string written(const Surface& s)
{
    String out;
    s.text_write(out);
    return out.data ? std::string(out.data, static_cast<size_t>(out.length)) : "";
}

Surface parsed(const char* text)
{
    Surface s;
    s.text_parse(String::from_cstr(text));
    return s;
}

void expect_same_fields(const Surface& a, const Surface& b)
{
    EXPECT_EQ(a.colour_type, b.colour_type);
    EXPECT_EQ(a.image_type, b.image_type);
    EXPECT_EQ(a.colour1, b.colour1);
    EXPECT_EQ(a.colour2, b.colour2);
    EXPECT_EQ(a.colour3, b.colour3);
    EXPECT_EQ(a.colour4, b.colour4);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.offset_x, b.offset_x);
    EXPECT_EQ(a.offset_y, b.offset_y);
    EXPECT_EQ(a.offset_d, b.offset_d);
    EXPECT_TRUE(a.image_file.equals(b.image_file)) << (a.image_file.data ? a.image_file.data : "") << " / "
                                                   << (b.image_file.data ? b.image_file.data : "");
    EXPECT_EQ(a.stock_texture, b.stock_texture);
    EXPECT_EQ(a.brightness, b.brightness);
    EXPECT_EQ(a.width_factor, b.width_factor);
    EXPECT_EQ(a.height_factor, b.height_factor);
    EXPECT_EQ(a.width_factor_given, b.width_factor_given);
    EXPECT_EQ(a.height_factor_given, b.height_factor_given);
}

TEST(SurfaceText, TextsOfTheDefaultSkinAndTheirFields)
{
    Surface s = parsed("207,214,223");
    EXPECT_EQ(s.colour_type, SURFACE_SOLID);
    EXPECT_EQ(s.colour1, Color(207, 214, 223));
    EXPECT_EQ(s.image_type, SURFACE_IMAGE_NONE);

    s = parsed("50,114,210;ctype=4;color2='50,114,210';color3='96,146,220'");
    EXPECT_EQ(s.colour_type, SURFACE_DOUBLE_HORIZONTAL);
    EXPECT_EQ(s.colour1, Color(50, 114, 210));
    EXPECT_EQ(s.colour2, Color(50, 114, 210));
    EXPECT_EQ(s.colour3, Color(96, 146, 220));

    s = parsed("218,226,236;ctype=9;color2='209,218,231';color3='201,212,227';color4='168,185,208'");
    EXPECT_EQ(s.colour_type, SURFACE_SPLIT_VERTICAL);
    EXPECT_EQ(s.colour4, Color(168, 185, 208));
}

// Each row: the text, then the fields that differ from a new surface.
TEST(SurfaceText, WhatEachKeyFills)
{
    struct Row {
        const char* note;
        const char* text;
        void (*check)(const Surface&);
    };
    const Row rows[] = {
        {"a colour alone", "10,20,30",
         [](const Surface& s) {
             EXPECT_EQ(s.colour1, Color(10, 20, 30));
             EXPECT_EQ(s.colour_type, 0);
         }},
        {"a colour and a separator without pairs", "10,20,30;",
         [](const Surface& s) {
             EXPECT_EQ(s.colour1, Color(10, 20, 30));
             EXPECT_EQ(s.image_type, 0);
         }},
        {"no leading digit: colour 1 through its key", "ctype=1;color1='1,2,3';color2='4,5,6'",
         [](const Surface& s) {
             EXPECT_EQ(s.colour_type, 1);
             EXPECT_EQ(s.colour1, Color(1, 2, 3));
             EXPECT_EQ(s.colour2, Color(4, 5, 6));
         }},
        {"type 4 uses three colours: colour 4 is not read", "1,2,3;ctype=4;color2='4,5,6';color3='7,8,9';color4='9,9,9'",
         [](const Surface& s) {
             EXPECT_EQ(s.colour3, Color(7, 8, 9));
             EXPECT_EQ(s.colour4, Color(0u));
         }},
        {"solid: colour 2 is not read", "1,2,3;color2='4,5,6'",
         [](const Surface& s) { EXPECT_EQ(s.colour2, Color(0u)); }},
        {"stretched: a width is not read", "1,2,3;itype=1;width=50",
         [](const Surface& s) {
             EXPECT_EQ(s.image_type, 1);
             EXPECT_EQ(s.width, SURFACE_SIZE_UNSET);
         }},
        {"centred: a width factor", "1,2,3;itype=2;widthf=0.5",
         [](const Surface& s) {
             EXPECT_EQ(s.width_factor, 0.5f);
             EXPECT_TRUE(s.width_factor_given);
             EXPECT_EQ(s.width, SURFACE_SIZE_UNSET);
         }},
        {"a factor wins over a size", "1,2,3;itype=2;width=40;widthf=2;heightf=0.25;height=9",
         [](const Surface& s) {
             EXPECT_EQ(s.width, SURFACE_SIZE_UNSET);
             EXPECT_EQ(s.height, SURFACE_SIZE_UNSET);
             EXPECT_EQ(s.width_factor, 2.0f);
             EXPECT_EQ(s.height_factor, 0.25f);
         }},
        {"sizes in pixels and percent", "1,2,3;itype=2;width=40;height=-25",
         [](const Surface& s) {
             EXPECT_EQ(s.width, 40);
             EXPECT_EQ(s.height, -25);
             EXPECT_FALSE(s.height_factor_given);
         }},
        {"tile offsets only for tiles", "1,2,3;itype=2;offsetx=5",
         [](const Surface& s) { EXPECT_EQ(s.offset_x, 0); }},
        {"a tiled image", "1,2,3;itype=3;offsetx=5;offsety=-6;offsetd=7;stock=12;bright=1.5",
         [](const Surface& s) {
             EXPECT_EQ(s.offset_x, 5);
             EXPECT_EQ(s.offset_y, -6);
             EXPECT_EQ(s.offset_d, 7);
             EXPECT_EQ(s.stock_texture, 12);
             EXPECT_EQ(s.brightness, 1.5);
         }},
        {"a stock texture above 0 hides the file name", "1,2,3;itype=3;stock=4;imagefile='wood.png'",
         [](const Surface& s) {
             EXPECT_EQ(s.stock_texture, 4);
             EXPECT_EQ(s.image_file.length, 0);
         }},
        {"stock 0 reads the file name as well", "1,2,3;itype=3;stock=0;imagefile='wood.png'",
         [](const Surface& s) {
             EXPECT_EQ(s.stock_texture, 0);
             EXPECT_TRUE(s.image_file.equals_cstr("wood.png"));
         }},
        {"without an image nothing after itype", "1,2,3;stock=4;bright=2;imagefile='x.png'",
         [](const Surface& s) {
             EXPECT_EQ(s.stock_texture, -1);
             EXPECT_EQ(s.brightness, 1.0);
             EXPECT_EQ(s.image_file.length, 0);
         }},
        {"unknown keys are passed over", "1,2,3;shine=9;ctype=2;color2='4,5,6';wobble='x'",
         [](const Surface& s) {
             EXPECT_EQ(s.colour_type, 2);
             EXPECT_EQ(s.colour2, Color(4, 5, 6));
         }},
        {"blanks inside a colour", "1, 2 ,3;ctype=1;color2=' 4 , 5 , 6 '",
         [](const Surface& s) {
             EXPECT_EQ(s.colour1, Color(1, 2, 3));
             EXPECT_EQ(s.colour2, Color(4, 5, 6));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        row.check(parsed(row.text));
    }
}

TEST(SurfaceText, WhatEachSurfaceWrites)
{
    struct Row {
        const char* note;
        void (*make)(Surface&);
        const char* text;
    };
    const Row rows[] = {
        {"a solid colour alone", [](Surface& s) { s.colour1 = Color(1, 2, 3); }, "1,2,3"},
        {"colours beyond the type's are left out",
         [](Surface& s) {
             s.colour_type = 4;
             s.colour1 = Color(1, 2, 3);
             s.colour2 = Color(4, 5, 6);
             s.colour3 = Color(7, 8, 9);
             s.colour4 = Color(9, 9, 9);
         },
         "1,2,3;ctype=4;color2='4,5,6';color3='7,8,9'"},
        {"four colours",
         [](Surface& s) {
             s.colour_type = 11;
             s.colour4 = Color(9, 9, 9);
         },
         "0,0,0;ctype=11;color2='0,0,0';color3='0,0,0';color4='9,9,9'"},
        {"a stretched image file: no sizes",
         [](Surface& s) {
             s.image_type = 1;
             s.width = 40;
             s.image_file = String::from_cstr("a.png");
         },
         "0,0,0;itype=1;imagefile='a.png'"},
        {"a tiled stock texture with everything",
         [](Surface& s) {
             s.image_type = 3;
             s.width_factor_given = true;
             s.width_factor = 0.5f;
             s.height = -50;
             s.offset_x = 3;
             s.offset_d = -2;
             s.stock_texture = 7;
             s.brightness = 1.25;
         },
         "0,0,0;itype=3;widthf=0.5;height=-50;offsetx=3;offsetd=-2;stock=7;bright=1.25"},
        {"a stock texture of 0 is written as stock=0",
         [](Surface& s) {
             s.image_type = 2;
             s.stock_texture = 0;
             s.image_file = String::from_cstr("ignored.png");
         },
         "0,0,0;itype=2;stock=0"},
        {"an image type without a file", [](Surface& s) { s.image_type = 2; }, "0,0,0;itype=2;imagefile=''"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Surface s;
        row.make(s);
        EXPECT_EQ(written(s), row.text);
    }
    // The writer appends.
    Surface s;
    String out = String::from_cstr("ButtonBackground=");
    s.text_write(out);
    EXPECT_TRUE(out.equals_cstr("ButtonBackground=0,0,0"));
}

// Writing a surface and reading the text back gives every written field.
TEST(SurfaceText, RoundTrips)
{
    const int32_t U = SURFACE_SIZE_UNSET;
    struct Row {
        const char* note;
        int32_t ctype, itype;
        int32_t width, height;
        bool wf;
        float wfactor;
        bool hf;
        float hfactor;
        int32_t ox, oy, od, stock;
        const char* file;
        double bright;
    };
    const Row rows[] = {
        {"solid", 0, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"horizontal", 1, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"vertical", 2, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"corner", 3, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"double horizontal", 4, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"double vertical", 5, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"triple horizontal", 6, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"triple vertical", 7, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"split horizontal", 8, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"split vertical", 9, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"center", 10, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"edge", 11, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"slope down", 12, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"slope up", 13, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"a type outside the table keeps its code", 77, 0, U, U, false, 1, false, 1, 0, 0, 0, -1, "", 1.0},
        {"stretched file", 2, 1, U, U, false, 1, false, 1, 0, 0, 0, -1, "textures\\sky.jpg", 0.75},
        {"centred, pixel sizes", 0, 2, 40, 30, false, 1, false, 1, 0, 0, 0, -1, "a.bmp", 1.0},
        {"centred, percentages", 0, 2, -50, -25, false, 1, false, 1, 0, 0, 0, 3, "", 1.0},
        {"centred, factors", 3, 2, U, U, true, 0.5f, true, 1.75f, 0, 0, 0, -1, "b.png", 2.0},
        {"tiled, offsets and stock", 6, 3, 16, U, false, 1, true, 0.5f, 5, -6, 7, 12, "", 0.5},
        {"tiled, stock 0", 0, 3, U, U, false, 1, false, 1, 0, 0, 0, 0, "", 1.0},
        {"a file name with a quote and a backslash", 0, 2, U, U, false, 1, false, 1, 0, 0, 0, -1,
         "it's \\here.png", 1.0},
        {"a file name with a semicolon and an equals sign", 0, 3, U, U, false, 1, false, 1, 0, 0, 0, -1,
         "a;b=c.png", 1.0},
        {"an image type outside the table", 0, 9, 10, 10, false, 1, false, 1, 0, 0, 0, -1, "x.png", 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Surface s;
        s.colour_type = row.ctype;
        s.image_type = row.itype;
        s.colour1 = Color(1, 2, 3);
        s.colour2 = Color(40, 50, 60);
        s.colour3 = Color(70, 80, 90);
        s.colour4 = Color(255, 254, 253);
        s.width = row.width;
        s.height = row.height;
        s.width_factor_given = row.wf;
        s.width_factor = row.wfactor;
        s.height_factor_given = row.hf;
        s.height_factor = row.hfactor;
        s.offset_x = row.ox;
        s.offset_y = row.oy;
        s.offset_d = row.od;
        s.stock_texture = row.stock;
        s.image_file = String::from_cstr(row.file);
        s.brightness = row.bright;
        const std::string text = written(s);
        SCOPED_TRACE(text);
        Surface back = parsed(text.c_str());
        // What the writer leaves out comes back at its default.
        Surface want = s;
        if (!s.uses_colour4())
            want.colour4 = Color(0u);
        if (!s.uses_colour3())
            want.colour3 = Color(0u);
        if (s.colour_type == 0)
            want.colour2 = Color(0u);
        if (s.image_type == 0 || s.image_type == 1) {
            want.width = want.height = U;
            want.width_factor_given = want.height_factor_given = false;
        }
        if (s.image_type == 0)
            want.stock_texture = -1;
        if (s.stock_texture > 0)
            want.image_file.free();
        expect_same_fields(back, want);
        // And writing what was read gives the same text.
        EXPECT_EQ(written(back), text);
    }
}

// Skin files come from other users: whatever their texts hold, a field that
// cannot be read keeps its default and nothing else suffers.
TEST(SurfaceText, BrokenTextsGiveTheFieldsTheirDefaults)
{
    struct Row {
        const char* note;
        const char* text;
        void (*check)(const Surface&);
    };
    const Row rows[] = {
        {"a width that is no number", "1,2,3;itype=2;width='wide';height=7",
         [](const Surface& s) {
             EXPECT_EQ(s.width, SURFACE_SIZE_UNSET);
             EXPECT_EQ(s.height, 7);
         }},
        {"a width past the 32-bit range", "1,2,3;itype=2;width=99999999999;height=-99999999999",
         [](const Surface& s) {
             EXPECT_EQ(s.width, SURFACE_SIZE_UNSET);
             EXPECT_EQ(s.height, SURFACE_SIZE_UNSET);
         }},
        {"a huge width factor", "1,2,3;itype=2;widthf=1" "000000000000000000000000000000000000000000000000000",
         [](const Surface& s) {
             EXPECT_FALSE(s.width_factor_given);
             EXPECT_EQ(s.width_factor, 1.0f);
         }},
        {"a colour type that is a flag", "1,2,3;ctype;color2='4,5,6'",
         [](const Surface& s) {
             EXPECT_EQ(s.colour_type, 0);
             EXPECT_EQ(s.colour1, Color(1, 2, 3));
         }},
        {"a quoted number is a number", "1,2,3;ctype='2';color2='4,5,6'",
         [](const Surface& s) {
             EXPECT_EQ(s.colour_type, 2);
             EXPECT_EQ(s.colour2, Color(4, 5, 6));
         }},
        {"a missing closing quote runs to the end", "1,2,3;ctype=1;color2='4,5,6",
         [](const Surface& s) { EXPECT_EQ(s.colour2, Color(4, 5, 6)); }},
        {"a colour that is no colour is left as it was", "1,2,3;ctype=1;color2='4,5'",
         [](const Surface& s) { EXPECT_EQ(s.colour2, Color(0u)); }},
        {"a colour channel above 255", "1,2,300;ctype=1;color2='4,5,6'",
         [](const Surface& s) {
             EXPECT_EQ(s.colour1, Color(0u));
             EXPECT_EQ(s.colour2, Color(4, 5, 6));
         }},
        {"the pairs before a fault are used", "1,2,3;ctype=2;color2='4,5,6' junk;itype=3",
         [](const Surface& s) {
             EXPECT_EQ(s.colour_type, 2);
             EXPECT_EQ(s.colour2, Color(4, 5, 6));
             EXPECT_EQ(s.image_type, 0);
         }},
        {"an equals sign without a value", "1,2,3;ctype=",
         [](const Surface& s) { EXPECT_EQ(s.colour_type, 0); }},
        {"a negative stock texture and a rational offset", "1,2,3;itype=3;stock=-9;offsetx=2.9;imagefile='f.png'",
         [](const Surface& s) {
             EXPECT_EQ(s.stock_texture, -9);
             EXPECT_EQ(s.offset_x, 2);
             EXPECT_TRUE(s.image_file.equals_cstr("f.png"));
         }},
        // Without a comma the colour reader takes up to six hexadecimal
        // digits as RRGGBB.
        {"digits and nothing else", "1234567890123",
         [](const Surface& s) { EXPECT_EQ(s.colour1, Color(0x12, 0x34, 0x56)); }},
        {"an empty text", "", [](const Surface& s) { EXPECT_EQ(s.colour1, Color(0u)); }},
        {"only separators", ";;;;", [](const Surface& s) { EXPECT_EQ(s.colour_type, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        row.check(parsed(row.text));
    }
}

TEST(SurfaceText, ParsingResetsTheFieldsButKeepsTheImage)
{
    Surface s;
    s.colour_type = 5;
    s.brightness = 3.0;
    s.image_file = String::from_cstr("old.png");
    DIB p;
    p.create(2, 2, 24);
    s.image_set(&p);
    s.text_parse(String::from_cstr("9,9,9"));
    EXPECT_EQ(s.colour_type, 0);
    EXPECT_EQ(s.brightness, 1.0);
    EXPECT_EQ(s.image_file.length, 0);
    EXPECT_NE(s.image.pointer, nullptr);
}

} // namespace
} // namespace kx
