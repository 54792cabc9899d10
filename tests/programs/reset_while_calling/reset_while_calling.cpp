// Worker threads keep calling dispatched operations (single records, arrays,
// operations built from other operations, a pipeline kernel) while the main
// thread keeps resetting the table (DispatchInitialize(0)), initialising it
// again (DispatchInitialize(1)) and, in between, putting each compiled
// family's forms into it. Whatever mix of forms a call meets, it must get
// its operation's value: within the families' accuracy of the portable
// result, never a stale, torn or wrong one. The thread sanitizer build runs
// it too: the table words are atomics, so it must stay silent.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "math/runtime/dispatch.h"
#include "math/runtime/forms.h"
#include "v3id/v3id.h"

namespace v3id {
namespace {

// Inputs of moderate size, well conditioned, so that every family's result
// lies within kTolerance of the portable one (the coarsest promise among the
// forms used here is the x87 normalisation's table lookup, 1.5e-6 relative).
const Matrix kA = {{{0.8f, 0.6f, 0.0f, 0.0f},
                    {-0.6f, 0.8f, 0.0f, 0.0f},
                    {0.0f, 0.0f, 1.0f, 0.0f},
                    {1.5f, -2.0f, 3.0f, 1.0f}}};
const Matrix kB = {{{1.0f, 0.0f, 0.0f, 0.0f},
                    {0.0f, 0.28f, 0.96f, 0.0f},
                    {0.0f, -0.96f, 0.28f, 0.1f},
                    {0.5f, 0.25f, -1.0f, 2.0f}}};
const Vector3 kPoint = {1.25f, -0.5f, 2.0f};
const Quaternion kQ1 = {0.1f, 0.2f, 0.3f, 0.927362f};
const Quaternion kQ2 = {-0.5f, 0.5f, 0.5f, 0.5f};
const D3DVIEWPORT9 kViewport = {0, 0, 640, 480, 0.0f, 1.0f};

constexpr uint32_t kArrayCount = 29;  // past the batching thresholds, with a remainder
constexpr size_t kMaxOutputs = 4 * kArrayCount;

std::vector<Vector3> ArrayInput() {
    std::vector<Vector3> points(kArrayCount);
    for (uint32_t i = 0; i < kArrayCount; ++i)
        points[i] = {0.25f * float(i) - 3.0f, 1.0f - 0.125f * float(i), 0.5f + 0.0625f * float(i)};
    return points;
}
const std::vector<Vector3> kPoints = ArrayInput();

std::vector<Half> HalfInput() {
    std::vector<Half> halves;
    for (uint32_t i = 0; i < kArrayCount; ++i) halves.push_back(Half(0x3000 + 0x1F3 * i));
    return halves;
}
const std::vector<Half> kHalves = HalfInput();

// One operation, writing its result as floats.
struct Operation {
    const char* name;
    size_t floats;
    void (*run)(float* out);
};

template <typename Record>
void Put(float* out, const Record& r) {
    std::memcpy(out, &r, sizeof r);
}

const Operation kOperations[] = {
    {"MatrixMultiply", 16,
     [](float* out) {
         Matrix m;
         Put(out, *MatrixMultiply(&m, &kA, &kB));
     }},
    {"Vec3TransformCoord", 3,
     [](float* out) {
         Vector3 v;
         Put(out, *Vec3TransformCoord(&v, &kPoint, &kB));
     }},
    {"Vec3Normalize", 3,
     [](float* out) {
         Vector3 v;
         Put(out, *Vec3Normalize(&v, &kPoint));
     }},
    {"QuaternionMultiply", 4,
     [](float* out) {
         Quaternion q;
         Put(out, *QuaternionMultiply(&q, &kQ1, &kQ2));
     }},
    {"MatrixRotationYawPitchRoll", 16,
     [](float* out) {
         Matrix m;
         Put(out, *MatrixRotationYawPitchRoll(&m, 0.5f, -0.25f, 0.125f));
     }},
    {"Vec3TransformArray", 4 * kArrayCount,
     [](float* out) {
         Vector4 v[kArrayCount];
         Vec3TransformArray(v, sizeof(Vector4), kPoints.data(), sizeof(Vector3), &kA, kArrayCount);
         std::memcpy(out, v, sizeof v);
     }},
    {"Vec3ProjectArray", 3 * kArrayCount,
     [](float* out) {
         Vector3 v[kArrayCount];
         Vec3ProjectArray(v, sizeof(Vector3), kPoints.data(), sizeof(Vector3), &kViewport, &kB, &kA,
                          nullptr, kArrayCount);
         std::memcpy(out, v, sizeof v);
     }},
    {"Float16To32Array", kArrayCount,
     [](float* out) { Float16To32Array(out, kHalves.data(), kArrayCount); }},
};

constexpr float kTolerance = 2e-5f;  // relative, and absolute below 1

bool Near(float actual, float expected) {
    return std::fabs(actual - expected) <= kTolerance * (1.0f + std::fabs(expected));
}

TEST(ResetWhileCalling, EveryCallComputesItsOperation) {
    // The portable values, from the portable table.
    DispatchInitialize(0);
    std::vector<std::array<float, kMaxOutputs>> expected(std::size(kOperations));
    for (size_t i = 0; i < std::size(kOperations); ++i) kOperations[i].run(expected[i].data());
    DispatchInitialize(1);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> calls{0};
    std::mutex failureLock;
    std::vector<std::string> failures;

    auto worker = [&](size_t first) {
        std::array<float, kMaxOutputs> out;
        uint64_t done = 0;
        for (size_t k = first; !stop.load(std::memory_order_relaxed); ++k) {
            const size_t i = k % std::size(kOperations);
            const Operation& op = kOperations[i];
            op.run(out.data());
            ++done;
            for (size_t f = 0; f < op.floats; ++f) {
                if (!Near(out[f], expected[i][f])) {
                    std::lock_guard<std::mutex> hold(failureLock);
                    if (failures.size() < 20)
                        failures.push_back(std::string(op.name) + " float " + std::to_string(f) +
                                           ": " + std::to_string(out[f]) + ", expected " +
                                           std::to_string(expected[i][f]));
                    break;
                }
            }
        }
        calls.fetch_add(done);
    };

    std::vector<std::thread> workers;
    for (size_t t = 0; t < 3; ++t) workers.emplace_back(worker, t * 3);

    // Reset, initialise, reset, one family by hand, ... for about a second.
    const auto families = runtime::CompiledFamilies();
    uint64_t cycles = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(DispatchInitialize(0), kStateUninitialised);
        const uint32_t state = DispatchInitialize(1);
        EXPECT_LE(state, kStateSse);
        DispatchInitialize(0);
        if (!families.empty()) {
            const runtime::Family& family = families[cycles % families.size()];
            if (family.canRunHere()) runtime::InstallForms(runtime::dispatchTable, family.forms());
        }
        ++cycles;
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& t : workers) t.join();

    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_GT(cycles, 10u);
    EXPECT_GT(calls.load(), 3 * std::size(kOperations));
}

}  // namespace
}  // namespace v3id
