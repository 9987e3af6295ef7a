#pragma once
// Bounce classification: whether returned mail is a hard bounce (a
// permanent failure) or a soft one (a full mailbox, a delay). Behind the
// incoming script's incoming_is_hard_bounce and incoming_is_soft_bounce,
// and reused by the mass-mail engine.
//
// Two phrase lists ship with the program, "Bounce Strings.txt" (hard) and
// "Soft Bounce.txt" (soft), one phrase per line (CR LF, LF, CR or LF CR),
// empty lines ignored, a phrase being the whole line, blanks included,
// lower-cased (A to Z only). Each is read into a process-wide phrase tree
// on first use; while a tree is empty its file is tried again at the next
// use, so a missing file leaves only the built-in subjects. A phrase
// matches anywhere in the text, inside a word too, whatever the case of A
// to Z in the text.
//
// Threads: loading a list and searching it are serialised by the list's own
// lock, so the lists may be used from several workers at once.

#include "core/string/kx_string.h"

namespace kx {
class CrackedEmail;
}

namespace ostrel {

// The files' names, and their paths in the program's folder.
inline constexpr const char* BOUNCE_STRINGS_FILE = "Bounce Strings.txt";
inline constexpr const char* SOFT_BOUNCE_FILE = "Soft Bounce.txt";
kx::String bounce_strings_path();
kx::String soft_bounce_path();
// Tests: the folder the two paths are built in (null or empty: the
// program's folder), and both lists emptied so that they are read again.
void bounce_folder_set(const char* folder);
void bounce_lists_forget();

// A phrase of the hard list in text, or subject equal to a built-in hard
// subject (byte for byte, with case).
bool bounce_text_is_hard(kx::String text, const kx::String& subject);
// The same with the soft list; the subject is compared only when not empty.
bool bounce_text_is_soft(kx::String text, const kx::String& subject);
// The message's readable text and Subject are soft by bounce_text_is_soft,
// or else its first message/delivery-status section's body is.
bool message_is_soft_bounce(const kx::CrackedEmail& message);
// What the script functions answer: soft as above; hard when the readable
// text or the Subject is hard and the message is not a soft bounce.
bool message_is_hard_bounce(const kx::CrackedEmail& message);

} // namespace ostrel
