// What a send operation tells at the end of a run: the closing summary,
// the timing, the performance, DNS and SNMP sections, the reason listings
// and the framed closing report in the log. The reports only read the
// operation's counters.

#include "massmail/massmail_send_operation.h"

#include "core/runtime/kx_memory.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_path.h"
#include "net/kx_dns_statistics.h"
#include "net/kx_interface_counters.h"
#include "system/time/kx_duration.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Builds the closing texts of a send run from the operation's counters and writes them to the log.
// final_report_write drives most of it: it fixes the completion date and elapsed time first,
// because the timing and performance sections read them, then joins the sections its flags allow
// and frames the result. The SNMP text is only picked up there, so snmp_statistics_build must have
// run before, and that in turn needs a snapshot taken at the start of the run. Two builders also
// write to the operation: the performance section may fill in timing_ms, and the failure listing
// adds an entry for user aborts.
const char* plural(int64_t n) { return n == 1 ? "" : "s"; }

String grouped(int64_t n) { return String::from_int64_grouped(n); }

String duration(int64_t ms)
{
    String out;
    duration_text(out, ms);
    return out;
}

bool ends_with(const String& text, const char* tail)
{
    const int n = static_cast<int>(std::strlen(tail));
    // The length test must come first; with a text shorter than the tail, the comparison would
    // begin before the text's start.
    return text.length >= n && std::memcmp(text.data + text.length - n, tail, static_cast<size_t>(n)) == 0;
}

// The text made to end with an empty line (two line breaks); an empty
// text stays empty.
void end_with_empty_line(String& text)
{
    if (text.length == 0 || ends_with(text, "\r\n\r\n"))
        return;
    // "a" gains two line breaks and "a\r\n" gains one, so both end up as "a\r\n\r\n".
    text.append_cstr(ends_with(text, "\r\n") ? "\r\n" : "\r\n\r\n");
}

// The entries of a count table, largest count first.
std::vector<std::pair<String, int>> by_count(const HashTable<int, String>& table)
{
    // The entries are copied, so the table keeps its own order. The sort is not stable: reasons
    // with equal counts may come out in either order.
    std::vector<std::pair<String, int>> entries;
    for (auto* b = table.oldest; b; b = b->next)
        entries.emplace_back(b->key, b->value);
    std::sort(entries.begin(), entries.end(),
              [](const std::pair<String, int>& a, const std::pair<String, int>& b) { return a.second > b.second; });
    return entries;
}

// Counts the waiting retry messages by their file names. An empty folder name gives 0 without a
// search.
int retry_files_count(const String& folder)
{
    if (folder.length == 0)
        return 0;
    String pattern = folder;
    path_append(pattern, "Retry*.eml");
    Vector<String> found;
    (void)file_find_pattern(pattern.data, found, 0);
    return found.count;
}

// The start tick is kept as a signed number in which -1 means that no start was noted, so callers
// test for -1 before they call this.
int64_t ticks_since(int32_t start_tick)
{
    return ticks_between(static_cast<uint32_t>(start_tick), tick_count());
}

} // namespace

bool snmp_snapshot_take(SnmpSnapshot& snapshot)
{
    // Resetting first keeps values of an earlier snapshot from surviving a failed one.
    snapshot = SnmpSnapshot();
    try {
        snapshot.available = snmp_extension().load();
        if (!snapshot.available)
            return false;
        snapshot.tcp_in_errors = mib_tcp_in_errs();
        snapshot.tcp_in_segments = mib_tcp_in_segs();
        snapshot.tcp_retransmitted = mib_tcp_retrans_segs();
        snapshot.tcp_out_segments = mib_tcp_out_segs();
        snapshot.udp_in_datagrams = mib_udp_in_datagrams();
        snapshot.udp_out_datagrams = mib_udp_out_datagrams();
        snapshot.udp_no_ports = mib_udp_no_ports();
        snapshot.udp_in_errors = mib_udp_in_errors();
    } catch (...) {
        // An exception can strike after some counters were read; clearing the flag marks the whole
        // snapshot as unusable, and snmp_statistics_build checks it.
        snapshot.available = false;
        return false;
    }
    return true;
}

