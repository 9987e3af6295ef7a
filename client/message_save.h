#pragma once
// "Save to file" of the selected messages, and the search within one
// folder ("Search folder", "Search/next", "Search/previous").
//
// The search visits the messages in the order the list shows them, from
// the folder's search position, wrapping once; a worker reads the files
// ahead into a work queue (at most 32 held) while decryption, S/MIME
// decoding and matching run here on the GUI thread. What the search asks
// and shows goes through the main search's SearchUi.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

class MailboxControl;
class MessageSelection;
class SearchUi;

// The search position before any search.
inline constexpr int32_t FOLDER_SEARCH_NONE = int32_t(0x80000000u);
// How many files the read-ahead holds.
inline constexpr int32_t FOLDER_SEARCH_READ_AHEAD = 32;

struct SaveUi {
    // The save dialog titled "Save Email" (path in and out, UTF-8); false
    // on cancel.
    bool (*save_ask)(kx::String& path) = nullptr;
    void (*box)(const char* title, const char* text) = nullptr;
    // The system sound "SystemHand".
    void (*hand_sound)() = nullptr;
};
SaveUi save_ui_set(const SaveUi& ui);

// The proposed file name from the folder's "SaveDir": its number before the
// extension raised by one (2 appended without one) until no such file
// exists or 200 names were tried; the documents folder and a separator
// when "SaveDir" is blank.
kx::String save_name_propose(const kx::String& save_dir);
// Saves one message, decrypted, and gives the file the received time.
bool message_save(MailboxControl& folder, int index);
// Command 16414.
bool selected_save(MailboxControl& folder, MessageSelection& selection);

// Commands 16415 (false, false), 16460 (true, false), 16511 (true, true).
// The index of the hit, -1 without one.
int folder_search(MailboxControl& folder, bool continued, bool backwards, SearchUi& ui);
// Forgets the search position of the folder and its sub-folders.
void search_marks_reset(MailboxControl& folder);

} // namespace ostrel
