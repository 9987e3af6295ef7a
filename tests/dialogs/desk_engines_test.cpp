// The desk tools' engines headless: the calculator driven by its commands
// and keys (results as python3 computes them), the unit factors against GNU
// units, the calendar's grids against python3's calendar for 1900-2100 and
// its day moves, the character map's cells against glibc iconv, and the
// Unicode map's lists, filter and favourites file.

#include "dialogs/kx_desk_engines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

// Column of the 1st (0 Sunday) of each month 1900-2100, from python3's calendar.
const char* const FIRST_COLUMNS =
    "1440250361462551361402503662402513614003513624025125035146240336146250351440250361462551361402503603"
    "5136240251146240351362250351462403361462503514513614025036624025136140035136240251146240351362361462"
    "5035144025036146255136140250366240251361401462403513622503514624033614625035144025036146256240251361"
    "4003513624025114624035136225035146240340250361462551361402503662402513614003513624025125035146240336"
    "1462503514402503614625513614025036035136240251146240351362250351462403361462503514513614025036624025"
    "1361400351362402511462403513623614625035144025036146255136140250366240251361401462403513622503514624"
    "0336146250351440250361462562402513614003513624025114624035136225035146240340250361462551361402503662"
    "4025136140035136240251250351462403361462503514402503614625513614025036035136240251146240351362250351"
    "4624033614625035145136140250366240251361400351362402511462403513623614625035144025036146255136140250"
    "3662402513614014624035136225035146240336146250351440250361462562402513614003513624025114624035136225"
    "0351462403402503614625513614025036624025136140035136240251250351462403361462503514402503614625513614"
    "0250360351362402511462403513622503514624033614625035145136140250366240251361400351362402511462403513"
    "6236146250351440250361462551361402503662402513614014624035136225035146240336146250351440250361462562"
    "4025136140035136240251146240351362250351462403402503614625513614025036624025136140035136240251250351"
    "4624033614625035144025036146255136140250360351362402511462403513622503514624033614625035145136140250"
    "3662402513614003513624025114624035136236146250351440250361462551361402503662402513614014624035136225"
    "0351462403361462503514402503614625624025136140035136240251146240351362250351462403402503614625513614"
    "0250366240251361400351362402512503514624033614625035144025036146255136140250360351362402511462403513"
    "6225035146240336146250351451361402503662402513614003513624025114624035136236146250351440250361462551"
    "3614025036624025136140146240351362250351462403361462503514402503614625624025136140035136240251146240"
    "3513622503514624034025036146255136140250366240251361400351362402512503514624033614625035144025036146"
    "2551361402503603513624025114624035136225035146240336146250351451361402503662402513614003513624025114"
    "6240351362361462503514402503614625513614025036624025136140146240351362250351462403361462503514402503"
    "6146256240251361400351362402511462403513622503514624034025036146255136140250366240251361400351362402"
    "511462403513";
// The last digit of each month's length, likewise.
const char* const MONTH_LENGTHS =
    "1810101101011810101101011810101101011810101101011910101101011810101101011810101101011810101101011910"
    "1011010118101011010118101011010118101011010119101011010118101011010118101011010118101011010119101011"
    "0101181010110101181010110101181010110101191010110101181010110101181010110101181010110101191010110101"
    "1810101101011810101101011810101101011910101101011810101101011810101101011810101101011910101101011810"
    "1011010118101011010118101011010119101011010118101011010118101011010118101011010119101011010118101011"
    "0101181010110101181010110101191010110101181010110101181010110101181010110101191010110101181010110101"
    "1810101101011810101101011910101101011810101101011810101101011810101101011910101101011810101101011810"
    "1011010118101011010119101011010118101011010118101011010118101011010119101011010118101011010118101011"
    "0101181010110101191010110101181010110101181010110101181010110101191010110101181010110101181010110101"
    "1810101101011910101101011810101101011810101101011810101101011910101101011810101101011810101101011810"
    "1011010119101011010118101011010118101011010118101011010119101011010118101011010118101011010118101011"
    "0101191010110101181010110101181010110101181010110101191010110101181010110101181010110101181010110101"
    "1910101101011810101101011810101101011810101101011910101101011810101101011810101101011810101101011910"
    "1011010118101011010118101011010118101011010119101011010118101011010118101011010118101011010119101011"
    "0101181010110101181010110101181010110101191010110101181010110101181010110101181010110101191010110101"
    "1810101101011810101101011810101101011910101101011810101101011810101101011810101101011910101101011810"
    "1011010118101011010118101011010119101011010118101011010118101011010118101011010119101011010118101011"
    "0101181010110101181010110101191010110101181010110101181010110101181010110101191010110101181010110101"
    "1810101101011810101101011910101101011810101101011810101101011810101101011910101101011810101101011810"
    "1011010118101011010119101011010118101011010118101011010118101011010119101011010118101011010118101011"
    "0101181010110101191010110101181010110101181010110101181010110101191010110101181010110101181010110101"
    "1810101101011910101101011810101101011810101101011810101101011910101101011810101101011810101101011810"
    "1011010119101011010118101011010118101011010118101011010119101011010118101011010118101011010118101011"
    "0101191010110101181010110101181010110101181010110101191010110101181010110101181010110101181010110101"
    "181010110101";
