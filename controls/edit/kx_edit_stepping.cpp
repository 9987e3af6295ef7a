// Editbox number stepping: the value of a spin field stepped as a decimal,
// an integer at the end of the text or a date; the integer at the caret
// added to; the number written around a position read out.

#include "controls/edit/kx_editbox.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "core/time/kx_date_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

bool is_digit_unit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::string narrow_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

// Adds two digit strings without leading zeros (the larger first for a
// subtraction); the result has none either ("0" for zero).
std::string magnitude_add(const std::string& a, const std::string& b)
{
    std::string r;
    int carry = 0;
    for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
        int d = carry;
        if (i < a.size())
            d += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            d += b[b.size() - 1 - i] - '0';
        r.insert(r.begin(), char('0' + d % 10));
        carry = d / 10;
    }
    return r;
}

std::string magnitude_strip(std::string s)
{
    size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0')
        ++i;
    s.erase(0, i);
    return s.empty() ? std::string("0") : s;
}

int magnitude_compare(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// a - b for a >= b.
std::string magnitude_sub(const std::string& a, const std::string& b)
{
    std::string r(a.size(), '0');
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size())
            d -= b[b.size() - 1 - i] - '0';
        borrow = d < 0;
        if (d < 0)
            d += 10;
        r[a.size() - 1 - i] = char('0' + d);
    }
    return magnitude_strip(r);
}

// A signed decimal integer of any length plus delta, in decimal without
// leading zeros: the digits are added as a string, so no run of digits is
// too long ("99999999999999999999" + 1 is exact).
std::string edit_integer_text_add(const std::string& number, int32_t delta)
{
    bool negative = !number.empty() && number[0] == '-';
    std::string m = magnitude_strip(number.substr(negative ? 1 : 0));
    const bool d_negative = delta < 0;
    const std::string d = std::to_string(d_negative ? -int64_t(delta) : int64_t(delta));
    std::string r;
    if (negative == d_negative) {
        r = magnitude_add(m, d);
    } else if (magnitude_compare(m, d) >= 0) {
        r = magnitude_sub(m, d);
    } else {
        r = magnitude_sub(d, m);
        negative = d_negative;
    }
    if (r == "0")
        negative = false;
    return negative ? "-" + r : r;
}

} // namespace

bool Editbox::value_step(bool up) { return value_step_by(up ? step : -step); }

bool Editbox::value_step_by(double delta)
{
    if (value_kind < EDIT_VALUE_DECIMAL || value_kind > EDIT_VALUE_DATE)
        return false;
    const std::string old = narrow_of(text_get_narrow());
    std::string next;
    if (value_kind == EDIT_VALUE_DECIMAL) {
        int32_t decimals = 0;
        const size_t point = old.find('.');
        if (point != std::string::npos)
            while (point + 1 + size_t(decimals) < old.size() &&
                   std::isdigit(uint8_t(old[point + 1 + size_t(decimals)])))
                ++decimals;
        const size_t at = old.find_first_of("0123456789+-.");
        double v = at == std::string::npos ? 0.0 : std::strtod(old.c_str() + at, nullptr);
        v += delta;
        if (v > maximum)
            v = maximum;
        if (v < minimum)
            v = minimum;
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        next = buf;
        if (next.find('.') != std::string::npos) {
            while (!next.empty() && next.back() == '0')
                next.pop_back();
            if (!next.empty() && next.back() == '.')
                next.pop_back();
        }
        if (next == "-0")
            next = "0";
        const size_t np = next.find('.');
        const int32_t have = np == std::string::npos ? 0 : int32_t(next.size() - np - 1);
        if (have < decimals) {
            if (np == std::string::npos)
                next += '.';
            next.append(size_t(decimals - have), '0');
        }
        if (options2 & EDIT2_STEP_KEEPS_SUFFIX) {
            size_t tail = old.size();
            while (tail > 0 && !std::isdigit(uint8_t(old[tail - 1])))
                --tail;
            next += old.substr(tail);
        }
    } else if (value_kind == EDIT_VALUE_INTEGER) {
        String s;
        s.set(old.data(), int(old.size()));
        s.add_to_trailing_number(int(std::trunc(delta)), int(0x80000000u), false);
        next = narrow_of(s);
    } else {
        DateTime when;
        const char* end = when.date.parse(old.c_str());
        if (!end)
            return true;
        if (when.date.year == 0)
            when.date.set(current_year(), when.date.month, when.date.day);
        if (when.date.is_invalid())
            return true;
        while (*end == ' ' || *end == ',' || *end == ':')
            ++end;
        when.time.parse(end);
        when.date.add_days(int(std::trunc(delta)));
        String out;
        when.format(out, when.time.is_invalid() ? "mm/dd/y" : "mm/dd/y HH:ii:ss");
        next = narrow_of(out);
    }
    // One undo step: the whole text replaced in its stored form.
    change_begin(true);
    units_replace(0, length(), units_from(next.data(), int32_t(next.size()), false));
    selection_clear();
    caret = length();
    caret_line_cache = -1;
    refresh();
    change_end();
    caret_update(true);
    return true;
}

