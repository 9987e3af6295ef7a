#pragma once
// MailboxControl: one folder of a mailbox (Inbox, Outbox, Trash, Sent, Spam,
// Quarantine, a user folder or a sub-folder).
//
// The folder keeps its name, kind, directory and sub-folders, and its own
// settings: the group named after it in record 3 of mailbox.dat (a
// sub-folder's group nested as "Sub%03d" in its parent's). The groups that
// belong to its parts (the viewers' "Messages" and "MessagesList", the
// splitter's "Splitter", the email viewer's own values) are kept as they
// were read and written back in their places, so that nothing is lost
// before those parts read them.
//
// The list viewer's rows (order, "Starred Only" filter, row map) come from
// client/folder_view; the preview follows the selection through
// preview_update, whose loading and marking go through the hooks the pane
// installs.

#include "client/folder_view/folder_sort.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "files/store/kx_globfile.h"

#include <cstdint>
#include <vector>

namespace ostrel {

class Mailbox;
class MessageStore;

// The email viewer's place beside the folder viewer ("Layout2").
inline constexpr int32_t LAYOUT_BELOW = 0;
inline constexpr int32_t LAYOUT_ABOVE = 1;
inline constexpr int32_t LAYOUT_LEFT = 2;
inline constexpr int32_t LAYOUT_RIGHT = 3;
inline constexpr int32_t LAYOUT_HIDDEN = 4;

// "FolderViewerType2".
inline constexpr int32_t VIEWER_TABLE = 0;
inline constexpr int32_t VIEWER_LIST = 1;

// "ForwardFlags" bit 0: "Don't compose".
inline constexpr int32_t FORWARD_DONT_COMPOSE = 1;

// The splitter's position, a fraction of the pane.
inline constexpr double SPLITTER_DEFAULT = 0.35;
inline constexpr double SPLITTER_MIN = 0.1;
inline constexpr double SPLITTER_MAX = 0.9;

// Most sub-folders one folder's settings may create: a damaged file cannot
// make the loader build millions.
inline constexpr int FOLDER_SUBFOLDERS_MAX = 1000;
// Deepest nesting of sub-folders the loader follows.
inline constexpr int FOLDER_DEPTH_MAX = 32;

// What "MarkAsRead" asks for (client settings, "MarkAsReadUsed" on).
enum class MarkAsRead { never, on_leave, after_time };

// Kinds: a top-level folder's position when it was added.
inline constexpr int32_t FOLDER_KIND_INBOX = 0;
inline constexpr int32_t FOLDER_KIND_OUTBOX = 1;
inline constexpr int32_t FOLDER_KIND_TRASH = 2;
inline constexpr int32_t FOLDER_KIND_SENT = 3;
inline constexpr int32_t FOLDER_KIND_SPAM = 4;
inline constexpr int32_t FOLDER_KIND_QUARANTINE = 5;
inline constexpr int32_t FOLDER_KIND_USER = 6;             // the first user folder
inline constexpr int32_t FOLDER_KIND_NESTED = 0x7FFFFFFF;  // a sub-folder
inline constexpr int STOCK_FOLDER_COUNT = 6;

// A mailbox's folder that the user found elsewhere on disk: its old and its
// new place, both absolute without a trailing separator.
struct FolderMoved {
    kx::String from;
    kx::String to;
};

class MailboxControl {
public:
    kx::String name;
    int32_t kind = FOLDER_KIND_INBOX;
    // The directory, relative to the client data folder when it lies
    // inside it, without a trailing separator.
    kx::String folder;
    MailboxControl* parent = nullptr; // none for a top-level folder
    Mailbox* mailbox = nullptr;
    kx::Vector<MailboxControl, false> subfolders;
    // The folder's settings group of record 3 as it was read (type 0: none
    // read), written back unchanged.
    kx::GlobBucket stored_settings;

    // --- Settings (their keys) ---
    int32_t next_message = 0;          // "NextMessage"; never negative
    kx::String save_dir;               // "SaveDir"
    kx::String redirect_to;            // "RedirectTo2"
    kx::String forward_to;             // "ForwardTo2"
    int32_t forward_flags = 0;         // "ForwardFlags"
    int32_t viewer_type = VIEWER_LIST; // "FolderViewerType2"
    int32_t layout = LAYOUT_RIGHT;     // "Layout2"
    uint8_t max_age_used = 0;          // "MaxAgeUsed"
    int32_t max_age = 90;              // "MaxAge", days
    uint8_t max_count_used = 0;        // "MaxCountUsed"
    int32_t max_count = 5000;          // "MaxCount"
    int32_t viewer_sort = FOLDER_SORT_NEWEST_FIRST; // "FolderViewerSort"
    uint8_t show_headers = 1;          // "ShowHeaders"
    uint8_t unfurled = 0;              // "Unfurled"

