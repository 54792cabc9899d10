// The x87 forms beside the portable ones, each called through a function
// pointer as the dispatch table calls it. Names are Operation/family; ratios
// come from one run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"

namespace v3id {
namespace {

using runtime::SlotFunction;
using runtime::SlotId;

// Builds the list of forms for slot S: the portable form first, then each x87 entry for S under
// the name "x87".
template <SlotId S>
std::vector<std::pair<std::string, SlotFunction<S>>> PortableAndX87() {
    const auto slot = static_cast<uint32_t>(S);
    std::vector<std::pair<std::string, SlotFunction<S>>> forms = {
        {"portable", reinterpret_cast<SlotFunction<S>>(runtime::PortableSlot(slot))}};
    for (const runtime::Family& family : runtime::CompiledFamilies()) {
        // The name is converted to std::string so the comparison is by characters.
        if (std::string(family.name) != "x87") continue;
        for (const runtime::FormEntry& entry : family.forms)
            if (entry.slot == slot)
                forms.push_back({"x87", reinterpret_cast<SlotFunction<S>>(entry.function)});
    }
    return forms;
}

// This engine has its own seed and is separate from the engine in the SSE benchmark file.
std::mt19937 engine(87);
// Each draw is uniform in [-4, 4).
float Any() { return std::uniform_real_distribution<float>(-4.0f, 4.0f)(engine); }
// Unlike the SSE file's AnyMatrix, the diagonal is not shifted, so every entry stays in [-4, 4).
Matrix AnyMatrix() {
    Matrix m;
    for (auto& row : m.m)
        for (float& e : row) e = Any();
    return m;
}

// The lambda runs during static initialisation, so every case is registered before main starts.
int registered = [] {
    // The "X87/" prefix keeps these names apart from the SSE file's cases of the same operations.
    for (auto [family, f] : PortableAndX87<SlotId::MatrixMultiply>())
        benchmark::RegisterBenchmark(("X87/MatrixMultiply/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         Matrix a = AnyMatrix(), b = AnyMatrix(), out;
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(f(&out, &a, &b));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    for (auto [family, f] : PortableAndX87<SlotId::Vec4Transform>())
        benchmark::RegisterBenchmark(("X87/Vec4Transform/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         Matrix m = AnyMatrix();
                                         // w is 1, so the matrix's last row adds in as a
                                         // translation.
                                         Vector4 v{Any(), Any(), Any(), 1}, out;
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(f(&out, &v, &m));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    for (auto [family, f] : PortableAndX87<SlotId::Vec3Normalize>())
        benchmark::RegisterBenchmark(("X87/Vec3Normalize/" + family).c_str(),
                                     [f = f](benchmark::State& state) {
                                         std::vector<Vector3> in(256);
                                         for (Vector3& v : in) v = {Any(), Any(), Any()};
                                         Vector3 out;
                                         size_t i = 0;
                                         for (auto _ : state) {
                                             // Masking with 255 cycles the index through all 256
                                             // inputs, because 256 is a power of two. Each call
                                             // therefore gets a different vector rather than the
                                             // same one.
                                             benchmark::DoNotOptimize(f(&out, &in[i++ & 255]));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    // The value is never read; assigning it only forces the registration lambda to run.
    return 0;
}();

}  // namespace
}  // namespace v3id
