#pragma once
// The working parts of the desk tools, apart from their windows: the
// calculator's pending stack and display, the unit tables, the calendar's
// grid and day moves, and the character maps' cells, blocks, filter and
// favourites. Each window drives one of these and shows its state.
//
// GUI thread only (no locks); nothing here touches a window.

#include "core/time/kx_date.h"
#include "system/text/kx_codepage_names.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// ===== Calculator =====

// Commands of the calculator (buttons, menu and keys).
enum CalcCommand : int32_t {
    CALC_ADD = 1001,
    CALC_SUBTRACT = 1002,
    CALC_MULTIPLY = 1003,
    CALC_DIVIDE = 1004,
    CALC_POWER = 1005,
    CALC_SQRT = 1006,
    CALC_LN = 1007,
    CALC_SQUARE = 1008,
    CALC_FACTORIAL = 1009,
    CALC_PAREN_OPEN = 1010,
    CALC_PAREN_CLOSE = 1011,
    CALC_EQUALS = 1012,
    CALC_LOG10 = 1013,
    CALC_INVERSE = 1014,
    CALC_STORE = 1015,
    CALC_BACKSPACE = 1016,
    CALC_CLEAR = 1017,
    CALC_CLEAR_ENTRY = 1018,
    CALC_SIGN = 1019,
    CALC_DIGIT_1 = 1020, // 1020-1028 the digits 1 to 9
    CALC_DIGIT_0 = 1029,
    CALC_POINT = 1030,
    CALC_PI = 1031,
    CALC_E = 1032,
    CALC_EULER = 1033,
    CALC_GOLDEN = 1034,
    CALC_SQRT2 = 1035,
    CALC_CONVERT = 1037,
    CALC_COPY = 11219,
    CALC_PASTE = 11196,
    CALC_UNDO = 11222,
};

struct CalculatorPendingOp {
    int32_t op = 0;
    double left = 0.0;
};

// The calculator's state: the pending operations and the display. The
// display holds either a computed value or the digits the user typed; what
// it shows is display_text().
class CalculatorEngine {
public:
    std::vector<CalculatorPendingOp> pending; // last in first out (back)
    int32_t depth = 0;                        // open parentheses
    bool start = true;                        // until the first digit or edit
    bool operand = false;                     // an operand since the last operator
    bool selected = false;                    // the whole display is selected
    int32_t pressed_op = 0;                   // the operator button shown pressed, 0 none
    int32_t sounds = 0;                       // error sounds played (each also calls sound)
    void (*sound)() = nullptr;                // the "SystemHand" sound

    CalculatorEngine();

    // The number the display holds.
    double value_get() const;
    // Shows v (a computed value): sets the operand flag, no selection.
    void value_set(double v);
    // value_set after recording the display for Undo.
    void value_set_undoable(double v);
    // The display as shown: "1,234,567.5", "-12.", "0"; numbers past the
    // display's 15 integer places in exponent form ("5.109094217e+19"),
    // "Infinity", "-Infinity" and "Not a number".
    std::string display_text() const;

    // Runs a command; false for one that is not the engine's (Store,
    // Convert, Copy and the window's own).
    bool command(int32_t id);
    // A key typed into the display (framework key code, modifier mask):
    // true when the calculator took it; otherwise it goes to the window.
    bool key(uint32_t code, uint32_t modifiers, int32_t& command_out);

    void digit_type(char c);
    void operator_press(int32_t op);
    void equals();
    void paren_open();
    void paren_close();
    void pending_apply_last();
    void backspace();
    void clear();
    void clear_entry();
    bool undo();

    // The copy text: no blanks or grouping commas, no trailing point;
    // empty for an empty display.
    std::string copy_text() const;
    // Paste: commas removed, parsed as a number (a text that is none reads
    // as 0), shown.
    void paste(const std::string& text);

    // "(" is enabled while the start flag is set or no operand is shown;
    // ")" while a parenthesis is open.
    bool paren_open_enabled() const { return start || !operand; }
    bool paren_close_enabled() const { return depth > 0; }

    static int precedence(int32_t op);
    // n! of x's integer part in 64-bit arithmetic, 1 below 2, saturated at
    // the largest 64-bit value above 20!.
    static double factorial(double x);
    // The display form of a value.
    static std::string format(double v);

private:
    void error_sound();
    void show_number(double v);

    double value_ = 0.0;
    bool typed_ = false;     // entry_ holds typed digits
    std::string entry_;      // digits and point as typed, no sign
    bool negative_ = false;  // the typed entry's sign
    std::vector<double> undo_;
};

// ===== Unit conversion =====

struct MeasurementUnit {
    const char* name;
    const char* factor; // how many of this unit make one base unit
};

