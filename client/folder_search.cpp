/*
 * Searches the messages of all mailboxes and refreshes all folders, with every question, progress
 * window and result going through a replaceable SearchUi. messages_search walks the folders as a
 * ring from the present place, reads each message from its file and asks message_matches about it.
 * One shared SearchState keeps the options, the mode and the last match, so that a later command
 * can continue from there. refresh_all waits until the mailbox workers are idle and then
 * repopulates each folder tree that is not locked. folder_search_install ties these functions to
 * the command numbers.
 */
#include "client/folder_search.h"
#include "client/message_save.h"

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_timer.h"
#include "client/store/message_store.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_search_options.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_dialog_form.h"
#include "dialogs/kx_progress_dialog.h"
#include "dialogs/kx_search_replace_window.h"
#include "html/kx_html_text.h"
#include "message/kx_cracked_email.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Gives C-string and "%s" uses an empty text where a String has no data.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

constexpr int UTF8_CODE_PAGE = 65001;
constexpr int UTF16_CODE_PAGE = 1200;
// The search icon of the searches' windows.
constexpr int32_t k_search_icon = 3010;
// progress_open compares its title with this text to give a search its icon. messages_search
// passes the same words as its own literal, so the two must be changed together.
constexpr const char* k_search_title = "Search Messages";

// The search window of the messages: the framework's window with the
// "Search mode:" list.
class MessageSearchWindow : public SearchReplaceWindow {
public:
    // Carries the mode both ways: options_ask sets it before the window runs and reads it after
    // OK.
    int32_t search_mode = SEARCH_MODE_ATTACHMENTS;
    ComboboxControl* mode_list = nullptr;

    void controls_extra_add(DialogForm& form) override
    {
        (void)form.text_add(FORM_NEW_ROW, "Search mode:");
        mode_list = form.dropdown_list_add(0);
        (void)mode_list->entry_add("Fast but inaccurate", SEARCH_MODE_FAST, nullptr, 0);
        (void)mode_list->entry_add("Slow but accurate, including attachments", SEARCH_MODE_ATTACHMENTS, nullptr, 0);
        (void)mode_list->entry_add("Slow but accurate, excluding attachments", SEARCH_MODE_NO_ATTACHMENTS, nullptr, 0);
        // A mode that is not in the list falls back to the search with attachments, so the list
        // does not start without a choice.
        if (!mode_list->value_select(search_mode))
            (void)mode_list->value_select(SEARCH_MODE_ATTACHMENTS);
    }
    // The choice is read while the list exists: the controls go with the
    // window.
    bool on_ok() override
    {
        if (mode_list) {
            const int32_t chosen = mode_list->list_value_get();
            // The range test relies on the three modes being consecutive numbers from fast to no
            // attachments; a new mode outside that range would be ignored here. An answer outside
            // it leaves the earlier mode in place.
            if (chosen >= SEARCH_MODE_FAST && chosen <= SEARCH_MODE_NO_ATTACHMENTS)
                search_mode = chosen;
        }
        return SearchReplaceWindow::on_ok();
    }
};

SearchUi default_ui;
// Never null, because search_ui_set puts the default back when it is given null.
SearchUi* current_ui = &default_ui;

// What survives between two search commands. While ran is false, Next and Previous ask for the
// options just as a new search does. The folder pointer is only compared with the shown folder and
// not followed, so it may outlive its folder.
struct SearchState {
    SearchOptions options;
    int mode = SEARCH_MODE_FAST;
    bool ran = false;
    // Where the last match was: its folder and summary index.
    MailboxControl* folder = nullptr;
    // A summary index, not a row: sorting the list moves rows, while row_of_summary can still find
    // this message's present row.
    int index = -1;
};

SearchState& state()
{
    // Created on first use and not deleted, so no destructor runs for it at exit.
    static SearchState* s = new SearchState();
    return *s;
}

