#include "client/mailbox_control.h"

#include "client/data_folder.h"
#include "client/mailbox.h"
#include "client/navigation_tree.h"
#include "client/store/message_store.h"
#include "core/values/kx_var.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "system/time/kx_ticks.h"

#include <cstdio>
#include <cstring>

namespace ostrel {

using namespace kx;

String client_relative_path(const String& path)
{
    String p(path);
    // A root keeps its one separator.
    while (p.length > 1 && (p.data[p.length - 1] == '\\' || p.data[p.length - 1] == '/'))
        p.set_length(p.length - 1);
    const String base = client_data_folder();
    if (base.length > 0 && path_is_absolute(p))
        (void)path_make_relative(p, base);
    return p;
}

String client_absolute_path(const String& path)
{
    // No directory is no directory, not the data folder itself.
    if (path.length == 0)
        return String();
    String p(path);
    const String base = client_data_folder();
    if (base.length > 0)
        (void)path_make_absolute(p, base);
    return p;
}

String MailboxControl::folder_absolute() const
{
    // The Inbox's directory is the mailbox's own until one is set.
    if (folder.length == 0 && is_inbox() && mailbox)
        return mailbox->folder_absolute();
    return client_absolute_path(folder);
}

void MailboxControl::folder_set(const String& path) { folder = client_relative_path(path); }

String stock_folder_directory_name(int32_t kind)
{
    static const char* const names[STOCK_FOLDER_COUNT] = {"Inbox", "Outbox", "Trash", "Sent", "Spam", "Quarantine"};
    if (kind >= 0 && kind < STOCK_FOLDER_COUNT)
        return String::from_cstr(names[kind]);
    // A nested folder's kind has no directory name of its own.
    return kind > 0 && kind < FOLDER_KIND_NESTED ? String::from_format("Folder%d", kind + 1) : String();
}

// --- Settings ---

namespace {

// The keys of a folder's settings group that the folder itself reads; any
// other cell belongs to one of its parts and is kept.
const char* const k_own_keys[] = {"Local",      "MaxAgeUsed",        "MaxAge",       "MaxCountUsed",
                                  "MaxCount",   "Messages",          "MessagesList", "Splitter",
                                  "NextMessage", "SaveDir",          "RedirectTo2",  "ForwardTo2",
                                  "ForwardFlags", "FolderViewerType2", "Layout2",    "FolderViewerSort",
                                  "ShowHeaders", "Unfurled",         "SubNames"};

bool key_is_own(const String& key)
{
    for (const char* k : k_own_keys)
        if (key.equals_cstr(k))
            return true;
    // "Sub%03d"
    if (key.length == 6 && key.data[0] == 'S' && key.data[1] == 'u' && key.data[2] == 'b')
        return key.data[3] >= '0' && key.data[3] <= '9' && key.data[4] >= '0' && key.data[4] <= '9' &&
               key.data[5] >= '0' && key.data[5] <= '9';
    return false;
}

const GlobRecord* group_record(const GlobBucket& cell)
{
    if (cell.type != GLOB_TYPE_GROUP)
        return nullptr;
    Array<GlobRecord>* subs = cell.group();
    return subs && subs->count > 0 ? subs->at(0) : nullptr;
}

bool var_of(const GlobRecord& r, const char* key, Var& v)
{
    const GlobBucket* cell = r.find_value(String::from_cstr(key));
    if (!cell || cell->type == GLOB_TYPE_GROUP || cell->count < 1)
        return false;
    glob_bucket_value_get(v, cell, 0);
    return true;
}

void read_int(const GlobRecord& r, const char* key, int32_t& out)
{
    Var v;
    if (var_of(r, key, v) && (var_tag_is_integer(v.tag) || var_tag_is_boolean(v.tag)))
        out = v.as_int();
}

void read_flag(const GlobRecord& r, const char* key, uint8_t& out)
{
    Var v;
    if (var_of(r, key, v) && (var_tag_is_integer(v.tag) || var_tag_is_boolean(v.tag)))
        out = v.as_bool() ? 1 : 0;
}

void read_text(const GlobRecord& r, const char* key, String& out)
{
    Var v;
    if (var_of(r, key, v) && v.tag == VAR_STRING)
        out = v.text;
}

const GlobBucket* group_cell(const GlobRecord& r, const char* key)
{
    const GlobBucket* cell = r.find_value(String::from_cstr(key));
    return cell && cell->type == GLOB_TYPE_GROUP ? cell : nullptr;
}

// The names of "SubNames": split at line ends, empty parts dropped.
Vector<String, false> sub_names_split(const String& text)
{
    Vector<String, false> names;
    int start = 0;
    for (int i = 0; i <= text.length; ++i) {
        if (i < text.length && text.data[i] != '\r' && text.data[i] != '\n')
            continue;
        if (i > start) {
            String part;
            part.set(text.data + start, i - start);
            names.add(part);
        }
        start = i + 1;
    }
    return names;
}

void settings_load_at(MailboxControl& f, const GlobBucket& group, int depth);

void settings_load_record(MailboxControl& f, const GlobRecord& r, int depth)
{
    if (f.parent == nullptr && !f.is_inbox()) {
        String local;
        read_text(r, "Local", local);
        if (local.length > 0)
            f.folder_set(local);
    }
    if (!f.is_inbox()) {
        read_flag(r, "MaxAgeUsed", f.max_age_used);
        read_int(r, "MaxAge", f.max_age);
        read_flag(r, "MaxCountUsed", f.max_count_used);
        read_int(r, "MaxCount", f.max_count);
    }
    read_int(r, "NextMessage", f.next_message);
    if (f.next_message < 0)
        f.next_message = 0;
    read_text(r, "SaveDir", f.save_dir);
    read_text(r, "RedirectTo2", f.redirect_to);
    read_text(r, "ForwardTo2", f.forward_to);
    read_int(r, "ForwardFlags", f.forward_flags);
    read_int(r, "FolderViewerType2", f.viewer_type);
    if (f.viewer_type != VIEWER_TABLE)
        f.viewer_type = VIEWER_LIST;
    int32_t layout = f.layout;
    read_int(r, "Layout2", layout);
    f.layout_set(layout);
    read_int(r, "FolderViewerSort", f.viewer_sort);
    f.viewer_sort = folder_sort_order_valid(f.viewer_sort);
    read_flag(r, "ShowHeaders", f.show_headers);
    read_flag(r, "Unfurled", f.unfurled);
    f.untrusted_view = f.is_untrusted();

    // The sub-folders are made anew from their names.
    String names;
    read_text(r, "SubNames", names);
    f.subfolders.clear();
    if (depth < FOLDER_DEPTH_MAX) {
        Vector<String, false> list = sub_names_split(names);
        for (int i = 0; i < list.count && i < FOLDER_SUBFOLDERS_MAX; ++i)
            (void)f.subfolder_add(*list.at(i), true);
        for (int i = 0; i < f.subfolders.count; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "Sub%03d", i);
            if (const GlobBucket* sub = group_cell(r, key))
                settings_load_at(*f.subfolders.at(i), *sub, depth + 1);
        }
    }
}

void settings_load_at(MailboxControl& f, const GlobBucket& group, int depth)
{
    f.stored_settings = group;
    if (const GlobRecord* r = group_record(group))
        settings_load_record(f, *r, depth);
}

} // namespace

