// Double-precision references and test data for the 3DNow! family's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/cpu/amd3dnow/amd3dnow_family.h"
#include "v3id/types.h"
#include "tests/support/ulp.h"

namespace v3id::test3dnow {

// Deterministic values in [-2, 2).
struct Samples {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / (1 << 22);
    }
    template <typename Record>
    Record Fill() {
        Record r;
        float f[sizeof(Record) / sizeof(float)];
        for (float& x : f) x = Next();
        std::memcpy(&r, f, sizeof r);
        return r;
    }
};

struct DMatrix {
    double m[4][4];
};

inline DMatrix D(const Matrix& a) {
    DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j];
    return r;
}

inline DMatrix Mul(const DMatrix& a, const DMatrix& b) {
    DMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

inline double Det3(const DMatrix& a, int r0, int r1, int r2, int c0, int c1, int c2) {
    return a.m[r0][c0] * (a.m[r1][c1] * a.m[r2][c2] - a.m[r1][c2] * a.m[r2][c1]) -
           a.m[r0][c1] * (a.m[r1][c0] * a.m[r2][c2] - a.m[r1][c2] * a.m[r2][c0]) +
           a.m[r0][c2] * (a.m[r1][c0] * a.m[r2][c1] - a.m[r1][c1] * a.m[r2][c0]);
}

inline double Cofactor(const DMatrix& a, int i, int j) {
    int rows[3], cols[3], r = 0, c = 0;
    for (int k = 0; k < 4; ++k) {
        if (k != i) rows[r++] = k;
        if (k != j) cols[c++] = k;
    }
    const double d = Det3(a, rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]);
    return ((i + j) & 1) ? -d : d;
}

inline double Det(const DMatrix& a) {
    double d = 0;
    for (int j = 0; j < 4; ++j) d += a.m[0][j] * Cofactor(a, 0, j);
    return d;
}

inline DMatrix Inverse(const DMatrix& a) {
    const double d = Det(a);
    DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = Cofactor(a, j, i) / d;
    return r;
}

// Each float of `actual` within `ulps` or `absolute` of the double values.
template <typename Record>
::testing::AssertionResult Near(const Record& actual, const double* expected, uint32_t ulps,
                                float absolute) {
    constexpr size_t n = sizeof(Record) / sizeof(float);
    float a[n];
    std::memcpy(a, &actual, sizeof a);
    for (size_t i = 0; i < n; ++i) {
        auto r = test::NearUlpsOrAbs(a[i], static_cast<float>(expected[i]), ulps, absolute);
        if (!r) return r << " at component " << i;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult NearMatrix(const Matrix& actual, const DMatrix& expected,
                                             uint32_t ulps, float absolute) {
    return Near(actual, &expected.m[0][0], ulps, absolute);
}

// Every 3DNow! form hands the floating-point state back with FEMMS.
inline ::testing::AssertionResult MmxStateReleased() {
    if (cpu::amd3dnow::emulated::MmxStateInUse())
        return ::testing::AssertionFailure() << "the form returned without FEMMS";
    return ::testing::AssertionSuccess();
}

}  // namespace v3id::test3dnow
