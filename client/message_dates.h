#pragma once
// The message list's dates: the sort key of a packed date and time, and the
// three texts its cells show (date, date and time, time), formatted with
// the client's date and time settings.
//
// The settings are the texts of "FormatDate", "FormatDateRecent" and
// "FormatTime". A date text is a picture of the system's picture letters,
// or "(short)" / "(long)" for the locale's short or long date; a time text
// is a picture, or "(default)", "(no seconds)" or "(24 hour)", which take
// the user's locale time picture with the matching flags. The client
// settings object compiles them into a MessageDateFormats whenever one
// changes; the texts here read only that.

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <cstdint>

namespace ostrel {

// A cell text holds at most 255 units and its terminating zero.
inline constexpr int MESSAGE_DATE_TEXT_UNITS = 256;

// The settings' defaults.
inline constexpr const char16_t* FORMAT_DATE_DEFAULT = u"(short)";
inline constexpr const char16_t* FORMAT_DATE_RECENT_DEFAULT = u"MMM. d";
inline constexpr const char16_t* FORMAT_TIME_DEFAULT = u"(default)";

struct MessageDateFormats {
    kx::String date_format;   // UTF-16 picture; empty: the locale's form the flags choose
    kx::String recent_format; // UTF-16 picture for recent dates
    kx::String time_format;   // UTF-16 picture
    uint32_t date_flags = 0;  // locale flags of the date and time texts (UTF-16 result always)
    uint32_t recent_flags = 0;

    // Compiled from the defaults.
    MessageDateFormats();
    // Compiles the three setting texts (UTF-16); true when a picture or a
    // flag word changed.
    bool update(const kx::String& date_text, const kx::String& recent_text, const kx::String& time_text);
};

// 0 for no date (month 0); else, with y the year less 1995 (0 for earlier
// years), ((((y * 12 + month) * 31 + day - 32) * 24 + hour) * 60 + minute)
// * 60 + second in unsigned 32-bit arithmetic: ordered like the dates,
// though not a count of seconds.
uint32_t packed_date_sort_key(const kx::PackedDateTime& d);

// out holds MESSAGE_DATE_TEXT_UNITS units. An empty text and false for no
// date; else the date with the recent or the ordinary picture, true.
bool packed_date_text(const MessageDateFormats& formats, char16_t* out, const kx::PackedDateTime& d, bool recent);
// The date and the time, joined by a blank; an empty text and false for no
// date.
bool packed_date_time_text(const MessageDateFormats& formats, char16_t* out, const kx::PackedDateTime& d);
// The time alone.
void packed_time_text(const MessageDateFormats& formats, char16_t* out, const kx::PackedDateTime& d);

} // namespace ostrel
