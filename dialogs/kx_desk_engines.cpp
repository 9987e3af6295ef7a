// The desk tools' engines: calculator, unit conversion, calendar grid and
// the two character maps' cells, blocks, filter and favourites.

#include "dialogs/kx_desk_engines.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_string.h"
#include "core/time/kx_locale.h"
#include "core/values/kx_geometry.h"
#include "system/text/kx_codepage_names.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace kx {

// ===== Calculator =====

namespace {

// Does the computing for the desk tools without any window code. The calculator keeps typed digits
// in entry_ and a computed number in value_; operators wait on the pending stack with their left
// value until a weaker or equal operator, equals or a closing parenthesis applies them. Unit
// conversion finds a ratio in fixed tables and multiplies it in through that same stack. The
// calendar and character map functions keep no state: they map days and bytes to cells, build
// lists of code points, and turn filters and favourites into text or bytes and back.
constexpr int INTEGER_PLACES = 15;
constexpr int DECIMAL_PLACES = 10;

// Groups a run of digits in threes by commas.
std::string grouped(const std::string& digits)
{
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever the digits left are a multiple of three: for 1234567 that is at
        // i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

double parse_number(const std::string& text)
{
    const char* s = text.c_str();
    while (*s == ' ')
        ++s;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // Text that doesn't begin with a number gives 0, and anything after the number is ignored.
    return end == s ? 0.0 : v;
}

} // namespace

CalculatorEngine::CalculatorEngine() = default;

// An open parenthesis ranks below each operator, so the loop in operator_press stops at it and
// never applies what waits outside the group.
int CalculatorEngine::precedence(int32_t op)
{
    switch (op) {
    case CALC_ADD:
    case CALC_SUBTRACT:
        return 1;
    case CALC_MULTIPLY:
    case CALC_DIVIDE:
        return 2;
    case CALC_POWER:
        return 3;
    case CALC_PAREN_OPEN:
        return 0;
    default:
        return -1;
    }
}

double CalculatorEngine::factorial(double x)
{
    if (std::isnan(x))
        return x;
    // Negative numbers, 0 and 1 all give 1. Above that a fraction is dropped, so 5.7 gives 120.
    if (x < 2)
        return 1.0;
    // Up to 20! the product is exact in 64-bit integers.
    if (x <= 20) {
        uint64_t r = 1;
        for (uint64_t i = 2; i <= uint64_t(x); ++i)
            r *= i;
        return double(r);
    }
    // Past 20! a 64-bit product would wrap; the product in doubles keeps
    // the value right to the display's ten significant digits and turns
    // into Infinity past 170!.
    const double n = std::floor(x);
    // Starts from 20! and multiplies on from 21. The loop ends once the product is infinite, so a
    // huge argument doesn't keep it running.
    double r = 2432902008176640000.0;
    for (double i = 21; i <= n && std::isfinite(r); i += 1)
        r *= i;
    return r;
}

std::string CalculatorEngine::format(double v)
{
    if (std::isnan(v))
        return "Not a number";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    // The digits come from the magnitude and the minus is put in front afterwards, because grouped
    // counts each character as a digit.
    const double a = std::fabs(v);
    // A whole number within the 64-bit range shows all its digits (20! is
    // 19 of them); past it the ten significant digits of scientific form.
    if (a >= 1e15 && a < 18446744073709551616.0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", a);
        std::string out = grouped(text);
        if (v < 0)
            out.insert(out.begin(), '-');
        return out;
    }
    if (a >= 1e15) {
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", v);
        return text;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", DECIMAL_PLACES, a);
    std::string s = text;
    const size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    std::string decimals = point == std::string::npos ? std::string() : s.substr(point + 1);
    // The fixed ten decimals lose their trailing zeros: 2.5 is printed as 2.5000000000 and shown
    // as 2.5.
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    std::string out = grouped(whole);
    if (!decimals.empty()) {
        out += '.';
        out += decimals;
    }
    // A tiny negative value such as -1e-12 rounds to 0 and is shown without a minus.
    if (v < 0 && out != "0")
        out.insert(out.begin(), '-');
    return out;
}

double CalculatorEngine::value_get() const
{
    // While the user types, the digits in entry_ are the value and value_ is out of date;
    // otherwise value_ counts.
    if (!typed_)
        return value_;
    const double v = parse_number(entry_.empty() ? std::string("0") : entry_);
    return negative_ ? -v : v;
}

// Switches the display from typed digits to a computed number, dropping the digits and their sign.
void CalculatorEngine::show_number(double v)
{
    value_ = v;
    typed_ = false;
    entry_.clear();
    negative_ = false;
}

void CalculatorEngine::value_set(double v)
{
    show_number(v);
    selected = false;
    // Marks the number as a real operand, so that the next operator applies the waiting ones and
    // doesn't merely replace the last.
    operand = true;
}

void CalculatorEngine::value_set_undoable(double v)
{
    // Saves the number shown before the change. Undo brings back numbers only; the pending stack
    // stays as it is.
    undo_.push_back(value_get());
    value_set(v);
}

bool CalculatorEngine::undo()
{
    if (undo_.empty())
        return false;
    const double v = undo_.back();
    undo_.pop_back();
    value_set(v);
    return true;
}

std::string CalculatorEngine::display_text() const
{
    if (!typed_)
        return format(value_);
    // Typed digits are shown as they stand, so 1.50 or a trailing point stays visible, which
    // format would trim.
    const size_t point = entry_.find('.');
    std::string whole = entry_.substr(0, point);
    if (whole.empty())
        whole.push_back('0');
    std::string out = grouped(whole);
    if (point != std::string::npos)
        out += entry_.substr(point);
    if (negative_)
        out.insert(out.begin(), '-');
    return out;
}

void CalculatorEngine::error_sound()
{
    // The count goes up even when no sound callback is set.
    ++sounds;
    if (sound)
        sound();
}

void CalculatorEngine::digit_type(char c)
{
    // The first digit after a start throws away the number shown; the flag is then used up.
    if (start) {
        start = false;
        show_number(0.0);
    }
    if (!operand || selected || !typed_) {
        // A new operand: the typed digits replace what was shown.
        const bool keep_sign = typed_ && operand && !selected && negative_;
        entry_.clear();
        typed_ = true;
        negative_ = keep_sign;
    }
    selected = false;
    const size_t point = entry_.find('.');
    if (c == '.') {
        // A point typed first becomes "0.", and a second point is ignored.
        if (point == std::string::npos)
            entry_ += entry_.empty() ? "0." : ".";
    } else if (point == std::string::npos) {
        // A leading zero is replaced, so 0 followed by 5 reads 5. Digits past the limits for
        // either side of the point are dropped without a sound.
        if (entry_ == "0")
            entry_.clear();
        if (int(entry_.size()) < INTEGER_PLACES)
            entry_ += c;
    } else if (int(entry_.size() - point - 1) < DECIMAL_PLACES) {
        entry_ += c;
    }
    operand = true;
}

void CalculatorEngine::pending_apply_last()
{
    if (pending.empty())
        return;
    // Copied, since the entry is popped below. Its left value was stored when the operator was
    // pressed; the right one is the number on display.
    const CalculatorPendingOp e = pending.back();
    const double r = value_get();
    double v = r;
    bool show = true;
    switch (e.op) {
    case CALC_ADD:
        v = e.left + r;
        break;
    case CALC_SUBTRACT:
        v = e.left - r;
        break;
    case CALC_MULTIPLY:
        v = e.left * r;
        break;
    case CALC_DIVIDE:
        // Dividing by zero sounds an error and leaves the divisor on display. The operation is
        // still removed from the stack.
        if (r == 0) {
            error_sound();
            show = false;
        } else {
            v = e.left / r;
        }
        break;
    case CALC_POWER:
        v = std::pow(e.left, r);
        break;
    default:
        show = false;
        break;
    }
    if (show)
        value_set(v);
    pending.pop_back();
    // Overrides the true left by value_set: the result is not a newly entered operand.
    operand = false;
}

void CalculatorEngine::operator_press(int32_t op)
{
    const int p = precedence(op);
    // Two operators in a row: the later one replaces the earlier, so 5 + × 2 computes 5 × 2.
    if (!operand && !pending.empty() && pending.back().op != CALC_PAREN_OPEN) {
        pending.back().op = op;
    } else if (!operand) {
        // Nothing new was entered, for instance after equals, so the number shown becomes the left
        // operand.
        pending.push_back({op, value_get()});
    } else {
        // Applies waiting operators of the same or higher rank first. In 2 + 3 × 4 the + stays
        // waiting, and equals gives 12, then 14. In 8 - 3 - 2 the first - is applied at once,
        // giving 5, then 3. Powers also go from left to right: 2 ^ 3 ^ 2 is 64.
        while (!pending.empty() && precedence(pending.back().op) >= p)
            pending_apply_last();
        pending.push_back({op, value_get()});
    }
    pressed_op = op;
    selected = true;
    operand = false;
}

void CalculatorEngine::equals()
{
    // Stops at an open parenthesis, so inside a group only the group is worked out. paren_close
    // depends on this.
    while (!pending.empty() && pending.back().op != CALC_PAREN_OPEN)
        pending_apply_last();
    pressed_op = 0;
    selected = true;
    operand = false;
}

void CalculatorEngine::paren_open()
{
    // The entry only marks where the group begins; the value stored with it isn't used in a
    // calculation.
    pending.push_back({CALC_PAREN_OPEN, value_get()});
    ++depth;
    clear_entry();
    pressed_op = 0;
}

void CalculatorEngine::paren_close()
{
    const bool open = std::any_of(pending.begin(), pending.end(),
                                  [](const CalculatorPendingOp& e) { return e.op == CALC_PAREN_OPEN; });
    // A closing parenthesis without an open one sounds an error and changes nothing.
    if (depth <= 0 || !open) {
        error_sound();
        return;
    }
    equals();
    // equals has applied everything above the marker, so the marker is now the last entry.
    pending.pop_back(); // the parenthesis
    --depth;
    // The operation waiting before the parenthesis takes its value now.
    if (!pending.empty() && pending.back().op != CALC_PAREN_OPEN)
        pending_apply_last();
    selected = true;
}

void CalculatorEngine::backspace()
{
    start = false;
    // A number marked as selected is removed as a whole, not digit by digit.
    if (selected) {
        show_number(0.0);
        selected = false;
        return;
    }
    if (!typed_) {
        // A computed value becomes its digits, to be edited.
        std::string t = display_text();
        // Text such as Infinity or 1e+20 can't be edited as digits, so it is replaced by 0.
        if (t.find_first_not_of("-0123456789.,") != std::string::npos) {
            show_number(0.0);
            return;
        }
        negative_ = !t.empty() && t[0] == '-';
        // Commas and the minus are display only: entry_ holds digits and a point, and the sign
        // lives in negative_.
        t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ',' || c == '-'; }), t.end());
        entry_ = t;
        typed_ = true;
    }
    if (!entry_.empty())
        entry_.pop_back();
    // With the last digit gone the sign goes too, or the next number typed would be negative.
    if (entry_.empty())
        negative_ = false;
}

