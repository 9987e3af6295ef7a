// The date built-ins: building, shifting, comparing, testing and formatting
// dates and times. The calendar is the shared Date and DateTime; each
// handler only picks the operation, the order of its arguments and the kind
// of its result. None of them fails: a value that is no date gives an
// invalid date, which merges as an empty text.

#include "qmerge/qmerge_handlers.h"

#include "core/text/kx_codepage.h"
#include "html/kx_html_entity.h"
#include "message/kx_encoded_words.h"
#include "system/text/kx_locale_info.h"

namespace ostrel::QMerge {

using namespace kx;

namespace {

const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

// The argument read as a date/time: a text is parsed month first, a date
// has no time of day.
DateTime datetime_arg(const Vector<Var>& args, int i) { return arg(args, i).as_datetime(); }

// A shift by whole days, months or years: the result is a date/time even
// when the value had no time.
template <typename Shift>
int shift_date(Vector<Var>& args, Var& result, Shift shift)
{
    DateTime dt = datetime_arg(args, 0);
    shift(dt, arg(args, 1).as_int());
    result.set_datetime(dt);
    return 0;
}

// A shift by hours, minutes or seconds carries into the date; a value
// without a time of day starts from midnight.
template <typename Shift>
int shift_time(Vector<Var>& args, Var& result, Shift shift)
{
    DateTime dt = datetime_arg(args, 0);
    if (dt.time.is_invalid())
        dt.time = Time{0, 0, 0};
    shift(dt, arg(args, 1).as_int());
    result.set_datetime(dt);
    return 0;
}

// The parts of the message whose text is a header line.
bool header_part(int part)
{
    switch (part) {
    case 4:  // From
    case 5:  // To
    case 6:  // Subject
    case 8:  // Custom Headers
    case 10: // Reply-To
    case 11: // CC
    case 12: // BCC
        return true;
    default:
        return false;
    }
}

} // namespace

// --- Building and the current time ---

int date_build(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_date_ymd(arg(args, 2).as_int(), arg(args, 0).as_int(), arg(args, 1).as_int());
    return 0;
}

int datetime_build(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_datetime_fields(arg(args, 2).as_int(), arg(args, 0).as_int(), arg(args, 1).as_int(),
                               arg(args, 3).as_int(), arg(args, 4).as_int(), arg(args, 5).as_int());
    return 0;
}

int day_of_month(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    Date d;
    if (!d.set_nth_weekday(arg(args, 0).as_int(), arg(args, 1).as_int(), arg(args, 2).as_int(),
                           arg(args, 3).as_int()))
        d = Date{};
    result.set_date(d);
    return 0;
}

int date_current(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    if (arg(args, 0).as_bool())
        result.set_date(Date::today());
    else
        result.set_datetime(DateTime(DateTime::now));
    return 0;
}

int date_current_utc(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    result.set_datetime(DateTime(DateTime::now_utc));
    return 0;
}

// --- Shifting ---

int date_add_days(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return shift_date(args, result, [](DateTime& dt, int n) { dt.date.add_days(n); });
}

int date_add_months(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return shift_date(args, result, [](DateTime& dt, int n) { dt.date.add_months(n); });
}

int date_add_years(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return shift_date(args, result, [](DateTime& dt, int n) { dt.date.add_years(n); });
}

int date_add_hours(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return shift_time(args, result, [](DateTime& dt, int n) { dt.add_hours(n); });
}

int date_add_minutes(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return shift_time(args, result, [](DateTime& dt, int n) { dt.add_minutes(n); });
}

int date_add_seconds(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return shift_time(args, result, [](DateTime& dt, int n) { dt.add_seconds(n); });
}

// --- Differences: from the first argument to the second ---

int date_seconds_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int64(datetime_arg(args, 1).seconds_between(datetime_arg(args, 0)));
    return 0;
}

int date_minutes_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int64(datetime_arg(args, 1).minutes_between(datetime_arg(args, 0)));
    return 0;
}

int date_hours_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int64(datetime_arg(args, 1).hours_between(datetime_arg(args, 0)));
    return 0;
}

int date_days_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(datetime_arg(args, 1).days_between(datetime_arg(args, 0)));
    return 0;
}

int date_weeks_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(datetime_arg(args, 1).weeks_between(datetime_arg(args, 0)));
    return 0;
}

