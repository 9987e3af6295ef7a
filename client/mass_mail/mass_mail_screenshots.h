#pragma once
// The screenshot tool's pictures of the mass-mail windows: the compose
// window on a prepared demo mailing, the server and recipients dialogs over
// the demo mailbox and address book, a run's progress and its "Operation
// Complete" report over a fixed demo run. Each window is built as the Mass
// Mail command builds it, photographed once it shows and closed without a
// step of the mailing: nothing is sent and no log is written.
//
// GUI thread only.

namespace ostrel {

// Installs the pictures behind the client tool's hook
// (client/screenshots_mass_mail.h).
void mass_mail_screenshots_install();

} // namespace ostrel
