/*
 * Compares the calendar, date arithmetic, date-time and packed-form code with tables computed
 * elsewhere and with rows worked by hand. A Date carries its fields beside a day number and
 * weekday derived from them, so the tests go both ways: fields to number through the setters,
 * number to fields through set_serial. Packed forms are checked byte by byte and converted back.
 * Tests that depend on the present moment run in the DateClock fixture, which installs a fixed
 * clock and zone before the test body and removes the clock afterwards. The remaining tests need
 * no set-up and share nothing but constant tables.
 */
#include "core/time/kx_date.h"

#include "platform/time/pf_clock.h"

#include "tests/support/time_zone_keeper.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace kx;

namespace {

// Goes through set_ymd, which checks nothing and leaves short years as they are. The tests rely on
// both: ymd(2020, 2, 30) yields an invalid Date to experiment on, and ymd(77, 3, 1) stays in year
// 77. Date::set would move that year to a nearby century.
Date ymd(int year, int month, int day)
{
    Date d;
    d.set_ymd(year, month, day);
    return d;
}

// Fills the time by plain assignment, so no range check happens here. A DateTime without a time is
// made by assigning a default Time() afterwards, not by passing zeros, which mean midnight.
DateTime dt(int year, int month, int day, int hour, int minute, int second)
{
    DateTime t;
    t.date.set_ymd(year, month, day);
    t.time = Time{hour, minute, second};
    return t;
}

// Compares the derived values as well as the three visible fields. The expected day number is
// computed from the arguments rather than from d, so a setter that changes a field but leaves a
// stale number behind fails here.
void expect_ymd(const Date& d, int year, int month, int day)
{
    EXPECT_EQ(d.year, year);
    EXPECT_EQ(d.month, month);
    EXPECT_EQ(d.day, day);
    // The day number and weekday stay in step with the fields.
    EXPECT_EQ(d.day_number, julian_day_number(year, month, day));
    // Weekdays run from 1 for Sunday to 7 for Saturday. Deriving this one from d.day_number is
    // sound because the line above has just tied that number to the expected fields.
    EXPECT_EQ(d.weekday, weekday_of_day_number(d.day_number));
}

// --- Calendar against python3 ---

// Rows from python3's datetime and calendar modules (proleptic Gregorian,
// day number = date.toordinal() + 1,721,424; the week of the year from
// strftime("%U"), plus one unless 1 January is a Sunday): fixed edges, then
// 300 random dates from 1583 to 9999.
struct GregorianRow {
    // Weeks start on Sunday and week 1 is the one holding 1 January, however short. The rows fit
    // (day_of_year + weekday of 1 January - 2) / 7 + 1. For 31 December 2000 that is (366 + 7 - 2)
    // / 7 + 1 = 54, since 1 January was a Saturday and made up week 1 alone.
    int year, month, day, day_number, weekday, day_of_year, week_of_year;
};
// The fixed edges show the century rule in the day numbers. In 1700, 28 February and 1 March are
// neighbours, 2342030 and 2342031, while in 1600 they are two apart, 2305505 and 2305507, with 29
// February between them. The rows start at 1583 because the calendar changes during 1582, which
// the Julian tables below cover.
const GregorianRow k_gregorian[] = {
    {1583, 1, 1, 2299238, 7, 1, 1}, {1583, 2, 28, 2299296, 2, 59, 10}, {1583, 3, 1, 2299297, 3, 60, 10},
    {1583, 12, 31, 2299602, 7, 365, 53}, {1600, 1, 1, 2305447, 7, 1, 1}, {1600, 2, 28, 2305505, 2, 59, 10},
    {1600, 3, 1, 2305507, 4, 61, 10}, {1600, 12, 31, 2305812, 1, 366, 54}, {1600, 2, 29, 2305506, 3, 60, 10},
    {1700, 1, 1, 2341972, 6, 1, 1}, {1700, 2, 28, 2342030, 1, 59, 10}, {1700, 3, 1, 2342031, 2, 60, 10},
    {1700, 12, 31, 2342336, 6, 365, 53}, {1800, 1, 1, 2378496, 4, 1, 1}, {1800, 2, 28, 2378554, 6, 59, 9},
    {1800, 3, 1, 2378555, 7, 60, 9}, {1800, 12, 31, 2378860, 4, 365, 53}, {1900, 1, 1, 2415020, 2, 1, 1},
    {1900, 2, 28, 2415078, 4, 59, 9}, {1900, 3, 1, 2415079, 5, 60, 9}, {1900, 12, 31, 2415384, 2, 365, 53},
    {1970, 1, 1, 2440587, 5, 1, 1}, {1970, 2, 28, 2440645, 7, 59, 9}, {1970, 3, 1, 2440646, 1, 60, 10},
    {1970, 12, 31, 2440951, 5, 365, 53}, {1999, 1, 1, 2451179, 6, 1, 1}, {1999, 2, 28, 2451237, 1, 59, 10},
    {1999, 3, 1, 2451238, 2, 60, 10}, {1999, 12, 31, 2451543, 6, 365, 53}, {2000, 1, 1, 2451544, 7, 1, 1},
    {2000, 2, 28, 2451602, 2, 59, 10}, {2000, 3, 1, 2451604, 4, 61, 10}, {2000, 12, 31, 2451909, 1, 366, 54},
    {2000, 2, 29, 2451603, 3, 60, 10}, {2001, 1, 1, 2451910, 2, 1, 1}, {2001, 2, 28, 2451968, 4, 59, 9},
    {2001, 3, 1, 2451969, 5, 60, 9}, {2001, 12, 31, 2452274, 2, 365, 53}, {2004, 1, 1, 2453005, 5, 1, 1},
    {2004, 2, 28, 2453063, 7, 59, 9}, {2004, 3, 1, 2453065, 2, 61, 10}, {2004, 12, 31, 2453370, 6, 366, 53},
    {2004, 2, 29, 2453064, 1, 60, 10}, {2023, 1, 1, 2459945, 1, 1, 1}, {2023, 2, 28, 2460003, 3, 59, 9},
    {2023, 3, 1, 2460004, 4, 60, 9}, {2023, 12, 31, 2460309, 1, 365, 53}, {2024, 1, 1, 2460310, 2, 1, 1},
    {2024, 2, 28, 2460368, 4, 59, 9}, {2024, 3, 1, 2460370, 6, 61, 9}, {2024, 12, 31, 2460675, 3, 366, 53},
    {2024, 2, 29, 2460369, 5, 60, 9}, {2038, 1, 1, 2465424, 6, 1, 1}, {2038, 2, 28, 2465482, 1, 59, 10},
    {2038, 3, 1, 2465483, 2, 60, 10}, {2038, 12, 31, 2465788, 6, 365, 53}, {2100, 1, 1, 2488069, 6, 1, 1},
    {2100, 2, 28, 2488127, 1, 59, 10}, {2100, 3, 1, 2488128, 2, 60, 10}, {2100, 12, 31, 2488433, 6, 365, 53},
    {2400, 1, 1, 2597641, 7, 1, 1}, {2400, 2, 28, 2597699, 2, 59, 10}, {2400, 3, 1, 2597701, 4, 61, 10},
    {2400, 12, 31, 2598006, 1, 366, 54}, {2400, 2, 29, 2597700, 3, 60, 10}, {9999, 1, 1, 5373119, 6, 1, 1},
    {9999, 2, 28, 5373177, 1, 59, 10}, {9999, 3, 1, 5373178, 2, 60, 10}, {9999, 12, 31, 5373483, 6, 365, 53},
    {7431, 6, 1, 4435327, 4, 152, 23}, {3768, 8, 14, 3097519, 1, 227, 34}, {7009, 6, 12, 4281206, 2, 163, 24},
    {7127, 11, 2, 4324447, 4, 306, 45}, {5856, 7, 9, 3860109, 4, 191, 28}, {3777, 5, 21, 3100721, 4, 141, 21},
    {2089, 5, 26, 2484197, 5, 146, 22}, {5553, 7, 3, 3749434, 6, 184, 27}, {6198, 4, 23, 3984945, 2, 113, 17},
    {6039, 6, 9, 3926918, 5, 160, 24}, {2844, 1, 11, 2759819, 2, 11, 3}, {1854, 12, 6, 2398558, 4, 340, 49},
    {4576, 3, 13, 3392481, 4, 73, 11}, {5125, 2, 7, 3592964, 7, 38, 6}, {9276, 11, 22, 5109375, 1, 327, 48},
    {5030, 3, 26, 3558313, 6, 85, 13}, {9545, 1, 18, 5207316, 5, 18, 3}, {8593, 10, 8, 4859869, 3, 281, 41},
    {8490, 2, 11, 4822010, 7, 42, 6}, {5483, 12, 27, 3724044, 5, 361, 52}, {9666, 2, 8, 5251532, 2, 39, 7},
    {3634, 7, 31, 3048562, 2, 212, 31}, {7957, 6, 25, 4627469, 3, 176, 26}, {5490, 5, 20, 3726380, 3, 140, 21},
    {3856, 3, 21, 3129514, 6, 81, 12}, {2632, 9, 29, 2682649, 7, 273, 39}, {9520, 12, 15, 5198516, 4, 350, 51},
    {3864, 8, 7, 3132575, 1, 220, 33}, {1673, 10, 16, 2332399, 2, 289, 42}, {4247, 2, 14, 3272288, 1, 45, 8},
    {1683, 12, 27, 2336123, 2, 361, 53}, {9008, 12, 6, 5011503, 3, 341, 50}, {7103, 10, 13, 4315661, 3, 286, 42},
    {5042, 2, 20, 3562662, 1, 51, 9}, {5038, 11, 26, 3561480, 2, 330, 48}, {8791, 4, 15, 4932010, 2, 105, 16},
    {6399, 1, 19, 4058264, 3, 19, 4}, {9345, 12, 17, 5134601, 6, 351, 51}, {2689, 7, 7, 2703384, 1, 188, 28},
    {8835, 5, 11, 4948107, 6, 131, 19}, {2975, 3, 10, 2807724, 6, 69, 10}, {6269, 3, 17, 4010840, 4, 76, 12},
    {5812, 1, 2, 3843849, 5, 2, 1}, {1938, 2, 1, 2428930, 3, 32, 6}, {1656, 6, 7, 2326059, 4, 159, 24},
    {8965, 1, 10, 4995468, 5, 10, 2}, {8228, 3, 11, 4726344, 3, 71, 11}, {5316, 12, 26, 3663048, 7, 361, 52},
    {5668, 7, 28, 3791463, 7, 210, 30}, {8301, 6, 12, 4753099, 4, 163, 24}, {9659, 5, 6, 5249062, 3, 126, 19},
    {9395, 9, 2, 5152757, 4, 245, 36}, {2337, 9, 25, 2574898, 7, 268, 39}, {2127, 10, 4, 2498206, 7, 277, 40},
    {1791, 8, 3, 2375423, 4, 215, 32}, {2464, 10, 29, 2621319, 4, 303, 44}, {5808, 6, 19, 3842557, 1, 171, 26},
    {2745, 5, 10, 2723779, 5, 130, 19}, {4174, 1, 30, 3245611, 1, 30, 6}, {6743, 2, 21, 4183940, 1, 52, 9},
    {5255, 4, 19, 3640517, 2, 109, 17}, {8410, 12, 4, 4793086, 7, 338, 49}, {7393, 12, 18, 4421649, 4, 352, 51},
    {2086, 3, 24, 2483038, 1, 83, 13}, {8230, 12, 17, 4727355, 6, 351, 51}, {2987, 8, 29, 2812279, 4, 241, 35},
    {4646, 5, 30, 3418125, 7, 150, 22}, {5139, 3, 16, 3598114, 5, 75, 11}, {2143, 3, 29, 2503861, 6, 88, 13},
    {5227, 6, 17, 3630349, 5, 168, 25}, {8488, 12, 18, 4821590, 7, 353, 51}, {9353, 12, 10, 5137516, 2, 344, 50},
    {6544, 6, 12, 4111369, 6, 164, 24}, {8549, 1, 10, 4843527, 6, 10, 2}, {3008, 8, 30, 2819950, 3, 243, 36},
    {6420, 11, 6, 4066226, 6, 311, 45}, {9369, 11, 18, 5143338, 7, 322, 46}, {4767, 2, 10, 3462210, 6, 41, 6},
    {3612, 1, 4, 3040318, 4, 4, 1}, {1686, 1, 18, 2336876, 6, 18, 3}, {9110, 5, 27, 5048564, 6, 147, 22},
    {9699, 5, 3, 5263669, 1, 123, 19}, {9209, 11, 23, 5084904, 2, 327, 48}, {9020, 8, 3, 5015761, 5, 216, 32},
    {8419, 6, 17, 4796203, 2, 168, 25}, {6455, 8, 20, 4078931, 6, 232, 34}, {5680, 7, 5, 3795823, 6, 187, 27},
    {2087, 5, 31, 2483471, 7, 151, 22}, {5744, 3, 20, 3819091, 6, 80, 12}, {5138, 8, 7, 3597893, 1, 219, 33},
    {4052, 4, 7, 3201119, 1, 98, 15}, {7522, 3, 2, 4468473, 5, 61, 9}, {7649, 8, 15, 4515026, 1, 227, 34},
    {6616, 12, 11, 4137848, 4, 346, 50}, {3630, 11, 14, 3047207, 5, 318, 46}, {3182, 10, 20, 2883553, 4, 293, 43},
    {6972, 8, 19, 4267761, 4, 232, 34}, {5771, 5, 27, 3829020, 2, 147, 22}, {4904, 9, 6, 3512457, 7, 250, 36},
    {4597, 1, 9, 3400088, 2, 9, 2}, {9376, 1, 18, 5145590, 5, 18, 3}, {6791, 10, 29, 4201722, 3, 302, 44},
    {5552, 6, 21, 3749057, 7, 173, 25}, {3061, 9, 6, 2839315, 6, 249, 36}, {2143, 6, 2, 2503926, 1, 153, 23},
    {6666, 11, 26, 4156095, 2, 330, 48}, {8850, 12, 5, 4953794, 2, 339, 50}, {8306, 10, 16, 4755051, 3, 289, 42},
    {4298, 10, 9, 3291153, 1, 282, 42}, {8784, 8, 16, 4929577, 5, 229, 33}, {1975, 7, 13, 2442606, 1, 194, 29},
    {1734, 12, 24, 2354747, 6, 358, 52}, {7439, 4, 26, 4438213, 6, 116, 17}, {2448, 10, 23, 2615469, 6, 297, 43},
    {6996, 5, 14, 4276430, 7, 135, 20}, {7049, 10, 4, 4295930, 5, 277, 40}, {2224, 12, 19, 2533711, 1, 354, 52},
    {4121, 9, 18, 3226484, 5, 261, 38}, {9076, 3, 12, 5036071, 1, 72, 12}, {6020, 6, 25, 3919995, 5, 177, 26},
    {3677, 1, 24, 3064080, 1, 24, 5}, {3768, 2, 2, 3097325, 3, 33, 6}, {5945, 3, 21, 3892505, 4, 80, 12},
    {8653, 11, 28, 4881834, 2, 332, 49}, {7793, 8, 3, 4567609, 7, 215, 31}, {2185, 1, 11, 2519125, 3, 11, 3},
    {1723, 7, 17, 2350569, 7, 198, 29}, {2769, 12, 15, 2732764, 2, 349, 51}, {6962, 3, 4, 4263940, 5, 63, 10},
    {4585, 8, 26, 3395934, 6, 238, 35}, {3102, 6, 17, 2854208, 3, 168, 25}, {8257, 6, 6, 4737023, 7, 157, 23},
    {3997, 12, 15, 3181282, 2, 349, 51}, {9491, 10, 26, 5187874, 2, 299, 44}, {4903, 2, 24, 3511897, 7, 55, 8},
    {2204, 4, 13, 2526156, 6, 104, 15}, {8291, 6, 9, 4749444, 3, 160, 24}, {8656, 6, 9, 4882758, 2, 161, 24},
    {6207, 1, 18, 3988136, 1, 18, 4}, {6710, 6, 27, 4172013, 2, 178, 27}, {7904, 6, 3, 4608089, 6, 155, 23},
    {2847, 7, 25, 2761110, 5, 206, 30}, {8788, 4, 29, 4930929, 6, 120, 18}, {8203, 2, 3, 4717176, 5, 34, 6},
    {8424, 6, 23, 4798036, 1, 175, 26}, {8203, 10, 31, 4717446, 2, 304, 45}, {4783, 2, 14, 3468058, 2, 45, 8},
    {8461, 9, 10, 4811629, 7, 253, 37}, {4733, 3, 4, 3449814, 7, 63, 9}, {5019, 5, 6, 3554336, 5, 126, 19},
    {6675, 4, 23, 4159165, 6, 113, 17}, {7114, 2, 5, 4319429, 5, 36, 6}, {2302, 9, 7, 2562096, 1, 250, 37},
    {2010, 5, 9, 2455325, 1, 129, 20}, {2623, 8, 26, 2679327, 3, 238, 35}, {4588, 6, 1, 3396944, 1, 153, 23},
    {3531, 1, 24, 3010753, 7, 24, 4}, {3127, 11, 23, 2863498, 4, 327, 48}, {2825, 5, 18, 2753007, 1, 138, 21},
    {9441, 3, 11, 5169383, 5, 70, 11}, {6315, 2, 8, 4027603, 2, 39, 7}, {6356, 5, 23, 4042683, 4, 144, 21},
    {9973, 9, 23, 5363888, 1, 266, 39}, {6735, 2, 16, 4181013, 7, 47, 7}, {7728, 5, 26, 4543799, 4, 147, 22},
    {4236, 2, 10, 3268266, 4, 41, 7}, {2602, 6, 7, 2671577, 2, 158, 24}, {5533, 8, 14, 3742171, 2, 226, 33},
    {8725, 2, 13, 4907843, 6, 44, 7}, {7419, 5, 20, 4430932, 5, 140, 21}, {3703, 10, 22, 3073846, 2, 295, 43},
    {3737, 5, 6, 3086096, 2, 126, 19}, {7411, 11, 10, 4428184, 1, 314, 46}, {8787, 2, 9, 4930484, 2, 40, 7},
    {8928, 3, 18, 4982021, 5, 78, 12}, {9760, 4, 18, 5285934, 6, 109, 16}, {1841, 6, 22, 2393643, 3, 173, 26},
    {8279, 1, 6, 4744907, 2, 6, 2}, {4817, 1, 27, 3480459, 6, 27, 4}, {2309, 7, 7, 2564591, 4, 188, 28},
    {4791, 4, 30, 3471055, 3, 120, 18}, {5256, 12, 25, 3641133, 2, 360, 53}, {8291, 4, 8, 4749382, 4, 98, 15},
    {1703, 6, 14, 2343231, 5, 165, 24}, {9897, 7, 15, 5336060, 5, 196, 29}, {4706, 12, 31, 3440254, 2, 365, 53},
    {9792, 12, 18, 5297866, 3, 353, 51}, {9799, 9, 30, 5300343, 2, 273, 40}, {4050, 9, 4, 3200538, 1, 247, 37},
    {3308, 2, 8, 2929319, 4, 39, 6}, {1629, 4, 29, 2316158, 1, 119, 18}, {2161, 12, 1, 2510683, 3, 335, 49},
    {8014, 10, 31, 4648416, 6, 304, 44}, {2139, 4, 28, 2502430, 3, 118, 18}, {5914, 1, 31, 3881133, 7, 31, 5},
    {7170, 11, 14, 4340165, 7, 318, 46}, {9314, 1, 5, 5122932, 6, 5, 1}, {3271, 3, 30, 2915856, 2, 89, 14},
    {5135, 12, 24, 3596936, 3, 358, 52}, {4928, 8, 9, 3521195, 2, 222, 33}, {2621, 4, 21, 2678470, 7, 111, 16},
    {6211, 12, 28, 3989941, 7, 362, 52}, {4927, 5, 10, 3520738, 7, 130, 19}, {3664, 2, 5, 3059343, 3, 36, 6},
    {2559, 6, 30, 2655895, 7, 181, 26}, {5872, 8, 22, 3865997, 5, 235, 34}, {3135, 9, 6, 2866342, 6, 249, 36},
    {3708, 10, 6, 3075657, 7, 280, 40}, {1783, 11, 7, 2372597, 6, 311, 45}, {5499, 12, 7, 3729868, 5, 341, 49},
    {7467, 10, 3, 4448600, 5, 276, 40}, {1988, 1, 12, 2447172, 3, 12, 3}, {6720, 3, 28, 4175575, 1, 88, 14},
    {3705, 2, 18, 3074331, 4, 49, 8}, {8916, 9, 23, 4977827, 4, 267, 39}, {8688, 6, 3, 4894440, 1, 155, 23},
    {6769, 10, 7, 4193665, 3, 280, 41}, {4377, 10, 29, 3320027, 7, 302, 44}, {2280, 9, 29, 2554084, 4, 273, 40},
    {2917, 5, 25, 2786616, 3, 145, 22}, {7029, 12, 19, 4288701, 7, 353, 51}, {8683, 2, 13, 4892503, 3, 44, 7},
    {9243, 11, 29, 5097328, 1, 333, 49}, {9750, 1, 26, 5282199, 2, 26, 5}, {3806, 7, 9, 3111361, 4, 190, 28},
    {7632, 9, 1, 4508834, 4, 245, 36}, {8380, 6, 15, 4781957, 1, 167, 25}, {2405, 4, 18, 2599575, 2, 108, 17},
    {8098, 7, 4, 4678978, 6, 185, 27}, {3838, 12, 23, 3123216, 1, 357, 52}, {9860, 5, 17, 5322487, 5, 138, 20},
    {7567, 2, 2, 4484881, 5, 33, 5}, {2800, 12, 24, 2744096, 1, 359, 53}, {6917, 7, 11, 4247633, 1, 192, 29},
    {5436, 7, 3, 3706701, 1, 185, 28}, {1624, 8, 20, 2314445, 3, 233, 34}, {5279, 7, 29, 3649384, 7, 210, 30},
    {7799, 2, 6, 4569622, 4, 37, 6}, {8513, 7, 27, 4830576, 5, 208, 30}, {8797, 2, 4, 4934132, 3, 35, 6},
    {4539, 8, 22, 3379128, 7, 234, 34}, {4819, 6, 7, 3481320, 6, 158, 23}, {7498, 7, 21, 4459849, 5, 202, 30},
    {2633, 5, 2, 2682864, 5, 122, 18}, {5505, 11, 12, 3732034, 1, 316, 46}, {2631, 1, 4, 2682015, 3, 4, 2},
    {9664, 11, 19, 5251086, 4, 324, 47}, {2498, 8, 15, 2633662, 6, 227, 33}, {9988, 3, 26, 5369186, 7, 86, 13},
    {3635, 2, 26, 3048772, 2, 57, 9}, {3389, 9, 9, 2959118, 4, 252, 37}, {7517, 1, 14, 4466600, 1, 14, 3},
    {8099, 7, 8, 4679347, 4, 189, 28}, {7558, 4, 17, 4481668, 5, 107, 16}, {2921, 10, 31, 2788236, 6, 304, 44},
    {2144, 9, 7, 2504389, 2, 251, 37}, {6040, 9, 26, 3927393, 4, 270, 39}, {8370, 1, 25, 4778163, 1, 25, 5},
    {8531, 3, 4, 4837005, 1, 63, 10}, {3407, 12, 6, 2965779, 1, 340, 50}, {6031, 7, 24, 3924041, 5, 205, 30},
    {5343, 6, 30, 3672730, 1, 181, 27}, {1890, 11, 9, 2411680, 1, 313, 46}, {8946, 6, 26, 4988695, 1, 177, 27},
    {3018, 12, 25, 2823719, 6, 359, 52}, {7628, 7, 8, 4507318, 7, 190, 28}, {6216, 10, 4, 3991683, 6, 278, 40},
    {8777, 3, 17, 4926868, 5, 76, 12}, {8301, 5, 10, 4753066, 6, 130, 19}, {7550, 8, 11, 4478862, 6, 223, 32},
    {2805, 11, 11, 2745879, 6, 315, 46}, {6728, 3, 15, 4178484, 5, 75, 11}, {6034, 3, 7, 3924998, 3, 66, 10},
    {9321, 7, 1, 5125666, 3, 182, 27}, {9943, 8, 8, 5352884, 1, 220, 33}, {2248, 4, 7, 2542221, 6, 98, 15},
    {8915, 8, 31, 4977438, 7, 243, 35}, {8062, 4, 26, 4665760, 4, 116, 17}, {3758, 8, 16, 3093868, 4, 228, 33},
    {6366, 3, 6, 4046257, 1, 65, 11}, {2065, 7, 16, 2475482, 5, 197, 29}, {8096, 7, 6, 4678250, 6, 188, 27},
    {3555, 5, 9, 3019624, 2, 129, 20}, {6940, 10, 5, 4256120, 4, 279, 41}, {6159, 4, 1, 3970678, 1, 91, 14},
    {9286, 10, 25, 5112999, 6, 298, 43}, {8812, 11, 9, 4939889, 6, 314, 45}, {8237, 9, 7, 4729811, 5, 250, 36},
    {4932, 4, 17, 3522542, 5, 108, 16}, {9572, 9, 8, 5217411, 6, 252, 37}, {6795, 11, 13, 4203198, 2, 317, 46},
    {3956, 8, 6, 3166176, 2, 219, 32}, {2120, 9, 23, 2495639, 2, 267, 39}, {5061, 3, 19, 3569629, 3, 78, 12},
    {2350, 11, 22, 2579704, 4, 326, 47}, {4981, 4, 28, 3540450, 7, 118, 17}, {7009, 11, 21, 4281368, 3, 325, 47},
    {9003, 2, 12, 5009379, 7, 43, 7}, {9901, 3, 26, 5337409, 3, 85, 13}, {2877, 7, 9, 2772052, 6, 190, 28},
};

TEST(DateCalendar, GregorianDatesAgreeWithPython)
{
    for (const auto& r : k_gregorian) {
        // EXPECT failures do not stop the loop, so the trace is what tells which row a failure
        // belongs to. The other table loops do the same.
        SCOPED_TRACE(testing::Message() << r.year << "-" << r.month << "-" << r.day);
        // The free function is checked apart from the setter below, so a failure shows whether the
        // formula or the Date built on it is at fault.
        EXPECT_EQ(julian_day_number(r.year, r.month, r.day), r.day_number);
        const Date d = ymd(r.year, r.month, r.day);
        EXPECT_FALSE(d.is_invalid());
        EXPECT_EQ(d.day_number, r.day_number);
        EXPECT_EQ(d.weekday, r.weekday);
        EXPECT_EQ(d.day_of_year(), r.day_of_year);
        EXPECT_EQ(d.week_of_year(), r.week_of_year);
        // Going back day_of_year - 1 days lands on 1 January. For 29 February 2024, 2460369 - 60 +
        // 1 = 2460310, a Monday, so the expected value is 2.
        EXPECT_EQ(d.first_weekday_of_year(), weekday_of_day_number(r.day_number - r.day_of_year + 1));
        // The way back starts from an empty Date, so year, month, day and weekday can come from
        // nothing but the serial number.
        Date back;
        back.set_serial(r.day_number);
        EXPECT_EQ(back.year, r.year);
        EXPECT_EQ(back.month, r.month);
        EXPECT_EQ(back.day, r.day);
        EXPECT_EQ(back.weekday, r.weekday);
    }
}

TEST(DateCalendar, MonthLengthsAgreeWithPython)
{
    // calendar.leapdays(1583, 10000) and the days from 1583-01-01 to 9999-12-31.
    int leap_years = 0;
    int64_t days = 0;
    for (int y = 1583; y <= 9999; ++y) {
        // The bool adds 1 for a leap year and 0 otherwise.
        leap_years += is_leap_year(y);
        for (int m = 1; m <= 12; ++m)
            days += days_in_month(m, y);
    }
    // Multiples of 4 in the range number 2104. Taking off 84 century years and putting back the 21
    // divisible by 400 leaves 2041.
    EXPECT_EQ(leap_years, 2041);
    // This total confirms the leap count: 8417 years of 365 days make 3072205 days, and 2041 leap
    // days bring that to 3074246.
    EXPECT_EQ(days, 3074246);
    // Subtracting leaves out one end of the range, hence the + 1: 5373483 - 2299238 + 1 = 3074246.
    // Month lengths and day numbers must therefore agree over the whole span, not just at the
    // sampled dates.
    EXPECT_EQ(days, julian_day_number(9999, 12, 31) - julian_day_number(1583, 1, 1) + 1);

    // Before the switch each fourth year is leap, so 1500 is leap although 1700 and 1900 are not.
    // There is no year 0: -1 comes directly before 1 and stands where 0 would in the four-year
    // cycle. That makes -1 and -5 leap years and -4 a common one.
    static const struct {
        int year;
        bool leap;
    } rows[] = {{1500, true}, {1600, true}, {2000, true}, {1700, false}, {1900, false}, {1581, false},
                {1584, true}, {4, true},    {-1, true},   {-5, true},    {-4, false},   {2023, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.year);
        EXPECT_EQ(is_leap_year(r.year), r.leap);
        EXPECT_EQ(days_in_month(2, r.year), r.leap ? 29 : 28);
    }
    // A month outside 1 to 12 has length 0. Code that checks a day against the month length can
    // thus reject such a month without a separate test.
    EXPECT_EQ(days_in_month(0, 2020), 0);
    EXPECT_EQ(days_in_month(13, 2020), 0);
    EXPECT_EQ(days_in_month(4, 2020), 30);
}

// The Julian calendar before 15 October 1582; 1 BC (-1) is a leap year.
// Day numbers from the Fliegel-Van Flandern integer formula, computed in
// python3 (1 January 4713 BC is Julian Day 0).
struct JulianRow {
    // Uses the same weekday numbering as GregorianRow. The struct also serves the table for the
    // days just after the switch, so one loop can walk both.
    int year, month, day, day_number, weekday;
};
// The first rows go from 1 January, number -1, to 3 January, number 1. The day between would be
// number 0, which stands for the cleared date and so cannot make the round trip. The rows 1721422
// and 1721423 show 31 December of year -1 running straight into 1 January of year 1.
const JulianRow k_julian[] = {
    {-4713, 1, 1, -1, 2}, {-4713, 1, 3, 1, 4}, {-4713, 12, 31, 364, 3}, {-4712, 1, 1, 365, 4},
    {-5, 2, 29, 1719655, 3}, {-1, 1, 1, 1721057, 5}, {-1, 2, 29, 1721116, 1}, {-1, 3, 1, 1721117, 2},
    {-1, 12, 31, 1721422, 6}, {1, 1, 1, 1721423, 7}, {4, 2, 29, 1722577, 6}, {100, 2, 29, 1757641, 7},
    {1000, 1, 1, 2086307, 2}, {1500, 2, 29, 2268991, 7}, {1582, 10, 4, 2299159, 5}, {-2331, 10, 7, 870304, 4},
    {-4027, 9, 30, 250833, 5}, {-2057, 1, 11, 970113, 7}, {-1049, 8, 13, 1338500, 5}, {-3972, 12, 22, 271005, 3},
    {-806, 8, 7, 1427249, 1}, {-72, 1, 10, 1695134, 3}, {657, 8, 19, 1961257, 7}, {-3475, 6, 26, 452355, 4},
    {1030, 4, 22, 2097376, 4}, {-1053, 8, 28, 1337054, 1}, {-528, 9, 15, 1528828, 3}, {-3507, 2, 27, 440548, 6},
    {1092, 10, 16, 2120199, 7}, {-4355, 4, 20, 130868, 6}, {-925, 11, 21, 1383891, 1}, {-4478, 6, 7, 85990, 5},
    {-4573, 5, 21, 51275, 3}, {933, 2, 20, 2061886, 4}, {1353, 11, 26, 2215570, 3}, {-1589, 3, 2, 1141101, 6},
    {-1627, 5, 8, 1127288, 4}, {-928, 4, 3, 1382563, 3}, {-2915, 1, 31, 656749, 5}, {-774, 10, 1, 1438992, 5},
    {-949, 1, 22, 1374821, 3}, {-3863, 10, 23, 310757, 2}, {715, 12, 27, 1982571, 6}, {862, 12, 10, 2036246, 5},
    {-2485, 1, 26, 813801, 5}, {-645, 1, 18, 1485853, 1}, {620, 12, 17, 1947863, 4}, {224, 8, 2, 1803087, 2},
    {-2551, 4, 8, 789767, 2}, {-4708, 8, 8, 2045, 4}, {-1945, 11, 17, 1011332, 3}, {-1248, 3, 19, 1265668, 1},
    {-448, 7, 30, 1558001, 7}, {1459, 7, 10, 2254147, 3}, {-2125, 6, 7, 945424, 7}, {660, 1, 18, 1962139, 7},
    {-3773, 1, 7, 343340, 7}, {-4560, 11, 10, 56196, 3}, {-4168, 4, 30, 199180, 5}, {707, 10, 6, 1979567, 5},
    {1291, 11, 5, 2192903, 2}, {-143, 5, 31, 1669342, 6}, {-3540, 7, 27, 428645, 3}, {-1117, 7, 3, 1313622, 5},
    {-211, 1, 23, 1644377, 3}, {-1292, 4, 9, 1249618, 2}, {-2744, 4, 23, 719289, 7}, {1196, 10, 31, 2158200, 5},
    {-989, 6, 23, 1360364, 1}, {-1268, 5, 11, 1258416, 1}, {-4026, 4, 4, 251019, 2}, {-2973, 9, 5, 635782, 3},
    {-1372, 2, 28, 1220358, 2}, {-2551, 5, 7, 789796, 3}, {-3950, 1, 3, 278687, 6},
};

// 15 October 1582 onwards, from python3.
const JulianRow k_after_switch[] = {
    {1582, 10, 15, 2299160, 6}, {1582, 10, 16, 2299161, 7}, {1582, 10, 31, 2299176, 1}, {1582, 11, 1, 2299177, 2},
    {1582, 12, 31, 2299237, 6},
};

TEST(DateCalendar, JulianDatesBeforeTheSwitch)
{
    // The two tables have different lengths and hence different array types, so the list holds
    // pointers to their first rows instead of the arrays themselves.
    for (const auto& table : {std::begin(k_julian), std::begin(k_after_switch)}) {
        // A bare pointer has lost the length, so the matching end is found by comparing it with
        // the start of the first table. A third table in the list needs its own case here, or the
        // loop would run towards the wrong end.
        const JulianRow* end = table == std::begin(k_julian) ? std::end(k_julian) : std::end(k_after_switch);
        for (const JulianRow* r = table; r != end; ++r) {
            SCOPED_TRACE(testing::Message() << r->year << "-" << r->month << "-" << r->day);
            EXPECT_EQ(julian_day_number(r->year, r->month, r->day), r->day_number);
            const Date d = ymd(r->year, r->month, r->day);
            EXPECT_FALSE(d.is_invalid());
            EXPECT_EQ(d.weekday, r->weekday);
            Date back;
            // The number alone has to select the calendar: 2299159 and below convert to Julian
            // dates, 2299160 and above to Gregorian ones.
            back.set_serial(r->day_number);
            EXPECT_EQ(back.year, r->year);
            EXPECT_EQ(back.month, r->month);
            EXPECT_EQ(back.day, r->day);
            EXPECT_EQ(back.weekday, r->weekday);
        }
    }
}

TEST(DateCalendar, KnownDayNumbers)
{
    static const struct {
        int year, month, day, day_number, weekday;
    } rows[] = {
        {2000, 1, 1, 2451544, 7},   {1970, 1, 1, 2440587, 5},  {1582, 10, 15, 2299160, 6},
        {1582, 10, 4, 2299159, 5},  {-1, 12, 31, 1721422, 6},  {1, 1, 1, 1721423, 7},
        {-4713, 1, 1, -1, 2},       {-4713, 1, 3, 1, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.year << "-" << r.month << "-" << r.day);
        const Date d = ymd(r.year, r.month, r.day);
        EXPECT_EQ(d.day_number, r.day_number);
        EXPECT_EQ(d.weekday, r.weekday);
        Date back;
        back.set_serial(r.day_number);
        // Besides the fields, this checks that set_serial kept the number it was given and set the
        // weekday to match.
        expect_ymd(back, r.year, r.month, r.day);
    }
    // 4 October 1582 (Julian) is followed directly by 15 October (Gregorian).
    Date d = ymd(1582, 10, 4);
    // The numbers on both sides of the gap are consecutive, 2299159 and 2299160, so stepping by
    // one day passes over 5 to 14 October. Stepping back must cross the same gap.
    d.add_days(1);
    expect_ymd(d, 1582, 10, 15);
    d.add_days(-1);
    expect_ymd(d, 1582, 10, 4);
    // Day number 0 is the cleared date.
    EXPECT_EQ(weekday_of_day_number(0), 0);
    // d holds a real date at this point, so the checks below prove that zero wipes the fields too.
    // Weekday 0 is a special case: the neighbours -1 and 1 are a Monday and a Wednesday, and the
    // plain cycle would make this day a Tuesday, 3.
    d.set_serial(0);
    EXPECT_EQ(d.year, 0);
    EXPECT_EQ(d.month, 0);
    EXPECT_EQ(d.day, 0);
    EXPECT_EQ(d.weekday, 0);
    EXPECT_TRUE(d.is_invalid());
}

TEST(DateCalendar, SmallFunctionsAndNames)
{
    // Weekday here means Monday to Friday, 2 to 6. Both ends of the range and both weekend days
    // are tried.
    EXPECT_FALSE(is_weekday(1));
    EXPECT_TRUE(is_weekday(2));
    EXPECT_TRUE(is_weekday(6));
    EXPECT_FALSE(is_weekday(7));
    // Months 3 and 4 sit on either side of a quarter boundary, where an off-by-one in the division
    // would show.
    EXPECT_EQ(quarter_of_month(1), 1);
    EXPECT_EQ(quarter_of_month(3), 1);
    EXPECT_EQ(quarter_of_month(4), 2);
    EXPECT_EQ(quarter_of_month(12), 4);

    EXPECT_STREQ(weekday_abbreviation(1), "Sun");
    EXPECT_STREQ(weekday_abbreviation(7), "Sat");
    // Out-of-range numbers give an empty string from these free functions, not a null pointer, so
    // their result can be printed without a test.
    EXPECT_STREQ(weekday_abbreviation(0), "");
    EXPECT_STREQ(weekday_name(4), "Wednesday");
    EXPECT_STREQ(weekday_name(8), "");
    // EXPECT_STREQ handles char and wchar_t strings. Wrapping the 16-bit text in std::u16string
    // makes the comparison go by content instead of by address.
    EXPECT_EQ(std::u16string(weekday_name_w(5)), u"Thursday");
    EXPECT_EQ(std::u16string(weekday_name_w(-1)), u"");
    EXPECT_STREQ(month_name(9), "September");
    EXPECT_STREQ(month_name(13), "");

    // The three lookups differ in strictness, and all ignore case. month_from_abbreviation looks
    // at the first three letters and disregards the rest, so "Decimal" gives 12 and "Mayday" gives
    // 5. month_from_full_name wants the whole name. month_from_name takes the full name or exactly
    // the three-letter form, so "jan" gives 1 but "Sept" gives 0. Null, empty and too-short text
    // give 0.
    static const struct {
        const char* text;
        int abbreviation, full, any;
    } rows[] = {
        {"jan", 1, 0, 1},      {"JUNE", 6, 6, 6},      {"Sept", 9, 0, 0},          {"september", 9, 9, 9},
        {"Decimal", 12, 0, 0}, {"May", 5, 5, 5},       {"ma", 0, 0, 0},            {"", 0, 0, 0},
        {nullptr, 0, 0, 0},    {"xyz", 0, 0, 0},       {"Mayday", 5, 0, 0},        {"oCtObEr", 10, 10, 10},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(null)");
        EXPECT_EQ(month_from_abbreviation(r.text), r.abbreviation);
        EXPECT_EQ(month_from_full_name(r.text), r.full);
        EXPECT_EQ(month_from_name(r.text), r.any);
    }

    const Date d = ymd(2020, 3, 13);
    EXPECT_STREQ(d.month_name(), "March");
    EXPECT_STREQ(d.weekday_name(), "Friday");
    EXPECT_EQ(d.quarter(), 1);
    EXPECT_EQ(d.days_in_month(), 31);
    // The member function differs from the free one here: a cleared date yields a null pointer,
    // not "". Callers have to test for it before using the result as a string. The month name of
    // the same date is an empty string.
    EXPECT_EQ(Date().weekday_name(), nullptr);
    EXPECT_STREQ(Date().month_name(), "");
    // Numeric results have no empty value, so DATE_INVALID marks a question that a cleared date
    // cannot answer.
    EXPECT_EQ(Date().quarter(), DATE_INVALID);
}

// --- Date validity, setters and arithmetic ---

TEST(DateArithmetic, InvalidDatesAndUncheckedSetters)
{
    EXPECT_TRUE(Date().is_invalid());
    EXPECT_FALSE(ymd(2020, 2, 29).is_invalid());
    EXPECT_TRUE(ymd(2021, 2, 29).is_invalid());
    EXPECT_TRUE(ymd(2020, 13, 1).is_invalid());
    EXPECT_TRUE(ymd(2020, 1, 0).is_invalid());
    // The month and day are fine here. The marker year by itself makes the date invalid.
    EXPECT_TRUE(ymd(DATE_NULL_YEAR, 1, 1).is_invalid());
    // Writing the field directly bypasses the setters. It shows that is_invalid looks at the
    // weekday as well as at year, month and day, so code that fills fields by hand must keep the
    // derived ones right.
    Date bad_weekday = ymd(2020, 1, 1);
    bad_weekday.weekday = 0;
    EXPECT_TRUE(bad_weekday.is_invalid());

    // Setters store what they are given: 30 February holds 1 March's day number.
    const Date feb30 = ymd(2020, 2, 30);
    EXPECT_TRUE(feb30.is_invalid());
    EXPECT_EQ(feb30.day_number, ymd(2020, 3, 1).day_number);
    EXPECT_EQ(feb30.day, 30);

    // add_years changes the year and leaves the day at 29, even where February has 28 days. The
    // result is invalid for 2021, yet because the 29 was kept, three more years reach a valid 29
    // February 2024. add_months behaves differently: twelve months from the same start give 28
    // February 2021.
    Date leap = ymd(2020, 2, 29);
    leap.add_years(1);
    EXPECT_EQ(leap.year, 2021);
    EXPECT_EQ(leap.day, 29);
    EXPECT_TRUE(leap.is_invalid());
    EXPECT_EQ(leap.day_number, ymd(2021, 3, 1).day_number);
    leap.add_years(3);
    EXPECT_FALSE(leap.is_invalid());
    expect_ymd(leap, 2024, 2, 29);

    // A month below 1 recomputes nothing.
    Date kept = ymd(2020, 5, 5);
    kept.set_ymd(1999, 0, 7);
    // The number still describes 5 May 2020 although the date is now invalid. A day number is
    // therefore no evidence that the fields beside it are good; is_invalid has to be asked.
    EXPECT_EQ(kept.day_number, ymd(2020, 5, 5).day_number);
    EXPECT_TRUE(kept.is_invalid());

    // Single-field setters must refresh the day number and weekday just as set_ymd does, which
    // expect_ymd confirms after each call.
    Date y = ymd(2019, 7, 4);
    y.set_year(2020);
    expect_ymd(y, 2020, 7, 4);
    y.set_day(25);
    expect_ymd(y, 2020, 7, 25);
    EXPECT_EQ(y.weekday, 7); // Saturday

    // plus_days hands back a new date, whereas add_days below changes the object it is called on.
    EXPECT_EQ(ymd(2020, 12, 31).plus_days(1).day_number, ymd(2021, 1, 1).day_number);
    Date p = ymd(2020, 3, 1);
    p.add_days(-1);
    expect_ymd(p, 2020, 2, 29);
    // One day leads from 29 February to 1 March 2020, and 365 more lead to 1 March 2021.
    p.add_days(366);
    expect_ymd(p, 2021, 3, 1);

    expect_ymd(ymd(2020, 5, 17).first_of_month(), 2020, 5, 1);
    // A cleared date stays cleared. It must not turn into day 1 of month 0 with some day number of
    // its own.
    EXPECT_EQ(Date().first_of_month().day_number, 0);
    EXPECT_TRUE(Date().first_of_month().is_invalid());
}

// A date on the last day of its month moves to the last day of the target month, so 28 February
// 2019 plus one month is 31 March. Other dates keep their day, cut to the target month's length:
// 30 January 2020 plus one is 29 February. Steps are therefore not reversible, since going back
// one month from that 29 February gives 31 January.
TEST(DateArithmetic, AddMonths)
{
    static const struct {
        // n is the signed step in months, and the last three members are the expected date.
        // Counting months from zero, May 2020 is 2020 * 12 + 4 = 24244. Minus 17 that is 24227 =
        // 2018 * 12 + 11, or December 2018. The steps -12 and -13 from January check the borrow at
        // the year boundary.
        int y, m, d, n, ry, rm, rd;
    } rows[] = {
        {2020, 11, 30, 14, 2022, 1, 31}, // the last day stays the last day
        {2020, 1, 15, -1, 2019, 12, 15}, {2020, 1, 31, 1, 2020, 2, 29},  {2019, 1, 31, 1, 2019, 2, 28},
        {2019, 2, 28, 1, 2019, 3, 31},   {2020, 4, 30, 1, 2020, 5, 31},  {2020, 3, 31, -1, 2020, 2, 29},
        {2020, 5, 15, -17, 2018, 12, 15}, {2020, 12, 15, 1, 2021, 1, 15}, {2020, 1, 15, -12, 2019, 1, 15},
        {2020, 1, 15, -13, 2018, 12, 15}, {2019, 2, 28, 12, 2020, 2, 29}, {2020, 2, 29, 12, 2021, 2, 28},
        {2020, 3, 30, -1, 2020, 2, 29},   {2020, 7, 10, 0, 2020, 7, 10},  {2020, 6, 30, 1, 2020, 7, 31},
        {2020, 1, 30, 1, 2020, 2, 29},    {2000, 12, 31, 1200, 2100, 12, 31},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << "-" << r.d << " + " << r.n);
        Date d = ymd(r.y, r.m, r.d);
        d.add_months(r.n);
        expect_ymd(d, r.ry, r.rm, r.rd);
        EXPECT_FALSE(d.is_invalid());
    }
}

