// The bookkeeping of a run's recipients: every rejected recipient counted,
// logged, tallied by reason, written to the rejection file and counted
// against its domain; the failure texts tallied (within a bound); the
// domains' statistics and their log.

#include "massmail/massmail_containers.h"
#include "massmail/massmail_send_operation.h"

#include "core/text/kx_codepage.h"
#include "files/paths/kx_narrow_path.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"

#include <cstdarg>
#include <utility>

namespace ostrel {

using namespace kx;

namespace {

// Records what goes wrong with recipients during a send run and turns the domain tallies into a
// text file. Rejections enter through rejection_record, directly or by way of rejection_printf,
// and fan out from there to the log, the rejection file, the reason table and the domain table.
// The two reason tables take entries only while they have buckets, whereas the exclusion and
// domain tables are set up on first use. host_stats_log_write sorts and writes the domain table as
// UTF-16, using the helpers here to widen 8-bit text.
const char* rejections_text(const String& s) { return s.data ? s.data : ""; }

// UTF-16 text of an 8-bit one in the ANSI code page, appended.
void rejections_append_ansi(String& out_w, const String& text)
{
    String wide;
    (void)string_to_wide(text, wide, 0);
    out_w.append(wide);
}

void rejections_append_ascii(String& out_w, const char* text)
{
    String t = String::from_cstr(text);
    rejections_append_ansi(out_w, t);
}

} // namespace

void SendOperation::rejection_record(const String& recipient, const char* reason)
{
    ++rejected;
    const char* text = reason ? reason : "";
    if (log.writes()) {
        log.write(text);
        log.end_line();
        if (log_recipient_data)
            log.write("\r\n");
    }
    // The log above has the full reason; from here on a shortened form serves, so that
    // embedded-file errors with differing details share one entry in the tally.
    String used = String::from_cstr(text);
    if (used.starts_with_cstr("ERROR IN HTML EMBEDDED FILES"))
        used = String::from_cstr("ERROR IN HTML EMBEDDED FILES");
    if (rejection_log.is_open()) {
        String line;
        DateTime(DateTime::now).format(line, "yy/mm/dd hh:ii:ss ");
        line.append(recipient);
        line.append_cstr(": ");
        line.append(used);
        line.append_cstr("\r\n");
        if (rejection_log.end_line())
            (void)rejection_log.write(line.data, line.length);
    }
    rejection_reason_count(rejections_text(used));
    // Only the exact text counts here. operation_summary_text adds this counter to the blank ones
    // to tell whether the wrong recipient column was chosen.
    if (used.equals_cstr("ILLEGAL ADDRESS"))
        ++illegal;
    if (host_stats_on()) {
        // A local string is needed because host_stats_count lower-cases the domain in place.
        String domain = email_address_domain(recipient);
        (void)host_stats_count(domain, HOST_REJECTIONS);
    }
    // Called last, so the counters and tallies already include this recipient.
    on_rejection();
}

void SendOperation::rejection_printf(const String& recipient, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String reason;
    reason.vformat(format, args);
    va_end(args);
    rejection_record(recipient, rejections_text(reason));
}

// Does nothing while the table has no buckets. Reasons that begin with "INDEX" are counted under
// that one word, whatever follows it.
void SendOperation::rejection_reason_count(const char* reason)
{
    if (rejection_reasons.buckets.count < 1)
        return;
    String key = String::from_cstr(reason ? reason : "");
    if (key.starts_with_cstr("INDEX"))
        key = String::from_cstr("INDEX");
    if (auto* b = rejection_reasons.find_or_insert(key))
        ++b->value;
}

// Takes the text by value because it is cut down to a key. For example, ">SMTP Error 550: No such
// user." loses its ">" and everything from the colon on, and is counted as "SMTP Error 550";
// "Timed out." becomes "Timed out".
void SendOperation::failure_reason_count(String text)
{
    if (failure_reasons.buckets.count < 1)
        return;
    text.trim_left();
    text.trim_right();
    if (text.length == 0)
        return;
    (void)text.strip_first_char('>');
    if (text.starts_with_cstr("SMTP Error ")) {
        const int colon = text.find_char(':', 0);
        if (colon >= 0) {
            String numbered;
            numbered.set(text.data, colon);
            text = std::move(numbered);
        }
    }
    (void)text.strip_last_char('.');
    // Grows with each counted text, including one that is already in the table.
    failure_reason_bytes += text.length;
    if (failure_reason_bytes > FAILURE_TALLY_LIMIT) {
        // Past the limit the whole tally is dropped along with its buckets, so the check at the
        // top ends later calls at once and failure_reasons_text has nothing to list.
        failure_reasons.clear();
        failure_reasons.buckets.reset(0);
        return;
    }
    if (auto* b = failure_reasons.find_or_insert(text))
        ++b->value;
}

// The table is used as a set: the stored value is false for each address, and adding an address
// again leaves one entry.
void SendOperation::exclusion_add(const String& address)
{
    if (exclusions.buckets.count < 1)
        exclusions.init(32);
    (void)exclusions.set(address, false);
    (void)rebalance(exclusions, 2.5);
}

HostStats* SendOperation::host_stats_find(String& domain)
{
    if (domain.length < 1)
        return nullptr;
    // Changes the caller's string, and makes "Example.COM" and "example.com" share one record.
    domain.to_lower_ascii();
    if (host_stats.buckets.count < 1)
        host_stats.init(63);
    auto* bucket = host_stats.find_or_insert(domain);
    if (!bucket)
        return nullptr;
    (void)rebalance(host_stats, 2.5);
    // The rebuild moves chains, not buckets: the record stays where it is.
    return &bucket->value;
}

HostStats* SendOperation::host_stats_count(String& domain, int index)
{
    // Keeps the index within the three-element array below.
    if (index < HOST_REJECTIONS || index > HOST_FAILURES)
        return nullptr;
    HostStats* stats = host_stats_find(domain);
    if (!stats)
        return nullptr;
    // The order must match HOST_REJECTIONS, HOST_SUCCESSES and HOST_FAILURES (0, 1, 2).
    int32_t* const counters[] = {&stats->rejections, &stats->successes, &stats->failures};
    ++*counters[index];
    return stats;
}

void SendOperation::host_stats_log_write(const String& header_w)
{
    File file;
    const int code = file.open(rejections_text(host_stats_path), FILE_CREATE_ALWAYS);
    if (code != 0) {
        log.write("\r\nFailed to create the host statistics log: ");
        log.write(file_error_text(code));
        log.write("\r\n\r\n");
        return;
    }
    String out;
    // The byte order mark of little-endian UTF-16. Everything appended after it must be wide text,
    // so header_w has to arrive as UTF-16 already.
    out.append_bytes("\xFF\xFE", 2);
    out.append(header_w);
    rejections_append_ascii(out, "Project: ");
    String project_w;
    (void)path_to_wide(project_name_text, project_w, 0);
    out.append(project_w);
    rejections_append_ascii(out, "\r\n\r\n");
    // Sorting rearranges the chain that the loop below follows from oldest to next.
    host_stats.sort_by_key();
    for (auto* b = host_stats.oldest; b; b = b->next) {
        rejections_append_ansi(out, b->key);
        // An internationalized domain is followed by its Unicode form in brackets; if the
        // conversion fails or yields nothing, the encoded name stands alone.
        if (b->key.starts_with_cstr_i("xn--")) {
            String unicode_w;
            if (idn_to_unicode(rejections_text(b->key), unicode_w) && unicode_w.length > 0) {
                rejections_append_ascii(out, " (");
                out.append(unicode_w);
                rejections_append_ascii(out, ")");
            }
        }
        String counts;
        counts.format("\r\nSuccesses: %d\r\nRejections: %d\r\nFailures: %d\r\n", b->value.successes,
                      b->value.rejections, b->value.failures);
        rejections_append_ansi(out, counts);
        HashTable<int, String>& reasons = b->value.failure_texts;
        reasons.sort_by_count();
        for (auto* r = reasons.oldest; r; r = r->next) {
            String line;
            line.format("%d: ", r->value);
            line.append(r->key);
            line.append_cstr("\r\n");
            rejections_append_ansi(out, line);
        }
        rejections_append_ascii(out, "\r\n");
    }
    const bool written = file.write(out.data, out.length);
    // close comes first in the condition so that the file is closed even when the write failed; a
    // failure of either is logged.
    if (!file.close() || !written) {
        log.write("\r\nFailed to create the host statistics log: ");
        log.write(file_error_text(7));
        log.write("\r\n\r\n");
    }
}

} // namespace ostrel