// True when messages go neither to MAPI nor into a directory. The performance, DNS and SNMP parts
// of the report depend on it.
bool SendOperation::delivers_over_smtp() const { return !write_to_mapi && write_to_directory.length == 0; }

// Works in three stages: notices of a fatal error or a user abort, then an early return when
// nobody qualified, then the counts of sent, failed, rejected and retried messages.
String SendOperation::operation_summary_text()
{
    String text;
    const int64_t records = recipients_processed;
    if (fatal_error)
        text.append_cstr("A fatal error occurred.  The operation must abort.\r\n");
    // A stop between two repetitions is not reported as a user abort.
    const bool user_aborted = aborted_flag && !aborted_between_repetitions;
    if (user_aborted) {
        text.append_cstr("The operation was aborted by the user.\r\n\r\n");
        if (delayed_retry) {
            const int waiting = retry_files_count(delayed_retry_dir);
            if (waiting > 0)
                text.append_format("%d delayed retries are in queue.  They will be retried during the next Send "
                                   "Operation.  You can click 'Delete Delayed Retries' on the Delivery branch to "
                                   "delete them.\r\n\r\n",
                                   waiting);
        }
    }
    // This branch returns even when it adds no message, so the counts, summary_append and the
    // trimming at the end are skipped.
    if (nothing_qualified && !aborted) {
        // After a stop, or a fatal error with at most one record processed, no reason for the
        // empty result is given; the text stays as the notices above left it.
        if (!aborted_flag && !(fatal_error && records <= 1)) {
            if (database_source && records == 0) {
                text.append_cstr("The database result set is empty.\r\n");
            } else {
                text.append_cstr("No recipients qualified.\r\n");
                if (records > 0) {
                    // The hint about the column appears only if no rejection was tallied, since a
                    // tallied one explains the missing recipients by itself.
                    if (simple_merge.length > 0 && rejection_reasons.count == 0)
                        text.append_format("\r\n%d CSV records were examined, but no email addresses were found in "
                                           "the \"%s\" column.  Please verify that you have specified the correct "
                                           "Vavezi-Dizez Recipient Column.\r\n",
                                           static_cast<int>(records), simple_merge.data);
                    // Here the hint also appears when each record was blank or illegal, which
                    // points to a wrong column. With 200 records, 150 blank and 50 illegal give
                    // the hint; if one of them was rejected for another reason, the sum is 199 and
                    // the hint is left out.
                    if (database_source && (rejection_reasons.count == 0 || blank + illegal == records))
                        text.append_format("\r\n%d database records were examined, but no email addresses were "
                                           "found in the \"%s\" column.  Please verify that you have specified the "
                                           "correct Recipient Column.\r\n",
                                           static_cast<int>(records),
                                           recipient_column.data ? recipient_column.data : "");
                }
            }
        }
        return text;
    }
    // Only aborted is set, without aborted_flag, when the stop did not come from the user.
    if (aborted && !aborted_flag)
        text.append_cstr("The operation was aborted internally.\r\n\r\n");

    text.append_format("%s email%s sent successfully", grouped(message_successes).data, plural(message_successes));
    if (recipient_successes != message_successes)
        text.append_format(" to %d recipient%s", recipient_successes, plural(recipient_successes));
    text.append_cstr("\r\n");
    if (message_failures > 0) {
        // The division rounds down: 5 failures beside 95 successes give 5%, but 1 beside 299 gives
        // 0%. The divisor cannot be zero because there is at least one failure, and the 64-bit
        // type keeps the multiplication by 100 from overflowing.
        const int64_t percent = static_cast<int64_t>(message_failures) * 100 /
                                (static_cast<int64_t>(message_successes) + message_failures);
        text.append_format("%s failed email%s (%d%%)\r\n", grouped(message_failures).data, plural(message_failures),
                           static_cast<int>(percent));
        // The recipient count is left out when it would only repeat the message count, except in
        // identical mode.
        if (recipient_failures > 0 && (identical_mode || recipient_failures != message_failures))
            text.append_format("%d failed recipient%s\r\n", recipient_failures, plural(recipient_failures));
        if (message_aborts > 0)
            text.append_format("%d failures were caused by user abort\r\n", message_aborts);
    } else if (!aborted_flag) {
        // Not claimed after a stop, when part of the run may not have been tried.
        text.append_cstr("No failures");
        if (recipient_failures > 0)
            text.append_format(", although %d CC/BCC's failed", recipient_failures);
        text.append_cstr("\r\n");
    }
    if (rejected != 0)
        text.append_format("%s recipients rejected\r\n", grouped(rejected).data);
    if (tracked != 0)
        text.append_format("%s emails were tracked\r\n", grouped(tracked).data);
    if (immediate_retry_successes >= 1 && immediate_retries >= 1)
        text.append_format("%d immediate retries were successful after failing on the first attempt\r\n",
                           immediate_retry_successes);
    if (delayed_retry_successes >= 1 && delayed_retry)
        text.append_format("%d delayed retries were successful after failing on the first attempt\r\n",
                           delayed_retry_successes);
    summary_append(text);
    int lead = 0;
    // Counts the line breaks at the front so that the text starts with a visible line. It runs
    // after summary_append, so that whatever this did to the text is covered too.
    while (lead < text.length && (text.data[lead] == '\r' || text.data[lead] == '\n'))
        ++lead;
    if (lead > 0) {
        // The remainder goes through a second string because it lies inside the buffer of text
        // itself.
        String rest;
        rest.set(text.data + lead, text.length - lead);
        text = static_cast<String&&>(rest);
    }
    return text;
}