// The folders in walk order: every mailbox, its top-level folders in
// order, each followed by its subfolders, depth first.
void folders_walk_add(MailboxControl& f, std::vector<MailboxControl*>& out)
{
    out.push_back(&f);
    for (int i = 0; i < f.subfolders.count; ++i)
        folders_walk_add(*f.subfolders.at(i), out);
}

// The list holds plain pointers and is built anew for each search, so folders added or removed
// since the last one are taken into account. With subfolders A1 and A2 under A, and B after A, the
// order is A, A1, A2, B.
std::vector<MailboxControl*> folders_in_order()
{
    std::vector<MailboxControl*> out;
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailbox_at(i);
        for (int k = 0; k < m->folders.count; ++k)
            folders_walk_add(*m->folders.at(k), out);
    }
    return out;
}

bool find_wide(SearchOptions& o, String& text)
{
    int32_t position = 0, length = 0;
    // Anything but SEARCH_FOUND counts as no match, and an empty text is answered without calling
    // the search.
    return text.length > 0 && o.find_in(text, &position, UTF8_CODE_PAGE, &length) == SEARCH_FOUND;
}

bool find_narrow(SearchOptions& o, String text)
{
    int32_t position = 0, length = 0;
    return text.length > 0 && o.find_in_narrow(text, &position, UTF8_CODE_PAGE, &length) == SEARCH_FOUND;
}

// Only sections without children are tested; one that has children is judged by them alone, and
// the walk ends at the first hit. A leaf whose body text cannot be had does not match.
bool sections_match(const CrackedEmailSection& s, SearchOptions& o)
{
    if (s.children.count == 0) {
        String body;
        return s.body_text_get(body) && find_wide(o, body);
    }
    for (int i = 0; i < s.children.count; ++i)
        if (sections_match(*s.children.at(i), o))
            return true;
    return false;
}

} // namespace

// The summary shown in row r (list order); the summaries' own order when
// the rows are not built.
int summary_of_row(const MailboxControl& f, int r)
{
    // The row table is trusted only when it has as many rows as the folder has messages. If a
    // folder of 3 messages has no rows built, row 2 is simply summary 2.
    if (f.rows.rows.count == f.message_count()) {
        const int s = f.summary_at_row(r);
        if (s >= 0)
            return s;
    }
    return r;
}

// The inverse of summary_of_row, with the same test and the same fallback, so that a number
// converted there and back stays the same.
int row_of_summary(const MailboxControl& f, int s)
{
    if (f.rows.rows.count == f.message_count()) {
        const int r = f.row_of(s);
        if (r >= 0)
            return r;
    }
    return s;
}

// --- The host ---

bool SearchUi::options_ask(SearchOptions& options, int& mode)
{
    MessageSearchWindow w;
    w.icon_set(client_icon(k_search_icon));
    // The caller's mode goes in here and is overwritten only after OK, so Cancel leaves it alone.
    w.search_mode = mode;
    if (!w.run(mailbox_ui().owner(), options, 0x82, k_search_title, std::u16string()))
        return false;
    mode = w.search_mode;
    return true;
}

namespace {
// The one progress window, shared by searches and refreshes; empty while none is open. The
// functions below check for that, so they may be called without one.
std::unique_ptr<ProgressDialog>& progress()
{
    static auto* p = new std::unique_ptr<ProgressDialog>();
    return *p;
}
} // namespace

void SearchUi::progress_open(const char* title, const char* text)
{
    // Assigning a new dialog destroys one that is still held, so there is at most one at a time.
    progress() = std::make_unique<ProgressDialog>();
    if (title && std::string(title) == k_search_title)
        progress()->icon_set(client_icon(k_search_icon));
    (void)progress()->open(mailbox_ui().owner(), title, text, 0);
}

void SearchUi::progress_text(const String& status, const String& text, double fraction)
{
    if (!progress())
        return;
    // An empty status or text leaves that line as it is. messages_search sends a status only when
    // the folder changes, and refresh_all sends neither and moves only the bar.
    if (status.length > 0)
        progress()->status_text_set(cstr(status));
    if (text.length > 0)
        progress()->text_set(cstr(text));
    (void)progress()->progress_update(fraction);
}

