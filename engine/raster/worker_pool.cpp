#include "engine/raster/worker_pool.h"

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

void WorkerPool::Drain(std::uint32_t generation, Task task, int count, int worker) {
    // Indices are claimed from a counter tagged with the generation, so that a
    // worker waking up late, after its loop has ended, claims nothing of the next.
    std::uint64_t next = m_next.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<std::uint32_t>(next >> 32) != generation) return;
        const auto index = static_cast<std::uint32_t>(next);
        if (index >= static_cast<std::uint32_t>(count)) return;
        if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) continue;
        task.call(task.fn, static_cast<int>(index), worker);
        if (m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_one();
        }
        next = m_next.load(std::memory_order_acquire);
    }
}

void WorkerPool::RunTask(int count, Task task) {
    if (count <= 0) return;
    if (m_threads.empty() || count == 1) {
        for (int i = 0; i < count; ++i) task.call(task.fn, i, 0);
        return;
    }
    std::uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        generation = ++m_generation;
        m_task = task;
        m_count = count;
        m_finished.store(0, std::memory_order_relaxed);
        m_next.store(static_cast<std::uint64_t>(generation) << 32, std::memory_order_release);
    }
    m_wake.notify_all();
    Drain(generation, task, count, 0);
    // Only the tasks are waited for, not the workers: one the system has not
    // scheduled yet simply finds nothing left when it wakes.
    if (m_finished.load(std::memory_order_acquire) < count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_finished.load(std::memory_order_acquire) >= count; });
    }
}

void WorkerPool::WorkerMain(int worker) {
    std::uint32_t seen = 0;
    for (;;) {
        Task task;
        int count;
        std::uint32_t generation;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = generation = m_generation;
            task = m_task;
            count = m_count;
        }
        Drain(generation, task, count, worker);
    }
}

}  // namespace rm
