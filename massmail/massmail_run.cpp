// The run sequence: start (the checks, the resolver, the throttle timing),
// the repetitions at the repeat interval, and one run around the main loop:
// the start time, the priorities, the restart after a discarded preview,
// the delayed retries, the host statistics log, the closing report, the
// Post-Send Script and the Post-Send Batch.

#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "core/runtime/kx_memory.h"
#include "core/streams/kx_stream.h"
#include "core/threads/kx_thread.h"
#include "message/kx_email.h"
#include "net/kx_unresolvable_hosts.h"
#include "system/time/kx_operation_report.h"
#include "system/time/kx_ticks.h"
#include "platform/time/pf_time.h"

#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Only space, tab, CR and LF count as blank, so a script or batch made of empty lines is treated
// as not set.
bool has_text(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return true;
    }
    return false;
}

} // namespace

// More threads get a longer step. The bounds are exclusive: 9 threads give 133, 10 give 175, 50
// give 250 and 125 give 333.
int throttle_wait_step_for(int threads)
{
    if (threads < 10)
        return 133;
    if (threads < 50)
        return 175;
    if (threads < 125)
        return 250;
    return 333;
}

// The running test comes first, so a second call leaves the state of the run in progress alone.
// The validation test comes after the resets, so a refused start has already cleared the previous
// outcome.
int SendOperation::start()
{
    if (running)
        return SEND_ALREADY_RUNNING;
    database_ms = 0;
    run_completed = false;
    snmp_text.clear();
    ConnectionWatch::outage.store(false);
    post_send_script_result = 0;
    resolver.set_servers(dns_servers);
    resolver.set_port(dns_port);
    resolver.timeout_ms = dns_timeout;
    if (!validated)
        return SEND_NOT_VALIDATED;
    throttle_wait_step = throttle_wait_step_for(threads);
    throttle_state_reset();
    running = true;
    const int result = run_repeated();
    running = false;
    throttle_state_reset();
    return result;
}

bool SendOperation::repeat_period_elapsed() const
{
    return static_cast<double>(ticks_since(repetition_tick)) >= repeat_interval * 60000.0;
}

// Repeats run() until a result, an abort or the limit ends the sequence. Each way out calls
// on_finished() once, just before returning, so a new exit must do the same.
int SendOperation::run_repeated()
{
    repetition = 0;
    aborted_between_repetitions = false;
    // Written as a negated comparison so that zero, a negative interval and NaN all lead to a
    // single run.
    if (!(repeat_interval > 0) || preview_file_path.length > 0 || test_mode) {
        const int result = run();
        on_finished();
        return result;
    }
    const double period_ms = repeat_interval * 60000.0;
    // Converting a double that does not fit in 32 bits is undefined, so the period is capped
    // first. The cap applies from about 71583 minutes.
    const uint32_t period = period_ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(period_ms);
    const auto between_aborted = [this]() {
        aborted_flag = true;
        aborted_between_repetitions = true;
        on_finished();
        return 1;
    };
    for (;;) {
        // Taken before the run, so its duration is part of the interval: with 10 minutes set, a
        // run of 4 is followed by a wait of 6, and a run of 12 by none.
        repetition_tick = tick_count();
        const int result = run();
        // Only results 0 and 3 allow another repetition; any other result goes straight back to
        // the caller.
        if (result != 0 && result != 3) {
            on_finished();
            return result;
        }
        if (close_database_between_repetitions)
            database_close();
        if (aborted_flag) {
            on_finished();
            return 1;
        }
        // Counts finished runs. With a limit of 3, the third run raises this to 3 and its result
        // is returned without a further wait.
        ++repetition;
        if (repetition >= repeat_limit) {
            on_finished();
            return result;
        }
        if (repeat_abort_check())
            return between_aborted();
        for (uint32_t elapsed = ticks_since(repetition_tick); elapsed < period;
             elapsed = ticks_since(repetition_tick)) {
            if (repeat_wait_progress(elapsed, period))
                return between_aborted();
            result_queue_drain();
            // Read after the drain, so an abort raised while the queued results are handled ends
            // the wait in this same pass.
            if (aborted_flag)
                return between_aborted();
            pf_sleep_ms(66);
        }
        // Needed besides the test in the loop: the flag can be raised during the last sleep, and
        // the loop has no passes at all when the run outlasted the period.
        if (aborted_flag)
            return between_aborted();
        unresolvable_hosts_clear();
        on_repetition_begins();
        if (abort_requested())
            return between_aborted();
    }
}

// Returns false only when the wait was aborted. A missing date or time, or preview mode, means
// there is nothing to wait for.
bool SendOperation::wait_until_reached()
{
    if (wait_until.date.is_invalid() || wait_until.time.is_invalid() || preview_mode)
        return true;
    // The clock is looked at once a second; meanwhile the front end is kept
    // alive and can abort the wait.
    for (;;) {
        if (DateTime(DateTime::now).compare(wait_until) >= 0)
            break;
        for (int i = 0; i < 10; ++i) {
            pump(100);
            if (aborted_flag || abort_requested()) {
                aborted_flag = true;
                break;
            }
            pf_sleep_ms(100);
        }
        // The break above leaves only the inner loop; the flag carries the abort out of the outer
        // one.
        if (aborted_flag)
            break;
    }
    wait_until = DateTime();
    return !aborted_flag;
}

