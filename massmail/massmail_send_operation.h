#pragma once
// SendOperation: the mass-mail engine. One object holds every setting of
// one mailing, its run state and counters, and every table, file and
// connection a run uses. A front end derives from it, fills the settings,
// has it validated and started, and follows the run through the virtual
// callbacks, which it overrides.
//
// The engine is a Q-Merge interpreter: each message part, script and
// database statement is merged by the object itself, and it is its own
// interpreter's host, so the mass-mail built-ins reach the mailing
// through it. It is also a low-memory releaser: a failing allocation can
// make it give back its suppression sets or its caches.
//
// The object lives on the thread that runs the operation; only the fields
// the workers own are touched by them, under the object's locks. No lock
// is held while a callback runs.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/containers/kx_vector.h"
#include "core/runtime/kx_memory.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"
#include "core/time/kx_date.h"
#include "core/values/kx_var.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_domainkeys.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_cache.h"
#include "client/mapi/mapi_session.h"
#include "massmail/massmail_mapi_contact.h"
#include "massmail/massmail_records.h"
#include "message/kx_email.h"
#include "net/kx_dns.h"
#include "net/kx_ip_address.h"
#include "net/kx_smtp.h"
#include "qmerge/database/kx_database.h"
#include "qmerge/qmerge_clause.h"
#include "qmerge/qmerge_interpreter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace kx {
struct IpAddressRow;
}

namespace ostrel {

using kx::Database;
using kx::DateTime;
using kx::File;
using kx::IP_Address;
using kx::List;

// Zeroed memory for a digest index, in huge pages where the system gives
// them (a lookup then seldom waits for the page tables as well).
class DigestIndexMemory {
public:
    DigestIndexMemory() = default;
    DigestIndexMemory(const DigestIndexMemory&) = delete;
    DigestIndexMemory& operator=(const DigestIndexMemory&) = delete;
    ~DigestIndexMemory() { release(); }
    // False when the memory could not be had (then none is held).
    bool allocate(size_t bytes);
    void release();
    uint8_t* data() const { return data_; }

private:
    void* block_ = nullptr;
    uint8_t* data_ = nullptr;
};

// A suppression list held as binary digests of the addresses.
struct AddressDigestSet {
    HashTable<bool, String> digests;
    int32_t digest_length = -1; // 16 MD5, 20 SHA-1, 32 SHA-256
    // The digests again, packed into one open-addressing table that the
    // lookups ask instead of the chains (a lookup is then one probe into
    // one array, not a chain of nodes and strings): index_slots slots of
    // index_key_length bytes each, all-zero bytes marking a free slot (an
    // all-zero digest of the set is index_has_zero). Built on the first
    // lookup for index_count digests (-1: none); when the digests are not
    // all of one length of 8 to 64 bytes there is none
    // (index_key_length 0) and the chains are asked. The set is only added
    // to while it loads and emptied as a whole
    // (address_digest_set_clear), so a count that differs says the index
    // is stale.
    DigestIndexMemory index_memory; // the filter, then the slots
    uint8_t* index = nullptr;
    uint64_t index_slots = 0; // a power of two
    // A bit per digest's slot hash in a table of 16 bits a digest, so that
    // most digests not in the set are told so from a small array that
    // stays in the caches, without a probe into the index.
    uint64_t* filter = nullptr;
    int32_t index_key_length = 0;
    int32_t index_count = -1;
    bool index_has_zero = false;
};
// Whether the digest is in the set (the index asked, rebuilt when the
// set's count changed).
bool address_digest_set_has(AddressDigestSet& set, const String& digest);
bool address_digest_set_has(AddressDigestSet& set, const uint8_t* digest, int length);
// Starts fetching what a lookup of the digest will read, so that the
// lookups of several sets wait for memory once, together.
void address_digest_set_prefetch(AddressDigestSet& set, const uint8_t* digest, int length);
// An empty set without bucket lists and with no digest length (-1).
void address_digest_set_init(AddressDigestSet& set);
// Empties the digests and the index; the digest length stays.
void address_digest_set_clear(AddressDigestSet& set);

// The system's TCP and UDP counters at one moment (the MIB-II objects
// 1.3.6.1.2.1.6.14, .6.10, .6.12, .6.11, .7.1, .7.4, .7.2 and .7.3), and
// whether they could be read at all.
struct SnmpSnapshot {
    uint32_t tcp_in_errors = 0;
    uint32_t tcp_in_segments = 0;
    uint32_t tcp_retransmitted = 0;
    uint32_t tcp_out_segments = 0;
    uint32_t udp_in_datagrams = 0;
    uint32_t udp_out_datagrams = 0;
    uint32_t udp_no_ports = 0;
    uint32_t udp_in_errors = 0;
    bool available = false;
};

// One recipient source: a recipient file, or a text holding recipients.
struct RecipientSource {
    bool is_file = false;
    String text; // the path, or the recipients
};

// One column of a recipient file with a header line: the type its values
// take (a Var tag: 12 text, 11 number, 14 date and time, 1 boolean), its
// name without the type suffix, and the current recipient's value (with
// its UTF-8 form for a Unicode file).
struct SimpleMergeColumn {
    int32_t type = 12;
    String name;
    Var value;
    String value_utf8;
};

// Two column lists differ in their count, or in the type or the name (byte
// for byte) of a column at the same position.
bool differs(const Vector<SimpleMergeColumn>& a, const Vector<SimpleMergeColumn>& b);

// Reads the eight counters (0xFFFFFFFF for one that cannot be read);
// false, with `available` false, when the counters cannot be read at all.
bool snmp_snapshot_take(SnmpSnapshot& snapshot);

// Flags of SendOperation::final_report_write: sections left out.
constexpr int REPORT_NO_PERFORMANCE = 1;
constexpr int REPORT_NO_DNS = 2;
constexpr int REPORT_NO_SNMP = 4;

// Positions in SendOperation::udt_group_ids.
constexpr int UDT_GROUP_FIRST_ORDINARY = 0;
constexpr int UDT_GROUP_SECOND_PROVIDER = 1;
constexpr int UDT_GROUP_FILTER_A = 2;
constexpr int UDT_GROUP_FILTER_B = 3;
// The exchanger host suffixes that give those three groups, in order.
extern const char* const udt_host_suffixes[3];

// One large provider's group of the universal domain throttle's priming:
// its mail domains and its exchangers' host names.
struct UdtProviderGroup {
    std::vector<std::string> domains;
    std::vector<std::string> hosts;
};
// The six groups the priming resolves, in their order: the first provider,
// the second (whose exchangers end with udt_host_suffixes[0]), the third
// provider's main, European and Asia-Pacific domains, and a fourth.
const std::vector<UdtProviderGroup>& udt_provider_groups_default();

// The step of the throttle waits for a number of worker threads.
int throttle_wait_step_for(int threads);

// The result of a start refused before it runs.
constexpr int SEND_ALREADY_RUNNING = 6;
constexpr int SEND_NOT_VALIDATED = 9;

// terminal_status when not one worker thread could be made (the result
// recording's codes are 5 to 8).
constexpr int32_t TERMINAL_NO_THREAD = 9;

// The bytes of failure texts a run tallies at most.
constexpr int32_t FAILURE_TALLY_LIMIT = 131072;

// The "no range" bounds of "Send Only To Range".
constexpr int32_t SEND_RANGE_LOW_NONE = INT32_MIN;
constexpr int32_t SEND_RANGE_HIGH_NONE = INT32_MAX;
// "no limit" of the line lengths, the recycle and repeat limits.
constexpr int32_t SEND_NO_LIMIT = INT32_MAX;

// The flags of SendOperation::part_needs_merge, in their order: which
// settings hold merge code (the validation sets them) and which result
// scripts use the message's pseudo-columns.
enum PartNeedsMerge : int {
    NEEDS_FROM,
    NEEDS_SENDER,
    NEEDS_REPLY_TO,
    NEEDS_SUBJECT,
    NEEDS_CC,
    NEEDS_BCC,
    NEEDS_TO,
    NEEDS_READING_CONFIRMATION,
    NEEDS_CUSTOM_HEADERS,
    NEEDS_TEXT_BODY,
    NEEDS_HTML_BODY,
    NEEDS_EMBEDDED_FILES,
    NEEDS_ATTACHED_FILES,
    NEEDS_LIST_UNSUBSCRIBE,
    SUCCESS_SCRIPT_USES_MESSAGE,
    SUCCESS_SCRIPT_USES_BODY,
    FAILURE_SCRIPT_USES_MESSAGE,
    FAILURE_SCRIPT_USES_BODY,
};

// The picture downloads' bounds and the image cache's size.
constexpr int IMAGE_DOWNLOAD_LIMIT = 10 * 1024 * 1024;
constexpr int IMAGE_DOWNLOAD_TIMEOUT_MS = 30000;
constexpr int64_t IMAGE_CACHE_LIMIT = 41943040;

// A file name that needs no encoding: kept when every character is
// printable ASCII other than "?%&_<>,:;'|"; else the MD5 of its UTF-16LE
// units in lower-case hex and its extension (the whole name without one).
std::u16string file_name_make_safe(const std::u16string& name);
// The same for an 8-bit path name; the result keeps each unit's low byte.
String file_name_make_safe_narrow(const String& name);
// Not this network, loopback, private, link-local, shared or multicast.
bool ip_address_is_public(uint32_t ip);

// Results of the per-recipient step (and of merging one message).
constexpr int STEP_BUILT = 0;
constexpr int STEP_REJECTED = 1;
constexpr int STEP_STOP = 2;
constexpr int STEP_NO_MORE = 3;
constexpr int STEP_MERGE_ERROR = 4;
constexpr int STEP_DATABASE_ERROR = 5;

class SendOperation : public QMergeInterpreter, public QMergeHost, public kx::LowMemoryReleaser {
public:
    SendOperation();
    SendOperation(const SendOperation&) = delete;
    SendOperation& operator=(const SendOperation&) = delete;
    ~SendOperation() override;