// The nth weekday is the first one in the month plus 7 * (n - 1) days. January 2021 starts on a
// Friday, so the fifth Friday is 1 + 28 = 29. February 2021 starts on a Monday and has 28 days, so
// a fifth Monday would be the 29th and the call fails.
TEST(DateArithmetic, NthWeekday)
{
    static const struct {
        int y, m, weekday, n;
        bool ok;
        int day;
    } rows[] = {
        {2020, 5, 1, 2, true, 10},  // Mother's Day: second Sunday of May
        {2021, 1, 6, 5, true, 29},  // fifth Friday
        {2021, 2, 2, 5, false, 0},  // no fifth Monday in February 2021
        {2021, 11, 5, 4, true, 25}, // Thanksgiving: fourth Thursday
        {2020, 8, 7, 1, true, 1},   {2020, 8, 1, 1, true, 2},  {2020, 5, 1, 0, false, 0},
        {2020, 5, 1, 6, false, 0},  {2020, 5, 0, 1, false, 0}, {2020, 5, 8, 1, false, 0},
        {2020, 13, 1, 1, false, 0}, {2020, 0, 1, 1, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << " weekday " << r.weekday << " #" << r.n);
        // Starting from a valid date makes the failing rows meaningful: they have to clear what
        // was there, not merely leave an empty date empty.
        Date d = ymd(2000, 6, 6);
        EXPECT_EQ(d.set_nth_weekday(r.y, r.m, r.weekday, r.n), r.ok);
        if (r.ok) {
            expect_ymd(d, r.y, r.m, r.day);
            EXPECT_EQ(d.weekday, r.weekday);
        } else {
            // After a failure the date equals a cleared one and its earlier value is lost. A
            // caller who needs the old value has to copy it before the call.
            EXPECT_EQ(d.day_number, 0);
            EXPECT_EQ(d.year, 0);
            EXPECT_EQ(d.month, 0);
            EXPECT_EQ(d.day, 0);
            EXPECT_EQ(d.weekday, 0);
        }
    }
}