// Bytes 32-255 of CP1252 as glibc iconv decodes them (-1: none).
const int32_t CP1252_UNITS[224] = {
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    8364, -1, 8218, 402, 8222, 8230, 8224, 8225, 710, 8240, 352, 8249, 338, -1, 381, -1,
    -1, 8216, 8217, 8220, 8221, 8226, 8211, 8212, 732, 8482, 353, 8250, 339, -1, 382, 376,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};
// Bytes 32-255 of CP1251 as glibc iconv decodes them (-1: none).
const int32_t CP1251_UNITS[224] = {
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    1026, 1027, 8218, 1107, 8222, 8230, 8224, 8225, 8364, 8240, 1033, 8249, 1034, 1036, 1035, 1039,
    1106, 8216, 8217, 8220, 8221, 8226, 8211, 8212, -1, 8482, 1113, 8250, 1114, 1116, 1115, 1119,
    160, 1038, 1118, 1032, 164, 1168, 166, 167, 1025, 169, 1028, 171, 172, 173, 174, 1031,
    176, 177, 1030, 1110, 1169, 181, 182, 183, 1105, 8470, 1108, 187, 1112, 1029, 1109, 1111,
    1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055,
    1056, 1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071,
    1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1086, 1087,
    1088, 1089, 1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097, 1098, 1099, 1100, 1101, 1102, 1103,
};
// Bytes 32-255 of CP437 as glibc iconv decodes them (-1: none).
const int32_t CP437_UNITS[224] = {
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196, 197,
    201, 230, 198, 244, 246, 242, 251, 249, 255, 214, 220, 162, 163, 165, 8359, 402,
    225, 237, 243, 250, 241, 209, 170, 186, 191, 8976, 172, 189, 188, 161, 171, 187,
    9617, 9618, 9619, 9474, 9508, 9569, 9570, 9558, 9557, 9571, 9553, 9559, 9565, 9564, 9563, 9488,
    9492, 9524, 9516, 9500, 9472, 9532, 9566, 9567, 9562, 9556, 9577, 9574, 9568, 9552, 9580, 9575,
    9576, 9572, 9573, 9561, 9560, 9554, 9555, 9579, 9578, 9496, 9484, 9608, 9604, 9612, 9616, 9600,
    945, 223, 915, 960, 931, 963, 181, 964, 934, 920, 937, 948, 8734, 966, 949, 8745,
    8801, 177, 8805, 8804, 8992, 8993, 247, 8776, 176, 8729, 183, 8730, 8319, 178, 9632, 160,
};

// Runs a line of calculator input: digits and "." typed, "+-*/^" the
// operators, "=" equals, "()" the parentheses, "!" factorial, "r" square
// root, "i" inverse, "P" PI, "n" toggle sign, "C" clear, "E" CE, "b"
// backspace, "u" undo.
void run(CalculatorEngine& c, const std::string& keys)
{
    // Each character becomes one command id, either from the switch or from the engine's own key
    // table. An ASSERT that fails here leaves run only; the calling test goes on with the keys
    // entered so far and is marked as failed.
    for (const char k : keys) {
        int32_t id = 0;
        switch (k) {
        case '!': id = CALC_FACTORIAL; break;
        case 'r': id = CALC_SQRT; break;
        case 'i': id = CALC_INVERSE; break;
        case 'P': id = CALC_PI; break;
        case 'n': id = CALC_SIGN; break;
        case 'C': id = CALC_CLEAR; break;
        case 'E': id = CALC_CLEAR_ENTRY; break;
        case 'b': id = CALC_BACKSPACE; break;
        case 'u': id = CALC_UNDO; break;
        // Squares the shown operand: "4q" gives 16.
        case 'q': id = CALC_SQUARE; break;
        default: {
            int32_t mapped = 0;
            // Going through uint8_t keeps a char above 127 from being sign-extended into a huge
            // key code. The 0 means no modifier is held.
            ASSERT_TRUE(c.key(uint32_t(uint8_t(k)), 0, mapped)) << k;
            id = mapped;
        }
        }
        // The command must be accepted even where it only sounds: "1)" and "8/0=" expect a sound,
        // yet every command in them returns true.
        ASSERT_TRUE(c.command(id)) << k;
    }
}