void MailboxControl::settings_load(const GlobBucket& group) { settings_load_at(*this, group, 0); }

bool MailboxControl::settings_save(GlobFile& g, const char* group_name) const
{
    if (!g.begin_group(group_name))
        return false;
    bool ok = true;
    const GlobRecord* kept = group_record(stored_settings);
    auto keep = [&](const char* key) {
        if (const GlobBucket* cell = kept ? group_cell(*kept, key) : nullptr)
            ok = g.cell_write(key, *cell) && ok;
    };
    auto integer = [&](const char* key, int32_t v) {
        int x = v;
        ok = g.exchange_int(key, x) && ok;
    };
    auto flag = [&](const char* key, uint8_t v) {
        bool b = v != 0;
        ok = g.exchange_bool(key, b) && ok;
    };
    auto text = [&](const char* key, const String& v) {
        String t(v);
        ok = g.exchange_string(key, t) && ok;
    };
    if (parent == nullptr && !is_inbox())
        text("Local", folder);
    if (!is_inbox()) {
        flag("MaxAgeUsed", max_age_used);
        integer("MaxAge", max_age);
        flag("MaxCountUsed", max_count_used);
        integer("MaxCount", max_count);
    }
    keep("Messages");
    keep("MessagesList");
    keep("Splitter");
    // The email viewer's own values, in the order they were read.
    if (kept)
        for (const GlobRecord::BucketT* b = kept->first_bucket(); b; b = b->next)
            if (!key_is_own(b->key))
                ok = g.cell_write(b->key.data ? b->key.data : "", b->value) && ok;
    integer("NextMessage", next_message < 0 ? 0 : next_message);
    text("SaveDir", save_dir);
    text("RedirectTo2", redirect_to);
    text("ForwardTo2", forward_to);
    integer("ForwardFlags", forward_flags);
    integer("FolderViewerType2", viewer_type);
    integer("Layout2", layout);
    integer("FolderViewerSort", viewer_sort);
    flag("ShowHeaders", show_headers);
    flag("Unfurled", unfurled);
    String names;
    for (int i = 0; i < subfolders.count; ++i) {
        names.append(subfolders.at(i)->name);
        names.append_cstr("\r\n");
    }
    text("SubNames", names);
    for (int i = 0; i < subfolders.count; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Sub%03d", i);
        ok = subfolders.at(i)->settings_save(g, key) && ok;
    }
    return g.end_group() && ok;
}

