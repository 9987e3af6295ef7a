#include "client/spam_pass.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/spam_clauses.h"
#include "client/main_timer.h"
#include "client/receive/receive_crash.h"
#include "client/receive/receive_engine.h"
#include "client/store/message_store.h"
#include "client/store/store_note.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "client/workers/mailbox_registry.h"
#include "core/threads/kx_thread_lock.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_spam.h"
#include "platform/fs/pf_file.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <cstdlib>
#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

constexpr char k_filing_suffix[] = ".filing";
// The note of a batch of filings, beside the unchecked files: a first line
// naming the form, then one line per message, "<unchecked file's
// name>\t<target folder's kind>\t<new file's name>\r\n". Written and
// synced before any of the batch's new files; removed once the batch's
// unchecked files are gone and their removal synced.
constexpr char k_batch_note[] = "batch.filing";
constexpr char k_batch_note_head[] = "Ostrel filing batch 1\r\n";
// A batch takes this many messages, or fewer when their texts reach
// k_batch_bytes: its syncs are paid once for all of them.
constexpr int k_batch_messages = 500;
constexpr int64_t k_batch_bytes = int64_t{16} << 20;

// The filing under way on the spam-filter worker: the pass names its note
// and target, the folder post notes it just before the new file is written.
struct Filing {
    String note_path; // "<source file>.filing"
    int32_t kind = 0; // the target folder's kind
    bool noted = false;
    bool stopped = false; // the crash seam stopped the pass
};
thread_local Filing* filing_now = nullptr;

// The last component of a path.
String name_of(const String& path)
{
    int start = path.length;
    while (start > 0 && path.data[start - 1] != '/' && path.data[start - 1] != '\\')
        --start;
    return path.mid(start, path.length - start);
}

// The note: the target folder's kind and the new file's name, one line each,
// synced before the new file exists.
bool filing_note(Filing& f, const String& target_path)
{
    String text = String::from_format("%d\r\n", f.kind);
    text.append(name_of(target_path));
    text.append_cstr("\r\n");
    if (file_replace_atomic(f.note_path.data, text.data, text.length) != 0)
        return false;
    f.noted = true;
    if (receive_crash_at(ReceiveStep::filing_noted)) {
        f.stopped = true;
        return false;
    }
    return true;
}

int folder_post_default(MailboxControl* folder, String& text, bool read, uint8_t colour)
{
    if (!folder || !folder->mailbox)
        return STORE_NO_MAILBOX;
    MessageStore store;
    store.folder = folder_directory(folder);
    store.kind = folder->kind;
    store.mailbox = folder->mailbox;
    spam_filing_prepare(store);
    // The new summary goes after those already there.
    return store.message_add_unlisted(text, read ? SUMMARY_READ : 0, colour);
}

DateTime clock_default() { return DateTime(DateTime::now); }

std::atomic<SpamFolderPostFn> folder_post{folder_post_default};
// A post installed as batch-capable (spam_folder_post_set): it files as the
// pass's own batches do, so the pass files whole batches itself.
std::atomic<SpamFolderPostFn> folder_post_batched{nullptr};
std::atomic<SpamClockFn> spam_clock{clock_default};

CriticalSection options_lock;
SpamPassOptions options;
bool rules_loaded = false;
// The clauses the scorer holds, in its order: a hit names one by index,
// and is counted on the table's row with the same where, how and text, so
// a row added or moved meanwhile does not take another's hits.
std::vector<SpamClause> scored_clauses;

struct SettingsSource {
    const ClientSettings* settings;
    bool lists; // the trusted and curse lists are read again
};

bool settings_get(const char* key, String& out, void* data)
{
    const SettingsSource* src = static_cast<const SettingsSource*>(data);
    const SettingValue* v = src->settings->find(key);
    if (!v)
        return false;
    if (!src->lists && (std::strcmp(key, "Friends") == 0 || std::strcmp(key, "Curses") == 0))
        return false;
    switch (v->kind) {
    case SettingKind::flag:
    case SettingKind::sound:
        out = String::from_cstr(v->checked() ? "1" : "0");
        return true;
    case SettingKind::choice:
    case SettingKind::colour:
        out = String::from_format("%d", v->number());
        return true;
    case SettingKind::text:
        out = v->text();
        return true;
    }
    return false;
}

