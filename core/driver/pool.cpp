// The shared worker pool: detached threads waiting on one task queue. It is
// created on first use and never destroyed (threads blocked on the queue
// end with the process); a child of fork() starts a fresh one.
#include "core/driver/pool.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace murvo {

namespace {

class Pool {
  public:
    explicit Pool(unsigned helpers) : helpers_(helpers) {}

    unsigned helpers() const { return helpers_; }

    // Starts the threads on first use; false when none could be started.
    void submit(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            if (!started_) start();
            if (running_ == 0) return;
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

  private:
    void start() {
        started_ = true;
        for (unsigned i = 0; i < helpers_; ++i) {
            try {
                std::thread([this] { work(); }).detach();
                ++running_;
            } catch (...) {
                break;  // no more threads to be had: the callers do the work
            }
        }
    }

    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    const unsigned helpers_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool started_ = false;
    unsigned running_ = 0;
};

std::atomic<Pool*> shared_pool{nullptr};

Pool& pool() {
    static const bool registered = [] {
        // The child of a fork has none of the parent's threads: it leaves the
        // old pool (whose lock another thread may have held) and makes its own.
        pthread_atfork(nullptr, nullptr, [] { shared_pool.store(nullptr); });
        return true;
    }();
    (void)registered;
    Pool* p = shared_pool.load(std::memory_order_acquire);
    if (p) return *p;
    auto fresh = std::make_unique<Pool>(available_cores() - 1);
    if (shared_pool.compare_exchange_strong(p, fresh.get(), std::memory_order_acq_rel))
        return *fresh.release();
    return *p;
}

// One run_parallel call, shared with the helpers that join it. A helper that
// starts after every index was handed out touches nothing but `next`.
struct Job {
    std::size_t n = 0;
    const std::function<void(std::size_t)>* body = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;

    void take_part() {
        for (std::size_t i; (i = next.fetch_add(1)) < n;) {
            (*body)(i);
            std::lock_guard lock(mutex);
            if (++done == n) finished.notify_all();
        }
    }
};

}  // namespace

unsigned available_cores() {
    static const unsigned cores = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            int n = CPU_COUNT(&set);
            if (n > 0) return unsigned(n);
        }
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return cores;
}

void run_parallel(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& body) {
    if (n == 0) return;
    if (threads == 0) threads = available_cores();
    std::size_t helpers = std::min<std::size_t>(threads, n) - 1;
    if (helpers == 0) {
        for (std::size_t i = 0; i < n; ++i) body(i);
        return;
    }
    Pool& shared = pool();
    helpers = std::min<std::size_t>(helpers, shared.helpers());
    auto job = std::make_shared<Job>();
    job->n = n;
    job->body = &body;
    for (std::size_t h = 0; h < helpers; ++h) shared.submit([job] { job->take_part(); });
    job->take_part();
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done == n; });
}

}  // namespace murvo
