// Comparing floats by units in the last place. -0 and +0 are equal; a NaN
// equals only a NaN, and the failure message says which side was NaN.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "v3id/types.h"

namespace v3id::test {

// Distance between two finite or infinite floats in representable steps.
inline uint32_t UlpDistance(float a, float b) {
    auto ordered = [](float f) -> int64_t {
        int32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits < 0 ? -int64_t(bits & 0x7FFFFFFF) : int64_t(bits);
    };
    const int64_t d = ordered(a) - ordered(b);
    return static_cast<uint32_t>(d < 0 ? -d : d);
}

inline ::testing::AssertionResult NearUlps(float actual, float expected, uint32_t ulps) {
    if (std::isnan(actual) || std::isnan(expected)) {
        if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "NaN mismatch: actual " << actual << ", expected " << expected;
    }
    const uint32_t d = UlpDistance(actual, expected);
    if (d <= ulps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "actual " << actual << " (" << std::hexfloat << actual << std::defaultfloat
           << ") differs from expected " << expected << " by " << d << " ulps (allowed " << ulps
           << ")";
}

// Either within `ulps`, or within `absolute` of each other (for results near
// zero, where relative error means nothing).
inline ::testing::AssertionResult NearUlpsOrAbs(float actual, float expected, uint32_t ulps,
                                                float absolute) {
    if (!std::isnan(actual) && !std::isnan(expected) && std::fabs(actual - expected) <= absolute)
        return ::testing::AssertionSuccess();
    return NearUlps(actual, expected, ulps);
}

// Applies a float comparison to every component of a record of consecutive
// floats and names the first component that fails.
template <typename Record, typename Compare>
::testing::AssertionResult CompareRecords(const Record& actual, const Record& expected,
                                          Compare compare) {
    static_assert(sizeof(Record) % sizeof(float) == 0);
    constexpr size_t n = sizeof(Record) / sizeof(float);
    float a[n], e[n];
    std::memcpy(a, &actual, sizeof a);
    std::memcpy(e, &expected, sizeof e);
    for (size_t i = 0; i < n; ++i) {
        auto r = compare(a[i], e[i]);
        if (!r) return r << " at component " << i;
    }
    return ::testing::AssertionSuccess();
}

template <typename Record>
::testing::AssertionResult RecordNearUlps(const Record& actual, const Record& expected,
                                          uint32_t ulps, float absolute = 0.0f) {
    return CompareRecords(actual, expected,
                          [&](float a, float e) { return NearUlpsOrAbs(a, e, ulps, absolute); });
}

// The same bytes: for results that must be identical, NaN payloads and the
// sign of zero included.
template <typename Record>
::testing::AssertionResult SameBits(const Record& actual, const Record& expected) {
    static_assert(std::is_trivially_copyable_v<Record>);
    if (std::memcmp(&actual, &expected, sizeof(Record)) == 0) return ::testing::AssertionSuccess();
    return CompareRecords(actual, expected, [](float a, float e) -> ::testing::AssertionResult {
        if (std::memcmp(&a, &e, sizeof a) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "actual " << std::hexfloat << a << ", expected " << e;
    });
}

// Buffers of floats compared word by word (every stride is a multiple of four
// bytes): the same bits, or NaN on both sides. Where two NaN operands meet,
// the result is the NaN of whichever operand the compiler put first, which
// differs between builds of the very same code. `stride` names the record of
// the first difference.
inline ::testing::AssertionResult SameFloats(const std::vector<unsigned char>& a,
                                             const std::vector<unsigned char>& b, uint32_t stride) {
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        uint32_t x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        const bool bothNaN =
            std::isnan(std::bit_cast<float>(x)) && std::isnan(std::bit_cast<float>(y));
        if (x != y && !bothNaN) {
            return ::testing::AssertionFailure()
                   << "first different float at byte " << i << " (record " << i / stride
                   << ", byte " << i % stride << "): " << std::bit_cast<float>(x) << " (bits " << x
                   << ") against " << std::bit_cast<float>(y) << " (bits " << y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace v3id::test
