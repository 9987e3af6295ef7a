// The send worker's own sending, for test trees that hold the job protocol
// without the mail library: every test there installs its own with
// send_file_set, so this default is never meant to run.
#include "client/workers/send_worker.h"

#include "client/workers/mail_workers.h"

namespace ostrel {

int mailbox_send_file(Mailbox*, const char*) { return SEND_NOT_POSSIBLE; }

} // namespace ostrel
