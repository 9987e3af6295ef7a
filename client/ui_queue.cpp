/*
 * Wraps what a worker has to report in a GenericCommand job and puts it on the one process-wide
 * queue. The three post functions differ in the command they carry and in whether the text is
 * copied in or its buffer handed over.
 */
#include "client/ui_queue.h"

#include "core/runtime/kx_never_destroyed.h"

namespace ostrel {

using kx::GenericCommand;

namespace {

// Workers post to it until the process is gone: never destroyed.
constinit kx::NeverDestroyed<kx::JobQueue> ui_queue_storage;

} // namespace

constinit kx::JobQueue& ui_queue = ui_queue_storage.get();

void ui_queue_post(uint32_t command, intptr_t a, intptr_t b, const char* text)
{
    GenericCommand job(command, a, b);
    job.text.set(text, kx::KX_ALL);
    ui_queue.put_taking(job);
}

void ui_queue_post_16440(intptr_t a, intptr_t b, const kx::String& text)
{
    GenericCommand job(16440, a, b);
    job.text = text;
    ui_queue.put_taking(job);
}

void ui_queue_post_16532(kx::String& text)
{
    GenericCommand job(16532);
    job.text.take(text);
    ui_queue.put_taking(job);
}

} // namespace ostrel
