// The search for the reply to a message (see reply_find.h).

#include "client/reply_find.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "client/store/message_store.h"
#include "files/io/kx_file_queue.h"
#include "message/kx_email_header.h"
#include "system/input/kx_input.h"
#include "window/kx_window_base.h"

#include <string>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

constexpr int k_sent_folder = 3;

std::string trimmed(const String& s)
{
    std::string t = s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string();
    const size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    return t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
}

} // namespace

int reply_index_find(const Mailbox& mailbox, const String& message_id)
{
    const std::string wanted = trimmed(message_id);
    if (wanted.empty() || mailbox.folders.count <= k_sent_folder)
        return -1;
    const MailboxControl& sent = *mailbox.folders.at(k_sent_folder);
    // A folder not loaded yet is read from its summaries file.
    MessageStore own;
    const MessageStore* store = sent.store;
    if (!store) {
        sent.store_bind(own);
        (void)own.folder_refresh(false);
        store = &own;
    }
    const int n = store->summaries.count;
    std::vector<String> paths(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        paths[size_t(i)] = summary_file_path(store->folder, *store->summaries.at(i));
    WaitCursor wait;
    // Newest first: the store appends each message it is given.
    FileWorkQueue queue;
    for (int i = n - 1; i >= 0; --i)
        if (paths[size_t(i)].length > 0)
            queue.add(paths[size_t(i)].data);
    const bool ahead = queue.start();
    int found = -1;
    for (int i = n - 1; i >= 0 && found < 0; --i) {
        const String& path = paths[size_t(i)];
        if (path.length == 0)
            continue;
        String text;
        if (ahead) {
            if (String* content = queue.get(path.data))
                text = *content;
            queue.remove(path.data);
        } else if (mailbox.message_file_read(path.data, text) != 0) {
            continue;
        }
        bool was_encrypted = false;
        if (ahead && !mailbox.message_text_decrypt(text, &was_encrypted))
            continue;
        String value;
        if (raw_header_get(text, "In-Reply-To", value, 0) && trimmed(value) == wanted)
            found = i;
    }
    queue.shutdown();
    return found;
}

bool reply_find(Mailbox& mailbox, const String& message_id)
{
    const int index = reply_index_find(mailbox, message_id);
    if (index < 0)
        return false;
    MailboxControl& sent = *mailbox.folders.at(k_sent_folder);
    auto* w = static_cast<MainWindow*>(email_client().main_window);
    if (w && WindowBase::is_valid(w)) {
        (void)w->folder_branch_select(sent);
        if (w->mailbox_pane && w->mailbox_pane->folder == &sent)
            (void)w->mailbox_pane->message_select(index);
    }
    return true;
}

} // namespace ostrel
