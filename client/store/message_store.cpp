#include "client/store/message_store.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/workers/mailbox_registry.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_move.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>
#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

// Where each folder's message file numbering last went on from, in this
// process (folder and prefix to the number after the last file written). A
// store made for one message (a worker filing into a folder whose list it
// does not hold) starts there instead of probing every number from its own
// start, which made filing many messages quadratic. Only a hint: it counts
// while the file it follows is still there, and the probe still skips any
// number whose file exists.
std::mutex number_hints_lock;

std::unordered_map<std::string, int32_t>& number_hints()
{
    static auto* hints = new std::unordered_map<std::string, int32_t>();
    return *hints;
}

std::string number_hint_key(const String& folder, const String& prefix)
{
    std::string key(folder.data ? folder.data : "", static_cast<size_t>(folder.length));
    key.push_back('\0');
    key.append(prefix.data ? prefix.data : "", static_cast<size_t>(prefix.length));
    return key;
}

constexpr uint32_t k_rebuild_progress_after_ms = 1000;
// The bits a remembering reload carries over from the old list.
constexpr uint32_t k_remembered_bits = SUMMARY_READ | SUMMARY_REPLIED | SUMMARY_STARRED;

bool no_progress(RebuildStage, double, const String&) { return false; }

std::atomic<RebuildProgressFn> progress_hook{no_progress};

bool progress(RebuildStage stage, double fraction, const String& detail)
{
    return progress_hook.load(std::memory_order_acquire)(stage, fraction, detail);
}

void put_u16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Whether an EmailSummary in memory is byte for byte its file form: a
// little-endian machine and the fields at their file offsets, no gaps. Then
// a load reads the records straight into the list (the three spare bytes
// come along and mean nothing); otherwise each is read field by field.
constexpr bool k_record_is_file_form =
    std::endian::native == std::endian::little && sizeof(EmailSummary) == SUMMARY_BYTES &&
    offsetof(EmailSummary, size) == 4 && offsetof(EmailSummary, received) == 8 && offsetof(EmailSummary, sent) == 16 &&
    offsetof(EmailSummary, from) == 24 && offsetof(EmailSummary, to) == 164 && offsetof(EmailSummary, subject) == 284 &&
    offsetof(EmailSummary, file_name) == 412 && offsetof(EmailSummary, colour) == 428 &&
    sizeof(kx::PackedDateTime) == 8 && std::is_trivially_copyable_v<EmailSummary> &&
    std::is_standard_layout_v<EmailSummary>;

// The summaries file's version, or -1 when it cannot be read.
int version_read(File& file)
{
    uint8_t b[2];
    if (!file.read(b, 2))
        return -1;
    return b[0] | b[1] << 8;
}