void CalculatorEngine::clear()
{
    // Drops the waiting operations and open parentheses as well, while clear_entry resets just the
    // number. The undo list is kept by both.
    pending.clear();
    depth = 0;
    pressed_op = 0;
    show_number(0.0);
    selected = false;
    operand = false;
}

void CalculatorEngine::clear_entry()
{
    show_number(0.0);
    selected = false;
    operand = false;
}

std::string CalculatorEngine::copy_text() const
{
    std::string t = display_text();
    // Words and scientific form are copied unchanged; other numbers lose commas and a trailing
    // point, so 1,234. becomes 1234.
    if (!std::isfinite(value_get()) || t.find('e') != std::string::npos)
        return t;
    t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ',' || c == ' '; }), t.end());
    if (!t.empty() && t.back() == '.')
        t.pop_back();
    return t;
}

void CalculatorEngine::paste(const std::string& text)
{
    std::string t = text;
    // Commas must go before parsing, as the parser would stop at the first: 1,234 would be read as
    // 1.
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    start = false;
    value_set(parse_number(t));
}

bool CalculatorEngine::command(int32_t id)
{
    // Read before the switch, so the functions of one number work on typed digits and computed
    // values alike. Results outside a function's range, such as the root of -1, are set as they
    // are and shown in words by format.
    const double x = value_get();
    switch (id) {
    case CALC_ADD:
    case CALC_SUBTRACT:
    case CALC_MULTIPLY:
    case CALC_DIVIDE:
    case CALC_POWER:
        operator_press(id);
        return true;
    case CALC_SQRT:
        value_set(std::sqrt(x));
        return true;
    case CALC_LN:
        value_set(std::log(x));
        return true;
    case CALC_SQUARE:
        value_set(x * x);
        return true;
    case CALC_FACTORIAL:
        value_set(factorial(x));
        return true;
    case CALC_LOG10:
        value_set(std::log10(x));
        return true;
    case CALC_INVERSE:
        // The inverse of 0 sounds an error and keeps the number.
        if (x == 0)
            error_sound();
        else
            value_set(1.0 / x);
        return true;
    case CALC_PAREN_OPEN:
        paren_open();
        return true;
    case CALC_PAREN_CLOSE:
        paren_close();
        return true;
    case CALC_EQUALS:
        equals();
        return true;
    case CALC_BACKSPACE:
        backspace();
        return true;
    case CALC_CLEAR:
        clear();
        return true;
    case CALC_CLEAR_ENTRY:
        clear_entry();
        return true;
    case CALC_SIGN:
        value_set(-x);
        return true;
    case CALC_POINT:
        digit_type('.');
        return true;
    case CALC_DIGIT_0:
        digit_type('0');
        return true;
    case CALC_PI:
        // Constants replace the number shown, so that number is saved for undo first.
        value_set_undoable(3.141592654);
        return true;
    case CALC_E:
        value_set_undoable(2.718281828459045);
        return true;
    case CALC_EULER:
        value_set_undoable(0.5772156649015329);
        return true;
    case CALC_GOLDEN:
        value_set_undoable(1.618033988749895);
        return true;
    case CALC_SQRT2:
        value_set_undoable(1.4142135623730951);
        return true;
    case CALC_UNDO:
        undo();
        return true;
    default:
        // The ids for 1 to 9 must follow one another; 0 has its own case above. Returning false
        // tells the caller that the id wasn't handled, as with the copy, paste and convert
        // commands that key can give.
        if (id >= CALC_DIGIT_1 && id < CALC_DIGIT_1 + 9) {
            digit_type(char('1' + (id - CALC_DIGIT_1)));
            return true;
        }
        return false;
    }
}