// Each call also ticks the dialog before asking it, so a long loop must keep calling this even
// when it expects no abort.
bool SearchUi::aborted()
{
    if (!progress())
        return false;
    (void)progress()->tick();
    return progress()->aborted();
}

void SearchUi::progress_close() { progress().reset(); }

void SearchUi::found(MailboxControl& folder, int index)
{
    // The folder is selected first, because the pane can select the message only when it shows
    // this folder.
    folder_select(&folder);
    // The folder now shows in the pane: the found message's row becomes
    // the selected one, in view, and is previewed.
    MailboxPane* pane = MailboxPane::active;
    if (pane && pane->folder == &folder && pane->message_select(index))
        return;
    // Reached when there is no pane, it shows another folder, or it does not take the selection;
    // the folder's own preview is then updated instead.
    folder.preview_update(index, true);
}

void SearchUi::history_add(const SearchOptions& options)
{
    if (MailboxPane* pane = MailboxPane::active)
        pane->bars.search_history_add(options.pattern_get_w(UTF8_CODE_PAGE));
}

void SearchUi::search_hit_show(MailboxControl& folder, int index)
{
    found(folder, index);
    (void)messages_pump();
    // The active pane is looked up again after the pump, since the messages handled there can
    // change the pane, its folder or the previewed message. If any of these no longer fits,
    // nothing is highlighted.
    MailboxPane* pane = MailboxPane::active;
    if (!pane || pane->folder != &folder || folder.preview_index != index || !pane->preview.is_visible())
        return;
    (void)pane->preview.search_hit_select(messages_search_options());
}

bool SearchUi::none_found(const String& text)
{
    MessageWindow box;
    box.icon_set(client_icon(k_search_icon));
    (void)box.button_add("OK", nullptr, nullptr, nullptr);
    (void)box.button_add("`Revise", "Change the search parameters.", nullptr, nullptr);
    // True asks for a changed search: messages_search opens the options again on it. The 1 is
    // therefore the second button, "`Revise", counted from 0.
    return box.run(mailbox_ui().owner(), k_search_title, cstr(text), 0x1A01014) == 1;
}

void SearchUi::message_show(const char* title, const char* text) { mailbox_ui().message_show(title, text); }

uint32_t SearchUi::now() { return tick_count(); }

void SearchUi::pump() { client_ui().pump(50); }

bool SearchUi::workers_idle()
{
    const EmailClient& c = email_client();
    // One busy mailbox is enough for false; a locked one does not count as busy.
    for (int i = 0; i < c.mailboxes.count; ++i)
        if (c.mailbox_at(i)->mailbox_state() == MAILBOX_BUSY)
            return false;
    return true;
}

SearchUi& search_ui() { return *current_ui; }

SearchUi* search_ui_set(SearchUi* ui)
{
    // Null is returned for the default, so the result can be passed straight back to restore the
    // earlier host. The host is not owned here and must stay alive until it is replaced.
    SearchUi* old = current_ui == &default_ui ? nullptr : current_ui;
    current_ui = ui ? ui : &default_ui;
    return old;
}

// A reference to the live options: a change made through it affects the next Find Next as well.
SearchOptions& messages_search_options() { return state().options; }
int& messages_search_mode() { return state().mode; }

void messages_search_reset()
{
    // The options, with their pattern, are kept. Since ran becomes false, the next search command
    // of any kind asks for them again.
    SearchState& s = state();
    s.ran = false;
    s.folder = nullptr;
    s.index = -1;
    s.mode = SEARCH_MODE_FAST;
}

// --- Matching ---

