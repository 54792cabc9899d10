// Portable quaternion basics: product, normalisation, inverse, logarithm and
// exponential, the rotation builders and the split into axis and angle.
//
// Sums of products are carried in double and rounded once when stored; where
// a value is deliberately rounded to single precision before further use, the
// code says so with an explicit float. Every operation reads what it needs
// before it writes, so the output may be the same record as an input.
#include <cmath>

#include "math/quaternion/quaternion_internal.h"
#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace v3id::portable {

using quaternion_internal::IsNearOne;
using quaternion_internal::IsNearZero;
using quaternion_internal::kSmallestNormal;

// The rotation q1 followed by q2: the Hamilton product q2 * q1.
Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1, const Quaternion* q2) {
    const double x1 = q1->x, y1 = q1->y, z1 = q1->z, w1 = q1->w;
    const double x2 = q2->x, y2 = q2->y, z2 = q2->z, w2 = q2->w;
    const float x = static_cast<float>(w2 * x1 + x2 * w1 + y2 * z1 - z2 * y1);
    const float y = static_cast<float>(w2 * y1 - x2 * z1 + y2 * w1 + z2 * x1);
    const float z = static_cast<float>(w2 * z1 + x2 * y1 - y2 * x1 + z2 * w1);
    const float w = static_cast<float>(w2 * w1 - x2 * x1 - y2 * y1 - z2 * z1);
    *out = {x, y, z, w};
    return out;
}

// A squared length already within 2^-23 of 1 is left as it is (bit for bit);
// one not above the smallest normal float (or NaN) gives the zero quaternion.
Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q) {
    const Quaternion in = *q;
    const float s = static_cast<float>(double(in.x) * in.x + double(in.y) * in.y +
                                       double(in.z) * in.z + double(in.w) * in.w);
    if (IsNearOne(s)) {
        if (out != q) *out = in;
        return out;
    }
    if (s > kSmallestNormal) {
        const double k = 1.0 / std::sqrt(double(s));
        *out = {static_cast<float>(in.x * k), static_cast<float>(in.y * k),
                static_cast<float>(in.z * k), static_cast<float>(in.w * k)};
        return out;
    }
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
    return out;
}

// The conjugate over the squared length. Below 2^-63 (and for NaN) the
// result is the zero quaternion; a unit quaternion gives its exact conjugate.
Quaternion* QuaternionInverse(Quaternion* out, const Quaternion* q) {
    const Quaternion in = *q;
    const float s = static_cast<float>(double(in.x) * in.x + double(in.y) * in.y +
                                       double(in.z) * in.z + double(in.w) * in.w);
    if (!(s > quaternion_internal::kInverseZeroThreshold)) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    Quaternion conjugate{-in.x, -in.y, -in.z, in.w};
    if (!IsNearOne(s)) {
        const double k = 1.0 / double(s);
        conjugate = {static_cast<float>(conjugate.x * k), static_cast<float>(conjugate.y * k),
                     static_cast<float>(conjugate.z * k), static_cast<float>(conjugate.w * k)};
    }
    *out = conjugate;
    return out;
}

// For a unit q = (v sin a, cos a) the pure quaternion (v a, 0). When w is not
// below 1, or sin a is too small to divide by, the vector part is kept as is.
Quaternion* QuaternionLn(Quaternion* out, const Quaternion* q) {
    const Quaternion in = *q;
    Quaternion result{in.x, in.y, in.z, 0.0f};
    if (in.w < 1.0f) {
        const double angle = std::acos(double(in.w));
        const float theta = static_cast<float>(angle);
        const float s = static_cast<float>(std::sin(angle));
        if (!IsNearZero(s)) {
            const double k = double(theta) / double(s);
            result.x = static_cast<float>(k * in.x);
            result.y = static_cast<float>(k * in.y);
            result.z = static_cast<float>(k * in.z);
        }
    }
    *out = result;
    return out;
}

