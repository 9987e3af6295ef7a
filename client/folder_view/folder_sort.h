#pragma once
// The order and the filter of a folder's message list: which summaries the
// list viewer shows, in which order, and the row map from each summary to
// its row.
//
// Sorting works on a list of summary indexes; the summaries never move, so
// the store's file order (the arrival order) stays what order 4 shows and
// every other part of the client keeps addressing a message by its index.

#include "core/containers/kx_vector.h"

#include <cstdint>

namespace ostrel {

struct EmailSummary;
// The summaries as the store keeps them (named in full so that this header
// needs no EmailSummary).
using SummaryList = kx::Vector<EmailSummary, true>;

// The list viewer's sort orders ("FolderViewerSort").
inline constexpr int32_t FOLDER_SORT_NEWEST_FIRST = 0;
inline constexpr int32_t FOLDER_SORT_OLDEST_FIRST = 1;
inline constexpr int32_t FOLDER_SORT_CORRESPONDENT = 2; // sender; recipient in the Sent folder
inline constexpr int32_t FOLDER_SORT_SUBJECT = 3;
inline constexpr int32_t FOLDER_SORT_NONE = 4; // file order of the summaries
inline constexpr int32_t FOLDER_SORT_UNREAD_OLDEST = 5;
inline constexpr int32_t FOLDER_SORT_UNREAD_NEWEST = 6;
inline constexpr int32_t FOLDER_SORT_COUNT = 7;

// The table viewer skips its own sort pass on a rebuild from this many rows
// on (except in the Inbox): its sort then runs once, through the list update.
inline constexpr int FOLDER_TABLE_SORT_SKIP_ROWS = 2500;

// An order outside 0-6 (a damaged settings file) is taken as the default.
inline int32_t folder_sort_order_valid(int32_t order)
{
    return order >= 0 && order < FOLDER_SORT_COUNT ? order : FOLDER_SORT_NEWEST_FIRST;
}

// Sorts indexes (summary indexes into summaries) by order; sent: the
// folder is the Sent folder (order 2 compares the recipients). Equal keys
// keep their index order, so a re-sort never shuffles equal rows.
void folder_sort_indexes(const SummaryList& summaries, int32_t order, bool sent,
                         kx::Vector<int>& indexes);

// The rows of the list viewer.
struct FolderRows {
    kx::Vector<int> rows;    // row -> summary index
    kx::Vector<int> row_map; // summary index -> row, -1 when filtered out
};

// Builds rows and the row map: every summary (or, with starred_only, those
// with SUMMARY_STARRED) in the order given.
void folder_rows_build(const SummaryList& summaries, int32_t order, bool sent, bool starred_only,
                       FolderRows& out);

// A summary appended at index (the store's new message): the row map grows
// to the summary count and, unless the filter leaves it out, the summary
// gets the row its order gives it among the rows already there, which keep
// their order; no other summary is read again. True when it was given a row.
bool folder_rows_insert(const SummaryList& summaries, int32_t order, bool sent, bool starred_only, int index,
                        FolderRows& rows);

// True when a table rebuild of row_count rows in a folder of that kind
// leaves its sorting to the list update alone.
bool folder_table_sort_skipped(int row_count, int32_t folder_kind);

} // namespace ostrel
