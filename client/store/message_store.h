#pragma once
// MessageStore: the storage of one folder of a mailbox: its message files,
// its summaries file and its job queue.
//
// Message files: "EM%06d.eml" for a stored message, "EM%06d.EML.UNC" for
// one received and not yet through the spam filter; both share one number
// space, checked against the directory (a number is free only when neither
// name exists). The text is the whole RFC 822 message as received, or
// encrypted (message_crypt.cpp) when the mailbox's "UseEncryption" is on;
// every read goes through Mailbox::message_file_read.
//
// The summaries file ("email summaries.dat"): u16 7, then one 432-byte
// EmailSummary per message in list order; no count (n = (size - 2) / 432,
// a trailing partial record ignored). It is a cache: a missing, short,
// foreign-version or unreadable file is rebuilt from the message files, and
// so is one whose records name anything but a message file of the folder
// itself (summary_file_name_valid).
//
// The folder queue: the workers hand messages to the GUI thread through it
// (message_post, message_remove_post; any thread); queue_process drains it
// on the GUI thread while the mailbox is held busy (a locked mailbox is
// drained without changing its state). A message whose file cannot be
// written stays at the head of the queue for the next drain: the server
// copy may already be gone.
//
// Windows: the store holds none. What a folder's list shows goes through
// the FolderViewer it is given (none by default), and a rebuild that takes
// more than a second reports through the rebuild progress hook (by default
// nothing is shown and nothing cancels).

#include "client/store/email_summary.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_job_queue.h"

#include <cstdint>
#include <functional>

namespace ostrel {

class Mailbox;

inline constexpr char SUMMARIES_FILE_NAME[] = "email summaries.dat";
inline constexpr uint16_t SUMMARIES_VERSION = 7;
// The most records a summaries file may claim before it is rebuilt.
inline constexpr int64_t SUMMARIES_MAX_RECORDS = 9999999;

// Request bit of message_add: the text must start with a header line.
inline constexpr uint32_t STORE_CHECK_HEADER = 0x40;

// Results of the store operations.
inline constexpr int STORE_OK = 0;
inline constexpr int STORE_WRITE_FAILED = 13;
inline constexpr int STORE_NO_MAILBOX = 15;
inline constexpr int STORE_NOT_A_MESSAGE = 19;

// Jobs of the folder queue.
inline constexpr uint32_t FOLDER_JOB_STORE = 1;  // a = read, b = colour, text = the message
inline constexpr uint32_t FOLDER_JOB_REMOVE = 2; // text = a message file name
// a = read, b = colour, text = the name of a message file a worker already
// wrote (durably) into the folder: only its summary is added.
inline constexpr uint32_t FOLDER_JOB_LIST = 3;
// text = the 432-byte file forms of the summaries of message files a worker
// already wrote (durably) into the folder, one after another: each summary
// is listed as it is, without its file being read again.
inline constexpr uint32_t FOLDER_JOB_LIST_SUMMARY = 4;

// What a folder's message list does when the store changes. The mailbox
// pane's viewers implement it; the default does nothing (no viewer).
class FolderViewer {
public:
    virtual ~FolderViewer() = default;
    // A summary was appended at index.
    virtual void row_appended(int index) { (void)index; }
    // The summaries were reloaded: rebuild every row.
    virtual void rows_rebuild() {}
    // Before the first change of a drain: mark the selected and the current
    // rows in their summaries (SUMMARY_SELECTED, SUMMARY_CURRENT).
    virtual void marks_save() {}
    // After a drain: stored is true when messages were added (re-sort,
    // re-filter, redraw); select the current row again.
    virtual void drained(bool stored) { (void)stored; }
    // A remembering reload: clear the selection, close the preview, scroll
    // to the top.
    virtual void reset_view() {}
};

// The progress of a rebuild that has run for more than a second.
enum class RebuildStage { opened, fraction, writing, closed };
// stage opened: title "Refreshing", text "Reading files...", detail the
// folder; fraction: fraction done; writing: "Writing summaries..."; closed.
// True asks to cancel (read only at the fraction stage).
using RebuildProgressFn = bool (*)(RebuildStage stage, double fraction, const kx::String& detail);
// Installs the hook and returns the previous one; null restores the default,
// which shows nothing and never cancels.
RebuildProgressFn rebuild_progress_set(RebuildProgressFn fn);

// Whether name is one a summary may hold: the plain name of a message file
// of the folder itself, as the store records it: "EM000042.eml" for what
// it stores, or the name of a "*.eml" / "*.msg" file a rebuild found there
// (1 to 15 bytes, no slash or backslash, no control byte). A summaries file
// holding any other name is rebuilt on load: a folder that was restored,
// copied or imported may name files outside itself ("../x", "..\\x").
bool summary_file_name_valid(const kx::String& name);
// The same for a record: also false when the field is not zero-ended.
bool summary_file_name_valid(const EmailSummary& summary);
// The path of the file a summary names, which lies inside folder: the one
// join of a summary's file name to its folder, used before every read,
// write or delete of that file. Empty (names no file of the folder) when
// the name is not valid or there is no folder.
kx::String summary_file_path(const kx::String& folder, const EmailSummary& summary);
// Shreds a message file (file_wipe's results). A symbolic link is removed,
// never written through: its target is no file of the folder.
int message_file_shred(const kx::String& path);
// The file system's name of a kept 8-bit path, for the calls that take
// one as it stands (renames, syncs): a folder named outside ASCII keeps
// its directory as code-page text or marked UTF-8.
kx::String store_native_name(const kx::String& path);

class MessageStore {
public:
    kx::String folder;       // the absolute directory, without a trailing separator
    int32_t kind = 0;        // the folder's kind (FOLDER_KIND_*)
    Mailbox* mailbox = nullptr;
    kx::String prefix = kx::String::from_cstr("EM");
    int32_t next_message = 0;
    kx::Vector<EmailSummary> summaries; // in list order
    kx::String error_text;
    kx::JobQueue queue;
    FolderViewer* viewer = nullptr;     // none: nothing is shown
    kx::Vector<MessageStore*> subfolders; // drained after this one (not owned)
    // Tick of the last message stored into the Outbox (kind 1).
    uint32_t last_outgoing_tick = 0;
    // Durable message files: each is written beside its place, synced,
    // renamed into place and its folder synced, so that a file found under
    // its name holds the whole message and survives a kill or a power cut.
    // Set where the message may exist nowhere else once its file is written
    // (received mail, before the server copy or the unchecked file goes).
    bool durable = false;
    // Grouped syncs (when durable is off): each new file (written beside
    // its place and renamed in, as every new file is) is synced with the
    // folder by the next files_sync, which a caller
    // runs once for a batch of files before anything relies on them.
    bool durable_grouped = false;
    // Syncs the files written in grouped mode since the last call, then the
    // folder. False when a sync fails (the files stay listed for the next
    // call).
    bool files_sync();
    int unsynced_count() const { return unsynced.count; }
    // Called with the path chosen for a new message file just before it is
    // written; false fails the write (STORE_WRITE_FAILED, with error_text as
    // the hook left it). None: nothing is called.
    std::function<bool(const kx::String& path)> before_write;
    // Called with the path of a new message file once it is written (and,
    // when durable, synced); false stops the store there: the file stays,
    // its summary is not written and the store answers STORE_WRITE_FAILED.
    std::function<bool(const kx::String& path)> after_write;

