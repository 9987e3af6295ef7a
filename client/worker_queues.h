#pragma once
// The queues the mailbox workers wait on. The GUI thread puts a receive,
// send or spam-filter job for a mailbox on its worker's queue; each worker
// posts its progress and results to ui_queue.

#include "core/threads/kx_job_queue.h"

namespace ostrel {

// Constant-initialised: empty and signalled before any constructor runs;
// never destroyed, so workers still running at exit may use them.
extern kx::JobQueue& receive_queue;
extern kx::JobQueue& send_queue;
extern kx::JobQueue& spam_filter_queue;

} // namespace ostrel
