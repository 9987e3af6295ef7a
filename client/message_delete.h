#pragma once
// Deleting messages: the delete loop over a folder's selection, the
// removal of one message (to the Trash, for good, or shredded), the Shred
// command's question, the ids kept for deletion on the server, the history
// of moves to the Trash that "Undo last deletion" replays, and the age and
// count limits every folder gets when the client closes.
//
// The folder's messages are its bound MessageStore's. A message whose copy
// into the Trash fails stays in its folder with its file: the error is
// shown and nothing is lost. Inside the delete loop the summaries file is
// written once, at the end, not once per message.
//
// What the user sees (the progress dialog, the boxes, the question, the
// system sound) and the clock go through DeleteUi, so the pane shows
// windows and the tests record. GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class Mailbox;
class MailboxControl;
struct EmailSummary;

// Removal modes.
inline constexpr int REMOVE_TO_TRASH = 0;
inline constexpr int REMOVE_FOR_GOOD = 1;
inline constexpr int REMOVE_SHRED = 2;

// Removal flags.
inline constexpr uint32_t REMOVE_SELECT_AFTER = 0x01;   // select the message at the removed row afterwards
inline constexpr uint32_t REMOVE_NO_IDS = 0x02;         // do not record the ids for the server
inline constexpr uint32_t REMOVE_CONTINUE_GROUP = 0x08; // add to the current deletion-history group

// "ShredOld".
inline constexpr int32_t SHRED_OLD_TOOL_ONLY = 0;
inline constexpr int32_t SHRED_OLD_OLD = 1;
inline constexpr int32_t SHRED_OLD_ALL = 2;

// The delete loop opens its progress dialog once it has run this long.
inline constexpr uint32_t DELETE_PROGRESS_AFTER_MS = 1501;
// Most groups the deletion history keeps; the oldest goes first.
inline constexpr int DELETION_HISTORY_MAX = 100;

// The selection of a folder's viewer, by summary index. Rows are what the
// viewer shows; a viewer without its own order uses the indexes as rows.
class MessageSelection {
public:
    virtual ~MessageSelection() = default;
    virtual bool is_selected(int index) const = 0;
    virtual int selected_count() const = 0;
    // The current message's summary index; -1 none.
    virtual int current_index() const = 0;
    virtual int row_of(int index) const { return index; }
    virtual int row_count() const = 0;
    // Summary index went: later indexes are one lower from now on.
    virtual void removed(int index) = 0;
    // The message at index leaves the selection (a move that failed).
    virtual void deselect(int index) = 0;
    // Selects the message at row alone; -1: nothing, the preview cleared.
    virtual void row_select(int row) = 0;
    virtual void preview_clear() {}
    virtual bool has_focus() const { return false; }
};

// A selection held as sorted summary indexes, rows being the indexes.
class IndexSelection : public MessageSelection {
public:
    std::vector<int> selected; // ascending
    int current = -1;
    int rows = 0;
    int preview_cleared = 0; // how often the preview was cleared

    IndexSelection(int row_total, std::vector<int> indexes, int current_index);
    bool is_selected(int index) const override;
    int selected_count() const override { return static_cast<int>(selected.size()); }
    int current_index() const override { return current; }
    int row_count() const override { return rows; }
    void removed(int index) override;
    void deselect(int index) override;
    void row_select(int row) override;
    void preview_clear() override { ++preview_cleared; }
};

struct DeleteUi {
    uint32_t (*tick)() = nullptr; // default: the system's tick count
    // The progress dialog: opened with its title and text, stepped (true:
    // the user cancelled), closed.
    void (*progress_open)(const char* title, const char* text) = nullptr;
    bool (*progress_step)(int done, int total) = nullptr;
    void (*progress_close)() = nullptr;
    // A box: title (may be null for "Error"), text, the icon's name
    // ("Delete", "Shred", "Error").
    void (*box)(const char* title, const char* text, const char* icon) = nullptr;
    // The Shred question (UTF-16 title and text); always_ask in and out.
    // True for Yes.
    bool (*shred_ask)(const std::u16string& title, const std::u16string& text, bool& always_ask) = nullptr;
    void (*sound)(const char* name) = nullptr;
    // Pending window messages handled, no input.
    void (*pump)() = nullptr;
    // A folder's list or counts changed (the branch label, the Trash's list).
    void (*folder_changed)(MailboxControl& folder) = nullptr;
    // The navigation tree shows the folder ("Go to destination folder").
    void (*folder_go)(MailboxControl& folder) = nullptr;
};
// Installs the hooks (null members: the defaults) and returns the previous.
DeleteUi delete_ui_set(const DeleteUi& ui);
// The hooks in force.
const DeleteUi& delete_ui();

