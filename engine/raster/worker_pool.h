// WorkerPool: a fixed set of threads that run the indices of one parallel loop.
//
// Run(count, fn) calls fn(index, worker) for every index in [0, count) and
// returns when all are done; the calling thread takes part as worker 0, so a
// pool of one thread runs everything inline, and a loop never waits for a
// worker the system has not yet woken. Indices are handed out in
// increasing order from a shared counter; which worker runs which index is not
// fixed, so callers must keep each index's output separate to stay
// deterministic. Not reentrant: one Run at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace rm {

class WorkerPool {
  public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads in all, the caller included (at least 1).
    int GetThreadCount() const { return static_cast<int>(m_threads.size()) + 1; }
    // fn(int index, int worker). Taken by reference and called through a plain
    // function pointer, so that a render allocates nothing to start its tasks.
    template <typename Fn>
    void Run(int count, Fn&& fn) {
        using F = std::remove_reference_t<Fn>;
        RunTask(count, {const_cast<void*>(static_cast<const void*>(&fn)),
                        [](void* f, int index, int worker) { (*static_cast<F*>(f))(index, worker); }});
    }

  private:
    struct Task {
        void* fn = nullptr;
        void (*call)(void* fn, int index, int worker) = nullptr;
    };
    void RunTask(int count, Task task);
    void WorkerMain(int worker);
    void Drain(std::uint32_t generation, Task task, int count, int worker);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    // Under m_mutex: the current loop.
    Task m_task;
    int m_count = 0;
    std::uint32_t m_generation = 0;
    bool m_stop = false;
    std::atomic<std::uint64_t> m_next{0};  // generation << 32 | next index to hand out
    std::atomic<int> m_finished{0};        // tasks of the current loop done
};

}  // namespace rm
