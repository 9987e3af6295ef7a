#include "client/folder_view/folder_sort.h"

#include "client/mailbox_control.h"
#include "client/store/email_summary.h"
#include "core/string/kx_cstr.h"
#include "platform/text/pf_unicode.h"

#include <algorithm>
#include <vector>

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

// Appends the text up to its zero (at most units), folded as the invariant
// ignore-case comparison folds it (code point by code point, surrogate
// pairs as one), and a closing zero.
void folded_append(std::vector<char16_t>& out, const char16_t* p, int units)
{
    for (int i = 0; i < units && p[i]; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            out.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
            continue;
        }
        char32_t cp = c;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
        }
        const char32_t f = pf_case_fold(cp);
        if (f >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((f - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((f - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(f));
        }
    }
    out.push_back(0);
}

// Orders by a name or the subject ignoring case. Each text is folded once
// (not once per comparison); the folded texts then compare unit by unit,
// which is the invariant comparison's order.
void sort_by_text(const SummaryList& summaries, int32_t order, bool sent, Vector<int>& indexes)
{
    const int n = indexes.count;
    if (n < 2)
        return;
    const EmailSummary* s = summaries.at(0);
    int* p = indexes.at(0);
    std::vector<char16_t> pool;
    pool.reserve(static_cast<size_t>(n) * 24);
    struct Entry {
        size_t at;
        int index;
    };
    std::vector<Entry> entries(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const EmailSummary& e = s[p[k]];
        entries[static_cast<size_t>(k)] = Entry{pool.size(), p[k]};
        if (order == FOLDER_SORT_SUBJECT)
            folded_append(pool, e.subject, SUMMARY_SUBJECT_UNITS);
        else if (sent)
            folded_append(pool, e.to, SUMMARY_TO_UNITS);
        else
            folded_append(pool, e.from, SUMMARY_FROM_UNITS);
    }
    const char16_t* base = pool.data();
    std::sort(entries.begin(), entries.end(), [base](const Entry& a, const Entry& b) {
        const char16_t* x = base + a.at;
        const char16_t* y = base + b.at;
        while (*x && *x == *y)
            ++x, ++y;
        if (*x != *y)
            return *x < *y;
        return a.index < b.index;
    });
    for (int k = 0; k < n; ++k)
        p[k] = entries[static_cast<size_t>(k)].index;
}

// One comparison of the orders, as the sorts above order (ties by index).
bool summary_before(const SummaryList& summaries, int32_t order, bool sent, int a, int b)
{
    const EmailSummary& x = *summaries.at(a);
    const EmailSummary& y = *summaries.at(b);
    int c = 0;
    switch (order) {
    case FOLDER_SORT_NONE:
        break;
    case FOLDER_SORT_CORRESPONDENT:
        c = sent ? wcstr_compare_i(x.to, y.to) : wcstr_compare_i(x.from, y.from);
        break;
    case FOLDER_SORT_SUBJECT:
        c = wcstr_compare_i(x.subject, y.subject);
        break;
    default: {
        if (order == FOLDER_SORT_UNREAD_OLDEST || order == FOLDER_SORT_UNREAD_NEWEST) {
            const bool rx = (x.flags & SUMMARY_READ) != 0, ry = (y.flags & SUMMARY_READ) != 0;
            if (rx != ry)
                return !rx;
        }
        const uint64_t kx = received_key(x.received), ky = received_key(y.received);
        if (kx != ky) {
            const bool newest = order == FOLDER_SORT_NEWEST_FIRST || order == FOLDER_SORT_UNREAD_NEWEST;
            return newest ? kx > ky : kx < ky;
        }
        break;
    }
    }
    return c != 0 ? c < 0 : a < b;
}

} // namespace

bool folder_rows_insert(const SummaryList& summaries, int32_t order, bool sent, bool starred_only, int index,
                        FolderRows& rows)
{
    const int n = summaries.count;
    const int old = rows.row_map.count;
    if (index < 0 || index >= n)
        return false;
    rows.row_map.resize(n);
    for (int i = old; i < n; ++i)
        *rows.row_map.at(i) = -1;
    if (starred_only && !(summaries.at(index)->flags & SUMMARY_STARRED))
        return false;
    order = folder_sort_order_valid(order);
    // The first row that the new summary sorts before.
    int lo = 0, hi = rows.rows.count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (summary_before(summaries, order, sent, index, *rows.rows.at(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    rows.rows.insert(lo, index);
    for (int r = lo; r < rows.rows.count; ++r)
        *rows.row_map.at(*rows.rows.at(r)) = r;
    return true;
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
