// The number, random and time-of-day built-ins: rounding and formatting,
// the larger or smaller of two values, random numbers, texts and choices,
// dates and times taken apart, and the local zone's offset. None of them
// fails.
//
// Rounding answers 32-bit integers; a result outside that range saturates
// at its nearer end (and not-a-number gives 0) rather than leaving the
// conversion to chance.

#include "qmerge/qmerge_handlers.h"

#include "core/numbers/kx_numeric.h"
#include "core/time/kx_date_text.h"

#include <cmath>
#include <cstdint>

namespace ostrel::QMerge {

using namespace kx;

namespace {

const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

int32_t saturate(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Halves away from zero.
int32_t nearest(double x) { return saturate(x >= 0 ? x + 0.5 : x - 0.5); }

// n random characters, n drawn between min and max.
void random_text(Var& result, int min, int max, char (*pick)())
{
    String& out = result.set_string_empty();
    const int n = random_range(min, max);
    for (int i = 0; i < n; ++i) {
        const char c = pick();
        out.append_bytes(&c, 1);
    }
}

char random_letter() { return static_cast<char>('a' + random_int(26)); }

} // namespace

// --- Numbers ---

int round_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(nearest(arg(args, 0).as_double()));
    return 0;
}

int round_down(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(saturate(std::floor(arg(args, 0).as_double())));
    return 0;
}

int round_up(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(saturate(std::ceil(arg(args, 0).as_double())));
    return 0;
}

// A negative step s stands for 10 to the power s; a step of 0 (or not a
// number) leaves x as it is.
int round_to(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const double x = arg(args, 0).as_double();
    double step = arg(args, 1).as_double();
    if (step < 0)
        step = std::pow(10.0, step);
    if (step == 0 || std::isnan(step)) {
        result.set_double(x);
        return 0;
    }
    result.set_double(static_cast<double>(nearest(x / step)) * step);
    return 0;
}

int sqrt_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_double(std::sqrt(arg(args, 0).as_double()));
    return 0;
}

// b on a tie, with its own kind.
int largest(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const Var& a = arg(args, 0);
    const Var& b = arg(args, 1);
    result = a.as_double() > b.as_double() ? a : b;
    return 0;
}

int smallest(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const Var& a = arg(args, 0);
    const Var& b = arg(args, 1);
    result = b.as_double() > a.as_double() ? a : b;
    return 0;
}

int xor_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(bool_xor(arg(args, 0).as_bool(), arg(args, 1).as_bool()) ? 1 : 0);
    return 0;
}

int number_format(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const double x = arg(args, 0).as_double();
    const String code = args.count > 1 ? arg(args, 1).as_string() : String::from_cstr(".0");
    String text = String::format_number_code(code.data ? code.data : "", x);
    result.set_string_empty().take(text);
    return 0;
}

// --- Random ---

int random_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(random_range(arg(args, 0).as_int(), arg(args, 1).as_int()));
    return 0;
}

int random_digits(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const int min = arg(args, 0).as_int();
    const int max = args.count > 1 ? arg(args, 1).as_int() : min;
    random_text(result, min, max, random_digit_char);
    return 0;
}

int random_string(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    int min = 4;
    int max = 10;
    if (args.count > 0) {
        min = arg(args, 0).as_int();
        max = args.count > 1 ? arg(args, 1).as_int() : min;
    }
    random_text(result, min, max, random_letter);
    return 0;
}

int random_switch(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    if (args.count > 0)
        result = *args.at(random_int(args.count));
    return 0;
}

int random_order(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String separator = arg(args, 0).as_string();
    Vector<String> texts;
    for (int i = 1; i < args.count; ++i)
        texts.add(args.at(i)->as_string());
    texts.shuffle();
    String& out = result.set_string_empty();
    for (int i = 0; i < texts.count; ++i) {
        if (i > 0)
            out.append(separator);
        out.append(*texts.at(i));
    }
    return 0;
}

// --- Dates and times taken apart ---

int extract_date(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_date(arg(args, 0).as_date());
    return 0;
}

int extract_time(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_time(arg(args, 0).as_time());
    return 0;
}

namespace {

// A field of the value's date, 0 when the date is invalid.
template <typename Field>
int date_field(Vector<Var>& args, Var& result, Field field)
{
    const Date d = arg(args, 0).as_date();
    result.set_int(d.is_invalid() ? 0 : field(d));
    return 0;
}

// A field of the value's time, -1 when the time is invalid.
template <typename Field>
int time_field(Vector<Var>& args, Var& result, Field field)
{
    const Time t = arg(args, 0).as_time();
    result.set_int(t.is_invalid() ? -1 : field(t));
    return 0;
}

} // namespace

int extract_year(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return date_field(args, result, [](const Date& d) { return d.year; });
}

int extract_month(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return date_field(args, result, [](const Date& d) { return d.month; });
}

int extract_day(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return date_field(args, result, [](const Date& d) { return d.day; });
}

// The weekday as the date holds it, without a validity test.
int extract_day_of_week(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(arg(args, 0).as_date().weekday);
    return 0;
}

int extract_week_of_month(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return date_field(args, result, [](const Date& d) { return d.week_of_month(); });
}

int extract_week_of_year(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return date_field(args, result, [](const Date& d) { return d.week_of_year(); });
}

int extract_hours(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return time_field(args, result, [](const Time& t) { return t.hour; });
}

int extract_minutes(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return time_field(args, result, [](const Time& t) { return t.minute; });
}

int extract_seconds(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return time_field(args, result, [](const Time& t) { return t.second; });
}

// The three integers as given, without a range test.
int time_build(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_time_hms(arg(args, 0).as_int(), arg(args, 1).as_int(), arg(args, 2).as_int());
    return 0;
}

int time_valid(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(arg(args, 0).as_time().is_invalid() ? 0 : 1);
    return 0;
}

// Only the times of day count; an invalid time compares as midnight.
int time_compare(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(arg(args, 0).as_time().compare(arg(args, 1).as_time()));
    return 0;
}

int time_zone_bias_minutes(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    result.set_int(zone_offset_now());
    return 0;
}

int time_zone_bias_text(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    zone_text_now(result.set_string_empty());
    return 0;
}

} // namespace ostrel::QMerge