    // --- Pane state ---
    bool starred_only = false;      // "Starred Only"
    FolderRows rows;                // the list viewer's rows and row map
    int preview_index = -1;         // summary shown in the preview; -1 none
    // The folder search's position in the list's display order;
    // FOLDER_SEARCH_NONE before the first search.
    int32_t search_position = int32_t(0x80000000u);
    bool preview_stale = false;     // a refresh is due once the pane shows
    uint32_t preview_tick = 0;      // when the preview began (0: no timed mark)
    double splitter_position = SPLITTER_DEFAULT;
    bool untrusted_view = false;    // the email viewer shows an untrusted folder
    // Texts kept for the preview (the domains its menus offer); commands
    // 16459 and 16469 take the entry at the position they are given.
    std::vector<kx::String> text_list;
    // The folder's storage, bound by whoever populates the folder (not
    // owned); none: the folder has no messages loaded.
    MessageStore* store = nullptr;

    // The directory made absolute against the client data folder.
    kx::String folder_absolute() const;
    // Stores path without a trailing separator, relative to the client data
    // folder when it lies inside it.
    void folder_set(const kx::String& path);

    // --- Settings ---
    // Reads the folder's settings from its group (as read from the file):
    // the values, then the sub-folders named in "SubNames" (created anew,
    // each with its directory) with their "Sub%03d" groups. A value of the
    // wrong kind is passed over; a negative "NextMessage" loads as 0.
    // With moved, a top-level folder's stored directory that lay inside the
    // old place is taken at the same place inside the new one, when that
    // exists, before its sub-folders are made.
    void settings_load(const kx::GlobBucket& group, const FolderMoved* moved = nullptr);
    // Writes the folder's group named name into the record being saved, the
    // keys in their order, the kept groups of its parts in their places and
    // the sub-folders recursively. False when a write failed.
    bool settings_save(kx::GlobFile& g, const char* name) const;

    // --- Folders ---
    bool is_inbox() const { return parent == nullptr && kind == FOLDER_KIND_INBOX; }
    // Trash, Spam and Quarantine: their messages are shown as untrusted.
    bool is_untrusted() const;
    bool is_sent() const { return parent == nullptr && kind == FOLDER_KIND_SENT; }
    // The sub-folder with that name ignoring case, skipping except.
    MailboxControl* subfolder_find(const kx::String& name, const MailboxControl* except) const;
    // Adds a sub-folder: the name cleaned by the folder-name rule and made
    // unique among the siblings (name holds the final one), its directory
    // this folder's joined with the name, created when create is set. Null
    // when the name still is not valid, or there are too many.
    MailboxControl* subfolder_add(kx::String& name, bool create);
    // Removes (destroys) the folder from this folder's descendants, depth
    // first; false when none of them is it.
    bool subfolder_remove(const MailboxControl* folder);
    // The folder's position among the direct subfolders; -1 when absent.
    int child_index(const MailboxControl* folder) const;
    // Recomputes the directory from the parent's (or the mailbox's for a
    // top-level folder) joined with the name; creates it when asked; then
    // the sub-folders' likewise without creating.
    void folder_path_relink(bool create);
    // The names from the top-level folder down, joined by "\\", the
    // Inbox's left out.
    kx::String tree_path() const;

    // The mailbox's name, "\\" and the tree path.
    kx::String display_path() const;
    // The owning mailbox's state word is "locked".
    bool mailbox_locked() const;

    // --- Messages (through the bound store) ---
    int message_count() const;
    // The folder's directory joined with summary i's file name; empty for
    // an index outside the list.
    kx::String message_path(int i) const;
    // The first summary whose file name equals name ignoring case; -1.
    int summary_index_by_file(const kx::String& name) const;
    // True for an index outside the list.
    bool is_read(int i) const;
    // Re-reads message i's file and refills its summary, keeping every flag
    // but the attachment bit (and its file name and colour); a message
    // without a received date takes the file's time. The record is
    // rewritten. False when i is outside or the file cannot be read (the
    // summary stays as it was).
    bool summary_refresh(int i);
    // Summaries without the read bit.
    int unread_count() const;
    // This folder's unread count when it counts (the Inbox; with the list
    // viewer any folder when every_folder_counts, the client's option to
    // count unread messages in every folder), plus the sub-folders' counts.
    int unread_count_tree(bool every_folder_counts) const;
    // All summaries of the folder and its sub-folders.
    int message_count_tree() const;