int date_months_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(datetime_arg(args, 1).months_between(datetime_arg(args, 0)));
    return 0;
}

int date_years_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(datetime_arg(args, 1).years_between(datetime_arg(args, 0)));
    return 0;
}

int date_weekdays_between(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(arg(args, 1).as_date().weekdays_between(arg(args, 0).as_date()));
    return 0;
}

int date_day_of_year(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const Date d = args.count > 0 ? arg(args, 0).as_date() : Date::today();
    result.set_int(d.day_of_year());
    return 0;
}

// --- Tests ---

// A text that would parse is not a date: only date values count.
int date_valid(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const Var& v = arg(args, 0);
    const bool valid = (v.tag == VAR_DATE || v.tag == VAR_DATETIME) && !v.datetime.date.is_invalid();
    result.set_bool(valid ? 1 : 0);
    return 0;
}

int datetime_valid(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const Var& v = arg(args, 0);
    const bool valid = v.tag == VAR_DATETIME && !v.datetime.date.is_invalid() && !v.datetime.time.is_invalid();
    result.set_bool(valid ? 1 : 0);
    return 0;
}

// --- Formatting ---

int date_format(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    if (args.count == 0)
        return 0;
    const Var& v = arg(args, 0);
    const DateTime dt = (v.tag == VAR_DATE || v.tag == VAR_DATETIME || v.tag == VAR_TIME) ? v.datetime : v.as_datetime();
    const bool has_date = !dt.date.is_invalid();
    const bool has_time = !dt.time.is_invalid();
    // A value with neither part (a message without a Date header) writes
    // nothing rather than a pattern of zeros.
    if (!has_date && !has_time)
        return 0;
    String pattern = arg(args, 1).as_string();
    if (pattern.length == 0) {
        pattern = String::from_cstr(!has_time ? "d-M-yy" : !has_date ? "h:ii:ssap" : "d-M-yy h:ii:ssap");
    } else if (pattern.equals_cstr("~")) {
        pattern = locale_date_pattern();
    } else if (pattern.equals_cstr("@")) {
        pattern = locale_time_pattern();
    } else if (pattern.equals_cstr("~@")) {
        pattern = locale_date_pattern();
        pattern.append_cstr(" ");
        pattern.append(locale_time_pattern());
    }
    String text;
    dt.format(text, pattern.data ? pattern.data : "");
    out.take(text);
    return 0;
}

// The locale's date and time forms, encoded for the part being merged:
// UTF-8 in the text body, HTML in the HTML body, encoded words in header
// parts, the code page elsewhere.
int date_format_regional(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const DateTime dt = datetime_arg(args, 0);
    int flags = static_cast<int>(arg(args, 1).as_unsigned());
    const String date_text = arg(args, 2).as_string();
    const String time_text = arg(args, 3).as_string();
    const int part = interp.part_id;
    const bool wide = part == QM_PART_TEXT_BODY || part == QM_PART_HTML_BODY || header_part(part);

    String text;
    if (wide) {
        flags |= LOCALE_UTF16_FLAG;
        String date_w, time_w;
        string_to_wide(date_text, date_w, interp.code_page);
        string_to_wide(time_text, time_w, interp.code_page);
        const LocalePicture date_picture = date_w.length > 0 ? LocalePicture(date_w.data_w()) : LocalePicture();
        const LocalePicture time_picture = time_w.length > 0 ? LocalePicture(time_w.data_w()) : LocalePicture();
        String produced;
        dt.locale_text(produced, date_picture, time_picture, flags);
        if (part == QM_PART_TEXT_BODY)
            wide_string_to_multibyte(produced, text, CP_UTF8_CODEPAGE, nullptr, 0);
        else if (part == QM_PART_HTML_BODY)
            html_from_wide_string(text, produced);
        else
            rfc2047_encode(produced, text);
    } else {
        flags &= ~LOCALE_UTF16_FLAG;
        const LocalePicture date_picture = date_text.length > 0 ? LocalePicture(date_text.data) : LocalePicture();
        const LocalePicture time_picture = time_text.length > 0 ? LocalePicture(time_text.data) : LocalePicture();
        dt.locale_text(text, date_picture, time_picture, flags);
    }
    result.set_string_empty().take(text);
    return 0;
}

} // namespace ostrel::QMerge
