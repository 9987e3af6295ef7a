/*
 * Takes messages out of a folder, into the mailbox's Trash, for good or by shredding, and brings
 * them back from the Trash on undo. Single removals, the delete loop, undo and the folder limits
 * all go through messages_take_out, which works in batches. A batch writes a note, makes its
 * copies durable, notes them again, updates the lists and removes the source files last. The
 * hooks, the list of folders with a running delete and the undo history are shared state without a
 * lock. Summary indexes shift as messages go, so they must be used or adjusted at once.
 */
#include "client/message_delete.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_dates.h"
#include "client/receive/receive_engine.h"
#include "client/store/message_store.h"
#include "client/store/store_note.h"
#include "platform/fs/pf_file.h"
#include "controls/windows/kx_message_window.h"
#include "core/time/kx_date.h"
#include "dialogs/kx_progress_dialog.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_header.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <deque>

namespace ostrel {

using namespace kx;

namespace {

constexpr int k_limits_pump_every = 8192;
// Bounds a folder's limits and also the age in days that limits_enforce accepts. A limit beyond it
// is switched off, not cut down to it.
constexpr int64_t k_limit_max = 9999999;
constexpr char k_select_first[] = "Please select an email first.";

// --- The default look: windows ---

uint32_t system_tick() { return tick_count(); }

void dialog_open(const char* title, const char* text)
{
    (void)progress_dialog_open(nullptr, title, text, message_stock_icon("Delete"), 0);
}

// A true result passes back through TakeOut::step and ends the batch after the message just
// handled.
bool dialog_step(int done, int total) { return progress_dialog_step(done, total); }

void dialog_close() { (void)progress_dialog_close(); }

void window_box(const char* title, const char* text, const char* icon)
{
    // The icon is compared by its text, and tested for null first because a std::string must not
    // be built from a null pointer.
    message_window_box(title ? title : "Error", text, icon && std::string(icon) == "Error" ? MESSAGE_ICON_ERROR : 0,
                       nullptr, message_stock_icon(icon));
}

bool window_shred_ask(const std::u16string& title, const std::u16string& text, bool& always_ask)
{
    MessageWindow w;
    w.help_set("help37129.qdfc", "shred");
    w.yes_no_buttons_add();
    w.help_button_add();
    w.checkbox_add("Always ask this question", &always_ask, nullptr);
    // Result 0 counts as yes. The checkbox works on the caller's always_ask, which shred_command
    // stores even when the answer is no.
    return w.run_w(nullptr, title.c_str(), text.c_str(), MESSAGE_ICON_QUESTION) == 0;
}

void play_sound(const char* name) { (void)system_sound_play(name); }

void pump_pending() { (void)messages_pump_no_input(); }

// Empty functions stand in for the folder hooks, so callers can invoke them without testing for
// null.
void nothing_changed(MailboxControl&) {}
void nowhere(MailboxControl&) {}

DeleteUi defaults()
{
    DeleteUi d;
    d.tick = system_tick;
    d.progress_open = dialog_open;
    d.progress_step = dialog_step;
    d.progress_close = dialog_close;
    d.box = window_box;
    d.shred_ask = window_shred_ask;
    d.sound = play_sound;
    d.pump = pump_pending;
    d.folder_changed = nothing_changed;
    d.folder_go = nowhere;
    return d;
}

// The hooks that defaults() fills are never null: they start set, and delete_ui_set replaces each
// null it is given.
DeleteUi ui = defaults();

// Used by delete_settings_get and delete_settings_put while the client has no settings object.
// Nothing here carries the values over once one exists.
DeleteSettings fallback_settings;

// The folders whose delete loop runs.
std::vector<const MailboxControl*> running;

// One undo step: the folder the messages left and the names their copies got in the Trash. The
// source is a bare pointer, so deletion_history_forget has to run before that folder is destroyed.
struct HistoryGroup {
    MailboxControl* source = nullptr;
    std::vector<std::string> trash_names;
};
// The newest group is at the back, where undo takes it. Beyond DELETION_HISTORY_MAX the oldest go
// from the front.
std::deque<HistoryGroup> history;

bool is_running(const MailboxControl& folder)
{
    return std::find(running.begin(), running.end(), &folder) != running.end();
}

bool top_kind(const MailboxControl& folder, int32_t kind) { return folder.parent == nullptr && folder.kind == kind; }

// Messages deleted from these two folders go for good instead of to the Trash. A sub-folder of the
// Trash has a parent and so does not count: its messages still move to the Trash.
bool is_trash_or_spam(const MailboxControl& folder)
{
    return top_kind(folder, FOLDER_KIND_TRASH) || top_kind(folder, FOLDER_KIND_SPAM);
}

std::string bytes(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

std::u16string units(const String& w)
{
    // The length counts bytes, two to a UTF-16 unit: a length of 10 gives 5 units.
    return w.length > 0 && w.data ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

std::u16string widen(const char* ascii)
{
    std::u16string out;
    // One byte makes one unit, so this suits ASCII only. The step through unsigned char keeps a
    // byte above 127 from being sign-extended.
    for (const char* p = ascii; *p; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

// The file's path with the summary's name.
String summary_path(const MessageStore& store, const EmailSummary& summary)
{
    return summary_file_path(store.folder, summary);
}

// Shreds the message's file; false (after the box) when that failed.
bool shred_file(const String& path)
{
    // A file that is already missing counts as shredded, so that its row can leave the list.
    if (!path_exists(path.data))
        return true;
    const int code = message_file_shred(path);
    // The file may also vanish between the test above and the shredding, which is no failure
    // either.
    if (code == 0 || code == FILE_ERROR_NOT_FOUND)
        return true;
    const String text =
        String::from_format("Failed to shred email \"%s\".\r\n\r\n%s", path.data, file_error_text(code));
    ui.box("Error", text.data, "Shred");
    return false;
}

void folders_changed(MailboxControl& folder) { ui.folder_changed(folder); }

} // namespace

// --- IndexSelection ---

IndexSelection::IndexSelection(int row_total, std::vector<int> indexes, int current_index)
    : selected(std::move(indexes)), current(current_index), rows(row_total)
{
    // The binary searches below need the indexes sorted, and removed() counts on each standing
    // there once.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
}

bool IndexSelection::is_selected(int index) const
{
    return std::binary_search(selected.begin(), selected.end(), index);
}

// Keeps the selection in step with a list that lost one row. With {2, 5, 7} selected, current 7
// and 10 rows, removed(5) erases the 5 and lowers the 7, leaving {2, 6}, current 6 and 9 rows. The
// order survives because just the entries above the index are lowered.
void IndexSelection::removed(int index)
{
    const auto at = std::lower_bound(selected.begin(), selected.end(), index);
    auto next = at;
    if (next != selected.end() && *next == index)
        next = selected.erase(next);
    for (; next != selected.end(); ++next)
        --*next;
    // No neighbour is chosen here when the current message goes. The callers pick the next row
    // once the whole removal is done.
    if (current == index)
        current = -1;
    else if (current > index)
        --current;
    if (rows > 0)
        --rows;
}

void IndexSelection::deselect(int index)
{
    const auto at = std::lower_bound(selected.begin(), selected.end(), index);
    if (at != selected.end() && *at == index)
        selected.erase(at);
}

void IndexSelection::row_select(int row)
{
    // Rows and summary indexes are the same thing in this selection, so the row is stored as it
    // is. A negative row leaves nothing selected and counts as a cleared preview.
    selected.clear();
    current = row;
    if (row >= 0)
        selected.push_back(row);
    else
        ++preview_cleared;
}

// --- Hooks and settings ---

DeleteUi delete_ui_set(const DeleteUi& in)
{
    // The former hooks are returned so that a caller can put them back with a second call. A null
    // hook in the new set means the default, not the one in force before.
    const DeleteUi old = ui;
    const DeleteUi d = defaults();
    ui.tick = in.tick ? in.tick : d.tick;
    ui.progress_open = in.progress_open ? in.progress_open : d.progress_open;
    ui.progress_step = in.progress_step ? in.progress_step : d.progress_step;
    ui.progress_close = in.progress_close ? in.progress_close : d.progress_close;
    ui.box = in.box ? in.box : d.box;
    ui.shred_ask = in.shred_ask ? in.shred_ask : d.shred_ask;
    ui.sound = in.sound ? in.sound : d.sound;
    ui.pump = in.pump ? in.pump : d.pump;
    ui.folder_changed = in.folder_changed ? in.folder_changed : d.folder_changed;
    ui.folder_go = in.folder_go ? in.folder_go : d.folder_go;
    return old;
}

const DeleteUi& delete_ui() { return ui; }

DeleteSettings delete_settings_get()
{
    ClientSettings* s = email_client().settings;
    if (!s)
        return fallback_settings;
    // A setting that is not found leaves the value DeleteSettings starts with.
    DeleteSettings out;
    if (const SettingValue* v = s->find("ShredOld"))
        out.shred_old = v->number();
    if (const SettingValue* v = s->find("ConfirmShred"))
        out.confirm_shred = v->checked();
    return out;
}

void delete_settings_put(const DeleteSettings& settings)
{
    ClientSettings* s = email_client().settings;
    if (!s) {
        fallback_settings = settings;
        return;
    }
    // Writes only to settings that exist already; a missing one is passed over without an error.
    if (SettingValue* v = s->find("ShredOld"))
        v->number_set(settings.shred_old);
    if (SettingValue* v = s->find("ConfirmShred"))
        v->checked_set(settings.confirm_shred);
}

MailboxControl* mailbox_trash_folder(Mailbox* mailbox)
{
    // A folder kind doubles as the folder's place in the mailbox's list, so the count must exceed
    // the kind before the entry may be read.
    return mailbox && mailbox->folders.count > FOLDER_KIND_TRASH ? mailbox->folders.at(FOLDER_KIND_TRASH) : nullptr;
}

MailboxControl* mailbox_outbox_folder(Mailbox* mailbox)
{
    return mailbox && mailbox->folders.count > FOLDER_KIND_OUTBOX ? mailbox->folders.at(FOLDER_KIND_OUTBOX) : nullptr;
}

bool delete_running(const MailboxControl& folder) { return is_running(folder); }

void delete_guard_set(const MailboxControl& folder, bool on)
{
    // A folder stands in the list at most once, so the guard does not count: a single call with
    // false lifts it, however many calls set it. The delete loop uses the same list.
    const auto at = std::find(running.begin(), running.end(), &folder);
    if (on && at == running.end())
        running.push_back(&folder);
    else if (!on && at != running.end())
        running.erase(at);
}

// --- Server-side deletion ---

void deleted_ids_record(MailboxControl& folder, const EmailSummary& summary)
{
    Mailbox* box = folder.mailbox;
    if (!box || !folder.store || !box->delete_from_server || !box->dfsowdfm)
        return;
    if (top_kind(folder, FOLDER_KIND_OUTBOX) || top_kind(folder, FOLDER_KIND_SENT))
        return;
    // The IDs come from the message's text, so this has to run while the source file still exists.
    // A file that cannot be read records nothing and does not hold up the deletion.
    String text;
    if (box->message_file_read(summary_path(*folder.store, summary).data, text) != 0)
        return;
    mailbox_deleted_ids_record(box, text);
}

// --- Taking messages out of a folder ---

namespace {

// A batch takes up to this many messages: its note, its sync and its
// summaries writes are paid once for all of them (a batch holds their
// summaries, never their texts).
constexpr int k_take_out_batch = 50000;

// A message's way through a batch. It is handled once the loop has reached it, copied once its
// text is in the target, and removed once its row is out of the source list. A file that then
// cannot be removed sets removed back to false.
struct OutEntry {
    int input = 0;        // its place in the indexes given
    int index = 0;        // its summary index when the batch began
    EmailSummary summary; // the source's
    String name;          // the source file's name
    int32_t number = -1;  // the copy's number
    bool handled = false;
    bool copied = false;
    bool removed = false;
    EmailSummary copy; // the copy's summary
};

uint32_t copy_flags(CopyMarks marks, const EmailSummary& s)
{
    // The marks decide what survives of the source's flags: a move keeps only the read mark, while
    // a restore keeps everything but selected and current. Trash copies do not come through here,
    // since copy_write sets their flags itself.
    switch (marks) {
    case CopyMarks::move:
        return SUMMARY_SELECTED | (s.flags & SUMMARY_READ);
    case CopyMarks::restore:
        return s.flags & ~(SUMMARY_SELECTED | SUMMARY_CURRENT);
    case CopyMarks::dropped:
        return (s.flags & ~(SUMMARY_SELECTED | SUMMARY_CURRENT | STORE_CHECK_HEADER)) | SUMMARY_READ | SUMMARY_SELECTED;
    case CopyMarks::trash:
    case CopyMarks::plain:
        break;
    }
    return 0;
}

// Writes the copy of e into dst: the text read through the source's
// mailbox, written under the number the note names; a name another writer
// took meanwhile gives way to the next free number, noted first.
bool copy_write(MailboxControl& folder, MessageStore& dst, OutEntry& e, const TakeOut& how, StoreNote& note,
                int32_t& next, const std::function<void()>& lines_fill)
{
    const String from = summary_file_path(folder.store->folder, e.summary);
    String text;
    for (int tries = 0;; ++tries) {
        // Reading through the mailbox decrypts the text with the source's key number; the target
        // may belong to a mailbox with another one.
        const int code = folder.mailbox->message_file_read(from.data, text);
        if (code != 0) {
            dst.error_text = String::from_format("Failed to open message file \"%s\"\r\n\r\n%s", from.data,
                                                 file_error_text(code));
            return false;
        }
        String path;
        if (how.marks == CopyMarks::trash) {
            // The copy keeps the source's summary: the text is not parsed again.
            if (dst.message_file_place(text, e.number, path) == STORE_OK) {
                e.copy = e.summary;
                e.copy.file_name_set(path);
                e.copy.flags |= SUMMARY_READ;
                e.copy.flags &= ~(SUMMARY_SELECTED | SUMMARY_CURRENT);
                break;
            }
        } else if (dst.message_file_put(text, e.number, copy_flags(how.marks, e.summary),
                                        how.marks == CopyMarks::plain ? 0 : e.summary.colour, e.copy,
                                        path) == STORE_OK) {
            break;
        }
        // Trying again helps only when the name is taken. If no file stands under that number, the
        // write failed for another reason and the copy is given up at once.
        if (tries >= 100 || !path_exists(dst.message_file_path(e.number, false).data))
            return false;
        // The note has to name the new number before a file is written under it, so a note that
        // cannot be written ends the copy.
        e.number = next++;
        lines_fill();
        if (!note.write())
            return false;
    }
    return true;
}

// One batch: false when the crash seam stopped it (as if killed: nothing
// more is touched).
bool take_out_batch(MailboxControl& folder, std::vector<OutEntry>& entries, const TakeOut& how,
                    MessageSelection* selection, bool& stopped, bool& continue_group)
{
    MessageStore& src = *folder.store;
    MessageStore* dst = how.target ? how.target->store : nullptr;
    StoreNote note;
    note.folder = src.folder;
    note.path = StoreNote::path_new(src.folder);
    note.shred = how.shred;
    // False while copies are still being made and true once they are durable. Without a target
    // there is nothing to copy, so it is true from the start.
    note.copied = dst == nullptr;
    int32_t next = 0;
    if (dst) {
        note.target_folder = dst->folder;
        (void)create_folders(dst->folder.data);
        // Takes the larger of the store's counter and the first number after the files present, so
        // a counter that lags behind cannot hand out a number in use. With a counter of 40 and
        // files up to 42, three messages get 43, 44 and 45.
        next = std::max(dst->next_message < 0 ? 0 : dst->next_message, dst->number_after_files());
        for (OutEntry& e : entries)
            e.number = next++;
    }
    // Rebuilds the lines from the state of the entries. While note.copied is false every entry is
    // listed; afterwards just those handled and, with a target, copied. Without a target the first
    // note is therefore empty and the second one names the files.
    const std::function<void()> lines_fill = [&]() {
        note.lines.clear();
        for (const OutEntry& e : entries) {
            if (note.copied && (!e.handled || (dst && !e.copied)))
                continue;
            note.lines.push_back(StoreNote::Line{e.name, dst ? dst->message_file_name(e.number, false) : String()});
        }
    };
    lines_fill();
    // True tells the caller to go on, not that anything was removed: that stands in the removed
    // mark of each entry.
    if (!note.write()) {
        // Nothing done: every message stays.
        (void)file_remove(note.path.data, 0);
        return true;
    }
    // This seam, like those below, returns with the note left on disk, as a process that died here
    // would leave it.
    if (store_crash_at(StoreStep::noted))
        return false;
    for (OutEntry& e : entries) {
        e.handled = true;
        if (how.record_ids)
            deleted_ids_record(folder, e.summary);
        if (dst) {
            e.copied = copy_write(folder, *dst, e, how, note, next, lines_fill);
            // A failed copy leaves copied false, which keeps the source's row and file. The loop
            // goes on with the next message.
            if (!e.copied && how.marks == CopyMarks::trash) {
                ui.box("Error", dst->error_text.data ? dst->error_text.data : "", "Error");
                folders_changed(*how.target);
            }
            if (e.copied && store_crash_at(StoreStep::copied))
                return false;
        }
        // Asked after the message is dealt with, so the one at which the user stops still goes.
        // Those after it have handled false and stay.
        if (how.step && how.step(how.step_data)) {
            stopped = true;
            break;
        }
    }
    // Takes the batch back while every source is still in place: the finished copies go, then the
    // note.
    const auto copies_drop = [&]() {
        for (OutEntry& e : entries)
            if (e.copied) {
                (void)file_remove(dst->message_file_path(e.number, false).data, 0);
                e.copied = false;
            }
        (void)file_remove(note.path.data, 0);
    };
    if (dst) {
        bool any = false;
        for (const OutEntry& e : entries)
            any = any || e.copied;
        // The copies are durable before any source goes: until then the
        // source is the message's only sure place.
        if (any && !dst->files_sync()) {
            copies_drop();
            return true;
        }
        if (store_crash_at(StoreStep::copies_synced))
            return false;
    }
    // From here the note names only finished work, and the sources may go. Messages skipped by a
    // stop or a failed copy drop out of it.
    note.copied = true;
    lines_fill();
    // No copy succeeded, or the batch held no usable message, so there is nothing to take out.
    if (note.lines.empty()) {
        (void)file_remove(note.path.data, 0);
        return true;
    }
    // Without the second note no source may be touched, so the copies are withdrawn and the
    // messages stay where they were.
    if (!note.write()) {
        if (dst)
            copies_drop();
        else
            (void)file_remove(note.path.data, 0);
        return true;
    }
    if (store_crash_at(StoreStep::copies_noted))
        return false;
    if (dst) {
        for (const OutEntry& e : entries) {
            if (!e.copied)
                continue;
            dst->summaries.add(e.copy);
            // The viewer is given the index of the row just added, so the summary has to be in the
            // list first.
            if (dst->viewer)
                dst->viewer->row_appended(dst->summaries.count - 1);
        }
        if (how.history) {
            // A new group starts unless the last one may be continued and belongs to this folder.
            // The flag is the caller's and is set below, so a deletion of 120000 messages runs as
            // batches of 50000, 50000 and 20000 but is undone as one step.
            if (!continue_group || history.empty() || history.back().source != &folder) {
                history.push_back(HistoryGroup{&folder, {}});
                while (static_cast<int>(history.size()) > DELETION_HISTORY_MAX)
                    history.pop_front();
            }
            continue_group = true;
            for (const OutEntry& e : entries)
                if (e.copied)
                    history.back().trash_names.push_back(bytes(e.copy.file_name_text()));
        }
        (void)dst->summaries_write();
        if (store_crash_at(StoreStep::target_listed))
            return false;
    }
    // The rows go first, in one pass over the list; the files after.
    std::vector<int> gone;
    for (OutEntry& e : entries) {
        if (!e.handled || (dst && !e.copied))
            continue;
        // The index from the start of the batch is tried first, which saves a search. The list may
        // have changed since, so the name must match; otherwise the message is looked up by name,
        // and passed over if its row is gone.
        int i = e.index;
        if (i < 0 || i >= src.summaries.count || !src.summaries.at(i)->file_name_text().equals_i(e.name))
            i = src.summary_find(e.name);
        if (i < 0)
            continue;
        gone.push_back(i);
        e.removed = true;
    }
    // From the highest index to the lowest, so that a removal does not shift those still to come.
    // Duplicates go, or the selection would count one row twice.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (const int i : gone) {
        if (selection)
            selection->removed(i);
        // The preview follows its message down: at 9, with 7 and 3 gone, it moves to 8 and then to
        // 7.
        if (folder.preview_index == i)
            folder.preview_index = -1;
        else if (folder.preview_index > i)
            --folder.preview_index;
    }
    {
        // Closes all gaps in one pass instead of shifting the tail once per message. With rows 1
        // and 3 of five dropped, rows 0, 2 and 4 move to 0, 1 and 2, and the list is cut to 3.
        std::vector<bool> drop(size_t(src.summaries.count), false);
        for (const int i : gone)
            drop[size_t(i)] = true;
        int w = 0;
        for (int r = 0; r < src.summaries.count; ++r) {
            if (drop[size_t(r)])
                continue;
            if (w != r)
                *src.summaries.at(w) = *src.summaries.at(r);
            ++w;
        }
        src.summaries.truncate(w);
    }
    (void)src.summaries_write();
    if (store_crash_at(StoreStep::source_listed))
        return false;
    // Summaries whose files could not be removed. They are added again at the end of the list and
    // the list is written once more, so that no file is left without a row.
    std::vector<EmailSummary> kept;
    for (OutEntry& e : entries) {
        if (!e.removed)
            continue;
        // Built from the entry's own summary, because the row has already left the list.
        const String path = summary_path(src, e.summary);
        const bool ok = how.shred ? shred_file(path) : src.message_file_remove(&e.summary, false);
        if (!ok) {
            // Its file is still there: so is the message.
            kept.push_back(e.summary);
            e.removed = false;
        }
        if (store_crash_at(StoreStep::removed))
            return false;
    }
    if (!kept.empty()) {
        for (const EmailSummary& k : kept)
            src.summaries.add(k);
        (void)src.summaries_write();
    }
    // The removals are durable before the note that would finish them goes.
    (void)pf_folder_sync(store_native_name(src.folder).data);
    (void)file_remove(note.path.data, 0);
    return true;
}

} // namespace

// Returns how many messages left the folder. The indexes may come in any order, and those out of
// range are skipped. The vector removed runs parallel to indexes, so a caller can tell which ones
// went; killed reports that a crash seam ended the work.
int messages_take_out(MailboxControl& folder, const std::vector<int>& indexes, const TakeOut& how,
                      MessageSelection* selection, std::vector<bool>* removed, bool* killed)
{
    if (removed)
        removed->assign(indexes.size(), false);
    if (killed)
        *killed = false;
    if (!folder.mailbox || !folder.store || indexes.empty())
        return 0;
    // A target without a store cannot take copies, and a folder cannot be moved into itself.
    if (how.target && (!how.target->store || how.target == &folder))
        return 0;
    MessageStore& src = *folder.store;
    std::vector<int> at = indexes; // each index as the list now stands
    int count = 0;
    bool stop = false;
    // A copy that take_out_batch may change: it turns true after the first batch with history, so
    // later batches join the same undo group.
    bool continue_group = how.continue_group;
    for (size_t first = 0; first < at.size() && !stop;) {
        std::vector<OutEntry> entries;
        for (; first < at.size() && int(entries.size()) < k_take_out_batch; ++first) {
            const int i = at[first];
            if (i < 0 || i >= src.summaries.count)
                continue;
            OutEntry e;
            e.input = int(first);
            e.index = i;
            // The summary is copied because the rows of the list move while the batch runs.
            e.summary = *src.summaries.at(i);
            e.name = e.summary.file_name_text();
            // A message whose file name is not valid is left alone: no path is built from it and
            // its row stays.
            if (!summary_file_name_valid(e.summary))
                continue;
            entries.push_back(std::move(e));
        }
        if (!take_out_batch(folder, entries, how, selection, stop, continue_group)) {
            if (killed)
                *killed = true;
            return count;
        }
        std::vector<int> gone;
        for (const OutEntry& e : entries) {
            if (!e.removed)
                continue;
            ++count;
            gone.push_back(e.index);
            if (removed)
                (*removed)[size_t(e.input)] = true;
        }
        // The indexes still to come shift down by this batch's removals.
        std::sort(gone.begin(), gone.end());
        // Each remaining index drops by the number of removed indexes below it: with 1 and 4 gone,
        // 9 becomes 7.
        for (size_t k = first; k < at.size(); ++k)
            at[k] -= int(std::lower_bound(gone.begin(), gone.end(), at[k]) - gone.begin());
    }
    return count;
}

// --- Removing one message ---

bool message_remove(MailboxControl& folder, int index, int mode, uint32_t flags, MessageSelection* selection)
{
    MessageStore* store = folder.store;
    if (!folder.mailbox || !store)
        return false;
    if (folder.preview_index == index)
        folder.preview_index = -1;
    if (index < 0 || index >= store->summaries.count) {
        ui.sound("SystemHand");
        return false;
    }
    MailboxControl* trash = mailbox_trash_folder(folder.mailbox);
    TakeOut how;
    // Without a target the message goes for good. That happens for the other modes, in the Trash
    // and Spam folders themselves, and when the mailbox has no usable Trash.
    if (mode == REMOVE_TO_TRASH && !is_trash_or_spam(folder) && trash && trash != &folder && trash->store) {
        how.target = trash;
        how.marks = CopyMarks::trash;
        how.history = true;
        how.continue_group = (flags & REMOVE_CONTINUE_GROUP) != 0;
    }
    // Shredding concerns the source file, so it can go together with a move to the Trash: the copy
    // is made first, then the original is shredded.
    how.shred = mode == REMOVE_SHRED || delete_settings_get().shred_old == SHRED_OLD_ALL;
    how.record_ids = !(flags & REMOVE_NO_IDS);
    // Asked before the removal, while the index still names this message.
    const int row = selection ? selection->row_of(index) : index;
    std::vector<bool> removed;
    bool killed = false;
    (void)messages_take_out(folder, {index}, how, selection, &removed, &killed);
    if (killed || removed.empty() || !removed[0])
        return false;

    // While a delete runs on this folder, writing the lists and telling the panes is left to its
    // end instead of being repeated for each message.
    if (!is_running(folder))
        after_delete(folder, mode);
    if (selection) {
        if (flags & REMOVE_SELECT_AFTER) {
            // The row that moved up into the gap is selected, or the new last one. Removing row 4
            // of five leaves last at 3, so row 3 is taken; an empty folder gives -1.
            const int last = selection->row_count() - 1;
            selection->row_select(last < 0 ? -1 : std::min(row, last));
        } else if (!is_running(folder) && selection->current_index() < 0) {
            selection->preview_clear();
        }
    }
    return true;
}

void after_delete(MailboxControl& folder, int mode)
{
    if (folder.store)
        (void)folder.store->summaries_write();
    folders_changed(folder);
    MailboxControl* trash = mailbox_trash_folder(folder.mailbox);
    // The same test as for choosing the target, so the Trash is written and announced only when
    // messages could have gone there.
    if (mode == REMOVE_TO_TRASH && !is_trash_or_spam(folder) && trash && trash != &folder) {
        if (trash->store)
            (void)trash->store->summaries_write();
        folders_changed(*trash);
    }
}

bool message_remove_by_name(MailboxControl& folder, const String& name, uint32_t flags)
{
    // The name is turned into an index right before use, since indexes do not outlast changes to
    // the list. The message then goes for good, past the Trash.
    const int i = folder.store ? folder.store->summary_find(name) : -1;
    if (i < 0)
        return false;
    return message_remove(folder, i, REMOVE_FOR_GOOD, flags, nullptr);
}

// --- The delete loop ---

bool selected_delete(MailboxControl& folder, MessageSelection& selection, int mode)
{
    // The progress dialog and the pump can let a second delete command arrive while the first
    // still works on this folder; it is refused without a box.
    if (is_running(folder))
        return false;
    if (!folder.store || selection.selected_count() <= 0) {
        ui.box("Delete", k_select_first, "Delete");
        return false;
    }
    // From here on each way out has to take the folder off the list again, or later deletions in
    // it would be refused.
    running.push_back(&folder);
    const bool had_focus = selection.has_focus();
    const int current = selection.current_index();
    int first_row = current >= 0 ? selection.row_of(current) : -1;
    const uint32_t start = ui.tick();
    const int total = std::max(1, selection.selected_count());
    if (first_row < 0)
        selection.preview_clear();

    // The state of the step callback, handed over as a plain pointer. It is a local of this
    // function and so lives as long as messages_take_out runs.
    struct Progress {
        int done = 0;
        int total = 0;
        uint32_t start = 0;
        bool dialog = false;
    } progress{0, total, start, false};
    std::vector<int> indexes;
    for (int i = folder.store->summaries.count - 1; i >= 0; --i) {
        if (!selection.is_selected(i))
            continue;
        const int row = selection.row_of(i);
        // Ends as the topmost selected row, where the selection returns afterwards: with rows 6, 3
        // and 8 selected it is 3.
        if (row >= 0 && (first_row < 0 || row < first_row))
            first_row = row;
        indexes.push_back(i);
    }
    MailboxControl* trash = mailbox_trash_folder(folder.mailbox);
    TakeOut how;
    if (mode == REMOVE_TO_TRASH && !is_trash_or_spam(folder) && trash && trash != &folder && trash->store) {
        how.target = trash;
        how.marks = CopyMarks::trash;
        how.history = true;
    }
    how.shred = mode == REMOVE_SHRED || delete_settings_get().shred_old == SHRED_OLD_ALL;
    how.record_ids = true;
    how.step_data = &progress;
    // Counts the messages and opens the dialog only when the work has lasted
    // DELETE_PROGRESS_AFTER_MS and something is left to do. Before that it returns false, so
    // nothing can be stopped. The unsigned subtraction survives a wrap of the tick: from
    // 0xFFFFFF00 to 0x100 is 512.
    how.step = [](void* data) {
        Progress& p = *static_cast<Progress*>(data);
        ++p.done;
        if (p.dialog)
            return ui.progress_step(p.done, p.total);
        if (p.done < p.total && ui.tick() - p.start >= DELETE_PROGRESS_AFTER_MS) {
            ui.progress_open("Deleting", "Deleting messages...");
            p.dialog = true;
        }
        return false;
    };
    bool killed = false;
    (void)messages_take_out(folder, indexes, how, &selection, nullptr, &killed);
    const bool dialog = progress.dialog;
    if (killed) {
        // As if the process ended there: no file is touched any more.
        if (dialog)
            ui.progress_close();
        running.erase(std::find(running.begin(), running.end(), &folder));
        return true;
    }
    if (dialog)
        ui.progress_close();
    // The list is shorter now, so the remembered row is held within it. Deleting rows 3 to 5 of
    // six leaves last at 2, and row 2 is selected.
    const int last = selection.row_count() - 1;
    if (last < 0)
        selection.row_select(-1);
    else
        selection.row_select(std::clamp(first_row, 0, last));
    // Done while the folder still counts as running, so a delete command that arrives during the
    // pump is turned away.
    if (had_focus)
        ui.pump();
    running.erase(std::find(running.begin(), running.end(), &folder));
    after_delete(folder, mode);
    return true;
}

// --- Shred ---

void shred_question(const MailboxControl& folder, const MessageSelection& selection, std::u16string& title,
                    std::u16string& text)
{
    const int n = selection.selected_count();
    if (n != 1) {
        title = u"Shred Messages";
        text = widen(String::from_format("Shred these %d messages?", n).data);
        return;
    }
    title = u"Shred Message";
    text = u"Shred this message?";
    // The details are those of the current message. Without a valid one the plain question stands
    // alone.
    const int i = selection.current_index();
    if (!folder.store || i < 0 || i >= folder.store->summaries.count)
        return;
    const EmailSummary& s = *folder.store->summaries.at(i);
    const std::u16string from = units(s.from_text());
    const std::u16string subject = units(s.subject_text());
    if (!from.empty())
        text += u"\r\nFrom: " + from;
    if (!subject.empty())
        text += u"\r\nSubject: " + subject;
    char16_t date[MESSAGE_DATE_TEXT_UNITS];
    // The client's date format once its settings are loaded.
    const MessageDateFormats defaults;
    const ClientSettings* settings = email_client().settings;
    const MessageDateFormats& formats = settings ? settings->formats : defaults;
    // A message without a received date gets no date line.
    if (packed_date_time_text(formats, date, s.received) && date[0])
        text += u"\r\nDate: " + std::u16string(date);
}

bool shred_command(MailboxControl& folder, MessageSelection& selection)
{
    if (selection.selected_count() <= 0) {
        ui.box("Shred", k_select_first, "Shred");
        return false;
    }
    DeleteSettings settings = delete_settings_get();
    if (settings.confirm_shred) {
        std::u16string title, text;
        shred_question(folder, selection, title, text);
        bool always_ask = true;
        const bool yes = ui.shred_ask(title, text, always_ask);
        settings.confirm_shred = always_ask;
        // Stored before the answer is looked at, so unticking the box ends the question for later
        // even when this shredding is declined.
        delete_settings_put(settings);
        if (!yes)
            return false;
    }
    return selected_delete(folder, selection, REMOVE_SHRED);
}

// --- The deletion history ---

int deletion_history_count() { return static_cast<int>(history.size()); }

void deletion_history_clear() { history.clear(); }

// Drops the undo groups that point at this folder or at any folder below it. It must be called
// while the folder and its sub-folders still exist, since it walks them.
void deletion_history_forget(const MailboxControl& folder)
{
    // Its sub-folders go with it.
    for (int i = 0; i < folder.subfolders.count; ++i)
        deletion_history_forget(*folder.subfolders.at(i));
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [&](const HistoryGroup& g) { return g.source == &folder; }),
                  history.end());
}

MailboxControl* deletion_history_last_folder() { return history.empty() ? nullptr : history.back().source; }

// Returns -1 when there is nothing to undo, else the number of messages brought back, which may be
// 0.
int deletion_undo_last()
{
    if (history.empty())
        return -1;
    HistoryGroup& group = history.back();
    MailboxControl& source = *group.source;
    MailboxControl* trash = mailbox_trash_folder(source.mailbox);
    // If the Trash or the source cannot be used, the group is dropped, so that the next undo
    // reaches the one before it.
    if (!trash || !trash->store || !source.store) {
        history.pop_back();
        return 0;
    }
    MessageStore& bin = *trash->store;
    std::vector<int> indexes;
    std::vector<std::string> names;
    for (const std::string& name : group.trash_names) {
        const int i = bin.summary_find(String::from_cstr(name.c_str()));
        if (i < 0)
            continue; // gone from the Trash meanwhile
        indexes.push_back(i);
        names.push_back(name);
    }
    // Back out of the Trash as a move: each message in one folder once,
    // whatever stops it.
    TakeOut how;
    how.target = &source;
    how.marks = CopyMarks::restore;
    // Runs parallel to indexes and so to names, which are filled together above; the loop below
    // relies on this.
    std::vector<bool> removed;
    bool killed = false;
    const int restored = messages_take_out(*trash, indexes, how, nullptr, &removed, &killed);
    // The history stays as it was. Names that have already left the Trash are passed over by a
    // later undo.
    if (killed)
        return restored;
    std::vector<std::string> kept;
    for (size_t k = 0; k < names.size(); ++k)
        if (!removed[k])
            kept.push_back(names[k]);
    // Messages that could not be brought back stay in the group for another try.
    if (kept.empty())
        history.pop_back();
    else
        group.trash_names = kept;
    folders_changed(source);
    folders_changed(*trash);
    return restored;
}

// --- Limits ---

int limits_enforce(MailboxControl& folder, bool shred)
{
    int removed = 0;
    // The top-level Inbox, Outbox and Quarantine are never trimmed here, though their sub-folders
    // are.
    const bool own = !(top_kind(folder, FOLDER_KIND_INBOX) || top_kind(folder, FOLDER_KIND_OUTBOX) ||
                       top_kind(folder, FOLDER_KIND_QUARANTINE));
    if (own && folder.store) {
        // A limit out of range is switched off in the folder itself. An age must be at least 1
        // day, while a count of 0 is allowed and keeps no message.
        if (folder.max_age < 1 || folder.max_age > k_limit_max)
            folder.max_age_used = 0;
        if (folder.max_count < 0 || folder.max_count > k_limit_max)
            folder.max_count_used = 0;
    }
    if (own && folder.store && (folder.max_age_used || folder.max_count_used)) {
        MessageStore& store = *folder.store;
        const int start_count = store.summaries.count;
        const int today = today_day_number();
        const bool sent = folder.is_sent();
        // The indexes are gathered first and taken out together afterwards, so that the age and
        // count tests both see the list at its full length.
        std::vector<int> out;
        for (int i = 0; i < start_count; ++i) {
            if (i > 0 && i % k_limits_pump_every == 0)
                ui.pump();
            const EmailSummary& s = *store.summaries.at(i);
            bool too_old = false;
            if (folder.max_age_used) {
                // Sent folders go by the date of sending, and so do messages without a received
                // date. With neither date a message is never too old.
                const PackedDate& d = sent || s.received.date.month == 0 ? s.sent.date : s.received.date;
                if (d.month != 0) {
                    // A message exactly at the limit stays: with max_age 30, one of 30 days is
                    // kept and one of 31 goes.
                    const int64_t age = int64_t(today) - d.day_number();
                    too_old = age > folder.max_age && age < k_limit_max;
                }
            }
            // The count limit takes from the front of the list: with 120 messages and max_count
            // 100, indexes 0 to 19 go, whatever their dates.
            const bool too_many = folder.max_count_used && i < start_count - folder.max_count;
            if (too_old || too_many)
                out.push_back(i);
        }
        // Noted and taken out a batch at a time: the closing may be cut
        // short anywhere.
        TakeOut how;
        // No target is set, so these messages are removed for good and do not pass through the
        // Trash.
        how.shred = shred;
        how.record_ids = true;
        removed += messages_take_out(folder, out, how, nullptr);
    }
    // Each sub-folder is judged by its own limits, even when this folder has none or is exempt.
    for (int i = 0; i < folder.subfolders.count; ++i)
        removed += limits_enforce(*folder.subfolders.at(i), shred);
    return removed;
}

int mailbox_folder_limits_enforce(Mailbox* mailbox, bool shred)
{
    if (!mailbox)
        return 0;
    int removed = 0;
    for (int i = 0; i < mailbox->folders.count; ++i)
        removed += limits_enforce(*mailbox->folders.at(i), shred);
    return removed;
}

} // namespace ostrel