TEST(DateArithmetic, CompareAndDifferences)
{
    const Date a = ymd(2020, 3, 13);
    const Date b = ymd(2020, 3, 2);
    // This date carries the day number of 1 March 2020, so a function that skipped the validity
    // check would return a believable result instead of the marker.
    const Date invalid = ymd(2020, 2, 30);
    EXPECT_EQ(a.compare(b), 1);
    EXPECT_EQ(b.compare(a), -1);
    EXPECT_EQ(a.compare(ymd(2020, 3, 13)), 0);
    // Invalid dates sort before valid ones and equal to one another, whatever their day numbers.
    // Here 30 February has a real number and Date() has 0, and they still compare equal.
    EXPECT_EQ(invalid.compare(b), -1);
    EXPECT_EQ(b.compare(invalid), 1);
    EXPECT_EQ(invalid.compare(Date()), 0);
    EXPECT_TRUE(a.same_month_day(ymd(1999, 3, 13)));
    EXPECT_FALSE(a.same_month_day(ymd(1999, 3, 14)));
    // An invalid date does not match even itself, so this test cannot be used as an identity
    // check.
    EXPECT_FALSE(invalid.same_month_day(invalid));

    EXPECT_EQ(a.days_between(b), 11);
    EXPECT_EQ(b.days_between(a), -11);
    EXPECT_EQ(a.weeks_between(b), 1);
    EXPECT_EQ(b.weeks_between(a), -1); // toward zero
    EXPECT_EQ(ymd(2020, 1, 1).months_between(ymd(2020, 3, 30)), -2); // 89 days, toward zero
    EXPECT_EQ(ymd(2020, 3, 30).months_between(ymd(2020, 1, 1)), 2);
    // One invalid side is enough, whichever side it is. Callers must check for DATE_INVALID before
    // doing arithmetic with the result.
    for (const int v : {a.days_between(invalid), invalid.days_between(a), a.weeks_between(invalid),
                        a.months_between(invalid), a.years_between(invalid), invalid.weekdays_between(a),
                        invalid.day_of_year(), invalid.first_weekday_of_month(), invalid.first_weekday_of_year()})
        EXPECT_EQ(v, DATE_INVALID);
    // The week functions signal an invalid date with 0 rather than DATE_INVALID. Real weeks start
    // at 1, so 0 cannot be mistaken for one.
    EXPECT_EQ(invalid.week_of_month(), 0);
    EXPECT_EQ(invalid.week_of_year(), 0);

    // Both ends count: 2 to 6 March and 9 to 13 March give five days each. That is why a Monday
    // compared with itself gives 1, while days_between would give 0.
    EXPECT_EQ(a.weekdays_between(b), 10); // Friday 13 back to Monday 2 March 2020
    EXPECT_EQ(b.weekdays_between(b), 1);
    EXPECT_EQ(ymd(2020, 3, 1).weekdays_between(ymd(2020, 3, 1)), 0); // a Sunday
}

