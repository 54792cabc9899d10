// The benchmark binary's entry: initialise the table once (so "selected" is
// what a caller gets), then run every registered case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "support.h"
// Counting allocator: cheap enough to stay in the timed binary, and the only
// way a benchmark can show that an operation allocated.
#include "tests/support/counting_allocator.h"

namespace v3id::bench {
std::uint64_t Allocations() { return test::CountedAllocations(); }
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
