// Long double references for the matrix operations, written from the
// geometry (rotations about axes, elimination, the defining products), not
// from the library's formulas, and the comparisons the matrix tests share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "v3id/types.h"
#include "tests/support/ulp.h"

namespace v3id::test {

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

// The rotation matrix of a quaternion taken as it is, not normalised: the
// products 2xy, 2zw, ... of the textbook formula.
inline LMatrix LQuaternionMatrix(const Quaternion& q) {
    const long double x = q.x, y = q.y, z = q.z, w = q.w;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0},
             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
             {0, 0, 0, 1}}};
}

// The plane with its normal scaled to unit length.
inline std::array<long double, 4> LUnitPlane(const Plane& p) {
    const long double length =
        std::sqrt((long double)p.a * p.a + (long double)p.b * p.b + (long double)p.c * p.c);
    return {p.a / length, p.b / length, p.c / length, p.d / length};
}

// The shadow of the unit plane p cast by the light l: dot(p, l) I - p l^T,
// and the sum of the magnitudes of each element's terms.
inline std::pair<LMatrix, LMatrix> LShadow(const Vector4& light, const Plane& plane) {
    const auto p = LUnitPlane(plane);
    const long double l[4] = {light.x, light.y, light.z, light.w};
    long double dot = 0, dotScale = 0;
    for (int i = 0; i < 4; ++i) {
        dot += p[i] * l[i];
        dotScale += std::fabs(p[i] * l[i]);
    }
    LMatrix value, scale;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            value[i][j] = (i == j ? dot : 0) - p[i] * l[j];
            scale[i][j] = (i == j ? dotScale : 0) + std::fabs(p[i] * l[j]);
        }
    return {value, scale};
}

// The reflection in the unit plane p: I - 2 n n^T on the 3 x 3 block, and
// -2 d n on the last row.
inline LMatrix LReflection(const Plane& plane) {
    const auto p = LUnitPlane(plane);
    LMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = j == 3 ? (i == 3 ? 1 : 0) : (i == j ? 1 : 0) - 2 * p[j] * p[i];
    return r;
}

// For each element of a b, the sum of the magnitudes of its four products.
inline LMatrix LProductTerms(const Matrix& a, const Matrix& b) {
    LMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i][j] += std::fabs((long double)a.m[i][k] * b.m[k][j]);
    return r;
}

// Each element within `tolerance` of the reference, its relative part taken
// of that element's own magnitude (the size of the terms that were summed).
inline ::testing::AssertionResult MatrixWithin(const Matrix& actual, const LMatrix& expected,
                                               const LMatrix& magnitude, uint32_t ulps,
                                               long double relative) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float a = actual.m[i][j], e = static_cast<float>(expected[i][j]);
            if (!std::isnan(a) && std::fabs(a - expected[i][j]) <= relative * magnitude[i][j])
                continue;
            auto r = NearUlps(a, e, ulps);
            if (!r) return r << " at element " << i << ", " << j;
        }
    return ::testing::AssertionSuccess();
}

}  // namespace v3id::test