bool CalculatorEngine::key(uint32_t code, uint32_t modifiers, int32_t& command_out)
{
    // Only translates a key into a command id and runs nothing. The id is 0 whenever the function
    // returns false.
    command_out = 0;
    // In this branch just C, V and Z are taken, in either case; other keys are refused, so they
    // don't type digits or operators.
    if (modifiers & 2) {
        switch (code) {
        case 'c':
        case 'C':
            command_out = CALC_COPY;
            return true;
        case 'v':
        case 'V':
            command_out = CALC_PASTE;
            return true;
        case 'z':
        case 'Z':
            command_out = CALC_UNDO;
            return true;
        default:
            return false;
        }
    }
    if (modifiers & 4)
        return false;
    switch (code) {
    case 13:
    case '=':
        command_out = CALC_EQUALS;
        break;
    case '(':
        command_out = CALC_PAREN_OPEN;
        break;
    case ')':
        command_out = CALC_PAREN_CLOSE;
        break;
    case '*':
    case 0x10000023:
        command_out = CALC_MULTIPLY;
        break;
    case '+':
    case 0x10000021:
        command_out = CALC_ADD;
        break;
    case '-':
    case 0x10000022:
        command_out = CALC_SUBTRACT;
        break;
    case '/':
    case 0x10000024:
        command_out = CALC_DIVIDE;
        break;
    case '^':
        command_out = CALC_POWER;
        break;
    case '.':
        command_out = CALC_POINT;
        break;
    case 8:
        command_out = CALC_BACKSPACE;
        break;
    case 0x1000000E: // F4
        command_out = CALC_CLEAR;
        break;
    case 0x1000000F:
        command_out = CALC_CLEAR_ENTRY;
        break;
    case 0x10000010:
        command_out = CALC_PAREN_OPEN;
        break;
    case 0x10000011:
        command_out = CALC_PAREN_CLOSE;
        break;
    case 0x10000012:
        command_out = CALC_CONVERT;
        break;
    default:
        if (code >= '1' && code <= '9')
            command_out = CALC_DIGIT_1 + int32_t(code - '1');
        else if (code == '0')
            command_out = CALC_DIGIT_0;
        else
            return false;
    }
    return true;
}

