#pragma once
// Edits of a whole message held as MIME text: each operation parses the
// text (CrackedEmail), edits the tree and, when the edit succeeded, writes
// the tree back into the same String. Everything the edit does not touch
// stays as it came: headers and bodies are written from the parsed bytes,
// and only edited bodies are encoded again in their own transfer encoding
// (see CrackedEmail::mime_text_build for what the writer normalises).
//
// The template language's mime functions and the forwarding of parsed
// messages use them. The section and message members they call are
// declared in kx_cracked_email.h and defined in kx_message_edit.cpp.

#include "core/string/kx_string.h"

namespace kx {

// Text added to or put in place of the plain-text body (the HTML body);
// true when the message changed. An empty (null) text appends or prepends
// nothing and gives false at once.
bool message_text_append(String& message, const char* text);
bool message_text_prepend(String& message, const char* text);
bool message_text_set(String& message, const char* text);
bool message_html_append(String& message, const char* text);
bool message_html_prepend(String& message, const char* text);
bool message_html_set(String& message, const char* text);

// The message turned into a plain-text (an HTML) message; only for a
// message that parses without a failure.
bool message_convert_to_text(String& message);
bool message_convert_to_html(String& message);

// Removes the attachments whose extension is extension (null or empty:
// every one; multipart/alternative parts are never searched); returns how
// many went.
int message_attachments_strip(String& message, const char* extension);

// Removes the S/MIME signature part; a multipart/signed message becomes
// multipart/mixed. Only for a message that parses without a failure.
bool message_smime_signature_strip(String& message);

// The HTML body's bytes; false, out empty, without an HTML body.
bool message_html_get(const String& message, String& out);
// The plain-text body: its bytes, as UTF-8, as UTF-16.
bool message_text_get_raw(const String& message, String& out);
bool message_text_get_utf8(const String& message, String& out);
bool message_text_get_w(const String& message, String& out);

// The readable text of the message in the ANSI code page: the HTML body
// as text, ended by an empty line, then the plain-text body.
void message_content_text(const String& message, String& out);

} // namespace kx