// exp of the pure quaternion (v a, 0); q.w is never read. The vector part is
// copied unscaled when sin a is near zero (a = 0, but also a near k*pi).
Quaternion* QuaternionExp(Quaternion* out, const Quaternion* q) {
    const double x = q->x, y = q->y, z = q->z;
    const float theta = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    const float c = static_cast<float>(std::cos(double(theta)));
    const float s = static_cast<float>(std::sin(double(theta)));
    Quaternion result{q->x, q->y, q->z, c};
    if (!IsNearZero(s)) {
        const double k = double(s) / double(theta);
        result.x = static_cast<float>(k * x);
        result.y = static_cast<float>(k * y);
        result.z = static_cast<float>(k * z);
    }
    *out = result;
    return out;
}

// The axis goes through the public Vec3Normalize; a zero axis gives
// (0, 0, 0, cos(angle/2)).
Quaternion* QuaternionRotationAxis(Quaternion* out, const Vector3* axis, float angle) {
    Vector3 n;
    v3id::Vec3Normalize(&n, axis);
    const float half = angle * 0.5f;
    const float c = static_cast<float>(std::cos(double(half)));
    const float s = static_cast<float>(std::sin(double(half)));
    *out = {n.x * s, n.y * s, n.z * s, c};
    return out;
}

// Roll about Z, then pitch about X, then yaw about Y.
Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll) {
    const float hr = roll * 0.5f, hp = pitch * 0.5f, hy = yaw * 0.5f;
    const double cr = static_cast<float>(std::cos(double(hr)));
    const double sr = static_cast<float>(std::sin(double(hr)));
    const double cp = static_cast<float>(std::cos(double(hp)));
    const double sp = static_cast<float>(std::sin(double(hp)));
    const double cy = static_cast<float>(std::cos(double(hy)));
    const double sy = static_cast<float>(std::sin(double(hy)));
    *out = {static_cast<float>(cy * sp * cr + sy * cp * sr),
            static_cast<float>(sy * cp * cr - cy * sp * sr),
            static_cast<float>(cy * cp * sr - sy * sp * cr),
            static_cast<float>(cy * cp * cr + sy * sp * sr)};
    return out;
}

// The rotation of the upper 3x3 block, taken as it is (not orthonormalised).
// A positive trace builds w first (w > 0); otherwise the largest diagonal
// element picks the component built first (that component > 0), ties going
// to the lower axis.
Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
    double M[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M[r][c] = m->m[r][c];
    const double t = M[0][0] + M[1][1] + M[2][2];
    float q[4];  // x, y, z, w
    if (t > 0.0) {
        const double w = 0.5 * std::sqrt(t + 1.0);
        const double k = 0.25 / w;
        q[3] = static_cast<float>(w);
        q[0] = static_cast<float>((M[1][2] - M[2][1]) * k);
        q[1] = static_cast<float>((M[2][0] - M[0][2]) * k);
        q[2] = static_cast<float>((M[0][1] - M[1][0]) * k);
    } else {
        const float d[3] = {static_cast<float>(M[0][0] - M[1][1] - M[2][2]),
                            static_cast<float>(M[1][1] - M[0][0] - M[2][2]),
                            static_cast<float>(M[2][2] - (M[0][0] + M[1][1]))};
        int i = d[0] < d[1] ? 1 : 0;
        if (d[i] < d[2]) i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const double qi = 0.5 * std::sqrt(double(d[i]) + 1.0);
        const double s = 0.25 / qi;
        q[i] = static_cast<float>(qi);
        q[j] = static_cast<float>((M[j][i] + M[i][j]) * s);
        q[k] = static_cast<float>((M[k][i] + M[i][k]) * s);
        q[3] = static_cast<float>((M[j][k] - M[k][j]) * s);
    }
    *out = {q[0], q[1], q[2], q[3]};
    return out;
}

// The axis is the vector part as it is (not normalised); the angle is
// 2 acos(w). Either output may be null.
void QuaternionToAxisAngle(const Quaternion* q, Vector3* axis, float* angle) {
    const Quaternion in = *q;
    if (axis != nullptr) *axis = {in.x, in.y, in.z};
    if (angle != nullptr) *angle = static_cast<float>(2.0 * std::acos(double(in.w)));
}

}  // namespace v3id::portable
