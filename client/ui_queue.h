#pragma once
// The queue the GUI thread drains: progress, log lines and results that the
// workers post. Workers never touch windows; they post here, and the main
// window's timer takes the jobs off on the GUI thread.

#include "core/string/kx_string.h"
#include "core/threads/kx_job_queue.h"

#include <cstdint>

namespace ostrel {

// Constant-initialised: empty and signalled before any constructor runs;
// never destroyed, so a worker still running at exit may post to it.
extern kx::JobQueue& ui_queue;

// A job with the command, a and b and a copy of the text.
void ui_queue_post(uint32_t command, intptr_t a, intptr_t b, const char* text);
// Command 16440, the spam filter's progress, with a copy of the text.
void ui_queue_post_16440(intptr_t a, intptr_t b, const kx::String& text);
// Command 16532; the text's buffer is taken over (text is left empty).
void ui_queue_post_16532(kx::String& text);

} // namespace ostrel
