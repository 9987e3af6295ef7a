// The main loop: one pass of a mailing. It resets the run, opens the log
// (or the recipient preview file) with the parameter dump, prepares the
// interpreter and runs the Pre-Send Batch and Script, opens the recipient
// source (ready-made files, recipient files and lists, or a database
// query), loads the exclusions and suppressions, primes the universal
// domain throttle, opens the result files, then takes one recipient after
// another until they are exhausted or the run must end, and turns what
// happened into the run's result code.

#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"
#include "massmail/massmail_workers.h"

#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_folder_tree.h"
#include "message/kx_email.h"
#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_memory.h"
#include "qmerge/database/kx_database.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// An empty text counts as blank too. Scripts and file paths are tested with this, so one that
// consists of line breaks and tabs is treated as not given.
bool blank_text(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return false;
    }
    return true;
}

bool folder_there(const String& path) { return folder_exists(cstr(path)); }

// The folder and its missing parents, each made 0700 (the archive holds
// every message sent).
bool folder_make_all(const String& path)
{
    // pf_make_folders wants a text it can write to, so it gets a copy and the caller's path stays
    // intact.
    std::string p = cstr(path);
    return pf_make_folders(p.data());
}

// A first size for a hash table that grows more slowly than the list: 10000 recipients with the
// exponent 0.90 give 3981, with 0.76 they give 1096. The result is kept between low and high, and
// an unknown count (-1) or 0 gives the fallback.
int table_size(int32_t n, double exponent, int low, int high, int fallback)
{
    if (n <= 0)
        return fallback;
    // The limits are compared while the value is still a double, so a huge one is not converted to
    // an int it does not fit.
    const double x = std::pow(static_cast<double>(n), exponent);
    if (x < low)
        return low;
    if (x > high)
        return high;
    return static_cast<int>(x);
}

// Called right before a script or statement is merged, so "-Now-" is the time of that merge and
// not the start of the run.
void now_set(SendOperation& op)
{
    Var now;
    now.set_datetime(DateTime(DateTime::now));
    op.variable_set("-Now-", now);
}

} // namespace

// Our lists of the large providers' mail domains and exchanger host names.
const std::vector<UdtProviderGroup>& udt_provider_groups_default()
{
    // Built at the first call and shared by reference afterwards. The order of the groups carries
    // meaning: udt_prime applies its limits by position, to the first, the second, and the third
    // to fifth entry, so a group put in between would shift them.
    static const std::vector<UdtProviderGroup> groups = {
        // Microsoft's consumer mail.
        {{"hotmail.com", "outlook.com"},
         {"hotmail-com.olc.protection.outlook.com", "outlook-com.olc.protection.outlook.com", "mx1.hotmail.com",
          "mx2.hotmail.com", "mx3.hotmail.com", "mx4.hotmail.com", "mx1.outlook.com", "mx2.outlook.com",
          "mx3.outlook.com", "mx4.outlook.com", "eur.olc.protection.outlook.com", "nam.olc.protection.outlook.com",
          "apc.olc.protection.outlook.com", "olc.protection.outlook.com"}},
        // Google, whose exchangers end with udt_host_suffixes[0].
        {{"gmail.com", "googlemail.com", "google.com", "gmail.co.uk", "gmail.de", "gmail.fr"},
         {"gmail-smtp-in.l.google.com", "alt1.gmail-smtp-in.l.google.com", "alt2.gmail-smtp-in.l.google.com",
          "alt3.gmail-smtp-in.l.google.com", "alt4.gmail-smtp-in.l.google.com", "aspmx.l.google.com",
          "alt1.aspmx.l.google.com", "alt2.aspmx.l.google.com", "smtp.google.com"}},
        // Yahoo's main domains, with AOL's.
        {{"yahoo.com", "ymail.com", "rocketmail.com", "yahoo.ca", "yahoo.com.mx", "yahoo.com.br", "yahoo.com.ar",
          "aol.com", "aim.com", "verizon.net"},
         {"mta5.am0.yahoodns.net", "mta6.am0.yahoodns.net", "mta7.am0.yahoodns.net", "mx-aol.mail.gm0.yahoodns.net"}},
        // Yahoo's European domains.
        {{"yahoo.co.uk", "yahoo.fr", "yahoo.de", "yahoo.it", "yahoo.es", "yahoo.ie", "yahoo.se", "yahoo.gr"},
         {"mx-eu.mail.am0.yahoodns.net"}},
        // Yahoo's Asia-Pacific domains.
        {{"yahoo.com.au", "yahoo.co.in", "yahoo.com.sg", "yahoo.com.hk"}, {"mx-apac.mail.gm0.yahoodns.net"}},
        // GMX, WEB.DE and mail.com.
        {{"gmx.net", "gmx.de", "gmx.com", "gmx.at", "gmx.ch", "gmx.us", "gmx.co.uk", "gmx.fr", "web.de", "mail.com",
          "email.com", "usa.com"},
         {"mx00.gmx.net", "mx01.gmx.net", "mx00.emig.gmx.net", "mx01.emig.gmx.net"}},
    };
    return groups;
}