bool message_matches(const String& text, SearchOptions& options, int mode)
{
    // The fast mode looks at the message as stored, without decoding it. A word inside a base64
    // body is therefore missed, and text in any header can match.
    if (mode == SEARCH_MODE_FAST)
        return find_narrow(options, text);
    CrackedEmail email;
    // A message that cannot be parsed counts as no match.
    if (!email.crack(text))
        return false;
    CrackedEmailSection* part = nullptr;
    if (email.text_part_find(part) && part) {
        String body;
        if (part->body_text_get(body) && find_wide(options, body))
            return true;
    }
    String html;
    if (email.html_get(&html) && html.length > 0) {
        String plain;
        // The HTML is reduced to its text first, so that tag names and attributes do not match.
        html_to_text(html, plain, -1, UTF16_CODE_PAGE, 0x7FFFFFFE, 0);
        if (find_wide(options, plain))
            return true;
    }
    // In the accurate modes only these five headers are searched; a word that occurs solely in
    // another header is not found.
    for (const char* name : {"To", "From", "Subject", "Reply-To", "CC"})
        if (const EmailHeader* h = email.headers.find(name)) {
            String value = h->value_w;
            if (find_wide(options, value))
                return true;
        }
    // Kept for last because it goes through every leaf section of the message, including text
    // already tested above. The mode without attachments ends here.
    return mode == SEARCH_MODE_ATTACHMENTS && sections_match(email, options);
}

bool message_matches(const String& text) { return message_matches(text, state().options, state().mode); }

// Goes over top-level folders only and leaves subfolders to message_count_tree. messages_search
// uses the sum as the limit of its walk and as the scale of its progress bar.
int mailbox_message_count_total()
{
    int n = 0;
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i)
        for (int k = 0; k < c.mailbox_at(i)->folders.count; ++k)
            n += c.mailbox_at(i)->folders.at(k)->message_count_tree();
    return n;
}

// --- The search ---

