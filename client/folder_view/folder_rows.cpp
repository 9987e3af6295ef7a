/*
 * Turns a message summary into what the two folder viewers show: date and cell texts, flags, sort
 * keys and icon rectangles, and it finds the icon or column part under a point. The functions work
 * from their arguments and keep no state, apart from the replaceable clock behind folder_today.
 * The date text takes today as an argument and does not read that clock itself.
 */
#include "client/folder_view/folder_rows.h"

namespace ostrel {

using namespace kx;

namespace {

int system_today() { return today_day_number(); }

// Stays non-null, because folder_clock_set puts system_today back for a null argument;
// folder_today calls it unchecked.
FolderClockFn g_clock = system_today;

String units_text(const char16_t* p)
{
    String s;
    s.set_w(p, KX_ALL);
    return s;
}

} // namespace

FolderClockFn folder_clock_set(FolderClockFn fn)
{
    const FolderClockFn old = g_clock;
    g_clock = fn ? fn : system_today;
    return old;
}

int folder_today() { return g_clock(); }

String folder_list_date_text(const MessageDateFormats& formats, const PackedDateTime& received, int today)
{
    String text;
    if (received.date.month == 0)
        return text;
    char16_t buf[MESSAGE_DATE_TEXT_UNITS];
    const int day = received.date.day_number();
    // With today at 1000, day 1000 shows Today, day 994 a weekday and day 993 a date without the
    // year. Day 666 is the last of that kind; 665 and 1001 get the full form.
    const int ago = today - day;
    if (ago < 0 || ago > 334) {
        (void)packed_date_time_text(formats, buf, received);
        return units_text(buf);
    }
    if (ago == 0)
        text = units_text(u"Today");
    else if (ago <= 6)
        text = units_text(weekday_name_w(weekday_of_day_number(day)));
    else {
        (void)packed_date_text(formats, buf, received, true);
        text = units_text(buf);
    }
    packed_time_text(formats, buf, received);
    (void)text.append_cstr_w(u" ");
    (void)text.append_cstr_w(buf);
    return text;
}

void folder_list_hot_spots(int left, int top, int h, SpotRect out[HOT_SPOT_COUNT])
{
    // Rounded up: h = 41 gives 21, so two squares span 42, one pixel more than the row; h = 40
    // gives 20 and fits exactly.
    const int side = (h + 1) / 2;
    auto square = [&](int col, int row) { return SpotRect{left + col * side, top + row * side, left + (col + 1) * side, top + (row + 1) * side}; };
    out[static_cast<int>(HotSpot::read)] = square(0, 0);
    out[static_cast<int>(HotSpot::attachment)] = square(0, 1);
    out[static_cast<int>(HotSpot::star)] = square(1, 0);
    out[static_cast<int>(HotSpot::replied)] = square(1, 1);
    const int x = left + 2 * side;
    out[static_cast<int>(HotSpot::portrait)] = SpotRect{x, top, x + h, top + h};
}

HotSpot folder_list_hot_spot_at(int left, int top, int h, int x, int y, uint32_t flags)
{
    SpotRect spots[HOT_SPOT_COUNT];
    folder_list_hot_spots(left, top, h, spots);
    for (int i = 0; i < HOT_SPOT_COUNT; ++i) {
        // The right and bottom edges are exclusive, so neighbouring spots share no pixel and the
        // first match is the only one.
        if (!spots[i].contains(x, y))
            continue;
        if (i == static_cast<int>(HotSpot::attachment) && !(flags & SUMMARY_ATTACHMENT))
            return HotSpot::none;
        return static_cast<HotSpot>(i);
    }
    return HotSpot::none;
}

void folder_table_row(const MessageDateFormats& formats, const EmailSummary& s, FolderTableRow& out)
{
    char16_t buf[MESSAGE_DATE_TEXT_UNITS];
    out.cells[TABLE_COLUMN_NEW] = String();
    out.cells[TABLE_COLUMN_FROM] = s.from_text();
    out.cells[TABLE_COLUMN_TO] = s.to_text();
    out.cells[TABLE_COLUMN_SUBJECT] = s.subject_text();
    (void)packed_date_time_text(formats, buf, s.received);
    out.cells[TABLE_COLUMN_RECEIVED] = units_text(buf);
    (void)packed_date_time_text(formats, buf, s.sent);
    out.cells[TABLE_COLUMN_SENT] = units_text(buf);
    String size;
    // The text passes through an int, so 3000000000 shows as 2147483647, while out.size keeps the
    // full number for sorting.
    size.append_int_w(static_cast<int>(s.size > 0x7FFFFFFFu ? 0x7FFFFFFFu : s.size));
    out.cells[TABLE_COLUMN_SIZE] = size;
    out.received_key = packed_date_sort_key(s.received);
    out.sent_key = packed_date_sort_key(s.sent);
    out.size = s.size;
    out.unread = !(s.flags & SUMMARY_READ);
    out.bold = out.unread;
    out.starred = (s.flags & SUMMARY_STARRED) != 0;
    out.replied = (s.flags & SUMMARY_REPLIED) != 0;
    out.attachment = (s.flags & SUMMARY_ATTACHMENT) != 0;
    out.colour = s.colour < MESSAGE_COLOUR_COUNT ? message_colour_value(s.colour) : MESSAGE_NO_COLOUR;
}

void folder_table_columns(int32_t kind, bool top_level, FolderTableColumn out[TABLE_COLUMN_COUNT])
{
    // A kind counts only at the top level: a nested folder of kind 0 keeps New hidden.
    const bool inbox = top_level && kind == 0;
    const bool outbox = top_level && kind == 1;
    const bool sent = top_level && kind == 3;
    out[TABLE_COLUMN_NEW] = {"New", ColumnSort::check, !inbox};
    out[TABLE_COLUMN_FROM] = {"From", ColumnSort::text, false};
    out[TABLE_COLUMN_TO] = {"To", ColumnSort::text, false};
    out[TABLE_COLUMN_SUBJECT] = {"Subject", ColumnSort::text, false};
    out[TABLE_COLUMN_RECEIVED] = {"Received", ColumnSort::date, outbox || sent};
    out[TABLE_COLUMN_SENT] = {sent ? "Sent" : "Created", ColumnSort::date, false};
    out[TABLE_COLUMN_SIZE] = {"Size", ColumnSort::number, false};
}

int folder_table_new_part(int x, int width)
{
    // A width of 42 gives w = 10: x = 39 is part 3, while 40 and 41 are left over and give -1. A
    // width below 4 gives w = 0 and returns before the division.
    const int w = width / 4;
    if (w < 1 || x < 0 || x >= 4 * w)
        return -1;
    return x / w;
}

} // namespace ostrel
