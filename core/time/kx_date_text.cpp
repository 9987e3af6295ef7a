#include "core/time/kx_date_text.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_locale.h"
#include "core/numbers/kx_number_parse.h"
#include "core/numbers/kx_number_words.h"
#include "core/string/kx_string.h"
#include "platform/time/pf_zone.h"

#include <climits>

namespace kx {

const char default_date_pattern[] = "m/d/y";
const char default_datetime_pattern[] = "m/d/y h:ii:ssap";

namespace {

// Day number of 1 January 1970, the start of the C library's seconds.
constexpr int64_t k_unix_epoch_day = 2440587;

int wrap(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* skip_blanks(const char* p)
{
    while (blank(*p))
        ++p;
    return p;
}

// True when text begins with the first n characters of word, ignoring case.
bool starts_with_i(const char* text, const char* word, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!word[i] || lower(text[i]) != lower(word[i]))
            return false;
    }
    return true;
}

int length_of(const char* s)
{
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

// A weekday name, full or by its first three letters, at text: its length,
// 0 when none stands there.
int weekday_name_at(const char* text)
{
    for (int w = 1; w <= 7; ++w) {
        const char* name = weekday_name(w);
        const int n = length_of(name);
        if (starts_with_i(text, name, n))
            return n;
        if (starts_with_i(text, name, 3))
            return 3;
    }
    return 0;
}

// The first month whose name stands at text, full or by its first three
// letters; 0 when none. length receives what it covers.
int month_name_at(const char* text, int& length)
{
    for (int m = 1; m <= 12; ++m) {
        const char* name = month_name(m);
        const int n = length_of(name);
        if (starts_with_i(text, name, n)) {
            length = n;
            return m;
        }
        if (starts_with_i(text, name, 3)) {
            length = 3;
            return m;
        }
    }
    length = 0;
    return 0;
}

// Decimal digits at p (p moves past them); 0 when there are none. Wraps.
int read_number(const char*& p)
{
    uint32_t v = 0;
    while (digit(*p))
        v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    return static_cast<int>(v);
}

bool date_separator(char c) { return c == '/' || c == '.' || c == '-'; }

// Minutes of a zone written hhmm as a signed number: -0130 is -90.
int zone_minutes(int hhmm) { return wrap(60 * static_cast<int64_t>(hhmm / 100) + hhmm % 100); }

// Seconds since 1970 of a date and time read in its own zone.
int64_t epoch_seconds(const Date& date, const Time& time)
{
    return (static_cast<int64_t>(date.day_number) - k_unix_epoch_day) * 86400 + time.hour * 3600 +
           time.minute * 60 + time.second;
}

// --- Patterns ---

void append_int(String& out, int v, int width) { out.append_format(width == 2 ? "%02d" : "%d", v); }

void append_first3(String& out, const char* name)
{
    const int n = length_of(name);
    out.append_bytes(name, n < 3 ? n : 3);
}

// The date letters, and the time letters when a DateTime is given. p is at
// a pattern letter; returns the characters it covered, 0 when it is no
// letter of this pattern (the caller copies it).
int write_field(String& out, const char* p, const Date& date, const DateTime* whole)
{
    const char c = *p;
    const int n = p[1] == c ? 2 : 1;
    switch (c) {
    case 'd':
        append_int(out, date.day, n);
        return n;
    case 'm':
        append_int(out, date.month, n);
        return n;
    case 'y':
        if (n == 2)
            out.append_format("%04d", date.year);
        else
            out.append_format("%02d", date.year % 100);
        return n;
    case 'w':
        append_int(out, date.weekday, n);
        return n;
    case 'D': {
        char buf[512];
        if (n == 2)
            out.append_bytes(buf, ordinal_words_format(date.day, buf, sizeof buf));
        else
            out.append_bytes(buf, ordinal_digits_format(date.day, buf, sizeof buf));
        return n;
    }
    case 'M':
        if (n == 2)
            out.append_cstr(month_name(date.month));
        else
            append_first3(out, month_name(date.month));
        return n;
    case 'W':
        if (n == 2)
            out.append_cstr(weekday_name(date.weekday));
        else
            append_first3(out, weekday_name(date.weekday));
        return n;
    case 'Y':
        if (n == 2) {
            out.append(String::from_number_words(date.year, 3));
        } else {
            const int y = date.year % 100;
            if (y < 10)
                out.append_cstr("Oh ");
            out.append(String::from_number_words(y, 0));
        }
        return n;
    case 'Q':
        if (whole)
            return 0;
        out.append_format("Q%d", date.quarter());
        return 1;
    default:
        break;
    }
    if (!whole)
        return 0;
    const Time& time = whole->time;
    switch (c) {
    case 'H':
        append_int(out, time.hour, n);
        return n;
    case 'h':
        append_int(out, time.hour12(), n);
        return n;
    case 'i':
        append_int(out, time.minute, n);
        return n;
    case 's':
        append_int(out, time.second, n);
        return n;
    case 'a':
        if (p[1] != 'p')
            return 0;
        out.append_bytes(time.hour < 12 ? "a" : "p", 1);
        return 2;
    case 'A':
        if (p[1] != 'P')
            return 0;
        out.append_cstr(time.hour < 12 ? "a.m." : "p.m.");
        return 2;
    case 'b': {
        String zone;
        whole->zone_text(zone);
        out.append(zone);
        return 1;
    }
    default:
        return 0;
    }
}

void write_pattern(String& out, const char* pattern, const Date& date, const DateTime* whole)
{
    // Built apart: the pattern may lie inside out.
    String text;
    for (const char* p = pattern; *p;) {
        const int n = write_field(text, p, date, whole);
        if (n) {
            p += n;
        } else {
            text.append_bytes(p, 1);
            ++p;
        }
    }
    out.take(text);
}

// --- Zones ---

int offset_at_utc_minutes(int64_t utc_seconds)
{
    int seconds;
    if (!pf_zone_offset_at_utc(utc_seconds, seconds))
        return zone_offset_now();
    return seconds / 60;
}

// Moves a value with a valid date and time from a zone of the given offset
// into local time.
void zone_to_local(DateTime& dt, int offset_minutes)
{
    dt.add_minutes(-offset_minutes);
    dt.utc_to_local();
}

// --- Mail dates ---

// The offset (hhmm) of an alphabetic zone of RFC 5322. The military letters
// and any other name count as -0000 (RFC 5322, 4.3): the time is UTC.
int mail_zone_name(const char* word, int n)
{
    static const struct {
        const char* name;
        int hhmm;
    } k_zones[] = {{"EST", -500}, {"EDT", -400}, {"CST", -600}, {"CDT", -500},
                   {"MST", -700}, {"MDT", -600}, {"PST", -800}, {"PDT", -700}};
    if (n == 3) {
        for (const auto& z : k_zones) {
            if (starts_with_i(word, z.name, 3))
                return z.hhmm;
        }
    }
    return 0;
}

char first_char(const String& s) { return s.length > 0 ? s.data[0] : 0; }

} // namespace

// --- Patterns ---

void Date::format(String& out, const char* pattern) const
{
    write_pattern(out, pattern && *pattern ? pattern : default_date_pattern, *this, nullptr);
}

void DateTime::format(String& out, const char* pattern) const
{
    write_pattern(out, pattern && *pattern ? pattern : default_datetime_pattern, date, this);
}

void DateTime::format_w(String& out, const char* pattern) const
{
    format(out, pattern);
    string_to_wide_in_place(out, CP_ANSI_CODEPAGE);
}

void now_format(String& out, const char* pattern) { DateTime(DateTime::now).format(out, pattern); }

void DateTime::to_mail_text(String& out) const
{
    if (date.is_invalid())
        out.clear();
    else
        format(out, time.is_invalid() ? "dd M yy" : "dd M yy HH:ii:ss b");
}

void rfc2822_date_now(String& out)
{
    // The fields and the offset from one reading of the clock, so that they
    // agree across a change of the offset.
    PfCalendarTime t;
    int offset_seconds;
    pf_zone_local_now(t, offset_seconds);
    char month[4] = {};
    const char* name = month_name(t.month);
    for (int i = 0; i < 3 && name[i]; ++i)
        month[i] = name[i];
    String zone;
    zone_offset_text(zone, offset_seconds / 60);
    out.format("%d %s %d %02d:%02d:%02d %s", t.day, month, t.year, t.hour, t.minute, t.second, zone.data);
}

// --- Locale forms ---

void Date::locale_text(String& out, const LocalePicture& picture, int flags) const
{
    if (is_invalid())
        out.clear();
    else
        locale_date_text(out, year, month, day, picture, flags);
}

void Time::locale_text(String& out, const LocalePicture& picture, int flags) const
{
    if (is_invalid())
        out.clear();
    else
        locale_time_text(out, hour, minute, second, picture, flags);
}

void DateTime::locale_text(String& out, const LocalePicture& date_picture, const LocalePicture& time_picture,
                           int flags) const
{
    if (time.is_invalid())
        date.locale_text(out, date_picture, flags);
    else if (date.is_invalid())
        time.locale_text(out, time_picture, flags);
    else
        locale_datetime_text(out, date.year, date.month, date.day, time.hour, time.minute, time.second,
                             date_picture, time_picture, flags);
}

// --- Reading dates and times ---

const char* Date::parse_text(const char* text, int flags)
{
    const char* p = skip_blanks(text ? text : "");
    if (!*p) {
        *this = Date();
        return nullptr;
    }
    if (letter(*p)) {
        if (const int n = weekday_name_at(p)) {
            p += n;
            if (*p == ',')
                ++p;
            p = skip_blanks(p);
        }
    }
    int y = 0, m = 0, d = 0;
    if (!letter(*p)) {
        // A number first: month / day / year, day month-name year, or
        // year-month-day.
        const int first = read_number(p);
        if (first == 0) {
            *this = Date();
            return nullptr;
        }
        p = skip_blanks(p);
        const bool separated = date_separator(*p);
        if (separated)
            ++p;
        if (letter(*p)) {
            int n;
            d = first;
            m = month_name_at(p, n);
            if (m == 0) {
                *this = Date();
                return nullptr;
            }
            p += n;
            if (date_separator(*p))
                ++p;
            p = skip_blanks(p);
            y = read_number(p);
        } else {
            const int second = separated ? read_number(p) : 0;
            if (second == 0) {
                *this = Date();
                return nullptr;
            }
            m = first;
            d = second;
            if (flags & 1) {
                m = second;
                d = first;
            }
            const char* after = skip_blanks(p);
            if (date_separator(*after)) {
                p = after + 1;
                const int third = read_number(p);
                if (first > 1000 && third <= 31) {
                    y = first;
                    m = second;
                    d = third;
                } else {
                    y = third;
                }
            } else {
                // Month and year: 10/2019.
                m = first;
                y = second;
                d = 1;
            }
        }
    } else {
        // A month name first: October 19th, 2019; Oct 2019.
        int n;
        m = month_name_at(p, n);
        if (m == 0) {
            *this = Date();
            return nullptr;
        }
        p = skip_blanks(p + n);
        d = read_number(p);
        if (d == 0) {
            *this = Date();
            return nullptr;
        }
        if ((p[0] == 't' && p[1] == 'h') || (p[0] == 's' && p[1] == 't') || (p[0] == 'n' && p[1] == 'd') ||
            (p[0] == 'r' && p[1] == 'd'))
            p += 2;
        if (*p == ',')
            ++p;
        p = skip_blanks(p);
        const char* year_start = p;
        y = read_number(p);
        if (y < 1) {
            y = d;
            d = 1;
        } else if (*p == ':') {
            // Oct 2019 10:30: the "year" was the hour of a time.
            y = d;
            d = 1;
            p = year_start;
        }
    }
    year = y;
    month = m;
    day = d;
    return p;
}

const char* Date::parse(const char* text, int flags)
{
    const char* end = parse_text(text, flags);
    if (end)
        set(year, month, day);
    return end;
}

const char* Date::parse_only(const char* text)
{
    const char* end = parse_text(text, 0);
    if (end)
        set_ymd(year, month, day);
    return end;
}

bool Time::parse(const char*& text)
{
    const char* p = skip_blanks(text ? text : "");
    const char* start = p;
    const int h = read_number(p);
    if (!digit(*start) || *p != ':') {
        *this = Time();
        return false;
    }
    ++p;
    const int m = read_number(p);
    p = skip_blanks(p);
    int s = 0;
    if (*p == ':') {
        ++p;
        s = read_number(p);
        p = skip_blanks(p);
    }
    hour = h;
    minute = m;
    second = s;
    if (*p == 'p' || *p == 'P' || *p == 'a' || *p == 'A') {
        if (*p == 'p' || *p == 'P') {
            if (hour < 12)
                hour += 12;
        } else if (hour == 12) {
            hour = 0;
        }
        ++p;
        if (*p == '.')
            ++p;
        if (*p == 'm') {
            ++p;
            if (*p == '.')
                ++p;
        }
    }
    text = p;
    return !is_invalid();
}

bool Time::parse_text(const char* text)
{
    const char* p = text;
    return parse(p);
}

bool DateTime::parse(const char* text, int flags)
{
    if (!text)
        text = "";
    const char* p = date.parse(text, flags);
    if (p) {
        if (*p == ',' || *p == ':')
            ++p;
    } else {
        p = text;
    }
    if (!time.parse(p))
        return false;
    p = skip_blanks(p);
    if (*p != '+' && *p != '-')
        return true;
    // A sign with digits is a zone, +0000 too: the value is then UTC, not
    // local time.
    const bool negative = *p++ == '-';
    const char* digits = p;
    const int n = read_number(p);
    if (p == digits)
        return true;
    const int offset = zone_minutes(negative ? wrap(-static_cast<int64_t>(n)) : n);
    if (!date.is_invalid()) {
        zone_to_local(*this, offset);
    } else {
        // A time without a date moves within its day; it gains no date.
        int64_t minutes = (static_cast<int64_t>(time.hour) * 60 + time.minute + zone_offset_now() - offset) % 1440;
        if (minutes < 0)
            minutes += 1440;
        time.hour = static_cast<int>(minutes / 60);
        time.minute = static_cast<int>(minutes % 60);
    }
    return true;
}

namespace {

// RFC 5322 4.3: an obsolete two-digit year of 00-49 is 2000-2049, one of
// 50-99 and any three-digit year (000 too) count from 1900, and a year of
// four digits or more is the year itself (0049 is the year 49). Old mail
// carries them; the nearest-century rule of typed dates would move 1970's
// mail to 2070. digits is the count of digits written, 0 when unknown.
int mail_year(int y, int digits)
{
    if (digits >= 4)
        return y;
    if (digits == 3 && y >= 0)
        return y + 1900;
    if (y >= 0 && y < 50)
        return y + 2000;
    if (y >= 50 && y < 1000)
        return y + 1900;
    return y;
}

// Removes blanks and comments from the front: RFC 5322 lets a comment
// (parenthesised, nested, with backslash-quoted characters) stand wherever
// blanks may in a date, inside the time too. An unclosed comment runs to
// the end.
void skip_blanks_and_comments(String& text)
{
    int i = 0;
    for (;;) {
        while (i < text.length && blank(text.data[i]))
            ++i;
        if (i >= text.length || text.data[i] != '(')
            break;
        for (int depth = 0; i < text.length; ++i) {
            const char c = text.data[i];
            if (c == '\\' && i + 1 < text.length) {
                ++i;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++i;
                break;
            }
        }
    }
    if (i > 0)
        text.remove_first(i);
}

// The count of decimal digits at the front of text.
int leading_digits(const String& text)
{
    int n = 0;
    while (n < text.length && digit(text.data[n]))
        ++n;
    return n;
}

} // namespace

bool DateTime::parse_mail_date(String text, int mode)
{
    date = Date();
    time = Time();
    skip_blanks_and_comments(text);
    if (text.length == 0)
        return false;

    // The weekday, or whatever comes before the first ','.
    if (const int n = weekday_name_at(text.data)) {
        text.remove_first(n);
        skip_blanks_and_comments(text);
        if (first_char(text) == ',')
            text.remove_first(1);
    } else {
        const int comma = text.find_char(',');
        if (comma >= 0)
            text.remove_first(comma + 1);
    }
    skip_blanks_and_comments(text);

    int d = 0;
    bool day_known = false;
    if (digit(first_char(text))) {
        d = text.take_number();
        day_known = true;
    }

    skip_blanks_and_comments(text);
    int word = 0;
    while (word < text.length && !blank(text.data[word]) && text.data[word] != '(')
        ++word;
    const String month_word = text.mid(0, word);
    text.remove_first(word);
    const int m = month_from_name(month_word.data);
    if (m < 1 || m > 12)
        return false;
    if (!day_known || d < 1 || d > 31) {
        skip_blanks_and_comments(text);
        d = text.take_number();
        if (d < 1 || d > 31)
            return false;
    }

    skip_blanks_and_comments(text);
    int year_digits = leading_digits(text);
    int y = text.take_number();
    if (y == KX_PARSE_NO_INT)
        return false;
    skip_blanks_and_comments(text);

    // Years are set as they are after mail_year, never widened again: a
    // written 0049 is the year 49. The calendar has no year 0, so 0000
    // names no date.
    if (text.length == 0) {
        const int year = mail_year(y, year_digits);
        if (year == 0)
            return false;
        date.set_ymd(year, m, d);
        return !date.is_invalid();
    }

    // The time; in the asctime form (Sat Oct 19 10:30:00 2019) the number
    // just read was its hour and the year comes last.
    const bool year_last = first_char(text) == ':';
    int h;
    if (year_last) {
        h = y;
        y = KX_PARSE_NO_INT;
    } else {
        h = text.take_number();
        skip_blanks_and_comments(text);
    }
    if (h > 23 || first_char(text) != ':')
        return false;
    text.remove_first(1);
    skip_blanks_and_comments(text);
    const int mi = text.take_number();
    if (mi > 59)
        return false;
    skip_blanks_and_comments(text);
    int s = 0;
    // Seconds are optional (RFC 5322); 60 is a leap second.
    if (first_char(text) == ':') {
        text.remove_first(1);
        skip_blanks_and_comments(text);
        s = text.take_number();
        if (s == 60)
            s = 59;
        if (s > 59)
            return false;
        skip_blanks_and_comments(text);
    }

    bool has_zone = false;
    int zone = 0;
    const char c = first_char(text);
    if (c == '+' || c == '-') {
        zone = text.take_number();
        has_zone = true;
    } else if (letter(c)) {
        int n = 0;
        while (n < text.length && letter(text.data[n]))
            ++n;
        zone = mail_zone_name(text.data, n);
        text.remove_first(n);
        has_zone = true;
    }
    if (year_last) {
        skip_blanks_and_comments(text);
        year_digits = leading_digits(text);
        y = text.take_number();
    }

    const int year = mail_year(y, year_digits);
    if (year == 0)
        return false;
    date.set_ymd(year, m, d);
    time.hour = h;
    time.minute = mi;
    time.second = s;
    if (is_invalid())
        return false;
    // A time without a zone carries no information about its zone: it is
    // read as -0000 (UTC), as the zone names that are not known are, so
    // that it is the same moment in every mode.
    if (mode == 2)
        return true;
    const int offset = has_zone ? zone_minutes(zone) : 0;
    if (mode == 1)
        add_minutes(-offset);
    else if (mode == 0)
        zone_to_local(*this, offset);
    return true;
}

// --- Zones ---

int zone_offset_now()
{
    PfCalendarTime t;
    int seconds;
    pf_zone_local_now(t, seconds);
    return seconds / 60;
}

int zone_offset_at(const PfCalendarTime& local)
{
    const int64_t seconds = (static_cast<int64_t>(julian_day_number(local.year, local.month, local.day)) -
                             k_unix_epoch_day) * 86400 +
                            static_cast<int64_t>(local.hour) * 3600 + static_cast<int64_t>(local.minute) * 60 +
                            local.second;
    int offset;
    if (!pf_zone_offset_at_local(seconds, offset))
        return zone_offset_now();
    return offset / 60;
}

int DateTime::zone_bias_minutes() const
{
    if (date.is_invalid())
        return zone_offset_now();
    PfCalendarTime local{};
    local.year = date.year;
    local.month = date.month;
    local.day = date.day;
    local.weekday = date.weekday - 1;
    if (time.is_invalid()) {
        local.hour = 12;
    } else {
        local.hour = time.hour;
        local.minute = time.minute;
        local.second = time.second;
    }
    return zone_offset_at(local);
}

void DateTime::local_to_utc()
{
    if (!is_invalid())
        add_minutes(-zone_bias_minutes());
}

// The offset is the one in force at the UTC instant: read as a local time,
// the instant could fall on the wrong side of a change of the offset.
void DateTime::utc_to_local()
{
    if (!is_invalid())
        add_minutes(offset_at_utc_minutes(epoch_seconds(date, time)));
}

void zone_offset_text(String& out, int minutes)
{
    const int64_t v = minutes;
    const int64_t a = v < 0 ? -v : v;
    out.format("%c%02d%02d", v < 0 ? '-' : '+', static_cast<int>(a / 60), static_cast<int>(a % 60));
}

void zone_text_now(String& out) { zone_offset_text(out, zone_offset_now()); }

void DateTime::zone_text(String& out) const { zone_offset_text(out, zone_bias_minutes()); }

// --- Durations ---

void elapsed_time_text(String& out, int64_t seconds)
{
    const auto plural = [](int64_t n) { return n == 1 ? "" : "s"; };
    if (seconds < 100) {
        if (seconds >= INT_MIN)
            out.format("%d seconds", static_cast<int>(seconds));
        else
            out.format("%I64d seconds", seconds);
        return;
    }
    const int64_t m = seconds / 60;
    if (seconds < 3600) {
        const int64_t s = seconds - 60 * m;
        out.format("%I64d minute%s, %I64d second%s", m, plural(m), s, plural(s));
        return;
    }
    const int64_t h = m / 60;
    if (m < 1440) {
        const int64_t rest = m - 60 * h;
        out.format("%I64d hour%s, %I64d minute%s", h, plural(h), rest, plural(rest));
        return;
    }
    const int64_t days = h / 24;
    const int64_t rest = h - 24 * days;
    out.format("%I64d day%s, %I64d hour%s", days, plural(days), rest, plural(rest));
}

} // namespace kx
