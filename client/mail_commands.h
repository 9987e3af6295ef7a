#pragma once
// The commands that start and stop receiving, sending and spam-checking:
// their handlers go into the command table, which enables their menu
// entries and toolbar buttons.

namespace ostrel {

// Registers the handlers; calling it again changes nothing.
void mail_commands_install();

} // namespace ostrel
