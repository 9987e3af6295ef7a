#pragma once
// Search Messages and Refresh All: the two main-window tools that walk
// every folder of every mailbox.
//
// The search looks through the stored message files for the text of the
// search options and selects the next (or previous) message holding it,
// wrapping from the last mailbox to the first; the position stays between
// searches, so that Find next goes on after the last match. Messages of a
// locked mailbox are skipped. Refresh All waits until no operation is
// counted and no mailbox is busy (the receive, send and spam-filter workers
// hold the mailbox busy while they run), then re-reads every folder.
//
// What the user sees goes through SearchUi, so the tests answer.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {
struct SearchOptions;
}

namespace ostrel {

class MailboxControl;

// The modes of the "Search mode:" list.
inline constexpr int SEARCH_MODE_FAST = 0;
inline constexpr int SEARCH_MODE_ATTACHMENTS = 1;
inline constexpr int SEARCH_MODE_NO_ATTACHMENTS = 2;

class SearchUi {
public:
    virtual ~SearchUi() = default;
    // The search window titled "Search Messages" with the mode list; false
    // on Cancel.
    virtual bool options_ask(kx::SearchOptions& options, int& mode);
    // The progress dialog: opened, its text set, and asked whether the
    // user aborted; closed.
    virtual void progress_open(const char* title, const char* text);
    virtual void progress_text(const kx::String& status, const kx::String& text, double fraction);
    virtual bool aborted();
    virtual void progress_close();
    // The match: the folder's branch and the message's row selected.
    virtual void found(MailboxControl& folder, int index);
    // The search text of a new folder search joins the main window's
    // search history.
    virtual void history_add(const kx::SearchOptions& options);
    // A folder search's hit: found, the pending messages handled, then the
    // search text selected in the preview (its body, else its header and
    // attachment fields, else the source), on the page that holds it.
    virtual void search_hit_show(MailboxControl& folder, int index);
    // "No matches found in %s emails." with OK and Revise: true for Revise.
    virtual bool none_found(const kx::String& text);
    virtual void message_show(const char* title, const char* text);
    virtual uint32_t now();
    // Pending window messages handled (Refresh All's wait).
    virtual void pump();
    // The receive, send and spam-filter workers all show "Idle".
    virtual bool workers_idle();
};
SearchUi& search_ui();
SearchUi* search_ui_set(SearchUi* ui);

// The options and mode of the search (the mode starts at 0).
kx::SearchOptions& messages_search_options();
int& messages_search_mode();
// Forgets the search (tests).
void messages_search_reset();

// Whether one message text matches under the options and mode.
bool message_matches(const kx::String& text, kx::SearchOptions& options, int mode);
// The summary shown in row r of the folder's list, and the row showing
// summary s; the summaries' own order while the rows are not built.
int summary_of_row(const MailboxControl& f, int r);
int row_of_summary(const MailboxControl& f, int s);
bool message_matches(const kx::String& text);
// The stored messages of all mailboxes.
int mailbox_message_count_total();
// 0 a new search through the window, 1 find next, 2 find previous.
void messages_search(int mode);
// Re-reads every folder; the number of new messages found, -1 when it did
// not run (no window, nothing to refresh, aborted while waiting).
int refresh_all(bool quiet);

void folder_search_install();

} // namespace ostrel
