#pragma once
// "Edit" (Ctrl+E) on the message list: the current message's file opened
// in the text editor's "Edit Message" window, which runs until it closes;
// when the user saved, the message's summary is read again from the file
// and the list shows it.

#include "core/string/kx_string.h"

namespace kx {
class FolvaneWindow;
}

namespace ostrel {

class MailboxPane;

// Runs the editor window until it is closed (the default: modally over
// its owner). Tests put their own in.
using MessageEditRunFn = void (*)(kx::FolvaneWindow& window);
MessageEditRunFn message_edit_run_set(MessageEditRunFn run);

// The pane's current message in the editor. False when there is no
// message to edit (no folder, no current row, an encrypted file, which is
// never handed to the editor in the clear).
bool message_edit(MailboxPane& pane);

} // namespace ostrel
