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

// Every 3DNow! form hands the floating-point state back with FEMMS.
inline ::testing::AssertionResult MmxStateReleased() {
    if (cpu::amd3dnow::emulated::MmxStateInUse())
        return ::testing::AssertionFailure() << "the form returned without FEMMS";
    return ::testing::AssertionSuccess();
}

}  // namespace v3id::test3dnow
