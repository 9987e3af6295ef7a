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
// made mode 0700 when missing); on an X display the folder's name ends in
// "-" and the display's name (":1" as "_1"), one desktop per display. A
// PostMessage or SendNotifyMessage of a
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

#include "platform/win/pf_win_types.h"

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

// A WM_COPYDATA to another instance: what FindWindow and a
// SendMessageTimeout of WM_COPYDATA do between programs on Windows, which
// a second instance uses to hand its command line to the first. The other
// framework processes of the folder are asked one at a time, the one that
// joined first first; the first that has a top-level window of the class
// and title (each null for any, as with FindWindow) sends it WM_COPYDATA
// with wParam 0 and a record of its own holding dwData and a copy of the
// bytes, and answers the window's result. The bytes travel inline in the
// datagram, never through a file; the receiver takes them from a process
// of the same user only, and they are data for it, nothing more.
//
// True with *result the window's answer; false with 1400 when no other
// instance has such a window, 1460 when the one that has it did not
// answer within timeout_ms, 87 for more than PF_INSTANCES_COPY_DATA_MAX
// bytes or no record, 5 when the folder is refused.
constexpr uint32_t PF_INSTANCES_COPY_DATA_MAX = 65536;
bool pf_instances_copy_data(const char16_t* class_name, const char16_t* title, const PfCopyDataStruct* data,
                            uint32_t timeout_ms, LRESULT* result);

// A text for a window of another instance: what a string message (a
// command with a text) to a window that FindWindow found in another program
// is on Windows. Asked as pf_instances_copy_data asks, the instances one at
// a time, the one that joined first first; the first that has a top-level
// window of the class and title (each null for any) hands the command and
// the text to its receiver (below), which posts it to that window, or with
// PF_INSTANCES_TEXT_SEND sends it and waits for the window's answer.
//
// The text travels inline in the datagram (8-bit bytes, or with
// PF_INSTANCES_TEXT_WIDE UTF-16 units), never through a file, at most
// PF_INSTANCES_TEXT_MAX bytes; the receiver takes it from a process of the
// same user only.
//
// True with *result the window's answer (0 for a post); false with 1400
// when no other instance has such a window (or takes texts), 1460 when the
// one that has it did not answer within timeout_ms, 87 for a text over the
// limit (or an odd byte count of a wide one), 5 when the folder is refused.
constexpr uint32_t PF_INSTANCES_TEXT_MAX = 262144;
constexpr uint32_t PF_INSTANCES_TEXT_WIDE = 1;
constexpr uint32_t PF_INSTANCES_TEXT_SEND = 2;
// With PF_INSTANCES_TEXT_ACTIVATE the window that took the text is then
// restored when minimised and made the foreground window by its own
// process: what SetForegroundWindow on another program's window does on
// Windows, where the asking program may hand the foreground on.
constexpr uint32_t PF_INSTANCES_TEXT_ACTIVATE = 4;
bool pf_instances_text(const char16_t* class_name, const char16_t* title, uint32_t command, const void* bytes,
                       size_t size, uint32_t flags, uint32_t timeout_ms, LRESULT* result);

// A text that arrived for one of this process's windows: an 8-bit text
// (text, length bytes) or a wide one (text_w, length units), each
// terminated, with flags PF_INSTANCES_TEXT_*; send holds at most
// timeout_ms. Runs on a thread of its own; answers whether the window got
// it, *result its answer.
struct PfInstancesText {
    uint32_t command = 0;
    uint32_t flags = 0;
    uint32_t timeout_ms = 0;
    const char* text = nullptr;
    const char16_t* text_w = nullptr;
    size_t length = 0;
};
using PfInstancesTextReceiver = bool (*)(HWND window, const PfInstancesText& text, LRESULT* result);
// Installs the receiver (null: texts are refused as for no such window);
// answers the one it replaces.
PfInstancesTextReceiver pf_instances_text_receiver_set(PfInstancesTextReceiver receiver);

} // namespace kx