// Removes a leading line that starts with prefix and returns its value
// (without the line break); false when the text does not start so.
bool leading_line_take(String& text, const char* prefix, String& value)
{
    if (!text.starts_with_cstr(prefix))
        return false;
    const int n = int(std::strlen(prefix));
    int end = n;
    while (end < text.length && text.data[end] != '\n')
        ++end;
    int value_end = end;
    if (value_end > n && text.data[value_end - 1] == '\r')
        --value_end;
    value = text.mid(n, value_end - n);
    (void)text.remove_first(end < text.length ? end + 1 : end);
    return true;
}

int leading_number(const String& value) { return value.data ? std::atoi(value.data) : 0; }

bool file_younger_than_hours(const String& path, const DateTime& now, int hours)
{
    FileInfo info;
    if (!file_info(path.data, &info, false) || !info.last_write.has_date())
        return false;
    const DateTime written = info.last_write.to_datetime();
    if (written.is_invalid())
        return false;
    return now.hours_between(written) < hours;
}

bool post(MailboxControl* folder, String& text, bool read, uint8_t colour)
{
    if (!folder)
        return false;
    return folder_post.load()(folder, text, read, colour) == STORE_OK;
}

// Files the message into folder, noting the filing beside the source first
// (see receive_crash.h). stopped: the crash seam ended the pass.
bool post_noted(MailboxControl* folder, String& text, bool read, uint8_t colour, const String& source, bool& stopped)
{
    if (!folder)
        return false;
    Filing f;
    f.note_path = source;
    f.note_path.append_cstr(k_filing_suffix);
    f.kind = folder->kind;
    filing_now = &f;
    const bool delivered = post(folder, text, read, colour);
    filing_now = nullptr;
    stopped = f.stopped;
    if (!delivered && !stopped && f.noted)
        (void)file_remove(f.note_path.data, 0);
    return delivered;
}

// The folder's store, for a worker or the start-up: its directory, kind and
// mailbox, no list loaded.
void store_bind(MessageStore& store, MailboxControl* folder)
{
    store.folder = folder_directory(folder);
    store.kind = folder->kind;
    store.mailbox = folder->mailbox;
}

// Removes the source of a finished filing: the unchecked file, or a
// Quarantine message with its summary. The removal is synced before the
// note goes, so that the note never outlives an undone removal.
void source_remove(MailboxControl* folder, const String& path, bool listed)
{
    if (listed && folder->store) {
        // An open list drops its summary when the GUI thread drains the
        // queue (a missing file counts as deleted there).
        (void)file_remove(path.data, 0);
        folder->store->message_remove_post(name_of(path));
    } else if (listed) {
        MessageStore store;
        store_bind(store, folder);
        (void)store.folder_refresh(false);
        const int k = store.summary_find(name_of(path));
        if (k < 0 || !store.message_remove_at(k, false))
            (void)file_remove(path.data, 0);
    } else {
        (void)file_remove(path.data, 0);
    }
    (void)pf_folder_sync(folder_directory(folder).data);
}

// A batch note a stop left in dir, the unchecked files' folder: each
// message whose new file is there is filed, and its unchecked file goes;
// one whose new file is missing keeps its unchecked file for the next
// pass, and an empty new file (a power cut before the batch's sync) goes
// instead. The same rule as a single note's, for every line.
void batch_finish(Mailbox* mailbox, const String& dir, const String& note)
{
    String text;
    (void)file_read_string(note.data, text, 0);
    const std::vector<String> lines = note_lines(text);
    bool removed = false;
    for (size_t i = 1; i < lines.size() && text.starts_with_cstr(k_batch_note_head); ++i) {
        const String& line = lines[i];
        const int tab1 = line.find_char('\t');
        const int tab2 = tab1 < 0 ? -1 : line.find_char('\t', tab1 + 1);
        if (tab2 < 0)
            continue;
        const String source_name = line.mid(0, tab1);
        const String kind_text = line.mid(tab1 + 1, tab2 - tab1 - 1);
        const String target_name = line.mid(tab2 + 1, line.length - tab2 - 1);
        MailboxControl* target =
            kind_text.length > 0 ? mailbox_folder_of_kind(mailbox, leading_number(kind_text)) : nullptr;
        if (!target || !note_plain_name(source_name) || !summary_file_name_valid(target_name))
            continue;
        const String source = path_join(dir, source_name);
        const String target_path = path_join(folder_directory(target), target_name);
        if (!path_exists(target_path.data))
            continue;
        if (file_size(target_path.data) == 0) {
            (void)file_remove(target_path.data, 0);
            continue;
        }
        if (path_exists(source.data) && file_remove(source.data, 0))
            removed = true;
    }
    if (removed && !pf_folder_sync(dir.data))
        return; // the note stays until the removals are durable
    (void)file_remove(note.data, 0);
}

