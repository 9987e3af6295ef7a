#pragma once
// The dialog kit's long-operation windows behind the lower libraries'
// hooks: the progress dialog of HTTP requests made behind one, the network
// windows of the one-message sender, the domain locator and the server
// tests (progress dialog, message boxes, busy window, the framework's busy
// latch, the modal owner and the window-alive test), and the update
// check's busy window.
//
// The update check's other windows stay as update_windows_install put
// them: call that first.

namespace kx {

void long_operation_windows_install();
void long_operation_windows_uninstall();

} // namespace kx