    // --- Layout and viewer ---
    // "Layout2": out-of-range values are taken as the default (right).
    void layout_set(int32_t value);
    // The splitter lies side by side for the left and right layouts.
    bool splitter_side_by_side() const { return layout == LAYOUT_LEFT || layout == LAYOUT_RIGHT; }
    bool preview_shown() const { return layout != LAYOUT_HIDDEN; }
    void splitter_position_set(double fraction);

    // --- Rows (list viewer) ---
    // Rebuilds the rows from summaries by "FolderViewerSort" and the
    // "Starred Only" filter; closes the preview when its message is
    // filtered out.
    void list_update(const SummaryList& summaries);
    // The same, keeping the selection across the rebuild: the summaries of
    // the selected rows are marked SUMMARY_SELECTED and the current row's
    // SUMMARY_CURRENT (the old marks cleared), the rows rebuilt, and then
    // selected_rows gets every row whose summary is marked, and the result
    // is the current message's new row (-1: it is gone, scroll to the top).
    int list_update_keep(SummaryList& summaries, const kx::Vector<int>& selected_rows_before, int current_row_before,
                         kx::Vector<int>& selected_rows);
    // The row to select after the message at summary index i went: that of
    // index min(i, count - 1); -1, with the preview closed, when the folder
    // is empty.
    int select_near(int i);
    // Summary i was appended (a new message): it takes its row among the
    // others without a re-sort or a re-read.
    void row_appended(const SummaryList& summaries, int i);
    // The row showing summary i; -1 when filtered out or outside.
    int row_of(int i) const;
    // The summary shown in row r; -1 outside.
    int summary_at_row(int r) const;

    // Gives a message store this folder's place: its directory, kind,
    // mailbox and next number.
    void store_bind(MessageStore& store) const;

    // --- Preview ---
    // The selection changed to current (a summary index, -1 none). While a
    // list update runs nothing happens; while the pane is hidden the
    // preview is only marked stale. Otherwise a change of message first
    // leaves the previous one (marked read by the "(on leave)" rule), then
    // loads the new one and, with the timed rule, records the tick at which
    // its preview began.
    void preview_update(int current, bool pane_shown);
};

// What preview_update does outside the folder: the pane installs its
// email viewer and the message commands here; the defaults load nothing,
// mark nothing, and read the system's tick count.
struct PreviewHooks {
    void (*load)(MailboxControl& folder, int index) = nullptr; // -1: clear the preview
    void (*mark_read)(MailboxControl& folder, int index) = nullptr;
    MarkAsRead (*mark_rule)() = nullptr; // default: never
    uint32_t (*tick)() = nullptr;        // default: the system's
};
// Installs the hooks and returns the previous ones.
PreviewHooks preview_hooks_set(const PreviewHooks& hooks);
// Raised while a list update rebuilds the rows (no preview follows it).
extern int folder_list_updating;

// The counts the navigation tree shows for a folder: its bound store's
// unread and total messages (0 and 0 without a store).
struct FolderCounts;
FolderCounts folder_store_counts(const MailboxControl& folder);
// Start-up: gives the navigation tree the folders' counts from their
// stores (folder_counts_set).
void mailbox_pane_install();

// A new folder's name: backslash, slash, double quote, colon, semicolon,
// less-than, greater-than, question mark and asterisk removed, "Unnamed"
// when nothing is left or only dots are (".." would be the parent).
void folder_name_clean(kx::String& name);

// The directory of a folder named name (UTF-8, as folder names are kept)
// inside directory (an 8-bit path): joined as UTF-16 and kept as an 8-bit
// path again, so that the name reaches the disk encoded once.
kx::String folder_directory_join(const kx::String& directory, const kx::String& name);
// The directory of an existing folder: folder_directory_join's, unless only
// the directory that earlier versions made exists: they joined the name's
// UTF-8 bytes as code-page text, so each of its letters outside ASCII
// reached the disk encoded twice.
kx::String folder_directory_found(const kx::String& directory, const kx::String& name);
// A kept path as a user reads it (UTF-8), for the texts of boxes.
kx::String folder_path_shown(const kx::String& path);

// The directory names of the stock folders ("Inbox" ... "Quarantine"), and
// "Folder%d" with kind + 1 for a user folder.
kx::String stock_folder_directory_name(int32_t kind);

// A path as a mailbox or folder keeps it: no trailing separator, relative
// to the client data folder when it lies inside it.
kx::String client_relative_path(const kx::String& path);
// The reverse: a kept path made absolute against the data folder.
kx::String client_absolute_path(const kx::String& path);

} // namespace ostrel
