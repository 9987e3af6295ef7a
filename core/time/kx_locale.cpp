#include "core/time/kx_locale.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"
#include "platform/time/pf_locale.h"
#include "platform/text/pf_text.h"

namespace kx {

namespace {

// The sizes of the system's answers: 512 UTF-16 units, or 1,024 bytes.
constexpr int k_wide_units = 512;
constexpr int k_narrow_bytes = 1024;

// The picture as UTF-16 text in scratch (8-bit pictures are Windows-1252);
// null for no picture.
const char16_t* picture_text(const LocalePicture& picture, String& scratch)
{
    if (picture.text_w)
        return picture.text_w;
    if (picture.text) {
        multibyte_to_wide(picture.text, KX_ALL, scratch, CP_WINDOWS_1252);
        return scratch.length ? scratch.data_w() : u"";
    }
    return nullptr;
}

// out receives the system's answer (units, or -1 for failure) in the width
// the flags ask for.
void set_result(String& out, const char16_t* text, int units, int flags)
{
    if (units < 1) {
        out.clear();
        return;
    }
    if (flags & LOCALE_UTF16_FLAG) {
        if (units >= k_wide_units)
            out.clear();
        else
            out.set_w(text, units);
        return;
    }
    char narrow[k_narrow_bytes];
    const size_t n = pf_utf16_to_cp1252(text, static_cast<size_t>(units), narrow, sizeof narrow);
    if (n + 1 >= sizeof narrow)
        out.clear(); // cut: the system refuses a text that does not fit
    else
        out.set(narrow, static_cast<int>(n));
}

bool contains_w(const char16_t* text, const char16_t* part)
{
    for (; *text; ++text) {
        int i = 0;
        while (part[i] && text[i] == part[i])
            ++i;
        if (!part[i])
            return true;
    }
    return false;
}

// The first long date form that does (or does not) name the weekday; the
// first form when none qualifies.
const char16_t* long_date_form(bool with_weekday)
{
    for (int i = 0; const char16_t* form = pf_long_date_format(i); ++i) {
        if (contains_w(form, u"dddd") == with_weekday)
            return form;
    }
    return pf_long_date_format(0);
}

// "May" has no abbreviation to end with a point: the first "May." of a date
// written with "MMM." loses it.
int drop_may_point(char16_t* text, int units)
{
    const char16_t* may = u"May.";
    for (int i = 0; i + 4 <= units; ++i) {
        if (text[i] == may[0] && text[i + 1] == may[1] && text[i + 2] == may[2] && text[i + 3] == may[3]) {
            for (int j = i + 3; j < units; ++j)
                text[j] = text[j + 1]; // the zero after the text moves too
            return units - 1;
        }
    }
    return units;
}

} // namespace

void locale_date_text(String& out, int year, int month, int day, const LocalePicture& picture, int flags)
{
    // Flag 1 asks for the system's default locale; it is the user's one here.
    String scratch;
    const char16_t* text = nullptr;
    unsigned form = 0;
    if (flags & LOCALE_LONG_DATE_WITH_WEEKDAY_FLAG) {
        text = long_date_form(true);
    } else if (flags & LOCALE_LONG_DATE_WITHOUT_WEEKDAY_FLAG) {
        text = long_date_form(false);
    } else if (picture.form == -1 || (flags & LOCALE_SHORT_DATE_FLAG)) {
        form = PF_DATE_SHORTDATE;
    } else if (picture.form == -2 || (flags & LOCALE_LONG_DATE_FLAG)) {
        form = PF_DATE_LONGDATE;
    } else if (picture.form == -3 || (flags & LOCALE_YEAR_MONTH_FLAG)) {
        form = PF_DATE_YEARMONTH;
    } else {
        text = picture_text(picture, scratch);
    }
    char16_t buffer[k_narrow_bytes];
    int units = pf_date_format(year, month, day, form, text, buffer, k_narrow_bytes);
    if (units > 0 && text && contains_w(text, u"MMM."))
        units = drop_may_point(buffer, units);
    set_result(out, buffer, units, flags);
}

void locale_time_text(String& out, int hour, int minute, int second, const LocalePicture& picture, int flags)
{
    String scratch;
    const char16_t* text = picture_text(picture, scratch);
    unsigned system_flags = 0;
    if (flags & LOCALE_NO_MINUTES_OR_SECONDS_FLAG)
        system_flags |= PF_TIME_NOMINUTESORSECONDS;
    if (flags & LOCALE_NO_SECONDS_FLAG)
        system_flags |= PF_TIME_NOSECONDS;
    if (flags & LOCALE_NO_TIME_MARKER_FLAG)
        system_flags |= PF_TIME_NOTIMEMARKER;
    if (flags & LOCALE_24_HOUR_FLAG)
        system_flags |= PF_TIME_FORCE24HOURFORMAT;
    char16_t buffer[k_narrow_bytes];
    const int units = pf_time_format(hour, minute, second, system_flags, text, buffer, k_narrow_bytes);
    set_result(out, buffer, units, flags);
}

void locale_datetime_text(String& out, int year, int month, int day, int hour, int minute, int second,
                          const LocalePicture& date_picture, const LocalePicture& time_picture, int flags)
{
    String date, time;
    if (!(flags & LOCALE_NO_DATE_FLAG))
        locale_date_text(date, year, month, day, date_picture, flags);
    if (!(flags & LOCALE_NO_TIME_FLAG))
        locale_time_text(time, hour, minute, second, time_picture, flags);
    if (date.length && time.length) {
        if (flags & LOCALE_UTF16_FLAG)
            date.append_bytes(u" ", 2);
        else
            date.append_bytes(" ", 1);
    }
    date.append(time);
    out.take(date);
}

} // namespace kx
