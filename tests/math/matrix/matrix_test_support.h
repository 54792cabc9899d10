// Shared pieces of the matrix tests: stand-ins for the vector, plane and
// quaternion operations that the matrix builders call through the table, and
// counting probes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/form_test.h"
#include "tests/support/reference_matrix.h"
#include "tests/support/ulp.h"

namespace v3id::test {

// ---- Collaborators through the table ----------------------------------------

// Stand-ins for the operations of other subsystems that the matrix builders
// call through their public entries. They compute the defining result in
// long double, so the matrix tests do not depend on those subsystems'
// rounding.
namespace standin {

constexpr long double kTiny = 1.17549435e-38L;

inline Vector3* Vec3Normalize(Vector3* out, const Vector3* v) {
    const long double x = v->x, y = v->y, z = v->z;
    const long double s = x * x + y * y + z * z;
    if (!(s > kTiny)) {
        *out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    const long double k = 1 / std::sqrt(s);
    *out = {static_cast<float>(x * k), static_cast<float>(y * k), static_cast<float>(z * k)};
    return out;
}

inline Plane* PlaneNormalize(Plane* out, const Plane* p) {
    const long double a = p->a, b = p->b, c = p->c, d = p->d;
    const long double s = a * a + b * b + c * c;
    if (!(s > kTiny)) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    const long double k = 1 / std::sqrt(s);
    *out = {static_cast<float>(a * k), static_cast<float>(b * k), static_cast<float>(c * k),
            static_cast<float>(d * k)};
    return out;
}

// Roll about Z, then pitch about X, then yaw about Y.
inline Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch,
                                                  float roll) {
    const long double cy = std::cos(yaw / 2.0L), sy = std::sin(yaw / 2.0L);
    const long double cp = std::cos(pitch / 2.0L), sp = std::sin(pitch / 2.0L);
    const long double cr = std::cos(roll / 2.0L), sr = std::sin(roll / 2.0L);
    *out = {static_cast<float>(cy * sp * cr + sy * cp * sr),
            static_cast<float>(sy * cp * cr - cy * sp * sr),
            static_cast<float>(cy * cp * sr - sy * sp * cr),
            static_cast<float>(cy * cp * cr + sy * sp * sr)};
    return out;
}

}  // namespace standin

template <runtime::SlotId S>
void Put(runtime::SlotFunction<S> function) {
    runtime::StoreSlot(runtime::dispatchTable, static_cast<uint32_t>(S),
                       runtime::Erase<S>(function));
}

// Initialises the table as a first call would, then puts the stand-ins into
// the slots of the other subsystems' operations.
inline void PutStandIns() {
    DispatchInitialize(1);
    using runtime::SlotId;
    Put<SlotId::Vec3Normalize>(&standin::Vec3Normalize);
    Put<SlotId::PlaneNormalize>(&standin::PlaneNormalize);
    Put<SlotId::QuaternionRotationYawPitchRoll>(&standin::QuaternionRotationYawPitchRoll);
}

// The table is reset afterwards so that a test run in one process leaves no
// stand-in behind.
class WithStandIns : public ::testing::Test {
  protected:
    void SetUp() override { PutStandIns(); }
    void TearDown() override { DispatchInitialize(0); }
};

// A form of slot S, run with the stand-ins in the table.
template <runtime::SlotId S>
class FormWithStandIns : public FormTest<S> {
  protected:
    void SetUp() override {
        FormTest<S>::SetUp();
        PutStandIns();
    }
    void TearDown() override { DispatchInitialize(0); }
};

// ---- Counting probes -----------------------------------------------------------

// A probe per slot that counts its calls and forwards them to whatever the
// slot held when the probe was put in. Proves that a composition goes through
// the public entry (and so through the table) rather than calling a sibling.
namespace counting {

inline std::array<int, runtime::kSlotCount> calls{};
inline std::array<runtime::GenericFunction, runtime::kSlotCount> forwardTo{};

#define V3ID_COUNTING_PROBE(index, Name, Result, Params, Args)                                  \
    inline Result Name Params {                                                                 \
        ++calls[index];                                                                         \
        return reinterpret_cast<runtime::SlotFunction<runtime::SlotId::Name>>(forwardTo[index]) \
            Args;                                                                               \
    }
V3ID_DISPATCH_SLOTS(V3ID_COUNTING_PROBE)
#undef V3ID_COUNTING_PROBE

inline runtime::GenericFunction ProbeFor(uint32_t slot) {
    switch (slot) {
#define V3ID_COUNTING_ENTRY(index, Name, Result, Params, Args) \
    case index:                                                \
        return runtime::Erase<runtime::SlotId::Name>(&counting::Name);
        V3ID_DISPATCH_SLOTS(V3ID_COUNTING_ENTRY)
#undef V3ID_COUNTING_ENTRY
    }
    return nullptr;
}

// Puts a counting probe in front of every slot and clears the counts.
inline void ProbeEverySlot() {
    for (uint32_t slot = 0; slot < runtime::kSlotCount; ++slot) {
        forwardTo[slot] = runtime::LoadSlot(runtime::dispatchTable, slot);
        runtime::StoreSlot(runtime::dispatchTable, slot, ProbeFor(slot));
    }
    calls.fill(0);
}

}  // namespace counting

}  // namespace v3id::test