// ===== Unit conversion =====

namespace {

// In each table a factor says how many of the unit make one of the unit with factor 1: one meter
// is 3.280839895 feet. The entry with an empty name ends the table, and the loops below rely on
// it.
const MeasurementUnit AREA[] = {
    {"Square Kilometers", "1"},         {"Acres", "247.1053815"},   {"Square Miles", "0.3861021585"},
    {"Square Meters", "1000000"},       {"Square Feet", "10763910.42"}, {"Hectares", "100"},
    {"Square Centimeters", "10000000000"}, {"", ""}};
const MeasurementUnit DISTANCE[] = {
    {"Meters", "1"},         {"Feet", "3.280839895"},         {"Inches", "39.37007874"},
    {"Yards", "1.093613298"}, {"Miles", "0.0006213711922"},  {"Kilometers", "0.001"},
    {"Nautical Miles", "0.0005399568035"}, {"Centimeters", "100"}, {"Millimeters", "1000"}, {"", ""}};
const MeasurementUnit MASS[] = {
    {"Kilograms", "1"},  {"Pounds", "2.204622622"},  {"Grams", "1000"}, {"Ounces", "35.27396195"},
    {"Stones", "0.1574730444"}, {"Tons/Short (2000 lbs)", "0.001102311311"},
    {"Metric Tons/Long/Tonnes", "0.001"}, {"", ""}};
const MeasurementUnit VELOCITY[] = {
    {"Meters per second", "1"},          {"Feet per second", "3.280839895"},
    {"Inches per second", "39.37007874"}, {"Miles per second", "0.0006213711922"},
    {"Kilometers per second", "0.001"},  {"Miles per hour", "2.23693629192"},
    {"Kilometers per hour", "3.6"},      {"Nautical Miles per hour", "1.9438444926"}, {"", ""}};
const MeasurementUnit VOLUME[] = {
    {"Liters", "1"},                       {"Cubic Meters", "0.001"},
    {"Cubic Feet", "0.03531466672"},        {"Fluid Ounces", "33.8140227"},
    {"Milliliters", "1000"},                {"Cubic Centimeters", "1000"},
    {"Gallons (US liquid)", "0.2641720524"}, {"Quarts (US liquid)", "1.0566882096"},
    {"Pints (US liquid)", "2.113376419"},   {"Cups (US)", "4.226752838"},
    {"Cups (metric)", "4"},                 {"Gallons (US dry)", "0.2270207461"},
    {"Quarts (US dry)", "0.9080829843"},    {"Pints (US dry)", "1.816165969"},
    {"Tablespoons", "67.6280454"},          {"Teaspoons", "202.8841362"},
    {"Gallons (imperial)", "0.2199692483"}, {"Quarts (imperial)", "0.8798769932"},
    {"Pints (imperial)", "1.7597539864"},   {"", ""}};

// Names and unit tables share one index, so both lists must keep the same order and agree with
// MEASUREMENT_CATEGORIES.
const char* const CATEGORY_NAMES[] = {"Area", "Distance", "Mass", "Velocity", "Volume"};
const MeasurementUnit* const CATEGORY_UNITS[] = {AREA, DISTANCE, MASS, VELOCITY, VOLUME};

} // namespace

