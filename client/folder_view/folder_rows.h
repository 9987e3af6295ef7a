#pragma once
// What the folder viewers show of a summary: the list viewer's date text
// and its icon hot spots, the table viewer's row texts and the parts of its
// "New" column.
//
// The date text depends on today: it is read through a clock that tests
// replace (folder_clock_set), so that "Today" and the weekday rules are
// checked on any day.

#include "client/message_dates.h"
#include "client/store/email_summary.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <cstdint>

namespace ostrel {

// --- Today ---
// The local day number of today; the default asks the system.
using FolderClockFn = int (*)();
// Installs the clock and returns the previous one; null restores the default.
FolderClockFn folder_clock_set(FolderClockFn fn);
int folder_today();

// --- List viewer ---
// The received date's text (UTF-16): "Today" and the time for today; the
// weekday name and the time for 1 to 6 days ago; the date without the year
// (the recent picture) and the time for 7 to 334 days ago; otherwise, also
// for a date in the future, the full date and the time. Empty for no date.
kx::String folder_list_date_text(const MessageDateFormats& formats, const kx::PackedDateTime& received, int today);

// The clickable icons of a list row.
enum class HotSpot { none = -1, read = 0, attachment = 1, star = 2, replied = 3, portrait = 4 };
inline constexpr int HOT_SPOT_COUNT = 5;

struct SpotRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The five hot spots of a row whose rectangle starts at (left, top) with
// height h: four squares of side (h + 1) / 2 in two columns at the row's
// left (read/unread over attachment, star over replied), then the portrait
// area, a square of side h.
void folder_list_hot_spots(int left, int top, int h, SpotRect out[HOT_SPOT_COUNT]);
// The hot spot under (x, y) in a row; the attachment square counts only
// when the message has an attachment.
HotSpot folder_list_hot_spot_at(int left, int top, int h, int x, int y, uint32_t flags);

// --- Table viewer ---
inline constexpr int TABLE_COLUMN_NEW = 0;
inline constexpr int TABLE_COLUMN_FROM = 1;
inline constexpr int TABLE_COLUMN_TO = 2;
inline constexpr int TABLE_COLUMN_SUBJECT = 3;
inline constexpr int TABLE_COLUMN_RECEIVED = 4;
inline constexpr int TABLE_COLUMN_SENT = 5; // "Sent" in the Sent folder, "Created" elsewhere
inline constexpr int TABLE_COLUMN_SIZE = 6;
inline constexpr int TABLE_COLUMN_COUNT = 7;

// How a table column sorts.
enum class ColumnSort { text, date, number, check };

struct FolderTableColumn {
    const char* title;
    ColumnSort sort;
    bool hidden;
};

// The table viewer's columns for a folder (MailboxControl::columns_build):
// "New" (a check column for unread, shown only in the Inbox), "From", "To",
// "Subject", "Received" (hidden in the Outbox and the Sent folder), "Sent"
// in the Sent folder or "Created" elsewhere, and "Size".
void folder_table_columns(int32_t folder_kind, bool top_level, FolderTableColumn out[TABLE_COLUMN_COUNT]);

struct FolderTableRow {
    kx::String cells[TABLE_COLUMN_COUNT]; // UTF-16; the "New" column has no text
    uint32_t received_key = 0;             // the date cells' sort keys
    uint32_t sent_key = 0;
    uint32_t size = 0;                     // the size cell sorts as this number
    bool bold = false;                     // unread
    uint32_t colour = MESSAGE_NO_COLOUR;   // the row's text colour (0x00BBGGRR)
    // The "New" column's four parts.
    bool unread = false;
    bool starred = false;
    bool replied = false;
    bool attachment = false;
};

// Row texts of a summary (MailboxControl::row_texts_set).
void folder_table_row(const MessageDateFormats& formats, const EmailSummary& summary, FolderTableRow& out);

// The part of the "New" column under x (relative to the column's left),
// for a column of that width: four parts of equal width w = width / 4:
// 0 the check box, 1 the star, 2 the replied mark, 3 the attachment clip;
// -1 beyond the fourth (or a column too narrow to have parts).
int folder_table_new_part(int x, int width);

} // namespace ostrel
