// The send operation as the sending host of its own Q-Merge interpreter:
// what email_send, smtp_select and the send delays of a template reach.

#include "massmail/massmail_send_operation.h"

#include "message/kx_email.h"

namespace ostrel {

using namespace kx;

bool SendOperation::mailing_active() { return running; }

bool SendOperation::smtp_server_exists(const String& name)
{
    for (int i = 0; i < smtp_servers.count; ++i)
        if (smtp_servers.at(i)->host.equals_i(name))
            return true;
    return false;
}

bool SendOperation::message_server_set(const String& server)
{
    // Only the message being merged: one merged before may be on a worker.
    if (!email_merging)
        return false;
    email_merging->server_name = server;
    return true;
}

bool SendOperation::message_send_time_set(const DateTime& when)
{
    if (!email_merging)
        return false;
    // The worker holds the message until then (EmailJob::wait_before_send).
    email_merging->retry_time = when;
    return true;
}

} // namespace ostrel
