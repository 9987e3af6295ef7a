#pragma once
// The user's other running framework processes, as one desktop.
//
// On Windows every top-level window of the desktop receives a message
// posted to HWND_BROADCAST, whichever program made it; the framework relies
// on this to announce a changed setting to its other running programs.
// Here each framework process that has joined owns one Unix datagram
// socket, named by its process id, in a folder of the user's own:
// $XDG_RUNTIME_DIR/korvex-instances, else /tmp/korvex-<uid>/korvex-instances (a
// folder that is no link, belongs to the user and lets no one else in,
// made mode 0700 when missing). A PostMessage or SendNotifyMessage of a
// registered message (0xC000 to 0xFFFF) to HWND_BROADCAST goes, besides
// this process's own top-level windows, to every other socket of the
// folder, the message carried by its name (numbers differ between
// processes) with wParam and lParam. A listener thread takes what arrives,
// accepts it only from a process of the same user (the kernel's
// credentials of the sender) and posts it to HWND_BROADCAST of this process
// alone; a name this process has not registered reaches no window. Nothing
// is ever forwarded again, and a process never sends to itself.
//
// A sender never waits: a peer whose socket is full misses that message,
// and the socket of a process that ended without leaving is removed by the
// first sender that finds no one behind it.

#include <cstddef>
#include <cstdint>

namespace kx {

// Joins: makes the folder and the socket and starts the listener. True
// when joined (also when joined already); false, with the last error set,
// when the folder is refused (5) or the socket cannot be made.
bool pf_instances_start();
// A process made by fork is not joined (its parent is): it may join
// itself.
//
// Leaves: stops the listener and removes the socket. Also run at exit.
void pf_instances_stop();
bool pf_instances_joined();

// The folder of the sockets into out (size bytes, always terminated when
// size > 0), made and checked as above; its length, 0 (last error set)
// when it is refused or does not fit.
size_t pf_instances_folder(char* out, size_t size);

// Whether a message sent by a process running as uid is taken.
bool pf_instances_peer_allowed(uint32_t uid);

} // namespace kx