// Operators apply by precedence, and equal ones from left to right: "2+3*4=" keeps the addition
// pending until 3*4 is done and gives 14, while "10-4-3=" gives 3. Value and display are checked
// apart because the display rounds: 21! keeps its full double but shows 5.109094217e+19.
TEST(CalculatorEngineTest, EdgeCasesAsPythonComputes)
{
    struct Case {
        const char* keys;
        double value;
        const char* display;
        // How often the engine has asked for the error sound during the whole line, not just at
        // the last key.
        int sounds;
        // Operations still waiting when the line ends. "9+Pu" leaves one, since Undo takes back
        // the constant but not the addition.
        size_t pending;
    } cases[] = {
        {"2+3*4=", 14, "14", 0, 0},
        {"2*3+4=", 10, "10", 0, 0},
        {"2^3^2=", 64, "64", 0, 0},            // left to right: (2**3)**2
        {"1+(2)*3=", 9, "9", 0, 0},            // ")" applies the + at once
        {"8/0=", 0, "0", 1, 0},                // the sound, the division dropped
        {"5+-", 5, "5", 0, 1},                 // one pending subtraction
        {"2*(3+4=", 7, "7", 0, 2},             // "=" stops at the parenthesis
        {"2*(3+4=)", 14, "14", 0, 0},
        {"P", 3.141592654, "3.141592654", 0, 0},
        {"5.7!", 120, "120", 0, 0},
        {"20!", 2432902008176640000.0, "2,432,902,008,176,640,000", 0, 0}, // exact
        {"21!", 51090942171709440000.0, "5.109094217e+19", 0, 0},           // past 64 bits
        {"25!", 15511210043330985984000000.0, "1.551121004e+25", 0, 0},
        {"170!", 7.257415615307994e306, "7.257415615e+306", 0, 0},
        {"171!", INFINITY, "Infinity", 0, 0},
        {"100000000000000*100000=", 1e19, "10,000,000,000,000,000,000", 0, 0},
        {"1nr", NAN, "Not a number", 0, 0},   // the root of -1
        {"0i", 0, "0", 1, 0},
        {"1234567.5", 1234567.5, "1,234,567.5", 0, 0},
        {"12.", 12, "12.", 0, 0},
        {"123b", 12, "12", 0, 0},
        {"7+3=E", 0, "0", 0, 0},
        {"1)", 1, "1", 1, 0},                  // ")" without "(" only sounds
        {"9+Pu", 9, "9", 0, 1},                // Undo takes the constant back
        {"3*(4+5)=", 27, "27", 0, 0},
        {"2+3*4^2=", 50, "50", 0, 0},
        {"10-4-3=", 3, "3", 0, 0},
        {"1/3*3=", 1, "1", 0, 0},
        {"1234567890123456", 123456789012345, "123,456,789,012,345", 0, 0}, // 15 places
        {"0.12345678901", 0.1234567890, "0.1234567890", 0, 0},           // 10 decimals
        {"5+3C", 0, "0", 0, 0},
        {"4q", 16, "16", 0, 0},
    };
    for (const Case& t : cases) {
        // A new engine for each row, so that pending operations, sounds and undo steps can't leak
        // into the next.
        CalculatorEngine c;
        run(c, t.keys);
        const double v = c.value_get();
        // NaN compares unequal to everything, itself included, so the equality check below would
        // fail even for the right result.
        if (std::isnan(t.value))
            EXPECT_TRUE(std::isnan(v)) << t.keys;
        else
            EXPECT_DOUBLE_EQ(v, t.value) << t.keys;
        EXPECT_EQ(c.display_text(), t.display) << t.keys;
        EXPECT_EQ(c.sounds, t.sounds) << t.keys;
        EXPECT_EQ(c.pending.size(), t.pending) << t.keys;
    }
}

// Below 2^64 in size a number is written out in full with separators; from 2^64 on it takes ten
// significant digits and an exponent. Thus 2^64 itself shows as 1.844674407e+19. The literal
// -9007199254740993 has no double of its own and rounds to ...992 before format sees it. A value
// too small for ten decimals shows as "0", without a minus sign.
TEST(CalculatorEngineTest, DisplaysForOutOfRangeNumbers)
{
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1e20, "1e+20"},
        {-1e20, "-1e+20"},
        {999999999999999.0, "999,999,999,999,999"},
        {1e15, "1,000,000,000,000,000"},
        {-9007199254740993.0, "-9,007,199,254,740,992"},
        {18446744073709549568.0, "18,446,744,073,709,549,568"}, // the last double below 2^64
        {18446744073709551616.0, "1.844674407e+19"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {NAN, "Not a number"},
        {-0.5, "-0.5"},
        {1e-12, "0"},
        {-1e-12, "0"},
    };
    for (const Case& t : cases)
        EXPECT_EQ(CalculatorEngine::format(t.v), t.text) << t.v;
}

