// WorkerPool: a fixed set of threads that run the indices of one parallel loop.
//
// Run(count, fn) calls fn(index, worker) for every index in [0, count) and
// returns when all are done; the calling thread takes part as worker 0, so a
// pool of one thread runs everything inline, and a loop never waits for a
// worker the system has not yet woken. Which worker runs which index is not
// fixed, so callers must keep each index's output separate to stay
// deterministic. Not reentrant: one Run at a time.
//
// The indices are cut into one run of neighbours per thread taking part
// (equal in count, or in the costs given), and each thread goes through its
// own run in increasing order before it takes what is left of the others',
// from their far ends. The same loop repeated, as in a frame after frame of
// the same scene, so gives each thread mostly the same indices as the last
// time, and with them the memory it touched then, still in its own cache.
//
// A frame is a few short loops in quick succession, so a worker that has run
// out of work keeps watching for the next loop for a little while before it
// goes to sleep, and the caller waits for the last index the same way: a loop
// that follows closely costs no system call and no wake-up latency. Run's
// third argument caps how many threads a loop asks for (never more than it has
// indices): a short loop does not pay for waking threads it cannot feed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace rm {

class WorkerPool {
  public:
    // More than this many threads are not made.
    static constexpr int kMaxThreads = 256;

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads in all, the caller included (at least 1).
    int GetThreadCount() const { return static_cast<int>(m_threads.size()) + 1; }
    // Says that the next loop ends a burst (a frame): the threads that run out
    // of work in it look for another loop only briefly before they sleep, so
    // that a program drawing frames on a timer does not keep them spinning
    // between its frames. When the last pause was short (frames drawn back to
    // back) they keep looking as after any other loop.
    void PauseFollows() { m_pauseFollows = true; }
    // fn(int index, int worker). Taken by reference and called through a plain
    // function pointer, so that a render allocates nothing to start its tasks.
    // At most maxThreads threads (the caller included) are asked to take part;
    // 0 or less: all of them. costs, when given, holds count weights by which
    // the indices are shared out among the threads (see above).
    template <typename Fn>
    void Run(int count, Fn&& fn, int maxThreads = 0, const std::uint32_t* costs = nullptr) {
        using F = std::remove_reference_t<Fn>;
        RunTask(count,
                {const_cast<void*>(static_cast<const void*>(&fn)),
                 [](void* f, int index, int worker) { (*static_cast<F*>(f))(index, worker); }},
                maxThreads, costs);
    }

  private:
    struct Task {
        void* fn = nullptr;
        void (*call)(void* fn, int index, int worker) = nullptr;
    };
    // One per worker thread, on a cache line of its own: the worker watches
    // only its own line while it waits.
    struct alignas(64) Slot {
        std::atomic<std::uint32_t> loop{0};  // the last loop this worker was asked to join
        std::atomic<bool> sleeping{false};
        std::mutex mutex;
        std::condition_variable wake;
    };
    // One thread's run of indices: next << 32 | end. The owner takes the next
    // one, others take the last one; both by compare-and-swap, so a claim
    // succeeds only while the index is still unclaimed in the current loop.
    struct alignas(64) Range {
        std::atomic<std::uint64_t> word{0};
    };
    void RunTask(int count, Task task, int maxThreads, const std::uint32_t* costs);
    bool ClaimOwn(int range, int& index);
    bool ClaimLast(int range, int& index);
    void Execute(int index, int worker);
    void WorkerMain(int worker);
    // Wakes the workers that worker passes loop on to, if they are asleep.
    void WakeHelpers(int worker, std::uint32_t loop);
    // Runs indices of the current loop until none is left to claim.
    void Drain(int worker);

    std::vector<std::thread> m_threads;
    std::vector<std::unique_ptr<Slot>> m_slots;  // m_slots[i] for worker i + 1
    std::atomic<bool> m_stop{false};
    std::uint32_t m_loop = 0;  // loops started (caller only)
    // The current loop. m_task and m_count are written before the ranges
    // publish the loop and are read only by a worker that has claimed an
    // index of it, which keeps the loop from ending until that index is done.
    Task m_task;
    int m_count = 0;
    std::unique_ptr<Range[]> m_ranges;           // one per thread; all empty between loops
    std::atomic<int> m_rangeCount{0};            // of the current loop
    alignas(64) std::atomic<int> m_finished{0};  // indices of the current loop done
    std::atomic<bool> m_callerSleeping{false};
    // Caller only: the pause hint and what the last pauses were like.
    bool m_pauseFollows = false, m_lastWasPause = false, m_shortPauses = false;
    std::chrono::steady_clock::time_point m_lastEnd;  // of the last loop
    std::atomic<std::int64_t> m_waitNs{0};            // how long a worker looks for the next loop
    std::mutex m_doneMutex;
    std::condition_variable m_done;
};

}  // namespace rm
