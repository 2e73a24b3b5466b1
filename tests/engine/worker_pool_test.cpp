// The rasterizer's worker pool: every index of every loop runs exactly once,
// however short the loops and however many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/raster/worker_pool.h"

namespace rm {
namespace {

TEST(WorkerPoolTest, EveryIndexRunsOnceInEveryLoop) {
    for (int threads : {1, 2, 5}) {
        WorkerPool pool(threads);
        EXPECT_EQ(pool.GetThreadCount(), threads);
        std::vector<std::atomic<int>> hits(64);
        for (int loop = 0; loop < 3000; ++loop) {
            const int count = (loop * 7) % 65;  // 0 to 64, short loops included
            for (auto& h : hits) h.store(0);
            std::atomic<int> seenWorkerOutOfRange{0};
            pool.Run(count, [&](int index, int worker) {
                hits[static_cast<size_t>(index)].fetch_add(1);
                if (worker < 0 || worker >= threads) seenWorkerOutOfRange.fetch_add(1);
            });
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(hits[static_cast<size_t>(i)].load(), i < count ? 1 : 0) << loop;
            ASSERT_EQ(seenWorkerOutOfRange.load(), 0);
        }
    }
}

// Workers that have gone to sleep between loops are woken for the next one,
// and a loop asking for fewer threads still runs every index.
TEST(WorkerPoolTest, LoopsAfterAPauseAndLoopsOnFewerThreads) {
    WorkerPool pool(6);
    std::vector<std::atomic<int>> hits(40);
    for (int loop = 0; loop < 12; ++loop) {
        if (loop % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (auto& h : hits) h.store(0);
        pool.Run(
            40, [&](int index, int) { hits[static_cast<size_t>(index)].fetch_add(1); }, loop % 4);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << loop;
    }
}

}  // namespace
}  // namespace rm