// The copied text is the plain number, without the display's thousands separators, while paste
// accepts text that has them.
TEST(CalculatorEngineTest, CopyPasteAndState)
{
    CalculatorEngine c;
    c.value_set(1234567.5);
    EXPECT_EQ(c.copy_text(), "1234567.5");
    c.value_set(-1234.25);
    EXPECT_EQ(c.copy_text(), "-1234.25");
    // A trailing point that shows while typing ("12.") is not copied.
    run(c, "C12.");
    EXPECT_EQ(c.copy_text(), "12");
    c.paste("1,234.5");
    EXPECT_DOUBLE_EQ(c.value_get(), 1234.5);
    EXPECT_EQ(c.display_text(), "1,234.5");
    // Text without a number replaces the operand with 0; the 1234.5 pasted before doesn't survive.
    c.paste("no number");
    EXPECT_EQ(c.value_get(), 0);

    // "(" is refused while an operand shows; ")" while none is open.
    CalculatorEngine d;
    // A fresh engine shows 0, but that isn't an entered operand, so "(" is allowed. Typing 5
    // blocks it until an operator asks for the next operand.
    EXPECT_TRUE(d.paren_open_enabled());
    EXPECT_FALSE(d.paren_close_enabled());
    run(d, "5");
    EXPECT_FALSE(d.paren_open_enabled());
    run(d, "+(");
    EXPECT_TRUE(d.paren_close_enabled());

    // Keys with Ctrl are the display's copy, paste and undo; with Alt none.
    int32_t id = 0;
    // key only translates: it returns whether the key means anything and puts the command into id.
    // Nothing is carried out until the id is given to command.
    EXPECT_TRUE(d.key('c', 2, id));
    EXPECT_EQ(id, CALC_COPY);
    EXPECT_FALSE(d.key('5', 4, id));
    // Key codes beyond the character range are accepted as well, here one that stands for
    // multiplication; 13 is the Enter key's carriage return.
    EXPECT_TRUE(d.key(0x10000023, 0, id));
    EXPECT_EQ(id, CALC_MULTIPLY);
    EXPECT_TRUE(d.key(13, 0, id));
    EXPECT_EQ(id, CALC_EQUALS);
    // A key without a meaning is refused by the return value, so id must not be used after a false
    // result.
    EXPECT_FALSE(d.key('a', 0, id));
}