// Counts completed years from the argument to the date it is called on. Someone born on 29
// February 2000 completes the first year on 1 March 2001, not on 28 February. When the date is the
// earlier one the count is negative and still rounds toward zero, so 15 June 2000 against 1 March
// 2001 is 0.
TEST(DateArithmetic, WholeYears)
{
    // The same-year rows guard against a shortcut. Taking the year difference and subtracting one
    // when the month and day come earlier would give -1 for 1 January against 31 December 2000,
    // where the answer is 0.
    static const struct {
        int y, m, d, oy, om, od, years;
    } rows[] = {
        {2001, 2, 28, 2000, 2, 29, 0}, {2001, 3, 1, 2000, 2, 29, 1},  {2020, 6, 15, 2000, 6, 15, 20},
        {2020, 6, 14, 2000, 6, 15, 19}, {2020, 5, 20, 2000, 6, 15, 19}, {2000, 6, 15, 2000, 6, 15, 0},
        // this before other
        {2000, 6, 15, 2001, 3, 1, 0},  {2000, 1, 1, 2001, 3, 1, -1},  {2000, 3, 2, 2001, 3, 1, 0},
        {2000, 3, 1, 2001, 3, 1, -1},  {2000, 3, 1, 2020, 3, 1, -20},
        // the same year, either way round, is less than a whole year
        {2000, 5, 10, 2000, 5, 11, 0}, {2000, 1, 1, 2000, 12, 31, 0}, {2000, 12, 31, 2000, 1, 1, 0},
        {2000, 5, 11, 2000, 5, 10, 0}, {2000, 2, 29, 2000, 3, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << "-" << r.d << " from " << r.oy << "-" << r.om << "-"
                                        << r.od);
        EXPECT_EQ(ymd(r.y, r.m, r.d).years_between(ymd(r.oy, r.om, r.od)), r.years);
    }
}