constexpr int32_t MEASUREMENT_CATEGORIES = 5;
// "Area", "Distance", "Mass", "Velocity", "Volume"; null outside 0-4.
const char* measurement_category_name(int32_t category);
// The category's units in table order, ending with an empty entry.
const MeasurementUnit* measurement_units(int32_t category);
// The unit names sorted by text, as the lists show them.
std::vector<std::string> measurement_units_sorted(int32_t category);
// The factor of a unit of a category parsed; 0 when unknown.
double measurement_factor(int32_t category, const std::string& unit);
// The ratio to multiply by (to / from); 0 when a factor is 0 or unknown.
double measurement_ratio(int32_t category, const std::string& from, const std::string& to);
// The conversion through the calculator: Multiply, the ratio shown as an
// undoable value, applied, the display selected. False (nothing done) for
// a ratio of 0 or exactly 1.
bool units_convert_apply(CalculatorEngine& calc, double ratio);

// ===== Calendar =====

// The day moved by step within the month of date (wrapping to the same
// weekday at the other end).
int32_t calendar_day_move(const Date& date, int32_t step);
// The grid cell (column 0 Sunday, row from 0) of day d in date's month.
void calendar_day_cell(const Date& date, int32_t d, int32_t& column, int32_t& row);
// The date as the calendar shows it: the locale's short date (UTF-16);
// empty for an invalid date.
std::u16string calendar_date_text(const Date& date);
// The column edges of a grid of width over 7 columns: 8 x positions.
std::vector<int32_t> calendar_columns(int32_t left, int32_t width);

// ===== Character map (8-bit) =====

constexpr uint32_t CHARMAP_PICK = 0x1;
constexpr uint32_t CHARMAP_FACE_ROW = 0x2;
constexpr uint32_t CHARMAP_CODEPAGE_ROW = 0x4;
constexpr uint32_t CHARMAP_CHARSET_ROW = 0x8;
constexpr uint32_t CHARMAP_REMEMBER = 0x10;
constexpr uint32_t CHARMAP_CHARSET_GIVES = 0x20;
constexpr uint32_t CHARMAP_STORED = 0x40;

// The code page the grid decodes in (steps 1-4 of its rule): charset_cp the
// selected character set's code page, list_cp the code page list's value,
// stored_cp the stored one.
int32_t charmap_codepage_effective(uint32_t flags, int32_t charset_cp, int32_t list_cp, int32_t stored_cp);
// Byte b (32-255) in code page cp as UTF-16 (U+FFFD when it is none).
char16_t charmap_decode(int32_t b, int32_t cp);
// The cell's tip: "128 (0x80) (unicode=8364)".
std::string charmap_tip(int32_t b, char16_t unit);
// The byte a grid key (Up, Down, Left, Right framework codes) moves to from
// byte b: rows wrap within themselves and the 7 rows wrap around.
int32_t charmap_key_move(int32_t b, uint32_t key);

// ===== Unicode character map =====

constexpr int32_t UNICODE_BLOCKS = 148;
// Block i (0-147) of the block table; null for any other index.
const UnicodeBlock* unicode_block_get(int32_t i);
// The index of the block holding c; -1 none.
int32_t unicode_block_of(uint32_t c);
// The grid's characters: every code point from 32 to U+D7FF and U+F900 to
// U+FFFD, or with ranges (first, last pairs of a font's coverage) those of
// the ranges that are at least 32, no surrogate and no non-character
// U+FFFE/U+FFFF.
void unicode_chars_build(std::vector<uint16_t>& out, const std::vector<uint16_t>* ranges);
// The visible indices into chars: with checked (one flag a block), the
// characters of the checked blocks in table order; without, all.
void unicode_visible_build(const std::vector<uint16_t>& chars, const std::vector<bool>* checked,
                           std::vector<int32_t>& visible);
// The "Filter" value: the unchecked blocks' first code points, ascending,
// joined by ",".
std::string unicode_filter_text(const std::vector<bool>& checked);
// Reads a "Filter" value into checked (148 flags, all checked first):
// numbers that are no block's first code point, and text that is no
// number, uncheck nothing.
void unicode_filter_read(const std::string& text, std::vector<bool>& checked);

// The favourites: raw UTF-16LE units. Reading ignores an odd last byte,
// surrogates, U+0000, U+FFFE/U+FFFF and repeats.
std::vector<uint16_t> unicode_favorites_parse(const std::string& bytes);
std::string unicode_favorites_bytes(const std::vector<uint16_t>& favorites);
// Adds c when absent, removes it when present.
void unicode_favorite_toggle(std::vector<uint16_t>& favorites, uint16_t c);
bool unicode_favorites_load(const std::string& path, std::vector<uint16_t>& out);
bool unicode_favorites_save(const std::string& path, const std::vector<uint16_t>& favorites);

} // namespace kx
