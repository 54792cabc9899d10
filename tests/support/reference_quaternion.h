// Double-precision quaternion references for the tests, written from the
// textbook definitions (Hamilton products, rotation of a vector as q v q*),
// not from the library's formulas, plus helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "math/runtime/dispatch.h"
#include "v3id/types.h"
#include "tests/support/ulp.h"

namespace v3id::test {

struct Q {
    double x, y, z, w;
};

inline Q ToQ(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion ToFloat(const Q& q) { return {float(q.x), float(q.y), float(q.z), float(q.w)}; }

// The Hamilton product a b: (wa wb - va.vb, wa vb + wb va + va x vb).
inline Q Hamilton(const Q& a, const Q& b) {
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
            a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
            a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

inline Q Conjugate(const Q& q) { return {-q.x, -q.y, -q.z, q.w}; }
inline Q Scaled(const Q& q, double k) { return {q.x * k, q.y * k, q.z * k, q.w * k}; }
inline Q Sum(const Q& a, const Q& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline double Dot(const Q& a, const Q& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline double Norm(const Q& q) { return std::sqrt(Dot(q, q)); }
inline Q Unit(const Q& q) { return Scaled(q, 1.0 / Norm(q)); }

inline Q AxisAngle(double ax, double ay, double az, double angle) {
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    const double s = std::sin(angle / 2) / n;
    return {ax * s, ay * s, az * s, std::cos(angle / 2)};
}

struct V {
    double x, y, z;
};

// The point rotated by the unit quaternion q: q v q*.
inline V Rotate(const Q& q, const V& v) {
    const Q r = Hamilton(Hamilton(q, Q{v.x, v.y, v.z, 0}), Conjugate(q));
    return {r.x, r.y, r.z};
}

// ln of a unit quaternion (v sin a, cos a): (v a, 0).
inline Q Log(const Q& q) {
    const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s == 0) return {0, 0, 0, 0};
    const double a = std::atan2(s, q.w);
    return {q.x / s * a, q.y / s * a, q.z / s * a, 0};
}

// exp of the pure quaternion (v a, 0): (v sin a, cos a).
inline Q Exp(const Q& q) {
    const double a = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (a == 0) return {0, 0, 0, 1};
    const double k = std::sin(a) / a;
    return {q.x * k, q.y * k, q.z * k, std::cos(a)};
}

// Spherical interpolation along the shorter arc (b replaced by -b when the
// two lie in opposite hemispheres).
inline Q Slerp(const Q& a, Q b, double t) {
    if (Dot(a, b) < 0) b = Scaled(b, -1);
    const double c = std::fmin(Dot(a, b), 1.0);
    const double theta = std::acos(c);
    if (theta < 1e-12) return Sum(Scaled(a, 1 - t), Scaled(b, t));
    const double s = std::sin(theta);
    return Sum(Scaled(a, std::sin((1 - t) * theta) / s), Scaled(b, std::sin(t * theta) / s));
}

// The row-vector rotation matrix of a unit quaternion (v * M rotates v).
inline Matrix RotationMatrixOf(const Q& q) {
    Matrix m{};
    const V axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r) {
        const V image = Rotate(q, axes[r]);  // row r is the image of axis r
        m.m[r][0] = float(image.x);
        m.m[r][1] = float(image.y);
        m.m[r][2] = float(image.z);
    }
    m.m[3][3] = 1.0f;
    return m;
}

// A spread of unit rotations used by several tests.
inline const Q kRotations[] = {
    AxisAngle(1, 0, 0, 0.3), AxisAngle(0, 1, 0, 2.0),      AxisAngle(0, 0, 1, -1.2),
    AxisAngle(1, 2, 3, 0.7), AxisAngle(-2, 1, 0.5, 2.9),   AxisAngle(0.3, -0.4, -1, 3.1),
    AxisAngle(1, 1, 1, 4.0), AxisAngle(-1, 0.2, 0.1, 5.5),
};

// Puts a probe into one slot of the live table for the lifetime of the
// guard, then puts back what was there.
template <runtime::SlotId S>
class SlotProbe {
  public:
    explicit SlotProbe(runtime::SlotFunction<S> probe)
        : saved_(runtime::LoadSlot(runtime::dispatchTable, static_cast<uint32_t>(S))) {
        runtime::StoreSlot(runtime::dispatchTable, static_cast<uint32_t>(S),
                           runtime::Erase<S>(probe));
    }
    ~SlotProbe() { runtime::StoreSlot(runtime::dispatchTable, static_cast<uint32_t>(S), saved_); }
    SlotProbe(const SlotProbe&) = delete;
    SlotProbe& operator=(const SlotProbe&) = delete;

  private:
    runtime::GenericFunction saved_;
};

}  // namespace v3id::test