    // --- Database settings ---
    // The interpreter keeps the others: database_source (recipients come
    // from the database), trim_fields ("Trim Data"), primary_key,
    // date_format, time_format, and aborted (a merged text ran
    // [[abort_operation]]).
    bool decanonicalize_input = false;
    String table_name, recipient_column, where_clause, custom_select;
    String last_statement;
    Database database; // the recipient database
    DateTime start_date;
    int32_t database_ms = 0;
    String project_name_text; // the project's name (QMergeHost::project_name)
    bool pseudo_project = false; // the project is a pseudo-project (QMergeHost::project_is_pseudo)

    // --- Operation, database and sent-date settings ---
    int32_t operation_type = 1;
    String project_path;
    bool simulation = false;
    String order_column;
    bool order_reversed = false;
    bool store_sent_date = false;
    String sent_date_column;
    bool filter_sent_date = false;
    DateTime sent_date_filter;
    bool halt_on_sent_date_error = false;
    bool close_database_between_repetitions = false;
    int32_t removal_method = 1;
    String removal_column;
    bool database_is_sql_server = false;
    Vector<MailDatabaseClause> clauses; // the recipient filter

    // --- Message header settings ---
    String sender, from;
    bool to_given = false;
    String to;
    String reply_to, cc, bcc, subject, reading_confirmation;
    DateTime expiration_date;
    String header_charset;
    bool extended_characters_allowed = false;
    String custom_headers;
    String list_unsubscribe;
    int32_t copy_interval = 0;
    String copy_address;

    // --- Recipient sources ---
    String recipient_files;
    int32_t address_book_mode = 0; // 0 no, 1 "Simple", 2 "Complex"
    String address_list_name, profile_name, profile_password;
    String simple_merge; // the recipient column of files with a header line
    List<String> pending_recipients;
    File source_file;
    Vector<RecipientSource> sources;
    int32_t recipient_source_index = 0;
    int64_t recipient_position = 0; // of the next unread byte
    int64_t recipient_file_size = 0;
    // The current source's mark: 1 none, 2 UTF-16 LE, 3 UTF-16 BE, 4 UTF-8;
    // and the CSV kind it gives (0 8-bit, 1 UTF-8, 2 and 3 UTF-16).
    int32_t recipient_encoding = 1;
    int32_t csv_kind = 0;
    int32_t csv_flags = 0;
    char csv_separator = ',';
    bool header_pending = false;
    Vector<SimpleMergeColumn> simple_merge_columns;
    HashTable<int, String> simple_merge_column_index; // name to position
    int32_t recipient_column_index = -1;
    bool recipient_column_missing = false;
    int32_t removal_column_index = -1;
    int32_t records_examined = 0;
    bool pending_wide = false;         // pending_recipients hold UTF-16 text
    MemoryStream recipient_text_stream; // the text source being read

