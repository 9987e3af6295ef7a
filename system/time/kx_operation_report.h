#pragma once
// Operation reports: the header and footer texts that the receive, send and
// mass-mail logs and the workers' status texts (Thread::log_append,
// Thread::log_completed) write around an operation.
//
// A header holds the application name and version on its first line and,
// on the second, the operation's name and when it was performed:
//   "Ostrel 21.0 \r\nSend Operation performed on 3/7/2026 9:15:02 a.m.\r\n"
// (a name that ends with a line break is followed by "Performed on ...").
// A footer ends the report:
//   "\r\n\r\n\r\nOperation completed: <date and time>\r\nElapsed time: 1.5 seconds"
//
// Writing a header restarts the process-wide operation start tick, which
// the UTF-16 footer without an elapsed time measures from.

#include <cstdint>

namespace kx {

class String;
class Writer;

// operation_header_w flags.
constexpr uint32_t OPERATION_HEADER_NO_APP_NAME = 0x1;
constexpr uint32_t OPERATION_HEADER_NO_VERSION = 0x2;
constexpr uint32_t OPERATION_HEADER_KEEP_START = 0x4; // the start tick is not restarted
constexpr uint32_t OPERATION_HEADER_NO_LINE_END = 0x8; // none after the name and version

// The header through an 8-bit writer; name may be null. False when the
// writer did not take every byte.
bool operation_header(const char* name, Writer& out);
// The header in UTF-16 units through the writer, with the flags above.
bool operation_header_w(const char16_t* name, Writer& out, uint32_t flags);

// Trims the blanks at the end of the log, then appends the footer.
void operation_completed_text(String& log, int64_t elapsed_ms);
// Appends the UTF-16 footer without trimming and without the blank lines:
// "Operation completed: <date and time>\r\nElapsed time: <duration>".
void operation_completed_text_w(String& log, int64_t elapsed_ms);
// The UTF-16 footer with the time since the operation start tick.
void operation_completed_since_start_w(String& log);

// Sets the operation start tick to now.
void operation_start();
// Milliseconds since the operation start tick.
uint32_t operation_elapsed();

// Installs the header and footer into the workers' status texts
// (thread_report_hooks_set); called once at start-up.
void operation_reports_install();

} // namespace kx
