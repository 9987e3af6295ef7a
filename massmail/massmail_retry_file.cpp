// The text of delayed-retry files: escaping, dates, reading and the
// decision of a scan.

#include "massmail/massmail_retry_file.h"

#include "core/time/kx_date.h"
#include "message/kx_email_header.h"

#include <cstdio>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Converts between the text of a delayed-retry file and the facts a scan needs. retry_file_read
// collects the header values, undoes the escaping where it was used, and keeps a copy of the
// message with the retry headers stripped for sending again. retry_decision then weighs the two
// dates in those facts against the interval and the duration. The functions share no state:
// results go back through return values and reference parameters, and the times are UTC seconds
// throughout.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Folds the ASCII letters alone, so the locale has no influence. Both pointers must have n
// readable bytes; the callers test the line's length first.
bool prefix_ignoring_case(const char* text, const char* prefix, int n)
{
    for (int i = 0; i < n; ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// Mail dates use the English month names whatever the system's language, hence a fixed table.
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool header_text(const String& text, const char* name, String& out)
{
    return raw_header_get(text, name, out, RAW_GET_FIRST);
}

// Reads an optional sign and the digits after it, ignoring what follows: "12abc" gives 12. When
// the header is missing or has no digit, out keeps its value, so the caller's default survives.
bool header_number(const String& text, const char* name, int32_t& out)
{
    String value;
    if (!header_text(text, name, value))
        return false;
    const char* p = value.data ? value.data : "";
    long long n = 0;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Holding n at the 32-bit maximum after each digit keeps the next multiplication far
        // inside the range of long long, however many digits there are.
        n = n * 10 + (*p - '0');
        if (n > 0xFFFFFFFFLL)
            n = 0xFFFFFFFFLL; // held, then cut to 32 bits as a C reading would wrap
    }
    // Values above INT32_MAX come out negative: 4294967295 becomes -1. That lets a number written
    // as unsigned be read back into the same 32 bits.
    out = static_cast<int32_t>(static_cast<uint32_t>(negative ? -n : n));
    return true;
}

bool dotted_address_read(const String& text, uint32_t& out)
{
    unsigned a, b, c, d;
    char tail;
    const std::string s(text.data ? text.data : "", static_cast<size_t>(text.length));
    if (std::sscanf(s.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 ||
        c > 255 || d > 255)
        return false;
    out = (a << 24) | (b << 16) | (c << 8) | d;
    return true;
}

constexpr const char QMDR_PREFIX[] = "X-QMDR-";
constexpr const char FAILURE_DATE[] = "X-QMDR-Failure-Date";

// Every "X-QMDR-" header line of the header block but the failure date
// (with its continuation lines) cut out.
void retry_headers_strip(String& text)
{
    int p = 0;
    while (p < text.length) {
        const char c = text.data[p];
        if (c == '\r' || c == '\n' || c == '\0')
            break; // the blank line that ends the block
        const int end = raw_header_line_end(text, p);
        // An end that does not move past p would keep the loop on the same line forever.
        if (end < 0 || end <= p)
            break;
        const int n = end - p;
        const bool ours = n > 7 && prefix_ignoring_case(text.data + p, QMDR_PREFIX, 7);
        // The colon at offset 19 makes this a match of the whole name, so a longer name that
        // merely begins like the failure date is cut with the others.
        const bool kept = n > 20 && prefix_ignoring_case(text.data + p, FAILURE_DATE, 19) && text.data[p + 19] == ':';
        if (ours && !kept) {
            // The tail is copied out before the text is shortened and appended to. p stays where
            // it is, because the next header line now begins there.
            String rest;
            rest.set(text.data + end, text.length - end);
            text.length = p;
            text.append(rest);
        } else {
            p = end;
        }
    }
    // The sending drops the "X-QMDR-" lines a text begins with, so the
    // failure date, which is to reach the recipient, goes to the end of the
    // header block.
    int start = 0, end = 0;
    // The date needs moving just when it is the very first line. With another header before it, it
    // is not at the start of the text and stays where it is.
    if (raw_header_find(text, FAILURE_DATE, start, end) && start == 0) {
        String line;
        line.set(text.data, end);
        // A text that ends right after the date may lack the break, and without one the line would
        // run into whatever follows it.
        if (line.length == 0 || line.data[line.length - 1] != '\n')
            line.append_cstr("\r\n");
        String rest;
        rest.set(text.data + end, text.length - end);
        // q walks to the end of the remaining headers. Date, From, To, blank line, body becomes
        // From, To, date, blank line, body.
        int q = 0;
        while (q < rest.length && rest.data[q] != '\r' && rest.data[q] != '\n' && rest.data[q] != '\0') {
            const int e = raw_header_line_end(rest, q);
            if (e <= q)
                break;
            q = e;
        }
        // With no other header left there is nothing to put before the date, and the text stays
        // unchanged.
        if (q > 0) {
            String out;
            out.set(rest.data, q);
            out.append(line);
            out.append_bytes(rest.data + q, rest.length - q);
            text = out;
        }
    }
}

} // namespace

// Line breaks and NUL are replaced so that a multi-line transcript fits on one header line. The
// hexadecimal form has exactly two digits, so a digit following it in the value cannot be mistaken
// for part of the escape.
String retry_value_escape(const String& value)
{
    String out;
    for (int i = 0; i < value.length; ++i) {
        const char c = value.data[i];
        if (c == '\0')
            out.append_cstr("\\00");
        else if (c == '\n')
            out.append_cstr("\\0A");
        else if (c == '\r')
            out.append_cstr("\\0D");
        else {
            if (c == '"' || c == '\'' || c == '\\')
                out.append_bytes("\\", 1);
            out.append_bytes(&c, 1);
        }
    }
    return out;
}

String retry_value_unescape(const String& value)
{
    String out;
    const int n = value.length;
    for (int i = 0; i < n; ++i) {
        const char c = value.data[i];
        if (c != '\\') {
            out.append_bytes(&c, 1);
            continue;
        }
        // A single backslash at the very end has nothing to escape and is dropped.
        if (i + 1 >= n)
            break;
        const char next = value.data[i + 1];
        if (next == '"' || next == '\'' || next == '\\') {
            out.append_bytes(&next, 1);
            ++i;
            continue;
        }
        const int high = hex_value(next);
        // The bounds test gives -1 for a missing second digit, so a value cut off after "\0" adds
        // no byte and reads nothing past the end.
        const int low = i + 2 < n ? hex_value(value.data[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            // For "\0A" the digits are 0 and 10, and 0 * 16 + 10 is the line feed.
            const char byte = static_cast<char>(high * 16 + low);
            out.append_bytes(&byte, 1);
        }
        // Together with the loop's own step this passes three bytes, so "\zq7" yields just "7".
        i += 2; // an unknown escape goes with the two bytes after the backslash
    }
    return out;
}

String retry_value_single_line(const String& value)
{
    String out;
    for (int i = 0; i < value.length; ++i)
        if (value.data[i] != '\r' && value.data[i] != '\n')
            out.append_bytes(value.data + i, 1);
    return out;
}

String retry_date_text(int64_t utc_seconds)
{
    int64_t days = utc_seconds / 86400;
    int64_t rest = utc_seconds % 86400;
    // Division rounds toward zero, so a time before day 0 needs correcting: -1 gives day 0 and
    // rest -1, which becomes 23:59:59 of day -1.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    Date date;
    date.set_serial(static_cast<int>(days));
    // Keeps the table index within its twelve entries even if the date conversion gives no usable
    // month.
    const int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
    // A rest of 45296 seconds is 12 hours, 34 minutes and 56 seconds.
    return String::from_format("%02d %s %04d %02d:%02d:%02d +0000", date.day, month_names[month - 1], date.year,
                               static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                               static_cast<int>(rest % 60));
}

// utc_seconds is left untouched when the date does not read, so the facts keep their default of 0
// beside a false flag.
bool retry_date_read(const String& text, int64_t& utc_seconds)
{
    DateTime value;
    if (!value.parse_mail_date(text, 1) || value.is_invalid())
        return false;
    utc_seconds = value.to_seconds();
    return true;
}

bool retry_file_read(const String& text, RetryFileFacts& facts)
{
    // Resetting first keeps facts of a previously read file from showing through where this one
    // lacks a header.
    facts = RetryFileFacts();
    bool blank = true;
    for (int i = 0; i < text.length && blank; ++i) {
        const char c = text.data[i];
        blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }
    if (blank)
        return false;
    String value;
    // A date that is present but unreadable counts as absent, which matters to retry_decision: no
    // failure date means the full duration, no attempt date can mean a discard.
    if (header_text(text, "X-QMDR-Failure-Date", value))
        facts.has_failure_date = retry_date_read(value, facts.failure_date);
    if (header_text(text, "X-QMDR-Attempt-Date", value))
        facts.has_attempt_date = retry_date_read(value, facts.attempt_date);
    // The values that are not escaped lose any line break a planted file
    // might hold (folding already joined the lines).
    if (header_text(text, "X-QMDR-To", value))
        facts.to = retry_value_single_line(value);
    if (header_text(text, "X-QMDR-Sender", value))
        facts.sender = retry_value_single_line(value);
    if (header_text(text, "X-QMDR-DB-Identity", value))
        facts.db_identity = retry_value_single_line(value);
    if (header_text(text, "X-QMDR-Filepath", value))
        facts.filepath = retry_value_single_line(value);
    if (header_text(text, "From", value))
        facts.from = value;
    if (header_text(text, "Subject", value))
        facts.subject = value;
    if (header_text(text, "Message-ID", value))
        facts.message_id = value;
    if (header_text(text, "X-QMDR-Adapter", value) && !dotted_address_read(value, facts.adapter))
        facts.adapter = 0;
    (void)header_number(text, "X-QMDR-Index", facts.index);
    (void)header_number(text, "X-QMDR-Destination", facts.destination);
    facts.has_error_code = header_number(text, "X-QMDR-ErrorCode", facts.error_code);
    facts.has_error_status = header_number(text, "X-QMDR-ErrorStatus", facts.error_status);
    // The flag records that the header was there, which tells an empty message from a missing one.
    if ((facts.has_error_message = header_text(text, "X-QMDR-ErrorMsg", value)))
        facts.error_message = retry_value_unescape(value);
    if ((facts.has_error_brief = header_text(text, "X-QMDR-ErrorBrief", value)))
        facts.error_brief = retry_value_unescape(value);
    if ((facts.has_conversation = header_text(text, "X-QMDR-Conversation", value)))
        facts.conversation = retry_value_unescape(value);
    if ((facts.has_response = header_text(text, "X-QMDR-Response", value)))
        facts.response = retry_value_unescape(value);
    facts.text = text;
    // Done last and on the copy, since the facts above come from the very headers that are removed
    // here.
    retry_headers_strip(facts.text);
    return true;
}

// The order of the tests matters. final and an expired duration come before the missing attempt
// date, so such a file is given up as a failure instead of being discarded.
RetryDecision retry_decision(const RetryFileFacts& facts, int64_t now, int32_t interval_minutes,
                             double duration_hours, bool final, int64_t& wait_ms)
{
    wait_ms = 0;
    if (final)
        return RETRY_GIVE_UP;
    const double seconds = duration_hours * 3600.0;
    // Converting a double too large for int64_t is undefined, so it is capped first. Zero,
    // negative and not-a-number durations become 0; half an hour becomes 1800.
    int64_t duration = seconds >= 9.2e18 ? INT64_MAX : (seconds > 0 ? static_cast<int64_t>(seconds) : 0);
    int64_t remaining = duration;
    if (facts.has_failure_date) {
        const int64_t age = now - facts.failure_date;
        if (age < 0)
            return RETRY_GIVE_UP; // a failure date in the future
        remaining = duration - age;
    }
    if (remaining <= 0)
        return RETRY_GIVE_UP;
    if (!facts.has_attempt_date)
        return RETRY_DISCARD;
    // With an interval of 30 minutes and the last attempt 600 seconds ago, 1800 - 600 leaves 1200
    // seconds to wait.
    const int64_t wait = static_cast<int64_t>(interval_minutes) * 60 - (now - facts.attempt_date);
    if (wait <= 0)
        return RETRY_RESEND;
    // The next attempt would fall at or after the end of the duration: a wait of 1200 with 900
    // seconds remaining is given up now rather than later.
    if (wait >= remaining)
        return RETRY_GIVE_UP;
    // The limit is tested before multiplying, so the product cannot overflow; 1200 seconds become
    // 1200000.
    wait_ms = wait > INT64_MAX / 1000 ? INT64_MAX : wait * 1000;
    return RETRY_WAIT;
}

} // namespace ostrel