// The settings the deletes read: "ShredOld" and "ConfirmShred" of the
// client's settings when they are loaded, else these (their defaults).
struct DeleteSettings {
    int32_t shred_old = SHRED_OLD_TOOL_ONLY;
    bool confirm_shred = true;
};
DeleteSettings delete_settings_get();
void delete_settings_put(const DeleteSettings& settings);

// The Trash folder of the folder's mailbox (position 2); null without one.
MailboxControl* mailbox_trash_folder(Mailbox* mailbox);
MailboxControl* mailbox_outbox_folder(Mailbox* mailbox);

// Removes every selected message (walking from the last index to the
// first). False when nothing was done: a delete already running, or
// nothing selected ("Please select an email first.").
bool selected_delete(MailboxControl& folder, MessageSelection& selection, int mode);
// The delete loop's guard, for the other loops that remove messages (the
// move): while it is up the summaries file is left for after_delete.
void delete_guard_set(const MailboxControl& folder, bool on);

// How messages_take_out marks the copies it makes.
enum class CopyMarks {
    trash,   // the source's summary, read, unselected (a delete to the Trash)
    move,    // filled from the text, selected, read when the source was
    restore, // filled from the text with the source's marks, unselected
    dropped, // filled from the text with the source's marks, read, selected (a drag's move)
    plain,   // filled from the text, no marks and no colour
};

// How messages_take_out takes messages out of a folder.
struct TakeOut {
    // Copies go here first (each durable before its source goes); null:
    // none (removed for good).
    MailboxControl* target = nullptr;
    CopyMarks marks = CopyMarks::move;
    bool shred = false;      // the sources are shredded
    bool record_ids = false; // each message's ids kept for the server first
    // Called after each message is handled; true stops after it (the
    // messages handled so far go, the rest stay).
    bool (*step)(void* data) = nullptr;
    void* step_data = nullptr;
    // A delete to the Trash: the copies' names go into the deletion
    // history, in a new group unless continue_group.
    bool history = false;
    bool continue_group = false;
};

// Takes the messages at the summary indexes (handled in the order given)
// out of folder as one noted store operation per batch (store_note.h): a
// kill at any point leaves, after the start-up's recovery, each message in
// one folder once. A message whose copy fails stays (for a delete to the
// Trash the error is shown). removed (may be null) gets, for each index,
// whether it went; killed (may be null) whether the crash seam stopped it
// (then the caller touches nothing more either). How many went.
int messages_take_out(MailboxControl& folder, const std::vector<int>& indexes, const TakeOut& how,
                      MessageSelection* selection, std::vector<bool>* removed = nullptr, bool* killed = nullptr);

// Removes one message. False when it stayed: an index outside the list,
// a failed copy into the Trash, a failed shred.
bool message_remove(MailboxControl& folder, int index, int mode, uint32_t flags, MessageSelection* selection);
// The Shred command: the question (unless "ConfirmShred" is off), then
// selected_delete in mode 2.
bool shred_command(MailboxControl& folder, MessageSelection& selection);
// The question's title and text for the selection (UTF-16).
void shred_question(const MailboxControl& folder, const MessageSelection& selection, std::u16string& title,
                    std::u16string& text);
// Records the message's "Message-ID" and "X-Unique-ID" for deletion on the
// server, when the mailbox's "DeleteFromServer" and "DFSOWDFM" are both on
// and the folder is neither the Outbox nor Sent.
void deleted_ids_record(MailboxControl& folder, const EmailSummary& summary);
// Removes for good the message whose file name equals name ignoring case.
bool message_remove_by_name(MailboxControl& folder, const kx::String& name, uint32_t flags);
// The end of a delete: the summaries file written, the folder's label, and
// after a move to the Trash the Trash's list.
void after_delete(MailboxControl& folder, int mode);
// The delete loop of this folder is running.
bool delete_running(const MailboxControl& folder);

// The deletion history.
int deletion_history_count();
void deletion_history_clear();
// The newest group: its messages taken out of the Trash back into the
// folder they were deleted from, the group dropped. The number of messages
// restored; -1 when the history is empty. A message that cannot be written
// back stays in the Trash (and in the group, which is then kept).
int deletion_undo_last();
// The folder the newest group was deleted from; null when the history is
// empty.
MailboxControl* deletion_history_last_folder();
// A folder that goes away leaves the history, its sub-folders with it.
void deletion_history_forget(const MailboxControl& folder);

// The age and count limits of the folder and its sub-folders ("MaxAge",
// "MaxCount"); the Inbox, the Outbox and the Quarantine keep theirs. The
// number of messages removed.
int limits_enforce(MailboxControl& folder, bool shred);
// Every folder of the mailbox.
int mailbox_folder_limits_enforce(Mailbox* mailbox, bool shred);

} // namespace ostrel
