// The window position text: parsed, fitted into a work area and written
// again, for the texts a settings file may hold.

#include "window/kx_position_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace kx {
namespace {

// One screen of 1920 x 1080 with a 40-pixel taskbar; a second one to its
// right, 1280 x 1024 with a 24-pixel bar.
const Rect k_areas[] = {{0, 0, 1919, 1079}, {1920, 0, 3199, 1023}};
// Entry i belongs to screen i of k_areas, so the two arrays must keep the same order and length.
// Edges are inclusive: 1080 rows less the 40 of the bar end at 1039, and 1024 less 24 end at 999.
const Rect k_works[] = {{0, 0, 1919, 1039}, {1920, 0, 3199, 999}};

// One text with what becomes of it. In a row with ok false the rectangle, state and saved text are
// placeholders, since the loop goes on to the next row before it reads them.
struct Row {
    const char* text;
    // How many entries of k_areas and k_works the call is told about; with 1 the second screen
    // does not count.
    int monitors;
    bool ok;
    Rect rect;
    int state;
    const char* saved;
    const char* note;
};

// Fitting moves a window before it cuts it: 3000,900,3300,1100 is 301 by 201, so its far corner
// goes to 3199,999 and its near one to 2899,799. Of the 400 columns from 1800 to 2199, 120 lie on
// the first screen and 280 on the second, which therefore wins and pulls the left edge to 1920.
const Row k_rows[] = {
    {"max 10,20,810,620", 1, true, {10, 20, 810, 620}, POSITION_MAX, "max 10,20,810,620", "maximised"},
    {"left 0,0,99,99", 1, true, {0, 0, 99, 99}, POSITION_LEFT, "left 0,0,99,99", "left half"},
    {"right 5,6,7,8", 1, true, {5, 6, 7, 8}, POSITION_RIGHT, "right 5,6,7,8", "right half"},
    {"horizontal 5,6,7,8", 1, true, {5, 6, 7, 8}, POSITION_HORIZONTAL, "horizontal 5,6,7,8", "full width"},
    {"vertical 5,6,7,8", 1, true, {5, 6, 7, 8}, POSITION_VERTICAL, "vertical 5,6,7,8", "full height"},
    {"min 1,2,300,400", 1, true, {1, 2, 300, 400}, POSITION_NORMAL, "1,2,300,400", "an unknown word is skipped"},
    {"Max 1,2,3,4", 1, true, {1, 2, 3, 4}, POSITION_NORMAL, "1,2,3,4", "the words are case-sensitive"},
    {"horizontal\t1,2,3,4", 1, true, {1, 2, 3, 4}, POSITION_NORMAL, "1,2,3,4", "a word needs its blank"},
    {"max  1,2,3,4", 1, true, {1, 2, 3, 4}, POSITION_MAX, "max 1,2,3,4", "a second blank is skipped"},
    {" 10, 20, 300, 400\r\n", 1, true, {10, 20, 300, 400}, POSITION_NORMAL, "10,20,300,400", "blanks and line ends"},
    {"1,2,3,4 and more", 1, true, {1, 2, 3, 4}, POSITION_NORMAL, "1,2,3,4", "trailing text"},
    {"--5,0,10,10", 1, true, {0, 0, 10, 10}, POSITION_NORMAL, "0,0,10,10", "a number without digits is 0"},
    {"10,20,5,30", 1, false, {}, 0, nullptr, "right left of left"},
    {"10,30,50,20", 1, false, {}, 0, nullptr, "bottom above top"},
    {"1,2,3", 1, false, {}, 0, nullptr, "three numbers"},
    {"", 1, false, {}, 0, nullptr, "empty: no position kept"},
    {" \t\r\n", 1, false, {}, 0, nullptr, "blanks only"},
    {"max", 1, false, {}, 0, nullptr, "a word alone"},
    {"max ,,,", 1, false, {}, 0, nullptr, "no digits"},
    {"0,0,5000,5000", 1, true, {0, 0, 1919, 1039}, POSITION_NORMAL, "0,0,1919,1039", "larger than the work area"},
    {"-5000,-5000,-4000,-4000", 1, true, {0, 0, 1000, 1000}, POSITION_NORMAL, "0,0,1000,1000",
     "off-screen: moved in"},
    {"99999999999,0,99999999999,10", 1, true, {1919, 0, 1919, 10}, POSITION_NORMAL, "1919,0,1919,10",
     "numbers beyond the int range are clamped"},
    {"-99999999999,-99999999999,99999999999,99999999999", 1, true, {0, 0, 1919, 1039}, POSITION_NORMAL,
     "0,0,1919,1039", "the whole int range"},
    {"2000,100,2399,399", 2, true, {2000, 100, 2399, 399}, POSITION_NORMAL, "2000,100,2399,399",
     "on the second monitor"},
    {"1800,100,2199,399", 2, true, {1920, 100, 2319, 399}, POSITION_NORMAL, "1920,100,2319,399",
     "astride: the monitor with more of it"},
    {"vertical 3000,900,3300,1100", 2, true, {2899, 799, 3199, 999}, POSITION_VERTICAL,
     "vertical 2899,799,3199,999", "past the second monitor's corner"},
    {"5000,100,5099,199", 2, true, {3100, 100, 3199, 199}, POSITION_NORMAL, "3100,100,3199,199",
     "a monitor gone: the nearest one"},
    {"0,2000,99,2099", 2, true, {0, 940, 99, 1039}, POSITION_NORMAL, "0,940,99,1039", "below the first monitor"},
};

TEST(PositionText, ParseFitAndSaveAgain)
{
    for (const Row& r : k_rows) {
        SCOPED_TRACE(std::string(r.note) + ": \"" + r.text + "\"");
        // Values that no good row expects, so that a write made on the way to a failure would
        // show.
        Rect out(-1, -1, -1, -1);
        int state = -1;
        const bool ok =
            position_text_fit(r.text, int(std::strlen(r.text)), k_areas, k_works, r.monitors, nullptr, &out, &state);
        // An assertion here leaves the whole test, not just the row: the checks below depend on
        // the answer.
        ASSERT_EQ(ok, r.ok);
        if (!ok) {
            EXPECT_EQ(out, Rect(-1, -1, -1, -1)) << "a failure changes nothing";
            EXPECT_EQ(state, -1);
            continue;
        }
        EXPECT_EQ(out, r.rect);
        EXPECT_EQ(state, r.state);
        // Held in a variable because its data is read again below, for the second fit.
        const String saved = position_text_format(out, state);
        EXPECT_STREQ(saved.data, r.saved);
        // Read again, the saved text gives the same window.
        Rect again;
        int again_state = -1;
        // A fitted window lies inside its work area already, so a second fit must find nothing to
        // move or cut.
        ASSERT_TRUE(position_text_fit(saved.data, saved.length, k_areas, k_works, r.monitors, nullptr, &again,
                                      &again_state));
        EXPECT_EQ(again, out);
        EXPECT_EQ(again_state, state);
    }
}

TEST(PositionText, ModesAndStates)
{
    struct ModeRow {
        int state;
        uint32_t mode;
    };
    // The five states other than normal share bit 0x01, and four of them add one bit of their own:
    // 0x02 left, 0x04 right, 0x08 vertical, 0x10 horizontal.
    const ModeRow rows[] = {
        {POSITION_NORMAL, 0},       {POSITION_MAX, 0x01},       {POSITION_LEFT, 0x03},
        {POSITION_RIGHT, 0x05},     {POSITION_HORIZONTAL, 0x11}, {POSITION_VERTICAL, 0x09},
    };
    for (const ModeRow& r : rows) {
        SCOPED_TRACE(r.state);
        EXPECT_EQ(position_state_mode(r.state), r.mode);
        // The way back from mode 0 is left unchecked; only the other five states must survive the
        // round trip.
        if (r.state != POSITION_NORMAL) {
            EXPECT_EQ(position_mode_state(r.mode), r.state);
        }
    }
    // Left is tested before the others, full maximise is what remains.
    EXPECT_EQ(position_mode_state(0x02 | 0x10), POSITION_LEFT);
    // 0x20 is none of the bits used in the table, and 0x01 is absent too, yet the answer is full
    // maximise.
    EXPECT_EQ(position_mode_state(0x20), POSITION_MAX);
}

TEST(PositionText, BoundsAndTheWholeIntRange)
{
    // A modal window keeps to its owner's monitor, whatever the text says.
    const Rect owner_work(1920, 0, 3199, 999);
    Rect out;
    int state = 0;
    // The text lies wholly on the first screen. The owner's work area moves the left edge from 10
    // to 1920 and keeps the width of 100; the top of 10 fits as it is.
    ASSERT_TRUE(position_text_fit("10,10,109,109", 13, k_areas, k_works, 2, &owner_work, &out, &state));
    EXPECT_EQ(out, Rect(1920, 10, 2019, 109));

    // Extreme edges, written and read back, stay what they were.
    const Rect extreme(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // Only the parser reads this back, because a fit would bring the edges into a work area.
    const String text = position_text_format(extreme, POSITION_MAX);
    Rect parsed;
    ASSERT_TRUE(position_text_parse(text.data, text.length, &parsed, &state));
    EXPECT_EQ(parsed, extreme);
    EXPECT_EQ(state, POSITION_MAX);

    // A zero byte ends the text; a length cuts it.
    EXPECT_TRUE(position_text_parse("1,2,3,4\0,9", 10, &parsed, &state));
    // The length of 10 takes in the zero byte and the two characters behind it.
    EXPECT_EQ(parsed, Rect(1, 2, 3, 4));
    EXPECT_FALSE(position_text_parse("1,2,3,4", 5, &parsed, &state)) << "1,2,3 only";
    // A null text is refused even with a length that promises four characters.
    EXPECT_FALSE(position_text_parse(nullptr, 4, &parsed, &state));
}

} // namespace
} // namespace kx