    // --- Exclusions, ranges and suppression ---
    bool keep_duplicates = false;
    String user_exclusions, domain_exclusions, domain_inclusions;
    String begin_with_recipient;
    bool begin_reached = true;
    int32_t range_low = SEND_RANGE_LOW_NONE;
    int32_t range_high = SEND_RANGE_HIGH_NONE;
    String exclusions_external;
    HashTable<bool, String> exclusions;
    AddressDigestSet suppression_md5, suppression_sha1, suppression_sha256;
    Database suppression_database;
    String suppression_source, suppression_table, suppression_column;
    int32_t suppression_hash = -1;
    // The table and column as the suppression database's catalogue lists
    // them, quoted as it quotes identifiers (the validation sets them).
    String suppression_table_sql, suppression_column_sql;
    int32_t suppression_column_type = 12; // its SQL type (the bound key's)
    // The User Exclusions as lower-case words, and the domain lists, as the
    // validation parsed them.
    HashTable<bool, String> user_exclusion_words;
    List<String> domain_exclusion_list, domain_inclusion_list;

    // --- Message bodies, images and attachments ---
    String text_body_file, text_body;
    String text_body_alternative;
    int32_t text_body_subtype = 0;
    int32_t text_body_encoding = 4;
    int32_t text_line_length = SEND_NO_LIMIT;
    String text_body_charset;
    String html_body_file, html_body;
    String html_body_alternative;
    bool canonicalize_output = true;
    String html_domain_exclusions;
    int32_t html_line_length = SEND_NO_LIMIT;
    String content_location;
    bool build_text_from_html = false;
    // The HTML bodies' own style sheets are applied to their elements as
    // inline styles.
    bool apply_style_sheets = false;
    int32_t html_body_encoding = 4;
    String html_body_charset;
    int32_t image_locality = 0;
    String embedded_files_list, embedded_files_folder;
    String embedded_files_folder_w; // UTF-16 form of the folder (embedded_folder_set)
    bool auto_parse_images = true;
    bool ignore_embedded_errors = false;
    bool auto_image_dimensions = false;
    bool shrink_images = false;
    ImageSizeTable image_sizes;
    // The run's pictures by file name, its own cache so that emptying it
    // at the end of a run touches no other cache of the process.
    kx::FileCache image_cache;
    // The HTML body being processed has a "base" tag, and its href (with
    // its UTF-16 form).
    bool base_href_present = false;
    String base_href, base_href_w;
    // Answers of web-address checks, by encoded address.
    HashTable<int, String> image_url_status;
    // Tests only: downloads may reach 127.0.0.1 on this port (0: loopback,
    // private and link-local addresses are never fetched from).
    int32_t image_download_test_port = 0;
    String attached_files_list, attached_files_folder;
    // The UTF-16 forms of the attachment settings, for paths the ANSI code
    // page cannot hold (empty: none).
    String attached_files_list_w, attached_files_folder_w;
    bool ignore_attachment_errors = false;
    String zip_attachments;
    String zip_password;
    bool message_id_on = true; // messages carry a Message-ID header
    Vector<kx::ConstructedAttachment> constructed_attachments;
    int32_t constructed_line_length = 0;
    bool constructed_literal = false;
    String raw_message;
    bool raw_message_set_to = false;
    bool merge_in_attachments = false;

    // --- Pre-prepared messages ---
    String prepared_folder;
    bool copy_successes = false;
    String success_folder;
    bool delete_successes = false;
    bool copy_failures = false;
    String failure_folder;
    bool delete_failures = false;
    bool copy_rejections = false;
    String rejection_folder;
    bool delete_rejections = false;
    Vector<String> prepared_files;
    int32_t prepared_file_index = 0;

    // --- Delivery, modes and repetition ---
    bool running = false;
    String write_to_directory, write_to_directory_ini;
    bool direct_delivery = false;
    int32_t direct_delivery_retries = 0;
    bool retry_direct_failures_locally = false;
    bool identical_mode = false;
    int32_t identical_batch_size = 50;
    bool preview_mode = false;
    int32_t preview_limit = 1000;
    bool last_recipient_only = false;
    bool recycle_connection = false;
    int32_t recycle_limit = SEND_NO_LIMIT;
    bool test_mode = false;
    Vector<String> test_addresses;
    int32_t test_address_index = 0;
    bool write_to_mapi = false;
    String mapi_message_store, mapi_folder;
    // The MAPI target of write_to_mapi: logged on and opened by the
    // validation (mapi_open), written through by the MAPI delivery.
    MapiAccess mapi;
    double repeat_interval = -1.0; // minutes; above 0 the operation repeats
    int32_t repetition = 0;
    int32_t repeat_limit = SEND_NO_LIMIT;
    uint32_t repetition_tick = 0;
    int32_t threads = 1;
    int32_t immediate_retries = 0;
    bool delayed_retry = false;
    int32_t delayed_retry_interval = 60;   // minutes
    double delayed_retry_duration = 4.0;   // hours
    String delayed_retry_dir;
    bool retry_files_pending = false; // a scan may find retry files
    bool log_append = false;

    // --- Result files, scripts and batches ---
    String success_file, failure_file, rejection_file;
    // The Sending File: every recipient of a message, appended and synced
    // just before the message's end-of-data line goes to the server, so
    // that after a kill a mailing sent again can exclude it with the
    // Success File's recipients (massmail_crash.h). Blank: no notes.
    String sending_file;
    bool log_recipient_data = false;
    bool log_parameters = true;
    String archive_dir;
    String archive_in_dir; // UTF-16: the incoming archive folder
    String removal_file;
    int32_t archive_counter = 0;
    String pre_send_batch, post_send_batch;
    bool pre_send_batch_flag = false, post_send_batch_flag = false;
    String send_script, pre_send_script, post_send_script;
    int32_t post_send_script_result = 0;
    String success_script, failure_script;
    bool halt_on_success_script_error = false, halt_on_failure_script_error = false;