// Learns which domains, hosts and addresses belong to one provider, so that they share one
// throttle. It starts a resolver for each provider, waits for them in turns, and enters the
// results of a finished one into udt_domains and udt_addresses. It returns 1 if the run was
// aborted meanwhile, else 0.
int SendOperation::udt_prime()
{
    (void)status_text("Priming the Universal Domain Throttle...");
    std::vector<ProviderResolver*> pending;
    std::vector<int32_t> provider_ids;
    for (const UdtProviderGroup& g : udt_providers) {
        ProviderResolver* r = ProviderResolver::create_lists(*this, g.domains, g.hosts);
        // An id is entered even when no resolver could be made, so that provider_ids has one entry
        // per provider and the positions used for the limits below still fit.
        provider_ids.push_back(r ? r->group_id : udt_next_id - 1);
        if (r)
            pending.push_back(r);
    }
    {
        // The tables are set up before the loop below enters the first result, and under the lock
        // that guards their other uses here.
        CriticalSectionGuard guard(udt_lock);
        if (provider_ids.size() > 1)
            udt_group_ids[UDT_GROUP_SECOND_PROVIDER] = provider_ids[1];
        udt_domains.init(table_size(recipient_count, 0.90, 50, 12000, 5000));
        udt_addresses.init(table_size(recipient_count, 0.76, 50, 7500, 2000));
        for (int position : {UDT_GROUP_FILTER_A, UDT_GROUP_FILTER_B}) {
            udt_group_ids[position] = udt_next_id++;
            (void)udt_throttle_get(udt_group_ids[position]);
        }
        // Set after the two filter groups have taken their ids, so ordinary groups begin with the
        // next free one.
        udt_group_ids[UDT_GROUP_FIRST_ORDINARY] = udt_next_id;
    }
    while (!pending.empty()) {
        pump(200);
        // On an abort the resolvers still pending are released here; the finished ones were
        // released when their results were taken.
        if (abort_requested()) {
            abort_request();
            for (ProviderResolver* r : pending)
                r->release();
            return 1;
        }
        // The index moves on only past an unfinished resolver. After an erase the next one has
        // slipped into the same place, and a step would skip it.
        for (size_t i = 0; i < pending.size();) {
            ProviderResolver* r = pending[i];
            // finished is atomic, and the resolver's lists are not read until it is set, so the
            // loop does not look at lists that are still being filled.
            if (!r->finished.load()) {
                ++i;
                continue;
            }
            CriticalSectionGuard guard(udt_lock);
            (void)udt_throttle_get(r->group_id);
            for (int d = 0; d < r->domains.count; ++d) {
                String name = *r->domains.at(d);
                (void)name.to_lower_ascii();
                // A name already entered keeps its group, so a host that turns up at two providers
                // belongs to the one whose resolver was handled first.
                if (!udt_domains.find_value(name))
                    (void)udt_domains.set(name, r->group_id);
            }
            // Exchanger hosts go into the same table as the mail domains, so a lookup by either
            // name leads to the provider's group.
            for (auto* b = r->hosts.first_bucket(); b; b = b->next)
                if (!udt_domains.find_value(b->key))
                    (void)udt_domains.set(b->key, r->group_id);
            // The array must have its full size beforehand, because to_array fills the memory it
            // is given.
            std::vector<IP_Address> found(static_cast<size_t>(r->addresses.count));
            r->addresses.to_array(found.data());
            for (const IP_Address& a : found) {
                const uint32_t v = a.to_value();
                const String key =
                    String::from_format("%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
                if (!udt_addresses.find_value(key))
                    (void)udt_addresses.set(key, r->group_id);
            }
            r->release();
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // The limits of the first three providers (the third's three groups).
    const auto limit = [this](int32_t group, int pair) {
        // A provider without a limit keeps its throttle as it was made.
        if (group < 0 || provider_limit_unset(pair))
            return;
        CriticalSectionGuard guard(udt_lock);
        // The span is handed over unchanged, so it has to be in milliseconds; the per-server
        // throttle in main_loop converts from seconds for the same call.
        if (DomainThrottle* t = udt_throttle_get(group))
            t->set_per_span(provider_limits[pair][0], static_cast<uint32_t>(provider_limits[pair][1]));
    };
    // Pair 0 goes to the first entry, pair 1 to the second, and pair 2 to each of the entries 2 to
    // 4. A list with fewer than five providers cannot be matched this way and gets no limits.
    if (provider_ids.size() >= 5) {
        limit(provider_ids[0], 0);
        limit(provider_ids[1], 1);
        for (size_t i = 2; i < 5; ++i)
            limit(provider_ids[i], 2);
    }
    return 0;
}

// Runs one pass and returns its result: 0 done, 1 aborted, 2 a folder for ready-made emails is
// missing, 3 nobody qualified, 4 database trouble, 5 a merge or building error, 7 or 13 ended from
// the preview, 10 and 12 stopped by the script or SELECT, 11 the preview file, 15 exclusions or
// suppressions, 17 and 18 other terminal states. The numbered steps depend on their order: the
// variables precede the merges, and the recipient source is open before the first message is
// built.
int SendOperation::main_loop()
{
    // 1
    start_date = DateTime(DateTime::now);
    start_tick = static_cast<int32_t>(tick_count());
    recipients_processed = 0;
    rejected = 0;
    illegal = 0;
    blank = 0;
    message_successes = 0;
    message_failures = 0;
    recipient_failures = 0;
    removed = 0;
    tracked = 0;
    // -1 means "not known", as opposed to 0, which is a count; table_size and the log messages
    // treat it so.
    recipient_count = -1;
    log.error_reset();
    // With no starting recipient given, the starting point counts as reached before the first one
    // is read.
    begin_reached = begin_with_recipient.length == 0;
    aborted_flag = false;
    run_stopped = false;
    nothing_qualified = false;
    terminal_status = 0;
    recipient_number = 0;
    cell_addresses.clear();
    new_row = false;
    rows_fetched = 0;
    built_count = 0;
    job_counter = 0;
    prepared_file_index = 0;
    prepared_files.clear();
    rejection_reasons.init(32);
    failure_reasons.init(32);
    recipient_sources_rewind();
    preview_limit_reached = false;
    // A count would read the whole source once before the real pass, so a run that merely writes
    // the recipient preview file goes without it.
    if (preview_file_path.length > 0)
        count_first = false;
    pulse.count = 0;
    // The throttle objects and their limits stay for the next pass; the counts of the last one and
    // its users are cleared.
    for (DomainThrottle& t : domain_throttles) {
        t.count = 0;
        t.users.store(0);
    }
    {
        CriticalSectionGuard guard(domain_throttle_lock);
        domain_throttle_cache.clear();
    }
    smtp_throttles.clear();
    for (int i = 0; i < smtp_servers.count; ++i) {
        const SMTP_Server& s = *smtp_servers.at(i);
        // The server record's two spare words carry its throttle: count
        // and seconds.
        if (static_cast<int32_t>(s.spare_a) > 0 && static_cast<int32_t>(s.spare_b) > 0) {
            bool added = false;
            // Throttles are found by account key, so two server records with the same key share
            // one throttle and therefore one quota; the later record's limits apply.
            ThrottleTS* t = smtp_throttles.find_or_add(s.account_key(), added);
            // The record holds seconds and set_per_span takes milliseconds, so 30 becomes 30000.
            t->set_per_span(static_cast<int32_t>(s.spare_a), s.spare_b * 1000u);
        }
    }
    if (host_stats_on())
        host_stats.init(63);
    pump(0);

    // 2
    if (preview_file_path.length > 0) {
        (void)preview_file.close();
        // An existing preview file is replaced. open returns 0 on success, so any other value ends
        // the run before a recipient has been read.
        if (preview_file.open(cstr(preview_file_path), FILE_CREATE_ALWAYS | FILE_NO_READ | FILE_NO_LINKS) != 0) {
            log.error_printf_part(58, "Failed to open the recipient preview file: %s\r\n\r\n%s", cstr(preview_file_path),
                                  cstr(preview_file.error_text));
            return 11;
        }
        static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
        if (!preview_file.write(bom, 3)) {
            log.error_printf_part(58, "Failed to write to the recipient preview file: %s\r\n\r\n%s",
                                  cstr(preview_file_path), cstr(file_system_error_text()));
            return 11;
        }
    } else {
        // A repeated pass continues the log of the pass before it; otherwise a new log is begun
        // unless appending was asked for.
        if (repetition > 0 || log_append)
            log.open_append();
        else
            (void)log.create();
        log_banner_write();
    }

    // 3
    if (log.writes()) {
        // parameters_log runs whenever the log is written; the heading and the full dump around it
        // depend on the option.
        if (log_parameters)
            log.write("\r\n----- Operation Parameters ------\r\n");
        parameters_log();
        if (log_parameters) {
            parameters_dump();
            log.write("\r\n\r\n");
        }
    }

    // 4
    if (database_source && store_sent_date && database_main().cursor_type == 0 && database_main().connection &&
        database_main().is_sql_server())
        log.write("WARNING!  If SQL Server reports a \"Connection is busy with results for another hstmt\" error, go "
                  "to the Database/Setup branch and change Cursor Type to \"Dynamic\".\r\n\r\n");

    // 5
    if (abort_requested())
        return 1;
    pump(0);
    // Opened before the variables are set and the scripts run, so a failed connection ends the run
    // before the Pre-Send Batch has had any effect.
    if (database_source) {
        if (!database_open())
            return 4;
        database_is_sql_server = database_main().is_sql_server();
    }
    // Merged texts read the recipient's row's columns by name.
    database_used = database_source;
    if (!no_constants)
        constants_define();
    // Walks from the oldest entry on, so the variables are set in the order in which they were
    // added.
    for (auto* b = custom_variables.oldest; b; b = b->next)
        variable_set(cstr(b->key), b->value);
    variable_set("OperationType", Var(static_cast<int>(operation_type)));
    // This type ends here: the start is announced through on_send_start, and no batch, script or
    // recipient source is touched. A true result from on_send_start means that the run is to stop.
    if (operation_type == 6) {
        if (on_send_start(0)) {
            abort_request();
            return 1;
        }
        return 0;
    }

    // 6
    batch_run(pre_send_batch, pre_send_batch_flag, "Pre-Send");

    // 7
    message_number = 1;
    copy_counter = 0;

    // 8
    if (!blank_text(pre_send_script)) {
        log.end_line();
        log.write("Running Pre-Send Script...\r\n");
        // The script gets the message texts as they were entered, before any recipient's data is
        // merged into them.
        variable_set("-Body-", Var(text_body));
        variable_set("-HTMLBody-", Var(html_body));
        now_set(*this);
        variable_set("-Subject-", Var(subject));
        variable_set("-From-", Var(from));
        variable_set("-Sender-", Var(sender));
        // No recipient has been read yet, so a key left from an earlier pass must not be visible
        // to the script.
        row_key = Var();
        row_key_copy = Var();
        // The merge works on a copy, so pre_send_script is still there in its original form for
        // the next pass.
        String script = pre_send_script;
        const int r = merge_part(13, script, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
        // Results 2 and 5 end the run with 10, a deliberate stop; the other nonzero ones are
        // errors in the script and give 5. Only for 2 is a reason written here.
        if (r == 2) {
            log.write("The [[disregard]] statement was encountered in the Pre-Send Script.  The entire send "
                      "operation will be aborted.\r\n");
            return 10;
        }
        if (r == 5)
            return 10;
        if (r != 0)
            return 5;
    }

    // 9
    if (archive_dir.length > 0 && !folder_there(archive_dir) && !folder_make_all(archive_dir))
        log.printf("Failed to create the archive directory \"%s\": %s\r\n\r\n", cstr(archive_dir),
                   cstr(file_system_error_text()));

    // 10
    Database& db = database_main();
    // The source is chosen by precedence: a folder of ready-made emails comes first, then
    // recipient files and lists, and the database if it is the source and no such folder is set.
    if (prepared_folder.length > 0) {
        if (!folder_there(prepared_folder)) {
            log.printf("The preprepared email directory \"%s\" does not exist.\r\n", cstr(prepared_folder));
            return 2;
        }
        // The target folders are checked now, and only if copying is on, so that a missing one is
        // noticed before the first email goes out and not after it.
        if (copy_successes && !folder_there(success_folder)) {
            log.printf("The preprepared email success directory \"%s\" does not exist.\r\n", cstr(success_folder));
            return 2;
        }
        if (copy_failures && !folder_there(failure_folder)) {
            log.printf("The preprepared email failure directory \"%s\" does not exist.\r\n", cstr(failure_folder));
            return 2;
        }
        (void)folder_files(cstr(prepared_folder), prepared_files, 0);
        recipient_count = prepared_files.count;
        log.printf("Send Prepared: detected %d files\r\n", recipient_count);
        prepared_file_index = 0;
    } else if (!database_source) {
        recipient_files_add(recipient_file_names);
        recipient_count = -1;
        // Counting runs through the sources exactly as the sending does, with recipient_next, and
        // everything it moved has to be put back afterwards: the sources are rewound and the
        // pending recipients cleared, or the pass would start at the end.
        if (count_first) {
            counting_begins();
            recipient_count = 0;
            counting = true;
            uint32_t last = tick_count();
            String address, address_w;
            // With a simple merge text a line without an address counts as a recipient too.
            const bool every = !blank_text(simple_merge);
            while (recipient_next(address, address_w, nullptr)) {
                if (every || address.length > 0 || address_w.length > 0)
                    ++recipient_count;
                // Progress is reported at most every 200 ms, so a long list is not slowed down by
                // the display. A true answer from counting_progress is the wish to stop.
                if (ticks_since(last) >= 200) {
                    last = tick_count();
                    if (counting_progress(recipient_count)) {
                        abort_request();
                        counting = false;
                        return 1;
                    }
                }
            }
            const String count = String::from_int64_grouped(recipient_count);
            log.printf("Counted %s recipients.\r\n\r\n", cstr(count));
            counting_done(recipient_count);
            recipient_sources_rewind();
            pending_recipients.clear();
            counting = false;
        }
    } else {
        String where;
        // The WHERE clause applies to the table query alone; a custom SELECT brings its own. It is
        // merged in a local copy, so its placeholders survive for another pass.
        if (custom_select.is_blank() && !where_clause.is_blank()) {
            where = where_clause;
            now_set(*this);
            if (merge_part(59, where, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE) != 0)
                return 5;
        }
        if (status_query())
            return 1;
        // Kept because the query may have to be run twice; the second run must start from the same
        // table name as the first.
        const String table_kept = database_table_name;
        row_key = Var();
        row_key_copy = Var();
        const uint32_t began = tick_count();
        String statement;
        bool ok;
        // Holds statement and where by reference, so it runs the text as merged by then, and the
        // same call repeats the query after a count.
        const auto query = [&]() {
            if (custom_select.is_blank()) {
                db.extra_condition = where;
                return db.bulk_load_all(database_table, Database::IndexValues());
            }
            return db.bulk_execute(statement) && db.bulk_bind_results(nullptr);
        };
        if (custom_select.is_blank()) {
            ok = query();
        } else {
            statement = custom_select;
            now_set(*this);
            // Result 2 or 5 means that the statement stopped the run and gives 12; other failures
            // of the merge give 5. From status_query on, each way out calls query_done_check
            // first.
            const int r = merge_part(62, statement, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
            if (r == 2) {
                log.write("The [[disregard]] statement was encountered in the Custom SELECT Statement.  The entire "
                          "send operation will be aborted.\r\n");
                (void)query_done_check();
                return 12;
            }
            if (r == 5) {
                (void)query_done_check();
                return 12;
            }
            if (r != 0) {
                (void)query_done_check();
                return 5;
            }
            ok = query();
        }
        if (ok) {
            const int64_t rows = db.row_count();
            // A row count of 0 or less is taken as unknown, not as an empty result. A count above
            // the int32 range is capped at INT32_MAX.
            recipient_count = rows > 0 ? static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX)) : -1;
            db.error_text.clear();
            if (recipient_count < 0 && count_first) {
                counting_begins();
                recipient_count = 0;
                uint32_t last = tick_count();
                // Counting has to fetch the rows, which uses up the result set. That is why the
                // query is ended and run once more below, to stand before the first row again.
                while (db.bulk_load_row()) {
                    ++recipient_count;
                    if (ticks_since(last) > 250) {
                        last = tick_count();
                        if (counting_progress(recipient_count)) {
                            abort_request();
                            (void)query_done_check();
                            return 1;
                        }
                    }
                }
                // The front end is told the true count, even 0, while recipient_count goes back to
                // -1 so that the later steps treat it as unknown.
                const int counted = recipient_count;
                if (recipient_count == 0)
                    recipient_count = -1;
                counting_done(counted);
                database_table_name = table_kept;
                db.bulk_end();
                ok = query();
            }
        }
        // Covers the merge of the statement, the query, a counting run and the repeated query.
        database_ms += static_cast<int32_t>(ticks_since(began));
        String executed = String::from_cstr(db.last_statement_text());
        (void)executed.trim_left();
        (void)executed.trim_right();
        last_statement = executed;
        // Written before the outcome is tested, so a statement that failed can be read in the log
        // next to its error.
        log.write("Executing database SELECT statement:\r\n");
        log.write_string(executed);
        log.write("\r\n\r\n");
        if (query_done_check())
            return 1;
        if (!ok) {
            database_error_report("", &db);
            return 4;
        }
        log.write("Database query successful.");
        log.printf("  Database type: %s %s\r\n", cstr(db.dbms_name_get()), cstr(db.dbms_version_get()));
        if (recipient_count > 0)
            log.printf("%d records returned.\r\n", recipient_count);
        log.write("Columns in result set: ");
        // Columns are numbered from 1, and a null name marks the end.
        for (int c = 1; const String* name = db.bulk_column_name(c); ++c) {
            if (c > 1)
                log.write(", ");
            log.write_string(*name);
        }
        log.write("\r\n");
        const auto has = [&db](const String& column) { return db.bulk_get_column_index(column) > 0; };
        // The columns named in the settings are checked against the result set before the first
        // message is built. The recipient column is required, the others matter only if they are
        // set or followups are on.
        if (!has(recipient_column)) {
            log.error_printf_part(20, "The Recipient Column \"%s\" does not appear in the database result set.",
                                  cstr(recipient_column));
            return 4;
        }
        if (primary_key.length > 0 && !has(primary_key)) {
            log.error_printf_part(20, "The Primary Key \"%s\" does not appear in the database result set.",
                                  cstr(primary_key));
            return 4;
        }
        if (followups) {
            if (!has(followup_date_column)) {
                log.error_printf_part(80, "The Followup Date Column \"%s\" does not appear in the database result set.",
                                      cstr(followup_date_column));
                return 4;
            }
            if (!has(followup_index_column)) {
                log.error_printf_part(79,
                                      "The Followup Index Column \"%s\" does not appear in the database result set.",
                                      cstr(followup_index_column));
                return 4;
            }
        }
        if (tracking_name_column.length > 0 && !has(tracking_name_column)) {
            log.error_printf_part(89, "The Tracking Recipient Name column \"%s\" does not exist.",
                                  cstr(tracking_name_column));
            return 4;
        }
        if (tracking_company_column.length > 0 && !has(tracking_company_column)) {
            log.error_printf_part(90, "The Tracking Recipient Company column \"%s\" does not exist.",
                                  cstr(tracking_company_column));
            return 4;
        }
    }

    // 11
    if (preview_file_path.length == 0) {
        // A preview of individual messages skips this question, since nothing is sent in this
        // stage. With a recipient preview file neither call is made.
        if (!(preview_mode && !identical_mode) && on_send_start(0)) {
            abort_request();
            return 1;
        }
        on_sending_begins();
    }
    status_exclusions();

    // 12
    String exclusion_error;
    const bool excluded = exclusions_load(exclusion_error);
    // Tested before the result of the load, because an aborted load may come back as failed and
    // would otherwise be reported as an error with 15.
    if (abort_requested()) {
        log.write("Aborted while processing exclusions.\r\n\r\n");
        abort_request();
        return 1;
    }
    if (!excluded) {
        String text = String::from_cstr("Error while processing exclusions:\r\n");
        text.append(exclusion_error);
        log.error_record(cstr(text));
        pf_memory_compact();
        return 15;
    }
    if (exclusions.count > 0) {
        const String count = String::from_int64_grouped(exclusions.count);
        // The remark on performance does not limit anything; a list above 50000 is used in full.
        log.printf("Exclusions processed: %s addresses%s\r\n\r\n", cstr(count),
                   exclusions.count > 50000 ? ".  Warning: this may degrade performance." : "");
    }

    // 13
    suppressions_growing = true;
    (void)status_text("Processing suppressions...");
    on_suppressions_begin();
    for (AddressDigestSet* set : {&suppression_md5, &suppression_sha1, &suppression_sha256}) {
        if (!suppressions_growing)
            break;
        // Spreads a set anew when there are more than 4 digests per bucket: 1000 digests in 100
        // buckets exceed 400, so the set gets 1000. The max with 1 covers a set that has no
        // buckets yet.
        if (set->digests.count > 4 * std::max(set->digests.buckets.count, 1))
            set->digests.rehash(set->digests.count);
    }
    // The flag dropping to false while the lists were filled or spread marks a failure. The run
    // ends, because an incomplete list would let emails go to addresses that are to be left out.
    if (!suppressions_growing) {
        log.error_record("The suppression list is too large to fit in memory.");
        return 15;
    }
    suppressions_growing = false;
    on_suppressions_done();

    // 14
    bool udt_empty;
    {
        CriticalSectionGuard guard(udt_lock);
        udt_empty = udt_domains.count == 0;
    }
    // Priming takes time for its lookups, so it is skipped when udt_domains already has entries.
    if (udt_detect_broad && udt_count > 0 && udt_empty) {
        if (udt_prime() != 0)
            return 1;
    }

    // 15
    (void)status_text("Preparing logs...");
    // The table holds references, so opening r.file opens the operation's own file object and the
    // four files can share one loop.
    const struct {
        const String& path;
        File& file;
        const char* failure;
    } results[] = {{success_file, success_log, "\r\nFailed to open success file: %s\r\n\r\n"},
                   {failure_file, failure_log, "\r\nFailed to open failure file: %s\r\n\r\n"},
                   {rejection_file, rejection_log, "\r\nFailed to open rejection file: %s\r\n\r\n"},
                   {sending_file, sending_log, "\r\nFailed to open sending file: %s\r\n\r\n"}};
    for (const auto& r : results) {
        if (blank_text(r.path))
            continue;
        CriticalSectionGuard guard(sending_lock);
        (void)r.file.close();
        // The files are appended to, so the lines of earlier passes remain. A file that cannot be
        // opened is noted in the log and does not stop the mailing.
        if (r.file.open(cstr(r.path), FILE_OPEN_ALWAYS | FILE_APPEND | FILE_NO_LINKS) != 0)
            log.printf(r.failure, cstr(r.path));
    }

    // 16
    new_batch_message = true;
    // 0 or a negative size would leave the batches without a usable limit, so 50 is used.
    if (identical_batch_size <= 0)
        identical_batch_size = 50;

    // 17
    (void)status_text("");
    // Assumed until a message is built for somebody; step 24 reads it to tell a mailing without a
    // fitting recipient from a finished one.
    nothing_qualified = true;
    uint32_t retry_at = tick_count();
    int step = 0;
    // Tells the two ways out apart: true if terminal_status ended the loop, false if a step did
    // and left through a break.
    bool by_terminal = true;
    while (terminal_status == 0) {
        step = next_message();
        // In individual mode the current message belonged to the recipient who was rejected, or to
        // none, and is given back. In identical mode it is shared by a whole batch and has to
        // stay.
        if ((step == STEP_REJECTED || step == STEP_NO_MORE) && !identical_mode)
            if (Email* last = email_current())
                (void)email_release(last);
        result_queue_drain();
        if (step == STEP_STOP) {
            abort_request();
            by_terminal = false;
            break;
        }
        if (step == STEP_NO_MORE || step == STEP_MERGE_ERROR) {
            by_terminal = false;
            break;
        }
        if (step == STEP_DATABASE_ERROR) {
            run_stopped = true; // the step asked to stop
            by_terminal = false;
            break;
        }
        // The signed difference survives the wrap of the tick counter: with retry_at 0xFFFFFFF0
        // and a count of 5 it is 21, so the retry is due. Comparing the two values directly would
        // fail there.
        if (delayed_retry && static_cast<int32_t>(tick_count() - retry_at) >= 0) {
            int queued = 0;
            const int next = delayed_retry_scan(false, queued);
            // A negative answer gives no time for the next retry, so the scan is repeated in a
            // minute; otherwise the answer is the wait in milliseconds.
            retry_at = tick_count() + static_cast<uint32_t>(next < 0 ? 60000 : next);
        }
    }
    if (by_terminal && terminal_status != 0)
        log.error_text = terminal_error_text;

    // 18
    on_recipients_done();
    if (database_source) {
        // The query is closed between the two calls, so a front end can show that it is closing;
        // this happens before the result is worked out, for good and bad endings alike.
        on_query_closing();
        db.bulk_end();
        on_query_closed();
    }

    // 19
    const int code = by_terminal ? terminal_status : step;
    // Ending for failures: what is still to be posted is aborted, and aborted_flag is cleared so
    // that the result counts as a failure with its own code and not as the user's abort.
    const auto end_with = [this](int result) {
        abort_all_post();
        aborted_flag = false;
        return result;
    };
    // code comes from terminal_status or from the last step. 7 and 8 both give 5 and differ in the
    // message part that the error is attributed to, along with its position in the text.
    if (code == 7 || code == 8) {
        log.error_part_set(code == 7 ? 45 : 46);
        log.error_position_set(terminal_error_position);
        return end_with(5);
    }
    if (code == 5)
        return end_with(17);
    if (code == 4 || code == TERMINAL_NO_THREAD)
        return end_with(5);
    if (code == 6)
        return end_with(18);
    // Comes after the specific codes, so a run that has both a terminal cause and an abort is
    // reported by its cause.
    if (aborted_flag) {
        abort_all_post();
        if (preview_mode)
            log.write("\r\nThe operation was aborted by the user.\r\n");
        return 1;
    }

    // 20
    if (log.writes()) {
        String reasons;
        rejection_reasons_text(reasons);
        // The heading is written only if there is something to list under it.
        if (reasons.length > 0) {
            log.end_line();
            log.write("\r\n-----------------\r\nREJECTION SUMMARY\r\n-----------------\r\n");
            log.write_string(reasons);
            log.write("\r\n");
        }
    }

    // 21
    if (preview_file_path.length > 0)
        return 0;

    // 22
    log.printf("\r\nAll emails have been built: %d recipients, %d rejected\r\n\r\n", recipients_processed, rejected);

    // 23
    if (identical_mode && !new_batch_message) {
        // A batch still open when the recipients ran out is queued here. With batches of 50 and
        // 120 recipients these are the last 20, which would otherwise not be sent.
        Email* last = email_current();
        if (last && last->recipients.count > 0) {
            log.write("\r\n");
            message_queue(last, job_counter);
        }
    }

    // 24
    if (nothing_qualified) {
        // A mailing that repeats goes on in the same log, so the log stays open for the next pass.
        if (!repeats())
            log.close();
        on_nothing_qualified();
        log.error_text_set("No recipients in the mailing list qualified for an email.");
        return 3;
    }

    // 25
    if (!preview_mode)
        return 0;

    // 26
    if (last_recipient_only) {
        // Releases messages from the front until the last one built is left. The loop relies on
        // email_release taking the message out of messages.
        while (messages.size() > 1) {
            Email* first = messages.front().get();
            (void)email_release(first);
        }
    }
    // Shows the built messages and sends them if the user agrees, again and again until none is
    // left or the user ends it. preview_show answers 0 to leave without sending, 1 for result 13
    // and 3 to stop the mailing; other answers go on to the sending below.
    while (!messages.empty()) {
        const int r = preview_show();
        // 3 stops the mailing (a front end that refused it over the
        // preview limit has said so): the run is aborted and stopped, so
        // the front end does not offer it again.
        if (r == 0) {
            aborted_flag = false;
            return 7;
        }
        if (r == 1)
            return 13;
        if (r == 3) {
            aborted_flag = true;
            run_stopped = true;
            return 7;
        }
        // The preview may have removed the messages itself; then there is nothing to send and the
        // run counts as done.
        if (messages.empty())
            return 0;
        log.write("\r\nPreview Mode:  sending emails...\r\n");
        if (messages_send())
            return 1;
        log.write("\r\n\r\n");
        // Messages may remain after a round, so the limit is lifted before the preview is shown
        // for them.
        preview_limit_reached = false;
    }
    // 27
    return 0;
}

} // namespace ostrel
