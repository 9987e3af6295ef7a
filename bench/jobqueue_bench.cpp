// 1M jobs from one thread to another through a JobQueue, against the usual
// std::mutex + std::deque + std::condition_variable queue doing the same
// work. Each job carries a command, three words and a short text, and the
// consumer copies it out as a worker does. The two queues run in turns
// (bench/paired_rounds.h); the run ends with the ratio JobQueue time / std
// time (below 1 means the JobQueue is faster).
//
// Two pairs: a new queue on each side for every round, so that each round
// also pays for the backlog the producer builds while the consumer sleeps
// (a JobQueue's slots are objects of their own, a std::deque's jobs share
// blocks), and one queue per side kept for all rounds, as the program keeps
// its queues for its whole run (a JobQueue reuses its slots; a std::deque
// gives its blocks back as it empties).

#include "core/threads/kx_job_queue.h"

#include "bench/paired_rounds.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

using namespace kx;

namespace {

constexpr int k_jobs = 1000000;
constexpr uint32_t k_quit = 11140;
const char k_text[] = "progress 42%";

void jobs_through(JobQueue& q)
{
    int64_t sum = 0;
    std::thread consumer([&] {
        GenericCommand job;
        for (;;) {
            while (q.get(job)) {
                if (job.command == k_quit)
                    return;
                sum += job.a + job.text.length;
            }
            q.wait();
        }
    });
    GenericCommand job(1);
    job.text.set(k_text, KX_ALL);
    for (int i = 0; i < k_jobs; ++i) {
        job.a = i;
        q.put(job);
    }
    q.post(k_quit);
    consumer.join();
    benchmark::DoNotOptimize(sum);
}

struct StdJob {
    uint32_t command = 0;
    intptr_t a = 0, b = 0, c = 0;
    std::string text;
};

class StdQueue {
public:
    void put(const StdJob& job)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            jobs_.push_back(job);
        }
        ready_.notify_one();
    }
    void get(StdJob& job)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        ready_.wait(hold, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<StdJob> jobs_;
};

void jobs_through(StdQueue& q)
{
    int64_t sum = 0;
    std::thread consumer([&] {
        StdJob job;
        for (;;) {
            q.get(job);
            if (job.command == k_quit)
                return;
            sum += job.a + static_cast<int64_t>(job.text.size());
        }
    });
    StdJob job;
    job.command = 1;
    job.text = k_text;
    for (int i = 0; i < k_jobs; ++i) {
        job.a = i;
        q.put(job);
    }
    StdJob quit;
    quit.command = k_quit;
    q.put(quit);
    consumer.join();
    benchmark::DoNotOptimize(sum);
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("Jobs (new queues)", timed([] {
                      JobQueue q;
                      jobs_through(q);
                  }),
                  timed([] {
                      StdQueue q;
                      jobs_through(q);
                  }),
                  15);
    static JobQueue kept_ours;
    static StdQueue kept_std;
    register_pair("Jobs (queues kept)", timed([] { jobs_through(kept_ours); }), timed([] { jobs_through(kept_std); }), 15);
    return run_pairs(argc, argv, "JobQueue / std queue time ratio");
}
