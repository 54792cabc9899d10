// Shared pieces of the matrix tests: long double references written from
// the geometry (not from the library's formulas), stand-ins for the vector,
// plane and quaternion operations that the matrix builders call through the
// table, counting probes, and the tolerance each processor family is held to.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"
#include "tests/support/ulp.h"

namespace v3id::test {

// ---- Long double references ------------------------------------------------

using LMatrix = std::array<std::array<long double, 4>, 4>;

inline LMatrix Widen(const Matrix& m) {
    LMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = m.m[i][j];
    return r;
}

inline Matrix Round(const LMatrix& m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(m[i][j]);
    return r;
}

inline LMatrix LIdentity() {
    LMatrix r{};
    for (int i = 0; i < 4; ++i) r[i][i] = 1;
    return r;
}

inline LMatrix operator*(const LMatrix& a, const LMatrix& b) {
    LMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

inline LMatrix LTranslation(long double x, long double y, long double z) {
    LMatrix r = LIdentity();
    r[3][0] = x;
    r[3][1] = y;
    r[3][2] = z;
    return r;
}

inline LMatrix LScaling(long double x, long double y, long double z) {
    LMatrix r = LIdentity();
    r[0][0] = x;
    r[1][1] = y;
    r[2][2] = z;
    return r;
}

// The rotation by `angle` about the unit axis (x, y, z) for row vectors
// (p' = p * M), turning so that about +Z the X axis goes towards Y: the
// transpose of the usual column-vector rotation.
inline LMatrix LRotation(long double x, long double y, long double z, long double angle) {
    const long double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const long double k[3] = {x, y, z};
    // Cross-product matrix K with K v = k x v (column convention).
    const long double cross[3][3] = {{0, -z, y}, {z, 0, -x}, {-y, x, 0}};
    LMatrix r = LIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0) + t * k[i] * k[j] - s * cross[i][j];
    return r;
}

// The unit quaternion of a rotation about a unit axis, vector part first.
inline Quaternion AxisAngleQuaternion(long double x, long double y, long double z,
                                      long double angle) {
    const long double s = std::sin(angle / 2), c = std::cos(angle / 2);
    return {static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s),
            static_cast<float>(c)};
}

// The rotation matrix of a unit quaternion, from its axis and angle.
inline LMatrix LRotationOf(const Quaternion& q) {
    const long double x = q.x, y = q.y, z = q.z, w = q.w;
    const long double sinHalf = std::sqrt(x * x + y * y + z * z);
    if (sinHalf == 0) return LIdentity();
    const long double angle = 2 * std::atan2(sinHalf, w);
    return LRotation(x / sinHalf, y / sinHalf, z / sinHalf, angle);
}

// Determinant and inverse by Gaussian elimination with partial pivoting.
inline long double LDeterminant(LMatrix m) {
    long double det = 1;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (m[pivot][col] == 0) return 0;
        if (pivot != col) {
            std::swap(m[pivot], m[col]);
            det = -det;
        }
        det *= m[col][col];
        for (int r = col + 1; r < 4; ++r) {
            const long double f = m[r][col] / m[col][col];
            for (int c = col; c < 4; ++c) m[r][c] -= f * m[col][c];
        }
    }
    return det;
}

inline LMatrix LInverse(LMatrix m) {
    LMatrix inv = LIdentity();
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        std::swap(m[pivot], m[col]);
        std::swap(inv[pivot], inv[col]);
        const long double p = m[col][col];
        for (int c = 0; c < 4; ++c) {
            m[col][c] /= p;
            inv[col][c] /= p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const long double f = m[r][col];
            for (int c = 0; c < 4; ++c) {
                m[r][c] -= f * m[col][c];
                inv[r][c] -= f * inv[col][c];
            }
        }
    }
    return inv;
}

// The row vector p * m, for points (w = 1) and homogeneous vectors.
inline std::array<long double, 4> Apply(const std::array<long double, 4>& p, const Matrix& m) {
    std::array<long double, 4> r{};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r[j] += p[k] * m.m[k][j];
    return r;
}

// Where the point (x, y, z) lands after m and the division by w.
inline std::array<long double, 3> Project(const Matrix& m, long double x, long double y,
                                          long double z) {
    const auto r = Apply({x, y, z, 1}, m);
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

// Element-wise comparison where the allowed absolute error scales with the
// size of the matrix's entries (cancellation makes relative error
// meaningless for entries near zero).
inline ::testing::AssertionResult MatrixNear(const Matrix& actual, const LMatrix& expected,
                                             uint32_t ulps, long double relativeToLargest) {
    long double largest = 0;
    for (const auto& row : expected)
        for (long double e : row) largest = std::fmax(largest, std::fabs(e));
    const auto absolute = static_cast<float>(largest * relativeToLargest);
    return RecordNearUlps(actual, Round(expected), ulps, absolute);
}

// A matrix whose every element is a quiet NaN with a recognisable payload:
// shows which elements an operation wrote.
inline Matrix Poisoned() {
    Matrix m;
    for (auto& row : m.m)
        for (float& e : row) e = FromBits(0x7FC0BEEF);
    return m;
}

// ---- Processor families ------------------------------------------------------

// How far another form of a slot may stray from the portable form. Each
// family gets its entry (and the reason for it) as its forms land.
struct Tolerance {
    uint32_t ulps;
    float absolute;  // for entries that cancel to near zero
};

inline Tolerance FamilyTolerance(const std::string& family) {
    if (family == "portable") return {0, 0.0f};
    // Extended-precision sums rounded once per element: only the order of the
    // additions differs from the portable form.
    if (family == "x87") return {1, 1e-6f};
    // Single-precision sums, approximate reciprocals and square roots with one
    // refinement step, sine and cosine approximations.
    return {8, 1e-5f};
}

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

// Initialises the table as a first call would, then puts the stand-ins into
// the slots of the other subsystems' operations. The table is reset
// afterwards so that a test run in one process leaves no stand-in behind.
class WithStandIns : public ::testing::Test {
  protected:
    void SetUp() override {
        DispatchInitialize(1);
        using runtime::SlotId;
        Put<SlotId::Vec3Normalize>(&standin::Vec3Normalize);
        Put<SlotId::PlaneNormalize>(&standin::PlaneNormalize);
        Put<SlotId::QuaternionRotationYawPitchRoll>(&standin::QuaternionRotationYawPitchRoll);
    }
    void TearDown() override { DispatchInitialize(0); }

    template <runtime::SlotId S>
    static void Put(runtime::SlotFunction<S> function) {
        runtime::StoreSlot(runtime::dispatchTable, static_cast<uint32_t>(S),
                           runtime::Erase<S>(function));
    }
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
