// Saving messages to files and searching one folder.

#include "client/message_save.h"

#include "client/client_images.h"
#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_delete.h"
#include "client/store/email_summary.h"
#include "client/store/message_store.h"
#include "controls/edit/kx_search_options.h"
#include "core/time/kx_date.h"
#include "dialogs/kx_tree_choice_window.h"
#include "files/io/kx_file_queue.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "message/kx_email_header.h"
#include "message/kx_smime.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell_folders.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"

#include <string>
#include <vector>

using namespace kx;

namespace ostrel {

namespace {

// Saves a folder's messages to files and searches them. A batch save runs each selected message
// through message_save, which proposes a name, asks for the path, reads the text through the
// mailbox, writes it and sets the file's time. The search lays out the rows to visit, lets a work
// queue read their files ahead, then decrypts, decodes and matches them until a hit, a cancel or
// the end. Two folder fields carry over between calls: save_dir feeds the next proposed name, and
// search_position is where a continued search goes on.
WindowBase* owner_window() { return MailboxPane::active ? MailboxPane::active->host : nullptr; }

bool save_ask_default(String& path)
{
    String filter;
    const char pairs[] = "Email Message (*.eml;*.msg)\0*.eml;*.msg\0";
    // The filter holds embedded NULs, so its length is passed explicitly. sizeof also counts the
    // literal's own terminator, which gives the double NUL that ends the list.
    filter.set(pairs, int(sizeof pairs));
    return file_dialog_show_narrow(owner_window(), FILE_DIALOG_SAVE, path, filter, String::from_cstr("eml"),
                                   String::from_cstr("Save Email"));
}

// The save icon of the command's boxes.
constexpr int32_t k_save_icon = 3009;

void box_default(const char* title, const char* text)
{
    message_box(title, text, MESSAGE_BOX_ERROR, owner_window(), client_icon(k_save_icon));
}

void hand_default() { (void)system_sound_play("SystemHand"); }

SaveUi g_ui = {save_ask_default, box_default, hand_default};

std::string s_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string(); }

} // namespace

// A null member falls back to its default, so g_ui never holds a null pointer and callers need no
// check. Passing the returned value back in restores the earlier set.
SaveUi save_ui_set(const SaveUi& ui)
{
    const SaveUi old = g_ui;
    g_ui.save_ask = ui.save_ask ? ui.save_ask : save_ask_default;
    g_ui.box = ui.box ? ui.box : box_default;
    g_ui.hand_sound = ui.hand_sound ? ui.hand_sound : hand_default;
    return old;
}

String save_name_propose(const String& save_dir)
{
    if (save_dir.is_blank()) {
        std::string d = s_of(documents_folder());
        if (d.empty() || d.back() != '/')
            d += '/';
        return String::from_cstr(d.c_str());
    }
    // save_dir holds the full path of the last saved file, not just a folder. "/a/mail9.eml"
    // splits into the stem "/a/mail", the number 9 and ".eml", and the first name tried is
    // "/a/mail10.eml"; "/a/mail.eml" starts from 1 and gives "/a/mail2.eml".
    const std::string path = s_of(save_dir);
    const size_t slash = path.rfind('/');
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot before the file name belongs to a folder, as in "/a.b/mail"; the name then has no
    // extension and the number goes at the very end.
    if (dot == std::string::npos || dot < name_at)
        dot = path.size();
    const std::string ext = path.substr(dot);
    size_t digits = dot;
    while (digits > name_at && path[digits - 1] >= '0' && path[digits - 1] <= '9')
        --digits;
    const std::string stem = path.substr(0, digits);
    // A long run of digits is a name, not a counter.
    long long n = 1;
    // At most nine digits are converted, so stoll cannot overflow. Leading zeros are lost:
    // "mail007" continues as "mail8".
    if (digits < dot && dot - digits <= 9)
        n = std::stoll(path.substr(digits, dot - digits));
    std::string candidate = path;
    for (int tries = 0; tries < 200; ++tries) {
        ++n;
        // A run of ten or more digits stays in the name and the counter is appended to it:
        // "1234567890.eml" gives "12345678902.eml".
        candidate = (digits < dot && dot - digits > 9 ? path.substr(0, dot) : stem) + std::to_string(n) + ext;
        if (!path_exists(candidate.c_str()))
            break;
    }
    return String::from_cstr(candidate.c_str());
}