String SendOperation::timing_text()
{
    String text;
    // Both dates must be valid, or neither line appears. final_report_write sets the completion
    // date before it calls this.
    if (!start_date.is_invalid() && !completion_date.is_invalid()) {
        String pattern = date_format;
        pattern.append_cstr(" ");
        pattern.append(time_format);
        String when;
        start_date.format(when, pattern.data);
        text.append_format("Started: %s\r\n", when.data ? when.data : "");
        when.clear();
        completion_date.format(when, pattern.data);
        text.append_format("Completed: %s\r\n", when.data ? when.data : "");
    }
    if (timing_ms != 0)
        text.append_format("Elapsed time: %s\r\n", duration(timing_ms).data);
    return text;
}

String SendOperation::performance_statistics_text(bool with_heading)
{
    String text;
    // Empty, even without the heading, when no start tick was noted or the messages did not go out
    // over SMTP.
    if (start_tick == -1 || !delivers_over_smtp())
        return text;
    static const char heading[] = "PERFORMANCE STATISTICS\r\n";
    if (with_heading)
        text.append_cstr(heading);
    if (message_successes > 0) {
        text.append_format("Bytes sent: %s\r\n", String::from_byte_size(bytes_sent).data);
        // When the elapsed time is not set yet, it is measured up to now and stored in the
        // operation, so later calls use the same figure until final_report_write replaces it.
        if (timing_ms == 0)
            timing_ms = ticks_since(start_tick);
        if (bytes_sent > 0) {
            // Times 1000 turns bytes per millisecond into bytes per second: 5,000,000 bytes in
            // 20,000 ms give 250,000 bytes per second.
            if (timing_ms != 0)
                text.append_format("Throughput: %s/s\r\n", String::from_byte_size(bytes_sent * 1000 / timing_ms).data);
            // Uses the time summed over the threads instead of the elapsed time. With a single
            // thread the figures are left out.
            if (thread_ms > 0 && threads > 1) {
                text.append_format("Thread time: %s\r\n", duration(thread_ms).data);
                text.append_format("Average thread throughput: %s/s\r\n",
                                   String::from_byte_size(bytes_sent * 1000 / thread_ms).data);
            }
        }
        if (timing_ms != 0) {
            // An hour has 3,600,000 ms, so 1,200 messages in 90,000 ms give 48,000 per hour. The
            // product is formed in 64 bits because it passes the 32-bit range from 1,194 messages
            // on.
            const uint64_t per_hour = static_cast<uint64_t>(message_successes) * 3600000u /
                                      static_cast<uint64_t>(timing_ms);
            text.append_format("Emails per hour: %s\r\n", grouped(static_cast<int64_t>(per_hour)).data);
        }
        text.append_format("Average email size: %s\r\n", String::from_byte_size(bytes_sent / message_successes).data);
    }
    if (database_ms != 0 && database_source)
        text.append_format("Database time: %s\r\n", duration(database_ms).data);
    if (throttled_messages != 0) {
        text.append(grouped(throttled_messages));
        text.append_cstr(" emails were throttled for a total of ");
        text.append(duration(throttled_ms));
        text.append_cstr("\r\n");
    }
    // If nothing followed the heading, the heading is dropped too. sizeof counts the terminating
    // zero, hence the 1 taken off: 25 - 1 = 24 characters.
    if (with_heading && text.length == static_cast<int>(sizeof heading - 1))
        text.clear();
    return text;
}