// Pairs (later, earlier) from python3: whole years by the birthday rule and
// the Monday-to-Friday days of the inclusive range.
const struct {
    // The order within a pair matters: the test calls the functions on the later date, which keeps
    // the expected counts positive.
    int later[3], earlier[3], years, weekdays;
} k_pairs[] = {
    {{1988, 1, 7}, {1981, 12, 4}, 6, 1590}, {{1937, 4, 12}, {1929, 12, 14}, 7, 1911},
    {{1993, 2, 6}, {1987, 3, 15}, 5, 1540}, {{1929, 6, 28}, {1923, 10, 24}, 5, 1483},
    {{1961, 3, 14}, {1957, 2, 3}, 4, 1072}, {{2060, 3, 13}, {2059, 6, 15}, 0, 195},
    {{1909, 8, 5}, {1902, 10, 19}, 6, 1774}, {{1940, 12, 31}, {1937, 2, 19}, 3, 1008},
    {{1932, 3, 22}, {1925, 6, 22}, 6, 1762}, {{2033, 6, 11}, {2028, 1, 18}, 5, 1409},
    {{1954, 10, 12}, {1952, 8, 30}, 2, 552}, {{1930, 4, 23}, {1925, 1, 5}, 5, 1383},
    {{1944, 7, 4}, {1941, 12, 17}, 2, 665}, {{1918, 4, 3}, {1913, 8, 6}, 4, 1216},
    {{1993, 7, 7}, {1989, 4, 11}, 4, 1107}, {{2092, 3, 23}, {2091, 11, 20}, 0, 89},
    {{2098, 3, 25}, {2092, 6, 4}, 5, 1515}, {{2004, 9, 6}, {1998, 5, 18}, 6, 1646},
    {{2030, 2, 26}, {2025, 11, 16}, 4, 1117}, {{1908, 2, 20}, {1904, 4, 23}, 3, 999},
    {{1950, 2, 4}, {1945, 7, 25}, 4, 1183}, {{2004, 12, 20}, {1998, 12, 13}, 6, 1571},
    {{1981, 10, 12}, {1975, 5, 9}, 6, 1677}, {{1909, 2, 13}, {1908, 10, 9}, 0, 91},
    {{1932, 4, 13}, {1924, 11, 7}, 7, 1939}, {{2039, 4, 12}, {2035, 2, 21}, 4, 1080},
    {{2097, 12, 28}, {2090, 3, 4}, 7, 2040}, {{1928, 5, 6}, {1925, 6, 25}, 2, 747},
    {{1959, 7, 11}, {1956, 7, 21}, 2, 775}, {{1908, 10, 16}, {1906, 4, 11}, 2, 658},
    {{2096, 12, 10}, {2091, 4, 28}, 5, 1466}, {{2026, 5, 24}, {2018, 5, 2}, 8, 2103},
    {{2060, 4, 12}, {2056, 3, 29}, 4, 1054}, {{2027, 6, 29}, {2025, 10, 1}, 1, 455},
    {{2063, 6, 8}, {2056, 8, 28}, 6, 1770}, {{1971, 8, 13}, {1968, 4, 6}, 3, 875},
    {{1919, 3, 12}, {1915, 5, 31}, 3, 988}, {{2001, 10, 19}, {1996, 6, 13}, 5, 1397},
    {{2013, 7, 31}, {2008, 7, 28}, 5, 1308}, {{2039, 1, 22}, {2035, 9, 13}, 3, 877},
};

