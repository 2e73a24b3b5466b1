#include "engine/raster/worker_pool.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rm {
namespace {

using Clock = std::chrono::steady_clock;

// How long a worker keeps watching for the next loop, and the caller for the
// end of its own, before they sleep. Long enough to bridge the gaps between
// the loops of a frame and between frames rendered back to back; short
// enough that an idle program does not keep cores busy.
constexpr auto kWorkerSpin = std::chrono::microseconds(200);
constexpr auto kWorkerSpinAtPause = std::chrono::microseconds(50);
constexpr auto kCallerSpin = std::chrono::microseconds(1000);

inline void CpuRelax() {
#if defined(__SSE2__)
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Polls done() until it holds (true) or the budget is spent (false). The
// thread keeps its core meanwhile: giving it up to whatever else is runnable
// could cost a whole time slice of another program.
template <typename Done>
bool SpinUntil(Clock::duration budget, Done done) {
    if (done()) return true;
    const Clock::time_point start = Clock::now();
    for (unsigned i = 1;; ++i) {
        if (done()) return true;
        CpuRelax();
        if ((i & 31) == 0 && Clock::now() - start > budget) return false;
    }
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
    threads = std::clamp(threads, 1, kMaxThreads);
    m_waitNs.store(std::chrono::nanoseconds(kWorkerSpin).count());
    m_ranges = std::make_unique<Range[]>(static_cast<size_t>(threads));
    m_slots.reserve(static_cast<size_t>(threads - 1));
    for (int i = 1; i < threads; ++i) m_slots.push_back(std::make_unique<Slot>());
    m_threads.reserve(static_cast<size_t>(threads - 1));
    for (int i = 1; i < threads; ++i) m_threads.emplace_back([this, i] { WorkerMain(i); });
}

WorkerPool::~WorkerPool() {
    m_stop.store(true);
    for (auto& slot : m_slots) {
        std::lock_guard<std::mutex> lock(slot->mutex);
        slot->wake.notify_one();
    }
    for (auto& t : m_threads) t.join();
}

bool WorkerPool::ClaimOwn(int range, int& index) {
    std::atomic<std::uint64_t>& word = m_ranges[static_cast<size_t>(range)].word;
    std::uint64_t v = word.load(std::memory_order_acquire);
    for (;;) {
        const auto next = static_cast<std::uint32_t>(v >> 32), end = static_cast<std::uint32_t>(v);
        if (next >= end) return false;
        if (word.compare_exchange_weak(v, v + (std::uint64_t{1} << 32), std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
            index = static_cast<int>(next);
            return true;
        }
    }
}

bool WorkerPool::ClaimLast(int range, int& index) {
    std::atomic<std::uint64_t>& word = m_ranges[static_cast<size_t>(range)].word;
    std::uint64_t v = word.load(std::memory_order_acquire);
    for (;;) {
        const auto next = static_cast<std::uint32_t>(v >> 32), end = static_cast<std::uint32_t>(v);
        if (next >= end) return false;
        if (word.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            index = static_cast<int>(end - 1);
            return true;
        }
    }
}

void WorkerPool::Execute(int index, int worker) {
    // Read before the count: once the last index is counted the caller may
    // start the next loop.
    const int count = m_count;
    m_task.call(m_task.fn, index, worker);
    if (m_finished.fetch_add(1) + 1 == count && m_callerSleeping.load()) {
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done.notify_one();
    }
}

void WorkerPool::Drain(int worker) {
    const int ranges = m_rangeCount.load(std::memory_order_acquire);
    int index;
    if (worker < ranges)
        while (ClaimOwn(worker, index)) Execute(index, worker);
    for (int d = worker < ranges ? 1 : 0; d < ranges; ++d) {
        const int other = (worker + d) % ranges;
        while (ClaimLast(other, index)) Execute(index, worker);
    }
}

void WorkerPool::WakeHelpers(int worker, std::uint32_t loop) {
    // A tree: worker w wakes 2w + 1 and 2w + 2, so that no thread makes more
    // than two wake-up calls before it starts on the loop itself.
    for (int helper = 2 * worker + 1; helper <= 2 * worker + 2; ++helper) {
        if (helper > static_cast<int>(m_slots.size())) return;
        Slot& slot = *m_slots[static_cast<size_t>(helper - 1)];
        if (slot.loop.load() != loop) return;  // not asked to join this one
        if (slot.sleeping.load()) {
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.wake.notify_one();
        }
    }
}

void WorkerPool::RunTask(int count, Task task, int maxThreads, const std::uint32_t* costs) {
    // Whether the pause after the last burst was short (frames drawn back to
    // back): then the threads keep looking through the next one as well.
    const Clock::time_point start = Clock::now();
    if (m_lastWasPause) m_shortPauses = start - m_lastEnd < kWorkerSpin;
    const bool pause = m_pauseFollows;
    m_pauseFollows = false;
    m_lastWasPause = pause;
    struct EndStamp {
        Clock::time_point& end;
        ~EndStamp() { end = Clock::now(); }
    } stamp{m_lastEnd};
    if (count <= 0) return;
    int threads = std::min(GetThreadCount(), count);
    if (maxThreads > 0) threads = std::min(threads, maxThreads);
    const int helpers = threads - 1;
    if (helpers <= 0) {
        for (int i = 0; i < count; ++i) task.call(task.fn, i, 0);
        return;
    }
    m_task = task;
    m_count = count;
    m_waitNs.store(
        std::chrono::nanoseconds(pause && !m_shortPauses ? kWorkerSpinAtPause : kWorkerSpin).count(),
        std::memory_order_relaxed);
    m_finished.store(0, std::memory_order_relaxed);
    // Thread k's run ends where the costs (or the indices) reach k + 1 shares.
    std::uint64_t total = 0;
    if (costs)
        for (int i = 0; i < count; ++i) total += costs[i];
    std::uint64_t sum = 0;
    int begin = 0, i = 0;
    for (int k = 0; k < threads; ++k) {
        int end = count;
        if (k + 1 < threads) {
            if (total > 0) {
                const std::uint64_t share = total * static_cast<std::uint64_t>(k + 1);
                while (i < count && (sum + costs[i]) * static_cast<std::uint64_t>(threads) <= share)
                    sum += costs[i++];
                end = i;
            } else {
                end = static_cast<int>(static_cast<std::int64_t>(count) * (k + 1) / threads);
            }
        }
        end = std::max(end, begin);
        m_ranges[static_cast<size_t>(k)].word.store(
            static_cast<std::uint64_t>(begin) << 32 | static_cast<std::uint32_t>(end),
            std::memory_order_release);
        begin = end;
    }
    m_rangeCount.store(threads, std::memory_order_release);
    const std::uint32_t loop = ++m_loop;
    // Highest first: a worker that sees its own slot changed also sees those
    // of the workers it is to wake.
    for (int helper = helpers; helper >= 1; --helper)
        m_slots[static_cast<size_t>(helper - 1)]->loop.store(loop);
    WakeHelpers(0, loop);
    Drain(0);
    const auto done = [&] { return m_finished.load(std::memory_order_acquire) >= count; };
    if (!SpinUntil(kCallerSpin, done)) {
        std::unique_lock<std::mutex> lock(m_doneMutex);
        // As with the workers' sleep: the last worker to finish counts, then
        // looks at m_callerSleeping; this thread does it the other way round.
        m_callerSleeping.store(true);
        while (m_finished.load() < count) m_done.wait(lock);
        m_callerSleeping.store(false, std::memory_order_relaxed);
    }
}

void WorkerPool::WorkerMain(int worker) {
    Slot& slot = *m_slots[static_cast<size_t>(worker - 1)];
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t loop = seen;
        const auto asked = [&] {
            loop = slot.loop.load(std::memory_order_acquire);
            return loop != seen || m_stop.load(std::memory_order_relaxed);
        };
        const std::chrono::nanoseconds budget(m_waitNs.load(std::memory_order_relaxed));
        if (!SpinUntil(budget, asked)) {
            std::unique_lock<std::mutex> lock(slot.mutex);
            // The caller stores loop before it looks at sleeping, this thread
            // stores sleeping before it looks at loop: one of them sees the other.
            slot.sleeping.store(true);
            while ((loop = slot.loop.load()) == seen && !m_stop.load()) slot.wake.wait(lock);
            slot.sleeping.store(false, std::memory_order_relaxed);
        }
        if (m_stop.load()) return;
        seen = loop;
        WakeHelpers(worker, loop);
        Drain(worker);
    }
}

}  // namespace rm
