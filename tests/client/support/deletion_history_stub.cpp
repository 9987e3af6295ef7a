// The deletion history's forgetting, for test trees that hold the mailbox
// and its folders without the message delete (and its windows): nothing
// there deletes a message, so there is no history to forget.
#include "client/message_delete.h"

namespace ostrel {

void deletion_history_forget(const MailboxControl&) {}

} // namespace ostrel