// The unit factors of GNU units (units -t "1 base" unit), per category.
TEST(UnitConvertTest, FactorsAgreeWithGnuUnits)
{
    // expected says how many of the unit make up one base unit of the category. In category 1 the
    // base is the meter, so Feet is 3.28 and Kilometers 0.001; in category 0 it is the square
    // kilometer, so Hectares is 100.
    struct Case {
        int category;
        const char* unit;
        double expected;
    } cases[] = {
        {0, "Acres", 247.105381467165},
        {0, "Square Miles", 0.386102158542446},
        {0, "Square Meters", 1000000},
        {0, "Square Feet", 10763910.4167097},
        {0, "Hectares", 100},
        {0, "Square Centimeters", 10000000000},
        {1, "Feet", 3.28083989501312},
        {1, "Inches", 39.3700787401575},
        {1, "Yards", 1.09361329833771},
        {1, "Miles", 0.000621371192237334},
        {1, "Kilometers", 0.001},
        {1, "Nautical Miles", 0.000539956803455724},
        {1, "Centimeters", 100},
        {1, "Millimeters", 1000},
        {2, "Pounds", 2.20462262184878},
        {2, "Grams", 1000},
        {2, "Ounces", 35.2739619495804},
        {2, "Stones", 0.15747304441777},
        {2, "Tons/Short (2000 lbs)", 0.00110231131092439},
        {2, "Metric Tons/Long/Tonnes", 0.001},
        {3, "Feet per second", 3.28083989501312},
        {3, "Inches per second", 39.3700787401575},
        {3, "Miles per second", 0.000621371192237334},
        {3, "Kilometers per second", 0.001},
        {3, "Miles per hour", 2.2369362920544},
        {3, "Kilometers per hour", 3.6},
        {3, "Nautical Miles per hour", 1.9438444924406},
        {4, "Cubic Meters", 0.001},
        {4, "Cubic Feet", 0.0353146667214886},
        {4, "Fluid Ounces", 33.814022701843},
        {4, "Milliliters", 1000},
        {4, "Cubic Centimeters", 1000},
        {4, "Gallons (US liquid)", 0.264172052358148},
        {4, "Quarts (US liquid)", 1.05668820943259},
        {4, "Pints (US liquid)", 2.11337641886519},
        {4, "Cups (US)", 4.22675283773038},
        {4, "Cups (metric)", 4},
        {4, "Gallons (US dry)", 0.227020746067214},
        {4, "Quarts (US dry)", 0.908082984268856},
        {4, "Pints (US dry)", 1.81616596853771},
        {4, "Tablespoons", 67.628045403686},
        {4, "Teaspoons", 202.884136211058},
        {4, "Gallons (imperial)", 0.219969248299088},
        {4, "Quarts (imperial)", 0.879876993196351},
        {4, "Pints (imperial)", 1.7597539863927},
    };
    // Ties the table to the engine's lists: a unit added to or dropped from a category makes the
    // counts differ, so no unit goes untested.
    size_t listed = 0;
    for (int c = 0; c < MEASUREMENT_CATEGORIES; ++c)
        listed += measurement_units_sorted(c).size() - 1; // less the base unit
    EXPECT_EQ(listed, std::size(cases));
    for (const Case& t : cases) {
        const double f = measurement_factor(t.category, t.unit);
        // The quotient is compared, not the difference, because the factors run from about 0.0004
        // to 10000000000. One absolute tolerance would be too loose for the small ones or too
        // strict for the large ones.
        EXPECT_NEAR(f / t.expected, 1.0, 1e-9) << t.unit;
    }
}

TEST(UnitConvertTest, ConversionsThroughTheCalculator)
{
    // The base unit, Meters, is sorted in among the others, which is why the factor test takes one
    // off each list's size.
    EXPECT_EQ(measurement_units_sorted(1),
              (std::vector<std::string>{"Centimeters", "Feet", "Inches", "Kilometers", "Meters", "Miles",
                                        "Millimeters", "Nautical Miles", "Yards"}));
    EXPECT_STREQ(measurement_category_name(4), "Volume");
    // A category out of range gives null instead of a neighbour's data, on either side of the
    // table.
    EXPECT_EQ(measurement_category_name(9), nullptr);
    EXPECT_EQ(measurement_units(-5), nullptr);

    CalculatorEngine c;
    run(c, "1");
    // The conversion multiplies the shown number by the ratio and finishes at once, leaving
    // nothing pending. The result isn't exactly 1,609.344, because the stored factor for miles is
    // rounded; the error is about 6e-11 of the value, well within the 1e-9 allowed above.
    ASSERT_TRUE(units_convert_apply(c, measurement_ratio(1, "Miles", "Meters")));
    EXPECT_EQ(c.display_text(), "1,609.3440000967");
    EXPECT_TRUE(c.pending.empty());
    // One Undo is enough: the whole conversion counts as a single step.
    run(c, "u"); // Undo brings back the number
    EXPECT_EQ(c.display_text(), "1");

    CalculatorEngine l;
    run(l, "2");
    ASSERT_TRUE(units_convert_apply(l, measurement_ratio(4, "Liters", "Cubic Centimeters")));
    EXPECT_EQ(l.display_text(), "2,000");
    // Units of equal size change nothing.
    EXPECT_FALSE(units_convert_apply(l, measurement_ratio(4, "Milliliters", "Cubic Centimeters")));
    // A refused conversion must leave the shown number as it was.
    EXPECT_EQ(l.display_text(), "2,000");
    // An unknown unit gives a ratio of 0, which no real pair of units can have, so it serves as
    // the failure value.
    EXPECT_EQ(measurement_ratio(4, "Liters", "Furlongs"), 0);

    // A pending addition stays below the conversion's multiplication.
    CalculatorEngine a;
    // Only the operand on display is converted: 3+1 becomes 3+(1*1000) = 1003, not (3+1)*1000 =
    // 4000.
    run(a, "3+1");
    ASSERT_TRUE(units_convert_apply(a, 1000));
    run(a, "=");
    EXPECT_EQ(a.value_get(), 1003);
}

