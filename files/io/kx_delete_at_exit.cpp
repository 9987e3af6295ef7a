#include "files/io/kx_delete_at_exit.h"

#include "core/containers/kx_hash_table.h"
#include "core/runtime/kx_never_destroyed.h"
#include "core/threads/kx_thread_lock.h"
#include "files/ops/kx_file_copy.h"

#include <cstdlib>

namespace kx {

namespace {

// A worker may add a file while the process exits: the list outlives it.
constinit NeverDestroyed<CriticalSection> g_lock_storage;
constinit NeverDestroyed<HashTable<bool, String>> g_files_storage;
constinit CriticalSection& g_lock = g_lock_storage.get();
constinit HashTable<bool, String>& g_files = g_files_storage.get();
bool g_registered = false; // under g_lock

void delete_at_exit_handler() { (void)files_delete_at_exit_now(); }

} // namespace

void file_delete_at_exit(const String& path)
{
    if (path.length == 0)
        return;
    CriticalSectionGuard hold(g_lock);
    if (!g_registered)
        g_registered = std::atexit(delete_at_exit_handler) == 0;
    if (g_files.buckets.count == 0)
        g_files.init(31);
    if (!g_files.find(path))
        g_files.set(path, true);
}

int files_delete_at_exit_now()
{
    // Taken out under the lock, deleted outside it: a slow disk holds up no
    // thread that adds a file meanwhile.
    HashTable<bool, String> files;
    {
        CriticalSectionGuard hold(g_lock);
        files = static_cast<HashTable<bool, String>&&>(g_files);
    }
    int deleted = 0;
    for (auto* b = files.first_bucket(); b; b = b->next)
        if (file_remove(b->key.data, 0))
            ++deleted;
    return deleted;
}

} // namespace kx