// Here index counts summaries, not rows of the list. False covers a cancelled dialog as well as a
// failure, and selected_save ends its batch on either.
bool message_save(MailboxControl& folder, int index)
{
    const EmailClient& c = email_client();
    if (!c.running || c.closing || !folder.mailbox)
        return false;
    if (index < 0 || index >= folder.message_count()) {
        g_ui.hand_sound();
        return false;
    }
    String path = save_name_propose(folder.save_dir);
    if (!g_ui.save_ask(path))
        return false;
    // Remembered before anything is read or written, so even a failed save moves the next proposal
    // on from this path.
    folder.save_dir = path;
    const String source = folder.message_path(index);
    String text;
    const int read = folder.mailbox->message_file_read(source.data, text);
    if (read != 0) {
        String message;
        (void)message.format("Failed to open message file \"%s\"\r\n\r\n%s", source.data ? source.data : "",
                             file_error_text(read));
        g_ui.box("Save Email", message.data);
        return false;
    }
    // Replaced whole: a file the user saved over earlier stays whole if
    // this write fails.
    const int written = path_exists(path.data) ? file_replace_atomic(path.data, text.data, text.length)
                                                : file_write(path.data, text.data, text.length);
    if (written != 0) {
        String message;
        (void)message.format("Failed to save email to file \"%s\":\r\n%s", path.data, file_error_text(written));
        g_ui.box("Save Email", message.data);
        return false;
    }
    if (folder.store && index < folder.store->summaries.count) {
        const PackedDateTime& r = folder.store->summaries.at(index)->received;
        // A year of 0 or less means there is no received date to use, and the file keeps the time
        // of its writing. Time fields out of range become 0 (hour 24 turns into 0), and a failure
        // to set the time does not make the save fail.
        if (r.date.year > 0) {
            DateTime when;
            when.date.set(r.date.year, r.date.month, r.date.day);
            when.time.hour = r.time.hour < 24 ? r.time.hour : 0;
            when.time.minute = r.time.minute < 60 ? r.time.minute : 0;
            when.time.second = r.time.second < 60 ? r.time.second : 0;
            (void)file_time_set_datetime(path.data, when, 0);
        }
    }
    return true;
}

bool selected_save(MailboxControl& folder, MessageSelection& selection)
{
    if (selection.selected_count() == 0) {
        g_ui.box("Error", "Please select an email first.");
        return true;
    }
    // File names are collected first and each index is looked up again just before its save, so a
    // change in the store's order between two dialogs cannot pick the wrong message. A name no
    // longer found is passed over silently.
    std::vector<std::string> names;
    for (int i = 0; i < folder.message_count(); ++i)
        if (selection.is_selected(i) && folder.store && i < folder.store->summaries.count)
            names.push_back(folder.store->summaries.at(i)->file_name);
    for (const std::string& name : names)
        for (int i = 0; folder.store && i < folder.store->summaries.count; ++i)
            if (name == folder.store->summaries.at(i)->file_name) {
                if (!message_save(folder, i))
                    return true;
                break;
            }
    return true;
}

// --- The folder search ---

namespace {

bool is_smime(const String& text)
{
    String type = raw_header_value(text, "Content-Type");
    std::string t = s_of(type);
    for (char& ch : t)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    // Matching a part of the value also accepts the "application/x-pkcs7-mime" spelling and
    // ignores parameters after the type.
    return t.find("pkcs7-mime") != std::string::npos || t.find("multipart/signed") != std::string::npos;
}

// Stops the worker on every way out.
struct QueueStop {
    FileWorkQueue& q;
    ~QueueStop() { q.shutdown(); }
};

} // namespace

void search_marks_reset(MailboxControl& folder)
{
    folder.search_position = FOLDER_SEARCH_NONE;
    for (int i = 0; i < folder.subfolders.count; ++i)
        search_marks_reset(*folder.subfolders.at(i));
}

