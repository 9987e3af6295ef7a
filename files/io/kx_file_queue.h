#pragma once
// Reading files ahead of their consumer, and temporary files that hold a
// content.
//
// FileWorkQueue: the consumer queues file names, starts a worker and then
// asks for each file's content in turn; the worker has usually read it by
// then. At most max_done contents are held. Names are compared after
// lowering A-Z, so names that differ only in letter case share one entry;
// a file is read under the name it was given (Linux names differ in case).
// The queue has one lock for its names and values; get holds it while it
// reads a file. shutdown must run before the queue is destroyed.

#include "core/containers/kx_containers.h"
#include "core/containers/kx_hash_table.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"

#include <atomic>
#include <cstdint>

namespace kx {

class FileWorkQueue {
public:
    FileWorkQueue();
    virtual ~FileWorkQueue();
    FileWorkQueue(const FileWorkQueue&) = delete;
    FileWorkQueue& operator=(const FileWorkQueue&) = delete;

    // Produces the value for a name: a file error code. Here: the whole
    // file.
    virtual int process(const String& name, String& result);
    // Told after a value was stored; does nothing here.
    virtual void stored(const String& name, String* value);

    // Trims blanks and line breaks at both ends; an empty name is ignored.
    void add(const char* name);
    // Starts one more worker thread; false when it could not be made.
    [[nodiscard]] bool start();
    // The stored value for the name, read now when it is not there yet;
    // null for an empty name or a file of 2 GB or more.
    String* get(const char* name);
    // The consumer is done with the name's value.
    void remove(const char* name);
    // Stops the workers (polling every 50 ms) and empties the queue.
    void shutdown();

    int32_t max_done = 20;
    std::atomic<int32_t> workers{0};
    CriticalSection lock;
    Vector<String> pending;            // names as given, trimmed
    HashTable<String, String> done;    // lowered name -> content
    std::atomic<bool> stop{false};

private:
    static uint32_t worker(void* self);
    String* get_locked(const String& name);
};

// A content and the temporary file it is written to on demand.
class TempFile {
public:
    String content;
    String file_path; // empty until the file has been written

    // The first call writes the content to the temporary folder under the
    // file name (only its safe base name; numbered photo2.jpg, photo3.jpg,
    // ... while taken). Returns the path held, empty when the write failed.
    const char* path(const char* file_name);
    // Deletes the file when one was written.
    void remove();
};

// A String naming a temporary file. file_remove_named deletes the file (at
// the next restart when it cannot be deleted now) and empties the name:
// false, name kept, when neither worked. The replace forms then write a
// new temporary file and store its path in the name.
[[nodiscard]] bool file_remove_named(String& name);
[[nodiscard]] bool temp_named_replace(String& name, const void* data, int n);
[[nodiscard]] bool temp_named_replace_string(String& name, const String& data);
[[nodiscard]] bool temp_named_replace_empty(String& name);

} // namespace kx
