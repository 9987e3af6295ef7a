/*
 * Reads locale settings from the platform layer as 8-bit text and turns them into numbers, date
 * and time patterns and the current time as text. Nearly everything passes through locale_info,
 * whose failure is an empty String; the number and pattern functions turn that into 0 or a default
 * pattern. The date and time patterns are joined into one, which DateTime then formats.
 */
#include "system/text/kx_locale_info.h"

#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "core/time/kx_locale.h"
#include "platform/time/pf_locale.h"

namespace kx {

namespace {

// GetLocaleInfoA's buffer: 1,024 bytes, the terminating zero included.
constexpr int k_info_bytes = 1024;

int leading_number(const String& text)
{
    int v = 0;
    // Stops at the first byte that is no digit, so "1252" gives 1252 and an empty text 0.
    for (int i = 0; i < text.length && text.data[i] >= '0' && text.data[i] <= '9'; ++i)
        v = v * 10 + (text.data[i] - '0');
    return v;
}

} // namespace

String locale_info(int lcid, int type)
{
    String out;
    const char16_t* value = pf_locale_info(static_cast<unsigned>(lcid), static_cast<unsigned>(type));
    if (!value)
        return out;
    // A length of 1,024 would leave no room for the terminating zero, so 1,023 bytes is the
    // longest value kept; a longer one is dropped whole and not cut.
    if (!wide_to_multibyte(value, KX_ALL, out, CP_ANSI_CODEPAGE, "?", 0) || out.length >= k_info_bytes)
        out.clear();
    return out;
}

String locale_info_user(int type) { return locale_info(LOCALE_ID_USER_DEFAULT, type); }

String locale_language_name() { return locale_info_user(LOCALE_TYPE_SLANGUAGE); }

String locale_language_name_of(int lcid) { return locale_info(lcid, LOCALE_TYPE_SLANGUAGE); }

int locale_ansi_codepage(int lcid) { return leading_number(locale_info(lcid, LOCALE_TYPE_IDEFAULTANSICODEPAGE)); }

int locale_date_order() { return leading_number(locale_info_user(LOCALE_TYPE_IDATE)); }

bool locale_day_first() { return locale_date_order() == 1; }

String locale_date_long_text(int year, int month, int day)
{
    String out;
    locale_date_text(out, year, month, day, LocalePicture(u"dddd, MMMM d"), LOCALE_UTF16_FLAG);
    return out;
}

String locale_date_pattern()
{
    String separator = locale_info_user(LOCALE_TYPE_SDATE);
    if (!separator.length)
        separator.set("/", 1);
    const char* fields[3];
    switch (locale_date_order()) {
    case 1: fields[0] = "d", fields[1] = "m", fields[2] = "yy"; break;
    case 2: fields[0] = "yy", fields[1] = "m", fields[2] = "d"; break;
    // An unknown order, and the 0 of a missing setting, lead to month first, such as "m/d/yy".
    default: fields[0] = "m", fields[1] = "d", fields[2] = "yy"; break;
    }
    String out;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out.append(separator);
        out.append_bytes(fields[i], cstr_length(fields[i]));
    }
    return out;
}

String locale_time_pattern()
{
    const String format = locale_info_user(LOCALE_TYPE_STIMEFORMAT);
    String out;
    if (!format.length) {
        out.set("h:ii:ss AP", 10);
        return out;
    }
    for (int i = 0; i < format.length; ++i) {
        const char c = format.data[i];
        if (c == 'm') {
            // In these patterns m is the month, so minutes must become i: "h:mm:ss tt" turns into
            // "h:ii:ss AP".
            out.append_bytes("i", 1);
        } else if (c == 't' && i + 1 < format.length && format.data[i + 1] == 't') {
            // The pair is tested before the single t, which would otherwise match twice and give
            // "apap".
            out.append_bytes("AP", 2);
            ++i;
        } else if (c == 't') {
            out.append_bytes("ap", 2);
        } else {
            out.append_bytes(&c, 1);
        }
    }
    return out;
}

String locale_datetime_pattern()
{
    String out = locale_date_pattern();
    out.append_bytes(" ", 1);
    out.append(locale_time_pattern());
    return out;
}

String now_text()
{
    String out;
    const String pattern = locale_datetime_pattern();
    // The formatter gets an empty text in place of a null pointer.
    DateTime(DateTime::now).format(out, pattern.data ? pattern.data : "");
    return out;
}

String now_text_w()
{
    String out;
    const String pattern = locale_datetime_pattern();
    DateTime(DateTime::now).format_w(out, pattern.data ? pattern.data : "");
    return out;
}

} // namespace kx