int folder_search(MailboxControl& folder, bool continued, bool backwards, SearchUi& ui)
{
    Mailbox* mailbox = folder.mailbox;
    if (!mailbox || folder.mailbox_locked())
        return -1;
    // Both references reach shared settings that outlive this call, which is how a continued
    // search reuses the last answers without asking again.
    SearchOptions& options = messages_search_options();
    int& mode = messages_search_mode();
    if (continued && folder.search_position == FOLDER_SEARCH_NONE)
        continued = false;
    if (!continued) {
        // The dialog works on a copy of the mode, so cancelling leaves the shared one as it was.
        int chosen = mode;
        if (!ui.options_ask(options, chosen))
            return -1;
        mode = chosen;
        ui.history_add(options);
    }
    const int count = folder.message_count();
    bool backward = backwards;
    // The command's direction is relative to the chosen one: "Search/previous" after a backward
    // search walks forward.
    if (options.direction == SEARCH_BACKWARD || options.direction == SEARCH_FROM_END)
        backward = !backward;
    // The position just outside the list from which one step lands on the first row of the walk:
    // with 5 rows, -1 going forward and 5 going backward.
    const int wrap = backward ? count : -1;
    int position = folder.search_position;
    if (!continued) {
        if (options.direction == SEARCH_FROM_BEGINNING)
            position = backward ? count : -1;
        else if (options.direction == SEARCH_FROM_END)
            position = backward ? -1 : count;
        else
            position = folder.preview_index >= 0 ? row_of_summary(folder, folder.preview_index) : wrap;
    }
    if (position == FOLDER_SEARCH_NONE)
        position = wrap;
    const int step = backward ? -1 : 1;
    // The visiting order, wrapping once from one end to the other.
    std::vector<int> order;
    {
        // Starting from wrap, the whole list already lies ahead, so the walk must not go round
        // again. Otherwise it wraps once and stops before its start row: 5 rows, forward from row
        // 3, give 4, 0, 1, 2.
        bool wrapped = position == wrap;
        const int start = position;
        int p = position;
        while (int(order.size()) <= count) {
            p += step;
            if (p < 0 || p >= count) {
                if (wrapped)
                    break;
                wrapped = true;
                p = wrap + step;
                // Catches an empty folder, where the wrapped position is outside the list too.
                if (p < 0 || p >= count)
                    break;
            }
            if (p == start)
                break;
            order.push_back(p);
        }
    }
    ui.progress_open("Search Messages", "Searching...");
    FileWorkQueue queue;
    queue.max_done = FOLDER_SEARCH_READ_AHEAD;
    // Declared after the queue and therefore destroyed before it. The normal ways out have already
    // called shutdown by then, so shutdown must bear a second call.
    QueueStop stopper{queue};
    std::vector<String> paths;
    // Reserving up front keeps the strings from being moved while their data pointers are handed
    // to the queue. paths[k] belongs to order[k].
    paths.reserve(order.size());
    for (const int row : order) {
        paths.push_back(folder.message_path(summary_of_row(folder, row)));
        queue.add(paths.back().data);
    }
    (void)queue.start();
    bool cancelled = false;
    for (size_t k = 0; k < order.size(); ++k) {
        String status;
        String text;
        ui.progress_text(status, text, double(k) / double(count > 0 ? count : 1));
        if (ui.aborted()) {
            cancelled = true;
            break;
        }
        const String& path = paths[k];
        String message;
        {
            // The lock covers only taking the text; decryption, decoding and matching run after
            // its release and do not hold up the worker.
            CriticalSectionGuard guard(queue.lock);
            if (String* v = queue.get(path.data))
                message = *v;
        }
        // Removed before the checks below, so a message that is skipped also gives up its place in
        // the queue.
        queue.remove(path.data);
        if (message.length == 0)
            continue;
        if (!mailbox->message_text_decrypt(message, nullptr))
            continue;
        if (is_smime(message)) {
            String decoded;
            String signer;
            (void)smime_process_text(message, decoded, nullptr, &signer);
            // When decoding yields nothing, the undecoded text is searched instead.
            if (decoded.length > 0)
                message.take(decoded);
        }
        // The direction is the walk's; each text is searched from its start.
        const uint32_t direction = options.direction;
        // options is the shared object, so the user's direction has to be put back right after the
        // match, before a hit can return.
        options.direction = SEARCH_FORWARD;
        const bool hit = message_matches(message, options, mode);
        options.direction = direction;
        if (hit) {
            queue.shutdown();
            ui.progress_close();
            // The position is kept as a row, since the next walk steps through rows, while the
            // caller gets the summary index. A cancel or a miss leaves the old position in place.
            folder.search_position = order[k];
            const int index = summary_of_row(folder, order[k]);
            ui.search_hit_show(folder, index);
            return index;
        }
    }
    queue.shutdown();
    ui.progress_close();
    if (cancelled)
        return -1;
    String count_text;
    (void)count_text.format("%d", count);
    count_text.group_thousands(true);
    String text;
    (void)text.format("No matches found in %s emails.", count_text.data);
    // Answering yes starts a fresh search that asks for its options again.
    if (ui.none_found(text))
        return folder_search(folder, false, false, ui);
    return -1;
}

} // namespace ostrel
