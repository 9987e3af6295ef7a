/*
 * Holds the supporting parts of a bulk mail operation: its setup and teardown, the result queue,
 * the settings written to the log, the lookup of suppressed address digests and the release of
 * memory when it runs short. Results are added and taken under one lock. Logged values pass
 * through password masking and escaping before they reach the log. A digest lookup builds a
 * compact index when the number of digests has changed, then asks a bit filter and after it a
 * table of slots; where no index can be built, the ordinary map answers. A lookup can therefore
 * write to the set, and it takes no lock of its own here.
 */
#include "massmail/massmail_send_operation.h"
#include "massmail/massmail_codes.h"

#include "core/text/kx_codepage.h"
#include "massmail/massmail_containers.h"
#include "core/text/kx_charset.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_statistics.h"
#include "platform/runtime/pf_memory.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/time/kx_duration.h"

#include <cstdlib>
#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

// The second text must already be in lower case, and both must have n bytes. Only A to Z are
// folded, so the locale has no effect.
bool send_ascii_equal_i(const char* a, const char* lower, int n)
{
    for (int i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// Where a password value starts after "PWD=" or "Password=" (any case) at
// or after from; -1 when there is none.
int send_password_value_find(const String& text, int from)
{
    // Each key is searched for its first match, and the earlier of the two wins. The match needs
    // no word boundary, so "MyPwd=" is found as well.
    static const char* const keys[] = {"pwd=", "password="};
    int best = -1;
    int best_end = -1;
    for (const char* key : keys) {
        const int n = static_cast<int>(std::strlen(key));
        for (int i = from; i + n <= text.length; ++i) {
            if (send_ascii_equal_i(text.data + i, key, n)) {
                if (best < 0 || i < best) {
                    best = i;
                    best_end = i + n;
                }
                break;
            }
        }
    }
    return best < 0 ? -1 : best_end;
}

// Every password value of a connection-string-like text shows as "****":
// up to the next ';', or a braced value up to its '}'.
String send_passwords_masked(const String& value)
{
    // For "UID=a;PWD=b;X=1" the value starts at 10 and ends at 11: the first ten bytes are copied,
    // the stars added, and ";X=1" follows as the tail. An empty value also shows stars.
    String out;
    int copied = 0;
    for (int start = send_password_value_find(value, 0); start >= 0;
         start = send_password_value_find(value, copied)) {
        int end = start;
        if (end < value.length && value.data[end] == '{') {
            // A semicolon inside braces belongs to the value. If the brace is never closed,
            // everything to the end is masked.
            while (end < value.length && value.data[end] != '}')
                ++end;
            if (end < value.length)
                ++end;
        } else {
            while (end < value.length && value.data[end] != ';')
                ++end;
        }
        out.append_bytes(value.data + copied, start - copied);
        out.append_cstr("****");
        copied = end;
    }
    // After any match copied is at least 4, the length of the shorter key, so zero means that
    // nothing was masked.
    if (copied == 0)
        return value;
    out.append_bytes(value.data + copied, value.length - copied);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

SendOperation::SendOperation()
{
    host = this;
    address_digest_set_init(suppression_md5);
    address_digest_set_init(suppression_sha1);
    address_digest_set_init(suppression_sha256);
    // Lengths in bytes of the three digest kinds. They are set after the init calls, which put -1
    // there.
    suppression_md5.digest_length = 16;
    suppression_sha1.digest_length = 20;
    suppression_sha256.digest_length = 32;
    domain_throttle_lock.init();
    udt_lock.init();
    result_queue_lock.init();
    // The resolver read the framework's DNS settings and name servers.
    auto_detect_dns = false;
    dns_port = setting_dns_port();
    dns_timeout = setting_dns_timeout();
    // start() hands the servers, port and timeout back to the resolver, so changes made to these
    // fields take effect at the next start.
    dns_servers = resolver.servers;
    range_reset();
}

SendOperation::~SendOperation()
{
    // Out of the registry first: a release pass on another thread must not
    // reach a half-destroyed operation.
    (void)low_memory_unregister(static_cast<LowMemoryReleaser*>(this));
    result_queue_clear();
    messages.clear();
    // The workers have ended before the operation goes; their slots are
    // destroyed before the connections, files and locks they used.
    jobs.clear();
}

void SendOperation::range_reset()
{
    range_low = SEND_RANGE_LOW_NONE;
    range_high = SEND_RANGE_HIGH_NONE;
}


// ---------------------------------------------------------------------------
// The result queue

void SendOperation::result_queue_clear()
{
    CriticalSectionGuard guard(result_queue_lock);
    result_queue.clear();
}

void SendOperation::result_queue_add(const SendResult& entry)
{
    CriticalSectionGuard guard(result_queue_lock);
    // At most one abort-all entry waits in the queue, however many workers report one. Other kinds
    // are added without a search.
    if (entry.kind == RESULT_ABORT_ALL) {
        for (ListNode* n = result_queue.head; n; n = n->next)
            if (List<SendResult>::payload_of(n)->kind == RESULT_ABORT_ALL)
                return;
    }
    (void)result_queue.add(entry);
}

// The test, the copy and the removal share one hold of the lock, so two callers cannot take the
// same entry. On an empty queue the output is left untouched.
bool SendOperation::result_queue_take(SendResult& out)
{
    CriticalSectionGuard guard(result_queue_lock);
    if (result_queue.count < 1)
        return false;
    out = *result_queue.first();
    return result_queue.remove_first();
}

// ---------------------------------------------------------------------------
// Settings in the log

void SendOperation::log_setting_text(const char* name, const String& value)
{
    if (!log.writes())
        return;
    // Masking comes before escaping, while the separators that end a password still stand as they
    // were given.
    const String masked = send_passwords_masked(value);
    String line;
    line.append_cstr(name);
    line.append_cstr(": ");
    for (int i = 0; i < masked.length; ++i) {
        // Unsigned, because bytes from 128 up would otherwise be negative where char is signed and
        // be taken for control characters. A CR LF in the value appears as \0d\0a, which keeps the
        // setting on one line.
        const auto c = static_cast<unsigned char>(masked.data[i]);
        if (c == '\\')
            line.append_cstr("\\\\");
        else if (c < 32)
            line.append_format("\\%02x", c);
        else
            line.append_bytes(masked.data + i, 1);
    }
    line.append_cstr("\r\n");
    log.write_string(line);
}

// Booleans appear as Yes or No. Any other value goes through its text form, and so through the
// same masking as plain text.
void SendOperation::log_setting(const char* name, const Var& value)
{
    if (var_tag_is_boolean(value.tag)) {
        log_setting_text(name, String::from_cstr(value.as_bool() ? "Yes" : "No"));
        return;
    }
    String text;
    value.to_text(text);
    log_setting_text(name, text);
}

void SendOperation::log_setting(const char* name, const char* value)
{
    String text;
    text.set(value, KX_ALL);
    log_setting_text(name, text);
}

void SendOperation::log_setting_w(const char* name, const String& wide_value)
{
    String text;
    (void)wide_string_to_multibyte(wide_value, text, ANSI_CODEPAGE, "?", 0);
    log_setting_text(name, text);
}

// Has to agree with the test in run_repeated(), which decides whether the operation really
// repeats.
bool SendOperation::repeats() const
{
    return repeat_interval > 0.0 && preview_file_path.length == 0 && !test_mode;
}

bool SendOperation::host_stats_on() const { return host_stats_path.length > 0 && preview_file_path.length == 0; }

// An index outside 0 to 2 counts as unset and is tested first, so the array is not read beyond its
// rows. One nonzero value in a row is enough to make the limit set.
bool SendOperation::provider_limit_unset(int i) const
{
    return i < 0 || i > 2 || (provider_limits[i][0] == 0 && provider_limits[i][1] == 0);
}

const char* SendOperation::removal_method_name() const { return removal_method_text(removal_method); }

// Replaces any block held before. The old block is gone even when this returns false, so pointers
// into it must be dropped before the call.
bool DigestIndexMemory::allocate(size_t bytes)
{
    release();
    if (bytes == 0)
        return false;
    const size_t huge = pf_memory_huge_page_size();
    // Rounded up to whole huge pages, as aligned_alloc expects a size that is a multiple of the
    // alignment: with 2 MiB pages, 3000000 bytes become 4194304.
    const size_t length = (bytes + huge - 1) / huge * huge;
    // Aligned to a huge page, so the advice covers the whole block.
    void* p = std::aligned_alloc(huge, length);
    if (!p)
        return false;
    block_ = p;
    data_ = static_cast<uint8_t*>(p);
    // Advice only, and before the first write, which faults the pages in:
    // without huge pages the memory serves as well.
    (void)pf_memory_huge_pages_advise(data_, length);
    // Free slots are all zero.
    std::memset(p, 0, length);
    return true;
}

// May be called repeatedly, since freeing a null pointer does nothing.
void DigestIndexMemory::release()
{
    std::free(block_);
    block_ = nullptr;
    data_ = nullptr;
}

// A new set has no digest length, shown as -1; clearing the set later leaves the length as it is.
void address_digest_set_init(AddressDigestSet& set)
{
    set.digests.init(0);
    set.digest_length = -1;
    address_digest_set_clear(set);
}

void address_digest_set_clear(AddressDigestSet& set)
{
    set.digests.clear();
    // The filter and the index point into this memory, so both pointers are nulled together with
    // it.
    set.index_memory.release();
    set.index = nullptr;
    set.filter = nullptr;
    set.index_slots = 0;
    set.index_key_length = 0;
    // No real count equals -1, so the next lookup in a filled set builds the index again.
    set.index_count = -1;
    set.index_has_zero = false;
}

namespace {

constexpr int k_index_key_min = 8, k_index_key_max = 64;

// A slot from every byte of the digest: digests from a file need not be
// uniform (keys alike in their first bytes must not pile up).
uint64_t digest_slot_hash(const uint8_t* p, int n)
{
    // The length goes into the starting value, and whole words are mixed first. A 20-byte digest
    // takes two words of 8 bytes and then a tail of 4, padded with zeros.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(n);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        // Copied rather than read through a cast pointer, because the digest need not be aligned
        // for a 64-bit read.
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, static_cast<size_t>(n - i));
        h = (h ^ w) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return h;
}

bool digest_is_zero(const uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Builds one block with the bit filter first and the slots after it. On any early return
// index_key_length stays 0, which tells the lookups to use the map.
void digest_index_build(AddressDigestSet& set)
{
    set.index_memory.release();
    set.index = nullptr;
    set.filter = nullptr;
    set.index_slots = 0;
    set.index_key_length = 0;
    set.index_has_zero = false;
    // Recorded before the early returns, so a set that cannot be indexed is not tried again at
    // each lookup, only once its count changes.
    set.index_count = set.digests.count;
    int length = -1;
    for (auto* b = set.digests.oldest; b; b = b->next) {
        if (length < 0)
            length = b->key.length;
        // Slots have a fixed width, so a single digest of another length, or one outside 8 to 64
        // bytes, rules out the index for the whole set.
        if (b->key.length != length || length < k_index_key_min || length > k_index_key_max)
            return;
    }
    if (length < 0)
        return;
    // At most half the slots taken: a miss ends at a free slot soon.
    uint64_t slots = 16;
    // A power of two lets a mask replace the remainder. For 100 digests the count doubles from 16
    // to 256; with 20-byte digests that makes a filter of 256 bytes, or 2048 bits, and 5120 bytes
    // of slots.
    while (slots < static_cast<uint64_t>(set.digests.count) * 2)
        slots <<= 1;
    // 16 bits a digest: the slot count times 8, as 64-bit words.
    const size_t filter_bytes = static_cast<size_t>(slots), slot_bytes = static_cast<size_t>(slots) * size_t(length);
    if (!set.index_memory.allocate(filter_bytes + slot_bytes))
        return; // the chains answer
    set.filter = reinterpret_cast<uint64_t*>(set.index_memory.data());
    set.index = set.index_memory.data() + filter_bytes;
    const uint64_t mask = slots - 1, filter_mask = slots * 8 - 1;
    for (auto* b = set.digests.oldest; b; b = b->next) {
        const uint8_t* key = reinterpret_cast<const uint8_t*>(b->key.data);
        // A digest of zeros would look like a free slot, so a flag stands in for it and it is not
        // stored.
        if (digest_is_zero(key, length)) {
            set.index_has_zero = true;
            continue;
        }
        const uint64_t hash = digest_slot_hash(key, length);
        // The halves of the hash are swapped so that the filter bit comes from its upper half
        // while the slot comes from the lowest bits. Digests that share a slot thus need not share
        // a filter bit.
        const uint64_t bit = (hash >> 32 | hash << 32) & filter_mask;
        // The upper part picks the 64-bit word and the low six bits the place in it: bit 130 is
        // bit 2 of word 2.
        set.filter[bit >> 6] |= uint64_t(1) << (bit & 63);
        // Goes on to the next slot, wrapping at the end, until a free one turns up. The search
        // ends because at least half the slots stay free.
        for (uint64_t i = hash & mask;; i = (i + 1) & mask) {
            uint8_t* slot = set.index + i * static_cast<uint64_t>(length);
            if (digest_is_zero(slot, length)) {
                std::memcpy(slot, key, static_cast<size_t>(length));
                break;
            }
        }
    }
    // Set last: a nonzero key length is what marks the index as ready for the lookups.
    set.index_slots = slots;
    set.index_key_length = length;
}

} // namespace

// Asks for the filter word and the first slot that a following address_digest_set_has() will read.
// It gives no answer itself, but it may build the index.
void address_digest_set_prefetch(AddressDigestSet& set, const uint8_t* digest, int length)
{
    if (set.digests.count == 0)
        return;
    if (set.index_count != set.digests.count)
        digest_index_build(set);
    const int n = set.index_key_length;
    if (n == 0 || length != n)
        return;
    // The hash, filter bit and slot must be worked out exactly as in the build and the lookup, or
    // the wrong memory is fetched.
    const uint64_t hash = digest_slot_hash(digest, n);
    const uint64_t bit = (hash >> 32 | hash << 32) & (set.index_slots * 8 - 1);
    __builtin_prefetch(set.filter + (bit >> 6));
    __builtin_prefetch(set.index + (hash & (set.index_slots - 1)) * static_cast<uint64_t>(n));
}

// Tries the cheapest test first: length, zero digest, filter bit, then the slots. A negative
// length is never found.
bool address_digest_set_has(AddressDigestSet& set, const uint8_t* digest, int length)
{
    if (set.digests.count == 0 || length < 0)
        return false;
    if (set.index_count != set.digests.count)
        digest_index_build(set);
    const int n = set.index_key_length;
    if (n == 0) {
        String key;
        key.set(reinterpret_cast<const char*>(digest), length);
        return set.digests.find(key) != nullptr;
    }
    // Every digest of the set is n bytes long.
    if (length != n)
        return false;
    if (digest_is_zero(digest, n))
        return set.index_has_zero;
    const uint64_t mask = set.index_slots - 1, hash = digest_slot_hash(digest, n);
    const uint64_t bit = (hash >> 32 | hash << 32) & (set.index_slots * 8 - 1);
    // A clear bit proves the digest absent. A set bit may come from another digest, so the slots
    // still have to confirm it.
    if (!(set.filter[bit >> 6] & (uint64_t(1) << (bit & 63))))
        return false;
    for (uint64_t i = hash & mask;; i = (i + 1) & mask) {
        const uint8_t* slot = set.index + i * static_cast<uint64_t>(n);
        // The digest is not all zero at this point, so a match cannot be a free slot; reaching a
        // free slot ends the search.
        if (std::memcmp(slot, digest, static_cast<size_t>(n)) == 0)
            return true;
        if (digest_is_zero(slot, n))
            return false;
    }
}

bool address_digest_set_has(AddressDigestSet& set, const String& digest)
{
    if (set.digests.count == 0)
        return false;
    if (set.index_count != set.digests.count)
        digest_index_build(set);
    // Without an index the String is looked up as it stands, which spares the other overload's
    // copy of the key.
    if (set.index_key_length == 0)
        return set.digests.find(digest) != nullptr;
    // Null data is passed on with length 0, which fails the length test there before any byte is
    // read.
    return address_digest_set_has(set, reinterpret_cast<const uint8_t*>(digest.data), digest.data ? digest.length : 0);
}

// Logs only the settings that apply. Writing to MAPI takes precedence over writing to a directory,
// and the connection and retry settings appear only when neither is used.
void SendOperation::delivery_settings_log()
{
    const auto limit_text = [](int32_t n) {
        return n == SEND_NO_LIMIT ? String::from_cstr("none") : String::from_int(n);
    };
    log_setting("Test Mode", Var(test_mode));
    if (test_addresses.count > 0) {
        String joined;
        for (int i = 0; i < test_addresses.count; ++i) {
            if (i > 0)
                joined.append_cstr(", ");
            joined.append(*test_addresses.at(i));
        }
        log_setting_text("Test Address", joined);
    }
    log_setting("Preview Mode", Var(preview_mode));
    if (preview_mode)
        log_setting("Preview Limit", Var(preview_limit));
    log_setting("Last Recipient Only", Var(last_recipient_only));
    const bool to_directory = write_to_directory.length > 0;
    if (!write_to_mapi && !to_directory) {
        log_setting("Threads", Var(threads));
        if (identical_mode) {
            log_setting("Identical Mode", Var(true));
            log_setting("Identical Batch Size", Var(identical_batch_size));
        }
    }
    if (!preview_mode && !wait_until.is_invalid()) {
        Var when;
        when.set_datetime(wait_until);
        log_setting("Wait Until", when);
    }
    if (write_to_mapi) {
        String target;
        // The text is formatted only when it is not empty, so a null pointer does not reach %s.
        if (profile_name.length > 0)
            target.append_format("Profile='%s' ", profile_name.data);
        if (mapi_message_store.length > 0)
            target.append_format("MessageStore='%s' ", mapi_message_store.data);
        if (mapi_folder.length > 0)
            target.append_format("Folder='%s'", mapi_folder.data);
        log_setting_text("Write to MAPI", target);
    } else if (to_directory) {
        log_setting_text("Write To Directory", write_to_directory);
        if (write_to_directory_ini.length > 0)
            log_setting_text("Write To Directory/INI", write_to_directory_ini);
    } else {
        log_setting("Direct Delivery", Var(direct_delivery));
        if (direct_delivery) {
            log_setting("Direct Delivery Retries", Var(direct_delivery_retries));
            log_setting("Retry Direct Delivery Failures Locally", Var(retry_direct_failures_locally));
        }
        log_setting("Immediate Retries", Var(immediate_retries));
        if (delayed_retry) {
            String text;
            // Minutes become milliseconds, widened first because a 32-bit product would overflow
            // beyond 35791 minutes. The duration below is in hours and may have a fraction: 1.5
            // gives 5400000 ms.
            duration_text(text, static_cast<int64_t>(delayed_retry_interval) * 60000);
            log_setting_text("Delayed Retry Interval", text);
            duration_text(text, static_cast<int64_t>(delayed_retry_duration * 3600000.0));
            log_setting_text("Delayed Retry Duration", text);
            log_setting_text("Delayed Retry Directory", delayed_retry_dir);
        }
        log_setting("Recycle Connection", Var(recycle_connection));
        if (recycle_connection)
            log_setting_text("Recycle Limit", limit_text(recycle_limit));
    }
    if (repeats()) {
        log_setting("Repeat Interval", Var(repeat_interval));
        log_setting_text("Repeat Limit", limit_text(repeat_limit));
        log_setting("Close Database Between Repetitions", Var(close_database_between_repetitions));
    }
}

// ---------------------------------------------------------------------------
// Callbacks with defaults of their own

bool SendOperation::on_send_start(int)
{
    // The figures and abort flags of the previous run are cleared here, so an override that skips
    // this default would carry them into the next run.
    message_successes = 0;
    message_failures = 0;
    message_aborts = 0;
    bytes_sent = 0;
    thread_ms = 0;
    recipient_successes = 0;
    recipient_failures = 0;
    timing_ms = 0;
    aborted_flag = false;
    aborted_between_repetitions = false;
    run_stopped = false;
    terminal_status = 0;
    failure_reason_bytes = 0;
    immediate_retry_successes = 0;
    delayed_retry_successes = 0;
    step_work.clear();
    failure_reasons.init(32);
    dns_statistics_reset();
    return false;
}

bool SendOperation::pump_and_check_abort()
{
    // Pumped before the test, so an abort request that arrives with the pending events is noticed
    // by this same call.
    pump_once();
    return abort_requested();
}

void SendOperation::pump_once() { pump(0); }

void SendOperation::status_exclusions() { (void)status_text("Processing exclusions..."); }

bool SendOperation::status_query() { return status_text("Issuing database query..."); }

// ---------------------------------------------------------------------------
// The low-memory release and the host

bool SendOperation::release()
{
    // Gives memory back in stages, one per call, and returns true if that call freed something.
    // Suppression digests still being collected go first, and dropping the flag lets the next call
    // move on to the images.
    if (suppressions_growing) {
        suppressions_growing = false;
        address_digest_set_clear(suppression_md5);
        address_digest_set_clear(suppression_sha1);
        address_digest_set_clear(suppression_sha256);
        return true;
    }
    const int discarded = image_cache.trim();
    if (discarded > 0) {
        log.printf("\r\nOut of memory.  Discarding %d images from the cache.\r\n", discarded);
        return true;
    }
    // Noted before the lists are cleared, since their counts are zero afterwards.
    const bool held = host_stats.count > 0 || rejection_reasons.count > 0 || failure_reasons.count > 0;
    host_stats.clear();
    // Without a path host_stats_on() answers false from here on.
    host_stats_path.free();
    rejection_reasons.clear();
    failure_reasons.clear();
    // The purge stands on the left so that it runs in every case; behind held it would be skipped
    // whenever a list had entries.
    return dns_caches_purge() > 0 || held;
}

// A charset that is missing or not recognised gives a negative number, and the operation's own
// code page is used instead.
int SendOperation::html_codepage() const
{
    const int cp = charset_codepage(html_body_charset.data ? html_body_charset.data : "");
    return cp < 0 ? code_page : cp;
}

uint32_t SendOperation::adapter_address() { return adapter_next().to_value(); }

} // namespace ostrel
