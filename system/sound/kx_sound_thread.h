#pragma once
// The sound thread: a worker whose run plays sounds, taking its commands
// from its second queue. Start-up installs it; until then there is none and
// these do nothing.

#include "core/threads/kx_thread.h"

namespace kx {

// The installed sound thread, or null.
extern Thread* sound_thread;

// Returns at once when the sound thread has finished; otherwise pumps the
// calling thread's messages 40 ms at a time while it runs.
void sound_thread_wait();
// Plays the built-in notification sound (command 3 with 3450).
void sound_play_default();

} // namespace kx
