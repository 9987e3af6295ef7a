#include "files/io/kx_file_queue.h"

#include "core/threads/kx_thread.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/io/kx_temp_file.h"
#include "platform/time/pf_time.h"

namespace kx {

namespace {

// A file of 2 GB or more: file_read_string's "too large" code.
constexpr int file_too_large = 16;

bool is_blank_or_break(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The name, trimmed of blanks and line breaks at both ends when asked.
String queue_name(const char* name, bool trim)
{
    String key;
    if (!name)
        return key;
    const char* b = name;
    const char* e = name;
    while (*e)
        ++e;
    if (trim) {
        while (b < e && is_blank_or_break(*b))
            ++b;
        while (e > b && is_blank_or_break(e[-1]))
            --e;
    }
    key.set(b, static_cast<int>(e - b));
    return key;
}

// The table key: the name lowered (A-Z).
String queue_key(const String& name)
{
    String key = name;
    key.to_lower_ascii();
    return key;
}

} // namespace

// --- FileWorkQueue ---

FileWorkQueue::FileWorkQueue() = default;

FileWorkQueue::~FileWorkQueue()
{
    // Owners call shutdown first; this only makes sure no worker outlives
    // the table it fills.
    shutdown();
}

int FileWorkQueue::process(const String& name, String& result) { return file_read_string(name.data, result, 0); }

void FileWorkQueue::stored(const String&, String*) {}

void FileWorkQueue::add(const char* name)
{
    // The name itself is kept: file names differ in case on Linux, so only
    // the comparisons are made on the lowered form.
    String trimmed = queue_name(name, true);
    if (trimmed.length == 0)
        return;
    CriticalSectionGuard guard(lock);
    pending.add(trimmed);
}

bool FileWorkQueue::start()
{
    stop = false;
    {
        CriticalSectionGuard guard(lock);
        if (done.count == 0)
            done.init(hash_chains_for(max_done));
    }
    ++workers;
    ThreadHandle handle = thread_create(&FileWorkQueue::worker, this, 3, 0);
    if (!handle) {
        --workers;
        return false;
    }
    thread_handle_close(handle);
    return true;
}

uint32_t FileWorkQueue::worker(void* self)
{
    auto* q = static_cast<FileWorkQueue*>(self);
    while (!q->stop) {
        q->lock.enter();
        if (q->done.count < q->max_done && q->pending.count > 0) {
            const String name = *q->pending.get(0);
            q->pending.remove_first();
            // Read while still holding the lock: between taking the name and
            // storing its value the consumer could read, use and remove it,
            // and a value stored after that would never be removed.
            q->get_locked(name);
            q->lock.leave();
            continue;
        }
        q->lock.leave();
        pf_sleep_ms(50);
    }
    --q->workers;
    return 0;
}

String* FileWorkQueue::get_locked(const String& name)
{
    const String key = queue_key(name);
    if (String* value = done.find_value(key))
        return value;
    if (done.buckets.count == 0)
        done.init(hash_chains_for(max_done));
    String value;
    if (process(name, value) == file_too_large)
        return nullptr;
    auto* bucket = done.find_or_insert(key);
    bucket->value.take(value);
    stored(name, &bucket->value);
    if (pending.count > 0 && queue_key(*pending.get(0)) == key)
        pending.remove_first();
    return &bucket->value;
}

String* FileWorkQueue::get(const char* name)
{
    if (!name || !*name)
        return nullptr;
    const String given = queue_name(name, false);
    CriticalSectionGuard guard(lock);
    return get_locked(given);
}

void FileWorkQueue::remove(const char* name)
{
    const String key = queue_key(queue_name(name, false));
    CriticalSectionGuard guard(lock);
    done.remove_key(key);
}

void FileWorkQueue::shutdown()
{
    stop = true;
    while (workers.load() > 0)
        pf_sleep_ms(50);
    CriticalSectionGuard guard(lock);
    pending.clear();
    done.clear();
}

// --- TempFile ---

const char* TempFile::path(const char* file_name)
{
    if (file_path.length == 0) {
        String name;
        if (file_name)
            name.append_cstr(file_name);
        // The name may come from outside (an attachment's): only a bare
        // file name is joined to the folder.
        String candidate = temp_folder();
        if (candidate.length > 0) {
            candidate.append(path_safe_base_name(name, "file"));
            path_make_unique(candidate);
            if (file_write_string(candidate.data, content) == 0)
                file_path = static_cast<String&&>(candidate);
            else {
                // The write has failed: that is the report.
                (void)file_remove(candidate.data, 0);
            }
        }
    }
    return file_path.data ? file_path.data : "";
}

void TempFile::remove()
{
    if (file_path.length == 0)
        return;
    // One that cannot be removed now is removed at the next start.
    (void)file_remove(file_path.data, 0);
    file_path.clear();
}

// --- Temporary-file names ---

bool file_remove_named(String& name)
{
    if (name.length == 0)
        return true;
    if (!file_remove(name.data, REMOVE_AT_RESTART_ON_FAILURE))
        return false;
    name.clear();
    return true;
}

bool temp_named_replace(String& name, const void* data, int n)
{
    // One that cannot be removed now is removed at the next start; the new file gets a name of its own.
    (void)file_remove_named(name);
    String path;
    const bool ok = temp_file_write(data, n, &path);
    name = static_cast<String&&>(path);
    return ok;
}

bool temp_named_replace_string(String& name, const String& data)
{
    return temp_named_replace(name, data.data ? data.data : "", data.length);
}

bool temp_named_replace_empty(String& name) { return temp_named_replace(name, "", 0); }

} // namespace kx