// Walks 201 years of 12 months, 2412 in all, against one digit per month in each of the two
// strings. February is covered for 1900 and 2100, which aren't leap years, and for 2000, which is.
TEST(CalendarEngineTest, MonthGridsAgreeWithPythonCalendar)
{
    // Runs on across the years without a reset: the month m of year y is at (y - 1900) * 12 + m -
    // 1.
    int i = 0;
    for (int y = 1900; y <= 2100; ++y) {
        for (int m = 1; m <= 12; ++m, ++i) {
            Date d;
            d.set(y, m, 1);
            ASSERT_FALSE(d.is_invalid());
            // The last digit is enough, since 28, 29, 30 and 31 end in 8, 9, 0 and 1.
            EXPECT_EQ(d.days_in_month() % 10, MONTH_LENGTHS[i] - '0') << y << "-" << m;
            int column = 0, row = 0;
            calendar_day_cell(d, 1, column, row);
            EXPECT_EQ(column, FIRST_COLUMNS[i] - '0') << y << "-" << m;
            EXPECT_EQ(row, 0);
            // Every later day follows in reading order.
            calendar_day_cell(d, d.days_in_month(), column, row);
            // The zero-based place of the last day, counted from the grid's top left cell. January
            // 1900 starts in column 1 and has 31 days: 1 + 31 - 1 = 31, so column 3 of row 4.
            const int at = (FIRST_COLUMNS[i] - '0') + d.days_in_month() - 1;
            EXPECT_EQ(column, at % 7);
            EXPECT_EQ(row, at / 7);
        }
    }
}

// A move off the month's start adds 35, or 28 where 35 lands past the last day; a move off its end
// takes away 35 and adds 7 if that falls below 1. All of these are whole weeks, so the day ends up
// in the weekday column that a plain move would reach.
TEST(CalendarEngineTest, DayMovesWrapWithinTheMonth)
{
    struct Case {
        int y, m, d, step, expected;
    } cases[] = {
        {2020, 1, 1, -1, 28},  // 0 + 35 is past 31: plus 28
        {2020, 1, 1, -7, 29},  // -6 + 35
        {2020, 1, 31, 1, 4},   // 32 - 35 = -3, plus 7
        {2020, 1, 31, 7, 3},   // 38 - 35
        {2020, 1, 15, 7, 22},
        {2015, 2, 1, -1, 28},  // a February of 28 days from a Sunday
        {2015, 2, 28, 1, 1},
        {2020, 4, 30, 1, 3},
    };
    for (const Case& t : cases) {
        Date d;
        d.set(t.y, t.m, t.d);
        EXPECT_EQ(calendar_day_move(d, t.step), t.expected) << t.y << "-" << t.m << "-" << t.d << " " << t.step;
    }
    // February 2015 starts on a Sunday and fills exactly four rows.
    Date feb;
    // The tightest grid there is: the 28th sits at place 27, which is column 6 of row 3, and no
    // fifth row is begun.
    feb.set(2015, 2, 1);
    int column = 0, row = 0;
    calendar_day_cell(feb, 28, column, row);
    EXPECT_EQ(column, 6);
    EXPECT_EQ(row, 3);
    // Day 31 and the next month: a valid date.
    Date jan;
    // 31 March plus a month becomes 30 April: the day is cut to the shorter month's length and
    // doesn't spill over into May.
    jan.set(2021, 3, 31);
    jan.add_months(1);
    EXPECT_FALSE(jan.is_invalid());
    EXPECT_EQ(jan.month, 4);
    EXPECT_EQ(jan.day, 30);
    // The date text; nothing for an invalid date.
    Date t;
    // A leap day, which is valid in 2024; the text has neither a leading zero nor a time.
    t.set(2024, 2, 29);
    EXPECT_EQ(calendar_date_text(t), u"2/29/2024");
    // A default-constructed Date counts as invalid.
    EXPECT_EQ(calendar_date_text(Date()), u"");
    // The columns add up to the width exactly.
    const std::vector<int32_t> x = calendar_columns(10, 100);
    // Has to stop the test when it fails, since front and back on an empty vector are undefined.
    ASSERT_EQ(x.size(), 8u);
    EXPECT_EQ(x.front(), 10);
    EXPECT_EQ(x.back(), 110);
    for (size_t k = 1; k < x.size(); ++k)
        EXPECT_GE(x[k] - x[k - 1], 14);
}