// Unlike the performance section, this one keeps its heading even if no figures follow.
String SendOperation::dns_statistics_text(bool with_heading)
{
    String text;
    if (!delivers_over_smtp())
        return text;
    if (with_heading)
        text.append_cstr("DNS STATISTICS\r\n");
    const int queries = dns_query_count();
    if (queries != 0 && dns_ms != 0)
        text.append_format("DNS time: %s\r\n", duration(dns_ms).data);
    // The kx:: prefix is needed: inside this member the plain name would find the member function
    // itself.
    kx::dns_statistics_text(text);
    // An average is given only from five queries on; 1,200 ms over 8 queries give 150 ms. The
    // count was read once above, so the test and the division use the same number.
    if (queries >= 5 && dns_ms != 0)
        text.append_format("Average query time: %s\r\n",
                           duration(static_cast<int64_t>(static_cast<uint64_t>(dns_ms) /
                                                         static_cast<uint64_t>(queries)))
                               .data);
    return text;
}

bool SendOperation::snmp_wanted() const
{
    return operation_type == 1 && preview_file_path.length == 0 && !simulation && !repeats();
}

void SendOperation::snmp_statistics_build()
{
    // Cleared before the checks, so that a run without SNMP figures does not show those of an
    // earlier one.
    snmp_text.clear();
    // The order matters: the end snapshot is taken only if the figures are wanted and there is a
    // start snapshot to compare with.
    if (!snmp_wanted() || !snmp_start.available || !snmp_snapshot_take(snmp_end))
        return;
    // Each label after the first begins with the line break that ends the row before it; the last
    // row gets its break after the loop.
    const struct {
        const char* label;
        uint32_t start, end;
    } rows[] = {
        {"TCP segments in: ", snmp_start.tcp_in_segments, snmp_end.tcp_in_segments},
        {"\r\nTCP segments out: ", snmp_start.tcp_out_segments, snmp_end.tcp_out_segments},
        {"\r\nTCP receive errors: ", snmp_start.tcp_in_errors, snmp_end.tcp_in_errors},
        {"\r\nTCP segments retransmitted: ", snmp_start.tcp_retransmitted, snmp_end.tcp_retransmitted},
        {"\r\nUDP datagrams in: ", snmp_start.udp_in_datagrams, snmp_end.udp_in_datagrams},
        {"\r\nUDP datagrams out: ", snmp_start.udp_out_datagrams, snmp_end.udp_out_datagrams},
        {"\r\nUDP datagram errors: ", snmp_start.udp_in_errors, snmp_end.udp_in_errors},
        {"\r\nUDP datagrams bounced: ", snmp_start.udp_no_ports, snmp_end.udp_no_ports},
    };
    // Unsigned subtraction bridges a wrap between the snapshots: a start of 4,294,967,290 and an
    // end of 10 give 16.
    for (const auto& row : rows) {
        snmp_text.append_cstr(row.label);
        // The counters wrap at 2^32: the difference read as a signed number.
        snmp_text.append(grouped(static_cast<int32_t>(row.end - row.start)));
    }
    snmp_text.append_cstr("\r\n");
}