    // --- SMTP, DNS, signing and throttling ---
    String ehlo_domain;
    int32_t process_priority = 3, thread_priority = 3, worker_priority = 3;
    bool domainkeys_sign = false;
    kx::DomainKeys_Signer domainkeys;
    bool dkim_sign = false;
    kx::DKIM_Signer dkim;
    Vector<kx::SMTP_Server> smtp_servers;
    int32_t smtp_timeout_ms = 600000;
    Vector<IP_Address> adapters;
    int32_t adapter_cursor = 0;
    int32_t smtp_encryption = 0; // 1 "Optional", 2 "Required", 3 "Certified"
    bool auto_detect_dns = false;
    Vector<IP_Address> dns_servers;
    int32_t dns_port = 53;
    int32_t dns_timeout = 30000;
    kx::DNS_Resolver resolver;
    ThrottleTable<ThrottleTS, String> smtp_throttles;
    int32_t throttle_wait_step = 133;
    std::deque<DomainThrottle> domain_throttles; // configured, by position
    HashTable<int, String> domain_throttle_index, domain_throttle_cache;
    kx::CriticalSection domain_throttle_lock;
    int32_t provider_limits[3][2] = {{0, 0}, {0, 0}, {0, 0}}; // count, span ms
    bool udt_detect_broad = true;
    int32_t udt_count = 0, udt_seconds = 0;
    int32_t udt_next_id = 1000;
    // The fixed groups (UDT_GROUP_*): the first ordinary group (groups
    // below it are never removed), the second provider's group, and the
    // two groups of the filtering services' exchanger suffixes.
    int32_t udt_group_ids[5] = {-1, -1, -1, -1, -1};
    int32_t udt_group_count = 0;
    ThrottleTable<DomainThrottle, int> udt_throttles;
    HashTable<int, String> udt_domains;
    HashTable<int, String> udt_addresses;
    ThrottleTable<DomainThrottle, String> udt_domain_throttles;
    kx::CriticalSection udt_lock;
    // Operation-wide pacing; ignored while its rule is of mode 0.
    ThrottleTS pulse;
    // The groups the priming resolves (udt_provider_groups_default; tests
    // put their own zone's domains in).
    std::vector<UdtProviderGroup> udt_providers = udt_provider_groups_default();
    // Resolves the providers' groups and enters them into the universal
    // domain throttle's tables (the first run after start): 0, or 1 when
    // aborted meanwhile.
    int udt_prime();

    // --- Domain throttles ---
    // The throttle of a recipient domain (lower-cased in place; replaced by
    // the exchanger host through which a user rule matched), or null: the
    // user's rules first, then the universal domain throttle per domain or
    // per group of domains sharing exchangers or their addresses. A
    // universal throttle comes with one more user, given back by the
    // caller when its wait is over.
    DomainThrottle* domain_throttle_find(String& domain, int& rule_index, kx::DNS_Resolver& resolver, int worker);
    // The user rule of a domain pattern that is the name, a domain above it
    // or one below it (cached per name); null for none.
    DomainThrottle* domain_rule_lookup(String domain, int* rule_index);
    // The group's throttle, made with the universal rule when missing.
    DomainThrottle* udt_throttle_get(int group);
    // Empties the grouped tables: the next group is 1000, the first
    // ordinary group 0, the fixed groups none.
    void throttle_state_reset();
    // The group the exchanger host's name gives by its suffix, or -1.
    int udt_suffix_group(const String& host) const;

    // --- Follow-ups, tracking, security and the preview file ---
    bool followups = false;
    String followup_index_column, followup_date_column;
    Vector<FollowupMessage> followup_messages;
    String tracking_name_column, tracking_company_column;
    bool smime = false;
    void (*transfer_progress)(int64_t done, int64_t total, void* data) = nullptr;
    int32_t dsn = 1;
    String preview_file_path;
    File preview_file;

    // --- Variables, messages and workers ---
    HashTable<Var, String> custom_variables;
    bool no_constants = false;
    DateTime wait_until;
    bool count_first = false;
    bool check_connection = false;
    EmailJobs jobs;
    std::vector<std::unique_ptr<Email>> messages;
    // The message the per-recipient step took and left as email_new made
    // it (its recipient was turned away before the merge), and a released
    // one of those kept for the next email_new: most recipients of a
    // screened list are turned away, and a message is large to make.
    Email* email_unfilled = nullptr;
    // The message message_merge is filling; null between merges, when the
    // messages merged so far may already be on a worker.
    Email* email_merging = nullptr;
    std::unique_ptr<Email> email_spare;
    List<SendResult> result_queue;
    bool results_draining = false; // on the operation's thread only
    int32_t smtp_server_rotation = 0; // atomic: every configuration takes the next server
    kx::CriticalSection result_queue_lock;
    File success_log, failure_log, rejection_log;
    File sending_log;                  // the Sending File, written by the workers
    kx::CriticalSection sending_lock;  // guards sending_log

    // --- Run state, counters and reports ---
    String snmp_text;
    SnmpSnapshot snmp_start, snmp_end;
    bool fatal_error = false; // a fatal error ended the run
    DateTime completion_date; // valid once the closing report is written
    int64_t dns_ms = 0;       // time spent in DNS look-ups
    int32_t throttled_messages = 0;
    int64_t throttled_ms = 0; // how long the throttled messages were held
    int32_t recipient_count = -1;
    bool run_completed = false;
    bool suppressions_growing = false;
    bool counting = false;
    int32_t start_tick = -1;
    int64_t bytes_sent = 0;
    int64_t thread_ms = 0;
    int32_t recipient_successes = 0, recipient_failures = 0;
    int32_t recipients_processed = 0;
    int32_t rejected = 0;
    int32_t illegal = 0;
    int32_t blank = 0;
    int32_t message_successes = 0, message_failures = 0, message_aborts = 0;
    int32_t removed = 0;
    int32_t tracked = 0;
    HashTable<int, String> rejection_reasons;
    HashTable<int, String> failure_reasons;
    int32_t failure_reason_bytes = 0;
    int32_t immediate_retry_successes = 0, delayed_retry_successes = 0;
    bool aborted_flag = false; // `aborted` of the operation: aborted_get/aborted_set
    bool aborted_between_repetitions = false;
    bool nothing_qualified = false;
    bool preview_limit_reached = false;
    bool run_stopped = false; // the run stopped early
    int32_t terminal_status = 0;
    int32_t terminal_error_position = 0;
    String terminal_error_text;
    String host_stats_path;
    HashTable<HostStats, String> host_stats;
    bool validated = false;
    Vector<String> recipient_file_names;
    bool part_needs_merge[18] = {};
    int32_t message_number = 1;
    // Messages counted towards the next periodic copy.
    int32_t copy_counter = 0;