// Compares the decoded character for each byte from 32 up; the tables begin there, so byte b is
// entry b - 32.
TEST(CharMapEngineTest, CellsAgreeWithIconv)
{
    struct Page {
        int cp;
        const int32_t* units;
    } pages[] = {{1252, CP1252_UNITS}, {1251, CP1251_UNITS}, {437, CP437_UNITS}};
    for (const Page& p : pages)
        for (int b = 32; b < 256; ++b) {
            const int32_t expected = p.units[b - 32];
            const char16_t got = charmap_decode(b, p.cp);
            // Bytes that the reference leaves undefined are skipped, so the test sets no rule for
            // what charmap_decode returns for them.
            if (expected >= 0) {
                EXPECT_EQ(int32_t(got), expected) << p.cp << " byte " << b;
            }
        }
    // The Unicode value is added only where it differs from the byte: 65 is "A" in both, while
    // byte 128 of code page 1252 is the euro sign, 8364.
    EXPECT_EQ(charmap_tip(65, charmap_decode(65, 1252)), "65 (0x41)");
    EXPECT_EQ(charmap_tip(128, charmap_decode(128, 1252)), "128 (0x80) (unicode=8364)");
}

// The flags decide which of the three code pages counts: the list's for 0x16, the font charset's
// for 0x20 and 0x28, the stored one for 0x40. With flags of 0 none of them is used and 1252
// results, even though all three are given.
TEST(CharMapEngineTest, CodePageAndKeys)
{
    struct Case {
        uint32_t flags;
        int32_t charset_cp, list_cp, stored_cp, expected;
    } cases[] = {
        {0x16, 0, 1251, 0, 1251},
        {0x16, 0, 0, 0, 1252},        // "System Default"
        {0x40, 0, 0, 65001, 1252},    // a stored UTF-8 shows ANSI
        {0x40, 0, 0, 1200, 1252},
        {0x40, 0, 0, -5, -5},         // not a code page: decoding refuses it
        {0x20, 1253, 0, 0, 1253},
        {0x28, 1253, 0, 437, 1253},
        {0x0, 1253, 866, 437, 1252},
        {0x40, 0, 0, 1, 437},         // the OEM code page
    };
    for (const Case& t : cases)
        EXPECT_EQ(charmap_codepage_effective(t.flags, t.charset_cp, t.list_cp, t.stored_cp), t.expected) << t.flags;

    // The map has rows of 32 cells, starting at byte 32. Left and Right wrap within the row: 63
    // closes the first row, so Right returns to 32 and Left goes back.
    EXPECT_EQ(charmap_key_move(63, 0x1000000A), 32);  // Right at a row's end
    EXPECT_EQ(charmap_key_move(32, 0x10000009), 63);
    // Down and Up wrap within the column: 224 + 32 = 256 is past the last byte, so the top row
    // follows.
    EXPECT_EQ(charmap_key_move(224, 0x10000008), 32); // Down on the last row
    // Up from the first row lands in the same column of the last: 40 + 6 * 32 = 232.
    EXPECT_EQ(charmap_key_move(40, 0x10000007), 232);
    EXPECT_EQ(charmap_key_move(100, 0x10000008), 132);
}

