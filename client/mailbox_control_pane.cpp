// A folder's messages, list rows, layout and preview: what the mailbox
// pane asks of it, through the message store bound to it.

#include "client/mailbox_control.h"

#include "client/mailbox.h"
#include "client/navigation_tree.h"
#include "client/store/message_store.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "system/time/kx_ticks.h"

namespace ostrel {

using namespace kx;

// --- Messages ---

int MailboxControl::message_count() const { return store ? store->summaries.count : 0; }

// The range test also covers a folder without a store, since message_count() is then 0 and no
// index passes. The caller gets an empty path.
String MailboxControl::message_path(int i) const
{
    if (i < 0 || i >= message_count())
        return String();
    return summary_file_path(folder_absolute(), *store->summaries.at(i));
}

int MailboxControl::summary_index_by_file(const String& file_name) const
{
    return store ? store->summary_find(file_name) : -1;
}

bool MailboxControl::is_read(int i) const
{
    // An index outside the list, or a folder without a store, counts as read, so a missing message
    // is not taken for an unread one.
    return i < 0 || i >= message_count() || (store->summaries.at(i)->flags & SUMMARY_READ) != 0;
}

bool MailboxControl::summary_refresh(int i)
{
    if (i < 0 || i >= message_count() || !mailbox)
        return false;
    const String path = message_path(i);
    String text;
    if (mailbox->message_file_read(path.data, text) != 0)
        return false;
    EmailSummary& s = *store->summaries.at(i);
    EmailSummary fresh;
    fresh.fill(text);
    // Marks such as read and starred are kept from the stored summary, and only the attachment bit
    // comes from the new text. A summary marked read and attachment whose file no longer holds an
    // attachment keeps the first and loses the second.
    fresh.flags = (s.flags & ~SUMMARY_ATTACHMENT) | (fresh.flags & SUMMARY_ATTACHMENT);
    std::memcpy(fresh.file_name, s.file_name, sizeof fresh.file_name);
    fresh.colour = s.colour;
    // A month of 0 means the text gave no usable receive date; the file's last write time stands
    // in, and if that cannot be had the date stays empty.
    if (fresh.received.date.month == 0) {
        PackedDateTime when;
        if (file_write_packed_datetime(path.data, when))
            fresh.received = when;
    }
    s = fresh;
    store->summary_rewrite(i);
    return true;
}

int MailboxControl::unread_count() const
{
    int n = 0;
    for (int i = 0; i < message_count(); ++i)
        n += (store->summaries.at(i)->flags & SUMMARY_READ) ? 0 : 1;
    return n;
}

int MailboxControl::unread_count_tree(bool every_folder_counts) const
{
    // The table viewer shows its "New" column, and so counts, only in the
    // Inbox.
    const bool counts = is_inbox() || (viewer_type == VIEWER_LIST && every_folder_counts);
    // A folder that does not count adds 0, but its subfolders are still asked: one with 2 unread
    // that does not count, above one with 3 that does, gives 3.
    int n = counts ? unread_count() : 0;
    for (int i = 0; i < subfolders.count; ++i)
        n += subfolders.at(i)->unread_count_tree(every_folder_counts);
    return n;
}

int MailboxControl::message_count_tree() const
{
    int n = message_count();
    for (int i = 0; i < subfolders.count; ++i)
        n += subfolders.at(i)->message_count_tree();
    return n;
}

FolderCounts folder_store_counts(const MailboxControl& folder)
{
    FolderCounts c;
    c.unread = folder.unread_count();
    c.total = folder.message_count();
    return c;
}

void mailbox_pane_install() { (void)folder_counts_set(folder_store_counts); }

// --- Rows ---

int folder_list_updating = 0;

void MailboxControl::list_update(const SummaryList& summaries)
{
    ++folder_list_updating;
    folder_rows_build(summaries, viewer_sort, is_sent(), starred_only, rows);
    --folder_list_updating;
    // A previewed message that is no longer shown closes the preview.
    if (preview_index >= 0 && row_of(preview_index) < 0)
        preview_update(-1, true);
}

// Carries the selection over a rebuild by marking summaries, since row numbers change and summary
// indices do not. The old rows are read through the old map, so they are marked ahead of
// list_update(): with the map 2, 0, 1 a selected row 1 marks summary 0, and a new map of 0, 2, 1
// gives it row 0. A marked summary the filter hides gets no row; the result is -1 when it was the
// current one.
int MailboxControl::list_update_keep(SummaryList& summaries, const Vector<int>& before, int current_before,
                                     Vector<int>& selected)
{
    const uint32_t marks = SUMMARY_SELECTED | SUMMARY_CURRENT;
    for (int i = 0; i < summaries.count; ++i)
        summaries.at(i)->flags &= ~marks;
    for (int k = 0; k < before.count; ++k) {
        const int i = summary_at_row(*before.at(k));
        if (i >= 0 && i < summaries.count)
            summaries.at(i)->flags |= SUMMARY_SELECTED;
    }
    const int current = summary_at_row(current_before);
    if (current >= 0 && current < summaries.count)
        summaries.at(current)->flags |= SUMMARY_CURRENT;
    list_update(summaries);
    selected.clear();
    int current_row = -1;
    for (int r = 0; r < rows.rows.count; ++r) {
        const uint32_t f = summaries.at(*rows.rows.at(r))->flags;
        if (f & SUMMARY_SELECTED)
            selected.add(r);
        if (f & SUMMARY_CURRENT)
            current_row = r;
    }
    return current_row;
}

int MailboxControl::select_near(int i)
{
    const int n = message_count();
    if (n == 0) {
        preview_update(-1, true);
        return -1;
    }
    // Clamps to 0 to n - 1: with 5 messages, 7 gives 4 and -2 gives 0. The answer is still -1 when
    // that message has no row.
    return row_of(i < n - 1 ? (i < 0 ? 0 : i) : n - 1);
}

void MailboxControl::row_appended(const SummaryList& summaries, int i)
{
    (void)folder_rows_insert(summaries, viewer_sort, is_sent(), starred_only, i, rows);
}

int MailboxControl::row_of(int i) const { return i >= 0 && i < rows.row_map.count ? *rows.row_map.at(i) : -1; }

int MailboxControl::summary_at_row(int r) const { return r >= 0 && r < rows.rows.count ? *rows.rows.at(r) : -1; }

void MailboxControl::store_bind(MessageStore& store) const
{
    store.folder = folder_absolute();
    store.kind = parent ? FOLDER_KIND_NESTED : kind;
    store.mailbox = mailbox;
    store.next_message = next_message < 0 ? 0 : next_message;
}

// --- Preview ---

namespace {

MarkAsRead mark_never() { return MarkAsRead::never; }
uint32_t system_tick() { return tick_count(); }

PreviewHooks g_preview;

PreviewHooks preview_hooks()
{
    // The defaults go into a copy, so preview_hooks_set() hands back just what was installed. The
    // load and mark_read hooks may stay null and are tested where they are used.
    PreviewHooks h = g_preview;
    if (!h.mark_rule)
        h.mark_rule = mark_never;
    if (!h.tick)
        h.tick = system_tick;
    return h;
}

} // namespace

PreviewHooks preview_hooks_set(const PreviewHooks& hooks)
{
    const PreviewHooks old = g_preview;
    g_preview = hooks;
    return old;
}

void MailboxControl::preview_update(int current, bool pane_shown)
{
    if (folder_list_updating > 0)
        return;
    // A hidden pane keeps preview_index and only notes that a request is outstanding; the stale
    // mark makes the next call with the pane shown load even the same index.
    if (!pane_shown) {
        preview_stale = true;
        return;
    }
    const PreviewHooks h = preview_hooks();
    if (current == preview_index && !preview_stale)
        return;
    preview_stale = false;
    const MarkAsRead rule = h.mark_rule();
    // This has to run before preview_index is overwritten, as it still names the message being
    // left.
    if (preview_index >= 0 && current != preview_index && rule == MarkAsRead::on_leave && h.mark_read)
        h.mark_read(*this, preview_index);
    preview_index = current;
    preview_tick = 0;
    if (h.load)
        h.load(*this, current);
    if (current >= 0 && rule == MarkAsRead::after_time) {
        preview_tick = h.tick();
        // Tick 0 means no timed mark is pending.
        if (preview_tick == 0)
            preview_tick = 1;
    }
}

} // namespace ostrel