// --- Folders ---

void folder_name_clean(String& name)
{
    name.remove_chars_of("\\/\":;<>?*");
    // A name of dots alone would name the folder itself or its parent as
    // the new folder's directory (Windows refuses such names).
    bool dots = true;
    for (int i = 0; i < name.length && dots; ++i)
        dots = name.data[i] == '.';
    if (name.length == 0 || dots)
        name = String::from_cstr("Unnamed");
}

bool MailboxControl::is_untrusted() const
{
    return parent == nullptr &&
           (kind == FOLDER_KIND_TRASH || kind == FOLDER_KIND_SPAM || kind == FOLDER_KIND_QUARANTINE);
}

MailboxControl* MailboxControl::subfolder_find(const String& wanted, const MailboxControl* except) const
{
    for (int i = 0; i < subfolders.count; ++i) {
        MailboxControl* f = subfolders.at(i);
        if (f != except && f->name.equals_i(wanted))
            return f;
    }
    return nullptr;
}

MailboxControl* MailboxControl::subfolder_add(String& wanted, bool create)
{
    folder_name_clean(wanted);
    if (!folder_name_is_valid(wanted.data) || subfolders.count >= FOLDER_SUBFOLDERS_MAX)
        return nullptr;
    // Work, Work1, Work2 ...: as the mailbox numbers its folders.
    while (subfolder_find(wanted, nullptr))
        wanted.add_to_trailing_number(1, 1, true);
    MailboxControl* f = subfolders.add_new();
    f->name = wanted;
    f->kind = FOLDER_KIND_NESTED;
    f->parent = this;
    f->mailbox = mailbox;
    f->folder_set(path_join(folder_absolute(), wanted));
    if (create) {
        const String dir = f->folder_absolute();
        if (dir.length > 0 && !folder_exists(dir.data))
            (void)create_folders(dir.data);
    }
    return f;
}

void MailboxControl::folder_path_relink(bool create)
{
    if (parent)
        folder_set(path_join(parent->folder_absolute(), name));
    else if (mailbox && !is_inbox())
        folder_set(path_join(mailbox->folder_absolute(), name));
    if (create) {
        const String dir = folder_absolute();
        if (dir.length > 0 && !folder_exists(dir.data))
            (void)create_folders(dir.data);
    }
    for (int i = 0; i < subfolders.count; ++i)
        subfolders.at(i)->folder_path_relink(false);
}

String MailboxControl::tree_path() const
{
    String path;
    if (parent)
        path = parent->tree_path();
    else if (is_inbox())
        return path;
    if (path.length > 0)
        path.append_cstr("\\");
    path.append(name);
    return path;
}

String MailboxControl::display_path() const
{
    String path = mailbox ? mailbox->name : String();
    path.append_cstr("\\");
    path.append(tree_path());
    return path;
}

bool MailboxControl::mailbox_locked() const { return mailbox && mailbox->mailbox_state() == MAILBOX_LOCKED; }

// --- Messages ---

int MailboxControl::message_count() const { return store ? store->summaries.count : 0; }

String MailboxControl::message_path(int i) const
{
    if (i < 0 || i >= message_count())
        return String();
    return path_join(folder_absolute(), store->summaries.at(i)->file_name_text());
}

int MailboxControl::summary_index_by_file(const String& file_name) const
{
    return store ? store->summary_find(file_name) : -1;
}

bool MailboxControl::is_read(int i) const
{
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
    fresh.flags = (s.flags & ~SUMMARY_ATTACHMENT) | (fresh.flags & SUMMARY_ATTACHMENT);
    std::memcpy(fresh.file_name, s.file_name, sizeof fresh.file_name);
    fresh.colour = s.colour;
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

// --- Layout ---

void MailboxControl::layout_set(int32_t value)
{
    layout = value >= LAYOUT_BELOW && value <= LAYOUT_HIDDEN ? value : LAYOUT_RIGHT;
}

void MailboxControl::splitter_position_set(double fraction)
{
    if (!(fraction >= SPLITTER_MIN)) // also a NaN
        fraction = SPLITTER_MIN;
    splitter_position = fraction > SPLITTER_MAX ? SPLITTER_MAX : fraction;
}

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
    if (!pane_shown) {
        preview_stale = true;
        return;
    }
    const PreviewHooks h = preview_hooks();
    if (current == preview_index && !preview_stale)
        return;
    preview_stale = false;
    const MarkAsRead rule = h.mark_rule();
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