void messages_search(int mode)
{
    SearchUi& ui = search_ui();
    SearchState& s = state();
    // Opened before the count, because a total of 0 ends the command without a word.
    folder_stores_open();
    const int total = mailbox_message_count_total();
    if (total <= 0)
        return;
    bool fresh = false;
    if (mode == 0 || !s.ran) {
        // A copy, so that cancelling the question leaves the stored mode as it was.
        int chosen = s.mode;
        if (!ui.options_ask(s.options, chosen))
            return;
        s.mode = chosen;
        s.ran = true;
        s.folder = nullptr;
        s.index = -1;
        fresh = true;
        // A Previous that turned into a new search must not be reversed by the test for mode 2
        // below.
        mode = 0;
    }
    const uint32_t origin = s.options.direction;
    bool backward = origin == SEARCH_BACKWARD || origin == SEARCH_FROM_END;
    if (mode == 2)
        backward = !backward;
    const std::vector<MailboxControl*> order = folders_in_order();
    if (order.empty())
        return;
    const int n = static_cast<int>(order.size());
    // The start: a folder position and the row before (forward) or after
    // (backward) which the walk begins.
    int fi = -1, row = -1;
    // The edge counts for the first run only. Later Next commands go on from the current place
    // instead of finding the first match again.
    const bool from_edge = fresh && (origin == SEARCH_FROM_BEGINNING || origin == SEARCH_FROM_END);
    MailboxControl* start = nullptr;
    int start_index = -1;
    if (!from_edge) {
        start = folder_pane_current();
        if (start)
            start_index = start->preview_index;
        // While the folder of the last match is still shown, the walk goes on from that match,
        // even if another message is previewed by now.
        if (!fresh && s.folder && s.folder == start && s.index >= 0)
            start_index = s.index;
    }
    // If no folder is shown, or the shown one is not in the list, fi stays -1 and the walk starts
    // at an edge.
    for (int i = 0; start && i < n; ++i)
        if (order[static_cast<size_t>(i)] == start)
            fi = i;
    if (fi >= 0) {
        // The row is set one step before the first to be examined, because the loop steps before
        // it looks. From a message in row 4 the first is row 5 forward or row 3 backward; with no
        // message, -1 leads to row 0 and the count to the last row.
        row = start_index >= 0 ? row_of_summary(*start, start_index) : (backward ? start->message_count() : -1);
    } else if (backward) {
        fi = n - 1;
        row = order.back()->message_count();
    } else {
        fi = 0;
        row = -1;
    }
    ui.progress_open("Search Messages", "Searching");
    int examined = 0;
    uint32_t last_text = 0;
    MailboxControl* shown = nullptr;
    int steps = 0, examined_at_lap = 0;
    bool user_abort = false;
    // Each pass either examines one message and stays in the folder, or moves on to the next
    // folder.
    for (;;) {
        MailboxControl* f = order[static_cast<size_t>(fi)];
        const int count = f->message_count();
        // A locked mailbox's messages are skipped (they still count in the
        // total, so the walk may pass the others twice before it stops).
        if (!f->mailbox_locked()) {
            row += backward ? -1 : 1;
            if (row >= 0 && row < count) {
                // The walk ends once as many messages were examined as exist. In a single folder
                // of 10, starting forward from row 3, rows 4 to 9 come first, then 0 to 3, so the
                // starting message is tested last.
                if (++examined > total)
                    break;
                const uint32_t now = ui.now();
                // The display changes at a new folder, at the first message, and otherwise at most
                // every 333 ticks, which keeps drawing from slowing the search. The unsigned
                // difference stays right when the counter wraps. Within a folder, abort is also
                // asked for only here.
                if (shown != f || examined == 1 || now - last_text >= 333) {
                    String status;
                    if (shown != f) {
                        status = String::from_cstr("Searching ");
                        (void)status.append(f->display_path());
                    }
                    String text;
                    (void)text.format("%d of %d", row + 1, count);
                    ui.progress_text(status, text, double(examined) / double(total));
                    shown = f;
                    last_text = now;
                    if (ui.aborted()) {
                        user_abort = true;
                        break;
                    }
                }
                // Rows follow the list's sorting, while message_path and the stored match need the
                // summary index.
                const int index = summary_of_row(*f, row);
                String message;
                // A message whose file cannot be read is passed over, but it has already counted
                // as examined.
                if (f->mailbox->message_file_read(cstr(f->message_path(index)), message) == 0 &&
                    message_matches(message, s.options, s.mode)) {
                    // The progress window goes before the message is shown. The match is stored
                    // before found is called, so the next command continues from it.
                    ui.progress_close();
                    s.folder = f;
                    s.index = index;
                    ui.found(*f, index);
                    return;
                }
                continue;
            }
        }
        // The next folder, wrapping from the last mailbox to the first.
        fi = backward ? (fi + n - 1) % n : (fi + 1) % n;
        row = backward ? order[static_cast<size_t>(fi)]->message_count() : -1;
        if (ui.aborted()) {
            user_abort = true;
            break;
        }
        // A whole lap in which no message could be examined (every mailbox
        // that holds messages is locked) ends the search.
        if (++steps % n == 0) {
            if (examined == examined_at_lap)
                break;
            examined_at_lap = examined;
        }
    }
    ui.progress_close();
    // An abort ends quietly and keeps the last match, so a later Next can still continue from it.
    if (user_abort)
        return;
    String count_text;
    (void)count_text.format("%d", total);
    count_text.group_thousands(true);
    String text;
    (void)text.format("No matches found in %s emails.", cstr(count_text));
    // A revised search starts over with the question for the options.
    if (ui.none_found(text))
        messages_search(0);
}

// --- Refresh All ---

namespace {

// Returns the new messages of this folder and all its subfolders together. A folder without a
// store adds 0, yet its change is still announced, as are those where nothing was found.
int folder_refresh_tree(MailboxControl& f)
{
    int32_t found = 0;
    if (f.store)
        (void)f.store->populate(true, &found);
    client_ui().folder_changed(&f);
    for (int i = 0; i < f.subfolders.count; ++i)
        found += folder_refresh_tree(*f.subfolders.at(i));
    return found;
}

// Counts the folder itself and all its descendants, so a folder without subfolders gives 1.
// refresh_all measures its progress with it.
int folder_tree_count(const MailboxControl& f)
{
    int n = 1;
    for (int i = 0; i < f.subfolders.count; ++i)
        n += folder_tree_count(*f.subfolders.at(i));
    return n;
}

// True while the folders are being refreshed; a call that comes in meanwhile returns -1 at once.
bool refresh_running = false;

} // namespace