const char* measurement_category_name(int32_t category)
{
    return category >= 0 && category < MEASUREMENT_CATEGORIES ? CATEGORY_NAMES[category] : nullptr;
}

const MeasurementUnit* measurement_units(int32_t category)
{
    return category >= 0 && category < MEASUREMENT_CATEGORIES ? CATEGORY_UNITS[category] : nullptr;
}

std::vector<std::string> measurement_units_sorted(int32_t category)
{
    std::vector<std::string> out;
    const MeasurementUnit* u = measurement_units(category);
    // An unknown category gives a null table and so an empty list.
    for (; u && u->name[0]; ++u)
        out.push_back(u->name);
    std::sort(out.begin(), out.end());
    return out;
}

double measurement_factor(int32_t category, const std::string& unit)
{
    for (const MeasurementUnit* u = measurement_units(category); u && u->name[0]; ++u)
        if (unit == u->name)
            return std::strtod(u->factor, nullptr);
    // 0 means that the unit or category wasn't found; measurement_ratio tests for it before
    // dividing.
    return 0.0;
}

double measurement_ratio(int32_t category, const std::string& from, const std::string& to)
{
    const double f = measurement_factor(category, from);
    if (f == 0)
        return 0.0;
    const double t = measurement_factor(category, to);
    if (t == 0)
        return 0.0;
    // Feet to inches is 39.37007874 / 3.280839895, about 12: the number to multiply a value in
    // feet by.
    return t / f;
}

