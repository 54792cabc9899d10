// The benchmark binary's entry: initialise the table once (so "selected" is
// what a caller gets), then run every registered case.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "support.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// Counting allocator: cheap enough to stay in the timed binary, and the only
// way a benchmark can show that an operation allocated.
// Kept out of line: inlined, the pairs would show the compiler a free() of
// memory from operator new.
__attribute__((noinline)) void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) { return operator new(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace v3id::bench {
std::uint64_t Allocations() { return allocations.load(std::memory_order_relaxed); }
}  // namespace v3id::bench

int main(int argc, char** argv) {
    const uint32_t state = v3id::DispatchInitialize(1);
    benchmark::AddCustomContext("v3id_dispatch_state", std::to_string(state));
    __builtin_cpu_init();
    v3id::bench::RegisterOperations();
    v3id::bench::RegisterGlmPeers();
    v3id::bench::RegisterEigenPeers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