// Adds to what out already holds, without a heading, the most frequent reason first.
void SendOperation::rejection_reasons_text(String& out)
{
    for (const auto& [reason, count] : by_count(rejection_reasons)) {
        out.append(reason);
        out.append_cstr(": ");
        out.append(grouped(count));
        out.append_cstr("\r\n");
    }
}

void SendOperation::failure_reasons_text(String& out)
{
    // With no tallied reason nothing is listed, not even the user aborts. This also covers a table
    // that failure_reason_count has dropped, so the set below does not meet a table without
    // buckets.
    if (failure_reasons.count == 0)
        return;
    // Set rather than added to, so building the listing twice does not double the count.
    if (message_aborts > 0)
        (void)failure_reasons.set(String::from_cstr("Aborted by user"), message_aborts);
    for (const auto& [text, count] : by_count(failure_reasons)) {
        out.append_format("%d: ", count);
        out.append(text);
        out.append_cstr("\r\n");
    }
}

void SendOperation::final_report_write(int flags)
{
    // The date and the elapsed time are fixed before the log is tested, so they are there for
    // other uses even when no log is written.
    completion_date.set_now();
    if (start_tick != -1)
        timing_ms = ticks_since(start_tick);
    if (!log.writes())
        return;

    String failures;
    // The failure listing goes to the log as a block of its own, ahead of the framed report, and
    // is left out with its heading when empty.
    failure_reasons_text(failures);
    if (failures.length > 0) {
        failures.append_cstr("\r\n");
        log.end_line();
        log.write("\r\n---------------\r\nFAILURE SUMMARY\r\n---------------\r\n");
        log.write_string(failures);
    }

    String text = operation_summary_text();
    text.append_cstr("\r\n");
    text.append(timing_text());
    if (low_memory_releasing_get())
        text.append_cstr("Memory was exhausted during the operation.\r\n");
    end_with_empty_line(text);
    if (delivers_over_smtp()) {
        if (!(flags & REPORT_NO_PERFORMANCE)) {
            text.append(performance_statistics_text(true));
            end_with_empty_line(text);
        }
        if (!(flags & REPORT_NO_DNS))
            text.append(dns_statistics_text(true));
        // snmp_text is empty unless snmp_statistics_build found two usable snapshots.
        if (snmp_text.length > 0 && !(flags & REPORT_NO_SNMP)) {
            text.append_cstr("\r\nSNMP STATISTICS\r\n");
            text.append(snmp_text);
        }
    }

    // Wrapping and trimming come before the measuring, so that the frame fits the lines as they
    // will be printed.
    text.wrap(50);
    text.trim_left();
    text.trim_right();
    int widest = 0;
    // Runs one step past the last character so that the last line is measured too; the length test
    // comes first, so that position is not read. "\r" and "\n" each end a line, which merely adds
    // an empty one between them: "ab\r\ncdef" gives widths 2, 0 and 4, so widest is 4.
    for (int i = 0, start = 0; i <= text.length; ++i) {
        if (i == text.length || text.data[i] == '\r' || text.data[i] == '\n') {
            widest = std::max(widest, i - start);
            start = i + 1;
        }
    }
    text.bullet_lines();
    String stars;
    // The widths were taken before bullet_lines changed the text; the frame is made two characters
    // wider, so a widest line of 40 gives 42 stars.
    for (int i = 0; i < widest + 2; ++i)
        stars.append_cstr("*");
    String framed = stars;
    framed.append_cstr("\r\n");
    framed.append(text);
    framed.append_cstr("\r\n");
    framed.append(stars);
    framed.append_cstr("\r\n\r\n");
    log.write("\r\n");
    log.write_string(framed);
}

} // namespace ostrel
