// Message list dates (see message_dates.h).

#include "client/message_dates.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_locale.h"
#include "system/text/kx_locale_info.h"


namespace ostrel {

using namespace kx;

namespace {

constexpr uint32_t k_base_flags = LOCALE_UTF16_FLAG;

// A date setting: "(short)" and "(long)" choose the locale's forms.
void date_compile(const String& text, String& picture, uint32_t& flags)
{
    if (text.equals_cstr_w(u"(short)")) {
        flags |= LOCALE_SHORT_DATE_FLAG;
        picture.clear();
    } else if (text.equals_cstr_w(u"(long)")) {
        flags |= LOCALE_LONG_DATE_FLAG;
        picture.clear();
    } else {
        picture = text;
    }
}

LocalePicture picture_of(const String& s)
{
    return s.length > 0 ? LocalePicture(s.data_w()) : LocalePicture(nullptr);
}

} // namespace

MessageDateFormats::MessageDateFormats()
{
    // The defaults go through update like any user setting, so both compile by the same rules.
    String d, r, t;
    d.set_w(FORMAT_DATE_DEFAULT, KX_ALL);
    r.set_w(FORMAT_DATE_RECENT_DEFAULT, KX_ALL);
    t.set_w(FORMAT_TIME_DEFAULT, KX_ALL);
    (void)update(d, r, t);
}

bool MessageDateFormats::update(const String& date_text, const String& recent_text, const String& time_text)
{
    const uint32_t old_date_flags = date_flags, old_recent_flags = recent_flags;
    const String old_date = date_format, old_recent = recent_format, old_time = time_format;
    // Both flag words start again from the base, because the code below only adds bits. Otherwise
    // a "(24 hour)" later replaced by a picture would keep its flags.
    date_flags = k_base_flags;
    recent_flags = k_base_flags;
    date_compile(date_text, date_format, date_flags);
    date_compile(recent_text, recent_format, recent_flags);
    const bool no_seconds = time_text.equals_cstr_w(u"(no seconds)");
    const bool hours24 = time_text.equals_cstr_w(u"(24 hour)");
    if (no_seconds || hours24 || time_text.equals_cstr_w(u"(default)")) {
        (void)string_to_wide(locale_info_user(LOCALE_TYPE_STIMEFORMAT), time_format, 0);
        // The time flags go into date_flags, the word that packed_time_text and
        // packed_date_time_text pass on. The recent text shows no time, so recent_flags gets none.
        if (no_seconds)
            date_flags |= LOCALE_NO_SECONDS_FLAG;
        if (hours24)
            date_flags |= LOCALE_NO_TIME_MARKER_FLAG | LOCALE_24_HOUR_FLAG;
    } else {
        time_format = time_text;
    }
    // Flags count as well as pictures: going from "(short)" to "(long)" leaves date_format empty
    // both times and changes only date_flags.
    return date_flags != old_date_flags || recent_flags != old_recent_flags || !date_format.equals(old_date) ||
           !recent_format.equals(old_recent) || !time_format.equals(old_time);
}

uint32_t packed_date_sort_key(const PackedDateTime& d)
{
    if (d.date.month == 0)
        return 0;
    const uint32_t y = d.date.year > 1995 ? static_cast<uint32_t>(d.date.year - 1995) : 0u;
    uint32_t k = y * 12u + d.date.month;
    // The 32 brings 1 January 1995 to day 0 (1 * 31 + 1 - 32). For 2 January 1996 at midnight, y
    // is 1, so k goes 13, then 373, 8952 hours, 537120 minutes and 32227200. Each month takes 31
    // places, which keeps the order without a calendar.
    k = k * 31u + d.date.day - 32u;
    k = k * 24u + d.time.hour;
    k = k * 60u + d.time.minute;
    return k * 60u + d.time.second;
}

bool packed_date_text(const MessageDateFormats& formats, char16_t* out, const PackedDateTime& d, bool recent)
{
    // Emptied before the date is looked at, so a caller that ignores the false result still has a
    // terminated text.
    out[0] = 0;
    if (d.date.month == 0)
        return false;
    String text;
    locale_date_text(text, d.date.year, d.date.month, d.date.day,
                     picture_of(recent ? formats.recent_format : formats.date_format),
                     static_cast<int>(recent ? formats.recent_flags : formats.date_flags));
    (void)text.copy_out_cstr_w(out, MESSAGE_DATE_TEXT_UNITS - 1);
    return true;
}

bool packed_date_time_text(const MessageDateFormats& formats, char16_t* out, const PackedDateTime& d)
{
    out[0] = 0;
    if (d.date.month == 0)
        return false;
    String text;
    locale_datetime_text(text, d.date.year, d.date.month, d.date.day, d.time.hour, d.time.minute, d.time.second,
                         picture_of(formats.date_format), picture_of(formats.time_format),
                         static_cast<int>(formats.date_flags));
    (void)text.copy_out_cstr_w(out, MESSAGE_DATE_TEXT_UNITS - 1);
    return true;
}

// Unlike the two functions above, this one does not look at the month: a value without a date
// still gives its time.
void packed_time_text(const MessageDateFormats& formats, char16_t* out, const PackedDateTime& d)
{
    String text;
    locale_time_text(text, d.time.hour, d.time.minute, d.time.second, picture_of(formats.time_format),
                     static_cast<int>(formats.date_flags));
    (void)text.copy_out_cstr_w(out, MESSAGE_DATE_TEXT_UNITS - 1);
}

} // namespace ostrel
