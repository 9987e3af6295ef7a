#pragma once
// Finding the messages of one conversation: the messages of a mailbox
// whose ids tie them to a shown message, with their relationship ("Reply",
// "Replied To", "Referenced By", "References") and their folder.
//
// Every message file is read through the mailbox's own reader, so the
// folders it keeps encrypted are searched like the others; a file that
// cannot be read is skipped.
//
// GUI thread only (the search runs on it, reporting its progress).

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrel {

class Mailbox;
class MailboxControl;

// The ids of one message, normalised: the text between the first "<" and
// the next ">" (the whole trimmed value when there are none).
struct RelatedIds {
    std::string message_id;
    std::string in_reply_to;
    std::vector<std::string> references;
};
RelatedIds related_ids_of(const kx::String& raw);
std::string message_id_normalise(const std::string& value);

// The relationship of a candidate to the shown message; null when it has
// none.
const char* related_class(const RelatedIds& shown, const RelatedIds& candidate);

struct RelatedRow {
    std::u16string from, to, subject;
    kx::PackedDateTime sent;
    std::string relationship;
    std::string folder;   // the folder's name
    std::string key;      // "%d,%s": the index and the folder's display path
};

// Progress of a search: done of total, in the folder (its name); answers
// false to stop (the user cancelled).
using RelatedProgress = std::function<bool(int done, int total, const kx::String& folder)>;

// Searches every folder of the mailbox, in order and each with its
// sub-folders. False when the progress stopped it (rows then holds what
// was found so far).
bool related_find(const Mailbox& mailbox, const RelatedIds& shown, std::vector<RelatedRow>& rows,
                  const RelatedProgress& progress);

// The folder of the client's mailboxes with the display path; null.
MailboxControl* folder_by_display_path(const std::string& path);

// A row's key split into the index and the folder's display path; false
// for a key without a comma or index.
bool related_key_split(const std::string& key, int& index, std::string& path);

} // namespace ostrel
