// Sweeps over every input of a conversion (all 2^32 floats, say), split into
// blocks handed to a few threads.
//
// The sanitizers make every memory access several times dearer (the thread
// sanitizer some fifty times); there a sweep checks one block in
// kSanitizedBlockStride. Checks of named boundaries stay complete in every
// build.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define V3ID_TEST_TSAN 1
#endif
#if __has_feature(address_sanitizer)
#define V3ID_TEST_ASAN 1
#endif
#endif

namespace v3id::test {

#if defined(__SANITIZE_THREAD__) || defined(V3ID_TEST_TSAN)
inline constexpr uint32_t kSanitizedBlockStride = 256;
#elif defined(__SANITIZE_ADDRESS__) || defined(V3ID_TEST_ASAN)
inline constexpr uint32_t kSanitizedBlockStride = 16;
#else
inline constexpr uint32_t kSanitizedBlockStride = 1;
#endif

// Calls work(block) for the blocks 0 to count - 1 that this build checks,
// from two to eight threads. makeWorker() is called once in each thread and
// returns that thread's work callable, so that each thread owns its buffers.
// Returns the number of blocks checked.
template <typename MakeWorker>
uint64_t ForEachCheckedBlock(uint32_t count, MakeWorker makeWorker) {
    std::atomic<uint32_t> next{0};
    std::atomic<uint64_t> checked{0};
    auto run = [&] {
        auto work = makeWorker();
        for (;;) {
            const uint32_t block = next.fetch_add(1, std::memory_order_relaxed);
            if (block >= count) return;
            if (block % kSanitizedBlockStride != 0) continue;
            work(block);
            checked.fetch_add(1, std::memory_order_relaxed);
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(run);
    for (std::thread& t : pool) t.join();
    return checked.load();
}

}  // namespace v3id::test