bool units_convert_apply(CalculatorEngine& calc, double ratio)
{
    // 0 stands for an unknown unit, and 1 would change nothing.
    if (ratio == 0 || ratio == 1 || !std::isfinite(ratio))
        return false;
    // The order matters: the press stores the shown value as left operand, the ratio then becomes
    // the right one, and the last call multiplies. As the ratio is set undoably, undo returns to
    // the value before the conversion.
    calc.operator_press(CALC_MULTIPLY);
    calc.value_set_undoable(ratio);
    calc.pending_apply_last();
    calc.pressed_op = 0;
    calc.selected = true;
    return true;
}

// ===== Calendar =====

int32_t calendar_day_move(const Date& date, int32_t step)
{
    const int32_t days = date.days_in_month();
    int32_t n = date.day + step;
    // Wraps by whole weeks so that the weekday is kept. Day 3 less 7 is -4: in a month of 31 days
    // it becomes 31, in one of 30 it becomes 24.
    if (n < 1)
        n += n + 35 <= days ? 35 : 28;
    // Past the end it wraps to the first such weekday of the month: 29 + 7 is 36 and becomes 1, 25
    // + 7 is 32 and becomes 4.
    if (n > days) {
        n -= 35;
        if (n < 1)
            n += 7;
    }
    return n;
}

void calendar_day_cell(const Date& date, int32_t d, int32_t& column, int32_t& row)
{
    const int32_t first = date.first_weekday_of_month(); // 1 Sunday
    // Counts cells from 0 with Sunday as column 0. In a month that begins on a Wednesday (4), day
    // 10 is cell 12: column 5, row 1.
    const int32_t at = (first - 1) + (d - 1);
    column = at % 7;
    row = at / 7;
}

std::u16string calendar_date_text(const Date& date)
{
    if (date.is_invalid())
        return std::u16string();
    String out;
    locale_date_text(out, date.year, date.month, date.day, LocalePicture(), LOCALE_UTF16_FLAG | LOCALE_SHORT_DATE_FLAG);
    // The length is in bytes, two to a UTF-16 unit, so less than 2 means no text.
    if (out.length < 2)
        return std::u16string();
    return std::u16string(out.data_w(), size_t(out.length / 2));
}

std::vector<int32_t> calendar_columns(int32_t left, int32_t width)
{
    // Gives eight positions for seven columns: the left edge, then the end of each column. A
    // negative width counts as 0.
    std::vector<int32_t> x{left};
    DivisionStepper step(std::max(width, 0), 7);
    for (int i = 0; i < 7; ++i) {
        left += step.next();
        x.push_back(left);
    }
    return x;
}

// ===== Character map (8-bit) =====

