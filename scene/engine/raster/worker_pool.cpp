/*
 * Hands out the indices 0 to count - 1 to a fixed set of threads, with the calling thread working
 * along as worker 0. RunTask publishes the task under the mutex and raises the generation; each
 * thread then pulls indices from one shared counter, and the last to finish wakes the caller. The
 * task state is shared, so calls to RunTask must not overlap.
 */
#include "scene/engine/raster/worker_pool.h"

#include <algorithm>

namespace rm {

WorkerPool::WorkerPool(int threads) {
    threads = std::max(1, threads);
    m_threads.reserve(static_cast<size_t>(threads - 1));
    for (int i = 1; i < threads; ++i) m_threads.emplace_back([this, i] { WorkerMain(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
}

void WorkerPool::Drain(int worker) {
    for (;;) {
        int index = m_next.fetch_add(1, std::memory_order_relaxed);
        if (index >= m_count) break;
        m_task.call(m_task.fn, index, worker);
    }
}

void WorkerPool::RunTask(int count, Task task) {
    if (count <= 0) return;
    if (m_threads.empty() || count == 1) {
        for (int i = 0; i < count; ++i) task.call(task.fn, i, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = task;
        m_count = count;
        m_next.store(0, std::memory_order_relaxed);
        // Counts every thread, even one that will find no index left: m_task may be cleared only
        // when none can still read it.
        m_busy = static_cast<int>(m_threads.size());
        ++m_generation;
    }
    m_wake.notify_all();
    Drain(0);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_task = {};
}

void WorkerPool::WorkerMain(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Comparing generations catches a task published before this thread began to wait.
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
        }
        Drain(worker);
        bool last;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            last = --m_busy == 0;
        }
        if (last) m_done.notify_one();
    }
}

}  // namespace rm
