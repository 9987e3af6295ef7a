#pragma once
// String messages: a command and a text posted to a window through the
// registered messages "Korvex String Message" (8-bit text) and "Korvex
// String Message W" (UTF-16). The command is wParam; the text travels in a
// global atom (lParam) as "!" and the text when it is shorter than 254
// characters, else as ":" and the path of a temporary file holding the
// text's bytes (UTF-16 units for the wide message), no terminator. The
// receiver deletes the atom and the file, and hands the command and the
// text to the window's on_string_message (on_string_message_w).
//
// Atoms are the process's own: the receiver reads and deletes only a
// temporary file this process made for a string message, never a path
// that merely arrived in an atom. A window of another instance of the
// program is reached through the user's instances (pf_win_instances.h) by
// its class and title: the text travels inline, at most
// PF_INSTANCES_TEXT_MAX bytes, and the instance that has the window makes
// the atom (and the file) of its own and posts or sends it there.
//
// GUI thread for the receiving; any thread may post.

#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

class WindowBase;

inline constexpr const char* STRING_MESSAGE_NAME = "Korvex String Message";
inline constexpr const char* STRING_MESSAGE_NAME_W = "Korvex String Message W";
// Texts of this many characters and more travel in a file.
inline constexpr int STRING_MESSAGE_INLINE_LIMIT = 254;

// Registers both messages (once; a failed registration is tried again on
// the next call) and puts their receivers in the message map (again after
// the map was rebuilt). False when either could not be registered.
bool string_messages_register();
// The message numbers (0 before the registration).
uint32_t string_message_id();
uint32_t string_message_id_w();

// The atom for a text (0 on failure; a null text is empty).
bool string_message_atom_make(ATOM* atom, const char* text);
bool string_message_atom_make_w(ATOM* atom, const char16_t* text);

// Posts the command and the text to the window; false (the atom and its
// file deleted) for a null window or a failed post.
bool hwnd_message_post_string(HWND window, uint32_t command, const char* text);
bool hwnd_message_post_string_w(HWND window, uint32_t command, const char16_t* text);
// Sends the wide text with command 16026 and waits at most 2,500 ms: the
// window's answer; 0 for a null window, a time-out or a failure (a message
// that timed out may still reach the window later).
LRESULT hwnd_message_send_string_w(HWND window, const char16_t* text);

// The same to the top-level window of another instance with the class and
// the title (each null: any), the instance that joined first asked first.
// False (0) also when no other instance has such a window or the text is
// longer than the instances carry.
bool instance_message_post_string(const char16_t* class_name, const char16_t* title, uint32_t command,
                                  const char* text);
bool instance_message_post_string_w(const char16_t* class_name, const char16_t* title, uint32_t command,
                                    const char16_t* text);
LRESULT instance_message_send_string_w(const char16_t* class_name, const char16_t* title, const char16_t* text);
// As instance_message_post_string_w, and that instance then restores its
// window when minimised and makes it the foreground window (a program
// handing the foreground to another program's window).
bool instance_message_post_string_foreground_w(const char16_t* class_name, const char16_t* title, uint32_t command,
                                               const char16_t* text);
// Brings the top-level window of another instance with the class and the
// title to the front (restored when minimised) and hands it nothing: what
// FindWindow and SetForegroundWindow on another program's window do. False
// when no other instance has such a window.
bool instance_window_activate(const char16_t* class_name, const char16_t* title);
// What another instance may hand a window of this process: the filter
// answers, for the window and the command, whether the text is taken (null:
// every one). A refused text reaches no window and activates nothing.
// Answers the filter it replaces.
using InstanceTextFilter = bool (*)(HWND window, uint32_t command);
InstanceTextFilter instance_text_filter_set(InstanceTextFilter filter);
// The command of instance_window_activate's request: the receiver takes it
// without handing anything to the window.
inline constexpr uint32_t STRING_MESSAGE_ACTIVATE_ONLY = 0;
// The command and the time-out of a sent string message.
inline constexpr uint32_t STRING_MESSAGE_SEND_COMMAND = 16026;
inline constexpr uint32_t STRING_MESSAGE_SEND_TIMEOUT_MS = 2500;

// The message map's receivers.
LRESULT string_message_receive(WindowBase* window, WPARAM wparam, LPARAM lparam);
LRESULT string_message_receive_w(WindowBase* window, WPARAM wparam, LPARAM lparam);

} // namespace kx
