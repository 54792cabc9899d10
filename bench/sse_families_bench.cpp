// The SSE and SSE2 forms beside the portable form, each called through a
// function pointer as the dispatch table calls it. Names are
// Operation/family[/size]; ratios come from one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"

namespace v3id {
namespace {

using runtime::SlotFunction;
using runtime::SlotId;

// The portable form, then each compiled SSE-class family's own form of S.
template <SlotId S>
std::vector<std::pair<std::string, SlotFunction<S>>> Forms() {
    // The slot number as an integer: PortableSlot takes it, and each FormEntry's slot is compared
    // against it.
    const auto slot = static_cast<uint32_t>(S);
    // The portable form goes in first, so each list has at least one entry even when no SSE-class
    // family is compiled in or can run.
    std::vector<std::pair<std::string, SlotFunction<S>>> forms = {
        {"portable", reinterpret_cast<SlotFunction<S>>(runtime::PortableSlot(slot))}};
    for (const runtime::Family& family : runtime::CompiledFamilies()) {
        const std::string name = family.name;
        // Only the sse and sse2 families are kept, and only when canRunHere says yes. That answer
        // depends on __builtin_cpu_init having run before registration, which the initialiser at
        // the end of the file arranges.
        if ((name != "sse" && name != "sse2") || !family.canRunHere()) continue;
        // Every entry of the family whose slot matches is appended under the family's name.
        for (const runtime::FormEntry& entry : family.forms)
            if (entry.slot == slot)
                forms.push_back({name, reinterpret_cast<SlotFunction<S>>(entry.function)});
    }
    return forms;
}

// A fixed seed gives the same sequence on every run. The draws happen when each case's body runs,
// so a case's inputs also depend on which cases ran before it in the same process.
std::mt19937 engine(7);
// Each call draws one float uniformly from [lo, hi), by default [-2, 2).
float Any(float lo = -2.0f, float hi = 2.0f) {
    return std::uniform_real_distribution<float>(lo, hi)(engine);
}
Matrix AnyMatrix() {
    Matrix m;
    for (auto& row : m.m)
        for (float& e : row) e = Any();
    // Every entry starts in [-2, 2); adding 4 puts the diagonal in [2, 6).
    for (int i = 0; i < 4; ++i) m.m[i][i] += 4.0f;
    return m;
}

void RegisterAll() {
    // The init-capture [f = f] is needed because C++17 lambdas cannot capture a structured binding
    // directly.
    for (auto [family, f] : Forms<SlotId::MatrixMultiply>()) {
        benchmark::RegisterBenchmark(("MatrixMultiply/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         // The inputs are built once, before the timing loop, so
                                         // only the call through f is timed.
                                         Matrix a = AnyMatrix(), b = AnyMatrix(), out;
                                         for (auto _ : state) {
                                             // DoNotOptimize on the returned value keeps the call
                                             // alive, and ClobberMemory makes the write into out
                                             // count as observed, so neither can be dropped.
                                             benchmark::DoNotOptimize(f(&out, &a, &b));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    }
    for (auto [family, f] : Forms<SlotId::MatrixInverse>()) {
        benchmark::RegisterBenchmark(("MatrixInverse/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         Matrix m = AnyMatrix(), out;
                                         // det is the second output the inverse form writes on
                                         // each call.
                                         float det;
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(f(&out, &det, &m));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    }
    for (auto [family, f] : Forms<SlotId::Vec3TransformCoordArray>()) {
        benchmark::RegisterBenchmark(
            ("Vec3TransformCoordArray/" + family).c_str(),
            [f = f](benchmark::State& state) {
                // The element count comes from the Arg values: 16, 1000 and 1000000 points.
                const auto n = static_cast<uint32_t>(state.range(0));
                std::vector<Vector3> in(n), out(n);
                for (auto& v : in) v = {Any(), Any(), Any()};
                Matrix m = AnyMatrix();
                // Small nonzero entries in the last column, beside m[3][3] in [2, 6), make the
                // matrix projective, so the coordinate transform really divides, as support.h puts
                // it.
                m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.01f;
                for (auto _ : state) {
                    // Both strides are 12 bytes, three 4-byte floats, so in and out are read and
                    // written as packed Vector3 arrays.
                    benchmark::DoNotOptimize(f(out.data(), 12, in.data(), 12, &m, n));
                    benchmark::ClobberMemory();
                }
                // Items processed is iterations times n, so the report shows points per second and
                // the three sizes compare directly.
                state.SetItemsProcessed(state.iterations() * n);
            })
            ->Arg(16)
            ->Arg(1000)
            ->Arg(1000000);
    }
    for (auto [family, f] : Forms<SlotId::Float16To32Array>()) {
        benchmark::RegisterBenchmark(("Float16To32Array/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         const auto n = static_cast<uint32_t>(state.range(0));
                                         std::vector<Half> in(n);
                                         std::vector<float> out(n);
                                         for (uint32_t i = 0; i < n; ++i)
                                             in[i] = static_cast<Half>(i * 40503u);
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(f(out.data(), in.data(), n));
                                             benchmark::ClobberMemory();
                                         }
                                         // Every iteration converts the same 4096 values, the only
                                         // Arg.
                                         state.SetItemsProcessed(state.iterations() * n);
                                     })
            ->Arg(4096);
    }
    for (auto [family, f] : Forms<SlotId::Vec3Normalize>()) {
        benchmark::RegisterBenchmark(("Vec3Normalize/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         // One fixed vector, normalised again on every iteration.
                                         Vector3 in = {Any(), Any(), Any()}, out;
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(f(&out, &in));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    }
    for (auto [family, f] : Forms<SlotId::QuaternionRotationYawPitchRoll>()) {
        benchmark::RegisterBenchmark(("QuaternionRotationYawPitchRoll/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
                                         Quaternion out;
                                         for (auto _ : state) {
                                             // Passing yaw through DoNotOptimize on each iteration
                                             // makes the compiler treat it as possibly changed, so
                                             // the call cannot be folded into a constant result.
                                             benchmark::DoNotOptimize(yaw);
                                             benchmark::DoNotOptimize(f(&out, yaw, pitch, roll));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    }
}

// Registration runs among the static initialisers, possibly before the
// compiler's processor-feature data is set up: set it up first, so that the
// families' canRunHere answers truthfully.
const bool registered = (__builtin_cpu_init(), RegisterAll(), true);

}  // namespace
}  // namespace v3id