TEST(DateArithmetic, PairsAgreeWithPython)
{
    for (const auto& r : k_pairs) {
        const Date a = ymd(r.later[0], r.later[1], r.later[2]);
        const Date b = ymd(r.earlier[0], r.earlier[1], r.earlier[2]);
        SCOPED_TRACE(testing::Message() << a.year << "-" << a.month << "-" << a.day << " from " << b.year << "-"
                                        << b.month << "-" << b.day);
        EXPECT_EQ(a.years_between(b), r.years);
        // An example: 20 November 2091 to 23 March 2092 is 125 days with both ends included. That
        // makes 17 full weeks with 85 weekdays, and the six days left over run from Tuesday to
        // Sunday and add 4, for 89 in total.
        EXPECT_EQ(a.weekdays_between(b), r.weekdays);
    }
}

// The week of the month follows the same rule as the week of the year: weeks begin on Sunday and
// the first may be short. 1 February 2020 was a Saturday, so week 1 of that month is a single day
// and 2 February already belongs to week 2.
TEST(DateArithmetic, WeeksOfMonthAndYear)
{
    static const struct {
        int y, m, d, week_of_month, week_of_year;
    } rows[] = {
        {2020, 3, 1, 1, 10},  {2020, 3, 7, 1, 10},  {2020, 3, 8, 2, 11}, {2020, 2, 1, 1, 5},
        {2020, 2, 2, 2, 6},   {2020, 1, 1, 1, 1},   {2020, 1, 5, 2, 2},  {2017, 1, 1, 1, 1}, // a Sunday
        {2017, 1, 7, 1, 1},   {2017, 1, 8, 2, 2},   {2020, 12, 31, 5, 53},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << "-" << r.d);
        const Date d = ymd(r.y, r.m, r.d);
        EXPECT_EQ(d.week_of_month(), r.week_of_month);
        EXPECT_EQ(d.week_of_year(), r.week_of_year);
    }
    // The day within the month plays no part. 1 March 2020 was a Sunday, 1, and 1 January 2020 a
    // Wednesday, 4.
    EXPECT_EQ(ymd(2020, 3, 20).first_weekday_of_month(), 1);
    EXPECT_EQ(ymd(2020, 3, 20).first_weekday_of_year(), 4);
}

// Wild values wrap and never trap (the suite runs under UBSan too).
TEST(DateArithmetic, ExtremeValuesDoNotTrap)
{
    for (const int n : {INT_MAX, INT_MIN, INT_MIN + 1, -1, 1, 100000000, -100000000}) {
        SCOPED_TRACE(n);
        Date d;
        d.set_serial(n);
        // A plain C++ remainder of a negative number is zero or negative, so the weekday
        // calculation has to shift it into 1 to 7 for the negative serials in this list.
        EXPECT_GE(d.weekday, 1);
        EXPECT_LE(d.weekday, 7);
        EXPECT_FALSE(d.is_invalid());
        // Both conversions have to be exact inverses out to the limits of int, where the years lie
        // nearly six million away from zero.
        EXPECT_EQ(julian_day_number(d.year, d.month, d.day), n);
        // From here on the results have no expected value, and the calls just have to return. d is
        // carried from one call to the next, so the later steps start from fields that may already
        // have wrapped.
        d.add_days(n);
        d.add_months(n);
        d.add_years(n);
        d.set_day(n);
        (void)d.days_between(ymd(2000, 1, 1));
        (void)d.weekdays_between(ymd(2000, 1, 1));
        (void)d.years_between(ymd(2000, 1, 1));
        (void)d.week_of_year();
        (void)julian_day_number(n, n, n);
        (void)quarter_of_month(n);
        (void)is_leap_year(n);
        DateTime t = dt(2000, 1, 1, 12, 0, 0);
        t.add_seconds(n);
        t.add_minutes(n);
        t.add_hours(n);
        (void)t.to_seconds();
    }
    // Fills the fields directly with values no setter would derive, so add_months has to cope with
    // a month and day far outside their ranges.
    Date wild;
    wild.year = INT_MAX;
    wild.month = INT_MAX;
    wild.day = INT_MIN;
    wild.weekday = INT_MIN;
    wild.add_months(INT_MAX);
    wild.add_months(INT_MIN);
    // INT_MAX is odd and so not a leap year. Its February has 28 days, hence four of each weekday
    // and no fifth Sunday. The refusal also clears the date, which the next line confirms.
    EXPECT_FALSE(wild.set_nth_weekday(INT_MAX, 2, 1, 5));
    EXPECT_TRUE(wild.is_invalid());
}

