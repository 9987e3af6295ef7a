#include "client/worker_queues.h"

namespace ostrel {

constinit kx::JobQueue receive_queue;
constinit kx::JobQueue send_queue;
constinit kx::JobQueue spam_filter_queue;

} // namespace ostrel
