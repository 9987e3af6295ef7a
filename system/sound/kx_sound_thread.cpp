#include "system/sound/kx_sound_thread.h"

#include "system/process/kx_pump.h"

namespace kx {

Thread* sound_thread = nullptr;

void sound_thread_wait()
{
    Thread* t = sound_thread;
    if (!t || t->finished)
        return;
    while (t->handle_get() && !t->finished)
        messages_pump_for(40);
}

void sound_play_default()
{
    if (Thread* t = sound_thread)
        t->second_queue.post_int(3, 3450);
}

} // namespace kx
