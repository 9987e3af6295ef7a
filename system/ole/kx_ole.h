#pragma once
// OLE and COM services: the process's OLE initialisation, GUID texts, COM
// streams over bytes and the text of a VARIANT. Every operation reports
// failure by its result; COM results are not passed on.

#include "core/string/kx_string.h"
#include "platform/ole/pf_stream.h"
#include "platform/ole/pf_variant.h"

namespace kx {

// True when OLE is (now) initialised. The first successful initialisation
// sets the process's flag and has ole_uninitialize run at exit; later calls
// answer true at once. Any other answer, a thread already initialised by
// someone else included, gives false and leaves the flag clear. A fault
// inside the call is caught. Called on the GUI thread.
bool ole_initialize();
// When the flag is set: clears it and uninitialises OLE, faults caught.
void ole_uninitialize();

// A new random GUID; false when none could be made.
bool guid_create(PfGuid& out);
// A new GUID as text (see guid_text); false, and out empty, when none
// could be made.
bool guid_new_text(String& out);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, 8-bit.
void guid_text(const PfGuid& guid, String& out);
// A GUID text with or without its braces ('{' added at the start and '}' at
// the end where missing); false for an empty or malformed text.
bool guid_parse_w(PfGuid& out, const char16_t* text);
// The same for 8-bit text, each byte widened to a unit.
bool guid_parse(PfGuid& out, const String& text);

// A new COM stream at position 0 over a copy of text's bytes, owning that
// copy (freed with the stream's last release); an empty text gives a stream
// over an empty block. False, and stream null, when none was made.
bool stream_on_hglobal(PfStream*& stream, const String& text);
// The whole of a stream (its size below 4 GB), read from its start; false,
// with out empty, when the size cannot be had or the read comes up short.
bool stream_read_all(PfStream* stream, String& out);

// The text of a variant: empty for VT_NULL and for a value that does not
// convert, else its text as a BSTR gives it, each unit's low byte kept.
// The caller's variant is left as it is.
void variant_to_text(const PfVariant& value, String& out);
// The same keeping the BSTR's UTF-16 units.
void variant_to_text_w(const PfVariant& value, String& out);

// Whether a zero-terminated UTF-16 text is "small-caps" (the CSS font
// variant the HTML editor's font dialog reads).
bool text_is_small_caps_w(const char16_t* text);

} // namespace kx
