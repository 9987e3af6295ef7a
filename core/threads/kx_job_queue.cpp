#include "core/threads/kx_job_queue.h"

namespace kx {

template class Vector<GenericCommand>;
template class Deque<GenericCommand>;

namespace {

constexpr int k_keep_buffer = 1024;
constexpr int k_first_room = 16;

} // namespace

// A deque grows its ring by one storage element per push into a full ring,
// and when the ring's head is not at storage 0 that push moves up to half
// the ring: a backlog that keeps growing would cost time in proportion to
// its length for every job. So before a push into a full ring the queue
// lays the ring out from storage 0 and doubles its room.
void JobQueue::make_room()
{
    if (jobs_.count < jobs_.items.count)
        return;
    if (jobs_.head != 0) {
        jobs_.items.rotate_left(jobs_.head);
        jobs_.head = 0;
    }
    jobs_.items.resize(jobs_.items.count < k_first_room ? k_first_room : jobs_.items.count * 2);
}

void JobQueue::put(const GenericCommand& job)
{
    lock_.enter();
    make_room();
    jobs_.push_back(job);
    lock_.leave();
    signal_.signal();
}

void JobQueue::put_front(const GenericCommand& job)
{
    lock_.enter();
    make_room();
    jobs_.push_front(job);
    lock_.leave();
    signal_.signal();
}

void JobQueue::put_taking(GenericCommand& job)
{
    lock_.enter();
    make_room();
    jobs_.push_back(GenericCommand(job.command, job.a, job.b, job.c));
    jobs_.at(jobs_.count - 1)->text.take(job.text);
    lock_.leave();
    signal_.signal();
}

bool JobQueue::get(GenericCommand& job)
{
    // The text moves out by exchanging buffers with the caller's job, so the
    // slot and the job both keep a buffer for the next ones and nothing is
    // copied under the lock. A large buffer of the caller's is let go first,
    // so that no slot keeps one alive.
    if (job.text.capacity > k_keep_buffer)
        job.text.free();
    lock_.enter();
    if (jobs_.count == 0) {
        signal_.reset();
        lock_.leave();
        return false;
    }
    GenericCommand* first = jobs_.at(0);
    job.command = first->command;
    job.a = first->a;
    job.b = first->b;
    job.c = first->c;
    job.text.swap(first->text);
    jobs_.remove_range(0, 0);
    lock_.leave();
    return true;
}

void JobQueue::wait()
{
    // Waiting never uses up the signal: while it is set, return at once;
    // else take the count as it comes and give it back.
    if (signal_.is_signalled())
        return;
    signal_.wait();
    signal_.release();
}

void JobQueue::post(uint32_t command) { put(GenericCommand(command)); }

void JobQueue::post_text(uint32_t command, const char* text)
{
    GenericCommand job(command);
    job.text.set(text, KX_ALL);
    put_taking(job);
}

void JobQueue::post_string(uint32_t command, const String& text)
{
    GenericCommand job(command);
    job.text = text;
    put_taking(job);
}

void JobQueue::post_int(uint32_t command, intptr_t a) { put(GenericCommand(command, a)); }

void JobQueue::post_int_text(uint32_t command, intptr_t a, const char* text)
{
    GenericCommand job(command, a);
    job.text.set(text, KX_ALL);
    put_taking(job);
}

void JobQueue::post_kind1(intptr_t a, intptr_t b, String& text)
{
    GenericCommand job(1, a, b);
    job.text.take(text);
    put_taking(job);
}

bool JobQueue::empty()
{
    lock_.enter();
    const bool none = jobs_.count == 0;
    lock_.leave();
    return none;
}

} // namespace kx