    MessageStore() = default;
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // --- Message files ---
    kx::String message_file_name(int32_t number, bool unchecked) const;
    kx::String message_file_path(int32_t number, bool unchecked) const;
    // Writes text as a new message file (encrypted when the mailbox says
    // so); text is consumed. In every mode the file is written beside its
    // place and renamed in, so a file under a message's name is always
    // whole; only durable and grouped files are synced. STORE_OK, or
    // STORE_WRITE_FAILED with error_text set and the counter unchanged (no
    // file is left behind).
    int message_file_write(kx::String& text, bool unchecked, kx::String* out_path);
    // Fills summary from text (flags and colour added) and writes the
    // message's file, naming it in the summary: STORE_OK or the write's code.
    int message_file_summarised(kx::String& text, uint32_t flags, uint8_t colour, EmailSummary& summary,
                                kx::String& path);
    // Writes text as the stored message file of number, which the caller
    // reserved (it read the folder once, made it, and is its only writer
    // while it files): no other number is tried and no folder is made. The
    // file is written beside its place and renamed there without replacing
    // anything, so it is never found half written and a file already under
    // that name fails the write. It is not synced: the caller syncs it with
    // the rest of its batch (files_sync). Fills summary from text (flags and colour
    // added) naming the file; path gets its full path. STORE_OK or
    // STORE_WRITE_FAILED (error_text set, nothing left behind).
    int message_file_put(kx::String& text, int32_t number, uint32_t flags, uint8_t colour, EmailSummary& summary,
                         kx::String& path);
    // The same without a summary: only the file written (text consumed),
    // path its full path. STORE_OK or STORE_WRITE_FAILED.
    int message_file_place(kx::String& text, int32_t number, kx::String& path);
    // The number after the highest one a message file of the folder bears
    // (either extension, any case), 0 when none: one read of the folder.
    int32_t number_after_files() const;
    // Reads a message file of any folder (decrypting it with this mailbox's
    // key) and writes it here as a new stored file.
    int message_file_copy_in(const kx::String& source_path, kx::String* out_path);
    // Deletes the file a summary names; a missing file counts as deleted,
    // and so does a name that is no file of the folder (nothing outside it
    // is touched). Shredding a symbolic link removes the link only.
    bool message_file_remove(const EmailSummary* summary, bool shred);