// Filings a stop left half done in source_folder (the Inbox for unchecked
// files, the Quarantine, listed, for released messages): the source goes
// when its new file is there, else the note goes and the source waits for
// the next pass.
void filings_finish(Mailbox* mailbox, MailboxControl* source_folder, bool listed)
{
    const String dir = folder_directory(source_folder);
    Vector<String> notes;
    {
        FileFinder finder;
        const String pattern = path_join(dir, "*.filing");
        (void)finder.names_find(pattern.data, notes, 4 | 0x80);
    }
    for (int i = 0; i < notes.count; ++i) {
        const String note = path_join(dir, *notes.at(i));
        const String& name = *notes.at(i);
        if (!listed && name.equals_i(String::from_cstr(k_batch_note))) {
            batch_finish(mailbox, dir, note);
            continue;
        }
        const int suffix = int(sizeof k_filing_suffix) - 1;
        if (name.length <= suffix)
            continue;
        const String source = path_join(dir, name.mid(0, name.length - suffix));
        String text;
        (void)file_read_string(note.data, text, 0);
        // Two lines: the target folder's kind, the new file's name.
        String kind_line;
        String target_name;
        const int eol = text.find_char('\n');
        if (eol > 0) {
            kind_line = text.mid(0, eol);
            int end = text.find_char('\n', eol + 1);
            if (end < 0)
                end = text.length;
            target_name = text.mid(eol + 1, end - eol - 1);
            if (target_name.length > 0 && target_name.data[target_name.length - 1] == '\r')
                target_name = target_name.mid(0, target_name.length - 1);
        }
        MailboxControl* target = kind_line.length > 0 ? mailbox_folder_of_kind(mailbox, leading_number(kind_line))
                                                      : nullptr;
        // Only a plain message file name of the target folder counts.
        const String target_path = target && summary_file_name_valid(target_name)
                                       ? path_join(folder_directory(target), target_name)
                                       : String();
        if (path_exists(source.data) && target_path.length > 0 && file_size(target_path.data) > 0)
            source_remove(source_folder, source, listed);
        (void)file_remove(note.data, 0);
    }
}

// One message of a batch: where it goes, and its text until it is written.
struct BatchEntry {
    String source; // the unchecked file's name
    MailboxControl* target = nullptr;
    MessageStore* store = nullptr; // the target folder's, for the batch
    String text;
    bool read = false;
    uint8_t colour = 0;
    int32_t number = 0; // reserved for the batch
    bool written = false;
    EmailSummary summary;
};

// The unchecked files of a pass filed a batch at a time: one note names
// every filing of the batch, with the new names reserved; the new files are
// written, then synced once with their folders; the summaries are listed a
// folder at a time; the unchecked files are removed, their removal synced
// once, and the note goes. Each message still leaves its unchecked file
// only once its new file is durable.
class BatchFiler {
public:
    BatchFiler(const String& dir, bool lists)
        : dir_(dir), note_(path_join(dir, k_batch_note)), lists_(lists)
    {
    }

    bool full() const { return int(entries_.size()) >= k_batch_messages || bytes_ >= k_batch_bytes; }
    void add(const String& source, MailboxControl* target, String& text, bool read, uint8_t colour)
    {
        BatchEntry e;
        e.source = source;
        e.target = target;
        e.text.take(text);
        e.read = read;
        e.colour = colour;
        bytes_ += e.text.length;
        entries_.push_back(std::move(e));
    }
    // A message filed by another way meanwhile: the reserved numbers are
    // taken from the folders again.
    void numbers_forget() { stores_.clear(); }
    // Files what the batch holds. False when the pass must end: the crash
    // seam stopped it, or the note or a sync failed (what is not filed
    // keeps its unchecked file for the next pass).
    bool file();

private:
    String dir_;
    String note_;
    bool lists_;
    std::vector<BatchEntry> entries_;
    int64_t bytes_ = 0;
    // The target folders' stores by directory, each numbering on from
    // what its folder held when the pass first filed into it.
    std::map<std::string, std::unique_ptr<MessageStore>> stores_;

