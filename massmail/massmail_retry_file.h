#pragma once
// Delayed-retry files: a failed message's MIME text with the facts of its
// failure in "X-QMDR-" header lines. The text form of those lines (the
// escaping), the reading of a file's facts and the decision what a scan
// does with a file are kept apart from the operation, so that they can be
// tested and fuzzed alone.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

using kx::String;

// NUL, LF and CR become "\00", "\0A" and "\0D"; '"', '\'' and '\\' get a
// backslash before them; every other byte stays.
String retry_value_escape(const String& value);
// The reverse: a backslash with '"', '\'' or '\\' stands for that byte, a
// backslash with two hexadecimal digits for that byte; a backslash with
// anything else is dropped with the two bytes after it.
String retry_value_unescape(const String& value);
// The value without its CR and LF bytes (for the values that are not
// escaped, so that a planted file cannot make them span lines).
String retry_value_single_line(const String& value);

// A date and time as seconds in UTC (the day number times 86,400 plus the
// seconds of the day), written "dd Mon yyyy hh:mm:ss +0000".
String retry_date_text(int64_t utc_seconds);
// The seconds of a mail date in UTC; false when it does not read.
bool retry_date_read(const String& text, int64_t& utc_seconds);

// The facts one retry file holds.
struct RetryFileFacts {
    bool has_failure_date = false, has_attempt_date = false;
    int64_t failure_date = 0, attempt_date = 0; // UTC seconds
    String to, sender, from, subject, message_id, db_identity, filepath;
    uint32_t adapter = 0; // IPv4, first octet in the most significant byte
    int32_t index = -1;
    int32_t destination = 0;
    bool has_error_code = false, has_error_status = false;
    int32_t error_code = 0, error_status = 0;
    bool has_error_message = false, has_error_brief = false, has_conversation = false, has_response = false;
    String error_message, error_brief, conversation, response;
    // The text with every "X-QMDR-" line but the failure date removed: what
    // is sent again.
    String text;
};

// Reads the facts of a retry file's text; false for an empty or blank text.
bool retry_file_read(const String& text, RetryFileFacts& facts);

// What a scan does with one file.
enum RetryDecision : int {
    RETRY_WAIT,     // not due yet: wait_ms
    RETRY_RESEND,   // send it again now
    RETRY_GIVE_UP,  // the duration is over: an ordinary failure
    RETRY_DISCARD,  // no attempt date: deleted without a send
};
// The decision for a file read at now (UTC seconds): the interval in
// minutes, the duration in hours. With final set the file is given up.
RetryDecision retry_decision(const RetryFileFacts& facts, int64_t now, int32_t interval_minutes,
                             double duration_hours, bool final, int64_t& wait_ms);

} // namespace ostrel
