#include "client/email_client.h"

#include "client/mailbox.h"
#include "client/message_delete.h"

namespace ostrel {

using namespace kx;

Mailbox* EmailClient::mailbox_add_by_name(const String& name)
{
    for (int i = 0; i < mailboxes.count; ++i)
        if (mailboxes.at(i)->name.equals(name))
            return nullptr;
    Mailbox* m = mailboxes.add_new();
    m->name = name;
    return m;
}

int EmailClient::mailbox_index(const Mailbox* mailbox) const
{
    for (int i = 0; i < mailboxes.count; ++i)
        if (mailboxes.at(i) == mailbox)
            return i;
    return -1;
}

void EmailClient::mailbox_remove_at(int i)
{
    if (i < 0 || i >= mailboxes.count)
        return;
    // An undo must never reach a folder that is gone.
    const Mailbox* m = mailboxes.at(i);
    for (int k = 0; k < m->folders.count; ++k)
        deletion_history_forget(*m->folders.at(k));
    (void)mailboxes.remove(i);
}

EmailClient& email_client()
{
    // Never destroyed: a worker still running at exit may read the list.
    static EmailClient* client = new EmailClient;
    return *client;
}

} // namespace ostrel
