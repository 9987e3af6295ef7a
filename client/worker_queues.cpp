#include "client/worker_queues.h"

#include "core/runtime/kx_never_destroyed.h"

namespace ostrel {

namespace {

// The workers wait on them until the process is gone: never destroyed.
constinit kx::NeverDestroyed<kx::JobQueue> receive_storage;
constinit kx::NeverDestroyed<kx::JobQueue> send_storage;
constinit kx::NeverDestroyed<kx::JobQueue> spam_filter_storage;

} // namespace

constinit kx::JobQueue& receive_queue = receive_storage.get();
constinit kx::JobQueue& send_queue = send_storage.get();
constinit kx::JobQueue& spam_filter_queue = spam_filter_storage.get();

} // namespace ostrel