// --- Time and DateTime ---

TEST(DateTimeValues, TimeOfDay)
{
    // A default Time means that no time is given, which is different from midnight on the next
    // line.
    EXPECT_TRUE(Time().is_invalid());
    EXPECT_FALSE((Time{0, 0, 0}).is_invalid());
    EXPECT_FALSE((Time{23, 59, 59}).is_invalid());
    // The upper limits are exclusive: 24:00:00 is not accepted as the end of a day, nor is 60 as a
    // leap second.
    EXPECT_TRUE((Time{24, 0, 0}).is_invalid());
    EXPECT_TRUE((Time{0, 60, 0}).is_invalid());
    EXPECT_TRUE((Time{0, 0, 60}).is_invalid());
    EXPECT_TRUE((Time{0, -1, 0}).is_invalid());

    // Midnight and noon both show as 12, and counting starts again at 1 from 13 on. A bare
    // remainder by 12 would give 0 for the first two.
    static const struct {
        int hour, hour12;
    } hours[] = {{0, 12}, {1, 1}, {11, 11}, {12, 12}, {13, 1}, {23, 11}};
    for (const auto& r : hours)
        EXPECT_EQ((Time{r.hour, 0, 0}).hour12(), r.hour12) << r.hour;

    // An invalid time compares as if it were midnight, whether it is unset or out of range like
    // 25:00:00. It therefore equals 0:00:00 and comes before 0:00:01.
    static const struct {
        Time a, b;
        int result;
    } rows[] = {
        {{-1, -1, -1}, {0, 0, 0}, 0}, {{-1, -1, -1}, {0, 0, 1}, -1}, {{0, 0, 1}, {-1, -1, -1}, 1},
        {{10, 0, 0}, {9, 59, 59}, 1}, {{9, 30, 0}, {9, 31, 0}, -1},   {{9, 30, 5}, {9, 30, 5}, 0},
        {{-1, -1, -1}, {-1, -1, -1}, 0}, {{25, 0, 0}, {0, 0, 0}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a.hour << ":" << r.a.minute << ":" << r.a.second << " vs " << r.b.hour
                                        << ":" << r.b.minute << ":" << r.b.second);
        EXPECT_EQ(r.a.compare(r.b), r.result);
    }
}

TEST(DateTimeValues, CarryAcrossUnitsAndDays)
{
    // One second back from midnight on 1 March has to borrow through the second, minute, hour, day
    // and month, and then find the leap day.
    DateTime t = dt(2020, 3, 1, 0, 0, 0);
    t.add_seconds(-1);
    expect_ymd(t.date, 2020, 2, 29);
    EXPECT_EQ(t.time.hour, 23);
    EXPECT_EQ(t.time.minute, 59);
    EXPECT_EQ(t.time.second, 59);

    // Whatever the step, the clock moves by exactly that many seconds.
    static const int steps[] = {1,      59,       60,        61,         3599,      3600,      86399,   86400,
                                86401, -1,       -59,       -60,        -61,       -86400,    -86401,  1000000007,
                                -999999937, INT_MAX, INT_MIN + 1};
    for (const int n : steps) {
        SCOPED_TRACE(n);
        // Thirty seconds before the leap day, so even small steps cross a date boundary: plus 59
        // seconds is 00:00:29 on 29 February 2020.
        DateTime a = dt(2020, 2, 28, 23, 59, 30);
        // Taking the difference of two to_seconds values checks the step without repeating the
        // carry logic under test.
        const int64_t before = a.to_seconds();
        a.add_seconds(n);
        EXPECT_FALSE(a.is_invalid());
        EXPECT_EQ(a.to_seconds() - before, n);
        DateTime m = dt(2020, 2, 28, 23, 59, 30);
        // Integer division drops the rest toward zero, so a step of 59 becomes no minutes and -61
        // becomes -1. The expected change is thus built from n / 60 and not from n.
        m.add_minutes(n / 60);
        EXPECT_EQ(m.to_seconds() - before, static_cast<int64_t>(n / 60) * 60);
        // Adding whole minutes must leave the seconds as they were, also when the day changes.
        EXPECT_EQ(m.time.second, 30);
        DateTime h = dt(2020, 2, 28, 23, 59, 30);
        // The same truncation applies to hours: 86399 seconds become 23 hours.
        h.add_hours(n / 3600);
        EXPECT_EQ(h.to_seconds() - before, static_cast<int64_t>(n / 3600) * 3600);
    }
}