    // --- Storing ---
    // Stores one message with its summary: STORE_OK, STORE_NO_MAILBOX,
    // STORE_NOT_A_MESSAGE (flags held STORE_CHECK_HEADER and the first line
    // is no header line) or STORE_WRITE_FAILED. text is consumed.
    int message_add(kx::String& text, uint32_t flags, const char* prefix_text, kx::String* out_path, uint8_t colour);
    bool message_add_file(const kx::String& path, uint32_t flags, uint8_t colour, kx::String* out_path);
    // Stores one message in a folder whose list this store does not hold
    // (a worker filing one message): its summary goes after the last record
    // of the summaries file without the list being read, which filing many
    // messages one at a time would make quadratic. A missing or damaged
    // summaries file is rebuilt first, as folder_refresh does. Same results
    // as message_add; text is consumed.
    int message_add_unlisted(kx::String& text, uint32_t flags, uint8_t colour);
    // Lists the summaries of message files already in the folder (written
    // by message_file_put) after the last record of the summaries file, in
    // one write, without the list being read. A missing or damaged
    // summaries file is rebuilt from the files (these included) and their
    // records then take these summaries' marks. False when the summaries
    // file could not be written (it is removed: the next load rebuilds).
    bool summaries_append_unlisted(const kx::Vector<EmailSummary>& records);
    // Stores each file read, selected and header-checked; how many were stored.
    int messages_add_files(const kx::Vector<kx::String>& paths);
    // Lists again the message files ("*.eml", "*.msg") of the folder that no
    // summary names (a stop between a file and its record left them out),
    // unread, after the records already there; the rest of the list and its
    // marks stay. How many were listed.
    int unlisted_files_list();
    // Removes the summary at i with its file and rewrites the summaries file.
    bool message_remove_at(int i, bool shred);

    // --- The summaries file ---
    kx::String summaries_path() const;
    int summary_append(const EmailSummary& summary);
    // Rewrites the whole file; a failed write deletes it (the next load
    // rebuilds). False on failure.
    bool summaries_write();
    void summary_rewrite(int i);
    void summary_flags_update(int i, uint32_t mask, bool set);
    // Loads the list from the summaries file, or (force, or the file does
    // not serve) rebuilds it from the message files. True when the user
    // cancelled the rebuild.
    bool folder_refresh(bool force);
    // Reloads; with remember, rebuilds from the files and keeps the read,
    // replied and starred bits and the colour of each file still there.
    // newly_found (may be null) gets max(0, new count - old count) added.
    bool populate(bool remember, int32_t* newly_found = nullptr);

    // --- The folder queue ---
    // Any thread. The text is taken over (left empty).
    void message_post(kx::String& text, bool read, uint8_t colour);
    void message_remove_post(const kx::String& file_name);
    // Any thread: lists a message file already written into this folder
    // (its summary is filled from the file when the queue is drained).
    void message_list_post(const kx::String& file_name, bool read, uint8_t colour);
    // Any thread: lists message files already written into this folder
    // with the summaries their writer filled (the files are not read
    // again), all in one job.
    void message_listed_post(const EmailSummary* summaries, int count);
    // GUI thread: drains the queue, then those of the sub-folders.
    void queue_process();
    // The index of the first summary with that file name (ASCII case
    // ignored); -1 when none.
    int summary_find(const kx::String& file_name) const;

private:
    kx::Vector<kx::String> unsynced; // grouped files not yet synced
    bool summaries_load();
    // Writes the records from index first on at their places in the
    // summaries file in one write (the file holding exactly the records
    // before them), else rewrites the whole file.
    void summaries_tail_write(int first);
    bool rebuild(bool force);
    // A summary for the message file at path whose text was read: what a
    // rebuild lists for it (no read mark).
    static void summary_from_file(EmailSummary& summary, const kx::String& path, const kx::String& text);
};

} // namespace ostrel