    // --- The per-recipient step's working fields ---
    int32_t recipient_number = 0; // of the recipient being screened, from 1
    Vector<String> cell_addresses; // further addresses of the current cell (UTF-16)
    bool new_row = false;          // the recipient came from a newly fetched row
    int64_t rows_fetched = 0;
    int32_t built_count = 0;  // messages accepted in the run
    int32_t job_counter = 0;  // the item's number, handed out as job_number
    bool new_batch_message = true; // identical mode: the next recipient starts a message
    String current_address;   // the recipient in work
    String current_address_w; // its UTF-16 form; empty: none
    int32_t current_index = 0;
    Var current_row_key;      // its database row's key; null without a database
    int32_t current_followup = -1; // its entry of followup_messages; -1 none
    DateTime current_followup_date; // the row's follow-up date
    // The HTML Domain Exclusions as parsed, and the text they came from.
    List<String> html_exclusions;
    String html_exclusions_text;
    bool html_exclusions_parsed = false;
    // Messages held when a pass ends in test mode (the front end shows them).
    bool hold_messages = false;
    // The timing word of the reports.
    int64_t timing_ms = 0;
    // The working vector of the per-recipient step.
    Vector<String> step_work;
    PerformanceSamples performance;

    // --- Operations ---
    // 6 while running, 9 until a validation succeeded; otherwise the run.
    int start();
    // Whether the current repetition has run for the repeat interval.
    bool repeat_period_elapsed() const;
    void range_reset();
    bool aborted_get() const { return aborted_flag; }
    void aborted_set(bool on) { aborted_flag = on; }
    // Empties the result queue under its lock.
    void result_queue_clear();
    // Adds an entry to the result queue; an abort-all entry only when none
    // is queued yet.
    void result_queue_add(const SendResult& entry);
    // Takes the oldest entry; false when the queue is empty.
    bool result_queue_take(SendResult& out);

    // "name: value" and CR LF in the log. A boolean is "Yes" or "No"; any
    // other value its text with every backslash doubled and every byte
    // below 32 as a backslash and two hex digits. A password given as
    // "PWD=" or "Password=" in any letter case (a connection string) is
    // never written: its value shows as "****".
    void log_setting(const char* name, const Var& value);
    void log_setting(const char* name, const char* value);
    // The same for a UTF-16 value, converted to the ANSI code page first.
    void log_setting_w(const char* name, const String& wide_value);
    // The delivery group of the parameter dump, from "Test Mode" to the
    // repetition lines: each line only where its feature is on; from
    // "Threads" on for ready-made messages.
    void delivery_settings_log(bool from_threads = false);
    // Every setting of the parameter dump, in its order.
    void parameters_dump();
    // The operation repeats: a repeat interval above 0, no recipient
    // preview file and not in test mode.
    bool repeats() const;
    // The host statistics log is kept: a path for it and no recipient
    // preview file.
    bool host_stats_on() const;
    // The universal domain throttle is on.
    bool udt_on() const { return udt_count > 0; }
    // Provider group i has no limit: its count and span are both 0.
    bool provider_limit_unset(int i) const;
    // The Removal Method by name; null for an unknown code.
    const char* removal_method_name() const;

    // --- Validation ---
    // Checks every setting in order and prepares the run; false with the
    // first failure's error part and text in the log's error context. What
    // it prepared stays when a later check fails.
    bool validate();
    // A CC (part 11) or BCC (part 12) text: blank, merge code, or every item
    // a valid address; false with the error recorded.
    bool recipient_header_check(const String& text, int part);
    // Logs on to the MAPI profile and opens the MessageStore setting's store
    // (the default one when blank) and the Folder setting's folder in
    // `mapi`: 0, or the MAPI code with the failing step's message ("MAPI logon failed, code %d: %s", "MAPI
    // message store error, ..." or "MAPI folder error, ...").
    virtual int32_t mapi_open(String& error_text);
    // Writes one built message into the MAPI folder on this thread, after
    // its domain throttle and the pulse, and records its outcome at once.
    void mapi_send(Email* message, int job_number);
    // The domain throttle and pulse waits before a MAPI delivery; false
    // when broken off (the message then marked aborted, nothing recorded).
    bool mapi_throttles_wait(Email* message, const char* recipient);
    // A throttle wait on the operation's thread (pumping the front end);
    // false when broken off by the front end or an abort.
    bool throttle_wait(ThrottleTS* rule, Email* message, const char* status);
    // The computer's IPv4 adapters.
    virtual void local_adapters_list(Vector<kx::IpAddressRow>& out);

