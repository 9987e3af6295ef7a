// What a key symbol types when no input method could be opened: Latin-1's
// symbols, Unicode's own (beyond the basic plane too), the older symbol
// sets by their table, and symbols that type nothing.

#include <gtest/gtest.h>

#include "platform/win/pf_win_x11_keysym.h"

namespace kx::win::x11 {
namespace {

TEST(X11Keysym, SymbolsTypeTheirCharacters)
{
    struct Case {
        unsigned long sym;
        char32_t typed;
    };
    const Case cases[] = {
        {0x0061, U'a'},       {0x00E9, U'\u00E9'},    {0x00A0, U'\u00A0'},    // Latin-1: themselves
        {0x20AC, U'\u20AC'},  {0x07E1, U'\u03B1'},    {0x06C1, U'\u0430'},    // euro, Greek, Cyrillic
        {0x0CE0, U'\u05D0'},  {0x05C7, U'\u0627'},    {0x01B1, U'\u0105'},    // Hebrew, Arabic, Latin-2
        {0x0EA1, U'\u3131'},  {0x0DA1, U'\u0E01'},    {0x04A4, U'\u3001'},    // Korean, Thai, kana
        {0x010065E5, U'\u65E5'}, {0x0101F600, U'\U0001F600'}, {0x01000041, U'A'},  // Unicode's own
        {0xFF08, 0},          {0xFFE1, 0},            {0xFE51, 0},            // BackSpace, Shift_L, dead acute
        {0x0080, 0},          {0x0001, 0},            {0x01000085, 0},        // controls type nothing here
        {0x0100D800, 0},      {0x01110000, 0},        {0x12345, 0},           // no character
    };
    for (const Case& c : cases)
        EXPECT_EQ(keysym_unicode(c.sym), c.typed) << std::hex << c.sym;
}

} // namespace
} // namespace kx::win::x11