bool ends_with_nocase(const String& s, const char* tail)
{
    const int n = static_cast<int>(std::strlen(tail));
    if (s.length < n)
        return false;
    for (int i = 0; i < n; ++i) {
        char c = s.data[s.length - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

// The last component of a path.
String name_of(const String& path)
{
    int start = path.length;
    while (start > 0 && path.data[start - 1] != '/' && path.data[start - 1] != '\\')
        --start;
    String name;
    name.set(path.data + start, path.length - start);
    return name;
}

} // namespace

bool summary_file_name_valid(const String& name)
{
    if (name.length < 1 || name.length > SUMMARY_FILE_NAME_BYTES - 1)
        return false;
    for (int i = 0; i < name.length; ++i) {
        const auto c = static_cast<unsigned char>(name.data[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    // The extension also keeps out "." and "..".
    return ends_with_nocase(name, ".eml") || ends_with_nocase(name, ".msg");
}

bool summary_file_name_valid(const EmailSummary& summary)
{
    if (strnlen(summary.file_name, SUMMARY_FILE_NAME_BYTES) == SUMMARY_FILE_NAME_BYTES)
        return false;
    return summary_file_name_valid(summary.file_name_text());
}

String summary_file_path(const String& folder, const EmailSummary& summary)
{
    // A plain name joined to the folder names an entry of the folder
    // itself, never of a folder above or beside it.
    if (folder.length == 0 || !summary_file_name_valid(summary))
        return String();
    return path_join(folder, summary.file_name_text());
}

int message_file_shred(const String& path)
{
    const uint32_t attributes = file_attributes(path.data);
    if (attributes != PF_ATTR_INVALID && (attributes & PF_ATTR_REPARSE_POINT))
        return file_remove(path.data, 0) ? 0 : FILE_ERROR_DELETE;
    return file_wipe(path.data);
}

RebuildProgressFn rebuild_progress_set(RebuildProgressFn fn)
{
    return progress_hook.exchange(fn ? fn : no_progress, std::memory_order_acq_rel);
}

// --- Message files ---

String MessageStore::message_file_name(int32_t number, bool unchecked) const
{
    return String::from_format("%s%06d.%s", prefix.data ? prefix.data : "", number, unchecked ? "EML.UNC" : "eml");
}

String MessageStore::message_file_path(int32_t number, bool unchecked) const
{
    return path_join(folder, message_file_name(number, unchecked));
}

int MessageStore::message_file_write(String& text, bool unchecked, String* out_path)
{
    int32_t n = next_message < 0 ? 0 : next_message;
    const std::string hint_key = number_hint_key(folder, prefix);
    int32_t hint = 0;
    {
        std::lock_guard<std::mutex> hold(number_hints_lock);
        const auto it = number_hints().find(hint_key);
        if (it != number_hints().end())
            hint = it->second;
    }
    if (hint > n && (path_exists(message_file_path(hint - 1, false).data) ||
                     path_exists(message_file_path(hint - 1, true).data)))
        n = hint;
    String stored;
    String held;
    for (;;) {
        stored = message_file_path(n, false);
        held = message_file_path(n, true);
        ++n;
        if (!path_exists(stored.data) && !path_exists(held.data))
            break;
    }
    const String& path = unchecked ? held : stored;
    if (before_write && !before_write(path)) {
        text.free();
        return STORE_WRITE_FAILED;
    }
    if (mailbox && mailbox->use_encryption && !mailbox->message_text_encrypt(text)) {
        text.free();
        error_text = String::from_format("Failed to save email to file \"%s\":\r\n%s", path.data,
                                         file_error_text(FILE_ERROR_CORRUPTED));
        return STORE_WRITE_FAILED;
    }
    int code = create_folders(folder.data) ? 0 : FILE_ERROR_CREATE_DIRECTORY;
    if (code == 0 && durable) {
        code = file_replace_atomic(path.data, text.data, text.length);
    } else if (code == 0) {
        // Beside its place first, then renamed in: a stop mid-write leaves
        // no half message under a message file's name (a start-up removes
        // the leftover). Not synced here: where the message must survive a
        // power cut, the grouped mode syncs it with its batch and the
        // durable mode at once.
        String part = path;
        part.append_cstr(".kxnew-0");
        code = file_write_string(part.data, text);
        if (code == 0 && !pf_file_move(store_native_name(part).data, store_native_name(path).data, false))
            code = FILE_ERROR_WRITE;
        if (code != 0)
            (void)file_remove(part.data, 0);
        else if (durable_grouped)
            unsynced.add(path);
    }
    text.free();
    if (code != 0) {
        // No half-written file may take the number or read as a message
        // (the atomic replace cleans up after itself; the rename refuses
        // to replace a file another writer put there meanwhile).
        error_text = String::from_format("Failed to save email to file \"%s\":\r\n%s", path.data, file_error_text(code));
        return STORE_WRITE_FAILED;
    }
    if (out_path)
        *out_path = path;
    if (kind == 1)
        last_outgoing_tick = tick_count();
    next_message = n;
    {
        std::lock_guard<std::mutex> hold(number_hints_lock);
        number_hints()[hint_key] = n;
    }
    if (after_write && !after_write(path))
        return STORE_WRITE_FAILED;
    return STORE_OK;
}

int MessageStore::message_file_put(String& text, int32_t number, uint32_t flags, uint8_t colour,
                                   EmailSummary& summary, String& path)
{
    if (!mailbox) {
        text.free();
        return STORE_NO_MAILBOX;
    }
    summary.fill(text);
    summary.colour = colour;
    summary.flags |= flags;
    if (mailbox->always_read)
        summary.flags |= SUMMARY_READ;
    const int code = message_file_place(text, number, path);
    if (code != STORE_OK)
        return code;
    summary.file_name_set(path);
    if (summary.received.date.month == 0)
        summary.received.now();
    return STORE_OK;
}

int MessageStore::message_file_place(String& text, int32_t number, String& path)
{
    if (!mailbox) {
        text.free();
        return STORE_NO_MAILBOX;
    }
    path = message_file_path(number, false);
    if (mailbox->use_encryption && !mailbox->message_text_encrypt(text)) {
        text.free();
        error_text = String::from_format("Failed to save email to file \"%s\":\r\n%s", path.data,
                                         file_error_text(FILE_ERROR_CORRUPTED));
        return STORE_WRITE_FAILED;
    }
    String part = path;
    part.append_cstr(".kxnew-0");
    int code = file_write_string(part.data, text);
    text.free();
    if (code == 0 && !pf_file_move(store_native_name(part).data, store_native_name(path).data, false))
        code = FILE_ERROR_WRITE;
    if (code != 0) {
        (void)file_remove(part.data, 0);
        error_text = String::from_format("Failed to save email to file \"%s\":\r\n%s", path.data, file_error_text(code));
        return STORE_WRITE_FAILED;
    }
    unsynced.add(path);
    if (number >= next_message)
        next_message = number + 1;
    {
        const std::string hint_key = number_hint_key(folder, prefix);
        std::lock_guard<std::mutex> hold(number_hints_lock);
        int32_t& hint = number_hints()[hint_key];
        if (hint < number + 1)
            hint = number + 1;
    }
    return STORE_OK;
}

int32_t MessageStore::number_after_files() const
{
    Vector<String> names;
    {
        FileFinder finder;
        const String pattern = String::from_format("%s*", prefix.data ? prefix.data : "");
        (void)finder.names_find(path_join(folder, pattern).data, names, 4);
    }
    int32_t after = 0;
    for (int i = 0; i < names.count; ++i) {
        const String& name = *names.at(i);
        if (name.length <= prefix.length || !name.mid(0, prefix.length).equals_i(prefix))
            continue;
        int k = prefix.length;
        int64_t number = 0;
        while (k < name.length && name.data[k] >= '0' && name.data[k] <= '9' && number < INT32_MAX)
            number = number * 10 + (name.data[k++] - '0');
        if (k == prefix.length || k >= name.length || name.data[k] != '.')
            continue;
        if (number >= INT32_MAX - 1)
            number = INT32_MAX - 2;
        if (number + 1 > after)
            after = static_cast<int32_t>(number + 1);
    }
    return after;
}

String store_native_name(const String& path)
{
    String wide;
    if (!path_to_wide(path, wide, 0))
        return path;
    return file_native_name(wide);
}

bool MessageStore::files_sync()
{
    // Started together and synced one by one: one commit of the file
    // system's journal for the lot, not one per file. A file removed
    // meanwhile (filed by the spam pass) needs no sync.
    std::vector<String> names;
    std::vector<const char*> paths;
    names.reserve(static_cast<size_t>(unsynced.count));
    paths.reserve(static_cast<size_t>(unsynced.count));
    for (int i = 0; i < unsynced.count; ++i)
        names.push_back(store_native_name(*unsynced.at(i)));
    for (const String& n : names)
        paths.push_back(n.data ? n.data : "");
    bool ok = pf_files_sync(paths.data(), static_cast<int>(paths.size()));
    if (ok && unsynced.count > 0)
        ok = pf_folder_sync(store_native_name(folder).data);
    if (ok)
        unsynced.clear();
    return ok;
}

int MessageStore::message_file_copy_in(const String& source_path, String* out_path)
{
    if (!mailbox)
        return STORE_WRITE_FAILED;
    String text;
    const int code = mailbox->message_file_read(source_path.data, text);
    if (code != 0) {
        error_text = String::from_format("Failed to open message file \"%s\"\r\n\r\n%s", source_path.data,
                                         file_error_text(code));
        return STORE_WRITE_FAILED;
    }
    return message_file_write(text, false, out_path);
}

bool MessageStore::message_file_remove(const EmailSummary* summary, bool shred)
{
    if (!summary)
        return true;
    const String path = summary_file_path(folder, *summary);
    if (path.length == 0 || !path_exists(path.data))
        return true;
    if (shred) {
        const int code = message_file_shred(path);
        return code == 0 || code == FILE_ERROR_NOT_FOUND;
    }
    return file_remove(path.data, 0) || !path_exists(path.data);
}

// --- Storing ---

int MessageStore::message_add(String& text, uint32_t flags, const char* prefix_text, String* out_path, uint8_t colour)
{
    if (!mailbox) {
        text.free();
        return STORE_NO_MAILBOX;
    }
    if (flags & STORE_CHECK_HEADER) {
        if (!text_starts_with_header_line(text)) {
            text.free();
            return STORE_NOT_A_MESSAGE;
        }
        flags &= ~STORE_CHECK_HEADER;
    }
    if (prefix_text && *prefix_text)
        text.replace(0, 0, prefix_text, static_cast<int>(std::strlen(prefix_text)));
    EmailSummary summary;
    String path;
    const int code = message_file_summarised(text, flags, colour, summary, path);
    if (code != STORE_OK)
        return code;
    summary_append(summary);
    if (out_path)
        *out_path = path;
    return STORE_OK;
}

// The message's summary, and its file written: the file first, so a summary
// never names a file not yet there.
int MessageStore::message_file_summarised(String& text, uint32_t flags, uint8_t colour, EmailSummary& summary,
                                          String& path)
{
    summary.fill(text);
    summary.colour = colour;
    summary.flags |= flags;
    if (mailbox->always_read)
        summary.flags |= SUMMARY_READ;
    const int code = message_file_write(text, false, &path);
    if (code != STORE_OK)
        return code;
    summary.file_name_set(path);
    if (summary.received.date.month == 0)
        summary.received.now();
    return STORE_OK;
}

int MessageStore::message_add_unlisted(String& text, uint32_t flags, uint8_t colour)
{
    if (!mailbox) {
        text.free();
        return STORE_NO_MAILBOX;
    }
    // The records the file holds now: a whole number of them, or the list
    // is loaded (and rebuilt when needed) the ordinary way.
    int64_t records = -1;
    {
        File file;
        if (file.open(summaries_path().data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) == 0 &&
            version_read(file) == SUMMARIES_VERSION) {
            const int64_t size = file.size64();
            if (size >= 2 && (size - 2) % SUMMARY_BYTES == 0 && (size - 2) / SUMMARY_BYTES < SUMMARIES_MAX_RECORDS)
                records = (size - 2) / SUMMARY_BYTES;
        }
    }
    if (records < 0) {
        (void)folder_refresh(false);
        return message_add(text, flags, nullptr, nullptr, colour);
    }
    EmailSummary summary;
    String path;
    const int code = message_file_summarised(text, flags, colour, summary, path);
    if (code != STORE_OK)
        return code;
    uint8_t record[SUMMARY_BYTES];
    summary.to_bytes(record);
    File file;
    bool ok = file.open(summaries_path().data, FILE_OPEN_EXISTING) == 0 &&
              file.write_at(2 + int64_t{SUMMARY_BYTES} * records, record, SUMMARY_BYTES);
    if (!file.close())
        ok = false;
    if (!ok) {
        // The message is in its file; without the file of summaries the
        // next load rebuilds the list from the files, this one included.
        (void)file_remove(summaries_path().data, 0);
    }
    return STORE_OK;
}

bool MessageStore::summaries_append_unlisted(const Vector<EmailSummary>& records)
{
    if (records.count == 0)
        return true;
    const String path = summaries_path();
    {
        File file;
        if (file.open(path.data, FILE_OPEN_EXISTING) == 0 && version_read(file) == SUMMARIES_VERSION) {
            const int64_t size = file.size64();
            if (size >= 2 && (size - 2) % SUMMARY_BYTES == 0 &&
                (size - 2) / SUMMARY_BYTES + records.count <= SUMMARIES_MAX_RECORDS) {
                std::vector<uint8_t> block(size_t{SUMMARY_BYTES} * static_cast<size_t>(records.count));
                for (int i = 0; i < records.count; ++i)
                    records.at(i)->to_bytes(block.data() + size_t{SUMMARY_BYTES} * static_cast<size_t>(i));
                bool ok = file.write_at(size, block.data(), static_cast<int>(block.size()));
                if (!file.close())
                    ok = false;
                if (!ok) {
                    // The messages are in their files; without the file of
                    // summaries the next load rebuilds the list from them.
                    (void)file_remove(path.data, 0);
                }
                return ok;
            }
        }
    }
    // The rebuild lists these files too (read, without colour): they take
    // the marks given here.
    (void)folder_refresh(false);
    std::unordered_map<std::string, int> index;
    for (int i = 0; i < summaries.count; ++i) {
        String key = summaries.at(i)->file_name_text();
        key.to_lower_ascii();
        index.emplace(std::string(key.data ? key.data : "", static_cast<size_t>(key.length)), i);
    }
    for (int i = 0; i < records.count; ++i) {
        String key = records.at(i)->file_name_text();
        key.to_lower_ascii();
        const auto found = index.find(std::string(key.data ? key.data : "", static_cast<size_t>(key.length)));
        if (found != index.end())
            *summaries.at(found->second) = *records.at(i);
        else
            summaries.add(*records.at(i));
    }
    return summaries_write();
}

bool MessageStore::message_add_file(const String& path, uint32_t flags, uint8_t colour, String* out_path)
{
    if (out_path)
        out_path->clear();
    if (!mailbox)
        return false;
    String text;
    if (mailbox->message_file_read(path.data, text) != 0)
        return false;
    return message_add(text, flags, nullptr, out_path, colour) == STORE_OK;
}

int MessageStore::messages_add_files(const Vector<String>& paths)
{
    int stored = 0;
    for (int i = 0; i < paths.count; ++i)
        if (message_add_file(*paths.at(i), STORE_CHECK_HEADER | SUMMARY_READ | SUMMARY_SELECTED, 0, nullptr))
            ++stored;
    return stored;
}

bool MessageStore::message_remove_at(int i, bool shred)
{
    if (i < 0 || i >= summaries.count)
        return false;
    if (!message_file_remove(summaries.at(i), shred))
        return false;
    summaries.remove(i);
    summaries_write();
    return true;
}

// --- The summaries file ---

String MessageStore::summaries_path() const { return path_join(folder, SUMMARIES_FILE_NAME); }

int MessageStore::summary_append(const EmailSummary& summary)
{
    summaries.add(summary);
    const int i = summaries.count - 1;
    if (viewer)
        viewer->row_appended(i);
    summary_rewrite(i);
    return i;
}

bool MessageStore::summaries_write()
{
    if (folder.length == 0)
        return true;
    const String path = summaries_path();
    File file;
    bool ok = file.open(path.data, FILE_CREATE_ALWAYS) == 0 && file.set_write_buffered(true);
    if (ok) {
        uint8_t head[2];
        put_u16(head, SUMMARIES_VERSION);
        ok = file.write(head, 2);
        uint8_t record[SUMMARY_BYTES];
        for (int i = 0; ok && i < summaries.count; ++i) {
            summaries.at(i)->to_bytes(record);
            ok = file.write(record, SUMMARY_BYTES);
        }
    }
    if (!file.close())
        ok = false;
    if (!ok) {
        // A short file would load as a shorter list: the next load rebuilds.
        (void)file_remove(path.data, 0);
    }
    return ok;
}

void MessageStore::summary_rewrite(int i)
{
    if (i < 0 || i >= summaries.count)
        return;
    {
        File file;
        if (file.open(summaries_path().data, FILE_OPEN_EXISTING) == 0 && version_read(file) == SUMMARIES_VERSION) {
            uint8_t record[SUMMARY_BYTES];
            summaries.at(i)->to_bytes(record);
            const bool ok = file.write_at(2 + int64_t{SUMMARY_BYTES} * i, record, SUMMARY_BYTES);
            if (file.close() && ok)
                return;
        }
    }
    summaries_write();
}

void MessageStore::summaries_tail_write(int first)
{
    if (first < 0 || first >= summaries.count)
        return;
    {
        File file;
        const int64_t offset = 2 + int64_t{SUMMARY_BYTES} * first;
        if (file.open(summaries_path().data, FILE_OPEN_EXISTING) == 0 && version_read(file) == SUMMARIES_VERSION &&
            file.size64() >= offset) {
            const int n = summaries.count - first;
            std::vector<uint8_t> block(size_t{SUMMARY_BYTES} * static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                summaries.at(first + i)->to_bytes(block.data() + size_t{SUMMARY_BYTES} * static_cast<size_t>(i));
            const bool ok = file.write_at(offset, block.data(), static_cast<int>(block.size()));
            if (file.close() && ok)
                return;
        }
    }
    summaries_write();
}

void MessageStore::summary_flags_update(int i, uint32_t mask, bool set)
{
    File file;
    if (file.open(summaries_path().data, FILE_OPEN_EXISTING) != 0 || version_read(file) != SUMMARIES_VERSION)
        return;
    const int64_t offset = 2 + int64_t{SUMMARY_BYTES} * i;
    if (i < 0 || offset + 4 > file.size64())
        return;
    uint8_t b[4];
    if (!file.seek_to(offset) || !file.read(b, 4))
        return;
    uint32_t flags = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    flags = set ? (flags | mask) : (flags & ~mask);
    b[0] = static_cast<uint8_t>(flags);
    b[1] = static_cast<uint8_t>(flags >> 8);
    b[2] = static_cast<uint8_t>(flags >> 16);
    b[3] = static_cast<uint8_t>(flags >> 24);
    (void)file.write_at(offset, b, 4);
    (void)file.close();
}

bool MessageStore::summaries_load()
{
    File file;
    if (file.open(summaries_path().data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return false;
    if (version_read(file) != SUMMARIES_VERSION)
        return false;
    const int64_t size = file.size64();
    if (size < 2)
        return false;
    const int64_t n = (size - 2) / SUMMARY_BYTES;
    if (n > SUMMARIES_MAX_RECORDS)
        return false;
    if (!file.seek_to(2))
        return false;
    const int count = static_cast<int>(n);
    bool ok = true;
    if constexpr (k_record_is_file_form) {
        // The records are their own file form here: read straight into the
        // list, which is not zeroed first since the read fills every byte
        // of it (a short read empties it again).
        if (!summaries.try_resize_for_overwrite(count))
            return false;
        ok = count == 0 || file.read(summaries.at(0), SUMMARY_BYTES * count);
    } else {
        if (!summaries.try_resize(count))
            return false;
        // Whole blocks of records per read: the file is read once, front to back.
        constexpr int k_block = 512;
        uint8_t* buffer = new uint8_t[size_t{SUMMARY_BYTES} * k_block];
        for (int i = 0; ok && i < count; i += k_block) {
            const int m = count - i < k_block ? count - i : k_block;
            ok = file.read(buffer, SUMMARY_BYTES * m);
            for (int k = 0; ok && k < m; ++k)
                summaries.at(i + k)->read_bytes(buffer + size_t{SUMMARY_BYTES} * k);
        }
        delete[] buffer;
    }
    // A record that names anything but a file of this folder makes the
    // whole file untrustworthy: the folder is rebuilt from its files.
    for (int i = 0; ok && i < summaries.count; ++i)
        ok = summary_file_name_valid(*summaries.at(i));
    if (!ok)
        summaries.clear();
    return ok;
}

bool MessageStore::rebuild(bool force)
{
    (void)force;
    const uint32_t start = tick_count();
    bool shown = false;
    bool cancelled = false;
    error_text.clear();
    messages_pump_no_input();
    Vector<String> files;
    file_spec_resolve("*.eml;*.msg", files, folder, nullptr, nullptr, SPEC_QUIET_MISSING | SPEC_NO_LINE_NUMBERS);
    summaries.clear();
    const int n = files.count;
    (void)summaries.try_resize(n);
    int done = 0;
    String text;
    for (int i = 0; i < n; ++i) {
        if (!shown && tick_count() - start > k_rebuild_progress_after_ms) {
            shown = true;
            progress(RebuildStage::opened, 0.05, folder);
        }
        if (shown && progress(RebuildStage::fraction, 0.06 + 0.9 * i / n, folder)) {
            cancelled = true;
            break;
        }
        const String& path = *files.at(i);
        if (!summary_file_name_valid(name_of(path))) {
            // A summary could not name it (too long for the record, or a
            // control byte): left in place and named, like an unreadable one.
            error_text.append_format("%s: %s\r\n", path.data, file_error_text(FILE_ERROR_INVALID_NAME));
            continue;
        }
        const int code = mailbox ? mailbox->message_file_read(path.data, text) : file_read_string(path.data, text, 0);
        if (code != 0 || text.length == 0) {
            // Only a file that is empty on disk is rubbish; one that fails
            // to read or decrypt may hold the only copy of a message, so it
            // stays and is named in the folder's error text.
            if (code == 0 && file_size(path.data) == 0)
                (void)file_remove(path.data, 0);
            else
                error_text.append_format("%s: %s\r\n", path.data,
                                         file_error_text(code != 0 ? code : FILE_ERROR_CORRUPTED));
            continue;
        }
        EmailSummary* s = summaries.at(done++);
        summary_from_file(*s, path, text);
        s->flags |= SUMMARY_READ;
    }
    text.free();
    summaries.truncate(done);
    if (shown)
        progress(RebuildStage::writing, 0.96, folder);
    messages_pump_no_input();
    summaries_write();
    messages_pump_no_input();
    if (shown)
        progress(RebuildStage::closed, 1.0, folder);
    return cancelled;
}

void MessageStore::summary_from_file(EmailSummary& summary, const String& path, const String& text)
{
    summary.fill(text);
    summary.file_name_set(path);
    if (summary.received.date.month == 0) {
        PackedDateTime when;
        if (file_write_packed_datetime(path.data, when))
            summary.received = when;
    }
}

int MessageStore::unlisted_files_list()
{
    if (!mailbox)
        return 0;
    (void)folder_refresh(false);
    std::unordered_map<std::string, bool> listed;
    for (int i = 0; i < summaries.count; ++i) {
        String key = summaries.at(i)->file_name_text();
        key.to_lower_ascii();
        listed.emplace(std::string(key.data ? key.data : "", static_cast<size_t>(key.length)), true);
    }
    Vector<String> files;
    file_spec_resolve("*.eml;*.msg", files, folder, nullptr, nullptr, SPEC_QUIET_MISSING | SPEC_NO_LINE_NUMBERS);
    int added = 0;
    String text;
    for (int i = 0; i < files.count; ++i) {
        const String& path = *files.at(i);
        String key = name_of(path);
        if (!summary_file_name_valid(key))
            continue;
        key.to_lower_ascii();
        if (listed.count(std::string(key.data, static_cast<size_t>(key.length))))
            continue;
        // Unreadable: left alone, as a rebuild leaves it.
        if (mailbox->message_file_read(path.data, text) != 0 || text.length == 0)
            continue;
        EmailSummary summary;
        summary_from_file(summary, path, text);
        summary_append(summary);
        ++added;
    }
    text.free();
    return added;
}

bool MessageStore::folder_refresh(bool force)
{
    if (!mailbox)
        return false;
    if (!force && summaries_load())
        return false;
    return rebuild(force);
}

bool MessageStore::populate(bool remember, int32_t* newly_found)
{
    struct Kept {
        String name;
        uint32_t flags;
        uint8_t colour;
    };
    Vector<Kept, false> kept;
    if (remember)
        for (int i = 0; i < summaries.count; ++i) {
            const EmailSummary* s = summaries.at(i);
            kept.add(Kept{s->file_name_text(), s->flags, s->colour});
        }
    const int old_count = summaries.count;
    const bool cancelled = folder_refresh(remember);
    if (newly_found && summaries.count > old_count)
        *newly_found += summaries.count - old_count;
    if (remember) {
        HashTable<int, String> index;
        index.init(static_cast<int>(((kept.count / 4) + 1) * 1.25));
        for (int i = 0; i < kept.count; ++i) {
            String key = kept.at(i)->name;
            key.to_lower_ascii();
            if (!index.find_value(key))
                index.set(key, i);
        }
        for (int i = 0; i < summaries.count; ++i) {
            EmailSummary* s = summaries.at(i);
            String key = s->file_name_text();
            key.to_lower_ascii();
            if (const int* k = index.find_value(key)) {
                const Kept& old = *kept.at(*k);
                s->flags = (s->flags & ~k_remembered_bits) | (old.flags & k_remembered_bits);
                s->colour = old.colour;
            }
        }
        summaries_write();
    }
    if (viewer) {
        viewer->rows_rebuild();
        if (remember)
            viewer->reset_view();
    }
    return cancelled;
}

} // namespace ostrel