// Returns -1 when no refresh took place: no window, one already running, no folders, or an abort
// while waiting. Otherwise it returns the number of new messages, which after a later abort covers
// the mailboxes done so far.
int refresh_all(bool quiet)
{
    SearchUi& ui = search_ui();
    EmailClient& c = email_client();
    if (!c.main_window && !c.navigation_tree)
        return -1;
    if (refresh_running)
        return -1;
    int folders = 0;
    for (int i = 0; i < c.mailboxes.count; ++i)
        for (int k = 0; k < c.mailbox_at(i)->folders.count; ++k)
            folders += folder_tree_count(*c.mailbox_at(i)->folders.at(k));
    if (folders == 0)
        return -1;
    ui.progress_open("Refresh All", "Waiting for worker threads to complete");
    // Waits for both the idle scheduler and the mailbox workers, pumping in between so that they
    // can finish. The end of the program or an abort leaves the loop with nothing changed.
    while (c.idle_scheduler_depth > 0 || !ui.workers_idle()) {
        if (!c.running || ui.aborted()) {
            ui.progress_close();
            return -1;
        }
        ui.pump();
    }
    refresh_running = true;
    // Raised for the whole refresh and lowered after it. The loops below leave only by break or
    // continue, so the decrement is always reached; a return added in between would have to undo
    // both this and refresh_running.
    ++c.idle_scheduler_depth;
    folder_stores_open();
    int found = 0, done = 0;
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailbox_at(i);
        if (m->mailbox_state() == MAILBOX_LOCKED)
            continue;
        for (int k = 0; k < m->folders.count; ++k) {
            found += folder_refresh_tree(*m->folders.at(k));
            done += folder_tree_count(*m->folders.at(k));
            // Progress counts folders, not messages: a top-level folder with 2 subfolders moves
            // the bar by 3, which out of 12 is a quarter.
            ui.progress_text(String(), String(), double(done) / double(folders));
        }
        // Asked once per mailbox, so the mailbox in progress is completed before the refresh
        // stops.
        if (ui.aborted())
            break;
    }
    ui.progress_close();
    --c.idle_scheduler_depth;
    refresh_running = false;
    if (!quiet) {
        String text;
        (void)text.format("All folders have been refreshed.  %d new emails were discovered.", found);
        ui.message_show("Refresh All", cstr(text));
    }
    return found;
}

// --- Registration ---

namespace {

// The command handlers ignore their two arguments; the numbers passed on are the modes of
// messages_search.
void search_new(int32_t, int32_t) { messages_search(0); }
void search_next(int32_t, int32_t) { messages_search(1); }
void search_previous(int32_t, int32_t) { messages_search(2); }
void refresh_handler(int32_t, int32_t) { (void)refresh_all(false); }
// The folder menu's entries search the shown folder.
void folder_search_handler(bool continued, bool backwards)
{
    // With no folder shown there is nothing to search and the command does nothing.
    if (MailboxControl* f = folder_pane_current())
        (void)folder_search(*f, continued, backwards, search_ui());
}
// The flags are continued and backwards, in that order.
void folder_new(int32_t, int32_t) { folder_search_handler(false, false); }
void folder_next(int32_t, int32_t) { folder_search_handler(true, false); }
void folder_previous(int32_t, int32_t) { folder_search_handler(true, true); }

} // namespace

// The first three commands search all mailboxes, the fourth refreshes them, and the last three
// search only the shown folder.
void folder_search_install()
{
    (void)command_handler_set(11182, search_new);
    (void)command_handler_set(11173, search_next);
    (void)command_handler_set(11090, search_previous);
    (void)command_handler_set(16518, refresh_handler);
    (void)command_handler_set(16415, folder_new);
    (void)command_handler_set(16460, folder_next);
    (void)command_handler_set(16511, folder_previous);
}

} // namespace ostrel