    MessageStore* store_for(MailboxControl* target);
    bool note_write(bool only_written);
    void roll_back();
};

MessageStore* BatchFiler::store_for(MailboxControl* target)
{
    const String dir = folder_directory(target);
    const std::string key(dir.data ? dir.data : "", size_t(dir.length));
    std::unique_ptr<MessageStore>& store = stores_[key];
    if (!store) {
        store.reset(new MessageStore);
        store_bind(*store, target);
        (void)create_folders(dir.data);
        store->next_message = store->number_after_files();
    }
    return store.get();
}

bool BatchFiler::note_write(bool only_written)
{
    String text = String::from_cstr(k_batch_note_head);
    for (const BatchEntry& e : entries_) {
        if (only_written && !e.written)
            continue;
        text.append(e.source);
        text.append_format("\t%d\t", e.target->kind);
        text.append(e.store->message_file_name(e.number, false));
        text.append_cstr("\r\n");
    }
    return file_replace_atomic(note_.data, text.data, text.length) == 0;
}

// A batch that cannot go on: its new files go (their unchecked files stay),
// then the note.
void BatchFiler::roll_back()
{
    for (BatchEntry& e : entries_)
        if (e.written && !file_remove(e.store->message_file_path(e.number, false).data, 0))
            return; // the note stays: the start-up finishes the batch
    (void)file_remove(note_.data, 0);
}

bool BatchFiler::file()
{
    if (entries_.empty())
        return true;
    bytes_ = 0;
    struct Clear {
        std::vector<BatchEntry>& v;
        ~Clear() { v.clear(); }
    } clear{entries_};
    for (BatchEntry& e : entries_) {
        e.store = store_for(e.target);
        e.number = e.store->next_message++;
    }
    if (!note_write(false))
        return false;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (receive_crash_at(ReceiveStep::filing_noted))
            return false;
    for (BatchEntry& e : entries_) {
        String path;
        e.written = e.store->message_file_put(e.text, e.number, e.read ? SUMMARY_READ : 0, e.colour, e.summary,
                                               path) == STORE_OK;
        if (!e.written && path_exists(e.store->message_file_path(e.number, false).data)) {
            // Another file took the name: the note must not make it this
            // message's (its unchecked file stays for the next pass).
            if (!note_write(true)) {
                roll_back();
                return false;
            }
        }
        if (e.written && receive_crash_at(ReceiveStep::filed))
            return false;
    }
    for (auto& [dir, store] : stores_) {
        if (store->unsynced_count() > 0 && !store->files_sync()) {
            roll_back();
            return false;
        }
    }
    // The summaries: through the open lists' queues, else after the last
    // records of each folder's summaries file.
    std::map<MessageStore*, Vector<EmailSummary>> listed;
    std::map<MessageStore*, Vector<EmailSummary>> unlisted;
    for (BatchEntry& e : entries_) {
        if (!e.written)
            continue;
        if (lists_ && e.target->store)
            listed[e.target->store].add(e.summary);
        else
            unlisted[e.store].add(e.summary);
    }
    for (auto& [shown, records] : listed)
        shown->message_listed_post(records.at(0), records.count);
    for (auto& [store, records] : unlisted)
        (void)store->summaries_append_unlisted(records);
    for (const BatchEntry& e : entries_)
        if (e.written && receive_crash_at(ReceiveStep::listed))
            return false;
    bool removed = false;
    for (const BatchEntry& e : entries_) {
        if (!e.written)
            continue;
        (void)file_remove(path_join(dir_, e.source).data, 0);
        removed = true;
        if (receive_crash_at(ReceiveStep::unchecked_removed))
            return false;
    }
    if (removed && !pf_folder_sync(dir_.data))
        return false; // the note stays until the removals are durable
    (void)file_remove(note_.data, 0);
    return true;
}

} // namespace

