#include "client/folder_view/folder_sort.h"

#include "client/mailbox_control.h"
#include "client/store/email_summary.h"
#include "core/string/kx_cstr.h"

#include <algorithm>

namespace ostrel {

using namespace kx;

namespace {

// A received date as one number ordered as PackedDateTime::compare orders
// it: the year as signed, the other fields as signed bytes (flipping the
// sign bit makes the unsigned order the signed one).
uint64_t received_key(const PackedDateTime& d)
{
    auto b = [](uint8_t v) { return static_cast<uint64_t>(static_cast<uint8_t>(v ^ 0x80u)); };
    const uint64_t year = static_cast<uint64_t>(static_cast<uint16_t>(d.date.year ^ 0x8000));
    return year << 40 | b(d.date.month) << 32 | b(d.date.day) << 24 | b(d.time.hour) << 16 | b(d.time.minute) << 8 |
           b(d.time.second);
}

struct Keyed {
    uint64_t key;
    int index;
};

// Orders by a numeric key; ties keep the index order.
void sort_by_key(const SummaryList& summaries, int32_t order, Vector<int>& indexes)
{
    const int n = indexes.count;
    if (n < 2)
        return;
    // Keys computed once per message, not once per comparison.
    Vector<Keyed> keyed;
    keyed.resize(n);
    Keyed* k = keyed.at(0);
    const int* in = indexes.at(0);
    const EmailSummary* s = summaries.at(0);
    for (int i = 0; i < n; ++i) {
        const EmailSummary& e = s[in[i]];
        uint64_t key = received_key(e.received);
        const bool newest = order == FOLDER_SORT_NEWEST_FIRST || order == FOLDER_SORT_UNREAD_NEWEST;
        if (newest)
            key = ~key & ((uint64_t(1) << 56) - 1);
        // Unread first: the read bit above the date.
        if (order == FOLDER_SORT_UNREAD_OLDEST || order == FOLDER_SORT_UNREAD_NEWEST)
            key |= (e.flags & SUMMARY_READ) ? uint64_t(1) << 60 : 0;
        k[i] = Keyed{key, in[i]};
    }
    std::sort(k, k + n, [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    int* out = indexes.at(0);
    for (int i = 0; i < n; ++i)
        out[i] = k[i].index;
}

void sort_by_text(const SummaryList& summaries, int32_t order, bool sent, Vector<int>& indexes)
{
    const int n = indexes.count;
    if (n < 2)
        return;
    const EmailSummary* s = summaries.at(0);
    auto text = [&](int i) -> const char16_t* {
        if (order == FOLDER_SORT_SUBJECT)
            return s[i].subject;
        return sent ? s[i].to : s[i].from;
    };
    int* p = indexes.at(0);
    std::sort(p, p + n, [&](int a, int b) {
        const int c = wcstr_compare_i(text(a), text(b));
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace

int32_t folder_sort_order_valid(int32_t order)
{
    return order >= 0 && order < FOLDER_SORT_COUNT ? order : FOLDER_SORT_NEWEST_FIRST;
}

void folder_sort_indexes(const SummaryList& summaries, int32_t order, bool sent, Vector<int>& indexes)
{
    switch (folder_sort_order_valid(order)) {
    case FOLDER_SORT_NONE:
        std::sort(indexes.count ? indexes.at(0) : nullptr, indexes.count ? indexes.at(0) + indexes.count : nullptr);
        break;
    case FOLDER_SORT_CORRESPONDENT:
    case FOLDER_SORT_SUBJECT:
        sort_by_text(summaries, order, sent, indexes);
        break;
    default:
        sort_by_key(summaries, folder_sort_order_valid(order), indexes);
        break;
    }
}

void folder_rows_build(const SummaryList& summaries, int32_t order, bool sent, bool starred_only,
                       FolderRows& out)
{
    const int n = summaries.count;
    out.rows.resize(0);
    for (int i = 0; i < n; ++i)
        if (!starred_only || (summaries.at(i)->flags & SUMMARY_STARRED))
            *out.rows.add_new() = i;
    folder_sort_indexes(summaries, order, sent, out.rows);
    out.row_map.resize(n);
    for (int i = 0; i < n; ++i)
        *out.row_map.at(i) = -1;
    for (int r = 0; r < out.rows.count; ++r)
        *out.row_map.at(*out.rows.at(r)) = r;
}

bool folder_table_sort_skipped(int row_count, int32_t folder_kind)
{
    return row_count >= FOLDER_TABLE_SORT_SKIP_ROWS && folder_kind != FOLDER_KIND_INBOX;
}

} // namespace ostrel