int SendOperation::run()
{
    // The sources present at the start are counted so that whatever a pass appends can be cut off
    // again, before a restart and on every return. Without this the next repetition would begin
    // with the additions still in the list.
    const int source_count = sources.count;
    const auto sources_cut = [this, source_count]() {
        if (sources.count > source_count)
            (void)sources.truncate(source_count);
    };
    if (!wait_until_reached()) {
        sources_cut();
        return 1;
    }
    // 3 stands for leaving the priority alone, and is also the value put back after the run,
    // thread first and then process.
    if (process_priority != 3)
        (void)process_priority_set(process_priority);
    if (thread_priority != 3)
        (void)thread_priority_set(thread_priority);
    // The header is built before the loop, so it describes the operation as it stood when the run
    // began, although it is written at the end.
    String host_header;
    const bool host_log = host_stats_path.length > 0 && preview_file_path.length == 0;
    if (host_log) {
        MemoryStream header;
        (void)operation_header_w(u"Send Operation\r\n", header, 0);
        host_header = header.data;
    }
    // The last condition follows run_repeated(), where test mode switches repetition off: an
    // interval of 5 skips the snapshot, but the same interval in test mode takes it.
    if (operation_type == 1 && preview_file_path.length == 0 && !simulation && (!(repeat_interval > 0) || test_mode))
        (void)snmp_snapshot_take(snmp_start);
    out_of_memory_advice_set("Reduce the number of threads.");

    int result;
    // A second pass happens only for result 13. Results 4 and 17 also mark the run as stopped, and
    // everything else simply leaves the loop.
    for (;;) {
        result = main_loop();
        ConnectionWatch::outage.store(false);
        // The workers must end before the queue is emptied; one still running could add an entry
        // that would show up in the next pass.
        workers_finish();
        result_queue_clear();
        if (result == 4 || result == 17) {
            run_stopped = true;
            break;
        }
        if (result != 13)
            break;
        // The preview was discarded: the run starts again without it, and
        // without the addresses the first pass added to the exclusions.
        sources_cut();
        recipient_sources_rewind();
        preview_mode = false;
        emails_clear();
        // The keys are copied out first, because removing an entry while following the list would
        // cut the links being walked. Entries with a nonzero value stay excluded.
        std::vector<String> added;
        for (auto* b = exclusions.oldest; b; b = b->next)
            if (!b->value)
                added.push_back(b->key);
        for (const String& key : added)
            (void)exclusions.remove_key(key);
    }
    out_of_memory_advice_default();
    // Any result other than 1 counts as completed, including the stopped results 4 and 17.
    if (result != 1)
        run_completed = true;
    delayed_retry_phase();
    (void)status_text("Recording stats...");
    progress_set(100, 100);
    if (host_log)
        host_stats_log_write(host_header);
    if (thread_priority != 3)
        (void)thread_priority_set(3);
    if (process_priority != 3)
        (void)process_priority_set(3);
    (void)success_log.close();
    (void)failure_log.close();
    (void)rejection_log.close();
    {
        CriticalSectionGuard guard(sending_lock);
        (void)sending_log.close();
    }
    (void)preview_file.close();

    if (preview_file_path.length == 0) {
        if (!preview_mode)
            snmp_statistics_build();
        log.reopen_after_truncation();
        // Five results rule the script out. An aborted run still gets it if something was sent: an
        // abort after 3 successes runs the script, an abort after none does not.
        if (has_text(post_send_script) && result != 4 && result != 5 && result != 10 && result != 12 &&
            result != 17 && (!aborted_flag || message_successes > 0)) {
            (void)status_text("Running Post-Send Script...");
            log.end_line();
            log.write("Running Post-Send Script...\r\n");
            log.open_append();
            // The clock is read once, so -Now- and -EndDate- hold the same moment.
            Var now;
            now.set_datetime(DateTime(DateTime::now));
            variable_set("-Now-", now);
            variable_set("-DNSStats-", Var(dns_statistics_text(false)));
            variable_set("-OperationSummary-", Var(operation_summary_text()));
            Var started;
            started.set_datetime(start_date);
            variable_set("-StartDate-", started);
            variable_set("-EndDate-", now);
            variable_set("-MessageSuccesses-", Var(message_successes));
            variable_set("-MessageFailures-", Var(message_failures));
            variable_set("-MessageAbortions-", Var(message_aborts));
            variable_set("-RecipientSuccesses-", Var(recipient_successes));
            variable_set("-RecipientFailures-", Var(recipient_failures));
            variable_set("-RejectionCount-", Var(rejected));
            variable_set("-SNMPStats-", Var(snmp_text));
            variable_set("-RecipientBlank-", Var(blank));
            variable_set("-RecipientIllegal-", Var(illegal));
            variable_set("-TotalTracked-", Var(tracked));
            variable_set("-RecipientRemoved-", Var(removed));
            String performance = timing_text();
            performance.append(performance_statistics_text(false));
            variable_set("-PerformanceStats-", Var(performance));
            // The merge works on a copy, so the stored script keeps its text for a later
            // repetition.
            String script = post_send_script;
            post_send_script_result = merge_part(14, script, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
        }
        if (!preview_mode)
            final_report_write(0);
        // The messages let go of their cached image files before the cache itself is destroyed.
        for (auto& m : messages)
            for (ListNode* n = m->embedded_images.head; n; n = n->next)
                List<EmbeddedImage>::payload_of(n)->cached_file.reset();
        image_cache.destroy();
    }
    sources_cut();
    unresolvable_hosts_purge();
    // Unlike the script, the batch does not depend on the result code, and failures are enough: an
    // aborted run with no successes and 2 failures runs the batch but not the script.
    if (has_text(post_send_batch) && !nothing_qualified && preview_file_path.length == 0 &&
        (message_successes > 0 || message_failures > 0))
        batch_run(post_send_batch, post_send_batch_flag, "Post-Send");
    return result;
}

} // namespace ostrel