void spam_filing_prepare(MessageStore& store)
{
    // The source file goes once this one is stored: it must survive a crash.
    store.durable = true;
    if (Filing* f = filing_now) {
        store.before_write = [f](const String& path) { return filing_note(*f, path); };
        store.after_write = [f](const String&) {
            if (!receive_crash_at(ReceiveStep::filed))
                return true;
            f->stopped = true;
            return false;
        };
    }
}

SpamFilter& spam_scorer()
{
    // Never destroyed: the spam-filter worker may still score at exit.
    static SpamFilter* scorer = new SpamFilter;
    return *scorer;
}

void spam_scorer_configure(const ClientSettings* settings)
{
    SpamPassOptions o;
    SpamFilter& scorer = spam_scorer();
    if (settings) {
        ClientSettings* writable = const_cast<ClientSettings*>(settings);
        const bool lists = !rules_loaded || settings->trusted_changed || settings->curses_changed;
        SettingsSource src{settings, lists};
        SpamSettings s = scorer.settings_get();
        spam_settings_read(s, settings_get, &src);
        scorer.settings_set(s);
        if (lists) {
            // The lists are copied under the settings lock: the compose
            // window and the spam-list commands append to them.
            const String friends = writable->trusted_addresses_copy();
            const String curses = writable->curses_copy();
            scorer.trusted_set(friends);
            if (curses.length > 0)
                scorer.curses_set(curses);
            else
                scorer.curses_clear();
            writable->trusted_changed = false;
            writable->curses_changed = false;
        }
        SettingsSource rules{settings, false};
        spam_rules_read(scorer, settings_get, &rules);
        rules_loaded = true;
        o.check_spam = settings->checked("CheckSpam");
        o.quarantine_hours = settings->number("QuarantinePeriod");
        if (settings->checked("ColorizeDequarantined"))
            o.released_colour = uint8_t(settings->number("DequarantinedColor"));
    }
    SpamClauseTable& table = spam_clause_table();
    if (table.changed || !rules_loaded) {
        table.changed = false;
        // Hits still waiting name the clauses being replaced.
        spam_hits_hand_over(const_cast<ClientSettings*>(settings));
        scorer.clauses_clear();
        scored_clauses.clear();
        for (const SpamClauseRow& row : table.rows) {
            scorer.clause_add(row.clause);
            scored_clauses.push_back(row.clause);
        }
    }
    if (o.quarantine_hours < 1)
        o.quarantine_hours = 1;
    CriticalSectionGuard guard(options_lock);
    options = o;
}

SpamPassOptions spam_pass_options()
{
    CriticalSectionGuard guard(options_lock);
    return options;
}

void spam_hits_hand_over(ClientSettings* settings)
{
    (void)settings;
    List<int> hits;
    spam_scorer().hits_take(hits);
    if (hits.count == 0)
        return;
    const DateTime now = spam_clock.load()();
    char date[16] = {};
    if (!now.is_invalid())
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", now.date.year, now.date.month, now.date.day);
    SpamClauseTable& table = spam_clause_table();
    IterState it;
    for (int* hit = hits.iter_first(it); hit; hit = hits.iter_next(it)) {
        const int i = *hit;
        if (i < 0 || size_t(i) >= scored_clauses.size())
            continue;
        const SpamClause& fired = scored_clauses[size_t(i)];
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const SpamClause& c = table.rows[r].clause;
            if (c.where == fired.where && c.how == fired.how && c.text.equals(fired.text)) {
                table.hit_record(int(r), date);
                break;
            }
        }
    }
}

void mailbox_spam_filter_job(Mailbox* mailbox)
{
    if (!mailbox)
        return;
    const int32_t state = mailbox->mailbox_state();
    if (state == MAILBOX_LOCKED || state == MAILBOX_IDLE)
        return;
    mailbox_spam_filter(mailbox, false);
    const DateTime now = spam_clock.load()();
    if (mailbox->quarantine_time.is_invalid() ||
        now.hours_between(mailbox->quarantine_time) >= QUARANTINE_RECHECK_HOURS) {
        mailbox->quarantine_time = now;
        mailbox_spam_filter(mailbox, true);
    }
    ui_queue.put(GenericCommand(UI_SPAM_FINISHED, 0, 0, mailbox_word(mailbox)));
}

