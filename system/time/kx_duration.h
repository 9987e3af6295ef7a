#pragma once
// Durations in milliseconds as text, for logs and reports:
// "1 millisecond", "999 milliseconds", "99.9 seconds", "1 minute, 40 seconds",
// "1 hour, 0 minutes", "2 days, 0 hours". The first unit drops its "s" for
// exactly 1; the second is always plural. Every division truncates.

#include <cstdint>

namespace kx {

class String;

// out is set to the text of ms (negative durations read as milliseconds).
void duration_text(String& out, int64_t ms);
// The same text in UTF-16.
void duration_text_w(String& out, int64_t ms);
// The text of the distance between two ticks, whichever comes first.
void duration_between_text(String& out, uint32_t a, uint32_t b);

} // namespace kx
