#pragma once
// The body of an outgoing message: the second half of Email::mime_build.
//
// After the header block the build writes the top entity's Content-Type and
// the MIME tree the content calls for: one text or HTML part,
// multipart/alternative for a text and an HTML version, multipart/related
// for HTML with inline images, multipart/mixed for attachments (optionally
// packed into one ZIP archive). Attachments and images go out in Base64
// with 72-character lines.
//
// Boundaries are "----=_NextPart_%03d_%04d" (counter, counter + 12) plus
// the build's suffix "_%08X.%08X" from two draws of the program's
// thread-safe random source, so no two builds, on any thread or in any
// process, share one.
//
// Names and Content-IDs come from users and from received mail, so none is
// written raw: control characters are removed, and a name that is not
// plain ASCII, or holds a double quote or a backslash, is written in RFC
// 2231 form (name*=utf-8''... in the Content-Type, filename*= in the
// Content-Disposition; a long one in numbered pieces). No name can end a
// header line or open a parameter of its own.
//
// The body half itself (Email::mime_body_write) and the part writers
// (Email::attachment_part_write, attachment_part_write_w,
// inline_image_part_write, content_type_line_write) are members of Email,
// declared in message/kx_email.h and defined in kx_email_body.cpp.

namespace kx {

class String;

// The next boundary without its suffix: "----=_NextPart_%03d_%04d" with
// counter and counter + 12; then the counter goes up by one. The first of
// a build (counter 0) is "----=_NextPart_000_0012".
String mime_boundary_make(int& counter);

// The MIME type of a file name's extension from the table of MIME types,
// "application/octet-stream" when the table lacks it (or there is none).
// The name may carry a folder part and the '|' mark of a UTF-8 name.
const char* mime_type_of_file_name(const String& name);
// The same for a UTF-16 name.
const char* mime_type_of_file_name_w(const String& name_w);

} // namespace kx