void mailbox_spam_filter(Mailbox* mailbox, bool recheck)
{
    EmailClient& c = email_client();
    if (!mailbox || c.closing)
        return;
    MailboxControl* inbox = mailbox_folder_of_kind(mailbox, FOLDER_KIND_INBOX);
    MailboxControl* quarantine = mailbox_folder_of_kind(mailbox, FOLDER_KIND_QUARANTINE);
    if (!inbox || (recheck && !quarantine))
        return;
    c.spam_stop = 0;
    SpamFilter& scorer = spam_scorer();
    EmailAddress parsed;
    const String own = parsed.parse(mailbox->email) ? parsed.address : mailbox->email;
    scorer.own_address_set(own);
    ui_queue_post(UI_JOB_SPAM_START, 0, 0, nullptr);
    ui_queue_post_16440(0, 100, mailbox->email);

    // A filing a stop left half done is finished first: its source is never
    // filed twice.
    filings_finish(mailbox, recheck ? quarantine : inbox, recheck);
    const String folder = recheck ? folder_directory(quarantine) : folder_directory(inbox);
    // A batch note that could not be finished is not written over: the
    // next pass tries again.
    if (!recheck && path_exists(path_join(folder, k_batch_note).data))
        return;
    Vector<String> names;
    {
        FileFinder finder;
        const String pattern = path_join(folder, recheck ? "*.eml" : "*.EML.UNC");
        (void)finder.names_find(pattern.data, names, 4 | 0x80);
    }
    if (names.count == 0)
        return;

    const SpamPassOptions o = spam_pass_options();
    const DateTime now = spam_clock.load()();
    MailboxControl* spam_folder = mailbox_folder_of_kind(mailbox, FOLDER_KIND_SPAM);
    // The unchecked files go in batches through the pass's own filing when
    // the installed post is one that files as it does; a post of another
    // kind (a test's) files each message itself.
    const SpamFolderPostFn route = folder_post.load();
    const bool batched = !recheck && (route == folder_post_default || route == folder_post_batched.load());
    BatchFiler batch(folder, route != folder_post_default);
    const int n = names.count;
    for (int i = 0; i < n; ++i) {
        if (c.spam_stop) {
            c.spam_stop = 0;
            break;
        }
        String progress = mailbox->email;
        progress.append_format(" - #%d of %d", i + 1, n);
        ui_queue_post_16440(i, n, progress);

        const String& name = *names.at(i);
        const String path = path_join(folder, name);
        if (recheck && file_younger_than_hours(path, now, o.quarantine_hours))
            continue;
        String text;
        if (mailbox->message_file_read(path.data, text) != 0)
            continue; // unreadable: the file stays for the next pass
        String value;
        int start_score = 0;
        if (leading_line_take(text, "X-Spam-Start: ", value))
            start_score = leading_number(value);
        if (recheck)
            spam_headers_remove(text);
        CrackedEmail message;
        (void)message.crack(text);

        int verdict = SPAM_VERDICT_NOT_SPAM;
        String headers;
        if (o.check_spam && !mailbox->exclude_from_spam) {
            // The run's own snapshot carries this mailbox's address: a
            // configuration the GUI thread makes meanwhile cannot swap it.
            SpamRun run;
            scorer.snapshot_take(run);
            run.settings.own_address = own;
            verdict = scorer.evaluate(run, text, message, headers, recheck ? SPAM_RUN_NO_QUARANTINE : 0, start_score);
            scorer.score_store(run.score);
        }

        MailboxControl* target = nullptr;
        bool read = true;
        int colour = 0;
        if (verdict == SPAM_VERDICT_QUARANTINE && !recheck) {
            target = quarantine;
        } else if (verdict == SPAM_VERDICT_SPAM) {
            target = spam_folder;
        } else if (verdict == SPAM_VERDICT_NOT_SPAM || verdict == SPAM_VERDICT_QUARANTINE) {
            target = inbox;
            read = false;
            if (text.starts_with_cstr("X-Message-Read: 1\r\n")) {
                read = true;
                (void)text.remove_first(19);
            }
            if (leading_line_take(text, "X-Color: ", value))
                colour = leading_number(value);
            if (recheck && colour == 0)
                colour = o.released_colour;
        }
        if (!target)
            continue; // kept: the next pass tries again
        headers.append(text);
        text.free();
        // A name the note's lines cannot hold goes the single way.
        if (batched && note_plain_name(name)) {
            batch.add(name, target, headers, read, uint8_t(colour));
            if (batch.full() && !batch.file())
                return;
            continue;
        }
        bool stopped = false;
        const bool delivered = post_noted(target, headers, read, uint8_t(colour), path, stopped);
        batch.numbers_forget();
        if (stopped)
            return;
        if (!delivered)
            continue; // kept: the next pass tries again
        if (receive_crash_at(ReceiveStep::listed))
            return;
        String note = path;
        note.append_cstr(k_filing_suffix);

        if (recheck && quarantine->store) {
            // The file goes now; the folder's list drops its summary when
            // the GUI thread drains the queue (a missing file counts as
            // deleted there), so that the list is never changed from here.
            (void)file_remove(path.data, 0);
            (void)pf_folder_sync(folder.data);
            quarantine->store->message_remove_post(name);
            (void)file_remove(note.data, 0);
            continue;
        }
        if (recheck) {
            MessageStore store;
            store.folder = folder_directory(quarantine);
            store.kind = quarantine->kind;
            store.mailbox = mailbox;
            (void)store.folder_refresh(false);
            const int k = store.summary_find(name);
            if (k >= 0 && store.message_remove_at(k, false)) {
                (void)pf_folder_sync(folder.data);
                (void)file_remove(note.data, 0);
                continue;
            }
        }
        (void)file_remove(path.data, 0);
        (void)pf_folder_sync(folder.data);
        if (receive_crash_at(ReceiveStep::unchecked_removed))
            return;
        (void)file_remove(note.data, 0);
    }
    (void)batch.file();
}

