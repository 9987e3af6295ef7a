#pragma once
// The system address book as the engine reads it (the contacts of a MAPI
// profile's address book) and the recipient text it writes from them, one
// CSV line per contact with a valid address under a fixed header line; and
// the MAPI target that "Write to MAPI" delivers into.

#include "client/mapi/mapi_contact.h"
#include "client/mapi/mapi_session.h"
#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <memory>

namespace ostrel {

using kx::MemoryStream;
using kx::String;
using kx::Vector;

// The header line of the recipient text (without its CR LF).
extern const char mapi_recipient_header[];

// Appends one cell to a CSV line held in memory: a comma first unless the
// stream is empty or ends with a zero byte, CR or LF; the UTF-16 text in
// UTF-8 ('?' for what cannot be converted), enclosed in double quotes with
// every double quote doubled when it holds a comma, a double quote, a tab,
// CR or LF.
void csv_cell_append(MemoryStream& line, const String& wide_text);

// The recipient text of the contacts: the header line and one line per
// contact whose e-mail address is valid, each ended with CR LF; the
// number of contacts written.
int mapi_contacts_to_recipients(const Vector<MapiContact>& contacts, MemoryStream& out);

// MAPI's "not initialised" error.
constexpr int32_t MAPI_E_NOT_INITIALIZED = static_cast<int32_t>(0x80040605u);

// Reads the system address book through a MAPI session of the profile
// (empty: MAPI asks when there are several) with its password: the
// contacts of the address list named, or of every list when the name is
// empty. 0 or the MAPI result code (mapi_error_text gives its text).
int32_t mapi_contacts_read(const String& profile, const String& password, const String& list_name,
                           uint32_t parent_window, Vector<MapiContact>& out);

// The target of "Write to MAPI": one session of the profile, its message
// store and folder opened once before a run, every message written into
// that folder. Constructed closed; closed when destroyed.
class MapiAccess {
public:
    MapiAccess();
    ~MapiAccess();
    MapiAccess(const MapiAccess&) = delete;
    MapiAccess& operator=(const MapiAccess&) = delete;

    // What open() was doing when it failed.
    enum Step { STEP_NONE = 0, STEP_LOGON, STEP_STORE, STEP_FOLDER };
    // Logs on to the profile (kept when already logged on), opens the store
    // named (empty: the default store) and the folder path: 0, or the
    // first failing step's code with the step in failed.
    int open(uint32_t parent_window, const String& profile, const String& password, const String& store,
             const String& folder, Step& failed);
    bool is_open() const;
    // One MIME text as a new message of the folder, saved (flags 0) or
    // submitted (MAPI_SEND_SUBMIT, with MAPI_SEND_KEEP_SENT a sent copy):
    // 0 or the code; MAPI_NO_FOLDER before a successful open().
    int message_write(String& mime_text, int flags);
    // Releases the folder, the store and the session.
    void close();

private:
    std::unique_ptr<MapiSession> session;
    bool opened = false; // the last open() succeeded
};

} // namespace ostrel
