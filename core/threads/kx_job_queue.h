#pragma once
// Jobs and the queues through which threads talk.
//
// A GenericCommand is one job: a command id, three integer words and a
// text. The words are pointer-sized: a job that concerns an object (a
// mailbox) carries its address in one of them. A job is copied into a
// queue and moved out of it.
//
// A JobQueue is a list of jobs under its own lock plus a signal that stays
// set until a get finds the list empty. The empty test and the reset happen
// under the list lock, and a producer appends under that lock before it
// signals, so a consumer that takes jobs until get returns false and then
// waits never misses one:
//
//     for (;;) {
//         while (queue.get(job))
//             handle(job);
//         queue.wait();
//     }
//
// Lock order: the list lock, then (only while get resets it) the signal's
// lock. put and put_front signal after leaving the list lock.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"

#include <cstdint>

namespace kx {

struct GenericCommand {
    uint32_t command = 0;
    intptr_t a = 0;
    intptr_t b = 0;
    intptr_t c = 0;
    String text;

    GenericCommand() = default;
    explicit GenericCommand(uint32_t command_id, intptr_t a_word = 0, intptr_t b_word = 0, intptr_t c_word = 0)
        : command(command_id), a(a_word), b(b_word), c(c_word)
    {
    }
};

extern template class Vector<GenericCommand>;
extern template class Deque<GenericCommand>;

class JobQueue {
public:
    // Constant-initialised: a global queue can take jobs before any
    // constructor runs.
    constexpr JobQueue() = default;
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Appends a copy at the back (put_front: inserts it at the front), then
    // signals.
    void put(const GenericCommand& job);
    void put_front(const GenericCommand& job);
    // Moves the first job into job and returns true; when the list is empty,
    // resets the signal and returns false.
    bool get(GenericCommand& job);
    // Whether no job waits (a snapshot: another thread may put one at once).
    bool empty();
    // Blocks until the queue is signalled, and leaves it signalled.
    void wait();

    void post(uint32_t command);
    void post_text(uint32_t command, const char* text);
    void post_string(uint32_t command, const String& text);
    void post_int(uint32_t command, intptr_t a);
    void post_int_text(uint32_t command, intptr_t a, const char* text);
    // Command 1 with a and b; the text's buffer is taken over (text is left empty).
    void post_kind1(intptr_t a, intptr_t b, String& text);
    // Appends a job whose text buffer is taken from job.text.
    void put_taking(GenericCommand& job);

private:
    void make_room();

    Semaphore signal_;
    ShortLock lock_;
    Deque<GenericCommand> jobs_;
};

} // namespace kx