int received_mail_recover(Mailbox* mailbox)
{
    MailboxControl* inbox = mailbox ? mailbox_folder_of_kind(mailbox, FOLDER_KIND_INBOX) : nullptr;
    if (!inbox)
        return 0;
    // A stop may have come after an unchecked file was written and before
    // the downloaded-keys table was saved: the ids the files carry go into
    // the table, saved before any of them is filed, so that the next
    // receive stores none of them again.
    (void)unchecked_keys_recover(mailbox, folder_directory(inbox));
    filings_finish(mailbox, inbox, false);
    if (MailboxControl* quarantine = mailbox_folder_of_kind(mailbox, FOLDER_KIND_QUARANTINE))
        filings_finish(mailbox, quarantine, true);
    // Files written without their summary are listed; replacements a stop
    // left beside their files go.
    for (int i = 0; i < mailbox->folders.count; ++i) {
        MailboxControl* folder = mailbox->folders.at(i);
        if (!folder)
            continue;
        const String dir = folder_directory(folder);
        if (dir.length == 0 || !path_exists(dir.data))
            continue;
        Vector<String> leftovers;
        {
            FileFinder finder;
            const String pattern = path_join(dir, "*.kxnew-*");
            (void)finder.names_find(pattern.data, leftovers, 4);
        }
        for (int k = 0; k < leftovers.count; ++k)
            (void)file_remove(path_join(dir, *leftovers.at(k)).data, 0);
        MessageStore store;
        store_bind(store, folder);
        (void)store.unlisted_files_list();
    }
    Vector<String> unchecked;
    FileFinder finder;
    const String pattern = path_join(folder_directory(inbox), "*.EML.UNC");
    (void)finder.names_find(pattern.data, unchecked, 4);
    return unchecked.count;
}

void spam_pass_install() { (void)spam_filter_job_set(mailbox_spam_filter_job); }

SpamFolderPostFn spam_folder_post_set(SpamFolderPostFn fn, bool batched)
{
    if (fn && batched)
        folder_post_batched.store(fn);
    return folder_post.exchange(fn ? fn : folder_post_default);
}

SpamClockFn spam_clock_set(SpamClockFn fn) { return spam_clock.exchange(fn ? fn : clock_default); }

} // namespace ostrel
