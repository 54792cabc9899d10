// Shared pieces of the benchmark binary: the forms of a slot this machine can
// run, the registration helper that names every case Operation/size/column,
// and the allocation counter behind the "no operation allocates" column.
//
// Columns: "portable" and each family name (the family's own function, called
// through a pointer as the table calls it), "selected" (the public entry
// after DispatchInitialize(1), as a user calls it), and peers or references
// ("glm", "eigen", "ref_*"). scripts/bench reads the names back.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "v3id/v3id.h"

namespace v3id::bench {

// Registers the library's cases (operations.cpp); called by main after the
// table is initialised.
void RegisterOperations();
void RegisterGlmPeers();    // peers_glm.cpp
void RegisterEigenPeers();  // peers_eigen.cpp

// Global allocations made since the program started (operator new replaced
// in main.cpp).
std::uint64_t Allocations();

// The portable form of S, then each compiled family's own form of S that can
// run on this processor, with the family's name.
template <runtime::SlotId S>
std::vector<std::pair<std::string, runtime::SlotFunction<S>>> FormsOf() {
    const auto slot = static_cast<uint32_t>(S);
    std::vector<std::pair<std::string, runtime::SlotFunction<S>>> forms = {
        {"portable", reinterpret_cast<runtime::SlotFunction<S>>(runtime::PortableSlot(slot))}};
    for (const runtime::Family& family : runtime::CompiledFamilies()) {
        if (!family.canRunHere()) continue;
        if (runtime::GenericFunction form = runtime::FormFor(family.forms(), slot))
            forms.push_back({family.name, reinterpret_cast<runtime::SlotFunction<S>>(form)});
    }
    return forms;
}

// The timing loop of a case, `for (auto _ : Timed(state))`: also reports the
// global allocations made while timing (set-up excluded) as "allocations".
class Timed {
  public:
    explicit Timed(benchmark::State& state) : state_(state) {}
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;
    ~Timed() { state_.counters["allocations"] = static_cast<double>(Allocations() - before_); }
    benchmark::State::StateIterator begin() {
        before_ = Allocations();
        return state_.begin();
    }
    benchmark::State::StateIterator end() { return state_.end(); }

  private:
    benchmark::State& state_;
    std::uint64_t before_ = 0;
};

// Registers the case Operation/size/column; size is the element count the
// time is divided by (1 for single calls).
template <typename Body>
void Add(const std::string& operation, long size, const std::string& column, Body body) {
    const std::string name = operation + "/" + std::to_string(size) + "/" + column;
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        body(state);
        state.SetItemsProcessed(state.iterations() * size);
    });
}

inline std::mt19937& Engine() {
    static std::mt19937 engine(20261212);
    return engine;
}
inline float Any(float lo = -2.0f, float hi = 2.0f) {
    return std::uniform_real_distribution<float>(lo, hi)(Engine());
}
// A well-conditioned matrix with a projective last column, so that the
// coordinate transforms really divide.
inline Matrix AnyMatrix() {
    Matrix m;
    for (auto& row : m.m)
        for (float& e : row) e = Any();
    for (int i = 0; i < 4; ++i) m.m[i][i] += 5.0f;
    m.m[0][3] = 0.05f;
    m.m[1][3] = -0.03f;
    m.m[2][3] = 0.02f;
    m.m[3][3] = 1.5f;
    return m;
}

inline Quaternion AnyUnitQuaternion() {
    Quaternion q{Any(), Any(), Any(), Any()};
    const float k = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}
inline std::vector<Vector3> AnyPoints(long n) {
    std::vector<Vector3> v(static_cast<size_t>(n));
    for (Vector3& p : v) p = {Any(), Any(), Any()};
    return v;
}
inline std::vector<Vector4> AnyPoints4(long n) {
    std::vector<Vector4> v(static_cast<size_t>(n));
    for (Vector4& p : v) p = {Any(), Any(), Any(), Any()};
    return v;
}
// Floats as vertex data holds them: mostly values of normal halves, one in
// sixteen an exact zero, one in a thousand so small its half is a denormal.
inline std::vector<float> AnyFloats(long n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = i % 1000 == 999 ? Any(-1e-5f, 1e-5f) : i % 16 == 5 ? 0.0f : Any(-1000.0f, 1000.0f);
    return v;
}
inline std::vector<Half> HalvesOf(const std::vector<float>& f) {
    std::vector<Half> h(f.size());
    v3id::portable::Float32To16Array(h.data(), f.data(), static_cast<uint32_t>(f.size()));
    return h;
}

}  // namespace v3id::bench