TEST(DateTimeValues, SecondsAndDifferences)
{
    const DateTime a = dt(2000, 1, 1, 1, 2, 3);
    // Seconds are the day number times 86400 plus the time of day, here 1 * 3600 + 2 * 60 + 3 =
    // 3723. The ll suffix is needed because the product, 211813401600, does not fit in an int.
    EXPECT_EQ(a.to_seconds(), 2451544ll * 86400 + 3723);
    DateTime no_time = a;
    no_time.time = Time();
    // A missing time adds nothing, the same as midnight. A cleared date likewise contributes 0
    // below, leaving the bare time of day.
    EXPECT_EQ(no_time.to_seconds(), 2451544ll * 86400);
    DateTime no_date = a;
    no_date.date = Date();
    EXPECT_EQ(no_date.to_seconds(), 3723);

    const DateTime b = dt(2000, 1, 8, 0, 0, 0);
    // Seven days less 01:02:03 is 604800 - 3723 = 601077 seconds. The larger units below are this
    // span cut toward zero, for example 601077 / 3600 = 166 hours.
    EXPECT_EQ(b.seconds_between(a), 6 * 86400 + 86400 - 3723);
    EXPECT_EQ(b.minutes_between(a), (6 * 86400 + 86400 - 3723) / 60);
    EXPECT_EQ(b.hours_between(a), 166);
    EXPECT_EQ(a.hours_between(b), -166); // toward zero
    EXPECT_EQ(b.days_between(a), 6);     // by seconds: 6 days 22:57:57
    EXPECT_EQ(b.weeks_between(a), 0);
    // Dropping the time switches the count from elapsed seconds to calendar days. The same two
    // dates then lie 7 days apart instead of 6, and the week count rises from 0 to 1 with it.
    DateTime c = b;
    c.time = Time();
    EXPECT_EQ(c.days_between(a), 7); // no time: by the dates
    EXPECT_EQ(c.weeks_between(a), 1);
    EXPECT_EQ(dt(2030, 6, 1, 0, 0, 0).years_between(dt(2000, 6, 1, 0, 0, 0)), 30); // 365-day years; 8 leap days
    // The span is one second short of 90 days, or three months of 30 days, and the unfinished
    // month is dropped.
    EXPECT_EQ(dt(2030, 6, 1, 0, 0, 0).months_between(dt(2030, 3, 3, 0, 0, 1)), 2);
    EXPECT_EQ(dt(2000, 1, 1, 0, 0, 0).years_between(dt(2001, 1, 1, 0, 0, 0)), -1);

    EXPECT_EQ(a.compare(b), -1);
    EXPECT_EQ(a.compare(a), 0);
    EXPECT_EQ(dt(2000, 1, 1, 1, 2, 4).compare(a), 1);
    // A DateTime without a time can still be compared and ranks equal to midnight, yet is_invalid
    // reports true for it. Equality under compare therefore does not mean that both sides are
    // valid.
    EXPECT_EQ(no_time.compare(dt(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_TRUE(no_time.is_invalid());
    EXPECT_FALSE(a.is_invalid());
    EXPECT_TRUE(DateTime().is_invalid());
    EXPECT_EQ(DateTime().time.hour, -1);
}

// --- The clock ---

int64_t fixed_clock() { return 1778848245250ll; } // 2026-05-15 12:30:45.250 UTC

// Gives its tests a known moment in a known zone. GoogleTest builds a new fixture object for each
// test and runs SetUp before the body, so a zone or clock changed inside one test does not become
// the starting point of the next.
class DateClock : public testing::Test {
protected:
    void SetUp() override
    {
        set_zone("UTC0");
        pf_clock_source_set(fixed_clock);
    }
    void TearDown() override
    {
        // Without this the fixed clock function would stay installed for tests that run later in
        // the same process.
        pf_clock_source_set(nullptr);
    }
    // Takes POSIX zone strings, where the sign is the reverse of the usual notation: "XST-5:30" is
    // five and a half hours ahead of UTC, and "XST+14" is fourteen hours behind.
    void set_zone(const char* tz) { zone_.set(tz); }

private:
    test_support::TimeZoneKeeper zone_;
};

TEST_F(DateClock, TodayAndNow)
{
    EXPECT_EQ(current_year(), 2026);
    // 1 January 2026 is 2461041, and 15 May is day 135 of that year, so today is 2461041 + 134 =
    // 2461175.
    EXPECT_EQ(today_day_number(), 2461175);
    expect_ymd(Date::today(), 2026, 5, 15);
    // DateTime::now is passed as a constructor argument that selects what to fill in; now_utc
    // below selects the same moment in UTC. The extra 250 milliseconds of the fixed clock are
    // dropped, leaving second 45.
    const DateTime now(DateTime::now);
    expect_ymd(now.date, 2026, 5, 15);
    EXPECT_EQ(now.time.hour, 12);
    EXPECT_EQ(now.time.minute, 30);
    EXPECT_EQ(now.time.second, 45);

    // Local time five and a half hours ahead of UTC.
    set_zone("XST-5:30");
    const DateTime local(DateTime::now);
    const DateTime utc(DateTime::now_utc);
    // The exact 19800, which is 5.5 * 3600, holds because the clock stands still. With a running
    // clock the two readings could fall into different seconds.
    EXPECT_EQ(local.seconds_between(utc), 19800);
    EXPECT_EQ(local.time.hour, 18);
    EXPECT_EQ(local.time.minute, 0);
    set_zone("XST+14");
    // Fourteen hours before 12:30 UTC is 22:30 on the previous day, so today's date follows the
    // local zone while now_utc stays on the 15th.
    EXPECT_EQ(Date::today().day, 14);
    EXPECT_EQ(DateTime(DateTime::now_utc).date.day, 15);
}

// days_since_today is the date minus today, so it is negative for the past and positive for the
// future, and days_until_today is its negation. Age counts completed years: a birthday on 15 May
// 2000 gives 26 on the day itself, and one on 16 May still gives 25. A date less than a year ahead
// has age 0, and one a full year ahead has -1.
TEST_F(DateClock, RelativeToToday)
{
    static const struct {
        int y, m, d, age, since_today;
    } rows[] = {
        {2000, 5, 15, 26, -9496}, {2000, 5, 16, 25, -9495}, {2026, 5, 15, 0, 0}, {2026, 5, 16, 0, 1},
        {2026, 12, 31, 0, 230}, {2026, 1, 1, 0, -134}, {2027, 5, 15, -1, 365},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << "-" << r.d);
        const Date d = ymd(r.y, r.m, r.d);
        EXPECT_EQ(d.age(), r.age);
        EXPECT_EQ(d.days_since_today(), r.since_today);
        EXPECT_EQ(d.days_until_today(), -r.since_today);
    }
    // The marker for a cleared date comes back as it is, so the sign rule of the rows above does
    // not apply to it.
    EXPECT_EQ(Date().days_until_today(), DATE_INVALID);

    const DateTime earlier = dt(2026, 5, 15, 12, 30, 44);
    EXPECT_TRUE(earlier.is_past());
    // The comparison is strict: the current second is not yet past.
    EXPECT_FALSE(dt(2026, 5, 15, 12, 30, 45).is_past());
    EXPECT_EQ(earlier.age_seconds(), 1);
    EXPECT_EQ(earlier.age_seconds_utc(), 1);
    // The gap is 1:01:45, and the unfinished minute is dropped.
    EXPECT_EQ(dt(2026, 5, 15, 11, 29, 0).age_minutes(), 61);
    EXPECT_EQ(dt(2026, 5, 16, 0, 0, 0).seconds_until_utc(), 11 * 3600 + 29 * 60 + 15);

    set_zone("XST-2");
    // A DateTime stores no zone, so the method chosen decides how its fields are read. Local time
    // is now 14:30:45, which makes the age 5 seconds. Read as UTC, the same fields lie two hours
    // ahead of the clock, hence 5 - 7200.
    EXPECT_EQ(dt(2026, 5, 15, 14, 30, 40).age_seconds(), 5);
    EXPECT_EQ(dt(2026, 5, 15, 14, 30, 40).age_seconds_utc(), 5 - 7200);
}

// Years 0 to 100 move to the century that brings them nearest the current year, while 101,
// negative and four-digit years stay. With 2026 as the current year, 77 becomes 1977, 49 years
// back, because 2077 is 51 ahead. 76 is 50 away in both directions and goes forward to 2076. 100
// is treated like 0.
TEST_F(DateClock, ShortYearsMoveToTheNearestCentury)
{
    static const struct {
        int year, expanded;
    } rows[] = {{26, 2026}, {76, 2076}, {77, 1977}, {100, 2000}, {0, 2000}, {99, 1999},
                {101, 101}, {-5, -5},   {1999, 1999}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.year);
        EXPECT_EQ(Date::expand_short_year(r.year), r.expanded);
        Date d;
        // Date::set applies the expansion before it derives the day number, so the number belongs
        // to the expanded year.
        d.set(r.year, 3, 1);
        EXPECT_EQ(d.year, r.expanded);
        EXPECT_EQ(d.day_number, julian_day_number(r.expanded, 3, 1));
    }
    // set_ymd does not expand, which is what lets dates in the first century, such as those in the
    // Julian table, be represented at all.
    EXPECT_EQ(ymd(77, 3, 1).year, 77);
    // day_of_year counts from 1 January of the date's own year.
    EXPECT_EQ(ymd(77, 3, 1).day_of_year(), 60);
    EXPECT_EQ(ymd(76, 1, 1).week_of_year(), 1);
    EXPECT_EQ(ymd(50, 12, 31).day_of_year(), 365);
    EXPECT_EQ(ymd(48, 12, 31).day_of_year(), 366);
}

int64_t clock_2050() { return 2540635200000ll; } // 2050-07-05 UTC
int64_t clock_2090() { return 3802982400000ll; } // 2090-07-06 UTC

// The result depends on the current year and not on a fixed pivot, so the same short year can
// expand differently under the two clocks used here.
TEST_F(DateClock, ShortYearTiesGoToTheLaterCentury)
{
    pf_clock_source_set(clock_2050);
    EXPECT_EQ(current_year(), 2050);
    // 2000 and 2100 both lie 50 years from 2050, and the tie goes forward. One year further on
    // there is no tie: 1 becomes 2001, 49 years back, since 2101 would be 51 ahead.
    EXPECT_EQ(Date::expand_short_year(0), 2100);
    EXPECT_EQ(Date::expand_short_year(100), 2100);
    EXPECT_EQ(Date::expand_short_year(50), 2050);
    EXPECT_EQ(Date::expand_short_year(99), 2099);
    EXPECT_EQ(Date::expand_short_year(1), 2001);
    pf_clock_source_set(clock_2090);
    EXPECT_EQ(current_year(), 2090);
    EXPECT_EQ(Date::expand_short_year(0), 2100);
    // Late in a century the window reaches into the next one. 2139 is 49 ahead of 2090 while 2039
    // is 51 behind. For 41 it is the reverse, so 2041 wins.
    EXPECT_EQ(Date::expand_short_year(39), 2139);
    EXPECT_EQ(Date::expand_short_year(41), 2041);
}

// --- Packed forms ---

TEST(DatePacked, FileLayoutAndConversions)
{
    PackedDateTime p;
    p.from_datetime(dt(2024, 12, 31, 23, 58, 7));
    uint8_t bytes[8];
    p.to_bytes(bytes);
    // The year takes two bytes with the low one first: 2024 is 0x07E8, stored as E8 07. Month,
    // day, hour, minute and second follow in one byte each, then an eighth byte that is 0 here.
    // Files depend on this order, so it must not change with the members of the struct.
    const uint8_t expected[8] = {0xE8, 0x07, 12, 31, 23, 58, 7, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
    const PackedDateTime q = PackedDateTime::from_bytes(bytes);
    EXPECT_EQ(q.compare(p), 0);
    EXPECT_EQ(q.date.year, 2024);
    // The packed date holds no day number and works it out from its three fields on request, which
    // is why this is a call here and a plain member on Date.
    EXPECT_EQ(q.date.day_number(), ymd(2024, 12, 31).day_number);

    // No time packs as 255, 255, 255 and sorts before midnight.
    DateTime date_only = dt(2024, 12, 31, 0, 0, 0);
    date_only.time = Time();
    PackedDateTime n;
    n.from_datetime(date_only);
    n.to_bytes(bytes);
    const uint8_t no_time[8] = {0xE8, 0x07, 12, 31, 255, 255, 255, 0};
    EXPECT_EQ(std::memcmp(bytes, no_time, 8), 0);
    PackedDateTime midnight;
    midnight.from_datetime(dt(2024, 12, 31, 0, 0, 0));
    // 255 is larger than a real hour, so comparing the bytes as they stand would put a missing
    // time last. DateTime::compare also differs, since it ranks a missing time equal to midnight.
    // Sorting packed values and sorting unpacked ones can thus give different orders.
    EXPECT_EQ(n.compare(midnight), -1);
    EXPECT_EQ(midnight.compare(n), 1);

    // The year is a signed 16-bit field.
    PackedDate bc;
    bc.from_date(ymd(-1, 6, 1));
    EXPECT_EQ(bc.year, -1);
    PackedDateTime bc_full;
    bc_full.date = bc;
    bc_full.to_bytes(bytes);
    // -1 is 0xFFFF in 16 bits, so both bytes are FF. Reading them back has to restore the sign, or
    // the year would come out as 65535.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(PackedDateTime::from_bytes(bytes).date.year, -1);
    EXPECT_EQ(bc.day_number(), ymd(-1, 6, 1).day_number);

    PackedDate invalid;
    // Starting from a nonzero year proves that converting an invalid date overwrites the old
    // content with zeros instead of leaving it in place.
    invalid.year = 7;
    invalid.from_date(ymd(2021, 2, 29));
    EXPECT_EQ(invalid.year, 0);
    EXPECT_EQ(invalid.month, 0);
    EXPECT_EQ(invalid.day, 0);

    // The year decides first, then the month, then the day, so 31 December 2019 comes before 1
    // January 2020. The row with year -5 needs a signed comparison: as an unsigned value it would
    // be 65531 and sort after year 3.
    static const struct {
        PackedDate a, b;
        int result;
    } rows[] = {
        {{2020, 5, 5}, {2020, 5, 5}, 0}, {{2019, 12, 31}, {2020, 1, 1}, -1}, {{2020, 2, 1}, {2020, 1, 31}, 1},
        {{2020, 1, 2}, {2020, 1, 1}, 1}, {{-5, 1, 1}, {3, 1, 1}, -1},
    };
    // The unary + in the message widens the month and day to int, so that they print as numbers
    // and not as characters.
    for (const auto& r : rows)
        EXPECT_EQ(r.a.compare(r.b), r.result) << r.a.year << "-" << +r.a.month << "-" << +r.a.day;
    PackedTime t1;
    t1.from_time(Time{10, 0, 0});
    PackedTime t2;
    t2.from_time(Time{9, 59, 59});
    EXPECT_EQ(t1.compare(t2), 1);
    EXPECT_EQ(t2.compare(t1), -1);

    // Clearing zeroes the time bytes too. A cleared value thus carries the time bytes of midnight,
    // not the 255s that mark a missing time.
    p.clear();
    p.to_bytes(bytes);
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(bytes, zero, 8), 0);
}

TEST_F(DateClock, PackedNowKeepsTheEighthByte)
{
    // The nonzero last byte makes a loss visible. now() has to replace the seven date and time
    // bytes and leave this one as from_bytes read it; with 0 here, a function that wiped it would
    // pass unnoticed.
    uint8_t in[8] = {0, 0, 0, 0, 0, 0, 0, 0x5A};
    PackedDateTime p = PackedDateTime::from_bytes(in);
    p.now();
    uint8_t out[8];
    p.to_bytes(out);
    const uint8_t expected[8] = {0xEA, 0x07, 5, 15, 12, 30, 45, 0x5A};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    PackedDate d;
    // PackedDate::today reads the same fixed clock, so it must match the date part that now()
    // stored.
    d.today();
    EXPECT_EQ(d.compare(p.date), 0);
}

} // namespace
