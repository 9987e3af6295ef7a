#include "client/store/message_store.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/workers/mailbox_registry.h"
#include "files/paths/kx_path.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"

#include <string>
#include <unordered_set>

// The folder queue of a store: the workers post, the GUI thread drains.

namespace ostrel {

using namespace kx;

namespace {

constexpr uint32_t k_drain_pump_every_ms = 250;

// A file name in lower case (ASCII), as a key.
std::string lower_key(const String& name)
{
    std::string key(name.data ? name.data : "", static_cast<size_t>(name.length));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

} // namespace

// --- The folder queue ---

void MessageStore::message_post(String& text, bool read, uint8_t colour)
{
    GenericCommand job(FOLDER_JOB_STORE, read ? 1 : 0, colour);
    job.text.take(text);
    queue.put_taking(job);
}

void MessageStore::message_remove_post(const String& file_name)
{
    GenericCommand job(FOLDER_JOB_REMOVE);
    job.text = file_name;
    queue.put_taking(job);
}

void MessageStore::message_list_post(const String& file_name, bool read, uint8_t colour)
{
    GenericCommand job(FOLDER_JOB_LIST, read ? 1 : 0, colour);
    job.text = file_name;
    queue.put_taking(job);
}

void MessageStore::message_listed_post(const EmailSummary* records, int count)
{
    if (!records || count <= 0)
        return;
    GenericCommand job(FOLDER_JOB_LIST_SUMMARY);
    std::string bytes(static_cast<size_t>(SUMMARY_BYTES) * static_cast<size_t>(count), '\0');
    for (int i = 0; i < count; ++i)
        records[i].to_bytes(reinterpret_cast<uint8_t*>(bytes.data()) + size_t{SUMMARY_BYTES} * static_cast<size_t>(i));
    job.text.set(bytes.data(), static_cast<int>(bytes.size()));
    queue.put_taking(job);
}

int MessageStore::summary_find(const String& file_name) const
{
    for (int i = 0; i < summaries.count; ++i)
        if (summaries.at(i)->file_name_text().equals_i(file_name))
            return i;
    return -1;
}

void MessageStore::queue_process()
{
    if (!email_client().running || !mailbox_is_valid(mailbox))
        return;
    const int32_t state = mailbox->mailbox_state();
    if (state != MAILBOX_LOCKED && !mailbox->mailbox_state_set(MAILBOX_BUSY))
        return;
    bool stored = false;
    bool removed = false;
    bool marked = false;
    uint32_t pumped = tick_count();
    // Summaries listed from files the workers wrote are written out
    // together (from index unwritten on), not one open of the summaries
    // file each; a job that writes the file itself goes after them.
    int unwritten = -1;
    const auto flush = [&] {
        if (unwritten >= 0)
            summaries_tail_write(unwritten);
        unwritten = -1;
    };
    // The names listed, lower case, to list each file once without a walk
    // of the list per job; made at the first listing job.
    std::unordered_set<std::string> names;
    bool names_made = false;
    const auto listed = [&](const String& name) {
        if (!names_made) {
            names_made = true;
            for (int i = 0; i < summaries.count; ++i)
                names.insert(lower_key(summaries.at(i)->file_name_text()));
        }
        return names.count(lower_key(name)) > 0;
    };
    const auto list = [&](const EmailSummary& summary) {
        summaries.add(summary);
        const int i = summaries.count - 1;
        if (viewer)
            viewer->row_appended(i);
        if (unwritten < 0)
            unwritten = i;
        names.insert(lower_key(summary.file_name_text()));
        stored = true;
    };
    GenericCommand job;
    while (queue.get(job)) {
        if (!marked && (job.command == FOLDER_JOB_STORE || job.command == FOLDER_JOB_REMOVE ||
                        job.command == FOLDER_JOB_LIST || job.command == FOLDER_JOB_LIST_SUMMARY)) {
            marked = true;
            if (viewer)
                viewer->marks_save();
        }
        if (job.command == FOLDER_JOB_STORE) {
            flush();
            names_made = false;
            names.clear();
            String text = job.text;
            const int code = message_add(text, job.a > 0 ? SUMMARY_READ : 0, nullptr, nullptr,
                                         static_cast<uint8_t>(job.b));
            if (code != STORE_OK) {
                // The message may exist nowhere else: it waits at the head
                // of the queue for the next drain; error_text says why.
                queue.put_front(job);
                break;
            }
            stored = true;
        } else if (job.command == FOLDER_JOB_LIST) {
            // Listed once: a file already named (listed again at start-up)
            // or gone meanwhile is passed over.
            const String path = summary_file_name_valid(job.text) ? path_join(folder, job.text) : String();
            String text;
            if (path.length > 0 && !listed(job.text) && mailbox->message_file_read(path.data, text) == 0 &&
                text.length > 0) {
                EmailSummary summary;
                summary_from_file(summary, path, text);
                summary.colour = static_cast<uint8_t>(job.b);
                if (job.a > 0 || mailbox->always_read)
                    summary.flags |= SUMMARY_READ;
                list(summary);
            }
        } else if (job.command == FOLDER_JOB_LIST_SUMMARY) {
            // The writer filled the summaries from the texts it wrote; a
            // name already listed (listed again at start-up) is passed over.
            const int n = job.text.length % SUMMARY_BYTES == 0 ? job.text.length / SUMMARY_BYTES : 0;
            for (int k = 0; k < n; ++k) {
                EmailSummary summary;
                summary.read_bytes(reinterpret_cast<const uint8_t*>(job.text.data) + size_t{SUMMARY_BYTES} * k);
                if (summary_file_name_valid(summary) && !listed(summary.file_name_text()))
                    list(summary);
            }
        } else if (job.command == FOLDER_JOB_REMOVE) {
            flush();
            names_made = false;
            names.clear();
            const int i = summary_find(job.text);
            if (i >= 0 && message_remove_at(i, false))
                removed = true;
        }
        if (tick_count() - pumped >= k_drain_pump_every_ms) {
            messages_pump();
            pumped = tick_count();
        }
    }
    flush();
    if ((stored || removed) && viewer)
        viewer->drained(stored);
    if (state != MAILBOX_LOCKED)
        mailbox->mailbox_state_set(MAILBOX_IDLE);
    for (int i = 0; i < subfolders.count; ++i)
        if (MessageStore* sub = *subfolders.at(i))
            sub->queue_process();
}

} // namespace ostrel