int32_t charmap_codepage_effective(uint32_t flags, int32_t charset_cp, int32_t list_cp, int32_t stored_cp)
{
    int cp = 0;
    if (flags & (CHARMAP_CHARSET_ROW | CHARMAP_CHARSET_GIVES))
        cp = charset_cp;
    // The code page row or the stored code page overrides the one from the character set, and the
    // row wins over the stored one.
    if (flags & (CHARMAP_CODEPAGE_ROW | CHARMAP_STORED))
        cp = (flags & CHARMAP_CODEPAGE_ROW) ? list_cp : stored_cp;
    // One byte decodes in no Unicode form: the ANSI code page stands in.
    if (cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001 || cp == 65000 || cp == 65001)
        cp = 0;
    codepage_resolve(cp);
    return cp;
}

char16_t charmap_decode(int32_t b, int32_t cp)
{
    const char byte = char(uint8_t(b));
    String out;
    // The byte must decode to exactly one UTF-16 unit, which is two bytes; otherwise the
    // replacement character U+FFFD is returned.
    if (!multibyte_to_wide(&byte, 1, out, cp) || out.length != 2)
        return u'\xFFFD';
    return out.data_w()[0];
}

std::string charmap_tip(int32_t b, char16_t unit)
{
    char text[64];
    int n = std::snprintf(text, sizeof text, "%d (0x%X)", b, unsigned(b));
    // The second part appears only where the code point differs from the byte: 65 gives "65
    // (0x41)", while 128 decoded as the euro sign gives "128 (0x80) (unicode=8364)".
    if (int32_t(unit) != b)
        std::snprintf(text + n, sizeof text - size_t(n), " (unicode=%d)", int(unit));
    return text;
}

int32_t charmap_key_move(int32_t b, uint32_t key)
{
    // The grid has 7 rows of 32 for bytes 32 to 255, so b must be at least 32. Each direction
    // wraps within its own row or column: Up from 65 goes to 33, and Up again to 225. Adding 6 or
    // 31 in place of subtracting 1 keeps the remainder from going negative.
    int32_t i = b - 32;
    int32_t row = i / 32;
    int32_t column = i % 32;
    switch (key) {
    case 0x10000007: // Up
        row = (row + 6) % 7;
        break;
    case 0x10000008: // Down
        row = (row + 1) % 7;
        break;
    case 0x10000009: // Left
        column = (column + 31) % 32;
        break;
    case 0x1000000A: // Right
        column = (column + 1) % 32;
        break;
    default:
        break;
    }
    return 32 + row * 32 + column;
}

// ===== Unicode character map =====

