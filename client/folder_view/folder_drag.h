#pragma once
// The file list that dragging messages out of a folder viewer hands on: one
// path per selected message, in row order. An encrypted message file is
// decrypted into the client's temporary folder ("Temporary Files", made on
// first need) under its own name, the number in the name raised until the
// name is free (nothing is overwritten), the copy readable by the user
// alone (0600); any other message is handed on as its own file.
//
// The drag itself (XDND) starts from the result; building the list is a
// step of its own, headless.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

namespace ostrel {

// The name with the number before its extension raised by one
// ("EM000007.eml" -> "EM000008.eml"; "a.eml" -> "a1.eml").
kx::String name_raised(const kx::String& name);

class Mailbox;

// Where the builder's error boxes go (title "Error"); standard error until
// the window system installs its message box. Returns the previous one.
using DragBoxFn = void (*)(const char* title, const char* text);
DragBoxFn folder_drag_box_set(DragBoxFn fn);

// Builds the shell's file-drop list (UTF-16 paths, each ended by a zero
// unit, the list by a second) from the message files at paths (8-bit).
// A file that cannot be opened is skipped. On an error (the temporary
// folder cannot be made, an encrypted file cannot be read or decrypted, a
// temporary file cannot be written) a box says so, the temporary files
// made so far are removed and false is returned with list empty: no
// partial list is handed on. files (may be null) gets the paths handed on.
bool folder_drag_list_build(const Mailbox& mailbox, const kx::Vector<kx::String, false>& paths, kx::String& list,
                            kx::Vector<kx::String, false>* files = nullptr);

} // namespace ostrel
