#include "platform/time/pf_locale.h"

#include <cstdint>

namespace kx {

namespace {

const char16_t* const k_day_names[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                       u"Thursday", u"Friday", u"Saturday"};
const char16_t* const k_day_abbreviations[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char16_t* const k_month_names[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                         u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const k_month_abbreviations[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                 u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
const char16_t* const k_long_dates[] = {u"dddd, MMMM d, yyyy", u"MMMM d, yyyy", u"dddd, d MMMM, yyyy",
                                        u"d MMMM, yyyy"};
constexpr const char16_t* k_short_date = u"M/d/yyyy";
constexpr const char16_t* k_year_month = u"MMMM yyyy";
constexpr const char16_t* k_time = u"h:mm:ss tt";
constexpr const char16_t* k_era = u"A.D.";

bool gregorian_leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int month_length(int m, int y)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return lengths[m - 1] + (m == 2 && gregorian_leap(y) ? 1 : 0);
}

// 0 Sunday ... 6 Saturday, proleptic Gregorian (Sakamoto's method).
int day_of_week(int y, int m, int d)
{
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// Bounded output: once full, every later write fails.
class Out {
public:
    Out(char16_t* out, int size) : out_(out), size_(size) {}
    void unit(char16_t u)
    {
        if (n_ + 1 < size_)
            out_[n_++] = u;
        else
            full_ = true;
    }
    void text(const char16_t* s)
    {
        while (*s)
            unit(*s++);
    }
    void number(int v, int min_digits)
    {
        char16_t digits[12];
        int k = 0;
        auto u = static_cast<uint32_t>(v);
        do {
            digits[k++] = static_cast<char16_t>(u'0' + u % 10);
            u /= 10;
        } while (u != 0);
        while (k < min_digits)
            digits[k++] = u'0';
        while (k > 0)
            unit(digits[--k]);
    }
    int finish()
    {
        if (full_ || size_ < 1)
            return -1;
        out_[n_] = 0;
        return n_;
    }

private:
    char16_t* out_;
    int size_;
    int n_ = 0;
    bool full_ = false;
};

int run_length(const char16_t* p)
{
    int n = 1;
    while (p[n] == p[0])
        ++n;
    return n;
}

// A quote at p: copies the quoted text (two quotes give one) and returns
// what follows it.
const char16_t* copy_quoted(const char16_t* p, Out& out)
{
    if (p[1] == u'\'') {
        out.unit(u'\'');
        return p + 2;
    }
    ++p;
    while (*p) {
        if (*p == u'\'') {
            if (p[1] != u'\'')
                return p + 1;
            out.unit(u'\'');
            p += 2;
            continue;
        }
        out.unit(*p++);
    }
    return p;
}

// A time picture as a list of pieces: fields (a letter and its run) and the
// text between them, so that left-out fields can take their separators.
struct Piece {
    const char16_t* start;
    int n;          // units of the picture
    char16_t field; // 0 for text
    bool dropped;
};

bool time_letter(char16_t c) { return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't'; }

} // namespace

int pf_date_format(int year, int month, int day, unsigned flags, const char16_t* picture, char16_t* out, int size)
{
    if (year < 1 || year > 30827 || month < 1 || month > 12 || day < 1 || day > month_length(month, year))
        return -1;
    if (!picture || !*picture)
        picture = (flags & PF_DATE_LONGDATE) ? k_long_dates[0] : (flags & PF_DATE_YEARMONTH) ? k_year_month
                                                                                              : k_short_date;
    Out o(out, size);
    const char16_t* p = picture;
    while (*p) {
        const char16_t c = *p;
        if (c == u'\'') {
            p = copy_quoted(p, o);
            continue;
        }
        if (c != u'd' && c != u'M' && c != u'y' && c != u'g') {
            o.unit(c);
            ++p;
            continue;
        }
        const int n = run_length(p);
        p += n;
        switch (c) {
        case u'd':
            if (n <= 2)
                o.number(day, n);
            else
                o.text((n == 3 ? k_day_abbreviations : k_day_names)[day_of_week(year, month, day)]);
            break;
        case u'M':
            if (n <= 2)
                o.number(month, n);
            else
                o.text((n == 3 ? k_month_abbreviations : k_month_names)[month - 1]);
            break;
        case u'y':
            if (n <= 2)
                o.number(year % 100, n);
            else
                o.number(year, 4);
            break;
        default:
            o.text(k_era);
            break;
        }
    }
    return o.finish();
}

int pf_time_format(int hour, int minute, int second, unsigned flags, const char16_t* picture, char16_t* out,
                   int size)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;
    if (!picture || !*picture)
        picture = k_time;

    // Cut the picture into fields and the text between them.
    Piece pieces[128];
    int count = 0;
    const char16_t* p = picture;
    while (*p) {
        if (count == 128)
            return -1;
        Piece& piece = pieces[count++];
        piece.start = p;
        piece.dropped = false;
        if (time_letter(*p)) {
            piece.field = *p;
            piece.n = run_length(p);
            p += piece.n;
            continue;
        }
        piece.field = 0;
        while (*p && !time_letter(*p)) {
            if (*p == u'\'') {
                ++p;
                while (*p && !(*p == u'\'' && p[1] != u'\''))
                    p += *p == u'\'' ? 2 : 1;
                if (*p)
                    ++p;
            } else {
                ++p;
            }
        }
        piece.n = static_cast<int>(p - piece.start);
    }

    // Leave out fields, each with the text before it (after it when no field
    // comes before).
    for (int i = 0; i < count; ++i) {
        const char16_t f = pieces[i].field;
        const bool drop = (f == u't' && (flags & PF_TIME_NOTIMEMARKER)) ||
                          (f == u's' && (flags & (PF_TIME_NOSECONDS | PF_TIME_NOMINUTESORSECONDS))) ||
                          (f == u'm' && (flags & PF_TIME_NOMINUTESORSECONDS));
        if (!drop)
            continue;
        pieces[i].dropped = true;
        bool field_before = false;
        for (int j = i - 1; j >= 0; --j) {
            if (pieces[j].field && !pieces[j].dropped) {
                field_before = true;
                break;
            }
        }
        if (field_before) {
            for (int j = i - 1; j >= 0 && !pieces[j].field; --j)
                pieces[j].dropped = true;
        } else {
            for (int j = i + 1; j < count && !pieces[j].field; ++j)
                pieces[j].dropped = true;
        }
    }

    const bool clock24 = (flags & PF_TIME_FORCE24HOURFORMAT) != 0;
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    Out o(out, size);
    for (int i = 0; i < count; ++i) {
        const Piece& piece = pieces[i];
        if (piece.dropped)
            continue;
        const int digits = piece.n >= 2 ? 2 : 1;
        switch (piece.field) {
        case 0: {
            const char16_t* q = piece.start;
            const char16_t* end = piece.start + piece.n;
            while (q < end) {
                if (*q == u'\'')
                    q = copy_quoted(q, o);
                else
                    o.unit(*q++);
            }
            break;
        }
        case u'h':
            o.number(clock24 ? hour : hour12, digits);
            break;
        case u'H':
            o.number(hour, digits);
            break;
        case u'm':
            o.number(minute, digits);
            break;
        case u's':
            o.number(second, digits);
            break;
        default:
            if (piece.n == 1)
                o.unit(hour < 12 ? u'A' : u'P');
            else
                o.text(hour < 12 ? u"AM" : u"PM");
            break;
        }
    }
    return o.finish();
}

const char16_t* pf_long_date_format(int i)
{
    return i >= 0 && i < static_cast<int>(sizeof k_long_dates / sizeof k_long_dates[0]) ? k_long_dates[i] : nullptr;
}

} // namespace kx
