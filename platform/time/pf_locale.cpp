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

namespace {

struct LocaleValue {
    unsigned type;
    const char16_t* text;
};

// English (United States) as Windows gives it. Day names run from Monday
// (LOCALE_SDAYNAME1) to Sunday.
constexpr LocaleValue k_locale_values[] = {
    {0x01, u"0409"},                    // LOCALE_ILANGUAGE
    {0x02, u"English (United States)"}, // LOCALE_SLANGUAGE
    {0x03, u"ENU"},                     // LOCALE_SABBREVLANGNAME
    {0x04, u"English"},                 // LOCALE_SNATIVELANGNAME
    {0x05, u"1"},                       // LOCALE_ICOUNTRY
    {0x06, u"United States"},           // LOCALE_SCOUNTRY
    {0x07, u"USA"},                     // LOCALE_SABBREVCTRYNAME
    {0x08, u"United States"},           // LOCALE_SNATIVECTRYNAME
    {0x09, u"0409"},                    // LOCALE_IDEFAULTLANGUAGE
    {0x0A, u"1"},                       // LOCALE_IDEFAULTCOUNTRY
    {0x0B, u"437"},                     // LOCALE_IDEFAULTCODEPAGE
    {0x0C, u","},                       // LOCALE_SLIST
    {0x0D, u"1"},                       // LOCALE_IMEASURE (U.S. units)
    {0x0E, u"."},                       // LOCALE_SDECIMAL
    {0x0F, u","},                       // LOCALE_STHOUSAND
    {0x10, u"3;0"},                     // LOCALE_SGROUPING
    {0x11, u"2"},                       // LOCALE_IDIGITS
    {0x12, u"1"},                       // LOCALE_ILZERO
    {0x13, u"0123456789"},              // LOCALE_SNATIVEDIGITS
    {0x14, u"$"},                       // LOCALE_SCURRENCY
    {0x15, u"USD"},                     // LOCALE_SINTLSYMBOL
    {0x16, u"."},                       // LOCALE_SMONDECIMALSEP
    {0x17, u","},                       // LOCALE_SMONTHOUSANDSEP
    {0x18, u"3;0"},                     // LOCALE_SMONGROUPING
    {0x19, u"2"},                       // LOCALE_ICURRDIGITS
    {0x1A, u"2"},                       // LOCALE_IINTLCURRDIGITS
    {0x1B, u"0"},                       // LOCALE_ICURRENCY ($1.1)
    {0x1C, u"0"},                       // LOCALE_INEGCURR (($1.1))
    {0x1D, u"/"},                       // LOCALE_SDATE
    {0x1E, u":"},                       // LOCALE_STIME
    {0x1F, u"M/d/yyyy"},                // LOCALE_SSHORTDATE
    {0x20, u"dddd, MMMM d, yyyy"},      // LOCALE_SLONGDATE
    {0x21, u"0"},                       // LOCALE_IDATE (month, day, year)
    {0x22, u"0"},                       // LOCALE_ILDATE
    {0x23, u"0"},                       // LOCALE_ITIME (12-hour clock)
    {0x24, u"1"},                       // LOCALE_ICENTURY
    {0x25, u"0"},                       // LOCALE_ITLZERO
    {0x26, u"0"},                       // LOCALE_IDAYLZERO
    {0x27, u"0"},                       // LOCALE_IMONLZERO
    {0x28, u"AM"},                      // LOCALE_S1159
    {0x29, u"PM"},                      // LOCALE_S2359
    {0x2A, u"Monday"},    {0x2B, u"Tuesday"}, {0x2C, u"Wednesday"}, {0x2D, u"Thursday"},
    {0x2E, u"Friday"},    {0x2F, u"Saturday"}, {0x30, u"Sunday"},
    {0x31, u"Mon"}, {0x32, u"Tue"}, {0x33, u"Wed"}, {0x34, u"Thu"}, {0x35, u"Fri"}, {0x36, u"Sat"}, {0x37, u"Sun"},
    {0x38, u"January"}, {0x39, u"February"}, {0x3A, u"March"},     {0x3B, u"April"},
    {0x3C, u"May"},     {0x3D, u"June"},     {0x3E, u"July"},      {0x3F, u"August"},
    {0x40, u"September"}, {0x41, u"October"}, {0x42, u"November"}, {0x43, u"December"},
    {0x44, u"Jan"}, {0x45, u"Feb"}, {0x46, u"Mar"}, {0x47, u"Apr"}, {0x48, u"May"}, {0x49, u"Jun"},
    {0x4A, u"Jul"}, {0x4B, u"Aug"}, {0x4C, u"Sep"}, {0x4D, u"Oct"}, {0x4E, u"Nov"}, {0x4F, u"Dec"},
    {0x50, u""},                        // LOCALE_SPOSITIVESIGN
    {0x51, u"-"},                       // LOCALE_SNEGATIVESIGN
    {0x52, u"3"},                       // LOCALE_IPOSSIGNPOSN
    {0x53, u"0"},                       // LOCALE_INEGSIGNPOSN
    {0x54, u"1"},                       // LOCALE_IPOSSYMPRECEDES
    {0x55, u"0"},                       // LOCALE_IPOSSEPBYSPACE
    {0x56, u"1"},                       // LOCALE_INEGSYMPRECEDES
    {0x57, u"0"},                       // LOCALE_INEGSEPBYSPACE
    {0x59, u"en"},                      // LOCALE_SISO639LANGNAME
    {0x5A, u"US"},                      // LOCALE_SISO3166CTRYNAME
    {0x5C, u"en-US"},                   // LOCALE_SNAME
    {0x1001, u"English"},               // LOCALE_SENGLANGUAGE
    {0x1002, u"United States"},         // LOCALE_SENGCOUNTRY
    {0x1003, u"h:mm:ss tt"},            // LOCALE_STIMEFORMAT
    {0x1004, u"1252"},                  // LOCALE_IDEFAULTANSICODEPAGE
    {0x1005, u"0"},                     // LOCALE_ITIMEMARKPOSN
    {0x1006, u"MMMM yyyy"},             // LOCALE_SYEARMONTH
    {0x1007, u"US Dollar"},             // LOCALE_SENGCURRNAME
    {0x1008, u"US Dollar"},             // LOCALE_SNATIVECURRNAME
    {0x1009, u"1"},                     // LOCALE_ICALENDARTYPE (Gregorian)
    {0x100A, u"1"},                     // LOCALE_IPAPERSIZE (letter)
    {0x100B, u"0"},                     // LOCALE_IOPTIONALCALENDAR
    {0x100C, u"6"},                     // LOCALE_IFIRSTDAYOFWEEK (Sunday)
    {0x100D, u"0"},                     // LOCALE_IFIRSTWEEKOFYEAR
    {0x100E, u""},                      // LOCALE_SMONTHNAME13
    {0x100F, u""},                      // LOCALE_SABBREVMONTHNAME13
    {0x1010, u"1"},                     // LOCALE_INEGNUMBER (-1.1)
    {0x1011, u"10000"},                 // LOCALE_IDEFAULTMACCODEPAGE
    {0x1012, u"037"},                   // LOCALE_IDEFAULTEBCDICCODEPAGE
};

constexpr unsigned k_no_user_override = 0x80000000u;
constexpr unsigned k_use_cp_acp = 0x40000000u;

} // namespace

const char16_t* pf_locale_info(unsigned lcid, unsigned type)
{
    if (lcid != PF_LOCALE_EN_US && lcid != PF_LOCALE_USER_DEFAULT && lcid != PF_LOCALE_SYSTEM_DEFAULT &&
        lcid != PF_LOCALE_NEUTRAL)
        return nullptr;
    type &= ~(k_no_user_override | k_use_cp_acp);
    for (const LocaleValue& v : k_locale_values)
        if (v.type == type)
            return v.text;
    return nullptr;
}

} // namespace kx