// Covers the way from the character list through the block table to the filter text and back. The
// filter is stored as the blocks that are switched off, so an empty text means that everything is
// shown.
TEST(UnicodeMapEngineTest, CharactersBlocksAndFilter)
{
    std::vector<uint16_t> chars;
    // Null means that no font limits the list. The 57054 match the 65536 code units less 32 below
    // the space, 2048 surrogates, 2 non-characters and the 6400 private use characters from U+E000
    // to U+F8FF.
    unicode_chars_build(chars, nullptr);
    EXPECT_EQ(chars.size(), 57054u);
    for (const uint16_t c : chars) {
        ASSERT_FALSE(c >= 0xD800 && c <= 0xDFFF);
        ASSERT_NE(c, 0xFFFE);
        ASSERT_NE(c, 0xFFFF);
        ASSERT_GE(c, 32);
    }
    // A font's ranges: below 32, surrogates and non-characters left out.
    const std::vector<uint16_t> ranges{0, 40, 0xD7FE, 0xE001, 0xFFFD, 0xFFFF};
    unicode_chars_build(chars, &ranges);
    EXPECT_EQ(chars, (std::vector<uint16_t>{32, 33, 34, 35, 36, 37, 38, 39, 40, 0xD7FE, 0xD7FF, 0xE000, 0xE001,
                                            0xFFFD}));

    // 147 is the last index and 148 the first one past the end; both ends of the table answer
    // null, not a neighbouring entry.
    ASSERT_NE(unicode_block_get(147), nullptr);
    EXPECT_EQ(unicode_block_get(148), nullptr);
    EXPECT_EQ(unicode_block_get(-1), nullptr);
    EXPECT_STREQ(unicode_block_get(55)->name, "Sundanese");
    // Strictly ascending and without overlap, so a character belongs to one block at most and a
    // block's first character identifies it in the filter text.
    for (int i = 1; i < UNICODE_BLOCKS; ++i)
        EXPECT_GT(unicode_block_get(i)->first, unicode_block_get(i - 1)->last);
    EXPECT_EQ(unicode_block_of(0x0627), 12); // Arabic
    // A character outside the blocks gives -1, which must not be used as an index into checked. A
    // font's ranges can bring in such a character, as 0xE000 above shows.
    EXPECT_EQ(unicode_block_of(0xE000), -1);

    // Needed again because chars still holds the font's short list.
    unicode_chars_build(chars, nullptr);
    std::vector<bool> checked(UNICODE_BLOCKS, false);
    std::vector<int32_t> visible;
    unicode_visible_build(chars, &checked, visible);
    EXPECT_TRUE(visible.empty());
    // Names each unchecked block by its first character, in table order and separated by commas;
    // with nothing checked, every block is listed.
    const std::string all = unicode_filter_text(checked);
    std::string expected;
    for (int i = 0; i < UNICODE_BLOCKS; ++i)
        expected += (i ? "," : "") + std::to_string(unicode_block_get(i)->first);
    EXPECT_EQ(all, expected);
    std::vector<bool> back;
    // Reading the text back must give the same flags, or a saved filter would change each time it
    // is loaded.
    unicode_filter_read(all, back);
    EXPECT_EQ(back, checked);

    checked.assign(UNICODE_BLOCKS, true);
    unicode_visible_build(chars, &checked, visible);
    EXPECT_EQ(visible.size(), chars.size());
    // The Arabic block starts at U+0600, which is 1536 in decimal, the form the filter text uses.
    checked[12] = false; // Arabic
    EXPECT_EQ(unicode_filter_text(checked), "1536");

    // Unknown numbers, words and a number too large for an integer are passed over, and reading
    // goes on after them. Order matters: "1536,0" switches off one block although both numbers
    // start one, whereas the ascending "0,128,5,1536" switches off three and skips only the 5.
    struct FilterCase {
        const char* text;
        int unchecked;
    } filters[] = {{"5", 0}, {"", 0}, {"text", 0}, {"1536", 1}, {"0,128,5,1536", 3}, {"99999999999999999999,0", 1},
                   {"1536,0", 1}, {"-128", 1}};
    for (const FilterCase& f : filters) {
        // back is used again for each text, so the read must reset every flag itself; otherwise
        // the unchecked blocks would add up from case to case.
        unicode_filter_read(f.text, back);
        EXPECT_EQ(std::count(back.begin(), back.end(), false), f.unchecked) << f.text;
    }
}

// Follows the favourites from toggling to bytes, to disk and back.
TEST(UnicodeMapEngineTest, FavouritesFile)
{
    std::vector<uint16_t> fav;
    // Toggling adds a character that is absent and removes one that is present; new ones go to the
    // end, so the file keeps the order in which they were chosen.
    unicode_favorite_toggle(fav, 0x00E9);
    unicode_favorite_toggle(fav, 0x263A);
    // Two bytes for each character, the low one first and no header: 0x263A is stored as 3A 26.
    // The length 4 is given because the text contains a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(unicode_favorites_bytes(fav), std::string("\xE9\x00\x3A\x26", 4));

    // Must be a writable array, as mkdtemp puts the directory's real name in place of the X's.
    char dir[] = "/tmp/favXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/unicode_favorites.dat";
    ASSERT_TRUE(unicode_favorites_save(path, fav));
    // Added and removed again, so fav is unchanged. The second save must then replace the file:
    // had it appended, the file would hold 8 bytes.
    unicode_favorite_toggle(fav, 0x41);
    unicode_favorite_toggle(fav, 0x41);
    ASSERT_TRUE(unicode_favorites_save(path, fav));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\xE9\x00\x3A\x26", 4));
    std::vector<uint16_t> loaded;
    ASSERT_TRUE(unicode_favorites_load(path, loaded));
    EXPECT_EQ(loaded, fav);
    // Removed here for two reasons: the next load needs a file that isn't there, and rmdir only
    // takes an empty directory.
    std::remove(path.c_str());
    // loaded still holds two favourites at this point, so the failing load has to empty it and not
    // just return false.
    EXPECT_FALSE(unicode_favorites_load(path, loaded));
    EXPECT_TRUE(loaded.empty());
    rmdir(dir);

    // An odd byte, surrogates, U+0000 and the non-characters are ignored.
    EXPECT_EQ(unicode_favorites_parse(std::string("\xE9\x00\x00\xD8\x00\x00\xFF\xFF\x3A\x26\x41", 11)),
              (std::vector<uint16_t>{0xE9, 0x263A}));
}

} // namespace
} // namespace kx