    // --- Message objects ---
    // A new message at the end of the list: its names are made safe unless
    // the image locality is "Both", and it sends from the next adapter.
    Email* email_new();
    // The message being built (the last of the list); null for none.
    Email* email_current();
    // Drains the result queue, then destroys the message: false when it was
    // not in the list. The step's unfilled message is kept for reuse
    // instead, the merge values of its recipient cleared.
    bool email_release(Email* email);
    // Drains and empties the result queue, then destroys every message.
    void emails_clear();
    // The operation's message settings copied into the message, then
    // email_recipients_reset.
    void email_settings_apply(Email* email);
    // The notification mode from `dsn`, the transcript on, no recipients.
    void email_recipients_reset(Email* email);
    // The code page of the text body's character set; -1 when unknown.
    int32_t text_body_codepage() const;
    // The text body as UTF-16 in that code page; false when it does not
    // convert.
    bool text_body_wide(String& out) const;
    // The adapters in turn; 0.0.0.0 (the system chooses) without any.
    IP_Address adapter_next();
    // Records every result the workers queued, so that none refers to a
    // message about to go. The entries are taken out under the queue's
    // lock and recorded without it.
    virtual void result_queue_drain();
    // Merges, accepts and queues the message for the recipient in work
    // (current_address and the fields beside it): one of the STEP_ results.
    int message_merge(Email* email);
    // One rejected recipient: counted, its reason in the log, the rejection
    // file and the tally, then on_rejection.
    void rejection_record(const String& recipient, const char* reason);
    // The reason formatted with printf rules, then rejection_record.
    void rejection_printf(const String& recipient, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // One more of the reason in the tally (the "INDEX(n)" reasons share
    // "INDEX"), while the tally has chains.
    void rejection_reason_count(const char* reason);
    // One more of a failure text, trimmed, without a leading '>', the details
    // after an "SMTP Error n:" and a final '.'. Past FAILURE_TALLY_LIMIT
    // bytes of texts in a run the tally is emptied and stays so.
    void failure_reason_count(String text);
    // The domain's record (the domain lower-cased in place), made when
    // missing; null for an empty domain.
    HostStats* host_stats_find(String& domain);
    // One more of counter index (HOST_REJECTIONS, HOST_SUCCESSES,
    // HOST_FAILURES) of the domain's record; null for an empty domain.
    HostStats* host_stats_count(String& domain, int index);
    // The host statistics log (UTF-16 LE with its mark): the header, the
    // project, then every domain in order ignoring case with its counts and
    // failure texts. A failure to create it is said in the log.
    void host_stats_log_write(const String& header_w);
    // An address accepted in this run (the value false tells it from a
    // loaded exclusion).
    void exclusion_add(const String& address);
    // The step: a message built and queued for the next item (STEP_BUILT),
    // or the item rejected, or the run's end with its reason (STEP_*).
    int next_message();
    // A ready-made message file refused: copied to the rejection folder
    // and deleted, as the settings say.
    void prepared_file_rejected(const char* path);
    // Hands out every held message and waits for the workers: `aborted`.
    bool messages_send();
    // The held messages go to these addresses, in turn, instead of their
    // recipients; false at once for none.
    bool preview_send(const Vector<String>& addresses);
    // Asks the operation's thread to stop every worker (one request queued
    // at a time).
    void abort_all_post();
    // Waits for the busy workers to finish their messages, recording their
    // results meanwhile.
    virtual void workers_finish();
    // Some worker holds a message and its thread runs.
    bool any_worker_busy() const;
    // Sets `aborted`, then on_abort.
    void abort_request();
    // Queues one built message: with direct delivery every recipient, Bcc
    // and Cc address goes alone in a copy of its own, the message itself
    // (left with its first recipient) last.
    void message_queue(Email* email, int job_number);
    // A worker finished its message: the hand-out waiting for one goes on
    // at once (any thread).
    void worker_freed();
    // Waits up to ms for a worker to finish a message; false when none did.
    bool worker_free_wait(uint32_t ms, uint64_t seen);
    std::mutex worker_free_mutex;
    std::condition_variable worker_free_signal;
    std::atomic<uint64_t> workers_freed{0};
    // Waits for a free worker (watching the Internet connection and
    // draining results meanwhile) and assigns the message to it.
    virtual void message_hand_out(Email* email, int job_number);
    // A worker's outcome for its message, queued for recording; the text is
    // moved into the entry.
    void result_post(Email* email, bool success, bool test_copy, String& text);
    // Appends the message's recipients to the Sending File and syncs it
    // (any worker; nothing while the file is not open).
    void sending_note(const Email& email);
    // The recipient text the logs show for a message, and whether it goes
    // to the test addresses instead (its alt_recipients then hold them, one
    // for each recipient, taken in turn across messages). Null for none.
    const char* envelope_recipients_pick(Email* email, bool& test_copy);
    // A connection gets the operation's SMTP, DNS, TLS and signing settings
    // and a copy of the server list, starting at the next server in turn.
    void smtp_configure(kx::SMTP_SSL_Connection& connection, int worker);
    bool smtp_configure(kx::SMTP_SSL_Connection& connection, kx::Email& email) override;
    // The Q-Merge interpreter's sending host (massmail_qmerge_host.cpp):
    // a mailing is under way while start() runs it; the table is
    // smtp_servers, an entry named by its host; the server and the
    // delayed-send time (UTC) go into the message being merged.
    bool mailing_active() override;
    bool smtp_server_exists(const String& name) override;
    bool message_server_set(const String& server) override;
    bool message_send_time_set(const kx::DateTime& when) override;

    // --- Results (the operation's thread) ---
    // What write_filepath() answers while a result script runs.
    String write_filepath;
    // Which failures the failure file receives: 1 those whose SMTP reply
    // is not 5xx, 2 only 5xx ones, any other value every failure.
    int32_t failure_append_mode = 0;
    // The message whose result script runs; null otherwise.
    Email* result_message = nullptr;
    // Records one result a worker posted: the outcome in the log, the
    // counters, each recipient's success or failure record, then the
    // message released unless the front end keeps it.
    void result_record(Email* email, bool success, bool test_copy, String& written_path);
    // One accepted recipient; position 0 first (or only), 1 in between, 2
    // last. The per-message write-backs happen at position 0.
    void recipient_success_record(Email* email, const char* recipient, const Var& key, int position);
    void recipient_failure_record(Email* email, const char* recipient, const Var& key, int position,
                                  bool allow_delayed);
    // The failure becomes a delayed retry instead of a final failure.
    bool delayed_retry_applies(Email* email);
    // Files one recipient of a failed message as a retry file: false (the
    // reason logged) when the file cannot be written, so that the caller
    // records an ordinary failure instead.
    bool delayed_retry_file_write(Email* email, const char* recipient, const Var& key);
    // The full paths of the "Retry*.eml" files of the retry folder, in the
    // listing's order.
    void retry_files_list(Vector<String>& out);
    // Every retry file once: the milliseconds until the next is due, or -1
    // when none waits; queued receives the held messages and files seen.
    int delayed_retry_scan(bool final, int& queued);
    // One file: the milliseconds until it is due (it stays), or -1 when it
    // was handed out, given up or is corrupt. A file handed out or given up
    // is first claimed by renaming it (path then names the claimed file),
    // so that two operations sharing the folder never both take it; -2
    // when another took it first or it is too large to read (left alone).
    int delayed_retry_file_process(String& path, int position, bool final);
    // The phase after the main pass: scans until the files are sent or
    // given up, the duration ends or the run is aborted.
    void delayed_retry_phase();
    // Seconds in UTC (day number times 86,400 plus the time of day) by
    // which the retry files are dated and judged; tests move it.
    virtual int64_t retry_clock_utc_seconds();
    // The folder a ready-made file named in a retry file must lie in.
    bool retry_prepared_path_allowed(const String& path) const;
    // The result scripts' variables for one recipient (the pseudo-columns),
    // the message becoming result_message.
    void result_variables_set(const Var& key, const char* recipient, Email* email, bool with_message,
                              bool with_bodies);
    // A string variable for each saved column value of a recipient file
    // with a header line; nothing with a blank column specification.
    void simple_merge_values_set(Email* email);
    String output_file() override { return write_filepath; }

    // --- Embedded images ---
    // Embeds the HTML body's pictures and rewrites their references.
    void html_images_embed(String& html, Email* message);
    // Resolves one UTF-16 reference: 1 when it was rewritten, 0 when it
    // stays. size receives the picture's size when known, name its file
    // name (8-bit path text); bounds is the size the tag asks for.
    int image_reference_embed(String& reference, Email* message, kx::Size& size, String& name,
                              const kx::Size& bounds);
    // A local picture found (the path, the folder, the list, the web bases),
    // loaded through the cache and added to the message.
    bool image_file_load(String path, Email* message, kx::Size& size, const kx::Size& bounds);
    // A line of the Embedded Files List naming the file, loaded under key.
    bool embedded_list_find(const String& name, kx::FileCacheRef& out, const String& key, int& error,
                            String& found_path);
    // A picture fetched into the cache under key; a failure is remembered
    // there (user_flag false) so that the address is asked once per run.
    bool image_download(const String& url, const String& key, kx::Size& size, const kx::Size& bounds,
                        kx::FileCacheRef& out);
    // The web address answers 200 to 299 (asked once per operation).
    bool image_url_check(const std::u16string& url);
    // Reads the size when needed and shrinks the picture to the targets.
    bool image_shrink(String& data, kx::Size& size, const char* name, int target_width, int target_height);
    // The remembered size of an image name, added with initial when new.
    kx::Size* embedded_image_dimensions(String name, const kx::Size& initial);
    // Trims the image cache to IMAGE_CACHE_LIMIT, keeping what is in use.
    int image_cache_trim();
    // The HTML body's code page.
    int html_codepage() const;

    // --- Reports ---
    // The messages go out over SMTP: neither to MAPI nor to a folder.
    bool delivers_over_smtp() const;
    // The closing summary: why nothing was sent, or the counts.
    String operation_summary_text();
    // "Started:", "Completed:" (once both times are valid) and "Elapsed
    // time:" lines.
    String timing_text();
    // The performance section; empty before the first run, without SMTP,
    // or when it would hold only its heading.
    String performance_statistics_text(bool with_heading);
    // The DNS section; empty without SMTP.
    String dns_statistics_text(bool with_heading);
    // The SNMP snapshots are taken for an ordinary send that writes no
    // preview file, simulates nothing and does not repeat.
    bool snmp_wanted() const;
    // Rebuilds snmp_text from the start snapshot and a new end snapshot.
    void snmp_statistics_build();
    // Completes the times, then writes the failure summary and the framed
    // closing report into the log (REPORT_* flags leave sections out).
    void final_report_write(int flags);
    // One line per rejection reason, "reason: count", largest first.
    void rejection_reasons_text(String& out);
    // One line per failure text, "count: text", largest first, "Aborted by
    // user" set from message_aborts first.
    void failure_reasons_text(String& out);

    // --- Batch files ---
    // Runs a Pre-Send or Post-Send Batch (its UTF-16 text; label "Pre-Send"
    // or "Post-Send") and waits for it: a blank text does nothing; else the
    // log says "Running <label> Batch..." and the script runs with the
    // operation's paths as environment variables (batch_environment), never
    // written into its text. hide drops its PAUSE lines.
    void batch_run(String text, bool hide, const char* label);
    // The variables a batch finds, "NAME=value" in UTF-8, in their order.
    std::vector<std::string> batch_environment();
    // The Embedded Files Folder: trimmed of blanks, one trailing separator
    // removed, its UTF-16 form kept beside it.
    void embedded_folder_set(const String& path);

    // --- Recipient sources ---
    // A file source unless the path is blank.
    void recipient_file_add(const String& path);
    void recipient_files_add(const Vector<String>& paths);
    // A text source unless the text holds only blanks, CR, LF and tabs.
    void recipient_text_add(const String& text);
    // Every source removed and the Recipient Files setting emptied.
    void recipient_sources_clear();
    void recipient_sources_rewind();
    void recipient_source_next();
    // The current source's path when it is a file.
    bool recipient_file_current(String& path);
    // The next recipient over all sources: its 8-bit and UTF-16 forms; the
    // message, when given, receives the record's merge data. False when
    // every source is exhausted.
    bool recipient_next(String& address, String& address_w, Email* message);
    bool recipient_read(const RecipientSource& source, String& address, String& address_w, Email* message);
    // One record of the current source (UTF-16 when wide); false when it was
    // a header line and the caller reads on.
    bool recipient_line_process(const String& line, bool wide, String& address, String& address_w,
                                Email* message);
    void simple_merge_columns_build(const Vector<String, false>& fields);
    // The column of that name (case matters); null when none.
    SimpleMergeColumn* simple_merge_column_find(const String& name);
    // Files with a header line are read column by column.
    bool simple_merge_on() const;
    // The Recipient Files specification and the header lines of its files,
    // before a run; false with the error recorded.
    bool recipient_files_check();
    // The system address book as a text source: 0, 10 when nothing was
    // obtained, or the read's own error.
    int32_t address_book_recipients_load();
    // The address book's contacts (the system address book).
    virtual int32_t address_book_read(Vector<MapiContact>& contacts);
    // The valid addresses of the text sources, "; " between them.
    void recipient_list_text(Var& out);
    // The Exclusions-External files into the exclusion set.
    bool exclusions_load(String& error);

    // --- Workers ---
    // An idle worker slot with its lock held, or a new one while fewer than
    // `threads` exist; null when none is free. A thread that cannot be made
    // lowers `threads` and says so in the log; when not even the first can
    // be made the run ends with an error.
    EmailJob* job_get_free();
    // Sends the slot's message, on the worker's thread (the sending step).
    virtual void job_send(EmailJob& job);
    // Configures a slot's connection before its first message, and again
    // after its server list was narrowed (the sending step).
    virtual void job_smtp_configure(EmailJob& job);

    // --- The low-memory release ---
    // While the suppression sets grow: stops their growth and empties them.
    // Otherwise the caches: the image sizes.
    bool release() override;

    // --- The interpreter's hooks ---
    void host_functions_add() override { functions_register(); }
    virtual void functions_register() {}
    // Checks and applies the Order Column and checks the Removal Column.
    bool table_columns_check() override;
    // The operation's table, query and recipient column for the opening.
    void database_settings_apply() override;

    // --- Callbacks (a bool answer of true asks to abort unless noted) ---
    virtual void on_abort() {}
    virtual bool abort_requested() { return false; }
    virtual bool pump_and_check_abort();
    virtual bool abort_poll() { return false; }
    virtual bool recipient_filter(const String&) { return false; }
    virtual void on_recipients_done() {}
    virtual bool fetch_abort_poll() { return false; }
    virtual bool on_message_built() { return false; }
    virtual void on_rejection() {}
    virtual void on_sending_begins() {}
    virtual bool connection_wait_abort() { return false; }
    virtual bool counting_progress(int) { return false; }
    virtual void counting_done(int) {}
    virtual void counting_begins() {}
    virtual bool retry_progress(int, int, int) { return false; }
    virtual void status_exclusions();
    virtual void on_suppressions_done() {}
    virtual void on_permanent_failure(const String&, Email*) {}
    virtual void parameters_log() {}
    virtual void on_nothing_qualified() {}
    // 0 ends the run, 1 restarts it without preview, 3 ends it as aborted,
    // any other value sends the previewed messages.
    virtual int preview_show() { return 0; }
    virtual void on_operation_complete(int) {}
    virtual void pump(int) {}
    virtual void pump_once();
    virtual bool progress(int64_t, int64_t, const char*, int) { return false; }
    virtual void progress_set(int64_t, int64_t) {}
    virtual void on_result_recorded() {}
    virtual bool status_text(const char*) { return false; }
    virtual void on_query_closing() {}
    virtual void on_query_closed() {}
    virtual bool status_query();
    virtual bool query_done_check() { return false; }
    virtual bool repeat_abort_check() { return false; }
    virtual bool repeat_wait_progress(uint32_t, uint32_t) { return false; }
    virtual void on_repetition_begins() {}
    virtual void on_finished() {}
    virtual bool worker_starting(int, int, int, const char*) { return false; }
    // Resets the run's counters and answers false; an override calls it
    // first.
    virtual bool on_send_start(int value);
    virtual void summary_append(String&) {}
    virtual void on_suppressions_begin() {}
    virtual bool prepared_result_check() { return false; }
    virtual void worker_finished(int) {}
    virtual void worker_idle(int) {}
    virtual void worker_connection_status(int, const char*) {}
    virtual bool worker_throttle_progress(int, double) { return false; }
    virtual void worker_status(int, const char*) {}
    virtual void database_update_hook(const String&, int32_t, Email*) {}
    virtual bool alternative_bodies_wanted() { return false; }
    virtual bool waiting_for_completion() { return false; }
    virtual bool waiting_for_worker() { return false; }

    // --- QMergeHost ---
    String project_name() override { return project_name_text; }
    bool project_is_pseudo() override { return pseudo_project; }
    String project_file() override { return project_path; }
    uint32_t adapter_address() override;
    String recipient_list_text() override;
    bool recipient_file_name_get(String& path) override { return recipient_file_current(path); }

protected:
    // One run or its repetitions: what start answers once it lets the
    // operation run (1 when a wait between repetitions was aborted).
    virtual int run_repeated();
    // One run around the main loop: its result.
    virtual int run();
    // The main loop of one run: the result codes of a run.
    virtual int main_loop();
    // "Wait Until": the local time is looked at once a second while the
    // front end is pumped and asked for an abort; false when aborted. The
    // setting is emptied afterwards (kept in preview mode, which ignores it).
    bool wait_until_reached();
    // A request for a picture or a check (HTTP_HEAD) through a connection
    // that refuses addresses that are not public: the HTTP status or the
    // client's code.
    virtual int image_http_request(const String& url, String* body, uint32_t flags);

private:
    // The bytes are a picture of an allowed format that decodes.
    bool image_decodes(const String& bytes);
    // The cache's entry for key, loaded from path when new; only a file
    // inside the Embedded Files Folder.
    bool image_cache_load(const String& path, const String& key, kx::FileCacheRef& out, int& error);
    // The cached picture under key embedded in the message (content_id when
    // not empty); ref is released.
    void image_attach(Email* message, const String& key, const String& content_id, kx::FileCacheRef& ref);
    // Recipients come from the database and its table is open.
    bool uses_database() const;
    // The interpreter's row becomes the key's; false when no row can be
    // named (no key, no key column or no table).
    bool row_write_back_prepare(const Var& key);
    // The text with the database's last error recorded; the run ends (5).
    void write_back_error(const char* text);
    void sent_date_store(const Var& key);
    void followup_store(const Var& key);
    void archive_copy(Email* email);
    // The ready-made file copied and deleted as the success or failure
    // settings say.
    void prepared_file_settle(Email* email, bool success);
    // The recipient database's cursor kept aside for a result script
    // (reconnecting once); false, the text in the log, when it cannot be.
    bool script_cursor_save(const char* failure_text);
    void script_cursor_restore();
    bool result_script_run(const String& script, int part, bool halt, int halt_status, const char* halt_line,
                           const char* abort_text);
    void log_setting_text(const char* name, const String& value);
    // The validation's groups of checks.
    bool message_parts_validate();
    bool attachments_validate();
    bool followups_validate();
    bool suppression_database_open();
    // The next ready-made message file as the message.
    int prepared_message_next(Email* email);
    // The next recipient of the database: -1 with its UTF-16 address, else
    // the step's result.
    int database_recipient_next(String& address_w, String& address);
    // The custom headers merged: -1 to go on, else the step's result.
    int custom_headers_merge(String& headers);
    // The files a merged list named: -1 to go on, else the step's result.
    // A file outside its folder rejects the recipient whatever the
    // settings say; other errors reject it unless ignored, and are logged.
    int merged_files_check(const String& address, const Vector<String>& files, const String& errors,
                           const String& folder, const char* heading, const char* folder_name, bool ignore_errors);
};

} // namespace ostrel
