#pragma once
// The recipient text the engine writes from such contacts, one
// CSV line per contact with a valid address under a fixed header line.

#include "client/mapi/mapi_contact.h"
#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include <cstdint>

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

// Reads the system address book's contacts. There is no system address
// book here yet: the answer is MAPI_E_NOT_INITIALIZED, nothing read.
int32_t mapi_contacts_read(const String& profile, Vector<MapiContact>& out);

} // namespace ostrel