namespace {


bool usable_unit(uint32_t c)
{
    // Leaves out control characters, surrogates, which are no characters on their own, and the
    // noncharacters U+FFFE and U+FFFF.
    return c >= 32 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

} // namespace

const UnicodeBlock* unicode_block_get(int32_t i) { return unicode_block_entry(i); }

int32_t unicode_block_of(uint32_t c)
{
    for (int32_t i = 0; i < UNICODE_BLOCKS; ++i)
        if (c >= unicode_block_entry(i)->first && c <= unicode_block_entry(i)->last)
            return i;
    // Code points in a gap between blocks belong to none.
    return -1;
}

void unicode_chars_build(std::vector<uint16_t>& out, const std::vector<uint16_t>* ranges)
{
    out.clear();
    if (!ranges) {
        // That is 55264 units from U+0020 to U+D7FF and 1790 from U+F900 to U+FFFD; the surrogates
        // and the private use area between them are left out.
        out.reserve(57054);
        for (uint32_t c = 32; c <= 0xD7FF; ++c)
            out.push_back(uint16_t(c));
        for (uint32_t c = 0xF900; c <= 0xFFFD; ++c)
            out.push_back(uint16_t(c));
        return;
    }
    // The ranges are pairs of first and last, both included; an odd value at the end is ignored.
    // The counter is 32-bit because a 16-bit one would wrap at 0xFFFF and never end.
    for (size_t i = 0; i + 1 < ranges->size(); i += 2)
        for (uint32_t c = (*ranges)[i]; c <= (*ranges)[i + 1]; ++c)
            if (usable_unit(c))
                out.push_back(uint16_t(c));
}

void unicode_visible_build(const std::vector<uint16_t>& chars, const std::vector<bool>* checked,
                           std::vector<int32_t>& visible)
{
    visible.clear();
    // The result holds positions in chars, not code points. Without a filter each character is
    // visible, including those that belong to no block, which a filter hides.
    if (!checked) {
        visible.reserve(chars.size());
        for (size_t i = 0; i < chars.size(); ++i)
            visible.push_back(int32_t(i));
        return;
    }
    visible.reserve(chars.size());
    for (int32_t b = 0; b < UNICODE_BLOCKS; ++b) {
        // A block beyond the end of the list counts as unchecked, here and in unicode_filter_text.
        if (size_t(b) >= checked->size() || !(*checked)[size_t(b)])
            continue;
        // The characters are ascending: the block is one run of them.
        const auto lo = std::lower_bound(chars.begin(), chars.end(), unicode_block_entry(b)->first);
        for (auto it = lo; it != chars.end() && *it <= unicode_block_entry(b)->last; ++it)
            visible.push_back(int32_t(it - chars.begin()));
    }
}

std::string unicode_filter_text(const std::vector<bool>& checked)
{
    std::string out;
    for (int32_t b = 0; b < UNICODE_BLOCKS; ++b) {
        if (size_t(b) < checked.size() && checked[size_t(b)])
            continue;
        if (!out.empty())
            out += ',';
        // Only hidden blocks are written, each by its first code point, so an empty text means
        // that nothing is hidden.
        out += std::to_string(unicode_block_entry(b)->first);
    }
    return out;
}

void unicode_filter_read(const std::string& text, std::vector<bool>& checked)
{
    // Starts with each block shown, the reverse of what the text lists.
    checked.assign(UNICODE_BLOCKS, true);
    int32_t b = 0;
    const char* s = text.c_str();
    while (*s) {
        while (*s && !(*s >= '0' && *s <= '9'))
            ++s;
        if (!*s)
            break;
        char* end = nullptr;
        errno = 0;
        const unsigned long n = std::strtoul(s, &end, 10);
        s = end;
        // A number too large for a 16-bit code point is skipped before the block position moves,
        // so it can't spoil the numbers after it.
        if (errno == ERANGE || n > 0xFFFF)
            continue;
        // One ascending pass over the table's first code points.
        while (b < UNICODE_BLOCKS && unicode_block_entry(b)->first < n)
            ++b;
        // A number that begins no block is ignored. As b never goes back, a number smaller than
        // one already read has no effect, so the text has to be ascending.
        if (b < UNICODE_BLOCKS && unicode_block_entry(b)->first == n)
            checked[size_t(b)] = false;
    }
}

std::vector<uint16_t> unicode_favorites_parse(const std::string& bytes)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Two bytes per character, low byte first: 0x41 0x26 is U+2641. A single byte left at the
        // end is ignored.
        const uint16_t c = uint16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        if (c == 0 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        // Keeps the first of any duplicates, so the user's order stays.
        if (std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    }
    return out;
}

std::string unicode_favorites_bytes(const std::vector<uint16_t>& favorites)
{
    std::string out;
    out.reserve(favorites.size() * 2);
    for (const uint16_t c : favorites) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

void unicode_favorite_toggle(std::vector<uint16_t>& favorites, uint16_t c)
{
    const auto it = std::find(favorites.begin(), favorites.end(), c);
    // A new favourite goes to the end, so the list is in the order of adding.
    if (it == favorites.end())
        favorites.push_back(c);
    else
        favorites.erase(it);
}

bool unicode_favorites_load(const std::string& path, std::vector<uint16_t>& out)
{
    // Emptied before the file is opened, so a file that can't be read leaves an empty list along
    // with the false result.
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out = unicode_favorites_parse(bytes);
    return true;
}

bool unicode_favorites_save(const std::string& path, const std::vector<uint16_t>& favorites)
{
    // Written beside and renamed over, so that a failed write leaves the
    // old list.
    const std::string temp = path + ".tmp";
    {
        // The stream lives in its own block so that the file is closed before it is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        const std::string bytes = unicode_favorites_bytes(favorites);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushed before the test, so that an error in writing buffered data shows up here and not
        // after the rename.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace kx
