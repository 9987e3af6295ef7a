#include "client/folder_stores.h"

#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// The stores live as long as the process: a worker may still hold a
// folder's store when the window goes.
std::vector<std::unique_ptr<MessageStore>>& stores()
{
    static auto* list = new std::vector<std::unique_ptr<MessageStore>>();
    return *list;
}

MessageStore* store_open(MailboxControl* folder)
{
    if (!folder->store) {
        auto store = std::make_unique<MessageStore>();
        folder->store_bind(*store);
        (void)store->folder_refresh(false);
        folder->store = store.get();
        stores().push_back(std::move(store));
    }
    MessageStore* store = folder->store;
    for (int i = 0; i < folder->subfolders.count; ++i) {
        MessageStore* sub = store_open(folder->subfolders.at(i));
        bool listed = false;
        for (int k = 0; k < store->subfolders.count && !listed; ++k)
            listed = *store->subfolders.at(k) == sub;
        if (!listed)
            store->subfolders.add(sub);
    }
    return store;
}

// The spam-filter worker: the message's file is written (and synced) at
// once, since its unchecked file goes next; a folder with a store gets its
// summary through the queue, which the GUI thread drains into the list it
// shows, so the GUI thread stays the only writer of an open folder's list.
// A folder without one gets its summary at once.
int folder_post_queued(MailboxControl* folder, String& text, bool read, uint8_t colour)
{
    if (!folder || !folder->mailbox) {
        text.free();
        return STORE_NO_MAILBOX;
    }
    MessageStore store;
    store.folder = folder_directory(folder);
    store.kind = folder->kind;
    store.mailbox = folder->mailbox;
    spam_filing_prepare(store);
    if (MessageStore* shown = folder->store) {
        String path;
        const int code = store.message_file_write(text, false, &path);
        if (code != STORE_OK)
            return code;
        int start = path.length;
        while (start > 0 && path.data[start - 1] != '/')
            --start;
        shown->message_list_post(path.mid(start, path.length - start), read, colour);
        return STORE_OK;
    }
    // The new summary goes after those already there.
    return store.message_add_unlisted(text, read ? SUMMARY_READ : 0, colour);
}

} // namespace

void folder_stores_open()
{
    EmailClient& c = email_client();
    for (int m = 0; m < c.mailboxes.count; ++m) {
        Mailbox* mailbox = c.mailbox_at(m);
        for (int i = 0; i < mailbox->folders.count; ++i)
            (void)store_open(mailbox->folders.at(i));
    }
    (void)spam_folder_post_set(folder_post_queued, true);
}

bool folder_stores_drain()
{
    // A top-level folder's drain also drains its sub-folders.
    int64_t before = 0;
    for (const auto& store : stores())
        before += store->summaries.count;
    EmailClient& c = email_client();
    for (int m = 0; m < c.mailboxes.count; ++m) {
        Mailbox* mailbox = c.mailbox_at(m);
        for (int i = 0; i < mailbox->folders.count; ++i)
            if (MessageStore* store = mailbox->folders.at(i)->store)
                store->queue_process();
    }
    int64_t after = 0;
    for (const auto& store : stores())
        after += store->summaries.count;
    return after != before;
}

void folder_store_reload(MailboxControl* folder)
{
    if (folder && folder->store)
        (void)folder->store->folder_refresh(false);
}

} // namespace ostrel