bool Editbox::integer_step(int32_t delta)
{
    if (options & EDIT_READ_ONLY)
        return false;
    if (select_mode == EDIT_SELECT_BLOCK)
        return false;
    const bool in_selection = has_ordinary_selection();
    int32_t from = 0, to = length();
    if (in_selection)
        selection_range_get(from, to);
    const std::u16string all = units_get();
    const std::u16string work = all.substr(size_t(from), size_t(to - from));
    const int32_t n = int32_t(work.size());
    const int32_t start = in_selection ? 0 : (caret < 0 ? 0 : (caret > n ? n : caret));

    // The number's first character: digits before the start, and a '-'
    // before them.
    int32_t first = start;
    while (first > 0 && is_digit_unit(work[size_t(first - 1)]))
        --first;
    if (first > 0 && work[size_t(first - 1)] == u'-')
        --first;
    // Its end: a '-' where it begins, then the digits. A '-' that follows
    // digits is not part of this number ("3-5" with the caret after 3).
    int32_t end = first;
    if (end < n && work[size_t(end)] == u'-')
        ++end;
    const int32_t digits_from = end;
    while (end < n && is_digit_unit(work[size_t(end)]))
        ++end;
    if (end == digits_from) {
        // No digit: a word, or a lone hyphen, is left alone.
        return false;
    }
    std::string number;
    for (int32_t i = first; i < end; ++i)
        number.push_back(char(work[size_t(i)]));
    const std::string result = edit_integer_text_add(number, delta);
    const std::u16string repl(result.begin(), result.end());

    change_begin(true);
    units_replace(from + first, end - first, repl);
    if (in_selection) {
        const int32_t new_to = to + int32_t(repl.size()) - (end - first);
        selection_set(from, new_to);
    } else {
        selection_clear();
        caret = from + first;
    }
    change_end();
    caret_update(true);
    return true;
}

double Editbox::number_at_position(int32_t pos) const
{
    const std::u16string u = units_get();
    const int32_t n = int32_t(u.size());
    if (pos < 0)
        pos = 0;
    if (pos > n)
        pos = n;
    int32_t p = pos;
    const bool here = p < n && is_digit_unit(u[size_t(p)]);
    const bool after = p > 0 && is_digit_unit(u[size_t(p - 1)]);
    const bool sign = p < n && (u[size_t(p)] == u'+' || u[size_t(p)] == u'-');
    if (!sign && (here || after)) {
        while (p > 0 && (is_digit_unit(u[size_t(p - 1)]) || u[size_t(p - 1)] == u'.' || u[size_t(p - 1)] == u','))
            --p;
    }
    while (p < n && !is_digit_unit(u[size_t(p)]) && u[size_t(p)] != u'+' && u[size_t(p)] != u'-' &&
           u[size_t(p)] != u'.')
        ++p;
    // Commas separate thousands: they are dropped before the number is read.
    std::string text;
    if (p < n && (u[size_t(p)] == u'+' || u[size_t(p)] == u'-'))
        text.push_back(char(u[size_t(p++)]));
    bool point = false;
    for (; p < n; ++p) {
        const char16_t c = u[size_t(p)];
        if (is_digit_unit(c))
            text.push_back(char(c));
        else if (c == u',' && !point)
            continue;
        else if (c == u'.' && !point) {
            point = true;
            text.push_back('.');
        } else
            break;
    }
    return std::strtod(text.c_str(), nullptr);
}

double Editbox::number_at_selection() const
{
    int32_t from = caret, to = caret;
    if (has_selection())
        selection_range_get(from, to);
    return number_at_position(from);
}

} // namespace kx
