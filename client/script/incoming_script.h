#pragma once
// The incoming script's host: a Q-Merge interpreter for one received
// message, with the mail client's functions and the bounds that keep one
// hostile message from stopping a mailbox.
//
// The script is the user's own, but received text reaches it through
// "Message" and the sender variables, so its run is bounded: 5 s of run
// time, 1,000,000 loop turns, nesting depth 100, any text value or the
// output at most 8 x the message's size + 16 MB, and all the text the run
// holds at once at most twice that. A run that reaches a bound leaves the
// message as if no script ran (INCOMING_SCRIPT_LIMIT); ordinary script
// errors are result 16.
//
// What the script reaches is named (INCOMING_SCRIPT_REACH): the classes its
// own functions need, no more. `qmerge`, `include` and `batch_run` are
// refused whatever the built-ins do: each would run text that a received
// message may have supplied, as a template or as a command line. Window
// and print built-ins open nothing from the worker.

#include "client/receive/receive_engine.h"
#include "qmerge/qmerge_interpreter.h"

#include <functional>

namespace kx {
class MailSession;
}

namespace ostrel {

// receive_incoming_script's answer when the run reached a bound: the
// message is stored as the script found it, and the run goes on.
inline constexpr int INCOMING_SCRIPT_LIMIT = RECEIVE_SCRIPT_LIMIT;

inline constexpr int INCOMING_SCRIPT_TIME_MS = 5000;
inline constexpr int INCOMING_SCRIPT_SIZE_EXTRA = 16 * 1024 * 1024;
// The text held at once in all, in texts of the largest size.
inline constexpr int INCOMING_SCRIPT_TEXTS_HELD = 2;

// The classes the incoming script may reach: computing, the client's lists
// (read by the message tests, written by trust_address), the network
// (autorespond, imap_move) and sound (logged on the worker). No process is
// started, no window opened, no database or mailing reached.
inline constexpr uint32_t INCOMING_SCRIPT_REACH =
    QM_REACH_PURE | QM_REACH_FILES_READ | QM_REACH_FILES_WRITE | QM_REACH_NETWORK | QM_REACH_SOUND;

class IncomingScriptInterpreter : public QMergeInterpreter {
public:
    kx::String message;               // the raw text
    kx::MailSession* session = nullptr; // the receive's session, null when none
    int32_t number = -1;              // the message's number on the server

    IncomingScriptInterpreter();
    void host_functions_add() override;
    // The size bounds for a message of that many bytes.
    void bounds_set(int64_t message_bytes);
};

// The 66 built-ins the client's interpreters remove.
extern const char* const CLIENT_REMOVED_BUILTINS[66];

// The incoming script's own functions (the function chooser lists them),
// ended by a row whose name is null.
const QMergeFunctionEntry* incoming_script_functions();

// Runs the script on one message (an IncomingScriptFn): 0 with the
// message's values read back, 16 with the mailbox's error text for a
// script error, or INCOMING_SCRIPT_LIMIT with the mailbox's error text
// naming the bound.
//
// Runs on the receive worker. trust_address posts the address to the main
// window, which adds it (trusted_address_post); trusted() reads the
// trusted-address list as a copy taken under the settings lock;
// group_check2 reads the copy of the address book taken when the receive
// was queued (script_contacts.h).
int receive_incoming_script(Mailbox* mailbox, const kx::String& script, IncomingMessage& message, void* session);
// Installs it as the receive engine's script.
void incoming_script_install();
// The millisecond clock of the scripts' time bound (empty: the system's
// ticks), for a caller that measures the bound in work done rather than in
// time passed, as a run on a loaded machine needs. Set it before the
// receive that uses it starts.
void incoming_script_clock_set(std::function<uint32_t()> clock);

} // namespace ostrel
